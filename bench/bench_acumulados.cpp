// The heavy runs over the monthly accumulators: the ABC grand total of FABCCli over 100,000
// customers and the "CEROAR" gathering of FArtCero over 300,000 stock rows, each next to the
// same statement run with raw SQLite; then the customer statistics (EstCli.rpt, months 1 to
// 3) to PDF at 10,000 and at 100,000 customers, with the growth of the resident size.
// ACUMULADOS_BENCH_CLIENTES and ACUMULADOS_BENCH_ALMACEN set the sizes (100000 and 300000).

// The data folder fixture is not used here: only its table definitions.
#define APP_SOURCE_DIR ""
#include "reports/ReportsFixture.h"

#include "analysis/Estadisticas.h"
#include "analysis/ListasCero.h"
#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"
#include "reports/ListadoRango.h"

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "Residente.h"

#include <QApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

// atoi gives 0 for text that does not begin with a number, so an unset, non-numeric, zero or
// negative setting ends in the default. Trailing text is ignored: "50k" means 50 rows, not 50,000.
int tamano(const char* variable, int defecto)
{
    const char* env = std::getenv(variable);
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : defecto;
}

int clientes() { return tamano("ACUMULADOS_BENCH_CLIENTES", 100000); }
int filasAlmacen() { return tamano("ACUMULADOS_BENCH_ALMACEN", 300000); }

// Joins the twelve column names and their SQL values into one string, names before the '|' and
// values after it: "CliVen" with "i * %1" gives "CliVen1,...,CliVen12|i * 1,...,i * 12". Callers
// split at that character, so a value expression must not contain it, which rules out SQL's ||
// operator.
QString meses(const char* prefijo, const char* valor)
{
    QStringList c, v;
    for (int m = 1; m <= 12; ++m) {
        c << QStringLiteral("%1%2").arg(QLatin1String(prefijo)).arg(m);
        // The month replaces %1. Modulo signs in the expression need a space after them, because
        // arg() would take a percent sign followed directly by a digit for a placeholder.
        v << QString::fromLatin1(valor).arg(m);
    }
    return c.join(u',') + u'|' + v.join(u',');
}

// Holds the database shared by the benchmarks. tmp is declared first and therefore destroyed last,
// so the members that use the file in that folder go before the folder itself.
struct Fixture {
    QTemporaryDir tmp;
    dao::Database empresa;
    report::Definition estCli;
    sqlite3* raw = nullptr;
    QString ruta;

    Fixture()
    {
        ruta = tmp.filePath(QStringLiteral("gesvornw.mdb"));
        empresa = fixture::createDatabase(ruta, db::BaseDatos::Empresa, QString());
        // The analysis screens are constructed without a database argument, so the session has to
        // point at this one before any of them is created. The user name matters too: the raw
        // statements write and delete their rows under the same 'PEPE'.
        db::sesion().dbEmpresa = empresa;
        db::sesion().UsuarioActual = QStringLiteral("PEPE");
        dao::Database& db = empresa;
        dao::Transaction t(db);
        // Customers with sales in every month (a tenth of them nothing at all) in 50 zones,
        // 30 agents and 5 categories.
        const QStringList ven = meses("CliVen", "((i * %1) % 997) * (i % 10 <> 0)").split(u'|');
        // With month m the sales are (i * m) % 997 and the costs (i * m) % 331. Customer 1001 in
        // month 2 gets 2002 % 997 = 8 and 2002 % 331 = 16, while customer 1000, a multiple of ten,
        // gets 0 in both.
        const QStringList cos = meses("CliCos", "((i * %1) % 331) * (i % 10 <> 0)").split(u'|');
        // The recursion starts at 0 and goes on while i is below the bound value, so binding n - 1
        // yields exactly n rows, numbered 0 to n - 1.
        db.execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                                  "INSERT INTO Clientes (CliCod, CliNom, CliZon, CliAge, CliCat, CliPais, CliCriterio, %1, %2) "
                                  "SELECT printf('C%06d', i), 'CLIENTE DE PRUEBA ' || i, printf('Z%02d', i % 50), "
                                  "printf('A%02d', (i * 7) % 30), printf('K%d', i % 5), 'E', 'N', %3, %4 FROM c")
                       .arg(ven[0], cos[0], ven[1], cos[1]),
                   {clientes() - 1});
        // Stock rows of warehouse "1" over as many articles in 50 families: a third of them
        // with movements in some month, the rest zero.
        db.execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                                  "INSERT INTO Articulo (ArtCod, ArtNom, ArtFam) SELECT printf('ART%07d', i), "
                                  "'ARTICULO ' || i, printf('F%03d', i % 50) FROM c"),
                   {filasAlmacen() - 1});
        QStringList ceros;
        // The order of the prefixes fixes the positions used below: a column sits at 12 * prefix
        // index + month - 1, so the fourth prefix in month 5 is 3 * 12 + 4 = 40.
        for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
            for (int m = 1; m <= 12; ++m) ceros << QStringLiteral("%1%2").arg(QLatin1String(b)).arg(m);
        QStringList valores(ceros.size(), QStringLiteral("0"));
        valores[40] = QStringLiteral("(CAST(SUBSTR(ArtCod, 4) AS INTEGER) % 3 = 0) * 12.5");  // AlmPS5
        // One stock row is made from each article, so the articles must be in place first. Names
        // and values are joined from lists of the same length and order; a change to one needs the
        // same change in the other.
        db.execute(QStringLiteral("INSERT INTO Almacen (AlmCod, AlmArt, AlmSer, AlmSIni, AlmSAct, %1) "
                                  "SELECT '1', ArtCod, 'N', 10, 10, %2 FROM Articulo")
                       .arg(ceros.join(u','), valores.join(u',')));
        t.commit();
        estCli = report::loadDefinition(qEnvironmentVariable(
            "ACUMULADOS_BENCH_RPT", QStringLiteral(BENCH_SOURCE_DIR "/data/Reports/EstCli.rpt")));
        // Opened after the commit so that this second connection sees the filled tables, and for
        // writing because the raw "CEROAR" run inserts into EtiArt.
        raw = crudo::abreConOrden(ruta, SQLITE_OPEN_READWRITE);
    }
    ~Fixture() { sqlite3_close(raw); }
};

// Built on the first call and then shared by all benchmarks of the process. They call it ahead of
// their timed loops, which keeps the filling of the tables out of the figures.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void cajas(forms::FormBase& w, const std::vector<std::pair<const char*, const char*>>& valores)
{
    for (const auto& [c, v] : valores)
        w.setTexto(QString::fromLatin1(c), QString::fromLatin1(v));
}

// The grand total as FABCCli makes it at its range defaults.
void BM_TotalABC(benchmark::State& state)
{
    fixture();
    analysis::FABC w(false);
    // These ranges take in all the zones (0 to 49), agents (0 to 29) and categories (0 to 4) that
    // the fixture generates, so no customer is filtered out. The raw statement repeats the same
    // limits and has to change with them.
    cajas(w, {{"Cliente1", "C000000"}, {"Cliente2", "C999999"}, {"Zona1", "Z00"}, {"Zona2", "Z49"},
              {"Agente1", "A00"}, {"Agente2", "A29"}, {"Cate1", "K0"}, {"Cate2", "K4"}});
    for (auto _ : state)
        benchmark::DoNotOptimize(w.total());
}

void BM_TotalABCCruda(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList suma;
    // A single NULL month would make the whole row's addition NULL and SUM would then skip that
    // customer, hence the COALESCE on each term.
    for (int m = 1; m <= 12; ++m) suma << QStringLiteral("COALESCE(CliVen%1, 0)").arg(m);
    const QByteArray sql = QStringLiteral("SELECT SUM(%1) FROM Clientes WHERE CliCod >= 'C000000' AND CliCod <= 'C999999' "
                                          "AND CliZon >= 'Z00' AND CliZon <= 'Z49' AND CliAge >= 'A00' AND "
                                          "CliAge <= 'A29' AND CliCat >= 'K0' AND CliCat <= 'K4'")
                               .arg(suma.join(QStringLiteral(" + ")))
                               .toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(crudo::leeFilas(f.raw, sql, {}));
}

// The "CEROAR" gathering as FArtCero makes it for the whole warehouse.
void BM_GeneraCeroAr(benchmark::State& state)
{
    fixture();
    analysis::FListaCero w(true);
    // The lower family is left blank, and the raw statement accordingly has just an upper limit on
    // ArtFam.
    cajas(w, {{"Almacen1", "1"}, {"Articulo1", "ART0000000"}, {"Articulo2", "ART9999999"}, {"Familia1", ""},
              {"Familia2", "F049"}});
    for (auto _ : state)
        state.counters["filas"] = w.GeneraArticulosCero();
}

void BM_GeneraCeroArCruda(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList ceros;
    // All 48 accumulators must be zero, so one movement in a single month is enough to keep a
    // stock row out.
    for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
        for (int m = 1; m <= 12; ++m) ceros << QStringLiteral("l.%1%2 = 0").arg(QLatin1String(b)).arg(m);
    const QByteArray sql =
        QStringLiteral("INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiProv, EtiCli, EtiMat, EtiMemo, "
                       "EtiFec1, EtiFec2, EtiCanE, EtiCanS, EtiPun) "
                       "SELECT 'PEPE', 'CEROAR', l.AlmCod, l.AlmArt, 0, '', 'CEROAR', a.ArtFam, a.ArtNom, '2026-12-18', "
                       "'2026-12-18', l.AlmSIni, l.AlmSAct, 0 FROM Almacen AS l JOIN Articulo AS a ON a.ArtCod = l.AlmArt "
                       "WHERE l.AlmCod = '1' AND l.AlmArt >= 'ART0000000' AND l.AlmArt <= 'ART9999999' AND "
                       "a.ArtFam <= 'F049' AND %1 ORDER BY l.AlmCod, l.AlmArt")
            .arg(ceros.join(QStringLiteral(" AND ")))
            .toUtf8();
    for (auto _ : state) {
        sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
        // Rows gathered by an earlier pass are removed first; otherwise they would pile up from
        // one repetition to the next. The delete, the insert and the commit all fall inside the
        // measured time.
        sqlite3_exec(f.raw, "DELETE FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'CEROAR'", nullptr, nullptr, nullptr);
        sqlite3_exec(f.raw, sql.constData(), nullptr, nullptr, nullptr);
        // Counts the rows of the insert just made. With 300,000 stock rows, the 100,000 whose
        // number is a multiple of 3 have a movement, which leaves 200,000.
        state.counters["filas"] = double(sqlite3_changes(f.raw));
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
}

// The customer statistics of months 1 to 3 to PDF for the first `range(0)` customers.
void BM_EstCliPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    report::RunRequest r;
    // Customer numbers start at 0, so the upper limit is the size less one: 10,000 customers run
    // from C000000 to C009999.
    r.selection = reports::ListadoRango::formulaRango("{Clientes.CliCod}", "C000000",
                                                      QString::asprintf("C%06d", int(state.range(0)) - 1));
    r.formulas[QStringLiteral("MiMes1")] = QStringLiteral("'1'");
    r.formulas[QStringLiteral("MiMes2")] = QStringLiteral("'3'");
    const QString pdf = f.tmp.filePath(QStringLiteral("estcli.pdf"));
    // The resident size is taken before the run and the peak is reset after it. VmHWM is a
    // high-water mark: without the reset it could still show the peak of the fixture or of an
    // earlier benchmark.
    const qint64 antes = bench::residenteKb("VmRSS:");
    bench::reiniciaPico();
    for (auto _ : state) {
        // Source and document live inside the loop, so the time includes the query, the layout,
        // the PDF and the release of the document.
        report::DaoDataSource src(f.empresa);
        const report::Document doc = report::runReport(f.estCli, src, r);
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
    // The peak is compared with the size at the start, so this is the highest growth during the
    // run and not what remains in use after it. Kilobytes over 1024 give megabytes.
    state.counters["crecidoMB"] = double(bench::residenteKb("VmHWM:") - antes) / 1024;
}

BENCHMARK(BM_TotalABC)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_TotalABCCruda)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_GeneraCeroAr)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GeneraCeroArCruda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_EstCliPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->Arg(10000);
// Needs at least 100,000 customers in the fixture; with a smaller ACUMULADOS_BENCH_CLIENTES the
// selection finds just those that exist, whatever the benchmark's argument says.
BENCHMARK(BM_EstCliPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->Arg(100000);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first for the run to work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The two names must match the registered benchmark functions, and the pairs are declared
    // before the benchmarks are run.
    bench::razon("ABC: total de " + std::to_string(clientes()) + " clientes", "BM_TotalABC", "BM_TotalABCCruda");
    bench::razon("CEROAR: " + std::to_string(filasAlmacen()) + " filas de almacén", "BM_GeneraCeroAr",
                 "BM_GeneraCeroArCruda");
    return bench::ejecuta(argc, argv);
}
