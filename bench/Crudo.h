#pragma once
// What the raw side of a benchmark does where our layer checks a database password: reads the
// stored salt and hash and runs the same 20,001 salted SHA-256 rounds once.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <sqlite3.h>

#include <cstring>

namespace bench {

// True when the file has no password or `clave` is it.
inline bool compruebaClaveCruda(sqlite3* h, const QString& clave)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT name, value FROM dao_properties WHERE name IN ('pwd_salt','pwd_hash')",
                       -1, &st, nullptr);
    QByteArray sal, guardada;
    while (sqlite3_step(st) == SQLITE_ROW)
        (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "pwd_salt") == 0 ? sal : guardada) =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    if (guardada.isEmpty())
        return true;
    const QByteArray s = QByteArray::fromHex(sal);
    const QByteArray pwd = clave.toUtf8();
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(s + pwd);
    QByteArray x = sha.result();
    for (int i = 0; i < 20000; ++i) {
        sha.reset();
        sha.addData(x);
        sha.addData(s);
        sha.addData(pwd);
        x = sha.result();
    }
    return x.toHex() == guardada;
}

}  // namespace bench
