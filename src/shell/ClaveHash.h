#pragma once
// Salted, slow hashes for the secrets the installation keeps in its settings (the service
// password): "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".

#include <QString>

namespace shell {

QString hashClave(const QString& clave);
// True when `clave` gives `guardada`; false for anything that is not such a hash.
bool verificaClave(const QString& clave, const QString& guardada);

}  // namespace shell
