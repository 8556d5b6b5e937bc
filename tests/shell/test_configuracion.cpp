// VornSoft.ini as the sign-on reads and writes it, and the hashed service password.

#include "db/Sesion.h"
#include "platform/os/Paths.h"
#include "shell/ClaveHash.h"
#include "shell/Configuracion.h"
#include "support/ScriptedMsgBox.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace shell;

namespace {
// Runs the search for the data folder and the storing of the service password against a throwaway
// root folder. Each test writes the ini text with escribe, calls LocalizaCarpetaDatos, and then
// compares the session fields and the raw file text that lee returns. init empties the folder and
// resets the session before each test, so the tests can run in any order. The folder chooser is
// replaced by a lambda, which lets a test answer, cancel or count the question without a dialog.
void escribe(const QString& ruta, const QByteArray& texto) {
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}
// A file that cannot be opened reads as empty text, so a check that some key is absent also holds
// when there is no ini at all.
QString lee(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll());
}
}  // namespace

class TestConfiguracion : public QObject {
    Q_OBJECT
    QTemporaryDir m_raiz;
private slots:
    void init() {
        QVERIFY(m_raiz.isValid());
        qputenv(os::kVariableRaiz, m_raiz.path().toUtf8());
        QDir(os::carpetaVorn()).removeRecursively();
        db::reiniciaSesion();
        // dirProgGesSeAnadeUnaSolaVez expects this value to turn up in the ini as
        // "DirProgGes=/opt/telvar".
        db::sesion().CarpetaPrograma = "/opt/telvar";
        setElectorCarpeta({});
    }

    void leeCarpetasYUltimaLineaGana() {
        // DirCon and DirDatAna both feed CarpetaContabilidad, so the later /conta/dos replaces
        // /conta/uno even though a section header stands between them. The backslashes of DirGes
        // come back as forward slashes.
        escribe(os::rutaIniVorn(),
                "DirGes=C:\\Datos\\Gestion\r\nDirCon=/conta/uno\r\n[ActVS]\r\nProducto=1\r\n"
                "DirDatAna=/conta/dos\r\n");
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QCOMPARE(db::sesion().CarpetaDatos, QString("C:/Datos/Gestion"));
        QCOMPARE(db::sesion().CarpetaContabilidad, QString("/conta/dos"));
    }

    void dirProgGesSeAnadeUnaSolaVez() {
        escribe(os::rutaIniVorn(), "DirGes=/datos\r\n");
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        // The second call meets a file that already holds the DirProgGes line; the count of 1
        // below fails if it is appended again.
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        const QString texto = lee(os::rutaIniVorn());
        QCOMPARE(texto.count("DirProgGes=/opt/telvar"), 1);
        QVERIFY(texto.contains("DirGes=/datos"));
    }

    void sinCarpetaSePregunta() {
        ScriptedMsgBox cajas;
        // Cancelled: the program must end, nothing written.
        int preguntas = 0;
        setElectorCarpeta([&](QWidget*) { ++preguntas; return QString(); });
        QVERIFY(!LocalizaCarpetaDatos(nullptr));
        QCOMPARE(preguntas, 1);
        QVERIFY(!lee(os::rutaIniVorn()).contains("DirGes"));

        // Chosen without the users database (by mistake): used for this run's check, but not
        // saved for good.
        setElectorCarpeta([&](QWidget*) { return QString("/srv/datos/"); });
        // The ini still has no DirGes, so the chooser is asked again. Its trailing slash is
        // dropped: "/srv/datos/" becomes "/srv/datos".
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QCOMPARE(db::sesion().CarpetaDatos, QString("/srv/datos"));
        QVERIFY(!lee(os::rutaIniVorn()).contains("DirGes"));

        // Chosen with it: saved as "DirGes=" and used.
        QTemporaryDir datos;
        QFile acceso(datos.path() + "/ACCESO.MDB");  // found whatever its case
        // Opening for writing is enough to create the file; it stays empty, as only its presence
        // matters here.
        QVERIFY(acceso.open(QIODevice::WriteOnly));
        acceso.close();
        setElectorCarpeta([&](QWidget*) { return datos.path() + '/'; });
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QCOMPARE(db::sesion().CarpetaDatos, datos.path());
        QVERIFY(lee(os::rutaIniVorn()).contains("DirGes=" + datos.path()));
        QCOMPARE(cajas.count(), 0);

        // A file without data counts as missing.
        escribe(os::rutaIniVorn(), "");
        // The chooser set above is still in place, so the same folder is picked and saved again.
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QVERIFY(lee(os::rutaIniVorn()).contains("DirGes=" + datos.path()));
    }

    void claveServicioGuardadaConHash() {
        escribe(os::rutaIniVorn(), "DirGes=/datos\r\n");
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QVERIFY(!EsClaveServicio(""));        // unset: nothing matches, not even empty
        QVERIFY(!EsClaveServicio("secreto"));
        QVERIFY(GrabaClaveServicio("secreto"));
        QVERIFY(!lee(os::rutaIniVorn()).contains("secreto"));
        QVERIFY(EsClaveServicio("secreto"));
        QVERIFY(!EsClaveServicio("Secreto"));
        QVERIFY(!EsClaveServicio(""));
        // Read back from the file by a new run.
        db::reiniciaSesion();
        // The reset session has to be filled from the ini before the password can be checked.
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QVERIFY(EsClaveServicio("secreto"));
        // Saving an empty password goes back to the unset state, in which the old one no longer
        // matches.
        QVERIFY(GrabaClaveServicio(""));
        QVERIFY(!EsClaveServicio("secreto"));
    }

    // The administrator sets the service password from the command line; only its hash is kept.
    void claveServicioDesdeLineaDeOrdenes() {
        const QString programa = APP_BINARY_DIR "/app/telvar/telvar";
        if (!QFile::exists(programa)) QSKIP("telvar no está compilado");
        escribe(os::rutaIniVorn(), "DirGes=/datos\r\n");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets the same root, so it writes the ini that this test reads afterwards.
        env.insert(os::kVariableRaiz, m_raiz.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(programa, {"--clave-servicio"});
        QVERIFY(p.waitForStarted());
        p.write("de-servicio\n");
        // The password travels through standard input; closing the channel gives the child an end
        // of file, so it cannot wait for more.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!lee(os::rutaIniVorn()).contains("de-servicio"));
        // The hash was written by another process, so this session must load it first.
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QVERIFY(EsClaveServicio("de-servicio"));
    }

    void hashes() {
        const QString h1 = hashClave("abc"), h2 = hashClave("abc");
        QVERIFY(h1 != h2);  // salted
        QVERIFY(verificaClave("abc", h1) && verificaClave("abc", h2));
        QVERIFY(!verificaClave("abd", h1));
        // Malformed hashes must be refused, not matched: empty, the bare password itself,
        // non-numeric fields, and empty last fields.
        for (const char* malo : {"", "abc", "pbkdf2-sha256$x$y$z", "pbkdf2-sha256$1$$"})
            QVERIFY(!verificaClave("abc", malo));
    }
};

QTEST_MAIN(TestConfiguracion)
#include "test_configuracion.moc"
