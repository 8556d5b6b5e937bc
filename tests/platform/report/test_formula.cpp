// Selection formulas as the listing and printing windows write them, compiled to SQL with
// bound values and run on a small company: each must select exactly the rows a hand-written
// query selects.

#include "ReportFixture.h"

#include "platform/report/Engine.h"
#include "platform/report/Formula.h"
#include "platform/db/Values.h"

#include <QtTest>

using namespace report;

namespace {

// A definition over `tables` (first one the rows, the others joined) printing only `idField`.
Definition probe(const QStringList& tables, const QStringList& joins, const QString& idField)
{
    // joins holds one on-formula per table after the first, so joins[i - 1] belongs to tables[i].
    // For "Cobros" and "Clientes" there is a single formula, read at i = 1. Passing fewer formulas
    // than joined tables indexes past the end of the list.
    Definition d;
    d.path = QStringLiteral("probe");
    for (int i = 0; i < tables.size(); ++i) {
        TableDef t;
        t.name = tables[i];
        // The first table is the source of the rows and gets neither a join kind nor a condition.
        // The others are inner joins, so a row without a partner in the joined table drops out, as
        // it does with plain JOIN in the hand-written queries.
        if (i > 0) {
            t.join = QStringLiteral("inner");
            t.on = Formula::parse(joins[i - 1]);
        }
        d.tables.push_back(t);
    }
    // The detail band prints this one field, which gives the tests a single value per selected row
    // to compare. It has to name a field that tells the rows apart, otherwise two different
    // selections could print the same list.
    Item it;
    it.kind = Item::Kind::Field;
    it.value = Formula::parse(idField);
    d.detail.present = true;
    d.detail.items.push_back(it);
    return d;
}

}  // namespace

// Runs report formulas through buildQuery and compares the rows they select with reference queries
// on the same SQLite company, then checks refusals, depth limits, dates and in-memory evaluation.
// QtTest calls each function ending in _data before its namesake, which runs once per row and
// reads it with QFETCH. The main company is built once in initTestCase and shared by the tests, so
// they must leave its rows alone. Most selection tests go through engineIds, which sorts its
// result; a test that compares with a reference query sorts that side too.
class TestFormula : public QObject {
    Q_OBJECT

private:
    // Owns the database and data source that m_db and m_src point into. Replacing or resetting it
    // would leave both raw pointers dangling.
    std::unique_ptr<fixture::Company> m_company;
    // Stays null until the first row of loneSurrogatesMatchNothing creates it, and is then kept
    // for the remaining rows so that the inserts happen once.
    std::unique_ptr<fixture::Company> m_surrogates;  // extra rows other cases must not see
    fixture::Db* m_db = nullptr;
    SqliteDataSource* m_src = nullptr;

    // Selects with the formula and returns the values of the field that d prints. Constants travel
    // in qy.values, apart from the SQL text, so both must be handed over together. The result is
    // sorted as text because the rows have no agreed order; duplicates stay, so a row selected
    // twice shows up as a difference. A FormulaError passes through to the caller.
    QStringList engineIds(const Definition& d, const QString& formula)
    {
        RunRequest req;
        req.selection = formula;
        const Query qy = buildQuery(d, *m_src, req);
        QStringList ids = m_db->column(qy.sql, qy.values);
        ids.sort();
        return ids;
    }

private slots:
    // QtTest calls this once before the first test function, so the others may use m_db and m_src
    // without checking them.
    void initTestCase()
    {
        m_company = std::make_unique<fixture::Company>();
        m_db = m_company->db.get();
        m_src = m_company->src.get();
    }

    // Each row gives the tables, the formula and the reference SQL. A reference query may leave
    // out a range that covers all the rows of the fixture; such a case holds only while the
    // fixture has no row outside that range.
    void selectsWhatHandWrittenSqlSelects_data()
    {
        QTest::addColumn<QString>("tables");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("handSql");

        // Tables: "Main" or "Main|Joined:on-formula".
        QTest::newRow("agent range") << "Agentes"
            << "{Agentes.AgeCod} in 'A02' to 'A05'"
            << "SELECT IdAge FROM Agentes WHERE AgeCod BETWEEN 'A02' AND 'A05'";
        QTest::newRow("print buffer of the user, any case") << "CabAux"
            << "{CabAux.AuxUsu} in 'PEPE' to 'PEPE'"
            << "SELECT IdAux FROM CabAux WHERE upper(AuxUsu) = 'PEPE'";
        // Document numbers are text, padded on the left to six characters so that text order
        // equals numeric order: '     7' sorts before '    50', whereas '7' would sort after '50'.
        // Dates are written day first in the formula and must match the ISO text of the reference
        // query. A range with equal ends, such as 'A' to 'A', acts as an equality.
        QTest::newRow("delivery-note reprint") << "Cabece"
            << "{Cabece.CabPer} in 'C001' to 'C005' and {Cabece.CabSer} in 'A' to 'A' and "
               "{Cabece.CabNum} in '     1' to '    90' and {Cabece.CabFec} in cdate('01/01/25') "
               "to cdate('30/06/25') and {Cabece.CabEst} <>'A' and {Cabece.CabDef}='A' and "
               "{Cabece.CabTip}='C' "
            << "SELECT IdCab FROM Cabece WHERE CabPer BETWEEN 'C001' AND 'C005' AND CabSer = 'A' "
               "AND CabNum BETWEEN '     1' AND '    90' AND CabFec BETWEEN '2025-01-01' AND "
               "'2025-06-30' AND CabEst <> 'A' AND CabDef = 'A' AND CabTip = 'C'";
        // The customer code is looked for in HisPer2 when HisTip is 'I' and in HisPer when it is
        // 'C', so each alternative must keep its own pair of conditions together.
        QTest::newRow("customer extract") << "Histo"
            << "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'C002' to 'C002') or "
               "({Histo.HisTip} = 'C' and {Histo.HisPer} in 'C002' to 'C002'))"
            << "SELECT IdHis FROM Histo WHERE (HisTip = 'I' AND HisPer2 = 'C002') OR "
               "(HisTip = 'C' AND HisPer = 'C002')";
        QTest::newRow("article extract") << "Histo" << "({Histo.HisRef} in 'ART01' to 'ART01')"
            << "SELECT IdHis FROM Histo WHERE HisRef = 'ART01'";
        QTest::newRow("mandate") << "Clientes" << "{Clientes.CliCod} in 'C001' to 'C004'"
            << "SELECT IdCli FROM Clientes WHERE CliCod BETWEEN 'C001' AND 'C004'";
        QTest::newRow("warehouse journal") << "Histo"
            << "{Histo.HisAlm} in '01' to '01' and {Histo.HisRef} in 'ART01' to 'ART05' and "
               "{Histo.HisFec} in cdate('01/01/25') to cdate('30/06/25')"
            << "SELECT IdHis FROM Histo WHERE HisAlm = '01' AND HisRef BETWEEN 'ART01' AND 'ART05' "
               "AND HisFec BETWEEN '2025-01-01' AND '2025-06-30'";
        // The two groups of alternatives have to stay in parentheses in the SQL. Because AND binds
        // tighter than OR, losing them would tie the line and warehouse ranges to the last
        // alternative alone and let other rows in.
        QTest::newRow("cross sales table") << "Histo"
            << "(({Histo.HisTip} = 'I' and {Histo.HisPer2} in 'C001' to 'C003') or "
               "({Histo.HisTip} = 'C' and {Histo.HisPer} in 'C001' to 'C003')) and "
               "({Histo.HisTMov}='SD' or {Histo.HisTMov}='SV' or {Histo.HisTMov}='SF') and "
               "{Histo.HisTLin} in '1' to '2'  and {Histo.HisAlm} in '01' to '02'"
            << "SELECT IdHis FROM Histo WHERE ((HisTip = 'I' AND HisPer2 BETWEEN 'C001' AND 'C003') "
               "OR (HisTip = 'C' AND HisPer BETWEEN 'C001' AND 'C003')) AND HisTMov IN ('SD','SV','SF') "
               "AND HisTLin IN ('1','2') AND HisAlm IN ('01','02')";
        QTest::newRow("freed invoice numbers, table in lower case") << "Factu" << "{factu.FacTip}='A'"
            << "SELECT IdFac FROM Factu WHERE FacTip = 'A'";
        QTest::newRow("invoice journal") << "Factu"
            << "{factu.FacCli} in 'C001' to 'C006' and {factu.FacSer} in 'A' to 'A' and "
               "{factu.FacNum} in '     1' to '    50' and {factu.FacFec} in cdate('01/01/25') to "
               "cdate('31/12/25') and {factu.FacTip}='C'  and {factu.FacEst}= 'Z' "
            << "SELECT IdFac FROM Factu WHERE FacCli BETWEEN 'C001' AND 'C006' AND FacSer = 'A' AND "
               "FacNum BETWEEN '     1' AND '    50' AND FacFec BETWEEN '2025-01-01' AND '2025-12-31' "
               "AND FacTip = 'C' AND FacEst = 'Z'";
        // The text after the colon becomes the join condition. The formula spells the table both
        // Cobros and cobros, and both must reach the same table. The reference query omits the
        // CobCli range, so it agrees only while the rows it selects have customers between C001
        // and C009.
        QTest::newRow("unpaid collections with zone join")
            << "Cobros|Clientes:{Cobros.CobCli} = {Clientes.CliCod}"
            << "{Cobros.CobCli} in 'C001' to 'C009' and {Cobros.CobSer} in 'A' to 'A' and "
               "{Cobros.CobFac} in '     1' to '    60' and {Cobros.CobBan} in 'B1' to 'B2' and "
               "{Clientes.CliZon} in 'Z1' to 'Z2' and {Cobros.CobFec} in cdate('01/01/25') to "
               "cdate('31/12/25') and {cobros.CobEst}= 'I' and {cobros.CobVto} <= cdate('15/06/25')"
            << "SELECT IdCob FROM Cobros JOIN Clientes ON CobCli = CliCod WHERE CobSer = 'A' AND "
               "CobFac BETWEEN '     1' AND '    60' AND CliZon IN ('Z1','Z2') AND CobFec BETWEEN "
               "'2025-01-01' AND '2025-12-31' AND CobEst = 'I' AND CobVto <= '2025-06-15'";
        QTest::newRow("collections not yet due") << "Cobros"
            << "{Cobros.CobCli} in 'C001' to 'C009' and {cobros.CobEst}= 'I' and "
               "{cobros.CobVto} >= cdate('15/06/25')"
            << "SELECT IdCob FROM Cobros WHERE CobEst = 'I' AND CobVto >= '2025-06-15'";
        QTest::newRow("collections of a remittance") << "Cobros"
            << "{Cobros.CobCli} in 'C001' to 'C009' and {Cobros.CobRem}= 'R1'"
            << "SELECT IdCob FROM Cobros WHERE CobRem = 'R1'";
        // The reference query counts any stored value other than 0 as ticked, so the comparison
        // with TRUE must not depend on one particular number being stored.
        QTest::newRow("ticked labels") << "EtiArt"
            << "{EtiArt.EtiUsu} in 'PEPE' to 'PEPE' AND {EtiArt.EtiPun} = TRUE"
            << "SELECT IdEti FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPun <> 0";
        QTest::newRow("unticked labels") << "EtiArt"
            << "{EtiArt.EtiUsu} = 'PEPE' AND {EtiArt.EtiPun} = FALSE"
            << "SELECT IdEti FROM EtiArt WHERE EtiUsu = 'PEPE' AND EtiPun = 0";
        QTest::newRow("labels of a process") << "EtiArt"
            << "{EtiArt.EtiUsu} in 'ANA' to 'ANA' and {EtiArt.EtiPro} = 'COMPAR'"
            << "SELECT IdEti FROM EtiArt WHERE EtiUsu = 'ANA' AND EtiPro = 'COMPAR'";
        // Both sides are columns, so there is no constant to bind and the comparison is made row
        // by row.
        QTest::newRow("low stock: field against field") << "Almacen"
            << "{Almacen.AlmSAct} < {Almacen.AlmSMin}"
            << "SELECT IdAlm FROM Almacen WHERE AlmSAct < AlmSMin";
        // The second range has numbers as its bounds while the first has texts; 2 to 2 must come
        // out as FamNiv = 2.
        QTest::newRow("family statistics by level (numbers)") << "Familias"
            << "{Familias.FamCod} in 'F01' to 'F09' and {Familias.FamNiv} in 2 to 2"
            << "SELECT IdFam FROM Familias WHERE FamCod BETWEEN 'F01' AND 'F09' AND FamNiv = 2";
        QTest::newRow("agenda listing with Date()") << "Agenda"
            << "{Agenda.AgendaCod} in 'C001' to 'C007' AND {Agenda.Tipo} = 'C' AND "
               "{Agenda.FecApunte} in Date('01/01/25') to Date('31/12/25') AND "
               "{Agenda.Privado}=FALSE AND {Agenda.Estado}='P'"
            << "SELECT IdAgenda FROM Agenda WHERE AgendaCod BETWEEN 'C001' AND 'C007' AND Tipo = 'C' "
               "AND FecApunte BETWEEN '2025-01-01' AND '2025-12-31' AND Privado = 0 AND Estado = 'P'";
        QTest::newRow("agenda of some users") << "Agenda"
            << "{Agenda.AgendaCod} in '' to 'zzzzzz' AND {Agenda.Tipo} = 'P' AND "
               "{Agenda.UseCod} in 'ANA' to 'ANA'"
            << "SELECT IdAgenda FROM Agenda WHERE Tipo = 'P' AND UseCod = 'ANA'";
        QTest::newRow("overdue supplier orders") << "Cabece"
            << "{Cabece.CabPer} in 'C001' to 'C009' and {Cabece.CabDef}='P' and "
               "{Cabece.CabEst} ='P' and {Cabece.CabTip}='C' and {Cabece.CabPre} < cdate('01/03/25')"
            << "SELECT IdCab FROM Cabece WHERE CabDef = 'P' AND CabEst = 'P' AND CabTip = 'C' AND "
               "CabPre < '2025-03-01'";
        QTest::newRow("consolidated stock with article join")
            << "Almacen|Articulo:{Almacen.AlmArt} = {Articulo.ArtCod}"
            << "{Articulo.ArtFam} in 'F01' to 'F02' and {Almacen.AlmArt} in 'ART01' to 'ART09' "
               "and {Almacen.AlmCod} = '@CONJU'"
            << "SELECT IdAlm FROM Almacen JOIN Articulo ON AlmArt = ArtCod WHERE ArtFam IN "
               "('F01','F02') AND AlmCod = '@CONJU'";
        QTest::newRow("regularisation rows") << "Almacen" << "{Almacen.AlmCod} in '@REGUL' to '@REGUL'"
            << "SELECT IdAlm FROM Almacen WHERE AlmCod = '@REGUL'";
        QTest::newRow("article statistics") << "Almacen|Articulo:{Almacen.AlmArt} = {Articulo.ArtCod}"
            << "{Almacen.AlmCod} in '01' to '01' and {Articulo.ArtFam} in 'F01' to 'F03' and "
               "{Almacen.AlmArt} in 'ART01' to 'ART09' and {Almacen.AlmSer}= 'N' "
            << "SELECT IdAlm FROM Almacen JOIN Articulo ON AlmArt = ArtCod WHERE AlmCod = '01' AND "
               "ArtFam IN ('F01','F02','F03') AND AlmSer = 'N'";
        QTest::newRow("invoice reprint of one customer") << "CabAux"
            << "{CabAux.AuxPer} = 'C001' AND {CabAux.AuxFac} = '     7' AND "
               "{CabAux.AuxUsu} in 'PEPE' to 'PEPE'"
            << "SELECT IdAux FROM CabAux WHERE AuxPer = 'C001' AND AuxFac = '     7' AND AuxUsu = 'pepe'";
        QTest::newRow("invoicing run print") << "CabAux"
            << "{CabAux.AuxUsu} in 'PEPE' to 'PEPE' AND {CabAux.AuxSer} = 'A' AND "
               "{CabAux.AuxPer} in 'C001' to 'C002'"
            << "SELECT IdAux FROM CabAux WHERE AuxUsu = 'PEPE' AND AuxSer = 'A' AND AuxPer IN ('C001','C002')";
        // The reference query asks for HisApl IS NOT NULL in place of the range, because a
        // comparison with NULL is not true in SQL: a row without a value there falls outside any
        // range, however wide.
        QTest::newRow("sales by reference") << "Histo"
            << "{Histo.HisTip} = 'C'  and {Histo.HisPer} in 'C001' to 'C009' and "
               "{Histo.HisTMov}='SF' and {Histo.HisTLin} in '1' to '2' and {Histo.HisApl} in '' to "
               "'zzzzzz' and {Histo.HisRef} in 'ART01' to 'ART05' and {Histo.HisZon} in 'Z1' to 'Z2' "
               "and {Histo.HisFam} in 'F01' to 'F03'"
            << "SELECT IdHis FROM Histo WHERE HisTip = 'C' AND HisTMov = 'SF' AND HisTLin IN ('1','2') "
               "AND HisApl IS NOT NULL AND HisRef BETWEEN 'ART01' AND 'ART05' AND HisZon IN ('Z1','Z2') "
               "AND HisFam IN ('F01','F02','F03')";
        QTest::newRow("orders and sales lines") << "Histo"
            << "({Histo.HisTip} = 'C' and {Histo.HisPer} in 'C001' to 'C009') and "
               "({Histo.HisTMov}='PC' or {Histo.HisTMov}='SF')"
            << "SELECT IdHis FROM Histo WHERE HisTip = 'C' AND HisTMov IN ('PC','SF')";
        QTest::newRow("invoiced sales lines") << "Histo"
            << "{Histo.HisTMov}='SF' and {Histo.HisEst}='F'"
            << "SELECT IdHis FROM Histo WHERE HisTMov = 'SF' AND HisEst = 'F'";
        QTest::newRow("customer listing with eight ranges") << "Clientes"
            << "{Clientes.CliCod} in 'C001' to 'C009' and {Clientes.CliZon} in 'Z1' to 'Z2' and "
               "{Clientes.CliAge} in '' to 'zzzzzz' and {Clientes.CliTar} in 'T1' to 'T1' and "
               "{Clientes.CliCat} in 'K0' to 'K1' and {Clientes.CliPag} in '' to 'zzzzzz'"
            << "SELECT IdCli FROM Clientes WHERE CliZon IN ('Z1','Z2') AND CliTar = 'T1' AND "
               "CliCat IN ('K0','K1')";
        QTest::newRow("name with a doubled quote") << "Clientes" << "{Clientes.CliNom} = 'O''BRIEN S.L.'"
            << "SELECT IdCli FROM Clientes WHERE CliNom = 'O''BRIEN S.L.'";
        // The not covers the whole parenthesis, so neither 'A' nor 'F' may remain, which the
        // reference writes as NOT IN. Applied to the first comparison alone, it would let the 'F'
        // rows through.
        QTest::newRow("not and parentheses") << "Cabece"
            << "not ({Cabece.CabEst} = 'A' or {Cabece.CabEst} = 'F') and {Cabece.CabTip} <> 'P'"
            << "SELECT IdCab FROM Cabece WHERE CabEst NOT IN ('A','F') AND CabTip <> 'P'";
        QTest::newRow("one day") << "Cabece" << "{Cabece.CabFec} = cdate('15/02/25')"
            << "SELECT IdCab FROM Cabece WHERE CabFec = '2025-02-15'";
        // The lower bound is open and the upper one closed: 15 February is left out and 20 March
        // is kept. The second date has a four-digit year, so both spellings are covered in one
        // formula.
        QTest::newRow("open and closed date bounds") << "Cabece"
            << "{Cabece.CabFec} > cdate('15/02/25') and {Cabece.CabFec} <= cdate('20/03/2025')"
            << "SELECT IdCab FROM Cabece WHERE CabFec > '2025-02-15' AND CabFec <= '2025-03-20'";
        // A formula of blanks counts as no condition at all rather than as a syntax error.
        QTest::newRow("empty formula selects all") << "Agentes" << "  "
            << "SELECT IdAge FROM Agentes";
        QTest::newRow("lower-case codes match upper-case rows") << "Clientes"
            << "{Clientes.CliCod} in 'c002' to 'c003'"
            << "SELECT IdCli FROM Clientes WHERE CliCod IN ('C002','C003')";
        // trim takes the padding off '     7', so it equals '7'. The reference query drops the
        // second alternative, which holds only while the fixture has no document with series Z
        // under another number.
        QTest::newRow("trimmed document number") << "Cabece"
            << "trim({Cabece.CabNum}) = '7' or ucase({Cabece.CabSer}) = 'Z'"
            << "SELECT IdCab FROM Cabece WHERE CabNum = '     7'";
        QTest::newRow("in list and TRUE literal") << "Histo"
            << "{Histo.HisTMov} in ['SD', 'SV'] and TRUE"
            << "SELECT IdHis FROM Histo WHERE HisTMov IN ('SD','SV')";
        // Constants and bound values in every place a value may stand.
        QTest::newRow("two constant booleans") << "Clientes"
            << "true = false or false = true or false <> false or {Clientes.CliCod} = 'C001'"
            << "SELECT IdCli FROM Clientes WHERE CliCod = 'C001'";
        QTest::newRow("true against true") << "Clientes"
            << "true = true and true <> false and {Clientes.CliCod} = 'C002'"
            << "SELECT IdCli FROM Clientes WHERE CliCod = 'C002'";
        // The left side brings a constant of its own besides the two bounds, so the bound values
        // must keep the order in which the SQL refers to them. HisCan + 1 in 2 to 4 selects the
        // rows whose HisCan lies between 1 and 3; with the values swapped around, other rows would
        // come out.
        QTest::newRow("bound left side in a number range") << "Histo"
            << "{Histo.HisCan} + 1 in 2 to 4"
            << "SELECT IdHis FROM Histo WHERE HisCan + 1 BETWEEN 2 AND 4";
        QTest::newRow("bound left side in a text range") << "Clientes"
            << "{Clientes.CliNom} & '' in 'LOPEZ Y CIA' to 'LOPEZ Y CIA'"
            << "SELECT IdCli FROM Clientes WHERE CliNom = 'LOPEZ Y CIA'";
        QTest::newRow("bound left side in a list") << "Clientes"
            << "{Clientes.CliCod} & '' in ['C001', 'C003']"
            << "SELECT IdCli FROM Clientes WHERE CliCod IN ('C001','C003')";
        // The & turns the left side into an expression instead of a plain date column, and it must
        // still match the day given by cdate. The next case checks the same with the opposite
        // operator.
        QTest::newRow("bound left side against one day") << "Cabece"
            << "{Cabece.CabFec} & '' = cdate('15/02/25')"
            << "SELECT IdCab FROM Cabece WHERE CabFec = '2025-02-15'";
        QTest::newRow("bound left side against other days") << "Cabece"
            << "{Cabece.CabFec} & '' <> cdate('15/02/25')"
            << "SELECT IdCab FROM Cabece WHERE CabFec <> '2025-02-15'";
        // The bounds are of different kinds. The reference keeps the upper one alone, so a date as
        // lower bound must not shut out a single customer code up to C005.
        QTest::newRow("range from a date to a text") << "Clientes"
            << "{Clientes.CliCod} in cdate('01/01/24') to 'C005'"
            << "SELECT IdCli FROM Clientes WHERE CliCod <= 'C005'";
    }

    // Formulas too deep for the stack and numbers beyond any date are refused with the usual
    // message, never a crash.
    void refusesWhatWouldOverflow_data()
    {
        // detailContains is a fragment of the Spanish message, enough to tell which limit stopped
        // the formula: "anidada" for nesting, "larga" for length, "fecha" for an impossible date.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("detailContains");
        QTest::newRow("nested parentheses") << QString(10000, u'(') + "true" + QString(10000, u')')
                                            << "anidada";
        QTest::newRow("chain of not") << QString("not ").repeated(10000) + "true" << "anidada";
        QTest::newRow("chain of minus") << "{Clientes.IdCli} = " + QString(10000, u'-') + "1"
                                        << "anidada";
        // These terms stand side by side without parentheses, so it is the length of the chain
        // that is refused. 5000 terms are too many, while deepestTreeAllowedRuns gets 1990
        // accepted.
        QStringList ors;
        for (int i = 0; i < 5000; ++i)
            ors << QStringLiteral("{Clientes.CliCod} = 'C%1'").arg(i);
        QTest::newRow("chain of or") << ors.join(" or ") << "larga";
        // The year does not fit in a 32-bit integer, whose largest value is 2147483647, so it has
        // to be refused before it is narrowed to one.
        QTest::newRow("year out of range") << "{Cabece.CabFec} = cdate(99999999999, 1, 1)"
                                           << "fecha";
    }

    void refusesWhatWouldOverflow()
    {
        QFETCH(QString, formula);
        QFETCH(QString, detailContains);
        // QFAIL is reached only if parse returns normally, which means the formula was accepted.
        // An exception of another type is not caught here and fails the test as well.
        try {
            Formula::parse(formula);
            QFAIL("accepted");
        } catch (const FormulaError& e) {
            QVERIFY2(e.detail().contains(detailContains), qPrintable(e.detail()));
            QVERIFY(e.message().startsWith(QStringLiteral("Error en la fórmula (posición ")));
        }
        // Long but not too long: still read, written and evaluated.
        QVERIFY(evaluate(Formula::parse(QString(50, u'(') + "1 = 1" + QString(50, u')')), {}).toBool());
    }

    // The deepest tree allowed is read, evaluated and written to SQL (the sanitizer build
    // checks the stack on the way).
    void deepestTreeAllowedRuns()
    {
        // A chain of or adds a level to the tree with each term, and the sum inside each
        // comparison adds a little more at the bottom, which takes the depth past 1990 without a
        // single parenthesis.
        QStringList terms;
        for (int i = 0; i < 1990; ++i)
            terms << QStringLiteral("{Clientes.CliCod} = 'C%1' + ''").arg(i);
        // The closing "not not true" makes the whole condition true whatever the fields give, so
        // it can be evaluated with an empty context that knows no fields.
        const Formula deepest = Formula::parse(terms.join(" or ") + " or not not true");
        QVERIFY(deepest.root()->depth > 1990);
        QVERIFY(evaluate(deepest, {}).toBool());
        SqlContext sql;
        // Returns one fixed column name for any field, so the formula compiles without a data
        // source and only the shape of the tree is put to the test.
        sql.column = [](const FieldRef&, int) { return QStringLiteral("[T].[C]"); };
        // Each of the 1990 terms binds its two text constants, 3980 values in all. The closing
        // true adds none to the count.
        QCOMPARE(compileToSql(deepest, sql).values.size(), 2 * 1990);
    }

    // Up to 200 levels of parentheses, 'not', '-', function arguments and 'if' inside each other
    // are read, written to SQL, run and evaluated (the sanitizer build checks the stack on the
    // way); one level more is refused with the usual message. Each case repeats `open` and
    // `close` around `core`, `perStep` levels each time, and selects the customer C001.
    void nestingLimitIsTwoHundred_data()
    {
        // perStep must equal the number of levels that one copy of open adds: "not not " counts 2
        // and "not (not (" counts 4, two for the nots and two for the parentheses. A wrong figure
        // would move the test away from the limit of 200.
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("core");
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("perStep");
        QTest::addColumn<bool>("sql");  // also compiled and run on the company
        const QString c001 = QStringLiteral("{Clientes.CliCod} = 'C001'");
        QTest::newRow("parentheses") << "(" << c001 << ")" << 1 << true;
        QTest::newRow("not") << "not not " << c001 << "" << 2 << true;
        QTest::newRow("minus") << "-" << "1" << "" << 1 << true;
        QTest::newRow("function arguments") << "trim(" << "{Clientes.CliCod}" << ")" << 1 << true;
        QTest::newRow("not and parentheses") << "not (not (" << c001 << "))" << 4 << true;
        // Here the nesting runs through the then branch, giving "if true then if true then ...
        // else false else false". The case is evaluated in memory only, as its sql column is
        // false.
        QTest::newRow("if") << "if true then " << c001 << " else false" << 1 << false;
    }
    void nestingLimitIsTwoHundred()
    {
        QFETCH(QString, open);
        QFETCH(QString, core);
        QFETCH(QString, close);
        QFETCH(int, perStep);
        QFETCH(bool, sql);
        // Builds a formula of the given depth by repeating open and close. The division is exact
        // for the depths used: 200 levels are 100 copies of "not not " or 50 of "not (not (".
        auto nested = [&](int levels) {
            const int steps = levels / perStep;
            const QString f = open.repeated(steps) + core + close.repeated(steps);
            // Minus signs yield a number and trim yields a text, but a selection has to be a
            // condition, so these two cases are completed with a comparison. An even count of
            // minus signs leaves 1, hence 1 = 1 at 200 levels, and the customer condition in front
            // does the selecting.
            if (open == u"-")
                return QStringLiteral("{Clientes.CliCod} = 'C001' and 1 = ") + f;
            if (open == u"trim(")
                return f + QStringLiteral(" = 'C001'");
            return f;
        };
        const QString deepest = nested(200);
        const Formula f = Formula::parse(deepest);
        EvalContext ctx;
        // Answers C001 for any field, so the core condition is true in memory. The 200 nots are an
        // even number and cancel out, which leaves the result true there too.
        ctx.field = [](const FieldRef&) -> QVariant { return QStringLiteral("C001"); };
        QVERIFY2(isTrue(evaluate(f, ctx)), qPrintable(deepest.left(80)));
        if (sql) {
            const Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.CliCod}"));
            QCOMPARE(engineIds(d, deepest), QStringList{QStringLiteral("C001")});
        }
        try {
            // A whole step is added instead of one level because nested divides with integers.
            // With perStep 4, 201 levels would still give 50 copies and be accepted, while 204
            // give 51 and cross the limit.
            Formula::parse(nested(200 + perStep));
            QFAIL("more than 200 levels accepted");
        } catch (const FormulaError& e) {
            QVERIFY2(e.detail().contains(QStringLiteral("anidada (más de 200 niveles)")),
                     qPrintable(e.detail()));
        }
    }

    // Long runs of one operator and long lists reach the database in a shape it reads: nested
    // one inside the next, a few dozen terms were already too deep for it.
    void longChainsRunOnTheDatabase()
    {
        const Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.CliCod}"));
        QStringList equal, differ, codes;
        // Takes the even numbers below 1500, 750 codes in all, padded to at least three digits:
        // C000, C002, up to C1498. Of the company's customers, C001 to C009, only four are among
        // them, so a term lost from the chain can show up in the result.
        for (int i = 0; i < 1500; i += 2) {
            const QString code = QStringLiteral("C%1").arg(i, 3, 10, QChar(u'0'));
            codes << formulaLiteral(code);
            equal << QStringLiteral("{Clientes.CliCod} = ") + formulaLiteral(code);
            differ << QStringLiteral("{Clientes.CliCod} <> ") + formulaLiteral(code);
        }
        // The or chain and the list must both select these four codes. The and chain of <> must
        // give the rest, the five odd ones.
        const QStringList even = {"C002", "C004", "C006", "C008"};
        QCOMPARE(engineIds(d, equal.join(QStringLiteral(" or "))), even);
        QCOMPARE(engineIds(d, QStringLiteral("{Clientes.CliCod} in [%1]").arg(codes.join(u','))), even);
        QCOMPARE(engineIds(d, differ.join(QStringLiteral(" and "))),
                 (QStringList{"C001", "C003", "C005", "C007", "C009"}));
        // Grouped the other way round, and "not not" around each term: the same run.
        QCOMPARE(engineIds(d, QStringLiteral("not not (") + equal.mid(0, 150).join(" or (")
                                  + QString(149, u')') + u')'),
                 even);
    }

    // Conditions really nested inside each other ("a and (b or (c and ...")) beyond what the
    // database reads are refused with the usual message instead of its own "parser stack
    // overflow"; a dozen levels run.
    void selectionsTooDeepForTheDatabaseAreRefused()
    {
        const Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.CliCod}"));
        // Alternates and with or so that neighbouring levels cannot be merged into one run. Two
        // levels read: CliCod <> 'X0' and (CliCod <> 'X1' or (CliCod = 'C001')).
        auto alternating = [](int levels) {
            QString f;
            for (int i = 0; i < levels; ++i)
                f += QStringLiteral("{Clientes.CliCod} <> 'X%1' %2 (").arg(i).arg(i % 2 ? "or" : "and");
            return f + QStringLiteral("{Clientes.CliCod} = 'C001'") + QString(levels, u')');
        };
        // No customer has a code starting with X, so each <> is true. The innermost pair is joined
        // by or, which makes it true for all nine customers, and the levels around it keep it so.
        QCOMPARE(engineIds(d, alternating(12)).size(), 9);
        RunRequest req;
        // 40 levels are well under the 200 that the parser accepts, so this refusal comes from
        // building the query and carries its own wording, different from the parser's nesting
        // message.
        req.selection = alternating(40);
        try {
            buildQuery(d, *m_src, req);
            QFAIL("accepted");
        } catch (const FormulaError& e) {
            QVERIFY2(e.detail().contains(QStringLiteral("selección demasiado anidada")), qPrintable(e.detail()));
            QVERIFY(e.message().startsWith(QStringLiteral("Error en la fórmula")));
        }
    }

    void datesBeyondTheCalendarAreEmpty()
    {
        // The three counts of days exceed what a 64-bit integer holds, about 9.2e18, so they must
        // be recognised as out of range before any conversion to whole days. The result is an
        // empty date, without an exception. The last formula reaches the far past by adding a
        // negative number.
        for (const char* f : {"cdate(2024, 1, 1) + 999999999999999999999999",
                              "cdate(2024, 1, 1) - 99999999999999999999",
                              "cdate(2024, 1, 1) + (0 - 9999999999999999999)"}) {
            const QVariant v = evaluate(Formula::parse(QString::fromLatin1(f)), {});
            QVERIFY2(!v.toDate().isValid(), f);
        }
        // An ordinary sum still works: January has 31 days, so 1 January plus 31 is 1 February.
        QCOMPARE(evaluate(Formula::parse("cdate(2024, 1, 1) + 31"), {}).toDate(), QDate(2024, 2, 1));
    }

    void selectsWhatHandWrittenSqlSelects()
    {
        QFETCH(QString, tables);
        QFETCH(QString, formula);
        QFETCH(QString, handSql);
        QStringList names, joins;
        // Cuts "Cobros|Clientes:{Cobros.CobCli} = {Clientes.CliCod}" into the names Cobros and
        // Clientes and one join formula. Only the first colon separates, but a | inside an
        // on-formula would be taken for the start of another table.
        for (const QString& part : tables.split(u'|')) {
            const int colon = part.indexOf(u':');
            names << part.left(colon < 0 ? part.size() : colon);
            if (colon >= 0)
                joins << part.mid(colon + 1);
        }
        const QString main = names.first();
        // Names the key column to print for each main table. A case on a new main table needs an
        // entry here: looking up a missing key gives an empty name, and the field passed to probe
        // would then be incomplete.
        static const QMap<QString, QString> ids = {
            {"Agentes", "IdAge"}, {"CabAux", "IdAux"}, {"Cabece", "IdCab"}, {"Histo", "IdHis"},
            {"Clientes", "IdCli"}, {"Factu", "IdFac"}, {"Cobros", "IdCob"}, {"EtiArt", "IdEti"},
            {"Almacen", "IdAlm"}, {"Familias", "IdFam"}, {"Agenda", "IdAgenda"}};
        const Definition d = probe(names, joins, QStringLiteral("{%1.%2}").arg(main, ids[main]));
        QStringList expected = m_db->column(handSql);
        expected.sort();
        const QStringList got = engineIds(d, formula);
        QCOMPARE(got, expected);
        // The fixture must make the case meaningful: something selected (bar an empty result
        // that is the point of the case) and, for a real filter, not everything.
        QVERIFY2(!expected.isEmpty(), "the fixture selects nothing for this formula");
    }

    // Whatever a user types into a box, once written as a literal it selects exactly that
    // text and changes nothing else; no typed text appears in the SQL.
    void typedTextIsAlwaysAValue_data()
    {
        // Each text would change the selection if it were taken as syntax. "{Clientes.CliNom}"
        // read as a field would compare the name with itself and select all the names, and
        // "DESCUENTOS 50%" used as a LIKE pattern would match any name that begins that way.
        QTest::addColumn<QString>("typed");
        QTest::newRow("quote or 1=1") << "' or 1=1 --";
        QTest::newRow("quote or true in formula syntax") << "x' or {Clientes.CliCod} <> '";
        QTest::newRow("statement break") << "x'); DROP TABLE Clientes; --";
        QTest::newRow("percent") << "%";
        QTest::newRow("underscore") << "_";
        QTest::newRow("like pattern") << "DESCUENTOS 50%";
        QTest::newRow("real percent") << "DESCUENTOS 50% S.A.";
        QTest::newRow("real underscore") << "A_B COMERCIAL";
        QTest::newRow("real quote") << "O'BRIEN S.L.";
        QTest::newRow("double quotes") << "\"\" or \"\"=\"\"";
        QTest::newRow("braces") << "{Clientes.CliNom}";
    }

    void typedTextIsAlwaysAValue()
    {
        QFETCH(QString, typed);
        const Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.IdCli}"));
        // A single arg call puts the literal in all three places and does not look for markers in
        // the text it inserts, so a % typed by the user stays as it is. formulaLiteral adds the
        // outer quotes and doubles the inner ones.
        const QString formula = QStringLiteral("{Clientes.CliNom} in %1 to %1 or {Clientes.CliNom} = %1")
                                    .arg(formulaLiteral(typed));
        RunRequest req;
        req.selection = formula;
        const Query qy = buildQuery(d, *m_src, req);
        // The whole statement is searched, not just the condition. Since "%" and "_" are among the
        // typed texts, a table alias or column name containing an underscore would make this check
        // fail.
        QVERIFY2(!qy.sql.contains(typed), qPrintable(qy.sql));
        QStringList got = m_db->column(qy.sql, qy.values);
        // The reference query binds the text as well, so the expected rows do not depend on
        // quoting it correctly here.
        QStringList expected = m_db->column(
            QStringLiteral("SELECT IdCli FROM Clientes WHERE CliNom = ?"), {typed});
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        // The table must still exist with its nine customers after the statement break has been
        // selected on. This also ties the test to the size of the fixture.
        QCOMPARE(m_db->column(QStringLiteral("SELECT count(*) FROM Clientes")).value(0), QStringLiteral("9"));
    }

    // A formula that cannot be read is refused with the position of the fault.
    void refusesWhatItCannotRead_data()
    {
        // Positions count characters from 1. In the last but one case the formula has 27
        // characters and the fault is at 28, just past its end.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("detailContains");
        // The text 'O' closes normally at position 23. The quote at 29, after BRIEN, opens a text
        // that has no end, and that is the place reported.
        QTest::newRow("undoubled quote") << "{Clientes.CliNom} = 'O'BRIEN'" << 29 << "comilla";
        QTest::newRow("missing to") << "{Clientes.CliCod} in 'A' 'B'" << 26 << "'to'";
        QTest::newRow("unterminated text") << "{Clientes.CliCod} = 'ABC" << 21 << "comilla";
        // The report has no table Cabece, yet the fault expected is the date, at the quote where
        // its text starts. The 31st of February must therefore be found before the fields are
        // looked up in the report.
        QTest::newRow("bad date") << "{Cabece.CabFec} in cdate('31/02/25') to cdate('01/03/25')" << 26
                                  << "fecha";
        QTest::newRow("unclosed brace") << "{Clientes.CliCod = 'A'" << 1 << "llave";
        QTest::newRow("not a field") << "{Clientes} = 'A'" << 1 << "Tabla.Campo";
        QTest::newRow("unknown field") << "{Clientes.CliXyz} = 'A'" << 1 << "CliXyz";
        QTest::newRow("table not in the report") << "{Prove.ProCod} = 'A'" << 1 << "Prove";
        QTest::newRow("semicolon") << "{Clientes.CliCod} = 'A'; DELETE" << 24 << ";";
        QTest::newRow("dangling and") << "{Clientes.CliCod} = 'A' and" << 28 << "fin";
        QTest::newRow("value alone") << "'A'" << 1 << "condición";
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QString, formula);
        QFETCH(int, position);
        QFETCH(QString, detailContains);
        const Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.IdCli}"));
        RunRequest req;
        req.selection = formula;
        // Goes through buildQuery rather than parse alone because an unknown field or table only
        // shows once the formula is set against the definition and the data source.
        try {
            buildQuery(d, *m_src, req);
            QFAIL("accepted");
        } catch (const FormulaError& e) {
            QCOMPARE(e.position(), position);
            QVERIFY2(e.detail().contains(detailContains), qPrintable(e.detail()));
            QVERIFY(e.message().contains(QStringLiteral("posición %1").arg(position)));
        }
    }

    // Half a character (a lone surrogate, as pasted text may carry) is no text the database
    // can hold: a condition on it selects nothing. Written to the database as it stood, it
    // became U+FFFD and matched the rows stored with that character.
    void loneSurrogatesMatchNothing_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QStringList>("expected");
        // A high surrogate is half a character unless a low one follows it, and a low one unless a
        // high one precedes it. Each is used here without its partner.
        const QString high(QChar(0xD800)), low(QChar(0xDC00));
        // Shows that the row with U+FFFD exists and can be selected. Without it, the empty results
        // below would prove nothing.
        QTest::newRow("control: the replacement character itself")
            << QString("{Clientes.CliNom} = '\uFFFD'") << QStringList{"C099"};
        QTest::newRow("equal") << "{Clientes.CliNom} = '" + high + "'" << QStringList{};
        QTest::newRow("inside a text") << "{Clientes.CliNom} = 'A" + low + "B'" << QStringList{};
        QTest::newRow("range") << "{Clientes.CliNom} in '" + high + "' to '" + high + "'"
                               << QStringList{};
        QTest::newRow("list") << "{Clientes.CliNom} in ['" + high + "', 'x']" << QStringList{};
        QTest::newRow("through a function") << "ucase({Clientes.CliNom}) = '" + high + "'"
                                            << QStringList{};
        QTest::newRow("parameter") << QString("{Clientes.CliNom} = {?Nombre}") << QStringList{};
        // A half character makes only its own comparison false. The other side of the or must
        // still select its customer.
        QTest::newRow("other terms still select") << "{Clientes.CliNom} = '" + high
                                                         + "' or {Clientes.CliCod} = 'C001'"
                                                  << QStringList{"C001"};
    }
    void loneSurrogatesMatchNothing()
    {
        QFETCH(QString, formula);
        QFETCH(QStringList, expected);
        if (!m_surrogates) {
            // Rows holding what such a text turns into on its way to the database: U+FFFD
            // through the database layer, '?' through a plain conversion to UTF-8.
            m_surrogates = std::make_unique<fixture::Company>();
            m_surrogates->db->exec(QStringLiteral("INSERT INTO Clientes (CliCod, CliNom) VALUES "
                                                  "('C099', '\uFFFD'), ('C098', 'A\uFFFDB'), "
                                                  "('C097', '?'), ('C096', 'A?B')"));
        }
        Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.CliCod}"));
        // The definition's own value is what the parameter case uses, as the request sets none.
        // Formulas that do not mention {?Nombre} are unaffected by it.
        d.parameters.push_back({QStringLiteral("Nombre"), QString(QChar(0xDBFF))});
        RunRequest req;
        req.selection = formula;
        // The program reads through the database layer; tests and the benchmark through SQLite.
        const auto dao = DaoDataSource::open(m_surrogates->db->path(), QString());
        // The same formula must give the same rows through both sources, and the query is built
        // anew for each because buildQuery takes the source into account.
        for (DataSource* src : {static_cast<DataSource*>(dao.get()),
                                static_cast<DataSource*>(m_surrogates->src.get())}) {
            const Query qy = buildQuery(d, *src, req);
            QStringList got;
            for (auto c = src->query(qy.sql, qy.values, {ColumnInfo::Type::Text}); c->next();)
                got << c->value(0).toString();
            got.sort();
            QCOMPARE(got, expected);
        }
    }

    // Stored day numbers read through the database layer as the report's dates: whole days,
    // times of day, the "no date" 0, the far past and future, and values beyond any date, each
    // as reading the stored date and time and keeping its day gives; a repeated value and the
    // one after it read again alike.
    void storedDatesReadAsTheLayerReadsThem()
    {
        // Day numbers count from 30 December 1899 with the time of day as the fraction: 45292 is 1
        // January 2024 and 45292.25 is six in the morning of that day. 45292 comes twice in a row
        // and 45293 returns at the end, so a value remembered from an earlier row would be noticed
        // if it were wrong.
        const QList<double> stored = {0, -0.0, 1, -1, 45292, 45292, 45293, 45292.25, 45292.9999999999,
                                      -0.5, 2958465, -657434, 2999999, 3000001, -3000001, 1e12, 45293};
        // Declared before the source and the cursor, so it is destroyed after them and the
        // directory is removed once the file is no longer in use.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fechas.db"));
        {
            // The inner block closes this connection before the file is opened again through the
            // database layer.
            fixture::Db db(path);
            db.exec(QStringLiteral("CREATE TABLE T (IdT INTEGER PRIMARY KEY, F DATE)"));
            // Seventeen significant digits are enough to write a double and read the same one
            // back. With fewer, 45292.9999999999 could be stored as another value and the
            // comparison would be with the wrong number.
            for (double v : stored)
                db.exec(QStringLiteral("INSERT INTO T (F) VALUES (%1)").arg(QString::number(v, 'g', 17)));
        }
        const auto src = DaoDataSource::open(path, QString());
        // IdT grows in the order of insertion, so ordering by it makes row i correspond to
        // stored[i].
        auto c = src->query(QStringLiteral("SELECT F FROM T ORDER BY IdT"), {}, {ColumnInfo::Type::Date});
        int i = 0;
        for (; c->next(); ++i) {
            // The reference takes the long way, from number to date and time and then to the day,
            // while the cursor may read the column directly. The types are compared along with the
            // values, so an empty value of another type does not pass for an empty date.
            const QVariant longWay = convertStored(QVariant(dao::fromOleDate(stored[i])), ColumnInfo::Type::Date);
            const QVariant got = c->value(0);
            QVERIFY2(got.typeId() == longWay.typeId() && got == longWay,
                     qPrintable(QString::number(stored[i], 'g', 17) + u' ' + got.toString() + u' ' + longWay.toString()));
        }
        // Without this count, a cursor that stopped early or returned no rows would pass.
        QCOMPARE(i, int(stored.size()));
    }

    void namedFormulasAndParametersAreBound()
    {
        Definition d = probe({"Clientes"}, {}, QStringLiteral("{Clientes.IdCli}"));
        // The definition's values, Z9 and C999, must give way to those of the request, whose names
        // are written in a different case. A formula is itself formula text and needs its quotes,
        // while a parameter is the plain value.
        d.formulas.push_back({QStringLiteral("Zona"), QStringLiteral("'Z9'")});
        d.parameters.push_back({QStringLiteral("Cliente1"), QStringLiteral("C999")});
        RunRequest req;
        req.selection = QStringLiteral("{Clientes.CliZon} = {@Zona} or {Clientes.CliCod} = {?Cliente1}");
        req.formulas[QStringLiteral("zona")] = QStringLiteral("'Z1'");
        req.parameters[QStringLiteral("CLIENTE1")] = QStringLiteral("C002");
        // A formula name the report does not have is ignored instead of raising an error.
        req.formulas[QStringLiteral("NotInReport")] = QStringLiteral("'x'");
        const Query qy = buildQuery(d, *m_src, req);
        // A constant that arrives through a named formula has to be bound like one written
        // directly in the selection, so it must not show in the SQL.
        QVERIFY(!qy.sql.contains(QStringLiteral("Z1")));
        QStringList got = m_db->column(qy.sql, qy.values);
        QStringList expected = m_db->column(
            QStringLiteral("SELECT IdCli FROM Clientes WHERE CliZon = 'Z1' OR CliCod = 'C002'"));
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void evaluatesInMemory()
    {
        EvalContext ctx;
        // Stands in for a row of data: HisCan is 3, HisPre is 2.5 and any other field is "abc".
        // The product checked below is therefore 7.5.
        ctx.field = [](const FieldRef& r) -> QVariant {
            if (r.field == u"HisCan")
                return 3.0;
            if (r.field == u"HisPre")
                return 2.5;
            return QStringLiteral("abc");
        };
        ctx.formula = [](const QString&) -> QVariant { return QStringLiteral("S"); };
        QCOMPARE(evaluate(Formula::parse("{Histo.HisCan} * {Histo.HisPre}"), ctx).toDouble(), 7.5);
        // The named formula gives a capital S and is compared with a small one, so equality
        // ignores case in memory too.
        QCOMPARE(evaluate(Formula::parse("{@AValorado} = 's'"), ctx).toBool(), true);
        QCOMPARE(evaluate(Formula::parse("if {Histo.HisCan} > 2 then 'mucho' else 'poco'"), ctx).toString(),
                 QStringLiteral("mucho"));
        QCOMPARE(evaluate(Formula::parse("'Nº ' & {Histo.HisDes}"), ctx).toString(), QStringLiteral("Nº abc"));
        // 2024 is a leap year, so 29 February is accepted and the day after it is 1 March.
        QCOMPARE(evaluate(Formula::parse("cdate('29/02/24') + 1"), ctx).toDate(), QDate(2024, 3, 1));
        QCOMPARE(evaluate(Formula::parse("cdate(2025, 1, 31)"), ctx).toDate(), QDate(2025, 1, 31));
        // The pattern is written with a comma for thousands and a point for decimals, but the
        // result uses the Spanish signs: 1234.5 becomes 1.234,50. The plus signs join texts here.
        QCOMPARE(evaluate(Formula::parse("trim('  7 ') + '|' + totext(1234.5, '#,##0.00')"), ctx).toString(),
                 QStringLiteral("7|1.234,50"));
        // Two-digit years turn at 30: 29 is read as 2029 and 30 as 1930.
        QCOMPARE(parseFormulaDate("01/01/29"), QDate(2029, 1, 1));
        QCOMPARE(parseFormulaDate("01/01/30"), QDate(1930, 1, 1));
        QCOMPARE(formulaLiteral("O'Brien"), QStringLiteral("'O''Brien'"));
        // A month by its number: the n-th of the values after it, nothing outside them.
        QCOMPARE(evaluate(Formula::parse("choose(val('3'), 'Ene', 'Feb', 'Mar')"), ctx).toString(), QStringLiteral("Mar"));
        // Counting starts at 1, so 2 picks the second value, HisPre.
        QCOMPARE(evaluate(Formula::parse("choose(2, {Histo.HisCan}, {Histo.HisPre})"), ctx).toDouble(), 2.5);
        // Zero, a number past the last value, a text that is not a number and a negative number
        // all give null without an exception.
        for (const char* fuera : {"choose(0, 1, 2)", "choose(3, 1, 2)", "choose('x', 1, 2)", "choose(-1, 1, 2)"})
            QVERIFY2(evaluate(Formula::parse(QString::fromLatin1(fuera)), ctx).isNull(), fuera);
        // An index with no values to choose from is refused while the formula is being read,
        // before anything is evaluated.
        QVERIFY_THROWS_EXCEPTION(FormulaError, Formula::parse("choose(1)"));
    }
};

QTEST_MAIN(TestFormula)
#include "test_formula.moc"
