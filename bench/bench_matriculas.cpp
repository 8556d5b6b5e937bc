// The serial-number runs over the movement history: the list of FQryMat (every serial line into
// the user's work rows, then every serial judged) and the write-back of FPunMat's automatic
// ticking, over 200,000 serial lines (MATRICULAS_BENCH_LINEAS), each next to the same work done
// with raw SQLite statements written out here.

#define APP_SOURCE_DIR ""
#include "reports/ReportsFixture.h"

#include "platform/db/Dao.h"
#include "stock/Matriculas.h"

#include "CrudoSqlite.h"
#include "Ratio.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

// An unset, non-numeric, zero or negative value gives the default of 200,000 lines, which at four
// lines per serial makes 50,000 serials.
int lineas() {
    const char* env = std::getenv("MATRICULAS_BENCH_LINEAS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 200000;
}

// One database file with two connections: `empresa`, also set as the session's company for the
// stock functions, and `raw` for the hand-written statements. Work rows written through one are
// read through the other.
struct Fixture {
    QTemporaryDir tmp;
    dao::Database empresa;
    sqlite3* raw = nullptr;
    QString ruta;

    Fixture() {
        ruta = tmp.filePath(QStringLiteral("gesvornw.mdb"));
        empresa = fixture::createDatabase(ruta, db::BaseDatos::Empresa, QString());
        db::sesion().dbEmpresa = empresa;
        db::sesion().UsuarioActual = QStringLiteral("PEPE");
        dao::Transaction t(empresa);
        // Four lines per serial in 4 warehouses and 500 articles: bought, sold, and either sold
        // again (wrong), credited (in stock) or ordered (settled).
        empresa.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                "INSERT INTO Histo (HisTip, HisDef, HisEst, HisTLin, HisTMov, HisLin, HisSer, HisPer, HisDoc1, HisDoc2, "
                "HisFec, HisFec2, HisAlm, HisRef, HisMat, HisCan, HisPre, HisPun) "
                "SELECT CASE i % 4 WHEN 0 THEN 'P' ELSE 'C' END, 'A', 'A', '1', "
                "CASE i % 4 WHEN 0 THEN 'EP' WHEN 1 THEN 'SF' WHEN 2 THEN (CASE (i / 4) % 3 WHEN 0 THEN 'SF' "
                "WHEN 1 THEN 'SF' ELSE 'PC' END) ELSE 'PC' END, 'ALB', '01', printf('C%05d', i % 3000), '     1', "
                "printf('%6d', i / 4), '2026-06-01', '2027-06-01', printf('A%d', (i / 4) % 4), printf('ART%04d', (i / 4) % 500), "
                "printf('M%08d', i / 4), CASE WHEN i % 4 = 2 AND (i / 4) % 3 = 1 THEN -1 ELSE 1 END, 10, 0 FROM c"),
            {lineas() - 1});
        t.commit();
        // Opened once the history is committed, so the raw connection sees it.
        raw = crudo::abreConOrden(ruta, SQLITE_OPEN_READWRITE);
    }
    // Runs before the members are destroyed, so the connection closes while the folder still
    // exists.
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture() {
    // Built on first use, before the timed loop of whichever benchmark comes first, and kept for
    // the others.
    static Fixture f;
    return f;
}

// Stops the program on any SQL error, so no figures are printed for work that was not done. The
// message belongs to SQLite and is released with sqlite3_free.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        sqlite3_free(error);
        std::abort();
    }
}

// The list of FQryMat opened from the menu: the user's rows emptied, every serial line listed,
// every serial judged.
void BM_ListaMatriculas(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Part of the timed work, as in the raw version, which also empties the user's rows first.
        f.empresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = 'PEPE'"));
        state.counters["filas"] = stock::CargaHistoricoMatriculas({}, {}, {QStringLiteral("QRYMAT"), true, true});
        stock::PunteaGruposMatriculas(QStringLiteral("QRYMAT"));
    }
}

// Movement types that bring goods in and, below, those that take them out. A type in neither list,
// such as the PC lines of the fixture, adds nothing to the sums.
const char* const kEntrada = "HisTMov IN ('ED','EV','ER','EP','ET','EA','EB')";
const char* const kSalida = "HisTMov IN ('SD','SC','SV','SA','SR','ST','SB','SF')";

// Builds the condition that picks the work rows whose serial meets `condicion`, where {E} stands
// for units in and {S} for units out. The work rows supply just the keys: the sums run over all
// history lines of the same warehouse, article and serial.
std::string juicio(const char* condicion) {
    // A negative quantity counts on the opposite side as a positive one. A serial with EP 1, SF 1
    // and SF -1 gets {E} = 2 and {S} = 1: neither equal nor oversold, so still in stock.
    const std::string e = std::string("SUM(CASE WHEN ") + kEntrada + " AND HisCan >= 0 THEN HisCan WHEN " + kSalida +
                          " AND HisCan < 0 THEN -HisCan ELSE 0 END)";
    const std::string s = std::string("SUM(CASE WHEN ") + kSalida + " AND HisCan >= 0 THEN HisCan WHEN " + kEntrada +
                          " AND HisCan < 0 THEN -HisCan ELSE 0 END)";
    std::string c = condicion;
    // Replaces repeated marks too, since {S} appears twice in the ticking rule. The loop ends
    // because the inserted sums contain no marks themselves.
    for (const auto& [de, a] : {std::pair{"{E}", e}, std::pair{"{S}", s}})
        for (size_t p; (p = c.find(de)) != std::string::npos;) c.replace(p, 3, a);
    return "(EtiAlm, EtiRef, EtiMat) IN (SELECT HisAlm, HisRef, HisMat FROM Histo WHERE (HisAlm, HisRef, HisMat) IN "
           "(SELECT EtiAlm, EtiRef, EtiMat FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'QRYMAT') "
           "GROUP BY HisAlm, HisRef, HisMat HAVING " +
           c + ")";
}

void BM_ListaMatriculasCruda(benchmark::State& state) {
    Fixture& f = fixture();
    // The quantity keeps its sign here, unlike in juicio: an SF line of -1 is listed as -1 out.
    // The memo joins line type, two-character series and document, as in 'ALB:01/     0' for the
    // first serial.
    const std::string inserta =
        std::string("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiProv, EtiMat, EtiPun, EtiMov, "
                    "EtiMemo, EtiFec1, EtiFec2, EtiCanE, EtiCanS) SELECT 'PEPE', 'QRYMAT', HisAlm, HisRef, HisPre, HisPer, "
                    "'', HisMat, HisPun, IdHis, HisLin || ':' || substr('  ' || HisSer, -2) || '/' || HisDoc2, HisFec, "
                    "HisFec2, CASE WHEN ") +
        kEntrada + " THEN HisCan ELSE 0 END, CASE WHEN " + kSalida +
        " THEN HisCan ELSE 0 END FROM Histo WHERE HisTLin = '1' AND HisMat <> '' ORDER BY HisMat, IdHis";
    // Ticks serials whose units in and out balance. The test for non-zero keeps out those with no
    // movement at all, where 0 = 0 would hold.
    const std::string punteadas = "UPDATE EtiArt SET EtiPun = -1 WHERE EtiUsu = 'PEPE' AND EtiPro = 'QRYMAT' AND " +
                                  juicio("{E} = {S} AND {S} <> 0");
    // More out than in: EP 1, SF 1, SF 1 gives 2 > 1. It cannot meet the ticking rule as well, so
    // the order of the two updates does not matter.
    const std::string erroneas = "UPDATE EtiArt SET EtiCli = 'ERRONEO' WHERE EtiUsu = 'PEPE' AND EtiPro = 'QRYMAT' AND " +
                                 juicio("{S} > {E}");
    for (auto _ : state) {
        exec(f.raw, "BEGIN");
        exec(f.raw, "DELETE FROM EtiArt WHERE EtiUsu = 'PEPE'");
        exec(f.raw, inserta.c_str());
        // Read before the later updates, which would replace the count of the INSERT.
        state.counters["filas"] = double(sqlite3_changes(f.raw));
        exec(f.raw, "COMMIT");
        // The judging runs in a second transaction, after the list has been committed.
        exec(f.raw, "BEGIN");
        exec(f.raw, punteadas.c_str());
        exec(f.raw, erroneas.c_str());
        exec(f.raw, "COMMIT");
    }
}

// FPunMat's automatic ticking written back: the rule applied again inside the write, then every
// listed line's tick into its history line.
void prepararPunteo(Fixture& f) {
    f.empresa.execute(QStringLiteral("DELETE FROM EtiArt WHERE EtiUsu = 'PEPE'"));
    stock::CargaHistoricoMatriculas({}, {}, {QStringLiteral("PUNMAT"), false, false});
}

void BM_GrabaPunteos(benchmark::State& state) {
    Fixture& f = fixture();
    prepararPunteo(f);
    // Uses its arguments, so the compiler cannot discard the progress calls.
    const auto progreso = [](const QString& articulo, const QString& matricula) {
        benchmark::DoNotOptimize(articulo.size() + matricula.size());
    };
    for (auto _ : state) state.counters["filas"] = stock::GrabaPunteos(true, progreso);
}

void BM_GrabaPunteosCruda(benchmark::State& state) {
    Fixture& f = fixture();
    prepararPunteo(f);
    std::string punteadas = "UPDATE EtiArt SET EtiPun = -1 WHERE EtiUsu = 'PEPE' AND EtiPro = 'PUNMAT' AND " +
                            juicio("{E} = {S} AND {S} <> 0");
    // juicio names the 'QRYMAT' rows, so its one mention is turned into 'PUNMAT'. Both literals
    // are 8 characters long with their quotes.
    punteadas.replace(punteadas.find("'QRYMAT'"), 8, "'PUNMAT'");
    // The same blocks of 5,000 work rows, each one UPDATE ... FROM, and the last line of each
    // read for the progress labels.
    sqlite3_stmt* limites = nullptr;
    sqlite3_stmt* escribe = nullptr;
    sqlite3_stmt* ultima = nullptr;
    sqlite3_prepare_v2(f.raw, "SELECT MIN(IdEti), MAX(IdEti) FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'PUNMAT'", -1,
                       &limites, nullptr);
    sqlite3_prepare_v2(f.raw,
                       "UPDATE Histo SET HisPun = CASE WHEN e.EtiPun <> 0 THEN -1 ELSE 0 END FROM EtiArt AS e "
                       "WHERE e.EtiUsu = 'PEPE' AND e.EtiPro = 'PUNMAT' AND e.IdEti BETWEEN ?1 AND ?2 AND Histo.IdHis = e.EtiMov",
                       -1, &escribe, nullptr);
    sqlite3_prepare_v2(f.raw,
                       "SELECT h.HisRef, h.HisMat FROM EtiArt AS e JOIN Histo AS h ON h.IdHis = e.EtiMov WHERE e.EtiUsu = 'PEPE' "
                       "AND e.EtiPro = 'PUNMAT' AND e.IdEti BETWEEN ?1 AND ?2 ORDER BY e.IdEti DESC LIMIT 1",
                       -1, &ultima, nullptr);
    for (auto _ : state) {
        exec(f.raw, "BEGIN");
        // Clears the ticks loaded from the history, so the result depends on the rule alone and
        // not on what an earlier run wrote back.
        exec(f.raw, "UPDATE EtiArt SET EtiPun = 0 WHERE EtiUsu = 'PEPE' AND EtiPro = 'PUNMAT'");
        exec(f.raw, punteadas.c_str());
        sqlite3_step(limites);
        // Read before the reset, after which the columns are no longer valid. With no work rows
        // both are NULL and read as 0, so the loop makes one pass that changes nothing.
        const sqlite3_int64 desde = sqlite3_column_int64(limites, 0), hasta = sqlite3_column_int64(limites, 1);
        sqlite3_reset(limites);
        int n = 0;
        // Blocks go by id, not by row count: `a` to a + 4999 are both included, so blocks do not
        // overlap, and gaps in the ids just make them smaller.
        for (sqlite3_int64 a = desde; a <= hasta; a += 5000) {
            for (sqlite3_stmt* st : {escribe, ultima}) {
                sqlite3_bind_int64(st, 1, a);
                sqlite3_bind_int64(st, 2, a + 4999);
            }
            // An UPDATE without RETURNING finishes in a single step.
            sqlite3_step(escribe);
            n += sqlite3_changes(f.raw);
            // A statement must be reset before new values can be bound in the next pass.
            sqlite3_reset(escribe);
            if (sqlite3_step(ultima) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(ultima, 0));
                benchmark::DoNotOptimize(sqlite3_column_text(ultima, 1));
            }
            sqlite3_reset(ultima);
        }
        exec(f.raw, "COMMIT");
        state.counters["filas"] = n;
    }
    sqlite3_finalize(limites);
    sqlite3_finalize(escribe);
    sqlite3_finalize(ultima);
}

// The lists are registered before the write-backs, so in a normal full run they read a history
// whose ticks are still 0.
BENCHMARK(BM_ListaMatriculas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ListaMatriculasCruda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GrabaPunteos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GrabaPunteosCruda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is built, which is when Qt chooses its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Pairs the two benchmarks by name; the strings must match the function names, which the
    // compiler does not check.
    bench::razon("Matrículas: lista de " + std::to_string(lineas()) + " líneas", "BM_ListaMatriculas",
                 "BM_ListaMatriculasCruda");
    bench::razon("Matrículas: punteo automático grabado de " + std::to_string(lineas()) + " líneas", "BM_GrabaPunteos",
                 "BM_GrabaPunteosCruda");
    return bench::ejecuta(argc, argv);
}
