// A data folder that cannot be written (a read-only mount): the start-up's message names what
// cannot be written, and the program ends. Needs the right to mount (root); skipped otherwise.
#include "platform/vb/MsgBox.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/ScriptedMsgBox.h"

#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace shell;

namespace {

// A folder or file read-only for this process alone (a private mount namespace). False when
// the system does not allow it.
bool soloLectura(const QString& carpeta) {
    if (geteuid() != 0) return false;
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const QByteArray c = carpeta.toLocal8Bit();
    if (mount(c.constData(), c.constData(), nullptr, MS_BIND, nullptr) != 0) return false;
    return mount(nullptr, c.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace

class TestSoloLectura : public QObject {
    Q_OBJECT
private slots:
    void datosDeSoloLectura_data() {
        QTest::addColumn<QString>("soloLectura");  // relative to the data folder
        QTest::newRow("carpeta") << "";
        QTest::newRow("base de usuarios") << "/Acceso.mdb";
    }
    void datosDeSoloLectura() {
        QFETCH(QString, soloLectura);
        ArranquePrueba a;
        QVERIFY(a.instala());
        const QString ruta = a.carpetaDatos() + soloLectura;
        if (!::soloLectura(ruta)) QSKIP("no se puede montar de solo lectura");
        // Unmounted before the installation's folder is removed.
        const auto desmonta =
            qScopeGuard([&] { umount2(ruta.toLocal8Bit().constData(), MNT_DETACH); });
        ScriptedMsgBox cajas;
        QVERIFY(!a.arranca());
        QCOMPARE(a.codigoSalidaArranque(), 1);
        QCOMPARE(cajas.count(), 1);
        QVERIFY2(cajas.lastPrompt().contains("No se puede escribir en " + ruta + "."),
                 qPrintable(cajas.transcript()));
        QCOMPARE(cajas.calls().first().style & 0x70, int(vb::vbCritical));
    }
};

QTEST_MAIN(TestSoloLectura)
#include "test_solo_lectura.moc"
