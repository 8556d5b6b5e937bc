/*
 * Builds the print windows for annual invoices and sales, with one class serving three variants
 * told apart by m_clase. The constructor lays out the date boxes, plus a customer range for
 * invoices, and cargaVentana later puts today in both dates and picks the first subtotal. On
 * printing, imprime takes the report name from informe and the selection from formula, both read
 * from the controls at that moment, and launches the request.
 */
#include "analysis/ListadosAnuales.h"

#include "analysis/ListadosMaestros.h"
#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace analysis {

namespace {

// VentasEmpresas takes the default branch here, in titulo and in informe, so a new Clase value
// would behave as the all-companies listing until each switch gets a case for it.
QString nombreVentana(ListadoAnual::Clase c) {
    switch (c) {
    case ListadoAnual::Facturas:
        return QStringLiteral("FLisFacAnu");
    case ListadoAnual::Ventas:
        return QStringLiteral("FLisVenAnu");
    default:
        return QStringLiteral("FLisVenAnu2");
    }
}

QString titulo(ListadoAnual::Clase c) {
    switch (c) {
    case ListadoAnual::Facturas:
        return QStringLiteral("Listado de Facturas Anuales");
    case ListadoAnual::Ventas:
        return QStringLiteral("Listado de Ventas Anuales");
    default:
        return QStringLiteral("Listado de Ventas Anuales Todas las Empresas");
    }
}

// Cuts the short date to 8 characters and pads it on the left with zeros, so a seven-character
// 1/02/24 becomes 01/02/24.
QString hoyTexto() {
    return vb::fechaCorta(os::hoy()).left(8).trimmed().rightJustified(8, u'0');
}

} // namespace

ListadoAnual::ListadoAnual(Clase clase)
    // One size in both layout modes.
    : ListadoRango(nombreVentana(clase), titulo(clase), {3900, 8400, 1800, 1800},
                   {3900, 8400, 1800, 1800}),
      m_clase(clase) {
    QGridLayout* g = agregaRangos(clase == Facturas ? QList<reports::ParRango>{pares::cliente()}
                                                    : QList<reports::ParRango>{});
    // The customer range takes row 0 when present, which moves the dates down to row 1.
    const int fila = clase == Facturas ? 1 : 0;
    g->addWidget(forms::label(QString(), QStringLiteral("Desde Fecha")), fila, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha1")), fila, 1);
    g->addWidget(forms::label(QString(), QStringLiteral("Hasta Fecha")), fila, 4);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha2")), fila, 5);
    QStringList opciones{QStringLiteral("&Fechas"), QStringLiteral("&Meses")};
    // This third choice has index 2, which informe turns into HisFacAnu3.rpt. The sales variants
    // stop at index 1, which keeps their report numbers apart.
    if (clase == Facturas) opciones << QStringLiteral("&Clientes");
    cuerpo()->addWidget(forms::frameOpciones(QStringLiteral("frmTot"), QStringLiteral("Subtotales"),
                                             QStringLiteral("TipoTot"), opciones, Qt::Horizontal));
    if (clase != Facturas) setPrimerCampo(QStringLiteral("Fecha1"));
    conectaFechas();
    agregaImprimir();
}

void ListadoAnual::cargaVentana() {
    setTexto(QStringLiteral("Fecha1"), hoyTexto());
    setTexto(QStringLiteral("Fecha2"), hoyTexto());
    forms::eligeOpcion(this, QStringLiteral("TipoTot"), 0);
}

QString ListadoAnual::informe() const {
    // A negative index counts as the first option. Ventas uses HisVenAnu1 and 2, while
    // VentasEmpresas adds 3 instead of 1: Meses (t = 1) gives HisVenAnu4.rpt there.
    const int t = qMax(0, forms::opcionElegida(this, QStringLiteral("TipoTot")));
    switch (m_clase) {
    case Facturas:
        return QStringLiteral("HisFacAnu%1.rpt").arg(t + 1);
    case Ventas:
        return QStringLiteral("HisVenAnu%1.rpt").arg(t + 1);
    default:
        return QStringLiteral("HisVenAnu%1.rpt").arg(t + 3);
    }
}

QString ListadoAnual::formula() const {
    const QString fechas = QStringLiteral(" in ") + formulaFecha(QStringLiteral("Fecha1")) +
                           QStringLiteral(" to ") + formulaFecha(QStringLiteral("Fecha2"));
    if (m_clase == Facturas)
        return formulaRango(QStringLiteral("{FactuAnu.FacAnuCli}"), QStringLiteral("Cliente")) +
               QStringLiteral(" and {FactuAnu.FacAnuFec}") + fechas +
               QStringLiteral(" and {FactuAnu.FacAnuTip}='C' ");
    // HistoAnu holds the rows of several users, so the listing is limited to those of the current
    // one.
    return QStringLiteral("{HistoAnu.HisUsu} = ") +
           report::formulaLiteral(db::sesion().UsuarioActual) +
           QStringLiteral(" AND {HistoAnu.HisFec}") + fechas;
}

void ListadoAnual::imprime() {
    reports::PeticionInforme& p = nuevaPeticion(informe());
    p.FormulaSeleccion = formula();
    lanzaInforme(true);
}

void registraListadosAnuales() {
    forms::registraFormulario(QStringLiteral("FLisFacAnu"),
                              [] { return new ListadoAnual(ListadoAnual::Facturas); });
    forms::registraFormulario(QStringLiteral("FLisVenAnu"),
                              [] { return new ListadoAnual(ListadoAnual::Ventas); });
    forms::registraFormulario(QStringLiteral("FLisVenAnu2"),
                              [] { return new ListadoAnual(ListadoAnual::VentasEmpresas); });
}

} // namespace analysis
