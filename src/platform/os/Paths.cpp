/*
 * Builds the paths of the installation and looks up files by names whose case or separators may
 * differ from those on disk. The lookups first bring both separator styles to single slashes
 * through aBarras, then compare names without regard to case against the real folder listings.
 * Nothing is cached, so each call sees the disk as it is at that moment; only copiaArbol writes to
 * it.
 */
#include "platform/os/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace os {

QString carpetaVorn()
{
    QString root = qEnvironmentVariable(kVariableRaiz);
    if (root.isEmpty())
        root = QDir::homePath();
    // cleanPath removes a doubled separator, so a root of "/srv/" gives "/srv/Vorn".
    return QDir::cleanPath(root + QStringLiteral("/Vorn"));
}

QString rutaIniVorn() { return carpetaVorn() + QStringLiteral("/VornSoft.ini"); }

QString aBarras(const QString& path)
{
    QString p = path;
    // Converted before collapsing, so a mixed run counts as one: a\/b becomes a//b, then a/b.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression runs(QStringLiteral("/{2,}"));
    p.replace(runs, QStringLiteral("/"));
    return p;
}

bool esNombreSimple(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString buscaRuta(const QString& base, const QString& relative)
{
    QString cur = aBarras(base);
    // The size test keeps a base of "/" from being cut down to an empty string.
    if (cur.size() > 1 && cur.endsWith(QLatin1Char('/')))
        cur.chop(1);
    const QStringList parts = aBarras(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Stays true while cur is a real folder. After the first component that is missing or is a
    // file, the rest are appended as written, without listing folders.
    bool exists = QFileInfo(cur.isEmpty() ? QStringLiteral(".") : cur).isDir();
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
        QString chosen = part;
        if (exists) {
            const QDir dir(cur.isEmpty() ? QStringLiteral(".") : cur);
            // The folder is listed only when the exact spelling is missing, which also makes that
            // spelling win.
            if (!QFileInfo::exists(dir.filePath(part))) {
                const QStringList entries =
                    dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString& e : entries)
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = e;
                        break;
                    }
            }
        }
        // No slash after an empty base, which would make the path absolute, nor a second one after
        // "/".
        cur = cur.isEmpty() ? chosen : (cur.endsWith(QLatin1Char('/')) ? cur + chosen : cur + QLatin1Char('/') + chosen);
        exists = exists && QFileInfo(cur).isDir();
    }
    return cur;
}

QString buscaRutaExistente(const QString& base, const QString& relative)
{
    const QString p = buscaRuta(base, relative);
    return !p.isEmpty() && QFileInfo::exists(p) ? p : QString();
}

QStringList buscaArchivos(const QString& folder, const QString& pattern)
{
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QLatin1Char('\\')))
        return {};
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                    pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    // Anchored so that the whole name must match: "*.Fac" takes "a.FAC" but not "a.fac.bak".
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(re.pattern()),
                                      QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QDir dir(aBarras(folder));
    for (const QString& e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System,
                                           QDir::Name | QDir::IgnoreCase))
        if (anchored.match(e).hasMatch())
            out << e;
    return out;
}

void copiaArbol(const QString& from, const QString& to) {
    if (!QFileInfo(from).isDir()) return;
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString origen = it.next();
        const QString destino = to + '/' + QDir(from).relativeFilePath(origen);
        // Folders are listed as well as files, so empty ones are created too.
        if (it.fileInfo().isDir()) QDir().mkpath(destino);
        else if (!QFileInfo::exists(destino)) QFile::copy(origen, destino);
    }
}

}  // namespace os
