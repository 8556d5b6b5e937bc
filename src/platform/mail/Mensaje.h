#pragma once
// A mail message as the program builds it (sender, recipients, subject, text, attachments, an
// optional read-receipt request) and its composition as an Internet message (MIME, CR LF),
// shared by the SMTP sender and the hand-off to the desktop mail client.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

namespace mail {

struct Adjunto {
    QString ruta;     // file to attach
    QString nombre;   // name shown to the recipient; empty: the file's own name
};

struct Mensaje {
    QString de;               // sender address
    QString nombreDe;         // sender's display name (optional)
    QStringList para;
    QStringList copia;
    QStringList copiaOculta;  // blind copies: envelope only, never in the headers
    QString asunto;
    QString cuerpo;           // plain text
    QList<Adjunto> adjuntos;
    bool acuseLectura = false;  // asks the recipient's client for a read receipt to `de`
};

// True for a plain address "local@domain" that can go into a header, onto the SMTP envelope and
// onto a mail client's argument list: no blanks, controls, angle brackets, quotes, commas or
// semicolons, and not starting with '-'.
bool direccionValida(const QString& direccion);

// Why the message cannot be sent as it stands (no sender, no recipient, an address that is not
// valid, an attachment that cannot be read), in Spanish; empty when it can. A message handed to
// the desktop mail client may go without sender: the client puts its own account.
QString compruebaMensaje(const Mensaje& m, bool exigeRemitente = true);

// The message as an Internet message with CR LF line ends: headers (non-ASCII texts as encoded
// words), a text part in UTF-8 and one base64 part per attachment. `fecha` fills the Date
// header; `dominio` the right side of the Message-ID. Call compruebaMensaje() first: attachments
// that cannot be read are left out here.
QByteArray componeMensaje(const Mensaje& m, const QDateTime& fecha = QDateTime::currentDateTime(),
                          const QString& dominio = QString());

}  // namespace mail
