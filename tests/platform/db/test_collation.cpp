/*
 * Checks the text comparison and LIKE helpers on their own, then checks that the database sorts,
 * walks an index, deletes a range and matches patterns by the same rules. The first three tests
 * are table-driven: a slot ending in _data fills the rows, and Qt Test runs the slot of the same
 * base name once for each. The last two each build a database in their own temporary directory, so
 * no test depends on rows left by another.
 */
#include "DaoTestUtil.h"

using namespace dao;

class CollationTest : public QObject {
    Q_OBJECT
private slots:
    void order_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        // Both texts are six characters long, and the fifth decides: a blank against "4". Numbers
        // padded on the left therefore sort by value, 7 before 40.
        QTest::newRow("blank-padded numbers") << "     7" << "    40";
        QTest::newRow("blank before digit") << " " << "0";
        QTest::newRow("digit before letter") << "9" << "A";
        QTest::newRow("punctuation before digit") << "-" << "0";
        QTest::newRow("N before enye") << "NZ" << "Ñ";
        QTest::newRow("enye before O") << "ÑZZ" << "O";
        QTest::newRow("lower enye before O") << "ñ" << "o";
        // An accent only breaks a tie. "camion" and "camión" have the same letters, so the accent
        // decides, but "camión" still precedes "camiona" because the extra letter counts first.
        // Likewise "Ábaco" precedes "abad" at the fourth letter, c before d.
        QTest::newRow("accent beside base") << "camion" << "camión";
        QTest::newRow("accented before next letter") << "camión" << "camiona";
        QTest::newRow("accent ignores case") << "Ábaco" << "abad";
        // Ranges of codes use "zzzzzz" as their upper bound, so it must sort above capitals, Ñ and
        // accented vowels. Plain code point order would break this: Ñ is U+00D1 and z is U+007A.
        QTest::newRow("zzzzzz bounds codes") << "ZZZZZ9" << "zzzzzz";
        QTest::newRow("zzzzzz above enye") << "ÑÑÑÑÑÑ" << "zzzzzz";
        QTest::newRow("zzzzzz above accents") << "ÚLTIMO" << "zzzzzz";
        QTest::newRow("prefix first") << "ABC" << "ABCD";
        QTest::newRow("empty first") << "" << " ";
        QTest::newRow("cedilla beside c") << "Ç" << "D";
    }
    void order()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        // Both directions are checked, so a comparison that returned the same sign whatever the
        // argument order would fail.
        QVERIFY(compareText(lower, higher) < 0);
        QVERIFY(compareText(higher, lower) > 0);
        const QByteArray a = lower.toUtf8(), b = higher.toUtf8();
        // The UTF-8 variant takes lengths in bytes, not characters: "Ñ" is one QChar but two
        // bytes.
        QVERIFY(compareTextUtf8(a.constData(), int(a.size()), b.constData(), int(b.size())) < 0);
    }

    void equal_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << "peña" << "PEÑA";
        QTest::newRow("accented case") << "ÁRBOL" << "árbol";
        QTest::newRow("mixed") << "CliCod" << "CLICOD";
    }
    void equal()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(compareText(a, b), 0);
    }

    void like_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("prefix") << "ABCDE" << "ABC*" << true;
        QTest::newRow("infix case") << "Muñoz García" << "*GARCÍA*" << true;
        QTest::newRow("enye case") << "PEÑA" << "*peña*" << true;
        QTest::newRow("enye is not n") << "PENA" << "*peña*" << false;
        QTest::newRow("one char") << "A1C" << "A?C" << true;
        QTest::newRow("digit") << "A1C" << "A#C" << true;
        QTest::newRow("digit fails") << "ABC" << "A#C" << false;
        QTest::newRow("set") << "B" << "[A-C]" << true;
        QTest::newRow("negated set") << "B" << "[!A-C]" << false;
        QTest::newRow("whole text") << "ABCD" << "ABC" << false;
        QTest::newRow("star alone") << "" << "*" << true;
        QTest::newRow("escaped star") << "A*B" << likeContains("*") << true;
        QTest::newRow("escaped star no match") << "AB" << likeContains("*") << false;
        QTest::newRow("escaped bracket") << "x[1]" << likeContains("[1]") << true;
        // The second star has to stretch over "bX" to reach the final c; a matcher that gave up at
        // the first mismatch after X would fail here.
        QTest::newRow("backtracking") << "aXbXc" << "*X*c" << true;
    }
    void like()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(likeMatch(text, pattern), match);
    }

    // The same order holds inside the database: index order, ORDER BY and range deletes.
    void databaseUsesTheOrder()
    {
        QTemporaryDir dir;
        Database db = newDatabase(dir);
        db.createTable(TableDef("Codigos").text("Cod", 10).index("CodKey", {"Cod"}));
        // Entered out of order, so a walk in order of entry could not pass for a sorted one.
        const QStringList codes = {"zeta", "Ñu", "     7", "    40", "Oso", "nube", "Árbol",
                                   "arbol", "B", "ábaco"};
        Recordset rs = db.openTable("Codigos");
        for (const QString &c : codes) {
            rs.addNew();
            rs["Cod"] = c;
            rs.update();
        }
        QStringList expected = codes;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString &a, const QString &b) { return compareText(a, b) < 0; });
        QStringList byIndex;
        rs.setIndex("CodKey");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            byIndex << rs["Cod"].toString();
        QStringList bySql;
        Recordset q = db.openRecordset("SELECT Cod FROM Codigos ORDER BY Cod");
        for (; !q.eof(); q.moveNext())
            bySql << q["Cod"].toString();
        QCOMPARE(bySql, byIndex);
        // Equal texts keep their order of entry, so compare the order of distinct keys.
        QCOMPARE(byIndex.size(), expected.size());
        for (int i = 0; i + 1 < byIndex.size(); ++i)
            QVERIFY(compareText(byIndex[i], byIndex[i + 1]) <= 0);
        // A fixed expectation, independent of compareText: five blanks sort before four blanks and
        // a digit.
        QCOMPARE(byIndex.first(), QStringLiteral("     7"));
        // A range delete with the "zzzzzz" bound takes every code.
        QCOMPARE(db.execute("DELETE * FROM Codigos WHERE Cod >= '' AND Cod <= 'zzzzzz'"),
                 int(codes.size()));
    }

    // Look-up text with a lone surrogate (pasted half of a pair) looks for a literal "?", the
    // character it is stored as, instead of matching every row.
    void loneSurrogateIsNoWildcard()
    {
        QTemporaryDir dir;
        Database db = newDatabase(dir);
        db.createTable(TableDef("Codigos").text("Cod", 10));
        for (const char *c : {"A1", "AB", "A?"})
            db.execute("INSERT INTO Codigos (Cod) VALUES (?)", {QString::fromLatin1(c)});
        auto count = [&](const QString &pattern) {
            return db.openRecordset("SELECT count(*) AS n FROM Codigos WHERE Cod LIKE ?", {pattern})["n"].toInt();
        };
        // Only "A?" may match. If the replaced surrogate acted as a wildcard, "A1" and "AB" would
        // match too and the count would be 3.
        QCOMPARE(count(likeEscape(QStringLiteral("A") + QChar(0xD800))), 1);
        QCOMPARE(count(likeEscape(QStringLiteral("A") + QChar(0xDC00))), 1);
        QCOMPARE(count(likeContains(QString(QChar(0xD800)))), 1);
        // U+1F600 is two surrogates in UTF-16, so the escape must look at pairs and not replace
        // each half by itself.
        QCOMPARE(likeEscape(QStringLiteral("x\U0001F600y")), QStringLiteral("x\U0001F600y")); // whole pairs stay
    }
};

QTEST_GUILESS_MAIN(CollationTest)
#include "test_collation.moc"
