// The order, quote and proforma editors typed as a user types them: Enter from box to box on a
// company whose code tables are filled (warehouses NomAlm, references NomRef, withholdings),
// through tables of cases: the number entry and the series counters, the customer's terms
// taken by a new document, the line postings of each kind (pending to serve and order risk
// for orders, reserved quantity for quotes and proformas), a line changed and deleted, the
// packages, the whole deletion, and the proforma's withholding stored and reloaded.

#include <QtTest>

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include "db/Sesion.h"
#include "engine/Numeracion.h"
#include "platform/db/Database.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "sales/FAlba.h"
#include "sales/FPedCli.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

// A master window of another library: it records the codes it was opened with.
class Maestro : public forms::DialogBase {
public:
    explicit Maestro(const QString& nombre) : forms::DialogBase(nombre) {
        aperturas.append(nombre + ':' + db::sesion().CodigoPasado + '/' +
                         db::sesion().CodigoPasado2);
        QTimer::singleShot(0, this, [this] { descargar(); });
    }
    static inline QStringList aperturas;
};

const QDate kApertura(2020, 1, 1);

void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.UsuarioActual = "PRUEBAS";
    // ART1 (12 per package), ART2 (with serial numbers, 1 per package) and ART3 (no packages)
    // are held in A1; ART4 in the service store S1.
    for (auto [alm, art, mat, bultos, stock, venta, coste, servicio] :
         {std::tuple{"A1", "ART1", 0, 12.0, 100.0, 10.0, 8.0, "N"},
          {"A1", "ART2", 1, 1.0, 50.0, 20.0, 15.0, "N"},
          {"A1", "ART3", 0, 0.0, 40.0, 30.0, 25.0, "N"},
          {"S1", "ART4", 0, 0.0, 0.0, 50.0, 0.0, "S"}}) {
        e.alta("Articulo", {{"ArtCod", art},
                            {"ArtCod2", QString("84100000") + QString(art).back() + "0000"},
                            {"ArtNom", QString("ARTICULO ") + art},
                            {"ArtIva", "NOR"},
                            {"ArtFam", "F1"},
                            {"ArtBul", bultos},
                            {"ArtMat", mat}});
        e.alta("Almacen", {{"AlmCod", alm},
                           {"AlmArt", art},
                           {"AlmSer", servicio},
                           {"AlmCon", 1},
                           {"AlmSAct", stock},
                           {"AlmPreV", venta},
                           {"AlmPreM", coste},
                           {"AlmPreU", coste},
                           {"AlmUbi", QString("PASILLO ") + art}});
        e.alta("Histo", {{"HisTip", "I"}, {"HisEst", "A"}, {"HisDef", "A"}, {"HisLin", "INI"},
                         {"HisTMov", "A "}, {"HisTLin", "1"}, {"HisAlm", alm}, {"HisRef", art},
                         {"HisFec", kApertura}, {"HisFec2", kApertura}, {"HisCan", stock}});
    }
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERIA"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    e.alta("Agentes", {{"AgeCod", "AG1"}, {"AgeNom", "AGENTE UNO"}, {"AgeCom", 0.0}});
    e.alta("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "TARIFA UNO"}});
    e.alta("Pagos", {{"PagCod", "P30"}, {"PagNom", "30 DIAS"}});
    const auto cliente = [&](const char* cod, const char* fac, bool bloqueado, const char* obs) {
        e.alta("Clientes", {{"CliCod", cod},
                            {"CliNom", QString("CLIENTE ") + cod},
                            {"CliDni", "B12345678"},
                            {"CliIva", "G"},
                            {"CliZon", "Z1"},
                            {"CliFac", fac},
                            {"CliAge", "AG1"},
                            {"CliTar", "T1"},
                            {"CliPag", "P30"},
                            {"CliDto2", 3.0},
                            {"CliBlo", bloqueado},
                            {"CliBloObs", obs},
                            {"CliPais", "E"},
                            {"CliCriterio", "N"}});
    };
    cliente("C1", "F", false, "");
    cliente("C2", "A", false, "");
    cliente("C3", "F", true, "");
    e.alta("Series", {{"SerCod", "A"},
                      {"SerNom", "SERIE A"},
                      {"SerAlb", "    12"},
                      {"SerFac", "    20"},
                      {"SerPCli", "    15"},
                      {"SerPres", "    15"},
                      {"SerProf", "    15"},
                      {"SerRF", "N"}});
    for (const char* almacen : {"A1", "A2", "S1"})
        e.alta("NomAlm", {{"NAlmCod", almacen}, {"NAlmNom", QString("ALMACEN ") + almacen}});
    for (const char* ref : {"R1", "R2"})
        e.alta("NomRef", {{"NRefCod", ref}, {"NRefNom", QString("REFERENCIA ") + ref}});
    e.alta("Rete", {{"ReteCod", "IRPF15"}, {"RetePor", 15.0}, {"ReteNom", "PROFESIONALES"}});
}

void cierraVentanas() {
    for (forms::FormBase* f : forms::formulariosAbiertos())
        f->descargar();
    QCoreApplication::processEvents();
}

bool en(const FormDriver& d, const char* caja) {
    if (d.foco() == QLatin1String(caja)) return true;
    qWarning("the entry is in %s, not in %s", qPrintable(d.foco()), caja);
    return false;
}

void intro(FormDriver& d, const QString& texto) {
    d.teclea(texto);
    d.pulsa(Qt::Key_Return);
}

// What differs between the three windows for the tests.
struct Clase {
    const char* ventana;
    const char* def;      // CabDef
    const char* lin;      // HisLin
    const char* mov;      // HisTMov
    const char* contador; // the series counter
    bool pedido;          // order postings (pending to serve, risk); else reserved quantity
};

const Clase kClases[] = {{"FPedCli", "P", "PCL", "PC", "SerPCli", true},
                         {"FPresu", "N", "PRE", "PR", "SerPres", false},
                         {"FProFor", "E", "PRO", "FP", "SerProf", false}};

const Clase& clase(const QString& ventana) {
    for (const Clase& c : kClases)
        if (ventana == QLatin1String(c.ventana)) return c;
    return kClases[0];
}

// Series, customer and number typed box after box; an empty number takes the counter.
void claves(FormDriver& d, const QString& cliente, const QString& numero = {}) {
    QVERIFY(en(d, "CabSer"));
    intro(d, "A");
    QVERIFY(en(d, "CabPer"));
    intro(d, cliente);
    QVERIFY(en(d, "CabNum"));
    intro(d, numero);
}

// From the header's last box (reached by name) to a new line.
void aLineas(FormDriver& d) {
    d.pulsaEn("CabTex", Qt::Key_Return);
    QVERIFY(en(d, "dbgHisto"));
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisTLin"));
}

// One article line typed from its kind box to its commit by the commercial reference.
QStringList articulo(const QString& alm, const QString& art, const QString& cantidad,
                     const QString& precio = {}) {
    return {"1", alm, art, "", cantidad, precio, "", "", ""};
}

void teclea(FormDriver& d, const QStringList& pasos) {
    for (const QString& p : pasos) {
        if (p == "<Esc>") d.pulsa(Qt::Key_Escape);
        else if (p == "<Up>") d.pulsa(Qt::Key_Up);
        else if (p == "<Enter>") d.pulsa(Qt::Key_Return);
        else if (p == "<Borrar>") d.pulsaBoton("Toolbar1", "Borrar");
        else intro(d, p);
    }
}

double almacen(EmpresaMotor& e, const char* campo, const char* art = "ART1",
               const char* alm = "A1") {
    return e.campo("Almacen", "AlmCodKey", {alm, art}, campo);
}

double riesgo(EmpresaMotor& e) {
    return e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie1A");
}

QList<QVariantMap> lineasGuardadas(EmpresaMotor& e) {
    return e.consulta("SELECT HisTLin, HisLin, HisDef, HisTMov, HisEst, HisAlm, HisRef, HisCan, "
                      "HisImp, HisIva, HisRec FROM Histo WHERE HisLin <> 'INI' ORDER BY IdHis");
}

QColor fondoDeFila(forms::Rejilla* g, int fila) {
    return g->model()->data(g->model()->index(fila, g->indiceColumna("EtiMemo")), Qt::BackgroundRole)
        .value<QBrush>()
        .color();
}

// A line of `art` in A1 for the panels.
void movimiento(EmpresaMotor& e, const char* tip, const char* lin, const char* mov, const char* per,
                const char* art, const char* mat, const QDate& fecha, double precio = 0) {
    e.alta("Histo", {{"HisTip", tip}, {"HisLin", lin}, {"HisTMov", mov}, {"HisPer", per},
                     {"HisAlm", "A1"}, {"HisRef", art}, {"HisTLin", "1"}, {"HisMat", mat},
                     {"HisCan", 1.0}, {"HisPre", precio}, {"HisFec", fecha}, {"HisFec2", fecha}});
}

} // namespace

class TestFPedCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        sales::registraFormularios();
        for (const char* nombre : {"FAlma", "FArti", "FichNom", "FEntrada", "FClien", "FSeries"})
            forms::registraFormulario(nombre, [nombre] { return new Maestro(nombre); });
    }

    void init() {
        Maestro::aperturas.clear();
        db::sesion().ProgramaActivo.clear();
    }

    void ventanas_data() {
        QTest::addColumn<QString>("ventana");
        for (const Clase& c : kClases)
            QTest::newRow(c.ventana) << QString(c.ventana);
    }

    // The number box: digits right-aligned in six, 0 refused, another customer's number
    // refused with the counter selected; a new number below the counter leaves it, one above
    // raises it; the customer's terms taken by a new document.
    void numeros_data() { ventanas_data(); }
    void numeros() {
        QFETCH(QString, ventana);
        const Clase& k = clase(ventana);
        EmpresaMotor e;
        datos(e);
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", k.def}, {"CabEst", "P"}, {"CabSer", "A"},
                          {"CabPer", "C2"}, {"CabNum", engine::FormateaNumero(7)},
                          {"CabFec", QDate::currentDate()}, {"CabPre", QDate::currentDate()}});
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        QVERIFY(en(d, "CabSer"));
        intro(d, "A");
        intro(d, "C1");
        QVERIFY(en(d, "CabNum"));
        QCOMPARE(d.texto("CabNum"), QString("    15"));

        intro(d, "0");
        QVERIFY(msg.contains("Número de documento erroneo. Introdúzcalo de nuevo."));
        QVERIFY(en(d, "CabNum"));
        msg.clear();
        intro(d, "7");
        QVERIFY(msg.contains("Este Pedido corresponde a otro cliente"));
        QVERIFY(en(d, "CabNum"));
        QCOMPARE(d.texto("CabNum"), QString("    15"));
        QCOMPARE(d.control<QLineEdit>("CabNum")->selectedText(), QString("    15"));

        // A new document below the counter: the customer's terms, the counter left.
        intro(d, "12");
        QCOMPARE(d.texto("CabNum"), QString("    12"));
        QCOMPARE(d.texto("CabAge"), QString("AG1"));
        QCOMPARE(d.texto("CabTar"), QString("T1"));
        QCOMPARE(d.texto("CabPag"), QString("P30"));
        QCOMPARE(d.texto("CabDEsp"), QString("3,00"));
        QVERIFY(d.habilitado("CabPag"));
        aLineas(d);
        teclea(d, articulo("A1", "ART3", "1"));
        QCOMPARE(e.consulta("SELECT CabNum, CabEst, CabAge, CabTar, CabPag, CabDEsp FROM Cabece "
                            "WHERE CabPer = 'C1'")
                     .value(0),
                 (QVariantMap{{"CabNum", "    12"}, {"CabEst", "P"}, {"CabAge", "AG1"},
                              {"CabTar", "T1"}, {"CabPag", "P30"}, {"CabDEsp", 3.0}}));
        QCOMPARE(e.consulta(QString("SELECT %1 FROM Series").arg(k.contador)).value(0).value(k.contador).toString(),
                 QString("    15"));
        // Validated from the footer: back on an empty header.
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "dbgHisto"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "CabPor"));
        d.clic(k.pedido || ventana == "FPresu" ? "ValidaDocumento" : "ValidaProforma");
        QVERIFY(en(d, "CabSer"));

        // A new document above the counter raises it past its number.
        claves(d, "C1", "20");
        aLineas(d);
        teclea(d, articulo("A1", "ART3", "1"));
        QCOMPARE(e.consulta(QString("SELECT %1 FROM Series").arg(k.contador)).value(0).value(k.contador).toString(),
                 QString("    21"));
        d.captura(salida(ventana + ".png"));
        d.cierra();

        // A customer invoiced by delivery notes keeps the payment terms of his card.
        FormDriver d2 = FormDriver::abre(ventana);
        claves(d2, "C2", "30");
        QVERIFY(!d2.habilitado("CabPag"));
        d2.cierra();

        // A blocked customer with no remark: the message alone, and the box emptied.
        msg.clear();
        FormDriver d3 = FormDriver::abre(ventana);
        intro(d3, "A");
        intro(d3, "C3");
        QVERIFY(msg.contains("CLIENTE BLOQUEADO "));
        QVERIFY(en(d3, "CabPer"));
        QCOMPARE(d3.texto("CabPer"), QString());
        d3.cierra();
    }

    // Lines typed by Enter, with the postings each makes: orders to the pending quantity and
    // the customer's order risk, quotes and proformas to the reserved quantity only.
    void lineas_data() { ventanas_data(); }
    void lineas() {
        QFETCH(QString, ventana);
        const Clase& k = clase(ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        claves(d, "C1");
        aLineas(d);
        // The figure an article line moves and its sign: orders pending to serve (+),
        // quotes and proformas reserved (-).
        const char* cifra = k.pedido ? "AlmSPenS" : "AlmSRes";
        const double signo = k.pedido ? 1 : -1;

        struct Caso {
            const char* nombre;
            QStringList pasos;
            double movidas;   // units of ART1 moved on `cifra`
            double movidas3;  // units of ART3 moved on `cifra`
            double riesgo;    // order risk added (orders only)
            double bultos;    // CabBul after it
            const char* foco;
        };
        const QList<Caso> casos = {
            {"articulo", articulo("A1", "ART1", "4"), 4, 0, 40, 48, "HisTLin"},
            {"importe", {"2", "PORTES", "3", "10", "", "", ""}, 0, 0, 30, 48, "HisTLin"},
            {"texto", {"3", "SOLO TEXTO", ""}, 0, 0, 0, 48, "HisTLin"},
            {"servicio", articulo("S1", "ART4", "2"), 0, 0, 100, 48, "HisTLin"},
            // The first line opened again and its quantity changed from 4 to 3.
            {"cambiada", {"<Esc>", "<Up>", "<Up>", "<Up>", "<Up>", "<Enter>", "", "", "", "", "3",
                          "", "", "", ""},
             -1, 0, -10, 36, "dbgHisto"},
            // Moved to another article: the quantity leaves the old one for the new one.
            {"otro articulo", {"<Up>", "<Up>", "<Up>", "<Up>", "<Enter>", "", "", "ART3", "", "",
                               "", "", "", ""},
             -3, 3, 60, 0, "dbgHisto"},
            // Deleted from the strip: everything it posted goes back.
            {"suprimida", {"<Up>", "<Up>", "<Up>", "<Up>", "<Enter>", "<Borrar>"}, 0, -3, -90, 0,
             "dbgHisto"},
        };
        for (const Caso& c : casos) {
            const double antes = almacen(e, cifra), riesgoAntes = riesgo(e);
            const double antes3 = almacen(e, cifra, "ART3");
            const double stock = almacen(e, "AlmSAct");
            teclea(d, c.pasos);
            QVERIFY2(qFuzzyCompare(1 + almacen(e, cifra), 1 + antes + signo * c.movidas),
                     qPrintable(QString("%1: %2 = %3").arg(c.nombre, cifra).arg(almacen(e, cifra))));
            QVERIFY2(qFuzzyCompare(1 + almacen(e, cifra, "ART3"), 1 + antes3 + signo * c.movidas3),
                     qPrintable(QString("%1: ART3 %2 = %3").arg(c.nombre, cifra).arg(almacen(e, cifra, "ART3"))));
            QVERIFY2(qFuzzyCompare(1 + riesgo(e), 1 + riesgoAntes + (k.pedido ? c.riesgo : 0)),
                     qPrintable(QString("%1: CliRie1A = %2").arg(c.nombre).arg(riesgo(e))));
            QVERIFY2(almacen(e, "AlmSAct") == stock && almacen(e, "AlmSAct", "ART3") == 40, c.nombre);
            // The other figure of the warehouse and the service store never move.
            QCOMPARE(almacen(e, k.pedido ? "AlmSRes" : "AlmSPenS"), 0.0);
            QCOMPARE(almacen(e, k.pedido ? "AlmSRes" : "AlmSPenS", "ART3"), 0.0);
            QCOMPARE(almacen(e, "AlmSPenS", "ART4", "S1") + almacen(e, "AlmSRes", "ART4", "S1"), 0.0);
            const auto cab = e.consulta("SELECT CabTot, CabBul FROM Cabece");
            QCOMPARE(cab.size(), 1);
            double total = 0;
            for (const QVariantMap& l : lineasGuardadas(e))
                total += l.value("HisImp").toDouble();
            QCOMPARE(cab[0].value("CabTot").toDouble(), total);
            QVERIFY2(cab[0].value("CabBul").toDouble() == c.bultos,
                     qPrintable(QString("%1: CabBul %2").arg(c.nombre).arg(cab[0].value("CabBul").toDouble())));
            QVERIFY2(d.foco() == QLatin1String(c.foco),
                     qPrintable(QString("%1: the entry is in %2").arg(c.nombre, d.foco())));
            QVERIFY2(!msg.contains("suprimido por otro usuario"), c.nombre);
        }
        // Every line stored with the document's own kind, origin, movement and state; VAT of
        // a general-regime customer without surcharge; the text line without VAT.
        for (const QVariantMap& l : lineasGuardadas(e)) {
            QCOMPARE(l.value("HisLin").toString(), QString(k.lin));
            QCOMPARE(l.value("HisDef").toString(), QString(k.def));
            QCOMPARE(l.value("HisTMov").toString(), QString(k.mov));
            QCOMPARE(l.value("HisEst").toString(), QString("P"));
            QCOMPARE(l.value("HisRec").toDouble(), 0.0);
            QCOMPARE(l.value("HisIva").toDouble(), l.value("HisTLin") == "1" ? 21.0 : 0.0);
        }
        QCOMPARE(e.consulta("SELECT HisTLin FROM Histo WHERE HisLin <> 'INI'").size(), 3);
        d.cierra();
    }

    // The footer walked by Enter to the validation ("Entrada" above the total refused), which
    // stores it and goes back to an empty header.
    void pie_data() { ventanas_data(); }
    void pie() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        claves(d, "C1");
        aLineas(d);
        teclea(d, articulo("A1", "ART3", "1"));
        teclea(d, {"<Esc>", "<Esc>"});
        QVERIFY(en(d, "CabPor"));
        teclea(d, {"5", "", "", ""});
        QVERIFY(en(d, "CabEnt"));
        intro(d, "999");
        QVERIFY(en(d, "CabEnt"));
        QCOMPARE(d.texto("CabEnt"), QString());
        intro(d, "20");
        QVERIFY(en(d, "CabDEsp"));
        intro(d, "2");
        if (ventana == "FProFor") {
            QVERIFY(en(d, "TablaRet"));
            d.pulsa(Qt::Key_Return);
            QVERIFY(en(d, "ValidaProforma"));
        } else {
            QVERIFY(en(d, "ValidaDocumento"));
        }
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "CabSer"));
        const auto cab = e.consulta("SELECT CabPor, CabEnt, CabDEsp, CabTot FROM Cabece");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0], (QVariantMap{{"CabPor", 5.0}, {"CabEnt", 20.0}, {"CabDEsp", 2.0},
                                      {"CabTot", 30.0}}));
        d.cierra();
    }

    // VAT of an order line by the article's type and the customer's regime: exempt customers
    // none, only the surcharge regime keeps the surcharge.
    void iva() {
        EmpresaMotor e;
        datos(e);
        e.alta("Iva", {{"IvaCod", "REDUCI"}, {"IvaPor", 10.0}, {"IvaRec", 1.4}});
        e.alta("Articulo", {{"ArtCod", "ART5"}, {"ArtNom", "ARTICULO ART5"}, {"ArtIva", "REDUCI"},
                            {"ArtFam", "F1"}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", "ART5"}, {"AlmSer", "N"}, {"AlmPreV", 5.0}});
        for (auto [cod, regimen] : {std::pair{"C4", "E"}, {"C5", "R"}})
            e.alta("Clientes", {{"CliCod", cod}, {"CliNom", QString("CLIENTE ") + cod},
                                {"CliIva", regimen}, {"CliFac", "F"}, {"CliPais", "E"},
                                {"CliCriterio", "N"}});
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        const struct {
            const char *cliente, *articulo;
            double iva, recargo;
        } casos[] = {{"C1", "ART1", 21, 0}, {"C1", "ART5", 10, 0}, {"C4", "ART1", 0, 0},
                     {"C4", "ART5", 0, 0},  {"C5", "ART1", 21, 5.2}, {"C5", "ART5", 10, 1.4}};
        for (const auto& c : casos) {
            FormDriver d = FormDriver::abre("FPedCli");
            claves(d, c.cliente);
            aLineas(d);
            teclea(d, articulo("A1", c.articulo, "1"));
            const auto l = lineasGuardadas(e).last();
            QVERIFY2(l.value("HisIva").toDouble() == c.iva && l.value("HisRec").toDouble() == c.recargo,
                     qPrintable(QString("%1 %2: %3 / %4").arg(c.cliente, c.articulo)
                                    .arg(l.value("HisIva").toDouble()).arg(l.value("HisRec").toDouble())));
            d.cierra();
        }
    }

    // Packages: the quantity times the article's packages, halves to the even number.
    void bultos() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Articulo", "ArtCodKey", {"ART2"}, {{"ArtMat", 0}});
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedCli");
        claves(d, "C1");
        aLineas(d);
        const struct {
            QString articulo, cantidad;
            double bultos;
        } casos[] = {{"ART1", "5", 60}, {"ART2", "2,5", 62}, {"ART2", "3,5", 66}, {"ART3", "7", 66}};
        for (const auto& c : casos) {
            teclea(d, articulo("A1", c.articulo, c.cantidad));
            QCOMPARE(e.consulta("SELECT CabBul FROM Cabece").value(0).value("CabBul").toDouble(),
                     c.bultos);
        }
        d.cierra();
    }

    // The article box takes an EAN-13 second code as the article's code; the stock frame of
    // an order leaves the sale price empty, those of quotes and proformas show it; a "caja"
    // user never sees the cost.
    void marcoDeStock_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("usuario");
        for (const Clase& c : kClases)
            for (const char* u : {"PRUEBAS", "caja1"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(c.ventana, u))) << QString(c.ventana) << QString(u);
    }
    void marcoDeStock() {
        QFETCH(QString, ventana);
        QFETCH(QString, usuario);
        EmpresaMotor e;
        datos(e);
        db::sesion().UsuarioActual = usuario;
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        claves(d, "C1");
        aLineas(d);
        teclea(d, {"1", "A1", "8410000030000"});
        QCOMPARE(d.texto("HisRef"), QString("ART3"));
        QCOMPARE(d.texto("AlmSAct"), QString("40,00"));
        QCOMPARE(d.texto("AlmPreV"), QString(ventana == "FPedCli" ? "" : "30,00"));
        QCOMPARE(d.texto("AlmPreM"), QString(usuario == "caja1" ? "" : "25,00"));
        QCOMPARE(d.visible("AlmPreU"), ventana == "FProFor");
        QCOMPARE(d.visible("Ubicacion"), ventana == "FProFor");
        db::sesion().UsuarioActual = "PRUEBAS";
        d.cierra();
    }

    // "Eliminar": refused on a document never stored and on one no longer pending; on a
    // pending one asked once, then every posting taken back and the document gone.
    void eliminar_data() { ventanas_data(); }
    void eliminar() {
        QFETCH(QString, ventana);
        const Clase& k = clase(ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        claves(d, "C1");
        d.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("No puede suprimir un documento que no está grabado"));
        aLineas(d);
        teclea(d, articulo("A1", "ART1", "4"));
        teclea(d, articulo("A1", "ART3", "2"));
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "CabPor"));
        d.clic(ventana == "FProFor" ? "ValidaProforma" : "ValidaDocumento");
        QVERIFY(en(d, "CabSer"));
        // Another user converted it meanwhile.
        e.cambia("Cabece", "CabCodNumKey", {"C", k.def, "A", "C1", "    15"}, {{"CabEst", "A"}});
        claves(d, "C1", "15");
        msg.clear();
        d.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("No puede borrarse el documento.") ||
                e.avisos().contiene("No puede borrarse el documento."));
        QCOMPARE(e.filas("Cabece"), 1);
        d.cierra();

        e.cambia("Cabece", "CabCodNumKey", {"C", k.def, "A", "C1", "    15"}, {{"CabEst", "P"}});
        FormDriver d2 = FormDriver::abre(ventana);
        claves(d2, "C1", "15");
        msg.clear();
        msg.answer(vb::vbNo);
        d2.pulsaBoton("Toolbar1", "Eliminar");
        QVERIFY(msg.contains("¿Desea suprimir todo el documento?"));
        QCOMPARE(e.filas("Cabece"), 1);
        msg.answer(vb::vbYes);
        d2.pulsaBoton("Toolbar1", "Eliminar");
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(lineasGuardadas(e).size(), 0);
        QCOMPARE(almacen(e, "AlmSPenS") + almacen(e, "AlmSRes"), 0.0);
        QCOMPARE(almacen(e, "AlmSPenS", "ART3") + almacen(e, "AlmSRes", "ART3"), 0.0);
        QCOMPARE(riesgo(e), 0.0);
        QVERIFY(en(d2, "CabSer"));
        d2.cierra();
    }

    // The last line deleted takes the header with it; the counter stays where it was raised.
    void ultimaLinea_data() { ventanas_data(); }
    void ultimaLinea() {
        QFETCH(QString, ventana);
        const Clase& k = clase(ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        claves(d, "C1");
        aLineas(d);
        teclea(d, articulo("A1", "ART1", "2"));
        teclea(d, {"<Esc>", "<Up>", "<Enter>", "<Borrar>"});
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(almacen(e, "AlmSPenS") + almacen(e, "AlmSRes"), 0.0);
        QCOMPARE(riesgo(e), 0.0);
        QCOMPARE(e.consulta(QString("SELECT %1 FROM Series").arg(k.contador)).value(0).value(k.contador).toString(),
                 QString("    16"));
        QVERIFY(en(d, "CabSer"));
        d.cierra();
    }

    // The side panels of an order line: the customer's earlier prices of the article from his
    // delivery notes and invoices only, oldest first; the serial numbers of the article in
    // the warehouse, settled ones first, one in stock light green, one sold twice white on
    // red; both at the order editor's place for the layout mode.
    void paneles() {
        EmpresaMotor e;
        datos(e);
        for (auto [lin, dia, precio] : {std::tuple{"ALB", 3, 9.0}, {"FAC", 1, 8.0}, {"ALB", 5, 9.5},
                                        {"ALB", 2, 8.5}, {"PCL", 4, 7.0}, {"PRE", 6, 7.5}})
            movimiento(e, "C", lin, "SF", "C1", "ART1", "", QDate(2024, 3, dia), precio);
        movimiento(e, "C", "ALB", "SF", "C2", "ART1", "", QDate(2024, 3, 7), 6.0);
        const QDate f(2024, 2, 1);
        movimiento(e, "P", "ALB", "EP", "P1", "ART2", "S1", f);
        movimiento(e, "C", "ALB", "SF", "C1", "ART2", "S1", f.addDays(1));
        movimiento(e, "P", "ALB", "EP", "P1", "ART2", "S2", f);
        movimiento(e, "P", "ALB", "EP", "P1", "ART2", "S3", f);
        movimiento(e, "C", "ALB", "SF", "C1", "ART2", "S3", f.addDays(2));
        movimiento(e, "C", "ALB", "SF", "C2", "ART2", "S3", f.addDays(3));
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FPedCli");
        claves(d, "C1");
        aLineas(d);
        teclea(d, {"1", "A1", "ART1", ""});
        QVERIFY(en(d, "HisCan"));
        d.clic("TablaPre");
        auto* precios = d.control<forms::Rejilla>("dbgPrecios");
        QVERIFY(precios->isVisible());
        QList<double> vistos;
        for (int i = 0; i < precios->numeroFilas(); ++i)
            vistos << precios->valor(i, "EtiPre").toDouble();
        QCOMPARE(vistos, (QList<double>{8.0, 8.5, 9.0, 9.5}));
        QCOMPARE(precios->x(), 840 / 15);
        d.captura(salida("FPedCli-precios.png"));
        d.pulsaEn("dbgPrecios", Qt::Key_Escape);
        QVERIFY(!precios->isVisible());
        teclea(d, {"<Esc>", "<Enter>", "1", "A1", "ART2", ""});
        QVERIFY(en(d, "HisMat"));
        d.clic("TablaMat");
        auto* mat = d.control<forms::Rejilla>("dbgMat");
        QVERIFY(mat->isVisible());
        QStringList orden;
        for (int i = 0; i < mat->numeroFilas(); ++i)
            orden << mat->valor(i, "EtiMemo").toString();
        QCOMPARE(orden, (QStringList{"S1", "S1", "S2", "S3", "S3", "S3"}));
        QVERIFY(fondoDeFila(mat, 0) != QColor(192, 255, 192));
        QCOMPARE(fondoDeFila(mat, 2), QColor(192, 255, 192));
        QCOMPARE(fondoDeFila(mat, 3), QColor(255, 0, 0));
        QCOMPARE(mat->model()->data(mat->model()->index(3, mat->indiceColumna("EtiMemo")),
                                    Qt::ForegroundRole).value<QColor>(),
                 QColor(255, 255, 255));
        QCOMPARE(mat->x(), qMin(6120 / 15, d.form()->width() - mat->width()));
        d.captura(salida("FPedCli-matriculas.png"));
        d.cierra();
    }

    // The proforma's withholding is taken from its panel, stored with the header and shown
    // again with its rate when the proforma is opened again.
    void retencionDeLaProforma() {
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FProFor");
        claves(d, "C1");
        aLineas(d);
        teclea(d, articulo("A1", "ART1", "3"));
        d.pulsa(Qt::Key_Escape);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "CabPor"));
        d.clic("TablaRet");
        QVERIFY(en(d, "dbgRete"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("RetePor"), QString("15,00"));
        d.clic("ValidaProforma");
        QVERIFY(en(d, "CabSer"));
        QCOMPARE(e.consulta("SELECT CabRet FROM Cabece").value(0).value("CabRet").toString(),
                 QString("IRPF15"));
        claves(d, "C1", "15");
        QCOMPARE(d.texto("RetePor"), QString("15,00"));
        // A click on the panel's headings clears the withholding: the rate shown and the code
        // stored go together, so the print never shows one the screen does not.
        d.pulsaEn("CabTex", Qt::Key_Return);
        teclea(d, {"<Esc>", "<Esc>"});
        QVERIFY(en(d, "CabPor"));
        d.clic("TablaRet");
        auto* rete = d.control<forms::Rejilla>("dbgRete");
        QVERIFY(rete->isVisible());
        emit rete->horizontalHeader()->sectionClicked(0);
        QVERIFY(!rete->isVisible());
        QCOMPARE(d.texto("RetePor"), QString("0.00"));
        d.clic("ValidaProforma");
        QCOMPARE(e.consulta("SELECT CabRet FROM Cabece").value(0).value("CabRet").toString(),
                 QString());
        d.cierra();

        // The order and the quote have no withholding.
        for (const char* v : {"FPedCli", "FPresu"}) {
            FormDriver o = FormDriver::abre(v);
            QVERIFY(!o.visible("TablaRet"));
            QVERIFY(!o.visible("RetePor"));
            o.cierra();
        }
    }
};

QTEST_MAIN(TestFPedCli)
#include "test_fpedcli.moc"
