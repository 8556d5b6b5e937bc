#pragma once
// The passes of the data recovery: the packed copies, the repair and compaction of the work
// database, the zeroing of the accumulators, the rebuild of stock and accumulators from the
// movement history with the placeholder masters it needs, and the user's problem list.
// The VAT change uses GrabaProblema, ImprimeProblemas and the placeholders too.

#include <QDateTime>
#include <QString>

namespace dao {
class Recordset;
}

namespace tools {

class ProcesoLargo;

// --- Problem list ------------------------------------------------------------------------
// The sentence of a problem code with its data ("" for an unknown code).
QString TextoProblema(const QString& codigo, const QString& dato1, const QString& dato2 = {});
// Adds one LisErr row of the signed-on user with the sentence of `codigo`. LisTex holds 50
// characters: a longer sentence goes on in LisPob and LisPro, which the list prints after it.
void GrabaProblema(const QString& codigo, const QString& dato1, const QString& dato2 = {});
// A LisErr row with a sentence of its own (the engine's messages gathered during a run).
void GrabaTextoProblema(const QString& texto);
// The whole sentences of the user's LisErr rows, in the order written.
QStringList ProblemasUsuario();
// Shows the user's LisErr rows in the report viewer (LisErr.rpt); returns when it closes.
void ImprimeProblemas();
// The selection formula of the print: the signed-on user's rows.
QString FormulaProblemas();

// --- Placeholder masters --------------------------------------------------------------------
// A new row on `rs` with every field at the default of its type (false, 0, today, "").
void AgregaRegistroVacio(dao::Recordset& rs);
// Adds the placeholder customer `codigo` ("GRABAR NOMBRE") and saves it.
void ClienteProvisional(const QString& codigo);
// For the current row of rsHisto: creates the masters it names that are missing, each with its
// problem row, and leaves the master recordsets on its codes. False when the row was deleted
// (an article line without warehouse or article).
bool CreaMaestrosFaltantes();

// --- Passes ----------------------------------------------------------------------------------
// Zeroes the accumulators and stock counters, normalises the master codes. Needs the company
// open; the caller holds the transaction.
// Whether the passes after the history (headers, collections ...) run (true unless a caller
// turns them off); while false the figures only they rebuild (agents' blocks, CliRie3A,
// carriers' blocks) are kept, not zeroed.
bool& PasosDeCabecerasYCobros();
void BorraAcumulados(ProcesoLargo& p);
// Posts the movement history again into the zeroed accumulators. The caller holds the
// transaction (Contabilizacion::ejecutaUnaVez).
void ReconstruyeHistorico(ProcesoLargo& p);
// Takes back what the history rebuild posted for the current rsHisto row (the row stays).
void RetiraMovimientoActual();
// The zeroing, the orphan annual balances, the verification of the code tables (when
// `verificar`), the history, the document headers, the invoicing links, collections, invoice
// register, settlements and receipts, in one transaction: on any failure or stop the company
// keeps its old figures. The engine's messages go into the problem list, once each.
bool ReconstruyeFicheros(ProcesoLargo& p, bool verificar = false);
// Deletes the special warehouse rows, re-creates the per-user work tables empty and compacts
// the work database. The company is open again afterwards, on the new file or, after a
// failure ("¡Falló la Reparación" shown), on the old one. False on failure.
bool ReparayCompacta(ProcesoLargo& p);

// --- Packed copies -------------------------------------------------------------------------
// "<EMP>.zip" in the company folder, from a consistent copy of the work database; an older
// archive is replaced only once the new one is complete. False (with `error`) on failure.
bool EmpaquetaEmpresa(QString* error = nullptr);
// "<EMP>_<stamp>.zip"; returns the archive's file name (empty on failure).
QString EmpaquetaCopiaFechada(const QDateTime& momento, QString* error = nullptr);
QString SelloFecha(const QDateTime& momento); // 2024-03-05-09-07-02

} // namespace tools
