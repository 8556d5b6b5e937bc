// The installation: the passwords it accepts, where it finds the files it ships, and an
// installed program (cmake --install) creating a complete data folder.
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Instalacion.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/os/Paths.h"

using namespace db;

namespace {

// Relative paths of the files under `carpeta`/`sub`, sorted.
QStringList ficheros(const QString& carpeta, const QString& sub) {
    QStringList r;
    QDirIterator it(carpeta + '/' + sub, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) r << QDir(carpeta).relativeFilePath(it.next());
    // The order in which QDirIterator returns files isn't defined, and the callers compare whole
    // lists, so without the sort two equal folders could compare as different.
    r.sort();
    return r;
}

// An installation into `raiz`/datos that leaves VornSoft.ini alone.
OpcionesInstalacion sinIni(const QTemporaryDir& raiz) {
    OpcionesInstalacion o;
    // Only the temporary folder exists at this point, not the "datos" inside it. That lets a test
    // tell from its absence that a refused installation created nothing.
    o.carpeta = raiz.path() + "/datos";
    o.escribeIni = false;
    return o;
}

// Sets an environment variable for the life of the object and then puts back what was there. The
// destructor does the restoring, so a QVERIFY that returns early from a test still leaves the
// environment as it was.
class VariableTemporal {
public:
    VariableTemporal(const char* nombre, const QByteArray& valor)
        : m_nombre(nombre), m_habia(qEnvironmentVariableIsSet(nombre)), m_antes(qgetenv(nombre)) {
        // The member initialisers have already saved the old value here; setting the variable any
        // earlier would save the new one instead.
        qputenv(nombre, valor);
    }
    ~VariableTemporal() {
        // A variable that was set but empty goes back to empty, and one that was absent is
        // removed. The saved text alone can't tell the two apart, hence the flag.
        if (m_habia) qputenv(m_nombre, m_antes);
        else qunsetenv(m_nombre);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* m_nombre;
    bool m_habia;
    QByteArray m_antes;
};

}  // namespace

class TestInstalacion : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a test that moves the
    // root, as claveConAcentosSeGuardaExacta does, doesn't affect the next one.
    void init() { qputenv(os::kVariableRaiz, m_raiz.path().toUtf8()); }
    void clavesQueNoSePuedenGuardar_data();
    void clavesQueNoSePuedenGuardar();
    void claveConAcentosSeGuardaExacta();
    void claveGeneradaCabeEnLaFirma();
    void ficherosDelArbolDeFuentes();
    void programasSinVolcadosDeMemoria();
    void carpetaIndicadaSinFicheros();
    void programaInstalado();

private:
    QTemporaryDir m_raiz;
};

// Each row spoils one of the three passwords and leaves the other two empty, so the refusal can be
// pinned on the one under test. The last column is a fragment of the error, not the whole text.
void TestInstalacion::clavesQueNoSePuedenGuardar_data() {
    QTest::addColumn<QString>("supervisor");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("acceso");
    QTest::addColumn<QString>("mensaje");
    // The sign-on box and the users window hold 10 characters.
    QTest::newRow("supervisor de 11") << "12345678901" << "" << ""
                                      << "no puede tener más de 10 caracteres";
    // Six characters, within the limit of 10, so it is the blank at the end that must cause the
    // refusal.
    QTest::newRow("supervisor con blanco final") << "clave " << "" << ""
                                                 << "supervisor no puede empezar ni terminar";
    // VornSoft.ini is Windows-1252 and its values are read back trimmed.
    QTest::newRow("base fuera de Windows-1252")
        << "" << QString::fromUtf8("Contraseña-Ωmega") << "" << "bases de datos tiene caracteres";
    QTest::newRow("base con blancos") << "" << " espacio " << ""
                                      << "bases de datos no puede empezar ni terminar";
    QTest::newRow("acceso fuera de Windows-1252") << "" << "" << QString::fromUtf8("clave✓")
                                                  << "base de usuarios tiene caracteres";
    QTest::newRow("acceso con blanco inicial") << "" << "" << " clave"
                                               << "base de usuarios no puede empezar";
    // The tab is in the middle, where the rule about blanks at the ends doesn't reach it.
    QTest::newRow("acceso con tabulador")
        << "" << "" << "cla\tve" << "base de usuarios no puede llevar caracteres de control";
}

void TestInstalacion::clavesQueNoSePuedenGuardar() {
    QFETCH(QString, supervisor);
    QFETCH(QString, base);
    QFETCH(QString, acceso);
    QFETCH(QString, mensaje);
    QTemporaryDir raiz;
    OpcionesInstalacion o = sinIni(raiz);
    o.claveSupervisor = supervisor;
    o.claveBase = base;
    o.claveAcceso = acceso;
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
    // Refused before anything is created.
    QVERIFY(!QFileInfo::exists(o.carpeta));
}

void TestInstalacion::claveConAcentosSeGuardaExacta() {
    // Windows-1252 holds "ñ" and "€": what the file gives back opens the databases.
    QTemporaryDir raiz;
    // Set before installing, because this test keeps the default of escribeIni and then reads the
    // passwords back from what was written. init() restores the shared root for the next test.
    qputenv(os::kVariableRaiz, raiz.path().toUtf8());
    OpcionesInstalacion o;
    o.carpeta = raiz.path() + "/datos";
    o.claveSupervisor = QString::fromUtf8("Señor€1");
    o.claveBase = QString::fromUtf8("Contraseña€-base");
    o.claveAcceso = QString::fromUtf8("Acceso·ñÑ");
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The session is emptied first, so the passwords compared below can come only from what
    // LeeClavesInstalacion reads.
    reiniciaSesion();
    LeeClavesInstalacion();
    QCOMPARE(sesion().ClaveBaseEmpresa, o.claveBase);
    QCOMPARE(sesion().ClaveAcceso, o.claveAcceso);
    dao::Database::open(o.carpeta + "/Acceso.mdb", {.connect = ConexionAcceso()}).close();
    dao::Database::open(o.carpeta + "/PRUEBA/gesvornw.mdb", {.connect = ConexionEmpresa()})
        .close();
    dao::Database::open(o.carpeta + "/PRUEBA/Agenda.mdb", {.connect = ConexionEmpresa()}).close();
    // Keeps the passwords of this installation out of the tests that follow, which share the
    // session.
    reiniciaSesion();
}

void TestInstalacion::claveGeneradaCabeEnLaFirma() {
    QTemporaryDir raiz;
    OpcionesInstalacion o = sinIni(raiz);
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.supervisorGenerada);
    // An empty claveSupervisor makes the installation generate one. It needs at least 8
    // characters, but must not exceed what a user password can hold, or nobody could type it when
    // signing on.
    QVERIFY(r.claveSupervisor.size() >= 8);
    QVERIFY(r.claveSupervisor.size() <= kLongitudClaveUsuario);
    // sinIni writes no VornSoft.ini, so the access password is taken from the result and not from
    // the session.
    dao::Database a =
        dao::Database::open(o.carpeta + "/Acceso.mdb", {.connect = ";pwd=" + r.claveAcceso});
    dao::Recordset u = a.openTable("Usuario");
    QCOMPARE(u["UseNom"].toString(), QString("Supervisor del Sistema"));
    // The stored UsePass is tested with CompruebaClaveUsuario, not by equality: what matters is
    // that the password handed back is one the supervisor's row accepts.
    QVERIFY(CompruebaClaveUsuario(r.claveSupervisor, u["UsePass"].toString()));
}

void TestInstalacion::ficherosDelArbolDeFuentes() {
    // Run from the build tree, whatever its place: the source tree's data/ is what is copied.
    QCOMPARE(QDir(CarpetaDatosInstalacion()).canonicalPath(),
             QDir(APP_SOURCE_DIR "/data").canonicalPath());
    QTemporaryDir raiz;
    OpcionesInstalacion o = sinIni(raiz);
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY2(r.ok, qPrintable(r.error));
    for (const char* sub : {"Reports", "Modelos"}) {
        const QStringList esperados = ficheros(APP_SOURCE_DIR "/data", sub);
        // Two missing folders would give two empty lists, which compare equal. This keeps the
        // comparison from passing on nothing.
        QVERIFY(!esperados.isEmpty());
        QCOMPARE(ficheros(o.carpeta, sub), esperados);
    }
}

void TestInstalacion::carpetaIndicadaSinFicheros() {
    QTemporaryDir vacia, raiz;
    OpcionesInstalacion o = sinIni(raiz);
    {
        VariableTemporal v("TELVAR_DATOS_INSTALACION", vacia.path().toUtf8());
        const ResultadoInstalacion r = InstalaCarpetaDatos(o);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("no tiene los informes y modelos"), qPrintable(r.error));
        // The error has to name the folder taken from the variable, so the user can see which
        // setting led there.
        QVERIFY(r.error.contains(vacia.path()));
        QVERIFY(!QFileInfo::exists(o.carpeta));
    }
    // The variable overrides the source tree: its files are the ones copied.
    QDir(vacia.path()).mkpath("Reports");
    // Modelos stays empty and the installation below still succeeds: the folder must be there, but
    // it needs no files.
    QDir(vacia.path()).mkpath("Modelos");
    QFile f(vacia.path() + "/Reports/Propio.rpt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<report/>");
    f.close();
    VariableTemporal v("TELVAR_DATOS_INSTALACION", vacia.path().toUtf8());
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The list must hold this one file and nothing else, which shows that the reports of the
    // source tree weren't mixed in.
    QCOMPARE(ficheros(o.carpeta, "Reports"), QStringList{"Reports/Propio.rpt"});
}

void TestInstalacion::programaInstalado() {
    // cmake --install into a prefix outside the build tree, then the installed program makes a
    // data folder: every report definition and document model is there.
    QTemporaryDir prefijo;
    QProcess instala;
    // Merged so that the text shown on failure includes what cmake writes to its error output.
    instala.setProcessChannelMode(QProcess::MergedChannels);
    instala.start("cmake", {"--install", APP_BINARY_DIR, "--prefix", prefijo.path()});
    QVERIFY(instala.waitForFinished(120000));
    QVERIFY2(instala.exitCode() == 0, instala.readAll().constData());
    for (const char* f : {"bin/telvar", "bin/telvarxl", "bin/ActVS",
                          "share/applications/telvar.desktop",
                          "share/icons/hicolor/scalable/apps/telvar.svg"})
        QVERIFY2(QFileInfo::exists(prefijo.path() + '/' + f), f);
    QSettings escritorio(prefijo.path() + "/share/applications/telvar.desktop",
                         QSettings::IniFormat);
    QCOMPARE(escritorio.value("Desktop Entry/Exec").toString(), QString("telvar"));
    QCOMPARE(escritorio.value("Desktop Entry/Icon").toString(), QString("telvar"));

    QTemporaryDir raiz;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The installed program has to find its files by itself; a value inherited from the shell
    // would hide a failed search.
    env.remove("TELVAR_DATOS_INSTALACION");
    env.insert("VORNSOFT_ROOT", raiz.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // If the program tries to read input it gets end of file at once, instead of waiting until the
    // timeout.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(prefijo.path() + "/bin/telvar", {"--install-only", raiz.path() + "/datos"});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());
    for (const char* sub : {"Reports", "Modelos"})
        QCOMPARE(ficheros(raiz.path() + "/datos", sub), ficheros(APP_SOURCE_DIR "/data", sub));
    if (QFile::exists(APP_SOURCE_DIR "/data/PAISES.TXT"))
        QVERIFY(QFile::exists(raiz.path() + "/datos/PAISES.TXT"));

    // Without its share/telvar the installed program says so and creates nothing.
    QVERIFY(QDir(prefijo.path() + "/share/telvar").removeRecursively());
    // The process object keeps the environment and channels of the first run. The source tree is
    // still on this machine, so the failure expected here also shows that the installed program
    // doesn't fall back on it.
    p.start(prefijo.path() + "/bin/telvar", {"--install-only", raiz.path() + "/otra"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAll()).contains("No se encuentran los informes y modelos"));
    QVERIFY(!QFileInfo::exists(raiz.path() + "/otra"));
}

// A core file would hold the database passwords: the programs, started where cores are allowed,
// allow none from their first moment on.
void TestInstalacion::programasSinVolcadosDeMemoria() {
    struct rlimit permitido {};
    QVERIFY(getrlimit(RLIMIT_CORE, &permitido) == 0);
    // An ordinary process can't raise its hard limit. With that limit at 0 the children would
    // start without cores whatever the programs did, and the test would prove nothing.
    if (permitido.rlim_max == 0) QSKIP("este sistema no permite volcados de memoria");
    for (const char* nombre : {"telvar", "telvarxl"}) {
        // Both %1 take the same name: "telvar" gives app/telvar/telvar under the build folder.
        const QString programa = QStringLiteral(APP_BINARY_DIR "/app/%1/%1").arg(nombre);
        if (!QFile::exists(programa)) QSKIP("los programas no están compilados");
        QTemporaryDir raiz;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORNSOFT_ROOT", raiz.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        // This runs in the child between fork and exec, so it must stay at a bare system call,
        // without allocating memory or using Qt objects. It raises the soft limit to the hard one,
        // so a 0 seen later was set after the start.
        p.setChildProcessModifier([permitido] {
            const struct rlimit todo {permitido.rlim_max, permitido.rlim_max};
            setrlimit(RLIMIT_CORE, &todo);
        });
        p.start(programa, {});
        QVERIFY(p.waitForStarted());
        // The limit as the running program has it, once it has gone past its start.
        QString limite;
        QDeadlineTimer plazo(60000);
        while (!plazo.hasExpired() && p.state() == QProcess::Running) {
            QFile limites(QStringLiteral("/proc/%1/limits").arg(p.processId()));
            if (limites.open(QIODevice::ReadOnly)) {
                // In /proc/PID/limits the name column and its separator take 26 characters. The
                // rest of the line, once simplified, reads "0 0 bytes" when cores are off: soft
                // limit, hard limit, unit.
                for (const QByteArray& linea : limites.readAll().split('\n'))
                    if (linea.startsWith("Max core file size"))
                        limite = QString::fromLatin1(linea.mid(26).simplified());
            }
            // (A sanitizer runtime lowers the soft limit by itself at start: wait for both.)
            if (limite.startsWith("0 0 ")) break;
            // Pauses 20 ms between readings, and returns sooner if the program ends.
            p.waitForFinished(20);
        }
        // Taken before kill(), after which it would be false anyway. A program that ended by
        // itself fails the test even if its limits were right.
        const bool enMarcha = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished();
        QVERIFY2(enMarcha, nombre);
        QVERIFY2(limite.startsWith("0 0 "), qPrintable(QString(nombre) + ": " + limite));
    }
}

QTEST_MAIN(TestInstalacion)
#include "test_instalacion.moc"
