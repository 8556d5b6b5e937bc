/*
 * Sends one mail message through libcurl and reports the outcome as a result with a Spanish error
 * text. enviaSmtp checks the message, server name, port and login rules first, so a refused
 * request never opens a connection. It then builds the URL, the envelope recipients and the
 * composed body, and runs one blocking transfer in which libcurl pulls the body through leeDatos.
 * A failed transfer goes to textoError, which combines libcurl's code, the server's reply and
 * libcurl's own detail. The libcurl handle and the recipient list are released by their smart
 * pointers on every return path.
 */
#include "platform/mail/Smtp.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace mail {

namespace {

// The composed message plus a read position. The position stays between 0 and the size of `datos`,
// because leeDatos advances it only by what it has copied.
struct Lectura {
    QByteArray datos;
    qsizetype pos = 0;
};

// libcurl calls this repeatedly until it has the whole body; returning 0 means the end of the
// data. With a body of 100000 bytes and room for 65536, successive calls copy 65536, 34464 and
// then 0 bytes.
size_t leeDatos(char* buffer, size_t tam, size_t n, void* usuario) {
    auto* l = static_cast<Lectura*>(usuario);
    const size_t quedan = size_t(l->datos.size() - l->pos);
    const size_t k = std::min(quedan, tam * n);
    if (k > 0) std::memcpy(buffer, l->datos.constData() + l->pos, k);
    l->pos += qsizetype(k);
    return k;
}

struct CurlDel {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDel {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A host name or an address; anything else (a path, "user@", a second port) could change what
// the URL points at.
bool nombreServidorValido(const QString& nombre) {
    // The first alternative takes host names and IPv4 addresses, the second IPv6 addresses such as
    // "fe80::1". The expression is static, so it is compiled once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]+$|^[0-9A-Fa-f:.]+$"));
    return !nombre.isEmpty() && nombre.size() <= 253 && re.match(nombre).hasMatch();
}

// Goes from the most specific cause to the least: libcurl codes with a text of their own, then a
// refusal by the server, then a broken connection, then whatever detail libcurl left.
QString textoError(CURLcode c, long respuesta, const QString& detalle, const Servidor& s) {
    const QString srv = s.nombre;
    switch (c) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor de correo %1 ha rechazado el usuario o la clave de "
                              "correo.").arg(srv);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se encuentra el servidor de correo %1.").arg(srv);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("No se puede conectar con el servidor de correo %1 por el puerto "
                              "%2.").arg(srv).arg(s.puerto);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor de correo %1 no ha respondido en %2 segundos.")
            .arg(srv).arg(s.segundosLimite);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor de correo %1 no admite conexión cifrada (STARTTLS); "
                              "no se envía la clave por una conexión sin cifrar.").arg(srv);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return QStringLiteral("No se puede comprobar el certificado del servidor de correo %1.")
            .arg(srv);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No se puede establecer la conexión cifrada con el servidor de "
                              "correo %1 por el puerto %2.").arg(srv).arg(s.puerto);
    default:
        break;
    }
    // A refused login has already returned above, so the reply concerns the sender, a recipient or
    // the message. The start of libcurl's text decides which: a detail beginning with "RCPT" and a
    // reply of 550 give "un destinatario (respuesta 550)".
    if (respuesta >= 400) {
        QString que = QStringLiteral("el mensaje");
        if (detalle.startsWith(QLatin1String("RCPT"))) que = QStringLiteral("un destinatario");
        else if (detalle.startsWith(QLatin1String("MAIL"))) que = QStringLiteral("el remitente");
        return QStringLiteral("El servidor de correo %1 ha rechazado %2 (respuesta %3).")
            .arg(srv, que).arg(respuesta);
    }
    // Tested after the reply code, so that a refusal by the server is not reported as a mere
    // broken connection.
    if (c == CURLE_SEND_ERROR || c == CURLE_RECV_ERROR || c == CURLE_GOT_NOTHING ||
        c == CURLE_WEIRD_SERVER_REPLY)
        return QStringLiteral("Se ha cortado la comunicación con el servidor de correo %1.")
            .arg(srv);
    // The two-argument arg() replaces both places in one pass, so a "%1" inside libcurl's text is
    // not taken as a placeholder.
    return QStringLiteral("No se ha podido enviar el correo por el servidor %1: %2")
        .arg(srv, detalle.isEmpty() ? QString::fromUtf8(curl_easy_strerror(c)) : detalle);
}

}  // namespace

ResultadoEnvio enviaSmtp(const Servidor& s, const Mensaje& m) {
    ResultadoEnvio r;
    if (const QString e = compruebaMensaje(m); !e.isEmpty()) {
        r.error = e;
        return r;
    }
    const QString nombre = s.nombre.trimmed();
    if (!nombreServidorValido(nombre)) {
        r.error = nombre.isEmpty()
                      ? QStringLiteral("Falta el servidor de correo saliente.")
                      : QStringLiteral("El servidor de correo \"%1\" no es válido.").arg(nombre);
        return r;
    }
    if (s.puerto < 1 || s.puerto > 65535) {
        r.error = QStringLiteral("El puerto de salida %1 no es válido.").arg(s.puerto);
        return r;
    }
    const bool login = !s.usuario.isEmpty();
    // Refused here, before the password is converted or handed to libcurl.
    if (login && s.seguridad == Seguridad::Ninguna) {
        r.error = QStringLiteral("No se envía la clave de correo por una conexión sin cifrar.");
        return r;
    }

    // Automatica on port 465 gives "smtps"; on 587 it gives "smtp", and the encryption is then
    // settled by CURLOPT_USE_SSL below. Tls gives "smtps" on any port.
    const bool tlsDirecto = s.seguridad == Seguridad::Tls ||
                            (s.seguridad == Seguridad::Automatica && s.puerto == 465);
    const QString host = nombre.contains(':') ? '[' + nombre + ']' : nombre;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(tlsDirecto ? QLatin1String("smtps") : QLatin1String("smtp"),
                                    host)
                               .arg(s.puerto)
                               .toUtf8();

    std::unique_ptr<CURL, CurlDel> curl(curl_easy_init());
    if (!curl) {
        r.error = QStringLiteral("No se puede preparar el envío de correo.");
        return r;
    }
    CURL* c = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray desde = '<' + m.de.trimmed().toLatin1() + '>';
    std::unique_ptr<curl_slist, SlistDel> rcpt;
    for (const QStringList* l : {&m.para, &m.copia, &m.copiaOculta})
        for (const QString& d : *l) {
            const QByteArray a = '<' + d.trimmed().toLatin1() + '>';
            // curl_slist_append copies the text and returns the head of the list, so `a` may go
            // away after each turn.
            rcpt.reset(curl_slist_append(rcpt.release(), a.constData()));
        }
    Lectura lectura{componeMensaje(m)};
    const QByteArray usuario = s.usuario.toUtf8(), clave = s.clave.toUtf8();
    const QByteArray ca = s.ficheroCA.toLocal8Bit();
    // At least 1, because libcurl takes a timeout of 0 as no limit at all.
    const long limite = std::max(1, s.segundosLimite);

    // libcurl copies the strings given as options, but keeps bare pointers to `errbuf`, the
    // recipient list and `lectura`: those three must stay alive and in place through the transfer.
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limite);
    // With a limit of 60 seconds the connection gets 20; with a limit of 10 it gets all 10.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(limite, 20L));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, desde.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, leeDatos);
    curl_easy_setopt(c, CURLOPT_READDATA, &lectura);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(lectura.datos.size()));
    if (!tlsDirecto) {
        // ALL makes the transfer fail when the server offers no STARTTLS, so a login never goes on
        // unencrypted. TRY, used by Automatica without login, continues in the clear in that case.
        // NONE is left for Ninguna.
        long ssl = CURLUSESSL_NONE;
        if (s.seguridad == Seguridad::StartTls || (s.seguridad == Seguridad::Automatica && login))
            ssl = CURLUSESSL_ALL;
        else if (s.seguridad == Seguridad::Automatica)
            ssl = CURLUSESSL_TRY;
        curl_easy_setopt(c, CURLOPT_USE_SSL, ssl);
    }
    if (!ca.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, clave.constData());
    }

    const CURLcode res = curl_easy_perform(c);
    // Read before looking at `res`, since a failed transfer may also carry a server reply, which
    // textoError needs.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.respuestaServidor);
    r.codigoCurl = int(res);
    if (res == CURLE_OK) {
        r.ok = true;
        qCInfo(lcMail).noquote() << "correo enviado por" << nombre << "puerto" << s.puerto << "a"
                                 << (m.para.size() + m.copia.size() + m.copiaOculta.size())
                                 << "destinatarios";
        return r;
    }
    // `errbuf` stays empty when libcurl wrote no detail; textoError then falls back on the general
    // text of the code.
    r.error = textoError(res, r.respuestaServidor, QString::fromUtf8(errbuf).trimmed(), s);
    qCWarning(lcMail).noquote() << "envío fallido por" << nombre << "puerto" << s.puerto
                                << "código" << int(res) << "respuesta" << r.respuestaServidor;
    return r;
}

}  // namespace mail
