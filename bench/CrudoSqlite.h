#pragma once
// The raw-SQLite side of the benchmarks: a connection on a database file with the program's
// text collation, and small statement helpers. Header-only: each benchmark is its own program.

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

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

// The position of a column in a statement's result, by name.
inline int posicion(sqlite3_stmt* st, const char* nombre) {
    for (int i = 0; i < sqlite3_column_count(st); ++i)
        if (std::strcmp(sqlite3_column_name(st, i), nombre) == 0) return i;
    throw std::runtime_error(nombre);
}

// Every column of the current row read in its own type, as the program's rows take them.
inline void leeColumnas(sqlite3_stmt* st) {
    double suma = 0;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (sqlite3_column_type(st, i) == SQLITE_TEXT)
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        else
            suma += sqlite3_column_double(st, i);
    }
    benchmark::DoNotOptimize(suma);
}

// Runs a bound one-row read and takes every column of its row, then resets the statement.
inline void leeFila(sqlite3_stmt* st) {
    if (sqlite3_step(st) == SQLITE_ROW) leeColumnas(st);
    sqlite3_reset(st);
}

// The columns of a print row (CabAux) the engine writes on an invoice's or a note's rows: the
// header's fields, the payment term, the company block and every amount; then the 25 VAT slots,
// appended to `columnas` with a 0 each appended to `marcas`.
inline std::string columnasCabAux() {
    return "AuxUsu, AuxTip, AuxEst, AuxDef, AuxPer, AuxNum, AuxSer, AuxFac, AuxFec, AuxFecF, AuxSel, AuxMar, "
           "AuxPag, AuxNPag, AuxEnv, AuxFis, AuxBru, AuxPEsp, AuxPPie, AuxDEsp, AuxDPie, AuxPor, AuxGas, AuxNet, "
           "AuxEnt, AuxRetP, AuxRetI, AuxNetP, AuxEmpNom, AuxEmpDom, AuxEmpPob, AuxEmpPro, AuxEmpPos, AuxEmpCif";
}
inline void anadeHuecosIva(std::string& columnas, std::string& marcas) {
    for (const char* p : {"AuxBas", "AuxIva", "AuxCuo", "AuxRec", "AuxCuoR"})
        for (int n = 1; n <= 5; ++n) {
            columnas += std::string(", ") + p + std::to_string(n);
            marcas += ", 0";
        }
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

// An INSERT of every column of a table but its first (the row counter), each bound by name
// (":Campo"): texts '' and numbers 0 unless the caller binds another value, the columns of
// `nulos` NULL, as the program's new rows start. Each run binds those defaults again.
class Alta {
public:
    Alta(Crudo& c, const std::string& tabla, std::initializer_list<std::string> nulos = {}) {
        std::string cols, marcas;
        sqlite3_stmt* info = c.prepara("SELECT name, type FROM pragma_table_info('" + tabla + "')");
        bool primera = true;
        while (sqlite3_step(info) == SQLITE_ROW) {
            if (primera) {
                primera = false;
                continue;
            }
            const std::string nombre = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
            const std::string tipo = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
            cols += (cols.empty() ? "" : ", ") + nombre;
            marcas += (marcas.empty() ? ":" : ", :") + nombre;
            int defecto = tipo.find("CHAR") != std::string::npos || tipo.find("TEXT") != std::string::npos
                              ? SQLITE_TEXT
                              : SQLITE_FLOAT;
            for (const std::string& n : nulos)
                if (n == nombre) defecto = SQLITE_NULL;
            m_defectos.push_back(defecto);
        }
        sqlite3_finalize(info);
        m_st = c.prepara("INSERT INTO " + tabla + " (" + cols + ") VALUES (" + marcas + ")");
        porDefecto();
    }
    ~Alta() { sqlite3_finalize(m_st); }
    Alta(const Alta&) = delete;
    Alta& operator=(const Alta&) = delete;

    void texto(const char* campo, const std::string& v) { crudo::texto(m_st, indice(campo), v); }
    void numero(const char* campo, double v) { sqlite3_bind_double(m_st, indice(campo), v); }
    void nulo(const char* campo) { sqlite3_bind_null(m_st, indice(campo)); }
    void corre() {
        crudo::corre(m_st);
        porDefecto();
    }

private:
    int indice(const char* campo) const {
        const int i = sqlite3_bind_parameter_index(m_st, (":" + std::string(campo)).c_str());
        if (i == 0) throw std::runtime_error(std::string("no column ") + campo);
        return i;
    }
    void porDefecto() {
        for (size_t i = 0; i < m_defectos.size(); ++i) {
            if (m_defectos[i] == SQLITE_TEXT)
                sqlite3_bind_text(m_st, int(i) + 1, "", 0, SQLITE_STATIC);
            else if (m_defectos[i] == SQLITE_NULL)
                sqlite3_bind_null(m_st, int(i) + 1);
            else
                sqlite3_bind_double(m_st, int(i) + 1, 0);
        }
    }
    sqlite3_stmt* m_st = nullptr;
    std::vector<int> m_defectos;
};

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

// The tables whose rows differ between the databases `ours` and `raw` (every column, row ids
// too, values compared exactly), each with a few of the rows found on one side only, for a
// benchmark to check before it measures that both sides leave the same rows behind.
inline std::string tablasDistintas(const QString& ours, const QString& raw) {
    sqlite3* db = abreConOrden(ours, SQLITE_OPEN_READONLY);
    std::string informe;
    auto filas = [&](const std::string& sql, const std::string& titulo) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            informe += titulo + ": " + sqlite3_errmsg(db) + "\n";
            return;
        }
        int n = 0;
        std::string muestra;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (++n > 3) continue;
            muestra += "    ";
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* t = sqlite3_column_text(st, c);
                muestra += std::string(c ? "|" : "") + (t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            muestra += "\n";
        }
        sqlite3_finalize(st);
        if (n) informe += titulo + ": " + std::to_string(n) + " rows\n" + muestra;
    };
    const std::string adjunta = "ATTACH DATABASE '" + raw.toStdString() + "' AS crudo";
    sqlite3_exec(db, adjunta.c_str(), nullptr, nullptr, nullptr);
    std::vector<std::string> tablas;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite%' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tablas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& t : tablas) {
        const std::string a = "main.\"" + t + "\"", b = "crudo.\"" + t + "\"";
        filas("SELECT * FROM " + a + " EXCEPT SELECT * FROM " + b, t + " only in ours");
        filas("SELECT * FROM " + b + " EXCEPT SELECT * FROM " + a, t + " only in raw");
    }
    sqlite3_close(db);
    return informe;
}

} // namespace crudo
