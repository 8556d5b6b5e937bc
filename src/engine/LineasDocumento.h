#pragma once
// The record half of the document editors: a line committed (the header saved first when it
// is new, the stored row taken back, the Histo row written, every posting made and the stored
// header's total and packages moved), a line deleted and a whole document deleted. Each runs
// in one transaction of the company database on explicit records: either all of it is stored
// or nothing is. The windows fill the records from their boxes and show the results.

#include <QDate>
#include <QString>

#include <functional>

#include "engine/Documento.h"
#include "engine/LineaHisto.h"

namespace engine {

inline constexpr const char* kMovimientoSuprimido =
    "Este movimiento ha sido suprimido por otro usuario";

// A document line as an editor stores it: the posted fields and the rest of the Histo row.
struct LineaDocumento {
    LineaHisto linea;
    QString HisDes, HisApl, HisAge, HisTex, HisDoc2;
    QString HisDoc3; // stored only when given (ClaseEditor::facturaEnLinea)
    QDate HisFec2;
    double HisCom = 0;
    double HisRec = 0;
    double HisAct = 0;

    static LineaDocumento desdeHisto(const dao::Recordset& rsHisto);
};

// What differs between the document kinds the editors handle.
struct ClaseEditor {
    QString HisLin = QStringLiteral("ALB");    // origin of the lines
    QString HisTMov = QStringLiteral("SF");    // movement code of every line
    QString palabra = QStringLiteral("ALB");   // counter word of the header save
    bool abonoIva = false;                     // credit with the previous VAT rates
    bool sinIva = false;           // reverse charge: no tax type, no regime, VAT and surcharge 0
    bool matriculaTalCual = false; // the serial number stored as typed (else upper-cased)
    bool bultosAlPar = false;      // packages rounded, halves to the even number (else cut)
    bool numeroDeFactura = false;  // the header's number is an invoice number (GrabaCabecera)
    // The lines are stored as lines of their invoice (HisDoc3 the header's number): for a run
    // that posts the invoice in the same transaction, which would mark them so at once.
    bool facturaEnLinea = false;
    // Internal notes: every line brings its own movement code (HisTMov), counterparty
    // (HisPer2) and concept (HisTex); the zone is the counterparty's (the supplier's for "EV"
    // and "SA", the customer's for the other priced movements); the VAT and surcharge are the
    // article's tax type's, with no regime.
    bool movimientoPorLinea = false;
};

inline constexpr const char* kStockBajoMinimo =
    "Stock Bajo Mínimo. Introduzca stock en el almacén. Pulse una tecla. ";

// The month of a header date (1..12).
int MesCabecera(const QDate& fecha);

// Completes a line from the header and the master rows: the kind fix (an article line without
// warehouse or article becomes a free line), family, zone, average cost, stock before the line,
// VAT and surcharge by the customer's regime, serial emptied for non-article lines.
void RellenaLineaHisto(LineaDocumento& l, const CabeceraDocumento& cab, const ClaseEditor& clase);

// Packages of a line: quantity x ArtBul of its article, whole (cut, or with `alPar` rounded
// with halves to the even number); 0 for other kinds or when the article has gone.
double BultosLinea(const LineaHisto& linea, bool alPar = false);
// The same with the article's packages per unit (ArtBul) already read.
double BultosLinea(const LineaHisto& linea, bool alPar, double porUnidad);

enum class ResultadoLinea { Grabada, NoGrabada };

// Commits one line of the document `cab`. `idEditada` 0: a new line; else the stored row that
// is taken back and rewritten. A new header (cab.IdCab 0) is saved first, in the same
// transaction; a header that cannot be saved stops the commit. A row another user deleted
// meanwhile is refused with kMovimientoSuprimido. On success `l` holds the stored row (IdHis,
// the completed fields) and cab the stored header (number, IdCab, CabTot, CabBul); on failure
// both are as they were and nothing is stored.
ResultadoLinea GrabaLineaDocumento(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                   LineaDocumento& l, qint64 idEditada, const ClaseEditor& clase);

// Commits one line of an internal note (clase.movimientoPorLinea) in one transaction: the
// header when new, the Histo row with all its postings, the serial balance, the supplier's
// reference of an "EV" line, and the header's total and packages. A transfer between
// warehouses ("IN") is stored as an "ST" row on the line's warehouse followed by an "ET" row on
// `destino`, both without price, in the same transaction, its packages counted once. Every exit
// is checked again against the stock of a stock-controlled warehouse row inside the
// transaction (kStockBajoMinimo), so that two workstations never both take the last units. On
// success `l` holds the last row stored; on failure nothing is stored and both records are as
// they were.
ResultadoLinea GrabaLineaInterna(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                 LineaDocumento& l, const QString& destino,
                                 const ClaseEditor& clase);

// Whether an internal movement code takes stock out of its warehouse ("IN" included: it leaves
// its source warehouse).
bool EsSalidaInterna(const QString& movimiento);

enum class ResultadoSupresion { Suprimida, CabeceraSuprimida, NoSuprimida };

// Deletes the stored line `idHis` of `cab` with all its postings. When it was the last line
// the header goes too (CabeceraSuprimida); an invoiced note (CabEst not "A") keeps its last
// line. cab.CabTot and cab.CabBul follow.
ResultadoSupresion SuprimeLineaDocumento(const ContextoDocumento& ctx, CabeceraDocumento& cab,
                                         qint64 idHis, const ClaseEditor& clase = {});

// Deletes the whole stored document with every line found by its key (whatever their dates).
// Refused for a header never stored or an invoiced one; the caller asks the confirmation.
// With `mesDeCadaLinea` each line is taken back from the month of its own date (as the
// recovery posts it) instead of the header's.
bool SuprimeDocumentoCompleto(const ContextoDocumento& ctx, const CabeceraDocumento& cab,
                              bool mesDeCadaLinea = false);

// Recomputes the stored header's total from its lines, found by its key whatever their dates;
// a header left without lines is deleted. False when the header has gone (or nothing could be
// stored). cab.CabTot follows.
bool RecalculaCabecera(CabeceraDocumento& cab);

// The stored lines of a document, by its key (side, class, series, person, number) whatever
// their dates, in IdHis order; with `porFecha` only those of the header's date (an internal
// note's lines are keyed by its date).
QList<LineaDocumento> LineasDeDocumento(const CabeceraDocumento& cab, bool porFecha = false);

// The alternative references of an article for the editors' side panel, built as the
// signed-on user's "ALTERN" rows of EtiArt (the user's other work lists stay): one row per
// alternative and warehouse ("@CONJU" left out) with its stock and its price (average cost plus
// margin when the margin is not 0, else the sale price). -1 when the article has no
// alternative defined, else the rows written. With `stockMinimo` (internal notes) every work
// row of the user goes first and EtiCanE holds the row's minimum stock.
int PreparaAlternativas(const QString& articulo, bool stockMinimo = false);

// For tests: called at named points of the commit and deletions while their transaction runs
// ("cabecera", "retirada", "fila", "postings", "totales"); a hook that throws makes that
// point fail.
void setPuntoDeControl(std::function<void(const char* paso)> gancho);

} // namespace engine
