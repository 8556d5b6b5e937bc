// Agents' settlements: the document's agent and its superiors, withholding, the monthly
// figures of Agentes, the monthly scale, and a chain of superiors that loops.

#include <QtTest>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Liquidaciones.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace engine;

namespace {

// The document's date is in March, but the month credited is a separate argument of the calls, so
// tests posting to months 1, 2, 5, 6 and 7 can share it. The six blanks in fourth place are what
// agenteYSuperiores reads back from LiqAlb.
DocumentoLiquidacion documento() {
    return {"C1", "A", "    15", "      ", QDate(2024, 3, 20)};
}

struct Liq {
    QString age, sup, cob, est, alb;
    double com, ret, tot, net;
};

// The row count is checked before moving, so a run that wrote nothing gives an empty list. No
// index is set: the tests that look at l[0], l[1] and l[2] count on the agent's own row coming
// first and its superiors following up the chain.
QList<Liq> liquidaciones() {
    QList<Liq> r;
    dao::Recordset rs = baseEmpresa().openTable("Liquida");
    if (rs.recordCount() == 0) return r;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        r << Liq{rs["LiqAge"].toString(), rs["LiqASup"].toString(), rs["LiqCob"].toString(),
                 rs["LiqEst"].toString(), rs["LiqAlb"].toString(),
                 rs["LiqCom"].toDouble(),  rs["LiqRet"].toDouble(),  rs["LiqTot"].toDouble(),
                 rs["LiqNet"].toDouble()};
    return r;
}

// cSup is stored on the subordinate but is the percentage its superior earns on the sale; ret is
// the percentage withheld from the agent's own commission. The defaults give an agent with
// withholding and no monthly scale.
void agente(EmpresaMotor& e, const char* cod, const char* sup, double cSup, double ret,
            const char* tVen = "L", const char* tCom = "I") {
    e.alta("Agentes", {{"AgeCod", cod}, {"AgeSup", sup}, {"AgeCSup", cSup}, {"AgeRet", ret},
                       {"AgeTVen", tVen}, {"AgeTCom", tCom}});
}

// The twelve figures of a block are adjacent fields read by position: the block's ordinal plus a
// month counted from 1. Moving fields in Agentes would make this read another figure without any
// error.
double mesDe(EmpresaMotor& e, const char* cod, int bloque, int mes) {
    return e.campo("Agentes", "AgeCodKey", {cod}, bloque + mes);
}

} // namespace

class TestLiquidaciones : public QObject {
    Q_OBJECT
private slots:
    void agenteYSuperiores();
    void ventaMensualSinRetencion();
    void escalaMensual();
    void superiorInexistenteYCartera();
    void bucleDeSuperiores();
};

void TestLiquidaciones::agenteYSuperiores() {
    EmpresaMotor e;
    agente(e, "A", "B", 2, 15);
    agente(e, "B", "C", 0, 10);
    agente(e, "C", "", 0, 0);
    QVERIFY(LiquidaAgentes("A", 100, 2000, 3, 0, documento()));

    // The month's sales take the whole 2,000, while the commission is net of withholding: 100 less
    // 15 % is 85. Month 4 is read as well to show that the neighbouring field is untouched.
    QCOMPARE(mesDe(e, "A", OrdinalAgente::Ven, 3), 2000.0);
    QCOMPARE(mesDe(e, "A", OrdinalAgente::Com, 3), 85.0);
    QCOMPARE(mesDe(e, "A", OrdinalAgente::Ven, 4), 0.0);
    // B earns the 2 % set on A: 2,000 x 2 % = 40, less B's own 10 % = 36. It goes to the VenI and
    // ComI blocks, so B's own sales stay at 0.
    QCOMPARE(mesDe(e, "B", OrdinalAgente::VenI, 3), 2000.0);
    QCOMPARE(mesDe(e, "B", OrdinalAgente::ComI, 3), 36.0);
    QCOMPARE(mesDe(e, "B", OrdinalAgente::Ven, 3), 0.0);
    // C's subordinate gives it 0 %: no settlement row, but the sales are counted.
    QCOMPARE(mesDe(e, "C", OrdinalAgente::VenI, 3), 2000.0);
    QCOMPARE(mesDe(e, "C", OrdinalAgente::ComI, 3), 0.0);

    const QList<Liq> l = liquidaciones();
    QCOMPARE(l.size(), 2);
    QCOMPARE(l[0].age, QString("A"));
    QCOMPARE(l[0].sup, QString());
    QCOMPARE(l[0].com, 100.0);
    QCOMPARE(l[0].ret, 15.0);
    QCOMPARE(l[0].tot, 85.0);
    QCOMPARE(l[0].net, 2000.0);
    QCOMPARE(l[0].est, QString("P"));
    QCOMPARE(l[0].cob, QString("I"));
    QCOMPARE(l[0].alb, QString("      "));
    QCOMPARE(l[1].age, QString("B"));
    QCOMPARE(l[1].sup, QString("B"));
    QCOMPARE(l[1].com, 40.0);
    QCOMPARE(l[1].tot, 36.0);
}

// Same 15 % as agent A of the first test, but with AgeTVen "M" nothing is withheld: the 50 reaches
// both the row and the monthly figure whole.
void TestLiquidaciones::ventaMensualSinRetencion() {
    EmpresaMotor e;
    agente(e, "M", "", 0, 15, "M");
    QVERIFY(LiquidaAgentes("M", 50, 1000, 6, 0, documento()));
    const QList<Liq> l = liquidaciones();
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].tot, 50.0);
    QCOMPARE(mesDe(e, "M", OrdinalAgente::Com, 6), 50.0);
}

void TestLiquidaciones::escalaMensual() {
    EmpresaMotor e;
    agente(e, "A", "", 0, 10, "L", "M");
    e.alta("Comision", {{"ComCod", "A"}, {"ComTar", "MESES "}, {"ComRef", "1"}, {"ComCan1", 0.0},
                        {"ComCan2", 1000.0}, {"ComComI", 1.0}});
    e.alta("Comision", {{"ComCod", "A"}, {"ComTar", "MESES "}, {"ComRef", "2"},
                        {"ComCan1", 1000.01}, {"ComCan2", 99999.0}, {"ComComI", 3.0}});
    // The commission goes in by reference and the scale replaces it: the 100 passed is dropped for
    // 3 % of 2,000 = 60. Withholding comes after that, 60 less 10 % = 54, and touches only what is
    // stored, not the variable.
    double comision = 100;
    GrabaLiquidacion("A", "", comision, 2000, 5, 0, documento());
    // 2,000 of sales in the month fall in the 3 % band.
    QCOMPARE(comision, 60.0);
    QCOMPARE(mesDe(e, "A", OrdinalAgente::Com, 5), 54.0);
    QCOMPARE(liquidaciones().value(0).tot, 54.0);
}

void TestLiquidaciones::superiorInexistenteYCartera() {
    EmpresaMotor e;
    // X has no row in Agentes. Its 5 % of 400 would be 20, but the chain ends there: the call
    // still succeeds and only A's row is written.
    agente(e, "A", "X", 5, 0);
    QVERIFY(LiquidaAgentes("A", 20, 400, 1, 1, documento()));
    const QList<Liq> l = liquidaciones();
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].cob, QString("Z"));
    double comision = 7;
    // Settling the missing superior directly shows how the caller learns of it: encontrado is
    // false and the row count stays at 1.
    const AgenteLiquidado a = GrabaLiquidacion("", "X", comision, 400, 1, 1, documento());
    QVERIFY(!a.encontrado);
    QCOMPARE(liquidaciones().size(), 1);
    // Zero commission: the sale counts, no row.
    QVERIFY(LiquidaAgentes("A", 0, 300, 2, 0, documento()));
    QCOMPARE(mesDe(e, "A", OrdinalAgente::Ven, 2), 300.0);
    QCOMPARE(liquidaciones().size(), 1);
    // A document without an agent is not a failure: the call returns true and writes nothing.
    QVERIFY(LiquidaAgentes("", 10, 300, 2, 0, documento()));
    QCOMPARE(liquidaciones().size(), 1);
}

void TestLiquidaciones::bucleDeSuperiores() {
    EmpresaMotor e;
    // Each agent names the next and C names A again. The three are settled once each, and the walk
    // stops before A is credited as a superior, which is why its VenI stays at 0.
    agente(e, "A", "B", 10, 0);
    agente(e, "B", "C", 10, 0);
    agente(e, "C", "A", 10, 0);
    ScriptedMsgBox cajas;
    QVERIFY(LiquidaAgentes("A", 100, 1000, 7, 0, documento()));
    const QList<Liq> l = liquidaciones();
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0].age, QString("A"));
    QCOMPARE(l[1].age, QString("B"));
    QCOMPARE(l[2].age, QString("C"));
    QCOMPARE(mesDe(e, "A", OrdinalAgente::VenI, 7), 0.0);
    QCOMPARE(e.avisos().textos().size(), 1);
    QVERIFY2(e.avisos().contiene("vuelve al agente A"), qPrintable(cajas.transcript()));
    QCOMPARE(cajas.count(), 1);
    cajas.clear();

    // An agent that is its own superior.
    EmpresaMotor e2;
    // The shortest loop: S gets its own row, no second one as its own superior, and one warning.
    agente(e2, "S", "S", 10, 0);
    QVERIFY(LiquidaAgentes("S", 10, 100, 7, 0, documento()));
    QCOMPARE(liquidaciones().size(), 1);
    QCOMPARE(e2.avisos().textos().size(), 1);
}

QTEST_MAIN(TestLiquidaciones)
#include "test_liquidaciones.moc"
