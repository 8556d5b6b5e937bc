// Typing internal stock notes: 1,000 notes of 10 lines, half of them transfers between two
// warehouses ("IN": an "ST" row and an "ET" row) and half purchases from a supplier with a
// reference ("EV"), each line committed as the internal-note editor commits it (the header
// with the first line, the rows written, the exit checked against the stock, the warehouse
// rows, the supplier and its reference posted and the header's total and packages moved, all
// in one transaction per line), next to the same rows read and written with raw SQLite
// statements on the same company database, one transaction per line.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/LineasDocumento.h"
#include "engine/Numeracion.h"
#include "platform/db/Collation.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

// Measures what the engine adds when a note mixes two kinds of movement, each with its own set of
// postings. Lines alternate by index: an even one is a transfer that writes two Histo rows and
// moves two warehouses, an odd one a purchase that writes one row and also updates the supplier
// and its reference. The engine side chooses the path from the movement code set on each line; the
// raw side branches on the same flag and shares one lambda for the Histo rows. Both rest on the
// rows seeded by prepara, whose prices and packages reappear as literals in the raw statements.
const int kNotas = [] {
    // Unset, non-numeric, zero and negative values all give 1,000 notes, and both benchmarks share
    // the result.
    const int n = qEnvironmentVariableIntValue("INTERNOS_NOTAS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;
constexpr int kArticulos = 200;

// The index wraps at 200 articles. Since a note starts at a multiple of 10 and 200 is even, the
// parity of the line is the parity of the article: even articles are always transferred and odd
// ones always purchased.
QString articulo(int i) {
    return QStringLiteral("ART%1").arg(i % kArticulos, 5, 10, QLatin1Char('0'));
}

// Gives every article a row in both warehouses, because a transfer takes stock from A1 and puts it
// in B1, and a RefPro row for P1, because a purchase updates that reference instead of creating
// it. With 1,000 notes each even article loses 100 units in A1, far below the 1e6 it starts with.
void prepara(EmpresaMotor& e) {
    dao::Transaction t(engine::baseEmpresa());
    for (int i = 0; i < kArticulos; ++i) {
        for (const char* alm : {"A1", "B1"})
            e.alta("Almacen", {{"AlmCod", alm},
                               {"AlmArt", articulo(i)},
                               {"AlmSer", "N"},
                               {"AlmCon", 1},
                               {"AlmSAct", 1e6},
                               {"AlmPreM", 3.0}});
        e.alta("Articulo", {{"ArtCod", articulo(i)}, {"ArtFam", "F1"}, {"ArtBul", 2.0}});
        e.alta("RefPro", {{"RefArt", articulo(i)}, {"RefPro", "P1"}, {"RefPreB", 4.0}});
    }
    e.alta("Prove", {{"ProCod", "P1"}, {"ProZon", "Z1"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamSup", "F0"}});
    e.alta("Familias", {{"FamCod", "F0"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("Series", {{"SerCod", "01"}, {"SerRF", "N"}, {"SerInt", "     1"}});
    t.commit();
}

void BM_EditorInternos(benchmark::State& state) {
    // Message boxes get an immediate OK, so the run never stops for an answer.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        prepara(*empresa);
        // The active program is session state, set apart from the context built on the next line,
        // and both name the same program.
        db::sesion().ProgramaActivo = "PINTERNO";
        engine::ContextoDocumento ctx = contextoDocumento("PINTERNO", "A", "01");
        // The context is adjusted after it is built: tipo has to agree with the CabTip given to
        // every header below.
        ctx.tipo = "I";
        ctx.tipoTercero = "O";
        engine::ClaseEditor clase;
        clase.HisLin = "INT";
        clase.palabra = "INT";
        // Set because the movement changes from line to line: HisTMov is filled in on each line
        // below and not in this object.
        clase.movimientoPorLinea = true;
        state.ResumeTiming();
        for (int n = 1; n <= kNotas; ++n) {
            engine::CabeceraDocumento cab;
            cab.CabTip = "I";
            cab.CabDef = "A";
            cab.CabEst = "A";
            cab.CabSer = "01";
            cab.CabPer = "OPE1";
            cab.CabNum = engine::FormateaNumero(n);
            cab.CabFec = QDate(2024, 6, 15);
            for (int i = 0; i < kLineas; ++i) {
                const bool traspaso = i % 2 == 0;
                engine::LineaDocumento l;
                l.linea.HisTLin = "1";
                l.linea.HisAlm = "A1";
                l.linea.HisRef = articulo(n * kLineas + i);
                l.linea.HisCan = 2;
                l.linea.HisTMov = traspaso ? "IN" : "EV";
                if (!traspaso) {
                    l.linea.HisPer2 = "P1";
                    l.linea.HisPre = 4;
                    l.linea.HisImp = 8;
                }
                // Only a transfer has a destination warehouse; a purchase passes an empty one and
                // stays in A1.
                if (engine::GrabaLineaInterna(ctx, cab, l, traspaso ? "B1" : QString(), clase) !=
                    engine::ResultadoLinea::Grabada)
                    state.SkipWithError("commit refused");
            }
        }
        state.PauseTiming();
        // Closing the company here, with the timer stopped, keeps its cost out of the figure.
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotas * kLineas);
    vb::setMsgBoxHandler({});
}

// Steps a statement to its effect and rewinds it, throwing SQLite's message on any result but done
// or row. Parameters survive the reset, so each one that varies is bound again before the next
// call.
void paso(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE && sqlite3_errcode(sqlite3_db_handle(st)) != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st)));
    sqlite3_reset(st);
}

// SQLITE_TRANSIENT makes SQLite take its own copy. That is required here, since callers also pass
// literals, which become a temporary string that is gone once this call returns.
void texto(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
}

void BM_SqliteCrudo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("gesvornw.mdb");
        {
            // Leaving this scope releases the engine's hold on the file before the raw connection
            // opens it.
            EmpresaMotor e(ruta);
            prepara(e);
        }
        crudo::Crudo c;
        c.abre(ruta);
        sqlite3_stmt* begin = c.prepara("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = c.prepara("COMMIT");
        sqlite3_stmt* cab = c.prepara(
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabTot, "
            "CabBul) VALUES ('I', 'A', 'A', 'OPE1', ?1, '2024-06-15', '01', 0, 0)");
        sqlite3_stmt* serie = c.prepara("UPDATE Series SET SerInt = ?1 WHERE SerCod = '01'");
        sqlite3_stmt* art = c.prepara("SELECT ArtFam, ArtBul FROM Articulo WHERE ArtCod = ?1");
        sqlite3_stmt* alm = c.prepara(
            "SELECT AlmPreM, AlmSAct, AlmCon, AlmSer FROM Almacen WHERE AlmCod = ?1 AND AlmArt = ?2");
        sqlite3_stmt* his = c.prepara(
            "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, HisPer, "
            "HisDoc2, HisFec, HisFam, HisAlm, HisRef, HisCan, HisPre, HisImp, HisMed, HisAct, "
            "HisPer2) VALUES ('I', 'A', 'A', 'INT', '1', ?1, '01', 'OPE1', ?2, '2024-06-15', 'F1', "
            "?3, ?4, 2, ?5, ?6, 3, ?7, ?8)");
        sqlite3_stmt* salida = c.prepara("UPDATE Almacen SET AlmSAct = AlmSAct - 2, AlmUS6 = "
                                         "AlmUS6 + 2 WHERE AlmCod = 'A1' AND AlmArt = ?1");
        sqlite3_stmt* entrada = c.prepara("UPDATE Almacen SET AlmSAct = AlmSAct + 2, AlmUE6 = "
                                          "AlmUE6 + 2 WHERE AlmCod = 'B1' AND AlmArt = ?1");
        // SQLite evaluates every right-hand side against the old row, so the average uses the
        // stock before the purchase although AlmSAct changes in the same statement. The first one
        // gives (1,000,000 x 3 + 8) / 1,000,002, about 3.000002.
        sqlite3_stmt* compra = c.prepara(
            "UPDATE Almacen SET AlmPreM = (AlmSAct * AlmPreM + 8) / (AlmSAct + 2), AlmPreU = 4, "
            "AlmSAct = AlmSAct + 2, AlmUE6 = AlmUE6 + 2, AlmPE6 = AlmPE6 + 8 WHERE AlmCod = 'A1' "
            "AND AlmArt = ?1");
        sqlite3_stmt* pro = c.prepara("UPDATE Prove SET ProVen6 = ProVen6 + 8 WHERE ProCod = 'P1'");
        // These are assignments and not sums: every purchase of the article leaves the same values
        // in its reference row.
        sqlite3_stmt* ref = c.prepara("UPDATE RefPro SET RefUni = 2, RefPreB = 4, RefPre = 4, "
                                      "RefDto = 0 WHERE RefArt = ?1 AND RefPro = 'P1'");
        // The numbered parameters bind by number, not by position in the text: 1 is the note and 2
        // the amount. Ten lines add up to 5 x 8 = 40 in CabTot and 10 x 4 = 40 in CabBul.
        sqlite3_stmt* tot = c.prepara("UPDATE Cabece SET CabTot = CabTot + ?2, CabBul = CabBul + 4 "
                                      "WHERE CabTip = 'I' AND CabDef = 'A' AND CabSer = '01' AND "
                                      "CabNum = ?1");
        state.ResumeTiming();
        for (int n = 1; n <= kNotas; ++n) {
            const std::string num = engine::FormateaNumero(n).toStdString();
            const std::string sig = engine::FormateaNumero(n + 1).toStdString();
            for (int i = 0; i < kLineas; ++i) {
                const bool traspaso = i % 2 == 0;
                const std::string r = articulo(n * kLineas + i).toStdString();
                paso(begin);
                if (i == 0) {
                    texto(cab, 1, num);
                    paso(cab);
                    texto(serie, 1, sig);
                    paso(serie);
                }
                texto(art, 1, r);
                sqlite3_step(art);
                sqlite3_reset(art);
                // Writes one Histo row for one warehouse, reading that warehouse's stock first so
                // that HisAct holds the figure before the movement. For this reason it has to run
                // ahead of the update of the same warehouse.
                const auto fila = [&](const char* almacen, const char* mov, double precio,
                                      double importe, const char* per2) {
                    texto(alm, 1, almacen);
                    texto(alm, 2, r);
                    sqlite3_step(alm);
                    // The value is taken before the reset, after which the row can no longer be
                    // read.
                    const double actual = sqlite3_column_double(alm, 1);
                    sqlite3_reset(alm);
                    texto(his, 1, mov);
                    texto(his, 2, num);
                    texto(his, 3, almacen);
                    texto(his, 4, r);
                    sqlite3_bind_double(his, 5, precio);
                    sqlite3_bind_double(his, 6, importe);
                    sqlite3_bind_double(his, 7, actual);
                    texto(his, 8, per2);
                    paso(his);
                };
                if (traspaso) {
                    // Each Histo row is followed by its own stock update, exit before entry. The
                    // two updates touch different warehouses, so the ET row still sees the stock
                    // of B1 as it was.
                    fila("A1", "ST", 0, 0, "");
                    texto(salida, 1, r);
                    paso(salida);
                    fila("B1", "ET", 0, 0, "");
                    texto(entrada, 1, r);
                    paso(entrada);
                } else {
                    fila("A1", "EV", 4, 8, "P1");
                    texto(compra, 1, r);
                    paso(compra);
                    paso(pro);
                    texto(ref, 1, r);
                    paso(ref);
                }
                texto(tot, 1, num);
                // A transfer moves goods without value, so it adds 0 to the total, but like a
                // purchase it still adds its 4 packages.
                sqlite3_bind_double(tot, 2, traspaso ? 0 : 8);
                paso(tot);
                paso(commit);
            }
        }
        state.PauseTiming();
        // Every prepared statement has to be finalized before the close, which SQLite otherwise
        // refuses.
        for (sqlite3_stmt* st :
             {begin, commit, cab, serie, art, alm, his, salida, entrada, compra, pro, ref, tot})
            sqlite3_finalize(st);
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    // Counts typed lines, not Histo rows: a transfer is one item though it writes two.
    state.SetItemsProcessed(state.iterations() * kNotas * kLineas);
}

} // namespace

// One pass per repetition, each on a new company, so the notes can be numbered from 1 every time.
BENCHMARK(BM_EditorInternos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The pair is named by function name, which must stay in step with the registrations above.
    bench::razon("tecleo de albaranes internos, una transacción por línea", "BM_EditorInternos", "BM_SqliteCrudo");
    return bench::ejecuta(argc, argv);
}
