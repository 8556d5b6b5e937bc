/*
 * Defines the full and the express delivery note editors by data alone: each constructor hands
 * EditorDocumento a DiferenciasEditor, which starts from the shared values of albaranes(). It also
 * holds registraFormularios, which registers both editors and calls the registration functions of
 * the other sales windows.
 */
#include "sales/FAlba.h"

#include "platform/forms/Registro.h"
#include "sales/FAlbExp.h"
#include "sales/FFactura.h"
#include "sales/FActCli.h"
#include "sales/FPedCli.h"
#include "sales/ListadosFacturacion.h"
#include "sales/ListadosPedidosClientes.h"
#include "sales/FPlanti.h"
#include "sales/FCboAlba.h"
#include "sales/FCopDocum.h"
#include "sales/FEmiFac.h"
#include "sales/FSupFac.h"
#include "sales/FVerFac.h"

namespace sales {

namespace {

// Returned by value, so each editor changes its own copy; a value set here applies to both.
editors::DiferenciasEditor albaranes() {
    editors::DiferenciasEditor d;
    d.programa = QStringLiteral("PCABECE");
    d.lineas.HisLin = QStringLiteral("ALB");
    d.lineas.HisTMov = QStringLiteral("SF");
    d.lineas.palabra = QStringLiteral("ALB");
    d.escapeDejaPie = true;
    return d;
}

} // namespace

// The last entry is the menu text of the other editor: FAlba passes the express one and FAlbExp
// the full one, so neither lists itself.
QStringList entradasBloqueadasAlbaranes(const QString& otroEditor) {
    return {QStringLiteral("&Pedidos"),
            QStringLiteral("Al&barán/Factura"),
            QStringLiteral("Facturas de &Inversión de Sujeto Pasivo"),
            QStringLiteral("Facturación a&Utomática"),
            QStringLiteral("emisión de &Facturas"),
            QStringLiteral("facturación &Directa"),
            QStringLiteral("&Actualización de facturas"),
            QStringLiteral("Co&Nsulta de Facturas"),
            QStringLiteral("&Traspaso de Albaranes"),
            QStringLiteral("&Supresión de Facturas"),
            otroEditor};
}

// The lambda is called on the spot to build the argument before the base is constructed. It
// captures nothing, so it cannot touch members that do not exist yet.
FAlba::FAlba(QWidget* parent)
    : EditorDocumento(
          [] {
              editors::DiferenciasEditor d = albaranes();
              d.nombre = QStringLiteral("FAlba");
              d.caption = QStringLiteral("Gestión de Albaranes");
              d.tituloProceso = QStringLiteral("ALBARANES");
              d.completo = true;
              d.modo1 = {8760, 14055, 1200, 500};
              d.modo2 = {12105, 19125, 1200, 500};
              d.entradasMenu = entradasBloqueadasAlbaranes(QStringLiteral("Albaranes e&Xpres"));
              return d;
          }(),
          parent) {}

FAlbExp::FAlbExp(QWidget* parent)
    : EditorDocumento(
          [] {
              editors::DiferenciasEditor d = albaranes();
              d.nombre = QStringLiteral("FAlbExp");
              d.caption = QStringLiteral("Gestión de Albaranes Expres");
              d.tituloProceso = QStringLiteral("ALBARANES EXPRES");
              // Besides turning completo off, this editor sets tiraFija and validaCab, which FAlba
              // leaves at their defaults.
              d.completo = false;
              d.tiraFija = true;
              d.validaCab = true;
              d.modo1 = {8985, 14055, 1200, 500};
              d.modo2 = {12105, 19125, 1200, 500};
              d.entradasMenu = entradasBloqueadasAlbaranes(QStringLiteral("&Gestión de albaranes"));
              return d;
          }(),
          parent) {}

// A new window of this module has to be reached from here, directly or through one of these
// functions, to be registered by this call.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FAlba"), [] { return new FAlba; });
    forms::registraFormulario(QStringLiteral("FAlbExp"), [] { return new FAlbExp; });
    registraFacturas();
    registraListadosFacturacion();
    registraEmision();
    registraTraspasos();
    registraActualizacionFacturas();
    registraPlantillas();
    registraConsultaFacturas();
    registraPedidosCliente();
    registraListadosPedidos();
    registraConversiones();
    registraCopiaDocumentos();
}

} // namespace sales
