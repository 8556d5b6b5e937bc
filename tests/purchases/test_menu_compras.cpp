// The purchase windows opened from their entries of the principal menu on an installed data
// folder, each registered under its process title while open, with a picture of each.

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "purchases/FPedPro.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QAction>
#include <QDir>
#include <QPointer>
#include <QtTest>

using namespace shell;

// Drives five purchase windows through the running principal menu instead of building them
// directly. The set-up fills the form registries once, and the single test then installs a data
// folder, signs on, starts the shell and walks a table of cases. Each case goes from menu entry to
// open form by name, then to its title, process code and picture, and is unloaded before the next.
// The process code is read from the shared session, so the cases run one at a time.
class TestMenuCompras : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        purchases::registraFormularios();
    }

    void abiertasDesdeElMenu() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QPointer<fMenu> menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/purchases";
        QDir().mkpath(dir);
        const struct {
            const char *entrada, *ventana, *caption, *programa;
        } casos[] = {
            {"PedPro", "FPedPro", "Gestión de Pedidos a Proveedores", "PPEDPRO"},
            {"PedActPro", "FActPro", "Actualización de Pedidos a Proveedores", "PACTPRO"},
            {"PedEmiPro", "FEmiPro", "Emisión de Pedidos a Proveedor", "PEMIPRO"},
            {"LisRepPedPro", "FRepPPro", "Repetición de Pedidos a Proveedor", "PREPPPRO"},
            {"LisPedCon", "FPedCon", "Listado Conjunto de Pedidos Pendientes de Recibir/Servir", nullptr},
        };
        for (const auto& c : casos) {
            // A failed QVERIFY2 returns from the test, so a missing entry stops here and the next
            // line never dereferences a null action.
            QVERIFY2(menu->accionMenu(c.entrada), c.entrada);
            QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
            menu->ejecutaEntrada(c.entrada);
            QPointer<forms::FormBase> f = forms::formularioAbierto(c.ventana);
            QVERIFY2(f, c.ventana);
            QCOMPARE(f->windowTitle(), QString::fromUtf8(c.caption));
            // FPedCon carries nullptr, so its row skips this check; the PedPro row expects
            // PPEDPRO.
            if (c.programa) QCOMPARE(db::sesion().ProgramaActivo, QString(c.programa));
            FormDriver d(f, false);
            QVERIFY(d.captura(dir + "/" + c.ventana + ".png"));
            f->descargar();
            QCoreApplication::processEvents();
        }
        // The answer is queued before close(), so a question raised while closing finds it ready.
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestMenuCompras)
#include "test_menu_compras.moc"
