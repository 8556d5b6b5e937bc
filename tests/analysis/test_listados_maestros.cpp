// The master-file listings and the ordered listings: what each hands to the viewer for its
// boxes and options, how their boxes take a typed code, and the reports they print, read back
// from PDF and compared with the table itself.

#include "../reports/ReportsFixture.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

#include "analysis/ListadosMaestros.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/Registro.h"
#include "platform/report/Render.h"
#include "reports/CRXI.h"
#include "reports/Informe.h"

#include <QApplication>
#include <QtTest>

using namespace analysis;

namespace {

// Fills the company database that every test here reads. The expected ranges, orders and sums
// further down are worked out from these rows, so a code or amount changed here changes them too.
void datos(fixture::DataFolder& f)
{
    // Customers with a NULL, an empty and a real zone, and a code with a quote.
    struct C { const char* cod; const char* nom; QVariant zon; const char* age; double v1; double v2; };
    // The rows are not in code order: C05' goes in before C04, so a listing sorted by code (C01,
    // C02, C04, C05') can be told from one in insertion order.
    const C clientes[] = {
        {"C01", "ALFA", QVariant(), "A2", 100.5, 10},
        {"C02", "BETA", QString(""), "A1", 200, 0},
        {"C05'", "GAMMA", QString("Z1"), "A1", 0, 30.25},
        {"C04", "DELTA", QString("Z2"), "", 7, 8},
    };
    for (const auto& c : clientes) {
        QVariantMap m{{"CliCod", c.cod}, {"CliNom", c.nom}, {"CliAge", c.age}, {"CliPais", "E"},
                      {"CliCriterio", "N"}, {"CliPag", "P1"}, {"CliVen1", c.v1}, {"CliVen2", c.v2}, {"CliPob", "BURGOS"}};
        // Months 3 to 11 are zero and month 12 is 1.0, so a customer's year is v1 + v2 + 1; for
        // C01 that is 100.5 + 10 + 1 = 111.5.
        for (int mes = 3; mes <= 12; ++mes) m.insert(QStringLiteral("CliVen%1").arg(mes), mes == 12 ? 1.0 : 0.0);
        // A default QVariant is not valid, so C01 gets no CliZon value at all, while C02's empty
        // string is valid and is stored as an empty zone. The two cases take different paths in a
        // range selection.
        if (c.zon.isValid()) m.insert("CliZon", c.zon);
        fixture::addRow(f.empresa, "Clientes", m);
    }
    // Only the first element spells out std::pair; the braced ones after it take their type from
    // it, so the first must keep the explicit form if rows are reordered.
    for (const auto& [c, n] : {std::pair{"Z1", "NORTE"}, {"Z2", "SUR"}})
        fixture::addRow(f.empresa, "Zonas", {{"ZonCod", c}, {"ZonNom", n}});
    // The highest agent code is C01, the same text as a customer code, which is why the agent
    // ranges below end at 'C01'.
    for (const auto& [c, n] : {std::pair{"A1", "JUAN"}, {"A2", "LUIS"}, {"C01", "AGENTE C01"}})
        fixture::addRow(f.empresa, "Agentes", {{"AgeCod", c}, {"AgeNom", n}});
    for (const auto& [c, n] : {std::pair{"P1", "CONTADO"}, {"P2", "30 DIAS"}})
        fixture::addRow(f.empresa, "Pagos", {{"PagCod", c}, {"PagNom", n}});
    for (const auto& [c, n] : {std::pair{"F1", "TORNILLOS"}, {"F2", "TUERCAS"}})
        fixture::addRow(f.empresa, "Familias", {{"FamCod", c}, {"FamNom", n}});
    for (const auto& [c, n] : {std::pair{"PR1", "PROVEEDOR UNO"}, {"PR2", "PROVEEDOR DOS"}})
        fixture::addRow(f.empresa, "Prove", {{"ProCod", c}, {"ProNom", n}});
    for (const auto& [c, fam] : {std::pair{"ART1", "F1"}, {"ART2", "F2"}})
        fixture::addRow(f.empresa, "Articulo", {{"ArtCod", c}, {"ArtNom", QString("NOMBRE ") + c}, {"ArtFam", fam}});
}

void cierraVisores()
{
    // Finds the viewers among the application's top-level widgets by type, so a test needs to keep
    // no list of those it opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<reports::CRXI*>(w))
            v->descargar();
    // Lets events queued by the unloading run now rather than during the next test.
    QCoreApplication::processEvents();
}

// The cast is unchecked, so d must hold a window derived from ListadoRango. The callers press
// Imprimir first, since that is what fills the request, and read the reference while the form is
// still loaded.
const reports::PeticionInforme& peticionDe(FormDriver& d)
{
    return static_cast<reports::ListadoRango*>(d.form())->peticion();
}

// Drops the folder, so the comparison does not depend on where the report definitions are kept.
QString informe(const reports::PeticionInforme& p) { return QFileInfo(p.ArchivoInforme).fileName(); }

// Keeps the sort fields in sequence, as the first is the main key, and skips blank entries so that
// a request without a sort compares equal to an empty list.
QStringList orden(const reports::PeticionInforme& p)
{
    QStringList o;
    for (const QString& c : p.CamposOrden)
        if (!c.isEmpty()) o << c;
    return o;
}

// The codes of the first column of a PDF listing, in their order.
QStringList codigosPdf(const QString& pdf, const QStringList& candidatos)
{
    QStringList out;
    for (const QString& linea : pdftools::text(pdf).split(u'\n')) {
        // Takes the text up to the first space: a line starting "C05' GAMMA" gives "C05'". Titles
        // and totals drop out because their first word is not a candidate. Repeated codes are
        // kept, so a customer printed twice makes the comparison fail.
        const QString primera = linea.trimmed().section(u' ', 0, 0);
        if (candidatos.contains(primera)) out << primera;
    }
    return out;
}

// Builds the report straight from the request, without going through the viewer, and returns the
// path so that the caller can read the text or make an image of the same PDF.
QString pdfDe(const reports::PeticionInforme& p, const QString& nombre)
{
    const report::Document doc = reports::construyeInforme(p, true);
    const QString fichero = pdftools::outputDir(QStringLiteral("analysis")) + u'/' + nombre + QStringLiteral(".pdf");
    report::writePdf(doc, fichero);
    return fichero;
}

// Gives the first column of each row in query order, as the reference for codigosPdf. It reads
// through the session's company database, so the test's DataFolder must still be alive.
QStringList codigosSql(const QString& sql)
{
    QStringList out;
    dao::Recordset rs = db::sesion().dbEmpresa.openRecordset(sql, {}, dao::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) out << rs.value(0).toString();
    return out;
}

}  // namespace

class TestListadosMaestros : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. FormDriver::abre opens windows by name, so both registrations
    // must come before the first of them.
    void initTestCase()
    {
        reports::registraFormularios();
        registraListadosMaestros();
    }
    // QtTest calls this after each test function and each data row, also when a check has failed
    // and returned early, so viewers left open do not reach the next one.
    void cleanup() { cierraVisores(); }

    // Boxes and options in; report, selection, sort and formulas out.
    void requests_data()
    {
        // The column names and types must match the QFETCH lines in requests(); QtTest pairs them
        // by name at run time.
        QTest::addColumn<QString>("ventana");
        // A third form, "Option2:3", ticks the element with index 3 of an option array.
        QTest::addColumn<QStringList>("acciones");  // "Option2" ticks, "Caja=texto" types
        QTest::addColumn<QString>("rpt");
        QTest::addColumn<QString>("seleccion");
        QTest::addColumn<QStringList>("sort");
        QTest::addColumn<QString>("formulas");
        // With no box touched, the range runs from the lowest to the highest code in the table:
        // agents A1, A2 and C01 give 'A1' to 'C01'.
        QTest::newRow("FLisAge") << "FLisAge" << QStringList{} << "LisAge.rpt"
                                 << "{Agentes.AgeCod} in 'A1' to 'C01'" << QStringList{"+{Agentes.AgeCod}"} << "";
        QTest::newRow("FLisAge alfa") << "FLisAge" << QStringList{"Option2"} << "LisAge.rpt"
                                      << "{Agentes.AgeCod} in 'A1' to 'C01'" << QStringList{"+{Agentes.AgeNom}"} << "";
        // X'9 is not a payment code and sorts after P2. The row expects it to be passed on as
        // typed, with the quote doubled and the two ends not swapped.
        QTest::newRow("FLisPag") << "FLisPag" << QStringList{"Pago1=X'9"} << "LisPag.rpt"
                                 << "{Pagos.PagCod} in 'X''9' to 'P2'" << QStringList{"+{Pagos.PagCod}"} << "";
        QTest::newRow("FLisFam") << "FLisFam" << QStringList{} << "LisFam.rpt"
                                 << "{Familias.FamCod} in 'F1' to 'F2'" << QStringList{"+{Familias.FamCod}"} << "";
        QTest::newRow("FLisPro") << "FLisPro" << QStringList{"Option2"} << "LisPro.rpt"
                                 << "{Prove.ProCod} in 'PR1' to 'PR2'" << QStringList{"+{Prove.ProNom}"} << "";
        QTest::newRow("FLisZon") << "FLisZon" << QStringList{} << "LisZon.rpt"
                                 << "{Zonas.ZonCod} in 'Z1' to 'Z2'" << QStringList{"+{Zonas.ZonCod}"} << "";
        // The highest customer code is C05', so its quote is doubled inside the literal and
        // followed by the closing one, which makes three in a row.
        QTest::newRow("FLisCli D") << "FLisCli" << QStringList{} << "LisCliD.rpt"
                                   << "{Clientes.CliCod} in 'C01' to 'C05'''" << QStringList{"+{Clientes.CliCod}"} << "";
        // The comparison is exact, so the blank at the end of the added condition is part of the
        // expected text.
        QTest::newRow("FLisCli env") << "FLisCli" << QStringList{"Option6"} << "LisEnv.rpt"
                                     << "{Clientes.CliCod} in 'C01' to 'C05''' AND {Envios.EnvNom} <> ' ' AND {Envios.EnvTip} = 'C' "
                                     << QStringList{"+{Clientes.CliCod}"} << "";
        // Two independent choices in one row: Option7 picks the report and its extra condition,
        // Option2 changes the sort from code to name.
        QTest::newRow("FLisCli fis") << "FLisCli" << QStringList{"Option7", "Option2"} << "LisFis.rpt"
                                     << "{Clientes.CliCod} in 'C01' to 'C05''' AND {Fiscal.FisNom} <> ' ' AND {Fiscal.FisTip} = 'C' "
                                     << QStringList{"+{Clientes.CliNom}"} << "";
        // These options change only the report file; selection and sort stay those of the plain
        // customer listing. The file name also serves as the row name.
        for (const auto& [o, r] : {std::pair{"Option4", "LisCliF.rpt"}, {"Option5", "LisCliB.rpt"}, {"Option8", "LisCliO.rpt"},
                                   {"Option9", "LisCliMail.rpt"}, {"Option10", "LisCliRie.rpt"}, {"Option11", "LisCliVta.rpt"}})
            QTest::newRow(r) << "FLisCli" << QStringList{o} << r << "{Clientes.CliCod} in 'C01' to 'C05'''"
                             << QStringList{"+{Clientes.CliCod}"} << "";
        // The tick box reaches the report as a formula holding a quoted letter, 'S' when ticked;
        // the next row leaves it alone and expects 'N'.
        QTest::newRow("FLisArt") << "FLisArt" << QStringList{"ImprimeDes"} << "LisArt.rpt"
                                 << "{Articulo.ArtCod} in 'ART1' to 'ART2' and {Articulo.ArtFam} in 'F1' to 'F2'"
                                 << QStringList{"+{Articulo.ArtCod}"} << "ImprimeDes='S'";
        QTest::newRow("FLisArt N") << "FLisArt" << QStringList{"Option2"} << "LisArt.rpt"
                                   << "{Articulo.ArtCod} in 'ART1' to 'ART2' and {Articulo.ArtFam} in 'F1' to 'F2'"
                                   << QStringList{"+{Articulo.ArtNom}"} << "ImprimeDes='N'";
        // An empty list here means that the request carries no sort fields.
        QTest::newRow("FLisAlt") << "FLisAlt" << QStringList{} << "LisAlt.rpt"
                                 << "{RefAlt.RefRef} in 'ART1' to 'ART2' and {Articulo.ArtFam} in 'F1' to 'F2'" << QStringList{} << "";
        QTest::newRow("FLisRef") << "FLisRef" << QStringList{"Option2"} << "LisRef.rpt"
                                 << "{Prove.ProCod} in 'PR1' to 'PR2' and {RefPro.RefArt} in 'ART1' to 'ART2'"
                                 << QStringList{"+{RefPro.RefPro}", "+{Articulo.ArtNom}"} << "";
        QTest::newRow("FLisEnv C") << "FLisEnv" << QStringList{} << "LisEnvCli.rpt"
                                   << "{Envios.EnvCli} in 'C01' to 'C05'''" << QStringList{} << "";
        // The case of the letter counts: the untouched box gives the customer report, while a
        // typed lower-case c is expected to give the supplier report with the supplier codes as
        // its range.
        QTest::newRow("FLisEnv c") << "FLisEnv" << QStringList{"EnvTip=c"} << "LisEnvPro.rpt"
                                   << "{Envios.EnvCli} in 'PR1' to 'PR2'" << QStringList{} << "";
        QTest::newRow("FLisFis P") << "FLisFis" << QStringList{"FisTip=P"} << "LisFisPro.rpt"
                                   << "{Fiscal.FisCli} in 'PR1' to 'PR2'" << QStringList{} << "";
        QTest::newRow("FLisDto1 C") << "FLisDto1" << QStringList{} << "LisDtoC.rpt"
                                    << "{DtoFam.DtoCli} in 'C01' to 'C05''' and {DtoFam.DtoFam} in 'F1' to 'F2'" << QStringList{} << "";
        QTest::newRow("FLisDto1 F") << "FLisDto1" << QStringList{"Option1"} << "LisDtoF1.rpt"
                                    << "{DtoFam.DtoCli} in 'C01' to 'C05''' and {DtoFam.DtoFam} in 'F1' to 'F2'" << QStringList{} << "";
        // datos() adds no rows to the tables behind CliTar, CliTab, CliCat and CliCodImp, so their
        // ranges are expected as '' to '' and not left out of the selection.
        const QString cli = "{Clientes.CliCod} in 'C01' to 'C05''' and {Clientes.CliZon} in 'Z1' to 'Z2' and "
                            "{Clientes.CliAge} in 'A1' to 'C01' and {Clientes.CliTar} in '' to '' and "
                            "{Clientes.CliTab} in '' to '' and {Clientes.CliCat} in '' to '' and "
                            "{Clientes.CliCodImp} in '' to '' and {Clientes.CliPag} in 'P1' to 'P2'";
        // The position in this table is the index of the Option2 element that chooses the
        // grouping, so the rows must stay in the order of the window's options: index 1 is the
        // agent and gives OrdCliA.rpt.
        const char* grupos[][2] = {{"+{Clientes.CliZon}", "OrdCliZ.rpt"}, {"+{Clientes.CliAge}", "OrdCliA.rpt"},
                                   {"+{Clientes.CliPag}", "OrdCliP.rpt"}, {"+{Clientes.CliTar}", "OrdCliT.rpt"},
                                   {"+{Clientes.CliTab}", "OrdCliD.rpt"}, {"+{Clientes.CliCodImp}", "OrdCliI.rpt"},
                                   {"+{Clientes.CliCat}", "OrdCliC.rpt"}};
        // The limit is the number of rows in grupos and must change with it. The grouping field
        // comes first and the customer code orders the customers within each group.
        for (int i = 0; i < 7; ++i)
            QTest::newRow(grupos[i][1]) << "FOrdCli" << QStringList{QStringLiteral("Option2:%1").arg(i)} << grupos[i][1] << cli
                                        << QStringList{grupos[i][0], "+{Clientes.CliCod}"} << "";
        // Option1:1 replaces only the second key, so the customers of an agent go by name while
        // the agents keep their order.
        QTest::newRow("FOrdCli alfa") << "FOrdCli" << QStringList{"Option2:1", "Option1:1"} << "OrdCliA.rpt" << cli
                                      << QStringList{"+{Clientes.CliAge}", "+{Clientes.CliNom}"} << "";
        QTest::newRow("FOrdPro") << "FOrdPro" << QStringList{} << "OrdPro.rpt"
                                 << "{Prove.ProCod} in 'PR1' to 'PR2' and {Prove.ProZon} in 'Z1' to 'Z2'"
                                 << QStringList{"+{Prove.ProZon}", "+{Prove.ProCod}"} << "";
        QTest::newRow("FOrdArt") << "FOrdArt" << QStringList{"Option2"} << "OrdArt.rpt"
                                 << "{Articulo.ArtCod} in 'ART1' to 'ART2' and {Articulo.ArtFam} in 'F1' to 'F2'"
                                 << QStringList{"+{Articulo.ArtFam}", "+{Articulo.ArtNom}"} << "";
    }

    void requests()
    {
        QFETCH(QString, ventana);
        QFETCH(QStringList, acciones);
        QFETCH(QString, rpt);
        QFETCH(QString, seleccion);
        QFETCH(QStringList, sort);
        QFETCH(QString, formulas);
        // Each data row gets its own folder. It is declared before the form, so it is destroyed
        // after it and the database outlives the window.
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre(ventana);
        // The equals sign is looked for first, so typed text may itself contain a colon.
        // "Pago1=X'9" splits into the box Pago1 and the text X'9, and anything after a further
        // equals sign stays in the text.
        for (const QString& a : acciones) {
            if (a.contains(u'=')) {
                d.escribe(a.section(u'=', 0, 0), a.section(u'=', 1));
            } else if (a.contains(u':')) {
                d.form()->setMarcado(a.section(u':', 0, 0), true, a.section(u':', 1).toInt());
            } else {
                d.form()->setMarcado(a, true);
            }
        }
        d.clic("Imprimir");
        // p refers to the form's request, so all checks on it come before the form is unloaded at
        // the end.
        const auto& p = peticionDe(d);
        QCOMPARE(informe(p), rpt);
        QCOMPARE(p.FormulaSeleccion, seleccion);
        QCOMPARE(orden(p), sort);
        // Joins the formulas as name=value with semicolons, so one string covers both the number
        // of formulas and their contents; no formulas gives an empty string.
        QStringList fs;
        for (const auto& [n, v] : p.Formulas) fs << n + u'=' + v;
        QCOMPARE(fs.join(u';'), formulas);
        // Every report named here exists and reads its request without an error box.
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!reports::localizaInforme(p.ArchivoInforme).isEmpty());
        // The image is named after the window, not the data row, so rows for the same window share
        // one file name.
        d.captura(pdftools::outputDir("analysis") + u'/' + ventana + QStringLiteral(".png"));
        d.form()->descargar();
    }
    // The three manners of taking a typed code, Enter in an empty box, Esc everywhere.
    void manners()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        QStringList fines;
        // Collects the text passed at each end-of-process notice, so the test can check which
        // windows send one when they close.
        forms::setFinDeProceso([&fines](forms::FormBase*, const QString& t) { fines << t; });
        {
            FormDriver d = FormDriver::abre("FLisAge");
            QCOMPARE(d.foco(), QStringLiteral("Agente1"));
            // Typed in lower case on purpose: after Enter the box must show the code as the table
            // stores it, the label its name, and the focus must be on the next box.
            d.escribe("Agente1", "c01");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Agente1"), QStringLiteral("C01"));
            QCOMPARE(d.texto("NomAge1"), QStringLiteral("AGENTE C01"));
            QCOMPARE(d.foco(), QStringLiteral("Agente2"));
            // First manner: a miss empties the box, holds the focus, keeps the label.
            d.escribe("Agente1", "X9");
            // Typing alone does not trigger the look-up; the Enter does.
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Agente1"), QString());
            QCOMPARE(d.texto("NomAge1"), QStringLiteral("AGENTE C01"));
            QCOMPARE(d.foco(), QStringLiteral("Agente1"));
            // Enter in the empty box: no look-up, the label cleared, the focus moves on.
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("NomAge1"), QString());
            QCOMPARE(d.foco(), QStringLiteral("Agente2"));
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        QVERIFY(fines.isEmpty());  // a master listing registers nothing
        {
            FormDriver d = FormDriver::abre("FOrdCli");
            // Second manner: box and label emptied, the focus moves on.
            d.escribe("Zona1", "zz");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Zona1"), QString());
            QCOMPARE(d.texto("NomZon1"), QString());
            QCOMPARE(d.foco(), QStringLiteral("Zona2"));
            // Third manner: a payment term found is shown as stored, one not found stays.
            d.escribe("Pago1", "p2");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Pago1"), QStringLiteral("P2"));
            QCOMPARE(d.texto("NomPag1"), QStringLiteral("30 DIAS"));
            QCOMPARE(d.foco(), QStringLiteral("Pago2"));
            // The blanks are trimmed and the quote must not break the look-up. As X'9 is not
            // found, the label still shows the name from the earlier P2.
            d.escribe("Pago1", " X'9 ");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("Pago1"), QStringLiteral("X'9"));
            QCOMPARE(d.texto("NomPag1"), QStringLiteral("30 DIAS"));
            QCOMPARE(d.foco(), QStringLiteral("Pago2"));
            // Leaves a half-typed code in the box: Esc must close the window without complaining
            // about it, which the message box count at the end confirms.
            d.escribe("Cliente2", "C0");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        // Unlike the master listing above, this window registers its title on closing, and does so
        // once.
        QCOMPARE(fines, QStringList{"LISTADOS ORDENADOS"});
        // Closes the windows through the toolbar instead of Esc; this way out must register as
        // well.
        for (const char* v : {"FOrdPro", "FOrdArt"}) {
            FormDriver d = FormDriver::abre(v);
            d.pulsaBoton("Toolbar1", 8);
            QVERIFY(!d.abierto());
        }
        // One notice from FOrdCli plus one from each of the two windows in the loop.
        QCOMPARE(fines.size(), 3);
        {
            FormDriver d = FormDriver::abre("FLisEnv");
            QCOMPARE(d.foco(), QStringLiteral("EnvTip"));
            // The type letter decides which pair of code boxes can be used: after Enter, P is
            // shown in upper case, the customer box is disabled and the supplier box enabled.
            d.escribe("EnvTip", "p");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("EnvTip"), QStringLiteral("P"));
            QVERIFY(!d.control("Cliente1")->isEnabled());
            QVERIFY(d.control("Prove1")->isEnabled());
            // Enter may have moved the focus, so it is put back to try Esc from the type box
            // itself.
            d.form()->foco("EnvTip");
            d.pulsa(Qt::Key_Escape);
            QVERIFY(!d.abierto());
        }
        // The handler captured the local list by reference, so it has to be taken out before that
        // list goes out of scope.
        forms::setFinDeProceso({});
        QCOMPARE(boxes.count(), 0);
    }

    // Printed reports read back from PDF: codes and order as the table gives them.
    void pdfListings()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        // Only used to recognise codes in the PDF text; its order has no effect on the
        // comparisons.
        const QStringList todos{"C01", "C02", "C05'", "C04"};
        {
            FormDriver d = FormDriver::abre("FLisCli");
            d.clic("Imprimir");
            const QString pdf = pdfDe(peticionDe(d), "LisCliD");
            QCOMPARE(codigosPdf(pdf, todos), codigosSql("SELECT CliCod FROM Clientes ORDER BY CliCod"));
            pdftools::png(pdf, 1, pdftools::outputDir("analysis") + "/LisCliD");
            // The same window prints again with another option, so peticionDe must be called anew
            // to get the second request.
            d.form()->setMarcado("Option11", true);
            d.clic("Imprimir");
            const QString vta = pdftools::text(pdfDe(peticionDe(d), "LisCliVta"));
            double suma = 0;
            // The query returns a single row, so the loop adds one value. Summing in SQL keeps the
            // expected total independent of the report's own arithmetic.
            for (const QString& s : codigosSql("SELECT SUM(CliVen1+CliVen2+CliVen3+CliVen4+CliVen5+CliVen6+CliVen7+"
                                               "CliVen8+CliVen9+CliVen10+CliVen11+CliVen12) FROM Clientes"))
                suma += s.toDouble();
            // The four customers give 111.5 + 201 + 31.25 + 16 = 359.75.
            QCOMPARE(suma, 359.75);
            // The report prints the total with a decimal comma. On failure the whole text of the
            // PDF is shown, to find what was printed instead.
            QVERIFY2(vta.contains("359,75"), qPrintable(vta));
        }
        {
            FormDriver d = FormDriver::abre("FOrdCli");
            // Index 1 groups by agent, as in the requests table.
            d.form()->setMarcado("Option2", true, 1);
            // Agents from A1 to C01 and zones at their defaults: the customers without a zone
            // and the one without an agent fall outside.
            d.clic("Imprimir");
            QString pdf = pdfDe(peticionDe(d), "OrdCliA");
            // Only C05' passes: C01 has a NULL zone and C02 an empty one, and C04 has zone Z2 but
            // an empty agent, which is below A1.
            QCOMPARE(codigosPdf(pdf, todos),
                     codigosSql("SELECT CliCod FROM Clientes WHERE CliZon BETWEEN 'Z1' AND 'Z2' "
                                "AND CliAge BETWEEN 'A1' AND 'C01' ORDER BY CliAge, CliCod"));
            // An empty from zone takes the customers with an empty and with no zone.
            d.escribe("Zona1", "");
            d.pulsa(Qt::Key_Return);
            d.escribe("Agente1", "");
            d.pulsa(Qt::Key_Return);
            d.clic("Imprimir");
            pdf = pdfDe(peticionDe(d), "OrdCliA2");
            // SQL comparisons with NULL are not true, so the query asks for IS NULL explicitly to
            // match the report. The order by agent, then code, is C04 (no agent), C02 and C05'
            // (A1), C01 (A2).
            const QStringList esperados = codigosSql(
                "SELECT CliCod FROM Clientes WHERE (CliZon IS NULL OR CliZon <= 'Z2') "
                "AND (CliAge IS NULL OR CliAge <= 'C01') ORDER BY CliAge, CliCod");
            // Makes sure that all four customers are expected; without it, a query returning too
            // few could still agree with a report that lost the same ones.
            QCOMPARE(esperados.size(), 4);
            QCOMPARE(codigosPdf(pdf, todos), esperados);
            pdftools::png(pdf, 1, pdftools::outputDir("analysis") + "/OrdCliA");
            d.captura(pdftools::outputDir("analysis") + "/FOrdCli.png");
        }
        QCOMPARE(boxes.count(), 0);
    }

    // A second print while the first viewer is open opens a second viewer.
    void menuWindowsOpenOneViewerPerPrint()
    {
        fixture::DataFolder f;
        datos(f);
        ScriptedMsgBox boxes;
        FormDriver d = FormDriver::abre("FOrdArt");
        d.clic("Imprimir");
        d.clic("Imprimir");
        // Counts visible viewers over the whole application, so it relies on cleanup() having
        // closed those of earlier tests.
        int visores = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            visores += qobject_cast<reports::CRXI*>(w) && w->isVisible() ? 1 : 0;
        QCOMPARE(visores, 2);
        // The window must stay usable behind its viewers, otherwise a further print could not be
        // started.
        QVERIFY(d.form()->isEnabled());
    }
};

// Supplies main() with a QApplication, which the windows need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestListadosMaestros)
#include "test_listados_maestros.moc"
