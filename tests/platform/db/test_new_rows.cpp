// Rows added with addNew ... update store what binding every field would store: the fields set
// as given, the others as their defaults (INTEGER 0 and REAL 0.0, NULL and '', text and blob
// apart), whichever fields were set, on the same recordset one row after another.

#include "DaoTestUtil.h"

#include <sqlite3.h>

#include <functional>

using namespace dao;

namespace {

// Every field type, with and without defaults, defaults that can stand in an SQL text and
// some that cannot (fractions, a very large number).
TableDef altasDef(const QString &name)
{
    return TableDef(name)
        .counter("IdAlt")
        .field("Bol", FieldType::Boolean)
        .field("BolT", FieldType::Boolean)
        .defaultValue(true)
        .field("Byt", FieldType::Byte)
        .defaultValue(7)
        .field("Ent", FieldType::Integer)
        .defaultValue(-3)
        .field("Lng", FieldType::Long)
        .field("LngZ", FieldType::Long)
        .defaultValue(0)
        .field("Cur", FieldType::Currency)
        .defaultValue(0)
        .field("CurF", FieldType::Currency)
        .defaultValue(1.2345)
        .field("Sin", FieldType::Single)
        .defaultValue(0.5)
        .field("Dbl", FieldType::Double)
        .defaultValue(0)
        .field("DblF", FieldType::Double)
        .defaultValue(2.5)
        .field("DblG", FieldType::Double)
        .defaultValue(1e20)
        .field("Fec", FieldType::Date)
        .field("FecD", FieldType::Date)
        .defaultValue(QDate(2024, 1, 1))
        .field("FecH", FieldType::Date)
        .defaultValue(QDateTime(QDate(2024, 1, 1), QTime(12, 0)))
        .text("Txt", 10)
        .text("TxtE", 10)
        .defaultValue(QString(""))
        .text("TxtQ", 10)
        .defaultValue(QString("O'Brien"))
        .text("Req", 4)
        .required()
        .defaultValue(QString("R"))
        .text("NoZ", 4)
        .allowZeroLength(false)
        .defaultValue(QString("Z"))
        .memo("Mem")
        .defaultValue(QString("línea"))
        .field("Bin", FieldType::Binary, 8)
        .defaultValue(QByteArray("\x01\x02", 2))
        .field("LBin", FieldType::LongBinary)
        .index("IdAltKey", {"IdAlt"}, Primary);
}

// A value for each field other than its default (by ordinal; the counter has none).
QVariant otherValue(int ordinal)
{
    static const QVariantList v = {
        {},
        true,
        false,
        200,
        1234,
        99,
        -5,
        12.5,
        0.0,
        1.5,
        0.1,
        0.0,
        3.0,
        QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)),
        QDate(2000, 1, 1),
        QDate(2000, 1, 1),
        QString("abc"),
        QString("x"),
        QString(""),
        QString("S"),
        QString("N"),
        QString("m"),
        QByteArray("ab"),
        QByteArray("\x00\x01", 2),
    };
    return v[ordinal];
}

// Each column of row `rowid` as the file stores it, the counter left out.
QStringList stored(const QString &path, const Recordset &rs, qint64 rowid)
{
    QStringList cols;
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (!rs.fieldDef(i).autoIncrement)
            cols << QStringLiteral("typeof(\"%1\") || ':' || quote(\"%1\")").arg(rs.fieldDef(i).name);
    const QByteArray sql = (QStringLiteral("SELECT ") + cols.join(QStringLiteral(" || '|' || ")) +
                            QStringLiteral(" FROM \"%1\" WHERE rowid = ?").arg(rs.tableName()))
                               .toUtf8();
    sqlite3 *raw = nullptr;
    sqlite3_stmt *s = nullptr;
    QStringList row;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(raw, sql.constData(), -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(s, 1, rowid);
        if (sqlite3_step(s) == SQLITE_ROW)
            row = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)))
                      .split(QLatin1Char('|'));
    }
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return row;
}

// What a case does to field `ordinal` of a new row.
enum class Set { No, Other, Default, Null };

struct Case {
    const char *name;
    std::function<Set(int)> set;
};

} // namespace

class NewRowsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Each case adds its row, then the row with every field set: to the case's value where it
    // sets one, else to the field's value as addNew shows it. Both must read and be stored
    // alike, column by column. One recordset adds them all, one case after another, so that
    // a row never takes anything from the one before; a dynaset does the same.
    void newRowsStoreWhatEveryFieldSetStores()
    {
        const QString path = m_dir.filePath("altas.mdb");
        QFile::remove(path);
        Database db = Database::create(path);
        db.createTable(altasDef("Altas"));

        const Case cases[] = {
            {"nothing set", [](int) { return Set::No; }},
            {"every field set", [](int) { return Set::Other; }},
            {"nothing set after every one", [](int) { return Set::No; }},
            {"set back to the default", [](int) { return Set::Default; }},
            {"set to Null", [](int i) { return i == 19 ? Set::No : Set::Null; }},
            {"even fields", [](int i) { return i % 2 ? Set::No : Set::Other; }},
            {"odd fields", [](int i) { return i % 2 ? Set::Other : Set::No; }},
            {"even fields again", [](int i) { return i % 2 ? Set::No : Set::Other; }},
            {"mixed", [](int i) {
                 return i % 4 == 0 ? Set::Other
                        : i % 4 == 1 ? (i == 19 ? Set::No : Set::Null)
                        : i % 4 == 2 ? Set::Default
                                     : Set::No;
             }},
            {"nothing set at last", [](int) { return Set::No; }},
        };

        Recordset table = db.openTable("Altas");
        Recordset dynaset = db.openRecordset("SELECT * FROM Altas");
        QCOMPARE(table.fieldCount(), 24);
        for (Recordset *rs : {&table, &dynaset}) {
            for (const Case &c : cases) {
                const QByteArray where =
                    QByteArray(c.name) + (rs == &table ? " (table)" : " (dynaset)");
                rs->addNew();
                // Before anything is set the buffer shows the defaults, whatever came before.
                const QVariantList defaults = rs->values();
                QVariantList shown;
                for (int i = 0; i < rs->fieldCount(); ++i) {
                    const Set s = rs->fieldDef(i).autoIncrement ? Set::No : c.set(i);
                    if (s == Set::Other)
                        rs->setValue(i, otherValue(i));
                    else if (s == Set::Default)
                        rs->setValue(i, defaults[i]);
                    else if (s == Set::Null)
                        rs->setValue(i, QVariant());
                    shown << rs->value(i);
                }
                QCOMPARE(rs->values(), shown);
                rs->update();
                const qint64 added = rs->lastModified().id;

                rs->addNew();
                for (int i = 1; i < rs->fieldCount(); ++i)
                    rs->setValue(i, shown[i]);
                rs->update();
                const qint64 reference = rs->lastModified().id;
                QVERIFY2(reference > added, where.constData());

                const QStringList got = stored(path, *rs, added);
                QVERIFY2(got.size() == 23, where.constData());
                QCOMPARE(got, stored(path, *rs, reference));
                if (rs == &dynaset) {
                    // The dynaset's own copy of the new row is the row as the file has it.
                    rs->moveLast();
                    rs->movePrevious();
                    QCOMPARE(rs->value(0).toLongLong(), added);
                    const QVariantList mine = rs->values();
                    table.setBookmark(Bookmark::of(added));
                    QCOMPARE(mine, table.values());
                }
            }
        }

        // The defaults as the file keeps them: a Yes/No as -1/0, whole numbers as INTEGER (and
        // whole amounts and days too, in their numeric columns), doubles as REAL, texts and
        // blobs as they are, and NULL where none is given.
        table.addNew();
        table.update();
        QCOMPARE(stored(path, table, table.lastModified().id),
                 QStringList({"integer:0",
                              "integer:-1",
                              "integer:7",
                              "integer:-3",
                              "null:NULL",
                              "integer:0",
                              "integer:0",
                              "real:1.2345",
                              "real:0.5",
                              "real:0.0",
                              "real:2.5",
                              "real:1.0e+20",
                              "null:NULL",
                              "integer:45292",
                              "real:45292.5",
                              "null:NULL",
                              "text:''",
                              "text:'O''Brien'",
                              "text:'R'",
                              "text:'Z'",
                              "text:'línea'",
                              "blob:X'0102'",
                              "null:NULL"}));
        table.addNew();
        QVERIFY_DAO_ERROR(table.setValue(0, 5), 3164); // the counter is the file's to give
        table.cancelUpdate();
    }

    // setNumber, setText and setFlag keep what setValue keeps for the variant of their value,
    // in every field type (the buffer's value and type, the stored column) and refuse what it
    // refuses with the same error, on a table and a dynaset, and they need an edit too.
    void typedSettersKeepWhatSetValueKeeps()
    {
        const QString path = m_dir.filePath("tipados.mdb");
        QFile::remove(path);
        Database db = Database::create(path);
        db.createTable(altasDef("Altas"));

        using Pon = std::function<void(Recordset &, int)>;
        struct Caso {
            const char *campo;
            QVariant valor;
            Pon tipado;
        };
        const auto numero = [](double d) { return Pon([d](Recordset &rs, int i) { rs.setNumber(i, d); }); };
        const auto texto = [](const QString &t) { return Pon([t](Recordset &rs, int i) { rs.setText(i, t); }); };
        const auto marca = [](bool b) { return Pon([b](Recordset &rs, int i) { rs.setFlag(i, b); }); };
        const QString largo = QStringLiteral("abcdefghijk"); // 11 for a text of 10
        const Caso casos[] = {
            {"Dbl", 0.1, numero(0.1)},
            {"Dbl", -0.0, numero(-0.0)},
            {"Dbl", 1e300, numero(1e300)},
            {"Sin", 0.1, numero(0.1)},
            {"Sin", 3e38, numero(3e38)},
            {"Sin", 1e39, numero(1e39)}, // too large for a Single
            {"Cur", 1.23456, numero(1.23456)},
            {"Lng", 2.5, numero(2.5)},
            {"Lng", 1e12, numero(1e12)},
            {"Byt", 300.0, numero(300.0)},
            {"Ent", -3.0, numero(-3.0)},
            {"Bol", 2.0, numero(2.0)},
            {"Fec", 45000.5, numero(45000.5)},
            {"Txt", 12.5, numero(12.5)},
            {"Mem", 7.0, numero(7.0)},
            {"Bin", 1.0, numero(1.0)},
            {"Txt", QString("abc"), texto("abc")},
            {"Txt", QString(), texto(QString())},
            {"Txt", largo, texto(largo)},
            {"NoZ", QString(""), texto("")},
            {"Req", QString("Q"), texto("Q")},
            {"Mem", largo + largo, texto(largo + largo)},
            {"Dbl", QString("12,5"), texto("12,5")},
            {"Dbl", QString("x"), texto("x")},
            {"Lng", QString("42"), texto("42")},
            {"Bol", QString("S"), texto("S")},
            {"Fec", QString("02/01/2024"), texto("02/01/2024")},
            {"Bin", QString("ab"), texto("ab")},
            {"Bol", true, marca(true)},
            {"BolT", false, marca(false)},
            {"Dbl", true, marca(true)},
            {"Lng", false, marca(false)},
            {"Txt", true, marca(true)},
            {"IdAlt", 5.0, numero(5.0)}, // the counter is the file's to give
            {"IdAlt", QString("5"), texto("5")},
        };

        // What one way of setting gives: the error, else the buffer's value and, once stored,
        // the column as the file holds it (or the update's error).
        struct Resultado {
            int error = 0;
            QVariant leido;
            int errorAlGrabar = 0;
            QString guardado;
        };
        const auto prueba = [&](Recordset &rs, int i, const Pon &pon) {
            Resultado r;
            rs.addNew();
            try {
                pon(rs, i);
                r.leido = rs.value(i);
            } catch (const DaoError &e) {
                r.error = e.number();
            }
            try {
                rs.update();
                const qint64 id = rs.lastModified().id;
                r.guardado = stored(path, rs, id).value(i - 1);
            } catch (const DaoError &e) {
                r.errorAlGrabar = e.number();
                rs.cancelUpdate();
            }
            return r;
        };

        Recordset table = db.openTable("Altas");
        Recordset dynaset = db.openRecordset("SELECT * FROM Altas");
        for (Recordset *rs : {&table, &dynaset}) {
            for (const Caso &c : casos) {
                const int i = rs->fieldIndex(QString::fromLatin1(c.campo));
                QVERIFY(i >= 0);
                const QVariant v = c.valor;
                const Resultado esperado = prueba(*rs, i, [v](Recordset &r, int k) { r.setValue(k, v); });
                const Resultado dado = prueba(*rs, i, c.tipado);
                const QByteArray donde = QByteArray(c.campo) + " <- " + v.toString().toUtf8() +
                                         (rs == &table ? " (table)" : " (dynaset)");
                QVERIFY2(dado.error == esperado.error, donde.constData());
                QVERIFY2(dado.leido.metaType() == esperado.leido.metaType(), donde.constData());
                QVERIFY2(dado.leido == esperado.leido, donde.constData());
                QVERIFY2(dado.errorAlGrabar == esperado.errorAlGrabar, donde.constData());
                QVERIFY2(dado.guardado == esperado.guardado, donde.constData());
            }
        }
        // The refusals the cases must show, so that the comparison above covers them.
        table.addNew();
        QVERIFY_DAO_ERROR(table.setNumber(table.fieldIndex("Sin"), 1e39), 3349);
        QVERIFY_DAO_ERROR(table.setText(table.fieldIndex("Txt"), largo), 3163);
        QVERIFY_DAO_ERROR(table.setNumber(0, 5), 3164);
        QVERIFY_DAO_ERROR(table.setFlag(99, true), 3265);
        table.cancelUpdate();
        // Outside an edit nothing is set.
        QVERIFY_DAO_ERROR(table.setNumber(table.fieldIndex("Dbl"), 1), 3020);
        QVERIFY_DAO_ERROR(table.setText(table.fieldIndex("Txt"), "a"), 3020);
        QVERIFY_DAO_ERROR(table.setFlag(table.fieldIndex("Bol"), true), 3020);
    }

    // A field left alone whose default is bound (a fraction, as 2.5 or 1.2345) stores that
    // default although nothing read the buffer before the update and the row before set the
    // field to something else.
    void defaultsBoundWithoutTheBufferRead()
    {
        const QString path = m_dir.filePath("sinleer.mdb");
        QFile::remove(path);
        Database db = Database::create(path);
        db.createTable(altasDef("Altas"));
        Recordset table = db.openTable("Altas");
        Recordset dynaset = db.openRecordset("SELECT * FROM Altas");
        for (Recordset *rs : {&table, &dynaset}) {
            rs->addNew();
            for (int i = 1; i < rs->fieldCount(); ++i)
                rs->setValue(i, otherValue(i));
            rs->update();
            rs->addNew();
            rs->setValue(3, otherValue(3));
            rs->update();
            const qint64 added = rs->lastModified().id;

            rs->addNew();
            const QVariantList defaults = rs->values();
            for (int i = 1; i < rs->fieldCount(); ++i)
                rs->setValue(i, i == 3 ? otherValue(3) : defaults[i]);
            rs->update();
            QCOMPARE(stored(path, *rs, added), stored(path, *rs, rs->lastModified().id));
        }
    }

    // Rows started from values of their own (NewRowValues) read, are checked and are stored
    // as rows with those values set would be, whatever is set over them; two sets of starting
    // values of one table with the same fields set keep apart, one row after another; values
    // made for other definitions, or refused as setValue refuses them, are not taken.
    void rowsFromStartingValues()
    {
        const QString path = m_dir.filePath("inicio.mdb");
        QFile::remove(path);
        Database db = Database::create(path);
        db.createTable(altasDef("Altas"));
        Recordset rs = db.openTable("Altas");
        const int n = rs.fieldCount();
        // Values a literal stands for (an empty text, a text with a quote, whole numbers, a
        // day, false) and some that are bound (a fraction, a Single, a non-ASCII text).
        const std::vector<std::pair<int, QVariant>> a = {
            {1, false}, {3, 0}, {5, 0}, {9, 0.5}, {10, 0}, {11, 0.1}, {13, QDate(2024, 2, 29)},
            {16, QString("")}, {17, QString("d'Or")}, {20, QString("€ñ")}};
        const std::vector<std::pair<int, QVariant>> b = {
            {1, true}, {3, 9}, {5, 4}, {9, 1.25}, {10, 3}, {11, 2.5}, {13, QDate(2000, 1, 1)},
            {16, QString("b")}, {17, QString("x")}, {20, QString("m")}};
        const NewRowValues startA(rs, a), startB(rs, b);
        QVERIFY(startA.fits(rs));
        QVERIFY(startA.fits(db.openTable("Altas")));

        // What the buffer shows with the same values set one by one.
        const auto shownAfterSetting = [&](const std::vector<std::pair<int, QVariant>> &start) {
            rs.addNew();
            for (const auto &[i, v] : start)
                rs.setValue(i, v);
            const QVariantList shown = rs.values();
            rs.cancelUpdate();
            return shown;
        };
        const QVariantList shownA = shownAfterSetting(a), shownB = shownAfterSetting(b);

        struct Case {
            const char *name;
            const NewRowValues *start;
            const QVariantList *shown;
            std::vector<int> setOver; // fields set to otherValue() over the start
        };
        const Case cases[] = {
            {"first start, nothing set", &startA, &shownA, {}},
            {"second start, nothing set", &startB, &shownB, {}},
            {"first start again", &startA, &shownA, {}},
            {"started fields set over", &startA, &shownA, {3, 11, 16}},
            {"the same fields over the second", &startB, &shownB, {3, 11, 16}},
            {"other fields set", &startA, &shownA, {2, 4, 12, 18}},
            {"every field set", &startB, &shownB,
             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        };
        for (const Case &c : cases) {
            rs.addNew(*c.start);
            QVariantList shown = *c.shown;
            for (const int i : c.setOver) {
                rs.setValue(i, otherValue(i));
                shown[i] = rs.value(i);
            }
            QVERIFY2(rs.values() == shown, c.name);
            for (int i = 0; i < n; ++i)
                QVERIFY2(rs.value(i).typeId() == shown[i].typeId(), c.name);
            rs.update();
            const qint64 added = rs.lastModified().id;
            rs.addNew();
            for (int i = 1; i < n; ++i)
                rs.setValue(i, shown[i]);
            rs.update();
            const QStringList got = stored(path, rs, added);
            QVERIFY2(got.size() == n - 1, c.name);
            QVERIFY2(got == stored(path, rs, rs.lastModified().id), c.name);
        }

        // The rules on new rows hold for starting values as for values set.
        rs.addNew(NewRowValues(rs, {{19, QVariant()}}));
        QVERIFY_DAO_ERROR(rs.update(), err::RequiredNull);
        rs.cancelUpdate();
        rs.addNew(NewRowValues(rs, {{20, QString("")}}));
        QVERIFY_DAO_ERROR(rs.update(), err::ZeroLengthNotAllowed);
        rs["NoZ"] = "N";
        rs.update();
        QCOMPARE(stored(path, rs, rs.lastModified().id).at(19), QString("text:'N'"));

        // Refused as setValue refuses them.
        QVERIFY_DAO_ERROR((void)(NewRowValues(rs, {{0, 5}})), 3164);
        QVERIFY_DAO_ERROR((void)(NewRowValues(rs, {{n, 5}})), err::ItemNotFound);
        QVERIFY_DAO_ERROR((void)(NewRowValues(rs, {{16, QString("01234567890")}})),
                          err::FieldTooSmall);
        QVERIFY_DAO_ERROR((void)(NewRowValues(db.openRecordset("SELECT * FROM Altas"), {})),
                          err::OperationNotSupported);

        // Other definitions (a field added; another table) take none.
        db.createTable(altasDef("Otras"));
        Recordset otras = db.openTable("Otras");
        QVERIFY(!startA.fits(otras));
        QVERIFY_DAO_ERROR(otras.addNew(startA), err::InvalidArgument);
        QVERIFY(!NewRowValues().fits(rs));
        rs.close();
        db.appendField("Altas", FieldDef("Mas", FieldType::Long));
        Recordset after = db.openTable("Altas");
        QVERIFY(!startA.fits(after));
        QVERIFY_DAO_ERROR(after.addNew(startA), err::InvalidArgument);
        QCOMPARE(after.editMode(), EditMode::None);
    }

    // Recordsets of one table share the statements of their new rows: rows added through two
    // at once each get their own values, and once a field is added to the table a recordset
    // opened after writes it with its default.
    void recordsetsOfATableAndItsDefinitions()
    {
        const QString path = m_dir.filePath("campos.mdb");
        QFile::remove(path);
        Database db = Database::create(path);
        db.createTable(TableDef("Campos")
                           .counter("IdCam")
                           .text("Cod", 6)
                           .field("Can", FieldType::Double)
                           .defaultValue(0)
                           .text("Obs", 10)
                           .index("IdCamKey", {"IdCam"}, Primary));
        {
            Recordset a = db.openTable("Campos");
            Recordset b = db.openTable("Campos");
            a.addNew();
            b.addNew();
            a["Cod"] = "A";
            b["Cod"] = "B";
            b["Obs"] = "bé";
            a.update();
            b.update();
            QCOMPARE(stored(path, a, a.lastModified().id),
                     QStringList({"text:'A'", "real:0.0", "null:NULL"}));
            QCOMPARE(stored(path, b, b.lastModified().id),
                     QStringList({"text:'B'", "real:0.0", "text:'bé'"}));
        }
        FieldDef added("Uds", FieldType::Long);
        added.defaultValue = 5;
        db.appendField("Campos", added);
        Recordset c = db.openTable("Campos");
        c.addNew();
        c["Cod"] = "C";
        c.update();
        QCOMPARE(stored(path, c, c.lastModified().id),
                 QStringList({"text:'C'", "real:0.0", "null:NULL", "integer:5"}));
    }

    // The rules on new rows hold for fields left to their defaults as for those set, and a
    // statement refused leaves the next row of the same fields written whole.
    void rulesOnNewRowsWithDefaults()
    {
        const QString path = m_dir.filePath("reglas.mdb");
        QFile::remove(path);
        Database db = Database::create(path);
        db.createTable(TableDef("Reglas")
                           .text("Cod", 6)
                           .required()
                           .text("Nom", 20)
                           .allowZeroLength(false)
                           .defaultValue(QString(""))
                           .text("Obl", 4)
                           .required()
                           .defaultValue(QString("O"))
                           .field("Can", FieldType::Double)
                           .defaultValue(0)
                           .index("CodKey", {"Cod"}, Primary));
        Recordset rs = db.openTable("Reglas");
        rs.addNew();
        QVERIFY_DAO_ERROR(rs.update(), err::RequiredNull);   // Cod: none set, no default
        rs["Cod"] = "A1";
        QVERIFY_DAO_ERROR(rs.update(), err::ZeroLengthNotAllowed); // Nom: its default ""
        rs["Nom"] = "Uno";
        rs.update();
        rs.addNew();
        rs["Cod"] = "a1";
        rs["Nom"] = "Dos";
        QVERIFY_DAO_ERROR(rs.update(), err::DuplicateKey);
        QCOMPARE(rs.editMode(), EditMode::Add);
        rs["Cod"] = "A2";
        rs.update();
        const Bookmark second = rs.lastModified();
        rs.addNew();
        rs["Cod"] = "A3";
        rs["Nom"] = "Tres";
        rs["Obl"] = QVariant();
        QVERIFY_DAO_ERROR(rs.update(), err::RequiredNull); // set to Null over a default
        rs.cancelUpdate();
        rs.addNew();
        rs["Cod"] = "A3";
        rs["Nom"] = "Tres";
        rs.update();
        QCOMPARE(stored(path, rs, rs.lastModified().id),
                 QStringList({"text:'A3'", "text:'Tres'", "text:'O'", "real:0.0"}));
        rs.setBookmark(second);
        QCOMPARE(rs.values(), QVariantList({"A2", "Dos", "O", 0.0}));
        QCOMPARE(db.openRecordset("SELECT count(*) AS n FROM Reglas")["n"].toInt(), 3);
    }

    // A value of each kind set on each field type: what the field shows at once, what the
    // file then holds (its storage class and value) and what a recordset opened afterwards
    // reads, for a new row and again for an edit of that row (the buffer then holds a value
    // of the same type), and the refusals with their numbers, the field left as it was.
    void everyValueSetStoredAndReadBack()
    {
        Database db = newDatabase(m_dir, "valores.mdb");
        const QString path = m_dir.filePath("valores.mdb");
        db.createTable(TableDef("Valores")
                           .counter("Id")
                           .field("Bol", FieldType::Boolean)
                           .field("Byt", FieldType::Byte)
                           .field("Ent", FieldType::Integer)
                           .field("Lng", FieldType::Long)
                           .field("Cur", FieldType::Currency)
                           .field("Sin", FieldType::Single)
                           .field("Dbl", FieldType::Double)
                           .field("Fec", FieldType::Date)
                           .text("Txt", 10)
                           .memo("Mem")
                           .field("Bin", FieldType::Binary, 8)
                           .index("IdKey", {"Id"}, Primary));

        const auto utc = [](const QDate &d, QTime t = QTime(0, 0)) {
            return QVariant(QDateTime(d, t, Qt::UTC));
        };
        const auto days = [](const QDate &d) {
            return QString::number(QDate(1899, 12, 30).daysTo(d));
        };
        QString longText;
        for (int i = 0; i < 25000; ++i)
            longText += QStringLiteral("añ€") + QString::fromUtf8("\xF0\x9F\x98\x80"); // 5 units
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

        struct Case {
            const char *field;
            QVariant value;
            int error;      // the number of the refusal, or 0
            QString type;   // typeof() in the file
            QString stored; // quote() of numbers; texts and blobs as they are
            QVariant read;  // as the field gives it, with its type
        };
        const Case cases[] = {
            {"Bol", true, 0, "integer", "-1", true},
            {"Bol", false, 0, "integer", "0", false},
            {"Bol", 5, 0, "integer", "-1", true},
            {"Bol", -1, 0, "integer", "-1", true},
            {"Bol", 0, 0, "integer", "0", false},
            {"Bol", 0.25, 0, "integer", "-1", true},
            {"Bol", QString("Verdadero"), 0, "integer", "-1", true},
            {"Bol", QString(" Sí "), 0, "integer", "-1", true},
            {"Bol", QString("no"), 0, "integer", "0", false},
            {"Bol", QString("quizá"), err::TypeConversion, {}, {}, {}},
            {"Byt", 200, 0, "integer", "200", 200},
            {"Byt", 256, err::NumericOverflow, {}, {}, {}},
            {"Ent", -32768, 0, "integer", "-32768", -32768},
            {"Ent", 40000, err::NumericOverflow, {}, {}, {}},
            {"Ent", 2.5, 0, "integer", "2", 2},
            {"Lng", 123456, 0, "integer", "123456", 123456},
            {"Lng", INT_MIN, 0, "integer", "-2147483648", INT_MIN},
            {"Lng", 3.5, 0, "integer", "4", 4},
            {"Lng", true, 0, "integer", "-1", -1},
            {"Lng", qlonglong(1) << 40, err::NumericOverflow, {}, {}, {}},
            {"Cur", 1.23456, 0, "real", "1.2346", 1.2346},
            {"Cur", 7, 0, "integer", "7", 7.0},
            {"Sin", 0.1, 0, "real", "1.00000001490116119384e-01", float(0.1)},
            {"Sin", 3, 0, "integer", "3", float(3)},
            {"Sin", 16777217, 0, "integer", "16777216", float(16777216)},
            {"Sin", -2.5, 0, "real", "-2.5", float(-2.5)},
            {"Sin", 1e39, err::NumericOverflow, {}, {}, {}},
            {"Sin", -1e39, err::NumericOverflow, {}, {}, {}},
            {"Dbl", 0.1, 0, "real", "0.1", 0.1},
            {"Dbl", 7, 0, "real", "7.0", 7.0},
            {"Dbl", qlonglong(5), 0, "real", "5.0", 5.0},
            {"Dbl", QString("1,5"), 0, "real", "1.5", 1.5},
            {"Dbl", QString("x"), err::TypeConversion, {}, {}, {}},
            {"Fec", QDate(2024, 2, 29), 0, "integer", days(QDate(2024, 2, 29)), utc(QDate(2024, 2, 29))},
            {"Fec", QDate(1899, 12, 29), 0, "integer", "-1", utc(QDate(1899, 12, 29))},
            {"Fec", QDate(100, 1, 1), 0, "integer", days(QDate(100, 1, 1)), utc(QDate(100, 1, 1))},
            {"Fec", QDate(), 0, "integer", "0", utc(QDate(1899, 12, 30))},
            {"Fec", QDateTime(QDate(2024, 1, 1), QTime(12, 0)), 0, "real", "45292.5",
             utc(QDate(2024, 1, 1), QTime(12, 0))},
            {"Fec", QString("31/12/2023"), 0, "integer", "45291", utc(QDate(2023, 12, 31))},
            {"Txt", QString(""), 0, "text", "", QString("")},
            {"Txt", QString("abc"), 0, "text", "abc", QString("abc")},
            {"Txt", QString("0123456789"), 0, "text", "0123456789", QString("0123456789")},
            {"Txt", QString("01234567890"), err::FieldTooSmall, {}, {}, {}},
            {"Txt", QString("ñáéíóúüÑ€x"), 0, "text", "ñáéíóúüÑ€x", QString("ñáéíóúüÑ€x")},
            {"Txt", emoji.repeated(5), 0, "text", emoji.repeated(5), emoji.repeated(5)},
            {"Txt", emoji.repeated(6), err::FieldTooSmall, {}, {}, {}},
            {"Txt", QString::fromUtf8("a\0b", 3), 0, "text", QString::fromUtf8("a\0b", 3), QString::fromUtf8("a\0b", 3)},
            {"Txt", 42, 0, "text", "42", QString("42")},
            {"Txt", 2.5, 0, "text", "2,5", QString("2,5")},
            {"Txt", true, 0, "text", "Verdadero", QString("Verdadero")},
            {"Txt", QDate(2024, 3, 1), 0, "text", "01/03/2024", QString("01/03/2024")},
            {"Txt", QVariant(), 0, "null", "NULL", QVariant()},
            {"Mem", QString(""), 0, "text", "", QString("")},
            {"Mem", longText, 0, "text", longText, longText},
            {"Mem", QString::fromUtf8("x\0y", 3), 0, "text", QString::fromUtf8("x\0y", 3), QString::fromUtf8("x\0y", 3)},
            {"Bin", QByteArray("\x00\x01", 2), 0, "blob", QString::fromUtf8("\x00\x01", 2),
             QByteArray("\x00\x01", 2)},
            {"Bin", QByteArray(9, 'x'), err::FieldTooSmall, {}, {}, {}},
        };

        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        // The column as the file holds it: its storage class and its value, texts and blobs
        // as their bytes.
        const auto inFile = [raw](const char *field, qint64 id) {
            const QByteArray sql = QByteArray("SELECT typeof(") + field + "), quote(" + field +
                                   "), CAST(" + field + " AS BLOB) FROM Valores WHERE Id = ?";
            sqlite3_stmt *s = nullptr;
            QStringList got;
            if (sqlite3_prepare_v2(raw, sql.constData(), -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, id);
                if (sqlite3_step(s) == SQLITE_ROW) {
                    const QString type = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
                    got << type;
                    if (type == QLatin1String("text") || type == QLatin1String("blob"))
                        got << QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(s, 2)),
                                                 sqlite3_column_bytes(s, 2));
                    else
                        got << QString::fromUtf8(
                            reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
                }
            }
            sqlite3_finalize(s);
            return got;
        };
        const auto sameRead = [](const QVariant &got, const QVariant &want) {
            return got.typeId() == want.typeId() && got == want;
        };

        Recordset rs = db.openTable("Valores");
        Recordset other = db.openTable("Valores");
        for (const Case &c : cases) {
            const QByteArray where = QByteArray(c.field) + " <- " + c.value.typeName() + " " +
                                     c.value.toString().left(20).toUtf8();
            rs.addNew();
            const QVariant before = rs.value(c.field);
            if (c.error) {
                QVERIFY_DAO_ERROR(rs.setValue(c.field, c.value), c.error);
                QVERIFY2(sameRead(rs.value(c.field), before), where.constData());
                rs.cancelUpdate();
                continue;
            }
            // Twice: set on the new row, then on an edit of it, over the value read back.
            for (int pass = 0; pass < 2; ++pass) try {
                rs.setValue(c.field, c.value);
                QVERIFY2(sameRead(rs.value(c.field), c.read), where.constData());
                rs.update();
                const qint64 id = rs.lastModified().id;
                QCOMPARE(inFile(c.field, id), QStringList({c.type, c.stored}));
                other.setBookmark(Bookmark::of(id));
                QVERIFY2(sameRead(other.value(c.field), c.read), where.constData());
                if (pass == 0) {
                    rs.setBookmark(Bookmark::of(id));
                    QVERIFY2(sameRead(rs.value(c.field), c.read), where.constData());
                    rs.edit();
                }
            } catch (const DaoError &e) {
                QFAIL((where + ": " + e.description().toUtf8()).constData());
            }
        }
        sqlite3_close(raw);
    }
};

QTEST_GUILESS_MAIN(NewRowsTest)
#include "test_new_rows.moc"
