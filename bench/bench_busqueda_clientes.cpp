// The search tab of the customer window on 100,000 customers: from the text to the first page of
// the list on screen (the rows counted, the first page read and painted), against raw SQLite
// statements doing the same count and first page with the same filter and order.
#include <benchmark/benchmark.h>

#include "Ratio.h"
#include "db/Sesion.h"
#include "masters/FClien.h"
#include "platform/db/Collation.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/BaseConsultas.h"

#include <QApplication>
#include <QTabWidget>

#include <sqlite3.h>

#include <memory>

namespace {

masters::FClien* g_ventana = nullptr;

int colacion(void*, int la, const void* a, int lb, const void* b) {
    return dao::compareTextUtf8(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

// The grid filtered, its rows counted and its first page read as shown (the cell texts);
// `pinta` also paints the grid, which the raw statements have no counterpart for.
void busca(benchmark::State& state, const QString& texto, int opcion, bool pinta = false) {
    forms::Rejilla* r = g_ventana->rejillaBusqueda();
    for (auto _ : state) {
        g_ventana->FiltraBusqueda(texto, opcion);
        const int n = r->numeroFilas();
        for (int f = 0; f < qMin(n, 200); ++f)
            for (int c = 0; c < r->columnas().size(); ++c) benchmark::DoNotOptimize(r->textoCelda(f, c));
        if (pinta) r->grab();
        state.counters["filas"] = n;
    }
}

void BM_Busqueda_Nombre_GAR(benchmark::State& state) { busca(state, "GAR", 1); }
void BM_Busqueda_Nombre_Comilla(benchmark::State& state) { busca(state, "'", 1); }
void BM_Busqueda_Codigo_Todos(benchmark::State& state) { busca(state, "", 0); }
void BM_Busqueda_Nombre_GAR_Pintada(benchmark::State& state) { busca(state, "GAR", 1, true); }

// The same count and first page by raw statements: the row id and the grid's eleven columns,
// as the grid reads them, each cell as a text; no page when the count finds nothing, as the
// grid reads none.
void crudo(benchmark::State& state, const char* donde, const char* orden, const char* patron) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db::sesion().RutaBaseEmpresa.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_collation(h, dao::kCollationName, SQLITE_UTF8, nullptr, colacion);
    const QByteArray filtro = *donde ? QByteArray(" WHERE ") + donde : QByteArray();
    const QByteArray cuenta = QByteArray("SELECT COUNT(*) FROM Clientes") + filtro;
    const QByteArray pagina = QByteArray("SELECT rowid, CliCod, CliNom, CliRaz, CliDom, CliPob, CliPro, CliPos, "
                                         "CliDni, CliPer, CliTel1, CliTel2 FROM Clientes") +
                              filtro + " ORDER BY " + orden +
                              " COLLATE GENERAL LIMIT 200";
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, cuenta.constData(), -1, &st, nullptr);
        if (patron) sqlite3_bind_text(st, 1, patron, -1, SQLITE_STATIC);
        sqlite3_step(st);
        const int total = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        state.counters["filas"] = total;
        // Nothing found: the grid reads no page.
        if (total == 0) continue;
        sqlite3_prepare_v2(h, pagina.constData(), -1, &st, nullptr);
        if (patron) sqlite3_bind_text(st, 1, patron, -1, SQLITE_STATIC);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Each cell made a QString, as the grid hands its texts on.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                           sqlite3_column_bytes(st, c)));
            ++n;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(n);
    }
    sqlite3_close(h);
}

void BM_Crudo_Nombre_GAR(benchmark::State& state) { crudo(state, "instr(upper(CliNom), ?) > 0", "CliNom", "GAR"); }
void BM_Crudo_Nombre_Comilla(benchmark::State& state) { crudo(state, "instr(upper(CliNom), ?) > 0", "CliNom", "'"); }
// A text with letters beyond ASCII, case-blind beyond ASCII too (ñ finds Ñ): SQLite's own LIKE
// is case-blind only in ASCII and would find fewer rows, so the raw side asks its LIKE for
// both cases of the Ñ, which finds the same rows.
void BM_Busqueda_Nombre_Enie(benchmark::State& state) { busca(state, "PEÑA", 1); }
void BM_Crudo_Nombre_Enie(benchmark::State& state) {
    crudo(state, "(CliNom LIKE ?1 OR CliNom LIKE replace(?1, 'Ñ', 'ñ'))", "CliNom", "%PEÑA%");
}
// By code with no text the grid has no filter: the code is required in every row.
void BM_Crudo_Codigo_Todos(benchmark::State& state) { crudo(state, "", "CliCod", nullptr); }

}  // namespace

BENCHMARK(BM_Busqueda_Nombre_GAR)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Nombre_GAR)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Busqueda_Nombre_Comilla)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Nombre_Comilla)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Busqueda_Nombre_Enie)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Nombre_Enie)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Busqueda_Codigo_Todos)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Codigo_Todos)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Busqueda_Nombre_GAR_Pintada)->Unit(benchmark::kMillisecond)->Repetitions(9);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto base = std::make_unique<BaseConsultas>();
    base->clientes(100000);
    {
        // One customer in a hundred with "Peña" or "PEÑA" in the name, for the text with Ñ.
        sqlite3* h = nullptr;
        sqlite3_open(db::sesion().RutaBaseEmpresa.toUtf8().constData(), &h);
        sqlite3_create_collation(h, dao::kCollationName, SQLITE_UTF8, nullptr, colacion);
        char* error = nullptr;
        sqlite3_exec(h,
                     "UPDATE Clientes SET CliNom = CliNom || CASE WHEN rowid % 200 = 0 THEN ' Peña' "
                     "ELSE ' PEÑA' END WHERE rowid % 100 = 0",
                     nullptr, nullptr, &error);
        if (error) qFatal("%s", error);
        sqlite3_close(h);
    }
    shell::instalaComportamientoFormularios();
    shell::instalaRegistroProcesos();
    masters::registraFormularios();
    auto* v = new masters::FClien;
    v->mostrar();
    v->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(6);
    QCoreApplication::processEvents();
    g_ventana = v;
    bench::razon("búsqueda de clientes, nombre contiene \"GAR\": cuenta y primera página",
                 "BM_Busqueda_Nombre_GAR", "BM_Crudo_Nombre_GAR");
    bench::razon("búsqueda de clientes, una comilla", "BM_Busqueda_Nombre_Comilla", "BM_Crudo_Nombre_Comilla");
    bench::razon("búsqueda de clientes, texto con Ñ", "BM_Busqueda_Nombre_Enie", "BM_Crudo_Nombre_Enie");
    bench::razon("búsqueda de clientes, texto vacío (todos por código)", "BM_Busqueda_Codigo_Todos",
                 "BM_Crudo_Codigo_Todos");
    bench::absoluto("búsqueda de clientes \"GAR\" pintada en pantalla (referencia: la consulta cruda, sin pintar)",
                    "BM_Busqueda_Nombre_GAR_Pintada", "BM_Crudo_Nombre_GAR");
    const int r = bench::ejecuta(argc, argv);
    v->descargar();
    return r;
}
