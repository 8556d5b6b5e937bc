#pragma once

#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace dao {

// Dates are kept as the old engine kept them: days since 30/12/1899 with the time of day as
// the fraction. 0 is the "no date" value 30/12/1899.
double toOleDate(const QDateTime &dt);
double toOleDate(const QDate &d);
QDateTime fromOleDate(double days);
// toOleDate(fromOleDate(days)) without building the date: the day number a stored value reads
// back as (the time of day to the millisecond).
double oleDateAsRead(double days);
// "dd/mm/yy", "dd/mm/yyyy" (also with "-" or "."); two-digit years 00-29 are 20yy, 30-99 19yy.
// An invalid QDate when the text is not a date.
QDate parseDateValue(const QString &text);

// Jet's True as stored: -1 (so that ordering by a Yes/No field puts True first).
inline constexpr int kTrue = -1;

} // namespace dao
