/*
 * Adds a log file to Qt's messages: instalaRegistro() opens it and installs handler(), which
 * writes a time-stamped entry and passes the message on to the handler that was there before. The
 * mutex guards the file pointer, since messages may come from several threads.
 */
#include "platform/os/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <memory>

TELVAR_LOGGING_CATEGORY(lcOs, "os")

namespace os {

namespace {

QMutex g_mutex;
std::unique_ptr<QFile> g_file;
QtMessageHandler g_previous = nullptr;
bool g_installed = false;

const char* levelName(QtMsgType t)
{
    switch (t) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARN";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "FATAL";
    }
    return "?";
}

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_file && g_file->isOpen()) {
            const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                                 + QLatin1Char(' ') + QLatin1String(levelName(type)) + QLatin1Char(' ')
                                 + QLatin1String(ctx.category ? ctx.category : "default")
                                 + QLatin1String(": ") + msg + QLatin1Char('\n');
            g_file->write(line.toUtf8());
            g_file->flush();
        }
    }
    // The lock is released by now, so a previous handler that logs something itself does not
    // deadlock on g_mutex.
    if (g_previous)
        g_previous(type, ctx, msg);
}

}  // namespace

bool instalaRegistro(const QString& path)
{
    QMutexLocker lock(&g_mutex);
    // The old file is closed first, so an empty path or a failed open leaves file logging off.
    g_file.reset();
    if (path.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    g_file = std::move(f);
    // Installing again would make g_previous point at handler() itself, which would then call
    // itself without end.
    if (!g_installed) {
        g_previous = qInstallMessageHandler(handler);
        g_installed = true;
    }
    return true;
}

}  // namespace os
