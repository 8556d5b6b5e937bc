#include "platform/os/Archive.h"

#include "platform/os/CodePage.h"
#include "platform/os/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

namespace os {

namespace {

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
    Utf8Locale()
        : m_loc(newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr))),
          m_previous(m_loc ? uselocale(m_loc) : locale_t(nullptr))
    {
    }
    ~Utf8Locale()
    {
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

ResultadoArchivo contenidoArchivo(const QString& archivo)
{
    ResultadoArchivo out;
    Reader r;
    if (!openReader(r, archivo, out))
        return out;
    archive_entry* e = nullptr;
    int rc;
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

ResultadoArchivo desempaqueta(const QString& archivo, const QString& carpeta, bool reemplaza)
{
    ResultadoArchivo out;
    if (!QDir().mkpath(carpeta)) {
        out.error = QStringLiteral("No se puede crear la carpeta %1.").arg(carpeta);
        return out;
    }
    const QString root = QDir(carpeta).canonicalPath();
    Reader r;
    if (!openReader(r, archivo, out))
        return out;
    archive_entry* e = nullptr;
    int rc;
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        const QString name = entryName(e);
        const QString rel = safeRelative(name);
        const mode_t type = archive_entry_filetype(e);
        if (rel.isEmpty() && type != AE_IFDIR) {
            out.error = QStringLiteral("El archivo %1 contiene un nombre no permitido: %2").arg(archivo, name);
            qCWarning(lcOs) << out.error;
            return out;
        }
        if (archive_entry_hardlink(e) || type == AE_IFLNK) {
            out.error = QStringLiteral("El archivo %1 contiene un enlace no permitido: %2").arg(archivo, name);
            qCWarning(lcOs) << out.error;
            return out;
        }
        const QString target = root + QLatin1Char('/') + rel;
        if (type == AE_IFDIR) {
            if (!rel.isEmpty() && !QDir().mkpath(target)) {
                out.error = QStringLiteral("No se puede crear la carpeta %1.").arg(target);
                return out;
            }
            continue;
        }
        if (type != AE_IFREG) {
            out.error = QStringLiteral("El archivo %1 contiene un elemento no permitido: %2").arg(archivo, name);
            return out;
        }
        // A folder of the path that is a link could lead outside: check the real parent.
        const QFileInfo ti(target);
        if (!QDir().mkpath(ti.absolutePath())) {
            out.error = QStringLiteral("No se puede crear la carpeta %1.").arg(ti.absolutePath());
            return out;
        }
        const QString parent = QDir(ti.absolutePath()).canonicalPath();
        if (parent != root && !parent.startsWith(root + QLatin1Char('/'))) {
            out.error = QStringLiteral("El archivo %1 contiene un nombre no permitido: %2").arg(archivo, name);
            return out;
        }
        if (ti.exists() && !reemplaza) {
            archive_read_data_skip(r.a);
            continue;
        }
        if (QFileInfo(target).isSymLink() || QFileInfo(target).isDir()) {
            out.error = QStringLiteral("No se puede reemplazar %1.").arg(target);
            return out;
        }
        QSaveFile f(target);
        if (!f.open(QIODevice::WriteOnly)) {
            out.error = QStringLiteral("No se puede escribir %1: %2").arg(target, f.errorString());
            return out;
        }
        const void* buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int drc;
        qint64 written = 0;
        while ((drc = archive_read_data_block(r.a, &buf, &size, &offset)) == ARCHIVE_OK) {
            if (offset > written) {  // sparse member: the gap reads as zeros
                f.write(QByteArray(qsizetype(offset - written), '\0'));
                written = offset;
            }
            if (f.write(static_cast<const char*>(buf), qint64(size)) != qint64(size)) {
                out.error = QStringLiteral("No se puede escribir %1: %2").arg(target, f.errorString());
                return out;
            }
            written += qint64(size);
        }
        if (drc != ARCHIVE_EOF) {
            f.cancelWriting();
            out.error = QStringLiteral("Archivo dañado %1: %2").arg(archivo, archiveError(r.a));
            return out;
        }
        if (!f.commit()) {
            out.error = QStringLiteral("No se puede escribir %1: %2").arg(target, f.errorString());
            return out;
        }
        if (archive_entry_mtime_is_set(e))
            QFile(target).setFileTime(QDateTime::fromSecsSinceEpoch(archive_entry_mtime(e)),
                                      QFileDevice::FileModificationTime);
        out.ficheros << rel;
    }
    if (rc != ARCHIVE_EOF) {
        out.error = QStringLiteral("Archivo dañado %1: %2").arg(archivo, archiveError(r.a));
        return out;
    }
    out.ok = true;
    return out;
}

ResultadoArchivo empaquetaZip(const QString& archivo, const QString& base, const QStringList& relativos)
{
    ResultadoArchivo out;
    const QDir baseDir(base);
    // Expand folders to their files, keeping the order given.
    QStringList files;
    for (const QString& r : relativos) {
        const QString rel = safeRelative(r);
        if (rel.isEmpty()) {
            out.error = QStringLiteral("Nombre no permitido: %1").arg(r);
            return out;
        }
        const QFileInfo fi(baseDir.filePath(rel));
        if (fi.isDir()) {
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
    const auto writeCb = [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        auto* s = static_cast<Sink*>(user);
        return s->f->write(static_cast<const char*>(buf), qint64(n)) == qint64(n) ? la_ssize_t(n) : -1;
    };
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
    if (archive_write_close(a) != ARCHIVE_OK && good) {
        out.error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, archiveError(a));
        good = false;
    }
    archive_write_free(a);
    if (!good) {
        dest.cancelWriting();
        out.ficheros.clear();
        return out;
    }
    if (!dest.commit()) {
        out.error = QStringLiteral("No se puede escribir %1: %2").arg(archivo, dest.errorString());
        out.ficheros.clear();
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace os
