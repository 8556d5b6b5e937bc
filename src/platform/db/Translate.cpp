// Jet SQL, as the callers write it, into the SQLite dialect.
//
//   DELETE * FROM t / DELETE t.* FROM t  -> DELETE FROM t
//   True / False                         -> -1 / 0
//   #12/31/2099#                         -> the day number (month first, as Jet reads it)
//   "text"                               -> 'text' (Jet reads double quotes as text)
//   a & b                                -> a || b
//   DISTINCTROW                          -> DISTINCT
//   UPDATE ... (execute)                 -> UPDATE OR IGNORE: a row that cannot change keeps
//                                           its value and the statement goes on
//   SELECT ... INTO t FROM ...           -> create t from the result's columns, then fill it
//   INSERT INTO [file].[t] SELECT ...    -> the file is attached for the statement
//   ALTER TABLE t DROP/ADD COLUMN c      -> the definition services
// LIKE keeps its Jet wildcards: the like() of every connection understands them.

#include "platform/db/Internal.h"

#include "platform/db/Values.h"

#include <QDateTime>
#include <QRegularExpression>

#include <deque>

namespace dao::detail {

namespace {

// A token: its characters as written (a view of the statement's text), or what replaces them
// (a literal, or a text of the translation's own, kept in Tokens::owned).
struct Tok {
    enum Type { Word, String, Ident, Number, Punct, Space, Other } type = Other;
    QStringView text;
};

struct Tokens {
    QList<Tok> list;
    std::deque<QString> owned; // the texts made for tokens: their places never move
    QStringView own(QString s)
    {
        owned.push_back(std::move(s));
        return owned.back();
    }
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

QString dateLiteral(QStringView inside)
{
    static const QRegularExpression us(QStringLiteral(
        "^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2,4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    static const QRegularExpression iso(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    QRegularExpressionMatch x = us.match(inside);
    if (x.hasMatch()) {
        m = x.captured(1).toInt();
        d = x.captured(2).toInt();
        y = x.captured(3).toInt();
        if (x.captured(3).size() <= 2)
            y += y < 30 ? 2000 : 1900;
    } else if ((x = iso.match(inside)).hasMatch()) {
        y = x.captured(1).toInt();
        m = x.captured(2).toInt();
        d = x.captured(3).toInt();
    } else {
        return {};
    }
    hh = x.captured(4).toInt();
    mm = x.captured(5).toInt();
    ss = x.captured(6).toInt();
    const QDateTime dt(QDate(y, m, d), QTime(hh, mm, ss));
    if (!dt.isValid())
        return {};
    return QString::number(toOleDate(dt), 'g', 17);
}

// The statement's tokens, each a view of its characters where they stand as they are written
// in SQLite's dialect too (most of a statement): only double-quoted texts and dates are made
// anew. Blanks become one space.
void tokenize(const QString &sql, Tokens &into)
{
    QList<Tok> &out = into.list;
    const QStringView all(sql);
    const qsizetype n = sql.size();
    out.reserve(n / 3 + 1);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        Tok t;
        if (c.isSpace()) {
            qsizetype j = i;
            while (j < n && sql.at(j).isSpace())
                ++j;
            t = {Tok::Space, u" "};
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // The closing quote: a doubled one stands for itself.
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            if (j >= n)
                DaoError::raise(err::SyntaxError, {sql});
            if (c == QLatin1Char('\'')) {
                // Written in single quotes already, doubled ones and all.
                t = {Tok::String, all.mid(i, j - i + 1)};
            } else {
                QString value;
                value.reserve(j - i + 1);
                value += QLatin1Char('\'');
                for (qsizetype k = i + 1; k < j; ++k) {
                    const QChar v = sql.at(k);
                    if (v == c) // the first of a doubled pair
                        ++k;
                    if (v == QLatin1Char('\''))
                        value += QLatin1Char('\'');
                    value += v;
                }
                value += QLatin1Char('\'');
                t = {Tok::String, into.own(std::move(value))};
            }
            i = j + 1;
        } else if (c == QLatin1Char('[')) {
            const qsizetype j = sql.indexOf(QLatin1Char(']'), i + 1);
            if (j < 0)
                DaoError::raise(err::SyntaxError, {sql});
            t = {Tok::Ident, all.mid(i, j - i + 1)};
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            const qsizetype j = sql.indexOf(QLatin1Char('#'), i + 1);
            QString lit = j > i ? dateLiteral(all.mid(i + 1, j - i - 1)) : QString();
            if (lit.isEmpty())
                DaoError::raise(err::SyntaxError, {sql});
            t = {Tok::Number, into.own(std::move(lit))};
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('.')))
                ++j;
            t = {Tok::Number, all.mid(i, j - i)};
            i = j;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            t = {Tok::Word, all.mid(i, j - i)};
            i = j;
        } else {
            // <>, <=, >=, != and || are one token each.
            const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
            const bool pair = (c == QLatin1Char('<') && (next == QLatin1Char('>') ||
                                                         next == QLatin1Char('='))) ||
                              ((c == QLatin1Char('>') || c == QLatin1Char('!')) &&
                               next == QLatin1Char('=')) ||
                              (c == QLatin1Char('|') && next == QLatin1Char('|'));
            t = {Tok::Punct, all.mid(i, pair ? 2 : 1)};
            i += pair ? 2 : 1;
        }
        out.append(t);
    }
}

template <size_t N> bool is(const Tok &t, const char (&word)[N])
{
    return t.type == Tok::Word && t.text.size() == qsizetype(N - 1) &&
           t.text.compare(QLatin1String(word, N - 1), Qt::CaseInsensitive) == 0;
}

QString unbracket(QStringView s)
{
    if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']')))
        return s.mid(1, s.size() - 2).toString();
    if (s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return s.mid(1, s.size() - 2).toString();
    return s.toString();
}

QString join(const QList<Tok> &toks)
{
    qsizetype size = 0;
    for (const Tok &t : toks)
        size += t.text.size();
    QString s;
    s.reserve(size);
    for (const Tok &t : toks)
        s += t.text;
    return s.trimmed();
}

// Indexes of the tokens that are not blanks.
QList<int> solid(const QList<Tok> &toks)
{
    QList<int> idx;
    idx.reserve(toks.size());
    for (int i = 0; i < toks.size(); ++i)
        if (toks[i].type != Tok::Space)
            idx << i;
    return idx;
}

FieldDef fieldFromJetType(const QString &name, const QList<Tok> &toks, const QList<int> &s,
                          int from)
{
    QString decl;
    for (int k = from; k < s.size(); ++k) {
        const Tok &t = toks[s[k]];
        if (is(t, "NOT") || is(t, "NULL") || is(t, "DEFAULT") || is(t, "CONSTRAINT"))
            break;
        decl += t.text;
    }
    FieldDef f(name, FieldType::Text, 255);
    const QString upper = decl.toUpper();
    if (upper == QLatin1String("COUNTER") || upper == QLatin1String("AUTOINCREMENT")) {
        f = FieldDef::counter(name);
    } else if (upper == QLatin1String("TEXT") || upper == QLatin1String("CHAR") ||
               upper == QLatin1String("VARCHAR")) {
        f.type = FieldType::Text;
        f.size = 255;
    } else {
        int size = 0;
        f.type = fieldTypeFromDecl(decl, &size);
        f.size = size;
    }
    for (int k = from; k + 1 < s.size(); ++k) {
        if (is(toks[s[k]], "NOT") && is(toks[s[k + 1]], "NULL"))
            f.required = true;
    }
    return f;
}

} // namespace

Translated translateSql(const QString &jet, bool forExecute, bool failOnError)
{
    Tokens tokens;
    tokenize(jet, tokens);
    QList<Tok> &toks = tokens.list;
    // Word-level rewrites.
    for (int i = 0; i < toks.size(); ++i) {
        Tok &t = toks[i];
        if (is(t, "TRUE")) {
            t = {Tok::Number, u"-1"};
        } else if (is(t, "FALSE")) {
            t = {Tok::Number, u"0"};
        } else if (is(t, "DISTINCTROW")) {
            t.text = u"DISTINCT";
        } else if (t.type == Tok::Punct && t.text == QLatin1String("&")) {
            t.text = u"||";
        }
    }
    Translated out;
    QList<int> s = solid(toks);
    if (s.isEmpty())
        DaoError::raise(err::SyntaxError, {jet});

    // DELETE * FROM / DELETE t.* FROM
    if (is(toks[s[0]], "DELETE")) {
        int k = 1;
        while (k < s.size() && !is(toks[s[k]], "FROM")) {
            toks[s[k]].text = {};
            ++k;
        }
    }
    // ALTER TABLE t DROP [COLUMN] c / ADD [COLUMN] c type
    if (s.size() >= 5 && is(toks[s[0]], "ALTER") && is(toks[s[1]], "TABLE")) {
        out.target = unbracket(toks[s[2]].text);
        int k = 3;
        const bool drop = is(toks[s[k]], "DROP");
        const bool add = is(toks[s[k]], "ADD");
        if (drop || add) {
            ++k;
            if (k < s.size() && is(toks[s[k]], "COLUMN"))
                ++k;
            if (k < s.size()) {
                out.column = unbracket(toks[s[k]].text);
                if (drop) {
                    out.kind = Translated::AlterDropColumn;
                    return out;
                }
                out.kind = Translated::AlterAddColumn;
                out.newField = fieldFromJetType(out.column, toks, s, k + 1);
                return out;
            }
        }
    }
    // SELECT ... INTO t FROM ...
    if (is(toks[s[0]], "SELECT")) {
        int depth = 0;
        for (int k = 1; k < s.size(); ++k) {
            const Tok &t = toks[s[k]];
            if (t.text == QLatin1String("("))
                ++depth;
            else if (t.text == QLatin1String(")"))
                --depth;
            else if (depth == 0 && is(t, "INTO") && k + 1 < s.size()) {
                out.kind = Translated::SelectInto;
                out.target = unbracket(toks[s[k + 1]].text);
                toks[s[k]].text = {};
                toks[s[k + 1]].text = {};
                break;
            }
        }
    }
    // INSERT INTO [file].[table] ...
    if (s.size() >= 5 && is(toks[s[0]], "INSERT") && is(toks[s[1]], "INTO") &&
        toks[s[3]].text == QLatin1String(".")) {
        const QString first = unbracket(toks[s[2]].text);
        if (first.contains(QLatin1Char('/')) || first.contains(QLatin1Char('\\')) ||
            first.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)) {
            out.kind = Translated::InsertIntoFile;
            out.target = QString(first).replace(QLatin1Char('\\'), QLatin1Char('/'));
            out.targetTable = unbracket(toks[s[4]].text);
            toks[s[2]].text = u"dao_ext";
        }
    }
    if (forExecute && !failOnError) {
        if (is(toks[s[0]], "UPDATE")) {
            toks[s[0]].text = u"UPDATE OR IGNORE";
        } else if (is(toks[s[0]], "INSERT")) {
            bool select = false;
            int depth = 0;
            for (int k = 1; k < s.size(); ++k) {
                const Tok &t = toks[s[k]];
                if (t.text == QLatin1String("("))
                    ++depth;
                else if (t.text == QLatin1String(")"))
                    --depth;
                else if (depth == 0 && is(t, "SELECT"))
                    select = true;
            }
            if (select)
                toks[s[0]].text = u"INSERT OR IGNORE";
        }
    }
    out.sql = join(toks);
    return out;
}

} // namespace dao::detail
