// The invoice update window opened from its menu entry and driven from the keyboard: the
// question asked before the ranges, the series held against a second workstation from its
// Enter until the update starts, the range of issued invoices proposed, the accounting options
// (commas refused), the update with the window emptied afterwards, and the exit that ends only
// the window's own process.

#include <QtTest>

#include <QPointer>

#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Registro.h"
#include "sales/FActFac.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "test_actualizafacturas_datos.h"

using namespace shell;

namespace {

const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/sales/";

// Whether another workstation (another connection) could take the series row now.
bool serieLibreParaOtro(ArranquePrueba& a) {
    return !bloqueadaParaOtro(a.carpetaDatos() + "/PRUEBA/gesvornw.mdb", "Series", "SerCodKey",
                              {"A"});
}

} // namespace

class TestFActFac : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArranquePrueba::registraShell();
        sales::registraFormularios();
    }
    void desdeElMenu();
};

void TestFActFac::desdeElMenu() {
    ArranquePrueba a;
    ScriptedMsgBox cajas;
    QPointer<fMenu> menu = a.arrancaComoSupervisor();
    QVERIFY(menu);
    datosfac::AltasAbierta altas;
    datosfac::datosBase(altas);
    // Issued invoices 10 and 11 of C1, 12 of C2.
    const auto n1 = datosfac::albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 2, 50}});
    const auto n2 = datosfac::albaran("C1", 2, QDate(2024, 4, 2), "", {{"ART10", 1, 40}});
    const auto n3 = datosfac::albaran("C2", 3, QDate(2024, 4, 3), "", {{"ART21", 1, 30}});
    datosfac::emite(n1, 10, QDate(2024, 4, 5), "3P");
    datosfac::emite(n2, 11, QDate(2024, 4, 6), "3P");
    datosfac::emite(n3, 12, QDate(2024, 4, 7), "CONTRA");
    menu->refrescaDisponibles();
    QVERIFY(menu->accionMenu("FacAct")->isEnabled());

    bool dentro = false;
    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        dentro = true;
        QCOMPARE(d.form()->windowTitle(), QString("Actualización de Facturas"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PACTUALI"));
        QCOMPARE(d.foco(), QString("Todas"));
        QVERIFY(!d.texto("Cliente1").isEmpty());
        QVERIFY(!d.texto("Cliente2").isEmpty());
        QVERIFY(!d.habilitado("Cartera"));
        QVERIFY(!d.visible("Frame3"));
        // Reaching the customers first sends the focus back to the question, once.
        d.enfoca("Cliente1");
        QCOMPARE(d.foco(), QString("Todas"));
        // A wrong answer keeps the focus.
        d.escribe("Todas", "x");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Todas"));
        // "n": the customer boxes stay open; the range is typed.
        d.escribe("Todas", "n");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.habilitado("Cliente1"));
        QCOMPARE(d.foco(), QString("Cliente1"));
        d.escribe("Cliente1", "c1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Nombre1"), QString("PEÑA, S.L."));
        d.escribe("Cliente2", "C9");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Cliente2"), QString()); // not on file: emptied, focus kept
        QCOMPARE(d.foco(), QString("Cliente2"));
        d.escribe("Cliente2", "C1");
        d.pulsa(Qt::Key_Return);
        // The series' Enter holds its row and proposes the issued invoices of C1.
        QVERIFY(serieLibreParaOtro(a));
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("SeriePan"), QString("A"));
        QVERIFY(static_cast<sales::FActFac*>(d.form())->serieRetenida());
        QVERIFY(!serieLibreParaOtro(a));
        QCOMPARE(d.texto("Docum1").trimmed(), QString("10"));
        QCOMPARE(d.texto("Docum2").trimmed(), QString("11"));
        QCOMPARE(d.texto("Fecha1"), QString("05/04/24"));
        QCOMPARE(d.texto("Fecha2"), QString("06/04/24"));
        // The portfolio options: a comma in the portfolio account is refused.
        d.clic("PasaConta");
        QVERIFY(d.habilitado("Cartera"));
        QCOMPARE(d.foco(), QString("Cartera"));
        d.escribe("Cartera", "4310,1");
        d.escribe("Diario", "D1");
        d.escribe("FechaCon", "30/04/24");
        QDir().mkpath(kSalida);
        QVERIFY(d.captura(kSalida + "FActFac.png"));
        cajas.clear();
        d.clic("Correcto");
        QVERIFY(cajas.contains("no pueden llevar comas"));
        QCOMPARE(datosfac::valorConsulta("SELECT COUNT(*) FROM Factu WHERE FacTip = 'C'"), QString("0"));
        QVERIFY(!serieLibreParaOtro(a));
        // Unticked: the three fields are closed and "Actualizar" has the focus.
        d.clic("PasaConta");
        QVERIFY(!d.habilitado("Cartera"));
        QCOMPARE(d.foco(), QString("Correcto"));
        d.clic("Correcto");
        QCOMPARE(cajas.lastPrompt(), QString("Proceso finalizado"));
        // C1's two invoices are posted, C2's is not; the window is ready for another run.
        QCOMPARE(datosfac::valorConsulta("SELECT COUNT(*) FROM Factu WHERE FacTip = 'C'"), QString("2"));
        QCOMPARE(datosfac::valorConsulta("SELECT EmiEst FROM EmiFac WHERE EmiFac = '    12'"), QString("F"));
        QVERIFY(serieLibreParaOtro(a));
        QVERIFY(!d.visible("Frame3"));
        for (const char* c : {"Cliente1", "Cliente2", "SeriePan", "Docum1", "Docum2"})
            QCOMPARE(d.texto(c), QString());
        QCOMPARE(d.foco(), QString("Todas"));
        // "s": every customer, and C2's invoice goes too.
        d.escribe("Todas", "s");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.habilitado("Cliente1"));
        QVERIFY(!d.texto("Cliente2").isEmpty());
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Docum1").trimmed(), QString("12"));
        d.clic("Correcto");
        QCOMPARE(datosfac::valorConsulta("SELECT COUNT(*) FROM Factu WHERE FacTip = 'C'"), QString("3"));
        QCOMPARE(datosfac::filasProceso(a, "ACTUALIZACION DE FACTURAS") > 0, true);
        datosfac::otroProceso(a);
        d.pulsa(Qt::Key_Escape);
    });
    menu->ejecutaEntrada("FacAct");
    QVERIFY(dentro);
    QCoreApplication::processEvents();
    QCOMPARE(datosfac::filasProceso(a, "ACTUALIZACION DE FACTURAS"), 0);
    QCOMPARE(datosfac::filasProceso(a, "OTRO PROCESO"), 1);
    QVERIFY(db::sesion().ProgramaActivo.isEmpty());
    cajas.answer(vb::vbYes);
    menu->close();
}

QTEST_MAIN(TestFActFac)
#include "test_factfac.moc"
