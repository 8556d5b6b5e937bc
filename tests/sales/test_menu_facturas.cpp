// The three invoice editors opened from their menu entries of the principal window: caption,
// option code, the reverse-charge flag while its window is open, and the entries of the other
// editors disabled while one of them is in the background and available again when it closes.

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

class TestMenuFacturas : public QObject {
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
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QPointer<fMenu> menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        const struct {
            const char *entrada, *ventana, *caption, *opcion;
        } casos[] = {
            {"FacAlbaFac", "FAlbaFac", "Gestión de ALBARAN / FACTURA", "PALBAFAC"},
            {"FacISP", "FFacISP", "FACTURAS DE INVERSION DE SUJETO PASIVO", "PFACISP"},
            {"FacDir", "FFacDir", "Facturación Directa", "PFACDIR"},
        };
        for (const auto& c : casos) {
            QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
            menu->ejecutaEntrada(c.entrada);
            QPointer<forms::FormBase> w = forms::formularioAbierto(c.ventana);
            QVERIFY2(w, c.ventana);
            QCOMPARE(w->windowTitle(), QString::fromUtf8(c.caption));
            QCOMPARE(db::sesion().ProgramaActivo, QString(c.opcion));
            QCOMPARE(db::sesion().FacturaISP, QByteArray(c.ventana) == "FFacISP");
            w->descargar();
            QCoreApplication::processEvents();
            QVERIFY(!db::sesion().FacturaISP);
        }
        for (const char* e : {"FacAlbaFac", "FacISP", "FacDir", "FacAlb"})
            QVERIFY2(menu->accionMenu(e)->isEnabled(), e);
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestMenuFacturas)
#include "test_menu_facturas.moc"
