#include "platform/report/Engine.h"

#include "platform/report/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcReport, "telvar.report", QtInfoMsg)

namespace report {

QString formatValue(const QVariant& v, const QString& format) { return formatForReport(v, format); }

namespace {

// Names come from the database's own catalogue; brackets are read by SQLite and by the
// database layer's SQL alike.
QString quoteIdent(const QString& s)
{
    if (s.contains(u']'))
        throw ReportError(QStringLiteral("Nombre no válido en el informe: %1").arg(s));
    return u'[' + s + u']';
}

// Resolves the tables and fields a report names against the database.
class Schema {
public:
    Schema(const Definition& def, DataSource& src) : m_def(def)
    {
        for (const auto& t : def.tables) {
            QString actual;
            auto cols = src.columns(t.name, &actual);
            if (cols.empty())
                throw ReportError(
                    QStringLiteral("La tabla %1 del informe no existe en la base de datos.").arg(t.name));
            Table tb;
            tb.actual = actual;
            tb.alias = t.name;
            for (const auto& c : cols)
                tb.columns.insert(c.name.toLower(), c);
            m_tables.insert(t.name.toLower(), tb);
        }
    }

    struct Resolved {
        QString key;  // "table.field" in lower case
        QString sql;
        ColumnInfo::Type type;
    };

    std::optional<Resolved> find(const FieldRef& r) const
    {
        const auto t = m_tables.constFind(r.table.toLower());
        if (t == m_tables.constEnd())
            return std::nullopt;
        const auto c = t->columns.constFind(r.field.toLower());
        if (c == t->columns.constEnd())
            return std::nullopt;
        return Resolved{(r.table + u'.' + r.field).toLower(),
                        quoteIdent(t->alias) + u'.' + quoteIdent(c->name), c->type};
    }

    Resolved require(const FieldRef& r, const QString& formulaText, int position) const
    {
        auto res = find(r);
        if (!res) {
            const bool noTable = !m_tables.contains(r.table.toLower());
            const QString what = noTable
                ? QStringLiteral("la tabla %1 no forma parte del informe").arg(r.table)
                : QStringLiteral("el campo {%1} no existe").arg(r.key());
            throw FormulaError(position, what, formulaText);
        }
        return *res;
    }

    // The FROM clause; a join condition's literals (the customer of an internal-note line:
    // "if {Histo.HisTip} = 'I' then ...") are bound in `values`, in the order they stand.
    QString fromClause(const SqlContext& ctx, QVariantList& values) const
    {
        QString sql;
        for (size_t i = 0; i < m_def.tables.size(); ++i) {
            const auto& t = m_def.tables[i];
            const Table& tb = m_tables[t.name.toLower()];
            const QString ref = quoteIdent(tb.actual) + QStringLiteral(" AS ") + quoteIdent(tb.alias);
            if (i == 0) {
                sql = ref;
                continue;
            }
            const SqlCondition on = compileToSql(t.on, ctx);
            values += on.values;
            sql += (t.join == u"left" ? QStringLiteral(" LEFT JOIN ") : QStringLiteral(" JOIN "))
                + ref + QStringLiteral(" ON ") + on.sql;
        }
        return sql;
    }

private:
    struct Table {
        QString actual;
        QString alias;
        QHash<QString, ColumnInfo> columns;
    };
    const Definition& m_def;
    QHash<QString, Table> m_tables;
};

void addFields(const Formula& f, std::vector<FieldRef>& out)
{
    for (const auto& r : f.fields())
        out.push_back(r);
}

void bandFields(const Band& b, std::vector<FieldRef>& out)
{
    addFields(b.suppress, out);
    for (const auto& it : b.items) {
        addFields(it.value, out);
        addFields(it.suppress, out);
        addFields(it.from, out);
        addFields(it.to, out);
    }
}

// The formulas and parameters of the run: the definition's, with the caller's values for the
// names the definition declares.
struct Values {
    std::map<QString, Formula, CaseLess> formulas;
    std::map<QString, QString, CaseLess> parameters;

    Values(const Definition& def, const RunRequest& req)
    {
        for (const auto& [name, text] : def.formulas) {
            const auto over = req.formulas.find(name);
            formulas[name] = Formula::parse(over != req.formulas.end() ? over->second : text);
        }
        for (const auto& [name, value] : def.parameters) {
            const auto over = req.parameters.find(name);
            parameters[name] = over != req.parameters.end() ? over->second : value;
        }
    }
};

struct SortEntry {
    QString sql;
    bool descending = false;
};

struct Plan {
    QString sql;
    QVariantList values;
    std::vector<Schema::Resolved> columns;  // SELECT list
    QHash<QString, int> index;              // "t.f" -> position
};

Plan makePlan(const Definition& def, DataSource& source, const RunRequest& req, const Values& vals)
{
    Schema schema(def, source);
    Plan plan;
    std::vector<FieldRef> refs;
    for (const Band* b : {&def.reportHeader, &def.pageHeader, &def.detail, &def.pageFooter,
                          &def.reportFooter})
        bandFields(*b, refs);
    for (const auto& g : def.groups) {
        addFields(g.value, refs);
        bandFields(g.header, refs);
        bandFields(g.footer, refs);
    }
    for (const auto& [n, f] : vals.formulas)
        addFields(f, refs);
    for (const auto& r : refs) {
        const auto res = schema.require(r, QStringLiteral("{%1}").arg(r.key()), 1);
        if (!plan.index.contains(res.key)) {
            plan.index.insert(res.key, int(plan.columns.size()));
            plan.columns.push_back(res);
        }
    }

    const Formula selection = Formula::parse(req.selection);
    SqlContext ctx;
    ctx.column = [&](const FieldRef& r, int pos) { return schema.require(r, req.selection, pos).sql; };
    ctx.formulaValue = [&](const QString& name) -> QVariant {
        const auto f = vals.formulas.find(name);
        if (f == vals.formulas.end())
            return {};
        return evaluate(f->second, EvalContext{});
    };
    ctx.parameterValue = [&](const QString& name) -> QVariant {
        const auto p = vals.parameters.find(name);
        return p == vals.parameters.end() ? QVariant() : QVariant(p->second);
    };
    ctx.dateValue = [&](const QDate& d) { return source.dateValue(d); };

    SqlContext joinCtx = ctx;
    joinCtx.column = [&](const FieldRef& r, int pos) {
        return schema.require(r, QStringLiteral("on"), pos).sql;
    };
    QVariantList fromValues;
    const QString from = schema.fromClause(joinCtx, fromValues);
    SqlCondition where = compileToSql(selection, ctx);
    if (!def.where.isEmpty()) {
        SqlContext ownCtx = ctx;
        ownCtx.column = [&](const FieldRef& r, int pos) { return schema.require(r, def.where.text(), pos).sql; };
        const SqlCondition own = compileToSql(def.where, ownCtx);
        if (where.sql.isEmpty()) {
            where = own;
        } else if (!own.sql.isEmpty()) {
            where.sql = QStringLiteral("(") + where.sql + QStringLiteral(") AND (") + own.sql + QStringLiteral(")");
            where.values += own.values;
        }
    }

    // Order: the group values, then the caller's sort entries, then the definition's own.
    std::vector<SortEntry> order;
    // Rows come grouped only while every outer group value is a plain field; a computed
    // group value keeps the rows in the report's own order from there on.
    for (const auto& g : def.groups) {
        const auto& root = g.value.root();
        if (!root || root->kind != FormulaNode::Kind::Field)
            break;
        order.push_back({schema.require({root->table, root->name}, g.value.text(), 1).sql, false});
    }
    static const QRegularExpression entryRe(QStringLiteral("^\\s*([+-]?)\\s*\\{\\s*([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\s*\\}\\s*$"));
    // The definition's own entries may also be formulas (an amount made of several fields):
    // they are compiled as a selection is, their literals bound after those of the condition.
    QVariantList sortValues;
    auto addSort = [&](const QStringList& entries, bool formulas) {
        for (const QString& e : entries) {
            if (e.trimmed().size() <= 1)
                break;  // the first entry of one character or less ends the list
            const auto m = entryRe.match(e);
            if (m.hasMatch()) {
                if (const auto res = schema.find({m.captured(2), m.captured(3)}))
                    order.push_back({res->sql, m.captured(1) == u"-"});
                continue;
            }
            if (!formulas)
                continue;
            QString text = e.trimmed();
            bool descending = false;
            if (text.startsWith(u'+') || text.startsWith(u'-')) {
                descending = text.startsWith(u'-');
                text = text.mid(1);
            }
            SqlContext sortCtx = ctx;
            sortCtx.column = [&](const FieldRef& r, int pos) { return schema.require(r, text, pos).sql; };
            const SqlCondition c = compileValueToSql(Formula::parse(text), sortCtx);
            if (c.sql.isEmpty())
                continue;
            order.push_back({QStringLiteral("(") + c.sql + QStringLiteral(")"), descending});
            sortValues += c.values;
        }
    };
    // A summary: the sums as columns of their own ("@name"), one row per <by> value, in the
    // order of the named sum and then of the <by> values; its literals are bound in the
    // order they stand in the statement (SELECT list, WHERE, LIMIT).
    const Summary& sum = def.summary;
    QVariantList selectValues;
    QStringList groupBy;
    qint64 limit = 0;
    if (sum.present) {
        auto compile = [&](const Formula& f) {
            SqlContext c = ctx;
            c.column = [&](const FieldRef& r, int pos) { return schema.require(r, f.text(), pos).sql; };
            return compileValueToSql(f, c);
        };
        std::vector<SortEntry> summaryOrder;
        for (size_t i = 0; i < sum.sums.size(); ++i) {
            const SqlCondition c = compile(sum.sums[i].second);
            const QString alias = QStringLiteral("s%1_").arg(i);
            plan.index.insert(u'@' + sum.sums[i].first.toLower(), int(plan.columns.size()));
            plan.columns.push_back({u'@' + sum.sums[i].first.toLower(),
                                    QStringLiteral("COALESCE(SUM(%1), 0) AS %2").arg(c.sql.isEmpty() ? QStringLiteral("0") : c.sql, alias),
                                    ColumnInfo::Type::Number});
            selectValues += c.values;
            if (sum.order.compare(sum.sums[i].first, Qt::CaseInsensitive) == 0)
                summaryOrder.push_back({alias, sum.orderDescending});
        }
        // Named <by> values are columns the layout reads; the others only group and order.
        QStringList byColumns;
        QVariantList byValues;
        for (size_t i = 0; i < sum.by.size(); ++i) {
            const SqlCondition c = compile(sum.by[i].second);
            const QString alias = QStringLiteral("g%1_").arg(i);
            if (sum.by[i].first.isEmpty()) {
                byColumns << c.sql + QStringLiteral(" AS ") + alias;
                byValues += c.values;
            } else {
                const QString key = u'@' + sum.by[i].first.toLower();
                plan.index.insert(key, int(plan.columns.size()));
                plan.columns.push_back({key, c.sql + QStringLiteral(" AS ") + alias, ColumnInfo::Type::Text});
                selectValues += c.values;  // after the sums, before the unnamed values
            }
            groupBy << alias;
            summaryOrder.push_back({alias, false});
        }
        order.insert(order.end(), summaryOrder.begin(), summaryOrder.end());
        selectValues += byValues;
        EvalContext ec;
        ec.parameter = [&](const QString& name) -> QVariant {
            const auto p = vals.parameters.find(name);
            return p == vals.parameters.end() ? QVariant() : QVariant(p->second);
        };
        ec.formula = [&](const QString& name) -> QVariant {
            const auto f = vals.formulas.find(name);
            return f == vals.formulas.end() ? QVariant() : evaluate(f->second, EvalContext{});
        };
        if (!sum.limit.isEmpty()) {
            const QVariant v = evaluate(sum.limit, ec);
            bool ok = false;
            const double n = v.toString().trimmed().toDouble(&ok);
            if (ok && n >= 1 && n < 1e15)
                limit = qint64(n);
        }
        QStringList select;
        for (const auto& c : plan.columns)
            select << c.sql;
        select << byColumns;
        plan.sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    } else {
        addSort(req.sort, false);
        addSort(def.sort, true);
        QStringList select;
        for (const auto& c : plan.columns)
            select << c.sql;
        if (select.isEmpty())
            select << QStringLiteral("1");
        plan.sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    }
    if (!where.sql.isEmpty())
        plan.sql += QStringLiteral(" WHERE ") + where.sql;
    if (!groupBy.isEmpty())
        plan.sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
    if (!order.empty()) {
        QStringList parts;
        for (const auto& o : order)
            parts << o.sql + (o.descending ? QStringLiteral(" DESC") : QString());
        plan.sql += QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
    }
    plan.values = selectValues + fromValues + where.values + sortValues;
    if (limit > 0) {
        plan.sql += QStringLiteral(" LIMIT ?");
        plan.values << limit;
    }
    return plan;
}

// Measures text in millimetres for wrapping fields. The same addresses and descriptions come
// back note after note, and a band that moves to a new page is measured again: each font is
// made once, and the count of lines of a text in a font and width is kept (a bounded number).
class Measurer {
public:
    Measurer() : m_device(1, 1, QImage::Format_RGB32)
    {
        m_device.setDotsPerMeterX(int(kDpi / 0.0254));
        m_device.setDotsPerMeterY(int(kDpi / 0.0254));
    }

    int lines(const QString& text, const FontSpec& f, double widthMm)
    {
        if (text.isEmpty())
            return 1;
        Font& font = fontOf(f);
        const double w = widthMm / 25.4 * kDpi;
        const auto key = std::make_pair(text, std::bit_cast<quint64>(w));
        if (const auto it = font.lines.constFind(key); it != font.lines.constEnd())
            return it.value();
        if (font.lines.size() >= 4096)
            font.lines.clear();
        const QRectF r = font.metrics.boundingRect(QRectF(0, 0, w, 1e7), Qt::TextWordWrap, text);
        const int n = std::max(1, int(std::lround(r.height() / font.metrics.lineSpacing())));
        font.lines.insert(key, n);
        return n;
    }

private:
    struct Font {
        FontSpec spec;
        QFontMetricsF metrics;
        QHash<std::pair<QString, quint64>, int> lines;
    };

    Font& fontOf(const FontSpec& f)
    {
        for (const auto& known : m_fonts)
            if (known->spec.size == f.size && known->spec.bold == f.bold && known->spec.italic == f.italic
                && known->spec.family == f.family)
                return *known;
        QFont font(f.family);
        font.setPointSizeF(f.size);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        m_fonts.push_back(std::unique_ptr<Font>(new Font{f, QFontMetricsF(font, &m_device), {}}));
        return *m_fonts.back();
    }

    static constexpr double kDpi = 720;
    QImage m_device;
    std::vector<std::unique_ptr<Font>> m_fonts;
};

struct Accumulator {
    double sum = 0;
    qint64 count = 0;
    QVariant min, max;

    // `extremes`: whether the total shows the least or the greatest value, the only ones
    // that need them.
    void add(const QVariant& v, bool extremes)
    {
        ++count;
        if (v.isNull() || !v.isValid())
            return;
        sum += v.toDouble();
        if (!extremes)
            return;
        auto less = [](const QVariant& a, const QVariant& b) {
            if (a.typeId() == QMetaType::QString)
                return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
            if (a.typeId() == QMetaType::QDate)
                return a.toDate() < b.toDate();
            return a.toDouble() < b.toDouble();
        };
        if (!min.isValid() || less(v, min))
            min = v;
        if (!max.isValid() || less(max, v))
            max = v;
    }
};

class Layout {
public:
    Layout(const Definition& def, const RunRequest& req, Values& vals, const Plan& plan)
        : m_def(def), m_req(req), m_vals(vals), m_plan(plan), m_acc(size_t(def.totalSlots))
    {
        m_doc.title = def.title;
        m_doc.pageSize = def.pageSize;
        m_bottom = def.pageSize.height() - def.margins.bottom()
            - (def.pageFooter.present ? def.pageFooter.height : 0);
        m_row = &m_rowA;
        m_prev = &m_rowB;
        makeContext();
        collectTotals(def.reportHeader);
        collectTotals(def.pageHeader);
        collectTotals(def.detail);
        collectTotals(def.pageFooter);
        collectTotals(def.reportFooter);
        for (const auto& g : def.groups) {
            collectTotals(g.header);
            collectTotals(g.footer);
        }
    }

    void addRow(std::vector<QVariant>&& row)
    {
        std::swap(m_row, m_prev);
        *m_row = std::move(row);
        ++m_generation;
        ++m_count;
        const size_t n = m_def.groups.size();
        std::vector<QVariant> keys(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] = eval(m_def.groups[i].value, *m_row);
        size_t changed = n;
        if (m_count == 1) {
            startPage();
            changed = 0;
        } else {
            for (size_t i = 0; i < n; ++i)
                if (!sameKey(keys[i], m_groupKeys[i])) {
                    changed = i;
                    break;
                }
            for (size_t lvl = n; lvl-- > changed;)
                closeGroup(lvl, *m_prev);
        }
        m_groupKeys = keys;
        for (size_t lvl = changed; lvl < n; ++lvl) {
            // The group counts as running once its header is printed. A header that does not
            // fit at the foot of the page, or that a pending break sends to a new page, is
            // printed there by itself, once, under the repeated headers of the groups around
            // it; the groups that go on to later pages repeat theirs there (newPage).
            m_open = lvl;
            emitBand(m_def.groups[lvl].header, *m_row, true);
            m_open = lvl + 1;
        }
        accumulate(*m_row, false);
        emitBand(m_def.detail, *m_row, false);
        // Page totals count the row on the page it was printed on.
        accumulate(*m_row, true);
    }

    Document finish()
    {
        if (m_count == 0) {
            m_row->clear();
            ++m_generation;
            startPage();
        } else {
            for (size_t lvl = m_def.groups.size(); lvl-- > 0;)
                closeGroup(lvl, *m_row);
        }
        m_open = 0;
        emitBand(m_def.reportFooter, *m_row, false);
        placePageFooter();
        m_doc.pages.push_back(m_page);
        m_page = Page();
        m_doc.recordCount = m_count;
        return std::move(m_doc);
    }

private:
    static bool sameKey(const QVariant& a, const QVariant& b)
    {
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
            return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) == 0;
        return a == b;
    }

    void collectTotals(const Band& b)
    {
        for (const auto& it : b.items)
            if (it.kind == Item::Kind::Total)
                m_totals.push_back(&it);
    }

    // One evaluation context for the whole run; it reads the row being evaluated.
    void makeContext()
    {
        m_ctx.field = [this](const FieldRef& r) -> QVariant { return fieldValue(r.table, r.field); };
        m_ctx.formula = [this](const QString& name) -> QVariant {
            const auto f = m_vals.formulas.find(name);
            if (f == m_vals.formulas.end()) {
                // A sum of a summary row.
                if (const int i = m_plan.index.value(u'@' + name.toLower(), -1); i >= 0)
                    return m_evalRow && size_t(i) < m_evalRow->size() ? (*m_evalRow)[size_t(i)] : QVariant();
                // A named total: its value so far.
                for (const Item* t : m_totals)
                    if (!t->name.isEmpty() && t->name.compare(name, Qt::CaseInsensitive) == 0)
                        return m_acc[size_t(t->totalSlot)].sum;
                return {};
            }
            if (m_depth > 16)
                return {};
            ++m_depth;
            const QVariant v = evaluate(f->second, m_ctx);
            --m_depth;
            return v;
        };
        m_ctx.parameter = [this](const QString& name) -> QVariant {
            const auto p = m_vals.parameters.find(name);
            return p == m_vals.parameters.end() ? QVariant(QString()) : QVariant(p->second);
        };
        // totext and the like write row after row with the same few formats: each is read
        // once, as an item's own format is.
        m_ctx.format = [this](const QVariant& v, const QString& format) -> QString {
            if (!m_lastFormat || m_lastFormat->first != format) {
                auto it = m_textFormats.find(format);
                if (it == m_textFormats.end()) {
                    if (m_textFormats.size() >= 64)
                        m_textFormats.clear();
                    it = m_textFormats.emplace(format, CompiledFormat(format)).first;
                }
                m_lastFormat = &*it;
            }
            return m_lastFormat->second(v);
        };
        m_ctx.special = [this](const QString& name) -> QVariant {
            if (name == u"pagenumber")
                return m_pageNumber;
            if (name == u"totalpagecount")
                return kTotalPagesMark;
            if (name == u"printdate" || name == u"currentdate")
                return m_req.printDate;
            if (name == u"printtime")
                return QTime::currentTime().toString(QStringLiteral("HH:mm"));
            if (name == u"recordnumber")
                return m_count;
            if (name == u"companyname")
                return m_req.companyName;
            if (name == u"chartmonth")
                return m_chartMonth;
            return {};
        };
    }

    QVariant eval(const Formula& f, const std::vector<QVariant>& row)
    {
        if (f.isEmpty())
            return {};
        m_evalRow = &row;
        // Most items and totals show one field as it stands: read it from the row straight.
        const FormulaNode* n = f.root().get();
        if (n->kind == FormulaNode::Kind::Field)
            return fieldValue(n->table, n->name);
        // A column's formula is shown by the detail and summed by each of its totals: a
        // formula of the row's fields alone is worked out once per row.
        auto [it, added] = m_memo.try_emplace(n);
        Memo& m = it->second;
        if (added)
            m.rowOnly = !readsPage(f.root());
        if (!m.rowOnly)
            return evaluate(f, m_ctx);
        if (m.generation != m_generation || m.row != &row) {
            m.value = evaluate(f, m_ctx);
            m.generation = m_generation;
            m.row = &row;
        }
        return m.value;
    }

    QVariant fieldValue(const QString& table, const QString& field)
    {
        // Field names in formulas share their text with the parsed formula, so the pair of
        // text addresses identifies a reference without building a key for every row.
        const auto key = std::make_pair(table.constData(), field.constData());
        auto it = m_fieldSlots.constFind(key);
        if (it == m_fieldSlots.constEnd())
            it = m_fieldSlots.insert(key, m_plan.index.value((table + u'.' + field).toLower(), -1));
        const int i = it.value();
        const auto& row = *m_evalRow;
        return (i >= 0 && size_t(i) < row.size()) ? row[size_t(i)] : QVariant();
    }

    void accumulate(const std::vector<QVariant>& row, bool pageTotals)
    {
        for (const Item* it : m_totals)
            if ((it->totalScope == -2) == pageTotals)
                m_acc[size_t(it->totalSlot)].add(it->value.isEmpty() ? QVariant(1) : eval(it->value, row),
                                                 it->total == Item::Total::Min || it->total == Item::Total::Max);
    }

    void resetScope(int scope)
    {
        for (const Item* it : m_totals)
            if (it->totalScope == scope)
                m_acc[size_t(it->totalSlot)] = Accumulator();
    }

    void closeGroup(size_t lvl, const std::vector<QVariant>& lastRow)
    {
        // The group runs on while its footer prints: a footer moved to a new page has the
        // group's header repeated above it.
        m_open = lvl + 1;
        emitBand(m_def.groups[lvl].footer, lastRow, false);
        m_open = lvl;
        resetScope(int(lvl));
        if (m_def.groups[lvl].newPageAfter)
            m_breakPending = true;
    }

    void startPage()
    {
        // The page just finished goes to the document's spool: only the page being laid out
        // stays in memory.
        if (m_pageNumber > 0)
            m_doc.pages.push_back(m_page);
        m_page = Page();
        ++m_pageNumber;
        m_y = m_def.margins.top();
        resetScope(-2);
        if (m_pageNumber == 1)
            emitBand(m_def.reportHeader, *m_row, false, true);
        emitBand(m_def.pageHeader, *m_row, false, true);
        m_topOfBody = m_y;
    }

    void placePageFooter()
    {
        closeColumns();
        if (!m_def.pageFooter.present)
            return;
        m_y = m_def.pageSize.height() - m_def.margins.bottom() - m_def.pageFooter.height;
        emitBand(m_def.pageFooter, *m_row, false, true);
    }

    void newPage(const std::vector<QVariant>& row)
    {
        placePageFooter();
        startPage();
        // The groups still running (their header printed, their footer not yet) show their
        // headers again on the new page, outermost first. A band being moved to the page is
        // not among them: its own emission places it after these.
        const size_t open = m_open;
        for (size_t lvl = 0; lvl < open && lvl < m_def.groups.size(); ++lvl)
            if (m_def.groups[lvl].repeatHeader)
                emitBand(m_def.groups[lvl].header, row, false, true);
    }

    double bandHeight(const Band& b, const std::vector<QVariant>& row, std::vector<QString>& texts,
                      std::vector<bool>& hidden)
    {
        double h = b.height;
        texts.assign(b.items.size(), QString());
        hidden.assign(b.items.size(), false);
        for (size_t i = 0; i < b.items.size(); ++i) {
            const Item& it = b.items[i];
            if (!it.suppress.isEmpty() && isTrue(eval(it.suppress, row))) {
                hidden[i] = true;
                continue;
            }
            switch (it.kind) {
            case Item::Kind::Text: texts[i] = it.text; break;
            case Item::Kind::Field:
            case Item::Kind::Barcode: texts[i] = formatOf(it)(eval(it.value, row)); break;
            case Item::Kind::Total: texts[i] = it.text + totalText(it); break;
            default: break;
            }
            if (it.grow && !texts[i].isEmpty()) {
                const int lines = m_measure.lines(texts[i], it.font, it.w);
                const double needed = it.y + lines * it.font.size * 0.3528 * 1.2;
                h = std::max(h, needed + 0.5);
            }
        }
        return h;
    }

    QString totalText(const Item& it)
    {
        const Accumulator& a = m_acc[size_t(it.totalSlot)];
        QVariant v;
        switch (it.total) {
        case Item::Total::Sum: v = a.sum; break;
        case Item::Total::Count: v = a.count; break;
        case Item::Total::Min: v = a.min; break;
        case Item::Total::Max: v = a.max; break;
        }
        return formatOf(it)(v);
    }

    // Each item's format is read once for the run.
    const CompiledFormat& formatOf(const Item& it)
    {
        auto f = m_formats.find(&it);
        if (f == m_formats.end())
            f = m_formats.emplace(&it, CompiledFormat(it.format)).first;
        return f->second;
    }

    void emitBand(const Band& b, const std::vector<QVariant>& row, bool keepWithDetail,
                  bool noBreak = false)
    {
        if (!b.present)
            return;
        if (!b.suppress.isEmpty() && isTrue(eval(b.suppress, row)))
            return;
        const bool across = &b == &m_def.detail && b.across > 1;
        if (!across)
            closeColumns();
        if (across && m_column > 0) {
            placeItems(b, row, m_def.margins.left() + m_column * b.pitch);
            if (++m_column == b.across)
                closeColumns();
            return;
        }
        if (m_breakPending && !noBreak) {
            m_breakPending = false;
            newPage(row);
        }
        std::vector<QString> texts;
        std::vector<bool> hidden;
        double h = bandHeight(b, row, texts, hidden);
        const double need = h + (keepWithDetail ? m_def.detail.height : 0);
        const bool atTop = m_y <= m_topOfBody + 0.01;
        if (!noBreak && m_y + need > m_bottom && !atTop) {
            newPage(row);
            // Texts such as the page number may depend on the page just started; a band
            // without any is laid out once.
            if (dependsOnPage(b))
                h = bandHeight(b, row, texts, hidden);
        }
        if (across) {
            // Labels across the page: the row advances once its last column is filled.
            m_rowHeight = h;
            placeItems(b, row, m_def.margins.left(), texts, hidden, h);
            m_column = 1;
            return;
        }
        placeItems(b, row, m_def.margins.left(), texts, hidden, h);
        m_y += h;
    }

    // Whether a band's texts can change with the page it lands on: totals (page totals start
    // again on every page), charts, and formulas that read the page, the record number or
    // a named formula (which may read either).
    bool dependsOnPage(const Band& b)
    {
        const auto known = m_pageBands.find(&b);
        if (known != m_pageBands.end())
            return known->second;
        bool depends = false;
        for (const Item& it : b.items) {
            if (it.kind == Item::Kind::Total || it.kind == Item::Kind::Chart)
                depends = true;
            for (const Formula* f : {&it.value, &it.suppress, &it.from, &it.to})
                if (readsPage(f->root()))
                    depends = true;
        }
        m_pageBands.emplace(&b, depends);
        return depends;
    }

    static bool readsPage(const FormulaNodePtr& n)
    {
        if (!n)
            return false;
        if (n->kind == FormulaNode::Kind::Special || n->kind == FormulaNode::Kind::FormulaRef)
            return true;
        if (readsPage(n->a) || readsPage(n->b) || readsPage(n->c))
            return true;
        for (const auto& i : n->items)
            if (readsPage(i))
                return true;
        return false;
    }

    void closeColumns()
    {
        if (m_column > 0)
            m_y += m_rowHeight;
        m_column = 0;
    }

    void placeItems(const Band& b, const std::vector<QVariant>& row, double x0)
    {
        std::vector<QString> texts;
        std::vector<bool> hidden;
        const double h = bandHeight(b, row, texts, hidden);
        m_rowHeight = std::max(m_rowHeight, h);
        placeItems(b, row, x0, texts, hidden, h);
    }

    // A chart of months: bars (or a line) over the zero axis, the month names under them and
    // each amount over its bar, all as page elements, so that every renderer draws it alike.
    void placeChart(const Item& it, const std::vector<QVariant>& row, const QRectF& r)
    {
        static const char* const kMonths[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                              "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
        auto month = [&](const Formula& f, int fallback) {
            const QVariant v = eval(f, row);
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            return ok ? int(std::clamp(d, 0.0, 13.0)) : fallback;
        };
        const int from = std::max(month(it.from, 1), 1), to = std::min(month(it.to, 12), 12);
        std::vector<double> values;
        double lo = 0, hi = 0;
        for (int m = from; m <= to; ++m) {
            m_chartMonth = m;
            const QVariant v = eval(it.value, row);
            const double d = v.isNull() ? 0.0 : v.toDouble();
            values.push_back(std::isfinite(d) ? d : 0.0);
            lo = std::min(lo, values.back());
            hi = std::max(hi, values.back());
        }
        m_chartMonth = 0;
        if (hi == lo)
            hi = lo + 1;
        FontSpec small = it.font;
        small.size = std::min(it.font.size, 6.0);
        const double textH = small.size * 0.3528 * 1.3;
        const double top = r.top() + textH, bottom = r.bottom() - textH;
        auto yOf = [&](double v) { return bottom - (v - lo) / (hi - lo) * (bottom - top); };
        auto add = [&](PageElement::Kind kind, const QRectF& rect) -> PageElement& {
            PageElement e;
            e.kind = kind;
            e.rect = rect;
            e.font = small;
            e.lineWidth = it.lineWidth;
            e.color = it.color;
            m_page.elements.push_back(std::move(e));
            return m_page.elements.back();
        };
        const double zero = yOf(0);
        add(PageElement::Kind::Line, QRectF(QPointF(r.left(), top), QPointF(r.left(), bottom)));
        add(PageElement::Kind::Line, QRectF(QPointF(r.left(), zero), QPointF(r.right(), zero)));
        const int n = int(values.size());
        if (n == 0)
            return;
        const double slot = r.width() / n;
        const CompiledFormat& fmt = formatOf(it);
        QPointF previous;
        for (int i = 0; i < n; ++i) {
            const double v = values[size_t(i)];
            const double x = r.left() + i * slot;
            const double y = yOf(v);
            if (it.lines) {
                const QPointF p(x + slot / 2, y);
                if (i > 0)
                    add(PageElement::Kind::Line, QRectF(previous, p));
                add(PageElement::Kind::Box, QRectF(p.x() - 0.6, p.y() - 0.6, 1.2, 1.2)).fill = it.fill;
                previous = p;
            } else {
                add(PageElement::Kind::Box, QRectF(QPointF(x + slot * 0.2, std::min(y, zero)),
                                                   QPointF(x + slot * 0.8, std::max(y, zero))))
                    .fill = it.fill;
            }
            auto& label = add(PageElement::Kind::Text, QRectF(x, bottom + 0.3, slot, textH));
            label.text = QString::fromLatin1(kMonths[from - 1 + i]);
            label.align = Qt::AlignHCenter | Qt::AlignTop;
            auto& amount = add(PageElement::Kind::Text,
                               QRectF(x, std::min(y, zero) - textH, slot, textH));
            amount.text = it.format.isEmpty() ? QString::number(v, 'f', 2).replace(u'.', u',') : fmt(v);
            amount.align = Qt::AlignHCenter | Qt::AlignBottom;
        }
    }

    void placeItems(const Band& b, const std::vector<QVariant>& row, double x0,
                    const std::vector<QString>& texts, const std::vector<bool>& hidden, double h)
    {
        Page& page = m_page;
        for (size_t i = 0; i < b.items.size(); ++i) {
            if (hidden[i])
                continue;
            const Item& it = b.items[i];
            const QRectF box(x0 + it.x, m_y + it.y, it.w, it.h);
            switch (it.kind) {
            case Item::Kind::Text:
            case Item::Kind::Field:
            case Item::Kind::Total:
                if (texts[i].isEmpty())
                    continue;
                break;
            case Item::Kind::Image:
                if (image(it.text).isNull())
                    continue;
                break;
            case Item::Kind::Chart:
                placeChart(it, row, box);
                continue;
            default:
                break;
            }
            // Made in place on the page.
            PageElement& e = page.elements.emplace_back();
            e.rect = box;
            e.font = it.font;
            e.align = it.align;
            e.color = it.color;
            e.fill = it.fill;
            e.lineWidth = it.lineWidth;
            switch (it.kind) {
            case Item::Kind::Text:
            case Item::Kind::Field:
            case Item::Kind::Total:
                e.kind = PageElement::Kind::Text;
                e.text = texts[i];
                e.wrap = it.grow;
                if (it.grow) {
                    e.lineBox = it.h;
                    e.rect.setHeight(std::max(it.h, h - it.y));
                }
                break;
            case Item::Kind::Line: e.kind = PageElement::Kind::Line; break;
            case Item::Kind::Box: e.kind = PageElement::Kind::Box; break;
            case Item::Kind::Image:
                e.kind = PageElement::Kind::Image;
                e.image = image(it.text);
                break;
            case Item::Kind::Barcode:
                e.kind = PageElement::Kind::Barcode;
                e.text = texts[i];
                break;
            case Item::Kind::Chart:
                break;
            }
        }
    }

    QImage image(const QString& src)
    {
        auto it = m_images.find(src);
        if (it != m_images.end())
            return it.value();
        QImage img(QDir(QFileInfo(m_def.path).absolutePath()).absoluteFilePath(src));
        m_images.insert(src, img);
        return img;
    }

    const Definition& m_def;
    const RunRequest& m_req;
    Values& m_vals;
    const Plan& m_plan;
    Document m_doc;
    Page m_page;            // the page being laid out
    int m_pageNumber = 0;   // its number, from 1
    std::vector<Accumulator> m_acc;
    std::vector<const Item*> m_totals;
    std::vector<QVariant> m_rowA, m_rowB;
    std::vector<QVariant>* m_row;
    std::vector<QVariant>* m_prev;
    std::vector<QVariant> m_groupKeys;
    size_t m_open = 0;  // group levels whose header has been printed and footer not yet
    int m_count = 0;
    int m_depth = 0;
    int m_chartMonth = 0;  // the month a chart item is evaluating, 0 outside
    double m_y = 0;
    double m_bottom = 0;
    double m_topOfBody = 0;
    bool m_breakPending = false;
    int m_column = 0;         // next column of a detail printed across the page
    double m_rowHeight = 0;   // height of the row of columns being filled
    Measurer m_measure;
    EvalContext m_ctx;
    const std::vector<QVariant>* m_evalRow = nullptr;
    QHash<std::pair<const QChar*, const QChar*>, int> m_fieldSlots;
    QHash<QString, QImage> m_images;
    std::unordered_map<const Item*, CompiledFormat> m_formats;
    // The formats formulas write with (totext), and the one used last.
    std::unordered_map<QString, CompiledFormat> m_textFormats;
    const std::pair<const QString, CompiledFormat>* m_lastFormat = nullptr;
    std::unordered_map<const Band*, bool> m_pageBands;
    // Values of the formulas that read nothing but the row, for the row they were worked out
    // for; the generation changes with every row read.
    struct Memo {
        bool rowOnly = false;
        quint64 generation = 0;
        const std::vector<QVariant>* row = nullptr;
        QVariant value;
    };
    std::unordered_map<const FormulaNode*, Memo> m_memo;
    quint64 m_generation = 1;
};

}  // namespace

Query buildQuery(const Definition& def, DataSource& source, const RunRequest& req)
{
    Values vals(def, req);
    const Plan p = makePlan(def, source, req, vals);
    return {p.sql, p.values};
}

Document runReport(const Definition& def, DataSource& source, const RunRequest& req)
{
    Values vals(def, req);
    const Plan plan = makePlan(def, source, req, vals);
    qCDebug(lcReport) << "report" << def.path << plan.sql << plan.values;
    std::vector<ColumnInfo::Type> types;
    for (const auto& c : plan.columns)
        types.push_back(c.type);
    auto cursor = source.query(plan.sql, plan.values, types);
    Layout layout(def, req, vals, plan);
    const int n = int(plan.columns.size());
    while (cursor->next()) {
        std::vector<QVariant> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[size_t(i)] = cursor->value(i);
        layout.addRow(std::move(row));
    }
    return layout.finish();
}

}  // namespace report
