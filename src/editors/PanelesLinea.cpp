#include "editors/PanelesLinea.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/CalLin.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Geometria.h"
#include "platform/forms/Rejilla.h"

#include <QWidget>

namespace editors {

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

forms::Rejilla* CreaRejillaMatriculas(QWidget* ventana) {
    auto* rejilla = new forms::Rejilla(QStringLiteral("dbgMat"), ventana);
    const QString cantidad = db::sesion().FormatoCantidad;
    rejilla->setColumnas({ColumnaFija("EtiCanE", "Entrada", cantidad),
                          ColumnaFija("EtiCanS", "Salida", cantidad),
                          ColumnaFija("EtiMemo", "Matricula"), ColumnaFija("EtiFec1", "Fecha"),
                          ColumnaFija("EtiFec2", "Garantía"), ColumnaFija("EtiCli", "Estado")});
    rejilla->setSoloLectura(true);
    rejilla->setEstiloFila([](int, const QVariantList& v) {
        forms::EstiloCelda e;
        const QString estado = v.value(5).toString();
        if (estado == QLatin1String("ERRONEO")) {
            e.fondo = QColor(0xFF, 0x00, 0x00);
            e.texto = QColor(0xFF, 0xFF, 0xFF);
        } else if (estado == QLatin1String("ENTRADA") && !v.value(6).toBool()) {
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
    const QStringList campos{"EtiCanE", "EtiCanS", "EtiMemo", "EtiFec1", "EtiFec2", "EtiCli",
                             "EtiPun", "IdEti", "EtiMat"};
    QList<QVariantList> filas;
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT %1 FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? "
                       "ORDER BY EtiPun, EtiMat, EtiFec2, IdEti")
            .arg(campos.join(QLatin1String(", "))),
        {db::sesion().UsuarioActual, QStringLiteral("MATRIC")}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) {
        QVariantList f;
        for (int i = 0; i < campos.size(); ++i)
            f << q[i].value();
        filas << f;
    }
    rejilla->setFuente(std::make_shared<forms::FuenteMemoria>(campos, filas));
    const forms::VentanaTwips sitio = forms::modoPantalla() == 2
                                          ? forms::VentanaTwips{5955, 7455, 2400, 11280}
                                          : forms::VentanaTwips{4755, 8115, 840, 5640};
    const int ancho = ventana->width();
    rejilla->setGeometry(qMin(sitio.izquierda / 15, qMax(0, ancho - sitio.ancho / 15)),
                         sitio.arriba / 15, qMin(sitio.ancho / 15, ancho),
                         qMin(sitio.alto / 15, ventana->height() - sitio.arriba / 15));
    rejilla->raise();
    rejilla->show();
    rejilla->setFilaActual(int(filas.size()) - 1);
    rejilla->setFocus();
    return true;
}

} // namespace editors
