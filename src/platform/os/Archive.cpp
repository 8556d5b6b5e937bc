/*
 * Lists, unpacks and writes archives through libarchive, reporting failures as a result with a
 * Spanish text. Listing and unpacking share Reader and openReader, which fix the locale and the
 * formats before the first header is read. Unpacking has two stages: each member is checked and
 * streamed to a numbered file in a temporary folder inside the target, and the renames start only
 * after the end of the archive has been reached. Packing first expands its names to a list of
 * files, then streams them through libarchive into a QSaveFile, which is committed only after
 * libarchive has closed the archive.
 */
#include "platform/os/Archive.h"

#include "platform/os/CodePage.h"
#include "platform/os/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace os {

namespace {

// Tries libarchive's UTF-8 name first, then the raw bytes as UTF-8, and CP850 only when those
// bytes are not valid UTF-8. A lone byte 0xA4, for instance, is invalid in UTF-8 and is "ñ" in
// CP850. A member without a name gives an empty text, which desempaqueta refuses unless it is a
// folder.
QString entryName(archive_entry* e)
{
    if (const char* u = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(u);
    const char* raw = archive_entry_pathname(e);
    if (!raw)
        return QString();
    const QByteArray bytes(raw);
    const QString utf8 = QString::fromUtf8(bytes);
    // Zip files from Spanish DOS/Windows tools store names in the OEM code page.
    if (!utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return decodifica(bytes, CodePage::Cp850);
}

// The member's path relative to the target folder, or empty when it must be refused.
QString safeRelative(const QString& name)
{
    // Backslashes are turned first, so that "..\x" is seen as climbing too. "docs\.\a.txt" becomes
    // "docs/a.txt"; "/a", "C:a" and "a/../b" give an empty text, the last one even though it would
    // resolve to a place inside. "./" also comes out empty.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n.at(1) == QLatin1Char(':')))
        return QString();
    QStringList parts;
    for (const QString& p : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            return QString();
        parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// libarchive converts member names to the character set of the current locale; under the
// plain "C" locale of services and tests every accented name would be lost. Names are read and
// written in UTF-8 whatever the process's locale, for this thread only.
class Utf8Locale {
public:
    // `m_previous` is built from `m_loc`, so the two members must stay declared in this order.
    // When the system has no "C.UTF-8" locale, `m_loc` is null and the thread's locale is left
    // alone.
    Utf8Locale()
        : m_loc(newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr))),
          m_previous(m_loc ? uselocale(m_loc) : locale_t(nullptr))
    {
    }
    ~Utf8Locale()
    {
        // The previous locale goes back first: a locale must not be freed while the thread is
        // using it.
        if (m_loc) {
            uselocale(m_previous);
            freelocale(m_loc);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_loc;
    locale_t m_previous;
};

// An open libarchive reader together with the locale it needs. `locale` is declared first, so it
// is in force before the archive is created and is restored only after the destructor has freed
// it. Since the locale belongs to the thread, a Reader must be created, used and destroyed on the
// same one.
struct Reader {
    Utf8Locale locale;
    archive* a = archive_read_new();
    ~Reader() { archive_read_free(a); }
};

QString archiveError(archive* a)
{
    const char* s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("error desconocido");
}

bool openReader(Reader& r, const QString& archivo, ResultadoArchivo& out)
{
    // The formats are registered before the zip option below, because an option can only reach a
    // format that is already there.
    archive_read_support_filter_all(r.a);
    archive_read_support_format_all(r.a);
    // Zip members without the UTF-8 mark come from Spanish DOS/Windows tools: OEM code page.
    archive_read_set_format_option(r.a, "zip", "hdrcharset", "CP850");
    if (archive_read_open_filename(r.a, QFile::encodeName(archivo).constData(), 64 * 1024)
        != ARCHIVE_OK) {
        out.error = QStringLiteral("No se puede abrir el archivo %1: %2").arg(archivo, archiveError(r.a));
        return false;
    }
    return true;
}

}  // namespace

// Reads only the headers. The names are listed as stored, folders included, and do not pass
// through safeRelative, so they must not be used as paths to write to. If the archive turns out
// damaged, `ok` is false but the names read so far stay in the list.
ResultadoArchivo contenidoArchivo(const QString& archivo)
{
    ResultadoArchivo out;
    Reader r;
    if (!openReader(r, archivo, out))
        return out;
    archive_entry* e = nullptr;
    int rc;
    // A warning still delivers a usable header, so the loop goes on. The last `rc` tells a proper
    // end from an error.
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        QString n = entryName(e);
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        out.ficheros << n;
        archive_read_data_skip(r.a);
    }
    if (rc != ARCHIVE_EOF) {
        out.error = QStringLiteral("Archivo dañado %1: %2").arg(archivo, archiveError(r.a));
        return out;
    }
    out.ok = true;
    return out;
}

namespace {

// The canonical path of the deepest folder of `path` that exists (links resolved).
QString existingAncestor(const QString& path)
{
    // The search starts at the parent, so the last component of `path` is never looked at. For
    // "/r/a/b/x" with only "/r/a" present it tries "/r/a/b", then "/r/a". The root folder is its
    // own parent, which ends the loop.
    QString p = QFileInfo(path).absolutePath();
    while (!QFileInfo(p).exists()) {
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            break;
        p = up;
    }
    return QDir(p).canonicalPath();
}

bool inside(const QString& path, const QString& root)
{
    // The added slash keeps "/data/ab" from counting as inside "/data/a". Both paths must be
    // canonical for the comparison to mean anything.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

QString megas(qint64 bytes)
{
    // Whole megabytes, rounded down: 1572864 bytes show as "1 MB", while anything under 1048576 is
    // shown in bytes.
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

ResultadoArchivo desempaqueta(const QString& archivo, const QString& carpeta, bool reemplaza,
                              const LimitesArchivo& limites)
{
    ResultadoArchivo out;
    if (!QDir().mkpath(carpeta)) {
        out.error = QStringLiteral("No se puede crear la carpeta %1.").arg(carpeta);
        return out;
    }
    // canonicalPath() gives an empty text for a folder that does not exist, so this must follow
    // mkpath(). All the later checks compare against this resolved path.
    const QString root = QDir(carpeta).canonicalPath();
    Reader r;
    if (!openReader(r, archivo, out))
        return out;
    // Every member is written first into a folder of its own inside the target and moved into
    // place only when the whole archive has been read: a refused or damaged archive leaves
    // nothing behind.
    QTemporaryDir staging(root + QStringLiteral("/.desempaquetando-XXXXXX"));
    // The folder sits inside the target because rename() cannot move a file across file systems.
    // QTemporaryDir deletes it with whatever it still holds on every return.
    if (!staging.isValid()) {
        out.error = QStringLiteral("No se puede escribir en la carpeta %1.").arg(carpeta);
        return out;
    }
    // A finished member waiting to be moved. An `mtime` of -1 means the archive gave no time.
    struct Pending {
        QString staged, target, rel;
        qint64 mtime = -1;
    };
    std::vector<Pending> pending;
    QStringList folders;
    // Fills and logs the error and returns a copy of the result, so that every check can leave
    // with a single return.
    const auto refuse = [&](const QString& error) {
        out.error = error;
        qCWarning(lcOs) << out.error;
        return out;
    };
    archive_entry* e = nullptr;
    int rc;
    int members = 0;
    qint64 total = 0;
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        const QString name = entryName(e);
        // Counts every header, folders and skipped files included, so the limit also bounds
        // archives made of empty members. The count also names the staged file.
        if (++members > limites.miembros)
            return refuse(QStringLiteral("El archivo %1 tiene más de %2 elementos.").arg(archivo).arg(limites.miembros));
        const QString rel = safeRelative(name);
        const mode_t type = archive_entry_filetype(e);
        // A folder may have an empty path, as "./" does; it stands for the target itself and is
        // passed over below.
        if (rel.isEmpty() && type != AE_IFDIR)
            return refuse(QStringLiteral("El archivo %1 contiene un nombre no permitido: %2").arg(archivo, name));
        if (archive_entry_hardlink(e) || type == AE_IFLNK)
            return refuse(QStringLiteral("El archivo %1 contiene un enlace no permitido: %2").arg(archivo, name));
        // existingAncestor() starts at the parent of what it is given, hence the two calls below:
        // with "/x" added it resolves the target itself if it exists, without it the folder that
        // holds the target. If "/r/a" is a link to "/etc", the member "a/b" resolves to "/etc" and
        // is refused.
        const QString target = root + QLatin1Char('/') + rel;
        // A folder of the path that is a link could lead outside: check the real folders.
        if (!inside(existingAncestor(target + QStringLiteral("/x")), root) ||
            !inside(existingAncestor(target), root))
            return refuse(QStringLiteral("El archivo %1 contiene un nombre no permitido: %2").arg(archivo, name));
        // Folders are only noted here and created after the whole archive has been read.
        if (type == AE_IFDIR) {
            if (!rel.isEmpty())
                folders << target;
            continue;
        }
        // Leaves regular files only; devices, pipes and sockets end here.
        if (type != AE_IFREG)
            return refuse(QStringLiteral("El archivo %1 contiene un elemento no permitido: %2").arg(archivo, name));
        // The kept file does not count towards the total and is not listed in the result.
        if (QFileInfo::exists(target) && !reemplaza) {
            archive_read_data_skip(r.a);
            continue;
        }
        // 0 when the archive does not state the size; the limits are then applied to the data as
        // it arrives.
        const qint64 declared = archive_entry_size_is_set(e) ? qint64(archive_entry_size(e)) : 0;
        // Gives the reason for refusing, or an empty text when `size` fits. `total` holds only
        // finished members, so `size` must be the full extent of the current one. With the default
        // limits and 30 GB already unpacked, a member of 3 GB passes its own limit but is refused
        // because 33 exceeds 32.
        const auto tooBig = [&](qint64 size) {
            if (size > limites.miembro)
                return QStringLiteral("El elemento %1 del archivo %2 ocupa más de %3.")
                    .arg(name, archivo, megas(limites.miembro));
            if (total + size > limites.total)
                return QStringLiteral("El archivo %1 ocupa más de %2 desempaquetado.")
                    .arg(archivo, megas(limites.total));
            return QString();
        };
        if (const QString why = tooBig(declared); !why.isEmpty())
            return refuse(why);
        // A number instead of the member's name: nothing from the archive shapes this path, and
        // two members of the same name do not collide here. Both are moved later in archive order,
        // so the last one stays.
        const QString staged = staging.filePath(QString::number(members));
        QFile f(staged);
        if (!f.open(QIODevice::WriteOnly))
            return refuse(QStringLiteral("No se puede escribir %1: %2").arg(staged, f.errorString()));
        const void* buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int drc;
        qint64 written = 0;
        while ((drc = archive_read_data_block(r.a, &buf, &size, &offset)) == ARCHIVE_OK) {
            // `end` is where this block finishes in the file and `written` where the previous one
            // did. After a block of 4096 bytes at 0, one of 100 bytes at 10000 leaves a hole of
            // 5904 bytes and sets `written` to 10100. Checking `end` makes holes count towards the
            // limits; an `end` that goes backwards means damage.
            const qint64 end = qint64(offset) + qint64(size);
            if (offset < 0 || end < written)
                return refuse(QStringLiteral("Archivo dañado %1: %2").arg(archivo, name));
            if (const QString why = tooBig(end); !why.isEmpty())
                return refuse(why);
            // A sparse member's gaps stay holes of the file: nothing is held in memory.
            if (qint64(offset) > written && !f.seek(qint64(offset)))
                return refuse(QStringLiteral("No se puede escribir %1: %2").arg(target, f.errorString()));
            if (f.write(static_cast<const char*>(buf), qint64(size)) != qint64(size))
                return refuse(QStringLiteral("No se puede escribir %1: %2").arg(target, f.errorString()));
            written = end;
        }
        if (drc != ARCHIVE_EOF)
            return refuse(QStringLiteral("Archivo dañado %1: %2").arg(archivo, archiveError(r.a)));
        // If 10000 bytes were declared and the last block ended at 4096, the file is extended to
        // 10000.
        if (declared > written && !f.resize(declared))  // a hole up to the end
            return refuse(QStringLiteral("No se puede escribir %1: %2").arg(target, f.errorString()));
        // Closed before the rename so that buffered data is flushed under the staged name.
        f.close();
        // Counts the larger figure, so a hole at the end also uses up the total.
        total += std::max(written, declared);
        pending.push_back({staged, target, rel,
                           archive_entry_mtime_is_set(e) ? qint64(archive_entry_mtime(e)) : -1});
    }
    if (rc != ARCHIVE_EOF)
        return refuse(QStringLiteral("Archivo dañado %1: %2").arg(archivo, archiveError(r.a)));

    // Everything read: into place.
    for (const QString& d : std::as_const(folders)) {
        // Checked on the real path once the folder exists, since the earlier check could only
        // resolve the part that was there at the time.
        if (!QDir().mkpath(d) || !inside(QDir(d).canonicalPath(), root))
            return refuse(QStringLiteral("No se puede crear la carpeta %1.").arg(d));
    }
    for (const Pending& p : pending) {
        const QFileInfo ti(p.target);
        if (!QDir().mkpath(ti.absolutePath()))
            return refuse(QStringLiteral("No se puede crear la carpeta %1.").arg(ti.absolutePath()));
        if (!inside(QDir(ti.absolutePath()).canonicalPath(), root))
            return refuse(QStringLiteral("El archivo %1 contiene un nombre no permitido: %2").arg(archivo, p.rel));
        // A link or a folder in the target's place stops the unpacking, even when `reemplaza` is
        // true; only a regular file gives way to the rename.
        if (ti.isSymLink() || ti.isDir())
            return refuse(QStringLiteral("No se puede reemplazar %1.").arg(p.target));
        if (::rename(QFile::encodeName(p.staged).constData(), QFile::encodeName(p.target).constData()) != 0)
            return refuse(QStringLiteral("No se puede escribir %1: %2").arg(p.target, QString::fromLocal8Bit(strerror(errno))));
        if (p.mtime >= 0)
            QFile(p.target).setFileTime(QDateTime::fromSecsSinceEpoch(p.mtime),
                                        QFileDevice::FileModificationTime);
        out.ficheros << p.rel;
    }
    out.ok = true;
    return out;
}

// Resolves every name before creating the destination, so a missing or refused one ends the call
// with nothing written.
ResultadoArchivo empaquetaZip(const QString& archivo, const QString& base, const QStringList& relativos)
{
    ResultadoArchivo out;
    const QDir baseDir(base);
    // Expand folders to their files, keeping the order given.
    QStringList files;
    for (const QString& r : relativos) {
        // The same rule as for unpacking. An empty name or "." is refused too, so the base folder
        // cannot be packed by naming itself.
        const QString rel = safeRelative(r);
        if (rel.isEmpty()) {
            out.error = QStringLiteral("Nombre no permitido: %1").arg(r);
            return out;
        }
        const QFileInfo fi(baseDir.filePath(rel));
        if (fi.isDir()) {
            // Only files are collected, so an empty folder leaves no trace in the archive. They
            // are sorted because the iterator promises no order; the sorting stays within this
            // folder, and the caller's order holds between names.
            QStringList inner;
            QDirIterator it(fi.filePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                inner << baseDir.relativeFilePath(it.next());
            inner.sort();
            files << inner;
        } else if (fi.isFile()) {
            files << rel;
        } else {
            out.error = QStringLiteral("No existe %1.").arg(fi.filePath());
            return out;
        }
    }
    if (!QDir().mkpath(QFileInfo(archivo).absolutePath())) {
        out.error = QStringLiteral("No se puede crear la carpeta de %1.").arg(archivo);
        return out;
    }
    // Until commit() succeeds, an archive already at this path stays as it was; a return without
    // it discards the new data.
    QSaveFile dest(archivo);
    if (!dest.open(QIODevice::WriteOnly)) {
        out.error = QStringLiteral("No se puede crear %1: %2").arg(archivo, dest.errorString());
        return out;
    }
    Utf8Locale locale;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "hdrcharset=UTF-8");
    struct Sink {
        QSaveFile* f;
    } sink{&dest};
    // A short write becomes -1, which libarchive takes as a failure. The lambda captures nothing
    // because it must convert to a plain C function pointer; the file reaches it through `user`.
    const auto writeCb = [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        auto* s = static_cast<Sink*>(user);
        return s->f->write(static_cast<const char*>(buf), qint64(n)) == qint64(n) ? la_ssize_t(n) : -1;
    };
    // No open, close or free callbacks are given: `dest` is opened and committed by this function,
    // not by libarchive.
    if (archive_write_open2(a, &sink, nullptr, writeCb, nullptr, nullptr) != ARCHIVE_OK) {
        out.error = QStringLiteral("No se puede crear %1: %2").arg(archivo, archiveError(a));
        archive_write_free(a);
        return out;
    }
    bool good = true;
    for (const QString& rel : files) {
        QFile in(baseDir.filePath(rel));
        if (!in.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("No se puede leer %1: %2").arg(in.fileName(), in.errorString());
            good = false;
            break;
        }
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, rel.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, in.size());
        archive_entry_set_mtime(e, QFileInfo(in).lastModified().toSecsSinceEpoch(), 0);
        if (archive_write_header(a, e) != ARCHIVE_OK) {
            out.error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, archiveError(a));
            archive_entry_free(e);
            good = false;
            break;
        }
        archive_entry_free(e);
        // Streams the file in pieces of up to 256 KB, so its size does not govern the memory used.
        // A piece that libarchive takes only in part counts as a failure.
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(256 * 1024);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
                good = false;
                break;
            }
            if (archive_write_data(a, chunk.constData(), size_t(chunk.size())) != chunk.size()) {
                good = false;
                break;
            }
        }
        if (!good) {
            out.error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, archiveError(a));
            break;
        }
        out.ficheros << rel;
    }
    // Closing writes the zip's central directory, so it can fail even after every file went in. It
    // is called whether or not an earlier step failed, but the first error text is kept.
    if (archive_write_close(a) != ARCHIVE_OK && good) {
        out.error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, archiveError(a));
        good = false;
    }
    archive_write_free(a);
    // The names gathered so far are dropped, since no archive will hold them.
    if (!good) {
        dest.cancelWriting();
        out.ficheros.clear();
        return out;
    }
    // Only here does the new archive take its final name, which must come after the close above
    // has delivered the last bytes.
    if (!dest.commit()) {
        out.error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, dest.errorString());
        out.ficheros.clear();
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace os
