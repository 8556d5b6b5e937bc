// The invoice query and cancellation window opened from its menu entry and driven from the
// keyboard: a customer without invoices in a series, the list of registered and issued
// invoices, the accounting warning, the cancellation confirmed once, the reprint of the
// user's own print rows, the listing of freed numbers, and the exit that ends only the
// window's own process.

#include <QtTest>

#include <QPointer>

#include "db/Filas.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/PeticionInforme.h"
#include "sales/ActualizaFacturas.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/AvisosMotor.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "test_actualizafacturas_datos.h"

using namespace shell;

namespace {

const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/sales/";

} // namespace

class TestFSupFac : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        sales::registraFormularios();
        // The engine's notices reach the user's message boxes, as in the program.
        instalaAvisosMotor();
    }
    void desdeElMenu();
};

void TestFSupFac::desdeElMenu() {
    ArranquePrueba a;
    ScriptedMsgBox cajas;
    QPointer<fMenu> menu = a.arrancaComoSupervisor();
    QVERIFY(menu);
    datosfac::AltasAbierta altas;
    datosfac::datosBase(altas);
    // Invoice 10 registered (two notes), invoice 11 issued and not yet updated.
    const auto n1 = datosfac::albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 2, 50}});
    const auto n2 = datosfac::albaran("C1", 2, QDate(2024, 4, 2), "", {{"ART10", 1, 40}});
    const auto n3 = datosfac::albaran("C1", 3, QDate(2024, 4, 3), "", {{"ART21", 1, 30}});
    datosfac::emite(n1, 10, QDate(2024, 4, 5), "3P");
    datosfac::emite(n2, 10, QDate(2024, 4, 5), "3P");
    sales::PeticionActualizacion p;
    p.serie = "A";
    p.clienteDesde = "C1";
    p.clienteHasta = "C1";
    p.facturaDesde = "    10";
    p.facturaHasta = "    10";
    QCOMPARE(sales::ActualizaFacturas(p).actualizadas, 1);
    datosfac::emite(n3, 11, QDate(2024, 4, 6), "3P");
    // Another user's print rows with the same invoice number must not reach the reprint.
    db::AnadeFila(engine::baseEmpresa(), "CabAux",
                  {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxSer", "A"}, {"AuxFac", "    10"}});

    menu->refrescaDisponibles();
    QVERIFY(menu->accionMenu("UtlVarSup")->isEnabled());
    bool dentro = false;
    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        dentro = true;
        QCOMPARE(d.form()->windowTitle(), QString("Consulta / Supresión de Facturas"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PSUPRIME"));
        QVERIFY(!d.visible("Frame1"));
        QVERIFY(!d.visible("Frame2"));
        QVERIFY(!d.habilitado("Consultar"));
        QVERIFY(!d.habilitado("Anular"));
        d.escribe("Cliente1", "c1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomCli1"), QString("PEÑA, S.L."));
        QCOMPARE(d.foco(), QString("SeriePan"));
        // No invoices of the customer in series B: one notice, the window's.
        cajas.clear();
        d.escribe("SeriePan", "b");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(cajas.lastPrompt(), QString("Este Cliente no tiene facturas en esta Serie."));
        QCOMPARE(d.texto("SeriePan"), QString());
        QCOMPARE(d.foco(), QString("Cliente1"));
        // Series A: the registered invoice and the issued one, the last one selected.
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        auto* g = d.control<forms::Rejilla>("dbgFactu");
        QVERIFY(g->isEnabled());
        QCOMPARE(g->numeroFilas(), 2);
        QCOMPARE(g->valor(0, "AuxFac").toString(), QString("    10"));
        QCOMPARE(g->valor(0, "AuxEst").toString(), QString("Z"));
        QCOMPARE(g->valor(1, "AuxFac").toString(), QString("    11"));
        QCOMPARE(g->valor(1, "AuxEst").toString(), QString("F"));
        // Each invoice shows its own date, not that of one of its notes.
        QCOMPARE(g->valor(0, "AuxFec").toDate(), QDate(2024, 4, 5));
        QCOMPARE(g->valor(1, "AuxFec").toDate(), QDate(2024, 4, 6));
        QCOMPARE(g->filaActual(), 1);
        QVERIFY(d.habilitado("Consultar"));
        QVERIFY(d.habilitado("Anular"));
        QDir().mkpath(kSalida);
        QVERIFY(d.captura(kSalida + "FSupFac.png"));

        // Esc in the grid goes back to the customer.
        d.enfoca("dbgFactu");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!g->isEnabled());
        QCOMPARE(d.foco(), QString("Cliente1"));
        QVERIFY(d.abierto());

        // An invoice passed to accounting warns before the cancellation frame.
        engine::baseEmpresa().execute("UPDATE CabAux SET AuxEst = 'C' WHERE AuxFac = '    10' AND AuxUsu = 'VUDEDU'");
        d.escribe("SeriePan", "A");
        g->setEnabled(true);
        g->setFocus();
        g->setFilaActual(0);
        d.pulsa(Qt::Key_Return);
        cajas.clear();
        d.clic("Anular");
        QVERIFY(cajas.contains("Esta Factura esta CONTABILIZADA."));
        QVERIFY(d.visible("Frame2"));
        QVERIFY(!d.habilitado("Consultar"));
        QCOMPARE(d.foco(), QString("Check1"));
        QVERIFY(d.captura(kSalida + "FSupFac_anular.png"));
        // Confirmed once: invoice 10 cancelled, its notes pending again, one row left.
        cajas.clear();
        cajas.answer(vb::vbYes);
        d.clic("AnularOK");
        QCOMPARE(cajas.count(), 1);
        QVERIFY(cajas.lastPrompt().startsWith("¿Confirma la anulación de la factura A/10"));
        QVERIFY(!d.visible("Frame2"));
        QCOMPARE(datosfac::valorConsulta("SELECT COUNT(*) FROM Factu WHERE FacTip = 'C'"), QString("0"));
        QCOMPARE(datosfac::valorConsulta("SELECT FacEst FROM Factu WHERE FacTip = 'A' AND FacNum = '    10'"), QString(" "));
        // The freed number keeps the invoice's date, not one of its notes'.
        QVERIFY(datosfac::valorConsulta("SELECT FacFec FROM Factu WHERE FacTip = 'A' AND FacNum = '    10'")
                    .startsWith("2024-04-05"));
        QCOMPARE(datosfac::valorConsulta("SELECT COUNT(*) FROM Cabece WHERE CabEst = 'A'"), QString("2"));
        QCOMPARE(g->numeroFilas(), 1);
        QCOMPARE(g->valor(0, "AuxFac").toString(), QString("    11"));
        // Reprint of the issued invoice with the first model: only this user's rows.
        d.clic("Consultar");
        QVERIFY(d.visible("Frame1"));
        QVERIFY(!d.habilitado("Anular"));
        bool visor = false;
        FormDriver::cuandoAbraModal([&](FormDriver& v) {
            visor = true;
            QVERIFY(reports::InformeActual);
            const QString f = reports::InformeActual->FormulaSeleccion;
            QVERIFY2(f.contains("{CabAux.AuxFac} in '    11' to '    11'"), qPrintable(f));
            QVERIFY2(f.contains("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU'"), qPrintable(f));
            v.cierra();
        });
        d.clic("ConsultarOK");
        QVERIFY(visor);
        // After a print the list starts again from the customer.
        QVERIFY(!g->isEnabled());
        QCOMPARE(d.texto("SeriePan"), QString());
        QCOMPARE(d.foco(), QString("Cliente1"));
        // The listing of freed numbers.
        bool listado = false;
        FormDriver::cuandoAbraModal([&](FormDriver& v) {
            listado = true;
            QCOMPARE(reports::InformeActual->FormulaSeleccion, QString("{factu.FacTip}='A'"));
            QVERIFY(reports::InformeActual->ArchivoInforme.endsWith("/Reports/SupFac.rpt"));
            v.cierra();
        });
        d.pulsaBoton("Toolbar1", "Listado");
        QVERIFY(listado);
        // Another process of the same user, registered meanwhile, must outlive this exit.
        datosfac::otroProceso(a);
        QVERIFY(datosfac::filasProceso(a, "SUPRESION DE FACTURAS") > 0);
        d.pulsaBoton("Toolbar1", "Salir");
    });
    menu->ejecutaEntrada("UtlVarSup");
    QVERIFY(dentro);
    QCoreApplication::processEvents();
    // Its exit ended its own process only.
    QCOMPARE(datosfac::filasProceso(a, "SUPRESION DE FACTURAS"), 0);
    QCOMPARE(datosfac::filasProceso(a, "OTRO PROCESO"), 1);
    QVERIFY(db::sesion().ProgramaActivo.isEmpty());
    cajas.answer(vb::vbYes);
    menu->close();
}

QTEST_MAIN(TestFSupFac)
#include "test_fsupfac.moc"
