#pragma once
// The per-user print buffers: CabAux (one row per document with its totals, one row per
// delivery note of an invoice, or one row per label) and CabPan (one row per document of a
// pick list). Every filler first deletes the user's own rows of its table, then writes only
// rows carrying the user's code, all in one transaction: several users print at once, and a
// run that fails leaves the user's buffer empty and says so, never a partial buffer printed
// as whole.
//
// The side, class and series of the documents, the option code of the calling window and the
// user come in ContextoDocumento; the fillers set its tipoTercero. They return false when the
// run failed (the user has been told) and true otherwise, also when nothing was found (the
// user has been told that too).

#include <QDate>
#include <QString>

#include "engine/Documento.h"
#include "engine/ConsultaPreparada.h"
#include "engine/Totales.h"

namespace engine {

// --- Documents --------------------------------------------------------------------------------

// The print row of one document (party, number and date as in its header).
bool PreparaDocumento(ContextoDocumento& ctx, const QString& persona, const QString& numero,
                      const QDate& fecha);

// One print row per document of the series ctx.serie whose party, number and date lie in the
// ranges (both ends included), chosen by the calling window's option code: the issue windows
// of each kind ("PEMIALB" notes in state "A" or "F", "PREPALB" "C" or "Z", orders, quotes and
// proformas pending, ...), "PFACDIR" only the first document named, and the invoicing runs
// ("PFACTU" with ctx.codigoImpresionDesde/Hasta, "PEMIFAC3" with ctx.fechaFactura) the
// delivery notes that can be invoiced, as AgregaCabAuxAlbaran rows.
bool PreparaEmision(ContextoDocumento& ctx, const QString& personaDesde,
                    const QString& personaHasta, const QString& numeroDesde,
                    const QString& numeroHasta, const QDate& fechaDesde, const QDate& fechaHasta);

// The rows of the user's print buffer CabAux.
int FilasImpresion(const QString& usuario);

// The user's pick list CabPan of the documents of side ctx.tipo and class ctx.clase: in the
// editors from series ctx.serie on for `cliente` (empty: every customer), elsewhere every
// series and every customer from `cliente` on. Under "PFACISP" only reverse-charge notes.
bool CargaCabPan(ContextoDocumento& ctx, const QString& cliente);

// Adds the CabPan row of one header (with the customer's name when on file).
void AgregaCabPan(const ContextoDocumento& ctx, const CabeceraDocumento& cab);

// --- Invoices ---------------------------------------------------------------------------------

// The row of one delivery note (or direct-invoice header) of the invoice `numeroFactura`:
// the caller passes the invoice number its option code reads (the emission row's EmiFac for
// the invoicing runs and editors, the register row's FacNum for reprints and electronic
// invoices, the number given for the viewer and exports); an empty one takes the header's
// CabFac. Leaves the new row current, ready for CalculaTotalesFactura; `dejaActual` false
// writes the row by the run's prepared INSERT and leaves the buffer where it was, for a caller
// that writes several rows (it writes the last one with `dejaActual`).
void AgregaCabAuxFactura(const ContextoDocumento& ctx, const CabeceraDocumento& cab,
                         const QString& numeroFactura, const QDate& fechaDocumento,
                         const QDate& fechaFactura, const QString& pago, bool dejaActual = true);
// The same row built on `fila` (a row of `aux`, the CabAux table) and not written, for a
// caller that totals the invoice's rows as it writes them.
void LlenaCabAuxFactura(FilaImpresion& fila, dao::Recordset& aux, const ContextoDocumento& ctx,
                        const CabeceraDocumento& cab, const QString& numeroFactura,
                        const QDate& fechaDocumento, const QDate& fechaFactura,
                        const QString& pago);
// The row of a delivery note offered to an invoicing run (its CabFac, its own date), left
// current (or not) as AgregaCabAuxFactura leaves it.
void AgregaCabAuxAlbaran(const ContextoDocumento& ctx, const CabeceraDocumento& cab,
                         const QDate& fechaFactura, const QString& pago, bool dejaActual = true);

// One row per invoice of `cliente` in series ctx.serie, from the register and from the
// invoicing runs still open; each row keeps the invoice's own date (the register's, or the
// run's for an invoice not yet updated). `encontradas` is false when the series holds nothing
// for him; the notice of that case is left to a caller with its own when `avisaSinFacturas`
// is false.
bool PreparaFacturasRegistradas(ContextoDocumento& ctx, const QString& cliente,
                                bool& encontradas, bool avisaSinFacturas = true);

// The statements PreparaFacturaRegistrada reads with: the register row's origin, the
// invoice's emission rows and each note's header. After each invoice also what the user's
// first row says of it (what CalculaTotalesFactura reads from the current row).
struct ConsultasReimpresion {
    ConsultasReimpresion();
    ConsultaPreparada registro, notas, cabeceras;
    bool conFilas = false;        // some row was written
    QString claseFila, serieFila; // the first row's AuxDef and AuxSer as stored
    // Set by a run that totals each invoice with CalculaTotalesFactura right after filling it
    // (from the first row's class and series): where the rows are the ones that walk would
    // take, the totals are gathered as they are built and written with the last row, and
    // `totalizada` says so (the run then leaves CalculaTotalesFactura out for that invoice).
    bool totaliza = false;
    bool totalizada = false;
    // Another user's row of the same side, class, series and number as the invoice's rows.
    ConsultaPreparada otroUsuario;
    // The start of the invoice's rows (they have no header of their own), kept from one row
    // and one invoice to the next.
    InicioFilaImpresion inicioFila;
};

// The rows of one registered invoice, for a reprint; the user's first row is left current,
// ready for CalculaTotalesFactura. A run over many invoices (on one company) passes its
// ConsultasReimpresion, which then stay prepared from one invoice to the next; the recordset
// is then left where the writing left it, and the first row's class and series are in the
// ConsultasReimpresion (for CalculaTotalesFactura with a recordset of the run's own).
bool PreparaFacturaRegistrada(ContextoDocumento& ctx, const QString& cliente,
                              const QString& serie, const QString& numeroFactura,
                              ConsultasReimpresion* consultas = nullptr);

// A document one print row of an invoice is made from, with what AgregaCabAuxFactura takes
// beside it.
struct DocumentoDeFactura {
    CabeceraDocumento cab;
    QDate fechaDocumento, fechaFactura;
    QString pago;
};

// The rows of the invoice `numeroFactura`, one per document in the order given, each as
// AgregaCabAuxFactura writes it, and the invoice's totals on them as CalculaTotalesFactura(ctx,
// numeroFactura) writes them right after (which it does itself where it must). Where every row
// is one that walk would take (see PreparaFacturaRegistrada) the totals are gathered as the
// rows are built and go on the last one before it is written, and the recordset is left where
// it was; otherwise the last row is left current and walked. `consultas` is the run's (only
// `otroUsuario` is used), which stays prepared from one invoice to the next; its `totalizada`
// says which way it went.
void AgregaCabAuxFacturaTotalizada(ContextoDocumento& ctx,
                                   const QList<DocumentoDeFactura>& documentos,
                                   const QString& numeroFactura, ConsultasReimpresion& consultas);

// --- Labels -----------------------------------------------------------------------------------

// One label per package of the document (its CabBul): AuxFac the ordinal and AuxPag the count,
// both right-aligned in six characters.
bool PreparaEtiquetasBultos(ContextoDocumento& ctx, const QString& persona,
                            const QString& numero);
// One label per package of every line (the article's packages per unit times the quantity,
// truncated) or per unit of a line without article, with the line's article, description and
// serial number.
bool PreparaEtiquetasUnidades(ContextoDocumento& ctx, const QString& persona,
                              const QString& numero);

} // namespace engine
