#pragma once
// A small SMTP server on 127.0.0.1 for tests: it takes what a client sends and keeps it, so a
// test can check the sender, the recipients and the message itself. It listens on the loopback
// address only, on a port the system chooses, in a thread of its own (the code under test sends
// from the test's thread and blocks while it does).
//
//   SmtpSink::Opciones o;
//   o.usuario = "ana"; o.clave = "secreta";                 // login required, STARTTLS offered
//   SmtpSink sink(o);
//   mail::Servidor s{.nombre = "127.0.0.1", .puerto = sink.puerto(), ...};
//   s.ficheroCA = sink.ficheroCA();                          // trust the sink's certificate
//   ... send ...
//   QVERIFY(sink.esperaMensajes(1));
//   auto leido = SmtpSink::leeMensaje(sink.recibidos()[0].datos);
//
// TLS needs the openssl command to make a throw-away certificate; without it tlsDisponible() is
// false and the sink offers no STARTTLS.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class SmtpSink {
public:
    struct Opciones {
        QString usuario;                  // non-empty: MAIL needs a successful AUTH first
        QString clave;
        bool startTls = true;             // offer STARTTLS (when a certificate could be made)
        bool tlsDirecto = false;          // TLS from the first byte (as on port 465)
        bool mudo = false;                // accepts the connection and never answers
        QStringList rechazaDestinatarios; // RCPT of these addresses gets 550
    };
    struct Recibido {
        QString de;                       // MAIL FROM address
        QStringList para;                 // RCPT TO addresses, in order
        QByteArray datos;                 // the message as sent, dot-stuffing undone
        QString usuario;                  // who logged in; empty when nobody did
        bool cifrado = false;             // the message travelled over TLS
    };

    SmtpSink();
    explicit SmtpSink(Opciones opciones);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    quint16 puerto() const { return m_puerto; }
    bool escuchando() const { return m_puerto != 0; }
    static bool tlsDisponible();
    QString ficheroCA() const;            // the sink's certificate (empty without TLS)

    QList<Recibido> recibidos() const;
    // Waits until at least `n` messages have arrived; false when `ms` pass first.
    bool esperaMensajes(int n, int ms = 10000) const;
    // Login attempts seen (user names), successful or not, and any made before encryption.
    QStringList intentosLogin() const;
    bool loginSinCifrar() const;

    // A received message taken apart: headers (names in lower case, encoded words decoded),
    // the text part and the attachments.
    struct Adjunto {
        QString nombre;
        QString tipo;
        QByteArray datos;
    };
    struct MensajeLeido {
        QMap<QString, QString> cabeceras;
        QString texto;
        QList<Adjunto> adjuntos;
        QString cabecera(const QString& nombre) const { return cabeceras.value(nombre.toLower()); }
    };
    static MensajeLeido leeMensaje(const QByteArray& datos);

private:
    void bucle();
    void atiende(class QTcpServer& servidor, qintptr descriptor);

    Opciones m_opciones;
    std::atomic<bool> m_parar{false};
    std::atomic<quint16> m_puerto{0};
    std::thread m_hilo;
    mutable QMutex m_mutex;
    QList<Recibido> m_recibidos;
    QStringList m_intentos;
    bool m_loginSinCifrar = false;
};
