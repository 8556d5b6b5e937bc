#pragma once
// Adding whole rows: every field not given gets the value a new row of that table starts with
// (text "", numbers 0, Yes/No false, no date), and the tables whose new rows carry fixed values
// get them (customers' country and SEPA data, series counters, collections' scheme...). Names
// compare without regard to case, as field names do.

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QVariantMap>

namespace db {

// The value a field of a new row starts with when none is given: "" for text that allows it,
// 0 for numbers, false for Yes/No; invalid (the field stays empty) for dates, counters and
// text that refuses "".
QVariant ValorInicial(const dao::FieldDef& f);
// Adds one row through a table recordset (left on the new row). Returns its bookmark.
dao::Bookmark AnadeFila(dao::Recordset& rs, const QVariantMap& campos);
// The same through a new table recordset on `base`.
void AnadeFila(const dao::Database& base, const QString& tabla, const QVariantMap& campos);

}  // namespace db
