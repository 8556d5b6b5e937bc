// The document editors typed as a user types them: Enter from box to box on a company whose
// code tables are filled (warehouses, commercial references, withholdings), through a table of
// lines of every kind in each editor (article, amount and text lines, an article the warehouse
// does not hold, a serial number taken and one dropped with Esc, a commercial reference not on
// file), with the stored lines, the stock and the header total after each; then the delivery
// note's footer walked to its validation, the stock panel of an edited line, and the
// reverse-charge refusal.

#include <QtTest>

#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Numeracion.h"
#include "platform/db/Database.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "purchases/FPedPro.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/editors";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

// A master window of another library: it records the codes it was opened with.
class Maestro : public forms::DialogBase {
public:
    explicit Maestro(const QString& nombre) : forms::DialogBase(nombre) {
        aperturas.append(nombre + ':' + db::sesion().CodigoPasado + '/' +
                         db::sesion().CodigoPasado2);
        // The user closes it at once, having created nothing.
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
    // ART1, ART2 (with serial numbers) and ART3 are held in A1 only.
    for (auto [art, mat, stock, venta, coste] : {std::tuple{"ART1", 0, 100.0, 10.0, 8.0},
                                                 {"ART2", 1, 50.0, 20.0, 15.0},
                                                 {"ART3", 0, 40.0, 30.0, 25.0}}) {
        e.alta("Articulo", {{"ArtCod", art},
                            {"ArtNom", QString("ARTICULO ") + art},
                            {"ArtIva", "NOR"},
                            {"ArtFam", "F1"},
                            {"ArtBul", 1.0},
                            {"ArtMat", mat}});
        e.alta("Almacen", {{"AlmCod", "A1"},
                           {"AlmArt", art},
                           {"AlmSer", "N"},
                           {"AlmCon", 1},
                           {"AlmSAct", stock},
                           {"AlmPreV", venta},
                           {"AlmPreM", coste},
                           {"AlmPreU", coste},
                           {"AlmUbi", QString("PASILLO ") + art}});
        e.alta("Histo", {{"HisTip", "I"}, {"HisEst", "A"}, {"HisDef", "A"}, {"HisLin", "INI"},
                         {"HisTMov", "A "}, {"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", art},
                         {"HisFec", kApertura}, {"HisFec2", kApertura}, {"HisCan", stock}});
    }
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLERIA"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    e.alta("Clientes", {{"CliCod", "C1"},
                        {"CliNom", "CLIENTE UNO"},
                        {"CliDni", "B12345678"},
                        {"CliIva", "G"},
                        {"CliZon", "Z1"},
                        {"CliFac", "F"},
                        {"CliPais", "E"},
                        {"CliCriterio", "N"}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProNom", "PROVEEDOR UNO"}, {"ProDni", "B87654321"},
                     {"ProIva", "G"}});
    e.alta("Series", {{"SerCod", "A"},
                      {"SerNom", "SERIE A"},
                      {"SerAlb", "    12"},
                      {"SerFac", "    20"},
                      {"SerPPro", "    30"},
                      {"SerRF", "N"}});
    for (const char* almacen : {"A1", "A2"})
        e.alta("NomAlm", {{"NAlmCod", almacen}, {"NAlmNom", QString("ALMACEN ") + almacen}});
    for (const char* ref : {"R1", "R2"})
        e.alta("NomRef", {{"NRefCod", ref}, {"NRefNom", QString("REFERENCIA ") + ref}});
    e.alta("Rete", {{"ReteCod", "IRPF15"}, {"RetePor", 15.0}, {"ReteNom", "PROFESIONALES"}});
}

// Closes the windows a test leaves open while its company is still there (a direct invoice
// stays open until posted: it is taken away first).
void cierraVentanas() {
    if (engine::baseEmpresa().isOpen())
        engine::baseEmpresa().execute("DELETE FROM Cabece WHERE CabDef = 'F'");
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

bool esProveedor(const QString& ventana) {
    return ventana == "FPedPro";
}

// From the empty window to a new line: the key typed box after box, then the header's last
// box (reached by name) passes to the grid and Enter opens the new line.
void abreLinea(FormDriver& d, const QString& ventana) {
    QVERIFY(en(d, "CabSer"));
    intro(d, "A");
    QVERIFY(en(d, "CabPer"));
    intro(d, esProveedor(ventana) ? "P1" : "C1");
    if (ventana != "FFacDir") {
        QVERIFY(en(d, "CabNum"));
        d.pulsa(Qt::Key_Return);
    }
    d.pulsaEn("CabTex", Qt::Key_Return);
    QVERIFY(en(d, "dbgHisto"));
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisTLin"));
}

// The stored lines of the document, in order (the opening movements left out).
QList<QVariantMap> lineas(EmpresaMotor& e) {
    return e.consulta("SELECT HisTLin, HisAlm, HisRef, HisDes, HisCan, HisPre, HisImp, HisApl, "
                      "HisMat FROM Histo WHERE HisLin <> 'INI' ORDER BY IdHis");
}

double suma(const QList<QVariantMap>& filas, const char* campo) {
    double s = 0;
    for (const QVariantMap& f : filas)
        s += f.value(campo).toDouble();
    return s;
}

// The warehouse figure an editor's article line moves: the stock for sales, the quantity
// pending receipt for supplier orders.
double existencias(EmpresaMotor& e, const QString& ventana, const QString& art = "ART1") {
    return e.campo("Almacen", "AlmCodKey", {"A1", art}, esProveedor(ventana) ? "AlmSPenR" : "AlmSAct");
}

// One line typed from its kind box. `pasos` is what the user types, box after box, each
// followed by Enter ("<Esc>" presses Esc, "<clic:Caja>" puts the mouse into a box); the
// line's commit is the last Enter.
struct Caso {
    const char* nombre;
    QStringList pasos;
    int nuevas;              // lines stored by it
    double movidas;          // units of ART1 (or ART2) it moves
    const char* articulo;    // the article whose figure is checked
    const char* almaApertura; // "A2/ART1": the warehouse window opened on these codes
    const char* ultimaCaja;  // where the entry is left ("" a new line is open)
    QVariantMap guardada;    // fields of the last stored line
};

} // namespace

class TestEditoresTeclado : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        shell::registraVentanasConsulta();
        sales::registraFormularios();
        purchases::registraFormularios();
        for (const char* nombre : {"FAlma", "FArti", "FichNom", "FEntrada"})
            forms::registraFormulario(nombre, [nombre] { return new Maestro(nombre); });
    }

    void init() {
        Maestro::aperturas.clear();
        db::sesion().ProgramaActivo.clear();
    }


    // The table of lines in each of the five editors.
    void lineasPorTeclado_data() {
        QTest::addColumn<QString>("ventana");
        for (const char* v : {"FAlba", "FAlbExp", "FAlbaFac", "FFacDir", "FPedPro"})
            QTest::newRow(v) << QString(v);
    }
    void lineasPorTeclado() {
        QFETCH(QString, ventana);
        const bool proveedor = esProveedor(ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        abreLinea(d, ventana);

        // The values of a line from its quantity to its commit: a supplier line is committed
        // by its discount, a customer line by its commercial reference.
        const auto valores = [proveedor](const QString& cantidad, const QString& precio = {},
                                         const QString& referencia = {}) {
            QStringList p{cantidad, precio, ""};
            if (!proveedor) p << "" << referencia;
            return p;
        };
        const double signo = proveedor ? 1 : -1;
        const QString matricula = ventana == "FFacDir" ? "sn-7" : "SN-7";

        QList<Caso> casos;
        casos.append({"articulo", QStringList{"1", "A1", "ART1", ""} + valores("3", {}, "R1"), 1,
                      3, "ART1", "", "HisTLin",
                      {{"HisTLin", "1"}, {"HisAlm", "A1"}, {"HisRef", "ART1"}, {"HisCan", 3.0},
                       {"HisApl", proveedor ? "" : "R1"}}});
        // The warehouse card opens on both codes and the article box keeps the entry; a
        // click past it into the quantity reaches the commit, which refuses the line again.
        casos.append({"almacen sin el articulo",
                      QStringList{"1", "A2", "ART1", "<clic:HisCan>"} + valores("2"), 0, 0,
                      "ART1", "A2/ART1", "HisAlm", {}});
        casos.append({"importe", QStringList{"<Esc>", "<Enter>", "2", "PORTES"} + valores("1", "25"),
                      1, 0, "ART1", "", "HisTLin",
                      {{"HisTLin", "2"}, {"HisRef", ""}, {"HisDes", "PORTES"}, {"HisImp", 25.0}}});
        casos.append({"texto", QStringList{"3", "SOLO TEXTO"} + (proveedor ? QStringList{} : QStringList{""}),
                      1, 0, "ART1", "", "HisTLin",
                      {{"HisTLin", "3"}, {"HisDes", "SOLO TEXTO"}, {"HisImp", 0.0}}});
        if (!proveedor) {
            casos.append({"matricula", QStringList{"1", "A1", "ART2", "", "sn-7", ""} + valores("1"),
                          1, 1, "ART2", "", "HisTLin",
                          {{"HisRef", "ART2"}, {"HisMat", matricula}, {"HisCan", 1.0}}});
            casos.append({"matricula dejada con Esc", {"1", "A1", "ART2", "", "<Esc>"}, 0, 0,
                          "ART2", "", "dbgHisto", {}});
            // A reference not in NomRef opens the name tables and keeps the entry.
            casos.append({"referencia desconocida",
                          QStringList{"<Enter>", "1", "A1", "ART1", ""} + valores("1", {}, "ZZ"), 0,
                          0, "ART1", "", "HisApl", {}});
            casos.append({"referencia corregida", {"R2"}, 1, 1, "ART1", "", "HisTLin",
                          {{"HisRef", "ART1"}, {"HisApl", "R2"}}});
            // "?" in the reference lists NomRef; the code taken (the second) stays in the box.
            casos.append({"referencia consultada",
                          QStringList{"1", "A1", "ART1", "", "1", "", "", "", "<?>"}, 0, 0,
                          "ART1", "", "HisApl", {}});
            casos.append({"referencia de la consulta", {"<Enter>"}, 1, 1, "ART1", "", "HisTLin",
                          {{"HisApl", "R2"}}});
        }

        for (const Caso& c : casos) {
            const int antes = lineas(e).size();
            const double stock = existencias(e, ventana, c.articulo);
            Maestro::aperturas.clear();
            for (const QString& paso : c.pasos) {
                if (paso == "<?>") {
                    // The look-up of the codes: the first one is taken.
                    FormDriver::cuandoAbraModal([](FormDriver& m) {
                        m.pulsa(Qt::Key_Down); // the list drops the first key
                        m.pulsa(Qt::Key_Down);
                        m.pulsa(Qt::Key_Return);
                    });
                    d.teclea("?");
                } else if (paso == "<Esc>") {
                    d.pulsa(Qt::Key_Escape);
                } else if (paso == "<Enter>") {
                    d.pulsa(Qt::Key_Return);
                } else if (paso.startsWith("<clic:")) {
                    d.enfoca(paso.mid(6).chopped(1));
                } else {
                    intro(d, paso);
                }
            }
            const QList<QVariantMap> filas = lineas(e);
            QVERIFY2(filas.size() == antes + c.nuevas, c.nombre);
            QVERIFY2(qFuzzyCompare(1 + existencias(e, ventana, c.articulo),
                                   1 + stock + signo * c.movidas),
                     c.nombre);
            QVERIFY2(d.foco() == QLatin1String(c.ultimaCaja),
                     qPrintable(QString("%1: the entry is in %2").arg(c.nombre, d.foco())));
            if (*c.almaApertura) {
                QVERIFY2(Maestro::aperturas.size() == 2 &&
                             Maestro::aperturas.count(QString("FAlma:") + c.almaApertura) == 2,
                         qPrintable(c.nombre + QString(": ") + Maestro::aperturas.join(',')));
            } else if (!strcmp(c.nombre, "referencia desconocida")) {
                QCOMPARE(Maestro::aperturas, QStringList{"FichNom:/"});
            } else {
                QVERIFY2(Maestro::aperturas.isEmpty(), qPrintable(Maestro::aperturas.join(',')));
            }
            for (auto it = c.guardada.cbegin(); it != c.guardada.cend(); ++it)
                QVERIFY2(filas.last().value(it.key()).toString() == it.value().toString(),
                         qPrintable(QString("%1: %2 = %3").arg(c.nombre, it.key(),
                                                               filas.last().value(it.key()).toString())));
            // The header's total follows its stored lines, and so does the customer's risk
            // of notes delivered and not invoiced.
            if (!filas.isEmpty()) {
                const auto cab = e.consulta("SELECT CabTot FROM Cabece");
                QCOMPARE(cab.size(), 1);
                QCOMPARE(cab[0].value("CabTot").toDouble(), suma(filas, "HisImp"));
            }
            if (ventana == "FAlba" || ventana == "FAlbExp")
                QVERIFY2(qFuzzyCompare(1 + e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie2A"),
                                       1 + suma(filas, "HisImp")),
                         c.nombre);
            QVERIFY2(!msg.contains("suprimido por otro usuario") &&
                         !e.avisos().contiene("suprimido por otro usuario"),
                     c.nombre);
        }
        // The amount box never takes the entry.
        QVERIFY(!d.habilitado("HisImp"));
        d.captura(salida(ventana + "-lineas.png"));
    }

    // The delivery note's footer walked by Enter: the boxes, the withholding button (the
    // space bar opens its panel, Enter takes a row), the validation; Esc gives the lines back.
    // The withholding code is a hidden box: it never takes the entry.
    void pieDelAlbaran_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("FAlba") << "FAlba";
        QTest::newRow("FAlbExp") << "FAlbExp";
    }
    void pieDelAlbaran() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        abreLinea(d, ventana);
        for (const QString& paso : {"1", "A1", "ART1", "", "3", "", "", "", ""})
            intro(d, paso);
        QVERIFY(en(d, "HisTLin"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "dbgHisto"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "CabPor"));
        QVERIFY(!d.visible("CabRet"));
        intro(d, "5");
        QVERIFY(en(d, "CabGas"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "dbgHisto"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "CabPor"));
        QCOMPARE(d.texto("CabPor"), QString("5,00"));
        for (const char* caja : {"CabPor", "CabGas", "CabBul", "CabKil", "CabEnt"}) {
            QVERIFY(en(d, caja));
            d.pulsa(Qt::Key_Return);
        }
        QVERIFY(en(d, "CabDEsp"));
        intro(d, "2");
        QVERIFY(en(d, "TablaRet"));
        d.pulsa(Qt::Key_Space);
        QVERIFY(en(d, "dbgRete"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "CabDEsp"));
        QCOMPARE(d.texto("RetePor"), QString("15,00"));
        d.captura(salida(ventana + "-pie.png"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "TablaRet"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "ValidaAlbaran"));
        d.pulsa(Qt::Key_Return);
        // Validated: stored, and the window is back on an empty header.
        QVERIFY(en(d, "CabSer"));
        const auto cab = e.consulta("SELECT CabPor, CabDEsp, CabRet, CabTot FROM Cabece");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0].value("CabPor").toDouble(), 5.0);
        QCOMPARE(cab[0].value("CabDEsp").toDouble(), 2.0);
        QCOMPARE(cab[0].value("CabTot").toDouble(), 30.0);
        // The express window neither stores nor loads the withholding.
        QCOMPARE(cab[0].value("CabRet").toString(), QString(ventana == "FAlba" ? "IRPF15" : ""));
        d.cierra();
    }

    // An existing line opened from the grid shows its own article's stock, prices and
    // location, not those of the line typed last.
    void lineaEditadaMuestraSuArticulo() {
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre("FAlba");
        abreLinea(d, "FAlba");
        for (const QString& paso : {"1", "A1", "ART1", "", "3", "", "", "", "",  //
                                    "1", "A1", "ART3", "", "2", "", "", "", ""})
            intro(d, paso);
        QCOMPARE(d.texto("AlmSAct"), QString("38,00"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "dbgHisto"));
        d.pulsa(Qt::Key_Up);
        d.pulsa(Qt::Key_Up);
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "HisTLin"));
        QCOMPARE(d.texto("HisRef"), QString("ART1"));
        QCOMPARE(d.texto("AlmSAct"), QString("97,00"));
        QCOMPARE(d.texto("AlmPreV"), QString("10,00"));
        QCOMPARE(d.texto("AlmPreM"), QString("8,00"));
        QCOMPARE(d.texto("Ubicacion"), QString("PASILLO ART1"));
        d.captura(salida("FAlba-linea-editada.png"));
        d.cierra();
    }

    // A reverse-charge delivery note is not opened in the delivery-note editors, with the
    // system's own words.
    void inversionRechazada_data() {
        QTest::addColumn<QString>("ventana");
        QTest::newRow("FAlba") << "FAlba";
        QTest::newRow("FAlbExp") << "FAlbExp";
    }
    void inversionRechazada() {
        QFETCH(QString, ventana);
        EmpresaMotor e;
        datos(e);
        const auto cierre = qScopeGuard(cierraVentanas);
        e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                          {"CabPer", "C1"}, {"CabNum", engine::FormateaNumero(5)},
                          {"CabISP", "ISP"}, {"CabFec", QDate::currentDate()},
                          {"CabPre", QDate::currentDate()}});
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        intro(d, "A");
        intro(d, "C1");
        QVERIFY(en(d, "CabNum"));
        intro(d, "5");
        QVERIFY(msg.contains("Este Albarán corresponde a un documento de INVERSION DE SUJETO "
                             "PASIVO. No puede modificarlo en esta opción. "));
        QVERIFY(!d.habilitado("dbgHisto"));
        d.cierra();
    }
};

QTEST_MAIN(TestEditoresTeclado)
#include "test_editores_teclado.moc"
