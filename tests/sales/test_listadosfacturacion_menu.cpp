// The four invoicing listings opened from their menu entries of the principal window: caption,
// option code and the process title registered while the window is open and withdrawn when it
// closes.

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "reports/VentanasDocumentos.h"
#include "sales/FAlba.h"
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

// Opens each listing through the menu and follows one registration from start to end. The helper
// counts the LisErr rows that carry a process title; the test expects exactly one while the window
// is open and none after it is unloaded. The windows share one session and one menu, so each is
// closed before the next entry runs.
int registrados(const QString& titulo) {
    dao::Recordset q = db::sesion().dbEmpresa.openRecordset(
        "SELECT COUNT(*) FROM LisErr WHERE LisTex = ?", {titulo}, dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

} // namespace

class TestListadosFacturacionMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        sales::registraFormularios();
    }

    void abiertasDesdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        // The registered title is kept apart from the caption because they can differ: FRepDFac
        // registers as REPETICION DE DOCUMENTOS.
        const struct {
            const char *entrada, *ventana, *caption, *opcion, *titulo;
        } casos[] = {
            {"LisFacAlb", "FPenFac", "Albaranes Pendientes de Facturar", "PPENFAC",
             "LISTADO ALBARANES PENDIENTES DE FACTURAR"},
            {"LisFacAct", "FPenAct", "Facturas Pendientes de Actualizar", "PPENACT",
             "LISTADO FACTURAS PENDIENTES DE ACTUALIZAR"},
            {"LisFacDia", "FDiafac", "Diario de Facturación", "PDIAFAC", "DIARIO DE FACTURACION"},
            {"LisRepDiaFac", "FRepDFac", "Repetición del Diario de Facturación", "PREPDFAC",
             "REPETICION DE DOCUMENTOS"},
        };
        for (const auto& c : casos) {
            QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
            menu->ejecutaEntrada(c.entrada);
            // A QPointer turns null if the window is destroyed, so it never dangles after the
            // unload below.
            QPointer<forms::FormBase> w = forms::formularioAbierto(c.ventana);
            QVERIFY2(w, c.ventana);
            QCOMPARE(w->windowTitle(), QString::fromUtf8(c.caption));
            QCOMPARE(db::sesion().ProgramaActivo, QString(c.opcion));
            QCOMPARE(registrados(c.titulo), 1);
            // The document query button only in the delivery-note listing, first on the bar.
            auto* barra = w->findChild<forms::BarraHerramientas*>("Toolbar1");
            QVERIFY(barra);
            // Compares two truth values, so it also fails if one of the other three windows has
            // Docum in first place.
            QCOMPARE(barra->clave(1) == "Docum", QByteArray(c.ventana) == "FPenFac");
            w->descargar();
            // Lets queued events run before the registration is counted again.
            QCoreApplication::processEvents();
            QCOMPARE(registrados(c.titulo), 0);
        }
        // The answer is queued before closing, so that a question asked by the closing menu finds
        // it ready.
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestListadosFacturacionMenu)
#include "test_listadosfacturacion_menu.moc"
