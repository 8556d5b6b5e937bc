#pragma once
// Archives (libarchive): update archives and packed company data. Packing writes zip; unpacking
// reads zip, rar, 7z, tar and the other formats libarchive knows.

#include <QString>
#include <QStringList>

namespace os {

struct ResultadoArchivo {
    bool ok = false;
    QStringList ficheros;  // relative paths written (unpack) or stored (pack), '/' separated
    QString error;         // in Spanish, for messages
};

// Unpacks every file of `archivo` under `carpeta` (created when missing). Names written with
// backslashes are taken as folders. A member whose path is absolute, has a drive letter or
// climbs with ".." is refused, and so is any link member: nothing outside `carpeta` is ever
// written. On the first refused or unreadable member the unpacking stops with ok false (files
// already written stay). Existing files are replaced only when `reemplaza` is true.
ResultadoArchivo desempaqueta(const QString& archivo, const QString& carpeta,
                              bool reemplaza = true);

// The member names of an archive ('/' separated), without unpacking.
ResultadoArchivo contenidoArchivo(const QString& archivo);

// Writes a zip archive with the files `relativos` (paths relative to `base`; folders are
// taken whole). Names are stored in UTF-8 with '/' separators. The archive is written beside
// its final name and moved into place only when complete.
ResultadoArchivo empaquetaZip(const QString& archivo, const QString& base,
                              const QStringList& relativos);

}  // namespace os
