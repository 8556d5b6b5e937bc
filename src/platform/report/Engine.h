#pragma once
// Running a report: the definition, a data source and what the caller asks for (selection,
// sort, formulas, parameters) become the page model.

#include "platform/report/DataSource.h"
#include "platform/report/Definition.h"
#include "platform/report/PageModel.h"

#include <QDate>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <map>

Q_DECLARE_LOGGING_CATEGORY(lcReport)

namespace report {

struct CaseLess {
    bool operator()(const QString& a, const QString& b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

struct RunRequest {
    QString selection;  // record selection formula; empty selects every row
    // Sort entries "+{T.F}" ascending, "-{T.F}" descending; an entry naming a field the report
    // does not read is passed over. They come before the definition's own sort.
    QStringList sort;
    // Named formulas (formula text, "'S'") and parameters (plain text) set by the caller; only
    // names the definition declares are taken, the others keep the definition's values.
    std::map<QString, QString, CaseLess> formulas;
    std::map<QString, QString, CaseLess> parameters;
    QString companyName;
    QDate printDate = QDate::currentDate();
};

struct Query {
    QString sql;
    QVariantList values;
};

// The SELECT the report runs (for tests and the benchmark); throws ReportError/FormulaError.
Query buildQuery(const Definition& def, DataSource& source, const RunRequest& req);

// Runs the report. Throws ReportError (missing table, unknown field, database error) or
// FormulaError (a selection or formula that cannot be read).
Document runReport(const Definition& def, DataSource& source, const RunRequest& req);

// How the engine writes a value with a VB format string (empty format: the natural form,
// dates as dd/mm/yy, numbers with a decimal comma).
QString formatValue(const QVariant& v, const QString& format);

}  // namespace report
