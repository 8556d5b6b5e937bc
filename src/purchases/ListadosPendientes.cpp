/*
 * Describes two listings as constant data and registers a factory for each under its form name.
 * Both forms are instances of reports::ListadoPendientes and differ only in the constant passed to
 * the constructor, so a change to one listing is a change to its data here.
 */
#include "purchases/ListadosPendientes.h"

#include "platform/forms/Registro.h"

namespace purchases {

// Filled by position, so entries cannot be reordered. The three lists of three run in parallel:
// the second caption, "&Articulo", goes with recartfd.rpt and recartfr.rpt.
const reports::DiferenciasPendientes kFLisPPro = {
    "FLisPPro", "Listados de Pedidos Pendientes de Recibir", {6255, 10830, 1500, 1200}, {7080, 12420, 2800, 1500},
    {"Desde Pedido", "Hasta Pedido", "P", nullptr, "P", "Prove"}, "LISTADOS DE PEDIDOS", false,
    true, false, false, false,
    {QStringLiteral("&Proveedor"), QStringLiteral("&Articulo"), QStringLiteral("&Fecha")},
    {QStringLiteral("penrdesg.rpt"), QStringLiteral("recartfd.rpt"), QStringLiteral("recfecad.rpt")},
    {QStringLiteral("penrresu.rpt"), QStringLiteral("recartfr.rpt"), QStringLiteral("recfecar.rpt")},
    // The article and date orderings list the pending lines of every series.
    false,
    {QStringLiteral("Para ordenar el listado por Proveedores debe introducir valores en los rangos de pantalla."),
     QStringLiteral("Para ordenar el listado por Artículos debe introducir valores en los rangos de pantalla.")}};

// No ordering captions here, hence a single report in each list.
const reports::DiferenciasPendientes kFPprCad = {
    "FPprCad", "Listados de Pedidos Pendientes de Recibir Caducados", {4575, 10575, 1500, 1200},
    {5220, 11910, 1800, 2500}, {"Desde Pedido", "Hasta Pedido", "P", nullptr, "P", "Prove"},
    "LISTADOS DE PEDIDOS", true, false, false, false, false, {},
    {QStringLiteral("pprcadd.rpt")}, {QStringLiteral("pprcadr.rpt")}, false, {}};

void registraListadosPendientes() {
    // The constants have namespace scope, so the factory needs no capture.
    forms::registraFormulario(QStringLiteral("FLisPPro"), [] { return new reports::ListadoPendientes(kFLisPPro); });
    forms::registraFormulario(QStringLiteral("FPprCad"), [] { return new reports::ListadoPendientes(kFPprCad); });
}

} // namespace purchases
