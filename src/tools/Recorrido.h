#pragma once
// Helpers the recovery's passes share: codes as they are compared, the walk of a table over the
// rows present when it starts, and the indexed seek.

#include <QList>
#include <QString>
#include <QVariantList>

#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"

namespace tools::recorrido {

inline QString recortaDerecha(const QString& t) {
    int n = t.size();
    while (n > 0 && t.at(n - 1).isSpace())
        --n;
    return t.left(n);
}
// A code as stored codes are compared: trailing blanks gone, in capitals.
inline QString normaliza(const QString& t) {
    return recortaDerecha(t).toUpper();
}
inline QString codigo(const QVariant& v) {
    return recortaDerecha(v.toString());
}

// 3021 (no current row) and 3167 (row deleted) pass over the operation that raised them.
inline bool saltable(const dao::DaoError& e) {
    return e.number() == dao::err::NoCurrentRecord || e.number() == dao::err::RecordDeleted;
}

// Visits each row still present; 3021 and 3167 pass over the row.
template <class F> void recorre(dao::Recordset& rs, const QList<dao::Bookmark>& marcas, F&& f) {
    for (const dao::Bookmark& m : marcas) {
        try {
            rs.setBookmark(m);
            f();
        } catch (const dao::DaoError& e) {
            if (!saltable(e)) throw;
            if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
        }
    }
}

// Walks `rs` live in the order of `indice`, for walks that change no field of that index: the
// body may delete the current row; 3021 and 3167 pass over the row.
template <class F> void recorreEnOrden(dao::Recordset& rs, const QString& indice, F&& f) {
    rs.setIndex(indice);
    if (rs.recordCount() == 0) return;
    rs.moveFirst();
    while (!rs.eof()) {
        try {
            f();
        } catch (const dao::DaoError& e) {
            if (!saltable(e)) throw;
            if (rs.editMode() != dao::EditMode::None) rs.cancelUpdate();
        }
        rs.moveNext();
    }
}

// db::RellenaNulos on every row of the table at once (a few statements): each Null field takes
// its type's value. The walks of the recovery run it before they start.
void rellenaNulosTabla(dao::Recordset& rs);

inline bool busca(dao::Recordset& rs, const char* indice, const QVariantList& claves) {
    rs.setIndex(indice);
    rs.seek(QStringLiteral("="), claves);
    return !rs.noMatch();
}
// The first row at or after `claves` (false: none).
inline bool buscaDesde(dao::Recordset& rs, const char* indice, const QVariantList& claves) {
    rs.setIndex(indice);
    rs.seek(QStringLiteral(">="), claves);
    return !rs.noMatch() && !rs.eof();
}

} // namespace tools::recorrido
