#include "platform/report/Format.h"

#include "platform/vb/Format.h"

#include <QDate>
#include <QDateTime>


namespace report {


QString formatForReport(const QVariant& v, const QString& format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        if (format.isEmpty())
            return v.toDate().toString(QStringLiteral("dd/MM/yy"));
        return vb::Format(v.toDate(), format);
    case QMetaType::QDateTime:
        if (format.isEmpty())
            return v.toDateTime().toString(QStringLiteral("dd/MM/yy HH:mm"));
        return vb::Format(v.toDateTime(), format);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        if (format.isEmpty())
            return vb::Format(v.toDouble());
        return vb::Format(v.toDouble(), format);
    default:
        break;
    }
    const QString s = v.toString();
    if (format.isEmpty())
        return s;
    return vb::Format(s, format);
}

QString CompiledFormat::operator()(const QVariant& v) const
{
    if (m_format.isEmpty() || !v.isValid() || v.isNull())
        return formatForReport(v, m_format);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return m_number(v.toDouble());
    default:
        return formatForReport(v, m_format);
    }
}

}  // namespace report
