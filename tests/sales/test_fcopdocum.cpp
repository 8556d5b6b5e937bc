// The copy window opened from its menu entry and driven from the keyboard: a delivery note
// picked in its tab's list and copied to another customer and series, the target boxes'
// refusals (unknown, blocked and missing customer, invalid date), the copy button checking
// the target itself, a tab change clearing the pick and the target but keeping the date,
// sorting by a column and not by one without a sort field, a row deleted by another
// workstation, printing without a pick, and the exit that ends only the window's own
// registration and the user's list rows.

#include <QtTest>

#include <QPointer>
#include <QTabWidget>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "reports/CRXI.h"
#include "sales/FAlba.h"
#include "sales/CajasVentas.h"
#include "sales/FCopDocum.h"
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

struct Altas {
    qint64 alta(const QString& tabla, const QVariantMap& valores) {
        dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
        rs.addNew();
        engine::NuevoRegistroVacio(rs);
        for (auto it = valores.cbegin(); it != valores.cend(); ++it)
            rs.setValue(it.key(), it.value());
        rs.update();
        return 0;
    }
};

const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/sales/";

int filasCabPan(const QString& usuario) {
    dao::Recordset rs = engine::baseEmpresa().openRecordset(
        "SELECT COUNT(*) AS n FROM CabPan WHERE CabUsu = ?", {usuario},
        dao::RecordsetType::Snapshot);
    return rs["n"].toInt();
}

QVariantMap cabecera(const QString& clase, const QString& serie, const QString& cliente,
                     const QString& numero) {
    dao::Recordset rs = engine::baseEmpresa().openTable("Cabece");
    QVariantMap m;
    if (!engine::buscaIgual(rs, "CabCodNumKey", {"C", clase, serie, cliente, numero})) return m;
    for (int i = 0; i < rs.fieldCount(); ++i) m[rs.fieldDef(i).name] = rs.value(i);
    return m;
}

// The row of the list showing customer and number.
int filaDe(forms::Rejilla* r, const QString& cliente, const QString& numero) {
    for (int i = 0; i < r->numeroFilas(); ++i)
        if (r->valor(i, "CabPer").toString() == cliente &&
            r->valor(i, "CabNum").toString() == numero)
            return i;
    return -1;
}

} // namespace

class TestFCopDocum : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registraFormulariosShell();
        instalaComportamientoFormularios();
        registraVentanasConsulta();
        registraAgenda();
        instalaRegistroProcesos();
        sales::registraFormularios();
        forms::registraFormulario("FSeries", [] { return new forms::DialogBase("FSeries"); });
    }
    void desdeElMenu();
};

void TestFCopDocum::desdeElMenu() {
    ArranquePrueba a;
    QVERIFY(a.instala());
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    QPointer<fMenu> menu = a.arranca();
    QVERIFY(menu);
    Altas altas;
    datosBase(altas);
    altas.alta("Clientes", {{"CliCod", "CX"}, {"CliNom", "CLIENTE BLOQUEADO"}, {"CliZon", "Z1"},
                            {"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"},
                            {"CliBlo", true}, {"CliBloObs", "IMPAGADOS"}});
    QVERIFY(nota("CA", 7, 3).IdCab != 0);
    QVERIFY(nota("CB", 9, 1).IdCab != 0);
    QVERIFY(nota("CA", 11, 2).IdCab != 0);
    // A quote with its planned date, shown in the quote list.
    altas.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "N"}, {"CabEst", "P"}, {"CabSer", "A"},
                          {"CabPer", "CB"}, {"CabNum", "     3"}, {"CabFec", QDate(2024, 3, 1)},
                          {"CabPre", QDate(2024, 3, 31)}, {"CabTot", 15.0}});
    menu->refrescaDisponibles();
    // An editor open beside the copy window: its exit must leave the editor's registration.
    menu->ejecutaEntrada("FacAlb");
    QPointer<forms::FormBase> editor = forms::formularioAbierto("FAlba");
    QVERIFY(editor);
    const int filasMenu = a.filasLisErr("VUDEDU");
    const QString usuario = db::sesion().UsuarioActual;
    QVERIFY(menu->accionMenu("UtlVarDup")->isEnabled());

    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        QCOMPARE(d.form()->windowTitle(), QString("Copia de Documentos de Clientes"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PCOPDOCUM"));
        QCOMPARE(a.filasLisErr("VUDEDU"), filasMenu + 1);
        auto* tabs = d.control<QTabWidget>("SSTab1");
        QCOMPARE(tabs->currentIndex(), 0);
        // The quote list, with the planned date of each quote.
        auto* presupuestos = d.control<forms::Rejilla>("TDBGrid1");
        QCOMPARE(presupuestos->numeroFilas(), 1);
        QCOMPARE(presupuestos->valor(0, "CabPre").toDate(), QDate(2024, 3, 31));
        QCOMPARE(presupuestos->textoCelda(0, presupuestos->indiceColumna("CabPre")),
                 QString("31/03/24"));
        QVERIFY(cajas.count() == 0);
        const QString hoy = sales::TextoFecha(QDate::currentDate());
        QCOMPARE(d.texto("Fecha2"), hoy);

        // Printing or copying with nothing picked.
        d.clic("Imprimir");
        QCOMPARE(cajas.lastPrompt(), QString("Tiene que seleccionar un registro"));
        d.clic("OKCambio");
        QCOMPARE(cajas.lastPrompt(), QString("Este Documento no existe para este cliente"));

        // The delivery-note tab by its Alt letter: every note of every customer and series.
        d.pulsa(Qt::Key_A, Qt::AltModifier);
        QCOMPARE(tabs->currentIndex(), 2);
        auto* notas = d.control<forms::Rejilla>("TDBGrid3");
        QCOMPARE(notas->numeroFilas(), 3);
        const int columnaEstado = notas->indiceColumna("CabEst");
        QCOMPARE(notas->textoCelda(0, columnaEstado), QString("ALBARAN"));

        // Sorting: by customer descending; on "Factura" nothing changes.
        notas->setFocus();
        notas->setColumnaActual(notas->indiceColumna("CabPer"));
        d.pulsaBoton("Toolbar1", "Orden2");
        QCOMPARE(notas->valor(0, "CabPer").toString(), QString("CB"));
        d.pulsaBoton("Toolbar1", "Orden1");
        QCOMPARE(notas->valor(0, "CabPer").toString(), QString("CA"));
        QCOMPARE(presupuestos->indiceColumna("CabEst"), -1);

        // Picking note 7 of CA with Enter on its row: the focus goes on to the target.
        const int fila7 = filaDe(notas, "CA", "     7");
        QVERIFY(fila7 >= 0);
        notas->setFilaActual(fila7);
        d.pulsaEn("TDBGrid3", Qt::Key_Return);
        auto* copia = qobject_cast<sales::FCopDocum*>(d.form());
        QVERIFY(copia);
        QCOMPARE(copia->numeroElegido(), QString("     7"));
        QCOMPARE(d.foco(), QString("Cliente2"));
        QVERIFY(d.habilitado("Imprimir"));
        // The print buffer holds the picked note.
        {
            dao::Recordset aux = engine::baseEmpresa().openRecordset(
                "SELECT AuxNum FROM CabAux WHERE AuxUsu = ?", {usuario},
                dao::RecordsetType::Snapshot);
            QVERIFY(!aux.eof());
            QCOMPARE(aux["AuxNum"].toString(), QString("     7"));
        }

        // On screen with the tab's model: the picked note.
        QString visto;
        FormDriver::cuandoAbraModal([&](FormDriver& v) {
            auto* visor = qobject_cast<reports::CRXI*>(v.form());
            QVERIFY(visor);
            v.captura(kSalida + "FCopDocum_visor.png");
            visto = visor->visor()->document().plainText();
            v.cierra();
        });
        d.clic("Pantalla");
        QVERIFY2(visto.contains("CLIENTE CA") && visto.contains("60,00"), qPrintable(visto));
        QVERIFY(d.form()->isEnabled());

        // Target customer: unknown, blocked, then a good one.
        d.escribe("Cliente2", "ZZ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("Cliente2"));
        QCOMPARE(d.texto("Cliente2"), QString());
        d.escribe("Cliente2", "CX");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("CLIENTE BLOQUEADO IMPAGADOS"));
        QCOMPARE(d.foco(), QString("Cliente2"));
        // Reaching the series with no customer is refused.
        d.escribe("Cliente2", "");
        d.enfoca("SeriePan2");
        QCOMPARE(cajas.lastPrompt(), QString("Introduzca el Código del Cliente "));
        QCOMPARE(d.foco(), QString("Cliente2"));
        d.escribe("Cliente2", "cb");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomCli2"), QString("CLIENTE CB"));
        QCOMPARE(d.foco(), QString("SeriePan2"));
        // A series not on file opens the series window on the code typed; the box keeps the
        // focus.
        QString serieAbierta;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            serieAbierta = m.form()->objectName() + '|' + db::sesion().CodigoPasado;
            m.cierra();
        });
        d.escribe("SeriePan2", "z");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(serieAbierta, QString("FSeries|Z"));
        QCOMPARE(d.foco(), QString("SeriePan2"));
        QVERIFY(d.texto("Docum2").isEmpty());
        d.escribe("SeriePan2", "b");
        d.pulsa(Qt::Key_Return);
        // The series' note counter as a proposal.
        QCOMPARE(d.texto("Docum2"), QString("    40"));
        QCOMPARE(d.foco(), QString("Fecha2"));
        d.escribe("Fecha2", "31/02/24");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8("¡¡¡ FECHA INCORRECTA !!!"));
        QCOMPARE(d.foco(), QString("Fecha2"));
        d.escribe("Fecha2", "10/04/24");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("OKCambio"));
        QVERIFY(d.captura(kSalida + "FCopDocum.png"));
        const int cajasAntes = cajas.count();
        d.pulsa(Qt::Key_Return);

        // The copy: note 40 of CB in series B; the source stays.
        QCOMPARE(cajas.count(), cajasAntes);
        QCOMPARE(d.texto("Docum2"), QString("    40"));
        QCOMPARE(d.foco(), QString("cmnSalir"));
        const QVariantMap nueva = cabecera("A", "B", "CB", "    40");
        QVERIFY(!nueva.isEmpty());
        QCOMPARE(nueva["CabTot"].toDouble(), 60.0);
        QCOMPARE(nueva["CabTex"].toString(), kObservacion);
        QVERIFY(!cabecera("A", "A", "CA", "     7").isEmpty());
        // The list is filled again, the new note in it; the pick stays.
        QCOMPARE(notas->numeroFilas(), 4);
        QVERIFY(filaDe(notas, "CB", "    40") >= 0);
        QCOMPARE(copia->numeroElegido(), QString("     7"));

        // The copy button checks the target itself: a customer blocked meanwhile is refused.
        {
            dao::Recordset cli = engine::baseEmpresa().openTable("Clientes");
            QVERIFY(engine::buscaIgual(cli, "CliCodKey", {"CB"}));
            cli.edit();
            cli.setValue("CliBlo", true);
            cli.setValue("CliBloObs", "SIN CREDITO");
            cli.update();
        }
        d.clic("OKCambio");
        QCOMPARE(cajas.lastPrompt(), QString("CLIENTE BLOQUEADO SIN CREDITO"));
        QVERIFY(cabecera("A", "B", "CB", "    41").isEmpty());

        // A row whose document another workstation deleted meanwhile.
        const int fila11 = filaDe(notas, "CA", "    11");
        QVERIFY(fila11 >= 0);
        {
            dao::Recordset cab = engine::baseEmpresa().openTable("Cabece");
            QVERIFY(engine::buscaIgual(cab, "CabCodNumKey", {"C", "A", "A", "CA", "    11"}));
            cab.remove();
        }
        notas->setFilaActual(fila11);
        d.pulsaEn("TDBGrid3", Qt::Key_Return);
        QCOMPARE(cajas.lastPrompt(), QString("Movimiento suprimido por otro usuario"));
        QVERIFY(!d.habilitado("Imprimir"));
        QVERIFY(!d.habilitado("Pantalla"));

        // A tab change clears the pick and the target, and keeps the date.
        d.pulsa(Qt::Key_D, Qt::AltModifier);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(copia->idElegido(), qint64(0));
        for (const char* c : {"Cliente2", "SeriePan2", "Docum2", "NomCli2"})
            QVERIFY2(d.texto(c).isEmpty(), c);
        QCOMPARE(d.texto("Fecha2"), QString("10/04/24"));
        QVERIFY(d.habilitado("Imprimir"));
        QVERIFY(filasCabPan(usuario) == 0);
        d.clic("cmnSalir");
    });
    menu->ejecutaEntrada("UtlVarDup");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QVERIFY(!forms::formularioAbierto("FCopDocum"));
    QVERIFY(db::sesion().ProgramaActivo.isEmpty());
    // Its exit ended its own process only, and took the user's list rows with it.
    QCOMPARE(a.filasLisErr("VUDEDU"), filasMenu);
    QCOMPARE(filasCabPan(usuario), 0);

    // Esc in the customer box closes it too.
    FormDriver::cuandoAbraModal([&](FormDriver& d) {
        QCOMPARE(filasCabPan(usuario), 1); // the quote list again
        d.pulsaEn("Cliente2", Qt::Key_Escape);
    });
    menu->ejecutaEntrada("UtlVarDup");
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QCOMPARE(a.filasLisErr("VUDEDU"), filasMenu);
    QCOMPARE(filasCabPan(usuario), 0);

    editor->descargar();
    QCoreApplication::processEvents();
    cajas.answer(vb::vbYes);
    menu->close();
}

QTEST_MAIN(TestFCopDocum)
#include "test_fcopdocum.moc"
