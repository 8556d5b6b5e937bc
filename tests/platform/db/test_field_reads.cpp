// Field::toString/toDouble/toLong/toBool/isNull read the window's cells directly where they can;
// whatever they give must be what the same conversions of Field::value() give, for every kind
// of field and every way a value can be stored, and they must fail the same way.

#include "DaoTestUtil.h"

#include <bit>
#include <cmath>

using namespace dao;

namespace {

// The conversions as made from the QVariant a field reads as.
struct Read {
    bool null;
    QString text;
    double number;
    qint64 whole;
    bool flag;
};

Read fromValue(const QVariant &v)
{
    Read r{v.isNull(), {}, 0, 0, false};
    if (v.isNull())
        return r;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        r.text = QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    else if (v.typeId() == QMetaType::QDateTime)
        r.text = v.toDateTime().time() == QTime(0, 0)
                     ? v.toDateTime().toString(QStringLiteral("dd/MM/yyyy"))
                     : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    else
        r.text = v.toString();
    if (v.typeId() == QMetaType::Bool)
        r.number = v.toBool() ? kTrue : 0;
    else if (v.typeId() == QMetaType::QDateTime)
        r.number = toOleDate(v.toDateTime());
    else
        r.number = v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        r.whole = v.toBool() ? kTrue : 0;
    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        r.whole = dao::wholeNumberOf(v.toDouble());
    else
        r.whole = v.toLongLong();
    r.flag = v.typeId() == QMetaType::QString
                 ? !v.toString().isEmpty() && v.toString() != QLatin1String("0")
                 : v.toDouble() != 0;
    return r;
}

Read fromField(const Field &f)
{
    return Read{f.isNull(), f.toString(), f.toDouble(), f.toLong(), f.toBool()};
}

// Exactly equal: the same bits of every number, a null text only for a null text.
bool same(const Read &a, const Read &b, QString *why)
{
    QStringList d;
    if (a.null != b.null)
        d << QStringLiteral("isNull %1/%2").arg(a.null).arg(b.null);
    if (a.text != b.text || a.text.isNull() != b.text.isNull())
        d << QStringLiteral("toString '%1'/'%2'").arg(a.text, b.text);
    if (std::bit_cast<quint64>(a.number) != std::bit_cast<quint64>(b.number))
        d << QStringLiteral("toDouble %1/%2").arg(a.number, 0, 'g', 17).arg(b.number, 0, 'g', 17);
    if (a.whole != b.whole)
        d << QStringLiteral("toLong %1/%2").arg(a.whole).arg(b.whole);
    if (a.flag != b.flag)
        d << QStringLiteral("toBool %1/%2").arg(a.flag).arg(b.flag);
    *why = d.join(QStringLiteral("; "));
    return d.isEmpty();
}

TableDef kindsDef()
{
    return TableDef(QStringLiteral("Tipos"))
        .counter("Id")
        .text("Txt", 20)
        .memo("Mem")
        .field("Num", FieldType::Long)
        .field("Ent", FieldType::Integer)
        .field("Byt", FieldType::Byte)
        .field("Dbl", FieldType::Double)
        .field("Cur", FieldType::Currency)
        .field("Sng", FieldType::Single)
        .field("Fec", FieldType::Date)
        .field("SiN", FieldType::Boolean)
        .index("IdKey", {"Id"}, Primary)
        .index("TxtKey", {"Txt"});
}

// Every way a value reaches a cell: as the layer writes it, and as SQL stores what it is given
// (a text in a number field, a real in a whole-number field, a day number with a time).
const char *const kRows[] = {
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
    "'abc', 'Año ñandú €', 12, -3, 255, 2.5, 12.3456, 0.1, 45000, -1",
    "'', '', 0, 0, 0, 0, 0, 0, 0, 0",
    "'0', '00', -2147483649, 32767, 1, -0.5, 1e300, 3.4e39, 45000.5, 1",
    "'Ñ', X'EFBBBF', 2.5, 3.5, -1.5, -0.0, -7, 1e-50, 45000.99999999999, 2",
    "' 12,5', '12.5', 4.0, -2.5, 9e18, 123456789012.125, -0.000001, -1.25, -1.25, 0.0",
    "'x', 'y', 'abc', '7', '', '12,5', 'x1', 'medio', '05/03/2024', 'si'",
    "'z', 'w', 3000000000, 1e19, -1e300, 9e999, -9e999, 1.5, '31/12/99', 0.5",
    "'v', 'u', -0.5, 0.49, 0.5, 1.0, 2.0, -0.0, 'no es fecha', -0.0",
    "'t', 's', 9007199254740993, -1, 0, 9007199254740993, 3, 16777217, -0.5, 3",
    "'q', 'p', 1, 1, 1, 1, 1, 1, 3000000000, 1",
    "'o', 'n', 1, 1, 1, 1, 1, 1, -45000, 1",
};

} // namespace

class FieldReadsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Database m_db;

    void checkRow(const Recordset &rs, const QString &where)
    {
        // Each field read first (nothing asked yet: through value()), then again (the cell).
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < rs.fieldCount(); ++i) {
                const Read got = fromField(rs[i]);
                const Read want = fromValue(rs[i].value());
                QString why;
                QVERIFY2(same(got, want, &why),
                         qPrintable(QStringLiteral("%1, %2, pass %3: %4")
                                        .arg(where, rs.fieldDef(i).name)
                                        .arg(pass)
                                        .arg(why)));
                checkReadText(rs[i], got.text,
                              QStringLiteral("%1, %2, pass %3")
                                  .arg(where, rs.fieldDef(i).name)
                                  .arg(pass));
            }
    }

    // readText gives what toString gives whatever the text it is handed held before: nothing,
    // an empty text, the very text, one of its length that differs, the same letters in
    // another case, the text with an accent or a character more.
    static void checkReadText(const Field &f, const QString &want, const QString &where)
    {
        QString otherCase = want.toUpper() == want ? want.toLower() : want.toUpper();
        QString accented = want;
        if (!accented.isEmpty())
            accented[0] = QChar(0xE1);
        const QString befores[] = {QString(),         QStringLiteral(""), want,
                                   QString(want.size(), u'x'),       otherCase,
                                   accented,          want + u'a'};
        for (const QString &before : befores) {
            QString s = before;
            f.readText(s);
            QVERIFY2(s == want && s.isNull() == want.isNull(),
                     qPrintable(QStringLiteral("%1: readText over '%2' gave '%3' for '%4'")
                                    .arg(where, before, s, want)));
        }
    }

private slots:
    void init()
    {
        m_db = newDatabase(m_dir);
        m_db.createTable(kindsDef());
        for (const char *row : kRows)
            m_db.execute(QStringLiteral("INSERT INTO Tipos (Txt, Mem, Num, Ent, Byt, Dbl, Cur, "
                                        "Sng, Fec, SiN) VALUES (%1)")
                             .arg(QString::fromUtf8(row)));
    }
    void cleanup()
    {
        m_db.close();
        QFile::remove(m_dir.filePath("gesvornw.mdb"));
    }

    void everyKindReadsAsItsValue_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("type");
        QTest::newRow("table") << QStringLiteral("Tipos") << int(RecordsetType::Table);
        QTest::newRow("dynaset") << QStringLiteral("SELECT * FROM Tipos ORDER BY Id")
                                 << int(RecordsetType::Dynaset);
        QTest::newRow("snapshot") << QStringLiteral("SELECT * FROM Tipos ORDER BY Id")
                                  << int(RecordsetType::Snapshot);
        // Computed columns: each value keeps the type it comes with.
        QTest::newRow("computed")
            << QStringLiteral("SELECT Id, Num * 2 AS Dob, Txt & '' AS Cat, 2.5 AS Re, 7 AS Siete, "
                              "NULL AS Nada, '' AS Vac, '0' AS Cero, Fec + 0 AS Dia FROM Tipos "
                              "ORDER BY Id")
            << int(RecordsetType::Snapshot);
    }
    void everyKindReadsAsItsValue()
    {
        QFETCH(QString, source);
        QFETCH(int, type);
        Recordset rs = m_db.openRecordset(source, RecordsetType(type));
        int n = 0;
        for (; !rs.eof(); rs.moveNext(), ++n)
            checkRow(rs, QStringLiteral("row %1").arg(n));
        QCOMPARE(n, int(std::size(kRows)));
    }

    // The edit buffer (changed fields and those left as read), a new row's defaults, and the
    // columns a walk had not read yet.
    void buffersAndColumnsReadLater()
    {
        Recordset rs = m_db.openTable("Tipos");
        rs.setIndex("IdKey");
        rs.seek(">=", 1);
        rs.edit();
        rs["Num"] = 8;
        rs["Txt"] = QStringLiteral("ñu");
        rs["Fec"] = QDateTime(QDate(2024, 2, 29), QTime(10, 30, 15));
        rs["SiN"] = true;
        checkRow(rs, "edit");
        rs.cancelUpdate();
        rs.addNew();
        checkRow(rs, "addNew");
        rs["Dbl"] = 1.25;
        rs["Cur"] = QString("3,5");
        checkRow(rs, "addNew with values");
        rs.cancelUpdate();

        // A walk reading one column reads on with that one (and the index's) only; another
        // column read first through a converting read comes whole from the file.
        for (int i = 0; i < 40; ++i)
            m_db.execute(QStringLiteral("INSERT INTO Tipos (Txt, Num, Dbl, Fec, SiN) VALUES "
                                        "('r%1', %1, %1.5, 45000.25, %2)")
                             .arg(i)
                             .arg(i % 2 ? -1 : 0));
        Recordset walk = m_db.openTable("Tipos");
        walk.setIndex("IdKey");
        walk.seek(">=", 1);
        qint64 sum = 0;
        for (int n = 0; n < 45; ++n) {
            sum += walk["Num"].toLong();
            walk.moveNext();
        }
        QVERIFY(!walk.eof());
        QVERIFY(sum != 0);
        Recordset fresh = m_db.openTable("Tipos");
        fresh.setBookmark(walk.bookmark());
        for (int i = 0; i < fresh.fieldCount(); ++i) {
            QString why;
            QVERIFY2(same(fromField(walk[i]), fromValue(fresh[i].value()), &why),
                     qPrintable(fresh.fieldDef(i).name + ": " + why));
        }
    }

    // A text cell equal to the text handed in leaves it as it is (still shared with its other
    // holders); any other text, even one the collation takes as equal, replaces it.
    void readTextKeepsTheTextItHolds()
    {
        m_db.execute(QStringLiteral("INSERT INTO Tipos (Txt, Mem) VALUES ('A1', 'Ñandú'), "
                                    "('a1', 'Ñandú'), ('A1 ', 'Ñandu')"));
        Recordset rs = m_db.openRecordset(
            QStringLiteral("SELECT Txt, Mem FROM Tipos WHERE Txt LIKE 'A1*' ORDER BY Id"),
            RecordsetType::Snapshot);
        const Field txt = rs.field(0), mem = rs.field(1);
        QString held = txt.toString();
        const QString other = held;
        txt.readText(held);
        QCOMPARE(held, QStringLiteral("A1"));
        QVERIFY(held.constData() == other.constData());
        struct Step {
            const char *txt, *mem;
        };
        const Step steps[] = {{"a1", "Ñandú"}, {"A1 ", "Ñandu"}};
        QString accented = mem.toString();
        for (const Step &step : steps) {
            rs.moveNext();
            txt.readText(held);
            mem.readText(accented);
            QCOMPARE(held, QString::fromUtf8(step.txt));
            QCOMPARE(accented, QString::fromUtf8(step.mem));
        }
    }

    // The errors a read raises without a row to read: the same for every reader.
    void readsWithoutARowFailAsValueDoes()
    {
        Recordset rs = m_db.openTable("Tipos");
        rs.setIndex("IdKey");
        rs.seek("=", 2);
        QCOMPARE(rs["Num"].toLong(), 12);
        const Field num = rs["Num"];
        const Field txt = rs["Txt"];
        rs.remove();
        QString kept = QStringLiteral("kept");
        for (const Field &f : {num, txt}) {
            QVERIFY_DAO_ERROR(f.readText(kept), err::RecordDeleted);
            QCOMPARE(kept, QStringLiteral("kept"));
            QVERIFY_DAO_ERROR(f.toString(), err::RecordDeleted);
            QVERIFY_DAO_ERROR(f.toDouble(), err::RecordDeleted);
            QVERIFY_DAO_ERROR(f.toLong(), err::RecordDeleted);
            QVERIFY_DAO_ERROR(f.toBool(), err::RecordDeleted);
            QVERIFY_DAO_ERROR(f.isNull(), err::RecordDeleted);
        }
        rs.moveLast();
        rs.moveNext();
        QVERIFY(rs.eof());
        for (const Field &f : {num, txt}) {
            QVERIFY_DAO_ERROR(f.readText(kept), err::NoCurrentRecord);
            QVERIFY_DAO_ERROR(f.toString(), err::NoCurrentRecord);
            QVERIFY_DAO_ERROR(f.toDouble(), err::NoCurrentRecord);
            QVERIFY_DAO_ERROR(f.toLong(), err::NoCurrentRecord);
            QVERIFY_DAO_ERROR(f.toBool(), err::NoCurrentRecord);
            QVERIFY_DAO_ERROR(f.isNull(), err::NoCurrentRecord);
        }
        rs.seek("=", 3);
        QVERIFY(!rs.noMatch());
        QCOMPARE(num.toLong(), 0);
        rs.close();
        QVERIFY_DAO_ERROR(num.toString(), err::ObjectInvalid);
        QVERIFY_DAO_ERROR(txt.toBool(), err::ObjectInvalid);
    }

    // The day number a stored date reads back as, without the date in between.
    void dayNumbersAsRead()
    {
        const double days[] = {0, -0.0, 1, -1, 45000, 45000.5, 45000.99999999999, 45000.0000000001,
                               -1.25, -0.5, -0.99999999999, 2958465.99999, -657434.5,
                               1.0 / 3.0, 1e8, 9.99e8, 1e9, -1e12, 1e300, INFINITY};
        for (const double d : days) {
            const double want = toOleDate(fromOleDate(d));
            QVERIFY2(std::bit_cast<quint64>(oleDateAsRead(d)) == std::bit_cast<quint64>(want),
                     qPrintable(QStringLiteral("%1: %2 / %3")
                                    .arg(d, 0, 'g', 17)
                                    .arg(oleDateAsRead(d), 0, 'g', 17)
                                    .arg(want, 0, 'g', 17)));
        }
    }

    // Texts of every length around the eight-byte steps of the ASCII check, with a character
    // beyond ASCII (two, three and four bytes in UTF-8) at the start, inside a step, at its
    // edge and at the end, read back through value() and toString(), by a seek, a walk and
    // a query, exactly as written.
    void textsReadAsWritten()
    {
        m_db.createTable(TableDef(QStringLiteral("Textos"))
                             .counter("Id")
                             .memo("Txt")
                             .index("IdKey", {"Id"}, Primary));
        QStringList texts{QString(""), QStringLiteral("\x7f"), QStringLiteral("~ \x01\t")};
        const QString ascii = QStringLiteral("K00042 Movimiento 12345-abcdefghij");
        const QString others[] = {QStringLiteral("ñ"), QStringLiteral("€"),
                                  QString::fromUcs4(U"\U0001F600", 1), QString(QChar(0xFF)),
                                  QString(QChar(0x80))};
        for (int n = 1; n <= 33; ++n) {
            const QString plain = ascii.left(n);
            texts << plain;
            for (const QString &o : others)
                for (const int at : {0, n / 2, 7, 8, n - 1})
                    if (at >= 0 && at < n)
                        texts << QString(plain).replace(at, 1, o);
        }
        texts.removeDuplicates();
        for (const QString &t : std::as_const(texts))
            m_db.execute(QStringLiteral("INSERT INTO Textos (Txt) VALUES (?)"), {t});

        const auto check = [&](const Recordset &rs, int i, const char *how) {
            const QVariant v = rs.value(1);
            const QString &want = texts[i];
            const QString where = QStringLiteral("%1, text %2 (%3)").arg(QLatin1String(how)).arg(i).arg(want);
            QVERIFY2(v.typeId() == QMetaType::QString, qPrintable(where));
            QVERIFY2(v.toString() == want && !v.toString().isNull(), qPrintable(where));
            QVERIFY2(rs["Txt"].toString() == want && !rs["Txt"].toString().isNull(),
                     qPrintable(where));
        };
        Recordset walk = m_db.openTable("Textos");
        walk.setIndex("IdKey");
        walk.seek(">=", 1);
        for (int i = 0; i < texts.size(); ++i, walk.moveNext())
            check(walk, i, "walk");
        QVERIFY(walk.eof());
        Recordset seek = m_db.openTable("Textos");
        seek.setIndex("IdKey");
        for (int i = texts.size() - 1; i >= 0; --i) {
            seek.seek("=", i + 1);
            QVERIFY(!seek.noMatch());
            check(seek, i, "seek");
        }
        Recordset query = m_db.openRecordset(QStringLiteral("SELECT Id, Txt FROM Textos ORDER BY Id"),
                                             RecordsetType::Snapshot);
        for (int i = 0; i < texts.size(); ++i, query.moveNext())
            check(query, i, "query");
        QVERIFY(query.eof());
    }
};

QTEST_GUILESS_MAIN(FieldReadsTest)
#include "test_field_reads.moc"
