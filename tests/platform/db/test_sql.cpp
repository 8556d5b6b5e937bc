/*
 * Checks the SQL side of the dao layer on real files: Jet texts translated for SQLite, values
 * bound, rows locked against a second handle, definitions shared between handles, transactions,
 * passwords and opening errors. QtTest runs init before each test function and each data row and
 * cleanup after it, so a test starts from a new Clientes table holding C1 to C4. m_db is the
 * handle under test; where another workstation is needed, a test opens a second Database on the
 * same path. Further files go into m_dir, which lives for the whole run, so their names must
 * differ from test to test.
 */
#include "DaoTestUtil.h"
#include "platform/db/Internal.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace dao;

namespace {
// Whether another handle (another workstation) may take row `id` of `table` for a locked edit
// right now; the edit is given up at once.
bool editableElsewhere(Database &other, const char *table, int id)
{
    // The recordset is made anew for each probe and ends with the call. One left open would count
    // as use of the table and refuse changes of its definition, as
    // tableInUseRefusesDefinitionChanges shows.
    Recordset rs = other.openTable(table);
    return editableNow(rs, id);
}
} // namespace

class SqlTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Copies of a Database share one connection: in openErrors, closing m_db makes the copy taken
    // before it invalid as well. The loops over {m_db, other} rely on this, since they work on
    // copies.
    Database m_db;

    void addCliente(const QString &cod, const QString &nom, bool mar, const QVariant &fec = {},
                    double rie = 0)
    {
        // Goes through a recordset, not through SQL, so the tests of statements do not depend on
        // an INSERT for their rows. Without a date `fec` is an invalid QVariant and the field is
        // stored as null, which is how C4 gets its empty CliFec.
        Recordset rs = m_db.openTable("Clientes");
        rs.addNew();
        rs["CliCod"] = cod;
        rs["CliNom"] = nom;
        rs["CliMar"] = mar;
        rs["CliFec"] = fec;
        rs["CliRie"] = rie;
        rs.update();
    }
    int count(const QString &where, const QVariantList &params = {})
    {
        // `where` becomes part of the text, while `params` fill its question marks in order.
        // count(*) gives one row even when nothing matches, so reading n needs no test for eof; "1
        // = 1" counts the whole table.
        return m_db.openRecordset("SELECT count(*) AS n FROM Clientes WHERE " + where, params)["n"]
            .toInt();
    }

private slots:
    // Every kind of value a caller binds, null marks of each kind among them: the storage class
    // and the bytes SQLite is given, and the null test the binding asks, against Qt's own.
    void boundValuesKeepTheirStorage()
    {
        // A bare SQLite connection in memory: what comes back is the work of bindValue alone, with
        // no translation and no column type that could convert the value.
        sqlite3 *h = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &h), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        // Both functions look at the same parameter 1. typeof gives the storage class and quote
        // the content as SQL would write it, so bytes 01 02 come back as blob:X'0102' and an
        // integer 9 cannot pass for the text '9'.
        QCOMPARE(sqlite3_prepare_v2(h, "SELECT typeof(?1) || ':' || quote(?1)", -1, &s, nullptr),
                 SQLITE_OK);
        // What counts as null is the QVariant and not its content: a typed variant without a value
        // is NULL, but a QString() held in a variant is the empty text and an empty QByteArray an
        // empty blob. True is stored as -1. Dates are stored as days counted from 30 December
        // 1899, with the time as a fraction: 31 January 2024 is 45322 and noon of that day
        // 45322.5.
        const struct {
            QVariant v;
            const char *stored;
        } cases[] = {
            {QVariant(), "null:NULL"},
            {QVariant(QMetaType::fromType<int>()), "null:NULL"},
            {QVariant(QMetaType::fromType<double>()), "null:NULL"},
            {QVariant(QMetaType::fromType<bool>()), "null:NULL"},
            {QVariant(QMetaType::fromType<QString>()), "null:NULL"},
            {QVariant(QMetaType::fromType<QByteArray>()), "null:NULL"},
            {QVariant(QMetaType::fromType<QDateTime>()), "null:NULL"},
            {QVariant::fromValue(nullptr), "null:NULL"},
            {QVariant::fromValue(static_cast<void *>(nullptr)), "null:NULL"},
            {QVariant::fromValue(static_cast<QObject *>(nullptr)), "null:NULL"},
            {QVariant(true), "integer:-1"},
            {QVariant(false), "integer:0"},
            {QVariant(42), "integer:42"},
            {QVariant(-7), "integer:-7"},
            {QVariant(qlonglong(1) << 40), "integer:1099511627776"},
            {QVariant(uint(7)), "integer:7"},
            {QVariant(qulonglong(9)), "integer:9"},
            {QVariant::fromValue(short(-3)), "integer:-3"},
            {QVariant(2.5), "real:2.5"},
            {QVariant(0.0), "real:0.0"},
            {QVariant(1.5f), "real:1.5"},
            {QVariant(QString()), "text:''"},
            {QVariant(QString("")), "text:''"},
            {QVariant(QString("abc")), "text:'abc'"},
            {QVariant(QString::fromUtf8("Ñandú 'x'")), "text:'Ñandú ''x'''"},
            {QVariant(QByteArray("\x01\x02", 2)), "blob:X'0102'"},
            {QVariant(QByteArray()), "blob:X''"},
            {QVariant(QDate(2024, 1, 31)), "real:45322.0"},
            {QVariant(QDateTime(QDate(2024, 1, 31), QTime(12, 0), Qt::UTC)), "real:45322.5"},
            {QVariant(QChar('x')), "text:'x'"},
        };
        for (const auto &c : cases) {
            // An invalid QVariant has no type name, so the failure message gets a word of its own
            // for it.
            const QByteArray what = c.v.typeName() ? QByteArray(c.v.typeName()) : "invalid";
            QVERIFY2(detail::isNullValue(c.v) == (!c.v.isValid() || c.v.isNull()), what);
            detail::bindValue(s, 1, c.v);
            QCOMPARE(sqlite3_step(s), SQLITE_ROW);
            QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                     QString::fromUtf8(c.stored));
            // Both calls are needed before the next case. SQLite refuses to bind to a statement
            // that is still in the middle of a step, and reset alone keeps the old value, so a
            // case that bound nothing would show the result of the one before.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
        sqlite3_finalize(s);
        sqlite3_close(h);
    }

    void init()
    {
        // Creating a database where a file already exists is refused (see openErrors), so a file
        // left by an earlier test has to go first.
        QFile::remove(m_dir.filePath("gesvornw.mdb"));
        m_db = newDatabase(m_dir);
        // The order of the fields matters to other tests: selectIntoAndDropColumn finds CliNom at
        // position 1 and CliMar at 2, and definitionsSharedBetweenHandles expects the first field
        // appended later at position 6.
        m_db.createTable(TableDef("Clientes")
                             .text("CliCod", 10)
                             .text("CliNom", 40)
                             .field("CliMar", FieldType::Boolean)
                             .field("CliFec", FieldType::Date)
                             .field("CliRie", FieldType::Double)
                             .defaultValue(0)
                             .text("CliEMail", 50)
                             .index("CliCodKey", {"CliCod"}, Primary));
        // The expected counts rest on these four rows: CliMar is true in C1 and C3, CliFec is null
        // in C4, CliRie differs from 0 in C1 alone, and the name of C3 holds a real asterisk. A
        // change here moves results in many of the tests below.
        addCliente("C1", "Peña Martínez", true, QDate(2024, 1, 31), 12.5);
        addCliente("C2", "García López", false, QDate(2024, 2, 1));
        addCliente("C3", "Muñoz*Especial", true, QDate(2023, 12, 31));
        addCliente("C4", "ANDRÉS", false);
    }
    void cleanup()
    {
        // Closing comes before removing because Windows does not delete a file that is still open.
        // openErrors has already closed m_db by itself, so this close also has to bear being the
        // second one.
        m_db.close();
        QFile::remove(m_dir.filePath("gesvornw.mdb"));
    }

    void jetSelects_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("expected");
        // Jet's wildcards are * for any run of characters, ? for one character and # for one
        // digit. Matching ignores case beyond ASCII too: '*PEÑA*' finds Peña and '*andrés*' finds
        // ANDRÉS.
        QTest::newRow("like prefix") << "CliNom LIKE 'pe*'" << QVariantList{} << 1;
        QTest::newRow("like infix enye upper") << "CliNom LIKE '*PEÑA*'" << QVariantList{} << 1;
        QTest::newRow("like accent case") << "CliNom LIKE '*andrés*'" << QVariantList{} << 1;
        QTest::newRow("like question") << "CliCod LIKE 'C?'" << QVariantList{} << 4;
        QTest::newRow("like digit") << "CliCod LIKE 'C#'" << QVariantList{} << 4;
        // likeContains has to turn the asterisk into a plain character. Only Muñoz*Especial holds
        // one, so the count is 1; taken as a wildcard it would match all four names.
        QTest::newRow("like parameter") << "CliNom LIKE ?" << QVariantList{likeContains("*")} << 1;
        // LIKE on a number compares its text with a decimal comma, so the 12.5 of C1 is found as
        // 12,5.
        QTest::newRow("like number with comma") << "CliRie LIKE '*12,5*'" << QVariantList{} << 1;
        QTest::newRow("ucase like") << "UCase(CliNom) LIKE '*LÓPEZ*'" << QVariantList{} << 1;
        QTest::newRow("true") << "CliMar = True" << QVariantList{} << 2;
        QTest::newRow("false") << "CliMar = FALSE" << QVariantList{} << 2;
        QTest::newRow("not zero") << "CliMar <> 0" << QVariantList{} << 2;
        // The text is read day first and 24 as 2024. C1 falls on that very day and C3 on 31
        // December 2023, which makes 2; C2 is one day late and the null date of C4 satisfies no
        // comparison.
        QTest::newRow("datevalue") << "CliFec <= DateValue('31/01/24')" << QVariantList{} << 2;
        // Between # marks the month comes first, the opposite of the DateValue text above:
        // 1/31/2024 is the date of C1.
        QTest::newRow("date literal") << "CliFec = #1/31/2024#" << QVariantList{} << 1;
        QTest::newRow("date parameter") << "CliFec > ?" << QVariantList{QDate(2024, 1, 31)} << 1;
        QTest::newRow("double quoted text") << "CliCod = \"c2\"" << QVariantList{} << 1;
        QTest::newRow("brackets") << "[Clientes].[CliCod] IN ('C1','C3')" << QVariantList{} << 2;
        QTest::newRow("concatenation") << "CliCod & '-' = 'C1-'" << QVariantList{} << 1;
        QTest::newRow("null") << "CliFec IS NULL" << QVariantList{} << 1;
        QTest::newRow("text range") << "CliCod >= '' AND CliCod <= 'zzzzzz'" << QVariantList{} << 4;
        QTest::newRow("quote in value") << "CliNom <> ?" << QVariantList{"O'Brien"} << 4;
    }
    void jetSelects()
    {
        QFETCH(QString, where);
        QFETCH(QVariantList, params);
        QFETCH(int, expected);
        QCOMPARE(count(where, params), expected);
    }

    void deleteAndUpdate()
    {
        // C1 and C3 go, so the statements below work on C2 and C4 only, which is why the next
        // UPDATE reports 2.
        QCOMPARE(m_db.execute("DELETE * FROM Clientes WHERE CliMar = True"), 2);
        QCOMPARE(m_db.recordsAffected(), 2);
        QCOMPARE(m_db.execute("UPDATE Clientes SET CliEMail = CliNom"), 2);
        QCOMPARE(count("CliEMail = CliNom"), 2);
        QCOMPARE(m_db.execute("UPDATE Clientes SET CliMar = TRUE WHERE CliCod = ?", {"C2"}), 1);
        QCOMPARE(count("CliMar = True"), 1);
        QCOMPARE(m_db.execute("DELETE Clientes.* FROM Clientes WHERE CliCod = 'C9'"), 0);
        // A Yes/No written as 1 by a statement is True as the old engine kept it.
        m_db.execute("INSERT INTO Clientes (CliCod, CliMar) VALUES ('C7', 1)");
        m_db.execute("UPDATE Clientes SET CliMar = 5 WHERE CliCod = 'C2'");
        QCOMPARE(count("CliMar = True"), 2);
        // Had the 1 of C7 and the 5 of C2 stayed as written, C4 with its 0 would sort first. As
        // both are kept as -1 they come before it, and CliCod then puts C2 ahead of C7.
        QCOMPARE(m_db.openRecordset("SELECT CliCod FROM Clientes ORDER BY CliMar, CliCod")["CliCod"]
                     .toString(),
                 QStringLiteral("C2"));
        m_db.renameField("Clientes", "CliMar", "CliMarca");
        m_db.renameTable("Clientes", "Clientes2");
        // The rule that turns 1 into -1 has to follow both renames: written through the new names,
        // the three rows C2, C4 and C7 all read -1.
        m_db.execute("UPDATE Clientes2 SET CliMarca = 1");
        QCOMPARE(m_db.openRecordset("SELECT count(*) AS n FROM Clientes2 WHERE CliMarca = -1")["n"]
                     .toInt(),
                 3);
        m_db.deleteField("Clientes2", "CliMarca");
    }

    // A row that cannot change because of a unique index keeps its value; the others change.
    void updateThatMeetsAUniqueIndex()
    {
        // Both rows would become C1, which is taken, so both are skipped and the count is 0 with
        // no error. This comes from the translation, where execute turns UPDATE into UPDATE OR
        // IGNORE unless FailOnError is given.
        QCOMPARE(m_db.execute("UPDATE Clientes SET CliCod = 'C1' WHERE CliCod IN ('C2','C3')"), 0);
        QCOMPARE(m_db.execute("UPDATE Clientes SET CliCod = 'X' || CliCod"), 4);
        QCOMPARE(count("CliCod LIKE 'X*'"), 4);
        // With FailOnError the first collision ends the statement with an error. Setting XC1 to
        // its own value would do no harm; it is the other three rows that meet it.
        QVERIFY_DAO_ERROR(m_db.execute("UPDATE Clientes SET CliCod = 'XC1'", {}, FailOnError),
                          err::DuplicateKey);
        QCOMPARE(count("CliCod = 'XC2'"), 1); // nothing of the failed statement stays
        // INSERT with VALUES is not given OR IGNORE, so a duplicate is an error even without
        // FailOnError. The key compares without regard to case, which makes 'xc1' the same as XC1.
        QVERIFY_DAO_ERROR(m_db.execute("INSERT INTO Clientes (CliCod) VALUES ('xc1')"),
                          err::DuplicateKey);
    }

    void selectIntoAndDropColumn()
    {
        // The new table takes the names, types and sizes of the fields but none of the indexes,
        // not even the primary key. C4 is filtered out, so 3 rows are copied.
        QCOMPARE(m_db.execute("Select * INTO EmpreCop FROM Clientes WHERE CliCod <> ?", {"C4"}), 3);
        const TableDef copy = m_db.tableDef("emprecop");
        QCOMPARE(copy.fields().size(), 6);
        QCOMPARE(copy.fields()[1].size, 40);
        QCOMPARE(copy.fields()[2].type, FieldType::Boolean);
        QVERIFY(copy.indexes().isEmpty());
        Recordset rs = m_db.openTable("EmpreCop");
        QCOMPARE(rs.recordCount(), 3);
        QCOMPARE(rs["CliFec"].value().toDateTime().date(), QDate(2024, 1, 31));
        rs.close();
        // Definition statements given as text have to update the layer's own record of the fields
        // as well: 6 fields become 5 here, and the declared TEXT(30) below comes back as a size of
        // 30.
        m_db.execute("ALTER TABLE EmpreCop DROP COLUMN CliEMail");
        QCOMPARE(m_db.tableDef("EmpreCop").fields().size(), 5);
        m_db.execute("ALTER TABLE EmpreCop ADD COLUMN CliObs TEXT(30)");
        QCOMPARE(m_db.tableDef("EmpreCop").fields().last().size, 30);
        QVERIFY_DAO_ERROR(m_db.execute("SELECT * INTO EmpreCop FROM Clientes"), err::TableExists);
    }

    void insertIntoAnotherFile()
    {
        Database other = newDatabase(m_dir, "Empresas.mdb");
        // Only the definition is copied, the rows are not. Its primary key comes along, and that
        // is what makes the second INSERT below return 0: the four codes collide and INSERT with
        // SELECT skips them.
        other.copyTableDef(m_db, "Clientes");
        other.close();
        const QString file = m_dir.filePath("Empresas.mdb");
        // The target file is named by its path in brackets inside the statement, so it is written
        // without a handle of its own; `other` was closed before.
        QCOMPARE(m_db.execute("INSERT INTO [" + file + "].[Clientes] SELECT * FROM Clientes"), 4);
        // Rows already there are left alone.
        QCOMPARE(m_db.execute("INSERT INTO [" + file + "].[Clientes] SELECT * FROM Clientes"), 0);
        other = Database::open(file);
        Recordset rs = other.openTable("Clientes");
        QCOMPARE(rs.recordCount(), 4);
        rs.setIndex("CliCodKey");
        rs.seek("=", "c3");
        QCOMPARE(rs["CliNom"].toString(), QStringLiteral("Muñoz*Especial"));
        // A file named in a statement has to exist already. It is not made on the way, and the
        // error is the same one that opening a missing file gives.
        QVERIFY_DAO_ERROR(m_db.execute("INSERT INTO [" + m_dir.filePath("nada.mdb") +
                                       "].[Clientes] SELECT * FROM Clientes"),
                          err::FileNotFoundDb);
    }

    // Many statements with their values written in: the statement cache is emptied on the way
    // and open recordsets go on undisturbed.
    void manyDistinctStatements()
    {
        Recordset rs = m_db.openTable("Clientes");
        rs.setIndex("CliCodKey");
        rs.moveFirst();
        // Each number makes a different text, so 900 statements have to be prepared while rs stays
        // open in the middle of the table.
        for (int i = 0; i < 900; ++i) {
            m_db.execute(QStringLiteral("UPDATE Clientes SET CliRie = %1 WHERE CliCod = 'C%2'")
                             .arg(i)
                             .arg(i % 4 + 1));
            // True for i = 0, 300 and 600: three moves that take rs from C1 to C4, spread out so
            // that each one follows hundreds of other statements.
            if (i % 300 == 0 && !rs.eof())
                rs.moveNext();
        }
        QCOMPARE(rs["CliCod"].toString(), QStringLiteral("C4"));
        rs.addNew();
        rs["CliCod"] = "C9";
        rs.update();
        // The last four rounds, 896 to 899, write to C1, C2, C3 and C4 in turn, so each of them
        // ends at 896 or more. C9 was added afterwards without a CliRie and stays out of the
        // count.
        QCOMPARE(count("CliRie >= 896"), 4);
    }

    void syntaxErrorsAreDaoErrors()
    {
        QVERIFY_DAO_ERROR(m_db.execute("DELETE FROM Nada"), err::InputTableNotFound);
        QVERIFY_DAO_ERROR(m_db.execute("UPDATE Clientes SET CliNom = 'x"), err::SyntaxError);
        QVERIFY_DAO_ERROR(m_db.execute("SELEC * FROM Clientes"), err::SyntaxError);
        // SQLite itself takes a parameter without a value as NULL, and the statement would quietly
        // delete nothing. The layer has to report the missing value instead, with the same number
        // that parameterCountMismatch expects.
        QVERIFY_DAO_ERROR(m_db.execute("DELETE FROM Clientes WHERE CliCod = ?"), 3061);
    }

    // The SQLite text of Jet statements as callers write them: quoted texts (quotes doubled
    // inside, the other quote inside), dates, operators of two characters, words that only
    // begin like the ones rewritten, blanks anywhere.
    void translatedTexts_data()
    {
        // `jet` is the text a caller writes and `sqlite` the exact text expected, blanks included.
        // `forExecute` chooses between the translation for a query and the one for execute, where
        // words after DELETE are dropped and OR IGNORE is put in.
        QTest::addColumn<QString>("jet");
        QTest::addColumn<bool>("forExecute");
        QTest::addColumn<QString>("sqlite");
        const auto row = [](const char *name, const char *jet, bool execute, const char *out) {
            QTest::newRow(name) << QString::fromUtf8(jet) << execute << QString::fromUtf8(out);
        };
        row("single quotes kept", "SELECT * FROM T WHERE a = 'O''Brien' AND b = '\"x\"'", false,
            "SELECT * FROM T WHERE a = 'O''Brien' AND b = '\"x\"'");
        // SQLite takes double quotes for names, so the text changes to single quotes: the lone '
        // of O'Brien is doubled, and each doubled "" shrinks to one ".
        row("double quotes", "SELECT * FROM T WHERE a = \"O'Brien\" OR a = \"di \"\"jo\"\"\"",
            false, "SELECT * FROM T WHERE a = 'O''Brien' OR a = 'di \"jo\"'");
        row("empty texts", "SELECT '' & \"\" FROM T", false, "SELECT '' || '' FROM T");
        // Nothing inside a quoted text may change: neither the double blanks nor a TRUE or & that
        // would be rewritten outside it.
        row("text with blanks and words", "SELECT 'a  TRUE  &  b' FROM T", false,
            "SELECT 'a  TRUE  &  b' FROM T");
        // Outside quotes, a run of blanks, tabs and line ends becomes one blank, and those at both
        // ends go.
        row("blanks", "  SELECT\ta,\r\n  b   FROM  T  ", false, "SELECT a, b FROM T");
        row("operators", "SELECT a FROM T WHERE a<>1 AND b<=2 AND c>=3 AND d!=4 AND e||f<g>h",
            false, "SELECT a FROM T WHERE a<>1 AND b<=2 AND c>=3 AND d!=4 AND e||f<g>h");
        // Only the whole bare word is a truth value. TrueX merely begins like it and [True] is a
        // name, so both stay as they are.
        row("true false", "UPDATE T SET a = True, b = FALSE, c = TrueX, d = [True] WHERE e = true",
            false, "UPDATE T SET a = -1, b = 0, c = TrueX, d = [True] WHERE e = -1");
        row("concatenation", "SELECT a&b & 'c' FROM T", false, "SELECT a||b || 'c' FROM T");
        row("distinctrow", "SELECT DistinctRow a FROM T", false, "SELECT DISTINCT a FROM T");
        row("numbers", "SELECT 1.5, .25, 3e2, 10 FROM T", false, "SELECT 1.5, .25, 3e2, 10 FROM T");
        // A date becomes its day number, 45322 for 31 January 2024. A time adds its fraction of a
        // day, so 1 February at 12:00 is 45323.5. Both orders of writing are understood,
        // month/day/year and year-month-day.
        row("date", "SELECT * FROM T WHERE f = #1/31/2024# OR f < #2024-02-01 12:00#", false,
            "SELECT * FROM T WHERE f = 45322 OR f < 45323.5");
        row("brackets", "SELECT [Mi Campo], [T].[a] FROM [Mi Tabla]", false,
            "SELECT [Mi Campo], [T].[a] FROM [Mi Tabla]");
        // The words between DELETE and FROM go, the blanks around them stay.
        row("delete star", "DELETE * FROM T WHERE a = 1", true, "DELETE  FROM T WHERE a = 1");
        row("delete table star", "delete T.* from T", true, "delete  from T");
        row("update on execute", "UPDATE T SET a = 1", true, "UPDATE OR IGNORE T SET a = 1");
        row("insert select on execute", "INSERT INTO T (a) SELECT a FROM U", true,
            "INSERT OR IGNORE INTO T (a) SELECT a FROM U");
        // The SELECT here is only a value inside VALUES. The statement must not be taken for
        // INSERT with SELECT, or duplicate keys would be skipped instead of reported.
        row("insert values on execute", "INSERT INTO T (a) VALUES ((SELECT 1))", true,
            "INSERT INTO T (a) VALUES ((SELECT 1))");
        row("accents", "SELECT Año, 'ñandú' FROM Señas", false, "SELECT Año, 'ñandú' FROM Señas");
    }
    void translatedTexts()
    {
        QFETCH(QString, jet);
        QFETCH(bool, forExecute);
        QFETCH(QString, sqlite);
        // Called without a database, so the result depends on the text and the two flags alone.
        // The texts above are all of the Plain kind; those that need more, such as SELECT INTO,
        // appear in translationsAlikeOnEveryHandle.
        const detail::Translated tr = detail::translateSql(jet, forExecute, false);
        QCOMPARE(tr.kind, detail::Translated::Plain);
        QCOMPARE(tr.sql, sqlite);
    }

    // Handles on two files take one process-wide translation of a text: what each handle keeps
    // is what translating afresh gives, for every kind of use, whatever the other file's
    // tables are.
    void translationsAlikeOnEveryHandle()
    {
        Database other = newDatabase(m_dir, "Agenda.mdb");
        const QString texts[] = {
            "UPDATE Clientes SET CliMar = True WHERE CliCod = \"C1\" AND CliFec < #2/1/2024#",
            "DELETE * FROM Clientes",
            "DELETE Clientes.* FROM Clientes WHERE CliMar = False",
            "INSERT INTO Clientes (CliCod) SELECT CliCod & 'x' FROM Clientes",
            "INSERT INTO Clientes (CliCod) VALUES ('C9')",
            "SELECT DISTINCTROW CliNom INTO Copia FROM Clientes",
            "ALTER TABLE Clientes ADD COLUMN CliObs TEXT(30) NOT NULL",
            "ALTER TABLE Clientes DROP COLUMN CliEMail",
            "INSERT INTO [c:\\datos\\base0.mdb].[Clientes] SELECT * FROM Clientes",
            "WITH t AS (SELECT 1) UPDATE Clientes SET CliRie = 0",
        };
        // Compares what a translation produces. The shape is left out and compared by sameShape,
        // which is used between the two handles and not against the fresh translation.
        const auto same = [](const detail::Translated &a, const detail::Translated &b) {
            return a.kind == b.kind && a.sql == b.sql && a.target == b.target &&
                   a.column == b.column && a.targetTable == b.targetTable &&
                   a.newField.name == b.newField.name && a.newField.type == b.newField.type &&
                   a.newField.size == b.newField.size &&
                   a.newField.required == b.newField.required;
        };
        const auto sameShape = [](const detail::Translated &a, const detail::Translated &b) {
            const auto &x = a.shape, &y = b.shape;
            return x.deletes == y.deletes && x.changesRows == y.changesRows &&
                   x.insertsNew == y.insertsNew && x.definition == y.definition &&
                   x.wholeTable == y.wholeTable;
        };
        for (const QString &text : texts) {
            // Both flags take part in the result: the same UPDATE has OR IGNORE for plain execute
            // and not with FailOnError. A translation kept under its text alone would give the
            // second use the answer of the first.
            for (const auto &[forExecute, failOnError] :
                 {std::pair{true, false}, std::pair{true, true}, std::pair{false, true}}) {
                const detail::Translated fresh =
                    detail::translateSql(text, forExecute, failOnError);
                const detail::Translated first =
                    m_db.impl()->translate(text, forExecute, failOnError);
                // A copy of the characters: not the text the first handle last asked for.
                const detail::Translated second =
                    other.impl()->translate(QString(text.data(), text.size()), forExecute,
                                            failOnError);
                const QByteArray what = text.toUtf8() + (forExecute ? " execute" : " query") +
                                        (failOnError ? " failing" : "");
                QVERIFY2(same(first, fresh), what);
                QVERIFY2(same(second, fresh), what);
                QVERIFY2(sameShape(first, second), what);
            }
        }
        // Three facts read from the text: a DELETE without WHERE names the table it empties,
        // INSERT with SELECT brings new rows, and an UPDATE behind a WITH clause still counts as
        // one that changes rows.
        QVERIFY(m_db.impl()->translate(texts[1], true, false).shape.wholeTable == "Clientes");
        QVERIFY(m_db.impl()->translate(texts[3], true, false).shape.insertsNew);
        QVERIFY(m_db.impl()->translate(texts[9], true, false).shape.changesRows);
        // Past what the process keeps (by count and by length) the store starts again: texts
        // kept by the handles and texts met again are translated as they were.
        const QString padding(3000, QLatin1Char(' '));
        // The number makes every text different, and the 3000 blanks make each one long: 1500 of
        // them come to over 4.5 million characters.
        const auto numbered = [&](int i) {
            return QStringLiteral("UPDATE Clientes SET CliRie = %1 WHERE CliCod = \"C%2\"%3")
                .arg(i)
                .arg(i % 4 + 1)
                .arg(padding);
        };
        for (int i = 0; i < 1500; ++i) {
            const QString text = numbered(i);
            // Even numbers go to m_db and odd ones to `other`, so each handle has met only half of
            // the texts when the loop ends.
            const auto &d = i % 2 ? other : m_db;
            QVERIFY(same(d.impl()->translate(text, true, false),
                         detail::translateSql(text, true, false)));
        }
        // The first text of each handle, one from the middle and the very last. Both handles are
        // asked for each, so one of the two meets the text for the first time here.
        for (const int i : {0, 1, 700, 1499}) {
            for (Database d : {m_db, other}) {
                const detail::Translated again = d.impl()->translate(numbered(i), true, false);
                QVERIFY(same(again, detail::translateSql(numbered(i), true, false)));
                QVERIFY(again.shape.changesRows);
            }
        }
        // 1499 % 4 + 1 is 4, so the statement writes to C4, and the long run of blanks at its end
        // does not hinder it.
        QCOMPARE(m_db.execute(numbered(1499)), 1);
        QCOMPARE(m_db.openRecordset("SELECT CliRie FROM Clientes WHERE CliCod = 'C4'")["CliRie"]
                     .toInt(),
                 1499);
        // Nothing is kept of a text that cannot be translated: each handle is told again.
        for (Database d : {m_db, other, Database::open(m_db.path())})
            for (int i = 0; i < 2; ++i)
                QVERIFY_DAO_ERROR(d.execute("UPDATE Clientes SET CliNom = \"x"), err::SyntaxError);
    }

    // One statement text run on two files whose table of one name is laid out differently, and
    // again once one of them has changed: each runs against its own file's definitions.
    void oneTextOnFilesOfOtherDefinitions()
    {
        Database other = newDatabase(m_dir, "Postal.mdb");
        // The same three names as in m_db but in another order, with CliMar first. A statement
        // tied to column positions read from the other file would pick the wrong column.
        other.createTable(TableDef("Clientes")
                              .field("CliMar", FieldType::Boolean)
                              .text("CliNom", 40)
                              .text("CliCod", 10)
                              .index("CliCodKey", {"CliCod"}, Primary));
        other.execute("INSERT INTO Clientes (CliCod, CliNom, CliMar) VALUES ('X1', 'Uno', True)");
        other.execute("INSERT INTO Clientes (CliCod, CliNom, CliMar) VALUES ('X2', 'Dos', False)");
        const QString update = QStringLiteral(
            "UPDATE Clientes SET CliNom = CliCod & \"-\" & CliNom WHERE CliMar = True");
        QCOMPARE(m_db.execute(update), 2);
        QCOMPARE(other.execute(update), 1);
        QCOMPARE(m_db.openRecordset("SELECT CliNom FROM Clientes WHERE CliCod = 'C3'")["CliNom"]
                     .toString(),
                 QStringLiteral("C3-Muñoz*Especial"));
        QCOMPARE(other.openRecordset("SELECT CliNom FROM Clientes WHERE CliCod = 'X1'")["CliNom"]
                     .toString(),
                 QStringLiteral("X1-Uno"));
        const QString all = QStringLiteral("SELECT * FROM Clientes WHERE CliMar = True");
        // The field names of SELECT * in the order the query gives them. The text is the same
        // string for each handle and each call, so whatever is kept under it is put to the test.
        const auto names = [&](Database &d) {
            Recordset rs = d.openRecordset(all);
            QStringList out;
            for (int i = 0; i < rs.fieldCount(); ++i)
                out << rs.fieldDef(i).name;
            return out;
        };
        QCOMPARE(names(m_db).size(), 6);
        QCOMPARE(names(other), (QStringList{"CliMar", "CliNom", "CliCod"}));
        // The same definition statement on both files, then the same query text again.
        const QString add = QStringLiteral("ALTER TABLE Clientes ADD COLUMN CliZona TEXT(4)");
        other.execute(add);
        // The query text has not changed, but a field list kept from its last run would still show
        // three names. The other file goes on showing its six until it gets the same statement
        // itself.
        QCOMPARE(names(other), (QStringList{"CliMar", "CliNom", "CliCod", "CliZona"}));
        QCOMPARE(names(m_db).size(), 6);
        m_db.execute(add);
        QCOMPARE(names(m_db).last(), QStringLiteral("CliZona"));
        QCOMPARE(m_db.tableDef("Clientes").fields().last().size, 4);
        QCOMPARE(other.execute("UPDATE Clientes SET CliZona = 'N' WHERE CliMar = True"), 1);
        QCOMPARE(m_db.execute("UPDATE Clientes SET CliZona = 'N' WHERE CliMar = True"), 2);
    }

    // Parameters of every kind a caller passes are written as the same value, read back through
    // the field: written in the call and from a list the caller made.
    void parametersOfEachKind_data()
    {
        // `field` picks the column to write, `param` is bound as the caller gave it and `expected`
        // is what the field gives back. CliRie holds doubles, so every number is expected as a
        // double whatever type went in.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("param");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("bool true") << "CliMar" << QVariant(true) << QVariant(true);
        QTest::newRow("bool false") << "CliMar" << QVariant(false) << QVariant(false);
        QTest::newRow("int") << "CliRie" << QVariant(-7) << QVariant(-7.0);
        QTest::newRow("long long") << "CliRie" << QVariant(qlonglong(1) << 40)
                                   << QVariant(double(qlonglong(1) << 40));
        // 4000000000 does not fit a signed 32-bit integer; bound as one it would come back
        // negative. The row above does the same for a value beyond 32 bits altogether.
        QTest::newRow("unsigned") << "CliRie" << QVariant(4000000000u) << QVariant(4e9);
        QTest::newRow("short") << "CliRie" << QVariant::fromValue(short(-3)) << QVariant(-3.0);
        QTest::newRow("double") << "CliRie" << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("float") << "CliRie" << QVariant(1.5f) << QVariant(1.5);
        QTest::newRow("text") << "CliNom" << QVariant(QStringLiteral("Ñandú €"))
                              << QVariant(QStringLiteral("Ñandú €"));
        QTest::newRow("empty text") << "CliNom" << QVariant(QString("")) << QVariant(QString(""));
        QTest::newRow("null") << "CliNom" << QVariant() << QVariant();
        QTest::newRow("date") << "CliFec" << QVariant(QDate(2024, 2, 29))
                              << QVariant(QDate(2024, 2, 29));
    }
    void parametersOfEachKind()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, param);
        QFETCH(QVariant, expected);
        const QString sql = "UPDATE Clientes SET " + field + " = ? WHERE CliCod = ?";
        // C1 gets its value from a list written in the call and C2 from a list made beforehand, so
        // a difference between the two forms shows in one of the rows.
        QCOMPARE(m_db.execute(sql, {param, QStringLiteral("C1")}), 1);
        const QVariantList list{param, QStringLiteral("C2")};
        QCOMPARE(m_db.execute(sql, list), 1);
        for (const char *code : {"C1", "C2"}) {
            const QVariant got = m_db.openRecordset("SELECT " + field +
                                                    " FROM Clientes WHERE CliCod = ?",
                                                    {QString::fromLatin1(code)})[field]
                                     .value();
            // Nullness is compared before the value, because a null and an empty text give the
            // same string and only this tells the two cases apart.
            QCOMPARE(got.isNull(), expected.isNull());
            if (expected.typeId() == QMetaType::QDate)
                QCOMPARE(got.toDate(), expected.toDate()); // date fields read as date and time
            else if (!expected.isNull())
                QCOMPARE(got, expected);
        }
    }

    // One statement run again and again with texts of every size: each run writes its own
    // values, never one left bound from the run before (nulls after texts, short texts after
    // ones too long to be kept beside the statement, several that fill that room together),
    // on its own, inside a transaction, and after waiting for a row another handle held.
    void textsBoundRunAfterRun()
    {
        m_db.createTable(TableDef("Notas")
                             .field("N", FieldType::Long)
                             .memo("A")
                             .memo("B")
                             .memo("C")
                             .index("NKey", {"N"}, Primary));
        m_db.execute("INSERT INTO Notas (N) VALUES (1)");
        const QString sql = QStringLiteral("UPDATE Notas SET A = ?, B = ?, C = ? WHERE N = ?");
        const QString enes(300, QChar(0x00F1)); // 600 bytes of UTF-8
        const QString euros(170, QChar(0x20AC)); // 510
        const QString equis(2000, QLatin1Char('x'));
        const QString medio(120, QChar(0x00E9)); // three of them, 720
        // The order matters, since each run is meant to betray what the one before it left behind:
        // an empty text follows one of 2000 characters, and nulls follow three texts of 240 bytes
        // each. The last run writes three empty texts, which must not come back as null.
        const struct {
            QVariant a, b, c;
        } runs[] = {
            {"uno", "dos", "tres"},
            {equis, "b", QString("")},
            {enes, enes, enes},
            {euros, "y", "z"},
            {medio, medio, medio},
            {QVariant(), QVariant(), "solo"},
            {"a", QVariant(), QVariant()},
            {QString::fromUtf8("Peña 'x'"), QString::fromUtf8("€"), equis},
            {"", "", ""},
        };
        const auto check = [&](const auto &r, const char *where) {
            Recordset rs = m_db.openRecordset("SELECT A, B, C FROM Notas WHERE N = 1");
            const QVariant want[] = {r.a, r.b, r.c};
            for (int i = 0; i < 3; ++i) {
                const QVariant got = rs.value(i);
                const QByteArray what = QByteArray(where) + " field " + QByteArray::number(i) +
                                        " of " + want[0].toString().left(10).toUtf8();
                // toString gives an empty string for a null too, so nullness has to be compared
                // first. Otherwise a null left where "" was written would go unnoticed.
                QVERIFY2(got.isNull() == want[i].isNull(), what);
                if (!want[i].isNull())
                    QVERIFY2(got.toString() == want[i].toString(), what);
            }
        };
        for (const auto &r : runs) {
            QCOMPARE(m_db.execute(sql, {r.a, r.b, r.c, 1}), 1);
            check(r, "alone");
        }
        {
            // The same handle reads its own uncommitted changes, so each run can be checked before
            // the commit.
            Transaction t(m_db);
            for (const auto &r : runs) {
                QCOMPARE(m_db.execute(sql, {r.a, r.b, r.c, 1}), 1);
                check(r, "in a transaction");
            }
            t.commit();
        }
        // The last element of the array, and so the run whose values the commit has to leave in
        // the row.
        check(std::end(runs)[-1], "committed");
        // A statement of its own finding the row held gives the file back, waits and runs
        // again with the same values.
        Database other = Database::open(m_db.path());
        for (const auto &r : runs) {
            Recordset rs = other.openTable("Notas");
            // The row is held from edit until the thread cancels it about 60 ms later. The
            // statement therefore finds it taken, and has to wait and try again rather than fail
            // at once.
            rs.setLockEdits(true);
            rs.edit();
            std::thread freer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                rs.cancelUpdate();
            });
            int n = 0;
            // The thread uses rs by reference, and a std::thread destroyed before it is joined
            // ends the program. So it is joined on both ways out, and the checks come after the
            // join because a failing QCOMPARE returns from the function.
            try {
                n = m_db.execute(sql, {r.a, r.b, r.c, 1});
            } catch (...) {
                freer.join();
                throw;
            }
            freer.join();
            QCOMPARE(n, 1);
            check(r, "after waiting");
        }
    }

    // A call with more or fewer values than the statement asks for changes nothing, and the
    // next call of the same statement binds its own values only.
    void parameterCountMismatch()
    {
        const QString sql = QStringLiteral("DELETE FROM Clientes WHERE CliCod = ?");
        // One question mark and two values: had the first one been used and the second dropped, C1
        // would be gone. The count of 4 below shows that none of the refused calls touched a row.
        QVERIFY_DAO_ERROR(m_db.execute(sql, {QStringLiteral("C1"), QStringLiteral("C2")}), 3061);
        QVERIFY_DAO_ERROR(m_db.execute(sql, QVariantList{QStringLiteral("C1"), QStringLiteral("C2")}),
                          3061);
        QVERIFY_DAO_ERROR(m_db.execute(sql), 3061);
        QVERIFY_DAO_ERROR(m_db.execute(sql, {}), 3061);
        QCOMPARE(count("1 = 1"), 4);
        // The refused calls had C1 as their first value. That C2 goes and C1 stays shows that
        // nothing of them was still bound.
        QCOMPARE(m_db.execute(sql, {QStringLiteral("C2")}), 1);
        QCOMPARE(count("CliCod = 'C1'"), 1);
        QCOMPARE(count("1 = 1"), 3);
    }

    // Definitions and query fields are kept per handle, read before a definition change: the
    // next query and the next table looked up show the change, with the fields' properties.
    void definitionsKeptAcrossChanges()
    {
        // The query and the table are both read before the change, so that there is a kept
        // definition that could go stale. The same query text is run again further down.
        const int before = m_db.openRecordset("SELECT * FROM Clientes").fieldCount();
        QCOMPARE(m_db.openTable("Clientes").fieldCount(), before);
        FieldDef f("CliPais", FieldType::Text, 2);
        f.defaultValue = "ES";
        m_db.appendField("Clientes", f);
        m_db.createTable(TableDef("Zonas").text("ZonCod", 4).field("ZonImp", FieldType::Currency));
        Recordset q = m_db.openRecordset("SELECT * FROM Clientes");
        QCOMPARE(q.fieldCount(), before + 1);
        // Fields are numbered from 0, so the old count is also the position of the field just
        // appended.
        QCOMPARE(q.fieldDef(before).name, QStringLiteral("CliPais"));
        QCOMPARE(q.fieldDef(before).size, 2);
        QCOMPARE(q.fieldDef(before).defaultValue, QVariant("ES"));
        const TableDef zonas = m_db.tableDef("zonas");
        QCOMPARE(zonas.fields().size(), 2);
        QCOMPARE(zonas.fields()[0].size, 4);
        QCOMPARE(zonas.fields()[1].type, FieldType::Currency);
    }

    // Handles on one file share what they have read of its definitions: a change through one
    // is seen through the other and by a handle opened later, an index on the counter alone
    // (no index of SQLite's own) included, and a change rolled back leaves no trace in any.
    void definitionsSharedBetweenHandles()
    {
        const QString path = m_db.path();
        // Opened before any of the changes below and kept open throughout, so `other` has to
        // notice each change instead of reading it for the first time.
        Database other = Database::open(path);
        QCOMPARE(other.tableDef("Clientes"), m_db.tableDef("Clientes"));
        m_db.createTable(TableDef("Zonas").counter("IdZon").text("ZonCod", 4));
        QCOMPARE(other.tableDef("zonas").fields().size(), 2);
        m_db.createIndex("Zonas", IndexDef("IdZonKey", {"IdZon"}));
        QVERIFY(other.tableDef("Zonas").findIndex("IdZonKey"));
        QVERIFY(Database::open(path).tableDef("Zonas").findIndex("IdZonKey"));
        other.deleteIndex("Zonas", "IdZonKey");
        QVERIFY(!m_db.tableDef("Zonas").findIndex("IdZonKey"));
        QVERIFY(!Database::open(path).tableDef("Zonas").findIndex("IdZonKey"));

        FieldDef pais("CliPais", FieldType::Text, 2);
        pais.defaultValue = "ES";
        m_db.appendField("Clientes", pais);
        QCOMPARE(other.openTable("Clientes").fieldDef(6).name, QStringLiteral("CliPais"));
        // The four rows were there before the field was added, yet they read its default value.
        QCOMPARE(other.openRecordset("SELECT CliPais FROM Clientes")["CliPais"].toString(),
                 QStringLiteral("ES"));
        QCOMPARE(Database::open(path).tableDef("Clientes").fields().last().defaultValue,
                 QVariant("ES"));

        {
            // A Transaction that ends without commit rolls back. Inside it this handle has to see
            // its own new field and name; afterwards all the handles, and one opened only then,
            // have to agree on the old ones.
            Transaction t(m_db);
            m_db.appendField("Zonas", FieldDef("ZonNom", FieldType::Text, 20));
            m_db.renameTable("Clientes", "Terceros");
            QVERIFY(m_db.tableDef("Zonas").findField("ZonNom"));
            QVERIFY(m_db.hasTable("Terceros"));
        } // rolled back
        for (Database d : {m_db, other, Database::open(path)}) {
            QVERIFY(!d.tableDef("Zonas").findField("ZonNom"));
            QCOMPARE(d.openTable("Clientes").recordCount(), 4);
            QVERIFY_DAO_ERROR(d.openTable("Terceros"), err::ObjectNotFound);
        }

        {
            Transaction t(m_db);
            // The same field that was rolled back above is added again, which would fail as a
            // duplicate if a trace of it had stayed.
            m_db.appendField("Zonas", FieldDef("ZonNom", FieldType::Text, 20));
            m_db.createTable(TableDef("Rutas").text("RutCod", 3));
            QCOMPARE(m_db.openTable("Clientes").fieldCount(), 7); // not changed in it
            // Definitions changed by a statement of the transaction are seen at once.
            QCOMPARE(m_db.openTable("Rutas").fieldCount(), 1);
            // The table goes and comes back by SQL text and by method in turn under one name, so
            // the definition kept for Rutas has to be dropped each time, even in the middle of a
            // transaction.
            m_db.execute("DROP TABLE Rutas");
            QVERIFY_DAO_ERROR(m_db.openTable("Rutas"), err::ObjectNotFound);
            m_db.execute("CREATE TABLE Rutas (RutCod TEXT)");
            QCOMPARE(m_db.openRecordset("SELECT * FROM Rutas").fieldCount(), 1);
            m_db.execute("DROP TABLE Rutas");
            m_db.createTable(TableDef("Rutas").text("RutCod", 3));
            QCOMPARE(m_db.tableDef("Zonas").fields().size(), 3);
            // What m_db has changed must not reach the shared definitions before the commit: it
            // sees three fields in Zonas while `other` still sees two.
            QCOMPARE(other.tableDef("Zonas").fields().size(), 2); // not committed yet
            t.commit();
        }
        for (Database d : {m_db, other, Database::open(path)}) {
            QCOMPARE(d.tableDef("Zonas").fields().size(), 3);
            QCOMPARE(d.tableDef("Zonas").fields()[2].size, 20);
            QCOMPARE(d.openTable("Rutas").fieldCount(), 1);
        }

        // From here the changes come from the other side, made through `other` and looked up
        // through m_db. The old name has to be gone there too, not just the new one known.
        other.renameTable("Zonas", "Areas");
        QVERIFY_DAO_ERROR(m_db.openTable("Zonas"), err::ObjectNotFound);
        QCOMPARE(m_db.tableDef("Areas").fields().size(), 3);
        other.deleteTable("Areas");
        // Areas had three fields when it was deleted. The new table of that name has one, so a
        // definition kept by name alone would give the wrong answer here.
        m_db.createTable(TableDef("Areas").text("AreCod", 3));
        QCOMPARE(other.tableDef("Areas").fields().size(), 1);
        QCOMPARE(other.tableDef("Areas").fields()[0].size, 3);

        // A handle that only reads takes the tables it asks for, as the others know them.
        Database lector = Database::open(path, false, true);
        QCOMPARE(lector.tableDef("Clientes"), m_db.tableDef("Clientes"));
        QCOMPARE(lector.tableDef("areas"), other.tableDef("Areas"));
        QVERIFY_DAO_ERROR(lector.openTable("Zonas"), err::ObjectNotFound);
        // The field is added after the read-only handle has already read Areas, so that handle has
        // to drop what it knew, like the others.
        m_db.appendField("Areas", FieldDef("AreNom", FieldType::Text, 30));
        QCOMPARE(lector.tableDef("Areas").fields().size(), 2);
        QCOMPARE(Database::open(path).tableDef("Areas"), lector.tableDef("Areas"));
    }

    void definitions()
    {
        QCOMPARE(m_db.tableNames(), QStringList{"Clientes"});
        QVERIFY(m_db.hasTable("CLIENTES"));
        // The layer's own tables exist in the file but are not shown as tables of the database.
        QVERIFY(!m_db.hasTable("dao_fields"));
        QVERIFY_DAO_ERROR(m_db.createTable(TableDef("clientes").text("A", 1)), err::TableExists);
        // Field names are compared without regard to case, so A and a are the same name and the
        // whole table is refused.
        QVERIFY_DAO_ERROR(m_db.createTable(TableDef("Dup").text("A", 1).text("a", 2)),
                          err::DuplicateFieldName);
        QVERIFY(!m_db.hasTable("Dup")); // nothing half-made

        FieldDef f("CliPais", FieldType::Text, 2);
        f.defaultValue = "ES";
        m_db.appendField("Clientes", f);
        QCOMPARE(m_db.openRecordset("SELECT CliPais FROM Clientes")["CliPais"].toString(),
                 QStringLiteral("ES"));
        m_db.renameField("Clientes", "CliPais", "CliNac");
        // A minus sign before a field name makes that part of the index descending, as the check
        // of fields[1] below confirms.
        m_db.createIndex("Clientes", IndexDef("CliNacKey", {"CliNac", "-CliNom"}));
        const TableDef def = m_db.tableDef("Clientes");
        QCOMPARE(def.fields().last().name, QStringLiteral("CliNac"));
        QCOMPARE(def.fields().last().defaultValue, QVariant("ES"));
        QCOMPARE(def.findIndex("clinackey")->fields[1].descending, true);
        // A field cannot go while an index uses it, so CliNacKey has to be deleted first, as
        // happens below.
        QVERIFY_DAO_ERROR(m_db.deleteField("Clientes", "CliNac"), err::FieldInIndex);
        // A second Peña Martínez beside C1, so that a unique index on the name cannot be built
        // over the existing rows.
        addCliente("C5", "Peña Martínez", false);
        QVERIFY_DAO_ERROR(m_db.createIndex("Clientes", IndexDef("CliNomU", {"CliNom"}, true)),
                          err::DuplicateKey);
        m_db.deleteIndex("Clientes", "CLINACKEY");
        QVERIFY_DAO_ERROR(m_db.deleteIndex("Clientes", "CliNacKey"), err::ItemNotFound);
        m_db.deleteField("Clientes", "CliNac");
        QVERIFY(!m_db.tableDef("Clientes").findField("CliNac"));

        // A counter column can go too (its table is rebuilt with the rows and other indexes).
        m_db.createTable(TableDef("ConCont").counter("IdCon").text("ConCod", 5).index("ConKey", {"ConCod"}));
        m_db.execute("INSERT INTO ConCont (ConCod) VALUES ('B'), ('A')");
        // With the counter gone, the table still has to hold both rows, and ConKey still has to
        // find 'A' when asked for 'a'.
        m_db.deleteField("ConCont", "IdCon");
        QCOMPARE(m_db.tableDef("ConCont").fields().size(), 1);
        Recordset cc = m_db.openTable("ConCont");
        cc.setIndex("ConKey");
        cc.seek("=", "a");
        QVERIFY(!cc.noMatch());
        QCOMPARE(cc.recordCount(), 2);
        cc.close();

        Database other = newDatabase(m_dir, "copia.mdb");
        // Copies the definition under another name. Fields and indexes have to compare equal to
        // the source, and the descending part and the defaults belong to that comparison.
        other.copyTableDef(m_db, "Clientes", "Clientes2");
        const TableDef copied = other.tableDef("Clientes2");
        QCOMPARE(copied.fields(), m_db.tableDef("Clientes").fields());
        QCOMPARE(copied.indexes(), m_db.tableDef("Clientes").indexes());
        other.renameTable("Clientes2", "Clientes3");
        other.deleteTable("clientes3");
        QVERIFY(other.tableNames().isEmpty());
        QVERIFY_DAO_ERROR(other.deleteTable("Clientes3"), err::ItemNotFound);
    }

    // Tables dropped and made again in one transaction, as a start-up puts its work tables back:
    // each is found by the name in any case, whether this handle read its definition before,
    // only another handle did, or it was made earlier in the same transaction; what is made
    // again under the name carries none of the dropped definition.
    void tablesDroppedAndMadeAgainInOneTransaction()
    {
        Database first = newDatabase(m_dir, "trabajo.mdb");
        first.createTable(TableDef("CabAux").text("CabCod", 10).index("CabKey", {"CabCod"}));
        first.createTable(TableDef("EtiArt").text("EtiCod", 10).text("EtiNom", 30));
        first.close();
        Database reader = Database::open(m_dir.filePath("trabajo.mdb"));
        // Leaves the definition of EtiArt known to the process, while the handle opened next has
        // not read it yet. CabAux is the opposite case: db reads it itself before the transaction.
        QCOMPARE(reader.tableDef("EtiArt").fields().size(), 2); // known to the process only
        reader.close();

        Database db = Database::open(m_dir.filePath("trabajo.mdb"), true, false);
        QCOMPARE(db.tableDef("CabAux").fields().size(), 1); // known to this handle
        {
            Transaction t(db);
            // `drop` is written in a case that differs from the table's own. The third entry drops
            // the EtiArt that the second one made a moment before, in the same transaction.
            const struct {
                const char *drop;
                TableDef made;
            } cases[] = {
                {"cabaux", TableDef("CabAux").text("CabCod", 4).text("CabNom", 8)},
                {"ETIART", TableDef("EtiArt").text("EtiCod", 6)},
                {"Etiart", TableDef("EtiArt").text("EtiRef", 12).index("EtiKey", {"EtiRef"})},
            };
            for (const auto &c : cases) {
                db.deleteTable(c.drop);
                QVERIFY(!db.hasTable(c.made.name()));
                db.createTable(c.made);
            }
            // The two refused deletions stand inside the transaction: they must leave it usable,
            // as the commit after them has to keep all the tables made so far.
            QVERIFY_DAO_ERROR(db.deleteTable("NoEsta"), err::ItemNotFound);
            QVERIFY_DAO_ERROR(db.deleteTable("dao_fields"), err::ItemNotFound);
            t.commit();
        }
        QCOMPARE(db.tableNames(), (QStringList{"CabAux", "EtiArt"}));
        // db was opened exclusively, so it has to let others in before the loop opens the file a
        // second time.
        db.makeShared();
        for (Database d : {db, Database::open(m_dir.filePath("trabajo.mdb"))}) {
            const TableDef cab = d.tableDef("CabAux");
            QCOMPARE(cab.fields().size(), 2);
            QCOMPARE(cab.fields()[0].size, 4);
            QVERIFY(cab.indexes().isEmpty());
            const TableDef eti = d.tableDef("EtiArt");
            QCOMPARE(eti.fields().size(), 1);
            QCOMPARE(eti.fields()[0].name, QStringLiteral("EtiRef"));
            QCOMPARE(eti.indexes().size(), 1);
            // dao_fields holds a row for each field of a table. EtiArt has been made three times
            // in all, and only the row for its one present field may be left.
            QCOMPARE(d.openRecordset("SELECT count(*) AS n FROM dao_fields WHERE tbl = 'EtiArt'")["n"]
                         .toInt(),
                     1);
        }
    }

    void tableInUseRefusesDefinitionChanges()
    {
        Database other = Database::open(m_db.path());
        // An open recordset is enough to count as use, with no edit going on. Once it is closed,
        // the same createIndex call goes through.
        Recordset held = other.openTable("Clientes");
        QVERIFY_DAO_ERROR(m_db.deleteTable("Clientes"), err::TableInUse);
        QVERIFY_DAO_ERROR(m_db.createIndex("Clientes", IndexDef("X", {"CliNom"})), err::TableInUse);
        held.close();
        m_db.createIndex("Clientes", IndexDef("X", {"CliNom"}));
    }

    void transactions()
    {
        {
            Transaction t(m_db);
            m_db.execute("DELETE * FROM Clientes");
            addCliente("T1", "Dentro", false);
            QCOMPARE(count("1 = 1"), 1);
        } // not committed: rolled back
        QCOMPARE(count("1 = 1"), 4);
        {
            Transaction t(m_db);
            addCliente("T1", "Dentro", false);
            // An inner transaction is undone on its own: rollback takes away T2 while T1 stays for
            // the outer commit, so one code beginning with T is left.
            m_db.beginTrans(); // nested
            addCliente("T2", "Anidado", false);
            m_db.rollback();
            t.commit();
        }
        QCOMPARE(count("CliCod LIKE 'T*'"), 1);
        {
            Transaction t(m_db); // definitions roll back with the rows
            m_db.createTable(TableDef("Temporal").text("T", 1));
            // The new record is left pending when the transaction ends, so the rollback also has
            // to cope with an unfinished addNew on a table that is about to vanish.
            m_db.openTable("Temporal").addNew();
        }
        QVERIFY(!m_db.hasTable("Temporal"));
        QVERIFY_DAO_ERROR(m_db.openTable("Temporal"), err::ObjectNotFound);
        // Every transaction above has ended, so there is none left to commit, and the failed call
        // must not move the level away from 0.
        QVERIFY_DAO_ERROR(m_db.commitTrans(), err::TransactionNotStarted);
        QCOMPARE(m_db.transactionLevel(), 0);
    }

    void statementOverManyRowsInsideATransaction()
    {
        // A statement inside a transaction notes the pages it changes so that it alone can be
        // undone: tens of megabytes here, more than is ever kept in memory for it.
        m_db.createTable(TableDef("Grande").counter("Id").text("G", 1).memo("Texto"));
        const QString texto(400, QLatin1Char('x'));
        {
            Transaction t(m_db);
            Recordset rs = m_db.openTable("Grande");
            for (int i = 0; i < 40000; ++i) {
                rs.addNew();
                // Field 0 is the counter, which numbers itself. Odd rounds give A and even ones B,
                // so there are 20000 rows of each.
                rs.setValue(1, i % 2 ? "A" : "B");
                rs.setValue(2, texto + QString::number(i));
                rs.update();
            }
            t.commit();
        }
        const auto filas = [&](const char *donde) {
            return m_db.openRecordset(QStringLiteral("SELECT COUNT(*) FROM Grande WHERE ") + donde)
                .value(0)
                .toInt();
        };
        // The first round ends without a commit and has to bring back everything, so the second
        // starts again from all 40000 rows and is the one that stays.
        for (const bool confirma : {false, true}) {
            Transaction t(m_db);
            m_db.execute("UPDATE Grande SET Texto = Texto & 'y' WHERE G = ?", {"A"});
            m_db.execute("DELETE FROM Grande WHERE G = ?", {"B"});
            QCOMPARE(filas("1 = 1"), 20000);
            if (confirma) t.commit();
        }
        QCOMPARE(filas("G = 'B'"), 0);
        QCOMPARE(filas("G = 'A' AND Texto LIKE '*y'"), 20000);
    }

    // One-row statements on two tables alternating in one transaction: the first table's rows
    // become many (its table is marked), the second's stay locked one by one, each under its own
    // table, until the commit.
    void oneRowStatementsOnTwoTablesInOneTransaction()
    {
        for (const char *name : {"Uno", "Dos"}) {
            m_db.createTable(TableDef(name).counter("Id").field("N", FieldType::Long));
            // The recursive query yields 300 rows, and the counter numbers them 1 to 300 in a new
            // table. The ids used below rely on that.
            m_db.execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM c WHERE i < 300) INSERT INTO %1 (N) SELECT 0 FROM c")
                             .arg(QLatin1String(name)));
        }
        Database other = Database::open(m_db.path());
        const auto editable = [&](const char *table, int id) {
            return editableElsewhere(other, table, id);
        };
        {
            Transaction t(m_db);
            for (int i = 1; i <= 300; ++i) {
                // Uno is updated once for each id, while Dos is updated only at every 50th: ids
                // 50, 100, 150, 200, 250 and 300.
                QCOMPARE(m_db.execute("UPDATE Uno SET N = N + 1 WHERE Id = ?", {i}), 1);
                if (i % 50 == 0)
                    QCOMPARE(m_db.execute("UPDATE Dos SET N = N + 1 WHERE Id = ?", {i}), 1);
            }
            for (const int id : {1, 256, 300})
                QVERIFY(!editable("Uno", id));
            for (const int id : {50, 250, 300}) // before and after the first table was marked
                QVERIFY2(!editable("Dos", id), qPrintable(QString::number(id)));
            // No statement wrote to rows 1 and 299 of Dos. That they are free shows that the
            // marking of Uno did not spread to the other table.
            QVERIFY(editable("Dos", 1));
            QVERIFY(editable("Dos", 299));
            t.commit();
        }
        for (const int id : {1, 300})
            QVERIFY(editable("Uno", id));
        QVERIFY(editable("Dos", 300));
        const auto sum = [&](const char *table) {
            return m_db.openRecordset(QStringLiteral("SELECT SUM(N) FROM ") + QLatin1String(table))
                .value(0)
                .toInt();
        };
        // Each row of Uno went up by one, which makes 300, and six rows of Dos did, which makes 6:
        // no statement was lost or run twice.
        QCOMPARE(sum("Uno"), 300);
        QCOMPARE(sum("Dos"), 6);
    }

    // One handle's transactions one after another: each holds the rows it wrote (by statement,
    // by edit, rows it added and wrote again) until it ends and none after, whatever the ones
    // before it held, marked or added, small or large.
    void transactionsOneAfterAnotherHoldTheirOwnRows()
    {
        m_db.createTable(TableDef("Filas").counter("Id").field("N", FieldType::Long));
        m_db.createTable(TableDef("Otras").counter("Id").field("N", FieldType::Long));
        for (const char *t : {"Filas", "Otras"})
            m_db.execute(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM c WHERE i < 400) INSERT INTO %1 (N) SELECT 0 FROM c")
                             .arg(QLatin1String(t)));
        Database other = Database::open(m_db.path());
        const auto editable = [&](const char *table, int id) {
            return editableElsewhere(other, table, id);
        };
        const QString update = QStringLiteral("UPDATE Filas SET N = N + 1 WHERE Id = ?");
        Recordset rs = m_db.openTable("Filas");
        rs.setLockEdits(true);
        const auto edit = [&](int id) {
            // A bookmark made from the counter value goes straight to the row. Field 1 is N, and
            // the lock taken by edit is still held after update while a transaction is open, as
            // the checks below on row 10 show.
            rs.setBookmark(Bookmark::of(id));
            rs.edit();
            rs.setValue(1, rs.value(1).toInt() + 1);
            rs.update();
        };
        // Many small transactions on the same rows: none leaves a count or a hold behind.
        for (int round = 0; round < 300; ++round) {
            Transaction t(m_db);
            QCOMPARE(m_db.execute(update, {1 + round % 3}), 1);
            edit(10 + round % 3);
            t.commit();
        }
        for (const int id : {1, 2, 3, 10, 11, 12, 200})
            QVERIFY2(editable("Filas", id), qPrintable(QString::number(id)));
        // The same rows again in a new transaction: held again until it ends.
        {
            Transaction t(m_db);
            m_db.execute(update, {1});
            edit(10);
            QVERIFY(!editable("Filas", 1));
            QVERIFY(!editable("Filas", 10));
            // If the 300 small transactions had been counted together, the table would be marked
            // as a whole by now and row 2 refused too.
            QVERIFY(editable("Filas", 2)); // not marked as a table with many rows
            t.commit();
        }
        QVERIFY(editable("Filas", 1));
        QVERIFY(editable("Filas", 10));
        // A large transaction: both tables marked, many rows added.
        qint64 added = 0;
        {
            Transaction t(m_db);
            // Two ways to many rows: one statement that changes 300 rows of Filas, and 300
            // statements that change one row of Otras each. Both have to end with the whole table
            // held.
            QCOMPARE(m_db.execute("UPDATE Filas SET N = N + 1 WHERE Id <= 300"), 300);
            for (int id = 1; id <= 300; ++id)
                m_db.execute("UPDATE Otras SET N = N + 1 WHERE Id = ?", {id});
            Recordset add = m_db.openTable("Filas");
            for (int i = 0; i < 2000; ++i) {
                add.addNew();
                add.setValue(1, i);
                add.update();
            }
            // The counter of the last row added, kept because the check after the transaction
            // needs a row that this transaction made itself.
            added = add.lastModified().id;
            // Row 350 was not written by either way. It is refused only because the table is held
            // as a whole.
            QVERIFY(!editable("Filas", 350));
            QVERIFY(!editable("Otras", 350));
            t.commit();
        }
        for (const char *table : {"Filas", "Otras"})
            for (const int id : {1, 350})
                QVERIFY2(editable(table, id), table);
        QVERIFY(editable("Filas", int(added)));
        // A row the last transaction added is anybody's now: written again, it is held.
        {
            Transaction t(m_db);
            QCOMPARE(m_db.execute(update, {added}), 1);
            QVERIFY(!editable("Filas", int(added)));
            // One row is written in this transaction, so row 350 has to be free in both tables:
            // the marks of the large transaction must not have stayed. The rollback at the end has
            // to free the written row just as a commit does.
            QVERIFY(editable("Filas", 350));
            QVERIFY(editable("Otras", 350));
            t.rollback();
        }
        QVERIFY(editable("Filas", int(added)));
    }

    // Statements changing from one row to more than a handful, on their own and inside a
    // transaction: a row held by another handle refuses the whole statement and leaves every
    // row as it was; otherwise every row changed stays locked until the statement (on its own)
    // or the transaction ends, and none after.
    void statementRowLocksOfEverySize_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("inTransaction");
        // The table below has 60 rows, so even with 40 changed there is a row after the last one
        // to check as untouched.
        for (const int n : {1, 16, 17, 40})
            for (const bool tx : {false, true})
                QTest::addRow("%d rows%s", n, tx ? " in a transaction" : "") << n << tx;
    }
    void statementRowLocksOfEverySize()
    {
        QFETCH(int, rows);
        QFETCH(bool, inTransaction);
        m_db.createTable(TableDef("Tramo").counter("Id").field("N", FieldType::Long));
        m_db.execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                     "WHERE i < 60) INSERT INTO Tramo (N) SELECT 0 FROM c");
        Database other = Database::open(m_db.path());
        const auto editable = [&](int id) { return editableElsewhere(other, "Tramo", id); };
        const auto sum = [&] {
            return m_db.openRecordset("SELECT SUM(N) FROM Tramo").value(0).toInt();
        };
        const QString sql = QStringLiteral("UPDATE Tramo SET N = N + 1 WHERE Id <= ?");
        {
            // The last row the statement would change is being edited elsewhere.
            Recordset held = other.openTable("Tramo");
            // The held row is the last one in reach of the statement, so with 17 rows the 16
            // before it could already have been changed when the refusal comes. The sum of 0 below
            // shows that nothing of them stays.
            held.setBookmark(Bookmark::of(rows));
            held.edit();
            if (inTransaction) {
                // The failed statement is undone alone and the transaction goes on. It is
                // committed here, so a change left behind by the statement would be kept and show
                // in the sum.
                Transaction t(m_db);
                QVERIFY_DAO_ERROR(m_db.execute(sql, {rows}), err::RowLocked);
                t.commit();
            } else {
                QVERIFY_DAO_ERROR(m_db.execute(sql, {rows}), err::RowLocked);
            }
            held.cancelUpdate();
        }
        QCOMPARE(sum(), 0);
        for (const int id : {1, rows})
            QVERIFY2(editable(id), qPrintable(QString::number(id)));
        if (inTransaction) {
            Transaction t(m_db);
            QCOMPARE(m_db.execute(sql, {rows}), rows);
            // The first, a middle and the last changed row: for 17 rows these are 1, 9 and 17.
            // With 1 row all three are the same.
            for (const int id : {1, (rows + 1) / 2, rows})
                QVERIFY2(!editable(id), qPrintable(QString::number(id)));
            // The row after the last one stays free even with 40 rows changed, so the statement
            // holds its rows one by one and not the table as a whole.
            QVERIFY(editable(rows + 1));
            t.commit();
        } else {
            QCOMPARE(m_db.execute(sql, {rows}), rows);
        }
        for (const int id : {1, (rows + 1) / 2, rows, rows + 1})
            QVERIFY2(editable(id), qPrintable(QString::number(id)));
        // Each row changed adds 1, so a statement that was run again after waiting would show as a
        // larger sum.
        QCOMPARE(sum(), rows);
    }

    void passwordHashesOfEarlierVersions()
    {
        // What earlier versions stored (Qt's SHA-256, round after round) is what is computed now.
        struct Caso {
            const char *salHex;
            QString clave;
            const char *hash;
        };
        // A short password, one with letters beyond ASCII that is longer than a hash block, and an
        // empty salt with an empty password. The expected texts are fixed because they stand in
        // existing files: a change in the number of rounds or the encoding would leave those files
        // closed to their own password.
        const Caso casos[] = {
            {"00112233445566778899aabbccddeeff", "BaseClave1",
             "5fd69c1483c7879459ba8724d0e25b828c474907caaf773190da79e2384b35cd"},
            {"ffeeddccbbaa99887766554433221100",
             QStringLiteral("contraseña € larga, más de un bloque de SHA-256 entre sal y clave"),
             "2d9a596e74fbc3d55ea56de178cd2be6e472e2829b9ac0d063315aa3b0d1ee5b"},
            {"", "", "9c2eb34733a9831496fa0ab2ae00cb841bc8187af261cb630d0b6e1889e857e9"},
        };
        for (const Caso &c : casos)
            QCOMPARE(detail::hashPassword(QByteArray::fromHex(c.salHex), c.clave), QString(c.hash));

        // A file protected by an earlier version opens with its password only.
        const QString path = m_dir.filePath("antigua.mdb");
        // The file is made without a password and closed. The salt and the hash are then written
        // straight into dao_properties through SQLite, so nothing in today's way of setting a
        // password takes part.
        Database::create(path).close();
        sqlite3 *h = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
        // The pair is the first of the cases above, so the password of that case has to open the
        // file and another one has to fail.
        QCOMPARE(sqlite3_exec(h,
                              "INSERT OR REPLACE INTO dao_properties(name, value) VALUES "
                              "('pwd_salt', '00112233445566778899aabbccddeeff'), "
                              "('pwd_hash', '5fd69c1483c7879459ba8724d0e25b828c474907caaf773190da79e2384b35cd')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(h);
        QVERIFY_DAO_ERROR(Database::open(path, false, false, ";PWD=BaseClave2"), err::WrongPassword);
        Database::open(path, false, false, ";PWD=BaseClave1").close();
    }

    void passwords()
    {
        const QString path = m_dir.filePath("clave.mdb");
        Database db = Database::create(path, ";PWD=Secreta");
        db.close();
        QVERIFY_DAO_ERROR(Database::open(path), err::WrongPassword);
        // The password is compared with its case, while the keyword before it may be written in
        // any case, as the next open with ;pwd= shows.
        QVERIFY_DAO_ERROR(Database::open(path, false, false, ";PWD=secreta"), err::WrongPassword);
        Database ok = Database::open(path, false, false, ";pwd=Secreta");
        // The right password's verdict is kept for later opens; a wrong one is still refused.
        QVERIFY_DAO_ERROR(Database::open(path, false, false, ";PWD=Secret"), err::WrongPassword);
        Database::open(path, false, false, ";PWD=Secreta").close();
        // Further handles of this program on the same file need not repeat it.
        Database second = Database::open(path);
        // The old password is right, yet the change is refused while a second handle is open. It
        // goes through further down, on a handle opened exclusively.
        QVERIFY_DAO_ERROR(ok.newPassword("Secreta", "Otra"), err::PasswordChangeRefused);
        second.close();
        ok.close();
        Database excl = Database::open(path, OpenOptions{true, false, ";PWD=Secreta"});
        // Being open is not enough to change the password: the old one has to be given again and
        // is checked.
        QVERIFY_DAO_ERROR(excl.newPassword("mal", "Otra"), err::WrongPassword);
        excl.newPassword("Secreta", "Otra");
        excl.close();
        // The old password was accepted several times and that verdict was kept, so the change has
        // to make it void.
        QVERIFY_DAO_ERROR(Database::open(path, false, false, ";PWD=Secreta"), err::WrongPassword);
        Database again = Database::open(path, true, false, ";PWD=Otra");
        // An empty new password removes the protection, and the file then opens with no password
        // given.
        again.newPassword("Otra", "");
        again.close();
        Database::open(path).close(); // no password any more
        // The file keeps no password in clear.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("Otra"));
    }

    // A file lacking some of this layer's own tables gets them back at a writable opening and
    // keeps definitions in them; a read-only opening leaves the file as it is.
    void ownTablesMadeWhenMissing()
    {
        const char *const lacking[] = {"dao_fields", "dao_indexes", "dao_properties",
                                       "dao_fields, dao_indexes, dao_properties"};
        int n = 0;
        for (const char *quita : lacking) {
            // m_dir keeps its files for the whole run, so each case gets a numbered file of its
            // own.
            const QString path = m_dir.filePath(QStringLiteral("propias%1.mdb").arg(++n));
            Database::create(path).close();
            // Counts through plain SQLite, because opening the file through the layer could make
            // the very tables being counted. In LIKE the underscore stands for any character,
            // hence the escape before it.
            const auto ownTables = [&] {
                sqlite3 *raw = nullptr;
                sqlite3_open(path.toUtf8().constData(), &raw);
                sqlite3_stmt *q = nullptr;
                sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name LIKE 'dao\\_%' ESCAPE '\\'", -1, &q, nullptr);
                sqlite3_step(q);
                const int count = sqlite3_column_int(q, 0);
                sqlite3_finalize(q);
                sqlite3_close(raw);
                return count;
            };
            {
                sqlite3 *raw = nullptr;
                QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
                // The last entry names all three tables in one string, so the list is split and
                // each table dropped by itself.
                for (const QString &t : QString::fromLatin1(quita).split(QStringLiteral(", ")))
                    QCOMPARE(sqlite3_exec(raw, ("DROP TABLE " + t).toUtf8().constData(), nullptr,
                                          nullptr, nullptr),
                             SQLITE_OK);
                sqlite3_close(raw);
            }
            const int left = ownTables();
            QVERIFY2(left < 3, quita);
            // A read-only opening has to succeed without the tables and add none. The writable one
            // after it brings the count back to 3.
            Database::open(path, false, true).close();
            QCOMPARE(ownTables(), left);
            Database db = Database::open(path);
            QCOMPARE(ownTables(), 3);
            db.createTable(TableDef("Zonas").text("ZonCod", 3).index("ZonKey", {"ZonCod"}));
            db.close();
            // Size and index are read through a new opening, which shows that the tables made
            // afresh do keep definitions and are not just there.
            const TableDef zonas = Database::open(path).tableDef("Zonas");
            QCOMPARE(zonas.fields()[0].size, 3);
            QCOMPARE(zonas.indexes().size(), 1);
        }
    }

    // A file written by another program (no definitions of ours), opened read-only: the
    // declared column types tell the field types.
    void foreignFileReadOnly()
    {
        const QString path = m_dir.filePath("ajena.mdb");
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        // The expected values below come from these declarations: VARCHAR(12) gives the size 12,
        // DATETIME a date field and BIT a Yes/No, so the -1 reads as true. Day number 45000 is 15
        // March 2023.
        QCOMPARE(sqlite3_exec(raw,
                              "CREATE TABLE Maestro (MaeCod VARCHAR(12), MaeNom TEXT(40), "
                              "MaeSal DOUBLE, MaeFec DATETIME, MaeBaj BIT);"
                              "INSERT INTO Maestro VALUES ('4300', 'Cliente', 12.5, 45000, -1);",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
        Database db = Database::open(path, false, true);
        QCOMPARE(db.tableNames(), QStringList{"Maestro"});
        Recordset rs = db.openTable("Maestro");
        QCOMPARE(rs.field("MaeCod").size(), 12);
        QCOMPARE(rs.field("MaeFec").type(), FieldType::Date);
        QCOMPARE(rs["MaeBaj"].value(), QVariant(true));
        QCOMPARE(rs["MaeSal"].toDouble(), 12.5);
        QCOMPARE(rs["MaeFec"].value().toDateTime().date(), QDate(2023, 3, 15));
    }

    void openErrors()
    {
        QVERIFY_DAO_ERROR(Database::open(m_dir.filePath("nada.mdb")), err::FileNotFoundDb);
        // A missing folder is told apart from a missing file in a folder that exists, each with
        // its own error.
        QVERIFY_DAO_ERROR(Database::open(m_dir.filePath("nada/gesvornw.mdb")), err::PathNotFoundDb);
        QVERIFY_DAO_ERROR(Database::create(m_db.path()), err::DatabaseExists);
        QFile junk(m_dir.filePath("basura.mdb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The length is given because the text holds a zero byte after its first 15 characters; a
        // write that measured the string itself would stop there.
        junk.write("Standard Jet DB\0 not what we read", 33);
        junk.close();
        QVERIFY_DAO_ERROR(Database::open(junk.fileName()), err::DatabaseDamaged);
        // Copy and recordset are both taken before the close, and both have to report that their
        // database has gone.
        Database closed = m_db;
        Recordset rs = m_db.openTable("Clientes");
        m_db.close();
        QVERIFY_DAO_ERROR(rs.moveNext(), err::ObjectInvalid);
        QVERIFY_DAO_ERROR(closed.tableNames(), err::ObjectInvalid);
        // A Database that was never opened has an error of its own, different from that of one
        // already closed.
        QVERIFY_DAO_ERROR(Database().tableNames(), err::ObjectNotSet);
        Database ro = Database::open(m_dir.filePath("gesvornw.mdb"), false, true);
        QVERIFY_DAO_ERROR(ro.execute("DELETE * FROM Clientes"), err::ReadOnlyDatabase);
        QVERIFY_DAO_ERROR(ro.openTable("Clientes").addNew(), err::ReadOnlyDatabase);
        // The refused DELETE and addNew have left the rows alone: the four from init are still
        // there, after m_db was closed as well.
        QCOMPARE(ro.openTable("Clientes").recordCount(), 4);
    }
};

QTEST_GUILESS_MAIN(SqlTest)
#include "test_sql.moc"
