// The document-model chooser (FModelo): the models by pattern, the party and its address, the
// screen and printer outputs and their formula, the invoice PDF of the documents folder, the
// registry row on closing, and the sending by mail through the user's SMTP server (a loopback
// sink) and through the desktop mail program (a hook), with the marks of the invoice register
// written only when the document really went out.

#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"

#include "db/Apertura.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "db/Compartidas.h"
#include "platform/mail/ClaveCorreo.h"
#include "platform/mail/ClienteCorreo.h"
#include "platform/os/Clock.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "reports/FModelo.h"
#include "reports/Impresora.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

using namespace reports;

namespace {

// Date given to the document rows that the tests insert. The tests that check the sent mark set
// the clock to 10 March 2025 instead, so a mark of 10/03/25 can't have come from the document's
// own date.
const QDate kFecha(2025, 3, 4);
// documento() stores this title in ProcesoActual and procesosRegistrados() looks it up in LisTex,
// so both must go on using the same text.
const char* kProceso = "EMISION DE DOCUMENTOS";

// A delivery note (number `albaran`) invoiced as invoice `factura` of series A, in the print
// buffer of `usuario`, with the invoice's register row.
void factura(EmpresaPrueba& emp, const QString& cliente, const QString& correo, const QString& albaran,
             const QString& factura, const QString& usuario, double total)
{
    // The address given here is the one the chooser loads into its Correo box. noAddressNoExport
    // passes a blank one to reach the refusal.
    emp.cliente(cliente, "CLIENTE " + cliente, {{"CliEMail", correo}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    // Document numbers are right-aligned in six characters ("    27") and must be passed that way,
    // because the same text is compared in the tables and ends up in the PDF names. Six blanks as
    // the invoice stand for a delivery note not yet invoiced.
    emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", "F"}, {"CabDef", "A"}, {"CabPer", cliente}, {"CabNum", albaran},
                        {"CabFec", kFecha}, {"CabSer", "A"}, {"CabFac", factura}});
    // The amounts agree with a total of 102.25: 10 units at 8.45 are 84.50, 21 % of that is
    // 17.745, rounded to 17.75, and 84.50 + 17.75 = 102.25. Another total, such as 111.11, only
    // changes AuxNet, which is enough to tell two documents apart in the printed text.
    emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "F"}, {"HisSer", "A"}, {"HisPer", cliente},
                       {"HisDoc2", albaran}, {"HisFec", kFecha}, {"HisTLin", "1"}, {"HisRef", "TOR-M8"},
                       {"HisDes", "Tornillo de " + cliente}, {"HisCan", 10.0}, {"HisPre", 8.45}, {"HisImp", 84.50}});
    // AuxUsu is what separates one user's print rows from another's. It must match the
    // UsuarioActual of the session that will print, otherwise the chooser has no row of its own
    // for the document.
    emp.fila("CabAux", {{"AuxUsu", usuario}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxEst", "F"}, {"AuxSer", "A"},
                        {"AuxPer", cliente}, {"AuxNum", albaran}, {"AuxFac", factura}, {"AuxFec", kFecha},
                        {"AuxFecF", kFecha}, {"AuxBru", 84.50}, {"AuxBas1", 84.50}, {"AuxIva1", 21.0},
                        {"AuxCuo1", 17.75}, {"AuxNet", total}, {"AuxEmpNom", "EMPRESA DE PRUEBAS"}});
    // The register row is added for a blank invoice number too, so sendDeliveryNote can read that
    // row back and see that it was left alone. FacDocum, FacEnv and FacEnvFec are not set here;
    // the tests watch them change.
    emp.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", factura}, {"FacCli", cliente}, {"FacEst", "Z"},
                       {"FacPro", "A"}});
}

// Fills the session fields that FModelo works from, so it has to run before the window is built.
// The class is "A" unless the caller passes another, as screenAndPrinter does with "P" for an
// order.
void documento(const QString& patron, const QString& persona, const QString& clase = "A")
{
    auto& s = db::sesion();
    s.FiltroModelos = patron;
    s.PersonaDocumento = persona;
    s.TipoDocumento = "C";
    s.ClaseDocumento = clase;
    s.SerieDocumento = "A";
    s.ProgramaActivo = "PALBAFAC";
    s.ProcesoActual = kProceso;
    // Registers the process for the current user, which adds one LisErr row, the one
    // escapeEndsTheProcessOnce counts. A failed check here marks the test as failed but returns
    // only from this helper.
    QVERIFY(shell::ControlProcesoRed());
}

// Switches whether the company keeps its documents. Call it before building FModelo: the window
// enables ExportaPDF, and creates the DOCUMENTOS folder, according to this value when it loads.
void guardaDocumentos(bool si)
{
    auto& e = db::sesion().rsEmpresas;
    e.edit();
    e["EmpFacE"] = si;
    e.update();
}

// Mail account of the current user only, so a test with a second user has to fill that user's row
// itself. A blank usuario means that the server asks for no login. Port 25 is just the stored
// value: the hook set by Envio replaces it with the sink's real port before anything is sent.
void ajustesCorreo(const QString& usuario = QString())
{
    db::sesion().dbAcceso.execute(
        "UPDATE Usuario SET UseCtaMail = ?, UseServerMail = ?, UsePort = ?, UseUseMail = ?, UseClaMail = '' "
        "WHERE UseCod = ?",
        {"ventas@empresa.es", "127.0.0.1", "25", usuario, db::sesion().UsuarioActual});
}

// Counts the LisErr rows of this user under the kProceso title. Rows named CONFLIFAC or CONFLICTO
// are left out, so the figure is the number of registered processes and not of conflict entries.
int procesosRegistrados()
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = ? AND LisNom NOT IN ('CONFLIFAC', 'CONFLICTO')", {db::sesion().UsuarioActual, kProceso});
    return rs[0].toInt();
}

// Reads the sending marks of one customer invoice. With no matching row the map comes back empty,
// and a missing key then reads as false or as blank text, so a check for an unmarked invoice
// depends on factura() having added its row.
QVariantMap registro(const QString& cliente, const QString& numero)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT FacDocum, FacEnv, FacEnvFec FROM Factu WHERE FacTip = 'C' AND FacCli = ? AND FacNum = ?",
        {cliente, numero});
    QVariantMap m;
    if (!rs.eof())
        for (const char* c : {"FacDocum", "FacEnv", "FacEnvFec"})
            m[c] = rs[c].value();
    return m;
}

// The PDF reader takes a path, so the attachment's bytes go through a temporary file. The file is
// still open when the reader starts, hence the flush: without it the last bytes could still be in
// the buffer. The file is deleted when f goes out of scope, after the text has been extracted.
QString textoPdf(const QByteArray& datos)
{
    QTemporaryFile f;
    f.setFileTemplate(QDir::tempPath() + "/adjunto-XXXXXX.pdf");
    if (!f.open())
        return QString();
    f.write(datos);
    f.flush();
    return pdftools::text(f.fileName());
}

// Sends the chooser's SMTP traffic to a loopback sink for as long as the object lives. Declare it
// before clicking cmnSend2, and keep it alive until the received messages have been read.
struct Envio {
    std::unique_ptr<SmtpSink> sink;
    Envio(SmtpSink::Opciones o = {})
    {
        // STARTTLS is kept only for a sink that asks for a login. The tests without a user
        // therefore need no certificate and run on a machine without openssl, while the login
        // cases check for it and skip.
        o.startTls = o.startTls && !o.usuario.isEmpty();
        sink = std::make_unique<SmtpSink>(o);
        const quint16 puerto = sink->puerto();
        const QString ca = sink->ficheroCA();
        // The port and the certificate path are captured by value, so the hook holds no reference
        // to the sink. The limit of 10 seconds keeps a stuck conversation from holding up the run.
        setAjusteServidorCorreo([puerto, ca](mail::Servidor& s) {
            s.puerto = puerto;
            s.ficheroCA = ca;
            s.segundosLimite = 10;
        });
    }
    // The body of the destructor runs before the members are destroyed, so the hook is gone before
    // the sink stops listening. It also clears a hook that a test has set over this one.
    ~Envio() { setAjusteServidorCorreo({}); }
};

}  // namespace

// The tests share one pattern: build a company, insert its rows and mail settings, fill the
// session with documento(), then open FModelo through FormDriver and work its controls.
// ScriptedMsgBox takes the message boxes, so their texts can be checked and no box waits for a
// user. The order matters, because the window reads its data and enables its buttons while
// loading.
class TestFModelo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs this once, before the first test, and the registrations last for the whole
        // process. The child processes of twoProcessesSendAtOnce don't pass through here, so
        // envioHijo installs what it needs.
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        reports::registraFormularios();
    }
    void cleanup()
    {
        // Runs after each test, also after one that failed halfway. Several hooks capture local
        // variables of their test by reference, so one left in place would refer to variables that
        // no longer exist. The mail server hook is missing here because Envio removes it.
        os::fijaReloj(QDateTime());
        setDeteccionProgramaCorreo({});
        mail::setClienteCorreoHook({});
        setPreparaImpresora({});
    }

    void patternsAndParty()
    {
        EmpresaPrueba emp;
        emp.cliente("C001", "FERRETERÍA GARCÍA, S.L.", {{"CliEMail", "compras@garcia.es"}});
        emp.proveedor("P001", "SUMINISTROS DEL EBRO, S.A.", {{"ProEMail", "pedidos@ebro.es"}});
        ScriptedMsgBox boxes;
        // A pattern of another window lists the delivery-note models.
        documento("*.APR", "C001");
        {
            FormDriver d(new FModelo);
            auto* f = static_cast<FModelo*>(d.form());
            // The window writes the pattern it settled on back to the session, so "*.APR" has
            // become "*.Alb" there as well as in the list.
            QCOMPARE(db::sesion().FiltroModelos, QStringLiteral("*.Alb"));
            auto* lista = d.control<QListWidget>("File1");
            QCOMPARE(lista->count(), 1);
            QCOMPARE(lista->item(0)->text(), QStringLiteral("Normal.Alb"));
            QCOMPARE(f->modeloElegido(), QStringLiteral("Normal.Alb"));
            QCOMPARE(d.texto("Correo"), QStringLiteral("compras@garcia.es"));
            QCOMPARE(d.texto("Contacto"), QStringLiteral("FERRETERÍA GARCÍA, S.L."));
            // The subject is loaded as the fixed text plus the company name, whereas the body is
            // the fixed text alone with a line end.
            QCOMPARE(d.texto("Asunto"), "ENVIO DE DOCUMENTO " + db::sesion().rsEmpresas["EmpNom"].toString());
            QCOMPARE(d.texto("Libro"), QStringLiteral("ENVIO DE DOCUMENTO\n"));
            QVERIFY(d.marcado("Check3"));
            QVERIFY(!d.visible("ExportaPDF"));
            d.cierra();
        }
        // A supplier order: the supplier's name and address.
        documento("*.Ppr", "P001");
        {
            FormDriver d(new FModelo);
            QCOMPARE(d.texto("Correo"), QStringLiteral("pedidos@ebro.es"));
            QCOMPARE(d.texto("Contacto"), QStringLiteral("SUMINISTROS DEL EBRO, S.A."));
            QCOMPARE(static_cast<FModelo*>(d.form())->codigoPersona(), QStringLiteral("P001"));
            d.cierra();
        }
        // An invoice: the box is there, enabled only for a company that keeps its documents,
        // whose folder is then created.
        documento("*.Fac", "C001");
        {
            FormDriver d(new FModelo);
            QVERIFY(d.visible("ExportaPDF"));
            QVERIFY(!d.habilitado("ExportaPDF"));
            d.cierra();
        }
        // The folder is deleted first so that finding it later proves that the window created it.
        QVERIFY(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").removeRecursively());
        guardaDocumentos(true);
        documento("*.fac", "C001");
        {
            // The detection is replaced before the window is built, because the window decides on
            // cmnSend and Combo1 while loading. The result then doesn't depend on the mail program
            // of the machine that runs the test.
            setDeteccionProgramaCorreo([] { return false; });
            FormDriver d(new FModelo);
            // A pattern typed in lower case ends up in the session with its usual capitals,
            // "*.Fac", and is treated as an invoice.
            QCOMPARE(db::sesion().FiltroModelos, QStringLiteral("*.Fac"));
            QVERIFY(d.visible("ExportaPDF"));
            QVERIFY(d.habilitado("ExportaPDF"));
            QVERIFY(!d.marcado("ExportaPDF"));
            QVERIFY(QFileInfo(emp.carpetaEmpresa() + "/DOCUMENTOS").isDir());
            // No desktop mail program: its button and the account list are off.
            QVERIFY(!d.habilitado("cmnSend"));
            QVERIFY(d.habilitado("cmnSend2"));
            QVERIFY(!d.habilitado("Combo1"));
            QCOMPARE(d.control<QComboBox>("Combo1")->count(), 0);
            // Clears the text loaded into the box, so that what is typed next stands alone.
            d.form()->setTexto("Libro", QString());
            d.escribe("Libro", "Le adjuntamos la factura de marzo.");
            QVERIFY(d.captura(pdftools::outputDir("reports") + "/FModelo.png"));
            d.cierra();
        }
        QCOMPARE(boxes.count(), 0);
    }

    void missingModels()
    {
        EmpresaPrueba emp;
        QVERIFY(QDir(emp.carpetaDatos() + "/Modelos").removeRecursively());
        ScriptedMsgBox boxes;
        documento("*.Alb", "C001");
        FormDriver d(new FModelo);
        // The one box appears while the window loads, since nothing has been clicked yet. Only the
        // start of the message is compared, up to the label of the description, which leaves the
        // wording of the error itself free.
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastPrompt().startsWith("Error nº: 76\nDescripción: "), qPrintable(boxes.lastPrompt()));
        QVERIFY(d.abierto());
        QCOMPARE(d.texto("Impresora"), QString());  // the load stopped there
        d.cierra();
    }

    // Screen and printer outputs read the user's buffer; a delivery note is printed valued.
    void screenAndPrinter()
    {
        EmpresaPrueba emp;
        factura(emp, "C001", "c1@ejemplo.es", "    27", "      ", "VUDEDU", 102.25);
        // The same delivery note in another user's buffer, with a different total. If the report
        // stopped filtering by user, 999,99 would show up in the output.
        emp.fila("CabAux", {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"},
                            {"AuxPer", "C001"}, {"AuxNum", "    27"}, {"AuxNet", 999.99}});
        ScriptedMsgBox boxes;
        documento("*.Alb", "C001");
        FormDriver d(new FModelo);
        report::Document visto;
        // The action has to be queued before the click: the viewer opens modally, so clic()
        // doesn't return until something closes it. The document is copied out because the viewer
        // is closed straight afterwards.
        FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
            visto = static_cast<CRXI*>(m.form())->visor()->document();
            m.cierra();
        });
        d.clic("Pantalla");
        // No action left pending means that the viewer really opened. Without this check a click
        // that did nothing would only show up as an empty document.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QVERIFY(visto.plainText().contains("102,25 €"));
        QVERIFY(!visto.plainText().contains("999,99"));
        // The quotes belong to the value, as the formula is a text literal of the report. Destino
        // is 0 for the screen and 1 for the printer.
        QCOMPARE(static_cast<FModelo*>(d.form())->peticion().Formulas.at("AValorado"), QStringLiteral("'S'"));
        QCOMPARE(static_cast<FModelo*>(d.form())->peticion().Destino, 0);

        const QString pdf = pdftools::outputDir("reports") + "/fmodelo_impreso.pdf";
        // The printer is turned into a PDF writer just before printing, so the test needs no real
        // printer. The lambda refers to the local pdf, which is still alive when the button is
        // clicked.
        setPreparaImpresora([&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
        d.clic("Imprimir");
        QVERIFY(informeImpreso());
        // 8,45 is the unit price of the line, which is printed because the note goes out valued.
        QVERIFY(informeImpreso()->plainText().contains("8,45"));
        QCOMPARE(static_cast<FModelo*>(d.form())->peticion().Destino, 1);
        d.cierra();

        // An order model gets no valued formula.
        documento("*.Pcl", "C001", "P");
        FormDriver p(new FModelo);
        p.clic("Imprimir");
        QVERIFY(!static_cast<FModelo*>(p.form())->peticion().Formulas.count("AValorado"));
        p.cierra();
        QCOMPARE(boxes.count(), 0);
    }

    // Printing an invoice with the box checked keeps its PDF: this user's invoice only, though
    // another user's rows carry the same invoice number.
    void invoicePdfWhenPrinting()
    {
        EmpresaPrueba emp;
        // Needed before the window is built: otherwise ExportaPDF stays disabled and the click
        // below can't check it.
        guardaDocumentos(true);
        factura(emp, "C001", "c1@ejemplo.es", "    27", "    12", "VUDEDU", 102.25);
        emp.fila("CabAux", {{"AuxUsu", "OTRO"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxSer", "A"},
                            {"AuxPer", "C001"}, {"AuxNum", "    30"}, {"AuxFac", "    12"}, {"AuxNet", 999.99}});
        setPreparaImpresora([](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdftools::outputDir("reports") + "/fmodelo_factura_impresa.pdf");
        });
        ScriptedMsgBox boxes;
        documento("*.Fac", "C001");
        FormDriver d(new FModelo);
        d.clic("ExportaPDF");
        QVERIFY(d.marcado("ExportaPDF"));
        d.clic("Imprimir");
        QCOMPARE(boxes.count(), 0);
        // The name is FAC-, the customer, a hyphen, then the series and the padded number: C001, A
        // and "    12" give "FAC-C001-A    12.PDF". The printer writes to a different file, so
        // finding this one shows that the export was made apart from the printing.
        const QString txt = pdftools::text(emp.carpetaEmpresa() + "/DOCUMENTOS/FAC-C001-A    12.PDF");
        QVERIFY2(txt.contains("102,25"), qPrintable(txt));
        QVERIFY(!txt.contains("999,99"));
        QCOMPARE(registro("C001", "    12")["FacDocum"].toString(), QStringLiteral("FAC-C001-A    12.PDF"));
        // Printing records the name of the kept file but doesn't mark the invoice as sent; that
        // mark belongs to the mail buttons.
        QCOMPARE(registro("C001", "    12")["FacEnv"].toBool(), false);
        QVERIFY(d.habilitado("cmnSalir"));
        d.cierra();
    }

    // The delivery-note editor's path: the engine prepares the document's print row, the
    // chooser prints it with the totals the engine worked out.
    void printsWhatTheEnginePrepared()
    {
        EmpresaPrueba emp;
        emp.cliente("C001", "FERRETERÍA GARCÍA, S.L.", {{"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C001"},
                            {"CabNum", "    27"}, {"CabFec", kFecha}, {"CabSer", "A"}, {"CabFac", "      "}});
        // Two lines of 100 and 60 at 21 % give a base of 160,00, a tax of 33,60 and a total of
        // 193,60. No CabAux row is inserted here, so these figures on paper can only come from
        // what the engine prepared.
        for (double importe : {100.0, 60.0})
            emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisSer", "A"},
                               {"HisPer", "C001"}, {"HisDoc2", "    27"}, {"HisFec", kFecha}, {"HisTLin", "2"},
                               {"HisDes", "Montaje"}, {"HisCan", 1.0}, {"HisPre", importe}, {"HisImp", importe},
                               {"HisIva", 21.0}});
        documento("*.Alb", "C001");
        db::sesion().ProgramaActivo = "PCABECE";
        // The context is taken after the session has been filled and ProgramaActivo changed. Taken
        // earlier, it could still describe the previous document.
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        QVERIFY(engine::PreparaDocumento(ctx, "C001", "    27", kFecha));
        setPreparaImpresora([](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdftools::outputDir("reports") + "/fmodelo_albaran_motor.pdf");
        });
        ScriptedMsgBox boxes;
        FormDriver d(new FModelo);
        d.clic("Imprimir");
        QVERIFY2(informeImpreso(), qPrintable(boxes.transcript()));
        const QString txt = informeImpreso()->plainText();
        QVERIFY2(txt.contains("160,00") && txt.contains("33,60") && txt.contains("193,60 €"), qPrintable(txt));
        QVERIFY(txt.contains("FERRETERÍA GARCÍA, S.L."));
        QCOMPARE(boxes.count(), 0);
        d.cierra();
    }

    // Unit labels prepared by the engine: one label per package of the line, with the article's
    // EAN-13 read back from the printed page.
    void labelsOfTheEngine()
    {
        EmpresaPrueba emp;
        emp.cliente("C001", "FERRETERÍA GARCÍA, S.L.", {{"CliPais", "E"}, {"CliCriterio", "N"}});
        // One package per unit and a quantity of 2 on the line make two labels, hence the "1 de 2"
        // and "2 de 2" expected below.
        emp.articulo("8412345678905", "TALADRO PERCUTOR 750 W", 89.0, {{"ArtBul", 1.0}});
        emp.fila("Cabece", {{"CabTip", "C"}, {"CabEst", "A"}, {"CabDef", "A"}, {"CabPer", "C001"},
                            {"CabNum", "    27"}, {"CabFec", kFecha}, {"CabSer", "A"}, {"CabFac", "      "}});
        emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisSer", "A"}, {"HisPer", "C001"},
                           {"HisDoc2", "    27"}, {"HisFec", kFecha}, {"HisTLin", "1"}, {"HisRef", "8412345678905"},
                           {"HisDes", "Taladro percutor 750 W"}, {"HisMat", "SN-0042"}, {"HisCan", 2.0},
                           {"HisPre", 89.0}, {"HisImp", 178.0}});
        documento("*.Env", "C001");
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        QVERIFY(engine::PreparaEtiquetasUnidades(ctx, "C001", "    27"));
        const QString pdf = pdftools::outputDir("reports") + "/fmodelo_etiquetas_motor.pdf";
        setPreparaImpresora([&pdf](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
        ScriptedMsgBox boxes;
        FormDriver d(new FModelo);
        QCOMPARE(static_cast<FModelo*>(d.form())->modeloElegido(), QStringLiteral("Normal.Env"));
        d.clic("Imprimir");
        QCOMPARE(boxes.count(), 0);
        const QString txt = pdftools::text(pdf);
        QVERIFY2(txt.contains("1 de 2") && txt.contains("2 de 2") && txt.contains("SN-0042"), qPrintable(txt));
        pdftools::png(pdf, 1, pdftools::outputDir("reports") + "/fmodelo_etiquetas_motor", 150);
        // Each label on its own (the reader reports a code once per picture): the two labels of
        // the first row of the sheet, at 300 dpi.
        for (int x : {0, 1230}) {
            // At 300 dpi a crop of 1230 by 950 pixels is about 104 by 80 mm, one label, and the
            // second starts where the first ends. The offset is part of the file name to keep the
            // pictures apart. pdftoppm adds the .png ending itself, so png is passed without it
            // and the later steps append it.
            const QString png = QDir::temp().filePath(QStringLiteral("etiqueta-%1").arg(x));
            QProcess corte;
            corte.start("pdftoppm", {"-png", "-r", "300", "-x", QString::number(x), "-y", "0", "-W", "1230",
                                     "-H", "950", "-singlefile", pdf, png});
            // Needs pdftoppm, and zbarimg below, on the path. waitForFinished also returns false
            // when the program can't be started, so a missing tool fails here.
            QVERIFY(corte.waitForFinished(60000));
            QProcess z;
            z.start("zbarimg", {"-q", png + ".png"});
            QVERIFY(z.waitForFinished(60000));
            // zbarimg writes the kind of code before its digits, so this checks both that the bars
            // are EAN-13 and that they carry the article's reference.
            QCOMPARE(QString::fromLatin1(z.readAllStandardOutput()).trimmed(), QStringLiteral("EAN-13:8412345678905"));
            QFile::remove(png + ".png");
        }
        d.cierra();
    }

    void escapeEndsTheProcessOnce()
    {
        EmpresaPrueba emp;
        emp.cliente("C001", "FERRETERÍA GARCÍA, S.L.");
        documento("*.Alb", "C001");
        QCOMPARE(procesosRegistrados(), 1);
        // The window shows after an editor's own window of the same title.
        db::sesion().ProcesoActual = kProceso;
        QVERIFY(shell::ControlProcesoRed());
        // Two registrations under the same title now stand for two windows: the editor's and the
        // chooser's.
        QCOMPARE(procesosRegistrados(), 2);
        FormDriver d(new FModelo);
        // The key goes to a text box and not to the window itself, as it would for a user who is
        // typing. Closing must take away a single row, from 2 to 1; removing by title alone would
        // also end the editor's process.
        d.pulsaEn("Correo", Qt::Key_Escape);
        QVERIFY(!d.abierto());
        QCOMPARE(procesosRegistrados(), 1);
    }

    // cmnSend2 on an invoice: one message through the user's server, the invoice attached as
    // DOCUMEN.PDF, the PDF kept in the documents folder and the invoice marked sent.
    void sendInvoiceThroughTheServer()
    {
        EmpresaPrueba emp;
        factura(emp, "C-01/B", "compras@garcia.es", "    27", "    12", "VUDEDU", 102.25);
        ajustesCorreo();
        Envio envio;
        // The clock is fixed because the sent mark holds the day and the user: 10 March 2025 and
        // VUDEDU give "10/03/25 VUDEDU".
        os::fijaReloj(QDateTime(QDate(2025, 3, 10), QTime(10, 0)));
        ScriptedMsgBox boxes;
        documento("*.Fac", "C-01/B");
        FormDriver d(new FModelo);
        d.form()->setTexto("Libro", QString());
        // The quotes and the "-to" are there on purpose. If the text ever went through a command
        // line, they could cut the body short or add a recipient; the checks below expect one
        // recipient and the body unchanged.
        d.escribe("Libro", "Adjuntamos la factura \"de marzo\" -to otro@ejemplo.es");
        d.clic("cmnSend2");
        QVERIFY2(boxes.lastPrompt().contains("Documento enviado a compras@garcia.es"), qPrintable(boxes.transcript()));
        QVERIFY(envio.sink->esperaMensajes(1));
        const SmtpSink::Recibido r = envio.sink->recibidos().first();
        QCOMPARE(r.de, QStringLiteral("ventas@empresa.es"));
        QCOMPARE(r.para, QStringList{"compras@garcia.es"});
        const SmtpSink::MensajeLeido m = SmtpSink::leeMensaje(r.datos);
        QCOMPARE(m.cabecera("Subject"), "ENVIO DE DOCUMENTO " + db::sesion().rsEmpresas["EmpNom"].toString());
        QCOMPARE(m.texto.trimmed(), QStringLiteral("Adjuntamos la factura \"de marzo\" -to otro@ejemplo.es"));
        QCOMPARE(m.adjuntos.size(), 1);
        QCOMPARE(m.adjuntos[0].nombre, QStringLiteral("DOCUMEN.PDF"));
        const QString txt = textoPdf(m.adjuntos[0].datos);
        QVERIFY2(txt.contains("102,25") && txt.contains("Tornillo de C-01/B"), qPrintable(txt));
        // The hyphen and the slash are dropped from the customer code, so C-01/B becomes C01B; a
        // slash left in would point to a subfolder. The PDF is kept although guardaDocumentos()
        // was not called, so sending doesn't depend on the company's setting. The attachment's own
        // name, DOCUMEN.PDF, must not stay in the folder.
        QVERIFY(QFile::exists(emp.carpetaEmpresa() + "/DOCUMENTOS/FAC-C01B-A    12.PDF"));
        QVERIFY(!QFile::exists(emp.carpetaEmpresa() + "/DOCUMENTOS/DOCUMEN.PDF"));
        const QVariantMap reg = registro("C-01/B", "    12");
        QCOMPARE(reg["FacDocum"].toString(), QStringLiteral("FAC-C01B-A    12.PDF"));
        QCOMPARE(reg["FacEnv"].toBool(), true);
        QCOMPARE(reg["FacEnvFec"].toString(), QStringLiteral("10/03/25 VUDEDU"));
        // The session keeps the path relative to the data folder, starting at the company's folder
        // and written with backslashes.
        QCOMPARE(db::sesion().NombreFichero, QStringLiteral("PRUEBA\\DOCUMENTOS\\FAC-C01B-A    12.PDF"));
        QVERIFY(d.abierto());
        d.cierra();
    }

    // The message through the user's server carries the subject the box shows: as loaded, as
    // the user retypes it (Enter from the address box to the subject, which selects its text,
    // then the keys), or the usual "ENVIO DE DOCUMENTO" when the user leaves it blank. The
    // subject was always the fixed text, whatever the box said.
    void subjectIsWhatTheBoxShows_data()
    {
        QTest::addColumn<QString>("typed");     // "-": the box is left as loaded
        QTest::addColumn<QString>("expected");  // "*": what the box showed at load
        QTest::newRow("as loaded") << "-" << "*";
        // The double space and the brackets check that the subject reaches the message exactly as
        // typed.
        QTest::newRow("typed") << "Factura de marzo,  Ferreteria Garcia (2a copia)"
                               << "Factura de marzo,  Ferreteria Garcia (2a copia)";
        // The fallback is the fixed text alone, without the company name that the loaded subject
        // carries.
        QTest::newRow("blank") << "" << "ENVIO DE DOCUMENTO";
    }
    void subjectIsWhatTheBoxShows()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        EmpresaPrueba emp;
        factura(emp, "C001", "compras@garcia.es", "    27", "    12", "VUDEDU", 102.25);
        ajustesCorreo();
        Envio envio;
        ScriptedMsgBox boxes;
        documento("*.Fac", "C001");
        FormDriver d(new FModelo);
        const QString loaded = d.texto("Asunto");
        QCOMPARE(loaded, "ENVIO DE DOCUMENTO " + db::sesion().rsEmpresas["EmpNom"].toString());
        // The data table can't know the company name, so the "*" is replaced once the window has
        // loaded its subject.
        if (expected == u"*")
            expected = loaded;
        d.enfoca("Correo");
        // The number of Enter keys is limited to three. If the order of the boxes changes, the
        // check below fails instead of the loop running on for ever.
        for (int i = 0; i < 3 && d.foco() != u"Asunto"; ++i)
            d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QStringLiteral("Asunto"));
        if (typed != u"-") {
            // Typing replaces the selected text, but an empty text sends no keys, so the blank
            // case has to delete the selection explicitly.
            if (typed.isEmpty())
                d.pulsa(Qt::Key_Delete);
            d.teclea(typed);
            QCOMPARE(d.texto("Asunto"), typed);
        }
        // The row's name goes into the file name with hyphens for spaces, so each case keeps its
        // own picture: "as loaded" gives FModelo-asunto-as-loaded.png.
        QVERIFY(d.captura(pdftools::outputDir("reports") + "/FModelo-asunto-" + QString(QTest::currentDataTag()).replace(u' ', u'-') + ".png"));
        d.clic("cmnSend2");
        QVERIFY(envio.sink->esperaMensajes(1));
        QCOMPARE(SmtpSink::leeMensaje(envio.sink->recibidos()[0].datos).cabecera("Subject"), expected);
        QVERIFY2(boxes.lastPrompt().contains("Documento enviado a compras@garcia.es"), qPrintable(boxes.transcript()));
        d.cierra();
    }

    // A server that logs in with the password of the workstation's store.
    void sendWithLogin()
    {
        if (!SmtpSink::tlsDisponible())
            QSKIP("no openssl to make the sink's certificate");
        EmpresaPrueba emp;
        factura(emp, "C001", "compras@garcia.es", "    27", "    12", "VUDEDU", 102.25);
        ajustesCorreo("ana");
        // The password is stored under the program's user, VUDEDU, and not under the server login,
        // ana.
        QVERIFY(mail::guardaClaveCorreo("VUDEDU", "secreta"));
        SmtpSink::Opciones o;
        o.usuario = "ana";
        o.clave = "secreta";
        Envio envio(o);
        ScriptedMsgBox boxes;
        documento("*.Fac", "C001");
        FormDriver d(new FModelo);
        d.clic("cmnSend2");
        QVERIFY(envio.sink->esperaMensajes(1));
        QCOMPARE(envio.sink->recibidos()[0].usuario, QStringLiteral("ana"));
        // The login must have gone over an encrypted connection, and the password must not turn up
        // in any message shown.
        QVERIFY(envio.sink->recibidos()[0].cifrado);
        QVERIFY(!boxes.transcript().contains("secreta"));
        QCOMPARE(registro("C001", "    12")["FacEnv"].toBool(), true);
        d.cierra();
    }

    // The server refuses (or is not there): the reason is shown, the register is as it was and
    // the window stays open.
    void refusedSending_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("login refused") << "login";
        QTest::newRow("recipient refused") << "destinatario";
        QTest::newRow("no server") << "servidor";
    }
    void refusedSending()
    {
        QFETCH(QString, caso);
        if (caso == "login" && !SmtpSink::tlsDisponible())
            QSKIP("no openssl to make the sink's certificate");
        EmpresaPrueba emp;
        factura(emp, "C001", "compras@garcia.es", "    27", "    12", "VUDEDU", 102.25);
        // The row starts with an older date mark, so comparing it afterwards shows that a refusal
        // leaves the previous value in place and doesn't just fail to write a new one.
        emp.base().execute("UPDATE Factu SET FacEnv = ?, FacEnvFec = ? WHERE FacTip = 'C'", {false, "01/03/25 ANA"});
        ajustesCorreo(caso == "login" ? "ana" : QString());
        // A wrong password is stored in the three cases, but it matters only for the login one,
        // where the sink expects "secreta". Its text is searched for in the box below, since the
        // reason shown must not reveal it.
        mail::guardaClaveCorreo("VUDEDU", "equivocada");
        SmtpSink::Opciones o;
        if (caso == "login") {
            o.usuario = "ana";
            o.clave = "secreta";
        }
        if (caso == "destinatario")
            o.rechazaDestinatarios = QStringList{"compras@garcia.es"};
        Envio envio(o);
        // Has to come after Envio, whose hook it replaces. Port 1 stands for a server that isn't
        // there, and the shorter limit keeps the wait down. The destructor of Envio clears this
        // hook as well.
        if (caso == "servidor")
            setAjusteServidorCorreo([](mail::Servidor& s) { s.puerto = 1; s.segundosLimite = 5; });
        ScriptedMsgBox boxes;
        documento("*.Fac", "C001");
        FormDriver d(new FModelo);
        d.clic("cmnSend2");
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!boxes.lastPrompt().contains("Documento enviado"));
        QVERIFY(!boxes.lastPrompt().trimmed().isEmpty());
        QVERIFY(!boxes.lastPrompt().contains("equivocada"));
        QVERIFY(d.abierto());
        const QVariantMap reg = registro("C001", "    12");
        QCOMPARE(reg["FacEnv"].toBool(), false);
        QCOMPARE(reg["FacEnvFec"].toString(), QStringLiteral("01/03/25 ANA"));
        // The name of the PDF isn't recorded either: the register gets it only together with a
        // successful sending.
        QCOMPARE(reg["FacDocum"].toString(), QString());
        d.cierra();
    }

    void noAddressNoExport()
    {
        EmpresaPrueba emp;
        factura(emp, "C001", "", "    27", "    12", "VUDEDU", 102.25);
        ajustesCorreo();
        Envio envio;
        ScriptedMsgBox boxes;
        documento("*.Fac", "C001");
        FormDriver d(new FModelo);
        d.clic("cmnSend2");
        // The text is compared whole, including its final space. The beep and the focus on Correo
        // leave the user ready to type the address, and the empty folder below shows that the
        // address is checked before anything is exported.
        QCOMPARE(boxes.lastPrompt(), QStringLiteral("No existe correo electrónico definido. "));
        QCOMPARE(boxes.beeps(), 1);
        QCOMPARE(d.foco(), QStringLiteral("Correo"));
        QVERIFY(QDir(emp.carpetaEmpresa() + "/DOCUMENTOS").entryList(QDir::Files).isEmpty());
        QVERIFY(envio.sink->recibidos().isEmpty());
        d.cierra();
    }

    // A delivery note: the file is named after its number, the invoice register is untouched.
    void sendDeliveryNote()
    {
        EmpresaPrueba emp;
        factura(emp, "C/07", "compras@garcia.es", "    27", "      ", "VUDEDU", 102.25);
        ajustesCorreo();
        Envio envio;
        ScriptedMsgBox boxes;
        documento("*.Alb", "C/07");
        FormDriver d(new FModelo);
        d.clic("cmnSend2");
        QVERIFY(envio.sink->esperaMensajes(1));
        // A delivery note's file has no FAC- prefix and uses the note's number: C/07 loses its
        // slash, which gives "C07-A    27.PDF".
        QVERIFY(QFile::exists(emp.carpetaEmpresa() + "/DOCUMENTOS/C07-A    27.PDF"));
        const QString txt = textoPdf(SmtpSink::leeMensaje(envio.sink->recibidos()[0].datos).adjuntos[0].datos);
        QVERIFY(txt.contains(QString::fromUtf8("ALBARÁN")));
        QVERIFY(txt.contains("8,45"));  // valued
        QVERIFY(registro("C/07", "      ")["FacDocum"].toString().isEmpty());
        d.cierra();
    }

    // cmnSend hands the same document to the desktop mail program, which the user then sends.
    void desktopMailProgram()
    {
        EmpresaPrueba emp;
        factura(emp, "C001", "compras@garcia.es", "    27", "    12", "VUDEDU", 102.25);
        os::fijaReloj(QDateTime(QDate(2025, 3, 10), QTime(10, 0)));
        setDeteccionProgramaCorreo([] { return true; });
        mail::Mensaje recibido;
        QString textoAdjunto;
        bool acepta = false;
        // The hook stands in for the mail program: it keeps the message and answers as acepta
        // says. The attachment arrives as a path, so its text is read here, while the file is sure
        // to exist.
        mail::setClienteCorreoHook([&](const mail::Mensaje& m, QString* error) {
            recibido = m;
            if (!m.adjuntos.isEmpty())
                textoAdjunto = pdftools::text(m.adjuntos[0].ruta);
            if (!acepta && error)
                *error = "No se ha podido abrir el programa de correo.";
            return acepta;
        });
        ScriptedMsgBox boxes;
        documento("*.Fac", "C001");
        FormDriver d(new FModelo);
        QVERIFY(d.habilitado("cmnSend"));
        QVERIFY(!d.habilitado("Combo1"));
        // The program did not take it: nothing marked.
        d.clic("cmnSend");
        QCOMPARE(boxes.lastPrompt(), QStringLiteral("No se ha podido abrir el programa de correo."));
        // Handing over the document isn't enough to mark it: the register changes only when the
        // program reports that it took the message, as the second click shows.
        QCOMPARE(registro("C001", "    12")["FacEnv"].toBool(), false);
        acepta = true;
        d.clic("cmnSend");
        QCOMPARE(recibido.para, QStringList{"compras@garcia.es"});
        QVERIFY(recibido.asunto.startsWith("ENVIO DE DOCUMENTO "));
        QCOMPARE(recibido.cuerpo, QStringLiteral("ENVIO DE DOCUMENTO\n"));
        QVERIFY(recibido.acuseLectura);
        QVERIFY(textoAdjunto.contains("102,25"));
        QCOMPARE(registro("C001", "    12")["FacEnv"].toBool(), true);
        QCOMPARE(registro("C001", "    12")["FacEnvFec"].toString(), QStringLiteral("10/03/25 VUDEDU"));
        d.cierra();
    }

    // Two workstations send two invoices at the same moment: each message carries its own.
    void twoProcessesSendAtOnce()
    {
        EmpresaPrueba emp;
        factura(emp, "C001", "uno@ejemplo.es", "    27", "    12", "VUDEDU", 111.11);
        factura(emp, "C002", "dos@ejemplo.es", "    28", "    13", "ANA", 222.22);
        // ANA needs a row of her own in Usuario, and ajustesCorreo() fills only the current
        // user's, so her account is written separately. The different sender addresses let the
        // checks tell whose settings each message used.
        db::sesion().dbAcceso.execute("INSERT INTO Usuario (UseCod, UseNom) VALUES ('ANA', 'ANA')");
        ajustesCorreo();
        db::sesion().dbAcceso.execute(
            "UPDATE Usuario SET UseCtaMail = 'ana@empresa.es', UseServerMail = '127.0.0.1', UsePort = '25' "
            "WHERE UseCod = 'ANA'");
        Envio envio;
        QList<QProcess*> hijos;
        const QList<QStringList> envios = {{"VUDEDU", "C001"}, {"ANA", "C002"}};
        for (const QStringList& e : envios) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // These variables are the whole interface with the child. FMODELO_HIJO carries the
            // user and is also what makes main() take the child's path. No certificate is passed,
            // because without a login the sink doesn't use TLS.
            env.insert("FMODELO_HIJO", e[0]);
            env.insert("FMODELO_CLIENTE", e[1]);
            env.insert("FMODELO_DATOS", emp.carpetaDatos());
            env.insert("FMODELO_PUERTO", QString::number(envio.sink->puerto()));
            p->setProcessEnvironment(env);
            // What the child writes to its error output, such as the transcript of a failed
            // sending, appears in this test's own output.
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            hijos << p;
        }
        // The processes are prepared first and started in a loop of their own, so that they
        // overlap as much as possible. Waiting for them one after another doesn't put them in
        // sequence, since both are already running.
        for (QProcess* p : hijos)
            p->start(QCoreApplication::applicationFilePath(), {});
        for (QProcess* p : hijos) {
            QVERIFY(p->waitForFinished(120000));
            // envioHijo returns 0 only when its last box said that the document was sent.
            QCOMPARE(p->exitCode(), 0);
        }
        QVERIFY(envio.sink->esperaMensajes(2));
        // The messages can arrive in either order, so each is recognised by its recipient. The
        // sender and the total must then belong to the same user, and the other user's total must
        // be absent.
        for (const SmtpSink::Recibido& r : envio.sink->recibidos()) {
            const QString txt = textoPdf(SmtpSink::leeMensaje(r.datos).adjuntos.value(0).datos);
            if (r.para == QStringList{"uno@ejemplo.es"}) {
                QCOMPARE(r.de, QStringLiteral("ventas@empresa.es"));
                QVERIFY2(txt.contains("111,11") && !txt.contains("222,22"), qPrintable(txt));
            } else {
                QCOMPARE(r.para, QStringList{"dos@ejemplo.es"});
                QCOMPARE(r.de, QStringLiteral("ana@empresa.es"));
                QVERIFY2(txt.contains("222,22") && !txt.contains("111,11"), qPrintable(txt));
            }
        }
        QCOMPARE(registro("C001", "    12")["FacEnv"].toBool(), true);
        QCOMPARE(registro("C002", "    13")["FacEnv"].toBool(), true);
    }
};

// One workstation of twoProcessesSendAtOnce: opens the company of the given data folder as the
// given user and sends the invoice of the given customer from the model chooser.
static int envioHijo()
{
    auto& s = db::sesion();
    // The session is reset before its fields are filled, and the folder and keys must be set
    // before the shared databases are opened. The company is entered last, once those databases
    // are there. The child creates no data: it works on the folder the parent prepared.
    db::reiniciaSesion();
    s.CarpetaDatos = qEnvironmentVariable("FMODELO_DATOS");
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = qEnvironmentVariable("FMODELO_HIJO");
    s.EmpresaActual = "PRUEBA";
    db::AbreBasesCompartidas();
    QString empresa = "PRUEBA";
    db::CambiaDeEmpresa(empresa);
    shell::instalaComportamientoFormularios();
    const quint16 puerto = quint16(qEnvironmentVariableIntValue("FMODELO_PUERTO"));
    // The sink lives in the parent process, so only its port is set here and there is no Envio
    // object.
    setAjusteServidorCorreo([puerto](mail::Servidor& sv) { sv.puerto = puerto; });
    ScriptedMsgBox boxes;
    s.FiltroModelos = "*.Fac";
    s.PersonaDocumento = qEnvironmentVariable("FMODELO_CLIENTE");
    s.TipoDocumento = "C";
    s.ClaseDocumento = "A";
    s.SerieDocumento = "A";
    s.ProgramaActivo = "PALBAFAC";
    // The window is used directly, without FormDriver. Pending events are handled before the click
    // so that the window has been shown by then.
    auto* f = new FModelo;
    f->mostrar();
    QApplication::processEvents();
    f->control<QPushButton>("cmnSend2")->click();
    // The parent sees only the exit code, so the result is taken from the start of the last
    // message, and the whole transcript is written out when it failed.
    const bool ok = boxes.lastPrompt().startsWith("Documento enviado");
    if (!ok)
        qWarning().noquote() << "envío fallido:" << boxes.transcript();
    // The window is unloaded before the databases it works with are closed.
    f->descargar();
    db::CierraBasesCompartidas();
    return ok ? 0 : 1;
}

// Replaces the usual QTEST_MAIN because the same program also serves as the child. The check comes
// before qExec: otherwise each child would run the whole suite and start more children. Both paths
// open windows, so the QApplication is created first.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("FMODELO_HIJO"))
        return envioHijo();
    TestFModelo t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_fmodelo.moc"
