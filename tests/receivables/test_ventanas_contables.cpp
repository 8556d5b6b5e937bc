// The posting, undo and account-adaptation windows opened from their menu entries of the
// principal window, each holding its process while open; an invoice posted and taken back by
// keyboard in FConFac and FSupConFac, and the accounts lengthened from FPlan2008.

#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QPointer>

#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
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

namespace {

// Creates the output folder on each call, so a screenshot can be written before anything else has
// made that folder.
QString captura(const char* nombre) {
    QDir().mkpath(QStringLiteral(APP_TEST_OUTPUT_DIR "/receivables"));
    return QStringLiteral(APP_TEST_OUTPUT_DIR "/receivables/") + nombre + ".png";
}

// Returns the first column of the first row as text, or a null string when the query finds
// nothing, so a missing row shows up as a failed comparison. The queries on Factu carry no WHERE
// and rely on the test adding a single invoice.
QString valor(const QString& sql) {
    dao::Recordset q = engine::baseEmpresa().openRecordset(sql);
    return q.eof() ? QString() : q.value(0).toString();
}

} // namespace

class TestVentanasContables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        shell::registraFormulariosShell();
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        shell::registraAgenda();
        shell::instalaRegistroProcesos();
        receivables::registraFormularios();
    }
    void desdeElMenu();
};

// Runs all seven windows against one company database, so the data one window leaves is what the
// next one finds.
void TestVentanasContables::desdeElMenu() {
    ArranquePrueba a;
    QVERIFY(a.instala());
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    QPointer<shell::fMenu> menu = a.arranca();
    QVERIFY(menu);
    menu->refrescaDisponibles();
    const db::Sesion& s = db::sesion();
    // The posting in FConFac is expected to leave its .VEN file in this folder, so the folder is
    // made before any window opens.
    QDir().mkpath(s.CarpetaDatos + "/CONTA");
    const dao::Database& b = engine::baseEmpresa();
    db::AnadeFila(b, "Series", {{"SerCod", "A"}, {"SerRF", "N"}});
    db::AnadeFila(b, "Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE UNO"}, {"CliCta", "431"},
                                  {"CliPais", "N"}, {"CliCriterio", "N"}});
    db::AnadeFila(b, "Operario", {{"OpeCod", "OP1"}, {"OpeNom", "OPERARIO"}});
    const QDate hoy = QDate::currentDate();
    // The invoice starts in state Z. Its number is stored right-aligned in six characters, "
    // 15", and the range boxes must show it in that same form.
    db::AnadeFila(b, "Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "    15"}, {"FacCli", "C1"},
                               {"FacFec", hoy}, {"FacEst", "Z"}, {"FacPro", "A"}, {"FacPag", "30"},
                               {"FacCta", "431"}, {"FacBru", 100.0}, {"FacNet", 121.0}});
    // The effect of that same invoice, for the same 121.0. Its remittance R7 is the single item
    // that FConReme must offer in cbRemesa.
    db::AnadeFila(b, "Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobFac", "    15"}, {"CobFec", hoy},
                                {"CobImp", 121.0}, {"CobEst", "C"}, {"CobTip", "C"}, {"CobRem", "R7"},
                                {"CobSEPA", "CORE"}});

    struct Entrada {
        const char* entrada;
        const char* ventana;
        const char* titulo;
        std::function<void(FormDriver&)> uso;
    };
    // The order matters: FConFac moves the invoice from Z to C, and FSupConFac needs it in C to
    // bring it back to Z. FPlan2008 goes last because it rewrites the customer's account.
    const QList<Entrada> entradas{
        {"FacConFac", "FConFac", "Cierre y Contabilización de Facturas",
         [&](FormDriver& d) {
             QVERIFY(d.marcado("PasaConta"));
             d.escribe("SeriePan", "A");
             d.pulsa(Qt::Key_Return);
             // Enter on the series proposes the range. With one invoice in series A, both ends are
             // 15.
             QCOMPARE(d.texto("Docum1"), "    15");
             QCOMPARE(d.texto("Docum2"), "    15");
             d.escribe("Diario", "D1");
             QVERIFY(d.captura(captura("FConFac")));
             d.clic("Correcto");
             QCOMPARE(valor("SELECT FacEst FROM Factu"), "C");
             QVERIFY(QFile::exists(s.CarpetaDatos + "/CONTA/" + s.EmpresaActual + ".VEN"));
         }},
        {"FacConEfe", "FConEfe", "Cierre y Contabilización de Efectos",
         [&](FormDriver& d) {
             // The comma makes the window refuse the journal code with a message, so nothing is
             // posted here and the loop below closes the window.
             d.escribe("Diario", "D,1");
             d.clic("Correcto");
             QVERIFY(cajas.contains("no puede llevar comas"));
             QVERIFY(d.captura(captura("FConEfe")));
         }},
        {"FacConReme", "FConReme", "Cierre y Contabilización de Remesas",
         [&](FormDriver& d) {
             auto* cb = d.control<QComboBox>("cbRemesa");
             QCOMPARE(cb->count(), 1);
             QCOMPARE(cb->itemText(0), "R7");
             QVERIFY(d.captura(captura("FConReme")));
         }},
        {"UtlVarConFac", "FSupConFac", "Supresión Contabilización de Facturas",
         [&](FormDriver& d) {
             d.escribe("SeriePan", "A");
             d.pulsa(Qt::Key_Return);
             QCOMPARE(d.texto("Docum2"), "    15");
             QVERIFY(d.captura(captura("FSupConFac")));
             d.clic("Suprimir");
             QCOMPARE(valor("SELECT FacEst FROM Factu"), "Z");
         }},
        {"UtlVarConEfe", "FSupConEfe", "Supresión Contabilización de Efectos",
         [&](FormDriver& d) { QVERIFY(d.captura(captura("FSupConEfe"))); }},
        {"UtlVarConReme", "FSupConReme", "Supresión Contabilización de Remesas",
         [&](FormDriver& d) { QVERIFY(d.captura(captura("FSupConReme"))); }},
        {"UltVarPlan", "FPlan2008", "Adaptación Nuevo Plan Contable 2008",
         [&](FormDriver& d) {
             // Two digits for the first box and five for the second turn account 431 into 43001:
             // the leading 43 stays, the remaining 1 goes to the end, and zeros fill the gap up to
             // five digits.
             d.escribe("NumDigMay", "2");
             d.pulsa(Qt::Key_Return);
             d.escribe("NumDigAux", "5");
             d.pulsa(Qt::Key_Return);
             QCOMPARE(d.foco(), "HisPer");
             // Typed in lower case to show that Enter turns it into OP1, the code of the operator
             // row added above.
             d.teclea("op1");
             d.pulsa(Qt::Key_Return);
             QCOMPARE(d.texto("HisPer"), "OP1");
             QVERIFY(d.captura(captura("FPlan2008")));
             d.clic("cmnOk");
             QVERIFY(cajas.contains("Adaptación terminada: "));
             QCOMPARE(valor("SELECT CliCta FROM Clientes WHERE CliCod = 'C1'"), "43001");
         }},
    };
    for (const Entrada& e : entradas) {
        QVERIFY2(menu->accionMenu(e.entrada)->isEnabled(), e.entrada);
        // Shows that the callback ran. Without it, a window that never opened would skip its
        // checks and the entry would still pass.
        bool visto = false;
        // Has to be set before the entry is run: the modal window holds ejecutaEntrada until it
        // closes, so its steps can only be driven from this callback. Capturing locals by
        // reference works because the callback runs within the same iteration.
        FormDriver::cuandoAbraModal([&](FormDriver& d) {
            visto = true;
            QCOMPARE(d.form()->objectName(), QString(e.ventana));
            QCOMPARE(d.form()->windowTitle(), QString::fromUtf8(e.titulo));
            // Checked while the window is open, when its process must have a row in the registry.
            QCOMPARE(a.filasLisErr("VUDEDU") > 0, true);
            e.uso(d);
            // A window may already have closed itself during its steps; one left open would keep
            // ejecutaEntrada from returning.
            if (d.abierto()) d.cierra();
        });
        menu->ejecutaEntrada(e.entrada);
        QVERIFY2(visto, e.ventana);
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QVERIFY2(!forms::formularioAbierto(e.ventana), e.ventana);
        // A failed check inside the lambdas returns from the lambda alone, so the failure is
        // looked up here. Going on would run later windows on data the failed one left half done.
        if (QTest::currentTestFailed()) return;
    }
    // Set before the close, so that a question raised while closing is answered with Yes.
    cajas.answer(vb::vbYes);
    menu->close();
}

QTEST_MAIN(TestVentanasContables)
#include "test_ventanas_contables.moc"
