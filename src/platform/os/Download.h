#pragma once
// Downloads over HTTPS (libcurl): the published version file, update archives. Blocking: call
// from a worker thread when the window must stay responsive.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace os {

struct OpcionesDescarga {
    int limiteSegundos = 60;                // whole transfer; connecting gets at most 15 s
    qint64 tamanoMaximo = 512LL * 1024 * 1024;
    bool sinCache = true;                   // ask proxies and servers for a fresh copy
    bool soloHttps = true;                  // plain HTTP only where a test serves on loopback
    QString ficheroCA;                      // certificates to trust instead of the system's (tests)
    const std::atomic<bool>* cancelar = nullptr;             // set from another thread to stop
    std::function<void(qint64 recibido, qint64 total)> progreso;  // total 0 when unknown
};

struct ResultadoDescarga {
    bool ok = false;
    QByteArray datos;       // descargaDatos only
    qint64 bytes = 0;       // bytes received
    long codigoHttp = 0;
    QString error;          // in Spanish, for messages
};

// The whole resource in memory.
ResultadoDescarga descargaDatos(const QString& url, const OpcionesDescarga& opciones = {});

// The resource into `destino`, written beside it first and moved into place only when complete:
// a failed or cancelled download leaves no file and never damages an existing one.
ResultadoDescarga descargaFichero(const QString& url, const QString& destino,
                                  const OpcionesDescarga& opciones = {});

}  // namespace os
