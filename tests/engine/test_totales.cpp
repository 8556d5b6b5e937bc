// Document and invoice totals: the print row of a document with its cascaded discounts, the
// five-slot VAT breakdown, withholding and advance; the invoice totals over several notes, and
// the same totals gathered while a reprint of a registered invoice builds its rows.

#include <QtTest>

#include <functional>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

const QDate kFecha(2024, 3, 15);

// Customer C1 (general regime), series A with VAT, the company's carriage and expenses at the
// ordinary rate (21 %, surcharge 5.2).
void datos(EmpresaMotor& e, const QString& regimen = "G") {
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "UNO"}, {"CliIva", regimen}, {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}});
    e.alta("Series", {{"SerCod", "S"}, {"SerIva", "0"}, {"SerRF", "N"}});
    e.alta("Iva", {{"IvaCod", "ORDINA"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}});
    e.alta("Pagos", {{"PagCod", "MITAD"}, {"PagNom", "MITAD AL PEDIDO"}, {"PagEnt", 50.0}});
}

ContextoDocumento contexto(const QString& programa = "PEMIALB") {
    return contextoDocumento(programa);
}

QString num(int n) {
    return FormateaNumero(n);
}

void cabecera(EmpresaMotor& e, int n, const QVariantMap& extra = {}, const QString& tip = "C") {
    QVariantMap v{{"CabTip", tip}, {"CabEst", "A"},      {"CabDef", "A"},   {"CabPer", "C1"},
                  {"CabNum", num(n)}, {"CabFec", kFecha}, {"CabSer", "A"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    e.alta("Cabece", v);
}

void linea(EmpresaMotor& e, int n, double importe, double iva, double rec = 0,
           const QString& tipoLinea = "1", const QString& tip = "C", const QString& serie = "A") {
    e.alta("Histo", {{"HisTip", tip},      {"HisDef", "A"},     {"HisEst", "A"},
                     {"HisSer", serie},    {"HisPer", "C1"},    {"HisDoc2", num(n)},
                     {"HisFec", kFecha},   {"HisTLin", tipoLinea}, {"HisAlm", "A1"},
                     {"HisRef", "ART1"},   {"HisImp", importe}, {"HisIva", iva},
                     {"HisRec", rec},      {"HisCan", 1.0},     {"HisPre", importe}});
}

QList<QVariantMap> filas(EmpresaMotor& e) {
    return e.consulta("SELECT * FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux", {"PRUEBAS"});
}

// The one print row of document `n`.
QVariantMap totales(EmpresaMotor& e, int n, ContextoDocumento ctx = contexto()) {
    if (!PreparaDocumento(ctx, "C1", num(n), kFecha)) return {};
    const auto f = filas(e);
    return f.size() == 1 ? f[0] : QVariantMap{};
}

#define CERCA(real, esperado)                                                                      \
    QVERIFY2(qAbs((real).toDouble() - (esperado)) < 1e-9,                                          \
             qPrintable(QString("%1 = %2, expected %3").arg(#real).arg((real).toDouble()).arg(esperado)))

} // namespace

class TestTotales : public QObject {
    Q_OBJECT
private slots:
    void tiposYDescuentos();
    void regimenesDeIva_data();
    void regimenesDeIva();
    void huecosDelDesglose();
    void portesYAnticipo();
    void sinIva_data();
    void sinIva();
    void sextoTipoSeRechaza();
    void lineasConCamposVacios();
    void facturaDeTresAlbaranes();
    void facturaConConsultasRetenidas();
    void cabeceraDeCualquierConsulta();
    void facturaRegistradaTotalizadaAlLlenarla();
    void facturaDeDocumentosTotalizadaAlLlenarla();
};

void TestTotales::tiposYDescuentos() {
    EmpresaMotor e;
    datos(e);
    // 2 x 1000 at 21 % and 500 at 10 %
    cabecera(e, 1, {{"CabPag", "MITAD"}});
    linea(e, 1, 1000, 21);
    linea(e, 1, 1000, 21);
    linea(e, 1, 500, 10);
    auto f = totales(e, 1);
    QVERIFY(!f.isEmpty());
    CERCA(f["AuxBas1"], 2000);
    CERCA(f["AuxCuo1"], 420);
    CERCA(f["AuxIva1"], 21);
    CERCA(f["AuxBas2"], 500);
    CERCA(f["AuxCuo2"], 50);
    CERCA(f["AuxNetP"], 2970);
    CERCA(f["AuxNet"], 2970);
    CERCA(f["AuxBru"], 2500);
    QVERIFY(f["AuxDEsp"].isNull());
    QVERIFY(f["AuxDPie"].isNull());
    QVERIFY(f["AuxRetP"].isNull());
    QCOMPARE(f["AuxNPag"].toString(), QString("MITAD AL PEDIDO"));
    QCOMPARE(f["AuxEmpNom"].toString(), QString("EMPRESA"));
    QCOMPARE(f["AuxSel"].toString(), QString("S"));
    QVERIFY(f["AuxFec1"].isNull()); // no due dates yet

    // special 10 % and early payment 2 % on 1000 at 21 %, withholding 15 % on the gross
    e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliDto3", 2.0}});
    cabecera(e, 2, {{"CabDEsp", 10.0}, {"CabRet", "R15"}, {"CabDto2", 7.0}});
    linea(e, 2, 1000, 21);
    f = totales(e, 2);
    CERCA(f["AuxBru"], 1000);
    CERCA(f["AuxBas1"], 882);
    CERCA(f["AuxCuo1"], 185.22);
    CERCA(f["AuxDEsp"], 100);
    CERCA(f["AuxDPie"], 18);
    CERCA(f["AuxPPie"], 2);
    CERCA(f["AuxRetP"], 15);
    CERCA(f["AuxRetI"], 150);
    CERCA(f["AuxNetP"], 1067.22);
    CERCA(f["AuxNet"], 917.22);
    // a direct invoice takes the header's early-payment % instead of the customer's
    f = totales(e, 2, contexto("PFACDIR"));
    CERCA(f["AuxPPie"], 7);
    CERCA(f["AuxBas1"], 837);
    // a withholding code not on file gives 0 %
    cabecera(e, 3, {{"CabRet", "NOHAY"}});
    linea(e, 3, 100, 21);
    f = totales(e, 3);
    CERCA(f["AuxRetP"], 0);
    CERCA(f["AuxRetI"], 0);
}

void TestTotales::regimenesDeIva_data() {
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<double>("iva");
    QTest::addColumn<double>("recargo");
    QTest::addColumn<double>("cuota");
    QTest::addColumn<double>("cuotaRecargo");
    QTest::newRow("recargo") << "R" << 21.0 << 5.2 << 210.0 << 52.0;
    QTest::newRow("general") << "G" << 21.0 << 0.0 << 210.0 << 0.0;
    QTest::newRow("exento") << "E" << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestTotales::regimenesDeIva() {
    QFETCH(QString, regimen);
    QFETCH(double, iva);
    QFETCH(double, recargo);
    QFETCH(double, cuota);
    QFETCH(double, cuotaRecargo);
    EmpresaMotor e;
    datos(e, regimen);
    cabecera(e, 1);
    linea(e, 1, 1000, 21, 5.2);
    const auto f = totales(e, 1);
    CERCA(f["AuxIva1"], iva);
    CERCA(f["AuxRec1"], recargo);
    CERCA(f["AuxCuo1"], cuota);
    CERCA(f["AuxCuoR1"], cuotaRecargo);
    CERCA(f["AuxBas2"], 0);
    CERCA(f["AuxNetP"], 1000 + cuota + cuotaRecargo);
}

void TestTotales::huecosDelDesglose() {
    EmpresaMotor e;
    datos(e);
    // a zero line holds no slot; a slot cancelled back to 0 is taken by the next pair; a free
    // slot is taken before a later slot of the same pair
    cabecera(e, 1);
    linea(e, 1, 0, 4);
    linea(e, 1, 100, 10);
    linea(e, 1, 200, 21);
    linea(e, 1, -100, 10);
    linea(e, 1, 300, 21);
    linea(e, 1, 50, 0, 0, "3"); // a text line adds nothing
    const auto f = totales(e, 1);
    CERCA(f["AuxBas1"], 300);
    CERCA(f["AuxIva1"], 21);
    CERCA(f["AuxBas2"], 200);
    CERCA(f["AuxIva2"], 21);
    CERCA(f["AuxBas3"], 0);
    CERCA(f["AuxNetP"], 605);
    CERCA(f["AuxBru"], 550); // the text line's amount still counts in the gross
}

void TestTotales::portesYAnticipo() {
    EmpresaMotor e;
    datos(e);
    // carriage 50 at the company's 21 % joins the 21 % slot, without the discounts
    cabecera(e, 1, {{"CabPor", 50.0}, {"CabDEsp", 10.0}});
    linea(e, 1, 1000, 21);
    auto f = totales(e, 1);
    CERCA(f["AuxBas1"], 950);
    CERCA(f["AuxCuo1"], 199.5);
    CERCA(f["AuxPor"], 50);
    // advance: 50 % of the payment term on S = 1210, or the header's own
    cabecera(e, 2, {{"CabPag", "MITAD"}});
    linea(e, 2, 1000, 21);
    f = totales(e, 2);
    CERCA(f["AuxNetP"], 1210);
    CERCA(f["AuxEnt"], 605);
    cabecera(e, 3, {{"CabPag", "MITAD"}, {"CabEnt", 100.0}});
    linea(e, 3, 1000, 21);
    CERCA(totales(e, 3)["AuxEnt"], 100);
    // a document without lines: totals from carriage and expenses alone
    cabecera(e, 4, {{"CabPor", 100.0}, {"CabGas", 100.0}});
    f = totales(e, 4);
    CERCA(f["AuxBas1"], 200);
    CERCA(f["AuxNetP"], 242);
    CERCA(f["AuxBru"], 0);
}

void TestTotales::sinIva_data() {
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("nota interna") << "PINTERNO" << "A" << "I";
    QTest::newRow("serie sin IVA") << "PEMIALB" << "S" << "C";
}

void TestTotales::sinIva() {
    QFETCH(QString, programa);
    QFETCH(QString, serie);
    QFETCH(QString, tipo);
    EmpresaMotor e;
    datos(e);
    e.alta("Operario", {{"OpeCod", "C1"}});
    cabecera(e, 1, {{"CabSer", serie}, {"CabPor", 10.0}}, tipo);
    linea(e, 1, 1000, 21, 0, "1", tipo, serie);
    linea(e, 1, 500, 10, 0, "1", tipo, serie);
    ContextoDocumento ctx = contexto(programa);
    ctx.tipo = tipo;
    ctx.serie = serie;
    const auto f = totales(e, 1, ctx);
    CERCA(f["AuxBas1"], 1510);
    CERCA(f["AuxIva1"], 0);
    CERCA(f["AuxCuo1"], 0);
    CERCA(f["AuxBas2"], 0);
    CERCA(f["AuxPPie"], 0);
    CERCA(f["AuxNetP"], 1510);
}

void TestTotales::sextoTipoSeRechaza() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    cabecera(e, 1);
    for (double tipo : {4.0, 10.0, 21.0, 5.0, 7.0})
        linea(e, 1, 100, tipo);
    linea(e, 1, 100, 12);
    // an earlier row of the user goes too: the buffer never holds a wrong total
    cabecera(e, 2);
    linea(e, 2, 100, 21);
    QVERIFY(totales(e, 2).size());
    ContextoDocumento ctx = contexto();
    QVERIFY(!PreparaDocumento(ctx, "C1", num(1), kFecha));
    QCOMPARE(filas(e).size(), 0);
    QVERIFY2(e.avisos().contiene("IVA del 12 %"), qPrintable(e.avisos().textos().join(" | ")));
    // five pairs still fit
    cabecera(e, 3);
    for (double tipo : {4.0, 10.0, 21.0, 5.0, 7.0})
        linea(e, 3, 100, tipo);
    CERCA(totales(e, 3)["AuxBas5"], 100);
}

void TestTotales::lineasConCamposVacios() {
    // Lines whose amounts, rates or kind are empty (Null) count as 0 and as no kind, and an
    // amount stored as a whole number counts as itself, as on a screen's reading of the row.
    EmpresaMotor e;
    datos(e);
    cabecera(e, 1);
    const auto alta = [&](const QVariant& tLin, const QVariant& importe, const QVariant& iva,
                          const QVariant& rec) {
        e.alta("Histo", {{"HisTip", "C"},     {"HisDef", "A"},      {"HisEst", "A"},
                         {"HisSer", "A"},     {"HisPer", "C1"},     {"HisDoc2", num(1)},
                         {"HisFec", kFecha},  {"HisTLin", tLin},    {"HisAlm", "A1"},
                         {"HisRef", "ART1"},  {"HisImp", importe},  {"HisIva", iva},
                         {"HisRec", rec},     {"HisCan", 1.0},      {"HisPre", importe}});
    };
    alta("1", 1000.0, 21.0, QVariant());     // no surcharge
    alta(QVariant(), 50.0, 21.0, 0.0);       // no kind: an ordinary line
    alta("1", QVariant(), 21.0, 0.0);        // no amount: adds nothing, holds no slot
    alta("3", 30.0, QVariant(), QVariant()); // no VAT, by its kind
    alta("1", qlonglong(100), 10.0, 0.0);    // a whole amount
    const auto f = totales(e, 1);
    QVERIFY(!f.isEmpty());
    CERCA(f["AuxBru"], 1180);
    CERCA(f["AuxBas1"], 1050);
    CERCA(f["AuxIva1"], 21);
    CERCA(f["AuxCuo1"], 220.5);
    CERCA(f["AuxBas2"], 100);
    CERCA(f["AuxIva2"], 10);
    CERCA(f["AuxCuo2"], 10);
    CERCA(f["AuxBas3"], 0);
    CERCA(f["AuxNetP"], 1380.5);
}

void TestTotales::facturaDeTresAlbaranes() {
    EmpresaMotor e;
    datos(e);
    e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliDto3", 2.0}});
    e.alta("Clientes", {{"CliCod", "C2"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    ContextoDocumento ctx = contexto("PREPFAC");
    db::sesion().UsuarioActual = "PRUEBAS";
    baseEmpresa().execute("DELETE FROM CabAux");
    // another user's row of the same invoice number lies in the same stretch and is left alone
    e.alta("CabAux", {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"},
                      {"AuxFac", num(7)}, {"AuxBru", 999.0}});
    for (int n = 1; n <= 3; ++n) {
        cabecera(e, n, {{"CabTot", 1000.0 * n}, {"CabPor", 10.0}, {"CabDEsp", 5.0},
                        {"CabRet", "R15"}, {"CabFac", num(7)}});
        linea(e, n, 1000.0 * n, 21);
    }
    // the invoice printers' pattern: the user's rows go, one row per note, then the totals
    const auto llena = [&] {
        baseEmpresa().execute("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
        for (int n = 1; n <= 3; ++n) {
            dao::Recordset& cab = tabla(db::sesion().rsCabece, "Cabece");
            QVERIFY(buscaIgual(cab, "CabNumKey", {"C", "A", "A", num(n)}));
            AgregaCabAuxFactura(ctx, CabeceraDocumento::desdeCabece(cab), num(7), kFecha, kFecha,
                                "");
        }
    };
    llena();
    QString factura = num(7);
    CalculaTotalesFactura(ctx, factura);
    QCOMPARE(factura, num(7));
    const auto f = filas(e);
    QCOMPARE(f.size(), 3);
    // the first two rows keep their note values
    CERCA(f[0]["AuxBru"], 1000);
    CERCA(f[1]["AuxBru"], 2000);
    CERCA(f[0]["AuxNetP"], 0);
    // the totals stand on the third: 6000 gross, 5 % then 2 % off, carriage 30 undiscounted
    const QVariantMap& u = f[2];
    CERCA(u["AuxBru"], 6000);
    CERCA(u["AuxDEsp"], 300);
    CERCA(u["AuxDPie"], 114);
    CERCA(u["AuxPor"], 30);
    CERCA(u["AuxBas1"], 5616);
    CERCA(u["AuxCuo1"], 1179.36);
    CERCA(u["AuxRetI"], 900);
    CERCA(u["AuxNetP"], 6795.36);
    CERCA(u["AuxNet"], 5895.36);
    const auto otro = e.consulta("SELECT AuxBru FROM CabAux WHERE AuxUsu = 'OTRO'");
    CERCA(otro[0]["AuxBru"], 999);

    // a reverse-charge invoice: every amount in slot 1 at 0 %
    ctx.facturaISP = true;
    llena();
    factura = num(7);
    CalculaTotalesFactura(ctx, factura);
    const auto g = filas(e);
    CERCA(g[2]["AuxBas1"], 5616);
    CERCA(g[2]["AuxIva1"], 0);
    CERCA(g[2]["AuxNetP"], 5616);
}

// A run over many invoices keeps the totals' statements from one invoice to the next: each
// invoice, one run each, totals as it does alone, in a series with and without VAT, with the
// customer's discount and payment days, and takes the customer's fields as they stand when its
// own run starts, not as an earlier invoice's run read them.
void TestTotales::facturaConConsultasRetenidas() {
    EmpresaMotor e;
    datos(e);
    e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliDto3", 2.0}, {"CliDia1", 20.0}, {"CliMes", 8.0}});
    e.alta("Pagos", {{"PagCod", "P2"}, {"PagNom", "DOS PLAZOS"}, {"PagTip", "1"}, {"PagEmi", "S"},
                     {"PagVto", 2.0}, {"PagDes", 30.0}, {"PagInt", 30.0}, {"PagMes", "M"}});
    db::sesion().UsuarioActual = "PRUEBAS";
    for (const QString serie : {"A", "S"})
        for (int n = 1; n <= 2; ++n) {
            const int doc = serie == "A" ? n : 10 + n;
            cabecera(e, doc, {{"CabSer", serie}, {"CabTot", 500.0 * n}, {"CabPor", 10.0},
                              {"CabFac", num(7)}});
            linea(e, doc, 500.0 * n, 21, 5.2, "1", "C", serie);
        }
    // The invoice's rows filled and totalled in one run; the last row as written.
    const auto factura = [&](const QString& serie) {
        QVariantMap ultima;
        const bool hecho = Contabilizacion::ejecuta([&] {
            ContextoDocumento ctx = contexto("PREPFAC");
            baseEmpresa().execute("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
            for (int n = 1; n <= 2; ++n) {
                dao::Recordset& cab = tabla(db::sesion().rsCabece, "Cabece");
                QVERIFY(buscaIgual(cab, "CabNumKey", {"C", "A", serie, num(serie == "A" ? n : 10 + n)}));
                AgregaCabAuxFactura(ctx, CabeceraDocumento::desdeCabece(cab), num(7), kFecha, kFecha,
                                    "P2");
            }
            QString numero = num(7);
            CalculaTotalesFactura(ctx, numero);
        });
        if (!hecho) return ultima;
        const auto f = filas(e);
        if (f.size() == 2) ultima = f[1];
        ultima.remove("IdAux");
        return ultima;
    };
    for (const QString serie : {"A", "S"}) {
        const QVariantMap sola = factura(serie);
        QVERIFY(!sola.isEmpty());
        CERCA(sola["AuxBru"], 1500);
        QCOMPARE(sola["AuxFec1"].isNull(), false);
        ConsultasDeTotales retenidas;
        QCOMPARE(factura(serie), sola);
        QCOMPARE(factura(serie), sola);
    }
    // The customer changes between two invoices of the same series of runs.
    const QVariantMap antes = factura("A");
    QVariantMap despues;
    {
        ConsultasDeTotales retenidas;
        QCOMPARE(factura("A"), antes);
        e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliDto3", 0.0}, {"CliDia1", 5.0}, {"CliMes", 0.0}});
        despues = factura("A");
    }
    QCOMPARE(despues, factura("A"));
    QVERIFY(despues["AuxDPie"].toDouble() == 0 && antes["AuxDPie"].toDouble() != 0);
    QVERIFY(despues["AuxFec1"] != antes["AuxFec1"]);

    // The lines' warehouse starts keeping its prices with VAT between two invoices of the same
    // series of runs: the second nets them (500 and 1000 less 21 %), as it does alone.
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmIva", 0}});
    const QVariantMap sinIva = factura("A");
    QCOMPARE(sinIva, despues);
    QVariantMap conIva;
    {
        ConsultasDeTotales retenidas;
        QCOMPARE(factura("A"), sinIva);
        e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmIva", 1}});
        conIva = factura("A");
        e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmIva", 0}});
        QCOMPARE(factura("A"), sinIva);
        e.cambia("Almacen", "AlmCodKey", {"A1", "ART1"}, {{"AlmIva", 1}});
    }
    QCOMPARE(conIva, factura("A"));
    CERCA(conIva["AuxBru"], 1239.67);
    CERCA(sinIva["AuxBru"], 1500);
}

// A header is read by its field names whatever the recordset selects and in whatever order,
// with recordsets of different columns read in turn: what is not selected stays empty.
void TestTotales::cabeceraDeCualquierConsulta() {
    EmpresaMotor e;
    datos(e);
    cabecera(e, 1, {{"CabTot", 123.5}, {"CabTex", "uno"}, {"CabAge", "AG1"}, {"CabBlo", true}});
    cabecera(e, 2, {{"CabTot", 7.0}, {"CabTex", "dos"}, {"CabAge", "AG2"}});
    dao::Recordset& tab = tabla(db::sesion().rsCabece, "Cabece");
    dao::Recordset todo = baseEmpresa().openRecordset(
        "SELECT * FROM Cabece ORDER BY CabNum", dao::RecordsetType::Snapshot);
    dao::Recordset pocos = baseEmpresa().openRecordset(
        "SELECT CabTex, CabTot, CabNum, CabBlo, CabPer FROM Cabece ORDER BY CabNum",
        dao::RecordsetType::Snapshot);
    for (int n = 1; n <= 2; ++n) {
        QVERIFY(buscaIgual(tab, "CabNumKey", {"C", "A", "A", num(n)}));
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            const CabeceraDocumento t = CabeceraDocumento::desdeCabece(tab);
            const CabeceraDocumento a = CabeceraDocumento::desdeCabece(todo);
            const CabeceraDocumento p = CabeceraDocumento::desdeCabece(pocos);
            for (const CabeceraDocumento* c : {&t, &a, &p}) {
                QCOMPARE(c->CabNum, num(n));
                QCOMPARE(c->CabPer, QString("C1"));
                QCOMPARE(c->CabTot, n == 1 ? 123.5 : 7.0);
                QCOMPARE(c->CabTex, QString(n == 1 ? "uno" : "dos"));
                QCOMPARE(c->CabBlo, n == 1);
            }
            QCOMPARE(t.CabAge, QString("AG%1").arg(n));
            QCOMPARE(a.CabAge, t.CabAge);
            QCOMPARE(a.CabFec, kFecha);
            QCOMPARE(a.IdCab, t.IdCab);
            QVERIFY(t.IdCab > 0);
            QVERIFY(p.CabAge.isEmpty());
            QVERIFY(!p.CabFec.isValid());
            QCOMPARE(p.IdCab, 0);
        }
        todo.moveNext();
        pocos.moveNext();
    }
    // A recordset opened again in the place of one read before finds its own columns.
    pocos = baseEmpresa().openRecordset("SELECT CabAge, CabNum FROM Cabece ORDER BY CabNum",
                                        dao::RecordsetType::Snapshot);
    const CabeceraDocumento otra = CabeceraDocumento::desdeCabece(pocos);
    QCOMPARE(otra.CabAge, QString("AG1"));
    QCOMPARE(otra.CabNum, num(1));
    QVERIFY(otra.CabTex.isEmpty());
}


namespace {

// One registered invoice of delivery notes for the reprint: its register row, and per note
// its header (with `extra`), its emission row and its lines (amount, VAT %, surcharge %).
struct LineaCaso {
    double importe, iva, rec;
};
struct NotaCaso {
    NotaCaso(int n, QVariantMap x, QList<LineaCaso> l, QString serie = "A", QString p = {})
        : numero(n), extra(std::move(x)), lineas(std::move(l)), serieEmision(std::move(serie)),
          pago(std::move(p)) {}
    int numero;
    QVariantMap extra;
    QList<LineaCaso> lineas;
    QString serieEmision;
    QString pago;
};
void facturaRegistrada(EmpresaMotor& e, int numero, const QString& cliente,
                       const QList<NotaCaso>& notas, const QString& origen = "A") {
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(numero)}, {"FacCli", cliente},
                     {"FacPro", origen}, {"FacEst", "Z"}, {"FacFec", kFecha}, {"FacBru", 1.0},
                     {"FacNet", 1.0}});
    for (const NotaCaso& n : notas) {
        QVariantMap cab{{"CabTip", "C"}, {"CabEst", "Z"}, {"CabDef", origen == "A" ? "A" : "F"},
                        {"CabPer", cliente}, {"CabNum", num(n.numero)}, {"CabFec", kFecha.addDays(-n.numero)},
                        {"CabSer", "A"}, {"CabFac", num(numero)}};
        for (auto it = n.extra.cbegin(); it != n.extra.cend(); ++it) cab.insert(it.key(), it.value());
        e.alta("Cabece", cab);
        if (origen == "A")
            e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", n.serieEmision},
                              {"EmiCli", cliente}, {"EmiAlb", num(n.numero)}, {"EmiFac", num(numero)},
                              {"EmiFec", kFecha}, {"EmiEst", "Z"}, {"EmiPag", n.pago}});
        for (const LineaCaso& l : n.lineas)
            e.alta("Histo", {{"HisTip", "C"}, {"HisDef", origen == "A" ? "A" : "F"}, {"HisEst", "Z"},
                             {"HisSer", "A"}, {"HisPer", cliente}, {"HisDoc2", num(n.numero)},
                             {"HisFec", kFecha}, {"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", "ART1"},
                             {"HisImp", l.importe}, {"HisIva", l.iva}, {"HisRec", l.rec},
                             {"HisCan", 1.0}, {"HisPre", l.importe}});
    }
}

// Every print row of the table (every user's), every column but the counter as SQLite stores
// it: its type, its quoted value and, for a double, all its digits.
QStringList volcadoCabAux(EmpresaMotor& e) {
    QStringList columnas;
    dao::Recordset tablaAux = baseEmpresa().openTable("CabAux");
    for (int i = 0; i < tablaAux.fieldCount(); ++i) {
        const QString n = tablaAux.fieldDef(i).name;
        if (n == "IdAux") continue;
        columnas << QString("'%1=' || typeof(%1) || ':' || quote(%1) || CASE WHEN typeof(%1) = 'real' "
                            "THEN ':' || printf('%!.17g', %1) ELSE '' END")
                        .arg(n);
    }
    QStringList r;
    for (const QVariantMap& f : e.consulta("SELECT " + columnas.join(" || '|' || ") +
                                           " AS v FROM CabAux ORDER BY AuxUsu, IdAux"))
        r << f["v"].toString();
    return r;
}

// A case of the invoice totals gathered while the rows are built, against the rows walked.
struct CasoTotalizado {
    const char* nombre;
    QString cliente;
    QList<NotaCaso> notas;
    bool enMemoria;                              // the totals gathered with the rows
    QString origen = "A";                        // "F": a direct invoice
    std::function<void(EmpresaMotor&)> mas = {}; // more data
};

// The cases both ways of building an invoice's rows share.
QList<CasoTotalizado> casosTotalizadosComunes() {
    return {
        {"regimen exento", "C3", {{1, {}, {{100, 21, 5.2}}}, {2, {}, {{50, 10, 0}}}}, true},
        {"sexto tipo", "C2",
         {{1, {}, {{1, 21, 0}, {1, 10, 0}, {1, 4, 0}}}, {2, {}, {{1, 21, 5.2}, {1, 7, 0}, {1, 5, 0}}}},
         false}, // refused while the last row is built: nothing is written
        {"filas de otro usuario",
         "C1",
         {{1, {}, {{100, 21, 0}}}, {2, {}, {{50, 21, 0}}}},
         false,
         "A",
         [](EmpresaMotor& e) {
             e.alta("CabAux", {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"},
                               {"AuxFac", num(9)}, {"AuxBru", 999.0}});
         }},
        {"filas de otro usuario de otra factura",
         "C1",
         {{1, {}, {{100, 21, 0}}}},
         true,
         "A",
         [](EmpresaMotor& e) {
             e.alta("CabAux", {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"},
                               {"AuxFac", num(8)}, {"AuxBru", 999.0}});
         }},
        {"serie sin IVA", "C1", {{1, {}, {{100, 21, 0}}}}, true,
         "A", [](EmpresaMotor& e) { e.cambia("Series", "SerCodKey", {"A"}, {{"SerIva", "0"}}); }},
    };
}

// The company of those cases: three customers of each VAT regime, the series, a withholding,
// two payment terms, and the case's invoice and data.
void empresaDeTotalizadas(EmpresaMotor& e, const CasoTotalizado& c) {
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Clientes", {{"CliCod", "C2"}, {"CliIva", "R"}, {"CliPais", "E"}, {"CliCriterio", "N"},
                        {"CliDto3", 2.0}, {"CliDia1", 20.0}, {"CliMes", 8.0}});
    e.alta("Clientes", {{"CliCod", "C3"}, {"CliIva", "E"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerRF", "N"}});
    e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}});
    e.alta("Pagos", {{"PagCod", "MITAD"}, {"PagNom", "MITAD AL PEDIDO"}, {"PagEnt", 50.0}});
    e.alta("Pagos", {{"PagCod", "P3"}, {"PagNom", "TRES PLAZOS"}, {"PagTip", "1"}, {"PagEmi", "S"},
                     {"PagVto", 3.0}, {"PagDes", 30.0}, {"PagInt", 30.0}, {"PagMes", "M"},
                     {"PagEnt", 10.0}});
    facturaRegistrada(e, 9, c.cliente, c.notas, c.origen);
    if (c.mas) c.mas(e);
    db::sesion().UsuarioActual = "PRUEBAS";
}

// The rows and refusal of the walk (`antes`) against those gathered while built (`ahora`).
void comparaTotalizadas(const CasoTotalizado& c, bool totalizada, const QStringList& antes,
                        const QStringList& ahora, const QString& rechazoAntes,
                        const QString& rechazo) {
    QVERIFY2(totalizada == c.enMemoria, c.nombre);
    QVERIFY2(rechazo == rechazoAntes, qPrintable(QString("%1: %2 / %3").arg(c.nombre, rechazo, rechazoAntes)));
    if (QByteArray(c.nombre) == "sexto tipo") QVERIFY(!rechazo.isEmpty());
    else QVERIFY2(antes.size() > 0 && rechazo.isEmpty(), c.nombre);
    QVERIFY2(antes.size() == ahora.size(), c.nombre);
    for (qsizetype i = 0; i < antes.size(); ++i)
        QVERIFY2(antes[i] == ahora[i],
                 qPrintable(QString("%1, row %2:\n%3\n%4").arg(c.nombre).arg(i).arg(antes[i], ahora[i])));
}

} // namespace

// The electronic-invoice run's reprint of a registered invoice with its totals gathered while
// the rows are built gives the very rows CalculaTotalesFactura's walk and edit give (every
// column, as stored), and the same refusal; where the walk could take other rows or another
// order (a direct invoice's row, another user's rows of the invoice, key texts that differ
// from row to row) the rows are left to the walk.
void TestTotales::facturaRegistradaTotalizadaAlLlenarla() {
    QList<CasoTotalizado> casos{
        {"una nota, un tipo", "C1", {{1, {{"CabTot", 100.0}}, {{100, 21, 0}}}}, true},
        {"tres notas, tres tipos, recargo",
         "C2",
         {{1, {{"CabTot", 150.0}}, {{100, 21, 5.2}, {50, 10, 1.4}}},
          {2, {{"CabTot", 33.33}}, {{33.33, 4, 0.5}}},
          {3, {{"CabTot", 70.07}}, {{70.07, 21, 5.2}}}},
         true},
        {"primera base 0",
         "C1",
         {{1, {}, {{0, 21, 0}, {10.01, 10, 0}}}, {2, {}, {{0, 4, 0}, {20.02, 21, 0}}}},
         true},
        {"retencion, anticipo, descuentos, portes y gastos",
         "C2",
         {{1, {{"CabTot", 1000.0}, {"CabRet", "R15"}, {"CabDEsp", 5.0}, {"CabPor", 10.0}, {"CabGas", 3.3},
               {"CabEnt", 12.5}}, {{1000, 21, 5.2}}},
          {2, {{"CabTot", 200.0}, {"CabRet", "R15"}, {"CabDEsp", 2.5}, {"CabEnt", 7.25}}, {{200, 10, 1.4}}}},
         true},
        {"varios vencimientos",
         "C2",
         {{1, {{"CabTot", 300.0}}, {{300, 21, 0}}, "A", "P3"}, {2, {{"CabTot", 99.99}}, {{99.99, 21, 0}}, "A", "P3"}},
         true},
        {"vencimientos con anticipo del pago",
         "C1",
         {{1, {}, {{123.45, 21, 0}}, "A", "MITAD"}, {2, {}, {{10, 21, 0}}, "A", "P3"}},
         true},
        {"factura directa", "C1", {{1, {{"CabTot", 100.0}}, {{100, 21, 0}}}}, false, "F"},
        {"serie de la emision en minusculas", "C1", {{1, {}, {{100, 21, 0}}, "a"}, {2, {}, {{5, 10, 0}}, "a"}},
         true},
        {"series de la emision distintas", "C1", {{1, {}, {{100, 21, 0}}, "a"}, {2, {}, {{5, 10, 0}}, "A"}},
         false},
    };
    casos << casosTotalizadosComunes();
    for (const CasoTotalizado& c : casos) {
        EmpresaMotor e;
        empresaDeTotalizadas(e, c);
        // The run's pattern: the rows filled, then totalled unless they were already.
        const auto corre = [&](bool enMemoria, bool& totalizada, QString& rechazo) {
            ConsultasDeTotales retenidas;
            ConsultasReimpresion q;
            q.totaliza = enMemoria;
            dao::Recordset buffer = baseEmpresa().openTable("CabAux");
            totalizada = false;
            try {
                Contabilizacion::ejecuta([&] {
                    ContextoDocumento ctx = contextoDocumento("PFACTURAE");
                    ctx.tipo = "C";
                    ctx.clase = "A";
                    ctx.serie = "A";
                    QVERIFY(PreparaFacturaRegistrada(ctx, c.cliente, "A", num(9), &q));
                    totalizada = q.totalizada;
                    if (totalizada) return;
                    if (q.conFilas) {
                        ctx.clase = q.claseFila == "A" ? "A" : "F";
                        ctx.serie = q.serieFila;
                    }
                    QString numero = num(9);
                    CalculaTotalesFactura(ctx, numero, &buffer);
                });
            } catch (const Rechazo& r) {
                rechazo = r.texto();
            }
            return volcadoCabAux(e);
        };
        bool totalizadaAntes = false, totalizada = false;
        QString rechazoAntes, rechazo;
        const QStringList antes = corre(false, totalizadaAntes, rechazoAntes);
        const QStringList ahora = corre(true, totalizada, rechazo);
        QVERIFY2(!totalizadaAntes, c.nombre);
        comparaTotalizadas(c, totalizada, antes, ahora, rechazoAntes, rechazo);
        if (QTest::currentTestFailed()) return;
    }
}

// The rows of a registered invoice rebuilt from its documents' headers (the PDF of the mailing
// and document-management runs) with the totals gathered as they are built give the very rows
// AgregaCabAuxFactura's rows walked and edited by CalculaTotalesFactura give (every column, as
// stored), and the same refusal; where the walk could take other rows (another user's rows of
// the invoice, key texts that differ from row to row) the rows are left to the walk.
void TestTotales::facturaDeDocumentosTotalizadaAlLlenarla() {
    QList<CasoTotalizado> casos{
        {"factura directa", "C1", {{9, {{"CabTot", 100.0}}, {{100, 21, 0}}}}, true, "F"},
        {"directa con retencion, anticipo, portes y vencimientos",
         "C2",
         {{9, {{"CabTot", 1000.0}, {"CabRet", "R15"}, {"CabDEsp", 5.0}, {"CabPor", 10.0}, {"CabGas", 3.3},
               {"CabEnt", 12.5}, {"CabPag", "P3"}}, {{1000, 21, 5.2}, {20, 10, 1.4}}}},
         true,
         "F"},
        {"tres notas, tres tipos, recargo",
         "C2",
         {{1, {{"CabTot", 150.0}}, {{100, 21, 5.2}, {50, 10, 1.4}}, "A", "P3"},
          {2, {{"CabTot", 33.33}}, {{33.33, 4, 0.5}}, "A", "P3"},
          {3, {{"CabTot", 70.07}}, {{70.07, 21, 5.2}}, "A", "P3"}},
         true},
        {"anticipo del pago", "C1", {{1, {}, {{123.45, 21, 0}}, "A", "MITAD"}}, true},
        {"series de las cabeceras distintas",
         "C1",
         {{1, {}, {{100, 21, 0}}}, {2, {{"CabSer", "a"}}, {{5, 10, 0}}}},
         false},
        {"serie de la cabecera en minusculas", "C1", {{1, {{"CabSer", "a"}}, {{100, 21, 0}}}}, true},
    };
    casos << casosTotalizadosComunes();
    for (const CasoTotalizado& c : casos) {
        EmpresaMotor e;
        empresaDeTotalizadas(e, c);
        // The documents as the PDF's preparation reads them: each header with its own date,
        // the emission row's date and terms (a direct invoice: the register's date, the
        // header's terms).
        QList<DocumentoDeFactura> documentos;
        for (const NotaCaso& n : c.notas) {
            dao::Recordset cab = baseEmpresa().openRecordset(
                "SELECT * FROM Cabece WHERE CabNum = ?", {num(n.numero)}, dao::RecordsetType::Snapshot);
            QVERIFY2(!cab.eof(), c.nombre);
            const CabeceraDocumento d = CabeceraDocumento::desdeCabece(cab);
            documentos.append({d, d.CabFec, kFecha, c.origen == "A" ? n.pago : d.CabPag});
        }
        const auto corre = [&](bool enMemoria, bool& totalizada, QString& rechazo) {
            ConsultasDeTotales retenidas;
            ConsultasReimpresion q;
            totalizada = false;
            try {
                Contabilizacion::ejecuta([&] {
                    baseEmpresa().execute("DELETE FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
                    ContextoDocumento ctx = contextoDocumento("PGESDOCUM");
                    ctx.tipo = "C";
                    ctx.clase = c.origen;
                    ctx.serie = "A";
                    if (enMemoria) {
                        AgregaCabAuxFacturaTotalizada(ctx, documentos, num(9), q);
                        totalizada = q.totalizada;
                    } else {
                        for (const DocumentoDeFactura& d : documentos)
                            AgregaCabAuxFactura(ctx, d.cab, num(9), d.fechaDocumento, d.fechaFactura, d.pago);
                        QString numero = num(9);
                        CalculaTotalesFactura(ctx, numero);
                    }
                });
            } catch (const Rechazo& r) {
                rechazo = r.texto();
            }
            return volcadoCabAux(e);
        };
        bool totalizadaAntes = false, totalizada = false;
        QString rechazoAntes, rechazo;
        const QStringList antes = corre(false, totalizadaAntes, rechazoAntes);
        const QStringList ahora = corre(true, totalizada, rechazo);
        comparaTotalizadas(c, totalizada, antes, ahora, rechazoAntes, rechazo);
        if (QTest::currentTestFailed()) return;
    }
}

QTEST_MAIN(TestTotales)
#include "test_totales.moc"
