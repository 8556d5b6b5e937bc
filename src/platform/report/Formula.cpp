/*
 * Reads the formula language of the reports and uses it in two ways: written as an SQL condition
 * or value with bound constants, or evaluated directly to a QVariant. Formula::parse runs the
 * Lexer over the text and hands the tokens to the Parser, which builds one tree of FormulaNode.
 * SqlWriter and Evaluator each walk that tree recursively and get fields, formulas and parameters
 * from callbacks in the context the caller passes. What cannot be parsed or written as SQL is
 * thrown as a FormulaError with a 1-based position.
 */
#include "platform/report/Formula.h"

#include "platform/report/Format.h"
#include "platform/vb/Format.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace report {

FormulaError::FormulaError(int position, const QString& detail, const QString& formula)
    : std::runtime_error(
          QStringLiteral("posición %1: %2").arg(position).arg(detail).toStdString()),
      m_position(position), m_detail(detail), m_formula(formula)
{
}

QString FormulaError::message() const
{
    // Detail and formula are filled in by one two-argument arg(), in a single pass: with chained
    // calls a %3 inside the detail would be replaced by the formula text.
    return QStringLiteral("Error en la fórmula (posición %1): %2\n%3")
        .arg(m_position)
        .arg(m_detail, m_formula);
}

namespace {

using Kind = FormulaNode::Kind;

struct Token {
    enum Type { End, Field, Formula, Param, String, Number, Word, Op } type = End;
    QString text;   // word, operator, string value, field table
    QString text2;  // field name
    double number = 0;
    int pos = 1;    // 1-based
};

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

class Lexer {
public:
    explicit Lexer(const QString& s) : m_s(s) {}

    // The returned list always closes with an End token, even for blank text. Parser::cur() reads
    // without a bounds check and relies on that mark.
    std::vector<Token> run()
    {
        std::vector<Token> out;
        int i = 0;
        const int n = m_s.size();
        while (true) {
            while (i < n && m_s[i].isSpace())
                ++i;
            Token t;
            t.pos = i + 1;
            if (i >= n) {
                out.push_back(t);
                return out;
            }
            const QChar c = m_s[i];
            if (c == u'{') {
                const int close = m_s.indexOf(u'}', i + 1);
                if (close < 0)
                    fail(i, QStringLiteral("falta la llave de cierre '}'"));
                const QString inner = m_s.mid(i + 1, close - i - 1).trimmed();
                readBraces(inner, i, t);
                i = close + 1;
            } else if (c == u'\'' || c == u'"') {
                QString v;
                int j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (m_s[j] == c) {
                        // A doubled quote stands for one quote and does not end the text: 'd''or'
                        // gives d'or. The other kind of quote needs no doubling, as only the
                        // opening character c is looked for.
                        if (j + 1 < n && m_s[j + 1] == c) {
                            v += c;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    v += m_s[j++];
                }
                if (!closed)
                    fail(i, QStringLiteral("texto sin comilla de cierre"));
                t.type = Token::String;
                t.text = v;
                i = j + 1;
            } else if (c.isDigit() || (c == u'.' && i + 1 < n && m_s[i + 1].isDigit())) {
                int j = i;
                while (j < n && (m_s[j].isDigit() || m_s[j] == u'.'))
                    ++j;
                bool ok = false;
                t.number = m_s.mid(i, j - i).toDouble(&ok);
                if (!ok)
                    fail(i, QStringLiteral("número no válido"));
                t.type = Token::Number;
                i = j;
            } else if (isIdentStart(c)) {
                int j = i;
                while (j < n && isIdentChar(m_s[j]))
                    ++j;
                t.type = Token::Word;
                // Lowered once here, so the parser compares keywords and function names with
                // lower-case text only. Field, formula and parameter names keep their spelling.
                t.text = m_s.mid(i, j - i).toLower();
                i = j;
            } else {
                static const QStringList two = {"<>", "<=", ">="};
                // The pair is tried first; otherwise <= would come out as < followed by =, which
                // compare() cannot read.
                const QString pair = m_s.mid(i, 2);
                t.type = Token::Op;
                if (two.contains(pair)) {
                    t.text = pair;
                    i += 2;
                } else if (QStringLiteral("=<>()[],+-*/&").contains(c)) {
                    t.text = c;
                    ++i;
                } else {
                    fail(i, QStringLiteral("carácter no válido '%1'").arg(c));
                }
            }
            out.push_back(t);
        }
    }

private:
    [[noreturn]] void fail(int index, const QString& what)
    {
        throw FormulaError(index + 1, what, m_s);
    }

    // The first character decides: @ for a formula, ? for a parameter, otherwise a table and a
    // field. Formula and parameter names may contain blanks, table and field names may not, and a
    // field needs exactly one point. Errors point at the opening brace.
    void readBraces(const QString& inner, int at, Token& t)
    {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ ]*$"));
        if (inner.startsWith(u'@') || inner.startsWith(u'?')) {
            const QString nm = inner.mid(1).trimmed();
            if (!name.match(nm).hasMatch())
                fail(at, QStringLiteral("nombre no válido {%1}").arg(inner));
            t.type = inner.startsWith(u'@') ? Token::Formula : Token::Param;
            t.text = nm;
            return;
        }
        static const QRegularExpression field(
            QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)$"));
        const auto m = field.match(inner);
        if (!m.hasMatch())
            fail(at, QStringLiteral("campo no válido {%1}; se esperaba {Tabla.Campo}").arg(inner));
        t.type = Token::Field;
        t.text = m.captured(1);
        t.text2 = m.captured(2);
    }

    const QString& m_s;
};

// Recursive descent with one method per precedence level, from loosest to tightest: expr (if),
// orExpr, andExpr, notExpr, compare, sum, product, unary, primary. Each gets its operands from the
// next, so not {T.A} = 1 + 2 * 3 groups as not ({T.A} = (1 + (2 * 3))). A new operator belongs in
// the method of its level.
class Parser {
public:
    Parser(const QString& text, std::vector<Token> toks) : m_text(text), m_t(std::move(toks)) {}

    FormulaNodePtr parseAll()
    {
        // expr() stops at the first token it has no use for. Without the End check, 1 2 would be
        // accepted as 1 and the rest dropped.
        auto e = expr();
        if (cur().type != Token::End)
            fail(QStringLiteral("texto de más: '%1'").arg(show(cur())));
        return e;
    }

private:
    const Token& cur() const { return m_t[m_i]; }
    bool isWord(const char* w) const { return cur().type == Token::Word && cur().text == QLatin1String(w); }
    bool isOp(const char* o) const { return cur().type == Token::Op && cur().text == QLatin1String(o); }

    static QString show(const Token& t)
    {
        switch (t.type) {
        case Token::End: return QStringLiteral("fin de la fórmula");
        case Token::Field: return u'{' + t.text + u'.' + t.text2 + u'}';
        case Token::Formula: return QStringLiteral("{@") + t.text + u'}';
        case Token::Param: return QStringLiteral("{?") + t.text + u'}';
        case Token::String: return u'\'' + t.text + u'\'';
        case Token::Number: return QString::number(t.number);
        default: return t.text;
        }
    }

    [[noreturn]] void fail(const QString& what) const { throw FormulaError(cur().pos, what, m_text); }

    void expectWord(const char* w)
    {
        if (!isWord(w))
            fail(QStringLiteral("se esperaba '%1' y se encontró %2").arg(QLatin1String(w), show(cur())));
        ++m_i;
    }
    void expectOp(const char* o)
    {
        if (!isOp(o))
            fail(QStringLiteral("se esperaba '%1' y se encontró %2").arg(QLatin1String(o), show(cur())));
        ++m_i;
    }

    // Deeper formulas are refused rather than risk the stack (parsing, evaluating and writing
    // SQL all walk the tree recursively). A level is one parenthesis (of a group or of a
    // function's arguments), one 'not', one '-' or one 'if' inside another.
    static constexpr int kMaxNesting = 200;
    static constexpr int kMaxDepth = 2000;   // the tree, long chains of 'or' and '+' included

    struct Nesting {
        // Counts a level for as long as the object lives, so every return path of the caller gives
        // it back. Siblings do not add up: (a) or (b) reaches level 1 twice, ((a)) reaches level
        // 2.
        explicit Nesting(Parser& p) : m_p(p)
        {
            if (++m_p.m_nesting > kMaxNesting)
                m_p.fail(QStringLiteral("fórmula demasiado anidada (más de %1 niveles)").arg(kMaxNesting));
        }
        ~Nesting() { --m_p.m_nesting; }
        Parser& m_p;
    };

    // Sets the depth of a finished node from its children, so it has to be called after they are
    // attached. It catches what Nesting does not see: a or b or c is read by a loop at one nesting
    // level, yet each operator pushes the tree so far one level down.
    FormulaNodePtr sized(FormulaNodePtr n)
    {
        int d = 0;
        for (const auto* c : {&n->a, &n->b, &n->c})
            if (*c)
                d = std::max(d, (*c)->depth);
        for (const auto& c : n->items)
            d = std::max(d, c->depth);
        n->depth = d + 1;
        if (n->depth > kMaxDepth)
            throw FormulaError(n->position,
                               QStringLiteral("fórmula demasiado larga (más de %1 operaciones seguidas)").arg(kMaxDepth),
                               m_text);
        return n;
    }

    FormulaNodePtr node(Kind k, int pos)
    {
        auto n = std::make_shared<FormulaNode>();
        n->kind = k;
        n->position = pos;
        return n;
    }

    FormulaNodePtr expr()
    {
        // The guard covers the whole if, so a chain of else if uses one level per link. Both
        // branches are full expressions: in if a then b else c or d, the or belongs to the else
        // part, which cannot be left out. Only expr() knows the word if, so as an operand of an
        // operator it needs parentheses.
        if (isWord("if")) {
            const Nesting nesting(*this);
            auto n = node(Kind::If, cur().pos);
            ++m_i;
            n->a = expr();
            expectWord("then");
            n->b = expr();
            expectWord("else");
            n->c = expr();
            return sized(n);
        }
        return orExpr();
    }

    FormulaNodePtr orExpr()
    {
        auto l = andExpr();
        // Each round makes the tree so far the left child of the new node, so a or b or c becomes
        // ((a or b) or c). The other operator loops below build their chains the same way.
        while (isWord("or")) {
            auto n = node(Kind::Or, cur().pos);
            ++m_i;
            n->a = l;
            n->b = andExpr();
            l = sized(n);
        }
        return l;
    }

    FormulaNodePtr andExpr()
    {
        auto l = notExpr();
        while (isWord("and")) {
            auto n = node(Kind::And, cur().pos);
            ++m_i;
            n->a = l;
            n->b = notExpr();
            l = sized(n);
        }
        return l;
    }

    FormulaNodePtr notExpr()
    {
        if (isWord("not")) {
            const Nesting nesting(*this);
            auto n = node(Kind::Not, cur().pos);
            ++m_i;
            n->a = notExpr();
            return sized(n);
        }
        return compare();
    }

    FormulaNodePtr compare()
    {
        auto l = sum();
        static const QStringList ops = {"=", "<>", "<", ">", "<=", ">="};
        // Takes one comparison and does not loop: in a < b < c the second < stays unread, and
        // parseAll() reports it as surplus text.
        if (cur().type == Token::Op && ops.contains(cur().text)) {
            auto n = node(Kind::Compare, cur().pos);
            n->op = cur().text;
            ++m_i;
            n->a = l;
            n->b = sum();
            return sized(n);
        }
        // A bracket after in starts a list, anything else a range that needs to. A list has at
        // least one item, which SqlWriter::list() counts on, since balanced() cannot join nothing.
        if (isWord("in")) {
            const int pos = cur().pos;
            ++m_i;
            if (isOp("[")) {
                ++m_i;
                auto n = node(Kind::List, pos);
                n->a = l;
                n->items.push_back(sum());
                while (isOp(",")) {
                    ++m_i;
                    n->items.push_back(sum());
                }
                expectOp("]");
                return sized(n);
            }
            auto n = node(Kind::Range, pos);
            n->a = l;
            n->b = sum();
            expectWord("to");
            n->c = sum();
            return sized(n);
        }
        return l;
    }

    // The & operator shares the level of + and -, and all group from the left: 10 - 4 - 3 is (10 -
    // 4) - 3, giving 3.
    FormulaNodePtr sum()
    {
        auto l = product();
        while (isOp("+") || isOp("-") || isOp("&")) {
            auto n = node(Kind::Arith, cur().pos);
            n->op = cur().text;
            ++m_i;
            n->a = l;
            n->b = product();
            l = sized(n);
        }
        return l;
    }

    FormulaNodePtr product()
    {
        auto l = unary();
        while (isOp("*") || isOp("/")) {
            auto n = node(Kind::Arith, cur().pos);
            n->op = cur().text;
            ++m_i;
            n->a = l;
            n->b = unary();
            l = sized(n);
        }
        return l;
    }

    FormulaNodePtr unary()
    {
        if (isOp("-")) {
            const Nesting nesting(*this);
            auto n = node(Kind::Negate, cur().pos);
            ++m_i;
            n->a = unary();
            return sized(n);
        }
        return primary();
    }

    FormulaNodePtr literal(const QVariant& v, int pos)
    {
        auto n = node(Kind::Literal, pos);
        n->value = v;
        return n;
    }

    FormulaNodePtr primary()
    {
        const Token t = cur();
        switch (t.type) {
        case Token::Field: {
            ++m_i;
            auto n = node(Kind::Field, t.pos);
            n->table = t.text;
            n->name = t.text2;
            return n;
        }
        case Token::Formula:
        case Token::Param: {
            ++m_i;
            auto n = node(t.type == Token::Formula ? Kind::FormulaRef : Kind::Parameter, t.pos);
            n->name = t.text;
            return n;
        }
        case Token::String: ++m_i; return literal(t.text, t.pos);
        case Token::Number: ++m_i; return literal(t.number, t.pos);
        case Token::Op:
            if (t.text == u'(') {
                const Nesting nesting(*this);
                ++m_i;
                auto e = expr();
                expectOp(")");
                return e;
            }
            break;
        case Token::Word: {
            if (t.text == u"true" || t.text == u"false") {
                ++m_i;
                return literal(t.text == u"true", t.pos);
            }
            if (t.text == u"cdate" || t.text == u"date" || t.text == u"datevalue")
                return dateCall();
            // A name added here also needs a branch in Evaluator::eval(), where a function not
            // matched before the end is treated as an upper-case call, and one in
            // SqlWriter::operand() if selections are to accept it.
            static const QStringList functions = {"trim", "ltrim", "rtrim", "ucase", "uppercase",
                                                  "totext", "val", "round", "choose"};
            if (functions.contains(t.text)) {
                const Nesting nesting(*this);
                ++m_i;
                auto n = node(Kind::Call, t.pos);
                n->name = t.text;
                expectOp("(");
                // The first argument is read before looking for a comma, so trim() with nothing
                // inside fails and items[0] exists in every Call node. SqlWriter and Evaluator
                // read it without checking.
                n->items.push_back(expr());
                while (isOp(",")) {
                    ++m_i;
                    n->items.push_back(expr());
                }
                expectOp(")");
                // The limits include the first argument: choose takes its index and up to 60
                // values, totext a value and a format, the rest one argument, so round({T.F}, 2)
                // is refused.
                const size_t most = n->name == u"totext" ? 2 : n->name == u"choose" ? 61 : 1;
                if (n->name == u"choose" && n->items.size() < 2)
                    throw FormulaError(t.pos, QStringLiteral("faltan argumentos para choose"), m_text);
                if (n->items.size() > most)
                    throw FormulaError(t.pos, QStringLiteral("demasiados argumentos para %1").arg(t.text), m_text);
                return sized(n);
            }
            static const QStringList specials = {"pagenumber", "totalpagecount", "printdate",
                                                 "currentdate", "recordnumber", "printtime",
                                                 "companyname", "chartmonth"};
            // These words stand without parentheses, and Evaluator asks the context for their
            // values. SqlWriter has no case for them, so a selection using printdate is refused.
            if (specials.contains(t.text)) {
                ++m_i;
                auto n = node(Kind::Special, t.pos);
                n->name = t.text;
                return n;
            }
            break;
        }
        default: break;
        }
        fail(QStringLiteral("se esperaba un campo, un texto, un número o una fecha y se encontró %1")
                 .arg(show(t)));
    }

    // cdate('dd/mm/yy'), date('dd/mm/yy') and cdate(y, m, d): always a constant date.
    FormulaNodePtr dateCall()
    {
        const int pos = cur().pos;
        ++m_i;
        expectOp("(");
        QDate d;
        if (cur().type == Token::String) {
            const Token s = cur();
            ++m_i;
            d = parseFormulaDate(s.text);
            if (!d.isValid())
                throw FormulaError(s.pos, QStringLiteral("fecha no válida '%1'").arg(s.text), m_text);
        } else {
            int parts[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                if (k > 0)
                    expectOp(",");
                if (cur().type != Token::Number)
                    fail(QStringLiteral("se esperaba un número de fecha"));
                const double v = cur().number;
                // Tested before the conversion below, because turning a double outside the range
                // of int into an int is undefined.
                if (!(v >= -100000 && v <= 100000))  // NaN too
                    throw FormulaError(pos, QStringLiteral("fecha no válida"), m_text);
                parts[k] = int(v);
                ++m_i;
            }
            d = QDate(vb::anioCuatroCifras(parts[0]), parts[1], parts[2]);
            if (!d.isValid())
                throw FormulaError(pos, QStringLiteral("fecha no válida"), m_text);
        }
        expectOp(")");
        return literal(d, pos);
    }

    const QString& m_text;
    std::vector<Token> m_t;
    size_t m_i = 0;
    int m_nesting = 0;
};

// Gathers the names the tree refers to directly; it does not look inside the formulas it finds. A
// field used twice is listed twice, while formula names are kept once, ignoring case, in the
// spelling met first.
void collect(const FormulaNodePtr& n, std::vector<FieldRef>& fields, QStringList& formulas)
{
    if (!n)
        return;
    if (n->kind == Kind::Field)
        fields.push_back({n->table, n->name});
    if (n->kind == Kind::FormulaRef && !formulas.contains(n->name, Qt::CaseInsensitive))
        formulas << n->name;
    collect(n->a, fields, formulas);
    collect(n->b, fields, formulas);
    collect(n->c, fields, formulas);
    for (const auto& i : n->items)
        collect(i, fields, formulas);
}

// ---- SQL ----

// A piece of SQL with the values of its "?" in the order they appear in it.
struct Sql {
    QString text;
    QVariantList values;
};

// `pattern` with %1..%9 replaced by the pieces' texts; the values follow the placeholders, so
// a piece written twice is bound twice.
Sql compose(const QString& pattern, std::initializer_list<const Sql*> args)
{
    // Inserted text is not scanned again, so a % inside a piece stays as it is. With (%1 >= %2 AND
    // %1 < %3) the values come out as those of pieces 1, 2, 1 and 3. A pattern may use only %1 up
    // to the number of pieces passed, as the index is not checked.
    Sql out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            const Sql& piece = **(args.begin() + (pattern[i + 1].digitValue() - 1));
            out.text += piece.text;
            out.values += piece.values;
            ++i;
        } else {
            out.text += pattern[i];
        }
    }
    return out;
}

// The number a value stands for: numbers as they are, text by the number it starts with
// (blanks skipped, a point as the decimal mark; 0 when none), as Val does.
double valueOfText(const QVariant& v)
{
    // The text ' 12.5 kg' gives 12.5, '12,5' gives 12 because the comma ends the match, and 'abc'
    // gives 0.
    if (v.typeId() != QMetaType::QString)
        return v.toDouble();
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?(\\d+(\\.\\d*)?|\\.\\d+))"));
    const auto m = lead.match(v.toString());
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Writes the tree as SQL: boolean() handles conditions, operand() handles values, and they call
// each other where one contains the other. Constants used as values go out as ? with the value in
// a list beside the text. Formula and context are held by reference and must outlive the writer.
class SqlWriter {
public:
    SqlWriter(const Formula& f, const SqlContext& ctx) : m_f(f), m_ctx(ctx) {}

    // The database reads a condition only so many levels of parentheses deep (a little over
    // 30 in its worst case); a selection that still nests deeper once written is refused here
    // with a message, not by the database with its own.
    static constexpr int kMaxSqlNesting = 25;

    SqlCondition run(bool value = false)
    {
        // The flag picks the entry point: operand() writes a lone field as its column, boolean()
        // as a yes/no test. Nesting is measured on the finished text, where the parentheses of
        // functions and CASE are visible too; the error concerns the whole formula, hence position
        // 1.
        Sql s = value ? operand(m_f.root()).sql : boolean(m_f.root());
        if (nesting(s.text) > kMaxSqlNesting)
            throw FormulaError(1,
                               QStringLiteral("selección demasiado anidada: más de %1 niveles de "
                                              "condiciones y funciones unas dentro de otras")
                                   .arg(kMaxSqlNesting),
                               m_f.text());
        SqlCondition out;
        out.sql = s.text;
        out.values = s.values;
        return out;
    }

private:
    [[noreturn]] void fail(const FormulaNodePtr& n, const QString& what) const
    {
        throw FormulaError(n->position, what, m_f.text());
    }

    Sql bind(const QVariant& v) const
    {
        Sql out{QStringLiteral("?"), {}};
        if (v.typeId() == QMetaType::QDate) {
            const QDate d = v.toDate();
            out.values << (m_ctx.dateValue ? m_ctx.dateValue(d) : QVariant(d.toString(Qt::ISODate)));
        } else if (v.typeId() == QMetaType::Bool) {
            out.values << (v.toBool() ? 1 : 0);
        } else if (v.typeId() == QMetaType::QString && !v.toString().isValidUtf16()) {
            // Half a character (a lone surrogate) is no text any row can hold; on its way to
            // the database it would become U+FFFD or '?' and match rows holding those. Bound
            // as NULL, every comparison with it selects nothing.
            out.values << QVariant();
        } else {
            out.values << v;
        }
        return out;
    }

    static Sql plain(const QString& text) { return Sql{text, {}}; }

    // A value operand: field, constant (bound) or arithmetic over them.
    struct Operand {
        // Stays empty for a constant date, whose bound value depends on the comparison around it:
        // the day itself or the day after. Whoever asks for an operand has to test isDate before
        // using sql.
        Sql sql;
        bool isDate = false;  // constant date: compared by day
        QDate date;
        bool isBool = false;
        bool boolValue = false;
        bool isField = false;
    };

    // An invalid QVariant from a callback means the name is unknown and becomes an error, so
    // callbacks have to return a valid value for each name they know. Nodes that are not constants
    // give an invalid value without an error.
    QVariant constant(const FormulaNodePtr& n)
    {
        switch (n->kind) {
        case Kind::Literal: return n->value;
        case Kind::FormulaRef: {
            QVariant v = m_ctx.formulaValue ? m_ctx.formulaValue(n->name) : QVariant();
            if (!v.isValid())
                fail(n, QStringLiteral("la fórmula {@%1} no existe").arg(n->name));
            return v;
        }
        case Kind::Parameter: {
            QVariant v = m_ctx.parameterValue ? m_ctx.parameterValue(n->name) : QVariant();
            if (!v.isValid())
                fail(n, QStringLiteral("el parámetro {?%1} no existe").arg(n->name));
            return v;
        }
        default: return QVariant();
        }
    }

    Operand operand(const FormulaNodePtr& n)
    {
        Operand o;
        switch (n->kind) {
        case Kind::Field:
            // The column callback has to be set: it is called without the check made for the other
            // callbacks.
            o.sql = plain(m_ctx.column(FieldRef{n->table, n->name}, n->position));
            o.isField = true;
            return o;
        case Kind::Literal:
        case Kind::FormulaRef:
        case Kind::Parameter: {
            const QVariant v = constant(n);
            if (v.typeId() == QMetaType::QDate) {
                o.isDate = true;
                o.date = v.toDate();
            } else if (v.typeId() == QMetaType::Bool) {
                o.isBool = true;
                o.boolValue = v.toBool();
            }
            if (!o.isDate)
                o.sql = bind(v);
            return o;
        }
        case Kind::Negate: {
            // A run of minus signs is written as one: an even number only makes the value a
            // number, as the minus does.
            FormulaNodePtr inner = n;
            int signs = 0;
            for (; inner->kind == Kind::Negate; inner = inner->a)
                ++signs;
            const Operand a = operand(inner);
            if (a.isDate)
                fail(n, QStringLiteral("operación no admitida con fechas en una selección"));
            o.sql = compose(signs % 2 ? QStringLiteral("(-%1)") : QStringLiteral("(%1 + 0)"), {&a.sql});
            return o;
        }
        case Kind::Call: {
            if (n->name == u"val" || n->name == u"round") {
                const Operand a = operand(n->items[0]);
                if (a.isDate)
                    fail(n, QStringLiteral("%1 no admite una fecha").arg(n->name));
                // For round, 2.5 is 0.5 away from its whole part, so 2 * ROUND(1.25) gives 2; 3.5
                // gives 2 * ROUND(1.75), that is 4. The operand is written four times there, and
                // compose() repeats its bound values as often. For val, COALESCE makes NULL count
                // as 0, as Evaluator does.
                if (n->name == u"val") {
                    // The number a text starts with, 0 when none, as a number.
                    o.sql = compose(QStringLiteral("COALESCE(CAST(%1 AS REAL), 0)"), {&a.sql});
                } else {
                    // To a whole number, a half to the even neighbour (2.5 gives 2, 3.5 gives 4).
                    o.sql = compose(QStringLiteral("(CASE WHEN ABS(%1 - CAST(%1 AS INTEGER)) = 0.5 "
                                                   "THEN 2 * ROUND(%1 / 2.0) ELSE ROUND(%1) END)"),
                                    {&a.sql});
                }
                return o;
            }
            // A run of trims and capitals: trimming or raising twice changes nothing, and the
            // order does not matter, so each is written once at most.
            bool left = false, right = false, upper = false;
            FormulaNodePtr inner = n;
            for (; inner->kind == Kind::Call && inner->name != u"val" && inner->name != u"round";
                 inner = inner->items[0]) {
                const QString& name = inner->name;
                if (name == u"trim")
                    left = right = true;
                else if (name == u"ltrim")
                    left = true;
                else if (name == u"rtrim")
                    right = true;
                else if (name == u"ucase" || name == u"uppercase")
                    upper = true;
                else
                    fail(inner, QStringLiteral("%1 no se admite en una selección").arg(name));
            }
            const Operand a = operand(inner);
            if (a.isDate)
                fail(n, QStringLiteral("operación no admitida con fechas en una selección"));
            QString pattern = left && right ? QStringLiteral("TRIM(%1)")
                              : left        ? QStringLiteral("LTRIM(%1)")
                              : right       ? QStringLiteral("RTRIM(%1)")
                                            : QStringLiteral("%1");
            if (upper)
                pattern = QStringLiteral("UPPER(") + pattern + u')';
            // For ltrim(ucase(rtrim({T.F}))) all three flags are set, and the column ends up
            // inside UPPER(TRIM(...)).
            o.sql = compose(pattern, {&a.sql});
            return o;
        }
        case Kind::If: {
            // A value chosen by a condition: CASE WHEN ... THEN ... ELSE ... END.
            const Sql cond = boolean(n->a);
            const Operand b = operand(n->b);
            const Operand c = operand(n->c);
            if (b.isDate || c.isDate)
                fail(n, QStringLiteral("una fecha constante no puede ser el valor de 'if' en una selección"));
            o.sql = compose(QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)"), {&cond, &b.sql, &c.sql});
            return o;
        }
        case Kind::Arith: {
            const Operand a = operand(n->a);
            const Operand b = operand(n->b);
            if (a.isDate || b.isDate)
                fail(n, QStringLiteral("operación no admitida con fechas en una selección"));
            // The operator goes straight into the text, which works because the parser builds
            // Arith only from +, -, &, * and /. The outer parentheses keep the tree's grouping
            // whatever precedence the database has.
            const QString op = (n->op == u"&") ? QStringLiteral("||") : n->op;
            o.sql = compose(QStringLiteral("(%1 ") + op + QStringLiteral(" %2)"), {&a.sql, &b.sql});
            return o;
        }
        // Conditions used as values end here, as do the special words: ({T.A} = 1) = true is
        // refused.
        default:
            fail(n, QStringLiteral("se esperaba un valor"));
        }
    }

    // col op date, comparing whole days so that stored times do not matter.
    Sql compareDate(const Sql& col, const QString& op, const QDate& d)
    {
        // For 31/12/2024, = becomes >= 31/12/2024 and < 01/01/2025, <= becomes < 01/01/2025, and >
        // becomes >= 01/01/2025. A row stamped 31/12/2024 18:30 therefore counts as that day. The
        // last return serves >=.
        const Sql day = bind(d);
        const Sql next = bind(d.addDays(1));
        if (op == u"=")
            return compose(QStringLiteral("(%1 >= %2 AND %1 < %3)"), {&col, &day, &next});
        if (op == u"<>")
            return compose(QStringLiteral("NOT (%1 >= %2 AND %1 < %3)"), {&col, &day, &next});
        if (op == u"<")
            return compose(QStringLiteral("(%1 < %2)"), {&col, &day});
        if (op == u"<=")
            return compose(QStringLiteral("(%1 < %2)"), {&col, &next});
        if (op == u">")
            return compose(QStringLiteral("(%1 >= %2)"), {&col, &next});
        return compose(QStringLiteral("(%1 >= %2)"), {&col, &day});
    }

    static QString flip(const QString& op)
    {
        if (op == u"<") return QStringLiteral(">");
        if (op == u">") return QStringLiteral("<");
        if (op == u"<=") return QStringLiteral(">=");
        if (op == u">=") return QStringLiteral("<=");
        return op;
    }

    static bool holds(int c, const QString& op)
    {
        if (op == u"=") return c == 0;
        if (op == u"<>") return c != 0;
        if (op == u"<") return c < 0;
        if (op == u">") return c > 0;
        if (op == u"<=") return c <= 0;
        return c >= 0;
    }

    Sql comparison(const FormulaNodePtr& n)
    {
        Operand a = operand(n->a);
        Operand b = operand(n->b);
        QString op = n->op;
        if (a.isBool && b.isBool) // two constants: known now
            return plain(holds(int(a.boolValue) - int(b.boolValue), op) ? QStringLiteral("(1 = 1)")
                                                                         : QStringLiteral("(1 = 0)"));
        // Moves a constant date or boolean to the right so that the branches below look at one
        // side only: date('01/02/24') <= {T.F} goes on as {T.F} >= that date. A date on the left
        // after the swap means the right side was a date as well.
        if (a.isDate || a.isBool) {
            std::swap(a, b);
            op = flip(op);
        }
        if (a.isDate)
            fail(n, QStringLiteral("comparación entre dos fechas constantes"));
        if (b.isDate)
            return compareDate(a.sql, op, b.date);
        if (b.isBool && (op == u"=" || op == u"<>")) {
            // Booleans test as non-zero, whatever the stored true is.
            const bool wantTrue = (op == u"=") == b.boolValue;
            return compose(wantTrue ? QStringLiteral("(COALESCE(%1, 0) <> 0)")
                                    : QStringLiteral("(COALESCE(%1, 0) = 0)"),
                           {&a.sql});
        }
        return compose(QStringLiteral("(%1 ") + op + QStringLiteral(" %2)"), {&a.sql, &b.sql});
    }

    Sql range(const FormulaNodePtr& n)
    {
        const Operand v = operand(n->a);
        if (v.isDate)
            fail(n, QStringLiteral("el valor de 'in' no puede ser una fecha constante"));
        const Operand lo = operand(n->b);
        const Operand hi = operand(n->c);
        // An upper date is bound as the following day and compared with <, so a range to
        // 31/01/2024 takes in all of that day, whatever time is stored. Other upper ends are
        // included with <=.
        const Sql low = lo.isDate ? bind(lo.date) : lo.sql;
        const Sql high = hi.isDate ? bind(hi.date.addDays(1)) : hi.sql;
        // A text range from '' holds every code up to the upper end, a row without any code
        // (NULL) too: an empty from box means "from the start".
        if (!hi.isDate && isEmptyText(n->b))
            return compose(QStringLiteral("(%1 IS NULL OR %1 <= %2)"), {&v.sql, &high});
        return compose(hi.isDate ? QStringLiteral("(%1 >= %2 AND %1 < %3)")
                                 : QStringLiteral("(%1 >= %2 AND %1 <= %3)"),
                       {&v.sql, &low, &high});
    }

    bool isEmptyText(const FormulaNodePtr& n)
    {
        if (n->kind != Kind::Literal && n->kind != Kind::FormulaRef && n->kind != Kind::Parameter)
            return false;
        const QVariant v = constant(n);
        return v.typeId() == QMetaType::QString && v.toString().isEmpty();
    }

    Sql list(const FormulaNodePtr& n)
    {
        const Operand v = operand(n->a);
        std::vector<Sql> parts;
        parts.reserve(n->items.size());
        for (const auto& item : n->items) {
            const Operand o = operand(item);
            // A list becomes one equality per item joined by OR, with date items in the whole-day
            // form. The tested value is written again each time, along with its bound values.
            parts.push_back(o.isDate ? compareDate(v.sql, QStringLiteral("="), o.date)
                                     : compose(QStringLiteral("(%1 = %2)"), {&v.sql, &o.sql}));
        }
        return balanced(parts, 0, parts.size(), QStringLiteral("(%1 OR %2)"));
    }

    Sql boolean(const FormulaNodePtr& n)
    {
        switch (n->kind) {
        case Kind::And:
        case Kind::Or: {
            // A run of the same operator, however the formula groups it, is written as a
            // balanced tree: a long chain nested one inside the next would go deeper than the
            // database reads ("a or b or c ..." with a few hundred terms).
            std::vector<FormulaNodePtr> terms;
            std::vector<FormulaNodePtr> pending{n};
            while (!pending.empty()) {
                FormulaNodePtr t = pending.back();
                pending.pop_back();
                // The right child is pushed first so that the left one is taken first and the
                // terms keep the formula's order: ((a or b) or c) comes out as a, b, c. An and
                // inside an or ends the run there and is written by its own call to boolean().
                if (t->kind == n->kind) {
                    pending.push_back(t->b);
                    pending.push_back(t->a);
                } else {
                    terms.push_back(t);
                }
            }
            std::vector<Sql> parts;
            parts.reserve(terms.size());
            for (const auto& t : terms)
                parts.push_back(boolean(t));
            return balanced(parts, 0, parts.size(),
                            n->kind == Kind::And ? QStringLiteral("(%1 AND %2)")
                                                 : QStringLiteral("(%1 OR %2)"));
        }
        case Kind::Not: {
            // "not not x" is x: only an odd run of 'not' is written.
            FormulaNodePtr inner = n;
            int nots = 0;
            for (; inner->kind == Kind::Not; inner = inner->a)
                ++nots;
            const Sql s = boolean(inner);
            return nots % 2 ? compose(QStringLiteral("(NOT %1)"), {&s}) : s;
        }
        case Kind::Compare: return comparison(n);
        case Kind::Range: return range(n);
        case Kind::List: return list(n);
        case Kind::Literal:
            if (n->value.typeId() == QMetaType::Bool)
                return plain(n->value.toBool() ? QStringLiteral("(1 = 1)") : QStringLiteral("(1 = 0)"));
            break;
        case Kind::Field:
            // A yes/no field on its own: "{EtiArt.EtiPun}".
            return plain(QStringLiteral("(COALESCE(%1, 0) <> 0)")
                             .arg(m_ctx.column(FieldRef{n->table, n->name}, n->position)));
        case Kind::FormulaRef:
        case Kind::Parameter: {
            const QVariant v = constant(n);
            return plain(isTrue(v) ? QStringLiteral("(1 = 1)") : QStringLiteral("(1 = 0)"));
        }
        // Arithmetic, function calls and if are refused as conditions of their own, though
        // Evaluator would test their value with isTrue() inside an and, or or not.
        default: break;
        }
        fail(n, QStringLiteral("se esperaba una condición"));
    }

    // parts[from, to) joined by `pattern` two by two, the first half on the left.
    static Sql balanced(const std::vector<Sql>& parts, size_t from, size_t to, const QString& pattern)
    {
        // An odd part goes to the left half: three parts give ((p0 OR p1) OR p2). Depth grows with
        // the logarithm of the count, 9 levels for 300 parts instead of 299. The span must hold at
        // least one part, as an empty one would recurse without end.
        if (to - from == 1)
            return parts[from];
        const size_t middle = from + (to - from + 1) / 2;
        const Sql left = balanced(parts, from, middle, pattern);
        const Sql right = balanced(parts, middle, to, pattern);
        return compose(pattern, {&left, &right});
    }

    // Levels of parentheses in the written condition, names in brackets aside.
    static int nesting(const QString& sql)
    {
        // Function parentheses count like grouping ones: UPPER(TRIM(x)) has two levels. Text
        // constants cannot upset the count, because they are bound and show up only as ?.
        int depth = 0, most = 0;
        bool inName = false;
        for (const QChar c : sql) {
            if (inName)
                inName = c != u']';
            else if (c == u'[')
                inName = true;
            else if (c == u'(')
                most = std::max(most, ++depth);
            else if (c == u')')
                --depth;
        }
        return most;
    }

    const Formula& m_f;
    const SqlContext& m_ctx;
};

// ---- evaluation ----

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Long:
        return true;
    default: return false;
    }
}

// The order of the tests decides mixed types. One number makes both sides numbers, so an empty
// value equals 0 there; next, one date makes both sides whole days, with times ignored; then one
// boolean makes it a truth test. The rest is compared as text, without regard to case. Only the
// sign of the result has a meaning.
int compareValues(const QVariant& a, const QVariant& b)
{
    if (a.isNull() && b.isNull())
        return 0;
    if (isNumber(a) || isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime
        || b.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDateTime) {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return int(isTrue(a)) - int(isTrue(b));
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

// Whether an operator or function name is the given one: the size first, then the characters
// (a name of a few letters, compared in line).
template <size_t N>
Q_ALWAYS_INLINE bool is(const QString& s, const char16_t (&literal)[N])
{
    if (s.size() != qsizetype(N - 1))
        return false;
    const QChar* c = s.constData();
    for (size_t i = 0; i + 1 < N; ++i)
        if (c[i].unicode() != literal[i])
            return false;
    return true;
}

// Computes the formula's value from the context's callbacks. Unlike SqlWriter it does not fail on
// a missing formula or parameter callback: the name gives an invalid QVariant, which the operators
// then take as empty, 0 or false.
class Evaluator {
public:
    Evaluator(const Formula& f, const EvalContext& ctx) : m_f(f), m_ctx(ctx) {}

    QVariant eval(const FormulaNodePtr& n)
    {
        switch (n->kind) {
        case Kind::Literal: return n->value;
        case Kind::Field: return m_ctx.field ? m_ctx.field(FieldRef{n->table, n->name}) : QVariant();
        case Kind::FormulaRef: return m_ctx.formula ? m_ctx.formula(n->name) : QVariant();
        case Kind::Parameter: return m_ctx.parameter ? m_ctx.parameter(n->name) : QVariant();
        case Kind::Special: return m_ctx.special ? m_ctx.special(n->name) : QVariant();
        case Kind::Not: return !isTrue(eval(n->a));
        // The right side is evaluated only when the left one has not settled the result, so its
        // callbacks may not run at all.
        case Kind::And: return isTrue(eval(n->a)) && isTrue(eval(n->b));
        case Kind::Or: return isTrue(eval(n->a)) || isTrue(eval(n->b));
        case Kind::Negate: return -eval(n->a).toDouble();
        case Kind::If: return isTrue(eval(n->a)) ? eval(n->b) : eval(n->c);
        case Kind::Compare: {
            const QVariant a = eval(n->a), b = eval(n->b);
            const int c = compareValues(a, b);
            if (is(n->op, u"=")) return c == 0;
            if (is(n->op, u"<>")) return c != 0;
            if (is(n->op, u"<")) return c < 0;
            if (is(n->op, u">")) return c > 0;
            if (is(n->op, u"<=")) return c <= 0;
            return c >= 0;
        }
        case Kind::Range: {
            const QVariant v = eval(n->a);
            // Both ends belong to the range. For dates this matches the SQL form, because
            // compareValues() drops the time: 31/01/2024 18:30 is still inside a range to
            // 31/01/2024.
            return compareValues(v, eval(n->b)) >= 0 && compareValues(v, eval(n->c)) <= 0;
        }
        case Kind::List: {
            const QVariant v = eval(n->a);
            for (const auto& i : n->items)
                if (compareValues(v, eval(i)) == 0)
                    return true;
            return false;
        }
        case Kind::Call: {
            const QVariant v = eval(n->items[0]);
            if (is(n->name, u"choose")) {
                // The argument the first one numbers (1 the second argument); none outside.
                const double i = valueOfText(v);
                // Written as a negation so that NaN is refused too. In choose(2, 'a', 'b') items
                // has three entries, so 2 < 3 passes and items[2] is 'b'; an index of 3 gives
                // nothing, and 2.7 is cut to 2. Only the chosen value is evaluated.
                if (!(i >= 1 && i < double(n->items.size())))
                    return {};
                return eval(n->items[size_t(i)]);
            }
            if (is(n->name, u"val"))
                return v.isNull() ? 0.0 : valueOfText(v);
            if (is(n->name, u"round"))
                return std::nearbyint(valueOfText(v));  // the default rounding: half to even
            if (is(n->name, u"totext"))
                return written(v, n->items.size() > 1 ? eval(n->items[1]).toString() : QString());
            const QString text = written(v, QString());
            if (is(n->name, u"trim"))
                return text.trimmed();
            if (is(n->name, u"ltrim"))
                return QString(text).remove(QRegularExpression(QStringLiteral("^\\s+")));
            if (is(n->name, u"rtrim"))
                return QString(text).remove(QRegularExpression(QStringLiteral("\\s+$")));
            return text.toUpper();
        }
        case Kind::Arith: {
            const QVariant a = eval(n->a), b = eval(n->b);
            // One text operand turns + into joining, while & joins whatever the types: 1 + 2 is 3,
            // 'A' + 'B' is AB. This is tested before the date case, so a date plus a text is
            // joined as well.
            const bool text = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
            if (is(n->op, u"&") || (is(n->op, u"+") && text))
                return written(a, QString()) + written(b, QString());
            if (a.typeId() == QMetaType::QDate && (is(n->op, u"+") || is(n->op, u"-"))) {
                // Beyond any calendar date: no date (an empty field), not a wrapped number.
                const double days = b.toDouble();
                // The negated test also catches NaN, which has no meaning as a qint64. A fraction
                // of a day is dropped, so + 1.9 adds one day.
                if (!(std::fabs(days) <= 3.7e6))
                    return QDate();
                return a.toDate().addDays(is(n->op, u"+") ? qint64(days) : -qint64(days));
            }
            const double x = a.toDouble(), y = b.toDouble();
            if (is(n->op, u"+")) return x + y;
            if (is(n->op, u"-")) return x - y;
            if (is(n->op, u"*")) return x * y;
            // A zero divisor gives 0 rather than infinity or NaN.
            return y == 0 ? 0.0 : x / y;
        }
        }
        return QVariant();
    }

private:
    QString written(const QVariant& v, const QString& format) const
    {
        return m_ctx.format ? m_ctx.format(v, format) : formatForReport(v, format);
    }

    const Formula& m_f;
    const EvalContext& m_ctx;
};

}  // namespace

Formula Formula::parse(const QString& text)
{
    Formula f;
    // Stored before reading, because the Lexer and the Parser refer to this copy and errors quote
    // it. Blank text is no error: the root stays unset, which collect() accepts.
    f.m_text = text;
    if (text.trimmed().isEmpty())
        return f;
    Lexer lx(f.m_text);
    Parser p(f.m_text, lx.run());
    f.m_root = p.parseAll();
    return f;
}

std::vector<FieldRef> Formula::fields() const
{
    std::vector<FieldRef> out;
    QStringList dummy;
    collect(m_root, out, dummy);
    return out;
}

QStringList Formula::formulaNames() const
{
    std::vector<FieldRef> dummy;
    QStringList out;
    collect(m_root, dummy, out);
    return out;
}

// The formula has to be a condition. An empty one gives a default SqlCondition without text, so
// callers have to check for that before placing it in a statement.
SqlCondition compileToSql(const Formula& f, const SqlContext& ctx)
{
    if (f.isEmpty())
        return {};
    SqlWriter w(f, ctx);
    return w.run();
}

// Takes the formula as a value instead: 'A' & {T.F} is accepted here and refused by
// compileToSql().
SqlCondition compileValueToSql(const Formula& f, const SqlContext& ctx)
{
    if (f.isEmpty())
        return {};
    SqlWriter w(f, ctx);
    return w.run(true);
}

QVariant evaluate(const Formula& f, const EvalContext& ctx)
{
    if (f.isEmpty())
        return QVariant();
    Evaluator e(f, ctx);
    return e.eval(f.root());
}

// Text is false when blank, 0 or the word false in any case, and true otherwise, so '0.0' and 'no'
// are true. SqlWriter uses this too for a formula or parameter standing alone as a condition.
bool isTrue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return !s.isEmpty() && s.compare(u"false", Qt::CaseInsensitive) != 0 && s != u"0";
    }
    return v.toBool();
}

// Makes a constant that the Lexer reads back as the same text: d'or becomes 'd''or'. Without the
// doubling, the inner quote would end the constant early.
QString formulaLiteral(const QString& text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

QDate parseFormulaDate(const QString& text)
{
    // The day comes first, so 24-03-05 is the 24th of March. ISO text such as 2024-03-05 starts
    // with four digits, does not match and goes to the fallback.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        const QDate iso = QDate::fromString(text.trimmed(), Qt::ISODate);
        return iso;
    }
    int y = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        y = vb::anioCuatroCifras(y);
    // Impossible dates such as 31/02/2024 fit the pattern but give an invalid QDate, as does text
    // in neither form; callers have to test isValid(), as dateCall() does.
    return QDate(y, m.captured(2).toInt(), m.captured(1).toInt());
}

}  // namespace report
