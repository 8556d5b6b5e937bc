#pragma once
// Where a user's outgoing-mail password is kept: not in the shared users table (every
// workstation can read that file), but in the workstation's own settings folder (the "Vorn"
// folder of the operating-system user), one file per program user, readable by that
// operating-system user only (folder 0700, file 0600). The users table keeps an empty text in
// its place. On another workstation the password is typed again.

#include <QString>

namespace mail {

// The stored password of `usuario` (user code, compared in upper case); empty when none.
QString leeClaveCorreo(const QString& usuario);
// Stores (or, with an empty password, removes) the password. False when it cannot be written.
bool guardaClaveCorreo(const QString& usuario, const QString& clave);

}  // namespace mail
