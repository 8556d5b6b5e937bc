#pragma once
// The lists and print rows of the invoice query and reprint windows.
//
// The query list lives in the user's CabPan rows: one row per invoice, from the emission rows
// (invoices made from delivery notes, whatever their state) and from the register (direct
// invoices). The print builders fill the user's CabAux rows with the rows of each invoice and
// its totals, the same way the invoicing run built them. Every builder first deletes the
// user's own rows and writes the rest in one transaction: a builder that cannot finish leaves
// the user's buffer empty and says why, never a partial list or print.
//
// The list filters of the query window take every typed value as a bound value, never as part
// of the statement.

#include <QDate>
#include <QString>
#include <QVariantList>

#include "engine/Documento.h"

namespace sales {

// --- Query window ------------------------------------------------------------------------------

// Rebuilds the user's invoice list for `cliente` (empty: every customer) of side ctx.tipo.
// False when it could not be built (the user has been told; the list is then empty).
bool CargaConsultaFacturas(const engine::ContextoDocumento& ctx, const QString& cliente);

enum class ImpresionConsulta { Preparada, NadaMarcado, Fallida };

// The print rows of every ticked invoice of the user's list: the rows of its delivery notes
// (or of its own document for a direct invoice) and one set of totals, a reverse-charge
// invoice without VAT. Nothing ticked: "No ha seleccionado ningún documento".
ImpresionConsulta PreparaImpresionConsulta(engine::ContextoDocumento& ctx);

// A condition on the user's CabPan rows with its values bound, for the query window's list.
struct FiltroLista {
    QString donde;
    QVariantList valores;
};

// The user's rows, of one customer when `cliente` is not empty.
FiltroLista FiltroUsuario(const QString& usuario, const QString& cliente);

// The quick searches by column of the list, numbered as their buttons.
enum class Busqueda { Serie = 0, Cliente, Nombre, Docum, Fecha, Factura, Importe };

// Narrows `f` to the rows whose column of `busqueda` contains `texto` anywhere. For the amount
// the text must be a number; its first point (or, when it has none, its first comma) stands
// for the decimal comma the amounts are written with. False (and `f` unchanged) when the text
// is not a usable value for that column.
bool AnadeBusquedaTexto(FiltroLista& f, Busqueda busqueda, const QString& texto);
void AnadeBusquedaSerie(FiltroLista& f, const QString& serie);
void AnadeBusquedaFecha(FiltroLista& f, const QDate& fecha);

// --- Reprint window ----------------------------------------------------------------------------

struct RangoRepeticion {
    QString clienteDesde, clienteHasta;
    QString numeroDesde, numeroHasta;  // six characters, right-aligned
    QDate fechaDesde, fechaHasta;
    QString codigoImpresionDesde, codigoImpresionHasta;
};

// The print rows of every registered invoice of series ctx.serie inside the ranges whose
// customer's print code lies in its range: from its emission rows and delivery notes
// (invoices from notes) or its own document (direct invoices), with the invoice date and
// payment form of its run rows, a reverse-charge one without VAT. A register row whose
// customer is missing ends the walk with "No existe el cliente del Histórico de Facturas.
// Realice una Recuperación de Datos."; the rows made until then stay. False when the rows
// could not be written (the user has been told).
bool PreparaRepeticionFacturas(engine::ContextoDocumento& ctx, const RangoRepeticion& rango);

} // namespace sales
