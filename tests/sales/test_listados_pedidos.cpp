// The printing and listing windows of customer orders, quotes and proformas: what each window
// and option hands to the viewer (report, selection as bound SQL values, modal or not, the rows
// listed), the ranges a series proposes, the emission through the print buffer with its kept
// customers and the manufacturing sheets, the expiry rule, the ordering checks, and the windows
// reached from the menu and from the order editor's "Listar".

#include "ListadosPedidosDatos.h"

#include "support/ArranquePrueba.h"
#include "db/Esquema.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Engine.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/EmisionAlbaranes.h"
#include "reports/Informe.h"
#include "reports/ListadosPendientes.h"
#include "sales/FAlba.h"
#include "sales/ListadosPedidosClientes.h"
#include "shell/AvisosMotor.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fMenu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace listados;

namespace {

// Puts the option code and process title in the session before the window exists, registers the
// process, and only then builds the window by name. Keep that order: the tests later count the
// registered rows by the title set here.
FormDriver abreVentana(const QString& nombre, const char* opcion, const char* proceso)
{
    auto& s = db::sesion();
    s.ProgramaActivo = opcion;
    s.ProcesoActual = proceso;
    // QVERIFY leaves its function with a plain "return;", which would not compile in a function
    // returning a FormDriver, so it runs inside a lambda. A failure is recorded in the test
    // result, but the window is still created.
    [] { QVERIFY(shell::ControlProcesoRed()); }();
    return FormDriver(forms::creaFormulario(nombre));
}

// Finds the viewers by walking the application's widgets. Hidden ones are left out, so comparing
// the count before and after a click tells whether a print opened one.
QList<reports::CRXI*> visores()
{
    QList<reports::CRXI*> v;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* c = qobject_cast<reports::CRXI*>(w); c && c->isVisible())
            v << c;
    return v;
}

void cierraVisores()
{
    // The loop runs over a list of its own, so unloading a viewer does not disturb it. The events
    // queued by the closing are then processed, before the next step counts viewers again.
    for (reports::CRXI* v : visores())
        v->descargar();
    QCoreApplication::processEvents();
}

// Counts the session user's rows in LisErr with this title. COUNT(*) gives one row even when
// nothing matches, so reading the first field needs no check for an empty result. The title is not
// unique to a window: several listings share "LISTADOS DE PEDIDOS".
int procesos(const QString& titulo)
{
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(
        "SELECT COUNT(*) FROM LisErr WHERE LisUsu = ? AND LisTex = ?", {db::sesion().UsuarioActual, titulo});
    return rs[0].toInt();
}

// The signed-on user's process rows of the title, read as another workstation reads them.
int procesosEn(const ArranquePrueba& a, const char* titulo)
{
    // Opens a connection of its own instead of using the one in the session, and counts for the
    // fixed user VUDEDU, the one desdeElMenu signs on with.
    dao::Database d = dao::Database::open(a.carpetaDatos() + "/PRUEBA/gesvornw.mdb", {.connect = db::ConexionEmpresa()});
    dao::Recordset rs = d.openRecordset("SELECT COUNT(*) AS n FROM LisErr WHERE LisUsu = ? AND LisTex = ?",
                                        {QString("VUDEDU"), QString(titulo)}, dao::RecordsetType::Snapshot);
    return rs["n"].toInt();
}

// What one print showed: the viewer's text and rows, and whether it was modal.
struct Impresion {
    QString texto;
    // Stays at -1 when no viewer was read, which keeps "nothing opened" apart from a report opened
    // with zero rows.
    int filas = -1;
    // Set only by the modal callback in imprime, so a viewer found afterwards among the open
    // windows leaves it false.
    bool modal = false;
    bool abierto = false;
};

// Clicks "Imprimir" as a user does (the button takes the focus first); a modal viewer is read
// and closed, a modeless one read and left open.
Impresion imprime(FormDriver& d)
{
    Impresion r;
    // Counted before the click, because a modeless viewer from an earlier print may still be open
    // and must not pass for the result of this one.
    const int antes = visores().size();
    // Registered before the click because a modal viewer holds the click until it closes: reading
    // and closing it has to happen from inside. The text and rows are copied out first, since the
    // viewer is gone once the click returns.
    FormDriver::cuandoAbraModal([&r](FormDriver& v) {
        const report::Document doc = static_cast<reports::CRXI*>(v.form())->visor()->document();
        r.texto = doc.plainText();
        r.filas = doc.recordCount;
        r.modal = r.abierto = true;
        v.cierra();
    });
    d.enfoca("Imprimir");
    d.clic("Imprimir");
    // An action still pending means that no modal window opened. Either the viewer is modeless or
    // the print was refused, and the two are told apart by the number of viewers.
    if (FormDriver::accionesModalesPendientes() != 0) {
        // Dropped here, or the unused action would fire on the next modal window of the test and
        // close it.
        FormDriver::olvidaModales();
        const QList<reports::CRXI*> v = visores();
        // Without a new viewer the result keeps its defaults, abierto false and filas -1, which is
        // how the callers recognise a refused print.
        if (v.size() > antes) {
            const report::Document doc = v.last()->visor()->document();
            r.texto = doc.plainText();
            r.filas = doc.recordCount;
            r.abierto = true;
        }
    }
    return r;
}

// The formula as the report layer runs it: SQL with the values bound.
report::SqlCondition comoSql(const QString& formula)
{
    // Only compiles the formula and runs nothing. The callers look at the SQL text for values
    // pasted into it and at the list of bound values for those that should be there.
    report::SqlContext ctx;
    ctx.column = [](const report::FieldRef& r, int) { return r.table + "." + r.field; };
    // Dates are bound as ISO text, so 20 March 2025 becomes "2025-03-20".
    ctx.dateValue = [](const QDate& d) { return QVariant(d.toString("yyyy-MM-dd")); };
    return report::compileToSql(report::Formula::parse(formula), ctx);
}

// One row of the table that drives the tests: the name creates the window, the option and process
// go into the session, and the menu entry and caption are what desdeElMenu expects to find.
struct VentanaMenu {
    const char* nombre;
    const char* opcion;
    // Shared by several rows, so a count by this title is exact only if the previous window with
    // the same one has already closed. The loops over the table close each window before opening
    // the next.
    const char* proceso;
    const char* entrada;
    const char* caption;
};

// imprimirDosVeces and desdeElMenu go through the whole table. A row added here must therefore
// have documents to print in series A, a menu entry that is enabled, and a name starting with
// "FEmi" if its window asks for a model.
const VentanaMenu kVentanas[] = {
    {"FEmiCli", "PEMICLI", "EMISION DE PEDIDOS DE CLIENTE", "PedEmiCli", "Emisión de Pedidos de Clientes"},
    {"FRepPCli", "PREPPCLI", "REPETICION DE DOCUMENTOS", "LisRepPedCli", "Repetición de Pedidos de Clientes"},
    {"FLisPCli", "PLISPCLI", "LISTADOS DE PEDIDOS", "LisPedPenSer", "Listados de Pedidos Pendientes de Servir"},
    {"FPclCad", "PPCLCAD", "LISTADOS DE PEDIDOS", "LisPedCliCad", "Listados de Pedidos Pendientes de Servir Caducados"},
    {"FEmiPre", "PEMIPRE", "EMISION DE PRESUPUESTOS", "PedEmiPre", "Emisión de Presupuestos de Clientes"},
    {"FEmiFor", "PEMIFOR", "EMISION DE FACTURAS PROFORMA", "PedEmiFor", "Emisión de Facturas Proformas de Clientes"},
    {"FLisPPre", "PLISPPRE", "LISTADOS DE PEDIDOS", "LisPedPenPre", "Listados de Presupuestos"},
    {"FLisPFor", "PLISPFOR", "LISTADOS DE PEDIDOS", "LisPedForPen", "Listados de Facturas Proformas"},
    {"FPreCad", "PPRECAD", "LISTADOS DE PEDIDOS", "LisPedPreCad", "Listados de Presupuestos Caducados"},
    {"FForCad", "PFORCAD", "LISTADOS DE PEDIDOS", "LisPedForCad", "Listados de Facturas Proformas Caducadas"},
};

// Looks a window up by its exact name. The reference points into the static table, so it stays
// valid for the whole run.
const VentanaMenu& ventana(const QString& nombre)
{
    for (const VentanaMenu& v : kVentanas)
        if (nombre == QLatin1String(v.nombre))
            return v;
    // qFatal ends the program, so no value has to be returned here. A name mistyped in a test
    // stops the run instead of opening another window's option.
    qFatal("unknown window");
}

FormDriver abre(const QString& nombre)
{
    const VentanaMenu& v = ventana(nombre);
    return abreVentana(nombre, v.opcion, v.proceso);
}

// Series typed and confirmed with Enter, as a user does.
void confirmaSerie(FormDriver& d, const char* serie)
{
    d.enfoca("SeriePan");
    d.teclea(serie);
    // Enter is what triggers the proposal: the window fills the numbers and dates from the series.
    // Setting the box with setTexto alone would leave them as they were.
    d.pulsa(Qt::Key_Return);
}

// The model of a run rendered to PDF and read back: one page per document, each customer's name.
void modeloEnPdf(const reports::PeticionInforme& p, const QString& ventana, int documentos)
{
    // Builds the document again from the request, so it works after the viewer has closed. It has
    // to be called before the next emission, because the request selects the user's rows in the
    // print buffer and a new run replaces them.
    const report::Document doc = reports::construyeInforme(p, true);
    const QString pdf = pdftools::outputDir("sales") + "/" + ventana + ".pdf";
    report::writePdf(doc, pdf);
    const QString texto = pdftools::text(pdf);
    QCOMPARE(int(doc.pages.size()), documentos);
    for (const char* nombre : {"ALMACENES ARAGÓN, S.A.", "O'BRIEN HERRAJES"})
        QVERIFY2(texto.contains(QString::fromUtf8(nombre)), qPrintable(ventana + "\n" + texto));
    // The order run holds documents of two customers only (C001 and O'B), while the quote and
    // proforma runs include a third one, C003, whose name must appear as well.
    if (ventana != "FEmiCli")
        QVERIFY2(texto.contains(QString::fromUtf8("CERRAJERÍA CASTILLO")), qPrintable(texto));
}

// Copies the order model under the names of the manufacturing run, each with its own title.
void modelosFabricacion(const EmpresaPrueba& emp)
{
    // Each copy is the normal order model with one extra header band, so the sheets print the same
    // data and differ only by the mark that hojasFabricacion reads back.
    const QString modelos = emp.carpetaDatos() + "/Modelos";
    QFile normal(modelos + "/Normal.Pcl");
    QVERIFY(normal.open(QIODevice::ReadOnly));
    const QByteArray texto = normal.readAll();
    QStringList nombres{"lomido.pcl"};
    // The sheet names are taken from the window's own list, so the files written here match those
    // it will look for.
    nombres << reports::VentanaAlbaranes::hojasDeFabricacion();
    for (const QString& n : nombres) {
        QFile f(modelos + "/" + n);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A new copy for each file; inserting into the shared text would pile up the marks of the
        // earlier sheets.
        QByteArray t = texto;
        // A visible mark of each sheet in its report header.
        const int pos = t.indexOf("<band type=\"detail\"");
        // Covers both a model without a detail band (-1) and a band at the very start, where there
        // would be no enclosing element to insert into.
        QVERIFY(pos > 0);
        // The mark is the file name without its extension, in capitals: "LomiHoja7.pcl" gives
        // "HOJA LOMIHOJA7".
        t.insert(pos, ("<band type=\"reportHeader\" height=\"6\"><text x=\"0\" y=\"0\" w=\"80\" h=\"5\">HOJA "
                       + QFileInfo(n).completeBaseName().toUpper() + "</text></band>\n").toUtf8());
        f.write(t);
    }
}

}  // namespace

// Each test fills a company of its own with EmpresaPrueba, or starts the application with
// ArranquePrueba in desdeElMenu, so the order of the tests does not matter. The output folder for
// PDFs and pictures is shared.
class TestListadosPedidos : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The windows are created by name, so their registration has to be
    // done before the first call to abreVentana.
    void initTestCase()
    {
        shell::instalaComportamientoFormularios();
        shell::instalaRegistroProcesos();
        shell::instalaAvisosMotor();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
        sales::registraFormularios();
    }
    // Qt Test runs this after each test function and each data row, failed ones included. A
    // QVERIFY that leaves a test halfway therefore cannot hand a waiting modal action or an open
    // viewer to the next one.
    void cleanup()
    {
        FormDriver::olvidaModales();
        cierraVisores();
        os::fijaReloj(QDateTime());
    }

    void seleccion_data();
    void seleccion();
    void codigosConComilla();
    void propuestas_data();
    void propuestas();
    void imprimirDosVeces();
    void ordenacionPideRangos();
    void emisionClientesConfirmados();
    void emisionSinDocumentos();
    void hojasFabricacion();
    void listarDesdeElEditor();
    void informesEnPdf();
    void desdeElMenu();
};

// ---- every window and option ------------------------------------------------------------------

void TestListadosPedidos::seleccion_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("serie");
    // The index of the TipoLis option, 0 itemised and 1 summarised; -1 where the window offers no
    // such choice and nothing is clicked.
    QTest::addColumn<int>("tipoLis");
    QTest::addColumn<int>("tipoOrd");  // -1: no ordering choice
    QTest::addColumn<QString>("informe");
    QTest::addColumn<bool>("modal");
    // Line descriptions that must appear in the viewer's text; the next column holds those that
    // must not. An empty list here leaves the exclusions and the row count as the check on the
    // content.
    QTest::addColumn<QStringList>("listados");
    QTest::addColumn<QStringList>("fuera");
    const QStringList pedidos{"PEDIDO-4", "PEDIDO-9", "PEDIDO-12"};
    const QStringList noPedidos{"PEDIDO-7", "PEDIDO-20", "PRESUP-3", "PROFOR-2", "SERVIDO-2"};
    const char* ordenes[] = {"cliente", "articulo", "fecha", "familia"};
    // Indexed by listing type and then by ordering, with the same numbers as the TipoLis and
    // TipoOrd options. For example [1][2], summarised by date, is "serfecar".
    const char* const lisPCli[2][4] = {{"pensdesg", "serartfd", "serfecad", "serfamd"},
                                       {"pensresu", "serartfr", "serfecar", "serfamr"}};
    // Quotes and proformas have no ordering by family, hence three columns here and a shorter loop
    // below.
    const char* const lisPPre[2][3] = {{"penpdesg", "preartfd", "prefecad"}, {"penpresu", "preartfr", "prefecar"}};
    const char* const lisPFor[2][3] = {{"penfdesg", "forartfd", "forfecad"}, {"penfresu", "forartfr", "forfecar"}};
    // Each pass adds 13 rows: four orderings of orders, three each of quotes and proformas, and
    // three expiry listings. Two passes and the repetition window make 27 rows, one for each
    // report named in informesEnPdf.
    for (int l = 0; l < 2; ++l) {
        const QString tipo = l == 0 ? "desglosado" : "resumido";
        // The descriptions show in the itemised listings.
        for (int o = 0; o < 4; ++o) {
            const bool textos = l == 0;
            QTest::addRow("FLisPCli %s %s", ordenes[o], qPrintable(tipo))
                << "FLisPCli" << "A" << l << o << QString(lisPCli[l][o]) + ".rpt" << true
                << (textos ? pedidos : QStringList{}) << noPedidos;
        }
        // Quotes and proformas: the line orderings keep to the series (PRESUP-6 is of B).
        for (int o = 0; o < 3; ++o) {
            const bool textos = l == 0;
            QTest::addRow("FLisPPre %s %s", ordenes[o], qPrintable(tipo))
                << "FLisPPre" << "A" << l << o << QString(lisPPre[l][o]) + ".rpt" << true
                << (textos ? QStringList{"PRESUP-3", "PRESUP-5"} : QStringList{})
                << QStringList{"PRESUP-6", "PEDIDO-4", "PROFOR-2"};
            QTest::addRow("FLisPFor %s %s", ordenes[o], qPrintable(tipo))
                << "FLisPFor" << "A" << l << o << QString(lisPFor[l][o]) + ".rpt" << true
                << (textos ? QStringList{"PROFOR-2", "PROFOR-8"} : QStringList{})
                << QStringList{"PRESUP-3", "PEDIDO-4"};
        }
        // Expired: planned yesterday listed, today not.
        const char* cad[3][3] = {{"FPclCad", "pclcad", "PEDIDO-4"}, {"FPreCad", "precad", "PRESUP-3"},
                                 {"FForCad", "forcad", "PROFOR-2"}};
        const QStringList vigentes{"PEDIDO-9", "PEDIDO-12", "PEDIDO-7", "PRESUP-5", "PRESUP-6", "PROFOR-8"};
        // The report name is the stem plus a letter for the type: "pclcad" gives "pclcadd.rpt"
        // itemised and "pclcadr.rpt" summarised. These windows have no ordering (-1) and their
        // viewer is expected to be modeless.
        for (const auto& c : cad)
            QTest::addRow("%s %s", c[0], qPrintable(tipo))
                << c[0] << "A" << l << -1 << QString(c[1]) + (l == 0 ? "d.rpt" : "r.rpt") << false
                << (l == 0 ? QStringList{c[2]} : QStringList{}) << vigentes;
    }
    QTest::addRow("FRepPCli") << "FRepPCli" << "A" << -1 << -1 << "rliscli.rpt" << false
                              << QStringList{"SERVIDO-2", "SERVIDO-6"} << QStringList{"DIRECTO", "PEDIDO-4"};
}

// Prints one window with one combination of options and checks the result from three sides: the
// request kept by the window, the formula compiled to bound SQL, and the text and row count read
// from the viewer.
void TestListadosPedidos::seleccion()
{
    QFETCH(QString, nombre);
    QFETCH(QString, serie);
    QFETCH(int, tipoLis);
    QFETCH(int, tipoOrd);
    QFETCH(QString, informe);
    QFETCH(bool, modal);
    QFETCH(QStringList, listados);
    QFETCH(QStringList, fuera);
    EmpresaPrueba emp;
    rellena(emp);
    ScriptedMsgBox cajas;
    FormDriver d = abre(nombre);
    confirmaSerie(d, qPrintable(serie));
    // Numbers in the box show that the series was accepted and the proposal made. On failure the
    // message boxes seen so far are printed, which usually give the reason.
    QVERIFY2(!d.texto("Docum1").isEmpty(), qPrintable(cajas.transcript()));
    if (tipoLis >= 0 && d.control("TipoLis", tipoLis))
        d.clic("TipoLis", tipoLis);
    if (tipoOrd >= 0)
        d.clic("TipoOrd", tipoOrd);
    const Impresion imp = imprime(d);
    QVERIFY2(imp.abierto, qPrintable(cajas.transcript()));
    QCOMPARE(imp.modal, modal);
    QVERIFY(d.form()->isEnabled());
    // Listing and emission windows keep their request in different classes, so the first is tried
    // with a checked cast and the rest are taken as VentanaAlbaranes. The pointer refers to data
    // reached through the window, so it is used before d.cierra().
    const reports::PeticionInforme* p = nullptr;
    if (auto* l = qobject_cast<reports::ListadoRango*>(d.form()))
        p = &l->peticion();
    else
        p = &static_cast<reports::VentanaAlbaranes*>(d.form())->peticion();
    QVERIFY2(p->ArchivoInforme.endsWith(informe, Qt::CaseInsensitive), qPrintable(p->ArchivoInforme));
    QCOMPARE(p->Destino, 0);
    QCOMPARE(p->TituloVentana, db::sesion().NombreEmpresa);
    // Every typed value is bound: the series and both customer ends ("O'B" the last one).
    const report::SqlCondition c = comoSql(p->FormulaSeleccion);
    // The quote in O'B makes this telling: a value pasted into the statement would show up in its
    // text, while a bound one appears only in the list of values checked next.
    QVERIFY2(!c.sql.contains("O'B") && !c.sql.contains("'A'"), qPrintable(c.sql));
    QVERIFY(c.values.contains(QVariant("O'B")));
    QVERIFY(c.values.contains(QVariant("C001")));
    // The repetition window is left out because its formula is not required to bind the series as
    // "A".
    if (nombre != "FRepPCli")
        QVERIFY(c.values.contains(QVariant("A")));
    // The rows the viewer listed are those of the request run again, and their texts.
    const report::Document doc = reports::construyeInforme(*p, true);
    // The count read in the viewer is compared with a fresh run of the same request. The
    // summarised listings show no descriptions, so for them this is the main check on the rows.
    QCOMPARE(imp.filas, doc.recordCount);
    for (const QString& t : listados)
        QVERIFY2(imp.texto.contains(t), qPrintable(t + "\n" + p->FormulaSeleccion + "\n" + imp.texto));
    for (const QString& t : fuera)
        QVERIFY2(!imp.texto.contains(t), qPrintable(t + "\n" + p->FormulaSeleccion + "\n" + imp.texto));
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    // The print left the numbers empty.
    QCOMPARE(d.texto("Docum1"), QString());
    // One picture per window is enough for all its rows. A file left by an earlier run is kept, so
    // it has to be deleted to get a new capture.
    if (!QFile::exists(pdftools::outputDir("sales") + "/" + nombre + ".png"))
        QVERIFY(d.captura(pdftools::outputDir("sales") + "/" + nombre + ".png"));
    d.cierra();
    // Closing the window must remove its row; this only holds because no other window with the
    // same title is open.
    QCOMPARE(procesos(ventana(nombre).proceso), 0);
}

// Codes and locations with a quote select their own rows only.
void TestListadosPedidos::codigosConComilla()
{
    EmpresaPrueba emp;
    rellena(emp);
    ScriptedMsgBox cajas;
    FormDriver d = abre("FLisPCli");
    QCOMPARE(d.texto("Ubica1"), QString());
    QCOMPARE(d.texto("Ubica2"), QString("zzzzzzzzzzzzzzz"));
    // Customer O'B from and to, typed with Enter.
    d.enfoca("Cliente1");
    // The window opens with C001 proposed in this box, so it is emptied before the new code is
    // typed.
    d.form()->setTexto("Cliente1", "");
    d.teclea("O'B");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("NomCli1"), QString("O'BRIEN HERRAJES"));
    confirmaSerie(d, "A");
    // Both ends are 9 because that is the only pending order of O'B in series A.
    QCOMPARE(d.texto("Docum1"), numero(9));
    QCOMPARE(d.texto("Docum2"), numero(9));
    // Widened to 1 to 99 so that the numbers no longer exclude anything: orders 4 and 12 fall
    // inside, and only the customer range can keep them out of the listing.
    d.form()->setTexto("Docum1", "1");  // typed without Enter: right-aligned as stored
    d.form()->setTexto("Docum2", "99");
    Impresion imp = imprime(d);
    QVERIFY(imp.texto.contains("PEDIDO-9"));
    QVERIFY(!imp.texto.contains("PEDIDO-4"));
    QCOMPARE(imp.filas, 1);

    // Location A'1 from and to: the orders of TOR-M8 only, by header and by line.
    d.enfoca("Cliente1");
    // The lower customer end is confirmed empty, which takes away the O'B limit of the first part
    // before the locations are tried.
    d.form()->setTexto("Cliente1", "");
    d.pulsa(Qt::Key_Return);
    d.enfoca("Ubica1");
    d.teclea("A'1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("Ubica2"));
    d.form()->setTexto("Ubica2", "");
    d.teclea("A'1");
    d.pulsa(Qt::Key_Return);
    // Ordering 0 uses the report by customer and 1 the one by article, so the location filter is
    // tested on both reports. The customer and series are set again on each pass because a print
    // leaves the numbers empty.
    for (int orden : {0, 1}) {
        d.form()->setTexto("Cliente1", "C001");
        confirmaSerie(d, "A");
        d.clic("TipoOrd", orden);
        imp = imprime(d);
        QVERIFY2(imp.texto.contains("PEDIDO-4") && imp.texto.contains("PEDIDO-12"), qPrintable(imp.texto));
        QVERIFY(!imp.texto.contains("PEDIDO-9"));
        const report::SqlCondition c =
            comoSql(static_cast<reports::ListadoPendientes*>(d.form())->peticion().FormulaSeleccion);
        // Once for each end of the range, "from" and "to", both bound with the quote intact.
        QCOMPARE(c.values.count(QVariant("A'1")), 2);
    }
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    d.cierra();
}

// ---- proposals of the series ---------------------------------------------------------------

void TestListadosPedidos::propuestas_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QString>("fecha1");
    QTest::addColumn<QString>("fecha2");
    // Served order 7 left out; orders 4, 9 and 12 of two customers.
    for (const char* n : {"FEmiCli", "FLisPCli", "FPclCad"})
        QTest::newRow(n) << n << "A" << numero(4) << numero(12) << "03/03/25" << "08/03/25";
    // This window repeats documents already served, so it proposes 2 to 6 where the windows for
    // pending orders propose 4 to 12 in the same series.
    QTest::newRow("FRepPCli") << "FRepPCli" << "A" << numero(2) << numero(6) << "10/03/25" << "12/03/25";
    for (const char* n : {"FEmiPre", "FLisPPre", "FPreCad"})
        QTest::newRow(n) << n << "A" << numero(3) << numero(5) << "04/03/25" << "06/03/25";
    for (const char* n : {"FEmiFor", "FLisPFor", "FForCad"})
        QTest::newRow(n) << n << "A" << numero(2) << numero(8) << "02/03/25" << "09/03/25";
}

// Checks the boxes as the window opens, then after a series with documents, and finally after one
// without, when the earlier proposal has to survive.
void TestListadosPedidos::propuestas()
{
    QFETCH(QString, nombre);
    QFETCH(QString, serie);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QString, fecha1);
    QFETCH(QString, fecha2);
    EmpresaPrueba emp;
    rellena(emp);
    ScriptedMsgBox cajas;
    FormDriver d = abre(nombre);
    QCOMPARE(d.form()->windowTitle(), QString::fromUtf8(ventana(nombre).caption));
    QCOMPARE(d.texto("Cliente1"), QString("C001"));
    QCOMPARE(d.texto("Cliente2"), QString("O'B"));
    QCOMPARE(d.texto("NomCli2"), QString("O'BRIEN HERRAJES"));
    QCOMPARE(d.texto("Fecha1"), QString("20/03/25"));
    QCOMPARE(d.texto("SeriePan"), QString());
    QCOMPARE(d.texto("Docum1"), QString());
    // Typed in lower case on purpose: the box must show the series in capitals and find its
    // documents.
    confirmaSerie(d, "a");
    QCOMPARE(d.texto("SeriePan"), serie);
    QCOMPARE(d.texto("Docum1"), desde);
    QCOMPARE(d.texto("Docum2"), hasta);
    QCOMPARE(d.texto("Fecha1"), fecha1);
    QCOMPARE(d.texto("Fecha2"), fecha2);
    QCOMPARE(cajas.count(), 0);
    // A series with nothing pending of the kind for the range: the boxes stay as they were.
    const bool hayEnB = nombre == "FEmiCli" || nombre == "FLisPCli" || nombre == "FPclCad" ||
                        nombre == "FEmiPre" || nombre == "FLisPPre" || nombre == "FPreCad";
    d.form()->setTexto("SeriePan", "");
    // The series must be empty for the kind of document at hand. Orders and quotes have pending
    // ones in B, so they use C; proformas and the repetition window use B.
    confirmaSerie(d, hayEnB ? "C" : "B");
    QCOMPARE(cajas.lastPrompt(), QString("No existen Documentos en esta Serie."));
    QCOMPARE(d.texto("Docum1"), desde);
    QCOMPARE(d.texto("Docum2"), hasta);
    QCOMPARE(d.texto("Fecha2"), fecha2);
    d.cierra();
}

// After a print the numbers are empty: a second print asks for them.
void TestListadosPedidos::imprimirDosVeces()
{
    // Goes through the whole table, printing twice in each window without confirming the series
    // again. The first print must open a viewer and the second must be refused with one message
    // and one beep.
    EmpresaPrueba emp;
    rellena(emp);
    for (const VentanaMenu& v : kVentanas) {
        ScriptedMsgBox cajas;
        FormDriver d = abre(v.nombre);
        confirmaSerie(d, "A");
        Impresion imp = imprime(d);
        QVERIFY2(imp.abierto, v.nombre);
        QCOMPARE(d.texto("Docum1"), QString());
        QCOMPARE(d.texto("Docum2"), QString());
        QCOMPARE(d.foco(), QString("SeriePan"));
        const int antes = visores().size();
        imp = imprime(d);
        QVERIFY(!imp.abierto);
        QCOMPARE(visores().size(), antes);
        // The windows with names starting "FEmi" print on a chosen model, so their message asks
        // for that too.
        const bool modelo = QByteArray(v.nombre).startsWith("FEmi");
        QCOMPARE(cajas.lastPrompt(), modelo ? QString("Introduzca los datos de pantalla y seleccione el modelo.")
                                            : QString("Introduzca los datos de pantalla."));
        QCOMPARE(cajas.beeps(), 1);
        d.cierra();
        // Some windows leave a modeless viewer open after printing; it is closed here so that each
        // window starts with none.
        cierraVisores();
        QCOMPARE(procesos(v.proceso), 0);
    }
}

// The orderings by customer, article or family need both ends of their range; by date none.
void TestListadosPedidos::ordenacionPideRangos()
{
    EmpresaPrueba emp;
    rellena(emp);
    struct Caso {
        const char* ventana;
        int orden;
        // The box to be emptied; its name also gives the name of the description box checked
        // below.
        const char* caja;
        // Null where the ordering does not need the range, and then the print has to go ahead
        // without any message.
        const char* mensaje;
    };
    const Caso casos[] = {
        {"FLisPCli", 0, "Cliente2", "Para ordenar el listado por Clientes debe introducir valores en los rangos de pantalla."},
        {"FLisPCli", 1, "Articulo1", "Para ordenar el listado por Artículos debe introducir valores en los rangos de pantalla."},
        {"FLisPCli", 3, "Familia2", "Para ordenar el listado por Familias debe introducir valores en los rangos de pantalla."},
        {"FLisPCli", 2, "Cliente1", nullptr},
        {"FLisPPre", 0, "Cliente1", "Para ordenar el listado por Clientes debe introducir valores en los rangos de pantalla."},
        {"FLisPFor", 1, "Articulo2", "Para ordenar el listado por Artículos debe introducir valores en los rangos de pantalla."},
    };
    for (const Caso& k : casos) {
        ScriptedMsgBox cajas;
        FormDriver d = abre(k.ventana);
        // The box emptied and confirmed with Enter: accepted, its name cleared.
        d.enfoca(k.caja);
        d.form()->setTexto(k.caja, "");
        d.pulsa(Qt::Key_Return);
        // The focus moving on is the sign that the empty value was accepted; the complaint may
        // only come later, when printing.
        QVERIFY(d.foco() != QString(k.caja));
        // Derives the description box from the code box: "Cliente2" becomes "NomCli2" and
        // "Articulo1" becomes "NomArt1". Each name holds just one of the three words, so the other
        // replacements do nothing.
        QCOMPARE(d.texto(QString(k.caja).replace("Cliente", "NomCli").replace("Articulo", "NomArt")
                             .replace("Familia", "NomFam")),
                 QString());
        // Series and numbers typed.
        d.form()->setTexto("SeriePan", "A");
        // The numbers are typed by hand because the series was set without Enter and proposed
        // none. "1" must come back padded, as numero(1) gives it.
        d.enfoca("Docum1");
        d.teclea("1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Docum1"), numero(1));
        d.enfoca("Docum2");
        d.teclea("99");
        d.pulsa(Qt::Key_Return);
        d.clic("TipoOrd", k.orden);
        const Impresion imp = imprime(d);
        if (k.mensaje) {
            QVERIFY(!imp.abierto);
            QCOMPARE(cajas.lastPrompt(), QString::fromUtf8(k.mensaje));
            // The mask keeps only the icon bits of the MsgBox style, so the buttons do not affect
            // the comparison.
            QCOMPARE(cajas.calls().last().style & 0x70, int(vb::vbInformation));
        } else {
            QVERIFY(imp.abierto);
            QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
        }
        d.cierra();
    }
}

// ---- emission through the print buffer --------------------------------------------------------

// FEmiCli prints with the customers last confirmed; only pending orders reach the buffer.
void TestListadosPedidos::emisionClientesConfirmados()
{
    EmpresaPrueba emp;
    rellena(emp);
    ScriptedMsgBox cajas;
    FormDriver d = abre("FEmiCli");
    auto* w = static_cast<reports::VentanaAlbaranes*>(d.form());
    QCOMPARE(w->modeloElegido(), QString("Normal.Pcl"));
    QVERIFY(!d.control("Valorado"));
    confirmaSerie(d, "A");
    QVERIFY(d.captura(pdftools::outputDir("sales") + "/FEmiCli.png"));
    // Typed over without Enter: not used.
    d.form()->setTexto("Cliente2", "C001");
    Impresion imp = imprime(d);
    QVERIFY(imp.modal);
    // Order 9 of O'B is still there although the second customer box shows C001, since only a code
    // confirmed with Enter counts. Served order 7 lies between 4 and 12 and is missing.
    QCOMPARE(buffer(), (QStringList{"C001/4", "C001/12", "O'B/9"}));
    // The report selects only by user, because the customer, number and date ranges were already
    // applied when the buffer was filled.
    QCOMPARE(w->peticion().FormulaSeleccion, QString("{CabAux.AuxUsu} in 'VUDEDU' to 'VUDEDU'"));
    QVERIFY(w->peticion().ArchivoInforme.endsWith("\\Modelos\\Normal.Pcl"));
    QVERIFY(w->peticion().Formulas.empty());
    QVERIFY(imp.texto.contains("O'BRIEN HERRAJES"));
    modeloEnPdf(w->peticion(), "FEmiCli", 3);
    // Confirmed with Enter: used; numbers typed without Enter right-aligned ("4" to "12").
    d.enfoca("Cliente2");
    // The text is the same as before; Enter alone turns it into the code in use, and the next run
    // loses O'B/9.
    d.pulsa(Qt::Key_Return);
    QCOMPARE(w->clienteConfirmado(2), QString("C001"));
    d.form()->setTexto("Docum1", "4");
    d.form()->setTexto("Docum2", "12");
    imp = imprime(d);
    QCOMPARE(buffer(), (QStringList{"C001/4", "C001/12"}));
    // A code not found empties the box and the kept code; the focus stays.
    d.enfoca("Cliente1");
    d.form()->setTexto("Cliente1", "NADIE");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Cliente1"), QString());
    QCOMPARE(w->clienteConfirmado(1), QString());
    QCOMPARE(d.foco(), QString("Cliente1"));
    // The registration survives the runs, and goes on closing.
    QCOMPARE(procesos("EMISION DE PEDIDOS DE CLIENTE"), 1);
    QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
    d.cierra();
    QCOMPARE(procesos("EMISION DE PEDIDOS DE CLIENTE"), 0);

    // Quotes and proformas on their own models, each run replacing the user's buffer.
    for (const char* n : {"FEmiPre", "FEmiFor"}) {
        FormDriver e = abre(n);
        auto* v = static_cast<reports::VentanaAlbaranes*>(e.form());
        QCOMPARE(v->modeloElegido(), QString(n == QByteArray("FEmiPre") ? "Normal.Pre" : "Normal.Pro"));
        confirmaSerie(e, "A");
        imp = imprime(e);
        QVERIFY(imp.modal);
        const QStringList esperado = n == QByteArray("FEmiPre") ? QStringList{"C001/3", "C003/4", "O'B/5"}
                                                                : QStringList{"C001/2", "C003/5", "O'B/8"};
        QCOMPARE(buffer(), esperado);
        modeloEnPdf(v->peticion(), n, 3);
        QVERIFY(e.captura(pdftools::outputDir("sales") + "/" + n + ".png"));
        e.cierra();
    }
    QCOMPARE(cajas.count(), 0);
}

// A run that finds nothing says so and opens no viewer; dates are checked before a run.
void TestListadosPedidos::emisionSinDocumentos()
{
    EmpresaPrueba emp;
    rellena(emp);
    ScriptedMsgBox cajas;
    FormDriver d = abre("FEmiCli");
    confirmaSerie(d, "A");
    // Between 5 and 8 there is only order 7, which is already served, so the run finds nothing to
    // print.
    d.form()->setTexto("Docum1", "5");
    d.form()->setTexto("Docum2", "8");
    Impresion imp = imprime(d);
    QVERIFY(!imp.abierto);
    QCOMPARE(cajas.lastPrompt(), QString("No Existen Documentos Pendientes."));
    QVERIFY(buffer().isEmpty());
    // Leaving a date box with an impossible date keeps the focus there.
    d.enfoca("Fecha1");
    d.form()->setTexto("Fecha1", "32/01/25");
    d.enfoca("Fecha2");
    QCOMPARE(cajas.lastPrompt(), QString("¡¡¡ FECHA INCORRECTA !!!"));
    QCOMPARE(d.foco(), QString("Fecha1"));
    // A valid date has to be put back first, or the focus could not leave this box and the next
    // check would report the wrong one.
    d.form()->setTexto("Fecha1", "01/03/25");
    // An impossible date set without leaving its box: refused before any run.
    d.form()->setTexto("Docum1", "4");
    d.form()->setTexto("Docum2", "12");
    d.form()->setTexto("Fecha2", "31/02/25");
    const int antes = cajas.count();
    imp = imprime(d);
    QVERIFY(!imp.abierto);
    // Exactly one more box: the date error stops the print before it can also say that there are
    // no documents.
    QCOMPARE(cajas.count(), antes + 1);
    QCOMPARE(cajas.lastPrompt(), QString("¡¡¡ FECHA INCORRECTA !!!"));
    d.cierra();
}

// "lomido.pcl" asks once about the manufacturing sheets and shows the seven in order; other
// models ask nothing.
void TestListadosPedidos::hojasFabricacion()
{
    EmpresaPrueba emp;
    rellena(emp);
    modelosFabricacion(emp);
    for (bool si : {true, false}) {
        ScriptedMsgBox cajas;
        // The answer is queued before the window opens because the question appears in the middle
        // of the click on "Imprimir".
        cajas.answer(si ? vb::vbYes : vb::vbNo);
        FormDriver d = abre("FEmiCli");
        auto* w = static_cast<reports::VentanaAlbaranes*>(d.form());
        auto* lista = d.control<forms::ListaFicheros>("File1");
        // Only the order models are offered.
        QStringList ficheros;
        for (int i = 0; i < lista->count(); ++i)
            ficheros << lista->item(i)->text();
        QVERIFY2(ficheros.contains("lomido.pcl") && ficheros.contains("Normal.Pcl") && !ficheros.contains("Normal.Pre"),
                 qPrintable(ficheros.join(',')));
        lista->setCurrentRow(ficheros.indexOf("lomido.pcl"));
        d.clic("File1");
        QCOMPARE(w->modeloElegido(), QString("lomido.pcl"));
        confirmaSerie(d, "A");
        QStringList vistos;
        // One action is queued for each viewer expected: the model and its seven sheets when the
        // answer is yes, the model alone when it is no.
        for (int i = 0; i < (si ? 8 : 1); ++i)
            FormDriver::cuandoAbraModal([&vistos](FormDriver& v) {
                const QString t = static_cast<reports::CRXI*>(v.form())->visor()->document().plainText();
                const int p = t.indexOf("HOJA ");
                // Takes the word after "HOJA ", which is five characters long, up to the next
                // blank: "HOJA LOMIHOJA3" gives "LOMIHOJA3".
                vistos << t.mid(p + 5, t.indexOf(QRegularExpression("\\s"), p + 5) - p - 5);
                v.cierra();
            });
        d.enfoca("Imprimir");
        d.clic("Imprimir");
        // None left over means that no fewer viewers opened than expected; their order is checked
        // through the words collected.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        QStringList esperadas{"LOMIDO"};
        if (si)
            for (int i = 1; i <= 7; ++i)
                esperadas << QString("LOMIHOJA%1").arg(i);
        QCOMPARE(vistos, esperadas);
        QCOMPARE(cajas.count(), 1);
        QCOMPARE(cajas.calls().first().prompt, QString("¿Desea imprimir las Hojas de Fabricación?"));
        if (si) {
            QVERIFY(w->peticion().ArchivoInforme.endsWith("\\Modelos\\LomiHoja7.pcl"));
            QCOMPARE(w->peticion().Destino, 1);
        }
        QCOMPARE(procesos("EMISION DE PEDIDOS DE CLIENTE"), 1);
        // Another model asks nothing.
        lista->setCurrentRow(ficheros.indexOf("Normal.Pcl"));
        d.clic("File1");
        confirmaSerie(d, "A");
        const Impresion imp = imprime(d);
        QVERIFY(imp.modal);
        // Still one, the question of the first print, so the normal model added none.
        QCOMPARE(cajas.count(), 1);
        d.cierra();
    }
    // The quote window never asks, whatever the model's name.
    QFile::copy(emp.carpetaDatos() + "/Modelos/Normal.Pre", emp.carpetaDatos() + "/Modelos/lomido.pre");
    ScriptedMsgBox cajas;
    FormDriver e = abre("FEmiPre");
    confirmaSerie(e, "A");
    imprime(e);
    QCOMPARE(cajas.count(), 0);
    e.cierra();
}

// Opened from the order editor's "Listar", FEmiCli runs under "PEMICLI" and the editor's code
// is back after.
void TestListadosPedidos::listarDesdeElEditor()
{
    EmpresaPrueba emp;
    rellena(emp);
    ScriptedMsgBox cajas;
    db::sesion().ClientePasado.clear();
    FormDriver ed = abreVentana("FPedCli", "PPEDCLI", "PEDIDOS DE CLIENTE");
    ed.teclea("A");
    ed.pulsa(Qt::Key_Return);
    ed.teclea("C001");
    ed.pulsa(Qt::Key_Return);
    ed.pulsa(Qt::Key_Return);
    QString programa;
    QStringList buf;
    // The listing window is itself modal, so all the work on it happens in this callback,
    // including the nested modal viewer that imprime handles.
    FormDriver::cuandoAbraModal([&](FormDriver& v) {
        QCOMPARE(v.form()->objectName(), QString("FEmiCli"));
        // Read while the listing window is open, because the editor's code is back in the session
        // by the time the click returns.
        programa = db::sesion().ProgramaActivo;
        confirmaSerie(v, "A");
        const Impresion imp = imprime(v);
        QVERIFY(imp.modal);
        buf = buffer();
        v.cierra();
    });
    auto* barra = ed.control<forms::BarraHerramientas>("Toolbar1");
    QVERIFY2(barra->habilitado(barra->posicion("Listar")), qPrintable(cajas.transcript() + " foco " + ed.foco()));
    ed.pulsaBoton("Toolbar1", "Listar");
    // Without this check, a "Listar" that opened nothing would skip the assertions in the callback
    // unnoticed.
    QVERIFY2(FormDriver::accionesModalesPendientes() == 0, qPrintable(cajas.transcript() + " foco " + ed.foco()));
    QCOMPARE(programa, QString("PEMICLI"));
    QCOMPARE(buf, (QStringList{"C001/4", "C001/12", "O'B/9"}));
    QCOMPARE(db::sesion().ProgramaActivo, QString("PPEDCLI"));
    // The editor keeps its own registration while the one of the listing window has gone with it.
    QCOMPARE(procesos("PEDIDOS DE CLIENTE"), 1);
    QCOMPARE(procesos("EMISION DE PEDIDOS DE CLIENTE"), 0);
    ed.cierra();
    QCOMPARE(procesos("PEDIDOS DE CLIENTE"), 0);
}

// ---- the shipped reports ---------------------------------------------------------------------

// Each report rendered to PDF on the fixture: its rows are those of an independent query.
void TestListadosPedidos::informesEnPdf()
{
    EmpresaPrueba emp;
    rellena(emp);
    // Joins each header with its lines by type, document kind, series, customer and number. The
    // LEFT JOIN keeps lines whose article has no stock row, which the report must list too.
    const QString join = " FROM Cabece JOIN Histo ON HisTip = CabTip AND HisDef = CabDef AND HisSer = CabSer"
                         " AND HisPer = CabPer AND HisDoc2 = CabNum"
                         " LEFT JOIN Almacen ON AlmCod = HisAlm AND AlmArt = HisRef ";
    struct Caso {
        const char* ventana;
        int tipoLis, tipoOrd;
        const char* informe;
        // Its first column is looked for in the PDF text. Summarised reports carry no
        // descriptions, so their queries return the document number instead.
        QString sql;  // the descriptions the report must list
        QVariantList valores = {};
    };
    const Caso casos[] = {
        {"FLisPCli", 0, 0, "pensdesg",
         "SELECT HisDes" + join + "WHERE CabTip = 'C' AND CabDef = 'P' AND CabEst = 'P' AND CabSer = 'A'"},
        {"FLisPCli", 0, 1, "serartfd",
         "SELECT HisDes FROM Histo WHERE HisTip = 'C' AND HisDef = 'P' AND HisEst = 'P' AND HisSer = 'A'"},
        {"FPclCad", 0, -1, "pclcadd",
         "SELECT HisDes" + join + "WHERE CabTip = 'C' AND CabDef = 'P' AND CabEst = 'P' AND CabSer = 'A'"
         " AND CabPre < ?", {QDate(2025, 3, 20)}},
        {"FLisPPre", 1, 0, "penpresu",
         "SELECT CabNum" + join + "WHERE CabTip = 'C' AND CabDef = 'N' AND CabEst = 'P' AND CabSer = 'A'"},
        {"FLisPFor", 1, 2, "forfecar",
         "SELECT HisDoc2 FROM Histo WHERE HisTip = 'C' AND HisDef = 'E' AND HisEst = 'P' AND HisSer = 'A'"},
    };
    for (const Caso& k : casos) {
        ScriptedMsgBox cajas;
        FormDriver d = abre(k.ventana);
        confirmaSerie(d, "A");
        d.clic("TipoLis", k.tipoLis);
        if (k.tipoOrd >= 0)
            d.clic("TipoOrd", k.tipoOrd);
        const Impresion imp = imprime(d);
        QVERIFY(imp.abierto);
        const auto* w = static_cast<reports::ListadoPendientes*>(d.form());
        QVERIFY(w->peticion().ArchivoInforme.endsWith(QString(k.informe) + ".rpt"));
        const report::Document doc = reports::construyeInforme(w->peticion(), true);
        const QString pdf = pdftools::outputDir("sales") + "/" + k.informe + ".pdf";
        report::writePdf(doc, pdf);
        const QString texto = pdftools::text(pdf);
        QStringList esperados;
        // The query runs on the tables directly and does not use the report's formula, so a
        // mistake in the selection cannot hide in both sides.
        dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(k.sql, k.valores, dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            esperados << rs.value(0).toString().trimmed();
        // With an empty result the loop below would check nothing and the case would pass without
        // proving anything.
        QVERIFY(!esperados.isEmpty());
        // The query must return one row per record of the report, so its joins must not multiply
        // or drop lines.
        QCOMPARE(doc.recordCount, int(esperados.size()));
        for (const QString& e : esperados)
            QVERIFY2(texto.contains(e), qPrintable(QString(k.informe) + ": " + e + "\n" + texto));
        d.cierra();
        cierraVisores();
    }
    // Every shipped listing is a definition the engine reads.
    const QStringList nombres{"rliscli", "pensdesg", "serartfd", "serfecad", "serfamd", "pensresu", "serartfr",
                              "serfecar", "serfamr", "pclcadd", "pclcadr", "penpdesg", "preartfd", "prefecad",
                              "penpresu", "preartfr", "prefecar", "precadd", "precadr", "penfdesg", "forartfd",
                              "forfecad", "penfresu", "forartfr", "forfecar", "forcadd", "forcadr"};
    for (const QString& n : nombres) {
        const QString f = QString(APP_SOURCE_DIR) + "/data/Reports/" + n + ".rpt";
        QVERIFY2(QFile::exists(f), qPrintable(f));
        QProcess x;
        // Only parses the file: "--noout" prints no document and the exit code is 0 when the XML
        // is well formed. The tool has to be installed on the machine, or the wait below fails.
        x.start("xmllint", {"--noout", f});
        QVERIFY(x.waitForFinished(30000));
        QCOMPARE(x.exitCode(), 0);
    }
}

// Each window from its menu entry, under its option code, registered while open.
void TestListadosPedidos::desdeElMenu()
{
    // Starts the application as a user would, with sign-on and menu, instead of setting the
    // session by hand as abreVentana does.
    ArranquePrueba a;
    QVERIFY(a.instala());
    ScriptedMsgBox cajas;
    ArranquePrueba::firmaCon("VUDEDU", a.claveSupervisor);
    shell::fMenu* menu = a.arranca();
    QVERIFY(menu);
    // The windows are registered after the start here, so the menu is refreshed afterwards to work
    // out again which entries are available.
    reports::registraFormularios();
    sales::registraFormularios();
    menu->refrescaDisponibles();
    for (const VentanaMenu& e : kVentanas) {
        QVERIFY2(menu->accionMenu(e.entrada)->isEnabled(), e.entrada);
        menu->ejecutaEntrada(e.entrada);
        forms::FormBase* f = forms::formularioAbierto(e.nombre);
        QVERIFY2(f, e.nombre);
        QCOMPARE(f->windowTitle(), QString::fromUtf8(e.caption));
        // The menu itself must have set the option code, since nothing in this test writes it.
        QCOMPARE(db::sesion().ProgramaActivo, QString::fromLatin1(e.opcion));
        QCOMPARE(procesosEn(a, e.proceso), 1);
        // The window is unloaded and its events processed before counting, and before the next
        // entry, which may share the same process title.
        f->descargar();
        QCoreApplication::processEvents();
        QCOMPARE(procesosEn(a, e.proceso), 0);
    }
    menu->descargar();
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestListadosPedidos)
#include "test_listados_pedidos.moc"
