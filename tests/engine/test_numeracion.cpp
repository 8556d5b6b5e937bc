// Document numbering on one workstation: the header save with its duplicate refusal and
// counter, the next number, the freed invoice numbers, the counters raised by each option
// code, and the end of the six-digit numbers.

#include <QtTest>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Numeracion.h"
#include "engine/Totales.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

QString num(int n) {
    return FormateaNumero(n);
}

QString contador(EmpresaMotor& e, const char* campo, const QString& serie = "A") {
    return e.consulta(QString("SELECT %1 AS c FROM Series WHERE SerCod = ?").arg(campo), {serie})
        .value(0)["c"]
        .toString();
}

void serie(EmpresaMotor& e, const QVariantMap& contadores, const QString& codigo = "A") {
    QVariantMap v{{"SerCod", codigo}, {"SerIva", "1"}, {"SerRF", "N"}};
    for (const char* c : {"SerInt", "SerPPro", "SerPCli", "SerPres", "SerProf", "SerAlb", "SerFac",
                          "SerRec", "SerAlbP"})
        v.insert(c, num(1));
    for (auto it = contadores.cbegin(); it != contadores.cend(); ++it)
        v.insert(it.key(), it.value());
    e.alta("Series", v);
}

CabeceraDocumento albaran(int n, const QString& cliente = "C1") {
    CabeceraDocumento c;
    c.CabTip = "C";
    c.CabEst = "A";
    c.CabDef = "A";
    c.CabPer = cliente;
    c.CabNum = num(n);
    c.CabSer = "A";
    c.CabFec = QDate(2024, 5, 2);
    return c;
}

ContextoDocumento contexto(const QString& programa) {
    return contextoDocumento(programa);
}

void libre(EmpresaMotor& e, int n, const QString& cliente, const QString& est,
           const QString& pro = " ") {
    e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "A"}, {"FacNum", num(n)}, {"FacCli", cliente},
                     {"FacEst", est}, {"FacPro", pro}});
}

} // namespace

class TestNumeracion : public QObject {
    Q_OBJECT
private slots:
    void formato();
    void grabaCabeceraYContador();
    void siguienteNumero();
    void numerosLiberados();
    void numerosLiberadosDeSuClaseYSerie();
    void contadoresPorPrograma_data();
    void contadoresPorPrograma();
    void finDeLaNumeracion();
};

void TestNumeracion::formato() {
    QCOMPARE(FormateaNumero(1), QString("     1"));
    QCOMPARE(FormateaNumero(27), QString("    27"));
    QCOMPARE(FormateaNumero(123456), QString("123456"));
    QCOMPARE(ValorNumero("    27"), qint64(27));
    QCOMPARE(ValorNumero("      "), qint64(0));
}

void TestNumeracion::grabaCabeceraYContador() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    serie(e, {{"SerAlb", num(10)}});
    e.alta("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C2"},
                      {"CabNum", num(12)}, {"CabFec", QDate(2024, 5, 1)}, {"CabSer", "A"}});
    const ContextoDocumento ctx = contexto("PCABECE");
    // 12 is taken: renumbered 13, counter 14
    CabeceraDocumento c = albaran(12);
    QCOMPARE(GrabaCabecera(ctx, c, "ALB"), ResultadoGrabacion::Renumerada);
    QCOMPARE(c.CabNum, num(13));
    QVERIFY(c.IdCab > 0);
    QCOMPARE(contador(e, "SerAlb"), num(14));
    // a free number typed below the counter keeps it and leaves the counter
    CabeceraDocumento libre5 = albaran(5);
    QCOMPARE(GrabaCabecera(ctx, libre5, "ALB"), ResultadoGrabacion::Grabada);
    QCOMPARE(libre5.CabNum, num(5));
    QCOMPARE(contador(e, "SerAlb"), num(14));
    // saving an existing header again rewrites it and moves no counter
    c.CabTex = "CAMBIADO";
    c.CabNum = num(20);
    QCOMPARE(GrabaCabecera(ctx, c, "ALB"), ResultadoGrabacion::Grabada);
    QCOMPARE(e.consulta("SELECT CabTex FROM Cabece WHERE CabNum = ?", {num(20)})[0]["CabTex"]
                 .toString(),
             QString("CAMBIADO"));
    QCOMPARE(e.filas("Cabece"), 3);
    QCOMPARE(contador(e, "SerAlb"), num(14));
    // the series row is released afterwards
    QVERIFY(!engine::tabla(db::sesion().rsSeries, "Series").lockEdits());
    QCOMPARE(cajas.count(), 0);
    // a series that has gone: the header is saved, the user told, no counter
    CabeceraDocumento otra = albaran(1);
    otra.CabSer = "Z";
    QCOMPARE(GrabaCabecera(ctx, otra, "ALB"), ResultadoGrabacion::Grabada);
    QCOMPARE(cajas.lastPrompt(), QString("Registro de series ha sido suprimido por otro usuario"));
}

void TestNumeracion::siguienteNumero() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    serie(e, {{"SerAlb", num(40)}, {"SerPCli", num(7)}});
    ContextoDocumento ctx = contexto("PCBOALBA");
    // the first document of a kind: the counter as it stands
    QCOMPARE(SiguienteNumero(ctx), num(40));
    ctx.clase = "P";
    QCOMPARE(SiguienteNumero(ctx), num(7));
    ctx.clase = "A";
    e.alta("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C2"},
                      {"CabNum", num(55)}, {"CabFec", QDate(2024, 5, 1)}, {"CabSer", "A"}});
    QCOMPARE(SiguienteNumero(ctx), num(56));
    ctx.serie = "Q";
    QCOMPARE(SiguienteNumero(ctx), QString());
    QCOMPARE(cajas.lastPrompt(), QString("Fichero de Series corrupto. Grabe de nuevo esta serie"));
    QString n = "keep";
    NumeroFacturaSerie("Q", n);
    QCOMPARE(n, QString("keep"));
    NumeroFacturaSerie("A", n);
    QCOMPARE(n, num(1));
}

// Only a freed number of the kind and series asked for: the register's own rows of the series
// and another series' freed numbers, before and after it in the indexes, are not taken.
void TestNumeracion::numerosLiberadosDeSuClaseYSerie() {
    EmpresaMotor e;
    serie(e, {{"SerFac", num(30)}});
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(5)}, {"FacCli", "CA"},
                     {"FacEst", "R"}, {"FacPro", " "}});
    e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "B"}, {"FacNum", num(8)}, {"FacCli", "CA"},
                     {"FacEst", "R"}, {"FacPro", " "}});
    e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "0"}, {"FacNum", num(3)}, {"FacCli", "CB"},
                     {"FacEst", " "}, {"FacPro", " "}});
    QString n;
    for (const char* cliente : {"CA", "CB"}) {
        NumeroFacturaLibre("PFACDIR", "A", "A", cliente, n);
        QCOMPARE(n, QString(6, ' '));
    }
    NumeroFacturaLibre("PFACDIR", "A", "B", "CB", n);
    QCOMPARE(n, QString(6, ' ')); // reserved for CA
    NumeroFacturaLibre("PFACDIR", "A", "B", "CA", n);
    QCOMPARE(n, num(8));
    NumeroFacturaLibre("PFACDIR", "A", "0", "CA", n);
    QCOMPARE(n, num(3));
    Contabilizacion::ejecuta([&] { n = TomaNumeroFactura("A", "CA"); });
    QCOMPARE(n, num(30));
}

void TestNumeracion::numerosLiberados() {
    EmpresaMotor e;
    serie(e, {{"SerFac", num(30)}});
    libre(e, 17, "CA", "R");
    libre(e, 9, "CB", " ");
    libre(e, 4, "CB", " ", "X"); // already reused
    libre(e, 2, "CC", "R");      // reserved for another customer
    QString n;
    // a proposal of the direct-invoice editor marks nothing
    NumeroFacturaLibre("PFACDIR", "A", "A", "CA", n);
    QCOMPARE(n, num(17));
    QCOMPARE(e.consulta("SELECT FacPro FROM Factu WHERE FacNum = ?", {num(17)})[0]["FacPro"]
                 .toString(),
             QString(" "));
    NumeroFacturaLibre("PFACISP", "A", "A", "CZ", n);
    QCOMPARE(n, num(9));
    // an invoicing run takes the customer's own reserved number, then the lowest free one
    NumeroFacturaLibre("PFACTU", "A", "A", "CA", n);
    QCOMPARE(n, num(17));
    NumeroFacturaLibre("PFACTU", "A", "A", "CA", n);
    QCOMPARE(n, num(9));
    // nothing left for CA: six blanks, never another customer's reserved number
    NumeroFacturaLibre("PALBAFAC", "A", "A", "CA", n);
    QCOMPARE(n, QString(6, ' '));
    QCOMPARE(e.consulta("SELECT * FROM Factu WHERE FacPro = 'X'").size(), 3);
    // the posting's own taking: freed number of CC, then the counter, raised at once
    Contabilizacion::ejecuta([&] { n = TomaNumeroFactura("A", "CC"); });
    QCOMPARE(n, num(2));
    Contabilizacion::ejecuta([&] { n = TomaNumeroFactura("A", "CC"); });
    QCOMPARE(n, num(30));
    QCOMPARE(contador(e, "SerFac"), num(31));
    // a run rolled back gives its number back
    try {
        Contabilizacion::ejecuta([&] {
            n = TomaNumeroFactura("A", "CC");
            throw Rechazo("corte");
        });
    } catch (const Rechazo&) {
    }
    QCOMPARE(n, num(31));
    QCOMPARE(contador(e, "SerFac"), num(31));
}

void TestNumeracion::contadoresPorPrograma_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("palabra");
    QTest::addColumn<bool>("pedido");
    QTest::addColumn<QString>("campo");
    QTest::newRow("albarán") << "PCABECE" << "" << false << "SerAlb";
    QTest::newRow("presupuesto a pedido") << "PACTPRE" << "" << true << "SerPCli";
    QTest::newRow("proforma a albarán") << "PACTFOR" << "" << false << "SerAlb";
    QTest::newRow("pedido de proveedor recibido") << "PACTPRO" << "" << false << "SerAlbP";
    QTest::newRow("nota interna") << "PINTERNO" << "INT" << false << "SerInt";
    QTest::newRow("factura directa") << "PFACDIR" << "FAC" << false << "SerFac";
    QTest::newRow("recibo de factura directa") << "PFACDIR" << "REC" << false << "SerRec";
    QTest::newRow("albarán de albarán-factura") << "PALBAFAC" << "ALB" << false << "SerAlb";
    QTest::newRow("cobros") << "PCOBROS" << "" << false << "SerRec";
    QTest::newRow("emisión sin palabra") << "PFACTU" << "" << false << "";
}

void TestNumeracion::contadoresPorPrograma() {
    QFETCH(QString, programa);
    QFETCH(QString, palabra);
    QFETCH(bool, pedido);
    QFETCH(QString, campo);
    QCOMPARE(ContadorDeSerie(programa, palabra, pedido), campo);
    if (campo.isEmpty()) return;
    EmpresaMotor e;
    serie(e, {{campo, num(8)}});
    // used below the counter: nothing moves; at it: +1 (receipts go up by exactly one)
    QVERIFY(ActualizaContadorSerie(programa, "A", palabra, num(3), pedido));
    QCOMPARE(contador(e, campo.toLatin1()), num(8));
    QVERIFY(ActualizaContadorSerie(programa, "A", palabra, num(8), pedido));
    QCOMPARE(contador(e, campo.toLatin1()), num(9));
    QVERIFY(ActualizaContadorSerie(programa, "A", palabra, num(40), pedido));
    QCOMPARE(contador(e, campo.toLatin1()), num(41));
}

void TestNumeracion::finDeLaNumeracion() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    serie(e, {{"SerAlb", num(999999)}, {"SerFac", num(999999)}});
    const ContextoDocumento ctx = contexto("PCABECE");
    CabeceraDocumento c = albaran(999999);
    QCOMPARE(GrabaCabecera(ctx, c, "ALB"), ResultadoGrabacion::Grabada);
    QCOMPARE(contador(e, "SerAlb"), num(999999)); // the counter stays
    // the next one would be 1000000: refused, nothing saved
    CabeceraDocumento d = albaran(999999);
    QCOMPARE(GrabaCabecera(ctx, d, "ALB"), ResultadoGrabacion::NoGrabada);
    QVERIFY(cajas.lastPrompt().contains("999999"));
    QCOMPARE(e.filas("Cabece"), 1);
    CabeceraDocumento largo = albaran(1);
    largo.CabNum = "1000000";
    QCOMPARE(GrabaCabecera(ctx, largo, "ALB"), ResultadoGrabacion::NoGrabada);
    QCOMPARE(e.filas("Cabece"), 1);
    QVERIFY(ActualizaContadorSerie("PCABECE", "A", "", num(999999)));
    QCOMPARE(contador(e, "SerAlb"), num(999999));
    // invoices: 999999 once, then refused
    QString n;
    QVERIFY(Contabilizacion::ejecuta([&] {
        n = TomaNumeroFactura("A", "C1");
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", n}, {"FacCli", "C1"}});
    }));
    QCOMPARE(n, num(999999));
    bool rechazado = false;
    try {
        Contabilizacion::ejecuta([&] { n = TomaNumeroFactura("A", "C1"); });
    } catch (const Rechazo& r) {
        rechazado = r.texto().contains("999999");
    }
    QVERIFY(rechazado);
}

QTEST_MAIN(TestNumeracion)
#include "test_numeracion.moc"
