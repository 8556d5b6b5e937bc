// Both delivery-note editors opened from their menu entries of the principal window, and
// both entries available again when they close.

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QAction>
#include <QPointer>
#include <QtTest>

using namespace shell;

// Starts the program as supervisor and takes each delivery-note editor through opening and closing
// from the menu. The editors run one after the other in the same session, the first unloaded
// before the second entry is executed. The entries' enabled state is read before the first opening
// and again after the last closing.
class TestMenuAlbaranes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        sales::registraFormularios();
    }

    void abiertasDesdeElMenu() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        // The sign-in is prepared after instala() has succeeded and before arranca() starts the
        // program.
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QPointer<fMenu> menu = a.arranca();
        QVERIFY(menu);
        // The entries are refreshed first, so the checks below read their current state.
        menu->refrescaDisponibles();
        QVERIFY(menu->accionMenu("FacAlb")->isEnabled());
        QVERIFY(menu->accionMenu("FacAlbExp")->isEnabled());

        menu->ejecutaEntrada("FacAlb");
        QPointer<forms::FormBase> alba = forms::formularioAbierto("FAlba");
        QVERIFY(alba);
        QCOMPARE(alba->windowTitle(), QString("Gestión de Albaranes"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCABECE"));
        alba->descargar();
        // Pending events are handled here so that the first editor's closing is worked off before
        // the second entry runs.
        QCoreApplication::processEvents();

        menu->ejecutaEntrada("FacAlbExp");
        QPointer<forms::FormBase> expres = forms::formularioAbierto("FAlbExp");
        QVERIFY(expres);
        QCOMPARE(expres->windowTitle(), QString("Gestión de Albaranes Expres"));
        expres->descargar();
        QCoreApplication::processEvents();
        // Both entries are checked again because opening an editor may not leave either of them
        // disabled for good.
        QVERIFY(menu->accionMenu("FacAlb")->isEnabled());
        QVERIFY(menu->accionMenu("FacAlbExp")->isEnabled());
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestMenuAlbaranes)
#include "test_menu_albaranes.moc"
