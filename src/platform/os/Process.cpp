/*
 * Runs outside programs, either waiting for their result or leaving them on their own, and hands
 * files and addresses to the desktop. abreConEscritorio turns its text into a URL and passes it to
 * abreUrl, so both go through the same hook. The two hooks are process-wide and unguarded by a
 * lock, so they should be set before other threads use these functions.
 */
#include "platform/os/Process.h"

#include "platform/os/Log.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace os {

namespace {

// The static is built on first use, and the reference lets the setter replace it in place.
AbreUrlHook& abreHook()
{
    static AbreUrlHook h;
    return h;
}

IniciaHook& iniciaHook()
{
    static IniciaHook h;
    return h;
}

}  // namespace

ResultadoProceso ejecuta(const QString& programa, const QStringList& argumentos, int msLimite,
                         const QString& carpeta, const QByteArray& entrada)
{
    ResultadoProceso r;
    QProcess p;
    if (!carpeta.isEmpty())
        p.setWorkingDirectory(carpeta);
    p.setProgram(programa);
    p.setArguments(argumentos);
    p.start(QIODevice::ReadWrite);
    // Starting has its own limit: 30 s when there is none, and at least 1 s, so 200 waits up to
    // 1000. The full msLimite then applies again to the run itself.
    if (!p.waitForStarted(msLimite < 0 ? 30000 : std::max(msLimite, 1000))) {
        r.error = QStringLiteral("No se ha podido ejecutar %1: %2").arg(programa, p.errorString());
        qCWarning(lcOs) << r.error;
        return r;
    }
    r.iniciado = true;
    if (!entrada.isEmpty())
        p.write(entrada);
    // A program that reads its input to the end would wait forever if this stayed open.
    p.closeWriteChannel();
    if (!p.waitForFinished(msLimite < 0 ? -1 : msLimite)) {
        // waitForFinished also returns false for a process that has already ended, so only one
        // still running counts as timed out.
        if (p.state() != QProcess::NotRunning) {
            r.agotado = true;
            p.terminate();
            if (!p.waitForFinished(2000)) {
                p.kill();
                p.waitForFinished(2000);
            }
            r.error = QStringLiteral("%1 no ha terminado en el tiempo previsto.").arg(programa);
            qCWarning(lcOs) << r.error;
        }
    }
    // Read after a timeout too, so the caller gets what was written until then.
    r.salida = p.readAllStandardOutput();
    r.errores = p.readAllStandardError();
    if (!r.agotado) {
        r.normal = p.exitStatus() == QProcess::NormalExit;
        r.codigoSalida = r.normal ? p.exitCode() : -1;
        if (!r.normal)
            r.error = QStringLiteral("%1 ha terminado de forma anormal.").arg(programa);
    }
    return r;
}

bool iniciaIndependiente(const QString& programa, const QStringList& argumentos,
                         const QString& carpeta, qint64* pid)
{
    // With a hook installed no process starts and pid is left untouched.
    if (const auto& h = iniciaHook())
        return h(programa, argumentos, carpeta);
    const bool ok = QProcess::startDetached(programa, argumentos, carpeta, pid);
    if (!ok)
        qCWarning(lcOs) << "no se ha podido iniciar" << programa;
    return ok;
}

bool abreUrl(const QUrl& url)
{
    // Comes before the validity check, so a hook also sees invalid URLs.
    if (const auto& h = abreHook())
        return h(url);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool abreConEscritorio(const QString& rutaOUrl)
{
    const QString s = rutaOUrl.trimmed();
    if (s.isEmpty())
        return false;
    // A fixed list of prefixes, because a URL parser would take the drive in "C:\x" for a scheme.
    static const QStringList schemes = {QStringLiteral("http:"), QStringLiteral("https:"),
                                        QStringLiteral("mailto:"), QStringLiteral("file:")};
    for (const QString& sc : schemes)
        if (s.startsWith(sc, Qt::CaseInsensitive))
            return abreUrl(QUrl(s));
    if (s.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return abreUrl(QUrl(QStringLiteral("https://") + s));
    QString path = s;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    return abreUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

void setAbreUrlHook(AbreUrlHook hook) { abreHook() = std::move(hook); }
void setIniciaHook(IniciaHook hook) { iniciaHook() = std::move(hook); }

}  // namespace os
