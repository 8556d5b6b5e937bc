// The instalment plan: amounts with their rounding remainder, due dates with the payment
// days, the month without payments and the February rule, and the due dates of printing.

#include <QtTest>

#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "engine/Vencimientos.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Builds a kind 1 plan that may be charged (PagEmi "S"), the starting point the tests then alter.
// With the defaults the first instalment falls on the document date itself and the next ones a
// month apart. PagImp, PagPor and PagDia are left as FormaPago sets them, so tests of kinds 2 and
// 3 must fill them in.
FormaPago plazos(int vencimientos, double desplazamiento = 0, double intervalo = 30,
                 const char* meses = "M") {
    FormaPago f;
    f.PagCod = "F";
    f.PagTip = "1";
    f.PagEmi = "S";
    f.PagMes = meses;
    f.PagVto = vencimientos;
    f.PagDes = desplazamiento;
    f.PagInt = intervalo;
    return f;
}

// Joins the amounts with two decimals whatever the session's decimals are, which is why the rows
// for 0 decimals expect "34.00" and not "34".
QString importes(const PlanPagos& p) {
    QStringList r;
    for (const Plazo& x : p.plazos)
        r << QString::number(x.importe, 'f', 2);
    return r.join('/');
}

// A missing date is printed like any other, so an instalment without a due date shows up as
// 30/12/1899 in the expected text.
QString fechas(const PlanPagos& p) {
    QStringList r;
    for (const Plazo& x : p.plazos)
        r << x.vencimiento.toString("dd/MM/yyyy");
    return r.join(' ');
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, so the two names
// must stay paired and the column names and types must match those in QFETCH. The slots without a
// data partner run once.
class TestVencimientos : public QObject {
    Q_OBJECT
private slots:
    void importesDeLosPlazos_data();
    void importesDeLosPlazos();
    void diasDePago_data();
    void diasDePago();
    void fechasDeLosPlazos_data();
    void fechasDeLosPlazos();
    void elegibilidad();
    void vencimientosImpresos();
    void totalesDelDocumentoConVencimientos();
};

void TestVencimientos::importesDeLosPlazos_data() {
    QTest::addColumn<QString>("decimales");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<double>("importe");
    QTest::addColumn<QString>("esperado");
    // 100 / 3 rounds to 33.33, three of which make 99.99; the cent left over is added to the first
    // instalment, 33.34.
    QTest::newRow("100.00 in 3: the first takes the cent") << "2" << "1" << 100.0
                                                            << "33.34/33.33/33.33";
    QTest::newRow("0 decimals, 100 in 3: first 34") << "0" << "1" << 100.0 << "34.00/33.00/33.00";
    // Here rounding goes the other way: 66.67 becomes 67, three of them make 201, and the excess
    // of 1 comes off the last instalment. The sign of the difference decides which end absorbs it.
    QTest::newRow("0 decimals, 200 in 3: last 66") << "0" << "1" << 200.0 << "67.00/67.00/66.00";
    QTest::newRow("kind 2, 1000 with 300 deferred") << "2" << "2" << 1000.0 << "700.00/300.00";
    // A deferred amount of 1500 does not fit in 1000, so nothing is deferred and the first
    // instalment takes it all. The next row sets the limit: at exactly 1000 the whole amount is
    // still deferred and the first is zero.
    QTest::newRow("kind 2, deferred above the amount") << "2" << "2b" << 1000.0 << "1000.00/0.00";
    QTest::newRow("kind 2, deferred equal to the amount") << "2" << "2c" << 1000.0
                                                          << "0.00/1000.00";
    // The shares 49.995, 29.997 and 19.998 round to 50.00, 30.00 and 20.00, a cent over 99.99, and
    // the last instalment gives it back.
    QTest::newRow("kind 3, 50/30/20 of 99.99") << "2" << "3" << 99.99 << "50.00/30.00/19.99";
    QTest::newRow("kind 3, 3 instalments on 2 percentages") << "2" << "3b" << 100.0
                                                            << "60.00/40.00/0.00";
}

void TestVencimientos::importesDeLosPlazos() {
    QFETCH(QString, decimales);
    QFETCH(QString, tipo);
    QFETCH(double, importe);
    QFETCH(QString, esperado);
    // The rounding depends on the session's decimals, so this object has to be alive when the plan
    // is computed below.
    SesionDecimales d(decimales, "2");
    FormaPago f = plazos(3);
    if (tipo.startsWith('2')) {
        f.PagTip = "2";
        // Kind 2 does not use the count: with zero instalments asked for, the rows still expect
        // two amounts, the immediate part and the deferred one.
        f.PagVto = 0;
        f.PagImp = tipo == "2" ? 300 : tipo == "2b" ? 1500 : 1000;
    } else if (tipo == "3") {
        f.PagTip = "3";
        f.PagPor = {50, 30, 20};
    } else if (tipo == "3b") {
        // The third instalment repeats the second (40) before the sum is brought back to
        // the amount: it loses the 40 too much.
        f.PagTip = "3";
        f.PagPor = {60, 40};
    }
    const PlanPagos p = PlanVencimientos(f, importe, importe, QDate(2024, 3, 15), {});
    QVERIFY(p.elegible);
    QCOMPARE(importes(p), esperado);
    double suma = 0;
    for (const Plazo& x : p.plazos)
        suma += x.importe;
    // The invariant behind the remainder rules: the instalments add up to the amount. QCOMPARE on
    // doubles is a relative fuzzy comparison, so binary noise from adding cents does not fail it.
    QCOMPARE(suma, importe);
}

void TestVencimientos::diasDePago_data() {
    QTest::addColumn<QDate>("fecha");
    QTest::addColumn<int>("dia1");
    QTest::addColumn<int>("dia2");
    QTest::addColumn<int>("mes");
    QTest::addColumn<QDate>("esperada");
    // With both payment days set, a date moves forward to the nearest one on or after it; past the
    // second day it wraps to the first day of the following month, so 28 May goes to 10 June.
    QTest::newRow("5th to the 10th") << QDate(2024, 5, 5) << 10 << 25 << 0 << QDate(2024, 5, 10);
    QTest::newRow("15th to the 25th") << QDate(2024, 5, 15) << 10 << 25 << 0 << QDate(2024, 5, 25);
    QTest::newRow("28th to the 10th of the next month")
        << QDate(2024, 5, 28) << 10 << 25 << 0 << QDate(2024, 6, 10);
    QTest::newRow("on the 10th stays") << QDate(2024, 5, 10) << 10 << 25 << 0 << QDate(2024, 5, 10);
    QTest::newRow("on the 25th stays") << QDate(2024, 5, 25) << 10 << 25 << 0 << QDate(2024, 5, 25);
    // With no first day there is nothing to wrap to, so a date past the 25th is left as it is.
    QTest::newRow("only the 25th: the 28th stays")
        << QDate(2024, 5, 28) << 0 << 25 << 0 << QDate(2024, 5, 28);
    // A payment day the month does not have becomes the 1st of the month after, not the month's
    // last day: 30 February 2024 gives 1 March, 31 April gives 1 May.
    QTest::newRow("payment day 30 in February is 1 March")
        << QDate(2024, 2, 10) << 30 << 0 << 0 << QDate(2024, 3, 1);
    QTest::newRow("payment day 31 in a month of 30 is the 1st after")
        << QDate(2024, 4, 10) << 31 << 0 << 0 << QDate(2024, 5, 1);
    // Two rules in a row: the 31st is past day 30, so the date goes on to February, which has no
    // 30th, and ends on 1 March.
    QTest::newRow("next month's day cut to the month") << QDate(2024, 1, 31) << 30 << 0 << 0
                                                       << QDate(2024, 3, 1);
    QTest::newRow("August without payments") << QDate(2024, 8, 12) << 0 << 0 << 8
                                             << QDate(2024, 9, 12);
    // The order matters: 28 July first moves to payment day 10 August, and only then is August
    // skipped, giving 10 September. Testing the month before the payment day would leave the date
    // in August.
    QTest::newRow("payment day moved into the month without payments")
        << QDate(2024, 7, 28) << 10 << 0 << 8 << QDate(2024, 9, 10);
}

void TestVencimientos::diasDePago() {
    QFETCH(QDate, fecha);
    QFETCH(int, dia1);
    QFETCH(int, dia2);
    QFETCH(int, mes);
    QFETCH(QDate, esperada);
    const DiasPago dias{dia1, dia2, mes};
    // One instalment due on the date itself, so that only the rules move it.
    const PlanPagos p = PlanVencimientos(plazos(1), 100, 100, fecha, dias);
    // A failed QCOMPARE returns from the test, so the index below is not reached with an empty
    // plan.
    QCOMPARE(p.plazos.size(), 1);
    QCOMPARE(p.plazos[0].vencimiento, esperada);
}

void TestVencimientos::fechasDeLosPlazos_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("esperadas");
    // In month mode a shift of 30 is one month: 31 January would be 31 February, hence 1 March.
    // The later dates follow from that moved date, giving 1 April rather than 31 March.
    QTest::newRow("shift 30 from 31/01/2024: February 29 becomes 1 March")
        << "1-30" << "01/03/2024 01/04/2024 01/05/2024";
    // The shift of 10 is counted in days, 31 January to 10 February, while the interval of 60
    // counts as two months and keeps the 10th.
    QTest::newRow("shift 10 days, every 60 days as whole months")
        << "1-10-60" << "10/02/2024 10/04/2024 10/06/2024";
    QTest::newRow("at the due date, every 45 days") << "1-0-45V"
                                                    << "31/01/2024 16/03/2024 30/04/2024";
    QTest::newRow("at the due date without interval: only the first")
        << "1-0-0V" << "31/01/2024 30/12/1899 30/12/1899";
    // The gaps of kind 3 are real days added to the previous date, even with PagMes "M": 30 days
    // from 1 March is 31 March, not 1 April.
    QTest::newRow("kind 3, 30/30/30 days") << "3" << "01/03/2024 31/03/2024 30/04/2024";
    // With "M" the second instalment falls a whole month later although PagInt is 15; with "V", in
    // the next row, the same 15 is taken as days.
    QTest::newRow("kind 2, second a month later") << "2M" << "10/02/2024 10/03/2024";
    QTest::newRow("kind 2, second 15 days later") << "2V" << "10/02/2024 25/02/2024";
}

void TestVencimientos::fechasDeLosPlazos() {
    QFETCH(QString, caso);
    QFETCH(QString, esperadas);
    FormaPago f;
    if (caso == "1-30")
        f = plazos(3, 30, 30);
    else if (caso == "1-10-60")
        f = plazos(3, 10, 60);
    else if (caso == "1-0-45V")
        f = plazos(3, 0, 45, "V");
    else if (caso == "1-0-0V")
        f = plazos(3, 0, 0, "V");
    else if (caso == "3") {
        f = plazos(3);
        f.PagTip = "3";
        f.PagPor = {50, 30, 20};
        f.PagDia = {30, 30, 30};
    } else {
        f = plazos(0, 10, 15, caso == "2M" ? "M" : "V");
        f.PagTip = "2";
        f.PagImp = 300;
    }
    const PlanPagos p = PlanVencimientos(f, 1000, 1000, QDate(2024, 1, 31), {});
    QVERIFY(p.elegible);
    QCOMPARE(fechas(p), esperadas);
}

// Goes through the conditions of PlanElegible, rebuilding or correcting the plan between groups so
// that a refusal has a single cause. An amount of zero or less, PagEmi "N", a kind 1 without
// instalments and an unknown kind are all refused.
void TestVencimientos::elegibilidad() {
    FormaPago f = plazos(3);
    QVERIFY(PlanElegible(f, 100));
    QVERIFY(!PlanElegible(f, 0));
    QVERIFY(!PlanElegible(f, -50));
    f.PagEmi = "N";
    QVERIFY(!PlanElegible(f, 100));
    f = plazos(0);
    QVERIFY(!PlanElegible(f, 100));
    f = plazos(0, 0, 0);
    f.PagTip = "2";
    f.PagImp = 300;
    QVERIFY(!PlanElegible(f, 100)); // kind 2 needs an interval
    f.PagInt = 30;
    // Eligible even though the 300 deferred exceeds the 100: that case is settled when the amounts
    // are split, not here.
    QVERIFY(PlanElegible(f, 100));
    f = plazos(3);
    f.PagTip = "3";
    QVERIFY(!PlanElegible(f, 100)); // kind 3 needs a first percentage
    f.PagTip = "7";
    QVERIFY(!PlanElegible(f, 100));
}

// Checks the six printed due dates through both forms of CalculaVencimientos, the one returning
// the values and the one filling a CabAux row.
void TestVencimientos::vencimientosImpresos() {
    EmpresaMotor empresa;
    empresa.alta("Pagos", {{"PagCod", "2P"}, {"PagTip", "2"}, {"PagEmi", "S"}, {"PagMes", "M"},
                           {"PagImp", 1000.0}, {"PagInt", 30.0}});
    empresa.alta("Pagos", {{"PagCod", "NOREC"}, {"PagTip", "1"}, {"PagEmi", "N"}, {"PagVto", 3.0}});

    // A deferred amount equal to the net: the zero first instalment is printed too.
    auto seis = CalculaVencimientos("2P", 1000, 0, QDate(2024, 3, 15), {});
    QVERIFY(seis.has_value());
    QCOMPARE((*seis)[0].importe, 0.0);
    QCOMPARE((*seis)[0].vencimiento, QDate(2024, 3, 15));
    QCOMPARE((*seis)[1].importe, 1000.0);
    QCOMPARE((*seis)[1].vencimiento, QDate(2024, 4, 15));
    // Slots beyond the plan's two instalments hold zero and the null date, so the printed form has
    // six defined values.
    for (int i = 2; i < 6; ++i) {
        QCOMPARE((*seis)[i].importe, 0.0);
        QCOMPARE((*seis)[i].vencimiento, FechaNula());
    }
    QVERIFY(!CalculaVencimientos("NOREC", 1000, 0, QDate(2024, 3, 15), {}));
    QVERIFY(!CalculaVencimientos("@SUPRI", 1000, 0, QDate(2024, 3, 15), {}));
    QVERIFY(!CalculaVencimientos("", 1000, 0, QDate(2024, 3, 15), {}));

    // On a print row: written when there is a plan, left alone otherwise.
    dao::Recordset rs = engine::baseEmpresa().openTable("CabAux");
    rs.addNew();
    rs.setValue("AuxPag", "2P");
    rs.setValue("AuxNet", 1300.0);
    // The plan is made on 1300 - 300 = 1000, which equals the deferred PagImp and so leaves the
    // first instalment at zero. Without the subtraction the first would be 300.
    rs.setValue("AuxEnt", 300.0);
    rs.setValue("AuxFecF", QDate(2024, 3, 15));
    // A leftover value in a slot the plan does not use: the first call must clear it to zero, and
    // the refused call further down must keep it.
    rs.setValue("AuxImp3", 5.0);
    QVERIFY(CalculaVencimientos(rs, {}));
    QCOMPARE(rs["AuxImp1"].toDouble(), 0.0);
    QCOMPARE(rs["AuxImp2"].toDouble(), 1000.0);
    QCOMPARE(rs["AuxImp3"].toDouble(), 0.0);
    QCOMPARE(rs["AuxFec2"].value().toDate(), QDate(2024, 4, 15));
    QCOMPARE(rs["AuxFec6"].value().toDate(), FechaNula());
    rs.setValue("AuxPag", "NOREC");
    rs.setValue("AuxImp3", 5.0);
    QVERIFY(!CalculaVencimientos(rs, {}));
    QCOMPARE(rs["AuxImp3"].toDouble(), 5.0);
    // The row was only ever a pending edit, so it is dropped instead of being stored.
    rs.cancelUpdate();
}

// The whole path: customer, series, payment form, header and one line are stored, the document is
// prepared for printing, and the due dates are read back from CabAux. The padded number "     1"
// has to be the same in the header, the line and the call.
void TestVencimientos::totalesDelDocumentoConVencimientos() {
    EmpresaMotor e;
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"},
                        {"CliDia1", 10.0}, {"CliDia2", 25.0}});
    e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}});
    e.alta("Pagos", {{"PagCod", "3P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    const QDate fecha(2024, 3, 15);
    e.alta("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C1"},
                      {"CabNum", "     1"}, {"CabFec", fecha}, {"CabSer", "A"}, {"CabPag", "3P"}});
    e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisSer", "A"},
                     {"HisPer", "C1"}, {"HisDoc2", "     1"}, {"HisFec", fecha}, {"HisTLin", "2"},
                     {"HisImp", 100.0}, {"HisCan", 1.0}, {"HisPre", 100.0}});
    // A delivery note printed with its due dates: three instalments of 100, a month after the
    // note moved to the customer's payment day, then a month apart.
    ContextoDocumento ctx = contextoDocumento("PEMIALB");
    QVERIFY(PreparaDocumento(ctx, "C1", "     1", fecha));
    const auto filas = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = ?", {"PRUEBAS"});
    QCOMPARE(filas.size(), 1);
    const QVariantMap& f = filas[0];
    QCOMPARE(f["AuxImp1"].toDouble(), 33.34);
    QCOMPARE(f["AuxImp2"].toDouble(), 33.33);
    QCOMPARE(f["AuxImp3"].toDouble(), 33.33);
    QCOMPARE(f["AuxImp4"].toDouble(), 0.0);
    // 15 March plus the month of shift is 15 April, which the customer's days 10 and 25 carry to
    // the 25th; the following months already fall on a payment day.
    QCOMPARE(f["AuxFec1"].toDate(), QDate(2024, 4, 25));
    QCOMPARE(f["AuxFec2"].toDate(), QDate(2024, 5, 25));
    QCOMPARE(f["AuxFec3"].toDate(), QDate(2024, 6, 25));
}

QTEST_MAIN(TestVencimientos)
#include "test_vencimientos.moc"
