/*
 * Checks a message and hands it to the first taker: the installed hook, then xdg-email, then
 * whatever opens a mailto: address. The check comes before the choice, so the hook gets no message
 * that failed it. Failures return false, with a text for the user when the caller passed a place
 * for it.
 */
#include "platform/mail/ClienteCorreo.h"

#include "platform/os/Process.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrlQuery>

namespace mail {

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation.
ClienteCorreoHook& gancho() {
    static ClienteCorreoHook h;
    return h;
}

void ponError(QString* error, const QString& texto) {
    if (error) *error = texto;
}

}  // namespace

QStringList argumentosXdgEmail(const Mensaje& m) {
    QStringList a{QStringLiteral("--utf8")};
    for (const QString& d : m.copia) a << QStringLiteral("--cc") << d.trimmed();
    for (const QString& d : m.copiaOculta) a << QStringLiteral("--bcc") << d.trimmed();
    if (!m.asunto.isEmpty()) a << QStringLiteral("--subject") << m.asunto;
    if (!m.cuerpo.isEmpty()) a << QStringLiteral("--body") << m.cuerpo;
    for (const Adjunto& j : m.adjuntos)
        a << QStringLiteral("--attach") << QFileInfo(j.ruta).absoluteFilePath();
    // Addresses last; each was checked not to start with '-', so none reads as an option.
    for (const QString& d : m.para) a << d.trimmed();
    return a;
}

QUrl urlMailto(const Mensaje& m) {
    QStringList para;
    for (const QString& d : m.para) para << d.trimmed();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(para.join(','));
    QUrlQuery q;
    auto pon = [&q](const QString& clave, const QString& valor) {
        // The value is encoded before QUrlQuery sees it, so separators inside a text do not split
        // the query: "A&B" goes in as "A%26B". Empty values leave no key behind.
        if (!valor.isEmpty())
            q.addQueryItem(clave, QString::fromLatin1(QUrl::toPercentEncoding(valor)));
    };
    QStringList cc, bcc;
    for (const QString& d : m.copia) cc << d.trimmed();
    for (const QString& d : m.copiaOculta) bcc << d.trimmed();
    pon(QStringLiteral("cc"), cc.join(','));
    pon(QStringLiteral("bcc"), bcc.join(','));
    pon(QStringLiteral("subject"), m.asunto);
    QString cuerpo = m.cuerpo;
    // Going through "\n" first keeps existing pairs whole; otherwise "\r\n" would become "\r\r\n".
    cuerpo.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\n', QLatin1String("\r\n"));
    pon(QStringLiteral("body"), cuerpo);
    url.setQuery(q);
    return url;
}

bool entregaAClienteCorreo(const Mensaje& m, QString* error) {
    // A missing sender is accepted here, but one that is given must still be valid.
    if (const QString e = compruebaMensaje(m, false); !e.isEmpty()) {
        ponError(error, e);
        return false;
    }
    if (const auto& h = gancho()) return h(m, error);

    const QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    // Once xdg-email is found, a failed start ends in an error and does not fall through to
    // mailto:.
    if (!xdg.isEmpty()) {
        if (os::iniciaIndependiente(xdg, argumentosXdgEmail(m))) return true;
        ponError(error, QStringLiteral("No se ha podido abrir el programa de correo."));
        return false;
    }
    // The mailto: address built here carries no attachments, so the message is refused rather than
    // sent on without them.
    if (!m.adjuntos.isEmpty()) {
        ponError(error, QStringLiteral("No hay un programa de correo que pueda recibir los "
                                       "ficheros adjuntos (falta xdg-email)."));
        return false;
    }
    if (os::abreUrl(urlMailto(m))) return true;
    ponError(error, QStringLiteral("No hay un programa de correo instalado."));
    return false;
}

void setClienteCorreoHook(ClienteCorreoHook hook) { gancho() = std::move(hook); }

}  // namespace mail
