// The invoicing journal of 50,000 updated invoices (Diafac1.rpt with the customer names, the
// window's selection formula over customers, series, numbers and dates) laid out and written
// to PDF; and its data query through the database layer next to the same SQL run with raw
// SQLite, and the journal to PDF next to the rows read raw and the same pages written by Qt's
// PDF writer the way our renderer draws them. DIARIO_FACTURAS sets the number of invoices
// (default 50000).

#include "CrudoSqlite.h"
#include "PaginasQt.h"
#include "Ratio.h"

#include "db/Esquema.h"
#include "platform/db/Dao.h"
#include "platform/db/Values.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

int facturas() {
    const int n = qEnvironmentVariableIntValue("DIARIO_FACTURAS");
    return n > 0 ? n : 50000;
}

// The window's formula for series A, every customer, every number and the whole year.
const char* kFormula =
    "{factu.FacCli} in 'C0000' to 'C9999' and {factu.FacSer} in 'A' to 'A' and {factu.FacNum} in "
    "'     1' to '999999' and {factu.FacFec} in cdate('01/01/24') to cdate('31/12/24') and "
    "{factu.FacEst} ='Z' and {factu.FacTip}='C' ";

struct Fixture {
    QTemporaryDir dir;
    QString path;
    dao::Database db;
    report::Definition def;
    report::RunRequest req;
    report::Query query;
    sqlite3* raw = nullptr;

    Fixture() {
        path = dir.filePath(QStringLiteral("gesvornw.mdb"));
        db::CreaBaseDatos(path, db::BaseDatos::Empresa);
        db = dao::Database::open(path);
        dao::Transaction t(db);
        db.execute(QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 699) "
            "INSERT INTO Clientes (CliCod, CliNom, CliPais, CliCriterio) SELECT printf('C%04d', i), "
            "'Cliente de prueba número ' || i, 'N', 'N' FROM c"));
        // Updated invoices over 2024, then a tenth as many passed to the accounting program
        // (listed by the repeat only), and the sales-account rows of all (never listed).
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?1) "
                       "INSERT INTO Factu (FacTip, FacSer, FacNum, FacFec, FacCli, FacEst, FacBru, "
                       "FacBas1, FacIva1, FacCuoI1, FacBas2, FacIva2, FacCuoI2, FacNet, FacRetI, "
                       "FacDto1, FacDto2, FacDto3, FacCuoR1, FacCuoR2, FacBas3, FacCuoI3, FacCuoR3, "
                       "FacBas4, FacCuoI4, FacCuoR4, FacBas5, FacCuoI5, FacCuoR5) SELECT 'C', 'A', "
                       "printf('%6d', i + 1), 45292 + (i % 366), printf('C%04d', i % 700), "
                       "CASE WHEN i < ?2 THEN 'Z' ELSE 'C' END, 100 + i % 50, 80 + i % 50, 21, "
                       "(80 + i % 50) * 0.21, 20, 10, 2, (80 + i % 50) * 1.21 + 22, 0, 0, 0, 0, 0, 0, "
                       "0, 0, 0, 0, 0, 0, 0, 0, 0 FROM c"),
                   {facturas() + facturas() / 10 - 1, facturas()});
        db.execute(QStringLiteral(
            "INSERT INTO Factu (FacTip, FacSer, FacNum, FacFec, FacCli, FacEst, FacCta, FacBru) "
            "SELECT 'F', FacSer, FacNum, FacFec, FacCli, FacEst, '70000001', FacBru FROM Factu "
            "WHERE FacTip = 'C'"));
        t.commit();
        // The shipped layout, from the checkout the program was built from (wherever its
        // build folder is), or where DIARIO_BENCH_RPT says.
        const QString rpt = qEnvironmentVariable(
            "DIARIO_BENCH_RPT", QStringLiteral(BENCH_SOURCE_DIR "/data/Reports/Diafac1.rpt"));
        def = report::loadDefinition(rpt);
        req.selection = QString::fromLatin1(kFormula);
        req.companyName = QStringLiteral("EMPRESA DE PRUEBA");
        report::DaoDataSource src(db);
        query = report::buildQuery(def, src, req);
        raw = crudo::abreConOrden(path, SQLITE_OPEN_READONLY);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The report's SELECT with raw SQLite: dates bound as the stored day numbers, every column of
// every row read.
int consultaCruda(Fixture& f) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = f.query.sql.toUtf8();
    sqlite3_prepare_v2(f.raw, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < f.query.values.size(); ++i) {
        const QVariant& v = f.query.values[i];
        if (v.typeId() == QMetaType::QDate) {
            sqlite3_bind_double(st, i + 1, dao::toOleDate(v.toDate()));
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int) {
            sqlite3_bind_double(st, i + 1, v.toDouble());
        } else {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
    }
    return crudo::leeYCierra(st);
}

void BM_DiarioConsultaCruda(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        state.counters["filas"] = consultaCruda(f);
}

// The same SELECT through the database layer, every value of every row read.
void BM_DiarioConsulta(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        std::unique_ptr<report::Cursor> c = src.query(f.query.sql, f.query.values, {});
        int filas = 0;
        while (c->next()) {
            ++filas;
            for (int i = 0; i < 20; ++i)
                benchmark::DoNotOptimize(c->value(i));
        }
        state.counters["filas"] = filas;
    }
}

// The whole journal to a PDF file.
void BM_DiarioPdf(benchmark::State& state) {
    Fixture& f = fixture();
    const QString pdf = f.dir.filePath(QStringLiteral("diario.pdf"));
    for (auto _ : state) {
        report::DaoDataSource src(f.db);
        const report::Document doc = report::runReport(f.def, src, f.req);
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
        state.counters["filas"] = doc.recordCount;
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
}

// The same pages written with Qt's PDF writer alone, drawn the way our renderer draws them
// (PaginasQt.h): the report's rows read with raw SQLite, then the pages placed beforehand
// written.
const bench::PaginasColocadas& colocado() {
    // Never destroyed: its fonts must not outlive the application object.
    static const bench::PaginasColocadas& c = *new bench::PaginasColocadas([] {
        Fixture& f = fixture();
        report::DaoDataSource src(f.db);
        return bench::colocaPaginas(report::runReport(f.def, src, f.req));
    }());
    return c;
}

void BM_DiarioQtPaginas(benchmark::State& state) {
    Fixture& f = fixture();
    const bench::PaginasColocadas& c = colocado();
    const QString pdf = f.dir.filePath(QStringLiteral("qt.pdf"));
    for (auto _ : state) {
        state.counters["filas"] = consultaCruda(f);
        bench::escribePaginas(c, pdf);
        state.counters["paginas"] = double(c.paginas.size());
    }
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1048576;
}

} // namespace

BENCHMARK(BM_DiarioConsultaCruda)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DiarioConsulta)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DiarioPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DiarioQtPaginas)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("diario de facturación: consulta de datos", "BM_DiarioConsulta",
                 "BM_DiarioConsultaCruda");
    bench::razon("diario de facturación a PDF (raw: Qt escribe las mismas páginas)", "BM_DiarioPdf",
                 "BM_DiarioQtPaginas");
    return bench::ejecuta(argc, argv);
}
