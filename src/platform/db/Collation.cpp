/*
 * Orders texts by a two-level alphabetical weight and matches them against LIKE patterns. Both
 * comparison functions decode their input one code point at a time and feed compareWith, which
 * asks weightOf for the weights. LIKE works in two steps: parsePattern turns the pattern into
 * tokens and matchTokens runs them over the text, with bracket ranges using the same primary
 * weights as the ordering. The compiled form in `detail` splits these steps so that one parsed
 * pattern serves many texts, and it has to be released with likeFree.
 */
#include "platform/db/Collation.h"

#include <QChar>
#include <QList>

#include <array>
#include <cstdint>

namespace dao {

namespace {

// Primary weights: control < blank < punctuation and symbols < digits < letters (A..N, Ñ,
// O..Z) < other letters. Case never counts; an accent only breaks ties between texts that are
// otherwise equal (secondary weight).
constexpr uint32_t kBlank = 0x100;
// The gaps keep the classes apart: the highest code point, 0x10FFFF, added to kSymbol gives
// 0x110FFF, still below kDigit.
constexpr uint32_t kSymbol = 0x1000;
constexpr uint32_t kDigit = 0x200000;
constexpr uint32_t kLetter = 0x300000;
constexpr uint32_t kOtherLetter = 0x400000;

struct Weight {
    uint32_t primary = 0;
    uint32_t secondary = 0;
};

// Letters are four apart, which leaves room between neighbours. N is 13 steps from A and weighs
// kLetter + 52, O skips one step and weighs kLetter + 60, and computeWeight puts Ñ at kLetter +
// 54.
uint32_t letterWeight(char upper) // 'A'..'Z', or 'N'+1 for Ñ
{
    int idx = upper - 'A';
    if (upper > 'N')
        ++idx; // room for Ñ after N
    return kLetter + uint32_t(idx) * 4;
}

// The order of the tests matters: the particular cases come before the general ones that would
// also accept them. Upper and lower case get the same weight at both levels, so "Ana" and "ANA"
// compare as equal.
Weight computeWeight(char32_t cp)
{
    if (cp < 32)
        return {cp + 1, 0};
    if (cp == ' ' || cp == 0xA0)
        return {kBlank, cp == 0xA0 ? 1u : 0u};
    if (cp >= '0' && cp <= '9')
        return {kDigit + (cp - '0'), 0};
    if (cp >= 'A' && cp <= 'Z')
        return {letterWeight(char(cp)), 0};
    if (cp >= 'a' && cp <= 'z')
        return {letterWeight(char(cp - 32)), 0};
    // Has to come before the decomposition below, which would make it an N with an accent.
    if (cp == 0xD1 || cp == 0xF1) // Ñ ñ: a letter of its own between N and O
        return {letterWeight('N') + 2, 0};
    // A QChar holds a single UTF-16 unit, so code points above 0xFFFF skip the letter and digit
    // tests and are weighed as symbols.
    const QChar qc = cp <= 0xFFFF ? QChar(char16_t(cp)) : QChar();
    if (cp <= 0xFFFF) {
        // Letters with diacritics sort right after their base letter.
        const QString dec = qc.decomposition();
        // É decomposes into E and an accent: it takes the primary weight of E and, as secondary,
        // the code of é, so É and é remain equal while both follow a plain E.
        if (!dec.isEmpty()) {
            const QChar base = dec.at(0);
            if (base.unicode() < 128 && base.isLetter())
                return {letterWeight(char(base.toUpper().unicode())),
                        char32_t(qc.toLower().unicode())};
        }
        // These letters have no decomposition and are placed by hand. Æ counts as one A, so it
        // sorts before "AE".
        switch (cp) {
        case 0xC6: case 0xE6: return {letterWeight('A'), 0xE6}; // Æ
        case 0xD0: case 0xF0: return {letterWeight('D'), 0xF0}; // Ð
        case 0xD8: case 0xF8: return {letterWeight('O'), 0xF8}; // Ø
        case 0xDF: return {letterWeight('S'), cp};             // ß
        default: break;
        }
        // Digits of other scripts take the primary weight of their value and differ from 0 to 9
        // only at the second level.
        if (qc.isDigit())
            return {kDigit + uint32_t(qc.digitValue()), uint32_t(cp)};
        if (qc.isLetter()) {
            const char32_t lower = qc.toLower().unicode();
            return {kOtherLetter + lower, 0};
        }
    }
    return {kSymbol + cp, 0};
}

const std::array<Weight, 256> &latinTable()
{
    // Built once, on first use; C++ makes the initialisation of a local static safe between
    // threads.
    static const std::array<Weight, 256> table = [] {
        std::array<Weight, 256> t{};
        for (char32_t c = 0; c < 256; ++c)
            t[c] = computeWeight(c);
        return t;
    }();
    return table;
}

inline Weight weightOf(char32_t cp)
{
    if (cp < 256)
        return latinTable()[cp];
    return computeWeight(cp);
}

// Decodes one UTF-8 code point; invalid bytes are taken as Latin-1.
inline char32_t nextUtf8(const unsigned char *&p, const unsigned char *end)
{
    // The caller guarantees p < end. On malformed input only this byte is consumed, so decoding
    // resumes at the very next one. For C3 A9, the lead byte leaves 3 and the second adds 0x29: (3
    // << 6) | 0x29 = 0xE9, é.
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    if (end - p < extra)
        return c;
    // All the continuation bytes are checked before p moves, so a bad sequence leaves p just after
    // its first byte.
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return c;
    }
    for (int i = 0; i < extra; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Returns -1, 0 or 1. The first primary difference decides at once; the first secondary one is
// only remembered, and counts if both texts end together. "côte" against "coti" remembers 1 at the
// ô but returns -1, because e comes before i.
template <typename NextA, typename NextB>
int compareWith(NextA nextA, NextB nextB)
{
    int secondary = 0;
    for (;;) {
        char32_t ca, cb;
        // Both sides advance before either is tested, so texts of equal length end in the same
        // round. A text that is the beginning of the other sorts first.
        const bool hasA = nextA(ca);
        const bool hasB = nextB(cb);
        if (!hasA || !hasB) {
            if (hasA)
                return 1;
            if (hasB)
                return -1;
            return secondary;
        }
        if (ca == cb)
            continue;
        const Weight wa = weightOf(ca);
        const Weight wb = weightOf(cb);
        if (wa.primary != wb.primary)
            return wa.primary < wb.primary ? -1 : 1;
        if (secondary == 0 && wa.secondary != wb.secondary)
            secondary = wa.secondary < wb.secondary ? -1 : 1;
    }
}

// ---- LIKE -----------------------------------------------------------------------------------

struct Token {
    // `ch` is used by Lit and is already case-folded; `negate` and `ranges` belong to Set, where a
    // single character is a range with equal ends.
    enum Kind { Lit, One, Digit, Any, Set } kind = Lit;
    char32_t ch = 0;
    bool negate = false;
    QList<std::pair<char32_t, char32_t>> ranges;
};

char32_t foldCase(char32_t c)
{
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c <= 0xFFFF)
        return QChar(char16_t(c)).toLower().unicode();
    return c;
}

// Works on whole code points, so "?" stands for one character even where UTF-16 needs two units.
QList<Token> parsePattern(const QString &pattern)
{
    QList<Token> tokens;
    const QList<uint> cps = pattern.toUcs4();
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        Token t;
        if (c == '*') {
            // Consecutive stars mean the same as one, so they are merged.
            if (!tokens.isEmpty() && tokens.last().kind == Token::Any)
                continue;
            t.kind = Token::Any;
        } else if (c == '?') {
            t.kind = Token::One;
        } else if (c == '#') {
            t.kind = Token::Digit;
        } else if (c == '[') {
            qsizetype j = i + 1;
            Token s;
            s.kind = Token::Set;
            // "!" negates only when something other than "]" follows: "[!a]" is anything but a,
            // while "[!]" is a set holding just "!".
            if (j < cps.size() && cps[j] == '!' && j + 1 < cps.size() && cps[j + 1] != ']') {
                s.negate = true;
                ++j;
            }
            bool closed = false;
            bool first = true;
            while (j < cps.size()) {
                const char32_t a = cps[j];
                // A "]" in first place is a member, not the end: "[]a]" accepts "]" or "a".
                if (a == ']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                // "[a-c]" gives one range, but in "[a-]" the hyphen stands before the closing
                // bracket and is an ordinary member.
                if (j + 2 < cps.size() && cps[j + 1] == '-' && cps[j + 2] != ']') {
                    s.ranges.append({a, cps[j + 2]});
                    j += 3;
                } else {
                    s.ranges.append({a, a});
                    ++j;
                }
            }
            if (!closed) { // an unclosed bracket is taken literally
                // `i` stays on the bracket, so what follows is parsed again as normal pattern:
                // "[a*" becomes "[", "a" and a star.
                t.kind = Token::Lit;
                t.ch = foldCase(c);
            } else {
                t = s;
                // Leaves `i` on the closing bracket; the loop's own increment steps past it.
                i = j;
            }
        } else {
            t.kind = Token::Lit;
            t.ch = foldCase(c);
        }
        tokens.append(t);
    }
    return tokens;
}

bool tokenMatches(const Token &t, char32_t c)
{
    switch (t.kind) {
    case Token::Lit:
        return foldCase(c) == t.ch;
    case Token::One:
        return true;
    case Token::Digit:
        return c >= '0' && c <= '9';
    case Token::Set: {
        bool in = false;
        const uint32_t w = weightOf(c).primary;
        for (const auto &[lo, hi] : t.ranges) {
            // A single member compares by folded case, so accents count: "[e]" rejects é. A range
            // compares primary weights, so "[a-f]" accepts both é and É. A range with its ends
            // reversed contains nothing.
            if (lo == hi ? foldCase(c) == foldCase(lo)
                         : (w >= weightOf(lo).primary && w <= weightOf(hi).primary)) {
                in = true;
                break;
            }
        }
        return in != t.negate;
    }
    // matchTokens deals with stars before calling here; this case only completes the switch.
    case Token::Any:
        return true;
    }
    return false;
}

// The whole text has to match. On a mismatch it returns to the latest star and lets it take one
// more character; earlier stars need no retry. For "*ab" over "aab", the star first takes nothing,
// "b" fails on the second a, and with one character taken the rest matches.
bool matchTokens(const QList<Token> &tokens, const QList<uint> &text)
{
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    while (ti < text.size()) {
        if (pi < tokens.size() && tokens[pi].kind == Token::Any) {
            starP = pi++;
            starT = ti;
        } else if (pi < tokens.size() && tokenMatches(tokens[pi], text[ti])) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Once the text is used up, only stars may remain; an empty text thus matches "" and "*".
    while (pi < tokens.size() && tokens[pi].kind == Token::Any)
        ++pi;
    return pi == tokens.size();
}

} // namespace

int compareTextUtf8(const char *a, int aLen, const char *b, int bLen)
{
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    const auto *ea = pa + aLen;
    const auto *eb = pb + bLen;
    // Fast path over a common prefix of identical bytes.
    while (pa < ea && pb < eb && *pa == *pb && *pa < 0x80) {
        // Stopping at the first non-ASCII byte keeps both pointers at the start of a character: é
        // and è share their first UTF-8 byte, and skipping it would leave the decoder in the
        // middle of a sequence.
        ++pa;
        ++pb;
    }
    // A shared prefix of ASCII letters may still hide a secondary difference later; restart
    // the full comparison from the point where bytes first differ (identical prefixes weigh
    // the same at both levels).
    return compareWith(
        [&](char32_t &c) {
            if (pa >= ea)
                return false;
            c = nextUtf8(pa, ea);
            return true;
        },
        [&](char32_t &c) {
            if (pb >= eb)
                return false;
            c = nextUtf8(pb, eb);
            return true;
        });
}

// Gives the same order as compareTextUtf8 for the same valid text. Surrogate pairs are joined into
// one code point, and a lone surrogate is passed on as its own value.
int compareText(const QString &a, const QString &b)
{
    qsizetype ia = 0, ib = 0;
    auto next = [](const QString &s, qsizetype &i, char32_t &c) {
        if (i >= s.size())
            return false;
        const QChar h = s.at(i++);
        if (h.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
            c = QChar::surrogateToUcs4(h, s.at(i++));
        else
            c = h.unicode();
        return true;
    };
    return compareWith([&](char32_t &c) { return next(a, ia, c); },
                       [&](char32_t &c) { return next(b, ib, c); });
}

bool likeMatch(const QString &text, const QString &pattern)
{
    return matchTokens(parsePattern(pattern), text.toUcs4());
}

// Brackets make a wildcard literal: "a#1" becomes "a[#]1". "]", "!" and "-" need no escape, since
// they mean nothing special outside brackets.
QString likeEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        // A lone surrogate is stored as "?", which must not become the wildcard.
        if (c.isSurrogate())
            c = QLatin1Char('?');
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char('[')) {
            out += QLatin1Char('[');
            out += c;
            out += QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

// Empty text gives "**", which matches everything.
QString likeContains(const QString &text)
{
    return QLatin1Char('*') + likeEscape(text) + QLatin1Char('*');
}

// An empty result means that no condition could be built, and `params` is then untouched. `field`
// goes into the SQL as written, so it has to be a column or expression; the text sought travels as
// a parameter.
QString asciiContainsCondition(const QString &field, const QString &text, QVariantList &params)
{
    for (const QChar c : text)
        if (c.unicode() == 0 || c.unicode() >= 128)
            return {};
    // LIKE compares letters by their lower case: the only character beyond ASCII whose lower
    // case is an ASCII letter is the Kelvin sign (its "k"), put back to that letter first.
    const QString sought = text.toUpper();
    QString expression = field;
    if (sought.contains(u'K')) {
        expression = QStringLiteral("replace(") + field + QStringLiteral(", ?, 'K')");
        // Appended before the text because its "?" comes first in the SQL. "kilo" yields two
        // parameters, the Kelvin sign and "KILO"; "ana" yields only "ANA".
        params << QString(QChar(0x212A));
    }
    params << sought;
    return QStringLiteral("instr(upper(") + expression + QStringLiteral("), ?) > 0");
}

namespace detail {
// The SQL function keeps a pattern parsed for as long as the statement runs with it.
void *likeCompile(const QString &pattern) { return new QList<Token>(parsePattern(pattern)); }
// `compiled` has to come from likeCompile and not yet be freed; it is only read, so it can serve
// any number of texts.
bool likeMatchCompiled(const void *compiled, const QString &text)
{
    return matchTokens(*static_cast<const QList<Token> *>(compiled), text.toUcs4());
}
// The cast restores the real type, without which delete could not run the list's destructor. A
// null pointer does nothing.
void likeFree(void *compiled) { delete static_cast<QList<Token> *>(compiled); }
} // namespace detail

} // namespace dao
