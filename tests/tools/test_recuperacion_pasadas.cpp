// The recovery's passes after the zeroing, on a real company: the orphan annual balances, the
// verification of the code tables, the document headers with the agents' commissions, the
// invoicing links, collections, invoice register, settlements and receipts, and a company whose
// derived figures are spoiled at random and put back by a run.

#include <QtTest>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "support/EmpresaPrueba.h"
#include "tools/PasadasRecuperacion.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

using namespace tools;

namespace {

// The helpers and tests read and write the company database through this one session, the same
// database the recovery passes work on, so a change made by a pass is visible to the next query.
db::Sesion& ses() { return db::sesion(); }

// Returns the first column of the first row. A query that yields no row gives an invalid QVariant,
// which num() turns into 0.0 and txt() into an empty string, so a check that a row is gone or
// still there counts rows instead of reading one of its fields.
QVariant valor(const QString& sql, const QVariantList& params = {}) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    return q.eof() ? QVariant() : q.value(0);
}
double num(const QString& sql, const QVariantList& params = {}) { return valor(sql, params).toDouble(); }
QString txt(const QString& sql, const QVariantList& params = {}) { return valor(sql, params).toString(); }

// Reads a field by its position, because the monthly figures are consecutive columns and a test
// computes the position from block and month. The seek needs the index set first. A missing row
// gives NaN, which matches no expected figure, so it cannot pass for a zero.
double campoOrdinal(const QString& tabla, const QString& clave, const QVariantList& v, int ordinal) {
    dao::Recordset rs = ses().dbEmpresa.openTable(tabla);
    rs.setIndex(clave);
    rs.seek(QStringLiteral("="), v);
    return rs.noMatch() ? qQNaN() : rs.value(ordinal).toDouble();
}

// The tables these passes work on, emptied of the demo company's rows.
void limpia() {
    // Series and NomAlm are not in this list, so their rows survive and the tests that need one
    // add it through asegura(), which tolerates a row already there.
    for (const char* t : {"Cabece", "Histo", "Factu", "EmiFac", "Cobros", "Recibos", "Liquida",
                          "SalAnu", "SalAnuRef", "Agentes", "Traspo", "Envios", "Fiscal",
                          "Comision", "DtoFam", "RefAlt", "RefPro", "Tarifas", "TarifasE",
                          "PlanCab", "PlanLin", "NomTar", "NomTab", "NomPla", "Clientes", "Prove",
                          "Articulo", "Almacen", "Familias", "Zonas", "Operario"})
        ses().dbEmpresa.execute(QString("DELETE * FROM %1").arg(t));
    // The list of user messages is emptied as well, because the tests compare it whole or count
    // its entries, and messages from building the company would spoil both.
    db::BorraLisErrUsuario();
}

// Inserts the row unless its key is already taken, in which case the existing row stays as it is,
// even if its other fields differ from those asked for.
void asegura(const EmpresaPrueba& e, const QString& tabla, const QVariantMap& c) {
    try {
        e.fila(tabla, c);
    } catch (const dao::DaoError& err) {
        // Only a duplicate key is expected here; any other database error goes on up and fails the
        // test.
        if (err.number() != dao::err::DuplicateKey) throw;
        // The failed insert leaves an addition pending on the table's shared recordset. It is
        // cancelled so that the next use of that recordset starts clean.
        if (dao::Recordset* rs = db::RecordsetDeTabla(tabla)) rs->cancelUpdate();
    }
}

// A document header and its lines (free lines of amount unless the line says otherwise).
void documento(const EmpresaPrueba& e, QVariantMap cab, const QList<QVariantMap>& lineas) {
    // With no other word from the caller, a document is an open customer delivery note of series A
    // dated 10 March 2024. That date is why the monthly checks of several tests look at March.
    const QVariantMap base{{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"},
                           {"CabFec", QDate(2024, 3, 10)}};
    // Fills only the keys the caller left out, so a test states just what matters to it.
    for (auto it = base.begin(); it != base.end(); ++it)
        if (!cab.contains(it.key())) cab.insert(it.key(), it.value());
    e.fila("Cabece", cab);
    // Read after the defaults are in, so a header without CabDef counts as a delivery note.
    const bool factura = cab["CabDef"].toString() == "F";
    for (QVariantMap l : lineas) {
        // The lines take type, state, series, party, number and date from the completed header,
        // which is what ties them to it: HisDoc2 carries CabNum. A line may override any of them,
        // as the test with a line dated before its header does.
        const QVariantMap lb{{"HisTip", cab["CabTip"]}, {"HisDef", cab["CabDef"]},
                             {"HisEst", cab["CabEst"]}, {"HisSer", cab["CabSer"]},
                             {"HisPer", cab["CabPer"]}, {"HisDoc2", cab["CabNum"]},
                             {"HisLin", factura ? "FAC" : "ALB"}, {"HisTLin", "2"},
                             {"HisTMov", "SF"}, {"HisFec", cab["CabFec"]}};
        for (auto it = lb.begin(); it != lb.end(); ++it)
            if (!l.contains(it.key())) l.insert(it.key(), it.value());
        e.fila("Histo", l);
    }
}

QStringList problemas() { return ProblemasUsuario(); }

// Counts the messages that contain the given fragment, not equal to it, so a short fragment such
// as "Cabecera" with an expected count of 0 rules out a whole family of messages.
int cuenta(const QStringList& l, const QString& parte) {
    return int(std::count_if(l.begin(), l.end(), [&](const QString& t) { return t.contains(parte); }));
}

// Runs the complete recovery, with all its passes in their own order, on a fresh process object.
// Tests of a single pass call that pass directly instead, so that no other one can alter its
// outcome.
bool reconstruye(bool verificar = false) {
    ProcesoLargo p;
    return ReconstruyeFicheros(p, verificar);
}

}  // namespace

// Each private slot is run by Qt Test as a test of its own. Each builds its own EmpresaPrueba and
// calls limpia() before adding rows, so none depends on what another left behind. Five of them
// drive one or two passes directly; the other four go through reconstruye().
class TestRecuperacionPasadas : public QObject {
    Q_OBJECT

private slots:
    void saldosAnualesHuerfanos();
    void verificacionDeArchivos();
    void cabecerasYComisiones();
    void comisionNetaDeIvaIncluido();
    void facturaQueElRegistroNoConoce();
    void enlacesDeFacturacion();
    void cobrosRiesgoYTransportistas();
    void registroDeFacturas();
    void liquidacionesYRecibos();
    void igualdadTrasEstropearLasCifras();
};

// Annual balances are kept only while the record they belong to exists. The prefix decides where
// the code is looked up: here C is a customer, P a supplier, F a family, Z a zone, and in
// SalAnuRef A is a warehouse with an article and G an agent.
void TestRecuperacionPasadas::saldosAnualesHuerfanos() {
    EmpresaPrueba e;
    limpia();
    e.cliente("C1", "UNO");
    e.cliente("C2", "DOS");
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "FAM"}});
    e.fila("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}});
    e.articulo("A1", "ART", 1);
    // Three years of one missing customer must yield a single message and lose all three rows, so
    // the pass reports by code and not by row.
    for (const char* ano : {"2022", "2023", "2024"})
        e.fila("SalAnu", {{"SalAno", ano}, {"SalPre", "C"}, {"SalCod", "CX"}});  // missing customer
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "C"}, {"SalCod", "C2"}});
    // C2 exists as a customer but not as a supplier. The two P rows must go while the C row with
    // the same code stays, which shows that prefix and code are judged together.
    e.fila("SalAnu", {{"SalAno", "2023"}, {"SalPre", "P"}, {"SalCod", "C2"}});  // no such supplier
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "P"}, {"SalCod", "C2"}});
    // This row and the next are other spellings of C1. Both must be recognised as the existing
    // customer and kept.
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "C"}, {"SalCod", "C1 "}});  // trailing blank
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "c"}, {"SalCod", "c1"}});   // lower case
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "F"}, {"SalCod", "F1"}});
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "Z"}, {"SalCod", "ZX"}});
    // No table is consulted for this prefix, so the row stays although its code matches nothing.
    e.fila("SalAnu", {{"SalAno", "2024"}, {"SalPre", "X"}, {"SalCod", "NADA"}});  // other kind
    e.fila("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "01"}, {"SalRArt", "A1"}});
    e.fila("SalAnuRef", {{"SalRAno", "2023"}, {"SalRPre", "A"}, {"SalRAlm", "02"}, {"SalRArt", "A1"}});
    e.fila("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "A"}, {"SalRAlm", "02"}, {"SalRArt", "A1"}});
    // For an agent the code travels in the warehouse field and the article is blank. AG exists and
    // is kept; AX on the next line does not and is deleted.
    e.fila("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "G"}, {"SalRAlm", "AG"}, {"SalRArt", " "}});
    e.fila("SalAnuRef", {{"SalRAno", "2024"}, {"SalRPre", "G"}, {"SalRAlm", "AX"}, {"SalRArt", " "}});
    {
        ProcesoLargo p;
        DepuraSaldosAnuales(p);
    }
    // Comparing the whole list fixes the order and the number of messages: five, though eight rows
    // are deleted, because the years of CX, supplier C2 and warehouse 02 are each gathered into
    // one.
    QCOMPARE(problemas(),
             QStringList({"Cliente:  CX No existe el registro. Borramos Saldos Anuales.",
                          "Proveedor:  C2 No existe el registro. Borramos Saldos Anuales.",
                          "Zona:  ZX No existe el registro. Borramos Saldos Anuales.",
                          "Almacen:  02   Referencia:  A1 No existe el registro. Borramos Saldos Anuales.",
                          "Agente:  AX No existe el registro. Borramos Saldos Anuales."}));
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'CX'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'C2' AND SalPre = 'C'"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnu WHERE SalCod = 'C2' AND SalPre = 'P'"), 0.0);
    // The five are C2, the two spellings of C1, family F1 and the untested NADA.
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnu WHERE SalPre IN ('C', 'F', 'X')"), 5.0);
    // What remains is article A1 in warehouse 01 and agent AG.
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnuRef"), 2.0);
    QCOMPARE(num("SELECT COUNT(*) FROM SalAnuRef WHERE SalRAlm = '02'"), 0.0);
}

// VerificaArchivos removes rows of the secondary tables whose customer, supplier, article, tariff,
// discount table or template does not exist. The test mixes good and bad rows in each table, and
// checks both what is said and what is left.
void TestRecuperacionPasadas::verificacionDeArchivos() {
    EmpresaPrueba e;
    limpia();
    e.cliente("C1", "UNO");
    e.proveedor("P1", "PROV");
    e.articulo("A1", "ART", 1);
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "FAM"}});
    e.fila("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "TARIFA"}});
    e.fila("NomTab", {{"NTabCod", "D1"}, {"NTabNom", "TABLA"}});
    e.fila("NomPla", {{"NPlaCod", "PL1"}, {"NPlaNom", "PLANTILLA"}});
    // Unlike the annual balances, shipping addresses are reported row by row: three rows of the
    // missing customer CX give three messages.
    for (const char* c : {"E1", "E2", "E3"})
        e.fila("Envios", {{"EnvTip", "C"}, {"EnvCli", "CX"}, {"EnvCod", c}});
    e.fila("Envios", {{"EnvTip", "C"}, {"EnvCli", "C1"}, {"EnvCod", "E1"}});
    e.fila("Fiscal", {{"FisTip", "P"}, {"FisCli", "PX"}, {"FisCod", "F1"}});
    // This row and the next share the missing article AX. Both go with one message about the
    // reference, and the missing tariff TX of the second gets none of its own.
    e.fila("Comision", {{"ComCod", "AG"}, {"ComTar", "T1"}, {"ComRef", "AX"}});
    e.fila("Comision", {{"ComCod", "AG"}, {"ComTar", "TX"}, {"ComRef", "AX"}});
    // TABLAS is not looked up as a tariff here; the row is the only commission left at the end.
    e.fila("Comision", {{"ComCod", "AG"}, {"ComTar", "TABLAS"}, {"ComRef", ""}});
    // The article exists this time, so it is the missing tariff that condemns the row.
    e.fila("Comision", {{"ComCod", "AG"}, {"ComTar", "T9"}, {"ComRef", "A1"}});
    // The customer code is given in lower case and between blanks. The row must be accepted as
    // C1's and its code rewritten as "C1", not deleted as unknown.
    e.fila("DtoFam", {{"DtoCli", " c1 "}, {"DtoFam", "F1"}, {"DtoTab", ""}});
    // Two rows with the same missing table DX: one message, both deleted.
    e.fila("DtoFam", {{"DtoCli", ""}, {"DtoFam", "F1"}, {"DtoTab", "DX"}});
    e.fila("DtoFam", {{"DtoCli", ""}, {"DtoFam", "F1"}, {"DtoTab", "DX"}});
    e.fila("DtoFam", {{"DtoCli", ""}, {"DtoFam", "F1"}, {"DtoTab", "D1"}});
    e.fila("RefPro", {{"RefArt", "AX"}, {"RefPro", "P1"}});
    e.fila("RefPro", {{"RefArt", "A1"}, {"RefPro", "P1"}});
    e.fila("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}});
    e.fila("Tarifas", {{"TarCod", "T8"}, {"TarRef", "A1"}});
    e.fila("PlanLin", {{"PLCod", "P9"}, {"PLTLin", "1"}, {"PLAlm", "01"}, {"PLRef", "A1"}});
    // A line of type 4 is removed without any message, even though its template exists.
    e.fila("PlanLin", {{"PLCod", "PL1"}, {"PLTLin", "4"}});
    e.fila("PlanLin", {{"PLCod", "PL1"}, {"PLTLin", "1"}, {"PLAlm", "01"}, {"PLRef", "A1"}});
    e.fila("PlanLin", {{"PLCod", "PL1"}, {"PLTLin", "2"}});
    {
        ProcesoLargo p;
        VerificaArchivos(p);
    }
    const QStringList l = problemas();
    QCOMPARE(cuenta(l, "ENVIO/FISCAL Cliente: CX No existe el registro."), 3);
    QCOMPARE(cuenta(l, "ENVIO/FISCAL Proveedor: PX No existe el registro."), 1);
    QCOMPARE(cuenta(l, "COMISIONES Referencia: AX No existe la referencia."), 1);
    QCOMPARE(cuenta(l, "COMISIONES Tarifa: T9 No existe la tarifa."), 1);
    QCOMPARE(cuenta(l, "DESCUENTOS Tabla: DX No existe la Tabla."), 1);
    QCOMPARE(cuenta(l, "REFPROV Referencia: AX No existe la Referencia."), 1);
    QCOMPARE(cuenta(l, "TARIFAS Tarifa: T8 No existe la Tarifa."), 1);
    QCOMPARE(cuenta(l, "PLANLIN Plantilla: P9"), 0);  // an article line is not tested on its template
    // Three for the addresses of CX and one for each of the other six causes. The exact total
    // proves that the silent deletions above stay silent.
    QCOMPARE(l.size(), 9);
    QCOMPARE(num("SELECT COUNT(*) FROM Envios"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Fiscal"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Comision"), 1.0);
    QCOMPARE(txt("SELECT ComTar FROM Comision"), QString("TABLAS"));
    QCOMPARE(num("SELECT COUNT(*) FROM DtoFam"), 2.0);
    QCOMPARE(txt("SELECT DtoCli FROM DtoFam WHERE DtoTab = ''"), QString("C1"));
    QCOMPARE(num("SELECT COUNT(*) FROM RefPro"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Tarifas"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM PlanLin"), 3.0);
    QCOMPARE(num("SELECT COUNT(*) FROM PlanLin WHERE PLTLin = '4'"), 0.0);

    // A template missing: its free line reports it and takes its article line too, also the one
    // walked before it.
    db::BorraLisErrUsuario();
    e.fila("PlanLin", {{"PLCod", "P9"}, {"PLTLin", "2"}});
    {
        ProcesoLargo p;
        VerificaArchivos(p);
    }
    // The second run works on tables the first one has already cleaned. That its list holds just
    // this message also shows that what the first run kept is accepted again.
    QCOMPARE(problemas(), QStringList({"PLANLIN Plantilla: P9 No existe la Plantilla. Borramos registros de Plantillas."}));
    QCOMPARE(num("SELECT COUNT(*) FROM PlanLin WHERE PLCod = 'P9'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM PlanLin"), 2.0);
}

// Covers the pass that rebuilds headers from their lines and credits agents with the commission of
// invoiced notes. It uses the whole recovery, so each note that must stay invoiced needs its
// EmiFac link and its Factu entry; otherwise earlier or later checks would reopen or annul it.
void TestRecuperacionPasadas::cabecerasYComisiones() {
    EmpresaPrueba e;
    limpia();
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    e.cliente("C1", "UNO");
    e.articulo("A1", "CAJA", 1);
    // One package per unit makes the package count of note 000003 follow directly from its 2.5
    // units.
    ses().dbEmpresa.execute("UPDATE Articulo SET ArtBul = 1 WHERE ArtCod = 'A1'");
    // AgeRet is the percentage withheld from the agent's own commission. AgeCSup is the percentage
    // earned by the superior named in AgeSup, yet it is stored in the subordinate's row.
    e.fila("Agentes", {{"AgeCod", "A"}, {"AgeNom", "A"}, {"AgeRet", 15.0}, {"AgeSup", "B"}, {"AgeCSup", 2.0}});
    e.fila("Agentes", {{"AgeCod", "B"}, {"AgeNom", "B"}});
    // X and Y name each other as superior, so a climb up the chain that did not remember where it
    // started would never end.
    e.fila("Agentes", {{"AgeCod", "X"}, {"AgeNom", "X"}, {"AgeSup", "Y"}, {"AgeCSup", 2.0}});
    e.fila("Agentes", {{"AgeCod", "Y"}, {"AgeNom", "Y"}, {"AgeSup", "X"}, {"AgeCSup", 3.0}});
    // An invoiced note of agent A (with its link), and one of X whose superiors go round.
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000001"}, {"CabEst", "Z"}, {"CabAge", "A"}, {"CabFac", "000009"},
                  {"CabTot", 999.0}},
              {{{"HisImp", 100.0}, {"HisCom", 10.0}}, {{"HisImp", 50.0}, {"HisCom", 5.0}}});
    // The link and the register entry below back up the invoice number in the header. Note 000003
    // is given no link on purpose, to show what happens otherwise.
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"}, {"EmiAlb", "000001"},
                      {"EmiFac", "000009"}, {"EmiEst", "Z"}});
    e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "000009"}, {"FacCli", "C1"}, {"FacPro", "A"},
                     {"FacEst", "Z"}});
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000002"}, {"CabEst", "Z"}, {"CabAge", "X"}, {"CabFac", "000010"}},
              {{{"HisImp", 200.0}, {"HisCom", 10.0}}});
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"}, {"EmiAlb", "000002"},
                      {"EmiFac", "000010"}, {"EmiEst", "Z"}});
    e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "000010"}, {"FacCli", "C1"}, {"FacPro", "A"},
                     {"FacEst", "Z"}});
    // An invoiced note whose invoicing link is gone; an article line of 2.5 units of one package.
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000003"}, {"CabEst", "Z"}, {"CabFac", "000011"}},
              {{{"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", "A1"}, {"HisCan", 2.5}, {"HisImp", 5.0}}});
    // An open header, a header without lines whose key is followed by another document's lines,
    // a supplier header of a supplier that does not exist, a lower-case series.
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000004"}, {"CabFac", "X"}}, {{{"HisImp", 1.0}}});
    // Written directly and not through documento(), since it must have no lines at all. Number
    // 000000 puts it ahead of the notes of C1 that do have lines.
    e.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "A"}, {"CabSer", "A"}, {"CabPer", "C1"},
                      {"CabNum", "000000"}, {"CabFec", QDate(2024, 3, 1)}});
    documento(e, {{"CabTip", "P"}, {"CabPer", "PX"}, {"CabNum", "000001"}, {"CabSer", "a"}},
              {{{"HisImp", 7.0}, {"HisSer", "a"}, {"HisTMov", "EP"}}});
    QVERIFY(reconstruye());

    // A: own blocks in March; B: superior blocks.
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"A"}, 8 + 2), 150.0);
    // The commission is 100 at 10% plus 50 at 5%, 12.50 in all, less the 15% withheld: 12.50 -
    // 1.875 = 10.625. The agent's fields come in blocks of twelve months starting at 8, 20, 32 and
    // 44, so + 2 is March.
    QVERIFY(qAbs(campoOrdinal("Agentes", "AgeCodKey", {"A"}, 20 + 2) - 10.625) < 1e-9);
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"B"}, 32 + 2), 150.0);
    // B earns 2% of the 150.00 sold by A, the full base and not A's commission: 3.00.
    QVERIFY(qAbs(campoOrdinal("Agentes", "AgeCodKey", {"B"}, 44 + 2) - 3.0) < 1e-9);
    // Sales of a subordinate must not be mixed with the superior's own, and B has sold nothing
    // itself.
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"B"}, 8 + 2), 0.0);
    // The cycle X -> Y -> X: Y once as superior, X never.
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"X"}, 8 + 2), 200.0);
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"Y"}, 32 + 2), 200.0);
    // 2% of 200.00, the rate coming from X's row. The 3% in Y's row would only be used to credit
    // X, which the cut in the cycle prevents.
    QVERIFY(qAbs(campoOrdinal("Agentes", "AgeCodKey", {"Y"}, 44 + 2) - 4.0) < 1e-9);
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"X"}, 32 + 2), 0.0);
    const QStringList l = problemas();
    QCOMPARE(cuenta(l, "Agente:   X Sus agentes superiores vuelven a él."), 1);

    // The false total of 999.00 gives way to the sum of the lines, 100.00 + 50.00.
    QCOMPARE(num("SELECT CabTot FROM Cabece WHERE CabNum = '000001' AND CabTip = 'C'"), 150.0);
    // With no link behind it, the note stops being invoiced: it returns to the open state and
    // loses its invoice number.
    QCOMPARE(txt("SELECT CabEst FROM Cabece WHERE CabNum = '000003'"), QString("A"));
    QCOMPARE(txt("SELECT CabFac FROM Cabece WHERE CabNum = '000003'"), QString(""));
    // 2.5 units at one package each count as 2 packages, not 3.
    QCOMPARE(num("SELECT CabBul FROM Cabece WHERE CabNum = '000003'"), 2.0);
    // The stray "X" in an open note is replaced by six blanks, the width of an invoice number.
    QCOMPARE(txt("SELECT CabFac FROM Cabece WHERE CabNum = '000004'"), QString("      "));
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece WHERE CabNum = '000000'"), 0.0);
    QCOMPARE(cuenta(l, "Cabecera: A C1 000000 Cabecera sin lineas. Borramos el registro."), 1);
    QCOMPARE(cuenta(l, "Proveedor PX No existe el registro. Grabar datos."), 1);
    // The missing supplier is created with a placeholder name, so the document keeps a valid party
    // and the user can complete the record.
    QCOMPARE(txt("SELECT ProNom FROM Prove WHERE ProCod = 'PX'"), QString("GRABAR NOMBRE"));
    QCOMPARE(num("SELECT CabTot FROM Cabece WHERE CabTip = 'P' AND CabSer = 'A'"), 7.0);
}

// An agent's commission base takes an article's amount net of VAT when its warehouse row holds
// prices with VAT included, the amount as it is otherwise; two lines of one article, one
// looked up.
void TestRecuperacionPasadas::comisionNetaDeIvaIncluido() {
    EmpresaPrueba e;
    limpia();
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    e.cliente("C1", "UNO");
    // AlmIva in the warehouse row is what tells the two articles apart: 12.10 already contains the
    // 21% of tax, while the 5.00 of A2 does not.
    e.articulo("A1", "CON IVA", 12.10, {{"AlmIva", "1"}});
    e.articulo("A2", "SIN IVA", 5.0, {{"AlmIva", "0"}});
    e.fila("Agentes", {{"AgeCod", "A"}, {"AgeNom", "A"}});
    const auto linea = [](const char* ref, double can, double pre, double imp) {
        return QVariantMap{{"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", ref}, {"HisCan", can},
                           {"HisPre", pre}, {"HisIva", 21.0}, {"HisImp", imp}, {"HisCom", 10.0}};
    };
    // The lines of A1 stand on either side of A2's, so the flag must be remembered per article.
    // Carrying over A2's flag to the last line would leave its 12.10 untouched and give a base of
    // 42.10 instead of 40.00.
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000001"}, {"CabEst", "Z"}, {"CabAge", "A"}, {"CabFac", "000009"}},
              {linea("A1", 2, 12.10, 24.20), linea("A2", 2, 5.0, 10.0), linea("A1", 1, 12.10, 12.10)});
    // As in the previous test, link and register entry keep the note invoiced, without which it
    // would earn no commission.
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C1"}, {"EmiAlb", "000001"},
                      {"EmiFac", "000009"}, {"EmiEst", "Z"}});
    e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", "000009"}, {"FacCli", "C1"}, {"FacPro", "A"},
                     {"FacEst", "Z"}});
    QVERIFY(reconstruye());
    // 20.00 + 10.00 + 10.00 of base, a tenth of it as commission; the header keeps the amounts.
    QVERIFY(qAbs(campoOrdinal("Agentes", "AgeCodKey", {"A"}, 8 + 2) - 40.0) < 1e-9);
    QVERIFY(qAbs(campoOrdinal("Agentes", "AgeCodKey", {"A"}, 20 + 2) - 4.0) < 1e-9);
    // The header adds the line amounts as they stand, tax included where it is: 24.20 + 10.00 +
    // 12.10.
    QVERIFY(qAbs(num("SELECT CabTot FROM Cabece WHERE CabNum = '000001'") - 46.30) < 1e-9);
}

// An invoice with header and lines but no entry in Factu is deleted by the recovery, and its
// number is left in the register as annulled. The point is that its movements must not survive in
// stock, customer or series figures.
void TestRecuperacionPasadas::facturaQueElRegistroNoConoce() {
    EmpresaPrueba e;
    limpia();
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    e.cliente("C1", "UNO");
    e.articulo("A1", "ART", 1);
    e.articulo("A2", "OTRO", 1);
    // A note of A2 that stays, and an invoice of A1 the register lacks; one of its lines is
    // dated before its header.
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000001"}},
              {{{"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", "A2"}, {"HisCan", 3.0}, {"HisImp", 30.0}}});
    // The first line takes the header's date in May and the second is dated in April, so the
    // figures of two different months are at stake.
    documento(e, {{"CabDef", "F"}, {"CabEst", "F"}, {"CabPer", "C1"}, {"CabNum", "000007"}, {"CabFac", "000007"},
                  {"CabFec", QDate(2024, 5, 10)}},
              {{{"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", "A1"}, {"HisCan", 4.0}, {"HisImp", 40.0}},
               {{"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", "A1"}, {"HisCan", 1.0}, {"HisImp", 10.0},
                {"HisFec", QDate(2024, 4, 2)}}});
    QVERIFY(reconstruye());
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece WHERE CabDef = 'F'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisDef = 'F'"), 0.0);
    // This also proves that the register row exists, which the sum on the next line could not do
    // alone, as num() gives 0.0 for a missing row too.
    QCOMPARE(txt("SELECT FacTip FROM Factu WHERE FacNum = '000007'"), QString("A"));
    QCOMPARE(num("SELECT FacNet + FacBru + FacBas1 FROM Factu WHERE FacNum = '000007'"), 0.0);
    // Stock and sales as if the invoice had never been posted.
    QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A1'"), 0.0);
    // The note that stays is posted normally: 3 units sold from a stock of zero.
    QCOMPARE(num("SELECT AlmSAct FROM Almacen WHERE AlmArt = 'A2'"), -3.0);
    // April and May are the months of the two deleted lines. The engine's ordinals are added to
    // the month number itself, from 1, unlike the agents' blocks above, which are counted from
    // January as 0.
    for (int m = 4; m <= 5; ++m) {
        QCOMPARE(campoOrdinal("Clientes", "CliCodKey", {"C1"}, engine::Ordinal::CliVen + m), 0.0);
        QCOMPARE(campoOrdinal("Almacen", "AlmCodKey", {"01", "A1"}, engine::Ordinal::AlmUS + m), 0.0);
        QCOMPARE(campoOrdinal("Series", "SerCodKey", {"A"}, engine::Ordinal::SerVen + m), 0.0);
    }
    // March holds the 30.00 of the note that stays, so the zeros above are not due to sales having
    // gone unposted altogether.
    QCOMPARE(campoOrdinal("Clientes", "CliCodKey", {"C1"}, engine::Ordinal::CliVen + 3), 30.0);
    const QStringList l = problemas();
    QCOMPARE(cuenta(l, "Factura:  A C1 000007 No existe en el registro de facturas. Borramos la factura y sus lineas."), 1);
    // Once its lines are gone the header must not be reported a second time as a header without
    // lines.
    QCOMPARE(cuenta(l, "Cabecera"), 0);
}

// ReconstruyeEmisiones walks the links between notes and invoices and checks each against its
// note. It is run alone, so the headers keep the state this pass gives them.
void TestRecuperacionPasadas::enlacesDeFacturacion() {
    EmpresaPrueba e;
    limpia();
    e.cliente("C1", "UNO");
    documento(e, {{"CabPer", "C1"}, {"CabNum", "000001"}, {"CabEst", "F"}}, {{{"HisImp", 5.0}}});
    // A header with no lines, to be found by a link further down.
    e.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"}, {"CabSer", "A"}, {"CabPer", "C1"},
                      {"CabNum", "000002"}, {"CabFec", QDate(2024, 3, 1)}});
    const auto enlace = [&](const char* cli, const char* alb, const char* fac, const char* est,
                            const char* ser = "A", const char* tip = "C") {
        e.fila("EmiFac", {{"EmiTip", tip}, {"EmiDef", "A"}, {"EmiSer", ser}, {"EmiCli", cli},
                          {"EmiAlb", alb}, {"EmiFac", fac}, {"EmiEst", est}});
    };
    // State E marks a link whose invoicing did not finish. It raises two messages, one for the
    // missing customer and one for the link, and it is the only link deleted.
    enlace("CZ", "000009", "000100", "E");           // unfinished run, missing customer
    enlace("c1", "000001", "000101", "Z", "a");      // lower-case codes, note in state "F"
    enlace("C1", "000002", "000102", "Z");           // note without lines
    enlace("C1", "000003", "000103", "Z");           // note gone
    enlace("P1", "000001", "000104", "Z", "A", "P");  // supplier side: no customer check
    {
        ProcesoLargo p;
        ReconstruyeEmisiones(p);
    }
    // The whole list is compared, so wording, spacing and order count. The messages follow the
    // links by type, customer and note, and the sound link 000101 adds none.
    QCOMPARE(problemas(),
             QStringList({"Cliente:  CZ No existe el registro. Grabar datos.",
                          "EmiFac:   Ser:A Cli:CZ Fac.000100 Alb.000009 Proceso de facturación corrupto. "
                          "Borramos el registro.",
                          "Control: Albaran Facturado que se han suprimido las lineas Cabecera sin lineas. "
                          "Avisamos al usuario.",
                          "Control: Serie:A Cliente C1 Albaran 000002Factura 000102 Cabecera sin lineas. "
                          "Avisamos al usuario.",
                          "EmiFac:   Ser:A Cli: C1 Fac.000103 Alb.000003 No encuentra cabecera de albarán. "
                          "Tiene que grabarlo de nuevo.",
                          "EmiFac:   Ser:A Cli: P1 Fac.000104 Alb.000001 No encuentra cabecera de albarán. "
                          "Tiene que grabarlo de nuevo."}));
    // Of the five links only CZ's is gone. Those whose note is missing or has no lines are
    // reported and kept, because the user has to enter the note again.
    QCOMPARE(num("SELECT COUNT(*) FROM EmiFac"), 4.0);
    QCOMPARE(num("SELECT COUNT(*) FROM EmiFac WHERE EmiCli = 'C1' AND EmiSer = 'A' AND EmiFac = '000101'"), 1.0);
    QCOMPARE(txt("SELECT EmiCli FROM EmiFac WHERE EmiFac = '000101'"), QString("C1"));
    QCOMPARE(txt("SELECT EmiSer FROM EmiFac WHERE EmiFac = '000101'"), QString("A"));
    // The note takes its state and its invoice number from the link; it was in state F and had no
    // number.
    QCOMPARE(txt("SELECT CabEst FROM Cabece WHERE CabNum = '000001'"), QString("Z"));
    QCOMPARE(txt("SELECT CabFac FROM Cabece WHERE CabNum = '000001'"), QString("000101"));
    // This pass only warns about a header without lines and leaves it in place.
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece WHERE CabNum = '000002'"), 1.0);
}

// ReconstruyeCobros derives from the collections both the customer's risk and the carrier's cash
// on delivery amounts, and drops collections whose invoice or customer cannot be found.
void TestRecuperacionPasadas::cobrosRiesgoYTransportistas() {
    EmpresaPrueba e;
    limpia();
    e.cliente("C1", "UNO", {{"CliTra", "T1"}, {"CliRie3A", 0.0}});
    e.cliente("C2", "DOS", {{"CliTra", "TX"}});
    e.cliente("C3", "TRES", {{"CliTra", "T1"}});
    e.fila("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES"}});
    // FacPro decides how an invoice is proved to exist: "F" is a direct invoice with a header of
    // its own, while "A" comes from delivery notes and depends on its EmiFac links. Hence only the
    // former gets a header here.
    const auto factura = [&](const char* cli, const char* fac, const char* pag, const char* pro = "F") {
        e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", fac}, {"FacCli", cli}, {"FacPag", pag},
                         {"FacPro", pro}});
        if (QString(pro) == "F")
            e.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "F"}, {"CabEst", "F"}, {"CabSer", "A"}, {"CabPer", cli},
                              {"CabNum", fac}, {"CabFec", QDate(2024, 3, 1)}});
    };
    const auto cobro = [&](const char* cli, const char* fac, double imp, const char* est, int mes = 3) {
        e.fila("Cobros", {{"CobSer", "A"}, {"CobCli", cli}, {"CobFac", fac}, {"CobImp", imp}, {"CobEst", est},
                          {"CobFec", QDate(2024, mes, 5)}, {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", " "}});
    };
    factura("C1", "000001", "CONTRA");
    factura("C1", "000002", "30D");
    cobro("C1", "000001", 80.0, "I");         // cash on delivery pending in March: position 9
    cobro("C1", "000001", 20.0, "C");         // ... collected: position 21
    cobro("C1", "000002", 100.0, "I");
    cobro("C1", "000002", 50.0, "I", 4);
    cobro("C1", "000002", 30.0, "C");
    // The carrier TX named by customer C2 has no record, and the amount on delivery still has to
    // be credited to someone.
    factura("C2", "000003", "CONTRA");
    cobro("C2", "000003", 10.0, "I");         // carrier TX missing: placeholder
    cobro("C1", "000099", 5.0, "I");          // invoice absent
    // An invoice from delivery notes whose links are gone, while a link of another invoice
    // follows in key order: its collection goes.
    factura("C3", "000004", "CONTRA", "A");
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C3"}, {"EmiAlb", "000001"},
                      {"EmiFac", "000005"}, {"EmiEst", "Z"}});
    cobro("C3", "000004", 7.0, "I");
    // ... and one whose link is there: kept.
    factura("C3", "000005", "30D", "A");
    cobro("C3", "000005", 9.0, "I");
    cobro("cz", "000001", 1.0, "I");          // missing customer in lower case
    {
        ProcesoLargo p;
        ReconstruyeCobros(p);
    }
    // The pending 80 + 100 + 50. The collected 20 and 30 do not count, nor do the 5 of the invoice
    // that does not exist.
    QCOMPARE(num("SELECT CliRie3A FROM Clientes WHERE CliCod = 'C1'"), 230.0);
    // Only the 9.00 of invoice 000005; the 7.00 of 000004 went with its collection.
    QCOMPARE(num("SELECT CliRie3A FROM Clientes WHERE CliCod = 'C3'"), 9.0);
    // Pending amounts lie at month + 6 and collected ones at month + 18, so March is 9 and 21. C3
    // also uses T1, but its deleted 7.00 on delivery must not raise the 80.00.
    QCOMPARE(campoOrdinal("Traspo", "TrasCodKey", {"T1"}, 3 + 6), 80.0);
    QCOMPARE(campoOrdinal("Traspo", "TrasCodKey", {"T1"}, 3 + 18), 20.0);
    QCOMPARE(campoOrdinal("Traspo", "TrasCodKey", {"T1"}, 4 + 6), 0.0);  // not cash on delivery
    QCOMPARE(campoOrdinal("Traspo", "TrasCodKey", {"TX"}, 3 + 6), 10.0);
    // The missing carrier is created with a placeholder name, and the line above shows that it
    // received the 10.00 of C2.
    QCOMPARE(txt("SELECT TrasNom FROM Traspo WHERE TrasCod = 'TX'"), QString("GRABAR NOMBRE"));
    const QStringList l = problemas();
    QCOMPARE(cuenta(l, "Transportista: TX No existe el registro. Grabar datos."), 1);
    QCOMPARE(cuenta(l, "Cobros:   A C1 000099 No encuentra registro de factura."), 1);
    QCOMPARE(cuenta(l, "Cobros:   A C3 000004 No encuentra registro de factura."), 1);
    QCOMPARE(cuenta(l, "Cliente:  CZ No existe el registro."), 1);
    // Ten were entered; those of invoices 000099 and 000004 and that of customer CZ are gone.
    QCOMPARE(num("SELECT COUNT(*) FROM Cobros"), 7.0);
    // Every customer's risk is the SQL sum of its pending collections.
    dao::Recordset q = ses().dbEmpresa.openRecordset(
        "SELECT CliCod, CliRie3A, (SELECT SUM(CobImp) FROM Cobros WHERE CobCli = CliCod AND CobEst = 'I') "
        "FROM Clientes", {}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext())
        QVERIFY2(qAbs(q.value(1).toDouble() - q.value(2).toDouble()) < 1e-9, qPrintable(q.value(0).toString()));
}

// ReconstruyeFacturas goes through the invoice register: it settles reserved, unfinished and
// annulled entries, passes the invoice's state on to links and notes, and works out the collection
// mark FacCob. Each number below is a separate case.
void TestRecuperacionPasadas::registroDeFacturas() {
    EmpresaPrueba e;
    limpia();
    e.cliente("C1", "UNO");
    e.cliente("C2", "DOS");
    const auto fac = [&](QVariantMap c) {
        const QVariantMap base{{"FacTip", "C"}, {"FacSer", "A"}, {"FacPro", "F"}, {"FacEst", "Z"}, {"FacCob", " "}};
        for (auto it = base.begin(); it != base.end(); ++it)
            if (!c.contains(it.key())) c.insert(it.key(), it.value());
        e.fila("Factu", c);
    };
    const auto cobro = [&](const char* cli, const char* f, const char* est, const char* rec = "") {
        e.fila("Cobros", {{"CobSer", "A"}, {"CobCli", cli}, {"CobFac", f}, {"CobEst", est}, {"CobRec", rec},
                          {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", " "}});
    };
    // A reserved number is released but its row kept, so the numbering has no gap, whereas the
    // reservation without a number on the next line has nothing to keep and is deleted.
    fac({{"FacTip", "A"}, {"FacPro", "X"}, {"FacNum", "000050"}, {"FacCli", "C1"}});  // reserved, with number
    fac({{"FacTip", "A"}, {"FacPro", "X"}, {"FacNum", ""}, {"FacCli", "C1"}});        // without
    fac({{"FacTip", "E"}, {"FacNum", "000051"}, {"FacCli", "C1"}});
    // From delivery notes: links lost (only another invoice's link follows), links present.
    fac({{"FacNum", "000001"}, {"FacCli", "C1"}, {"FacPro", "A"}, {"FacNet", 10.0}});
    // This link serves two cases: it proves invoice 000002, and it is what a search for the lost
    // links of 000001 could run into by mistake.
    e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", "C2"}, {"EmiAlb", "000001"},
                      {"EmiFac", "000002"}, {"EmiEst", "F"}});
    // The state C of this invoice must reach its link and its note, which are both entered in
    // state F.
    fac({{"FacNum", "000002"}, {"FacCli", "C2"}, {"FacPro", "A"}, {"FacEst", "C"}});
    e.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "A"}, {"CabEst", "F"}, {"CabSer", "A"}, {"CabPer", "C2"},
                      {"CabNum", "000001"}, {"CabFec", QDate(2024, 3, 1)}});
    // Collection marks.
    fac({{"FacNum", "000003"}, {"FacCli", "C1"}, {"FacPag", "@REPAR"}, {"FacCob", "I"}});
    cobro("C1", "000003", "C");
    // The mark starts blank and all three collections are collected, so it must become C.
    fac({{"FacNum", "000004"}, {"FacCli", "C1"}});
    for (int i = 0; i < 3; ++i) cobro("C1", "000004", "C");
    // One pending collection is enough for I, whatever the others say.
    fac({{"FacNum", "000005"}, {"FacCli", "C1"}, {"FacCob", "C"}});
    cobro("C1", "000005", "C");
    cobro("C1", "000005", "I");
    fac({{"FacNum", "000006"}, {"FacCli", "C1"}, {"FacCob", "I"}});  // no collections of its own
    cobro("C1", "000007", "C");
    // Annulled numbers taken again: by another customer (leftovers go), by the same (kept).
    fac({{"FacTip", "A"}, {"FacPro", " "}, {"FacNum", "000060"}, {"FacCli", "C1"}});
    fac({{"FacNum", "000060"}, {"FacCli", "C2"}});
    cobro("C1", "000060", "I", "R1");
    cobro("C2", "000060", "I", "R2");
    e.fila("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecFac", "000060"}, {"RecRec", "R1"}});
    e.fila("Liquida", {{"LiqSer", "A"}, {"LiqCli", "C1"}, {"LiqFac", "000060"}});
    fac({{"FacTip", "A"}, {"FacPro", " "}, {"FacNum", "000061"}, {"FacCli", "C1"}});
    fac({{"FacNum", "000061"}, {"FacCli", "C1"}});
    cobro("C1", "000061", "I", "R3");
    e.fila("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecFac", "000061"}, {"RecRec", "R3"}});
    e.fila("Liquida", {{"LiqSer", "A"}, {"LiqCli", "C1"}, {"LiqFac", "000061"}});
    {
        ProcesoLargo p;
        ReconstruyeFacturas(p);
    }
    // Takes the type as well as the number, since annulled and live entries can share a number.
    // Only the column name is put into the text; the values are bound as parameters.
    const auto campo = [](const char* c, const char* numero, const char* tip = "C") {
        return txt(QString("SELECT %1 FROM Factu WHERE FacNum = ? AND FacTip = ?").arg(c), {QString(numero), QString(tip)});
    };
    QCOMPARE(campo("FacPro", "000050", "A"), QString(" "));
    QCOMPARE(num("SELECT COUNT(*) FROM Factu WHERE FacNum = ''"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Factu WHERE FacTip = 'E'"), 0.0);
    QCOMPARE(campo("FacTip", "000001", "A"), QString("A"));
    // Annulling also clears the amounts: the net of 10.00 becomes zero.
    QCOMPARE(num("SELECT FacNet FROM Factu WHERE FacNum = '000001'"), 0.0);
    QCOMPARE(txt("SELECT EmiEst FROM EmiFac WHERE EmiFac = '000002'"), QString("C"));
    QCOMPARE(txt("SELECT CabEst FROM Cabece WHERE CabNum = '000001'"), QString("C"));
    QCOMPARE(txt("SELECT CabFac FROM Cabece WHERE CabNum = '000001'"), QString("000002"));
    QCOMPARE(campo("FacCob", "000003"), QString("I"));
    QCOMPARE(campo("FacCob", "000004"), QString("C"));
    QCOMPARE(campo("FacCob", "000005"), QString("I"));
    // The next collection in key order belongs to 000007 and is collected. It must not decide the
    // mark of an invoice without any.
    QCOMPARE(campo("FacCob", "000006"), QString("I"));
    QCOMPARE(num("SELECT COUNT(*) FROM Factu WHERE FacTip = 'A' AND FacNum IN ('000060', '000061')"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Cobros WHERE CobFac = '000060'"), 1.0);
    // The one left is the new holder's; C1's went together with its receipt and its settlement.
    QCOMPARE(txt("SELECT CobCli FROM Cobros WHERE CobFac = '000060'"), QString("C2"));
    QCOMPARE(num("SELECT COUNT(*) FROM Recibos WHERE RecFac = '000060'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Liquida WHERE LiqFac = '000060'"), 0.0);
    // When the same customer holds the number again, the papers cannot be told from those of the
    // new invoice, so all of them stay.
    QCOMPARE(num("SELECT COUNT(*) FROM Cobros WHERE CobFac = '000061'"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Recibos WHERE RecFac = '000061'"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Liquida WHERE LiqFac = '000061'"), 1.0);
    // Only the annulment and the unfinished issue are reported. Releasing a reservation,
    // correcting a mark and clearing leftovers are done without a word.
    QCOMPARE(problemas(),
             QStringList({"Facturas: A C1 000001 No encuentra registro de factura emitida. Marcamos factura como "
                          "anulada.",
                          "Facturas: A C1 000051 Proceso de facturación corrupto al Emitir facturas. Anulamos el "
                          "registro. Compruebe que existe la factura."}));
}

// The settlement pass repairs codes and missing agents and deletes nothing here. The receipt pass
// deletes a receipt only when its invoice has collections and none of them carries that receipt
// number.
void TestRecuperacionPasadas::liquidacionesYRecibos() {
    EmpresaPrueba e;
    limpia();
    e.cliente("C1", "UNO");
    e.fila("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}});
    e.fila("Liquida", {{"LiqSer", "a"}, {"LiqCli", "c1"}, {"LiqFac", "000001"}, {"LiqAge", "AX"}});
    e.fila("Liquida", {{"LiqSer", "A"}, {"LiqCli", "C1"}, {"LiqFac", "000002"}, {"LiqAge", "AG"}});
    const auto cobro = [&](const char* f, const char* rec) {
        e.fila("Cobros", {{"CobSer", "A"}, {"CobCli", "C1"}, {"CobFac", f}, {"CobRec", rec},
                          {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", " "}});
    };
    const auto recibo = [&](const char* f, const char* rec) {
        e.fila("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecFac", f}, {"RecRec", rec}});
    };
    // Invoice 000002 is left without collections between 000001 and 000003, so a search for it
    // lands on another invoice's row. That must not be taken as proof against its receipt.
    cobro("000001", "R1");
    cobro("000001", "R2");
    cobro("000003", "R9");
    cobro("000004", "R8");
    recibo("000001", "R2");  // the second instalment's receipt: kept
    recibo("000001", "R5");  // no instalment carries it: deleted
    recibo("000002", "R6");  // invoice without collections, later keys exist: kept
    recibo("000009", "R7");  // after every collection: kept
    {
        ProcesoLargo p;
        ReconstruyeLiquidaciones(p);
        ReconstruyeRecibos(p);
    }
    // The missing agent is the only message; deleting receipt R5 raises none.
    QCOMPARE(problemas(), QStringList({"Agente:   AX No existe el registro. Grabar datos."}));
    QCOMPARE(txt("SELECT AgeNom FROM Agentes WHERE AgeCod = 'AX'"), QString("GRABAR NOMBRE"));
    QCOMPARE(num("SELECT COUNT(*) FROM Liquida"), 2.0);
    QCOMPARE(txt("SELECT LiqSer FROM Liquida WHERE LiqFac = '000001'"), QString("A"));
    QCOMPARE(txt("SELECT LiqCli FROM Liquida WHERE LiqFac = '000001'"), QString("C1"));
    dao::Recordset q = ses().dbEmpresa.openRecordset("SELECT RecRec FROM Recibos ORDER BY RecRec", {},
                                                     dao::RecordsetType::Snapshot);
    QStringList quedan;
    for (; !q.eof(); q.moveNext()) quedan << q.value(0).toString();
    QCOMPARE(quedan, QStringList({"R2", "R6", "R7"}));
}

// Takes the recovery's own result as the reference, spoils derived figures at random and demands
// that a second run bring back the same state. It thus tests that a run does not depend on the
// derived values it finds.
void TestRecuperacionPasadas::igualdadTrasEstropearLasCifras() {
    EmpresaPrueba e;
    limpia();
    // A fixed seed makes the company and the damage repeatable, so a failure can be reproduced. An
    // added or removed draw changes all that follow it.
    QRandomGenerator azar(20241218);
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    // Articles A0 to A4 take 0, 0.5, 1, 1.5 and 2 packages per unit, so package counts include
    // fractions and zero.
    for (int a = 0; a < 5; ++a) {
        e.articulo(QString("A%1").arg(a), "ART", 1);
        ses().dbEmpresa.execute("UPDATE Articulo SET ArtBul = ? WHERE ArtCod = ?", {0.5 * a, QString("A%1").arg(a)});
    }
    e.fila("Traspo", {{"TrasCod", "T1"}, {"TrasNom", "TRANSPORTES"}});
    e.fila("Agentes", {{"AgeCod", "AG1"}, {"AgeNom", "UNO"}, {"AgeRet", 10.0}, {"AgeSup", "AG2"}, {"AgeCSup", 1.5}});
    e.fila("Agentes", {{"AgeCod", "AG2"}, {"AgeNom", "DOS"}});
    // Customers with an odd number use carrier T1 and the rest have none.
    for (int c = 0; c < 8; ++c)
        e.cliente(QString("C%1").arg(c), "CLIENTE", {{"CliTra", c % 2 ? "T1" : ""}});
    // Invoiced notes with their links, invoices and collections; open notes; direct invoices.
    int factura = 0;
    for (int d = 1; d <= 120; ++d) {
        const QString cli = QString("C%1").arg(azar.bounded(8));
        const QString numero = QString("%1").arg(d, 6, 10, QChar('0'));
        const int clase = azar.bounded(3);  // 0 open note, 1 invoiced note, 2 direct invoice
        // Invoice numbers are consecutive over notes and direct invoices alike, so factura ends as
        // the number of invoices; the spoiling below uses it as a limit.
        const QString fac = clase ? QString("%1").arg(++factura, 6, 10, QChar('0')) : QString("      ");
        QList<QVariantMap> lineas;
        for (int i = 0, n = 1 + azar.bounded(4); i < n; ++i) {
            // From 1.00 to 5.75 in quarters. At 3.25 a unit, 1.25 units give 406.25 hundredths,
            // rounded to 4.06, so amounts have whole cents.
            const double can = 1 + azar.bounded(20) / 4.0;
            lineas << QVariantMap{{"HisTLin", "1"}, {"HisAlm", "01"}, {"HisRef", QString("A%1").arg(azar.bounded(5))},
                                  {"HisCan", can}, {"HisImp", std::round(can * 325) / 100}, {"HisCom", double(azar.bounded(3) * 5)},
                                  {"HisFec", QDate(2024, 1 + azar.bounded(12), 1 + azar.bounded(28))}};
        }
        const QString def = clase == 2 ? "F" : "A";
        const QString est = clase == 0 ? "A" : "Z";
        // A direct invoice uses the invoice number as its document number, while a note keeps its
        // own and carries the invoice number only in CabFac.
        documento(e, {{"CabDef", def}, {"CabEst", est}, {"CabPer", cli}, {"CabNum", clase == 2 ? fac : numero},
                      {"CabFac", fac}, {"CabAge", azar.bounded(2) ? "AG1" : ""}, {"CabDEsp", double(azar.bounded(2) * 5)},
                      {"CabFec", QDate(2024, 1, 1)}},
                  lineas);
        // An open note has no link, collections or register entry.
        if (clase == 0) continue;
        if (clase == 1)
            e.fila("EmiFac", {{"EmiTip", "C"}, {"EmiDef", "A"}, {"EmiSer", "A"}, {"EmiCli", cli}, {"EmiAlb", numero},
                              {"EmiFac", fac}, {"EmiEst", "Z"}});
        const int plazos = 1 + azar.bounded(3);
        int pendientes = 0;
        for (int k = 0; k < plazos; ++k) {
            const bool pendiente = azar.bounded(2);
            pendientes += pendiente;
            e.fila("Cobros", {{"CobSer", "A"}, {"CobCli", cli}, {"CobFac", fac}, {"CobImp", 10.0 + azar.bounded(900) / 4.0},
                              {"CobEst", pendiente ? "I" : "C"}, {"CobFec", QDate(2024, 1 + azar.bounded(12), 3)},
                              {"CobRec", QString("R%1").arg(k)}, {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", " "}});
        }
        e.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", fac}, {"FacCli", cli},
                         {"FacPro", clase == 1 ? "A" : "F"}, {"FacEst", "Z"}, {"FacCob", pendientes ? "I" : "C"},
                         {"FacPag", azar.bounded(2) ? "CONTRA" : "30D"}});
    }
    // The first run puts every derived figure in place; the state it leaves is the reference.
    QVERIFY(reconstruye());
    const QStringList tablas{"Cabece", "Agentes", "Clientes", "Traspo", "Factu", "EmiFac", "Cobros",
                             "Recibos", "Liquida", "Almacen", "Series", "Histo"};
    // Takes a copy of every row of the listed tables, in the order read, since the two copies are
    // later compared row by row and field by field.
    const auto foto = [&] {
        QMap<QString, QList<QVariantList>> f;
        for (const QString& t : tablas) {
            dao::Recordset rs = ses().dbEmpresa.openRecordset("SELECT * FROM " + t, {}, dao::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext()) {
                QVariantList v = rs.values();
                // The mandate date is left out of the comparison. It is located by name, so a
                // change in the column order does not matter.
                if (t == "Clientes") v.removeAt(rs.fieldIndex("CliFechaMandato"));
                f[t] << v;
            }
        }
        return f;
    };
    const auto antes = foto();
    // The header totals are the SQL sums of their lines, the risks the sums of pending
    // collections.
    QCOMPARE(num("SELECT COUNT(*) FROM Cabece c WHERE ABS(CabTot - (SELECT SUM(HisImp) FROM Histo h WHERE "
                 "h.HisTip = c.CabTip AND h.HisDef = c.CabDef AND h.HisSer = c.CabSer AND h.HisPer = c.CabPer AND "
                 "h.HisDoc2 = c.CabNum)) > 0.005"),
             0.0);
    // COALESCE matters here: for a customer with nothing pending, a NULL sum would make the
    // condition NULL and leave the row uncounted whatever its risk.
    QCOMPARE(num("SELECT COUNT(*) FROM Clientes WHERE ABS(CliRie3A - (SELECT COALESCE(SUM(CobImp), 0) FROM Cobros "
                 "WHERE CobCli = CliCod AND CobEst = 'I')) > 1e-9"),
             0.0);
    // Guards against an empty success, as the checks above would also hold if all figures were
    // zero. The next one does the same for the agents' sales over the twelve months.
    QVERIFY(num("SELECT SUM(CliRie3A) FROM Clientes") > 0);
    QVERIFY(num("SELECT SUM(AgeVen1 + AgeVen2 + AgeVen3 + AgeVen4 + AgeVen5 + AgeVen6 + AgeVen7 + AgeVen8 + "
                "AgeVen9 + AgeVen10 + AgeVen11 + AgeVen12) FROM Agentes") > 0);

    // Spoiled at random: totals, packages, agents' and carriers' blocks, risks, FacCob, EmiEst,
    // CabEst of invoiced notes.
    for (int i = 0; i < 300; ++i) {
        // Sevenths give values with long fractions, up to about 14285.57, very unlikely to
        // coincide with the right figure.
        const double v = azar.bounded(100000) / 7.0;
        switch (azar.bounded(8)) {
        case 0:
            // The offset runs from 0 to 119, one for each of the 120 documents created.
            ses().dbEmpresa.execute("UPDATE Cabece SET CabTot = ? WHERE IdCab = (SELECT IdCab FROM Cabece "
                                    "ORDER BY IdCab LIMIT 1 OFFSET ?)",
                                    {v, azar.bounded(120)});
            break;
        case 1:
            ses().dbEmpresa.execute("UPDATE Cabece SET CabBul = ? WHERE IdCab = (SELECT IdCab FROM Cabece "
                                    "ORDER BY IdCab LIMIT 1 OFFSET ?)",
                                    {v, azar.bounded(120)});
            break;
        case 2: {
            dao::Recordset rs = ses().dbEmpresa.openTable("Agentes");
            // Moves 0 or 1 rows from the first, so either of the two agents may be hit.
            rs.move(azar.bounded(2));
            rs.edit();
            // Positions 8 to 55: the four blocks of twelve months, own and superior, sales and
            // commission, without touching rates or names, which the recovery could not work out
            // again.
            rs.setValue(8 + azar.bounded(48), v);
            rs.update();
            break;
        }
        case 3: {
            dao::Recordset rs = ses().dbEmpresa.openTable("Traspo");
            rs.edit();
            // Positions 7 to 30, the twelve pending and the twelve collected months. No move is
            // needed, as the company was built with a single carrier.
            rs.setValue(7 + azar.bounded(24), v);
            rs.update();
            break;
        }
        case 4:
            ses().dbEmpresa.execute("UPDATE Clientes SET CliRie3A = ? WHERE CliCod = ?",
                                    {v, QString("C%1").arg(azar.bounded(8))});
            break;
        case 5:
            ses().dbEmpresa.execute("UPDATE Factu SET FacCob = ? WHERE IdFac = (SELECT IdFac FROM Factu "
                                    "ORDER BY IdFac LIMIT 1 OFFSET ?)",
                                    {azar.bounded(2) ? "I" : "C", azar.bounded(factura)});
            break;
        case 6:
            // The state can be recovered because the pass over the register copies it back from
            // the invoice.
            ses().dbEmpresa.execute("UPDATE EmiFac SET EmiEst = 'F' WHERE IdEmi = (SELECT IdEmi FROM EmiFac "
                                    "ORDER BY IdEmi LIMIT 1 OFFSET ?)",
                                    {azar.bounded(20)});
            break;
        default:
            // Still invoiced (the commission counts), in another state.
            ses().dbEmpresa.execute("UPDATE Cabece SET CabEst = 'C' WHERE IdCab = (SELECT IdCab FROM Cabece "
                                    "WHERE CabEst = 'Z' AND CabDef = 'A' ORDER BY IdCab LIMIT 1 OFFSET ?)",
                                    {azar.bounded(10)});
            break;
        }
    }
    // Makes sure the damage took effect; otherwise the equality below would prove nothing.
    QVERIFY(antes != foto());
    QVERIFY(reconstruye());
    const auto despues = foto();
    for (const QString& t : tablas) {
        // Copies held for the loop: an element of a map's temporary row would dangle.
        const QList<QVariantList> filasAntes = antes.value(t), filasDespues = despues.value(t);
        // The row counts are settled first, since the loop uses the same index in both lists and a
        // failed check leaves the test at once.
        QCOMPARE(filasDespues.size(), filasAntes.size());
        for (int n = 0; n < filasAntes.size(); ++n)
            for (int f = 0; f < filasAntes[n].size(); ++f) {
                const QVariant& a = filasAntes[n][f];
                // value() yields an invalid QVariant if the row were shorter, so a missing field
                // shows up as a difference instead of an access out of range.
                const QVariant& b = filasDespues[n].value(f);
                // Sums may differ in their last binary digits, so doubles are allowed 1e-6; text,
                // dates and whole numbers must be identical.
                const bool igual = (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
                                       ? qAbs(a.toDouble() - b.toDouble()) < 1e-6
                                       : a == b;
                // Names table, row, field and both values, as with random data the position alone
                // would say little.
                QVERIFY2(igual, qPrintable(QString("%1 fila %2 campo %3: %4 / %5")
                                               .arg(t).arg(n).arg(f).arg(a.toString(), b.toString())));
            }
    }
}

// Supplies main() and runs the slots. The .moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestRecuperacionPasadas)
#include "test_recuperacion_pasadas.moc"
