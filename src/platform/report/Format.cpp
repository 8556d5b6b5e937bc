/*
 * Turns a value into the text a report prints. One helper picks the form by the value's type;
 * formatForReport has it read the format on each call, while CompiledFormat hands it the number
 * format read beforehand and looks in its own caches first. Those caches are mutable and have no
 * lock, so one object must not be called from several threads at once.
 */
#include "platform/report/Format.h"

#include "platform/vb/Format.h"

#include <QDate>
#include <QDateTime>

#include <bit>


namespace report {

namespace {

// `number`, when given, is `format` read beforehand for numbers.
QString formatWith(const QVariant& v, const QString& format, const vb::FormatoNumero* number)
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
        return number ? (*number)(v.toDouble()) : vb::Format(v.toDouble(), format);
    default:
        break;
    }
    const QString s = v.toString();
    if (format.isEmpty())
        return s;
    return vb::Format(s, format);
}

}  // namespace

QString formatForReport(const QVariant& v, const QString& format) { return formatWith(v, format, nullptr); }

QString CompiledFormat::operator()(const QVariant& v) const
{
    // At kKept texts the whole cache is emptied, which bounds it without tracking use. The key
    // alone finds the text because m_format stays the same.
    auto kept = [this, &v](auto& texts, auto key) {
        const auto it = texts.constFind(key);
        if (it != texts.constEnd())
            return it.value();
        if (texts.size() >= kKept)
            texts.clear();
        const QString s = formatWith(v, m_format, &m_number);
        texts.insert(key, s);
        return s;
    };
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    // The key is the bit pattern, so 0.0 and -0.0 keep separate texts.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Every number is written from its value as a double.
        return kept(m_numbers, std::bit_cast<quint64>(v.toDouble()));
    case QMetaType::QDate:
        return kept(m_dates, v.toDate().toJulianDay());
    // Texts, booleans and date-times are written anew on each call.
    default:
        break;
    }
    return formatWith(v, m_format, &m_number);
}

}  // namespace report
