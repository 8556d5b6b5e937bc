/*
 * Reads and writes the installation's passwords in VornSoft.ini and turns user passwords into
 * salted hashes that can be checked later. CifraClaveUsuario stores the salt and the iteration
 * count beside the hash, and CompruebaClaveUsuario reads them back to repeat the same derivation
 * and compare. GeneraClave stands apart from both, though it draws on the same system random
 * generator as the salts.
 */
#include "db/Claves.h"

#include "db/Sesion.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <openssl/evp.h>

namespace db {

namespace {

// Each hash carries its own count, so a new value here affects only passwords hashed afterwards.
constexpr int kIteraciones = 60000;

// Differences are gathered with OR over the full length, so the time taken does not tell where the
// first one lies; only unequal sizes return early.
bool igualesEnTiempoConstante(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (int i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace

QByteArray Pbkdf2Sha256(const QByteArray& clave, const QByteArray& sal, int iteraciones,
                        int longitud) {
    // OpenSSL keeps the HMAC's padded-key states and reuses them on every round: the same
    // output as a keyed MAC per round (RFC 8018), several times faster, which a sign-on feels.
    QByteArray salida(longitud, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(clave.constData(), int(clave.size()),
                          reinterpret_cast<const unsigned char*>(sal.constData()), int(sal.size()),
                          iteraciones, EVP_sha256(), longitud,
                          reinterpret_cast<unsigned char*>(salida.data())) != 1)
        return {};
    return salida;
}

QString LeeClaveIni(const QString& rutaIni, const QString& clave) {
    return os::valorPorPrefijo(os::leeLineas(rutaIni), clave + '=').trimmed();
}

bool EscribeClaveIni(const QString& rutaIni, const QString& clave, const QString& valor) {
    // The last line of a key wins, so appending is enough.
    if (!os::anadeLinea(rutaIni, clave + '=' + valor)) return false;
    // The file holds the database passwords: readable by its owner only.
    QFile::setPermissions(rutaIni, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void LeeClavesInstalacion() {
    const QString ini = os::rutaIniVorn();
    sesion().ClaveBaseEmpresa = LeeClaveIni(ini, kIniClaveBase);
    sesion().ClaveAcceso = LeeClaveIni(ini, kIniClaveAcceso);
}

QString CifraClaveUsuario(const QString& clave) {
    QByteArray sal(16, 0);
    for (auto& c : sal) c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray h = Pbkdf2Sha256(clave.toUtf8(), sal, kIteraciones);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIteraciones)
        .arg(QString::fromLatin1(sal.toBase64()), QString::fromLatin1(h.toBase64()));
}

bool EsClaveCifrada(const QString& guardada) {
    return guardada.startsWith(QLatin1String("pbkdf2-sha256$")) && guardada.count('$') == 3;
}

bool CompruebaClaveUsuario(const QString& clave, const QString& guardada) {
    if (guardada.isEmpty()) return clave.isEmpty();
    if (!EsClaveCifrada(guardada)) return false;
    const QStringList p = guardada.split('$');
    const int it = p[1].toInt();
    // toInt gives 0 for text that is not a number, so a damaged count ends here; the upper limit
    // bounds the work one stored value can demand.
    if (it <= 0 || it > 10000000) return false;
    const QByteArray sal = QByteArray::fromBase64(p[2].toLatin1());
    const QByteArray esperado = QByteArray::fromBase64(p[3].toLatin1());
    // Pbkdf2Sha256 returns an empty array on failure, which would equal an empty stored hash, so
    // that is refused first.
    return !esperado.isEmpty() &&
           igualesEnTiempoConstante(Pbkdf2Sha256(clave.toUtf8(), sal, it), esperado);
}

QString GeneraClave(int longitud) {
    static const char kAlfabeto[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    // sizeof counts the closing null: 56 less 1 gives bounded(55), indexes 0 to 54.
    for (int i = 0; i < longitud; ++i)
        s += QChar(kAlfabeto[QRandomGenerator::system()->bounded(int(sizeof kAlfabeto) - 1)]);
    return s;
}

}  // namespace db
