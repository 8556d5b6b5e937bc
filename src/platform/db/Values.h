#pragma once

#include <QDate>
#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <limits>

namespace dao {

// Dates are kept as the old engine kept them: days since 30/12/1899 with the time of day as
// the fraction. 0 is the "no date" value 30/12/1899.
double toOleDate(const QDateTime &dt);
double toOleDate(const QDate &d);
QDateTime fromOleDate(double days);
// The date of a whole day number (what fromOleDate gives for it, without the time of day).
QDate fromOleDay(qint64 days);
// toOleDate(fromOleDate(days)) without building the date: the day number a stored value reads
// back as (the time of day to the millisecond).
double oleDateAsRead(double days);
// "dd/mm/yy", "dd/mm/yyyy" (also with "-" or "."); two-digit years 00-29 are 20yy, 30-99 19yy.
// An invalid QDate when the text is not a date.
QDate parseDateValue(const QString &text);

// A number read as a whole one: rounded half to even; a value no 64-bit integer holds (NaN,
// infinities, beyond ±9.2e18) reads as the smallest one, what the processor's conversion
// always gave for it.
inline qint64 wholeNumberOf(double d)
{
    const double r = std::nearbyint(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

// Jet's True as stored: -1 (so that ordering by a Yes/No field puts True first).
inline constexpr int kTrue = -1;

} // namespace dao
