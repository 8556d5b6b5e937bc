#include "platform/report/Format.h"

#if __has_include("platform/vb/Format.h")
#include "platform/vb/Format.h"
#define REPORT_HAVE_VB 1
#endif

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace report {

namespace {

QString plainNumber(double d)
{
    if (std::fabs(d - std::round(d)) < 1e-9 && std::fabs(d) < 1e15)
        return QString::number(qint64(std::llround(d)));
    QString s = QString::number(d, 'f', 6);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    s.replace(u'.', u',');
    return s;
}

}  // namespace

QString formatForReport(const QVariant& v, const QString& format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        if (format.isEmpty())
            return v.toDate().toString(QStringLiteral("dd/MM/yy"));
#ifdef REPORT_HAVE_VB
        return vb::Format(v.toDate(), format);
#else
        return v.toDate().toString(QStringLiteral("dd/MM/yy"));
#endif
    case QMetaType::QDateTime:
        if (format.isEmpty())
            return v.toDateTime().toString(QStringLiteral("dd/MM/yy HH:mm"));
#ifdef REPORT_HAVE_VB
        return vb::Format(v.toDateTime(), format);
#else
        return v.toDateTime().toString(QStringLiteral("dd/MM/yy HH:mm"));
#endif
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        if (format.isEmpty())
            return plainNumber(v.toDouble());
#ifdef REPORT_HAVE_VB
        return vb::Format(v.toDouble(), format);
#else
        {
            QLocale es(QLocale::Spanish, QLocale::Spain);
            const int dot = format.indexOf(u'.');
            const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
            QString s = es.toString(v.toDouble(), 'f', decimals);
            if (!format.contains(u','))
                s.remove(es.groupSeparator());
            return s;
        }
#endif
    default:
        break;
    }
    const QString s = v.toString();
    if (format.isEmpty())
        return s;
#ifdef REPORT_HAVE_VB
    return vb::Format(s, format);
#else
    return s;
#endif
}

}  // namespace report
