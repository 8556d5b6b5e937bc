#pragma once
// Values written the way the printed documents show them: VB format strings, Spanish
// separators, dates as dd/mm/yy when the item gives no format.

#include "platform/vb/FormatoNumero.h"

#include <QString>
#include <QVariant>

namespace report {

QString formatForReport(const QVariant& v, const QString& format);

// A report item's format read once for the whole run: the same text as formatForReport.
class CompiledFormat {
public:
    explicit CompiledFormat(const QString& format) : m_format(format), m_number(format) {}
    QString operator()(const QVariant& v) const;

private:
    QString m_format;
    vb::FormatoNumero m_number;
};

}  // namespace report
