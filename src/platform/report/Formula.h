#pragma once
// The formula language of report definitions and report requests: record selection formulas
// ("{Cabece.CabSer} in 'A' to 'B' and {Cabece.CabFec} in cdate('01/01/25') to cdate('31/12/25')"),
// suppression conditions, computed items and the named formulas a caller sets ("'S'").
//
// A formula is parsed once into a tree. The tree is either compiled to a SQL condition with
// every literal bound as a parameter (the selection formula never reaches SQL as text), or
// evaluated in memory against one row of the report.
//
// Grammar (keywords without regard to case):
//   expr    := 'if' expr 'then' expr 'else' expr | or
//   or      := and ('or' and)*
//   and     := not ('and' not)*
//   not     := 'not' not | compare
//   compare := sum [ ('=' | '<>' | '<' | '>' | '<=' | '>=') sum
//                  | 'in' sum 'to' sum | 'in' '[' sum (',' sum)* ']' ]
//   sum     := product (('+' | '-' | '&') product)*
//   product := unary (('*' | '/') unary)*
//   unary   := '-' unary | primary
//   primary := {Table.Field} | {@Formula} | {?Parameter} | 'text' | "text" | number
//            | true | false | cdate(text) | cdate(y, m, d) | date(...) | special
//            | trim(x) | ltrim(x) | rtrim(x) | ucase(x) | totext(x [, 'vb format'])
//            | val(x)    the number a text starts with (0 when none; a null field gives 0)
//            | round(x)  to a whole number, a half to the even neighbour
//            | choose(n, x1, x2 ...)  the n-th x (a month by its number out of the twelve
//                        monthly fields); no value when n is outside; not in a selection
//            | '(' expr ')'
//   special := PageNumber | TotalPageCount | PrintDate | RecordNumber | CompanyName
//            | ChartMonth  the month a chart item is drawing (Definition.h)
// Strings take their own quote doubled inside ('O''Brien').
// Up to 200 levels of parentheses, function arguments, 'not', '-' and 'if' nest inside each
// other; a selection compiled to SQL must also stay within what the database reads (25 levels
// of conditions and functions really nested; parentheses that only group, runs of one
// operator and repeated 'not' or '-' do not count).

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace report {

// A formula that cannot be read. `position` is 1-based within the formula text.
class FormulaError : public std::runtime_error {
public:
    FormulaError(int position, const QString& detail, const QString& formula);
    int position() const { return m_position; }
    QString detail() const { return m_detail; }
    // "Error en la fórmula (posición 12): se esperaba 'to'."
    QString message() const;

private:
    int m_position;
    QString m_detail;
    QString m_formula;
};

struct FormulaNode {
    enum class Kind {
        Field,       // table, name
        FormulaRef,  // name
        Parameter,   // name
        Special,     // name (PageNumber ...)
        Literal,     // value (QString, double, bool, QDate)
        Not,         // a
        Negate,      // a
        And,         // a, b
        Or,          // a, b
        Compare,     // op, a, b
        Range,       // a in b to c
        List,        // a in [items]
        Arith,       // op, a, b
        If,          // a then b else c
        Call,        // name(items): trim, ltrim, rtrim, ucase, totext
    };
    Kind kind = Kind::Literal;
    QString table;
    QString name;
    QString op;
    QVariant value;
    int position = 0;
    int depth = 1;  // levels of the tree below and including this node
    std::shared_ptr<FormulaNode> a, b, c;
    std::vector<std::shared_ptr<FormulaNode>> items;
};
using FormulaNodePtr = std::shared_ptr<FormulaNode>;

// A field reference as written in a formula: table and field as the writer spelled them.
struct FieldRef {
    QString table;
    QString field;
    QString key() const { return table + u'.' + field; }
};

class Formula {
public:
    Formula() = default;
    // Parses; throws FormulaError. Blank text gives an empty formula (selects everything).
    static Formula parse(const QString& text);

    bool isEmpty() const { return !m_root; }
    const QString& text() const { return m_text; }
    const FormulaNodePtr& root() const { return m_root; }
    // Every {T.F} the formula names, in order of appearance.
    std::vector<FieldRef> fields() const;
    // Every {@Name} the formula names.
    QStringList formulaNames() const;

private:
    QString m_text;
    FormulaNodePtr m_root;
};

// --- SQL compilation ------------------------------------------------------------------------

struct SqlCondition {
    QString sql;          // "" for an empty formula
    QVariantList values;  // one per '?' in sql, in order
};

struct SqlContext {
    // Returns the SQL expression of a field (already quoted) and whether it holds booleans;
    // throws FormulaError for a field the report does not have.
    std::function<QString(const FieldRef& ref, int position)> column;
    // Value of a named formula or parameter used inside a selection (bound, never spliced).
    std::function<QVariant(const QString& name)> formulaValue;
    std::function<QVariant(const QString& name)> parameterValue;
    // How a date is written into a bound parameter; ISO "yyyy-MM-dd" when unset.
    std::function<QVariant(const QDate& d)> dateValue;
};

// Compiles a selection formula to a SQL condition. Throws FormulaError when the formula uses
// something that has no meaning in a record selection (page numbers, arithmetic on text ...).
SqlCondition compileToSql(const Formula& f, const SqlContext& ctx);
// The same for a value (an amount to order the rows by).
SqlCondition compileValueToSql(const Formula& f, const SqlContext& ctx);

// --- Evaluation -----------------------------------------------------------------------------

struct EvalContext {
    std::function<QVariant(const FieldRef& ref)> field;
    std::function<QVariant(const QString& name)> formula;
    std::function<QVariant(const QString& name)> parameter;
    std::function<QVariant(const QString& name)> special;
    // The text totext, trim and '&' make of a value in a format ("" for none); formatForReport
    // when unset. A report run gives one that keeps each format read once, as its items do.
    std::function<QString(const QVariant& v, const QString& format)> format;
};

QVariant evaluate(const Formula& f, const EvalContext& ctx);
// Truth of a value the way a suppression condition reads it (null/empty/0/false are false).
bool isTrue(const QVariant& v);

// Writes a text as a quoted formula literal, doubling quotes inside: O'Brien -> 'O''Brien'.
// Callers that build selection formulas from box texts use this for every value.
QString formulaLiteral(const QString& text);

// "dd/mm/yy" or "dd/mm/yyyy" to a date, two-digit years as the rest of the program reads them.
QDate parseFormulaDate(const QString& text);

}  // namespace report
