/*
 * Keeps each user's password as UTF-8 text in a file whose name comes from the user code. Reading
 * and saving build the path through the same function, so both reach the same file. A blank user
 * code is turned away before a path is built.
 */
#include "platform/mail/ClaveCorreo.h"

#include "platform/mail/Mensaje.h"
#include "platform/os/Paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace mail {

namespace {

QString carpetaClaves() { return os::carpetaVorn() + QStringLiteral("/Correo"); }

// The user code turned into hexadecimal: any code gives a plain file name.
QString rutaClave(const QString& usuario) {
    // " ana" and "ANA" both give 414e41.clave, since trimming and upper-casing come before the
    // hexadecimal.
    return carpetaClaves() + '/' +
           QString::fromLatin1(usuario.trimmed().toUpper().toUtf8().toHex()) +
           QStringLiteral(".clave");
}

}  // namespace

QString leeClaveCorreo(const QString& usuario) {
    if (usuario.trimmed().isEmpty()) return QString();
    QFile f(rutaClave(usuario));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

bool guardaClaveCorreo(const QString& usuario, const QString& clave) {
    if (usuario.trimmed().isEmpty()) return false;
    const QString ruta = rutaClave(usuario);
    // Having nothing to remove counts as success.
    if (clave.isEmpty()) return !QFile::exists(ruta) || QFile::remove(ruta);

    const QString carpeta = carpetaClaves();
    if (!QDir().mkpath(carpeta)) return false;
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The temporary file gets the owner-only mode before the password goes into it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(clave.toUtf8());
    // Write errors surface here too; until the commit succeeds, a previously stored password stays
    // in place.
    if (!f.commit()) {
        qCWarning(lcMail) << "no se puede guardar la clave de correo del usuario" << usuario;
        return false;
    }
    return true;
}

}  // namespace mail
