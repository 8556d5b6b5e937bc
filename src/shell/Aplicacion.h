#pragma once
// What the program sets on the toolkit before its first window: the program's icon for every
// window, the toolkit's own dialogs and menus in Spanish (print, save-as, folder chooser, the
// text boxes' context menu), and the larger letters of the enlarged layout (telvarxl).

#include <QIcon>

namespace shell {

// Call after forms::setModoPantalla and before any window is built.
void preparaAplicacion();

// The program's icon (also what every window shows).
QIcon iconoPrograma();

// Whether the toolkit's Spanish texts were found and loaded by preparaAplicacion.
bool textosToolkitEnEspanol();

// Point size of the letters for a layout mode, from the toolkit's default size.
double tamanoLetraSegunModo(double base, int modo);

}  // namespace shell
