// VornSoft.ini as the sign-on reads and writes it, and the hashed service password.

#include "db/Sesion.h"
#include "platform/os/Paths.h"
#include "shell/ClaveHash.h"
#include "shell/Configuracion.h"
#include "support/ScriptedMsgBox.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shell;

namespace {
void escribe(const QString& ruta, const QByteArray& texto) {
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}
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
        db::sesion().CarpetaPrograma = "/opt/telvar";
        setElectorCarpeta({});
    }

    void leeCarpetasYUltimaLineaGana() {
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

        // Chosen: saved as "DirGes=" and used.
        setElectorCarpeta([&](QWidget*) { return QString("/srv/datos/"); });
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QCOMPARE(db::sesion().CarpetaDatos, QString("/srv/datos"));
        QVERIFY(lee(os::rutaIniVorn()).contains("DirGes=/srv/datos"));
        QCOMPARE(cajas.count(), 0);

        // A file without data counts as missing.
        escribe(os::rutaIniVorn(), "");
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QVERIFY(lee(os::rutaIniVorn()).contains("DirGes=/srv/datos"));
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
        QVERIFY(LocalizaCarpetaDatos(nullptr));
        QVERIFY(EsClaveServicio("secreto"));
        QVERIFY(GrabaClaveServicio(""));
        QVERIFY(!EsClaveServicio("secreto"));
    }

    void hashes() {
        const QString h1 = hashClave("abc"), h2 = hashClave("abc");
        QVERIFY(h1 != h2);  // salted
        QVERIFY(verificaClave("abc", h1) && verificaClave("abc", h2));
        QVERIFY(!verificaClave("abd", h1));
        for (const char* malo : {"", "abc", "pbkdf2-sha256$x$y$z", "pbkdf2-sha256$1$$"})
            QVERIFY(!verificaClave("abc", malo));
    }
};

QTEST_MAIN(TestConfiguracion)
#include "test_configuracion.moc"
