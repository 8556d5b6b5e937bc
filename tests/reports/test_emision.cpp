// The delivery-note runs through a model: FEmiAlb (open and invoiced notes) and FRepAlb
// (posted notes). Opening state, the range defaults of a series, the print buffer a run leaves
// (one row per qualifying note, by customer and number, nothing else changed, the same twice),
// the valued formula, the customer codes a run takes, and the registry row after a run.

#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "VentanasAlbaranes.h"
#include "support/ScriptedMsgBox.h"

#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "reports/CRXI.h"
#include "reports/EmisionAlbaranes.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"

#include <QApplication>
#include <QtTest>

using namespace reports;
using prueba::abreVentana;
using prueba::cierraVisores;
using prueba::procesos;
using prueba::visores;

namespace {

// Series A: notes of three customers in states A, F, Z and C; series P: posted notes only.
void albaranes(EmpresaPrueba& emp)
{
    emp.base().execute("DELETE FROM Clientes");  // only the customers of these notes
    // The series starts with its counter at 50; runFillsTheBuffer compares the whole Series table
    // before and after to show that a run leaves it alone.
    emp.serie("A", "SERIE A", {{"SerAlb", "    50"}});
    emp.serie("P", "SERIE P");
    emp.cliente("C001", "ALMACENES ARAGÓN, S.A.");
    emp.cliente("C002", "BRICOLAJE DEL EBRO, S.L.");
    emp.cliente("C003", "CERRAJERÍA CASTILLO");
    struct Nota {
        const char* per;
        const char* num;
        const char* est;
        int dia;
        const char* serie = "A";
    };
    // Note 12 is listed before note 5 on purpose of the order checks: rows added out of sequence
    // show that a run sorts them. Numbers are padded to six characters so that they sort as text:
    // "     5" comes before "    12", while "5" would come after "12".
    const Nota notas[] = {
        {"C001", "    12", "F", 6}, {"C001", "     5", "A", 3}, {"C001", "     7", "Z", 4},
        {"C002", "     8", "C", 5}, {"C002", "    40", "A", 9}, {"C002", "    41", "F", 12},
        {"C003", "     9", "A", 7}, {"C003", "    15", "Z", 8},
        {"C001", "    30", "Z", 10, "P"}, {"C002", "    31", "C", 11, "P"},
    };
    for (const Nota& n : notas) {
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", n.est}, {"CabDef", "A"}, {"CabPer", n.per},
                            {"CabNum", n.num}, {"CabFec", QDate(2025, 3, n.dia)}, {"CabSer", n.serie},
                            {"CabFac", "      "}, {"CabTot", 10.0}});
        // One line per note, with the same customer, number, series, state and date as its header.
        // Its amount, 4 x 2.5 = 10.0, equals the header's total.
        emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", n.est}, {"HisSer", n.serie},
                           {"HisPer", n.per}, {"HisDoc2", n.num}, {"HisFec", QDate(2025, 3, n.dia)},
                           {"HisTLin", "1"}, {"HisRef", "TOR-M8"}, {"HisDes", "Tornillo M8"}, {"HisCan", 4.0},
                           {"HisPre", 2.5}, {"HisImp", 10.0}, {"HisIva", 21.0}});
    }
}

// Reads the current user's print rows as "customer/number", for example "C001/5" with the padding
// trimmed. They come in IdAux order, so comparing lists checks the sequence as well as the
// contents.
QStringList buffer()
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT AuxPer, AuxNum FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux", {db::sesion().UsuarioActual});
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs[0].toString() + u'/' + rs[1].toString().trimmed();
    return out;
}

// Takes a snapshot of a whole table, sorted by its first column so that two snapshots can be
// compared row by row. The name goes straight into the SQL text, so pass only fixed table names.
QList<QVariantList> tabla(const QString& t)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset("SELECT * FROM " + t + " ORDER BY 1");
    QList<QVariantList> out;
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList fila;
        for (int i = 0; i < rs.fieldCount(); ++i)
            fila << rs.value(i);
        out << fila;
    }
    return out;
}

}  // namespace

// The first four tests each build their own EmpresaPrueba, so notes and print rows do not carry
// over between them; the last one starts the program through ArranquePrueba because it needs the
// menu.
class TestEmision : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        registraFormularios();
    }
    // Qt Test calls this after each test, failed ones included. Viewers left open would spoil the
    // next test's count of visores(), and a fixed clock would change its opening dates.
    void cleanup()
    {
        cierraVisores();
        os::fijaReloj(QDateTime());
    }

    void openingAndDefaults()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        // Fixed before the window opens, because both date boxes start with the current day, here
        // 20/03/25.
        os::fijaReloj(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FEmiAlb", "PEMIALB", "EMISION DE ALBARANES");
        auto* w = static_cast<VentanaAlbaranes*>(d.form());
        QCOMPARE(w->windowTitle(), QStringLiteral("Emisión de Albaranes"));
        // The customer range opens on the first and last customers of the table, which is why
        // albaranes() empties Clientes before adding its three.
        QCOMPARE(d.texto("Cliente1"), QStringLiteral("C001"));
        QCOMPARE(d.texto("NomCli1"), QStringLiteral("ALMACENES ARAGÓN, S.A."));
        QCOMPARE(d.texto("Cliente2"), QStringLiteral("C003"));
        QCOMPARE(d.texto("NomCli2"), QStringLiteral("CERRAJERÍA CASTILLO"));
        QCOMPARE(d.texto("Fecha1"), QStringLiteral("20/03/25"));
        QCOMPARE(d.texto("Fecha2"), QStringLiteral("20/03/25"));
        QCOMPARE(d.texto("SeriePan"), QString());
        QCOMPARE(d.texto("Docum1"), QString());
        QCOMPARE(d.texto("Docum2"), QString());
        QCOMPARE(w->modeloElegido(), QStringLiteral("Normal.Alb"));
        QVERIFY(d.marcado("Valorado"));
        // Open and invoiced notes of series A.
        d.escribe("SeriePan", "a");
        d.pulsa(Qt::Key_Return);
        // Series A has open or invoiced notes 5, 9, 12, 40 and 41, so the range is 5 to 41 and the
        // dates run from 3 March (note 5) to 12 March (note 41). Notes 7, 8 and 15 are in states Z
        // or C and do not count.
        QCOMPARE(d.texto("Docum1"), QStringLiteral("     5"));
        QCOMPARE(d.texto("Docum2"), QStringLiteral("    41"));
        QCOMPARE(d.texto("Fecha1"), QStringLiteral("03/03/25"));
        QCOMPARE(d.texto("Fecha2"), QStringLiteral("12/03/25"));
        QVERIFY(d.captura(pdftools::outputDir("reports") + "/FEmiAlb.png"));
        // A series of posted notes only leaves the boxes as they were.
        d.escribe("SeriePan", "P");
        d.pulsa(Qt::Key_Return);
        // Series P holds just notes 30 (Z) and 31 (C), neither of which this window takes, so the
        // values proposed for series A remain.
        QCOMPARE(d.texto("Docum1"), QStringLiteral("     5"));
        QCOMPARE(d.texto("Fecha2"), QStringLiteral("12/03/25"));
        d.cierra();

        FormDriver r = abreVentana("FRepAlb", "PREPALB", "REPETICION DE DOCUMENTOS");
        QVERIFY(!r.control("Valorado"));
        r.escribe("SeriePan", "P");
        r.pulsa(Qt::Key_Return);
        // The same series P does give a range here, since FRepAlb looks at posted notes: 30 and
        // 31, dated 10 and 11 March.
        QCOMPARE(r.texto("Docum1"), QStringLiteral("    30"));
        QCOMPARE(r.texto("Docum2"), QStringLiteral("    31"));
        QCOMPARE(r.texto("Fecha1"), QStringLiteral("10/03/25"));
        QCOMPARE(r.texto("Fecha2"), QStringLiteral("11/03/25"));
        QVERIFY(r.captura(pdftools::outputDir("reports") + "/FRepAlb.png"));
        r.cierra();
    }

    // A run leaves one print row per open or invoiced note, by customer then number, changes no
    // header or counter, and gives the same buffer twice; the registry row stays.
    void runFillsTheBuffer()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FEmiAlb", "PEMIALB", "EMISION DE ALBARANES");
        auto* w = static_cast<VentanaAlbaranes*>(d.form());
        // Both snapshots are taken before the first run, to be compared after the second.
        const auto cabece = tabla("Cabece");
        const auto series = tabla("Series");
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        // Numbers typed without Enter still take their whole range.
        d.escribe("Docum1", "5");
        d.escribe("Docum2", "40");
        for (int vez = 0; vez < 2; ++vez) {
            // The second pass sets the numbers again so that both runs ask for the same range, 5
            // to 40, whatever the first left in the boxes.
            if (vez == 1) {
                d.form()->setTexto("Docum1", "5");
                d.form()->setTexto("Docum2", "40");
            }
            d.enfoca("Imprimir");
            d.clic("Imprimir");
            // Of series A, note 41 lies beyond 40, and 7, 8 and 15 are posted. The customer comes
            // first in the order, so 40 of C002 precedes 9 of C003. The same list on the second
            // pass shows that a run replaces the user's earlier rows instead of adding to them.
            QCOMPARE(buffer(), (QStringList{"C001/5", "C001/12", "C002/40", "C003/9"}));
        }
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.transcript()));
        QCOMPARE(w->peticion().Formulas.at("AValorado"), QStringLiteral("'S'"));
        QVERIFY(w->peticion().ArchivoInforme.endsWith("\\Modelos\\Normal.Alb"));
        // The report is limited to the signed-in user's rows, as CabAux keeps the rows of
        // different users apart by AuxUsu.
        QVERIFY(w->peticion().FormulaSeleccion.startsWith("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU'"));
        QCOMPARE(tabla("Cabece"), cabece);
        QCOMPARE(tabla("Series"), series);
        // Each run opens its own viewer and leaves it open, so two runs give two; the last one
        // belongs to the second run.
        QCOMPARE(visores().size(), 2);
        const report::Document doc = visores().last()->visor()->document();
        // Four notes in the buffer give four pages.
        QCOMPARE(doc.pages.size(), size_t(4));
        QVERIFY(doc.plainText().contains("CERRAJERÍA CASTILLO"));
        // Two runs in the same window still leave a single registry row; it goes when the window
        // closes, as checked at the end.
        QCOMPARE(procesos("EMISION DE ALBARANES"), 1);
        // Not valued.
        d.clic("Valorado");
        d.form()->setTexto("Docum1", "5");
        d.form()->setTexto("Docum2", "40");
        d.clic("Imprimir");
        QCOMPARE(w->peticion().Formulas.at("AValorado"), QStringLiteral("'N'"));
        d.cierra();
        QCOMPARE(procesos("EMISION DE ALBARANES"), 0);
    }

    // FEmiAlb takes only confirmed customer codes; FRepAlb takes the boxes at the series' Enter.
    void customerCodesOfARun()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FEmiAlb", "PEMIALB", "EMISION DE ALBARANES");
        d.escribe("Cliente2", "C001");  // no Enter
        d.escribe("SeriePan", "A");
        d.pulsa(Qt::Key_Return);
        // Note 41 belongs to C002, so the range still reaches past C001: the code typed without
        // Enter was not taken. With C001 as the upper limit the last number would be 12.
        QCOMPARE(d.texto("Docum2"), QStringLiteral("    41"));
        d.enfoca("Imprimir");
        d.clic("Imprimir");
        // The run ignores the unconfirmed code as well: notes of C002 and C003 are there although
        // the box was given C001.
        QCOMPARE(buffer(), (QStringList{"C001/5", "C001/12", "C002/40", "C002/41", "C003/9"}));
        d.cierra();
        cierraVisores();

        FormDriver r = abreVentana("FRepAlb", "PREPALB", "REPETICION DE DOCUMENTOS");
        r.escribe("Cliente2", "C002");  // no Enter: taken by the series' Enter
        r.escribe("SeriePan", "A");
        r.pulsa(Qt::Key_Return);
        // Here the unconfirmed C002 does count. Posted notes of series A up to that customer are 7
        // and 8; note 15 of C003 would otherwise be the upper end.
        QCOMPARE(r.texto("Docum1"), QStringLiteral("     7"));
        QCOMPARE(r.texto("Docum2"), QStringLiteral("     8"));
        r.enfoca("Imprimir");
        r.clic("Imprimir");
        // The five rows left by the FEmiAlb run are gone, so the two windows share one buffer per
        // user and a run starts it afresh.
        QCOMPARE(buffer(), (QStringList{"C001/7", "C002/8"}));
        // FRepAlb has no Valorado box, and its report is given 'S' all the same.
        QCOMPARE(static_cast<VentanaAlbaranes*>(r.form())->peticion().Formulas.at("AValorado"), QStringLiteral("'S'"));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.transcript()));
        r.cierra();
    }

    void runNeedsNumbersAndModel()
    {
        EmpresaPrueba emp;
        albaranes(emp);
        ScriptedMsgBox boxes;
        FormDriver d = abreVentana("FEmiAlb", "PEMIALB", "EMISION DE ALBARANES");
        // Only the lower number is given, so the run stops with a message before it fills the
        // buffer or opens a viewer.
        d.escribe("Docum1", "5");
        d.clic("Imprimir");
        QCOMPARE(boxes.lastPrompt(), QStringLiteral("Introduzca los datos de pantalla y seleccione el modelo."));
        d.clic("Configurar");
        // One message from Imprimir and a second from Configurar, as no model is ready to be
        // configured at this point.
        QCOMPARE(boxes.count(), 2);
        QVERIFY(visores().isEmpty());
        QVERIFY(buffer().isEmpty());
        d.cierra();
    }

    // The three windows open from their menu entries, each under its option code and title.
    void reachedFromTheMenu()
    {
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        shell::fMenu* menu = a.arranca();
        QVERIFY(menu);
        registraFormularios();
        // The isEnabled checks in the loop read the state of the entries after this refresh.
        menu->refrescaDisponibles();
        struct Entrada {
            const char* entrada;
            const char* ventana;
            const char* opcion;
            const char* caption;
        };
        const Entrada entradas[] = {
            {"FacEmi", "FEmiAlb", "PEMIALB", "Emisión de Albaranes"},
            {"LisRepAlb", "FRepAlb", "PREPALB", "Repetición de Albaranes"},
            {"LisRepEmiAlb", "FRepLAlb", "PREPLALB", "Repetición de Listados de Albaranes"},
        };
        for (const Entrada& e : entradas) {
            QVERIFY2(menu->accionMenu(e.entrada)->isEnabled(), e.entrada);
            // These windows are not modal: the call returns with the window still open, so it can
            // be looked up and checked directly, with no callback set beforehand.
            menu->ejecutaEntrada(e.entrada);
            forms::FormBase* f = forms::formularioAbierto(e.ventana);
            QVERIFY2(f, e.ventana);
            QCOMPARE(f->windowTitle(), QString::fromUtf8(e.caption));
            // Running the entry must also leave its option code in the session, which abreVentana
            // sets by hand in the other tests.
            QCOMPARE(db::sesion().ProgramaActivo, QString::fromLatin1(e.opcion));
            // Exactly one row: the window now open has registered itself and the one from the
            // previous round has removed its own.
            QCOMPARE(a.filasLisErr("VUDEDU"), 1);
            // Each window is closed and pending events are handled before the next entry runs, so
            // that the following round finds neither an open window nor its registry row.
            f->descargar();
            QCoreApplication::processEvents();
        }
        // The menu is closed while the ArranquePrueba object that started it is still alive.
        menu->descargar();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestEmision)
#include "test_emision.moc"
