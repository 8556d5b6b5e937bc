// An update killed at any moment: after the next start of the updater or of the principal
// program both folders hold exactly the old set or exactly the new one, and the installed
// program still works.
#include "Comun.h"

#include "platform/os/Paths.h"
#include "platform/os/Reemplazo.h"
#include "support/ServidorHttps.h"
#include "updater/Actualizador.h"
#include "updater/Configuracion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace updater;

namespace {

// Only the child process changes this, from its second argument. Steps are counted from 1, so the
// initial 0 matches none.
int g_pasoFinal = 0;
bool g_avisaInicio = false;

// Hook of the child process. The notice goes out before the kill test, so a child due to die at
// step 1 still sends it. It uses write directly because nothing buffered would survive SIGKILL,
// which runs no handlers or destructors: the files stay exactly as that step left them.
void ganchoHijo(int paso) {
    if (g_avisaInicio && paso == 1) {
        ::write(STDOUT_FILENO, "1\n", 2);
    }
    if (paso == g_pasoFinal) ::raise(SIGKILL);
}

int g_pasoExcepcion = 0;
// Not derived from std::exception, so a handler for that type on the way up does not take it and
// it can reach the test.
struct Interrumpido {};
void ganchoExcepcion(int paso) {
    if (paso == g_pasoExcepcion) throw Interrumpido{};
}

// The last part must equal the archive name that the requests pass; the folder in front is not
// part of the request.
const QString kRuta = QStringLiteral("/Zedizididevidudav/RazUreR10.rar");

}  // namespace

// Each replacement test first calls preparaPaquete, which serves a package and records the
// fingerprints of the old and new sets. It then loops: restore the old installation, interrupt an
// update, let it recover and compare the folders with both sets.
class TestInterrupcion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir{carpetaTemporal() + "/interrupcion-XXXXXX"};
    std::unique_ptr<ServidorHttps> m_servidor;
    // m_trabajo and m_programa are the live folders that updates change. m_original is the master
    // copy they are restored from, and m_raiz holds the ini that the child reads.
    QString m_trabajo, m_programa, m_original, m_raiz;
    // They belong to the last package prepared; each call to preparaPaquete replaces all four.
    QMap<QString, QByteArray> m_viejoTrabajo, m_viejoPrograma, m_nuevoTrabajo, m_nuevoPrograma;
    // Keeps counting from one test to the next; an even value means ActVS starts first.
    int m_arranque = 0;

    // The installation syncs every file it writes: in memory, where there is such a folder,
    // the many starts of this test take a fraction of the time.
    static QString carpetaTemporal() {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }
    static QString telvar() { return QStringLiteral(APP_BINARY_DIR) + "/app/telvar/telvar"; }
    static QString actvs() { return QStringLiteral(APP_BINARY_DIR) + "/app/ActVS/ActVS"; }

    // The installation as it was before any update.
    void reponeOriginal() {
        // Both folders are emptied before the copy, since files added by an earlier update would
        // otherwise stay and match neither set.
        QDir(m_trabajo).removeRecursively();
        QDir(m_programa).removeRecursively();
        os::copiaArbol(m_original + "/datos", m_trabajo);
        os::copiaArbol(m_original + "/programa", m_programa);
        // A link to the built program, so the start through the installed folder runs the real
        // one. Linking fails if the name already exists, which is why the master copy holds no
        // telvar.
        QVERIFY(QFile::link(telvar(), m_programa + "/telvar"));
        escribeIni();
    }
    void escribeIni() {
        prueba::escribe(m_raiz + "/Vorn/VornSoft.ini",
                        ("DirGes=" + m_trabajo + "\r\nDirProgGes=" + m_programa +
                         "\r\nWebActualizaciones=" + m_servidor->direccion() + "\r\n")
                            .toUtf8());
    }
    // Points a started program at the test's own root folder and lets it run without a display.
    QProcessEnvironment entorno() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QLatin1String(os::kVariableRaiz), m_raiz);
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("TELVAR_DATOS_INSTALACION", QStringLiteral(APP_SOURCE_DIR) + "/data");
        return e;
    }
    // The updater as a process of its own, killed by itself at `paso` (0: never).
    void arrancaHijo(QProcess& p, int paso, bool avisa) {
        // The test runs its own executable again. With the program name these four arguments make
        // the argc of 5 that main looks for, and main reads them by position.
        p.setProcessEnvironment(entorno());
        p.start(QCoreApplication::applicationFilePath(),
                {"--hijo", QString::number(paso), avisa ? "1" : "0", m_servidor->ficheroCA()});
        QVERIFY(p.waitForStarted(20000));
    }
    bool quedaDiario() const {
        // Hidden is needed for names that begin with a dot, and the asterisk also catches names
        // that continue after the journal's own.
        return !QDir(m_trabajo).entryList({QLatin1String(os::kNombreDiario) + "*"},
                                          QDir::Files | QDir::Hidden).isEmpty();
    }
    // The next start, by turns the updater's and the principal program's; then the check.
    void siguienteArranqueYComprueba(const QString& momento) {
        const bool porActVS = (m_arranque++ % 2) == 0;
        if (porActVS) {
            QProcess a;
            a.setProcessEnvironment(entorno());
            a.start(actvs(), {});
            QVERIFY(a.waitForStarted(20000));
            // ActVS is given time only until the journal has gone and is then killed; its exit
            // code plays no part.
            QTRY_VERIFY_WITH_TIMEOUT(!quedaDiario(), 30000);
            a.kill();
            a.waitForFinished(20000);
        }
        // The installed program: its start finishes the recovery when the updater did not.
        QTemporaryDir datos(carpetaTemporal() + "/instalacion-XXXXXX");
        // This runs in both turns. After ActVS it shows that the recovered installation still
        // starts; in the other turn this start has to do the recovery itself.
        QProcess t;
        t.setProcessEnvironment(entorno());
        t.start(m_programa + "/telvar", {"--install-only", datos.path() + "/d"});
        QVERIFY(t.waitForFinished(120000));
        QVERIFY2(t.exitStatus() == QProcess::NormalExit && t.exitCode() == 0,
                 qPrintable(momento + ": " + t.readAllStandardError()));
        // Whatever the starts above did to the ini, the next child finds the known folders and
        // address in it.
        escribeIni();
        QVERIFY2(!quedaDiario(), qPrintable(momento));
        const auto w = prueba::huellas(m_trabajo);
        const auto p = prueba::huellas(m_programa);
        // Both folders must match the same set. A new work folder beside an old program folder
        // makes both flags false and fails the test.
        const bool viejo = w == m_viejoTrabajo && p == m_viejoPrograma;
        const bool nuevo = w == m_nuevoTrabajo && p == m_nuevoPrograma;
        QVERIFY2(viejo || nuevo, qPrintable(momento + " (" + (porActVS ? "ActVS" : "telvar") +
                                            "): viejo " + prueba::describe(w, m_viejoTrabajo) +
                                            " | " + prueba::describe(p, m_viejoPrograma) +
                                            "; nuevo " + prueba::describe(w, m_nuevoTrabajo) +
                                            " | " + prueba::describe(p, m_nuevoPrograma)));
    }

    void preparaPaquete(int ficherosExtra) {
        QList<prueba::Miembro> miembros;
        for (const prueba::Miembro& m : prueba::paqueteBueno())
            if (m.nombre != "telvar") miembros << m;  // the program itself stays the real one
        // For i = 7 the member is Modelos/M007.Fac, with 4096 letters h followed by "nuevo".
        for (int i = 0; i < ficherosExtra; ++i)
            miembros.append({QString("Modelos/M%1.Fac").arg(i, 3, 10, QChar('0')).toUtf8(),
                             QByteArray(4096, char('a' + i % 26)) + "nuevo", {}});
        prueba::creaPaquete(m_dir.path() + "/paquete.zip", miembros);
        m_servidor->sirve(kRuta, {200, prueba::leeFichero(m_dir.path() + "/paquete.zip"), -1, {}});

        QDir(m_original).removeRecursively();
        prueba::creaInstalacion(m_original + "/datos", m_original + "/programa");
        QFile::remove(m_original + "/programa/telvar");
        // Only the even numbers exist beforehand, so the update both overwrites and adds files.
        // With 4 extras, M000 and M002 are replaced while M001 and M003 are new.
        for (int i = 0; i < ficherosExtra; i += 2)
            prueba::escribe(m_original + QString("/datos/Modelos/M%1.Fac").arg(i, 3, 10, QChar('0')),
                            "viejo");
        reponeOriginal();
        // Taken from the live folders after the restore, so they describe the very state from
        // which each later run starts.
        m_viejoTrabajo = prueba::huellas(m_trabajo);
        m_viejoPrograma = prueba::huellas(m_programa);
        // The new set: one whole run.
        QProcess p;
        arrancaHijo(p, 0, false);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        m_nuevoTrabajo = prueba::huellas(m_trabajo);
        m_nuevoPrograma = prueba::huellas(m_programa);
        // If old and new were equal, the later checks could not tell a finished update from one
        // undone.
        QVERIFY(m_nuevoTrabajo != m_viejoTrabajo);
        QVERIFY(m_nuevoPrograma != m_viejoPrograma);
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class.
        if (!ServidorHttps::tlsDisponible()) QSKIP("sin openssl no hay servidor HTTPS de pruebas");
        if (!QFileInfo(telvar()).isExecutable() || !QFileInfo(actvs()).isExecutable())
            QSKIP("telvar y ActVS no están construidos");
        QVERIFY(m_dir.isValid());
        m_servidor = std::make_unique<ServidorHttps>();
        m_trabajo = m_dir.path() + "/datos";
        m_programa = m_dir.path() + "/programa";
        m_original = m_dir.path() + "/original";
        m_raiz = m_dir.path() + "/raiz";
        // For the code that runs in this process; the children get the same root from entorno.
        qputenv(os::kVariableRaiz, m_raiz.toUtf8());
    }

    // A failure inside the run (here at each step in turn) puts everything back at once.
    void falloEnCadaPasoDeshaceEnElMismoProceso() {
        preparaPaquete(4);
        // The loop has no upper limit: it ends at the first number beyond the last step, when the
        // hook no longer throws and the update completes.
        for (int paso = 1;; ++paso) {
            reponeOriginal();
            g_pasoExcepcion = paso;
            os::setPasoReemplazoHook(ganchoExcepcion);
            PeticionActualizacion p{"RazUreR10.rar", m_trabajo, m_programa,
                                    m_servidor->direccion(), {}};
            p.descarga.ficheroCA = m_servidor->ficheroCA();
            bool interrumpido = false;
            try {
                DescargaActualizacion(p);
            } catch (const Interrumpido&) {
                interrumpido = true;
            }
            os::setPasoReemplazoHook(nullptr);
            const auto w = prueba::huellas(m_trabajo);
            const auto q = prueba::huellas(m_programa);
            if (!interrumpido) {
                // A hook that was never called would end the loop at step 1; this demands that
                // more than ten steps were really interrupted.
                QVERIFY(paso > 10);
                QCOMPARE(w, m_nuevoTrabajo);
                break;
            }
            // Before the journal says done, the old set; after it, the new one.
            QVERIFY2((w == m_viejoTrabajo && q == m_viejoPrograma) ||
                         (w == m_nuevoTrabajo && q == m_nuevoPrograma),
                     qPrintable(QString("paso %1: %2").arg(paso).arg(prueba::describe(w, m_viejoTrabajo))));
            // Here no later start helps: the journal must be gone as soon as the exception has
            // left the run.
            QVERIFY(!quedaDiario());
        }
    }

    // kill -9 at every step the replacement goes through.
    void muerteEnCadaPaso() {
        preparaPaquete(4);
        int paso = 1;
        for (;; ++paso) {
            reponeOriginal();
            QProcess hijo;
            arrancaHijo(hijo, paso, false);
            QVERIFY(hijo.waitForFinished(120000));
            // Death by SIGKILL counts as a crash exit. A normal exit means the step asked for lies
            // beyond the last one, so every step has been tried.
            if (hijo.exitStatus() == QProcess::NormalExit) {
                QCOMPARE(hijo.exitCode(), 0);
                break;
            }
            siguienteArranqueYComprueba(QString("paso %1").arg(paso));
        }
        QVERIFY2(paso > 15, qPrintable(QString::number(paso)));
    }

    // kill -9 at 50 random moments of a larger replacement.
    void muerteEnMomentosAlAzar() {
        preparaPaquete(200);
        // How long a whole run takes from its first step.
        reponeOriginal();
        QProcess medida;
        arrancaHijo(medida, 0, true);
        QVERIFY(medida.waitForReadyRead(60000));
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(medida.waitForFinished(120000));
        // In microseconds, and at least 1000 so that the random range below is never empty.
        const qint64 duracion = qMax<qint64>(reloj.nsecsElapsed() / 1000, 1000);
        int viejos = 0, nuevos = 0;
        for (int i = 0; i < 50; ++i) {
            reponeOriginal();
            QProcess hijo;
            arrancaHijo(hijo, 0, true);
            QVERIFY(hijo.waitForReadyRead(60000));
            // The range goes a tenth past the measured time, so a kill can also fall at the very
            // end or after it. With 200000 µs measured, the wait is 0 to 219999.
            const qint64 espera = QRandomGenerator::global()->bounded(duracion + duracion / 10);
            QThread::usleep(quint64(espera));
            ::kill(pid_t(hijo.processId()), SIGKILL);
            QVERIFY(hijo.waitForFinished(60000));
            siguienteArranqueYComprueba(QString("muerte %1 a %2 µs de %3").arg(i).arg(espera).arg(duracion));
            (prueba::huellas(m_trabajo) == m_nuevoTrabajo ? nuevos : viejos)++;
        }
        qInfo() << "terminadas como viejas" << viejos << "y como nuevas" << nuevos;
    }

    // While a live updater holds the journal the principal program does not start; once it has
    // gone, it does.
    void elProgramaNoArrancaDuranteUnaActualizacion() {
        // No package is prepared here: m_original and m_viejoTrabajo come from the tests before,
        // so this one must run after a test that calls preparaPaquete.
        reponeOriginal();
        os::Reemplazo vivo;
        QString error;
        QVERIFY2(vivo.inicia({m_trabajo, m_programa}, &error), qPrintable(error));
        QTemporaryDir datos;
        QProcess t;
        t.setProcessEnvironment(entorno());
        t.start(telvar(), {"--install-only", datos.path() + "/d"});
        QVERIFY(t.waitForFinished(60000));
        QCOMPARE(t.exitCode(), 1);
        QVERIFY2(t.readAllStandardError().contains("Se está actualizando el programa"), "");
        // The refusal has to come before anything is installed, so not even the target folder may
        // exist.
        QVERIFY(!QFile::exists(datos.path() + "/d"));
        vivo.abandona();
        // Giving up the replacement must leave the work folder as it was and free the journal for
        // the start that follows.
        QCOMPARE(prueba::huellas(m_trabajo), m_viejoTrabajo);
        t.start(telvar(), {"--install-only", datos.path() + "/d"});
        QVERIFY(t.waitForFinished(60000));
        QCOMPARE(t.exitCode(), 0);
    }
};

int main(int argc, char** argv) {
    // The updater's run in a process of its own, for the parent to kill.
    if (argc == 5 && std::strcmp(argv[1], "--hijo") == 0) {
        QCoreApplication app(argc, argv);
        g_pasoFinal = std::atoi(argv[2]);
        g_avisaInicio = std::strcmp(argv[3], "1") == 0;
        os::setPasoReemplazoHook(ganchoHijo);
        // The folders and the address come from the ini that escribeIni wrote; only the
        // certificate file arrives as an argument.
        const auto ini = LeeVornSoftIni(os::rutaIniVorn());
        PeticionActualizacion p;
        p.archivo = QStringLiteral("RazUreR10.rar");
        p.carpetaTrabajo = ini.carpetas[TrabajoG];
        p.carpetaPrograma = ini.carpetas[ProgramaG];
        p.direccionBase = ini.webActualizaciones;
        p.descarga.ficheroCA = QString::fromLocal8Bit(argv[4]);
        const ResultadoActualizacion r = DescargaActualizacion(p);
        if (!r.ok) std::fprintf(stderr, "%s\n", qPrintable(r.etiqueta + ' ' + r.mensaje));
        // The parent takes 0 as a complete update; with 2 its exit code checks fail.
        return r.ok ? 0 : 2;
    }
    QCoreApplication app(argc, argv);
    TestInterrupcion t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_interrupcion.moc"
