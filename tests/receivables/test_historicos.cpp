// Receivables history listings and the unpaid-invoice letters: the remittance list, the rows
// each window and option selects (against a table written by hand, codes with quotes
// included), the keys of the skeleton, the printed PDF, and every window from its menu entry.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

#include "../reports/ReportsFixture.h"
#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "receivables/FCobros.h"
#include "receivables/HistoricosCobro.h"
#include "receivables/ListaRemesas.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

using namespace receivables;

namespace {

// Fills one company with a handful of customers, collections, invoices, settlements and receipts,
// and checks what the history windows print from it against row lists written by hand. A test
// builds Cartera, opens a window through FormDriver, types the ranges with rangos, picks an option
// and calls imprime, which clicks the print button and takes the document out of the viewer;
// compruebaFilas then compares rows. The limit date below is both typed into the windows and used
// to derive due dates, so fixture and boxes move together. The tests share db::sesion(), whose
// ProgramaActivo some of them set before opening a window.
const QDate kTope(2026, 6, 15);

// Pads to six places with blanks on the left, so 15 becomes four blanks and 15. Table rows and the
// expected box texts both use it; a number without the padding would not compare equal.
QString num(int n) { return QString::number(n).rightJustified(6, u' '); }

// Customers C1 "O'BRIEN" (zone Z1, bank B1) and C2 (zone Z2); collections R01..R06 of series A
// in several states and remittances; invoices 71..73, settlements 81..84 of agent A1, receipts
// 91 and 92.
struct Cartera : fixture::DataFolder {
    // Must run before a window is opened, because the opening values of the customer, zone and
    // bank boxes are expected to come from these rows.
    Cartera() {
        const auto fila = [this](const char* t, const QVariantMap& v) { fixture::addRow(empresa, t, v); };
        fila("Clientes", {{"CliCod", "C1"}, {"CliNom", "O'BRIEN"}, {"CliZon", "Z1"}, {"CliDni", "B12345678"},
                          {"CliPais", "E"}, {"CliCriterio", "N"}, {"CliDom", "C/ MAYOR, 1"}, {"CliPob", "LEÓN"}});
        fila("Clientes", {{"CliCod", "C2"}, {"CliNom", "PÉREZ"}, {"CliZon", "Z2"}, {"CliPais", "E"},
                          {"CliCriterio", "N"}});
        // Two codes of each kind let a test tell the empty lower box from the upper box, which
        // proposes the last code, Z2 or B2.
        for (const char* z : {"Z1", "Z2"}) fila("Zonas", {{"ZonCod", z}, {"ZonNom", QString("ZONA ") + z}});
        for (const char* b : {"B1", "B2"}) fila("Bancos", {{"BanCod", b}, {"BanNom", QString("BANCO ") + b}});
        fila("Agentes", {{"AgeCod", "A1"}, {"AgeNom", "AGENTE UNO"}});
        fila("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
        // Lies inside the year 2026 that rangos types; the one collection dated 31/12/2025 falls a
        // day before that range.
        const QDate f(2026, 3, 10);
        struct C { const char* rec; const char* cli; const char* ban; const char* est; QDate vto; QDate fec; const char* rem; };
        // Due dates are set around the limit of 15 June 2026: R01 falls on it, R02 on the 16th,
        // R03 on the 10th. R06 was due on 1 June and is unpaid too, but its own date is
        // 31/12/2025, so the date range alone must keep it out.
        const C cobros[] = {
            {"R01", "C1", "B1", "I", kTope, f, ".."},
            {"R02", "C1", "B1", "I", kTope.addDays(1), f, "REM1"},
            {"R03", "C1", "B1", "I", kTope.addDays(-5), f, "REM1"},
            {"R04", "C2", "B2", "C", kTope, f, "A'B"},
            {"R05", "C2", "B2", "Z", kTope, f, ".."},
            {"R06", "C1", "B1", "I", kTope.addDays(-14), QDate(2025, 12, 31), ".."},
        };
        // The invoices run from 15 for R01 to 20 for R06. teclasDelEsqueleto expects exactly these
        // two ends when the series proposes its number range.
        int n = 15;
        for (const C& c : cobros)
            fila("Cobros", {{"CobCli", c.cli}, {"CobBan", c.ban}, {"CobSer", "A"}, {"CobFac", num(n++)},
                            {"CobFec", c.fec}, {"CobNet", 300.0}, {"CobRec", c.rec}, {"CobVto", c.vto},
                            {"CobImp", 100.0}, {"CobEst", c.est}, {"CobCom", 0.0}, {"CobTip", "C"},
                            {"CobSEPA", "CORE"}, {"CobRem", c.rem}});
        struct F { int num; const char* tip; const char* est; };
        // Invoice 73 shares state Z with 71 and differs in its type, V, so a selection that
        // ignored FacTip would show it.
        for (const F& x : {F{71, "C", "Z"}, F{72, "C", "C"}, F{73, "V", "Z"}})
            fila("Factu", {{"FacTip", x.tip}, {"FacSer", "A"}, {"FacNum", num(x.num)}, {"FacFec", f},
                           {"FacCli", "C1"}, {"FacEst", x.est}, {"FacNet", 121.0}, {"FacBas1", 100.0},
                           {"FacCuoI1", 21.0}});
        struct L { int fac; const char* cob; const char* est; };
        for (const L& x : {L{81, "I", "P"}, L{82, "I", "L"}, L{83, "C", "P"}, L{84, "Z", "L"}})
            fila("Liquida", {{"LiqSer", "A"}, {"LiqFac", num(x.fac)}, {"LiqAge", "A1"}, {"LiqCli", "C1"},
                             {"LiqFec", f}, {"LiqCob", x.cob}, {"LiqEst", x.est}, {"LiqNet", 100.0},
                             {"LiqCom", 5.0}, {"LiqTot", 5.0}});
        // The two receipts agree in series, customer, dates and amount and differ in state, so a
        // listing with 91 and without 92 can only have separated them by RecEst.
        for (const auto& [rec, est] : {std::pair{91, "Z"}, std::pair{92, "C"}})
            fila("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecRec", num(rec)}, {"RecFac", num(15)},
                             {"RecFec", f}, {"RecVto", kTope}, {"RecImp", 100.0}, {"RecEst", est}});
    }
};

// Searches every widget of the application, since a viewer that is not modal is not handed back to
// the caller. The visibility test leaves out viewers that are closed but still exist.
QList<reports::CRXI*> visores() {
    QList<reports::CRXI*> v;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v << c;
    return v;
}

// Prints and returns what the viewer shows (the viewer is closed again).
report::Document imprime(FormDriver& d, bool modal) {
    report::Document doc;
    // The handler has to be in place before the click: a modal viewer keeps control until it
    // closes, so the document is copied and the viewer closed from inside the handler.
    if (modal)
        FormDriver::cuandoAbraModal([&doc](FormDriver& m) {
            doc = static_cast<reports::CRXI*>(m.form())->visor()->document();
            m.cierra();
        });
    d.clic("Imprimir");
    // A viewer that is not modal is still open when the click returns. Each one found is unloaded,
    // so the next print sees only its own; with several open, the last one's document is returned.
    if (!modal)
        for (reports::CRXI* v : visores()) {
            doc = v->visor()->document();
            v->descargar();
        }
    return doc;
}

// The cast is unchecked, so call it only for windows built on ListadoHistorico. The tests use it
// to read the request of the last print.
ListadoHistorico* ventana(FormDriver& d) { return static_cast<ListadoHistorico*>(d.form()); }

// The window's boxes for the whole data set: series A, every number, the year 2026.
void rangos(FormDriver& d) {
    auto* f = d.form();
    f->setTexto("SeriePan", "A");
    f->setTexto("Docum1", "1");
    f->setTexto("Docum2", "999999");
    f->setTexto("Fecha1", "01/01/26");
    f->setTexto("Fecha2", "31/12/26");
    // Not every window has the due-date limit, hence the null check. The date is written as
    // 15/06/26, the form the box shows.
    if (d.control("Fecha3")) f->setTexto("Fecha3", kTope.toString("dd/MM/yy"));
}

// The rows the print gave must be `esperadas` among `todas`, no more and no less.
void compruebaFilas(const report::Document& doc, const QStringList& todas, const QStringList& esperadas,
                    const QString& caso) {
    // Two checks complement each other: the record count catches a row printed twice or one with
    // an unlisted mark, and the marks tell which row is wrong. QVERIFY2 leaves only this helper,
    // so the calling test goes on after a failure.
    const QString texto = doc.plainText();
    QVERIFY2(doc.recordCount == esperadas.size(),
             qPrintable(caso + QString(": %1 filas, esperadas %2").arg(doc.recordCount).arg(esperadas.size())));
    // Compares presence in both directions. The text is searched for a substring, so a mark such
    // as 71 must not turn up elsewhere on the page, in an amount or a date.
    for (const QString& m : todas)
        QVERIFY2(texto.contains(m) == esperadas.contains(m), qPrintable(caso + ": " + m));
}

}  // namespace

class TestHistoricos : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. The tests open windows by name, so the forms
    // have to be registered first.
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        receivables::registraFormularios();
    }
    void listaDeRemesas();
    void cobrosPorOpcion_data();
    void cobrosPorOpcion();
    void facturasLiquidacionesRecibosYRemesas();
    void teclasDelEsqueleto();
    void cartasAPdf();
    void ventanasDesdeElMenu();
};

void TestHistoricos::listaDeRemesas() {
    EmpresaMotor emp;
    QComboBox cb;
    // The old item shows that filling the list empties it first: with no collections the count
    // must come out 0, not 1.
    cb.addItem("VIEJA");
    RellenaComboRemesas(&cb);
    QCOMPARE(cb.count(), 0);
    // Blank codes give nothing; each code once whatever its padding, ".." among them, in code
    // order; the state filter of the posting windows keeps the codes with a row in that state.
    const QList<std::pair<const char*, const char*>> filas = {
        {"R2", "I"}, {"..", "C"}, {" R1", "Z"}, {"R1", "C"}, {"   ", "C"},
        {"R2", "Z"}, {"..", "I"}, {"R10", "C"}};
    for (const auto& [rem, est] : filas)
        emp.alta("Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobRem", rem}, {"CobEst", est},
                            {"CobTip", "C"}, {"CobSEPA", "CORE"}});
    RellenaComboRemesas(&cb);
    QStringList todos;
    for (int i = 0; i < cb.count(); ++i) todos << cb.itemText(i);
    // Eight rows give four codes: R1 with and without its leading blank is one, and the code of
    // three blanks disappears. The order is that of text, so R10 comes before R2.
    QCOMPARE(todos, (QStringList{"..", "R1", "R10", "R2"}));
    // Rows in state C carry "..", R1, R10 and a blank code, which drops out. R1 appears under Z as
    // well, through its other row, the one with the leading blank.
    QCOMPARE(RemesasDeCobros("C"), (QStringList{"..", "R1", "R10"}));
    QCOMPARE(RemesasDeCobros("Z"), (QStringList{"R1", "R2"}));
}

// Each row names the window, the option to pick (-1 for the window that has none), an optional
// upper customer code, the collections expected and the report file.
void TestHistoricos::cobrosPorOpcion_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("opcion");
    QTest::addColumn<QString>("cliente2");
    QTest::addColumn<QStringList>("esperadas");
    QTest::addColumn<QString>("informe");
    // Due on the limit: both pending lists and a letter; a day later: not yet due, no letter.
    QTest::newRow("no vencidas") << "FHisCob" << 0 << "" << QStringList{"R01", "R02"} << "HisCob1.rpt";
    // R01, due on the limit itself, counts as unpaid here and as not yet due in the row above.
    // R02, due a day later, is left out, and so is R06 because of its date.
    QTest::newRow("impagadas") << "FHisCob" << 1 << "" << QStringList{"R01", "R03"} << "HisCob1.rpt";
    QTest::newRow("cobradas") << "FHisCob" << 2 << "" << QStringList{"R04"} << "HisCob1.rpt";
    QTest::newRow("contabilizadas") << "FHisCob" << 3 << "" << QStringList{"R05"} << "HisCob1.rpt";
    QTest::newRow("todas") << "FHisCob" << 4 << "" << QStringList{"R01", "R02", "R03", "R04", "R05"}
                           << "HisCob2.rpt";
    // A quote in a box is part of the code: the range ends before C2 and nothing else changes.
    QTest::newRow("comilla") << "FHisCob" << 4 << "C1' or 'Z" << QStringList{"R01", "R02", "R03"}
                             << "HisCob2.rpt";
    // The letters take no option and must choose the same collections as the unpaid listing.
    QTest::newRow("cartas") << "FMailCob" << -1 << "" << QStringList{"R01", "R03"} << "Normal.imp";
}

void TestHistoricos::cobrosPorOpcion() {
    QFETCH(QString, nombre);
    QFETCH(int, opcion);
    QFETCH(QString, cliente2);
    QFETCH(QStringList, esperadas);
    QFETCH(QString, informe);
    // The fixture comes before the window so that the boxes open on its codes, and the message
    // recorder is in place before anything can raise a message.
    Cartera c;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre(nombre);
    // Opening state: customers first to last, zones and banks empty to last, option "Impagadas".
    QCOMPARE(d.texto("Cliente1"), QString("C1"));
    QCOMPARE(d.texto("Cliente2"), QString("C2"));
    QCOMPARE(d.texto("Zona1") + "|" + d.texto("Zona2") + "|" + d.texto("NomZon2"), QString("|Z2|ZONA Z2"));
    QCOMPARE(d.texto("Banco1") + "|" + d.texto("Banco2"), QString("|B2"));
    // The limit opens on today's date, so without rangos the rows selected would change with the
    // day the test is run.
    QCOMPARE(d.texto("Fecha3"), QDate::currentDate().toString("dd/MM/yy"));
    if (nombre == "FHisCob") QCOMPARE(forms::opcionElegida(d.form(), "TipoFac"), 1);
    rangos(d);
    if (!cliente2.isEmpty()) d.form()->setTexto("Cliente2", cliente2);
    if (opcion >= 0) forms::eligeOpcion(d.form(), "TipoFac", opcion);
    // The letters open their viewer as a modal window and the history does not, which decides how
    // imprime gets at the document.
    const report::Document doc = imprime(d, nombre == "FMailCob");
    const auto& p = ventana(d)->peticion();
    // The slash makes the whole file name count, not just its ending.
    QVERIFY2(p.ArchivoInforme.endsWith("/" + informe), qPrintable(p.ArchivoInforme));
    // The lower zone box stays empty and goes into the formula as an empty text, a bound that
    // comes before every code.
    QVERIFY(p.FormulaSeleccion.contains("{Clientes.CliZon} in '' to 'Z2'"));
    compruebaFilas(doc, {"R01", "R02", "R03", "R04", "R05", "R06"}, esperadas, QTest::currentDataTag());
    if (nombre == "FMailCob") {
        QCOMPARE(p.Formulas.at("Empresa"), QString("'DISTRIBUCIONES NORTE, S.L.'"));
        QVERIFY(doc.plainText().contains("DISTRIBUCIONES NORTE, S.L."));
    }
    QCOMPARE(cajas.count(), 0);
    d.cierra();
}

void TestHistoricos::facturasLiquidacionesRecibosYRemesas() {
    Cartera c;
    ScriptedMsgBox cajas;
    {
        // Invoices: only invoice rows (FacTip "C"); the CIF when asked; the report by subtotal.
        FormDriver d = FormDriver::abre("FHisFac");
        QCOMPARE(forms::opcionElegida(d.form(), "TipoFac"), 2);
        QCOMPARE(forms::opcionElegida(d.form(), "TipoTot"), 1);
        const QStringList todas{"71", "72", "73"};
        struct Caso { int tipo, tot; bool cif; QStringList filas; const char* informe; };
        // Options 0, 1 and 2 select state Z, state C and both. The subtotal choice sets the report
        // number one higher than its index, so 2 gives HisFac3.rpt.
        for (const Caso& k : {Caso{0, 0, false, {"71"}, "HisFac1.rpt"}, Caso{1, 1, false, {"72"}, "HisFac2.rpt"},
                              Caso{2, 2, true, {"71", "72"}, "HisFac3.rpt"}}) {
            // The boxes are typed again for each case because leaving the print button empties the
            // number range, as teclasDelEsqueleto shows.
            rangos(d);
            forms::eligeOpcion(d.form(), "TipoFac", k.tipo);
            forms::eligeOpcion(d.form(), "TipoTot", k.tot);
            d.form()->setMarcado("Valorado", k.cif);
            const report::Document doc = imprime(d, false);
            const auto& p = ventana(d)->peticion();
            QVERIFY(p.ArchivoInforme.endsWith(k.informe));
            QCOMPARE(p.Formulas.at("AValorado"), QString(k.cif ? "'S'" : "'N'"));
            compruebaFilas(doc, todas, k.filas, QString("FHisFac %1").arg(k.tipo));
            // The tax number is stored in the CliDni of C1, so finding it in the text shows
            // whether the option reached the printed page.
            QCOMPARE(doc.plainText().contains("B12345678"), k.cif);
        }
        d.cierra();
    }
    {
        // Settlements: both option groups apply together; only "Todas" of the commissions
        // switches to the second report.
        FormDriver d = FormDriver::abre("FHisLiq");
        // With one agent in the table, the first and the last code are the same, A1.
        QCOMPARE(d.texto("Agente1") + "|" + d.texto("NomAge2"), QString("A1|AGENTE UNO"));
        QVERIFY(!d.control("Cliente1"));
        struct Caso { int cob, com; QStringList filas; const char* informe; };
        // The first number picks LiqCob (I, C, Z, then no filter) and the second LiqEst (P, L,
        // then no filter). Case 1 with 2 gives 83, the one settlement with C, whatever its LiqEst.
        for (const Caso& k : {Caso{0, 0, {"81"}, "HisLiq1.rpt"}, Caso{0, 1, {"82"}, "HisLiq1.rpt"},
                              Caso{1, 2, {"83"}, "HisLiq2.rpt"}, Caso{2, 1, {"84"}, "HisLiq1.rpt"},
                              Caso{3, 2, {"81", "82", "83", "84"}, "HisLiq2.rpt"}}) {
            rangos(d);
            forms::eligeOpcion(d.form(), "TipoFac", k.cob);
            forms::eligeOpcion(d.form(), "TipoCom", k.com);
            const report::Document doc = imprime(d, false);
            QVERIFY(ventana(d)->peticion().ArchivoInforme.endsWith(k.informe));
            compruebaFilas(doc, {"81", "82", "83", "84"}, k.filas, QString("FHisLiq %1 %2").arg(k.cob).arg(k.com));
        }
        d.cierra();
    }
    {
        FormDriver d = FormDriver::abre("FDiaRec");
        rangos(d);
        compruebaFilas(imprime(d, false), {"91", "92"}, {"91"}, "FDiaRec");
        QVERIFY(ventana(d)->peticion().ArchivoInforme.endsWith("Diarec.rpt"));
        d.cierra();
    }
    {
        // Remittances: the list holds each code once; empty lists every remittance, ".." the
        // collections in none, a code with a quote its own.
        FormDriver d = FormDriver::abre("FLisReme");
        auto* cb = d.control<QComboBox>("cbRemesa");
        QStringList lista;
        for (int i = 0; i < cb->count(); ++i) lista << cb->itemText(i);
        QCOMPARE(lista, (QStringList{"..", "A'B", "REM1"}));
        // R06 is not among the marks, but if it were listed the record count would be one too high
        // and the check would still fail.
        const QStringList todas{"R01", "R02", "R03", "R04", "R05"};
        for (const auto& [remesa, filas] : {std::pair{QString(), todas}, std::pair{QString(".."), QStringList{"R01", "R05"}},
                                            std::pair{QString("REM1"), QStringList{"R02", "R03"}},
                                            std::pair{QString("A'B"), QStringList{"R04"}}}) {
            rangos(d);
            cb->setEditText(remesa);
            compruebaFilas(imprime(d, true), todas, filas, "FLisReme " + remesa);
        }
        // Reads the request of the last case of the loop, so A'B has to stay last. The quote
        // inside the code is doubled, which keeps it part of the text.
        QVERIFY(ventana(d)->peticion().FormulaSeleccion.endsWith("and {Cobros.CobRem}= 'A''B'"));
        d.cierra();
    }
    QCOMPARE(cajas.count(), 0);
    QVERIFY(visores().isEmpty());
    {
        // The settlement window's button 3 opens the settlements history under PHISLIQ.
        db::sesion().ProgramaActivo = "PLIQUIDA";
        FormDriver d = FormDriver::abre("FLiquida");
        QString visto;
        // Name, process code and agent are read while the history is open, because the code is
        // back to PLIQUIDA once it closes.
        FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
            visto = m.form()->nombre() + " " + db::sesion().ProgramaActivo + " " + m.texto("Agente1");
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", 3);
        QCOMPARE(visto, QString("FHisLiq PHISLIQ A1"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PLIQUIDA"));
        d.cierra();
    }
}

// The skeleton from the keyboard: the series proposes the range, numbers are checked, an empty
// range refuses to print, leaving the print button empties the range, a bad date keeps the
// focus, unknown codes are emptied.
void TestHistoricos::teclasDelEsqueleto() {
    Cartera c;
    ScriptedMsgBox cajas;
    db::sesion().ProgramaActivo = "PHISCOB";
    FormDriver d = FormDriver::abre("FHisCob");
    QCOMPARE(d.foco(), QString("SeriePan"));
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("SeriePan"), QString("A"));
    // Return on the series fills four boxes from its collections: invoices 15 to 20 and dates from
    // R06's 31/12/25 to 10/03/26.
    QCOMPARE(d.texto("Docum1"), num(15));
    QCOMPARE(d.texto("Docum2"), num(20));
    QCOMPARE(d.texto("Fecha1"), QString("31/12/25"));
    QCOMPARE(d.texto("Fecha2"), QString("10/03/26"));
    // A series without collections: the message, the boxes keep their values.
    d.escribe("SeriePan", "B");
    d.pulsa(Qt::Key_Return);
    QVERIFY(cajas.contains("No existen Documentos en esta Serie."));
    QCOMPARE(d.texto("Docum1"), num(15));
    // The recorder is emptied after each expected message, so that a later check cannot be met by
    // an earlier one.
    cajas.clear();

    d.escribe("Docum1", "1x7");
    // The letter is not accepted while typing, which leaves 17; Return then pads it to six places.
    QCOMPARE(d.texto("Docum1"), QString("17"));
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Docum1"), num(17));
    d.escribe("Docum2", "0");
    d.pulsa(Qt::Key_Return);
    QVERIFY(cajas.contains("Número de documento erroneo. Introdúzcalo de nuevo."));
    QCOMPARE(d.foco(), QString("Docum2"));
    cajas.clear();

    d.escribe("Cliente1", "ZZ9");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString());
    QCOMPARE(d.foco(), QString("Cliente1"));
    d.escribe("Zona1", "Q9");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Zona1") + d.texto("NomZon1"), QString());
    d.escribe("Zona1", "z1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Zona1") + "|" + d.texto("NomZon1"), QString("Z1|ZONA Z1"));

    d.enfoca("Fecha2");
    d.control<forms::DateBox>("Fecha2")->setTexto("31/02/26");
    d.pulsa(Qt::Key_Down);
    QVERIFY(cajas.count() >= 1);
    QCOMPARE(d.foco(), QString("Fecha2"));
    // A valid date has to go back in before the test moves on, since the box holds the focus while
    // its date is bad.
    d.control<forms::DateBox>("Fecha2")->setTexto("31/12/26");
    cajas.clear();

    // An empty range refuses to print; after a print the range is emptied on leaving.
    d.form()->setTexto("Docum2", "");
    d.clic("Imprimir");
    // One missing end of the number range is enough to refuse the print; Docum1 is still filled.
    QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla."));
    QVERIFY(visores().isEmpty());
    d.form()->setTexto("Docum2", num(20));
    // Moving the focus onto the button and off again empties the range here, with no click in
    // between.
    d.enfoca("Imprimir");
    d.enfoca("SeriePan");
    QCOMPARE(d.texto("Docum1") + d.texto("Docum2"), QString());
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FHisCob.png");
    d.cierra();
}

void TestHistoricos::cartasAPdf() {
    Cartera c;
    ScriptedMsgBox cajas;
    FormDriver d = FormDriver::abre("FMailCob");
    QCOMPARE(d.control<forms::ListaFicheros>("File1")->fichero(), QString("Normal.imp"));
    // The due-date limit: Down stays, a bad date keeps the focus after its message.
    d.enfoca("Fecha3");
    d.pulsa(Qt::Key_Down);
    QCOMPARE(d.foco(), QString("Fecha3"));
    d.control<forms::DateBox>("Fecha3")->setTexto("32/01/26");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.count(), 1);
    QCOMPARE(d.foco(), QString("Fecha3"));
    cajas.clear();
    // Also replaces the bad date in Fecha3 with 15/06/26, on which the choice of R01 and R03
    // rests.
    rangos(d);
    // The print fills the request that is then written to PDF, so it has to come first.
    imprime(d, true);
    const QString dir = pdftools::outputDir("receivables");
    QVERIFY(reports::GuardaInformePDF(ventana(d)->peticion(), dir + "/cartas_impagados.pdf"));
    const QString texto = pdftools::text(dir + "/cartas_impagados.pdf");
    // One letter to C1 with its two due collections; none to C2.
    QVERIFY2(texto.contains("O'BRIEN") && texto.contains("C/ MAYOR, 1"), qPrintable(texto));
    QVERIFY(texto.contains("R01") && texto.contains("R03") && !texto.contains("R02"));
    QVERIFY(!texto.contains("PÉREZ"));
    // R01 and R03 are 100 each, so the letter's total is 200,00.
    QVERIFY(texto.contains("200,00"));
    pdftools::png(dir + "/cartas_impagados.pdf", 1, dir + "/cartas_impagados");

    // A listing to PDF too: the collections history of every state.
    FormDriver h = FormDriver::abre("FHisCob");
    rangos(h);
    forms::eligeOpcion(h.form(), "TipoFac", 4);
    imprime(h, false);
    QVERIFY(reports::GuardaInformePDF(ventana(h)->peticion(), dir + "/historico_cobros.pdf"));
    const QString lis = pdftools::text(dir + "/historico_cobros.pdf");
    // Five collections of 100 make 500,00; with R06 the total would be 600,00.
    QVERIFY2(lis.contains("Contabilizado") && lis.contains("Cobrado") && lis.contains("500,00"), qPrintable(lis));
    pdftools::png(dir + "/historico_cobros.pdf", 1, dir + "/historico_cobros");
    QCOMPARE(cajas.count(), 0);
    h.cierra();
    d.cierra();
}

// Each window from its menu entry holds one process of the user while open.
void TestHistoricos::ventanasDesdeElMenu() {
    // Windows left open by earlier tests are unloaded first, so that the count of running
    // processes below starts from none.
    for (forms::FormBase* f : forms::formulariosAbiertos()) f->descargar();
    QCoreApplication::processEvents();
    ArranquePrueba a;
    QVERIFY2(a.instala(), qPrintable(a.error()));
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    shell::fMenu* menu = a.arranca();
    QVERIFY2(menu, qPrintable(cajas.transcript()));
    menu->refrescaDisponibles();
    const std::pair<const char*, const char*> entradas[] = {
        {"LisFacHCob", "FHisCob"}, {"LisFacHFac", "FHisFac"}, {"LisFacHLiq", "FHisLiq"},
        {"LisFacRec", "FDiaRec"}, {"LisFacHRem", "FLisReme"}, {"LisFacMail", "FMailCob"}};
    for (const auto& [entrada, nombre] : entradas) {
        QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);
        menu->ejecutaEntrada(entrada);
        // ejecutaEntrada is not asked for the window; it is looked up by name among the open
        // forms.
        forms::FormBase* f = forms::formularioAbierto(nombre);
        QVERIFY2(f, nombre);
        QCOMPARE(a.filasLisErr("VUDEDU"), 1);
        FormDriver d(f, false);
        d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/" + nombre + ".png");
        QVERIFY(f->descargar());
        // Pending events are let through before the count, which must be back to 0 before the next
        // entry is tried.
        QCoreApplication::processEvents();
        QVERIFY2(a.filasLisErr("VUDEDU") == 0, qPrintable(cajas.transcript()));
    }
    // The other receivables windows of the menu; the collections window on both tabs.
    const std::pair<const char*, const char*> otras[] = {
        {"FacCobCob", "FCobros"}, {"FacCobDev", "FDevEfe"}, {"FacLiq", "FLiquida"},
        {"FacEmiRec", "FEmiRec"}, {"LisRepRec", "FRepRec"}};
    for (const auto& [entrada, nombre] : otras) {
        QVERIFY2(menu->accionMenu(entrada)->isEnabled(), entrada);
        menu->ejecutaEntrada(entrada);
        forms::FormBase* f = forms::formularioAbierto(nombre);
        QVERIFY2(f, nombre);
        QCOMPARE(a.filasLisErr("VUDEDU"), 1);
        // The control is looked up in every window and is null where there is no such tab, so the
        // pointer is tested before use.
        if (auto* tabs = f->control<QTabWidget>("SSTab1"); tabs && QString(nombre) == "FCobros") {
            QCOMPARE(tabs->count(), 2);
            tabs->setCurrentIndex(1);
            QCOMPARE(tabs->currentIndex(), 1);
            tabs->setCurrentIndex(0);
        }
        if (QString(nombre) == "FRepRec")
            FormDriver(f, false).captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FRepRec.png");
        QVERIFY(f->descargar());
        QCoreApplication::processEvents();
        QVERIFY2(a.filasLisErr("VUDEDU") == 0, qPrintable(cajas.transcript()));
    }
}

// Supplies a main with the QApplication that the windows need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestHistoricos)
#include "test_historicos.moc"
