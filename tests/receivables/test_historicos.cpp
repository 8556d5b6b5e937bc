// The remittance list of the remittance windows: each code once, in code order.

#include <QtTest>

#include <QComboBox>

#include "db/Sesion.h"
#include "receivables/ListaRemesas.h"
#include "support/EngineFixture.h"

using namespace receivables;

class TestHistoricos : public QObject {
    Q_OBJECT

private slots:
    void listaDeRemesas();
};

void TestHistoricos::listaDeRemesas() {
    EmpresaMotor emp;
    QComboBox cb;
    cb.addItem("VIEJA");
    RellenaComboRemesas(&cb);
    QCOMPARE(cb.count(), 0);
    // Blank codes give nothing; each code once whatever its padding, ".." among them, in code
    // order; the state filter of the posting windows keeps the codes with a row in that state.
    const QList<std::pair<const char*, const char*>> filas = {
        {"R2", "I"}, {"..", "C"}, {" R1", "Z"}, {"R1", "C"}, {"   ", "C"},
        {"R2", "Z"}, {"..", "I"}, {"R10", "C"}};
    for (const auto& [rem, est] : filas)
        emp.alta("Cobros", {{"CobCli", "C1"}, {"CobSer", "A"}, {"CobRem", rem}, {"CobEst", est},
                            {"CobTip", "C"}, {"CobSEPA", "CORE"}});
    RellenaComboRemesas(&cb);
    QStringList todos;
    for (int i = 0; i < cb.count(); ++i) todos << cb.itemText(i);
    QCOMPARE(todos, (QStringList{"..", "R1", "R10", "R2"}));
    QCOMPARE(RemesasDeCobros("C"), (QStringList{"..", "R1", "R10"}));
    QCOMPARE(RemesasDeCobros("Z"), (QStringList{"R1", "R2"}));
}

QTEST_MAIN(TestHistoricos)
#include "test_historicos.moc"
