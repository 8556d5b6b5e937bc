// Receipts and collections of a posted invoice: the plan of its payment form, the advance,
// the receipt numbers, the collections passed to the accounting portfolio and their posting
// file lines, and the carrier's cash on delivery.

#include <QtTest>

#include <QDir>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "engine/Recibos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"
#include "platform/vb/MsgBox.h"

using namespace engine;

namespace {

// Adds dates to the text and number accessors of FilaMotor. It has no data of its own, so filas
// can wrap each row with Fila{f}.
struct Fila : FilaMotor {
    QDate f(const char* c) const { return v.value(c).toDate(); }
};

// Gives the rows of the table in the order filasMotor reads them. Many checks compare by position,
// taking receipt i and collection i as the same instalment.
QList<Fila> filas(const QString& tabla) {
    QList<Fila> r;
    for (const FilaMotor& f : filasMotor(tabla))
        r << Fila{f};
    return r;
}

// A test company ready to post receipts: session pointed at a temporary folder, one series, three
// payment forms and a customer. The constructor changes the shared session, so the engine works on
// the company built last.
class Cobranza : public EmpresaMotor {
public:
    Cobranza() {
        db::sesion().CarpetaDatos = m_datos.path();
        db::sesion().EmpresaActual = "0001";
        // The posting file is looked for inside this folder, so it has to exist before any test
        // posts with the portfolio flag.
        QDir().mkpath(m_datos.filePath("CONTA"));
        // Every expected number starts from this counter of 11, stored as text padded to six
        // places.
        alta("Series", {{"SerCod", "A"}, {"SerRec", "    11"}, {"SerRF", "N"}});
        // Three instalments, the first 30 days after the invoice and the others a month apart.
        alta("Pagos", {{"PagCod", "3P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                       {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
        // Part of the invoice, up to 1,000, is deferred and the rest comes first: 1,300 gives 300
        // and 1,000.
        alta("Pagos", {{"PagCod", "2P"}, {"PagTip", "2"}, {"PagEmi", "S"}, {"PagMes", "M"},
                       {"PagImp", 1000.0}, {"PagInt", 30.0}});
        // Three instalments on paper, but PagEmi "N" issues no receipts, so the invoice ends in a
        // single collection without a number.
        alta("Pagos", {{"PagCod", "NOREC"}, {"PagTip", "1"}, {"PagEmi", "N"}, {"PagVto", 3.0}});
        cliente.CliCod = "C1";
        cliente.CliSEPA = "B2B";
        cliente.contable.CliCta = "43000001";
    }
    // Customer, series, number and date are fixed, and the expected due dates and posting lines
    // depend on them. FacNet is the whole net, advance included.
    FacturaCobros factura(const QString& pago, double neto, double entrega = 0) const {
        FacturaCobros f;
        f.FacCli = "C1";
        f.FacSer = "A";
        f.FacNum = "    15";
        f.FacFec = QDate(2024, 1, 31);
        f.FacPag = pago;
        f.FacNet = neto;
        f.FacEnt = entrega;
        return f;
    }
    QString efe() const { return m_datos.filePath("CONTA/0001.EFE"); }
    // Reads the field by its position in Series, so a field added before SerRec would shift it. It
    // goes to the table, not to rows a run holds in memory, and serieEnMemoria relies on that.
    QString serRec() {
        return fila("Series", "SerCodKey", {"A"}).value(9).toString(); // SerRec
    }
    // Public so that a test can alter the customer before posting, as clienteSinEsquema does with
    // the scheme.
    ClienteCobros cliente;

private:
    // Holds the posting files and is deleted with the object, so efe() has to be read while the
    // company is alive.
    QTemporaryDir m_datos;
};

double suma(const QList<Fila>& f, const char* campo) {
    double s = 0;
    for (const Fila& x : f)
        s += x.d(campo);
    return s;
}

// The receipts and collections written carry `numeros` in order, the series counter stands at
// `final`, and the user was told nothing.
void compruebaNumeros(Cobranza& c, const ResultadoCobros& r, const QStringList& numeros,
                      const QString& final) {
    // A failed QCOMPARE here returns from this helper only, not from the test that called it. Both
    // callers have it as their last statement, so nothing runs on after a failure.
    QCOMPARE(r.recibos, int(numeros.size()));
    QStringList recibos, cobros;
    for (const Fila& f : filas("Recibos"))
        recibos << f.s("RecRec");
    for (const Fila& f : filas("Cobros"))
        cobros << f.s("CobRec");
    // Receipts and collections are compared with the same list, so a collection carrying another
    // receipt's number fails even if both tables have the right count.
    QCOMPARE(recibos, numeros);
    QCOMPARE(cobros, numeros);
    QCOMPARE(c.serRec(), final);
    QVERIFY(c.avisos().textos().isEmpty());
}

} // namespace

class TestRecibos : public QObject {
    Q_OBJECT
private slots:
    void plazosDeLaFormaDePago();
    void cobrosSumanElNeto_data();
    void cobrosSumanElNeto();
    void suprimidoSoloLaEntrega();
    void carteraContable();
    void serieInexistente();
    void contadorEnSuTope();
    void contadorDelFichero_data();
    void contadorDelFichero();
    void contraReembolso();
    void clienteSinEsquema();
    void serieEnMemoria_data();
    void serieEnMemoria();
    void serieEnMemoriaBloqueadaSeRepite();
};

// A customer row with no scheme (never saved by the customer window, which always sets one):
// its collections take CORE, so that a CORE remittance picks them up; with an empty scheme no
// remittance would ever charge them.
void TestRecibos::clienteSinEsquema() {
    Cobranza c;
    c.cliente.CliSEPA = "";
    ResultadoCobros r;
    QVERIFY(GeneraRecibos(c.factura("3P", 100), c.cliente, 0, {}, &r));
    const QList<Fila> cobros = filas("Cobros");
    QCOMPARE(cobros.size(), 3);
    for (const Fila& cob : cobros)
        QCOMPARE(cob.s("CobSEPA"), QString("CORE"));
}

void TestRecibos::plazosDeLaFormaDePago() {
    Cobranza c;
    ResultadoCobros r;
    QVERIFY(GeneraRecibos(c.factura("3P", 100), c.cliente, 0, {}, &r));
    QCOMPARE(r.recibos, 3);
    QCOMPARE(r.cobros, 3);
    const QList<Fila> recibos = filas("Recibos");
    const QList<Fila> cobros = filas("Cobros");
    QCOMPARE(recibos.size(), 3);
    QCOMPARE(cobros.size(), 3);
    const QStringList numeros{"    11", "    12", "    13"};
    // 100 does not divide by three: two instalments of 33.33 leave 33.34, and the odd cent goes to
    // the first.
    const QList<double> importes{33.34, 33.33, 33.33};
    // 31 January plus 30 days is 1 March, as 2024 is a leap year. The next ones keep the day and
    // move by months: counting 30 days again would give 31 March, not 1 April.
    const QList<QDate> vencimientos{QDate(2024, 3, 1), QDate(2024, 4, 1), QDate(2024, 5, 1)};
    for (int i = 0; i < 3; ++i) {
        const Fila& rec = recibos[i];
        QCOMPARE(rec.s("RecRec"), numeros[i]);
        QCOMPARE(rec.s("RecEst"), QString("Z"));
        QCOMPARE(rec.s("RecCli"), QString("C1"));
        QCOMPARE(rec.s("RecFac"), QString("    15"));
        QCOMPARE(rec.f("RecFec"), QDate(2024, 1, 31));
        QCOMPARE(rec.f("RecVto"), vencimientos[i]);
        QCOMPARE(rec.d("RecImp"), importes[i]);
        const Fila& cob = cobros[i];
        QCOMPARE(cob.s("CobRec"), numeros[i]);
        QCOMPARE(cob.s("CobEst"), QString("I"));
        QCOMPARE(cob.f("CobVto"), vencimientos[i]);
        QCOMPARE(cob.d("CobImp"), importes[i]);
        // CobNet repeats the net of the whole invoice on each collection; only CobImp is the
        // instalment.
        QCOMPARE(cob.d("CobNet"), 100.0);
        QCOMPARE(cob.s("CobSEPA"), QString("B2B"));
        QCOMPARE(cob.s("CobRem"), QString(".."));
        QCOMPARE(cob.s("CobTip"), QString("C"));
        QCOMPARE(cob.s("CobBan"), QString());
        QCOMPARE(cob.d("CobCom"), 0.0);
    }
    // The counter holds the next number to give, so after 11, 12 and 13 it stands at 14.
    QCOMPARE(c.serRec(), QString("    14"));
    QVERIFY(!QFile::exists(c.efe())); // nothing goes to accounting without the portfolio flag
}

void TestRecibos::cobrosSumanElNeto_data() {
    QTest::addColumn<QString>("pago");
    QTest::addColumn<double>("neto");
    QTest::addColumn<double>("entrega");
    QTest::addColumn<int>("recibos");
    QTest::addColumn<QString>("importes");
    QTest::newRow("deferred amount equal to the net: one receipt of it")
        << "2P" << 1000.0 << 0.0 << 1 << "1000.00";
    QTest::newRow("kind 2, 1000 with 300 deferred") << "2P" << 1300.0 << 0.0 << 2
                                                    << "300.00 1000.00";
    // The one receipt here belongs to the advance. The remaining 200 has no plan to follow and
    // becomes a collection without a receipt.
    QTest::newRow("payment form missing: one collection")
        << "NOEXISTE" << 250.0 << 50.0 << 1 << "50.00 200.00";
    QTest::newRow("no receipts issued: one collection") << "NOREC" << 250.0 << 0.0 << 0
                                                        << "250.00";
    QTest::newRow("no payment form") << "" << 80.0 << 0.0 << 0 << "80.00";
    // The plan divides what the advance leaves: 100 - 40 = 60, three times 20. The advance has its
    // own receipt, which makes four.
    QTest::newRow("advance, then the plan of the rest")
        << "3P" << 100.0 << 40.0 << 4 << "40.00 20.00 20.00 20.00";
    // A negative net skips the three instalments of 3P and issues no receipt.
    QTest::newRow("credit note: one negative collection") << "3P" << -60.0 << 0.0 << 0
                                                          << "-60.00";
}

void TestRecibos::cobrosSumanElNeto() {
    QFETCH(QString, pago);
    QFETCH(double, neto);
    QFETCH(double, entrega);
    QFETCH(int, recibos);
    QFETCH(QString, importes);
    Cobranza c;
    const FacturaCobros f = c.factura(pago, neto, entrega);
    // The advance is written before the plan, so it takes number 11 and is the first row, where
    // the checks below look for it. GeneraRecibos gets the same invoice and takes FacEnt off the
    // net itself.
    QVERIFY(ContabilizaConFicheros([&] {
        if (f.FacEnt != 0) GrabaEntregaCuenta(f, c.cliente, 0, {});
        GeneraRecibos(f, c.cliente, 0, {});
    }));
    const QList<Fila> cobros = filas("Cobros");
    // Joining the amounts with two decimals checks their count, order and value in one comparison.
    QStringList vistos;
    for (const Fila& x : cobros)
        vistos << QString::number(x.d("CobImp"), 'f', 2);
    QCOMPARE(vistos.join(' '), importes);
    // The sum of instalments can differ from the net in its last binary digits; QCOMPARE on
    // doubles is approximate and allows for that.
    QCOMPARE(suma(cobros, "CobImp"), neto);
    QCOMPARE(filas("Recibos").size(), recibos);
    if (entrega != 0) {
        QCOMPARE(cobros[0].s("CobEst"), QString("C")); // the advance is collected
        QCOMPARE(cobros[0].s("CobRec"), QString("    11"));
        QCOMPARE(cobros[0].f("CobVto"), QDate(2024, 1, 31));
    }
    // Without receipts, the last collection has no number and falls due on the invoice date.
    if (recibos == 0) {
        QCOMPARE(cobros.last().s("CobRec"), QString());
        QCOMPARE(cobros.last().f("CobVto"), QDate(2024, 1, 31));
    }
}

void TestRecibos::suprimidoSoloLaEntrega() {
    Cobranza c;
    // With this payment form the plan and a direct collection write nothing: GeneraRecibos still
    // returns true and GrabaCobro returns 0 in place of a row's id. Only the advance of 30 leaves
    // a receipt and its collection.
    const FacturaCobros f = c.factura("@SUPRI", 100, 30);
    QVERIFY(GeneraRecibos(f, c.cliente, 0, {}));
    QCOMPARE(GrabaCobro(f, c.cliente, "", f.FacFec, 70, 0, {}), qint64(0));
    QCOMPARE(filas("Cobros").size(), 0);
    QVERIFY(GrabaEntregaCuenta(f, c.cliente, 0, {}));
    QCOMPARE(filas("Recibos").size(), 1);
    QCOMPARE(filas("Cobros").size(), 1);
    QCOMPARE(filas("Cobros")[0].d("CobImp"), 30.0);
}

void TestRecibos::carteraContable() {
    Cobranza c;
    // A bank is being edited in another window: its account must stay as typed.
    c.alta("Bancos", {{"BanCod", "B1"}, {"BanCta", "57200000"}});
    // This is the session's shared recordset, the one the engine itself would use for Bancos.
    // Posting must not move it or cancel its edit.
    dao::Recordset& bancos = tabla(db::sesion().rsBancos, "Bancos");
    QVERIFY(buscaIgual(bancos, "BanCodKey", {"B1"}));
    // With lockEdits off the row is not locked while it is being edited, only when it is updated.
    bancos.setLockEdits(false);
    bancos.edit();
    bancos.setValue("BanCta", "57200099");

    ExportacionEfectos e;
    e.programa = "PFACDIR";
    e.parametros.Cartera = "4310";
    e.parametros.Diario = "D1";
    e.parametros.FechaCon = "01/02/24";
    // The advance of 10 and three instalments of 30 make the four collections expected below.
    const FacturaCobros f = c.factura("3P", 100, 10);
    QVERIFY(ContabilizaConFicheros([&] {
        GrabaEntregaCuenta(f, c.cliente, 1, e);
        GeneraRecibos(f, c.cliente, 1, e);
    }));
    // With the portfolio flag at 1 receipts are stored as "C" and collections as "Z"; with 0,
    // plazosDeLaFormaDePago finds "Z" and "I".
    for (const Fila& r : filas("Recibos"))
        QCOMPARE(r.s("RecEst"), QString("C"));
    const QList<Fila> cobros = filas("Cobros");
    QCOMPARE(cobros.size(), 4);
    for (const Fila& x : cobros)
        QCOMPARE(x.s("CobEst"), QString("Z"));

    // One line per collection, each showing it pending, with no bank account.
    QFile efe(c.efe());
    QVERIFY(efe.open(QIODevice::ReadOnly));
    QList<QByteArray> lineas = efe.readAll().split('\n');
    // The file ends in a line break, so the split leaves an empty last piece. Taking it off checks
    // that the last line is complete and leaves one line per collection.
    QCOMPARE(lineas.takeLast(), QByteArray());
    QCOMPARE(lineas.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // The 100 is the invoice net, the same on all four lines, not the instalment. Receipt
        // numbers run from 11 for the advance to 14, with four blanks in front to fill the six
        // places.
        const QByteArray esperado = "TELVAR,43000001,," + QByteArray::number(cobros[i].d("IdCob")) +
                                    ",C1,,A,    15,31/01/24,100,    " +
                                    QByteArray::number(11 + i) + ",";
        QVERIFY2(lineas[i].startsWith(esperado), lineas[i].constData());
        // The line says "I" although the stored collection is already "Z". The final \r is the
        // half of the line ending that splitting on \n leaves behind.
        QVERIFY2(lineas[i].contains(",I,0,N,4310,D1,01/02/24,\r"), lineas[i].constData());
    }
    // No lines are left waiting once ContabilizaConFicheros has finished.
    QCOMPARE(LineasContablesPendientes(), 0);

    // The edit opened before posting is still in progress with its typed value, and the update can
    // still store it.
    QCOMPARE(bancos.editMode(), dao::EditMode::InProgress);
    QCOMPARE(bancos["BanCta"].toString(), QString("57200099"));
    bancos.update();
    QCOMPARE(c.fila("Bancos", "BanCodKey", {"B1"}).value(10).toString(), QString("57200099"));
}

void TestRecibos::serieInexistente() {
    Cobranza c;
    ScriptedMsgBox cajas;
    FacturaCobros f = c.factura("3P", 90);
    // Series Z does not exist. Receipts are written all the same, without a number, and the user
    // is told once per receipt: three instalments, three messages. Series A keeps its counter.
    f.FacSer = "Z";
    QVERIFY(GeneraRecibos(f, c.cliente, 0, {}));
    const QList<Fila> recibos = filas("Recibos");
    QCOMPARE(recibos.size(), 3);
    for (const Fila& r : recibos)
        QCOMPARE(r.s("RecRec"), QString());
    QCOMPARE(c.avisos().textos(),
             QStringList(3, "Fichero de Series corrupto. Grabe de nuevo esta serie"));
    QCOMPARE(cajas.count(), 3);
    QCOMPARE(c.serRec(), QString("    11"));
}

// A counter that reaches its top stays there: the receipts after it repeat the last number, as
// numbering them one by one does.
void TestRecibos::contadorEnSuTope() {
    Cobranza c;
    {
        // The block closes this recordset before the receipts are generated, so the test holds
        // nothing open on the series row they need.
        dao::Recordset rs = engine::baseEmpresa().openTable("Series");
        rs.setIndex("SerCodKey");
        rs.seek("=", QString("A"));
        rs.edit();
        rs.setValue("SerRec", "999998");
        rs.update();
    }
    QVERIFY(GeneraRecibos(c.factura("3P", 90), c.cliente, 0, {}));
    QStringList numeros;
    for (const Fila& r : filas("Recibos"))
        numeros << r.s("RecRec");
    // 999998 moves the counter to 999999; the second receipt takes that and the counter cannot go
    // further, so the third repeats it.
    QCOMPARE(numeros, (QStringList{"999998", "999999", "999999"}));
    QCOMPARE(c.serRec(), QString("999999"));
}

// The receipts of one invoice take their numbers together from the series row on file: the
// same numbers, and the same counter left, as numbering each receipt on its own does.
void TestRecibos::contadorDelFichero_data() {
    QTest::addColumn<QString>("contador");
    QTest::addColumn<QString>("pago");
    QTest::addColumn<QStringList>("numeros");
    QTest::addColumn<QString>("final");
    QTest::newRow("tres plazos") << "    11" << "3P" << QStringList{"    11", "    12", "    13"}
                                 << "    14";
    // Going from 99 to 100 takes one blank less of padding, so the number is still six characters.
    QTest::newRow("dos plazos") << "    99" << "2P" << QStringList{"    99", "   100"} << "   101";
    QTest::newRow("al llegar al tope") << "999997" << "3P"
                                       << QStringList{"999997", "999998", "999999"} << "999999";
    QTest::newRow("en el tope") << "999999" << "3P"
                                << QStringList{"999999", "999999", "999999"} << "999999";
    // A counter with no digits is given out as it stands to the first receipt and then counts as
    // 0, so the next ones are 1 and 2.
    QTest::newRow("sin cifra") << "   ABC" << "3P" << QStringList{"   ABC", "     1", "     2"}
                               << "     3";
}

void TestRecibos::contadorDelFichero() {
    QFETCH(QString, contador);
    QFETCH(QString, pago);
    QFETCH(QStringList, numeros);
    QFETCH(QString, final);
    // What numbering the receipts one at a time leaves, on a second company.
    QStringList unoAUno;
    QString finalUnoAUno;
    {
        // This company lives in its own block and is gone before the second is built, as both use
        // the one shared session.
        Cobranza c;
        c.cambia("Series", "SerCodKey", {"A"}, {{"SerRec", contador}});
        // Each call returns the current number and moves the stored counter on, so this loop gives
        // the reference for the joint numbering below.
        for (qsizetype i = 0; i < numeros.size(); ++i)
            unoAUno << NumeroRecibo("PFACDIR", "A");
        finalUnoAUno = c.serRec();
    }
    QCOMPARE(unoAUno, numeros);
    QCOMPARE(finalUnoAUno, final);

    Cobranza c;
    c.cambia("Series", "SerCodKey", {"A"}, {{"SerRec", contador}});
    ResultadoCobros r;
    // The net of 2,000 makes 2P give two receipts, 1,000 now and 1,000 deferred, as its row
    // expects; the amount does not alter the three of 3P.
    QVERIFY(GeneraRecibos(c.factura(pago, 2000), c.cliente, 0, {}, &r));
    compruebaNumeros(c, r, numeros, final);
}

void TestRecibos::contraReembolso() {
    Cobranza c;
    c.alta("Traspo", {{"TrasCod", "T1"}});
    ScriptedMsgBox cajas;
    // Both amounts are dated in March and add up in the same monthly field: 120.5 + 10 = 130.5.
    QVERIFY(ContraReembolso("T1", "CONTRA", 120.5, QDate(2024, 3, 9)));
    QVERIFY(ContraReembolso("T1", "CONTRA", 10, QDate(2024, 3, 20)));
    // Another payment form, or no carrier, returns false without a message, and neither 99 reaches
    // the total.
    QVERIFY(!ContraReembolso("T1", "3P", 99, QDate(2024, 3, 20)));
    QVERIFY(!ContraReembolso("", "CONTRA", 99, QDate(2024, 3, 20)));
    QCOMPARE(c.campo("Traspo", "TrasCodKey", {"T1"}, 6 + 3), 130.5);
    // The same month in another block of the carrier's row stays at 0.
    QCOMPARE(c.campo("Traspo", "TrasCodKey", {"T1"}, 18 + 3), 0.0);
    QVERIFY(c.avisos().textos().isEmpty());
    // A carrier code that is given but not on file also returns false, but this time the user is
    // told.
    QVERIFY(!ContraReembolso("T9", "CONTRA", 5, QDate(2024, 3, 20)));
    QCOMPARE(c.avisos().textos(),
             QStringList{"Registro de transportista ha sido suprimido por otro usuario"});
}

// A run that holds its postings' rows in memory numbers the receipts of its invoices from the
// series row it holds: the numbers run on from invoice to invoice as numbering them on file
// does, and the series row is written once, when the run writes its rows.
void TestRecibos::serieEnMemoria_data() {
    QTest::addColumn<QString>("contador");
    QTest::addColumn<bool>("entrega");
    QTest::addColumn<QStringList>("numeros");
    QTest::addColumn<QString>("final");
    QTest::newRow("tres plazos y uno") << "    11" << false
                                       << QStringList{"    11", "    12", "    13", "    14"}
                                       << "    15";
    // The advance takes 11 ahead of the three instalments and the single one of the second
    // invoice.
    QTest::newRow("con entrega a cuenta")
        << "    11" << true << QStringList{"    11", "    12", "    13", "    14", "    15"}
        << "    16";
    QTest::newRow("contador en su tope") << "999998" << false
                                         << QStringList{"999998", "999999", "999999", "999999"}
                                         << "999999";
}

void TestRecibos::serieEnMemoria() {
    QFETCH(QString, contador);
    QFETCH(bool, entrega);
    QFETCH(QStringList, numeros);
    QFETCH(QString, final);
    Cobranza c;
    c.cambia("Series", "SerCodKey", {"A"}, {{"SerRec", contador}});
    c.alta("Pagos", {{"PagCod", "1P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 1.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    ResultadoCobros r;
    QVERIFY(Contabilizacion::ejecuta([&] {
        // ejecuta can run this body again, and r adds up over the calls inside it. Without the
        // reset, a repeated run would count its receipts twice.
        r = {};
        // Created inside the body so that each attempt starts with no rows held from the one
        // before.
        AcumuladosEnMemoria enMemoria;
        if (entrega) QVERIFY(GrabaEntregaCuenta(c.factura("3P", 90, 10), c.cliente, 0, {}, &r));
        QVERIFY(GeneraRecibos(c.factura("3P", 90), c.cliente, 0, {}, &r));
        QVERIFY(GeneraRecibos(c.factura("1P", 50), c.cliente, 0, {}, &r));
        // Nothing written to the series row yet: it takes the receipts when the run writes.
        QCOMPARE(c.serRec(), contador);
        // The held rows are written here, still inside the transaction, so the counter and the
        // receipts are stored or rolled back together.
        enMemoria.escribe();
    }));
    compruebaNumeros(c, r, numeros, final);
}

// The series row held by another workstation stops the run's writing: the invoice's
// transaction is rolled back and started again once the user is told, and when the row is
// free its receipts are there once, numbered from the counter as stored.
void TestRecibos::serieEnMemoriaBloqueadaSeRepite() {
    Cobranza c;
    // A second connection to the same database plays the other workstation. With lockEdits on, the
    // row is locked from edit() until the edit is updated or cancelled.
    dao::Database otra = dao::Database::open(c.ruta());
    dao::Recordset serie = otra.openTable("Series");
    serie.setIndex("SerCodKey");
    serie.seek("=", QString("A"));
    serie.setLockEdits(true);
    serie.edit();
    int bloqueos = 0;
    int vueltas = 0;
    // The first lock message leaves the row held, so the second attempt fails too; the second
    // message frees it. That makes two messages and three runs. The count goes up only for the
    // lock message, as && stops at any other prompt.
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& m) -> QVariant {
        if (m.prompt == QLatin1String(kMensajeBloqueo) && ++bloqueos == 2) serie.cancelUpdate();
        return vb::vbOK;
    });
    QVERIFY(Contabilizacion::ejecuta([&] {
        ++vueltas;
        AcumuladosEnMemoria enMemoria;
        GeneraRecibos(c.factura("3P", 90), c.cliente, 0, {});
        enMemoria.escribe();
    }));
    // The handler refers to local variables of this test, so it is removed before they go out of
    // scope.
    vb::setMsgBoxHandler({});
    QCOMPARE(bloqueos, 2);
    QCOMPARE(vueltas, 3);
    QStringList recibos;
    for (const Fila& f : filas("Recibos"))
        recibos << f.s("RecRec");
    // Two failed runs went before this one. Had their work stayed, there would be more than three
    // receipts or the numbers would start above 11.
    QCOMPARE(recibos, (QStringList{"    11", "    12", "    13"}));
    QCOMPARE(filas("Cobros").size(), 3);
    QCOMPARE(c.serRec(), QString("    14"));
}

QTEST_MAIN(TestRecibos)
#include "test_recibos.moc"
