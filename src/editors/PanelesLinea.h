#pragma once
// Panels shown over a document window while a line is open, shared by the editors and the
// receipt of supplier orders: the serial-number history of the line's warehouse article; and
// the read-only column their grids are built of.

#include <QString>

namespace forms {
class Rejilla;
struct ColumnaRejilla;
}

class QWidget;

namespace editors {

// A read-only column of a document window's grids: field, caption (UTF-8), display format.
forms::ColumnaRejilla ColumnaFija(const char* campo, const char* titulo, const QString& formato = {},
                                  bool oculta = false);

// The serial-number grid ("dbgMat") of `ventana`, hidden: entries, exits, serial, dates and
// state; wrong serials (more exits than entries) white on red, entries not yet settled light
// green with navy text. With `validar` its first column "VALIDAR" is a tick the user sets on
// the serials a line is to take (stored in the row's EtiPre).
forms::Rejilla* CreaRejillaMatriculas(QWidget* ventana, bool validar = false);

// Builds the user's "MATRIC" rows of the warehouse article and shows them, unsettled first, at
// the grid's place for the layout mode (a grid with "VALIDAR" over the stored rows, so that
// its ticks are kept). False (grid hidden) when the article has no serials.
bool MuestraMatriculas(forms::Rejilla* rejilla, QWidget* ventana, const QString& almacen,
                       const QString& articulo);

} // namespace editors
