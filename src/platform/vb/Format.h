#pragma once
// Runtime helpers that behave like the classic BASIC runtime the data files and screens were
// designed around: Format with its format strings, Val, date text with two-digit years and the
// usual string helpers. Numbers are always written with Spanish separators (decimal comma,
// thousands point) whatever the machine's locale.
//
// Number format strings (Format(double, fmt)):
//   '0' digit or zero, '#' digit or nothing, '.' decimal point, ',' thousands grouping (anywhere
//   in the integer part), '%' multiplies by 100, "E+0"/"E-0" scientific, text in double quotes
//   and "\c" literal, up to three sections "positive;negative;zero". Named formats "General
//   Number", "Fixed", "Standard", "Percent", "Currency" (euro), "Yes/No", "True/False", "On/Off".
//   An empty format gives the plain number (like Str without the leading blank).
//   Rounding is half away from zero on the decimal value (2.675 -> "2,68"); a value that
//   rounds to zero shows no sign (-0.001 with "0.00" -> "0,00").
//   Examples: Format(1234.5, "####,###,###,##0.00") == "1.234,50"; Format(0.5, "##0.00")
//   == "0,50"; Format(-3, "0000") == "-0003".
// Date format strings (Format(QDate/QDateTime/QTime, fmt)), case-insensitive like the original:
//   d dd ddd dddd, m mm mmm mmmm (minutes when after h or before s), yy yyyy, h hh, n nn, s ss,
//   AM/PM, '/' and ':' separators, quoted/escaped literals; "Short Date" = dd/mm/yyyy,
//   "General Date", "Long Date", "Short Time", "Long Time". Month/day names in Spanish.
// Text format strings (Format(QString, fmt)): '@' character or blank, '&' character or nothing,
//   '!' fills from the left instead of the right, '<' lower case, '>' upper case. Fixed-width
//   padding: Format("12", "@@@@@") == "   12"; Format("12", "!@@@@@") == "12   ".

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <type_traits>

namespace vb {

QString Format(double v, const QString& fmt = QString());
QString Format(int v, const QString& fmt = QString());
QString Format(qlonglong v, const QString& fmt = QString());
// Any other integer type (long, unsigned, qint16 ...) without ambiguity.
template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, int> && !std::is_same_v<T, qlonglong>)
QString Format(T v, const QString& fmt = QString())
{
    return Format(qlonglong(v), fmt);
}
QString Format(const QDate& d, const QString& fmt = QString());
QString Format(const QDateTime& dt, const QString& fmt = QString());
QString Format(const QTime& t, const QString& fmt = QString());
QString Format(const QString& text, const QString& fmt);

// Val: skips blanks/tabs anywhere, reads an optional sign, digits, '.' as decimal point and an
// exponent (E/D), stops at the first other character; "&H1F"/"&O17" hex/octal. "" -> 0.
// Like the original, it does NOT accept the decimal comma: Val("1,5") == 1.
double Val(const QString& s);

// Text to number in the program's Spanish display form: blanks around the text ignored, '.'
// is the thousands separator wherever it stands (dropped), ',' the decimal comma (one at most,
// no '.' after it), a '-' sign first or last, a '+' sign first. "1.234,56" -> 1234.56,
// "-0,5" -> -0.5, "1.5" -> 15 (a point is never decimal in this form).
// Anything else is not a number: 0 and *ok = false. An empty text is 0 with *ok = true.
double numeroDesdeTexto(const QString& s, bool* ok = nullptr);
// True when numeroDesdeTexto accepts the text and the text is not empty.
bool IsNumeric(const QString& s);

// A number as plain text the way the screens put a field's value into a text box: Spanish
// decimal comma, no grouping, no leading blank, up to 15 significant digits ("1234,5", "-0,25").
// The same as Format(v) with no format.
QString Str(double v);

// Two-digit years: below `pivote` -> 20yy, from `pivote` on -> 19yy. The default window is
// 1930..2029; a pivot of 50 gives the "yy > 49 -> 19yy" rule. Values outside 0..99 are
// returned as they are.
int anioCuatroCifras(int year, int pivote = 30);

// Date text "d/m/yy", "dd/mm/yy" or "dd/mm/yyyy" (the separator may also be '-' or '.', the
// same one twice). Two-digit years follow anioCuatroCifras(yy, pivote). An invalid QDate when
// the text is not a valid date: missing year ("15/03"), digits without separators ("010224"),
// three-digit years, 31/02/24 ...
QDate fechaDesdeTexto(const QString& s, int pivote = 30);
// CDate-like: the same as fechaDesdeTexto, also accepting "yyyy-mm-dd", and an optional time
// "h:mm" or "h:mm:ss" after a blank. Invalid QDateTime when not a date.
QDateTime CDate(const QString& s, int pivote = 30);
bool IsDate(const QString& s);
// Two-digit-year text of a date, "dd/mm/yy", as the screens show it.
QString fechaCorta(const QDate& d);
// "dd/mm/yyyy".
QString fechaLarga(const QDate& d);

// DateSerial: month/day overflow rolls over (month 13 -> January next year, day 0 -> last day
// of the previous month), like the original. Two-digit years follow anioCuatroCifras.
QDate DateSerial(int year, int month, int day);

// String helpers with the original's 1-based positions. All are safe with out-of-range values
// (a negative length counts as 0).
QString Left(const QString& s, int n);
QString Right(const QString& s, int n);
QString Mid(const QString& s, int start, int length = -1);  // start is 1-based
QString Space(int n);
QString String(int n, QChar c);
QString Trim(const QString& s);   // blanks only (not tabs/newlines), like the original
QString LTrim(const QString& s);
QString RTrim(const QString& s);
int InStr(const QString& s, const QString& find, int start = 1);  // 1-based, 0 = not found
// Exactly `width` characters (like LSet/RSet on a fixed-length string): text left-aligned
// with blanks after, or right-aligned with blanks before; longer text keeps its first
// `width` characters.
QString ajustaIzquierda(const QString& s, int width);
QString ajustaDerecha(const QString& s, int width);
// Pads up to `width` characters in front (rellenaIzquierda) or behind (rellenaDerecha);
// longer text is never cut: rellenaIzquierda("27", 6) == "    27".
QString rellenaIzquierda(const QString& s, int width, QChar fill = QLatin1Char(' '));
QString rellenaDerecha(const QString& s, int width, QChar fill = QLatin1Char(' '));

// Rounding the original way for money: half away from zero to `decimals` places, done on the
// decimal text so 2.675 -> 2.68.
double redondea(double v, int decimals);

}  // namespace vb
