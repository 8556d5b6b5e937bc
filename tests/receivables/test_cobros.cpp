// Collections: paying one, payments on account, returned bills, the searches of the list and
// the two windows driven from the keyboard.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QApplication>

#include <cstdio>

#include "platform/vb/MsgBox.h"

#include "db/FicherosPendientes.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "receivables/FCobros.h"
#include "receivables/FEmiRec.h"
#include "receivables/FLiquida.h"
#include "receivables/OperacionesCobro.h"
#include "shell/Consultas.h"
#include "support/EngineFixture.h"
#include "reports/Impresora.h"
#include "reports/PeticionInforme.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

using namespace receivables;

namespace {

// Customer C1 (risk 1000, no limit, carrier T1), series A with receipt counter 41, invoice
// "    15" of 300 in March with its settlement rows, carrier T1 with 300 pending in March.
class Cartera : public EmpresaMotor {
public:
    // The base opens the company database first, at ruta when another process must share the file.
    // The session globals are then pointed at this fixture, so code under test that reads
    // db::sesion() works on the temporary folder and on company 0001. pago becomes the invoice's
    // payment form, which decides whether the carrier's figures move.
    explicit Cartera(const QString& pago = "CONTRA", const QString& ruta = {}) : EmpresaMotor(ruta) {
        db::sesion().CarpetaDatos = m_datos.path();
        db::sesion().EmpresaActual = "0001";
        db::sesion().FormatoImporte = "#,##0.00";
        // efe() expects the posting file at CONTA/0001.EFE. The folder is made here, and the 0001
        // in that path is the same value as EmpresaActual above.
        QDir().mkpath(m_datos.filePath("CONTA"));
        // SerRec holds the receipt number that will be given out next, stored as text of six
        // characters padded on the left. A split therefore uses "    41" itself and leaves "
        // 42" behind.
        alta("Series", {{"SerCod", "A"}, {"SerRec", "    41"}, {"SerRF", "N"}});
        alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE UNO"}, {"CliRie3A", 1000.0},
                          {"CliTra", "T1"}, {"CliCta", "43000001"}, {"CliPais", "E"},
                          {"CliCriterio", "N"}, {"CliSEPA", "CORE"}});
        QVariantMap t{{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES"}};
        alta("Traspo", t);
        // The carrier's monthly figures are reached by field ordinal: pending at 6 + month and
        // collected at 18 + month. March gives 9 and 21, July gives 13 and 25, the four ordinals
        // used in these tests.
        cambiaPosicion(9, 300.0);
        alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacCli", "C1"}, {"FacNum", "    15"},
                       {"FacFec", QDate(2026, 3, 10)}, {"FacPag", pago}, {"FacNet", 300.0},
                       {"FacCob", "I"}});
        // Two agents share the invoice, so liqCob() gives two values. That lets the tests see that
        // closing or reopening the invoice reaches both settlement rows and not just the first.
        for (const char* age : {"AG1", "AG2"})
            alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "    15"}, {"LiqAge", age},
                             {"LiqCob", "I"}, {"LiqEst", "P"}});
        alta("Bancos", {{"BanCod", "B1"}, {"BanNom", "BANCO"}, {"BanCta", "5720001"}});
    }
    // Writes through the recordset kept in the session, by field ordinal. If T1 is not found,
    // QVERIFY records the failure and leaves the method before edit(), so no other row is written.
    void cambiaPosicion(int ordinal, double valor) {
        dao::Recordset& rs = engine::tabla(db::sesion().rsTraspo, "Traspo");
        QVERIFY(engine::buscaIgual(rs, "TrasCodKey", {"T1"}));
        rs.edit();
        rs.setValue(ordinal, valor);
        rs.update();
    }
    // A collection of the invoice with its receipt.
    qint64 cobro(double importe, const QString& recibo, const QString& estado = "I",
                 const QDate& vto = QDate(2026, 4, 10)) {
        // An empty receipt number means a collection with no row in Recibos, a case the payment
        // code has to accept. Otherwise the receipt is stored first, with the same amount and due
        // date as the collection and in state "Z".
        if (!recibo.isEmpty())
            alta("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecRec", recibo},
                             {"RecFac", "    15"}, {"RecImp", importe}, {"RecVto", vto},
                             {"RecEst", "Z"}});
        // CobNet is the total of the invoice while CobImp is this instalment, so several calls
        // with 100 make up one invoice of 300. The value returned is used by the tests as the
        // IdCob of the new row.
        return alta("Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobFac", "    15"},
                               {"CobFec", QDate(2026, 3, 10)}, {"CobNet", 300.0},
                               {"CobRec", recibo}, {"CobVto", vto}, {"CobImp", importe},
                               {"CobEst", estado}, {"CobTip", "C"}, {"CobRem", ".."},
                               {"CobSEPA", "CORE"}});
    }
    // value(0) on an empty result gives an empty map, so an unknown id reads as empty strings and
    // zeros instead of going out of range.
    QVariantMap cob(qint64 id) {
        return consulta("SELECT * FROM Cobros WHERE IdCob = ?", {id}).value(0);
    }
    // Takes the first invoice with no condition, which is meaningful only while the fixture's
    // single invoice is in the table. Tests that add more invoices query Factu themselves.
    QString facCob() {
        return consulta("SELECT FacCob FROM Factu").value(0).value("FacCob").toString();
    }
    // Ordered by IdLiq so the result can be compared as a list, with the rows in the order the
    // constructor added them: AG1, then AG2.
    QStringList liqCob() {
        QStringList r;
        for (const auto& f : consulta("SELECT LiqCob FROM Liquida ORDER BY IdLiq"))
            r << f.value("LiqCob").toString();
        return r;
    }
    double riesgo() { return campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"); }
    double posicion(int p) { return campo("Traspo", "TrasCodKey", {"T1"}, p); }
    QString serRec() {
        return consulta("SELECT SerRec FROM Series").value(0).value("SerRec").toString();
    }
    QString efe() const { return m_datos.filePath("CONTA/0001.EFE"); }
    QString datos() const { return m_datos.path(); }

private:
    // The folder is deleted together with the fixture, so the session's CarpetaDatos is usable
    // only while this Cartera lives. As a member it already exists when the constructor body asks
    // for its path.
    QTemporaryDir m_datos;
};

// Pads a number to six characters, as document numbers are stored: 41 gives "    41". With equal
// lengths, comparing or sorting the texts gives the same order as the numbers.
QString factura(int n) {
    return QString("%1").arg(n, 6);
}

// A workstation of its own: "paga" pays the even collections of invoices 101..120 and takes 30
// on account on the odd ones; "devuelve" returns the collected bills of invoices 201..220.
int hijo(const QString& ruta, const QString& datos, const QString& papel) {
    // Opens the database file that the parent test has filled and closed. Exit codes tell the
    // parent what happened: 0 for all collections done, 3 for one that failed, 4 when the start
    // line never came.
    EmpresaMotor empresa(ruta);
    db::sesion().CarpetaDatos = datos;
    db::sesion().EmpresaActual = "0001";
    // Nobody sits at this process, so boxes are answered by code. The low three bits of the style
    // select the button set: Retry/Cancel boxes get Retry, which keeps a locked operation trying,
    // and the rest get OK. The prompt goes to stderr, which the parent forwards.
    vb::setMsgBoxHandler([&papel](const vb::MsgBoxCall& c) -> QVariant {
        std::fprintf(stderr, "%s: %s\n", qPrintable(papel), qPrintable(c.prompt));
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    // Ready: both workstations start together when the test says so, however long each took
    // to get here.
    std::fputs("LISTO\n", stdout);
    // Standard output is buffered when it goes to a pipe. Without the flush the parent would keep
    // waiting for LISTO while this process waits for its answer, and neither would go on.
    std::fflush(stdout);
    char linea[16];
    // Blocks until the parent writes its line. If the parent closes the pipe instead, fgets
    // returns null and the process ends with 4 without touching a collection.
    if (!std::fgets(linea, sizeof linea, stdin)) return 4;
    const bool paga = papel == "paga";
    // The range works on text because both limits are padded like the stored numbers. Sorting by
    // IdCob fixes which collections fall on even positions: 20 rows give 10 paid whole and 10 paid
    // on account, the figures the parent adds up.
    const auto ids = empresa.consulta(
        "SELECT IdCob FROM Cobros WHERE CobFac >= ? AND CobFac <= ? ORDER BY IdCob",
        {factura(paga ? 101 : 201), factura(paga ? 120 : 220)});
    int i = 0;
    for (const auto& f : ids) {
        const qint64 id = f.value("IdCob").toLongLong();
        bool ok;
        // Returns carry no charge and are not passed to accounting, so no posting file is
        // involved. Taking 30 from an instalment of 100 forces a split each time, which draws a
        // receipt number from the shared series counter while the other process is writing too.
        if (!paga)
            ok = DevuelveCobro(id, 0, false, {});
        else if (i % 2 == 0)
            ok = PagaCobro(id, QDate(2026, 4, 10), "");
        else
            ok = EntregaACuenta(id, 30, QDate(2026, 4, 10), "").hecho;
        // The first failure ends the process with 3, and the id goes to stderr so that the
        // parent's log shows which collection it was.
        if (!ok) {
            std::fprintf(stderr, "%s: IdCob %lld failed\n", qPrintable(papel), id);
            return 3;
        }
        ++i;
    }
    return 0;
}

// Another workstation holding customer C1 in edit (its risk figure) until a line comes in.
int retieneCliente(const QString& ruta) {
    EmpresaMotor empresa(ruta);
    dao::Recordset rs = engine::baseEmpresa().openTable("Clientes");
    rs.setIndex("CliCodKey");
    rs.seek(dao::SeekOp::Equal, {"C1"});
    // Leaving before RETENIDO is printed makes the parent's comparison of the first line fail, so
    // a missing customer cannot pass for a held one.
    if (rs.noMatch()) return 2;
    // As in DAO, this makes edit() take the lock at once instead of waiting for update(). It has
    // to be set before edit(), otherwise the row would not be held while this process waits.
    rs.setLockEdits(true);
    rs.edit();
    // Printed only after edit() and flushed at once, so when the parent reads it the row is
    // already held.
    std::fputs("RETENIDO\n", stdout);
    std::fflush(stdout);
    char linea[16];
    std::fgets(linea, sizeof linea, stdin);
    // Drops the edit without writing, which frees the row and leaves the risk figure as it was.
    // The parent test expects exactly 1100 afterwards.
    rs.cancelUpdate();
    return 0;
}

} // namespace

// QtTest runs the private slots in the order declared. Each test builds its own Cartera, so rows
// do not pass from one to the next, but the session and the message box handler belong to the
// whole process and must be set or put back by the test that changes them.
class TestCobros : public QObject {
    Q_OBJECT
private slots:
    void pagarElUltimoPlazoCierraLaFactura();
    // QtTest pairs a slot ending in _data with the slot of the same name. It is called first to
    // fill the table, and the test then runs once for each row, reading its values with QFETCH.
    void contraReembolsoPasaAlCobrado_data();
    void contraReembolsoPasaAlCobrado();
    void riesgoSuperadoAvisaYGuarda();
    void entregasACuenta_data();
    void entregasACuenta();
    void devolucionSinContabilidad();
    void devolucionAContabilidad();
    void devolucionDeContraReembolsoCobrado();
    void parametrosDeDevolucionRechazados();
    void devolucionSinFicheroSeDeshace_data();
    void devolucionSinFicheroSeDeshace();
    void busquedasConValoresLigados();
    void ventanaCobrosDesdeElTeclado();
    void ventanaDevolucionDesdeElTeclado();
    void dosPuestosPaganYDevuelven();
    void devolucionEsperaAlClienteRetenido();
    void liquidacionDeAgente();
    void modelosDeReciboYLiquidacion();
    void facturasContraRecibos();
    void emisionDeRecibos();
};

void TestCobros::pagarElUltimoPlazoCierraLaFactura() {
    Cartera e("GIRO");
    // Three instalments of 100 make up the 300 of the invoice. The last has no receipt, so the
    // payment that closes the invoice also covers the case with nothing to update in Recibos.
    const qint64 a = e.cobro(100, "    11");
    const qint64 b = e.cobro(100, "    12");
    const qint64 c = e.cobro(100, "");
    // Paid with a date other than the stored due date of 10 April, so that the change of CobVto
    // and of the receipt's RecVto can be seen. The second payment keeps the date.
    QVERIFY(PagaCobro(a, QDate(2026, 5, 2), "B1"));
    QVERIFY(PagaCobro(b, QDate(2026, 4, 10), "B1"));
    // 200 of 300 is paid and one instalment is still "I", so neither the invoice nor the agents'
    // rows may be closed yet.
    QCOMPARE(e.facCob(), QString("I"));
    QCOMPARE(e.liqCob(), QStringList({"I", "I"}));
    QCOMPARE(e.cob(a).value("CobEst").toString(), QString("C"));
    QCOMPARE(e.cob(a).value("CobBan").toString(), QString("B1"));
    QCOMPARE(e.cob(a).value("CobVto").toDate(), QDate(2026, 5, 2));
    // The receipt follows the new due date.
    QCOMPARE(e.consulta("SELECT RecVto FROM Recibos WHERE RecRec = '    11'")
                 .value(0).value("RecVto").toDate(),
             QDate(2026, 5, 2));
    QVERIFY(PagaCobro(c, QDate(2026, 4, 10), ""));
    QCOMPARE(e.facCob(), QString("C"));
    QCOMPARE(e.liqCob(), QStringList({"C", "C"}));
    // The risk goes down by each amount paid: 1000 - 100 - 100 - 100 = 700.
    QCOMPARE(e.riesgo(), 700.0);
    // A collection already paid is not paid twice.
    ScriptedMsgBox cajas;
    // The refused payment must also leave the risk alone; counting it again would give 600. The
    // call with 999 checks that an id with no row is refused in the same way.
    QVERIFY(!PagaCobro(c, QDate(2026, 4, 10), ""));
    QCOMPARE(e.riesgo(), 700.0);
    QVERIFY(!PagaCobro(999, QDate(2026, 4, 10), ""));
}

void TestCobros::contraReembolsoPasaAlCobrado_data() {
    QTest::addColumn<QString>("pago");
    QTest::addColumn<bool>("conTransportista");
    QTest::addColumn<double>("pendiente");
    QTest::addColumn<double>("cobrado");
    // The 300 moves from pending to collected only when both conditions hold: payment form CONTRA
    // and a customer with a carrier. The other two rows each drop one condition and expect the
    // figures to stay where they were.
    QTest::newRow("contra") << "CONTRA" << true << 0.0 << 300.0;
    QTest::newRow("otra forma") << "GIRO" << true << 300.0 << 0.0;
    QTest::newRow("sin transportista") << "CONTRA" << false << 300.0 << 0.0;
}

void TestCobros::contraReembolsoPasaAlCobrado() {
    QFETCH(QString, pago);
    QFETCH(bool, conTransportista);
    QFETCH(double, pendiente);
    QFETCH(double, cobrado);
    Cartera e(pago);
    if (!conTransportista) e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliTra", ""}});
    // The two amounts, 200 and 100, add up to the invoice. The carrier's figure must move as a
    // whole 300 with the second payment, not by parts.
    const qint64 a = e.cobro(200, "    11");
    const qint64 b = e.cobro(100, "    12");
    QVERIFY(PagaCobro(a, QDate(2026, 4, 10), ""));
    QCOMPARE(e.posicion(9), 300.0); // not yet complete
    QVERIFY(PagaCobro(b, QDate(2026, 4, 10), ""));
    // Both ordinals are those of March, the month of the invoice date, although the payments are
    // dated in April. Using the payment date would have touched 10 and 22 instead.
    QCOMPARE(e.posicion(9), pendiente);
    QCOMPARE(e.posicion(21), cobrado);
}

void TestCobros::riesgoSuperadoAvisaYGuarda() {
    Cartera e;
    ScriptedMsgBox cajas;
    // CliRie3C is the limit. Paying 100 brings the risk from 1600 to 1500, still above 1000, so
    // the notice must appear although the payment lowers the risk, and the payment must be stored
    // all the same.
    e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliRie3A", 1600.0}, {"CliRie3C", 1000.0}});
    const qint64 a = e.cobro(100, "    11");
    QVERIFY(PagaCobro(a, QDate(2026, 4, 10), ""));
    QCOMPARE(e.riesgo(), 1500.0);
    // This notice is looked for in the fixture's list of notices, not among the message boxes that
    // ScriptedMsgBox collects.
    QVERIFY2(e.avisos().contiene(kMensajeRiesgo), qPrintable(e.avisos().textos().join('|')));
    QCOMPARE(e.cob(a).value("CobEst").toString(), QString("C"));
    // No limit: no message.
    e.avisos().limpia();
    // A limit of 0 stands for no limit. The next payment leaves the risk at 1450, which would be
    // over any small limit, and yet no notice is expected.
    e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliRie3C", 0.0}});
    QVERIFY(PagaCobro(e.cobro(50, ""), QDate(2026, 4, 10), ""));
    QVERIFY(!e.avisos().contiene(kMensajeRiesgo));
}

void TestCobros::entregasACuenta_data() {
    // Each row gives the instalments, the amount handed over on the first of them and the state
    // expected afterwards. An empty rechazo means the payment is accepted; in refused rows the
    // remaining columns repeat the starting state.
    QTest::addColumn<QList<double>>("plazos");
    QTest::addColumn<double>("entrega");
    QTest::addColumn<QString>("rechazo");
    QTest::addColumn<QStringList>("estados");      // the instalments afterwards
    QTest::addColumn<QList<double>>("importes");
    QTest::addColumn<double>("cobradoNuevo");      // the split's new collection, 0 none
    QTest::addColumn<QString>("facCob");
    // The instalment stays pending with 100 - 30 = 70, and the 30 becomes a new collection already
    // paid. The invoice stays open because of the 70.
    QTest::newRow("30 de 100") << QList<double>{100} << 30.0 << "" << QStringList{"I"}
                               << QList<double>{70} << 30.0 << "I";
    // The amount runs on through the following instalments: 100 and 100 are paid whole, and the 50
    // left splits the third into 50 pending and a new paid collection of 50.
    QTest::newRow("250 en tres de 100")
        << QList<double>{100, 100, 100} << 250.0 << "" << QStringList{"C", "C", "I"}
        << QList<double>{100, 100, 50} << 50.0 << "I";
    // The amount ends exactly at the end of the second instalment, so there is nothing to split:
    // no new collection, no receipt number used, and the invoice closes.
    QTest::newRow("200 en dos de 100") << QList<double>{100, 100} << 200.0 << ""
                                       << QStringList{"C", "C"} << QList<double>{100, 100}
                                       << 0.0 << "C";
    // Only 60 is pending from this instalment on, so 100 has nowhere to go and the whole payment
    // is refused. The 60 must not be paid as a first step.
    QTest::newRow("100 en el ultimo de 60")
        << QList<double>{60} << 100.0 << kEntregaSuperiorPendiente << QStringList{"I"}
        << QList<double>{60} << 0.0 << "I";
    QTest::newRow("cero") << QList<double>{100} << 0.0 << kEntregaCero << QStringList{"I"}
                          << QList<double>{100} << 0.0 << "I";
    // An amount equal to the chosen instalment is refused with its own message, even though 200
    // over two instalments of 100 is accepted above.
    QTest::newRow("todo el recibo") << QList<double>{100} << 100.0 << kEntregaTotal
                                    << QStringList{"I"} << QList<double>{100} << 0.0 << "I";
    QTest::newRow("negativo") << QList<double>{100} << -5.0 << kEntregaNegativa
                              << QStringList{"I"} << QList<double>{100} << 0.0 << "I";
}

void TestCobros::entregasACuenta() {
    QFETCH(QList<double>, plazos);
    QFETCH(double, entrega);
    QFETCH(QString, rechazo);
    QFETCH(QStringList, estados);
    QFETCH(QList<double>, importes);
    QFETCH(double, cobradoNuevo);
    QFETCH(QString, facCob);
    Cartera e("GIRO");
    ScriptedMsgBox cajas;
    QList<qint64> ids;
    for (int i = 0; i < plazos.size(); ++i)
        ids << e.cobro(plazos[i], QString("%1").arg(11 + i, 6));
    const double riesgo = e.riesgo();
    // Copy of the table taken after the instalments exist and before the call, so that a refused
    // payment can be shown to have changed no field of any collection.
    const auto antes = e.tabla("Cobros");
    const ResultadoEntrega r = EntregaACuenta(ids[0], entrega, QDate(2026, 6, 1), "B1");
    // mensaje and hecho must agree: an empty message goes with a payment made, and a text with one
    // refused.
    QCOMPARE(r.mensaje, rechazo);
    QCOMPARE(r.hecho, rechazo.isEmpty());
    if (!rechazo.isEmpty()) {
        QCOMPARE(diferencia(antes, e.tabla("Cobros")), QString());
        QCOMPARE(e.serRec(), QString("    41"));
        QCOMPARE(e.riesgo(), riesgo);
        return;
    }
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(e.cob(ids[i]).value("CobEst").toString(), estados[i]);
        QCOMPARE(e.cob(ids[i]).value("CobImp").toDouble(), importes[i]);
    }
    QCOMPARE(e.facCob(), facCob);
    // The risk falls by all the money received, whether it paid whole instalments or was split. In
    // the row of 250 that is 1000 - 250 = 750.
    QCOMPARE(e.riesgo(), riesgo - entrega);
    // New ids are higher than the existing ones, so a row beyond the last instalment can only be
    // the collection made by the split.
    const auto nuevos = e.consulta("SELECT * FROM Cobros WHERE IdCob > ?", {ids.last()});
    if (cobradoNuevo == 0) {
        QVERIFY(nuevos.isEmpty());
        QCOMPARE(e.serRec(), QString("    41"));
        return;
    }
    QCOMPARE(nuevos.size(), 1);
    const QVariantMap n = nuevos[0];
    QCOMPARE(n.value("CobEst").toString(), QString("C"));
    QCOMPARE(n.value("CobImp").toDouble(), cobradoNuevo);
    QCOMPARE(n.value("CobRec").toString(), QString("    41"));
    // The new collection is dated on the day it is made, not on the date of 1 June 2026 given in
    // the call.
    QCOMPARE(n.value("CobVto").toDate(), QDate::currentDate());
    QCOMPARE(n.value("CobBan").toString(), QString("B1"));
    QCOMPARE(n.value("CobRem").toString(), QString(".."));
    QCOMPARE(r.reciboNuevo, QString("    41"));
    // The new receipt took 41, the value the counter held, and the counter then moved on by one.
    // When nothing is split it stays at 41, as checked above.
    QCOMPARE(e.serRec(), QString("    42"));
    const auto rec = e.consulta("SELECT * FROM Recibos WHERE RecRec = '    41'");
    QCOMPARE(rec.size(), 1);
    QCOMPARE(rec[0].value("RecEst").toString(), QString("Z"));
    QCOMPARE(rec[0].value("RecImp").toDouble(), cobradoNuevo);
    // The split collection's own receipt follows its new amount.
    const QString suyo = e.cob(ids.last()).value("CobRec").toString();
    // In the row of 250 this is receipt "    13", which must read 50 like the reduced collection.
    // Left at 100, the receipts would add up to more than the invoice.
    QCOMPARE(e.consulta("SELECT RecImp FROM Recibos WHERE RecRec = ?", {suyo})
                 .value(0).value("RecImp").toDouble(),
             importes.last());
}

void TestCobros::devolucionSinContabilidad() {
    Cartera e("GIRO");
    ScriptedMsgBox cajas;
    const qint64 a = e.cobro(100, "    11", "C");
    e.consulta("SELECT 1"); // nothing
    // The invoice and its settlement rows are set to collected directly, so that the return has
    // something to reopen. The fixture creates them pending.
    engine::baseEmpresa().execute("UPDATE Factu SET FacCob = 'C'");
    engine::baseEmpresa().execute("UPDATE Liquida SET LiqCob = 'C'");
    QVERIFY(DevuelveCobro(a, 3.5, false, {}));
    const QVariantMap c = e.cob(a);
    QCOMPARE(c.value("CobEst").toString(), QString("I"));
    QCOMPARE(c.value("CobCom").toDouble(), 3.5);
    // A return that is not passed to accounting leaves the receipt in "Z". The next test expects
    // "C" for a return that is passed.
    QCOMPARE(e.consulta("SELECT RecEst FROM Recibos").value(0).value("RecEst").toString(),
             QString("Z"));
    QCOMPARE(e.facCob(), QString("I"));
    QCOMPARE(e.liqCob(), QStringList({"I", "I"}));
    // A returned bill is owed again, so its 100 is added to the risk: 1000 + 100. The charge of
    // 3.5 is kept in CobCom and does not count here.
    QCOMPARE(e.riesgo(), 1100.0);
    QVERIFY(!QFile::exists(e.efe()));
    // A second return of the same bill finds it pending and moves nothing.
    QVERIFY(!DevuelveCobro(a, 3.5, false, {}));
    QCOMPARE(e.riesgo(), 1100.0);
}

void TestCobros::devolucionAContabilidad() {
    Cartera e("GIRO");
    ScriptedMsgBox cajas;
    const qint64 a = e.cobro(100, "    11", "C");
    // The posting line carries both the bank code and the bank's account, so the collection needs
    // a bank that exists in Bancos: B1 supplies 5720001.
    engine::baseEmpresa().execute("UPDATE Cobros SET CobBan = 'B1'");
    engine::ParametrosContables p;
    p.Cartera = "4300";
    p.Diario = "2";
    p.FechaCon = "31/03/26";
    QVERIFY(DevuelveCobro(a, 2, true, p));
    QCOMPARE(e.cob(a).value("CobEst").toString(), QString("I"));
    QCOMPARE(e.consulta("SELECT RecEst FROM Recibos").value(0).value("RecEst").toString(),
             QString("C"));
    QFile f(e.efe());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = f.readAll().split('\n');
    QCOMPARE(lineas.size(), 2); // one line and the empty rest after its CR LF
    // The collection as returned: state "D", the charge, then this window's portfolio account,
    // journal and posting date before the remittance code.
    QCOMPARE(QString::fromLatin1(lineas[0]),
             QString("TELVAR,43000001,5720001,1,C1,B1,A,    15,10/03/26,300,    11,10/04/26,100,"
                     "D,2,N,4300,2,31/03/26,..\r"));
}

void TestCobros::devolucionDeContraReembolsoCobrado() {
    Cartera e("CONTRA");
    ScriptedMsgBox cajas;
    // The invoice is moved to July so that the second half of the year is covered as well. The
    // carrier's figures concerned are then 13 for pending and 25 for collected.
    engine::baseEmpresa().execute("UPDATE Factu SET FacCob = 'C', FacFec = ?", {QDate(2026, 7, 3)});
    e.cambiaPosicion(13, 0.0);
    e.cambiaPosicion(25, 300.0);
    // Two collections of 150 make up the 300. Neither has a receipt number, so the return is also
    // tried with no row in Recibos.
    const qint64 a = e.alta("Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobFac", "    15"},
                                       {"CobFec", QDate(2026, 7, 3)}, {"CobNet", 300.0},
                                       {"CobVto", QDate(2026, 7, 3)}, {"CobImp", 150.0},
                                       {"CobEst", "C"}, {"CobSEPA", "CORE"}, {"CobRem", ".."},
                                       {"CobTip", "C"}});
    const qint64 b = e.alta("Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobFac", "    15"},
                                       {"CobFec", QDate(2026, 7, 3)}, {"CobNet", 300.0},
                                       {"CobVto", QDate(2026, 7, 3)}, {"CobImp", 150.0},
                                       {"CobEst", "C"}, {"CobSEPA", "CORE"}, {"CobRem", ".."},
                                       {"CobTip", "C"}});
    QVERIFY(DevuelveCobro(a, 0, false, {}));
    // Returning one half moves back the full 300, not 150. The carrier's figure counts the invoice
    // as collected or not collected, the mirror of what happens when the last instalment is paid.
    QCOMPARE(e.posicion(13), 300.0);
    QCOMPARE(e.posicion(25), 0.0);
    // The invoice is pending now: a return of its other collection moves nothing.
    QVERIFY(DevuelveCobro(b, 0, false, {}));
    QCOMPARE(e.posicion(13), 300.0);
    QCOMPARE(e.posicion(25), 0.0);
}

void TestCobros::parametrosDeDevolucionRechazados() {
    Cartera e;
    ScriptedMsgBox cajas;
    const qint64 a = e.cobro(100, "    11", "C");
    const auto antes = e.tabla("Cobros");
    // The posting file separates its fields with commas and its records with line ends, so a comma
    // or a CR LF inside a value would shift the fields or cut the line. The last case is a date
    // mask left blank.
    for (const auto& [cartera, diario, fecha] :
         {std::tuple{"43,00", "2", "31/03/26"}, std::tuple{"4300", "2\r\n", "31/03/26"},
          std::tuple{"4300", "2", "31,03/26"}, std::tuple{"4300", "2", "  /  /  "}}) {
        engine::ParametrosContables p{cartera, diario, fecha, false};
        QString error;
        QVERIFY(!DevuelveCobro(a, 1, true, p, &error));
        QVERIFY(!error.isEmpty());
    }
    // The parameters are rejected before anything is written: after four attempts the collections
    // are as they were and the posting file has not been created.
    QCOMPARE(diferencia(antes, e.tabla("Cobros")), QString());
    QVERIFY(!QFile::exists(e.efe()));
    // Without passing to the accounting program the fields are not looked at.
    QVERIFY(CompruebaParametrosDevolucion(false, {"a,b", "", "", false}).isEmpty());
}

void TestCobros::devolucionSinFicheroSeDeshace_data() {
    QTest::addColumn<bool>("alEscribir");
    // The two rows are two different moments of failure. In the first the file is already unusable
    // when the return starts; in the second the return has been committed and has to be undone.
    QTest::newRow("fichero inservible al devolver") << false;
    QTest::newRow("fichero inservible al escribir la línea") << true;
}

// A return passed to the accounting program whose posting-file line cannot be written is
// taken back whole, with the reason shown: either the file is unusable when the return starts,
// or it becomes unusable between the commit and the writing of the line.
void TestCobros::devolucionSinFicheroSeDeshace() {
    QFETCH(bool, alEscribir);
    Cartera e("CONTRA");
    ScriptedMsgBox cajas;
    receivables::registraFormularios();
    // A fully collected cash-on-delivery invoice: the return would move the carrier's blocks.
    engine::baseEmpresa().execute("UPDATE Factu SET FacCob = 'C'");
    engine::baseEmpresa().execute("UPDATE Liquida SET LiqCob = 'C'");
    // Gives March a collected figure, so that a carrier movement left behind by the undo would
    // show up in the comparison of Traspo.
    e.cambiaPosicion(21, 300.0);
    const qint64 a = e.cobro(100, "    11", "C", QDate(2026, 1, 10));
    const QString conta = QFileInfo(e.efe()).absolutePath();
    if (alEscribir) {
        // The folder is taken away once the return has committed, before its line is written.
        db::prueba::ponPuntoDeParada([conta](const char* punto) {
            if (qstrcmp(punto, "confirmado") != 0 || !QFileInfo(conta).isDir()) return;
            QDir(conta).removeRecursively();
            // An ordinary file now has the folder's name, so the folder cannot simply be created
            // again and a path below it cannot be opened.
            QFile f(conta);
            f.open(QIODevice::WriteOnly);
        });
    } else {
        QVERIFY(QDir().mkpath(e.efe()));  // a folder where the file should be
    }
    // Copies of the six tables a return can touch, taken after all the preparation and before the
    // window opens, so that differences can come only from the return and its undo.
    QMap<QString, QList<QVariantList>> antes;
    for (const char* t : {"Cobros", "Recibos", "Clientes", "Factu", "Liquida", "Traspo"})
        antes[t] = e.tabla(t);

    FormDriver d = FormDriver::abre("FDevEfe");
    d.escribe("Cliente1", "C1");
    d.pulsa(Qt::Key_Return);
    d.clic("PasaConta");
    d.escribe("Cartera", "4300");
    d.escribe("Diario", "2");
    // Enter on the posting date is what loads the list. The Down that follows only brings the
    // focus to the grid, and the second Enter opens the frame for the current collection.
    d.enfoca("FechaCon");
    d.pulsa(Qt::Key_Return);
    d.pulsa(Qt::Key_Down);
    d.pulsa(Qt::Key_Return);
    QVERIFY(d.visible("Frame1"));
    d.escribe("CobCom", "3,5");
    d.pulsa(Qt::Key_Return);
    // The hook is global to the process, so it is removed before the checks: a failed QVERIFY
    // leaves the function at once and would let it act in the tests that follow.
    db::prueba::ponPuntoDeParada({});

    // Compares each table with its copy and puts the table's name and the difference in the
    // failure text.
    for (auto it = antes.cbegin(); it != antes.cend(); ++it)
        QVERIFY2(diferencia(it.value(), e.tabla(it.key())).isEmpty(),
                 qPrintable(it.key() + ": " + diferencia(it.value(), e.tabla(it.key()))));
    QCOMPARE(e.cob(a).value("CobEst").toString(), QString("C"));
    // No line may stay queued for a later attempt, or accounting would receive a return that no
    // longer exists.
    QCOMPARE(engine::LineasContablesPendientes(), 0);
    // One single box is expected, with the critical icon; the mask 0x70 takes the icon bits out of
    // the style. Its text has to contain the folder, so that the user knows where to look.
    QCOMPARE(cajas.count(), 1);
    QCOMPARE(cajas.calls().front().style & 0x70, int(vb::vbCritical));
    QVERIFY2(cajas.lastPrompt().contains(conta), qPrintable(cajas.transcript()));
    if (alEscribir) QVERIFY(cajas.lastPrompt().contains("La devolución no se ha guardado."));
    // The window stays on the collection, which can be returned once the file is usable.
    QVERIFY(d.visible("Frame1"));
    d.cierra();
}

void TestCobros::busquedasConValoresLigados() {
    Cartera e;
    // Two of the banks contain quotes and one of them looks like SQL. The amounts 12.5 and 112.55
    // share digits, which tells a search for part of the number from one for the exact value.
    for (const auto& [imp, rec, ban] : {std::tuple{12.5, "    11", "B1"},
                                        std::tuple{112.55, "    12", "O'X"},
                                        std::tuple{13.0, "    13", "' or 1=1"}}) {
        const qint64 id = e.cobro(imp, rec);
        engine::baseEmpresa().execute("UPDATE Cobros SET CobBan = ? WHERE IdCob = ?",
                                      {QString::fromUtf8(ban), id});
    }
    // p starts with C1 for the first placeholder, and the values of the condition have to come
    // after it in the same order. A text that gives no condition returns "-", to tell it from a
    // valid search that finds no rows, which returns an empty list.
    const auto busca = [&](int boton, const QString& texto) {
        QVariantList p{"C1"};
        const QString c = CondicionBusqueda(boton, texto, p);
        if (c.isEmpty()) return QStringList{"-"};
        QStringList r;
        for (const auto& f : e.consulta("SELECT CobRec FROM Cobros WHERE CobCli = ? AND " + c +
                                            " ORDER BY IdCob",
                                        p))
            r << f.value("CobRec").toString().trimmed();
        return r;
    };
    // The amount is searched as text inside the number, so 12.5 is found in 12.5 and also in
    // 112.55.
    QCOMPARE(busca(7, "12.5"), QStringList({"11", "12"}));
    // A decimal comma is accepted like a point: 12,55 is looked for as 12.55 and appears only in
    // 112.55.
    QCOMPARE(busca(7, "12,55"), QStringList({"12"}));
    QCOMPARE(busca(7, "abc"), QStringList({"-"}));
    QCOMPARE(busca(0, "'"), QStringList({"12", "13"}));
    QCOMPARE(busca(0, "' or 1=1"), QStringList({"13"}));
    // The percent sign is searched for as a character. Taken as a LIKE wildcard it would have
    // matched all three rows.
    QCOMPARE(busca(0, "%"), QStringList());
    QCOMPARE(busca(5, "12"), QStringList({"12"}));
    QCOMPARE(busca(1, "A"), QStringList({"11", "12", "13"}));
    // Dates are compared whole, as the next line shows with a day later. 99/99/99 is not a date,
    // so it gives no condition at all.
    QCOMPARE(busca(6, "10/04/26"), QStringList({"11", "12", "13"}));
    QCOMPARE(busca(6, "11/04/26"), QStringList());
    QCOMPARE(busca(3, "99/99/99"), QStringList({"-"}));
}

void TestCobros::ventanaCobrosDesdeElTeclado() {
    Cartera e("GIRO");
    ScriptedMsgBox cajas;
    QDir().mkpath(e.datos() + "/Modelos");
    receivables::registraFormularios();
    // The first bill will be split and paid. The second is negative and stays in the list to the
    // end, where the amount search has to find it.
    const qint64 a = e.cobro(100, "    11", "I", QDate(2026, 1, 10));
    e.cobro(-20, "    12", "I", QDate(2026, 1, 12));
    e.cobro(50, "    13", "I", QDate::currentDate().addDays(1)); // due later: not listed
    FormDriver d = FormDriver::abre("FCobros");
    QCOMPARE(d.form()->windowTitle(), QString("Gestión de Cobros de Efectos"));
    d.escribe("Cliente1", "C1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomCli1"), QString("CLIENTE UNO"));
    QCOMPARE(d.foco(), QString("Fecha"));
    d.pulsa(Qt::Key_Return);
    auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(rejilla->numeroFilas(), 2);
    // The customer box is locked while its list is on show. Escape on the grid opens it again at
    // the end of the test.
    QVERIFY(!d.habilitado("Cliente1"));
    d.pulsa(Qt::Key_Down); // spent: it only brought the focus
    rejilla->setFilaActual(1);
    d.form()->grab(); // paint the row colours
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FCobros.png");
    rejilla->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    QVERIFY(d.visible("Frame1"));
    QCOMPARE(d.texto("CobImp"), QString("100,00"));
    QCOMPARE(d.texto("ACuenta"), QString("0"));
    d.control<QTabWidget>("SSTab1")->setCurrentIndex(1);
    d.escribe("ACuenta", "30");
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FCobros-EntregasACuenta.png");
    d.pulsa(Qt::Key_Return);
    d.clic("cmnOK2");
    QVERIFY(!d.visible("Frame1"));
    // The 30 on account went through a split: the original stays pending with 70 and the new
    // receipt used number 41.
    QCOMPARE(e.cob(a).value("CobImp").toDouble(), 70.0);
    QCOMPARE(e.serRec(), QString("    42"));
    // Pay the rest on the first tab.
    d.pulsa(Qt::Key_Up); // spent again: the frame closed and gave the grid the focus
    rejilla->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    QVERIFY(d.visible("Frame1"));
    d.control<QTabWidget>("SSTab1")->setCurrentIndex(0);
    // "?" in the bank box: the bank look-up, its choice in the box.
    shell::registraVentanasConsulta();
    // The look-up is modal, so teclea("?") does not return until it closes. What to do inside it
    // has to be left ready beforehand.
    FormDriver::cuandoAbraModal([](FormDriver& m) {
        m.pulsa(Qt::Key_Down);
        m.pulsa(Qt::Key_Return);
    });
    d.enfoca("CobBan");
    d.teclea("?");
    // Zero actions waiting proves that the look-up did open and used the one prepared above.
    QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
    QCOMPARE(d.texto("CobBan"), QString("B1"));
    d.clic("cmnOK");
    QCOMPARE(e.cob(a).value("CobEst").toString(), QString("C"));
    QCOMPARE(e.cob(a).value("CobBan").toString(), QString("B1"));
    // Only the bill of -20 is left: the 70 has just been paid, the 30 was collected from the start
    // and the 50 is not due yet.
    QCOMPARE(rejilla->numeroFilas(), 1);
    // Searches: the amount search with a decimal point.
    d.clic("picBuscaExt", 7);
    QVERIFY(d.visible("frmBuscaExt"));
    // The search goes on as the text is written, with no Enter, and the focus stays in the box so
    // that the user can keep typing. 20 finds the bill of -20.
    d.escribe("txtBusca", "20");
    QCOMPARE(d.texto("txtBusca"), QString("20"));
    QCOMPARE(d.foco(), QString("txtBusca"));
    QCOMPARE(rejilla->numeroFilas(), 1);
    QCOMPARE(rejilla->valor(0, "CobRec").toString(), QString("    12"));
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FCobros-Buscar.png");
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!d.visible("frmBuscaExt"));
    // Escape undoes one level at a time: first the search frame, then the list, which frees the
    // customer box, and last the window itself from that box.
    rejilla->setFocus();
    d.pulsa(Qt::Key_Down); // spent
    d.pulsa(Qt::Key_Escape);
    QVERIFY(d.habilitado("Cliente1"));
    d.pulsaEn("Cliente1", Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

void TestCobros::ventanaDevolucionDesdeElTeclado() {
    Cartera e("GIRO");
    ScriptedMsgBox cajas;
    receivables::registraFormularios();
    const qint64 a = e.cobro(100, "    11", "C", QDate(2026, 1, 10));
    e.cobro(40, "    12", "I", QDate(2026, 1, 12));
    db::sesion().ProgramaActivo = "PDEVEFE";
    FormDriver d = FormDriver::abre("FDevEfe");
    QCOMPARE(d.form()->windowTitle(), QString("Devolución de  Efectos"));
    // Button 3: the collections history, under its own option code while it is open.
    QString opcion;
    // Prepared before the button is pressed because the history window is modal. The lambda notes
    // the window's name and the active option while it is open, and the checks after it closes
    // confirm that the caller's own code is back.
    FormDriver::cuandoAbraModal([&opcion](FormDriver& m) {
        opcion = m.form()->nombre() + " " + db::sesion().ProgramaActivo;
        m.cierra();
    });
    d.pulsaBoton("Toolbar1", 3);
    QCOMPARE(opcion, QString("FHisCob PHISCOB"));
    QCOMPARE(db::sesion().ProgramaActivo, QString("PDEVEFE"));
    // The accounting fields are closed until PasaConta is ticked, since a return that is not
    // passed does not use them.
    QVERIFY(!d.habilitado("Cartera"));
    d.escribe("Cliente1", "C1");
    d.pulsa(Qt::Key_Return);
    d.clic("PasaConta");
    QVERIFY(d.habilitado("Cartera"));
    d.escribe("Cartera", "4300");
    d.escribe("Diario", "2");
    d.enfoca("FechaCon");
    d.pulsa(Qt::Key_Return);
    auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
    // Only the collected bill is listed. The one of 40 is still pending and there is nothing to
    // return.
    QCOMPARE(rejilla->numeroFilas(), 1);
    d.pulsa(Qt::Key_Down);
    d.pulsa(Qt::Key_Return);
    QVERIFY(d.visible("Frame1"));
    QCOMPARE(d.foco(), QString("CobCom"));
    d.escribe("CobCom", "3,5");
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FDevEfe.png");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(e.cob(a).value("CobEst").toString(), QString("I"));
    QCOMPARE(e.cob(a).value("CobCom").toDouble(), 3.5);
    QVERIFY(QFile::exists(e.efe()));
    // The bill is pending again after its return, so it no longer belongs to this list.
    QCOMPARE(rejilla->numeroFilas(), 0);
    d.cierra();
}

void TestCobros::dosPuestosPaganYDevuelven() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        // The inner block closes this fixture and its session before the two processes open the
        // same file, so the only users during the test are the workstations.
        Cartera e("GIRO", ruta);
        e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliRie3A", 5000.0}});
        for (int n = 1; n <= 20; ++n) {
            // Each turn adds one invoice for each workstation: 101 to 120 pending with 100, and
            // 201 to 220 collected with 50. Both groups belong to C1, so the two processes keep
            // meeting on the same customer row.
            for (const auto& [num, estado, imp] : {std::tuple{100 + n, "I", 100.0},
                                                   std::tuple{200 + n, "C", 50.0}}) {
                e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacCli", "C1"},
                                 {"FacNum", factura(num)}, {"FacFec", QDate(2026, 3, 10)},
                                 {"FacPag", "GIRO"}, {"FacNet", imp},
                                 {"FacCob", estado == QString("C") ? "C" : "I"}});
                e.alta("Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobFac", factura(num)},
                                  {"CobFec", QDate(2026, 3, 10)}, {"CobNet", imp},
                                  {"CobVto", QDate(2026, 4, 10)}, {"CobImp", imp},
                                  {"CobEst", estado}, {"CobTip", "C"}, {"CobRem", ".."},
                                  {"CobSEPA", "CORE"}});
            }
        }
    }
    QList<QProcess*> hijos;
    for (const char* papel : {"paga", "devuelve"}) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The test program starts itself again as a workstation. The order after --hijo is the one
        // main() reads: database, data folder, role.
        p->start(QCoreApplication::applicationFilePath(), {"--hijo", ruta, dir.path(), papel});
        hijos << p;
    }
    // Waits for a line or for the end of the process, so a child that dies early makes the
    // comparison fail instead of hanging the test.
    for (QProcess* p : hijos) {
        while (!p->canReadLine() && p->state() != QProcess::NotRunning) p->waitForReadyRead(1000);
        QCOMPARE(p->readLine().trimmed(), QByteArray("LISTO"));
    }
    // The start is given only when both have said LISTO, so that their work overlaps; started one
    // by one, the first could finish before the second had opened the file.
    for (QProcess* p : hijos) {
        p->write("YA\n");
        p->waitForBytesWritten();
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    // Opens the same file a third time, now with both workstations finished, and finds the rows
    // they left.
    EmpresaMotor e(ruta);
    // 10 paid whole (1000), 10 times 30 on account (300), 20 returned bills of 50 (1000).
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 5000.0 - 1000 - 300 + 1000);
    QStringList recibos;
    for (const auto& f : e.consulta("SELECT RecRec FROM Recibos ORDER BY RecRec"))
        recibos << f.value("RecRec").toString();
    QStringList esperados;
    // The ten splits must have used 41 to 50, each number once. Two processes reading the same
    // counter value would show as a repeated number, and a lost one as a gap. The collections made
    // above have no receipts, so there are no others in the table.
    for (int n = 41; n <= 50; ++n) esperados << factura(n);
    QCOMPARE(recibos, esperados);
    QCOMPARE(e.consulta("SELECT SerRec FROM Series").value(0).value("SerRec").toString(),
             QString("    51"));
    // As padded text, "    15" sorts before "   100", so the fixture's own invoice is left out. An
    // invoice must be "I" as long as one of its collections is pending: those paid whole are
    // closed, those with 70 left and those returned are open.
    for (const auto& f : e.consulta("SELECT FacNum, FacCob, (SELECT COUNT(*) FROM Cobros WHERE "
                                    "CobFac = FacNum AND CobEst = 'I') AS N FROM Factu WHERE FacNum > '   100'")) {
        const QString esperado = f.value("N").toInt() > 0 ? "I" : "C";
        QVERIFY2(f.value("FacCob").toString() == esperado, qPrintable(f.value("FacNum").toString()));
    }
}

// The customer's row held by another workstation for a moment: the return shows the lock
// message and is recorded whole once the row is free, not refused with the lock's error.
void TestCobros::devolucionEsperaAlClienteRetenido() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    Cartera e("GIRO", ruta);
    const qint64 a = e.cobro(100, "    11", "C");
    QProcess otro;
    otro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    otro.start(QCoreApplication::applicationFilePath(), {"--retiene", ruta});
    while (!otro.canReadLine() && otro.state() != QProcess::NotRunning) otro.waitForReadyRead(1000);
    QCOMPARE(otro.readLine().trimmed(), QByteArray("RETENIDO"));
    QStringList mensajes;
    // The first lock message makes the other process let go, so the row comes free while the
    // return is still trying; the size test sends that line only once. Retry/Cancel boxes get
    // Cancel here, so the return cannot count on someone choosing Retry.
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        mensajes << c.prompt;
        if (c.prompt == QString::fromUtf8(engine::kMensajeBloqueo) && mensajes.size() == 1) {
            otro.write("suelta\n");
            otro.waitForBytesWritten(30000);
        }
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbCancel : vb::vbOK;
    });
    QString error;
    const bool hecho = DevuelveCobro(a, 3.5, false, {}, &error);
    // The handler refers to local variables of this function, so it is removed before any check
    // that could leave the function early.
    vb::setMsgBoxHandler({});
    QVERIFY2(hecho, qPrintable(error));
    QVERIFY(!mensajes.isEmpty());
    for (const QString& m : mensajes) QCOMPARE(m, QString::fromUtf8(engine::kMensajeBloqueo));
    QVERIFY(otro.waitForFinished(30000));
    QCOMPARE(otro.exitCode(), 0);
    const QVariantMap c = e.cob(a);
    QCOMPARE(c.value("CobEst").toString(), QString("I"));
    QCOMPARE(c.value("CobCom").toDouble(), 3.5);
    QCOMPARE(e.riesgo(), 1100.0);
    QCOMPARE(e.facCob(), QString("I"));
}

void TestCobros::liquidacionDeAgente() {
    Cartera e;
    ScriptedMsgBox cajas;
    receivables::registraFormularios();
    e.alta("Agentes", {{"AgeCod", "AG1"}, {"AgeNom", "AGENTE UNO"}});
    // The fixture's two rows are removed so that the counts below include only the four added
    // here.
    engine::baseEmpresa().execute("DELETE FROM Liquida");
    const auto fila = [&](const char* age, const QDate& f, const char* est, bool sel, double net) {
        return e.alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "    15"}, {"LiqAge", age},
                                  {"LiqCli", "C1"}, {"LiqFec", f}, {"LiqEst", est},
                                  {"LiqCob", "I"}, {"LiqSel", sel}, {"LiqNet", net}});
    };
    // Four cases against agent AG1 and 15 January: a pending row, a negative one already in "L",
    // one after the date, and one of another agent that is already ticked.
    const qint64 a = fila("AG1", QDate(2026, 1, 5), "P", false, 100);
    const qint64 b = fila("AG1", QDate(2026, 1, 10), "L", false, -40);
    const qint64 tarde = fila("AG1", QDate(2026, 1, 20), "P", false, 70);
    const qint64 otro = fila("AG2", QDate(2026, 1, 5), "P", true, 80);
    FormDriver d = FormDriver::abre("FLiquida");
    QCOMPARE(d.form()->windowTitle(), QString("Gestión de Liquidaciones de Agentes"));
    d.escribe("Agente1", "AG1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomAge1"), QString("AGENTE UNO"));
    d.escribe("Fecha", "15/01/26");
    d.pulsa(Qt::Key_Return);
    auto* rejilla = d.control<forms::Rejilla>("TDBGrid1");
    QCOMPARE(rejilla->numeroFilas(), 2); // the row of 20/01 is after the date
    const int sel = rejilla->indiceColumna("LiqSel");
    // The ticks are made in the grid cells, as the user would. The count of 3 that follows is
    // these two plus the row of AG2 that was ticked from the start.
    QVERIFY(rejilla->escribeCelda(0, sel, true));
    QVERIFY(rejilla->escribeCelda(1, sel, true));
    // Stored at once.
    QCOMPARE(e.consulta("SELECT COUNT(*) AS N FROM Liquida WHERE LiqSel <> 0").value(0).value("N").toInt(), 3);
    rejilla->setFilaActual(0);
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FLiquida.png");
    d.clic("Imprimir");
    // Ticked after the print: not settled by it.
    engine::baseEmpresa().execute("UPDATE Liquida SET LiqSel = 1 WHERE IdLiq = ?", {tarde});
    d.clic("cmnSalir");
    // Joins the state and the tick in one text: "L-" is settled and no longer ticked, "P+" is
    // pending and still ticked.
    const auto estado = [&](qint64 id) {
        const QVariantMap f = e.consulta("SELECT LiqEst, LiqSel FROM Liquida WHERE IdLiq = ?", {id}).value(0);
        return f.value("LiqEst").toString() + (f.value("LiqSel").toBool() ? "+" : "-");
    };
    // The first row goes from "P" to "L" and the second was in "L" already; both lose their tick.
    // The row ticked late and the one of AG2 keep theirs, because neither was part of this print.
    QCOMPARE(estado(a), QString("L-"));
    QCOMPARE(estado(b), QString("L-"));
    QCOMPARE(estado(tarde), QString("P+"));
    QCOMPARE(estado(otro), QString("P+"));
    d.pulsaEn("Agente1", Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

void TestCobros::modelosDeReciboYLiquidacion() {
    Cartera e;
    ScriptedMsgBox cajas;
    // Two receipts with very different amounts, and the formula asks only for 41. Finding 123,45
    // and not 10,00 in the PDF shows that the selection reached the report.
    e.cobro(123.45, "    41");
    e.cobro(10, "    42");
    e.alta("Agentes", {{"AgeCod", "AG1"}, {"AgeNom", "AGENTE UNO"}});
    // Only the row of AG1 is ticked. The one of AG2 stays out of the report, which is what the
    // last condition on the PDF text checks.
    engine::baseEmpresa().execute("UPDATE Liquida SET LiqSel = 1, LiqNet = 300, LiqCom = 15, "
                                  "LiqFec = ? WHERE LiqAge = 'AG1'", {QDate(2026, 3, 10)});
    const QString modelos = QString(APP_SOURCE_DIR) + "/data/Modelos/";
    reports::PeticionInforme r;
    r.ArchivoInforme = modelos + "Normal.rec";
    r.ArchivoDatos = db::sesion().RutaBaseEmpresa;
    // The receipt number is written with its padding, since it is compared with the stored text of
    // six characters.
    r.FormulaSeleccion = "{Recibos.RecSer} in 'A' to 'A' and {Recibos.RecCli} in 'C1' to 'C1' "
                         "and {Recibos.RecRec} in '    41' to '    41'";
    const QString dir = pdftools::outputDir("receivables");
    QVERIFY(reports::GuardaInformePDF(r, dir + "/Normal-rec.pdf"));
    const QString recibo = pdftools::text(dir + "/Normal-rec.pdf");
    QVERIFY2(recibo.contains("RECIBO") && recibo.contains("123,45") &&
                 recibo.contains("CLIENTE UNO") && !recibo.contains("10,00"),
             qPrintable(recibo));
    reports::PeticionInforme l;
    l.ArchivoInforme = modelos + "Normal.liq";
    l.ArchivoDatos = db::sesion().RutaBaseEmpresa;
    l.FormulaSeleccion = "{Liquida.LiqAge} = " + report::formulaLiteral("AG1") +
                         " AND {Liquida.LiqSel} = TRUE";
    QVERIFY(reports::GuardaInformePDF(l, dir + "/Normal-liq.pdf"));
    const QString liq = pdftools::text(dir + "/Normal-liq.pdf");
    QVERIFY2(liq.contains("AGENTE UNO") && liq.contains("300,00") && liq.contains("15,00") &&
                 !liq.contains("AG2"),
             qPrintable(liq));
}

void TestCobros::facturasContraRecibos() {
    Cartera e;
    engine::baseEmpresa().execute("DELETE FROM Factu");
    // Adds an invoice with one receipt for each amount in the list, numbered from n * 10 + 1:
    // invoice 2 gets receipts 21 and 22. Inside this test the name hides the function factura()
    // above.
    const auto factura = [&](int n, double neto, QList<double> recibos, const QDate& f) {
        const QString num = QString("%1").arg(n, 6);
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacCli", "C1"}, {"FacNum", num},
                         {"FacFec", f}, {"FacNet", neto}});
        int r = 0;
        for (double imp : recibos)
            e.alta("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecFac", num},
                               {"RecRec", QString("%1").arg(n * 10 + ++r, 6)}, {"RecImp", imp},
                               {"RecEst", "Z"}});
    };
    const QDate marzo(2026, 3, 10);
    factura(1, 100.40, {50.20, 50.20}, marzo);
    // 60 + 39 = 99 against 100, the only difference that should be reported.
    factura(2, 100.00, {60, 39}, marzo);
    // One cent short, 100.49 against 100.50, and yet it is not among the discrepancies expected
    // below.
    factura(3, 100.50, {100.49}, marzo);
    factura(4, 80, {}, marzo);               // no receipts: not checked
    factura(5, 10, {1}, QDate(2026, 5, 1));  // outside the dates
    const ComparacionRecibos c =
        ComparaFacturasRecibos("A", "     1", "     9", QDate(2026, 3, 1), QDate(2026, 3, 31));
    QVERIFY(c.hayFacturas);
    QCOMPARE(c.discrepancias,
             QStringList({"Serie: A Fac:      2 Importe= 100  Importe recibos= 99"}));
    // A quote in the series is a value like any other.
    QVERIFY(!ComparaFacturasRecibos("A' OR '1'='1", "     1", "     9", QDate(2026, 1, 1),
                                    QDate(2026, 12, 31)).hayFacturas);
}

void TestCobros::emisionDeRecibos() {
    Cartera e;
    receivables::registraFormularios();
    QDir().mkpath(e.datos() + "/Modelos");
    QFile::copy(QString(APP_SOURCE_DIR) + "/data/Modelos/Normal.rec", e.datos() + "/Modelos/Normal.rec");
    // With the invoice at 100 and receipts of 60 and 39, the totals differ by 1, so the window
    // must ask before printing.
    engine::baseEmpresa().execute("UPDATE Factu SET FacNet = 100");
    for (const auto& [rec, imp] : {std::pair{"    41", 60.0}, std::pair{"    42", 39.0}})
        e.alta("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecRec", rec}, {"RecFac", "    15"},
                           {"RecFec", QDate(2026, 3, 10)}, {"RecImp", imp}, {"RecEst", "Z"}});
    db::sesion().ProgramaActivo = "PEMIREC";
    const auto recibos = e.tabla("Recibos");
    // Built directly and not opened by name, because the test needs the FEmiRec object itself to
    // read peticion().
    auto* w = new FEmiRec(false);
    FormDriver d(w);
    QCOMPARE(d.texto("Cliente1"), QString("C1"));
    // Enter turns the series into a capital and fills in the number and the date of the invoice it
    // finds there.
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("SeriePan"), QString("A"));
    QCOMPARE(d.texto("Docum1"), QString("    15"));
    QCOMPARE(d.texto("Fecha1"), QString("10/03/26"));
    d.escribe("Localidad", "O'Grove");
    {
        ScriptedMsgBox cajas;
        // Answering No to the warning stops the print. The differences stay on show and the report
        // request is still empty.
        cajas.answer(vb::vbNo);
        d.clic("Imprimir");
        QVERIFY(cajas.contains("Errores en los totales"));
        QVERIFY(d.visible("cbErrores"));
        QCOMPARE(d.texto("lblMensa"), QString("Serie: A Fac:     15 Importe= 100  Importe recibos= 99"));
        QVERIFY(w->peticion().ArchivoInforme.isEmpty()); // nothing printed
    }
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/receivables/FEmiRec.png");
    {
        ScriptedMsgBox cajas;
        cajas.answer(vb::vbYes);
        // The preview is modal, so closing it has to be arranged before the click that opens it.
        FormDriver::cuandoAbraModal([](FormDriver& visor) { visor.cierra(); });
        d.clic("Imprimir");
        QVERIFY(w->peticion().FormulaSeleccion.contains("{Recibos.RecEst} = 'Z'"));
        // The town goes into the report as a text literal, so its quote is doubled; a single one
        // would end the literal after the O.
        QCOMPARE(w->peticion().Formulas.at("Localidad"), QString("'O''Grove'"));
        QCOMPARE(d.texto("Docum1"), QString()); // each print needs the numbers again
    }
    QCOMPARE(diferencia(recibos, e.tabla("Recibos")), QString()); // printing writes nothing
    d.cierra();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program has three roles, chosen by its first argument. The two workstation roles return
    // their own exit code here and do not reach QtTest, which gets the command line in the
    // remaining case.
    if (argc >= 5 && QByteArray(argv[1]) == "--hijo")
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QString::fromLocal8Bit(argv[4]));
    if (argc >= 3 && QByteArray(argv[1]) == "--retiene")
        return retieneCliente(QString::fromLocal8Bit(argv[2]));
    TestCobros t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_cobros.moc"
