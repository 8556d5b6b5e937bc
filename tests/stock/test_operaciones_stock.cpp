// The mass stock and price operations on a small company: the figures each writes, what each
// leaves alone, the refusals that keep a run from changing anything, and runs cut short and
// run again.

#include <QtTest>

#include <cmath>
#include <cstring>

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "stock/OperacionesStock.h"
#include "support/EngineFixture.h"

using namespace stock;

namespace {

// The day handed to the count and the warehouse copy. The tests read it back from HisFec, so a run
// that stamped the current date instead would fail.
const QDate kFecha(2024, 6, 30);

// Inserts one stock row. The map is taken by value, so the warehouse, the article and the default
// mark are added to a local copy and the caller's map stays as it was. AlmSer becomes "N" unless
// the caller gives it; the service rows pass "S".
void almacen(EmpresaMotor& e, const QString& alm, const QString& art, QVariantMap m = {}) {
    m.insert("AlmCod", alm);
    m.insert("AlmArt", art);
    if (!m.contains("AlmSer")) m.insert("AlmSer", "N");
    e.alta("Almacen", m);
}

// Reads one field of a stock row through the index, with the key in the order warehouse, article.
// The value comes back as a double, so AlmIva, written as the integer 1, is compared with 1.0.
double alm(EmpresaMotor& e, const QString& a, const QString& art, const QString& campo) {
    return e.campo("Almacen", "AlmCodKey", {a, art}, campo);
}

// A row exists when the lookup by key gives a map with something in it. The values in `k` must
// follow the column order of the index.
bool existe(EmpresaMotor& e, const QString& tabla, const QString& indice, const QVariantList& k) {
    return !e.fila(tabla, indice, k).isEmpty();
}

// Takes the first value of the first row, so the query must return a row and should have a single
// column: a QVariantMap orders its values by column name, not by their place in the SELECT.
// COUNT(*) without grouping meets both conditions.
int cuenta(EmpresaMotor& e, const QString& sql, const QVariantList& p = {}) {
    return e.consulta(sql, p).first().first().toInt();
}

// The master rows the tests share: A1 and S1 in family F1, A2 in F2, A3 in F3. ZZ is deliberately
// not created, so a stock row for ZZ stands for an article missing from the article file. What
// makes S1 a service is the AlmSer of its stock row, not anything written here.
void maestros(EmpresaMotor& e) {
    for (const char* c : {"01", "02", "03"}) e.alta("NomAlm", {{"NAlmCod", c}, {"NAlmNom", QString("ALMACEN %1").arg(c)}});
    for (const char* c : {"F1", "F2", "F3"}) e.alta("Familias", {{"FamCod", c}, {"FamNom", c}});
    e.alta("Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}});
    e.alta("Articulo", {{"ArtCod", "A2"}, {"ArtNom", "TUERCA"}, {"ArtFam", "F2"}});
    e.alta("Articulo", {{"ArtCod", "A3"}, {"ArtNom", "CLAVO"}, {"ArtFam", "F3"}});
    e.alta("Articulo", {{"ArtCod", "S1"}, {"ArtNom", "PORTES"}, {"ArtFam", "F1"}});
    e.alta("Operario", {{"OpeCod", "OP1"}, {"OpeNom", "CONTADOR"}});
}

}  // namespace

// Each test builds its own EmpresaMotor, fills in the rows it needs and calls the operation on the
// session's dbEmpresa, so no test depends on rows left by another. Results are read back through
// the helpers above. Most tests run the operation again with other parameters on what the first
// run left, so the order of the steps inside a test matters.
class TestOperacionesStock : public QObject {
    Q_OBJECT
private slots:
    // Counted 7 where 10 at 2.00 stood, an equal count with only a new location, a service row
    // and an article that is not in the article file.
    void regularizacion() {
        EmpresaMotor e;
        maestros(e);
        almacen(e, "01", "A1", {{"AlmSAct", 10.0}, {"AlmPreM", 2.0}, {"AlmPreU", 1.8}, {"AlmUbi", "P1"}, {"AlmUS3", 4.0}});
        almacen(e, "01", "A2", {{"AlmSAct", 5.0}, {"AlmPreM", 1.0}, {"AlmUbi", "P2"}});
        almacen(e, "01", "S1", {{"AlmSer", "S"}});
        almacen(e, "01", "ZZ", {{"AlmSAct", 3.0}});  // no article row
        // The same article in another warehouse. Its 50 must survive a count made for 01.
        almacen(e, "02", "A1", {{"AlmSAct", 50.0}});
        // Leftovers of an earlier count are discarded by the build.
        almacen(e, "@REGUL", "A3", {{"AlmSAct", 99.0}});

        // The three are A1, A2 and ZZ. S1 is left out as a service, 02 is another warehouse, and
        // the old A3 row under @REGUL is thrown away before the new ones are written.
        QCOMPARE(PreparaRegularizacion(db::sesion().dbEmpresa, "01"), 3);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"), 3);
        QVERIFY(!existe(e, "Almacen", "AlmCodKey", {"@REGUL", "S1"}));
        QVERIFY(!existe(e, "Almacen", "AlmCodKey", {"@REGUL", "A3"}));
        const QVariantMap w = e.consulta("SELECT * FROM Almacen WHERE AlmCod = '@REGUL' AND AlmArt = 'A1'").first();
        QCOMPARE(w.value("AlmUbi").toString(), QString("P1"));
        QCOMPARE(w.value("AlmSAct").toDouble(), 10.0);
        // The stock row has 4 in AlmUS3, yet the working row starts at 0: location and stock are
        // carried over, this figure is not.
        QCOMPARE(w.value("AlmUS3").toDouble(), 0.0);

        // These edits play the part of the person counting: the working rows under @REGUL start
        // with the stock on record and are overwritten with what was found. A1 goes from 10 to 7,
        // A2 keeps its 5 and changes location, ZZ goes from 3 to 1.
        e.cambia("Almacen", "AlmCodKey", {"@REGUL", "A1"}, {{"AlmSAct", 7.0}});
        e.cambia("Almacen", "AlmCodKey", {"@REGUL", "A2"}, {{"AlmUbi", "P9"}});
        e.cambia("Almacen", "AlmCodKey", {"@REGUL", "ZZ"}, {{"AlmSAct", 1.0}});
        QStringList vistos;
        // The callback collects the articles reported during the run. A1 is the one expected: A2
        // has no difference in quantity, and ZZ is corrected without being reported.
        const auto r = ActualizaRegularizacion(db::sesion().dbEmpresa, "01", kFecha, "OP1",
                                               [&](const QString&, const QString& a, const QString&) { vistos << a; });
        // All three working rows count as articles, while movements count only the differences
        // written to Histo, here the one of A1.
        QCOMPARE(r.articulos, 3);
        QCOMPARE(r.movimientos, 1);
        QCOMPARE(vistos, QStringList{"A1"});
        QCOMPARE(alm(e, "01", "A1", "AlmSAct"), 7.0);
        // The count changes the quantity and leaves the average price at 2.00, which is also the
        // price used to value the movement.
        QCOMPARE(alm(e, "01", "A1", "AlmPreM"), 2.0);
        QCOMPARE(alm(e, "01", "A1", "AlmPreU"), 1.8);  // a count makes no last purchase price
        QCOMPARE(alm(e, "01", "ZZ", "AlmSAct"), 1.0);   // corrected, without a movement
        QCOMPARE(alm(e, "02", "A1", "AlmSAct"), 50.0);
        QCOMPARE(e.consulta("SELECT AlmUbi FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'A2'").first().value("AlmUbi"),
                 QVariant("P9"));
        const auto mov = e.consulta("SELECT * FROM Histo");
        QCOMPARE(mov.size(), 1);
        const QVariantMap& h = mov.first();
        QCOMPARE(h.value("HisTMov").toString(), QString("RA"));
        QCOMPARE(h.value("HisAlm").toString(), QString("01"));
        QCOMPARE(h.value("HisRef").toString(), QString("A1"));
        // HisCan holds the quantity counted, not the difference of -3, and HisAct the stock before
        // the count. The amount follows the counted quantity: 7 × 2.00 = 14.00.
        QCOMPARE(h.value("HisCan").toDouble(), 7.0);
        QCOMPARE(h.value("HisAct").toDouble(), 10.0);
        QCOMPARE(h.value("HisPre").toDouble(), 2.0);
        QCOMPARE(h.value("HisMed").toDouble(), 2.0);
        QCOMPARE(h.value("HisImp").toDouble(), 14.0);
        QCOMPARE(h.value("HisPer").toString(), QString("OP1"));
        QCOMPARE(h.value("HisFam").toString(), QString("F1"));
        QCOMPARE(h.value("HisDes").toString(), QString("TORNILLO"));
        // Five short codes joined and compared as one string, in the order type, HisEst, HisDef,
        // HisLin, HisTLin.
        QCOMPARE(h.value("HisTip").toString() + h.value("HisEst").toString() + h.value("HisDef").toString()
                     + h.value("HisLin").toString() + h.value("HisTLin").toString(),
                 QString("IAAINI1"));
        QCOMPARE(h.value("HisFec").toDate(), kFecha);
        // Applying the count uses up its working rows. That is why the next call has nothing to do
        // and answers with sinDatos.
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"), 0);

        // Nothing left to apply; an empty warehouse builds nothing.
        QVERIFY(ActualizaRegularizacion(db::sesion().dbEmpresa, "01", kFecha, "OP1").sinDatos);
        // Warehouse 03 has a name but no stock rows. The answer is -1, which a caller must tell
        // apart from a number of rows built.
        QCOMPARE(PreparaRegularizacion(db::sesion().dbEmpresa, "03"), -1);
    }

    // A run cut after some articles: what was applied stays applied, and the next run applies
    // only the rest (no second movement for the first articles).
    void regularizacionInterrumpida() {
        // The three articles start alike, 10 in stock and 4 counted, so whatever differs after the
        // cut comes from how far the run got.
        EmpresaMotor e;
        maestros(e);
        for (const char* a : {"A1", "A2", "A3"}) almacen(e, "01", a, {{"AlmSAct", 10.0}, {"AlmPreM", 1.0}});
        QCOMPARE(PreparaRegularizacion(db::sesion().dbEmpresa, "01"), 3);
        for (const char* a : {"A1", "A2", "A3"}) e.cambia("Almacen", "AlmCodKey", {"@REGUL", a}, {{"AlmSAct", 4.0}});
        // The first article applied, then the workstation went off before the second.
        bool cortado = false;
        try {
            // The callback is the way into the middle of the run: an exception thrown from it
            // leaves ActualizaRegularizacion as it would on a database error. A1 passes through
            // untouched, and the error is raised when A2 is announced.
            ActualizaRegularizacion(db::sesion().dbEmpresa, "01", kFecha, "OP1",
                                    [&](const QString&, const QString& a, const QString&) {
                                        if (a == "A2") dao::DaoError::raise(3260);
                                    });
        } catch (const dao::DaoError&) {
            cortado = true;
        }
        // Without this check a run that never reached A2 through the callback would go on to the
        // figures below as if it had been cut.
        QVERIFY(cortado);
        QCOMPARE(alm(e, "01", "A1", "AlmSAct"), 4.0);
        // A2 was announced but not changed, so its stock is still 10 when the error leaves the
        // run.
        QCOMPARE(alm(e, "01", "A2", "AlmSAct"), 10.0);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo"), 1);
        // The working rows record the progress. The row of A1 went along with its correction and
        // its movement, and those of A2 and A3 remain for the next run.
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"), 2);
        // The second run starts from the remaining working rows and needs no position from the
        // caller: two movements for A2 and A3, three in total with the one of A1.
        const auto r = ActualizaRegularizacion(db::sesion().dbEmpresa, "01", kFecha, "OP1");
        QCOMPARE(r.movimientos, 2);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo WHERE HisTMov = 'RA'"), 3);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo WHERE HisRef = 'A1'"), 1);
        QCOMPARE(alm(e, "01", "A3", "AlmSAct"), 4.0);
    }

    void copiaAlmacen() {
        EmpresaMotor e;
        maestros(e);
        // Nearly every field gets a different, non-zero value, so that a field copied from the
        // wrong column, or copied when it should start at 0, shows up below.
        almacen(e, "01", "A1", {{"AlmSAct", 12.0}, {"AlmSIni", 5.0}, {"AlmPreM", 2.5}, {"AlmPreV", 4.0}, {"AlmPreU", 2.2},
                                {"AlmSPenR", 3.0}, {"AlmSPenS", 2.0}, {"AlmSRes", 1.0}, {"AlmSReg", 1.0}, {"AlmUbi", "X1"},
                                {"AlmSMin", 2.0}, {"AlmSMax", 20.0}, {"AlmBen", 30.0}, {"AlmIva", 1}, {"AlmUS1", 9.0}});
        almacen(e, "01", "A2", {{"AlmSAct", 8.0}});
        almacen(e, "01", "A3", {{"AlmSAct", 1.0}});  // family F3: out of range
        almacen(e, "01", "S1", {{"AlmSer", "S"}, {"AlmPreV", 25.0}});
        almacen(e, "01", "ZZ", {{"AlmSAct", 1.0}});  // not in the article file
        almacen(e, "02", "A2", {{"AlmSAct", 77.0}});  // already there: untouched

        // Both ranges include their ends, and an article has to fall inside both: A3 lies in the
        // article range but its family F3 is past F2.
        ParametrosCopiaAlmacen p;
        p.origen = "01";
        p.destino = "02";
        p.articulos = {"A1", "ZZ"};
        p.familias = {"F1", "F2"};
        p.fecha = kFecha;
        p.operador = "OP1";
        // `datos` has one flag for each optional group of figures. With all of them set, the copy
        // takes everything it can.
        p.datos.fill(true);
        // Five source rows give two copies: A2 already exists in 02, A3 is out of the family range
        // and ZZ has no article row.
        QCOMPARE(ProcesoCopiaAlma(db::sesion().dbEmpresa, p), 2);  // A1 and S1
        // The new row opens with the source's current stock: 12, not the opening of 5 that the
        // source row itself carries. Opening and current stock therefore agree in the copy.
        QCOMPARE(alm(e, "02", "A1", "AlmSIni"), 12.0);
        QCOMPARE(alm(e, "02", "A1", "AlmSAct"), 12.0);
        QCOMPARE(alm(e, "02", "A1", "AlmPreV"), 4.0);
        QCOMPARE(alm(e, "02", "A1", "AlmPreU"), 2.2);
        QCOMPARE(alm(e, "02", "A1", "AlmBen"), 30.0);
        QCOMPARE(alm(e, "02", "A1", "AlmIva"), 1.0);
        // The outgoing figures belong to the source warehouse, so the copy starts at 0. The same
        // holds for the pending, reserved and AlmSReg figures checked next.
        QCOMPARE(alm(e, "02", "A1", "AlmUS1"), 0.0);
        for (const char* c : {"AlmSPenR", "AlmSPenS", "AlmSRes", "AlmSReg"}) QCOMPARE(alm(e, "02", "A1", c), 0.0);
        QCOMPARE(alm(e, "02", "S1", "AlmPreV"), 25.0);
        QCOMPARE(alm(e, "02", "A2", "AlmSAct"), 77.0);
        QVERIFY(!existe(e, "Almacen", "AlmCodKey", {"02", "A3"}));
        const auto ap = e.consulta("SELECT * FROM Histo WHERE HisRef = 'A1'");
        QCOMPARE(ap.size(), 1);
        QCOMPARE(ap.first().value("HisTMov").toString(), QString("A "));
        QCOMPARE(ap.first().value("HisAlm").toString(), QString("02"));
        // The copy also leaves an opening movement in the target warehouse, valued at the average
        // price: 12 × 2.50 = 30.00.
        QCOMPARE(ap.first().value("HisCan").toDouble(), 12.0);
        QCOMPARE(ap.first().value("HisAct").toDouble(), 12.0);
        QCOMPARE(ap.first().value("HisPre").toDouble(), 2.5);
        QCOMPARE(ap.first().value("HisImp").toDouble(), 30.0);
        QCOMPARE(ap.first().value("HisPer").toString(), QString("OP1"));
        QCOMPARE(ap.first().value("HisFec").toDate(), kFecha);

        // A second run and a copy onto itself create nothing.
        QCOMPARE(ProcesoCopiaAlma(db::sesion().dbEmpresa, p), 0);
        // With source and target the same, each article is already in the target, so the rule that
        // leaves existing rows alone is enough to create nothing.
        p.destino = "01";
        QCOMPARE(ProcesoCopiaAlma(db::sesion().dbEmpresa, p), 0);
        // The two openings of the first run, for A1 and S1. The later runs created no rows and
        // wrote no movements either.
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo"), 2);

        // No box ticked: identity and last purchase price only, opening of 0.
        p.destino = "03";
        p.datos.fill(false);
        // A range with equal ends selects the single article, so S1 is not copied this time.
        p.articulos = {"A1", "A1"};
        QCOMPARE(ProcesoCopiaAlma(db::sesion().dbEmpresa, p), 1);
        for (const char* c : {"AlmSIni", "AlmSAct", "AlmPreV", "AlmPreM", "AlmBen", "AlmSMin", "AlmSMax", "AlmIva"})
            QCOMPARE(alm(e, "03", "A1", c), 0.0);
        // The last purchase price is copied whatever the flags say. The row in 01 still has its
        // 2.2.
        QCOMPARE(alm(e, "03", "A1", "AlmPreU"), 2.2);
        // The opening movement is written even when there is no quantity to open with, as 0 units
        // for an amount of 0.
        QCOMPARE(e.consulta("SELECT HisCan, HisImp FROM Histo WHERE HisAlm = '03'").first().values(),
                 (QVariantList{0.0, 0.0}));
        p.origen = "09";
        // Warehouse 09 has no stock rows, and that gives -1. The 0 of the earlier runs meant rows
        // were found but none had to be copied.
        QCOMPARE(ProcesoCopiaAlma(db::sesion().dbEmpresa, p), -1);
    }

    void borradoPorFamilias() {
        EmpresaMotor e;
        maestros(e);
        // A1: an idle row in 01 (its opening) and a sold one in 02 -> only the idle row goes.
        almacen(e, "01", "A1");
        almacen(e, "02", "A1");
        e.alta("Histo", {{"HisAlm", "01"}, {"HisRef", "A1"}, {"HisTMov", "A "}, {"HisFec", QDate(2024, 1, 1)}});
        e.alta("Histo", {{"HisAlm", "02"}, {"HisRef", "A1"}, {"HisTMov", "A "}, {"HisFec", QDate(2024, 1, 1)}});
        // The movement that keeps the row of 02. Openings alone leave a row idle; one movement of
        // another kind, here "VE", is enough to save it, and with it the article A1.
        e.alta("Histo", {{"HisAlm", "02"}, {"HisRef", "A1"}, {"HisTMov", "VE"}, {"HisFec", QDate(2024, 2, 1)}});
        // Two yearly balances that differ only in kind. Deleting the row of 01 must take the one
        // of kind "A" and leave the other.
        e.alta("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", "A1"}});
        e.alta("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "C"}, {"SalRAlm", "01"}, {"SalRArt", "A1"}});
        // A2: two openings in 01 and one in 02, nothing else -> all of them and the article go.
        almacen(e, "01", "A2");
        almacen(e, "02", "A2");
        // Warehouse 01 appears twice on purpose, to check that a row goes with every one of its
        // openings and not just with the first.
        for (const char* a : {"01", "01", "02"})
            e.alta("Histo", {{"HisAlm", a}, {"HisRef", "A2"}, {"HisTMov", "A "}, {"HisFec", QDate(2024, 1, 1)}});
        // A3: family F3, out of range.  S1: no stock row at all -> deleted.
        almacen(e, "01", "A3");
        // Working rows under names starting with @. The first kind is cleared by the run, the
        // second stays because limpiaConjunto is off below.
        almacen(e, "@REGUL", "A1");
        almacen(e, "@CONJU", "A1");

        ParametrosBorrado p;
        p.articulos = {"A1", "ZZ"};
        p.familias = {"F1", "F2"};
        p.limpiaConjunto = false;  // somebody is printing the joint inventory
        const auto r = BorraArticulos(db::sesion().dbEmpresa, p);
        // The rows are 01/A1, 01/A2 and 02/A2. The articles are A2, which lost its last row, and
        // S1, which had none. A1 loses one row but stays, because 02 still holds it.
        QCOMPARE(r.filas, 3);
        QCOMPARE(r.articulos, 2);
        QVERIFY(!existe(e, "Almacen", "AlmCodKey", {"01", "A1"}));
        QVERIFY(existe(e, "Almacen", "AlmCodKey", {"02", "A1"}));
        QVERIFY(existe(e, "Articulo", "ArtCodKey", {"A1"}));
        // The kept row keeps its own opening: only the deleted row's openings went.
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo WHERE HisRef = 'A1'"), 2);
        // The two movements left for A1 are the opening and the "VE" of 02, so none may remain
        // under 01.
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo WHERE HisRef = 'A1' AND HisAlm = '01'"), 0);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM SalAnuRef WHERE SalRArt = 'A1'"), 1);  // kind "C" stays
        QVERIFY(!existe(e, "Articulo", "ArtCodKey", {"A2"}));
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM Histo WHERE HisRef = 'A2'"), 0);
        QVERIFY(existe(e, "Articulo", "ArtCodKey", {"A3"}));
        QVERIFY(existe(e, "Almacen", "AlmCodKey", {"01", "A3"}));
        QVERIFY(!existe(e, "Articulo", "ArtCodKey", {"S1"}));
        QVERIFY(!existe(e, "Almacen", "AlmCodKey", {"@REGUL", "A1"}));
        // Proof that the flag is respected: this row of A1 stays although the row of A1 under
        // @REGUL was removed by the same run.
        QVERIFY(existe(e, "Almacen", "AlmCodKey", {"@CONJU", "A1"}));

        // A second run finds nothing more to delete.
        QVERIFY(!BorraArticulos(db::sesion().dbEmpresa, p).algo());
        // Without warehouse names nothing is deleted.
        db::sesion().dbEmpresa.execute("DELETE FROM NomAlm");
        // The family range now takes in F3, so A3 would qualify for deletion. If it survives, it
        // is because there are no warehouse names and not because it is out of range.
        p.familias = {"", "ZZ"};
        const auto r2 = BorraArticulos(db::sesion().dbEmpresa, p);
        QVERIFY(r2.sinAlmacenes);
        QVERIFY(existe(e, "Articulo", "ArtCodKey", {"A3"}));
    }

    // Each row gives the monthly figures, the first and last month, the percentage and the
    // expected minimum. The result is the sum of the chosen months times the percentage, rounded
    // to a whole number with halves going to the even neighbour.
    void stockMinimo_data() {
        QTest::addColumn<QList<double>>("salidas");
        QTest::addColumn<int>("mes1");
        QTest::addColumn<int>("mes2");
        // The column has to be a float because CambiaStock takes the percentage in single
        // precision. QFETCH must also name exactly the type registered here, or the test stops.
        QTest::addColumn<float>("porce");
        QTest::addColumn<double>("esperado");
        // 10 + 20 + 15 = 45, and 50 % of it is 22.5. The half goes to the even side, 22, where
        // ordinary rounding would give 23.
        QTest::newRow("22.5 a par") << QList<double>{10, 20, 15} << 1 << 3 << 50.0f << 22.0;
        QTest::newRow("35") << QList<double>{30, 40} << 1 << 2 << 50.0f << 35.0;
        // 50 % of 7 is 3.5, and here the even neighbour is the upper one, 4. Together with the
        // 22.5 above it tells this rounding apart from one that drops the half.
        QTest::newRow("3.5 a 4") << QList<double>{7} << 1 << 1 << 50.0f << 4.0;
        // Months 2 to 2 take the 20 alone, and half of it is 10. The months are counted from 1 and
        // both ends are included.
        QTest::newRow("meses fuera") << QList<double>{10, 20, 15} << 2 << 2 << 50.0f << 10.0;
        // 500 × 10.1 % is 50.5 in decimal; the percentage as typed in single precision is a
        // hair above 10.1, so the half is passed and the result is 51 (a double would give 50).
        QTest::newRow("simple precision") << QList<double>{500} << 1 << 1 << 10.1f << 51.0;
    }

    void stockMinimo() {
        QFETCH(QList<double>, salidas);
        QFETCH(int, mes1);
        QFETCH(int, mes2);
        QFETCH(float, porce);
        QFETCH(double, esperado);
        // Initialised to zero, so the months a data row doesn't mention add nothing. A data row
        // may list at most twelve figures, the size of the array.
        std::array<double, 12> s{};
        for (int i = 0; i < salidas.size(); ++i) s[i] = salidas[i];
        QCOMPARE(CambiaStock(s, mes1, mes2, porce), esperado);
    }

    void procesoStockMinimo() {
        EmpresaMotor e;
        maestros(e);
        // The same figures as the first data row: 45 × 50 % = 22.5, which gives 22. The old
        // minimum of 1 makes an untouched row easy to recognise.
        almacen(e, "01", "A1", {{"AlmUS1", 10.0}, {"AlmUS2", 20.0}, {"AlmUS3", 15.0}, {"AlmSMin", 1.0}});
        almacen(e, "01", "A3", {{"AlmUS1", 10.0}, {"AlmSMin", 1.0}});  // family out of range
        almacen(e, "01", "S1", {{"AlmSer", "S"}, {"AlmUS1", 10.0}, {"AlmSMin", 1.0}});
        almacen(e, "01", "ZZ", {{"AlmUS1", 10.0}, {"AlmSMin", 1.0}});  // not in the article file
        almacen(e, "02", "A1", {{"AlmUS1", 10.0}, {"AlmSMin", 1.0}});
        // The values go by position: warehouse, articles, families, first month, last month,
        // percentage. The family range starts at an empty code, that is, from the beginning, and
        // ends at F2, which leaves out A3.
        ParametrosStockMinimo p{"01", {"A1", "ZZ"}, {"", "F2"}, 1, 3, 50.0f};
        QCOMPARE(ProcesoCboStock(db::sesion().dbEmpresa, p), 1);
        QCOMPARE(alm(e, "01", "A1", "AlmSMin"), 22.0);
        for (const char* a : {"A3", "S1", "ZZ"}) QCOMPARE(alm(e, "01", a, "AlmSMin"), 1.0);
        QCOMPARE(alm(e, "02", "A1", "AlmSMin"), 1.0);
        // Months across the year end change nothing.
        p.mes1 = 11;
        p.mes2 = 2;
        // From month 11 to month 2 nothing is recalculated: the range isn't carried over the year
        // end, and the minimum stays at 22 instead of falling to 0.
        QCOMPARE(ProcesoCboStock(db::sesion().dbEmpresa, p), 0);
        QCOMPARE(alm(e, "01", "A1", "AlmSMin"), 22.0);
        p.almacen = "09";
        // A warehouse without stock rows answers -1, unlike the 0 of a run that had rows but
        // changed none.
        QCOMPARE(ProcesoCboStock(db::sesion().dbEmpresa, p), -1);
    }

    void recodificacion() {
        EmpresaMotor e;
        maestros(e);
        // AZZ and B1 mark the edge of the range "A" to "B" used below. As text, AZZ sorts before
        // "B" and is moved, while B1 sorts after it and stays, even though it starts with the same
        // letter.
        e.alta("Articulo", {{"ArtCod", "AZZ"}, {"ArtNom", "X"}});
        e.alta("Articulo", {{"ArtCod", "B1"}, {"ArtNom", "Y"}});
        // Each article gets one row in every table the recoding touches, plus a second yearly
        // balance of kind "C", so the expected counts are simply the number of articles moved.
        for (const char* a : {"A1", "AZZ", "B1"}) {
            almacen(e, "01", a);
            e.alta("Histo", {{"HisAlm", "01"}, {"HisRef", a}, {"HisTMov", "A "}});
            e.alta("Pedidos", {{"PedAlm", "01"}, {"PedArt", a}});
            e.alta("PlanLin", {{"PLAlm", "01"}, {"PLRef", a}, {"PLCod", "P1"}});
            e.alta("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", a}});
            e.alta("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "C"}, {"SalRAlm", "01"}, {"SalRArt", a}});
        }
        ParametrosRecodificacion p{"01", "02", {"A", "B"}};
        // The two checks a caller makes before the change: the first looks at the parameters
        // alone, the second looks in the database for an article present in both warehouses. An
        // empty answer means no objection.
        QVERIFY(CompruebaRecodificacion(p).isEmpty());
        QVERIFY(ArticuloDuplicadoRecodificacion(db::sesion().dbEmpresa, p).isEmpty());
        QStringList textos;
        RecodificaAlmacenes(db::sesion().dbEmpresa, p,
                            [&](const QString& t, const QString&, const QString&) { textos << t; });
        // One progress text for each of the five tables.
        QCOMPARE(textos.size(), 5);
        // Each count of 2 stands for A1 and AZZ. The balances of kind "C" must not follow the
        // change, and B1 must still be found under 01.
        const struct {
            const char *sql;
            int esperado;
        } casos[] = {
            {"SELECT COUNT(*) FROM Almacen WHERE AlmCod = '02'", 2},
            {"SELECT COUNT(*) FROM Histo WHERE HisAlm = '02'", 2},
            {"SELECT COUNT(*) FROM Pedidos WHERE PedAlm = '02'", 2},
            {"SELECT COUNT(*) FROM PlanLin WHERE PLAlm = '02'", 2},
            {"SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '02'", 2},
            {"SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '02' AND SalRPre = 'C'", 0},
            {"SELECT COUNT(*) FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'B1'", 1},
            {"SELECT COUNT(*) FROM Histo WHERE HisAlm = '01' AND HisRef = 'B1'", 1},
        };
        // The SQL doubles as the failure message, so a failing case can be told from the others in
        // the loop.
        for (const auto& c : casos) QVERIFY2(cuenta(e, c.sql) == c.esperado, c.sql);

        // Moving B1 back onto 02's A1 range is fine; moving A1 back to 01 while 01 holds it is
        // refused naming the article.
        almacen(e, "01", "A1");
        ParametrosRecodificacion q{"02", "01", {"A", "Z"}};
        // Both warehouses now hold A1, while AZZ is in 02 alone, so A1 is the clash to report.
        QCOMPARE(ArticuloDuplicadoRecodificacion(db::sesion().dbEmpresa, q), QString("A1"));
        // Should the statement meet the clash anyway, nothing of the five tables changes.
        const FotoTablas antes = FotoTablas::de(e, {"Almacen", "Histo", "Pedidos", "PlanLin", "SalAnuRef"});
        // Called without heeding the check above, so the clash reaches the database. The tables
        // have to change together: if some were recoded before the error, the snapshots compared
        // next would differ.
        QVERIFY_THROWS_EXCEPTION(dao::DaoError, RecodificaAlmacenes(db::sesion().dbEmpresa, q));
        QCOMPARE(antes.compara(FotoTablas::de(e, {"Almacen", "Histo", "Pedidos", "PlanLin", "SalAnuRef"})), QString());

        // One wrong value per case, with the exact message the user reads. The second case uses a
        // single space, which counts as no code at all.
        const struct {
            ParametrosRecodificacion p;
            const char* mensaje;
        } errores[] = {
            {{"", "02", {"A", "B"}}, "No hay Código Inicial. No se realizará ningún proceso."},
            {{"01", " ", {"A", "B"}}, "No hay Código Final. No se realizará ningún proceso."},
            {{"01", "02", {"", "B"}}, "No hay Artículo Inicial. No se realizará ningún proceso."},
            {{"01", "02", {"A", ""}}, "No hay Artículo Final. No se realizará ningún proceso."},
            {{"01", "01", {"A", "B"}}, "Los Códigos Inicial y Final son iguales. No hay proceso a realizar"},
        };
        // The messages carry accents, so they are decoded as UTF-8 before being compared.
        for (const auto& c : errores) QCOMPARE(CompruebaRecodificacion(c.p), QString::fromUtf8(c.mensaje));
    }

    void supresionDescuentos() {
        EmpresaMotor e;
        // Four discounts by customer, then two by price list: six rows in all, from which the
        // counts below are subtracted.
        for (const char* c : {"C1", "C2"})
            for (const char* f : {"F1", "F2"}) e.alta("DtoFam", {{"DtoCli", c}, {"DtoFam", f}, {"DtoImp1", 5.0}});
        for (const char* t : {"T1", "T2"}) e.alta("DtoFam", {{"DtoTab", t}, {"DtoFam", "F1"}});
        const auto& db = db::sesion().dbEmpresa;
        // With `false` the first range is read as customers. C1 loses F1 and F2, and four of the
        // six rows remain.
        QCOMPARE(SuprimeDescuentos(db, false, {"C1", "C1"}, {"F1", "F9"}), 2);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM DtoFam WHERE DtoCli = 'C1'"), 0);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM DtoFam"), 4);
        // With `true` the range is read as price lists, so this removes T2 and leaves T1 and the
        // customers' rows alone.
        QCOMPARE(SuprimeDescuentos(db, true, {"T2", "T2"}, {"F1", "F1"}), 1);
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM DtoFam WHERE DtoCli = 'C2'"), 2);
        // Empty boxes and inverted ranges delete nothing.
        QCOMPARE(SuprimeDescuentos(db, false, {"", "C9"}, {"F1", "F9"}), -1);
        // C9 to C1 is inverted, and the next call inverts the families instead. Either one is
        // refused with -1, which differs from a count of rows deleted.
        QCOMPARE(SuprimeDescuentos(db, false, {"C9", "C1"}, {"F1", "F9"}), -1);
        QCOMPARE(SuprimeDescuentos(db, false, {"C1", "C9"}, {"F9", "F1"}), -1);
        // What is left are the two rows of C2 and the one of T1.
        QCOMPARE(cuenta(e, "SELECT COUNT(*) FROM DtoFam"), 3);
    }

    void numeroInicial_data() {
        // The text is read as far as it makes a number: comma and point both serve as decimal
        // mark, and reading stops at the first character that doesn't fit. In "1,2,3" the second
        // comma ends the number, giving 1.2; "abc" has no number at the start and gives 0.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("valor");
        QTest::newRow("coma") << "10,5" << 10.5;
        QTest::newRow("punto") << "10.5" << 10.5;
        QTest::newRow("negativo") << "-3,25 %" << -3.25;
        QTest::newRow("vacio") << "" << 0.0;
        QTest::newRow("letras") << "abc" << 0.0;
        QTest::newRow("dos comas") << "1,2,3" << 1.2;
    }
    void numeroInicial() {
        QFETCH(QString, texto);
        QFETCH(double, valor);
        QCOMPARE(NumeroInicial(texto), valor);
    }

    void cambiosPrecios() {
        EmpresaMotor e;
        maestros(e);
        // The second value is the number of decimals for prices, on which the rounded results
        // below depend.
        SesionDecimales dec("2", "2");
        almacen(e, "01", "A1", {{"AlmPreV", 10.0}, {"AlmBen", 20.0}});
        almacen(e, "01", "A2", {{"AlmPreV", 0.5}, {"AlmBen", 20.0}});
        almacen(e, "01", "A3", {{"AlmPreV", 7.0}});   // family F3
        almacen(e, "01", "ZZ", {{"AlmPreV", 7.0}});   // not in the article file
        // Outside the warehouse range and with a third decimal, so even a change that merely
        // rounded it would be noticed.
        almacen(e, "02", "A1", {{"AlmPreV", 3.333}});
        const auto& db = db::sesion().dbEmpresa;
        const auto precio = [&](const char* a, const char* r) { return alm(e, a, r, "AlmPreV"); };

        ParametrosPrecios p;
        p.codigos = {"01", "01"};
        p.articulos = {"A1", "ZZ"};
        p.familias = {"F1", "F2"};
        p.porcentaje = 10.0f;
        auto r = ProcesoCboPrecios(db, CambioPrecio::ModPre, p);
        // A1 and A2 change: 10.00 becomes 11.00 and 0.50 becomes 0.55. A3 is out by family, and ZZ
        // has no article row.
        QCOMPARE(r.filas, 2);
        QCOMPARE(precio("01", "A1"), 11.0);
        QCOMPARE(precio("01", "A2"), 0.55);
        QCOMPARE(precio("01", "A3"), 7.0);
        QCOMPARE(precio("01", "ZZ"), 7.0);
        QCOMPARE(precio("02", "A1"), 3.333);

        // 1.00 € less would leave A2 below 0: refused naming it, nothing changed.
        p.enPorcentaje = false;
        p.importe = -1.0;
        r = ProcesoCboPrecios(db, CambioPrecio::ModPre, p);
        // 0.55 - 1.00 is below zero. A1 comes first in the range and could have gone down to 10,
        // so its price of 11 below shows that the refusal covers the whole run and not just the
        // offending article.
        QCOMPARE(r.articuloNegativo, QString("A2"));
        QCOMPARE(r.filas, 0);
        QCOMPARE(precio("01", "A1"), 11.0);
        // With A2 out of the range the same amount is accepted: 11.00 - 1.00 = 10.00.
        p.articulos = {"A1", "A1"};
        r = ProcesoCboPrecios(db, CambioPrecio::ModPre, p);
        QCOMPARE(precio("01", "A1"), 10.0);

        // Margins change by a percentage of themselves, unrounded.
        p.enPorcentaje = true;
        p.porcentaje = 10.0f;
        p.articulos = {"A1", "ZZ"};
        r = ProcesoCboPrecios(db, CambioPrecio::ModBen, p);
        // 20 plus 10 % of 20 is 22. Adding ten points to the margin would give 30.
        QCOMPARE(alm(e, "01", "A1", "AlmBen"), 22.0);
        QCOMPARE(alm(e, "01", "A2", "AlmBen"), 22.0);

        // An inverted range changes nothing; a start past the end says so.
        p.codigos = {"02", "01"};
        r = ProcesoCboPrecios(db, CambioPrecio::ModPre, p);
        // Both codes exist in the file, but no row can lie between 02 and 01. The case after it
        // differs: 09 lies beyond the last warehouse, so there is nothing to start from, and the
        // result says sinDatos.
        QCOMPARE(r.filas, 0);
        p.codigos = {"09", "09"};
        QVERIFY(ProcesoCboPrecios(db, CambioPrecio::ModPre, p).sinDatos);
    }

    // Many rows of random prices (repeated ones, 0, -0 and no price among them) under several
    // price decimals, percentages and amounts: every row of the walk holds exactly, to the
    // last bit, what AplicaVariacion gives for its old price; the others keep theirs.
    void variacionExactaEnMuchasFilas() {
        EmpresaMotor e;
        const auto& db = db::sesion().dbEmpresa;
        // The fixed seed makes each run of the test produce the same prices, so a failure can be
        // repeated.
        QRandomGenerator azar(20240630);
        constexpr int kArticulos = 300;
        for (int i = 0; i < kArticulos; ++i) {
            QVariantMap a{{"ArtCod", QString("A%1").arg(i, 4, 10, QChar('0'))}, {"ArtNom", "X"}};
            // Odd numbers get F1 and even ones F2. Article 0, 7, 14 and so on have no family,
            // which puts them inside a range starting at an empty code but outside "F1" to "F1".
            if (i % 7) a.insert("ArtFam", i % 2 ? "F1" : "F2");  // every 7th without a family
            if (i % 50 != 49) e.alta("Articulo", a);             // some rows with no article
        }
        struct Fila {
            QString alm, art;
            QVariant precio;
        };
        QList<Fila> filas;
        for (const char* w : {"01", "02"})
            for (int i = 0; i < kArticulos; ++i) {
                QVariant v;
                // Half of the eight outcomes are special cases: quarters from 0 to 12.25 that come
                // up repeatedly, zero, negative zero and no value. The others spread over several
                // magnitudes, up to just under 100000.
                switch (azar.bounded(8)) {
                case 0: v = double(azar.bounded(50)) / 4; break;  // repeated values
                case 1: v = 0.0; break;
                case 2: v = -0.0; break;
                case 3: break;                                     // no price
                default: v = azar.generateDouble() * std::pow(10.0, azar.bounded(6)); break;
                }
                const QString art = QString("A%1").arg(i, 4, 10, QChar('0'));
                // The same value goes into price and margin, so both changes are tried on the same
                // difficult numbers.
                QVariantMap m{{"AlmPreV", v}, {"AlmBen", v}};
                almacen(e, w, art, m);
                filas << Fila{w, art, v};
            }
        // Reads the field straight from the table. A row without a price reads as 0, which is the
        // old value the expected result is then worked out from.
        const auto leido = [&](const Fila& f, const char* campo) {
            return e.consulta(QString("SELECT %1 FROM Almacen WHERE AlmCod = ? AND AlmArt = ?").arg(campo), {f.alm, f.art})
                .first()
                .first()
                .toDouble();
        };
        // Decides independently of the operation whether a row belongs to the walk: its article
        // exists, and its warehouse and family are in range. The article range isn't tested here
        // because the one used below, from empty to ZZZZ, takes in every code created.
        const auto enElPaseo = [&](const Fila& f, const ParametrosPrecios& p) {
            const QList<QVariantMap> a = e.consulta("SELECT ArtFam FROM Articulo WHERE ArtCod = ?", {f.art});
            return !a.isEmpty() && p.codigos.contiene(f.alm) && p.familias.contiene(a.first().value("ArtFam").toString());
        };
        // Compares the bytes, because QCOMPARE allows doubles a small difference and == treats 0
        // and -0 as equal.
        const auto mismoDouble = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };

        struct Caso {
            const char* decimales;
            bool porcentaje;
            float pct;
            double importe;
            RangoCodigos familias;
        };
        // Percentages up and down, one of them tiny, and fixed amounts, under 0 to 6 decimals. The
        // amount 0.005 with two decimals falls on half a cent, where the way of rounding decides
        // the result.
        const Caso casos[] = {
            {"2", true, 10.1f, 0, {"", "ZZ"}},  {"3", true, -33.3f, 0, {"F1", "F1"}},
            {"0", true, 7.77f, 0, {"", "ZZ"}},  {"2", false, 0, 0.005, {"", "ZZ"}},
            {"4", false, 0, 123.45678, {"F2", "ZZ"}}, {"6", true, 0.01f, 0, {"", "ZZ"}},
        };
        // The cases run one after another on the same rows, each starting from the prices the
        // previous one left. For that reason the old values are read again at the start of every
        // case.
        for (const Caso& c : casos) {
            SesionDecimales dec("2", c.decimales);
            ParametrosPrecios p;
            p.codigos = {"01", "01"};
            p.articulos = {"", "ZZZZ"};
            p.familias = c.familias;
            p.enPorcentaje = c.porcentaje;
            p.porcentaje = c.pct;
            p.importe = c.importe;
            QList<double> antes, margenes;
            int esperadas = 0;
            // The old figures must be taken before either change is run; afterwards the table no
            // longer has them.
            for (const Fila& f : filas) {
                antes << leido(f, "AlmPreV");
                margenes << leido(f, "AlmBen");
                if (enElPaseo(f, p)) ++esperadas;
            }
            QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::ModPre, p).filas, esperadas);
            // A margin takes the percentage even when the price change is by amount. In those
            // cases the percentage is 0 and the margins must come out as they were, yet the rows
            // still count as processed.
            QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::ModBen, p).filas, esperadas);
            for (int i = 0; i < filas.size(); ++i) {
                const Fila& f = filas[i];
                const bool dentro = enElPaseo(f, p);
                const double precio = dentro ? AplicaVariacion(antes[i], p) : antes[i];
                // The order of the operations is part of what is tested: widening the float first,
                // then multiplying, then dividing by 100. Another order could differ in the last
                // bit and fail the comparison by bytes.
                const double margen = dentro ? margenes[i] + margenes[i] * double(p.porcentaje) / 100 : margenes[i];
                // Adding 0.0 turns a negative zero into a plain zero and leaves other values
                // alone, so what is read back is expected without the sign. The message prints 17
                // digits, enough to tell any two doubles apart.
                QVERIFY2(mismoDouble(leido(f, "AlmPreV"), precio + 0.0),
                         qPrintable(QString("%1/%2 %3: %4 <> %5").arg(f.alm, f.art, c.decimales)
                                        .arg(leido(f, "AlmPreV"), 0, 'g', 17).arg(precio, 0, 'g', 17)));
                QVERIFY(mismoDouble(leido(f, "AlmBen"), margen + 0.0));
            }
        }
    }

    // A row another workstation is editing: the change stops with the lock's error and
    // changes nothing; once the row is free the run changes every price once.
    void precioConFilaBloqueada() {
        EmpresaMotor e;
        maestros(e);
        SesionDecimales dec("2", "2");
        almacen(e, "01", "A1", {{"AlmPreV", 10.0}});
        almacen(e, "01", "A2", {{"AlmPreV", 20.0}});
        const auto& db = db::sesion().dbEmpresa;
        // A second connection to the same file plays the other workstation. Its edit() holds the
        // row of A2 until cancelUpdate.
        dao::Database otro = dao::Database::open(db.path());
        dao::Recordset fila = otro.openRecordset("SELECT * FROM Almacen WHERE AlmCod = '01' AND AlmArt = 'A2'");
        fila.edit();
        ParametrosPrecios p;
        p.codigos = {"01", "01"};
        p.articulos = {"", "ZZ"};
        p.familias = {"", "ZZ"};
        p.porcentaje = 10.0f;
        try {
            // A1 comes before the held row and can be changed first. The check after the catch
            // therefore shows that its change was undone, not that it was never tried.
            ProcesoCboPrecios(db, CambioPrecio::ModPre, p);
            QFAIL("a held row was written");
        } catch (const dao::DaoError& x) {
            QCOMPARE(x.number(), 3260);
        }
        QCOMPARE(alm(e, "01", "A1", "AlmPreV"), 10.0);
        fila.cancelUpdate();
        // With the row free, the same parameters change both: 10.00 to 11.00 and 20.00 to 22.00.
        // Had the failed run left its mark on A1, the price would now be 12.10.
        QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::ModPre, p).filas, 2);
        QCOMPARE(alm(e, "01", "A1", "AlmPreV"), 11.0);
        QCOMPARE(alm(e, "01", "A2", "AlmPreV"), 22.0);
    }

    void tarifas() {
        EmpresaMotor e;
        maestros(e);
        SesionDecimales dec("2", "2");
        for (const char* t : {"T1", "T2"}) e.alta("NomTar", {{"NTarCod", t}, {"NTarNom", t}});
        e.alta("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 10.0}});
        // A third decimal, so that rounding to two can be seen even when the price itself isn't
        // changed.
        e.alta("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A2"}, {"TarPre", 2.004}});
        e.alta("Tarifas", {{"TarCod", "T2"}, {"TarRef", "A1"}, {"TarPre", 99.0}});
        almacen(e, "01", "A1", {{"AlmPreV", 4.5}});
        const auto& db = db::sesion().dbEmpresa;
        const auto tar = [&](const char* t, const char* a) { return e.campo("Tarifas", "TarCodKey", {t, a}, "TarPre"); };

        // A change of 0 still rounds every price in range again.
        ParametrosPrecios p;
        // For this operation the codes are the first and last price list of a range. For the copy
        // further down they are the list copied from and the list copied to.
        p.codigos = {"T1", "T1"};
        p.articulos = {"A1", "ZZ"};
        p.familias = {"", "ZZ"};
        QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::ModTar, p).filas, 2);
        QCOMPARE(tar("T1", "A2"), 2.0);
        QCOMPARE(tar("T2", "A1"), 99.0);

        // T1 into T2 at +10,5 %, without overwriting: only A2 is added.
        p.codigos = {"T1", "T2"};
        // The percentage is typed as text with a comma; the cast brings it to the single precision
        // the parameter has.
        p.porcentaje = float(NumeroInicial("10,5"));
        p.sobreescribe = false;
        QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::CopTar, p).filas, 1);
        QCOMPARE(tar("T2", "A1"), 99.0);
        // The copy starts from the price already rounded in T1: 2.00 × 1.105 = 2.21. A1 existed in
        // T2 and kept its 99.
        QCOMPARE(tar("T2", "A2"), 2.21);
        p.sobreescribe = true;
        QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::CopTar, p).filas, 2);
        // Now the existing price gives way: 10.00 × 1.105 = 11.05. Both rows count, the replaced
        // one and the one written again with the same value.
        QCOMPARE(tar("T2", "A1"), 11.05);

        // Articles into T2 at the sale price of 01; without a warehouse at 0.
        ParametrosPrecios c;
        // Copying articles has no source list: T2 is the target, and the prices come from the
        // stock rows of the warehouse named in `almacen`.
        c.codigos = {"T2", "T2"};
        c.articulos = {"A1", "A3"};
        c.familias = {"", "ZZ"};
        c.almacen = "01";
        // A1 and A2 are already in the list and A3 is new. S1 sorts after A3 and stays out.
        QCOMPARE(ProcesoCboPrecios(db, CambioPrecio::CopArt, c).filas, 3);
        QCOMPARE(tar("T2", "A1"), 4.5);
        QCOMPARE(tar("T2", "A2"), 0.0);  // no row in 01
        QCOMPARE(tar("T2", "A3"), 0.0);
        c.almacen.clear();
        c.articulos = {"A1", "A1"};
        ProcesoCboPrecios(db, CambioPrecio::CopArt, c);
        // The price of 4.50 set just before is replaced by 0, so leaving the warehouse empty
        // doesn't keep earlier prices.
        QCOMPARE(tar("T2", "A1"), 0.0);
        c.articulos = {"ZZZ", "ZZZ"};
        // sinDatos is given when there is nothing to copy from, whether no article lies in the
        // range or, as in the last call, the source list T9 has no prices.
        QVERIFY(ProcesoCboPrecios(db, CambioPrecio::CopArt, c).sinDatos);
        p.codigos = {"T9", "T2"};
        QVERIFY(ProcesoCboPrecios(db, CambioPrecio::CopTar, p).sinDatos);
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The include after it brings in the meta-object code, needed here because the Q_OBJECT
// class lives in a .cpp.
QTEST_MAIN(TestOperacionesStock)
#include "test_operaciones_stock.moc"
