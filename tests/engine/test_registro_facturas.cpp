// Invoice posting: the register rows, the VAT book, the settlements, receipts, collections
// and posting-file lines of one invoice in one transaction; refused invoices leave nothing;
// a workstation killed while posting leaves the state before or after the whole invoice; two
// workstations posting at once keep every figure.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <optional>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "engine/RegistroFacturas.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

const QStringList kTablas{"Factu", "Iva", "Agentes", "Liquida", "Recibos", "Cobros",
                          "Clientes", "Traspo", "Series", "Histo"};

void datosDePrueba(EmpresaMotor& e) {
    e.alta("Series", {{"SerCod", "A"}, {"SerRec", "     1"}, {"SerRF", "N"}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliCta", "43000001"}, {"CliIva", "G"},
                        {"CliCodImp", "IMP"}, {"CliTra", "T1"}, {"CliSEPA", "CORE"},
                        {"CliPais", "N"}, {"CliCriterio", "N"}, {"CliNom", "CLIENTE, UNO"}});
    e.alta("Clientes", {{"CliCod", "C2"}, {"CliCta", "43000002"}, {"CliIva", "R"},
                        {"CliPais", "N"}, {"CliCriterio", "N"}, {"CliSEPA", "CORE"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    e.alta("Familias", {{"FamCod", "F2"}, {"FamCta", "70000001"}});
    e.alta("Familias", {{"FamCod", "F3"}, {"FamCta", "70000002"}});
    e.alta("Familias", {{"FamCod", "F4"}});
    for (const char* a : {"ART1", "ART2", "ART3", "ART4", "ART5"}) {
        e.alta("Articulo", {{"ArtCod", a}, {"ArtIva", "21"}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", 1000.0}});
    }
    e.alta("Articulo", {{"ArtCod", "ART10"}, {"ArtIva", "10"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART10"}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Iva", {{"IvaCod", "10"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
    e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}, {"ReteCtaIng", "70500000"},
                    {"ReteCtaRet", "47510000"}});
    e.alta("Pagos", {{"PagCod", "3P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Agentes", {{"AgeCod", "AG"}, {"AgeSup", "SU"}, {"AgeCSup", 2.0}, {"AgeRet", 15.0},
                       {"AgeTVen", "L"}});
    e.alta("Agentes", {{"AgeCod", "SU"}, {"AgeTVen", "L"}});
    e.alta("Traspo", {{"TrasCod", "T1"}});
}

LineaFactura linea(const char* art, const char* fam, double imp, const char* tipo = "1") {
    LineaFactura l;
    l.linea.HisTip = "C";
    l.linea.HisDef = "F";
    l.linea.HisLin = "ALB";
    l.linea.HisTLin = tipo;
    l.linea.HisSer = "A";
    l.linea.HisPer = "C1";
    l.linea.HisAlm = "A1";
    l.linea.HisRef = art;
    l.linea.HisFam = fam;
    l.linea.HisCan = 1;
    l.linea.HisPre = imp;
    l.linea.HisImp = imp;
    l.linea.HisIva = QString(art) == "ART10" ? 10 : 21;
    l.HisRec = QString(art) == "ART10" ? 1.4 : 5.2;
    return l;
}

FacturaAContabilizar factura(const QString& numero, int cartera = 0) {
    FacturaAContabilizar f;
    CabeceraRegistro& c = f.cabecera;
    c.programa = "PFACDIR";
    c.FacSer = "A";
    c.FacNum = numero.rightJustified(6, ' ');
    c.FacFec = QDate(2024, 3, 20);
    c.FacPro = "F";
    c.CliCod = "C1";
    c.CliCta = "43000001";
    c.CliCodImp = "IMP";
    c.EmpCtaV = "70000000";
    c.cartera = cartera;
    f.CliIva = "G";
    f.FacPag = "3P";
    f.EmpIvaLM = "21";
    f.EmpIvaPor = "21";
    f.EmpIvaGas = "10";
    f.exportacion.programa = "PFACDIR";
    f.exportacion.parametros.Cartera = "4310";
    f.exportacion.parametros.Diario = "D1";
    f.exportacion.parametros.FechaCon = "20/03/24";
    return f;
}

using Fila = FilaMotor;

QList<Fila> filas(const QString& tabla, const QString& tipo = {}) {
    return filasMotor(tabla, tipo);
}

// The state of every table a posting touches, and the posting file.
QByteArray huella(EmpresaMotor& e, const QString& efe) {
    return huellaMotor(e, kTablas, efe);
}

// The big invoice of the kill test: 50 stored lines (IdHis 1 to 50 of a fresh company), agent
// with superior, 3 instalments, portfolio 1.
void altaLineasGrandes(EmpresaMotor& e) {
    for (int i = 0; i < 50; ++i)
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "F"}, {"HisEst", "A"}, {"HisSer", "A"},
                         {"HisPer", "C1"}, {"HisRef", "ART1"}});
}
FacturaAContabilizar facturaGrande(const QString& numero) {
    FacturaAContabilizar f = factura(numero, 1);
    f.CabAge = "AG";
    f.CabPor = 12;
    for (int i = 0; i < 50; ++i) {
        LineaFactura l = linea(i % 3 ? "ART1" : "ART10", i % 2 ? "F1" : "F3", 10 + i);
        l.HisAge = "AG";
        l.HisCom = 5;
        l.linea.IdHis = i + 1;
        f.lineas << l;
    }
    return f;
}

int hijoMuerte(const QString& ruta, const QString& datos, int retardoUs) {
    EmpresaMotor e(ruta);
    db::sesion().CarpetaDatos = datos;
    db::sesion().EmpresaActual = "0001";
    const FacturaAContabilizar f = facturaGrande("77");
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbRetry; });
    QTextStream(stdout) << "listo" << Qt::endl;
    // The parent kills this process at some moment of the posting.
    QThread::usleep(retardoUs);
    const ResultadoFactura r = ContabilizaFactura(f);
    return r.contabilizada ? 0 : 3;
}

int hijoCarrera(const QString& ruta, const QString& datos, int facturas, int desde, qint64 salida) {
    EmpresaMotor e(ruta);
    db::sesion().CarpetaDatos = datos;
    db::sesion().EmpresaActual = "0001";
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    for (int i = 0; i < facturas; ++i) {
        FacturaAContabilizar f = factura(QString::number(desde + i), 1);
        f.CabAge = "AG";
        LineaFactura l = linea("ART1", "F1", 100);
        l.HisAge = "AG";
        l.HisCom = 10;
        f.lineas << l << linea("ART10", "F3", 50);
        if (!ContabilizaFactura(f).contabilizada) return 2;
    }
    return 0;
}

} // namespace

class TestRegistroFacturas : public QObject {
    Q_OBJECT
private slots:
    void filasDelRegistro();
    void sumasDeLineasEnSuOrden();
    void sumasIvaPorRegimen_data();
    void sumasIvaPorRegimen();
    void muchosArticulosYFamilias();
    void sinRetencionNiCartera();
    void carteraContable();
    void calculaIvas_data();
    void calculaIvas();
    void facturasRechazadas();
    void matarAlContabilizarDejaAntesODespues();
    void dosPuestosContabilizanALaVez();
    void vistasDeUnaEjecucionDejanLasMismasFilas();
    void agentesDeCadaMesEnUnaEjecucion();
    void agentesComprobadosEnUnaEjecucion();
    void lineaRetenidaPorOtroPuesto();
    void filasRetenidasHastaElFinal();
};

void TestRegistroFacturas::filasDelRegistro() {
    EmpresaMotor e;
    datosDePrueba(e);
    FacturaAContabilizar f = factura("15");
    f.cabecera.retencion = "R15";
    f.CabPor = 10;
    f.CabGas = 20;
    f.lineas << linea("ART1", "F1", 100) << linea("ART2", "F2", 50) << linea("ART3", "F3", 30)
             << linea("ART4", "F4", 40) << linea("ART5", "FX", 20) << linea("ART1", "", 5)
             << linea("", "", 60, "2") << linea("ART10", "F1", 200);
    const ResultadoFactura r = ContabilizaFactura(f);
    QVERIFY2(r.contabilizada, qPrintable(r.error));

    // One "F" row per account: F1 and F2 share theirs; F4 has none (the withholding type's
    // income account); FX is unknown (the customer's code).
    QMap<QString, double> cuentas;
    for (const Fila& x : filas("Factu", "F")) {
        QCOMPARE(x.s("FacNum"), QString("    15"));
        QCOMPARE(x.s("FacPro"), QString("F"));
        QCOMPARE(x.s("FacCob"), QString("I"));
        QCOMPARE(x.s("FacEst"), QString("Z"));
        cuentas[x.s("FacCta")] += x.d("FacBru");
    }
    const QMap<QString, double> esperadas{{"70000001", 350}, {"70000002", 30},
                                          {"70500000", 40}, {"C1", 20}};
    QCOMPARE(cuentas, esperadas);
    QCOMPARE(filas("Factu", "F").size(), 4);

    // Gross 505; withholding 15 % of it; VAT 21 % on 305 + freight 10, 10 % on 200 + expenses 20.
    const QList<Fila> rete = filas("Factu", "R");
    QCOMPARE(rete.size(), 1);
    QCOMPARE(rete[0].s("FacCta"), QString("47510000"));
    QCOMPARE(rete[0].d("FacBru"), 75.75);
    QCOMPARE(rete[0].s("FacPag"), QString());
    const QList<Fila> cli = filas("Factu", "C");
    QCOMPARE(cli.size(), 1);
    const Fila& c = cli[0];
    QCOMPARE(c.d("FacBru"), 505.0);
    QCOMPARE(c.s("FacCta"), QString("43000001"));
    QCOMPARE(c.s("FacImp"), QString("IMP"));
    QCOMPARE(c.s("FacPag"), QString("3P"));
    QCOMPARE(c.d("FacBas1"), 315.0);
    QCOMPARE(c.d("FacIva1"), 21.0);
    QCOMPARE(c.d("FacCuoI1"), 66.15);
    QCOMPARE(c.d("FacBas2"), 220.0);
    QCOMPARE(c.d("FacCuoI2"), 22.0);
    QCOMPARE(c.d("FacNetP"), 623.15);
    QCOMPARE(c.d("FacRetP"), 15.0);
    QCOMPARE(c.d("FacRetI"), 75.75);
    QCOMPARE(c.d("FacNet"), 547.4);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 547.4);
    // The VAT book of both types, freight and expenses included.
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), 315.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"10"}, "IvaBasI"), 220.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"10"}, "IvaCuoI"), 22.0);
    // Three instalments adding up to the net.
    double suma = 0;
    for (const Fila& x : filas("Cobros"))
        suma += x.d("CobImp");
    QCOMPARE(filas("Cobros").size(), 3);
    QCOMPARE(suma, 547.4);
}

// The lines' additions to one sales-account row and one VAT row end as adding them line after
// line would leave them, to the last bit, on rows that hold figures already; a row shared by
// two families keeps the last line's family.
void TestRegistroFacturas::sumasDeLineasEnSuOrden() {
    EmpresaMotor e;
    datosDePrueba(e);
    // Another customer's invoice of the same number has its "F" row on account 70000002.
    e.alta("Factu", {{"FacTip", "F"}, {"FacEst", "Z"}, {"FacSer", "A"}, {"FacNum", "    15"},
                     {"FacCta", "70000002"}, {"FacCli", "C2"}, {"FacPag", "F3"}, {"FacBru", 0.3}});
    {
        dao::Recordset iva = engine::baseEmpresa().openTable("Iva");
        iva.setIndex("IvaCodKey");
        iva.seek("=", QString("21"));
        iva.edit();
        iva.setValue("IvaBasI", 0.1);
        iva.setValue("IvaCuoI", 0.07);
        iva.update();
    }
    FacturaAContabilizar f = factura("15");
    const QList<std::pair<const char*, double>> lineas{
        {"F3", 0.1}, {"F1", 0.7}, {"F3", 0.2}, {"F2", 1.1}, {"F3", 2.3}, {"F1", 0.3}, {"F2", 0.6}};
    double cuenta1 = 0, cuenta2 = 0.3, base = 0.1, cuota = 0.07;
    bool primera1 = true;
    for (const auto& [familia, importe] : lineas) {
        f.lineas << linea("ART1", familia, importe);
        double& cuenta = QByteArray(familia) == "F3" ? cuenta2 : cuenta1;
        // Each addition as stored: in line order, without the binary noise of the sum.
        if (&cuenta == &cuenta1 && primera1) {
            cuenta1 = importe;
            primera1 = false;
        } else {
            cuenta = SinRuido(cuenta + importe);
        }
        base = SinRuido(base + importe);
        cuota = SinRuido(cuota + importe * 21 / 100);
    }
    QVERIFY(base == 5.4); // 5.4000000000000004 added up in binary
    const ResultadoFactura r = ContabilizaFactura(f);
    QVERIFY2(r.contabilizada, qPrintable(r.error));

    QMap<QString, Fila> porCuenta;
    for (const Fila& x : filas("Factu", "F"))
        porCuenta.insert(x.s("FacCta"), x);
    QCOMPARE(porCuenta.size(), 2);
    QVERIFY2(porCuenta["70000001"].d("FacBru") == cuenta1,
             qPrintable(QString::number(porCuenta["70000001"].d("FacBru"), 'g', 17)));
    QCOMPARE(porCuenta["70000001"].s("FacPag"), QString("F2"));
    QCOMPARE(porCuenta["70000001"].s("FacCli"), QString("C1"));
    QVERIFY2(porCuenta["70000002"].d("FacBru") == cuenta2,
             qPrintable(QString::number(porCuenta["70000002"].d("FacBru"), 'g', 17)));
    QCOMPARE(porCuenta["70000002"].s("FacPag"), QString("F3"));
    QCOMPARE(porCuenta["70000002"].s("FacCli"), QString("C2"));
    const double basI = e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI");
    const double cuoI = e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoI");
    QVERIFY2(basI == base, qPrintable(QString::number(basI, 'g', 17)));
    QVERIFY2(cuoI == cuota, qPrintable(QString::number(cuoI, 'g', 17)));
}

// The VAT book row of a code takes each line's base, VAT and surcharge in the lines' order, to
// the last bit, in the fields the customer's regime and the series say; the others stay.
void TestRegistroFacturas::sumasIvaPorRegimen_data() {
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<bool>("serieConIva");
    QTest::addColumn<bool>("cuotaIva");  // IvaCuoI takes the lines' VAT
    QTest::addColumn<bool>("recargo");   // IvaBasR and IvaCuoR take base and surcharge
    QTest::newRow("general") << "G" << true << true << false;
    QTest::newRow("recargo") << "R" << true << true << true;
    QTest::newRow("exento") << "E" << true << false << false;
    // A series without VAT: the quotas are 0, the fields the regime names still take them.
    QTest::newRow("serie sin IVA") << "R" << false << true << true;
}

void TestRegistroFacturas::sumasIvaPorRegimen() {
    QFETCH(QString, regimen);
    QFETCH(bool, serieConIva);
    QFETCH(bool, cuotaIva);
    QFETCH(bool, recargo);
    EmpresaMotor e;
    datosDePrueba(e);
    const double antes[] = {0.1, 0.07, 0.2, 0.01}; // IvaBasI, IvaCuoI, IvaBasR, IvaCuoR
    const char* const campos[] = {"IvaBasI", "IvaCuoI", "IvaBasR", "IvaCuoR"};
    {
        dao::Recordset iva = engine::baseEmpresa().openTable("Iva");
        iva.setIndex("IvaCodKey");
        iva.seek("=", QString("21"));
        iva.edit();
        for (int i = 0; i < 4; ++i)
            iva.setValue(campos[i], antes[i]);
        iva.update();
    }
    FacturaAContabilizar f = factura("16");
    f.CliIva = regimen;
    f.serieConIva = serieConIva;
    double esperado[] = {antes[0], antes[1], antes[2], antes[3]};
    for (const double importe : {0.1, 0.7, 0.2, 1.1, 2.3, 0.3, 0.6}) {
        f.lineas << linea("ART1", "F1", importe);
        const bool conIva = serieConIva && regimen != "E";
        esperado[0] = SinRuido(esperado[0] + importe);
        if (cuotaIva) esperado[1] = SinRuido(esperado[1] + (conIva ? importe * 21 / 100 : 0));
        if (recargo) {
            esperado[2] = SinRuido(esperado[2] + importe);
            esperado[3] = SinRuido(esperado[3] + (serieConIva ? importe * 5.2 / 100 : 0));
        }
    }
    const ResultadoFactura r = ContabilizaFactura(f);
    QVERIFY2(r.contabilizada, qPrintable(r.error));
    for (int i = 0; i < 4; ++i) {
        const double v = e.campo("Iva", "IvaCodKey", {"21"}, campos[i]);
        QVERIFY2(v == esperado[i], qPrintable(QStringLiteral("%1: %2, expected %3")
                                                  .arg(campos[i])
                                                  .arg(v, 0, 'g', 17)
                                                  .arg(esperado[i], 0, 'g', 17)));
    }
}

// An invoice naming more articles and families than a few: each line still takes its own
// article's VAT code and its own family's account, the codes met again after the others too.
void TestRegistroFacturas::muchosArticulosYFamilias() {
    EmpresaMotor e;
    datosDePrueba(e);
    constexpr int kCodigos = 12;
    const auto articulo = [](int k) { return QString("M%1").arg(k, 2, 10, QChar('0')); };
    const auto familia = [](int k) { return QString("G%1").arg(k, 2, 10, QChar('0')); };
    // Articles 3, 7, 9 and 11 are of the 10 % type; family 5 names no account (the company's
    // sales account) and family 12 is not on file (the customer's code).
    const auto tipo = [](int k) { return k == 3 || k == 7 || k == 9 || k == 11 ? "10" : "21"; };
    const auto cuenta = [](int k) {
        return k == 5 ? QString("70000000") : k == 12 ? QString("C1") : QString("710000%1").arg(k, 2, 10, QChar('0'));
    };
    for (int k = 1; k <= kCodigos; ++k) {
        e.alta("Articulo", {{"ArtCod", articulo(k)}, {"ArtIva", tipo(k)}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", articulo(k)}});
        if (k == 12) continue;
        e.alta("Familias", {{"FamCod", familia(k)}, {"FamCta", k == 5 ? QString() : cuenta(k)}});
    }
    FacturaAContabilizar f = factura("17");
    QMap<QString, double> cuentas;
    QMap<QString, double> bases{{"21", 0}, {"10", 0}};
    // Every code once, then again in another order, then the first few once more.
    QList<int> orden;
    for (int k = 1; k <= kCodigos; ++k)
        orden << k;
    for (int k = kCodigos; k >= 1; --k)
        orden << k;
    orden << 2 << 1 << 3;
    for (qsizetype i = 0; i < orden.size(); ++i) {
        const int k = orden[i];
        const double importe = 10 * k + double(i);
        f.lineas << linea(qPrintable(articulo(k)), qPrintable(familia(k)), importe);
        cuentas[cuenta(k)] += importe;
        bases[tipo(k)] += importe;
    }
    const ResultadoFactura r = ContabilizaFactura(f);
    QVERIFY2(r.contabilizada, qPrintable(r.error));
    QMap<QString, double> escritas;
    for (const Fila& x : filas("Factu", "F"))
        escritas[x.s("FacCta")] += x.d("FacBru");
    QCOMPARE(escritas, cuentas);
    QCOMPARE(filas("Factu", "F").size(), qsizetype(cuentas.size()));
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), bases["21"]);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"10"}, "IvaBasI"), bases["10"]);
}

void TestRegistroFacturas::sinRetencionNiCartera() {
    EmpresaMotor e;
    datosDePrueba(e);
    FacturaAContabilizar f = factura("16");
    f.FacPag = "CONTRA";
    f.CabEnt = 21;
    f.lineas << linea("ART1", "F1", 100);
    const ResultadoFactura r = ContabilizaFactura(f);
    QVERIFY2(r.contabilizada, qPrintable(r.error));
    QCOMPARE(filas("Factu", "R").size(), 0);
    QCOMPARE(r.totales.FacNet, 121.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 100.0); // net less advance
    // Cash on delivery through the customer's carrier, in March.
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, 6 + 3), 121.0);
    // The advance is collected; the rest is one collection (CONTRA gives no plan).
    const QList<Fila> cobros = filas("Cobros");
    QCOMPARE(cobros.size(), 2);
    QCOMPARE(cobros[0].s("CobEst"), QString("C"));
    QCOMPARE(cobros[1].d("CobImp"), 100.0);
}

void TestRegistroFacturas::carteraContable() {
    QTemporaryDir datos;
    EmpresaMotor e;
    datosDePrueba(e);
    db::sesion().CarpetaDatos = datos.path();
    db::sesion().EmpresaActual = "0001";
    QDir().mkpath(datos.filePath("CONTA"));
    FacturaAContabilizar f = factura("17", 1);
    f.FacPag = "CONTRA"; // no cash on delivery for a direct invoice passed to the portfolio
    f.cabecera.retencion = "R15";
    f.lineas << linea("ART1", "F1", 100);
    f.FacPag = "3P";
    QVERIFY(ContabilizaFactura(f).contabilizada);
    for (const QString& t : {QString("C"), QString("F"), QString("R")})
        for (const Fila& x : filas("Factu", t))
            QCOMPARE(x.s("FacCob"), QString("Z"));
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 0.0);
    const QList<Fila> cobros = filas("Cobros");
    QCOMPARE(cobros.size(), 3);
    QFile efe(datos.filePath("CONTA/0001.EFE"));
    QVERIFY(efe.open(QIODevice::ReadOnly));
    QList<QByteArray> lineas = efe.readAll().split('\n');
    lineas.removeLast();
    QCOMPARE(lineas.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(cobros[i].s("CobEst"), QString("Z"));
        QVERIFY2(lineas[i].contains(",I,0,N,4310,D1,20/03/24,\r"), lineas[i].constData());
    }
}

void TestRegistroFacturas::calculaIvas_data() {
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<bool>("conIva");
    QTest::addColumn<double>("cuota");
    QTest::addColumn<double>("recargo");
    QTest::addColumn<double>("iva");
    QTest::addColumn<double>("basI");
    QTest::addColumn<double>("basR");
    QTest::newRow("general") << "G" << true << 21.0 << 0.0 << 21.0 << 100.0 << 0.0;
    QTest::newRow("exempt: the base only") << "E" << true << 0.0 << 0.0 << 0.0 << 100.0 << 0.0;
    QTest::newRow("surcharge: all four") << "R" << true << 21.0 << 5.2 << 21.0 << 100.0 << 100.0;
    QTest::newRow("document without VAT") << "G" << false << 0.0 << 0.0 << 0.0 << 100.0 << 0.0;
}

void TestRegistroFacturas::calculaIvas() {
    QFETCH(QString, regimen);
    QFETCH(bool, conIva);
    QFETCH(double, cuota);
    QFETCH(double, recargo);
    QFETCH(double, iva);
    QFETCH(double, basI);
    QFETCH(double, basR);
    EmpresaMotor e;
    datosDePrueba(e);
    const CuotasIva q = CalculaIvas("21", 100, regimen, conIva);
    QCOMPARE(q.cuotaIva, cuota);
    QCOMPARE(q.cuotaRecargo, recargo);
    QCOMPARE(q.iva, iva);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), basI);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoI"), cuota);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasR"), basR);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoR"), recargo);
}

void TestRegistroFacturas::facturasRechazadas() {
    EmpresaMotor e;
    datosDePrueba(e);
    ScriptedMsgBox cajas;
    const QByteArray antes = huella(e, {});
    // A line of an agent that does not exist, after lines already handled.
    FacturaAContabilizar f = factura("18");
    f.lineas << linea("ART1", "F1", 100);
    LineaFactura ajena = linea("ART2", "F2", 10);
    ajena.HisAge = "NOEXISTE";
    ajena.HisCom = 5;
    f.lineas << ajena;
    ResultadoFactura r = ContabilizaFactura(f);
    QVERIFY(!r.contabilizada);
    QCOMPARE(r.error,
             QString("¡¡¡ Atencion el Agente con el que se grabó esta factura no existe.!!! "));
    QCOMPARE(e.avisos().lista().last().tipo, AvisoGrabado::Estado);
    QCOMPARE(e.avisos().lista().last().codigo, 5);
    QCOMPARE(huella(e, {}), antes);

    // Six distinct VAT pairs: the sixth would be left out of the totals.
    f = factura("19");
    for (int i = 0; i < 6; ++i) {
        LineaFactura l = linea("ART1", "F1", 10);
        l.linea.HisIva = 1 + i;
        f.lineas << l;
    }
    r = ContabilizaFactura(f);
    QVERIFY(!r.contabilizada);
    QVERIFY(r.error.contains("cinco tipos de IVA"));
    QCOMPARE(huella(e, {}), antes);

    // The customer has gone meanwhile.
    f = factura("20");
    f.FacPag = "@SUPRI";
    f.cabecera.CliCod = "NOEXISTE";
    r = ContabilizaFactura(f);
    QVERIFY(!r.contabilizada);
    QVERIFY(r.error.startsWith("Error al leer el Fichero de Clientes"));
    QVERIFY(cajas.contains("Error al leer el Fichero de Clientes"));
    QCOMPARE(huella(e, {}), antes);

    // The posting file cannot be written (no CONTA folder): Cancel in the error box leaves
    // nothing of the invoice.
    QTemporaryDir sinConta;
    db::sesion().CarpetaDatos = sinConta.path();
    db::sesion().EmpresaActual = "0001";
    f = factura("21", 1);
    f.lineas << linea("ART1", "F1", 100);
    cajas.answer(vb::vbCancel);
    r = ContabilizaFactura(f);
    QVERIFY(!r.contabilizada);
    QVERIFY(cajas.contains("No se ha grabado nada"));
    QCOMPARE(huella(e, {}), antes);
}

void TestRegistroFacturas::matarAlContabilizarDejaAntesODespues() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    const QString efe = dir.filePath("CONTA/0001.EFE");
    QDir().mkpath(dir.filePath("CONTA"));
    QByteArray antes, despues;
    qint64 duracionUs = 0;
    {
        // The state after the whole invoice, from a copy posted to the end.
        QTemporaryDir otro;
        QDir().mkpath(otro.filePath("CONTA"));
        EmpresaMotor completa(otro.filePath("gesvornw.mdb"));
        datosDePrueba(completa);
        altaLineasGrandes(completa);
        db::sesion().CarpetaDatos = otro.path();
        db::sesion().EmpresaActual = "0001";
        const FacturaAContabilizar f = facturaGrande("77");
        antes = huella(completa, otro.filePath("CONTA/0001.EFE"));
        QElapsedTimer t;
        t.start();
        QVERIFY(ContabilizaFactura(f).contabilizada);
        duracionUs = qMax<qint64>(1000, t.nsecsElapsed() / 1000);
        despues = huella(completa, otro.filePath("CONTA/0001.EFE"));
        QVERIFY(antes != despues);
    }
    {
        EmpresaMotor e(ruta);
        datosDePrueba(e);
        altaLineasGrandes(e);
    }
    int vistoAntes = 0, vistoDespues = 0;
    QElapsedTimer reloj;
    reloj.start();
    // Kills at moments spread over the posting; each run starts again from a fresh copy.
    for (int intento = 0; intento < 20; ++intento) {
        QTemporaryDir copia;
        const QString rutaCopia = copia.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, rutaCopia));
        QDir().mkpath(copia.filePath("CONTA"));
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        constexpr int retardo = 20000;
        p->start(QCoreApplication::applicationFilePath(),
                 {"--muerte", rutaCopia, copia.path(), QString::number(retardo)});
        QVERIFY(p->waitForReadyRead(30000));
        // Kill it somewhere between just before and just after the posting.
        QThread::usleep(retardo + QRandomGenerator::global()->bounded(int(duracionUs * 3 / 2)));
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(30000));
        EmpresaMotor e(rutaCopia);
        db::sesion().CarpetaDatos = copia.path();
        db::sesion().EmpresaActual = "0001";
        QVERIFY(CompletaFicherosContables()); // as the next opening does
        const QByteArray h = huella(e, copia.filePath("CONTA/0001.EFE"));
        if (h == antes)
            ++vistoAntes;
        else if (h == despues)
            ++vistoDespues;
        else
            QFAIL(qPrintable(QString("attempt %1: a state between before and after").arg(intento)));
        delete p;
    }
    qInfo() << "posting takes" << duracionUs << "us; killed before:" << vistoAntes
            << "after:" << vistoDespues << "in" << reloj.elapsed() << "ms";
}

void TestRegistroFacturas::dosPuestosContabilizanALaVez() {
    constexpr int kPorPuesto = 200;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    QDir().mkpath(dir.filePath("CONTA"));
    {
        EmpresaMotor e(ruta);
        datosDePrueba(e);
    }
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
    QList<QProcess*> hijos;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--carrera", ruta, dir.path(), QString::number(kPorPuesto),
                  QString::number(1 + i * 1000), QString::number(salida)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(600000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    EmpresaMotor e(ruta);
    db::sesion().CarpetaDatos = dir.path();
    db::sesion().EmpresaActual = "0001";
    const int n = 2 * kPorPuesto;
    QCOMPARE(filas("Factu", "C").size(), n);
    // Receipts: distinct and consecutive, and the counter past the last one.
    QSet<int> numeros;
    for (const Fila& r : filas("Recibos"))
        numeros.insert(r.s("RecRec").trimmed().toInt());
    QCOMPARE(numeros.size(), 3 * n);
    for (int i = 1; i <= 3 * n; ++i)
        QVERIFY(numeros.contains(i));
    QCOMPARE(e.fila("Series", "SerCodKey", {"A"}).value(9).toString().trimmed().toInt(), 3 * n + 1);
    // Per invoice: 100 at 21 %, 50 at 10 %; agent 10 % of 100; superior 2 % of 150.
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), 100.0 * n);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoI"), 21.0 * n);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"10"}, "IvaBasI"), 50.0 * n);
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"AG"}, 7 + 3), 150.0 * n);
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"AG"}, 19 + 3), 8.5 * n);
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"SU"}, 31 + 3), 150.0 * n);
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"SU"}, 43 + 3), 3.0 * n);
    QCOMPARE(filas("Liquida").size(), 2 * n);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 0.0); // portfolio: not raised
    QCOMPARE(LineasContablesPendientes(), 0);
    QFile efe(dir.filePath("CONTA/0001.EFE"));
    QVERIFY(efe.open(QIODevice::ReadOnly));
    QList<QByteArray> lineas = efe.readAll().split('\n');
    QCOMPARE(lineas.takeLast(), QByteArray());
    QCOMPARE(lineas.size(), 3 * n);
    for (const QByteArray& l : lineas)
        QVERIFY2(l.startsWith("TELVAR,43000001,,") && l.endsWith(",4310,D1,20/03/24,\r"),
                 l.constData());
}

// A run of invoices posted through the run's own views (VistasDelRegistro) leaves every table
// as the session's views leave it: lines marked (some of them again after a refused invoice
// that had marked them was rolled back), sales-account rows added to (one already on file, one
// written by the run's earlier invoice of the same number), and nothing of the refused one.
void TestRegistroFacturas::vistasDeUnaEjecucionDejanLasMismasFilas() {
    const auto corre = [](bool vistas) {
        EmpresaMotor e;
        datosDePrueba(e);
        altaLineasGrandes(e);
        e.alta("Factu", {{"FacTip", "F"}, {"FacEst", "Z"}, {"FacSer", "A"}, {"FacNum", "    15"},
                         {"FacCta", "70000002"}, {"FacCli", "C2"}, {"FacPag", "F3"},
                         {"FacBru", 0.3}});
        ScriptedMsgBox cajas;
        std::optional<VistasDelRegistro> run;
        if (vistas) run.emplace();
        const auto marcadas = [](FacturaAContabilizar f, qint64 desde, int cuantas) {
            for (int i = 0; i < cuantas; ++i) {
                LineaFactura l = linea(i % 2 ? "ART1" : "ART10", i % 3 ? "F1" : "F3", 10 + i);
                l.linea.IdHis = desde + i;
                f.lineas << l;
            }
            return f;
        };
        FacturaAContabilizar primera = marcadas(factura("15"), 1, 4);
        // Six VAT pairs: refused after its first lines were marked and posted.
        FacturaAContabilizar rechazada = marcadas(factura("16"), 5, 3);
        for (int i = 0; i < 6; ++i) {
            LineaFactura l = linea("ART2", "F1", 1);
            l.linea.HisIva = 1 + i;
            rechazada.lineas << l;
        }
        const FacturaAContabilizar otra = marcadas(factura("17"), 5, 6);
        bool hechas = ContabilizaFactura(primera).contabilizada;
        hechas = !ContabilizaFactura(rechazada).contabilizada && hechas;
        GrabaFacturaCuenta(primera.cabecera, "A", "F1", 2.5);
        hechas = ContabilizaFactura(otra).contabilizada && hechas;
        run.reset();
        return std::pair{hechas, huella(e, {})};
    };
    const auto [conVistas, filasConVistas] = corre(true);
    const auto [sinVistas, filasSinVistas] = corre(false);
    QVERIFY(conVistas);
    QVERIFY(sinVistas);
    QCOMPARE(filasConVistas, filasSinVistas);
    // The run's views went with it: a posting now uses the session's again.
    QVERIFY(!VistasDelRegistro::activas());
}

// A run settles its agents through a view of the agents for each month: invoices of several
// months, one after another and back again, with the agent's withholding and superior's share
// changed by another workstation between two invoices of one month, leave the agents' monthly
// figures and the settlement rows as the session's recordset leaves them, the change taken.
void TestRegistroFacturas::agentesDeCadaMesEnUnaEjecucion() {
    const auto corre = [](bool vistas) {
        EmpresaMotor e;
        datosDePrueba(e);
        ScriptedMsgBox cajas;
        std::optional<VistasDelRegistro> run;
        if (vistas) run.emplace();
        bool hechas = true;
        const int meses[] = {3, 3, 7, 3, 12, 7, 1, 3};
        for (int i = 0; i < 8; ++i) {
            if (i == 3) {
                dao::Database otro = dao::Database::open(e.ruta());
                otro.execute("UPDATE Agentes SET AgeRet = 7, AgeCSup = 4 WHERE AgeCod = 'AG'");
            }
            FacturaAContabilizar f = factura(QString::number(20 + i));
            f.cabecera.FacFec = QDate(2024, meses[i], 10);
            f.CabAge = "AG";
            LineaFactura l = linea("ART1", "F1", 100 + i);
            l.HisAge = "AG";
            l.HisCom = 5;
            f.lineas << l << linea("ART10", "F3", 50);
            hechas = ContabilizaFactura(f).contabilizada && hechas;
        }
        run.reset();
        const auto retenciones = e.consulta(
            "SELECT LiqFac, LiqRet FROM Liquida WHERE LiqAge = 'AG' AND LiqASup = '' ORDER BY LiqFac");
        return std::tuple{hechas, huella(e, {}), retenciones};
    };
    const auto [conVistas, filasConVistas, retConVistas] = corre(true);
    const auto [sinVistas, filasSinVistas, retSinVistas] = corre(false);
    QVERIFY(conVistas);
    QVERIFY(sinVistas);
    QCOMPARE(filasConVistas, filasSinVistas);
    QCOMPARE(retConVistas.size(), 8);
    for (const QVariantMap& r : retConVistas)
        QCOMPARE(r.value("LiqRet").toDouble(), r.value("LiqFac").toString().toInt() < 23 ? 15.0 : 7.0);
    QVERIFY(!VistasDelRegistro::activas());
}

// A run checks that the lines' agents are on file where it settles them (its view of the
// month): an agent another workstation deletes between two invoices refuses the next one with
// nothing of it stored, one it adds is taken, an agent of another month's view still counts,
// and the rows end as the session's recordset leaves them.
void TestRegistroFacturas::agentesComprobadosEnUnaEjecucion() {
    const auto corre = [](bool vistas) {
        EmpresaMotor e;
        datosDePrueba(e);
        ScriptedMsgBox cajas;
        std::optional<VistasDelRegistro> run;
        if (vistas) run.emplace();
        const auto conAgente = [](const QString& numero, int mes, const QString& deLinea,
                                  const QString& delDocumento) {
            FacturaAContabilizar f = factura(numero);
            f.cabecera.FacFec = QDate(2024, mes, 10);
            f.CabAge = delDocumento;
            LineaFactura l = linea("ART1", "F1", 100);
            l.HisAge = deLinea;
            l.HisCom = 5;
            f.lineas << l << linea("ART10", "F3", 50);
            return f;
        };
        dao::Database otro = dao::Database::open(e.ruta());
        QList<bool> hechas;
        hechas << ContabilizaFactura(conAgente("30", 5, "AG", "AG")).contabilizada;
        otro.execute("UPDATE Agentes SET AgeCod = 'AX' WHERE AgeCod = 'AG'");
        hechas << ContabilizaFactura(conAgente("31", 5, "AG", "AG")).contabilizada;
        hechas << ContabilizaFactura(conAgente("32", 5, "AX", "AX")).contabilizada;
        otro.execute("UPDATE Agentes SET AgeCod = 'AG' WHERE AgeCod = 'AX'");
        hechas << ContabilizaFactura(conAgente("33", 5, "AX", "AX")).contabilizada;
        hechas << ContabilizaFactura(conAgente("34", 5, "AG", "AG")).contabilizada;
        // A line agent other than the document's, in a month seen before and in a new one.
        hechas << ContabilizaFactura(conAgente("35", 5, "SU", "AG")).contabilizada;
        hechas << ContabilizaFactura(conAgente("36", 9, "AG", "SU")).contabilizada;
        hechas << ContabilizaFactura(conAgente("37", 9, "NOEXISTE", "AG")).contabilizada;
        run.reset();
        return std::pair{hechas, huella(e, {})};
    };
    const auto [conVistas, filasConVistas] = corre(true);
    const auto [sinVistas, filasSinVistas] = corre(false);
    const QList<bool> esperadas{true, false, true, false, true, true, true, false};
    QCOMPARE(conVistas, esperadas);
    QCOMPARE(sinVistas, esperadas);
    QCOMPARE(filasConVistas, filasSinVistas);
}

// A line another workstation holds (its own handle on the file, editing the line) stops the
// posting with nothing of it stored: the user is told the rows are locked, and once the other
// has let go the posting runs again and marks the invoice's lines, that one too, and no other.
void TestRegistroFacturas::lineaRetenidaPorOtroPuesto() {
    EmpresaMotor e;
    datosDePrueba(e);
    altaLineasGrandes(e);
    dao::Database otro = dao::Database::open(e.ruta());
    dao::Recordset retenida = otro.openTable("Histo");
    retenida.setIndex("IdHisKey");
    retenida.seek(dao::SeekOp::Equal, {qint64(3)});
    QVERIFY(!retenida.noMatch());
    retenida.setLockEdits(true);
    retenida.edit();

    FacturaAContabilizar f = factura("15");
    for (int i = 0; i < 5; ++i) {
        LineaFactura l = linea(i % 2 ? "ART1" : "ART10", "F1", 10 + i);
        l.linea.IdHis = i + 1;
        f.lineas << l;
    }
    int avisos = 0;
    int marcadasMientras = -1;
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        if (c.prompt.contains(QString::fromUtf8(kMensajeBloqueo))) {
            ++avisos;
            dao::Recordset q = otro.openRecordset(
                "SELECT COUNT(*) AS n FROM Histo WHERE HisEst = 'Z'", {}, dao::RecordsetType::Snapshot);
            marcadasMientras = q["n"].toInt();
            retenida.cancelUpdate();
        }
        return vb::vbOK;
    });
    const ResultadoFactura r = ContabilizaFactura(f);
    vb::setMsgBoxHandler({});
    QVERIFY(r.contabilizada);
    QCOMPARE(avisos, 1);
    QCOMPARE(marcadasMientras, 0);
    QCOMPARE(filas("Factu", "C").size(), 1);
    const auto lineas = e.consulta("SELECT IdHis, HisEst, HisDoc3 FROM Histo ORDER BY IdHis");
    QCOMPARE(lineas.size(), 50);
    for (const QVariantMap& l : lineas) {
        const bool delInvoice = l.value("IdHis").toLongLong() <= 5;
        QCOMPARE(l.value("HisEst").toString(), QString(delInvoice ? "Z" : "A"));
        QCOMPARE(l.value("HisDoc3").toString(), QString(delInvoice ? "    15" : ""));
    }
}

// What another workstation sees of a posting inside a longer run (the outer transaction still
// open once the invoice is posted): every row the posting wrote that was on file before it
// (the invoice's lines, the customer, the series, both VAT rows, the agent and its superior)
// refuses its pessimistic edit, and nothing else does (the neighbouring lines, the other
// customer, the masters only read); once the run has committed every row is free again.
void TestRegistroFacturas::filasRetenidasHastaElFinal() {
    EmpresaMotor e;
    datosDePrueba(e);
    altaLineasGrandes(e);
    FacturaAContabilizar f = factura("15");
    f.CabAge = "AG";
    for (int i = 0; i < 5; ++i) {
        LineaFactura l = linea(i % 2 ? "ART1" : "ART10", i % 2 ? "F1" : "F3", 10 + i);
        l.HisAge = "AG";
        l.HisCom = 5;
        l.linea.IdHis = i + 3; // lines 3 to 7: a run in the middle of the table
        f.lineas << l;
    }
    struct Fila {
        const char* tabla;
        const char* indice;
        QVariant clave;
        bool dePosting;
    };
    const QList<Fila> casos{
        {"Histo", "IdHisKey", qint64(2), false},   {"Histo", "IdHisKey", qint64(3), true},
        {"Histo", "IdHisKey", qint64(5), true},    {"Histo", "IdHisKey", qint64(7), true},
        {"Histo", "IdHisKey", qint64(8), false},   {"Clientes", "CliCodKey", "C1", true},
        {"Clientes", "CliCodKey", "C2", false},    {"Series", "SerCodKey", "A", true},
        {"Iva", "IvaCodKey", "21", true},          {"Iva", "IvaCodKey", "10", true},
        {"Agentes", "AgeCodKey", "AG", true},      {"Agentes", "AgeCodKey", "SU", true},
        {"Pagos", "PagCodKey", "3P", false},       {"Familias", "FamCodKey", "F1", false}};
    dao::Database otro = dao::Database::open(e.ruta());
    // For each row, another handle's pessimistic edit: the error it meets (3260 while the
    // posting holds the row), or 0 when it is taken (and dropped).
    const auto errores = [&] {
        QList<int> r;
        for (const Fila& c : casos) {
            dao::Recordset rs = otro.openTable(c.tabla);
            rs.setIndex(c.indice);
            rs.seek(dao::SeekOp::Equal, {c.clave});
            if (rs.noMatch()) {
                r << -1;
                continue;
            }
            rs.setLockEdits(true);
            try {
                rs.edit();
                rs.cancelUpdate();
                r << 0;
            } catch (const dao::DaoError& error) {
                r << error.number();
            }
        }
        return r;
    };
    QList<int> esperados;
    for (const Fila& c : casos)
        esperados << (c.dePosting ? 3260 : 0);
    ScriptedMsgBox cajas;
    QList<int> durante;
    bool contabilizada = false;
    const bool hecha = Contabilizacion::ejecuta([&] {
        contabilizada = ContabilizaFactura(f).contabilizada;
        durante = errores();
    });
    QVERIFY(hecha);
    QVERIFY(contabilizada);
    QCOMPARE(durante, esperados);
    QCOMPARE(errores(), QList<int>(casos.size(), 0));
    QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisEst = 'Z'").size(), 5);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 5 && QByteArray(argv[1]) == "--muerte")
        return hijoMuerte(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toInt());
    if (argc >= 7 && QByteArray(argv[1]) == "--carrera")
        return hijoCarrera(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt(),
                           QByteArray(argv[6]).toLongLong());
    TestRegistroFacturas t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_registro_facturas.moc"
