// The conversion of customer orders driven by keyboard: the whole order into a delivery note
// (the same line rows rewritten as note lines, the order header gone, the series counter
// raised, pending-to-serve stock and the order risk taken back, stock and the note risk
// posted), an order short of stock left untouched, a line converted in part (the order line
// keeps the rest at its own price, the note line takes the typed price) and the rest of the
// order deleted when the conversion is closed, a quantity short of stock refused and 0
// converting nothing, the last line taking the order header with it; the quote and proforma
// windows on the same base (into an order: its counter, its risk, no stock check; into a note:
// sales in the conversion month only); "Listar" and the pick list; the three windows opened from
// their menu entries, their process registration removed on each way out; a picture of each.

#include <QtTest>

#include <QDir>
#include <QPointer>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "sales/FActCli.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EngineFixture.h"
#include "support/FilasMotor.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

namespace {

const QDate kFechaPedido(2024, 2, 10);
const QString kEntrega = "15/03/24";
const QDate kFechaEntrega(2024, 3, 15);

QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

void datos(EmpresaMotor& e, double stock = 20) {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    s.ProgramaActivo = "PACTCLI";
    s.UsuarioActual = "ADMIN";
    e.alta("Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}, {"SerAlb", "     7"},
                      {"SerPCli", "     3"}, {"SerRF", "N"}});
    e.alta("Clientes", {{"CliCod", "C1"}, {"CliNom", "CLIENTE C1"}, {"CliZon", "Z1"},
                        {"CliIva", "G"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
    e.alta("Zonas", {{"ZonCod", "Z1"}});
    e.alta("NomCon", {{"NConCod", "VEN"}});
    e.alta("Familias", {{"FamCod", "F1"}});
    e.alta("Iva", {{"IvaCod", "21"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    for (const char* a : {"ART1", "ART2"}) {
        e.alta("Articulo", {{"ArtCod", a}, {"ArtNom", QString("ARTICULO ") + a}, {"ArtFam", "F1"},
                            {"ArtIva", "21"}, {"ArtBul", 1.0}});
        e.alta("Almacen", {{"AlmCod", "A1"}, {"AlmArt", a}, {"AlmSAct", stock}, {"AlmCon", 1},
                           {"AlmPreM", 4.0}, {"AlmSer", "N"}});
    }
}

// A source document as its editor leaves it: header, lines at 10 each, pending ("P", the
// state every customer editor gives orders, quotes and proformas), and what the editor posted
// (pending to serve and the order risk for orders, the reservation for quotes).
void documento(EmpresaMotor& e, const char* clase, const char* linea, const QString& numero,
               const QList<double>& cantidades) {
    double total = 0;
    for (int i = 0; i < cantidades.size(); ++i) {
        const QString art = QString("ART%1").arg(i + 1);
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", clase}, {"HisEst", "P"}, {"HisLin", linea},
                         {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", "C1"},
                         {"HisDoc2", numero}, {"HisFec", kFechaPedido}, {"HisAlm", "A1"},
                         {"HisRef", art}, {"HisDes", "LINEA " + art}, {"HisZon", "Z1"},
                         {"HisFam", "F1"}, {"HisCan", cantidades[i]}, {"HisPre", 10.0},
                         {"HisImp", 10 * cantidades[i]}});
        // Orders add to pending-to-serve; quotes and proformas post their reservation with
        // the sign of an outgoing movement.
        const bool pedido = QString(clase) == "P";
        const char* campo = pedido ? "AlmSPenS" : "AlmSRes";
        e.cambia("Almacen", "AlmCodKey", {"A1", art},
                 {{campo, e.campo("Almacen", "AlmCodKey", {"A1", art}, campo) +
                              (pedido ? cantidades[i] : -cantidades[i])}});
        total += 10 * cantidades[i];
    }
    if (QString(clase) == "P")
        e.cambia("Clientes", "CliCodKey", {"C1"},
                 {{"CliRie1A", e.campo("Clientes", "CliCodKey", {"C1"}, "CliRie1A") + total}});
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", clase}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", "C1"}, {"CabNum", numero}, {"CabFec", kFechaPedido},
                      {"CabTot", total}, {"CabBul", 3.0}, {"CabCon", "VEN"}});
}

double alm(EmpresaMotor& e, const char* art, const char* campo) {
    return e.campo("Almacen", "AlmCodKey", {"A1", art}, campo);
}

double riesgo(EmpresaMotor& e, const char* campo) {
    return e.campo("Clientes", "CliCodKey", {"C1"}, campo);
}

QVariantList cabecera(EmpresaMotor& e, const char* clase, const QString& numero) {
    return e.fila("Cabece", "CabCodNumKey", {"C", clase, "A", "C1", numero});
}

struct Fila {
    qint64 id;
    QString def, lin, mov, doc1, doc2;
    QDate fec;
    double can, pre;
};

QList<Fila> lineas() {
    QList<Fila> r;
    dao::Recordset h = engine::baseEmpresa().openRecordset(
        "SELECT IdHis, HisDef, HisLin, HisTMov, HisDoc1, HisDoc2, HisFec, HisCan, HisPre "
        "FROM Histo ORDER BY IdHis",
        {}, dao::RecordsetType::Snapshot);
    for (; !h.eof(); h.moveNext())
        r << Fila{h["IdHis"].value().toLongLong(), h["HisDef"].toString(), h["HisLin"].toString(),
                  h["HisTMov"].toString(), h["HisDoc1"].toString(), h["HisDoc2"].toString(),
                  h["HisFec"].value().toDate(), h["HisCan"].toDouble(), h["HisPre"].toDouble()};
    return r;
}

// Loads document `numero` by keyboard and walks the header with Enter up to the options.
void abre(FormDriver& d, const QString& numero) {
    d.escribe("CabSer", "A");
    d.pulsa(Qt::Key_Return);
    d.escribe("CabPer", "C1");
    d.pulsa(Qt::Key_Return);
    d.escribe("CabNum", numero);
    d.pulsa(Qt::Key_Return);
    for (int i = 0; i < 14 && d.foco() != "CabPre"; ++i)
        d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("CabPre"));
    d.escribe("CabPre", kEntrega);
    for (int i = 0; i < 4 && d.foco() != "CabTex"; ++i)
        d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("CabTex"));
    d.pulsa(Qt::Key_Return);
}

// The signed-on user's process rows of the title.
int procesos(const ArranquePrueba& a, const char* titulo) {
    dao::Database d = dao::Database::open(a.carpetaDatos() + "/PRUEBA/gesvornw.mdb",
                                          {.connect = db::ConexionEmpresa()});
    dao::Recordset rs = d.openRecordset("SELECT COUNT(*) AS n FROM LisErr WHERE LisUsu = ? AND "
                                        "LisTex = ?",
                                        {QString("VUDEDU"), QString(titulo)},
                                        dao::RecordsetType::Snapshot);
    return rs["n"].toInt();
}

class PuestoConsulta : public forms::DialogBase {
public:
    PuestoConsulta() : forms::DialogBase(QStringLiteral("FQryAlb")) {}
};

} // namespace

class TestFActCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        sales::registraFormularios();
    }

    void conversionCompleta() {
        EmpresaMotor e;
        datos(e);
        documento(e, "P", "PCL", "    12", {2, 3});
        const QList<Fila> antes = lineas();
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        abre(d, "    12");
        QVERIFY(d.visible("Frame7"));
        QVERIFY(d.marcado("Check1"));
        QCOMPARE(d.texto("Albaran").trimmed(), QString("7"));
        QVERIFY(d.captura(salida("FActCli.png")));
        d.pulsaEn("OK", Qt::Key_Return);

        // The same rows, now lines of delivery note 7 that came from order 12.
        const QList<Fila> despues = lineas();
        QCOMPARE(despues.size(), antes.size());
        for (int i = 0; i < despues.size(); ++i) {
            const Fila& f = despues[i];
            QCOMPARE(f.id, antes[i].id);
            QCOMPARE(f.def, QString("A"));
            QCOMPARE(f.lin, QString("ALB"));
            QCOMPARE(f.mov, QString("SF"));
            QCOMPARE(f.doc1.trimmed(), QString("12"));
            QCOMPARE(f.doc2.trimmed(), QString("7"));
            QCOMPARE(f.fec, kFechaEntrega);
        }
        QVERIFY(cabecera(e, "P", "    12").isEmpty());
        QVERIFY(!cabecera(e, "A", "     7").isEmpty());
        QCOMPARE(e.fila("Series", "SerCodKey", {"A"}).value(7).toString().trimmed(), QString("8"));
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 0.0);
        QCOMPARE(alm(e, "ART2", "AlmSPenS"), 0.0);
        QCOMPARE(alm(e, "ART1", "AlmSAct"), 18.0);
        QCOMPARE(alm(e, "ART2", "AlmSAct"), 17.0);
        QCOMPARE(riesgo(e, "CliRie1A"), 0.0);
        QCOMPARE(riesgo(e, "CliRie2A"), 50.0);
        // Ready for the next order.
        QCOMPARE(d.foco(), QString("CabSer"));
        QVERIFY(d.texto("CabNum").isEmpty());
        d.cierra();
    }

    // Lines of one article short of stock: nothing converted, the database as it was.
    void sinStock() {
        EmpresaMotor e;
        datos(e, 5);
        documento(e, "P", "PCL", "    12", {3});
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PCL"},
                         {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", "C1"},
                         {"HisDoc2", "    12"}, {"HisFec", kFechaPedido}, {"HisAlm", "A1"},
                         {"HisRef", "ART1"}, {"HisCan", 3.0}, {"HisPre", 10.0}, {"HisImp", 30.0}});
        const QByteArray huella =
            huellaMotor(e, {"Cabece", "Histo", "Almacen", "Clientes", "Series"});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        abre(d, "    12");
        d.pulsaEn("OK", Qt::Key_Return);
        QString avisos = cajas.transcript();
        for (const AvisoGrabado& a : e.avisos().lista())
            avisos += a.texto + '\n';
        QVERIFY(avisos.contains("No hay stock suficiente de "));
        QVERIFY(avisos.contains("En alguna de las referencias no hay stock suficiente"));
        QCOMPARE(huellaMotor(e, {"Cabece", "Histo", "Almacen", "Clientes", "Series"}), huella);
        d.cierra();
    }

    // 4 of 10 converted at 12: the order keeps 6 at 10, the note takes 4 at 12; closing with
    // the rest not kept deletes the order and gives back what it held pending.
    void conversionPorLineas() {
        EmpresaMotor e;
        datos(e);
        documento(e, "P", "PCL", "    12", {10, 2});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        abre(d, "    12");
        // Enter on the ticked choice goes on to "Continuar" and changes nothing.
        QCOMPARE(d.foco(), QString("Check1"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("OK"));
        QVERIFY(d.marcado("Check1"));
        d.clic("Check1"); // cleared: line by line
        QVERIFY(d.habilitado("Check2"));
        QCOMPARE(d.foco(), QString("Check2"));
        d.clic("OK");
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.escribe("HisCan", "4");
        d.pulsa(Qt::Key_Return);
        d.escribe("HisPre", "12");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QList<Fila> f = lineas();
        QCOMPARE(f.size(), 3);
        QCOMPARE(f[0].def, QString("P"));
        QCOMPARE(f[0].can, 6.0);
        QCOMPARE(f[0].pre, 10.0);
        QCOMPARE(f[2].def, QString("A"));
        QCOMPARE(f[2].can, 4.0);
        QCOMPARE(f[2].pre, 12.0);
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 6.0);
        QCOMPARE(alm(e, "ART1", "AlmSAct"), 16.0);
        QCOMPARE(riesgo(e, "CliRie1A"), 80.0);
        // Esc in the grid: the footer, then "Valida datos" with the rest not kept.
        d.pulsaEn("dbgHisto", Qt::Key_Escape);
        QCOMPARE(d.foco(), QString("CabPor"));
        QVERIFY(!d.marcado("Check2"));
        d.clic("ValidaDocumento");
        QVERIFY(cabecera(e, "P", "    12").isEmpty());
        f = lineas();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].def, QString("A"));
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 0.0);
        QCOMPARE(alm(e, "ART2", "AlmSPenS"), 0.0);
        QCOMPARE(riesgo(e, "CliRie1A"), 0.0);
        QCOMPARE(cabecera(e, "A", "     7").value(22).toDouble(), 48.0);
        d.cierra();
    }

    // Line by line with 5 in stock: 12 of an order line of 10 is refused at the quantity and
    // the focus stays there; 0 converts nothing. A quote line into an order takes no stock.
    void lineaSinStockYCero() {
        EmpresaMotor e;
        datos(e, 5);
        documento(e, "P", "PCL", "    12", {10});
        const QByteArray huella =
            huellaMotor(e, {"Cabece", "Histo", "Almacen", "Clientes", "Series"});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        abre(d, "    12");
        d.clic("Check1");
        d.clic("OK");
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.escribe("HisCan", "12");
        d.pulsa(Qt::Key_Return);
        QVERIFY(cajas.contains("No Hay suficiente stock en almacén. Pulse una tecla. "));
        QCOMPARE(d.foco(), QString("HisCan"));
        d.escribe("HisCan", "0");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(huellaMotor(e, {"Cabece", "Histo", "Almacen", "Clientes", "Series"}), huella);
        QCOMPARE(d.foco(), QString("dbgHisto"));
        d.cierra();

        documento(e, "N", "PRE", "     4", {10});
        FormDriver q = FormDriver::abre("FActPre");
        q.clic("OptPed");
        abre(q, "     4");
        q.clic("Check1");
        q.clic("OK");
        q.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        q.pulsaEn("dbgHisto", Qt::Key_Return);
        q.pulsaEn("Libro", Qt::Key_Return);
        q.escribe("HisCan", "10");
        q.pulsa(Qt::Key_Return);
        q.pulsaEn("HisPre", Qt::Key_Return);
        q.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 20.0);
        QCOMPARE(alm(e, "ART1", "AlmSRes"), 0.0);
        q.cierra();
    }

    // A quote converted line by line into a note with the rest not kept: "Valida datos"
    // deletes the rest, giving back the reservation only.
    void restoDePresupuesto() {
        EmpresaMotor e;
        datos(e);
        documento(e, "N", "PRE", "     4", {3, 5});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActPre");
        abre(d, "     4");
        d.clic("Check1");
        QVERIFY(!d.marcado("Check2"));
        d.clic("OK");
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.escribe("HisCan", "3");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(alm(e, "ART1", "AlmSRes"), 0.0);
        QCOMPARE(alm(e, "ART2", "AlmSRes"), -5.0);
        d.pulsaEn("dbgHisto", Qt::Key_Escape);
        d.clic("ValidaDocumento");
        QVERIFY2(!cajas.contains("No puede borrarse el documento."), qPrintable(cajas.transcript()));
        QVERIFY(cabecera(e, "N", "     4").isEmpty());
        QCOMPARE(alm(e, "ART2", "AlmSRes"), 0.0);
        QCOMPARE(riesgo(e, "CliRie1A"), 0.0);
        const QList<Fila> f = lineas();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].def, QString("A"));

        // A quote no longer pending is converted, but its rest is not deleted.
        documento(e, "N", "PRE", "     5", {3, 5});
        e.cambia("Cabece", "CabCodNumKey", {"C", "N", "A", "C1", "     5"}, {{"CabEst", "A"}});
        abre(d, "     5");
        QVERIFY(!d.marcado("Check1")); // the choice is kept between documents
        d.clic("OK");
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.escribe("HisCan", "3");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        d.pulsaEn("dbgHisto", Qt::Key_Escape);
        d.clic("ValidaDocumento");
        QVERIFY(cajas.contains("No puede borrarse el documento."));
        QVERIFY(!cabecera(e, "N", "     5").isEmpty());
        QCOMPARE(alm(e, "ART2", "AlmSRes"), -5.0);
        d.cierra();
    }

    // The customer's header: his remarks memo shown with him; agent, tariff and payment codes
    // checked on Enter (an unknown one opens its master window and keeps the focus, an empty
    // one is accepted); in a line, the customer's earlier prices of the article offered and
    // the one taken filling price and discount.
    void cabeceraDelCliente() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Clientes", "CliCodKey", {"C1"}, {{"CliMemo", "PAGA AL CONTADO"}});
        e.alta("Agentes", {{"AgeCod", "AG1"}, {"AgeNom", "AGENTE"}});
        e.alta("Pagos", {{"PagCod", "P1"}, {"PagNom", "CONTADO"}});
        documento(e, "P", "PCL", "    12", {2});
        e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                         {"HisTLin", "1"}, {"HisTMov", "SF"}, {"HisSer", "A"}, {"HisPer", "C1"},
                         {"HisDoc2", "     3"}, {"HisFec", QDate(2024, 1, 20)}, {"HisAlm", "A1"},
                         {"HisRef", "ART1"}, {"HisDes", "ANTERIOR"}, {"HisCan", 4.0},
                         {"HisPre", 9.5}, {"HisDto", 5.0}, {"HisImp", 36.1}});
        e.alta("Envios", {{"EnvTip", "C"}, {"EnvCli", "C1"}, {"EnvCod", "E1"}, {"EnvNom", "ALMACEN"}});
        for (const char* v : {"FAge", "FichNom", "FPagos", "FEnvio"})
            forms::registraFormulario(QLatin1String(v), [v] { return new forms::DialogBase(QLatin1String(v)); });
        QStringList abiertas;
        const auto anota = [&abiertas] {
            FormDriver::cuandoAbraModal([&abiertas](FormDriver& m) {
                abiertas << m.form()->objectName() + '|' + db::sesion().CodigoPasado;
                m.cierra();
            });
        };
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        d.escribe("CabSer", "A");
        d.pulsa(Qt::Key_Return);
        QVERIFY(!d.visible("CliComen"));
        d.escribe("CabPer", "C1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.visible("CliComen"));
        QCOMPARE(d.texto("CliComen2"), QString("PAGA AL CONTADO"));
        QVERIFY(d.captura(salida("FActCliComentarios.png")));
        d.escribe("CabNum", "    12");
        d.pulsa(Qt::Key_Return);
        for (int i = 0; i < 10 && d.foco() != "CabAge"; ++i)
            d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CabAge"));
        struct Caso {
            const char *caja, *codigo, *abierta, *siguiente;
        };
        for (const Caso& c : {Caso{"CabAge", "zz", "FAge|ZZ", "CabAge"},
                              Caso{"CabAge", "AG1", nullptr, "CabTar"},
                              Caso{"CabTar", "T9", "FichNom|", "CabTar"},
                              Caso{"CabTar", "", nullptr, "CabPag"},
                              Caso{"CabPag", "P2", "FPagos|P2", "CabPag"},
                              Caso{"CabPag", "p1", nullptr, "CabCon"},
                              Caso{"CabCon", "", nullptr, "CabEnv"},
                              Caso{"CabEnv", "e9", "FEnvio|C1", "CabEnv"},
                              Caso{"CabEnv", "E1", nullptr, "CabFis"}}) {
            abiertas.clear();
            if (c.abierta) anota();
            d.escribe(c.caja, c.codigo);
            d.pulsa(Qt::Key_Return);
            QCOMPARE(abiertas, c.abierta ? QStringList{c.abierta} : QStringList{});
            QCOMPARE(d.foco(), QString(c.siguiente));
        }
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        for (int i = 0; i < 6 && d.foco() != "CabTex"; ++i)
            d.pulsa(Qt::Key_Return);
        d.pulsa(Qt::Key_Return);
        d.clic("Check1");
        d.clic("OK");
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.escribe("HisCan", "2");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("HisPre"));
        d.clic("TablaPre");
        auto* precios = d.control<forms::Rejilla>("dbgPrecios");
        QVERIFY(precios->isVisible());
        QCOMPARE(precios->numeroFilas(), 1);
        d.pulsaEn("dbgPrecios", Qt::Key_Return);
        QVERIFY(!precios->isVisible());
        QCOMPARE(d.texto("HisPre"), QString("9,50"));
        QCOMPARE(d.texto("HisDto"), QString("5,00"));
        d.cierra();
    }

    // A serial article of 3 units with two serials marked in the list: two note lines of one
    // unit carrying those serials; the order line keeps one. Without any marked, nothing.
    void divisionPorMatriculas() {
        EmpresaMotor e;
        datos(e);
        e.cambia("Articulo", "ArtCodKey", {"ART1"}, {{"ArtMat", 1}});
        for (const char* m : {"S1", "S2", "S3"})
            e.alta("Histo", {{"HisTip", "P"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                             {"HisTLin", "1"}, {"HisTMov", "EP"}, {"HisSer", "A"}, {"HisPer", "PR"},
                             {"HisDoc2", "     1"}, {"HisFec", QDate(2024, 1, 5)},
                             {"HisFec2", QDate(2026, 1, 5)}, {"HisAlm", "A1"}, {"HisRef", "ART1"},
                             {"HisMat", m}, {"HisCan", 1.0}, {"HisPre", 4.0}, {"HisImp", 4.0}});
        documento(e, "P", "PCL", "    12", {3});
        const auto lineasCliente = [] {
            QList<Fila> r;
            for (const Fila& f : lineas())
                if (f.lin != "ALB" || f.mov == "SF") r << f;
            return r;
        };
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        abre(d, "    12");
        d.clic("Check1");
        d.clic("OK");
        const auto abreLinea = [&] {
            d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
            d.pulsaEn("dbgHisto", Qt::Key_Return);
            d.pulsaEn("Libro", Qt::Key_Return);
            // The serial entry of the line comes first.
            QCOMPARE(d.foco(), QString("HisMat"));
        };
        const auto convierte = [&](const char* cantidad) {
            d.pulsa(Qt::Key_Return);
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.foco(), QString("HisCan"));
            d.escribe("HisCan", cantidad);
            d.pulsa(Qt::Key_Return);
            d.pulsaEn("HisPre", Qt::Key_Return);
            d.pulsaEn("HisDto", Qt::Key_Return);
        };
        // Nothing marked: nothing converted, the line stays open.
        abreLinea();
        convierte("3");
        QCOMPARE(lineasCliente().size(), 1);
        QVERIFY(d.habilitado("VenHis"));
        d.pulsaEn("HisCan", Qt::Key_Escape);

        abreLinea();
        d.clic("TablaMat");
        auto* mat = d.control<forms::Rejilla>("dbgMat");
        QVERIFY(mat->isVisible());
        QCOMPARE(mat->numeroFilas(), 3);
        for (const char* m : {"S1", "S3"}) {
            int fila = -1;
            for (int i = 0; i < mat->numeroFilas(); ++i)
                if (mat->valor(i, "EtiMat").toString() == m) fila = i;
            QVERIFY(fila >= 0);
            mat->setFilaActual(fila);
            d.pulsaEn("dbgMat", Qt::Key_Space);
        }
        d.pulsaEn("dbgMat", Qt::Key_Escape);
        QVERIFY(!mat->isVisible());
        QCOMPARE(d.foco(), QString("HisMat"));
        convierte("3");
        const QList<Fila> f = lineasCliente();
        QCOMPARE(f.size(), 3);
        QCOMPARE(f[0].def, QString("P"));
        QCOMPARE(f[0].can, 1.0);
        QStringList serialesNota;
        for (const char* n : {"S1", "S3"}) serialesNota << n;
        QStringList vistos;
        {
            dao::Recordset h = engine::baseEmpresa().openRecordset(
                "SELECT HisMat, HisCan, HisFec2 FROM Histo WHERE HisDef = 'A' AND HisTMov = 'SF' "
                "ORDER BY IdHis",
                {}, dao::RecordsetType::Snapshot);
            for (; !h.eof(); h.moveNext()) {
                vistos << h["HisMat"].toString();
                QCOMPARE(h["HisCan"].toDouble(), 1.0);
                QCOMPARE(h["HisFec2"].value().toDate(), QDate(2026, 1, 5));
            }
        }
        QCOMPARE(vistos, serialesNota);
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 1.0);
        QCOMPARE(alm(e, "ART1", "AlmSAct"), 18.0);
        QCOMPARE(d.foco(), QString("dbgHisto"));
        d.cierra();
    }

    // The last line converted whole: the line leaves the grid and the order header goes.
    void ultimaLinea() {
        EmpresaMotor e;
        datos(e);
        documento(e, "P", "PCL", "    12", {10});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActCli");
        abre(d, "    12");
        d.clic("Check1");
        d.clic("OK");
        d.control<forms::Rejilla>("dbgHisto")->setFilaActual(0);
        d.pulsaEn("dbgHisto", Qt::Key_Return);
        d.pulsaEn("Libro", Qt::Key_Return);
        d.escribe("HisCan", "10");
        d.pulsa(Qt::Key_Return);
        d.pulsaEn("HisPre", Qt::Key_Return);
        d.pulsaEn("HisDto", Qt::Key_Return);
        QCOMPARE(d.control<forms::Rejilla>("dbgHisto")->numeroFilas(), 0);
        QVERIFY(cabecera(e, "P", "    12").isEmpty());
        QCOMPARE(cabecera(e, "A", "     7").value(22).toDouble(), 100.0);
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 0.0);
        QCOMPARE(riesgo(e, "CliRie1A"), 0.0);
        d.cierra();
    }

    // A quote into a customer order: the order counter, no stock check, the order risk.
    void presupuestoComoPedido() {
        EmpresaMotor e;
        datos(e, 0);
        documento(e, "N", "PRE", "     4", {2});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActPre");
        abre(d, "     4");
        QVERIFY(d.visible("OptPed"));
        QCOMPARE(d.texto("Albaran").trimmed(), QString("7"));
        d.clic("OptPed");
        QCOMPARE(d.texto("Albaran").trimmed(), QString("3"));
        QVERIFY(d.captura(salida("FActPre.png")));
        d.pulsaEn("OK", Qt::Key_Return);
        const QList<Fila> f = lineas();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].def, QString("P"));
        QCOMPARE(f[0].lin, QString("PCL"));
        QVERIFY(cabecera(e, "N", "     4").isEmpty());
        QVERIFY(!cabecera(e, "P", "     3").isEmpty());
        QCOMPARE(alm(e, "ART1", "AlmSRes"), 0.0);
        QCOMPARE(alm(e, "ART1", "AlmSPenS"), 2.0);
        // The new order posts its risk as a typed order does, and no sales.
        QCOMPARE(riesgo(e, "CliRie1A"), 20.0);
        QCOMPARE(riesgo(e, "CliRie2A"), 0.0);
        // The choice is kept for the next document.
        QVERIFY(d.marcado("OptPed"));
        d.cierra();
    }

    // A quote into a delivery note: the customer's sales only in the conversion month (the
    // quote posted none to take back).
    void presupuestoComoAlbaran() {
        EmpresaMotor e;
        datos(e);
        documento(e, "N", "PRE", "     4", {2});
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActPre");
        abre(d, "     4");
        QVERIFY(d.marcado("OptAlb"));
        d.pulsaEn("OK", Qt::Key_Return);
        QVERIFY(cabecera(e, "N", "     4").isEmpty());
        QVERIFY(!cabecera(e, "A", "     7").isEmpty());
        QCOMPARE(riesgo(e, "CliVen2"), 0.0);
        QCOMPARE(riesgo(e, "CliVen3"), 20.0);
        QCOMPARE(riesgo(e, "CliRie2A"), 20.0);
        d.cierra();
    }

    void proforma() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre("FActFor");
        QCOMPARE(d.form()->windowTitle(), QString("Actualización de Facturas Proformas "));
        QVERIFY(d.captura(salida("FActFor.png")));
        // "Listar" opens the proforma printing window under its own option code.
        QString vista, programa;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            vista = m.form()->objectName();
            programa = db::sesion().ProgramaActivo;
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", "Listar");
        QCOMPARE(vista, QString("FEmiFor"));
        QCOMPARE(programa, QString("PEMIFOR"));
        QCOMPARE(db::sesion().ProgramaActivo, QString("PACTFOR"));
        d.cierra();
    }

    // "Docum" stays disabled until the pick list exists; with it, the order chosen is loaded.
    void consultaDocumentos() {
        EmpresaMotor e;
        datos(e);
        documento(e, "P", "PCL", "    12", {2});
        ScriptedMsgBox cajas;
        {
            FormDriver d = FormDriver::abre("FActCli");
            auto* barra = d.control<forms::BarraHerramientas>("Toolbar1");
            QVERIFY(!barra->habilitado(barra->posicion("Docum")));
            d.cierra();
        }
        forms::registraFormulario(QStringLiteral("FQryAlb"), [] { return new PuestoConsulta; });
        FormDriver d = FormDriver::abre("FActCli");
        auto* barra = d.control<forms::BarraHerramientas>("Toolbar1");
        QVERIFY(barra->habilitado(barra->posicion("Docum")));
        QString tipo, clase;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            db::Sesion& s = db::sesion();
            tipo = s.TipoDocumento;
            clase = s.ClaseDocumento;
            s.SerieDocumento = "A";
            s.PersonaDocumento = "C1";
            s.CodigoElegido = "    12";
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", "Docum");
        QCOMPARE(tipo, QString("C"));
        QCOMPARE(clase, QString("P"));
        QCOMPARE(d.texto("Nombre"), QString("CLIENTE C1"));
        QCOMPARE(d.control<forms::Rejilla>("dbgHisto")->numeroFilas(), 1);
        QCOMPARE(d.texto("Albaran").trimmed(), QString("7"));
        d.cierra();
    }

    void abiertasDesdeElMenu() {
        shell::registraFormulariosShell();
        shell::registraVentanasConsulta();
        shell::registraAgenda();
        shell::instalaRegistroProcesos();
        ArranquePrueba a;
        QVERIFY(a.instala());
        ScriptedMsgBox cajas;
        ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
        QPointer<shell::fMenu> menu = a.arranca();
        QVERIFY(menu);
        menu->refrescaDisponibles();
        const struct {
            const char *entrada, *ventana, *programa, *titulo;
        } casos[] = {{"PedActCli", "FActCli", "PACTCLI", "ACTUALIZACION DE PEDIDOS DE CLIENTE"},
                     {"PedActPre", "FActPre", "PACTPRE", "ACTUALIZACION DE PRESUPUESTOS"},
                     {"PedActFor", "FActFor", "PACTFOR", "ACTUALIZACION DE PROFORMAS"}};
        for (const auto& c : casos) {
            // Closed by the window's own way out (Esc in the series) and by unloading it.
            for (bool porEscape : {true, false}) {
                QVERIFY2(menu->accionMenu(c.entrada)->isEnabled(), c.entrada);
                menu->ejecutaEntrada(c.entrada);
                QCOMPARE(procesos(a, c.titulo), 1);
                QPointer<forms::FormBase> f = forms::formularioAbierto(c.ventana);
                QVERIFY2(f, c.ventana);
                QCOMPARE(db::sesion().ProgramaActivo, QString(c.programa));
                if (porEscape) {
                    FormDriver d(f, false);
                    d.pulsaEn("CabSer", Qt::Key_Escape);
                } else {
                    f->descargar();
                }
                QCoreApplication::processEvents();
                QVERIFY(!forms::formularioAbierto(c.ventana));
                QVERIFY(menu->accionMenu(c.entrada)->isEnabled());
                QCOMPARE(procesos(a, c.titulo), 0);
            }
        }
        cajas.answer(vb::vbYes);
        menu->close();
    }
};

QTEST_MAIN(TestFActCli)
#include "test_factcli.moc"
