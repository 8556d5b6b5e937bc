// The internal stock-note editor driven by keyboard: every movement type typed as a user does
// (Enter from box to box) and its postings to the warehouse row, the counterparty, the zone and
// the family with its ancestors; the transfer between warehouses as two rows in one commit, its
// stock check and its destination; the supplier reference of a purchase; the serial split; the
// header's refusals; the side grids; and a picture of the window.

#include <QtTest>

#include <QComboBox>
#include <QDir>

#include "db/Sesion.h"
#include "engine/ActFich.h"
#include "engine/CalLin.h"
#include "engine/Calcul.h"
#include "engine/LineasDocumento.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "shell/Utilidades.h"
#include "stock/FEntrada.h"
#include "stock/FInterno.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

const int kMes = QDate::currentDate().month();

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/stock";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

void almacen(EmpresaMotor& e, const char* alm, const char* art, double stock, const char* servicio = "N",
             bool controla = true) {
    e.alta("Almacen", {{"AlmCod", alm},
                       {"AlmArt", art},
                       {"AlmSer", servicio},
                       {"AlmCon", controla ? 1 : 0},
                       {"AlmSAct", stock},
                       {"AlmSMin", 1.0},
                       {"AlmPreM", 5.0},
                       {"AlmPreV", 10.0},
                       {"AlmPreU", 4.5}});
    // The opening movement of the year, so that the movement check lets the lines through.
    e.alta("Histo", {{"HisTip", "I"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "INI"},
                     {"HisTMov", "A "}, {"HisTLin", "1"}, {"HisAlm", alm}, {"HisRef", art},
                     {"HisFec", QDate(2024, 1, 1)}, {"HisCan", stock}});
}

void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoSeisDecimales = "#,##0.000000";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.ProgramaActivo = "PINTERNO";
    s.UsuarioActual = "ADMIN";
    e.alta("Series", {{"SerCod", "01"}, {"SerNom", "SERIE 01"}, {"SerInt", "     7"}, {"SerRF", "N"}});
    e.alta("Operario", {{"OpeCod", "OPE1"}, {"OpeNom", "ANA"}, {"OpeCat", "MOZO"}, {"OpeDep", "ALMACEN"}});
    e.alta("Operario", {{"OpeCod", "OPE2"}, {"OpeNom", "LUIS"}});
    for (const char* a : {"A", "B", "S"})
        e.alta("NomAlm", {{"NAlmCod", a}, {"NAlmNom", QString("ALMACEN ") + a}});
    e.alta("NomCon", {{"NConCod", "REG"}, {"NConNom", "REGULARIZACION"}});
    e.alta("Iva", {{"IvaCod", "NOR"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Familias", {{"FamCod", "F0"}, {"FamNom", "RAIZ"}});
    e.alta("Familias", {{"FamCod", "F1"}, {"FamNom", "TORNILLOS"}, {"FamSup", "F0"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}, {"ZonNom", "NORTE"}});
    e.alta("Zonas", {{"ZonCod", "Z2"}, {"ZonNom", "SUR"}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE UNO"}, {"CliZon", "Z1"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("Prove", {{"ProCod", "P1"}, {"ProNom", "PROVEEDOR UNO"}, {"ProZon", "Z2"}, {"ProDto1", 3.0}});
    e.alta("Prove", {{"ProCod", "P2"}, {"ProNom", "PROVEEDOR DOS"}, {"ProZon", "Z2"}, {"ProDto1", 7.0}});
    e.alta("RefPro", {{"RefArt", "ART1"}, {"RefPro", "P1"}, {"RefPreB", 4.0}, {"RefDto", 10.0}});
    for (auto [art, bultos, mat] : {std::tuple{"ART1", 2.0, 0}, {"ART2", 1.0, 0}, {"MAT1", 0.0, 1}})
        e.alta("Articulo", {{"ArtCod", art}, {"ArtNom", QString("ARTICULO ") + art}, {"ArtFam", "F1"},
                            {"ArtIva", "NOR"}, {"ArtBul", bultos}, {"ArtMat", mat}});
    almacen(e, "A", "ART1", 8);
    almacen(e, "B", "ART1", 0);
    almacen(e, "S", "ART1", 0, "S");
    almacen(e, "A", "ART2", 100);
    almacen(e, "A", "MAT1", 10);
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

// Series, operator and the number proposed, then into the lines with a new line open.
void nota(FormDriver& d, const QString& operario = "OPE1") {
    d.escribe("CabSer", "01");
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "CabPer"));
    intro(d, operario);
    QVERIFY(en(d, "CabNum"));
    d.pulsa(Qt::Key_Return);
    d.pulsaEn("CabTex", Qt::Key_Return);
    QVERIFY(en(d, "dbgHisto"));
    d.pulsa(Qt::Key_Return);
}

// A line typed box after box by Enter: the movement chosen in its list, warehouse (and
// destination), article, the description as proposed, no concept, the counterparty when the
// movement has one, quantity, and price and discount when priced (empty: the proposal).
void linea(FormDriver& d, const QString& mov, const QString& art, const QString& cantidad,
           const QString& tercero = {}, const QString& precio = {}, const QString& dto = {},
           const QString& alm = "A", const QString& destino = {}) {
    QVERIFY(en(d, "TipoM"));
    d.teclea(mov);
    QCOMPARE(d.texto("TipoM").left(2), mov);
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisAlm"));
    intro(d, alm);
    if (!destino.isEmpty()) {
        QVERIFY(en(d, "Destino"));
        intro(d, destino);
    }
    QVERIFY(en(d, "HisRef"));
    intro(d, art);
    QVERIFY(en(d, "Libro"));
    d.pulsa(Qt::Key_Return);
    QVERIFY(en(d, "HisTex"));
    d.pulsa(Qt::Key_Return);
    if (!tercero.isEmpty()) {
        QVERIFY(en(d, "HisPer2"));
        intro(d, tercero);
    }
    QVERIFY(en(d, "HisCan"));
    intro(d, cantidad);
    if (stock::FInterno::TerceroDe(mov).isEmpty()) return;
    QVERIFY(en(d, "HisPre"));
    if (precio.isEmpty()) d.pulsa(Qt::Key_Return);
    else intro(d, precio);
    QVERIFY(en(d, "HisDto"));
    if (dto.isEmpty()) d.pulsa(Qt::Key_Return);
    else intro(d, dto);
}

// The figures one line may move.
struct Cifras {
    double stock, regul, ue, pe, us, ps, proVen, cliVen, cliCos, zonVen, zonCos, famVen, famCos,
        raizVen;
};

Cifras cifras(EmpresaMotor& e, const QString& art = "ART2") {
    using namespace engine::Ordinal;
    const QVariantList alm{"A", art};
    return {e.campo("Almacen", "AlmCodKey", alm, "AlmSAct"),
            e.campo("Almacen", "AlmCodKey", alm, "AlmSReg"),
            e.campo("Almacen", "AlmCodKey", alm, AlmUE + kMes),
            e.campo("Almacen", "AlmCodKey", alm, AlmPE + kMes),
            e.campo("Almacen", "AlmCodKey", alm, AlmUS + kMes),
            e.campo("Almacen", "AlmCodKey", alm, AlmPS + kMes),
            e.campo("Prove", "ProCodKey", {"P1"}, ProVen + kMes),
            e.campo("Clientes", "CliCodKey", {"C1"}, CliVen + kMes),
            e.campo("Clientes", "CliCodKey", {"C1"}, CliCos + kMes),
            e.campo("Zonas", "ZonCodKey", {"Z1"}, ZonVen + kMes) +
                e.campo("Zonas", "ZonCodKey", {"Z2"}, ZonVen + kMes),
            e.campo("Zonas", "ZonCodKey", {"Z1"}, ZonCos + kMes) +
                e.campo("Zonas", "ZonCodKey", {"Z2"}, ZonCos + kMes),
            e.campo("Familias", "FamCodKey", {"F1"}, FamVen + kMes),
            e.campo("Familias", "FamCodKey", {"F1"}, FamCos + kMes),
            e.campo("Familias", "FamCodKey", {"F0"}, FamVen + kMes)};
}

// The editor opened afresh (a window left open by an earlier case is closed first).
FormDriver abre() {
    if (auto* f = forms::formularioAbierto("FInterno")) {
        f->descargar();
        QCoreApplication::processEvents();
    }
    return FormDriver::abre("FInterno");
}

// A stand-in for the document pick list: it picks note 7 of OPE1 in series 01.
class ConsultaFalsa : public forms::FormBase {
public:
    ConsultaFalsa() : forms::FormBase("FQryDoc2") {
        db::Sesion& s = db::sesion();
        tipo = s.TipoDocumento;
        s.SerieDocumento = "01";
        s.PersonaDocumento = "OPE1";
        s.CodigoElegido = "     7";
        QTimer::singleShot(0, this, [this] { descargar(); });
    }
    static inline QString tipo;
};

// A stand-in for the model chooser: it records the pattern it was asked for.
class ModeloFalso : public forms::FormBase {
public:
    ModeloFalso() : forms::FormBase("FModelo") {
        filtro = db::sesion().FiltroModelos;
        QTimer::singleShot(0, this, [this] { descargar(); });
    }
    static inline QString filtro;
};

} // namespace

class TestFInterno : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        stock::registraFormularios();
    }

    // One note, one line of each movement code typed in turn (2 units at 10.00 where priced):
    // each line moves exactly the figures of its row of the table, and nothing else.
    void tablaDeMovimientos() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        QCOMPARE(d.texto("Nombre"), QString("ANA"));
        QCOMPARE(d.texto("Cate"), QString("MOZO"));
        QCOMPARE(d.texto("Depar"), QString("ALMACEN"));
        // stock, AlmSReg, units and amount in, units and amount out, supplier, customer sales
        // and cost, zone sales and cost, family sales and cost, the family's ancestor: the signs
        // of a (amount) or c (cost) or q (units).
        struct Caso {
            const char* mov;
            const char* tercero;
            int stock, regul, ue, pe, us, ps, pro, cliV, cliC, zonV, zonC, famV, famC;
        };
        const Caso casos[] = {
            {"EV", "P1", 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0},
            {"ER", "", 1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            {"ED", "C1", 1, 0, 1, 1, 0, 0, 0, -1, -1, -1, -1, -1, -1},
            {"ET", "", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            {"EA", "C1", 1, 0, 1, 1, 0, 0, 0, -1, -1, -1, -1, -1, -1},
            {"SV", "C1", -1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1},
            {"SR", "", -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            {"SA", "P1", -1, 0, 0, 0, 1, 1, -1, 0, 0, 0, 0, 0, 0},
            {"ST", "", -1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
            {"SC", "C1", -1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1},
            {"SD", "C1", -1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1},
        };
        for (const Caso& c : casos) {
            const Cifras antes = cifras(e);
            linea(d, c.mov, "ART2", "2", c.tercero, "10", "0");
            const auto filas = e.consulta("SELECT HisTMov, HisMed, HisCan, HisImp, HisPer2, HisZon, "
                                          "HisLin, HisTip, HisPer, HisDoc2 FROM Histo WHERE "
                                          "HisLin = 'INT' ORDER BY IdHis DESC LIMIT 1");
            QVERIFY2(!filas.isEmpty(), c.mov);
            const QVariantMap& f = filas[0];
            QCOMPARE(f.value("HisTMov").toString(), QString(c.mov));
            QCOMPARE(f.value("HisPer").toString(), QString("OPE1"));
            QCOMPARE(f.value("HisDoc2").toString(), QString("     7"));
            QCOMPARE(f.value("HisPer2").toString(), QString(c.tercero));
            const bool precio = *c.tercero != 0;
            const double a = precio ? 20.0 : 0.0, q = 2.0;
            QCOMPARE(f.value("HisImp").toDouble(), a);
            const double coste = f.value("HisMed").toDouble() * q;
            const Cifras despues = cifras(e);
            const auto igual = [&](const char* que, double real, double esperado) {
                if (qAbs(real - esperado) > 1e-6)
                    QFAIL(qPrintable(QString("%1 %2: %3 instead of %4")
                                         .arg(c.mov, que).arg(real).arg(esperado)));
            };
            igual("AlmSAct", despues.stock - antes.stock, c.stock * q);
            igual("AlmSReg", despues.regul - antes.regul, c.regul * q);
            igual("units in", despues.ue - antes.ue, c.ue * q);
            igual("amount in", despues.pe - antes.pe, c.pe * a);
            igual("units out", despues.us - antes.us, c.us * q);
            igual("amount out", despues.ps - antes.ps, c.ps * a);
            igual("supplier", despues.proVen - antes.proVen, c.pro * a);
            igual("customer sales", despues.cliVen - antes.cliVen, c.cliV * a);
            igual("customer cost", despues.cliCos - antes.cliCos, c.cliC * coste);
            igual("zone sales", despues.zonVen - antes.zonVen, c.zonV * a);
            igual("zone cost", despues.zonCos - antes.zonCos, c.zonC * coste);
            igual("family sales", despues.famVen - antes.famVen, c.famV * a);
            igual("family cost", despues.famCos - antes.famCos, c.famC * coste);
            igual("ancestor family", despues.raizVen - antes.raizVen, c.famV * a);
        }
        // The header was stored with the first line and the counter raised past its number.
        QCOMPARE(e.consulta("SELECT SerInt FROM Series")[0].value("SerInt").toString(),
                 QString("     8"));
        const auto cab = e.consulta("SELECT CabTip, CabDef, CabEst, CabPer, CabTot FROM Cabece");
        QCOMPARE(cab.size(), 1);
        QCOMPARE(cab[0].value("CabTip").toString(), QString("I"));
        QCOMPARE(cab[0].value("CabPer").toString(), QString("OPE1"));
        QCOMPARE(cab[0].value("CabTot").toDouble(), 20.0 * 7);
        QVERIFY(!d.habilitado("CabFec"));
        QCOMPARE(msg.count(), 0);
    }

    // A transfer between warehouses: refused while the controlled source holds less than the
    // quantity; with enough stock an "ST" row on A and an "ET" row on B without price, the
    // stock moved and the packages counted once; a service row as destination is refused.
    void traspasoEntreAlmacenes() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Almacen", "AlmCodKey", {"A", "ART1"}, {{"AlmSAct", 3.0}});
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        linea(d, "IN", "ART1", "5", {}, {}, {}, "A", "B");
        QCOMPARE(msg.lastPrompt(), QString::fromUtf8(engine::kStockBajoMinimo));
        QCOMPARE(d.texto("HisCan"), QString("0"));
        QVERIFY(en(d, "HisCan"));
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'INT'").size(), 0);
        QCOMPARE(e.filas("Cabece"), 0);
        d.pulsa(Qt::Key_Escape);

        e.cambia("Almacen", "AlmCodKey", {"A", "ART1"}, {{"AlmSAct", 8.0}});
        d.pulsa(Qt::Key_Return);
        linea(d, "IN", "ART1", "5", {}, {}, {}, "A", "B");
        const auto filas = e.consulta("SELECT HisTMov, HisAlm, HisCan, HisPre, HisImp, HisPer2 "
                                      "FROM Histo WHERE HisLin = 'INT' ORDER BY IdHis");
        QCOMPARE(filas.size(), 2);
        QCOMPARE(filas[0].value("HisTMov").toString(), QString("ST"));
        QCOMPARE(filas[0].value("HisAlm").toString(), QString("A"));
        QCOMPARE(filas[1].value("HisTMov").toString(), QString("ET"));
        QCOMPARE(filas[1].value("HisAlm").toString(), QString("B"));
        for (const auto& f : filas) {
            QCOMPARE(f.value("HisCan").toDouble(), 5.0);
            QCOMPARE(f.value("HisPre").toDouble(), 0.0);
            QCOMPARE(f.value("HisImp").toDouble(), 0.0);
        }
        using namespace engine::Ordinal;
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A", "ART1"}, "AlmSAct"), 3.0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A", "ART1"}, AlmUS + kMes), 5.0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"B", "ART1"}, "AlmSAct"), 5.0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"B", "ART1"}, AlmUE + kMes), 5.0);
        // 5 units of 2 packages each, once.
        QCOMPARE(e.consulta("SELECT CabBul FROM Cabece")[0].value("CabBul").toDouble(), 10.0);
        QCOMPARE(d.texto("CabBul"), QString("10,00"));
        QCOMPARE(e.campo("Familias", "FamCodKey", {"F1"}, FamVen + kMes), 0.0);
        // The warehouse row's figures after the commit.
        QCOMPARE(d.texto("AlmSAct"), QString("3,00"));
        QCOMPARE(d.texto("AlmSMin"), QString("1,00"));

        // A service row as destination.
        QVERIFY(en(d, "TipoM"));
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        QVERIFY(en(d, "Destino"));
        intro(d, "S");
        intro(d, "ART1");
        QCOMPARE(msg.lastPrompt(), QString("No puede ser un almacen de Servicios"));
        QCOMPARE(d.texto("HisRef"), QString());
        QVERIFY(en(d, "Destino"));
    }

    // A purchase from a supplier with a reference: price and discount proposed from it, then
    // the reference, the average cost, the last purchase price and the purchases of the month
    // follow the line. Without a reference: the last purchase price and the supplier's discount.
    void compraConReferencia() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        linea(d, "EV", "ART1", "10", "P1", "", "10");
        const auto ref = e.consulta("SELECT RefUni, RefPreB, RefDto, RefPre FROM RefPro");
        QCOMPARE(ref[0].value("RefUni").toDouble(), 10.0);
        QCOMPARE(ref[0].value("RefPreB").toDouble(), 4.0);
        QCOMPARE(ref[0].value("RefDto").toDouble(), 10.0);
        QCOMPARE(ref[0].value("RefPre").toDouble(), 3.6);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A", "ART1"}, "AlmPreM"),
                 engine::PrecioMedio(8, 5, 10, 36));
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A", "ART1"}, "AlmPreU"), 4.0);
        QCOMPARE(e.campo("Prove", "ProCodKey", {"P1"}, engine::Ordinal::ProVen + kMes), 36.0);

        // No reference of P2: the last purchase price (now 4.00) and P2's discount.
        QVERIFY(en(d, "TipoM"));
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "ART1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "HisPer2"));
        intro(d, "P2");
        QCOMPARE(d.texto("NomCli"), QString("PROVEEDOR DOS"));
        intro(d, "1");
        QCOMPARE(d.texto("HisPre"), QString("4,000000"));
        QCOMPARE(d.texto("HisDto"), QString("7,00"));
        QCOMPARE(msg.count(), 0);
    }

    // A serial article sold three units at once, split: three rows of one unit, each with its
    // serial, the counter showing the unit being typed. Moved between warehouses ("ST", no
    // price): one row of three with the one serial.
    void repartoDeMatriculas() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        QVERIFY(en(d, "TipoM"));
        d.teclea("SV");
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "MAT1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        intro(d, "C1");
        QVERIFY(en(d, "HisMat"));
        intro(d, "s-1");
        QVERIFY(en(d, "HisFec2"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "HisCan"));
        intro(d, "3");
        intro(d, "10");
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "MeterMat"));
        QCOMPARE(d.texto("NumMat"), QString::fromUtf8(" Matrícula 2 de 3"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "MeterMat"));
        QCOMPARE(d.texto("Matricula"), QString("S-1"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "Matricula"));
        intro(d, "S-2");
        QVERIFY(en(d, "FechaMat"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NumMat"), QString::fromUtf8(" Matrícula 3 de 3"));
        QVERIFY(en(d, "MeterMat"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "Matricula"));
        intro(d, "S-3");
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "TipoM"));
        auto filas = e.consulta("SELECT HisCan, HisMat, HisImp FROM Histo WHERE HisLin = 'INT' "
                                "ORDER BY IdHis");
        QCOMPARE(filas.size(), 3);
        QStringList mats;
        for (const auto& f : filas) {
            QCOMPARE(f.value("HisCan").toDouble(), 1.0);
            QCOMPARE(f.value("HisImp").toDouble(), 10.0);
            mats << f.value("HisMat").toString();
        }
        QCOMPARE(mats, (QStringList{"S-1", "S-2", "S-3"}));
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A", "MAT1"}, "AlmSAct"), 7.0);

        d.teclea("ST");
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "MAT1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "HisMat"));
        intro(d, "S-9");
        d.pulsa(Qt::Key_Return);
        intro(d, "3");
        filas = e.consulta("SELECT HisCan, HisMat FROM Histo WHERE HisLin = 'INT' AND "
                           "HisTMov = 'ST'");
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0].value("HisCan").toDouble(), 3.0);
        QCOMPARE(filas[0].value("HisMat").toString(), QString("S-9"));

        // The split left after its first unit: the units not yet written go as one row with
        // the serial typed for the next one.
        QVERIFY(en(d, "TipoM"));
        d.teclea("SV");
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "MAT1");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        intro(d, "C1");
        intro(d, "T-1");
        d.pulsa(Qt::Key_Return);
        intro(d, "4");
        intro(d, "10");
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "MeterMat"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "MeterMat"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "Matricula"));
        d.teclea("T-2");
        d.pulsa(Qt::Key_Up);
        QVERIFY(en(d, "MeterMat"));
        d.pulsa(Qt::Key_Escape);
        filas = e.consulta("SELECT HisCan, HisMat FROM Histo WHERE HisLin = 'INT' AND "
                           "HisMat LIKE 'T-*' ORDER BY IdHis");
        QCOMPARE(filas.size(), 2);
        QCOMPARE(filas[0].value("HisCan").toDouble(), 1.0);
        QCOMPARE(filas[1].value("HisCan").toDouble(), 3.0);
        QCOMPARE(filas[1].value("HisMat").toString(), QString("T-2"));
        QVERIFY(en(d, "TipoM"));
        QCOMPARE(msg.count(), 0);
    }

    // A database error in the middle of a transfer, given up with Cancel: neither row, nor
    // any posting, nor the new header is stored.
    void falloEnMedioDelTraspaso() {
        EmpresaMotor e;
        datos(e);
        const auto antes = e.tabla("Almacen");
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        ctx.tipo = "I";
        engine::CabeceraDocumento cab;
        cab.CabTip = "I";
        cab.CabDef = "A";
        cab.CabEst = "A";
        cab.CabSer = "01";
        cab.CabPer = "OPE1";
        cab.CabNum = "     7";
        cab.CabFec = QDate::currentDate();
        engine::LineaDocumento l;
        l.linea.HisTLin = "1";
        l.linea.HisTMov = "IN";
        l.linea.HisAlm = "A";
        l.linea.HisRef = "ART1";
        l.linea.HisCan = 2;
        engine::ClaseEditor clase = stock::albaranesInternos().lineas;
        int filas = 0;
        engine::setPuntoDeControl([&filas](const char* p) {
            if (!qstrcmp(p, "fila") && ++filas == 2) throw dao::DaoError(3051, "fallo provocado");
        });
        e.avisos().responde(false); // Cancel
        QCOMPARE(engine::GrabaLineaInterna(ctx, cab, l, "B", clase), engine::ResultadoLinea::NoGrabada);
        engine::setPuntoDeControl({});
        QCOMPARE(filas, 2);
        QCOMPARE(diferencia(antes, e.tabla("Almacen")), QString());
        QCOMPARE(e.consulta("SELECT IdHis FROM Histo WHERE HisLin = 'INT'").size(), 0);
        QCOMPARE(e.filas("Cabece"), 0);
        QCOMPARE(cab.IdCab, 0);
        QCOMPARE(engine::GrabaLineaInterna(ctx, cab, l, "B", clase), engine::ResultadoLinea::Grabada);
        const auto filas2 =
            e.consulta("SELECT IdHis, HisTMov FROM Histo WHERE HisLin = 'INT' ORDER BY IdHis");
        QCOMPARE(filas2.size(), 2);
        // The record handed back is the last row stored, with its counter.
        QCOMPARE(l.linea.HisTMov, QString("ET"));
        QCOMPARE(filas2[1].value("HisTMov").toString(), QString("ET"));
        QCOMPARE(l.linea.IdHis, filas2[1].value("IdHis").toLongLong());
        // 2 units of 2 packages each, counted once for the transfer.
        QCOMPARE(cab.CabBul, 4.0);
    }

    // The header: another operator's number is refused and the counter proposed again; a note
    // dated before the article's last movement refuses the article; "Grabar" without lines
    // stores nothing; "Docum" waits for its window.
    void cabeceraYRechazos() {
        EmpresaMotor e;
        datos(e);
        e.alta("Cabece", {{"CabTip", "I"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "01"},
                          {"CabPer", "OPE2"}, {"CabNum", "     3"}, {"CabFec", QDate::currentDate()}});
        e.alta("Histo", {{"HisTip", "I"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "INT"},
                         {"HisTMov", "ER"}, {"HisTLin", "1"}, {"HisAlm", "A"}, {"HisRef", "ART2"},
                         {"HisFec", QDate::currentDate().addDays(5)}, {"HisCan", 1.0}});
        ScriptedMsgBox msg;
        FormDriver d = abre();
        auto* barra = d.form()->findChild<forms::BarraHerramientas*>("Toolbar1");
        QCOMPARE(barra->numeroBotones(), 11);
        QCOMPARE(barra->clave(3), QString("Docum"));
        QVERIFY(!barra->habilitado(3));
        d.escribe("CabSer", "01");
        d.pulsa(Qt::Key_Return);
        intro(d, "OPE1");
        d.escribe("CabNum", "3");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(msg.lastPrompt(), QString("Este Albarán corresponde a otro operador"));
        QCOMPARE(d.texto("CabNum"), QString("     7"));
        QVERIFY(en(d, "CabNum"));
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", "Grabar");
        QCOMPARE(msg.lastPrompt(), QString("No pueden grabarse albaranes sin lineas."));
        QCOMPARE(e.filas("Cabece"), 1);
        d.pulsaEn("CabTex", Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        d.teclea("SV");
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "ART2");
        QCOMPARE(msg.lastPrompt(), QString("Existen movimientos con fechas superiores a la "
                                           "introducida. No puede realizarlo."));
        QCOMPARE(d.texto("HisRef"), QString());
        QVERIFY(en(d, "HisRef"));
    }

    // The price history of a warehouse article: supplier receipts as entries only, internal
    // deposits and sales left out, the other internal movements as exits; the alternatives
    // with their minimum stock and price (average cost plus margin).
    void rejillasLaterales() {
        EmpresaMotor e;
        datos(e);
        const auto his = [&](const char* tip, const char* lin, const char* mov, double can) {
            e.alta("Histo", {{"HisTip", tip}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", lin},
                             {"HisTMov", mov}, {"HisTLin", "1"}, {"HisAlm", "A"}, {"HisRef", "ART2"},
                             {"HisFec", QDate(2024, 3, 1)}, {"HisCan", can}, {"HisPre", can},
                             {"HisPer", "X"}});
        };
        his("P", "ALB", "EP", 3);
        his("P", "PPR", "PP", 4);
        his("C", "ALB", "SF", 5);
        his("I", "INT", "SV", 6);
        his("I", "INT", "EV", 7);
        his("I", "INT", "ST", 8);
        QCOMPARE(engine::PreparaPreciosInternos("A", "ART2"), 5);
        const auto filas = e.consulta("SELECT EtiCanE, EtiCanS, EtiPre FROM EtiArt WHERE "
                                      "EtiPro = 'PRECIO' ORDER BY IdEti");
        QStringList vistas;
        for (const auto& f : filas)
            vistas << QString("%1/%2/%3").arg(f.value("EtiPre").toDouble())
                          .arg(f.value("EtiCanE").toDouble()).arg(f.value("EtiCanS").toDouble());
        // The opening row (100 units, "A ") is an exit of the history as the rule reads.
        QCOMPARE(vistas, (QStringList{"0/0/100", "3/3/0", "5/0/5", "7/7/0", "8/0/8"}));

        e.alta("RefAlt", {{"RefRef", "ART1"}, {"RefAlt", "ART2"}, {"RefTex", "PARECIDO"}});
        e.cambia("Almacen", "AlmCodKey", {"A", "ART2"}, {{"AlmBen", 20.0}, {"AlmPreM", 10.0}});
        almacen(e, "@CONJU", "ART2", 4);
        QCOMPARE(engine::PreparaAlternativas("ART1", true), 1);
        const auto alt = e.consulta("SELECT EtiPre, EtiCanE, EtiCanS FROM EtiArt WHERE "
                                    "EtiPro = 'ALTERN'");
        QCOMPARE(alt[0].value("EtiPre").toDouble(), 12.0);
        QCOMPARE(alt[0].value("EtiCanE").toDouble(), 1.0);
        QCOMPARE(alt[0].value("EtiCanS").toDouble(), 100.0);

        // In the editor: the history opened from the price box, its last row taken by Enter.
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        d.teclea("SV");
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "ART2");
        d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        intro(d, "C1");
        intro(d, "1");
        QVERIFY(en(d, "HisPre"));
        d.clic("TablaPre");
        auto* precios = d.control<forms::Rejilla>("dbgPrecios");
        QVERIFY(precios->isVisible());
        QCOMPARE(precios->numeroFilas(), 5);
        QVERIFY(d.captura(salida("FInterno-precios.png")));
        d.pulsa(Qt::Key_Return);
        QVERIFY(!precios->isVisible());
        QCOMPARE(d.texto("HisPre"), QString("8,00"));
        QCOMPARE(msg.count(), 0);

        // An alternative picked in a service warehouse: refused, the article emptied and the
        // entry back in the warehouse.
        almacen(e, "S", "ART2", 0, "S");
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "dbgHisto"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "TipoM"));
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        QVERIFY(en(d, "HisRef"));
        d.teclea("ART1");
        d.clic("TablaAlt");
        auto* alternas = d.control<forms::Rejilla>("dbgAlterna");
        QVERIFY(alternas->isVisible());
        QCOMPARE(alternas->numeroFilas(), 2);
        QCOMPARE(alternas->valor(1, "EtiAlm").toString(), QString("S"));
        alternas->setFilaActual(1);
        d.pulsa(Qt::Key_Return);
        QCOMPARE(msg.lastPrompt(), QString("No puede ser un almacen de Servicios"));
        QCOMPARE(d.texto("HisAlm"), QString("S"));
        QCOMPARE(d.texto("HisRef"), QString());
        QVERIFY(en(d, "HisAlm"));
    }

    // A note closed by its footer's validation, printed through the "*.Int" models, and found
    // again through the document pick list (registered here: "Docum" waits for it).
    void pieImpresionYConsulta() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        linea(d, "SV", "ART2", "2", "C1", "10", "0");
        auto* rejilla = d.control<forms::Rejilla>("dbgHisto");
        QVERIFY(en(d, "TipoM"));
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "dbgHisto"));
        QCOMPARE(rejilla->numeroFilas(), 1);
        d.pulsa(Qt::Key_Escape);
        QVERIFY(en(d, "CabBul"));
        intro(d, "3");
        QVERIFY(en(d, "CabKil"));
        intro(d, "1.5");
        QVERIFY(en(d, "ValidaInterno"));
        d.pulsa(Qt::Key_Return);
        QVERIFY(en(d, "CabSer"));
        QCOMPARE(d.texto("CabNum"), QString());
        const auto cab = e.consulta("SELECT CabBul, CabKil, CabTot FROM Cabece");
        QCOMPARE(cab[0].value("CabBul").toDouble(), 3.0);
        QCOMPARE(cab[0].value("CabKil").toDouble(), 1.5);
        QCOMPARE(cab[0].value("CabTot").toDouble(), 20.0);
        // The next note gets the counter and today's date again.
        intro(d, "01");
        intro(d, "OPE1");
        QCOMPARE(d.texto("CabNum"), QString("     8"));
        d.escribe("CabNum", "7");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.habilitado("CabFec"));
        forms::registraFormulario("FModelo", [] { return new ModeloFalso; });
        d.pulsaBoton("Toolbar1", "Impresora");
        QCOMPARE(ModeloFalso::filtro, QString("*.Int"));
        QCOMPARE(e.consulta("SELECT AuxNum FROM CabAux WHERE AuxPer = 'OPE1'").size(), 1);

        d.cierra();
        forms::registraFormulario("FQryDoc2", [] { return new ConsultaFalsa; });
        FormDriver d2 = abre();
        d2.pulsaBoton("Toolbar1", "Docum");
        QCOMPARE(ConsultaFalsa::tipo, QString("I"));
        QCOMPARE(d2.texto("CabNum"), QString("     7"));
        QCOMPARE(d2.texto("Nombre"), QString("ANA"));
        QVERIFY(!d2.habilitado("CabFec"));
        QCOMPARE(d2.control<forms::Rejilla>("dbgHisto")->numeroFilas(), 1);
    }

    // The window from its menu entry, with a line open, as a user sees it.
    void captura() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox msg;
        FormDriver d = abre();
        nota(d);
        linea(d, "SV", "ART2", "2", "C1", "10", "0");
        d.teclea("IN");
        d.pulsa(Qt::Key_Return);
        intro(d, "A");
        intro(d, "B");
        intro(d, "ART1");
        QVERIFY(d.captura(salida("FInterno.png")));
    }
};

QTEST_MAIN(TestFInterno)
#include "test_finterno.moc"
