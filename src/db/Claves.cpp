#include "db/Claves.h"

#include "db/Sesion.h"
#include "platform/os/Ini.h"
#include "platform/os/Paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace db {

namespace {

constexpr int kIteraciones = 60000;
constexpr int kLongitudHash = 32;

QByteArray pbkdf2(const QByteArray& clave, const QByteArray& sal, int iteraciones) {
    // One block of PBKDF2 (RFC 8018) is enough for a 32-byte SHA-256 output.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, clave);
    mac.addData(sal);
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iteraciones; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < t.size(); ++k) t[k] = char(t[k] ^ u[k]);
    }
    return t.left(kLongitudHash);
}

bool igualesEnTiempoConstante(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (int i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace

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
    const QByteArray h = pbkdf2(clave.toUtf8(), sal, kIteraciones);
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
    if (it <= 0 || it > 10000000) return false;
    const QByteArray sal = QByteArray::fromBase64(p[2].toLatin1());
    const QByteArray esperado = QByteArray::fromBase64(p[3].toLatin1());
    return igualesEnTiempoConstante(pbkdf2(clave.toUtf8(), sal, it), esperado);
}

QString GeneraClave(int longitud) {
    static const char kAlfabeto[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < longitud; ++i)
        s += QChar(kAlfabeto[QRandomGenerator::system()->bounded(int(sizeof kAlfabeto) - 1)]);
    return s;
}

}  // namespace db
