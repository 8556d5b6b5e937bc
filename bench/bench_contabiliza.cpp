// Posting 100,000 document lines, each in its own transaction (stock, customer, series, zone
// and a two-level family chain), next to the same row updates issued as raw SQLite
// statements: on plain tables holding just the columns posted (BM_SqliteCrudo), and on the
// company database itself, whose rows are much wider (BM_SqliteCrudoEmpresa). The raw side
// reads each row it updates first, seeking by the same keys as the engine (the family chain
// through the parent code read from the family row).

#include <benchmark/benchmark.h>

#include "Ratio.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "CrudoSqlite.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Collation.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

// CONTABILIZA_LINEAS sets a smaller run (for a profiler); the figures that count use 100,000.
const int kLineas = [] {
    // An unset or non-numeric variable reads as 0, so it falls back to 100,000 lines, and so does
    // a negative value.
    const int n = qEnvironmentVariableIntValue("CONTABILIZA_LINEAS");
    return n > 0 ? n : 100000;
}();
constexpr int kArticulos = 200;
constexpr int kClientes = 50;

// The index wraps round the articles and is padded to five digits, so 207 gives ART00007. The same
// function names the rows at setup and the lines posted, so the lookups find them.
QString articulo(int i) {
    return QStringLiteral("ART%1").arg(i % kArticulos, 5, 10, QLatin1Char('0'));
}
QString cliente(int i) {
    return QStringLiteral("C%1").arg(i % kClientes, 4, 10, QLatin1Char('0'));
}

// Starting rows for both the engine run and the raw run on the company database. They go in under
// one transaction, so the setup does not pay for a commit per row.
void preparaEmpresa(EmpresaMotor& e) {
    auto& db = engine::baseEmpresa();
    dao::Transaction t(db);
    // At the default size an article is drawn on 500 times, 2 units each, which takes 1,000 from a
    // stock of 1,000,000 and never brings it near zero.
    for (int i = 0; i < kArticulos; ++i)
        e.alta("Almacen", {{"AlmCod", "A1"},
                           {"AlmArt", articulo(i)},
                           {"AlmSer", "N"},
                           {"AlmSAct", 1e6},
                           {"AlmPreM", 3.0}});
    for (int i = 0; i < kClientes; ++i)
        e.alta("Clientes", {{"CliCod", cliente(i)}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    // F1 names F0 as its parent and F0 names none, so the chain a posting climbs has exactly two
    // levels.
    e.alta("Familias", {{"FamCod", "F1"}, {"FamSup", "F0"}});
    e.alta("Familias", {{"FamCod", "F0"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    t.commit();
}

// Builds a fresh company for the iteration with the clock stopped, then times nothing but the
// posting loop.
void BM_ContabilizaLinea(benchmark::State& state) {
    // Message boxes are answered OK by this handler, so the run does not wait for a user.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa(*empresa);
        engine::ContextoContable ctx;
        ctx.programa = QStringLiteral("PCABECE");
        ctx.modoRiesgo = -1;
        engine::LineaHisto l;
        l.HisTip = "C";
        l.HisEst = "A";
        l.HisLin = "ALB";
        l.HisTLin = "1";
        l.HisTMov = "SF";
        l.HisSer = "A";
        l.HisZon = "Z1";
        l.HisFam = "F1";
        l.HisAlm = "A1";
        // These amounts must agree with the constants bound on the raw side: 2 units at 10 make 20
        // of sales, and 2 at a cost of 3 make 6.
        l.HisCan = 2;
        l.HisPre = 10;
        l.HisImp = 20;
        l.HisMed = 3;
        state.ResumeTiming();
        // The line is reused and only its article and customer change, so building it adds little
        // to the time measured.
        for (int i = 0; i < kLineas; ++i) {
            l.HisRef = articulo(i);
            l.HisPer = cliente(i);
            if (!engine::ContabilizaLinea(l, 1, 1 + i % 12, ctx))
                state.SkipWithError("posting refused");
        }
        // Closing the company is left out of the measured time.
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineas);
    vb::setMsgBoxHandler({});
}

// ---- the same row updates as raw SQLite statements ---------------------------------------

using crudo::Crudo;

// Returns twelve column definitions, each led by a comma so that they can follow an earlier
// column: AlmUS gives ", AlmUS1 REAL DEFAULT 0" up to AlmUS12. The default matters because the
// inserts omit these columns, and adding to NULL in SQL leaves NULL.
std::string bloque(const char* prefijo) {
    std::string s;
    for (int m = 1; m <= 12; ++m)
        s += std::string(", ") + prefijo + std::to_string(m) + " REAL DEFAULT 0";
    return s;
}

// For statements that return no rows. The reset at the end is what lets the statement be bound and
// stepped again.
void run(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("step failed");
    sqlite3_reset(st);
}

// Reads the row a key seeks, every column of it, as the engine reads the rows it posts to;
// returns the text of column `devuelve` (or "").
std::string lee(sqlite3_stmt* st, std::initializer_list<const char*> claves, int devuelve = -1) {
    // SQLite numbers its parameters from 1, in the order the keys are given.
    int i = 1;
    for (const char* k : claves)
        sqlite3_bind_text(st, i++, k, -1, SQLITE_TRANSIENT);
    std::string out;
    // A missing row must stop the run, because the UPDATE that follows would match nothing and
    // still succeed.
    if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("row not found");
    double suma = 0;
    // Asking for the value of each column makes SQLite decode the whole row; the sum and the
    // DoNotOptimize calls keep the compiler from dropping those reads.
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            // The text is copied here because SQLite's pointer does not outlive the reset below.
            if (c == devuelve) out = t;
            benchmark::DoNotOptimize(t);
        } else {
            suma += sqlite3_column_double(st, c);
        }
    }
    benchmark::DoNotOptimize(suma);
    sqlite3_reset(st);
    return out;
}

// The plain tables: the key and the posted columns only.
void creaTablasSimples(Crudo& c) {
    // The two-part primary key provides the index through which both the SELECT and the UPDATE
    // seek the stock row.
    c.exec(("CREATE TABLE Almacen (AlmCod TEXT, AlmArt TEXT, AlmSAct REAL" + bloque("AlmUS") +
            bloque("AlmPS") + ", PRIMARY KEY (AlmCod, AlmArt))")
               .c_str());
    c.exec(("CREATE TABLE Clientes (CliCod TEXT PRIMARY KEY, CliRie2A REAL DEFAULT 0" +
            bloque("CliVen") + bloque("CliCos") + ")")
               .c_str());
    c.exec(("CREATE TABLE Series (SerCod TEXT PRIMARY KEY" + bloque("SerVen") +
            bloque("SerCos") + ")")
               .c_str());
    c.exec(("CREATE TABLE Zonas (ZonCod TEXT PRIMARY KEY" + bloque("ZonVen") +
            bloque("ZonCos") + ")")
               .c_str());
    c.exec(("CREATE TABLE Familias (FamCod TEXT PRIMARY KEY, FamSup TEXT" + bloque("FamVen") +
            bloque("FamCos") + ")")
               .c_str());
    // One transaction round the inserts keeps the setup short.
    c.exec("BEGIN");
    for (int i = 0; i < kArticulos; ++i)
        c.exec(("INSERT INTO Almacen (AlmCod, AlmArt, AlmSAct) VALUES ('A1', '" +
                articulo(i).toStdString() + "', 1000000)")
                   .c_str());
    for (int i = 0; i < kClientes; ++i)
        c.exec(("INSERT INTO Clientes (CliCod) VALUES ('" + cliente(i).toStdString() + "')")
                   .c_str());
    c.exec("INSERT INTO Series (SerCod) VALUES ('A'); INSERT INTO Zonas (ZonCod) VALUES "
           "('Z1'); INSERT INTO Familias (FamCod, FamSup) VALUES ('F1', 'F0'), ('F0', '')");
    c.exec("COMMIT");
}

// Body shared by the two raw benchmarks. The flag chooses only how the database is built; the
// statements and the timed loop are the same, so their difference comes from the tables.
void corre(benchmark::State& state, bool empresa) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Crudo c;
        const QString ruta = dir.filePath("crudo.db");
        // The engine object lives in this inner block so that it is destroyed before the raw
        // connection opens the same file.
        if (empresa) {
            // The same rows the posting benchmark starts from, built through the engine.
            EmpresaMotor e(ruta);
            preparaEmpresa(e);
        }
        c.abre(ruta);
        if (!empresa) creaTablasSimples(c);
        // Thirteen slots let the month, 1 to 12, be the index directly; slot 0 is not used.
        sqlite3_stmt* alm[13];
        sqlite3_stmt* cli[13];
        sqlite3_stmt* ser[13];
        sqlite3_stmt* zon[13];
        sqlite3_stmt* fam[13];
        // A column name cannot be a bound parameter, so each month needs its own statement.
        // Preparing them here keeps SQL parsing out of the timed loop.
        for (int m = 1; m <= 12; ++m) {
            const std::string n = std::to_string(m);
            // The quantity in ?1 serves twice: it is taken from the stock and added to the month's
            // units.
            alm[m] = c.prepara("UPDATE Almacen SET AlmSAct = AlmSAct - ?1, AlmUS" + n + " = AlmUS" +
                               n + " + ?1, AlmPS" + n + " = AlmPS" + n +
                               " + ?2 WHERE AlmCod = ?3 AND AlmArt = ?4");
            cli[m] =
                c.prepara("UPDATE Clientes SET CliRie2A = CliRie2A + ?1, CliVen" + n + " = CliVen" +
                          n + " + ?1, CliCos" + n + " = CliCos" + n + " + ?2 WHERE CliCod = ?3");
            ser[m] = c.prepara("UPDATE Series SET SerVen" + n + " = SerVen" + n + " + ?1, SerCos" +
                               n + " = SerCos" + n + " + ?2 WHERE SerCod = ?3");
            zon[m] = c.prepara("UPDATE Zonas SET ZonVen" + n + " = ZonVen" + n + " + ?1, ZonCos" +
                               n + " = ZonCos" + n + " + ?2 WHERE ZonCod = ?3");
            fam[m] = c.prepara("UPDATE Familias SET FamVen" + n + " = FamVen" + n +
                               " + ?1, FamCos" + n + " = FamCos" + n + " + ?2 WHERE FamCod = ?3");
        }
        // Each posted line seeks its rows by the same keys as the engine before it updates them.
        sqlite3_stmt* leeAlm = c.prepara("SELECT * FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* leeCli = c.prepara("SELECT * FROM Clientes WHERE CliCod = ?1");
        sqlite3_stmt* leeSer = c.prepara("SELECT * FROM Series WHERE SerCod = ?1");
        sqlite3_stmt* leeZon = c.prepara("SELECT * FROM Zonas WHERE ZonCod = ?1");
        sqlite3_stmt* leeFam = c.prepara("SELECT * FROM Familias WHERE FamCod = ?1");
        // The position of FamSup under SELECT * differs between the plain and the company table,
        // so it is looked up by name.
        int famSup = 0;
        for (; famSup < sqlite3_column_count(leeFam); ++famSup)
            if (std::string(sqlite3_column_name(leeFam, famSup)) == "FamSup") break;
        // IMMEDIATE takes the write lock at the start, so the rows read cannot be changed by
        // another writer before they are updated.
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        state.ResumeTiming();
        for (int i = 0; i < kLineas; ++i) {
            const int m = 1 + i % 12;
            const std::string art = articulo(i).toStdString();
            const std::string cl = cliente(i).toStdString();
            run(begin);
            lee(leeAlm, {"A1", art.c_str()});
            lee(leeCli, {cl.c_str()});
            lee(leeSer, {"A"});
            lee(leeZon, {"Z1"});
            // The parent's code comes from the row just read, F0 for F1, and leads to the second
            // family read.
            const std::string sup = lee(leeFam, {"F1"}, famSup);
            lee(leeFam, {sup.c_str()});
            sqlite3_bind_double(alm[m], 1, 2);
            sqlite3_bind_double(alm[m], 2, 20);
            sqlite3_bind_text(alm[m], 3, "A1", -1, SQLITE_STATIC);
            // The article text is copied by SQLite, while the literal above can be bound without a
            // copy.
            sqlite3_bind_text(alm[m], 4, art.c_str(), -1, SQLITE_TRANSIENT);
            run(alm[m]);
            sqlite3_bind_double(cli[m], 1, 20);
            sqlite3_bind_double(cli[m], 2, 6);
            sqlite3_bind_text(cli[m], 3, cl.c_str(), -1, SQLITE_TRANSIENT);
            run(cli[m]);
            // These four updates share one parameter layout. The family statement appears twice,
            // for F1 and then for its parent F0, which works because run resets it in between.
            for (auto [st, cod] : {std::pair{ser[m], "A"}, std::pair{zon[m], "Z1"},
                                   std::pair{fam[m], "F1"}, std::pair{fam[m], "F0"}}) {
                sqlite3_bind_double(st, 1, 20);
                sqlite3_bind_double(st, 2, 6);
                sqlite3_bind_text(st, 3, cod, -1, SQLITE_STATIC);
                run(st);
            }
            run(commit);
        }
        state.PauseTiming();
        // Statements are finalized before the connection, since sqlite3_close refuses to close
        // while any remain.
        for (int m = 1; m <= 12; ++m)
            for (sqlite3_stmt* st : {alm[m], cli[m], ser[m], zon[m], fam[m]})
                sqlite3_finalize(st);
        for (sqlite3_stmt* st : {leeAlm, leeCli, leeSer, leeZon, leeFam})
            sqlite3_finalize(st);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineas);
}

void BM_SqliteCrudo(benchmark::State& state) {
    corre(state, false);
}

void BM_SqliteCrudoEmpresa(benchmark::State& state) {
    corre(state, true);
}

} // namespace

// One iteration is already a full run of lines, repeated three times. Real time is used because
// CPU time would leave out the waits for the disk at each commit.
BENCHMARK(BM_ContabilizaLinea)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_SqliteCrudo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_SqliteCrudoEmpresa)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The pair is set before the benchmarks run, and the names must match the registered
    // functions.
    bench::razon("contabilizar " + std::to_string(kLineas) + " líneas de documento, una transacción cada una",
                 "BM_ContabilizaLinea", "BM_SqliteCrudoEmpresa");
    return bench::ejecuta(argc, argv);
}
