#include "platform/vb/Format.h"

#include <QtTest>

using namespace vb;

class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("importe 2") << 1234.5 << "####,###,###,##0.00" << "1.234,50";
        QTest::newRow("zero") << 0.0 << "####,###,###,##0.00" << "0,00";
        QTest::newRow("millions") << -1234567.891 << "####,###,###,##0.00" << "-1.234.567,89";
        QTest::newRow("pct") << 0.5 << "##0.00" << "0,50";
        QTest::newRow("six") << 1.0 / 3 << "#####,##0.000000" << "0,333333";
        QTest::newRow("pad zeros") << -3.0 << "0000" << "-0003";
        QTest::newRow("round half up") << 2.675 << "0.00" << "2,68";
        QTest::newRow("round 1.005") << 1.005 << "0.00" << "1,01";
        QTest::newRow("neg zero") << -0.001 << "0.00" << "0,00";
        QTest::newRow("no decimals") << 1234567.0 << "####,###,###,##0" << "1.234.567";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, fmt);
        QFETCH(QString, expected);
        QCOMPARE(Format(value, fmt), expected);
    }

    void dates()
    {
        const QDate d(2024, 3, 7);
        QCOMPARE(Format(d, "dd/mm/yy"), QString("07/03/24"));
        QCOMPARE(Format(d, "dd/MM/yyyy"), QString("07/03/2024"));
        QCOMPARE(Format(d, "yyyy-mm-dd"), QString("2024-03-07"));
        QCOMPARE(fechaDesdeTexto("07/03/24"), d);
        QCOMPARE(fechaDesdeTexto("01/01/30"), QDate(1930, 1, 1));
        QCOMPARE(fechaDesdeTexto("31/12/29"), QDate(2029, 12, 31));
        QVERIFY(!fechaDesdeTexto("31/02/24").isValid());
    }

    void val()
    {
        QCOMPARE(Val(" 12.5abc"), 12.5);
        QCOMPARE(Val("1,5"), 1.0);
        QCOMPARE(Val(""), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "test_format.moc"
