#include "DaoTestUtil.h"

#include <cstring>
#include <optional>

using namespace dao;

namespace {

struct Mov {
    const char *tip, *ser, *per;
    QDate fec;
    int num;
};

// Rows deliberately entered out of key order, with repeated keys (kept in entry order).
const Mov kMovs[] = {
    {"C", "A", "C2", QDate(2024, 3, 1), 2},  // IdHis 1
    {"C", "A", "C1", QDate(2024, 1, 5), 1},  // 2
    {"C", "A", "C1", QDate(2024, 1, 5), 1},  // 3 (same key as 2)
    {"C", "B", "C1", QDate(2024, 2, 1), 7},  // 4
    {"P", "A", "P1", QDate(2023, 12, 31), 3}, // 5
    {"C", "A", "C1", QDate(2024, 1, 6), 0},  // 6
};

void fill(Database &db)
{
    db.createTable(movimientosDef());
    Recordset rs = db.openTable("Histo");
    for (const Mov &m : kMovs) {
        rs.addNew();
        rs["HisTip"] = m.tip;
        rs["HisSer"] = m.ser;
        rs["HisPer"] = m.per;
        rs["HisFec"] = m.fec;
        rs["HisNum"] = m.num;
        rs.update();
    }
}

QList<int> walk(Recordset &rs, int maxRows = 100)
{
    QList<int> ids;
    for (int i = 0; i < maxRows && !rs.eof(); ++i) {
        ids << rs["IdHis"].toInt();
        rs.moveNext();
    }
    return ids;
}

} // namespace

class RecordsetTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Database m_db;

private slots:
    void init()
    {
        QFile::remove(m_dir.filePath("gesvornw.mdb"));
        m_db = newDatabase(m_dir);
        fill(m_db);
    }

    // Inside a write transaction an equal seek on a unique key, asked again for the row the
    // recordset stands on, must still see every change made since by this program: through
    // another recordset, by a statement, by an edit of its own, and a key spelled otherwise.
    void equalSeekAgainSeesEveryChange()
    {
        m_db.createTable(TableDef("Cods")
                             .text("Cod", 6)
                             .field("Can", FieldType::Double)
                             .text("Grp", 2)
                             .index("CodKey", {"Cod"}, dao::Primary)
                             .index("GrpKey", {"Grp"}));
        m_db.execute("INSERT INTO Cods (Cod, Can, Grp) VALUES ('A01', 1, 'G'), ('A02', 2, 'G'), "
                     "('B01', 3, 'H')");
        Recordset rs = m_db.openTable("Cods");
        Recordset other = m_db.openTable("Cods");
        rs.setIndex("CodKey");
        other.setIndex("CodKey");
        auto can = [&](const char *cod) {
            rs.seek("=", QString::fromLatin1(cod));
            return rs.noMatch() ? -1.0 : rs["Can"].toDouble();
        };
        Transaction t(m_db);
        rs.seek("=", QStringLiteral("A01"));
        rs.edit();
        rs["Can"] = 10;
        rs.update();
        QCOMPARE(can("A01"), 10.0);
        QCOMPARE(can("A01"), 10.0);
        rs.edit(); // the row found again can be edited
        rs["Can"] = 11;
        rs.update();
        QCOMPARE(can("A01"), 11.0);
        other.seek("=", QStringLiteral("A01"));
        other.edit();
        other["Can"] = 12;
        other.update();
        QCOMPARE(can("A01"), 12.0);
        QCOMPARE(m_db.execute("UPDATE Cods SET Can = 13 WHERE Cod = 'A01'"), 1);
        QCOMPARE(can("A01"), 13.0);
        QCOMPARE(can("a01"), 13.0); // another spelling of the same key
        QCOMPARE(can("A02"), 2.0);
        QCOMPARE(can("A0"), -1.0);
        QCOMPARE(can("A01"), 13.0);
        other.seek("=", QStringLiteral("A01"));
        other.remove();
        QCOMPARE(can("A01"), -1.0);
        // A key that is not unique finds its first row, whichever row stands current.
        m_db.execute("INSERT INTO Cods (Cod, Can, Grp) VALUES ('A03', 4, 'G')");
        rs.setIndex("GrpKey");
        rs.seek("=", QStringLiteral("G"));
        rs.moveNext();
        QCOMPARE(rs["Cod"].toString(), QStringLiteral("A03"));
        rs.seek("=", QStringLiteral("G"));
        QCOMPARE(rs["Cod"].toString(), QStringLiteral("A02"));
        // A walk on from a row found again goes on in the index's order.
        rs.setIndex("CodKey");
        rs.seek("=", QStringLiteral("A02"));
        rs.seek("=", QStringLiteral("A02"));
        rs.moveNext();
        QCOMPARE(rs["Cod"].toString(), QStringLiteral("A03"));
        t.commit();
    }
    // A table made outside this layer, with names that must be quoted (a quote inside, a
    // space), mixed-case and non-ASCII capitals, and a counter that is the row id itself:
    // rows added, read by the names as stored and lower-cased, and edited.
    void tableMadeElsewhereWithNamesToQuote()
    {
        m_db.execute("CREATE TABLE Raras (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "\"Cod \"\"X\"\"\" VARCHAR(10), \"ÑAME\" VARCHAR(20), low VARCHAR(5), "
                     "\"Dos Palabras\" LONG)");
        const QString cod = QStringLiteral("Cod \"X\"");
        {
            Recordset rs = m_db.openTable("raras");
            QCOMPARE(rs.fieldCount(), 5);
            const QStringList stored{"Id", cod, QStringLiteral("ÑAME"), "low", "Dos Palabras"};
            for (int i = 0; i < stored.size(); ++i)
                QCOMPARE(rs.fieldDef(i).name, stored[i]);
            for (int n = 1; n <= 2; ++n) {
                rs.addNew();
                rs[cod] = QStringLiteral("C%1").arg(n);
                rs[QStringLiteral("ÑAME")] = QStringLiteral("Nombre %1").arg(n);
                rs["low"] = QStringLiteral("l%1").arg(n);
                rs["Dos Palabras"] = 10 * n;
                rs.update();
            }
        }
        Recordset rs = m_db.openTable("Raras");
        rs.moveFirst();
        QCOMPARE(rs["Id"].toInt(), 1);
        QCOMPARE(rs[QStringLiteral("cod \"x\"")].toString(), QStringLiteral("C1"));
        QCOMPARE(rs[QStringLiteral("ñame")].toString(), QStringLiteral("Nombre 1"));
        QCOMPARE(rs["LOW"].toString(), QStringLiteral("l1"));
        QCOMPARE(rs["dos palabras"].toInt(), 10);
        rs.moveNext();
        QCOMPARE(rs["id"].toInt(), 2);
        rs.edit();
        rs[cod] = QStringLiteral("C2b");
        rs.update();
        Recordset again = m_db.openTable("Raras");
        QStringList got;
        for (again.moveFirst(); !again.eof(); again.moveNext())
            got << again["Id"].toString() + '/' + again[cod].toString() + '/' +
                       again["Dos Palabras"].toString();
        QCOMPARE(got, (QStringList{"1/C1/10", "2/C2b/20"}));
    }

    void cleanup() { m_db.close(); QFile::remove(m_dir.filePath("gesvornw.mdb")); }

    void seek_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QVariantList>("keys");
        QTest::addColumn<QList<int>>("expected"); // ids from the found row on; empty: no match
        const QDate d15(2024, 1, 5);
        QTest::newRow("= full key, first of equals")
            << "HisAlbKey" << "=" << QVariantList{"C", "A", "C1", d15, 1} << QList<int>{2, 3, 6, 1};
        QTest::newRow("= partial key") << "HisAlbKey" << "=" << QVariantList{"C", "B"}
                                       << QList<int>{4, 5};
        QTest::newRow("= case-insensitive") << "HisAlbKey" << "=" << QVariantList{"c", "b", "c1"}
                                            << QList<int>{4, 5};
        QTest::newRow("= no match") << "HisAlbKey" << "=" << QVariantList{"C", "Z"} << QList<int>{};
        QTest::newRow(">= partial between keys") << "HisAlbKey" << ">=" << QVariantList{"C", "A", "C15"}
                                                 << QList<int>{1, 4, 5};
        QTest::newRow(">= with filler zero") << "HisAlbKey" << ">="
                                             << QVariantList{"C", "A", "C1", d15, 0}
                                             << QList<int>{2, 3, 6, 1, 4, 5};
        QTest::newRow("> skips the whole prefix") << "HisAlbKey" << ">" << QVariantList{"C", "A"}
                                                  << QList<int>{4, 5};
        QTest::newRow(">= past the end") << "HisAlbKey" << ">=" << QVariantList{"Q"} << QList<int>{};
        QTest::newRow("<= last with prefix (zzzzzz)")
            << "HisAlbKey" << "<=" << QVariantList{"C", "A", "zzzzzz"} << QList<int>{1, 4, 5};
        QTest::newRow("<= partial prefix") << "HisAlbKey" << "<=" << QVariantList{"C", "A"}
                                           << QList<int>{1, 4, 5};
        QTest::newRow("< before prefix") << "HisAlbKey" << "<" << QVariantList{"C", "B"}
                                         << QList<int>{1, 4, 5};
        QTest::newRow("<= before first") << "HisAlbKey" << "<=" << QVariantList{"A"} << QList<int>{};
        QTest::newRow("descending part >=") << "HisPerKey" << ">=" << QVariantList{"C1", QDate(2024, 1, 6)}
                                            << QList<int>{6, 2, 3, 1, 5};
        QTest::newRow("descending part <=") << "HisPerKey" << "<=" << QVariantList{"C1"}
                                            << QList<int>{3, 1, 5};
        QTest::newRow("counter") << "IdHisKey" << "=" << QVariantList{4} << QList<int>{4, 5, 6};
        QTest::newRow("counter as text") << "idhiskey" << ">=" << QVariantList{"5"}
                                         << QList<int>{5, 6};
    }
    void seek()
    {
        QFETCH(QString, index);
        QFETCH(QString, op);
        QFETCH(QVariantList, keys);
        QFETCH(QList<int>, expected);
        Recordset rs = m_db.openTable("Histo");
        rs.setIndex(index);
        rs.seek(op, keys);
        QCOMPARE(rs.noMatch(), expected.isEmpty());
        if (expected.isEmpty()) {
            QVERIFY(!rs.hasCurrent());
            QVERIFY_DAO_ERROR(rs.value(0), err::NoCurrentRecord);
            return;
        }
        QCOMPARE(walk(rs, int(expected.size())), expected);
    }

    void seekErrors()
    {
        Recordset rs = m_db.openTable("Histo");
        QVERIFY_DAO_ERROR(rs.seek("=", "C"), err::NoCurrentIndex);
        QVERIFY_DAO_ERROR(rs.setIndex("NoSuchKey"), err::ItemNotFound);
        rs.setIndex("HisPerKey");
        QVERIFY_DAO_ERROR(rs.seek("=>", "C1"), err::InvalidArgument);
        QVERIFY_DAO_ERROR(rs.seek("=", QVariantList{"C1", QDate(2024, 1, 1), 3}),
                          err::InvalidArgument);
        QVERIFY_DAO_ERROR(rs.seek("=", QVariantList{"C1", "not a date"}), err::TypeConversion);
        QCOMPARE(rs.index(), QStringLiteral("HisPerKey"));
    }

    void nullKeysAreWalkedNotSkipped()
    {
        Recordset rs = m_db.openTable("Histo");
        rs.addNew();
        rs["HisTip"] = "C";
        rs["HisSer"] = "A";
        rs["HisPer"] = "C1";
        rs.update(); // HisFec and HisNum stay Null: id 7, first of the C/A/C1 rows
        rs.setIndex("HisAlbKey");
        rs.seek(">=", "C", "A");
        QCOMPARE(walk(rs), (QList<int>{7, 2, 3, 6, 1, 4, 5}));
        rs.moveLast();
        QList<int> back;
        for (; !rs.bof(); rs.movePrevious())
            back << rs["IdHis"].toInt();
        QCOMPARE(back, (QList<int>{5, 4, 1, 6, 3, 2, 7}));
        rs.seek("=", QVariantList{"C", "A", "C1", QVariant()});
        QCOMPARE(rs["IdHis"].toInt(), 7);
    }

    // Walks in both directions, from the first and last rows, from bookmarks, from range
    // seeks and back and forth, over an index with a descending part, Null in every part, keys
    // repeated many times over and texts that only the database's own order ranks (case,
    // accents, Ñ, blanks before digits): every walk meets exactly the rows of the index's
    // order, as a query ordering by the same parts gives them. Walks read a field outside the
    // key, or the key too.
    void walksFollowTheIndexOrder_data()
    {
        QTest::addColumn<bool>("readsKey");
        QTest::newRow("a field outside the key") << false;
        QTest::newRow("the key's fields too") << true;
    }

    void walksFollowTheIndexOrder()
    {
        QFETCH(bool, readsKey);
        m_db.createTable(TableDef("Claves")
                             .counter("Id")
                             .text("A", 10)
                             .field("B", FieldType::Long)
                             .text("C", 10)
                             .field("Otro", FieldType::Long)
                             .memo("Nota1")
                             .memo("Nota2")
                             .memo("Nota3")
                             .index("ClaKey", {"A", "-B", "C"}));
        const QVariant null;
        const QVariantList as{null, "abc", "ABC", "Abd", "ñu", "nu", "Nz",
                              "o",  "é",   "e",   " 1",  "10", "9"};
        const QVariantList bs{null, -1, 0, 0, 5, 7};
        const QVariantList cs{null, "x", "X", "y"};
        {
            Transaction t(m_db);
            Recordset rs = m_db.openTable("Claves");
            quint32 seed = 7;
            auto next = [&seed](int n) {
                seed = seed * 1103515245u + 12345u;
                return int((seed >> 16) % quint32(n));
            };
            for (int i = 0; i < 420; ++i) {
                rs.addNew();
                rs["A"] = as[next(int(as.size()))];
                rs["B"] = bs[next(int(bs.size()))];
                rs["C"] = cs[next(int(cs.size()))];
                rs["Otro"] = i;
                rs["Nota1"] = QString::number(i);
                rs.update();
            }
            t.commit();
        }
        QList<qint64> order;
        QHash<qint64, QVariantList> keyOf;
        Recordset q = m_db.openRecordset(
            "SELECT Id, A, B, C FROM Claves ORDER BY A, B DESC, C, Id", RecordsetType::Snapshot);
        for (; !q.eof(); q.moveNext()) {
            order << q["Id"].toLong();
            keyOf.insert(order.last(), {q["A"].value(), q["B"].value(), q["C"].value()});
        }
        QCOMPARE(order.size(), 420);

        Recordset rs = m_db.openTable("Claves");
        rs.setIndex("claKey");
        // The row stood on: its id, checked against what the row holds.
        auto here = [&]() -> qint64 {
            const qint64 id = rs.bookmark().id;
            if (rs["Otro"].value().toInt() != id - 1)
                return -1;
            if (readsKey) {
                const QVariantList key{rs["A"].value(), rs["B"].value(), rs["C"].value()};
                if (key != keyOf.value(id))
                    return -2;
            }
            return id;
        };
        auto forward = [&](int rows) {
            QList<qint64> ids;
            for (int i = 0; i < rows && !rs.eof(); ++i, rs.moveNext())
                ids << here();
            return ids;
        };
        auto backward = [&](int rows) {
            QList<qint64> ids;
            for (int i = 0; i < rows && !rs.bof(); ++i, rs.movePrevious())
                ids << here();
            return ids;
        };
        QList<qint64> reversed(order.rbegin(), order.rend());

        rs.moveFirst();
        QCOMPARE(forward(1000), order);
        rs.moveLast();
        QCOMPARE(backward(1000), reversed);

        // Two ahead, one back: the walk turns at every row.
        rs.moveFirst();
        QList<qint64> zigzag{here()};
        while (!rs.eof()) {
            rs.moveNext();
            if (rs.eof())
                break;
            rs.moveNext();
            rs.movePrevious();
            zigzag << here();
        }
        QCOMPARE(zigzag, order);

        // From many rows, long enough for the windows to grow large (and go on through index
        // ranges) at every kind of place in the key.
        for (int k = 0; k < order.size(); k += 11) {
            rs.setBookmark(Bookmark::of(order[k]));
            QCOMPARE(forward(300), order.mid(k, 300));
            rs.setBookmark(Bookmark::of(order[k]));
            const QList<qint64> back = backward(300);
            QCOMPARE(back, reversed.mid(order.size() - 1 - k, 300));
        }

        // Range seeks, each followed by walks of the same length again and again, then of
        // another: the rows read ahead for them change with the walks.
        const QList<int> lengths{30, 30, 30, 5, 200, 200, 1};
        int n = 0;
        for (const QVariant &a : as) {
            for (const char *op : {">=", ">", "<=", "<"}) {
                const int len = lengths[n++ % lengths.size()];
                rs.seek(QString::fromLatin1(op), QVariantList{a});
                if (rs.noMatch())
                    continue;
                const qint64 found = rs.bookmark().id;
                const int at = int(order.indexOf(found));
                if (op[0] == '>')
                    QCOMPARE(forward(len), order.mid(at, len));
                else
                    QCOMPARE(backward(len), reversed.mid(order.size() - 1 - at, len));
            }
        }
        // A field not read so far, asked for in the middle of a window: the row is read whole
        // and the walk goes on from it.
        for (int from = 0; from < 60; from += 2) {
            for (const int at : {from + 20, from + 80, from + 150}) {
                Recordset part = m_db.openTable("Claves");
                part.setIndex("ClaKey");
                part.setBookmark(Bookmark::of(order[from]));
                for (int i = from; i < at; ++i) {
                    QCOMPARE(part["Otro"].value().toInt(), int(order[i] - 1));
                    part.moveNext();
                }
                QCOMPARE(part["Nota1"].value().toString(), QString::number(order[at] - 1));
                QList<qint64> rest;
                for (; !part.eof(); part.moveNext())
                    rest << part.bookmark().id;
                QCOMPARE(rest, order.mid(at));
            }
        }

        // Every third row deleted on the way: the walk goes on from each deleted row's key.
        // (A cursor that has read little: its windows hold only some of the fields.)
        Recordset del = m_db.openTable("Claves");
        del.setIndex("ClaKey");
        QList<qint64> visited, kept;
        int i = 0;
        for (del.moveFirst(); !del.eof(); del.moveNext(), ++i) {
            visited << del.bookmark().id;
            QCOMPARE(del["Otro"].value().toInt(), int(visited.last() - 1));
            if (i % 3 == 0)
                del.remove();
            else
                kept << visited.last();
        }
        QCOMPARE(visited, order);
        rs.moveFirst();
        QCOMPARE(forward(1000), kept);
    }

    void navigation()
    {
        Recordset rs = m_db.openTable("Histo");
        // A fresh table recordset has no index and stands on its first row.
        QCOMPARE(rs["IdHis"].toInt(), 1);
        rs.setIndex("HisAlbKey");
        rs.moveFirst();
        QVERIFY(!rs.bof() && !rs.eof());
        QCOMPARE(rs["IdHis"].toInt(), 2);
        rs.movePrevious();
        QVERIFY(rs.bof());
        QVERIFY_DAO_ERROR(rs.movePrevious(), err::NoCurrentRecord);
        rs.moveNext(); // back from BOF to the first row
        QCOMPARE(rs["IdHis"].toInt(), 2);
        rs.moveLast();
        QCOMPARE(rs["IdHis"].toInt(), 5);
        rs.moveNext();
        QVERIFY(rs.eof());
        QVERIFY_DAO_ERROR(rs.moveNext(), err::NoCurrentRecord);
        QVERIFY_DAO_ERROR(rs.value("HisTip"), err::NoCurrentRecord);
        rs.movePrevious(); // from EOF to the last row
        QCOMPARE(rs["IdHis"].toInt(), 5);
        QCOMPARE(rs.recordCount(), 6);

        m_db.createTable(TableDef("Vacia").text("Cod", 5));
        Recordset empty = m_db.openTable("vacia");
        QVERIFY(empty.eof() && empty.bof());
        QCOMPARE(empty.recordCount(), 0);
        QVERIFY_DAO_ERROR(empty.edit(), err::NoCurrentRecord);
        QVERIFY_DAO_ERROR(m_db.openTable("NoExiste"), err::ObjectNotFound);
    }

    void changesOfAnotherHandleAreSeen()
    {
        Database other = Database::open(m_db.path());
        Recordset mine = m_db.openTable("Histo");
        mine.setIndex("IdHisKey");
        mine.moveFirst();
        mine.moveNext(); // read-ahead holds the following rows now
        Recordset theirs = other.openTable("Histo");
        theirs.setIndex("IdHisKey");
        theirs.seek("=", 3);
        theirs.edit();
        theirs["HisPer"] = "NUEVO";
        theirs.update();
        theirs.seek("=", 4);
        theirs.remove();
        mine.moveNext();
        QCOMPARE(mine["IdHis"].toInt(), 3);
        QCOMPARE(mine["HisPer"].toString(), QStringLiteral("NUEVO"));
        mine.moveNext();
        QCOMPARE(mine["IdHis"].toInt(), 5);
    }

    // Range seeks read ahead once walks from them go on (the lines of one document after
    // another): the rows read ahead give way to what another handle writes in between, the
    // end of the index read with them included, and walks give the index's rows either way.
    void rangeSeeksReadingAheadSeeOtherHandles()
    {
        m_db.createTable(TableDef("Lin")
                             .counter("IdLin")
                             .text("LinDoc", 6)
                             .field("LinNum", FieldType::Long)
                             .index("LinKey", {"LinDoc", "LinNum"}, dao::Unique));
        m_db.execute("INSERT INTO Lin (LinDoc, LinNum) VALUES ('D1', 1), ('D1', 2), ('D1', 3), "
                     "('D2', 1), ('D2', 2), ('D3', 1), ('D3', 2), ('D3', 3), ('D3', 4), "
                     "('D4', 1), ('D5', 1), ('D5', 2)");
        Database other = Database::open(m_db.path());
        Recordset rs = m_db.openTable("Lin");
        rs.setIndex("LinKey");
        auto lines = [&](const char *doc) {
            QStringList r;
            rs.seek(">=", {QString::fromLatin1(doc), 0});
            for (; !rs.eof() && rs["LinDoc"].toString() == QLatin1String(doc); rs.moveNext())
                r << rs["LinNum"].toString();
            return r.join(QLatin1Char(','));
        };
        for (int round = 0; round < 3; ++round) { // the read-ahead grows
            QCOMPARE(lines("D1"), QStringLiteral("1,2,3"));
            QCOMPARE(lines("D3"), QStringLiteral("1,2,3,4"));
            QCOMPARE(lines("D5"), QStringLiteral("1,2"));
        }
        // Written between the seek and the walk: a line inserted, one changed, one removed.
        rs.seek(">=", {QStringLiteral("D3"), 0});
        QCOMPARE(rs["LinNum"].toInt(), 1);
        other.execute("UPDATE Lin SET LinNum = 7 WHERE LinDoc = 'D3' AND LinNum = 2");
        other.execute("DELETE FROM Lin WHERE LinDoc = 'D3' AND LinNum = 3");
        other.execute("INSERT INTO Lin (LinDoc, LinNum) VALUES ('D3', 5)");
        QStringList rest;
        for (rs.moveNext(); !rs.eof() && rs["LinDoc"].toString() == QLatin1String("D3");
             rs.moveNext())
            rest << rs["LinNum"].toString();
        QCOMPARE(rest.join(QLatin1Char(',')), QStringLiteral("4,5,7"));
        // The end of the index read with the seek: a row added after it is still walked to.
        rs.seek(">=", {QStringLiteral("D5"), 0});
        other.execute("INSERT INTO Lin (LinDoc, LinNum) VALUES ('D6', 1)");
        rs.moveNext();
        QCOMPARE(rs["LinNum"].toInt(), 2);
        rs.moveNext();
        QVERIFY(!rs.eof());
        QCOMPARE(rs["LinDoc"].toString(), QStringLiteral("D6"));
        rs.moveNext();
        QVERIFY(rs.eof());
        // Backwards from a seek, and seeks used for one row only.
        rs.seek("<=", {QStringLiteral("D2"), 9});
        QCOMPARE(rs["LinNum"].toInt(), 2);
        rs.movePrevious();
        QCOMPARE(rs["LinNum"].toInt(), 1);
        rs.movePrevious();
        QCOMPARE(rs["LinDoc"].toString(), QStringLiteral("D1"));
        for (const char *doc : {"D1", "D2", "D3", "D4", "D5", "D6", "D1", "D4"}) {
            rs.seek(">=", {QString::fromLatin1(doc), 0});
            QCOMPARE(rs["LinDoc"].toString(), QString::fromLatin1(doc));
        }
        rs.seek(">", {QStringLiteral("D6"), 1});
        QVERIFY(rs.noMatch());
    }

    // Inside a transaction a walk keeps the rows it has read while only other tables are
    // written; a write to its own table, by a recordset or a statement, is seen at once.
    void walkInsideATransactionSeesItsOwnTableWritten()
    {
        m_db.createTable(TableDef("Paseo")
                             .counter("IdPas")
                             .text("PasCod", 10)
                             .field("PasVal", FieldType::Long)
                             .index("PasCodKey", {"PasCod"}));
        m_db.createTable(TableDef("Otra").counter("IdOtr").field("OtrVal", FieldType::Long));
        {
            Recordset add = m_db.openTable("Paseo");
            for (int i = 1; i <= 40; ++i) {
                add.addNew();
                add["PasCod"] = QStringLiteral("K%1").arg(i * 10, 4, 10, QLatin1Char('0'));
                add["PasVal"] = i;
                add.update();
            }
        }
        Transaction t(m_db);
        Recordset rs = m_db.openTable("Paseo");
        rs.setIndex("PasCodKey");
        Recordset otra = m_db.openTable("Otra");
        Recordset mine = m_db.openTable("Paseo");
        mine.setIndex("PasCodKey");
        QStringList walked;
        int n = 0;
        for (rs.seek(">=", "K0010"); !rs.eof(); rs.moveNext(), ++n) {
            walked << rs["PasCod"].toString() + QLatin1Char('=') + rs["PasVal"].toString();
            otra.addNew();
            otra["OtrVal"] = n;
            otra.update();
            if (n == 5) {
                mine.seek("=", "K0080"); // rows read ahead together with the current one
                mine.edit();
                mine["PasVal"] = 1000;
                mine.update();
            } else if (n == 12) {
                m_db.execute("UPDATE Paseo SET PasVal = 2000 WHERE PasCod = 'K0200'");
            } else if (n == 20) {
                mine.addNew();
                mine["PasCod"] = "K0225";
                mine["PasVal"] = 3000;
                mine.update();
            }
        }
        t.commit();
        QCOMPARE(walked.size(), 41);
        QCOMPARE(walked[7], QStringLiteral("K0080=1000"));
        QCOMPARE(walked[19], QStringLiteral("K0200=2000"));
        QCOMPARE(walked[22], QStringLiteral("K0225=3000"));
        QCOMPARE(walked.last(), QStringLiteral("K0400=40"));
        QCOMPARE(otra.recordCount(), 41);
    }

    // Rows deleted on a walk: the walk goes on through the rows it has read, yet still sees a
    // change made meanwhile to a row ahead of it, by another handle or, inside a transaction,
    // by a statement or another recordset of the same handle.
    void deletesOnAWalkSeeOtherWritesAhead_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<bool>("forward");
        QTest::newRow("another handle writes") << false << true;
        QTest::newRow("another handle writes, walking back") << false << false;
        QTest::newRow("in a transaction, the handle writes") << true << true;
        QTest::newRow("in a transaction, walking back") << true << false;
    }

    void deletesOnAWalkSeeOtherWritesAhead()
    {
        QFETCH(bool, inTransaction);
        QFETCH(bool, forward);
        m_db.createTable(TableDef("Poda")
                             .counter("IdPod")
                             .text("PodCod", 10)
                             .field("PodVal", FieldType::Long)
                             .index("PodCodKey", {"PodCod"}));
        auto cod = [](int i) { return QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')); };
        {
            Transaction t(m_db);
            Recordset add = m_db.openTable("Poda");
            for (int i = 1; i <= 60; ++i) {
                add.addNew();
                add["PodCod"] = cod(i);
                add["PodVal"] = i;
                add.update();
            }
            t.commit();
        }
        // Written while the walk stands on rows it then deletes (its 10th and 22nd): the 15th
        // and 25th rows ahead of it.
        const int changed = forward ? 15 : 46, gone = forward ? 25 : 36;
        Database other = Database::open(m_db.path());
        std::optional<Transaction> t;
        if (inTransaction)
            t.emplace(m_db);
        Recordset rs = m_db.openTable("Poda");
        rs.setIndex("PodCodKey");
        // Another recordset: of the other handle, or of this one inside the transaction.
        Recordset by = inTransaction ? m_db.openTable("Poda") : other.openTable("Poda");
        by.setIndex("PodCodKey");
        QStringList walked, kept;
        int n = 0;
        for (forward ? rs.moveFirst() : rs.moveLast(); forward ? !rs.eof() : !rs.bof();
             forward ? rs.moveNext() : rs.movePrevious(), ++n) {
            const QString row = rs["PodCod"].toString() + QLatin1Char('=') + rs["PodVal"].toString();
            walked << row;
            if (n == 9) {
                const QString sql =
                    QStringLiteral("UPDATE Poda SET PodVal = 1000 WHERE PodCod = '%1'").arg(cod(changed));
                inTransaction ? m_db.execute(sql) : other.execute(sql);
            } else if (n == 21) {
                by.seek("=", cod(gone));
                by.remove();
            }
            if (n % 4 == 1)
                rs.remove();
            else
                kept << row;
        }
        if (t)
            t->commit();
        QStringList expected;
        for (int k = 0; k < 60; ++k) {
            const int i = forward ? k + 1 : 60 - k;
            if (i != gone)
                expected << cod(i) + QLatin1Char('=') + QString::number(i == changed ? 1000 : i);
        }
        QCOMPARE(walked, expected);
        QStringList left;
        Recordset check = m_db.openTable("Poda");
        check.setIndex("PodCodKey");
        for (forward ? check.moveFirst() : check.moveLast(); forward ? !check.eof() : !check.bof();
             forward ? check.moveNext() : check.movePrevious())
            left << check["PodCod"].toString() + QLatin1Char('=') + check["PodVal"].toString();
        QCOMPARE(left, kept);
    }

    // A transaction rolled back keeps the statements its cursors prepared, never the rows they
    // read: a walk that deleted rows and one that stood on them both find every row again,
    // the deletes' row locks are gone, and a table made inside a transaction rolled back is
    // gone with its definitions.
    void walksAfterARollback()
    {
        m_db.createTable(TableDef("Vuelta")
                             .counter("IdVue")
                             .text("VueCod", 10)
                             .field("VueVal", FieldType::Long)
                             .index("VueCodKey", {"VueCod"}));
        for (int i = 1; i <= 40; ++i)
            m_db.execute("INSERT INTO Vuelta (VueCod, VueVal) VALUES (?, ?)",
                         {QStringLiteral("V%1").arg(i, 2, 10, QLatin1Char('0')), i});
        Recordset rs = m_db.openTable("Vuelta");
        rs.setIndex("VueCodKey");
        Recordset standing = m_db.openTable("Vuelta");
        standing.setIndex("VueCodKey");
        const auto walkFrom = [](Recordset &r, const char *from) {
            int sum = 0;
            for (r.seek(">=", QString::fromLatin1(from)); !r.eof(); r.moveNext())
                sum += r["VueVal"].toInt();
            return sum;
        };
        for (int round = 0; round < 2; ++round) {
            Transaction t(m_db);
            standing.seek(">=", QStringLiteral("V10"));
            QCOMPARE(standing["VueVal"].toInt(), 10);
            int n = 0;
            for (rs.seek(">=", QStringLiteral("V05")); !rs.eof(); rs.moveNext(), ++n)
                if (n % 3 == 0)
                    rs.remove();
            QCOMPARE(walkFrom(rs, "V01"), 820 - (5 + 8 + 11 + 14 + 17 + 20 + 23 + 26 + 29 + 32 + 35 + 38));
            t.rollback();
            QCOMPARE(walkFrom(rs, "V01"), 820);
            int rest = 0;
            for (standing.moveNext(); !standing.eof(); standing.moveNext())
                rest += standing["VueVal"].toInt();
            QCOMPARE(rest, 820 - 55);
            // Another handle may take the rows the walk deleted.
            Database second = Database::open(m_db.path());
            Recordset theirs = second.openTable("Vuelta");
            for (const qint64 id : {5, 38}) {
                theirs.setBookmark(Bookmark::of(id));
                theirs.edit();
                theirs.cancelUpdate();
            }
        }
        {
            Transaction t(m_db);
            m_db.createTable(TableDef("Efimera").text("E", 1));
            m_db.execute("INSERT INTO Efimera (E) VALUES ('x')");
            QCOMPARE(walkFrom(rs, "V39"), 39 + 40);
        }
        QVERIFY(!m_db.hasTable("Efimera"));
        QVERIFY_DAO_ERROR(m_db.openTable("Efimera"), err::ObjectNotFound);
        QVERIFY_DAO_ERROR(m_db.execute("DELETE FROM Efimera"), err::InputTableNotFound);
        QCOMPARE(walkFrom(rs, "V39"), 39 + 40);
    }

    // A query run again with other values gives its new rows only, while a clone of the last
    // result keeps its own; a table bookmark, on a cursor that has read only some columns,
    // gives every column of the row as the file holds it, and edits it.
    void queryRunAgainAndRowsReadByBookmark()
    {
        Recordset q =
            m_db.openRecordset("SELECT IdHis, HisPer FROM Histo WHERE HisSer = ? ORDER BY IdHis",
                               {"A"}, RecordsetType::Snapshot);
        QCOMPARE(walk(q), (QList<int>{1, 2, 3, 5, 6}));
        q.requery({"B"});
        Recordset kept = q.clone();
        QCOMPARE(walk(q), (QList<int>{4}));
        q.requery({"A"});
        QCOMPARE(walk(q), (QList<int>{1, 2, 3, 5, 6}));
        q.requery({"Z"});
        QVERIFY(q.eof());
        kept.moveFirst();
        QCOMPARE(walk(kept), (QList<int>{4}));
        kept.moveFirst();
        QCOMPARE(kept["HisPer"].toString(), QStringLiteral("C1"));

        Recordset t = m_db.openTable("Histo");
        QCOMPARE(t["HisPer"].toString(), QStringLiteral("C2")); // the cursor reads this column
        t.moveNext();
        const Bookmark bm = t.bookmark();
        m_db.execute("UPDATE Histo SET HisNum = 9 WHERE IdHis = 2");
        t.moveLast();
        t.setBookmark(bm);
        QCOMPARE(t["HisPer"].toString(), QStringLiteral("C1"));
        QCOMPARE(t["HisNum"].toInt(), 9);
        QCOMPARE(t["HisFec"].value().toDate(), QDate(2024, 1, 5));
        t.edit();
        t["HisNum"] = 10;
        t.update();
        Recordset row = m_db.openRecordset("SELECT HisNum, HisSer FROM Histo WHERE IdHis = 2");
        QCOMPARE(row["HisNum"].toInt(), 10);
        QCOMPARE(row["HisSer"].toString(), QStringLiteral("A"));
    }

    void bookmarksAndLastModified()
    {
        Recordset rs = m_db.openTable("Histo");
        rs.setIndex("HisAlbKey");
        rs.seek("=", "C", "B");
        const Bookmark bm = rs.bookmark();
        rs.addNew();
        rs["HisTip"] = "A";
        rs.update();
        // The row before the addition stays current; lastModified leads to the new one.
        QCOMPARE(rs.bookmark(), bm);
        rs.setBookmark(rs.lastModified());
        QCOMPARE(rs["HisTip"].toString(), QStringLiteral("A"));
        QCOMPARE(rs["IdHis"].toInt(), 7);
        rs.moveNext(); // the walk goes on in index order from the new row
        QCOMPARE(rs["IdHis"].toInt(), 2);
        rs.setBookmark(bm);
        QCOMPARE(rs["IdHis"].toInt(), 4);

        // A row deleted by another handle: its bookmark gives 3167.
        Database other = Database::open(m_db.path());
        other.execute("DELETE * FROM Histo WHERE IdHis = 4");
        rs.moveFirst();
        QVERIFY_DAO_ERROR(rs.setBookmark(bm), err::RecordDeleted);
        // Deleting the current row leaves it deleted but the walk goes on after it.
        rs.seek("=", "C", "A", "C1", QDate(2024, 1, 5), 1);
        rs.remove();
        QVERIFY_DAO_ERROR(rs.value(0), err::RecordDeleted);
        QVERIFY_DAO_ERROR(rs.bookmark(), err::RecordDeleted);
        rs.moveNext();
        QCOMPARE(rs["IdHis"].toInt(), 3);
    }

    void editingAndTheEditBuffer()
    {
        Recordset rs = m_db.openTable("Histo");
        QCOMPARE(rs.editMode(), EditMode::None);
        QVERIFY_DAO_ERROR(rs.update(), err::UpdateWithoutEdit);
        QVERIFY_DAO_ERROR(rs.setValue("HisPer", "X"), err::UpdateWithoutEdit);
        rs.addNew();
        QCOMPARE(rs.editMode(), EditMode::Add);
        // Defaults: numbers declared with 0, Yes/No false, others Null.
        QCOMPARE(rs["HisCan"].value(), QVariant(0.0));
        QCOMPARE(rs["HisImp"].toDouble(), 0.0);
        QCOMPARE(rs["HisPun"].value(), QVariant(false));
        QVERIFY(rs["HisNum"].isNull());
        QVERIFY(rs["HisPer"].isNull());
        QVERIFY(rs["IdHis"].isNull());
        rs["HisPer"] = "PENDIENTE";
        QCOMPARE(rs["HisPer"].toString(), QStringLiteral("PENDIENTE")); // the pending buffer
        rs.cancelUpdate();
        QCOMPARE(rs.editMode(), EditMode::None);
        QCOMPARE(rs.recordCount(), 6);

        rs.setIndex("IdHisKey");
        rs.seek("=", 2);
        rs.edit();
        QCOMPARE(rs.editMode(), EditMode::InProgress);
        rs["HisCan"] = 12.5;
        rs["HisObs"] = QString(5000, QLatin1Char('x')); // memo: no size limit
        QCOMPARE(rs["HisCan"].toDouble(), 12.5);
        rs.moveNext(); // moving drops the pending edit
        QCOMPARE(rs.editMode(), EditMode::None);
        rs.seek("=", 2);
        QCOMPARE(rs["HisCan"].toDouble(), 0.0);

        rs.edit();
        rs["HisCan"] = 3;
        rs["HisObs"] = rs["HisPer"]; // field to field copies the value
        rs.update();
        QCOMPARE(rs["HisObs"].toString(), rs["HisPer"].toString());
        QCOMPARE(rs["HisCan"].toDouble(), 3.0);
        QCOMPARE(rs.lastModified(), rs.bookmark());
        // Save, then edit the same row again.
        rs.edit();
        rs["HisNum"] = 9;
        rs.update();
        QCOMPARE(rs["HisNum"].toInt(), 9);
        QCOMPARE(rs["HisCan"].toDouble(), 3.0);
        // Editing the key of the current row: the row moves in the index and the walk goes on
        // from its new place.
        rs.setIndex("HisAlbKey");
        rs.seek("=", "C", "A", "C1", QDate(2024, 1, 6));
        rs.edit();
        rs["HisSer"] = "B";
        rs["HisPer"] = "C0";
        rs.update();
        rs.moveNext();
        QCOMPARE(rs["IdHis"].toInt(), 4);
    }

    // Inside a transaction edit() may take the row as read there; whatever this process wrote
    // since (a statement, another recordset) must still show in the edit and survive it.
    void editInsideATransactionSeesItsOwnWrites()
    {
        Transaction t(m_db);
        Recordset rs = m_db.openTable("Histo");
        rs.setIndex("IdHisKey");
        rs.seek("=", 2);
        m_db.execute("UPDATE Histo SET HisCan = 5 WHERE IdHis = 2");
        rs.edit();
        QCOMPARE(rs["HisCan"].toDouble(), 5.0);
        rs["HisNum"] = 4;
        const QVariantList buffer = rs.values(); // the whole row, changed field included
        QCOMPARE(buffer.at(rs.fieldIndex("HisCan")).toDouble(), 5.0);
        QCOMPARE(buffer.at(rs.fieldIndex("HisNum")).toInt(), 4);
        QCOMPARE(buffer.at(rs.fieldIndex("HisPer")).toString(), QStringLiteral("C1"));
        rs.update();

        Recordset other = m_db.openTable("Histo");
        other.setIndex("IdHisKey");
        other.seek("=", 2);
        rs.seek("=", 2);
        other.edit();
        other["HisCan"] = 7;
        other.update();
        rs.edit(); // read before the other recordset wrote: read again
        QCOMPARE(rs["HisCan"].toDouble(), 7.0);
        rs["HisObs"] = "X";
        rs.update();
        t.commit();

        rs.seek("=", 2);
        QCOMPARE(rs["HisCan"].toDouble(), 7.0);
        QCOMPARE(rs["HisNum"].toInt(), 4);
        QCOMPARE(rs["HisObs"].toString(), QStringLiteral("X"));
        QCOMPARE(rs["HisPer"].toString(), QStringLiteral("C1"));

        // A row held by another handle is refused at once, read in the transaction or not.
        Database holder = Database::open(m_db.path());
        Recordset held = holder.openTable("Histo");
        held.setIndex("IdHisKey");
        held.seek("=", 3);
        held.edit();
        Transaction t2(m_db);
        rs.seek("=", 3);
        QVERIFY_DAO_ERROR(rs.edit(), err::RowLocked);
        held.cancelUpdate();
        rs.edit();
        rs.cancelUpdate();
        t2.rollback();
    }

    // editRow: rows read once in a transaction (their stamps), then edited one after another in
    // row id order. Each edit starts from the row as it stands: unread when only other rows were
    // edited since, read again when the row itself or the table was written some other way.
    void editRowFromStamps()
    {
        auto stamps = [](Recordset &rs) {
            QList<RowStamp> out;
            rs.setIndex("IdHisKey");
            for (int id = 1; id <= 6; ++id) {
                rs.seek("=", id);
                out << (rs.noMatch() ? RowStamp() : rs.rowStamp());
            }
            return out;
        };
        auto setNum = [](Recordset &rs, const RowStamp &st, int delta) {
            rs.editRow(st);
            rs["HisNum"] = rs["HisNum"].toInt() + delta;
            rs.update();
        };
        Recordset other = m_db.openTable("Histo");
        other.setIndex("IdHisKey");
        {
            Transaction t(m_db);
            Recordset rs = m_db.openTable("Histo");
            const QList<RowStamp> st = stamps(rs);
            other.seek("=", 4); // row 4 edited through another recordset since its stamp
            other.edit();
            other["HisNum"] = 70;
            other.update();
            for (const RowStamp &s : st)
                setNum(rs, s, 100);
            QCOMPARE(rs["IdHis"].toInt(), 6); // stands on the row edited
            QCOMPARE(rs["HisPer"].toString(), QStringLiteral("C1"));
            t.commit();
        }
        Recordset check = m_db.openTable("Histo");
        check.setIndex("IdHisKey");
        for (int id = 1; id <= 6; ++id) {
            check.seek("=", id);
            QCOMPARE(check["HisNum"].toInt(), (id == 4 ? 70 : kMovs[id - 1].num) + 100);
            QCOMPARE(check["HisSer"].toString(), QString::fromLatin1(kMovs[id - 1].ser));
        }

        // A statement since the stamps, and stamps taken outside a transaction while another
        // handle changes a row: the rows are read again.
        Database otherHandle = Database::open(m_db.path());
        Recordset rs = m_db.openTable("Histo");
        QList<RowStamp> st = stamps(rs);
        otherHandle.execute("UPDATE Histo SET HisNum = 1 WHERE IdHis = 2");
        setNum(rs, st[1], 1);
        {
            Transaction t(m_db);
            st = stamps(rs);
            m_db.execute("UPDATE Histo SET HisNum = 10 WHERE IdHis = 3");
            setNum(rs, st[1], 1);
            setNum(rs, st[2], 1);
            rs.seek("=", 5); // deleted since its stamp
            rs.remove();
            QVERIFY_DAO_ERROR(rs.editRow(st[4]), err::RecordDeleted);
            t.commit();
        }
        check.seek("=", 2);
        QCOMPARE(check["HisNum"].toInt(), 3);
        check.seek("=", 3);
        QCOMPARE(check["HisNum"].toInt(), 11);

        // A row another workstation holds: 3260, and nothing written.
        Recordset held = otherHandle.openTable("Histo");
        held.setIndex("IdHisKey");
        held.seek("=", 6);
        held.edit();
        {
            Transaction t(m_db);
            st = stamps(rs);
            QVERIFY_DAO_ERROR(rs.editRow(st[5]), err::RowLocked);
            QCOMPARE(rs.editMode(), EditMode::None);
            t.rollback();
        }
        held.cancelUpdate();
        check.seek("=", 6);
        QCOMPARE(check["HisNum"].toInt(), kMovs[5].num + 100);
    }

    // edit() starts from the row as the file holds it now. Row 2 is read through `rs` (HisCan 0),
    // then changed or given back some other way, then edited: the edit must see HisCan as it
    // now stands, and write over it only what it changes.
    void editStartsFromTheRowAsItNowStands()
    {
        Database other = Database::open(m_db.path());
        auto read = [this] {
            Recordset rs = m_db.openTable("Histo");
            rs.setIndex("IdHisKey");
            rs.seek("=", 2);
            return rs;
        };
        auto setCan = [](Recordset &rs, double v) {
            rs.edit();
            rs["HisCan"] = v;
            rs.update();
        };
        auto editedCan = [](Recordset &rs) {
            rs.edit();
            const double v = rs["HisCan"].toDouble();
            rs["HisNum"] = 5;
            rs.update();
            return v;
        };
        auto reset = [this] { m_db.execute("UPDATE Histo SET HisCan = 0, HisNum = 1 WHERE IdHis = 2"); };

        // Another handle, between the read and the edit, with no transaction open.
        {
            Recordset rs = read();
            other.execute("UPDATE Histo SET HisCan = 9 WHERE IdHis = 2");
            QCOMPARE(editedCan(rs), 9.0);
        }
        reset();
        // Read before the transaction began.
        {
            Recordset rs = read();
            other.execute("UPDATE Histo SET HisCan = 9 WHERE IdHis = 2");
            Transaction t(m_db);
            QCOMPARE(editedCan(rs), 9.0);
        }
        // Read in a transaction that has ended since: another one is open at the edit.
        {
            m_db.beginTrans();
            Recordset rs = read();
            m_db.commitTrans();
            other.execute("UPDATE Histo SET HisCan = 8 WHERE IdHis = 2");
            Transaction t(m_db);
            QCOMPARE(editedCan(rs), 8.0);
        }
        reset();
        // Inside the transaction: another recordset of this handle writes the row, then its
        // nested transaction is rolled back; the edit sees the row as it was again.
        {
            Transaction t(m_db);
            Recordset rs = read();
            Recordset late = read();
            m_db.beginTrans();
            setCan(late, 11);
            rs.seek("=", 2);
            QCOMPARE(rs["HisCan"].toDouble(), 11.0);
            m_db.rollback();
            QCOMPARE(editedCan(rs), 0.0);
            t.commit();
        }
        // Inside the transaction: a query recordset on the table writes the row; a recordset
        // opened after the definitions were read again (a new table) writes it too.
        {
            Transaction t(m_db);
            Recordset rs = read();
            Recordset q = m_db.openRecordset("SELECT * FROM Histo WHERE IdHis = 2");
            setCan(q, 12);
            QCOMPARE(editedCan(rs), 12.0);
            m_db.createTable(TableDef("Otra").text("OtrCod", 5));
            rs.seek("=", 2);
            Recordset late = read();
            setCan(late, 13);
            QCOMPARE(editedCan(rs), 13.0);
            // Deleted through another recordset: 3167, not an edit of a row that is gone.
            rs.seek("=", 2);
            late.seek("=", 2);
            late.remove();
            QVERIFY_DAO_ERROR(rs.edit(), err::RecordDeleted);
            t.rollback();
        }
        // Inside the transaction: the edit's own writes, and a statement run while the row is
        // being edited.
        {
            Transaction t(m_db);
            Recordset rs = read();
            setCan(rs, 15);
            QCOMPARE(editedCan(rs), 15.0);
            rs.edit();
            m_db.execute("UPDATE Histo SET HisCan = 14 WHERE IdHis = 2");
            rs["HisNum"] = 6;
            rs.update();
            QCOMPARE(editedCan(rs), 14.0);
            t.rollback();
        }
        // Another row of the table written in the transaction: this row is as it was.
        {
            Transaction t(m_db);
            Recordset rs = read();
            Recordset r3 = m_db.openTable("Histo");
            r3.setIndex("IdHisKey");
            r3.seek("=", 3);
            setCan(r3, 3);
            QCOMPARE(editedCan(rs), 0.0);
            t.commit();
        }
        Recordset check = m_db.openRecordset("SELECT HisCan, HisNum, HisPer FROM Histo WHERE IdHis = 2");
        QCOMPARE(check["HisCan"].toDouble(), 0.0);
        QCOMPARE(check["HisNum"].toInt(), 5);
        QCOMPARE(check["HisPer"].toString(), QStringLiteral("C1"));
    }

    // Names are looked up by the address of their text first: the same buffer holding another
    // name, the same name in another case, or a name one letter shorter or longer than the
    // one it held, must still give the right field.
    void fieldNamesWhateverTheirAddress()
    {
        Recordset rs = m_db.openTable("Histo");
        const int can = rs.fieldIndex(QStringLiteral("HisCan"));
        const int num = rs.fieldIndex(QStringLiteral("HisNum"));
        QVERIFY(can > 0 && num > 0 && can != num);
        char utf8[16];
        QChar utf16[16];
        const struct {
            const char *name;
            int ordinal;
        } cases[] = {{"HisCan", can}, {"HisNum", num}, {"hiscan", can}, {"HISNUM", num},
                     {"HisCan", can}, {"HisNo", -1},   {"HisNum", num}, {"HisNu", -1},
                     {"HisNum", num}, {"HisNumX", -1}, {"HisCan", can}};
        for (int round = 0; round < 2; ++round) {
            for (const auto &c : cases) {
                std::strcpy(utf8, c.name);
                const QString text = QString::fromLatin1(c.name);
                std::copy(text.begin(), text.end(), utf16);
                const QString raw = QString::fromRawData(utf16, text.size());
                QCOMPARE(rs.fieldIndex(utf8), c.ordinal);
                QCOMPARE(rs.fieldIndex(raw), c.ordinal);
                if (c.ordinal >= 0) {
                    QCOMPARE(rs[utf8].name(), rs.fieldDef(c.ordinal).name);
                    QCOMPARE(rs[raw].ordinalPosition(), c.ordinal);
                } else {
                    QVERIFY_DAO_ERROR(rs[utf8], err::ItemNotFound);
                    QVERIFY_DAO_ERROR(rs.value(raw), err::ItemNotFound);
                }
            }
        }
    }

    void fieldsAndTypes()
    {
        Recordset rs = m_db.openTable("Histo");
        QCOMPARE(rs.fieldCount(), 11);
        QCOMPARE(rs.field(0).name(), QStringLiteral("IdHis"));
        QCOMPARE(rs.field(0).attributes(), 49);
        QCOMPARE(rs.field("hisper").ordinalPosition(), 3);
        QCOMPARE(rs.field("HisPer").size(), 10);
        QCOMPARE(rs.field("HisPer").type(), FieldType::Text);
        QCOMPARE(int(rs.field("HisPun").type()), 1);
        QCOMPARE(int(rs.field("HisImp").type()), 5);
        QCOMPARE(int(rs.field("HisDto").type()), 6);
        QCOMPARE(int(rs.field("HisObs").type()), 12);
        QCOMPARE(rs.field("HisCan").defaultValue(), QVariant(0));
        QVERIFY_DAO_ERROR(rs.field("NoExiste"), err::ItemNotFound);
        const Field kept = m_db.openTable("Histo")["HisTip"]; // outlives its Recordset variable
        QCOMPARE(kept.toString(), QStringLiteral("C"));
        QVERIFY_DAO_ERROR(rs.field(11), err::ItemNotFound);

        // Definitions by position: the table's, the same through every recordset of it, and
        // refused outside the fields or on a recordset that cannot be used.
        {
            Recordset other = m_db.openTable("Histo");
            other.setIndex("HisPerKey");
            for (int i = 0; i < rs.fieldCount(); ++i) {
                QCOMPARE(rs.fieldDef(i).name, rs.field(i).name());
                QCOMPARE(rs.fieldDef(i), other.fieldDef(i));
            }
            Recordset closed = m_db.openTable("Histo");
            closed.close();
            const struct {
                const char *what;
                std::function<void()> call;
                int error;
            } refusals[] = {
                {"before the first field", [&] { rs.fieldDef(-1); }, err::ItemNotFound},
                {"past the last field", [&] { rs.fieldDef(rs.fieldCount()); }, err::ItemNotFound},
                {"never opened", [] { Recordset().fieldDef(0); }, err::ObjectNotSet},
                {"never opened, a move", [] { Recordset().moveFirst(); }, err::ObjectNotSet},
                {"closed", [&] { closed.fieldDef(0); }, err::ObjectInvalid},
                {"closed, a field read", [&] { closed.field(0).value(); }, err::ObjectInvalid},
            };
            for (const auto &r : refusals) {
                int caught = 0;
                try {
                    r.call();
                } catch (const DaoError &e) {
                    caught = e.number();
                }
                QVERIFY2(caught == r.error, r.what);
            }
            QCOMPARE(rs.fieldDef(rs.fieldCount() - 1).name, QStringLiteral("HisObs"));
        }

        rs.addNew();
        rs["HisTip"] = "X";
        rs["HisPer"] = "";           // empty text, distinct from Null
        rs["HisNum"] = QVariant();   // Null, distinct from 0
        rs["HisCan"] = 0;
        rs["HisPun"] = 1;            // any non-zero number is True
        rs["HisImp"] = 1.23456;      // money keeps four decimals
        rs["HisDto"] = 0.1;          // single precision
        rs["HisFec"] = "31/12/99";
        rs.update();
        rs.setBookmark(rs.lastModified());
        QCOMPARE(rs["HisPer"].value(), QVariant(QString()));
        QVERIFY(!rs["HisPer"].isNull());
        QVERIFY(rs["HisNum"].isNull());
        QCOMPARE(rs["HisCan"].value(), QVariant(0.0));
        QCOMPARE(rs["HisPun"].value(), QVariant(true));
        QCOMPARE(rs["HisPun"].toLong(), -1);
        QCOMPARE(rs["HisImp"].toDouble(), 1.2346);
        QCOMPARE(rs["HisDto"].value(), QVariant(0.1f));
        QCOMPARE(rs["HisFec"].value().toDateTime().date(), QDate(1999, 12, 31));
        // Yes/No is stored as the old engine stored it, so True orders first.
        Recordset q = m_db.openRecordset("SELECT IdHis, HisPun FROM Histo ORDER BY HisPun, IdHis");
        QCOMPARE(q["IdHis"].toInt(), 7);
        QCOMPARE(m_db.openRecordset("SELECT count(*) AS n FROM Histo WHERE HisPun = True")["n"].toInt(), 1);
    }

    // A value set is read in the field's own form, the same during the edit as once written.
    void valuesSetAreReadInTheFieldsForm_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("text of its full size") << "HisPer" << QVariant("1234567890") << QVariant("1234567890");
        QTest::newRow("memo") << "HisObs" << QVariant(QString(300, 'x')) << QVariant(QString(300, 'x'));
        QTest::newRow("whole number into long") << "HisNum" << QVariant(-7) << QVariant(-7);
        QTest::newRow("fraction into long") << "HisNum" << QVariant(2.5) << QVariant(2);
        QTest::newRow("whole number into double") << "HisCan" << QVariant(3) << QVariant(3.0);
        QTest::newRow("double") << "HisCan" << QVariant(0.1) << QVariant(0.1);
        QTest::newRow("bool") << "HisPun" << QVariant(true) << QVariant(true);
        QTest::newRow("text into double") << "HisCan" << QVariant("1,5") << QVariant(1.5);
        QTest::newRow("number into text") << "HisPer" << QVariant(1.5) << QVariant("1,5");
        QTest::newRow("empty text") << "HisPer" << QVariant(QString()) << QVariant(QString());
        QTest::newRow("null") << "HisNum" << QVariant() << QVariant();
    }
    void valuesSetAreReadInTheFieldsForm()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QVariant, read);
        Recordset rs = m_db.openTable("Histo");
        rs.addNew();
        rs["HisTip"] = "V";
        rs.setValue(field, value);
        QCOMPARE(rs.value(field), read);
        QCOMPARE(rs.value(field).typeId(), read.typeId());
        rs.update();
        rs.setBookmark(rs.lastModified());
        QCOMPARE(rs.value(field), read);
        QCOMPARE(rs.value(field).typeId(), read.typeId());
        rs.edit();
        rs.setValue(field, value);
        QCOMPARE(rs.value(field), read);
        rs.update();
        QCOMPARE(rs.value(field), read);
    }

    // A row edited where the recordset stands on it, with a stamp of it held (its window then
    // shared): once written, the recordset reads the row as a fresh read of the file gives it,
    // field by field and type by type; the stamp's edit starts from it too.
    void rowWrittenReadsAsAFreshRead_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << "HisPer" << QVariant("ABC-12");
        QTest::newRow("text beyond ASCII") << "HisPer" << QVariant(QString::fromUtf8("Peña ñÑ€"));
        QTest::newRow("empty text") << "HisPer" << QVariant(QString(""));
        QTest::newRow("number into text") << "HisPer" << QVariant(1.5);
        QTest::newRow("integer") << "HisNum" << QVariant(-7);
        QTest::newRow("fraction into long") << "HisNum" << QVariant(2.5);
        QTest::newRow("whole number into double") << "HisCan" << QVariant(3);
        QTest::newRow("real") << "HisCan" << QVariant(0.1);
        QTest::newRow("text into currency") << "HisImp" << QVariant("12,34");
        QTest::newRow("date") << "HisFec" << QVariant(QDate(2024, 2, 29));
        QTest::newRow("text into date") << "HisFec" << QVariant("01/03/2024");
        QTest::newRow("boolean") << "HisPun" << QVariant(true);
        QTest::newRow("null") << "HisCan" << QVariant();
        QTest::newRow("null text") << "HisSer" << QVariant();
        QTest::newRow("memo") << "HisObs" << QVariant(QString(300, 'x'));
    }
    void rowWrittenReadsAsAFreshRead()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        auto fresh = [this](int id) {
            Recordset f = m_db.openTable("Histo");
            f.setIndex("IdHisKey");
            f.seek("=", id);
            return f.values();
        };
        auto same = [](const QVariantList &a, const QVariantList &b) {
            if (a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i)
                if (a[i] != b[i] || a[i].typeId() != b[i].typeId())
                    return false;
            return true;
        };
        for (const bool inTransaction : {true, false}) {
            std::optional<Transaction> t;
            if (inTransaction)
                t.emplace(m_db);
            Recordset rs = m_db.openTable("Histo");
            rs.setIndex("IdHisKey");
            rs.seek("=", 2);
            const QVariantList before = rs.values();
            const RowStamp stamp = rs.rowStamp();
            rs.edit();
            rs.setValue(field, value);
            rs["HisTip"] = "D"; // and a text left as it was read elsewhere in the row
            rs.update();
            const QVariantList after = rs.values();
            QVERIFY2(same(after, fresh(2)), qPrintable(field));
            QCOMPARE(rs["HisTip"].toString(), QStringLiteral("D"));
            // The stamp taken before the write: its edit starts from the row as written.
            rs.editRow(stamp);
            QVERIFY(same(rs.values(), after));
            rs["HisNum"] = 41;
            rs.update();
            QCOMPARE(rs.value(field), fresh(2)[rs.fieldIndex(field)]);
            QVERIFY(same(rs.values(), fresh(2)));
            if (t)
                t->commit();
            QVERIFY(same(fresh(2), rs.values()));
        }
    }

    void badValuesLeaveNothingHalfWritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        QTest::addColumn<QVariant>("before"); // set first: the refused value leaves it
        QTest::newRow("text too long") << "HisPer" << QVariant("12345678901") << int(err::FieldTooSmall)
                                       << QVariant("ABC");
        QTest::newRow("not a number") << "HisNum" << QVariant("doce") << int(err::TypeConversion)
                                      << QVariant(7);
        QTest::newRow("long overflow") << "HisNum" << QVariant(3e10) << int(err::NumericOverflow)
                                       << QVariant(-2);
        QTest::newRow("not a date") << "HisFec" << QVariant("32/13/2024") << int(err::TypeConversion)
                                    << QVariant(QDate(2024, 2, 29));
        QTest::newRow("counter") << "IdHis" << QVariant(99) << 3164 << QVariant();
    }
    void badValuesLeaveNothingHalfWritten()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, error);
        QFETCH(QVariant, before);
        Recordset rs = m_db.openTable("Histo");
        rs.addNew();
        rs["HisTip"] = "Z";
        if (before.isValid())
            rs.setValue(field, before);
        const QVariant kept = rs.value(field);
        QVERIFY_DAO_ERROR(rs.setValue(field, value), error);
        QCOMPARE(rs.value(field), kept);
        rs.cancelUpdate();
        QCOMPARE(rs.recordCount(), 6);
    }

    void constraints()
    {
        m_db.createTable(TableDef("Clientes")
                             .text("CliCod", 6)
                             .required()
                             .text("CliNom", 30)
                             .allowZeroLength(false)
                             .index("CliCodKey", {"CliCod"}, Primary));
        Recordset rs = m_db.openTable("Clientes");
        rs.addNew();
        rs["CliCod"] = "C1";
        rs["CliNom"] = "Uno";
        rs.update();
        rs.addNew();
        rs["CliCod"] = "c1"; // codes compare without regard to case: a duplicate
        rs["CliNom"] = "Otro";
        QVERIFY_DAO_ERROR(rs.update(), err::DuplicateKey);
        QCOMPARE(rs.editMode(), EditMode::Add); // the buffer stays for the caller to mend
        rs["CliCod"] = "C2";
        rs.update();
        rs.addNew();
        rs["CliNom"] = "Sin código";
        QVERIFY_DAO_ERROR(rs.update(), err::RequiredNull);
        rs["CliCod"] = "C3";
        rs["CliNom"] = "";
        QVERIFY_DAO_ERROR(rs.update(), err::ZeroLengthNotAllowed);
        rs.cancelUpdate();
        QCOMPARE(rs.recordCount(), 2);
        QVERIFY_DAO_ERROR(m_db.execute("INSERT INTO Clientes (CliCod, CliNom) VALUES ('C3', '')"),
                          err::ZeroLengthNotAllowed);
    }

    // Once a cursor has read some of its columns, seeks and walks read only those and the
    // index's: a column asked for later, a whole row, another index, an edit and its update
    // must all still see and keep every column of the row.
    void columnsReadLaterAreTheRowsOwn()
    {
        m_db.createTable(TableDef("Ancha")
                             .counter("IdAnc")
                             .text("AncCod", 10)
                             .field("AncVal", FieldType::Long)
                             .text("AncNom", 20)
                             .required()
                             .memo("AncObs")
                             .field("AncFec", FieldType::Date)
                             .index("AncCodKey", {"AncCod"})
                             .index("AncValKey", {"AncVal"}));
        const int rows = 300;
        auto code = [](int i) { return QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')); };
        auto val = [](int i) { return (i * 37) % 1000; }; // another order than the codes'
        auto nom = [](int i) { return QStringLiteral("Nombre %1").arg(i); };
        auto obs = [](int i) { return QStringLiteral("Observaciones de la fila %1").arg(i); };
        {
            Transaction t(m_db);
            Recordset add = m_db.openTable("Ancha");
            for (int i = 1; i <= rows; ++i) {
                add.addNew();
                add["AncCod"] = code(i);
                add["AncVal"] = val(i);
                add["AncNom"] = nom(i);
                add["AncObs"] = obs(i);
                add["AncFec"] = QDate(2024, 1, 1).addDays(i);
                add.update();
            }
            t.commit();
        }
        auto rowOf = [](const Recordset &rs) { return rs["AncCod"].toString().mid(1).toInt(); };

        // A walk reading the code alone, then other columns from row 50 on, the whole row at
        // row 120 and a date at row 200.
        Recordset rs = m_db.openTable("Ancha");
        rs.setIndex("AncCodKey");
        int n = 0;
        for (rs.seek(">=", code(1)); !rs.eof(); rs.moveNext()) {
            ++n;
            QCOMPARE(rs["AncCod"].toString(), code(n));
            if (n >= 50) {
                QCOMPARE(rs["AncVal"].toInt(), val(n));
                QCOMPARE(rs["AncObs"].toString(), obs(n));
            }
            if (n == 120) {
                const QVariantList all = rs.values();
                QCOMPARE(all.size(), 6);
                QCOMPARE(all[3].toString(), nom(n));
                QCOMPARE(all[5].toDate(), QDate(2024, 1, 1).addDays(n));
            }
            if (n >= 200)
                QCOMPARE(rs["AncFec"].value().toDate(), QDate(2024, 1, 1).addDays(n));
        }
        QCOMPARE(n, rows);

        // A column read for the first time after another handle changed the row: the row as
        // it now stands, whole, not the new value beside old ones.
        {
            Database other = Database::open(m_db.path());
            Recordset w = m_db.openTable("Ancha");
            w.setIndex("AncCodKey");
            w.seek(">=", code(1));
            for (int i = 0; i < 20; ++i) {
                QVERIFY(!w["AncCod"].toString().isEmpty());
                w.moveNext();
            }
            QCOMPARE(w["AncCod"].toString(), code(21));
            other.execute("UPDATE Ancha SET AncCod = 'X0021', AncNom = 'Otro' WHERE AncCod = 'C0021'");
            QCOMPARE(w["AncNom"].toString(), QStringLiteral("Otro"));
            QCOMPARE(w["AncCod"].toString(), QStringLiteral("X0021"));
            other.execute("UPDATE Ancha SET AncCod = 'C0021', AncNom = ? WHERE AncCod = 'X0021'",
                          {nom(21)});
        }

        // Another index half-way through a walk that read only the first index's column: the
        // walk goes on in the new index's order from the row it stands on.
        Recordset byCode = m_db.openTable("Ancha");
        byCode.setIndex("AncCodKey");
        byCode.seek(">=", code(1));
        for (int i = 0; i < 40; ++i) {
            QVERIFY(!byCode["AncCod"].toString().isEmpty());
            byCode.moveNext();
        }
        const int from = rowOf(byCode);
        byCode.setIndex("AncValKey");
        byCode.moveNext();
        int next = -1;
        for (int i = 1; i <= rows; ++i)
            if (val(i) > val(from) && (next < 0 || val(i) < val(next)))
                next = i;
        QCOMPARE(rowOf(byCode), next);
        QCOMPARE(byCode["AncNom"].toString(), nom(next));

        // Equal seeks of one cursor while the columns it reads grow (a column asked for after
        // one seek is read by the next ones, columns before it among them): each row found
        // holds every column in its place, the counter among them.
        {
            Recordset sk = m_db.openTable("Ancha");
            sk.setIndex("AncCodKey");
            for (int i = 1; i <= 12; ++i) {
                const int k = i * 7;
                sk.seek("=", code(k));
                QVERIFY(!sk.noMatch());
                QCOMPARE(sk["AncCod"].toString(), code(k));
                QCOMPARE(sk["AncFec"].value().toDate(), QDate(2024, 1, 1).addDays(k));
                if (i >= 3) {
                    QCOMPARE(sk["AncVal"].toInt(), val(k));
                    QCOMPARE(sk["AncNom"].toString(), nom(k));
                }
                if (i >= 6)
                    QCOMPARE(sk["IdAnc"].toInt(), k);
                if (i >= 9) {
                    const QVariantList all = sk.values();
                    QCOMPARE(all.size(), 6);
                    QCOMPARE(all[4].toString(), obs(k));
                }
            }
            // A code given as a number is sought as its text.
            sk.seek("=", QVariantList{7});
            QVERIFY(sk.noMatch());
        }

        // Edits of rows read in part, outside and inside a transaction: the columns not read
        // stay in the file and read back right from the cursor.
        for (const bool inTransaction : {false, true}) {
            std::optional<Transaction> t;
            if (inTransaction)
                t.emplace(m_db);
            Recordset ed = m_db.openTable("Ancha");
            ed.setIndex("AncCodKey");
            for (int i = 10; i < 20; ++i) {
                ed.seek("=", code(i));
                QVERIFY(!ed.noMatch());
                const int v = ed["AncVal"].toInt();
                ed.edit();
                ed["AncVal"] = v + 1;
                ed.update();
                QCOMPARE(ed["AncVal"].toInt(), v + 1);
                QCOMPARE(ed["AncObs"].toString(), obs(i));
            }
            if (t)
                t->commit();
        }
        Recordset check = m_db.openRecordset(
            "SELECT AncVal, AncNom, AncObs FROM Ancha WHERE AncCod >= 'C0010' AND AncCod < 'C0020' "
            "ORDER BY AncCod");
        for (int i = 10; i < 20; ++i, check.moveNext()) {
            QCOMPARE(check["AncVal"].toInt(), val(i) + 2);
            QCOMPARE(check["AncNom"].toString(), nom(i));
            QCOMPARE(check["AncObs"].toString(), obs(i));
        }
    }

    void rowLocksBetweenHandles()
    {
        Database other = Database::open(m_db.path());
        Recordset a = m_db.openTable("Histo");
        Recordset b = other.openTable("Histo");
        QVERIFY(a.lockEdits()); // pessimistic after opening
        a.setIndex("IdHisKey");
        b.setIndex("IdHisKey");
        a.seek("=", 2);
        b.seek("=", 2);
        a.edit();
        QVERIFY_DAO_ERROR(b.edit(), err::RowLocked);
        b.setLockEdits(false);
        b.edit(); // optimistic: the edit starts...
        b["HisNum"] = 5;
        QVERIFY_DAO_ERROR(b.update(), err::RowLocked); // ...but cannot be saved while held
        QVERIFY_DAO_ERROR(b.remove(), err::RowLocked);
        // Another recordset of the same handle shares the lock (it is the same workstation).
        Recordset a2 = m_db.openTable("Histo");
        a2.setIndex("IdHisKey");
        a2.seek("=", 2);
        a2.edit();
        a2["HisNum"] = 8;
        a2.update();
        a["HisCan"] = 1;
        a.update(); // frees the row
        b.setLockEdits(true);
        b.seek("=", 2);
        b.edit();
        QCOMPARE(b["HisNum"].toInt(), 8); // the row as it is now
        QCOMPARE(b["HisCan"].toDouble(), 1.0);
        b.cancelUpdate();
        a.edit(); // free again after cancelUpdate
        a.close(); // closing frees it too
        b.edit();
        b.cancelUpdate();
        // Optimistic edits: the last save wins, changed fields only.
        b.setLockEdits(false);
        a2.setLockEdits(false);
        b.edit();
        a2.edit();
        b["HisNum"] = 1;
        a2["HisCan"] = 2;
        b.update();
        a2.update();
        b.requery();
        QCOMPARE(b["HisNum"].toInt(), 1);
        QCOMPARE(b["HisCan"].toDouble(), 2.0);
    }

    void queryRecordsets()
    {
        Recordset q = m_db.openRecordset(
            "SELECT IdHis, HisPer, HisNum FROM Histo WHERE HisTip = ? AND HisSer = ? ORDER BY IdHis",
            {"c", "A"});
        QCOMPARE(q.recordCount(), 4);
        QCOMPARE(q.fieldCount(), 3);
        QCOMPARE(q.field("HisPer").size(), 10);
        QCOMPARE(q.tableName(), QStringLiteral("Histo"));
        QVERIFY(q.updatable());
        QVERIFY_DAO_ERROR(q.seek("=", 1), err::OperationNotSupported);
        q.moveNext();
        const Bookmark second = q.bookmark();
        q.edit();
        q["HisNum"] = 42;
        q.update();
        QCOMPARE(m_db.openRecordset("SELECT HisNum FROM Histo WHERE IdHis = 2")["HisNum"].toInt(), 42);
        Recordset c = q.clone();
        c.setBookmark(second);
        QCOMPARE(c["HisNum"].toInt(), 42);
        q.addNew();
        q["HisPer"] = "NUEVO";
        q.update();
        QCOMPARE(q.recordCount(), 5);
        q.moveLast();
        QCOMPARE(q["HisPer"].toString(), QStringLiteral("NUEVO"));
        QVERIFY(q["IdHis"].toInt() > 6);
        q.remove();
        QCOMPARE(q.recordCount(), 4);
        q.moveFirst();
        QCOMPARE(q["IdHis"].toInt(), 1);

        // A walk that changes the keys it walks on: collect the rows first, then visit them.
        Recordset order = m_db.openRecordset("SELECT HisPer FROM Histo ORDER BY HisPer, IdHis");
        QList<Bookmark> rows;
        for (; !order.eof(); order.moveNext())
            rows << order.bookmark();
        Recordset table = m_db.openTable("Histo");
        for (const Bookmark &bm : rows) {
            table.setBookmark(bm);
            table.edit();
            table["HisPer"] = "Z" + table["HisPer"].toString();
            table.update();
        }
        QCOMPARE(m_db.openRecordset("SELECT count(*) AS n FROM Histo WHERE HisPer LIKE 'Z*'")["n"]
                     .toInt(),
                 int(rows.size()));

        Recordset snap = m_db.openRecordset("SELECT * FROM Histo", RecordsetType::Snapshot);
        QVERIFY(!snap.updatable());
        QVERIFY_DAO_ERROR(snap.edit(), err::ReadOnlyDatabase);
        Recordset agg = m_db.openRecordset("SELECT HisTip, count(*) AS n FROM Histo GROUP BY HisTip");
        QVERIFY(!agg.updatable());
        QCOMPARE(agg["n"].toInt(), 5);
        Recordset byName = m_db.openRecordset("Histo"); // a table name gives a table recordset
        QCOMPARE(byName.type(), RecordsetType::Table);
        QVERIFY_DAO_ERROR(m_db.openRecordset("SELECT * FROM Nada"), err::InputTableNotFound);
        QVERIFY_DAO_ERROR(m_db.openRecordset("SELECT * FROM Histo WHERE HisTip = ?"), 3061);
    }

    // A result of some megabytes (its rows, their texts) grown while it is read, then walked
    // both ways, by bookmark, edited and read again: every value as stored, whole numbers in
    // date, money and double fields in those fields' forms.
    // A text stored empty reads as an empty text, not a null one, also when it is the only
    // text a row or a result has read (nothing else put bytes in the window's text store).
    // A counter declared by this layer is the row id itself, and table recordsets take its
    // value from the row id they read: wherever it stands among the fields, read whole, read
    // with only some columns, re-read by an edit, and for a counter made outside the layer
    // (no AUTOINCREMENT) as selected. Every read must give what a query of the file gives.
    void countersReadAsTheFileHoldsThem_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("first") << QStringLiteral("CntA");
        QTest::newRow("middle") << QStringLiteral("CntB");
        QTest::newRow("last") << QStringLiteral("CntC");
        QTest::newRow("made outside") << QStringLiteral("CntD");
    }
    void countersReadAsTheFileHoldsThem()
    {
        QFETCH(QString, table);
        const auto def = [&](const QStringList &order) {
            TableDef d(table);
            for (const QString &f : order) {
                if (f == QLatin1String("Id"))
                    d.counter(f);
                else if (f == QLatin1String("Cod"))
                    d.text(f, 10);
                else
                    d.field(f, FieldType::Long);
            }
            d.index("IdKey", {"Id"}, Primary);
            d.index("CodKey", {"Cod", "Num"});
            return d;
        };
        if (table == QLatin1String("CntA"))
            m_db.createTable(def({"Id", "Cod", "Num", "Can"}));
        else if (table == QLatin1String("CntB"))
            m_db.createTable(def({"Cod", "Num", "Id", "Can"}));
        else if (table == QLatin1String("CntC"))
            m_db.createTable(def({"Cod", "Num", "Can", "Id"}));
        else {
            m_db.execute("CREATE TABLE CntD (Cod VARCHAR(10), Id INTEGER PRIMARY KEY, "
                         "Num LONG, Can LONG)");
            m_db.createIndex("CntD", IndexDef("IdKey", {"Id"}, true, true));
            m_db.createIndex("CntD", IndexDef("CodKey", {"Cod", "Num"}));
        }
        // Row ids with gaps, and one past 32 bits.
        m_db.execute(QStringLiteral("INSERT INTO %1 (Id, Cod, Num, Can) VALUES "
                                    "(3, 'B', 2, 30), (7, 'A', 1, 70), (8, 'B', 1, 80), "
                                    "(5000000000, 'A', 2, 50), (12, NULL, 0, 120)")
                         .arg(table));
        const auto expected = [&] {
            QList<QVariantList> rows;
            Recordset q = m_db.openRecordset(
                QStringLiteral("SELECT Id, Cod, Num, Can FROM %1 ORDER BY Id").arg(table),
                RecordsetType::Snapshot);
            for (; !q.eof(); q.moveNext())
                rows << QVariantList{q["Id"].value(), q["Cod"].value(), q["Num"].value(),
                                     q["Can"].value()};
            return rows;
        };
        const QList<QVariantList> want = expected();
        QCOMPARE(want.size(), 5);
        const auto rowOf = [](const Recordset &rs) {
            return QVariantList{rs["Id"].value(), rs["Cod"].value(), rs["Num"].value(),
                                rs["Can"].value()};
        };
        const auto same = [](const QVariantList &a, const QVariantList &b) {
            if (a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i)
                if (a[i].typeId() != b[i].typeId() || a[i] != b[i] || a[i].isNull() != b[i].isNull())
                    return false;
            return true;
        };
        // Whole rows in row id order.
        {
            Recordset rs = m_db.openTable(table);
            rs.setIndex("IdKey");
            int n = 0;
            for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++n)
                QVERIFY2(same(rowOf(rs), want[n]), qPrintable(QStringLiteral("row %1").arg(n)));
            QCOMPARE(n, 5);
        }
        // A walk reading the counter and the index's columns only, then another column later.
        {
            Recordset rs = m_db.openTable(table);
            rs.setIndex("CodKey");
            rs.seek(">=", QStringLiteral("A"));
            QVariantList ids;
            for (; !rs.eof(); rs.moveNext())
                ids << rs["Id"].value();
            QCOMPARE(ids, (QVariantList{7, qlonglong(5000000000), 8, 3}));
            rs.seek(">=", QStringLiteral("A"));
            rs.moveNext();
            QCOMPARE(rs["Id"].toLong(), 5000000000LL);
            QCOMPARE(rs["Can"].value(), QVariant(50));
            rs.seek("=", QStringLiteral("B"), 2);
            QVERIFY(!rs.noMatch());
            QVERIFY(same(rowOf(rs), want[0]));
            // An edit re-reads the row whole; the counter stays the row's.
            rs.edit();
            rs["Can"] = 31;
            rs.update();
            QCOMPARE(rs.lastModified().id, 3);
            rs.setBookmark(rs.lastModified());
            QCOMPARE(rs["Id"].value(), QVariant(3));
            QCOMPARE(rs["Can"].value(), QVariant(31));
        }
        // A new row's counter, read back through the table and through a query.
        {
            Recordset rs = m_db.openTable(table);
            rs.addNew();
            rs["Cod"] = QStringLiteral("C");
            rs["Num"] = 9;
            rs.update();
            rs.setBookmark(rs.lastModified());
            const QList<QVariantList> now = expected();
            QCOMPARE(now.size(), 6);
            QVERIFY(same(rowOf(rs), now.last()));
            QCOMPARE(rs["Id"].toLong(), rs.lastModified().id);
        }
    }

    void emptyTextsReadAsEmpty()
    {
        m_db.execute("INSERT INTO Histo (HisTip, HisSer, HisPer, HisObs) VALUES ('V', 'A', '', '')");
        Recordset q = m_db.openRecordset("SELECT HisObs FROM Histo WHERE HisTip = 'V'");
        QVERIFY(!q.eof());
        QVERIFY(!q["HisObs"].value().isNull());
        QVERIFY(!q["HisObs"].toString().isNull());
        QCOMPARE(q["HisObs"].toString(), QString(""));
        Recordset t = m_db.openRecordset("SELECT HisPer, HisObs FROM Histo WHERE HisTip = 'V'",
                                         {}, dao::RecordsetType::Dynaset);
        QVERIFY(!t.eof());
        QVERIFY(!t["HisPer"].toString().isNull());
        t.edit();
        t["HisObs"] = "";
        t.update();
        QVERIFY(!t["HisObs"].toString().isNull());
    }

    void largeResultsKeepEveryValue()
    {
        constexpr int kRows = 40000;
        m_db.execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                     "INSERT INTO Histo (HisTip, HisSer, HisPer, HisFec, HisNum, HisCan, HisImp, "
                     "HisObs) SELECT 'L', 'A', printf('L%06d', i), 40000 + i % 365, i, i, i * 2, "
                     "printf('observación de la línea %06d, con ñ', i) FROM c",
                     {kRows});
        const auto check = [](const Recordset &q, int i) {
            QCOMPARE(q["HisPer"].toString(), QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0')));
            QCOMPARE(q["HisNum"].value(), QVariant(i));
            QCOMPARE(q["HisFec"].value(),
                     QVariant(QDateTime(QDate(1899, 12, 30).addDays(40000 + i % 365), QTime(0, 0),
                                        Qt::UTC)));
            QCOMPARE(q["HisCan"].value(), QVariant(double(i)));
            QCOMPARE(q["HisImp"].value(), QVariant(double(i * 2)));
            QCOMPARE(q["HisObs"].toString(),
                     QStringLiteral("observación de la línea %1, con ñ").arg(i, 6, 10, QLatin1Char('0')));
        };
        Recordset q = m_db.openRecordset(
            "SELECT IdHis, HisPer, HisNum, HisFec, HisCan, HisImp, HisObs FROM Histo "
            "WHERE HisTip = 'L' ORDER BY HisNum DESC");
        QCOMPARE(q.recordCount(), kRows);
        Bookmark middle;
        for (int i = kRows; i >= 1; --i, q.moveNext()) {
            QVERIFY(!q.eof());
            if (i % 997 == 0 || i <= 2 || i >= kRows - 1)
                check(q, i);
            if (i == kRows / 2)
                middle = q.bookmark();
        }
        QVERIFY(q.eof());
        q.movePrevious();
        check(q, 1);
        q.setBookmark(middle);
        check(q, kRows / 2);
        q.edit();
        q["HisObs"] = "cambiada";
        q.update();
        QCOMPARE(q["HisObs"].toString(), QStringLiteral("cambiada"));
        q.moveNext();
        check(q, kRows / 2 - 1);
        q.requery();
        QCOMPARE(q.recordCount(), kRows);
        q.moveLast();
        check(q, 1);
        QCOMPARE(m_db.openRecordset("SELECT count(*) AS n FROM Histo WHERE HisObs = 'cambiada'")["n"]
                     .toInt(),
                 1);
    }
};

QTEST_GUILESS_MAIN(RecordsetTest)
#include "test_recordset.moc"
