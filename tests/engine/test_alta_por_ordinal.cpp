// Rows added by position (the postings' register, receipt, collection and settlement rows) are
// the rows db::AnadeFila adds from the same values: every other field at its starting value,
// the collections' fixed scheme, kind and remittance, and a name the table lacks refused. Both
// rows are compared as read and as the file stores them (INTEGER 0 and REAL 0.0, NULL and ''
// apart).

#include <QtTest>

#include <sqlite3.h>

#include "db/Filas.h"
#include "engine/AltaPorOrdinal.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// The row at `bm` without its counter.
QVariantList filaSinContador(dao::Recordset& rs, const dao::Bookmark& bm) {
    rs.setBookmark(bm);
    QVariantList v;
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (!rs.fieldDef(i).autoIncrement) v << rs.value(i);
    return v;
}

// Each column of the row `rowid` as the file stores it: its kind and value as SQL writes them
// (0 and 0.0, NULL and '' apart), the counter left out.
QStringList comoSeGuarda(const QString& ruta, dao::Recordset& rs, qint64 rowid) {
    QStringList columnas;
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (!rs.fieldDef(i).autoIncrement)
            columnas << QStringLiteral("typeof(\"%1\") || ':' || quote(\"%1\")").arg(rs.fieldDef(i).name);
    const QByteArray sql = (QStringLiteral("SELECT ") + columnas.join(QStringLiteral(" || '|' || ")) +
                            QStringLiteral(" FROM \"%1\" WHERE rowid = ?").arg(rs.tableName()))
                               .toUtf8();
    sqlite3* raw = nullptr;
    sqlite3_stmt* s = nullptr;
    QStringList fila;
    if (sqlite3_open_v2(ruta.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(raw, sql.constData(), -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(s, 1, rowid);
        if (sqlite3_step(s) == SQLITE_ROW)
            fila = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                       .split(QLatin1Char('|'));
    }
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return fila;
}

// Adds `valores` both ways to `tabla` and compares the two stored rows.
void compara(const EmpresaMotor& e, const QString& tabla, const QVariantMap& valores) {
    dao::Recordset rs = baseEmpresa().openTable(tabla);
    const dao::Bookmark porNombre = db::AnadeFila(rs, valores);

    AltaPorOrdinal alta(valores.keys());
    // Twice, the second time on a recordset of its own: the layout worked out on the first serves.
    for (int vez = 0; vez < 2; ++vez) {
        dao::Recordset otro = baseEmpresa().openTable(tabla);
        dao::Recordset& destino = vez == 0 ? rs : otro;
        alta.empieza(destino);
        int i = 0;
        for (auto it = valores.cbegin(); it != valores.cend(); ++it)
            alta.pon(i++, it.value());
        const dao::Bookmark porPosicion = alta.graba();
        QVERIFY(porPosicion.id != porNombre.id);
        QCOMPARE(filaSinContador(destino, porPosicion), filaSinContador(rs, porNombre));
        const QStringList guardada = comoSeGuarda(e.ruta(), rs, porNombre.id);
        QVERIFY(!guardada.isEmpty());
        QCOMPARE(comoSeGuarda(e.ruta(), rs, porPosicion.id), guardada);
    }
}

} // namespace

class TestAltaPorOrdinal : public QObject {
    Q_OBJECT
private slots:
    void mismasFilasQueAnadeFila_data();
    void mismasFilasQueAnadeFila();
    void campoQueLaTablaNoTiene();
};

void TestAltaPorOrdinal::mismasFilasQueAnadeFila_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QVariantMap>("valores");
    QTest::newRow("sales-account row") << "Factu" << QVariantMap{
        {"FacTip", "F"}, {"FacEst", "Z"}, {"FacCta", "70000001"}, {"FacCli", "C1"},
        {"FacSer", "A"}, {"FacNum", "    12"}, {"FacFec", QDate(2024, 3, 31)}, {"FacBru", 12.5},
        {"FacISP", QString()}, {"FacMar", false}};
    QTest::newRow("customer row with VAT slots") << "Factu" << QVariantMap{
        {"FacTip", "C"}, {"FacNum", "    12"}, {"FacBas1", 100.0}, {"FacIva1", 21.0},
        {"FacCuoI1", 21.0}, {"FacBas5", 3.0}, {"FacCuoR5", 0.15}, {"FacDocum", "F.PDF"}};
    QTest::newRow("receipt") << "Recibos" << QVariantMap{
        {"RecEst", "Z"}, {"RecCli", "C1"}, {"RecVto", QDate(2024, 4, 30)}, {"RecImp", 40.33},
        {"RecRec", "    11"}};
    QTest::newRow("collection with its scheme") << "Cobros" << QVariantMap{
        {"CobCli", "C1"}, {"CobImp", 40.33}, {"CobEst", "I"}, {"CobSEPA", "B2B"}};
    // No scheme, kind or remittance given: the collections' own starting ones.
    QTest::newRow("collection without scheme") << "Cobros" << QVariantMap{
        {"CobCli", "C1"}, {"CobImp", 40.33}, {"CobVto", QDate(2024, 2, 29)}};
    QTest::newRow("settlement") << "Liquida" << QVariantMap{
        {"LiqEst", "P"}, {"LiqSel", false}, {"LiqAge", "AG"}, {"LiqCom", 1.25},
        {"LiqFec", QDate(2024, 1, 15)}};
}

void TestAltaPorOrdinal::mismasFilasQueAnadeFila() {
    QFETCH(QString, tabla);
    QFETCH(QVariantMap, valores);
    EmpresaMotor e;
    compara(e, tabla, valores);
}

void TestAltaPorOrdinal::campoQueLaTablaNoTiene() {
    EmpresaMotor e;
    dao::Recordset rs = baseEmpresa().openTable("Recibos");
    AltaPorOrdinal alta({"RecCli", "RecNoExiste"});
    alta.empieza(rs);
    alta.pon(0, "C1");
    try {
        alta.pon(1, "X");
        QFAIL("a field the table lacks was accepted");
    } catch (const dao::DaoError& error) {
        QCOMPARE(error.number(), 3265);
    }
    rs.cancelUpdate();
    QCOMPARE(rs.recordCount(), qint64(0));
}

QTEST_GUILESS_MAIN(TestAltaPorOrdinal)
#include "test_alta_por_ordinal.moc"
