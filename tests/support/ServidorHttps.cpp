/*
 * Serves fixed answers over TLS on a loopback port. The constructor starts a listening thread and
 * waits until it has a port or has failed; that thread gives each connection a thread of its own,
 * where atiende() does the handshake, reads the request head, looks up the path and sends one
 * answer. The answers and the list of paths are shared with the test's thread under m_mutex, while
 * the port, the counter and the stop flag are atomic. The destructor raises the flag and joins, so
 * no serving thread outlives the object.
 */
#include "support/ServidorHttps.h"

#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>

#include "support/EscuchaLocal.h"
#include <QTemporaryDir>

#include <chrono>
#include <vector>

namespace {

struct Par {
    QString cert, clave;
};

// The temporary folder owns the files, so the paths in both pairs are good only while this object
// lives.
struct Certificados {
    QTemporaryDir carpeta;
    Par propio, ajeno;
    bool ok = false;
};

bool creaPar(const QString& openssl, const QString& base, Par* par) {
    par->cert = base + QStringLiteral(".crt");
    par->clave = base + QStringLiteral(".key");
    QProcess p;
    p.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", par->clave, "-out", par->cert, "-days", "2", "-subj",
                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Success needs the command to end within 20 seconds, normally and with code 0, and both files
    // to exist; the paths in par are filled in even on failure.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0 && QFile::exists(par->cert) && QFile::exists(par->clave);
}

// Two throw-away certificates for 127.0.0.1 per test program: the one the tests trust and a
// foreign one.
const Certificados& certificados() {
    static Certificados c;
    // A local static is initialised once and concurrent callers wait for it, so a serving thread
    // sees the pairs complete or ok false, and a failed attempt is not repeated.
    static const bool hecho = [] {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        c.ok = !openssl.isEmpty() && c.carpeta.isValid() && QSslSocket::supportsSsl() &&
               creaPar(openssl, c.carpeta.filePath(QStringLiteral("propio")), &c.propio) &&
               creaPar(openssl, c.carpeta.filePath(QStringLiteral("ajeno")), &c.ajeno);
        return true;
    }();
    Q_UNUSED(hecho);
    return c;
}

QByteArray textoEstado(int estado) {
    switch (estado) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

}  // namespace

ServidorHttps::ServidorHttps() : ServidorHttps(Opciones{}) {}

ServidorHttps::ServidorHttps(Opciones opciones) : m_opciones(opciones) {
    certificados();  // made before the thread
    // 0 while starting, 1 when listening, -1 on failure. The thread holds a reference to this
    // local, which is valid because the constructor waits for a value and the thread does not
    // touch it afterwards.
    std::atomic<int> listo{0};
    m_hilo = std::thread([this, &listo] {
        EscuchaLocal escucha;
        if (!escucha.listen(QHostAddress::LocalHost, 0)) {
            listo = -1;
            return;
        }
        // Stored before listo is set, so puerto() and direccion() are usable as soon as the
        // constructor returns; it stays 0 if listening failed.
        m_puerto = escucha.serverPort();
        listo = 1;
        std::vector<std::thread> hilos;
        while (!m_parar) {
            for (const qintptr d : escucha.espera(50)) {
                ++m_conexiones;
                hilos.emplace_back([this, d] { atiende(d); });
            }
        }
        // The serving threads use this object's members, so they are joined before the listening
        // thread ends.
        for (std::thread& t : hilos) t.join();
    });
    while (listo == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServidorHttps::~ServidorHttps() {
    m_parar = true;
    if (m_hilo.joinable()) m_hilo.join();
}

bool ServidorHttps::tlsDisponible() { return certificados().ok; }

QString ServidorHttps::direccion() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(m_puerto.load());
}

QString ServidorHttps::ficheroCA() const {
    return tlsDisponible() ? certificados().propio.cert : QString();
}

void ServidorHttps::sirve(const QString& ruta, const Respuesta& respuesta) {
    QMutexLocker l(&m_mutex);
    m_respuestas[ruta] = respuesta;
}

QStringList ServidorHttps::peticiones() const {
    QMutexLocker l(&m_mutex);
    return m_peticiones;
}

void ServidorHttps::atiende(qintptr descriptor) {
    if (!tlsDisponible()) return;
    QSslSocket s;
    if (!s.setSocketDescriptor(descriptor)) return;
    const Par& par = m_opciones.certificadoAjeno ? certificados().ajeno : certificados().propio;
    QFile c(par.cert), k(par.clave);
    c.open(QIODevice::ReadOnly);
    k.open(QIODevice::ReadOnly);
    s.setLocalCertificate(QSslCertificate(c.readAll()));
    // The algorithm has to match the key creaPar() asks for, an elliptic curve one.
    s.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
    s.startServerEncryption();
    // A handshake that does not complete ends here: the connection has been counted, but no path
    // is recorded for it.
    if (!s.waitForEncrypted(10000)) return;

    QByteArray cabecera;
    while (!cabecera.contains("\r\n\r\n")) {
        if (m_parar || s.state() != QAbstractSocket::ConnectedState) return;
        // Bytes already decrypted are taken first; otherwise the wait is cut into 50 ms slices so
        // that a stop or a lost connection is noticed.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(50)) continue;
        cabecera += s.readAll();
        // Bounds the memory a head without its closing blank line can take.
        if (cabecera.size() > 65536) return;
    }
    const QList<QByteArray> primera = cabecera.left(cabecera.indexOf("\r\n")).split(' ');
    // From "GET /a.rar?x=1 HTTP/1.1" the second word is "/a.rar?x=1", and cutting at '?' leaves
    // "/a.rar". A line without a second word gives an empty path.
    QString ruta = QString::fromLatin1(primera.value(1));
    ruta = ruta.section('?', 0, 0);
    Respuesta r;
    {
        // The path is recorded and the answer copied under one lock, which is released before
        // writing so that a slow client does not hold up sirve() or peticiones().
        QMutexLocker l(&m_mutex);
        m_peticiones << ruta;
        r = m_respuestas.value(ruta, Respuesta{404, "no existe", -1, {}});
    }
    // Announcing 20 for a body of 10 bytes and then closing shows the client a download cut short.
    const qint64 longitud = r.longitudAnunciada >= 0 ? r.longitudAnunciada : r.cuerpo.size();
    QByteArray salida = "HTTP/1.1 " + QByteArray::number(r.estado) + ' ' + textoEstado(r.estado) +
                        "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        QByteArray::number(longitud) + "\r\nConnection: close\r\n";
    if (!r.ubicacion.isEmpty()) salida += "Location: " + r.ubicacion + "\r\n";
    salida += "\r\n" + r.cuerpo;
    s.write(salida);
    // Gives up after two seconds without progress, so a client that stops reading cannot block the
    // join for ever.
    while (s.bytesToWrite() > 0 && s.state() == QAbstractSocket::ConnectedState)
        if (!s.waitForBytesWritten(2000)) break;
    s.disconnectFromHost();
    // A socket already closed must not be waited on: Qt warns about waitForDisconnected() in that
    // state.
    if (s.state() != QAbstractSocket::UnconnectedState) s.waitForDisconnected(2000);
}
