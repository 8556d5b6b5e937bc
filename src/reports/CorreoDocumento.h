#pragma once
// Sending a document by e-mail from the model chooser: the signed-on user's mail settings, the
// sending through the user's SMTP server, and the hand-off to the desktop mail program.
//
// The server password is kept in the workstation's own password store (mail::leeClaveCorreo);
// it only travels inside this process to the SMTP library and is never shown or logged.

#include "platform/mail/Mensaje.h"
#include "platform/mail/Smtp.h"

#include <QString>

#include <functional>

namespace reports {

// The user's row of the users table: sender address, server, port, server user, and the
// password from the workstation's store (or, for an older installation, from the table).
struct AjustesCorreo {
    QString cuenta;    // UseCtaMail
    QString servidor;  // UseServerMail
    int puerto = 25;   // UsePort ("25" when empty)
    QString usuario;   // UseUseMail
    QString clave;
};
AjustesCorreo AjustesCorreoUsuario();

// The server the user's settings describe.
mail::Servidor ServidorCorreo(const AjustesCorreo& a);

// Lets a test adjust the server before each sending (for example to trust a test
// certificate). An empty function removes the adjustment.
void setAjusteServidorCorreo(std::function<void(mail::Servidor&)> ajuste);

// Sends through the user's server. False with the reason (Spanish) when the server did not
// take the message.
bool EnviaCorreoSmtp(const mail::Mensaje& m, QString* error);

// Sends the PDF `pdf` with the message `m` (recipients, subject, text, read receipt): through
// the desktop mail program, attached as it is, or through the user's server from the user's
// account, attached as a copy of its own named `nombreAdjunto`, so that two workstations
// sending at the same moment never mail each other's file. False with the reason (Spanish).
bool EnviaDocumentoPDF(mail::Mensaje m, const QString& pdf, bool programaCorreo,
                       const QString& nombreAdjunto, QString* error);

// Whether a desktop mail program can take a message with an attachment here. A test may
// decide it instead (an empty function restores the look-up).
bool HayProgramaCorreo();
void setDeteccionProgramaCorreo(std::function<bool()> deteccion);

}  // namespace reports
