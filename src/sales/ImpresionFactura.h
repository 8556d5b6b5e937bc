#pragma once
// The invoice a note-based invoice editor has validated, printed from its print frame. Each
// output works on the invoice's own keys, kept by the window: the user's print rows are built
// again for that invoice first, as a reprint builds them, since a label or document print of
// the same window replaces them in between. Messages are shown here; the callers only learn
// whether they can go on.

#include <QString>

namespace sales {

struct FacturaValidada;

// Builds the signed-on user's print rows (CabAux) of the invoice `f` of the note side ("C",
// class "A") in one run: its rows from the emission rows and the notes' headers, then the
// invoice totals. The note number of its first row comes back in `albaran`. False, after
// telling the user, when the invoice is not there or the rows could not be written (the
// user's buffer is then left empty).
bool PreparaImpresionFactura(const FacturaValidada& f, QString& albaran);

// Files the PDF of the invoice `f` (prepared as above, note `albaran`) with the model `modelo`
// in the company's documents folder and records it on the invoice's register row. A failure
// is shown; nothing else is stopped by it.
void ArchivaFacturaPDF(const FacturaValidada& f, const QString& albaran, const QString& modelo);

} // namespace sales
