// Typing delivery notes: 1,000 notes of 10 lines, each line committed as the editors commit it
// (the header stored with the first line, the Histo row written, stock, customer, series, zone
// and a two-level family posted and the stored header's total and packages moved, all in one
// transaction per line), next to the same rows written with raw SQLite statements on the same
// company database, one transaction per line: each posted row (stock, customer, series, zone,
// both families, the header) read and written back by its row id, the header sought by its
// full key.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <initializer_list>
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

// Puts a price on the engine's work per line by timing it against hand-written statements that
// leave the same amounts behind. Both benchmarks seed a fresh company through prepara with the
// timer stopped and then run the same loop of notes and lines, so articles, quantities and prices
// match row for row. The engine side hands each line to GrabaLineaDocumento, while the raw side
// spells out every posting with statements prepared beforehand. The raw amounts are literals
// worked out from the seeded rows, so a change to the seed or to the line in one benchmark has to
// be carried into the other.
const int kNotas = [] {
    // An unset, non-numeric, zero or negative ALBARANES_NOTAS falls back to 1,000. The value is
    // read once at start-up, so both benchmarks work with the same count; 50, for instance, gives
    // 500 lines on each side.
    const int n = qEnvironmentVariableIntValue("ALBARANES_NOTAS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;
constexpr int kArticulos = 200;

// Codes wrap after kArticulos: note 1 starts at index 10 with ART00010, and note 20 at index 200,
// which is ART00000 again. The ten lines of a note therefore fall on ten different articles.
QString articulo(int i) {
    return QStringLiteral("ART%1").arg(i % kArticulos, 5, 10, QLatin1Char('0'));
}

// Seeds the rows the lines look up and post to, in one transaction so that some 400 inserts are
// not committed one by one. The values feed the raw postings below: price 3 gives the cost and
// ArtBul 2 the packages. Stock of 1e6 is ample, since 1,000 notes take only 100 units from each
// article.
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
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerAlb", "     1"}});
    t.commit();
}

void BM_EditorAlbaranes(benchmark::State& state) {
    // Answers any message box with OK, so no dialog can wait for a user while the timer runs.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        prepara(*empresa);
        const engine::ContextoDocumento ctx = contextoDocumento("PCABECE", "A", "01");
        // Stopped before the company is closed: it unhooks itself from the connection.
        std::optional<TrazaSql> traza(std::in_place, "ours", db::sesion().dbEmpresa.impl()->db);
        state.ResumeTiming();
        for (int n = 1; n <= kNotas; ++n) {
            // One header serves all the lines of its note, whereas the line object is built anew
            // each time so nothing carries over from the line before.
            engine::CabeceraDocumento cab;
            cab.CabTip = "C";
            cab.CabDef = "A";
            cab.CabEst = "A";
            cab.CabSer = "01";
            cab.CabPer = "C1";
            cab.CabNum = engine::FormateaNumero(n);
            cab.CabFec = QDate(2024, 6, 15);
            for (int i = 0; i < kLineas; ++i) {
                engine::LineaDocumento l;
                l.linea.HisTLin = "1";
                l.linea.HisAlm = "A1";
                l.linea.HisRef = articulo(n * kLineas + i);
                l.linea.HisCan = 2;
                l.linea.HisPre = 10;
                l.linea.HisImp = 20;
                if (engine::GrabaLineaDocumento(ctx, cab, l, 0, {}) !=
                    engine::ResultadoLinea::Grabada)
                    state.SkipWithError("commit refused");
            }
        }
        state.PauseTiming();
        traza->vuelca();
        traza.reset();
        empresa.reset();
        // The timer has to be running when the loop asks for its next iteration, because the
        // library stops it itself at the end.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotas * kLineas);
    vb::setMsgBoxHandler({});
}

// Runs a statement that returns no rows the caller needs. A plain step result other than done or
// row throws with SQLite's message, so a failed write cannot pass as a fast one. Reset readies the
// statement for its next use but keeps its bindings.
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
            // The inner scope closes the engine's company before the raw connection opens the same
            // file, so the two never hold it together.
            EmpresaMotor e(ruta);
            prepara(e);
        }
        crudo::Crudo c;
        c.abre(ruta);
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        // Totals start at zero because each line adds its share: ten lines leave CabTot at 200 and
        // CabBul at 40.
        sqlite3_stmt* cab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabTot, "
            "CabBul) VALUES ('C', 'A', 'A', 'C1', ?1, '2024-06-15', '01', 0, 0)");
        sqlite3_stmt* serie = c.prepara("UPDATE Series SET SerAlb = ?1 WHERE SerCod = '01'");
        sqlite3_stmt* art = c.prepara("SELECT ArtFam, ArtBul FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* alm = c.prepara(
            "SELECT AlmPreM, AlmSAct FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* his = c.prepara(
            "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisPer, "
            "HisDoc2, HisFec, HisZon, HisFam, HisAlm, HisRef, HisCan, HisPre, HisImp, HisMed, "
            "HisAct) VALUES ('C', 'A', 'A', 'ALB', '1', 'SF', '01', 'C1', ?1, '2024-06-15', 'Z1', "
            "'F1', 'A1', ?2, 2, 10, 20, 3, ?3)");
        // Each posted row read (the columns posted) and then written by its row id, as the
        // postings read the row they move.
        sqlite3_stmt* leeStock = c.prepara(
            "SELECT rowid, AlmSAct, AlmUS6, AlmPS6 FROM Almacen WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* stock = c.prepara(
            "UPDATE Almacen SET AlmSAct = ?1, AlmUS6 = ?2, AlmPS6 = ?3 WHERE rowid = ?4");
        sqlite3_stmt* leeCli = c.prepara("SELECT rowid, CliVen6, CliCos6 FROM Clientes WHERE CliCod = 'C1'");
        sqlite3_stmt* cli = c.prepara("UPDATE Clientes SET CliVen6 = ?1, CliCos6 = ?2 WHERE rowid = ?3");
        sqlite3_stmt* leeSer = c.prepara("SELECT rowid, SerVen6, SerCos6 FROM Series WHERE SerCod = '01'");
        sqlite3_stmt* ser = c.prepara("UPDATE Series SET SerVen6 = ?1, SerCos6 = ?2 WHERE rowid = ?3");
        sqlite3_stmt* leeZon = c.prepara("SELECT rowid, ZonVen6, ZonCos6 FROM Zonas WHERE ZonCod = 'Z1'");
        sqlite3_stmt* zon = c.prepara("UPDATE Zonas SET ZonVen6 = ?1, ZonCos6 = ?2 WHERE rowid = ?3");
        sqlite3_stmt* leeFam = c.prepara("SELECT rowid, FamVen6, FamCos6 FROM Familias WHERE FamCod = ?1");
        sqlite3_stmt* fam = c.prepara("UPDATE Familias SET FamVen6 = ?1, FamCos6 = ?2 WHERE rowid = ?3");
        // The stored header sought by its full key (CabCodNumKey).
        sqlite3_stmt* leeTot = c.prepara(
            "SELECT rowid, CabTot, CabBul FROM Cabece WHERE CabTip = 'C' AND CabDef = 'A' AND "
            "CabSer = '01' AND CabPer = 'C1' AND CabNum = ?1");
        sqlite3_stmt* tot = c.prepara("UPDATE Cabece SET CabTot = ?1, CabBul = ?2 WHERE rowid = ?3");
        using crudo::postea;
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
                    sqlite3_bind_text(serie, 1, sig.c_str(), -1, SQLITE_TRANSIENT);
                    paso(serie);
                }
                sqlite3_bind_text(art, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(art);
                sqlite3_reset(art);
                sqlite3_bind_text(alm, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(alm);
                // Column 1 is AlmSAct, and it must be read before the reset discards the row. It
                // is also read before the stock posting, so HisAct holds the stock prior to this
                // line: 1,000,000 for an article's first sale.
                const double actual = sqlite3_column_double(alm, 1);
                sqlite3_reset(alm);
                sqlite3_bind_text(his, 1, num.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(his, 2, ref.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(his, 3, actual);
                paso(his);
                sqlite3_bind_text(leeStock, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
                // The amounts pair by position with the columns after rowid in the select and with
                // the first parameters of the update, rowid being the last one. Here 2 units leave
                // stock, 2 are added as units and 20 as value.
                postea(leeStock, stock, {-2, 2, 20});
                // The sale is 2 x 10 = 20 and its cost 2 x 3 = 6, the 3 being the seeded AlmPreM.
                postea(leeCli, cli, {20, 6});
                postea(leeSer, ser, {20, 6});
                postea(leeZon, zon, {20, 6});
                // F1 names F0 as its FamSup, so the same amounts go to both levels.
                for (const char* f : {"F1", "F0"}) {
                    sqlite3_bind_text(leeFam, 1, f, -1, SQLITE_STATIC);
                    postea(leeFam, fam, {20, 6});
                }
                sqlite3_bind_text(leeTot, 1, num.c_str(), -1, SQLITE_TRANSIENT);
                // Packages are quantity 2 by ArtBul 2, hence 4.
                postea(leeTot, tot, {20, 4});
                paso(commit);
            }
        }
        state.PauseTiming();
        traza->vuelca();
        traza.reset();
        // SQLite refuses to close a connection that still has unfinalized statements, so a
        // statement added above must join this list.
        for (sqlite3_stmt* st : {begin, commit, cab, serie, art, alm, his, leeStock, stock, leeCli, cli,
                                 leeSer, ser, leeZon, zon, leeFam, fam, leeTot, tot})
            sqlite3_finalize(st);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotas * kLineas);
}

} // namespace

// A single iteration is enough because the loops inside already do the bulk work; the three
// repetitions each start from a newly seeded company, so note numbers can begin at 1 again.
BENCHMARK(BM_EditorAlbaranes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // These strings repeat the names of the registered functions, so renaming one means changing
    // it here too.
    bench::razon("tecleo de albaranes, una transacción por línea", "BM_EditorAlbaranes", "BM_SqliteCrudo");
    return bench::ejecuta(argc, argv);
}
