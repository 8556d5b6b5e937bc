// The automatic-order window driven from the keyboard, the pending-order listings (formulas,
// messages, printed rows) and the windows from their menu entries.

#include <QtTest>

#include <QListWidget>

#include <QApplication>

#include "../reports/ReportsFixture.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "masters/FClien.h"
#include "purchases/Compras2.h"
#include "purchases/FEmiAPro.h"
#include "purchases/FPedAuto.h"
#include "purchases/ListadosPendientes.h"
#include "reports/CRXI.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/PdfTools.h"
#include "support/SmtpSink.h"
#include "reports/CorreoDocumento.h"
#include "platform/mail/ClienteCorreo.h"
#include "purchases/FQryDoc4.h"
#include <QTabWidget>
#include <QTemporaryFile>
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

// Pads to six places, so num(7) is five blanks and a 7. Document numbers are stored as text, and
// with equal widths "    12" sorts after "     3"; a number of more than six digits is not cut.
QString num(int n) { return QString::number(n).rightJustified(6, u' '); }
// Today with a two-digit year, the way the windows show their dates and the expiry formula writes
// them.
QString hoy() { return QDate::currentDate().toString("dd/MM/yy"); }

// Warehouse A with articles A1 (under minimum, references of P-01 and P-02) and A2 (fine);
// suppliers P-01, P-02 and O'B; series A (order counter 5); pending orders 3 (P-01, expected
// yesterday), 4 (P-02, expected today), 5 (O'B) and a received order 6.
struct Compras : fixture::DataFolder {
    // Fills the company's tables first and opens them for the application at the end, once the
    // rows are in.
    Compras() {
        const auto fila = [this](const char* t, const QVariantMap& v) { fixture::addRow(empresa, t, v); };
        fila("NomAlm", {{"NAlmCod", "A"}, {"NAlmNom", "CENTRAL"}});
        fila("Familias", {{"FamCod", "F1"}, {"FamNom", "FAMILIA UNO"}});
        // The counter says 5 while the orders below already reach 6. The order generated in
        // pedidosAutomaticosPorTeclado must therefore skip the numbers in use and take 7.
        fila("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerPPro", num(5)}, {"SerRF", "N"}});
        // The quote in O'B breaks SQL or a report formula that pastes the code in unquoted. It
        // also sorts before P-01, which makes O'B the start of the proposed supplier range.
        for (const char* p : {"P-01", "P-02", "O'B"})
            fila("Prove", {{"ProCod", p}, {"ProNom", QString("PROVEEDOR ") + p}, {"ProIva", "G"}});
        for (const char* a : {"A1", "A2"}) {
            fila("Articulo", {{"ArtCod", a}, {"ArtNom", QString("ARTICULO ") + a}, {"ArtFam", "F1"}});
            // A1 has 2 + 3 against a minimum of 10, which leaves the deficit of 5 that the
            // proposal must show; A2 has 50 + 3 and needs nothing.
            fila("Almacen", {{"AlmCod", "A"}, {"AlmArt", a}, {"AlmSer", "N"},
                             {"AlmSAct", QString(a) == "A1" ? 2.0 : 50.0}, {"AlmSPenR", 3.0},
                             {"AlmSMin", 10.0}, {"AlmPreU", 4.0}});
        }
        // The two price columns favour different suppliers: by RefPre P-01 is cheaper (8 against
        // 9), by RefPreB it is P-02 (9 against 10). The proposal must pick P-01 and still value
        // its line at 10.
        fila("RefPro", {{"RefArt", "A1"}, {"RefPro", "P-01"}, {"RefPre", 8.0}, {"RefPreB", 10.0}});
        fila("RefPro", {{"RefArt", "A1"}, {"RefPro", "P-02"}, {"RefPre", 9.0}, {"RefPreB", 9.0}});
        struct P { int n; const char* pro; const char* est; QDate prevista; };
        const QDate f = QDate::currentDate().addDays(-20);
        // Orders 5 and 6 have the same expected date and differ in state, so order 6 can be left
        // out of a listing of expired orders only because it is received.
        for (const P& p : {P{3, "P-01", "P", QDate::currentDate().addDays(-1)},
                           P{4, "P-02", "P", QDate::currentDate()},
                           P{5, "O'B", "P", QDate::currentDate().addDays(-3)},
                           P{6, "P-01", "A", QDate::currentDate().addDays(-3)}}) {
            fila("Cabece", {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", p.est}, {"CabSer", "A"},
                            {"CabPer", p.pro}, {"CabNum", num(p.n)}, {"CabFec", f}, {"CabPre", p.prevista}});
            // The description PEDIDO-n is the mark that the listing tests look for in the printed
            // text.
            fila("Histo", {{"HisTip", "P"}, {"HisDef", "P"}, {"HisEst", p.est}, {"HisLin", "PPR"},
                           {"HisTLin", "1"}, {"HisSer", "A"}, {"HisPer", p.pro}, {"HisDoc2", num(p.n)},
                           {"HisFec", f}, {"HisAlm", "A"}, {"HisRef", "A1"}, {"HisCan", 1.0},
                           {"HisImp", 10.0 * p.n}, {"HisDes", QString("PEDIDO-%1").arg(p.n)}});
        }
        db::AbreTablas();
    }
};

QList<reports::CRXI*> visores() {
    QList<reports::CRXI*> v;
    // Closed viewers may still be among the widgets, so hidden ones are passed over.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v << c;
    return v;
}

// Prints and returns the viewer's text (the viewer is closed again).
QString imprime(FormDriver& d, bool modal) {
    QString texto;
    // A modal viewer keeps the click from returning, so the code that reads and closes it is set
    // up beforehand. A viewer that is not modal is looked for after the click. If none opens, the
    // text stays empty.
    if (modal)
        FormDriver::cuandoAbraModal([&texto](FormDriver& m) {
            texto = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
            m.cierra();
        });
    d.clic("Imprimir");
    if (!modal)
        for (reports::CRXI* v : visores()) {
            // Read before the viewer is unloaded. With several viewers open, all are closed and
            // the text of the last one remains.
            texto = v->visor()->document().plainText();
            v->descargar();
        }
    return texto;
}

// Reads one column of the proposal row for A1. The result is -1 when there is no such row, which
// the test also uses to see that the row has gone.
double pedido(Compras& c, const char* campo) {
    dao::Recordset rs = c.empresa.openRecordset("SELECT * FROM Pedidos WHERE PedArt = 'A1'");
    return rs.eof() ? -1 : rs[campo].toDouble();
}

} // namespace

class TestCompras2Ventanas : public QObject {
    Q_OBJECT

private slots:
    // The tests open windows by name, so the forms and the common behaviour are registered once,
    // before the first test runs.
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        purchases::registraFormulariosCompras2();
        masters::registraFormularios();
        shell::instalaAvisosMotor();
    }
    void pedidosAutomaticosPorTeclado();
    void listadosPendientes_data();
    void listadosPendientes();
    void listadosMensajes();
    void etiquetasDeEntrada();
    void emisionAlbaranes();
    void consultaDocumentos();
    void ventanasDesdeElMenu();
};

// Follows one proposal from start to end: ranges, grid edits, supplier look-up, duplicate check
// and the order generated from it. Each step works on the state the previous one left, so moving a
// step changes the figures expected further down.
void TestCompras2Ventanas::pedidosAutomaticosPorTeclado() {
    Compras c;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre("FPedAuto");
    QCOMPARE(d.texto("Familia1"), QString());
    QCOMPARE(d.texto("Familia2"), QString("F1"));
    QCOMPARE(d.texto("Fecha1"), hoy());
    // Typed in lower case on purpose: the name CENTRAL that appears after Enter shows that
    // warehouse A was found.
    d.escribe("Almacen1", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Nombre1"), QString("CENTRAL"));
    QCOMPARE(d.foco(), QString("Familia1"));
    // These two Enters accept the family range as proposed, from empty to F1, and end in the
    // proposal.
    d.pulsa(Qt::Key_Return);
    d.pulsa(Qt::Key_Return);
    // The proposal: A1 only, deficit 5 from the cheaper P-01 at its gross price.
    auto* rejilla = d.control<forms::Rejilla>("TDBGPed");
    QVERIFY(rejilla->isEnabled());
    QCOMPARE(rejilla->numeroFilas(), 1);
    QCOMPARE(rejilla->valor(0, "PedPro").toString(), QString("P-01"));
    QCOMPARE(pedido(c, "PedDef"), 5.0);
    // While the proposal is being edited, the range that produced it cannot be changed.
    QVERIFY(!d.habilitado("Almacen1"));

    // "1.5" typed as the deficit is stored as 1,5 and the net follows.
    QVERIFY(rejilla->escribeCelda(0, 6, "1.5"));
    QCOMPARE(pedido(c, "PedDef"), 1.5);
    // 1.5 times 10, the RefPreB price of P-01.
    QCOMPARE(pedido(c, "PedNet"), 15.0);
    // An unknown supplier: the message, the edit cancelled.
    QVERIFY(!rejilla->escribeCelda(0, 7, "pzz"));
    QCOMPARE(cajas.lastPrompt(), QString("Este Proveedor no existe. Pulse una tecla. "));
    QCOMPARE(rejilla->valor(0, "PedPro").toString(), QString("P-01"));
    // A known one in lower case is stored upper-cased.
    QVERIFY(rejilla->escribeCelda(0, 7, "p-02"));
    QCOMPARE(rejilla->valor(0, "PedPro").toString(), QString("P-02"));
    // "P-0?" opens the supplier look-up; what is chosen there becomes the value.
    bool abierta = false;
    // Set up before the edit, because the look-up is modal and the edit does not return until it
    // closes. The chosen code travels through the session, so it has to be stored there before the
    // window is closed.
    FormDriver::cuandoAbraModal([&abierta](FormDriver& m) {
        abierta = true;
        db::sesion().CodigoElegido = "P-01";
        m.cierra();
    });
    rejilla->escribeCelda(0, 7, "P-0?");
    QVERIFY(abierta);
    // Back on P-01, which is why the order generated below is looked for under that supplier.
    QCOMPARE(rejilla->valor(0, "PedPro").toString(), QString("P-01"));
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FPedAuto.png");
    // The current row stored again as a new one: the duplicate message, nothing added.
    rejilla->setFilaActual(0);
    // Called on the form directly, with row 0 made current first, since it is the current row that
    // is stored again.
    static_cast<purchases::FPedAuto*>(d.form())->AgregarRegistro(false);
    QCOMPARE(cajas.lastPrompt(), QString("Esta Referencia ya existe. No pueden duplicarse. Pulse una tecla. "));
    QCOMPARE(rejilla->numeroFilas(), 1);

    // Esc leaves the grid for the generation frame.
    // (The first key after the proposal only gives the grid the focus.)
    rejilla->setFocus();
    d.pulsa(Qt::Key_Right);
    d.pulsa(Qt::Key_Escape);
    QVERIFY(d.visible("Frame1"));
    QCOMPARE(d.foco(), QString("Prove1"));
    // Enter passes over the supplier range as it stands, and the focus goes on to the dates.
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("Fecha1"));
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("cmnOK"));
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FPedAuto-generacion.png");
    // Generating hides the frame and returns to the first box, ready for another proposal.
    d.clic("cmnOK");
    QVERIFY(!d.visible("Frame1"));
    QCOMPARE(d.foco(), QString("Almacen1"));
    // The number is compared as padded text; a plain "7" would not match the stored value.
    dao::Recordset cab = c.empresa.openRecordset(
        "SELECT CabNum, CabTot FROM Cabece WHERE CabPer = 'P-01' AND CabEst = 'P' AND CabNum = ?",
        {num(7)});  // 5 is taken: the next free number
    QVERIFY(!cab.eof());
    // The total confirms the edited quantity: 1.5 at 10 gives 15, where the original deficit of 5
    // would have given 50.
    QCOMPARE(cab["CabTot"].toDouble(), 15.0);
    // Here -1 means that the row has left the proposal once it became an order.
    QCOMPARE(pedido(c, "PedDef"), -1.0);
    d.cierra();
}

// In each row, orden is the sort option, -1 for the window that has none, and tipo is 0 for the
// detailed listing and 1 for the summary. An empty listados means that the printed orders are not
// checked one by one, not that the listing should be empty.
void TestCompras2Ventanas::listadosPendientes_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("orden");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("informe");
    QTest::addColumn<QStringList>("listados");
    // Received order 6 never; order 4 expected today is not expired; O'B's own orders by its
    // quoted code.
    const QStringList todos{"PEDIDO-3", "PEDIDO-4", "PEDIDO-5"};
    QTest::newRow("proveedor desglosado") << "FLisPPro" << 0 << 0 << "penrdesg.rpt" << todos;
    QTest::newRow("proveedor resumido") << "FLisPPro" << 0 << 1 << "penrresu.rpt" << QStringList{};
    QTest::newRow("articulo desglosado") << "FLisPPro" << 1 << 0 << "recartfd.rpt" << QStringList{};
    QTest::newRow("articulo resumido") << "FLisPPro" << 1 << 1 << "recartfr.rpt" << QStringList{};
    QTest::newRow("fecha desglosado") << "FLisPPro" << 2 << 0 << "recfecad.rpt" << QStringList{};
    QTest::newRow("fecha resumido") << "FLisPPro" << 2 << 1 << "recfecar.rpt" << QStringList{};
    // Order 3 was expected yesterday and order 5 three days ago, so both are expired.
    QTest::newRow("caducados desglosado") << "FPprCad" << -1 << 0 << "pprcadd.rpt"
                                         << QStringList{"PEDIDO-3", "PEDIDO-5"};
    QTest::newRow("caducados resumido") << "FPprCad" << -1 << 1 << "pprcadr.rpt" << QStringList{};
}

void TestCompras2Ventanas::listadosPendientes() {
    QFETCH(QString, nombre);
    QFETCH(int, orden);
    QFETCH(int, tipo);
    QFETCH(QString, informe);
    QFETCH(QStringList, listados);
    Compras c;
    ScriptedMsgBox cajas;
    // The active program is set in the session before its window is opened.
    db::sesion().ProgramaActivo = nombre == "FLisPPro" ? "PLISPPRO" : "PPPRCAD";
    FormDriver d = FormDriver::abre(nombre);
    auto* f = static_cast<reports::ListadoPendientes*>(d.form());
    // First and last supplier code in sort order, so the proposed range already covers all three
    // suppliers.
    QCOMPARE(d.texto("Prove1"), QString("O'B"));
    QCOMPARE(d.texto("Prove2"), QString("P-02"));
    // Enter on the series proposes the pending orders' numbers and dates.
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    // From 3 to 5: the received order 6 does not widen the range.
    QCOMPARE(d.texto("Docum1"), num(3));
    QCOMPARE(d.texto("Docum2"), num(5));
    d.form()->setTexto("Fecha1", "01/01/20");
    d.form()->setTexto("Fecha2", "31/12/29");
    // Skipped at -1, since FPprCad has no TipoOrd option to choose.
    if (orden >= 0) forms::eligeOpcion(d.form(), "TipoOrd", orden);
    forms::eligeOpcion(d.form(), "TipoLis", tipo);
    // FLisPPro shows its viewer as a modal window and FPprCad does not, so the text is collected
    // in two ways.
    const QString texto = imprime(d, nombre == "FLisPPro");
    // The leading slash makes the whole file name match, not just its ending.
    QVERIFY2(f->peticion().ArchivoInforme.endsWith("/" + informe), qPrintable(f->peticion().ArchivoInforme));
    const QString formula = f->peticion().FormulaSeleccion;
    // Typed codes are quoted formula literals: O'B's quote doubled.
    QVERIFY2(formula.contains("in 'O''B' to 'P-02'"), qPrintable(formula));
    // Strictly earlier than today, which is what keeps order 4, expected today, out of the expired
    // listing.
    if (nombre == "FPprCad")
        QVERIFY(formula.endsWith(" and {Cabece.CabPre} < cdate('" + hoy() + "')"));
    // Checks both directions: an expected order must be printed and the others must not. For the
    // expired listing, PEDIDO-4 has to be missing.
    for (const char* p : {"PEDIDO-3", "PEDIDO-4", "PEDIDO-5"})
        if (!listados.isEmpty()) QVERIFY2(texto.contains(p) == listados.contains(p), qPrintable(QString(p) + "\n" + formula));
    // Holds for the eight listings, including those whose orders are not checked above.
    QVERIFY(!texto.contains("PEDIDO-6"));
    QCOMPARE(cajas.count(), 0);
    d.cierra();
}

void TestCompras2Ventanas::listadosMensajes() {
    Compras c;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre("FLisPPro");
    // Printed straight after opening, with the document range still to be filled: the general
    // message comes up.
    d.clic("Imprimir");
    QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla."));
    struct Caso { int orden; const char* caja; const char* mensaje; };
    // Each case empties one end of the range its sort depends on: suppliers for option 0, articles
    // for option 1.
    for (const Caso& k : {Caso{0, "Prove1", "Para ordenar el listado por Proveedores debe introducir valores en los rangos de pantalla."},
                          Caso{1, "Articulo2", "Para ordenar el listado por Artículos debe introducir valores en los rangos de pantalla."}}) {
        // With the document range filled, the general message no longer applies and the one about
        // the sort can appear.
        d.form()->setTexto("Docum1", num(1));
        d.form()->setTexto("Docum2", num(9));
        // Kept and put back after the check, so that the next case starts with a single empty box.
        const QString antes = d.texto(k.caja);
        d.form()->setTexto(k.caja, "");
        forms::eligeOpcion(d.form(), "TipoOrd", k.orden);
        d.clic("Imprimir");
        QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(k.mensaje));
        d.form()->setTexto(k.caja, antes);
    }
    // None of the refused prints may have opened a viewer.
    QVERIFY(visores().isEmpty());
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FLisPPro.png");
    d.cierra();
    FormDriver e = FormDriver::abre("FPprCad");
    // The driver gives null for a control the window lacks: the expired listing has neither an
    // article range nor a sort option.
    QVERIFY(!e.control("Articulo1"));
    QVERIFY(!e.control("TipoOrd", 0));
    e.clic("Imprimir");
    QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla."));
    e.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FPprCad.png");
    e.cierra();
}

namespace {

// Supplier delivery notes of series B: 21 (P-01, no lines), 22 (P-01: 3 units "EP", 2,5 units
// "EP" of an article without warehouse row, one line of another movement), 23 (P-02, dated
// outside the range).
void albaranes(Compras& c) {
    const auto fila = [&c](const char* t, const QVariantMap& v) { fixture::addRow(c.empresa, t, v); };
    fila("Series", {{"SerCod", "B"}, {"SerRF", "N"}});
    fixture::addRow(c.empresa, "Almacen", {{"AlmCod", "A"}, {"AlmArt", "A3"}, {"AlmPreV", 0.0}});
    // Gives A1 a warehouse price different from the 7 on its delivery line, so the label shows
    // which of the two was used.
    c.empresa.execute("UPDATE Almacen SET AlmPreV = 12.5 WHERE AlmArt = 'A1'");
    struct N { int n; const char* pro; QDate fecha; };
    const QDate f(2026, 3, 10);
    // Note 21 has a header and no lines, and comes before 22: a walk that stopped there would give
    // no labels at all. Note 23 is dated 10 March 2025.
    for (const N& x : {N{21, "P-01", f}, N{22, "P-01", f}, N{23, "P-02", f.addYears(-1)}})
        fila("Cabece", {{"CabTip", "P"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "B"},
                        {"CabPer", x.pro}, {"CabNum", num(x.n)}, {"CabFec", x.fecha}});
    struct L { int n; const char* pro; const char* ref; double can; double pre; const char* mov; };
    // The lines carry the date f, even the one of note 23. What puts that note outside the 2026
    // range is the date in its header.
    for (const L& l : {L{22, "P-01", "A1", 3, 7, "EP"}, L{22, "P-01", "SINALM", 2.5, 9, "EP"},
                       L{22, "P-01", "A2", 4, 1, "SA"}, L{23, "P-02", "A1", 5, 1, "EP"}})
        fila("Histo", {{"HisTip", "P"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                       {"HisTLin", "1"}, {"HisSer", "B"}, {"HisPer", l.pro}, {"HisDoc2", num(l.n)}, {"HisDoc1", num(9)},
                       {"HisFec", f}, {"HisAlm", "A"}, {"HisRef", l.ref}, {"HisCan", l.can},
                       {"HisPre", l.pre}, {"HisTMov", l.mov}});
}

// Lists the stored labels by IdEti, one text per row in the form article=price/EtiPro/EtiCli/user,
// so a single comparison covers content, number and order.
QStringList etiquetas(Compras& c) {
    QStringList r;
    for (dao::Recordset rs = c.empresa.openRecordset(
             "SELECT EtiRef, EtiPre, EtiPro, EtiCli, EtiUsu FROM EtiArt ORDER BY IdEti");
         !rs.eof(); rs.moveNext())
        r << rs["EtiRef"].toString() + "=" + QString::number(rs["EtiPre"].toDouble()) + "/" +
                 rs["EtiPro"].toString() + "/" + rs["EtiCli"].toString() + "/" + rs["EtiUsu"].toString();
    return r;
}

} // namespace

// One label per unit received: 3 units give three, 2,5 give two (halves to the even number),
// other movements none; a note without lines does not end the walk; dates compared as dates.
void TestCompras2Ventanas::etiquetasDeEntrada() {
    Compras c;
    albaranes(c);
    ScriptedMsgBox cajas;
    // A label left from earlier work of the same user, under another EtiPro. The exact list
    // compared below has no VIEJA, so preparing labels must remove it.
    fixture::addRow(c.empresa, "EtiArt", {{"EtiUsu", "PEPE"}, {"EtiPro", "PRECIO"}, {"EtiRef", "VIEJA"}});
    const engine::RangoEtiquetas r{"B", "P-01", "P-02", num(1), num(99), QDate(2026, 1, 1),
                                   QDate(2026, 12, 31)};
    // 3 units of A1 and 2.5 of SINALM rounded to 2 make 5. The 4 units of A2 belong to another
    // movement, and the 5 of note 23 fall outside the dates.
    QCOMPARE(engine::PreparaEtiquetasEntrada(r), 5);
    // A1 takes the 12.5 of its warehouse row; SINALM has no such row and takes the 9 of its
    // delivery line.
    const QString a1 = "A1=12.5/EMIINT/EMIINT/PEPE", sin = "SINALM=9/EMIINT/EMIINT/PEPE";
    QCOMPARE(etiquetas(c), (QStringList{a1, a1, a1, sin, sin}));
    QCOMPARE(cajas.count(), 0);
    // Messages: no note at or after the start; the first one outside the supplier range.
    engine::RangoEtiquetas fuera = r;
    fuera.serie = "Z";
    QCOMPARE(engine::PreparaEtiquetasEntrada(fuera), 0);
    QCOMPARE(cajas.lastPrompt(), QString("No existen Documentos en esta Serie."));
    fuera = r;
    // With the ends swapped no supplier fits: the first note found belongs to P-01, before the
    // start P-02, and the second message appears.
    fuera.persona1 = "P-02";
    fuera.persona2 = "P-01";
    QCOMPARE(engine::PreparaEtiquetasEntrada(fuera), 0);
    QCOMPARE(cajas.lastPrompt(), QString("No Existen Documentos Pendientes."));
    // The five labels of the first run are gone, although the later runs prepared none.
    QCOMPARE(etiquetas(c), QStringList{});
}

// Prints twice from the same window: first the labels and then the delivery notes. The model
// chosen in the file list decides which tables are filled and which selection formula goes to the
// report.
void TestCompras2Ventanas::emisionAlbaranes() {
    Compras c;
    albaranes(c);
    ScriptedMsgBox cajas;
    db::sesion().ProgramaActivo = "PEMIAPRO";
    FormDriver d = FormDriver::abre("FEmiAPro");
    auto* f = static_cast<purchases::FEmiAPro*>(d.form());
    QVERIFY(d.marcado("Option1"));
    QCOMPARE(f->modeloElegido(), QString("Normal.APr"));
    // Nothing has been typed yet, so the default model alone is not enough to print.
    d.clic("Imprimir");
    QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla y seleccione el modelo."));
    // The option switch lists the label models (the article labels' "*.ear" too, the folder
    // ignoring case); "Normal.Ear" is picked in the list.
    d.clic("Option2");
    auto* modelos = d.control<forms::ListaFicheros>("File1");
    QStringList ficheros;
    for (int i = 0; i < modelos->count(); ++i) ficheros << modelos->item(i)->text();
    QVERIFY2(ficheros.contains("Normal.Ear") && !ficheros.contains("Normal.APr"), qPrintable(ficheros.join(',')));
    // Chosen by the arrow keys, as a user does.
    d.enfoca("File1");
    d.pulsa(Qt::Key_Home);
    // Home puts the list on its first entry, so as many Down presses as the model's index land on
    // it: none for index 0, two for index 2.
    for (int i = 0; i < ficheros.indexOf("Normal.Ear"); ++i) d.pulsa(Qt::Key_Down);
    QCOMPARE(f->modeloElegido(), QString("Normal.Ear"));
    d.escribe("SeriePan", "b");
    d.pulsa(Qt::Key_Return);
    // Proposed from the received lines: note 21 has none.
    QCOMPARE(d.texto("Docum1"), num(22));
    // Note 23 is proposed as well, since its line belongs to the series; the dates set further
    // down are what exclude it.
    QCOMPARE(d.texto("Docum2"), num(23));
    // Only a confirmed supplier box moves the delivery-note range.
    const QString hasta = f->proveedorHasta();
    // Typing alone leaves proveedorHasta() at its old value; the check after Enter sees it change.
    d.escribe("Prove2", f->proveedorDesde());
    QCOMPARE(f->proveedorHasta(), hasta);
    d.pulsa(Qt::Key_Return);
    QCOMPARE(f->proveedorHasta(), f->proveedorDesde());
    // The full supplier range is put back and confirmed again, because the prints below depend on
    // it.
    d.escribe("Prove2", hasta);
    d.pulsa(Qt::Key_Return);
    QCOMPARE(f->proveedorHasta(), hasta);
    // The year 2026 takes in note 22 and leaves out note 23.
    f->setTexto("Fecha1", "01/01/26");
    f->setTexto("Fecha2", "31/12/26");
    QString texto;
    FormDriver::cuandoAbraModal([&texto](FormDriver& m) {
        texto = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
        m.cierra();
    });
    d.clic("Imprimir");
    // EMIINT is the value the prepared labels carry in EtiPro, so the report picks this user's
    // labels for this job.
    QCOMPARE(f->peticion().FormulaSeleccion,
             QString("{EtiArt.EtiUsu} in 'PEPE' to 'PEPE' and {EtiArt.EtiPro} = 'EMIINT'"));
    // One label for each of the three units of A1, counted by the article name printed on them.
    QVERIFY2(texto.count("ARTICULO A1") == 3, qPrintable(texto));
    // The delivery notes themselves through the model.
    d.clic("Option1");
    // Widened to start at 21, so that the note without lines is included in this print.
    f->setTexto("Docum1", num(21));
    f->setTexto("Docum2", num(23));
    FormDriver::cuandoAbraModal([&texto](FormDriver& m) {
        texto = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
        m.cierra();
    });
    d.clic("Imprimir");
    // The delivery notes are read from another table than the labels, again limited to the user's
    // own rows.
    QCOMPARE(f->peticion().FormulaSeleccion, QString("{CabAux.AuxUsu} in 'PEPE' to 'PEPE'"));
    QVERIFY2(texto.contains("ALBARÁN") && texto.contains("B/22"), qPrintable(texto));
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FEmiAPro.png");
    d.cierra();
}

// The supplier-document query: both lists of one supplier (a quote in its code), the PDF of
// the chosen order in the documents folder, the mail through the user's server, re-sorting,
// the order editor opened on the chosen order, the missing-address message.
void TestCompras2Ventanas::consultaDocumentos() {
    EmpresaPrueba emp;
    ScriptedMsgBox cajas;
    emp.proveedor("P-01", "PROVEEDOR UNO");
    emp.proveedor("O'B", "PROVEEDOR COMILLA");
    emp.serie("A", "SERIE A");
    const QDate f(2026, 3, 10);
    struct D { const char* pro; const char* def; int n; double tot; };
    // Two orders of P-01 with different amounts allow the sort to be seen. Its delivery note has
    // the highest amount, 400, and would come first if a sort let it into the orders list.
    for (const D& d : {D{"P-01", "P", 12, 120.0}, D{"P-01", "P", 3, 30.0}, D{"P-01", "A", 40, 400.0},
                       D{"O'B", "P", 7, 70.0}, D{"O'B", "A", 8, 80.0}})
        emp.fila("Cabece", {{"CabTip", "P"}, {"CabDef", d.def}, {"CabEst", d.def}, {"CabSer", "A"},
                            {"CabPer", d.pro}, {"CabNum", num(d.n)}, {"CabFec", f}, {"CabTot", d.tot}});
    emp.fila("Histo", {{"HisTip", "P"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PPR"}, {"HisTLin", "1"},
                       {"HisSer", "A"}, {"HisPer", "P-01"}, {"HisDoc2", num(12)}, {"HisFec", f},
                       {"HisRef", "TORNILLO-12"}, {"HisDes", "TORNILLOS DEL DOCE"}, {"HisCan", 10.0},
                       {"HisPre", 12.0}, {"HisImp", 120.0}});
    // The mail server is this machine. Port 25 is replaced by the port of the test server just
    // before sending.
    db::sesion().dbAcceso.execute(
        "UPDATE Usuario SET UseCtaMail = 'compras@empresa.es', UseServerMail = '127.0.0.1', UsePort = '25', "
        "UseUseMail = '', UseClaMail = '' WHERE UseCod = ?", {db::sesion().UsuarioActual});

    // The query takes its supplier from the session, so the values are set before it opens. Class
    // and series are cleared so that nothing from an earlier window remains there.
    auto abre = [](const QString& proveedor) {
        db::Sesion& s = db::sesion();
        s.TipoDocumento = "P";
        s.ClaseDocumento.clear();
        s.SerieDocumento.clear();
        s.PersonaDocumento = proveedor;
        return FormDriver::abre("FQryDoc4");
    };
    {
        // A code with a quote lists its own documents.
        FormDriver d = abre("O'B");
        auto* g1 = d.control<forms::Rejilla>("TDBGrid1");
        auto* g2 = d.control<forms::Rejilla>("TDBGrid2");
        QCOMPARE(g1->numeroFilas(), 1);
        QCOMPARE(g1->valor(0, "CabNum").toString(), num(7));
        QCOMPARE(g2->numeroFilas(), 1);
        QCOMPARE(g2->valor(0, "CabNum").toString(), num(8));
        d.cierra();
    }
    FormDriver d = abre("P-01");
    auto* q = static_cast<purchases::FQryDoc4*>(d.form());
    auto* g1 = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(g1->numeroFilas(), 2);
    QCOMPARE(q->modeloElegido(), QString("Normal.Ppr"));
    // Re-sorting by amount, descending, keeps the orders in the orders tab.
    g1->setColumnaActual(6);
    // Sorts by the current column, 6, downwards: order 12 with 120 goes ahead of order 3 with 30.
    // The other button, used below, sorts the second list.
    d.pulsaBoton("Toolbar1", 2);
    QCOMPARE(g1->numeroFilas(), 2);
    QCOMPARE(g1->valor(0, "CabNum").toString(), num(12));
    auto* tabs = d.control<QTabWidget>("SSTab1");
    tabs->setCurrentIndex(1);
    // Each tab has its own model, so changing the tab also changes what would be printed.
    QCOMPARE(q->modeloElegido(), QString("Normal.APr"));
    auto* g2 = d.control<forms::Rejilla>("TDBGrid2");
    g2->setColumnaActual(3);
    d.pulsaBoton("Toolbar1", 1);
    QCOMPARE(g2->numeroFilas(), 1);
    QCOMPARE(g2->valor(0, "CabNum").toString(), num(40));
    tabs->setCurrentIndex(0);

    // Order 12 chosen: no address first, then the mail through the user's server.
    g1->setFilaActual(0);
    g1->setFocus();
    // Enter on the row makes order 12 the chosen one and enables the send button.
    d.pulsa(Qt::Key_Return);
    QCOMPARE(db::sesion().NumeroPasado, num(12));
    QVERIFY(d.habilitado("cmnSend2"));
    d.form()->setTexto("Correo", "");
    d.clic("cmnSend2");
    QCOMPARE(cajas.lastPrompt(), QString("No existe correo electrónico definido. "));
    const QString pdf = q->ficheroPDF();
    // The name joins the supplier without its hyphen, the series and the padded number.
    QVERIFY2(pdf.endsWith("/P01-A    12.PDF"), qPrintable(pdf));
    // The address is checked before the document is produced, so the refused send leaves no PDF
    // behind.
    QVERIFY(!QFile::exists(pdf));

    SmtpSink::Opciones sinTls;
    sinTls.startTls = false;
    SmtpSink sink(sinTls);
    const quint16 puerto = sink.puerto();
    // Sends the mail to the port the test server was given, and limits the wait to 10 seconds so
    // that a failed connection does not hold up the test.
    reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
        sv.puerto = puerto;
        sv.segundosLimite = 10;
    });
    d.form()->setTexto("Correo", "pedidos@proveedor.es");
    d.form()->setTexto("Asunto", "NUESTRO PEDIDO 12");
    d.form()->setTexto("Libro", "Adjuntamos el pedido.");
    d.clic("cmnSend2");
    // Removed before the checks: a failed check leaves the function at once, and the setting would
    // stay in force for the tests that follow.
    reports::setAjusteServidorCorreo({});
    QVERIFY2(sink.esperaMensajes(1), qPrintable(cajas.transcript()));
    QVERIFY(QFile::exists(pdf));
    QVERIFY2(pdftools::text(pdf).contains("TORNILLOS DEL DOCE"), qPrintable(pdftools::text(pdf)));
    const auto recibido = sink.recibidos()[0];
    QCOMPARE(recibido.para, QStringList{"pedidos@proveedor.es"});
    QCOMPARE(recibido.de, QString("compras@empresa.es"));
    const QString mensaje = QString::fromUtf8(recibido.datos);
    QVERIFY(mensaje.contains("NUESTRO PEDIDO 12"));
    // The attachment has a fixed name, different from the name of the file in the documents
    // folder.
    QVERIFY(mensaje.contains("DOCUMEN.PDF"));
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/purchases/FQryDoc4.png");

    // "Gestión de Pedidos" opens the order editor on the chosen order.
    QString abierto;
    // An empty form stands in for the order editor: the test is about what the query passes on
    // through the session, not about the editor.
    forms::registraFormulario("FPedPro", [] { return new forms::FormBase("FPedPro"); });
    FormDriver::cuandoAbraModal([&abierto](FormDriver& m) {
        const db::Sesion& s = db::sesion();
        abierto = s.ProgramaActivo + "|" + s.SeriePasada + "|" + s.ProveedorPasado + "|" + s.NumeroPasado;
        m.cierra();
    });
    d.clic("Pedido");
    // Taken out before the comparison, so that it does not remain registered if the comparison
    // fails.
    forms::olvidaFormulario("FPedPro");
    QCOMPARE(abierto, "PPEDPRO|A|P-01|" + num(12));
    d.cierra();
    // Closing the query clears the chosen order from the session.
    QCOMPARE(db::sesion().NumeroPasado, QString());

    // From the supplier card: its documents, its e-mail address proposed.
    emp.base().execute("UPDATE Prove SET ProEMail = 'uno@proveedor.es' WHERE ProCod = 'P-01'");
    // Opened after the address has been stored, so the card works with the updated supplier.
    FormDriver card = FormDriver::abre("FProve");
    card.escribe("ProCod", "P-01");
    card.pulsa(Qt::Key_Return);
    QVERIFY(card.habilitado("Documentos"));
    QString visto;
    FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
        auto* g = m.control<forms::Rejilla>("TDBGrid1");
        // The supplier and the address must have come along from the card, and the orders list
        // must hold the two orders of P-01.
        visto = m.form()->nombre() + "|" + db::sesion().PersonaDocumento + "|" + m.texto("Correo") + "|" +
                QString::number(g->numeroFilas());
        m.cierra();
    });
    card.clic("Documentos");
    QCOMPARE(visto, QString("FQryDoc4|P-01|uno@proveedor.es|2"));
    card.cierra();
}

// Each window from its menu entry holds one process of the user while open.
void TestCompras2Ventanas::ventanasDesdeElMenu() {
    // A test that failed halfway may have left windows open; they are closed before the
    // application is started with its own data.
    for (forms::FormBase* f : forms::formulariosAbiertos()) f->descargar();
    QCoreApplication::processEvents();
    ArranquePrueba a;
    QVERIFY2(a.instala(), qPrintable(a.error()));
    ScriptedMsgBox cajas;
    // The sign-in is prepared before arranca(), which has to get through it to return the menu.
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    shell::fMenu* menu = a.arranca();
    QVERIFY2(menu, qPrintable(cajas.transcript()));
    menu->refrescaDisponibles();
    for (const auto& [entrada, nombre] : {std::pair{"LisPedPenRec", "FLisPPro"},
                                          std::pair{"LisPedProCad", "FPprCad"},
                                          std::pair{"PedEmiAlbPro", "FEmiAPro"}}) {
        QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);
        menu->ejecutaEntrada(entrada);
        forms::FormBase* f = forms::formularioAbierto(nombre);
        QVERIFY2(f, nombre);
        // One entry while the window is open and none once it is unloaded. The next window of the
        // loop depends on that, as it again expects exactly one.
        QCOMPARE(a.filasLisErr("VUDEDU"), 1);
        QVERIFY(f->descargar());
        QCoreApplication::processEvents();
        QCOMPARE(a.filasLisErr("VUDEDU"), 0);
    }
    // The automatic orders are modal.
    bool abierta = false;
    // ejecutaEntrada() does not return while the window is open, so the process entry has to be
    // counted from inside this callback.
    FormDriver::cuandoAbraModal([&](FormDriver& m) {
        abierta = m.form()->nombre() == "FPedAuto";
        QCOMPARE(a.filasLisErr("VUDEDU"), 1);
        m.cierra();
    });
    QVERIFY(menu->accionMenu("AutoPed")->isEnabled());
    menu->ejecutaEntrada("AutoPed");
    // Without this check, an entry that opened nothing would pass, since the callback would not
    // have run.
    QVERIFY(abierta);
    QCoreApplication::processEvents();
    QCOMPARE(a.filasLisErr("VUDEDU"), 0);
}

QTEST_MAIN(TestCompras2Ventanas)
#include "test_compras2_ventanas.moc"
