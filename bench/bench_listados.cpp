// The customer listing grouped by agents (OrdCliA.rpt, as FOrdCli asks for it) over 100,000
// customers: its data query through the report layer next to the same SELECT run with raw
// SQLite, and the memory the listing to PDF takes at 10,000 and at 100,000 customers. Then the
// preparation of the discount listing by articles (FLisDto2: 500 discount rows over 50,000
// articles) next to the same INSERT ... SELECT run raw.
// LISTADOS_BENCH_CLIENTES and LISTADOS_BENCH_ARTICULOS set the sizes (100000 and 50000).

// The data folder fixture is not used here: only its table definitions.
#define APP_SOURCE_DIR ""
#include "reports/ReportsFixture.h"

#include "analysis/ListadosSelectivos.h"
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

// Takes a size from the environment. atoi returns 0 for text that is not a number, so an unset,
// non-numeric, zero or negative value falls back to `defecto`: "2000" gives 2000 and "abc" gives
// the default.
int tamano(const char* variable, int defecto)
{
    const char* env = std::getenv(variable);
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : defecto;
}

// Read again on each call, so the rows the fixture inserts and the label main prints come from the
// same setting.
int clientes() { return tamano("LISTADOS_BENCH_CLIENTES", 100000); }
int articulos() { return tamano("LISTADOS_BENCH_ARTICULOS", 50000); }

// The request FOrdCli hands over for "&Agentes" with its range defaults, up to `ultimo`.
report::RunRequest peticionOrdCliA(const QString& ultimo)
{
    report::RunRequest r;
    using reports::ListadoRango;
    // The fixture spreads its customers over zones Z00 to Z49 and agents A00 to A29 and gives them
    // all payment P1, so those ranges leave nobody out and `ultimo` sets how many customers are
    // listed. If the codes made in the fixture change, these bounds have to follow.
    r.selection = ListadoRango::formulaRango("{Clientes.CliCod}", "C000000", ultimo) + " and "
                  + ListadoRango::formulaRango("{Clientes.CliZon}", "Z00", "Z49") + " and "
                  + ListadoRango::formulaRango("{Clientes.CliAge}", "A00", "A29") + " and "
                  + ListadoRango::formulaRango("{Clientes.CliTar}", "", "") + " and "
                  + ListadoRango::formulaRango("{Clientes.CliTab}", "", "") + " and "
                  + ListadoRango::formulaRango("{Clientes.CliCat}", "", "") + " and "
                  + ListadoRango::formulaRango("{Clientes.CliCodImp}", "", "") + " and "
                  + ListadoRango::formulaRango("{Clientes.CliPag}", "P1", "P1");
    // Agent before customer code, so that the customers of one agent come out together for the
    // grouping.
    r.sort << "+{Clientes.CliAge}" << "+{Clientes.CliCod}";
    return r;
}

// Members are destroyed in reverse order, so the database handle goes before the temporary folder
// that holds its file.
struct Carpeta {
    QTemporaryDir tmp;
    dao::Database empresa;
};

// One database file reached through two connections, `empresa` for the application code and `raw`
// for plain SQLite, plus the report definition and the query that the benchmarks share.
struct Fixture {
    Carpeta datos;
    report::Definition def;
    report::Query query;
    std::vector<report::ColumnInfo::Type> tipos;
    sqlite3* raw = nullptr;
    QString ruta;

    Fixture()
    {
        ruta = datos.tmp.filePath(QStringLiteral("gesvornw.mdb"));
        datos.empresa = fixture::createDatabase(ruta, db::BaseDatos::Empresa, QString());
        // The session is state of the whole process. The window in BM_PreparaLisDto is handed
        // neither database nor user, so both must be set here; PEPE is also the user written by
        // the raw INSERT.
        db::sesion().dbEmpresa = datos.empresa;
        db::sesion().UsuarioActual = QStringLiteral("PEPE");
        dao::Database& db = datos.empresa;
        {
            // A single commit for all the inserts. The recursive query counts from 0 up to the
            // bound value, so clientes() - 1 gives clientes() rows: C000000 to C099999 by default,
            // with customer 3 going to agent (3 * 7) % 30, A21.
            dao::Transaction t(db);
            db.execute(QStringLiteral(
                           "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                           "INSERT INTO Clientes (CliCod, CliNom, CliPob, CliTel1, CliZon, CliAge, CliPag, CliTar, "
                           "CliTab, CliCat, CliCodImp, CliPais, CliCriterio) SELECT printf('C%06d', i), "
                           "'CLIENTE DE PRUEBA ' || i, 'POBLACION ' || (i % 300), printf('947%06d', i), "
                           "printf('Z%02d', i % 50), printf('A%02d', (i * 7) % 30), 'P1', '', '', '', '', 'E', 'N' FROM c"),
                       {clientes() - 1});
            // 50 families of articles, each with its stock row in warehouse "1"; 10 discount
            // tables over the 50 families.
            db.execute(QStringLiteral(
                           "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                           "INSERT INTO Articulo (ArtCod, ArtNom, ArtFam) SELECT printf('ART%07d', i), "
                           "'ARTICULO ' || i, printf('F%03d', i % 50) FROM c"),
                       {articulos() - 1});
            // One stock row per article, priced by the length of its name: 'ARTICULO 0' has 10
            // characters and costs 20.
            db.execute(QStringLiteral(
                           "INSERT INTO Almacen (AlmCod, AlmArt, AlmPreV) SELECT '1', ArtCod, 10 + LENGTH(ArtNom) FROM Articulo"));
            // Tables T00 to T09 cover the 50 families once each: i = 57 gives table T01, family
            // F007 and a discount of 1 + 17 * 0.5 = 9.5.
            db.execute(QStringLiteral(
                           "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 499) "
                           "INSERT INTO DtoFam (DtoCli, DtoTab, DtoFam, DtoDes) SELECT '', printf('T%02d', i / 50), "
                           "printf('F%03d', i % 50), 1 + (i % 20) * 0.5 FROM c"));
            t.commit();
        }
        // The shipped layout, from the checkout the program was built from, or where
        // LISTADOS_BENCH_RPT says.
        def = report::loadDefinition(qEnvironmentVariable(
            "LISTADOS_BENCH_RPT", QStringLiteral(BENCH_SOURCE_DIR "/data/Reports/OrdCliA.rpt")));
        report::DaoDataSource src(db);
        // Built once and used by both customer queries, so the two sides time the same SQL with
        // the same values. C999999 lies beyond the last customer of the default size.
        query = report::buildQuery(def, src, peticionOrdCliA(QStringLiteral("C999999")));
        // Opened after the commit, so the second connection sees all the rows.
        raw = crudo::abreConOrden(ruta, SQLITE_OPEN_READWRITE);
    }
    // The body runs before the members are destroyed, so the raw connection closes while its
    // folder still exists.
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    // Built by the first benchmark that runs, ahead of its timed loop, and then shared. By that
    // time main has created the QApplication.
    static Fixture f;
    return f;
}

// The listing's SELECT through the report layer's data source: every column of every row.
void BM_ConsultaOrdCliA(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Made anew in each iteration, so creating the data source counts in the time.
        report::DaoDataSource src(f.datos.empresa);
        auto cursor = src.query(f.query.sql, f.query.values, {});
        int filas = 0;
        while (cursor->next()) {
            // Without DoNotOptimize the compiler could drop reads whose result goes unused. The
            // columns are taken by position in the SELECT.
            benchmark::DoNotOptimize(cursor->value(0));
            benchmark::DoNotOptimize(cursor->value(1));
            benchmark::DoNotOptimize(cursor->value(2));
            benchmark::DoNotOptimize(cursor->value(3));
            ++filas;
        }
        state.counters["filas"] = filas;
    }
}

void BM_ConsultaOrdCliACruda(benchmark::State& state)
{
    Fixture& f = fixture();
    // Converted once, outside the timed loop.
    const QByteArray sql = f.query.sql.toUtf8();
    for (auto _ : state)
        state.counters["filas"] = crudo::leeFilas(f.raw, sql, f.query.values);
}

// The whole listing to PDF for the first `range(0)` customers; the growth of the resident size.
void BM_OrdCliAPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    // Codes start at C000000, so 10,000 customers end at C009999.
    const QString ultimo = QString::asprintf("C%06d", int(state.range(0)) - 1);
    const QString pdf = f.datos.tmp.filePath(QStringLiteral("ordclia.pdf"));
    // The starting point for the growth figure; it has to be read before the listing takes any
    // memory.
    const qint64 antes = bench::residenteKb("VmRSS:");
    bench::reiniciaPico();
    for (auto _ : state) {
        report::DaoDataSource src(f.datos.empresa);
        const report::Document doc = report::runReport(f.def, src, peticionOrdCliA(ultimo));
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
    // The peak after the loop less the resident size before it, from kB to MB: 51,200 kB more
    // shows as 50.
    state.counters["crecidoMB"] = double(bench::residenteKb("VmHWM:") - antes) / 1024;
}

// The discount listing's preparation as the window makes it (its boxes at their defaults).
void BM_PreparaLisDto(benchmark::State& state)
{
    Fixture& f = fixture();
    analysis::FLisDto2 w;
    // The same bounds stand as literals in BM_PreparaLisDtoCruda, so change both together. They
    // cover all ten tables and 50 families: at the default size a discount row meets 1,000
    // articles, which makes 500,000 rows in all.
    const std::pair<const char*, const char*> cajas[] = {
        {"Familia1", "F000"}, {"Familia2", "F049"}, {"Tabla1", "T00"}, {"Tabla2", "T09"},
        {"Articulo1", "ART0000000"}, {"Articulo2", "ART9999999"}};
    for (const auto& [c, v] : cajas)
        w.setTexto(QString::fromLatin1(c), QString::fromLatin1(v));
    for (auto _ : state)
        state.counters["filas"] = w.PreparaDescuentosArticulo();
    // Empties the work table outside the timing, so the next benchmark does not start with these
    // rows.
    f.datos.empresa.execute(QStringLiteral("DELETE FROM EtiArt"));
}

void BM_PreparaLisDtoCruda(benchmark::State& state)
{
    Fixture& f = fixture();
    // The discount is stored as text with a decimal comma: 3.0 becomes '3' and 1.5 becomes '1,5'.
    // The ORDER BY settles the order in which the rows are inserted.
    const char* sql =
        "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiProv, EtiMat) "
        "SELECT 'PEPE', 'LISDTO', a.ArtFam, l.AlmArt, l.AlmPreV, "
        "CASE WHEN d.DtoDes IS NULL THEN '' WHEN d.DtoDes = CAST(d.DtoDes AS INTEGER) "
        "THEN CAST(CAST(d.DtoDes AS INTEGER) AS TEXT) ELSE REPLACE(CAST(d.DtoDes AS TEXT), '.', ',') END, '', '' "
        "FROM DtoFam AS d JOIN Articulo AS a ON a.ArtFam = d.DtoFam "
        "JOIN Almacen AS l ON l.AlmCod = '1' AND l.AlmArt = a.ArtCod "
        "WHERE (d.DtoTab > 'T00' OR (d.DtoTab = 'T00' AND d.DtoFam >= 'F000')) AND d.DtoTab <= 'T09' "
        "AND d.DtoFam >= 'F000' AND d.DtoFam <= 'F049' AND a.ArtCod >= 'ART0000000' AND a.ArtCod <= 'ART9999999' "
        "ORDER BY d.DtoTab, d.DtoFam, d.IdDto, a.ArtCod";
    for (auto _ : state) {
        sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(f.raw, "DELETE FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'LISDTO'", nullptr, nullptr, nullptr);
        sqlite3_exec(f.raw, sql, nullptr, nullptr, nullptr);
        // Rows of the INSERT, the last statement to have changed any.
        state.counters["filas"] = double(sqlite3_changes(f.raw));
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(f.raw, "DELETE FROM EtiArt", nullptr, nullptr, nullptr);
}

BENCHMARK(BM_ConsultaOrdCliA)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_ConsultaOrdCliACruda)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
// A single iteration, so the memory counters describe one listing.
BENCHMARK(BM_OrdCliAPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->Arg(10000);
BENCHMARK(BM_OrdCliAPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->Arg(100000);
BENCHMARK(BM_PreparaLisDto)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PreparaLisDtoCruda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the QApplication is built, so this must come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The benchmark names are plain strings the compiler does not check: renaming a function means
    // changing them here too.
    bench::razon("OrdCliA: consulta de " + std::to_string(clientes()) + " clientes", "BM_ConsultaOrdCliA",
                 "BM_ConsultaOrdCliACruda");
    bench::razon("LISDTO: 500 descuentos x " + std::to_string(articulos()) + " artículos", "BM_PreparaLisDto",
                 "BM_PreparaLisDtoCruda");
    return bench::ejecuta(argc, argv);
}
