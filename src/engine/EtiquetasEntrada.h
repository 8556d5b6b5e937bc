#pragma once
// Entry labels: one label row per unit that a run of documents brings into a warehouse, for the
// label models ("*.Ear") of the supplier delivery-note print and the internal-note print.

#include <QDate>
#include <QString>

namespace engine {

// The documents of one series whose labels are printed: side and class of the headers, the
// party range (suppliers, or operators of internal notes), numbers (six characters,
// right-aligned) and dates.
struct RangoEtiquetas {
    QString serie, persona1, persona2, docum1, docum2;
    QDate fecha1, fecha2;
    QString tipo = QStringLiteral("P"); // CabTip: "P" supplier delivery notes, "I" internal notes
    QString clase = QStringLiteral("A");
    int copias = 1; // labels per unit
};

// Replaces the user's label rows (EtiArt, every kind) with "EMIINT" rows, one per unit that
// enters: "EP" lines of supplier delivery notes, the entry lines ("E…") of internal notes, the
// quantity times the copies taken to a whole number with halves to the even one (a negative
// quantity gives none). Each row holds the line's warehouse and article and the sale price of
// that warehouse row (the line's price when the row has gone); EtiCli is "EMIINT" for supplier
// notes and the line's date ("dd/mm/yy") for internal ones. A note without lines is passed over;
// notes outside the date range are skipped. Returns the labels written; -1 when nothing could
// be written (the user has been told). "No existen Documentos en esta Serie." when no note lies
// at or after the start, "No Existen Documentos Pendientes." when the first one is outside the
// series or the party range.
int PreparaEtiquetasEntrada(const RangoEtiquetas& r);

} // namespace engine
