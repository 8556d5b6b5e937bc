#pragma once
// A trace of what SQLite did per statement on one connection, for the benchmarks that compare
// statement by statement. Header-only: each benchmark is its own program.

#include <QtGlobal>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

// With BENCH_TRAZA_SQL=1 each side's connection is traced and, after each run, every statement
// text is printed to stderr with what SQLite did for it: times run (and how many of them ran in
// a read or write transaction of their own), virtual-machine steps, full-scan steps, sorts,
// automatic indexes and the time from first step to reset; then the connection's page-cache
// hits and misses, statements still busy and re-preparations. The trace's own cost falls on
// both sides; the timed figures are taken without it.
struct TrazaSql {
    struct Cuenta {
        long veces = 0, propias = 0, pasos = 0, barridos = 0, ordenaciones = 0, autoindices = 0;
        sqlite3_int64 ns = 0;
    };
    std::map<std::string, Cuenta> cuentas;
    const char* lado;
    sqlite3* db;
    static bool activa() { return qEnvironmentVariableIntValue("BENCH_TRAZA_SQL") != 0; }
    TrazaSql(const char* l, sqlite3* d) : lado(l), db(d) {
        if (activa()) sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &TrazaSql::anota, this);
    }
    ~TrazaSql() {
        if (activa()) sqlite3_trace_v2(db, 0, nullptr, nullptr);
    }
    static int anota(unsigned, void* yo, void* p, void* x) {
        auto* st = static_cast<sqlite3_stmt*>(p);
        const char* sql = sqlite3_sql(st);
        Cuenta& c = static_cast<TrazaSql*>(yo)->cuentas[sql ? sql : "?"];
        ++c.veces;
        c.propias += sqlite3_get_autocommit(sqlite3_db_handle(st)) != 0;
        c.pasos += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
        c.barridos += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        c.ordenaciones += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 1);
        c.autoindices += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_AUTOINDEX, 1);
        c.ns += *static_cast<sqlite3_int64*>(x);
        return 0;
    }
    // Prints the run's counts and starts the next run's.
    void vuelca() {
        if (!activa()) return;
        long veces = 0, propias = 0, pasos = 0;
        for (const auto& [sql, c] : cuentas) {
            std::fprintf(stderr, "traza|%s|%ld|%ld|%ld|%ld|%ld|%ld|%.1f ms|%.110s\n", lado, c.veces, c.propias,
                         c.pasos, c.barridos, c.ordenaciones, c.autoindices, double(c.ns) / 1e6, sql.c_str());
            veces += c.veces;
            propias += c.propias;
            pasos += c.pasos;
        }
        int aciertos = 0, fallos = 0, nada = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &aciertos, &nada, 1);
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &fallos, &nada, 1);
        int ocupadas = 0;
        long repreparadas = 0;
        for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
            ocupadas += sqlite3_stmt_busy(st) != 0;
            repreparadas += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 1);
        }
        std::fprintf(stderr,
                     "traza|%s|total: %ld statements (%ld on their own), %ld VM steps; page cache %d hits, %d "
                     "misses; %d statements busy after the run, %ld re-prepared\n",
                     lado, veces, propias, pasos, aciertos, fallos, ocupadas, repreparadas);
        cuentas.clear();
    }
};
