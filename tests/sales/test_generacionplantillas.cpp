// Template runs into delivery notes and direct invoices: the header filters, numbering of both
// kinds (counter, highest + 1, freed invoice numbers, a number given back by a header that
// yields nothing), packages, stock incidents and how they are kept apart from the process
// registry, blocked customers, the invoice register with the surcharge regime and cash on
// delivery, the print buffer of one run; two workstations on one series, and a workstation
// killed in the middle of a run.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "reports/Informe.h"
#include "reports/PeticionInforme.h"
#include "sales/GeneracionPlantillas.h"
#include "shell/RegistroProcesos.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace sales;

namespace {

QString num(int n) { return engine::FormateaNumero(n); }

// Series A (delivery-note counter 15, invoice counter 1, with VAT); customers 10, 20, 30
// (general regime), 40 (blocked), 50 (surcharge regime, carrier T1, cash on delivery);
// articles ART1 (half a package per unit, family F1) and ART2 (2 units in a stock-controlled
// warehouse). Template T1: customers 10, 20, 30 and 25 (control code "X"), lines of 3 and 5
// units of ART1. T2 (customer 20): 5 units of ART2 and 1 of ART1. T3: customers 40 and 50.
void datos(EmpresaMotor& e) {
    e.alta("Series", {{"SerCod", "A"}, {"SerAlb", num(15)}, {"SerFac", num(1)}, {"SerRec", num(1)},
                      {"SerIva", 1}, {"SerRF", "N"}});
    for (const char* c : {"10", "20", "30"})
        e.alta("Clientes", {{"CliCriterio", "N"}, {"CliCod", c}, {"CliIva", "G"}, {"CliCta", QString("4300") + c},
                            {"CliPag", "3P"}, {"CliSEPA", "CORE"}, {"CliPais", "N"}});
    e.alta("Clientes", {{"CliPais", "N"}, {"CliCriterio", "N"}, {"CliCod", "40"}, {"CliIva", "G"}, {"CliBlo", true},
                        {"CliBloObs", "IMPAGADOS"}, {"CliPag", "3P"}});
    e.alta("Clientes", {{"CliCriterio", "N"}, {"CliCod", "50"}, {"CliIva", "R"}, {"CliTra", "T1"}, {"CliPag", "CONTRA"},
                        {"CliCta", "43000050"}, {"CliSEPA", "CORE"}, {"CliPais", "N"}});
    e.alta("Pagos", {{"PagCod", "3P"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 1.0}, {"PagInt", 30.0}, {"PagDes", 30.0}});
    e.alta("Pagos", {{"PagCod", "CONTRA"}, {"PagTip", "1"}, {"PagEmi", "S"}, {"PagMes", "M"},
                     {"PagVto", 1.0}, {"PagInt", 0.0}, {"PagDes", 0.0}});
    e.alta("Traspo", {{"TrasCod", "T1"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamCta", "70000001"}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Articulo", {{"ArtCod", "ART1"}, {"ArtIva", "21"}, {"ArtBul", 0.5}, {"ArtFam", "F1"}});
    e.alta("Articulo", {{"ArtCod", "ART2"}, {"ArtIva", "21"}, {"ArtFam", "F1"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART1"}, {"AlmSAct", 100000.0}, {"AlmSer", "N"},
                       {"AlmCon", true}, {"AlmPreM", 2.0}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART2"}, {"AlmSAct", 2.0}, {"AlmSer", "N"},
                       {"AlmCon", true}});
    const auto cabecera = [&](const char* plan, const char* cli, const char* con = "") {
        e.alta("PlanCab", {{"PCCod", plan}, {"PCCli", cli}, {"PCCon", con}});
    };
    const auto linea = [&](const char* plan, const char* art, double can, double pre) {
        e.alta("PlanLin", {{"PLCod", plan}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", art},
                           {"PLDes", QString("LINEA ") + art}, {"PLCan", can}, {"PLPre", pre}});
    };
    for (const char* c : {"10", "20", "30"})
        cabecera("T1", c);
    cabecera("T1", "25", "X");
    linea("T1", "ART1", 3, 10);
    linea("T1", "ART1", 5, 4);
    cabecera("T2", "20");
    linea("T2", "ART2", 5, 7);
    linea("T2", "ART1", 1, 10);
    cabecera("T3", "40");
    cabecera("T3", "50");
    linea("T3", "ART1", 10, 10);
}

OpcionesPlantilla opciones(const char* p1, const char* p2, const char* c1 = "10",
                           const char* c2 = "99") {
    OpcionesPlantilla o;
    o.planti1 = p1;
    o.planti2 = p2;
    o.cliente1 = c1;
    o.cliente2 = c2;
    o.serie = "A";
    o.fecha = QDate(2024, 3, 20);
    return o;
}

struct Nota {
    QString cli, num, fac, est;
    double tot = 0, bul = 0;
};

QList<Nota> notas(EmpresaMotor& e, const char* clase = "A") {
    QList<Nota> l;
    for (const QVariantMap& r : e.consulta(
             "SELECT CabPer, CabNum, CabFac, CabEst, CabTot, CabBul FROM Cabece WHERE CabDef = ? "
             "ORDER BY IdCab",
             {clase}))
        l << Nota{r["CabPer"].toString(), r["CabNum"].toString(), r["CabFac"].toString(),
                  r["CabEst"].toString(), r["CabTot"].toDouble(), r["CabBul"].toDouble()};
    return l;
}

QString serie(EmpresaMotor& e, const char* campo) {
    return e.consulta(QString("SELECT %1 AS v FROM Series WHERE SerCod = 'A'").arg(campo))
        .value(0)
        .value("v")
        .toString();
}

} // namespace

class TestGeneracionPlantillas : public QObject {
    Q_OBJECT
private slots:
    void albaranesPorRangosYControl_data();
    void albaranesPorRangosYControl();
    void numeracionDeAlbaranes();
    void stockCorto_IncidenciasSoloDeLaEjecucion();
    void clienteBloqueadoNoGastaNumero();
    void facturas_NumerosLiberadosYDevueltos();
    void facturas_RegistroRecargoYReembolso();
    void facturas_BufferSoloDeLaEjecucion();
    void facturas_PreciosConIvaYAcumulados();
    void facturas_CadenaDeSuperioresTermina();
    void segundoPuestoEsperaLaSerie();
    void matarDuranteLaEjecucion_data();
    void matarDuranteLaEjecucion();
};

void TestGeneracionPlantillas::albaranesPorRangosYControl_data() {
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("clientes");
    QTest::newRow("20 a 30, sin control") << "20" << "30" << "" << QStringList{"20", "30"};
    QTest::newRow("todos, sin control") << "10" << "99" << "" << QStringList{"10", "20", "30"};
    QTest::newRow("control X") << "10" << "99" << "X" << QStringList{"25"};
    QTest::newRow("control x no es X") << "10" << "99" << "x " << QStringList{};
}

void TestGeneracionPlantillas::albaranesPorRangosYControl() {
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QString, control);
    QFETCH(QStringList, clientes);
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    e.alta("Clientes", {{"CliPais", "N"}, {"CliCriterio", "N"}, {"CliCod", "25"}, {"CliIva", "G"}});
    BloqueoSerie bloqueo;
    QCOMPARE(bloqueo.toma("a"), BloqueoSerie::Resultado::Tomada);
    OpcionesPlantilla o = opciones("T1", "T1");
    o.cliente1 = desde;
    o.cliente2 = hasta;
    o.control = control.trimmed() == "x" ? "x" : control;
    const ResultadoPlantillas r = GeneraAlbaranesPlantilla(o);
    const QList<Nota> n = notas(e);
    QStringList vistos;
    for (int i = 0; i < n.size(); ++i) {
        vistos << n[i].cli;
        // Consecutive numbers from the series' counter, open notes, both lines: 30 + 20.
        QCOMPARE(n[i].num, num(15 + i));
        QCOMPARE(n[i].est, QString("A"));
        QCOMPARE(n[i].tot, 50.0);
        QCOMPARE(n[i].bul, 4.0); // 1.5 -> 2 and 2.5 -> 2
    }
    QCOMPARE(vistos, clientes);
    QCOMPARE(r.documentos.size(), clientes.size());
    QCOMPARE(serie(e, "SerAlb"), num(15 + int(clientes.size())));
    // Each line is posted at once: stock leaves the warehouse, the customer's month grows.
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 100000.0 - 8 * clientes.size());
    QCOMPARE(e.filas("Histo"), 2 * int(clientes.size()));
    for (const QVariantMap& l : e.consulta("SELECT HisEst, HisDef, HisLin, HisTMov, HisFec FROM Histo"))
        QCOMPARE(l["HisEst"].toString() + l["HisDef"].toString() + l["HisLin"].toString() +
                     l["HisTMov"].toString(),
                 QString("AAALBSF"));
}

void TestGeneracionPlantillas::numeracionDeAlbaranes() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    QCOMPARE(SiguienteAlbaranPlantilla("A"), num(15));
    QVERIFY(GeneraAlbaranesPlantilla(opciones("T1", "T1", "10", "10")).documentos == QStringList{num(15)});
    QCOMPARE(serie(e, "SerAlb"), num(16));
    // From then on the highest delivery note + 1, whatever the counter says.
    e.cambia("Series", "SerCodKey", {"A"}, {{"SerAlb", num(3)}});
    QCOMPARE(SiguienteAlbaranPlantilla("A"), num(16));
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                      {"CabPer", "99"}, {"CabNum", num(40)},
                      {"CabFec", QDate(2024, 1, 1)}});
    QCOMPARE(GeneraAlbaranesPlantilla(opciones("T1", "T1", "20", "20")).documentos,
             QStringList{num(41)});
    QCOMPARE(serie(e, "SerAlb"), num(42));
    // A series that does not exist: no number, the corrupt-series message.
    QCOMPARE(SiguienteAlbaranPlantilla("ZZ"), QString());
    QVERIFY(e.avisos().contiene("Fichero de Series corrupto. Grabe de nuevo esta serie"));
    // A series whose highest note is 12: 13, six characters.
    e.alta("Series", {{"SerCod", "B"}, {"SerAlb", num(1)}, {"SerRF", "N"}});
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"}, {"CabSer", "B"},
                      {"CabPer", "10"}, {"CabNum", num(12)}, {"CabFec", QDate(2024, 1, 1)}});
    QCOMPARE(SiguienteAlbaranPlantilla("b"), QString("    13"));
}

void TestGeneracionPlantillas::stockCorto_IncidenciasSoloDeLaEjecucion() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    db::sesion().EmpresaActual = "0001";
    const ResultadoPlantillas r = GeneraAlbaranesPlantilla(opciones("T2", "T2"));
    // The ART2 line is refused; the ART1 line makes the note.
    QCOMPARE(r.documentos, QStringList{num(15)});
    QCOMPARE(notas(e).value(0).tot, 10.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART2"}, "AlmSAct"), 2.0);
    const QString texto = "Plantilla: T2 Cliente: 20 Almacen: A1 Articulo: ART2 *** No hay stock en almacen ***";
    QCOMPARE(IncidenciasEjecucion(r.ejecucion), QStringList{texto});
    QCOMPARE(r.incidencias, 1);
    // The listing prints the whole text, longer than one field of the row.
    reports::PeticionInforme pi;
    pi.ArchivoInforme = QStringLiteral(APP_SOURCE_DIR "/data/Reports/LisErr.rpt");
    pi.ArchivoDatos = e.ruta();
    pi.FormulaSeleccion = FormulaIncidencias("PRUEBAS", r.ejecucion);
    const report::Document listado = reports::construyeInforme(pi, true);
    QCOMPARE(listado.recordCount, 1);
    QVERIFY2(listado.plainText().simplified().contains(texto), qPrintable(listado.plainText()));

    // A second run lists only its own incidents; the first run's stay until they are printed.
    const ResultadoPlantillas r2 = GeneraAlbaranesPlantilla(opciones("T2", "T2"));
    QCOMPARE(IncidenciasEjecucion(r2.ejecucion), QStringList{texto});
    QCOMPARE(IncidenciasEjecucion(r.ejecucion).size(), 1);
    QVERIFY(FormulaIncidencias("PRUEBAS", r2.ejecucion).contains("'" + r2.ejecucion + "'"));
    BorraIncidencias(r.ejecucion);
    QVERIFY(IncidenciasEjecucion(r.ejecucion).isEmpty());
    QCOMPARE(IncidenciasEjecucion(r2.ejecucion).size(), 1);

    // Another user's process registry never sees the incident rows as a running process.
    db::sesion().UsuarioActual = "OTRO";
    shell::PeticionRegistro p;
    p.proceso = "ACTUALIZACION DE FACTURAS";
    p.programa = "PACTUALI";
    p.usuario = "OTRO";
    const shell::ResultadoRegistro reg = shell::controlaProceso(engine::baseEmpresa(), p, {});
    QVERIFY2(reg.admitido && !reg.conflicto, qPrintable(reg.conflicto ? reg.conflicto->tex : reg.error));
}

void TestGeneracionPlantillas::clienteBloqueadoNoGastaNumero() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    for (bool facturas : {false, true}) {
        OpcionesPlantilla o = opciones("T3", "T3", "40", "40");
        e.avisos().limpia();
        const ResultadoPlantillas r =
            facturas ? GeneraFacturasPlantilla(o) : GeneraAlbaranesPlantilla(o);
        QVERIFY(r.documentos.isEmpty());
        QVERIFY2(e.avisos().contiene(QString("CLIENTE 40 BLOQUEADO IMPAGADOS NO SE GENERARAN SUS ") +
                                     (facturas ? "FACTURAS" : "ALBARANES")),
                 qPrintable(e.avisos().textos().join("|")));
        QCOMPARE(e.avisos().lista().value(0).estilo & 0x70, engine::Estilo::Critico);
    }
    QCOMPARE(e.filas("Cabece"), 0);
    QCOMPARE(serie(e, "SerAlb"), num(15));
    QCOMPARE(serie(e, "SerFac"), num(1));
}

void TestGeneracionPlantillas::facturas_NumerosLiberadosYDevueltos() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    e.cambia("Series", "SerCodKey", {"A"}, {{"SerFac", num(20)}});
    const auto libre = [&](int n, const char* cli, const char* est) {
        e.alta("Factu", {{"FacTip", "A"}, {"FacSer", "A"}, {"FacNum", num(n)}, {"FacCli", cli},
                         {"FacEst", est}, {"FacPro", ""}});
    };
    libre(3, "99", "R"); // reserved for another customer: never taken
    libre(4, "10", "");  // free for anyone
    libre(5, "30", "R"); // reserved for 30
    QCOMPARE(FacturaLibrePlantilla("A", "A", "30"), num(5));
    QCOMPARE(FacturaLibrePlantilla("A", "A", "20"), num(4));
    // T2's customer 20 yields a note whatever; T1 for 20 and 30: 20 takes the unreserved 4, 30
    // its own 5; the next invoice the counter.
    ResultadoPlantillas r = GeneraFacturasPlantilla(opciones("T1", "T1", "20", "30"));
    QCOMPARE(r.documentos, (QStringList{num(4), num(5)}));
    QCOMPARE(e.consulta("SELECT FacNum FROM Factu WHERE FacTip = 'A'").size(), 1);
    QCOMPARE(e.consulta("SELECT FacNum FROM Factu WHERE FacTip = 'A'").value(0).value("FacNum").toString(), num(3));
    QCOMPARE(serie(e, "SerFac"), num(20));

    // A header whose lines are all refused consumes nothing: the next header takes the number.
    e.alta("PlanCab", {{"PCCod", "T0"}, {"PCCli", "10"}});
    e.alta("PlanLin", {{"PLCod", "T0"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "NOHAY"}, {"PLCan", 1.0}});
    r = GeneraFacturasPlantilla(opciones("T0", "T1", "10", "10"));
    QCOMPARE(r.documentos, QStringList{num(20)});
    QCOMPARE(serie(e, "SerFac"), num(21));
    QCOMPARE(IncidenciasEjecucion(r.ejecucion),
             QStringList{"Plantilla: T0 Cliente: 10 Articulo: NOHAY *** No existe el artículo ***"});
    // Headers, lines and register rows all carry the invoice number.
    for (const Nota& n : notas(e, "F")) {
        QCOMPARE(n.fac, n.num);
        QCOMPARE(n.est, QString("Z"));
    }
    QCOMPARE(e.consulta("SELECT COUNT(*) AS n FROM Histo WHERE HisEst = 'Z' AND HisDoc3 = HisDoc2 "
                        "AND HisLin = 'FAC' AND HisDef = 'F'").value(0).value("n").toInt(), 6);
    QCOMPARE(e.consulta("SELECT COUNT(*) AS n FROM Factu WHERE FacTip = 'C' AND FacPro = 'F' AND "
                        "FacEst = 'Z' AND FacCob = 'I'").value(0).value("n").toInt(), 3);
}

void TestGeneracionPlantillas::facturas_RegistroRecargoYReembolso() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    const ResultadoPlantillas r = GeneraFacturasPlantilla(opciones("T3", "T3", "50", "50"));
    QCOMPARE(r.documentos, QStringList{num(1)});
    // 10 units at 10: base 100, VAT 21, surcharge 5.2 — the VAT quota counts under "R" too.
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), 100.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoI"), 21.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasR"), 100.0);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaCuoR"), 5.2);
    const QVariantMap c = e.consulta("SELECT * FROM Factu WHERE FacTip = 'C'").value(0);
    QCOMPARE(c["FacNet"].toDouble(), 126.2);
    QCOMPARE(c["FacPag"].toString(), QString("CONTRA"));
    QCOMPARE(c["FacCta"].toString(), QString("43000050"));
    // Cash on delivery: the carrier's column of March (month + 6) grows by the net.
    QCOMPARE(e.campo("Traspo", "TrasCodKey", {"T1"}, 6 + 3), 126.2);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"50"}, "CliRie3A"), 126.2);
    QCOMPARE(e.consulta("SELECT * FROM Cobros").size(), 1);
    QCOMPARE(e.consulta("SELECT * FROM Factu WHERE FacTip = 'F' AND FacCta = '70000001'").size(), 1);
}

// An invoice whose warehouse row keeps its prices with VAT: the register takes the line net of
// it, while the same rows take the lines' postings (stock, units and sales of the month) and
// the customer's pending risk, each written once in the invoice's transaction.
void TestGeneracionPlantillas::facturas_PreciosConIvaYAcumulados() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    e.alta("Articulo", {{"ArtCod", "ART3"}, {"ArtIva", "21"}, {"ArtFam", "F1"}});
    e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART3"}, {"AlmSAct", 50.0}, {"AlmSer", "N"},
                       {"AlmCon", true}, {"AlmPreM", 3.0}, {"AlmIva", 1}});
    e.alta("PlanCab", {{"PCCod", "T4"}, {"PCCli", "10"}});
    e.alta("PlanLin", {{"PLCod", "T4"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "ART3"},
                       {"PLDes", "CON IVA"}, {"PLCan", 2.0}, {"PLPre", 60.5}});
    e.alta("PlanLin", {{"PLCod", "T4"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "ART1"},
                       {"PLDes", "SIN IVA"}, {"PLCan", 1.0}, {"PLPre", 10.0}});
    const ResultadoPlantillas r = GeneraFacturasPlantilla(opciones("T4", "T4", "10", "10"));
    QCOMPARE(r.documentos, QStringList{num(1)});
    // 121 with VAT is 100 net, plus 10 without: base 110, VAT 23.1.
    const QVariantMap c = e.consulta("SELECT * FROM Factu WHERE FacTip = 'C'").value(0);
    QCOMPARE(c["FacBas1"].toDouble(), 110.0);
    QCOMPARE(c["FacNet"].toDouble(), 133.1);
    QCOMPARE(e.campo("Iva", "IvaCodKey", {"21"}, "IvaBasI"), 110.0);
    // The print row's totals take the same net line (its flag answered from the row the
    // invoice held in memory).
    const QList<QVariantMap> aux =
        e.consulta("SELECT AuxBas1, AuxNet FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    QCOMPARE(aux.size(), 1);
    QCOMPARE(aux[0]["AuxBas1"].toDouble(), 110.0);
    QCOMPARE(aux[0]["AuxNet"].toDouble(), 133.1);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART3"}, "AlmSAct"), 48.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART3"}, "AlmUS3"), 2.0);
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 99999.0);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"10"}, "CliRie3A"), 133.1);
    QCOMPARE(e.campo("Clientes", "CliCodKey", {"10"}, "CliVen3"), 110.0); // sales net of VAT
    QCOMPARE(e.consulta("SELECT COUNT(*) AS n FROM Histo WHERE HisEst = 'Z' AND HisDoc3 = ? "
                        "AND HisDef = 'F'", {num(1)}).value(0).value("n").toInt(), 2);
}

void TestGeneracionPlantillas::facturas_BufferSoloDeLaEjecucion() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    QCOMPARE(GeneraFacturasPlantilla(opciones("T1", "T1", "10", "20")).documentos.size(), 2);
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size(), 2);
    // A delivery-note run leaves the print buffer alone; the next invoice run empties it first.
    QCOMPARE(GeneraAlbaranesPlantilla(opciones("T1", "T1", "30", "30")).documentos.size(), 1);
    QCOMPARE(e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS'").size(), 2);
    QCOMPARE(GeneraFacturasPlantilla(opciones("T1", "T1", "30", "30")).documentos, QStringList{num(3)});
    const QList<QVariantMap> aux = e.consulta("SELECT AuxFac, AuxNet FROM CabAux WHERE AuxUsu = 'PRUEBAS'");
    QCOMPARE(aux.size(), 1);
    QCOMPARE(aux[0]["AuxFac"].toString(), num(3));
    QCOMPARE(aux[0]["AuxNet"].toDouble(), 60.5);
}

void TestGeneracionPlantillas::facturas_CadenaDeSuperioresTermina() {
    EmpresaMotor e;
    ScriptedMsgBox cajas;
    datos(e);
    // AG's superior SU names AG again; AX's superior does not exist.
    e.alta("Agentes", {{"AgeCod", "AG"}, {"AgeSup", "SU"}, {"AgeCSup", 2.0}, {"AgeTVen", "L"}});
    e.alta("Agentes", {{"AgeCod", "SU"}, {"AgeSup", "AG"}, {"AgeCSup", 1.0}, {"AgeTVen", "L"}});
    e.alta("Agentes", {{"AgeCod", "AX"}, {"AgeSup", "NOHAY"}, {"AgeCSup", 3.0}, {"AgeTVen", "L"}});
    e.cambia("Clientes", "CliCodKey", {"10"}, {{"CliAge", "AG"}});
    e.cambia("Clientes", "CliCodKey", {"20"}, {{"CliAge", "AX"}});
    e.cambia("PlanLin", "PlanLinKey", {"T1", 1}, {{"PLCom", 5.0}});
    OpcionesPlantilla o = opciones("T1", "T1", "10", "20");
    o.calculaComisiones = false; // the template's commission
    QCOMPARE(GeneraFacturasPlantilla(o).documentos.size(), 2);
    QStringList liquidados;
    for (const QVariantMap& l : e.consulta("SELECT LiqAge, LiqASup, LiqFac FROM Liquida ORDER BY IdLiq"))
        liquidados << l["LiqFac"].toString().trimmed() + ":" + l["LiqAge"].toString();
    // Each agent once per invoice: the chain stops where it comes back or where it breaks.
    QCOMPARE(liquidados, (QStringList{"1:AG", "1:SU", "2:AX"}));
}

namespace {

int hijoBloqueo(const QString& ruta) {
    EmpresaMotor e(ruta);
    ScriptedMsgBox cajas;
    BloqueoSerie b;
    if (b.toma("A") != BloqueoSerie::Resultado::Tomada) return 2;
    QTextStream(stdout) << "listo" << Qt::endl;
    // Held until the other workstation has met it (or its end of the pipe is gone).
    QFile entrada;
    if (entrada.open(stdin, QIODevice::ReadOnly)) entrada.readLine();
    return 0;
}

int hijoEjecucion(const QString& ruta, bool facturas) {
    EmpresaMotor e(ruta);
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbRetry; });
    BloqueoSerie b;
    if (b.toma("A") != BloqueoSerie::Resultado::Tomada) return 2;
    QTextStream(stdout) << "listo" << Qt::endl;
    if (facturas)
        GeneraFacturasPlantilla(opciones("T9", "T9", "0", "zzz"));
    else
        GeneraAlbaranesPlantilla(opciones("T9", "T9", "0", "zzz"));
    return 0;
}

} // namespace

void TestGeneracionPlantillas::segundoPuestoEsperaLaSerie() {
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    {
        EmpresaMotor e(ruta);
        datos(e);
    }
    QProcess hijo;
    hijo.start(QCoreApplication::applicationFilePath(), {"--bloqueo", ruta});
    QVERIFY(hijo.waitForReadyRead(30000));
    EmpresaMotor e(ruta);
    ScriptedMsgBox cajas;
    BloqueoSerie b;
    QCOMPARE(b.toma("A"), BloqueoSerie::Resultado::Bloqueada);
    QVERIFY(e.avisos().contiene(engine::kMensajeBloqueo));
    QVERIFY(!b.tomada());
    hijo.write("suelta\n");
    hijo.closeWriteChannel();
    QVERIFY(hijo.waitForFinished(30000));
    QCOMPARE(hijo.exitCode(), 0);
    QCOMPARE(b.toma("A"), BloqueoSerie::Resultado::Tomada);
    QCOMPARE(b.toma("NO"), BloqueoSerie::Resultado::NoExiste);
    QVERIFY(e.avisos().contiene("Registro de series ha sido suprimido por otro usuario"));
}

void TestGeneracionPlantillas::matarDuranteLaEjecucion_data() {
    QTest::addColumn<bool>("facturas");
    QTest::newRow("albaranes") << false;
    QTest::newRow("facturas") << true;
}

void TestGeneracionPlantillas::matarDuranteLaEjecucion() {
    QFETCH(bool, facturas);
    const QString clase = facturas ? "F" : "A";
    QTemporaryDir dir;
    const QString ruta = dir.filePath("gesvornw.mdb");
    constexpr int kCabeceras = 3000;
    {
        EmpresaMotor e(ruta);
        datos(e);
        dao::Transaction t(engine::baseEmpresa());
        for (int i = 0; i < kCabeceras; ++i)
            e.alta("PlanCab", {{"PCCod", "T9"}, {"PCCli", i % 2 ? "10" : "20"}});
        for (int i = 0; i < 5; ++i)
            e.alta("PlanLin", {{"PLCod", "T9"}, {"PLTLin", "1"}, {"PLAlm", "A1"}, {"PLRef", "ART1"},
                               {"PLCan", 1.0 + i}, {"PLPre", 2.0}});
        t.commit();
    }
    for (int intento = 0; intento < 3; ++intento) {
        QProcess hijo;
        hijo.start(QCoreApplication::applicationFilePath(),
                   {"--ejecucion", ruta, facturas ? "F" : "A"});
        QVERIFY(hijo.waitForReadyRead(30000));
        QThread::msleep(50 + QRandomGenerator::global()->bounded(400));
        ::kill(pid_t(hijo.processId()), SIGKILL);
        QVERIFY(hijo.waitForFinished(30000));

        // The database opens, and holds whole documents only, each with its own number.
        EmpresaMotor e(ruta);
        const QList<QVariantMap> cab = e.consulta(
            "SELECT CabNum, CabTot, CabPer, (SELECT COUNT(*) FROM Histo h WHERE h.HisDoc2 = "
            "c.CabNum AND h.HisSer = c.CabSer AND h.HisDef = c.CabDef) AS lineas, (SELECT "
            "SUM(HisImp) FROM Histo h WHERE h.HisDoc2 = c.CabNum AND h.HisSer = c.CabSer AND "
            "h.HisDef = c.CabDef) AS suma, (SELECT COUNT(*) FROM Factu f WHERE f.FacTip = 'C' AND "
            "f.FacNum = c.CabNum) AS registro, (SELECT COUNT(*) FROM Cobros k WHERE k.CobFac = "
            "c.CabNum) AS cobros FROM Cabece c WHERE CabDef = ?",
            {clase});
        QSet<QString> numeros;
        for (const QVariantMap& c : cab) {
            QCOMPARE(c["lineas"].toInt(), 5);
            QCOMPARE(c["suma"].toDouble(), c["CabTot"].toDouble());
            // An invoice has its register row and its collection, or it is not there at all.
            QCOMPARE(c["registro"].toInt(), facturas ? 1 : 0);
            QCOMPARE(c["cobros"].toInt(), facturas ? 1 : 0);
            QVERIFY(!numeros.contains(c["CabNum"].toString()));
            numeros.insert(c["CabNum"].toString());
        }
        QCOMPARE(e.filas("Histo"), 5 * int(cab.size()));
        QCOMPARE(e.consulta("SELECT * FROM Factu WHERE FacTip = 'C'").size(), facturas ? int(cab.size()) : 0);
        // Stock moved by exactly the lines stored; the counter is past every number.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 100000.0 - 15.0 * cab.size());
        if (!cab.isEmpty())
            QCOMPARE(engine::ValorNumero(serie(e, facturas ? "SerFac" : "SerAlb")),
                     qint64((facturas ? 1 : 15) + cab.size()));
        qInfo() << "killed after" << cab.size() << (facturas ? "invoices" : "delivery notes");
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--bloqueo") return hijoBloqueo(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && QByteArray(argv[1]) == "--ejecucion")
        return hijoEjecucion(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "F");
    TestGeneracionPlantillas t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_generacionplantillas.moc"
