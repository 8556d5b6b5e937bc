// A work database in the older layout (before any of the upgrade's groups) is brought up to the
// current one at its first opening, field by field, keeping every row's values.
#include <QtTest>

#include "db/Actualiza.h"
#include "db/Apertura.h"
#include "db/Catalogo.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"

using namespace db;

namespace {

// Tables whose older layout differs from the current one, in the catalogue's notation.
struct Antigua {
    // Compared with the catalogue's table name letter by letter; a table not listed in kAntiguas
    // keeps its current layout.
    const char* tabla;
    // When this has text it is the complete field list and `sin` is not read.
    const char* campos;   // "" : the current layout without the fields listed in `sin`
    // Field names separated by spaces, taken out of the current layout while the others keep their
    // order.
    const char* sin;
    const char* indices;  // "" : the current indexes that name no missing field
};

// Clientes and Prove list their e-mail column as missing although the old layout had one:
// antigua() gives that name to OldEMail afterwards, and leaving the current column in would make
// two fields of the same name. FactuAnu differs only in its indexes.
const Antigua kAntiguas[] = {
    {"Series", "", "SerRF", ""},
    {"Factu", "", "FacRet FacRetP FacRetI FacNetP FacMar FacEMail FacImp FacISP FacDocum FacEnv "
                  "FacEnvFec FacBas4 FacBas5 FacIva4 FacIva5 FacCuoI4 FacCuoI5 FacRec4 FacRec5 "
                  "FacCuoR4 FacCuoR5", ""},
    {"Clientes", "", "CliBlo CliBloObs CliPais CliNPais CliNPaisBan CliIBAN CliSWIFT CliCriterio "
                     "CliCodImp CliOfiCon CliOrgGes CliUniTra CliPagFacE CliMandato "
                     "CliFechaMandato CliIBANEX CliSWIFTEX CliSEPA CliDomExt CliPobExt CliProExt "
                     "CliPosExt CliDniExt CliEMail", ""},
    {"Prove", "", "ProNPais ProNPaisBan ProIBAN ProSWIFT ProEMail", ""},
    {"Bancos", "", "BanNPais BanIBAN BanSWIFT BanRef BanNomBan", ""},
    {"CabAux", "", "AuxEmpNom AuxEmpDom AuxEmpPob AuxEmpPos AuxEmpPro AuxEmpCif AuxRef1 AuxRef2 "
                   "AuxDes AuxRetP AuxRetI AuxNetP AuxBas4 AuxBas5 AuxIva4 AuxIva5 AuxCuo4 "
                   "AuxCuo5 AuxRec4 AuxRec5 AuxCuoR4 AuxCuoR5",
     "IdCabKey(IdAux) CabAuxKey(AuxTip,AuxDef,AuxSer,AuxNum)"},
    {"Cabece", "", "CabIva CabRet CabISP CabBlo", ""},
    {"EmiFac", "", "EmiRet", ""},
    {"Envios", "", "EnvTip", "EnvCodKey(EnvCli,EnvCod)U"},
    {"Fiscal", "", "FisTip", "FisCodKey(FisCli,FisCod)U"},
    {"EtiArt", "IdEti:A EtiUsu:T10! EtiPro:T6! EtiAlm:T6! EtiRef:T15! EtiPre:D", "",
     "EtiArtKey(EtiUsu,EtiPro,IdEti)"},
    {"Histo", "", "HisPun", ""},
    {"Cobros", "IdCob:A CobCli:T10 CobBan:T6 CobSer:T2 CobFac:T6 CobFec:F CobNet:D CobRec:T6 "
               "CobVto:F CobImp:D CobEst:T1 CobMar:B CobRemesa:T20", "",
     "CobCodKey(CobSer,CobCli,CobFac) CobRemKey(CobRemesa) IdCobKey(IdCob)UP"},
    {"FactuAnu", "", "", "idFacAnu(IdFacAnu)"},
};

// The older layout of one table.
DefTabla antigua(const DefTabla& actual) {
    // Builds the older definition from the current one, so a field added to the catalogue also
    // turns up in the "old" base unless it is listed in `sin`. The steps go in order: fields,
    // e-mail name, indexes, since the index filter needs the final field names.
    for (const auto& a : kAntiguas) {
        if (actual.nombre != QLatin1String(a.tabla)) continue;
        DefTabla t;
        t.nombre = actual.nombre;
        if (*a.campos) {
            t.campos = parseCampos(a.campos);
        } else {
            // Skipping empty parts makes an empty `sin` an empty list, so no field is removed.
            const QStringList sin = QString(a.sin).split(' ', Qt::SkipEmptyParts);
            for (const auto& c : actual.campos)
                if (!sin.contains(c.nombre)) t.campos << c;
        }
        // The old e-mail columns were 50 wide and stood where OldEMail is now.
        for (auto& c : t.campos)
            if (c.nombre == "OldEMail")
                c.nombre = t.nombre == "Clientes" ? "CliEMail" : "ProEMail";
        if (*a.indices) {
            t.indices = parseIndices(a.indices);
        } else {
            // An index is kept only when all its fields exist in the old table. In Histo, for
            // example, one that names HisPun would be left out, because it couldn't be created.
            for (const auto& ix : actual.indices) {
                bool ok = true;
                for (const QString& f : ix.campos) ok = ok && t.ordinal(f) >= 0;
                if (ok) t.indices << ix;
            }
        }
        return t;
    }
    // Tables without an entry are the same in both layouts.
    return actual;
}

// Names in the order the database file holds them. Together with the overload for the catalogue
// below, a single comparison of lists checks missing fields, extra fields and order.
QStringList nombres(const dao::TableDef& t) {
    QStringList l;
    for (const auto& f : t.fields()) l << f.name;
    return l;
}

QStringList nombres(const DefTabla& t) {
    QStringList l;
    for (const auto& f : t.campos) l << f.nombre;
    return l;
}

// The same connection text creates the old base and reopens it later, so both must come from here.
QString clave() { return ";PWD=" + QString(EmpresaPrueba::kClaveBase); }

// Replaces PRUEBA's work database with one of the older layout holding a few rows.
void creaBaseAntigua(const QString& ruta) {
    // The file is removed first so that the old layout is created from nothing. For this the
    // company must not have its base open yet, which is why the callers build it with SinAbrir.
    QFile::remove(ruta);
    dao::Database d = dao::Database::create(ruta, clave());
    for (const auto& t : tablasDe(BaseDatos::Empresa)) d.createTable(aTableDef(antigua(t)));
    // Columns not named are left as addNew leaves them, which gives the upgrade rows with gaps as
    // well as complete ones.
    auto fila = [&](const char* tabla, const QVariantMap& v) {
        dao::Recordset rs = d.openTable(tabla);
        rs.addNew();
        for (auto it = v.begin(); it != v.end(); ++it) rs[it.key()] = it.value();
        rs.update();
    };
    // One series has SerIva at "0" and the next has none; after the upgrade both must read "1".
    fila("Series", {{"SerCod", "01"}, {"SerNom", "GENERAL"}, {"SerIva", "0"}});
    fila("Series", {{"SerCod", "02"}, {"SerNom", "OTRA"}});
    // The four account parts (2100, 0418, 45, 0200051332) are what the IBAN is built from. CliVen3
    // and CliWeb hold values that would show up wrong if the upgrade shifted the columns.
    fila("Clientes", {{"CliCod", "C1"}, {"CliNom", "UNO"}, {"CliDni", "12345678Z"},
                      {"CliEMail", "uno@ejemplo.es"}, {"CliEnt", "2100"}, {"CliOfi", "0418"},
                      {"CliDC", "45"}, {"CliCue", "0200051332"}, {"CliVen3", 150.5},
                      {"CliWeb", "www.uno.es"}});
    // No account parts, so the upgrade has nothing to build an IBAN from.
    fila("Clientes", {{"CliCod", "C2"}, {"CliNom", "DOS"}, {"CliNomBan", "MI BANCO"}});
    // Longest code and tax code: the generated mandate reference takes 26 characters.
    fila("Clientes", {{"CliCod", "CLIENTE010"}, {"CliDni", "X12345678901234"}});
    fila("Prove", {{"ProCod", "P1"}, {"ProNom", "PROVEEDOR"}, {"ProEMail", "p@ejemplo.es"},
                   {"ProEnt", "2100"}, {"ProOfi", "0418"}, {"ProDC", "45"},
                   {"ProCue", "0200051332"}});
    // The tax code is written with a hyphen and dots on purpose: the reference built from it must
    // hold the bare B12345678.
    fila("Bancos", {{"BanCod", "B1"}, {"BanNom", "BANCO"}, {"BanSuf", "000"},
                    {"BanDni", "B-12.345.678"}});
    fila("Factu", {{"FacTip", "C"}, {"FacSer", "01"}, {"FacNum", "     7"}, {"FacCli", "C1"},
                   {"FacNet", 121.0}, {"FacBas1", 100.0}});
    fila("Envios", {{"EnvCli", "C1"}, {"EnvCod", "1"}, {"EnvNom", "ALMACEN UNO"}});
    // One charge with a remittance and, next, one without, to follow both ways of filling CobRem.
    fila("Cobros", {{"CobCli", "C1"}, {"CobSer", "01"}, {"CobFac", "     7"}, {"CobImp", 121.0},
                    {"CobRemesa", "REM-0001"}, {"CobMar", false}});
    fila("Cobros", {{"CobCli", "C1"}, {"CobSer", "01"}, {"CobFac", "     8"}, {"CobImp", 50.0}});
    fila("Histo", {{"HisAlm", "01"}, {"HisRef", "A1"}, {"HisCan", 3.0}});
    // Closed here so that the company opens the file afresh through its own handle.
    d.close();
}

}  // namespace

// Each test works on a company of its own. The first three start it with SinAbrir so they can
// replace the work base before abre() runs the check; the last two begin with a company already
// open and up to date.
class TestActualiza : public QObject {
    Q_OBJECT
private slots:
    void baseAntiguaSeActualizaCampoACampo();
    void baseAlDiaNoSeToca();
    void movimientosSinClaveDeArticulo();
    void comprobacionVeLosCambiosDeOtroManejador();
    void correoDeFacturasSeEnsanchaSinPerderlo();
};

void TestActualiza::baseAntiguaSeActualizaCampoACampo() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    creaBaseAntigua(emp.carpetaEmpresa() + "/gesvornw.mdb");
    // In place before abre(), so that any message raised by the upgrade is caught and shown in the
    // failure text.
    ScriptedMsgBox cajas;
    emp.abre();
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    // The flag tells what the check found on opening, so it is false here even though the upgrade
    // has been done; the second opening at the end finds it true.
    QVERIFY(!sesion().EstructuraAlDia);
    const dao::Database& d = emp.base();

    // Every table ends with the current layout, in the current order, except Cobros, whose
    // appended CobCom follows CobMar.
    for (const auto& t : tablasDe(BaseDatos::Empresa)) {
        // The lists are compared in order, so a field added in the wrong place fails just like a
        // missing one. In the old Cobros, CobMar stands at position 11 and CobCom is added right
        // behind it at 12; the swap turns the catalogue's order into that one.
        QStringList esperado = nombres(t);
        if (t.nombre == "Cobros") esperado.swapItemsAt(11, 12);
        QCOMPARE(nombres(d.tableDef(t.nombre)), esperado);
    }
    // The new column is wide and the old one keeps its 50 characters under the name OldEMail; both
    // hold the address, as checked below.
    QCOMPARE(d.tableDef("Clientes").findField("CliEMail")->effectiveSize(), 200);
    QCOMPARE(d.tableDef("Clientes").findField("OldEMail")->effectiveSize(), 50);

    dao::Recordset s = d.openTable("Series");
    for (; !s.eof(); s.moveNext()) {
        QCOMPARE(s["SerIva"].toString(), QString("1"));
        QCOMPARE(s["SerRF"].toString(), QString("0"));
    }

    dao::Recordset c = d.openTable("Clientes");
    // seek() looks in the index chosen here, so this has to come first.
    c.setIndex("CliCodKey");
    c.seek("=", QString("C1"));
    QCOMPARE(c["CliEMail"].toString(), QString("uno@ejemplo.es"));
    QCOMPARE(c["OldEMail"].toString(), QString("uno@ejemplo.es"));
    // Read by position, not by name: CliVen3 is expected at 47 + 2 = 49. A new column placed ahead
    // of the block would move it and another value would be read.
    QCOMPARE(c[47 + 2].toDouble(), 150.5);  // CliVen3 stays in its place
    QCOMPARE(c["CliWeb"].toString(), QString("www.uno.es"));
    // "ES", the check digits 91 and then the account parts in a row: 2100, 0418, 45 and
    // 0200051332.
    QCOMPARE(c["CliIBAN"].toString(), QString("ES9121000418450200051332"));
    QCOMPARE(c["CliPais"].toString(), QString("N"));
    QCOMPARE(c["CliNPais"].toString(), QString("ES ESPAÑA"));
    QCOMPARE(c["CliCriterio"].toString(), QString("N"));
    // The mandate reference is the customer code, a slash and the tax code.
    QCOMPARE(c["CliMandato"].toString(), QString("C1/12345678Z"));
    QCOMPARE(c["CliFechaMandato"].value().toDate(), QDate(2009, 10, 31));
    QCOMPARE(c["CliSEPA"].toString(), QString("CORE"));
    c.seek("=", QString("CLIENTE010"));
    // 10 characters of code, the slash and 15 of tax code make 26; the reference must arrive
    // whole.
    QCOMPARE(c["CliMandato"].toString(), QString("CLIENTE010/X12345678901234"));
    c.seek("=", QString("C2"));
    // Without account parts the IBAN stays empty, with no country letters or check digits on their
    // own.
    QCOMPARE(c["CliIBAN"].toString(), QString(""));
    QCOMPARE(c["CliNomBan"].toString(), QString("MI BANCO"));

    dao::Recordset p = d.openTable("Prove");
    QCOMPARE(p["ProIBAN"].toString(), QString("ES9121000418450200051332"));
    QCOMPARE(p["ProEMail"].toString(), QString("p@ejemplo.es"));

    dao::Recordset b = d.openTable("Bancos");
    // "ES", the check digits 97, the suffix 000 from BanSuf and the tax code without its
    // punctuation.
    QCOMPARE(b["BanRef"].toString(), QString("ES97000B12345678"));
    QCOMPARE(b["BanNPais"].toString(), QString("ES ESPAÑA"));

    dao::Recordset f = d.openTable("Factu");
    QCOMPARE(f.fieldCount(), 55);
    // Also by position: the new field has to be in its place in the catalogue and not at the end
    // of the table.
    QCOMPARE(f[37].name(), QString("FacNetP"));
    QCOMPARE(f["FacNet"].toDouble(), 121.0);
    QCOMPARE(f["FacMar"].toBool(), false);
    QCOMPARE(f["FacEMail"].toString(), QString(""));

    dao::Recordset e = d.openTable("Envios");
    QCOMPARE(e["EnvTip"].toString(), QString("C"));
    const dao::IndexDef* envKey = d.tableDef("Envios").findIndex("EnvCodKey");
    // The old key was EnvCli and EnvCod; the type now leads it, and the rows already there were
    // given type "C".
    QCOMPARE(envKey->fieldNames(), QStringList({"EnvTip", "EnvCli", "EnvCod"}));
    QVERIFY(envKey->primary);

    // The old remittance field is gone, its values are in CobRem.
    dao::Recordset cob = d.openTable("Cobros");
    QCOMPARE(cob.fieldCount(), 16);
    // fieldIndex gives -1 for a field that doesn't exist.
    QCOMPARE(cob.fieldIndex("CobRemesa"), -1);
    cob.setIndex("CobRemKey");
    QCOMPARE(d.tableDef("Cobros").findIndex("CobRemKey")->fieldNames(), QStringList{"CobRem"});
    cob.seek("=", QString("REM-0001"));
    QVERIFY(!cob.noMatch());
    QCOMPARE(cob["CobImp"].toDouble(), 121.0);
    // The charge that had no remittance is filed under "..", so it can be found through the index
    // too.
    cob.seek("=", QString(".."));
    QVERIFY(!cob.noMatch());
    QCOMPARE(cob["CobImp"].toDouble(), 50.0);
    QCOMPARE(cob["CobSEPA"].toString(), QString("CORE"));

    QVERIFY(d.tableDef("Histo").findIndex("HisMatKey"));
    QVERIFY(d.tableDef("EtiArt").findIndex("EtiMatKey"));
    // The old key had four fields; six show that it was rebuilt and not just kept.
    QCOMPARE(d.tableDef("CabAux").findIndex("CabAuxKey")->fieldNames().size(), 6);

    // A second opening changes nothing.
    emp.cierra();
    emp.abre();
    QVERIFY(sesion().EstructuraAlDia);
    QCOMPARE(nombres(emp.base().tableDef("Factu")), nombres(*tablaEmpresa("Factu")));
}

void TestActualiza::baseAlDiaNoSeToca() {
    // SerRF present: nothing else is looked at, even with other tables lacking fields.
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    const QString ruta = emp.carpetaEmpresa() + "/gesvornw.mdb";
    creaBaseAntigua(ruta);
    {
        dao::Database d = dao::Database::open(ruta, true, false, clave());
        // Adding this one field is enough for the old base to pass as current. FacRet, still
        // missing below, proves that Factu was not upgraded, and rsFactu must open all the same.
        d.appendField("Series", aFieldDef(*tablaEmpresa("Series")->campo("SerRF")));
        d.close();
    }
    emp.abre();
    QVERIFY(sesion().EstructuraAlDia);
    QVERIFY(!emp.base().tableDef("Factu").findField("FacRet"));
    QVERIFY(sesion().rsFactu.isOpen());
}

void TestActualiza::movimientosSinClaveDeArticulo() {
    // Every field present but the movements without the article key and the key of movement
    // type and date: the opening adds both keys, keeps the movements, and the next opening
    // finds the company up to date.
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    const QString ruta = emp.carpetaEmpresa() + "/gesvornw.mdb";
    creaBaseAntigua(ruta);
    {
        dao::Database d = dao::Database::open(ruta, true, false, clave());
        d.appendField("Series", aFieldDef(*tablaEmpresa("Series")->campo("SerRF")));
        // The older layout may already lack one of these keys, since it drops indexes that name a
        // missing field, so each is looked for before it is deleted.
        for (const char* clave : {"HisRefKey", "HisMovFecKey"})
            if (d.tableDef("Histo").findIndex(clave)) d.deleteIndex("Histo", clave);
        // A movement written while the keys are absent, so the new indexes have to take in rows
        // that already exist.
        d.execute("INSERT INTO Histo (HisAlm, HisRef, HisFec) VALUES ('01', 'A1', '2024-03-01')");
        d.close();
    }
    ScriptedMsgBox cajas;
    emp.abre();
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    QVERIFY(!sesion().EstructuraAlDia);
    const dao::IndexDef* ix = emp.base().tableDef("Histo").findIndex("HisRefKey");
    QVERIFY(ix);
    // IdHis closes both keys, which sets apart movements with the same reference and date.
    QCOMPARE(ix->fieldNames(), QStringList({"HisRef", "HisFec", "IdHis"}));
    const dao::IndexDef* porFecha = emp.base().tableDef("Histo").findIndex("HisMovFecKey");
    QVERIFY(porFecha);
    QCOMPARE(porFecha->fieldNames(), QStringList({"HisTMov", "HisFec", "IdHis"}));
    dao::Recordset h = emp.base().openTable("Histo");
    h.setIndex("HisRefKey");
    // Only the first of the three key fields is given, so the search is for the first entry at or
    // after "A1", not for an exact match.
    h.seek(">=", QString("A1"));
    QVERIFY(!h.noMatch());
    QCOMPARE(h["HisAlm"].toString(), QString("01"));
    emp.cierra();
    emp.abre();
    QVERIFY(sesion().EstructuraAlDia);
}

void TestActualiza::comprobacionVeLosCambiosDeOtroManejador() {
    // The check reads the definitions through the company's open handle: a key another handle
    // (another workstation) took away or put back after the opening is seen as the file now
    // holds it, and the kept-open Series recordset stays open through the check.
    EmpresaPrueba emp;
    Sesion& s = sesion();
    QVERIFY(s.EstructuraAlDia);
    QVERIFY(s.rsSeries.isOpen());
    // Frees the movements, so that no recordset kept open by the session holds the table while the
    // other handle changes its keys.
    CierraRecordsetDeTabla("Histo");
    const QString ruta = emp.carpetaEmpresa() + "/gesvornw.mdb";
    const DefIndice* porFecha = tablaEmpresa("Histo")->indice("HisMovFecKey");
    QVERIFY(porFecha);
    // The definition is taken from the catalogue, so the key put back later is the one the check
    // expects.
    const dao::IndexDef clave = aIndexDef(*porFecha);
    {
        dao::Database otro = dao::Database::open(ruta, false, false, ConexionEmpresa());
        otro.deleteIndex("Histo", "HisMovFecKey");
        otro.close();
    }
    // The session's own handle was opened before the key went away, so a false flag shows that the
    // definitions were read again and not remembered.
    CompruebaEstructura("dbSer");
    QVERIFY(!s.EstructuraAlDia);
    QVERIFY(s.rsSeries.isOpen());
    {
        dao::Database otro = dao::Database::open(ruta, false, false, ConexionEmpresa());
        otro.createIndex("Histo", clave);
        otro.close();
    }
    // With the key back the flag must return to true, so the check has to set it both ways and not
    // only clear it.
    CompruebaEstructura("dbSer");
    QVERIFY(s.EstructuraAlDia);
    QVERIFY(s.rsSeries.isOpen());
    QVERIFY(s.dbEmpresa.isOpen());
}

void TestActualiza::correoDeFacturasSeEnsanchaSinPerderlo() {
    EmpresaPrueba emp;
    // A register whose e-mail column was added 50 wide by an earlier version.
    BorraProcesosUsuario();
    {
        dao::Database d = dao::Database::open(sesion().RutaBaseEmpresa, true, false, clave());
        // The wide column is replaced by one of 50 to recreate the older register; the rest of the
        // table stays as the catalogue has it.
        d.deleteField("Factu", "FacEMail");
        dao::FieldDef corto("FacEMail", dao::FieldType::Text, 50);
        d.appendField("Factu", corto);
        dao::Recordset f = d.openTable("Factu");
        f.addNew();
        f["FacTip"] = "C";
        f["FacEMail"] = "cliente@ejemplo.es";
        // The neighbouring fields get values as well, to show that widening the e-mail column
        // doesn't lose or exchange theirs.
        f["FacImp"] = "IMP1";
        f["FacISP"] = "ISP";
        f.update();
        f.close();
        d.close();
    }
    // The table was changed through a separate handle, so the session gets a new one and its
    // tables are opened again before CambiaEMail works on them.
    sesion().dbEmpresa = dao::Database::open(sesion().RutaBaseEmpresa, false, false, clave());
    AbreTablas();
    ScriptedMsgBox cajas;
    CambiaEMail("dbFactu", "FacEMail", 200);
    QCOMPARE(cajas.count(), 0);
    const dao::TableDef t = emp.base().tableDef("Factu");
    QCOMPARE(t.findField("FacEMail")->effectiveSize(), 200);
    // Still 55 fields, so no helper column is left over, and FacISP is last at position 54, so the
    // widened column doesn't end up behind it.
    QCOMPARE(t.fields().size(), 55);
    QCOMPARE(t.fields().at(54).name, QString("FacISP"));
    // Taken from the session after the change: the register must be open again for the program to
    // go on using it.
    dao::Recordset f = sesion().rsFactu;
    QVERIFY(f.isOpen());
    f.moveFirst();
    QCOMPARE(f["FacEMail"].toString(), QString("cliente@ejemplo.es"));
    QCOMPARE(f["FacImp"].toString(), QString("IMP1"));
    QCOMPARE(f["FacISP"].toString(), QString("ISP"));
}

// Supplies main() and runs the slots of the class. The .moc file is included below because the
// Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestActualiza)
#include "test_actualiza.moc"
