// Shared databases: the upgrades of Usuario and Empresas, the FacturaE copy, and the
// installation itself.
#include <QtTest>

#include "db/Catalogo.h"
#include "db/Claves.h"
#include "db/Compartidas.h"
#include "db/Esquema.h"
#include "db/Instalacion.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/os/Paths.h"
#include "shell/ClaveHash.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"

using namespace db;

namespace {

// Rebuilds tables in older shapes, opens the company over them and checks what the opening turned
// them into; also installs data folders from scratch and checks password hashing. The upgrade
// tests create EmpresaPrueba with SinAbrir, alter its files, close their own handles, call abre
// and then read the result through sesion(). The installation tests either call
// InstalaCarpetaDatos in this process or start the built program as a child with a controlled
// environment. VORNSOFT_ROOT tells both where the settings file goes, so it has to be set before
// the installation runs.
QString acceso() { return ";pwd=" + QString(EmpresaPrueba::kClaveAcceso); }

// Recreates `tabla` of the database at `ruta` with the catalogue's fields up to (not including)
// `hasta`, keeping the rows given.
void recortaTabla(const QString& ruta, const QString& connect, BaseDatos base,
                  const QString& tabla, const QStringList& quita,
                  const QList<QVariantMap>& filas) {
    dao::Database d = dao::Database::open(ruta, true, false, connect);
    d.deleteTable(tabla);
    // The parameter hides the function of the same name, hence the db:: qualifier. The result is
    // dereferenced unchecked, so the name must be one the catalogue has for this base.
    DefTabla t = *db::tabla(base, tabla);
    DefTabla corta = t;
    corta.campos.clear();
    // Fields are dropped by exact, case-sensitive name wherever they stand; the others keep the
    // catalogue's order.
    for (const auto& c : t.campos)
        if (!quita.contains(c.nombre)) corta.campos << c;
    d.createTable(aTableDef(corta));
    dao::Recordset rs = d.openTable(tabla);
    for (const auto& f : filas) {
        rs.addNew();
        // A row sets just the fields it names, so its keys must be among those kept above.
        for (auto it = f.begin(); it != f.end(); ++it) rs[it.key()] = it.value();
        rs.update();
    }
    // Recordset and database are both closed before returning, because the caller opens the
    // company over this same file next.
    rs.close();
    d.close();
}

// The path is fixed at build time by joining the APP_BINARY_DIR literal to the rest. The tests
// that run the program skip themselves if nothing was built there.
const QString kPrograma = QStringLiteral(APP_BINARY_DIR "/app/telvar/telvar");

// Runs the program's installation into `raiz`/datos with VORNSOFT_ROOT = `raiz`, no terminal
// and the passwords of `claves` (names of environment variables) in its environment only.
// Returns the exit code; stdout and stderr go to `salida`.
int instalaPorOrden(const QString& raiz, const QMap<QString, QString>& claves, QString* salida) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the environment of whoever runs the tests, so password variables set
    // there are removed first; otherwise a test that expects a generated password could receive a
    // given one. Those in claves go in afterwards.
    for (const char* v : {"TELVAR_CLAVE_SUPERVISOR", "TELVAR_CLAVE_BASE", "TELVAR_CLAVE_ACCESO"})
        env.remove(v);
    for (auto it = claves.begin(); it != claves.end(); ++it) env.insert(it.key(), it.value());
    env.insert("VORNSOFT_ROOT", raiz);
    // The offscreen platform lets the Qt program start on a machine with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    // Reading from the null device gives end of file at once, so a prompt could not hold the run
    // up waiting for an answer.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(kPrograma, {"--install-only", raiz + "/datos"});
    p.waitForFinished(60000);
    *salida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

}  // namespace

// QTest runs the private slots in the order declared. There is no init or cleanup here, so each
// test prepares the folders and rows it needs.
class TestCompartidas : public QObject {
    Q_OBJECT
private slots:
    void usuarioSinCorreo();
    void usuarioSinPuerto();
    void empresasSinContaNiEjercicio();
    void facturaESeCopiaUnaVez();
    void instalacion();
    void instalacionNoSobrescribe();
    void clavesDeUsuario();
    void pbkdf2DaLosHashesDeSiempre();
    void instalacionDesdeLaLineaDeOrdenes();
    void claveDeSupervisorGeneradaSeMuestraUnaVez();
};

// Cuts the five mail columns from Usuario and keeps one row. After opening, the table must count
// ten fields again and the old row must hold usable values in the new ones.
void TestCompartidas::usuarioSinCorreo() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    recortaTabla(emp.carpetaDatos() + "/Acceso.mdb", acceso(), BaseDatos::Acceso, "Usuario",
                 {"UseCtaMail", "UseClaMail", "UseServerMail", "UseUseMail", "UsePort"},
                 {{{"UseCod", "ANA"}, {"UseNom", "ANA"}}});
    emp.abre("PRUEBA", "ANA");
    dao::Recordset& u = sesion().rsUsuario;
    QVERIFY(u.isOpen());
    QCOMPARE(u.fieldCount(), 10);
    u.moveFirst();
    QCOMPARE(u["UseCtaMail"].toString(), QString(""));
    // Checked apart from the text comparison because a null can also read as an empty string; the
    // upgrade has to store an empty value in existing rows.
    QVERIFY(!u["UseServerMail"].isNull());
    QCOMPARE(u["UsePort"].toString(), QString("25"));
}

// Here the port is the one column missing. Adding it must give the row port 25 and leave the mail
// account already stored as it was, so the upgrade cannot treat all the mail columns as one block
// to reset.
void TestCompartidas::usuarioSinPuerto() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    recortaTabla(emp.carpetaDatos() + "/Acceso.mdb", acceso(), BaseDatos::Acceso, "Usuario",
                 {"UsePort"}, {{{"UseCod", "ANA"}, {"UseCtaMail", "ana@ejemplo.es"}}});
    emp.abre("PRUEBA", "ANA");
    dao::Recordset& u = sesion().rsUsuario;
    u.moveFirst();
    QCOMPARE(u["UseCtaMail"].toString(), QString("ana@ejemplo.es"));
    QCOMPARE(u["UsePort"].toString(), QString("25"));
}

void TestCompartidas::empresasSinContaNiEjercicio() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    // The oldest companies table: its year column stood before the accounting link.
    const QString ruta = emp.carpetaDatos() + "/Empresas.mdb";
    {
        dao::Database d = dao::Database::open(ruta, true, false);
        d.deleteTable("Empresas");
        DefTabla t = *tabla(BaseDatos::Empresas, "Empresas");
        DefTabla vieja = t;
        vieja.campos.clear();
        // Stops at EmpConta, so that field and everything after it in the catalogue is missing
        // from the old table. EmpAno is then appended as the last column, which makes both the set
        // of fields and their order differ from today's.
        for (const auto& c : t.campos) {
            if (c.nombre == "EmpConta") break;
            vieja.campos << c;
        }
        vieja.campos << *t.campo("EmpAno");
        d.createTable(aTableDef(vieja));
        d.execute("INSERT INTO Empresas (EmpCod, EmpNom, EmpEmpC, EmpCanD, EmpPreD, EmpImpD, "
                  "EmpAno) VALUES ('PRUEBA', 'EMPRESA DE PRUEBA, S.L.', 'C07', '2', '2', '2', "
                  "'2019')");
        // The second company shows that every row is converted, not just the one being opened. It
        // gives no EmpConta, and the checks below expect that field to take the value of EmpEmpC,
        // C08.
        d.execute("INSERT INTO Empresas (EmpCod, EmpNom, EmpEmpC, EmpAno) VALUES ('OTRA', "
                  "'OTRA', 'C08', '2017')");
        d.close();
    }
    // Must exist before the opening, so that any message shown during the upgrade is recorded and
    // makes the next check fail.
    ScriptedMsgBox cajas;
    emp.abre();
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    const dao::TableDef t = sesion().dbEmpresas.tableDef("Empresas");
    QStringList esperado;
    // Both lists are built in table order and compared whole, so a field in the wrong place fails
    // just as a missing one does.
    for (const auto& c : tabla(BaseDatos::Empresas, "Empresas")->campos) esperado << c.nombre;
    QStringList real;
    for (const auto& f : t.fields()) real << f.name;
    QCOMPARE(real, esperado);
    // EmpreCop must not be left behind in the database once the upgrade is over.
    QVERIFY(!sesion().dbEmpresas.hasTable("EmpreCop"));
    dao::Recordset& e = sesion().rsEmpresas;
    // Seek searches by the current index, so the index has to be chosen first.
    e.setIndex("EmpCodKey");
    e.seek("=", QString("OTRA"));
    QCOMPARE(e["EmpAno"].toString(), QString("2017"));
    QCOMPARE(e["EmpConta"].toString(), QString("C08"));
    QCOMPARE(e["EmpRete"].toBool(), false);
    QCOMPARE(e["EmpCtaVI"].toString(), QString(""));
    QCOMPARE(e["EmpNomFile"].toString(), QString(""));
    e.seek("=", QString("PRUEBA"));
    QCOMPARE(e["EmpAno"].toString(), QString("2019"));
    // The session's year comes out as 2019, the value in the PRUEBA row, and not OTRA's 2017.
    QCOMPARE(sesion().EjercicioActual, QString("2019"));
}

// One row is put in the separate FacturaE.mdb and the table is removed from Empresas.mdb, so the
// first opening has to bring it over. The second opening finds the table in place and must still
// count one row; copying again could give two.
void TestCompartidas::facturaESeCopiaUnaVez() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    {
        dao::Database p = dao::Database::open(emp.carpetaDatos() + "/FacturaE.mdb");
        p.execute("INSERT INTO FacturaE (EmpCod, EmpTipo) VALUES ('PRUEBA', 'J')");
        p.close();
        dao::Database d = dao::Database::open(emp.carpetaDatos() + "/Empresas.mdb", true, false);
        d.deleteTable("FacturaE");
        d.close();
    }
    emp.abre();
    QVERIFY(sesion().rsFacturaE.isOpen());
    QCOMPARE(sesion().rsFacturaE.recordCount(), 1);
    emp.cierra();
    emp.abre();
    QCOMPARE(sesion().rsFacturaE.recordCount(), 1);
}

void TestCompartidas::instalacion() {
    QTemporaryDir raiz;
    qputenv("VORNSOFT_ROOT", raiz.path().toLocal8Bit());
    OpcionesInstalacion o;
    o.carpeta = raiz.path() + "/datos";
    // Just the supervisor's password is given, so supervisorGenerada must come back false while
    // the database passwords are generated and returned in the result.
    o.claveSupervisor = "s3creta";
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(!r.supervisorGenerada);
    QVERIFY(r.claveBase.size() >= 12);
    for (const char* f : {"Acceso.mdb", "Empresas.mdb", "Postal.mdb", "base0.mdb", "agenda.mdb",
                          "FacturaE.mdb", "PRUEBA/gesvornw.mdb", "PRUEBA/Agenda.mdb"})
        QVERIFY2(QFile::exists(o.carpeta + "/" + f), f);
    for (const char* d : {"Reports", "Modelos", "CONTA", "Correo", "PRUEBA/DOCUMENTOS"})
        QVERIFY2(QFileInfo(o.carpeta + "/" + d).isDir(), d);
    const QString ini = os::rutaIniVorn();
    QCOMPARE(LeeClaveIni(ini, "DirGes"), QDir(o.carpeta).absolutePath());
    QCOMPARE(LeeClaveIni(ini, kIniClaveBase), r.claveBase);
    // The settings file holds the database password in clear, as the comparison above shows, so
    // neither the group nor others may read it. The mask keeps those two bits and both must be
    // off.
    QCOMPARE(QFileInfo(ini).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
    // The users database needs its password; the supervisor's is stored hashed.
    QVERIFY_THROWS_EXCEPTION(dao::DaoError, dao::Database::open(o.carpeta + "/Acceso.mdb"));
    // Opening the same file with the password shows that the failure above came from its absence
    // and not from a damaged or missing file.
    dao::Database a = dao::Database::open(o.carpeta + "/Acceso.mdb", false, false,
                                          ";pwd=" + r.claveAcceso);
    dao::Recordset u = a.openTable("Usuario");
    QCOMPARE(u["UseCod"].toString(), QString(kUsuarioSupervisor));
    QVERIFY(!u["UsePass"].toString().contains("s3creta"));
    QVERIFY(CompruebaClaveUsuario("s3creta", u["UsePass"].toString()));
    u.close();
    a.close();
    // The templates hold every table, empty; the IBAN registry is complete.
    dao::Database b = dao::Database::open(o.carpeta + "/base0.mdb");
    QCOMPARE(b.tableNames().size(), 49);
    b.close();
    int paises = 0;
    // The count is returned through the pointer and then compared with the rows of IBANEX.
    paisesIban(&paises);
    dao::Database p = dao::Database::open(o.carpeta + "/Postal.mdb");
    QCOMPARE(int(p.openTable("IBANEX").recordCount()), paises);
    // Without a lower bound, an empty registry and an empty table would agree at zero and pass.
    QVERIFY(paises > 80);
    p.close();
    qunsetenv("VORNSOFT_ROOT");
}

// EmpresaPrueba has already filled this folder, so the installation must refuse it. With
// escribeIni off, the run is also told not to write the settings file.
void TestCompartidas::instalacionNoSobrescribe() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    OpcionesInstalacion o;
    o.carpeta = emp.carpetaDatos();
    o.escribeIni = false;
    const ResultadoInstalacion r = InstalaCarpetaDatos(o);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("ya contiene una instalación"));
}

void TestCompartidas::clavesDeUsuario() {
    const QString h1 = CifraClaveUsuario("clave");
    const QString h2 = CifraClaveUsuario("clave");
    QVERIFY(h1 != h2);  // salted
    QVERIFY(CompruebaClaveUsuario("clave", h1));
    QVERIFY(!CompruebaClaveUsuario("Clave", h1));
    QVERIFY(!CompruebaClaveUsuario("clave", "clave"));  // a clear value never matches
    // An empty stored value stands for a user with no password: it matches an empty entry and
    // nothing else, as the next line checks.
    QVERIFY(CompruebaClaveUsuario("", ""));
    QVERIFY(!CompruebaClaveUsuario("x", ""));
    // The sign-on's checker reads the same stored form.
    QVERIFY(shell::verificaClave("clave", h1));
    // The reverse direction: a hash made by the sign-on code is accepted by the database layer, so
    // the two must keep one format.
    QVERIFY(CompruebaClaveUsuario("otra", shell::hashClave("otra")));
}

void TestCompartidas::pbkdf2DaLosHashesDeSiempre() {
    // Published PBKDF2-HMAC-SHA256 vectors (the RFC 6070 inputs with SHA-256, as in RFC 7914).
    struct Vector {
        // Byte arrays, because one vector has zero bytes inside its password and salt; those are
        // built with explicit lengths, 9 and 5, or they would end at the first zero.
        QByteArray clave, sal;
        int iteraciones, longitud;
        const char* hex;
    };
    // SHA-256 yields 32 bytes per block, so the lengths cover different paths: 40 needs a second
    // block cut to 8 bytes, 64 needs two whole ones and 16 keeps half of the first.
    const Vector vectores[] = {
        {"password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, 32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16,
         "89b69d0516f829893c696226650a8687"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const Vector& v : vectores)
        QCOMPARE(Pbkdf2Sha256(v.clave, v.sal, v.iteraciones, v.longitud).toHex(), QByteArray(v.hex));

    // Hashes stored by earlier versions (one keyed MAC per round) still match, and only their
    // own password: an ASCII one, one with ñ and €, a key longer than SHA-256's block, one round.
    struct Guardada {
        QString clave;
        const char* guardada;
    };
    // A stored value has four parts separated by $: the scheme, the rounds, the salt and the hash,
    // the last two in Base64. The rounds are read from the value itself, which is why 60000 and 1
    // can stand side by side.
    const Guardada guardadas[] = {
        {"s3creta",
         "pbkdf2-sha256$60000$jB8OLTtKWWh3hqW0w9Lh8A==$YxNOtKByNnj9+KkJzTFhRAXgXm2YfL3KLY+KUk4ZUqs="},
        {QStringLiteral("Añoñ€ contraseña"),
         "pbkdf2-sha256$60000$AP8Q7yDfMM9Av1CvYJ9wjw==$Qo3XKYy3+gaS0Qzv4osFD4CPQTaU77KhH41Bqf1DYSo="},
        {QString(70, 'k'),
         "pbkdf2-sha256$60000$AQIDBAUGBwgJCgsMDQ4PEA==$QD3iW8CYfB4hV6fQweBKoNVDoXvOV8089tk7fzrBWv4="},
        {"x", "pbkdf2-sha256$1$paWlpaWlpaWlpaWlpaWlpQ==$Qi9PfazjhJ1bnKm+9kFj8R4KbYPI26VakWo/XH3w1hE="},
    };
    for (const Guardada& g : guardadas) {
        QVERIFY2(CompruebaClaveUsuario(g.clave, QString::fromLatin1(g.guardada)), g.guardada);
        // One added letter must be enough to fail, also for the 70-character key, which HMAC first
        // reduces to a digest.
        QVERIFY(!CompruebaClaveUsuario(g.clave + 'x', QString::fromLatin1(g.guardada)));
    }
    // A stored value whose hash is missing never matches.
    QVERIFY(!CompruebaClaveUsuario("x", "pbkdf2-sha256$1$paWlpaWlpaWlpaWlpaWlpQ==$"));
}

void TestCompartidas::instalacionDesdeLaLineaDeOrdenes() {
    if (!QFile::exists(kPrograma)) QSKIP("telvar no está compilado");
    QTemporaryDir raiz;
    // Both calls use the same root, so the second one meets the installation left by the first.
    auto ejecuta = [&](QString* salida) {
        return instalaPorOrden(raiz.path(), {{"TELVAR_CLAVE_SUPERVISOR", "de-la-var"}},
                               salida);
    };
    QString salida;
    QCOMPARE(ejecuta(&salida), 0);
    // The supervisor's password came from the environment and is not shown; the generated
    // database passwords are shown once.
    QVERIFY(!salida.contains("de-la-var"));
    QVERIFY(!salida.contains("Contraseña del supervisor"));
    const QString ini = raiz.path() + "/Vorn/VornSoft.ini";
    const QString claveBase = LeeClaveIni(ini, kIniClaveBase);
    // Needed before the search below, since every string contains the empty string and a missing
    // key would pass unnoticed.
    QVERIFY(!claveBase.isEmpty());
    QVERIFY(salida.contains(claveBase));
    QCOMPARE(LeeClaveIni(ini, "DirGes"), raiz.path() + "/datos");
    QVERIFY(QFile::exists(raiz.path() + "/datos/PRUEBA/gesvornw.mdb"));
    // A second run refuses to overwrite the installation.
    QCOMPARE(ejecuta(&salida), 1);
    QVERIFY(salida.contains("ya contiene una instalación"));
}

void TestCompartidas::claveDeSupervisorGeneradaSeMuestraUnaVez() {
    // Neither a terminal nor the environment gives the supervisor's password: one is generated,
    // shown once, stored only as a hash, and it signs on.
    if (!QFile::exists(kPrograma)) QSKIP("telvar no está compilado");
    QTemporaryDir raiz;
    QString salida;
    QCOMPARE(instalaPorOrden(raiz.path(), {}, &salida), 0);
    // The capture runs to the next white space, so it takes the whole password as long as that
    // holds none.
    const QRegularExpression re("Contraseña del supervisor: (\\S+)");
    const QRegularExpressionMatch m = re.match(salida);
    QVERIFY2(m.hasMatch(), qPrintable(salida));
    const QString clave = m.captured(1);
    // The minimum length also gives the searches below their meaning: a very short password could
    // turn up in other text by chance.
    QVERIFY(clave.size() >= 8);
    QCOMPARE(salida.count(clave), 1);
    const QString ini = raiz.path() + "/Vorn/VornSoft.ini";
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!QString::fromUtf8(f.readAll()).contains(clave));
    // The users database is opened with the password read from the settings file, so this also
    // shows that the stored one works.
    dao::Database a = dao::Database::open(raiz.path() + "/datos/Acceso.mdb", false, false,
                                          ";pwd=" + LeeClaveIni(ini, kIniClaveAcceso));
    dao::Recordset u = a.openTable("Usuario");
    QCOMPARE(u["UseCod"].toString(), QString(kUsuarioSupervisor));
    QVERIFY(!u["UsePass"].toString().contains(clave));
    QVERIFY(CompruebaClaveUsuario(clave, u["UsePass"].toString()));
}

QTEST_MAIN(TestCompartidas)
#include "test_compartidas.moc"
