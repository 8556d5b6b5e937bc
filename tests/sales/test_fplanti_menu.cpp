// The template windows opened as a user opens them: the template window from its menu entry
// (its process, option code, each tab shown and pictured, the document entries held while it
// is in the background), the sorted listing from its toolbar and the price changes from the
// warehouse menu.

#include <QtTest>

#include <QAction>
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
#include "sales/FPlanti.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

using namespace shell;

namespace {

// Runs one long session of the program against a company seeded with a few templates, and checks
// both what the windows show and what they leave in the database. Helpers write rows directly and
// count the process rows of the current user. The single test is a chain: the template window
// opened first stays open while the listing and the price window come and go. The process count
// taken just after it opens is the baseline for later checks. Steps therefore cannot be reordered
// freely.
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/sales/";

// The values are set after NuevoRegistroVacio, so they are the last thing written before update().
// QVariantMap iterates by key, so fields are set in alphabetical order, not in the order the
// caller lists them.
void alta(const QString& tabla, const QVariantMap& valores) {
    dao::Recordset rs = engine::baseEmpresa().openTable(tabla);
    rs.addNew();
    engine::NuevoRegistroVacio(rs);
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) rs.setValue(it.key(), it.value());
    rs.update();
}

// Matches the exact title and the session's user, so rows of other users do not count. COUNT
// returns one row even with no match, which gives 0 without an eof check.
int procesos(const QString& titulo) {
    dao::Recordset r = engine::baseEmpresa().openRecordset("SELECT COUNT(*) AS n FROM LisErr WHERE LisUsu = ? AND LisTex = ?",
                                                           {db::sesion().UsuarioActual, titulo},
                                                           dao::RecordsetType::Snapshot);
    return r.field("n").toInt();
}

// Needs the company database open. The grid counts checked below come from here: MEN has two
// customers and two lines, TRI one of each, so three headers and three lines in total. Adding a
// row means revising those numbers.
void datos() {
    alta("NomPla", {{"NPlaCod", "MEN"}, {"NPlaNom", "CUOTA MENSUAL"}});
    alta("NomPla", {{"NPlaCod", "TRI"}, {"NPlaNom", "CUOTA TRIMESTRAL"}});
    alta("NomAlm", {{"NAlmCod", "A1"}, {"NAlmNom", "CENTRAL"}});
    alta("Articulo", {{"ArtCod", "MANT01"}, {"ArtNom", "MANTENIMIENTO EQUIPOS"}});
    alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "MANT01"}, {"AlmPreV", 45.0}});
    for (const char* c : {"C10", "C20"})
        alta("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    alta("PlanCab", {{"PCCod", "MEN"}, {"PCCli", "C10"}, {"PCCliNom", "CLIENTE C10"}, {"PCCon", "01"}});
    alta("PlanCab", {{"PCCod", "MEN"}, {"PCCli", "C20"}, {"PCCliNom", "CLIENTE C20"}, {"PCCon", ""}});
    alta("PlanCab", {{"PCCod", "TRI"}, {"PCCli", "C20"}, {"PCCliNom", "CLIENTE C20"}, {"PCCon", "02"}});
    alta("PlanLin", {{"PLCod", "MEN"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "MANT01"},
                     {"PLDes", "MANTENIMIENTO EQUIPOS"}, {"PLCan", 1.0}, {"PLPre", 45.0}, {"PLImp", 45.0}});
    alta("PlanLin", {{"PLCod", "MEN"}, {"PLTLin", "2"}, {"PLDes", "Desplazamiento"}, {"PLCan", 1.0}, {"PLPre", 12.0},
                     {"PLImp", 12.0}});
    alta("PlanLin", {{"PLCod", "TRI"}, {"PLTLin", "3"}, {"PLDes", "Revisión trimestral incluida"}});
}

}  // namespace

class TestFPlantiMenu : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test function.
    void initTestCase() {
        ArranquePrueba::registraShell();
        reports::registraFormularios();
        sales::registraFormularios();
    }

    void desdeElMenu() {
        ArranquePrueba a;
        ScriptedMsgBox cajas;
        QPointer<fMenu> menu = a.arrancaComoSupervisor();
        QVERIFY(menu);
        datos();
        // The shell was already up when datos() added its rows, so this goes between them and the
        // check of the entry.
        menu->refrescaDisponibles();

        QVERIFY(menu->accionMenu("FacAuto")->isEnabled());
        menu->ejecutaEntrada("FacAuto");
        QPointer<forms::FormBase> w = forms::formularioAbierto("FPlanti");
        QVERIFY(w);
        FormDriver d(w);
        QCOMPARE(w->windowTitle(), QString("Gestión de Facturación Automática"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PPLANTI"));
        // The process row and the invoicing group's marker.
        const int filasProceso = procesos("PLANTILLAS DE ALBARANES");
        // Kept as the baseline: the count must be the same after the listing and 0 once the window
        // has closed.
        QVERIFY(filasProceso > 0);
        QCOMPARE(d.texto("Planti1"), QString("MEN"));
        QCOMPARE(d.texto("Planti2"), QString("TRI"));
        QVERIFY(!d.texto("Cliente2").isEmpty() && !d.texto("NomCli2").isEmpty());
        QCOMPARE(d.texto("Fecha"), QDate::currentDate().toString("dd/MM/yy"));
        // static_cast checks nothing at run time; it relies on the window having been found under
        // the name FPlanti.
        auto* plantillas = static_cast<sales::FPlanti*>(w.data());
        QCOMPARE(plantillas->rejilla("TDBGCab")->numeroFilas(), 3);

        // Each tab as the user reaches it, pictured.
        auto* tabs = d.control<QTabWidget>("SSTab1");
        tabs->setCurrentIndex(1);
        QCOMPARE(d.foco(), QString("MiPlantilla"));
        // Typed in lower case on purpose: the grid must still find the two MEN headers, C10 and
        // C20.
        d.escribe("MiPlantilla", "men");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(plantillas->rejilla("TDBGCab2")->numeroFilas(), 2);
        QVERIFY(d.captura(kSalida + "FPlanti_Plantillas.png"));
        tabs->setCurrentIndex(2);
        QCOMPARE(d.foco(), QString("PLCod"));
        d.escribe("PLCod", "MEN");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(plantillas->rejilla("TDBGLin")->numeroFilas(), 2);
        QVERIFY(d.captura(kSalida + "FPlanti_Definicion.png"));
        tabs->setCurrentIndex(3);
        // With no template typed on this tab, the lines of both are expected: two of MEN plus one
        // of TRI.
        QCOMPARE(plantillas->rejilla("TDBGLin2")->numeroFilas(), 3);
        QVERIFY(d.captura(kSalida + "FPlanti_Todas.png"));
        tabs->setCurrentIndex(4);
        QVERIFY(d.captura(kSalida + "FPlanti_Generar.png"));
        tabs->setCurrentIndex(0);
        d.escribe("MiCliente", "C20");
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar2", "Localizar");
        QVERIFY(d.captura(kSalida + "FPlanti_Clientes.png"));

        // The sorted listing from the toolbar, modal, registering nothing of its own.
        bool visto = false;
        // Set before the button is pressed, because the modal window holds up pulsaBoton until it
        // closes. A failed check in here returns only from the lambda; visto tells that the
        // handler ran at all.
        FormDriver::cuandoAbraModal([&](FormDriver& l) {
            visto = true;
            QCOMPARE(l.form()->objectName(), QString("FLisPlanti"));
            QCOMPARE(l.texto("Planti1"), QString("MEN"));
            QVERIFY(l.captura(kSalida + "FLisPlanti.png"));
            l.cierra();
        });
        d.pulsaBoton("Toolbar1", "ListadoOrd");
        QVERIFY(visto);
        QCOMPARE(procesos("PLANTILLAS DE ALBARANES"), filasProceso);

        // The price changes from their menu entry: the template window in the background
        // holds the document and invoicing entries until it is active again.
        QVERIFY(menu->accionMenu("AlmModPla")->isEnabled());
        menu->ejecutaEntrada("AlmModPla");
        QPointer<forms::FormBase> m = forms::formularioAbierto("FModPla");
        QVERIFY(m);
        {
            FormDriver dm(m);
            QCOMPARE(m->windowTitle(), QString("Modificación de Precios de Plantillas"));
            QVERIFY(procesos("MODIFICACION DE PRECIOS DE PLANTILLAS") > 0);
            // Retries while events are processed, as the entry need not be disabled yet when
            // ejecutaEntrada returns.
            QTRY_VERIFY(!menu->accionMenu("FacFac")->isEnabled());
            QVERIFY(dm.captura(kSalida + "FModPla.png"));
            dm.pulsaEn("Planti1", Qt::Key_Escape);
            // A QPointer turns null only when its object is destroyed, so this proves the window
            // was deleted and not merely hidden.
            QVERIFY(!m);
            QCOMPARE(procesos("MODIFICACION DE PRECIOS DE PLANTILLAS"), 0);
        }
        // Brings back the tab that holds MiPlantilla, so that Escape is pressed in a visible
        // field.
        tabs->setCurrentIndex(1);
        d.pulsaEn("MiPlantilla", Qt::Key_Escape);
        // From here on plantillas and tabs are plain pointers into a destroyed window and must not
        // be used.
        QVERIFY(!w);
        QCOMPARE(procesos("PLANTILLAS DE ALBARANES"), 0);
        QVERIFY(menu->accionMenu("FacFac")->isEnabled());
        // Set before close(), so the answer is ready for a question asked during that call.
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

// Supplies main() with the application object and runs the private slots. The .moc include is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFPlantiMenu)
#include "test_fplanti_menu.moc"
