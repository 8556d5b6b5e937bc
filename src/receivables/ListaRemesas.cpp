#include "receivables/ListaRemesas.h"

#include <QComboBox>

#include "engine/Bloqueos.h"
#include "platform/db/Recordset.h"

namespace receivables {

QStringList RemesasDeCobros(const QString& estado) {
    // The codes are grouped on their trimmed text so that " R1" and "R1" count once, and ordered
    // by the program's collation, the order of the remittance index.
    QString sql = QStringLiteral(
        "SELECT DISTINCT TRIM(CobRem) AS Rem FROM Cobros WHERE TRIM(COALESCE(CobRem, '')) <> ''");
    QVariantList valores;
    if (!estado.isEmpty()) {
        sql += QStringLiteral(" AND CobEst = ?");
        valores << estado;
    }
    sql += QStringLiteral(" ORDER BY Rem COLLATE GENERAL");
    QStringList codigos;
    dao::Recordset q = engine::baseEmpresa().openRecordset(sql, valores);
    for (; !q.eof(); q.moveNext()) codigos << q["Rem"].toString();
    return codigos;
}

void RellenaComboRemesas(QComboBox* cbRemesa, const QString& estado) {
    cbRemesa->clear();
    cbRemesa->addItems(RemesasDeCobros(estado));
}

}  // namespace receivables
