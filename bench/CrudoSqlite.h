#pragma once
// The raw-SQLite side of the benchmarks: a connection on a database file with the program's
// text collation, and small statement helpers. Header-only: each benchmark is its own program.

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/db/Collation.h"

namespace crudo {

inline int ordena(void*, int al, const void* a, int bl, const void* b) {
    return dao::compareTextUtf8(static_cast<const char*>(a), al, static_cast<const char*>(b), bl);
}

// Opens `ruta` with `flags` (SQLITE_OPEN_READONLY...) and the program's text collation.
inline sqlite3* abreConOrden(const QString& ruta, int flags) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(ruta.toUtf8().constData(), &db, flags, nullptr);
    sqlite3_create_collation_v2(db, dao::kCollationName, SQLITE_UTF8, nullptr, ordena, nullptr);
    return db;
}

// Steps a bound statement to its end reading every column of every row and nothing else
// done with them, then finalizes it; the number of rows.
inline int leeYCierra(sqlite3_stmt* st) {
    int rows = 0;
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            else
                sum += sqlite3_column_double(st, c);
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    return rows;
}

// The bare query: `sql` with `valores` bound as text, every column of every row read and
// nothing else done with it; the number of rows.
inline int leeFilas(sqlite3* raw, const QByteArray& sql, const QVariantList& valores = {}) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < valores.size(); ++i) {
        const QByteArray v = valores[i].toString().toUtf8();
        sqlite3_bind_text(st, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
    }
    return leeYCierra(st);
}

struct Crudo {
    sqlite3* db = nullptr;

    // Opens `ruta` as the program's databases are used: its collation, WAL, normal sync.
    void abre(const QString& ruta) {
        sqlite3_open(ruta.toUtf8().constData(), &db);
        sqlite3_create_collation_v2(db, dao::kCollationName, SQLITE_UTF8, nullptr, ordena,
                                    nullptr);
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "sqlite error";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }
    sqlite3_stmt* prepara(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db) + (": " + sql));
        return st;
    }
};

// Runs a statement to its end and resets it; the first column of its first row (0 when none).
inline double corre(sqlite3_stmt* st) {
    double r = 0;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) r = sqlite3_column_double(st, 0);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) throw std::runtime_error("step failed");
    sqlite3_reset(st);
    return r;
}

inline void texto(sqlite3_stmt* st, int i, const std::string& s) {
    sqlite3_bind_text(st, i, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

// A row that gathers amounts (an invoice's sales-account row): `busca`, bound by the caller,
// gives its id; found, `suma` (?1 amount, ?2 id) adds `importe` to it; else `alta()` binds
// and runs the caller's insert.
template <class Alta>
void sumaOAlta(sqlite3_stmt* busca, sqlite3_stmt* suma, double importe, Alta&& alta) {
    if (const qint64 id = qint64(corre(busca))) {
        sqlite3_bind_double(suma, 1, importe);
        sqlite3_bind_int64(suma, 2, id);
        corre(suma);
    } else {
        alta();
    }
}

// The VAT book of a tax code, through
// "UPDATE Iva SET IvaBasI = IvaBasI + ?1, IvaCuoI = IvaCuoI + ?2 WHERE IvaCod = ?3".
inline void sumaIva(sqlite3_stmt* iva, double base, double tipo, const std::string& codigo) {
    sqlite3_bind_double(iva, 1, base);
    sqlite3_bind_double(iva, 2, base * tipo / 100);
    texto(iva, 3, codigo);
    corre(iva);
}

// A posting as the engine does it: the row `lee` finds (bound by the caller; its columns the
// row id, then the posted columns) read, then written back through `escribe` (?1 ... ?n the
// new values, ?n+1 the row id) with each posted column raised by its amount in `mas`.
inline void postea(sqlite3_stmt* lee, sqlite3_stmt* escribe, std::initializer_list<double> mas) {
    if (sqlite3_step(lee) != SQLITE_ROW) {
        sqlite3_reset(lee);
        throw std::runtime_error("posted row not found");
    }
    int i = 1;
    for (double m : mas) {
        sqlite3_bind_double(escribe, i, sqlite3_column_double(lee, i) + m);
        ++i;
    }
    sqlite3_bind_int64(escribe, i, sqlite3_column_int64(lee, 0));
    sqlite3_reset(lee);
    corre(escribe);
}

// Finalizes the statements of a run and closes its connection.
inline void cierra(sqlite3* db, std::initializer_list<sqlite3_stmt*> sentencias) {
    for (sqlite3_stmt* st : sentencias)
        sqlite3_finalize(st);
    sqlite3_close(db);
}

// One of a document's five VAT slots, as the raw print-buffer sides fill them.
struct Hueco {
    double base = 0, iva = 0, cuota = 0, rec = 0, cuotaRec = 0;
};

// Adds an amount at rates `p` (VAT) and `r` (surcharge) to the slot of those rates, or to the
// first free one: without VAT everything goes to the first slot; an exempt customer ("E") pays
// neither, a general one ("G") no surcharge.
inline void acumulaHueco(std::array<Hueco, 5>& h, bool conIva, const std::string& regimen, double a,
                         double p, double r) {
    if (!conIva) {
        h[0].base += a;
        return;
    }
    double cu = p != 0 ? a * p / 100 : 0, cr = r != 0 ? a * r / 100 : 0;
    if (regimen == "E") p = r = cu = cr = 0;
    if (regimen == "G") r = cr = 0;
    for (Hueco& x : h)
        if (x.base == 0 || (x.iva == p && x.rec == r)) {
            x.base += a;
            x.cuota += cu;
            x.cuotaRec += cr;
            x.iva = p;
            x.rec = r;
            return;
        }
}

} // namespace crudo
