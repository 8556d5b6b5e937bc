// What the fast paths of a listing keep from one row or line to the next: the texts of numbers
// and dates of a column, a date stored as the row before had it, the style of the element
// before in the page spool, and a printed line drawn in several fonts as one run per font; and
// where the bands go when a page breaks, read back from the PDF.

#include "support/PdfTools.h"

#include "platform/db/Dao.h"
#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Format.h"
#include "platform/report/PageModel.h"
#include "platform/report/Render.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace report;

class TestSalidaPdf : public QObject {
    Q_OBJECT

private slots:
    // A column's format gives the text formatForReport gives, value after value, whatever it
    // saw before: repeated values, zero and minus zero, nulls of a number or date type,
    // whole numbers next to the same double, and more distinct values than it keeps.
    void keptTextsAreTheFormattedOnes()
    {
        for (const QString& format : {QStringLiteral("#,##0.00"), QString(), QStringLiteral("0.0;(0.0);\"cero\""),
                                      QStringLiteral("dd/mm/yyyy")}) {
            const CompiledFormat compiled(format);
            QVariantList values{1.5, 1.5, 0.0, -0.0, QVariant(QMetaType::fromType<double>()), 0.0, 3, 3.0,
                                qlonglong(3), -2.25, QVariant(), QDate(2025, 3, 4),
                                QVariant(QMetaType::fromType<QDate>()), QDate(2025, 3, 4), true,
                                QStringLiteral("texto"), 1.5};
            for (int i = 0; i < 5000; ++i)
                values << i * 0.01;
            values << 1.5 << 0.0 << QDate(2025, 3, 4) << -2.25;
            for (const QVariant& v : values)
                QCOMPARE(compiled(v), formatForReport(v, format));
        }
    }

    // Dates stored as numbers, the same one on several rows in a row, a null among them and
    // a date that is not the one before: each row shows its own.
    void repeatedStoredDatesReadAsStored()
    {
        QTemporaryDir dir;
        dao::Database db = dao::Database::create(dir.filePath(QStringLiteral("fechas.mdb")));
        dao::TableDef t(QStringLiteral("Movs"));
        dao::FieldDef id;
        id.name = QStringLiteral("Id");
        id.type = dao::FieldType::Long;
        dao::FieldDef fecha;
        fecha.name = QStringLiteral("Fecha");
        fecha.type = dao::FieldType::Date;
        t.field(id);
        t.field(fecha);
        db.createTable(t);
        // 45658 is 01/01/25.
        db.execute(QStringLiteral("INSERT INTO Movs (Id, Fecha) VALUES (1, 45658), (2, 45658), (3, NULL), "
                                  "(4, 45658), (5, 45659), (6, 45659.0), (7, 45658)"));
        const Definition def = parseDefinition(QByteArray(R"(<report title="Fechas">
  <table name="Movs"/>
  <sort>+{Movs.Id}</sort>
  <list>
    <column title="Número" value="{Movs.Id}" width="20" format="0"/>
    <column title="Fecha" value="{Movs.Fecha}" width="30"/>
  </list>
</report>)"), QStringLiteral("Fechas.rpt"));
        DaoDataSource src(db);
        const Document doc = runReport(def, src, {});
        const QStringList shown = doc.plainText().split(u'\n');
        const QStringList expected{QStringLiteral("1"), QStringLiteral("01/01/25"), QStringLiteral("2"),
                                   QStringLiteral("01/01/25"), QStringLiteral("3"), QStringLiteral("4"),
                                   QStringLiteral("01/01/25"), QStringLiteral("5"), QStringLiteral("02/01/25"),
                                   QStringLiteral("6"), QStringLiteral("02/01/25"), QStringLiteral("7"),
                                   QStringLiteral("01/01/25")};
        const qsizetype from = shown.indexOf(QStringLiteral("1"));
        QVERIFY(from >= 0);
        QCOMPARE(shown.mid(from, expected.size()), expected);
    }

    // A group header that does not fit goes to the next page: one that shows the page number
    // (itself or through a named formula) shows the new page's, one of plain fields the same
    // texts, and each lands within the page.
    void bandsMovedToANewPage()
    {
        QTemporaryDir dir;
        dao::Database db = dao::Database::create(dir.filePath(QStringLiteral("grupos.mdb")));
        dao::TableDef t(QStringLiteral("Movs"));
        dao::FieldDef id;
        id.name = QStringLiteral("Id");
        id.type = dao::FieldType::Long;
        dao::FieldDef nombre;
        nombre.name = QStringLiteral("Nombre");
        nombre.type = dao::FieldType::Text;
        nombre.size = 40;
        t.field(id);
        t.field(nombre);
        db.createTable(t);
        db.execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 9) "
                                  "INSERT INTO Movs (Id, Nombre) SELECT i, 'Nombre ' || i FROM c"));
        const Definition def = parseDefinition(QByteArray(R"xml(<report title="Grupos" page="100x60" margins="5 5 5 5">
  <table name="Movs"/>
  <sort>+{Movs.Id}</sort>
  <formula name="Pagina">'p' &amp; totext(PageNumber, '0')</formula>
  <group value="{Movs.Id}">
    <header height="12">
      <field x="0" y="0" w="40" h="5" value="'Grupo ' &amp; totext({Movs.Id}, '0') &amp; ' en ' &amp; totext(PageNumber, '0')"/>
      <field x="45" y="0" w="20" h="5" value="{@Pagina}"/>
      <field x="0" y="6" w="40" h="5" value="{Movs.Nombre}"/>
    </header>
  </group>
  <band type="detail" height="6">
    <field x="0" y="0" w="40" h="5" value="{Movs.Id}" format="0"/>
  </band>
</report>)xml"), QStringLiteral("Grupos.rpt"));
        DaoDataSource src(db);
        const Document doc = runReport(def, src, {});
        QVERIFY(doc.pages.size() > 3);
        int groups = 0;
        for (size_t p = 0; p < doc.pages.size(); ++p) {
            const Page page = doc.pages[p];
            const QString number = QString::number(p + 1);
            for (size_t i = 0; i < page.elements.size(); ++i) {
                const PageElement& e = page.elements[i];
                if (!e.text.startsWith(QStringLiteral("Grupo ")))
                    continue;
                ++groups;
                const QString id = e.text.section(u' ', 1, 1);
                QCOMPARE(e.text, QStringLiteral("Grupo %1 en %2").arg(id, number));
                QVERIFY(i + 2 < page.elements.size());
                QCOMPARE(page.elements[i + 1].text, u'p' + number);
                QCOMPARE(page.elements[i + 2].text, QStringLiteral("Nombre ") + id);
                QVERIFY(e.rect.top() >= 5 - 0.01);
                QVERIFY(e.rect.bottom() <= 55 + 0.01);
            }
        }
        QCOMPARE(groups, 9);
    }

    // A grouped listing read back from its PDF, page by page: a group header that does not fit
    // at the foot of a page is printed once at the top of the next, below the repeated headers
    // of the groups around it; a group that runs on to a new page shows its header there once;
    // a zone that starts a page of its own shows its header there once. Several page heights
    // move the breaks about, so that headers land at the foot both alone and under another.
    void groupHeadersOncePerPage_data()
    {
        QTest::addColumn<int>("height");  // of the page, mm
        QTest::addColumn<bool>("zonePages");
        for (int h : {70, 78, 90}) {
            QTest::addRow("page %d", h) << h << false;
            QTest::addRow("page %d, zone per page", h) << h << true;
        }
    }

    void groupHeadersOncePerPage()
    {
        QFETCH(int, height);
        QFETCH(bool, zonePages);
        QTemporaryDir dir;
        dao::Database db = dao::Database::create(dir.filePath(QStringLiteral("zonas.mdb")));
        dao::TableDef t(QStringLiteral("Movs"));
        auto field = [&](const char* name, dao::FieldType type) {
            dao::FieldDef f;
            f.name = QString::fromLatin1(name);
            f.type = type;
            if (type == dao::FieldType::Text)
                f.size = 20;
            t.field(f);
        };
        field("Id", dao::FieldType::Long);
        field("Zona", dao::FieldType::Text);
        field("Cliente", dao::FieldType::Text);
        field("Ref", dao::FieldType::Text);
        field("Importe", dao::FieldType::Double);
        db.createTable(t);
        // Three zones of six customers with 1 to 7 rows each: the group sizes do not follow the
        // page, so the breaks fall at many places of a group.
        const int sizes[] = {3, 1, 7, 2, 5, 4, 1, 6, 2, 3, 7, 1, 4, 2, 5, 3, 6, 1};
        int id = 0;
        QStringList refs;
        for (int c = 0; c < int(std::size(sizes)); ++c) {
            const QString zona = QStringLiteral("Z%1").arg(c / 6 + 1);
            const QString cliente = zona + QStringLiteral("C%1").arg(c % 6 + 1);
            for (int r = 1; r <= sizes[c]; ++r) {
                const QString ref = cliente + QStringLiteral("-%1").arg(r);
                refs << ref;
                db.execute(QStringLiteral("INSERT INTO Movs (Id, Zona, Cliente, Ref, Importe) VALUES (%1, '%2', '%3', '%4', %5)")
                               .arg(++id).arg(zona, cliente, ref).arg(r * 10));
            }
        }
        const QByteArray xml = QStringLiteral(R"xml(<report title="Ventas por zona" page="120x%1" margins="5 5 5 5">
  <table name="Movs"/>
  <sort>+{Movs.Id}</sort>
  <list>
    <group value="{Movs.Zona}" label="Zona" newPage="%2"/>
    <group value="{Movs.Cliente}" label="Cliente"/>
    <column title="Línea" value="{Movs.Ref}" width="30"/>
    <column title="Importe" value="{Movs.Importe}" width="25" format="#,##0.00" total="sum"/>
  </list>
</report>)xml").arg(height).arg(zonePages ? QStringLiteral("true") : QStringLiteral("false")).toUtf8();
        const Definition def = parseDefinition(xml, QStringLiteral("Zonas.rpt"));
        DaoDataSource src(db);
        const Document doc = runReport(def, src, {});
        const QString pdf = pdftools::outputDir(QStringLiteral("salida_pdf")) + QStringLiteral("/zonas_%1%2.pdf")
                                .arg(height).arg(zonePages ? QStringLiteral("_paginas") : QString());
        writePdf(doc, pdf);
        const QStringList pages = pdftools::text(pdf).split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(size_t(pages.size()), doc.pages.size());
        QVERIFY(pages.size() >= 6);

        static const QRegularExpression headerRe(QStringLiteral("^\\s*(Zona|Cliente): (\\S+)\\s*$"));
        static const QRegularExpression totalRe(QStringLiteral("^\\s*Total (Zona|Cliente): (\\S+)\\s"));
        static const QRegularExpression rowRe(QStringLiteral("^\\s*((Z\\d)C\\d)-\\d+\\s"));
        QStringList printed;
        QSet<QString> seen;  // customers with rows on the pages before
        int moved = 0, repeated = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QString where = QStringLiteral("page %1 of %2:\n%3").arg(p + 1).arg(pages.size()).arg(pages[p]);
            QStringList headers;       // "Zona Z1", "Cliente Z1C2" in the order they stand
            QSet<QString> shown;       // the groups with rows or their total on the page
            QSet<QString> zonesHere, clientsHere;
            for (const QString& line : pages[p].split(u'\n')) {
                if (const auto m = headerRe.match(line); m.hasMatch()) {
                    const QString h = m.captured(1) + u' ' + m.captured(2);
                    QVERIFY2(!headers.contains(h), qPrintable(h + QStringLiteral(" twice on ") + where));
                    headers << h;
                } else if (const auto m = totalRe.match(line); m.hasMatch()) {
                    const QString h = m.captured(1) + u' ' + m.captured(2);
                    QVERIFY2(headers.contains(h), qPrintable(QStringLiteral("total of ") + h + QStringLiteral(" without its header on ") + where));
                    shown << h;
                } else if (const auto m = rowRe.match(line); m.hasMatch()) {
                    const QString cliente = m.captured(1), zona = m.captured(2);
                    // Every row stands under its customer's and its zone's headers on its page.
                    QVERIFY2(headers.contains(QStringLiteral("Cliente ") + cliente), qPrintable(line + u'\n' + where));
                    QVERIFY2(headers.contains(QStringLiteral("Zona ") + zona), qPrintable(line + u'\n' + where));
                    printed << line.trimmed().section(u' ', 0, 0);
                    shown << QStringLiteral("Cliente ") + cliente << QStringLiteral("Zona ") + zona;
                    zonesHere << zona;
                    clientsHere << cliente;
                }
            }
            // Each header on the page has rows or the total of its group under it; only the
            // last header of a page may stand alone at its foot, its group going on overleaf.
            for (const QString& h : headers)
                QVERIFY2(shown.contains(h) || h == headers.last(), qPrintable(h + QStringLiteral(" alone on ") + where));
            if (zonePages)
                QVERIFY2(zonesHere.size() <= 1, qPrintable(where));
            // The first customer header of a later page is the repeated one of a customer that
            // runs on from the page before, or the one of a customer that starts on this page.
            for (const QString& h : headers)
                if (p > 0 && h.startsWith(QStringLiteral("Cliente "))) {
                    (seen.contains(h.mid(8)) ? repeated : moved) += 1;
                    break;
                }
            seen.unite(clientsHere);
        }
        QCOMPARE(printed, refs);
        // Both kinds of page start occur in every run of the table.
        QVERIFY(repeated > 0);
        QVERIFY(moved > 0);
    }

    // Elements that differ from the one before in one trait only come back with their own.
    void spooledStylesKeepEveryTrait()
    {
        PageElement base;
        base.text = QStringLiteral("x");
        base.rect = QRectF(10, 20, 30, 5);
        std::vector<PageElement> variants;
        auto add = [&](auto change) {
            PageElement e = base;
            change(e);
            variants.push_back(e);
            variants.push_back(base);
        };
        add([](PageElement& e) { e.font.bold = true; });
        add([](PageElement& e) { e.font.italic = true; });
        add([](PageElement& e) { e.font.size = 9.5; });
        add([](PageElement& e) { e.font.family = QStringLiteral("DejaVu Serif"); });
        add([](PageElement& e) { e.color = QColor(200, 0, 0); });
        add([](PageElement& e) { e.fill = QColor(Qt::white); });
        add([](PageElement& e) { e.fill = QColor(Qt::black); });
        add([](PageElement& e) { e.align = Qt::AlignRight; });
        add([](PageElement& e) { e.wrap = true; e.lineBox = 4; });
        add([](PageElement& e) { e.lineWidth = 0.5; });
        add([](PageElement& e) { e.kind = PageElement::Kind::Box; });
        add([](PageElement& e) {
            e.kind = PageElement::Kind::Image;
            e.image = QImage(4, 4, QImage::Format_RGB32);
            e.image.fill(Qt::red);
        });
        Page page;
        page.elements = variants;
        PageList pages;
        pages.push_back(page);
        pages.push_back(page);
        for (size_t p = 0; p < 2; ++p) {
            Page back;
            pages.read(p, back);
            QCOMPARE(back.elements.size(), variants.size());
            for (size_t i = 0; i < variants.size(); ++i) {
                const PageElement& a = back.elements[i];
                const PageElement& b = variants[i];
                QCOMPARE(a.kind, b.kind);
                QCOMPARE(a.font.bold, b.font.bold);
                QCOMPARE(a.font.italic, b.font.italic);
                QCOMPARE(a.font.size, b.font.size);
                QCOMPARE(a.font.family, b.font.family);
                QCOMPARE(a.color, b.color);
                QCOMPARE(a.fill.isValid(), b.fill.isValid());
                QCOMPARE(a.fill, b.fill);
                QCOMPARE(a.align, b.align);
                QCOMPARE(a.wrap, b.wrap);
                QCOMPARE(a.lineBox, b.lineBox);
                QCOMPARE(a.lineWidth, b.lineWidth);
                QCOMPARE(a.image.cacheKey(), b.image.cacheKey());
                QCOMPARE(a.text, b.text);
            }
        }
    }

    // Pages read one after another into the same page object, which keeps its elements
    // room: each comes back as it was written, whatever the page read before it held (more
    // or fewer elements, longer or shorter texts, texts beyond Latin-1, no text at all, the
    // mark of the page count).
    void pagesReadIntoOnePageComeBackWhole()
    {
        auto text = [](const QString& t, double y) {
            PageElement e;
            e.rect = QRectF(10, y, 40, 5);
            e.text = t;
            return e;
        };
        auto rule = [](double y) {
            PageElement e;
            e.kind = PageElement::Kind::Line;
            e.rect = QRectF(10, y, 100, 0);
            return e;
        };
        const QString longText = QStringLiteral("Cliente de prueba con un nombre bastante largo");
        const std::vector<std::vector<PageElement>> written = {
            {text(longText, 10), text(QStringLiteral("1.234,56"), 20), rule(30), text(longText + longText, 40)},
            {text(QStringLiteral("ab"), 10)},
            {rule(5), text(QStringLiteral("Łódź €"), 10), text(QStringLiteral("x"), 20), rule(25),
             text(QStringLiteral("ñandú"), 30)},
            {},
            {text(QStringLiteral("Página 4 de ") + kTotalPagesMark, 10), rule(15), text(QString(), 20),
             text(QStringLiteral("fin"), 30)},
        };
        PageList pages;
        for (const auto& elements : written) {
            Page p;
            p.elements = elements;
            pages.push_back(p);
        }
        const QString count = QString::number(written.size());
        // Forward, backward and jumping about, all into one page.
        Page back;
        for (const size_t i : {0, 1, 2, 3, 4, 0, 4, 2, 1, 3, 0, 2, 0}) {
            pages.read(i, back);
            QCOMPARE(back.elements.size(), written[i].size());
            for (size_t k = 0; k < written[i].size(); ++k) {
                const PageElement& got = back.elements[k];
                const PageElement& want = written[i][k];
                QString wanted = want.text;
                wanted.replace(kTotalPagesMark, count);
                QCOMPARE(got.kind, want.kind);
                QCOMPARE(got.text, wanted);
                QCOMPARE(got.rect, QRectF(QRectF(float(want.rect.x()), float(want.rect.y()),
                                                 float(want.rect.width()), float(want.rect.height()))));
            }
            // A text taken from the page stays as it was when the next page is read into it.
            if (!back.elements.empty()) {
                const QString kept = back.elements.front().text;
                const QString copy(kept.constData(), kept.size());
                pages.read((i + 1) % written.size(), back);
                QCOMPARE(kept, copy);
                pages.read(i, back);
            }
        }
    }

    // More distinct texts in one font than its shaped ones keep, with a few texts coming back
    // on every line: every line is in the PDF as it was laid out.
    void manyTextsOfOneFontInThePdf()
    {
        Document doc;
        doc.title = QStringLiteral("Textos");
        const int perPage = 40, pagesCount = 700;  // 28,000 numbers besides the repeated texts
        for (int p = 0; p < pagesCount; ++p) {
            Page page;
            for (int line = 0; line < perPage; ++line) {
                const int n = p * perPage + line;
                auto cell = [&](double x, const QString& t) {
                    PageElement e;
                    e.rect = QRectF(x, 10 + line * 6, 40, 5);
                    e.text = t;
                    page.elements.push_back(e);
                };
                cell(10, QStringLiteral("N%1").arg(n));
                cell(60, QStringLiteral("Cliente%1").arg(n % 7));
                cell(110, QStringLiteral("Importe%1").arg(n % 50));
            }
            doc.pages.push_back(page);
        }
        const QString pdf = pdftools::outputDir(QStringLiteral("salida_pdf")) + QStringLiteral("/textos.pdf");
        writePdf(doc, pdf);
        const QStringList pages = pdftools::text(pdf).split(u'\f');
        QVERIFY(pages.size() >= pagesCount);
        for (const int p : {0, 1, 260, 261, 499, 500, pagesCount - 1}) {
            const QStringList lines = pages[p].split(u'\n', Qt::SkipEmptyParts);
            int found = 0;
            for (int line = 0; line < perPage; ++line) {
                const int n = p * perPage + line;
                const QString wanted = QStringLiteral("N%1 Cliente%2 Importe%3").arg(n).arg(n % 7).arg(n % 50);
                for (const QString& l : lines)
                    if (l.simplified() == wanted) {
                        ++found;
                        break;
                    }
            }
            QCOMPARE(found, perPage);
        }
    }

    // Lines whose cells change font and colour and come back to the first ones, a wrapped
    // text between them: every text is in the PDF, in its place on its line.
    void linesInSeveralFontsReadBack()
    {
        Document doc;
        doc.title = QStringLiteral("Fuentes");
        FontSpec regular, bold, big;
        bold.bold = true;
        big.size = 14;
        for (int p = 0; p < 2; ++p) {
            Page page;
            for (int line = 0; line < 20; ++line) {
                const double y = 20 + line * 6;
                auto cell = [&](double x, const QString& text, const FontSpec& f, QColor color = Qt::black) {
                    PageElement e;
                    e.rect = QRectF(x, y, 40, 5);
                    e.text = text;
                    e.font = f;
                    e.color = color;
                    page.elements.push_back(e);
                };
                cell(10, QStringLiteral("Línea%1").arg(line), bold);
                cell(50, QStringLiteral("Año%1").arg(p), regular);
                cell(90, QStringLiteral("Rojo%1").arg(line % 3), regular, QColor(200, 0, 0));
                cell(130, QStringLiteral("Grande"), big);
                cell(170, QStringLiteral("Fin%1").arg(line), bold);
                if (line == 10) {
                    // Drawn by the painter in its own font, between two lines of runs.
                    PageElement w;
                    w.rect = QRectF(10, 150, 20, 15);
                    w.text = QStringLiteral("uno dos tres");
                    w.font = big;
                    w.wrap = true;
                    w.lineBox = 5;
                    page.elements.push_back(w);
                }
            }
            doc.pages.push_back(page);
        }
        const QString pdf = pdftools::outputDir(QStringLiteral("salida_pdf")) + QStringLiteral("/fuentes.pdf");
        writePdf(doc, pdf);
        pdftools::png(pdf, 1, pdftools::outputDir(QStringLiteral("salida_pdf")) + QStringLiteral("/fuentes"));
        const QStringList pages = pdftools::text(pdf).split(u'\f');
        QVERIFY(pages.size() >= 2);
        for (int p = 0; p < 2; ++p) {
            const QStringList lines = pages[p].split(u'\n');
            for (int line = 0; line < 20; ++line) {
                const QString wanted = QStringLiteral("Línea%1").arg(line);
                const auto it = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                    return l.simplified().startsWith(wanted + u' ');
                });
                QVERIFY2(it != lines.end(), qPrintable(wanted));
                QCOMPARE(it->simplified(), QStringLiteral("Línea%1 Año%2 Rojo%3 Grande Fin%1")
                                               .arg(line).arg(p).arg(line % 3));
            }
            QVERIFY(pages[p].contains(QStringLiteral("uno")));
        }
    }
};

QTEST_MAIN(TestSalidaPdf)
#include "test_salida_pdf.moc"
