#pragma once
// Installation secrets and user passwords. The database passwords are settings chosen when the
// data folder is installed and kept in VornSoft.ini (never constants in the code); user
// passwords are stored as salted, slow hashes.

#include <QByteArray>
#include <QString>

namespace db {

// Keys of VornSoft.ini ("key=value" lines, the last one of a key wins).
inline constexpr const char* kIniClaveBase = "ClaveBaseDatos";
inline constexpr const char* kIniClaveAcceso = "ClaveAcceso";

// Reads the two database passwords from VornSoft.ini into the session (ClaveBaseEmpresa,
// ClaveAcceso). Missing keys leave the session values empty.
void LeeClavesInstalacion();
// The value of a line-prefix key of an INI file ("Key=value"), the last line wins; empty when
// absent.
QString LeeClaveIni(const QString& rutaIni, const QString& clave);
// Sets `clave` to `valor` (a new last line; every other line is kept).
bool EscribeClaveIni(const QString& rutaIni, const QString& clave, const QString& valor);

// PBKDF2-HMAC-SHA256 (RFC 8018) of `clave` with `sal`: `longitud` bytes of derived key (empty
// only if the library fails).
QByteArray Pbkdf2Sha256(const QByteArray& clave, const QByteArray& sal, int iteraciones,
                        int longitud = 32);
// A salted PBKDF2-HMAC-SHA256 hash of a user's password, as stored in UsePass:
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
QString CifraClaveUsuario(const QString& clave);
// Whether `clave` matches the stored value. A stored value that is not a hash never matches a
// non-empty password; an empty stored value matches only the empty password.
bool CompruebaClaveUsuario(const QString& clave, const QString& guardada);
// Whether a stored value is already a hash.
bool EsClaveCifrada(const QString& guardada);

// A random password of `longitud` letters and digits (no look-alike characters).
QString GeneraClave(int longitud = 12);

}  // namespace db
