/*
 * Checks the number, date and text functions of namespace vb against fixed expected texts and
 * values, using Qt Test. Most checks are table driven: a slot whose name ends in _data fills rows,
 * and the slot of the same name without that ending runs once per row and reads the columns back
 * with QFETCH. Formatting and parsing are tested apart and then against each other, so that what
 * is shown can be read back. The last part compares two ways of writing the same format over many
 * generated values.
 */
#include "platform/vb/Format.h"
#include "platform/vb/FormatoNumero.h"

#include <QtTest>

#include <climits>
#include <limits>

using namespace vb;

// QtTest finds the tests through the meta-object, so a new one must stand under private slots. A
// table is tied to its test by name alone: numbers_data feeds numbers, and renaming just one of
// the two breaks the link.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this slot once, before the first test. With US English as the default, code
    // leaning on the default locale would write 1,234.50 and fail the rows that expect 1.234,50.
    void initTestCase()
    {
        // The Spanish separators must not depend on the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Values go into a row in the order of the addColumn calls, and each must have the column's
    // exact type: a whole number is written 0.0 or 5.0 because an int is refused for a double
    // column. Plain literals are accepted for the QString columns.
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("expected");
        // The display formats chosen by decimals, and the two fixed ones.
        const double v = 1234567.891;
        // The ten formats by decimals are each 16 characters wide, so every added decimal costs
        // room on the left. The value has seven integer digits while the last two formats have
        // places for six and five, which shows that surplus digits are kept and still grouped.
        QTest::newRow("0 dec") << v << "####,###,###,##0" << "1.234.568";
        QTest::newRow("1 dec") << v << "##,###,###,##0.0" << "1.234.567,9";
        QTest::newRow("2 dec") << v << "#,###,###,##0.00" << "1.234.567,89";
        QTest::newRow("3 dec") << v << "####,###,##0.000" << "1.234.567,891";
        QTest::newRow("4 dec") << v << "###,###,##0.0000" << "1.234.567,8910";
        QTest::newRow("5 dec") << v << "##,###,##0.00000" << "1.234.567,89100";
        QTest::newRow("6 dec") << v << "#,###,##0.000000" << "1.234.567,891000";
        QTest::newRow("7 dec") << v << "####,##0.0000000" << "1.234.567,8910000";
        QTest::newRow("8 dec") << v << "###,##0.00000000" << "1.234.567,89100000";
        QTest::newRow("9 dec") << v << "##,##0.000000000" << "1.234.567,891000000";
        QTest::newRow("six fixed") << 1.0 / 3 << "#####,##0.000000" << "0,333333";
        QTest::newRow("percent fmt") << 0.5 << "##0.00" << "0,50";
        // Without a comma in the format there are no thousands points, and the fourth integer
        // digit is written although there are three places.
        QTest::newRow("percent fmt big") << 1234.5 << "##0.00" << "1234,50";
        QTest::newRow("zero 2 dec") << 0.0 << "#,###,###,##0.00" << "0,00";
        QTest::newRow("zero 0 dec") << 0.0 << "####,###,###,##0" << "0";
        QTest::newRow("small") << 7.5 << "#,###,###,##0.00" << "7,50";
        // Rounding carries 999.999 to 1000.00 and adds a digit, so grouping has to work on the
        // rounded digits, not on the original three.
        QTest::newRow("hundreds") << 999.999 << "#,###,###,##0.00" << "1.000,00";
        QTest::newRow("negative") << -1234.5 << "#,###,###,##0.00" << "-1.234,50";
        QTest::newRow("more digits than places") << 12345678901234.0 << "####,###,###,##0"
                                                 << "12.345.678.901.234";
        // Rounding: half away from zero on the decimal value, not on the binary one.
        QTest::newRow("2.675") << 2.675 << "0.00" << "2,68";
        // The nearest double lies just below 1.005, at about 1.00499999999999989, and would go
        // down to 1,00 if its binary value were rounded. Taken as the decimal 1.005 it is a tie
        // and goes up.
        QTest::newRow("1.005") << 1.005 << "0.00" << "1,01";
        QTest::newRow("12.345") << 12.345 << "##0.00" << "12,35";
        QTest::newRow("-2.5 to int") << -2.5 << "0" << "-3";
        QTest::newRow("0.5 to int") << 0.5 << "####,###,###,##0" << "1";
        // The sum is 0.30000000000000004 as a double; nine decimals must not let that tail
        // through.
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.000000000" << "0,300000000";
        // A value that rounds to zero is shown without sign.
        QTest::newRow("no minus zero") << -0.001 << "0.00" << "0,00";
        QTest::newRow("no minus zero int") << -0.4 << "####,###,###,##0" << "0";
        // Other pieces of the format language.
        QTest::newRow("leading zeros") << -3.0 << "0000" << "-0003";
        // A # place writes nothing for a missing digit, so the zero before the comma disappears.
        // In the next row no decimals remain and the comma goes with them.
        QTest::newRow("hash only") << 0.5 << "#.##" << ",5";
        QTest::newRow("hash drops point") << 5.0 << "#.##" << "5";
        // Digits fill the places from the right and the literals keep their position among them.
        // With 5 in 00-00 the empty places become zeros and the dash stays, giving 00-05.
        QTest::newRow("literals between digits") << 123456.0 << "00-00-00" << "12-34-56";
        QTest::newRow("literal short") << 5.0 << "00-00" << "00-05";
        QTest::newRow("quoted literal") << 5.0 << "\"Total: \"0" << "Total: 5";
        QTest::newRow("escaped literal") << 5.0 << "0\\x" << "5x";
        QTest::newRow("percent sign") << 0.256 << "0.0%" << "25,6%";
        // A second section takes over negative values and writes its own sign marks, so no minus
        // is added in front of the parentheses.
        QTest::newRow("negative section") << -5.0 << "0.00;(0.00)" << "(5,00)";
        // With three sections the third one serves zero; 4 in the same format uses the first.
        QTest::newRow("zero section") << 0.0 << "0;-0;\"cero\"" << "cero";
        QTest::newRow("positive of 3") << 4.0 << "0;-0;\"cero\"" << "4";
        QTest::newRow("exp") << 12345.0 << "0.00E+00" << "1,23E+04";
        QTest::newRow("exp small") << 0.00012345 << "0.00E+00" << "1,23E-04";
        // 9.999 rounds to 10.00 at two decimals, which is one integer digit too many, so the
        // mantissa becomes 1,00 and the exponent rises by one.
        QTest::newRow("exp carry") << 9.999 << "0.00E+00" << "1,00E+01";
        QTest::newRow("general") << 1234.5 << "" << "1234,5";
        // The empty format also hides the binary tail of the sum; it shows at most 15 significant
        // digits, as the tiniest general row further down confirms.
        QTest::newRow("general float") << 0.1 + 0.2 << "" << "0,3";
        QTest::newRow("general neg") << -0.25 << "" << "-0,25";
        // Without a format, a number this large switches to exponent form instead of writing out
        // its zeros.
        QTest::newRow("general big") << 1e20 << "" << "1E+20";
        QTest::newRow("General Number") << 1234.5 << "General Number" << "1234,5";
        QTest::newRow("Standard") << 1234.5 << "Standard" << "1.234,50";
        QTest::newRow("Fixed") << -2.5 << "Fixed" << "-2,50";
        QTest::newRow("Percent") << 0.5 << "Percent" << "50,00%";
        QTest::newRow("Currency") << 1234.5 << "Currency" << "1.234,50 €";
        QTest::newRow("Yes/No") << 1.0 << "Yes/No" << "Sí";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, fmt);
        QFETCH(QString, expected);
        QCOMPARE(Format(value, fmt), expected);
    }

    // Covers the overloads for integers, float and text, which the double table cannot reach.
    void integersAndText()
    {
        QCOMPARE(Str(1234.5), QString("1234,5"));
        QCOMPARE(Str(-0.25), QString("-0,25"));
        QCOMPARE(Format(42, "000000"), QString("000042"));
        QCOMPARE(Format(42L, "#,##0"), QString("42"));
        QCOMPARE(Format(quint16(1500), "#,##0"), QString("1.500"));
        QCOMPARE(Format(1.5f, "0.0"), QString("1,5"));
        // This is 2^53 + 1, which a double cannot hold: going through one would print
        // 9007199254740992. Integers therefore need a path of their own.
        QCOMPARE(Format(qlonglong(9007199254740993LL)), QString("9007199254740993"));
        // Fixed-width text.
        QCOMPARE(Format(QString("12"), "@@@@@"), QString("   12"));
        // The exclamation mark fills the places from the left, so the blanks end up on the right
        // instead of in front.
        QCOMPARE(Format(QString("12"), "!@@@@@"), QString("12   "));
        // Text longer than its places is kept whole, not cut.
        QCOMPARE(Format(QString("123456"), "@@@"), QString("123456"));
        // An & place with no character writes nothing, whereas an @ place writes a blank.
        QCOMPARE(Format(QString("12"), "&&&&"), QString("12"));
        QCOMPARE(Format(QString("abc"), ">"), QString("ABC"));
        QCOMPARE(Format(QString("ABC"), "<"), QString("abc"));
        QCOMPARE(Format(QString("1234567"), "@@@-@@@@"), QString("123-4567"));
        // Text holding a number is formatted as the number.
        QCOMPARE(Format(QString("1.234,5"), "#,##0.00"), QString("1.234,50"));
        // Text that is not a number comes back unchanged, even under a numeric format.
        QCOMPARE(Format(QString("no"), "0.00"), QString("no"));
    }

    void dates_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("expected");
        // Day, month, hour, minute and second all differ, so a mix-up between fields changes the
        // text. The day and month are below ten to show the difference between d and dd.
        const QDateTime t(QDate(2024, 3, 7), QTime(14, 5, 9));
        QTest::newRow("dd/mm/yy") << t << "dd/mm/yy" << "07/03/24";
        QTest::newRow("dd/MM/yy") << t << "dd/MM/yy" << "07/03/24";
        QTest::newRow("dd/MM/yyyy") << t << "dd/MM/yyyy" << "07/03/2024";
        QTest::newRow("yyyy-mm-dd") << t << "yyyy-mm-dd" << "2024-03-07";
        QTest::newRow("d/m/yy") << t << "d/m/yy" << "7/3/24";
        QTest::newRow("yyyymmdd") << t << "yyyymmdd" << "20240307";
        QTest::newRow("long") << t << "dddd, d \"de\" mmmm \"de\" yyyy"
                              << "jueves, 7 de marzo de 2024";
        QTest::newRow("calendar caption") << t << "mmmm, yyyy" << "marzo, 2024";
        QTest::newRow("short names") << t << "ddd mmm" << "jue mar";
        // mm means the month after dd/ but the minutes after hh:, so the meaning depends on the
        // field before it: 03 in the first place and 05 in the second.
        QTest::newRow("minutes after hours") << t << "dd/mm/yyyy hh:mm:ss" << "07/03/2024 14:05:09";
        QTest::newRow("hh:nn") << t << "hh:nn" << "14:05";
        QTest::newRow("HH:mm") << t << "HH:mm" << "14:05";
        // The AM/PM mark turns h into a twelve-hour clock, so 14 becomes 2.
        QTest::newRow("am/pm") << t << "h:nn AM/PM" << "2:05 PM";
        QTest::newRow("general") << t << "" << "07/03/2024 14:05:09";
        // At midnight the empty format leaves the time out altogether.
        QTest::newRow("general midnight") << QDateTime(QDate(2024, 3, 7), QTime(0, 0)) << ""
                                          << "07/03/2024";
        QTest::newRow("Short Date") << t << "Short Date" << "07/03/2024";
        QTest::newRow("escaped") << t << "dd\\/mm" << "07/03";
        QTest::newRow("year 2000") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << "dd/mm/yy"
                                   << "01/01/00";
    }
    void dates()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, fmt);
        QFETCH(QString, expected);
        QCOMPARE(Format(when, fmt), expected);
        // A midnight row with a format must give the same text through the QDate overload. Among
        // the rows above only the year 2000 one meets both conditions.
        if (when.time() == QTime(0, 0) && !fmt.isEmpty())
            QCOMPARE(Format(when.date(), fmt), expected);
    }

    // Invalid dates give empty text rather than a placeholder. A null QString equals an empty one
    // here, so the check does not tell them apart.
    void invalidDatesFormatEmpty()
    {
        QCOMPARE(Format(QDate(), "dd/mm/yy"), QString());
        QCOMPARE(Format(QDateTime(), "dd/mm/yy"), QString());
        QCOMPARE(Format(QDate(2024, 3, 7)), QString("07/03/2024"));
        QCOMPARE(fechaCorta(QDate(2024, 3, 7)), QString("07/03/24"));
        QCOMPARE(fechaLarga(QDate(2024, 3, 7)), QString("07/03/2024"));
    }

    // Val reads as much of the start of the text as forms a number and ignores the rest, with the
    // point as decimal mark. Hence 1,5 gives 1 and 1.2.3 gives 1.2, unlike the Spanish reader
    // tested further down.
    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("trailing text") << "  12.5abc" << 12.5;
        QTest::newRow("comma stops") << "1,5" << 1.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("negative") << "-3" << -3.0;
        // Blanks are skipped even between the sign and the digits, so this reads as -123.
        QTest::newRow("blanks inside") << " - 1 2 3" << -123.0;
        QTest::newRow("hex") << "&H1F" << 31.0;
        QTest::newRow("hex lower") << "&hff" << 255.0;
        QTest::newRow("bad hex") << "&HZZ" << 0.0;
        QTest::newRow("octal") << "&O17" << 15.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("exponent D") << "2D2" << 200.0;
        // An exponent letter with no digits after it is dropped and the mantissa stands.
        QTest::newRow("exponent without digits") << "1e" << 1.0;
        QTest::newRow("two points") << "1.2.3" << 1.2;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("plus") << "+4" << 4.0;
        QTest::newRow("leading zeros") << "000042" << 42.0;
        QTest::newRow("padded number") << "    27" << 27.0;
        QTest::newRow("sign only") << "-" << 0.0;
        // Sixteen F digits set all 64 bits, which read as a signed number is -1. Longer values
        // stop being read that way: twenty F digits give 2^80 - 1 as a positive double.
        QTest::newRow("hex of 64 bits") << "&HFFFFFFFFFFFFFFFF" << -1.0;
        QTest::newRow("hex past 64 bits") << "&HFFFFFFFFFFFFFFFFFFFF" << 1208925819614629174706175.0;
        QTest::newRow("octal past 64 bits") << "&O7777777777777777777777777" << 37778931862957161709567.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // QCOMPARE on doubles allows a relative difference of about one part in 10^12, but an
        // expected 0.0 is met by zero alone.
        QCOMPARE(Val(text), expected);
    }

    // Unlike Val, this reader takes the whole text or nothing: one bad character gives 0 and a
    // false flag.
    void spanishNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("display") << "1.234,56" << 1234.56 << true;
        // Empty text counts as a valid zero here, though IsNumeric denies that it is a number; the
        // test slot allows for that difference.
        QTest::newRow("empty") << "" << 0.0 << true;
        QTest::newRow("blanks") << "  7 " << 7.0 << true;
        QTest::newRow("neg") << "-0,5" << -0.5 << true;
        QTest::newRow("trailing minus") << "0,5-" << -0.5 << true;
        // Points are dropped as thousands marks without checking the size of the groups, so 1.5
        // reads as 15.
        QTest::newRow("point is thousands") << "1.5" << 15.0 << true;
        QTest::newRow("bare comma") << ",25" << 0.25 << true;
        QTest::newRow("millions") << "-1.234.567,891" << -1234567.891 << true;
        QTest::newRow("letters") << "abc" << 0.0 << false;
        QTest::newRow("trailing letter") << "12a" << 0.0 << false;
        QTest::newRow("two commas") << "1,2,3" << 0.0 << false;
        // A point after the comma is refused, which keeps an English-style number from being read
        // as another value.
        QTest::newRow("english form") << "1,234.5" << 0.0 << false;
        QTest::newRow("inner blank") << "1 234" << 0.0 << false;
        QTest::newRow("double minus") << "--1" << 0.0 << false;
        QTest::newRow("sign only") << "-" << 0.0 << false;
        QTest::newRow("comma only") << "," << 0.0 << false;
    }
    void spanishNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(bool, ok);
        // Starting from the opposite of the expected flag makes the test fail if the function
        // never writes it.
        bool got = !ok;
        QCOMPARE(numeroDesdeTexto(text, &got), expected);
        QCOMPARE(got, ok);
        QCOMPARE(IsNumeric(text), ok && !text.trimmed().isEmpty());
    }

    void numberRoundTrip()
    {
        // What the screens show must read back as the same value.
        const double values[] = {0, 1, -1, 0.01, 1234.5, -98765.4321, 1e9 + 0.25};
        for (double v : values) {
            const QString shown = Format(v, "#,###,###,##0.00");
            bool ok = false;
            // The screen holds two decimals, so the value to get back is the rounded one:
            // -98765.4321 is shown as -98.765,43 and must read as -98765.43.
            QCOMPARE(numeroDesdeTexto(shown, &ok), redondea(v, 2));
            QVERIFY(ok);
        }
    }

    // Years below the pivot belong to the 2000s and those from the pivot to 99 to the 1900s, so
    // with pivot 30, 29 gives 2029 and 30 gives 1930. Years of three or more digits stay as they
    // are.
    void twoDigitYears_data()
    {
        QTest::addColumn<int>("yy");
        QTest::addColumn<int>("pivot");
        QTest::addColumn<int>("expected");
        QTest::newRow("00") << 0 << 30 << 2000;
        QTest::newRow("29") << 29 << 30 << 2029;
        QTest::newRow("30") << 30 << 30 << 1930;
        QTest::newRow("49") << 49 << 30 << 1949;
        QTest::newRow("99") << 99 << 30 << 1999;
        QTest::newRow("49 pivot 50") << 49 << 50 << 2049;
        QTest::newRow("50 pivot 50") << 50 << 50 << 1950;
        QTest::newRow("four digits") << 2024 << 30 << 2024;
        QTest::newRow("three digits") << 124 << 30 << 124;
    }
    void twoDigitYears()
    {
        QFETCH(int, yy);
        QFETCH(int, pivot);
        QFETCH(int, expected);
        QCOMPARE(anioCuatroCifras(yy, pivot), expected);
    }

    // Text is read as day, month, year with one kind of separator throughout, and an impossible
    // date gives an invalid QDate instead of rolling over to the next month. Years must have two
    // or four digits.
    void dateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("short") << "1/2/24" << QDate(2024, 2, 1);
        QTest::newRow("1/1/24") << "1/1/24" << QDate(2024, 1, 1);
        QTest::newRow("full") << "01/02/2024" << QDate(2024, 2, 1);
        QTest::newRow("padded") << " 07/03/24 " << QDate(2024, 3, 7);
        // The two window rows pin the default pivot at 30, with 1930 as the earliest and 2029 as
        // the latest two-digit year.
        QTest::newRow("window low") << "01/01/30" << QDate(1930, 1, 1);
        QTest::newRow("window high") << "31/12/29" << QDate(2029, 12, 31);
        QTest::newRow("leap") << "29/02/24" << QDate(2024, 2, 29);
        QTest::newRow("dashes") << "01-02-24" << QDate(2024, 2, 1);
        QTest::newRow("points") << "01.02.24" << QDate(2024, 2, 1);
        QTest::newRow("31 Feb") << "31/02/24" << QDate();
        QTest::newRow("not leap") << "29/02/23" << QDate();
        QTest::newRow("no year") << "15/03" << QDate();
        QTest::newRow("no separators") << "010224" << QDate();
        QTest::newRow("mixed separators") << "01/02-24" << QDate();
        QTest::newRow("three-digit year") << "1/2/124" << QDate();
        QTest::newRow("one-digit year") << "1/2/3" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("letters") << "aa/bb/cc" << QDate();
        QTest::newRow("day 32") << "32/01/24" << QDate();
        QTest::newRow("day 0") << "00/01/24" << QDate();
        QTest::newRow("month 13") << "01/13/24" << QDate();
        QTest::newRow("time only") << "12:30" << QDate();
    }
    void dateText()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        QCOMPARE(fechaDesdeTexto(text), expected);
        QCOMPARE(IsDate(text), expected.isValid());
    }

    // The closing loop stays within 1930 to 2029 because the short form keeps two year digits; any
    // other year would come back in the wrong century. Steps of 97 days visit varied days and
    // months in 377 dates.
    void cdate()
    {
        QCOMPARE(CDate("2024-03-07"), QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
        QCOMPARE(CDate("07/03/24 14:05"), QDateTime(QDate(2024, 3, 7), QTime(14, 5)));
        QCOMPARE(CDate("07/03/2024 14:05:09"), QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
        QVERIFY(!CDate("07/03/24 25:00").isValid());
        QVERIFY(!CDate("2024-02-30").isValid());
        // The second argument replaces the default pivot: 45 is below 50 and gives 2045, where a
        // pivot of 30 would give 1945.
        QCOMPARE(CDate("01/01/45", 50).date(), QDate(2045, 1, 1));
        // A date shown by the screens reads back as itself over the whole window.
        for (QDate d(1930, 1, 1); d < QDate(2030, 1, 1); d = d.addDays(97))
            QCOMPARE(fechaDesdeTexto(fechaCorta(d)), d);
    }

    // Here out-of-range parts do roll over, unlike in text dates: month 13 is January of the next
    // year, month 0 December of the previous one, and day 0 of March 2024 is 29 February.
    void dateSerial_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("plain") << 2024 << 3 << 7 << QDate(2024, 3, 7);
        QTest::newRow("month 13") << 2024 << 13 << 1 << QDate(2025, 1, 1);
        QTest::newRow("day 0") << 2024 << 3 << 0 << QDate(2024, 2, 29);
        QTest::newRow("month 0") << 2024 << 0 << 1 << QDate(2023, 12, 1);
        QTest::newRow("month -1") << 2024 << -1 << 1 << QDate(2023, 11, 1);
        QTest::newRow("day 32") << 2024 << 1 << 32 << QDate(2024, 2, 1);
        QTest::newRow("two-digit year") << 24 << 1 << 1 << QDate(2024, 1, 1);
        // Extreme arguments give no date rather than one wrapped around.
        QTest::newRow("largest year") << INT_MAX << 1 << 1 << QDate();
        // Month 13 adds one to a year already at the top of int, so a carry worked out in plain
        // int would overflow.
        QTest::newRow("largest year, month 13") << INT_MAX << 13 << 1 << QDate();
        QTest::newRow("largest month") << 2024 << INT_MAX << 1 << QDate();
        QTest::newRow("smallest month") << 2024 << INT_MIN << 1 << QDate();
        QTest::newRow("smallest day") << 2024 << 1 << INT_MIN << QDate();
        QTest::newRow("largest day") << 2024 << 1 << INT_MAX << QDate();
    }
    void dateSerial()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(QDate, expected);
        QCOMPARE(DateSerial(y, m, d), expected);
    }

    // The largest numbers in an exponent format with a percent: the hundredfold goes into the
    // exponent instead of overflowing.
    void hugeNumbersInExponentFormats()
    {
        // A hundred times 1e307 is 1e309, beyond the largest double of about 1.8e308, so the
        // result can exist only as digits and an exponent.
        QCOMPARE(Format(1e307, QStringLiteral("0.00E+00%")), QStringLiteral("1,00E+309%"));
        QCOMPARE(Format(0.0123, QStringLiteral("0.00E+00%")), QStringLiteral("1,23E+00%"));
        QCOMPARE(Format(1.5e308, QStringLiteral("0.00E+00")), QStringLiteral("1,50E+308"));
    }

    // The ends of the double range in every kind of number format. The percent moves the
    // decimal point two places on the number's digits, as the original runtime does: a
    // hundredfold done in floating point overflows (-1e308 gave "-0%", 1e307 gave "0%") and
    // the smallest numbers lost their digits in exponent formats.
    void extremeValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("expected");
        const double largest = std::numeric_limits<double>::max();
        const double tiniest = std::numeric_limits<double>::denorm_min();
        const QString zeros308(308, u'0');
        // 100 followed by 102 groups of three zeros makes 2 + 306 = 308 zeros, the same digits as
        // the ungrouped 1e308.
        QString grouped = QStringLiteral("100");  // 1e308 with thousands points
        for (int i = 0; i < 102; ++i)
            grouped += QStringLiteral(".000");
        // The largest double starts 1.7976931348623157, which at 15 significant digits gives
        // 179769313486232. It has 309 integer digits and the percent adds two, so 311 - 15 = 296
        // zeros follow.
        const QString largestPercent = "179769313486232" + QString(296, u'0');

        QTest::newRow("-1e308 percent") << -1e308 << "0%" << "-1" + zeros308 + "00%";
        QTest::newRow("1e307 percent") << 1e307 << "0%" << "1" + zeros308.left(307) + "00%";
        QTest::newRow("largest percent") << largest << "0.00%" << largestPercent + ",00%";
        QTest::newRow("smallest Percent") << -largest << "Percent" << "-" + largestPercent + ",00%";
        QTest::newRow("percent in the negative section") << -1e308 << "0%;(0%)"
                                                         << "(1" + zeros308 + "00%)";
        QTest::newRow("percent with grouping") << 1e10 << "#,##0%" << "1.000.000.000.000%";
        QTest::newRow("tiniest percent") << tiniest << "0.00%" << "0,00%";
        QTest::newRow("minus tiniest percent") << -tiniest << "0%" << "0%";
        // 0.00005 is 0.005 percent, a tie at two decimals that goes up to 0,01, while 0.0000499
        // falls short and gives 0,00.
        QTest::newRow("half of the last percent place") << 0.00005 << "0.00%" << "0,01%";
        QTest::newRow("just below it") << 0.0000499 << "0.00%" << "0,00%";
        QTest::newRow("percent of a third") << 1.0 / 3 << "0.000%" << "33,333%";
        QTest::newRow("-1e308 exp percent") << -1e308 << "0.00E+00%" << "-1,00E+310%";
        // 9.999 rounds to 10.0 at one decimal, so the exponent moves twice: by two for the
        // percent, from 307 to 309, and by one more for the carry.
        QTest::newRow("exp percent carry") << 9.999e307 << "0.0E+00%" << "1,0E+310%";
        QTest::newRow("tiniest exp percent") << tiniest << "0.00E+00%" << "4,94E-322%";
        QTest::newRow("tiniest exp") << tiniest << "0.00E+00" << "4,94E-324";
        // Two integer places in the mantissa take one power of ten from the exponent: 1E-310 is
        // written as 10,0E-311.
        QTest::newRow("tiny exp, two integer places") << -1e-310 << "00.0E+00" << "-10,0E-311";
        QTest::newRow("largest exp") << -largest << "0.000E+00" << "-1,798E+308";
        QTest::newRow("1e308 grouped") << 1e308 << "#,##0" << grouped;
        QTest::newRow("-1e308 fixed") << -1e308 << "0.00" << "-1" + zeros308 + ",00";
        QTest::newRow("1e308 Currency") << 1e308 << "Currency" << grouped + ",00 €";
        QTest::newRow("1e308 Scientific") << 1e308 << "Scientific" << "1,00E+308";
        QTest::newRow("tiniest fixed") << -tiniest << "0.00" << "0,00";
        QTest::newRow("tiniest general") << tiniest << "" << "4,94065645841247E-324";
    }
    void extremeValues()
    {
        QFETCH(double, value);
        QFETCH(QString, fmt);
        QFETCH(QString, expected);
        QCOMPARE(Format(value, fmt), expected);
        // A format read once for many values writes the same text.
        QCOMPARE(FormatoNumero(fmt)(value), expected);
    }

    // Positions count from 1, as Mid of Hola from 2 giving ol shows. Starts and lengths outside
    // the text are clipped or give empty text rather than failing.
    void stringHelpers()
    {
        QCOMPARE(Mid("Hola", 2, 2), QString("ol"));
        QCOMPARE(Mid("Hola", 0), QString("Hola"));
        QCOMPARE(Mid("Hola", 5), QString());
        QCOMPARE(Mid("Hola", 3, 10), QString("la"));
        QCOMPARE(Left("ab", -1), QString());
        QCOMPARE(Left("ab", 5), QString("ab"));
        QCOMPARE(Right("abc", 2), QString("bc"));
        // Trim removes blanks only. The tab at the end therefore stays, and so does the blank
        // before it.
        QCOMPARE(Trim("  a b \t"), QString("a b \t"));
        QCOMPARE(LTrim("  a "), QString("a "));
        QCOMPARE(RTrim("  a "), QString("  a"));
        // The search starts at the fourth character, but the result still counts from the
        // beginning of the text. Zero means not found.
        QCOMPARE(InStr("abcabc", "c", 4), 6);
        QCOMPARE(InStr("abc", "x"), 0);
        QCOMPARE(InStr("abc", ""), 1);
        QCOMPARE(InStr("abc", "a", 9), 0);
        QCOMPARE(Space(3), QString("   "));
        QCOMPARE(Space(-1), QString());
        QCOMPARE(String(3, '*'), QString("***"));
        QCOMPARE(ajustaDerecha("27", 6), QString("    27"));
        // The ajusta functions give exactly the width asked for and cut the end of longer text on
        // either side of alignment; the rellena ones only pad and leave longer text whole.
        QCOMPARE(ajustaDerecha("1234567", 6), QString("123456"));
        QCOMPARE(ajustaIzquierda("ab", 4), QString("ab  "));
        QCOMPARE(ajustaIzquierda("abcdef", 4), QString("abcd"));
        QCOMPARE(rellenaIzquierda("27", 6), QString("    27"));
        QCOMPARE(rellenaIzquierda("1234567", 6), QString("1234567"));
        QCOMPARE(rellenaIzquierda("5", 3, '0'), QString("005"));
        QCOMPARE(rellenaDerecha("ab", 4), QString("ab  "));
    }

    // Digit-and-grouping formats take a shorter road; a second section sends the same format
    // down the general one, which must give the same text for every value (halves that round
    // away from zero, values that round to zero, large and tiny ones, negatives).
    void shortRoadAgreesWithTheGeneralOne()
    {
        QList<double> valores = {0.0, -0.0, 2.675, 1.005, 0.285, -2.5, -0.004, 0.004999, 0.005, 0.125,
                                 1234.565, 99.995, 999999.995, 1e11 + 0.5, 123456789.125, 5e11, 9.99e11,
                                 1.5e12, 3.0e15, 1e-7, 0.5, 1.5, 2.5, 1e300};
        // A fixed seed repeats the same values on every run, and the multiplication relies on
        // quint32 wrapping modulo 2^32.
        quint32 x = 12345;
        for (int i = 0; i < 20000; ++i) {
            x = x * 1664525u + 1013904223u;
            // base runs from 0 to 99999.999 in thousandths, so about one value in ten ends in 5 at
            // the third decimal and is a tie for the two-decimal formats.
            const double base = double(x % 100000000u) / 1000.0;
            valores << base << -base << base / 7.0 << base * 1000.0 + 0.005;
        }
        for (const char* f : {"#,##0.00", "0", "##0.000", "#,###,###,##0.00", "0.0#", "#.00", "#,##0", "00.0000"}) {
            const QString fmt = QString::fromLatin1(f);
            // The negative section must write its own minus, because a section for negatives gets
            // none added. A value such as -0.004 still has to lose it when two decimals round it
            // to zero.
            const QString general = fmt + ";-" + fmt;
            // The first mismatch ends the slot. Its message gives the value with 17 significant
            // digits, enough to rebuild the exact double.
            for (double v : valores)
                QVERIFY2(Format(v, fmt) == Format(v, general),
                         qPrintable(QString("%1 %2: %3 / %4").arg(f).arg(v, 0, 'g', 17).arg(Format(v, fmt), Format(v, general))));
        }
    }

    // redondea returns a number, not text, yet follows the same rule of ties away from zero on the
    // decimal value.
    void rounding()
    {
        QCOMPARE(redondea(2.675, 2), 2.68);
        QCOMPARE(redondea(1.005, 2), 1.01);
        QCOMPARE(redondea(0.285, 2), 0.29);
        QCOMPARE(redondea(-2.5, 0), -3.0);
        // Zero and minus zero compare equal, so this row does not check the sign of the result.
        QCOMPARE(redondea(-0.004, 2), 0.0);
        QCOMPARE(redondea(123.456, 0), 123.0);
    }
};

// Builds a main with QCoreApplication, so no display is needed. The moc file must be included
// afterwards because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestFormat)
#include "test_format.moc"
