// The link to the accounting program over accounting databases the tests build (account
// levels, parents, creating, rewriting and checking accounts, the folder from the environment)
// and over a file of the accounting program's own engine, which is never opened or written;
// and the lengthening of the company's account codes, all or nothing.

#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include "db/Esquema.h"
#include "db/Filas.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "receivables/EnlaceConta.h"
#include "receivables/Plan2008.h"
#include "support/EngineFixture.h"
#include "support/ScriptedMsgBox.h"

using namespace receivables;

namespace {

// An accounting folder with company 0007 (levels of 1, 2, 3, 4 and 9 digits) and its chart
// holding 4, 43, 430 and 4300, the chart opened with the database password.
class Contabilidad {
public:
    // Writes the session's password and folder first because the link reads both from there. Only
    // DatCon.mdb is created with the password; Empresas.mdb has none, so the two must be opened
    // differently.
    Contabilidad() {
        db::sesion().ClaveBaseEmpresa = "secreta";
        db::sesion().CarpetaContabilidad = m_dir.path();
        dao::Database e = dao::Database::create(m_dir.filePath("Empresas.mdb"));
        dao::TableDef te("Empresas");
        te.text("EmpCod", 4);
        // Nine level columns, EmpDig1 to EmpDig9, each holding the code length of one level. The
        // row below fills only the first five, which leaves levels 6 to 9 unused.
        for (int i = 1; i <= 9; ++i) te.field(QString("EmpDig%1").arg(i), dao::FieldType::Integer);
        te.index("EmpCod", {"EmpCod"}, dao::Primary);
        e.createTable(te);
        db::AnadeFila(e, "Empresas", {{"EmpCod", "0007"}, {"EmpDig1", 1}, {"EmpDig2", 2}, {"EmpDig3", 3},
                                      {"EmpDig4", 4}, {"EmpDig5", 9}});
        e.close();
        // The chart sits in a subfolder named after the company code, which must exist before the
        // database is created in it.
        QDir().mkpath(m_dir.filePath("0007"));
        dao::Database d = dao::Database::create(m_dir.filePath("0007/DatCon.mdb"), ";PWD=secreta");
        dao::TableDef tm("Maestro");
        for (const char* c : {"MaeCod", "MaeNom", "MaeDom", "MaePob", "MaePro", "MaePos", "MaeNif",
                              "MaeSup", "MaeCon", "MaeTel", "MaeFax", "MaeMov", "MaeEma", "MaeObs",
                              "MaeCCCN", "SWBanco", "SWPais", "SWLoc", "SWSuc", "Pais", "PaisBanco"})
            tm.text(c, 100);
        tm.field("MaeNiv", dao::FieldType::Integer);
        tm.field("MaeRet", dao::FieldType::Integer);
        tm.index("MaeCod", {"MaeCod"}, dao::Primary);
        d.createTable(tm);
        // These rows carry no MaeNiv or MaeSup, so a new account's level and parent have to come
        // from the code lengths and from the parent row being there. "CALLE" is stored so that a
        // later rewrite with an empty address shows.
        for (const char* c : {"4", "43", "430", "4300"})
            db::AnadeFila(d, "Maestro", {{"MaeCod", c}, {"MaeNom", "CUENTA"}, {"MaeDom", "CALLE"}});
    }
    // The session outlives the fixture, so a folder left set would point later tests at a
    // directory that QTemporaryDir has already removed.
    ~Contabilidad() {
        db::sesion().CarpetaContabilidad.clear();
        db::sesion().ClaveBaseEmpresa.clear();
    }
    QString carpeta() const { return m_dir.path(); }
    // Opens the chart afresh on each call, so it sees what was stored in the file. A missing
    // account gives an empty map, which the tests use as proof that nothing was created.
    QVariantMap cuenta(const QString& codigo) {
        dao::Database d = dao::Database::open(m_dir.filePath("0007/DatCon.mdb"), false, true, ";PWD=secreta");
        dao::Recordset rs = d.openRecordset("SELECT * FROM Maestro WHERE MaeCod = ?", {codigo});
        QVariantMap r;
        if (rs.eof()) return r;
        for (int i = 0; i < rs.fieldCount(); ++i) r[rs.fieldDef(i).name] = rs.value(i);
        return r;
    }

private:
    QTemporaryDir m_dir;
};

// With crear false the account is only checked. The 60-character e-mail is longer than the 50
// characters expected back, and the 8-character SWIFT code leaves the branch part empty.
db::DatosCuentaContable datos(const QString& cuenta, bool crear = true) {
    db::DatosCuentaContable d;
    d.empresa = "0007";
    d.cuenta = cuenta;
    d.crearOActualizar = crear;
    d.nombre = "PEÑA S.L.";
    d.email = QString(60, 'e');
    d.swift = "CAIXESBB";
    d.iban = "ES9121000418450200051332";
    return d;
}

// A file that can't be opened gives an empty array, which differs from the 4096 bytes expected, so
// a failed read can't pass as an untouched file.
QByteArray lee(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test: it supplies the rows for the slot of the same name without the suffix.
class TestEnlacePlan : public QObject {
    Q_OBJECT
private slots:
    void niveles_data();
    void niveles();
    void creaYRevisaCuentas();
    void sinContabilidad();
    void carpetaDelEntorno();
    void ficheroDeLaContabilidadNoSeToca();
    void alargaCuenta_data();
    void alargaCuenta();
    void adaptaTodasLasCuentas();
    void falloDejaTodoComoEstaba();
};

void TestEnlacePlan::niveles_data() {
    QTest::addColumn<QList<int>>("digitos");
    QTest::addColumn<QString>("cuenta");
    QTest::addColumn<int>("nivel");
    // Position i holds the code length of level i + 1, and the zeros are unused levels. A 9-digit
    // code matches the fifth entry, hence level 5; 7 digits match no entry, hence 0.
    const QList<int> e{1, 2, 3, 4, 9, 0, 0, 0, 0};
    QTest::newRow("9 digits: level 5") << e << "430000001" << 5;
    QTest::newRow("7 digits: none") << e << "4300001" << 0;
    QTest::newRow("1 digit: level 1") << e << "4" << 1;
    QTest::newRow("blanks trimmed") << e << " 4300 " << 4;
    // Levels 2 and 3 both have two digits here, so "43" fits both and the deeper one is expected.
    QTest::newRow("equal lengths: the higher") << QList<int>{1, 2, 2, 5} << "43" << 3;
    // An empty code has length 0, the same as the unused levels, yet must not match one of them.
    QTest::newRow("empty") << e << "" << 0;
}

void TestEnlacePlan::niveles() {
    QFETCH(QList<int>, digitos);
    QFETCH(QString, cuenta);
    QFETCH(int, nivel);
    QCOMPARE(NivelDeCuenta(digitos, cuenta), nivel);
}

void TestEnlacePlan::creaYRevisaCuentas() {
    Contabilidad c;
    ScriptedMsgBox cajas;
    QVERIFY(receivables::CompruebaEnlaceContable("0007"));
    QVERIFY(!receivables::CompruebaEnlaceContable("0099"));
    QVERIFY(cajas.contains(kMsgNoExisteEmpresaConta));

    // Nine digits: level 5 under its first four.
    QVERIFY(receivables::CreaCuentaContable(datos("430000001")));
    // The SWIFT code is split 4 + 2 + 2 + 3: "CAIXESBB" gives CAIX, ES, BB and nothing for the
    // branch.
    QVariantMap m = c.cuenta("430000001");
    QCOMPARE(m.value("MaeNiv").toInt(), 5);
    QCOMPARE(m.value("MaeSup").toString(), "4300");
    QCOMPARE(m.value("MaeNom").toString(), "PEÑA S.L.");
    QCOMPARE(m.value("MaeEma").toString(), QString(50, 'e'));
    QCOMPARE(m.value("SWBanco").toString(), "CAIX");
    QCOMPARE(m.value("SWPais").toString(), "ES");
    QCOMPARE(m.value("SWLoc").toString(), "BB");
    QCOMPARE(m.value("SWSuc").toString(), "");
    QCOMPARE(m.value("MaeCCCN").toString(), "ES9121000418450200051332");

    // Seven digits: no level.
    cajas.clear();
    QVERIFY(!receivables::CreaCuentaContable(datos("4300001")));
    QVERIFY(cajas.contains("no se ajusta a la estructura"));
    QVERIFY(c.cuenta("4300001").isEmpty());
    // One digit: level 1, no parent.
    QVERIFY(receivables::CreaCuentaContable(datos("5")));
    QCOMPARE(c.cuenta("5").value("MaeNiv").toInt(), 1);
    QCOMPARE(c.cuenta("5").value("MaeSup").toString(), "");
    // A parent missing.
    cajas.clear();
    // The parent is the code cut to the previous level's length: nine digits cut to four gives
    // 5700, and the chart has no such row.
    QVERIFY(!receivables::CreaCuentaContable(datos("570000001")));
    QVERIFY(cajas.contains("No existe la cuenta Superior: 5700 en Contabilidad."));

    // An existing account rewritten: every field as given, the empty ones emptied.
    db::DatosCuentaContable familia;
    // crearOActualizar is not set here, so the rewrite relies on the struct's default.
    familia.empresa = "0007";
    familia.cuenta = "4300";
    familia.nombre = "FAMILIA";
    QVERIFY(receivables::CreaCuentaContable(familia));
    QCOMPARE(c.cuenta("4300").value("MaeNom").toString(), "FAMILIA");
    QCOMPARE(c.cuenta("4300").value("MaeDom").toString(), "");

    // Check only: a missing account refused with its message, an existing one left alone.
    cajas.clear();
    QVERIFY(!receivables::CreaCuentaContable(datos("430000002", false)));
    QVERIFY(cajas.contains(kMsgNoExisteCuenta));
    QVERIFY(c.cuenta("430000002").isEmpty());
    QVERIFY(receivables::CreaCuentaContable(datos("430000001", false)));
    QCOMPARE(c.cuenta("430000001").value("MaeNom").toString(), "PEÑA S.L.");

    // The link the master windows call goes here once installed.
    instalaEnlaceContabilidad();
    QVERIFY(db::CompruebaEnlaceContable("0007"));
    // Takes the link out again, so that later tests don't run with it installed.
    db::instalaEnlaceContable({});
}

void TestEnlacePlan::sinContabilidad() {
    ScriptedMsgBox cajas;
    // With no folder in the session the link falls back on QZWCONTA, so this test also needs that
    // variable unset.
    db::sesion().CarpetaContabilidad.clear();
    QVERIFY(!receivables::CompruebaEnlaceContable("0007"));
    QVERIFY(cajas.contains("Programa de Contabilidad VORN WIN no instalado."));
    QVERIFY(!receivables::CreaCuentaContable(datos("430000001")));
}

void TestEnlacePlan::carpetaDelEntorno() {
    Contabilidad c;
    // The fixture has just set the folder; it must be emptied or the environment variable would
    // not be consulted.
    db::sesion().CarpetaContabilidad.clear();
    const QString antes = QDir::currentPath();
    qputenv("QZWCONTA", c.carpeta().toLocal8Bit());
    ScriptedMsgBox cajas;
    QVERIFY(receivables::CompruebaEnlaceContable("0007"));
    // The folder found is kept in the session, and the fixture's destructor clears it at the end.
    QCOMPARE(db::sesion().CarpetaContabilidad, c.carpeta());
    QCOMPARE(QDir::currentPath(), antes);
    qunsetenv("QZWCONTA");
}

void TestEnlacePlan::ficheroDeLaContabilidadNoSeToca() {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("0007"));
    QByteArray jet(4096, '\0');
    jet[1] = 1;
    // Replaces 15 bytes with 15, so the array stays 4096 bytes long. The zero bytes, the 1 and
    // this text imitate the start of a Jet file, enough to be recognised but not a usable
    // database.
    jet.replace(4, 15, "Standard Jet DB");
    for (const char* f : {"Empresas.mdb", "0007/DatCon.mdb"}) {
        QFile out(dir.filePath(f));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(jet);
    }
    // Compared again at the end, to show that no file, such as a lock or a copy, has appeared
    // beside the databases.
    const QStringList antes = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    db::sesion().CarpetaContabilidad = dir.path();
    db::sesion().UsuarioActual = "ANA";
    // The notice is remembered across calls, so it is reset here for the count below to start from
    // zero.
    prueba::olvidaAvisoIlegible();
    ScriptedMsgBox cajas;
    // An unreadable engine file still counts as a valid link: both calls succeed and only the
    // first warns. Creating an account is refused instead, with a message asking for it to be
    // created in the accounting program.
    QVERIFY(receivables::CompruebaEnlaceContable("0007"));
    QVERIFY(receivables::CompruebaEnlaceContable("0007"));
    QCOMPARE(cajas.count(), 1); // once per sign-on
    QVERIFY(cajas.contains(kMsgContaIlegible));
    cajas.clear();
    QVERIFY(!receivables::CreaCuentaContable(datos("430000001")));
    QVERIFY(cajas.contains(kMsgCreeCuentaEnConta));
    QVERIFY(!CompruebaNivelCuenta("0007", "430000001").ok);
    QCOMPARE(lee(dir.filePath("Empresas.mdb")), jet);
    QCOMPARE(lee(dir.filePath("0007/DatCon.mdb")), jet);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), antes);
    db::sesion().CarpetaContabilidad.clear();
}

void TestEnlacePlan::alargaCuenta_data() {
    QTest::addColumn<QString>("cuenta");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("esperada");
    // The first m digits stay, and the rest is padded with zeros on its left up to n in total: 43
    // + 1 becomes 43 + 001.
    QTest::newRow("431") << "431" << 2 << 5 << "43001";
    QTest::newRow("43") << "43" << 2 << 5 << "43000";
    // 43 + 01 also gives 43001, so different short codes can end up as the same long one.
    QTest::newRow("4301") << "4301" << 2 << 5 << "43001";
    QTest::newRow("43001 stays") << "43001" << 2 << 5 << "43001";
    QTest::newRow("longer stays") << "4300001" << 2 << 5 << "4300001";
    QTest::newRow("empty stays") << "" << 2 << 5 << "";
    // With fewer than m digits there is no full prefix to keep, so the code is left as it is.
    QTest::newRow("shorter than m stays") << "4" << 2 << 5 << "4";
}

void TestEnlacePlan::alargaCuenta() {
    QFETCH(QString, cuenta);
    QFETCH(int, m);
    QFETCH(int, n);
    QFETCH(QString, esperada);
    QCOMPARE(AlargaCuenta(cuenta, m, n), esperada);
    // A lengthened code already has n digits, so a second pass must change nothing.
    QCOMPARE(AlargaCuenta(AlargaCuenta(cuenta, m, n), m, n), esperada);
}

namespace {

// A company with accounts in every table the adaptation touches, and its companies database.
struct Cuentas : EmpresaMotor {
    QTemporaryDir dir;
    Cuentas() {
        db::Sesion& s = db::sesion();
        s.EmpresaActual = "0001";
        const QString ruta = dir.filePath("Empresas.mdb");
        db::CreaBaseDatos(ruta, db::BaseDatos::Empresas);
        s.dbEmpresas = dao::Database::open(ruta);
        // Each column tries one case: EmpCtaD2 is empty, EmpCtaG has exactly two digits, EmpCtaF
        // is shorter than the prefix, and EmpCtaVI is one the adaptation leaves alone.
        db::AnadeFila(s.dbEmpresas, "Empresas",
                      {{"EmpCod", "0001"}, {"EmpCtaV", "700"}, {"EmpCtaD1", "665"}, {"EmpCtaD2", ""},
                       {"EmpCtaP", "759"}, {"EmpCtaG", "62"}, {"EmpCtaF", "7"}, {"EmpCtaVI", "701"},
                       {"EmpAno", "2024"}});
        alta("Clientes", {{"CliCod", "C1"}, {"CliCta", "431"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        alta("Clientes", {{"CliCod", "C2"}, {"CliCta", "43"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        alta("Clientes", {{"CliCod", "C3"}, {"CliCta", "43001"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        alta("Clientes", {{"CliCod", "C4"}, {"CliCta", ""}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        alta("Prove", {{"ProCod", "P1"}, {"ProCta", "400"}});
        alta("Familias", {{"FamCod", "F1"}, {"FamCta", "7001"}});
        alta("Bancos", {{"BanCod", "B1"}, {"BanCta", "572"}});
        // One document for each type with the same series and number, so the adaptation must reach
        // all four types.
        for (const char* tipo : {"C", "R", "F", "A"})
            alta("Factu", {{"FacTip", tipo}, {"FacSer", "A"}, {"FacNum", "     1"}, {"FacCta", "4300"}});
        alta("Liquida", {{"LiqSer", "A"}, {"LiqFac", "     1"}, {"LiqCue", "623"}});
        // These codes would be lengthened if Rete were among the adapted tables; the test expects
        // them unchanged.
        alta("Rete", {{"ReteCod", "R1"}, {"ReteCtaIng", "473"}, {"ReteCtaRet", "4751"}});
    }
    // The destructor body runs before the members are destroyed, so the database is closed before
    // its temporary folder is deleted.
    ~Cuentas() { db::sesion().dbEmpresas.close(); }
    QStringList empresa() {
        dao::Recordset q = db::sesion().dbEmpresas.openRecordset(
            "SELECT EmpCtaV, EmpCtaD1, EmpCtaD2, EmpCtaP, EmpCtaG, EmpCtaF, EmpCtaVI FROM Empresas");
        QStringList r;
        for (int i = 0; i < 7; ++i) r << q.value(i).toString();
        return r;
    }
    QStringList columna(const QString& sql) {
        QStringList r;
        // A QVariantMap is ordered by key, so first() is the alphabetically first column, not the
        // first one selected. Queries passed here must return a single column.
        for (const QVariantMap& m : consulta(sql)) r << m.first().toString();
        return r;
    }
};

} // namespace

void TestEnlacePlan::adaptaTodasLasCuentas() {
    Cuentas c;
    // The prefix may not be longer than the new length, nor zero, and 13 digits is too many. Equal
    // values are refused as well, by the adaptation itself.
    QVERIFY(!CompruebaDigitosPlan(5, 2).isEmpty());
    QVERIFY(!CompruebaDigitosPlan(0, 5).isEmpty());
    QVERIFY(!CompruebaDigitosPlan(2, 13).isEmpty());
    QVERIFY(!AdaptaPlanContable2008(5, 5).bien);
    // The second round runs on codes already lengthened: it must succeed, change none, and still
    // report the short one.
    for (int vez = 0; vez < 2; ++vez) {
        const ResultadoPlan2008 r = AdaptaPlanContable2008(2, 5);
        QVERIFY2(r.bien, qPrintable(r.error));
        QCOMPARE(r.cortas, 1); // the company's "7"
        // 14 is 4 in the company (700, 665, 759, 62), 2 clients (431, 43), 1 supplier, 1 family, 1
        // bank, 4 documents and 1 settlement line.
        QCOMPARE(r.alargadas, vez == 0 ? 14 : 0);
        QCOMPARE(c.empresa(), (QStringList{"70000", "66005", "", "75009", "62000", "7", "701"}));
        QCOMPARE(c.columna("SELECT CliCta FROM Clientes ORDER BY CliCod"),
                 (QStringList{"43001", "43000", "43001", ""}));
        QCOMPARE(c.columna("SELECT ProCta FROM Prove"), QStringList{"40000"});
        QCOMPARE(c.columna("SELECT FamCta FROM Familias"), QStringList{"70001"});
        QCOMPARE(c.columna("SELECT BanCta FROM Bancos"), QStringList{"57002"});
        QCOMPARE(c.columna("SELECT FacCta FROM Factu"), QStringList(4, "43000"));
        QCOMPARE(c.columna("SELECT LiqCue FROM Liquida"), QStringList{"62003"});
        QCOMPARE(c.columna("SELECT ReteCtaIng || '/' || ReteCtaRet FROM Rete"), QStringList{"473/4751"});
    }
}

void TestEnlacePlan::falloDejaTodoComoEstaba() {
    // Makes the adaptation fail at an early, a middle and a late step, each time on newly built
    // data, so that the later cases have changes already made to undo.
    for (int paso : {1, 5, 7}) {
        Cuentas c;
        // The company's accounts live in the companies database, apart from the tables copied
        // below, so both sides have to be compared.
        const auto antes = c.empresa();
        QList<QList<QVariantList>> tablas;
        for (const char* t : {"Clientes", "Prove", "Familias", "Bancos", "Factu", "Liquida"}) tablas << c.tabla(t);
        prueba::ponFalloPlan2008(paso);
        const ResultadoPlan2008 r = AdaptaPlanContable2008(2, 5);
        // Switched off before the first check, because a failing QVERIFY returns at once and would
        // leave the failure set for whatever runs next.
        prueba::ponFalloPlan2008(0);
        QVERIFY(!r.bien);
        QVERIFY(r.error.contains("no se ha cambiado ninguna cuenta"));
        QCOMPARE(c.empresa(), antes);
        // i pairs each table with its earlier copy, so this list must keep the same order as the
        // one above.
        int i = 0;
        for (const char* t : {"Clientes", "Prove", "Familias", "Bancos", "Factu", "Liquida"})
            QVERIFY2(diferencia(tablas[i++], c.tabla(t)).isEmpty(), t);
    }
}

// The test class is declared in a .cpp file, so the moc output has to be included here, after the
// class.
QTEST_MAIN(TestEnlacePlan)
#include "test_enlace_plan.moc"
