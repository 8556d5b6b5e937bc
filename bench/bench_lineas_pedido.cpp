// Typing customer orders: 1,000 orders of 10 lines, each line committed as the order editor
// commits it (the header stored with the first line, the Histo row written, the quantity
// pending to serve and the customer's order risk posted and the stored header's total and
// packages moved, all in one transaction per line), next to the same rows read and written
// with raw SQLite statements on the same company database, one transaction per line.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "TrazaSql.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Collation.h"
#include "platform/db/Internal.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

// Compares the engine's order line with a short list of raw statements, as an order leaves the
// stock itself alone and touches fewer rows than a delivery. Each benchmark builds its own company
// through prepara, outside the timed part, and walks the same notes and articles. On the engine
// side the editor class object tells GrabaLineaDocumento which kind of line it is storing; on the
// raw side those same codes are literals in the inserts. The two must be changed together, or the
// times stop describing the same work.
const int kNotas = [] {
    // A value of 0 stands for unset or unreadable, so it gives 1,000 notes, as a negative one
    // does. A small PEDIDOS_NOTAS such as 20 makes a quick run of 200 lines that uses every
    // article once.
    const int n = qEnvironmentVariableIntValue("PEDIDOS_NOTAS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;
constexpr int kArticulos = 200;

QString articulo(int i) {
    return QStringLiteral("ART%1").arg(i % kArticulos, 5, 10, QLatin1Char('0'));
}

// Creates the rows that an order line refers to, grouped in one transaction to keep the setup
// short. Zone Z1, family F1, price 3 and ArtBul 2 must agree with the raw statements, which carry
// them or figures derived from them as literals.
void prepara(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    for (int i = 0; i < kArticulos; ++i) {
        e.alta("Almacen", {{"AlmCod", "A1"},
                           {"AlmArt", articulo(i)},
                           {"AlmSer", "N"},
                           {"AlmSAct", 1e6},
                           {"AlmPreM", 3.0}});
        e.alta("Articulo", {{"ArtCod", articulo(i)}, {"ArtFam", "F1"}, {"ArtBul", 2.0}});
    }
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliZon", "Z1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamSup", "F0"}});
    e.alta("Familias", {{"FamCod", "F0"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerPCli", "     1"}});
    t.commit();
}

void BM_EditorPedidos(benchmark::State& state) {
    // Any message box is answered with OK at once; the handler is removed again when the benchmark
    // ends.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        prepara(*empresa);
        const engine::ContextoDocumento ctx = contextoDocumento("PPEDCLI", "P", "01");
        // Carries the codes that set an order line apart. HisLin and HisTMov match the 'PCL' and
        // 'PC' that the raw insert writes in Histo.
        engine::ClaseEditor clase;
        clase.HisLin = "PCL";
        clase.HisTMov = "PC";
        clase.palabra = "PCL";
        clase.bultosAlPar = true;
        // Stopped before the company is closed: it unhooks itself from the connection.
        std::optional<TrazaSql> traza(std::in_place, "ours", db::sesion().dbEmpresa.impl()->db);
        state.ResumeTiming();
        for (int n = 1; n <= kNotas; ++n) {
            engine::CabeceraDocumento cab;
            cab.CabTip = "C";
            cab.CabDef = "P";
            cab.CabEst = "P";
            cab.CabSer = "01";
            cab.CabPer = "C1";
            cab.CabNum = engine::FormateaNumero(n);
            cab.CabFec = QDate(2024, 6, 15);
            for (int i = 0; i < kLineas; ++i) {
                // A new object per line, so no field filled in while storing one line can reach
                // the next.
                engine::LineaDocumento l;
                l.linea.HisTLin = "1";
                l.linea.HisAlm = "A1";
                l.linea.HisRef = articulo(n * kLineas + i);
                l.linea.HisCan = 2;
                l.linea.HisPre = 10;
                l.linea.HisImp = 20;
                if (engine::GrabaLineaDocumento(ctx, cab, l, 0, clase) !=
                    engine::ResultadoLinea::Grabada)
                    state.SkipWithError("commit refused");
            }
        }
        state.PauseTiming();
        traza->vuelca();
        // The trace goes first and the company second, both with the timer stopped so that closing
        // is not measured.
        traza.reset();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotas * kLineas);
    vb::setMsgBoxHandler({});
}

// Executes a prepared statement once, accepting done or row and throwing on anything else, so an
// insert or update that fails ends the run with SQLite's message. The reset lets the same
// statement be used for the next line without preparing it again.
void paso(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE && sqlite3_errcode(sqlite3_db_handle(st)) != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st)));
    sqlite3_reset(st);
}

void BM_SqliteCrudo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        {
            // The engine creates and fills the file, then lets go of it at the end of this scope,
            // before the raw connection is opened.
            EmpresaMotor e(ruta);
            prepara(e);
        }
        crudo::Crudo c;
        c.abre(ruta);
        // IMMEDIATE takes the write lock at the start, so the reads that come first in the
        // transaction need no later upgrade from a read lock.
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        sqlite3_stmt* cab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabTot, "
            "CabBul) VALUES ('C', 'P', 'P', 'C1', ?1, '2024-06-15', '01', 0, 0)");
        sqlite3_stmt* serie = c.prepara("UPDATE Series SET SerPCli = ?1 WHERE SerCod = '01'");
        sqlite3_stmt* art = c.prepara("SELECT ArtFam, ArtBul FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* alm = c.prepara(
            "SELECT AlmPreM, AlmSAct FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* his = c.prepara(
            "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisPer, "
            "HisDoc2, HisFec, HisZon, HisFam, HisAlm, HisRef, HisCan, HisPre, HisImp, HisMed, "
            "HisAct) VALUES ('C', 'P', 'P', 'PCL', '1', 'PC', '01', 'C1', ?1, '2024-06-15', 'Z1', "
            "'F1', 'A1', ?2, 2, 10, 20, 3, ?3)");
        // Postings here are single updates that add to the stored value, with no separate read.
        // Only the quantity pending to serve changes; AlmSAct is left as it is.
        sqlite3_stmt* stock = c.prepara(
            "UPDATE Almacen SET AlmSPenS = AlmSPenS + 2 WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* cli =
            c.prepara("UPDATE Clientes SET CliRie1A = CliRie1A + 20 WHERE CliCod = 'C1'");
        // The amounts come from the line: 2 x 10 = 20 in value and 2 x ArtBul 2 = 4 packages. An
        // order of ten lines ends at 200 and 40.
        sqlite3_stmt* tot = c.prepara("UPDATE Cabece SET CabTot = CabTot + 20, CabBul = CabBul + 4 "
                                      "WHERE CabTip = 'C' AND CabDef = 'P' AND CabSer = '01' AND "
                                      "CabNum = ?1");
        std::optional<TrazaSql> traza(std::in_place, "raw", c.db);
        state.ResumeTiming();
        for (int n = 1; n <= kNotas; ++n) {
            const std::string num = engine::FormateaNumero(n).toStdString();
            const std::string sig = engine::FormateaNumero(n + 1).toStdString();
            for (int i = 0; i < kLineas; ++i) {
                const std::string ref = articulo(n * kLineas + i).toStdString();
                paso(begin);
                if (i == 0) {
                    sqlite3_bind_text(cab, 1, num.c_str(), -1, SQLITE_TRANSIENT);
                    paso(cab);
                    // Stores the number that follows the current order, in the same transaction as
                    // the header: after order 1 the series holds the formatted 2.
                    sqlite3_bind_text(serie, 1, sig.c_str(), -1, SQLITE_TRANSIENT);
                    paso(serie);
                }
                sqlite3_bind_text(art, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
                // The row is fetched for the cost of the lookup alone; its columns are not read
                // because the insert already has F1 as a literal.
                sqlite3_step(art);
                sqlite3_reset(art);
                sqlite3_bind_text(alm, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(alm);
                // Read before the reset, while the row is still current. Since no statement in
                // this loop changes AlmSAct, HisAct receives 1,000,000 on every line.
                const double actual = sqlite3_column_double(alm, 1);
                sqlite3_reset(alm);
                sqlite3_bind_text(his, 1, num.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(his, 2, ref.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(his, 3, actual);
                paso(his);
                sqlite3_bind_text(stock, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
                paso(stock);
                // Takes no parameters: all lines belong to customer C1, so this one row is
                // rewritten each time and grows by 20.
                paso(cli);
                sqlite3_bind_text(tot, 1, num.c_str(), -1, SQLITE_TRANSIENT);
                paso(tot);
                paso(commit);
            }
        }
        state.PauseTiming();
        traza->vuelca();
        traza.reset();
        // The order matters: trace released, statements finalized, connection closed. SQLite will
        // not close while a statement is still open.
        for (sqlite3_stmt* st : {begin, commit, cab, serie, art, alm, his, stock, cli, tot})
            sqlite3_finalize(st);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    // With 1,000 orders this reports 10,000 items, so the rate reads as lines per second on both
    // sides.
    state.SetItemsProcessed(state.iterations() * kNotas * kLineas);
}

} // namespace

// The work is repeated inside the function, so one iteration suffices; three repetitions show how
// much the time varies.
BENCHMARK(BM_EditorPedidos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The comparison is declared before the benchmarks run, using the names of the two functions
    // registered above.
    bench::razon("tecleo de pedidos, una transacción por línea", "BM_EditorPedidos", "BM_SqliteCrudo");
    return bench::ejecuta(argc, argv);
}
