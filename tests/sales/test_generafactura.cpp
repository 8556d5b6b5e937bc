// A document made into its invoice without a window: the figures of the posting case by case,
// the final states, the portfolio posting and its collections-file lines, the number proposed
// for a new invoice, the numbering and marking of a validated note, every refusal leaving the
// data as it was, two workstations validating at once, and a workstation killed while it
// validates.

#include <QtTest>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <functional>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FicheroContable.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/vb/MsgBox.h"
#include "sales/GeneraFactura.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/ScriptedMsgBox.h"

using sales::DocumentoFactura;
using sales::FacturaGenerada;

namespace {

const QDate kFecha(2024, 3, 20);

void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.UsuarioActual = "PRUEBAS";
    e.alta("Series", {{"SerCod", "A"}, {"SerIva", "1"}, {"SerFac", "   125"},
                      {"SerRec", "     1"}, {"SerAlb", "    50"}, {"SerRF", "N"}});
    const struct {
        const char *cod, *iva, *tra;
        double dto3;
    } clientes[] = {{"CG", "G", "", 0}, {"CD", "G", "", 5}, {"CE", "E", "", 0},
                    {"CR", "R", "", 0}, {"CT", "G", "T1", 0}, {"CX", "G", "", 0}};
    for (const auto& c : clientes)
        e.alta("Clientes", {{"CliCod", c.cod}, {"CliNom", QString("CLIENTE ") + c.cod},
                            {"CliCta", QString("430000") + c.cod}, {"CliIva", c.iva},
                            {"CliFac", "F"}, {"CliTra", c.tra}, {"CliDto3", c.dto3},
                            {"CliSEPA", "CORE"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
    for (const char* a : {"ART1", "ART10", "ARTI"}) {
        e.alta("Articulo", {{"ArtCod", a}, {"ArtIva", QString(a) == "ART10" ? "10" : "21"}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", 1000.0},
                           {"AlmIva", QString(a) == "ARTI" ? 1 : 0}});
    }
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Iva", {{"IvaCod", "10"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
    e.alta("Rete", {{"ReteCod", "R15"}, {"RetePor", 15.0}, {"ReteCtaRet", "47510000"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    e.alta("Pagos", {{"PagCod", "P25"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagEnt", 25.0}, {"PagVto", 1.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Pagos", {{"PagCod", "P3"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 3.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Agentes", {{"AgeCod", "AG"}, {"AgeTVen", "L"}});
    e.alta("Traspo", {{"TrasCod", "T1"}});
}

// One line of a document: article (or free "2", text "3"), amount at its own VAT %.
struct Lin {
    const char* art;
    double imp;
    const char* tlin = "1";
    double iva = -1; // -1: the article's rate
};

// A stored document of series A: note ("A", lines "ALB") or direct invoice ("F", "FAC").
void documento(EmpresaMotor& e, int numero, const QString& cliente, const QList<Lin>& lineas,
               const QVariantMap& cabecera = {}, const QString& clase = "A") {
    QVariantMap c{{"CabTip", "C"}, {"CabDef", clase}, {"CabEst", clase == "F" ? "F" : "A"},
                  {"CabSer", "A"}, {"CabPer", cliente},
                  {"CabNum", engine::FormateaNumero(numero)}, {"CabFec", kFecha},
                  {"CabPre", kFecha}};
    if (clase == "F") c.insert("CabFac", engine::FormateaNumero(numero));
    for (auto it = cabecera.begin(); it != cabecera.end(); ++it)
        c.insert(it.key(), it.value());
    e.alta("Cabece", c);
    for (const Lin& l : lineas) {
        const bool texto = QString(l.tlin) == "3";
        const double iva = l.iva >= 0 ? l.iva : QString(l.art) == "ART10" ? 10 : texto ? 0 : 21;
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", clase}, {"HisEst", "A"},
                         {"HisLin", clase == "F" ? "FAC" : "ALB"}, {"HisTLin", l.tlin},
                         {"HisSer", "A"}, {"HisPer", cliente},
                         {"HisDoc2", engine::FormateaNumero(numero)}, {"HisFec", kFecha},
                         {"HisAlm", "A1"}, {"HisRef", l.art}, {"HisFam", texto ? "" : "F1"},
                         {"HisCan", l.imp < 0 ? -1.0 : texto ? 0.0 : 1.0},
                         {"HisPre", std::abs(l.imp)}, {"HisImp", l.imp}, {"HisIva", iva},
                         {"HisRec", iva == 21 ? 5.2 : iva == 10 ? 1.4 : 0.0}});
    }
}

DocumentoFactura doc(const QString& programa, int numero, const QString& cliente) {
    DocumentoFactura d;
    d.programa = programa;
    d.usuario = "PRUEBAS";
    d.serie = "A";
    d.cliente = cliente;
    d.numero = engine::FormateaNumero(numero);
    d.fecha = kFecha;
    d.empresa = {"21", "21", "10", "70000000"};
    return d;
}

using Fila = FilaMotor;

QList<Fila> filas(const QString& tabla, const QString& tipo = {}) {
    return filasMotor(tabla, tipo);
}

Fila clienteFactura() {
    const QList<Fila> c = filas("Factu", "C");
    return c.size() == 1 ? c[0] : Fila{};
}

QString serFac(EmpresaMotor& e) {
    return e.consulta("SELECT SerFac FROM Series WHERE SerCod = 'A'")[0].value("SerFac").toString();
}

double iva(EmpresaMotor& e, const char* codigo, const char* campo) {
    return e.campo("Iva", "IvaCodKey", {codigo}, campo);
}

const QStringList kTablas{"Cabece", "Histo",   "EmiFac", "Factu",  "Iva",     "Series",
                          "CabAux", "Liquida", "Recibos", "Cobros", "Clientes", "Traspo",
                          "Agentes"};

// ------------------------------------------------------------------ children of the races

int hijoValida(const QString& ruta, int desde, int cuantas, qint64 salida) {
    EmpresaMotor e(ruta);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall& c) -> QVariant {
        return (c.style & 7) == vb::vbRetryCancel ? vb::vbRetry : vb::vbOK;
    });
    QTextStream(stdout) << "listo" << Qt::endl;
    while (QDateTime::currentMSecsSinceEpoch() < salida)
        QThread::msleep(1);
    for (int i = 0; i < cuantas; ++i) {
        DocumentoFactura d = doc("PALBAFAC", desde + i, "CG");
        d.usuario = QString("P%1").arg(desde);
        if (!sales::FacturaAlbaran(d).generada) return 2;
    }
    return 0;
}

} // namespace

class TestGeneraFactura : public QObject {
    Q_OBJECT

    struct Caso {
        QString programa = "PALBAFAC";
        QString cliente = "CG";
        QList<Lin> lineas;
        QVariantMap cabecera;
        std::function<void(EmpresaMotor&)> comprueba;
        std::function<void(EmpresaMotor&)> prepara = {};
    };
    static QMap<QString, Caso> casos();

private slots:
    void cifras_data();
    void cifras();
    void carteraContableYFichero();
    void numeroPropuesto_data();
    void numeroPropuesto();
    void numeroDeLaValidacion_data();
    void numeroDeLaValidacion();
    void rechazosNoDejanNada_data();
    void rechazosNoDejanNada();
    void notaSinLineas();
    void dosPuestosValidanALaVez();
    void matarAlValidar();
};

QMap<QString, TestGeneraFactura::Caso> TestGeneraFactura::casos() {
    QMap<QString, Caso> m;
    // Special and early-payment discounts in cascade (the early-payment one is the
    // customer's, given to the note when it is invoiced); the withholding on the gross.
    m["descuentos y retencion"] = {"PALBAFAC", "CD", {{"ART1", 1000}},
                                  {{"CabDEsp", 10.0}, {"CabDto2", 2.0}, {"CabRet", "R15"}},
                                  [](EmpresaMotor& e) {
                                      const Fila c = clienteFactura();
                                      QCOMPARE(c.d("FacBru"), 1000.0);
                                      QCOMPARE(c.d("FacDto2"), 100.0);
                                      QCOMPARE(c.d("FacDto3"), 45.0);
                                      QCOMPARE(c.d("FacBas1"), 855.0);
                                      QCOMPARE(c.d("FacCuoI1"), 179.55);
                                      QCOMPARE(c.d("FacRetI"), 150.0);
                                      QCOMPARE(c.d("FacRetP"), 15.0);
                                      QCOMPARE(c.d("FacNetP"), 1034.55);
                                      QCOMPARE(c.d("FacNet"), 884.55);
                                      QCOMPARE(filas("Factu", "R").size(), 1);
                                      QCOMPARE(iva(e, "21", "IvaBasI"), 855.0);
                                      QCOMPARE(filas("Cabece")[0].d("CabDto2"), 5.0);
                                  }};
    m["precio con IVA incluido"] = {"PALBAFAC", "CG", {{"ARTI", 121}}, {}, [](EmpresaMotor& e) {
                                        QCOMPARE(iva(e, "21", "IvaBasI"), 100.0);
                                        QCOMPARE(iva(e, "21", "IvaCuoI"), 21.0);
                                        QCOMPARE(clienteFactura().d("FacBas1"), 100.0);
                                        QCOMPARE(clienteFactura().d("FacNet"), 121.0);
                                    }};
    m["tres lineas en dos tramos"] = {
        "PALBAFAC", "CG", {{"ART1", 100}, {"ART10", 50}, {"ART1", 30}}, {}, [](EmpresaMotor&) {
            const Fila c = clienteFactura();
            QCOMPARE(c.d("FacIva1"), 21.0);
            QCOMPARE(c.d("FacBas1"), 130.0);
            QCOMPARE(c.d("FacCuoI1"), 27.3);
            QCOMPARE(c.d("FacIva2"), 10.0);
            QCOMPARE(c.d("FacBas2"), 50.0);
            QCOMPARE(c.d("FacBas3"), 0.0);
            QCOMPARE(c.d("FacNet"), 212.3);
        }};
    m["linea de texto"] = {"PALBAFAC", "CG", {{"ART1", 100}, {"", 0, "3"}}, {}, [](EmpresaMotor& e) {
                               QCOMPARE(iva(e, "21", "IvaBasI"), 100.0);
                               QCOMPARE(clienteFactura().d("FacBas2"), 0.0);
                               QCOMPARE(clienteFactura().d("FacNet"), 121.0);
                           }};
    m["linea libre"] = {"PALBAFAC", "CG", {{"", 40, "2"}}, {}, [](EmpresaMotor& e) {
                            // The company's tax code; no sales-account row.
                            QCOMPARE(iva(e, "21", "IvaBasI"), 40.0);
                            QCOMPARE(filas("Factu", "F").size(), 0);
                        }};
    m["regimen exento"] = {"PALBAFAC", "CE", {{"ART1", 100}}, {}, [](EmpresaMotor& e) {
                               QCOMPARE(iva(e, "21", "IvaBasI"), 100.0);
                               QCOMPARE(iva(e, "21", "IvaCuoI"), 0.0);
                               QCOMPARE(clienteFactura().d("FacCuoI1"), 0.0);
                               QCOMPARE(clienteFactura().d("FacNet"), 100.0);
                           }};
    m["regimen de recargo"] = {"PALBAFAC", "CR", {{"ART1", 100}}, {}, [](EmpresaMotor& e) {
                                   QCOMPARE(iva(e, "21", "IvaBasR"), 100.0);
                                   QCOMPARE(iva(e, "21", "IvaCuoR"), 5.2);
                                   QCOMPARE(clienteFactura().d("FacCuoR1"), 5.2);
                                   QCOMPARE(clienteFactura().d("FacNetP"), 126.2);
                               }};
    m["entrega por forma de pago"] = {
        "PALBAFAC", "CG", {{"ART1", 100}}, {{"CabPag", "P25"}}, [](EmpresaMotor&) {
            QCOMPARE(clienteFactura().d("FacEnt"), 30.25);
            // The advance's receipt and collected collection, and one instalment of the rest.
            const QList<Fila> cobros = filas("Cobros");
            QCOMPARE(cobros.size(), 2);
            QCOMPARE(filas("Recibos").size(), 2);
            QCOMPARE(cobros[0].s("CobEst"), QString("C"));
            QCOMPARE(cobros[0].d("CobImp") + cobros[1].d("CobImp"), 121.0);
        }};
    m["anticipo de la cabecera"] = {"PALBAFAC", "CG", {{"ART1", 100}},
                                   {{"CabPag", "P25"}, {"CabEnt", 200.0}}, [](EmpresaMotor&) {
                                       QCOMPARE(clienteFactura().d("FacEnt"), 200.0);
                                   }};
    m["forma de pago suprimida"] = {"PALBAFAC", "CG", {{"ART1", 100}}, {{"CabPag", "@SUPRI"}},
                                   [](EmpresaMotor& e) {
                                       QCOMPARE(filas("Recibos").size(), 0);
                                       QCOMPARE(filas("Cobros").size(), 0);
                                       QCOMPARE(e.campo("Clientes", "CliCodKey", {"CG"},
                                                        "CliRie3A"),
                                                121.0);
                                   }};
    m["neto negativo"] = {"PALBAFAC", "CG", {{"ART1", -50}}, {}, [](EmpresaMotor&) {
                              QCOMPARE(clienteFactura().d("FacNet"), -60.5);
                              QCOMPARE(filas("Recibos").size(), 0);
                              const QList<Fila> cobros = filas("Cobros");
                              QCOMPARE(cobros.size(), 1);
                              QCOMPARE(cobros[0].d("CobImp"), -60.5);
                          }};
    m["contra reembolso"] = {"PALBAFAC", "CT", {{"ART1", 100}}, {{"CabPag", "CONTRA"}},
                            [](EmpresaMotor& e) {
                                QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, 6 + 3), 121.0);
                            }};
    m["inversion del sujeto pasivo"] = {
        "PFACISP", "CG", {{"ART1", 100, "1", 0}}, {{"CabISP", "ISP"}}, [](EmpresaMotor& e) {
            const Fila c = clienteFactura();
            QCOMPARE(c.s("FacISP"), QString("ISP"));
            QCOMPARE(c.d("FacCuoI1"), 0.0);
            QCOMPARE(c.d("FacNet"), 100.0);
            QCOMPARE(iva(e, "21", "IvaBasI"), 100.0);
            QCOMPARE(iva(e, "21", "IvaCuoI"), 0.0);
            QCOMPARE(filas("Cabece")[0].s("CabISP"), QString("ISP"));
        }};
    m["inversion con precio con IVA incluido"] = {
        "PFACISP", "CG", {{"ARTI", 121, "1", 0}}, {{"CabISP", "ISP"}}, [](EmpresaMotor& e) {
            // Netted with the article's own rate, though the line carries no VAT.
            QCOMPARE(clienteFactura().d("FacBas1"), 100.0);
            QCOMPARE(clienteFactura().d("FacNet"), 100.0);
            QCOMPARE(iva(e, "21", "IvaBasI"), 100.0);
        }};
    // A chain of superiors that comes back to the agent: each one settled once.
    m["cadena de agentes circular"] = {
        "PALBAFAC", "CG", {{"ART1", 100}}, {{"CabAge", "AG"}},
        [](EmpresaMotor& e) {
            const QList<Fila> liq = filas("Liquida");
            QCOMPARE(liq.size(), 2);
            QCOMPARE(liq[0].s("LiqAge"), QString("AG"));
            QCOMPARE(liq[0].d("LiqCom"), 10.0);
            QCOMPARE(liq[1].s("LiqAge"), QString("SU"));
            QCOMPARE(liq[1].d("LiqCom"), 5.0);
            QVERIFY(e.avisos().contiene("vuelve al agente AG"));
        },
        [](EmpresaMotor& e) {
            e.cambia("Agentes", "AgeCodKey", {"AG"}, {{"AgeSup", "SU"}, {"AgeCSup", 5.0}});
            e.alta("Agentes", {{"AgeCod", "SU"}, {"AgeTVen", "L"}, {"AgeSup", "AG"},
                               {"AgeCSup", 2.0}});
            engine::baseEmpresa().execute("UPDATE Histo SET HisAge = 'AG', HisCom = 10");
        }};
    m["factura directa"] = {"PFACDIR", "CG", {{"ART1", 100}}, {}, [](EmpresaMotor&) {
                                const Fila c = clienteFactura();
                                QCOMPARE(c.s("FacPro"), QString("F"));
                                QCOMPARE(c.s("FacNum"), QString("     7"));
                                QCOMPARE(c.d("FacNet"), 121.0);
                            }};
    return m;
}

void TestGeneraFactura::cifras_data() {
    QTest::addColumn<QString>("caso");
    for (const QString& k : casos().keys())
        QTest::newRow(qPrintable(k)) << k;
}

// Each case posts one document and checks its figures; every case then ends in the same
// states: header, lines, emission row and register rows all "Z" with the invoice number.
void TestGeneraFactura::cifras() {
    QFETCH(QString, caso);
    const Caso c = casos().value(caso);
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    const bool directa = c.programa == "PFACDIR";
    documento(e, 7, c.cliente, c.lineas, c.cabecera, directa ? "F" : "A");
    if (c.prepara) c.prepara(e);
    const DocumentoFactura d = doc(c.programa, 7, c.cliente);
    const FacturaGenerada r = directa ? sales::FacturaDirecta(d) : sales::FacturaAlbaran(d);
    QVERIFY2(r.generada, qPrintable(r.error));
    const QString numero = directa ? "     7" : "   125";
    QCOMPARE(r.numero, numero);
    c.comprueba(e);

    const Fila cab = filas("Cabece")[0];
    QCOMPARE(cab.s("CabEst"), QString("Z"));
    QCOMPARE(cab.s("CabFac"), numero);
    for (const Fila& h : filas("Histo")) {
        QCOMPARE(h.s("HisEst"), QString("Z"));
        QCOMPARE(h.s("HisDoc3"), numero);
    }
    const QList<Fila> emi = filas("EmiFac");
    QCOMPARE(emi.size(), directa ? 0 : 1);
    if (!directa) {
        QCOMPARE(emi[0].s("EmiEst"), QString("Z"));
        QCOMPARE(emi[0].s("EmiFac"), numero);
        QCOMPARE(emi[0].s("EmiAlb"), QString("     7"));
        // The invoice's print row, its net as posted.
        const QList<Fila> aux = filas("CabAux");
        QCOMPARE(aux.size(), 1);
        QCOMPARE(aux[0].s("AuxFac"), numero);
        QCOMPARE(aux[0].s("AuxUsu"), QString("PRUEBAS"));
    }
    for (const Fila& f : filas("Factu")) {
        QCOMPARE(f.s("FacEst"), QString("Z"));
        QCOMPARE(f.s("FacCob"), QString("I"));
        QCOMPARE(f.s("FacNum"), numero);
    }
    for (const Fila& l : filas("Liquida"))
        QCOMPARE(l.s("LiqCob"), QString("I"));
    // The counter moves only for a number it gave.
    QCOMPARE(serFac(e),
             QString(directa ? "   125" : "   126"));
}

// A direct invoice passed to the accounting portfolio: everything "Z" or "C", no risk, no cash
// on delivery, and the collections-file lines with the window's portfolio, journal and date.
void TestGeneraFactura::carteraContableYFichero() {
    QTemporaryDir carpeta;
    EmpresaMotor e;
    datos(e);
    db::sesion().CarpetaDatos = carpeta.path();
    db::sesion().EmpresaActual = "0001";
    QDir().mkpath(carpeta.filePath("CONTA"));
    ScriptedMsgBox cajas;
    documento(e, 8, "CT", {{"ART1", 100}, {"ART10", 200}},
              {{"CabPag", "P3"}, {"CabAge", "AG"}}, "F");
    engine::baseEmpresa().execute("UPDATE Histo SET HisAge = 'AG', HisCom = 10");
    DocumentoFactura d = doc("PFACDIR", 8, "CT");
    d.cartera = 1;
    d.parametros = {"4310", "D1", "20/03/24", false};
    const FacturaGenerada r = sales::FacturaDirecta(d);
    QVERIFY2(r.generada, qPrintable(r.error));
    for (const QString& t : {QString("C"), QString("F")})
        for (const Fila& f : filas("Factu", t))
            QCOMPARE(f.s("FacCob"), QString("Z"));
    QCOMPARE(filas("Liquida").size(), 1);
    QCOMPARE(filas("Liquida")[0].s("LiqCob"), QString("Z"));
    QCOMPARE(filas("Liquida")[0].s("LiqEst"), QString("P"));
    for (const Fila& rec : filas("Recibos"))
        QCOMPARE(rec.s("RecEst"), QString("C"));
    QCOMPARE(filas("Cobros").size(), 3);
    for (const Fila& c : filas("Cobros"))
        QCOMPARE(c.s("CobEst"), QString("Z"));
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"CT"}, "CliRie3A"), 0.0);
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, 6 + 3), 0.0);

    QFile efe(carpeta.filePath("CONTA/0001.EFE"));
    QVERIFY(efe.open(QIODevice::ReadOnly));
    const QByteArray escrito = efe.readAll();
    for (const QByteArray& l : escrito.split('\n'))
        if (!l.isEmpty()) QVERIFY2(l.endsWith(",4310,D1,20/03/24,\r"), l.constData());
    QFile golden(QStringLiteral(APP_SOURCE_DIR "/tests/sales/datos/cartera_directa.EFE"));
    if (qEnvironmentVariableIsSet("TELVAR_ESCRIBE_GOLDEN")) {
        QVERIFY(golden.open(QIODevice::WriteOnly));
        golden.write(escrito);
        golden.close();
    }
    QVERIFY2(golden.open(QIODevice::ReadOnly), "golden file missing");
    QCOMPARE(escrito, golden.readAll());
}

void TestGeneraFactura::numeroPropuesto_data() {
    QTest::addColumn<QVariantList>("libres"); // FacNum, FacCli, FacEst, FacPro
    QTest::addColumn<QString>("esperado");
    QTest::newRow("sin libres: el contador") << QVariantList{} << "   125";
    QTest::newRow("el reservado del cliente antes que el libre")
        << QVariantList{QStringList{"    17", "CX", "", ""}, QStringList{"    31", "CG", "R", ""}}
        << "    31";
    QTest::newRow("el libre de menor numero")
        << QVariantList{QStringList{"    40", "CX", "", ""}, QStringList{"    17", "CX", "", ""}}
        << "    17";
    QTest::newRow("reservado para otro: el contador")
        << QVariantList{QStringList{"    17", "CX", "R", ""}} << "   125";
    QTest::newRow("ya reutilizado: pasado por alto")
        << QVariantList{QStringList{"    17", "CX", "", "X"}} << "   125";
}

// The proposal reuses a freed number before the counter, and marks or raises nothing.
void TestGeneraFactura::numeroPropuesto() {
    QFETCH(QVariantList, libres);
    QFETCH(QString, esperado);
    EmpresaMotor e;
    datos(e);
    for (const QVariant& v : libres) {
        const QStringList l = v.toStringList();
        e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "A"}, {"FacNum", l[0]}, {"FacCli", l[1]},
                         {"FacEst", l[2]}, {"FacPro", l[3]}});
    }
    const FotoTablas antes = FotoTablas::de(e, {"Factu", "Series"});
    QCOMPARE(sales::NumeroFactura("A", "CG"), esperado);
    engine::CabeceraDocumento cab;
    cab.CabSer = "A";
    cab.CabPer = "CG";
    QCOMPARE(sales::NumeroFacturaEmision(cab), esperado);
    QCOMPARE(antes.compara(FotoTablas::de(e, {"Factu", "Series"})), QString());
}

void TestGeneraFactura::numeroDeLaValidacion_data() {
    QTest::addColumn<QString>("previo");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("contador");
    QTest::newRow("del contador") << "" << "   125" << "   126";
    QTest::newRow("fila de emision de una facturacion") << "emision" << "    40" << "   125";
    QTest::newRow("numero liberado") << "liberado" << "    17" << "   125";
}

// The note takes an emission row's number, a freed number (its row removed, rows of other
// kinds with that number left alone) or the counter; the header's proposal does not count.
void TestGeneraFactura::numeroDeLaValidacion() {
    QFETCH(QString, previo);
    QFETCH(QString, numero);
    QFETCH(QString, contador);
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    documento(e, 7, "CG", {{"ART1", 100}}, {{"CabFac", "   125"}});
    if (previo == "emision")
        e.alta("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "CG"},
                          {"EmiAlb", "     7"}, {"EmiFac", "    40"}, {"EmiEst", "E"},
                          {"EmiFec", QDate(2024, 3, 1)}});
    if (previo == "liberado") {
        e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "A"}, {"FacNum", "    17"},
                         {"FacCli", "CG"}, {"FacEst", "R"}});
        e.alta("Factu", {{"FacTip", "E"}, {"FacSer", "A"}, {"FacNum", "    17"},
                         {"FacCli", "CG"}, {"FacDocum", "FAC-CG-A17.PDF"}});
    }
    const FacturaGenerada r = sales::FacturaAlbaran(doc("PALBAFAC", 7, "CG"));
    QVERIFY2(r.generada, qPrintable(r.error));
    QCOMPARE(r.numero, numero);
    QCOMPARE(filas("Cabece")[0].s("CabFac"), numero);
    const QList<Fila> emi = filas("EmiFac");
    QCOMPARE(emi.size(), 1);
    QCOMPARE(emi[0].s("EmiFac"), numero);
    QCOMPARE(emi[0].s("EmiEst"), QString("Z"));
    QCOMPARE(emi[0].v.value("EmiFec").toDate(), kFecha);
    QCOMPARE(filas("Factu", "A").size(), 0);
    QCOMPARE(filas("Factu", "E").size(), previo == "liberado" ? 1 : 0);
    QCOMPARE(clienteFactura().s("FacNum"), numero);
    QCOMPARE(serFac(e), contador);
}

void TestGeneraFactura::rechazosNoDejanNada_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("cliente bloqueado") << "bloqueado" << "Cliente Bloqueado. Salimos del proceso.";
    QTest::newRow("cliente inexistente")
        << "sin cliente" << "No existe el cliente de la cabecera de Albaran. Salimos del proceso.";
    QTest::newRow("nota inexistente") << "sin nota" << "No existen el Albaran.";
    QTest::newRow("agente inexistente")
        << "agente" << "¡¡¡ Atencion el Agente con el que se grabó esta factura no existe.!!! ";
    QTest::newRow("articulo inexistente")
        << "articulo" << "Registro de Articulo ha sido suprimido por otro usuario";
    QTest::newRow("tipo de IVA inexistente")
        << "iva" << "Registro de Iva ha sido suprimido por otro usuario";
    QTest::newRow("IVA de portes inexistente")
        << "portes" << "Registro de Iva ha sido suprimido por otro usuario";
    QTest::newRow("transportista inexistente")
        << "transportista" << "Registro de transportista ha sido suprimido por otro usuario";
    QTest::newRow("sexto tipo de IVA") << "seis" << "cinco tipos de IVA";
    QTest::newRow("numero ya en el registro") << "registrado" << "ya está en el registro";
    QTest::newRow("nota ya facturada") << "facturada" << "ya está facturado";
    QTest::newRow("directa ya actualizada") << "directa" << "ya está actualizada";
    QTest::newRow("fichero contable sin carpeta, Cancelar") << "cancelar" << "";
}

// Whatever stops the invoice leaves every table as it was (the user's print rows included)
// and says why; a database error answered with Cancel ends it at once.
void TestGeneraFactura::rechazosNoDejanNada() {
    QFETCH(QString, caso);
    QFETCH(QString, mensaje);
    QTemporaryDir carpeta;
    EmpresaMotor e;
    datos(e);
    db::sesion().CarpetaDatos = carpeta.path(); // no CONTA folder
    db::sesion().EmpresaActual = "0001";
    ScriptedMsgBox cajas;
    e.alta("CabAux", {{"AuxUsu", "PRUEBAS"}, {"AuxSer", "A"}, {"AuxFac", "    99"}});
    QString cliente = "CG";
    QString programa = "PALBAFAC";
    QList<Lin> lineas{{"ART1", 100}, {"ART10", 50}};
    QVariantMap cab;
    if (caso == "bloqueado") e.cambia("Clientes", "CliCodKey", {"CG"}, {{"CliBlo", true}});
    if (caso == "sin cliente") cliente = "NOHAY";
    if (caso == "agente") e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisLin", "ALB"},
                                           {"HisTLin", "1"}, {"HisSer", "A"}, {"HisPer", "CG"},
                                           {"HisDoc2", "     7"}, {"HisFec", kFecha},
                                           {"HisRef", "ART1"}, {"HisAlm", "A1"},
                                           {"HisImp", 10.0}, {"HisIva", 21.0},
                                           {"HisAge", "NOHAY"}, {"HisCom", 5.0}});
    if (caso == "articulo") lineas << Lin{"NOHAY", 10};
    if (caso == "iva") e.cambia("Articulo", "ArtCodKey", {"ART10"}, {{"ArtIva", "99"}});
    if (caso == "portes") cab.insert("CabPor", 10.0);
    if (caso == "transportista") {
        cliente = "CT";
        e.cambia("Clientes", "CliCodKey", {"CT"}, {{"CliTra", "T9"}});
        cab.insert("CabPag", "CONTRA");
    }
    if (caso == "seis")
        for (int i = 1; i <= 5; ++i) lineas << Lin{"ART1", 10, "1", double(i)};
    if (caso == "registrado")
        e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "   125"},
                         {"FacCli", "CX"}});
    if (caso == "facturada") cab.insert("CabEst", "F");
    if (caso == "directa" || caso == "cancelar") programa = "PFACDIR";
    if (caso == "directa") cab.insert("CabEst", "Z");
    if (caso != "sin nota")
        documento(e, 7, caso == "sin cliente" ? "NOHAY" : cliente, lineas, cab,
                  programa == "PFACDIR" ? "F" : "A");
    DocumentoFactura d = doc(programa, 7, cliente);
    if (caso == "portes") d.empresa.EmpIvaPor = "99";
    if (caso == "cancelar") {
        d.cartera = 1;
        cajas.answer(vb::vbCancel);
    }
    const FotoTablas antes = FotoTablas::de(e, kTablas);
    const FacturaGenerada r =
        programa == "PFACDIR" ? sales::FacturaDirecta(d) : sales::FacturaAlbaran(d);
    QVERIFY(!r.generada);
    QVERIFY(r.numero.trimmed().isEmpty() || programa == "PFACDIR");
    QCOMPARE(antes.compara(FotoTablas::de(e, kTablas)), QString());
    QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
    if (caso == "agente") {
        QCOMPARE(e.avisos().lista().last().tipo, AvisoGrabado::Estado);
        QCOMPARE(e.avisos().lista().last().codigo, 5);
    } else if (caso == "cancelar") {
        QVERIFY(cajas.contains("No se ha grabado nada"));
    } else {
        QVERIFY2(e.avisos().contiene(mensaje), qPrintable(e.avisos().textos().join('|')));
    }
}

// A note whose lines have all gone: the header goes with them and nothing is invoiced.
void TestGeneraFactura::notaSinLineas() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    documento(e, 7, "CG", {});
    documento(e, 8, "CG", {{"ART1", 100}});
    const FacturaGenerada r = sales::FacturaAlbaran(doc("PALBAFAC", 7, "CG"));
    QVERIFY(!r.generada);
    QVERIFY(e.avisos().contiene("Cabecera sin lineas. Salimos del proceso."));
    const QList<Fila> cab = filas("Cabece");
    QCOMPARE(cab.size(), 1);
    QCOMPARE(cab[0].s("CabNum"), QString("     8"));
    QCOMPARE(filas("EmiFac").size(), 0);
    QCOMPARE(filas("Factu").size(), 0);
    QCOMPARE(serFac(e), QString("   125"));
}

// Two workstations validate 200 notes each in one series at once: the invoice numbers are
// unique and consecutive from the counter, the counter ends past the last one, and every
// register row holds its own lines.
void TestGeneraFactura::dosPuestosValidanALaVez() {
    constexpr int kPorPuesto = 200;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        datos(e);
        for (int i = 1; i <= 2 * kPorPuesto; ++i)
            documento(e, i, "CG", {{"ART1", double(i)}, {"ART10", 10}});
    }
    const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 2000;
    QList<QProcess*> hijos;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--valida", ruta, QString::number(1 + i * kPorPuesto),
                  QString::number(kPorPuesto), QString::number(salida)});
        hijos << p;
    }
    for (QProcess* p : hijos) {
        QVERIFY(p->waitForFinished(900000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().right(2000).constData());
    }
    EmpresaMotor e(ruta);
    const int n = 2 * kPorPuesto;
    const QList<Fila> registro = filas("Factu", "C");
    QCOMPARE(registro.size(), n);
    QSet<int> numeros;
    for (const Fila& f : registro) {
        const int numero = f.s("FacNum").trimmed().toInt();
        numeros.insert(numero);
        // The register row equals the lines that carry its number.
        const auto lineas = e.consulta("SELECT SUM(HisImp) AS s, MIN(HisDoc2) AS a, "
                                       "MAX(HisDoc2) AS b FROM Histo WHERE HisDoc3 = ?",
                                       {f.s("FacNum")});
        QCOMPARE(lineas[0].value("a").toString(), lineas[0].value("b").toString());
        QCOMPARE(f.d("FacBru"), lineas[0].value("s").toDouble());
    }
    QCOMPARE(numeros.size(), n);
    for (int i = 125; i < 125 + n; ++i)
        QVERIFY2(numeros.contains(i), qPrintable(QString::number(i)));
    QCOMPARE(serFac(e).trimmed().toInt(), 125 + n);
    QCOMPARE(e.consulta("SELECT COUNT(*) AS n FROM Cabece WHERE CabEst = 'Z'")[0]
                 .value("n").toInt(), n);
    QCOMPARE(iva(e, "10", "IvaBasI"), 10.0 * n);
}

// A workstation killed at any moment of a run of validations leaves each note either open with
// nothing of its invoice, or invoiced with all of it; the VAT book is the sum of the register.
void TestGeneraFactura::matarAlValidar() {
    constexpr int kNotas = 120;
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        datos(e);
        for (int i = 1; i <= kNotas; ++i)
            documento(e, i, "CG", {{"ART1", 10.0 * i}, {"ART10", 5}, {"", 0, "3"}},
                      {{"CabPag", "P3"}});
    }
    // How long the whole run takes, from a copy validated to the end.
    qint64 duracionMs = 0;
    {
        QTemporaryDir copia;
        QVERIFY(QFile::copy(ruta, copia.filePath("gesvornw.mdb")));
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {"--valida", copia.filePath("gesvornw.mdb"), "1", QString::number(kNotas), "0"});
        QVERIFY(p.waitForReadyRead(30000));
        QElapsedTimer t;
        t.start();
        QVERIFY(p.waitForFinished(300000));
        QCOMPARE(p.exitCode(), 0);
        duracionMs = qMax<qint64>(50, t.elapsed());
    }
    int vistas = 0, todas = 0, ninguna = 0;
    for (int intento = 0; intento < 10; ++intento) {
        QTemporaryDir copia;
        const QString rutaCopia = copia.filePath("gesvornw.mdb");
        QVERIFY(QFile::copy(ruta, rutaCopia));
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {"--valida", rutaCopia, "1", QString::number(kNotas), "0"});
        QVERIFY(p.waitForReadyRead(30000));
        // Somewhere from the first validation to just after the last one.
        QThread::msleep(QRandomGenerator::global()->bounded(int(duracionMs * 11 / 10)));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));
        EmpresaMotor e(rutaCopia);
        int facturadas = 0;
        double bases21 = 0, bases10 = 0;
        for (int i = 1; i <= kNotas; ++i) {
            const QString num = engine::FormateaNumero(i);
            const auto cab = e.consulta("SELECT CabEst, CabFac FROM Cabece WHERE CabNum = ?", {num});
            QCOMPARE(cab.size(), 1);
            const auto emi = e.consulta("SELECT EmiEst, EmiFac FROM EmiFac WHERE EmiAlb = ?", {num});
            const auto lin = e.consulta("SELECT HisEst, HisDoc3 FROM Histo WHERE HisDoc2 = ?", {num});
            if (cab[0].value("CabEst").toString() == "A") {
                QCOMPARE(emi.size(), 0);
                for (const auto& l : lin) QCOMPARE(l.value("HisEst").toString(), QString("A"));
                continue;
            }
            ++facturadas;
            QCOMPARE(cab[0].value("CabEst").toString(), QString("Z"));
            const QString fac = cab[0].value("CabFac").toString();
            QCOMPARE(emi.size(), 1);
            QCOMPARE(emi[0].value("EmiEst").toString(), QString("Z"));
            QCOMPARE(emi[0].value("EmiFac").toString(), fac);
            for (const auto& l : lin) QCOMPARE(l.value("HisDoc3").toString(), fac);
            const auto reg = e.consulta("SELECT FacBas1, FacBas2 FROM Factu WHERE FacTip = 'C' "
                                        "AND FacNum = ?", {fac});
            QCOMPARE(reg.size(), 1);
            QCOMPARE(e.consulta("SELECT COUNT(*) AS n FROM Cobros WHERE CobFac = ?", {fac})[0]
                         .value("n").toInt(), 3);
            bases21 += reg[0].value("FacBas1").toDouble();
            bases10 += reg[0].value("FacBas2").toDouble();
        }
        QCOMPARE(iva(e, "21", "IvaBasI"), bases21);
        QCOMPARE(iva(e, "10", "IvaBasI"), bases10);
        QCOMPARE(serFac(e).trimmed().toInt(),
                 125 + facturadas);
        vistas += facturadas;
        todas += facturadas == kNotas;
        ninguna += facturadas == 0;
    }
    qInfo() << "run of" << kNotas << "validations takes" << duracionMs << "ms; invoiced over the"
            << "kills:" << vistas << "(runs killed before any:" << ninguna << ", after all:"
            << todas << ")";
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 6 && QByteArray(argv[1]) == "--valida")
        return hijoValida(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                          QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toLongLong());
    TestGeneraFactura t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_generafactura.moc"
