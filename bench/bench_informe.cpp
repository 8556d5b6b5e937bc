// A 50,000-row listing with two group levels (warehouse, article) and totals, laid out and
// written to PDF, next to the bare SQL query that reads the same rows with raw SQLite.
// INFORME_BENCH_ROWS sets the number of movements (default 50000).

#include "support/ListadoMovimientos.h"

#include "db/Catalogo.h"
#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

int rowCount()
{
    const char* env = std::getenv("INFORME_BENCH_ROWS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 50000;
}

const char* kListado = kListadoMovimientos;

int collate(void*, int al, const void* a, int bl, const void* b)
{
    return dao::compareTextUtf8(static_cast<const char*>(a), al, static_cast<const char*>(b), bl);
}

dao::TableDef histoDef()
{
    const db::DefTabla* t = db::tablaEmpresa(QStringLiteral("Histo"));
    dao::TableDef d(t->nombre);
    for (const auto& c : t->campos) {
        dao::FieldDef f;
        f.name = c.nombre;
        switch (c.tipo) {
        case db::TipoCampo::Texto: f.type = dao::FieldType::Text; f.size = c.tam; break;
        case db::TipoCampo::Contador: f.type = dao::FieldType::Long; f.autoIncrement = true; break;
        case db::TipoCampo::Fecha: f.type = dao::FieldType::Date; break;
        case db::TipoCampo::SiNo: f.type = dao::FieldType::Boolean; break;
        default: f.type = dao::FieldType::Double; break;
        }
        d.field(f);
    }
    for (const auto& i : t->indices)
        d.index(dao::IndexDef(i.nombre, i.campos, i.unico, i.primario));
    return d;
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    dao::Database db;
    report::Definition def;
    report::Query query;
    sqlite3* raw = nullptr;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("gesvornw.mdb"));
        db = dao::Database::create(path);
        db.createTable(histoDef());
        dao::Transaction t(db);
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Histo (HisTip, HisDef, HisAlm, HisRef, HisFec, HisDoc2, HisPer, "
                       "HisDes, HisCan, HisImp) SELECT 'C', 'A', printf('%02d', i % 5), "
                       "printf('ART%04d', (i / 5) % 200), 45658 + (i % 365), printf('%6d', i % 9000), "
                       "printf('C%04d', i % 700), 'Artículo de prueba número ' || (i % 200), "
                       "1 + i % 17, (1 + i % 17) * 3.25 FROM c"),
                   {rowCount() - 1});
        t.commit();
        def = report::parseDefinition(kListado, QStringLiteral("Movimientos.rpt"));
        report::DaoDataSource src(db);
        query = report::buildQuery(def, src, {});
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_collation_v2(raw, dao::kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The bare query: the same SELECT, every column of every row read, nothing else.
void BM_ConsultaSql(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray sql = f.query.sql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(f.raw, sql.constData(), -1, &st, nullptr);
        int rows = 0;
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                else
                    sum += sqlite3_column_double(st, c);
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
        state.counters["filas"] = rows;
    }
}

// The page model alone (query through the database layer, grouping, totals, layout).
void BM_InformePaginas(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, {});
        state.counters["paginas"] = double(doc.pages.size());
    }
}

// The whole listing to a PDF file.
void BM_InformePdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString pdf = f.dir.filePath(QStringLiteral("listado.pdf"));
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, {});
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
}

BENCHMARK(BM_ConsultaSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InformePaginas)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InformePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts for the layout and the PDF
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
