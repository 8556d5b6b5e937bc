/*
 * Builds the locked columns that document grids are made of, and fills a serial-number panel from
 * the EtiArt rows that engine::PreparaMatriculas leaves for the current user under MATRIC. Whether
 * the grid has an EtiPre column, settled when it is created, later decides if it is shown over the
 * stored rows or over a copy in memory. The grid must therefore be created first, and every
 * showing prepares the rows again.
 */
#include "editors/PanelesLinea.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "platform/db/Recordset.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Rejilla.h"

#include <QWidget>

namespace editors {

// The caption is read as UTF-8 because captions carry accents, as in Garantía; the field name is
// plain Latin-1.
forms::ColumnaRejilla ColumnaFija(const char* campo, const char* titulo, const QString& formato,
                                  bool oculta) {
    forms::ColumnaRejilla col;
    col.campo = QLatin1String(campo);
    col.titulo = QString::fromUtf8(titulo);
    col.formato = formato;
    col.oculta = oculta;
    col.bloqueada = true;
    return col;
}

forms::Rejilla* CreaRejillaMatriculas(QWidget* ventana, bool validar) {
    auto* rejilla = new forms::Rejilla(QStringLiteral("dbgMat"), ventana);
    const QString cantidad = db::sesion().FormatoCantidad;
    QList<forms::ColumnaRejilla> columnas;
    if (validar) {
        // The serials the user marks here are the ones a split of the line takes.
        forms::ColumnaRejilla marca = ColumnaFija("EtiPre", "VALIDAR");
        marca.marca = true;
        // ColumnaFija locks what it builds, so the tick has to be unlocked again or the user could
        // not set it.
        marca.bloqueada = false;
        columnas << marca;
    }
    columnas << ColumnaFija("EtiCanE", "Entrada", cantidad) << ColumnaFija("EtiCanS", "Salida", cantidad)
             << ColumnaFija("EtiMemo", "Matricula")
             << ColumnaFija("EtiFec1", "Fecha", QStringLiteral("dd/mm/yy"))
             << ColumnaFija("EtiFec2", "Garantía", QStringLiteral("dd/mm/yy"))
             << ColumnaFija("EtiCli", "Estado");
    rejilla->setColumnas(columnas);
    rejilla->setSoloLectura(!validar);
    rejilla->setEstiloFila([rejilla](int, const QVariantList& v) {
        forms::EstiloCelda e;
        // Fields are found by name in the source, since EtiPun has no column in the grid and the
        // two kinds of source need not order their fields alike. A missing field gives index -1,
        // which value() turns into an empty QVariant; without EtiCli the row keeps its plain
        // style.
        const forms::FuenteFilas* f = rejilla->fuente();
        if (!f) return e;
        const QStringList campos = f->campos();
        const QString estado = v.value(int(campos.indexOf(QStringLiteral("EtiCli")))).toString();
        const bool punteada = v.value(int(campos.indexOf(QStringLiteral("EtiPun")))).toBool();
        if (estado == QLatin1String("ERRONEO")) {
            e.fondo = QColor(0xFF, 0x00, 0x00);
            e.texto = QColor(0xFF, 0xFF, 0xFF);
        } else if (estado == QLatin1String("ENTRADA") && !punteada) {
            e.fondo = QColor(0xC0, 0xFF, 0xC0);
            e.texto = QColor(0x00, 0x00, 0x80);
        }
        return e;
    });
    rejilla->hide();
    return rejilla;
}

bool MuestraMatriculas(forms::Rejilla* rejilla, QWidget* ventana, const QString& almacen,
                       const QString& articulo) {
    if (engine::PreparaMatriculas(almacen.trimmed().toUpper(), articulo.trimmed().toUpper()) == 0) {
        rejilla->hide();
        return false;
    }
    const QString orden = QStringLiteral("EtiPun, EtiMat, EtiFec2, IdEti");
    const QVariantList claves{db::sesion().UsuarioActual, QStringLiteral("MATRIC")};
    if (rejilla->indiceColumna(QStringLiteral("EtiPre")) >= 0) {
        // Over the rows themselves, so that a mark is stored at once.
        rejilla->setFuente(forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("EtiArt"),
                                                   QStringLiteral("EtiUsu = ? AND EtiPro = ?"),
                                                   claves, orden));
    } else {
        // EtiPun, IdEti and EtiMat have no column of their own: the row style reads the first, and
        // IdEti lets a caller tell a real row.
        const QStringList campos{"EtiCanE", "EtiCanS", "EtiMemo", "EtiFec1", "EtiFec2", "EtiCli",
                                 "EtiPun", "IdEti", "EtiMat"};
        QList<QVariantList> filas;
        dao::Recordset q = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT %1 FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY %2")
                .arg(campos.join(QLatin1String(", ")), orden),
            claves, dao::RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext()) {
            QVariantList f;
            for (int i = 0; i < campos.size(); ++i)
                f << q[i].value();
            filas << f;
        }
        rejilla->setFuente(std::make_shared<forms::FuenteMemoria>(campos, filas));
    }
    const int filas = rejilla->numeroFilas();
    const forms::VentanaTwips sitio = forms::modoPantalla() == 2
                                          ? forms::VentanaTwips{5955, 7455, 2400, 11280}
                                          : forms::VentanaTwips{4755, 8115, 840, 5640};
    const int ancho = ventana->width();
    // Twips are turned into pixels at 15 to one. In a window 700 pixels wide, a panel 600 wide
    // wanted at 200 moves left to 100 so that its right edge still fits.
    rejilla->setGeometry(qMin(sitio.izquierda / 15, qMax(0, ancho - sitio.ancho / 15)),
                         sitio.arriba / 15, qMin(sitio.ancho / 15, ancho),
                         qMin(sitio.alto / 15, ventana->height() - sitio.arriba / 15));
    rejilla->raise();
    rejilla->show();
    rejilla->setFilaActual(filas - 1);
    rejilla->setFocus();
    return true;
}

} // namespace editors
