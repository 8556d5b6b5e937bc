// The move, blocking and bulk-conversion windows opened from their menu entries of the
// principal window and driven from the keyboard: a delivery note moved with its refusals, the
// exit that ends only the window's own process, and the bulk window holding the company for
// itself while it is open.

#include <QtTest>

#include <QAction>
#include <QGroupBox>
#include <QPointer>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "DatosTraspaso.h"

using namespace shell;

namespace {

// Rows added to the open company as EmpresaMotor adds them.
struct Altas {
    // NuevoRegistroVacio goes before the given values so that these have the last word over
    // whatever it puts in the row. The result is always 0.
    qint64 alta(const QString& tabla, const QVariantMap& valores) {
        dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
        rs.addNew();
        engine::NuevoRegistroVacio(rs);
        for (auto it = valores.cbegin(); it != valores.cend(); ++it) rs.setValue(it.key(), it.value());
        rs.update();
        return 0;
    }
};

const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/sales/";

// Gives "-" when the header does not exist, which keeps a missing note apart from one with an
// empty state. The table is opened on each call, so the answer reflects what the windows have just
// written.
QString estado(const QString& cliente, const QString& serie, const QString& numero) {
    dao::Recordset rs = engine::baseEmpresa().openTable("Cabece");
    if (!engine::buscaIgual(rs, "CabCodNumKey", {"C", "A", serie, cliente, numero})) return "-";
    return rs["CabEst"].toString();
}

}  // namespace

class TestVentanasTraspaso : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the test. The forms must be registered before a menu entry or a button asks
    // for them by name.
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        sales::registraFormularios();
        // FQryDoc2 opens here as an empty dialog; the test itself writes the chosen document into
        // the session while it is open.
        forms::registraFormulario("FQryDoc2", [] { return new forms::DialogBase("FQryDoc2"); });
    }
    void desdeElMenu();
};

// One continuous session in which each stage needs the one before: the note moved first is the
// only one the blocking window lists later, and the editor stays open until the bulk window needs
// the company alone.
void TestVentanasTraspaso::desdeElMenu() {
    ArranquePrueba a;
    QVERIFY(a.instala());
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    // A QPointer turns null when its window is destroyed, so the test can check for a closed
    // window without touching a dead object.
    QPointer<fMenu> menu = a.arranca();
    QVERIFY(menu);
    Altas altas;
    datosBase(altas);
    // Note 7 is the one to move, 9 is invoiced from the start, and 11 is open now and gets
    // invoiced while the window is working on it.
    QVERIFY(nota("CA", 7, 3).IdCab != 0);
    QVERIFY(nota("CA", 9, 1, "F").IdCab != 0);
    QVERIFY(nota("CA", 11, 1).IdCab != 0);
    menu->refrescaDisponibles();
    // An editor open beside the tools: their exits must leave its registration alone.
    menu->ejecutaEntrada("FacAlb");
    QPointer<forms::FormBase> editor = forms::formularioAbierto("FAlba");
    QVERIFY(editor);
    // The count with the editor open is the reference for the later comparisons. It must be above
    // zero, or a tool that removed the editor's row could pass as 0 = 0.
    const int filasMenu = a.filasLisErr("VUDEDU");
    QVERIFY(filasMenu > 0);
    for (const char* entrada : {"UtlVarCbo", "UtlVarCboPcl", "UtlVarBlo", "PedBloque"})
        QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);

    // The delivery-note move, typed as a user types it.
    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        QCOMPARE(d.form()->windowTitle(), QString("Traspaso de Albaranes"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCBOALBA"));
        // The document pick list (a stand-in here) fills customer, series and number.
        FormDriver::cuandoAbraModal([](FormDriver& lista) {
            db::Sesion& s = db::sesion();
            // The window has to put the document class in the session before it opens the list;
            // the list returns its choice through the same session fields.
            QCOMPARE(s.ClaseDocumento, QString("A"));
            s.CodigoElegido = "     7";
            s.PersonaDocumento = "CA";
            s.SerieDocumento = "A";
            lista.cierra();
        });
        d.pulsaBoton("Toolbar1", "Docum");
        QCOMPARE(d.texto("Docum1"), QString("     7"));
        QCOMPARE(d.texto("NomCli1"), QString("CLIENTE CA"));
        QCOMPARE(d.foco(), QString("Docum1"));
        // Typed in lower case to check that the customer is still found. Enter validates the field
        // and moves the focus on.
        d.escribe("Cliente1", "ca");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomCli1"), QString("CLIENTE CA"));
        QCOMPARE(d.foco(), QString("SeriePan"));
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        // An invoiced note is refused at its number.
        d.escribe("Docum1", "9");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("No pueden cambiarse albaranes facturados"));
        // After the refusal the focus goes back to the customer, not to the number that was
        // refused.
        QCOMPARE(d.foco(), QString("Cliente1"));
        d.escribe("Docum1", "7");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Fecha1"), QString("15/03/24"));
        // The new date starts as the note's own date, and the user changes it further down.
        QCOMPARE(d.texto("Fecha2"), QString("15/03/24"));
        // Same customer and series: refused.
        d.escribe("Cliente2", "CA");
        d.pulsa(Qt::Key_Return);
        d.escribe("SeriePan2", "A");
        d.pulsa(Qt::Key_Return);
        d.escribe("OKCambio", "S");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(),
                 QString("Los datos del cambio deben de ser distintos a los originales"));
        QCOMPARE(estado("CA", "A", "     7"), QString("A"));
        d.escribe("Cliente2", "CB");
        d.pulsa(Qt::Key_Return);
        d.escribe("SeriePan2", "B");
        d.pulsa(Qt::Key_Return);
        // The number is offered as soon as the destination series is accepted, before anything is
        // moved. The same 40 must still be shown after the move.
        QCOMPARE(d.texto("Docum2"), QString("    40"));
        d.escribe("Fecha2", "10/04/24");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("OKCambio"));
        d.captura(kSalida + "FCboAlba.png");
        d.escribe("OKCambio", "s");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Docum2"), QString("    40"));
        QCOMPARE(d.foco(), QString("Cliente1"));
        QCOMPARE(estado("CA", "A", "     7"), QString("-"));
        QCOMPARE(estado("CB", "B", "    40"), QString("A"));
        // A note invoiced between its number and the confirmation is refused there.
        d.escribe("Docum1", "11");
        d.pulsa(Qt::Key_Return);
        // Note 11 is still open at this point, so its number is accepted and the focus goes on to
        // the destination.
        QCOMPARE(d.foco(), QString("Cliente2"));
        {
            // The state changes behind the window's back, through another recordset. The refusal
            // that follows shows that the state is read again at confirmation and not kept from
            // when the number was typed.
            dao::Recordset rs = engine::baseEmpresa().openTable("Cabece");
            QVERIFY(engine::buscaIgual(rs, "CabCodNumKey", {"C", "A", "A", "CA", "    11"}));
            rs.edit();
            rs.setValue("CabEst", "F");
            rs.update();
        }
        d.escribe("OKCambio", "S");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("No pueden cambiarse albaranes facturados"));
        QCOMPARE(estado("CA", "A", "    11"), QString("F"));
        d.pulsaEn("Cliente1", Qt::Key_Escape);
    });
    menu->ejecutaEntrada("UtlVarCbo");
    // The steps were queued before the menu entry because a modal window holds ejecutaEntrada
    // until it closes. Zero pending actions proves that the window opened and the steps ran.
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QVERIFY(!forms::formularioAbierto("FCboAlba"));
    QVERIFY(db::sesion().ProgramaActivo.isEmpty());
    // Its exit ended only its own process: the editor's row is still there.
    QCOMPARE(a.filasLisErr("VUDEDU"), filasMenu);

    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        QCOMPARE(d.form()->windowTitle(), QString("Traspaso de Pedidos de Cliente"));
        QCOMPARE(d.control<QGroupBox>("Frame1")->title(), QString("DATOS DEL PEDIDO DE ORIGEN"));
        d.escribe("Cliente1", "CB");
        d.pulsa(Qt::Key_Return);
        d.captura(kSalida + "FCboPcl.png");
        d.pulsaEn("SeriePan", Qt::Key_Escape);
    });
    menu->ejecutaEntrada("UtlVarCboPcl");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);

    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        QCOMPARE(d.form()->windowTitle(), QString("Bloqueo de Albaranes"));
        auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
        // Notes 9 and 11 are invoiced and 7 now exists as number 40 of CB, so one row is left.
        QCOMPARE(rejilla->numeroFilas(), 1); // the invoiced notes are not listed
        rejilla->setFilaActual(0);
        rejilla->setColumnaActual(rejilla->indiceColumna("CabMar"));
        d.pulsa(Qt::Key_Down); // the first key only brings the focus when it is the grid's
        d.pulsa(Qt::Key_Space);
        QVERIFY(rejilla->valor(0, "CabMar").toBool());
        d.form()->grab();
        d.captura(kSalida + "FBloqAlb.png");
        // Escape inside the grid ends the marking without closing the window: the grid is disabled
        // and the focus passes to the confirm button.
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!rejilla->isEnabled());
        QCOMPARE(d.foco(), QString("cmnOK"));
        d.clic("cmnOK");
        QVERIFY(d.visible("Label1"));
        QVERIFY(!d.visible("cmnOK"));
        d.clic("cmnSalir");
    });
    menu->ejecutaEntrada("UtlVarBlo");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    {
        // Read from the table after the window has closed, so the mark is known to be stored and
        // not just shown in the grid.
        dao::Recordset rs = engine::baseEmpresa().openTable("Cabece");
        QVERIFY(engine::buscaIgual(rs, "CabCodNumKey", {"C", "A", "B", "CB", "    40"}));
        QVERIFY(engine::marca(rs, "CabBlo"));
    }
    QCOMPARE(a.filasLisErr("VUDEDU"), filasMenu);

    // The editor counts as a process of its own, so it is unloaded before the window that wants
    // the company to itself.
    editor->descargar();
    QCoreApplication::processEvents();

    // The bulk conversion: exclusive while open.
    menu->ejecutaEntrada("PedBloque");
    QPointer<forms::FormBase> bloque = forms::formularioAbierto("FBloque");
    QVERIFY(bloque);
    QCOMPARE(bloque->windowTitle(), QString("Actualización de  Pedidos de Clientes en Bloque"));
    {
        FormDriver d(bloque, false);
        // The update is asked for before Enter has accepted a series, and the window must refuse
        // it.
        d.clic("Actualiza");
        QCOMPARE(cajas.lastPrompt(), QString("Acepte la serie con Intro antes de actualizar."));
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        d.captura(kSalida + "FBloque.png");
        // Another workstation cannot start any process meanwhile.
        dao::Database otro = dao::Database::open(db::sesion().RutaBaseEmpresa);
        // A second connection to the same file plays the other workstation. The process it asks to
        // register must be turned down while the bulk window is open.
        const ResultadoRegistro r = controlaProceso(
            otro, {"ALBARANES", "PCABECE", "", "OTRO"}, DatosEmpresaRegistro{});
        QVERIFY(!r.admitido);
        // The accepted series is held: another workstation cannot lock its row.
        dao::Recordset ser = otro.openTable("Series");
        QVERIFY(engine::buscaIgual(ser, "SerCodKey", {"A"}));
        // The lock shows when edit is called. Only the RowLocked error counts; any other DaoError
        // leaves the flag false and the check fails.
        bool bloqueada = false;
        try {
            ser.edit();
        } catch (const dao::DaoError& e) {
            bloqueada = e.number() == dao::err::RowLocked;
        }
        QVERIFY(bloqueada);
        d.pulsaEn("Cliente1", Qt::Key_Escape);
    }
    QCoreApplication::processEvents();
    QVERIFY(!bloque);
    // The answer is set before close, since the question comes up while the window is closing.
    cajas.answer(vb::vbYes);
    menu->close();
}

QTEST_MAIN(TestVentanasTraspaso)
#include "test_ventanas_traspaso.moc"
