// Converting 1,000 customer orders of 10 lines into delivery notes, one transaction per order
// (stock check, each line taken back, rewritten and posted again to stock, customer, series,
// zone and family, the target header, the counter, the order header removed), next to the
// same row work issued as raw SQLite statements on the company database.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "Ratio.h"
#include "ConversionCruda.h"
#include "CrudoSqlite.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Conversion.h"
#include "platform/db/Database.h"
#include "platform/vb/MsgBox.h"
#include "support/EngineFixture.h"

namespace {

const int kPedidos = [] {
    const int n = qEnvironmentVariableIntValue("CONVIERTE_PEDIDOS");
    return n > 0 ? n : 1000;
}();
constexpr int kLineas = 10;

void preparaEmpresa(EmpresaMotor& e) {
    conversion::preparaPedidos(e, kPedidos, kLineas);
}

void BM_ConviertePedido(benchmark::State& state) {
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    for (auto _ : state) {
        state.PauseTiming();
        auto empresa = std::make_unique<EmpresaMotor>();
        preparaEmpresa(*empresa);
        state.ResumeTiming();
        for (int p = 0; p < kPedidos; ++p) {
            engine::DatosConversion d;
            d.programa = "PACTCLI";
            d.CabTip = "C";
            d.CabSer = "A";
            d.CabPer = "C1";
            d.CabNum = conversion::numeroPedido(p);
            d.Albaran = conversion::numeroPedido(p);
            d.fecha = QDate(2024, 3, 15);
            if (!engine::ActualizaDocumentoCompleto(d)) state.SkipWithError("refused");
        }
        state.PauseTiming();
        empresa.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos);
    vb::setMsgBoxHandler({});
}

// ---- the same row work as raw SQLite statements --------------------------------------------

void BM_SqliteCrudoEmpresa(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString ruta = dir.filePath("crudo.db");
        {
            EmpresaMotor e(ruta);
            preparaEmpresa(e);
        }
        crudo::Crudo c;
        c.abre(ruta);
        {
            conversion::ConversionCruda cc(c);
            state.ResumeTiming();
            for (int p = 0; p < kPedidos; ++p) {
                const std::string num = conversion::numeroPedido(p).toStdString();
                const std::string siguiente = conversion::numeroPedido(p + 1).toStdString();
                cc.convierte(num, siguiente);
            }
            state.PauseTiming();
        }
        sqlite3_close(c.db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPedidos);
}

} // namespace

BENCHMARK(BM_ConviertePedido)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteCrudoEmpresa)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The engine's status notices beep through the widgets' application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::razon("conversión de pedidos en albaranes", "BM_ConviertePedido", "BM_SqliteCrudoEmpresa");
    return bench::ejecuta(argc, argv);
}
