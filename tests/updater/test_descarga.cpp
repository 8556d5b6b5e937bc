// The update run from the window against an HTTPS server on loopback: what reaches both folders
// for a good package, and that every failing download or refused package changes nothing.
#include "Comun.h"

#include "platform/db/Database.h"
#include "platform/os/Paths.h"
#include "support/ScriptedMsgBox.h"
#include "support/ServidorHttps.h"
#include "updater/ActProg.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace updater;
using prueba::Miembro;

namespace {

// The ini's WebActualizaciones holds only the server's base address; the test server answers under
// this path, so a good run passes only if the updater appends exactly it.
const QString kRuta = QStringLiteral("/Zedizididevidudav/RazUreR10.rar");
const QString kError = QStringLiteral("Error al descargar archivo: RazUreR10.rar");

// Random bytes hardly compress, so the package stays near the requested size even when the zip
// deflates its members.
QByteArray bytesAleatorios(int n) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

}  // namespace

class TestDescarga : public QObject {
    Q_OBJECT

    struct Instalacion {
        // Holds both folders, the ini and the package, so one fingerprint of dir.path() covers
        // them all; everything is deleted with the object.
        QTemporaryDir dir;
        QString trabajo, programa;
        explicit Instalacion(bool dosCarpetas) {
            trabajo = dir.path() + "/datos";
            // With one folder both paths are the same, so the data and the programs sit together
            // and the package lands on both.
            programa = dosCarpetas ? dir.path() + "/programa" : trabajo;
            prueba::creaInstalacion(trabajo, programa);
            // The variable belongs to the whole process, so each new installation redirects the
            // windows created after it.
            qputenv(os::kVariableRaiz, dir.path().toUtf8());
        }
        // Kept apart from the constructor because the address is known only once the server
        // exists. Must be called before BuscaVornSoftIni().
        void escribeIni(const QString& web) const {
            prueba::escribe(dir.path() + "/Vorn/VornSoft.ini",
                            ("DirCon=/no/existe\r\nDirGes=" + trabajo + "\r\nDirProgGes=" + programa +
                             "\r\nWebActualizaciones=" + web + "\r\n")
                                .toUtf8());
        }
    };

    // Runs ActGes(0) as a user does and waits for its end.
    static void pulsaYEspera(ActProg& w, const QString& ca) {
        // Set before the click so that the download can accept the test server's certificate.
        w.opcionesDescarga().ficheroCA = ca;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Listens from before the click, so an early end signal cannot be missed.
        QSignalSpy fin(&w, &ActProg::actualizacionTerminada);
        // The click is delivered synchronously and no event loop runs before the checks that
        // follow, so they see the window while the update is still under way.
        QTest::mouseClick(w.actGes(0), Qt::LeftButton);
        // Downloading: the label on cyan, and one run at a time.
        QVERIFY(w.lblMensaje()->isVisible());
        QCOMPARE(w.lblMensaje()->text(), "Descargando la actualización del programa en " +
                                             w.configuracion().carpetas[TrabajoG]);
        QCOMPARE(w.lblMensaje()->palette().color(QPalette::Window), QColor(0x00, 0xFF, 0xFF));
        QVERIFY(!w.actGes(0)->isEnabled());
        QVERIFY(!w.actCon()->isEnabled());
        // Waiting here processes events, which lets the download advance; the count must reach 1
        // within 60 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fin.count(), 1, 60000);
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips every test of the class, including versiones(), which
        // needs no server.
        if (!ServidorHttps::tlsDisponible()) QSKIP("sin openssl no hay servidor HTTPS de pruebas");
    }

    void paquete_data() {
        QTest::addColumn<bool>("dosCarpetas");
        QTest::addColumn<QString>("caso");
        // paquete() compares these names as text. A name it doesn't handle would serve a good
        // package and then be expected to fail, since only "bueno" and "redirigido" take the
        // success branch. The 13 cases run with two folders and with one, 26 rows in all.
        const QStringList casos = {"bueno", "redirigido", "truncado", "noEsArchivo",
                                   "certificadoAjeno", "versionAnterior", "sinVersion", "http",
                                   "redirigidoAHttp", "miembroPadre", "miembroAbsoluto",
                                   "enlace", "baseDeDatos"};
        for (const bool dos : {true, false})
            for (const QString& c : casos)
                QTest::newRow(qPrintable(c + (dos ? " (dos carpetas)" : " (una carpeta)")))
                    << dos << c;
    }
    void paquete() {
        QFETCH(bool, dosCarpetas);
        QFETCH(QString, caso);
        Instalacion ins(dosCarpetas);
        ServidorHttps::Opciones so;
        so.certificadoAjeno = caso == "certificadoAjeno";
        ServidorHttps servidor(so);

        // The installation is at 10.0.0: 9.9.9 is older because 9 < 10, though as text it would
        // sort later. An empty version makes paqueteBueno() leave out VerTlW10Pc.txt.
        QList<Miembro> miembros = prueba::paqueteBueno(
            caso == "versionAnterior" ? "9.9.9" : caso == "sinVersion" ? "" : "10.1.0");
        miembros.append({"Datos/grande.bin", bytesAleatorios(400000), {}});
        // Each bad member goes last in an otherwise good package, so the refusal must be due to
        // it, and an updater that wrote members as it read them would already have changed the
        // folders.
        if (caso == "miembroPadre") miembros.append({"../x", "fuera", {}});
        if (caso == "miembroAbsoluto") miembros.append({"/etc/x-actvs-prueba", "fuera", {}});
        if (caso == "enlace") miembros.append({"Modelos/enlace.Fac", {}, "/etc/passwd"});
        if (caso == "baseDeDatos") miembros.append({"PRUEBA/gesvornw.mdb", "vacía", {}});
        // Written inside the installation's directory before the fingerprints are taken, so it
        // counts as already there.
        const QString archivo = ins.dir.path() + "/paquete.zip";
        prueba::creaPaquete(archivo, miembros);
        const QByteArray cuerpo = prueba::leeFichero(archivo);
        QVERIFY(cuerpo.size() > 1000);

        ServidorHttps::Respuesta r;
        r.cuerpo = cuerpo;
        if (caso == "truncado") {
            // Half the bytes are sent while the full length is announced: of 402000 bytes, for
            // example, 201000 arrive.
            r.cuerpo = cuerpo.left(cuerpo.size() / 2);
            r.longitudAnunciada = cuerpo.size();
        }
        // A complete transfer whose content is no archive, so the failure has to come from reading
        // it and not from the network.
        if (caso == "noEsArchivo") r.cuerpo = QByteArray(5000, 'x');
        QString web = servidor.direccion();
        // Only the scheme changes; host and port remain the test server's, so the zero connections
        // checked later show that the address was refused before connecting.
        if (caso == "http") web.replace("https://", "http://");
        if (caso == "redirigido" || caso == "redirigidoAHttp") {
            QString otra = servidor.direccion() + "/espejo/RazUreR10.rar";
            if (caso == "redirigidoAHttp") otra.replace("https://", "http://");
            // The first answer carries only a 302 and the new address; the package waits at the
            // second path. Following it takes two requests, the number expected for "redirigido".
            servidor.sirve(kRuta, {302, {}, -1, otra.toUtf8()});
            servidor.sirve("/espejo/RazUreR10.rar", r);
        } else {
            servidor.sirve(kRuta, r);
        }
        ins.escribeIni(web);

        // Taken after the ini is written and before the window exists: the per-folder maps serve
        // as the base for a successful update, the whole-tree map for a refused one.
        const auto antesTrabajo = prueba::huellas(ins.trabajo);
        const auto antesPrograma = prueba::huellas(ins.programa);
        const auto antesTodo = prueba::huellas(ins.dir.path());
        ScriptedMsgBox cajas;
        ActProg w;
        QVERIFY(w.BuscaVornSoftIni());
        pulsaYEspera(w, servidor.ficheroCA());

        if (caso == "bueno" || caso == "redirigido") {
            QCOMPARE(w.lblMensaje()->text(), QStringLiteral("Programa actualizado"));
            QCOMPARE(w.lblMensaje()->palette().color(QPalette::Window), QColor(0xC0, 0xFF, 0xC0));
            QCOMPARE(cajas.count(), 0);
            // Downloaded once, whatever the number of folders.
            QCOMPARE(servidor.peticiones().size(), caso == "bueno" ? 1 : 2);
            const auto despuesTrabajo = prueba::huellas(ins.trabajo);
            const auto esperadoTrabajo = prueba::conPaquete(antesTrabajo, miembros);
            // Equality works both ways: the package's files must be in, the user's other files
            // unchanged, and no temporary or backup file left behind.
            QVERIFY2(despuesTrabajo == esperadoTrabajo,
                     qPrintable(prueba::describe(despuesTrabajo, esperadoTrabajo)));
            QVERIFY(despuesTrabajo.contains("Modelos/Mio.Fac"));
            const auto despuesPrograma = prueba::huellas(ins.programa);
            const auto esperadoPrograma = prueba::conPaquete(antesPrograma, miembros);
            QVERIFY2(despuesPrograma == esperadoPrograma,
                     qPrintable(prueba::describe(despuesPrograma, esperadoPrograma)));
            // Programs stay programs: the one replaced keeps its mode, the archive's
            // executable member is executable.
            QVERIFY(QFileInfo(ins.programa + "/telvar").isExecutable());
            QVERIFY(QFileInfo(ins.programa + "/ActVS").isExecutable());
            // New to the installation and 0644 in the package: execute permission must not spread
            // to ordinary files.
            QVERIFY(!QFileInfo(ins.programa + "/Reports/Nuevo.rpt").isExecutable());
            if (caso == "bueno" && dosCarpetas) {
                const QString salida = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/updater";
                QDir().mkpath(salida);
                w.grab().save(salida + "/ActProg-actualizado.png");
            }
            return;
        }
        QCOMPARE(w.lblMensaje()->text(), kError);
        if (caso == "versionAnterior") {
            QVERIFY2(cajas.contains("es anterior a la versión instalada (10.0.0)"),
                     qPrintable(cajas.transcript()));
        }
        if (caso == "sinVersion") QVERIFY2(cajas.contains("no indica su versión"), qPrintable(cajas.transcript()));
        if (caso == "baseDeDatos")
            QVERIFY2(cajas.contains("PRUEBA/gesvornw.mdb"), qPrintable(cajas.transcript()));
        if (caso == "http") QCOMPARE(servidor.conexiones(), 0);
        // Nothing written anywhere: both trees and everything around them as before.
        const auto despues = prueba::huellas(ins.dir.path());
        QVERIFY2(despues == antesTodo, qPrintable(prueba::describe(despues, antesTodo)));
        // Outside the temporary directory, so the fingerprints can't notice it.
        QVERIFY(!QFile::exists("/etc/x-actvs-prueba"));
        // From either folder, "../x" would land here.
        QVERIFY(!QFile::exists(ins.dir.path() + "/x"));
        // The buttons are available again for another try.
        QVERIFY(w.actGes(0)->isEnabled());
    }

    // While a workstation has the companies database open, nothing is asked of the server.
    void usuarioActivoNoDescarga() {
        Instalacion ins(true);
        ServidorHttps servidor;
        prueba::creaPaquete(ins.dir.path() + "/p.zip", prueba::paqueteBueno());
        servidor.sirve(kRuta, {200, prueba::leeFichero(ins.dir.path() + "/p.zip"), -1, {}});
        ins.escribeIni(servidor.direccion());
        const QString empresas = ins.trabajo + "/Empresas.mdb";
        // creaInstalacion() writes plain text under this name; the other process needs a real
        // database to open.
        QFile::remove(empresas);
        dao::Workspace::createDatabase(empresas).close();

        QProcess otro;
        // Starts this same executable in the role that main() gives to "--abre".
        otro.start(QCoreApplication::applicationFilePath(), {"--abre", empresas});
        // The click must not come before the database is really open, and the printed line tells
        // when it is.
        QVERIFY(otro.waitForReadyRead(20000));
        QCOMPARE(otro.readLine().trimmed(), QByteArray("abierta"));
        // Taken with the database already held, so whatever opening it leaves on disk is part of
        // the baseline.
        const auto antes = prueba::huellas(ins.dir.path());
        {
            ScriptedMsgBox cajas;
            ActProg w;
            QVERIFY(w.BuscaVornSoftIni());
            w.opcionesDescarga().ficheroCA = servidor.ficheroCA();
            w.show();
            QTest::mouseClick(w.actGes(0), Qt::LeftButton);
            // Checked with no wait: the refusal must come within the click itself, before any run
            // begins.
            QCOMPARE(cajas.count(), 1);
            QCOMPARE(cajas.lastPrompt(), QStringLiteral("No se puede actualizar el programa de Ziruduv "
                                                        "Erazedari porque hay algún usuario activo."));
            QVERIFY(!w.enCurso());
        }
        QCOMPARE(servidor.conexiones(), 0);
        QCOMPARE(prueba::huellas(ins.dir.path()), antes);
        // The newline ends the other process's getchar(); waiting for its exit makes sure the
        // database is released before the second try.
        otro.write("\n");
        otro.closeWriteChannel();
        QVERIFY(otro.waitForFinished(20000));

        // Once it has gone, the same button updates.
        ScriptedMsgBox cajas;
        ActProg w;
        QVERIFY(w.BuscaVornSoftIni());
        pulsaYEspera(w, servidor.ficheroCA());
        QCOMPARE(w.lblMensaje()->text(), QStringLiteral("Programa actualizado"));
        // The server counts over its whole life, so this single request also confirms that the
        // refused attempt asked for nothing.
        QCOMPARE(servidor.peticiones().size(), 1);
    }

    // Version numbers compare number by number, never as text.
    void versiones() {
        // In the second number 10 is greater than 9, while as text "10.10" would come before
        // "10.9".
        QCOMPARE(ComparaVersiones("10.10", "10.9"), 1);
        // Numbers that are absent count as zero.
        QCOMPARE(ComparaVersiones("10.0.0", "10"), 0);
        QCOMPARE(ComparaVersiones("9.99", "10.0"), -1);
        // The first three numbers tie, so the extra "(2026)" makes the left side the later one.
        QCOMPARE(ComparaVersiones("10.0.1 (2026)", "10.0.1"), 1);
    }
};

// Written by hand instead of QTEST_MAIN because the executable plays two roles; other arguments go
// on to the test runner.
int main(int argc, char** argv) {
    // Another workstation: holds the companies database open until its input ends.
    if (argc == 3 && std::strcmp(argv[1], "--abre") == 0) {
        QCoreApplication app(argc, argv);
        dao::Database db = dao::Workspace::openDatabase(QString::fromLocal8Bit(argv[2]));
        std::puts("abierta");
        // Output to a pipe is buffered, so without the flush the parent would wait for "abierta"
        // until its timeout.
        std::fflush(stdout);
        std::getchar();
        db.close();
        return 0;
    }
    QApplication app(argc, argv);
    TestDescarga t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_descarga.moc"
