// The heavy mass stock operations next to the same statements run raw on a copy of the same
// company database: the change of sale prices over 100,000 stock rows (20 warehouses of 5,000
// articles), the change of a warehouse code over 1,000,000 movements, and the regularisation of
// a count of 20,000 articles (half of them changed), each article in a transaction of its own.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "stock/OperacionesStock.h"
#include "support/EngineFixture.h"

namespace {

// qEnvironmentVariableIntValue gives 0 for a variable that is unset or not a number, so these and
// negative values take the default.
int entorno(const char* nombre, int defecto) {
    const int n = qEnvironmentVariableIntValue(nombre);
    return n > 0 ? n : defecto;
}

constexpr int kAlmacenes = 20;
// Read once, before main starts. The fixtures and the result checks use the same constants, so a
// different size stays consistent between them.
const int kArticulosPrecios = entorno("PRECIOS_ARTICULOS", 5000);
const int kMovimientos = entorno("TRASALM_MOVIMIENTOS", 1000000);
constexpr int kArticulosTraspaso = 5000;
const int kArticulosRegul = entorno("REGUL_ARTICULOS", 20000);

// Six digits with leading zeros, so codes sort as text in the order of their numbers:
// codigo("ART", 42) is "ART000042".
std::string codigo(const char* prefijo, int i) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefijo)).arg(i, 6, 10, QLatin1Char('0')).toStdString();
}

// Takes an index from 0 and gives a code from 1: almacen(0) is "01" and almacen(19) is "20".
std::string almacen(int w) { return QStringLiteral("%1").arg(w + 1, 2, 10, QLatin1Char('0')).toStdString(); }

// The temporary folder, and the database in it, last as long as this object.
struct Plantilla {
    QTemporaryDir dir;
    QString ruta;
};

// A company database built once per kind, copied before each repetition.
template <class F>
Plantilla& plantilla(std::unique_ptr<Plantilla>& p, F&& llena) {
    // Later calls get the database already built. The owner is one of the g_ pointers, which keeps
    // it alive between benchmarks.
    if (p) return *p;
    p = std::make_unique<Plantilla>();
    p->ruta = p->dir.filePath("plantilla.mdb");
    { EmpresaMotor e(p->ruta); }
    // The EmpresaMotor above lives in a block of its own, so it is gone before the raw connection
    // opens the same file to fill its tables.
    crudo::Crudo c;
    c.abre(p->ruta);
    // One transaction for the whole fill. Otherwise SQLite would commit after each inserted row, a
    // million times for the movements.
    c.exec("BEGIN");
    llena(c);
    c.exec("COMMIT");
    // copia takes just this one file, so the connection must be closed first: closing the last one
    // brings any write-ahead log back into the database.
    sqlite3_close(c.db);
    return *p;
}

// Code and name are the same text, as ?1 is used twice. Families run from F1 to F9, so article 10
// belongs to F2.
void articulos(crudo::Crudo& c, int n) {
    sqlite3_stmt* art = c.prepara("INSERT INTO Articulo (ArtCod, ArtNom, ArtFam) VALUES (?1, ?1, ?2)");
    for (int i = 0; i < n; ++i) {
        crudo::texto(art, 1, codigo("ART", i));
        crudo::texto(art, 2, "F" + std::to_string(i % 9 + 1));
        crudo::corre(art);
    }
    sqlite3_finalize(art);
}

// The caller owns the statement and must finalize it. The parameters are warehouse, article,
// current stock, average cost and sale price; the remaining columns are the same for all rows.
sqlite3_stmt* insercionAlmacen(crudo::Crudo& c) {
    return c.prepara("INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmUbi, AlmCon, AlmBen, AlmSIni, AlmSMax, "
                     "AlmSMin, AlmSAct, AlmSPenR, AlmSPenS, AlmSRes, AlmSReg, AlmPreM, AlmPreV, AlmPreU, AlmIva) "
                     "VALUES (?1, ?2, 'N', 'P1', 1, 30, 0, 100, 5, ?3, 0, 0, 0, 0, ?4, ?5, 2, 1)");
}

// Binds in the parameter order of insercionAlmacen, so the two have to change together. One
// prepared statement serves for all the rows.
void fila(sqlite3_stmt* st, const std::string& alm, const std::string& art, double stock, double medio, double pvp) {
    crudo::texto(st, 1, alm);
    crudo::texto(st, 2, art);
    sqlite3_bind_double(st, 3, stock);
    sqlite3_bind_double(st, 4, medio);
    sqlite3_bind_double(st, 5, pvp);
    crudo::corre(st);
}

std::unique_ptr<Plantilla> g_precios, g_traspaso, g_regul;

// Articles repeat 97 prices, from 1 to 1 + 96 * 0.37 = 36.52, and an article costs the same in all
// warehouses. With 20 warehouses of 5,000 articles that is 100,000 rows but few distinct prices,
// which BM_ModPreCrudoConjunto relies on for its gain.
Plantilla& precios() {
    return plantilla(g_precios, [](crudo::Crudo& c) {
        articulos(c, kArticulosPrecios);
        sqlite3_stmt* alm = insercionAlmacen(c);
        for (int w = 0; w < kAlmacenes; ++w)
            for (int i = 0; i < kArticulosPrecios; ++i) fila(alm, almacen(w), codigo("ART", i), 5, 2, 1 + (i % 97) * 0.37);
        sqlite3_finalize(alm);
    });
}

// All the rows lie in warehouse 01, the code to be changed. At the default size an article has
// 1,000,000 / 5,000 = 200 movements.
Plantilla& traspaso() {
    return plantilla(g_traspaso, [](crudo::Crudo& c) {
        articulos(c, kArticulosTraspaso);
        sqlite3_stmt* alm = insercionAlmacen(c);
        for (int i = 0; i < kArticulosTraspaso; ++i) fila(alm, "01", codigo("ART", i), 5, 2, 3);
        sqlite3_finalize(alm);
        sqlite3_stmt* his = c.prepara(
            "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisPer, HisDoc2, HisFec, "
            "HisAlm, HisRef, HisCan, HisPre, HisImp) VALUES ('C', 'A', 'A', 'ALB', '1', 'VE', 'A', 'C1', ?1, ?2, "
            "'01', ?3, 1, 2, 2)");
        for (int m = 0; m < kMovimientos; ++m) {
            crudo::texto(his, 1, std::to_string(m % 999999));
            sqlite3_bind_double(his, 2, 45292 + m % 365);
            crudo::texto(his, 3, codigo("ART", m % kArticulosTraspaso));
            crudo::corre(his);
        }
        sqlite3_finalize(his);
        // One row per article in the three other tables that carry a warehouse code, so none of
        // the five updates in BM_TrasAlmCrudo runs empty.
        sqlite3_stmt* ped = c.prepara("INSERT INTO Pedidos (PedAlm, PedArt) VALUES ('01', ?1)");
        sqlite3_stmt* pla = c.prepara("INSERT INTO PlanLin (PLCod, PLAlm, PLRef) VALUES ('P1', '01', ?1)");
        sqlite3_stmt* sal = c.prepara("INSERT INTO SalAnuRef (SalRAno, SalRPre, SalRAlm, SalRArt) VALUES ('2024', 'A', '01', ?1)");
        for (int i = 0; i < kArticulosTraspaso; ++i)
            for (sqlite3_stmt* st : {ped, pla, sal}) {
                crudo::texto(st, 1, codigo("ART", i));
                crudo::corre(st);
            }
        for (sqlite3_stmt* st : {ped, pla, sal}) sqlite3_finalize(st);
    });
}

// Warehouse 01 holds a stock of 10, and @REGUL holds the count: 7 for odd articles, 10 for even
// ones, at the same cost. The odd ones differ, which is size / 2 rounded down (5 articles give 2),
// as the checks expect.
Plantilla& regul() {
    return plantilla(g_regul, [](crudo::Crudo& c) {
        articulos(c, kArticulosRegul);
        sqlite3_stmt* alm = insercionAlmacen(c);
        for (int i = 0; i < kArticulosRegul; ++i) {
            fila(alm, "01", codigo("ART", i), 10, 2, 3);
            fila(alm, "@REGUL", codigo("ART", i), i % 2 ? 7 : 10, 2, 3);
        }
        sqlite3_finalize(alm);
    });
}

QString copia(const Plantilla& p, const QTemporaryDir& dir) {
    const QString ruta = dir.filePath("gesvornw.mdb");
    // QFile::copy does not overwrite an existing file, so an old copy has to go first.
    QFile::remove(ruta);
    QFile::copy(p.ruta, ruta);
    return ruta;
}

// Runs `nuestro` on a copy opened as the session's company, `crudo` on a raw copy.
template <class F>
void conEmpresa(benchmark::State& state, Plantilla& p, F&& trabajo) {
    for (auto _ : state) {
        // Copying and opening are left out of the time. A fresh copy is needed in each iteration
        // because the work changes its own input: a second warehouse change would find no rows
        // left under 01.
        state.PauseTiming();
        QTemporaryDir dir;
        // The workloads take no database: they reach this one through db::sesion(). Declared after
        // `dir`, it is also destroyed before the folder.
        auto e = std::make_unique<EmpresaMotor>(copia(p, dir));
        state.ResumeTiming();
        if (!trabajo()) {
            // Marks the run as failed instead of reporting a time for wrong work. The library
            // expects the loop to be left after this call.
            state.SkipWithError("wrong result");
            break;
        }
        state.PauseTiming();
        // Closed while the clock is stopped, so closing is not charged to the operation.
        e.reset();
        state.ResumeTiming();
    }
}

template <class F>
void enCrudo(benchmark::State& state, Plantilla& p, F&& trabajo) {
    for (auto _ : state) {
        // The same preparation as in conEmpresa, also untimed, but the workload receives a plain
        // SQLite connection and the session is not involved.
        state.PauseTiming();
        QTemporaryDir dir;
        crudo::Crudo c;
        c.abre(copia(p, dir));
        state.ResumeTiming();
        if (!trabajo(c)) {
            state.SkipWithError("wrong result");
            break;
        }
        state.PauseTiming();
        // Closes the connection for workloads that leave it open, such as BM_TrasAlmCrudo. The
        // others set c.db to null, for which sqlite3_close does nothing.
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
}

// Rounds to cents, with halves going away from zero: 1.507 becomes 1.51.
double redondea2(double v) { return std::round(v * 100) / 100; }

// ---- sale prices -------------------------------------------------------------------------------

void BM_ModPre(benchmark::State& state) {
    conEmpresa(state, precios(), [] {
        stock::ParametrosPrecios p;
        // The upper bound sorts after all the codes in the template, so the three ranges take in
        // the whole warehouse table and the row count can be checked against its full size.
        p.codigos = {"", "zzzzzz"};
        p.articulos = {"", "zzzzzz"};
        p.familias = {"", "zzzzzz"};
        p.porcentaje = 10.0f;
        return stock::ProcesoCboPrecios(db::sesion().dbEmpresa, stock::CambioPrecio::ModPre, p).filas
               == kAlmacenes * kArticulosPrecios;
    });
}

// The same: the articles' families read, the rows in range read in key order, each price
// varied and written back, in one transaction.
void BM_ModPreCrudo(benchmark::State& state) {
    enCrudo(state, precios(), [](crudo::Crudo& c) {
        sqlite3_stmt* art = c.prepara("SELECT ArtCod, ArtFam, ArtNom FROM Articulo WHERE ArtCod >= '' AND ArtCod <= 'zzzzzz'");
        sqlite3_stmt* lee = c.prepara(
            "SELECT AlmCod, AlmArt, AlmPreV FROM Almacen WHERE AlmCod >= '' AND AlmCod <= 'zzzzzz' AND AlmArt >= '' "
            "AND AlmArt <= 'zzzzzz' ORDER BY AlmCod, AlmArt");
        sqlite3_stmt* upd = c.prepara("UPDATE Almacen SET AlmPreV = ?1 WHERE AlmCod = ?2 AND AlmArt = ?3");
        // Takes the write lock before reading, so the prices cannot be changed by another
        // connection between the read and the updates.
        c.exec("BEGIN IMMEDIATE");
        // Serves as a filter below: a stock row whose article is not in this map is skipped, as an
        // inner join would do.
        std::unordered_map<std::string, std::string> familias;
        while (sqlite3_step(art) == SQLITE_ROW)
            familias[reinterpret_cast<const char*>(sqlite3_column_text(art, 0))] =
                reinterpret_cast<const char*>(sqlite3_column_text(art, 1));
        // Holds copies of the texts, because the pointers from sqlite3_column_text are good only
        // until the next step.
        struct Cambio {
            std::string alm, art;
            double v;
        };
        // The changes are collected first and written afterwards, so no row is updated while the
        // SELECT is still walking the table.
        std::vector<Cambio> cambios;
        while (sqlite3_step(lee) == SQLITE_ROW) {
            std::string a = reinterpret_cast<const char*>(sqlite3_column_text(lee, 1));
            if (!familias.count(a)) continue;
            const double v = sqlite3_column_double(lee, 2);
            // A price of 1.37 becomes 1.37 + 0.137 = 1.507, stored as 1.51. `a` can be moved here
            // because its lookup is already done.
            cambios.push_back({reinterpret_cast<const char*>(sqlite3_column_text(lee, 0)), std::move(a),
                               redondea2(v + v * double(10.0f) / 100)});
        }
        for (const Cambio& x : cambios) {
            sqlite3_bind_double(upd, 1, x.v);
            crudo::texto(upd, 2, x.alm);
            crudo::texto(upd, 3, x.art);
            crudo::corre(upd);
        }
        c.exec("COMMIT");
        crudo::cierra(c.db, {art, lee, upd});
        // The connection went to crudo::cierra together with its statements, so the pointer is
        // cleared to keep enCrudo from closing it again.
        c.db = nullptr;
        return int(cambios.size()) == kAlmacenes * kArticulosPrecios;
    });
}

// The same statements as ours, raw: the rows in range read in key order with their article's
// name (its family in range), each distinct old price varied once, the old and new prices put
// in a table of the connection's own, and one UPDATE of the rows in range whose article is in
// the family range, in one transaction.
void BM_ModPreCrudoConjunto(benchmark::State& state) {
    enCrudo(state, precios(), [](crudo::Crudo& c) {
        c.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* lee = c.prepara(
            "SELECT AlmCod, AlmArt, AlmPreV, ArtNom FROM Almacen INNER JOIN Articulo ON ArtCod = AlmArt WHERE "
            "AlmCod >= '' AND AlmCod <= 'zzzzzz' AND AlmArt >= '' AND AlmArt <= 'zzzzzz' AND ((ArtFam >= '' AND "
            "ArtFam <= 'zzzzzz') OR (ArtFam IS NULL AND 1 = 1)) ORDER BY AlmCod, AlmArt");
        // From old price to new, keyed by the exact value read. The 100,000 rows need at most 97
        // entries, so the rounding is worked out once per distinct price.
        std::unordered_map<double, double> variacion;
        int leidas = 0;
        while (sqlite3_step(lee) == SQLITE_ROW) {
            const double v = sqlite3_column_double(lee, 2);
            auto it = variacion.find(v);
            if (it == variacion.end()) it = variacion.emplace(v, redondea2(v + v * double(10.0f) / 100)).first;
            // A new price below zero ends the work as a wrong result. Prices here start at 1 and
            // rise, so it does not happen with this data.
            if (it->second < 0) return false;
            ++leidas;
        }
        sqlite3_reset(lee);
        // The primary key gives the UPDATE an index to find the old price by. The table is
        // temporary, so it stays out of the company database.
        c.exec("CREATE TEMP TABLE Variacion (Antes REAL PRIMARY KEY, Despues REAL)");
        sqlite3_stmt* ins = c.prepara("INSERT INTO temp.Variacion (Antes, Despues) VALUES (?1, ?2)");
        for (const auto& [antes, despues] : variacion) {
            sqlite3_bind_double(ins, 1, antes);
            sqlite3_bind_double(ins, 2, despues);
            crudo::corre(ins);
        }
        // The WHERE must let through no row that the SELECT left out: its price would be missing
        // from Variacion and the subquery would set it to NULL. A NULL price is looked up as 0,
        // which is also what sqlite3_column_double gave when it was read.
        c.exec("UPDATE Almacen SET AlmPreV = (SELECT Despues FROM temp.Variacion WHERE Antes = CASE WHEN "
               "typeof(Almacen.AlmPreV) IN ('integer', 'real') THEN Almacen.AlmPreV ELSE 0 END) WHERE AlmCod >= '' "
               "AND AlmCod <= 'zzzzzz' AND AlmArt >= '' AND AlmArt <= 'zzzzzz' AND EXISTS (SELECT ArtCod FROM "
               "Articulo WHERE ArtCod = Almacen.AlmArt AND ((ArtFam >= '' AND ArtFam <= 'zzzzzz') OR (ArtFam IS "
               "NULL AND 1 = 1)))");
        // Read straight after the UPDATE, before another statement can replace the count.
        const int escritas = sqlite3_changes(c.db);
        c.exec("DROP TABLE temp.Variacion");
        c.exec("COMMIT");
        crudo::cierra(c.db, {lee, ins});
        c.db = nullptr;
        // Checks both halves: all rows were read, and the single UPDATE touched the same number.
        return leidas == kAlmacenes * kArticulosPrecios && escritas == leidas;
    });
}

// ---- warehouse code change ---------------------------------------------------------------------

void BM_TrasAlm(benchmark::State& state) {
    conEmpresa(state, traspaso(), [] {
        // Changes 01 to 99 for the whole article range. At the default size that means 1,000,000
        // movements and 5,000 rows in each of four other tables.
        stock::RecodificaAlmacenes(db::sesion().dbEmpresa, {"01", "99", {"", "zzzzzz"}});
        return true;
    });
}

// The same five updates in one transaction.
void BM_TrasAlmCrudo(benchmark::State& state) {
    enCrudo(state, traspaso(), [](crudo::Crudo& c) {
        c.exec("BEGIN IMMEDIATE");
        // The article range is part of each WHERE, as the application's call passes one too. The
        // last update also asks for SalRPre = 'A', the value the template writes.
        for (const char* sql :
             {"UPDATE Almacen SET AlmCod = '99' WHERE AlmCod = '01' AND AlmArt >= '' AND AlmArt <= 'zzzzzz'",
              "UPDATE Histo SET HisAlm = '99' WHERE HisAlm = '01' AND HisRef >= '' AND HisRef <= 'zzzzzz'",
              "UPDATE Pedidos SET PedAlm = '99' WHERE PedAlm = '01' AND PedArt >= '' AND PedArt <= 'zzzzzz'",
              "UPDATE PlanLin SET PLAlm = '99' WHERE PLAlm = '01' AND PLRef >= '' AND PLRef <= 'zzzzzz'",
              "UPDATE SalAnuRef SET SalRAlm = '99' WHERE SalRAlm = '01' AND SalRArt >= '' AND SalRArt <= 'zzzzzz' "
              "AND SalRPre = 'A'"})
            c.exec(sql);
        c.exec("COMMIT");
        return true;
    });
}

// ---- regularisation ----------------------------------------------------------------------------

void BM_Regularizacion(benchmark::State& state) {
    conEmpresa(state, regul(), [] {
        const auto r = stock::ActualizaRegularizacion(db::sesion().dbEmpresa, "01", QDate(2024, 6, 30), "OP1");
        // All counted articles must be processed, but a movement is expected only for the half
        // whose count differs.
        return r.articulos == kArticulosRegul && r.movimientos == kArticulosRegul / 2;
    });
}

// The same: the work rows read, then per article in its own transaction the stock row read,
// changed and its movement written when the count differs, and the work row deleted.
void BM_RegularizacionCrudo(benchmark::State& state) {
    enCrudo(state, regul(), [](crudo::Crudo& c) {
        sqlite3_stmt* trabajo = c.prepara(
            "SELECT AlmArt, AlmSAct, AlmPreM, AlmUbi FROM Almacen WHERE AlmCod = '@REGUL' ORDER BY AlmArt");
        sqlite3_stmt* actual = c.prepara("SELECT AlmSAct, AlmPreM, AlmUbi FROM Almacen WHERE AlmCod = '01' AND AlmArt = ?1");
        sqlite3_stmt* upd = c.prepara("UPDATE Almacen SET AlmSAct = ?1, AlmPreM = ?2 WHERE AlmCod = '01' AND AlmArt = ?3");
        sqlite3_stmt* art = c.prepara("SELECT ArtFam, ArtNom FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* his = c.prepara(
            "INSERT INTO Histo (HisTip, HisEst, HisDef, HisLin, HisFec, HisFec2, HisTMov, HisTex, HisMat, HisDoc2, "
            "HisSer, HisAge, HisZon, HisApl, HisPer2, HisPer, HisFam, HisTLin, HisDes, HisAlm, HisRef, HisCan, HisAct, "
            "HisPre, HisMed, HisImp, HisDto, HisCom, HisIva, HisRec) VALUES ('I', 'A', 'A', 'INI', 45473, 45473, 'RA', "
            "'', '', '', '', '', '', '', '', 'OP1', ?1, '1', ?2, '01', ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, 0, 0)");
        sqlite3_stmt* borra = c.prepara("DELETE FROM Almacen WHERE AlmCod = '@REGUL' AND AlmArt = ?1");
        // A work row in memory: the article with its counted stock and its cost.
        struct Fila {
            std::string art;
            double stock, coste;
        };
        // All the work rows are loaded first, since the loop below deletes them from the table
        // this SELECT reads.
        std::vector<Fila> filas;
        while (sqlite3_step(trabajo) == SQLITE_ROW)
            filas.push_back({reinterpret_cast<const char*>(sqlite3_column_text(trabajo, 0)),
                             sqlite3_column_double(trabajo, 1), sqlite3_column_double(trabajo, 2)});
        int movimientos = 0;
        for (const Fila& f : filas) {
            // One transaction per article, so its stock, movement and work row change together or
            // not at all. At the default size this means 20,000 commits.
            c.exec("BEGIN IMMEDIATE");
            crudo::texto(actual, 1, f.art);
            // An article with no stock row in warehouse 01 gets no update and no movement; its
            // work row is still deleted.
            if (sqlite3_step(actual) == SQLITE_ROW) {
                // The old values are taken before the reset, which ends access to the columns.
                // They are needed later for the movement.
                const double stock = sqlite3_column_double(actual, 0), coste = sqlite3_column_double(actual, 1);
                sqlite3_reset(actual);
                // An even article compares 10 with 10 and cost 2 with 2 and is left alone; an odd
                // one has 10 against 7 and is written.
                if (stock != f.stock || coste != f.coste) {
                    sqlite3_bind_double(upd, 1, f.stock);
                    sqlite3_bind_double(upd, 2, f.coste);
                    crudo::texto(upd, 3, f.art);
                    crudo::corre(upd);
                    crudo::texto(art, 1, f.art);
                    if (sqlite3_step(art) == SQLITE_ROW) {
                        // Copied into strings before the reset, which would leave the column
                        // pointers dangling.
                        const std::string fam = reinterpret_cast<const char*>(sqlite3_column_text(art, 0));
                        const std::string nom = reinterpret_cast<const char*>(sqlite3_column_text(art, 1));
                        sqlite3_reset(art);
                        crudo::texto(his, 1, fam);
                        crudo::texto(his, 2, nom);
                        crudo::texto(his, 3, f.art);
                        // The movement carries the counted stock, not the difference, next to the
                        // stock it replaces. For article 1 that is 7 counted, 10 before, cost 2
                        // both new and old, and an amount of 2 * 7 = 14.
                        sqlite3_bind_double(his, 4, f.stock);
                        sqlite3_bind_double(his, 5, stock);
                        sqlite3_bind_double(his, 6, f.coste);
                        sqlite3_bind_double(his, 7, coste);
                        sqlite3_bind_double(his, 8, f.coste * f.stock);
                        crudo::corre(his);
                        ++movimientos;
                    } else {
                        sqlite3_reset(art);
                    }
                }
            } else {
                sqlite3_reset(actual);
            }
            // Done for changed and unchanged articles alike, so the rows left under @REGUL are
            // those still to be processed.
            crudo::texto(borra, 1, f.art);
            crudo::corre(borra);
            c.exec("COMMIT");
        }
        crudo::cierra(c.db, {trabajo, actual, upd, art, his, borra});
        c.db = nullptr;
        return movimientos == kArticulosRegul / 2;
    });
}

}  // namespace

// Real time rather than CPU time, so that waiting for the disk counts, which matters for work made
// of commits.
BENCHMARK(BM_ModPre)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ModPreCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ModPreCrudoConjunto)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_TrasAlm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_TrasAlmCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Regularizacion)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_RegularizacionCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Pairs the benchmarks by name. BM_ModPre appears in two pairs, against the row-by-row version
    // and against the set-based one.
    bench::razon("modificación de precios: 100.000 filas de almacén (20 almacenes, 5.000 artículos)", "BM_ModPre",
                 "BM_ModPreCrudo");
    bench::razon("modificación de precios: las mismas sentencias de conjunto en crudo", "BM_ModPre",
                 "BM_ModPreCrudoConjunto");
    bench::razon("cambio de código de almacén: 1.000.000 de movimientos", "BM_TrasAlm", "BM_TrasAlmCrudo");
    bench::razon("regularización de 20.000 artículos (10.000 cambiados)", "BM_Regularizacion",
                 "BM_RegularizacionCrudo");
    const int r = bench::ejecuta(argc, argv);
    // Releases the templates and their folders here, while the application object still exists,
    // instead of leaving them to the destruction of globals after main.
    g_precios.reset();
    g_traspaso.reset();
    g_regul.reset();
    return r;
}
