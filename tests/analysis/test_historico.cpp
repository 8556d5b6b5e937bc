// The listings of the movement history: what the rotation window hands to its report (ranges,
// period and its days), how its boxes behave, and the figures Rotacion.rpt prints against the
// same sums asked of the database.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/Historico.h"
#include "platform/os/Clock.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"

#include <QApplication>
#include <QDate>
#include <QtTest>

using namespace analysis;

namespace {

// Master rows shared by all the tests here. The lowest and highest codes matter, because the
// windows propose them as ranges. ART2 has no stock, which tries the turns figure with nothing to
// divide by, and ART1 has 50 units in warehouse 2 that must not mix with the 9 of warehouse 1.
void maestros(fixture::DataFolder& f)
{
    for (const auto& [c, n] : {std::pair{"1", "CENTRAL"}, {"2", "TIENDA"}})
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n] : {std::pair{"ART1", "TORNILLO"}, {"ART2", "TUERCA"}, {"ART3", "ARANDELA"}})
        fixture::addRow(f.empresa, "Articulo", {{"ArtCod", c}, {"ArtNom", n}, {"ArtFam", "F1"}});
    for (const auto& [a, s] : {std::pair{"ART1", 9.0}, {"ART2", 0.0}, {"ART3", 4.0}})
        fixture::addRow(f.empresa, "Almacen", {{"AlmCod", "1"}, {"AlmArt", a}, {"AlmSer", "N"}, {"AlmSAct", s}});
    fixture::addRow(f.empresa, "Almacen", {{"AlmCod", "2"}, {"AlmArt", "ART1"}, {"AlmSer", "N"}, {"AlmSAct", 50.0}});
}

// Movements of every kind around the period 01/01/25 to 10/01/25 of warehouse 1.
void movimientos(fixture::DataFolder& f)
{
    struct M { const char* alm; const char* ref; const char* tmov; const char* tlin; double can; QDate fec; };
    const QDate d(2025, 1, 5);
    // The first letter of HisTMov decides: E is an entry, S an exit, and anything else counts as
    // neither. The rows to be left out carry quantities unlike the valid ones, so that one
    // slipping in changes a sum visibly. Two rows sit exactly on the first and last day to hold
    // both ends of the period inclusive.
    const M filas[] = {
        {"1", "ART1", "A ", "1", 20, d},               // opening: neither entry nor exit
        {"1", "ART1", "EP", "1", 10, d},               // entry by supplier order
        {"1", "ART1", "EV", "1", 5, QDate(2025, 1, 1)},  // first day of the period
        {"1", "ART1", "ET", "1", 2, QDate(2025, 1, 10)}, // transfer in, last day
        {"1", "ART1", "SF", "1", 4, d},
        {"1", "ART1", "SV", "2", 2, d},
        {"1", "ART1", "ST", "1", 1, d},                // transfer out
        {"1", "ART1", "SF", "3", 99, d},               // a text line
        {"1", "ART1", "PC", "1", 30, d},               // a customer order line
        {"1", "ART1", "SF", "1", 50, QDate(2024, 12, 31)},  // before the period
        {"1", "ART1", "SF", "1", 60, QDate(2025, 1, 11)},   // after it
        {"2", "ART1", "SF", "1", 100, d},              // another warehouse
        {"1", "ART2", "SD", "1", 3, d},
        {"1", "ART3", "SF", "1", 1.5, d},
        {"1", "ART3", "ER", "1", 0.5, d},
    };
    // Type and party are the same on every row, as neither the selection formula of the rotation
    // nor the SQL sums look at them.
    for (const M& m : filas)
        fixture::addRow(f.empresa, "Histo",
                        {{"HisTip", "C"}, {"HisAlm", m.alm}, {"HisRef", m.ref}, {"HisTMov", m.tmov},
                         {"HisTLin", m.tlin}, {"HisCan", m.can}, {"HisFec", m.fec}, {"HisPer", "C01"}});
}

// Sales lines of January 2025 for the top listings: customer lines, an internal-note line for
// C03 (whose own party C02 must not get it), and lines that never count.
void ventas(fixture::DataFolder& f)
{
    // C01 and C03 share tariff T1 while C02 has T2. That makes the internal line tell the parties
    // apart: counted for C02 it would drop out of a T1 listing, counted for C03 it stays in.
    for (const auto& [c, t] : {std::pair{"C01", "T1"}, {"C02", "T2"}, {"C03", "T1"}})
        fixture::addRow(f.empresa, "Clientes", {{"CliCod", c}, {"CliNom", QString("CLIENTE ") + c}, {"CliTar", t},
                                                {"CliPais", "E"}, {"CliCriterio", "N"}});
    for (const auto& [c, n] : {std::pair{"T1", "GENERAL"}, {"T2", "MAYOR"}})
        fixture::addRow(f.empresa, "NomTar", {{"NTarCod", c}, {"NTarNom", n}});
    struct V { const char* tip; const char* per; const char* per2; const char* tmov; const char* tlin; const char* ref;
               double can; double imp; QDate fec; };
    const QDate d(2025, 1, 5);
    // The six lines that count add up to 370... by article ART1 150, ART2 110 and ART3 110; by
    // customer C02 160, C01 130 and C03 80. Changing an amount here means working out again the
    // orders written in topFigures_data.
    const V filas[] = {
        {"C", "C01", "", "SF", "1", "ART1", 2, 100, d},
        {"C", "C01", "", "SV", "2", "ART2", 1, 30, d},
        {"C", "C02", "", "SD", "1", "ART1", 1, 50, d},
        {"I", "C02", "C03", "SF", "1", "ART2", 4, 80, d},    // internal note: counts for C03
        {"C", "C02", "", "SF", "1", "ART3", 3, 110, d},      // ties with ART2
        {"C", "C01", "", "SF", "3", "ART1", 0, 999, d},      // text line
        {"P", "P01", "", "EP", "1", "ART1", 9, 500, d},      // purchase
        {"C", "C02", "", "ST", "1", "ART1", 5, 700, d},      // transfer
        {"C", "C02", "", "SR", "1", "ART1", 5, 600, d},      // regularisation
        {"C", "C01", "", "PC", "1", "ART1", 5, 400, d},      // customer order
        {"C", "C01", "", "SF", "1", "ART1", 1, 300, QDate(2025, 2, 1)},  // after the period
    };
    // Zone, family and agent are filled although no master rows exist for them, so a listing finds
    // these lines only when its ranges are opened by hand, as topFigures does.
    for (const V& v : filas)
        fixture::addRow(f.empresa, "Histo",
                        {{"HisTip", v.tip}, {"HisPer", v.per}, {"HisPer2", v.per2}, {"HisTMov", v.tmov},
                         {"HisTLin", v.tlin}, {"HisAlm", "1"}, {"HisRef", v.ref}, {"HisCan", v.can},
                         {"HisImp", v.imp}, {"HisFec", v.fec}, {"HisZon", "Z1"}, {"HisFam", "F1"}, {"HisAge", "A1"}});
}

double sql(const QString& consulta, const QVariantList& valores = {})
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(consulta, valores, dao::RecordsetType::Snapshot);
    return rs.eof() ? 0.0 : rs.value(0).toDouble();
}

// "1.250,50" as the reports write an amount.
QString importe(double v)
{
    // The sign is taken off first, or the grouping would count it as a digit and turn -100 into
    // "-.100". For 1250.5 the text is "1250.50": the decimals "50" are kept, chop(3) leaves
    // "1250", and the point goes in at position 1.
    QString entero = QString::number(std::fabs(v), 'f', 2);
    const QString decimales = entero.right(2);
    entero.chop(3);
    // Points go in from the right, so an insertion does not shift the positions still to come:
    // 1234567 gets one at 4 and then one at 1.
    for (int i = entero.size() - 3; i > 0; i -= 3) entero.insert(i, u'.');
    return (v < 0 ? QStringLiteral("-") : QString()) + entero + u',' + decimales;
}

// Gives the last visible viewer in Qt's list of top-level windows, or null if there is none. That
// list promises no order of opening, so the tests close the viewers between one print and the
// next.
reports::CRXI* ultimoVisor()
{
    reports::CRXI* v = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v = c;
    return v;
}

// topLevelWidgets returns its list by value, so viewers can be unloaded while it is being walked.
void cierraVisores()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w)) v->descargar();
    QCoreApplication::processEvents();
}

// Prints the document of the open viewer to a PDF and reads its text back, so the checks see what
// reaches the page. Without a viewer it returns a marker text, which then appears in the message
// of the check that fails.
QString textoVisor(const QString& nombre)
{
    reports::CRXI* v = ultimoVisor();
    if (!v) return QStringLiteral("<sin visor>");
    const QString pdf = pdftools::outputDir("analysis") + u'/' + nombre + QStringLiteral(".pdf");
    report::writePdf(v->visor()->document(), pdf);
    return pdftools::text(pdf);
}

// The words of the PDF line that begins with `codigo`.
QStringList linea(const QString& texto, const QString& codigo)
{
    // The space after the code keeps ART1 from matching ART10. Callers pick words by position,
    // which holds only while the names in the line have a fixed number of words. No match gives an
    // empty list.
    for (const QString& l : texto.split(u'\n'))
        if (l.simplified().startsWith(codigo + u' '))
            return l.simplified().split(u' ');
    return {};
}

const reports::PeticionInforme& peticion(FormDriver& d)
{
    // The cast is unchecked, so only windows derived from ListadoRango may be passed, as FRota and
    // FTopVen are.
    return static_cast<reports::ListadoRango*>(d.form())->peticion();
}

}  // namespace

class TestHistorico : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Windows are opened by name, so the registrations have to come before the first one is
        // opened.
        reports::registraFormularios();
        registraListadosMaestros();
        registraHistorico();
    }
    // Runs after each test and each data row, also when a check has failed half-way, so that
    // ultimoVisor does not find a viewer of an earlier test.
    void cleanup() { cierraVisores(); }

    // The period proposed at opening and the days handed to the report.
    void rotationPeriod_data()
    {
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<QString>("fecha1");
        QTest::addColumn<QString>("fecha2");
        QTest::addColumn<QString>("dias");
        // Both ends count: 31 days of January, 28 of February and 15 of March are 74, and the leap
        // year adds one. On 1 January the period is a single day, not zero.
        QTest::newRow("15 March") << QDate(2025, 3, 15) << "01/01/25" << "15/03/25" << "74";
        QTest::newRow("15 March, leap year") << QDate(2024, 3, 15) << "01/01/24" << "15/03/24" << "75";
        QTest::newRow("1 January") << QDate(2026, 1, 1) << "01/01/26" << "01/01/26" << "1";
    }
    void rotationPeriod()
    {
        QFETCH(QDate, hoy);
        QFETCH(QString, fecha1);
        QFETCH(QString, fecha2);
        QFETCH(QString, dias);
        // The clock is fixed before the window opens, because the proposed period runs from 1
        // January of the current year to today.
        os::RelojFijo reloj(hoy);
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FRota");
        QCOMPARE(d.texto("Fecha1"), fecha1);
        QCOMPARE(d.texto("Fecha2"), fecha2);
        d.clic("Imprimir");
        // Position 18 of the parameters carries the number of days to the report, as text.
        QCOMPARE(peticion(d).Parametros[18], dias);
        QVERIFY(peticion(d).ArchivoInforme.endsWith("/Rotacion.rpt"));
        QVERIFY(ultimoVisor());
        cierraVisores();
        // Printing has moved the focus to the warehouse box, where Esc closes the window; in a
        // date box it would do nothing.
        d.pulsa(Qt::Key_Escape);
        QVERIFY(!d.abierto());
    }

    // Enter from box to box, the request, Esc in the date boxes, a to-date first, the process.
    void rotationWindow()
    {
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        // The callback keeps a reference to the local list, which is why it is replaced by an
        // empty one before the test ends.
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FRota");
            QCOMPARE(d.foco(), QStringLiteral("Almacen1"));
            QCOMPARE(d.texto("Almacen1"), QStringLiteral("1"));
            // This window takes one warehouse, not a range; the formula below therefore repeats
            // the same code at both ends.
            QVERIFY(!d.form()->buscaControl("Almacen2"));
            QCOMPARE(d.texto("Articulo1"), QStringLiteral("ART1"));
            QCOMPARE(d.texto("Articulo2"), QStringLiteral("ART3"));
            // A warehouse not in the table empties the box and keeps the focus there.
            d.escribe("Almacen1", "9");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QStringLiteral("Almacen1"));
            QCOMPARE(d.texto("Almacen1"), QString());
            // teclea types into whatever box has the focus, so this also relies on the focus
            // having stayed in Almacen1.
            d.teclea("2");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("NomAlm1"), QStringLiteral("TIENDA"));
            // The Enter that accepted the warehouse has already moved on, so the first stop is
            // noted before the three further presses.
            QStringList paso{d.foco()};
            for (int i = 0; i < 3; ++i) {
                d.pulsa(Qt::Key_Return);
                paso << d.foco();
            }
            QCOMPARE(paso, (QStringList{"Articulo1", "Articulo2", "Fecha1", "Fecha2"}));
            // Esc in a date box does nothing.
            d.pulsa(Qt::Key_Escape);
            QVERIFY(d.abierto());
            QCOMPARE(d.foco(), QStringLiteral("Fecha2"));
            d.enfoca("Fecha1");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(d.abierto());
            d.clic("Imprimir");
            // The ranges appear as quoted text and the dates as cdate calls with a two-digit year,
            // in the form the boxes show them.
            QCOMPARE(peticion(d).FormulaSeleccion,
                     QStringLiteral("{Histo.HisAlm} in '2' to '2' and {Histo.HisRef} in 'ART1' to 'ART3' and "
                                    "{Histo.HisFec} in cdate('01/01/25') to cdate('15/03/25')"));
            QVERIFY(peticion(d).Formulas.empty());
            for (const QString& c : peticion(d).CamposOrden) QVERIFY(c.isEmpty());
            QVERIFY(ultimoVisor());
            QCOMPARE(d.foco(), QStringLiteral("Almacen1"));
            cierraVisores();
            // The to-date first: zero or fewer days, the request is still made.
            d.escribe("Fecha1", "15/03/25");
            // The count is the difference plus one: from 15 to 14 March is -1 + 1 = 0, and from 15
            // to 1 March is -14 + 1 = -13.
            d.escribe("Fecha2", "14/03/25");
            d.clic("Imprimir");
            QCOMPARE(peticion(d).Parametros[18], QStringLiteral("0"));
            d.escribe("Fecha2", "01/03/25");
            d.clic("Imprimir");
            QCOMPARE(peticion(d).Parametros[18], QStringLiteral("-13"));
            QVERIFY(ultimoVisor());
            cierraVisores();
            // A quote in a code stays inside its own literal.
            d.escribe("Articulo1", "A' or '1'='1");
            d.clic("Imprimir");
            // Each quote is doubled, so the whole text remains one code to compare with and adds
            // no condition to the formula.
            QVERIFY2(peticion(d).FormulaSeleccion.contains("{Histo.HisRef} in 'A'' or ''1''=''1' to 'ART3'"),
                     qPrintable(peticion(d).FormulaSeleccion));
            cierraVisores();
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FRota.png"));
            // Esc elsewhere closes the window and ends its process.
            d.enfoca("Articulo2");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        // Exactly one entry: neither the prints nor the Esc presses ignored in the date boxes may
        // end the process.
        QCOMPARE(fines, QStringList{"LISTADOS SELECTIVOS"});
        forms::setFinDeProceso({});
    }

    // Rotacion.rpt on the fixture: each article's figures against SQL sums of the same rows.
    void rotationFigures()
    {
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        movimientos(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FRota");
        d.escribe("Fecha1", "01/01/25");
        d.escribe("Fecha2", "10/01/25");
        d.clic("Imprimir");
        QCOMPARE(peticion(d).Parametros[18], QStringLiteral("10"));
        const QString texto = textoVisor("Rotacion");
        QVERIFY2(texto.contains("Días del periodo: 10"), qPrintable(texto));
        // Template for the check sums: %1 is the article and %2 the first letter of the movement,
        // E or S. Warehouse 1 is fixed because it is the one the window proposes, and the two
        // question marks take the period in order.
        const QString donde = "FROM Histo WHERE HisAlm = '1' AND HisRef = '%1' AND HisTLin <> '3' AND HisFec BETWEEN ? AND ? "
                              "AND substr(HisTMov, 1, 1) = '%2'";
        struct E { const char* ref; double stock; const char* rotacion; const char* cobertura; const char* porDia; };
        // By hand: ART1 in 10+5+2 = 17, out 4+2+1 = 7, stock 9: 7/9 = 0,78 turns, 9*10/7 = 12,86
        // days, 0,70 a day; ART2 out 3 with no stock; ART3 in 0,5, out 1,5, stock 4.
        const E esperados[] = {{"ART1", 9, "0,78", "12,86", "0,70"},
                               {"ART2", 0, "0,00", "0,00", "0,30"},
                               {"ART3", 4, "0,38", "26,67", "0,15"}};
        const QVariantList periodo{QDate(2025, 1, 1), QDate(2025, 1, 10)};
        for (const E& e : esperados) {
            const QStringList l = linea(texto, e.ref);
            // Code, name, entries, exits, stock, exits per day, turns and days of cover. The eight
            // words depend on article names of a single word, and the daily figure is printed
            // before the turns, unlike the order of the struct.
            QVERIFY2(l.size() == 8, qPrintable(l.join(u'|') + "\n" + texto));
            QCOMPARE(l[2], importe(sql(QString(donde).arg(e.ref, "E").prepend("SELECT SUM(HisCan) "), periodo)));
            QCOMPARE(l[3], importe(sql(QString(donde).arg(e.ref, "S").prepend("SELECT SUM(HisCan) "), periodo)));
            QCOMPARE(l[4], importe(e.stock));
            QCOMPARE(l[5], QString(e.porDia));
            QCOMPARE(l[6], QString(e.rotacion));
            QCOMPARE(l[7], QString(e.cobertura));
        }
        // Written out by hand so that the report and the SQL cannot agree on the same wrong sum.
        QCOMPARE(linea(texto, "ART1")[2], QStringLiteral("17,00"));
        QCOMPARE(linea(texto, "ART1")[3], QStringLiteral("7,00"));
        const QStringList total = linea(texto, "TOTAL");
        // Entries 17 + 0 + 0,5 and exits 7 + 3 + 1,5. The line has no further figures, so a total
        // for stock or turns would fail here.
        QCOMPARE(total, (QStringList{"TOTAL", "17,50", "11,50"}));
        QVERIFY(!texto.contains("99,00") && !texto.contains("100,00"));

        // A to-date first: the day figures print 0,00, the rest stays.
        cierraVisores();
        d.escribe("Fecha1", "10/01/25");
        d.escribe("Fecha2", "01/01/25");
        // From 10 to 1 January the count is -9 + 1 = -8. No movement can fall between such dates,
        // so the heading is printed but ART1 has no line.
        d.clic("Imprimir");
        const QString vacio = textoVisor("Rotacion-negativo");
        QVERIFY2(vacio.contains("Días del periodo: -8"), qPrintable(vacio));
        QVERIFY(linea(vacio, "ART1").isEmpty());
    }

    // The top window: the message for missing customers or articles, the formula, the report
    // of each option, the keys of its date boxes, the focus after printing.
    void topWindow()
    {
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        ventas(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FTopVen");
            QCOMPARE(d.texto("Cliente1"), QStringLiteral("C01"));
            QCOMPARE(d.texto("Tarifa2"), QStringLiteral("T2"));
            QCOMPARE(d.texto("Fecha1"), QStringLiteral("01/01/25"));
            QVERIFY(d.form()->marcado("Option1"));
            // Enter through every range: a code not found empties box and label and moves on.
            d.escribe("Zona1", "NOEXISTE");
            d.enfoca("Cliente1");
            QStringList paso{d.foco()};
            for (int i = 0; i < 15; ++i) {
                d.pulsa(Qt::Key_Return);
                paso << d.foco();
            }
            QCOMPARE(paso.mid(0, 16),
                     (QStringList{"Cliente1", "Cliente2", "Almacen1", "Almacen2", "Articulo1", "Articulo2", "Zona1",
                                  "Zona2", "Familia1", "Familia2", "Agente1", "Agente2", "Tarifa1", "Tarifa2",
                                  "Fecha1", "Fecha2"}));
            // Unlike the warehouse of the rotation window, a code not found here does not hold the
            // focus; the walk above went on to Zona2.
            QCOMPARE(d.texto("Zona1"), QString());
            // Esc in Fecha2 does nothing.
            d.pulsa(Qt::Key_Escape);
            QVERIFY(d.abierto());
            // One box at a time is emptied and then restored, which shows that each of the four is
            // required on its own.
            for (const char* caja : {"Cliente1", "Cliente2", "Articulo1", "Articulo2"}) {
                const QString antes = d.texto(caja);
                d.escribe(caja, "");
                const int mensajes = boxes.count();
                d.clic("Imprimir");
                // The difference in the count proves a new message in every round; the text check
                // alone would be satisfied by the first one.
                QCOMPARE(boxes.count(), mensajes + 1);
                QVERIFY(boxes.contains("Los campos de Clientes y Artículos son obligatorios."));
                QVERIFY2(!ultimoVisor(), caja);
                d.escribe(caja, antes);
            }
            const int beeps = boxes.beeps();
            QVERIFY(beeps >= 4);
            // Empty zone, family, agent, warehouse and tariff boxes are accepted.
            d.escribe("Familia1", "");
            d.clic("Imprimir");
            // Internal notes are selected by HisPer2 and customer lines by HisPer. Zone, family
            // and agent come out as '' to '' because the fixture has no master rows to propose,
            // while warehouses and tariffs take the first and last code of theirs.
            QCOMPARE(peticion(d).FormulaSeleccion,
                     QStringLiteral("(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'C01' to 'C03') or ({Histo.HisTip} = 'C' "
                                    "and {Histo.HisPer} in 'C01' to 'C03')) and ({Histo.HisTMov}='SD' or "
                                    "{Histo.HisTMov}='SV' or {Histo.HisTMov}='SF') and {Histo.HisTLin} in '1' to '2'  and "
                                    "{Histo.HisAlm} in '1' to '2' and {Histo.HisRef} in 'ART1' to 'ART3' and "
                                    "{Histo.HisZon} in '' to '' and {Histo.HisFam} in '' to '' and {Histo.HisAge} in '' to '' "
                                    "and {Clientes.CliTar} in 'T1' to 'T2' and {Histo.HisFec} in cdate('01/01/25') to "
                                    "cdate('15/03/25')"));
            QVERIFY(peticion(d).ArchivoInforme.endsWith("/TopVentasArti.rpt"));
            QVERIFY(peticion(d).Formulas.empty());
            QVERIFY(ultimoVisor());
            // After printing, this window returns to the from-date and not to its first box.
            QCOMPARE(d.foco(), QStringLiteral("Fecha1"));
            cierraVisores();
            d.form()->setMarcado("Option2", true);
            d.clic("Imprimir");
            QVERIFY(peticion(d).ArchivoInforme.endsWith("/TopVentasClie.rpt"));
            cierraVisores();
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FTopVen.png"));
            // Esc in Fecha1 closes the window and ends its process.
            d.enfoca("Fecha1");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        QCOMPARE(fines, QStringList{"LISTADOS SELECTIVOS"});
        forms::setFinDeProceso({});
    }

    // Both top reports on the fixture: their rows, order and figures against a GROUP BY of the
    // same lines; the internal line counts for HisPer2 with that customer's tariff.
    void topFigures_data()
    {
        QTest::addColumn<bool>("clientes");
        QTest::addColumn<QString>("tarifa");
        QTest::addColumn<QStringList>("orden");
        // The sums are 150, 110 and 110. ART2 and ART3 tie, and the lower code goes first.
        QTest::newRow("articles") << false << "" << QStringList{"ART1", "ART2", "ART3"};
        QTest::newRow("customers") << true << "" << QStringList{"C02", "C01", "C03"};
        QTest::newRow("customers of tariff T1") << true << "T1" << QStringList{"C01", "C03"};
        // The order turns round: without C02's own lines ART1 keeps 100, while ART2 has 30 plus
        // the 80 of the internal line, which belongs to C03 of tariff T1. ART3 was sold only to
        // C02 and disappears.
        QTest::newRow("articles of tariff T1") << false << "T1" << QStringList{"ART2", "ART1"};
    }
    void topFigures()
    {
        QFETCH(bool, clientes);
        QFETCH(QString, tarifa);
        QFETCH(QStringList, orden);
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        ventas(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FTopVen");
        d.escribe("Fecha1", "01/01/25");
        d.escribe("Fecha2", "31/01/25");
        // Opens the ranges from empty to ZZ so that they take in the Z1, F1 and A1 of the lines;
        // the proposed empty ranges would leave them out.
        for (const char* c : {"Zona1", "Familia1", "Agente1"}) d.escribe(c, "");
        for (const char* c : {"Zona2", "Familia2", "Agente2"}) d.escribe(c, "ZZ");
        if (!tarifa.isEmpty()) {
            d.escribe("Tarifa1", tarifa);
            d.escribe("Tarifa2", tarifa);
        }
        d.form()->setMarcado(clientes ? "Option2" : "Option1", true);
        d.clic("Imprimir");
        const QString texto = textoVisor(clientes ? "TopVentasClie" : "TopVentasArti");
        // An internal line is grouped under its second party, the same choice that the join below
        // makes to find the tariff.
        const QString clave = clientes ? "CASE WHEN HisTip = 'I' THEN HisPer2 ELSE HisPer END" : "HisRef";
        // States the selection of the report a second time in SQL. Joining through the CASE gives
        // the internal line the tariff of C03 and not that of C02. The order is by amount
        // downwards and then by code, which settles the tie. Warehouse and article need no
        // condition, since all the lines fall inside the proposed ranges.
        dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
            "SELECT " + clave + " AS k, SUM(HisImp), SUM(HisCan) FROM Histo LEFT JOIN Clientes ON CliCod = "
            "CASE WHEN HisTip = 'I' THEN HisPer2 ELSE HisPer END WHERE ((HisTip = 'C' AND HisPer BETWEEN 'C01' AND 'C03') "
            "OR (HisTip = 'I' AND HisPer2 BETWEEN 'C01' AND 'C03')) AND HisTMov IN ('SD', 'SV', 'SF') AND HisTLin IN "
            "('1', '2') AND HisFec BETWEEN ? AND ? AND CliTar BETWEEN ? AND ? GROUP BY k ORDER BY 2 DESC, 1",
            {QDate(2025, 1, 1), QDate(2025, 1, 31), tarifa.isEmpty() ? "T1" : tarifa, tarifa.isEmpty() ? "T2" : tarifa},
            dao::RecordsetType::Snapshot);
        QStringList esperado;
        double total = 0;
        for (int n = 1; !rs.eof(); rs.moveNext(), ++n) {
            const QString k = rs.value(0).toString();
            esperado << k;
            // The rank is part of the text searched for, as in "1 ART1", so a right row in the
            // wrong place also fails.
            const QStringList l = linea(texto, QString::number(n) + u' ' + k);
            QVERIFY2(!l.isEmpty(), qPrintable(k + "\n" + texto));
            // Amount and quantity are taken from the end of the line, because customer names such
            // as CLIENTE C01 have two words and article names one.
            QCOMPARE(l.last(), importe(rs.value(1).toDouble()));
            QCOMPARE(l[l.size() - 2], importe(rs.value(2).toDouble()));
            total += rs.value(1).toDouble();
        }
        // The SQL is itself held to the order written by hand, so a slip shared by query and
        // report does not pass.
        QCOMPARE(esperado, orden);
        QCOMPARE(linea(texto, "TOTAL").last(), importe(total));
        // Amounts of the lines that must not count: text, purchase, transfer, regularisation,
        // customer order and the one dated in February. None of the valid sums contains these
        // figures.
        for (const char* nunca : {"999,00", "500,00", "700,00", "600,00", "400,00", "300,00"})
            QVERIFY2(!texto.contains(nunca), nunca);
        QVERIFY(texto.contains("los 50 primeros"));
    }
};

QTEST_MAIN(TestHistorico)
#include "test_historico.moc"
