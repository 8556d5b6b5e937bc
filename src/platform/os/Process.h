#pragma once
// Starting outside programs (always with the arguments as a list, never through a shell) and
// opening files and addresses with the desktop's handler.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace os {

struct ResultadoProceso {
    bool iniciado = false;    // the program could be started
    bool agotado = false;     // the time limit passed; the program was stopped
    bool normal = false;      // it ended by itself (not crashed, not stopped)
    int codigoSalida = -1;    // its exit code when `normal`
    QByteArray salida;        // standard output
    QByteArray errores;       // standard error
    QString error;            // why it failed, in Spanish, for messages
    bool ok() const { return iniciado && normal && !agotado && codigoSalida == 0; }
};

// Runs `programa` with `argumentos` and waits for it at most `msLimite` milliseconds
// (negative: no limit). When the limit passes the program is terminated (then killed).
// `entrada` is written to its standard input, which is then closed.
ResultadoProceso ejecuta(const QString& programa, const QStringList& argumentos,
                         int msLimite = 60000, const QString& carpeta = QString(),
                         const QByteArray& entrada = QByteArray());

// Starts a program that lives on its own (the program does not wait for it).
bool iniciaIndependiente(const QString& programa, const QStringList& argumentos,
                         const QString& carpeta = QString(), qint64* pid = nullptr);

// Opens a local file (path) or an address (http:, https:, mailto:, file:) with the desktop's
// handler. Returns false when there is no handler or the file does not exist.
bool abreConEscritorio(const QString& rutaOUrl);
bool abreUrl(const QUrl& url);

// Tests install a hook so nothing is really opened; it receives the resolved URL and its
// answer is returned. An empty hook restores the desktop handler.
using AbreUrlHook = std::function<bool(const QUrl&)>;
void setAbreUrlHook(AbreUrlHook hook);

// The same for iniciaIndependiente (program, arguments, folder).
using IniciaHook = std::function<bool(const QString&, const QStringList&, const QString&)>;
void setIniciaHook(IniciaHook hook);

}  // namespace os
