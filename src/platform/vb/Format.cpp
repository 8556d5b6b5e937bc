/*
 * Turns numbers, dates and text into strings through Visual Basic format patterns, and reads such
 * text back into numbers and dates, with a decimal comma, a thousands point and Spanish names. A
 * numeric value goes first to a short route for plain digit patterns, then to the named formats,
 * and last to a general route that splits the pattern into sections and tokens. Rounding works on
 * strings of decimal digits held in a small struct, so binary fractions don't disturb it. The text
 * overload parses its input as a number or a date and hands it to the matching overload. What
 * outlives a call is a per-thread cache of analysed patterns.
 */
#include "platform/vb/Format.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace vb {

namespace {

// Both directions depend on these two characters: the formatters write them and numeroDesdeTexto
// reads them. Val is apart and takes a point as its decimal mark.
const QChar kDecimal = QLatin1Char(',');
const QChar kThousands = QLatin1Char('.');

// ---------------------------------------------------------------------------------------
// Decimal text of a double, rounded half away from zero on its 15 significant digits, so that
// 2.675 and 1.005 round the way a person (and the original runtime) expects.

struct Decimal {
    QString intDigits;   // no sign, no leading zeros ("" for zero)
    QString fracDigits;  // exact digits after the point (may have trailing zeros)
    bool negative = false;
};

Decimal toDecimal(double v)
{
    Decimal d;
    if (!std::isfinite(v))
        return d;
    // Negative zero compares equal to zero, so it isn't marked negative here.
    d.negative = v < 0;
    QString s = QString::number(std::fabs(v), 'e', 14);  // d.dddddddddddddde±XX
    const int ePos = s.indexOf(QLatin1Char('e'));
    const int exp = s.mid(ePos + 1).toInt();
    QString mant = s.left(ePos);
    mant.remove(QLatin1Char('.'));  // 15 digits, point after the first
    const int pointPos = 1 + exp;   // digits before the point
    // The number is below 1, and the gap after the point is filled with zeros. For 0.05 the
    // exponent is -2, pointPos is -1, and one zero goes before the mantissa digits.
    if (pointPos <= 0) {
        d.intDigits.clear();
        d.fracDigits = QString(-pointPos, QLatin1Char('0')) + mant;
    } else if (pointPos >= mant.size()) {
        // Places beyond the 15 known digits become zeros: 1e20 needs 21 integer digits, so six are
        // added.
        d.intDigits = mant + QString(pointPos - mant.size(), QLatin1Char('0'));
    } else {
        d.intDigits = mant.left(pointPos);
        d.fracDigits = mant.mid(pointPos);
    }
    // Matters for the value zero, whose single integer digit is "0"; a non-zero number starts with
    // a non-zero digit.
    while (d.intDigits.startsWith(QLatin1Char('0')))
        d.intDigits.remove(0, 1);
    return d;
}

// Rounds to `decimals` places half away from zero; fracDigits has exactly `decimals` digits.
void roundDecimal(Decimal& d, int decimals)
{
    QString frac = d.fracDigits;
    if (frac.size() <= decimals) {
        // Nothing to round, but the fraction is padded so that its length equals `decimals` on
        // this path too.
        d.fracDigits = frac + QString(decimals - frac.size(), QLatin1Char('0'));
        return;
    }
    // One digit decides, because the text was already rounded to 15 digits. For 2.675 at two
    // places the first dropped digit is 5, so the result is 2.68. `decimals` must not be negative,
    // as it is used as an index.
    const bool up = frac.at(decimals) >= QLatin1Char('5');
    // Integer and fraction digits are joined so that a carry can cross the point. 9.99 at one
    // place gives "99", then "00", then "100", which is split again into "10" and "0".
    QString digits = d.intDigits + frac.left(decimals);
    if (up) {
        int i = digits.size() - 1;
        while (i >= 0) {
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        // The carry ran off the front, either because the digits were all nines or because there
        // were none: 0.7 at zero places starts from an empty string and becomes "1".
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    // The split is counted from the right, so a digit gained by the carry falls to the integer
    // part.
    const int intLen = digits.size() - decimals;
    d.intDigits = digits.left(intLen);
    d.fracDigits = digits.mid(intLen);
    while (d.intDigits.startsWith(QLatin1Char('0')))
        d.intDigits.remove(0, 1);
}

// The hundredfold of a percent format, done on the decimal digits: the point moves two places
// (a multiplication in floating point would overflow for the largest numbers).
void porCien(Decimal& d)
{
    QString frac = d.fracDigits;
    // Large numbers may come without any fraction digits; the two zeros added here are what makes
    // them a hundred times bigger.
    if (frac.size() < 2)
        frac += QString(2 - frac.size(), QLatin1Char('0'));
    d.intDigits += frac.left(2);
    d.fracDigits = frac.mid(2);
    // 0.05 moves "05" over the point, and the zero in front has to go to keep intDigits free of
    // leading zeros.
    while (d.intDigits.startsWith(QLatin1Char('0')))
        d.intDigits.remove(0, 1);
}

// A non-zero finite |v| for an exponent format: its 15 significant digits with `intPlaces` of
// them before the point, and the power of ten that goes with them, `shift` powers of ten more
// (a percent's hundredfold). Everything stays in decimal digits, so neither the largest nor
// the smallest (subnormal) numbers lose anything on the way.
Decimal mantisa(double v, int intPlaces, int shift, int& exponent)
{
    // The argument must not be negative, since a minus sign would be taken for the first digit.
    const QString s = QString::number(v, 'e', 14);  // d.dddddddddddddde±XX
    const int ePos = s.indexOf(QLatin1Char('e'));
    QString digits = s.left(ePos);
    digits.remove(QLatin1Char('.'));
    if (digits.size() < intPlaces)
        digits += QString(intPlaces - digits.size(), QLatin1Char('0'));
    // Each integer place beyond the first lowers the power by one. For 12345 with three places the
    // digits are "123" and "45...", and the exponent is 4 - 2 = 2.
    exponent = s.mid(ePos + 1).toInt() + shift - (intPlaces - 1);
    Decimal d;
    d.intDigits = digits.left(intPlaces);
    d.fracDigits = digits.mid(intPlaces);
    return d;
}

// Empty digit strings count as zero too, which is how toDecimal leaves the integer part of any
// number below 1.
bool isZero(const Decimal& d)
{
    for (QChar c : d.intDigits)
        if (c != QLatin1Char('0'))
            return false;
    for (QChar c : d.fracDigits)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

// A point goes in wherever the digits still to come are a multiple of three: 1234567 gets one
// before the 2 and one before the 5. Padding zeros are grouped like other digits, so "0001"
// becomes "0.001".
QString group(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += kThousands;
        out += digits.at(i);
    }
    return out;
}

// Splits a format on ';' outside quotes and escapes.
QStringList splitSections(const QString& fmt)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // The escape is copied with its backslash, as quotes are, because tokenize reads the
        // section again and still needs them. Within quotes a backslash is an ordinary character,
        // in both functions.
        if (!quoted && c == QLatin1Char('\\') && i + 1 < fmt.size()) {
            cur += c;
            cur += fmt.at(++i);
            continue;
        }
        if (!quoted && c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last section is added even when empty, so callers can count on sections[0], and "0;"
    // gives two sections, the second one empty.
    out << cur;
    return out;
}

// One element of a parsed number format.
struct Tok {
    enum Kind { Zero, Hash, Point, Comma, Percent, Exp, Literal } kind;
    QString text;  // literal text, or the exponent letter and sign ("E+") for Exp
    // Counts the '0' and '#' places after the exponent's sign alike; it is the least number of
    // exponent digits shown.
    int expDigits = 0;
    Tok(Kind k, const QString& t = QString()) : kind(k), text(t) {}
};

// Reads one section and rejects nothing: a character without a special meaning becomes a literal.
// An unclosed quote runs to the end of the section, and a backslash at the very end is dropped.
QList<Tok> tokenize(const QString& f)
{
    QList<Tok> toks;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('"')) {
            const int end = f.indexOf(QLatin1Char('"'), i + 1);
            const QString lit = end < 0 ? f.mid(i + 1) : f.mid(i + 1, end - i - 1);
            toks.append(Tok(Tok::Literal, lit));
            // Leaves i on the closing quote, or past the end if there is none, so that the loop's
            // own increment moves on correctly.
            i = end < 0 ? f.size() : end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < f.size())
                toks.append(Tok(Tok::Literal, QString(f.at(++i))));
        } else if (c == QLatin1Char('0')) {
            toks.append(Tok(Tok::Zero));
        } else if (c == QLatin1Char('#')) {
            toks.append(Tok(Tok::Hash));
        } else if (c == QLatin1Char('.')) {
            toks.append(Tok(Tok::Point));
        } else if (c == QLatin1Char(',')) {
            toks.append(Tok(Tok::Comma));
        } else if (c == QLatin1Char('%')) {
            toks.append(Tok(Tok::Percent));
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < f.size()
                   && (f.at(i + 1) == QLatin1Char('+') || f.at(i + 1) == QLatin1Char('-'))) {
            // An E counts as an exponent mark when a sign follows; otherwise it falls through to
            // the literals. The text keeps the letter's case and the sign, both of which
            // formatSection looks up by position.
            Tok t(Tok::Exp, QString(f.at(i + 1)));
            t.text.prepend(c);
            i += 2;
            while (i < f.size() && (f.at(i) == QLatin1Char('0') || f.at(i) == QLatin1Char('#'))) {
                ++t.expDigits;
                ++i;
            }
            // The inner loop stopped on the first character after the exponent places; stepping
            // back keeps the outer increment from skipping it.
            --i;
            toks.append(t);
        } else {
            toks.append(Tok(Tok::Literal, QString(c)));
        }
    }
    return toks;
}

bool isDigitTok(const Tok& t) { return t.kind == Tok::Zero || t.kind == Tok::Hash; }

// How a section places its digits: the integer part's first and last digit place, whether it
// groups thousands and how many digits it always shows; the decimals it may and must show.
struct Lugares {
    // -1 means that the integer part has no digit place, as in ".00".
    int firstDigit = -1, lastDigit = -1;
    bool grouping = false;
    int minInt = 0, maxDec = 0, minDec = 0;
};

// Works on token indexes. For "#,##0.00" the point is token 5: the digit places run from 0 to 4,
// the comma at 1 turns grouping on, minInt is 1, and maxDec and minDec are both 2.
Lugares lugares(const QList<Tok>& toks, int intEnd, int pointIdx, int fracEnd)
{
    Lugares l;
    int firstZero = -1;
    for (int i = 0; i < intEnd; ++i) {
        if (isDigitTok(toks[i])) {
            if (l.firstDigit < 0)
                l.firstDigit = i;
            l.lastDigit = i;
            if (toks[i].kind == Tok::Zero && firstZero < 0)
                firstZero = i;
        }
    }
    // Needs a loop of its own because lastDigit must be known first. A comma groups when it stands
    // between two digit places; at either edge it has no effect.
    for (int i = 0; i < intEnd; ++i)
        if (toks[i].kind == Tok::Comma && l.firstDigit >= 0 && i > l.firstDigit && i < l.lastDigit)
            l.grouping = true;
    // From the first '0' on, each digit place is compulsory, '#' included, so "0##" always shows
    // three digits.
    if (firstZero >= 0)
        for (int i = firstZero; i < intEnd; ++i)
            if (isDigitTok(toks[i]))
                ++l.minInt;
    if (pointIdx >= 0)
        for (int i = pointIdx + 1; i < fracEnd; ++i)
            if (isDigitTok(toks[i])) {
                ++l.maxDec;
                // The last '0' sets the minimum, counting the '#' before it: "0.0##" must show one
                // decimal, "0.0#0" three.
                if (toks[i].kind == Tok::Zero)
                    l.minDec = l.maxDec;
            }
    return l;
}

// Formats |value| (sign handled by the caller) with one section.
QString formatSection(double value, const QString& section)
{
    const QList<Tok> toks = tokenize(section);
    int pointIdx = -1, expIdx = -1;
    bool percent = false;
    for (int i = 0; i < toks.size(); ++i) {
        // The first point before the exponent is the decimal one. A later point prints nothing,
        // and digit places after it go on counting as decimals.
        if (toks[i].kind == Tok::Point && pointIdx < 0 && expIdx < 0)
            pointIdx = i;
        if (toks[i].kind == Tok::Exp && expIdx < 0)
            expIdx = i;
        if (toks[i].kind == Tok::Percent)
            percent = true;
    }
    // The integer part ends at the point, or at the exponent when there is no point, or at the end
    // of the section.
    const int intEnd = pointIdx >= 0 ? pointIdx : (expIdx >= 0 ? expIdx : int(toks.size()));
    const int fracEnd = expIdx >= 0 ? expIdx : int(toks.size());

    const Lugares l = lugares(toks, intEnd, pointIdx, fracEnd);
    const bool grouping = l.grouping;
    const int firstDigit = l.firstDigit, lastDigit = l.lastDigit;
    const int minInt = l.minInt, maxDec = l.maxDec, minDec = l.minDec;

    const double v = std::fabs(value);
    int exponent = 0;
    Decimal d;
    // Zero has no leading digit to put before the point, so it takes the plain route and keeps
    // exponent 0: "0.00E+00" shows it as "0,00E+00".
    if (expIdx >= 0 && v != 0.0 && std::isfinite(v)) {
        // The width of the digit places decides how many digits stand before the point. "##0.0E+0"
        // has three, so 12345 becomes 123.45 with exponent 2 and prints as "123,5E+2".
        const int intPlaces = std::max(1, firstDigit >= 0 ? (lastDigit - firstDigit + 1) : 1);
        d = mantisa(v, intPlaces, percent ? 2 : 0, exponent);
        roundDecimal(d, maxDec);
        if (d.intDigits.size() > intPlaces) {  // 9,99 became 10,0: one power of ten more
            // The digit cut off is a zero, because a carry past the front leaves a 1 followed by
            // zeros.
            d.intDigits.chop(1);
            ++exponent;
        }
    } else {
        d = toDecimal(v);
        // The point has to move before rounding: 0.125 under "0%" must round 12.5 to 13, not 0.125
        // to 0.
        if (percent)
            porCien(d);
        roundDecimal(d, maxDec);
    }
    QString intDigits = d.intDigits;
    // Without a '0' place the integer part may stay empty, so "#.00" shows 0.5 as ",50".
    if (intDigits.size() < minInt)
        intDigits = QString(minInt - intDigits.size(), QLatin1Char('0')) + intDigits;
    QString frac = d.fracDigits;
    // roundDecimal filled the fraction up to maxDec; the zeros of optional places are taken off
    // again, and "0.0##" shows 1.5 as "1,5".
    while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);

    QString out;
    // Integer part: literals in place, digits merged right to left; the leftmost placeholder
    // takes whatever digits are left over.
    if (grouping) {
        // The whole grouped number is written at the first digit place. Literals between the first
        // and the last digit place are left out; those outside that range keep their position.
        for (int i = 0; i < intEnd; ++i) {
            if (i == firstDigit)
                out += group(intDigits);
            else if (toks[i].kind == Tok::Literal && (i < firstDigit || i > lastDigit))
                out += toks[i].text;
            else if (toks[i].kind == Tok::Percent)
                out += QLatin1Char('%');
        }
        if (firstDigit < 0)
            out += group(intDigits);
    } else {
        QStringList parts;  // built right to left
        // Counts the digits not yet placed. "00/00" gives "12/34" for 1234, and for 12345 the
        // leftmost place takes "12", which gives "123/45".
        int pos = intDigits.size();
        for (int i = intEnd - 1; i >= 0; --i) {
            const Tok& t = toks[i];
            if (isDigitTok(t)) {
                if (i == firstDigit) {
                    parts.prepend(intDigits.left(pos));
                    pos = 0;
                } else if (pos > 0) {
                    // Once the digits run out, the remaining '#' places print nothing; '0' places
                    // find the padding zeros added above.
                    parts.prepend(QString(intDigits.at(--pos)));
                }
            } else if (t.kind == Tok::Literal) {
                parts.prepend(t.text);
            } else if (t.kind == Tok::Percent) {
                parts.prepend(QStringLiteral("%"));
            }
        }
        // With no digit place before the point, the integer digits still have to show: ".00"
        // prints 12.5 as "12,50".
        if (firstDigit < 0)
            parts.prepend(intDigits);
        out += parts.join(QString());
    }
    if (pointIdx >= 0) {
        // The comma goes away together with the last optional decimal, so "0.##" shows 3 as "3"
        // and not "3,".
        if (!frac.isEmpty())
            out += kDecimal;
        int fi = 0;
        for (int i = pointIdx + 1; i < fracEnd; ++i) {
            const Tok& t = toks[i];
            if (isDigitTok(t)) {
                if (fi < frac.size())
                    out += frac.at(fi);
                ++fi;
            } else if (t.kind == Tok::Literal) {
                out += t.text;
            } else if (t.kind == Tok::Percent) {
                out += QLatin1Char('%');
            } else if (t.kind == Tok::Comma) {
                // a comma after the point is just ignored
            }
        }
    }
    if (expIdx >= 0) {
        const Tok& e = toks[expIdx];
        out += e.text.at(0);
        // A minus is shown whatever the format says, while a plus needs "E+". With "E-" a positive
        // exponent carries no sign.
        if (exponent < 0)
            out += QLatin1Char('-');
        else if (e.text.at(1) == QLatin1Char('+'))
            out += QLatin1Char('+');
        QString ed = QString::number(std::abs(exponent));
        if (ed.size() < e.expDigits)
            ed = QString(e.expDigits - ed.size(), QLatin1Char('0')) + ed;
        out += ed;
        // After the exponent just literals and percent signs print; further digit places have no
        // digits left to show.
        for (int i = expIdx + 1; i < toks.size(); ++i) {
            if (toks[i].kind == Tok::Literal)
                out += toks[i].text;
            else if (toks[i].kind == Tok::Percent)
                out += QLatin1Char('%');
        }
    }
    return out;
}

// Digits needed by a section, used to decide whether a value rounds to zero under it; -1 for
// an exponent format, which shows any number other than zero, however small.
int sectionDecimals(const QString& section)
{
    const QList<Tok> toks = tokenize(section);
    int n = 0;
    bool after = false;
    bool percent = false;
    for (const Tok& t : toks) {
        if (t.kind == Tok::Exp)
            return -1;
        if (t.kind == Tok::Percent)
            percent = true;
        if (t.kind == Tok::Point)
            after = true;
        else if (after && isDigitTok(t))
            ++n;
    }
    // The caller tests the value before its hundredfold, so a percent needs two more places. Under
    // "0.0%" that makes three: 0.0004 counts as zero, while 0.0005 shows as 0,1%.
    return percent ? n + 2 : n;
}

// Shows up to 15 significant digits without trailing zeros. Magnitudes below 1e-15 or from 1e15 on
// use an exponent, so 1.5e-20 gives "1,5E-20".
QString generalNumber(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    // Must come before the range test, which would send zero to the exponent form; it also drops
    // the sign of negative zero.
    if (v == 0)
        return QStringLiteral("0");
    const double a = std::fabs(v);
    if (a >= 1e15 || a < 1e-15) {
        QString s = QString::number(v, 'E', 14);
        // trim trailing zeros of the mantissa
        const int e = s.indexOf(QLatin1Char('E'));
        QString mant = s.left(e), ex = s.mid(e + 1);
        if (mant.contains(QLatin1Char('.'))) {
            while (mant.endsWith(QLatin1Char('0')))
                mant.chop(1);
            if (mant.endsWith(QLatin1Char('.')))
                mant.chop(1);
        }
        const bool neg = ex.startsWith(QLatin1Char('-'));
        ex.remove(0, 1);
        while (ex.size() > 2 && ex.startsWith(QLatin1Char('0')))
            ex.remove(0, 1);
        mant.replace(QLatin1Char('.'), kDecimal);
        return mant + QLatin1Char('E') + (neg ? QLatin1Char('-') : QLatin1Char('+')) + ex;
    }
    Decimal d = toDecimal(v);
    QString frac = d.fracDigits;
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // toDecimal leaves the integer part empty below 1, and the leading zero is put back here.
    QString out = d.intDigits.isEmpty() ? QStringLiteral("0") : d.intDigits;
    if (!frac.isEmpty())
        out += kDecimal + frac;
    return d.negative ? QLatin1Char('-') + out : out;
}

// Matches the name without regard to case or outer spaces. An unknown name leaves `handled` false,
// which tells Format to read the text as a pattern. Several names call Format again with a plain
// pattern; none of those is itself a name, so the recursion ends there. `handled` must not be
// null.
QString namedNumberFormat(const QString& fmt, double v, bool* handled)
{
    *handled = true;
    const QString f = fmt.trimmed().toLower();
    if (f == QLatin1String("general number"))
        return generalNumber(v);
    if (f == QLatin1String("fixed"))
        return Format(v, QStringLiteral("0.00"));
    if (f == QLatin1String("standard"))
        return Format(v, QStringLiteral("#,##0.00"));
    if (f == QLatin1String("percent"))
        return Format(v, QStringLiteral("0.00%"));
    if (f == QLatin1String("currency"))
        return Format(v, QStringLiteral("#,##0.00 \"€\""));
    if (f == QLatin1String("scientific"))
        return Format(v, QStringLiteral("0.00E+00"));
    if (f == QLatin1String("yes/no"))
        return v != 0 ? QStringLiteral("Sí") : QStringLiteral("No");
    if (f == QLatin1String("true/false"))
        return v != 0 ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    if (f == QLatin1String("on/off"))
        return v != 0 ? QStringLiteral("Activado") : QStringLiteral("Desactivado");
    *handled = false;
    return QString();
}

// ---------------------------------------------------------------------------------------
// Dates

const char* const kMeses[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                              "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
// Starts on Monday to match QDate::dayOfWeek() minus one. The names are turned into QString before
// they are shortened, so an accented letter counts as one character: "miércoles" gives "mié".
const char* const kDias[] = {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado",
                             "domingo"};

QString two(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// hasDate and hasTime matter when the format is empty or "general date"; an explicit pattern
// prints what it asks for from whatever date and time it receives, so a date alone shows "hh:nn"
// as "00:00".
QString formatDateTime(const QDate& date, const QTime& time, const QString& fmtIn, bool hasDate,
                       bool hasTime)
{
    QString fmt = fmtIn;
    const QString named = fmt.trimmed().toLower();
    if (named.isEmpty() || named == QLatin1String("general date")) {
        QString out;
        if (hasDate)
            out = formatDateTime(date, time, QStringLiteral("dd/mm/yyyy"), true, false);
        // Midnight is left out after a date, since a date without a time also has time zero. A
        // time on its own is shown even at midnight.
        if (hasTime && (time != QTime(0, 0) || !hasDate)) {
            if (!out.isEmpty())
                out += QLatin1Char(' ');
            out += formatDateTime(date, time, QStringLiteral("hh:nn:ss"), false, true);
        }
        return out;
    }
    // Names are replaced by patterns and go through the same reading as the rest. The quotes in
    // the long date are needed because the d of "de" would otherwise print the day; the result
    // looks like "viernes, 5 de enero de 2024".
    if (named == QLatin1String("short date"))
        fmt = QStringLiteral("dd/mm/yyyy");
    else if (named == QLatin1String("long date"))
        fmt = QStringLiteral("dddd\", \"d\" de \"mmmm\" de \"yyyy");
    else if (named == QLatin1String("medium date"))
        fmt = QStringLiteral("dd-mmm-yy");
    else if (named == QLatin1String("short time"))
        fmt = QStringLiteral("hh:nn");
    else if (named == QLatin1String("long time") || named == QLatin1String("medium time"))
        fmt = QStringLiteral("hh:nn:ss");

    // Tokenize, then resolve m/mm as minutes after an hour token or before a seconds token.
    struct DTok {
        QString tok;  // lower-case token or empty for literal
        // For the am/pm and a/p tokens this keeps the spelling used in the format, from which the
        // output takes its case.
        QString lit;
    };
    QList<DTok> toks;
    // Tokens are recognised on the lowered copy, so "DD" works like "dd", while literals are cut
    // from fmt with their case intact.
    const QString lower = fmt.toLower();
    int i = 0;
    auto run = [&](QChar c) {
        int j = i;
        while (j < lower.size() && lower.at(j) == c)
            ++j;
        return j - i;
    };
    // Set while reading, before anything is printed, because the marker usually stands after the
    // hour it affects.
    bool ampm = false;
    while (i < fmt.size()) {
        const QChar c = lower.at(i);
        if (fmt.at(i) == QLatin1Char('"')) {
            const int end = fmt.indexOf(QLatin1Char('"'), i + 1);
            toks.append({{}, end < 0 ? fmt.mid(i + 1) : fmt.mid(i + 1, end - i - 1)});
            i = end < 0 ? fmt.size() : end + 1;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < fmt.size())
                toks.append({{}, QString(fmt.at(i + 1))});
            i += 2;
        } else if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            // Tested as a whole before the single letters; otherwise the m's would be read as
            // months.
            toks.append({QStringLiteral("am/pm"), fmt.mid(i, 5)});
            ampm = true;
            i += 5;
        } else if (lower.mid(i, 3) == QLatin1String("a/p")) {
            toks.append({QStringLiteral("a/p"), fmt.mid(i, 3)});
            ampm = true;
            i += 3;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')
                   || c == QLatin1Char('h') || c == QLatin1Char('n') || c == QLatin1Char('s')
                   || c == QLatin1Char('w') || c == QLatin1Char('q')) {
            int n = run(c);
            if (c == QLatin1Char('y') && n >= 3) {
                if (n == 3) {  // "yyy" is "yy" then day of year "y"
                    toks.append({QStringLiteral("yy"), {}});
                    toks.append({QStringLiteral("y"), {}});
                } else {
                    toks.append({QStringLiteral("yyyy"), {}});
                }
            } else {
                // Longer runs are shortened to the longest known token, and the step past the run
                // below skips the surplus too: "hhh" acts as "hh".
                const int cap = (c == QLatin1Char('d')) ? 6 : (c == QLatin1Char('m') ? 4 : 2);
                toks.append({QString(std::min(n, cap), c), {}});
            }
            i += n;
        } else {
            toks.append({{}, QString(fmt.at(i))});
            ++i;
        }
    }
    // An m is ambiguous, so its nearest neighbours that aren't literals decide. In "dd/mm/yyyy
    // hh:mm" the first stands between day and year and stays a month; the second follows an hour
    // and becomes minutes. In "mm:ss" the seconds after it decide.
    for (int k = 0; k < toks.size(); ++k) {
        const QString t = toks[k].tok;
        if (t != QLatin1String("m") && t != QLatin1String("mm"))
            continue;
        bool minute = false;
        for (int p = k - 1; p >= 0; --p)
            if (!toks[p].tok.isEmpty()) {
                minute = toks[p].tok.startsWith(QLatin1Char('h'));
                break;
            }
        for (int p = k + 1; p < toks.size() && !minute; ++p)
            if (!toks[p].tok.isEmpty()) {
                minute = toks[p].tok.startsWith(QLatin1Char('s'));
                break;
            }
        if (minute)
            toks[k].tok = t == QLatin1String("m") ? QStringLiteral("n") : QStringLiteral("nn");
    }

    QString out;
    // Day and month tokens index the name tables, so the date must be valid. The week token ww
    // gives the ISO 8601 week, which starts on Monday, whereas w counts days from Sunday.
    for (const DTok& t : toks) {
        const QString& k = t.tok;
        if (k.isEmpty())
            out += t.lit;
        else if (k == QLatin1String("d"))
            out += QString::number(date.day());
        else if (k == QLatin1String("dd"))
            out += two(date.day());
        else if (k == QLatin1String("ddd"))
            out += QString::fromUtf8(kDias[date.dayOfWeek() - 1]).left(3);
        else if (k == QLatin1String("dddd"))
            out += QString::fromUtf8(kDias[date.dayOfWeek() - 1]);
        else if (k == QLatin1String("ddddd"))
            out += formatDateTime(date, time, QStringLiteral("dd/mm/yyyy"), true, false);
        else if (k == QLatin1String("dddddd"))
            out += formatDateTime(date, time, QStringLiteral("long date"), true, false);
        else if (k == QLatin1String("m"))
            out += QString::number(date.month());
        else if (k == QLatin1String("mm"))
            out += two(date.month());
        else if (k == QLatin1String("mmm"))
            out += QString::fromUtf8(kMeses[date.month() - 1]).left(3);
        else if (k == QLatin1String("mmmm"))
            out += QString::fromUtf8(kMeses[date.month() - 1]);
        else if (k == QLatin1String("y"))
            out += QString::number(date.dayOfYear());
        else if (k == QLatin1String("yy"))
            out += two(date.year() % 100);
        else if (k == QLatin1String("yyyy"))
            out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
        else if (k == QLatin1String("h") || k == QLatin1String("hh")) {
            // The twelve-hour clock has no hour 0: both 0 and 12 show as 12, and 13 shows as 1.
            int h = time.hour();
            if (ampm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += k.size() == 2 ? two(h) : QString::number(h);
        } else if (k == QLatin1String("n"))
            out += QString::number(time.minute());
        else if (k == QLatin1String("nn"))
            out += two(time.minute());
        else if (k == QLatin1String("s"))
            out += QString::number(time.second());
        else if (k == QLatin1String("ss"))
            out += two(time.second());
        else if (k == QLatin1String("w"))
            out += QString::number(date.dayOfWeek() % 7 + 1);  // Sunday = 1
        else if (k == QLatin1String("ww"))
            out += QString::number(date.weekNumber());
        else if (k == QLatin1String("q") || k == QLatin1String("qq"))
            out += QString::number((date.month() - 1) / 3 + 1);
        else if (k == QLatin1String("am/pm")) {
            const bool pm = time.hour() >= 12;
            const bool upper = t.lit.at(0).isUpper();
            out += upper ? (pm ? QStringLiteral("PM") : QStringLiteral("AM"))
                         : (pm ? QStringLiteral("pm") : QStringLiteral("am"));
        } else if (k == QLatin1String("a/p")) {
            const bool pm = time.hour() >= 12;
            const bool upper = t.lit.at(0).isUpper();
            out += upper ? (pm ? QStringLiteral("P") : QStringLiteral("A"))
                         : (pm ? QStringLiteral("p") : QStringLiteral("a"));
        }
    }
    return out;
}

// Accepts ASCII digits alone, unlike QChar::isDigit. An empty text fails, so a date with a missing
// part such as "1//2024" is refused.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A number format of digit places, grouping and decimals only ("#,##0.00", "0", "##0.000"),
// the kind grids and listings apply to thousands of values: its shape is read once per format
// text, and the value is converted once.
struct FormatoSimple {
    // While this is false the other fields carry no meaning, and the format has to take the
    // general route.
    bool simple = false;
    bool grouping = false;
    bool point = false;
    int minInt = 0, maxDec = 0, minDec = 0;
};

// Any other character, such as a percent, a quote, a semicolon or a letter of a named format,
// sends the format to the general route.
FormatoSimple analizaFormato(const QString& fmt)
{
    FormatoSimple f;
    for (QChar c : fmt)
        if (c != QLatin1Char('#') && c != QLatin1Char('0') && c != QLatin1Char(',') && c != QLatin1Char('.'))
            return f;
    // The same reading formatSection makes of its tokens.
    const QList<Tok> toks = tokenize(fmt);
    int pointIdx = -1;
    for (int i = 0; i < toks.size() && pointIdx < 0; ++i)
        if (toks[i].kind == Tok::Point)
            pointIdx = i;
    const int intEnd = pointIdx >= 0 ? pointIdx : int(toks.size());
    const Lugares l = lugares(toks, intEnd, pointIdx, int(toks.size()));
    // An empty format or one like ".00" has no integer place; formatSection has its own rule for
    // that case.
    if (l.firstDigit < 0)
        return f;
    f.grouping = l.grouping;
    f.point = pointIdx >= 0;
    f.minInt = l.minInt;
    f.maxDec = l.maxDec;
    f.minDec = l.minDec;
    // Beyond 15 decimals the general route must decide, because Format limits its test for zero to
    // 15 places.
    f.simple = f.maxDec <= 15;
    return f;
}

// The reference points into the cache and holds until another format is added or the cache is
// cleared, so use it at once and don't keep it across another call to Format. Formats that aren't
// simple are remembered as well.
const FormatoSimple& formatoSimple(const QString& fmt)
{
    // One cache per thread, so no lock is needed.
    thread_local QHash<QString, FormatoSimple> cache;
    auto it = cache.constFind(fmt);
    if (it != cache.constEnd())
        return it.value();
    // Keeps the cache bounded when formats are built at run time; dropping everything costs no
    // more than analysing the formats again.
    if (cache.size() >= 256)
        cache.clear();
    return cache.insert(fmt, analizaFormato(fmt)).value();
}

// |v| rounded to `decimals` places as toDecimal and roundDecimal give it, from the value scaled
// to an integer when that is exact: the scaled value must stay well inside a double's integer
// range and its fraction clearly away from the half, where the 15-digit step and the scaling's
// own error (together below 0.006 there) cannot change the rounding. False otherwise.
bool decimalEscalado(double v, int decimals, Decimal& d)
{
    // Powers up to 1e12, which is why more than 12 decimals are refused below.
    static const double kPotencias[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    if (decimals > 12)
        return false;
    const double y = std::fabs(v) * kPotencias[decimals];
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // numbers that are too large.
    if (!(y < 1e12))
        return false;
    const double entero = std::floor(y);
    const double fraccion = y - entero;
    // Near a half the binary error could tip the result: 2.675 times 100 lies at or just beside
    // 267.5. Such values go back to the caller, which rounds them on decimal digits.
    if (std::fabs(fraccion - 0.5) < 0.01)
        return false;
    qint64 n = qint64(entero) + (fraccion > 0.5 ? 1 : 0);
    char digits[32];  // most significant first, at least one integer digit
    char inverso[32];
    int len = 0;
    do {
        inverso[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    // Fills up so that at least one integer digit exists. For 0.05 at two places n is 5, the
    // padded digits read "005", and the split gives "0" and "05".
    while (len <= decimals)
        inverso[len++] = '0';
    for (int i = 0; i < len; ++i)
        digits[i] = inverso[len - 1 - i];
    const int intLen = len - decimals;
    int cero = 0;
    // Strips leading zeros down to an empty integer part if need be, the same shape toDecimal
    // gives, so both routes can be used interchangeably.
    while (cero < intLen && digits[cero] == '0')
        ++cero;
    d.intDigits = QString::fromLatin1(digits + cero, intLen - cero);
    d.fracDigits = QString::fromLatin1(digits + intLen, decimals);
    d.negative = v < 0;
    return true;
}

QString formatoSimple(double v, const FormatoSimple& f)
{
    Decimal d;
    // A refusal leaves d untouched, and the slower decimal route fills it in.
    if (!decimalEscalado(v, f.maxDec, d)) {
        d = toDecimal(v);
        roundDecimal(d, f.maxDec);
    }
    // A value that rounds to zero prints as zero, without its sign.
    const bool negative = v < 0 && !isZero(d);
    QString intDigits = d.intDigits;
    if (intDigits.size() < f.minInt)
        intDigits.prepend(QString(f.minInt - intDigits.size(), QLatin1Char('0')));
    QString frac = d.fracDigits;
    int n = frac.size();
    // Moves a count instead of cutting the string; the fraction is copied up to n further down.
    while (n > f.minDec && frac.at(n - 1) == QLatin1Char('0'))
        --n;
    QString out;
    // Room for the digits, the thousands points, the kept decimals, and one place each for sign
    // and comma.
    out.reserve(intDigits.size() + intDigits.size() / 3 + n + 2);
    if (negative)
        out += QLatin1Char('-');
    out += f.grouping ? group(intDigits) : intDigits;
    if (f.point && n > 0) {
        out += kDecimal;
        out += QStringView(frac).left(n);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------

QString Format(double v, const QString& fmt)
{
    if (fmt.isEmpty())
        return generalNumber(v);
    // Infinities and NaN must stay off the short route, where their empty digits would print as
    // zero.
    if (std::isfinite(v)) {
        const FormatoSimple& f = formatoSimple(fmt);
        if (f.simple)
            return formatoSimple(v, f);
    }
    // Named formats come before the check for non-finite values, so "yes/no" and its kin answer
    // for those as well.
    bool handled = false;
    const QString named = namedNumberFormat(fmt, v, &handled);
    if (handled)
        return named;
    if (!std::isfinite(v))
        return generalNumber(v);

    const QStringList sections = splitSections(fmt);
    // A value that rounds to zero under the positive section is zero (no "-0,00").
    const int decimals = sectionDecimals(sections[0]);
    Decimal probe = toDecimal(v);
    // An exponent format reports -1, which is raised to 0 for the call; its probe is then ignored
    // in the next line.
    roundDecimal(probe, std::min(std::max(decimals, 0), 15));
    // Under `0.00" x"` the value -0.004 rounds to zero here and prints without a minus. The third
    // section therefore also receives small values that round to zero, not just an exact zero.
    const bool zero = v == 0 || (decimals >= 0 && isZero(probe));
    if (zero && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(0.0, sections[2]);
    if (zero)
        return formatSection(0.0, sections[0]);
    if (v < 0) {
        // No minus is added, because formatSection drops the sign and the second section writes
        // its own: "0;(0)" shows -5 as "(5)". An empty second section falls back to the first with
        // a minus in front.
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return formatSection(v, sections[1]);
        // The value may still round to zero under its own digits.
        return QLatin1Char('-') + formatSection(v, sections[0]);
    }
    return formatSection(v, sections[0]);
}

QString Format(int v, const QString& fmt) { return Format(double(v), fmt); }
// Without a format all digits are kept. With one, the value passes through double and shows at
// most 15 significant digits.
QString Format(qlonglong v, const QString& fmt)
{
    if (fmt.isEmpty())
        return QString::number(v);
    return Format(double(v), fmt);
}

QString Format(const QDate& d, const QString& fmt)
{
    // An invalid date gives an empty string; the overloads for QDateTime and QTime follow the same
    // rule.
    if (!d.isValid())
        return QString();
    // The short dates every grid column and listing shows, without reading the format.
    if (d.year() > 0 && fmt.compare(QLatin1String("dd/mm/yy"), Qt::CaseInsensitive) == 0) {
        QString out(8, QLatin1Char('/'));
        const int partes[3] = {d.day(), d.month(), d.year() % 100};
        for (int i = 0; i < 3; ++i) {
            // Each part has two digits and starts at position 0, 3 or 6; positions 2 and 5 keep
            // the slashes from the initial fill.
            out[3 * i] = QLatin1Char(char('0' + partes[i] / 10));
            out[3 * i + 1] = QLatin1Char(char('0' + partes[i] % 10));
        }
        return out;
    }
    return formatDateTime(d, QTime(0, 0), fmt, true, false);
}

QString Format(const QDateTime& dt, const QString& fmt)
{
    if (!dt.isValid())
        return QString();
    return formatDateTime(dt.date(), dt.time(), fmt, true, true);
}

QString Format(const QTime& t, const QString& fmt)
{
    if (!t.isValid())
        return QString();
    // 30 December 1899 is day zero of Visual Basic dates; it is what date tokens print for a bare
    // time.
    return formatDateTime(QDate(1899, 12, 30), t, fmt, false, true);
}

QString Format(const QString& text, const QString& fmt)
{
    if (fmt.isEmpty())
        return text;
    // An '@' or '&' makes the format a character pattern; without one the text is read as a number
    // or a date.
    const bool textFormat = fmt.contains(QLatin1Char('@')) || fmt.contains(QLatin1Char('&'));
    if (!textFormat) {
        const QString t = fmt.trimmed();
        if (t == QLatin1String("<"))
            return text.toLower();
        if (t == QLatin1String(">"))
            return text.toUpper();
        // A number is tried first. "05/03/2024" fails there because of its slashes and goes on to
        // CDate; text that is neither comes back unchanged.
        bool ok = false;
        const double v = numeroDesdeTexto(text, &ok);
        // numeroDesdeTexto accepts blank text as 0, so it has to be excluded here or an empty
        // field would print as a zero.
        if (ok && !text.trimmed().isEmpty())
            return Format(v, fmt);
        const QDateTime dt = CDate(text);
        if (dt.isValid())
            return Format(dt, fmt);
        return text;
    }
    bool leftToRight = false;
    int caseMode = 0;
    QList<QChar> pattern;  // '@', '&' or a literal (literals stored with a marker below)
    QList<bool> isLit;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        // '!', '<' and '>' are switches wherever they stand and don't print. When both case marks
        // appear the later one wins, and a backslash turns any of them into a literal.
        if (c == QLatin1Char('!'))
            leftToRight = true;
        else if (c == QLatin1Char('<'))
            caseMode = -1;
        else if (c == QLatin1Char('>'))
            caseMode = 1;
        else if (c == QLatin1Char('\\') && i + 1 < fmt.size()) {
            pattern << fmt.at(++i);
            isLit << true;
        } else {
            pattern << c;
            isLit << !(c == QLatin1Char('@') || c == QLatin1Char('&'));
        }
    }
    QString s = caseMode < 0 ? text.toLower() : (caseMode > 0 ? text.toUpper() : text);
    QString out;
    // With "!@@@" the text "ab" gives "ab " and any surplus goes at the end. A place without a
    // character prints a space for '@' and nothing for '&'.
    if (leftToRight) {
        int si = 0;
        for (int i = 0; i < pattern.size(); ++i) {
            if (isLit[i]) {
                out += pattern[i];
            } else if (si < s.size()) {
                out += s.at(si++);
            } else if (pattern[i] == QLatin1Char('@')) {
                out += QLatin1Char(' ');
            }
        }
        if (si < s.size())
            out += s.mid(si);
    } else {
        // Fill from the right; extra characters go in front.
        QStringList parts;
        // Counts the characters still to be placed. "@@-@@" fills "de" and "bc" from the right for
        // "abcde", and the "a" left over goes in front: "abc-de".
        int si = s.size();
        for (int i = pattern.size() - 1; i >= 0; --i) {
            if (isLit[i]) {
                parts.prepend(QString(pattern[i]));
            } else if (si > 0) {
                parts.prepend(QString(s.at(--si)));
            } else if (pattern[i] == QLatin1Char('@')) {
                parts.prepend(QStringLiteral(" "));
            }
        }
        out = s.left(si) + parts.join(QString());
    }
    return out;
}

// Reads the longest numeric beginning and ignores the rest, giving 0 if there is none. "12.5kg"
// gives 12.5 and "12,5" gives 12, because a comma ends the number here.
double Val(const QString& in)
{
    QString s;
    // Blanks are removed from the whole text, not just its ends, so "1 234" reads as 1234.
    for (QChar c : in)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')
            && c != QLatin1Char('\r'))
            s += c;
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const int base = s.at(1).toUpper() == QLatin1Char('H') ? 16 : 8;
        int i = 2;
        quint64 n = 0;
        double big = -1;  // past 64 bits: the digits' plain value
        while (i < s.size()) {
            // Each character is read as hexadecimal, whatever the base; the check that follows
            // stops at letters past F and, in octal, at digits from 8 up.
            const int d = QString(s.at(i)).toInt(nullptr, 16);
            const bool isDig = s.at(i).isDigit() || (base == 16 && s.at(i).isLetter()
                                                     && s.at(i).toUpper() <= QLatin1Char('F'));
            if (!isDig || d >= base)
                break;
            // Tests whether n * base + d would pass the 64-bit maximum before computing it. From
            // then on the value builds up in a double and stays positive.
            if (big < 0 && n > (~quint64(0) - quint64(d)) / quint64(base))
                big = double(n);
            if (big >= 0)
                big = big * base + d;
            else
                n = n * quint64(base) + quint64(d);
            ++i;
        }
        // Up to 64 bits, the bits of a signed number, as &HFFFFFFFFFFFFFFFF = -1 always was.
        return big >= 0 ? big : double(qint64(n));
    }
    int i = 0;
    QString num;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        num += s.at(i++);
    bool digits = false, point = false;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            num += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            num += c;
            point = true;
        } else {
            break;
        }
        ++i;
    }
    // The exponent may be written with E or D, and is taken when digits follow: "1D3" gives 1000,
    // while "5EUR" stays 5.
    if (digits && i < s.size()
        && (s.at(i).toUpper() == QLatin1Char('E') || s.at(i).toUpper() == QLatin1Char('D'))) {
        int j = i + 1;
        QString ex = QStringLiteral("e");
        if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            ex += s.at(j++);
        bool expDigits = false;
        while (j < s.size() && s.at(j).isDigit() && s.at(j).unicode() < 128) {
            ex += s.at(j++);
            expDigits = true;
        }
        if (expDigits)
            num += ex;
    }
    if (!digits)
        return 0.0;
    bool ok = false;
    const double v = num.toDouble(&ok);
    // A number too large for a double gives 0 rather than infinity.
    return ok && std::isfinite(v) ? v : 0.0;
}

// Strict counterpart of Val: one unexpected character makes the whole text fail. Blank text
// succeeds with 0. `ok` may be null, and is set to true just before a successful return, so early
// exits leave it false.
double numeroDesdeTexto(const QString& in, bool* ok)
{
    if (ok)
        *ok = false;
    const QString s = in.trimmed();
    if (s.isEmpty()) {
        if (ok)
            *ok = true;
        return 0.0;
    }
    QString digits;
    bool neg = false, comma = false, anyDigit = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            anyDigit = true;
        } else if (c == kThousands) {
            // Points before the comma are skipped without checking that they mark groups of three,
            // so "1.5" reads as 15.
            if (comma)
                return 0.0;  // a thousands point after the decimal comma
        } else if (c == kDecimal) {
            if (comma)
                return 0.0;
            comma = true;
            digits += QLatin1Char('.');
        } else if (c == QLatin1Char('-') && !neg && (i == 0 || i == s.size() - 1)) {
            // A minus may stand first or last, but once: "1.234,50-" reads as -1234.5 and "-5-"
            // fails.
            neg = true;
        } else if (c == QLatin1Char('+') && i == 0) {
            // explicit plus sign
        } else {
            return 0.0;
        }
    }
    if (!anyDigit)
        return 0.0;
    if (digits.startsWith(QLatin1Char('.')))
        digits.prepend(QLatin1Char('0'));
    bool good = false;
    const double v = digits.toDouble(&good);
    if (!good || !std::isfinite(v))
        return 0.0;
    if (ok)
        *ok = true;
    // Zero is returned without a sign, so "-0" doesn't become negative zero.
    return neg && v != 0 ? -v : v;
}

bool IsNumeric(const QString& s)
{
    bool ok = false;
    numeroDesdeTexto(s, &ok);
    // Blank text parses as 0 but doesn't count as numeric.
    return ok && !s.trimmed().isEmpty();
}

QString Str(double v) { return generalNumber(v); }

// Years from 0 to 99 are placed around the pivot: with 30, year 29 becomes 2029 and year 30
// becomes 1930. Other years pass through unchanged.
int anioCuatroCifras(int year, int pivote)
{
    if (year < 0 || year > 99)
        return year;
    return year < pivote ? 2000 + year : 1900 + year;
}

// Reads day, month and year, in that order. Any doubt about the shape gives a null date instead of
// a guess.
QDate fechaDesdeTexto(const QString& in, int pivote)
{
    const QString s = in.trimmed();
    if (s.isEmpty())
        return QDate();
    QChar sep;
    // The first character that isn't a digit sets the separator for the whole text, so mixed
    // separators fail at the split or at the digit check. Without any, sep stays null and is
    // refused.
    for (QChar c : s)
        if (!c.isDigit()) {
            sep = c;
            break;
        }
    if (sep != QLatin1Char('/') && sep != QLatin1Char('-') && sep != QLatin1Char('.'))
        return QDate();
    const QStringList parts = s.split(sep);
    if (parts.size() != 3)
        return QDate();
    for (const QString& p : parts)
        if (!allDigits(p))
            return QDate();
    if (parts[0].size() > 2 || parts[1].size() > 2)
        return QDate();
    const int ylen = int(parts[2].size());
    if (ylen != 2 && ylen != 4)
        return QDate();
    int year = parts[2].toInt();
    if (ylen == 2)
        year = anioCuatroCifras(year, pivote);
    // Two-digit years were widened above, so this refuses four-digit ones such as "0099".
    if (year < 100)
        return QDate();
    const QDate d(year, parts[1].toInt(), parts[0].toInt());
    return d.isValid() ? d : QDate();
}

// Takes a date, optionally followed by a space and a time. A time alone fails, since the first
// part must be a date.
QDateTime CDate(const QString& in, int pivote)
{
    const QString s = in.trimmed();
    if (s.isEmpty())
        return QDateTime();
    QString datePart = s, timePart;
    const int sp = s.indexOf(QLatin1Char(' '));
    if (sp > 0) {
        datePart = s.left(sp);
        timePart = s.mid(sp + 1).trimmed();
    }
    QDate d;
    // The dashes at positions 4 and 7 identify year-first text, which fechaDesdeTexto would refuse
    // for its four-digit first part.
    if (datePart.size() == 10 && datePart.at(4) == QLatin1Char('-') && datePart.at(7) == QLatin1Char('-'))
        d = QDate::fromString(datePart, QStringLiteral("yyyy-MM-dd"));
    else
        d = fechaDesdeTexto(datePart, pivote);
    if (!d.isValid())
        return QDateTime();
    QTime t(0, 0);
    if (!timePart.isEmpty()) {
        // Seconds are optional. A time that can't be read makes the whole result invalid instead
        // of falling back to midnight.
        t = QTime::fromString(timePart, QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(timePart, QStringLiteral("H:mm"));
        if (!t.isValid())
            return QDateTime();
    }
    return QDateTime(d, t);
}

bool IsDate(const QString& s) { return CDate(s).isValid(); }

QString fechaCorta(const QDate& d) { return Format(d, QStringLiteral("dd/mm/yy")); }
QString fechaLarga(const QDate& d) { return Format(d, QStringLiteral("dd/mm/yyyy")); }

// Months and days outside their usual range roll over into neighbouring years and months. Years
// from 0 to 99 are widened first, before any month is carried.
QDate DateSerial(int year, int month, int day)
{
    // In 64 bits: the extreme arguments must give no date, not a wrapped-around one.
    qint64 y = anioCuatroCifras(year);
    qint64 m0 = qint64(month) - 1;
    // Division rounded downwards, so that month 0 belongs to the year before: m0 is -1, the year
    // drops by one, and the next line turns m0 into 11, December. Month 14 gives February of the
    // next year.
    y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    // Has to precede the narrowing to int below.
    if (y < -9999 || y > 9999)
        return QDate();
    const QDate first(int(y), int(m0) + 1, 1);
    if (!first.isValid())
        return QDate();
    // Day 1 adds nothing and day 0 steps back one: year 2024, month 3, day 0 is 29 February 2024.
    // The year range is checked again because the days can cross it.
    const QDate d = first.addDays(qint64(day) - 1);
    return d.isValid() && d.year() >= -9999 && d.year() <= 9999 ? d : QDate();
}

// The guard is needed because QString::left returns the whole string for a negative count.
QString Left(const QString& s, int n) { return n <= 0 ? QString() : s.left(n); }
QString Right(const QString& s, int n) { return n <= 0 ? QString() : s.right(n); }

// Positions count from 1, and a start below 1 is taken as 1. A negative length means up to the
// end; a start past the end gives an empty string.
QString Mid(const QString& s, int start, int length)
{
    if (start < 1)
        start = 1;
    if (start > s.size())
        return QString();
    if (length < 0)
        return s.mid(start - 1);
    return s.mid(start - 1, length);
}

QString Space(int n) { return n <= 0 ? QString() : QString(n, QLatin1Char(' ')); }
QString String(int n, QChar c) { return n <= 0 ? QString() : QString(n, c); }

// Removes the space character alone, here and in RTrim; tabs and line breaks stay, unlike with
// QString::trimmed.
QString LTrim(const QString& s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString RTrim(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }

// Positions count from 1, and 0 means not found. A start just past the last character is still
// allowed, and an empty search text is found right at the start position.
int InStr(const QString& s, const QString& find, int start)
{
    if (start < 1)
        start = 1;
    if (start > s.size() + 1)
        return 0;
    if (find.isEmpty())
        return start;
    const int i = int(s.indexOf(find, start - 1));
    return i < 0 ? 0 : i + 1;
}

// The result has exactly `width` characters: short text is padded on the right and long text is
// cut, which the last argument asks for.
QString ajustaIzquierda(const QString& s, int width)
{
    if (width <= 0)
        return QString();
    return s.leftJustified(width, QLatin1Char(' '), true);
}

QString ajustaDerecha(const QString& s, int width)
{
    if (width <= 0)
        return QString();
    // Text that is too long keeps its beginning, even though the padding goes on the left.
    if (s.size() >= width)
        return s.left(width);
    return s.rightJustified(width, QLatin1Char(' '));
}

// Unlike the two functions above, this one and the next don't cut: text at or over the width comes
// back whole.
QString rellenaIzquierda(const QString& s, int width, QChar fill)
{
    return s.size() >= width ? s : QString(width - s.size(), fill) + s;
}

QString rellenaDerecha(const QString& s, int width, QChar fill)
{
    return s.size() >= width ? s : s + QString(width - s.size(), fill);
}

// Rounds on decimal digits and reads the result back, so 1.005 at two places gives 1.01. Negative
// `decimals` count as 0, and the result carries at most 15 significant digits even if nothing had
// to be rounded.
double redondea(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    Decimal d = toDecimal(v);
    roundDecimal(d, std::max(0, decimals));
    const QString text = (d.intDigits.isEmpty() ? QStringLiteral("0") : d.intDigits)
                         + (d.fracDigits.isEmpty() ? QString() : QLatin1Char('.') + d.fracDigits);
    const double r = text.toDouble();
    // -0.001 at two places becomes plain 0, not negative zero.
    return d.negative && r != 0 ? -r : r;
}

}  // namespace vb
