#pragma once
// The mail module of the invoice and mailing windows: one message handed to one of the two
// routes, the desktop mail client (the user sees the message there and sends it with his own
// program) or the signed-on user's SMTP server with his own settings. Each route answers
// whether it took the message; a window records an invoice as sent only when it did.
//
// The server password stays inside this process (reports::AjustesCorreoUsuario reads it from
// the workstation's store): it is never put on a command line, into a log or into a message.

#include <QString>
#include <QStringList>

namespace forms {
class FormBase;
}

namespace einvoice {

// What a window hands to a route: its boxes as they stand.
struct MensajeCorreo {
    QString destinatario;    // the recipient box (one address)
    QString asunto;          // the subject box
    QString texto;           // the message box, may be empty
    QString textoPorDefecto; // used by the client route when `texto` is empty
    QString adjunto;         // full path of the one file to attach; empty: none
    bool acuseLectura = false;
    int cuenta = 0; // index of the chosen sender account
};

// What the server route fixes per calling window: the attachment's name as the recipient sees
// it and the message's subject. A window that fixes neither (the mailings) sends its subject
// box, its text (or the default text) and the file under its own name.
struct RutaServidor {
    const char* nombreAdjunto;
    const char* asunto;
};
inline constexpr RutaServidor kServidorFacturas{"FACTURA.PDF", "ENVIO DE FACTURA"};
inline constexpr RutaServidor kServidorDocumentos{"DOCUMEN.PDF", "ENVIO DE FACTURA"};
inline constexpr RutaServidor kServidorMailing{nullptr, nullptr};

inline constexpr const char* kTextoFactura = "ENVIO DE FACTURA ";
inline constexpr const char* kTextoDocumento = "ENVIO DE DOCUMENTO ";
inline constexpr const char* kMsgSinCuenta = "No existe correo electrónico definido. ";
inline constexpr const char* kMsgSinAjustes =
    "El usuario con el cual está trabajando no tiene definida la cuenta de correo en el fichero "
    "de usuarios. NO puede enviar los correos por esta opción. Deberá realizarlo a traves de la "
    "opción de OUTLOOK. ";

// The sender accounts the user may choose: his own address from the users table.
QStringList CuentasCorreo();

// Fills the window's account list `combo` and leaves the client route's button `boton`
// enabled only when a desktop mail client can take a message here.
void Which_Account_Number(forms::FormBase* ventana, const QString& combo = QStringLiteral("Combo1"),
                          const QString& boton = QStringLiteral("cmnSend"));

// True when the user's sender address, server, server user and password are all set.
bool AjustesCorreoCompletos();

// The client route: the message (text or default text, attachment as it is, read receipt)
// goes to the desktop mail client. False with the reason when it did not take it.
bool EnviaCorreoCliente(const MensajeCorreo& m, QString* error);

// The server route: from the user's account, the window's fixed subject, the text as typed,
// the attachment as a copy of its own under the fixed name. False with the reason (the
// server's refusal, a server that cannot be reached, a file that cannot be read).
bool EnviaCorreoServidor(const MensajeCorreo& m, const RutaServidor& ruta, QString* error);

// The account of `m.cuenta` when there is one, else the first (empty when none).
QString CuentaElegida(const MensajeCorreo& m);

} // namespace einvoice
