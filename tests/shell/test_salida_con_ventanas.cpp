// Leaving the program with child windows still open: every way out closes them first, each
// ending its process while the company is still open, and nothing crashes when the principal
// window goes.

#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QPointer>
#include <QtTest>

using namespace shell;

namespace {

// What each child window found when it unloaded.
QStringList g_descargas;

// A master-file window as the menu opens it: it holds the process its entry registered.
class VentanaConProceso : public forms::FormBase {
public:
    explicit VentanaConProceso(const QString& nombre) : forms::FormBase(nombre) {
        setTituloProceso("GESTIONES DE FICHEROS");
    }

protected:
    void formUnload(bool&) override {
        g_descargas << QString("%1 empresa=%2")
                           .arg(nombre(), db::sesion().dbEmpresa.isOpen() ? "abierta" : "cerrada");
        MensajeEstado(0);  // reaches the principal window's status bar
    }
};

}  // namespace

class TestSalidaConVentanas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        forms::registraFormulario("FZonas", [] { return new VentanaConProceso("FZonas"); });
    }
    void init() { g_descargas.clear(); }

    void salidas_data() {
        QTest::addColumn<QString>("via");
        QTest::newRow("menu Salir") << "ArcSal";
        QTest::newRow("cierre de ventana") << "close";
        QTest::newRow("actualizacion") << "WEB";
        QTest::newRow("ventana principal borrada") << "delete";
    }
    void salidas() {
        QFETCH(QString, via);
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QPointer<fMenu> menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        menu->ejecutaEntrada("ArcMaeZon");
        menu->ejecutaEntrada("ArcAgenda");
        menu->ejecutaEntrada("AyuAce");
        QPointer<forms::FormBase> zonas = forms::formularioAbierto("FZonas");
        QPointer<forms::FormBase> agenda = forms::formularioAbierto("fAgenda");
        QPointer<forms::FormBase> acerca = forms::formularioAbierto("fAcerca");
        QVERIFY(zonas && agenda && acerca);
        QCOMPARE(menu->hijas().size(), 3);
        // The menu's row now holds the master files' process.
        QCOMPARE(a.filasLisErr("VUDEDU"), 1);

        auto sal = [&] {
            if (via == "ArcSal") menu->accionMenu("ArcSal")->trigger();
            else if (via == "close") menu->close();
            else if (via == "WEB") menu->SalidaActualizacion();
            else delete menu.data();
        };
        if (via != "delete") {
            // Declined: the children stay as they were.
            cajas.answer(vb::vbNo);
            sal();
            QCOMPARE(menu->hijas().size(), 3);
            QVERIFY(g_descargas.isEmpty());
            QCOMPARE(a.filasLisErr("VUDEDU"), 1);
            cajas.answer(vb::vbYes);
        }
        sal();
        // Each child unloaded once, before the company was closed, and ended its process.
        QCOMPARE(g_descargas, QStringList{"FZonas empresa=abierta"});
        QCoreApplication::processEvents();
        QTRY_VERIFY(zonas.isNull() && agenda.isNull() && acerca.isNull());
        if (via == "delete") {
            QVERIFY(fMenu::instancia() == nullptr);
            QCOMPARE(a.filasLisErr("VUDEDU"), 0);  // no exit ran: the child ended its process
        } else {
            QVERIFY2(a.terminado(), qPrintable(cajas.transcript()));
            QCOMPARE(a.filasLisErr("VUDEDU"), 0);
            QVERIFY(!db::sesion().dbEmpresa.isOpen());
            if (menu) QVERIFY(menu->hijas().isEmpty());
        }
        for (forms::FormBase* f : forms::formulariosAbiertos()) QCOMPARE(f, menu.data());
    }
};

QTEST_MAIN(TestSalidaConVentanas)
#include "test_salida_con_ventanas.moc"
