#include "platform/db/Values.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace dao {

namespace {
const QDate kEpoch(1899, 12, 30);
}

double toOleDate(const QDate &d)
{
    if (!d.isValid())
        return 0;
    return double(kEpoch.daysTo(d));
}

double toOleDate(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0;
    const double days = double(kEpoch.daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from zero, as the old engine stored it.
    return days < 0 ? days - frac : days + frac;
}

QDate fromOleDay(qint64 days)
{
    return kEpoch.addDays(days);
}

QDateTime fromOleDate(double value)
{
    double days = std::trunc(value);
    double frac = std::fabs(value - days);
    // Not a number or infinite: no time of day (and no valid day, below).
    qint64 ms = std::isfinite(frac) ? qRound64(frac * 86400000.0) : 0;
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    const QDate d = fromOleDay(wholeNumberOf(days));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

double oleDateAsRead(double value)
{
    // Far beyond any date (or not a number): the long way, which knows where dates end.
    if (!(std::fabs(value) < 1e9))
        return toOleDate(fromOleDate(value));
    // As fromOleDate splits it, then as toOleDate joins it again.
    double days = std::trunc(value);
    qint64 ms = qRound64(std::fabs(value - days) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    const double whole = double(qint64(days));
    const double frac = int(ms) / 86400000.0;
    return whole < 0 ? whole - frac : whole + frac;
}

QDate parseDateValue(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})[/\\-.](\\d{1,2})[/\\-.](\\d{1,4})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const int d = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    int y = m.captured(3).toInt();
    if (m.captured(3).size() <= 2)
        y += y < 30 ? 2000 : 1900;
    return QDate(y, mo, d);
}

} // namespace dao
