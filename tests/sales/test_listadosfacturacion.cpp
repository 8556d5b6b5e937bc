// The invoicing listings and journals: for each window and option the series proposal, the
// report file and the selection formula as a hand-written text and as SQL with bound values
// (typed quotes and "' or 1=1" stay values), listed rows against SQL counts, the journals never
// listing an invoice twice or in both windows, the print refused until the numbers are there
// again, the PDF read back, and the windows from their menu entries.

#include <QtTest>

#include <QApplication>

#include "../reports/ReportsFixture.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "reports/VentanasDocumentos.h"
#include "sales/FAlba.h"
#include "sales/ListadosFacturacion.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "ProgramaFacturas.h"

namespace {

// Drives the four invoicing listing windows against a small company that each test writes afresh.
// A test opens a window by name, confirms the series with Enter so that the number and date ranges
// fill in, prints, and then reads the request the window holds: its report file and selection
// formula. That request is built again into a document whose row count can be compared with plain
// SQL, while the viewer's text shows which rows were listed. The ranges must be filled before a
// print, because an empty number makes the window refuse it.
QString num(int n) { return QString::number(n).rightJustified(6, u' '); }

// Customers C1, C3 and O'B. Series A: open notes 1 (C1, 2 lines), 2 (O'B, 1 line), an invoiced
// note 3 (C3); emission rows of invoice 10 (notes 4 and 5 of C1, printed) and 11 (note 6,
// still "E"); register: invoices 20 (C1, updated, two sales-account rows), 21 (O'B, updated),
// 22 (C3, passed to accounting) and the freed number 23.
struct Facturacion : fixture::DataFolder {
    // C3 sorts between C1 and O'B, so the proposed customer range covers it in every window. Where
    // its documents must not appear, the state, type, number or date conditions have to keep them
    // out.
    Facturacion() {
        const auto fila = [this](const char* t, const QVariantMap& v) { fixture::addRow(empresa, t, v); };
        for (const char* c : {"C1", "C3", "O'B"})
            fila("Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}});
        fila("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
        struct N { int n; const char* cli; const char* est; int dia; int lineas; };
        // Notes 3 to 6 are dated 2 and 3 March, within the 1 to 5 March span of the open notes 1
        // and 2. The date range alone would therefore let them into the pending listing.
        for (const N& n : {N{1, "C1", "A", 1, 2}, N{2, "O'B", "A", 5, 1}, N{3, "C3", "F", 3, 1},
                           N{4, "C1", "F", 2, 1}, N{5, "C1", "F", 2, 1}, N{6, "C1", "F", 2, 1}}) {
            fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", n.est}, {"CabSer", "A"},
                            {"CabPer", n.cli}, {"CabNum", num(n.n)}, {"CabFec", QDate(2024, 3, n.dia)},
                            {"CabTot", 10.0 * n.n}});
            for (int l = 0; l < n.lineas; ++l)
                fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", n.est}, {"HisSer", "A"},
                               {"HisPer", n.cli}, {"HisDoc2", num(n.n)}, {"HisFec", QDate(2024, 3, n.dia)},
                               {"HisRef", "ART"}, {"HisCan", 1.0}, {"HisImp", 10.0 * n.n},
                               {"HisDes", QString("LINEA-%1-%2 DE DESCRIPCION MUY LARGA QUE SIGUE Y SIGUE HASTA EL FINAL-%1").arg(n.n).arg(l)}});
        }
        struct E { int alb; int fac; const char* est; };
        // Invoice 10 gathers two notes and so has two rows under one number. Invoice 11 differs in
        // its state, which must keep it out of FPenAct.
        for (const E& x : {E{4, 10, "F"}, E{5, 10, "F"}, E{6, 11, "E"}})
            fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"},
                            {"EmiAlb", num(x.alb)}, {"EmiFac", num(x.fac)}, {"EmiFec", QDate(2024, 3, 4)},
                            {"EmiEst", x.est}});
        struct F { const char* tip; int n; const char* cli; const char* est; int dia; double net; };
        // Invoice 20 has three rows in state Z, and only the type condition separates its C row
        // from the two F rows. The net includes the 21 % tax: 121 gives a base of 100 and a quota
        // of 21.
        for (const F& f : {F{"C", 20, "C1", "Z", 6, 121}, F{"F", 20, "C1", "Z", 6, 50}, F{"F", 20, "C1", "Z", 6, 50},
                           F{"C", 21, "O'B", "Z", 7, 242}, F{"C", 22, "C3", "C", 8, 363},
                           F{"A", 23, "C3", "R", 8, 0}})
            fila("Factu", {{"FacTip", f.tip}, {"FacSer", "A"}, {"FacNum", num(f.n)}, {"FacCli", f.cli},
                           {"FacEst", f.est}, {"FacFec", QDate(2024, 3, f.dia)}, {"FacNet", f.net},
                           {"FacBas1", f.net / 1.21}, {"FacIva1", 21.0}, {"FacCuoI1", f.net - f.net / 1.21},
                           {"FacBru", f.net / 1.21}});
        db::AbreTablas();
    }
};

QList<reports::CRXI*> visores() {
    QList<reports::CRXI*> v;
    // Visibility is the test for an open viewer, so one that is closed but not yet destroyed does
    // not count.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v << c;
    return v;
}

// Prints from the window (closing the viewer, which holds the window until then) and returns
// the viewer's text.
QString imprime(FormDriver& d) {
    QString texto;
    // The action has to be registered before the click, since the click does not return while the
    // viewer is open. It copies the text first, as the document is reached through the viewer it
    // then closes.
    FormDriver::cuandoAbraModal([&texto](FormDriver& v) {
        texto = static_cast<reports::CRXI*>(v.form())->visor()->document().plainText();
        v.cierra();
    });
    d.clic("Imprimir");
    // An action still pending means no modal window came up. QVERIFY cannot be used here because
    // it returns without a value, so the run is aborted.
    if (FormDriver::accionesModalesPendientes() != 0)
        qFatal("the listing did not open its viewer");
    return texto;
}

// The formula as the report layer runs it: SQL over "Tabla.Campo" with the values bound.
report::SqlCondition comoSql(const QString& formula) {
    report::SqlContext ctx;
    // The field keeps the table and field spelling of the formula, and the second argument is not
    // needed for a plain column name.
    ctx.column = [](const report::FieldRef& r, int) { return r.table + "." + r.field; };
    ctx.dateValue = [](const QDate& d) { return QVariant(d.toString("yyyy-MM-dd")); };
    return report::compileToSql(report::Formula::parse(formula), ctx);
}

// The query must yield a row to read, as COUNT(*) does even when nothing matches.
int cuenta(const dao::Database& db, const QString& sql, const QVariantList& v) {
    dao::Recordset q = db.openRecordset(sql, v, dao::RecordsetType::Snapshot);
    return q.value(0).toInt();
}

} // namespace

class TestListadosFacturacion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pruebafacturas::instalaPrograma(); }
    void seleccionYFicheros_data();
    void seleccionYFicheros();
    void valoresTecleadosSiguenSiendoValores();
    void imprimirDosVecesPideLosNumeros();
    void diarioEnPdf();
};

void TestListadosFacturacion::seleccionYFicheros_data() {
    // The columns are fetched by name in seleccionYFicheros, so names and types must agree there.
    // An empty opcion means that Desglosar and ImpIva are both unticked where the window has them.
    QTest::addColumn<QString>("ventana");
    QTest::addColumn<QString>("opcion");  // check boxes ticked ("Option2" selects the summary)
    QTest::addColumn<QString>("informe");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("sql");     // the count the listing must show
    QTest::addColumn<QStringList>("listados");
    QTest::addColumn<QStringList>("fuera");
    // This is compared character by character, trailing space included. The quote of O'B is
    // doubled inside the literal, and the numbers are padded to six characters as num() stores
    // them.
    const QString cab = "{Cabece.CabPer} in 'C1' to 'O''B' and {Cabece.CabSer} in 'A' to 'A' and "
                        "{Cabece.CabNum} in '     1' to '     2' and {Cabece.CabFec} in "
                        "cdate('01/03/24') to cdate('05/03/24') and {Cabece.CabEst} ='A' and "
                        "{Cabece.CabTip}='C' ";
    // Counts lines instead of notes: two for note 1 and one for note 2 give 3 rows. The summary's
    // count below gives 2 for the same notes.
    const QString lineas = "SELECT COUNT(*) FROM Cabece c JOIN Histo h ON h.HisTip = c.CabTip AND "
                           "h.HisDef = c.CabDef AND h.HisSer = c.CabSer AND h.HisPer = c.CabPer AND "
                           "h.HisDoc2 = c.CabNum WHERE c.CabEst = 'A' AND c.CabTip = 'C'";
    const QString notas = "SELECT COUNT(*) FROM Cabece WHERE CabEst = 'A' AND CabTip = 'C'";
    QTest::newRow("FPenFac desglosado") << "FPenFac" << "" << "penfactD.rpt" << cab << lineas
                                        << QStringList{"LINEA-1-0", "LINEA-1-1", "LINEA-2-0"}
                                        << QStringList{"LINEA-3-0"};
    // Ticking Desglosar changes the report file but not the selection, so the formula and the
    // count stay those of the row above.
    QTest::newRow("FPenFac descripcion completa") << "FPenFac" << "Desglosar" << "penfactDH.rpt" << cab
                                                  << lineas << QStringList{"HASTA EL FINAL-1", "LINEA-2-0"}
                                                  << QStringList{"LINEA-3-0"};
    QTest::newRow("FPenFac resumido") << "FPenFac" << "Option2" << "penfactR.rpt" << cab << notas
                                      << QStringList{"CLIENTE C1", "CLIENTE O'B"} << QStringList{"LINEA-1-0", "CLIENTE C3"};
    // With the summary chosen, Desglosar has no effect on the file: it is still penfactR.rpt and
    // no note line is printed.
    QTest::newRow("FPenFac resumido con descripcion") << "FPenFac" << "Option2 Desglosar" << "penfactR.rpt"
                                                      << cab << notas << QStringList{"CLIENTE O'B"}
                                                      << QStringList{"LINEA-1-0"};
    // Both rows of invoice 10 are listed, so the count is 2 although the number range runs from 10
    // to 10. The spelling Emifac in the state condition is part of the expected text, since the
    // comparison is case-sensitive.
    QTest::newRow("FPenAct") << "FPenAct" << "" << "PenAct.rpt"
                             << "{EmiFac.EmiCli} in 'C1' to 'O''B' and {EmiFac.EmiSer} in 'A' to 'A' and "
                                "{EmiFac.EmiFac} in '    10' to '    10' and {EmiFac.EmiFec} in "
                                "cdate('04/03/24') to cdate('04/03/24') and {Emifac.EmiEst} ='F' and "
                                "{EmiFac.EmiTip}='C' "
                             << "SELECT COUNT(*) FROM EmiFac WHERE EmiEst = 'F' AND EmiTip = 'C'"
                             << QStringList{"CLIENTE C1"} << QStringList{"CLIENTE C3"};
    const QString dia = "{factu.FacCli} in 'C1' to 'O''B' and {factu.FacSer} in 'A' to 'A' and "
                        "{factu.FacNum} in '    20' to '    21' and {factu.FacFec} in "
                        "cdate('06/03/24') to cdate('07/03/24') and {factu.FacEst} ='Z' and "
                        "{factu.FacTip}='C' ";
    // Gives 2, for invoices 20 and 21. Without the type condition the two F rows of invoice 20
    // would raise it to 4.
    const QString dsql = "SELECT COUNT(*) FROM Factu WHERE FacEst = 'Z' AND FacTip = 'C'";
    const QStringList dentro{"CLIENTE C1", "CLIENTE O'B"};
    // The two boxes choose among four files with one shared selection. The file name goes into the
    // row's tag to keep the four tags distinct.
    for (const auto& [op, rpt] : {std::pair{"Desglosar", "Diafac1.rpt"}, std::pair{"Desglosar ImpIva", "Diafac3.rpt"},
                                  std::pair{"ImpIva", "Diafac4.rpt"}, std::pair{"", "Diafac2.rpt"}})
        QTest::newRow(qPrintable(QString("FDiafac ") + rpt)) << "FDiafac" << op << rpt << dia << dsql << dentro
                                                              << QStringList{"CLIENTE C3"};
    // The range closes at 22 even though number 23 has the same customer and date, because that
    // row has type A and state R. Customers C1 and O'B fall inside the customer range but have no
    // invoice in state C.
    QString rep = "{factu.FacCli} in 'C1' to 'O''B' and {factu.FacSer} in 'A' to 'A' and "
                  "{factu.FacNum} in '    22' to '    22' and {factu.FacFec} in "
                  "cdate('08/03/24') to cdate('08/03/24') and {factu.FacEst} ='C' and {factu.FacTip}='C' ";
    const QString rsql = "SELECT COUNT(*) FROM Factu WHERE FacEst = 'C' AND FacTip = 'C'";
    QTest::newRow("FRepDFac con IVA") << "FRepDFac" << "ImpIva" << "RDiafac1.rpt" << rep << rsql
                                      << QStringList{"CLIENTE C3"} << dentro;
    QTest::newRow("FRepDFac sin IVA") << "FRepDFac" << "" << "RDiafac2.rpt" << rep << rsql
                                      << QStringList{"CLIENTE C3"} << dentro;
}

void TestListadosFacturacion::seleccionYFicheros() {
    QFETCH(QString, ventana);
    QFETCH(QString, opcion);
    QFETCH(QString, informe);
    QFETCH(QString, formula);
    QFETCH(QString, sql);
    QFETCH(QStringList, listados);
    QFETCH(QStringList, fuera);
    Facturacion f;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre(ventana);
    auto* w = static_cast<sales::ListadoFacturacion*>(d.form());
    // Opening the window already proposes the first and last customer codes, before any series is
    // given.
    QCOMPARE(d.texto("Cliente1"), QString("C1"));
    QCOMPARE(d.texto("Cliente2"), QString("O'B"));
    // Enter in the series proposes the numbers and dates of the documents in the window's state.
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    // Not every window has both boxes, hence the check for the control. Each one present is set
    // either way, so the result does not depend on how the window opens.
    for (const char* c : {"Desglosar", "ImpIva"})
        if (d.control(c)) d.form()->setMarcado(c, opcion.contains(c));
    if (opcion.contains("Option2")) d.form()->setMarcado("Option2", true);
    const QString texto = imprime(d);
    // The slash makes the whole file name count: without it RDiafac1.rpt would also pass for
    // Diafac1.rpt.
    QVERIFY2(w->peticion().ArchivoInforme.endsWith("/" + informe), qPrintable(w->peticion().ArchivoInforme));
    QCOMPARE(w->peticion().FormulaSeleccion, formula);
    // Rows listed = the hand-written SQL count; the report's own query agrees.
    const report::Document doc = reports::construyeInforme(w->peticion(), true);
    // The SQL filters by state and type only, without the ranges. Equal counts show that the
    // proposed ranges leave out no document that belongs in the listing.
    QCOMPARE(doc.recordCount, cuenta(f.empresa, sql, {}));
    for (const QString& t : listados) QVERIFY2(texto.contains(t), qPrintable(t + "\n" + texto));
    for (const QString& t : fuera) QVERIFY2(!texto.contains(t), qPrintable(t + "\n" + texto));
    QCOMPARE(cajas.count(), 0);
    d.cierra();
}

void TestListadosFacturacion::valoresTecleadosSiguenSiendoValores() {
    Facturacion f;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre("FDiafac");
    d.escribe("SeriePan", "A");
    d.pulsa(Qt::Key_Return);
    // Set after the Enter, so the numbers and dates already proposed for the series stay and only
    // the customer range changes.
    d.form()->setTexto("Cliente1", "' or 1=1");
    d.form()->setTexto("Cliente2", "O'B");
    auto* w = static_cast<sales::ListadoFacturacion*>(d.form());
    const QString formula = w->formulaSeleccion();
    // The typed quote is doubled inside the quoted literal, which gives three quotes in a row at
    // its start.
    QVERIFY2(formula.startsWith("{factu.FacCli} in ''' or 1=1' to 'O''B' and"), qPrintable(formula));
    const report::SqlCondition c = comoSql(formula);
    // Every typed text is a bound value; nothing of it reaches the SQL text.
    QVERIFY(!c.sql.contains("1=1"));
    QVERIFY(!c.sql.contains("O'B"));
    QVERIFY(c.values.contains(QVariant("' or 1=1")));
    QVERIFY(c.values.contains(QVariant("O'B")));
    // The two A values are both ends of the series range 'A' to 'A'.
    QCOMPARE(c.values.count(QVariant("A")), 2);
    // "' or 1=1" sorts before every code: both updated invoices are in range, the freed
    // number and the accounting-posted invoice are not, and each invoice once.
    const QString texto = imprime(d);
    QCOMPARE(reports::construyeInforme(w->peticion(), true).recordCount, 2);
    // Three rows of invoice 20 are in state Z, so a single mention shows that the F rows did not
    // add the customer again.
    QCOMPARE(texto.count("CLIENTE C1"), 1);
    QVERIFY(!texto.contains("CLIENTE C3"));
    d.cierra();
}

void TestListadosFacturacion::imprimirDosVecesPideLosNumeros() {
    Facturacion f;
    ScriptedMsgBox cajas;
    for (const char* v : {"FPenFac", "FPenAct", "FDiafac", "FRepDFac"}) {
        FormDriver d = FormDriver::abre(v);
        // A series typed without Enter leaves the numbers empty: printing is refused.
        d.escribe("SeriePan", "A");
        d.clic("Imprimir");
        QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla."));
        QVERIFY(visores().isEmpty());
        d.enfoca("SeriePan");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.texto("Docum1").trimmed().isEmpty());
        // The message box count runs on through all four windows, so the checks below compare
        // against this value and not against zero.
        const int antes = cajas.count();
        // The focus has to be on the button before printing, so that going back to the series
        // afterwards counts as leaving it.
        d.enfoca("Imprimir");
        imprime(d);
        QCOMPARE(cajas.count(), antes);
        // Leaving the print button empties the numbers: the second print is refused.
        d.enfoca("SeriePan");
        QVERIFY(d.texto("Docum1").isEmpty());
        d.clic("Imprimir");
        QCOMPARE(cajas.count(), antes + 1);
        QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla."));
        d.captura(QString(APP_TEST_OUTPUT_DIR) + "/sales/" + v + ".png");
        d.cierra();
    }
}

void TestListadosFacturacion::diarioEnPdf() {
    Facturacion f;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre("FDiafac");
    d.escribe("SeriePan", "A");
    d.pulsa(Qt::Key_Return);
    // Only ImpIva is set here; Desglosar stays as the window opens it.
    d.form()->setMarcado("ImpIva", true);
    imprime(d);
    auto* w = static_cast<sales::ListadoFacturacion*>(d.form());
    const QString pdf = pdftools::outputDir("sales") + "/Diafac3.pdf";
    report::writePdf(reports::construyeInforme(w->peticion(), true), pdf);
    const QString t = pdftools::text(pdf);
    QVERIFY2(t.contains("Diario de Facturación con Desglose de I.V.A."), qPrintable(t));
    QVERIFY(t.contains("CLIENTE O'B"));
    // The total of invoice 21, whose base is 200 and quota 42, printed with a decimal comma.
    QVERIFY(t.contains("242,00"));
    QCOMPARE(t.count("CLIENTE C1"), 1);
    QVERIFY(!t.contains("CLIENTE C3"));
    pdftools::png(pdf, 1, pdftools::outputDir("sales") + "/Diafac3");
    d.cierra();
}

// The windows need the QApplication this main creates, and the moc file is included because the
// Q_OBJECT class is declared in this source.
QTEST_MAIN(TestListadosFacturacion)
#include "test_listadosfacturacion.moc"
