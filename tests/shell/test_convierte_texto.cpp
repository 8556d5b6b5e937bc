// Conversion of DOS and imported text into plain letters.

#include "db/Sesion.h"
#include "shell/ConvierteTexto.h"

#include <QtTest>

using namespace shell;

// Feeds ConvierteTextoDOS with the rows of tabla_data; QtTest runs tabla once for each of them.
// Whatever the row, the result must keep the length of the input and must also be left in the
// session's TextoConvertido.
class TestConvierteTexto : public QObject {
    Q_OBJECT
private slots:
    void tabla_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("salida");
        // Builds the text from character codes, since DOS letters arrive as codes that stand for
        // other characters here.
        auto cod = [](std::initializer_list<int> cs) {
            QString s;
            for (int c : cs) s += QChar(c);
            return s;
        };
        // Commas and quotes turn into blanks and are not removed: five characters go in and five
        // come out.
        QTest::newRow("coma y comillas") << QString("A,\"B\"") << QString("A  B ");
        QTest::newRow("ordinales y rayas") << cod({166, 167, 170, 186}) << QString("    ");
        QTest::newRow("minusculas DOS") << cod({130, 160, 161, 162, 163, 164, 165})
                                        << QString::fromUtf8("eaiouñÑ");
        QTest::newRow("mayusculas E") << cod({144, 201}) << QString("EE");
        QTest::newRow("mayusculas A") << cod({181, 193, 192}) << QString("AAA");
        QTest::newRow("mayusculas O I U") << cod({211, 205, 214, 218}) << QString("OIIU");
        QTest::newRow("intactas") << QString::fromUtf8("ñandú José 12.5 €")
                                  << QString::fromUtf8("ñandú José 12.5 €");
        // A null string gives an empty result.
        QTest::newRow("vacio") << QString() << QString("");
    }
    void tabla() {
        QFETCH(QString, entrada);
        QFETCH(QString, salida);
        const QString r = ConvierteTextoDOS(entrada);
        QCOMPARE(r, salida);
        QCOMPARE(r.size(), entrada.size());
        QCOMPARE(db::sesion().TextoConvertido, salida);
    }
};

QTEST_MAIN(TestConvierteTexto)
#include "test_convierte_texto.moc"
