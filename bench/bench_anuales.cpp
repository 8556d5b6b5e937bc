// The gatherings of past years' sales and the balance comparison, each next to the same work
// done with raw SQLite: one customer's sales gathered from five companies of 200,000 movement
// lines each (a tenth of them the customer's), a text search through the same five companies,
// and the comparison of 100,000 customers (2023's balances against the running accumulators).
// ANUALES_BENCH_LINEAS and ANUALES_BENCH_CLIENTES set the sizes (200000 and 100000).

// The data folder fixture is not used here: only its table definitions.
#define APP_SOURCE_DIR ""
#include "reports/ReportsFixture.h"

#include "analysis/SaldosAnuales.h"
#include "analysis/VentasAnteriores.h"
#include "platform/db/Dao.h"

#include "CrudoSqlite.h"
#include "Ratio.h"
#include "Residente.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

constexpr const char* kClave = "bench-clave";
// E00, the session's current company, is left out: these five are where the movements are
// generated, while E00 receives the gathered rows.
const char* const kEmpresas[] = {"E01", "E02", "E03", "E04", "E05"};
// The 19 fields common to the SELECT and INSERT of the raw copy, in one order for both. A field
// added here also needs another placeholder in copiaCruda, a longer column loop there, and a new
// index for the company's parameter.
const char* const kCampos = "HisEst, HisPer, HisSer, HisDoc2, HisDoc3, HisFec, HisTLin, HisAlm, "
                            "HisRef, HisTMov, HisDes, HisCan, HisPre, "
                            "HisDto, HisCom, HisImp, HisApl, HisMat, HisFec2";

// Reads a positive size from the environment. An unset variable, text that atoi turns into 0, zero
// and negative numbers all give the default.
int tamano(const char* variable, int defecto) {
    const char* env = std::getenv(variable);
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : defecto;
}

int lineas() {
    return tamano("ANUALES_BENCH_LINEAS", 200000);
}
int clientes() {
    return tamano("ANUALES_BENCH_CLIENTES", 100000);
}

// Builds six companies in a temporary folder, points the global session at them and keeps a
// second, raw connection to E00's file. tmp is declared first, so the folder object outlives the
// two database members declared after it.
struct Fixture {
    QTemporaryDir tmp;
    dao::Database empresa, empresas;
    sqlite3* raw = nullptr;
    QString datos;

    Fixture() {
        datos = tmp.path();
        // The analysis calls measured below receive no folder, user or database as arguments, so
        // the session has to be filled before the first of them runs.
        db::Sesion& s = db::sesion();
        s.CarpetaDatos = datos;
        s.ClaveBaseEmpresa = QString::fromLatin1(kClave);
        s.UsuarioActual = QStringLiteral("PEPE");
        s.EmpresaActual = QStringLiteral("E00");
        for (const char* e : kEmpresas) {
            QDir().mkpath(datos + u'/' + QLatin1String(e));
            dao::Database d =
                fixture::createDatabase(datos + u'/' + QLatin1String(e) + "/gesvornw.mdb",
                                        db::BaseDatos::Empresa, QString::fromLatin1(kClave));
            // The recursive query counts from 0 to the bound value, so lineas() - 1 gives exactly
            // lineas() rows. Row 7 belongs to C0008, is a 'FAC' line and holds "TORNILLO"; row 10
            // belongs to C0001 and is an 'ALB' line, as are all of C0001's, whose i is even.
            dao::Transaction t(d);
            // Lines of 10 customers' worth of sales each: C0001 has a tenth of them; one
            // description in a hundred holds "TORNILLO".
            d.execute(
                QStringLiteral(
                    "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                    "INSERT INTO Histo (HisTip, HisDef, HisEst, HisLin, HisTLin, HisTMov, HisSer, "
                    "HisPer, HisDoc2, "
                    "HisDoc3, HisFec, HisAlm, HisRef, HisDes, HisMat, HisCan, HisPre, HisDto, "
                    "HisCom, HisImp) "
                    "SELECT 'C', 'A', 'F', CASE WHEN i % 2 = 0 THEN 'ALB' ELSE 'FAC' END, '1', "
                    "'SF', 'A', "
                    "printf('C%04d', i % 10 + 1), printf('%6d', i / 5), printf('%6d', i / 10), ?, "
                    "'01', "
                    "printf('REF%07d', i % 5000), CASE WHEN i % 100 = 7 THEN 'TORNILLO DE ACERO ' "
                    "|| i "
                    "ELSE 'ARTICULO DE PRUEBA NUMERO ' || i END, '', 1, 10.5, 0, 0, 10.5 FROM c"),
                {lineas() - 1, QDate(2023, 6, 1)});
            t.commit();
        }
        QDir().mkpath(datos + "/E00");
        empresa = fixture::createDatabase(datos + "/E00/gesvornw.mdb", db::BaseDatos::Empresa,
                                          QString::fromLatin1(kClave));
        empresas =
            fixture::createDatabase(datos + "/Empresas.mdb", db::BaseDatos::Empresas, QString());
        for (const char* e : {"E00", "E01", "E02", "E03", "E04", "E05"})
            fixture::addRow(empresas, "Empresas",
                            {{"EmpCod", e}, {"EmpNom", e}, {"EmpAno", "2024"}});
        // One row per source company for C0001. The number is padded to six characters, the same
        // form that printf('%6d') gives the document numbers of the movements.
        for (const char* e : kEmpresas)
            fixture::addRow(empresa, "FactuAnu",
                            {{"FacAnuTip", "C"},
                             {"FacAnuCli", "C0001"},
                             {"FacAnuEmpre", e},
                             {"FacAnuSer", "A"},
                             {"FacAnuNum", "     1"}});
        // Customers with sales in every month and a 2023 balance for each.
        dao::Transaction t(empresa);
        // Column names and value expressions are built in parallel, so the nth name must keep
        // matching the nth expression. The current sales are multiplied by (i % 10 <> 0), which is
        // 0 or 1: customer 7 gets 21 in month 3, while customer 10 gets 0 in all twelve.
        QStringList ven, val, sal, salv;
        for (int m = 1; m <= 12; ++m) {
            ven << QStringLiteral("CliVen%1").arg(m);
            val << QStringLiteral("((i * %1) % 997) * (i % 10 <> 0)").arg(m);
            sal << QStringLiteral("SalVen%1").arg(m);
            salv << QStringLiteral("((i * %1) % 313)").arg(m);
        }
        // Both lists go in through a single two-argument arg(), which substitutes in one pass, so
        // the % operators inside the inserted expressions are not searched for place markers.
        empresa.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                "INSERT INTO Clientes (CliCod, CliNom, CliPais, CliCriterio, %1) "
                "SELECT printf('C%06d', i), 'CLIENTE ' || i, 'E', 'N', %2 FROM c")
                .arg(ven.join(u','), val.join(u',')),
            {clientes() - 1});
        // Every third customer, starting with number 0, gets no 2023 row, so the comparison also
        // meets customers whose balance is missing.
        empresa.execute(
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                "INSERT INTO SalAnu (SalAno, SalPre, SalCod, %1) "
                "SELECT '2023', 'C', printf('C%06d', i), %2 FROM c WHERE i % 3 <> 0")
                .arg(sal.join(u','), salv.join(u',')),
            {clientes() - 1});
        // Another SQLite connection sees only committed rows, so this comes before the raw handle
        // opened below is used.
        t.commit();
        s.dbEmpresa = empresa;
        s.dbEmpresas = empresas;
        s.rsEmpresas = empresas.openTable(QStringLiteral("Empresas"));
        raw = crudo::abreConOrden(datos + "/E00/gesvornw.mdb", SQLITE_OPEN_READWRITE);
    }
    ~Fixture() { sqlite3_close(raw); }
};

// Built on the first call and shared by all the benchmarks. Each calls it before its timed loop,
// which keeps the generation of the rows out of the measure.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The raw copy of one company's lines into the user's rows: the source opened read-only, its
// query stepped, each row inserted through one prepared statement, one transaction.
int copiaCruda(Fixture& f, const char* empresa, const QByteArray& sql, qint64& id) {
    // The source is a connection of its own; the inserts go through f.raw into E00's file.
    sqlite3* src = crudo::abreConOrden(f.datos + u'/' + QLatin1String(empresa) + "/gesvornw.mdb",
                                       SQLITE_OPEN_READONLY);
    sqlite3_stmt* lee = nullptr;
    sqlite3_prepare_v2(src, sql.constData(), -1, &lee, nullptr);
    sqlite3_stmt* ins = nullptr;
    const QByteArray insertar = QByteArray("INSERT INTO HistoAnu (IdHis, HisUsu, ") + kCampos +
                                ", HisEmpre) VALUES (?, 'PEPE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                "?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_prepare_v2(f.raw, insertar.constData(), -1, &ins, nullptr);
    sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
    int n = 0;
    while (sqlite3_step(lee) == SQLITE_ROW) {
        // The caller owns id and passes it on from company to company, so numbering continues: if
        // the first company ends at 20000, the second begins at 20001.
        sqlite3_bind_int64(ins, 1, ++id);
        // Result columns count from 0 and parameters from 1. Parameter 1 is the id and the user is
        // a literal, so column 0 goes to parameter 2 and column 18 to parameter 20, leaving 21 for
        // the company.
        for (int i = 0; i < 19; ++i)
            sqlite3_bind_value(ins, i + 2, sqlite3_column_value(lee, i));
        sqlite3_bind_text(ins, 21, empresa, -1, SQLITE_STATIC);
        sqlite3_step(ins);
        // A stepped statement must be reset before it can be bound and run again for the next row.
        sqlite3_reset(ins);
        ++n;
    }
    sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    // Both statements are finalized before the source is closed, because sqlite3_close refuses to
    // close a connection that still has statements.
    sqlite3_finalize(ins);
    sqlite3_finalize(lee);
    sqlite3_close(src);
    return n;
}

void borraCruda(Fixture& f) {
    sqlite3_exec(f.raw, "DELETE FROM HistoAnu WHERE HisUsu = 'PEPE'", nullptr, nullptr, nullptr);
}

void BM_VentasCliente(benchmark::State& state) {
    fixture();
    // Taken once the fixture exists, so the memory its building left resident belongs to the base
    // and not to the growth reported.
    const qint64 antes = bench::residenteKb("VmRSS:");
    bench::reiniciaPico();
    for (auto _ : state) {
        analysis::BorraHistoAnu();
        analysis::RecogeVentasCliente(QStringLiteral("C0001"), {});
    }
    // Both readings are in kB: a base of 204800 and a peak of 256000 report 50 MB.
    state.counters["crecidoMB"] = double(bench::residenteKb("VmHWM:") - antes) / 1024;
}

void BM_VentasClienteCruda(benchmark::State& state) {
    Fixture& f = fixture();
    // With the default size this finds 20,000 lines in each company, so "filas" ends at 100,000.
    const QByteArray sql = QByteArray("SELECT ") + kCampos +
                           " FROM Histo WHERE HisTip = 'C' AND HisPer = 'C0001' AND (HisLin = "
                           "'ALB' OR HisLin = 'FAC') "
                           "ORDER BY HisPer, IdHis ASC";
    for (auto _ : state) {
        // Clearing the previous rows is timed here, as BorraHistoAnu is in the benchmark it is
        // compared with.
        borraCruda(f);
        qint64 id = 0;
        int n = 0;
        for (const char* e : kEmpresas)
            n += copiaCruda(f, e, sql, id);
        state.counters["filas"] = n;
    }
}

void BM_Busqueda(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        analysis::BorraHistoAnu();
        analysis::BuscaTextoEmpresas(QStringLiteral("TORNILLO"), analysis::BuscaDescripcion, {});
    }
}

void BM_BusquedaCruda(benchmark::State& state) {
    Fixture& f = fixture();
    // instr gives a position from 1, or 0 when the text is absent. One line in a hundred matches:
    // 2,000 per company and 10,000 in all at the default size.
    const QByteArray sql =
        QByteArray("SELECT ") + kCampos +
        " FROM Histo WHERE (HisTip = 'C' OR HisTip = 'I') AND (HisLin = 'ALB' OR HisLin = 'FAC' OR "
        "HisLin = 'INT') AND (HisTMov = 'SF' OR HisTMov = 'SV') AND (instr(upper(HisDes), 'TORNILLO') > 0) "
        "ORDER BY HisPer, IdHis ASC";
    for (auto _ : state) {
        borraCruda(f);
        qint64 id = 0;
        int n = 0;
        // Unlike the customer gathering, this also goes through E00. The fixture puts no movements
        // there, so that pass costs an opening and a query but copies nothing.
        for (const char* e : {"E00", "E01", "E02", "E03", "E04", "E05"})
            n += copiaCruda(f, e, sql, id);
        state.counters["filas"] = n;
    }
}

void BM_Comparativo(benchmark::State& state) {
    fixture();
    analysis::Comparativo c;
    c.codigoDesde = QStringLiteral("C000000");
    c.codigoHasta = QStringLiteral("C999999");
    // Year, first month and last month. The raw statement writes the same January to March range
    // out as SalVen1 to SalVen3 and CliVen1 to CliVen3, so the months must be changed in both
    // places.
    c.periodo1 = {QStringLiteral("2023"), 1, 3};
    c.periodo2 = {QStringLiteral("Actual"), 1, 3};
    for (auto _ : state)
        state.counters["filas"] = analysis::GeneraComparativo(c, QDate(2024, 5, 1));
}

void BM_ComparativoCrudo(benchmark::State& state) {
    Fixture& f = fixture();
    // COALESCE turns a missing 2023 row into zeros. Customer 3 has none, so t1 is 0, t2 is 3 + 6 +
    // 9 = 18 and the difference is -18. Customer 1 has 6 in both and stays with a difference of 0;
    // customer 30 has neither and is dropped by the last WHERE.
    const QByteArray sql =
        "INSERT INTO EtiArt (EtiUsu, EtiPro, EtiAlm, EtiRef, EtiPre, EtiCli, EtiMat, EtiProv, "
        "EtiMemo, EtiFec1, EtiFec2, "
        "EtiCanE, EtiCanS, EtiPun) "
        "SELECT 'PEPE', 'COMPAR', 'COMPAR', m.CliCod, t1 - t2, 'COMPAR', '', '', m.CliNom, 45413, "
        "45413, t1, t2, 0 FROM "
        "(SELECT m.CliCod, m.CliNom, COALESCE(a.SalVen1, 0) + COALESCE(a.SalVen2, 0) + "
        "COALESCE(a.SalVen3, 0) AS t1, "
        "COALESCE(m.CliVen1, 0) + COALESCE(m.CliVen2, 0) + COALESCE(m.CliVen3, 0) AS t2 FROM "
        "Clientes m "
        "LEFT JOIN SalAnu a ON a.SalAno = '2023' AND a.SalPre = 'C' AND a.SalCod = m.CliCod "
        "WHERE m.CliCod >= 'C000000' AND m.CliCod <= 'C999999') m WHERE t1 <> 0 OR t2 <> 0";
    for (auto _ : state) {
        // Deleting the old result and inserting the new one share a transaction, so there is one
        // commit per run and rows do not pile up between repetitions.
        sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(f.raw, "DELETE FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPro = 'COMPAR'",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(f.raw, sql.constData(), nullptr, nullptr, nullptr);
        // sqlite3_changes reports the latest INSERT, UPDATE or DELETE, so it has to be read after
        // the INSERT and before any other such statement.
        state.counters["filas"] = double(sqlite3_changes(f.raw));
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
}

// One pass per repetition gives five separate samples. main repeats these function names as
// strings to pair each benchmark with its raw counterpart, so a rename must be made there too.
BENCHMARK(BM_VentasCliente)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_VentasClienteCruda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Busqueda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BusquedaCruda)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Comparativo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ComparativoCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QApplication is being constructed, so the variable must
    // be set first; "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string n = std::to_string(lineas());
    // The pairs are declared before ejecuta runs the benchmarks. The sizes in the titles come from
    // the same functions that the fixture uses, so they follow the environment variables.
    bench::razon("ventas de un cliente: 5 empresas de " + n + " líneas", "BM_VentasCliente",
                 "BM_VentasClienteCruda");
    bench::razon("búsqueda de texto en 5 empresas de " + n + " líneas", "BM_Busqueda",
                 "BM_BusquedaCruda");
    bench::razon("comparativo de saldos anuales: " + std::to_string(clientes()) + " clientes",
                 "BM_Comparativo", "BM_ComparativoCrudo");
    return bench::ejecuta(argc, argv);
}
