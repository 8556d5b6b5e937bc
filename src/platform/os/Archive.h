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

// Limits of one unpacking: a hostile archive (a sparse member declaring terabytes, millions of
// members) is refused before it can fill the disk.
struct LimitesArchivo {
    qint64 miembro = qint64(8) << 30;  // bytes of one member
    qint64 total = qint64(32) << 30;   // bytes of all of them
    int miembros = 100000;
};

// Unpacks every file of `archivo` under `carpeta` (created when missing), streaming each member
// to disk. Names written with backslashes are taken as folders. A member whose path is
// absolute, has a drive letter or climbs with ".." is refused, and so is any link member:
// nothing outside `carpeta` is ever written. Members are moved into place only once the whole
// archive has been read: a refused, damaged or too large archive (see LimitesArchivo) gives ok
// false and leaves nothing behind. Existing files are replaced only when `reemplaza` is true.
ResultadoArchivo desempaqueta(const QString& archivo, const QString& carpeta,
                              bool reemplaza = true, const LimitesArchivo& limites = {});

// The member names of an archive ('/' separated), without unpacking.
ResultadoArchivo contenidoArchivo(const QString& archivo);

// Writes a zip archive with the files `relativos` (paths relative to `base`; folders are
// taken whole). Names are stored in UTF-8 with '/' separators. The archive is written beside
// its final name and moved into place only when complete.
ResultadoArchivo empaquetaZip(const QString& archivo, const QString& base,
                              const QStringList& relativos);

}  // namespace os
