// A delivery-note run of 2,000 notes of 5 lines (50 customers): the delivery-note model
// (Normal.Alb) laid out and written to PDF from the user's print buffer, next to raw SQLite
// reading the same rows the model reads. EMISION_BENCH_NOTAS sets the number of notes.

#include "support/EmpresaPrueba.h"

#include "platform/db/Collation.h"
#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

int notas()
{
    const char* env = std::getenv("EMISION_BENCH_NOTAS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 2000;
}

int collate(void*, int al, const void* a, int bl, const void* b)
{
    return dao::compareTextUtf8(static_cast<const char*>(a), al, static_cast<const char*>(b), bl);
}

struct Fixture {
    std::unique_ptr<EmpresaPrueba> emp;
    QTemporaryDir dir;
    report::Definition def;
    report::RunRequest req;
    report::Query query;
    sqlite3* raw = nullptr;

    Fixture()
    {
        emp = std::make_unique<EmpresaPrueba>();
        dao::Database& db = emp->base();
        const int n = notas();
        dao::Transaction t(db);
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 49) "
                       "INSERT INTO Clientes (CliCod, CliNom, CliDom, CliPob, CliPos, CliDni, CliPais, CliCriterio) "
                       "SELECT printf('C%03d', i), 'Cliente de prueba ' || i, 'Calle Mayor, ' || i, 'Zaragoza', "
                       "'50001', 'B5000' || i, 'E', 'N' FROM c"));
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Cabece (CabTip, CabEst, CabDef, CabPer, CabNum, CabFec, CabSer, CabFac, CabBul) "
                       "SELECT 'C', 'A', 'A', printf('C%03d', i % 50), printf('%6d', i + 1), 45720 + i % 28, "
                       "'A', '      ', 1 FROM c"),
                   {n - 1});
        db.execute(QStringLiteral(
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                       "INSERT INTO Histo (HisTip, HisDef, HisEst, HisSer, HisPer, HisDoc2, HisFec, HisTLin, "
                       "HisRef, HisDes, HisCan, HisPre, HisImp, HisIva) "
                       "SELECT 'C', 'A', 'A', 'A', printf('C%03d', (i / 5) % 50), printf('%6d', i / 5 + 1), "
                       "45720 + (i / 5) % 28, '1', printf('ART%04d', i % 300), 'Artículo de prueba ' || (i % 300), "
                       "1 + i % 7, 2.5, (1 + i % 7) * 2.5, 21 FROM c"),
                   {n * 5 - 1});
        // The print buffer as the run leaves it: one row per note with its totals.
        db.execute(QStringLiteral(
                       "INSERT INTO CabAux (AuxUsu, AuxTip, AuxDef, AuxEst, AuxSer, AuxPer, AuxNum, AuxFac, "
                       "AuxFec, AuxFecF, AuxBru, AuxBas1, AuxIva1, AuxCuo1, AuxNet, AuxEmpNom, AuxEmpCif) "
                       "SELECT ?, CabTip, CabDef, CabEst, CabSer, CabPer, CabNum, CabFac, CabFec, CabFec, 100, "
                       "100, 21, 21, 121, 'EMPRESA DE PRUEBAS', 'B50000000' FROM Cabece ORDER BY CabPer, CabNum"),
                   {db::sesion().UsuarioActual});
        t.commit();
        def = report::loadDefinition(emp->carpetaDatos() + QStringLiteral("/Modelos/Normal.Alb"));
        const QString u = report::formulaLiteral(db::sesion().UsuarioActual);
        req.selection = QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(u);
        req.formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
        report::DaoDataSource src(db);
        query = report::buildQuery(def, src, req);
        sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_collation_v2(raw, dao::kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The rows the model reads (print rows, customers, headers and lines), with raw SQLite.
void BM_LecturaSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray sql = f.query.sql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(f.raw, sql.constData(), -1, &st, nullptr);
        for (int i = 0; i < f.query.values.size(); ++i) {
            const QByteArray v = f.query.values[i].toString().toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
        }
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

// The model laid out and written to PDF: one page per note.
void BM_ModeloAlbaranesPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString pdf = f.dir.filePath(QStringLiteral("albaranes.pdf"));
    for (auto _ : state) {
        report::DaoDataSource src(f.emp->base());
        const report::Document doc = report::runReport(f.def, src, f.req);
        report::writePdf(doc, pdf);
        state.counters["paginas"] = double(doc.pages.size());
    }
}

BENCHMARK(BM_LecturaSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ModeloAlbaranesPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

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
