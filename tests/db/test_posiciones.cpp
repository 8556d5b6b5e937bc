// The monthly blocks are read and written by position in the row everywhere (postings,
// year-end rollover, statistics). These cases work on the database an installation really
// creates, through the recordsets the opening leaves open: a value written at base + m must be
// the month-m field read by name, and the physical column order must match.
#include <QtTest>

#include <memory>

#include "db/Catalogo.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "support/EmpresaPrueba.h"

using namespace db;

class TestPosiciones : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { m_emp = std::make_unique<EmpresaPrueba>(); }
    void cleanupTestCase() { m_emp.reset(); }
    void bloquesPorPosicion_data();
    void bloquesPorPosicion();
    void ordenFisicoIgualAlCatalogo();
};

void TestPosiciones::bloquesPorPosicion_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QVariantMap>("clave");
    QTest::addColumn<QString>("prefijo");
    QTest::addColumn<int>("base");
    const QVariantMap alm{{"AlmCod", "01"}, {"AlmArt", "POS001"}};
    const QVariantMap sal{{"SalAno", "2024"}, {"SalPre", "C"}, {"SalCod", "POS001"}};
    const QVariantMap salRef{
        {"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", "POS001"}};
    const struct {
        const char* tabla;
        QVariantMap clave;
        const char* prefijo;
        int base;
    } casos[] = {
        {"Almacen", alm, "AlmUE", 17},
        {"Almacen", alm, "AlmPE", 29},
        {"Almacen", alm, "AlmUS", 41},
        {"Almacen", alm, "AlmPS", 53},
        {"Clientes", {{"CliCod", "POS001"}}, "CliVen", 46},
        {"Clientes", {{"CliCod", "POS001"}}, "CliCos", 58},
        {"Prove", {{"ProCod", "POS001"}}, "ProVen", 37},
        {"Zonas", {{"ZonCod", "POS001"}}, "ZonVen", 1},
        {"Zonas", {{"ZonCod", "POS001"}}, "ZonCos", 13},
        {"Familias", {{"FamCod", "POS001"}}, "FamVen", 4},
        {"Familias", {{"FamCod", "POS001"}}, "FamCos", 16},
        {"Series", {{"SerCod", "PZ"}}, "SerVen", 11},
        {"Series", {{"SerCod", "PZ"}}, "SerCos", 23},
        {"Agentes", {{"AgeCod", "POS001"}}, "AgeVen", 7},
        {"Agentes", {{"AgeCod", "POS001"}}, "AgeCom", 19},
        {"Agentes", {{"AgeCod", "POS001"}}, "AgeVenI", 31},
        {"Agentes", {{"AgeCod", "POS001"}}, "AgeComI", 43},
        {"Agentes", {{"AgeCod", "POS001"}}, "AgeObj", 55},
        {"Traspo", {{"TrasCod", "POS001"}}, "TrasPen", 6},
        {"Traspo", {{"TrasCod", "POS001"}}, "TrasCob", 18},
        {"SalAnu", sal, "SalVen", 2},
        {"SalAnu", sal, "SalCos", 14},
        {"SalAnuRef", salRef, "SalUE", 3},
        {"SalAnuRef", salRef, "SalIE", 15},
        {"SalAnuRef", salRef, "SalUS", 27},
        {"SalAnuRef", salRef, "SalIS", 39},
    };
    for (const auto& c : casos)
        QTest::addRow("%s.%s", c.tabla, c.prefijo)
            << QString(c.tabla) << c.clave << QString(c.prefijo) << c.base;
}

void TestPosiciones::bloquesPorPosicion() {
    QFETCH(QString, tabla);
    QFETCH(QVariantMap, clave);
    QFETCH(QString, prefijo);
    QFETCH(int, base);
    EmpresaPrueba& emp = *m_emp;
    dao::Recordset* rs = RecordsetDeTabla(tabla);
    QVERIFY(rs && rs->isOpen());
    const dao::Bookmark fila = AnadeFila(*rs, clave);
    rs->setBookmark(fila);
    rs->edit();
    for (int m = 1; m <= 12; ++m) {
        QCOMPARE((*rs)[base + m].name(), prefijo + QString::number(m));
        (*rs)[base + m] = 1000.0 * m + 0.25;
    }
    rs->update();
    // Read back by name, through SQL on the same file.
    QStringList campos, condiciones;
    QVariantList parametros;
    for (int m = 1; m <= 12; ++m) campos << prefijo + QString::number(m);
    for (auto it = clave.constBegin(); it != clave.constEnd(); ++it) {
        condiciones << it.key() + " = ?";
        parametros << it.value();
    }
    dao::Recordset leido = emp.base().openRecordset(
        QString("SELECT %1 FROM %2 WHERE %3")
            .arg(campos.join(", "), tabla, condiciones.join(" AND ")),
        parametros, dao::RecordsetType::Snapshot);
    QVERIFY(!leido.eof());
    for (int m = 1; m <= 12; ++m)
        QCOMPARE(leido[prefijo + QString::number(m)].toDouble(), 1000.0 * m + 0.25);
    // The fields on either side of the block are untouched.
    rs->setBookmark(fila);
    QVERIFY((*rs)[base].value().toDouble() < 1000.0);
    if (base + 13 < rs->fieldCount()) QVERIFY((*rs)[base + 13].value().toDouble() < 1000.0);
    rs->remove();
}

void TestPosiciones::ordenFisicoIgualAlCatalogo() {
    // Every table of a new company database stands in the catalogue's column order, so code
    // addressing any column by position reads the field the catalogue names.
    EmpresaPrueba& emp = *m_emp;
    for (const auto& t : tablasDe(BaseDatos::Empresa)) {
        const dao::TableDef real = emp.base().tableDef(t.nombre);
        QStringList fisico, esperado;
        for (const auto& f : real.fields()) fisico << f.name;
        for (const auto& c : t.campos) esperado << c.nombre;
        QCOMPARE(fisico, esperado);
    }
    for (const auto& t : tablasDe(BaseDatos::Agenda)) {
        const dao::TableDef real = sesion().dbAgenda.tableDef(t.nombre);
        QStringList fisico, esperado;
        for (const auto& f : real.fields()) fisico << f.name;
        for (const auto& c : t.campos) esperado << c.nombre;
        QCOMPARE(fisico, esperado);
    }
}

QTEST_MAIN(TestPosiciones)
#include "test_posiciones.moc"
