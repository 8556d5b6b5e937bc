// Opening a company on a fresh installation, and the edge cases of the opening.
#include <QtTest>

#include "db/Apertura.h"
#include "db/Catalogo.h"
#include "db/Compartidas.h"
#include "db/Esquema.h"
#include "db/Ganchos.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "support/EmpresaPrueba.h"
#include "support/ScriptedMsgBox.h"

using namespace db;

namespace {

// Runs company openings end to end and checks what they leave in the session, in the database
// files and in the message boxes. EmpresaPrueba supplies the company folder: cases built with
// SinAbrir alter rows, passwords or files first and open afterwards, while the others start from a
// company already open. State passes through the shared sesion() and ganchos(), so a case that
// opens again after an aborted opening first closes and resets the session. Message boxes are
// answered by a ScriptedMsgBox created before the call that shows them. main can also turn this
// program into a second workstation holding a database.
int filasDe(const dao::Database& d, const QString& sql, const QVariantList& p = {}) {
    dao::Recordset rs = d.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    int n = 0;
    for (; !rs.eof(); rs.moveNext()) ++n;
    return n;
}

// Changes one field of a company's row through a connection of its own, closed before returning so
// that it holds nothing when the opening starts. The field name is spliced into the SQL because a
// column cannot be a bound parameter; the value and the code are bound. sesion().CarpetaDatos must
// already point at the test folder.
void ponEmpresa(const QString& campo, const QVariant& valor, const QString& cod = "PRUEBA") {
    dao::Database e = dao::Database::open(sesion().CarpetaDatos + "/Empresas.mdb");
    e.execute(QString("UPDATE Empresas SET %1 = ? WHERE EmpCod = ?").arg(campo), {valor, cod});
    e.close();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a case
// itself: it fills the rows with which the slot of the same name is then run, once per row.
class TestApertura : public QObject {
    Q_OBJECT
private slots:
    void instalacionNuevaAbrePrueba();
    void decimales_data();
    void decimales();
    void filaDeEmpresaRetenidaPorOtroPuesto();
    void empresaInexistenteAbreLaPrimera();
    void carpetaDeDocumentos();
    void ejercicioCero_data();
    void ejercicioCero();
    void ejercicioCerradoEnBoton();
    void tablasDeTrabajoSoloSinOtrosPuestos();
    void tablasDeTrabajoConOtroManejadorAbierto();
    void faltaAgendaYBaseDeTrabajo();
    void baseDeTrabajoDesaparecidaNoSeSustituyeEnSilencio();
    void tablaSinCreadorTerminaConMensaje();
    void tablaAusenteSeCrea();
    void baseDanadaTresReparaciones();
    void baseEnExclusivaEnOtroPuesto();
    void compactacionConservaLosDatos();
    void cierraTablasYAbreTablas();
    void rellenaNulos();
    void liberaTablasDescartaEdicion();
    void claveDeLasBases_data();
    void claveDeLasBases();
    void basesSinClaveSeProtegen();
};

// Pins the state a first opening leaves, then opens the same company again to see what must not be
// doubled.
void TestApertura::instalacionNuevaAbrePrueba() {
    EmpresaPrueba emp;
    Sesion& s = sesion();
    int abiertos = 0;
    // Walks the catalogue's opening order and counts the recordsets found open, so one table left
    // closed gives 48 and fails. A table added to the work database changes this number and the
    // one in ordenDeApertura of the catalogue tests.
    for (const QString& t : ordenApertura()) abiertos += RecordsetDeTabla(t)->isOpen() ? 1 : 0;
    QCOMPARE(abiertos, 49);
    QVERIFY(s.rsAgenda.isOpen());
    QCOMPARE(s.EmpresaActual, QString("PRUEBA"));
    QCOMPARE(s.NombreEmpresa, QString("EMPRESA DE PRUEBA, S.L."));
    // The session keeps the year as text, hence the conversion. A run that crosses midnight on 31
    // December could see two different years.
    QCOMPARE(s.EjercicioActual, QString::number(QDate::currentDate().year()));
    QVERIFY(s.EstructuraAlDia);
    QCOMPARE(s.SeparadorDecimal, QString(","));
    QCOMPARE(s.SeparadorMiles, QString("."));
    QCOMPARE(s.FechaIva2012, QDate(2012, 9, 1));
    // The opening leaves one LisErr row under the user's name, which marks that user as being in
    // the company; CierraTablas removes it again.
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM LisErr WHERE LisUsu = ?", {"VUDEDU"}), 1);
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM LisErr WHERE LisTex = 'MENU'"), 1);
    // Demo data a new user can work with at once.
    QVERIFY(filasDe(emp.base(), "SELECT * FROM Clientes") >= 3);
    QVERIFY(filasDe(emp.base(), "SELECT * FROM Prove") >= 2);
    QVERIFY(filasDe(emp.base(), "SELECT * FROM Articulo") >= 3);
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM Series"), 1);
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM NomAlm"), 1);
    // A Spanish IBAN has 24 characters, so this row shows that the postal database came with its
    // country table filled.
    QCOMPARE(filasDe(s.dbPostal3, "SELECT * FROM IBANEX WHERE CodPais = 'ES' AND LonIban = 24"), 1);
    // A second opening in the same run replaces the registry row, it does not add one.
    QString cod = "PRUEBA";
    CambiaDeEmpresa(cod);
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM LisErr WHERE LisUsu = ?", {"VUDEDU"}), 1);
}

// Each row gives the digits setting before the opening, the setting stored afterwards and the
// display format derived from it. The letters are converted, S to 2 and N to 0. A number stays as
// stored, but 12 has no format of its own and falls back to two decimals, while 9 and 3 get as
// many decimals as they say.
void TestApertura::decimales_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("guardado");
    QTest::addColumn<QString>("formato");
    QTest::newRow("S") << "S" << "2" << "#,###,###,##0.00";
    QTest::newRow("N") << "N" << "0" << "####,###,###,##0";
    QTest::newRow("9") << "9" << "9" << "##,##0.000000000";
    QTest::newRow("12") << "12" << "12" << "#,###,###,##0.00";
    QTest::newRow("3") << "3" << "3" << "####,###,##0.000";
}

void TestApertura::decimales() {
    QFETCH(QString, valor);
    QFETCH(QString, guardado);
    QFETCH(QString, formato);
    // The folder is prepared without opening it, because the digits are read during the opening
    // and must be in the row before it. CarpetaDatos is set by hand since ponEmpresa needs it
    // earlier than abre().
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    sesion().CarpetaDatos = emp.carpetaDatos();
    ponEmpresa("EmpCanD", valor);
    ponEmpresa("EmpPreD", valor);
    emp.abre();
    QCOMPARE(sesion().FormatoCantidad, formato);
    QCOMPARE(sesion().FormatoPrecio, formato);
    // The amount format has its own setting, left alone here, so it must stay at two decimals
    // whatever the quantity and price settings say.
    QCOMPARE(sesion().FormatoImporte, QString("#,###,###,##0.00"));
    QCOMPARE(sesion().DecimalesCantidad, guardado);
    // Reads the row back from the table: the converted value has to be written to Empresas as well
    // as kept in the session. With S, both hold 2.
    sesion().rsEmpresas.setIndex("EmpCodKey");
    sesion().rsEmpresas.seek("=", QString("PRUEBA"));
    QCOMPARE(sesion().rsEmpresas["EmpCanD"].toString(), guardado);
}

// Another workstation holds the company's row (it is opening the same company, or editing it in
// the company window) while this one opens it: the opening goes on. Stored digits need no
// write; "S" still to convert is converted for the session, the row left to a later opening.
void TestApertura::filaDeEmpresaRetenidaPorOtroPuesto() {
    for (const QString& valor : {QString("2"), QString("S")}) {
        EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
        sesion().CarpetaDatos = emp.carpetaDatos();
        ponEmpresa("EmpCanD", valor);
        dao::Database otro = dao::Database::open(sesion().CarpetaDatos + "/Empresas.mdb");
        dao::Recordset fila = otro.openRecordset("Empresas", dao::RecordsetType::Table);
        fila.setIndex("EmpCodKey");
        fila.seek("=", QString("PRUEBA"));
        QVERIFY(!fila.noMatch());
        // Going into edit mode is what holds the row, so it has to come before abre(). The edit is
        // cancelled at the end and changes nothing.
        fila.edit();
        emp.abre();
        QCOMPARE(sesion().EmpresaActual, QString("PRUEBA"));
        QCOMPARE(sesion().DecimalesCantidad, QString("2"));
        QCOMPARE(sesion().FormatoCantidad, QString("#,###,###,##0.00"));
        fila.cancelUpdate();
        fila.close();
        otro.close();
    }
}

// An unknown code is not fatal: the user is told, and the first company is opened in its place.
// The session must then carry the code and the path of the company really opened, not the one
// asked for.
void TestApertura::empresaInexistenteAbreLaPrimera() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    ScriptedMsgBox cajas;
    emp.abre("NOEXISTE");
    QVERIFY(cajas.contains("Error al buscar la Empresa. Nos situamos en la primera."));
    QCOMPARE(sesion().EmpresaActual, QString("PRUEBA"));
    QVERIFY(sesion().RutaBaseEmpresa.endsWith("/PRUEBA/gesvornw.mdb"));
}

void TestApertura::carpetaDeDocumentos() {
    // An empty documents folder is filled in from the company code, giving PRUEBA\DOCUMENTOS; a
    // folder already set is kept as it is. The doubled backslashes are C++ escapes, so one is
    // stored.
    for (const QString& inicial : {QString(""), QString("OTRA\\CARPETA")}) {
        EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
        sesion().CarpetaDatos = emp.carpetaDatos();
        ponEmpresa("EmpNomFile", inicial);
        emp.abre();
        dao::Recordset& e = sesion().rsEmpresas;
        e.setIndex("EmpCodKey");
        e.seek("=", QString("PRUEBA"));
        QCOMPARE(e["EmpNomFile"].toString(),
                 inicial.isEmpty() ? QString("PRUEBA\\DOCUMENTOS") : inicial);
    }
}

// A closing date gives the year expected from the marker row. The invalid QDate() means that no
// marker is written, and the current year is expected.
void TestApertura::ejercicioCero_data() {
    QTest::addColumn<QDate>("cierre");
    QTest::addColumn<int>("ano");
    QTest::newRow("1998") << QDate(1998, 12, 31) << 1998;
    QTest::newRow("2008") << QDate(2008, 12, 31) << 2008;
    QTest::newRow("sin cierre") << QDate() << QDate::currentDate().year();
}

void TestApertura::ejercicioCero() {
    QFETCH(QDate, cierre);
    QFETCH(int, ano);
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    sesion().CarpetaDatos = emp.carpetaDatos();
    // Year 0 stands for not known yet and makes the opening look for the year itself.
    ponEmpresa("EmpAno", "0");
    if (cierre.isValid()) {
        // The marker is written straight into the work database before the opening, through a
        // handle closed again so that the opening finds the file free.
        dao::Database g = dao::Database::open(emp.carpetaEmpresa() + "/gesvornw.mdb", false, false,
                                              ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        // A movement of a warehouse sorting after "CIERRE" must not count as the marker.
        dao::Recordset h = g.openTable("Histo");
        h.addNew();
        h["HisAlm"] = "DEP01";
        h["HisRef"] = "ART001";
        h["HisFec"] = QDate(2001, 5, 5);
        h.update();
        h.addNew();
        // The closing marker is an ordinary Histo row recognised by this warehouse and reference;
        // its date carries the year, so 31-12-1998 gives 1998. The DEP01 row is dated 2001, which
        // would show up as the wrong year if it were taken for the marker.
        h["HisAlm"] = "CIERRE";
        h["HisRef"] = "ANUALGESTI.VORN";
        h["HisFec"] = cierre;
        h.update();
        h.close();
        g.close();
    }
    emp.abre();
    QCOMPARE(sesion().EjercicioActual, QString::number(ano));
    // The same marker decides whether the year counts as closed, so the case without one must
    // report an open year.
    QCOMPARE(EjercicioCerrado(), cierre.isValid());
    // The year found is stored in the company row, so the next opening does not look again.
    sesion().rsEmpresas.setIndex("EmpCodKey");
    sesion().rsEmpresas.seek("=", QString("PRUEBA"));
    QCOMPARE(sesion().rsEmpresas["EmpAno"].toString(), QString::number(ano));
}

// With a closing marker present, the opening warns on the company button and disables the entries,
// unless the closing window is the active one. The hooks stand in for the main window.
void TestApertura::ejercicioCerradoEnBoton() {
    EmpresaPrueba emp;
    emp.fila("Histo", {{"HisAlm", "CIERRE"}, {"HisRef", "ANUALGESTI.VORN"},
                       {"HisFec", QDate(2020, 12, 31)}});
    QString texto;
    QColor fondo;
    bool habilitadas = true;
    ganchos().botonEmpresa = [&](const QString& t, const QColor& c) { texto = t; fondo = c; };
    ganchos().habilitaEntradas = [&](const QStringList& l, bool h) {
        // A failed comparison in here leaves just the lambda, not the test method; Qt Test still
        // records the failure.
        QCOMPARE(l.size(), 6);
        habilitadas = h;
    };
    QString activa;
    ganchos().ventanaActiva = [&] { return activa; };
    QString cod = "PRUEBA";
    // No window is active in this first pass, so the closed state has to show: warning text, red
    // background and entries disabled.
    CambiaDeEmpresa(cod);
    QCOMPARE(texto, " EJERCICIO CERRADO  " + sesion().EjercicioActual);
    QCOMPARE(fondo, QColor(255, 128, 128));
    QVERIFY(!habilitadas);
    // From the closing window the same company opens as if the year were open, with the normal
    // text and colour and the entries enabled.
    activa = "fCierre";
    CambiaDeEmpresa(cod);
    QCOMPARE(texto, QString("EMPRESA: PRUEBA  EMPRESA DE PRUEBA, S.L."));
    QCOMPARE(fondo, QColor(192, 255, 255));
    QVERIFY(habilitadas);
    // The lambdas hold references to locals of this method, so the hooks go back to empty ones
    // before a later case opens a company.
    ganchos() = GanchosApertura();
}

void TestApertura::tablasDeTrabajoSoloSinOtrosPuestos() {
    // Rows in the four per-user work tables of a company nobody else has open: the first
    // opening of the run empties them; a second opening leaves them.
    const char* const tablas[] = {"CabAux", "CabPan", "EtiArt", "HistoCon"};
    // Adds one row to each of the four tables under the user OTRO, who is not the one opening.
    // Since the counts start from empty tables, 1 afterwards means left alone and 0 means emptied.
    auto siembra = [&](EmpresaPrueba& emp) {
        emp.fila("CabAux", {{"AuxUsu", "OTRO"}});
        emp.fila("CabPan", {{"CabUsu", "OTRO"}, {"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"},
                            {"CabPer", "CLI001"}, {"CabNum", "     1"},
                            {"CabFec", QDate(2024, 1, 1)}});
        emp.fila("EtiArt", {{"EtiUsu", "OTRO"}, {"EtiPro", "ETIART"}, {"EtiAlm", "01"},
                            {"EtiRef", "ART001"}, {"EtiCli", "X"}});
        emp.fila("HistoCon", {{"HistoUsu", "OTRO"}});
    };
    {
        EmpresaPrueba emp;
        siembra(emp);
        QString cod = "PRUEBA";
        // The constructor has already done the first opening of this run, so this one must leave
        // the seeded rows.
        CambiaDeEmpresa(cod);  // not the first opening of the run
        for (const char* t : tablas)
            QCOMPARE(filasDe(emp.base(), QString("SELECT * FROM %1").arg(t)), 1);
        emp.cierra();
        // A new run with nobody else in.
        emp.abre();
        for (const char* t : tablas)
            QCOMPARE(filasDe(emp.base(), QString("SELECT * FROM %1").arg(t)), 0);
        // The files taken alone on the way are left to the other workstations.
        for (const dao::Database& d : {sesion().dbEmpresa, sesion().dbAgenda}) {
            QVERIFY(d.isOpen());
            QVERIFY2(!d.isExclusive() && !dao::Workspace::isHeldExclusively(d.path()), qPrintable(d.path()));
        }
        // A new run while another workstation has the company open.
        siembra(emp);
        // The company is closed before the helper starts, so that the next abre() is again the
        // first opening of a run and the helper is the only one in.
        emp.cierra();
        QProcess otro;
        // Starts this same program in helper mode as a separate process, because another
        // workstation means locks owned by another process.
        otro.start(QCoreApplication::applicationFilePath(), {"--mantener-abierta",
                    emp.carpetaEmpresa() + "/gesvornw.mdb"});
        // The helper prints a line once its database is open. Waiting for that output keeps the
        // opening below from running before the file is really held.
        QVERIFY(otro.waitForReadyRead(10000));
        emp.abre();
        for (const char* t : tablas)
            QCOMPARE(filasDe(emp.base(), QString("SELECT * FROM %1").arg(t)), 1);
        // The helper sits in its event loop and does not end by itself, so it is killed and then
        // waited for.
        otro.kill();
        otro.waitForFinished();
    }
}

void TestApertura::tablasDeTrabajoConOtroManejadorAbierto() {
    // A handle on the work database held elsewhere in this program (a tool, a second session)
    // counts as somebody in: the first opening of the run leaves the work tables alone.
    EmpresaPrueba emp;
    emp.fila("CabAux", {{"AuxUsu", "OTRO"}});
    emp.fila("HistoCon", {{"HistoUsu", "OTRO"}});
    // Ends the run that seeded the rows; without this the next opening would not be the first of
    // its run and would leave the tables alone for the wrong reason.
    emp.cierra();
    {
        dao::Database otro = dao::Database::open(emp.carpetaEmpresa() + "/gesvornw.mdb", false,
                                                 false, ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        emp.abre();
        QCOMPARE(filasDe(emp.base(), "SELECT * FROM CabAux"), 1);
        QCOMPARE(filasDe(emp.base(), "SELECT * FROM HistoCon"), 1);
        emp.cierra();
        // With the extra handle closed, the abre() that follows is a first opening with nobody
        // else in, and the same rows must now go. This second half proves that the handle was what
        // kept them.
        otro.close();
    }
    emp.abre();
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM CabAux"), 0);
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM HistoCon"), 0);
}

// Covers two gaps that are filled without asking: a registered company with no folder at all, and
// an existing company that lacks its agenda.
void TestApertura::faltaAgendaYBaseDeTrabajo() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    // A company registered in Empresas whose folder does not exist yet: created silently.
    {
        dao::Database e = dao::Database::open(emp.carpetaDatos() + "/Empresas.mdb");
        e.execute("INSERT INTO Empresas (EmpCod, EmpNom, EmpCanD, EmpPreD, EmpImpD, EmpAno) "
                  "VALUES ('NUEVA', 'EMPRESA NUEVA', '2', '2', '2', '2024')");
        e.close();
    }
    // PRUEBA's agenda is removed while the company is closed; it matters only in the second half,
    // when the session moves there from NUEVA.
    QFile::remove(emp.carpetaEmpresa() + "/Agenda.mdb");
    ScriptedMsgBox cajas;
    emp.abre("NUEVA");
    QCOMPARE(cajas.count(), 0);
    QVERIFY(QFile::exists(emp.carpetaDatos() + "/NUEVA/gesvornw.mdb"));
    QVERIFY(QFile::exists(emp.carpetaDatos() + "/NUEVA/Agenda.mdb"));
    QVERIFY(sesion().rsClientes.isOpen());
    // The copies carry the database password.
    QVERIFY_THROWS_EXCEPTION(dao::DaoError,
                             dao::Database::open(emp.carpetaDatos() + "/NUEVA/gesvornw.mdb",
                                                 false, false, ";PWD=mala"));
    // PRUEBA without its agenda gets a copy of the template.
    QString cod = "PRUEBA";
    // Closes NUEVA before moving on to the other company.
    BorraProcesosUsuario();
    CambiaDeEmpresa(cod);
    QVERIFY(QFile::exists(emp.carpetaEmpresa() + "/Agenda.mdb"));
    QVERIFY(sesion().rsAgenda.isOpen());
}

// A company folder that exists without its work database may mean lost data, so the program asks
// first. No ends the program and creates nothing; Yes creates the database and goes on.
void TestApertura::baseDeTrabajoDesaparecidaNoSeSustituyeEnSilencio() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    QFile::remove(emp.carpetaEmpresa() + "/gesvornw.mdb");
    {
        ScriptedMsgBox cajas;
        cajas.answer(vb::vbNo);
        QVERIFY_THROWS_EXCEPTION(FinDelPrograma, emp.abre());
        QVERIFY(cajas.contains("No se encuentra la base de datos de la empresa"));
        QVERIFY(!QFile::exists(emp.carpetaEmpresa() + "/gesvornw.mdb"));
    }
    // The refused opening stopped halfway, so what it left open is closed and the session is reset
    // before the second attempt.
    emp.cierra();
    reiniciaSesion();
    ScriptedMsgBox cajas;
    cajas.answer(vb::vbYes);
    emp.abre();
    QVERIFY(QFile::exists(emp.carpetaEmpresa() + "/gesvornw.mdb"));
    QVERIFY(sesion().rsSeries.isOpen());
}

// Some missing tables cannot be made during the opening. Pagos is one: the program must name it in
// a message and end instead of going on without it.
void TestApertura::tablaSinCreadorTerminaConMensaje() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    {
        // The second argument asks for exclusive use, as fits a change of structure.
        dao::Database g = dao::Database::open(emp.carpetaEmpresa() + "/gesvornw.mdb", true, false,
                                              ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        g.deleteTable("Pagos");
        g.close();
    }
    ScriptedMsgBox cajas;
    QVERIFY_THROWS_EXCEPTION(FinDelPrograma, emp.abre());
    QVERIFY2(cajas.contains("No existe la tabla Pagos"), qPrintable(cajas.transcript()));
}

// The counterpart of the Pagos case: these four tables can be created during the opening, and it
// happens without a message.
void TestApertura::tablaAusenteSeCrea() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    {
        dao::Database g = dao::Database::open(emp.carpetaEmpresa() + "/gesvornw.mdb", true, false,
                                              ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        for (const char* t : {"SalAnuRef", "NomImp", "FactuAnu", "HistoAnu"}) g.deleteTable(t);
        g.close();
    }
    ScriptedMsgBox cajas;
    emp.abre();
    QCOMPARE(cajas.count(), 0);
    const dao::TableDef t = emp.base().tableDef("SalAnuRef");
    // The count follows from the layout: four leading fields plus four blocks of twelve months, 4
    // + 48 = 52. The index is checked too, since a table without it could not be sought on.
    QCOMPARE(t.fields().size(), 52);
    QVERIFY(t.findIndex("SalRCodKey"));
    QVERIFY(sesion().rsSalAnuRef.isOpen());
    QVERIFY(sesion().rsNomImp.isOpen());
    QVERIFY(sesion().rsFactuAnu.isOpen());
    QVERIFY(sesion().rsHistoAnu.isOpen());
}

void TestApertura::baseDanadaTresReparaciones() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    const QString ruta = emp.carpetaEmpresa() + "/gesvornw.mdb";
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists but its content is no database, which leads to the repair path and not to
    // the one for a missing file.
    f.write(QByteArray(8192, 'x'));
    f.close();
    ScriptedMsgBox cajas;
    QVERIFY_THROWS_EXCEPTION(FinDelPrograma, emp.abre());
    int intentos = 0;
    // endsWith gives true or false, added as 1 or 0, so the sum is the number of repair attempts
    // announced. There must be three, followed by the final message.
    for (const auto& c : cajas.calls()) intentos += c.prompt.endsWith(" Intentaremos recuperarla");
    QCOMPARE(intentos, 3);
    QCOMPARE(cajas.lastPrompt(),
             QString("Imposible recuperarla. Debe reponer las copias de seguridad."));
}

void TestApertura::baseEnExclusivaEnOtroPuesto() {
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    QProcess otro;
    otro.start(QCoreApplication::applicationFilePath(),
               {"--mantener-exclusiva", emp.carpetaEmpresa() + "/gesvornw.mdb"});
    QVERIFY(otro.waitForReadyRead(10000));
    ScriptedMsgBox cajas;
    // The answers are used up in order: Retry makes the opening try again and meet the same lock,
    // and Cancel then ends the program. That is why two warnings are expected.
    cajas.answer(vb::vbRetry).answer(vb::vbCancel);
    QVERIFY_THROWS_EXCEPTION(FinDelPrograma, emp.abre());
    int avisos = 0;
    for (const auto& c : cajas.calls()) avisos += c.prompt.contains("en exclusiva");
    QCOMPARE(avisos, 2);
    // Killing the helper frees the file; the same company must then open normally after the
    // session is reset.
    otro.kill();
    otro.waitForFinished();
    emp.cierra();
    reiniciaSesion();
    emp.abre();
    QVERIFY(sesion().rsLisErr.isOpen());
}

// A customer added before the compaction must still be found through its index after it. The
// company is closed first, and the temporary NewGes.mdb must not stay behind.
void TestApertura::compactacionConservaLosDatos() {
    EmpresaPrueba emp;
    emp.cliente("C9", "CLIENTE NUEVE");
    BorraProcesosUsuario();
    ScriptedMsgBox cajas;
    CompactaBaseEmpresa();
    QCOMPARE(cajas.count(), 0);
    QVERIFY(!QFile::exists(emp.carpetaEmpresa() + "/NewGes.mdb"));
    QString cod = "PRUEBA";
    CambiaDeEmpresa(cod);
    dao::Recordset& c = sesion().rsClientes;
    c.setIndex("CliCodKey");
    c.seek("=", QString("C9"));
    QVERIFY(!c.noMatch());
}

void TestApertura::cierraTablasYAbreTablas() {
    EmpresaPrueba emp;
    ScriptedMsgBox cajas;
    CierraTablas();
    // Closing twice, and below opening twice, must do no harm: the second call finds nothing left
    // to do and shows no message.
    CierraTablas();
    QVERIFY(!sesion().rsClientes.isOpen());
    // Closing the tables leaves the database itself open, so this query still works; it shows that
    // the user's LisErr row went with them.
    QCOMPARE(filasDe(emp.base(), "SELECT * FROM LisErr WHERE LisUsu = ?", {"VUDEDU"}), 0);
    AbreTablas();
    AbreTablas();
    QVERIFY(sesion().rsClientes.isOpen());
    QVERIFY(sesion().rsAgenda.isOpen());
    CierraRecordset(sesion().rsCabAux, "CabAux");
    QVERIFY(!sesion().rsCabAux.isOpen());
    AbreRecordset(sesion().rsCabAux, "CabAux");
    QVERIFY(sesion().rsCabAux.isOpen());
    QCOMPARE(cajas.count(), 0);
}

void TestApertura::rellenaNulos() {
    EmpresaPrueba emp;
    dao::Recordset& rs = sesion().rsCabece;
    RellenaNulos(rs);  // not editing: nothing saved
    // The table starts empty, so 0 proves that the call outside an edit added no row.
    QCOMPARE(rs.recordCount(), 0);
    rs.addNew();
    rs["CabTip"] = "C";
    rs["CabEst"] = "A";
    rs["CabDef"] = "A";
    rs["CabPer"] = "CLI001";
    rs["CabNum"] = "     1";
    rs["CabFec"] = QDate(2024, 3, 1);
    // Fills the fields still null by type: 1-1-1990 for a date, 0 for a number, false for a flag
    // and an empty text that is not null. It also saves the new row and goes back to editing it,
    // as the two checks on the edit mode and the final count show.
    RellenaNulos(rs);
    QCOMPARE(rs.editMode(), dao::EditMode::InProgress);
    QCOMPARE(rs["CabPre"].value().toDate(), QDate(1990, 1, 1));
    QCOMPARE(rs["CabTot"].toDouble(), 0.0);
    QCOMPARE(rs["CabBlo"].toBool(), false);
    QVERIFY(!rs["CabTex"].isNull());
    QCOMPARE(rs["CabTex"].toString(), QString(""));
    rs.cancelUpdate();
    // Cancelling drops just the edit in progress. The count is 1 because the row had already been
    // saved; a pending new row would have vanished and left 0.
    QCOMPARE(rs.recordCount(), 1);
}

// The company databases' password as VornSoft.ini gives it: one holding ";" opens the company;
// a missing or wrong one says so and ends the program, instead of an error number.
void TestApertura::claveDeLasBases_data() {
    QTest::addColumn<QString>("enLasBases");
    QTest::addColumn<QString>("enElIni");
    QTest::addColumn<QString>("mensaje");
    // In the connect text a semicolon separates the parts, so a password holding one would be cut
    // short if it were passed on unquoted. An empty mensaje marks the row that must open.
    QTest::newRow("con punto y coma") << "pa;ss;" << "pa;ss;" << "";
    QTest::newRow("ausente") << EmpresaPrueba::kClaveBase << "" << "Falta la contraseña de las bases de datos (ClaveBaseDatos) en VornSoft.ini";
    QTest::newRow("errónea") << EmpresaPrueba::kClaveBase << "otra"
                             << "La contraseña de las bases de datos (ClaveBaseDatos) de VornSoft.ini no es la de esta empresa";
}

void TestApertura::claveDeLasBases() {
    QFETCH(QString, enLasBases);
    QFETCH(QString, enElIni);
    QFETCH(QString, mensaje);
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    for (const char* f : {"gesvornw.mdb", "Agenda.mdb"}) {
        dao::Database d = dao::Database::open(emp.carpetaEmpresa() + '/' + f, true, false,
                                              ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        // Both company files get the password under test, through an exclusive handle because a
        // password change needs the file alone.
        d.newPassword(EmpresaPrueba::kClaveBase, enLasBases);
        d.close();
    }
    QFile ini(emp.raiz() + "/Vorn/VornSoft.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // With an empty enElIni the whole ClaveBaseDatos line is left out, so that row tests a missing
    // key and not an empty one. The three values are replaced in a single pass, so a percent sign
    // in one of them is not taken for another placeholder.
    ini.write(QStringLiteral("DirGes=%1\r\n%2ClaveAcceso=%3\r\n")
                  .arg(emp.carpetaDatos(),
                       enElIni.isEmpty() ? QString() : "ClaveBaseDatos=" + enElIni + "\r\n",
                       EmpresaPrueba::kClaveAcceso)
                  .toLocal8Bit());
    ini.close();
    // The session is filled by hand and ClaveBaseEmpresa is not set here, so that the password has
    // to come from the file just written.
    Sesion& s = sesion();
    s.CarpetaDatos = emp.carpetaDatos();
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = "VUDEDU";
    s.EmpresaActual = "PRUEBA";
    s.ArranqueEnCurso = true;
    AbreBasesCompartidas();
    ScriptedMsgBox cajas;
    QString cod = "PRUEBA";
    if (mensaje.isEmpty()) {
        CambiaDeEmpresa(cod);
        QVERIFY(s.dbEmpresa.isOpen() && s.rsSeries.isOpen() && s.rsAgenda.isOpen());
        QVERIFY2(cajas.transcript().isEmpty(), qPrintable(cajas.transcript()));
        return;
    }
    QVERIFY_THROWS_EXCEPTION(FinDelPrograma, CambiaDeEmpresa(cod));
    QVERIFY2(cajas.contains(mensaje), qPrintable(cajas.transcript()));
    // The failure must be explained in words, so the generic text with an error number may not
    // appear as well.
    QVERIFY2(!cajas.contains("Número de error"), qPrintable(cajas.transcript()));
}

void TestApertura::basesSinClaveSeProtegen() {
    // Company databases without the password get it at the first opening of the run and at a
    // later one, also when a file this run already saw protected was replaced meanwhile by
    // one without it (a restored copy).
    EmpresaPrueba emp(EmpresaPrueba::SinAbrir);
    const QString clave = EmpresaPrueba::kClaveBase;
    const QStringList rutas{emp.carpetaEmpresa() + "/gesvornw.mdb",
                            emp.carpetaEmpresa() + "/Agenda.mdb"};
    // Imitates a restored copy: duplicates the file, takes the password off the duplicate and
    // copies that over the original. The company must be closed at that point, since the file is
    // overwritten.
    auto ponCopiaSinClave = [&](const QString& ruta) {
        const QString copia = ruta + ".sin";
        dao::Workspace::copyDatabaseFile(ruta, copia);
        dao::Database d = dao::Database::open(copia, true, false, ";PWD=" + clave);
        d.newPassword(clave, QString());
        d.close();
        dao::Workspace::copyDatabaseFile(copia, ruta);
        QFile::remove(copia);
    };
    // Tries to open the file with no password, and being refused for that reason is the proof that
    // it has one. Other errors are thrown on, so a damaged or locked file is not mistaken for a
    // protected one.
    auto tieneClave = [](const QString& ruta) {
        try {
            dao::Database d = dao::Database::open(ruta, false, true);
            d.close();
            return false;
        } catch (const dao::DaoError& e) {
            if (e.number() != dao::err::WrongPassword) throw;
            return true;
        }
    };
    for (const QString& r : rutas) {
        ponCopiaSinClave(r);
        QVERIFY(!tieneClave(r));
    }
    emp.abre();  // the first opening of the run
    // Checked while the company is still open: setting the password must not leave the files held
    // exclusively. They are closed afterwards, before being probed without a password.
    for (const QString& r : rutas) QVERIFY2(!dao::Workspace::isHeldExclusively(r), qPrintable(r));
    BorraProcesosUsuario();
    for (const QString& r : rutas) QVERIFY2(tieneClave(r), qPrintable(r));
    // Seen protected in this run, then replaced.
    for (const QString& r : rutas) ponCopiaSinClave(r);
    QString cod = "PRUEBA";
    CambiaDeEmpresa(cod);
    // Confirms that the opening above was a later one of the run, which is the situation this
    // second half is about.
    QVERIFY(!sesion().ArranqueEnCurso);
    BorraProcesosUsuario();
    for (const QString& r : rutas) QVERIFY2(tieneClave(r), qPrintable(r));
    // And opened again as they are: nothing changes, the company opens.
    CambiaDeEmpresa(cod);
    QVERIFY(sesion().dbEmpresa.isOpen() && sesion().rsAgenda.isOpen());
}

void TestApertura::liberaTablasDescartaEdicion() {
    EmpresaPrueba emp;
    dao::Recordset& rs = sesion().rsClientes;
    rs.setIndex("CliCodKey");
    rs.seek("=", QString("CLI001"));
    rs.edit();
    rs["CliNom"] = "CAMBIADO";
    // Must drop the pending change and release the row, leaving the recordset open and usable.
    LiberaTablas();
    QCOMPARE(rs.editMode(), dao::EditMode::None);
    QVERIFY(!rs.lockEdits());
    // Seeks again so that the name is read from the table and not from the edit buffer, which held
    // CAMBIADO.
    rs.seek("=", QString("CLI001"));
    QCOMPARE(rs["CliNom"].toString(), QString("COMERCIAL LOPEZ, S.L."));
}

// Written by hand instead of using a Qt Test macro because the helper modes have to be picked out
// before any test runs. Other arguments go on to Qt Test as usual.
int main(int argc, char** argv) {
    // Helper mode: keep a database open (another workstation) until killed.
    if (argc == 3 && QByteArray(argv[1]) == "--mantener-abierta") {
        QCoreApplication app(argc, argv);
        dao::Database d = dao::Database::open(QString::fromLocal8Bit(argv[2]), false, false,
                                              ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        // Printed after the database is open, since the parent takes this output as the signal to
        // go on. endl also flushes; without that the text could stay in the buffer and the parent
        // would time out.
        QTextStream(stdout) << "abierta" << Qt::endl;
        return app.exec();
    }
    // Same as the mode above, but the database is opened for exclusive use, so other processes are
    // refused.
    if (argc == 3 && QByteArray(argv[1]) == "--mantener-exclusiva") {
        QCoreApplication app(argc, argv);
        dao::Database d = dao::Database::open(QString::fromLocal8Bit(argv[2]), true, false,
                                              ";PWD=" + QString(EmpresaPrueba::kClaveBase));
        QTextStream(stdout) << "abierta" << Qt::endl;
        return app.exec();
    }
    QApplication app(argc, argv);
    TestApertura t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_apertura.moc"
