#pragma once
// A statement run again and again over a run of many documents: opened on its first use, then
// run again with new values (the statement stays prepared; nothing of the opening is redone).

#include <QString>
#include <QVariantList>

#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

namespace engine {

class ConsultaPreparada {
public:
    explicit ConsultaPreparada(QString sql) : m_sql(std::move(sql)) {}
    const QString& sql() const { return m_sql; }
    // The recordset standing on the first row of the statement run with `params`. A statement
    // kept from another database (a company closed and another opened) is opened again.
    dao::Recordset& corre(const dao::Database& base, const QVariantList& params) {
        if (m_rs.isOpen() && m_rs.database().impl() == base.impl())
            m_rs.requery(params);
        else
            m_rs = base.openRecordset(m_sql, params, dao::RecordsetType::Snapshot);
        return m_rs;
    }
    // The same on the company's database.
    dao::Recordset& corre(const QVariantList& params) { return corre(baseEmpresa(), params); }

private:
    QString m_sql;
    dao::Recordset m_rs;
};

}  // namespace engine
