/*
 * Turns the XML text of a report into a Definition, or throws a ReportError that names the file
 * and, once parsing has begun, the line. A Loader serves for one run(), a single forward pass in
 * which the methods that read an element start on its start tag and leave the reader on its end
 * tag, so attributes must be read before children or text. Order in the file matters too: items
 * take the font set so far. Formulas are parsed during the pass, so a malformed one is refused at
 * loading. Totals from bands and lists draw their slots from one counter.
 */
#include "platform/report/Definition.h"

#include "platform/report/DataSource.h"

#include <QFile>
#include <algorithm>
#include <QXmlStreamReader>

#include <cmath>

namespace report {

namespace {

class Loader {
public:
    Loader(const QByteArray& xml, const QString& path) : m_xml(xml), m_path(path), m_size(xml.size()) {}

    // The report's own attributes come first because readList() needs the page width. A repeated
    // sort element adds a line, while a repeated where replaces the one before.
    Definition run()
    {
        m_def.path = m_path;
        if (m_size > kMaxDefinitionBytes)
            failWhole(QStringLiteral("ocupa más de %1 MB").arg(kMaxDefinitionBytes / (1024 * 1024)));
        if (!m_xml.readNextStartElement() || m_xml.name() != u"report")
            fail(QStringLiteral("falta el elemento <report>"));
        readReportAttributes();
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == u"table")
                readTable();
            else if (n == u"sort")
                m_def.sort << m_xml.readElementText().trimmed();
            else if (n == u"where")
                m_def.where = formula(m_xml.readElementText());
            else if (n == u"formula" || n == u"parameter") {
                const QString name = attr("name");
                if (name.isEmpty())
                    fail(QStringLiteral("<%1> sin nombre").arg(n));
                // Decided now, because readElementText() moves the reader on and n is a view of
                // its current name; the name attribute is fetched earlier for the same reason.
                const bool isFormula = n == u"formula";
                const QString value = m_xml.readElementText();
                if (isFormula)
                    formula(value);  // refused here rather than when the report runs
                (isFormula ? m_def.formulas : m_def.parameters).emplace_back(name, value);
            }
            else if (n == u"font") {
                m_def.font = readFont(m_def.font);
                m_xml.skipCurrentElement();
            } else if (n == u"band")
                readBand();
            else if (n == u"group")
                readGroup();
            else if (n == u"list")
                readList();
            else if (n == u"summary")
                readSummary();
            else
                fail(QStringLiteral("elemento desconocido <%1>").arg(n));
        }
        // readNextStartElement() returns false both at the closing tag and at broken XML, so only
        // this check tells a complete report from a cut-off one.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        if (m_def.tables.empty())
            fail(QStringLiteral("el informe no nombra ninguna tabla"));
        // Slots were handed out as 0, 1, 2 and so on, so this count is the size an array of
        // running totals needs.
        m_def.totalSlots = m_slots;
        return std::move(m_def);
    }

private:
    // A fault of the file as a whole, with no line to point at.
    [[noreturn]] void failWhole(const QString& why) const
    {
        throw ReportError(QStringLiteral("Definición de informe no válida %1: %2").arg(m_path, why));
    }

    // The line is where the reader stands now, which for an element already read to its end is its
    // last line. Being noreturn lets formula() end in a catch without a return.
    [[noreturn]] void fail(const QString& why) const
    {
        throw ReportError(QStringLiteral("Definición de informe no válida %1 (línea %2): %3")
                              .arg(m_path)
                              .arg(m_xml.lineNumber())
                              .arg(why));
    }

    QString attr(const char* name) const { return m_xml.attributes().value(QLatin1String(name)).toString(); }
    bool has(const char* name) const { return m_xml.attributes().hasAttribute(QLatin1String(name)); }

    // A missing attribute gives def, but one that is present must be a number from end to end:
    // "12mm" is refused, not read as 12.
    double num(const char* name, double def = 0) const
    {
        if (!has(name))
            return def;
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("el atributo %1 no es un número").arg(QLatin1String(name)));
        if (!(std::fabs(v) <= kMaxMeasure))  // infinities and NaN too
            fail(QStringLiteral("el atributo %1 debe ser un número entre -%2 y %2")
                     .arg(QLatin1String(name))
                     .arg(kMaxMeasure));
        return v;
    }

    // The default holds only when the attribute is missing. Present with any word not listed here,
    // it means false, so repeat="off" turns off a flag that is on by default.
    bool flag(const char* name, bool def) const
    {
        if (!has(name))
            return def;
        const QString v = attr(name).toLower();
        return v == u"true" || v == u"1" || v == u"yes" || v == u"si";
    }

    // Adds file and line to the parser's complaint. A missing attribute arrives as empty text, and
    // callers that need a value test the result with isEmpty().
    Formula formula(const QString& text) const
    {
        try {
            return Formula::parse(text);
        } catch (const FormulaError& e) {
            fail(e.message());
        }
    }

    // f comes by value holding the inherited font, and each missing attribute keeps its part:
    // bold="1" alone changes the weight and leaves family and size.
    FontSpec readFont(FontSpec f) const
    {
        if (has("family"))
            f.family = attr("family");
        f.size = num("size", f.size);
        f.bold = flag("bold", f.bold);
        f.italic = flag("italic", f.italic);
        return f;
    }

    Qt::Alignment alignment(Qt::Alignment def) const
    {
        const QString a = attr("align").toLower();
        if (a == u"right")
            return Qt::AlignRight;
        if (a == u"center")
            return Qt::AlignHCenter;
        if (a == u"left")
            return Qt::AlignLeft;
        return def;
    }

    void readReportAttributes()
    {
        m_def.title = attr("title");
        const QString page = attr("page").toUpper();
        if (page == u"A5")
            m_def.pageSize = {148, 210};
        else if (page == u"LETTER")
            m_def.pageSize = {215.9, 279.4};
        else if (page.isEmpty() || page == u"A4")
            m_def.pageSize = {210, 297};
        else if (page.contains(u'X')) {
            // The page text is already in capitals, so "100x150" splits at X into 100 by 150. A
            // side that is not a number becomes 0 and fails the range check below.
            const auto parts = page.split(u'X');
            m_def.pageSize = {parts.value(0).toDouble(), parts.value(1).toDouble()};
            auto side = [](double mm) { return mm >= 1 && mm <= kMaxPageSide; };
            if (!side(m_def.pageSize.width()) || !side(m_def.pageSize.height()))
                fail(QStringLiteral("tamaño de página no válido %1 (cada lado entre 1 y %2 mm)")
                         .arg(page)
                         .arg(kMaxPageSide));
        } else
            fail(QStringLiteral("tamaño de página desconocido %1").arg(page));
        // Applies to named and custom sizes alike: A4 turns from 210 by 297 into 297 by 210, and
        // 100 by 150 into 150 by 100.
        if (attr("orientation").toLower() == u"landscape")
            m_def.pageSize.transpose();
        if (has("margins")) {
            const auto parts = attr("margins").split(u' ', Qt::SkipEmptyParts);
            double m[4] = {0, 0, 0, 0};
            bool ok = parts.size() == 4;
            for (int i = 0; ok && i < 4; ++i) {
                m[i] = parts[i].toDouble(&ok);
                ok = ok && std::fabs(m[i]) <= kMaxMeasure;
            }
            if (!ok)
                fail(QStringLiteral("margins necesita cuatro números entre -%1 y %1: izquierda "
                                    "arriba derecha abajo")
                         .arg(kMaxMeasure));
            m_def.margins = {m[0], m[1], m[2], m[3]};
        }
    }

    void readSummary()
    {
        Summary& s = m_def.summary;
        if (s.present)
            fail(QStringLiteral("más de un <summary>"));
        s.present = true;
        QString order = attr("order").trimmed();
        // The sign gives the direction and is cut off: "-Ventas" sorts descending by the sum named
        // Ventas.
        if (order.startsWith(u'-') || order.startsWith(u'+')) {
            s.orderDescending = order.startsWith(u'-');
            order = order.mid(1).trimmed();
        }
        s.order = order;
        s.limit = formula(attr("limit"));
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == u"by") {
                s.by.emplace_back(attr("name"), formula(attr("value")));
                if (s.by.back().second.isEmpty())
                    fail(QStringLiteral("<by> sin valor"));
            } else if (n == u"sum") {
                const QString name = attr("name");
                if (name.isEmpty())
                    fail(QStringLiteral("<sum> sin nombre"));
                s.sums.emplace_back(name, formula(attr("value")));
            } else {
                fail(QStringLiteral("elemento desconocido <%1> en <summary>").arg(n));
            }
            // Both children carry everything in attributes. Without this step the next
            // readNextStartElement() would meet their end tag, return false and end the loop
            // early.
            m_xml.skipCurrentElement();
        }
        if (s.by.empty())
            fail(QStringLiteral("<summary> sin ningún <by>"));
        if (s.by.size() + s.sums.size() > size_t(kMaxColumns))
            fail(QStringLiteral("<summary> con más de %1 valores").arg(kMaxColumns));
        // Checked after the loop, since order is an attribute and the sums it may name come later
        // as children. Case is ignored.
        if (!s.order.isEmpty()
            && std::none_of(s.sums.begin(), s.sums.end(), [&](const auto& p) { return p.first.compare(s.order, Qt::CaseInsensitive) == 0; }))
            fail(QStringLiteral("order nombra una suma que no existe: %1").arg(s.order));
    }

    void readTable()
    {
        TableDef t;
        t.name = attr("name");
        t.join = attr("join").toLower();
        if (t.name.isEmpty())
            fail(QStringLiteral("<table> sin nombre"));
        if (m_def.tables.size() >= size_t(kMaxTables))
            fail(QStringLiteral("el informe nombra más de %1 tablas").arg(kMaxTables));
        // The first table starts the join, so it needs no condition and its on attribute is not
        // read. Each later one must say how it is tied to the rest; join defaults to inner.
        if (!m_def.tables.empty()) {
            if (t.join.isEmpty())
                t.join = QStringLiteral("inner");
            if (t.join != u"inner" && t.join != u"left")
                fail(QStringLiteral("join debe ser inner o left"));
            t.on = formula(attr("on"));
            if (t.on.isEmpty())
                fail(QStringLiteral("la tabla %1 necesita una condición on").arg(t.name));
        }
        m_def.tables.push_back(t);
        m_xml.skipCurrentElement();
    }

    Item readItem(int scope)
    {
        // Counts over the whole report and not per band. Items that readList() builds itself do
        // not pass here.
        if (++m_items > kMaxItems)
            fail(QStringLiteral("el informe tiene más de %1 elementos").arg(kMaxItems));
        Item it;
        const auto n = m_xml.name();
        it.font = readFont(m_def.font);
        it.x = num("x");
        it.y = num("y");
        it.w = num("w");
        // Without h the height follows the font: size 10 gives 4.5.
        it.h = num("h", it.font.size * 0.45);
        it.format = attr("format");
        it.suppress = formula(attr("suppress"));
        it.grow = flag("grow", false);
        if (has("color"))
            it.color = QColor(attr("color"));
        if (has("fill"))
            it.fill = QColor(attr("fill"));
        it.lineWidth = num("width", 0.25);
        if (n == u"text") {
            it.kind = Item::Kind::Text;
            it.align = alignment(Qt::AlignLeft);
            it.text = m_xml.readElementText();
            // readElementText() has already gone to the end tag; falling through to
            // skipCurrentElement() would skip the rest of the band.
            return it;
        }
        if (n == u"field") {
            it.kind = Item::Kind::Field;
            it.value = formula(attr("value"));
            it.align = alignment(Qt::AlignLeft);
        } else if (n == u"total") {
            it.kind = Item::Kind::Total;
            it.value = formula(attr("value"));
            it.align = alignment(Qt::AlignRight);
            const QString fn = attr("fn").toLower();
            if (fn == u"sum" || fn.isEmpty())
                it.total = Item::Total::Sum;
            else if (fn == u"count")
                it.total = Item::Total::Count;
            else if (fn == u"min")
                it.total = Item::Total::Min;
            else if (fn == u"max")
                it.total = Item::Total::Max;
            else
                fail(QStringLiteral("función de total desconocida %1").arg(fn));
            if (it.value.isEmpty() && it.total != Item::Total::Count)
                fail(QStringLiteral("el total necesita value"));
            // Each total gets a slot of its own, and the scope is the number its band was given in
            // readBand() or readGroup().
            it.totalSlot = m_slots++;
            it.totalScope = scope;
            it.name = attr("name");
        } else if (n == u"line") {
            it.kind = Item::Kind::Line;
            // End points become an origin and a signed extent: x1=50 and x2=20 give x 50 and w
            // -30, so a line may run left or up.
            it.x = num("x1");
            it.y = num("y1");
            it.w = num("x2") - it.x;
            it.h = num("y2") - it.y;
        } else if (n == u"box") {
            it.kind = Item::Kind::Box;
        } else if (n == u"image") {
            it.kind = Item::Kind::Image;
            it.text = attr("src");
        } else if (n == u"barcode") {
            it.kind = Item::Kind::Barcode;
            it.value = formula(attr("value"));
        } else if (n == u"chart") {
            it.kind = Item::Kind::Chart;
            it.value = formula(attr("value"));
            it.from = formula(has("from") ? attr("from") : QStringLiteral("1"));
            it.to = formula(has("to") ? attr("to") : QStringLiteral("12"));
            const QString type = attr("type").toLower();
            if (!type.isEmpty() && type != u"bar" && type != u"line")
                fail(QStringLiteral("tipo de gráfico desconocido %1").arg(type));
            it.lines = type == u"line";
            if (it.value.isEmpty())
                fail(QStringLiteral("el gráfico necesita value"));
            if (!it.fill.isValid())
                it.fill = QColor(0x40, 0x60, 0xa0);
        } else {
            fail(QStringLiteral("elemento desconocido <%1>").arg(n));
        }
        m_xml.skipCurrentElement();
        return it;
    }

    // Reads the attributes first, then the items, and passes scope down to any totals among them.
    // The returned band replaces whatever its target held, so the last of two bands of one type
    // wins.
    Band readBandBody(int scope)
    {
        Band b;
        b.present = true;
        b.height = num("height", 5);
        b.suppress = formula(attr("suppress"));
        while (m_xml.readNextStartElement())
            b.items.push_back(readItem(scope));
        return b;
    }

    void readBand()
    {
        const QString type = attr("type");
        Band* target = nullptr;
        // Totals carry -1 in the report bands and the detail, -2 in the page header and footer;
        // groups use their index from 0 up.
        int scope = -1;
        if (type == u"reportHeader")
            target = &m_def.reportHeader;
        else if (type == u"pageHeader") {
            target = &m_def.pageHeader;
            scope = -2;
        } else if (type == u"detail")
            target = &m_def.detail;
        else if (type == u"pageFooter") {
            target = &m_def.pageFooter;
            scope = -2;
        } else if (type == u"reportFooter")
            target = &m_def.reportFooter;
        else
            fail(QStringLiteral("tipo de banda desconocido '%1'").arg(type));
        // Both are read before readBandBody() takes the reader past the band's attributes, and
        // stored afterwards because its result overwrites the whole band. A fraction in across is
        // cut off, so 2.7 counts as 2.
        const int across = int(num("across", 1));
        const double pitch = num("pitch", 0);
        *target = readBandBody(scope);
        if (across > 1) {
            if (target != &m_def.detail || pitch <= 0)
                fail(QStringLiteral("across sólo vale para la banda detail, con pitch"));
            target->across = across;
            target->pitch = pitch;
        }
    }

    void readGroup()
    {
        if (m_def.groups.size() >= size_t(kMaxGroups))
            fail(QStringLiteral("el informe tiene más de %1 grupos").arg(kMaxGroups));
        Group g;
        g.value = formula(attr("value"));
        if (g.value.isEmpty())
            fail(QStringLiteral("<group> necesita value"));
        g.repeatHeader = flag("repeat", true);
        g.newPageAfter = flag("newPage", false);
        // The index this group will have once pushed below; totals in its header and footer carry
        // it as their scope.
        const int level = int(m_def.groups.size());
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"header")
                g.header = readBandBody(level);
            else if (m_xml.name() == u"footer")
                g.footer = readBandBody(level);
            else
                fail(QStringLiteral("<group> admite <header> y <footer>"));
        }
        m_def.groups.push_back(std::move(g));
    }

    // A columnar listing: builds the page header, detail, group and report footers.
    void readList()
    {
        struct ListGroup {
            Formula value;
            QString label;
            bool newPage = false;
        };
        // Gathered first and laid out later, because the width of one column depends on all of
        // them.
        std::vector<ListColumn> cols;
        std::vector<ListGroup> groups;
        const QString titleExpr = attr("title");
        const double rowHeight = num("rowHeight", 4.4);
        const double fontSize = num("size", 8);
        const bool countRows = flag("count", true);
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"column") {
                if (cols.size() >= size_t(kMaxColumns))
                    fail(QStringLiteral("el listado tiene más de %1 columnas").arg(kMaxColumns));
                ListColumn c;
                c.title = attr("title");
                c.value = formula(attr("value"));
                c.width = num("width", 20);
                c.format = attr("format");
                c.total = attr("total").toLower() == u"sum";
                // Numbers go right, and a total or a format such as "#,##0.00" suggests one. A /
                // (as in "dd/mm/yyyy") or an @ in the format keeps the column left, and a
                // recognised align attribute overrides either.
                const bool numeric = c.total || !c.format.isEmpty();
                c.align = alignment(numeric && !c.format.contains(u'@') && !c.format.contains(u'/')
                                        ? Qt::AlignRight
                                        : Qt::AlignLeft);
                cols.push_back(c);
            } else if (m_xml.name() == u"group") {
                if (m_def.groups.size() + groups.size() >= size_t(kMaxGroups))
                    fail(QStringLiteral("el informe tiene más de %1 grupos").arg(kMaxGroups));
                groups.push_back({formula(attr("value")), attr("label"), flag("newPage", false)});
            } else {
                fail(QStringLiteral("<list> admite <column> y <group>"));
            }
            m_xml.skipCurrentElement();
        }
        if (cols.empty())
            fail(QStringLiteral("<list> sin columnas"));

        const double gap = 2;
        // Starting one gap short makes the sum the widths plus the gaps between: three columns of
        // 20 give 64, not 66.
        double total = -gap;
        for (const auto& c : cols)
            total += c.width + gap;
        const double width = m_def.bodyWidth();
        // Gaps keep their size and only the columns shrink. With a body 190 wide and columns of
        // 100, 100 and 50, total is 254 and scale is (190 - 4) / (254 - 4) = 0.744, giving 74.4,
        // 74.4 and 37.2, which with two gaps fill 190.
        const double scale = total > width ? (width - gap * (cols.size() - 1)) / (total - gap * (cols.size() - 1)) : 1;
        if (total < width) {
            // The widest text column takes the room left, so the listing spans the page.
            auto widest = cols.end();
            // The first of equally wide columns wins; when none is left-aligned the spare room
            // stays empty at the right.
            for (auto it = cols.begin(); it != cols.end(); ++it)
                if (it->align == Qt::AlignLeft && (widest == cols.end() || it->width > widest->width))
                    widest = it;
            if (widest != cols.end())
                widest->width += width - total;
        }
        // Left edges, shared by headings, cells and totals so that they line up. Columns of 74.4
        // and 74.4 start at 0 and 76.4.
        std::vector<double> xs;
        double x = 0;
        for (auto& c : cols) {
            c.width *= scale;
            xs.push_back(x);
            x += c.width + gap;
        }

        FontSpec body = m_def.font;
        body.size = fontSize;
        FontSpec bold = body;
        bold.bold = true;
        auto text = [](double x, double y, double w, double h, const QString& t, FontSpec f,
                       Qt::Alignment a) {
            Item it;
            it.kind = Item::Kind::Text;
            it.x = x, it.y = y, it.w = w, it.h = h;
            it.text = t;
            it.font = f;
            it.align = a;
            return it;
        };
        auto field = [](double x, double y, double w, double h, Formula v, FontSpec f,
                        Qt::Alignment a, const QString& fmt) {
            Item it;
            it.kind = Item::Kind::Field;
            it.x = x, it.y = y, it.w = w, it.h = h;
            it.value = std::move(v);
            it.font = f;
            it.align = a;
            it.format = fmt;
            return it;
        };
        auto line = [](double y, double w, double thick) {
            Item it;
            it.kind = Item::Kind::Line;
            it.x = 0, it.y = y, it.w = w, it.h = 0;
            it.lineWidth = thick;
            return it;
        };

        // Page header: company and date, title and page, column heads between two rules.
        Band& ph = m_def.pageHeader;
        // Items are added to any the band already has, but its height is set anew below. A
        // pageHeader band that comes after the list replaces all of this.
        ph.present = true;
        FontSpec company = body;
        company.size = 10;
        company.bold = true;
        FontSpec title = body;
        title.size = 12;
        title.bold = true;
        ph.items.push_back(field(0, 0, width * 0.65, 5, formula(QStringLiteral("CompanyName")),
                                 company, Qt::AlignLeft, {}));
        ph.items.push_back(field(width * 0.6, 0, width * 0.4, 5,
                                 formula(QStringLiteral("'Fecha: ' & PrintDate")), body,
                                 Qt::AlignRight, {}));
        // The list's title is a formula, the report's title plain text; formulaLiteral() turns the
        // latter into formula syntax so that both take the same path.
        ph.items.push_back(field(0, 6, width, 6,
                                 formula(titleExpr.isEmpty() ? formulaLiteral(m_def.title) : titleExpr),
                                 title, Qt::AlignHCenter, {}));
        ph.items.push_back(field(width * 0.6, 7, width * 0.4, 5,
                                 formula(QStringLiteral("'Página ' & PageNumber & ' de ' & TotalPageCount")),
                                 body, Qt::AlignRight, {}));
        ph.items.push_back(line(14, width, 0.4));
        for (size_t i = 0; i < cols.size(); ++i)
            ph.items.push_back(text(xs[i], 15, cols[i].width, 4.5, cols[i].title, bold, cols[i].align));
        ph.items.push_back(line(20, width, 0.25));
        ph.height = 22;

        Band& d = m_def.detail;
        d.present = true;
        d.height = rowHeight;
        for (size_t i = 0; i < cols.size(); ++i)
            d.items.push_back(field(xs[i], 0, cols[i].width, rowHeight, cols[i].value, body,
                                    cols[i].align, cols[i].format));

        // A totalled column gets a fresh slot in each row of totals, so its group and report sums
        // build up apart: two such columns and two groups take 2 x 3 = 6 slots.
        auto totalsRow = [&](Band& b, double y, int scope) {
            for (size_t i = 0; i < cols.size(); ++i) {
                if (!cols[i].total)
                    continue;
                Item it = field(xs[i], y, cols[i].width, 4.5, cols[i].value, bold, Qt::AlignRight,
                                cols[i].format);
                it.kind = Item::Kind::Total;
                it.total = Item::Total::Sum;
                it.totalSlot = m_slots++;
                it.totalScope = scope;
                b.items.push_back(it);
            }
        };
        auto countItem = [&](double x, double y, double w, int scope, const QString& label) {
            Item it = field(x, y, w, 4.5, formula(QString()), body, Qt::AlignLeft, {});
            it.kind = Item::Kind::Total;
            it.total = Item::Total::Count;
            it.totalSlot = m_slots++;
            it.totalScope = scope;
            it.name = attr("name");
            it.text = label;
            return it;
        };
        const bool anyTotal = std::any_of(cols.begin(), cols.end(), [](const auto& c) { return c.total; });
        // Reaches at least to the end of the second column and over 35% of the width: with columns
        // of 20 and 30 the second ends at 52, so a width of 190 gives 66.5.
        const double labelWidth = xs.size() > 1 ? std::max(xs[1] + cols[1].width, width * 0.35) : width;

        for (size_t level = 0; level < groups.size(); ++level) {
            Group g;
            g.value = groups[level].value;
            g.newPageAfter = groups[level].newPage;
            const QString label = groups[level].label.isEmpty() ? QString() : groups[level].label + QStringLiteral(": ");
            g.header.present = true;
            g.header.height = 6.5;
            FontSpec gf = bold;
            // Inner groups get smaller headings: with size 8 the levels take 9, 8.5 and 8.
            gf.size = fontSize + 1 - level * 0.5;
            // Each level starts 3 further in and gives up the same width, so the right edges
            // agree. The heading is composed as formula text and parsed again, joining the label
            // and the group's own expression with &.
            Item head = field(level * 3.0, 1.2, width - level * 3.0, 5,
                              formula(formulaLiteral(label) + QStringLiteral(" & ") + g.value.text()),
                              gf, Qt::AlignLeft, {});
            g.header.items.push_back(head);
            g.footer.present = true;
            // Extra height for the rule, which is drawn only above totals.
            g.footer.height = anyTotal ? 7 : 5.5;
            if (anyTotal)
                g.footer.items.push_back(line(0.6, width, 0.2));
            Item ft = field(level * 3.0, 1.2, labelWidth, 4.5,
                            formula(QStringLiteral("'Total ' & ") + formulaLiteral(label) + QStringLiteral(" & ")
                                    + g.value.text()),
                            bold, Qt::AlignLeft, {});
            g.footer.items.push_back(ft);
            if (anyTotal)
                totalsRow(g.footer, 1.2, int(level));
            m_def.groups.push_back(std::move(g));
        }

        Band& rf = m_def.reportFooter;
        rf.present = true;
        rf.height = 9;
        rf.items.push_back(line(1, width, 0.4));
        // The row count appears only when no column is totalled, and even then the count attribute
        // can switch it off.
        if (anyTotal) {
            rf.items.push_back(text(0, 2.5, labelWidth, 4.5, QStringLiteral("Total general"), bold,
                                    Qt::AlignLeft));
            totalsRow(rf, 2.5, -1);
        } else if (countRows) {
            rf.items.push_back(countItem(0, 2.5, width, -1, QStringLiteral("Número de registros: ")));
        }
    }

    QXmlStreamReader m_xml;
    QString m_path;
    qint64 m_size = 0;
    Definition m_def;
    // Next free total slot, shared by readItem() and readList() so that no two totals get the same
    // one.
    int m_slots = 0;
    int m_items = 0;
};

}  // namespace

// The path is used for messages and kept in the definition; nothing is opened here.
Definition parseDefinition(const QByteArray& xml, const QString& pathForMessages)
{
    Loader l(xml, pathForMessages);
    return l.run();
}

Definition loadDefinition(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("No se puede leer el informe %1: %2").arg(path, f.errorString()));
    // One byte more than a definition may hold is enough to refuse it: an oversized file is
    // never read whole.
    return parseDefinition(f.read(kMaxDefinitionBytes + 1), path);
}

}  // namespace report
