// The page model: groups and their totals, page breaks with repeated headers, suppressed
// items, named formulas; and the three outputs drawn from it (PDF, printer, viewer).

#include "support/ListadoMovimientos.h"
#include "support/PdfTools.h"
#include "ReportFixture.h"

#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Format.h"
#include "platform/report/Render.h"
#include "platform/report/Viewer.h"
#include "platform/vb/Format.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QtTest>

#include <optional>

#include <set>

using namespace report;

namespace {

// A short local name for the shared listing definition, which is text that parseDefinition can
// take directly and not a path to a file.
const char* kListing = kListadoMovimientos;

// Expected amounts go through vb::Format with the two-decimal pattern, so the tests compare the
// text that should be printed, not doubles. Any rounding of an SQL sum happens here, at the last
// step.
QString money(double v) { return vb::Format(v, QStringLiteral("#,##0.00")); }

// Keeps the order in which the elements are stored in the page, and several tests depend on that
// order. The pointers lead into p.elements, so the page must outlive the result and must not be
// changed while it is in use.
std::vector<const PageElement*> texts(const Page& p)
{
    std::vector<const PageElement*> out;
    for (const auto& e : p.elements)
        if (e.kind == PageElement::Kind::Text)
            out.push_back(&e);
    return out;
}

// Texts on the same line as `e`, left to right.
QStringList sameLine(const Page& p, const PageElement* e)
{
    // Only the top of `e` is used, so `e` may be a copy that is not stored in `p`. The result
    // includes the text of `e` itself when the page holds it.
    std::vector<const PageElement*> row;
    // Tops are compared with a tolerance of 0.05 because positions are computed doubles: 50.00 and
    // 50.04 share a line, 50.00 and 50.10 do not.
    for (const auto* t : texts(p))
        if (std::abs(t->rect.top() - e->rect.top()) < 0.05)
            row.push_back(t);
    // Sorting by the left edge makes the result follow what a reader sees, whatever order the
    // items were added to the page.
    std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->rect.left() < b->rect.left(); });
    QStringList out;
    for (auto* t : row)
        out << t->text;
    return out;
}

}  // namespace

// Runs report definitions against one fixture company and checks the resulting pages, mostly by
// comparing their texts with SQL run on the same tables. Qt Test calls initTestCase first and then
// the private slots in the order they are declared; a slot ending in _data supplies the rows for
// the slot with the same name. The company, its database and its data source are shared by the
// tests, so a test that changed rows would alter the counts and sums that later ones expect.
class TestLayout : public QObject {
    Q_OBJECT

private:
    // Owns the database and the data source. The two raw pointers below are borrowed from it and
    // are valid only while it lives.
    std::unique_ptr<fixture::Company> m_company;
    fixture::Db* m_db = nullptr;
    SqliteDataSource* m_src = nullptr;

    // Runs the shared listing with a fixed company name and print date, so the heading texts can
    // be checked literally. An empty selection takes in all the movements; otherwise the string is
    // a record condition such as {Histo.HisAlm} = '01'.
    Document listing(const QString& selection = QString())
    {
        const Definition def = parseDefinition(kListing, QStringLiteral("Movimientos.rpt"));
        RunRequest req;
        req.selection = selection;
        req.companyName = QStringLiteral("DISTRIBUCIONES NORTE, S.L.");
        // A constant date instead of today's: the heading must then read "Fecha: 17/12/25" on any
        // day the test runs.
        req.printDate = QDate(2025, 12, 17);
        return runReport(def, *m_src, req);
    }

private slots:
    // Called by Qt Test once, before the first test. The pointers are set after the company is
    // built because they come from its members.
    void initTestCase()
    {
        m_company = std::make_unique<fixture::Company>();
        m_db = m_company->db.get();
        m_src = m_company->src.get();
    }

    // Checks the full listing in two passes: first page by page for headings, repeated group
    // headers, margins and detail lines, then across the document for totals, which are recomputed
    // with SQL.
    void groupsTotalsAndPageBreaks()
    {
        const Document doc = listing();
        QCOMPARE(doc.recordCount, 300);
        QVERIFY2(doc.pages.size() >= 4, "the listing should run over several pages");
        const int n = int(doc.pages.size());

        // Counted over the whole document, so that a row lost or printed twice at a page break
        // shows up in the final comparison with 300.
        int details = 0;
        for (int i = 0; i < n; ++i) {
            const Page& p = doc.pages[size_t(i)];
            // Joins the page's texts with a bar after each one. A search for "|Fecha|Documento|"
            // then matches whole neighbouring items in stored order, not fragments of longer
            // texts.
            const QString all = [&] {
                QString s;
                for (auto* t : texts(p))
                    s += t->text + u'|';
                return s;
            }();
            // Every page repeats the heading and the column heads and numbers itself.
            QVERIFY(all.contains(QStringLiteral("DISTRIBUCIONES NORTE, S.L.|")));
            QVERIFY(all.contains(QStringLiteral("|Fecha|Documento|Cliente|Descripción|Cantidad|Importe|")));
            // The page count must already be right on the first page, so "Página 1 de n" can only
            // be written once the layout knows how many pages there are.
            QVERIFY2(all.contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(n)), qPrintable(all.left(300)));
            QVERIFY(all.contains(QStringLiteral("Fecha: 17/12/25")));
            // Below the heading, each later page starts with the headers of the groups still
            // running: warehouse first, article second.
            if (i > 0) {
                std::vector<const PageElement*> body;
                // Texts whose top is at 31 or less belong to the heading: 10 of margin plus 21 of
                // heading. What lies lower is the body of the page.
                for (auto* t : texts(p))
                    if (t->rect.top() > 10 + 21)
                        body.push_back(t);
                // After sorting by top, the first two entries are the two highest texts of the
                // body. The check needs the two group headers on separate lines, since texts with
                // equal tops may end up in any order.
                std::sort(body.begin(), body.end(), [](auto* a, auto* b) { return a->rect.top() < b->rect.top(); });
                QVERIFY(body.size() >= 2);
                QVERIFY2(body[0]->text.startsWith(QStringLiteral("Almacén: ")), qPrintable(body[0]->text));
                QVERIFY2(body[1]->text.startsWith(QStringLiteral("Artículo: ")), qPrintable(body[1]->text));
            }
            // Nothing is drawn below the bottom margin.
            for (const auto& e : p.elements)
                QVERIFY(e.rect.bottom() <= 297 - 10 + 0.01);
            // A detail line is recognised by its date, a text made only of nn/nn/nn in the
            // leftmost column. The anchors keep out the heading's "Fecha: 17/12/25", and the limit
            // of 13 on the left edge keeps out dates in other columns.
            for (auto* t : texts(p))
                if (QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d$")).match(t->text).hasMatch()
                    && t->rect.left() < 13)
                    ++details;
        }
        QCOMPARE(details, 300);

        // Warehouse totals and the grand total agree with SQL.
        const QStringList alms = m_db->column("SELECT DISTINCT HisAlm FROM Histo ORDER BY HisAlm");
        QVERIFY(alms.size() >= 2);
        for (const QString& alm : alms) {
            // The label is compared whole, so the total of warehouse 01 cannot be taken for that
            // of a code that merely starts with 01.
            const QString label = QStringLiteral("Total Almacén: ") + alm;
            // Pages are read back by value: keep copies of the page and the element.
            std::optional<PageElement> found;
            Page onPage;
            for (const auto& p : doc.pages)
                for (auto* t : texts(p))
                    if (t->text == label) {
                        found = *t;
                        onPage = p;
                    }
            // An empty optional means that no page holds the label. The test stops here, before
            // the value is dereferenced further down.
            QVERIFY2(found, qPrintable(label));
            const double sum = m_db->column("SELECT sum(HisImp) FROM Histo WHERE HisAlm = ?", {alm})
                                   .value(0).toDouble();
            const double qty = m_db->column("SELECT sum(HisCan) FROM Histo WHERE HisAlm = ?", {alm})
                                   .value(0).toDouble();
            // The whole line must be these three texts in this order: label, quantity, amount. An
            // extra item on the line fails the test as much as a wrong sum does.
            QCOMPARE(sameLine(onPage, &*found), (QStringList{label, money(qty), money(sum)}));
        }
        // One article group inside a warehouse.
        const QString ref = m_db->column("SELECT HisRef FROM Histo WHERE HisAlm = ? ORDER BY HisRef", {alms[0]}).value(0);
        // Restricted to both warehouse and article, because the same article can have movements in
        // several warehouses and its group total covers just one of them.
        const double refSum = m_db->column("SELECT sum(HisImp) FROM Histo WHERE HisAlm = ? AND HisRef = ?",
                                           {alms[0], ref}).value(0).toDouble();
        // The same article label may come back under later warehouses with another sum. Only the
        // first one is compared, which matches alms[0] as long as the listing prints warehouses in
        // ascending order, the order of the SQL list.
        bool refFound = false;
        for (const auto& p : doc.pages)
            for (auto* t : texts(p))
                if (t->text == QStringLiteral("Total Artículo: ") + ref && !refFound) {
                    refFound = true;
                    QCOMPARE(sameLine(p, t).last(), money(refSum));
                }
        QVERIFY(refFound);
        const double total = m_db->column("SELECT sum(HisImp) FROM Histo").value(0).toDouble();
        const Page& last = doc.pages.back();
        // Points into the last page of `doc`, which is held by reference and stays alive until the
        // end of the test. If the label is not on that page the pointer stays null and the check
        // below stops the test.
        const PageElement* grand = nullptr;
        for (auto* t : texts(last))
            if (t->text == QStringLiteral("Total general"))
                grand = t;
        QVERIFY(grand);
        QCOMPARE(sameLine(last, grand).last(), money(total));
    }

    // With no records the run must still give one page with its heading and a grand total of 0,00,
    // not a document without pages.
    void emptySelectionStillPrintsHeadings()
    {
        const Document doc = listing(QStringLiteral("{Histo.HisRef} = 'NO EXISTE'"));
        QCOMPARE(doc.recordCount, 0);
        QCOMPARE(doc.pages.size(), size_t(1));
        const QString all = doc.plainText();
        QVERIFY(all.contains(QStringLiteral("Página 1 de 1")));
        QVERIFY(all.contains(QStringLiteral("Total general")));
        QVERIFY(all.contains(QStringLiteral("0,00")));
    }

    // Writes a document of two warehouses to PDF and reads it back as text and as pictures, so
    // that what is checked is the finished file and not the page model.
    void pdfTextAndPicture()
    {
        const Document doc = listing(QStringLiteral("{Histo.HisAlm} in '01' to '02'"));
        const QString dir = pdftools::outputDir(QStringLiteral("platform_report"));
        const QString pdf = dir + QStringLiteral("/listado_agrupado.pdf");
        writePdf(doc, pdf);
        const QString txt = pdftools::text(pdf);
        // The extracted text is expected to carry one form feed per page, which makes the count of
        // them the number of pages in the file.
        QCOMPARE(txt.count(u'\f'), int(doc.pages.size()));
        QVERIFY(txt.contains(QStringLiteral("Movimientos por almacén y artículo")));
        QVERIFY(txt.contains(QStringLiteral("Total Almacén: 01")));
        QVERIFY(txt.contains(QStringLiteral("Página 1 de %1").arg(doc.pages.size())));
        // The IN list mirrors the report's selection '01' to '02'; if one changes the other must
        // follow, or the totals differ.
        const double total = m_db->column("SELECT sum(HisImp) FROM Histo WHERE HisAlm IN ('01','02')")
                                 .value(0).toDouble();
        QVERIFY2(txt.contains(money(total)), qPrintable(money(total)));
        // An empty result means that no picture was made. Asking for page 2 as well needs a
        // selection long enough to fill more than one page.
        QVERIFY(!pdftools::png(pdf, 1, dir + QStringLiteral("/listado_agrupado_p1")).isEmpty());
        QVERIFY(!pdftools::png(pdf, 2, dir + QStringLiteral("/listado_agrupado_p2")).isEmpty());
    }

    // Runs one definition twice, changing only the formula AValorado between runs, to see what a
    // request overrides, what keeps its stored value, and how suppression hides one field or a
    // whole band.
    void bandsFormulasAndSuppression()
    {
        // The definition supplies defaults: AValorado is 'N', Nombre is empty and both parameters
        // have a stored text. The request replaces Titulo1 and Nombre but not Otro, so the heading
        // must read "Clientes / guardado".
        const QByteArray xml = R"(<report title="Ficha" page="A5" margins="10 10 10 10">
  <table name="Clientes"/>
  <formula name="AValorado">'N'</formula>
  <formula name="Nombre">''</formula>
  <parameter name="Titulo1">Sin título</parameter>
  <parameter name="Otro">guardado</parameter>
  <band type="pageHeader" height="12">
    <field x="0" y="0" w="100" h="6" value="{?Titulo1} + ' / ' + {?Otro}" size="12" bold="true"/>
    <field x="0" y="6" w="100" h="5" value="{@Nombre}"/>
  </band>
  <band type="detail" height="6">
    <field x="0" y="0" w="20" h="5" value="{Clientes.CliCod}"/>
    <field x="22" y="0" w="60" h="5" value="{Clientes.CliNom}"/>
    <field x="84" y="0" w="30" h="5" value="{Clientes.IdCli} * 1.5" format="#,##0.00" align="right"
           suppress="{@AValorado} &lt;&gt; 'S'"/>
  </band>
  <band type="reportFooter" height="6" suppress="{@AValorado} = 'N'">
    <total fn="max" x="0" y="0" w="60" h="5" value="{Clientes.CliNom}" align="left"/>
    <total fn="count" x="84" y="0" w="30" h="5"/>
  </band>
</report>)";
        const Definition def = parseDefinition(xml, QStringLiteral("Ficha.rpt"));
        RunRequest req;
        req.selection = QStringLiteral("{Clientes.CliCod} in 'C001' to 'C003'");
        req.parameters[QStringLiteral("Titulo1")] = QStringLiteral("Clientes");
        // A formula override is formula source, not a value, so a text needs its own single quotes
        // inside the string. A parameter, as in the line above, is given as the bare value.
        req.formulas[QStringLiteral("Nombre")] = QStringLiteral("'" "EMPRESA DE PRUEBAS" "'");
        Document doc = runReport(def, *m_src, req);
        QString all = doc.plainText();
        QVERIFY2(all.contains(QStringLiteral("Clientes / guardado")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("EMPRESA DE PRUEBAS")));
        QVERIFY(all.contains(QStringLiteral("O'BRIEN S.L.")));
        // The first customer's amount would be 1 * 1.5, printed as 1,50. With AValorado at 'N' the
        // field's condition, different from 'S', is true and the amount must be missing.
        QVERIFY(!all.contains(QStringLiteral("1,50")));
        // The footer would print the greatest name followed by the count of 3. Its band is
        // suppressed while AValorado is 'N', so that pair must not appear.
        QVERIFY(!all.contains(QStringLiteral("O'BRIEN S.L.\n3")));

        // One override turns both conditions around: the amount field hides unless the value is
        // 'S', and the footer hides when it is 'N'.
        req.formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
        doc = runReport(def, *m_src, req);
        all = doc.plainText();
        QVERIFY(all.contains(QStringLiteral("1,50\n")));
        // The third customer: 3 * 1.5 = 4.5, written with two decimals and a decimal comma.
        QVERIFY(all.contains(QStringLiteral("4,50\n")));
        QVERIFY2(all.contains(QStringLiteral("O'BRIEN S.L.\n3\n")), qPrintable(all));  // max name, count
    }

    // Formulas that write values (totext, trim, '&') give in a report run the texts the
    // formatter gives for the values of each row, whatever format they name.
    void formulaTextsAsFormatted()
    {
        // The list drives both sides of the comparison: each formula becomes a field of the report
        // and is also evaluated directly. A new entry needs no other change while its field fits
        // across the page.
        const QStringList formulas = {
            QStringLiteral("totext({Histo.HisFec}, 'dd/mm/yyyy')"),
            QStringLiteral("totext({Histo.HisFec})"),
            QStringLiteral("totext({Histo.HisFec}, 'mmmm \"de\" yyyy')"),
            QStringLiteral("totext({Histo.HisImp}, '#,##0.00')"),
            QStringLiteral("totext({Histo.HisCan}, '0000')"),
            QStringLiteral("totext({Histo.HisImp})"),
            QStringLiteral("totext({Histo.HisImp}, {?Formato})"),
            QStringLiteral("totext({Histo.HisCan} * 1000, '#,##0.00;(#,##0.00)')"),
            QStringLiteral("trim({Histo.HisDes})"),
            QStringLiteral("ucase({Histo.HisDes})"),
            QStringLiteral("{Histo.HisRef} & {Histo.HisCan}"),
            QStringLiteral("{Histo.HisDes} + ' ' + totext({Histo.HisImp}, '#,##0.00 \"€\"')"),
            QStringLiteral("totext({Histo.HisFec}, 'dd/mm/yy') & ' ' & totext({Histo.HisImp}, '0.0')"),
        };
        QString xml = QStringLiteral(R"(<report title="Textos" page="A4" margins="5 5 5 5">
  <table name="Histo"/>
  <sort>+{Histo.IdHis}</sort>
  <parameter name="Formato">#,##0.000</parameter>
  <band type="detail" height="5">)");
        // All fields sit side by side in one detail band, 15 apart and 14 wide. The thirteenth
        // starts at 180 and ends at 194, inside the 200 that A4 leaves between margins of 5.
        for (int i = 0; i < formulas.size(); ++i) {
            QString v = formulas[i];
            // The ampersand is escaped first. In the other order the one in &quot; would be
            // escaped again, and the formula would reach the parser with the wrong text.
            v.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
            // The formula is inserted by the last arg call, so a percent sign inside it would not
            // be taken for a placeholder.
            xml += QStringLiteral(R"(<field x="%1" y="0" w="14" h="5" value="%2"/>)").arg(i * 15).arg(v);
        }
        xml += QStringLiteral("</band></report>");
        const Definition def = parseDefinition(xml.toUtf8(), QStringLiteral("Textos.rpt"));
        RunRequest req;
        req.selection = QStringLiteral("{Histo.HisAlm} in '01' to '02'");
        const Document doc = runReport(def, *m_src, req);
        // Guards against a comparison that passes because there is hardly anything to compare.
        QVERIFY(doc.recordCount > 20);

        // The same rows through the same SELECT, each formula evaluated on its own and its
        // value written by the formatter.
        const Query q = buildQuery(def, *m_src, req);
        // Cuts the column list out of the SQL: 7 is the length of "SELECT ". From "SELECT
        // [Histo].[HisFec], [Histo].[HisImp] FROM ..." it leaves "[Histo].[HisFec],
        // [Histo].[HisImp]", which the next line splits at comma and space.
        const QString list = q.sql.mid(7, q.sql.indexOf(QStringLiteral(" FROM ")) - 7);
        const QStringList columns = list.split(QStringLiteral(", "));
        // Keyed by the name in lower case, so the lookup does not depend on how the query and the
        // table declaration spell a column.
        std::map<QString, ColumnInfo::Type> declared;
        for (const ColumnInfo& c : m_src->columns(QStringLiteral("Histo"), nullptr))
            declared[c.name.toLower()] = c.type;
        std::vector<ColumnInfo::Type> types;
        // Takes "[Histo].[HisFec]" apart: the section after the dot is "[HisFec]", dropping the
        // first and last characters leaves HisFec, and lower case gives the key. The types stay in
        // the order of the selected columns, as the query call takes them.
        for (const QString& c : columns)
            types.push_back(declared[c.section(u'.', 1).mid(1).chopped(1).toLower()]);
        auto cursor = m_src->query(q.sql, q.values, types);
        std::vector<Formula> parsed;
        for (const QString& f : formulas)
            parsed.push_back(Formula::parse(f));
        QStringList expected;
        int rows = 0;
        while (cursor->next()) {
            ++rows;
            EvalContext ctx;
            // Rebuilds the bracketed name from the reference and uses its place in the select list
            // as the column number. The match is case-sensitive, so formulas must spell fields as
            // the generated SQL does.
            ctx.field = [&](const FieldRef& r) {
                return cursor->value(int(columns.indexOf(QStringLiteral("[%1].[%2]").arg(r.table, r.field))));
            };
            // Answers with the same pattern that the definition stores for Formato, the one
            // parameter these formulas use. The two literals must stay equal.
            ctx.parameter = [](const QString&) -> QVariant { return QStringLiteral("#,##0.000"); };
            for (const Formula& f : parsed) {
                const QString t = formatForReport(evaluate(f, ctx), QString());
                // Blank results are left out because the pages are expected to hold no text for
                // them. The lists are compared position by position, so a blank kept on one side
                // only would shift everything after it.
                if (!t.isEmpty())
                    expected << t;
            }
        }
        QCOMPARE(rows, doc.recordCount);
        QStringList actual;
        for (const Page& p : doc.pages)
            for (auto* t : texts(p))
                actual << t->text;
        // Sizes are compared first: a mismatch ends the test here, so the loop never indexes past
        // the shorter list.
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < actual.size(); ++i)
            QCOMPARE(actual[i], expected[i]);
        // The table covers what it means to: months by name, thousands, the parameter's format.
        QVERIFY(expected.join(u'|').contains(QStringLiteral(" de 20")));
        // Looks for a comma and three digits right at the end of a text, as in "12,500|", which is
        // the shape given by the parameter's pattern of three decimals.
        QVERIFY(expected.join(u'|').contains(QRegularExpression(QStringLiteral("\\d,\\d\\d\\d\\|"))));
    }

    // Two kinds of failure: a definition that parses but names a table the database lacks, which
    // fails when run, and one with a brace left open, which already fails when parsed.
    void reportErrorsNameTheProblem()
    {
        const QByteArray missingTable = R"(<report><table name="NoHay"/><band type="detail"/></report>)";
        const Definition d1 = parseDefinition(missingTable, QStringLiteral("x.rpt"));
        try {
            // QFAIL records the failure and returns from the test, so it is reached only when the
            // call above it did not throw. The expected path is the catch block.
            runReport(d1, *m_src, {});
            QFAIL("ran");
        } catch (const ReportError& e) {
            QVERIFY(e.message().contains(QStringLiteral("NoHay")));
        }
        try {
            // The field reference {A.B is never closed. The message must name the file and mention
            // the brace ("llave"), so that whoever edits the definition can find the spot.
            parseDefinition("<report><table name='A'/><band type='detail'><field value=\"{A.B\"/></band></report>",
                            QStringLiteral("roto.rpt"));
            QFAIL("parsed");
        } catch (const ReportError& e) {
            QVERIFY(e.message().contains(QStringLiteral("roto.rpt")));
            QVERIFY(e.message().contains(QStringLiteral("llave")));
        }
    }

    // Definitions far beyond any real one (the largest shipped is 14 KB, 17 columns, 109 items)
    // are refused with a message naming the file and the limit, before they eat the memory
    // or the time of the workstation: a 200 MB file grew to 2.7 GB, 10 MB of columns took a
    // minute. Each case is refused; the one below it in size is read.
    void refusesOversizedDefinitions_data()
    {
        // The names and types here must match the QFETCH lines of the test, and every row streams
        // its values in this order: refused, accepted, reason.
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QByteArray>("accepted");
        QTest::addColumn<QString>("reason");
        // Wraps a body in a report that already has one table, Agentes. That table counts towards
        // the limit on tables.
        auto report = [](const QByteArray& body) {
            return "<report><table name=\"Agentes\"/>" + body + "</report>";
        };
        // Writes the piece n times, replacing each percent sign with the index from 0 to n - 1,
        // which gives distinct titles and table names. It works on a copy because replace changes
        // the array in place.
        auto repeat = [](const QByteArray& piece, int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out += QByteArray(piece).replace("%", QByteArray::number(i));
            return out;
        };
        // Sized so that the two files fall either side of 2,097,152 bytes. The padding is
        // 2,096,952 and the surrounding markup 47, so the accepted file has 2,096,999 bytes; 300
        // more spaces make the refused one 2,097,299.
        const QByteArray pad = QByteArray(2 * 1024 * 1024 - 200, ' ');
        QTest::newRow("file over 2 MB")
            << report("<!--" + pad + QByteArray(300, ' ') + "-->") << report("<!--" + pad + "-->")
            << "más de 2 MB";
        const QByteArray column = "<column title=\"C%\" value=\"{Agentes.AgeCod}\" width=\"1\"/>";
        QTest::newRow("list over 200 columns") << report("<list>" + repeat(column, 201) + "</list>")
                                               << report("<list>" + repeat(column, 200) + "</list>")
                                               << "más de 200 columnas";
        // The refused case spreads 3000 + 2001 = 5001 lines over two bands, neither of which
        // passes 5000 alone. The limit therefore has to apply to the definition as a whole.
        const QByteArray line = "<line x1=\"0\" y1=\"0\" x2=\"%\" y2=\"0\"/>";
        QTest::newRow("over 5000 items")
            << report("<band type=\"detail\">" + repeat(line, 3000) + "</band><band type=\"pageHeader\">"
                      + repeat(line, 2001) + "</band>")
            << report("<band type=\"detail\">" + repeat(line, 5000) + "</band>")
            << "más de 5000 elementos";
        // The wrapper's own table makes these 51 and 50 tables, so exactly 50 is still accepted.
        const QByteArray table = "<table name=\"T%\" on=\"{Agentes.AgeCod} = {T%.Cod}\"/>";
        QTest::newRow("over 50 tables") << report(repeat(table, 50)) << report(repeat(table, 49))
                                        << "más de 50 tablas";
        const QByteArray group = "<group value=\"{Agentes.AgeCod}\"/>";
        QTest::newRow("over 20 groups") << report(repeat(group, 21)) << report(repeat(group, 20))
                                        << "más de 20 grupos";
        // The accepted width sits exactly on the upper bound, so the range includes 10000; the
        // next row does the same for -10000.
        QTest::newRow("infinite width") << report("<band type=\"detail\"><box w=\"inf\"/></band>")
                                        << report("<band type=\"detail\"><box w=\"10000\"/></band>")
                                        << "entre -10000 y 10000";
        // A not-a-number value compares false with both bounds, so a test of the form "too small
        // or too large" would let it through. This row makes sure it is refused.
        QTest::newRow("not a number") << report("<band type=\"detail\"><text x=\"nan\">a</text></band>")
                                      << report("<band type=\"detail\"><text x=\"-10000\">a</text></band>")
                                      << "entre -10000 y 10000";
        // The value 1e10 does not fit in a 32-bit integer, so the range has to be checked before
        // the number is turned into a count of labels.
        QTest::newRow("labels across beyond any integer")
            << report("<band type=\"detail\" across=\"1e10\" pitch=\"60\"/>")
            << report("<band type=\"detail\" across=\"3\" pitch=\"60\"/>") << "entre -10000 y 10000";
        QTest::newRow("huge band") << report("<band type=\"detail\" height=\"1e9\"/>")
                                   << report("<band type=\"detail\" height=\"300\"/>")
                                   << "entre -10000 y 10000";
        // Written without the wrapper because the attribute under test belongs to the report
        // element itself. The margin row below does the same.
        QTest::newRow("huge page") << QByteArray("<report page=\"1e300X1e300\"><table name=\"Agentes\"/></report>")
                                   << QByteArray("<report page=\"420X594\"><table name=\"Agentes\"/></report>")
                                   << "tamaño de página";
        QTest::newRow("infinite margin")
            << QByteArray("<report margins=\"inf 10 10 10\"><table name=\"Agentes\"/></report>")
            << QByteArray("<report margins=\"0 10 10 10\"><table name=\"Agentes\"/></report>") << "margins";
    }
    // Called once for each row of the data slot. The oversized definition must be refused both
    // from disk and from memory, with the same kind of message, and its smaller neighbour must be
    // read.
    void refusesOversizedDefinitions()
    {
        QFETCH(QByteArray, refused);
        QFETCH(QByteArray, accepted);
        QFETCH(QString, reason);
        // The folder and the large file in it are removed when this object goes out of scope, also
        // when a check ends the test early.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Enorme.rpt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(refused);
        // Closing flushes the buffered bytes; loadDefinition opens the file by its path and would
        // otherwise see an incomplete one.
        f.close();
        QElapsedTimer clock;
        clock.start();
        // The first round reads the file, the second parses the same bytes with the path as the
        // name. Both must throw, and both messages must start with the same words and the path.
        for (int round = 0; round < 2; ++round) {
            try {
                if (round == 0)
                    loadDefinition(path);
                else
                    parseDefinition(refused, path);
                QFAIL("read");
            } catch (const ReportError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Definición de informe no válida ") + path),
                         qPrintable(e.message()));
                QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            }
        }
        // The time covers both refusals together. Even the largest input has to be turned down
        // promptly, not after being worked through.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Has no result to check: an exception thrown here is what would fail the test.
        parseDefinition(accepted, path);
    }

    void sortEntries()
    {
        const QByteArray xml = R"(<report><table name="Agentes"/>
  <band type="detail" height="5"><field x="0" y="0" w="50" h="5" value="{Agentes.AgeNom}"/></band></report>)";
        const Definition def = parseDefinition(xml, QStringLiteral("LisAge.rpt"));
        // Returns the names in printed order for a given list of sort entries. The band has a
        // single field, so each element is one record; only the first page is read.
        auto names = [&](const QStringList& sort) {
            RunRequest req;
            req.sort = sort;
            QStringList out;
            const Document doc = runReport(def, *m_src, req);
            for (const auto& e : doc.pages[0].elements)
                out << e.text;
            return out;
        };
        const QStringList asc = names({QStringLiteral("+{Agentes.AgeNom}")});
        // The at sign comes just before the letter A in character order, which makes "AGENTE @"
        // the smallest name.
        QCOMPARE(asc.first(), QStringLiteral("AGENTE @"));
        QCOMPARE(asc.last(), QStringLiteral("AGENTE F"));
        // The minus sign reverses the order, and the field is written in lower case on purpose:
        // names in sort entries must match whatever their case.
        QCOMPARE(names({QStringLiteral("-{agentes.agenom}")}).first(), QStringLiteral("AGENTE F"));
        // An unknown field adds nothing; an entry of one character ends the list.
        QCOMPARE(names({QStringLiteral("+{Agentes.NoExiste}"), QStringLiteral("+{Agentes.AgeNom}")}), asc);
        // The lone "+" stops the list before the descending entry is reached, so the result must
        // be the order by IdAge and not the names from last to first.
        QCOMPARE(names({QStringLiteral("+"), QStringLiteral("-{Agentes.AgeNom}")}),
                 names({QStringLiteral("+{Agentes.IdAge}")}));
    }

    // Summary rows: one per <by> value, ranked by a sum with ties in the <by> order, the first
    // {@Top}, literals in a <by>, a sum and a join bound; the same rows as a raw GROUP BY.
    void summaryRows()
    {
        // The raw string needs its own delimiter because the join condition ends in a parenthesis
        // followed by a quote, which would close a plain raw literal. The customer name is printed
        // between brackets so that a row without a matching customer still yields a text, "[]".
        const QByteArray xml = R"xml(<report><table name="Histo"/>
  <table name="Clientes" join="left" on="{Clientes.CliCod} = (if {Histo.HisTip} = 'I' then {Histo.HisPer2} else {Histo.HisPer})"/>
  <formula name="Top">5</formula>
  <summary order="-Importe" limit="{@Top}">
    <by name="Cliente" value="if {Histo.HisTip} = 'I' then {Histo.HisPer2} else {Histo.HisPer}"/>
    <sum name="Importe" value="if {Histo.HisTMov} = 'SF' then {Histo.HisImp} else 0"/>
  </summary>
  <band type="detail" height="5"><field x="0" y="0" w="30" h="5" value="{@Cliente}"/>
    <field x="40" y="0" w="30" h="5" format="#,##0.00" value="{@Importe}"/>
    <field x="80" y="0" w="60" h="5" value="'[' &amp; {Clientes.CliNom} &amp; ']'"/></band></report>)xml";
        // The same summary in plain SQL, with two places to fill: %1 is the column to read and %2
        // the row limit. Ties in the sum are ordered by the key, as the report must do.
        const QString consulta = QStringLiteral(
            "SELECT %1 FROM (SELECT CASE WHEN HisTip = 'I' THEN HisPer2 ELSE HisPer END AS k, "
            "SUM(CASE WHEN HisTMov = 'SF' THEN HisImp ELSE 0 END) AS s FROM Histo WHERE HisTLin BETWEEN '1' AND '2' "
            "GROUP BY k ORDER BY s DESC, k %2) LEFT JOIN Clientes ON CliCod = k");
        // With 5 the report stops after five rows; with 0 it must print all of them, so on the SQL
        // side zero becomes no LIMIT at all.
        for (const QString& top : {QStringLiteral("5"), QStringLiteral("0")}) {
            RunRequest req;
            req.selection = QStringLiteral("{Histo.HisTLin} in '1' to '2'");
            req.formulas[QStringLiteral("Top")] = top;
            const Document doc = runReport(parseDefinition(xml, QStringLiteral("Top.rpt")), *m_src, req);
            QStringList codigos, importes, nombres;
            for (const Page& p : doc.pages) {
                const auto t = texts(p);
                // Each record gives exactly three texts, so the page is read in steps of three:
                // key, amount, name. The condition on i + 2 keeps an incomplete last group from
                // being read out of range.
                for (size_t i = 0; i + 2 < t.size(); i += 3) {
                    codigos << t[i]->text;
                    importes << t[i + 1]->text;
                    nombres << t[i + 2]->text;
                }
            }
            const QString limite = top == u"5" ? QStringLiteral("LIMIT 5") : QString();
            QCOMPARE(codigos, m_db->column(consulta.arg(QStringLiteral("k"), limite)));
            QStringList esperados;
            for (const QString& v : m_db->column(consulta.arg(QStringLiteral("s"), limite))) esperados << money(v.toDouble());
            QCOMPARE(importes, esperados);
            // COALESCE turns a missing customer into an empty name, which gives the same "[]" that
            // the report prints.
            QStringList conNombre;
            for (const QString& v : m_db->column(consulta.arg(QStringLiteral("COALESCE(CliNom, '')"), limite)))
                conNombre << u'[' + v + u']';
            QCOMPARE(nombres, conNombre);
            // For the limit of 5 this also proves that the data has at least five groups;
            // otherwise the limit would not have been tested.
            QCOMPARE(codigos.size(), top == u"5" ? 5 : int(m_db->column(consulta.arg("k", "")).size()));
        }
        // An order naming no sum is refused with the file.
        const QByteArray mal = R"(<report><table name="Histo"/><summary order="-Nada"><by value="{Histo.HisRef}"/>
  <sum name="Importe" value="{Histo.HisImp}"/></summary></report>)";
        try {
            parseDefinition(mal, QStringLiteral("Mal.rpt"));
            QFAIL("accepted");
        } catch (const ReportError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("Mal.rpt"), e.what());
        }
    }

    // A definition's own order by a computed amount, a running total read by a formula, and a
    // chart of the months `from` to `to` drawn as boxes and texts.
    void computedOrderRunningTotalAndChart()
    {
        // The raw string has its own delimiter because several attributes end in a parenthesis and
        // a quote. The chart takes its first month from a formula, val('2'), and its last from a
        // constant, 4. In choose, month 2 gives AlmSAct, month 3 gives AlmSMin and month 4 gives
        // -5, a negative bar.
        const QByteArray xml = R"X(<report><table name="Almacen"/>
  <sort>-(val({Almacen.AlmSAct}) + val({Almacen.AlmSMin}))</sort>
  <sort>+{Almacen.AlmArt}</sort>
  <formula name="Desde">'2'</formula>
  <band type="detail" height="40">
    <field x="0" y="0" w="30" h="5" value="{Almacen.AlmArt}"/>
    <total name="Acumulado" x="30" y="0" w="30" h="5" format="0" value="val({Almacen.AlmSAct}) + val({Almacen.AlmSMin})"/>
    <field x="60" y="0" w="30" h="5" format="0" value="{@Acumulado} * 2"/>
    <chart x="0" y="6" w="120" h="30" from="val({@Desde})" to="4" format="0"
           value="choose(ChartMonth, 0, {Almacen.AlmSAct}, {Almacen.AlmSMin}, -5)"/>
  </band></report>)X";
        const Definition def = parseDefinition(xml, QStringLiteral("Grafico.rpt"));
        RunRequest req;
        req.selection = QStringLiteral("{Almacen.AlmCod} = '01'");
        const Document doc = runReport(def, *m_src, req);
        // Both queries use the order the definition asks for, larger amounts first and then the
        // article, so entry i of each belongs to the same printed row.
        const QStringList esperado = m_db->column(
            "SELECT AlmArt FROM Almacen WHERE AlmCod = '01' ORDER BY AlmSAct + AlmSMin DESC, AlmArt");
        const QStringList sumas = m_db->column(
            "SELECT CAST(AlmSAct + AlmSMin AS INTEGER) FROM Almacen WHERE AlmCod = '01' ORDER BY AlmSAct + AlmSMin DESC, AlmArt");
        QStringList articulos, acumulados, dobles, meses;
        int barras = 0;
        for (const Page& page : doc.pages)
            for (const auto& e : page.elements) {
                // Bars are the boxes that have a fill colour; a box with only an outline is not
                // counted.
                if (e.kind == PageElement::Kind::Box && e.fill.isValid()) ++barras;
                if (e.kind != PageElement::Kind::Text) continue;
                // The other texts are told apart by their distance from the page's first element,
                // taken to be the article field at x 0: 30 is the running total and 60 its double.
                // Month names are picked out last, by their text.
                if (e.text.startsWith("ART")) articulos << e.text;
                else if (std::abs(e.rect.left() - page.elements.front().rect.left() - 30) < 0.01) acumulados << e.text;
                else if (std::abs(e.rect.left() - page.elements.front().rect.left() - 60) < 0.01) dobles << e.text;
                else if (QStringList{"Ene", "Feb", "Mar", "Abr", "May"}.contains(e.text)) meses << e.text;
            }
        QCOMPARE(articulos, esperado);
        int suma = 0;
        // Rebuilds the running total by hand. Amounts of 7 and 5, for example, must print 7 and
        // 12, with 14 and 24 beside them. The formula thus has to see the total after the current
        // row is added. Reading with value(i) gives an empty text when a list is too short, so the
        // comparison fails cleanly.
        for (int i = 0; i < sumas.size(); ++i) {
            suma += sumas[i].toInt();
            QCOMPARE(acumulados.value(i), QString::number(suma));
            QCOMPARE(dobles.value(i), QString::number(suma * 2));
        }
        // Months 2 to 4 of every row: three bars (the third one below the axis) and their names.
        QCOMPARE(barras, 3 * doc.recordCount);
        QCOMPARE(meses.mid(0, 3), (QStringList{"Feb", "Mar", "Abr"}));
        QCOMPARE(meses.size(), 3 * doc.recordCount);
    }

    // Draws through QPrinter instead of writePdf. Setting the PDF format and a file name
    // beforehand lets the print run without a dialog or a real printer.
    void printerWithoutDialog()
    {
        const Document doc = listing(QStringLiteral("{Histo.HisAlm} = '01'"));
        const QString pdf = pdftools::outputDir(QStringLiteral("platform_report")) + QStringLiteral("/impresora.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printDocument(doc, printer);
        const QString txt = pdftools::text(pdf);
        QCOMPARE(txt.count(u'\f'), int(doc.pages.size()));
        QVERIFY(txt.contains(QStringLiteral("Total Almacén: 01")));
    }

    // Drives the viewer as a user would, by its actions and keys, finding the widgets by object
    // name. Those names are therefore part of what the test relies on. Pages count from 0 in
    // currentPage and from 1 in the label.
    void viewerNavigatesZoomsAndExports()
    {
        ReportViewer v;
        v.resize(900, 700);
        v.show();
        // Checked before any document is set, when there is nothing to print.
        QVERIFY(!v.findChild<QAction*>(QStringLiteral("Imprimir"))->isEnabled());
        v.setDocument(listing());
        const int n = v.pageCount();
        // Looks the label up and reads it at each call, so it gives the text after the latest
        // navigation.
        auto label = [&] { return v.findChild<QLabel*>(QStringLiteral("Pagina"))->text(); };
        QCOMPARE(label(), QStringLiteral("Página 1 de %1").arg(n));
        QVERIFY(!v.findChild<QAction*>(QStringLiteral("Anterior"))->isEnabled());
        v.findChild<QAction*>(QStringLiteral("Siguiente"))->trigger();
        QCOMPARE(v.currentPage(), 1);
        v.findChild<QAction*>(QStringLiteral("Ultima"))->trigger();
        QCOMPARE(label(), QStringLiteral("Página %1 de %1").arg(n));
        QVERIFY(!v.findChild<QAction*>(QStringLiteral("Siguiente"))->isEnabled());
        // Already on the last page: the call must leave the viewer there and not run past the end.
        v.nextPage();
        QCOMPARE(v.currentPage(), n - 1);
        v.findChild<QAction*>(QStringLiteral("Primera"))->trigger();
        QCOMPARE(v.currentPage(), 0);
        QTest::keyClick(&v, Qt::Key_PageDown);
        QCOMPARE(v.currentPage(), 1);
        QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(v.currentPage(), n - 1);
        QTest::keyClick(&v, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(v.currentPage(), 0);
        auto* canvas = v.findChild<QLabel*>(QStringLiteral("PaginaInforme"));
        // The width at the initial zoom, taken as 100 percent, is the reference for the check at
        // 200.
        const int w100 = canvas->pixmap().width();
        v.setZoom(200);
        // Twice the width may differ by up to 2 pixels, because each zoom rounds the page size to
        // whole pixels on its own.
        QVERIFY(std::abs(canvas->pixmap().width() - 2 * w100) <= 2);
        // Zero is not a percentage here: after it the page must be narrower than the viewer
        // window.
        v.setZoom(0);
        QVERIFY(canvas->pixmap().width() < v.width());
        const QString pdf = pdftools::outputDir(QStringLiteral("platform_report")) + QStringLiteral("/visor.pdf");
        v.exportPdf(pdf);
        // The viewer stands on the first page at this point, and the export must still hold every
        // page of the document.
        QCOMPARE(pdftools::text(pdf).count(u'\f'), n);
        v.grab().save(pdftools::outputDir(QStringLiteral("platform_report")) + QStringLiteral("/visor.png"));
    }

    // Prints nine article labels three across, each with an outline, a picture and a bar code, and
    // checks their places on the sheet and the footer that follows them.
    void labelsAcrossWithBarCodesAndImages()
    {
        // The picture and the definition are saved in the same folder, since the definition names
        // logo.png without a path.
        const QString dir = m_company->dir.path();
        QImage logo(120, 40, QImage::Format_RGB32);
        logo.fill(QColor(0x1F, 0x38, 0x64));
        QVERIFY(logo.save(dir + QStringLiteral("/logo.png")));
        QFile f(dir + QStringLiteral("/Etiquetas.Env"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(<report title="Etiquetas" margins="8 12 8 12">
  <table name="Articulo"/>
  <sort>+{Articulo.ArtCod}</sort>
  <band type="detail" height="38" across="3" pitch="66">
    <box x="0" y="0" w="62" h="35" width="0.2"/>
    <image x="2" y="2" w="15" h="5" src="logo.png"/>
    <field x="2" y="8" w="58" h="5" bold="true" value="{Articulo.ArtNom}"/>
    <field x="2" y="13" w="30" h="4" size="8" value="{Articulo.ArtCod}"/>
    <barcode x="8" y="18" w="46" h="15" value="'84123456700' + {Articulo.IdArt}"/>
  </band>
  <band type="reportFooter" height="6"><total fn="count" x="0" y="1" w="80" h="5" align="left"/></band>
</report>)");
        f.close();
        // Loaded from the file rather than parsed from memory, so the run starts from a definition
        // that has a real folder.
        const Document doc = runReport(loadDefinition(f.fileName()), *m_src, {});
        QCOMPARE(doc.pages.size(), size_t(1));
        // Sets reduce the nine positions to the distinct columns and rows. They compare doubles
        // exactly, which works because labels in one column or row must share the very same
        // coordinate.
        std::set<double> xs, ys;
        int codes = 0, images = 0;
        double lastLabelBottom = 0;
        for (const auto& e : doc.pages[0].elements) {
            if (e.kind == PageElement::Kind::Barcode) {
                ++codes;
                xs.insert(e.rect.left());
                ys.insert(e.rect.top());
                // The value is 11 fixed digits plus a one-digit article number, 12 in all, and the
                // check digit completes the 13. An invalid code would give an empty list instead
                // of 95 modules.
                QCOMPARE(ean13Modules(e.text).size(), size_t(95));
            }
            if (e.kind == PageElement::Kind::Image)
                ++images;
            if (e.kind == PageElement::Kind::Box)
                lastLabelBottom = std::max(lastLabelBottom, e.rect.bottom());
        }
        QCOMPARE(codes, 9);
        QCOMPARE(images, 9);
        // Left margin 8, plus 0, 1 or 2 steps of the 66 pitch, plus the bar code's own x of 8,
        // gives 16, 82 and 148.
        QCOMPARE(xs, (std::set<double>{8 + 8, 8 + 66 + 8, 8 + 132 + 8}));
        QCOMPARE(ys.size(), size_t(3));
        // The report footer comes below the last row of labels.
        for (const auto& e : doc.pages[0].elements)
            if (e.kind == PageElement::Kind::Text && e.text == QStringLiteral("9"))
                QVERIFY(e.rect.top() > lastLabelBottom);
        const QString out = pdftools::outputDir(QStringLiteral("platform_report"));
        writePdf(doc, out + QStringLiteral("/etiquetas.pdf"));
        QVERIFY(!pdftools::png(out + QStringLiteral("/etiquetas.pdf"), 1, out + QStringLiteral("/etiquetas")).isEmpty());
        // The digits must also be printed as text. In a code starting 8412345 the first digit
        // stands apart and the next six form the left group, hence 412345.
        QVERIFY(pdftools::text(out + QStringLiteral("/etiquetas.pdf")).contains(QStringLiteral("412345")));
    }

    // "Suma y sigue": a page footer total adds the rows printed on that page.
    void pageTotals()
    {
        const QByteArray xml = R"(<report title="Importes" margins="10 10 10 10">
  <table name="Histo"/>
  <sort>+{Histo.IdHis}</sort>
  <band type="detail" height="5">
    <field x="0" y="0" w="30" h="5" value="{Histo.IdHis}"/>
    <field x="40" y="0" w="40" h="5" align="right" format="0.00" value="{Histo.HisImp}"/>
  </band>
  <band type="pageFooter" height="8">
    <text x="0" y="2" w="38" h="5">Suma y sigue</text>
    <total fn="sum" x="40" y="2" w="40" h="5" format="0.00" value="{Histo.HisImp}"/>
  </band>
</report>)";
        const Document doc = runReport(parseDefinition(xml, QStringLiteral("Importes.rpt")), *m_src, {});
        // At least three pages are needed, so that a page in the middle, with rows both before and
        // after it, is checked too.
        QVERIFY(doc.pages.size() > 2);
        double all = 0;
        for (const auto& p : doc.pages) {
            // The footer starts at -1 so that a page where no total is found fails the check after
            // the loop.
            double onPage = 0, footer = -1;
            bool nextIsFooter = false;
            for (const auto& e : p.elements) {
                if (e.kind != PageElement::Kind::Text)
                    continue;
                // The total is recognised as the text that directly follows "Suma y sigue", which
                // relies on the page keeping the order of the items in the band.
                if (nextIsFooter) {
                    footer = QString(e.text).replace(u',', u'.').toDouble();
                    nextIsFooter = false;
                } else if (e.text == QStringLiteral("Suma y sigue")) {
                    nextIsFooter = true;
                } else if (e.rect.left() > 40) {
                    // Amounts start at 50, the margin of 10 plus x 40, while the record numbers
                    // start at 10. The limit of 40 separates the two columns.
                    onPage += QString(e.text).replace(u',', u'.').toDouble();
                }
            }
            QVERIFY(footer >= 0);
            QVERIFY2(std::abs(footer - onPage) < 0.01, qPrintable(QStringLiteral("%1 %2").arg(footer).arg(onPage)));
            all += onPage;
        }
        // The pages together must cover the whole table. The tolerance of 0.5 absorbs differences
        // in rounding between the printed amounts and SQL over many rows.
        QVERIFY(std::abs(all - m_db->column("SELECT sum(round(HisImp, 2)) FROM Histo").value(0).toDouble()) < 0.5);
    }

    void ean13()
    {
        QString full;
        // Twelve digits get their check digit added. The digits in odd places add up to 20, those
        // in even places to 23, which weigh three times: 20 + 69 = 89, so 1 is missing to reach
        // 90.
        const auto m = ean13Modules(QStringLiteral("400638133393"), &full);
        QCOMPARE(full, QStringLiteral("4006381333931"));
        QCOMPARE(m.size(), size_t(95));
        // Thirteen digits are accepted when the last is the right check digit. A wrong one, eleven
        // digits or a letter must each give an empty list.
        QCOMPARE(ean13Modules(QStringLiteral("4006381333931")).size(), size_t(95));
        QVERIFY(ean13Modules(QStringLiteral("4006381333932")).empty());
        QVERIFY(ean13Modules(QStringLiteral("40063813339")).empty());
        QVERIFY(ean13Modules(QStringLiteral("40063813339A")).empty());
        // Start guard, the first left digit (0, odd parity: 0001101) and the centre guard.
        QCOMPARE(m[0], true);
        QCOMPARE(m[1], false);
        QCOMPARE(m[2], true);
        // The leading 4 has no bars of its own, it only selects the parities of the left half. The
        // first seven modules after the guard therefore belong to the second digit, 0.
        const std::vector<bool> d0{false, false, false, true, true, false, true};
        QCOMPARE(std::vector<bool>(m.begin() + 3, m.begin() + 10), d0);
        // The centre guard follows the 3 modules of the start guard and six left digits of 7
        // modules: 3 + 42 = 45. Another 42 and an end guard of 3 complete the 95.
        QCOMPARE(std::vector<bool>(m.begin() + 45, m.begin() + 50),
                 (std::vector<bool>{false, true, false, true, false}));
    }
};

// Provides a main that creates the application object before the tests run, which the viewer's
// widgets need. The moc output is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestLayout)
#include "test_layout.moc"
