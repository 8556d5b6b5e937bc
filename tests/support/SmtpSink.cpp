/*
 * Plays the server side of SMTP on a loopback port and keeps what it receives for the test to
 * inspect. The constructor starts a listening thread and waits for its port; each connection then
 * runs atiende(), a loop that reads a command, updates the session and replies. Session state
 * lives in that function's locals, while finished messages and login attempts go into members
 * guarded by m_mutex. Separately, leeMensaje() takes the raw bytes of a message apart into decoded
 * headers, text and attachments, using the parsing helpers at the top. The destructor raises the
 * stop flag, which the reading loops check, and joins.
 */
#include "support/SmtpSink.h"

#include "support/EscuchaLocal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>

#include <vector>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <map>

namespace {

// The temporary folder has to live as long as the two paths are used, since the files go with it.
struct Certificado {
    QTemporaryDir carpeta;
    QString cert, clave;
    bool ok = false;
};

// One throw-away certificate for 127.0.0.1 per test program.
const Certificado& certificado() {
    // Built once, on first use; a failed attempt stays as ok false for the rest of the program.
    static Certificado c = [] {
        Certificado r;
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !r.carpeta.isValid()) return r;
        r.cert = r.carpeta.filePath(QStringLiteral("sink.crt"));
        r.clave = r.carpeta.filePath(QStringLiteral("sink.key"));
        QProcess p;
        p.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", r.clave, "-out",
                          r.cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                          "subjectAltName=IP:127.0.0.1"});
        r.ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0 && QFile::exists(r.cert) && QFile::exists(r.clave) &&
               QSslSocket::supportsSsl();
        return r;
    }();
    return c;
}

// Decodes the encoded words of a header and copies the text around them unchanged:
// "=?UTF-8?Q?Espa=C3=B1a?= 1" becomes "España 1".
QString decodificaPalabras(const QString& valor) {
    // The optional last group swallows the blanks between two adjacent encoded words, which are
    // not part of the text; blanks before ordinary text stay.
    static const QRegularExpression re(
        QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?=(\\s+(?==\\?))?"));
    QString r;
    qsizetype pos = 0;
    auto it = re.globalMatch(valor);
    while (it.hasNext()) {
        const auto m = it.next();
        r += valor.mid(pos, m.capturedStart() - pos);
        QByteArray bytes;
        if (m.captured(2).toUpper() == QLatin1String("B")) {
            bytes = QByteArray::fromBase64(m.captured(3).toLatin1());
        } else {
            // In the Q form '_' is a space and "=C3" a byte, so once '=' is turned into '%' the
            // percent decoder can do the work.
            QByteArray q = m.captured(3).toLatin1().replace('_', ' ');
            bytes = QByteArray::fromPercentEncoding(q.replace('=', '%'));
        }
        QStringDecoder dec(m.captured(1).toLatin1().constData());
        // A charset Qt does not know is read as Latin-1, so no byte is dropped.
        r += dec.isValid() ? QString(dec(bytes)) : QString::fromLatin1(bytes);
        pos = m.capturedEnd();
    }
    return r + valor.mid(pos);
}

// Headers of one part, unfolded; the body after the blank line.
QMap<QString, QString> partes(const QByteArray& datos, QByteArray* cuerpo) {
    // Keys are in lower case, so lookups must be too; when a header is repeated the last one wins.
    QMap<QString, QString> cab;
    // Without a blank line the whole input counts as headers and the body is empty.
    const qsizetype fin = datos.indexOf("\r\n\r\n");
    const QByteArray bloque = fin < 0 ? datos : datos.left(fin);
    if (cuerpo) *cuerpo = fin < 0 ? QByteArray() : datos.mid(fin + 4);
    QString nombre;
    for (const QByteArray& linea : bloque.split('\n')) {
        const QString l = QString::fromLatin1(linea).remove('\r');
        // A line that starts with a blank continues the header before it and is joined to it with
        // a single space.
        if (!l.isEmpty() && (l[0] == ' ' || l[0] == '\t') && !nombre.isEmpty()) {
            cab[nombre] += ' ' + l.trimmed();
            continue;
        }
        const qsizetype dos = l.indexOf(':');
        if (dos <= 0) continue;
        nombre = l.left(dos).trimmed().toLower();
        cab[nombre] = l.mid(dos + 1).trimmed();
    }
    // Decoding waits until the lines are unfolded, so a long subject split into encoded words on
    // several lines is joined without stray spaces.
    for (auto it = cab.begin(); it != cab.end(); ++it) it.value() = decodificaPalabras(it.value());
    return cab;
}

// A parameter of a structured header ("attachment; filename=...") read the way RFC 2045 and
// RFC 2231 write it: a token or a quoted string (with backslash escapes), or the extended
// form name*=charset'language'%XX..., whole or in numbered pieces (name*0*=, name*1=, ...).
QString parametro(const QString& cabecera, const QString& nombre) {
    struct Pieza {
        QString valor;
        bool codificada = false;
    };
    // Ordered by piece number, so the value comes out right even if piece 1 is written before
    // piece 0.
    std::map<int, Pieza> piezas;
    QString simple;
    const QString buscado = nombre.toLower();
    const qsizetype n = cabecera.size();
    // Starts at the first ';', past the main value; a header without parameters gives -1 and skips
    // the loop.
    qsizetype i = cabecera.indexOf(u';');
    while (i >= 0 && i < n) {
        ++i;
        const qsizetype igual = cabecera.indexOf(u'=', i);
        if (igual < 0) break;
        const QString atributo = cabecera.mid(i, igual - i).trimmed().toLower();
        i = igual + 1;
        while (i < n && cabecera[i].isSpace()) ++i;
        QString valor;
        if (i < n && cabecera[i] == u'"') {
            // Inside quotes a ';' is part of the value, and a backslash makes the next character
            // literal, so "a\"b" reads as a"b.
            for (++i; i < n && cabecera[i] != u'"'; ++i) {
                if (cabecera[i] == u'\\' && i + 1 < n) ++i;
                valor += cabecera[i];
            }
            ++i;
        } else {
            while (i < n && cabecera[i] != u';' && !cabecera[i].isSpace()) valor += cabecera[i++];
        }
        i = cabecera.indexOf(u';', i);
        if (atributo == buscado) {
            simple = valor;
        } else if (atributo.startsWith(buscado + u'*')) {
            QString resto = atributo.mid(buscado.size() + 1);  // "", "0*", "1" ...
            // "name*" leaves "" and is piece 0, encoded; "name*0*" leaves "0*", piece 0, encoded;
            // "name*1" leaves "1", piece 1, plain. A suffix that is not a number is ignored.
            const bool codificada = resto.isEmpty() || resto.endsWith(u'*');
            if (resto.endsWith(u'*')) resto.chop(1);
            bool ok = true;
            const int orden = resto.isEmpty() ? 0 : resto.toInt(&ok);
            if (ok) piezas[orden] = {valor, codificada};
        }
    }
    // If both forms are present, the extended one wins over the plain one.
    if (piezas.empty()) return simple;
    QByteArray bytes;
    QByteArray juego = "UTF-8";
    for (auto& [orden, pieza] : piezas) {
        QString v = pieza.valor;
        if (orden == 0 && pieza.codificada) {
            const QStringList partes = v.split(u'\'');
            // The first piece carries charset and language: "UTF-8''a%20b" splits into "UTF-8", ""
            // and "a%20b". Joining from the third part on restores any apostrophes in the value
            // itself.
            if (partes.size() >= 3) {
                juego = partes[0].toLatin1();
                v = partes.mid(2).join(u'\'');
            }
        }
        // The bytes are gathered first and decoded together at the end, because a multibyte
        // character may be split between two pieces.
        bytes += pieza.codificada ? QByteArray::fromPercentEncoding(v.toLatin1()) : v.toLatin1();
    }
    QStringDecoder dec(juego.constData());
    return dec.isValid() ? QString(dec(bytes)) : QString::fromLatin1(bytes);
}

QByteArray decodificaCuerpo(const QMap<QString, QString>& cab, const QByteArray& cuerpo) {
    const QString cte = cab.value(QStringLiteral("content-transfer-encoding")).toLower();
    if (cte == QLatin1String("base64")) return QByteArray::fromBase64(cuerpo);
    if (cte == QLatin1String("quoted-printable")) {
        QByteArray b = cuerpo;
        // Soft line breaks go first; after the next step their '=' would look like the start of an
        // encoded byte.
        b.replace("=\r\n", "");
        // A literal '%' is protected before '=' takes its place: "50%=20" becomes "50=25=20", then
        // "50%25%20", and decodes to "50% ".
        return QByteArray::fromPercentEncoding(b.replace('%', "=25").replace('=', '%'));
    }
    return cuerpo;
}

}  // namespace

SmtpSink::SmtpSink() : SmtpSink(Opciones{}) {}

SmtpSink::SmtpSink(Opciones opciones) : m_opciones(std::move(opciones)) {
    if (m_opciones.startTls || m_opciones.tlsDirecto) certificado();  // made before the thread
    // 0 while starting, 1 when listening, -1 on failure; the wait at the end of the constructor
    // keeps this local alive until the thread has set it.
    std::atomic<int> listo{0};
    m_hilo = std::thread([this, &listo] {
        EscuchaLocal servidor;
        if (!servidor.listen(QHostAddress::LocalHost, 0)) {
            listo = -1;
            return;
        }
        m_puerto = servidor.serverPort();
        listo = 1;
        // Each connection is served on a thread of its own: a client that keeps its connection
        // open (a mail library caching it until it is cleaned up) holds up nobody else, as with
        // a real server taking two workstations at once.
        std::vector<std::thread> conexiones;
        while (!m_parar) {
            for (const qintptr d : servidor.espera(50))
                conexiones.emplace_back([this, &servidor, d] { atiende(servidor, d); });
        }
        // The connection threads hold references to servidor and this, so they must finish before
        // either goes away.
        for (std::thread& t : conexiones) t.join();
    });
    while (listo == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SmtpSink::~SmtpSink() {
    m_parar = true;
    if (m_hilo.joinable()) m_hilo.join();
}

bool SmtpSink::tlsDisponible() { return certificado().ok; }

QString SmtpSink::ficheroCA() const { return tlsDisponible() ? certificado().cert : QString(); }

QList<SmtpSink::Recibido> SmtpSink::recibidos() const {
    QMutexLocker l(&m_mutex);
    return m_recibidos;
}

bool SmtpSink::esperaMensajes(int n, int ms) const {
    QElapsedTimer t;
    t.start();
    // Polls every 5 ms with the lock released during the sleep, so the connection threads can add
    // messages meanwhile. More than n messages also count as success.
    while (t.elapsed() < ms) {
        {
            QMutexLocker l(&m_mutex);
            if (m_recibidos.size() >= n) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

QStringList SmtpSink::intentosLogin() const {
    QMutexLocker l(&m_mutex);
    return m_intentos;
}

bool SmtpSink::loginSinCifrar() const {
    QMutexLocker l(&m_mutex);
    return m_loginSinCifrar;
}

void SmtpSink::atiende(QTcpServer&, qintptr descriptor) {
    QSslSocket s;
    if (!s.setSocketDescriptor(descriptor)) return;
    // Without a usable certificate this is false: STARTTLS is then neither announced nor accepted,
    // and a direct TLS connection is closed without a greeting.
    const bool tls = (m_opciones.startTls || m_opciones.tlsDirecto) && tlsDisponible();
    if (tls) {
        QFile c(certificado().cert), k(certificado().clave);
        c.open(QIODevice::ReadOnly);
        k.open(QIODevice::ReadOnly);
        s.setLocalCertificate(QSslCertificate(c.readAll()));
        s.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
    }

    // Reads one line without its line ending; false means the server is stopping or the client has
    // gone, and callers end the session.
    auto linea = [&](QByteArray& out) {
        // Lines already buffered are delivered before the connection state is looked at, so
        // commands sent just before a disconnect are still handled.
        while (!s.canReadLine()) {
            if (m_parar || s.state() != QAbstractSocket::ConnectedState) return false;
            s.waitForReadyRead(50);
        }
        out = s.readLine();
        while (out.endsWith('\n') || out.endsWith('\r')) out.chop(1);
        return true;
    };
    auto responde = [&](const QByteArray& r) {
        s.write(r + "\r\n");
        s.waitForBytesWritten(2000);
    };
    auto cifra = [&] {
        s.startServerEncryption();
        return s.waitForEncrypted(10000);
    };

    // The mute server accepts the connection and never greets, which leaves the client waiting
    // until it gives up or the server stops.
    if (m_opciones.mudo) {
        while (!m_parar && s.state() == QAbstractSocket::ConnectedState) s.waitForReadyRead(50);
        return;
    }
    // In direct TLS the handshake comes before the greeting, so nothing is sent in clear.
    if (m_opciones.tlsDirecto && (!tls || !cifra())) return;
    responde("220 127.0.0.1 ESMTP sink");

    QString usuario;
    Recibido actual;
    QByteArray l;
    while (linea(l)) {
        // Commands are told apart by their first four letters in upper case; STARTTLS is compared
        // whole.
        const QByteArray orden = l.left(4).toUpper();
        const bool cifrado = s.isEncrypted();
        if (orden == "EHLO") {
            QList<QByteArray> ext{"250-127.0.0.1"};
            if (tls && m_opciones.startTls && !cifrado) ext << "250-STARTTLS";
            if (!m_opciones.usuario.isEmpty()) ext << "250-AUTH PLAIN LOGIN";
            // A "250-" line announces more lines and "250 " ends the reply, so this entry has to
            // stay last.
            ext << "250 8BITMIME";
            responde(ext.join("\r\n"));
        } else if (orden == "HELO") {
            responde("250 127.0.0.1");
        } else if (l.toUpper() == "STARTTLS" && tls && !cifrado) {
            // This reply goes out in clear and the handshake follows; the client starts TLS only
            // after reading it.
            responde("220 2.0.0 Ready to start TLS");
            if (!cifra()) return;
            // A login made before encryption no longer counts, so the client has to authenticate
            // again over TLS.
            usuario.clear();
        } else if (orden == "AUTH") {
            const QList<QByteArray> p = l.split(' ');
            const QByteArray mecanismo = p.value(1).toUpper();
            QString u, c;
            QByteArray dato;
            if (mecanismo == "PLAIN") {
                dato = p.value(2);
                // The client may send its data on the AUTH line itself; if not, an empty 334 asks
                // for it.
                if (dato.isEmpty()) {
                    responde("334 ");
                    if (!linea(dato)) return;
                }
                // The decoded data is identity, user and password separated by zero bytes, so the
                // user is item 1 and the password item 2; value() gives empty ones if they are
                // missing.
                const QList<QByteArray> partes = QByteArray::fromBase64(dato).split('\0');
                u = QString::fromUtf8(partes.value(1));
                c = QString::fromUtf8(partes.value(2));
            } else if (mecanismo == "LOGIN") {
                dato = p.value(2);
                // In LOGIN user and password travel as separate base64 lines, though the user may
                // already be on the AUTH line.
                if (dato.isEmpty()) {
                    responde("334 VXNlcm5hbWU6");
                    if (!linea(dato)) return;
                }
                u = QString::fromUtf8(QByteArray::fromBase64(dato));
                responde("334 UGFzc3dvcmQ6");
                if (!linea(dato)) return;
                c = QString::fromUtf8(QByteArray::fromBase64(dato));
            } else {
                responde("504 5.5.4 Unrecognized authentication type");
                continue;
            }
            {
                // Noted before the credentials are compared, so refused logins appear too, and a
                // login over a clear connection is flagged whatever its outcome.
                QMutexLocker g(&m_mutex);
                m_intentos << u;
                if (!cifrado) m_loginSinCifrar = true;
            }
            // With no user configured, every attempt is refused, but MAIL does not ask for a login
            // either.
            if (!m_opciones.usuario.isEmpty() && u == m_opciones.usuario &&
                c == m_opciones.clave) {
                usuario = u;
                responde("235 2.7.0 Authentication successful");
            } else {
                responde("535 5.7.8 Authentication credentials invalid");
            }
        } else if (orden == "MAIL") {
            if (!m_opciones.usuario.isEmpty() && usuario.isEmpty()) {
                responde("530 5.7.0 Authentication required");
                continue;
            }
            // Each MAIL starts a fresh envelope, so recipients of an earlier message on the same
            // connection do not carry over.
            actual = Recibido{};
            const qsizetype a = l.indexOf('<'), b = l.indexOf('>');
            // In "MAIL FROM:<x> SIZE=9" the brackets are at 10 and 12, so mid(11, 1) gives "x" and
            // the size is left out; an empty "<>" gives an empty sender.
            actual.de = QString::fromUtf8(l.mid(a + 1, b - a - 1));
            responde("250 2.1.0 Ok");
        } else if (orden == "RCPT") {
            const qsizetype a = l.indexOf('<'), b = l.indexOf('>');
            const QString d = QString::fromUtf8(l.mid(a + 1, b - a - 1));
            // A refused recipient is left out of the envelope and the session goes on, so a
            // message can reach the remaining ones.
            if (m_opciones.rechazaDestinatarios.contains(d, Qt::CaseInsensitive)) {
                responde("550 5.1.1 User unknown");
            } else {
                actual.para << d;
                responde("250 2.1.5 Ok");
            }
        } else if (orden == "DATA") {
            responde("354 End data with <CR><LF>.<CR><LF>");
            QByteArray datos, d;
            // Reads directly instead of through linea(), which strips line endings: the message
            // has to be kept byte for byte.
            while (true) {
                if (!s.canReadLine()) {
                    if (m_parar || s.state() != QAbstractSocket::ConnectedState) return;
                    s.waitForReadyRead(50);
                    continue;
                }
                d = s.readLine();
                if (d == ".\r\n" || d == ".\n") break;
                // The client doubles a dot that starts a line, so that "." alone can mark the end;
                // "..x" is stored as ".x".
                if (d.startsWith("..")) d.remove(0, 1);
                datos += d;
            }
            actual.datos = datos;
            actual.usuario = usuario;
            actual.cifrado = s.isEncrypted();
            {
                // Stored before the 250 reply, so once the client knows its message was accepted,
                // recibidos() already includes it.
                QMutexLocker g(&m_mutex);
                m_recibidos << actual;
            }
            responde("250 2.0.0 Ok: queued");
        } else if (orden == "RSET" || orden == "NOOP") {
            responde("250 2.0.0 Ok");
        } else if (orden == "QUIT") {
            responde("221 2.0.0 Bye");
            s.disconnectFromHost();
            if (s.state() != QAbstractSocket::UnconnectedState) s.waitForDisconnected(1000);
            return;
        } else {
            responde("502 5.5.2 Command not recognized");
        }
    }
}

// Splits the message into headers and body, then either decodes the body as the text or cuts it at
// the boundary and sorts the parts into text and attachments.
SmtpSink::MensajeLeido SmtpSink::leeMensaje(const QByteArray& datos) {
    MensajeLeido r;
    QByteArray cuerpo;
    r.cabeceras = partes(datos, &cuerpo);
    const QString tipo = r.cabecera(QStringLiteral("content-type"));
    if (!tipo.startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive)) {
        r.texto = QString::fromUtf8(decodificaCuerpo(r.cabeceras, cuerpo));
        return r;
    }
    const QByteArray limite = "--" + parametro(tipo, QStringLiteral("boundary")).toLatin1();
    const QList<QByteArray> trozos = cuerpo.split('\n');
    QList<QByteArray> partesMime;
    QByteArray parte;
    bool dentro = false;
    for (const QByteArray& t : trozos) {
        // The CR is removed only for the comparison with the boundary line.
        const QByteArray limpia = QByteArray(t).replace("\r", "");
        if (limpia == limite || limpia == limite + "--") {
            // Text before the first boundary is not a part: dentro is still false there and
            // nothing is stored.
            if (dentro) partesMime << parte;
            parte.clear();
            // The closing form with a final "--" sets this to false, so what follows the last part
            // is ignored.
            dentro = limpia == limite;
            continue;
        }
        // The CR stays in t, because partes() looks for CR LF CR LF to find the end of the part's
        // headers.
        if (dentro) parte += t + '\n';
    }
    for (const QByteArray& p : partesMime) {
        QByteArray c;
        const auto cab = partes(p, &c);
        const QString disp = cab.value(QStringLiteral("content-disposition"));
        const QString ct = cab.value(QStringLiteral("content-type"));
        // Only the disposition makes a part an attachment; its name comes from "filename", or from
        // the content type's "name" when that is empty.
        if (disp.startsWith(QLatin1String("attachment"), Qt::CaseInsensitive)) {
            Adjunto a;
            a.nombre = parametro(disp, QStringLiteral("filename"));
            if (a.nombre.isEmpty()) a.nombre = parametro(ct, QStringLiteral("name"));
            a.tipo = ct.section(';', 0, 0).trimmed();
            a.datos = decodificaCuerpo(cab, c);
            // Among the other parts, the first one that yields text is kept; a later alternative,
            // such as an HTML version, is passed over.
            r.adjuntos << a;
        } else if (r.texto.isEmpty()) {
            r.texto = QString::fromUtf8(decodificaCuerpo(cab, c));
        }
    }
    return r;
}
