#pragma once
// What the raw side of a benchmark does where our layer checks a database password: reads the
// stored salt and hash and runs the same 20,001 salted SHA-256 rounds once.

#include <QByteArray>
#include <QString>

#include "platform/db/Internal.h"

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
    // The same salted, iterated SHA-256 the layer stores (its own routine: the fastest at hand).
    return dao::detail::hashPassword(QByteArray::fromHex(sal), clave).toLatin1() == guardada;
}

}  // namespace bench
