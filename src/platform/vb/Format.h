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

namespace vb {

QString Format(double v, const QString& fmt = QString());
QString Format(int v, const QString& fmt = QString());
QString Format(qlonglong v, const QString& fmt = QString());
QString Format(const QDate& d, const QString& fmt = QString());
QString Format(const QDateTime& dt, const QString& fmt = QString());
QString Format(const QTime& t, const QString& fmt = QString());
QString Format(const QString& text, const QString& fmt);

// Val: skips blanks/tabs anywhere, reads an optional sign, digits, '.' as decimal point and an
// exponent (E/D), stops at the first other character; "&H1F"/"&O17" hex/octal. "" -> 0.
// Like the original, it does NOT accept the decimal comma: Val("1,5") == 1.
double Val(const QString& s);

// Spanish-locale text to number, as typed in the program's fields: blanks ignored, '.' is the
// thousands separator, ',' the decimal one; a lone '.' with no ',' is taken as the decimal
// point when it is followed by other than exactly three digits ("1.5" -> 1.5, "1.500" -> 1500).
// Returns 0 and *ok = false for text that is not a number (empty text counts as 0, ok = true).
double numeroDesdeTexto(const QString& s, bool* ok = nullptr);
// True when numeroDesdeTexto would accept the text (and the text is not empty).
bool IsNumeric(const QString& s);

// Text number in Spanish form for storage/display without grouping: "1234,5".
QString Str(double v);

// Two-digit years: 30..99 -> 1930..1999, 00..29 -> 2000..2029. Other values returned as they are.
int anioCuatroCifras(int year);

// Date text "d/m/yy", "dd/mm/yy", "dd/mm/yyyy" (also '-' or '.' as separator, and "ddmmyy",
// "ddmmyyyy" without separators). Returns an invalid QDate when the text is not a valid date.
QDate fechaDesdeTexto(const QString& s);
// CDate-like: the same as fechaDesdeTexto, also accepting "yyyy-mm-dd" and an optional time
// "hh:mm[:ss]" after the date. Invalid QDateTime when not a date.
QDateTime CDate(const QString& s);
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
// Pads/cuts to exactly `width` characters: text left-aligned (blanks after) or right-aligned.
QString ajustaIzquierda(const QString& s, int width);
QString ajustaDerecha(const QString& s, int width);

// Rounding the original way for money: half away from zero to `decimals` places, done on the
// decimal text so 2.675 -> 2.68.
double redondea(double v, int decimals);

}  // namespace vb
