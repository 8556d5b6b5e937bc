// A number format read once writes exactly what Format writes, value after value.

#include "platform/vb/Format.h"
#include "platform/vb/FormatoNumero.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

class TestFormatoNumero : public QObject {
    Q_OBJECT

private slots:
    // One row per format, which also serves as the row name, paired with the value directo() has
    // to give for it.
    void sameTextAsFormat_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("directo");
        // Text alone as the third section leaves a format direct (0.00;-0.00;"cero"), while text
        // alone as the second section (0.00;"negativo") or as the whole format does not.
        const std::pair<const char*, bool> formatos[] = {
            {"#,##0.00", true}, {"####,###,###,##0.00", true}, {"##0.00", true}, {"0000", true},
            {"0", true}, {"#", true}, {"#.##", true}, {".00", true}, {"0.0###", true},
            {"#,##0", true}, {"##,##0.000", true}, {"0.00 \"€\"", true}, {"\"Total: \"#,##0.00", true},
            {"#,##0.00;(#,##0.00)", true}, {"0.00;-0.00;\"cero\"", true}, {"#,##0.00;;\"-\"", true},
            {"0.000000000000", true}, {"\\$#,##0.00", true}, {"#,##0.00 \"€\";-#,##0.00 \"€\";\"\"", true},
            {"0.00%", false}, {"0.00E+00", false}, {"Standard", false}, {"0-00", false}, {"", false},
            {"\"cero\"", false}, {"0.00;\"negativo\"", false}};
        for (const auto& [f, d] : formatos)
            QTest::newRow(f) << QString::fromUtf8(f) << d;
    }

    void sameTextAsFormat()
    {
        QFETCH(QString, fmt);
        QFETCH(bool, directo);
        // Built once and applied to the whole list, so anything one value left behind in it would
        // show in the text of the next.
        const vb::FormatoNumero compilado(fmt);
        QCOMPARE(compilado.directo(), directo);
        std::vector<double> valores = {0, -0.0, 1, -1, 0.5, -0.5, 2.675, 1.005, -2.675, 0.004999,
                                       0.005, -0.005, 0.0049999999999999996, 9.995, 99.995, 999.995,
                                       0.01, 0.1, 0.001, 1e-7, 123456.785, 1234567.891, 999999.999,
                                       1e14, 999999999999999.0, 1e15, 1.5e20, 3.25, 45658, -1234.5,
                                       0.045, 1.0 / 3, 2.0 / 3, 1e-16, 12345678901234.56,
                                       std::nan(""), INFINITY};
        // The fixed seed gives the same 3000 numbers in each run, so a mismatch can be repeated.
        QRandomGenerator rnd(1234);
        for (int i = 0; i < 3000; ++i) {
            // The upper bound is exclusive: exponents run from -6 to 13, and v from -0.4 to just
            // under 0.6 times that power.
            const double mag = std::pow(10.0, rnd.bounded(-6, 14));
            double v = (rnd.generateDouble() - 0.4) * mag;
            if (i % 3 == 0)
                v = std::round(v * 1000) / 1000;  // values with few decimals, as stored
            // Runs after the rounding above, so at i = 21 both apply: 2.3374 becomes 2.337 and
            // then 2.34 + 0.005 = 2.345.
            if (i % 7 == 0)
                v = std::round(v * 100) / 100 + 0.005;  // halfway cases
            valores.push_back(v);
        }
        for (double v : valores)
            QCOMPARE(compilado(v), vb::Format(v, fmt));
    }
};

QTEST_MAIN(TestFormatoNumero)
#include "test_formato_numero.moc"
