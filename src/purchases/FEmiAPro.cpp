#include "purchases/FEmiAPro.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Calcul.h"
#include "engine/Impresion.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "shell/Utilidades.h"

namespace purchases {

namespace {

constexpr const char* kSinDocumentos = "No existen Documentos en esta Serie.";
constexpr const char* kSinPendientes = "No Existen Documentos Pendientes.";
constexpr const char* kTipoEtiqueta = "EMIINT";

QDate fechaDe(const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

int PreparaEtiquetasEntrada(const RangoEtiquetas& r) {
    dao::Database& base = engine::baseEmpresa();
    const QString usuario = db::sesion().UsuarioActual;
    int etiquetas = 0;
    QString aviso;
    const bool hecho = engine::Contabilizacion::ejecuta([&] {
        etiquetas = 0;
        aviso.clear();
        base.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = ?"), {usuario});
        // The first note at or after (series, first supplier, first number), in key order.
        dao::Recordset primera = base.openRecordset(
            QStringLiteral("SELECT CabSer, CabPer FROM Cabece WHERE CabTip = 'P' AND CabDef = 'A' "
                           "AND (CabSer > ? OR (CabSer = ? AND (CabPer > ? OR (CabPer = ? AND "
                           "CabNum >= ?)))) ORDER BY CabSer, CabPer, CabNum LIMIT 1"),
            {r.serie, r.serie, r.prove1, r.prove1, r.docum1});
        if (primera.eof()) {
            aviso = QString::fromLatin1(kSinDocumentos);
            return;
        }
        if (!engine::mismoCodigo(primera["CabSer"].toString(), r.serie) ||
            dao::compareText(primera["CabPer"].toString(), r.prove2) > 0) {
            aviso = QString::fromLatin1(kSinPendientes);
            return;
        }
        dao::Recordset notas = base.openRecordset(
            QStringLiteral("SELECT CabPer, CabNum, CabFec FROM Cabece WHERE CabTip = 'P' AND "
                           "CabDef = 'A' AND CabSer = ? AND CabPer >= ? AND CabPer <= ? AND "
                           "CabNum >= ? AND CabNum <= ? ORDER BY CabPer, CabNum"),
            {r.serie, r.prove1, r.prove2, r.docum1, r.docum2});
        for (; !notas.eof(); notas.moveNext()) {
            // Dates compared as dates, not as the boxes' texts.
            const QDate fecha = fechaDe(notas["CabFec"].value());
            if (fecha < r.fecha1 || fecha > r.fecha2) continue;
            dao::Recordset lineas = base.openRecordset(
                QStringLiteral("SELECT h.HisAlm, h.HisRef, h.HisCan, h.HisPre, h.HisTMov, "
                               "a.AlmPreV, a.AlmArt FROM Histo h LEFT JOIN Almacen a ON "
                               "a.AlmCod = h.HisAlm AND a.AlmArt = h.HisRef WHERE h.HisTip = 'P' "
                               "AND h.HisDef = 'A' AND h.HisSer = ? AND h.HisPer = ? AND "
                               "h.HisDoc2 = ? ORDER BY h.IdHis"),
                {r.serie, notas["CabPer"].value(), notas["CabNum"].value()});
            // A note without lines gives no labels; the walk goes on with the next one.
            for (; !lineas.eof(); lineas.moveNext()) {
                if (lineas["HisTMov"].toString() != QLatin1String("EP")) continue;
                const int unidades = int(engine::RedondeoBancario(lineas["HisCan"].toDouble(), 0));
                const double precio = lineas["AlmArt"].isNull() ? lineas["HisPre"].toDouble()
                                                                : lineas["AlmPreV"].toDouble();
                for (int i = 0; i < unidades; ++i) {
                    base.execute(
                        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiCli, "
                                       "EtiProv, EtiMat, EtiPre) VALUES (?, ?, ?, ?, ?, '', '', ?)"),
                        {usuario, QString::fromLatin1(kTipoEtiqueta), lineas["HisAlm"].value(),
                         lineas["HisRef"].value(), QString::fromLatin1(kTipoEtiqueta), precio});
                    ++etiquetas;
                }
            }
        }
    });
    if (!hecho) return -1;
    if (!aviso.isEmpty()) {
        engine::Pitido();
        engine::Mensaje(aviso);
    }
    return etiquetas;
}

FEmiAPro::FEmiAPro()
    : RangoDocumentosCompra(
          QStringLiteral("FEmiAPro"), QStringLiteral("Emisión de Albaranes de Proveedor"),
          {6660, 10485, 1400, 1200}, {7425, 11715, 1400, 1500},
          QStringLiteral("EMISION DE ALBARANES DE PROVEEDOR"),
          {{QStringLiteral("Prove"), QStringLiteral("NomPro"), QStringLiteral("Proveedor"), 10,
            QStringLiteral("rsPro"), reports::ValidaProveedor}},
          {"Desde Albaran", "Hasta Albaran", "A"}) {
    auto* h = new QHBoxLayout;
    auto* opciones = new QVBoxLayout;
    opciones->addWidget(forms::optionButton(QStringLiteral("Option1"), QStringLiteral("Emitir &Albaranes")));
    opciones->addWidget(forms::optionButton(QStringLiteral("Option2"),
                                            QStringLiteral("Emitir &Etiquetas de entrada de artículos")));
    opciones->addStretch();
    h->addLayout(opciones);
    h->addWidget(marcoModelo(), 1);
    cuerpo()->addLayout(h);
    agregaImpresora([this] { return datosCompletos(); });
    agregaImprimir();

    onClick(QStringLiteral("Option1"), [this] { cambiaOpcion(); });
    onClick(QStringLiteral("Option2"), [this] { cambiaOpcion(); });
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
}

void FEmiAPro::cajaConfirmada(const QString& caja) {
    // A confirmed supplier box moves its bound of the delivery-note range.
    if (caja == QLatin1String("Prove1")) m_prove1 = texto(caja);
    else if (caja == QLatin1String("Prove2")) m_prove2 = texto(caja);
}

void FEmiAPro::cargaVentana() {
    RangoDocumentosCompra::cargaVentana();
    setMarcado(QStringLiteral("Option1"), true);
    cambiaOpcion();
    muestraImpresora();
    m_prove1 = texto(QStringLiteral("Prove1"));
    m_prove2 = texto(QStringLiteral("Prove2"));
}

void FEmiAPro::serieConfirmada() {
    m_prove1 = texto(QStringLiteral("Prove1"));
    m_prove2 = texto(QStringLiteral("Prove2"));
}

void FEmiAPro::cambiaOpcion() {
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    const QString carpeta = os::buscaRutaExistente(os::aBarras(db::sesion().CarpetaDatos),
                                                   QStringLiteral("Modelos"));
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    lista->setPatron(marcado(QStringLiteral("Option2")) ? QStringLiteral("*.Ear")
                                                        : QStringLiteral("*.APr"));
    lista->refresca();
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();
}

bool FEmiAPro::datosCompletos() {
    if (texto(QStringLiteral("Docum1")).isEmpty() || texto(QStringLiteral("Docum2")).isEmpty() ||
        m_modelo.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
        return false;
    }
    return true;
}

void FEmiAPro::imprime() {
    if (!datosCompletos()) return;
    db::Sesion& s = db::sesion();
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    s.SerieDocumento = serie;
    const QDate f1 = shell::LeeFecha(texto(QStringLiteral("Fecha1")));
    const QDate f2 = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    const QString usuario = report::formulaLiteral(s.UsuarioActual);
    QString formula;
    if (marcado(QStringLiteral("Option2"))) {
        // The labels take the boxes as they stand.
        if (PreparaEtiquetasEntrada({serie, texto(QStringLiteral("Prove1")),
                                     texto(QStringLiteral("Prove2")), numeroDocumento(QStringLiteral("Docum1")),
                                     numeroDocumento(QStringLiteral("Docum2")), f1, f2}) < 0)
            return;
        formula = QStringLiteral("{EtiArt.EtiUsu} in ") + usuario + QStringLiteral(" to ") + usuario +
                  QStringLiteral(" and {EtiArt.EtiPro} = '") + QString::fromLatin1(kTipoEtiqueta) +
                  QStringLiteral("'");
    } else {
        engine::ContextoDocumento ctx;
        ctx.programa = QStringLiteral("PEMIAPRO");
        ctx.usuario = s.UsuarioActual;
        ctx.tipo = QStringLiteral("P");
        ctx.clase = QStringLiteral("A");
        ctx.serie = serie;
        if (!engine::PreparaEmision(ctx, m_prove1, m_prove2, numeroDocumento(QStringLiteral("Docum1")),
                                    numeroDocumento(QStringLiteral("Docum2")), f1, f2))
            return;
        formula = QStringLiteral("{CabAux.AuxUsu} in ") + usuario + QStringLiteral(" to ") + usuario;
    }
    reports::PeticionInforme& p = nuevaPeticion(m_modelo);
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
    p.FormulaSeleccion = formula;
    lanzaInforme(true);
}

} // namespace purchases
