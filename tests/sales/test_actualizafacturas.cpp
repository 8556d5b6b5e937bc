// The update of issued invoices: the worked invoice of three delivery notes posted with its
// register rows, VAT book, settlements, receipts, collections, risks and cash on delivery;
// the choice of invoices by the ranges and the "all" answer; notes gone or left without
// lines; refused invoices (missing agent or customer, a sixth VAT pair, an error given up)
// left issued and untouched with the run stopped; the collections handed to the accounting
// portfolio written to the posting file; a workstation killed while updating leaves whole
// invoices only.

#include <QtTest>

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Esquema.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "sales/ActualizaFacturas.h"
#include "support/FilasMotor.h"

#include "test_actualizafacturas_datos.h"

using namespace sales;
using datosfac::Empresa;

namespace {

PeticionActualizacion peticion(const QString& desde = "     1", const QString& hasta = "   999") {
    PeticionActualizacion p;
    p.serie = "A";
    p.clienteDesde = "C1";
    p.clienteHasta = "C2";
    p.facturaDesde = desde;
    p.facturaHasta = hasta;
    p.fechaDesde = QDate(2024, 1, 1);
    p.fechaHasta = QDate(2024, 12, 31);
    return p;
}

QString estadoEmision(Empresa& e, int factura) {
    QStringList estados;
    for (const QVariantMap& f :
         e.consulta("SELECT EmiEst FROM EmiFac WHERE EmiFac = ? ORDER BY EmiAlb", {engine::FormateaNumero(factura)}))
        estados << f.value("EmiEst").toString();
    return estados.join("");
}

// One simple issued invoice of one note (a 21 % line of `importe`).
void facturaSimple(Empresa& e, const QString& cliente, int nota, int factura, const QDate& fecha,
                   double importe = 100, const QString& pago = "3P") {
    const auto n = e.albaran(cliente, nota, fecha, "", {{"ART21", 1, importe}});
    e.emite(n, factura, fecha, pago);
}

QByteArray huella(Empresa& e) {
    return huellaMotor(e, datosfac::kTablasFacturacion, e.efe());
}

// Invoice 10 updated while `retenida` is held by another workstation: the user is told once,
// nothing is written while it is held (the company stays as `antes`), and once the other
// workstation lets it go the invoice is posted and its emission row marked.
void actualizaAlSoltarse(Empresa& e, dao::Recordset& retenida, const QByteArray& antes) {
    int avisos = 0;
    QByteArray durante;
    vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
        if (c.prompt == QString::fromUtf8(engine::kMensajeBloqueo) && retenida.editMode() != dao::EditMode::None) {
            ++avisos;
            durante = huella(e);
            retenida.cancelUpdate(); // the other workstation lets it go
            retenida.setLockEdits(false);
        }
        return vb::vbOK;
    });
    const InformeActualizacion inf = ActualizaFacturas(peticion());
    vb::setMsgBoxHandler({});
    QCOMPARE(avisos, 1);
    QCOMPARE(durante, antes);
    QCOMPARE(inf.actualizadas, 1);
    QCOMPARE(estadoEmision(e, 10), QString("Z"));
}

int hijoMuerte(const QString& ruta, const QString& datos, int retardoUs) {
    Empresa e(ruta, datos);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbRetry; });
    QTextStream(stdout) << "listo" << Qt::endl;
    QThread::usleep(retardoUs);
    PeticionActualizacion p = peticion();
    p.pasaConta = true;
    p.parametros = {"4310", "D1", "30/04/24"};
    const InformeActualizacion inf = ActualizaFacturas(p);
    return inf.detenida ? 3 : 0;
}

} // namespace

class TestActualizaFacturas : public QObject {
    Q_OBJECT
private slots:
    void facturaDeTresAlbaranes();
    void eleccionPorRangos_data();
    void eleccionPorRangos();
    void albaranesDesaparecidosOSinLineas();
    void lineasEnElOrdenDeSusContadores_data();
    void lineasEnElOrdenDeSusContadores();
    void facturasRechazadasQuedanEmitidas_data();
    void facturasRechazadasQuedanEmitidas();
    void carteraAlFicheroDeEfectos();
    void parametrosContables_data();
    void parametrosContables();
    void matarAlActualizarDejaFacturasEnteras();
    void lineaRetenidaEnOtroPuesto();
    void notaRetenidaEnOtroPuesto_data();
    void notaRetenidaEnOtroPuesto();
};

void TestActualizaFacturas::facturaDeTresAlbaranes() {
    Empresa e;
    e.facturaEjemplo();
    const double riesgoAlbaranes = e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A");
    QCOMPARE(riesgoAlbaranes, 400.0);

    const InformeActualizacion inf = ActualizaFacturas(peticion());
    QCOMPARE(inf.actualizadas, 1);
    QVERIFY(!inf.detenida);

    const QList<FilaMotor> clientes = filasMotor("Factu", "C");
    QCOMPARE(clientes.size(), 1);
    const FilaMotor& f = clientes.first();
    QCOMPARE(f.s("FacNum"), QString("    10"));
    QCOMPARE(f.s("FacCli"), QString("C1"));
    QCOMPARE(f.s("FacEst"), QString("Z"));
    QCOMPARE(f.s("FacPro"), QString("A"));
    QCOMPARE(f.s("FacCob"), QString("I"));
    QCOMPARE(f.s("FacPag"), QString("CONTRA"));
    QCOMPARE(f.s("FacImp"), QString("IMP"));
    QCOMPARE(f.v.value("FacFec").toDate(), QDate(2024, 4, 3));
    // Gross of the three notes, the line discount of the second, the special discount on the
    // second note's gross and the early-payment discount on the third's.
    QCOMPARE(f.d("FacBru"), 400.0);
    QCOMPARE(f.d("FacDto1"), 50.0);
    QCOMPARE(f.d("FacDto2"), 10.0);
    QCOMPARE(f.d("FacDto3"), 1.2);
    QCOMPARE(f.d("FacPor"), 10.0);
    // 21 %: 100 + carriage 10 + 190; 10 %: 40 + 58.80.
    QCOMPARE(f.d("FacIva1"), 21.0);
    QCOMPARE(f.d("FacBas1"), 300.0);
    QCOMPARE(f.d("FacCuoI1"), 63.0);
    QCOMPARE(f.d("FacIva2"), 10.0);
    QCOMPARE(f.d("FacBas2"), 98.8);
    QCOMPARE(f.d("FacCuoI2"), 9.88);
    QCOMPARE(f.d("FacBas3"), 0.0);
    QCOMPARE(f.d("FacNetP"), 471.68);
    QCOMPARE(f.d("FacNet"), 471.68);
    QCOMPARE(f.s("FacDocum"), QString("FAC-C1-A    10.PDF"));
    QVERIFY(filasMotor("Factu", "E").isEmpty());
    // Sales accounts of the two families.
    const QList<FilaMotor> cuentas = filasMotor("Factu", "F");
    QCOMPARE(cuentas.size(), 2);
    QCOMPARE(cuentas[0].s("FacCta"), QString("70000001"));
    QCOMPARE(cuentas[0].d("FacBru"), 300.0);
    QCOMPARE(cuentas[1].s("FacCta"), QString("70000002"));
    QCOMPARE(cuentas[1].d("FacBru"), 100.0);

    // VAT book.
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), 300.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoI"), 63.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"10"}, "IvaBasI"), 98.8);
    QVERIFY(qAbs(e.campo("Iva", "IvaCodKey", {"10"}, "IvaCuoI") - 9.88) < 1e-9);

    // Settlements note by note in March: the agent 10 % of each note's net, the superior 2 %.
    const QList<FilaMotor> liq = filasMotor("Liquida");
    QCOMPARE(liq.size(), 4);
    const struct {
        const char *alb, *age, *sup;
        double neto, com;
    } esperadas[] = {{"     1", "AG", "", 140, 14}, {"     1", "SU", "SU", 140, 2.8},
                     {"     2", "AG", "", 190, 19}, {"     2", "SU", "SU", 190, 3.8}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(liq[i].s("LiqAlb"), QString(esperadas[i].alb));
        QCOMPARE(liq[i].s("LiqAge"), QString(esperadas[i].age));
        QCOMPARE(liq[i].s("LiqASup"), QString(esperadas[i].sup));
        QVERIFY(qAbs(liq[i].d("LiqNet") - esperadas[i].neto) < 1e-9);
        QVERIFY(qAbs(liq[i].d("LiqTot") - esperadas[i].com) < 1e-9);
        QCOMPARE(liq[i].s("LiqFac"), QString("    10"));
    }
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"AG"}, engine::OrdinalAgente::Ven + 3), 330.0);
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"AG"}, engine::OrdinalAgente::Com + 3), 33.0);
    QCOMPARE(e.campo("Agentes", "AgeCodKey", {"SU"}, engine::OrdinalAgente::VenI + 3), 330.0);
    QVERIFY(qAbs(e.campo("Agentes", "AgeCodKey", {"SU"}, engine::OrdinalAgente::ComI + 3) - 6.6) < 1e-9);

    // One receipt and its pending collection; the risks; cash on delivery in April.
    const QList<FilaMotor> cobros = filasMotor("Cobros");
    QCOMPARE(cobros.size(), 1);
    QCOMPARE(cobros[0].d("CobImp"), 471.68);
    QCOMPARE(cobros[0].s("CobEst"), QString("I"));
    QCOMPARE(filasMotor("Recibos").size(), 1);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"), 0.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 471.68);
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, engine::kOrdinalTrasPen + 4), 471.68);

    // Emission rows, notes and lines posted with the invoice number.
    QCOMPARE(estadoEmision(e, 10), QString("ZZZ"));
    for (const QVariantMap& c : e.consulta("SELECT CabEst, CabFac, CabPag FROM Cabece")) {
        QCOMPARE(c.value("CabEst").toString(), QString("Z"));
        QCOMPARE(c.value("CabFac").toString(), QString("    10"));
        QCOMPARE(c.value("CabPag").toString(), QString("CONTRA"));
    }
    for (const QVariantMap& h : e.consulta("SELECT HisEst, HisDoc3 FROM Histo")) {
        QCOMPARE(h.value("HisEst").toString(), QString("Z"));
        QCOMPARE(h.value("HisDoc3").toString(), QString("    10"));
    }

    // Nothing is left to update: a second run says so and changes nothing.
    const QByteArray antes = huella(e);
    e.avisos().limpia();
    QVERIFY(ActualizaFacturas(peticion()).nada);
    QCOMPARE(huella(e), antes);
    bool estado4 = false;
    for (const AvisoGrabado& a : e.avisos().lista())
        if (a.tipo == AvisoGrabado::Estado && a.codigo == 4) estado4 = true;
    QVERIFY(estado4);
}

// Invoices 10 (C1, 10/04), 11 (C2, 12/04), 12 (C1, 20/05), 13 (C2, 21/05).
void TestActualizaFacturas::eleccionPorRangos_data() {
    QTest::addColumn<bool>("todas");
    QTest::addColumn<QString>("cliente1");
    QTest::addColumn<QString>("cliente2");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QDate>("fecha1");
    QTest::addColumn<QDate>("fecha2");
    QTest::addColumn<QString>("actualizadas");
    const QDate ini(2024, 1, 1), fin(2024, 12, 31);
    QTest::newRow("N: one customer") << false << "C2" << "C2" << "    10" << "    13" << ini << fin << "11 13";
    QTest::newRow("N: dates") << false << "C1" << "C2" << "    10" << "    13" << QDate(2024, 4, 11)
                              << QDate(2024, 5, 20) << "11 12";
    QTest::newRow("N: numbers") << false << "C1" << "C2" << "    11" << "    12" << ini << fin << "11 12";
    QTest::newRow("S: all after the first in range") << true << "C2" << "C2" << "    10" << "    13"
                                                     << ini << fin << "11 12 13";
    QTest::newRow("S: not past the last number") << true << "C1" << "C2" << "    10" << "    11"
                                                 << ini << fin << "10 11";
    QTest::newRow("nothing in range") << false << "C3" << "C9" << "    10" << "    13" << ini << fin << "";
}

void TestActualizaFacturas::eleccionPorRangos() {
    QFETCH(bool, todas);
    QFETCH(QString, cliente1);
    QFETCH(QString, cliente2);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QDate, fecha1);
    QFETCH(QDate, fecha2);
    QFETCH(QString, actualizadas);
    Empresa e;
    facturaSimple(e, "C1", 1, 10, QDate(2024, 4, 10));
    facturaSimple(e, "C2", 2, 11, QDate(2024, 4, 12));
    facturaSimple(e, "C1", 3, 12, QDate(2024, 5, 20));
    facturaSimple(e, "C2", 4, 13, QDate(2024, 5, 21));
    PeticionActualizacion p = peticion(desde, hasta);
    p.todas = todas;
    p.clienteDesde = cliente1.toLower(); // typed in lower case: used in upper case
    p.clienteHasta = cliente2;
    p.fechaDesde = fecha1;
    p.fechaHasta = fecha2;
    const InformeActualizacion inf = ActualizaFacturas(p);
    QStringList hechas;
    for (const FilaMotor& f : filasMotor("Factu", "C"))
        hechas << f.s("FacNum").trimmed();
    QCOMPARE(hechas.join(' '), actualizadas);
    QCOMPARE(inf.actualizadas, int(hechas.size()));
    QCOMPARE(inf.nada, hechas.isEmpty());
    for (int n = 10; n <= 13; ++n)
        QCOMPARE(estadoEmision(e, n), QString(hechas.contains(QString::number(n)) ? "Z" : "F"));
}

void TestActualizaFacturas::albaranesDesaparecidosOSinLineas() {
    Empresa e;
    const auto n1 = e.albaran("C1", 1, QDate(2024, 4, 1), "", {{"ART21", 1, 100}});
    const auto n2 = e.albaran("C1", 2, QDate(2024, 4, 1), "", {{"ART21", 1, 50}});
    const auto n3 = e.albaran("C1", 3, QDate(2024, 4, 1), "", {{"ART21", 1, 70}});
    e.emite(n1, 10, QDate(2024, 4, 2), "3P");
    e.emite(n2, 10, QDate(2024, 4, 2), "3P");
    e.emite(n3, 10, QDate(2024, 4, 2), "3P");
    // Note 2 has lost its lines, note 3 its header.
    engine::baseEmpresa().execute("DELETE FROM Histo WHERE HisDoc2 = ?", {n2.CabNum});
    engine::baseEmpresa().execute("DELETE FROM Cabece WHERE IdCab = ?", {n3.IdCab});
    QCOMPARE(ActualizaFacturas(peticion()).actualizadas, 1);
    // The note without lines and its row are gone; the row of the missing note is posted
    // without figures; the invoice holds note 1 alone.
    QCOMPARE(e.consulta("SELECT IdCab FROM Cabece WHERE IdCab = ?", {n2.IdCab}).size(), 0);
    QCOMPARE(e.consulta("SELECT EmiAlb, EmiEst FROM EmiFac ORDER BY EmiAlb").size(), 2);
    QCOMPARE(estadoEmision(e, 10), QString("ZZ"));
    QCOMPARE(filasMotor("Factu", "C").first().d("FacBru"), 100.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"), 120.0); // 50 + 70 still open
}

// A note's lines are posted in the order of their counters whatever their dates: the VAT
// slots of the customer row and the sales-account rows follow the first line of each kind.
// Days after the note's date of each of its three lines (10 %, 21 %, 4 %); -1: no date.
void TestActualizaFacturas::lineasEnElOrdenDeSusContadores_data() {
    QTest::addColumn<QList<int>>("dias");
    QTest::newRow("fechas de la nota") << QList<int>{0, 0, 0};
    QTest::newRow("la primera posterior") << QList<int>{5, 0, 0};
    QTest::newRow("al reves") << QList<int>{2, 1, 0};
    QTest::newRow("la ultima sin fecha") << QList<int>{0, 0, -1};
}

void TestActualizaFacturas::lineasEnElOrdenDeSusContadores() {
    QFETCH(QList<int>, dias);
    Empresa e;
    const QDate fecha(2024, 4, 1);
    const auto n = e.albaran("C1", 1, fecha, "", {{"ART10", 1, 40}, {"ART21", 1, 100}, {"ART4", 1, 25}});
    const QList<QVariantMap> lineas =
        e.consulta("SELECT IdHis FROM Histo WHERE HisDoc2 = ? ORDER BY IdHis", {n.CabNum});
    QCOMPARE(lineas.size(), 3);
    for (int i = 0; i < 3; ++i)
        engine::baseEmpresa().execute("UPDATE Histo SET HisFec = ? WHERE IdHis = ?",
                                      {dias[i] < 0 ? QVariant() : QVariant(fecha.addDays(dias[i])),
                                       lineas[i].value("IdHis")});
    e.emite(n, 10, QDate(2024, 4, 2), "3P");
    QCOMPARE(ActualizaFacturas(peticion()).actualizadas, 1);

    const FilaMotor f = filasMotor("Factu", "C").first();
    const double tramos[][2] = {{10, 40}, {21, 100}, {4, 25}};
    for (int k = 0; k < 3; ++k) {
        const QByteArray tramo = QByteArray::number(k + 1);
        QCOMPARE(f.d(("FacIva" + tramo).constData()), tramos[k][0]);
        QCOMPARE(f.d(("FacBas" + tramo).constData()), tramos[k][1]);
    }
    QCOMPARE(f.d("FacBru"), 165.0);
    const QList<FilaMotor> cuentas = filasMotor("Factu", "F");
    QCOMPARE(cuentas.size(), 2);
    QCOMPARE(cuentas[0].s("FacCta"), QString("70000002"));
    QCOMPARE(cuentas[0].d("FacBru"), 65.0);
    QCOMPARE(cuentas[1].s("FacCta"), QString("70000001"));
    QCOMPARE(cuentas[1].d("FacBru"), 100.0);
    for (const QVariantMap& h : e.consulta("SELECT HisEst, HisDoc3 FROM Histo")) {
        QCOMPARE(h.value("HisEst").toString(), QString("Z"));
        QCOMPARE(h.value("HisDoc3").toString(), QString("    10"));
    }
}

void TestActualizaFacturas::facturasRechazadasQuedanEmitidas_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("agent gone") << "agente" << "Agente con el que se grabó esta factura no existe";
    QTest::newRow("customer gone") << "cliente" << "Error al leer el Fichero de Clientes";
    QTest::newRow("sixth VAT pair") << "iva" << "más de cinco tipos de IVA";
    QTest::newRow("error given up") << "fichero" << "no se ha actualizado";
}

// Invoice 10 is posted; invoice 11 is refused: it stays issued with every row as it was, the
// run stops there and invoice 12 is not reached.
void TestActualizaFacturas::facturasRechazadasQuedanEmitidas() {
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    Empresa e;
    facturaSimple(e, "C1", 1, 10, QDate(2024, 4, 10));
    if (caso == "iva") {
        // Six pairs on one invoice: 21/0, 10/0, 4/0 on articles, then three more rates.
        e.alta("Iva", {{"IvaCod", "7"}, {"IvaPor", 7.0}});
        e.alta("Iva", {{"IvaCod", "16"}, {"IvaPor", 16.0}});
        e.alta("Iva", {{"IvaCod", "18"}, {"IvaPor", 18.0}});
        for (const char* a : {"ART7", "ART16", "ART18"}) {
            e.alta("Articulo", {{"ArtCod", a}, {"ArtIva", QString(a).mid(3)}, {"ArtFam", "F1"}});
            e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", 50.0}});
        }
        const auto n = e.albaran("C2", 2, QDate(2024, 4, 11), "",
                                 {{"ART21", 1, 10}, {"ART10", 1, 10}, {"ART4", 1, 10},
                                  {"ART7", 1, 10}, {"ART16", 1, 10}, {"ART18", 1, 10}});
        e.emite(n, 11, QDate(2024, 4, 11), "3P");
    } else {
        const auto n = e.albaran("C2", 2, QDate(2024, 4, 11), caso == "agente" ? "AG" : "",
                                 {{"ART21", 1, 80, 0, 5}});
        e.emite(n, 11, QDate(2024, 4, 11), "3P");
    }
    facturaSimple(e, "C1", 3, 12, QDate(2024, 4, 12));
    if (caso == "agente") engine::baseEmpresa().execute("DELETE FROM Agentes WHERE AgeCod = 'AG'");
    if (caso == "cliente") engine::baseEmpresa().execute("DELETE FROM Clientes WHERE CliCod = 'C2'");

    PeticionActualizacion p = peticion();
    if (caso == "fichero") {
        // The collections go to the portfolio and the posting file cannot be written.
        p.pasaConta = true;
        p.parametros = {"4310", "D1", "11/04/24"};
    }
    // Invoice 10 is posted alone first, so that the refusal meets invoice 11 in a run.
    {
        PeticionActualizacion primera = peticion("    10", "    10");
        QCOMPARE(ActualizaFacturas(primera).actualizadas, 1);
    }
    if (caso == "fichero") QDir(e.carpeta() + "/CONTA").removeRecursively();
    const QByteArray antes = huella(e);
    e.avisos().limpia();
    e.avisos().responde(false); // Cancel in the error box
    const InformeActualizacion inf = ActualizaFacturas(p);
    QVERIFY(inf.detenida);
    QCOMPARE(inf.actualizadas, 0);
    QCOMPARE(inf.pendiente, QString("    11"));
    QVERIFY2(e.avisos().contiene(mensaje) ||
                 [&] {
                     for (const AvisoGrabado& a : e.avisos().lista())
                         if (a.tipo == AvisoGrabado::Estado && a.codigo == 5) return true;
                     return false;
                 }(),
             qPrintable(e.avisos().textos().join(" | ")));
    QCOMPARE(huella(e), antes);
    QCOMPARE(estadoEmision(e, 11), QString("F"));
    QCOMPARE(estadoEmision(e, 12), QString("F"));
}

void TestActualizaFacturas::carteraAlFicheroDeEfectos() {
    Empresa e;
    facturaSimple(e, "C1", 1, 10, QDate(2024, 4, 10), 1000, "3P");
    facturaSimple(e, "C2", 2, 11, QDate(2024, 4, 12), 200, "CONTRA");
    PeticionActualizacion p = peticion();
    p.pasaConta = true;
    p.parametros = {"4310000", "D1", "30/04/24"};
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"), 1000.0);
    QCOMPARE(ActualizaFacturas(p).actualizadas, 2);
    // The invoiced note leaves the risk of pending notes all the same.
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"), 0.0);
    // Handed to the portfolio: no risk, no cash on delivery, collections and settlements "Z".
    for (const FilaMotor& f : filasMotor("Factu", "C"))
        QCOMPARE(f.s("FacCob"), QString("Z"));
    for (const FilaMotor& c : filasMotor("Cobros"))
        QCOMPARE(c.s("CobEst"), QString("Z"));
    QCOMPARE(filasMotor("Cobros").size(), 4);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie3A"), 0.0);
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, engine::kOrdinalTrasPen + 4), 0.0);
    QFile efe(e.efe());
    QVERIFY(efe.open(QIODevice::ReadOnly));
    const QByteArray escrito = efe.readAll();
    QFile golden(QStringLiteral(APP_SOURCE_DIR) + "/tests/sales/golden/actualizacion.EFE");
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    const QByteArray esperado = golden.readAll();
    if (escrito != esperado) {
        QDir().mkpath(QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales");
        QFile salida(QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales/actualizacion.EFE");
        salida.open(QIODevice::WriteOnly);
        salida.write(escrito);
    }
    QCOMPARE(escrito, esperado);
}

void TestActualizaFacturas::parametrosContables_data() {
    QTest::addColumn<QString>("cartera");
    QTest::addColumn<QString>("diario");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<bool>("valido");
    QTest::newRow("plain") << "4310000" << "D1" << "30/04/24" << true;
    QTest::newRow("empty") << "" << "" << "" << true;
    QTest::newRow("comma in portfolio") << "4310,1" << "D1" << "30/04/24" << false;
    QTest::newRow("CR in journal") << "4310" << "D\r1" << "30/04/24" << false;
    QTest::newRow("LF in date") << "4310" << "D1" << "30/04\n24" << false;
}

void TestActualizaFacturas::parametrosContables() {
    QFETCH(QString, cartera);
    QFETCH(QString, diario);
    QFETCH(QString, fecha);
    QFETCH(bool, valido);
    QCOMPARE(ParametrosContablesValidos({cartera, diario, fecha}), valido);
    if (valido) return;
    // The run refuses them before anything is posted.
    Empresa e;
    facturaSimple(e, "C1", 1, 10, QDate(2024, 4, 10));
    const QByteArray antes = huella(e);
    PeticionActualizacion p = peticion();
    p.pasaConta = true;
    p.parametros = {cartera, diario, fecha};
    QVERIFY(ActualizaFacturas(p).detenida);
    QVERIFY(e.avisos().contiene("no pueden llevar comas"));
    QCOMPARE(huella(e), antes);
}

void TestActualizaFacturas::matarAlActualizarDejaFacturasEnteras() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    const QString datos = dir.filePath("datos");
    QDir().mkpath(datos);
    {
        Empresa e(ruta, datos);
        for (int i = 0; i < 6; ++i)
            facturaSimple(e, i % 2 ? "C2" : "C1", i + 1, 10 + i, QDate(2024, 4, 10 + i), 100 + i, "3P");
    }
    // The states after each whole invoice: posted one by one in a copy.
    QList<QByteArray> estados;
    qint64 duracionUs = 0;
    {
        QTemporaryDir otro;
        QVERIFY(datosfac::copiaEmpresa(ruta, datos, otro));
        Empresa e(otro.filePath("gesvornw.mdb"), otro.filePath("datos"));
        estados << huella(e);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 6; ++i) {
            PeticionActualizacion p = peticion(engine::FormateaNumero(10 + i), engine::FormateaNumero(10 + i));
            p.pasaConta = true;
            p.parametros = {"4310", "D1", "30/04/24"};
            QCOMPARE(ActualizaFacturas(p).actualizadas, 1);
            estados << huella(e);
        }
        duracionUs = qMax<qint64>(2000, t.nsecsElapsed() / 1000);
    }
    int vistos = 0;
    for (int intento = 0; intento < 12; ++intento) {
        QTemporaryDir copia;
        QVERIFY(datosfac::copiaEmpresa(ruta, datos, copia));
        QVERIFY(datosfac::mataHijo(copia, 20000,
                                   QRandomGenerator::global()->bounded(int(duracionUs * 5 / 4))));
        Empresa e(copia.filePath("gesvornw.mdb"), copia.filePath("datos"));
        QVERIFY(engine::CompletaFicherosContables()); // as the next opening does
        const qsizetype i = estados.indexOf(huella(e));
        QVERIFY2(i >= 0, qPrintable(QString("attempt %1: an invoice half posted").arg(intento)));
        vistos |= 1 << i;
    }
    qInfo() << "update of 6 invoices takes" << duracionUs << "us; states seen (bits):" << vistos;
}


// A line of the note held by another workstation: the invoice's transaction goes back with
// nothing of it written, the user is told, and once the line is let go the invoice is posted
// whole, every line marked.
void TestActualizaFacturas::lineaRetenidaEnOtroPuesto() {
    Empresa e;
    const auto n = e.albaran("C1", 1, QDate(2024, 4, 10), "", {{"ART21", 1, 100}, {"ART10", 2, 25}});
    e.emite(n, 10, QDate(2024, 4, 10), "3P");
    const QList<QVariantMap> lineas =
        e.consulta("SELECT IdHis FROM Histo WHERE HisDoc2 = ? ORDER BY IdHis", {n.CabNum});
    QCOMPARE(lineas.size(), 2);
    const QByteArray antes = huella(e);

    dao::Database otro =
        dao::Database::open(engine::baseEmpresa().path(), {.connect = db::ConexionEmpresa()});
    dao::Recordset his = otro.openTable("Histo");
    his.setIndex("IdHisKey");
    his.seek(dao::SeekOp::Equal, {lineas.last().value("IdHis")});
    QVERIFY(!his.noMatch());
    his.setLockEdits(true);
    his.edit();

    actualizaAlSoltarse(e, his, antes);
    QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisDoc2 = ? AND HisEst = 'Z' AND HisDoc3 = ?",
                        {n.CabNum, engine::FormateaNumero(10)})
                 .size(),
             2);
    QCOMPARE(filasMotor("Factu", "C").first().d("FacBru"), 150.0);
}

// The note's header or its emission row held by another workstation (an edit of it under its
// lock): the invoice is not posted while it is held, nothing of it written, the user is told,
// and once it is let go the invoice is posted whole, header and emission row marked.
void TestActualizaFacturas::notaRetenidaEnOtroPuesto_data() {
    QTest::addColumn<QString>("tabla");
    QTest::newRow("cabecera") << "Cabece";
    QTest::newRow("emision") << "EmiFac";
}

void TestActualizaFacturas::notaRetenidaEnOtroPuesto() {
    QFETCH(QString, tabla);
    Empresa e;
    const auto n = e.albaran("C1", 1, QDate(2024, 4, 10), "", {{"ART21", 1, 100}, {"ART10", 2, 25}});
    e.emite(n, 10, QDate(2024, 4, 10), "3P");
    const QByteArray antes = huella(e);

    dao::Database otro =
        dao::Database::open(engine::baseEmpresa().path(), {.connect = db::ConexionEmpresa()});
    dao::Recordset rs = otro.openTable(tabla);
    if (tabla == "Cabece") {
        rs.setIndex("IdCabKey");
        rs.seek(dao::SeekOp::Equal, {n.IdCab});
    } else {
        const QList<QVariantMap> filas = e.consulta("SELECT IdEmi FROM EmiFac");
        QCOMPARE(filas.size(), 1);
        rs.setIndex("IdEmiKey");
        rs.seek(dao::SeekOp::Equal, {filas.first().value("IdEmi")});
    }
    QVERIFY(!rs.noMatch());
    rs.setLockEdits(true);
    rs.edit();

    actualizaAlSoltarse(e, rs, antes);
    const QList<QVariantMap> cabeceras = e.consulta("SELECT CabEst, CabFac, CabPag FROM Cabece");
    QCOMPARE(cabeceras.size(), 1);
    QCOMPARE(cabeceras.first().value("CabEst").toString(), QString("Z"));
    QCOMPARE(cabeceras.first().value("CabFac").toString(), QString("    10"));
    QCOMPARE(cabeceras.first().value("CabPag").toString(), QString("3P"));
    QCOMPARE(filasMotor("Factu", "C").first().d("FacBru"), 150.0);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 5 && QByteArray(argv[1]) == "--muerte")
        return hijoMuerte(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toInt());
    TestActualizaFacturas t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_actualizafacturas.moc"
