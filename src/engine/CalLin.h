#pragma once
// What the document editors ask of the engine while a line is typed: the proposed price,
// discount and commission, whether the article may move at all on that date, whether the
// warehouse can give the quantity, and the list of serial numbers of an article.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "engine/LineaHisto.h"

namespace engine {

// --- Proposals ---------------------------------------------------------------------------

// Unit price of an article line: the customer's special price, the tariff's price, the
// template's price (invoicing from templates; `precioPlantilla`, or the current PlanLin row),
// or the warehouse price (sale price, or average cost plus the margin). Not rounded.
double PrecioLinea(const QString& HisTLin, const QString& tarifa, const QString& almacen,
                   const QString& articulo, const QString& cliente,
                   const ContextoContable& ctx = ContextoContable::actual(),
                   std::optional<double> precioPlantilla = {});

// While one lives, the discount bands of a code and family and whether a customer has any
// special price at all are read once and kept for the lines that ask again. Meant for the
// span of one document's transaction, which writes none of those rows and reads them all
// from the same state of the file.
class LecturasDescuento {
public:
    LecturasDescuento();
    ~LecturasDescuento();
    LecturasDescuento(const LecturasDescuento&) = delete;
    LecturasDescuento& operator=(const LecturasDescuento&) = delete;

    static LecturasDescuento* activa();

    struct Banda {
        double desde = 0, hasta = 0, descuento = 0;
    };
    QHash<QString, QList<Banda>> bandas;    // by index, code and family
    QHash<QString, bool> conPrecioEspecial; // by customer code, as asked
    // The bands last asked for (a copy of those kept in `bandas`).
    struct Ultimas {
        const char* indice = nullptr;
        QString codigo, familia;
        QList<Banda> bandas;
    };
    Ultimas ultimas;

private:
    LecturasDescuento* m_anterior;
};

// Discount % of a line. `lado` "C" reads the party as a customer, anything else as a supplier.
float DescuentoLinea(const QString& HisTLin, const QString& lado, const QString& persona,
                     double cantidad, double precio, const QString& articulo,
                     const ContextoContable& ctx = ContextoContable::actual());

// Commission % of the agent on a line; 0 without an agent.
float ComisionLinea(const QString& HisTLin, const QString& agente, const QString& tarifa,
                    const QString& articulo, double cantidad, double precio, double descuento);

// --- Movement checks ----------------------------------------------------------------------

// Whether an article line may move stock on `fecha`: the warehouse row exists, the year is
// not closed, the opening movement exists (written when missing) and is not later; internal
// notes may not be dated before the article's latest movement. `fechaTexto` is read as
// "dd/mm/yy" or "dd/mm/yyyy"; an unreadable date is refused.
bool ValidaMovimiento(const QString& HisTLin, const QString& HisAlm, const QString& HisRef,
                      const QString& fechaTexto,
                      const ContextoContable& ctx = ContextoContable::actual());
void ValidaMovimiento(const QString& HisTLin, const QString& HisAlm, const QString& HisRef,
                      const QString& fechaTexto, bool& permitido);

// Writes the opening movement of one warehouse article (1 January of the company year) when
// it can. False when nothing was written.
bool GrabaApertura(const QString& HisAlm, const QString& HisRef);

// Whether the company year has been closed (the year-end close marker row exists).
bool EmpresaCerrada();

// 0 to go on, -1 to refuse a quantity the warehouse cannot give. `cantidadGuardada` is the
// stored quantity of the same line when it is being edited with the same warehouse and
// article (given back before the test), else 0. `tipoMovimiento` is the internal note's
// movement code (first two characters of its box).
int ControlStock(const QString& HisTLin, const QString& almacen, const QString& articulo,
                 double cantidad, double cantidadGuardada = 0, const QString& tipoMovimiento = {},
                 const ContextoContable& ctx = ContextoContable::actual());

// Replaces the signed-on user's work rows of EtiArt (every kind) with the price history of one
// warehouse article for the internal-note editor, oldest first: quantities in "Entrada"
// (EtiCanE) or "Salida" (EtiCanS) by the document and movement of each row. The rows written.
int PreparaPreciosInternos(const QString& almacen, const QString& articulo);

// --- Serial numbers -----------------------------------------------------------------------

// Fills the signed-on user's "MATRIC" rows of EtiArt with the serial-number lines of one
// warehouse article. 0 when it has none, -1 when the list was built.
int PreparaMatriculas(const QString& almacen, const QString& articulo);

// Fills the signed-on user's "PRECIO" rows of EtiArt with what `proveedor` charged before for
// `articulo`: its order receipts ("EP") and the miscellaneous entries that name it as the
// counterparty ("EV"), oldest first. The number of rows written.
int PreparaPreciosProveedor(const QString& articulo, const QString& proveedor);

// Fills the signed-on user's "PRECIO" rows of EtiArt with what `cliente` (side `tipo`) was
// charged before for `articulo` in delivery notes and invoices, oldest first. The number of
// rows written.
int PreparaPreciosCliente(const QString& tipo, const QString& cliente, const QString& articulo);

} // namespace engine
