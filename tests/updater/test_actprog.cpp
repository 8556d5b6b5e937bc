// The updater's window: what VornSoft.ini makes of it, and its start from the principal program.
#include "Comun.h"

#include "platform/os/Paths.h"
#include "shell/Actualizacion.h"
#include "support/ScriptedMsgBox.h"
#include "updater/ActProg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace updater;

class TestActProg : public QObject {
    Q_OBJECT
    QTemporaryDir m_raiz;

    QString rutaIni() const { return m_raiz.path() + "/Vorn/VornSoft.ini"; }
    void escribeIni(const QByteArray& texto) { prueba::escribe(rutaIni(), texto); }
    static QString texto(ActProg& w, const char* nombre) {
        return w.findChild<QLabel*>(QLatin1String(nombre))->text();
    }

private slots:
    void init() {
        qputenv(os::kVariableRaiz, m_raiz.path().toUtf8());
        QDir(m_raiz.path() + "/Vorn").removeRecursively();
    }

    // Each line counts for every key it begins with (case as written), its value after the
    // first "="; the line read last fills the commercial slots; the kept values decide the
    // buttons.
    void leeLaTablaDeClaves_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("etiquetas");  // WorkC, PathC, WorkG, PathG
        QTest::addColumn<QString>("botones");        // ActCon, ActGes(0..2): 1 enabled
        QTest::addColumn<QString>("trabajoG");
        const QString no = QString::fromUtf8(kNoInstalado);
        QTest::newRow("solo gestión") << QByteArray("DirGes=/datos/ges\r\nDirProgGes=/prog/ges\r\n")
                                      << QStringList{no, no, "/datos/ges", "/prog/ges"} << "0100"
                                      << "/datos/ges";
        QTest::newRow("clave con más letras") << QByteArray("DirGesX=/otra\r\n")
                                              << QStringList{no, no, "/otra", no} << "0100"
                                              << "/otra";
        QTest::newRow("minúsculas no cuentan") << QByteArray("dirges=/d\r\ndirprogges=/p\r\n")
                                               << QStringList{no, no, no, no} << "0000" << "";
        QTest::newRow("valor con igual") << QByteArray("DirGes=/a=b\r\n")
                                         << QStringList{no, no, "/a=b", no} << "0100" << "/a=b";
        QTest::newRow("la última línea llena") << QByteArray("DirGes=/ges\r\nDirFab=/fab\r\n")
                                               << QStringList{no, no, "/fab", no} << "0101"
                                               << "/fab";
        QTest::newRow("solo matrículas") << QByteArray("MATRIDirGes=/mat\r\nDirProgMat=/pmat\r\n")
                                         << QStringList{no, no, "/mat", "/pmat"} << "0010"
                                         << "/mat";
        QTest::newRow("contabilidad") << QByteArray("DirCon=C:\\Conta\r\nDirProgCon=/pc\r\nx=1\r\n")
                                      << QStringList{"C:\\Conta", "/pc", no, no} << "1000" << "";
    }
    void leeLaTablaDeClaves() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, etiquetas);
        QFETCH(QString, botones);
        QFETCH(QString, trabajoG);
        escribeIni(ini);
        ScriptedMsgBox cajas;
        ActProg w;
        QVERIFY(w.BuscaVornSoftIni());
        QCOMPARE(cajas.count(), 0);
        QCOMPARE((QStringList{texto(w, "WorkC"), texto(w, "PathC"), texto(w, "WorkG"),
                              texto(w, "PathG")}),
                 etiquetas);
        QString habilitados;
        habilitados += w.actCon()->isEnabled() ? '1' : '0';
        for (int i = 0; i < 3; ++i) habilitados += w.actGes(i)->isEnabled() ? '1' : '0';
        QCOMPARE(habilitados, botones);
        QCOMPARE(w.configuracion().carpetas[TrabajoG], trabajoG);
    }

    // The old updater ended without a word; now the user learns why it ends. The "Vorn"
    // folder is made either way.
    void sinFicheroOVacioLoDice() {
        for (const bool vacio : {false, true}) {
            if (vacio) escribeIni("");
            ScriptedMsgBox cajas;
            ActProg w;
            QVERIFY(!w.BuscaVornSoftIni());
            QVERIFY(QFileInfo(m_raiz.path() + "/Vorn").isDir());
            QCOMPARE(cajas.count(), 1);
            QVERIFY2(cajas.contains("VornSoft.ini"), qPrintable(cajas.transcript()));
        }
    }

    void ventanaYTeclaEsc() {
        escribeIni("DirGes=/datos/ges\r\nDirProgGes=/prog/ges\r\nDirCon=/conta\r\n");
        ActProg w;
        QVERIFY(w.BuscaVornSoftIni());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Actualizaciones de Programas Vorn Soft"));
        QVERIFY(!w.lblMensaje()->isVisible());
        QCOMPARE(w.lblMensaje()->text(),
                 QStringLiteral("Espere mientras se descarga la actualización del programa."));
        QCOMPARE(w.actGes(1)->text(), QStringLiteral("Actualizar GESTION MATRICULAS"));
        const QString salida = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/updater";
        QDir().mkpath(salida);
        QVERIFY(w.grab().save(salida + "/ActProg.png"));
        w.actGes(0)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w.isVisible());
    }

    // The principal program's hand-over copies the updater beside itself and starts the copy,
    // which reads VornSoft.ini and finishes what an interrupted run left before its window.
    void arrancaDesdeElPrograma() {
        const QString actvs = QStringLiteral(APP_BINARY_DIR) + "/app/ActVS/ActVS";
        if (!QFileInfo(actvs).isExecutable()) QSKIP("ActVS no está construido");
        QTemporaryDir dir;
        const QString programa = dir.path() + "/prog";
        const QString trabajo = dir.path() + "/datos";
        QDir().mkpath(programa);
        QDir().mkpath(trabajo);
        QVERIFY(QFile::copy(actvs, programa + "/ActVS"));
        QFile::setPermissions(programa + "/ActVS", QFile::permissions(actvs));
        escribeIni(("DirGes=" + trabajo + "\r\nDirProgGes=" + programa + "\r\n").toUtf8());
        // A lock left by a killed updater: the new one clears it when it starts.
        prueba::escribe(trabajo + "/ActVS.diario.lck", "");
        QVERIFY(shell::LanzaActualizador(programa));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(trabajo + "/ActVS.diario.lck"), 30000);
        QVERIFY(QFileInfo(programa + "/ActVSOld").isExecutable());
        // The copy keeps running with its window open: end it, by its id.
        const QString copia = QFileInfo(programa + "/ActVSOld").canonicalFilePath();
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            bool numero = false;
            const int id = pid.toInt(&numero);
            if (numero && QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == copia)
                ::kill(id, SIGKILL);
        }
    }
};

QTEST_MAIN(TestActProg)
#include "test_actprog.moc"
