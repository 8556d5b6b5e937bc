// The cross tables of the movement history and the sales of commercial references: what each
// window asks for (report name, selection, checks in their order), how its boxes behave under
// the keys, and the figures the reports print against GROUP BY queries of the same lines.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/Cruzados.h"
#include "platform/os/Clock.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <map>

using namespace analysis;

namespace {

// The first and last codes of each table are the limits the windows propose and the selections
// below spell out, so a code added at either end changes the expected texts. Customers C01 and C03
// share tariff T1 and C02 has T2, which lets a tariff range leave one customer out.
void maestros(fixture::DataFolder& f) {
    auto& e = f.empresa;
    for (const auto& [c, n] : {std::pair{"1", "CENTRAL"}, {"2", "TIENDA"}})
        fixture::addRow(e, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n, fam] : {std::tuple{"ART1", "TORNILLO", "F1"},
                                    {"ART2", "TUERCA", "F1"},
                                    {"ART3", "ARANDELA", "F2"}})
        fixture::addRow(e, "Articulo", {{"ArtCod", c}, {"ArtNom", n}, {"ArtFam", fam}});
    for (const auto& [c, n] : {std::pair{"F1", "FERRETERIA"}, {"F2", "JARDIN"}})
        fixture::addRow(e, "Familias", {{"FamCod", c}, {"FamNom", n}});
    for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
        fixture::addRow(e, "Zonas", {{"ZonCod", c}, {"ZonNom", n}});
    for (const auto& [c, n] : {std::pair{"A1", "ANA"}, {"A2", "LUIS"}})
        fixture::addRow(e, "Agentes", {{"AgeCod", c}, {"AgeNom", n}});
    for (const auto& [c, n] : {std::pair{"T1", "GENERAL"}, {"T2", "MAYOR"}})
        fixture::addRow(e, "NomTar", {{"NTarCod", c}, {"NTarNom", n}});
    for (const auto& [c, n] : {std::pair{"TB1", "DTO 1"}, {"TB2", "DTO 2"}})
        fixture::addRow(e, "NomTab", {{"NTabCod", c}, {"NTabNom", n}});
    for (const auto& [c, n] : {std::pair{"R1", "CAMPAÑA"}, {"R2", "FERIA"}})
        fixture::addRow(e, "NomRef", {{"NRefCod", c}, {"NRefNom", n}});
    // C02 has no discount table: an empty Tabla1 still takes it.
    for (const auto& [c, t, tb] :
         {std::tuple{"C01", "T1", "TB1"}, {"C02", "T2", ""}, {"C03", "T1", "TB2"}})
        fixture::addRow(e, "Clientes",
                        {{"CliCod", c},
                         {"CliNom", QString("CLIENTE ") + c},
                         {"CliTar", t},
                         {"CliTab", tb},
                         {"CliPais", "E"},
                         {"CliCriterio", "N"}});
    for (const char* p : {"P01", "P02"})
        fixture::addRow(e, "Prove", {{"ProCod", p}, {"ProNom", QString("PROVEEDOR ") + p}});
}

// Lines of January 2025 of every kind: customer, internal (for the counterpart HisPer2) and
// supplier lines, text lines, transfers, regularisations, orders, a line of February.
void historico(fixture::DataFolder& f) {
    // One movement line. dia counts days from 1 January 2025, starting at 1, so 5 is 5 January and
    // 40 is 9 February.
    struct L {
        const char *tip, *per, *per2, *tmov, *tlin, *est, *ref, *fam, *zon, *age, *apl;
        double can, imp;
        int dia;
    };
    // The lines the reports must leave out carry amounts found nowhere else, such as 999.01 or
    // 701.07, so that figures can search the printed text for them. Changing one here means
    // changing it there too.
    const L filas[] = {
        {"C", "C01", "", "SF", "1", "Z", "ART1", "F1", "Z1", "A1", "R1", 2, 100, 5},
        {"C", "C01", "", "SV", "2", "A", "ART2", "F1", "Z1", "A2", "R2", 1, 30, 6},
        {"C", "C02", "", "SD", "1", "A", "ART1", "F1", "Z2", "A1", "", 1, 50, 7},
        {"I", "P01", "C03", "SF", "1", "F", "ART2", "F1", "Z2", "A2", "R1", 4, 80, 8}, // for C03
        {"C", "C02", "", "SF", "1", "F", "ART3", "F2", "Z2", "A1", "R2", 3, 110, 9},
        {"C", "C01", "", "SF", "3", "F", "ART1", "F1", "Z1", "A1", "R1", 0, 999.01,
         10}, // text line
        {"C", "C03", "", "SF", "1", "C", "ART3", "F2", "Z1", "A2", "R2", 2, 70, 11},
        {"C", "C02", "", "SF", "1", "F", "ART1", "F1", "Z2", "A1", "", 1, 12.34,
         16}, // no reference
        {"C", "C01", "", "SF", "1", "A", "ART1", "F1", "Z1", "A1", "R1", 1, 20, 12},
        {"C", "C01", "", "PC", "1", "P", "ART1", "F1", "Z1", "A1", "R1", 5, 413.11,
         13},                                                                          // order line
        {"C", "C02", "", "ST", "1", "A", "ART1", "F1", "Z2", "A1", "", 5, 701.07, 14}, // transfer
        {"C", "C02", "", "SR", "1", "A", "ART1", "F1", "Z2", "A1", "", 5, 611.09,
         15}, // regularisation
        {"C", "C01", "", "SF", "1", "F", "ART1", "F1", "Z1", "A1", "R1", 1, 319.13, 40}, // February
        {"P", "P01", "", "EP", "1", "A", "ART1", "F1", "Z1", "", "", 9, 500, 5},
        {"P", "P02", "", "EV", "1", "A", "ART3", "F2", "Z2", "", "", 2, 60, 6},
        {"I", "C01", "P02", "EP", "1", "A", "ART2", "F1", "Z1", "", "", 3, 45, 7},  // for P02
        {"P", "P01", "", "EP", "3", "A", "ART1", "F1", "Z1", "", "", 0, 777.03, 8}, // text line
        {"P", "P01", "", "ET", "1", "A", "ART1", "F1", "Z1", "", "", 4, 457.17, 9}, // transfer in
        {"P", "P01", "", "EP", "1", "A", "ART3", "F2", "Z2", "", "", 1, 33, 10},
    };
    // The price is worked out from the amount, 100 for 2 units giving 50; a line with 0 units gets
    // price 0 instead of a division by zero.
    for (const L& l : filas)
        fixture::addRow(f.empresa, "Histo",
                        {{"HisTip", l.tip},
                         {"HisPer", l.per},
                         {"HisPer2", l.per2},
                         {"HisTMov", l.tmov},
                         {"HisTLin", l.tlin},
                         {"HisEst", l.est},
                         {"HisAlm", "1"},
                         {"HisRef", l.ref},
                         {"HisFam", l.fam},
                         {"HisZon", l.zon},
                         {"HisAge", l.age},
                         {"HisApl", l.apl},
                         {"HisCan", l.can},
                         {"HisImp", l.imp},
                         {"HisPre", l.can ? l.imp / l.can : 0.0},
                         {"HisSer", "A"},
                         {"HisDoc2", "     1"},
                         {"HisDes", "LINEA"},
                         {"HisFec", QDate(2025, 1, 1).addDays(l.dia - 1)}});
}

// "1.250,50" as the reports write an amount.
QString importe(double v) {
    // Grouping works on the bare digits, so the sign is taken off here and put back at the end.
    QString entero = QString::number(std::fabs(v), 'f', 2);
    const QString decimales = entero.right(2);
    entero.chop(3);
    // Points go in from the right, so that the positions still to be visited do not move:
    // "1234567" becomes "1234.567" at 4, then "1.234.567" at 1. Three digits or fewer never enter
    // the loop.
    for (int i = entero.size() - 3; i > 0; i -= 3)
        entero.insert(i, u'.');
    return (v < 0 ? QStringLiteral("-") : QString()) + entero + u',' + decimales;
}

// Gives the last visible viewer in the application's list of windows, or null when there is none.
// The tests also use the null to prove that a refused print opened nothing.
reports::CRXI* ultimoVisor() {
    reports::CRXI* v = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v = c;
    return v;
}

// Called between prints so that ultimoVisor cannot return the viewer of an earlier one. The events
// are processed before returning, so that the next check sees their effect.
void cierraVisores() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w)) v->descargar();
    QCoreApplication::processEvents();
}

// Writes the viewer's document as a PDF and reads its text back, so the tests compare what is
// really printed. Without a viewer it returns a marker with no figures in it: cifras then gives an
// empty map and the comparison fails with the marker in its message.
QString textoVisor(const QString& nombre) {
    reports::CRXI* v = ultimoVisor();
    if (!v) return QStringLiteral("<sin visor>");
    const QString pdf = pdftools::outputDir("analysis") + u'/' + nombre + QStringLiteral(".pdf");
    report::writePdf(v->visor()->document(), pdf);
    return pdftools::text(pdf);
}

const reports::PeticionInforme& peticion(FormDriver& d) {
    // The cast is not checked: the driver must hold a window derived from ListadoRango, as those
    // opened in these tests are expected to be.
    return static_cast<reports::ListadoRango*>(d.form())->peticion();
}

QString informe(FormDriver& d) {
    // Keeps what follows the last "/", so the tests compare "CliArtD.rpt" whatever folder the
    // report is loaded from.
    return peticion(d).ArchivoInforme.section(u'/', -1);
}

using Cifras = std::map<QString, std::pair<QString, QString>>; // "D1|D2" -> units, amount

// The figures of a printed cross table: in a detailed one the footers "Total <Dim2> <code>"
// under the header "<Dim1>: <code>"; in a summary one the lines under that header. Each with
// its units and amount (the last two words); the totals of the first dimension as "D1|".
Cifras cifras(const QString& texto, const QString& titulo1, const QString& titulo2, bool resumen) {
    // An amount or a number of units as printed, with a comma and two decimals: "1.250,50" and
    // "-3,00" match, while a code such as "C01" or a plain "12" does not.
    static const QRegularExpression cifra(QStringLiteral("^-?[0-9.]+,[0-9][0-9]$"));
    Cifras c;
    QString actual;
    bool dentro = false; // past the first group header
    for (const QString& bruta : texto.split(u'\n')) {
        const QString l = bruta.simplified();
        const QStringList w = l.split(u' ');
        if (l.startsWith(titulo1 + u':')) {
            // The code is the first word after the colon: "Cliente: C01 CLIENTE C01" gives "C01".
            // It stays in force for the lines that follow until the next header, and is empty when
            // nothing follows the colon.
            actual = l.mid(titulo1.size() + 1).simplified().section(u' ', 0, 0);
            dentro = true;
            continue;
        }
        // A line of figures has at least three words, the last two being units and amount.
        // Anything ahead of the first header is passed over, and so is the grand total, whose
        // first word is in capitals and so differs from the "Total" of the footers.
        if (w.size() < 3 || !dentro || !cifra.match(w.last()).hasMatch() ||
            !cifra.match(w[w.size() - 2]).hasMatch() || w[0] == QLatin1String("TOTAL"))
            continue;
        const std::pair<QString, QString> v{w[w.size() - 2], w.last()};
        const auto codigo = [&](const QString& titulo) {
            // The 7 is the length of "Total " plus the blank after the title. For "Total Cliente
            // C01 4,00 150,00" the code begins at 7 + 7 = 14 and gives "C01".
            const QString c = l.mid(7 + titulo.size()).section(u' ', 0, 0);
            return cifra.match(c).hasMatch() ? QString() : c; // an empty code: the figures follow
        };
        // The footer of the first dimension counts only when its code is that of the group being
        // read, and is stored under a key that ends in "|", such as "C01|". That is the form
        // esperadas gives its totals.
        if (l.startsWith(QStringLiteral("Total ") + titulo1 + u' ') && codigo(titulo1) == actual)
            c[actual + u'|'] = v;
        else if (!resumen && l.startsWith(QStringLiteral("Total ") + titulo2 + u' '))
            c[actual + u'|' + codigo(titulo2)] = v;
        else if (resumen && !l.startsWith(QStringLiteral("Total ")))
            c[actual + u'|' + w[0]] = v;
    }
    return c;
}

// The same figures by SQL over the lines: `d1`, `d2` expressions, `donde` the selection.
Cifras esperadas(const QString& d1, const QString& d2, const QString& donde,
                 const QVariantList& valores) {
    // Builds the same map as cifras with two queries, one by both dimensions and one by the first
    // alone. Both receive the same values, so `donde` must have as many placeholders as `valores`
    // has entries. It reads the session's company database, so the fixture has to be alive.
    Cifras c;
    // Joins the customer the line really belongs to, which for an internal line is HisPer2. The
    // left join keeps supplier lines, which have no customer, so one query text serves sales and
    // purchases.
    const QString desde = QStringLiteral(" FROM Histo LEFT JOIN Clientes ON CliCod = CASE WHEN "
                                         "HisTip = 'I' THEN HisPer2 ELSE HisPer END WHERE ");
    for (const bool total : {false, true}) {
        // The first pass gives keys such as "C01|ART1", the second "C01|". They can share one map
        // because a total's key ends at the bar.
        const QString clave =
            total ? d1 + QStringLiteral(" || '|'") : d1 + QStringLiteral(" || '|' || ") + d2;
        dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
            QStringLiteral("SELECT ") + clave + QStringLiteral(" AS k, SUM(HisCan), SUM(HisImp)") +
                desde + donde + QStringLiteral(" GROUP BY k"),
            valores, dao::RecordsetType::Snapshot);
        // The sums go through importe so that both sides are compared as printed text and no
        // tolerance for decimals is needed.
        for (; !rs.eof(); rs.moveNext())
            c[rs.value(0).toString()] = {importe(rs.value(1).toDouble()),
                                         importe(rs.value(2).toDouble())};
    }
    return c;
}

// One line for the failure message, such as "C01|ART1=3,00/120,00". The map keeps its keys sorted,
// so the printed and the SQL dumps can be read side by side.
QString volcado(const Cifras& c) {
    QStringList l;
    for (const auto& [k, v] : c)
        l << k + u'=' + v.first + u'/' + v.second;
    return l.join(u' ');
}

// The party a line counts for. The internal line with HisPer "P01" and HisPer2 "C03" belongs to
// C03 in the sales tables.
const QString kParte = QStringLiteral("CASE WHEN HisTip = 'I' THEN HisPer2 ELSE HisPer END");

}  // namespace

// Tests that open a window build their own data folder and fix the clock at 15 March 2025, since
// the proposed dates depend on it. The figures tests print through the window and read the PDF
// back, so they cover the selection, the report file and the engine together.
class TestCruzados : public QObject {
    Q_OBJECT

private slots:
    // The windows are opened by name further on, so they have to be registered before the first
    // test.
    void initTestCase() {
        reports::registraFormularios();
        registraCruzados();
    }
    // Runs after each test and each data row, also when a check has failed. The figures tests
    // leave their viewer open and rely on this to close it.
    void cleanup() { cierraVisores(); }

    // The sales window under the keys: defaults, Enter through the boxes, Tabla1 held, the
    // report names and the checks in their order, the focus after a print, Esc.
    void salesWindow() {
        // With today fixed at 15 March 2025 the window proposes 01/01/25 to 15/03/25, the dates
        // expected below. The clock and the data are declared ahead of the window, so they are
        // destroyed after it.
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        // Collects the text each window announces when it ends. The callback refers to the local
        // list, so it is taken off again at the end of the test.
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FCruzVen");
            QCOMPARE(d.form()->windowTitle(),
                     QStringLiteral("Listado Cruzado de Ventas del Histórico de Movimientos"));
            QCOMPARE(d.foco(), QStringLiteral("Cliente1"));
            QCOMPARE(d.texto("Cliente2"), QStringLiteral("C03"));
            QCOMPARE(d.texto("Tabla1"), QString());
            QCOMPARE(d.texto("Tabla2"), QStringLiteral("TB2"));
            QCOMPARE(d.texto("NomTabla2"), QStringLiteral("DTO 2"));
            QCOMPARE(d.texto("Fecha1"), QStringLiteral("01/01/25"));
            QCOMPARE(d.texto("Fecha2"), QStringLiteral("15/03/25"));
            // Customers by articles, detailed: this combination of options is what makes the first
            // print below CliArtD.rpt.
            QVERIFY(d.marcado("Option1", 0) && d.marcado("Option2", 1) && d.marcado("Option3", 0));
            // Enter through the boxes: a zone not found empties box and label and moves on; a
            // discount table not found empties Tabla1, which keeps the focus.
            d.escribe("Zona1", "NOEXISTE");
            d.enfoca("Cliente1");
            QStringList paso{d.foco()};
            // Fourteen Enters visit fifteen boxes counting the first one, and stop on Tabla1,
            // where the next check begins.
            for (int i = 0; i < 14; ++i) {
                d.pulsa(Qt::Key_Return);
                paso << d.foco();
            }
            QCOMPARE(paso,
                     (QStringList{"Cliente1", "Cliente2", "Articulo1", "Articulo2", "Almacen1",
                                  "Almacen2", "Zona1", "Zona2", "Familia1", "Familia2", "Agente1",
                                  "Agente2", "Tarifa1", "Tarifa2", "Tabla1"}));
            QCOMPARE(d.texto("Zona1"), QString());
            QCOMPARE(d.texto("NomZon1"), QString());
            d.teclea("XX");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QStringLiteral("Tabla1"));
            QCOMPARE(d.texto("Tabla1"), QString());
            // The same key now leaves Tabla1, because an empty box is accepted where an unknown
            // code is not: one Enter reaches Tabla2, the next one Fecha1.
            d.pulsa(Qt::Key_Return);
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QStringLiteral("Fecha1"));
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QStringLiteral("Fecha2"));
            d.pulsa(Qt::Key_Escape); // nothing in Fecha2
            QVERIFY(d.abierto());
            d.escribe("Zona1", "Z1");

            d.clic("Imprimir");
            QCOMPARE(informe(d), QStringLiteral("CliArtD.rpt"));
            // The whole text is compared because each piece keeps some lines out: HisTLin from '1'
            // to '2' drops text lines of type 3, and the list of movements drops orders, transfers
            // and regularisations. The empty Tabla1 gives the lower limit '', which takes in a
            // customer with no discount table.
            QCOMPARE(
                peticion(d).FormulaSeleccion,
                QStringLiteral(
                    "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'C01' to 'C03') or "
                    "({Histo.HisTip} = 'C' "
                    "and {Histo.HisPer} in 'C01' to 'C03')) and ({Histo.HisTMov}='SD' or "
                    "{Histo.HisTMov}='SV' or {Histo.HisTMov}='SF') and {Histo.HisTLin} in '1' to "
                    "'2'  and "
                    "{Histo.HisAlm} in '1' to '2' and {Histo.HisRef} in 'ART1' to 'ART3' and "
                    "{Histo.HisZon} in 'Z1' to 'Z2' and {Histo.HisFam} in 'F1' to 'F2' and "
                    "{Histo.HisAge} in 'A1' to 'A2' and {Clientes.CliTar} in 'T1' to 'T2' and "
                    "{Clientes.CliTab} in '' to 'TB2' and {Histo.HisFec} in cdate('01/01/25') to "
                    "cdate('15/03/25')"));
            // This request carries no formulas and only blank order fields, so the order asked for
            // shows in the report's name alone.
            QVERIFY(peticion(d).Formulas.empty());
            for (const QString& c : peticion(d).CamposOrden)
                QVERIFY(c.isEmpty());
            QVERIFY(ultimoVisor());
            QCOMPARE(d.foco(), QStringLiteral("Fecha1"));
            cierraVisores();

            // One print attempt: the option indexes, a box to empty beforehand, if any, and what
            // must come of it. Either rpt or mensaje is set, never both: the first expects a
            // viewer, the second a refusal.
            struct Caso {
                int o1, o2, tipo;
                const char* vacia;
                const char* mensaje;
                const char* rpt;
            };
            // The report name is built from the choices: 0 to 4 stand for Cli, Art, Fam, Zon and
            // Age, and the type adds D for 0 or R for 1. So 4, 2, 1 gives AgeFamR.rpt.
            const Caso casos[] = {
                {0, 4, 0, nullptr, nullptr, "CliAgeD.rpt"},
                {4, 2, 1, nullptr, nullptr, "AgeFamR.rpt"},
                {1, 0, 1, nullptr, nullptr, "ArtCliR.rpt"},
                {0, 2, 0, "Familia2", "Para ordenar el listado por Familias", nullptr},
                {3, 1, 0, "Zona1", "Para ordenar el listado por Zonas", nullptr},
                {1, 4, 0, "Agente2", "Para ordenar el listado por Agentes", nullptr},
                {3, 3, 0, nullptr, "La ordenación del Listado que ha solicitado es incoherente.",
                 nullptr},
                // Both checks would fail: the family one speaks first.
                {2, 3, 0, "Zona1", "Para ordenar el listado por Zonas", nullptr},
                {1, 1, 0, "Familia1", "incoherente", nullptr},
            };
            for (const Caso& c : casos) {
                d.clic("Option1", c.o1);
                d.clic("Option2", c.o2);
                d.clic("Option3", c.tipo);
                QString antes;
                if (c.vacia) {
                    // The emptied box gets its text back at the end of the round, so that one case
                    // does not decide the outcome of the next.
                    antes = d.texto(c.vacia);
                    d.escribe(c.vacia, "");
                }
                // Cleared just ahead of the print, so that the count and the beep checked below
                // belong to this case.
                boxes.clear();
                d.clic("Imprimir");
                if (c.rpt) {
                    QCOMPARE(boxes.count(), 0);
                    QCOMPARE(informe(d), QString(c.rpt));
                    QVERIFY(ultimoVisor());
                } else {
                    // A refusal is exactly one message and one beep, with no viewer. Two messages
                    // would mean that the checks went on after the first failure.
                    QCOMPARE(boxes.count(), 1);
                    QVERIFY2(boxes.lastPrompt().contains(QString::fromUtf8(c.mensaje)),
                             qPrintable(boxes.lastPrompt()));
                    QCOMPARE(boxes.beeps(), 1);
                    QVERIFY(!ultimoVisor());
                }
                cierraVisores();
                if (c.vacia) d.escribe(c.vacia, antes);
            }
            // A family and a zone order with both ranges empty: the family message alone.
            d.clic("Option1", 3);
            // Zones are the first dimension here and families the second, yet the family message
            // is expected: the order of the checks is fixed and does not follow the order of the
            // dimensions.
            d.clic("Option2", 2);
            d.escribe("Familia1", "");
            d.escribe("Zona2", "");
            boxes.clear();
            d.clic("Imprimir");
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.lastPrompt().startsWith("Para ordenar el listado por Familias"));
            d.escribe("Familia1", "F1");
            d.escribe("Zona2", "Z2");
            // A quote in a code stays inside its own literal.
            d.clic("Option1", 0);
            d.clic("Option2", 1);
            // The quotes must come out doubled in the selection, C' or 'x becoming 'C'' or ''x'.
            // With single ones the literal would end at C and the rest would be read as part of
            // the condition.
            d.escribe("Cliente1", "C' or 'x");
            d.clic("Imprimir");
            QVERIFY2(peticion(d).FormulaSeleccion.startsWith(
                         "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'C'' or ''x' to 'C03')"),
                     qPrintable(peticion(d).FormulaSeleccion));
            cierraVisores();
            d.escribe("Cliente1", "C01");
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FCruzVen.png"));
            d.enfoca("Fecha1");
            // Esc closes the window from Fecha1, whereas in Fecha2 above it did nothing.
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        // One entry for the whole life of the window: the many prints and refusals in between must
        // not announce an end of process.
        QCOMPARE(fines, QStringList{"LISTADOS SELECTIVOS"});
        forms::setFinDeProceso({});
    }

    // The purchases counterpart, with supplier ranges and report names that begin with P. It has
    // no agent, tariff or discount table boxes, so fewer Enters go round it and the selection has
    // no condition on Clientes.
    void purchasesWindow() {
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FCruzCom");
        QCOMPARE(d.form()->windowTitle(),
                 QStringLiteral("Listado Cruzado de Compras del Histórico de Movimientos"));
        QCOMPARE(d.foco(), QStringLiteral("Prove1"));
        QVERIFY(!d.form()->buscaControl("Agente1") && !d.form()->buscaControl("Tabla1"));
        // Index 4 is the agent order of the sales window; here the choices end at 3.
        QVERIFY(!d.form()->buscaControl("Option1", 4));
        QStringList paso{d.foco()};
        // Eleven Enters for twelve boxes, ending on Fecha2, the last one.
        for (int i = 0; i < 11; ++i) {
            d.pulsa(Qt::Key_Return);
            paso << d.foco();
        }
        QCOMPARE(paso,
                 (QStringList{"Prove1", "Prove2", "Articulo1", "Articulo2", "Almacen1", "Almacen2",
                              "Zona1", "Zona2", "Familia1", "Familia2", "Fecha1", "Fecha2"}));
        d.clic("Imprimir");
        QCOMPARE(informe(d), QStringLiteral("PProArtD.rpt"));
        // Internal lines count through HisPer2 here too, this time for the supplier range, and the
        // movements are EP and EV only, which keeps out transfers such as ET.
        QCOMPARE(peticion(d).FormulaSeleccion,
                 QStringLiteral(
                     "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'P01' to 'P02') or "
                     "({Histo.HisTip} = 'P' "
                     "and {Histo.HisPer} in 'P01' to 'P02')) and ({Histo.HisTMov}='EP' or "
                     "{Histo.HisTMov}='EV')"
                     " and {Histo.HisTLin} in '1' to '2'  and {Histo.HisAlm} in '1' to '2' and "
                     "{Histo.HisRef} in 'ART1' to 'ART3' and {Histo.HisZon} in 'Z1' to 'Z2' and "
                     "{Histo.HisFam} in 'F1' to 'F2' and {Histo.HisFec} in cdate('01/01/25') to "
                     "cdate('15/03/25')"));
        cierraVisores();
        // Zones by suppliers in summary: P, then Zon for 3, Pro for 0 and R for type 1 give
        // PZonProR.rpt.
        d.clic("Option1", 3);
        d.clic("Option2", 0);
        d.clic("Option3", 1);
        d.clic("Imprimir");
        QCOMPARE(informe(d), QStringLiteral("PZonProR.rpt"));
        cierraVisores();
        // Zones by zones. The first option is still 3 from the print above, so changing the second
        // is enough to make the order incoherent.
        d.clic("Option2", 3);
        boxes.clear();
        d.clic("Imprimir");
        QVERIFY(boxes.lastPrompt().startsWith(
            "La ordenación del Listado que ha solicitado es incoherente."));
        d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FCruzCom.png"));
        d.cierra();
    }

    // FAplCruz: the name rule, the three checks, empty boxes accepted for the other orders;
    // FAplEst: each state's report and piece. Both under the keys, with their process.
    void referenceWindows() {
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        // The tail both windows share. FAplCruz puts its customer and movement conditions ahead of
        // it; FAplEst puts the customers ahead and the piece for the state after it.
        const QString comun = QStringLiteral(
            "{Histo.HisApl} in 'R1' to 'R2' and {Histo.HisRef} in 'ART1' to 'ART3' and "
            "{Histo.HisZon} in 'Z1' to 'Z2' and {Histo.HisFam} in 'F1' to 'F2' and "
            "{Histo.HisAge} in 'A1' to 'A2' and {Histo.HisFec} in cdate('01/01/25') to "
            "cdate('15/03/25')");
        {
            FormDriver d = FormDriver::abre("FAplCruz");
            QCOMPARE(d.foco(), QStringLiteral("RefCom1"));
            QCOMPARE(d.texto("NomRef2"), QStringLiteral("FERIA"));
            QStringList paso{d.foco()};
            for (int i = 0; i < 13; ++i) {
                d.pulsa(Qt::Key_Return);
                paso << d.foco();
            }
            QCOMPARE(paso, (QStringList{"RefCom1", "RefCom2", "Articulo1", "Articulo2", "Cliente1",
                                        "Cliente2", "Zona1", "Zona2", "Agente1", "Agente2",
                                        "Familia1", "Familia2", "Fecha1", "Fecha2"}));
            d.clic("Imprimir");
            // The name is "com", the order in three letters and d or r for the type: the default,
            // customers in detail, gives comclid.rpt.
            QCOMPARE(informe(d), QStringLiteral("comclid.rpt"));
            QCOMPARE(peticion(d).FormulaSeleccion,
                     QStringLiteral("{Histo.HisTip} = 'C'  and {Histo.HisPer} in 'C01' to 'C03' "
                                    "and {Histo.HisTMov}='SF' "
                                    "and {Histo.HisTLin} in '1' to '2' and ") +
                         comun);
            QCOMPARE(d.foco(), QStringLiteral("Fecha1"));
            cierraVisores();
            struct Caso {
                // orden goes to Option1 and tipo to Option3. This window has a single order to
                // choose, because the other dimension is the commercial reference itself.
                int orden, tipo;
                const char* vacia;
                const char* mensaje;
                const char* rpt;
            };
            // An empty box stops the print only when the list is ordered by zones, families or
            // agents and the box belongs to that range. Customers and articles with an empty box
            // still print, as the last two cases show.
            const Caso casos[] = {
                {4, 1, nullptr, nullptr, "comager.rpt"},
                {2, 0, nullptr, nullptr, "comfamd.rpt"},
                {3, 0, "Zona1", "Para ordenar el listado por Zonas", nullptr},
                {2, 1, "Familia2", "Para ordenar el listado por Familias", nullptr},
                {4, 0, "Agente1", "Para ordenar el listado por Agentes", nullptr},
                {0, 1, "Cliente1", nullptr, "comclir.rpt"},
                {1, 0, "Articulo2", nullptr, "comartd.rpt"},
            };
            for (const Caso& c : casos) {
                d.clic("Option1", c.orden);
                d.clic("Option3", c.tipo);
                QString antes;
                if (c.vacia) {
                    // Saved and written back after the print, as each case must start from full
                    // ranges.
                    antes = d.texto(c.vacia);
                    d.escribe(c.vacia, "");
                }
                boxes.clear();
                d.clic("Imprimir");
                if (c.rpt) {
                    QCOMPARE(boxes.count(), 0);
                    QCOMPARE(informe(d), QString(c.rpt));
                } else {
                    QCOMPARE(boxes.count(), 1);
                    QVERIFY(boxes.lastPrompt().startsWith(QString::fromUtf8(c.mensaje)));
                    QVERIFY(!ultimoVisor());
                }
                cierraVisores();
                if (c.vacia) d.escribe(c.vacia, antes);
            }
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FAplCruz.png"));
            d.enfoca("Fecha1");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        {
            FormDriver d = FormDriver::abre("FAplEst");
            QVERIFY(d.marcado("Option1", 0));
            // Each piece sits at the index of its option, and the report is numbered one higher:
            // option 0 prints comest1.rpt with the orders, option 3 comest4.rpt with orders and
            // sales.
            const char* const piezas[] = {
                " and ({Histo.HisTMov}='PC')",
                " and {Histo.HisTMov}='SF' and {Histo.HisEst}='A'",
                " and {Histo.HisTMov}='SF' and {Histo.HisEst}='F'",
                " and ({Histo.HisTMov}='PC' or {Histo.HisTMov}='SF')",
            };
            for (int i = 0; i < 4; ++i) {
                d.clic("Option1", i);
                d.clic("Imprimir");
                QCOMPARE(informe(d), QStringLiteral("comest%1.rpt").arg(i + 1));
                // The common conditions come first and the piece for the state last, so a change
                // in either shows up in all four rounds.
                QCOMPARE(peticion(d).FormulaSeleccion,
                         QStringLiteral(
                             "({Histo.HisTip} = 'C' and {Histo.HisPer} in 'C01' to 'C03') and "
                             "{Histo.HisTLin} in '1' to '2'  and ") +
                             comun + QString::fromLatin1(piezas[i]));
                QVERIFY(ultimoVisor());
                cierraVisores();
            }
            // Entering Fecha2 leaves its selection as it was; entering Fecha1 selects it all.
            auto* f2 = d.control<QLineEdit>("Fecha2");
            d.enfoca("Fecha1");
            QCOMPARE(d.control<QLineEdit>("Fecha1")->selectedText(), QStringLiteral("01/01/25"));
            // Selects "15" of "15/03/25" while the focus is elsewhere. Should entering the box
            // select everything, the whole date would come back instead.
            f2->setSelection(0, 2);
            d.enfoca("Fecha2");
            QCOMPARE(f2->selectedText(), QStringLiteral("15"));
            d.captura(pdftools::outputDir("analysis") + QStringLiteral("/FAplEst.png"));
            d.enfoca("RefCom1");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        // Two equal entries, one for each window closed in this test.
        QCOMPARE(fines, (QStringList{"LISTADOS COMERCIALES", "LISTADOS COMERCIALES"}));
        forms::setFinDeProceso({});
    }

    // Every generated file runs on the fixture: its groups, sums and layout formulas are read
    // by the engine, and a page comes out.
    void everyFileRuns() {
        // The list of reports comes from the script that generates them, so a new report is
        // covered without touching the loop; only the count below has to be updated.
        QProcess gen;
        gen.start(QStringLiteral("python3"),
                  {QStringLiteral(APP_SOURCE_DIR "/scripts/informes_historico/genera.py"),
                   QStringLiteral("--names")});
        // False both when python3 cannot be started and when it takes longer than a minute, so the
        // test stops here instead of going on with an empty list.
        QVERIFY(gen.waitForFinished(60000));
        const QStringList nombres =
            QString::fromUtf8(gen.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Pins the number of names as well: with an empty list the loop would check nothing and
        // still pass.
        QCOMPARE(nombres.size(), 78);
        fixture::DataFolder f;
        maestros(f);
        historico(f);
        report::DaoDataSource src(db::sesion().dbEmpresa);
        // Failures are gathered instead of stopping at the first, so one run names all the reports
        // that do not load, do not run or give no pages.
        QStringList fallos;
        for (const QString& n : nombres) {
            try {
                const report::Definition def =
                    report::loadDefinition(QStringLiteral(APP_SOURCE_DIR "/data/Reports/") + n);
                report::RunRequest r;
                // No window takes part here, so the selection is given by hand. It keeps just the
                // article lines, types 1 and 2.
                r.selection = QStringLiteral("{Histo.HisTLin} in '1' to '2'");
                if (report::runReport(def, src, r).pages.empty())
                    fallos << n + QStringLiteral(": no pages");
            } catch (const std::exception& e) {
                fallos << n + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
        }
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(u'\n')));
    }

    // The figures of the reports against GROUP BY queries of the same lines.
    void figures_data() {
        // A row gives the window and its options, then the titles the report prints, then the same
        // dimensions as SQL. The values of each row must follow the order and the types of these
        // columns. An o2 of -1 means that the window has no second choice.
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<int>("o1");
        QTest::addColumn<int>("o2");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("tarifa");
        QTest::addColumn<QString>("rpt");
        QTest::addColumn<QString>("t1");
        QTest::addColumn<QString>("t2");
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        QTest::addColumn<QString>("donde");
        // The placeholders are the two dates and the tariff range, in that order, because figures
        // binds the same four values to each of the three texts.
        const QString ventas =
            QStringLiteral("((HisTip = 'C' AND HisPer BETWEEN 'C01' AND 'C03') OR (HisTip = 'I' "
                           "AND HisPer2 BETWEEN 'C01' AND 'C03')) "
                           "AND HisTMov IN ('SD', 'SV', 'SF') AND HisTLin IN ('1', '2') AND HisFec "
                           "BETWEEN ? AND ? "
                           "AND CliTar BETWEEN ? AND ?");
        // Purchases have no tariff, so `? <> ?` takes up the last two values. It holds for the
        // default T1 and T2; a row with a tariff would bind T1 twice and match no line, so tariffs
        // belong in sales rows only.
        const QString compras =
            QStringLiteral("((HisTip = 'P' AND HisPer BETWEEN 'P01' AND 'P02') OR (HisTip = 'I' "
                           "AND HisPer2 BETWEEN 'P01' AND 'P02')) "
                           "AND HisTMov IN ('EP', 'EV') AND HisTLin IN ('1', '2') AND HisFec "
                           "BETWEEN ? AND ? AND ? <> ?");
        // Internal lines are left out, as this window asks for HisTip 'C' alone. For families in
        // January that leaves F1 with R1 at 3 units and 120,00, and F2 with R2 at 5 units and
        // 180,00.
        const QString referencias = QStringLiteral("HisTip = 'C' AND HisTMov = 'SF' AND HisTLin IN "
                                                   "('1', '2') AND HisApl BETWEEN 'R1' AND 'R2' "
                                                   "AND HisFec BETWEEN ? AND ? AND ? <> ?");
        // For C01 and ART1 the lines of 5 and 12 January count, 2 + 1 units and 100 + 20, so the
        // footer must read 3,00 and 120,00. With the 30 of ART2 the total of C01 is 150,00.
        QTest::newRow("CliArtD") << "FCruzVen" << 0 << 1 << 0 << ""
                                 << "CliArtD"
                                 << "Cliente"
                                 << "Artículo" << kParte << "HisRef" << ventas;
        // The same figures as the detailed report, now read from the lines under each header
        // instead of from the footers.
        QTest::newRow("CliArtR") << "FCruzVen" << 0 << 1 << 1 << ""
                                 << "CliArtR"
                                 << "Cliente"
                                 << "Artículo" << kParte << "HisRef" << ventas;
        QTest::newRow("CliArtR tariff T1") << "FCruzVen" << 0 << 1 << 1 << "T1"
                                           << "CliArtR"
                                           << "Cliente"
                                           << "Artículo" << kParte << "HisRef" << ventas;
        QTest::newRow("ArtAgeR") << "FCruzVen" << 1 << 4 << 1 << ""
                                 << "ArtAgeR"
                                 << "Artículo"
                                 << "Agente"
                                 << "HisRef"
                                 << "HisAge" << ventas;
        // The internal line of P02 counts in zone Z1, so P02 has 3,00 and 45,00 there next to its
        // own 2,00 and 60,00 in Z2.
        QTest::newRow("PProZonR") << "FCruzCom" << 0 << 3 << 1 << ""
                                  << "PProZonR"
                                  << "Proveedor"
                                  << "Zona" << kParte << "HisZon" << compras;
        QTest::newRow("PProZonD") << "FCruzCom" << 0 << 3 << 0 << ""
                                  << "PProZonD"
                                  << "Proveedor"
                                  << "Zona" << kParte << "HisZon" << compras;
        QTest::newRow("comfamr") << "FAplCruz" << 2 << -1 << 1 << ""
                                 << "comfamr"
                                 << "Familia"
                                 << "Ref. Comercial"
                                 << "HisFam"
                                 << "HisApl" << referencias;
        QTest::newRow("comfamd") << "FAplCruz" << 2 << -1 << 0 << ""
                                 << "comfamd"
                                 << "Familia"
                                 << "Ref. Comercial"
                                 << "HisFam"
                                 << "HisApl" << referencias;
    }
    // Prints one report through its window and compares each subtotal with the queries. The maps
    // must be equal as a whole, so a group missing on either side fails just as a wrong amount
    // does.
    void figures() {
        QFETCH(QString, ventana);
        QFETCH(int, o1);
        QFETCH(int, o2);
        QFETCH(int, tipo);
        QFETCH(QString, tarifa);
        QFETCH(QString, rpt);
        QFETCH(QString, t1);
        QFETCH(QString, t2);
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        QFETCH(QString, donde);
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        historico(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre(ventana);
        d.escribe("Fecha1", "01/01/25");
        // The end of January replaces the proposed 15 March; otherwise the line of 9 February
        // would be selected too.
        d.escribe("Fecha2", "31/01/25");
        if (!tarifa.isEmpty()) {
            d.escribe("Tarifa1", tarifa);
            d.escribe("Tarifa2", tarifa);
        }
        d.clic("Option1", o1);
        if (o2 >= 0) d.clic("Option2", o2);
        d.clic("Option3", tipo);
        d.clic("Imprimir");
        QCOMPARE(informe(d), rpt + QStringLiteral(".rpt"));
        // The tariff goes into the file name so that the T1 row does not overwrite the PDF of the
        // plain CliArtR row.
        const QString texto = textoVisor(rpt + tarifa);
        const Cifras impresas = cifras(texto, t1, t2, tipo == 1);
        // Without a tariff the range is T1 to T2, both ends of the fixture's table; with one, the
        // same code is used at both ends, as in the window.
        const Cifras sql =
            esperadas(d1, d2, donde,
                      {QDate(2025, 1, 1), QDate(2025, 1, 31), tarifa.isEmpty() ? "T1" : tarifa,
                       tarifa.isEmpty() ? "T2" : tarifa});
        // Two empty maps would be equal, so the query must find something before the comparison
        // means anything.
        QVERIFY(!sql.empty());
        QVERIFY2(impresas == sql, qPrintable("printed: " + volcado(impresas) + "\nsql:     " +
                                             volcado(sql) + "\n" + texto + boxes.transcript()));
        // Text lines, transfers, regularisations, orders and other months never appear.
        for (const char* nunca :
             {"999,01", "777,03", "701,07", "611,09", "413,11", "319,13", "457,17"})
            QVERIFY2(!texto.contains(nunca), nunca);
        if (tarifa == QLatin1String("T1")) {
            // The internal line counts for C03 (tariff T1), C02 (tariff T2) is left out.
            QVERIFY(impresas.count("C03|ART2") && !impresas.count("C02|"));
            QCOMPARE(impresas.at("C03|ART2").second, QStringLiteral("80,00"));
        }
        d.cierra();
    }

    // FAplEst: "&Facturado" takes state F only, "&Todo" every state of orders and sales.
    void stateFigures_data() {
        // estado is the index in Option1, donde the same state in SQL, and refDesde the lower end
        // of the reference range.
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("donde");
        QTest::addColumn<QString>("refDesde");
        QTest::newRow("Pedidos") << 0 << "HisTMov = 'PC'"
                                 << "R1";
        QTest::newRow("Albaranes") << 1 << "HisTMov = 'SF' AND HisEst = 'A'"
                                   << "R1";
        // From R1 on, January leaves a single invoiced line, that of C02 with R2: 3,00 units and
        // 110,00. The other F lines are a text line, an internal one, one with no reference and
        // one of February.
        QTest::newRow("Facturado") << 2 << "HisTMov = 'SF' AND HisEst = 'F'"
                                   << "R1";
        QTest::newRow("Todo") << 3 << "HisTMov IN ('PC', 'SF')"
                              << "R1";
        // A line with no reference only when the from reference is empty.
        QTest::newRow("Facturado, any reference") << 2 << "HisTMov = 'SF' AND HisEst = 'F'"
                                                  << "";
    }
    // Compares the report of one state with the same lines in SQL, grouped by reference and then
    // by customer. Only the second date is typed, as the fixed clock already makes the window
    // propose 1 January.
    void stateFigures() {
        QFETCH(int, estado);
        QFETCH(QString, donde);
        QFETCH(QString, refDesde);
        os::RelojFijo reloj(QDate(2025, 3, 15));
        fixture::DataFolder f;
        maestros(f);
        historico(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FAplEst");
        // An empty text opens the range downwards, from '' to 'R2', and so takes in lines with no
        // reference.
        d.escribe("RefCom1", refDesde);
        d.escribe("Fecha2", "31/01/25");
        d.clic("Option1", estado);
        d.clic("Imprimir");
        const QString texto = textoVisor(QStringLiteral("comest%1").arg(estado + 1));
        // These reports print a footer for each customer, so they are read as detailed ones; the
        // key is the reference followed by the customer, such as "R2|C02".
        const Cifras impresas =
            cifras(texto, QStringLiteral("Ref. Comercial"), QStringLiteral("Cliente"), false);
        // The values 1 and 2 go into `? <> ?`, a condition that holds for each line and changes
        // nothing in the selection.
        const Cifras sql =
            esperadas(QStringLiteral("HisApl"), QStringLiteral("HisPer"),
                      "HisTip = 'C' AND HisTLin IN ('1', '2') AND HisApl BETWEEN '" + refDesde +
                          "' AND 'R2' AND HisFec BETWEEN ? AND ? AND ? <> ? AND " + donde,
                      {QDate(2025, 1, 1), QDate(2025, 1, 31), 1, 2});
        // The key "|C02" is the line of 16 January with no reference, 1 unit and 12,34. It must be
        // there exactly when the range starts empty and the state is Facturado, and be absent in
        // the other rows.
        QCOMPARE(impresas.count(QStringLiteral("|C02")) == 1, refDesde.isEmpty() && estado == 2);
        QVERIFY2(impresas == sql, qPrintable("printed: " + volcado(impresas) +
                                             "\nsql:     " + volcado(sql) + "\n" + texto));
        QVERIFY(!texto.contains("999,01"));
        d.cierra();
    }
};

QTEST_MAIN(TestCruzados)
#include "test_cruzados.moc"
