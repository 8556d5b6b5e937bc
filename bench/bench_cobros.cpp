// Receivables on a company with 10,000 invoices and 30,000 receipts: the check of invoices
// against their receipts before a receipt print (ComparaFacturasRecibos), next to the same
// grouped query as a raw SQLite statement on the same file; and, on 200,000 collections in
// 400 remittances, the remittance list of the remittance windows (RemesasDeCobros) and the
// first page of a search of the collections window (one customer's pending collections whose
// invoice number holds "12") next to the same queries raw.
#include <benchmark/benchmark.h>

#include "Ratio.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

#include "CrudoSqlite.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/forms/FuenteDao.h"
#include "receivables/FCobros.h"
#include "receivables/ListaRemesas.h"
#include "receivables/OperacionesCobro.h"
#include "support/EngineFixture.h"

namespace {

constexpr int kFacturas = 10000;
constexpr int kCobros = 200000;
std::unique_ptr<EmpresaMotor> g_empresa;
bool g_conCobros = false;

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

void preparaRemesas() {
    preparaEmpresa();
    if (g_conCobros) return;
    g_conCobros = true;
    auto& db = engine::baseEmpresa();
    dao::Transaction t(db);
    for (int n = 0; n < kCobros; ++n) {
        // One collection in ten outside any remittance (".."), the rest in 400 remittances.
        const QString remesa = n % 10 == 0 ? QStringLiteral("..")
                                           : QStringLiteral("R%1").arg(n % 400, 5, 10, QChar(u'0'));
        // Ten customers of 20,000 collections, half of them pending.
        db.execute(QStringLiteral("INSERT INTO Cobros (CobCli, CobSer, CobFac, CobFec, CobVto, "
                                  "CobImp, CobEst, CobTip, CobSEPA, CobRem) VALUES (?, 'A', ?, ?, ?, "
                                  "100, ?, 'C', 'CORE', ?)"),
                   {QStringLiteral("C%1").arg(n % 10), numero(n / 10 + 1), QDate(2026, 1, 10),
                    QDate(2026, 3, 10), (n / 10) % 2 ? QStringLiteral("I") : QStringLiteral("C"),
                    remesa});
    }
    t.commit();
}

void BM_RellenaComboRemesas(benchmark::State& state) {
    preparaRemesas();
    for (auto _ : state) {
        const QStringList r = receivables::RemesasDeCobros();
        benchmark::DoNotOptimize(r.size());
        state.counters["remesas"] = double(r.size());
    }
}

void BM_RellenaComboRemesasCrudo(benchmark::State& state) {
    preparaRemesas();
    crudo::Crudo c;
    c.abre(g_empresa->ruta());
    for (auto _ : state) {
        const int n = crudo::leeFilas(c.db,
                                      "SELECT DISTINCT TRIM(CobRem) AS Rem FROM Cobros WHERE "
                                      "TRIM(COALESCE(CobRem, '')) <> '' ORDER BY Rem COLLATE GENERAL");
        state.counters["remesas"] = n;
    }
    sqlite3_close(c.db);
}

// The list of the collections window as it searches: the customer's pending collections due by
// the date with the search's condition, counted, and the first page read.
void BM_BusquedaCobros(benchmark::State& state) {
    preparaRemesas();
    for (auto _ : state) {
        QVariantList params{QStringLiteral("C3"), QDate(2026, 12, 31)};
        QVariantList extra;
        const QString condicion = receivables::CondicionBusqueda(2, QStringLiteral("12"), extra);
        auto fuente = forms::FuenteDao::consulta(
            engine::baseEmpresa(),
            QStringLiteral("SELECT IdCob, CobCli, CobBan, CobSer, CobFac, CobFec, CobNet, CobRec, "
                           "CobVto, CobImp, CobEst, CobMar, CobCom FROM Cobros WHERE CobCli = ? AND "
                           "CobEst = 'I' AND CobVto <= ? AND ") + condicion +
                QStringLiteral(" ORDER BY IdCob"),
            params + extra);
        const int n = fuente->numeroFilas();
        for (int i = 0; i < std::min(n, 30); ++i) benchmark::DoNotOptimize(fuente->fila(i));
        state.counters["filas"] = n;
    }
}

void BM_BusquedaCobrosCrudo(benchmark::State& state) {
    preparaRemesas();
    crudo::Crudo c;
    c.abre(g_empresa->ruta());
    const double hasta = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 31));
    const std::string donde = " FROM Cobros WHERE CobCli = 'C3' AND CobEst = 'I' AND CobVto <= " +
                              std::to_string(hasta) + " AND CobFac LIKE '%12%'";
    sqlite3_stmt* n = c.prepara("SELECT COUNT(*)" + donde);
    sqlite3_stmt* q = c.prepara(
        "SELECT IdCob, CobCli, CobBan, CobSer, CobFac, CobFec, CobNet, CobRec, CobVto, CobImp, "
        "CobEst, CobMar, CobCom" + donde + " ORDER BY IdCob LIMIT 200");
    for (auto _ : state) {
        const double filas = crudo::corre(n);
        int leidas = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int col = 0; col < 13; ++col) benchmark::DoNotOptimize(sqlite3_column_text(q, col));
            ++leidas;
        }
        sqlite3_reset(q);
        state.counters["filas"] = filas;
    }
    sqlite3_finalize(n);
    sqlite3_finalize(q);
    sqlite3_close(c.db);
}

} // namespace

BENCHMARK(BM_BusquedaCobros)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(11);
BENCHMARK(BM_BusquedaCobrosCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(11);
BENCHMARK(BM_RellenaComboRemesas)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(11);
BENCHMARK(BM_RellenaComboRemesasCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(11);
BENCHMARK(BM_ComparaFacturasRecibos)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(11);
BENCHMARK(BM_ComparaFacturasRecibosCrudo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(11);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::razon("comprobar 10.000 facturas contra 30.000 recibos", "BM_ComparaFacturasRecibos",
                 "BM_ComparaFacturasRecibosCrudo");
    bench::razon("primera página de una búsqueda de cobros (20.000 de un cliente entre 200.000)",
                 "BM_BusquedaCobros", "BM_BusquedaCobrosCrudo");
    bench::razon("lista de remesas de 200.000 cobros", "BM_RellenaComboRemesas",
                 "BM_RellenaComboRemesasCrudo");
    const int r = bench::ejecuta(argc, argv);
    g_empresa.reset();
    return r;
}
