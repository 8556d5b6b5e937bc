// The data recovery's passes on a real company: the problem sentences, the placeholder masters,
// the zeroing and the rebuild from the movement history (edge cases, and a company posted by
// the editors' own postings rebuilt to the same figures), the exclusive use of the company for
// the whole run, a run stopped or failed leaving the old figures, the packed copies and the
// repair and compaction.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>

#include "db/Apertura.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "engine/ActFich.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/DaoError.h"
#include "platform/os/Archive.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

using namespace tools;

namespace {

// Returns a reference, so the tests that assign ProgramaActivo or UsuarioActual through it change
// the live session that the code under test reads.
db::Sesion& ses() { return db::sesion(); }

// No row gives an invalid QVariant, which turns into 0 or an empty string. An SQL SUM over no rows
// gives Null and also becomes 0; the monthly sums further down rely on that for months without
// lines.
QVariant valor(const QString& sql, const QVariantList& params = {}) {
    dao::Recordset q = ses().dbEmpresa.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    return q.eof() ? QVariant() : q.value(0);
}
double num(const QString& sql, const QVariantList& params = {}) { return valor(sql, params).toDouble(); }

// A stock row's field (by name, or the field at `ordinal`).
double alm(const QString& a, const QString& r, const QString& campo) {
    // The column name is joined into the text because a parameter can stand only for a value; the
    // two codes are bound. A missing stock row reads as 0, so a test expecting 0 here does not
    // prove that the row exists.
    return num("SELECT " + campo + " FROM Almacen WHERE AlmCod = ? AND AlmArt = ?", {a, r});
}
// Reads by position, which suits the monthly blocks: callers pass the block's base ordinal plus
// the month, 1 to 12. A key that is not found gives NaN, which fails any comparison with a number,
// so a missing row cannot pass for a zero.
double campoOrdinal(const QString& tabla, const QString& clave, const QVariantList& v, int ordinal) {
    dao::Recordset rs = ses().dbEmpresa.openTable(tabla);
    rs.setIndex(clave);
    rs.seek(QStringLiteral("="), v);
    return rs.noMatch() ? qQNaN() : rs.value(ordinal).toDouble();
}

// A Histo row: a delivery-note line of warehouse 01 unless the caller says otherwise.
void linea(const EmpresaPrueba& e, QVariantMap c) {
    // The caller's fields win, because a default goes in only where the key is absent. The map is
    // taken by value, so filling it leaves the caller's own untouched. Tests that give no date
    // therefore post to March, month 3.
    const QVariantMap base{{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"},
                           {"HisTLin", "1"}, {"HisTMov", "SF"}, {"HisSer", "A"},
                           {"HisAlm", "01"}, {"HisFec", QDate(2024, 3, 15)}};
    for (auto it = base.begin(); it != base.end(); ++it)
        if (!c.contains(it.key())) c.insert(it.key(), it.value());
    e.fila("Histo", c);
}

// A row that the demo company may hold already (warehouse 01, series A ...).
void asegura(const EmpresaPrueba& e, const QString& tabla, const QVariantMap& c) {
    try {
        e.fila(tabla, c);
    } catch (const dao::DaoError& err) {
        // Only a duplicate key is tolerated, and the row already there keeps its own values. The
        // refused row is then cancelled so that the table's shared recordset does not stay in the
        // middle of an addition. Any other error goes on to the caller.
        if (err.number() != dao::err::DuplicateKey) throw;
        if (dao::Recordset* rs = db::RecordsetDeTabla(tabla)) rs->cancelUpdate();
    }
}

// Runs the rebuild with a fresh process object and without taking the company exclusively. The
// tests of exclusive use call tomaExclusiva themselves.
bool reconstruye() {
    ProcesoLargo p;
    return ReconstruyeFicheros(p);
}

}  // namespace

class TestRecuperacion : public QObject {
    Q_OBJECT

private slots:
    void frasesDeProblemas_data();
    void frasesDeProblemas();
    void problemaGuardaCodigoDeOpcionYFraseEntera();
    void reconstruyeExistenciasYPosiciones();
    void recargoYDescripcionDeApertura();
    void codigosNormalizadosSiguenEncontrandoSusMovimientos();
    void maestrosFaltantesEnOrdenUnaVez();
    void lineaSinArticuloBorradaTextoConservado();
    void ceroYMandato();
    void riesgoDePedidosYMensajesDelMotorUnaVez();
    void igualdadConLasContabilizacionesDeLosEditores();
    void familiaSuperiorCreadaEnLaPasadaRecibeLasLineasSiguientes();
    void paradaDejaLasCifrasAnteriores();
    void usoExclusivo();
    void copiasEmpaquetadas();
    void reparaYCompacta();
};

// QtTest pairs this slot with frasesDeProblemas by the _data suffix and runs that test once per
// row. The comparison is exact, so the runs of blanks in the sentences count.
void TestRecuperacion::frasesDeProblemas_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("d1");
    QTest::addColumn<QString>("d2");
    QTest::addColumn<QString>("frase");
    QTest::newRow("ALM") << "ALM" << "01" << "A1"
                         << "Almacen:  01 Referencia: A1 No existe el registro. Grabar datos.";
    // An empty second code leaves two blanks after "Ref.:", because the sentence is not closed up
    // around it.
    QTest::newRow("HIS") << "HIS" << "01" << "" << "Histórico: Alm. 01 Ref.:  Corrupto Borramos el registro.";
    // The second code is passed but has no place in this sentence: "x" must not appear.
    QTest::newRow("CLI") << "CLI" << "C1" << "x" << "Cliente:  C1 No existe el registro. Grabar datos.";
    QTest::newRow("VERIFICA4") << "VERIFICA4" << "ART" << "T1"
                               << "COMISIONES Tarifa: T1 No existe la tarifa. Borramos registros de Tablas de Comisiones.";
    QTest::newRow("SALANU5") << "SALANU5" << "01" << "A1"
                             << "Almacen:  01   Referencia:  A1 No existe el registro. Borramos Saldos Anuales.";
    QTest::newRow("TRA") << "TRA" << "T1" << "" << "Transportista: T1 No existe el registro. Grabar datos.";
    // A code without a sentence gives an empty text, not an error.
    QTest::newRow("desconocido") << "XYZ" << "1" << "2" << "";
}

void TestRecuperacion::frasesDeProblemas() {
    QFETCH(QString, codigo);
    QFETCH(QString, d1);
    QFETCH(QString, d2);
    QFETCH(QString, frase);
    QCOMPARE(TextoProblema(codigo, d1, d2), frase);
}

void TestRecuperacion::problemaGuardaCodigoDeOpcionYFraseEntera() {
    EmpresaPrueba e;
    // Emptying the user's problem rows first means the two rows written below are the whole list
    // that ProblemasUsuario gives back.
    db::BorraLisErrUsuario();
    // The active program is changed between the two calls because each problem row records, in
    // LisCif, the program that was active when it was written.
    ses().ProgramaActivo = "PRECUP";
    GrabaProblema("ALM", "01", "A1");
    ses().ProgramaActivo = "PCABECE";
    // Longer than the 50 characters of LisTex: stored whole and read back whole.
    GrabaProblema("FAC2", "A 000012");
    QCOMPARE(ProblemasUsuario(),
             QStringList({"Almacen:  01 Referencia: A1 No existe el registro. Grabar datos.",
                          "Facturas: A 000012 Proceso de facturación corrupto al Emitir facturas. "
                          "Anulamos el registro. Compruebe que existe la factura."}));
    // Ordering by idLis gives the rows in the order they were written, so the first belongs to
    // PRECUP and the second to PCABECE.
    dao::Recordset q = ses().dbEmpresa.openRecordset(
        "SELECT LisCif, LisEmp FROM LisErr WHERE LisUsu = ? ORDER BY idLis", {ses().UsuarioActual},
        dao::RecordsetType::Snapshot);
    QCOMPARE(q.value("LisCif").toString(), QString("PRECUP"));
    QCOMPARE(q.value("LisEmp").toString(), QString("PRUEBA"));
    q.moveNext();
    QCOMPARE(q.value("LisCif").toString(), QString("PCABECE"));
    // The print selects the user's rows, with a user code that carries a quote kept literal.
    ses().UsuarioActual = "O'B";
    // The quote inside the code is doubled, so O'B becomes 'O''B', and the same value closes both
    // ends of the range.
    QCOMPARE(FormulaProblemas(), QString("{LisErr.LisUsu} in 'O''B' to 'O''B'"));
}

void TestRecuperacion::reconstruyeExistenciasYPosiciones() {
    EmpresaPrueba e;
    e.cliente("C1", "UNO");
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    e.articulo("A1", "TORNILLO", 2);
    // AlmSer "S" marks a service. Its cost of 7.5 is given here because the rebuild must keep it,
    // while the stock article's old cost of 3 is replaced.
    e.articulo("S1", "PORTES", 0, {{"AlmSer", "S"}, {"AlmPreM", 7.5}});
    e.fila("Almacen", {{"AlmCod", "@REGUL"}, {"AlmArt", "A1"}});
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    // Old figures that the zeroing must clear.
    ses().dbEmpresa.execute("UPDATE Almacen SET AlmSAct = 99, AlmSReg = 4, AlmPreM = 3 WHERE AlmArt = 'A1'");
    // The movements of A1 are dated in sequence: 10 opened in January less 3 sold in February
    // leaves 7, the March count sets 5, and the April "SR" takes 2, which leaves 3. Another order
    // would give another stock.
    linea(e, {{"HisTMov", "A "}, {"HisLin", "INI"}, {"HisRef", "A1"}, {"HisCan", 10.0},
              {"HisPre", 1.5}, {"HisFec", QDate(2024, 1, 1)}});
    linea(e, {{"HisRef", "A1"}, {"HisPer", "C1"}, {"HisCan", 3.0}, {"HisPre", 2.0},
              {"HisImp", 6.0}, {"HisMed", 1.5}, {"HisFec", QDate(2024, 2, 10)}});
    linea(e, {{"HisTMov", "RA"}, {"HisLin", "INT"}, {"HisTip", "I"}, {"HisRef", "A1"},
              {"HisCan", 5.0}, {"HisPre", 1.6}, {"HisFec", QDate(2024, 3, 1)}});
    linea(e, {{"HisTMov", "SR"}, {"HisLin", "INT"}, {"HisTip", "I"}, {"HisRef", "A1"},
              {"HisCan", 2.0}, {"HisFec", QDate(2024, 4, 1)}, {"HisZon", "Z9"}});
    // The service is sold for 12 in the same month as the article's 6, so that the customer and
    // the series must show 18 for February.
    linea(e, {{"HisRef", "S1"}, {"HisPer", "C1"}, {"HisCan", 1.0}, {"HisImp", 12.0},
              {"HisFec", QDate(2024, 2, 10)}});
    // Lines of a quote and of a closing marker post nothing.
    linea(e, {{"HisLin", "PRE"}, {"HisRef", "A1"}, {"HisCan", 50.0}});
    linea(e, {{"HisTMov", "CI"}, {"HisAlm", "CIERRE"}, {"HisRef", "ANUALGESTI.VORN"},
              {"HisLin", "INI"}, {"HisCan", 70.0}});
    // Both the stock row and the movement of @REGUL are expected to be deleted, unlike the CIERRE
    // movement, which stays in Histo but creates no stock row.
    linea(e, {{"HisAlm", "@REGUL"}, {"HisRef", "A1"}, {"HisCan", 1.0}});

    QVERIFY(reconstruye());
    QCOMPARE(alm("01", "A1", "AlmSIni"), 10.0);
    QCOMPARE(alm("01", "A1", "AlmSAct"), 3.0);  // count 5, then "SR" 2
    QCOMPARE(alm("01", "A1", "AlmSReg"), 2.0);
    // The cost ends at the price of the count, 1.6, and not at a mean of it with the opening 1.5.
    QCOMPARE(alm("01", "A1", "AlmPreM"), 1.6);
    // The +2 is February: 3 units issued, and on the next line their amount, 6. April stays at 0
    // below because an "SR" line lowers the stock without counting as units issued.
    QCOMPARE(campoOrdinal("Almacen", "AlmCodKey", {"01", "A1"}, engine::Ordinal::AlmUS + 2), 3.0);
    QCOMPARE(campoOrdinal("Almacen", "AlmCodKey", {"01", "A1"}, engine::Ordinal::AlmPS + 2), 6.0);
    QCOMPARE(campoOrdinal("Almacen", "AlmCodKey", {"01", "A1"}, engine::Ordinal::AlmUS + 4), 0.0);
    // The service keeps its average cost and posts without stock.
    QCOMPARE(alm("01", "S1", "AlmPreM"), 7.5);
    QCOMPARE(alm("01", "S1", "AlmSAct"), 0.0);
    // The sum is 6 for the article and 12 for the service: a service does not move stock but
    // counts in full as a sale.
    QCOMPARE(campoOrdinal("Clientes", "CliCodKey", {"C1"}, engine::Ordinal::CliVen + 2), 18.0);
    QCOMPARE(num("SELECT CliRie2A FROM Clientes WHERE CliCod = 'C1'"), 18.0);
    QCOMPARE(campoOrdinal("Series", "SerCodKey", {"A"}, engine::Ordinal::SerVen + 2), 18.0);
    // The "SR" line posts to no zone: its zone placeholder exists but holds nothing.
    QCOMPARE(campoOrdinal("Zonas", "ZonCodKey", {"Z9"}, engine::Ordinal::ZonVen + 4), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@REGUL'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisAlm = '@REGUL'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisAlm = 'CIERRE'"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Almacen WHERE AlmCod = 'CIERRE'"), 0.0);
}

void TestRecuperacion::recargoYDescripcionDeApertura() {
    EmpresaPrueba e;
    e.cliente("R1", "RECARGO", {{"CliIva", "R"}});
    e.cliente("G1", "GENERAL", {{"CliIva", "G"}});
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    e.articulo("A1", "TORNILLO", 2);
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    // HisTex labels each line so that the rec lambda can find it again. For the surcharge customer
    // R1, the 0.5 stored beside a tax of 8 must become 1.0, while the 1.4 beside a 10 on the next
    // line is already right and stays.
    linea(e, {{"HisRef", "A1"}, {"HisPer", "R1"}, {"HisIva", 8.0}, {"HisRec", 0.5}, {"HisTex", "a"}});
    linea(e, {{"HisRef", "A1"}, {"HisPer", "R1"}, {"HisIva", 10.0}, {"HisRec", 1.4}, {"HisTex", "b"}});
    linea(e, {{"HisRef", "A1"}, {"HisPer", "G1"}, {"HisIva", 8.0}, {"HisRec", 0.0}, {"HisTex", "c"}});
    // A line without customer right after one of a surcharge customer: no surcharge.
    linea(e, {{"HisRef", "A1"}, {"HisPer", "R1"}, {"HisIva", 8.0}, {"HisTex", "e"},
              {"HisFec", QDate(2024, 3, 20)}});
    linea(e, {{"HisRef", "A1"}, {"HisPer", ""}, {"HisIva", 8.0}, {"HisRec", 0.0}, {"HisTex", "f"},
              {"HisFec", QDate(2024, 3, 21)}});
    // An opening line with a one-letter movement, a blank series and no description. The rebuild
    // must turn "A" into "A ", empty the series and take the description from the article, and
    // still count its unit as opening stock.
    linea(e, {{"HisTMov", "A"}, {"HisLin", "INI"}, {"HisRef", "A1"}, {"HisCan", 1.0},
              {"HisTex", "d"}, {"HisSer", " "}});
    QVERIFY(reconstruye());
    const auto rec = [](const char* t) {
        return num("SELECT HisRec FROM Histo WHERE HisTex = ?", {QString(t)});
    };
    QCOMPARE(rec("a"), 1.0);
    QCOMPARE(rec("b"), 1.4);
    QCOMPARE(rec("c"), 0.0);
    QCOMPARE(rec("e"), 1.0);
    QCOMPARE(rec("f"), 0.0);
    QCOMPARE(valor("SELECT HisDes FROM Histo WHERE HisTex = 'd'").toString(), QString("TORNILLO"));
    QCOMPARE(valor("SELECT HisTMov FROM Histo WHERE HisTex = 'd'").toString(), QString("A "));
    QCOMPARE(valor("SELECT HisSer FROM Histo WHERE HisTex = 'd'").toString(), QString(""));
    QCOMPARE(alm("01", "A1", "AlmSIni"), 1.0);
}

void TestRecuperacion::codigosNormalizadosSiguenEncontrandoSusMovimientos() {
    EmpresaPrueba e;
    // The code is stored in lower case with trailing blanks, and the address below refers to it in
    // the same form. Both must end as ABC, or the link between them would break.
    e.cliente("abc  ", "MINUSCULAS");
    e.fila("Envios", {{"EnvCod", "e1 "}, {"EnvCli", "abc  "}});
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    e.articulo("A1", "TORNILLO", 2);
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    linea(e, {{"HisRef", "A1"}, {"HisPer", "abc  "}, {"HisCan", 1.0}, {"HisImp", 4.0}});
    // The opposite mix to the line above: here the customer is already normal and the article
    // carries the blank. Both lines must reach the same masters, giving 4 + 6 = 10 in sales and a
    // stock of -2.
    linea(e, {{"HisRef", "A1 "}, {"HisPer", "ABC"}, {"HisCan", 1.0}, {"HisImp", 6.0}});
    db::BorraLisErrUsuario();
    QVERIFY(reconstruye());
    // A placeholder named GRABAR NOMBRE would mean that a line had failed to find its customer
    // under the normalized code.
    QCOMPARE(num("SELECT COUNT(*) FROM Clientes WHERE CliNom = 'GRABAR NOMBRE'"), 0.0);
    QCOMPARE(valor("SELECT CliCod FROM Clientes WHERE CliNom = 'MINUSCULAS'").toString(), QString("ABC"));
    QCOMPARE(valor("SELECT EnvCod FROM Envios").toString(), QString("E1"));
    QCOMPARE(valor("SELECT EnvCli FROM Envios").toString(), QString("ABC"));
    QCOMPARE(campoOrdinal("Clientes", "CliCodKey", {"ABC"}, engine::Ordinal::CliVen + 3), 10.0);
    QCOMPARE(alm("01", "A1", "AlmSAct"), -2.0);
    QVERIFY2(ProblemasUsuario().isEmpty(), qPrintable(ProblemasUsuario().join(" | ")));
}

void TestRecuperacion::maestrosFaltantesEnOrdenUnaVez() {
    EmpresaPrueba e;
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    db::BorraLisErrUsuario();
    // Warehouse, article and customer are all unknown here, and the second line repeats them with
    // a later date. The problems must be told once each, in the order in which the masters are
    // filled in.
    linea(e, {{"HisAlm", "77"}, {"HisRef", "NUEVO"}, {"HisPer", "CX"}, {"HisCan", 1.0},
              {"HisFec", QDate(2024, 5, 2)}});
    linea(e, {{"HisAlm", "77"}, {"HisRef", "NUEVO"}, {"HisPer", "CX"}, {"HisCan", 2.0},
              {"HisFec", QDate(2024, 5, 3)}});
    QVERIFY(reconstruye());
    QCOMPARE(ProblemasUsuario(),
             QStringList({"Cliente:  CX No existe el registro. Grabar datos.",
                          "Almacen:  77 No existe el registro. Grabar datos.",
                          "Articulo: NUEVO No existe el registro. Grabar datos.",
                          "Almacen:  77 Referencia: NUEVO No existe el registro. Grabar datos."}));
    QCOMPARE(valor("SELECT CliNom FROM Clientes WHERE CliCod = 'CX'").toString(), QString("GRABAR NOMBRE"));
    QCOMPARE(valor("SELECT CliIva FROM Clientes WHERE CliCod = 'CX'").toString(), QString("G"));
    // A placeholder customer takes today's date for its mandate, whereas an existing customer
    // without a reference gets 31 October 2009, as ceroYMandato checks.
    QCOMPARE(valor("SELECT CliFechaMandato FROM Clientes WHERE CliCod = 'CX'").toDate(), QDate::currentDate());
    // 1 + 2 units issued with no opening stock give -3, so the second line was posted to the stock
    // row created for the first.
    QCOMPARE(alm("77", "NUEVO", "AlmSAct"), -3.0);

    // The other placeholders, each a complete row the tables accept.
    db::BorraLisErrUsuario();
    // The article is given a master but no stock row in warehouse 77, so the second rebuild must
    // report the warehouse and reference pair and not the article.
    asegura(e, "Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}});
    linea(e, {{"HisTip", "P"}, {"HisAlm", "77"}, {"HisRef", "A1"}, {"HisPer", "PX"},
              {"HisAge", "AGX"}, {"HisFam", "FX"}, {"HisZon", "ZX"}, {"HisTMov", "EP"}});
    // On an internal line HisPer is looked up as an operator, not as a customer or supplier, hence
    // the "Operador" sentence for OX.
    linea(e, {{"HisTip", "I"}, {"HisLin", "INT"}, {"HisAlm", "77"}, {"HisRef", "A1"},
              {"HisPer", "OX"}, {"HisTMov", "ET"}});
    QVERIFY(reconstruye());
    // The first two lines are still in Histo and are posted again, but CX, 77 and NUEVO now exist,
    // so none of them is reported a second time.
    QCOMPARE(ProblemasUsuario(),
             QStringList({"Proveedor PX No existe el registro. Grabar datos.",
                          "Almacen:  77 Referencia: A1 No existe el registro. Grabar datos.",
                          "Agente:   AGX No existe el registro. Grabar datos.",
                          "Familia:  FX No existe el registro. Grabar datos.",
                          "Zona:     ZX No existe el registro. Grabar datos.",
                          "Operador: OX No existe el registro. Grabar datos."}));
    QCOMPARE(valor("SELECT ProNom FROM Prove WHERE ProCod = 'PX'").toString(), QString("GRABAR NOMBRE"));
    QCOMPARE(valor("SELECT FamNiv FROM Familias WHERE FamCod = 'FX'").toInt(), 1);
    QCOMPARE(valor("SELECT AgeTVen FROM Agentes WHERE AgeCod = 'AGX'").toString(), QString("L"));
}

void TestRecuperacion::lineaSinArticuloBorradaTextoConservado() {
    EmpresaPrueba e;
    e.cliente("C1", "UNO");
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    db::BorraLisErrUsuario();
    // An article line, type "1" by default, with no article cannot be posted, so it is deleted and
    // reported. The line below is equally blank, but its type "3" makes it plain text, which must
    // survive.
    linea(e, {{"HisRef", ""}, {"HisPer", "C1"}, {"HisTex", "art"}});
    linea(e, {{"HisRef", ""}, {"HisAlm", ""}, {"HisTLin", "3"}, {"HisPer", "C1"}, {"HisTex", "txt"}});
    QVERIFY(reconstruye());
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTex = 'art'"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Histo WHERE HisTex = 'txt'"), 1.0);
    QCOMPARE(ProblemasUsuario(),
             QStringList({"Histórico: Alm. 01 Ref.:  Corrupto Borramos el registro."}));
}

void TestRecuperacion::ceroYMandato() {
    EmpresaPrueba e;
    // The reference ends in B1 while the customer's CliDni is B2. If the rebuild composed it anew,
    // it would come out as C1/B2, so an unchanged C1/B1 proves that it was left alone.
    e.cliente("C1", "PROPIO", {{"CliDni", "B2"}, {"CliMandato", "C1/B1"},
                               {"CliFechaMandato", QDate(2015, 6, 1)}, {"CliRie3A", 9.0}});
    e.cliente("C2", "OTRO", {{"CliDni", "B3"}, {"CliMandato", "BANCO-77"},
                             {"CliFechaMandato", QDate(2016, 1, 2)}});
    // With no reference given, the rebuild composes one from the code and CliDni: C3 and B4 give
    // C3/B4.
    e.cliente("C3", "SIN", {{"CliDni", "B4"}});
    e.fila("Agentes", {{"AgeCod", "AG"}, {"AgeNom", "AGENTE"}});
    {
        dao::Recordset rs = ses().dbEmpresa.openTable("Agentes");
        rs.setIndex("AgeCodKey");
        rs.seek(QStringLiteral("="), {"AG"});
        rs.edit();
        rs.setValue(8, 5.0);
        // The write is by ordinal: 8 is a figure that the later passes rebuild, and 56 is an
        // objective that must come through both rebuilds as 33. The enclosing braces close this
        // recordset before the rebuild starts.
        rs.setValue(56, 33.0);  // the first monthly objective
        rs.update();
    }
    // The function returns a reference to a switch that outlives this test. It is turned off for
    // one rebuild and then on again, because the second rebuild below and the tests after this one
    // need those passes.
    PasosDeCabecerasYCobros() = false;
    QVERIFY(reconstruye());
    PasosDeCabecerasYCobros() = true;
    const auto cli = [](const char* c, const char* campo) {
        return valor(QString("SELECT %1 FROM Clientes WHERE CliCod = ?").arg(campo), {QString(c)});
    };
    // A reference already given keeps its text and date, whatever it begins with.
    QCOMPARE(cli("C1", "CliMandato").toString(), QString("C1/B1"));
    QCOMPARE(cli("C1", "CliFechaMandato").toDate(), QDate(2015, 6, 1));
    QCOMPARE(cli("C2", "CliMandato").toString(), QString("BANCO-77"));
    QCOMPARE(cli("C3", "CliMandato").toString(), QString("C3/B4"));
    QCOMPARE(cli("C3", "CliFechaMandato").toDate(), QDate(2009, 10, 31));
    // What only the later passes rebuild is kept while they do not run...
    QCOMPARE(cli("C1", "CliRie3A").toDouble(), 9.0);
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"AG"}, 8), 5.0);
    // ...and zeroed when they do; the agents' objectives never.
    QVERIFY(reconstruye());
    QCOMPARE(cli("C1", "CliRie3A").toDouble(), 0.0);
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"AG"}, 8), 0.0);
    QCOMPARE(campoOrdinal("Agentes", "AgeCodKey", {"AG"}, 56), 33.0);
}

void TestRecuperacion::riesgoDePedidosYMensajesDelMotorUnaVez() {
    EmpresaPrueba e;
    // The 500 is an old risk figure that must vanish: the result is worked out from the order
    // lines alone.
    e.cliente("C1", "UNO", {{"CliRie1A", 500.0}});
    e.articulo("A1", "TORNILLO", 2);
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    db::BorraLisErrUsuario();
    // Two order lines that differ in HisEst. The one in state "P" gives the whole order risk of
    // 40, while both count as pending stock, 4 + 1 = 5.
    linea(e, {{"HisLin", "PCL"}, {"HisDef", "P"}, {"HisEst", "P"}, {"HisRef", "A1"},
              {"HisPer", "C1"}, {"HisCan", 4.0}, {"HisImp", 40.0}});
    linea(e, {{"HisLin", "PCL"}, {"HisDef", "P"}, {"HisEst", "A"}, {"HisRef", "A1"},
              {"HisPer", "C1"}, {"HisCan", 1.0}, {"HisImp", 10.0}});
    // Two delivery-note lines of a series that does not exist: one problem row.
    linea(e, {{"HisRef", "A1"}, {"HisPer", "C1"}, {"HisSer", "ZZ"}, {"HisImp", 1.0}});
    linea(e, {{"HisRef", "A1"}, {"HisPer", "C1"}, {"HisSer", "ZZ"}, {"HisImp", 2.0}});
    QVERIFY(reconstruye());
    QCOMPARE(num("SELECT CliRie1A FROM Clientes WHERE CliCod = 'C1'"), 40.0);
    QCOMPARE(alm("01", "A1", "AlmSPenS"), 5.0);
    // The missing series does not stop the customer's sales: 1 + 2 = 3 for March. The two order
    // lines, worth 40 and 10, are not sales and stay out.
    QCOMPARE(campoOrdinal("Clientes", "CliCodKey", {"C1"}, engine::Ordinal::CliVen + 3), 3.0);
    QCOMPARE(ProblemasUsuario(),
             QStringList({"Registro de series ha sido suprimido por otro usuario"}));
}

// The rebuild keeps the rows it posts into in memory: a superior family the first line's posting
// creates is found by the next line, as the live postings find it.
void TestRecuperacion::familiaSuperiorCreadaEnLaPasadaRecibeLasLineasSiguientes() {
    EmpresaPrueba e;
    e.cliente("C1", "UNO");
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    e.articulo("A1", "TORNILLO", 2);
    // F2 names F9 as its superior, but no F9 is stored, so posting the first line of F2 has to
    // create it.
    e.fila("Familias", {{"FamCod", "F2"}, {"FamNom", "HIJA"}, {"FamSup", "F9"}, {"FamNiv", 2}});
    for (double imp : {10.0, 5.0})
        linea(e, {{"HisRef", "A1"}, {"HisPer", "C1"}, {"HisFam", "F2"}, {"HisCan", 1.0},
                  {"HisImp", imp}, {"HisFec", QDate(2024, 3, 2)}});

    QVERIFY(reconstruye());
    QCOMPARE(campoOrdinal("Familias", "FamCodKey", {"F2"}, engine::Ordinal::FamVen + 3), 15.0);
    QCOMPARE(valor("SELECT FamNom FROM Familias WHERE FamCod = 'F9'").toString(),
             QString("GRABAR NOMBRE"));
    // F9 holds 5 and not 15: the first line, of 10, creates the family without adding to it, and
    // the second, of 5, finds it and adds. F2 itself gets both.
    QCOMPARE(campoOrdinal("Familias", "FamCodKey", {"F9"}, engine::Ordinal::FamVen + 3), 5.0);
    QCOMPARE(campoOrdinal("Clientes", "CliCodKey", {"C1"}, engine::Ordinal::CliVen + 3), 15.0);
    QCOMPARE(campoOrdinal("Almacen", "AlmCodKey", {"01", "A1"}, engine::Ordinal::AlmUS + 3), 2.0);
}

void TestRecuperacion::igualdadConLasContabilizacionesDeLosEditores() {
    EmpresaPrueba e;
    // The fixed seed makes each run draw the same lines and spoil the same figures, so a failure
    // can be repeated. Adding or moving a draw changes everything drawn after it.
    QRandomGenerator azar(20240305);
    // Only what the postings make: the demo company's own rows go first.
    for (const char* t : {"Histo", "Almacen", "Articulo", "Clientes", "Prove", "Series", "Zonas",
                          "Familias", "NomAlm"})
        ses().dbEmpresa.execute(QString("DELETE * FROM %1").arg(t));
    const QStringList clientes{"C1", "C2", "C3"}, proveedores{"P1", "P2"}, arts{"A1", "A2", "A3", "S1"};
    for (const QString& c : clientes) e.cliente(c, "CLIENTE " + c, {{"CliZon", "Z1"}});
    for (const QString& p : proveedores) e.proveedor(p, "PROVEEDOR " + p);
    asegura(e, "Series", {{"SerCod", "A"}, {"SerNom", "SERIE A"}});
    asegura(e, "Series", {{"SerCod", "B"}, {"SerNom", "SERIE B"}});
    for (const char* z : {"Z1", "Z2"}) e.fila("Zonas", {{"ZonCod", z}, {"ZonNom", "ZONA"}});
    e.fila("Familias", {{"FamCod", "F0"}, {"FamNom", "ARRIBA"}, {"FamNiv", 1}});
    e.fila("Familias", {{"FamCod", "F1"}, {"FamNom", "ABAJO"}, {"FamSup", "F0"}, {"FamNiv", 2}});
    for (const char* a : {"01", "02"}) asegura(e, "NomAlm", {{"NAlmCod", a}, {"NAlmNom", "ALMACEN"}});
    for (const QString& a : arts)
        for (const char* w : {"01", "02"}) {
            // The article is added on the first warehouse's turn only, as its code is a single
            // key, while the stock row is added for both warehouses.
            if (QString(w) == "01")
                e.fila("Articulo", {{"ArtCod", a}, {"ArtNom", "ART " + a}, {"ArtIva", "ORDINA"}});
            e.fila("Almacen", {{"AlmCod", w}, {"AlmArt", a}, {"AlmSer", a == "S1" ? "S" : "N"},
                               {"AlmPreM", a == "S1" ? 4.0 : 0.0}});
        }

    // Every line stored and posted as its editor does it, in date order per article, so that
    // the averages come out of the same sequence of entries.
    struct Clase { const char* lin; const char* tip; const char* programa; QStringList movs; };
    // Each entry ties a line type and party type to the program whose posting applies and to the
    // movements that program can write, so the random choice below cannot produce a mix outside
    // this table.
    const QList<Clase> clases{
        {"ALB", "C", "PCABECE", {"SF"}},  {"ALB", "P", "PACTPRO", {"EP"}},
        {"PCL", "C", "PPEDCLI", {"PC"}},  {"PPR", "P", "PPEDPRO", {"PP"}},
        {"PRE", "C", "PPRESU", {"PR"}},   {"FAC", "C", "PFACDIR", {"SF"}},
        {"INT", "I", "PINTERNO", {"SD", "SA", "SC", "SV", "ED", "EA", "EV", "ET", "ST", "ER", "SR"}}};
    QDate dia(2024, 1, 1);
    for (int i = 0; i < 2000; ++i) {
        const Clase& k = clases[azar.bounded(clases.size())];
        engine::LineaHisto l;
        l.HisTip = k.tip;
        l.HisLin = k.lin;
        l.HisDef = QString(k.lin) == "PCL" || QString(k.lin) == "PPR" ? "P" : "A";
        l.HisEst = azar.bounded(3) == 0 ? "P" : "A";
        // About one line in eight is of type "2". Further down it loses both article and
        // warehouse, so it counts in the sales but moves no stock.
        l.HisTLin = azar.bounded(8) == 0 ? "2" : "1";
        l.HisTMov = k.movs[azar.bounded(k.movs.size())];
        l.HisSer = azar.bounded(2) ? "A" : "B";
        l.HisPer = QString(k.tip) == "P" ? proveedores[azar.bounded(2)] : clientes[azar.bounded(3)];
        // Internal lines carry a second party. For "EV" and "SA" it is a supplier and for the rest
        // a customer, which is why the customer sums at the end leave those two movements out.
        if (QString(k.tip) == "I")
            l.HisPer2 = (l.HisTMov == "EV" || l.HisTMov == "SA") ? proveedores[azar.bounded(2)]
                                                                  : clientes[azar.bounded(3)];
        l.HisZon = azar.bounded(2) ? "Z1" : "Z2";
        l.HisFam = azar.bounded(3) ? "F1" : "";
        l.HisAlm = azar.bounded(2) ? "01" : "02";
        l.HisRef = l.HisTLin == "1" ? arts[azar.bounded(arts.size())] : "";
        if (l.HisTLin == "2") l.HisAlm.clear();
        // The date moves on with a chance of one in six, so 2000 lines cover about 333 of the 366
        // days of 2024, and it does not go back.
        dia = dia.addDays(azar.bounded(6) == 0 ? 1 : 0);  // the whole year 2024
        l.HisFec = dia;
        l.HisCan = 1 + azar.bounded(9);
        // Prices run from 0.50 to 4.49 and quantities from 1 to 9. The amount is their product, so
        // the line agrees with itself.
        l.HisPre = 0.5 + azar.bounded(400) / 100.0;
        l.HisImp = l.HisCan * l.HisPre;
        l.HisMed = azar.bounded(300) / 100.0;
        dao::Recordset& h = ses().rsHisto;
        h.addNew();
        // Text fields are emptied first so that those aHisto does not set are left blank and not
        // Null. The automatic number is skipped because the table assigns it.
        for (int f = 0; f < h.fieldCount(); ++f)
            if (!h.fieldDef(f).autoIncrement && h.fieldDef(f).type == dao::FieldType::Text)
                h.setValue(f, QString());
        l.aHisto(h);
        h.update();
        // After update, a DAO recordset does not stand on the row just added. Moving to
        // lastModified is what lets the next line read the IdHis given to this line.
        h.setBookmark(h.lastModified());
        l.IdHis = h.value("IdHis").toLongLong();
        engine::ContextoContable ctx;
        ctx.programa = k.programa;
        ctx.modoRiesgo = -1;
        ses().ProgramaActivo = ctx.programa;
        // The month passed comes from the line's own date, so the live posting fills the same
        // monthly field that the rebuild must reach from Histo.
        QVERIFY(engine::ContabilizaLinea(l, 1, l.HisFec.month(), ctx));
    }
    // The order editor's pending-order risk, which ContabilizaLinea leaves to the party's
    // posting under the order's code, is already in; the figures now noted are the reference.
    const QStringList tablas{"Almacen", "Clientes", "Prove", "Series", "Zonas", "Familias"};
    // Holds the reference figures by table, then by row in reading order, then by field ordinal.
    // The comparison after the rebuild pairs rows by that position.
    QMap<QString, QList<QVariantList>> antes;
    for (const QString& t : tablas) {
        dao::Recordset rs = ses().dbEmpresa.openRecordset("SELECT * FROM " + t, {}, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) antes[t] << rs.values();
    }
    // 500 figures spoiled at random (monthly blocks, stock and risk counters, average costs):
    // the recovery puts back every one.
    struct Campos { const char* tabla; QList<int> ordinales; QStringList nombres; };
    QList<int> almacen, clientes_, series, zonas, familias, prove;
    // Ordinals 18 to 65 are 48 fields, four blocks of twelve months. The other ranges are two
    // blocks each, except for the suppliers' single one. A change in the column order of these
    // tables would have to be carried over here.
    for (int i = 18; i <= 65; ++i) almacen << i;
    for (int i = 47; i <= 70; ++i) clientes_ << i;
    for (int i = 12; i <= 35; ++i) series << i;
    for (int i = 2; i <= 25; ++i) zonas << i;
    for (int i = 5; i <= 28; ++i) familias << i;
    for (int i = 38; i <= 49; ++i) prove << i;
    const QList<Campos> campos{
        {"Almacen", almacen, {"AlmSIni", "AlmSAct", "AlmSPenR", "AlmSPenS", "AlmSRes", "AlmSReg", "AlmPreM"}},
        {"Clientes", clientes_, {"CliRie1A", "CliRie2A"}},
        {"Series", series, {}}, {"Zonas", zonas, {}}, {"Familias", familias, {}}, {"Prove", prove, {}}};
    for (int i = 0; i < 500; ++i) {
        const Campos& c = campos[azar.bounded(campos.size())];
        dao::Recordset rs = ses().dbEmpresa.openTable(c.tabla);
        // The recordset opens on its first row and the offset runs from 0 to the count less one,
        // so the move stays within the table.
        rs.move(azar.bounded(int(rs.recordCount())));
        rs.edit();
        // One number picks from both lists laid end to end. For Clientes, with 24 ordinals and two
        // names, 0 to 23 are the monthly fields and 24 is CliRie1A.
        const int k = azar.bounded(c.ordinales.size() + c.nombres.size());
        // Sevenths, up to about 14285.57, are unlikely to match a true figure, so a field that the
        // rebuild missed would show.
        const double v = azar.bounded(100000) / 7.0;
        if (k < c.ordinales.size())
            rs.setValue(c.ordinales[k], v);
        else
            rs.setValue(c.nombres[k - c.ordinales.size()], v);
        rs.update();
    }
    QVERIFY(reconstruye());
    for (const QString& t : tablas) {
        dao::Recordset rs = ses().dbEmpresa.openRecordset("SELECT * FROM " + t, {}, dao::RecordsetType::Snapshot);
        int n = 0;
        for (; !rs.eof(); rs.moveNext(), ++n) {
            const QVariantList v = rs.values();
            // Checked before indexing: an extra row after the rebuild would have no counterpart
            // among the noted ones.
            QVERIFY2(n < antes[t].size(), qPrintable(t));
            for (int f = 0; f < v.size(); ++f) {
                const QVariant& a = antes[t][n][f];
                const QString campo = rs.fieldDef(f).name;
                // These two are not figures: the rebuild fills them in for customers without a
                // reference, so they are expected to differ.
                if (campo == "CliMandato" || campo == "CliFechaMandato") continue;
                // Only floating-point fields are compared. The margin of 1e-9 absorbs rounding, as
                // the same sums may be reached by other steps.
                if (a.typeId() == QMetaType::Double || v[f].typeId() == QMetaType::Double)
                    QVERIFY2(qAbs(a.toDouble() - v[f].toDouble()) < 1e-9,
                             qPrintable(QString("%1 fila %2 %3: %4 antes, %5 después")
                                            .arg(t).arg(n).arg(campo)
                                            .arg(a.toDouble()).arg(v[f].toDouble())));
            }
        }
    }
    // Independent sums over Histo: units issued per warehouse article and month, sales per
    // customer and month.
    const auto mes = [](int m) {
        // A month runs from its first day up to, but not including, the first of the next, so
        // December ends before 1 January 2025.
        return QVariantList{QDate(2024, m, 1), QDate(2024, m, 1).addMonths(1)};
    };
    for (const char* w : {"01", "02"})
        for (const QString& a : arts)
            for (int m = 1; m <= 12; ++m) {
                // S1 is a service and posts no units, although its lines are in Histo, so the sum
                // would not match.
                if (a == "S1") continue;
                const double sql = num(
                    "SELECT SUM(HisCan) FROM Histo WHERE HisAlm = ? AND HisRef = ? AND HisTLin = '1' "
                    "AND ((HisLin IN ('ALB','FAC') AND HisTip = 'C') OR (HisLin = 'INT' AND HisTMov IN "
                    "('SD','SA','SC','SV','ST'))) AND HisFec >= ? AND HisFec < ?",
                    QVariantList{QString(w), a} + mes(m));
                QVERIFY2(qAbs(campoOrdinal("Almacen", "AlmCodKey", {QString(w), a},
                                           engine::Ordinal::AlmUS + m) - sql) < 1e-9,
                         qPrintable(QString("%1/%2 mes %3").arg(w, a).arg(m)));
            }
    for (const QString& c : clientes)
        for (int m = 1; m <= 12; ++m) {
            // Type "2" lines count here, unlike in the unit sums above, because a sale without an
            // article is still a sale to the customer.
            const double directas = num(
                "SELECT SUM(HisImp) FROM Histo WHERE HisPer = ? AND HisTip = 'C' AND HisTLin <> '3' "
                "AND HisLin IN ('ALB','FAC') AND HisFec >= ? AND HisFec < ?", QVariantList{c} + mes(m));
            const double internasMas = num(
                "SELECT SUM(HisImp) FROM Histo WHERE HisPer2 = ? AND HisLin = 'INT' AND HisTLin <> '3' "
                "AND HisTMov IN ('SV','SC','SD') AND HisFec >= ? AND HisFec < ?", QVariantList{c} + mes(m));
            // "ED" and "EA" lower the customer's sales, so they are summed apart and subtracted.
            // Internal lines are matched on HisPer2, since HisPer holds another party on them.
            const double internasMenos = num(
                "SELECT SUM(HisImp) FROM Histo WHERE HisPer2 = ? AND HisLin = 'INT' AND HisTLin <> '3' "
                "AND HisTMov IN ('ED','EA') AND HisFec >= ? AND HisFec < ?", QVariantList{c} + mes(m));
            QVERIFY2(qAbs(campoOrdinal("Clientes", "CliCodKey", {c}, engine::Ordinal::CliVen + m) -
                          (directas + internasMas - internasMenos)) < 1e-9,
                     qPrintable(QString("%1 mes %2").arg(c).arg(m)));
        }
}

void TestRecuperacion::paradaDejaLasCifrasAnteriores() {
    EmpresaPrueba e;
    e.cliente("C1", "UNO");
    e.articulo("A1", "TORNILLO", 2);
    asegura(e, "NomAlm", {{"NAlmCod", "01"}, {"NAlmNom", "CENTRAL"}});
    // CZ does not exist, so a rebuild allowed to run would add a placeholder customer and a
    // problem row. Together with the 42 set below, these are the traces that a stopped run must
    // not leave.
    for (int i = 0; i < 20; ++i) linea(e, {{"HisRef", "A1"}, {"HisPer", "CZ"}, {"HisCan", 1.0}});
    ses().dbEmpresa.execute("UPDATE Almacen SET AlmSAct = 42");
    db::BorraLisErrUsuario();
    ProcesoLargo p;
    // The stop is asked for before the run begins, so the outcome does not depend on timing.
    p.detener();
    QVERIFY(!ReconstruyeFicheros(p));
    QVERIFY2(p.textoFinal().contains("Reconstrucción de Ficheros: detenido por el usuario"),
             qPrintable(p.textoFinal()));
    QCOMPARE(alm("01", "A1", "AlmSAct"), 42.0);
    QCOMPARE(num("SELECT COUNT(*) FROM Clientes WHERE CliCod = 'CZ'"), 0.0);  // no placeholder kept
    // The list of problems is also as it was before, so the user is not told of placeholders that
    // do not exist.
    QVERIFY(ProblemasUsuario().isEmpty());
    QCOMPARE(num("SELECT COUNT(*) FROM Histo"), 20.0);
}

void TestRecuperacion::usoExclusivo() {
    EmpresaPrueba e;
    ScriptedMsgBox cajas;
    const QString ruta = ses().RutaBaseEmpresa;
    {
        // Another workstation in the company: refused at the start.
        dao::Database otra = dao::Database::open(ruta, false, false, db::ConexionEmpresa());
        // While the other connection is open the exclusive use is refused with a message, and the
        // session's own database must still be open afterwards. The closing brace ends that
        // connection, which lets the next attempt succeed.
        ProcesoLargo p;
        QVERIFY(!p.tomaExclusiva());
        QVERIFY(cajas.contains("No debe haber ningún usuario utilizando esta empresa"));
        QVERIFY(ses().dbEmpresa.isOpen());
    }
    ProcesoLargo p;
    QVERIFY(p.tomaExclusiva());
    // During the run nobody else gets in...
    try {
        dao::Database::open(ruta, false, false, db::ConexionEmpresa());
        QFAIL("another workstation opened the company during the run");
    } catch (const dao::DaoError& err) {
        // The second opening must fail for this very reason; another error number would mean that
        // it was stopped by something else.
        QCOMPARE(err.number(), int(dao::err::HeldExclusively));
    }
    // ...also after the repair's close and reopening.
    QVERIFY(ReparayCompacta(p));
    QVERIFY(dao::Workspace::isHeldExclusively(ruta));
    // The repair closes the company's database, so the session's table recordsets have to be
    // opened again before anyone uses them.
    QVERIFY(ses().rsClientes.isOpen());
    p.liberaExclusiva();
    QVERIFY(!dao::Workspace::isHeldExclusively(ruta));
    // The same call that was refused during the run now succeeds, which shows that the release
    // reached the file and not just the process object.
    dao::Database otra = dao::Database::open(ruta, false, false, db::ConexionEmpresa());
    QVERIFY(otra.isOpen());
}

void TestRecuperacion::copiasEmpaquetadas() {
    EmpresaPrueba e;
    e.cliente("C1", "UNO");
    ProcesoLargo p;
    QVERIFY(p.tomaExclusiva());
    QString error;
    QVERIFY2(EmpaquetaEmpresa(&error), qPrintable(error));
    const QString zip = e.carpetaEmpresa() + "/PRUEBA.zip";
    QVERIFY(QFile::exists(zip));
    // The archive must hold the company's database and nothing else from its folder.
    QCOMPARE(os::contenidoArchivo(zip).ficheros, QStringList({"gesvornw.mdb"}));
    // Each part is padded to two digits, so 9:07:02 gives 09-07-02 and names with this stamp sort
    // by date.
    QCOMPARE(SelloFecha(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))), QString("2024-03-05-09-07-02"));
    // A fixed moment gives a name known beforehand. The function returns the bare name, so the
    // folder has to be put before it when looking for the file.
    const QString nombre = EmpaquetaCopiaFechada(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)), &error);
    QCOMPARE(nombre, QString("PRUEBA_2024-03-05-09-07-02.zip"));
    QVERIFY(QFile::exists(e.carpetaEmpresa() + "/" + nombre));
    // No working folder left behind.
    QCOMPARE(QDir(e.carpetaEmpresa()).entryList({".empaquetado-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
    p.liberaExclusiva();
}

void TestRecuperacion::reparaYCompacta() {
    EmpresaPrueba e;
    e.articulo("A1", "TORNILLO", 2);
    // Working rows of several kinds, some under another user's code. The repair must remove them
    // whoever they belong to.
    e.fila("Almacen", {{"AlmCod", "@REGUL"}, {"AlmArt", "A1"}});
    e.fila("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "A1"}});
    e.fila("CabAux", {{"AuxUsu", "OTRO"}});
    e.fila("EtiArt", {{"EtiUsu", "OTRO"}, {"EtiPro", "X"}, {"EtiAlm", "01"}, {"EtiRef", "A1"},
                      {"EtiCli", " "}, {"EtiMat", " "}});
    // A file left under the name NewGes.mdb must not stop the compaction, and it must be gone at
    // the end.
    QFile basura(e.carpetaEmpresa() + "/NewGes.mdb");
    QVERIFY(basura.open(QIODevice::WriteOnly));
    basura.write("restos de una compactación fallida");
    basura.close();
    ProcesoLargo p;
    QVERIFY(p.tomaExclusiva());
    QVERIFY(ReparayCompacta(p));
    // Of the three stock rows of A1, the two under @REGUL and @CONJU go, and the ordinary one that
    // came with the article stays.
    QCOMPARE(num("SELECT COUNT(*) FROM Almacen WHERE AlmArt = 'A1'"), 1.0);
    QCOMPARE(num("SELECT COUNT(*) FROM CabAux"), 0.0);
    QCOMPARE(num("SELECT COUNT(*) FROM EtiArt"), 0.0);
    QVERIFY(!QFile::exists(e.carpetaEmpresa() + "/NewGes.mdb"));
    QVERIFY(ses().rsAlmacen.isOpen());
    p.liberaExclusiva();
}

// The application object has to exist before the tests run. The value returned is the number of
// failed tests, so 0 tells the caller that every test passed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestRecuperacion t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_recuperacion.moc"
