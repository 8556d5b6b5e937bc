#pragma once
// The file side of a new company, shared by the companies window and the year-end close: which
// codes may name a company folder of the data folder, and the company folder with its work
// database put in place whole or not at all.

#include <QString>

namespace db {

inline constexpr const char* kMsgCodigoEmpresa =
    "El código de empresa sólo admite letras, números, \"-\" y \"_\", y no puede coincidir con el "
    "nombre de otro fichero o carpeta de la carpeta de datos.";

// Empty when `codigo` may name a company folder of the data folder; otherwise the message.
// The code of a company row that exists (`existente`) may name its own folder.
QString ValidaCodigoEmpresa(const QString& codigo, const QString& carpetaDatos, bool existente);

// Makes `carpeta` (and its parents) and, when `plantilla` is given, puts a copy of it there as
// `nombre`: copied under a temporary name first, then linked into place only while the name is
// free, so that the work database appears whole or not at all and of two workstations creating
// the same company at once only one succeeds. `creada` receives the path of the file made.
// False with `error` when the folder or the file could not be made (a file already there
// included).
bool CreaCarpetaEmpresa(const QString& carpeta, const QString& plantilla, const QString& nombre,
                        QString* creada, QString* error);

}  // namespace db
