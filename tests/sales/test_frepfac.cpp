// The invoice reprint window driven by keyboard: the range of the series proposed from the
// register, the print rows rebuilt for the invoices in the ranges (print codes, invoices of
// several notes with the date and payment form of their run, direct invoices from their own
// document, a reverse-charge invoice without VAT and the next one with VAT again), each user
// with only his own rows, the messages, and the window from its menu entry.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QPointer>

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "sales/ConsultaFacturas.h"
#include "sales/FAlba.h"
#include "sales/FRepFac.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "support/EngineFixture.h"

#include "test_emision_datos.h"

#include "test_fverfac_comun.h"

namespace {

QString num(int n) {
    return engine::FormateaNumero(n);
}

const QDate kNotas(2024, 3, 10);
const QDate kFactura(2024, 3, 31);

QString fecha(const QDate& f) {
    return f.toString("dd/MM/yy");
}

// Print codes P1 and P5; customers C1 (no print code), C2 (P9, past the last code) and C3
// (P1). Register of series A: 200 of C1 (notes 11 and 12, paid "P30"), 201 of C2 (note 13),
// 202 of C3 reverse charge (note 14), 203 a direct invoice of C1, 204 of C1 (note 15); and 200
// of series B. Every line at 21 %.
struct Repeticion : EmpresaPrueba {
    Repeticion() {
        db::sesion().ProgramaActivo = "PREPFAC";  // as its menu entry leaves it
        fila("NomImp", {{"NImpCod", "P1"}, {"NImpNom", "IMPRESION UNO"}});
        fila("NomImp", {{"NImpCod", "P5"}, {"NImpNom", "IMPRESION CINCO"}});
        for (const auto& [cod, imp] : {std::pair{"C1", ""}, std::pair{"C2", "P9"}, std::pair{"C3", "P1"}})
            cliente(cod, QString("CLIENTE ") + cod, {{"CliIva", "G"}, {"CliCodImp", imp}});
        fila("Pagos", {{"PagCod", "P30"}, {"PagNom", "A 30 DIAS"}});
        for (const char* s : {"A", "B"}) serie(s, QString("SERIE ") + s, {{"SerIva", "1"}});
        facturaDeNotas("A", "C1", 200, {{11, 10}, {12, 20}}, "P30");
        facturaDeNotas("A", "C2", 201, {{13, 40}});
        facturaDeNotas("A", "C3", 202, {{14, 100}}, {}, "ISP");
        fila("Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabEst", "Z"}, {"CabSer", "A"},
                        {"CabPer", "C1"}, {"CabNum", num(203)}, {"CabFac", num(203)},
                        {"CabFec", kNotas}, {"CabPre", kNotas}, {"CabTot", 50.0}});
        linea("A", "C1", 203, 50, "F");
        registro("A", "C1", 203, "F");
        facturaDeNotas("A", "C1", 204, {{15, 10}});
        facturaDeNotas("B", "C1", 200, {{16, 10}});
    }

    void facturaDeNotas(const QString& serie, const QString& cli, int fac,
                        const QList<std::pair<int, double>>& notas, const QString& pago = {},
                        const QString& isp = {}) {
        for (const auto& [n, importe] : notas) {
            fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "Z"}, {"CabSer", serie},
                            {"CabPer", cli}, {"CabNum", num(n)}, {"CabFac", num(fac)},
                            {"CabFec", kNotas}, {"CabPre", kNotas}, {"CabTot", importe},
                            {"CabISP", isp}, {"CabPag", "CONTA"}});
            linea(serie, cli, n, importe, "A");
            fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", serie}, {"EmiCli", cli},
                            {"EmiAlb", num(n)}, {"EmiFac", num(fac)}, {"EmiFec", kFactura},
                            {"EmiEst", "Z"}, {"EmiPag", pago}});
        }
        registro(serie, cli, fac, "A", isp);
    }
    void linea(const QString& serie, const QString& cli, int n, double importe,
               const QString& clase) {
        fila("Histo", {{"HisTip", "C"}, {"HisDef", clase}, {"HisEst", "Z"}, {"HisTLin", "1"},
                       {"HisSer", serie}, {"HisPer", cli}, {"HisDoc2", num(n)}, {"HisFec", kNotas},
                       {"HisCan", 1.0}, {"HisPre", importe}, {"HisImp", importe},
                       {"HisIva", 21.0}, {"HisDes", "LINEA"}});
    }
    void registro(const QString& serie, const QString& cli, int fac, const QString& pro,
                  const QString& isp = {}) {
        fila("Factu", {{"FacTip", "C"}, {"FacSer", serie}, {"FacNum", num(fac)}, {"FacCli", cli},
                       {"FacPro", pro}, {"FacEst", "Z"}, {"FacISP", isp},
                       {"FacFec", kFactura.addDays(fac == 203 ? -1 : 0)}});
    }

    QList<QVariantMap> impresion(const QString& usuario = db::sesion().UsuarioActual) const {
        QList<QVariantMap> filas;
        dao::Recordset rs = base().openRecordset(
            "SELECT * FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux", {usuario},
            dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            QVariantMap m;
            for (int i = 0; i < rs.fieldCount(); ++i) m.insert(rs.fieldDef(i).name, rs.value(i));
            filas << m;
        }
        return filas;
    }
};

QStringList claves(const QList<QVariantMap>& filas) {
    QStringList l;
    for (const QVariantMap& m : filas)
        l << m["AuxFac"].toString().trimmed() + '/' + m["AuxNum"].toString().trimmed();
    return l;
}

void cierraVisores() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) c->descargar();
    QCoreApplication::processEvents();
}

int visores() {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible()) ++n;
    return n;
}

} // namespace

class TestFRepFac : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pruebafacturas::instalaPrograma(); }

    void repeticionPorTeclado();
    void igualQueLaEmision();
    void cadaUsuarioSusFilas();
    void mensajes();
    void desdeElMenu();
};

void TestFRepFac::repeticionPorTeclado() {
    Repeticion c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FRepFac);
    // The defaults: every customer, print codes up to the last one, today.
    QCOMPARE(d.texto("CodImp1"), QString());
    QCOMPARE(d.texto("CodImp2"), QString("P5"));
    QCOMPARE(d.texto("Fecha1"), fecha(QDate::currentDate()));
    // The series proposes the numbers and dates of its register rows.
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("SeriePan"), QString("A"));
    QCOMPARE(d.texto("Docum1"), num(200));
    QCOMPARE(d.texto("Docum2"), num(204));
    QCOMPARE(d.texto("Fecha1"), fecha(kFactura.addDays(-1)));
    QCOMPARE(d.texto("Fecha2"), fecha(kFactura));
    d.clic("Imprimir");
    const QList<QVariantMap> p = c.impresion();
    // 201 is left out by its customer's print code; series B is not touched.
    QCOMPARE(claves(p), QStringList({"200/11", "200/12", "202/14", "203/203", "204/15"}));
    // Two notes, one set of totals on the last, with the date and payment of their run.
    QCOMPARE(p[1]["AuxBru"].toDouble(), 30.0);
    QCOMPARE(p[1]["AuxNet"].toDouble(), 36.3);
    QCOMPARE(p[0]["AuxFecF"].toDate(), kFactura);
    QCOMPARE(p[0]["AuxPag"].toString(), QString("P30"));
    QCOMPARE(p[0]["AuxNPag"].toString(), QString("A 30 DIAS"));
    // The reverse-charge invoice without VAT, the next ones with it.
    QCOMPARE(p[2]["AuxCuo1"].toDouble(), 0.0);
    QCOMPARE(p[2]["AuxNet"].toDouble(), 100.0);
    QCOMPARE(p[3]["AuxNet"].toDouble(), 60.5);
    QCOMPARE(p[4]["AuxCuo1"].toDouble(), 2.1);
    // The direct invoice from its own document, dated as its register row.
    QCOMPARE(p[3]["AuxDef"].toString(), QString("F"));
    QCOMPARE(p[3]["AuxFecF"].toDate(), kFactura.addDays(-1));
    QCOMPARE(p[3]["AuxFec"].toDate(), kNotas);
    // Shown for the user's rows only; nothing but the print rows written.
    auto* f = static_cast<sales::FRepFac*>(d.form());
    QCOMPARE(f->peticion().FormulaSeleccion, QString("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU'"));
    QCOMPARE(visores(), 1);
    QVERIFY(d.form()->isEnabled());
    QCOMPARE(d.foco(), QString("SeriePan"));
    cierraVisores();
    QCOMPARE(db::sesion().FacturaISP, false);

    // A range of one customer and one number.
    d.escribe("Cliente1", "C1");
    d.pulsa(Qt::Key_Return);
    d.escribe("Cliente2", "C1");
    d.pulsa(Qt::Key_Return);
    d.escribe("Docum1", "203");
    d.pulsa(Qt::Key_Return);
    d.escribe("Docum2", "204");
    d.pulsa(Qt::Key_Return);
    d.enfoca("Imprimir");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(claves(c.impresion()), QStringList({"203/203", "204/15"}));
    cierraVisores();
    // The print ends in the series, and the numbers are emptied as the print button is left.
    QCOMPARE(d.foco(), QString("SeriePan"));
    QCOMPARE(d.texto("Docum1"), QString());
    QCOMPARE(d.texto("Docum2"), QString());
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

// The rows of a reprint are those the invoicing run printed for the same invoice.
void TestFRepFac::igualQueLaEmision() {
    using namespace pruebaemision;
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    nota(e, "CA", 1, kFechaNota, "A", 100);
    nota(e, "CA", 2, kFechaNota.addDays(1), "A", 55.5);
    nota(e, "CB", 3, kFechaNota, "A", 10);
    sales::Emision em = emision("A");
    em.pagoNuevo = "30D";
    QVERIFY(sales::EmiteFacturasRango(em));
    const auto filas = [&] {
        QList<QVariantMap> l = e.consulta("SELECT * FROM CabAux WHERE AuxUsu = 'PRUEBAS' AND "
                                          "AuxPer = 'CA' ORDER BY AuxNum");
        for (QVariantMap& m : l) {
            m.remove("IdAux");
            m.remove("AuxEst");  // the notes' state moves on from the run to the posting
        }
        return l;
    };
    const QList<QVariantMap> emitidas = filas();
    QCOMPARE(emitidas.size(), 2);
    const QString factura = emitidas[0]["AuxFac"].toString();
    e.alta("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", factura}, {"FacCli", "CA"},
                     {"FacPro", "A"}, {"FacEst", "Z"}, {"FacFec", kFechaFactura}});
    // As the window hands it over: the session's company and the reprint's option code.
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.programa = "PREPFAC";
    ctx.usuario = "PRUEBAS";
    ctx.tipo = "C";
    ctx.clase = "A";
    ctx.serie = "A";
    sales::RangoRepeticion r;
    r.clienteHasta = "zzzzzzzzzz";
    r.numeroDesde = r.numeroHasta = factura;
    r.fechaDesde = r.fechaHasta = kFechaFactura;
    r.codigoImpresionHasta = "zzzzzz";
    QVERIFY(sales::PreparaRepeticionFacturas(ctx, r));
    const QList<QVariantMap> repetidas = filas();
    QCOMPARE(repetidas.size(), emitidas.size());
    for (int i = 0; i < emitidas.size(); ++i)
        for (auto it = emitidas[i].cbegin(); it != emitidas[i].cend(); ++it)
            QVERIFY2(repetidas[i].value(it.key()) == it.value(),
                     qPrintable(QString("%1: %2 / %3").arg(it.key(), repetidas[i].value(it.key()).toString(),
                                                          it.value().toString())));
    QCOMPARE(emitidas[1]["AuxPag"].toString(), QString("30D"));
}

void TestFRepFac::cadaUsuarioSusFilas() {
    Repeticion c;
    ScriptedMsgBox cajas;
    sales::RangoRepeticion r;
    r.clienteDesde = "C1";
    r.clienteHasta = "C3";
    r.numeroDesde = num(200);
    r.numeroHasta = num(204);
    r.fechaDesde = kNotas;
    r.fechaHasta = kFactura;
    r.codigoImpresionHasta = "P5";
    engine::ContextoDocumento ctx;
    ctx.programa = "PREPFAC";
    ctx.tipo = "C";
    ctx.serie = "A";
    ctx.usuario = "OTRO";
    QVERIFY(sales::PreparaRepeticionFacturas(ctx, r));
    ctx.usuario = db::sesion().UsuarioActual;
    r.numeroHasta = num(200);
    QVERIFY(sales::PreparaRepeticionFacturas(ctx, r));
    QCOMPARE(claves(c.impresion("OTRO")), QStringList({"200/11", "200/12", "202/14", "203/203", "204/15"}));
    QCOMPARE(claves(c.impresion()), QStringList({"200/11", "200/12"}));
    // A print-code range that leaves out customers without one.
    r.codigoImpresionDesde = "P1";
    r.numeroHasta = num(204);
    QVERIFY(sales::PreparaRepeticionFacturas(ctx, r));
    QCOMPARE(claves(c.impresion()), QStringList({"202/14"}));
}

void TestFRepFac::mensajes() {
    Repeticion c;
    ScriptedMsgBox cajas;
    FormDriver d(new sales::FRepFac);
    // A number or the model missing.
    d.escribe("SeriePan", "A");
    d.pulsa(Qt::Key_Return);
    d.escribe("Docum2", "");
    d.clic("Imprimir");
    QCOMPARE(cajas.lastPrompt(), QString("Introduzca los datos de pantalla y seleccione el modelo."));
    QVERIFY(cajas.beeps() > 0);
    QCOMPARE(visores(), 0);
    QVERIFY(c.impresion().isEmpty());
    // A register row whose customer has gone: the rows prepared before it are printed.
    c.base().execute("DELETE FROM Clientes WHERE CliCod = 'C3'");
    d.escribe("Docum2", "204");
    d.pulsa(Qt::Key_Return);
    d.clic("Imprimir");
    QCOMPARE(cajas.lastPrompt(), QString::fromUtf8("No existe el cliente del Histórico de Facturas. "
                                                   "Realice una Recuperación de Datos."));
    QCOMPARE(claves(c.impresion()), QStringList({"200/11", "200/12"}));
    QCOMPARE(visores(), 1);
    cierraVisores();
    d.cierra();
}

void TestFRepFac::desdeElMenu() {
    // The option code stays after closing, until another window sets its own.
    pruebafacturas::desdeElMenu("LisRepFac", "FRepFac", QString::fromUtf8("Repetición de Facturas"),
                                "PREPFAC", "PREPFAC", [](forms::FormBase* w) {
                                    FormDriver d(w, false);
                                    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
                                    QDir().mkpath(dir);
                                    QVERIFY(d.captura(dir + "/FRepFac.png"));
                                });
}

QTEST_MAIN(TestFRepFac)
#include "test_frepfac.moc"
