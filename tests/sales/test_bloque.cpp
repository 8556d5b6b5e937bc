// Bulk conversion of pending customer orders: the ranges, blocked customers told once per run,
// a refused conversion ending the run with the earlier ones kept, and the window that holds
// the accepted series while a run may use it.

#include <QtTest>

#include <QApplication>

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "sales/ActualizacionBloque.h"
#include "sales/FBloque.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include "DatosTraspaso.h"

using namespace sales;

namespace {

// A pending customer order of series A with one line of `cantidad` units of ART1 at 10.
void pedido(EmpresaMotor& e, const QString& cliente, int numero, double cantidad = 2,
            const QDate& fecha = QDate(2024, 2, 10)) {
    const QString num = engine::FormateaNumero(numero);
    e.alta("Histo", {{"HisTip", "C"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisLin", "PCL"},
                     {"HisTLin", "1"}, {"HisTMov", "PC"}, {"HisSer", "A"}, {"HisPer", cliente},
                     {"HisDoc2", num}, {"HisFec", fecha}, {"HisAlm", "A1"}, {"HisRef", "ART1"},
                     {"HisCan", cantidad}, {"HisPre", 10.0}, {"HisImp", 10 * cantidad}});
    e.alta("Cabece", {{"CabTip", "C"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabSer", "A"},
                      {"CabPer", cliente}, {"CabNum", num}, {"CabFec", fecha},
                      {"CabTot", 10 * cantidad}, {"CabBul", cantidad}, {"CabCon", "CON"}});
}

void empresa(EmpresaMotor& e) {
    datosBase(e);
    e.alta("Clientes", {{"CliCod", "CC"}, {"CliNom", "CLIENTE CC"}, {"CliIva", "G"},
                        {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.cambia("Clientes", "CliCodKey", {"CB"}, {{"CliBlo", true}, {"CliBloObs", "IMPAGADO"}});
}

bool pendiente(EmpresaMotor& e, const QString& cliente, int numero) {
    return !e.fila("Cabece", "CabCodNumKey", {"C", "P", "A", cliente, engine::FormateaNumero(numero)})
                .isEmpty();
}

SeleccionBloque seleccion() {
    SeleccionBloque s;
    s.cliente1 = "CA";
    s.cliente2 = "CC";
    s.serie = "A";
    s.docum1 = "     1";
    s.docum2 = "     6";
    s.fecha1 = QDate(2024, 2, 1);
    s.fecha2 = QDate(2024, 2, 28);
    s.fechaAct = QDate(2024, 3, 20);
    return s;
}

struct Mensajes {
    QStringList textos;
    AvisosBloque avisos() {
        AvisosBloque a;
        a.mensaje = [this](const QString& t, int) { textos << t; };
        return a;
    }
};

}  // namespace

class TestBloque : public QObject {
    Q_OBJECT
private slots:
    void clientesBloqueadosYRangos();
    void faltaDeStockDetieneLaSerie();
    void ventana();
};

void TestBloque::clientesBloqueadosYRangos() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    pedido(e, "CA", 1);
    pedido(e, "CB", 2);
    pedido(e, "CB", 5);
    pedido(e, "CC", 3);
    pedido(e, "CA", 10);                        // number out of range
    pedido(e, "CC", 4, 2, QDate(2024, 1, 31));  // date out of range
    Mensajes m;
    const ResultadoBloque r = ActualizaPedidosEnBloque(seleccion(), m.avisos());
    QCOMPARE(r.convertidos, 2);
    QVERIFY(!r.detenido);
    QCOMPARE(m.textos, QStringList({"CLIENTE CB BLOQUEADO IMPAGADO NO SE ACTUALIZARAN SUS PEDIDOS"}));
    QVERIFY(!pendiente(e, "CA", 1));
    QVERIFY(!pendiente(e, "CC", 3));
    for (const auto& [c, n] : {std::pair{"CB", 2}, std::pair{"CB", 5}, std::pair{"CA", 10},
                               std::pair{"CC", 4}})
        QVERIFY2(pendiente(e, c, n), c);
    // Delivery notes numbered from the series' counter, dated on the run's date.
    const QVariantList a1 = e.fila("Cabece", "CabCodNumKey", {"C", "A", "A", "CA", "     1"});
    const QVariantList c2 = e.fila("Cabece", "CabCodNumKey", {"C", "A", "A", "CC", "     2"});
    QVERIFY(!a1.isEmpty());
    QVERIFY(!c2.isEmpty());
    QCOMPARE(a1[6].toDate(), QDate(2024, 3, 20));
    QCOMPARE(e.fila("Series", "SerCodKey", {"A"})[7].toString(), QString("     3"));

    // An empty "to" number converts nothing and says nothing.
    SeleccionBloque s = seleccion();
    s.docum2.clear();
    Mensajes vacio;
    QCOMPARE(ActualizaPedidosEnBloque(s, vacio.avisos()).convertidos, 0);
    QVERIFY(vacio.textos.isEmpty());
    // No order of the series at all, or none of the customer range.
    s = seleccion();
    s.serie = "B";
    Mensajes ninguno;
    QVERIFY(ActualizaPedidosEnBloque(s, ninguno.avisos()).sinPedidos);
    QCOMPARE(ninguno.textos, QStringList({"No existen Documentos en esta Serie."}));
    s = seleccion();
    s.cliente1 = "CD";
    s.cliente2 = "CZ";
    Mensajes fuera;
    ActualizaPedidosEnBloque(s, fuera.avisos());
    QCOMPARE(fuera.textos, QStringList({"No existen Documentos en esta Serie."}));
    s.cliente1 = "C";
    s.cliente2 = "C0";
    Mensajes antes;
    QVERIFY(ActualizaPedidosEnBloque(s, antes.avisos()).sinPedidos);
    QCOMPARE(antes.textos, QStringList({"No Existen Documentos Pendientes."}));
}

void TestBloque::faltaDeStockDetieneLaSerie() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    pedido(e, "CA", 1);
    pedido(e, "CA", 2, 5000);  // more than the 1000 in stock
    pedido(e, "CC", 3);
    Mensajes m;
    const ResultadoBloque r = ActualizaPedidosEnBloque(seleccion(), m.avisos());
    QCOMPARE(r.convertidos, 1);
    QVERIFY(r.detenido);
    QVERIFY(!pendiente(e, "CA", 1));
    QVERIFY(pendiente(e, "CA", 2));
    QVERIFY(pendiente(e, "CC", 3));
    QVERIFY(e.avisos().contiene("stock suficiente"));
}

void TestBloque::ventana() {
    EmpresaMotor e;
    empresa(e);
    ScriptedMsgBox cajas;
    pedido(e, "CA", 1);
    pedido(e, "CC", 3);
    db::sesion().ProgramaActivo = "PBLOQUE"; // as its menu entry leaves it
    FormDriver d(new FBloque);
    QCOMPARE(d.texto("Cliente1"), QString("CA"));
    QCOMPARE(d.texto("Cliente2"), QString("CC"));
    QVERIFY(!d.visible("Frame2"));
    // A blocked customer is refused in the range boxes.
    d.escribe("Cliente2", "CB");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.lastPrompt(), QString("CLIENTE BLOQUEADO IMPAGADO"));
    QCOMPARE(d.texto("Cliente2"), QString());
    QCOMPARE(d.foco(), QString("Cliente2"));
    d.escribe("Cliente2", "CC");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("SeriePan"));
    d.escribe("SeriePan", "a");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Docum1"), QString("     1"));
    QCOMPARE(d.texto("Docum2"), QString("     3"));
    QCOMPARE(d.texto("Fecha1"), QString("10/02/24"));
    auto* f = qobject_cast<FBloque*>(d.form());
    QCOMPARE(f->serieTomada(), QString("A"));
    // Held: another workstation cannot take the series row.
    dao::Database otro = dao::Database::open(e.ruta());
    dao::Recordset ser = otro.openTable("Series");
    QVERIFY(engine::buscaIgual(ser, "SerCodKey", {"A"}));
    bool bloqueada = false;
    try {
        ser.edit();
    } catch (const dao::DaoError& err) {
        bloqueada = err.number() == dao::err::RowLocked;
    }
    QVERIFY(bloqueada);
    d.escribe("FechaAct", "20/03/24");
    d.clic("Actualiza");
    QVERIFY(d.visible("Frame2"));
    QCOMPARE(d.texto("CabPer"), QString("CC"));
    QVERIFY(!pendiente(e, "CA", 1));
    QVERIFY(!pendiente(e, "CC", 3));
    QVERIFY(f->serieTomada().isEmpty()); // released at the end of the run
    ser.edit();
    ser.cancelUpdate();
    d.captura(QString(APP_TEST_OUTPUT_DIR) + "/sales/FBloque-Progreso.png");
    // A changed series must be accepted before another run.
    d.escribe("SeriePan", "B");
    d.clic("Actualiza");
    QCOMPARE(cajas.lastPrompt(), QString("Acepte la serie con Intro antes de actualizar."));
    d.pulsaEn("Cliente1", Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

QTEST_MAIN(TestBloque)
#include "test_bloque.moc"
