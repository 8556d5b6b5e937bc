// Start-up of the principal program on an installation whose company "PRUEBA" has 100,000
// customers: from the principal window's load through the sign-on (scripted in the real
// sign-on window), the shared databases and the opening of the company to the window shown
// with its menu.
//
// Measured two ways:
// - inside this process, start after start (BM_ArranqueHastaVentanaPrincipal), against raw
//   SQLite opening the same files, checking the same passwords once, reading the user and
//   company rows and writing what a start-up writes (the user signed on, the four work tables
//   put back empty, the "MENU" row) (BM_ArranqueCrudo);
// - as whole processes, from the start of a new process to its principal window on screen:
//   the first start after the data folder is created (BM_PrimerArranqueEnFrio) and a later one
//   (BM_ArranqueEnFrio), against a process doing the raw work and then showing a bare main
//   window with a menu bar: the first on a new installation too (BM_PrimerArranqueEnFrioCrudo),
//   the later one on the installation started before (BM_ArranqueEnFrioCrudo). The in-process
//   figure is absolute: its raw side opens no window.

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Instalacion.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Collation.h"
#include "platform/db/Internal.h"
#include "platform/forms/Geometria.h"
#include "platform/os/Paths.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/ScriptedMsgBox.h"

#include "Crudo.h"
#include "Ratio.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

const QString kClaveSupervisor = QStringLiteral("Sup3rvisor");
const int kClientes = 100000;
ArranquePrueba* g_instalacion = nullptr;

// 100,000 customers in the company, written straight into its file.
void llenaClientes(const QString& datos)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2((datos + "/PRUEBA/gesvornw.mdb").toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerFunctions(h);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO Clientes (CliCod, CliNom, CliPais, CliCriterio) VALUES (?, ?, 'N', 'N')",
                       -1, &st, nullptr);
    for (int i = 0; i < kClientes; ++i) {
        const QByteArray cod = "9" + QByteArray::number(i).rightJustified(9, '0');
        sqlite3_bind_text(st, 1, cod.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, ("CLIENTE " + cod).constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

// A new installation under `raiz` (as ArranquePrueba::instala does), with its customers.
bool instalaEn(const QString& raiz)
{
    qputenv(os::kVariableRaiz, raiz.toUtf8());
    db::OpcionesInstalacion op;
    op.carpeta = raiz + QStringLiteral("/Datos");
    op.claveSupervisor = kClaveSupervisor;
    op.claveBase = QStringLiteral("BaseClave1");
    op.claveAcceso = QStringLiteral("AccesoClave1");
    const bool ok = db::InstalaCarpetaDatos(op).ok;
    db::reiniciaSesion();
    if (ok)
        llenaClientes(op.carpeta);
    return ok;
}

QString sinPwd(const QString& conexion)
{
    const int i = conexion.indexOf(QStringLiteral("PWD="), 0, Qt::CaseInsensitive);
    return i < 0 ? QString() : conexion.mid(i + 4).section(u';', 0, 0);
}

void ejecuta(sqlite3* h, const char* sql) { sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }

// The first opening's four per-user work tables put back empty: the template's definitions
// (table, indexes and triggers) read from base0.mdb and the tables dropped and created again in
// one transaction.
bool renuevaTablasDeTrabajo(const QString& datos, sqlite3* trabajo)
{
    sqlite3* base0 = nullptr;
    if (sqlite3_open_v2((datos + "/base0.mdb").toUtf8().constData(), &base0, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(base0, "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                              "ORDER BY type = 'table' DESC, rowid", -1, &st, nullptr);
    bool ok = sqlite3_exec(trabajo, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const char* t : {"CabAux", "CabPan", "EtiArt", "HistoCon"}) {
        ok = ok && sqlite3_exec(trabajo, (QByteArray("DROP TABLE ") + t).constData(), nullptr,
                                nullptr, nullptr) == SQLITE_OK;
        sqlite3_bind_text(st, 1, t, -1, SQLITE_STATIC);
        while (ok && sqlite3_step(st) == SQLITE_ROW)
            ok = sqlite3_exec(trabajo, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                              nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_reset(st);
    }
    ejecuta(trabajo, ok ? "COMMIT" : "ROLLBACK");
    sqlite3_finalize(st);
    sqlite3_close(base0);
    return ok;
}

// The structure check of the company's opening, on the company's handle as the opening makes
// it: the series' newest field and the movements' article key.
bool estructuraAlDia(sqlite3* h)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT 1 FROM pragma_table_info('Series') WHERE name = 'SerRF'", -1, &st, nullptr);
    const bool campo = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    sqlite3_prepare_v2(h, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'Histo.HisRefKey'", -1,
                       &st, nullptr);
    const bool clave = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return campo && clave;
}

// The raw side of a start-up: the files the program opens, each file's password checked once
// per process (the same 20,001 salted SHA-256 rounds the layer's check costs), the user's
// password checked, the user marked signed on, the user and company rows read, the first
// opening's work tables put back empty, the company's structure checked on its handle (as
// bench_apertura's raw side does) and the user's "MENU" row of the process registry
// replaced. The files are left open in `abiertos`, as the program keeps them: closing the last
// handle of a file (which folds its log into it) belongs to the program's end, outside the
// measure on both sides.
bool arranqueCrudo(const QString& datos, QSet<QString>& comprobadas, std::vector<sqlite3*>& abiertos)
{
    db::LeeClavesInstalacion();
    const QString claveBase = sinPwd(db::ConexionEmpresa());
    const QString claveAcceso = sinPwd(db::ConexionAcceso());
    struct Archivo { const char* nombre; bool acceso; };
    bool ok = true;
    for (const Archivo a : {Archivo{"/Acceso.mdb", true}, Archivo{"/Empresas.mdb", false},
                            Archivo{"/Postal.mdb", false}, Archivo{"/PRUEBA/gesvornw.mdb", false},
                            Archivo{"/PRUEBA/Agenda.mdb", false}}) {
        const QString ruta = datos + QLatin1String(a.nombre);
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(ruta.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        abiertos.push_back(h);
        dao::detail::registerFunctions(h);
        ejecuta(h, "PRAGMA synchronous=NORMAL");  // as the layer commits in the write-ahead log
        if (!comprobadas.contains(ruta)) {
            ok = ok && bench::compruebaClaveCruda(h, a.acceso ? claveAcceso : claveBase);
            comprobadas.insert(ruta);
        }
        sqlite3_stmt* st = nullptr;
        if (a.acceso) {
            sqlite3_prepare_v2(h, "SELECT * FROM Usuario WHERE UseCod = 'VUDEDU'", -1, &st, nullptr);
            ok = ok && sqlite3_step(st) == SQLITE_ROW;
            const int pass = [&] {
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    if (std::strcmp(sqlite3_column_name(st, c), "UsePass") == 0)
                        return c;
                return 0;
            }();
            const QString guardada = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, pass)));
            ok = ok && db::CompruebaClaveUsuario(kClaveSupervisor, guardada);
            sqlite3_finalize(st);
            st = nullptr;
            ejecuta(h, "UPDATE Usuario SET UseEst = 'A' WHERE UseCod = 'VUDEDU'");
        } else if (std::strcmp(a.nombre, "/Empresas.mdb") == 0) {
            sqlite3_prepare_v2(h, "SELECT * FROM Empresas WHERE EmpCod = 'PRUEBA'", -1, &st, nullptr);
            ok = ok && sqlite3_step(st) == SQLITE_ROW;
        } else if (std::strcmp(a.nombre, "/PRUEBA/gesvornw.mdb") == 0) {
            ok = ok && renuevaTablasDeTrabajo(datos, h);
            ok = ok && estructuraAlDia(h);
            ejecuta(h, "DELETE FROM LisErr WHERE LisUsu = 'VUDEDU'");
            ejecuta(h, "INSERT INTO LisErr (LisUsu, LisEmp, LisTex) VALUES ('VUDEDU', 'PRUEBA', 'MENU')");
        }
        sqlite3_finalize(st);
    }
    return ok;
}

void cierraCrudos(std::vector<sqlite3*>& abiertos)
{
    for (sqlite3* h : abiertos)
        sqlite3_close(h);
    abiertos.clear();
}

// The user signed off again, as the program leaves the session when it ends (outside the
// measure), so that the next start finds no user still signed on.
void despideUsuario(const QString& datos)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2((datos + "/Acceso.mdb").toUtf8().constData(), &h, SQLITE_OPEN_READWRITE,
                        nullptr) == SQLITE_OK) {
        dao::detail::registerFunctions(h);
        ejecuta(h, "UPDATE Usuario SET UseEst = ' ' WHERE UseCod = 'VUDEDU'");
    }
    sqlite3_close(h);
}

void BM_ArranqueHastaVentanaPrincipal(benchmark::State& state)
{
    for (auto _ : state) {
        ScriptedMsgBox cajas;
        db::reiniciaSesion();
        ArranquePrueba::firmaCon("VUDEDU", kClaveSupervisor);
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

void BM_ArranqueCrudo(benchmark::State& state)
{
    static QSet<QString> comprobadas;
    for (auto _ : state) {
        std::vector<sqlite3*> abiertos;
        if (!arranqueCrudo(g_instalacion->carpetaDatos(), comprobadas, abiertos))
            state.SkipWithError("the raw start-up failed");
        state.PauseTiming();
        cierraCrudos(abiertos);
        despideUsuario(g_instalacion->carpetaDatos());
        state.ResumeTiming();
    }
}

// A whole process, from its start to the line it writes when its principal window (or the
// raw work) is done.
double procesoHastaListo(const QString& modo, const QString& raiz)
{
    QElapsedTimer t;
    QProcess p;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {modo, raiz});
    while (p.waitForReadyRead(30000))
        if (p.readAllStandardOutput().contains("listo"))
            break;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? ms : -1;
}

void enFrio(benchmark::State& state, const QString& modo, bool instalacionNueva)
{
    for (auto _ : state) {
        std::unique_ptr<QTemporaryDir> nueva;
        QString raiz = g_instalacion->raiz();
        if (instalacionNueva) {
            state.PauseTiming();
            nueva = std::make_unique<QTemporaryDir>();
            QProcess inst;
            inst.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--instala"), nueva->path()});
            inst.waitForFinished(300000);
            raiz = nueva->path();
            state.ResumeTiming();
        }
        const double ms = procesoHastaListo(modo, raiz);
        if (ms < 0) {
            state.SkipWithError("the process did not finish its start-up");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void BM_PrimerArranqueEnFrio(benchmark::State& state) { enFrio(state, "--nuestro", true); }
void BM_ArranqueEnFrio(benchmark::State& state) { enFrio(state, "--nuestro", false); }
void BM_ArranqueEnFrioCrudo(benchmark::State& state) { enFrio(state, "--crudo", false); }
// The raw process on a new installation, as ours' first start finds it: files just written by
// the installation, not yet opened by a start.
void BM_PrimerArranqueEnFrioCrudo(benchmark::State& state) { enFrio(state, "--crudo", true); }

BENCHMARK(BM_ArranqueHastaVentanaPrincipal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ArranqueCrudo)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7);
BENCHMARK(BM_PrimerArranqueEnFrio)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_PrimerArranqueEnFrioCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_ArranqueEnFrio)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_ArranqueEnFrioCrudo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();

// The child processes: "--instala <raiz>", "--nuestro <raiz>", "--crudo <raiz>".
int hijo(const QString& modo, const QString& raiz)
{
    qputenv(os::kVariableRaiz, raiz.toUtf8());
    if (modo == u"--instala")
        return instalaEn(raiz) ? 0 : 1;
    if (modo == u"--crudo") {
        QSet<QString> comprobadas;
        std::vector<sqlite3*> abiertos;
        const bool ok = arranqueCrudo(raiz + QStringLiteral("/Datos"), comprobadas, abiertos);
        // Like ours, the process ends its start-up with a window on screen: a bare main window
        // with a menu bar, shown and painted.
        QMainWindow ventana;
        ventana.menuBar()->addMenu(QStringLiteral("&Archivo"))->addAction(QStringLiteral("&Salir"));
        ventana.resize(800, 600);
        ventana.show();
        QCoreApplication::processEvents();
        ventana.grab();
        std::fputs("listo\n", stdout);
        std::fflush(stdout);
        cierraCrudos(abiertos);
        despideUsuario(raiz + QStringLiteral("/Datos"));
        return ok ? 0 : 1;
    }
    forms::setModoPantalla(1);
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", kClaveSupervisor);
    auto* menu = new shell::fMenu;
    const bool ok = menu->Arranca() && menu->isVisible();
    std::fputs("listo\n", stdout);
    std::fflush(stdout);
    // The measure ends with the window on screen; the session is then left as the program
    // leaves it, so that the next start finds no user still signed on.
    if (ok) {
        db::EsperaCierreTablasMs() = 0;
        menu->liberaSesion();
    }
    ::_exit(ok ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && argv[1][0] == '-' && argv[1][1] == '-' && std::strncmp(argv[1], "--benchmark", 11) != 0) {
        QApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    forms::setModoPantalla(1);
    auto instalacion = std::make_unique<ArranquePrueba>();
    if (!instalacion->instala()) {
        fprintf(stderr, "installation failed: %s\n", qPrintable(instalacion->error()));
        return 1;
    }
    llenaClientes(instalacion->carpetaDatos());
    g_instalacion = instalacion.get();
    // In the process the raw side opens no window: that figure is ours alone, the raw files'
    // work only its floor. The whole processes both end with a window on screen.
    bench::absoluto("arranque hasta la ventana principal, en el proceso (referencia: la apertura cruda, sin ventana)",
                    "BM_ArranqueHastaVentanaPrincipal", "BM_ArranqueCrudo");
    bench::razon("arranque en frío (proceso nuevo) hasta la ventana principal", "BM_ArranqueEnFrio",
                 "BM_ArranqueEnFrioCrudo");
    bench::razon("primer arranque en frío tras crear la carpeta de datos", "BM_PrimerArranqueEnFrio",
                 "BM_PrimerArranqueEnFrioCrudo");
    return bench::ejecuta(argc, argv);
}
