#include "purchases/ListadosPendientes.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace purchases {

namespace {

constexpr const char* kProceso = "LISTADOS DE PEDIDOS";
constexpr const char* kFaltanDatos = "Introduzca los datos de pantalla.";

QList<reports::ParRango> paresDe(bool caducados) {
    using reports::ParRango;
    QList<ParRango> p{{QStringLiteral("Prove"), QStringLiteral("NomPro"), QStringLiteral("Proveedor"),
                       10, QStringLiteral("rsPro"), reports::ValidaProveedor}};
    if (!caducados) {
        ParRango art{QStringLiteral("Articulo"), QStringLiteral("NomArt"), QStringLiteral("Artículo"),
                     15, QStringLiteral("rsArt"), reports::ValidaArticulo};
        art.codigoEAN = true;
        p << art;
    }
    return p;
}

} // namespace

RangoDocumentosCompra::RangoDocumentosCompra(const QString& nombre, const QString& caption,
                                             const forms::VentanaTwips& modo1,
                                             const forms::VentanaTwips& modo2,
                                             const QString& proceso,
                                             const QList<reports::ParRango>& pares,
                                             const Textos& textos)
    : reports::ListadoRango(nombre, caption, modo1, modo2, proceso), m_textos(textos) {
    QGridLayout* g = agregaRangos(pares);
    agregaSerieDocumentos(g, g->rowCount(), textos.documento1, textos.documento2, [this] { serieIntro(); });
    setPrimerCampo(QStringLiteral("SeriePan"));
    conectaNumerosDocumento();
    conectaFechas();
}


ListadoPendientes::ListadoPendientes(bool caducados)
    : RangoDocumentosCompra(
          caducados ? QStringLiteral("FPprCad") : QStringLiteral("FLisPPro"),
          caducados ? QStringLiteral("Listados de Pedidos Pendientes de Recibir Caducados")
                    : QStringLiteral("Listados de Pedidos Pendientes de Recibir"),
          caducados ? forms::VentanaTwips{4575, 10575, 1500, 1200}
                    : forms::VentanaTwips{6255, 10830, 1500, 1200},
          caducados ? forms::VentanaTwips{5220, 11910, 1800, 2500}
                    : forms::VentanaTwips{7080, 12420, 2800, 1500},
          QString::fromLatin1(kProceso), paresDe(caducados),
          {"Desde Pedido", "Hasta Pedido", "P"}),
      m_caducados(caducados) {
    auto* h = new QHBoxLayout;
    h->addWidget(forms::frameOpciones(QStringLiteral("TipoLisMarco"), QStringLiteral("Tipo de Obtención"),
                                      QStringLiteral("TipoLis"),
                                      {QStringLiteral("&Desglosado"), QStringLiteral("&Resumido")},
                                      Qt::Horizontal));
    if (!caducados)
        h->addWidget(forms::frameOpciones(
            QStringLiteral("TipoOrdMarco"), QStringLiteral("Tipo de Ordenación"), QStringLiteral("TipoOrd"),
            {QStringLiteral("&Proveedor"), QStringLiteral("&Articulo"), QStringLiteral("&Fecha")},
            Qt::Horizontal));
    cuerpo()->addLayout(h);
    agregaImprimir();
}

QWidget* RangoDocumentosCompra::marcoModelo() {
    auto* marco = forms::frame(QStringLiteral("frmModelo"), QStringLiteral("Modelo de Impresión"));
    auto* v = new QVBoxLayout(marco);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(70);
    v->addWidget(lista);
    return marco;
}

void RangoDocumentosCompra::agregaImpresora(std::function<bool()> datosCompletos) {
    auto* impresora = new QHBoxLayout;
    impresora->addWidget(forms::label(QString(), QStringLiteral("Impresora")));
    impresora->addWidget(forms::label(QStringLiteral("Impresora")), 1);
    impresora->addWidget(forms::label(QString(), QStringLiteral("Puerto")));
    impresora->addWidget(forms::label(QStringLiteral("Puerto")));
    impresora->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")));
    cuerpo()->addLayout(impresora);
    onClick(QStringLiteral("Configurar"), [this, datosCompletos] {
        if (!datosCompletos()) return;
        QPrinter printer;
        QPrintDialog dialogo(&printer, this);
        if (dialogo.exec() == QDialog::Accepted) reports::setImpresoraActual(printer.printerName());
        muestraImpresora();
    });
}

void RangoDocumentosCompra::muestraImpresora() {
    setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
    setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
}

void RangoDocumentosCompra::cargaVentana() {
    setTexto(QStringLiteral("Fecha1"), hoy());
    setTexto(QStringLiteral("Fecha2"), hoy());
}

QString RangoDocumentosCompra::hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy")).left(8).rightJustified(8, u'0');
}

void ListadoPendientes::cargaVentana() {
    RangoDocumentosCompra::cargaVentana();
    forms::eligeOpcion(this, QStringLiteral("TipoLis"), 0);
    if (!m_caducados) forms::eligeOpcion(this, QStringLiteral("TipoOrd"), 0);
}

void RangoDocumentosCompra::serieIntro() {
    db::Sesion& s = db::sesion();
    const QString activo = s.ProgramaActivo;
    if (m_textos.programa) s.ProgramaActivo = QString::fromLatin1(m_textos.programa);
    confirmaSerieDocumentos("P", m_textos.clase, QStringLiteral("Prove"));
    s.ProgramaActivo = activo;
    serieConfirmada();
    siguienteCampo();
}

QString ListadoPendientes::formulaSeleccion() const {
    const QString y = QStringLiteral(" and ");
    const QString serie = texto(QStringLiteral("SeriePan"));
    const QString fechas = QStringLiteral(" in ") + formulaFecha(QStringLiteral("Fecha1")) +
                           QStringLiteral(" to ") + formulaFecha(QStringLiteral("Fecha2"));
    const int orden = m_caducados ? 0 : forms::opcionElegida(this, QStringLiteral("TipoOrd"));
    if (orden == 1 || orden == 2)
        // The article and date families carry no series and no number condition.
        return formulaRango(QStringLiteral("{Histo.HisPer}"), QStringLiteral("Prove")) + y +
               formulaRango(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo")) + y +
               QStringLiteral("{Histo.HisFec}") + fechas +
               QStringLiteral(" and {Histo.HisDef} ='P' and {Histo.HisTip} ='P' and {Histo.HisEst}='P' ");
    QString f = formulaRango(QStringLiteral("{Cabece.CabPer}"), QStringLiteral("Prove")) + y +
                formulaRango(QStringLiteral("{Cabece.CabSer}"), serie, serie) + y +
                formulaRango(QStringLiteral("{Cabece.CabNum}"), numeroDocumento(QStringLiteral("Docum1")),
                             numeroDocumento(QStringLiteral("Docum2")));
    if (!m_caducados) f += y + formulaRango(QStringLiteral("{Histo.HisRef}"), QStringLiteral("Articulo"));
    f += y + QStringLiteral("{Cabece.CabFec}") + fechas;
    if (!m_caducados)
        return f + QStringLiteral(" and {Cabece.CabDef}='P' and {Cabece.CabEst} ='P' and {Cabece.CabTip}='P' ");
    return f + QStringLiteral(" and {Cabece.CabDef}='P' and {Cabece.CabEst} ='P' and {Cabece.CabTip}='P'") +
           QStringLiteral(" and {Cabece.CabPre} < cdate(") + report::formulaLiteral(hoy()) +
           QStringLiteral(")");
}

QString ListadoPendientes::archivoInforme() const {
    const bool resumido = forms::opcionElegida(this, QStringLiteral("TipoLis")) == 1;
    if (m_caducados) return resumido ? QStringLiteral("pprcadr.rpt") : QStringLiteral("pprcadd.rpt");
    switch (forms::opcionElegida(this, QStringLiteral("TipoOrd"))) {
    case 1: return resumido ? QStringLiteral("recartfr.rpt") : QStringLiteral("recartfd.rpt");
    case 2: return resumido ? QStringLiteral("recfecar.rpt") : QStringLiteral("recfecad.rpt");
    default: return resumido ? QStringLiteral("penrresu.rpt") : QStringLiteral("penrdesg.rpt");
    }
}

void ListadoPendientes::imprime() {
    if (texto(QStringLiteral("Docum1")).isEmpty() || texto(QStringLiteral("Docum2")).isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromLatin1(kFaltanDatos), vb::vbExclamation);
        return;
    }
    if (!m_caducados) {
        const int orden = forms::opcionElegida(this, QStringLiteral("TipoOrd"));
        const auto vacio = [this](const char* par) {
            return texto(QString::fromLatin1(par) + QStringLiteral("1")).isEmpty() ||
                   texto(QString::fromLatin1(par) + QStringLiteral("2")).isEmpty();
        };
        if (orden == 0 && vacio("Prove")) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("Para ordenar el listado por Proveedores debe introducir valores "
                                      "en los rangos de pantalla."),
                       vb::vbInformation);
            return;
        }
        if (orden == 1 && vacio("Articulo")) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("Para ordenar el listado por Artículos debe introducir valores "
                                      "en los rangos de pantalla."),
                       vb::vbInformation);
            return;
        }
    }
    reports::PeticionInforme& p = nuevaPeticion(archivoInforme());
    p.FormulaSeleccion = formulaSeleccion();
    lanzaInforme(!m_caducados || esModal());
}

void registraListadosPendientes() {
    forms::registraFormulario(QStringLiteral("FLisPPro"), [] { return new ListadoPendientes(false); });
    forms::registraFormulario(QStringLiteral("FPprCad"), [] { return new ListadoPendientes(true); });
}

} // namespace purchases
