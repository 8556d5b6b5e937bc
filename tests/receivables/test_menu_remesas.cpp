// Both remittance windows opened from their menu entries of the principal window.

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "receivables/FCobros.h"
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

// Starts the application as a signed-in user and runs the two remittance entries of the principal
// window, checking the title of the window each opens and the process code in db::sesion().
// Registration comes first, then the sign-in, then the menu. Each entry opens a modal window, so
// its handler is armed beforehand and presses Escape to let the entry return.
class TestMenuRemesas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        receivables::registraFormularios();
    }

    void abiertasDesdeElMenu() {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        // A QPointer turns null if the window is destroyed, so the check below it is not fooled by
        // a dangling address.
        QPointer<fMenu> menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        QVERIFY(menu->accionMenu("FacBancaXML")->isEnabled());
        QVERIFY(menu->accionMenu("FacDevRemesa")->isEnabled());

        QString titulo, programa;
        FormDriver::cuandoAbraModal([&](FormDriver& v) {
            titulo = v.form()->windowTitle();
            // Read while the window is open, because the code is empty again once this entry
            // returns.
            programa = db::sesion().ProgramaActivo;
            v.pulsaEn("Banco1", Qt::Key_Escape);
        });
        menu->ejecutaEntrada("FacBancaXML");
        QCOMPARE(titulo, QString("Gestión de Cobros de Efectos (Consejo Superior Bancario Normativa SEPA)"));
        QCOMPARE(programa, QString("PBANCAXML"));
        QCOMPARE(db::sesion().ProgramaActivo, QString());

        FormDriver::cuandoAbraModal([&](FormDriver& v) {
            titulo = v.form()->windowTitle();
            v.pulsaEn("SupPass", Qt::Key_Escape);
        });
        menu->ejecutaEntrada("FacDevRemesa");
        QCOMPARE(titulo, QString("Anulación / Modificación de Remesas"));
        // The cancellation window leaves its option code behind.
        QCOMPARE(db::sesion().ProgramaActivo, QString("PDEVREME"));
        QCoreApplication::processEvents();
        QVERIFY(menu->accionMenu("FacBancaXML")->isEnabled());
        // The answer is queued before close(), which may ask for it at once.
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestMenuRemesas)
#include "test_menu_remesas.moc"
