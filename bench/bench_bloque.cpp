// The bulk conversion of pending customer orders (orders of 5 lines, 250 and 1,000 of them):
// the run walks the range once, checks each order's customer, takes the target number from the
// series and converts the order in one transaction, next to the same row work issued as raw
// SQLite statements on the company database. The two sizes show the time growing with the
// number of orders, not faster.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <string>

#include "ConversionCruda.h"
#include "CrudoSqlite.h"
#include "Ratio.h"
#include "db/Sesion.h"
#include "platform/vb/MsgBox.h"
#include "sales/ActualizacionBloque.h"
#include "support/EngineFixture.h"

namespace {

// Both sides prepare their orders with this same count, so their row work matches: 1,000 orders
// carry 5,000 lines, 250 carry 1,250.
constexpr int kLineas = 5;

// Times only the call to ActualizaPedidosEnBloque. Each iteration builds a new company, because a
// run uses up the pending orders it converts.
void actualizaEnBloque(benchmark::State& state, int pedidos) {
    // Answers OK to every message box, so that none can hold up the run; the empty handler set
    // after the loop takes this one out again.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        conversion::preparaPedidos(*empresa, pedidos, kLineas);
        sales::SeleccionBloque s;
        s.cliente1 = s.cliente2 = "C1";
        s.serie = "A";
        // Order numbers count from 0, so 250 orders run from numeroPedido(0) to numeroPedido(249).
        // Both ends must fall inside the range, or the count checked below comes out short.
        s.docum1 = conversion::numeroPedido(0);
        s.docum2 = conversion::numeroPedido(pedidos - 1);
        s.fecha1 = QDate(2024, 2, 1);
        s.fecha2 = QDate(2024, 2, 28);
        s.fechaAct = QDate(2024, 3, 15);
        state.ResumeTiming();
        const sales::ResultadoBloque r = sales::ActualizaPedidosEnBloque(s, {});
        if (r.convertidos != pedidos) state.SkipWithError("not every order was converted");
        state.PauseTiming();
        // The company is torn down with the clock stopped. The clock must run again before the
        // iteration ends, since the next one begins by pausing it.
        empresa.reset();
        state.ResumeTiming();
    }
    // Counts orders, so the two sizes can be compared as orders per second: a time that grows in
    // step with the orders gives similar rates.
    state.SetItemsProcessed(state.iterations() * pedidos);
    vb::setMsgBoxHandler({});
}

void sqliteCrudo(benchmark::State& state, int pedidos) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            // The inner block ends the fixture before the raw connection opens the file it leaves
            // behind.
            EmpresaMotor e(ruta);
            conversion::preparaPedidos(e, pedidos, kLineas);
        }
        crudo::Crudo c;
        c.abre(ruta);
        {
            conversion::ConversionCruda cc(c);
            // The three statements are prepared while the clock is stopped, so the timed part only
            // runs them.
            sqlite3_stmt* rango = c.prepara(
                "SELECT CabPer, CabNum, CabFec FROM Cabece WHERE CabTip = 'C' AND CabDef = 'P' AND "
                "CabSer = 'A' AND CabPer >= 'C1' AND CabPer <= 'C1' ORDER BY CabTip, CabDef, "
                "CabSer, CabPer, CabNum");
            sqlite3_stmt* bloqueado = c.prepara("SELECT CliBlo FROM Clientes WHERE CliCod = ?1");
            sqlite3_stmt* serie = c.prepara("SELECT SerAlb FROM Series WHERE SerCod = 'A'");
            state.ResumeTiming();
            // The numbers are copied out because SQLite's text pointer lasts only until the next
            // step. Resetting the query afterwards means no read of Cabece stays open while the
            // orders are converted.
            std::vector<std::string> numeros;
            while (sqlite3_step(rango) == SQLITE_ROW)
                numeros.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rango, 1)));
            sqlite3_reset(rango);
            for (size_t p = 0; p < numeros.size(); ++p) {
                crudo::texto(bloqueado, 1, "C1");
                crudo::corre(bloqueado);
                // Run for the cost of the read alone: the target number comes from the position,
                // so order 0 goes to numeroPedido(1) and order 999 to numeroPedido(1000).
                crudo::corre(serie);
                cc.convierte(numeros[p], conversion::numeroPedido(int(p) + 1).toStdString());
            }
            state.PauseTiming();
            // sqlite3_close refuses a connection that still has unfinalized statements, so these
            // go first.
            for (sqlite3_stmt* st : {rango, bloqueado, serie})
                sqlite3_finalize(st);
        }
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pedidos);
}

void BM_Bloque1000(benchmark::State& state) {
    actualizaEnBloque(state, 1000);
}
void BM_BloqueCrudo1000(benchmark::State& state) {
    sqliteCrudo(state, 1000);
}
void BM_Bloque250(benchmark::State& state) {
    actualizaEnBloque(state, 250);
}
void BM_BloqueCrudo250(benchmark::State& state) {
    sqliteCrudo(state, 250);
}

} // namespace

// One iteration per repetition, as each needs a newly prepared company. Wall-clock time also
// counts waits on the disk, which CPU time would leave out.
BENCHMARK(BM_Bloque1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK(BM_BloqueCrudo1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK(BM_Bloque250)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK(BM_BloqueCrudo250)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

int main(int argc, char** argv) {
    // The engine's status notices beep through the widgets' application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform plugin when this object is built, so the variable has to be set
    // before it.
    QApplication app(argc, argv);
    // The pairs are given by benchmark function name, so renaming a function means changing its
    // string here too.
    bench::razon("conversión en bloque de 1.000 pedidos de 5 líneas", "BM_Bloque1000",
                 "BM_BloqueCrudo1000");
    bench::razon("conversión en bloque de 250 pedidos de 5 líneas", "BM_Bloque250",
                 "BM_BloqueCrudo250");
    return bench::ejecuta(argc, argv);
}
