// A compaction interrupted at any step leaves the company's work database whole: the failure
// is reported and the next opening finds the company's own rows, never an empty template.
#include <QtTest>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"

// The database layer's test hook, called between the steps of a compaction or repair.
namespace dao::detail {
using StepHook = void (*)(int step);
void setFileStepHook(StepHook hook);
}  // namespace dao::detail

using namespace db;

namespace {

int g_pasoQueFalla = 0;

void fallaEnElPaso(int paso) {
    if (paso != g_pasoQueFalla) return;
    g_pasoQueFalla = 0;  // once: the retry and the repair go through
    dao::DaoError::raise(dao::err::PathFileAccess);
}

}  // namespace

class TestCompactacion : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { dao::detail::setFileStepHook(nullptr); }
    void interrumpidaNoPierdeLaBase_data();
    void interrumpidaNoPierdeLaBase();
};

void TestCompactacion::interrumpidaNoPierdeLaBase_data() {
    QTest::addColumn<int>("paso");
    for (int paso = 1; paso <= 5; ++paso) QTest::addRow("paso %d", paso) << paso;
}

void TestCompactacion::interrumpidaNoPierdeLaBase() {
    QFETCH(int, paso);
    EmpresaPrueba emp;
    emp.cliente("C9", "CLIENTE NUEVE");
    BorraProcesosUsuario();
    {
        ScriptedMsgBox cajas;
        g_pasoQueFalla = paso;
        dao::detail::setFileStepHook(&fallaEnElPaso);
        CompactaBaseEmpresa();
        dao::detail::setFileStepHook(nullptr);
        QCOMPARE(g_pasoQueFalla, 0);  // the step was reached and failed
        QVERIFY2(cajas.contains("¡Falló la Apertura"), qPrintable(cajas.transcript()));
        QVERIFY(!QFile::exists(emp.carpetaEmpresa() + "/NewGes.mdb"));
        QVERIFY(QFile::exists(emp.carpetaEmpresa() + "/gesvornw.mdb"));
    }
    // A question about a missing database would mean the file went: answer No to any.
    ScriptedMsgBox cajas;
    cajas.answer(vb::vbNo);
    QString cod = "PRUEBA";
    CambiaDeEmpresa(cod);
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    dao::Recordset& c = sesion().rsClientes;
    c.setIndex("CliCodKey");
    c.seek("=", QString("C9"));
    QVERIFY(!c.noMatch());
    QCOMPARE(c["CliNom"].toString(), QString("CLIENTE NUEVE"));
}

QTEST_MAIN(TestCompactacion)
#include "test_compactacion.moc"
