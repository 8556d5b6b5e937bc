#pragma once
// Where the installation's files live, and paths written in the old backslash style.

#include <QString>
#include <QStringList>

namespace os {

// Environment variable that moves the root holding the "Vorn" folder (tests, several
// installations side by side). Unset or empty: the user's home folder.
inline constexpr const char* kVariableRaiz = "VORNSOFT_ROOT";

// $VORNSOFT_ROOT/Vorn, or $HOME/Vorn when the variable is unset. Not created.
QString carpetaVorn();
// carpetaVorn() + "/VornSoft.ini".
QString rutaIniVorn();

// Backslashes become '/', runs of separators collapse, a drive prefix "C:" is kept as text.
QString aBarras(const QString& path);

// Joins base and a relative path (either separator style), looking up each component without
// regard to case: buscaRuta("/d", "\\Reports\\Fac.rpt") finds "/d/reports/FAC.RPT". Components
// that do not exist are kept as written, so the result is also the path to create.
// An exact-case match wins over other spellings; ".." and "." components are refused
// (the result is empty) so that a relative name can never leave the base folder.
QString buscaRuta(const QString& base, const QString& relative);
// The same, but returns an empty string when the path does not exist.
QString buscaRutaExistente(const QString& base, const QString& relative);

// Files of a folder matching a wildcard pattern ("*.Fac", "FAC??.*") without regard to case,
// sorted by name without regard to case. Only regular files; patterns containing '/' or '\' are refused.
QStringList buscaArchivos(const QString& folder, const QString& pattern);

// True when `name` is a plain file name (no separators, not "." or "..", not empty).
bool esNombreSimple(const QString& name);

// Copies the folder `from` with everything below it into `to` (created when missing); files
// already present in `to` are kept as they are.
void copiaArbol(const QString& from, const QString& to);

}  // namespace os
