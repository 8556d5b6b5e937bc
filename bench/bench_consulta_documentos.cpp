// The document queries over a large company: the customer document query opened without a
// customer (200,000 headers, 100,000 invoices, 150,000 collections: five lists, each showing its
// first page), and a text search of the document pick list over the 200,000 headers (customer
// code containing a text). Next to each, the same reads as raw SQLite statements on a copy of
// the same database: per list the count of its rows and its first page in the same order.
// The grids read page by page: the rows read stay within a few pages whatever the table size.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "analysis/Analisis.h"
#include "analysis/FQryDoc3.h"
#include "analysis/ListaDocumentos.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/forms/Rejilla.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"

namespace {

// The SQL texts in plantilla() repeat these three counts as literals (200000, 100000, 150000), so
// a count and its literal have to change together or the row checks of the document query
// benchmarks fail.
constexpr int kCabeceras = 200000;
constexpr int kFacturas = 100000;
constexpr int kCobros = 150000;
// The raw statements repeat this page size as LIMIT 200 and in the offset n - 200. The limit below
// comes to 1,000 rows for one grid.
constexpr int kPagina = 200;
// A grid never reads more than this many rows to show its first page.
constexpr qint64 kLimiteLeidas = 5 * kPagina;

// Builds the template database on the first call and returns the same path on later ones. The
// static directory is declared before the path because the lambda uses it, and it keeps the file
// on disk until the program ends.
const QString& plantilla() {
    static QTemporaryDir dir;
    static const QString ruta = [] {
        const QString r = dir.filePath("plantilla.mdb");
        {
            // The inner block ends the fixture's life before the same file is opened through raw
            // SQLite below.
            EmpresaMotor e(r);
            // One transaction covers the 1,000 customers, so the inserts don't each pay for a
            // commit. The codes run from C0000 to C0999, the same ones that printf('C%04d', i %
            // 1000) gives the rows below.
            dao::Transaction t(engine::baseEmpresa());
            for (int c = 0; c < 1000; ++c)
                e.alta("Clientes", {{"CliCod", QString::asprintf("C%04d", c)}, {"CliNom", QString("CLIENTE %1").arg(c)},
                                    {"CliPais", "E"}, {"CliCriterio", "N"}});
            t.commit();
        }
        sqlite3* db = crudo::abreConOrden(r, SQLITE_OPEN_READWRITE);
        // The large tables are filled by recursive counters inside SQLite, in one transaction. The
        // remainder i % 4 sets CabDef: 50,000 rows get N, 50,000 P and 100,000 A. Every fiftieth
        // header is marked ISP, 4,000 in all, and the unmarked ones hold either NULL or an empty
        // text, so a filter on CabISP has to cope with both.
        const char* sql[] = {
            "BEGIN",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabTot, CabISP) "
            "SELECT 'C', CASE i % 4 WHEN 0 THEN 'N' WHEN 1 THEN 'P' ELSE 'A' END, "
            "CASE i % 4 WHEN 0 THEN 'N' WHEN 1 THEN 'P' ELSE 'A' END, printf('C%04d', i % 1000), "
            "printf('%6d', i), 45361.0 + i % 300, 'A', '', (i % 97) - 10.0, "
            "CASE WHEN i % 50 = 0 THEN 'ISP' WHEN i % 3 = 0 THEN NULL ELSE '' END FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO Factu (FacTip, FacSer, FacNum, FacFec, FacCli, FacEst, FacCob, FacNet, FacNetP, FacISP) "
            "SELECT 'C', 'A', printf('%6d', i), 45361.0 + i % 300, printf('C%04d', i % 1000), 'Z', 'I', "
            "i % 500 + 1.0, i % 500 + 1.0, '' FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000) "
            "INSERT INTO Cobros (CobCli, CobSer, CobFac, CobFec, CobRec, CobVto, CobImp, CobEst, CobTip, CobSEPA, CobRem) "
            "SELECT printf('C%04d', i % 1000), 'A', printf('%6d', i % 100000 + 1), 45361.0, '', 45391.0, "
            "i % 300 + 1.0, 'I', 'R', 'CORE', '-' FROM n",
            "COMMIT",
        };
        for (const char* s : sql) {
            char* error = nullptr;
            // A failing statement prints its message and the loop goes on to the next one. The
            // message is allocated by SQLite and has to be released with sqlite3_free.
            if (sqlite3_exec(db, s, nullptr, nullptr, &error) != SQLITE_OK) {
                fprintf(stderr, "%s\n", error ? error : "?");
                sqlite3_free(error);
            }
        }
        sqlite3_close(db);
        return r;
    }();
    return ruta;
}

// Gives a benchmark its own file, so nothing it writes reaches the template or another benchmark.
// QFile::copy does not overwrite, so the name must be new in dir. Callers declare dir before the
// object that opens the file, so the directory is removed last.
QString copia(QTemporaryDir& dir, const char* nombre) {
    const QString r = dir.filePath(QString::fromLatin1(nombre));
    QFile::copy(plantilla(), r);
    return r;
}

void BM_ConsultaDocumentosClientes(benchmark::State& state) {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    qint64 leidas = 0;
    int filas = 0;
    for (auto _ : state) {
        // The choice is written to the shared session before the form is created, and again in
        // each iteration, so each form starts from the same one: type C, with no class, series or
        // customer.
        db::Sesion& s = db::sesion();
        s.TipoDocumento = "C";
        s.ClaseDocumento.clear();
        s.SerieDocumento.clear();
        s.PersonaDocumento.clear();
        auto* q = new analysis::FQryDoc3;
        FormDriver d(q);
        filas = 0;
        leidas = 0;
        // The row counts of the five grids are added up, while leidas keeps the largest number of
        // rows read by one grid, so the limit holds for each grid and not for their sum. Asking
        // for row 0 makes every grid deliver data as well as a count.
        for (int p = 0; p < 5; ++p) {
            forms::Rejilla* g = q->rejilla(p);
            filas += g->numeroFilas();
            benchmark::DoNotOptimize(g->valoresFila(0));
            leidas = std::max(leidas, g->fuente()->filasLeidas());
        }
        d.cierra();
    }
    // The ISP headers are left out of the lists: 200,000 - 4,000 + 100,000 + 150,000 = 446,000
    // rows. Both counters restart in each iteration, so the checks look at the last one.
    const int esperadas = kCabeceras - kCabeceras / 50 + kFacturas + kCobros;
    if (filas != esperadas) state.SkipWithError("wrong number of rows");
    if (leidas > kLimiteLeidas) state.SkipWithError("a grid read more than its first pages");
    state.counters["filas_leidas_max"] = double(leidas);
}

void BM_ConsultaDocumentosClientesCrudo(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = crudo::abreConOrden(copia(dir, "cruda.mdb"), SQLITE_OPEN_READONLY);
    // The IS NULL test is needed because NULL <> 'ISP' is not true in SQL and would drop the
    // headers without a mark. The three conditions match 48,000, 50,000 and 98,000 rows, 196,000
    // together.
    const char* donde[] = {"CabTip = 'C' AND CabDef = 'N' AND (CabISP IS NULL OR CabISP <> 'ISP')",
                           "CabTip = 'C' AND CabDef = 'P' AND (CabISP IS NULL OR CabISP <> 'ISP')",
                           "CabTip = 'C' AND CabDef = 'A' AND (CabISP IS NULL OR CabISP <> 'ISP')"};
    int filas = 0;
    for (auto _ : state) {
        filas = 0;
        for (const char* w : donde) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, (QByteArray("SELECT COUNT(*) FROM Cabece WHERE ") + w).constData(), -1, &st, nullptr);
            sqlite3_step(st);
            filas += sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            crudo::leeFilas(db, QByteArray("SELECT * FROM Cabece WHERE ") + w + " ORDER BY IdCab LIMIT 200");
        }
        for (const char* t : {"SELECT COUNT(*) FROM Factu WHERE FacTip = 'C'", "SELECT COUNT(*) FROM Cobros"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, t, -1, &st, nullptr);
            sqlite3_step(st);
            filas += sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        crudo::leeFilas(db, "SELECT * FROM Factu WHERE FacTip = 'C' ORDER BY IdFac LIMIT 200");
        crudo::leeFilas(db, "SELECT * FROM Cobros ORDER BY IdCob LIMIT 200");
    }
    if (filas != kCabeceras - kCabeceras / 50 + kFacturas + kCobros) state.SkipWithError("wrong number of rows");
    sqlite3_close(db);
}

// The pick list of open delivery notes, searched by a customer code text.
void BM_BusquedaListaDocumentos(benchmark::State& state) {
    QTemporaryDir dir;
    EmpresaMotor e(copia(dir, "nuestra.mdb"));
    // The text typed and Enter pressed at once, as a user does: the pause of the search as you
    // type never ends, Enter runs the one search (with no pause both would run, twice the work
    // of the raw side).
    analysis::ListaDocumentos::setPausaBusqueda(60000);
    // The session is set once, before the form is created, because a single form serves all the
    // iterations and its opening is left out of the measured time.
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = "PALBARAN";
    s.TipoDocumento = "C";
    s.ClaseDocumento = "A";
    s.SerieDocumento.clear();
    s.PersonaDocumento.clear();
    auto* l = new analysis::FQryDoc2;
    FormDriver d(l);
    auto* g = d.control<forms::Rejilla>("TDBGrid1");
    int filas = 0;
    for (auto _ : state) {
        // The same control is clicked before and after the search, so both clicks are part of the
        // measured time in each iteration.
        d.clic("picBuscaExt", 1);
        d.form()->setTexto("txtBusca", "C012");
        d.pulsaEn("txtBusca", Qt::Key_Return);
        filas = g->numeroFilas();
        // Asking for the last row makes the grid fetch the end of the result, which the raw side
        // matches by reading its last 200 rows.
        benchmark::DoNotOptimize(g->valoresFila(g->numeroFilas() - 1));
        d.clic("picBuscaExt", 1);
    }
    if (filas == 0) state.SkipWithError("nothing found");
    // The grid belongs to the form, so its source is asked before cierra() closes it.
    if (g->fuente()->filasLeidas() > kLimiteLeidas) state.SkipWithError("the grid read more than its pages");
    state.counters["filas"] = filas;
    d.cierra();
}

void BM_BusquedaListaDocumentosCrudo(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = crudo::abreConOrden(copia(dir, "cruda.mdb"), SQLITE_OPEN_READONLY);
    // C012 matches the customers C0120 to C0129. Each has 200 headers, and only C0122, C0123,
    // C0126 and C0127 have theirs in class A, so the count is 800 and the page starts at offset
    // 600. With fewer than 200 matches the offset would stay at 0.
    const QByteArray w = "CabTip = 'C' AND CabDef = 'A' AND instr(upper(CabPer), 'C012') > 0";
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM Cabece WHERE " + w).constData(), -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        // The grid shows its last rows.
        crudo::leeFilas(db, "SELECT * FROM Cabece WHERE " + w + " ORDER BY IdCab LIMIT 200 OFFSET " +
                                QByteArray::number(std::max(0, n - 200)));
    }
    sqlite3_close(db);
}

BENCHMARK(BM_ConsultaDocumentosClientes)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ConsultaDocumentosClientesCrudo)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BusquedaListaDocumentos)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BusquedaListaDocumentosCrudo)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

// The template is built before the benchmarks run, and the QApplication exists before the first
// form. The pairs given to bench::razon are the registered function names as text, so renaming a
// benchmark means changing them here too.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plantilla();
    bench::razon("consulta de documentos de clientes sin cliente: 200.000 cabeceras, 100.000 facturas, "
                 "150.000 cobros (primera página)",
                 "BM_ConsultaDocumentosClientes", "BM_ConsultaDocumentosClientesCrudo");
    bench::razon("búsqueda por texto en la lista de documentos sobre 200.000 cabeceras",
                 "BM_BusquedaListaDocumentos", "BM_BusquedaListaDocumentosCrudo");
    return bench::ejecuta(argc, argv);
}
