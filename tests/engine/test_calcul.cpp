// Rounding and line arithmetic: the rounding table per decimals setting, the margin and the
// average cost.

#include <QtTest>

#include <QRandomGenerator>

#include <cmath>

#include "engine/Calcul.h"
#include "support/EngineFixture.h"

using namespace engine;

// Runs the engine's arithmetic functions on literal inputs and compares the results with literal
// expected values, except for one pass that recomputes amount rounding in integers. The rounding
// functions receive the decimals setting as an argument, so their tests need no session. The line
// amount and the average cost take no such argument, so their tests create a SesionDecimales
// before the first call, with the decimals for amounts first and those for prices second. The
// class has no fields, so each test builds its own state and none depends on another having run.
class TestCalcul : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs slots by name: the one ending in _data fills a table, and its partner runs once
    // per row. Renaming one of the two breaks the pair.
    void redondea_data();
    void redondea();
    void redondeaPrecioComparaSinPrevio();
    void redondeaImporteComoEnteros();
    void redondeaEntero_data();
    void redondeaEntero();
    void importeLinea();
    void porcentajeMargen_data();
    void porcentajeMargen();
    void precioMedio_data();
    void precioMedio();
    void acumulaLinea();
};

void TestCalcul::redondea_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("decimales");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<double>("esperado");

    struct Caso {
        double v;
        const char* d;
        int tipo;
        double r;
    };
    // The pre-rounding can carry a value over a half it had not reached: the fraction of
    // 1234567.8949999 becomes 0.895000 at 6 decimals, so 2 decimals give .90 and not .89.
    const Caso casos[] = {
        // values a hair below a half in binary go up after the 6-decimal pre-rounding
        {1.005, "2", RedondeoImporte, 1.01},
        {2.675, "2", RedondeoImporte, 2.68},
        {0.285, "2", RedondeoImporte, 0.29},
        {-1.005, "2", RedondeoImporte, -1.01},
        {1234567.8949999, "2", RedondeoImporte, 1234567.90},
        {2.345, "2", RedondeoImporte, 2.35},
        {-2.345, "2", RedondeoImporte, -2.35},
        {2.344, "2", RedondeoImporte, 2.34},
        {2.3449999, "2", RedondeoImporte, 2.35},
        {-0.005, "2", RedondeoImporte, -0.01},
        {-0.004, "2", RedondeoImporte, 0.0},
        // every decimals setting on the same values
        {1.005, "0", RedondeoImporte, 1.0},
        {2.675, "0", RedondeoImporte, 3.0},
        {0.285, "0", RedondeoImporte, 0.0},
        {-1.005, "0", RedondeoImporte, -1.0},
        {1234567.8949999, "0", RedondeoImporte, 1234568.0},
        {1.005, "1", RedondeoImporte, 1.0},
        {2.675, "1", RedondeoImporte, 2.7},
        {0.285, "1", RedondeoImporte, 0.3},
        {-1.005, "1", RedondeoImporte, -1.0},
        {1234567.8949999, "1", RedondeoImporte, 1234567.9},
        {1.005, "3", RedondeoImporte, 1.005},
        {2.675, "3", RedondeoImporte, 2.675},
        {0.285, "3", RedondeoImporte, 0.285},
        {-1.005, "3", RedondeoImporte, -1.005},
        {1234567.8949999, "3", RedondeoImporte, 1234567.895},
        {1234567.8949999, "4", RedondeoImporte, 1234567.895},
        {1234567.8949999, "5", RedondeoImporte, 1234567.895},
        {1234567.8949999, "6", RedondeoImporte, 1234567.895},
        {1234567.8949999, "7", RedondeoImporte, 1234567.8949999},
        {1.005, "9", RedondeoImporte, 1.005},
        {12.3, "0", RedondeoImporte, 12.0},
        {12.5, "0", RedondeoImporte, 13.0},
        {-12.5, "0", RedondeoImporte, -13.0},
        {12.344, "3", RedondeoImporte, 12.344},
        {1.23444, "4", RedondeoPrecio, 1.2344},
        {1.005, "2", RedondeoPrecio, 1.01},
        {2.675, "2", RedondeoPrecio, 2.68},
        {0.285, "2", RedondeoPrecio, 0.28}, // rest compared as computed: 0.49999...
        {-1.005, "2", RedondeoPrecio, -1.01},
        {1234567.8949999, "2", RedondeoPrecio, 1234567.90},
        // an empty or unreadable setting rounds to units
        {2.5, "", RedondeoImporte, 3.0},
        {2.4, "x", RedondeoImporte, 2.0},
    };
    // %g keeps six significant digits, so 1234567.8949999 appears in the row name as 1.23457e+06.
    for (const Caso& c : casos)
        QTest::addRow("%g@%s/%s", c.v, c.d, c.tipo == RedondeoPrecio ? "precio" : "importe")
            << c.v << QString::fromLatin1(c.d) << c.tipo << c.r;
}

void TestCalcul::redondea() {
    QFETCH(double, valor);
    QFETCH(QString, decimales);
    QFETCH(int, tipo);
    QFETCH(double, esperado);
    const double r = RedondeaDecimales(valor, decimales, tipo);
    QCOMPARE(r, esperado);
    // The comparison above treats -0.0 and 0.0 as equal, so the sign bit needs its own check; the
    // row taking -0.004 to 0.0 exercises it.
    QVERIFY(!std::signbit(r) || r != 0.0); // never a negative zero
}

void TestCalcul::redondeaPrecioComparaSinPrevio() {
    // The price kind compares the rest as computed: 0.285 x 100 lies just below 28.5 in binary,
    // so the price stays at 0.28 while the amount kind (rest pre-rounded) goes up.
    QCOMPARE(RedondeaDecimales(0.285, "2", RedondeoPrecio), 0.28);
    QCOMPARE(RedondeaDecimales(0.285, "2", RedondeoImporte), 0.29);
    QCOMPARE(RedondeaDecimales(-0.285, "2", RedondeoPrecio), -0.28);
}

// Each of the seven settings gets 20000 values. The generator's seed is fixed, so a failing value
// comes up again on the next run.
void TestCalcul::redondeaImporteComoEnteros()
{
    // For amounts the rounding is exact decimal arithmetic on the fraction first rounded to 6
    // decimals: the same in integers, over many values and every setting from 0 to 6.
    QRandomGenerator aleatorio(20240315);
    for (int n = 0; n <= 6; ++n) {
        const QString decimales = QString::number(n);
        // Size of one rounding unit in millionths: 10000 for 2 decimals, 1 for 6.
        qint64 paso = 1;
        for (int i = n; i < 6; ++i)
            paso *= 10;
        for (int k = 0; k < 20000; ++k) {
            const double entero = double(aleatorio.bounded(2000000)) - 1000000.0;
            // fractions near the halves of every setting are the interesting ones
            const qint64 millonesimas = aleatorio.bounded(1000000);
            // The noise stays within a tenth of a millionth, too little to change the sixth
            // decimal but enough to put the value slightly off a round one.
            const double ruido = (aleatorio.generateDouble() - 0.5) * 2e-7;
            // The fraction is added away from zero, so -5 with 0.25 gives -5.25. Noise below a
            // zero fraction can cross the integer: 5 becomes 4.99999995, whose fraction then
            // rounds to 1000000 millionths and carries back to 5.
            double v = entero + (entero < 0 ? -1 : 1) * (millonesimas / 1e6 + ruido);
            const double i = std::trunc(v);
            const qint64 f6 = qint64(std::nearbyint(std::fabs(v - i) * 1e6));
            qint64 unidades = f6 / paso;
            // Halves go up: 285000 millionths at 2 decimals leave 28 units and a rest of 5000,
            // which doubled reaches 10000, so 29. With 6 decimals the rest is 0 and nothing is
            // added.
            if ((f6 % paso) * 2 >= paso)
                ++unidades;
            double esperado = std::fabs(i) + double(unidades) * double(paso) / 1e6;
            // The sign goes on after rounding the magnitude, which sends negative halves away from
            // zero.
            esperado = v < 0 ? -esperado : esperado;
            const double real = RedondeaDecimales(v, decimales, RedondeoImporte);
            // The tolerance is a tenth of the smallest unit tested, so a result one unit off fails
            // at every setting while binary noise passes.
            if (std::fabs(real - esperado) > 1e-7)
                QFAIL(qPrintable(QString("%1 at %2 decimals: %3, expected %4")
                                     .arg(v, 0, 'f', 9)
                                     .arg(n)
                                     .arg(real, 0, 'f', 9)
                                     .arg(esperado, 0, 'f', 9)));
        }
    }
}

void TestCalcul::redondeaEntero_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("decimales");
    QTest::addColumn<double>("esperado");
    QTest::newRow("-0.7") << -0.7 << "0" << -1.0;
    QTest::newRow("0.4") << 0.4 << "0" << 0.0;
    QTest::newRow("2.5") << 2.5 << "0" << 3.0;
    QTest::newRow("-0.4") << -0.4 << "0" << 0.0;
    // Only the value changes here, not the setting: with 2 decimals it stays 2.567 rather than
    // becoming 2.57.
    QTest::newRow("two decimals untouched") << 2.567 << "2" << 2.567;
}

void TestCalcul::redondeaEntero() {
    QFETCH(double, valor);
    QFETCH(QString, decimales);
    QFETCH(double, esperado);
    // The result replaces the argument, so the check below reads the same variable.
    RedondeaEnteroDecimales(valor, decimales);
    QCOMPARE(valor, esperado);
}

void TestCalcul::importeLinea() {
    SesionDecimales sesion("2", "2");
    // Starts at a value no line here produces, which shows that the call really writes it.
    double fuera = -1;
    QCOMPARE(ImporteLinea(3, 10, 0, fuera), 30.0);
    QCOMPARE(fuera, 30.0);
    QCOMPARE(ImporteLinea(3, 10, 15), 25.5);
    QCOMPARE(ImporteLinea(3, 0.335, 0), 1.01); // 1.005 rounded as an amount
    // Takes over while the first session is still in scope: 3 x 10 less 15% is 25.5, now rounded
    // to 26.
    SesionDecimales enteros("0", "2");
    QCOMPARE(ImporteLinea(3, 10, 15), 26.0);
}

// Margin is measured over sales: (200 - 150) / 200 gives 25. Zero sales cannot be divided by, so
// they have set results: -100 with a cost, 0 without one.
void TestCalcul::porcentajeMargen_data() {
    QTest::addColumn<double>("ventas");
    QTest::addColumn<double>("coste");
    QTest::addColumn<float>("margen");
    QTest::newRow("nothing") << 0.0 << 0.0 << 0.0f;
    QTest::newRow("no sales") << 0.0 << 50.0 << -100.0f;
    QTest::newRow("no cost") << 80.0 << 0.0 << 100.0f;
    QTest::newRow("200/150") << 200.0 << 150.0 << 25.0f;
    QTest::newRow("3/1") << 3.0 << 1.0 << 66.67f;
    QTest::newRow("loss") << 100.0 << 150.0 << -50.0f;
}

void TestCalcul::porcentajeMargen() {
    QFETCH(double, ventas);
    QFETCH(double, coste);
    QFETCH(float, margen);
    float fuera = 0;
    PorcentajeMargen(ventas, coste, fuera);
    QCOMPARE(fuera, margen);
}

// The amount is the whole entry's, not a unit price: (10 x 5 + 70) / 20 = 6. A resulting stock of
// zero gives 0 instead of a division, and (3 x 1 + 10) / 6 is cut to 2.1667 by the four price
// decimals.
void TestCalcul::precioMedio_data() {
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("medio");
    QTest::addColumn<double>("cantidad");
    QTest::addColumn<double>("importe");
    QTest::addColumn<double>("esperado");
    QTest::newRow("10@5 + 10 for 70") << 10.0 << 5.0 << 10.0 << 70.0 << 6.0;
    QTest::newRow("stock -4 + 4") << -4.0 << 5.0 << 4.0 << 40.0 << 0.0;
    QTest::newRow("quantity 0 keeps") << 10.0 << 5.0 << 0.0 << 70.0 << 5.0;
    QTest::newRow("rounded to price decimals") << 3.0 << 1.0 << 3.0 << 10.0 << 2.1667;
    QTest::newRow("empty stock") << 0.0 << 9.0 << 4.0 << 10.0 << 2.5;
}

void TestCalcul::precioMedio() {
    SesionDecimales sesion("2", "4");
    QFETCH(double, stock);
    QFETCH(double, medio);
    QFETCH(double, cantidad);
    QFETCH(double, importe);
    QFETCH(double, esperado);
    double nuevo = -1;
    PrecioMedio(stock, medio, cantidad, importe, nuevo);
    QCOMPARE(nuevo, esperado);
}

void TestCalcul::acumulaLinea() {
    double total = 100, bultos = 3;
    AcumulaLinea(total, bultos, 25.5, 2, 1);
    QCOMPARE(total, 125.5);
    QCOMPARE(bultos, 5.0);
    // The last argument is the sign for both totals, so -1 takes the same line back out and
    // restores the starting 100 and 3.
    AcumulaLinea(total, bultos, 25.5, 2, -1);
    QCOMPARE(total, 100.0);
    QCOMPARE(bultos, 3.0);
    // package counts beyond 16 bits are kept, not wrapped
    AcumulaLinea(total, bultos, 0, 40000, 1);
    QCOMPARE(bultos, 40003.0);
}

// Supplies main() without needing a display. The .moc include must follow because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestCalcul)
#include "test_calcul.moc"
