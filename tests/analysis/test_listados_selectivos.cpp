// The selective customer listing and the discount listing by table: what they hand to their
// reports, the customers and work rows those reports print, and what the discount listing
// leaves behind.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/ListadosSelectivos.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QDate>
#include <QtTest>

using namespace analysis;

namespace {

// Seeds four customers whose figures for months 1 and 2 tell the relations apart. Sales are 110.5,
// 200, 30.25 and 15 for C01, C02, C05' and C04; costs are 50, 0, 0 and 20; so profit is 60.5, 200,
// 30.25 and -5. The quote in C05' also checks that codes survive being put into queries and
// reports.
void clientes(fixture::DataFolder& f)
{
    // The zone is a QVariant so that a customer with no zone value (C01) can be told from one with
    // an empty zone (C02).
    struct C { const char* cod; QVariant zon; const char* age; double v1, v2, c1; };
    const C filas[] = {
        {"C01", QVariant(), "A2", 100.5, 10, 50},
        {"C02", QString(""), "A1", 200, 0, 0},
        {"C05'", QString("Z1"), "A1", 0, 30.25, 0},
        {"C04", QString("Z2"), "", 7, 8, 20},
    };
    for (const auto& c : filas) {
        QVariantMap m{{"CliCod", c.cod}, {"CliNom", QString("CLIENTE ") + c.cod}, {"CliAge", c.age}, {"CliPais", "E"},
                      {"CliCriterio", "N"}, {"CliVen1", c.v1}, {"CliVen2", c.v2}, {"CliCos1", c.c1}};
        // Months 3 to 12 hold 1000, so a sum that strays past month 2 stands out: C04 would show
        // 1015 instead of 15 if March were counted.
        for (int mes = 3; mes <= 12; ++mes) m.insert(QStringLiteral("CliVen%1").arg(mes), 1000.0);
        // An invalid variant leaves CliZon out of the insert altogether, instead of writing an
        // empty text.
        if (c.zon.isValid()) m.insert("CliZon", c.zon);
        fixture::addRow(f.empresa, "Clientes", m);
    }
    for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
        fixture::addRow(f.empresa, "Zonas", {{"ZonCod", c}, {"ZonNom", n}});
    for (const auto& [c, n] : {std::pair{"A1", "JUAN"}, {"A2", "LUIS"}})
        fixture::addRow(f.empresa, "Agentes", {{"AgeCod", c}, {"AgeNom", n}});
}

// Returns one string per row with the fields joined by "|", in the order of the query. A NULL and
// an empty text both come out as nothing between the bars, so expected values cannot tell them
// apart.
QStringList columna(const QString& sql, const QVariantList& valores = {})
{
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, valores, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList fila;
        for (int i = 0; i < rs.fieldCount(); ++i) fila << rs.value(i).toString();
        out << fila.join(u'|');
    }
    return out;
}

// Returns null when no viewer is visible. Qt promises no order for the top-level widgets, so with
// several viewers open the choice is not defined; the tests close the previous viewer before they
// read the next one.
reports::CRXI* ultimoVisor()
{
    reports::CRXI* v = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) v = c;
    return v;
}

// Unloads hidden viewers too, then handles the pending events so that a following ultimoVisor()
// does not find a viewer on its way out.
void cierraVisores()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w)) v->descargar();
    QCoreApplication::processEvents();
}

// The codes of the first column of the last viewer's report, through a PDF.
QStringList codigosVisor(const QString& nombre, const QStringList& candidatos)
{
    // Without a viewer the result is a marker that no expected list contains, so the comparison
    // fails with a readable value instead of following a null pointer.
    reports::CRXI* v = ultimoVisor();
    if (!v) return {QStringLiteral("<sin visor>")};
    const QString pdf = pdftools::outputDir("analysis") + u'/' + nombre + QStringLiteral(".pdf");
    report::writePdf(v->visor()->document(), pdf);
    QStringList out;
    // Keeps the first word of a line when it is a known code, which drops headings and totals.
    // Repeats and print order are kept, so callers check the sorting as well as the selection.
    for (const QString& linea : pdftools::text(pdf).split(u'\n')) {
        const QString primera = linea.trimmed().section(u' ', 0, 0);
        if (candidatos.contains(primera)) out << primera;
    }
    return out;
}

// Reads a formula from the request the window built for its report. The form must be a
// ListadoRango, as the cast is unchecked. A formula that was not set gives "<ninguna>", which
// keeps it apart from one set to empty text.
QString formula(FormDriver& d, const char* nombre)
{
    const auto& f = static_cast<reports::ListadoRango*>(d.form())->peticion().Formulas;
    const auto it = f.find(QString::fromLatin1(nombre));
    return it == f.end() ? QStringLiteral("<ninguna>") : it->second;
}

}  // namespace

class TestListadosSelectivos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        reports::registraFormularios();
        registraListadosMaestros();
    }
    // Qt Test runs this after each test function and each data row, also after a failed one, so
    // viewers do not leak into the next ultimoVisor().
    void cleanup() { cierraVisores(); }

    // An empty "entero" means the text must be refused. Otherwise the point groups thousands, the
    // comma starts the decimals, and an exact half goes to the even neighbour: 1234,5 gives 1234,
    // 1235,5 gives 1236 and -3,5 gives -4.
    void amountRounding_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("entero");
        QTest::newRow("half down to even") << "1234,5" << "1234";
        QTest::newRow("half up to even") << "1235,5" << "1236";
        QTest::newRow("2,5") << "2,5" << "2";
        QTest::newRow("formatted") << "1.234,49" << "1234";
        QTest::newRow("negative") << "-3,5" << "-4";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not a number") << "12a" << "";
        QTest::newRow("minus only") << "-" << "";
    }
    void amountRounding()
    {
        QFETCH(QString, texto);
        QFETCH(QString, entero);
        QString r;
        // The return value says whether the text was accepted; the result string is compared only
        // in that case.
        QCOMPARE(FSelCli::importeEntero(texto, r), !entero.isEmpty());
        if (!entero.isEmpty()) QCOMPARE(r, entero);
    }

    // Walks one window through its life, each step building on the boxes the previous one left:
    // opening values, month check, amount filter, a print, a refused print, a second print and
    // closing.
    void selectiveWindow()
    {
        fixture::DataFolder f;
        clientes(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        // Collects the titles handed over when a process ends. The callback refers to the local
        // list, so it is replaced by an empty one before the function returns.
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FSelCli");
            // Both months open on the current month, written without a leading zero. The expected
            // label comes from NombreMes itself, so the test holds in whatever month it runs.
            const QString mes = QString::number(QDate::currentDate().month());
            QString nombre;
            shell::NombreMes(mes, nombre);
            QCOMPARE(d.texto("Mes1"), mes);
            QCOMPARE(d.texto("Mes2"), mes);
            QCOMPARE(d.texto("NombreMes1"), nombre);
            QCOMPARE(d.texto("Importe"), QStringLiteral("0"));
            QCOMPARE(d.foco(), QStringLiteral("Cliente1"));
            // A month outside 1 to 12: beep, the focus back; "01" passes with an empty label.
            d.escribe("Mes1", "13");
            // Return makes the window judge the text just written into the box.
            d.pulsa(Qt::Key_Return);
            QCOMPARE(boxes.beeps(), 1);
            QCOMPARE(d.foco(), QStringLiteral("Mes1"));
            QCOMPARE(d.texto("NombreMes1"), QString());
            d.escribe("Mes1", "01");
            d.pulsa(Qt::Key_Return);
            // The beep count is cumulative: still 1 means "01" caused no new beep.
            QCOMPARE(boxes.beeps(), 1);
            QCOMPARE(d.texto("NombreMes1"), QString());
            QVERIFY(d.foco() != QStringLiteral("Mes1"));
            d.escribe("Mes2", "3");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("NombreMes2"), QStringLiteral("Marzo"));
            // The amount box keeps digits, the minus and the decimal comma only.
            d.escribe("Importe", "1x23?4,5");
            // "1x23?4,5" loses the x and the question mark and keeps the comma: "1234,5".
            QCOMPARE(d.texto("Importe"), QStringLiteral("1234,5"));
            d.clic("Imprimir");
            // Months travel as quoted text, so "01" keeps its zero, while the amount goes as a
            // bare whole number: 1234,5 becomes 1234 by the rounding tested above.
            QCOMPARE(formula(d, "MiMes1"), QStringLiteral("'01'"));
            QCOMPARE(formula(d, "MiMes2"), QStringLiteral("'3'"));
            QCOMPARE(formula(d, "Importe1"), QStringLiteral("1234"));
            // The formulas count the options from 1 while setMarcado counts from 0: the first
            // option gives 1 here, and index 2 gives 3 further down.
            QCOMPARE(formula(d, "Selectivo1"), QStringLiteral("1"));
            QCOMPARE(formula(d, "Selectivo2"), QStringLiteral("1"));
            QVERIFY(static_cast<reports::ListadoRango*>(d.form())->peticion().ArchivoInforme.endsWith("/SelCli.rpt"));
            // Needed for the refusal that follows: with this viewer still open, ultimoVisor()
            // would find it and the check that nothing was printed would fail.
            cierraVisores();
            // An empty amount is refused; nothing is printed.
            d.escribe("Importe", "");
            d.clic("Imprimir");
            QVERIFY(boxes.contains("importe"));
            QCOMPARE(d.foco(), QStringLiteral("Importe"));
            QVERIFY(!ultimoVisor());
            // A month with a quote enters the report as a value.
            d.escribe("Mes1", "1'");
            d.escribe("Importe", "1235,5");
            d.form()->setMarcado("Option1", true, 2);
            d.form()->setMarcado("Option2", true, 2);
            d.clic("Imprimir");
            // The quote in 1' is doubled and the whole is put between quotes, giving '1'''. A
            // single one would end the text early.
            QCOMPARE(formula(d, "MiMes1"), QStringLiteral("'1'''"));
            QCOMPARE(formula(d, "Importe1"), QStringLiteral("1236"));
            QCOMPARE(formula(d, "Selectivo1"), QStringLiteral("3"));
            QCOMPARE(formula(d, "Selectivo2"), QStringLiteral("3"));
            d.captura(pdftools::outputDir("analysis") + "/FSelCli.png");
            d.pulsaBoton("Toolbar1", 8);
        }
        // Read after the window is done: its whole life, two prints included, reported the end of
        // the process exactly once.
        QCOMPARE(fines, QStringList{"LISTADOS SELECTIVOS"});
        forms::setFinDeProceso({});
    }

    // Each relation and figure through SelCli.rpt, against the same question asked in SQL.
    void selectiveReport_data()
    {
        // "que" picks the figure (0 sales, 1 cost, 2 profit) and "sea" the relation (0 greater, 1
        // less, 2 equal), both as option indexes. "sql" is the condition that must select the same
        // customers from the seeded rows.
        QTest::addColumn<int>("que");
        QTest::addColumn<int>("sea");
        QTest::addColumn<QString>("importe");
        QTest::addColumn<QString>("sql");
        // COALESCE keeps a NULL month from turning the whole sum into NULL, which no comparison
        // would match.
        const QString v = "COALESCE(CliVen1,0) + COALESCE(CliVen2,0)";
        const QString c = "COALESCE(CliCos1,0) + COALESCE(CliCos2,0)";
        QTest::newRow("ventas > 100") << 0 << 0 << "100" << QString("%1 > 100").arg(v);
        // 38,4 reaches the report as 38, so the query uses 38 too: C05' with 30.25 and C04 with 15
        // qualify.
        QTest::newRow("ventas < 38,4") << 0 << 1 << "38,4" << QString("%1 < 38").arg(v);
        // The amount goes over as 110, yet C01 with 110.5 must be printed, so the report has to
        // compare whole figures. The last row does the same with a profit of 60.5 against 60.
        QTest::newRow("ventas = 110,5 (rounded to 110)") << 0 << 2 << "110,5" << QString("%1 = 110.5").arg(v);
        QTest::newRow("coste > 0") << 1 << 0 << "0" << QString("%1 > 0").arg(c);
        QTest::newRow("beneficio < 0") << 2 << 1 << "0" << QString("(%1) - (%2) < 0").arg(v, c);
        QTest::newRow("beneficio = 60") << 2 << 2 << "60" << QString("(%1) - (%2) = 60.5").arg(v, c);
    }
    void selectiveReport()
    {
        QFETCH(int, que);
        QFETCH(int, sea);
        QFETCH(QString, importe);
        QFETCH(QString, sql);
        fixture::DataFolder f;
        clientes(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FSelCli");
        // Every customer inside the ranges: empty from zone and agent.
        for (const char* caja : {"Zona1", "Agente1"}) {
            // C01 and C02 have no zone to compare and C04 has no agent; a filled "from" box would
            // cut them off before the relation under test is applied.
            d.escribe(caja, "");
            d.pulsa(Qt::Key_Return);
        }
        // Months 1 and 2 are the ones the SQL conditions add up.
        d.escribe("Mes1", "1");
        d.escribe("Mes2", "2");
        d.escribe("Importe", importe);
        d.form()->setMarcado("Option1", true, que);
        d.form()->setMarcado("Option2", true, sea);
        d.clic("Imprimir");
        const QStringList esperados = columna("SELECT CliCod FROM Clientes WHERE " + sql + " ORDER BY CliCod");
        // Guards the test itself: an empty expectation would agree with an empty report and prove
        // nothing.
        QVERIFY(!esperados.isEmpty());
        // Order counts as well: the report must print by customer code, as the query sorts. The
        // PDF name carries both options, so the data rows do not overwrite each other's output.
        QCOMPARE(codigosVisor(QStringLiteral("SelCli-%1-%2").arg(que).arg(sea), {"C01", "C02", "C05'", "C04"}), esperados);
        QCOMPARE(boxes.count(), 0);
        d.form()->descargar();
    }

    // Tests the work rows first by calling the preparation directly, then the three printed forms,
    // and last an empty range. After the prints EtiArt must again hold exactly what it held before
    // the window opened.
    void discountsByArticle()
    {
        fixture::DataFolder f;
        clientes(f);
        for (const auto& [c, n] : {std::pair{"T1", "TABLA UNO"}, {"T2", "TABLA DOS"}})
            fixture::addRow(f.empresa, "NomTab", {{"NTabCod", c}, {"NTabNom", n}});
        for (const auto& [c, n] : {std::pair{"F1", "TORNILLOS"}, {"F2", "TUERCAS"}, {"F3", "ARANDELAS"}})
            fixture::addRow(f.empresa, "Familias", {{"FamCod", c}, {"FamNom", n}});
        for (const auto& [c, fam] : {std::pair{"ART1", "F1"}, {"ART2", "F1"}, {"ART3", "F2"}, {"ART4", "F3"}})
            fixture::addRow(f.empresa, "Articulo", {{"ArtCod", c}, {"ArtNom", QString("NOMBRE ") + c}, {"ArtFam", fam}});
        // ART2 has no stock row in warehouse "1".
        for (const auto& [alm, art, pre] : {std::tuple{"1", "ART1", 10.0}, {"2", "ART2", 20.0}, {"1", "ART3", 30.0},
                                           {"1", "ART4", 40.0}})
            fixture::addRow(f.empresa, "Almacen", {{"AlmCod", alm}, {"AlmArt", art}, {"AlmPreV", pre}});
        // Family F1 under two tables; a customer's discount row beside them.
        for (const auto& [tab, fam, des] : {std::tuple{"T2", "F1", 10.0}, {"T1", "F2", 7.5}, {"T1", "F1", 5.0},
                                           {"T2", "F3", 3.0}})
            fixture::addRow(f.empresa, "DtoFam", {{"DtoTab", tab}, {"DtoFam", fam}, {"DtoDes", des}, {"DtoCli", ""}});
        // The discount of 50 belongs to a customer and has no table, so it must not show up in any
        // of the table listings.
        fixture::addRow(f.empresa, "DtoFam", {{"DtoCli", "C01"}, {"DtoFam", "F1"}, {"DtoTab", ""}, {"DtoDes", 50.0}});
        // What must survive the print: another user's rows, the user's other lists, the user's
        // process registrations.
        auto eti = [&](const char* usu, const char* pro) {
            fixture::addRow(f.empresa, "EtiArt", {{"EtiUsu", usu}, {"EtiPro", pro}, {"EtiAlm", "F9"}, {"EtiRef", "X"},
                                                  {"EtiCli", "1"}, {"EtiProv", ""}});
        };
        eti("OTRO", "LISDTO");
        eti("PEPE", "CEROAR");
        fixture::addRow(f.empresa, "LisErr", {{"LisUsu", "PEPE"}, {"LisNom", "GESTION DE CLIENTES"}});
        // Reads the whole of EtiArt, so comparing it with the copy taken here proves two things at
        // once: other rows survive, and the print's own LISDTO rows are gone.
        const QString resto = "SELECT EtiUsu, EtiPro FROM EtiArt ORDER BY EtiUsu, EtiPro";
        const QStringList antes = columna(resto);

        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FLisDto2");
        // The typed pointer lets the test call the preparation and the range check without
        // printing.
        auto* w = static_cast<FLisDto2*>(d.form());
        QCOMPARE(d.foco(), QStringLiteral("Tabla1"));
        QVERIFY(d.form()->marcado("Option3"));
        // Returns the number of rows written. There are four table discounts and each of their
        // families has one article stocked in warehouse "1"; ART2 falls out for lack of a stock
        // row there.
        QCOMPARE(w->PreparaDescuentosArticulo(), 4);
        // IdEti gives the order of writing. The rows follow table and then family, not the order
        // of insertion: T1/F1 at 5, T1/F2 at 7,5, T2/F1 at 10, T2/F3 at 3. The discount sits in
        // EtiCli as text with a decimal comma.
        QCOMPARE(columna("SELECT EtiAlm, EtiRef, EtiPre, EtiCli, EtiProv FROM EtiArt WHERE EtiUsu = 'PEPE' "
                         "AND EtiPro = 'LISDTO' ORDER BY IdEti"),
                 (QStringList{"F1|ART1|10|5|", "F2|ART3|30|7,5|", "F1|ART1|10|10|", "F3|ART4|40|3|"}));
        // A family outside its range is skipped, the walk goes on.
        d.escribe("Familia2", "F2");
        // Leaves T1/F1, T1/F2 and T2/F1; only F3 lies past the new limit.
        QCOMPARE(w->PreparaDescuentosArticulo(), 3);
        d.escribe("Familia2", "F3");
        // The outcome comes back through this variable: 2 for a table past the range, 1 for a
        // family outside it, 0 when both fit. It is set to 0 before each call so that an old
        // result cannot be mistaken for a new one.
        int cambia = 0;
        w->ControlTopes(cambia, "T3", "F1");
        QCOMPARE(cambia, 2);
        cambia = 0;
        w->ControlTopes(cambia, "T1", "F0");
        QCOMPARE(cambia, 1);
        cambia = 0;
        w->ControlTopes(cambia, "T1", "F2");
        QCOMPARE(cambia, 0);
        // A from article that does not exist: nothing, and no message.
        d.escribe("Articulo1", "ART0");
        // ART0 sorts before ART1 and would admit every article as a mere lower bound, so the zero
        // shows that the "from" article has to exist.
        QCOMPARE(w->PreparaDescuentosArticulo(), 0);
        QCOMPARE(boxes.count(), 0);
        // Puts a valid article back; the prints below depend on it.
        d.escribe("Articulo1", "ART1");

        // Printed by articles: the rows in the listing, then gone; the rest untouched.
        d.form()->setMarcado("Option2", true);
        d.clic("Imprimir");
        // ART1 comes twice because its family has a discount in both tables.
        QCOMPARE(codigosVisor("LisDtoA", {"ART1", "ART2", "ART3", "ART4"}), (QStringList{"ART1", "ART1", "ART3", "ART4"}));
        QCOMPARE(columna(resto), antes);
        // The seeded registration is the only one of this user, so the print neither removed it
        // nor left one of its own.
        QCOMPARE(columna("SELECT LisNom FROM LisErr WHERE LisUsu = 'PEPE'"), QStringList{"GESTION DE CLIENTES"});
        QVERIFY(!d.control("Label2")->isVisible());
        QCOMPARE(d.foco(), QStringLiteral("Tabla1"));
        cierraVisores();
        // By family and article.
        d.form()->setMarcado("Option4", true);
        d.clic("Imprimir");
        // Family order and article order agree for this data (F1 with ART1 twice, F2 with ART3, F3
        // with ART4), hence the same codes as above.
        QCOMPARE(codigosVisor("LisDtoFA", {"ART1", "ART2", "ART3", "ART4"}), (QStringList{"ART1", "ART1", "ART3", "ART4"}));
        QCOMPARE(columna(resto), antes);
        cierraVisores();
        // By tables, straight from the discount rows (the customer's row is not a table's).
        d.form()->setMarcado("Option3", true);
        d.clic("Imprimir");
        QVERIFY(static_cast<reports::ListadoRango*>(d.form())->peticion().ArchivoInforme.endsWith("/LisDtoT.rpt"));
        // DtoFam holds five rows; the customer's one is left out.
        QCOMPARE(ultimoVisor()->visor()->document().recordCount, 4);
        d.captura(pdftools::outputDir("analysis") + "/FLisDto2.png");
        cierraVisores();
        // No discount row at or after the from table: the message, an empty listing.
        d.form()->setMarcado("Option2", true);
        // T9 sorts after both tables, so no discount row is left to start from.
        d.escribe("Tabla1", "T9");
        d.clic("Imprimir");
        QVERIFY(boxes.contains("No existen datos en la tabla origen."));
        // The viewer still opens after the message, with no records in it.
        QCOMPARE(ultimoVisor()->visor()->document().recordCount, 0);
        QCOMPARE(columna(resto), antes);
    }
};

QTEST_MAIN(TestListadosSelectivos)
#include "test_listados_selectivos.moc"
