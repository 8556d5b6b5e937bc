// The article windows at realistic size: the first page of one warehouse article's movements
// (FAlma) and of one article's movements in every warehouse (FArti) among 1,000,000 movements,
// the first page of a warehouse's journal up to a date (FDiario: 500,000 movements of warehouse
// "01"), and the end of the warehouse list of 100,000 rows (FAlma, "&Registros"), each against
// raw SQLite statements doing the same count and page with the same filter and order.
// EXTRACTO_BENCH_MOVIMIENTOS: the number of movements (default 1,000,000; every article with
// movements keeps its 500, so the extracts read as many rows at any size, the journal half of
// them). EXTRACTO_BENCH_ITERACIONES=n: each repetition runs n iterations instead of its time,
// so that an instruction count covers the same work from one build to the next (under
// callgrind with --instr-atstart=no, instrumented once the company is built).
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

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int entero(const char* variable, int omision) {
    const char* v = std::getenv(variable);
    return v && std::atoi(v) > 0 ? std::atoi(v) : omision;
}

const int kMovimientos = entero("EXTRACTO_BENCH_MOVIMIENTOS", 1000000);
// 500 movements each, half in "01", half in "02" (2,000 articles among 1,000,000 movements).
const int kArticulosConMovimientos = qMax(1, kMovimientos / 500);
const int kIteraciones = entero("EXTRACTO_BENCH_ITERACIONES", 0);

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
// The article the extracts show: A000200 unless fewer articles have movements.
const QString kArticulo = articulo(2 * qMin(100, kArticulosConMovimientos));

// 1000000 -> "1,000,000", for the labels.
std::string conMiles(int n) {
    std::string s = std::to_string(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
    return s;
}

void llenaMovimientos() {
    sqlite3* h = abreCrudo(SQLITE_OPEN_READWRITE);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Histo (HisTip, HisEst, HisDef, HisTLin, HisTMov, HisAlm, HisRef, HisFec, HisPer, "
                       "HisCan, HisPre, HisImp) VALUES ('C', 'A', 'A', '1', ?, ?, ?, ?, 'C00001', ?, ?, ?)",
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
        // Each article keeps its price; its movements' quantities, and so their amounts, vary.
        const double precio = 1.5 + 0.75 * ((i % kArticulosConMovimientos) % 40);
        const double cantidad = 1 + (i / kArticulosConMovimientos) % 12;
        sqlite3_bind_double(st, 5, cantidad);
        sqlite3_bind_double(st, 6, precio);
        sqlite3_bind_double(st, 7, cantidad * precio);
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
int leePagina(forms::Rejilla* r) {
    const int n = r->numeroFilas();
    const int desde = qMax(0, n - 200);
    for (int f = desde; f < n; ++f)
        for (int c = 0; c < r->columnas().size(); ++c) benchmark::DoNotOptimize(r->textoCelda(f, c));
    return n;
}

// Ours: each run a window's grid loaded and its page read (one function each, for
// --toggle-collect).
[[gnu::noinline]] int nuestroExtractoAlmacenArticulo() {
    g_alma->EditarExtracto();
    return leePagina(g_alma->movimientos().rejilla());
}
[[gnu::noinline]] int nuestroExtractoArticulo() {
    g_arti->EditarExtracto();
    return leePagina(g_arti->movimientos().rejilla());
}
[[gnu::noinline]] int nuestraListaAlmacenes() {
    g_alma->ConsultaLista();
    return leePagina(g_alma->rejillaLista());
}
// The journal's selection read again (Orden1 on the date column: the window's own statement,
// its rows read afresh), then its shown page.
[[gnu::noinline]] int nuestroDiario() {
    forms::Rejilla* r = g_diario->rejilla();
    r->setColumnaActual(7);
    g_diario->ordena(true);
    return leePagina(r);
}

// Raw: the count, then the last page (the grids stand on their last row), by statements.
class Crudo {
public:
    Crudo(const QByteArray& tabla, const QByteArray& donde, const QByteArray& orden, const QByteArray& campos,
          QList<QByteArray> valores)
        : m_valores(std::move(valores)) {
        m_cuenta = "SELECT COUNT(*) FROM " + tabla + " WHERE " + donde;
        // The last page read from the end, in the reverse order (as the grids cut it), not
        // skipped to with OFFSET.
        QByteArray alReves;
        for (const QByteArray& t : orden.split(','))
            alReves += (alReves.isEmpty() ? "" : ", ") + t.trimmed() + " DESC";
        m_pagina = "SELECT rowid, " + campos + " FROM " + tabla + " WHERE " + donde + " ORDER BY " + alReves +
                   " LIMIT 200";
    }
    ~Crudo() {
        if (m_h) sqlite3_close(m_h);
    }

    [[gnu::noinline]] int vuelta() {
        if (!m_h) m_h = abreCrudo(SQLITE_OPEN_READONLY);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_h, m_cuenta.constData(), -1, &st, nullptr);
        liga(st);
        sqlite3_step(st);
        const int total = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(m_h, m_pagina.constData(), -1, &st, nullptr);
        liga(st);
        // Each cell as the text a Qt program hands on (the grids give QStrings).
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                benchmark::DoNotOptimize(QString::fromUtf8(t, sqlite3_column_bytes(st, c)));
            }
        }
        sqlite3_finalize(st);
        return total;
    }

private:
    void liga(sqlite3_stmt* st) const {
        for (int i = 0; i < m_valores.size(); ++i)
            sqlite3_bind_text(st, i + 1, m_valores[i].constData(), -1, SQLITE_STATIC);
    }

    sqlite3* m_h = nullptr;
    QByteArray m_cuenta, m_pagina;
    QList<QByteArray> m_valores;
};

const QByteArray kCamposHisto = masters::camposMovimientos().toUtf8();
// The journal's columns: the article where the extract shows the serial number.
const QByteArray kCamposDiario =
    "IdHis, HisTip, HisEst, HisDef, HisTLin, HisAlm, HisRef, HisFec, HisTMov, HisFam, HisPer, HisPer2, "
    "HisCan, HisPre, HisDto, HisCom, HisImp, HisDoc1, HisDoc2, HisDoc3, HisSer, HisAge, HisZon, "
    "HisAct, HisIva, HisRec";

Crudo& crudoExtractoAlmacenArticulo() {
    static Crudo c("Histo", "HisAlm = ? AND HisRef = ?", "HisFec, IdHis", kCamposHisto, {"01", kArticulo.toUtf8()});
    return c;
}
Crudo& crudoExtractoArticulo() {
    static Crudo c("Histo", "HisRef = ?", "HisFec, IdHis", kCamposHisto, {kArticulo.toUtf8()});
    return c;
}
Crudo& crudoDiario() {
    static Crudo c("Histo", "HisAlm = ? AND HisFec <= ?", "HisFec, IdHis", kCamposDiario,
                   {"01", QByteArray::number(kOrigenFechas.daysTo(QDate::currentDate()))});
    return c;
}
Crudo& crudoListaAlmacenes() {
    static Crudo c("Almacen", "AlmCod <> '@CONJU' AND AlmSer = ?", "AlmCod, AlmArt", "*", {"N"});
    return c;
}

// Ours and raw run in turns, iteration by iteration, in both benchmarks of a pair: each
// benchmark times its own side and runs the other side, untimed, just before it. Both see the
// same work, the same caches and the same load of the machine from one iteration to the next
// (a side run alone would keep its own statements and pages warm between its iterations).
template <typename Medido, typename Otro>
void aTurnos(benchmark::State& state, Medido medido, Otro otro) {
    int filas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchmark::DoNotOptimize(otro());
        state.ResumeTiming();
        filas = medido();
    }
    state.counters["filas"] = filas;
}

void BM_Extracto_AlmacenArticulo(benchmark::State& state) {
    aTurnos(state, nuestroExtractoAlmacenArticulo, [] { return crudoExtractoAlmacenArticulo().vuelta(); });
}
void BM_Crudo_Extracto_AlmacenArticulo(benchmark::State& state) {
    aTurnos(state, [] { return crudoExtractoAlmacenArticulo().vuelta(); }, nuestroExtractoAlmacenArticulo);
}
void BM_Extracto_Articulo(benchmark::State& state) {
    aTurnos(state, nuestroExtractoArticulo, [] { return crudoExtractoArticulo().vuelta(); });
}
void BM_Crudo_Extracto_Articulo(benchmark::State& state) {
    aTurnos(state, [] { return crudoExtractoArticulo().vuelta(); }, nuestroExtractoArticulo);
}
void BM_Diario(benchmark::State& state) {
    aTurnos(state, nuestroDiario, [] { return crudoDiario().vuelta(); });
}
void BM_Crudo_Diario(benchmark::State& state) {
    aTurnos(state, [] { return crudoDiario().vuelta(); }, nuestroDiario);
}
void BM_Lista_Almacenes(benchmark::State& state) {
    aTurnos(state, nuestraListaAlmacenes, [] { return crudoListaAlmacenes().vuelta(); });
}
void BM_Crudo_Lista_Almacenes(benchmark::State& state) {
    aTurnos(state, [] { return crudoListaAlmacenes().vuelta(); }, nuestraListaAlmacenes);
}

// Each benchmark with its repetitions (interleaved at random with the others'), or its fixed
// iterations.
void registra(const char* nombre, void (*f)(benchmark::State&), int repeticiones) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(nombre, f);
    b->Unit(benchmark::kMillisecond)->Repetitions(repeticiones);
    if (kIteraciones > 0) b->Iterations(kIteraciones);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto base = std::make_unique<BaseConsultas>();
    // Ours and raw interleaved: the ratio of each pair is what counts.
    registra("BM_Extracto_AlmacenArticulo", BM_Extracto_AlmacenArticulo, 9);
    registra("BM_Crudo_Extracto_AlmacenArticulo", BM_Crudo_Extracto_AlmacenArticulo, 9);
    registra("BM_Extracto_Articulo", BM_Extracto_Articulo, 9);
    registra("BM_Crudo_Extracto_Articulo", BM_Crudo_Extracto_Articulo, 9);
    registra("BM_Diario", BM_Diario, 9);
    registra("BM_Crudo_Diario", BM_Crudo_Diario, 9);
    registra("BM_Lista_Almacenes", BM_Lista_Almacenes, 5);
    registra("BM_Crudo_Lista_Almacenes", BM_Crudo_Lista_Almacenes, 5);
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
    g_alma->setTexto("AlmArt", kArticulo);
    g_arti = new masters::FArti;
    g_arti->mostrar();
    g_arti->setTexto("ArtCod", kArticulo);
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
    const std::string entre = " among " + conMiles(kMovimientos);
    bench::razon("one warehouse article's movements (250)" + entre, "BM_Extracto_AlmacenArticulo",
                 "BM_Crudo_Extracto_AlmacenArticulo");
    bench::razon("one article's movements in every warehouse (500)" + entre, "BM_Extracto_Articulo",
                 "BM_Crudo_Extracto_Articulo");
    bench::razon("a warehouse's journal up to today (" + conMiles(kMovimientos / 2) + " movements)" + entre,
                 "BM_Diario", "BM_Crudo_Diario");
    bench::razon("warehouse list tab, 100,000 rows", "BM_Lista_Almacenes", "BM_Crudo_Lista_Almacenes");
    // Under valgrind --tool=callgrind --instr-atstart=no the instrumentation starts here, once
    // the company is built.
    CALLGRIND_START_INSTRUMENTATION;
    const int r = bench::ejecuta(argc, argv);
    g_alma->descargar();
    g_arti->descargar();
    return r;
}
