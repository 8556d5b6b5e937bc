#pragma once
// The invoicing run: pending customer delivery notes of one series become numbered invoices.
// Each note gets an emission row (EmiFac, state "E") carrying its invoice number; the user's
// print buffer (CabAux) gets one row per note with the totals of each invoice; after the
// invoices have been shown, the closing marks the shown rows and their notes as invoiced
// ("F") and files a PDF of each invoice when the company keeps its documents.
//
// The routines take no window: what the issue window (or the one-customer window) typed comes
// in an `Emision`, which also keeps what one run has built. Every invoice is written in one
// transaction of the company database (its number, its emission rows and its print rows;
// later its closing in another), and its number is drawn inside that transaction under the
// series lock: a run that stops anywhere leaves whole invoices, and numbers without gap or
// duplicate.
//
// The closing closes the rows whose invoices this run showed (those of the printed customer
// range, rows left in "E" by an earlier unfinished run of the series among them), never rows
// of another run or outside that range.

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace engine {
struct CabeceraDocumento;
}

namespace sales {

// The invoicing modes (the customer's CliFac uses the same letters).
inline constexpr const char* kModoFacturaAlbaran = "F";
inline constexpr const char* kModoAgrupados = "A";
inline constexpr const char* kModoResumidos = "R";
inline constexpr const char* kModoSeleccion = "S";

struct Emision {
    // ---- what the window typed ----
    QString programa = QStringLiteral("PFACTU");  // option code the engine reads
    QString usuario;                               // owner of the print rows
    QString serie;
    QString cliente1, cliente2;
    QString numero1, numero2;  // note numbers, six characters right-aligned
    QDate fecha1, fecha2;      // note dates
    QString codigoImpresion1, codigoImpresion2;
    QDate fechaFactura;
    QString pagoNuevo;  // replaces each note's payment form when not empty
    QString modo = QString::fromLatin1(kModoFacturaAlbaran);

    // ---- hooks of the window ----
    // Progress of a run: done out of total (total 0: unknown).
    std::function<void(int hecho, int total)> progreso;
    // Mode S: shows the candidate list for the user's ticks and returns when it is closed.
    std::function<void()> seleccion;
    // Progress texts of the closing (" Exportando Factura ...", "PROCESO FINALIZADO").
    std::function<void(const QString&)> espera;

    // ---- kept by the run ----
    QString numeroFacturaEnCurso = QString(6, QLatin1Char(' '));
    QDate fechaFacturaEnCurso;
    // Emission rows (IdEmi) shown by this run, in print order: what the closing closes.
    QList<qint64> filasMostradas;
    // The run stopped because the user gave up after a database error (the invoice being
    // written was rolled back).
    bool detenida = false;
};

// ---- the runs ----------------------------------------------------------------------------

// Modes F, A and R over the notes of the ranges. False when the run stopped on an error that
// the user chose not to retry: nothing is to be printed or closed then (what was written
// stays in "E" for the next run).
bool EmiteFacturasRango(Emision& em);
// Mode S: the candidates are offered through em.seleccion; the ticked ones are invoiced.
// True when there is something to print and close.
bool EmiteFacturasSeleccion(Emision& em);

// Builds the user's print rows for the series' rows in "E" of the customer range (one
// transaction per invoice) and records them in em.filasMostradas, as a run does for the
// invoices it writes. False when the user gave up after a database error.
bool PreparaImpresionEmision(Emision& em);

// Closes what the run showed: each shown row still in "E" becomes "F", its note takes the
// invoice number and "F" (and the customer's third discount in CabDto2), a freed number the
// invoice used leaves the register; one transaction per invoice; then, with `exportaPDF`, the
// invoice's PDF from the print rows with `modelo`. The texts go through em.espera.
void CierraEmisionFacturas(Emision& em, bool exportaPDF, const QString& modelo);

// ---- the numbering and writing steps (also used by the one-customer invoicing) -----------
// They work inside the caller's transaction (engine::Contabilizacion::ejecuta) and throw
// engine::Rechazo when no number can be had.

// The invoice number of a note in a range run: in modes other than F the customer's open
// invoice of the series (a row in "E"); else a freed number of the series (the customer's
// reserved one first) or the counter, taken and raised under the series lock. Also sets
// em.numeroFacturaEnCurso and em.fechaFacturaEnCurso.
QString AsignaNumeroFactura(Emision& em, const engine::CabeceraDocumento& nota,
                            const QString& modo);
// The counter SerFac of em.serie, read with the series row locked (inside a transaction the
// lock lasts until it ends). Throws Rechazo when the series is not on file.
QString LeeContadorFacturas(const Emision& em);
// Writes the emission row of `nota` with em.numeroFacturaEnCurso and em.fechaFactura (state
// "E", the payment form em.pagoNuevo or the note's, the customer's VAT regime and invoicing
// mode). Refuses (Rechazo) a blank number.
bool AgregaEmiFac(Emision& em, const engine::CabeceraDocumento& nota);
// Puts every row of the invoice `numero` of em.serie back to "E" with the new invoice date
// (modes other than F; nothing in mode F).
void ActualizaFechaFactura(Emision& em, const QString& modo, const QString& numero);
inline void ReabreFacturaAgrupada(Emision& em, const QString& modo, const QString& numero) {
    ActualizaFechaFactura(em, modo, numero);
}
// Whether every note of the invoice `numero` of em.serie has a ticked candidate row of the
// user (a missing one counts as unticked). True for an invoice without rows.
bool FacturaSeleccionCompleta(const Emision& em, const QString& numero);
inline bool AlbaranesFacturaMarcados(const Emision& em, const QString& numero) {
    return FacturaSeleccionCompleta(em, numero);
}
// The number of a ticked note in a selection run: the customer's open invoice; for a note
// that is not leaving an invoice (`moviendo` false) also the customer's first printed invoice
// when all its notes are ticked; else a freed number or the counter. Left in
// em.numeroFacturaEnCurso and returned.
QString AsignaNumeroFacturaSeleccion(Emision& em, bool moviendo, const QString& cliente);

}  // namespace sales
