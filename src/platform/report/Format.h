#pragma once
// Values written the way the printed documents show them: VB format strings, Spanish
// separators, dates as dd/mm/yy when the item gives no format.

#include "platform/vb/FormatoNumero.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace report {

QString formatForReport(const QVariant& v, const QString& format);

// A report item's format read once for the whole run: the same text as formatForReport.
// A column of a listing shows the same few dates, quantities and prices over and over, so
// the texts of numbers and dates are kept (a bounded number of them) and written once each.
class CompiledFormat {
public:
    explicit CompiledFormat(const QString& format) : m_format(format), m_number(format) {}
    QString operator()(const QVariant& v) const;

private:
    static constexpr qsizetype kKept = 4096;

    QString m_format;
    vb::FormatoNumero m_number;
    mutable QHash<quint64, QString> m_numbers;  // by the bits of the value as a double
    mutable QHash<qint64, QString> m_dates;     // by Julian day
};

}  // namespace report
