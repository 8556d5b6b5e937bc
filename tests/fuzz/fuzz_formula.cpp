// Report formulas: parsed, compiled to SQL and evaluated; the SQL must carry exactly one
// bound value per "?".

#include "FuzzInput.h"

#include "platform/report/Formula.h"

#include <cstdlib>

// Takes one text through parse, compileToSql and evaluate; a text that does not parse ends the run
// early, while one that cannot become SQL is still evaluated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    report::Formula f;
    try {
        f = report::Formula::parse(text);
    } catch (const report::FormulaError&) {
        return 0;
    }
    report::SqlContext sql;
    sql.column = [](const report::FieldRef& r, int) { return QStringLiteral("\"T\".\"C\""); };
    // The length of the name picks the type: "abc" gives a boolean, "ab" a date, so the input
    // itself reaches both kinds of value.
    sql.formulaValue = [](const QString& name) -> QVariant {
        return name.size() % 2 ? QVariant(true) : QVariant(QDate(2024, 2, 29));
    };
    sql.parameterValue = [](const QString& name) -> QVariant { return name; };
    try {
        const report::SqlCondition c = report::compileToSql(f, sql);
        if (c.sql.count(u'?') != c.values.size())
            abort();
    } catch (const report::FormulaError&) {
    }
    report::EvalContext ev;
    // Close to the largest double: multiplying it by 10 already overflows to infinity.
    ev.field = [](const report::FieldRef&) -> QVariant { return 1e308; };
    // The last day of year 9999, so adding one day leaves the four-digit years. The evaluation
    // below has no try around it: an exception there ends the fuzzer.
    ev.formula = [](const QString&) -> QVariant { return QDate(9999, 12, 31); };
    (void)report::evaluate(f, ev);
    return 0;
}
