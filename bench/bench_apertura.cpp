// Opening a large company: 100,000 customers, 50,000 articles with their stock rows and
// 1,000,000 movement rows. CambiaDeEmpresa (the opening a user waits for at start-up and at
// every change of company) against the same files opened with raw SQLite statements: the
// company's row read, the file opened, the structure checked on its handle (the series'
// newest field, the movements' article key), one statement reading the first row of each of the
// 49 tables and the agenda, the pending posting-file lines looked for, the closed year's marker
// sought in the movements, and the user's "MENU" row of the process registry replaced.
#include <benchmark/benchmark.h>

#include "db/Apertura.h"
#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Collation.h"
#include "support/EmpresaPrueba.h"

#include <QCoreApplication>
#include <QDate>

#include <sqlite3.h>

#include <cstdlib>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include "Crudo.h"
#include "Ratio.h"

namespace {

// APERTURA_BENCH_ITERATIONS: each repetition that many openings instead of running for a second,
// so that an instruction count (callgrind) covers the same work before and after a change. The
// company is then built before the runs, and a run under callgrind started with
// --instr-atstart=no instruments only from there (the million rows' building takes an age there).
const int kIteraciones = [] {
    const char* env = std::getenv("APERTURA_BENCH_ITERATIONS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 0;
}();

// A row's repetitions: five runs of at least a second each, or kIteraciones openings each.
void repeticiones(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5);
    if (kIteraciones > 0)
        b->Iterations(kIteraciones);
    else
        b->MinTime(1.0);
}

int colacion(void*, int la, const void* a, int lb, const void* b) {
    return dao::compareTextUtf8(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

sqlite3* abreCruda(const QString& ruta) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(ruta.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation(h, dao::kCollationName, SQLITE_UTF8, nullptr, colacion);
    // As the layer commits in the write-ahead log: no flush at every commit.
    sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return h;
}

void ejecuta(sqlite3* h, const char* sql) { sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }

// Fills the company with bulk rows straight into its SQLite file (the fastest way to build the
// fixture; the program's own layers are what is measured).
void llena(const QString& ruta) {
    sqlite3* h = abreCruda(ruta);
    ejecuta(h, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO Clientes (CliCod, CliNom, CliPais, CliCriterio) "
                          "VALUES (?, ?, 'N', 'N')", -1, &st, nullptr);
    for (int i = 0; i < 100000; ++i) {
        const QByteArray cod = QByteArray::number(i).rightJustified(10, '0');
        sqlite3_bind_text(st, 1, cod.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, ("CLIENTE " + cod).constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(h, "INSERT INTO Articulo (ArtCod, ArtNom) VALUES (?, ?)", -1, &st, nullptr);
    sqlite3_stmt* alm = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO Almacen (AlmCod, AlmArt, AlmSer) VALUES ('01', ?, 'N')", -1,
                       &alm, nullptr);
    for (int i = 0; i < 50000; ++i) {
        const QByteArray cod = "A" + QByteArray::number(i).rightJustified(14, '0');
        sqlite3_bind_text(st, 1, cod.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, ("ARTICULO " + cod).constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_bind_text(alm, 1, cod.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(alm);
        sqlite3_reset(alm);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(alm);
    sqlite3_prepare_v2(h, "INSERT INTO Histo (HisTip, HisDef, HisSer, HisPer, HisDoc2, HisFec, "
                          "HisAlm, HisRef, HisCan, HisTMov) VALUES ('C', 'A', '01', ?, ?, ?, "
                          "'01', ?, 1, 'SF')", -1, &st, nullptr);
    for (int i = 0; i < 1000000; ++i) {
        const QByteArray per = QByteArray::number(i % 100000).rightJustified(10, '0');
        const QByteArray doc = QByteArray::number(i / 10 % 999999).rightJustified(6, ' ');
        const QByteArray art = "A" + QByteArray::number(i % 50000).rightJustified(14, '0');
        sqlite3_bind_text(st, 1, per.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, doc.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, 45000.0 + i % 700);
        sqlite3_bind_text(st, 4, art.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ejecuta(h, "COMMIT");
    sqlite3_close(h);
}

struct Entorno {
    EmpresaPrueba emp{EmpresaPrueba::SinAbrir};
    Entorno() {
        llena(emp.carpetaEmpresa() + "/gesvornw.mdb");
        emp.abre();
    }
};

// Made on first use and dropped before the application object goes (a static dropped after
// it would close the company with the program's services already gone).
std::unique_ptr<Entorno>& entornoHecho() {
    static std::unique_ptr<Entorno> e;
    return e;
}
Entorno& entorno() {
    if (!entornoHecho()) entornoHecho() = std::make_unique<Entorno>();
    return *entornoHecho();
}

void BM_CambiaDeEmpresa(benchmark::State& state) {
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        db::BorraProcesosUsuario();
        state.ResumeTiming();
        QString cod = "PRUEBA";
        db::CambiaDeEmpresa(cod);
        benchmark::DoNotOptimize(db::sesion().rsHisto.isOpen());
    }
    (void)e;
}
BENCHMARK(BM_CambiaDeEmpresa)->Apply(repeticiones);

void BM_PrimeraAperturaDelDia(benchmark::State& state) {
    // The first opening of a run also re-creates the four per-user work tables.
    Entorno& e = entorno();
    for (auto _ : state) {
        state.PauseTiming();
        db::BorraProcesosUsuario();
        db::sesion().ArranqueEnCurso = true;
        state.ResumeTiming();
        QString cod = "PRUEBA";
        db::CambiaDeEmpresa(cod);
    }
    (void)e;
}
BENCHMARK(BM_PrimeraAperturaDelDia)->Apply(repeticiones);

// The same files opened raw, each file's password checked once per process as the layer does.
void BM_AperturaSqliteCruda(benchmark::State& state) {
    Entorno& e = entorno();
    const QString ruta = e.emp.carpetaEmpresa() + "/gesvornw.mdb";
    const QString agenda = e.emp.carpetaEmpresa() + "/Agenda.mdb";
    const QString conexion = db::ConexionEmpresa();
    const QString clave = conexion.mid(conexion.indexOf("PWD=", 0, Qt::CaseInsensitive) + 4);
    static bool comprobadas = false;
    // The companies' file is open before any opening, as the session keeps it.
    sqlite3* empresas = abreCruda(db::sesion().dbEmpresas.path());
    sqlite3_stmt* empresa = nullptr;
    sqlite3_prepare_v2(empresas, "SELECT * FROM Empresas WHERE EmpCod = 'PRUEBA'", -1, &empresa, nullptr);
    const QByteArray usuario = db::sesion().UsuarioActual.toUtf8();
    // As before each of ours, the company starts closed: the raw handles are the files' first
    // ones, and the closing of the last one (folding the log into the file) is left outside the
    // measure, as ours closes its files outside it.
    db::BorraProcesosUsuario();
    for (auto _ : state) {
        // The company's row read.
        sqlite3_step(empresa);
        const QByteArray nombre = reinterpret_cast<const char*>(sqlite3_column_text(empresa, 0));
        sqlite3_reset(empresa);
        sqlite3* h = abreCruda(ruta);
        if (!comprobadas) {
            sqlite3* a = abreCruda(agenda);
            if (!bench::compruebaClaveCruda(h, clave) || !bench::compruebaClaveCruda(a, clave))
                state.SkipWithError("wrong password");
            sqlite3_close(a);
            comprobadas = true;
        }
        // The structure check on the company's handle: the series' newest field and the
        // movements' article key.
        {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, "SELECT 1 FROM pragma_table_info('Series') WHERE name = 'SerRF'", -1, &st,
                               nullptr);
            const bool campo = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
            sqlite3_prepare_v2(h, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'Histo.HisRefKey'",
                               -1, &st, nullptr);
            const bool clave = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
            if (!campo || !clave)
                state.SkipWithError("structure");
        }
        for (const QString& t : db::ordenApertura()) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, ("SELECT * FROM " + t + " LIMIT 1").toUtf8().constData(), -1,
                               &st, nullptr);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
        sqlite3* a = abreCruda(agenda);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(a, "SELECT * FROM Agenda LIMIT 1", -1, &st, nullptr);
        sqlite3_step(st);
        sqlite3_finalize(st);
        state.PauseTiming();
        sqlite3_close(a);
        state.ResumeTiming();
        // The posting-file lines left pending, and the closed year's marker sought through the
        // movements' warehouse and reference key.
        if (sqlite3_prepare_v2(h, "SELECT DISTINCT PenFic FROM PenConta", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(h, "SELECT HisAlm, HisRef, HisFec FROM Histo WHERE (HisAlm, HisRef, "
                              "HisFec, IdHis) >= ('CIERRE', 'ANUALGESTI.VORN', 0.0, 0) ORDER BY "
                              "HisAlm, HisRef, HisFec, IdHis LIMIT 1",
                           -1, &st, nullptr);
        sqlite3_step(st);
        sqlite3_finalize(st);
        // The user's "MENU" row of the process registry, replaced.
        sqlite3_prepare_v2(h, "DELETE FROM LisErr WHERE LisUsu = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, usuario.constData(), usuario.size(), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(h, "INSERT INTO LisErr (LisUsu, LisEmp, LisNom, LisTex) VALUES (?, 'PRUEBA', ?, 'MENU')",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, usuario.constData(), usuario.size(), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, nombre.constData(), nombre.size(), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
        state.PauseTiming();
        sqlite3_close(h);
        state.ResumeTiming();
    }
    sqlite3_finalize(empresa);
    sqlite3_close(empresas);
}
BENCHMARK(BM_AperturaSqliteCruda)->Apply(repeticiones);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    db::EsperaCierreTablasMs() = 0;
    bench::razon("apertura de una empresa (100.000 clientes, 50.000 artículos, 1.000.000 movimientos)",
                 "BM_CambiaDeEmpresa", "BM_AperturaSqliteCruda");
    if (kIteraciones > 0) {
        entorno();
        CALLGRIND_START_INSTRUMENTATION;
    }
    const int r = bench::ejecuta(argc, argv);
    entornoHecho().reset();
    return r;
}
