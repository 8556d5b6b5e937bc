/*
 * Reads, replaces and extends whole text files, passing the text through decodifica or codifica
 * for the code page; a failure comes back as false or an empty string.
 */
#include "platform/os/TextFile.h"

#include "platform/os/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace os {

QString leeTexto(const QString& path, CodePage page, bool* ok)
{
    // Cleared first, so the early returns below need not touch it. An empty file that reads
    // without error still ends with *ok true.
    if (ok)
        *ok = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return QString();
    if (ok)
        *ok = true;
    return decodifica(bytes, page);
}

bool escribeTexto(const QString& path, const QString& text, CodePage page, bool* sinPerdida)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcOs) << "no se puede escribir" << path << f.errorString();
        return false;
    }
    f.write(codifica(text, page, sinPerdida));
    // commit() also returns false when the write above failed, so that result needs no check of
    // its own.
    if (!f.commit()) {
        qCWarning(lcOs) << "error escribiendo" << path << f.errorString();
        return false;
    }
    return true;
}

bool anadeTexto(const QString& path, const QString& text, CodePage page, bool* sinPerdida)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcOs) << "no se puede escribir" << path << f.errorString();
        return false;
    }
    const QByteArray bytes = codifica(text, page, sinPerdida);
    return f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace os
