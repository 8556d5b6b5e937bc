#pragma once

#include "platform/db/Dao.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs `expr` and checks that it fails with the engine error `number`.
#define QVERIFY_DAO_ERROR(expr, expectedNumber)                                                            \
    do {                                                                                           \
        int caught_ = 0;                                                                           \
        try {                                                                                      \
            expr;                                                                                  \
        } catch (const dao::DaoError &e_) {                                                        \
            caught_ = e_.number();                                                                 \
        }                                                                                          \
        QCOMPARE(caught_, int(expectedNumber));                                                            \
    } while (false)

// Whether `rs` can lock row `id` for an edit right now (false when another holds it: 3260);
// the edit is given up at once.
inline bool editableNow(dao::Recordset &rs, qint64 id)
{
    rs.setBookmark(dao::Bookmark::of(id));
    try {
        rs.edit();
    } catch (const dao::DaoError &e) {
        if (e.number() != dao::err::RowLocked)
            throw;
        return false;
    }
    rs.cancelUpdate();
    return true;
}

// A table with the shapes the system uses: a counter first, codes, a partial-key index with a
// date and a number, a descending part, Yes/No, money and memo.
inline dao::TableDef movimientosDef(const QString &name = QStringLiteral("Histo"))
{
    return dao::TableDef(name)
        .counter("IdHis")
        .text("HisTip", 1)
        .text("HisSer", 2)
        .text("HisPer", 10)
        .field("HisFec", dao::FieldType::Date)
        .field("HisNum", dao::FieldType::Long)
        .field("HisCan", dao::FieldType::Double)
        .defaultValue(0)
        .field("HisPun", dao::FieldType::Boolean)
        .field("HisImp", dao::FieldType::Currency)
        .defaultValue(0)
        .field("HisDto", dao::FieldType::Single)
        .memo("HisObs")
        .index("IdHisKey", {"IdHis"}, dao::Primary)
        .index("HisAlbKey", {"HisTip", "HisSer", "HisPer", "HisFec", "HisNum"})
        .index("HisPerKey", {"HisPer", "-HisFec"});
}

inline dao::Database newDatabase(const QTemporaryDir &dir, const QString &file = "gesvornw.mdb",
                                 const QString &connect = {})
{
    return dao::Database::create(dir.filePath(file), connect);
}
