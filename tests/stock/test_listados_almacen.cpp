// The stock and price listings: what each hands to the viewer for its boxes and options (read
// back from the report request and run through the report engine against the company), the
// joint inventory's work rows (their figures, their lifetime, the hold that keeps two
// workstations apart) and the shipped reports, rendered and read back from their PDF.

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "db/Sesion.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/report/Definition.h"
#include "platform/vb/MsgBox.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"
#include "shell/Utilidades.h"
#include "stock/InventarioConjunto.h"
#include "stock/ListadosAlmacen.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

using stock::ListadoAlmacen;

namespace {

// Second code of article A1: datos stores it in ArtCod2, and cajas types it to see the box resolve
// it to A1.
const QString kEan = QStringLiteral("8412345678905");

// The map comes by value, so the keys can be added without touching the caller's. AlmSer becomes
// "N" only when the key is absent: a caller that passes it as an empty QVariant gets an empty
// field, which filasConjuntoPrimeraFila needs.
void almacen(EmpresaMotor& e, const QString& alm, const QString& art, QVariantMap m) {
    m.insert("AlmCod", alm);
    m.insert("AlmArt", art);
    if (!m.contains("AlmSer")) m.insert("AlmSer", "N");
    e.alta("Almacen", m);
}

// The row counts and sums expected by most tests are worked out from these rows, so a change here
// has to be followed through peticiones_data, filasConjunto_ and the other tests that call it. The
// session is pointed at the data folder in the source tree, where the .rpt files are read.
void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.CarpetaDatos = QStringLiteral(APP_SOURCE_DIR) + "/data";
    s.NombreEmpresa = "DISTRIBUCIONES NORTE, S.L.";
    // The highest warehouse code is the service store S1, so the default range '01' to 'S1' of
    // FLisAlm spans it, and its row is kept out by AlmSer, not by the range.
    for (const auto& [c, n] : {std::pair{"01", "CENTRAL"}, {"02", "NORTE"}, {"S1", "SERVICIOS"}})
        e.alta("NomAlm", {{"NAlmCod", c}, {"NAlmNom", n}});
    for (const auto& [c, n] : {std::pair{"F1", "TORNILLERIA"}, {"F2", "FERRETERIA"}})
        e.alta("Familias", {{"FamCod", c}, {"FamNom", n}});
    e.alta("Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}, {"ArtFam", "F1"}, {"ArtCod2", kEan}});
    // With an empty family this article lies inside the family range '' to 'F2' but outside 'F1'
    // to 'F2'. That is why the same listing expects 3 rows in one case and 2 in the other.
    e.alta("Articulo", {{"ArtCod", "A3"}, {"ArtNom", "CLAVO"}});  // no family
    // The quote in the code has to survive the selection formulas, the SQL and the key lookups.
    e.alta("Articulo", {{"ArtCod", "O'B"}, {"ArtNom", "ARANDELA"}, {"ArtFam", "F2"}});
    e.alta("Articulo", {{"ArtCod", "S1"}, {"ArtNom", "PORTES"}, {"ArtFam", "F2"}});
    // Below its minimum (10 against 12). The monthly figures AlmPS1 and AlmUS1 are not 0, so a
    // joint row that copied them would show.
    almacen(e, "01", "A1", {{"AlmSAct", 10.0}, {"AlmPreM", 2.0}, {"AlmPreU", 1.5}, {"AlmPreV", 3.0}, {"AlmSMin", 12.0}, {"AlmUbi", "P1"}, {"AlmPS1", 50.0}, {"AlmUS1", 5.0}});
    // Together with the row of warehouse 01 this gives a joint stock of 10 + 30 = 40 and a value
    // of 10 x 2 + 30 x 4 = 140.
    almacen(e, "02", "A1", {{"AlmSAct", 30.0}, {"AlmPreM", 4.0}, {"AlmPreU", 2.5}, {"AlmPreV", 6.0}});
    // Negative stock, so it is below its minimum of 2, and it cancels the +3 of warehouse 02 to
    // give a joint total of 0.
    almacen(e, "01", "A3", {{"AlmSAct", -3.0}, {"AlmPreM", 1.0}, {"AlmPreU", 1.0}, {"AlmSMin", 2.0}});
    almacen(e, "02", "A3", {{"AlmSAct", 3.0}, {"AlmPreM", 1.0}, {"AlmPreU", 3.0}});
    // The only row of warehouse 01 with a minimum of 0. It is never below minimum (5 < 0 is
    // false), yet it is the one row the "a cero" option must find.
    almacen(e, "01", "O'B", {{"AlmSAct", 5.0}, {"AlmPreM", 0.5}, {"AlmPreV", 0.9}, {"AlmSMin", 0.0}});
    almacen(e, "S1", "S1", {{"AlmSer", "S"}, {"AlmSAct", 0.0}, {"AlmPreV", 25.0}});
    // A count being typed in the regularisation work warehouse: never part of the joint stock.
    almacen(e, "@REGUL", "A1", {{"AlmSAct", 999.0}, {"AlmPreM", 9.0}});
    e.alta("NomTar", {{"NTarCod", "T1"}, {"NTarNom", "MAYORISTAS"}});
    e.alta("NomTar", {{"NTarCod", "T2"}, {"NTarNom", "MINORISTAS"}});
    // One price per tariff, with articles of different families: limiting FLisTar to T1 leaves
    // exactly one row.
    e.alta("Tarifas", {{"TarCod", "T1"}, {"TarRef", "A1"}, {"TarPre", 5.5}});
    e.alta("Tarifas", {{"TarCod", "T2"}, {"TarRef", "O'B"}, {"TarPre", 1.25}});
    for (const auto& [c, n] : {std::pair{"C1", "CLIENTE UNO"}, {"C2", "CLIENTE DOS"}})
        e.alta("Clientes", {{"CliCod", c}, {"CliNom", n}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    e.alta("TarifasE", {{"TarETip", "C"}, {"TarECod", "C1"}, {"TarERef", "A1"}, {"TarEPre", 4.0}});
    e.alta("TarifasE", {{"TarETip", "C"}, {"TarECod", "C2"}, {"TarERef", "O'B"}, {"TarEPre", 0.8}});
}

// Unloads each viewer still among the top level windows. The events are then run so that whatever
// the unloading queued is dealt with before the test goes on.
void cierraVisores() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w)) v->descargar();
    QCoreApplication::processEvents();
}

// An unchecked cast: valid only for a driver opened on one of the stock listing windows.
ListadoAlmacen* listado(FormDriver& d) { return static_cast<ListadoAlmacen*>(d.form()); }

// Prints as the button does; a modal viewer is closed as soon as it has loaded.
void imprime(FormDriver& d) {
    // The closing action must be queued before the click, because a modal viewer keeps control
    // inside the click and nothing after it would run. If no modal window opens, the action stays
    // pending, which peticiones checks.
    if (listado(d)->visorModal())
        FormDriver::cuandoAbraModal([](FormDriver& v) { v.form()->descargar(); });
    d.clic("Imprimir");
    // Viewers that are not modal are still open when the click returns and are closed here. The
    // request can still be read from the listing window afterwards.
    cierraVisores();
}

// Only the file name, so the expected values do not depend on where the source tree lies.
QString informe(const reports::PeticionInforme& p) { return QFileInfo(p.ArchivoInforme).fileName(); }

// Sort fields in their order, without the empty slots, so a request with no sort field compares
// equal to an empty list.
QStringList orden(const reports::PeticionInforme& p) {
    QStringList o;
    for (const QString& c : p.CamposOrden)
        if (!c.isEmpty()) o << c;
    return o;
}

// Runs the request through the report engine without writing a PDF. The company of the test must
// still be there, since the rows are read from it.
int registros(const reports::PeticionInforme& p) { return reports::construyeInforme(p, true).recordCount; }

// Reads the first column of the first row without testing for eof, so the query must return a row,
// as a COUNT(*) does.
int cuenta(const QString& sql, const QVariantList& params = {}) {
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, params, dao::RecordsetType::Snapshot);
    return rs.value(0).toInt();
}

// Joint inventory rows live in the same table as the real stock, under the warehouse code
// '@CONJU'.
int filasConjunto() { return cuenta("SELECT COUNT(*) FROM Almacen WHERE AlmCod = '@CONJU'"); }

// Applies "Caja=texto" (typed, then Enter), "Nombre:i" (ticks option i), "!Nombre:i" (unticks).
void aplica(FormDriver& d, const QStringList& acciones) {
    for (const QString& a : acciones) {
        // The equals sign is looked for first, so a typed text may hold a colon.
        if (a.contains(u'=')) {
            // Everything after the first '=' is the text, further '=' included: "Articulo1=O'B"
            // types O'B in Articulo1.
            d.escribe(a.section(u'=', 0, 0), a.section(u'=', 1));
            // Enter is what makes the window take the code and look it up, as cajas shows; typing
            // alone would leave the box unresolved.
            d.pulsa(Qt::Key_Return);
        } else {
            // "!Check1:0" gives the name "Check1", index 0 and the value false. "Option4" has no
            // colon, so its index is -1, meaning a control that is not part of an array.
            const bool quita = a.startsWith(u'!');
            const QString n = quita ? a.mid(1) : a;
            const int i = n.contains(u':') ? n.section(u':', 1).toInt() : -1;
            d.form()->setMarcado(n.section(u':', 0, 0), !quita, i);
        }
    }
}

// The first words of the lines of a PDF that are one of `codigos`, in their order.
QStringList codigosPdf(const QString& pdf, const QStringList& codigos) {
    QStringList out;
    for (const QString& linea : pdftools::text(pdf).split(u'\n')) {
        // Runs of blanks between the columns are reduced to one, so the words can be counted.
        const QStringList palabras = linea.simplified().split(u' ');
        // A code may come first or after one other column. A match further along the line is not
        // taken, and the break counts a line once at most.
        for (const QString& w : palabras.mid(0, 2))
            if (codigos.contains(w)) {
                out << w;
                break;
            }
    }
    return out;
}

// Writes the PDF and a picture of its first page next to it, and returns the path of the PDF. The
// name alone decides the file: filasConjunto_ and the InvCon2 case of informes both write
// InvCon2.pdf.
QString pdfDe(const reports::PeticionInforme& p, const QString& nombre) {
    const report::Document doc = reports::construyeInforme(p, true);
    const QString fichero = pdftools::outputDir("stock") + u'/' + nombre + ".pdf";
    report::writePdf(doc, fichero);
    pdftools::png(fichero, 1, pdftools::outputDir("stock") + u'/' + nombre);
    return fichero;
}

// First column of every row as text, in the order of the query; an empty list when there are no
// rows.
QStringList columna(const QString& sql) {
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, {}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) out << rs.value(0).toString();
    return out;
}

}  // namespace

// QtTest runs the private slots in the order they are declared and calls a test with a _data slot
// once per row. Each test that needs a company builds its own EmpresaMotor, so no test depends on
// rows left by another.
class TestListadosAlmacen : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. They open the windows by name, so the listings and the viewer
    // have to be registered by then.
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        reports::registraFormularios();
        stock::registraListados();
    }
    // Runs after every test and every data row, also after a failed check, which leaves the test
    // function at once. A viewer left open that way does not reach the next case.
    void cleanup() { cierraVisores(); }

    // Boxes and options in; selection, formulas, sort fields, report and viewer out; then the
    // selection run by the report engine against the fixture.
    void peticiones_data() {
        // Names and types must match the QFETCH lines of peticiones, and each row must give its
        // values in this order.
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QStringList>("acciones");
        QTest::addColumn<QString>("rpt");
        QTest::addColumn<QString>("seleccion");
        QTest::addColumn<QStringList>("sort");
        QTest::addColumn<QString>("formulas");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<int>("filas");

        // What the window asks for when nothing is typed: the first warehouse as both ends,
        // families from empty to the last one, and the whole range of articles. In warehouse 01
        // that selects A1, A3 and O'B.
        const QString inven = "{Almacen.AlmCod} in '01' to '01' and {Articulo.ArtFam} in '' to 'F2' and "
                              "{Almacen.AlmArt} in 'A1' to 'S1'";
        QTest::newRow("FInven") << "FInven" << QStringList{} << "Inven2.rpt" << inven
                                << QStringList{"+{Articulo.ArtCod}"} << "Cotizacion='1'" << false << 3;
        // Ordering by family needs a first family typed, which drops A3: 2 rows instead of 3. The
        // request also changes report and puts the family before the article in the sort.
        QTest::newRow("FInven familias") << "FInven" << QStringList{"Check1:0", "Familia1=F1"} << "Inven1.rpt"
                                         << QString(inven).replace("in '' to 'F2'", "in 'F1' to 'F2'")
                                         << QStringList{"+{Articulo.ArtFam}", "+{Articulo.ArtCod}"}
                                         << "Cotizacion='1'" << false << 2;
        // Alphabetical order keeps the report and changes only the sort field.
        QTest::newRow("FInven alfabetico") << "FInven" << QStringList{"Option1:1"} << "Inven2.rpt"
                                           << inven
                                           << QStringList{"+{Articulo.ArtNom}"} << "Cotizacion='1'" << false << 3;
        // Here the warehouse is fixed to the work rows. The 3 rows exist only because printing
        // rebuilt them, as the fixture inserts none.
        QTest::newRow("FInvCon") << "FInvCon" << QStringList{} << "InvCon2.rpt"
                                 << "{Articulo.ArtFam} in '' to 'F2' and {Almacen.AlmArt} in 'A1' to 'S1' and "
                                    "{Almacen.AlmCod} = '@CONJU'"
                                 << QStringList{"+{Articulo.ArtCod}"} << "Cotizacion='1'" << false << 3;
        const QString bajo = "{Almacen.AlmCod} in '01' to '01' and {Articulo.ArtFam} in '' to 'F2' and "
                             "{Almacen.AlmArt} in 'A1' to 'S1'";
        // A1 (10 < 12) and A3 (-3 < 2) qualify and O'B (5 < 0) does not. The blank at the end
        // belongs to the expected text, since the selection is compared whole.
        QTest::newRow("FBajomin") << "FBajomin" << QStringList{} << "Bajomin.rpt"
                                  << bajo + " and {Almacen.AlmSAct} < {Almacen.AlmSMin} "
                                  << QStringList{"+{Almacen.AlmArt}"} << "" << true << 2;
        // The minimum of 0 takes the place of the comparison with the stock, so only O'B remains.
        QTest::newRow("FBajomin a cero") << "FBajomin" << QStringList{"Check1:1"} << "Bajomin.rpt"
                                         << bajo + " and {Almacen.AlmSMin} = 0 "
                                         << QStringList{"+{Almacen.AlmArt}"} << "" << true << 1;
        // The family range removes A3 and the comparison removes O'B, which leaves A1.
        QTest::newRow("FBajomin familias alfa") << "FBajomin" << QStringList{"Check1:0", "Familia1=F1", "Option1:1"}
                                                << "Bajomin2.rpt"
                                                << QString(bajo).replace("'' to 'F2'", "'F1' to 'F2'")
                                                       + " and {Almacen.AlmSAct} < {Almacen.AlmSMin} "
                                                << QStringList{"+{Articulo.ArtFam}", "+{Articulo.ArtNom}"} << ""
                                                << true << 1;
        // This window opens with the family order ticked and Option2 at 3, so the first family is
        // all that has to be typed. In the three FPrecios cases the report number is the start of
        // a run of four plus the Option2 index: 1 + 3 = 4 by family, 13 + 2 = 15 alphabetically, 5
        // + 0 = 5 in the plain order.
        QTest::newRow("FPrecios familias") << "FPrecios" << QStringList{"Familia1=F1"} << "Precio4.rpt" << QString(bajo).replace("'' to 'F2'", "'F1' to 'F2'")
                                           << QStringList{} << "" << false << 2;
        // The family order has to be unticked first; left on with an empty first family, the print
        // would stop at the message that cajas checks.
        QTest::newRow("FPrecios alfabetico venta") << "FPrecios" << QStringList{"!Check1:0", "Option1:1", "Option2:2"}
                                                   << "Precio15.rpt" << bajo << QStringList{} << "" << false << 3;
        QTest::newRow("FPrecios medio") << "FPrecios" << QStringList{"!Check1:0", "Option2:0"} << "Precio5.rpt"
                                        << bajo << QStringList{} << "" << false << 3;
        // No sort field is sent, here as in FPrecios: the order comes from the report definition,
        // and the AlmVen3 and Precio1 cases of informes check it.
        QTest::newRow("FAlmVen") << "FAlmVen" << QStringList{} << "AlmVen3.rpt" << bajo << QStringList{} << ""
                                 << false << 3;
        QTest::newRow("FAlmVen familias unidades")
            << "FAlmVen" << QStringList{"Check1:0", "Familia1=F1", "Option1:0"} << "AlmVenF1.rpt"
            << QString(bajo).replace("'' to 'F2'", "'F1' to 'F2'") << QStringList{} << "" << false << 2;
        QTest::newRow("FAlmVen importes") << "FAlmVen" << QStringList{"Option1:1"} << "AlmVen2.rpt" << bajo
                                          << QStringList{} << "" << false << 3;
        // Five rows: A1 and A3 in warehouses 01 and 02, and O'B in 01. By plain character codes
        // '@' falls between the digits and 'S', so the count also needs a comparison that places
        // '@REGUL' outside '01' to 'S1'.
        const QString lisAlm = "{Almacen.AlmCod} in '01' to 'S1' and {Almacen.AlmArt} in 'A1' to 'S1' and "
                               "{Articulo.ArtFam} in '' to 'F2' and {Almacen.AlmSer} = 'N'";
        QTest::newRow("FLisAlm") << "FLisAlm" << QStringList{} << "LisAlmP.rpt" << lisAlm
                                 << QStringList{"+{Almacen.AlmCod}", "+{Almacen.AlmArt}"} << "ImprimeDes='N'" << true << 5;
        // Option4 changes the report, while ImprimeDes changes only the formula handed to it.
        QTest::newRow("FLisAlm stock descripcion") << "FLisAlm" << QStringList{"Option4", "ImprimeDes"} << "LisAlmS.rpt"
                                                   << lisAlm << QStringList{"+{Almacen.AlmCod}", "+{Almacen.AlmArt}"}
                                                   << "ImprimeDes='S'" << true << 5;
        // Option5 chooses the valuation report and Option2 the order by name within each
        // warehouse.
        QTest::newRow("FLisAlm valoracion alfa") << "FLisAlm" << QStringList{"Option5", "Option2"} << "LisAlmV.rpt"
                                                 << lisAlm << QStringList{"+{Almacen.AlmCod}", "+{Articulo.ArtNom}"}
                                                 << "ImprimeDes='N'" << true << 5;
        // A code with a quote lists its own rows and no other.
        QTest::newRow("FLisAlm O'B") << "FLisAlm" << QStringList{"Articulo1=O'B", "Articulo2=O'B"} << "LisAlmP.rpt"
                                     << QString(lisAlm).replace("'A1' to 'S1'", "'O''B' to 'O''B'")
                                     << QStringList{"+{Almacen.AlmCod}", "+{Almacen.AlmArt}"} << "ImprimeDes='N'"
                                     << true << 1;
        // A range typed backwards goes to the report as it stands and selects nothing.
        QTest::newRow("FLisAlm invertido") << "FLisAlm" << QStringList{"Articulo1=S1", "Articulo2=A1"} << "LisAlmP.rpt"
                                           << QString(lisAlm).replace("'A1' to 'S1'", "'S1' to 'A1'")
                                           << QStringList{"+{Almacen.AlmCod}", "+{Almacen.AlmArt}"}
                                           << "ImprimeDes='N'" << true << 0;
        // Same selection as FLisAlm with the service mark turned round, so only the S1 row of
        // warehouse S1 is left.
        QTest::newRow("FLisServ") << "FLisServ" << QStringList{} << "LisSerV.rpt"
                                  << QString(lisAlm).replace("AlmSer} = 'N'", "AlmSer} = 'S'")
                                  << QStringList{"+{Almacen.AlmCod}", "+{Almacen.AlmArt}"} << "ImprimeDes='N'" << true << 1;
        // Unlike the stock listings, the first family is filled in at opening ('F1'), so articles
        // without a family stay out.
        QTest::newRow("FLisTar") << "FLisTar" << QStringList{} << "LisTar.rpt"
                                 << "{Tarifas.TarCod} in 'T1' to 'T2' and {Articulo.ArtFam} in 'F1' to 'F2' and "
                                    "{Tarifas.TarRef} in 'A1' to 'S1'"
                                 << QStringList{"+{Tarifas.TarCod}", "+{Tarifas.TarRef}"} << "" << true << 2;
        QTest::newRow("FLisTar alfa") << "FLisTar" << QStringList{"Option2", "Tarifa2=T1"} << "LisTar.rpt"
                                      << "{Tarifas.TarCod} in 'T1' to 'T1' and {Articulo.ArtFam} in 'F1' to 'F2' and "
                                         "{Tarifas.TarRef} in 'A1' to 'S1'"
                                      << QStringList{"+{Tarifas.TarCod}", "+{Articulo.ArtNom}"} << "" << true << 1;
        QTest::newRow("FLisTarE") << "FLisTarE" << QStringList{} << "LisTarE.rpt"
                                  << "{TarifasE.TarECod} in 'C1' to 'C2' and {TarifasE.TarERef} in 'A1' to 'S1'"
                                  << QStringList{"+{TarifasE.TarECod}", "+{TarifasE.TarERef}"} << "" << true << 2;
    }
    void peticiones() {
        QFETCH(QString, ventana);
        QFETCH(QStringList, acciones);
        QFETCH(QString, rpt);
        QFETCH(QString, seleccion);
        QFETCH(QStringList, sort);
        QFETCH(QString, formulas);
        QFETCH(bool, modal);
        QFETCH(int, filas);
        EmpresaMotor e;
        datos(e);
        // In place before the window opens, so a message shown at any point is counted and none
        // waits for a user.
        ScriptedMsgBox cajas;
        FormDriver d = FormDriver::abre(ventana);
        aplica(d, acciones);
        // Checked before printing because imprime itself branches on visorModal.
        QCOMPARE(listado(d)->visorModal(), modal);
        imprime(d);
        // A pending action would mean that the listing called its viewer modal and no modal window
        // came up.
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        const auto& p = listado(d)->peticion();
        QCOMPARE(informe(p), rpt);
        QCOMPARE(p.FormulaSeleccion, seleccion);
        QCOMPARE(orden(p), sort);
        // The formulas are joined as name=value, so one comparison covers names, values and the
        // absence of any other formula.
        QStringList fs;
        for (const auto& [n, v] : p.Formulas) fs << n + u'=' + v;
        QCOMPARE(fs.join(u';'), formulas);
        QVERIFY2(cajas.count() == 0, qPrintable(cajas.transcript()));
        // The text of the selection being right is not enough: the engine has to find the expected
        // rows with it in the fixture.
        QCOMPARE(registros(p), filas);
        d.form()->descargar();
    }

    // What the boxes take at opening, a second code resolved, the family message.
    void cajas() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        {
            FormDriver d = FormDriver::abre("FInven");
            QCOMPARE(d.foco(), QString("Almacen1"));
            QCOMPARE(d.texto("NomAlm1"), QString("CENTRAL"));
            // The first family opens empty and not at F1, which keeps articles without a family in
            // the listing.
            QCOMPARE(d.texto("Familia1"), QString());
            QCOMPARE(d.texto("Familia2"), QString("F2"));
            // The second (EAN-13) code of an article shows the article's own code.
            d.escribe("Articulo1", kEan);
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Articulo1"), QString("A1"));
            QCOMPARE(d.texto("NomArt1"), QString("TORNILLO"));
            QCOMPARE(d.foco(), QString("Articulo2"));
            // An article not found empties its box, which keeps the focus; a family not found
            // empties box and name and lets the focus go on.
            d.escribe("Articulo2", "NADA");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Articulo2"), QString());
            QCOMPARE(d.foco(), QString("Articulo2"));
            d.escribe("Familia2", "NADA");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Familia2"), QString());
            QCOMPARE(d.texto("NomFam2"), QString());
            QVERIFY(d.foco() != QString("Familia2"));
            d.captura(pdftools::outputDir("stock") + "/FInven.png");
            d.form()->descargar();
        }
        {
            // The price listing is ordered by family at opening with the from family empty: a
            // print at once shows the family message and prints nothing.
            FormDriver d = FormDriver::abre("FPrecios");
            QVERIFY(d.marcado("Check1", 0));
            QVERIFY(d.marcado("Option2", 3));
            // The button is clicked directly because imprime would close the viewers afterwards,
            // and a viewer opened by mistake would no longer be seen by the check below.
            d.clic("Imprimir");
            QVERIFY(cajas.contains(stock::kMensajeOrdenFamilias));
            QCOMPARE(cajas.beeps(), 1);
            // A viewer may exist as long as it is hidden; a visible one fails.
            for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<reports::CRXI*>(w) || !w->isVisible());
            d.captura(pdftools::outputDir("stock") + "/FPrecios.png");
            d.form()->descargar();
        }
        // The remaining windows are opened and captured, and the box that takes the focus is
        // checked for three of them.
        for (const char* v : {"FInvCon", "FBajomin", "FAlmVen", "FLisAlm", "FLisServ", "FLisTar", "FLisTarE"}) {
            FormDriver d = FormDriver::abre(v);
            d.captura(pdftools::outputDir("stock") + u'/' + v + ".png");
            if (QString(v) == "FLisTar") QCOMPARE(d.foco(), QString("Tarifa1"));
            if (QString(v) == "FLisTarE") QCOMPARE(d.foco(), QString("Cliente1"));
            if (QString(v) == "FInvCon") QCOMPARE(d.foco(), QString("Articulo1"));
            d.form()->descargar();
        }
    }

    // The work rows: sums, the weighted cost, service stores and work warehouses left out.
    void filasConjunto_() {
        EmpresaMotor e;
        datos(e);
        // Rows of an earlier print that are no longer true go first.
        almacen(e, "@CONJU", "VIEJO", {{"AlmSAct", 1.0}});
        // Declared outside the try so that it can be checked after it.
        stock::ResultadoConjunto r;
        try {
            r = stock::ReconstruyeConjunto(db::sesion().dbEmpresa);
        } catch (const dao::DaoError& x) {
            // The description of the database error goes to the test log; QFAIL then leaves the
            // test.
            QFAIL(qPrintable(x.description()));
        }
        // A1, A3 and O'B. S1 has only a service row, and VIEJO was only a left-over work row.
        QCOMPARE(r.articulos, 3);
        // 10 + 30. The 999 of '@REGUL' would show here if work warehouses were added in.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmSAct"), 40.0);
        // In a work row AlmPreV holds the value of the stock, not a sale price: 10 x 2 + 30 x 4 =
        // 140. The sale prices 3 and 6 play no part.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmPreV"), 140.0);
        // Weighted by quantity: 140 / 40 = 3.5, where a plain mean of 2 and 4 would give 3.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmPreM"), 3.5);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmPreU"), 2.0);  // mean of 1.5 and 2.5
        // The other fields from the lowest warehouse; the monthly blocks at 0.
        const QVariantList a1 = e.fila("Almacen", "AlmCodKey", {"@CONJU", "A1"});
        // Fields are read by position, so these numbers follow the field order of the Almacen
        // table.
        QCOMPARE(a1.at(3).toString(), QString("P1"));  // AlmUbi
        QCOMPARE(a1.at(8).toDouble(), 12.0);           // AlmSMin
        // The source row has 50 and 5 in two of these columns, so zeros show that the monthly
        // figures are cleared and not copied.
        for (int i = 18; i < a1.size(); ++i) QCOMPARE(a1.at(i).toDouble(), 0.0);
        // -3 and +3: a total of 0 gives cost 0.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A3"}, "AlmSAct"), 0.0);
        // The value is also 0 (-3 x 1 + 3 x 1), so the mean cost would be 0 / 0; the rebuild has
        // to give 0 instead.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A3"}, "AlmPreM"), 0.0);
        // A single row keeps its own cost.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "O'B"}, "AlmPreM"), 0.5);
        // Neither the service article nor the old work row may have a row after the rebuild.
        QVERIFY(e.fila("Almacen", "AlmCodKey", {"@CONJU", "S1"}).isEmpty());
        QVERIFY(e.fila("Almacen", "AlmCodKey", {"@CONJU", "VIEJO"}).isEmpty());
        // A second rebuild gives the same set, not twice as much.
        stock::ReconstruyeConjunto(db::sesion().dbEmpresa);
        // This calls the free function at the top. The test carries a trailing underscore in its
        // name because a member called filasConjunto would hide that function inside the class.
        QCOMPARE(filasConjunto(), 3);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmSAct"), 40.0);

        // The report reads only the work rows, valued as the rows say.
        reports::PeticionInforme p;
        // The request is filled in by hand with the selection that FInvCon sends, so the report is
        // tested without the window.
        p.ArchivoInforme = db::sesion().CarpetaDatos + "/Reports/InvCon2.rpt";
        p.ArchivoDatos = db::sesion().RutaBaseEmpresa;
        p.FormulaSeleccion = "{Articulo.ArtFam} in '' to 'F2' and {Almacen.AlmArt} in 'A1' to 'S1' and {Almacen.AlmCod} = '@CONJU'";
        p.CamposOrden[0] = "+{Articulo.ArtCod}";
        const QString texto = pdftools::text(pdfDe(p, "InvCon2"));
        QVERIFY2(texto.contains("140,00") && texto.contains("3,50") && texto.contains("40,00"), qPrintable(texto));
        // 999 is the quantity of the '@REGUL' row, which must not reach the paper.
        QVERIFY(!texto.contains("999"));
    }

    // Empty amounts count as 0 in the sums and the mean; a single row keeps its empty cost.
    void filasConjuntoSinImportes() {
        EmpresaMotor e;
        datos(e);
        // An empty QVariant stores an empty field, which is not the same as a 0.
        almacen(e, "01", "N1", {{"AlmSAct", QVariant()}, {"AlmPreM", QVariant()}, {"AlmPreU", QVariant()}, {"AlmUbi", "P7"}});
        almacen(e, "02", "N1", {{"AlmSAct", 4.0}, {"AlmPreM", 2.5}, {"AlmPreU", 3.0}, {"AlmUbi", "P8"}});
        almacen(e, "01", "N2", {{"AlmSAct", QVariant()}, {"AlmPreM", QVariant()}, {"AlmPreU", QVariant()}});
        // The three articles of datos plus N1 and N2. These two have no record in Articulo, so the
        // rebuild works from the stock rows alone.
        QCOMPARE(stock::ReconstruyeConjunto(db::sesion().dbEmpresa).articulos, 5);
        // AlmUbi 3, AlmSAct 9, AlmPreM 14, AlmPreV 15, AlmPreU 16.
        const QVariantList n1 = e.fila("Almacen", "AlmCodKey", {"@CONJU", "N1"});
        const QVariantList n2 = e.fila("Almacen", "AlmCodKey", {"@CONJU", "N2"});
        QVERIFY(!n1.isEmpty() && !n2.isEmpty());
        QCOMPARE(n1.at(9).toDouble(), 4.0);
        // 0 x 0 + 4 x 2.5 = 10, and divided by the stock of 4 this gives the mean cost of 2.5
        // checked next.
        QCOMPARE(n1.at(15).toDouble(), 10.0);
        QCOMPARE(n1.at(14).toDouble(), 2.5);
        // The row with an empty price still counts in the divisor: (0 + 3) / 2 = 1.5, not 3.
        QCOMPARE(n1.at(16).toDouble(), 1.5);
        // The lowest warehouse gives the location even though its amounts are empty.
        QCOMPARE(n1.at(3).toString(), QString("P7"));
        QCOMPARE(n2.at(9).toDouble(), 0.0);
        QCOMPARE(n2.at(15).toDouble(), 0.0);
        // With a single row the cost is carried over as it is, so it stays empty and does not
        // become 0.
        QVERIFY(n2.at(14).isNull());
        QCOMPARE(n2.at(16).toDouble(), 0.0);
        // The rows already there as before.
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmSAct"), 40.0);
        QCOMPARE(e.campo("Almacen", "AlmCodKey", {"@CONJU", "A1"}, "AlmPreM"), 3.5);
    }

    // Each work row takes its fields from its article's first goods row in warehouse order,
    // wherever that row lies: the lowest warehouse may lack the article, hold only a service
    // or work row, or spell the code in other capitals or with trailing blanks.
    void filasConjuntoPrimeraFila() {
        // datos is not called, so the table holds only the rows below and the totals can be
        // checked exactly.
        EmpresaMotor e;
        // Fills the fixed columns with values that are mostly not 0 and lets each row override
        // some. A column that was dropped or taken from the wrong row then differs from its
        // source.
        const auto fijas = [](const QVariantMap& m) {
            QVariantMap r{{"AlmSer", "N"}, {"AlmUbi", "U"}, {"AlmCon", 1}, {"AlmBen", 10.0},
                          {"AlmSIni", 1.0}, {"AlmSMax", 50.0}, {"AlmSMin", 2.0}, {"AlmSAct", 1.0},
                          {"AlmSPenR", 0.5}, {"AlmSPenS", 0.25}, {"AlmSRes", 3.0}, {"AlmSReg", 4.0},
                          {"AlmPreM", 2.0}, {"AlmPreV", 7.0}, {"AlmPreU", 1.0}, {"AlmIva", 0}};
            // Inserting a key already in the map replaces its value, so the caller's values win
            // over the defaults.
            for (auto i = m.begin(); i != m.end(); ++i) r.insert(i.key(), i.value());
            return r;
        };
        // The article is missing from warehouses 01 and 02, so its first row is found in 03. The
        // location, the minimum and AlmIva differ from those of 05.
        almacen(e, "03", "B1", fijas({{"AlmUbi", "B-03"}, {"AlmSMin", 6.0}, {"AlmIva", 1}}));
        almacen(e, "05", "B1", fijas({{"AlmUbi", "B-05"}, {"AlmSAct", 4.0}}));
        almacen(e, "01", "B2", fijas({{"AlmSer", "S"}, {"AlmUbi", "SERV"}}));  // a service store
        almacen(e, "@REGUL", "B2", fijas({{"AlmUbi", "REG"}}));
        // Inserted before the row of warehouse 02, so taking the first row inserted instead of the
        // lowest warehouse would be caught by the empty fields and the 9.
        almacen(e, "04", "B2", fijas({{"AlmUbi", QVariant()}, {"AlmCon", QVariant()}, {"AlmSPenR", 9.0}}));
        // An empty AlmSer counts as goods: this row leads B2 and enters its stock of 1 + 1 = 2.
        almacen(e, "02", "B2", fijas({{"AlmSer", QVariant()}, {"AlmUbi", "B2-02"}, {"AlmBen", 33.0}}));
        // Three spellings of one article, which must end in a single work row.
        almacen(e, "02", "b3", fijas({{"AlmUbi", "b3-02"}, {"AlmSAct", 2.0}, {"AlmPreM", 3.0}}));
        almacen(e, "01", "B3 ", fijas({{"AlmUbi", "B3-01"}, {"AlmSAct", 6.0}, {"AlmPreM", 1.0}}));
        almacen(e, "06", "B3", fijas({{"AlmUbi", "B3-06"}, {"AlmSAct", 0.0}, {"AlmPreU", 4.0}}));
        QCOMPARE(stock::ReconstruyeConjunto(db::sesion().dbEmpresa).articulos, 3);

        struct Caso {
            const char* articulo;  // the work row's code
            const char* primera;   // warehouse and code of its first goods row
            const char* codigo;
            double stock, valor, medio, ultimo;
        };
        // B1: stock 1 + 4 = 5 and value 1 x 2 + 4 x 2 = 10. The three b3 rows give 2 + 6 + 0 = 8
        // in stock, 2 x 3 + 6 x 1 + 0 x 2 = 12 in value, 12 / 8 = 1.5 as mean cost and (1 + 1 + 4)
        // / 3 = 2 as last price.
        const Caso casos[] = {
            {"B1", "03", "B1", 5.0, 10.0, 2.0, 1.0},
            {"B2", "02", "B2", 2.0, 4.0, 2.0, 1.0},
            // "b3" and "B3" sort together by warehouse, "B3 " after them: the lowest one leads.
            {"b3", "02", "b3", 8.0, 12.0, 1.5, 2.0},
        };
        // No row may exist beyond the cases listed, so a spelling that got its own work row fails
        // here.
        QCOMPARE(filasConjunto(), int(std::size(casos)));
        for (const Caso& k : casos) {
            const QVariantList fila = e.fila("Almacen", "AlmCodKey", {"@CONJU", k.articulo});
            // The source is read with its own warehouse and spelling, so the comparison is against
            // stored values and not a copy of the fixture.
            const QVariantList fuente = e.fila("Almacen", "AlmCodKey", {k.primera, k.codigo});
            QVERIFY2(!fila.isEmpty() && !fuente.isEmpty(), k.articulo);
            QCOMPARE(fila.at(0).toString(), QString("@CONJU"));
            // AlmSAct 9, AlmPreM 14, AlmPreV 15, AlmPreU 16 are the sums; the rest as the source.
            for (int i = 1; i < 18; ++i) {
                if (i == 9 || i == 14 || i == 15 || i == 16) continue;
                // Two empty fields count as equal, whatever types the two variants carry. B2 needs
                // this, because its source has an empty AlmSer.
                QVERIFY2(fila.at(i) == fuente.at(i) ||
                             (fila.at(i).isNull() && fuente.at(i).isNull()),
                         qPrintable(QString("%1, columna %2: %3 / %4")
                                        .arg(k.articulo)
                                        .arg(i)
                                        .arg(fila.at(i).toString(), fuente.at(i).toString())));
            }
            QCOMPARE(fila.at(9).toDouble(), k.stock);
            QCOMPARE(fila.at(15).toDouble(), k.valor);
            QCOMPARE(fila.at(14).toDouble(), k.medio);
            QCOMPARE(fila.at(16).toDouble(), k.ultimo);
            for (int i = 18; i < fila.size(); ++i) QCOMPARE(fila.at(i).toDouble(), 0.0);
        }
    }

    // Every way out of the window leaves no work row; a print rebuilds them.
    void salidas() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        // The three ways out are Escape in a box, button 8 of the toolbar and closing the window
        // itself.
        for (int manera = 0; manera < 3; ++manera) {
            FormDriver d = FormDriver::abre("FInvCon");
            imprime(d);
            // The rows outlive the viewer, which imprime has already closed, and stay for as long
            // as the window is open. Running the request again still finds them.
            QCOMPARE(filasConjunto(), 3);
            QCOMPARE(registros(listado(d)->peticion()), 3);
            if (manera == 0) d.pulsaEn("Articulo1", Qt::Key_Escape);
            else if (manera == 1) d.pulsaBoton("Toolbar1", 8);
            else d.form()->close();
            // Lets the closing finish before the window and the rows are checked.
            QCoreApplication::processEvents();
            QVERIFY(!d.abierto());
            QCOMPARE(filasConjunto(), 0);
        }
        QCOMPARE(cajas.count(), 0);
    }

    // Two workstations: while one holds the rows (rebuild and report) the other neither rebuilds
    // nor deletes them; it waits with the lock message. A holder that dies frees them.
    void dosPuestos() {
        EmpresaMotor e;
        datos(e);
        ScriptedMsgBox cajas;
        // The hold goes by the path of the company database. This object plays the other
        // workstation from inside the same process, so two holders in one process must exclude
        // each other too.
        stock::CerrojoConjunto otro(db::sesion().RutaBaseEmpresa);
        QVERIFY(otro.intenta());
        // The rebuild goes through with the hold taken by otro, so calling it does not by itself
        // respect the hold: whoever calls it has to take the hold first.
        stock::ReconstruyeConjunto(db::sesion().dbEmpresa);
        {
            // A window closing meanwhile leaves the rows to the one printing them.
            FormDriver d = FormDriver::abre("FInvCon");
            // This window does not have the hold, so its closing must not delete rows; contrast
            // with the last check of the next block, where the hold is free.
            d.pulsaEn("Articulo1", Qt::Key_Escape);
            QCoreApplication::processEvents();
            QCOMPARE(filasConjunto(), 3);
        }
        {
            // A print meanwhile waits: each refusal shows the lock message, and the print goes on
            // once the other has finished.
            FormDriver d = FormDriver::abre("FInvCon");
            int avisos = 0;
            // The handler in place is kept and put back after the print, because the one set below
            // refers to local variables of this block.
            const vb::MsgBoxHandler anterior = vb::msgBoxHandler();
            // The first refusal shows message 1 and the print tries again. The second shows
            // message 2, during which otro lets go, so the third try succeeds. Releasing it inside
            // the handler is what ends the wait, as imprime does not return before then.
            vb::setMsgBoxHandler([&](const vb::MsgBoxCall& c) -> QVariant {
                if (c.prompt.startsWith("Rango de registros bloqueado")) ++avisos;
                if (avisos == 2) otro.libera();
                return int(vb::vbOK);
            });
            imprime(d);
            vb::setMsgBoxHandler(anterior);
            QCOMPARE(avisos, 2);
            QCOMPARE(registros(listado(d)->peticion()), 3);
            d.pulsaEn("Articulo1", Qt::Key_Escape);
            QCoreApplication::processEvents();
            // With the hold free, closing the window deletes the rows again.
            QCOMPARE(filasConjunto(), 0);
        }
        // The hold lives in the process: a workstation killed while it holds it frees it.
        int tubo[2];
        // The pipe lets the parent wait until the child has really tried for the hold.
        QVERIFY(::pipe(tubo) == 0);
        const pid_t hijo = ::fork();
        // The child must never go back into the test runner, or the remaining tests would run
        // twice. It reports its result and then sleeps until it is killed.
        if (hijo == 0) {
            stock::CerrojoConjunto suyo(db::sesion().RutaBaseEmpresa);
            const char c = suyo.intenta() ? '1' : '0';
            (void)!::write(tubo[1], &c, 1);
            for (;;) ::pause();
        }
        char c = 0;
        // Blocks until the child has written, so the try by tras below cannot come before the
        // child's.
        QVERIFY(::read(tubo[0], &c, 1) == 1);
        QCOMPARE(c, '1');
        stock::CerrojoConjunto tras(db::sesion().RutaBaseEmpresa);
        QVERIFY(!tras.intenta());
        ::kill(hijo, SIGKILL);
        ::waitpid(hijo, nullptr, 0);
        // SIGKILL lets the child release nothing itself, and waitpid makes sure it is gone before
        // this try. The same object that was refused can try again and succeed.
        QVERIFY(tras.intenta());
        ::close(tubo[0]);
        ::close(tubo[1]);
    }

    // Every shipped report and label model reads as a definition and passes xmllint.
    void definiciones() {
        const QString datos = QStringLiteral(APP_SOURCE_DIR) + "/data";
        QStringList ficheros{"Inven1", "Inven2", "InvCon1", "InvCon2", "Bajomin", "Bajomin2", "AlmVen1", "AlmVen2",
                             "AlmVen3", "AlmVenF1", "AlmVenF2", "AlmVenF3", "LisAlmP", "LisAlmS", "LisAlmV",
                             "LisSerV", "LisTar", "LisTarE"};
        for (int i = 1; i <= 16; ++i) ficheros << QString("Precio%1").arg(i);
        QStringList rutas;
        for (const QString& f : ficheros) rutas << datos + "/Reports/" + f + ".rpt";
        for (const char* m : {"Etiquetas.ear", "Normal.ECL", "Normal.EPR"}) rutas << datos + "/Modelos/" + m;
        // 18 reports by name, 16 price reports and 3 label models.
        QCOMPARE(rutas.size(), 37);
        for (const QString& r : rutas) {
            QVERIFY2(QFile::exists(r), qPrintable(r));
            report::loadDefinition(r);
            QProcess x;
            // xmllint has to be installed on the machine. With --noout it prints only errors,
            // which end up in the failure message.
            x.start("xmllint", {"--noout", r});
            // False also when the program could not be started, so a missing xmllint fails here
            // and is not passed over.
            QVERIFY(x.waitForFinished());
            QVERIFY2(x.exitCode() == 0, qPrintable(r + ": " + x.readAllStandardError()));
        }
    }

    // Every shipped report rendered over its whole table: no error, one row per row of the
    // table, its first page kept as a picture.
    void todosLosInformes() {
        EmpresaMotor e;
        datos(e);
        stock::ReconstruyeConjunto(db::sesion().dbEmpresa);
        // A folder of its own, so these PDFs do not overwrite those that pdfDe writes under the
        // same names.
        const QString carpeta = pdftools::outputDir("stock/informes");
        const QDir reports(db::sesion().CarpetaDatos + "/Reports");
        // Read from the folder and not from a fixed list, so a new report that fits one of the
        // patterns changes the count and has to be accounted for here.
        const QStringList nombres = reports.entryList(
            {"Inven*.rpt", "InvCon*.rpt", "Bajomin*.rpt", "Precio*.rpt", "AlmVen*.rpt", "LisAlm?.rpt", "LisSerV.rpt", "LisTar*.rpt"},
            QDir::Files);
        QCOMPARE(nombres.size(), 35);  // with the regularisation count sheet (InvenReg.rpt)
        for (const QString& n : nombres) {
            reports::PeticionInforme p;
            p.ArchivoInforme = reports.filePath(n);
            p.ArchivoDatos = db::sesion().RutaBaseEmpresa;
            // The value is formula text, so the inner quotes are needed to make it the string '1'.
            p.Formulas["Cotizacion"] = "'1'";
            // LisTarE has to be tested first, because its name also starts with LisTar.
            const QString tabla = n.startsWith("LisTarE") ? "TarifasE" : n.startsWith("LisTar") ? "Tarifas" : "Almacen";
            const report::Document doc = reports::construyeInforme(p, true);
            // With no selection, the join to other tables must neither drop nor repeat rows. For
            // the stock reports that is 10: the 7 rows of the fixture and the 3 work rows.
            QVERIFY2(doc.recordCount == cuenta("SELECT COUNT(*) FROM " + tabla), qPrintable(n));
            const QString pdf = carpeta + u'/' + QFileInfo(n).baseName() + ".pdf";
            report::writePdf(doc, pdf);
            QVERIFY(!pdftools::png(pdf, 1, carpeta + u'/' + QFileInfo(n).baseName()).isEmpty());
        }
    }

    // Reports rendered on the fixture and read back: their rows are those of an independent query.
    void informes_data() {
        QTest::addColumn<QString>("rpt");
        QTest::addColumn<QString>("seleccion");
        QTest::addColumn<QStringList>("orden");
        QTest::addColumn<QString>("sql");
        // The same range as the opening values of the windows, written out here so that the
        // reports are tested apart from them.
        const QString uno = "{Almacen.AlmCod} in '01' to '01' and {Articulo.ArtFam} in '' to 'F2' and {Almacen.AlmArt} in 'A1' to 'S1'";
        // Each query states the expected rows in SQL of its own, so a mistake in the selection
        // formula cannot repeat itself in the expected list.
        QTest::newRow("Inven1") << "Inven1.rpt" << QString(uno).replace("'' to", "'F1' to")
                                << QStringList{"+{Articulo.ArtFam}", "+{Articulo.ArtCod}"}
                                << "SELECT AlmArt FROM Almacen INNER JOIN Articulo ON AlmArt = ArtCod WHERE AlmCod = '01' AND ArtFam >= 'F1' AND ArtFam <= 'F2' ORDER BY ArtFam, AlmArt";
        QTest::newRow("Bajomin") << "Bajomin.rpt" << QString(uno).replace("'F1' to", "'' to") + " and {Almacen.AlmSAct} < {Almacen.AlmSMin} "
                                 << QStringList{"+{Almacen.AlmArt}"}
                                 << "SELECT AlmArt FROM Almacen WHERE AlmCod = '01' AND AlmSAct < AlmSMin ORDER BY AlmArt";
        // No sort field is given: the order by family and article has to come from the report
        // itself.
        QTest::newRow("Precio1") << "Precio1.rpt" << QString(uno).replace("'' to", "'F1' to") << QStringList{}
                                 << "SELECT AlmArt FROM Almacen INNER JOIN Articulo ON AlmArt = ArtCod WHERE AlmCod = '01' AND ArtFam >= 'F1' ORDER BY ArtFam, AlmArt";
        QTest::newRow("AlmVen3") << "AlmVen3.rpt" << QString(uno).replace("'F1' to", "'' to") << QStringList{}
                                 << "SELECT AlmArt FROM Almacen WHERE AlmCod = '01' ORDER BY AlmArt";
        // The query names warehouses 01 and 02 instead of using a range, so '@REGUL' and '@CONJU'
        // rows must fall outside the report's '01' to 'S1'. Expected codes: A1, A3, O'B, then A1,
        // A3.
        QTest::newRow("LisAlmP") << "LisAlmP.rpt"
                                 << "{Almacen.AlmCod} in '01' to 'S1' and {Almacen.AlmArt} in 'A1' to 'S1' and {Articulo.ArtFam} in '' to 'F2' and {Almacen.AlmSer} = 'N'"
                                 << QStringList{"+{Almacen.AlmCod}", "+{Almacen.AlmArt}"}
                                 << "SELECT AlmArt FROM Almacen WHERE AlmCod IN ('01', '02') AND AlmSer = 'N' ORDER BY AlmCod, AlmArt";
        // Depends on the rebuild that informes does before rendering, since the fixture has no
        // '@CONJU' rows.
        QTest::newRow("InvCon2") << "InvCon2.rpt"
                                 << "{Articulo.ArtFam} in '' to 'F2' and {Almacen.AlmArt} in 'A1' to 'S1' and {Almacen.AlmCod} = '@CONJU'"
                                 << QStringList{"+{Articulo.ArtCod}"}
                                 << "SELECT AlmArt FROM Almacen WHERE AlmCod = '@CONJU' ORDER BY AlmArt";
        QTest::newRow("LisTar") << "LisTar.rpt"
                                << "{Tarifas.TarCod} in 'T1' to 'T2' and {Articulo.ArtFam} in 'F1' to 'F2' and {Tarifas.TarRef} in 'A1' to 'S1'"
                                << QStringList{"+{Tarifas.TarCod}", "+{Tarifas.TarRef}"}
                                << "SELECT TarRef FROM Tarifas ORDER BY TarCod, TarRef";
    }
    void informes() {
        QFETCH(QString, rpt);
        QFETCH(QString, seleccion);
        QFETCH(QStringList, orden);
        QFETCH(QString, sql);
        EmpresaMotor e;
        datos(e);
        stock::ReconstruyeConjunto(db::sesion().dbEmpresa);
        reports::PeticionInforme p;
        p.ArchivoInforme = db::sesion().CarpetaDatos + "/Reports/" + rpt;
        p.ArchivoDatos = db::sesion().RutaBaseEmpresa;
        p.FormulaSeleccion = seleccion;
        p.Formulas["Cotizacion"] = "'1'";
        // Slots beyond the given fields stay empty, so an empty list leaves the order to the
        // report.
        for (int i = 0; i < orden.size(); ++i) p.CamposOrden[i] = orden[i];
        const QStringList esperados = columna(sql);
        // Without this, a query that found nothing would agree with a PDF in which no code could
        // be read.
        QVERIFY(!esperados.isEmpty());
        // Compares the codes in order and with their repeats, so a row that is missing, doubled or
        // out of place fails.
        QCOMPARE(codigosPdf(pdfDe(p, QFileInfo(rpt).baseName()), {"A1", "A3", "O'B", "S1"}), esperados);
    }
};

// Creates the QApplication that the windows need and runs the slots. The class is declared in this
// .cpp, so the moc file has to be included after it.
QTEST_MAIN(TestListadosAlmacen)
#include "test_listados_almacen.moc"
