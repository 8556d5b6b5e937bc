#pragma once
// What every window of the program shares in its look, installed once for the application:
//   - the focus is always plain to see: a two-pixel frame of the selection colour around the
//     focused grid, list, combo box, check box or option button and around a grid's current
//     cell, whatever the desktop's style draws (some draw nothing for a check box without
//     caption, and only a faint line around a combo box);
//   - the buttons of message boxes and dialog button rows get an Alt letter when their caption
//     has none ("&Sí", "&No", "&Aceptar").

class QWidget;

namespace forms {

void instalaEstiloAplicacion();

// True when `w` shows the program's focus frame now (for tests).
bool muestraMarcoFoco(const QWidget* w);

}  // namespace forms
