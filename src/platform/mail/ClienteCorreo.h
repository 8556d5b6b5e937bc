#pragma once
// Handing a composed message to the desktop mail client, where the user reviews it and sends it
// with his own account: recipients, subject, text and attachments go over xdg-email (argument
// list, never a shell line); without xdg-email a message without attachments goes as a mailto:
// address. Tests install a hook and receive the message instead.

#include "platform/mail/Mensaje.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace mail {

// Hands `m` over. False with *error (Spanish) when the message is not valid or no mail client
// could take it.
bool entregaAClienteCorreo(const Mensaje& m, QString* error = nullptr);

// The argument list given to xdg-email, and the mailto: address of the fallback.
QStringList argumentosXdgEmail(const Mensaje& m);
QUrl urlMailto(const Mensaje& m);

// The hook receives the checked message; its answer is the result (set *error when false).
// An empty hook restores the desktop hand-off.
using ClienteCorreoHook = std::function<bool(const Mensaje&, QString* error)>;
void setClienteCorreoHook(ClienteCorreoHook hook);

}  // namespace mail
