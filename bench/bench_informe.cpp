// A 50,000-row listing with two group levels (warehouse, article) and totals, laid out and
// written to PDF, next to the bare SQL query that reads the same rows with raw SQLite, and to
// the rows read raw and the same pages written by Qt's PDF writer the way our renderer draws
// them (one glyph run a printed line).
// INFORME_BENCH_ROWS sets the number of movements (default 50000).

#include "support/ListadoMovimientos.h"

#include "db/Catalogo.h"
#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"

#include "CrudoSqlite.h"
#include "PaginasQt.h"
#include "Ratio.h"
#include "Residente.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

namespace {

int rowCount()
{
    const char* env = std::getenv("INFORME_BENCH_ROWS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 50000;
}

const char* kListado = kListadoMovimientos;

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
        raw = crudo::abreConOrden(path, SQLITE_OPEN_READONLY);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ConsultaSql(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray sql = f.query.sql.toUtf8();
    for (auto _ : state)
        state.counters["filas"] = crudo::leeFilas(f.raw, sql);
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
    // The peak resident size counts from here: the fixture's own rows are not the listing's.
    const qint64 antes = bench::residenteKb("VmRSS:");
    bench::reiniciaPico();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, {});
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
    // How far the listing took the resident size above where it started.
    state.counters["crecidoMB"] = double(bench::residenteKb("VmHWM:") - antes) / 1024;
}

// The same pages written with Qt's PDF writer alone, drawn the way our renderer draws them
// (PaginasQt.h): the rows read with raw SQLite, then the pages placed beforehand written.
const bench::PaginasColocadas& colocado()
{
    // Kept to the end of the process (never destroyed: its fonts must not outlive the
    // application object).
    static const bench::PaginasColocadas& c = *new bench::PaginasColocadas([] {
        Fixture& f = fixture();
        report::DaoDataSource src(f.db);
        return bench::colocaPaginas(report::runReport(f.def, src, {}));
    }());
    return c;
}

void BM_QtPdfSolo(benchmark::State& state)
{
    Fixture& f = fixture();
    const bench::PaginasColocadas& c = colocado();
    const QByteArray sql = f.query.sql.toUtf8();
    const QString pdf = f.dir.filePath(QStringLiteral("qt.pdf"));
    for (auto _ : state) {
        crudo::leeFilas(f.raw, sql);
        bench::escribePaginas(c, pdf);
        state.counters["paginas"] = double(c.paginas.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
}

BENCHMARK(BM_ConsultaSql)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_InformePaginas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_InformePdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(rowCount() > 100000 ? 1 : 5);
BENCHMARK(BM_QtPdfSolo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(rowCount() > 100000 ? 1 : 5);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts for the layout and the PDF
    bench::razon("listado de " + std::to_string(rowCount()) + " filas, dos grupos, a PDF",
                 "BM_InformePdf", "BM_QtPdfSolo");
    return bench::ejecuta(argc, argv);
}
