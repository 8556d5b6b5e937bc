#pragma once
// Stock-movement codes, posting signs and kinds, and the code sets of documents and lines.
// The values are fixed; InicializaConstantes also puts the per-company flags of the session
// back to their starting values at every company opening.

#include <QString>

namespace db {

// Posting signs: add a line, take it back.
inline constexpr int SignoSumar = 1;
inline constexpr int SignoRestar = -1;

// Posting kinds (which accumulators a line goes to).
inline constexpr const char* AcuCliente = "1";
inline constexpr const char* AcuProveedor = "2";
inline constexpr const char* AcuFamilia = "3";
inline constexpr const char* AcuZona = "4";

// TipoMovimiento: HisTMov of Histo. The opening code carries a blank as its second character.
inline constexpr const char* MovInicial = "A ";
inline constexpr const char* MovRegularizacion = "RA";
inline constexpr const char* MovPedidoCliente = "PC";
inline constexpr const char* MovPedidoProveedor = "PP";
inline constexpr const char* MovPresupuesto = "PR";
inline constexpr const char* MovProforma = "FP";
inline constexpr const char* MovEntDeposito = "ED";
inline constexpr const char* MovEntTraspaso = "ET";
inline constexpr const char* MovEntPedido = "EP";
inline constexpr const char* MovEntFabricacion = "EB";
inline constexpr const char* MovEntDevolucion = "EA";
inline constexpr const char* MovEntRegularizacion = "ER";
inline constexpr const char* MovEntVarias = "EV";
inline constexpr const char* MovSalDeposito = "SD";
inline constexpr const char* MovSalTraspaso = "ST";
inline constexpr const char* MovSalFacturacion = "SF";
inline constexpr const char* MovSalFabricacion = "SB";
inline constexpr const char* MovSalDevolucion = "SA";
inline constexpr const char* MovSalRegularizacion = "SR";
inline constexpr const char* MovSalCoste = "SC";
inline constexpr const char* MovSalVarias = "SV";
// The year-end close marker row (no constant of its own in the movement lists).
inline constexpr const char* MovCierre = "CI";

struct TipoMovimientoInfo {
    const char* codigo;
    const char* texto;  // what the warehouse extract and journal windows show
};
// The 21 movement codes in their usual order, with the text shown for each.
inline constexpr TipoMovimientoInfo kTiposMovimiento[] = {
    {MovInicial, "Inicialización de Stock en almacén"},
    {MovRegularizacion, "Linea de Regularización de Almacén"},
    {MovPedidoCliente, "Linea de Pedido de Cliente"},
    {MovPedidoProveedor, "Linea de Pedido a Proveedor"},
    {MovPresupuesto, "Linea de Presupuesto de Cliente"},
    {MovProforma, "Linea de Factura Proforma"},
    {MovEntDeposito, "Entrada por devolución de deposito"},
    {MovEntTraspaso, "Entrada por traspaso entre almacenes"},
    {MovEntPedido, "Entrada por Pedido a Proveedor"},
    {MovEntFabricacion, "Entrada por Fabricación"},
    {MovEntDevolucion, "Entrada por devolución de mercancía"},
    {MovEntRegularizacion, "Entrada por Regularización de Stock"},
    {MovEntVarias, "Entradas varias de almacén"},
    {MovSalDeposito, "Salida por deposito a cliente"},
    {MovSalTraspaso, "Salida por traspaso entre almacenes"},
    {MovSalFacturacion, "Salida por facturación"},
    {MovSalFabricacion, "Salida por fabricación"},
    {MovSalDevolucion, "Salida por devolución a Proveedor"},
    {MovSalRegularizacion, "Salida por Regularización de Stock"},
    {MovSalCoste, "Salidas a precio de coste"},
    {MovSalVarias, "Salidas varias de almacén"},
};

// Text shown for a movement code (exact match, blanks count); empty for an unknown code.
QString TextoMovimiento(const QString& codigo);
// Entries begin with "E", exits with "S".
bool EsEntrada(const QString& codigo);
bool EsSalida(const QString& codigo);

// DocumentoTipo (CabTip, HisTip, EnvTip, FisTip).
namespace DocumentoTipo {
inline constexpr const char* Cliente = "C";
inline constexpr const char* Proveedor = "P";
inline constexpr const char* Interno = "I";
}  // namespace DocumentoTipo

// DocumentoClase (CabDef, HisDef).
namespace DocumentoClase {
inline constexpr const char* Presupuesto = "N";
inline constexpr const char* Proforma = "E";
inline constexpr const char* Pedido = "P";
inline constexpr const char* Albaran = "A";
inline constexpr const char* Factura = "F";
inline constexpr const char* Cierre = "I";
}  // namespace DocumentoClase

// DocumentoEstado (CabEst, HisEst).
namespace DocumentoEstado {
inline constexpr const char* Pendiente = "P";
inline constexpr const char* Abierto = "A";
inline constexpr const char* Facturado = "F";
inline constexpr const char* Contabilizado = "Z";
inline constexpr const char* PasadoContabilidad = "C";
inline constexpr const char* Cierre = "I";
}  // namespace DocumentoEstado

// LineaOrigen (HisLin).
namespace LineaOrigen {
inline constexpr const char* Presupuesto = "PRE";
inline constexpr const char* Proforma = "PRO";
inline constexpr const char* PedidoCliente = "PCL";
inline constexpr const char* PedidoProveedor = "PPR";
inline constexpr const char* Albaran = "ALB";
inline constexpr const char* Factura = "FAC";
inline constexpr const char* Interno = "INT";
inline constexpr const char* Inicial = "INI";
}  // namespace LineaOrigen

// LineaTipo (HisTLin, PLTLin).
namespace LineaTipo {
inline constexpr const char* Articulo = "1";
inline constexpr const char* Importe = "2";
inline constexpr const char* Texto = "3";
}  // namespace LineaTipo

// A movement row is a line of side "I" and class "A"; it is not a customer delivery note.
bool EsMovimientoInterno(const QString& tipo, const QString& clase);

// Sets the engine's per-company starting values in the session: FechaIva2012 (1 September
// 2012), FormDesactivado, EnRejilla, SerieConIva, FacturaISP and TipoTercero.
void InicializaConstantes();

}  // namespace db
