// The customer document query: the rows of each tab (reverse-charge headers never, headers
// without the mark yes), the print of a delivery note, the model of a reverse-charge invoice,
// the mail of an invoice through the user's server and its sent mark (and none when the server
// refuses), the due date of a pending collection (both dates, refused once it is collected),
// the delivery-note editor opened on the chosen note, and the option code restored.

#include <QtTest>

#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QThread>
#include <QDirIterator>
#include <QTimer>

#include "analysis/Analisis.h"
#include "analysis/FQryDoc3.h"
#include "masters/FClien.h"
#include "sales/FAlba.h"
#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/mail/ClienteCorreo.h"
#include "reports/CRXI.h"
#include "reports/CorreoDocumento.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/SmtpSink.h"

namespace {

// Document numbers are text padded with spaces on the left to six places: 5 becomes five spaces
// and "5", 20 becomes four spaces and "20". The SQL literals and file names below repeat this
// width by hand, so a change here has to reach them too.
QString num(int n) { return QString::number(n).rightJustified(6, u' '); }
const QString kSalida = QString(APP_TEST_OUTPUT_DIR) + "/analysis/";

// Seeds the rows that the expected lists in the tests are counted from. C1 gets two quotes, two
// orders and five delivery notes, of which 7 and 9 carry the reverse-charge mark; C2 gets one
// note, one invoice and one collection, so that a missing customer filter shows up. Adding or
// reordering rows moves the row indexes the tests pick by hand.
void datos(EmpresaPrueba& emp) {
    emp.cliente("C1", "CLIENTE UNO", {{"CliEMail", "uno@cliente.es"}});
    emp.cliente("C2", "CLIENTE DOS");
    emp.serie("A", "SERIE A");
    const QDate f(2025, 3, 10);
    // The mark is a QVariant so that a row can tell three cases apart: an empty text, "ISP", and
    // no value at all.
    struct D { const char* def; const char* est; const char* per; int n; double tot; QVariant isp; const char* fac; };
    for (const D& d : {D{"N", "N", "C1", 1, 100, "", ""}, D{"N", "N", "C1", 2, 110, "", ""},
                       D{"P", "P", "C1", 3, -200, "", ""}, D{"P", "P", "C1", 4, 210, "", ""},
                       D{"A", "A", "C1", 5, 50, "", ""}, D{"A", "A", "C1", 6, 60, QVariant(), ""},
                       D{"A", "A", "C1", 7, 70, "ISP", ""}, D{"A", "Z", "C1", 8, 80, "", "    20"},
                       D{"A", "Z", "C1", 9, 90, "ISP", "    21"}, D{"A", "A", "C2", 10, 99, "", ""}}) {
        // Notes 8 and 9 are already invoiced: their state is Z and CabFac names invoices 20 and
        // 21. Invoice 22 is named by no note, which pestanasEImpresion relies on.
        QVariantMap v{{"CabTip", "C"}, {"CabDef", d.def}, {"CabEst", d.est}, {"CabSer", "A"}, {"CabPer", d.per},
                      {"CabNum", num(d.n)}, {"CabFec", f}, {"CabTot", d.tot}, {"CabFac", d.fac}};
        // Note 6 has a null variant, so its insert leaves the column out. An empty string is not
        // null for QVariant and is written as it is.
        if (!d.isp.isNull()) v["CabISP"] = d.isp;
        emp.fila("Cabece", v);
    }
    // Note 5 gets a line of detail whose description the tests look for in the printed text and in
    // the PDF.
    emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "A"}, {"HisLin", "ALB"}, {"HisTLin", "1"},
                       {"HisSer", "A"}, {"HisPer", "C1"}, {"HisDoc2", num(5)}, {"HisFec", f},
                       {"HisDes", "TUERCAS DEL CINCO"}, {"HisCan", 5.0}, {"HisPre", 10.0}, {"HisImp", 50.0}});
    struct F { const char* cli; int n; double net; const char* isp; };
    for (const F& x : {F{"C1", 20, 80, ""}, F{"C1", 21, 90, "ISP"}, F{"C2", 22, 99, ""}})
        emp.fila("Factu", {{"FacTip", "C"}, {"FacSer", "A"}, {"FacNum", num(x.n)}, {"FacFec", f}, {"FacCli", x.cli},
                           {"FacEst", "Z"}, {"FacCob", "I"}, {"FacNet", x.net}, {"FacNetP", x.net}, {"FacISP", x.isp},
                           // 20 and 21 direct invoices; 22 of delivery notes that were never issued
                           {"FacPro", x.n == 22 ? "A" : "F"}});
    // C1 has a pending collection with receipt 501, a pending one without receipt and a collected
    // one, which the tests reach as rows 0, 1 and 2 of the collections grid.
    struct C { const char* cli; int fac; const char* rec; const char* est; double imp; };
    for (const C& c : {C{"C1", 20, "   501", "I", 80}, C{"C1", 20, "", "I", 10}, C{"C1", 21, "", "C", 90},
                       C{"C2", 22, "", "I", 99}})
        emp.fila("Cobros", {{"CobCli", c.cli}, {"CobSer", "A"}, {"CobFac", num(c.fac)}, {"CobFec", f},
                            {"CobRec", c.rec}, {"CobVto", QDate(2025, 4, 10)}, {"CobImp", c.imp}, {"CobEst", c.est},
                            {"CobTip", "R"}, {"CobSEPA", "CORE"}, {"CobRem", "-"}});
    // The receipt has the same number and due date as the first collection, so that vencimiento
    // can check that both dates move together.
    emp.fila("Recibos", {{"RecSer", "A"}, {"RecCli", "C1"}, {"RecRec", "   501"}, {"RecFac", num(20)},
                         {"RecFec", f}, {"RecVto", QDate(2025, 4, 10)}, {"RecImp", 80.0}, {"RecEst", "I"}});
}

// A quote A/5 of C1: same series and number as the delivery note A/5, so both PDFs share a name.
void presupuestoCinco(EmpresaPrueba& emp) {
    // The state N puts it in the quotes tab. Its description shares no word with that of the
    // delivery note, so the text of a PDF tells which of the two was printed.
    emp.fila("Cabece", {{"CabTip", "C"}, {"CabDef", "N"}, {"CabEst", "N"}, {"CabSer", "A"}, {"CabPer", "C1"},
                        {"CabNum", num(5)}, {"CabFec", QDate(2025, 3, 10)}, {"CabTot", 30.0}, {"CabISP", ""}});
    emp.fila("Histo", {{"HisTip", "C"}, {"HisDef", "N"}, {"HisEst", "N"}, {"HisLin", "PRE"}, {"HisTLin", "1"},
                       {"HisSer", "A"}, {"HisPer", "C1"}, {"HisDoc2", num(5)}, {"HisFec", QDate(2025, 3, 10)},
                       {"HisDes", "ARANDELAS PRESUPUESTADAS"}, {"HisCan", 3.0}, {"HisPre", 10.0}, {"HisImp", 30.0}});
}

// Reads a column from top to bottom. Trimming drops the padding, so tests can write "5"; the order
// of the rows still counts in the comparison.
QStringList columna(forms::Rejilla* g, const QString& campo) {
    QStringList r;
    for (int i = 0; i < g->numeroFilas(); ++i) r << g->valor(i, campo).toString().trimmed();
    return r;
}

// Fills in the session as a calling screen would, then opens the query. The session values have to
// be set first, because the form takes its customer from them; an empty customer lists everybody's
// documents. PCLIENTE is the caller's option code, which the form replaces with PCLIEN while open
// and puts back on closing.
FormDriver abre(const QString& cliente) {
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = "PCLIENTE";
    s.TipoDocumento = "C";
    s.ClaseDocumento.clear();
    s.SerieDocumento.clear();
    s.PersonaDocumento = cliente;
    return FormDriver::abre("FQryDoc3");
}

// On tab `pestana`, picks the document numbered 5 by Enter and sends it through the server.
void enviaNumeroCinco(FormDriver& d, int pestana) {
    d.control<QTabWidget>("SSTab1")->setCurrentIndex(pestana);
    // The tab index also selects the grid. The search reads CabNum, so it suits the tabs of
    // quotes, orders and notes, not the invoices, whose number is in FacNum.
    auto* g = static_cast<analysis::FQryDoc3*>(d.form())->rejilla(pestana);
    for (int i = 0; i < g->numeroFilas(); ++i)
        if (g->valor(i, "CabNum").toString() == num(5)) g->setFilaActual(i);
    // Moving the row is not enough: Enter on the focused grid is what chooses the document that
    // the button then sends. If no row had number 5, the current row would be chosen instead, so
    // the caller must have seeded one in that tab.
    g->setFocus();
    d.pulsa(Qt::Key_Return);
    d.clic("cmnSend2");
}

// Gives the first column of the first row as a plain date, whether the driver returns it as a date
// or as a date with time, so that it compares directly with a QDate.
QDate fechaDe(EmpresaPrueba& emp, const QString& sql) {
    dao::Recordset rs = emp.base().openRecordset(sql);
    const QVariant v = rs.value(0);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}


// Sent by each child process and counted by the parent, which expects 2 x 4 = 8 messages.
// Repeating the send gives the two workstations more chances to overlap.
constexpr int kEnviosPorPuesto = 4;

// Shared by the test process and the child workstations, since a child never reaches initTestCase.
// The mail program detection is fixed to false so that results do not depend on what the machine
// has installed.
void preparaProceso() {
    shell::instalaComportamientoFormularios();
    shell::registraVentanasConsulta();
    shell::instalaAvisosMotor();
    analysis::registraFormularios();
    masters::registraFormularios();
    reports::setDeteccionProgramaCorreo([] { return false; });
}

// Another workstation, in a process of its own: signs on as `usuario` in the parent's data
// folder, waits for its partner to be ready too, then sends the document numbered 5 of tab
// `pestana` several times through the server on `puerto`.
int puesto(const QString& carpeta, const QString& usuario, int pestana, quint16 puerto) {
    // The folder, keys and user go into the session before the databases are opened, because a new
    // process starts with none of them.
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = carpeta;
    s.ClaveBaseEmpresa = EmpresaPrueba::kClaveBase;
    s.ClaveAcceso = EmpresaPrueba::kClaveAcceso;
    s.UsuarioActual = usuario;
    s.EmpresaActual = "PRUEBA";
    s.ArranqueEnCurso = true;
    db::AbreBasesCompartidas();
    QString codigo = "PRUEBA";
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
    preparaProceso();
    ScriptedMsgBox cajas;
    // The account stored for the user says port 25; this hook replaces it with the port of the
    // parent's sink. The port is captured by value.
    reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
        sv.puerto = puerto;
        sv.segundosLimite = 20;
    });
    FormDriver d = abre("C1");
    d.escribe("Correo", usuario.toLower() + "@cliente.es");
    // The ready mark is written once the form is open, so the slow start of a process does not eat
    // into the time when both are sending. Exit code 2 means that the mark could not be created.
    QFile listo(carpeta + "/listo-" + usuario);
    if (!listo.open(QIODevice::WriteOnly)) return 2;
    listo.close();
    QElapsedTimer t;
    t.start();
    // Waits until both marks, listo-VUDEDU and listo-ANA, are in the shared folder, looking every
    // 5 ms. After 60 seconds it goes on alone, so a partner that failed to start does not hang
    // this process.
    while (QDir(carpeta).entryList({"listo-*"}, QDir::Files).size() < 2 && t.elapsed() < 60000)
        QThread::msleep(5);
    for (int i = 0; i < kEnviosPorPuesto; ++i) enviaNumeroCinco(d, pestana);
    // The form is closed before the databases it works on, and the boxes are checked last, so a
    // run that ends with code 3 has also closed its databases.
    d.cierra();
    db::BorraProcesosUsuario();
    db::CierraBasesCompartidas();
    // Nobody can answer a box here, so one shown at any point counts as a failure. Its text goes
    // to stderr, which the parent forwards to its own output.
    if (cajas.count() > 0) {
        fprintf(stderr, "%s: %s\n", qPrintable(usuario), qPrintable(cajas.transcript()));
        return 3;
    }
    return 0;
}
}  // namespace

// Qt Test runs initTestCase first and then the slots in the order declared. Each test builds its
// own company and data, but registered forms and the mail server hook belong to the process and
// outlast a test.
class TestFQryDoc3 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        preparaProceso();
        // The screenshot of pestanasEImpresion is saved in this folder.
        QDir().mkpath(kSalida);
    }
    void pestanasEImpresion();
    void correoDeFactura();
    void vencimiento();
    void editorDeAlbaranes();
    void desdeLaFichaDeCliente();
    void mismoNombreDePDF();
    void mismoNombreDosPuestos();
    void editorDePresupuestos();
};

// The quote editor opens on the chosen quote, under its own option code.
void TestFQryDoc3::editorDePresupuestos() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    sales::registraFormularios();
    FormDriver d = abre("C1");
    d.control<QTabWidget>("SSTab1")->setCurrentIndex(0);
    QVERIFY(d.habilitado("Presupuesto"));
    // Row 1 is the second quote, number 2, so an editor that opened on the first row would be
    // noticed.
    auto* g1 = d.control<forms::Rejilla>("TDBGrid1");
    g1->setFocus();
    g1->setFilaActual(1);
    d.pulsa(Qt::Key_Return);
    QString visto;
    // The callback is set before the click, because the click does not return until the modal
    // editor is closed. That is also why it may write to a local variable by reference.
    FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
        visto = m.form()->nombre() + "|" + db::sesion().ProgramaActivo + "|" + m.texto("CabPer") + "|" +
                m.texto("CabNum");
        m.cierra();
    });
    d.clic("Presupuesto");
    // Form, option code, customer and number, read inside the editor. The next check shows that
    // the query has its own code back after the editor closes.
    QCOMPARE(visto, "FPresu|PPRESU|C1|" + num(2));
    QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIEN"));
    d.cierra();
}

// A quote and a delivery note of one customer with the same series and number share the PDF
// name: each message carries its own document.
void TestFQryDoc3::mismoNombreDePDF() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    presupuestoCinco(emp);
    // The server has to be filled in for the user to send through it. Port 25 is never contacted,
    // as the hook below puts the sink's port in its place.
    db::sesion().dbAcceso.execute(
        "UPDATE Usuario SET UseCtaMail = 'ventas@empresa.es', UseServerMail = '127.0.0.1', UsePort = '25', "
        "UseUseMail = '', UseClaMail = '' WHERE UseCod = ?",
        {db::sesion().UsuarioActual});
    SmtpSink::Opciones o;
    o.startTls = false;
    SmtpSink sink(o);
    const quint16 puerto = sink.puerto();
    reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
        sv.puerto = puerto;
        sv.segundosLimite = 10;
    });
    FormDriver d = abre("C1");
    d.form()->setTexto("Correo", "uno@cliente.es");
    // The delivery note goes first and the quote second, so message 0 must carry the note and
    // message 1 the quote.
    for (int pestana : {2, 0}) {
        enviaNumeroCinco(d, pestana);
        // Shows that number 5 was really chosen and handed over, so a wrong attachment cannot be
        // put down to a wrong row.
        QCOMPARE(db::sesion().NumeroPasado, num(5));
    }
    // The hook is removed as soon as the sending is done, so that later tests do not inherit this
    // port.
    reports::setAjusteServidorCorreo({});
    QVERIFY2(sink.esperaMensajes(2), qPrintable(cajas.transcript()));
    QStringList textos;
    for (int i = 0; i < 2; ++i) {
        const auto m = SmtpSink::leeMensaje(sink.recibidos()[i].datos);
        QCOMPARE(m.adjuntos.size(), 1);
        // The text reader takes a path, so the attachment is first written to disk, under a name
        // that differs for each message.
        const QString f = emp.carpetaDatos() + QString("/adjunto%1.pdf").arg(i);
        QFile out(f);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(m.adjuntos[0].datos);
        out.close();
        textos << pdftools::text(f);
    }
    // Both halves matter: the right text must be there and the other document's text must not,
    // which would reveal a PDF left over from the other send.
    QVERIFY2(textos[0].contains("TUERCAS DEL CINCO") && !textos[0].contains("ARANDELAS"), qPrintable(textos[0]));
    QVERIFY2(textos[1].contains("ARANDELAS PRESUPUESTADAS") && !textos[1].contains("TUERCAS"), qPrintable(textos[1]));
    d.cierra();
}

// Two workstations, as real processes, send at the same moment a quote and a delivery note that
// share the PDF's name: each message carries its own workstation's document, and no working copy
// is left in the documents folder.
void TestFQryDoc3::mismoNombreDosPuestos() {
    EmpresaPrueba emp;
    datos(emp);
    presupuestoCinco(emp);
    dao::Database& acceso = db::sesion().dbAcceso;
    acceso.execute("INSERT INTO Usuario (UseCod, UseNom) VALUES ('ANA', 'ANA')");
    // Each user gets a different sender address. That address is how the parent later knows which
    // workstation a message came from.
    for (const auto& [usuario, cuenta] : {std::pair{"VUDEDU", "ventas@empresa.es"}, std::pair{"ANA", "ana@empresa.es"}})
        acceso.execute("UPDATE Usuario SET UseCtaMail = ?, UseServerMail = '127.0.0.1', UsePort = '25', "
                       "UseUseMail = '', UseClaMail = '' WHERE UseCod = ?",
                       {QString(cuenta), QString(usuario)});
    SmtpSink::Opciones o;
    o.startTls = false;
    SmtpSink sink(o);
    // The quote (tab 0) from one workstation, the delivery note (tab 2) from the other.
    const QList<std::pair<QString, int>> puestos{{"VUDEDU", 0}, {"ANA", 2}};
    QList<QProcess*> procesos;
    // Both processes are started before either is waited for. Waiting inside this loop would leave
    // the first one alone at its ready mark for 60 seconds, and the sends would not overlap.
    for (const auto& [usuario, pestana] : puestos) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // The child is this same program; main sees --puesto and runs puesto instead of the tests.
        // The order of the arguments has to match the positions main reads.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--puesto", emp.carpetaDatos(), usuario, QString::number(pestana), QString::number(sink.puerto())});
        procesos << p;
    }
    for (QProcess* p : procesos) {
        // Three minutes leave room for the 60 seconds a child may wait for its partner. This call
        // runs no event loop, so the sink has to answer the children without one in this thread.
        QVERIFY(p->waitForFinished(180000));
        // Checked before the exit code, which means nothing if the process crashed.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    QVERIFY(sink.esperaMensajes(2 * kEnviosPorPuesto));
    QMap<QString, int> porCuenta;
    int i = 0;
    // The messages of the two workstations arrive mixed, so their position says nothing. Each is
    // judged by its sender: ventas must carry the quote, ana the delivery note.
    for (const SmtpSink::Recibido& r : sink.recibidos()) {
        const auto m = SmtpSink::leeMensaje(r.datos);
        QCOMPARE(m.adjuntos.size(), 1);
        const QString f = emp.carpetaDatos() + QString("/dos%1.pdf").arg(i++);
        QFile out(f);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(m.adjuntos[0].datos);
        out.close();
        const QString texto = pdftools::text(f);
        const bool presupuesto = r.de == "ventas@empresa.es";
        QVERIFY2(texto.contains(presupuesto ? "ARANDELAS PRESUPUESTADAS" : "TUERCAS DEL CINCO"), qPrintable(r.de + ": " + texto));
        QVERIFY2(!texto.contains(presupuesto ? "TUERCAS" : "ARANDELAS"), qPrintable(r.de + ": " + texto));
        ++porCuenta[r.de];
    }
    // Four from each, so that a total of eight made up of, say, five and three does not pass.
    QCOMPARE(porCuenta.value("ventas@empresa.es"), kEnviosPorPuesto);
    QCOMPARE(porCuenta.value("ana@empresa.es"), kEnviosPorPuesto);
    // Names that begin with a dot are hidden on Unix, so without the Hidden flag a leftover copy
    // would not be found.
    QDirIterator it(emp.carpetaDatos(), {".envio-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void TestFQryDoc3::desdeLaFichaDeCliente() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    FormDriver card = FormDriver::abre("FClien");
    card.escribe("CliCod", "C1");
    card.pulsa(Qt::Key_Return);
    QVERIFY2(card.habilitado("Documentos"), qPrintable(cajas.transcript()));
    QString visto;
    FormDriver::cuandoAbraModal([&visto](FormDriver& m) {
        visto = m.form()->nombre() + "|" + db::sesion().PersonaDocumento + "|" + m.texto("Correo") + "|" +
                QString::number(m.control<forms::Rejilla>("TDBGrid3")->numeroFilas());
        m.cierra();
    });
    card.clic("Documentos");
    // The address comes from the customer's record, and the three rows are C1's notes 5, 6 and 8.
    QCOMPARE(visto, QString("FQryDoc3|C1|uno@cliente.es|3"));
    card.cierra();
}

void TestFQryDoc3::pestanasEImpresion() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    {
        // Without customer: everybody's documents.
        FormDriver d = abre("");
        // Note 10 of C2 joins the list, while 7 and 9 stay out through their mark. The same goes
        // for the other tabs: three invoices and four collections.
        QCOMPARE(columna(d.control<forms::Rejilla>("TDBGrid3"), "CabNum"), (QStringList{"5", "6", "8", "10"}));
        QCOMPARE(d.control<forms::Rejilla>("TDBGrid4")->numeroFilas(), 3);
        QCOMPARE(d.control<forms::Rejilla>("TDBGrid5")->numeroFilas(), 4);
        // An invoice whose print rows cannot be prepared (no delivery note carries it) is
        // neither printed nor mailed, and the user is told.
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(3);
        auto* g4 = d.control<forms::Rejilla>("TDBGrid4");
        g4->setFocus();
        g4->setFilaActual(2);
        cajas.clear();
        d.pulsa(Qt::Key_Return);
        // Confirms that row 2 is indeed invoice 22, without which the disabled buttons would prove
        // nothing.
        QCOMPARE(g4->valor(2, "FacNum").toString(), num(22));
        QVERIFY2(cajas.transcript().contains("22"), qPrintable(cajas.transcript()));
        for (const char* b : {"Imprimir", "Pantalla", "cmnSend", "cmnSend2"}) QVERIFY2(!d.habilitado(b), b);
        d.cierra();
    }
    FormDriver d = abre("C1");
    auto* q = static_cast<analysis::FQryDoc3*>(d.form());
    QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIEN"));
    // The query opens on the delivery notes, the third tab.
    QCOMPARE(d.control<QTabWidget>("SSTab1")->currentIndex(), 2);
    QCOMPARE(columna(d.control<forms::Rejilla>("TDBGrid1"), "CabNum"), (QStringList{"1", "2"}));
    QCOMPARE(columna(d.control<forms::Rejilla>("TDBGrid2"), "CabNum"), (QStringList{"3", "4"}));
    // The reverse-charge notes never; the one without the mark yes.
    auto* g3 = d.control<forms::Rejilla>("TDBGrid3");
    QCOMPARE(columna(g3, "CabNum"), (QStringList{"5", "6", "8"}));
    // Invoice 21 is listed although it is marked: the mark keeps out delivery notes, not invoices.
    QCOMPARE(columna(d.control<forms::Rejilla>("TDBGrid4"), "FacNum"), (QStringList{"20", "21"}));
    QCOMPARE(d.control<forms::Rejilla>("TDBGrid5")->numeroFilas(), 3);
    // Opened directly, the address is blank although C1 has one on record; it is filled in when
    // the customer card opens the query, as desdeLaFichaDeCliente checks.
    QCOMPARE(d.texto("Correo"), QString());
    QCOMPARE(q->modeloElegido().toUpper(), QString("NORMAL.ALB"));
    // The first note is chosen at once and handed over.
    QCOMPARE(db::sesion().NumeroPasado, num(5));
    QVERIFY(d.habilitado("Pantalla"));

    // The valued note on screen.
    QString texto;
    // The preview's text has to be read before the form is closed, since the viewer belongs to it.
    FormDriver::cuandoAbraModal([&texto](FormDriver& m) {
        texto = static_cast<reports::CRXI*>(m.form())->visor()->document().plainText();
        m.cierra();
    });
    d.clic("Pantalla");
    QVERIFY2(texto.contains("TUERCAS DEL CINCO"), qPrintable(texto + cajas.transcript()));
    QCOMPARE(q->peticion().Formulas.at("AValorado"), QString("'S'"));
    // The PDF of the note, read back.
    const QString pdf = emp.carpetaDatos() + "/nota.pdf";
    QVERIFY(q->ExportToPDFQry3(pdf));
    QVERIFY2(pdftools::text(pdf).contains("TUERCAS DEL CINCO"), qPrintable(pdftools::text(pdf)));

    // A negative order in red.
    auto* tabs = d.control<QTabWidget>("SSTab1");
    tabs->setCurrentIndex(1);
    auto* g2 = d.control<forms::Rejilla>("TDBGrid2");
    // Row 0 is order 3, with a total of -200, and is red; row 1 is order 4, with 210, and keeps
    // the dark blue.
    QCOMPARE(g2->model()->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(g2->model()->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    QCOMPARE(q->modeloElegido().toUpper(), QString("NORMAL.PCL"));

    // Invoices: the reverse-charge one takes its own models.
    tabs->setCurrentIndex(3);
    QVERIFY(d.visible("Label7"));
    auto* g4 = d.control<forms::Rejilla>("TDBGrid4");
    // Entering the tab chooses row 0, invoice 20, which has no mark. After Enter on row 1, invoice
    // 21 with its mark, the model changes from FAC to ISP.
    QCOMPARE(q->modeloElegido().toUpper(), QString("NORMAL.FAC"));
    g4->setFocus();
    g4->setFilaActual(1);
    d.pulsa(Qt::Key_Return);
    QCOMPARE(q->modeloElegido().toUpper(), QString("NORMAL.ISP"));

    // Collections: a collection without receipt selects an empty receipt.
    tabs->setCurrentIndex(4);
    auto* g5 = d.control<forms::Rejilla>("TDBGrid5");
    QCOMPARE(q->modeloElegido().toUpper(), QString("NORMAL.REC"));
    g5->setFocus();
    // Row 1 is the collection of 10 on invoice 20, which has no receipt number.
    g5->setFilaActual(1);
    d.pulsa(Qt::Key_Return);
    QCOMPARE(q->seleccion(), QString("{Recibos.RecRec} in '' to '' AND {Recibos.RecSer} in 'A' to 'A'"));
    QVERIFY(d.captura(kSalida + "FQryDoc3.png"));
    // Leaving by the toolbar must put back the caller's option code and clear the number handed
    // over.
    d.pulsaBoton("Toolbar1", "Salir");
    QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIENTE"));
    QCOMPARE(db::sesion().NumeroPasado, QString());
}

void TestFQryDoc3::correoDeFactura() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    db::sesion().dbAcceso.execute(
        "UPDATE Usuario SET UseCtaMail = 'ventas@empresa.es', UseServerMail = '127.0.0.1', UsePort = '25', "
        "UseUseMail = '', UseClaMail = '' WHERE UseCod = ?",
        {db::sesion().UsuarioActual});
    FormDriver d = abre("C1");
    d.control<QTabWidget>("SSTab1")->setCurrentIndex(3);
    auto* g4 = d.control<forms::Rejilla>("TDBGrid4");
    g4->setFocus();
    g4->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    QVERIFY2(d.habilitado("cmnSend2"), qPrintable(cajas.transcript()));
    d.clic("cmnSend2");
    QCOMPARE(cajas.lastPrompt(), QString("No existe correo electrónico definido. "));

    // Queries the table again on each call, so it shows what was really stored and not what the
    // grid displays: whether it was sent, the date with the user, and the name of the PDF.
    const auto marca = [&] {
        dao::Recordset rs = emp.base().openRecordset(
            "SELECT FacEnv, FacEnvFec, FacDocum FROM Factu WHERE FacNum = '    20'");
        return QStringList{rs["FacEnv"].toBool() ? "S" : "N", rs["FacEnvFec"].toString(), rs["FacDocum"].toString()};
    };
    d.form()->setTexto("Correo", "uno@cliente.es");
    d.form()->setTexto("Asunto", "SU FACTURA 20");
    {
        // Refused by the server: the reason shown, nothing marked.
        SmtpSink::Opciones o;
        o.startTls = false;
        o.rechazaDestinatarios = {"uno@cliente.es"};
        SmtpSink sink(o);
        const quint16 puerto = sink.puerto();
        reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
            sv.puerto = puerto;
            sv.segundosLimite = 10;
        });
        cajas.clear();
        d.clic("cmnSend2");
        // Exactly one box: the refusal is reported once, with no second message claiming success.
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(marca()[0], QString("N"));
    }
    SmtpSink::Opciones o;
    o.startTls = false;
    // A new sink that refuses nobody. It has its own port, so the hook must be set again.
    SmtpSink sink(o);
    const quint16 puerto = sink.puerto();
    reports::setAjusteServidorCorreo([puerto](mail::Servidor& sv) {
        sv.puerto = puerto;
        sv.segundosLimite = 10;
    });
    d.clic("cmnSend2");
    reports::setAjusteServidorCorreo({});
    QVERIFY2(sink.esperaMensajes(1), qPrintable(cajas.transcript()));
    const QString mensaje = QString::fromUtf8(sink.recibidos()[0].datos);
    QVERIFY(mensaje.contains("SU FACTURA 20"));
    // The customer receives the attachment under a fixed name, different from that of the stored
    // file checked below.
    QVERIFY(mensaje.contains("DOCUMEN.PDF"));
    const QStringList m = marca();
    QCOMPARE(m[0], QString("S"));
    QCOMPARE(m[1], QDate::currentDate().toString("dd/MM/yy") + " " + db::sesion().UsuarioActual);
    // Type, customer, and series followed by the padded number, which explains the four spaces
    // before 20.
    QCOMPARE(m[2], QString("FAC-C1-A    20.PDF"));
    // The PDF stays in the documents folder; no sending copy is left beside it.
    const QDir docs(QFileInfo(db::sesion().RutaFichero).absolutePath());
    QVERIFY(docs.exists("FAC-C1-A    20.PDF"));
    QCOMPARE(docs.entryList({".envio-*"}, QDir::Files | QDir::Hidden), QStringList{});

    // The right button on an invoice with a stored PDF offers to view it; a missing file is
    // reported by the viewer's opening. An invoice without one shows no menu.
    QTRY_COMPARE(g4->valor(0, "FacDocum").toString(), QString("FAC-C1-A    20.PDF"));
    QVERIFY(QFile::remove(docs.filePath("FAC-C1-A    20.PDF")));
    const auto botonDerecho = [&](int fila) {
        QStringList menu;
        // An open menu holds the click until it closes, so the timer is queued beforehand and
        // fires inside the menu's own loop. It notes the entries, triggers the first and closes
        // the menu.
        QTimer::singleShot(0, [&menu] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : m->actions()) menu << a->text();
                if (!m->actions().isEmpty()) m->actions().first()->trigger();
                m->close();
            }
        });
        const QPoint p = g4->visualRect(g4->model()->index(fila, 2)).center();
        QTest::mouseClick(g4->viewport(), Qt::RightButton, {}, p);
        // When no menu opens, the timer is still waiting at this point. It has to run now, because
        // it writes to a local list that is gone once the lambda returns.
        QApplication::processEvents();
        return menu;
    };
    cajas.clear();
    QCOMPARE(botonDerecho(0), QStringList{"Ver Factura PDF"});
    QCOMPARE(cajas.count(), 1);
    cajas.clear();
    // Invoice 21 was never sent and has no stored PDF.
    QCOMPARE(botonDerecho(1), QStringList{});
    d.cierra();
}

void TestFQryDoc3::vencimiento() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    FormDriver d = abre("C1");
    d.control<QTabWidget>("SSTab1")->setCurrentIndex(4);
    auto* g5 = d.control<forms::Rejilla>("TDBGrid5");
    // A collected one: no box.
    g5->setFocus();
    // Row 2 is the collection of invoice 21, in state C.
    g5->setFilaActual(2);
    d.pulsa(Qt::Key_Return);
    d.clic("Calendario");
    QVERIFY(!d.visible("Frame1"));
    // A pending one with receipt: both dates.
    g5->setFocus();
    g5->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    d.clic("Calendario");
    QVERIFY(d.visible("Frame1"));
    QCOMPARE(d.foco(), QString("Vencimiento"));
    QCOMPARE(d.texto("Vencimiento"), QString("10/04/25"));
    // Typed as day, month and year in two digits each: 31 February 2025, which does not exist. The
    // date must be refused and the stored one left alone.
    d.escribe("Vencimiento", "310225");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.lastPrompt(), QString("¡¡¡ FECHA INCORRECTA !!!"));
    QCOMPARE(fechaDe(emp, "SELECT CobVto FROM Cobros WHERE CobRec = '   501'"), QDate(2025, 4, 10));
    d.escribe("Vencimiento", "150525");
    d.pulsa(Qt::Key_Return);
    QVERIFY(!d.visible("Frame1"));
    // 150525 is 15 May 2025. The collection and its receipt live in different tables and must both
    // take the new date.
    QCOMPARE(fechaDe(emp, "SELECT CobVto FROM Cobros WHERE CobRec = '   501'"), QDate(2025, 5, 15));
    QCOMPARE(fechaDe(emp, "SELECT RecVto FROM Recibos WHERE RecRec = '   501'"), QDate(2025, 5, 15));
    // Collected by another workstation while the box was open: refused, nothing written.
    g5->setFocus();
    g5->setFilaActual(0);
    d.pulsa(Qt::Key_Return);
    d.clic("Calendario");
    QVERIFY(d.visible("Frame1"));
    // Written straight to the table while the box is open, so the form still believes it pending.
    // The refusal therefore depends on the state being read again when the date is accepted.
    emp.base().execute("UPDATE Cobros SET CobEst = 'C' WHERE CobRec = '   501'");
    d.escribe("Vencimiento", "200625");
    cajas.clear();
    d.pulsa(Qt::Key_Return);
    QCOMPARE(cajas.count(), 1);
    // Both tables still hold 15 May, not the 20 June just typed.
    QCOMPARE(fechaDe(emp, "SELECT CobVto FROM Cobros WHERE CobRec = '   501'"), QDate(2025, 5, 15));
    QCOMPARE(fechaDe(emp, "SELECT RecVto FROM Recibos WHERE RecRec = '   501'"), QDate(2025, 5, 15));
    d.cierra();
}

void TestFQryDoc3::editorDeAlbaranes() {
    EmpresaPrueba emp;
    datos(emp);
    ScriptedMsgBox cajas;
    // The card opens the query; the query opens the note editor on the chosen note.
    forms::registraFormulario("FAlba", [] { return new forms::FormBase("FAlba"); });
    FormDriver d = abre("C1");
    auto* g3 = d.control<forms::Rejilla>("TDBGrid3");
    g3->setFocus();
    // Row 1 is note 6; row 0 is the one chosen on opening, so picking another shows that Enter
    // changes the choice.
    g3->setFilaActual(1);
    d.pulsa(Qt::Key_Return);
    QString abierto;
    FormDriver::cuandoAbraModal([&abierto](FormDriver& m) {
        const db::Sesion& s = db::sesion();
        // A bare form stands in the editor's place and reads no fields, so what is checked is the
        // session it is given: option code, series, customer and number.
        abierto = s.ProgramaActivo + "|" + s.SeriePasada + "|" + s.ClientePasado + "|" + s.NumeroPasado;
        m.cierra();
    });
    d.clic("Albaran");
    // Forms are registered for the whole process, so the bare one is removed before a later test
    // can open it.
    forms::olvidaFormulario("FAlba");
    QCOMPARE(abierto, "PCABECE|A|C1|" + num(6));
    // The code goes back one level at a time: to PCLIEN when the editor closes, and to PCLIENTE
    // when the query does.
    QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIEN"));
    d.cierra();
    QCOMPARE(db::sesion().ProgramaActivo, QString("PCLIENTE"));
}

int main(int argc, char** argv) {
    // Looked at before Qt Test starts, which would reject an option it does not know. Six
    // arguments are the program, the mark, and the folder, user, tab and port.
    if (argc >= 6 && QByteArray(argv[1]) == "--puesto") {
        // Set before QApplication is built, because that is when Qt chooses its platform; the
        // child workstations then need no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return puesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(),
                      quint16(QByteArray(argv[5]).toUInt()));
    }
    QApplication app(argc, argv);
    TestFQryDoc3 t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_fqrydoc3.moc"
