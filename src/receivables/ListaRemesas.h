#pragma once
// The remittance codes the collections carry, for the remittance boxes of the listing,
// cancellation and posting windows. One query (SELECT DISTINCT on the trimmed code, in the
// order of the remittance index) instead of walking every collection.

#include <QString>
#include <QStringList>

class QComboBox;

namespace receivables {

// Each non-blank remittance code once, trimmed, in code order; ".." (the collections in no
// remittance) is one of them. `estado` not empty: only codes with at least one collection in
// that state ("C" still to be posted, "Z" posted).
QStringList RemesasDeCobros(const QString& estado = {});

// Empties the box and fills it with RemesasDeCobros(estado).
void RellenaComboRemesas(QComboBox* cbRemesa, const QString& estado = {});

}  // namespace receivables
