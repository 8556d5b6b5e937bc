#pragma once
// What the program sets on the toolkit before its first window: the program's icon for every
// window, the toolkit's own dialogs and menus in Spanish (print, save-as, folder chooser, the
// text boxes' context menu), and the larger letters of the enlarged layout (telvarxl).

#include <QIcon>

namespace shell {

// Call before the application object is built: the program speaks Spanish whatever the
// workstation's language, also in the toolkit's own dialogs (month and day names, file dates).
// The C library's numbers are left as they are.
void preparaIdioma();

// Call after forms::setModoPantalla and before any window is built. Also makes Spanish the
// default locale, so that dates the toolkit shows (calendars, file lists) read in Spanish.
void preparaAplicacion();

// Loads the toolkit's Spanish texts (Debian's qt6-translations-l10n) and our own for the few
// texts it leaves in English ("Folder" in the file dialogs); once. True when loaded.
bool cargaTextosToolkit();

// The program's icon (also what every window shows).
QIcon iconoPrograma();

// Whether the toolkit's Spanish texts were found and loaded by preparaAplicacion.
bool textosToolkitEnEspanol();

// Point size of the letters for a layout mode, from the toolkit's default size.
double tamanoLetraSegunModo(double base, int modo);

}  // namespace shell
