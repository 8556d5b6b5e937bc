/*
 * Declares the order, quote and proforma windows as rows of differences and registers a factory
 * for each. The behaviour is in reports::VentanaAlbaranes and reports::ListadoPendientes; a row
 * says what differs, such as captions, document state, option code and report files. Opening a
 * form by name runs its factory, which hands the matching row to one of those two classes. The
 * rows are filled by position, so two neighbouring flags that change places still compile.
 */
#include "sales/ListadosPedidosClientes.h"

#include "platform/forms/Registro.h"

namespace sales {

using reports::DiferenciasAlbaranes;
using reports::DiferenciasPendientes;

// ---- Emission through a model, and the reprint of served orders ------------------------------

const DiferenciasAlbaranes kFEmiCli = {
    "FEmiCli", "Emisión de Pedidos de Clientes", "PEMICLI", "EMISION DE PEDIDOS DE CLIENTE",
    {5805, 10320, 1500, 1200}, {6330, 11550, 1500, 1700}, true, false, true,
    "P", "*.pcl", "Desde Pedido", "Hasta Pedido", DiferenciasAlbaranes::Listado::Albaranes,
    true, true, true, "Buscar"};
// Takes state N and the *.pre models where the order emission has P and *.pcl; its last flag is
// false, where that one has true.
const DiferenciasAlbaranes kFEmiPre = {
    "FEmiPre", "Emisión de Presupuestos de Clientes", "PEMIPRE", "EMISION DE PRESUPUESTOS",
    {5805, 10260, 1500, 1200}, {6690, 11190, 2500, 2000}, true, false, true,
    "N", "*.pre", "Desde Presupuesto", "Hasta Presupuesto", DiferenciasAlbaranes::Listado::Albaranes,
    true, true, false, "Buscar"};
const DiferenciasAlbaranes kFEmiFor = {
    "FEmiFor", "Emisión de Facturas Proformas de Clientes", "PEMIFOR", "EMISION DE FACTURAS PROFORMA",
    {5805, 10110, 1500, 1200}, {6330, 10965, 2900, 2000}, true, false, true,
    "E", "*.pro", "Desde Proforma", "Hasta Proforma", DiferenciasAlbaranes::Listado::Albaranes,
    true, true, false, "Buscar"};
// The one emission row that uses LineasDePedidos instead of Albaranes; it takes state A and the
// *.alb pattern.
const DiferenciasAlbaranes kFRepPCli = {
    "FRepPCli", "Repetición de Pedidos de Clientes", "PREPPCLI", "REPETICION DE DOCUMENTOS",
    {3630, 10260, 1200, 1200}, {3990, 11550, 2500, 3000}, false, false, true,
    "A", "*.alb", "Desde Pedido", "Hasta Pedido", DiferenciasAlbaranes::Listado::LineasDePedidos,
    true, false, false, "Búsqueda por Nombre"};

// ---- Listings of pending and expired documents -------------------------------------------------

namespace {

// These three texts stand ahead of the listings because objects at file level are initialised from
// top to bottom and the rows copy them.
const QString kPorClientes =
    QStringLiteral("Para ordenar el listado por Clientes debe introducir valores en los rangos de pantalla.");
const QString kPorArticulos =
    QStringLiteral("Para ordenar el listado por Artículos debe introducir valores en los rangos de pantalla.");
const QString kPorFamilias =
    QStringLiteral("Para ordenar el listado por Familias debe introducir valores en los rangos de pantalla.");

// Turns plain file names into the list a row needs, keeping their order, since a file is matched
// to its ordering by position.
QStringList ficheros(std::initializer_list<const char*> nombres) {
    QStringList l;
    for (const char* n : nombres) l << QString::fromLatin1(n);
    return l;
}

}  // namespace

// The orderings, the two file lists and the messages line up by position: Articulo is second, with
// serartfd.rpt, serartfr.rpt and kPorArticulos. Fecha is third with an empty message, which keeps
// kPorFamilias in fourth place beside Familia.
const DiferenciasPendientes kFLisPCli = {
    "FLisPCli", "Listados de Pedidos Pendientes de Servir", {8325, 10665, 1100, 1200}, {9330, 12360, 1800, 1500},
    {"Desde Pedido", "Hasta Pedido", "P", "PLISPCLI", "C", "Cliente"}, "LISTADOS DE PEDIDOS", false,
    true, true, true, true,
    {QStringLiteral("&Cliente"), QStringLiteral("&Articulo"), QStringLiteral("&Fecha"), QStringLiteral("Fa&Milia")},
    ficheros({"pensdesg.rpt", "serartfd.rpt", "serfecad.rpt", "serfamd.rpt"}),
    ficheros({"pensresu.rpt", "serartfr.rpt", "serfecar.rpt", "serfamr.rpt"}),
    true, {kPorClientes, kPorArticulos, QString(), kPorFamilias}};

// The quote and proforma line orderings keep to the series typed, as the order listing does.
const DiferenciasPendientes kFLisPPre = {
    "FLisPPre", "Listados de Presupuestos", {7110, 10725, 1100, 1200}, {8025, 12495, 1800, 1500},
    {"Desde Presupuesto", "Hasta Presupuesto", "N", "PLISPPRE", "C", "Cliente"}, "LISTADOS DE PEDIDOS", false,
    true, true, false, false,
    {QStringLiteral("&Cliente"), QStringLiteral("&Articulo"), QStringLiteral("&Fecha")},
    ficheros({"penpdesg.rpt", "preartfd.rpt", "prefecad.rpt"}),
    ficheros({"penpresu.rpt", "preartfr.rpt", "prefecar.rpt"}),
    true, {kPorClientes, kPorArticulos}};

// Has the three orderings of the quotes, without Familia, so each file list holds three names.
const DiferenciasPendientes kFLisPFor = {
    "FLisPFor", "Listados de Facturas Proformas", {7050, 10260, 1100, 1200}, {8145, 12195, 1800, 1500},
    {"Desde Proforma", "Hasta Proforma", "E", "PLISPFOR", "C", "Cliente"}, "LISTADOS DE PEDIDOS", false,
    true, true, false, false,
    {QStringLiteral("&Cliente"), QStringLiteral("&Articulo"), QStringLiteral("&Fecha")},
    ficheros({"penfdesg.rpt", "forartfd.rpt", "forfecad.rpt"}),
    ficheros({"penfresu.rpt", "forartfr.rpt", "forfecar.rpt"}),
    true, {kPorClientes, kPorArticulos}};

// The expired listings offer no ordering and have one file in each list. Their first flag after
// the process title is true, where the pending listings have false, and the four that follow are
// false.
const DiferenciasPendientes kFPclCad = {
    "FPclCad", "Listados de Pedidos Pendientes de Servir Caducados", {4605, 10365, 1500, 1200},
    {5370, 11460, 1500, 2500}, {"Desde Pedido", "Hasta Pedido", "P", "PPCLCAD", "C", "Cliente"},
    "LISTADOS DE PEDIDOS", true, false, false, false, false, {},
    ficheros({"pclcadd.rpt"}), ficheros({"pclcadr.rpt"}), true, {}};

const DiferenciasPendientes kFPreCad = {
    "FPreCad", "Listados de Presupuestos Caducados", {4620, 10365, 1500, 1200}, {5220, 11655, 1800, 2500},
    {"Desde Presupuesto", "Hasta Presupuesto", "N", "PPRECAD", "C", "Cliente"},
    "LISTADOS DE PEDIDOS", true, false, false, false, false, {},
    ficheros({"precadd.rpt"}), ficheros({"precadr.rpt"}), true, {}};

const DiferenciasPendientes kFForCad = {
    "FForCad", "Listados de Facturas Proformas Caducadas", {4725, 10320, 1500, 1200}, {5205, 12045, 2700, 2300},
    {"Desde Proforma", "Hasta Proforma", "E", "PFORCAD", "C", "Cliente"},
    "LISTADOS DE PEDIDOS", true, false, false, false, false, {},
    ficheros({"forcadd.rpt"}), ficheros({"forcadr.rpt"}), true, {}};

void registraListadosPedidos() {
    using reports::ListadoPendientes;
    using reports::VentanaAlbaranes;
    // Each lambda copies the pointer d, and the rows have static lifetime, so a factory can run
    // long after this loop has ended. A new row has to be added to one of these two lists, or this
    // function does not register its window.
    for (const DiferenciasAlbaranes* d : {&kFEmiCli, &kFEmiPre, &kFEmiFor, &kFRepPCli})
        forms::registraFormulario(QString::fromLatin1(d->nombre), [d] { return new VentanaAlbaranes(*d); });
    for (const DiferenciasPendientes* d : {&kFLisPCli, &kFLisPPre, &kFLisPFor, &kFPclCad, &kFPreCad, &kFForCad})
        forms::registraFormulario(QString::fromLatin1(d->nombre), [d] { return new ListadoPendientes(*d); });
}

}  // namespace sales
