/*
 * Tests the conversion between QString and three single-byte code pages, and the text files
 * written with them. The tables are checked as a whole, by a round trip of the 256 bytes and
 * against the system's iconv, and then by known Spanish letters. The remaining tests cover
 * characters a page does not have and the functions that append, write and read files. Loss or
 * failure is reported through an optional bool pointer, which the tests check along with the data.
 */
#include "platform/os/CodePage.h"
#include "platform/os/TextFile.h"

#include <QtTest>
#include <iconv.h>

using namespace os;

namespace {

// The system's own converter, as an independent reference for the tables.
bool iconvDecode(const char* from, unsigned char byte, QString* out)
{
    // Returns false both when iconv does not know the page and when the page has no character for
    // the byte; the caller counts the successes to tell the two apart.
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1))
        return false;
    char in[1] = {char(byte)};
    char buf[8] = {};
    char* inp = in;
    char* outp = buf;
    size_t inLeft = 1, outLeft = sizeof buf;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return false;
    *out = QString::fromUtf8(buf, int(sizeof buf - outLeft));
    return true;
}

}  // namespace

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("Windows-1252") << int(CodePage::Windows1252);
        QTest::newRow("CP850") << int(CodePage::Cp850);
        QTest::newRow("ISO-8859-1") << int(CodePage::Latin1);
    }
    void everyByteRoundTrips()
    {
        QFETCH(int, page);
        const auto cp = CodePage(page);
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = decodifica(all, cp);
        QCOMPARE(text.size(), 256);
        // Bytes without an official character, such as five in Windows-1252, need a distinct one
        // here too, or they could not be turned back into the same byte.
        QSet<QChar> distinct(text.begin(), text.end());
        QCOMPARE(distinct.size(), 256);  // no two bytes share a character
        bool ok = false;
        QCOMPARE(codifica(text, cp, &ok), all);
        QVERIFY(ok);
        // The functions for a single character must undo each other just as the ones for whole
        // strings do.
        for (int b = 0; b < 256; ++b)
            QCOMPARE(codigoDe(caracterDe(b, cp), cp), b);
    }

    void tablesAgreeWithIconv_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("iconvName");
        QTest::newRow("Windows-1252") << int(CodePage::Windows1252) << "CP1252";
        QTest::newRow("CP850") << int(CodePage::Cp850) << "CP850";
        QTest::newRow("ISO-8859-1") << int(CodePage::Latin1) << "ISO-8859-1";
    }
    void tablesAgreeWithIconv()
    {
        QFETCH(int, page);
        QFETCH(QString, iconvName);
        int compared = 0;
        for (int b = 0; b < 256; ++b) {
            QString ref;
            if (!iconvDecode(qPrintable(iconvName), uchar(b), &ref))
                continue;  // bytes the page leaves undefined
            QCOMPARE(QString(caracterDe(b, CodePage(page))), ref);
            ++compared;
        }
        // 251 is 256 less the five bytes Windows-1252 leaves undefined. An unknown converter name
        // would skip all the bytes and give 0, which this check catches.
        QVERIFY2(compared >= 251, qPrintable(QString::number(compared)));
    }

    void spanishLetters()
    {
        // The letters the data files carry, byte by byte.
        QCOMPARE(aWindows1252("Año ñÑ €"), QByteArray("A\xF1o \xF1\xD1 \x80"));
        QCOMPARE(aCp850("Año ñÑ é É á í ó ú"),
                 QByteArray("A\xA4o \xA4\xA5 \x82 \x90 \xA0 \xA1 \xA2 \xA3"));
        // Ñ is A5 in CP850 and D1 in Windows-1252. The literals are split so that the hexadecimal
        // escape does not take the A after it as a digit.
        QCOMPARE(desdeCp850("ESPA\xA5" "A"), QString("ESPAÑA"));
        QCOMPARE(desdeWindows1252("ESPA\xD1" "A"), QString("ESPAÑA"));
        QCOMPARE(desdeLatin1("\xA4"), QString("¤"));
        QCOMPARE(desdeWindows1252("\xA4"), QString("¤"));
        QCOMPARE(desdeCp850("\xF8"), QString("°"));
        QCOMPARE(desdeCp850("\xA7"), QString("º"));
        QCOMPARE(desdeCp850("\xA6"), QString("ª"));
    }

    void unmappableCharacters()
    {
        // Starts as true, so the first false must have been written by codifica. The substitute is
        // '?' unless a fourth argument gives another.
        bool ok = true;
        QCOMPARE(codifica("a€b", CodePage::Latin1, &ok), QByteArray("a?b"));
        QVERIFY(!ok);
        QCOMPARE(codifica("€", CodePage::Cp850, &ok, ' '), QByteArray(" "));
        QVERIFY(!ok);
        // A character outside the BMP gives one substitute, not two.
        QCOMPARE(codifica(QString::fromUtf8("x\xF0\x9F\x98\x80y"), CodePage::Windows1252, &ok),
                 QByteArray("x?y"));
        // Looking up a single character reports failure as -1 and gives no substitute.
        QCOMPARE(codigoDe(QChar(0x4E2D), CodePage::Windows1252), -1);
        // Empty text loses nothing, so ok has to go back to true after the failures above.
        QCOMPARE(codifica(QString(), CodePage::Cp850, &ok), QByteArray());
        QVERIFY(ok);
    }

    void textFiles()
    {
        QTemporaryDir dir;
        // The folder CONTA does not exist yet; appending has to create it along with the file.
        const QString path = dir.filePath("CONTA/EMP1.EFE");
        bool sinPerdida = false;
        QVERIFY(anadeTexto(path, "\"Peña\",1,2\r\n", CodePage::Windows1252, &sinPerdida));
        QVERIFY(sinPerdida);
        QVERIFY(anadeTexto(path, "€\r\n"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Both lines are there, so the second call added to the file. It named no page and wrote
        // the euro sign as 80, its Windows-1252 byte, and the line ends were left as given.
        QCOMPARE(f.readAll(), QByteArray("\"Pe\xF1" "a\",1,2\r\n\x80\r\n"));
        f.close();
        bool ok = false;
        QCOMPARE(leeTexto(path, CodePage::Windows1252, &ok), QString("\"Peña\",1,2\r\n€\r\n"));
        QVERIFY(ok);

        QVERIFY(escribeTexto(dir.filePath("dos.txt"), "ÁÉÍ", CodePage::Cp850));
        QCOMPARE(leeTexto(dir.filePath("dos.txt"), CodePage::Cp850), QString("ÁÉÍ"));
        QVERIFY(escribeTexto(dir.filePath("l1.txt"), "a€", CodePage::Latin1, &sinPerdida));
        QVERIFY(!sinPerdida);
        QCOMPARE(leeTexto(dir.filePath("l1.txt"), CodePage::Latin1), QString("a?"));

        // ok is still true from the earlier read, so the check shows that a missing file sets it
        // to false.
        leeTexto(dir.filePath("falta.txt"), CodePage::Windows1252, &ok);
        QVERIFY(!ok);
        // A folder in the way: nothing written, nothing reported as done.
        QVERIFY(QDir().mkpath(dir.filePath("ocupado")));
        QVERIFY(!escribeTexto(dir.filePath("ocupado"), "x"));
        QVERIFY(!anadeTexto(dir.filePath("ocupado"), "x"));
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_codepage.moc"
