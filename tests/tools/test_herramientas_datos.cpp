// The company tools that rewrite data in bulk, on a real company: the VAT adaptation rules
// and run, the record code change, the series deletion and the three purges (search, the
// re-check at deletion, what goes with a deleted record).

#include <QtTest>

#include <QDir>

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "platform/db/Database.h"
#include "platform/db/DaoError.h"
#include "platform/os/Archive.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"
#include "tools/BorradoSerie.h"
#include "tools/CambioIva.h"
#include "tools/ProcesoLargo.h"
#include "tools/Purgas.h"
#include "tools/Recuperacion.h"
#include "tools/TraspasoCodigos.h"

using namespace tools;

namespace {

// Returns a reference, so an assignment such as ses().ProgramaActivo = "POBSDOC" changes the one
// session shared by the process, not a copy. That value stays set when a test ends, so a test that
// depends on it sets it first.
db::Sesion& ses() { return db::sesion(); }

// Takes the first column of the first row. No row gives an invalid QVariant, which num() and
// cuenta() turn into 0 and toString() into an empty string. A check against 0 or an empty text
// therefore also passes when the row is missing, so where that matters the row needs a check of
// its own.
QVariant valor(const QString& sql, const QVariantList& params = {}) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    return q.eof() ? QVariant() : q.value(0);
}
double num(const QString& sql, const QVariantList& params = {}) { return valor(sql, params).toDouble(); }
qint64 cuenta(const QString& sql, const QVariantList& params = {}) {
    return valor(sql, params).toLongLong();
}

// Adds a document header, with defaults for the columns the caller left out. The map is taken by
// value, so it can be completed here without touching the caller's. CabNum has no default, because
// tests look documents up by it.
void cabecera(const EmpresaPrueba& e, QVariantMap c) {
    // With nothing overridden this is a customer note in state "A" for customer C1, dated
    // 31/08/2012, the last day before the 2012 rates. A test that needs another side of the change
    // must give the date explicitly.
    const QVariantMap base{{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                           {"CabPer", "C1"}, {"CabFec", QDate(2012, 8, 31)}};
    for (auto it = base.begin(); it != base.end(); ++it)
        if (!c.contains(it.key())) c.insert(it.key(), it.value());
    e.fila("Cabece", c);
}
// Adds a line in the same way as cabecera(). Header and line get their dates separately, so a test
// that moves CabFec must also move HisFec if both are to agree. HisDoc2, HisRef and HisIva are not
// filled in.
void linea(const EmpresaPrueba& e, QVariantMap c) {
    const QVariantMap base{{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                           {"HisTLin", "1"}, {"HisTMov", "SF"}, {"HisSer", "A"},
                           {"HisPer", "C1"}, {"HisAlm", "01"}, {"HisFec", QDate(2012, 8, 31)}};
    for (auto it = base.begin(); it != base.end(); ++it)
        if (!c.contains(it.key())) c.insert(it.key(), it.value());
    e.fila("Histo", c);
}
// VAT and surcharge of the line of document `num` (and `ref`).
QPair<double, double> tipos(const QString& numDoc, const QString& ref = "T1") {
    // Matches on number and reference alone, ignoring type and series, and reads the first row
    // found. Tests that use it must give each document its own number.
    dao::Recordset q = ses().dbEmpresa.openRecordset(
        "SELECT HisIva, HisRec FROM Histo WHERE HisDoc2 = ? AND HisRef = ?", {numDoc, ref},
        dao::RecordsetType::Snapshot);
    // -1/-1 marks a line that was not found. It cannot be confused with 0/0, which is the correct
    // result for an exempt customer.
    return q.eof() ? qMakePair(-1.0, -1.0) : qMakePair(q.value(0).toDouble(), q.value(1).toDouble());
}

// Runs the two data steps of the VAT change in one transaction, the rate table first and then the
// documents, and commits once both have returned. It leaves out the packing and the exclusive
// opening, which cambioIvaCompletoEmpaquetaYSeRepite covers through EjecutaCambioIva.
void cambiaIva(VarianteIva v) {
    ProcesoLargo p;
    dao::Transaction t(ses().dbEmpresa);
    CambiaTiposIva(v);
    ActualizaIvaDocumentos(v, p);
    t.commit();
}

// Builds a customer balance row with an explicit 0 in the twelve sales and twelve cost months. The
// zeros matter: in purgaDeClientes a single NULL month is enough to keep a customer off the list
// of obsolete ones.
QVariantMap saldoCero(const QString& ano, const QString& cod) {
    QVariantMap m{{"SalAno", ano}, {"SalPre", "C"}, {"SalCod", cod}};
    for (int i = 1; i <= 12; ++i) {
        m.insert(QString("SalVen%1").arg(i), 0.0);
        m.insert(QString("SalCos%1").arg(i), 0.0);
    }
    return m;
}
// Builds the balance of an article in a warehouse, with four groups of twelve months, all 48
// columns at 0. The names are made by joining prefix and month, so "SalUE" and 3 give SalUE3.
QVariantMap saldoRefCero(const QString& ano, const QString& alm, const QString& art) {
    QVariantMap m{{"SalRAno", ano}, {"SalRPre", "A"}, {"SalRAlm", alm}, {"SalRArt", art}};
    for (const char* b : {"SalUE", "SalIE", "SalUS", "SalIS"})
        for (int i = 1; i <= 12; ++i) m.insert(QString("%1%2").arg(b).arg(i), 0.0);
    return m;
}
// Reads one column of the rows a search left in EtiArt for the current user and the process code
// `tipo`, in insertion order by IdEti. The column name is joined into the SQL because it cannot be
// a bound parameter; the values are bound.
QStringList lista(const QString& tipo, const QString& campo) {
    QStringList r;
    dao::Recordset q = ses().dbEmpresa.openRecordset(
        "SELECT " + campo + " FROM EtiArt WHERE EtiUsu = ? AND EtiPro = ? ORDER BY IdEti",
        {ses().UsuarioActual, tipo}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) r << q.value(0).toString().trimmed();
    return r;
}
// Stands in for the user ticking rows between a search and its deletion. It has no WHERE, so it
// marks the rows of all users and processes in the table.
void marcaTodo(const QString& tabla, const QString& campo) {
    ses().dbEmpresa.execute("UPDATE " + tabla + " SET " + campo + " = 1");
}

}  // namespace

// Tests that touch data create their own EmpresaPrueba, so none relies on rows left by another.
// QtTest calls the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name instead of running as a test.
class TestHerramientasDatos : public QObject {
    Q_OBJECT

private slots:
    void reglasIva_data();
    void reglasIva();
    void cambioIva2012EnDocumentos();
    void cambioIva2010UsaSuFecha();
    void cambioIvaCompletoEmpaquetaYSeRepite();
    void cambioDeCodigoDeCliente();
    void cambioDeCodigoRechazos();
    void cambioDeFamiliaSiguenHijas();
    void recuperacionTrasCambioNoBorra();
    void borradoDeSerie();
    void purgaDeClientes();
    void purgaDeArticulos();
    void purgaDeDocumentos();
};

// ---- VAT ------------------------------------------------------------------------------------------

void TestHerramientasDatos::reglasIva_data() {
    // Each newRow below streams its values in the order of these columns, and reglasIva() fetches
    // them by these names. A new column must be added in the same place in both the list and the
    // rows, and fetched there.
    QTest::addColumn<bool>("v2012");
    QTest::addColumn<QString>("caso");  // "R" credit note, "E"/"R:" regime, origin
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<QDate>("fecha");
    QTest::addColumn<QString>("origen");
    QTest::addColumn<bool>("abierto");
    QTest::addColumn<double>("iva");
    QTest::addColumn<double>("rec");
    QTest::addColumn<double>("ivaFin");
    QTest::addColumn<double>("recFin");
    // Two consecutive days on either side of the 2012 change. With the rest equal, a line of 01/09
    // goes up to the new rate and a line of 31/08 goes back to the old one.
    const QDate nueva(2012, 9, 1), vieja(2012, 8, 31);
    QTest::newRow("B1 nueva 18->21") << true << "" << "G" << nueva << "FAC" << false << 18.0 << 0.0 << 21.0 << 0.0;
    QTest::newRow("B2 nueva 8->10") << true << "" << "G" << nueva << "FAC" << false << 8.0 << 0.0 << 10.0 << 0.0;
    // The rules correct in both directions: an invoice line of 31/08 carrying 21 was given the new
    // rate too early, so it returns to 18.
    QTest::newRow("B5 vieja 21->18") << true << "" << "G" << vieja << "FAC" << false << 21.0 << 0.0 << 18.0 << 0.0;
    // The surcharge is corrected separately from the VAT: here 18 is already right for the date
    // and stays, while 5.2 goes back to 4.
    QTest::newRow("B7 vieja rec 5.2->4") << true << "" << "R" << vieja << "FAC" << false << 18.0 << 5.2 << 18.0 << 4.0;
    // An open delivery note will be invoiced at the new rate, so its date does not count: 18
    // becomes 21 although it is dated 31/08. The next row differs only in being invoiced, and
    // keeps 18.
    QTest::newRow("B10 albaran abierto") << true << "" << "G" << vieja << "ALB" << true << 18.0 << 0.0 << 21.0 << 0.0;
    QTest::newRow("albaran facturado") << true << "" << "G" << vieja << "ALB" << false << 18.0 << 0.0 << 18.0 << 0.0;
    // Compare with B5: same date and same 21, but the line comes from an order (PCL), so it is not
    // sent back to 18.
    QTest::newRow("B9 pedido viejo 21") << true << "" << "G" << vieja << "PCL" << false << 21.0 << 0.0 << 21.0 << 0.0;
    // A credit note at previous rates goes against its date: dated 05/09 it would be due 21/5.2,
    // but it takes 18/4. The next row shows that one already at 18 is left alone.
    QTest::newRow("A abono 21/5.2") << true << "R" << "R" << QDate(2012, 9, 5) << "FAC" << false << 21.0 << 5.2 << 18.0 << 4.0;
    QTest::newRow("abono a 18 queda") << true << "R" << "G" << QDate(2012, 9, 5) << "FAC" << false << 18.0 << 0.0 << 18.0 << 0.0;
    // The reduced rate and its surcharge move as a pair, 8/1 to 10/1.4. The 4/0.5 pair did not
    // change in 2012, so the next row must come out as it went in.
    QTest::newRow("B4 recargo 8/1") << true << "" << "R" << QDate(2012, 9, 10) << "FAC" << false << 8.0 << 1.0 << 10.0 << 1.4;
    QTest::newRow("recargo 4/0.5 queda") << true << "" << "R" << QDate(2012, 9, 10) << "FAC" << false << 4.0 << 0.5 << 4.0 << 0.5;
    // The exempt regime wins over the open note rule: 18/4 becomes 0/0 and not 21/5.2.
    QTest::newRow("B3 exento") << true << "" << "E" << vieja << "ALB" << true << 18.0 << 4.0 << 0.0 << 0.0;
    // In the 2010 variant an exempt customer's invoice line of 30/06 keeps its 16, whereas the
    // 2012 variant sets an exempt line to 0.
    QTest::newRow("2010 vieja 16 queda") << false << "" << "E" << QDate(2010, 6, 30) << "FAC" << false << 16.0 << 0.0 << 16.0 << 0.0;
    QTest::newRow("2010 nueva 16->18") << false << "" << "G" << QDate(2010, 7, 1) << "FAC" << false << 16.0 << 0.0 << 18.0 << 0.0;
    // The 2010 variant goes by its own day, 01/07/2010. Measured against the 2012 day, this line
    // of August 2012 would count as old and fall back to 16.
    QTest::newRow("2010 agosto 2012 a 18 queda") << false << "" << "G" << QDate(2012, 8, 1) << "FAC" << false << 18.0 << 0.0 << 18.0 << 0.0;
    QTest::newRow("2010 abono 18->16") << false << "R" << "G" << QDate(2010, 7, 2) << "FAC" << false << 18.0 << 4.0 << 16.0 << 4.0;
}

void TestHerramientasDatos::reglasIva() {
    QFETCH(bool, v2012);
    QFETCH(QString, caso);
    QFETCH(QString, regimen);
    QFETCH(QDate, fecha);
    QFETCH(QString, origen);
    QFETCH(bool, abierto);
    QFETCH(double, iva);
    QFETCH(double, rec);
    QFETCH(double, ivaFin);
    QFETCH(double, recFin);
    ContextoLineaIva c;
    // "R" is the one value of `caso` that has an effect; rows with an empty one run as ordinary
    // documents.
    c.abonoAnterior = caso == "R";
    c.regimen = regimen;
    c.fecha = fecha;
    c.origen = origen;
    c.albaranAbierto = abierto;
    const VarianteIva v = v2012 ? VarianteIva::Iva2012 : VarianteIva::Iva2010;
    // iva and rec are passed by reference and hold the corrected rates afterwards. The return
    // value tells whether anything changed. It is not checked here, because several rows expect no
    // change, but the second call below must return false.
    AplicaReglasIva(v, c, iva, rec);
    QCOMPARE(iva, ivaFin);
    QCOMPARE(rec, recFin);
    // A second run changes nothing more.
    QVERIFY(!AplicaReglasIva(v, c, iva, rec));
}

// Runs the 2012 change on one document per rule, then checks rates, repaired records and the
// problem list, and finally runs it again to prove that the result is stable. Document numbers are
// unique because tipos() searches by number.
void TestHerramientasDatos::cambioIva2012EnDocumentos() {
    EmpresaPrueba e;
    // Empties the user's problem list first, so that the messages checked at the end come from
    // this run.
    db::BorraLisErrUsuario();
    ses().ProgramaActivo = "PCBOIVA2012";
    // Puts the table at the rates before the change, 18/4 and 8/1, so that the 21/5.2 and 10/1.4
    // expected afterwards can only come from the run.
    e.base().execute("UPDATE Iva SET IvaPor = 18, IvaRec = 4 WHERE IvaCod = 'ORDINA'");
    e.base().execute("UPDATE Iva SET IvaPor = 8, IvaRec = 1 WHERE IvaCod = 'REDUCI'");
    // One customer for each regime used in the rules: G general, R with surcharge, E exempt. Their
    // codes reach the documents through CabPer and HisPer, with C1 as the default.
    e.cliente("C1", "GENERAL", {{"CliIva", "G"}});
    e.cliente("CR", "RECARGO", {{"CliIva", "R"}});
    e.cliente("CE", "EXENTO", {{"CliIva", "E"}});
    // Open note and the same note invoiced (with its link).
    cabecera(e, {{"CabNum", "000001"}});
    linea(e, {{"HisDoc2", "000001"}, {"HisRef", "T1"}, {"HisIva", 18.0}});
    // Same date and rate as 000001, but in state F and with its EmiFac row. Being invoiced is the
    // sole reason why this line must stay at 18 while the other goes to 21.
    cabecera(e, {{"CabNum", "000002"}, {"CabEst", "F"}, {"CabFac", "000050"}});
    linea(e, {{"HisDoc2", "000002"}, {"HisRef", "T1"}, {"HisIva", 18.0}});
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"},
                      {"EmiAlb", "000002"}, {"EmiFac", "000050"}});
    // Invoiced note dated 01/09 at 18: moved, and listed.
    cabecera(e, {{"CabNum", "000003"}, {"CabEst", "F"}, {"CabFac", "000051"}, {"CabFec", QDate(2012, 9, 1)}});
    linea(e, {{"HisDoc2", "000003"}, {"HisRef", "T1"}, {"HisIva", 18.0}, {"HisFec", QDate(2012, 9, 1)}});
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"},
                      {"EmiAlb", "000003"}, {"EmiFac", "000051"}});
    // Credit note at previous rates, surcharge and exempt customers.
    cabecera(e, {{"CabNum", "000004"}, {"CabPer", "CR"}, {"CabIva", "R"}, {"CabEst", "F"}, {"CabFec", QDate(2012, 9, 5)}});
    // CabIva "R" in the header is what makes this a credit note at previous rates. Without it, a
    // line of 05/09 at 21/5.2 would already be right and would stay.
    linea(e, {{"HisDoc2", "000004"}, {"HisPer", "CR"}, {"HisRef", "T1"}, {"HisIva", 21.0}, {"HisRec", 5.2},
              {"HisFec", QDate(2012, 9, 5)}, {"HisLin", "FAC"}});
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "CR"},
                      {"EmiAlb", "000004"}, {"EmiFac", "000052"}});
    cabecera(e, {{"CabNum", "000005"}, {"CabPer", "CR"}, {"CabFec", QDate(2012, 9, 10)}});
    // Two lines in one document show that the rates are decided line by line: T1 goes from 8/1 to
    // 10/1.4 and T2 stays at 4/0.5.
    linea(e, {{"HisDoc2", "000005"}, {"HisPer", "CR"}, {"HisRef", "T1"}, {"HisIva", 8.0}, {"HisRec", 1.0},
              {"HisFec", QDate(2012, 9, 10)}, {"HisLin", "FAC"}});
    linea(e, {{"HisDoc2", "000005"}, {"HisPer", "CR"}, {"HisRef", "T2"}, {"HisIva", 4.0}, {"HisRec", 0.5},
              {"HisFec", QDate(2012, 9, 10)}, {"HisLin", "FAC"}});
    cabecera(e, {{"CabNum", "000006"}, {"CabPer", "CE"}});
    // An open note at 18 would go up to 21, so the 0 expected for it proves that the customer's
    // regime was read and put first.
    linea(e, {{"HisDoc2", "000006"}, {"HisPer", "CE"}, {"HisRef", "T1"}, {"HisIva", 18.0}});
    // A "Z" note without its link: reopened; a customer missing: placeholder.
    cabecera(e, {{"CabNum", "000007"}, {"CabEst", "Z"}, {"CabFac", "000099"}, {"CabPer", "NUEVO"}});
    // Starting at 21 tells the two outcomes apart. Treated as invoiced, this line of 31/08 would
    // go back to 18; reopened, it keeps 21. The customer NUEVO is deliberately not created.
    linea(e, {{"HisDoc2", "000007"}, {"HisPer", "NUEVO"}, {"HisRef", "T1"}, {"HisIva", 21.0}});
    // Internal note at 18 after the date: unchanged.
    cabecera(e, {{"CabTip", "I"}, {"CabDef", "I"}, {"CabNum", "000008"}, {"CabPer", "OPX"}, {"CabFec", QDate(2012, 9, 3)}});
    // For internal documents the person is an operator, so the missing OPX must appear in Operario
    // and not in Clientes. The line stays at 18 although its date would take an invoice to 21.
    linea(e, {{"HisTip", "I"}, {"HisDef", "I"}, {"HisDoc2", "000008"}, {"HisPer", "OPX"}, {"HisRef", "T1"},
              {"HisIva", 18.0}, {"HisFec", QDate(2012, 9, 3)}});
    // A header sorting after every line: deleted.
    cabecera(e, {{"CabTip", "P"}, {"CabDef", "P"}, {"CabEst", "P"}, {"CabNum", "999999"}, {"CabPer", "ZZZ"}, {"CabSer", "ZZ"}});

    cambiaIva(VarianteIva::Iva2012);

    QCOMPARE(tipos("000001").first, 21.0);
    QCOMPARE(tipos("000002").first, 18.0);
    QCOMPARE(tipos("000003").first, 21.0);
    QCOMPARE(tipos("000004"), qMakePair(18.0, 4.0));
    QCOMPARE(tipos("000005"), qMakePair(10.0, 1.4));
    QCOMPARE(tipos("000005", "T2"), qMakePair(4.0, 0.5));
    QCOMPARE(tipos("000006"), qMakePair(0.0, 0.0));
    // Reopened, it is an open note: the new rate, as a second run would give it.
    QCOMPARE(tipos("000007").first, 21.0);
    QCOMPARE(tipos("000008").first, 18.0);
    QCOMPARE(valor("SELECT CabEst FROM Cabece WHERE CabNum = '000007'").toString(), QString("A"));
    // Reopening also clears the number of the invoice the note pointed to, 000099. The check on
    // CabEst just above proves that the row exists, since a missing row would also give an empty
    // text here.
    QCOMPARE(valor("SELECT CabFac FROM Cabece WHERE CabNum = '000007'").toString(), QString());
    // The placeholder customer is created with a name that asks for the real one to be entered,
    // and a message about it goes to the problem list.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod = 'NUEVO' AND CliNom = 'GRABAR NOMBRE'"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Operario WHERE OpeCod = 'OPX'"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabNum = '999999'"), 0);
    QCOMPARE(num("SELECT IvaPor FROM Iva WHERE IvaCod = 'ORDINA'"), 21.0);
    QCOMPARE(num("SELECT IvaRec FROM Iva WHERE IvaCod = 'ORDINA'"), 5.2);
    QCOMPARE(num("SELECT IvaPor FROM Iva WHERE IvaCod = 'REDUCI'"), 10.0);
    QCOMPARE(num("SELECT IvaRec FROM Iva WHERE IvaCod = 'REDUCI'"), 1.4);
    // The texts are compared whole, including the two blanks after "Cliente:", so rewording a
    // message in the tool means changing it here too.
    const QStringList problemas = ProblemasUsuario();
    QVERIFY2(problemas.contains("Cliente:  NUEVO No existe el registro. Grabar datos."), qPrintable(problemas.join('\n')));
    QVERIFY(problemas.contains("Operador: OPX No existe el registro. Grabar datos."));
    QVERIFY(problemas.contains("Cabecera: ZZ ZZZ 999999 Cabecera sin lineas. Borramos el registro."));
    // The invoiced note whose line moved is named; the one whose line stayed is not.
    QVERIFY(problemas.filter("000003").size() == 1);
    // 000002 kept its 18, so naming it would send the user to check an invoice that did not
    // change.
    QVERIFY(problemas.filter("000002").isEmpty());

    // A second run changes nothing.
    QStringList antes;
    // Stores the rates as text such as "18/4", so that all seven documents can be compared in one
    // go and a difference shows which one moved.
    for (const char* n : {"000001", "000002", "000003", "000004", "000005", "000006", "000007"})
        antes << QString("%1/%2").arg(tipos(n).first).arg(tipos(n).second);
    // The header count guards the repair part: the second run must not delete or add documents
    // once the orphan header has gone and the placeholder records exist.
    const qint64 cabeceras = cuenta("SELECT COUNT(*) FROM Cabece");
    cambiaIva(VarianteIva::Iva2012);
    QStringList despues;
    for (const char* n : {"000001", "000002", "000003", "000004", "000005", "000006", "000007"})
        despues << QString("%1/%2").arg(tipos(n).first).arg(tipos(n).second);
    QCOMPARE(despues, antes);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece"), cabeceras);
    QCOMPARE(num("SELECT IvaPor FROM Iva WHERE IvaCod = 'ORDINA'"), 21.0);
}

// One invoiced note with three lines of different dates, to show that each line is judged by its
// own HisFec: with the header at 30/06/2010, T1 stays at 16 and T2, one day later, goes to 18.
void TestHerramientasDatos::cambioIva2010UsaSuFecha() {
    EmpresaPrueba e;
    e.cliente("C1", "GENERAL", {{"CliIva", "G"}});
    e.base().execute("UPDATE Iva SET IvaPor = 16, IvaRec = 4 WHERE IvaCod = 'ORDINA'");
    cabecera(e, {{"CabNum", "000001"}, {"CabEst", "F"}, {"CabFec", QDate(2010, 6, 30)}});
    linea(e, {{"HisDoc2", "000001"}, {"HisRef", "T1"}, {"HisIva", 16.0}, {"HisFec", QDate(2010, 6, 30)}});
    linea(e, {{"HisDoc2", "000001"}, {"HisRef", "T2"}, {"HisIva", 16.0}, {"HisFec", QDate(2010, 7, 1)}});
    // A line of 2011 already at 18 stays at 18 (the 2012 date would send it back to 16).
    linea(e, {{"HisDoc2", "000001"}, {"HisRef", "T3"}, {"HisIva", 18.0}, {"HisFec", QDate(2011, 5, 1)}});
    // Gives the note its invoice link, as for the invoiced notes of the 2012 test, so that T1 is
    // judged as an invoiced line and can stay at 16.
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"}, {"EmiAlb", "000001"}});
    cambiaIva(VarianteIva::Iva2010);
    QCOMPARE(tipos("000001", "T1").first, 16.0);
    QCOMPARE(tipos("000001", "T2").first, 18.0);
    QCOMPARE(tipos("000001", "T3").first, 18.0);
    QCOMPARE(num("SELECT IvaPor FROM Iva WHERE IvaCod = 'ORDINA'"), 18.0);
    // The 2010 variant raises the ordinary rate from 16 to 18 but leaves its surcharge at 4.
    QCOMPARE(num("SELECT IvaRec FROM Iva WHERE IvaCod = 'ORDINA'"), 4.0);
}

// Goes through EjecutaCambioIva, the complete process: exclusive opening, packing of the company
// and then the change. The second half makes the packing fail and checks that the data stays as it
// was.
void TestHerramientasDatos::cambioIvaCompletoEmpaquetaYSeRepite() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    e.cliente("C1", "GENERAL", {{"CliIva", "G"}});
    e.base().execute("UPDATE Iva SET IvaPor = 18, IvaRec = 4 WHERE IvaCod = 'ORDINA'");
    cabecera(e, {{"CabNum", "000001"}});
    linea(e, {{"HisDoc2", "000001"}, {"HisRef", "T1"}, {"HisIva", 18.0}});
    const QString zip = e.carpetaEmpresa() + "/PRUEBA.zip";
    // Removes any earlier archive, so that finding one afterwards proves that this run wrote it.
    QFile::remove(zip);
    ses().ProgramaActivo = "PCBOIVA2012";
    {
        ProcesoLargo p;
        // The caller takes exclusive use before the process and releases it afterwards;
        // EjecutaCambioIva is called between the two. The block ends the ProcesoLargo before the
        // results are read.
        QVERIFY(p.tomaExclusiva());
        QVERIFY2(EjecutaCambioIva(VarianteIva::Iva2012, p), qPrintable(p.textoFinal()));
        p.liberaExclusiva();
    }
    QVERIFY(QFile::exists(zip));
    const os::ResultadoArchivo contenido = os::contenidoArchivo(zip);
    // Looks inside the archive, since an empty zip would also pass the check that the file exists.
    QVERIFY(contenido.ficheros.contains("gesvornw.mdb"));
    QCOMPARE(tipos("000001").first, 21.0);
    // After exclusive use is released the session's customer recordset must be open again, or the
    // rest of the program would work on a closed one.
    QVERIFY(ses().rsClientes.isOpen());
    // A failed packing stops before anything is touched.
    e.base().execute("UPDATE Histo SET HisIva = 18");
    // The archive of the first half has to go first: mkpath cannot create a folder where a file of
    // the same name exists.
    QFile::remove(zip);
    QDir().mkpath(zip);  // a folder where the archive should go
    {
        ProcesoLargo p;
        QVERIFY(p.tomaExclusiva());
        QVERIFY(!EjecutaCambioIva(VarianteIva::Iva2012, p));
        // The final text must name the step that failed, so the user can tell that it was the
        // packing and not the change of rates.
        QVERIFY(p.textoFinal().contains("Empaquetado"));
        p.liberaExclusiva();
    }
    // The note is still open, so any run that got as far as the documents would have taken it to
    // 21. Staying at 18 proves that the process stopped before them.
    QCOMPARE(tipos("000001").first, 18.0);
}

// ---- Code change ----------------------------------------------------------------------------------

void TestHerramientasDatos::cambioDeCodigoDeCliente() {
    // Customer and supplier share the code 000123 on purpose. Most tables below hold a row for
    // both, so a statement that forgets to filter by type would change the supplier's row and be
    // noticed.
    EmpresaPrueba e;
    e.cliente("000123", "CLIENTE");
    e.proveedor("000123", "PROVEEDOR");
    cabecera(e, {{"CabPer", "000123"}, {"CabNum", "000001"}});
    linea(e, {{"HisPer", "000123"}, {"HisDoc2", "000001"}, {"HisRef", "T1"}});
    cabecera(e, {{"CabTip", "P"}, {"CabDef", "A"}, {"CabPer", "000123"}, {"CabNum", "000001"}});
    linea(e, {{"HisTip", "P"}, {"HisPer", "000123"}, {"HisDoc2", "000001"}, {"HisRef", "T1"}});
    // Internal notes naming the customer ("ED" entry, "SV" exit) and the supplier ("EV").
    linea(e, {{"HisTip", "I"}, {"HisDef", "I"}, {"HisTMov", "ED"}, {"HisPer", "OP"}, {"HisPer2", "000123"}, {"HisRef", "N1"}});
    linea(e, {{"HisTip", "I"}, {"HisDef", "I"}, {"HisTMov", "SV"}, {"HisPer", "OP"}, {"HisPer2", "000123"}, {"HisRef", "N2"}});
    // In internal lines HisPer2 is a customer or a supplier according to HisTMov. N1 (ED) and N2
    // (SV) must follow the customer to 000999, while N3 (EV) keeps 000123.
    linea(e, {{"HisTip", "I"}, {"HisDef", "I"}, {"HisTMov", "EV"}, {"HisPer", "OP"}, {"HisPer2", "000123"}, {"HisRef", "N3"}});
    e.fila("Envios", {{"EnvTip", "C"}, {"EnvCli", "000123"}, {"EnvCod", "E1"}});
    e.fila("Envios", {{"EnvTip", "P"}, {"EnvCli", "000123"}, {"EnvCod", "E1"}});
    e.fila("Cobros", {{"CobCli", "000123"}, {"CobSer", "A"}, {"CobFac", "000001"}, {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", "X"}});
    e.fila("Recibos", {{"RecCli", "000123"}, {"RecSer", "A"}, {"RecRec", "000001"}});
    e.fila("Factu", {{"FacCli", "000123"}, {"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "000001"}});
    // FactuAnu holds rows of several companies, told apart by FacAnuEmpre. The code changes in the
    // current company alone, since the same code in "OTRA" may be another customer.
    e.fila("FactuAnu", {{"FacAnuCli", "000123"}, {"FacAnuEmpre", ses().EmpresaActual}});
    e.fila("FactuAnu", {{"FacAnuCli", "000123"}, {"FacAnuEmpre", "OTRA"}});
    e.fila("Liquida", {{"LiqCli", "000123"}, {"LiqSer", "A"}});
    e.fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "000123"}, {"TarERef", "T1"}});
    e.fila("TarifasE", {{"TarETip", "P"}, {"TarECod", "000123"}, {"TarERef", "T1"}});
    e.fila("SalAnu", saldoCero("2024", "000123"));

    QStringList pasos;
    QString error;
    // The new code is passed with blanks around it and must be stored trimmed, as 000999. The
    // callback receives the text of each step, collected in `pasos` to check the progress shown to
    // the user.
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Clientes, "000123", " 000999 ",
                               [&](const QString& c) { pasos << c; }, &error),
             ResultadoRecodificacion::Hecho);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pasos.first(), QString("Recodificando Fichero de Clientes"));
    QCOMPARE(pasos.count("Recodificando Clientes en Fichero Histórico de Movimientos"), 1);
    for (const char* sql : {"SELECT COUNT(*) FROM Clientes WHERE CliCod = '000999'",
                            "SELECT COUNT(*) FROM Cabece WHERE CabTip = 'C' AND CabPer = '000999'",
                            "SELECT COUNT(*) FROM Histo WHERE HisTip = 'C' AND HisPer = '000999'",
                            "SELECT COUNT(*) FROM Histo WHERE HisRef = 'N1' AND HisPer2 = '000999'",
                            "SELECT COUNT(*) FROM Histo WHERE HisRef = 'N2' AND HisPer2 = '000999'",
                            "SELECT COUNT(*) FROM Envios WHERE EnvTip = 'C' AND EnvCli = '000999'",
                            "SELECT COUNT(*) FROM Cobros WHERE CobCli = '000999'",
                            "SELECT COUNT(*) FROM Recibos WHERE RecCli = '000999'",
                            "SELECT COUNT(*) FROM Factu WHERE FacCli = '000999'",
                            "SELECT COUNT(*) FROM Liquida WHERE LiqCli = '000999'",
                            "SELECT COUNT(*) FROM TarifasE WHERE TarETip = 'C' AND TarECod = '000999'",
                            "SELECT COUNT(*) FROM SalAnu WHERE SalPre = 'C' AND SalCod = '000999'",
                            "SELECT COUNT(*) FROM FactuAnu WHERE FacAnuCli = '000999'",
                            // The supplier with the same code keeps it everywhere.
                            "SELECT COUNT(*) FROM Prove WHERE ProCod = '000123'",
                            "SELECT COUNT(*) FROM Cabece WHERE CabTip = 'P' AND CabPer = '000123'",
                            "SELECT COUNT(*) FROM Histo WHERE HisTip = 'P' AND HisPer = '000123'",
                            "SELECT COUNT(*) FROM Histo WHERE HisRef = 'N3' AND HisPer2 = '000123'",
                            "SELECT COUNT(*) FROM Envios WHERE EnvTip = 'P' AND EnvCli = '000123'",
                            "SELECT COUNT(*) FROM TarifasE WHERE TarETip = 'P' AND TarECod = '000123'",
                            "SELECT COUNT(*) FROM FactuAnu WHERE FacAnuCli = '000123' AND FacAnuEmpre = 'OTRA'"})
        QVERIFY2(cuenta(sql) == 1, sql);
    // Completes the counts above: the customer has moved to the new code and no copy is left under
    // the old one.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod = '000123'"), 0);

    // Every statement of every kind runs on the schema (a field or table misspelt would fail).
    for (int k = 0; k <= int(ClaseCodigo::Tarifas); ++k)
        QVERIFY2(RecodificaCodigos(ClaseCodigo(k), "NOEXISTE1", "NOEXISTE2", {}, &error) ==
                     ResultadoRecodificacion::Hecho,
                 qPrintable(error));
}

void TestHerramientasDatos::cambioDeCodigoRechazos() {
    EmpresaPrueba e;
    e.cliente("000123", "UNO");
    e.cliente("000999", "OTRO");
    cabecera(e, {{"CabPer", "000123"}, {"CabNum", "000001"}});
    // A final code already in use is refused, because going on would merge the records of two
    // customers under one code.
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Clientes, "000123", "000999"), ResultadoRecodificacion::FinalExiste);
    // Both codes are trimmed before they are compared. Equality is decided before the search for
    // the final code; otherwise 000123, which exists, would give FinalExiste.
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Clientes, "000123", " 000123  "), ResultadoRecodificacion::Iguales);
    // Blanks alone count as no code. The result tells which of the two is missing, so the caller
    // can point to the right field.
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Clientes, "  ", "1"), ResultadoRecodificacion::SinInicial);
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Clientes, "1", ""), ResultadoRecodificacion::SinFinal);
    // After the four refusals the customer and its header are still under 000123, so a refused
    // call leaves no partial change.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabPer = '000123'"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod = '000123'"), 1);
}

// A family code is also stored as the parent of other families (FamSup) and, in invoices of type
// F, in FacPag. In customer invoices the same column holds a payment code, so the change has to
// look at FacTip.
void TestHerramientasDatos::cambioDeFamiliaSiguenHijas() {
    EmpresaPrueba e;
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "PADRE"}, {"FamNiv", 1}});
    e.fila("Familias", {{"FamCod", "F11"}, {"FamNom", "HIJA"}, {"FamSup", "F1"}, {"FamNiv", 2}});
    e.fila("Factu", {{"FacTip", "F"}, {"FacPag", "F1"}, {"FacSer", "A"}, {"FacNum", "1"}});
    e.fila("Factu", {{"FacTip", "C"}, {"FacPag", "F1"}, {"FacSer", "A"}, {"FacNum", "2"}});
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Familias, "F1", "F9"), ResultadoRecodificacion::Hecho);
    QCOMPARE(valor("SELECT FamSup FROM Familias WHERE FamCod = 'F11'").toString(), QString("F9"));
    QCOMPARE(valor("SELECT FacPag FROM Factu WHERE FacTip = 'F'").toString(), QString("F9"));
    // A payment code that happens to equal the family's stays on the customer invoice.
    QCOMPARE(valor("SELECT FacPag FROM Factu WHERE FacTip = 'C'").toString(), QString("F1"));
}

// Changes three codes that appear together in the same rows and then rebuilds the files. Rows left
// with an old code would have no owner, and the rebuild would remove them.
void TestHerramientasDatos::recuperacionTrasCambioNoBorra() {
    EmpresaPrueba e;
    e.articulo("T1", "TORNILLO", 1.0);
    e.fila("NomTar", {{"NTarCod", "TA"}, {"NTarNom", "TARIFA"}});
    e.fila("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}});
    e.fila("Comision", {{"ComCod", "AG"}, {"ComTar", "TA"}, {"ComRef", "T1"}, {"ComComI", 3.0}});
    QVariantMap saldo{{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", "T1"}};
    // One month differs from zero: March holds 5 and the other eleven hold 0. Finding SalUE3 = 5
    // at the end proves that the original row survived, and not that an empty one was created
    // again.
    for (const char* b : {"SalUE", "SalIE", "SalUS", "SalIS"})
        for (int i = 1; i <= 12; ++i) saldo.insert(QString("%1%2").arg(b).arg(i), i == 3 ? 5.0 : 0.0);
    e.fila("SalAnuRef", saldo);
    e.fila("RefAlt", {{"RefRef", "T1"}, {"RefAlt", "T1B"}});
    // The changes build on one another. The balance goes from 01/T1 to 01/T9 and then to 09/T9,
    // and the commission from TA/T1 to TA/T9 and then to TB/T9, so each call must find what the
    // one before it left.
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Articulos, "T1", "T9"), ResultadoRecodificacion::Hecho);
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Almacenes, "01", "09"), ResultadoRecodificacion::Hecho);
    QCOMPARE(RecodificaCodigos(ClaseCodigo::Tarifas, "TA", "TB"), ResultadoRecodificacion::Hecho);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt WHERE RefRef = 'T9'"), 1);
    ProcesoLargo p;
    QVERIFY(ReconstruyeFicheros(p, true));
    // The balances and the commissions followed the codes: the recovery finds no orphan.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '09' AND SalRArt = 'T9' AND SalUE3 = 5"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Comision WHERE ComTar = 'TB' AND ComRef = 'T9'"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '09' AND AlmArt = 'T9'"), 1);
}

// ---- Series --------------------------------------------------------------------------------------

void TestHerramientasDatos::borradoDeSerie() {
    EmpresaPrueba e;
    e.serie("Q", "SERIE Q");
    e.serie("W", "SERIE W");
    // Writes the same rows for Q, which will be deleted, and for W, which must come through
    // untouched. They share number and customer, so the series is all that separates them.
    for (const char* s : {"Q", "W"}) {
        cabecera(e, {{"CabSer", s}, {"CabNum", "000001"}});
        linea(e, {{"HisSer", s}, {"HisDoc2", "000001"}, {"HisRef", "T1"}});
        // The work row belongs to another user and must go as well: the deletion goes by series,
        // whoever created the row.
        e.fila("CabAux", {{"AuxUsu", "OTRO"}, {"AuxSer", s}});
        e.fila("Cobros", {{"CobSer", s}, {"CobCli", "C1"}, {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", "X"}});
        e.fila("EmiFac", {{"EmiSer", s}});
        e.fila("Factu", {{"FacSer", s}});
        e.fila("Liquida", {{"LiqSer", s}});
        e.fila("Recibos", {{"RecSer", s}});
        e.fila("FactuAnu", {{"FacAnuSer", s}, {"FacAnuEmpre", ses().EmpresaActual}});
    }
    e.fila("FactuAnu", {{"FacAnuSer", "Q"}, {"FacAnuEmpre", "OTRA"}});
    QString error;
    // The copy has to be taken before BorraSerie, which removes the rows it should contain. It
    // leaves both a database and a zip with that database inside.
    QVERIFY2(CopiaSeguridadSerie("Q", &error), qPrintable(error));
    QVERIFY(QFile::exists(e.carpetaEmpresa() + "/PRUEBAOLDQ.mdb"));
    QVERIFY(os::contenidoArchivo(e.carpetaEmpresa() + "/PRUEBAOLDQ.zip").ficheros.contains("PRUEBAOLDQ.mdb"));
    // The lower-case "q" must delete series Q, so a code typed in either case works.
    QVERIFY2(BorraSerie("q", &error), qPrintable(error));
    // Goes through the tool's own list of tables. A table added to that list without a W row in
    // the loop above fails the second check, which is a reminder to extend the test data.
    for (const TablaSerie& t : TablasSerie()) {
        const QString tabla = QString::fromLatin1(t.tabla), campo = QString::fromLatin1(t.campo);
        const qint64 q = cuenta("SELECT COUNT(*) FROM " + tabla + " WHERE " + campo + " = 'Q'");
        // The one row of Q left is the FactuAnu row of the company "OTRA"; the rows of the current
        // company are gone from all the tables in the list.
        QCOMPARE(q, qint64(tabla == "FactuAnu" ? 1 : 0));
        QVERIFY2(cuenta("SELECT COUNT(*) FROM " + tabla + " WHERE " + campo + " = 'W'") == 1, t.tabla);
    }
    QCOMPARE(valor("SELECT FacAnuEmpre FROM FactuAnu WHERE FacAnuSer = 'Q'").toString(), QString("OTRA"));
    // The copy taken before holds the series.
    dao::Database copia = dao::Database::open(e.carpetaEmpresa() + "/PRUEBAOLDQ.mdb", false, true,
                                              db::ConexionEmpresa());
    // Opened after the deletion and straight from the copied file, so the header counted here can
    // only come from the copy.
    dao::Recordset q = copia.openRecordset("SELECT COUNT(*) FROM Cabece WHERE CabSer = 'Q'",
                                           dao::RecordsetType::Snapshot);
    QCOMPARE(q.value(0).toLongLong(), qint64(1));
}

// ---- Purges -------------------------------------------------------------------------------------

void TestHerramientasDatos::purgaDeClientes() {
    // Each customer stands for one outcome: K1 is deleted, K2 has a quote, K3 a NULL month, K4
    // gets a note after the search, K5 has an invoice record and K6 has no balances. K2, K3 and K6
    // must not be listed; K4 and K5 are listed but kept.
    EmpresaPrueba e;
    for (const char* c : {"K1", "K2", "K3", "K4", "K5"}) e.cliente(c, QString("CLIENTE ") + c);
    e.cliente("K6", "SIN SALDOS");
    for (const char* c : {"K1", "K2", "K3", "K4", "K5"}) e.fila("SalAnu", saldoCero("2020", c));
    e.fila("SalAnu", saldoCero("2020", "KX"));   // customer gone
    e.fila("SalAnu", saldoCero("1985", "KX"));   // out of the range: goes too
    QVariantMap nulo = saldoCero("2021", "K3");
    nulo.remove("SalVen4");
    e.fila("SalAnu", nulo);
    // Leaving the column out of the insert could let a default fill it, so the NULL is written
    // explicitly. K3 also has a row of zeros for 2020: one unknown month in 2021 is enough to
    // leave it out.
    e.base().execute("UPDATE SalAnu SET SalVen4 = NULL WHERE SalAno = '2021' AND SalCod = 'K3'");
    cabecera(e, {{"CabDef", "N"}, {"CabEst", "P"}, {"CabPer", "K2"}, {"CabNum", "000001"}});  // a quote
    // The search does not look at Factu, so K5 appears in the list; the check made at deletion
    // does find the invoice and keeps the customer.
    e.fila("Factu", {{"FacCli", "K5"}, {"FacSer", "A"}});
    // K1 gets a delivery address and a special price to check that a deleted customer takes its
    // dependent rows with it.
    e.fila("Envios", {{"EnvTip", "C"}, {"EnvCli", "K1"}, {"EnvCod", "E1"}});
    e.fila("TarifasE", {{"TarETip", "C"}, {"TarECod", "K1"}, {"TarERef", "T1"}});

    // Years need four digits and must be in order: "90" is refused, and so is a range from 2025 to
    // 2024.
    QVERIFY(!AnosValidos("90", "2024"));
    QVERIFY(!AnosValidos("2025", "2024"));
    QVERIFY(AnosValidos("1990", "2024"));
    // No balance falls in 2030-2031, so the search finds nobody and returns false; the caller can
    // tell an empty list without reading the table.
    QVERIFY(!BuscaClientesObsoletos("2030", "2031"));
    QVERIFY(BuscaClientesObsoletos("1990", "2024"));
    QCOMPARE(lista("OBSCLI", "EtiCli"), QStringList({"K1", "K4", "K5"}));
    QCOMPARE(lista("OBSCLI", "EtiRef"), QStringList({"", "", ""}));
    // The search itself removes balances whose customer no longer exists. The 1985 row goes too,
    // although the search starts in 1990, so this cleaning does not depend on the range.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'KX'"), 0);

    // K4 gets a note from another workstation after the search.
    cabecera(e, {{"CabPer", "K4"}, {"CabNum", "000002"}});
    marcaTodo("EtiArt", "EtiPun");
    // The deletion checks each marked customer again and returns the codes it kept. K4 passed the
    // search and is saved here by its new note, which is why the list alone cannot decide.
    const QStringList guardados = BorraClientesObsoletos("1990", "2024");
    QCOMPARE(guardados, QStringList({"K4", "K5"}));
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Clientes WHERE CliCod IN ('K1','K4','K5')"), 2);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'K1'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Envios WHERE EnvCli = 'K1'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM TarifasE WHERE TarECod = 'K1'"), 0);
    // A kept customer loses nothing: K4's balance is still there, so the check comes before any of
    // its rows are deleted.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'K4'"), 1);
}

// P1 can be deleted, P2 has a real movement and P3 has stock rows in several warehouses. The
// search lists all three, and the deletion decides which can go.
void TestHerramientasDatos::purgaDeArticulos() {
    EmpresaPrueba e;
    e.almacen("02", "SEGUNDO");
    for (const char* a : {"P1", "P2", "P3"}) e.articulo(a, QString("ARTICULO ") + a, 1.0);
    e.fila("Almacen", {{"AlmCod", "02"}, {"AlmArt", "P3"}});
    e.fila("Almacen", {{"AlmCod", "ZZ"}, {"AlmArt", "P3"}});  // warehouse missing from NomAlm
    for (const char* a : {"P1", "P2", "P3"}) e.fila("SalAnuRef", saldoRefCero("2020", "01", a));
    // P1: two openings only. P2: an opening and a sale.
    for (int i = 0; i < 2; ++i)
        linea(e, {{"HisTip", "I"}, {"HisTMov", "A "}, {"HisRef", "P1"}, {"HisDoc2", "00000" + QString::number(i)}});
    // The opening alone would let P2 go, as it does P1. The sale on the next line is what must
    // keep it.
    linea(e, {{"HisTip", "I"}, {"HisTMov", "A "}, {"HisRef", "P2"}});
    linea(e, {{"HisRef", "P2"}, {"HisDoc2", "000009"}});
    e.fila("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "P1"}});
    // Rows of the work warehouse "@CONJU" are cleared before the search, as they are not real
    // stock and would otherwise take part in it.
    BorraAlmacenesDeTrabajo();
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@CONJU'"), 0);
    // The limits "" and "zzzzzz" take in all the articles of the test, so the result depends on
    // balances and not on the code range.
    QVERIFY(BuscaArticulosObsoletos("1990", "2024", "", "zzzzzz"));
    QCOMPARE(lista("OBSART", "EtiRef"), QStringList({"P1", "P2", "P3"}));
    marcaTodo("EtiArt", "EtiPun");
    const QStringList guardados = BorraArticulosObsoletos("1990", "2024", "", "zzzzzz", true);
    // Kept articles are returned as warehouse and article, since stock is examined by warehouse:
    // P2 is kept in 01.
    QCOMPARE(guardados, QStringList({"01 P2"}));
    // Openings do not count as movements that protect an article, but they must be deleted with
    // it, or lines would remain for an article that is gone.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisRef = 'P1'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM SalAnuRef WHERE SalRArt = 'P1'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmArt = 'P1'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'P1'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmArt = 'P2'"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'P2'"), 1);
    // Every stock row of P3 went before its article, also under a warehouse not in NomAlm.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmArt = 'P3'"), 0);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'P3'"), 0);
}

void TestHerramientasDatos::purgaDeDocumentos() {
    EmpresaPrueba e;
    e.cliente("C1", "CLIENTE");
    e.articulo("T1", "TORNILLO", 1.0);
    // The tab is taken by position, so the option name is checked on the next line: if the tabs
    // are reordered, the test stops there and does not purge documents of another kind.
    const PestanaDocumentos& albaranes = PestanasDocumentos().at(4);
    QCOMPARE(QString(albaranes.opcion), QString("PCABECE"));
    cabecera(e, {{"CabNum", "000001"}, {"CabFec", QDate(2020, 3, 10)}});
    // A line dated before its header.
    linea(e, {{"HisDoc2", "000001"}, {"HisRef", "T1"}, {"HisCan", 2.0}, {"HisFec", QDate(2020, 2, 1)}});
    cabecera(e, {{"CabNum", "000002"}, {"CabFec", QDate(2020, 3, 10)}});
    linea(e, {{"HisDoc2", "000002"}, {"HisRef", "T1"}, {"HisFec", QDate(2020, 3, 10)}});
    // Dated 2030, outside the range given to both the search and the deletion, so it must still
    // exist at the end.
    cabecera(e, {{"CabNum", "000003"}, {"CabFec", QDate(2030, 3, 10)}});
    BuscaDocumentosObsoletos(albaranes, QDate(1990, 1, 1), QDate(2025, 12, 31));
    QCOMPARE(cuenta("SELECT COUNT(*) FROM CabAux WHERE AuxUsu = ?", {ses().UsuarioActual}), 2);
    // The search fills in the customer's name next to the document, so the list can be shown
    // without another lookup.
    QCOMPARE(valor("SELECT AuxEmpNom FROM CabAux WHERE AuxNum = '000001'").toString(), QString("CLIENTE"));
    // Invoiced by another workstation after the search.
    e.base().execute("UPDATE Cabece SET CabEst = 'F' WHERE CabNum = '000002'");
    marcaTodo("CabAux", "AuxMar");
    // Set before the deletion so that the check below can tell whether the process gave the active
    // program back as it found it.
    ses().ProgramaActivo = "POBSDOC";
    const QStringList guardados = BorraDocumentosObsoletos(albaranes, QDate(1990, 1, 1), QDate(2025, 12, 31));
    // 000002 was open when found and is invoiced now, so the new check keeps it. It is returned as
    // series, customer and number, for the user to identify it.
    QCOMPARE(guardados, QStringList({"A C1 000002"}));
    QCOMPARE(ses().ProgramaActivo, QString("POBSDOC"));
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabNum = '000001'"), 0);
    // The line is dated 01/02 and its header 10/03. It must go by belonging to the document,
    // because looking for lines with the header's date would leave it behind.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisDoc2 = '000001'"), 0);
    // A kept document keeps its lines too: deleting them before checking the state would leave an
    // invoiced header with nothing under it.
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo WHERE HisDoc2 = '000002'"), 1);
    QCOMPARE(cuenta("SELECT COUNT(*) FROM Cabece WHERE CabNum = '000003'"), 1);
}

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included
// after it; without that the meta-object is undefined at link time and QtTest cannot find the
// slots.
QTEST_MAIN(TestHerramientasDatos)
#include "test_herramientas_datos.moc"
