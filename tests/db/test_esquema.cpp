// Copying table definitions out of the template, and the creation routines.
#include <QtTest>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"

using namespace db;

// Checks how tables are rebuilt from the base0 template and how a creation routine answers to its
// keyword. Each test builds its own EmpresaPrueba, changes tables in it or in a scratch database,
// and reads the resulting definitions back. Tables are closed, by the routine or by the test,
// before they are replaced or deleted.
class TestEsquema : public QObject {
    Q_OBJECT
private slots:
    void copiaTablaBase0VaciaLaTabla();
    void copiaConPuntoYMayusculas();
    void creadoresSoloConSuPalabra();

private:
    void copiaConPuntoYMayusculasCuerpo();
};

void TestEsquema::copiaTablaBase0VaciaLaTabla() {
    EmpresaPrueba emp;
    emp.fila("HistoCon", {{"HistoUsu", "VUDEDU"}, {"HisDeb", 10.0}});
    emp.fila("Clientes", {{"CliCod", "X1"}});
    CopiaTablaBase0("HistoCon");
    QVERIFY(!sesion().rsHistoCon.isOpen());  // our own recordset on it was closed first
    AbreRecordset(sesion().rsHistoCon, "HistoCon");
    QCOMPARE(sesion().rsHistoCon.recordCount(), 0);
    // Other tables keep their rows; the copy's indexes carry no primary flag.
    CopiaTablaBase0("CabPan");
    const dao::TableDef t = emp.base().tableDef("CabPan");
    QVERIFY(t.findIndex("IdCabPanKey"));
    // The index stays unique, so duplicates are still refused although the primary flag is gone.
    QVERIFY(!t.findIndex("IdCabPanKey")->primary);
    QVERIFY(t.findIndex("IdCabPanKey")->unique);
    AbreRecordset(sesion().rsClientes, "Clientes");
    sesion().rsClientes.setIndex("CliCodKey");
    sesion().rsClientes.seek("=", QString("X1"));
    QVERIFY(!sesion().rsClientes.noMatch());
}

void TestEsquema::copiaConPuntoYMayusculas() {
    try {
        // The body runs in a separate method so that a DaoError is reported with its number and
        // description.
        copiaConPuntoYMayusculasCuerpo();
    } catch (const dao::DaoError& e) {
        QFAIL(qPrintable(QString("%1 %2").arg(e.number()).arg(e.description())));
    }
}

void TestEsquema::copiaConPuntoYMayusculasCuerpo() {
    EmpresaPrueba emp;
    QTemporaryDir dir;
    dao::Database base0 = dao::Database::open(emp.carpetaDatos() + "/base0.mdb", false, true);
    dao::Database d = dao::Database::create(dir.path() + "/otra.mdb");
    // The old table differs in case and has another field and a row. Exactly one table, CabAux,
    // empty, must remain after the copy.
    d.createTable(dao::TableDef("CABAUX").text("Viejo", 10));
    d.execute("INSERT INTO CABAUX (Viejo) VALUES ('x')");
    QVERIFY(CopiaEstructuraTabla(base0, d, "CabAux", "CabAux", true));
    QCOMPARE(d.tableNames(), QStringList{"CabAux"});
    QCOMPARE(d.openTable("CabAux").recordCount(), 0);
    QVERIFY(d.tableDef("CabAux").findIndex("CabFacKey"));
    // The target name is what follows the dot, and the final false leaves the indexes out; the
    // call above passes true and gets CabFacKey.
    QVERIFY(CopiaEstructuraTabla(base0, d, "Iva", "copia.IvaCopia", false));
    QVERIFY(d.hasTable("IvaCopia"));
    QVERIFY(d.tableDef("IvaCopia").indexes().isEmpty());
    QCOMPARE(d.tableDef("IvaCopia").fields().size(), base0.tableDef("Iva").fields().size());
}

void TestEsquema::creadoresSoloConSuPalabra() {
    EmpresaPrueba emp;
    CierraTablas();
    emp.base().deleteTable("Rete");
    ScriptedMsgBox cajas;
    // A word meant for another table must do nothing, even though Rete is missing at this point.
    CreaTablaRete("dbRefAlt");
    QVERIFY(!emp.base().hasTable("Rete"));
    CreaTablaRete("dbRete");
    QCOMPARE(cajas.count(), 0);
    const dao::TableDef t = emp.base().tableDef("Rete");
    QCOMPARE(t.fields().size(), 5);
    QVERIFY(t.findField("RetePor")->required);
    QCOMPARE(t.findIndex("ReteCodKey")->fieldNames(), QStringList{"ReteCod"});
}

QTEST_MAIN(TestEsquema)
#include "test_esquema.moc"
