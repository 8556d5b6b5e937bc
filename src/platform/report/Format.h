#pragma once
// Values written the way the printed documents show them: VB format strings, Spanish
// separators, dates as dd/mm/yy when the item gives no format.

#include <QString>
#include <QVariant>

namespace report {

QString formatForReport(const QVariant& v, const QString& format);

}  // namespace report
