#pragma once
// Document numbering: the per-kind counters of each series (the next number to propose), the
// next free number of a side, kind and series, the invoice number proposal (a number freed
// by a cancelled invoice before the counter), and the header save that the editors share.
//
// Numbers are six-character texts (FormateaNumero). None past 999999 is ever stored: once
// 999999 is used the counter stays, and numbering past it is refused with a message.
//
// Which counter moves is decided by the option code of the calling window and, for the
// invoice codes, by the kind word: "ALB" delivery note, "FAC" invoice, "REC" receipt (others
// such as "PCL", "PRE", "PRO", "PPR", "INT" or empty change nothing).

#include <QString>

#include "engine/Documento.h"

namespace dao {
class Recordset;
}

namespace engine {

class FilaMemoria;

// The counter field of Series ("SerAlb", "SerFac" ...) that `programa` raises with `palabra`;
// empty when that code raises none. `destinoPedido`: a quote or proforma converted into an
// order rather than a delivery note.
QString ContadorDeSerie(const QString& programa, const QString& palabra,
                        bool destinoPedido = false);

// Takes the series row under lock (edit held) for a header save; the caller releases it with
// LiberaSerie. False, after "Registro de series ha sido suprimido por otro usuario", when the
// series is not on file (nothing is then held).
bool LeeSerie(const QString& serie);
void LiberaSerie();

// Raises the counter chosen by ContadorDeSerie to `numeroUsado` + 1 when that is larger (a
// counter never goes down; past 999999 it stays). Locks the series row for the read-compare-
// write. False, after the message, when the series is not on file.
bool ActualizaContadorSerie(const QString& programa, const QString& serie, const QString& palabra,
                            const QString& numeroUsado, bool destinoPedido = false);
// The same raise on a series row the caller already holds in edit (the caller stores it).
void SubeContadorSerie(dao::Recordset& series, const QString& campo, const QString& numeroUsado);
// The same raise on a series row held in memory by a run (AcumuladosEnMemoria): it is written
// once, with the run's postings to the series.
void SubeContadorSerie(FilaMemoria& series, const QString& campo, const QString& numeroUsado);

// The next number of side ctx.tipo, kind ctx.clase and series ctx.serie: the highest existing
// number + 1, or the kind's counter when there is none yet. Empty, after a message, when the
// series is not on file or the numbers of the series are used up.
QString SiguienteNumero(const ContextoDocumento& ctx);

// The invoice counter SerFac of `serie`; `numero` unchanged (after a message) when the series
// is not on file.
void NumeroFacturaSerie(const QString& serie, QString& numero);

// A number freed by a cancelled invoice of `serie` (rows of type `tipo`, always "A"): the
// customer's own reserved number, else the lowest unreserved one; six blanks when none.
// Under "PFACTU", "PEMIFAC3" and "PALBAFAC" the row is taken at once (marked reused) in one
// locked step, and a row another workstation took meanwhile is passed over; under the other
// codes the number is only proposed and nothing is marked.
void NumeroFacturaLibre(const QString& programa, const QString& tipo, const QString& serie,
                        const QString& cliente, QString& numero);

// The invoice number an invoicing run or an invoice posting uses, taken inside the caller's
// transaction (call it from within Contabilizacion::ejecuta, with the writes of the invoice):
// a freed number, marked reused, or the counter SerFac, raised in the same locked step. So
// two workstations never take one number, and a run rolled back gives its number back.
// Throws Rechazo when the series is not on file or past 999999.
QString TomaNumeroFactura(const QString& serie, const QString& cliente);
// The same for a direct invoice, whose header takes the number when first stored: a freed
// number's row is deleted (the number is in use) instead of being marked reused.
QString ConsumeNumeroFactura(const QString& serie, const QString& cliente);

// The header save of every document editor, in one transaction: the series row is taken under
// lock, the header written (new when cab.IdCab is 0, else the stored row rewritten); a number
// already used in the side, kind and series is replaced by SiguienteNumero and the header
// written again; a new header raises its kind's counter (ContadorDeSerie of ctx.programa and
// `palabra`) past the number used; the series row is released. Either all of it is stored
// or nothing. On success cab.CabNum holds the number stored and cab.IdCab the row.
// Returns false when nothing was stored (the user has been told why).
// `numeroDeFactura`: the header is a direct invoice, whose number is its invoice number: a new
// one draws it with ConsumeNumeroFactura under the series lock, inside the same transaction
// (CabNum and CabFac both take it, the number proposed on screen is not used), so no number
// is ever given to two invoices of the series, whatever their customers.
enum class ResultadoGrabacion { Grabada, Renumerada, NoGrabada };
ResultadoGrabacion GrabaCabecera(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                 const QString& palabra, bool destinoPedido = false,
                                 bool numeroDeFactura = false);

} // namespace engine
