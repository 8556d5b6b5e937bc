// The company window: the code rules that keep the data folder safe, creating a company (and
// nothing half-made when it fails), deleting one (refusals, files in use, folders with
// invoices), the decimals and document-folder rules, the customers' cash criterion, closing,
// the company list, and pictures of the tabs.
#include "MaestrosFixture.h"

#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Ganchos.h"
#include "masters/FEmpre.h"
#include "masters/FReten.h"
#include "platform/report/Render.h"
#include "support/PdfTools.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QFile>
#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

namespace {
// Reads dbEmpresas, the list of companies, and not the open company's own database, so the count
// holds whichever company is in use.
int empresas(const QString& cod) {
    dao::Recordset r = db::sesion().dbEmpresas.openRecordset("SELECT COUNT(*) FROM Empresas WHERE EmpCod = ?", {cod},
                                                             dao::RecordsetType::Snapshot);
    return r.value(0).toInt();
}
// The column name is joined into the SQL because a parameter can only stand for a value; pass
// fixed names only. With no such company the result is an invalid QVariant, which reads as an
// empty string.
QVariant campoEmpresa(const QString& cod, const QString& campo) {
    dao::Recordset r = db::sesion().dbEmpresas.openRecordset("SELECT " + campo + " FROM Empresas WHERE EmpCod = ?",
                                                             {cod}, dao::RecordsetType::Snapshot);
    return r.hasCurrent() ? r.value(0) : QVariant();
}
// Counts the current user's "MENU" rows. The tests expect exactly one after creating, saving,
// deleting, failing or closing.
int filasMenu() {
    return cuenta("SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = 'MENU'", {db::sesion().UsuarioActual});
}
// The other workstation: signs on to the same data folder and saves company `codigo` at
// `salida` (ms since the epoch). 0 when it saved it, 1 when the save was refused or failed.
int guardaEnOtroPuesto(const QString& datos, const QString& codigo, qint64 salida) {
    db::Sesion& s = db::sesion();
    // This runs in a new process, so the session has to be filled in before the shared databases
    // and the company are opened.
    s.CarpetaDatos = datos;
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = "OTRO";
    s.EmpresaActual = "PRUEBA";
    s.ArranqueEnCurso = true;
    // Nobody can answer a message box in this process, so each one gets OK at once and cannot hold
    // up the run.
    vb::setMsgBoxHandler([](const vb::MsgBoxCall&) -> QVariant { return vb::vbOK; });
    db::AbreBasesCompartidas();
    QString cod = "PRUEBA";
    db::CambiaDeEmpresa(cod);
    prueba::instalaVentanas();
    FEmpre f;
    f.setTexto("EmpCod", codigo);
    // The name differs from the one the test itself uses, which lets the test tell whose row was
    // stored.
    f.setTexto("EmpNom", "DESDE EL OTRO PUESTO");
    while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::usleep(200);
    // All the slow preparation is done before the wait, so that only the saving itself starts at
    // `salida` and really meets the other process.
    return f.CreaEmpresa() ? 0 : 1;
}

}  // namespace

// Tests drive the company window through FormDriver, or call its methods directly where typing
// would get in the way, and then check four places: the Empresas row, the folder on disk, the
// session and the "MENU" rows. Saving or deleting can change the company in use, so the order of
// steps inside a test matters. init() gives each test a new data folder with the company PRUEBA.
// One test also starts this same program as a second process, which main() sends to
// guardaEnOtroPuesto().
class TestFEmpre : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;
    // Last text sent to status panel 2, caught by the hook set in init().
    QString m_panel;

    FEmpre* abre() {
        auto* f = new FEmpre;
        return f;
    }
    // A second company made as the window makes one.
    void creaEmpresa(FormDriver& d, const QString& cod, const QString& nom) {
        d.escribe("EmpCod", cod);
        // Return confirms the code before the name is typed, and button 6 saves. A successful save
        // also makes the new company the one in use.
        d.pulsa(Qt::Key_Return);
        d.escribe("EmpNom", nom);
        d.pulsaBoton("Toolbar1", 6);
    }

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        m_emp = std::make_unique<EmpresaPrueba>();
        m_panel.clear();
        db::ganchos().panelEstado = [this](int panel, const QString& t) {
            if (panel == 2) m_panel = t;
        };
    }
    void cleanup() {
        prueba::cierraTodo();
        // The hook captures this object, so it is taken off once the windows are closed and does
        // not outlast the test.
        db::ganchos().panelEstado = {};
        m_emp.reset();
    }

    void reglas() {
        // The older letters stand for a number of decimals, "S" for 2 and "N" for 0; a digit
        // passes through as it is.
        QCOMPARE(DecimalesEmpresa("S"), QString("2"));
        QCOMPARE(DecimalesEmpresa("N"), QString("0"));
        QCOMPARE(DecimalesEmpresa("3"), QString("3"));
        const QString datos = "/srv/datos";
        struct Caso { const char* guardada; const char* esperada; bool sustituida; };
        // A path under the data folder, with either kind of slash, is cut down to the part below
        // it, even when that part names another company. One already relative stays as it is. A
        // path elsewhere, on another drive, on a server or empty gives the company's DOCUMENTOS
        // folder and sets the flag.
        const Caso casos[] = {
            {"", "EMP\\DOCUMENTOS", true},
            {"/srv/datos/EMP/FACTURAS", "EMP\\FACTURAS", false},
            {"\\srv\\datos\\OTRA\\PDF", "OTRA\\PDF", false},
            {"D:\\FACTURAS", "EMP\\DOCUMENTOS", true},
            {"\\\\SERVIDOR\\FACTURAS", "EMP\\DOCUMENTOS", true},
            {"/home/otro/pdf", "EMP\\DOCUMENTOS", true},
            {"EMP\\PDF", "EMP\\PDF", false},
        };
        for (const Caso& c : casos) {
            bool s = false;
            QCOMPARE(CarpetaDocumentosRelativa(c.guardada, datos, "EMP", &s), QString(c.esperada));
            QCOMPARE(s, c.sustituida);
        }
        const QString carpeta = m_emp->carpetaDatos();
        QDir(carpeta).mkpath("Correo");
        // The function returns the error text, so an empty result means the code is accepted.
        // EMPRESA0011 has eleven characters, one more than allowed.
        for (const char* mal : {".", "..", "A/B", "A\\B", "reports", "Correo", "EMPRESA0011", "A B", "", "empresas.mdb"})
            QVERIFY2(!ValidaCodigoEmpresa(mal, carpeta, false).isEmpty(), mal);
        QVERIFY(ValidaCodigoEmpresa("NUEVA-1_X", carpeta, false).isEmpty());
        // A company that exists names its own folder.
        QVERIFY(ValidaCodigoEmpresa("prueba", carpeta, true).isEmpty());
        // Only the last argument differs from the call before: with true the code is of a company
        // that exists, with false it would be a new one, and the folder PRUEBA is already taken
        // whatever the case of the letters.
        QVERIFY(!ValidaCodigoEmpresa("prueba", carpeta, false).isEmpty());
    }

    void codigosRechazados() {
        ScriptedMsgBox cajas;
        auto* f = abre();
        FormDriver d(f);
        // The folder's contents are listed before and after, so that even a folder left half-made
        // by a refused code would show.
        const QStringList antes = QDir(m_emp->carpetaDatos()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The box takes ten characters: an eleventh is never typed.
        d.escribe("EmpCod", "EMPRESA0011");
        QCOMPARE(d.texto("EmpCod"), QString("EMPRESA001"));
        for (const char* mal : {".", "..", "A/B", "A\\B", "reports", "Correo"}) {
            // setTexto puts the code in without the keyboard, so CreaEmpresa has to refuse it by
            // itself.
            f->setTexto("EmpCod", mal);
            f->setTexto("EmpNom", "MALA");
            QVERIFY(!f->CreaEmpresa());
        }
        QCOMPARE(QDir(m_emp->carpetaDatos()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), antes);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM LisErr WHERE LisUsu = 'x'"), 0);
        dao::Recordset r = db::sesion().dbEmpresas.openRecordset("SELECT COUNT(*) FROM Empresas", {}, dao::RecordsetType::Snapshot);
        // The one row is PRUEBA, so no refused code reached the list.
        QCOMPARE(r.value(0).toInt(), 1);
        QVERIFY(cajas.contains("El código de empresa sólo admite letras"));
        QCOMPARE(db::sesion().EmpresaActual, QString("PRUEBA"));
    }

    void crearEmpresa() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        m_emp->cliente("C1", "GENERAL NACIONAL", {{"CliIva", "G"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        // This window is opened while PRUEBA is in use. It must survive the save that does nothing
        // and be closed once the company changes.
        FormDriver otra = FormDriver::abre("FReten");
        auto* f = abre();
        FormDriver d(f);
        // Enter on an empty code enables Save; saving then does nothing.
        d.pulsaEn("EmpCod", Qt::Key_Return);
        QVERIFY(f->barra()->habilitado(6));
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(s.EmpresaActual, QString("PRUEBA"));
        QVERIFY(forms::formularioAbierto("FReten"));
        // A code in lower case with blanks inside is stored in capitals without them.
        d.escribe("EmpCod", " te st ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("EmpCod"), QString("TEST"));
        d.escribe("EmpNom", "EMPRESA DE PRUEBA NUEVA");
        f->setTexto("EmpCanD", "S");
        f->setTexto("EmpImpD", "N");
        d.pulsaBoton("Toolbar1", 6);
        const QString carpeta = m_emp->carpetaDatos() + "/TEST";
        QVERIFY(QFileInfo(carpeta + "/gesvornw.mdb").isFile());
        QCOMPARE(empresas("TEST"), 1);
        // Nothing was typed in EmpCif, and the saved row carries the company's code there.
        QCOMPARE(campoEmpresa("TEST", "EmpCIF").toString(), QString("TEST"));
        // "S" and "N" went in through the boxes, but the row holds the digits, 2 and 0.
        QCOMPARE(campoEmpresa("TEST", "EmpCanD").toString(), QString("2"));
        QCOMPARE(campoEmpresa("TEST", "EmpImpD").toString(), QString("0"));
        QCOMPARE(campoEmpresa("TEST", "EmpNomFile").toString(), QString("TEST\\DOCUMENTOS"));
        QCOMPARE(s.EmpresaActual, QString("TEST"));
        QCOMPARE(m_panel, QString("TEST  EMPRESA DE PRUEBA NUEVA"));
        // The database now open must be the one in the new folder. Both paths are made absolute
        // first, so that a relative one does not upset the comparison.
        QVERIFY(QFileInfo(s.RutaBaseEmpresa).absoluteFilePath().startsWith(QFileInfo(carpeta).absoluteFilePath()));
        QCOMPARE(filasMenu(), 1);
        QVERIFY(!forms::formularioAbierto("FReten"));
        // Saving the company in use again writes the row again and keeps one "MENU" row.
        d.escribe("EmpNom", "EMPRESA RENOMBRADA");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(campoEmpresa("TEST", "EmpNom").toString(), QString("EMPRESA RENOMBRADA"));
        QCOMPARE(filasMenu(), 1);
        QCOMPARE(m_panel, QString("TEST  EMPRESA RENOMBRADA"));
        d.cierra();
        QCOMPARE(filasMenu(), 1);
    }

    // The tax code makes the SEPA creditor identifier and remittance codes: one that cannot is
    // refused when the company is saved; a VAT number with its country prefix is taken.
    void cifParaRemesas() {
        ScriptedMsgBox cajas;
        auto* f = abre();
        FormDriver d(f);
        d.escribe("EmpCod", "MALA");
        d.pulsa(Qt::Key_Return);
        d.escribe("EmpNom", "CIF QUE NO SIRVE");
        for (const char* mal : {"B-1234567&", "B123456789012", "Ñ?"}) {
            // Cleared on each pass, or the message from the previous code would satisfy the check.
            cajas.clear();
            d.escribe("EmpCif", mal);
            d.pulsa(Qt::Key_Return);
            d.pulsaBoton("Toolbar1", 6);
            QVERIFY2(cajas.contains("no sirve para el identificador de acreedor"), qPrintable(cajas.transcript()));
            // The refusal comes before any row or folder is made, which is why the same company
            // code can be tried again with the next tax code.
            QCOMPARE(empresas("MALA"), 0);
            QVERIFY(!QFileInfo::exists(m_emp->carpetaDatos() + "/MALA"));
            QCOMPARE(d.foco(), QString("EmpCif"));
        }
        cajas.clear();
        d.escribe("EmpCif", "ES-B12345678");
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", 6);
        QVERIFY2(!cajas.contains("identificador de acreedor"), qPrintable(cajas.transcript()));
        QCOMPARE(empresas("MALA"), 1);
        // The prefix and the hyphen are stored as typed.
        QCOMPARE(campoEmpresa("MALA", "EmpCIF").toString(), QString("ES-B12345678"));
    }

    void criterioDeCaja() {
        ScriptedMsgBox cajas;
        m_emp->cliente("C1", "GENERAL NACIONAL", {{"CliIva", "G"}, {"CliPais", "N"}, {"CliCriterio", "N"}});
        m_emp->cliente("C2", "RECARGO", {{"CliIva", "R"}, {"CliPais", "N"}, {"CliCriterio", "S"}});
        m_emp->cliente("C3", "INTRACOMUNITARIO", {{"CliIva", "G"}, {"CliPais", "I"}, {"CliCriterio", "N"}});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("EmpCod", "PRUEBA");
        d.pulsa(Qt::Key_Return);
        f->setMarcado("EmpCriCaja", true);
        d.pulsaBoton("Toolbar1", 6);
        auto criterio = [](const char* c) { return prueba::campoCliente(c, "CliCriterio").toString(); };
        // The three letters are C1, C2 and C3 in order. Marking the box turns C1 from N to S and
        // leaves C2 at S, while C3, whose CliPais is "I", stays at N.
        QCOMPARE(criterio("C1") + criterio("C2") + criterio("C3"), QString("SSN"));
        f->setMarcado("EmpCriCaja", false);
        d.pulsaBoton("Toolbar1", 6);
        // Unmarking it sets C2 to N as well, although it had S before the test touched the box.
        QCOMPARE(criterio("C1") + criterio("C2") + criterio("C3"), QString("NNN"));
    }

    void falloAlCopiar() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        // The template goes missing: the copy fails.
        const QString plantilla = m_emp->carpetaDatos() + "/base0.mdb";
        QVERIFY(QFile::rename(plantilla, plantilla + ".fuera"));
        auto* f = abre();
        FormDriver d(f);
        d.escribe("EmpCod", "ROTA");
        d.pulsa(Qt::Key_Return);
        d.escribe("EmpNom", "NO SE CREA");
        d.pulsaBoton("Toolbar1", 6);
        QCOMPARE(empresas("ROTA"), 0);
        QVERIFY(!QFileInfo::exists(m_emp->carpetaDatos() + "/ROTA"));
        QCOMPARE(s.EmpresaActual, QString("PRUEBA"));
        // A failed creation has to leave the user working in the former company, with its database
        // open.
        QVERIFY(s.dbEmpresa.isOpen());
        QCOMPARE(filasMenu(), 1);
        QVERIFY(QFile::rename(plantilla + ".fuera", plantilla));
    }

    void borrar() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        auto* f = abre();
        FormDriver d(f);
        // The company in use, and the only company.
        d.escribe("EmpCod", "PRUEBA");
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains("No puede suprimir la empresa en curso. "));
        s.dbEmpresas.execute("UPDATE Empresas SET EmpCod = 'PRUEBA' WHERE EmpCod = 'PRUEBA'");
        creaEmpresa(d, "AAA", "PRIMERA");
        QCOMPARE(s.EmpresaActual, QString("AAA"));
        // Creating ZZZ takes AAA out of use, and only then can AAA be deleted below.
        creaEmpresa(d, "ZZZ", "ULTIMA");
        QCOMPARE(s.EmpresaActual, QString("ZZZ"));
        const QString aaa = m_emp->carpetaDatos() + "/AAA";
        // Open in another workstation: refused, nothing removed.
        {
            // A second handle on AAA's database plays the other workstation. It lasts until the
            // end of this block, so the next attempt at deleting finds the file free.
            dao::Database otro = dao::Database::open(aaa + "/gesvornw.mdb", false, true, ";PWD=" + s.ClaveBaseEmpresa);
            d.escribe("EmpCod", "AAA");
            d.pulsa(Qt::Key_Return);
            // The answer is queued before the button is pressed because the question is asked
            // inside that call.
            cajas.answer(vb::vbYes);
            d.pulsaBoton("Toolbar1", 7);
            QVERIFY(cajas.contains("abierta en otro puesto"));
            QVERIFY(QFileInfo::exists(aaa + "/gesvornw.mdb"));
            QCOMPARE(empresas("AAA"), 1);
        }
        // Its document folder holds invoices: the message twice, both folders kept, the row
        // deleted and the first company opened.
        QDir(aaa).mkpath("DOCUMENTOS");
        QFile pdf(aaa + "/DOCUMENTOS/FAC-C1-A     1.PDF");
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4");
        pdf.close();
        // A link in the company folder is not followed: what it points at stays.
        QFile fuera(m_emp->carpetaDatos() + "/../fuera.txt");
        QVERIFY(fuera.open(QIODevice::WriteOnly));
        fuera.close();
        // The link points outside the data folder, so its target would be lost if deleting went
        // through it.
        QVERIFY(QFile::link(fuera.fileName(), aaa + "/enlace.txt"));
        const int antes = cajas.count();
        d.escribe("EmpCod", "AAA");
        d.pulsa(Qt::Key_Return);
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(cajas.count() - antes, 3);  // the question and the message twice
        QVERIFY(QFileInfo::exists(aaa + "/DOCUMENTOS/FAC-C1-A     1.PDF"));
        QVERIFY(!QFileInfo::exists(aaa + "/gesvornw.mdb"));
        QVERIFY(QFileInfo::exists(fuera.fileName()));
        QCOMPARE(empresas("AAA"), 0);
        // ZZZ was in use until now. With AAA gone, PRUEBA is the first code in order, so the
        // session moves there and ZZZ can be deleted in its turn.
        QCOMPARE(s.EmpresaActual, QString("PRUEBA"));
        QCOMPARE(d.texto("EmpCod"), QString("PRUEBA"));
        QCOMPARE(filasMenu(), 1);
        // A No to the question changes nothing.
        d.escribe("EmpCod", "ZZZ");
        d.pulsa(Qt::Key_Return);
        cajas.answer(vb::vbNo);
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(empresas("ZZZ"), 1);
        // The only company left is refused too.
        cajas.answer(vb::vbYes);
        // With Yes the same press deletes ZZZ. It is not in use and holds no documents, so its
        // whole folder goes, unlike that of AAA.
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(empresas("ZZZ"), 0);
        QVERIFY(!QFileInfo::exists(m_emp->carpetaDatos() + "/ZZZ"));
        // The only company listed is refused too.
        s.dbEmpresas.execute("UPDATE Empresas SET EmpCod = 'SOLO' WHERE EmpCod = 'PRUEBA'");
        d.escribe("EmpCod", "SOLO");
        d.pulsa(Qt::Key_Return);
        // The row was renamed to SOLO while the session still has PRUEBA in use, so the refusal
        // for the company in use does not apply and the one for the only company is reached.
        f->BorraEmpresa();
        QVERIFY(cajas.contains("No puede suprimir la única empresa que existe. "));
        QCOMPARE(empresas("SOLO"), 1);
        // The row gets its name back, so that the list and the session agree again before the
        // windows close.
        s.dbEmpresas.execute("UPDATE Empresas SET EmpCod = 'PRUEBA' WHERE EmpCod = 'SOLO'");
    }

    void mostrarYCerrar() {
        ScriptedMsgBox cajas;
        db::Sesion& s = db::sesion();
        const QString fuera = "D:\\FACTURAS";
        s.dbEmpresas.execute(
            "INSERT INTO Empresas (EmpCod, EmpNom, EmpAno, EmpCanD, EmpPreD, EmpImpD, EmpNomFile) "
            "VALUES ('VIEJA', 'EMPRESA VIEJA', '2019', 'S', 'N', 'S', ?)",
            {fuera});
        // This path lies under the data folder, so it is shown as PRUEBA\FACTURAS, while VIEJA's
        // D: path is replaced. The 3 decimals differ from VIEJA's 2, which lets the check after
        // closing tell the two apart.
        s.dbEmpresas.execute("UPDATE Empresas SET EmpImpD = '3', EmpNomFile = ? WHERE EmpCod = 'PRUEBA'",
                             {m_emp->carpetaDatos() + "/PRUEBA/FACTURAS"});
        auto* f = abre();
        FormDriver d(f);
        d.escribe("EmpCod", "vieja");
        d.pulsa(Qt::Key_Return);
        // The three boxes read together: "S", "N", "S" are shown as 2, 0, 2.
        QCOMPARE(d.texto("EmpCanD") + d.texto("EmpPreD") + d.texto("EmpImpD"), QString("202"));
        QCOMPARE(d.texto("NomFile"), QString("VIEJA\\DOCUMENTOS"));
        // Just showing a company puts its decimals in the session, although PRUEBA is still the
        // one in use.
        QCOMPARE(s.DecimalesImporte, QString("2"));
        d.escribe("EmpCod", "PRUEBA");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("NomFile"), QString("PRUEBA\\FACTURAS"));
        d.escribe("EmpCod", "VIEJA");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.captura(prueba::salida("FEmpre.png")));
        auto* tabs = f->control<QTabWidget>("SSTabEmp");
        // Starts at 1 because the first tab is already in FEmpre.png. Events are processed so that
        // the new page is drawn before its picture is taken.
        for (int i = 1; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QVERIFY(d.captura(prueba::salida(QString("FEmpre-%1.png").arg(i))));
        }
        // Closing puts the company in use back as the current row, with its own decimals,
        // and leaves it open as it was.
        d.cierra();
        // The window and the session share this recordset, so looking at VIEJA had moved its
        // current row.
        QCOMPARE(s.rsEmpresas.field("EmpCod").toString(), QString("PRUEBA"));
        QCOMPARE(s.DecimalesImporte, QString("3"));
        QCOMPARE(s.EmpresaActual, QString("PRUEBA"));
        QVERIFY(s.dbEmpresa.isOpen());
        QCOMPARE(filasMenu(), 1);
    }

    void dosPuestosCreanLaMisma() {
        ScriptedMsgBox cajas;
        const QString datos = m_emp->carpetaDatos();
        // Which process wins can change from run to run, so the race is run three times, each with
        // a code not used before.
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            const QString cod = QString("DOBLE%1").arg(vuelta);
            // Both processes wait for the same clock time, 1.5 seconds ahead, which gives the
            // other one time to start and open its databases.
            const qint64 salida = QDateTime::currentMSecsSinceEpoch() + 1500;
            QProcess otro;
            otro.setProcessChannelMode(QProcess::ForwardedChannels);
            otro.start(QCoreApplication::applicationFilePath(), {"--guarda", datos, cod, QString::number(salida)});
            QVERIFY(otro.waitForStarted());
            FEmpre f;
            f.setTexto("EmpCod", cod);
            f.setTexto("EmpNom", "DESDE ESTE PUESTO");
            // How many messages appear depends on how the race goes, so several Cancels are
            // queued; the clear() further down drops those left over.
            for (int i = 0; i < 5; ++i) cajas.answer(vb::vbCancel);
            while (QDateTime::currentMSecsSinceEpoch() < salida) QThread::usleep(200);
            const bool aqui = f.CreaEmpresa();
            QVERIFY(otro.waitForFinished(60000));
            // The exit code is what guardaEnOtroPuesto() returned, 0 for a company saved. It can
            // only be read once the process has finished.
            const bool alli = otro.exitCode() == 0;
            QVERIFY2(aqui || alli, qPrintable(cajas.transcript()));
            cajas.clear();
            // Whoever won, there must be one row, one database and no temporary file left from the
            // copy.
            QCOMPARE(empresas(cod), 1);
            const QStringList ficheros = QDir(datos + "/" + cod).entryList(QDir::Files);
            QVERIFY(ficheros.contains("gesvornw.mdb"));
            QVERIFY2(ficheros.filter(".tmp").isEmpty(), qPrintable(ficheros.join(",")));
            // The row is of one of the two workstations; when this one failed it is the other's. (On a
            // loaded machine the other may come late, find the company made, save its data over it
            // as any save of an existing code does, and then fail to open it while this one has it.)
            const QString nombre = campoEmpresa(cod, "EmpNom").toString();
            QVERIFY2(nombre == "DESDE ESTE PUESTO" || nombre == "DESDE EL OTRO PUESTO", qPrintable(nombre));
            if (!aqui) QCOMPARE(nombre, QString("DESDE EL OTRO PUESTO"));
            // Whoever failed is back in the company it had open.
            QVERIFY(db::sesion().dbEmpresa.isOpen());
            QCOMPARE(db::sesion().EmpresaActual, aqui ? cod : QString("PRUEBA"));
        }
    }

    void listado() {
        ScriptedMsgBox cajas;
        auto* f = abre();
        FormDriver d(f);
        const QString pdf = prueba::salida("LisEmp.pdf");
        bool visto = false;
        // Set before the button is pressed, because the viewer is modal and pulsaBoton does not
        // return until it is closed. The handler closes it itself, and `visto` proves that it ran.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            report::writePdf(visor->visor()->document(), pdf);
            visto = true;
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", 10);
        QVERIFY(visto);
        QVERIFY(f->peticion().ArchivoInforme.endsWith("LisEmp.rpt"));
        // The text is taken from the PDF of the document on show, so the company is checked in the
        // printed result and not just in the data.
        const QString t = pdftools::text(pdf);
        QVERIFY2(t.contains("PRUEBA"), qPrintable(t));
    }
};

int main(int argc, char** argv) {
    // The program starts itself with --guarda, the data folder, the code and the time, which with
    // its own name makes five arguments. This is checked before QTest::qExec, which would take
    // them for its own options.
    if (argc >= 5 && QByteArray(argv[1]) == "--guarda") {
        QApplication app(argc, argv);
        return guardaEnOtroPuesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                  QByteArray(argv[4]).toLongLong());
    }
    QApplication app(argc, argv);
    TestFEmpre t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_fempre.moc"
