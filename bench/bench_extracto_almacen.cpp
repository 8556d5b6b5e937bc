// The article windows at realistic size: the first page of one warehouse article's movements
// (FAlma) and of one article's movements in every warehouse (FArti) among 1,000,000 movements,
// the first page of a warehouse's journal up to a date (FDiario: 500,000 movements of warehouse
// "01"), and the end of the warehouse list of 100,000 rows (FAlma, "&Registros"), each against
// raw SQLite statements doing the same count and page with the same filter and order.
#include <benchmark/benchmark.h>

#include "Ratio.h"

#include "db/Sesion.h"
#include "masters/FAlma.h"
#include "masters/FArti.h"
#include "masters/FClien.h"
#include "platform/db/Collation.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "stock/FExtrac.h"
#include "support/BaseConsultas.h"
#include "support/FormDriver.h"

#include <QApplication>
#include <QDate>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kMovimientos = 1000000;
constexpr int kArticulosConMovimientos = 2000;  // 500 movements each, half in "01", half in "02"

masters::FAlma* g_alma = nullptr;
masters::FArti* g_arti = nullptr;
stock::FExtrac* g_diario = nullptr;

int colacion(void*, int la, const void* a, int lb, const void* b) {
    return dao::compareTextUtf8(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

sqlite3* abreCrudo(int flags) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db::sesion().RutaBaseEmpresa.toUtf8().constData(), &h, flags, nullptr);
    sqlite3_create_collation(h, dao::kCollationName, SQLITE_UTF8, nullptr, colacion);
    return h;
}

const QDate kOrigenFechas(1899, 12, 30);

QString articulo(int i) { return QString("A%1").arg(i, 6, 10, QChar('0')); }

void llenaMovimientos() {
    sqlite3* h = abreCrudo(SQLITE_OPEN_READWRITE);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Histo (HisTip, HisEst, HisDef, HisTLin, HisTMov, HisAlm, HisRef, HisFec, HisPer, "
                       "HisCan, HisPre, HisImp) VALUES ('C', 'A', 'A', '1', ?, ?, ?, ?, 'C00001', 1, 2.5, 2.5)",
                       -1, &st, nullptr);
    const char* tipos[4] = {"SF", "PC", "PR", "EV"};
    for (int i = 0; i < kMovimientos; ++i) {
        const QByteArray art = articulo(2 * (i % kArticulosConMovimientos + 1)).toUtf8();
        // Dates as the program stores them: days since 30 December 1899.
        const double fecha = double(kOrigenFechas.daysTo(QDate(2024, 1, 1).addDays((i / kArticulosConMovimientos) % 360)));
        sqlite3_bind_text(st, 1, tipos[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, (i / kArticulosConMovimientos) % 2 ? "02" : "01", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, art.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, fecha);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "UPDATE Almacen SET AlmSer = 'N'", nullptr, nullptr, nullptr);
    // The warehouse the journal is typed for.
    sqlite3_exec(h, "INSERT INTO NomAlm (NAlmCod, NAlmNom) SELECT '01', 'CENTRAL' WHERE NOT EXISTS "
                    "(SELECT 1 FROM NomAlm WHERE NAlmCod = '01')",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

// The grid's rows counted and its shown page read as texts.
void leePagina(benchmark::State& state, forms::Rejilla* r) {
    const int n = r->numeroFilas();
    const int desde = qMax(0, n - 200);
    for (int f = desde; f < n; ++f)
        for (int c = 0; c < r->columnas().size(); ++c) benchmark::DoNotOptimize(r->textoCelda(f, c));
    state.counters["filas"] = n;
}

void BM_Extracto_AlmacenArticulo(benchmark::State& state) {
    for (auto _ : state) {
        g_alma->EditarExtracto();
        leePagina(state, g_alma->movimientos().rejilla());
    }
}

void BM_Extracto_Articulo(benchmark::State& state) {
    for (auto _ : state) {
        g_arti->EditarExtracto();
        leePagina(state, g_arti->movimientos().rejilla());
    }
}

void BM_Lista_Almacenes(benchmark::State& state) {
    for (auto _ : state) {
        g_alma->ConsultaLista();
        leePagina(state, g_alma->rejillaLista());
    }
}

// The journal's selection read again (Orden1 on the date column: the window's own statement,
// its rows read afresh), then its shown page.
void BM_Diario(benchmark::State& state) {
    forms::Rejilla* r = g_diario->rejilla();
    for (auto _ : state) {
        r->setColumnaActual(7);
        g_diario->ordena(true);
        leePagina(state, r);
    }
}

// Count, then the last page (the grids stand on their last row), by raw statements.
void crudo(benchmark::State& state, const QByteArray& tabla, const QByteArray& donde, const QByteArray& orden,
           const QByteArray& campos, const QList<QByteArray>& valores) {
    sqlite3* h = abreCrudo(SQLITE_OPEN_READONLY);
    auto liga = [&](sqlite3_stmt* st) {
        for (int i = 0; i < valores.size(); ++i) sqlite3_bind_text(st, i + 1, valores[i].constData(), -1, SQLITE_STATIC);
    };
    const QByteArray cuenta = "SELECT COUNT(*) FROM " + tabla + " WHERE " + donde;
    // The last page read from the end, in the reverse order (as the grids cut it), not skipped
    // to with OFFSET.
    QByteArray alReves;
    for (const QByteArray& t : orden.split(','))
        alReves += (alReves.isEmpty() ? "" : ", ") + t.trimmed() + " DESC";
    const QByteArray pagina = "SELECT rowid, " + campos + " FROM " + tabla + " WHERE " + donde + " ORDER BY " + alReves +
                              " LIMIT 200";
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, cuenta.constData(), -1, &st, nullptr);
        liga(st);
        sqlite3_step(st);
        const int total = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(h, pagina.constData(), -1, &st, nullptr);
        liga(st);
        int n = 0;
        // Each cell as the text a Qt program hands on (the grids give QStrings).
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                benchmark::DoNotOptimize(QString::fromUtf8(t, sqlite3_column_bytes(st, c)));
            }
            ++n;
        }
        sqlite3_finalize(st);
        state.counters["filas"] = total;
    }
    sqlite3_close(h);
}

const QByteArray kCamposHisto = masters::camposMovimientos().toUtf8();
// The journal's columns: the article where the extract shows the serial number.
const QByteArray kCamposDiario =
    "IdHis, HisTip, HisEst, HisDef, HisTLin, HisAlm, HisRef, HisFec, HisTMov, HisFam, HisPer, HisPer2, "
    "HisCan, HisPre, HisDto, HisCom, HisImp, HisDoc1, HisDoc2, HisDoc3, HisSer, HisAge, HisZon, "
    "HisAct, HisIva, HisRec";

void BM_Crudo_Extracto_AlmacenArticulo(benchmark::State& state) {
    crudo(state, "Histo", "HisAlm = ? AND HisRef = ?", "HisFec, IdHis", kCamposHisto, {"01", "A000200"});
}
void BM_Crudo_Extracto_Articulo(benchmark::State& state) {
    crudo(state, "Histo", "HisRef = ?", "HisFec, IdHis", kCamposHisto, {"A000200"});
}
void BM_Crudo_Diario(benchmark::State& state) {
    crudo(state, "Histo", "HisAlm = ? AND HisFec <= ?", "HisFec, IdHis", kCamposDiario,
          {"01", QByteArray::number(kOrigenFechas.daysTo(QDate::currentDate()))});
}
void BM_Crudo_Lista_Almacenes(benchmark::State& state) {
    crudo(state, "Almacen", "AlmCod <> '@CONJU' AND AlmSer = ?", "AlmCod, AlmArt", "*", {"N"});
}

}  // namespace

// Ours and raw interleaved, nine repetitions each: the ratio of each pair is what counts.
BENCHMARK(BM_Extracto_AlmacenArticulo)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Extracto_AlmacenArticulo)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Extracto_Articulo)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Extracto_Articulo)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Diario)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Crudo_Diario)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Lista_Almacenes)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Crudo_Lista_Almacenes)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto base = std::make_unique<BaseConsultas>();
    base->articulos(200000);  // 100,000 of them with a row in warehouse "01"
    llenaMovimientos();
    db::sesion().ProgramaActivo.clear();
    shell::instalaComportamientoFormularios();
    shell::instalaRegistroProcesos();
    masters::registraFormularios();
    stock::registraFormulariosExtractos();
    g_alma = new masters::FAlma;
    g_alma->mostrar();
    g_alma->setTexto("AlmCod", "01");
    g_alma->setTexto("AlmArt", "A000200");
    g_arti = new masters::FArti;
    g_arti->mostrar();
    g_arti->setTexto("ArtCod", "A000200");
    // The journal as a user opens it: the warehouse typed, Enter, Enter on the date (today).
    FormDriver diario = FormDriver::abre("FDiario");
    diario.teclea("01");
    diario.pulsa(Qt::Key_Return);
    diario.pulsa(Qt::Key_Return);
    g_diario = qobject_cast<stock::FExtrac*>(diario.form());
    if (!g_diario || g_diario->rejilla()->numeroFilas() != kMovimientos / 2) {
        fprintf(stderr, "the journal did not load warehouse 01's %d movements\n", kMovimientos / 2);
        return 1;
    }
    QCoreApplication::processEvents();
    bench::razon("one warehouse article's movements (250) among 1,000,000", "BM_Extracto_AlmacenArticulo",
                 "BM_Crudo_Extracto_AlmacenArticulo");
    bench::razon("one article's movements in every warehouse (500) among 1,000,000", "BM_Extracto_Articulo",
                 "BM_Crudo_Extracto_Articulo");
    bench::razon("a warehouse's journal up to today (500,000 movements) among 1,000,000", "BM_Diario",
                 "BM_Crudo_Diario");
    bench::razon("warehouse list tab, 100,000 rows", "BM_Lista_Almacenes", "BM_Crudo_Lista_Almacenes");
    const int r = bench::ejecuta(argc, argv);
    g_alma->descargar();
    g_arti->descargar();
    return r;
}
