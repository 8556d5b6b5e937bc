#pragma once
// Automatic supplier orders: the proposal of one warehouse built from its minimum stock into
// the shared table Pedidos, and the generation of one supplier order per supplier from every
// proposal row left in it.
//
// The generation writes each supplier group in one transaction of the company database: its
// number, header, lines, postings, counter and the deletion of the group's Pedidos rows are
// all stored or none is. A proposal row is consumed once: two workstations generating at the
// same time never put one row into two orders nor post it twice.

#include <QDate>
#include <QString>
#include <QStringList>

namespace purchases {

inline constexpr const char* kProgramaPedAuto = "PPEDAUTO";

// The supplier of the lowest net price RefPre among the references of `articulo` (ties keep
// the lower supplier code), with its gross price and discount; empty when it has none.
struct ReferenciaProveedor {
    QString proveedor;
    double precioBruto = 0;
    double descuento = 0;
};
ReferenciaProveedor ProveedorMasBarato(const QString& articulo);

// Replaces the proposal rows of `almacen` with those of its articles (families `familia1` to
// `familia2`, text order) whose stock plus pending receipt is below the minimum. Returns the
// number of rows proposed; -1, after "No existen datos en este almacén." and a beep, when
// the warehouse has no rows.
int CalculaPedidosAutomaticos(const QString& almacen, const QString& familia1,
                              const QString& familia2);

// The amount of a proposal row, rounded to the company's amount decimals.
double NetoPedido(double deficit, double precio, double descuento);

struct GeneracionPedidos {
    QString serie;          // series of the orders
    QString proveDefecto;   // supplier of the rows without one; empty: those rows are dropped
    QDate fecha;            // header and line date
    QDate fechaPrevista;    // expected delivery date (CabPre)
};

struct ResultadoGeneracion {
    QStringList pedidos;    // "supplier/number" of each order written, in order
    bool completa = true;   // false when it stopped (series gone, user gave up after an error)
};

// Writes one order per supplier group of every Pedidos row (empty suppliers form their own
// group), in PedProKey order, consuming the rows. A row whose article, warehouse row or
// supplier has gone gives no line and is dropped.
ResultadoGeneracion GeneraPedidosAutomaticos(const GeneracionPedidos& g);

} // namespace purchases
