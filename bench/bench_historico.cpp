// Listings of the movement history over 1,000,000 Histo lines (20,000 customers, 5,000
// articles): the summary cross table CliArtR and the top-sales listing TopVentasArti of one
// month, each next to the same GROUP BY written by hand and run with raw SQLite; and the
// detailed cross table ArtCliD to PDF, whose resident-size growth is printed for a tenth of
// the lines and for all of them (the rows stream through the page spool, so both stay close).
// HISTORICO_BENCH_ROWS sets the number of lines (default 1000000); the query plan of the
// month's selection is printed first.

#include "db/Catalogo.h"
#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "Residente.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// atoi gives 0 for text that is not a number, so that, zero and negative values all fall back to
// the default.
int lineas() {
    const char* env = std::getenv("HISTORICO_BENCH_ROWS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 1000000;
}

// The selections below spell out the code ranges C00000 to C19999 and A0000 to A4999, so changing
// either count means changing those ranges too.
constexpr int kClientes = 20000;
constexpr int kArticulos = 5000;
constexpr double kEnero2025 = 45658; // 01/01/2025 as the database keeps a date

// Turns a table of the application's catalogue into a definition that createTable accepts. The
// lookup result is used without a test, so the name must exist in the catalogue.
dao::TableDef tablaDef(const char* nombre) {
    const db::DefTabla* t = db::tablaEmpresa(QString::fromLatin1(nombre));
    dao::TableDef d(t->nombre);
    for (const auto& c : t->campos) {
        dao::FieldDef f;
        f.name = c.nombre;
        // The three integer kinds all become Long, and whatever is not listed becomes Double. Only
        // text carries a size, and only the counter numbers itself.
        switch (c.tipo) {
        case db::TipoCampo::Texto:
            f.type = dao::FieldType::Text;
            f.size = c.tam;
            break;
        case db::TipoCampo::Memo:
            f.type = dao::FieldType::Memo;
            break;
        case db::TipoCampo::Contador:
            f.type = dao::FieldType::Long;
            f.autoIncrement = true;
            break;
        case db::TipoCampo::Fecha:
            f.type = dao::FieldType::Date;
            break;
        case db::TipoCampo::SiNo:
            f.type = dao::FieldType::Boolean;
            break;
        case db::TipoCampo::Byte:
        case db::TipoCampo::Entero:
        case db::TipoCampo::Largo:
            f.type = dao::FieldType::Long;
            break;
        default:
            f.type = dao::FieldType::Double;
            break;
        }
        d.field(f);
    }
    // The indexes are copied as well, since the query plans and the times depend on them.
    for (const auto& i : t->indices)
        d.index(dao::IndexDef(i.nombre, i.campos, i.unico, i.primario));
    return d;
}

// The sales selection of FCruzVen and FTopVen with full ranges, for March 2025.
const QString kVentas = QStringLiteral(
    "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'C00000' to 'C19999') or ({Histo.HisTip} = 'C' "
    "and "
    "{Histo.HisPer} in 'C00000' to 'C19999')) and ({Histo.HisTMov}='SD' or {Histo.HisTMov}='SV' or "
    "{Histo.HisTMov}='SF') and {Histo.HisTLin} in '1' to '2'  and {Histo.HisAlm} in '1' to '2' and "
    "{Histo.HisRef} in 'A0000' to 'A4999' and {Histo.HisZon} in 'Z0' to 'Z9' and {Histo.HisFam} in "
    "'F00' to "
    "'F49' and {Histo.HisAge} in 'G0' to 'G9' and {Clientes.CliTar} in 'T0' to 'T2' and ");
// Kept apart because only the cross tables filter on CliTab. The range starts at '' to take in the
// customers seeded with an empty value, and the trailing "and" expects the date term to follow.
const QString kTabla = QStringLiteral("{Clientes.CliTab} in '' to 'D9' and ");
// Closes the selection, so it has no trailing "and". Dates are written day/month/year.
const QString kMarzo = QStringLiteral("{Histo.HisFec} in cdate('01/03/25') to cdate('31/03/25')");

// The same selection as a developer writes it by hand; ?1, ?2 the dates.
const char* const kDondeCrudo = "((h.HisTip = 'I' AND h.HisPer2 BETWEEN 'C00000' AND 'C19999') OR "
                                "(h.HisTip = 'C' AND h.HisPer BETWEEN "
                                "'C00000' AND 'C19999')) AND h.HisTMov IN ('SD', 'SV', 'SF') AND "
                                "h.HisTLin BETWEEN '1' AND '2' AND h.HisAlm "
                                "BETWEEN '1' AND '2' AND h.HisRef BETWEEN 'A0000' AND 'A4999' AND "
                                "h.HisZon BETWEEN 'Z0' AND 'Z9' AND h.HisFam "
                                "BETWEEN 'F00' AND 'F49' AND h.HisAge BETWEEN 'G0' AND 'G9' AND "
                                "c.CliTar BETWEEN 'T0' AND 'T2' AND "
                                "h.HisFec BETWEEN ?1 AND ?2";
// An internal-note line (type I) keeps its customer in HisPer2, other selected lines in HisPer.
// The same expression serves as grouping column and as join key, so the two cannot drift apart.
const char* const kCliente = "CASE WHEN h.HisTip = 'I' THEN h.HisPer2 ELSE h.HisPer END";

// The database shared by the benchmarks. Members are destroyed in reverse order, so dir, declared
// first, removes its files only after db is gone; the raw handle is closed before either, in the
// destructor body.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    dao::Database db;
    report::Definition cliArtR, topArti, artCliD;
    sqlite3* raw = nullptr;

    // Creates the tables, seeds them, loads the report definitions and opens the raw connection,
    // in that order. In the history, line i = 20 is an internal note: type I, movement SF, HisPer
    // C00140, customer C00260 in HisPer2, article A0060 of family F10, dated 21 January. Line i =
    // 11 is a supplier line with movement EP, which the sales selection leaves out.
    Fixture() {
        path = dir.filePath(QStringLiteral("gesvornw.mdb"));
        db = dao::Database::create(path);
        for (const char* t : {"Histo", "Clientes", "Articulo"})
            db.createTable(tablaDef(t));
        // One transaction for the three bulk inserts, so the seeding does not pay for a commit per
        // statement.
        dao::Transaction t(db);
        // The counter starts at 0 and grows while i < ?, so binding kClientes - 1 gives exactly
        // 20,000 rows, C00000 to C19999. One customer in four has an empty CliTab.
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                "INSERT INTO Clientes (CliCod, CliNom, CliTar, CliTab) SELECT printf('C%05d', i), "
                "'Cliente de prueba ' || i, 'T' || (i % 3), CASE WHEN i % 4 = 0 THEN '' ELSE "
                "'D' || (i % 10) END FROM c"),
            {kClientes - 1});
        // The family is the article number modulo 50, so A0123 belongs to F23. The history insert
        // derives its family from the same article number and so agrees with this table.
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                "INSERT INTO Articulo (ArtCod, ArtNom, ArtFam) SELECT printf('A%04d', i), "
                "'Artículo de prueba ' || i, printf('F%02d', i % 50) FROM c"),
            {kArticulos - 1});
        // Customer lines of every movement, internal-note lines for a customer, supplier lines,
        // text lines, over the year 2025.
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, "
                "HisPer, HisPer2, "
                "HisDoc2, HisFec, HisAge, HisZon, HisFam, HisApl, HisAlm, HisRef, HisDes, HisCan, "
                "HisPre, "
                "HisImp) SELECT CASE WHEN i % 20 = 0 THEN 'I' WHEN i % 10 = 1 THEN 'P' ELSE 'C' "
                "END, 'A', "
                "'F', 'ALB', CASE WHEN i % 25 = 3 THEN '3' WHEN i % 7 = 0 THEN '2' ELSE '1' END, "
                "CASE WHEN i % 10 = 1 THEN 'EP' ELSE substr('SFSFSFSVSDSTSRPCSFSF', 1 + 2 * (i % "
                "10), 2) END, "
                "'A', CASE WHEN i % 10 = 1 THEN printf('P%04d', i % 900) ELSE printf('C%05d', (i * "
                "7) % ?) END, "
                "CASE WHEN i % 20 = 0 THEN printf('C%05d', (i * 13) % ?) ELSE '' END, "
                "printf('%6d', i / 5), "
                "? + (i % 365), 'G' || (i % 10), 'Z' || (i % 10), printf('F%02d', ((i * 3) % ?) % "
                "50), "
                "'R' || (i % 5), 1 + i % 2, printf('A%04d', (i * 3) % ?), 'Línea de prueba ' || (i "
                "% 1000), "
                "1 + i % 9, 2.5, (1 + i % 9) * 2.5 FROM c"),
            {lineas() - 1, kClientes, kClientes, kEnero2025, kArticulos, kArticulos});
        // Has to come before the raw connection reads anything, because another connection sees
        // only committed rows. The values above are bound by position, so their order must follow
        // that of the question marks.
        t.commit();
        // BENCH_SOURCE_DIR has to be a string literal, since it is joined to the path at compile
        // time.
        const QString informes = QStringLiteral(BENCH_SOURCE_DIR "/data/Reports/");
        cliArtR = report::loadDefinition(informes + QStringLiteral("CliArtR.rpt"));
        topArti = report::loadDefinition(informes + QStringLiteral("TopVentasArti.rpt"));
        artCliD = report::loadDefinition(informes + QStringLiteral("ArtCliD.rpt"));
        // Read-only, so the hand-written queries cannot alter the data that the reports read.
        raw = crudo::abreConOrden(path, SQLITE_OPEN_READONLY);
    }
    ~Fixture() { sqlite3_close(raw); }
};

// Built on the first call and kept until exit. Benchmarks call it before their timed loop, so the
// seeding never enters a measurement.
Fixture& fixture() {
    static Fixture f;
    return f;
}

report::RunRequest peticion(const QString& seleccion) {
    report::RunRequest r;
    r.selection = seleccion;
    r.companyName = QStringLiteral("EMPRESA DE PRUEBA");
    return r;
}

// The raw statement with the two dates bound as the database keeps them.
int leeCrudo(sqlite3* raw, const QByteArray& sql, double desde, double hasta) {
    sqlite3_stmt* st = nullptr;
    // A statement that does not compile ends the program, since timing it would give a
    // meaninglessly good figure.
    if (sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(raw));
        std::abort();
    }
    // The dates are bound as numbers because the column holds day numbers; the upper bound is
    // inclusive, which suits rows without a time of day.
    sqlite3_bind_double(st, 1, desde);
    sqlite3_bind_double(st, 2, hasta);
    return crudo::leeYCierra(st);
}

// January and February 2025 have 31 + 28 = 59 days, so 1 March is 45658 + 59 = 45717 and 31 March
// is 45658 + 89 = 45747.
constexpr double kMarzoDesde = kEnero2025 + 59, kMarzoHasta = kEnero2025 + 89;

void BM_CliArtR(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new data source for each run, so its set-up is part of the measured time, together
        // with the query and the page layout.
        report::DaoDataSource src(f.db);
        const report::Document doc =
            report::runReport(f.cliArtR, src, peticion(kVentas + kTabla + kMarzo));
        state.counters["paginas"] = double(doc.pages.size());
    }
}

// The report's own statement (one GROUP BY) through the report's data source, every column
// of every row read: the summary without its pages.
void BM_CliArtRConsulta(benchmark::State& state) {
    Fixture& f = fixture();
    report::DaoDataSource src(f.db);
    // The SQL is built once, outside the loop, so only running it and reading its rows is timed.
    const report::Query q = report::buildQuery(f.cliArtR, src, peticion(kVentas + kTabla + kMarzo));
    sqlite3_stmt* st = nullptr;
    // Prepared on the raw connection just to learn how many columns it returns; it is finalized
    // without being stepped.
    sqlite3_prepare_v2(f.raw, q.sql.toUtf8().constData(), -1, &st, nullptr);
    const int columnas = sqlite3_column_count(st);
    sqlite3_finalize(st);
    // Every column is asked for as text, whatever it holds.
    const std::vector<report::ColumnInfo::Type> tipos(size_t(columnas),
                                                      report::ColumnInfo::Type::Text);
    for (auto _ : state) {
        auto c = src.query(q.sql, q.values, tipos);
        int filas = 0;
        while (c->next()) {
            ++filas;
            // DoNotOptimize keeps the compiler from dropping reads whose values are not used.
            for (int i = 0; i < columnas; ++i)
                benchmark::DoNotOptimize(c->value(i));
        }
        // The hand-written version reports the same counter, so the two row counts can be
        // compared.
        state.counters["filas"] = filas;
    }
}

void BM_CliArtRCrudo(benchmark::State& state) {
    Fixture& f = fixture();
    // Every text is at least '', so the range '' to 'D9' needs only its upper bound here; the NULL
    // test also keeps customers without a value. The names can stay out of the GROUP BY because a
    // group fixes one customer and one article, so all its rows agree on them.
    const QByteArray sql =
        QByteArray("SELECT ") + kCliente +
        " AS g0, h.HisRef AS g1, SUM(h.HisCan), SUM(h.HisImp), "
        "c.CliNom, a.ArtNom FROM Histo h LEFT JOIN Clientes c ON c.CliCod = " +
        kCliente + " LEFT JOIN Articulo a ON a.ArtCod = h.HisRef WHERE " + kDondeCrudo +
        " AND (c.CliTab IS NULL OR c.CliTab <= 'D9') GROUP BY g0, g1 ORDER BY g0, g1";
    for (auto _ : state)
        state.counters["filas"] = leeCrudo(f.raw, sql, kMarzoDesde, kMarzoHasta);
}

void BM_TopVentasArti(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        // No CliTab term in this selection, and none in the hand-written query it is compared
        // with.
        const report::Document doc = report::runReport(f.topArti, src, peticion(kVentas + kMarzo));
        state.counters["paginas"] = double(doc.pages.size());
    }
}

void BM_TopVentasArtiCrudo(benchmark::State& state) {
    Fixture& f = fixture();
    // Articles with equal amounts are ordered by code, so which 50 rows pass the LIMIT does not
    // depend on the plan.
    const QByteArray sql =
        QByteArray("SELECT h.HisRef, SUM(h.HisCan), SUM(h.HisImp) AS imp, a.ArtNom FROM Histo h "
                   "LEFT JOIN Clientes c ON c.CliCod = ") +
        kCliente + " LEFT JOIN Articulo a ON a.ArtCod = h.HisRef WHERE " + kDondeCrudo +
        " GROUP BY h.HisRef ORDER BY imp DESC, h.HisRef LIMIT 50";
    for (auto _ : state)
        state.counters["filas"] = leeCrudo(f.raw, sql, kMarzoDesde, kMarzoHasta);
}

// ArtCliD to PDF over the first `dias` days of the year: 36 days are about a tenth of the
// lines, 365 all of them. The growth of the peak resident size over where the run started.
void BM_ArtCliDPdf(benchmark::State& state) {
    Fixture& f = fixture();
    const int dias = int(state.range(0));
    // Both ends of the range are included, hence the - 1: 36 days end on 05/02/25 and 365 on
    // 31/12/25.
    const QString hasta = QDate(2025, 1, 1).addDays(dias - 1).toString(QStringLiteral("dd/MM/yy"));
    const QString seleccion = kVentas + kTabla +
                              QStringLiteral("{Histo.HisFec} in cdate('01/01/25') to cdate('") +
                              hasta + QStringLiteral("')");
    const QString pdf = f.dir.filePath(QStringLiteral("ArtCliD.pdf"));
    // Read after the fixture exists, so the memory it already holds belongs to the baseline and
    // not to the growth.
    const qint64 antes = bench::residenteKb("VmRSS:");
    // The peak has to be reset here, or a higher one left by an earlier benchmark would be
    // reported as growth of this run.
    bench::reiniciaPico();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.artCliD, src, peticion(seleccion));
        // Writing the PDF is timed along with the report, and its memory counts towards the peak.
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
    // Peak minus starting size; both readings are in kB, so dividing by 1024 gives MB.
    state.counters["crecidoMB"] = double(bench::residenteKb("VmHWM:") - antes) / 1024;
}

// How SQLite reads the month's selection of each report.
void muestraPlanes() {
    Fixture& f = fixture();
    // Each entry pairs a report with the selection its benchmark uses, so the printed plan is that
    // of the measured query; the two must be changed together.
    for (const auto& [nombre, def, sel] :
         {std::tuple{"CliArtR", &f.cliArtR, kVentas + kTabla + kMarzo},
          {"TopVentasArti", &f.topArti, kVentas + kMarzo}}) {
        report::DaoDataSource src(f.db);
        const report::Query q = report::buildQuery(*def, src, peticion(sel));
        sqlite3_stmt* st = nullptr;
        // With this prefix SQLite returns the plan instead of running the query, so the parameters
        // can stay unbound. Column 3 of each row holds the readable description of a step.
        sqlite3_prepare_v2(f.raw, ("EXPLAIN QUERY PLAN " + q.sql).toUtf8().constData(), -1, &st,
                           nullptr);
        std::printf("plan|%s", nombre);
        while (sqlite3_step(st) == SQLITE_ROW)
            std::printf("|%s", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        std::printf("\n");
        sqlite3_finalize(st);
    }
    // Pushes the plans out before the benchmarks start, even when the output goes to a file and is
    // buffered.
    std::fflush(stdout);
}

// One iteration is one whole query or report, and five repetitions show the spread between runs.
BENCHMARK(BM_CliArtR)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CliArtRConsulta)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CliArtRCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_TopVentasArti)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_TopVentasArtiCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// The argument is the number of days; the tenth is registered first, so it runs before the whole
// year.
BENCHMARK(BM_ArtCliDPdf)
    ->Arg(36)
    ->Arg(365)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt chooses its platform; a
    // value from the caller is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // fonts for the layout and the PDF
    // The first use of the fixture, so the database is built here, before a benchmark starts.
    muestraPlanes();
    const std::string n = std::to_string(lineas());
    // The summary query is paired with the raw one because both stop at the rows; the full report,
    // which also lays out pages, is registered separately below. The names must match those of the
    // benchmark functions.
    bench::razon("CliArtR de un mes sobre " + n + " líneas de histórico: su consulta resumen",
                 "BM_CliArtRConsulta", "BM_CliArtRCrudo");
    bench::absoluto("CliArtR de un mes sobre " + n +
                        " líneas de histórico: el informe con sus páginas",
                    "BM_CliArtR", "BM_CliArtRCrudo");
    bench::razon("TopVentasArti de un mes sobre " + n + " líneas de histórico", "BM_TopVentasArti",
                 "BM_TopVentasArtiCrudo");
    // Comes last, after the comparisons have been registered, and its result becomes the exit
    // code.
    return bench::ejecuta(argc, argv);
}
