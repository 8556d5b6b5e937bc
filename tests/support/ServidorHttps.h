#pragma once
// A small HTTPS server on 127.0.0.1 for tests of downloads: it serves fixed answers by path,
// over TLS with a throw-away certificate that the client is told to trust (ficheroCA()), and
// counts the connections and requests it gets. It runs in a thread of its own, so that the code
// under test may block while it downloads.
//
//   ServidorHttps servidor;
//   servidor.sirve("/Zedizididevidudav/RazUreR10.rar", {.cuerpo = datos});
//   opciones.ficheroCA = servidor.ficheroCA();
//   ... download servidor.direccion() + "/Zedizididevidudav/RazUreR10.rar" ...
//
// With `certificadoAjeno` the server shows another self-signed certificate, one the client is
// not given: a verifying client must refuse it. Needs the openssl command (tlsDisponible()).

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class ServidorHttps {
public:
    struct Respuesta {
        int estado = 200;
        QByteArray cuerpo;
        qint64 longitudAnunciada = -1;  // Content-Length sent; -1: the body's size
        QByteArray ubicacion;           // Location of a redirection
    };
    struct Opciones {
        bool certificadoAjeno = false;
    };

    ServidorHttps();
    explicit ServidorHttps(Opciones opciones);
    ~ServidorHttps();
    ServidorHttps(const ServidorHttps&) = delete;
    ServidorHttps& operator=(const ServidorHttps&) = delete;

    static bool tlsDisponible();
    quint16 puerto() const { return m_puerto; }
    QString direccion() const;  // "https://127.0.0.1:<port>"
    QString ficheroCA() const;  // the certificate to trust (never the foreign one)

    // Answers `ruta` (the path of the request, without query) with `respuesta`; other paths 404.
    void sirve(const QString& ruta, const Respuesta& respuesta);

    int conexiones() const { return m_conexiones; }
    QStringList peticiones() const;  // paths asked for, in order

private:
    void atiende(qintptr descriptor);

    Opciones m_opciones;
    std::atomic<bool> m_parar{false};
    std::atomic<quint16> m_puerto{0};
    std::atomic<int> m_conexiones{0};
    std::thread m_hilo;
    mutable QMutex m_mutex;
    QMap<QString, Respuesta> m_respuestas;
    QStringList m_peticiones;
};
