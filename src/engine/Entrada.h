#pragma once
// The goods receipt entered on the spot from a delivery-note or invoice editor when the
// warehouse cannot give a line: one internal entry movement ("EV" receipt from a supplier or
// "ER" regularisation) posted to the warehouse row, the supplier and its reference.

#include <QDate>
#include <QString>

namespace engine {

struct DatosEntrada {
    QString almacen;
    QString articulo;
    QString tipo; // "EV" or "ER"
    QString operario;
    QString proveedor; // may be empty
    QString concepto;
    QString matricula;
    QDate garantia;
    double cantidad = 0;
    double precio = 0;
    double descuento = 0;
    double importe = 0;
    qint64 idLineaEditor = 0; // line selected in the caller's grid (0: none)
};

// Writes the receipt in one transaction: the Histo row, the warehouse row (average cost, last
// price, stock and the month's entries for "EV"; stock and regularisation for "ER"), the
// supplier's purchases of the month and its reference. rsHisto is left on the caller's line.
// False when the user gave up after a database error (nothing stored).
bool GrabaEntrada(const DatosEntrada& datos);

} // namespace engine
