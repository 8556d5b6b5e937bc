#pragma once
// Databases for the registry and rights tests: the tables as the catalogue declares them,
// nothing else.

#include "db/Catalogo.h"
#include "platform/db/Dao.h"

#include <QStringList>

namespace prueba {

inline dao::FieldType tipoDao(db::TipoCampo t) {
    switch (t) {
    case db::TipoCampo::Texto: return dao::FieldType::Text;
    case db::TipoCampo::SiNo: return dao::FieldType::Boolean;
    case db::TipoCampo::Contador:
    case db::TipoCampo::Largo: return dao::FieldType::Long;
    default: return dao::FieldType::Double;
    }
}

inline dao::Database creaBase(const QString& ruta, db::BaseDatos base, const QStringList& tablas) {
    dao::Database d = dao::Database::create(ruta);
    for (const QString& nombre : tablas) {
        const db::DefTabla* t = db::tabla(base, nombre);
        dao::TableDef def(t->nombre);
        for (const db::DefCampo& c : t->campos) {
            if (c.tipo == db::TipoCampo::Contador) def.counter(c.nombre);
            else if (c.tipo == db::TipoCampo::Texto) def.text(c.nombre, c.tam);
            else def.field(c.nombre, tipoDao(c.tipo));
        }
        for (const db::DefIndice& i : t->indices)
            def.index(i.nombre, i.campos, i.unico ? dao::Unique : dao::NonUnique);
        d.createTable(def);
    }
    return d;
}

}  // namespace prueba
