// Posting of lines to stock, customers, suppliers, zones, families and series: a table of
// cases per option code and movement code, posting then taking back, and the faults a
// posting must survive (missing rows, family loops, rows locked by another workstation).

#include <QtTest>

#include <cmath>
#include <cstring>
#include <optional>

#include "db/Codigos.h"
#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

const QStringList kTablas = {"Almacen", "Clientes", "Prove", "Zonas", "Familias", "Series"};

// One warehouse article with stock 20 at an average of 5, its article in family F1 (under
// F0), a customer, a supplier, a zone and a series.
void datosBase(EmpresaMotor& e) {
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "ART1"},
                       {"AlmSer", "N"},
                       {"AlmCon", 1},
                       {"AlmSAct", 20.0},
                       {"AlmPreM", 5.0},
                       {"AlmPreU", 4.0},
                       {"AlmPreV", 9.0}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "HIJA"}, {"FamSup", "F0"}, {"FamNiv", 2}});
    e.alta("Familias", {{"FamCod", "F0"}, {"FamNom", "MADRE"}, {"FamNiv", 1}});
    e.alta("Clientes",
           {{"CliCod", "C1"}, {"CliNom", "CLIENTE UNO"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProNom", "PROVEEDOR UNO"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerRF", "N"}});
}

LineaHisto lineaBase()
{
    return lineaDeAlbaran();
}

ContextoContable ctxDe(const QString& programa) {
    ContextoContable c;
    c.programa = programa;
    return c;
}

struct Almacen {
    double sact, spens, spenr, sres, sreg, ue, pe, us, ps, prem, preu;
};

Almacen leeAlmacen(EmpresaMotor& e, int m) {
    const QVariantList f = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    const auto n = [&](int i) { return f.value(i).toDouble(); };
    return {n(9),      n(11),     n(10),     n(12), n(13), n(17 + m),
            n(29 + m), n(41 + m), n(53 + m), n(14), n(16)};
}

QMap<QString, QList<QVariantList>> fotografia(EmpresaMotor& e) {
    QMap<QString, QList<QVariantList>> f;
    for (const QString& t : kTablas)
        f[t] = e.tabla(t);
    return f;
}

QString comparaFotografias(const QMap<QString, QList<QVariantList>>& a,
                           const QMap<QString, QList<QVariantList>>& b, int ignorarAlmacen = -1) {
    for (const QString& t : kTablas) {
        QList<QVariantList> x = a[t], y = b[t];
        if (t == "Almacen" && ignorarAlmacen >= 0) {
            for (auto& r : x)
                r[ignorarAlmacen] = 0;
            for (auto& r : y)
                r[ignorarAlmacen] = 0;
        }
        const QString d = diferencia(x, y);
        if (!d.isEmpty()) return t + ": " + d;
    }
    return {};
}

} // namespace

class TestContabiliza : public QObject {
    Q_OBJECT
private slots:
    void almacenPorCodigo_data();
    void almacenPorCodigo();
    void acumuladores_data();
    void acumuladores();
    void conversionesSonDosMitades();
    void conversionAPedidoSoloRiesgo();
    void servicio();
    void lineasLibresYTexto();
    void ivaIncluido();
    void avisosDeRiesgoTrasGrabar();
    void filasSuprimidas();
    void familiaSuperiorInexistenteSeCrea();
    void bucleDeFamiliasNoCuelga();
    void bloqueoDeOtroPuestoReintentaSinDuplicar();
    void errorCanceladoNoDejaNada();
    void matriculas();
    void actualizaBultosDeshaceYBorra();
    void mesFueraDeRango();
    void filasEnMemoriaComoEnTablas_data();
    void filasEnMemoriaComoEnTablas();
    void filaEnMemoriaLeeCadaColumnaComoLaTabla();
    void filaEnMemoriaPorNombresDeUnMismoTexto();
};

// ---- stock, per option code and movement code ---------------------------------------------

// clang-format off
void TestContabiliza::almacenPorCodigo_data()
{
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("origen");
    QTest::addColumn<QString>("movimiento");
    // expected figures after posting 5 units for 50 (price 10) in March on 20 at 5
    QTest::addColumn<QList<double>>("esperado");  // sact spens spenr sres sreg ue pe us ps prem preu
    QTest::addColumn<bool>("entrada");             // an entry sets the last purchase price

    const QList<double> nada = {20, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4};
    const QList<double> salida = {15, 0, 0, 0, 0, 0, 0, 5, 50, 5, 4};
    const QList<double> compra = {25, 0, 0, 0, 0, 5, 50, 0, 0, 6, 10};
    const QList<double> entrada = {25, 0, 0, 0, 0, 5, 50, 0, 0, 5, 4};
    const QList<double> servir = {20, 5, 0, 0, 0, 0, 0, 0, 0, 5, 4};
    const QList<double> recibir = {20, 0, 5, 0, 0, 0, 0, 0, 0, 5, 4};
    const QList<double> reserva = {20, 0, 0, -5, 0, 0, 0, 0, 0, 5, 4};

    for (const char* p : {"PCABECE", "PALBAFAC", "PFACISP", "PPLANTI", "PFACDIR", "PSUPRIME",
                          "PCBOALBA"})
        QTest::addRow("%s", p) << p << "A" << "ALB" << "SF" << salida << false;
    QTest::newRow("PPEDCLI") << "PPEDCLI" << "P" << "PCL" << "PC" << servir << false;
    QTest::newRow("PCBOPCL") << "PCBOPCL" << "P" << "PCL" << "PC" << servir << false;
    QTest::newRow("PPEDPRO") << "PPEDPRO" << "P" << "PPR" << "PP" << recibir << false;
    QTest::newRow("PPEDAUTO") << "PPEDAUTO" << "P" << "PPR" << "PP" << recibir << false;
    QTest::newRow("PACTCLI A") << "PACTCLI" << "A" << "ALB" << "SF" << salida << false;
    QTest::newRow("PACTCLI P") << "PACTCLI" << "P" << "PCL" << "PC" << servir << false;
    QTest::newRow("PBLOQUE A") << "PBLOQUE" << "A" << "ALB" << "SF" << salida << false;
    QTest::newRow("PBLOQUE P") << "PBLOQUE" << "P" << "PCL" << "PC" << servir << false;
    QTest::newRow("PACTPRO A") << "PACTPRO" << "A" << "ALB" << "EP" << compra << true;
    QTest::newRow("PACTPRO P") << "PACTPRO" << "P" << "PPR" << "PP" << recibir << false;
    QTest::newRow("PPRESU") << "PPRESU" << "P" << "PRE" << "PR" << reserva << false;
    QTest::newRow("PPROFOR") << "PPROFOR" << "P" << "PRO" << "FP" << reserva << false;
    QTest::newRow("PACTPRE PRE") << "PACTPRE" << "P" << "PRE" << "PR" << reserva << false;
    QTest::newRow("PACTPRE PCL") << "PACTPRE" << "P" << "PCL" << "PC" << servir << false;
    QTest::newRow("PACTPRE ALB") << "PACTPRE" << "A" << "ALB" << "SF" << salida << false;
    QTest::newRow("PACTPRE FAC") << "PACTPRE" << "F" << "FAC" << "SF" << nada << false;
    QTest::newRow("PACTFOR A") << "PACTFOR" << "A" << "ALB" << "SF" << salida << false;
    QTest::newRow("PACTFOR PCL") << "PACTFOR" << "P" << "PCL" << "PC" << servir << false;
    QTest::newRow("PACTFOR PRO") << "PACTFOR" << "P" << "PRO" << "FP" << reserva << false;
    for (const char* m : {"SV", "SD", "SA", "SC"})
        QTest::addRow("PINTERNO %s", m) << "PINTERNO" << "A" << "INT" << m << salida << false;
    QTest::newRow("PINTERNO EV") << "PINTERNO" << "A" << "INT" << "EV" << compra << true;
    QTest::newRow("PINTERNO ED") << "PINTERNO" << "A" << "INT" << "ED" << entrada << false;
    QTest::newRow("PINTERNO EA") << "PINTERNO" << "A" << "INT" << "EA" << entrada << false;
    QTest::newRow("PINTERNO SR") << "PINTERNO" << "A" << "INT" << "SR"
                                 << QList<double>{15, 0, 0, 0, 5, 0, 0, 0, 0, 5, 4} << false;
    QTest::newRow("PINTERNO ER") << "PINTERNO" << "A" << "INT" << "ER"
                                 << QList<double>{25, 0, 0, 0, -5, 0, 0, 0, 0, 5, 4} << false;
    QTest::newRow("PINTERNO ET") << "PINTERNO" << "A" << "INT" << "ET"
                                 << QList<double>{25, 0, 0, 0, 0, 5, 0, 0, 0, 5, 4} << false;
    QTest::newRow("PINTERNO ST") << "PINTERNO" << "A" << "INT" << "ST"
                                 << QList<double>{15, 0, 0, 0, 0, 0, 0, 5, 0, 5, 4} << false;
    for (const char* m : {"A ", "RA", "EP", "EB", "SB", "SF", "PC"})
        QTest::addRow("PINTERNO %s", m) << "PINTERNO" << "A" << "INT" << m << nada << false;
    QTest::newRow("PALMA") << "PALMA" << "A" << "INT" << "SF" << nada << false;
    QTest::newRow("no option") << "" << "A" << "ALB" << "SF" << nada << false;
}
// clang-format on

void TestContabiliza::almacenPorCodigo() {
    QFETCH(QString, programa);
    QFETCH(QString, estado);
    QFETCH(QString, origen);
    QFETCH(QString, movimiento);
    QFETCH(QList<double>, esperado);
    QFETCH(bool, entrada);

    EmpresaMotor e;
    datosBase(e);
    ScriptedMsgBox cajas;
    LineaHisto l = lineaBase();
    l.HisEst = estado;
    l.HisLin = origen;
    l.HisTMov = movimiento;
    const auto antes = e.tabla("Almacen");

    QVERIFY(ActualizaAlmacen(l, 1, -1, 3, l.HisCan, l.HisPre, l.HisImp, ctxDe(programa)));
    const Almacen a = leeAlmacen(e, 3);
    const QList<double> real = {a.sact, a.spens, a.spenr, a.sres, a.sreg, a.ue,
                                a.pe,   a.us,    a.ps,    a.prem, a.preu};
    QCOMPARE(real, esperado);
    // nothing outside March moved
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, 54 + 1), 0.0);

    // Taking it back restores the row; the last purchase price of an entry is not kept
    // anywhere, so it stays at the entry's price.
    QVERIFY(ActualizaAlmacen(l, -1, 1, 3, l.HisCan, l.HisPre, l.HisImp, ctxDe(programa)));
    QList<QVariantList> despues = e.tabla("Almacen");
    if (entrada) QCOMPARE(despues[0][16].toDouble(), 10.0);
    QList<QVariantList> base = antes;
    if (entrada) {
        base[0][16] = 0;
        despues[0][16] = 0;
    }
    QCOMPARE(diferencia(base, despues), QString());
    QCOMPARE(cajas.count(), 0);
}

// ---- customers, suppliers, zones, families and series ------------------------------------

// clang-format off
void TestContabiliza::acumuladores_data()
{
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("lado");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("movimiento");
    QTest::addColumn<QString>("contrapartida");
    // cliVen cliCos rie1 rie2 proVen zonVen zonCos famVen(F1) famVen(F0) serVen serCos
    QTest::addColumn<QList<double>>("esperado");

    const QList<double> albaran = {100, 60, 0, 100, 0, 100, 60, 100, 100, 100, 60};
    const QList<double> sinSerie = {100, 60, 0, 100, 0, 100, 60, 100, 100, 0, 0};
    const QList<double> nada = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const char* p : {"PCABECE", "PALBAFAC", "PFACISP", "PPLANTI", "PCBOALBA"})
        QTest::addRow("%s", p) << p << "C" << "A" << "SF" << "" << albaran;
    QTest::newRow("PACTPRE") << "PACTPRE" << "C" << "A" << "SF" << "" << sinSerie;
    QTest::newRow("PACTFOR") << "PACTFOR" << "C" << "A" << "SF" << "" << sinSerie;
    QTest::newRow("PSUPRIME") << "PSUPRIME" << "C" << "A" << "SF" << "" << sinSerie;
    QTest::newRow("PFACDIR") << "PFACDIR" << "C" << "F" << "SF" << ""
                             << QList<double>{100, 60, 0, 0, 0, 100, 60, 100, 100, 100, 60};
    QTest::newRow("PPEDCLI") << "PPEDCLI" << "C" << "P" << "PC" << ""
                             << QList<double>{0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("PCBOPCL") << "PCBOPCL" << "C" << "P" << "PC" << ""
                             << QList<double>{0, 0, 100, 0, 0, 100, 60, 100, 100, 100, 60};
    QTest::newRow("PPRESU") << "PPRESU" << "C" << "P" << "PR" << "" << nada;
    QTest::newRow("PPROFOR") << "PPROFOR" << "C" << "P" << "FP" << "" << nada;
    QTest::newRow("PPEDPRO") << "PPEDPRO" << "P" << "P" << "PP" << "" << nada;
    for (const char* m : {"SV", "SC", "SD"})
        QTest::addRow("PINTERNO %s", m) << "PINTERNO" << "I" << "A" << m << "C1"
                                        << QList<double>{100, 60, 0, 0, 0, 100, 60, 100, 100, 0, 0};
    for (const char* m : {"EA", "ED"})
        QTest::addRow("PINTERNO %s", m)
            << "PINTERNO" << "I" << "A" << m << "C1"
            << QList<double>{-100, -60, 0, 0, 0, -100, -60, -100, -100, 0, 0};
    QTest::newRow("PINTERNO EV") << "PINTERNO" << "I" << "A" << "EV" << "P1"
                                 << QList<double>{0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0};
    QTest::newRow("PINTERNO SA") << "PINTERNO" << "I" << "A" << "SA" << "P1"
                                 << QList<double>{0, 0, 0, 0, -100, 0, 0, 0, 0, 0, 0};
    for (const char* m : {"ER", "ET", "ST", "SR", "EP", "EB", "SB", "SF", "A ", "RA"})
        QTest::addRow("PINTERNO %s", m) << "PINTERNO" << "I" << "A" << m << "C1" << nada;
    // an option code the postings do not know moves zones and families only
    QTest::newRow("other code") << "PARTIC" << "C" << "A" << "SF" << ""
                                << QList<double>{0, 0, 0, 0, 0, 100, 60, 100, 100, 0, 0};
}
// clang-format on

void TestContabiliza::acumuladores() {
    QFETCH(QString, programa);
    QFETCH(QString, lado);
    QFETCH(QString, estado);
    QFETCH(QString, movimiento);
    QFETCH(QString, contrapartida);
    QFETCH(QList<double>, esperado);

    EmpresaMotor e;
    datosBase(e);
    ScriptedMsgBox cajas;
    LineaHisto l = lineaBase();
    l.HisTip = lado;
    l.HisEst = estado;
    l.HisTMov = movimiento;
    l.HisPer = lado == "P" ? "P1" : (lado == "I" ? "OPE" : "C1");
    l.HisPer2 = contrapartida;
    l.HisImp = 100;
    l.HisMed = 12; // cost 5 x 12 = 60
    const auto antes = fotografia(e);

    QVERIFY(ContabilizaLinea(l, 1, 5, ctxDe(programa)));
    const auto n = [&](const char* t, const char* k, const QVariantList& c, int o) {
        return e.campo(t, k, c, o);
    };
    const QList<double> real = {n("Clientes", "CliCodKey", {"C1"}, 46 + 5),
                                n("Clientes", "CliCodKey", {"C1"}, 58 + 5),
                                e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie1A"),
                                e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"),
                                n("Prove", "ProCodKey", {"P1"}, 37 + 5),
                                n("Zonas", "ZonCodKey", {"Z1"}, 1 + 5),
                                n("Zonas", "ZonCodKey", {"Z1"}, 13 + 5),
                                n("Familias", "FamCodKey", {"F1"}, 4 + 5),
                                n("Familias", "FamCodKey", {"F0"}, 4 + 5),
                                n("Series", "SerCodKey", {"A"}, 11 + 5),
                                n("Series", "SerCodKey", {"A"}, 23 + 5)};
    QCOMPARE(real, esperado);
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));

    // Posting and taking back leaves every row as it was (the last purchase price of an entry
    // aside: nothing keeps the one it replaced).
    QVERIFY(ContabilizaLinea(l, -1, 5, ctxDe(programa)));
    const auto despues = fotografia(e);
    QCOMPARE(comparaFotografias(antes, despues, movimiento == "EV" ? 16 : -1), QString());
}

void TestContabiliza::conversionesSonDosMitades() {
    // Converting an order into a delivery note takes the order line back and posts the
    // delivery-note line: the order risk goes down, the delivery-note risk and sales up.
    EmpresaMotor e;
    datosBase(e);
    LineaHisto pedido = lineaBase();
    pedido.HisEst = "P";
    pedido.HisLin = "PCL";
    pedido.HisImp = 100;
    QVERIFY(ContabilizaLinea(pedido, 1, 5, ctxDe("PPEDCLI")));
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie1A"), 100.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSPenS"), 5.0);

    QVERIFY(ContabilizaLinea(pedido, -1, 5, ctxDe("PACTCLI")));
    LineaHisto albaran = lineaBase();
    albaran.HisImp = 100;
    QVERIFY(ContabilizaLinea(albaran, 1, 5, ctxDe("PACTCLI")));
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie1A"), 0.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"), 100.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 5), 100.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSPenS"), 0.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 15.0);

    // A supplier order received: its purchases count once; taking back the order line
    // (the other half of the conversion) does not lower them.
    LineaHisto compra = lineaBase();
    compra.HisTip = "P";
    compra.HisPer = "P1";
    compra.HisEst = "A";
    compra.HisImp = 70;
    QVERIFY(ContabilizaLinea(compra, 1, 5, ctxDe("PACTPRO")));
    QVERIFY(ContabilizaLinea(compra, -1, 5, ctxDe("PACTPRO")));
    QCOMPARE(e.campo("Prove", "ProCodKey", {"P1"}, 37 + 5), 70.0);

    // A quote converted into an order: the reserved stock goes back, pending goes up.
    LineaHisto presupuesto = lineaBase();
    presupuesto.HisEst = "P";
    presupuesto.HisLin = "PRE";
    QVERIFY(ActualizaAlmacen(presupuesto, 1, -1, 5, 3, 10, 30, ctxDe("PPRESU")));
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSRes"), -3.0);
    QVERIFY(ActualizaAlmacen(presupuesto, -1, 1, 5, 3, 10, 30, ctxDe("PACTPRE")));
    LineaHisto pedidoNuevo = presupuesto;
    pedidoNuevo.HisLin = "PCL";
    QVERIFY(ActualizaAlmacen(pedidoNuevo, 1, -1, 5, 3, 10, 30, ctxDe("PACTPRE")));
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSRes"), 0.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSPenS"), 3.0);
}

void TestContabiliza::conversionAPedidoSoloRiesgo() {
    EmpresaMotor e;
    datosBase(e);
    const auto antes = fotografia(e);
    LineaHisto l = lineaBase();
    l.HisEst = "P";
    l.HisLin = "PCL";
    ContextoContable c = ctxDe("PACTPRE");
    c.conversionAPedido = true;
    QVERIFY(ActualizaPersona(db::AcuCliente, l, 1, 5, 100, 60, 0, c));
    QVERIFY(ActualizaSerie(l, "A", 1, 5, 100, 60, c));
    QVERIFY(ActualizaZonaFamilia(db::AcuZona, l, "Z1", 1, 5, 100, 60, c));
    QVERIFY(ActualizaZonaFamilia(db::AcuFamilia, l, "F1", 1, 5, 100, 60, c));
    // The new order line posts its order risk, as a typed order line does; nothing else moves.
    QCOMPARE(e.campo("Clientes", "CliCodKey", {l.HisPer}, "CliRie1A"), 100.0);
    e.cambia("Clientes", "CliCodKey", {l.HisPer}, {{"CliRie1A", 0.0}});
    QCOMPARE(comparaFotografias(antes, fotografia(e)), QString());
}

void TestContabiliza::servicio() {
    EmpresaMotor e;
    datosBase(e);
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "SERV"},
                       {"AlmSer", "S"},
                       {"AlmSAct", 7.0},
                       {"AlmPreM", 10.0}});
    LineaHisto l = lineaBase();
    l.HisRef = "SERV";
    QVERIFY(ActualizaAlmacen(l, 1, -1, 4, 2, 25, 50, ctxDe("PCABECE")));
    const QVariantList f = e.fila("Almacen", "AlmCodKey", {"A1", "SERV"});
    QCOMPARE(f[9].toDouble(), 7.0);       // no stock moves
    QCOMPARE(f[41 + 4].toDouble(), 2.0);  // units sold
    QCOMPARE(f[29 + 4].toDouble(), 50.0); // the sale
    QCOMPARE(f[53 + 4].toDouble(), 20.0); // its cost at the average
    // other options leave a service row alone
    QVERIFY(ActualizaAlmacen(l, 1, -1, 4, 2, 25, 50, ctxDe("PPEDCLI")));
    QCOMPARE(e.fila("Almacen", "AlmCodKey", {"A1", "SERV"}), f);
}

void TestContabiliza::lineasLibresYTexto() {
    EmpresaMotor e;
    datosBase(e);
    LineaHisto libre = lineaBase();
    libre.HisTLin = "2";
    libre.HisImp = 100;
    QVERIFY(ContabilizaLinea(libre, 1, 5, ctxDe("PCABECE")));
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 20.0);
    QCOMPARE(e.campo("Zonas", "ZonCodKey", {"Z1"}, 1 + 5), 100.0);
    QCOMPARE(e.campo("Series", "SerCodKey", {"A"}, 11 + 5), 100.0);
    QCOMPARE(e.campo("Familias", "FamCodKey", {"F1"}, 4 + 5), 0.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 5), 100.0);

    const auto antes = fotografia(e);
    LineaHisto textoLinea = lineaBase();
    textoLinea.HisTLin = "3";
    QVERIFY(ContabilizaLinea(textoLinea, 1, 5, ctxDe("PCABECE")));
    QCOMPARE(comparaFotografias(antes, fotografia(e)), QString());
}

void TestContabiliza::ivaIncluido() {
    // A warehouse row with VAT-included prices posts the net amount everywhere.
    EmpresaMotor e;
    datosBase(e);
    e.alta(
        "Almacen",
        {{"AlmCod", "A1"}, {"AlmArt", "IVA"}, {"AlmSer", "N"}, {"AlmIva", 1}, {"AlmSAct", 10.0}});
    LineaHisto l = lineaBase();
    l.HisRef = "IVA";
    l.HisCan = 2;
    l.HisPre = 121;
    l.HisDto = 10;
    l.HisIva = 21;
    l.HisImp = 217.8;
    l.HisMed = 0;
    QVERIFY(ContabilizaLinea(l, 1, 5, ctxDe("PCABECE")));
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "IVA"}, 53 + 5), 180.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 5), 180.0);
    QCOMPARE(e.campo("Series", "SerCodKey", {"A"}, 11 + 5), 180.0);

    double importe = 217.8;
    l.HisIva = 0; // a rate of 0 leaves the amount
    DesglosaIvaIncluido(l, importe, ctxDe("PCABECE"));
    QCOMPARE(importe, 217.8);
    ContextoContable isp = ctxDe("PFACISP");
    isp.ivaInversion = 10.0; // the reverse-charge editor's tax row
    DesglosaIvaIncluido(l, importe, isp);
    QCOMPARE(importe, 198.0);
}

void TestContabiliza::avisosDeRiesgoTrasGrabar() {
    EmpresaMotor e;
    datosBase(e);
    e.alta("Clientes", {{"CliCod", "C2"},
                        {"CliRie2C", 1000.0},
                        {"CliRie2A", 950.0},
                        {"CliRie3C", 10.0},
                        {"CliRie3A", 20.0},
                        {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    LineaHisto l = lineaBase();
    l.HisPer = "C2";
    l.HisImp = 100;
    {
        // While the box is up, another handle can edit the customer: the row is no longer held.
        dao::Database otra = dao::Database::open(e.ruta());
        bool libre = false;
        vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
            if (c.prompt.contains("ventas")) {
                dao::Recordset rs = otra.openTable("Clientes");
                rs.setIndex("CliCodKey");
                rs.seek("=", QString("C2"));
                rs.edit();
                libre = rs["CliRie2A"].toDouble() == 1050.0;
                rs.cancelUpdate();
            }
            return vb::vbOK;
        });
        QVERIFY(ActualizaPersona(db::AcuCliente, l, 1, 5, 100, 0, 0, ctxDe("PCABECE")));
        vb::setMsgBoxHandler({});
        QVERIFY(libre);
    }
    {
        ScriptedMsgBox cajas;
        QVERIFY(ActualizaPersona(db::AcuCliente, l, 1, 5, 100, 0, 0, ctxDe("PCABECE")));
        QCOMPARE(cajas.count(), 2);
        QVERIFY(cajas.calls()[0].prompt.startsWith("Se ha superado el límite de riesgo "
                                                   "concedido en ventas"));
        QVERIFY(cajas.calls()[1].prompt.contains("en cobros"));
        QCOMPARE(cajas.calls()[0].style & 0x70, int(vb::vbInformation));
    }
    {
        // silent mode: the risk moves only for open lines, and nothing is shown
        ScriptedMsgBox cajas;
        l.HisEst = "P";
        QVERIFY(ActualizaPersona(db::AcuCliente, l, 1, 5, 100, 0, -1, ctxDe("PCABECE")));
        QCOMPARE(cajas.count(), 0);
        QCOMPARE(e.campo("Clientes", "CliCodKey", {"C2"}, "CliRie2A"), 1150.0);
        QCOMPARE(e.campo("Clientes", "CliCodKey", {"C2"}, 46 + 5), 300.0);
    }
    {
        // no limit granted: never a warning
        ScriptedMsgBox cajas;
        l.HisPer = "C1";
        l.HisEst = "A";
        l.HisImp = 1e7;
        QVERIFY(ActualizaPersona(db::AcuCliente, l, 1, 5, 1e7, 0, 0, ctxDe("PCABECE")));
        QCOMPARE(cajas.count(), 0);
    }
}

void TestContabiliza::filasSuprimidas() {
    // Each missing master row gives its warning once; the other postings of the line run.
    EmpresaMotor e;
    datosBase(e);
    ScriptedMsgBox cajas;
    LineaHisto l = lineaBase();
    l.HisPer = "NOHAY";
    l.HisZon = "ZX";
    l.HisFam = "FX";
    l.HisSer = "ZZ";
    l.HisRef = "ART9";
    l.HisImp = 100;
    QVERIFY(ContabilizaLinea(l, 1, 5, ctxDe("PCABECE")));
    QCOMPARE(cajas.transcript(),
             QString("Registro de almacen ha sido suprimido por otro usuario | "
                     "Registro de cliente ha sido suprimido por otro usuario | "
                     "Registro de series ha sido suprimido por otro usuario | "
                     "Registro de zonas ha sido suprimido por otro usuario | "
                     "Registro de familias ha sido suprimido por otro usuario"));
    QCOMPARE(cajas.calls()[0].style & 0x70, int(vb::vbExclamation));

    cajas.clear();
    l = lineaBase();
    l.HisPer = "NOHAY";
    QVERIFY(ContabilizaLinea(l, 1, 5, ctxDe("PCABECE")));
    QCOMPARE(cajas.count(), 1);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 15.0);
    QCOMPARE(e.campo("Zonas", "ZonCodKey", {"Z1"}, 1 + 5), 50.0);
    // an internal movement without a counterpart posts to nobody and warns of nothing
    cajas.clear();
    LineaHisto interna = lineaBase();
    interna.HisTip = "I";
    interna.HisTMov = "SV";
    interna.HisPer2 = "";
    QVERIFY(ContabilizaLinea(interna, 1, 5, ctxDe("PINTERNO")));
    QCOMPARE(cajas.count(), 0);
    QCOMPARE(e.campo("Zonas", "ZonCodKey", {"Z1"}, 1 + 5), 100.0);
    // an internal note whose warehouse row has gone: its stock is not posted and nothing is
    // said; the line's other postings run
    cajas.clear();
    interna.HisRef = "ART9";
    interna.HisPer2 = "C1";
    const double ventasAntes = e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 5);
    QVERIFY(ContabilizaLinea(interna, 1, 5, ctxDe("PINTERNO")));
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 5), ventasAntes + 50.0);
    // the recordsets are back on optimistic locking
    QVERIFY(!engine::tabla(db::sesion().rsClientes, "Clientes").lockEdits());
    QVERIFY(!engine::tabla(db::sesion().rsAlmacen, "Almacen").lockEdits());
}

void TestContabiliza::familiaSuperiorInexistenteSeCrea() {
    EmpresaMotor e;
    datosBase(e);
    e.alta("Familias", {{"FamCod", "B"}, {"FamNom", "HIJA"}, {"FamSup", "A"}, {"FamNiv", 2}});
    ScriptedMsgBox cajas;
    LineaHisto l = lineaBase();
    l.HisFam = "B";
    QVERIFY(ActualizaZonaFamilia(db::AcuFamilia, l, "B", 1, 5, 100, 60, ctxDe("PCABECE")));
    const QVariantList a = e.fila("Familias", "FamCodKey", {"A"});
    QVERIFY(!a.isEmpty());
    QCOMPARE(a[1].toString(), QString("GRABAR NOMBRE"));
    QCOMPARE(a[4].toDouble(), 1.0);
    for (int i = 5; i <= 28; ++i)
        QCOMPARE(a[i].toDouble(), 0.0);
    QCOMPARE(e.campo("Familias", "FamCodKey", {"B"}, 4 + 5), 100.0);
    QCOMPARE(cajas.count(), 0);
}

void TestContabiliza::bucleDeFamiliasNoCuelga() {
    EmpresaMotor e;
    datosBase(e);
    e.alta("Familias", {{"FamCod", "L1"}, {"FamSup", "L2"}});
    e.alta("Familias", {{"FamCod", "L2"}, {"FamSup", "L3"}});
    e.alta("Familias", {{"FamCod", "L3"}, {"FamSup", "l1"}});
    ScriptedMsgBox cajas;
    LineaHisto l = lineaBase();
    const auto antes = e.tabla("Familias");
    QVERIFY(ActualizaZonaFamilia(db::AcuFamilia, l, "L1", 1, 5, 100, 60, ctxDe("PCABECE")));
    for (const char* f : {"L1", "L2", "L3"})
        QCOMPARE(e.campo("Familias", "FamCodKey", {f}, 4 + 5), 100.0);
    QCOMPARE(cajas.count(), 1);
    QVERIFY(cajas.lastPrompt().contains("L1"));
    QVERIFY(ActualizaZonaFamilia(db::AcuFamilia, l, "L1", -1, 5, 100, 60, ctxDe("PCABECE")));
    QCOMPARE(diferencia(antes, e.tabla("Familias")), QString());
}

void TestContabiliza::bloqueoDeOtroPuestoReintentaSinDuplicar() {
    EmpresaMotor e;
    datosBase(e);
    // Another workstation holds the series row in edit.
    dao::Database otra = dao::Database::open(e.ruta());
    dao::Recordset serie = otra.openTable("Series");
    serie.setIndex("SerCodKey");
    serie.seek("=", QString("A"));
    serie.setLockEdits(true);
    serie.edit();

    int mensajes = 0;
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        if (c.prompt == QLatin1String(kMensajeBloqueo)) {
            ++mensajes;
            if (mensajes == 2) serie.cancelUpdate(); // the other workstation finishes
        }
        return vb::vbOK;
    });
    LineaHisto l = lineaBase();
    l.HisImp = 100;
    QVERIFY(ContabilizaLinea(l, 1, 5, ctxDe("PCABECE")));
    vb::setMsgBoxHandler({});
    QCOMPARE(mensajes, 2);
    // stock and customer were posted once, although the posting ran three times
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 15.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, 46 + 5), 100.0);
    QCOMPARE(e.campo("Series", "SerCodKey", {"A"}, 11 + 5), 100.0);
}

void TestContabiliza::errorCanceladoNoDejaNada() {
    EmpresaMotor e;
    datosBase(e);
    const auto antes = fotografia(e);
    // A database error in the middle of a line: Cancel gives up the whole line.
    ScriptedMsgBox cajas;
    cajas.answer(vb::vbCancel);
    LineaHisto l = lineaBase();
    const bool hecho = Contabilizacion::ejecuta([&] {
        ActualizaAlmacen(l, 1, -1, 5, 5, 10, 50, ctxDe("PCABECE"));
        ActualizaPersona(db::AcuCliente, l, 1, 5, 50, 0, 0, ctxDe("PCABECE"));
        dao::DaoError::raise(dao::err::TableLocked, {"Series"});
    });
    QVERIFY(!hecho);
    QCOMPARE(cajas.count(), 1);
    QVERIFY(cajas.lastPrompt().startsWith("Número de error: 3262\n"));
    QCOMPARE(cajas.calls()[0].style & 7, int(vb::vbRetryCancel));
    QCOMPARE(comparaFotografias(antes, fotografia(e)), QString());
}

void TestContabiliza::matriculas() {
    EmpresaMotor e;
    datosBase(e);
    const auto linea = [&](const char* mov, double q, const char* mat) {
        return e.alta("Histo", {{"HisAlm", "A1"},
                                {"HisRef", "ART1"},
                                {"HisMat", mat},
                                {"HisTMov", mov},
                                {"HisCan", q},
                                {"HisTLin", "1"},
                                {"HisFec", QDate(2024, 3, 1)}});
    };
    const auto punteada = [&](qint64 id) {
        return e.campo("Histo", "IdHisKey", {id}, "HisPun") != 0;
    };
    const qint64 entrada = linea("EV", 1, "M-1");
    const qint64 venta = linea("SF", 1, "M-1");
    QVERIFY(PunteaMatricula("A1", "ART1", "M-1", 1, venta));
    QVERIFY(punteada(entrada) && punteada(venta));
    // taking the sale back opens the serial again
    QVERIFY(PunteaMatricula("A1", "ART1", "M-1", -1, venta));
    QVERIFY(!punteada(entrada) && !punteada(venta));

    // a return entered as an entry with a negative quantity counts as an exit
    const qint64 e2 = linea("EV", 1, "M-2");
    const qint64 devolucion = linea("EA", -1, "M-2");
    QVERIFY(PunteaMatricula("A1", "ART1", "M-2", 1, e2));
    QVERIFY(punteada(e2) && punteada(devolucion));

    // opening and regularisation movements are never counted: nothing is ticked
    const qint64 apertura = linea("A ", 1, "M-3");
    const qint64 regul = linea("RA", -1, "M-3");
    QVERIFY(PunteaMatricula("A1", "ART1", "M-3", 1, apertura));
    QVERIFY(!punteada(apertura) && !punteada(regul));

    // a lone sale taken back (S = -1, E = 0) matches neither rule: its tick stays as it was
    const qint64 sola = linea("SF", 1, "M-4");
    {
        dao::Recordset rs = engine::baseEmpresa().openTable("Histo");
        rs.setIndex("IdHisKey");
        rs.seek(dao::SeekOp::Equal, {sola});
        rs.edit();
        rs.setValue("HisPun", true);
        rs.update();
    }
    QVERIFY(PunteaMatricula("A1", "ART1", "M-4", -1, sola));
    QVERIFY(punteada(sola));
    // and an entry taken back with its sale still there un-ticks both (S > E)
    const qint64 e5 = linea("EV", 1, "M-5");
    const qint64 v5 = linea("SF", 1, "M-5");
    QVERIFY(PunteaMatricula("A1", "ART1", "M-5", 1, v5));
    QVERIFY(punteada(e5));
    QVERIFY(PunteaMatricula("A1", "ART1", "M-5", -1, e5));
    QVERIFY(!punteada(e5) && !punteada(v5));
    // another serial is left alone
    QVERIFY(punteada(e2));
}

void TestContabiliza::actualizaBultosDeshaceYBorra() {
    EmpresaMotor e;
    datosBase(e);
    const qint64 entrada = e.alta("Histo", {{"HisAlm", "A1"},
                                            {"HisRef", "ART1"},
                                            {"HisMat", "S1"},
                                            {"HisTMov", "EV"},
                                            {"HisCan", 1.0},
                                            {"HisTLin", "1"},
                                            {"HisFec", QDate(2024, 1, 2)}});
    const auto antes = fotografia(e);
    LineaHisto l = lineaBase();
    l.HisMat = "S1";
    l.HisCan = 1;
    l.HisImp = 100;
    l.HisMed = 60;
    QVariantMap valores = {{"HisTip", "C"},   {"HisDef", "A"},      {"HisEst", "A"},
                           {"HisLin", "ALB"}, {"HisTLin", "1"},     {"HisTMov", "SF"},
                           {"HisSer", "A"},   {"HisPer", "C1"},     {"HisZon", "Z1"},
                           {"HisFam", "F1"},  {"HisAlm", "A1"},     {"HisRef", "ART1"},
                           {"HisMat", "S1"},  {"HisFec", l.HisFec}, {"HisCan", 1.0},
                           {"HisPre", 10.0},  {"HisImp", 100.0},    {"HisMed", 60.0}};
    l.IdHis = e.alta("Histo", valores);
    QVERIFY(ContabilizaLinea(l, 1, 3, ctxDe("PCABECE")));
    QVERIFY(e.campo("Histo", "IdHisKey", {entrada}, "HisPun") != 0);

    dao::Recordset& rs = engine::tabla(db::sesion().rsHisto, "Histo");
    rs.setIndex("IdHisKey");
    rs.seek("=", l.IdHis);
    ScriptedMsgBox cajas;
    QVERIFY(ActualizaBultos(3, ctxDe("PCABECE")));
    QVERIFY(e.fila("Histo", "IdHisKey", {l.IdHis}).isEmpty());
    QVERIFY(e.campo("Histo", "IdHisKey", {entrada}, "HisPun") == 0);
    QCOMPARE(comparaFotografias(antes, fotografia(e)), QString());
}

void TestContabiliza::mesFueraDeRango() {
    EmpresaMotor e;
    datosBase(e);
    LineaHisto l = lineaBase();
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ContabilizaLinea(l, 1, 13, ctxDe("PCABECE")));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ContabilizaLinea(l, 1, 0, ctxDe("PCABECE")));
}

// Lines asking for their rows by keys that change from line to line (two articles, two
// zones, two families, the same customer and series) post in memory, written once at the end,
// exactly what they post straight into the tables. With the warehouse rows written as they
// are left, each article's row is written when the other one is sought, then taken up again
// from memory (no seek) and written once more at the end, found by its id.
void TestContabiliza::filasEnMemoriaComoEnTablas_data() {
    QTest::addColumn<bool>("alDejar");
    QTest::newRow("written at the end") << false;
    QTest::newRow("warehouse rows written as they are left") << true;
}

void TestContabiliza::filasEnMemoriaComoEnTablas() {
    QFETCH(bool, alDejar);
    const auto corre = [alDejar](bool enMemoria) {
        EmpresaMotor e;
        datosBase(e);
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART2"}, {"AlmSer", "N"},
                           {"AlmCon", 1}, {"AlmSAct", 40.0}, {"AlmPreM", 3.0}});
        e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtNom", "TUERCA"}, {"ArtFam", "F0"}});
        e.alta("Zonas", {{"ZonCod", "Z2"}, {"ZonNom", "SUR"}});
        ScriptedMsgBox cajas;
        const bool bien = Contabilizacion::ejecuta([&] {
            std::optional<AcumuladosEnMemoria> m;
            if (enMemoria) m.emplace();
            if (m && alDejar) m->escribeAlDejar(tabla(db::sesion().rsAlmacen, "Almacen"));
            for (int i = 0; i < 7; ++i) {
                LineaHisto l = lineaBase();
                l.HisRef = i % 2 ? "ART2" : "ART1";
                l.HisFam = i % 2 ? "F0" : "F1";
                l.HisZon = i % 3 ? "Z1" : "Z2";
                l.HisCan = i + 1;
                l.HisImp = 10.0 * (i + 1);
                QVERIFY(ContabilizaLinea(l, i == 4 ? -1 : 1, 5, ctxDe("PCABECE")));
            }
            if (m) m->escribe();
        });
        return bien ? fotografia(e) : QMap<QString, QList<QVariantList>>{};
    };
    const auto directo = corre(false);
    QVERIFY(!directo.isEmpty());
    QCOMPARE(comparaFotografias(directo, corre(true)), QString());
}

// A row held in memory takes with it only the columns asked of the table's held rows so far;
// any other column is read the first time it is asked: where the recordset still stands on
// the row, or after it has moved to another one. Every column, whichever way it comes (and
// every later row, which takes the columns now known with it), holds the value and type a
// whole read of the row gives; a column changed in memory gives the new value.
void TestContabiliza::filaEnMemoriaLeeCadaColumnaComoLaTabla() {
    EmpresaMotor e;
    datosBase(e);
    for (const char* art : {"ART2", "ART3"})
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", art}, {"AlmSer", "S"}, {"AlmCon", 1},
                           {"AlmSAct", 40.5}, {"AlmPreM", 3.25}, {"AlmUbi", "PASILLO 4"}});
    const QVariantList uno = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    const QVariantList dos = e.fila("Almacen", "AlmCodKey", {"A1", "ART2"});
    const QVariantList tres = e.fila("Almacen", "AlmCodKey", {"A1", "ART3"});
    QVERIFY(!uno.isEmpty() && !dos.isEmpty() && !tres.isEmpty());
    dao::Recordset& alm = tabla(db::sesion().rsAlmacen, "Almacen");
    const int sact = alm.fieldIndex("AlmSAct");
    const auto igual = [](const FilaMemoria& f, const QVariantList& esperada, int columna) {
        const QVariant v = f.value(columna);
        const QVariant& w = esperada.at(columna);
        return v.typeId() == w.typeId() && v.isNull() == w.isNull() && v == w;
    };
    ScriptedMsgBox cajas;
    const bool bien = Contabilizacion::ejecuta([&] {
        AcumuladosEnMemoria m;
        FilaMemoria* f1 = m.fila(alm, "AlmCodKey", {"A1", "ART1"});
        QVERIFY(f1);
        f1->setValue(sact, 7.5);
        FilaMemoria* f2 = m.fila(alm, "AlmCodKey", {"A1", "ART2"}); // the recordset moves on
        QVERIFY(f2);
        for (int i = 0; i < uno.size(); ++i) {
            if (i != sact) QVERIFY2(igual(*f1, uno, i), qPrintable(alm.fieldDef(i).name));
            QVERIFY2(igual(*f2, dos, i), qPrintable(alm.fieldDef(i).name));
        }
        QCOMPARE(f1->value(sact).toDouble(), 7.5);
        FilaMemoria* f3 = m.fila(alm, "AlmCodKey", {"A1", "ART3"});
        QVERIFY(f3);
        for (int i = 0; i < tres.size(); ++i)
            QVERIFY2(igual(*f3, tres, i), qPrintable(alm.fieldDef(i).name));
        m.escribe();
    });
    QVERIFY(bien);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 7.5);
    QCOMPARE(e.fila("Almacen", "AlmCodKey", {"A1", "ART2"}), dos);
}

// Field names handed to a row in memory from one buffer (a name made for the call, the next
// one made at the same address): each name reads and writes its own field, whatever the
// names asked before at that address, and only the fields written change in the table.
void TestContabiliza::filaEnMemoriaPorNombresDeUnMismoTexto() {
    EmpresaMotor e;
    datosBase(e);
    const QVariantList antes = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    QVERIFY(!antes.isEmpty());
    dao::Recordset& alm = tabla(db::sesion().rsAlmacen, "Almacen");
    const char* const nombres[] = {"AlmSAct", "AlmPreM", "AlmSPenR", "AlmSAct", "AlmPreU"};
    const double nuevos[] = {11.5, 2.25, 7.0, 12.5, 3.75};
    ScriptedMsgBox cajas;
    const bool bien = Contabilizacion::ejecuta([&] {
        AcumuladosEnMemoria m;
        FilaMemoria* f = m.fila(alm, "AlmCodKey", {"A1", "ART1"});
        QVERIFY(f);
        char nombre[16];
        for (int i = 0; i < 5; ++i) {
            std::strcpy(nombre, nombres[i]);
            const int columna = alm.fieldIndex(nombres[i]);
            QCOMPARE(f->value(nombre), i == 3 ? QVariant(nuevos[0]) : antes.at(columna));
            f->setValue(nombre, nuevos[i]);
            QCOMPARE(f->value(columna).toDouble(), nuevos[i]);
            // The same names as texts made for each call.
            QCOMPARE(f->value(QString::fromLatin1(nombres[i]).toLatin1().constData()).toDouble(),
                     nuevos[i]);
        }
        m.escribe();
    });
    QVERIFY(bien);
    QVariantList esperada = antes;
    for (int i = 0; i < 5; ++i)
        esperada[alm.fieldIndex(nombres[i])] = nuevos[i];
    const QVariantList despues = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    QCOMPARE(despues.size(), esperada.size());
    for (int i = 0; i < esperada.size(); ++i)
        QVERIFY2(despues.at(i).toString() == esperada.at(i).toString(),
                 qPrintable(alm.fieldDef(i).name));
}

QTEST_MAIN(TestContabiliza)
#include "test_contabiliza.moc"
