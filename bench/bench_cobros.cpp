// Receivables on a company with 10,000 invoices and 30,000 receipts: the check of invoices
// against their receipts before a receipt print (ComparaFacturasRecibos), next to the same
// grouped query as a raw SQLite statement on the same file.
#include <benchmark/benchmark.h>

#include "Ratio.h"

#include <QCoreApplication>

#include <memory>

#include "CrudoSqlite.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "receivables/OperacionesCobro.h"
#include "support/EngineFixture.h"

namespace {

constexpr int kFacturas = 10000;
std::unique_ptr<EmpresaMotor> g_empresa;

QString numero(int n) {
    return QStringLiteral("%1").arg(n, 6);
}

void preparaEmpresa() {
    if (g_empresa) return;
    g_empresa = std::make_unique<EmpresaMotor>();
    auto& db = engine::baseEmpresa();
    dao::Transaction t(db);
    const QDate fecha(2026, 3, 10);
    for (int n = 1; n <= kFacturas; ++n) {
        db.execute(QStringLiteral("INSERT INTO Factu (FacTip, FacSer, FacCli, FacNum, FacFec, "
                                  "FacNet) VALUES ('C', 'A', 'C1', ?, ?, ?)"),
                   {numero(n), fecha, 300.0 + (n % 7 == 0 ? 1 : 0)});
        for (int r = 0; r < 3; ++r)
            db.execute(QStringLiteral("INSERT INTO Recibos (RecSer, RecCli, RecFac, RecRec, "
                                      "RecFec, RecImp, RecEst) VALUES ('A', 'C1', ?, ?, ?, 100, "
                                      "'Z')"),
                       {numero(n), numero(n * 3 + r), fecha});
    }
    t.commit();
}

void BM_ComparaFacturasRecibos(benchmark::State& state) {
    preparaEmpresa();
    for (auto _ : state) {
        const auto c = receivables::ComparaFacturasRecibos(
            "A", numero(1), numero(kFacturas), QDate(2026, 1, 1), QDate(2026, 12, 31));
        benchmark::DoNotOptimize(c.discrepancias.size());
        state.counters["discrepancias"] = double(c.discrepancias.size());
    }
}

void BM_ComparaFacturasRecibosCrudo(benchmark::State& state) {
    preparaEmpresa();
    crudo::Crudo c;
    c.abre(g_empresa->ruta());
    // Dates as the program stores them: days since 30/12/1899.
    const double desde = QDate(1899, 12, 30).daysTo(QDate(2026, 1, 1));
    const double hasta = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 31));
    sqlite3_stmt* n = c.prepara(
        "SELECT COUNT(*) FROM Factu WHERE FacTip = 'C' AND FacSer = ? AND FacNum >= ? AND "
        "FacNum <= ? AND FacFec >= ? AND FacFec <= ?");
    sqlite3_stmt* q = c.prepara(
        "SELECT FacSer, FacNum, FacNet, Suma FROM Factu INNER JOIN (SELECT RecSer, RecFac, "
        "SUM(RecImp) AS Suma FROM Recibos WHERE RecSer = ?6 GROUP BY RecSer, RecFac) AS R ON "
        "R.RecSer = FacSer AND R.RecFac = FacNum WHERE FacTip = 'C' AND FacSer = ?1 AND "
        "FacNum >= ?2 AND FacNum <= ?3 AND FacFec >= ?4 AND FacFec <= ?5 ORDER BY FacSer, "
        "FacNum, FacFec");
    for (sqlite3_stmt* st : {n, q}) {
        crudo::texto(st, 1, "A");
        crudo::texto(st, 2, numero(1).toStdString());
        crudo::texto(st, 3, numero(kFacturas).toStdString());
        sqlite3_bind_double(st, 4, desde);
        sqlite3_bind_double(st, 5, hasta);
    }
    crudo::texto(q, 6, "A");
    for (auto _ : state) {
        crudo::corre(n);
        int discrepancias = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            const double neto = std::nearbyint(sqlite3_column_double(q, 2));
            const double suma = sqlite3_column_double(q, 3);
            if (neto != std::nearbyint(suma))
                ++discrepancias;
        }
        sqlite3_reset(q);
        benchmark::DoNotOptimize(discrepancias);
        state.counters["discrepancias"] = discrepancias;
    }
    sqlite3_finalize(n);
    sqlite3_finalize(q);
    sqlite3_close(c.db);
}

} // namespace

BENCHMARK(BM_ComparaFacturasRecibos)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ComparaFacturasRecibosCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::razon("comprobar 10.000 facturas contra 30.000 recibos", "BM_ComparaFacturasRecibos",
                 "BM_ComparaFacturasRecibosCrudo");
    const int r = bench::ejecuta(argc, argv);
    g_empresa.reset();
    return r;
}
