#pragma once
// Salted, slow hashes for the secrets the installation keeps in its settings (the service
// password), in the same stored form as the users' passwords.

#include "db/Claves.h"

#include <QString>

namespace shell {

inline QString hashClave(const QString& clave) { return db::CifraClaveUsuario(clave); }
// True when `clave` gives `guardada`; false for anything that is not such a hash.
inline bool verificaClave(const QString& clave, const QString& guardada) {
    return !guardada.isEmpty() && db::CompruebaClaveUsuario(clave, guardada);
}

}  // namespace shell
