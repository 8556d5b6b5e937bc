#pragma once
// Databases for the registry and rights tests: the tables as the catalogue declares them,
// nothing else.

#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "platform/db/Dao.h"

#include <QStringList>

namespace prueba {

inline dao::Database creaBase(const QString& ruta, db::BaseDatos base, const QStringList& tablas) {
    dao::Database d = dao::Database::create(ruta);
    for (const QString& nombre : tablas) d.createTable(db::aTableDef(*db::tabla(base, nombre)));
    return d;
}

}  // namespace prueba
