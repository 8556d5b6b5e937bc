/*
 * Turns a password into a salted PBKDF2 hash with HMAC-SHA-256 and checks a password against a
 * stored one. The stored text carries its own round count and salt, so hashes made with another
 * count still verify.
 */
#include "shell/ClaveHash.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace shell {

namespace {

constexpr int kIteraciones = 20000;
constexpr int kLargo = 32;

QByteArray pbkdf2(const QByteArray& clave, const QByteArray& sal, int iteraciones) {
    // One block is enough: the output is as long as SHA-256's.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, clave);
    mac.addData(sal);
    // Block number 1 as four big-endian bytes, which PBKDF2 adds after the salt.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iteraciones; ++i) {
        // Drops the previous message but keeps the key.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int j = 0; j < t.size(); ++j) t[j] = char(t[j] ^ u[j]);
    }
    return t;
}

bool igualesTiempoConstante(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    // Gathers the differences of all bytes without leaving early, so the time taken does not tell
    // where they lie.
    for (qsizetype i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace

QString hashClave(const QString& clave) {
    QByteArray sal(16, '\0');
    for (char& c : sal) c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray h = pbkdf2(clave.toUtf8(), sal, kIteraciones);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIteraciones)
        .arg(QString::fromLatin1(sal.toBase64()), QString::fromLatin1(h.toBase64()));
}

bool verificaClave(const QString& clave, const QString& guardada) {
    const QStringList p = guardada.split('$');
    if (p.size() != 4 || p[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iter = p[1].toInt(&ok);
    // The count comes from the stored text; an enormous one would keep the program busy for very
    // long.
    if (!ok || iter < 1 || iter > 10'000'000) return false;
    const QByteArray sal = QByteArray::fromBase64(p[2].toLatin1());
    const QByteArray esperado = QByteArray::fromBase64(p[3].toLatin1());
    if (sal.isEmpty() || esperado.size() != kLargo) return false;
    return igualesTiempoConstante(pbkdf2(clave.toUtf8(), sal, iter), esperado);
}

}  // namespace shell
