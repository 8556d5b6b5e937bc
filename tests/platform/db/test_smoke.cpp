/*
 * Takes one table through its life in a password-protected file in a temporary directory: created,
 * filled through a recordset, walked by index, queried, deleted from, closed and opened again. The
 * steps build on each other, so the rows added early decide every later count: 3 in the table, 2
 * from the query, 2 after the deletion.
 */
#include "platform/db/Dao.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dao;

class SmokeTest : public QObject {
    Q_OBJECT
private slots:
    void createAddSeekMoveQuery()
    {
        QTemporaryDir dir;
        Database db = Database::create(dir.filePath("gesvornw.mdb"), ";PWD=x");
        db.createTable(TableDef("Clientes")
                           .counter("IdCli")
                           .text("CliCod", 10)
                           .required()
                           .text("CliNom", 40)
                           .field("CliRie", FieldType::Double)
                           .defaultValue(0)
                           .index("IdCliKey", {"IdCli"}, Primary)
                           .index("CliCodKey", {"CliCod"}, Unique)
                           .index("CliNomKey", {"CliNom"}));
        Recordset rs = db.openTable("Clientes");
        QVERIFY(rs.eof() && rs.bof());
        // Rows go in out of key order, so that moving on from B reaches C, and not A, shows the
        // index at work.
        for (const char *c : {"B", "A", "C"}) {
            rs.addNew();
            rs["CliCod"] = QString::fromLatin1(c);
            rs["CliNom"] = QStringLiteral("Nombre %1").arg(QLatin1String(c));
            rs.update();
        }
        QCOMPARE(rs.recordCount(), 3);
        rs.setIndex("clicodkey");
        rs.seek("=", "b");
        QVERIFY(!rs.noMatch());
        QCOMPARE(rs["CliCod"].toString(), QStringLiteral("B"));
        QCOMPARE(rs["CliRie"].toDouble(), 0.0);
        rs.moveNext();
        QCOMPARE(rs["CliCod"].toString(), QStringLiteral("C"));
        rs.moveNext();
        QVERIFY(rs.eof());
        Recordset q = db.openRecordset("SELECT * FROM Clientes WHERE CliCod >= ? ORDER BY CliCod",
                                       {"B"});
        QCOMPARE(q.recordCount(), 2);
        // Key 'a' removes row A, which leaves B and C for the reopened file to show.
        QCOMPARE(db.execute("DELETE * FROM Clientes WHERE CliCod = ?", {"a"}), 1);
        db.close();
        QVERIFY_THROWS_EXCEPTION(DaoError, Database::open(dir.filePath("gesvornw.mdb"), {}));
        Database db2 = Database::open(dir.filePath("gesvornw.mdb"), {.connect = ";PWD=x"});
        QCOMPARE(db2.openTable("Clientes").recordCount(), 2);
    }
};

QTEST_GUILESS_MAIN(SmokeTest)
#include "test_smoke.moc"
