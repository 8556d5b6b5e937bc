#pragma once
// The supervisor account and the supervisor-password check of the windows of dangerous
// operations. The account and its password are made when the data folder is installed; the
// users table keeps only a salted hash of it. Typed passwords are checked against the hash,
// and repeated failures lock the check for a while.

#include <QString>

#include <functional>

namespace dao {
class Database;
}
namespace forms {
class FormBase;
}

namespace shell {

// True when `codigo` is the supervisor account's code (compared without regard to case).
bool EsSupervisor(const QString& codigo);

// The supervisor's stored password hash in the users database; empty when the account is
// missing or has no password (then no supervisor check succeeds).
QString ClaveSupervisorDe(const dao::Database& acceso);
// The same from the session's users database, for a protected window to keep when it loads.
QString CompruebaSupervisor();

// Failed tries in a row after which every check is refused for a minute.
inline constexpr int kMaxIntentosClave = 5;
// Checks a typed password against a stored hash. Counts failures; while the check is locked
// it answers false (and says so once per try).
bool ClaveCorrecta(const QString& tecleada, const QString& guardada);
// Back to no failures (a new sign-on; tests).
void ReiniciaIntentosClave();

// Hooks the supervisor-password box of a protected window (named "SupPass" in every such
// window): cleared when it gets the focus; when it is left with a text, the text is checked
// against the supervisor's password: a match runs `alAcertar` (which enables the protected
// part and moves the focus into it), a mismatch clears the box and keeps the focus there.
// Returns the stored hash it checks against (empty: no supervisor password, nothing unlocks).
QString ProtegeConSupervisor(forms::FormBase* form, std::function<void()> alAcertar,
                             const QString& caja = QStringLiteral("SupPass"));

}  // namespace shell
