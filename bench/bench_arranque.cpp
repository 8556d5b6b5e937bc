// Start-up of the principal program on the demo installation: from the principal window's
// load through the sign-on (scripted in the real sign-on window), the shared databases and the
// opening of "PRUEBA" to the window shown with its menu. Compared with raw SQLite opening the
// same files and reading the same user and company rows.

#include "db/Sesion.h"
#include "platform/forms/Geometria.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/ScriptedMsgBox.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

ArranquePrueba* g_instalacion = nullptr;

void BM_ArranqueHastaVentanaPrincipal(benchmark::State& state) {
    for (auto _ : state) {
        ScriptedMsgBox cajas;
        db::reiniciaSesion();
        ArranquePrueba::firmaCon("VUDEDU", g_instalacion->claveSupervisor);
        shell::fMenu* menu = g_instalacion->arranca();
        if (!menu || !menu->isVisible()) {
            state.SkipWithError("the start-up did not reach the principal window");
            break;
        }
        state.PauseTiming();
        menu->liberaSesion();
        delete menu;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The same files opened with raw SQLite, reading the user and the company rows.
void BM_SQLiteCrudo(benchmark::State& state) {
    const QString datos = g_instalacion->carpetaDatos();
    for (auto _ : state) {
        for (const char* f : {"/Acceso.mdb", "/Empresas.mdb", "/Postal.mdb", "/PRUEBA/gesvornw.mdb"}) {
            sqlite3* h = nullptr;
            if (sqlite3_open_v2((datos + f).toUtf8().constData(), &h, SQLITE_OPEN_READONLY,
                                nullptr) != SQLITE_OK) {
                state.SkipWithError("cannot open");
                return;
            }
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
            sqlite3_step(st);
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            sqlite3_finalize(st);
            sqlite3_close(h);
        }
    }
}

BENCHMARK(BM_ArranqueHastaVentanaPrincipal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SQLiteCrudo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setModoPantalla(1);
    auto instalacion = std::make_unique<ArranquePrueba>();
    if (!instalacion->instala()) {
        fprintf(stderr, "installation failed: %s\n", qPrintable(instalacion->error()));
        return 1;
    }
    g_instalacion = instalacion.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
