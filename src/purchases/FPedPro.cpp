/*
 * Describes a supplier order to the shared document editor through one structure of texts, codes
 * and window sizes, which the window class only hands to its base constructor. The registration at
 * the end ties window names to factories that build a new form on each call.
 */
#include "purchases/FPedPro.h"

#include "platform/forms/Registro.h"
#include "purchases/FActPro.h"
#include "purchases/ListadosPedidos.h"

namespace purchases {

editors::DiferenciasEditor pedidosProveedor() {
    editors::DiferenciasEditor d;
    d.nombre = QStringLiteral("FPedPro");
    d.caption = QStringLiteral("Gestión de Pedidos a Proveedores");
    d.tituloProceso = QStringLiteral("PEDIDOS A PROVEEDOR");
    d.programa = QStringLiteral("PPEDPRO");
    d.lado = QStringLiteral("P");
    d.clase = QStringLiteral("P");
    d.estadoNuevo = QStringLiteral("P");
    d.contador = QStringLiteral("SerPPro");
    d.etiquetaNumero = QStringLiteral("Pedido");
    d.etiquetaTotal = QStringLiteral("Total Pedido");
    d.nombreDocumento = QStringLiteral("Pedido");
    d.sinLineas = QStringLiteral("No pueden grabarse pedidos sin lineas.");
    d.lineas.HisLin = QStringLiteral("PPR");
    d.lineas.HisTMov = QStringLiteral("PP");
    d.lineas.palabra = QStringLiteral("PPR");
    d.completo = false;
    d.proveedor = true;
    d.consultaDocumentos = QStringLiteral("FQryDoc2");
    d.ventanaListar = QStringLiteral("FEmiPro");
    d.programaListar = QStringLiteral("PEMIPRO");
    d.procesoListar.clear();
    d.modelos = QStringLiteral("*.Ppr");
    d.modo1 = {7905, 14055, 1200, 500};
    d.modo2 = {12105, 19125, 1200, 500};
    d.entradasMenu = {QStringLiteral("&Facturación")};
    return d;
}

FPedPro::FPedPro(QWidget* parent) : EditorDocumento(pedidosProveedor(), parent) {}

// Windows find each other by these texts, so a name changed here must change wherever it is
// quoted: the print window set in pedidosProveedor is FEmiPro, registered through
// registraListados, and the supplier document query opens FPedPro.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FPedPro"), [] { return new FPedPro; });
    forms::registraFormulario(QStringLiteral("FActPro"), [] { return new FActPro; });
    registraListados();
}

} // namespace purchases
