// The statistics, ABC and objectives windows: what each hands to its report, and the figures
// those reports print against the same sums asked of the database.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/Estadisticas.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QDate>
#include <QtTest>

using namespace analysis;

namespace {

// Fills the company database with two records of each master and four customers. The codes matter
// beyond this function: the ranges expected in requests_data, such as 'C01' to 'C04' or 'Z1' to
// 'Z2', are the first and last codes added here.
void maestros(fixture::DataFolder& f)
{
    // Only the first element spells out std::pair; the loop's list takes its type from it and the
    // later braces convert to the same pair.
    for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
        fixture::addRow(f.empresa, "Zonas", {{"ZonCod", c}, {"ZonNom", n}});
    for (const auto& [c, n] : {std::pair{"A1", "JUAN"}, {"A2", "LUIS"}})
        fixture::addRow(f.empresa, "Agentes", {{"AgeCod", c}, {"AgeNom", n}});
    for (const auto& [c, n] : {std::pair{"K1", "MAYORISTA"}, {"K2", "MINORISTA"}})
        fixture::addRow(f.empresa, "NomCat", {{"NCatCod", c}, {"NCatNom", n}});
    for (const auto& [c, n] : {std::pair{"1", "CENTRAL"}, {"2", "TIENDA"}})
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n] : {std::pair{"F1", "TORNILLOS"}, {"F2", "TUERCAS"}})
        fixture::addRow(f.empresa, "Familias", {{"FamCod", c}, {"FamNom", n}, {"FamNiv", 1}});
    // v1, v2, v3 and v7 go to the sales columns of months 1, 2, 3 and 7, so a report of months 1
    // to 3 can be told from one of the whole year.
    struct C { const char* cod; const char* zon; const char* age; const char* cat; double v1, v2, v3, v7; };
    // Sums of months 1 to 3: C01 1250.50, C02 349.50, C03 -100 and C04 777, together 2277. C03 is
    // negative so that sign and ranking are exercised too.
    const C filas[] = {
        {"C01", "Z1", "A1", "K1", 1000, 250.5, 0, 5000},
        {"C02", "Z2", "A2", "K2", 300, 0, 49.5, 0},
        {"C03", "Z1", "A1", "K1", -100, 0, 0, 0},
        {"C04", "", "A1", "K1", 777, 0, 0, 0},  // no zone: left out while Zona1 holds a code
    };
    for (const auto& c : filas) {
        QVariantMap m{{"CliCod", c.cod}, {"CliNom", QString("CLIENTE ") + c.cod}, {"CliZon", c.zon}, {"CliAge", c.age},
                      {"CliCat", c.cat}, {"CliPais", "E"}, {"CliCriterio", "N"}, {"CliVen1", c.v1}, {"CliVen2", c.v2},
                      {"CliVen3", c.v3}, {"CliVen7", c.v7}, {"CliCos1", c.v1 / 2}};
        fixture::addRow(f.empresa, "Clientes", m);
    }
}

// Gives the first column of the first row as a number. A query without rows gives 0.0, so a
// condition that matches nothing looks like a zero amount.
double sql(const QString& consulta)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(consulta, {}, dao::RecordsetType::Snapshot);
    return rs.eof() ? 0.0 : rs.value(0).toDouble();
}

// "1.250,50" as the reports write an amount.
QString importe(double v)
{
    // Formats the absolute value, as a minus sign among the digits would upset the grouping below;
    // the sign is put back at the end.
    QString entero = QString::number(std::fabs(v), 'f', 2);
    const QString decimales = entero.right(2);
    // Drops the decimal point and both decimals: "1250.50" becomes "1250".
    entero.chop(3);
    // Works from right to left so that a dot already inserted does not move the positions still to
    // come. With 1234567 the dots go in at 4 and then at 1, giving "1.234.567"; three digits or
    // fewer get none.
    for (int i = entero.size() - 3; i > 0; i -= 3) entero.insert(i, u'.');
    return (v < 0 ? QStringLiteral("-") : QString()) + entero + u',' + decimales;
}

// Returns null when no viewer is visible, which the tests use to prove that a report was refused.
// With several visible the answer depends on the order Qt lists them in, so the tests call
// cierraVisores before they print again.
reports::CRXI* ultimoVisor()
{
    reports::CRXI* v = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v = c;
    return v;
}

// Unloads the viewers, hidden ones included, then lets queued events run so that the next
// ultimoVisor starts from a settled state. Pointers got from ultimoVisor must not be used after
// this.
void cierraVisores()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w)) v->descargar();
    QCoreApplication::processEvents();
}

// The last viewer's report as the text of its PDF.
QString textoVisor(const QString& nombre)
{
    reports::CRXI* v = ultimoVisor();
    // A text no report would print, so the searches that follow fail and the message shows why,
    // instead of a null viewer being used.
    if (!v) return QStringLiteral("<sin visor>");
    const QString pdf = pdftools::outputDir("analysis") + u'/' + nombre + QStringLiteral(".pdf");
    report::writePdf(v->visor()->document(), pdf);
    return pdftools::text(pdf);
}

// The PDF line that begins with `codigo`, its words.
QStringList linea(const QString& texto, const QString& codigo)
{
    // The code may also stand inside the line as a whole word, which is how "VENTAS" finds the
    // "TOTAL VENTAS" row. It needs a space after it, so a code that ends its line is not found.
    // The first match wins, and an empty list means there was none.
    for (const QString& l : texto.split(u'\n'))
        if (l.trimmed().startsWith(codigo + u' ') || l.trimmed().contains(u' ' + codigo + u' '))
            return l.simplified().split(u' ');
    return {};
}

// The cast is unchecked: the driver must hold a window derived from ListadoRango. Tests read the
// request after a click, since the buttons are what they are checking.
const reports::PeticionInforme& peticion(FormDriver& d)
{
    return static_cast<reports::ListadoRango*>(d.form())->peticion();
}

// Looks up a formula handed to the report. One that was not set gives "<ninguna>", which keeps it
// apart from one set to an empty text. Quotes belong to the value: month 13 comes back as '13'
// with its quotes.
QString formula(FormDriver& d, const char* nombre)
{
    const auto& f = peticion(d).Formulas;
    const auto it = f.find(QString::fromLatin1(nombre));
    return it == f.end() ? QStringLiteral("<ninguna>") : it->second;
}

}  // namespace

// Each test that opens a window declares its DataFolder before its FormDriver; C++ destroys locals
// in reverse order, so the driver goes before the data it works on.
class TestEstadisticas : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests. The windows must be registered by then, because
    // FormDriver::abre asks for them by name.
    void initTestCase()
    {
        reports::registraFormularios();
        registraListadosMaestros();
        registraEstadisticas();
    }
    // Runs after each test and each data row, also when a check failed and left the test early, so
    // a forgotten viewer cannot be taken for the next one's report.
    void cleanup() { cierraVisores(); }

    // Each window: its boxes at opening, the formula and report of both buttons.
    void requests_data()
    {
        // The values streamed into each row must follow the order of these columns, and requests
        // fetches them by the same names.
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QStringList>("vacias");   // boxes that open empty
        QTest::addColumn<QStringList>("llenas");   // boxes that open with a code
        QTest::addColumn<QString>("seleccion");    // beginning of the selection formula
        QTest::addColumn<QString>("informes");     // Imprimir and Grafico reports
        // The from boxes of zone, agent and category open empty, so their ranges start at '' and
        // customer C04, who has no zone, is inside. FABCCli below opens with 'Z1' and leaves C04
        // out.
        QTest::newRow("FEstCli") << "FEstCli" << QStringList{"Zona1", "Agente1", "Cate1"}
                                 << QStringList{"Cliente1", "Cliente2", "Zona2", "Agente2", "Cate2"}
                                 << "{Clientes.CliCod} in 'C01' to 'C04' and {Clientes.CliZon} in '' to 'Z2' and "
                                    "{Clientes.CliAge} in '' to 'A2' and {Clientes.CliCat} in '' to 'K2'"
                                 << "EstCli.rpt GEstCli.rpt";
        // maestros adds no suppliers, so nothing is asked of the supplier boxes and only the start
        // of the formula is fixed.
        QTest::newRow("FEstPro") << "FEstPro" << QStringList{} << QStringList{} << "{Prove.ProCod} in " << "EstPro.rpt GEstPro.rpt";
        // EstArt2 is the report without ordering by families; familyOrderCheck covers EstArt1.
        QTest::newRow("FEstArt") << "FEstArt" << QStringList{"Familia1"} << QStringList{"Almacen1", "Familia2"}
                                 << "{Almacen.AlmCod} in " << "EstArt2.rpt GEstArt.rpt";
        QTest::newRow("FEstSer") << "FEstSer" << QStringList{"Familia1"} << QStringList{"Almacen1", "Familia2"}
                                 << "{Almacen.AlmCod} in " << "EstSer2.rpt GEstSer.rpt";
        QTest::newRow("FEstAge") << "FEstAge" << QStringList{} << QStringList{"Agente1", "Agente2"}
                                 << "{Agentes.AgeCod} in 'A1' to 'A2'" << "EstAge.rpt GEstAge.rpt";
        QTest::newRow("FEstFam") << "FEstFam" << QStringList{} << QStringList{"Familia1", "Familia2"}
                                 << "{Familias.FamCod} in " << "EstFam.rpt GEstFam.rpt";
        QTest::newRow("FEstZon") << "FEstZon" << QStringList{} << QStringList{"Zona1", "Zona2"}
                                 << "{Zonas.ZonCod} in 'Z1' to 'Z2'" << "EstZon.rpt GEstZon.rpt";
        // A single report name means that requests clicks only Imprimir for this window; FABCArt
        // and FAplObj work the same way.
        QTest::newRow("FABCCli") << "FABCCli" << QStringList{} << QStringList{"Cliente1", "Zona1", "Agente1", "Cate1"}
                                 << "{Clientes.CliCod} in 'C01' to 'C04' and {Clientes.CliZon} in 'Z1' to 'Z2'"
                                 << "ABCCli.rpt";
        QTest::newRow("FABCArt") << "FABCArt" << QStringList{"Familia1"} << QStringList{"Almacen1", "Familia2"}
                                 << "{Almacen.AlmCod} in " << "ABCArt.rpt";
        QTest::newRow("FAplObj") << "FAplObj" << QStringList{} << QStringList{"Agente1", "Agente2"}
                                 << "{Agentes.AgeCod} in 'A1' to 'A2'" << "ObjAge.rpt";
    }
    void requests()
    {
        QFETCH(QString, ventana);
        QFETCH(QStringList, vacias);
        QFETCH(QStringList, llenas);
        QFETCH(QString, seleccion);
        QFETCH(QString, informes);
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        // The callback holds a reference to the local list, so it is replaced at the end of the
        // test, before the list goes away.
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre(ventana);
            const QString mes = QString::number(QDate::currentDate().month());
            QString nombre;
            shell::NombreMes(mes, nombre);
            QCOMPARE(d.texto("Mes1"), mes);
            QCOMPARE(d.texto("NombreMes2"), nombre);
            for (const QString& c : vacias) QVERIFY2(d.texto(c).isEmpty(), qPrintable(c));
            for (const QString& c : llenas) QVERIFY2(!d.texto(c).isEmpty(), qPrintable(c));
            // Enter from box to box: every range box in turn, then the months.
            QStringList paso{d.foco()};
            // The limit of 14 steps ends the loop if Enter never reaches Mes2; the check below
            // then fails and prints the path the focus took.
            for (int i = 0; i < 14 && paso.last() != QLatin1String("Mes2"); ++i) {
                d.pulsa(Qt::Key_Return);
                paso << d.foco();
            }
            // indexOf gives -1 when Mes1 was never visited. Asking for more than 0 also demands at
            // least one range box before it, and Mes2 has to be the very next stop.
            const int mes1 = int(paso.indexOf("Mes1"));
            QVERIFY2(mes1 > 0 && paso.value(mes1 + 1) == QLatin1String("Mes2"), qPrintable(paso.join(u' ')));
            for (const QString& c : vacias + llenas)
                QVERIFY2(paso.indexOf(c) >= 0 && paso.indexOf(c) < mes1, qPrintable(c + ": " + paso.join(u' ')));
            // Month 13: a beep, the focus stays, no name; the report still gets it.
            d.escribe("Mes1", "13");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(boxes.beeps(), 1);
            QCOMPARE(d.foco(), QStringLiteral("Mes1"));
            QCOMPARE(d.texto("NombreMes1"), QString());
            // "01" passes but has no name; Enter goes on to Mes2.
            d.escribe("Mes1", "01");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("NombreMes1"), QString());
            QCOMPARE(d.foco(), QStringLiteral("Mes2"));
            // Typed without Enter this time, so 13 stays in the box when the buttons are clicked
            // and must reach the report as MiMes1.
            d.escribe("Mes1", "13");
            const QStringList rpt = informes.split(u' ');
            // The position in the list picks the button: the first report belongs to Imprimir, the
            // second, if there is one, to Grafico.
            for (int i = 0; i < rpt.size(); ++i) {
                d.clic(i == 0 ? "Imprimir" : "Grafico");
                QVERIFY2(peticion(d).ArchivoInforme.endsWith(u'/' + rpt[i]), qPrintable(peticion(d).ArchivoInforme));
                QVERIFY2(peticion(d).FormulaSeleccion.startsWith(seleccion), qPrintable(peticion(d).FormulaSeleccion));
                QCOMPARE(formula(d, "MiMes1"), QStringLiteral("'13'"));
                QCOMPARE(formula(d, "MiMes2"), QStringLiteral("'") + mes + u'\'');
                QVERIFY(ultimoVisor());
                QVERIFY2(ultimoVisor()->visor()->document().pages.size() >= 1, qPrintable(rpt[i]));
                // Without this, the check for a viewer in the next round could be met by the
                // report of this one.
                cierraVisores();
            }
            // FEstArt and FEstSer start their selection alike; the closing condition on AlmSer is
            // what separates services from articles.
            if (ventana == QLatin1String("FEstSer"))
                QVERIFY(peticion(d).FormulaSeleccion.endsWith(" and {Almacen.AlmSer}= 'S' "));
            if (ventana == QLatin1String("FEstArt"))
                QVERIFY(peticion(d).FormulaSeleccion.endsWith(" and {Almacen.AlmSer}= 'N' "));
            d.captura(pdftools::outputDir("analysis") + u'/' + ventana + ".png");
            // Esc in a month box closes the window.
            d.enfoca("Mes2");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        const QString titulo = ventana.startsWith("FEst") ? "LISTADOS DE ESTADISTICAS"
                               : ventana == "FAplObj"    ? "LISTADOS COMERCIALES"
                                                         : "LISTADOS SELECTIVOS";
        // Exactly one title is expected: a window that announced its end twice, or once per
        // report, would fail here.
        QCOMPARE(fines, QStringList{titulo});
        forms::setFinDeProceso({});
    }

    // Ordered by families with an empty from family: both buttons refuse; a family typed
    // lets them through to the ordered report.
    void familyOrderCheck()
    {
        fixture::DataFolder f;
        maestros(f);
        for (const auto& [a, fam] : {std::pair{"ART1", "F1"}, {"ART2", "F2"}, {"ART3", "F1"}})
            fixture::addRow(f.empresa, "Articulo", {{"ArtCod", a}, {"ArtNom", QString("NOMBRE ") + a}, {"ArtFam", fam}});
        // ART3 is marked as a service with sales of 99, an amount that would stand out in the
        // totals if the article report let it in.
        for (const auto& [a, ser, v1, v2] : {std::tuple{"ART1", "N", 10.0, 2.5}, {"ART2", "N", 20.0, 0.0}, {"ART3", "S", 99.0, 0.0}})
            fixture::addRow(f.empresa, "Almacen", {{"AlmCod", "1"}, {"AlmArt", a}, {"AlmSer", ser}, {"AlmPS1", v1}, {"AlmPS2", v2}});
        ScriptedMsgBox boxes;
        for (const char* ventana : {"FEstArt", "FEstSer"}) {
            FormDriver d = FormDriver::abre(ventana);
            d.form()->setMarcado("Check1", true);
            for (const char* boton : {"Imprimir", "Grafico"}) {
                // Counting from before the click proves that each button shows its own message;
                // contains alone would be satisfied by an earlier one.
                const int antes = boxes.count();
                d.clic(boton);
                QCOMPARE(boxes.count(), antes + 1);
                QVERIFY(boxes.contains("Para ordenar el listado por Familias debe introducir valores en los rangos de pantalla."));
                QVERIFY(!ultimoVisor());
            }
            d.escribe("Familia1", "F1");
            d.clic("Imprimir");
            // The name comes from the window: "FEstArt" without its first letter plus "1.rpt"
            // gives "EstArt1.rpt".
            QVERIFY(peticion(d).ArchivoInforme.endsWith(QString(ventana).mid(1) + "1.rpt"));
            QVERIFY(ultimoVisor());
            if (QLatin1String(ventana) == QLatin1String("FEstArt")) {
                // By family: each family's rows under its heading, then its totals.
                d.escribe("Mes1", "1");
                d.escribe("Mes2", "2");
                // Closes the report printed before the months were set, so that textoVisor reads
                // the new one.
                cierraVisores();
                d.clic("Imprimir");
                const QString texto = textoVisor("EstArt1");
                const QStringList lineas = texto.split(u'\n');
                // Gives the index of the first line starting with the text, or -1. Only the first
                // heading needs the test for 0 or more below, since each later index must be
                // greater than the one before.
                auto fila = [&](const QString& inicio) {
                    for (int i = 0; i < lineas.size(); ++i)
                        if (lineas[i].simplified().startsWith(inicio)) return i;
                    return -1;
                };
                QVERIFY2(fila("Familia: F1") >= 0 && fila("Familia: F1") < fila("ART1") && fila("ART1") < fila("Familia: F2")
                             && fila("Familia: F2") < fila("ART2"),
                         qPrintable(texto));
                QVERIFY(!texto.contains("ART3"));  // a service
                // Family F1 holds only ART1: 10,00 + 2,50 = 12,50. The grand total adds the 20,00
                // of ART2 and reaches 32,50; the 99 of ART3 is in neither.
                QVERIFY2(texto.simplified().contains("Total Ventas 10,00 2,50 12,50"), qPrintable(texto));
                QVERIFY2(texto.simplified().contains("TOTAL VENTAS 30,00 2,50 32,50"), qPrintable(texto));
            }
            cierraVisores();
            d.form()->descargar();
        }
    }

    // The family level goes in as a number: only digits are typed; none is refused.
    void familyLevel()
    {
        fixture::DataFolder f;
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FEstFam");
        QCOMPARE(d.texto("Nivel"), QStringLiteral("1"));
        d.escribe("Nivel", "");
        d.enfoca("Nivel");
        // The digits typed are 2, 1 and 1, yet "21" is expected: quote, letters, spaces and equals
        // sign are dropped, and the box keeps two characters.
        d.teclea("2' or 1=1");
        QCOMPARE(d.texto("Nivel"), QStringLiteral("21"));
        d.clic("Imprimir");
        // The level appears without quotes and as both ends of the range, so a single level is
        // listed.
        QVERIFY(peticion(d).FormulaSeleccion.endsWith(" and {Familias.FamNiv} in 21 to 21"));
        cierraVisores();
        d.escribe("Nivel", "");
        d.clic("Imprimir");
        QVERIFY(boxes.contains("Debe introducir el nivel a listar."));
        QVERIFY(!ultimoVisor());
    }

    // EstCli of months 1 to 3: each customer's figure and the total, against SQL sums.
    void customerStatistics()
    {
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FEstCli");
        d.escribe("Mes1", "1");
        d.escribe("Mes2", "3");
        d.clic("Imprimir");
        const QString texto = textoVisor("EstCli");
        // COALESCE turns an empty month into 0; otherwise one Null would make the whole sum Null.
        const QString suma = "COALESCE(CliVen1,0) + COALESCE(CliVen2,0) + COALESCE(CliVen3,0)";
        for (const char* c : {"C01", "C02", "C03", "C04"}) {
            const QStringList l = linea(texto, c);
            QVERIFY2(!l.isEmpty(), c);
            // The last word of the row is its total. For C01 both sides give "1.250,50", for C03
            // "-100,00".
            QCOMPARE(l.last(), importe(sql(QStringLiteral("SELECT %1 FROM Clientes WHERE CliCod = '%2'").arg(suma, c))));
            // Months 1 to 3 only: the July sales of C01 are not printed.
            QVERIFY(!l.contains("5.000,00"));
        }
        const QStringList total = linea(texto, "VENTAS");
        QVERIFY(!total.isEmpty());
        // 1250.50 + 349.50 - 100 + 777 = 2277, printed as "2.277,00". C04 counts here because
        // Zona1 opened empty.
        QCOMPARE(total.last(), importe(sql("SELECT SUM(" + suma + ") FROM Clientes")));
        QVERIFY(texto.contains("Ene") && texto.contains("Mar") && !texto.contains(" Abr "));
        cierraVisores();

        // The chart: a bar per month and the month names under them.
        d.clic("Grafico");
        const report::Document& doc = ultimoVisor()->visor()->document();
        int barras = 0;
        QStringList meses;
        for (const report::Page& page : doc.pages)
            for (const auto& e : page.elements) {
                // Only filled boxes count as bars; frames without a fill are left out.
                if (e.kind == report::PageElement::Kind::Box && e.fill.isValid()) ++barras;
                if (e.kind == report::PageElement::Kind::Text && QStringList{"Ene", "Feb", "Mar", "Abr"}.contains(e.text))
                    meses << e.text;
            }
        QCOMPARE(doc.recordCount, 4);
        // Three months for four customers make 12 bars. Months without sales are included, such as
        // February of C02, so a zero still has to produce its box.
        QCOMPARE(barras, 3 * doc.recordCount);
        QCOMPARE(meses.mid(0, 3), (QStringList{"Ene", "Feb", "Mar"}));
        QVERIFY(!meses.contains("Abr"));
        report::pageImage(doc, 0, 60).save(pdftools::outputDir("analysis") + "/GEstCli.png");
    }

    // The ABC grand total as the report takes it.
    void abcRounding_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("texto");
        // This pair fixes how halves round: to the even neighbour, so 2.5 goes down to 2 and 3.5
        // up to 4. The result is plain digits, without separators or decimals.
        QTest::newRow("2.5") << 2.5 << "2";
        QTest::newRow("3.5") << 3.5 << "4";
        QTest::newRow("-1234.6") << -1234.6 << "-1235";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("large") << 123456789.49 << "123456789";
    }
    void abcRounding()
    {
        QFETCH(double, total);
        QFETCH(QString, texto);
        QCOMPARE(importeABC(total), texto);
    }

    // ABCCli: the total of the year of the rows selected, their shares adding up to 100,00.
    void abcCustomers()
    {
        fixture::DataFolder f;
        maestros(f);
        ScriptedMsgBox boxes;
        // C02 sells most in July: first, ahead of codes before it.
        db::sesion().dbEmpresa.execute("UPDATE Clientes SET CliVen7 = 10000 WHERE CliCod = 'C02'");
        FormDriver d = FormDriver::abre("FABCCli");
        auto* w = static_cast<FABC*>(d.form());
        // Default ranges: C04 (no zone) is out; all twelve months count.
        const QString anual = "COALESCE(CliVen1,0) + COALESCE(CliVen2,0) + COALESCE(CliVen3,0) + COALESCE(CliVen7,0)";
        // C01 6250.50, C02 10349.50 and C03 -100 make 16500. The condition on the zone stands for
        // the default range 'Z1' to 'Z2'.
        QCOMPARE(w->total(), sql("SELECT SUM(" + anual + ") FROM Clientes WHERE CliZon <> ''"));
        d.escribe("Mes1", "1");
        d.escribe("Mes2", "3");
        d.clic("Imprimir");
        // The months were narrowed to 1 to 3, yet the total handed over is still that of the year:
        // they change the column printed, not the base of the shares.
        QCOMPARE(formula(d, "Importe1"), QStringLiteral("16500"));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.transcript()));
        const QString texto = textoVisor("ABCCli");
        // Ranked by the year: C02 (10.349,50), C01 (6.250,50), C03 (-100).
        QStringList orden;
        for (const QString& l : texto.split(u'\n'))
            for (const char* c : {"C01", "C02", "C03", "C04"})
                if (l.simplified().split(u' ').contains(c)) orden << c;
        QCOMPARE(orden, (QStringList{"C02", "C01", "C03"}));
        const QStringList c01 = linea(texto, "C01");
        QVERIFY(c01.contains("1.250,50"));  // months 1 to 3
        QVERIFY(c01.contains("6.250,50"));  // the year
        QCOMPARE(c01.last(), QStringLiteral("A"));  // 62,72 % before it
        QCOMPARE(linea(texto, "C02").last(), QStringLiteral("A"));
        // 16600 of 16500 is already reached before C03, about 100,61 %, which puts it in the last
        // class.
        QCOMPARE(linea(texto, "C03").last(), QStringLiteral("C"));
        const QStringList totales = linea(texto, "TOTALES");
        // Rounded to two places the shares are 62,72, 37,88 and -0,61, which add up to 99,99; a
        // total of 100,00 cannot come from adding the rounded figures.
        QCOMPARE(totales.last(), QStringLiteral("100,00"));
        cierraVisores();

        // Nothing sold: total 0, shares "0,00", no division error.
        db::sesion().dbEmpresa.execute("UPDATE Clientes SET CliVen1 = 0, CliVen2 = 0, CliVen3 = 0, CliVen7 = 0");
        // The same window prints again, so the total must be worked out anew from the changed
        // table.
        d.clic("Imprimir");
        QCOMPARE(formula(d, "Importe1"), QStringLiteral("0"));
        QCOMPARE(linea(textoVisor("ABCCli-cero"), "TOTALES").last(), QStringLiteral("0,00"));
        QCOMPARE(boxes.count(), 0);
    }

    // ABCArt: sales of articles (amounts out) and services (amounts in) of one warehouse; a
    // stock row without article adds nothing; no warehouse, no total.
    void abcArticles()
    {
        fixture::DataFolder f;
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "1"}, {"NAlmNom", "CENTRAL"}});
        fixture::addRow(f.empresa, "NomAlm", {{"NAlmCod", "2"}, {"NAlmNom", "TIENDA"}});
        fixture::addRow(f.empresa, "Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLOS"}});
        for (const char* a : {"ART1", "SER1"})
            fixture::addRow(f.empresa, "Articulo", {{"ArtCod", a}, {"ArtNom", QString("NOMBRE ") + a}, {"ArtFam", "F1"}});
        struct S { const char* alm; const char* art; const char* ser; double ps1, pe1, ps12; };
        // The 999 amounts sit in the column that must be ignored: entries for an article, exits
        // for a service. HUERFANO has no record in Articulo, and the 3000 belong to the other
        // warehouse.
        for (const S& s : {S{"1", "ART1", "N", 100.25, 999, 50}, S{"1", "SER1", "S", 999, 40, 0},
                           S{"1", "HUERFANO", "N", 70, 0, 0}, S{"2", "ART1", "N", 3000, 0, 0}})
            fixture::addRow(f.empresa, "Almacen", {{"AlmCod", s.alm}, {"AlmArt", s.art}, {"AlmSer", s.ser},
                                                   {"AlmPS1", s.ps1}, {"AlmPE1", s.pe1}, {"AlmPS12", s.ps12}});
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FABCArt");
        auto* w = static_cast<FABC*>(d.form());
        QCOMPARE(d.texto("Almacen1"), QStringLiteral("1"));
        // 100.25 + 50 + 40 = 190.25. The comparison allows for the rounding of doubles, and the
        // formula is shown if it fails.
        QVERIFY2(qFuzzyCompare(w->total(), 100.25 + 50 + 40), qPrintable(w->formula()));
        d.clic("Imprimir");
        // The report receives the total without decimals, so 190.25 becomes 190.
        QCOMPARE(formula(d, "Importe1"), QStringLiteral("190"));
        const QString texto = textoVisor("ABCArt");
        QVERIFY(linea(texto, "ART1").contains("150,25"));
        QVERIFY(linea(texto, "SER1").contains("40,00"));
        QVERIFY(!texto.contains("HUERFANO"));
        cierraVisores();
        d.escribe("Almacen1", "");
        // No click comes between emptying the box and this call: total() has to follow what the
        // box holds now.
        QCOMPARE(w->total(), 0.0);
        d.clic("Imprimir");
        QCOMPARE(formula(d, "Importe1"), QStringLiteral("0"));
    }
};

// Supplies main with a QApplication, which the windows need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestEstadisticas)
#include "test_estadisticas.moc"
