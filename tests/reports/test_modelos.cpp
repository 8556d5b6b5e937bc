// The document models shipped in Modelos: every pattern rendered to PDF from a print buffer
// written as the document engine leaves it, read back as text (and, for the labels, the bar
// code read back from the picture); every shipped definition is well-formed XML that the
// report engine reads.

#include "ReportsFixture.h"
#include "support/PdfTools.h"

#include "platform/report/Definition.h"
#include "platform/report/Formula.h"
#include "platform/report/Render.h"
#include "reports/Informe.h"
#include "reports/PeticionInforme.h"

#include <QProcess>
#include <QtTest>

using namespace reports;

namespace {

// Date of the documents themselves, printed as 04/03/25. It differs on purpose from the invoice
// date (AuxFecF, 31/03/25) and the delivery date (CabPre, 20/03/25), so the expected texts can
// tell the three apart.
const QDate kFecha(2025, 3, 4);

// Writes the parties the documents point at through `per`: customer C001, supplier P001 and
// operator O01. The names, tax numbers and addresses are expected literally in the tests, so a
// change here has to be made there too.
void partes(fixture::DataFolder& f)
{
    auto& e = f.empresa;
    fixture::addRow(e, "Clientes", {{"CliCod", "C001"}, {"CliNom", "FERRETERÍA GARCÍA, S.L."},
                                    {"CliDom", "Avda. de la Constitución, 14"}, {"CliPos", "50001"},
                                    {"CliPob", "Zaragoza"}, {"CliPro", "Zaragoza"}, {"CliDni", "B50123456"},
                                    {"CliPais", "E"}, {"CliCriterio", "N"}});
    // Belongs to C001 through EnvCli. Only label rows with AuxEnv set to OBRA use it; its postcode
    // 50003 against the customer's 50001 shows which address a label printed.
    fixture::addRow(e, "Envios", {{"EnvTip", "C"}, {"EnvCli", "C001"}, {"EnvCod", "OBRA"},
                                  {"EnvNom", "OBRA CALLE ALFONSO I"}, {"EnvDom", "C/ Alfonso I, 3"},
                                  {"EnvPos", "50003"}, {"EnvPob", "Zaragoza"}, {"EnvPro", "Zaragoza"}});
    // The town, Utebo, differs from the province, so the expected "50171 Utebo" proves that the
    // postcode is joined to ProPob and not to ProPro.
    fixture::addRow(e, "Prove", {{"ProCod", "P001"}, {"ProNom", "SUMINISTROS DEL EBRO, S.A."},
                                 {"ProDom", "Camino de los Molinos, 2"}, {"ProPos", "50171"},
                                 {"ProPob", "Utebo"}, {"ProPro", "Zaragoza"},
                                 {"ProDni", "A50555111"}});
    fixture::addRow(e, "Operario", {{"OpeCod", "O01"}, {"OpeNom", "LUIS MARTÍN"}, {"OpeDep", "Almacén"}});
}

// Key of one document. It is filled by position, and since the seven fields are all strings a
// swapped pair would still compile. `num` and `fac` are right-aligned in six characters ("
// 27"), and `fac` is six blanks while there is no invoice.
struct Documento {
    QString tip, def, est, per, num, ser, fac;
};

// A header, its lines and the user's print row (with the totals the engine would write), plus
// a print row of another user that no model may show.
void escribeDocumento(fixture::DataFolder& f, const Documento& d, const QVariantMap& auxExtra = {})
{
    auto& e = f.empresa;
    // CabSPed, CabPre and CabTex are here to be looked for: the invoice expects REF-0457, the
    // customer order 20/03/25 and the internal note the word Reposición.
    fixture::addRow(e, "Cabece", {{"CabTip", d.tip}, {"CabEst", d.est}, {"CabDef", d.def}, {"CabPer", d.per},
                                  {"CabNum", d.num}, {"CabFec", kFecha}, {"CabSer", d.ser}, {"CabFac", d.fac},
                                  {"CabSPed", "REF-0457"}, {"CabPre", QDate(2025, 3, 20)},
                                  {"CabTex", "Reposición de la sección de tornillería"}, {"CabBul", 2.0}});
    // Columns: line type, reference, description, quantity, price, discount, amount, VAT rate. The
    // amounts are worked out by hand: 12 x 8.45 = 101.40, and 200 x 0.09 = 18.00 less 5 % = 17.10.
    // The last line, of type 3, is only text and must print without an article.
    const QList<QVariantList> lines = {
        {"1", "TOR-M8", "Tornillo hexagonal M8 x 40 galvanizado", 12.0, 8.45, 0.0, 101.40, 21.0},
        {"1", "TAC-10", "Taco de nailon 10 mm", 200.0, 0.09, 5.0, 17.10, 21.0},
        {"1", "LIB-01", "Manual de montaje", 1.0, 27.50, 0.0, 27.50, 4.0},
        {"3", "", "Entregar por la puerta de atrás", 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    // The lines join their header through the same type, class, state, series, party and number.
    // HisPer2 stays C001 whatever the party is, which is why the internal note of operator O01 is
    // expected to show C001 as well.
    for (const auto& l : lines)
        fixture::addRow(e, "Histo", {{"HisTip", d.tip}, {"HisDef", d.def}, {"HisEst", d.est}, {"HisSer", d.ser},
                                     {"HisPer", d.per}, {"HisDoc2", d.num}, {"HisFec", kFecha},
                                     {"HisTLin", l[0]}, {"HisRef", l[1]}, {"HisDes", l[2]}, {"HisCan", l[3]},
                                     {"HisPre", l[4]}, {"HisDto", l[5]}, {"HisImp", l[6]}, {"HisIva", l[7]},
                                     {"HisAlm", "01"}, {"HisTMov", "ST"}, {"HisPer2", "C001"}});
    // Nothing calculates these totals during the test, so a change to the lines above has to be
    // carried here by hand. The bases are 101.40 + 17.10 = 118.50 at 21 % and 27.50 at 4 %,
    // together AuxBru 146.00; the VAT is 24.885, written 24.89, and 1.10. The two instalments,
    // 86.25 + 86.24, make AuxNet 172.49.
    QVariantMap aux = {
        {"AuxUsu", "PEPE"}, {"AuxTip", d.tip}, {"AuxDef", d.def}, {"AuxEst", d.est}, {"AuxSer", d.ser},
        {"AuxPer", d.per}, {"AuxNum", d.num}, {"AuxFac", d.fac}, {"AuxFec", kFecha},
        {"AuxFecF", QDate(2025, 3, 31)}, {"AuxNPag", "Recibo a 30 y 60 días"}, {"AuxEnv", ""},
        {"AuxBru", 146.00}, {"AuxDEsp", 0.0}, {"AuxDPie", 0.0}, {"AuxPor", 0.0}, {"AuxGas", 0.0},
        {"AuxBas1", 118.50}, {"AuxIva1", 21.0}, {"AuxCuo1", 24.89}, {"AuxRec1", 0.0}, {"AuxCuoR1", 0.0},
        {"AuxBas2", 27.50}, {"AuxIva2", 4.0}, {"AuxCuo2", 1.10}, {"AuxRec2", 0.0}, {"AuxCuoR2", 0.0},
        {"AuxBas3", 0.0}, {"AuxBas4", 0.0}, {"AuxBas5", 0.0},
        {"AuxCuoR3", 0.0}, {"AuxCuoR4", 0.0}, {"AuxCuoR5", 0.0},
        {"AuxNet", 172.49}, {"AuxNetP", 172.49}, {"AuxEnt", 0.0}, {"AuxRetI", 0.0},
        {"AuxFec1", QDate(2025, 4, 30)}, {"AuxImp1", 86.25}, {"AuxFec2", QDate(2025, 5, 30)}, {"AuxImp2", 86.24},
        {"AuxImp3", 0.0}, {"AuxImp4", 0.0}, {"AuxImp5", 0.0}, {"AuxImp6", 0.0},
        {"AuxEmpNom", "DISTRIBUCIONES NORTE, S.L."}, {"AuxEmpDom", "Polígono Cogullada, nave 7"},
        {"AuxEmpPob", "Zaragoza"}, {"AuxEmpPos", "50014"}, {"AuxEmpPro", "Zaragoza"}, {"AuxEmpCif", "B50987654"}};
    // Goes over the defaults last, so a caller's value replaces the one above and a new key is
    // added. A test names only the fields in which its print row differs.
    for (auto it = auxExtra.begin(); it != auxExtra.end(); ++it)
        aux[it.key()] = it.value();
    fixture::addRow(e, "CabAux", aux);
    // Copied after the overrides, so it differs from the user's row only in user, party and net
    // total. C999 and 999,99 appear nowhere else in the data: either one in a PDF means the
    // selection by user let this row through.
    QVariantMap otro = aux;
    otro["AuxUsu"] = "ANA";
    otro["AuxPer"] = "C999";
    otro["AuxNet"] = 999.99;
    fixture::addRow(e, "CabAux", otro);
}

// `n` more article lines of the document, after the ones escribeDocumento wrote.
void relleno(fixture::DataFolder& f, const Documento& d, int n)
{
    // Only lines are added, with no header or print row, so the document stays one document and
    // its printed totals stay those of the first four lines. References are zero-padded (REF-001)
    // but the descriptions are not ("Artículo de relleno 1"); the tests count that description to
    // find lines lost or repeated.
    for (int i = 1; i <= n; ++i)
        fixture::addRow(f.empresa, "Histo",
                        {{"HisTip", d.tip}, {"HisDef", d.def}, {"HisEst", d.est}, {"HisSer", d.ser},
                         {"HisPer", d.per}, {"HisDoc2", d.num}, {"HisFec", kFecha}, {"HisTLin", "1"},
                         {"HisRef", QStringLiteral("REF-%1").arg(i, 3, 10, QLatin1Char('0'))},
                         {"HisDes", QStringLiteral("Artículo de relleno %1").arg(i)}, {"HisCan", 1.0},
                         {"HisPre", 1.0}, {"HisDto", 0.0}, {"HisImp", 1.0}, {"HisIva", 21.0},
                         {"HisAlm", "01"}, {"HisTMov", "ST"}, {"HisPer2", "C001"}});
}

// Builds the request for one model with the session's data folder and company database as they
// stand at the call, so the fixture folder has to exist first.
PeticionInforme peticion(const QString& modelo)
{
    PeticionInforme p;
    p.ArchivoInforme = db::sesion().CarpetaDatos + "\\Modelos\\" + modelo;
    p.ArchivoDatos = db::sesion().RutaBaseEmpresa;
    // A range with the same user at both ends, which selects that user's rows alone. It finds the
    // test's rows only while the session's user is the PEPE written in AuxUsu.
    p.FormulaSeleccion = "{CabAux.AuxUsu} in " + report::formulaLiteral(db::sesion().UsuarioActual) + " to "
        + report::formulaLiteral(db::sesion().UsuarioActual);
    return p;
}

// Writes the document to disk and returns the text read back from the file, so the tests judge the
// finished PDF and not the in-memory pages. `nombre` names the PDF and its picture in a folder
// shared by these tests, so two cases with one name would overwrite each other. `ruta`, when
// given, receives the path of the PDF for further reading.
QString pdf(const report::Document& doc, const QString& nombre, QString* ruta = nullptr)
{
    const QString dir = pdftools::outputDir(QStringLiteral("reports/modelos"));
    const QString fichero = dir + u'/' + nombre + QStringLiteral(".pdf");
    report::writePdf(doc, fichero);
    pdftools::png(fichero, 1, dir + u'/' + nombre);
    if (ruta)
        *ruta = fichero;
    return pdftools::text(fichero);
}

// Lists the definitions in the source tree, not the copies in a test's data folder. A folder that
// does not exist simply adds nothing to the list, so the caller has to check how many came back.
QStringList definiciones()
{
    QStringList out;
    for (const char* carpeta : {"/data/Modelos", "/data/Reports"}) {
        QDir d(QStringLiteral(APP_SOURCE_DIR) + QLatin1String(carpeta));
        for (const QString& f : d.entryList(QDir::Files))
            out << d.filePath(f);
    }
    return out;
}

}  // namespace

// Each slot builds its own data folder where it needs data, so the tests do not depend on each
// other's rows. The usual path is partes, escribeDocumento, peticion, construyeInforme and pdf,
// and then searches in the returned text. Slots ending in _data are not tests: Qt calls them to
// fill the table that the slot of the same name runs through row by row.
class TestModelos : public QObject {
    Q_OBJECT

private slots:
    // Checks each file twice, since well-formed XML may still be something the report engine
    // cannot read: first xmllint, then the engine's own loader.
    void everyDefinitionIsWellFormed()
    {
        const QStringList files = definiciones();
        // Without a minimum, a wrong source path would give an empty list and the loop below would
        // pass without checking a file.
        QVERIFY(files.size() >= 16);
        for (const QString& f : files) {
            QProcess p;
            p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f});
            // Also fails when xmllint is not installed, because a process that never started
            // cannot finish.
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, qPrintable(f + ": " + QString::fromUtf8(p.readAllStandardError())));
            report::loadDefinition(f);  // throws with the reason when the engine cannot read it
        }
        // One model for each pattern the model chooser lists.
        for (const char* ext : {"Alb", "Fac", "Fad", "ISP", "Int", "Pcl", "Ppr", "Pre", "Pro", "Env"}) {
            // The extension is what ties a model to its pattern, so each one needs at least one
            // file here. The failure message is the extension that has none.
            const QStringList m = QDir(QStringLiteral(APP_SOURCE_DIR "/data/Modelos"))
                                      .entryList({QStringLiteral("*.") + QLatin1String(ext)}, QDir::Files);
            QVERIFY2(!m.isEmpty(), ext);
        }
    }

    // The columns are fetched by name and type in documentModels, so both sides must change
    // together. Each row joins the shared lists below with the texts that only its model prints.
    void documentModels_data()
    {
        QTest::addColumn<QString>("modelo");
        QTest::addColumn<QStringList>("documento");  // tip def est per num ser fac
        QTest::addColumn<QString>("valorado");       // formula AValorado ("" leaves it unset)
        QTest::addColumn<QStringList>("esperado");
        QTest::addColumn<QStringList>("ausente");

        // Expected from each model in its full form. The figures are in the Spanish format, with a
        // decimal comma and two decimals, so the quantity 12.0 is looked for as "12,00". The page
        // text also proves that the four lines and the foot fit on one page.
        const QStringList comunes = {"DISTRIBUCIONES NORTE, S.L.", "C.I.F.: B50987654", "04/03/25",
                                     "Tornillo hexagonal M8 x 40", "TAC-10", "Entregar por la puerta",
                                     "12,00", "200,00", "Página 1 de 1"};
        // Prices, discount, amounts, bases, rates and VAT, for the models that print values
        // without being asked. The delivery note and the internal note need AValorado for that and
        // name their few amounts in their own rows.
        const QStringList cifras = {"8,45", "101,40", "5,00", "17,10", "27,50", "146,00", "118,50", "21,00",
                                    "24,89", "4,00", "1,10", "172,49 €"};
        // Read from the Clientes row through the party code. "50001 Zaragoza" is CliPos and CliPob
        // printed side by side.
        const QStringList cliente = {"FERRETERÍA GARCÍA, S.L.", "N.I.F.: B50123456", "Avda. de la Constitución, 14",
                                     "50001 Zaragoza"};
        // The two due dates and amounts of the print row. The row carries them for any kind of
        // document, so it is the model that decides whether they show.
        const QStringList vencimientos = {"VENCIMIENTOS", "30/04/25", "86,25", "30/05/25", "86,24"};
        // Marks of the other user's print row, which must be missing from each PDF.
        const QStringList otros = {"C999", "999,99"};

        // The quotes in 'S' belong to the value: a formula is passed as source text, and there a
        // string needs its own quotes. The heading joins the series with the number without its
        // blanks, so "A" and "    27" become A/27.
        QTest::newRow("Alb valued") << "Normal.Alb" << QStringList{"C", "A", "A", "C001", "    27", "A", "      "}
                                    << "'S'" << comunes + cliente + QStringList{"ALBARÁN", "A/27", "8,45", "172,49 €"}
                                    << otros;
        // Note 27 billed as invoice 12: the heading must take the invoice number (A/12) and its
        // date, while the note's own number and date move to a line above its articles.
        QTest::newRow("Fac") << "Normal.Fac" << QStringList{"C", "A", "F", "C001", "    27", "A", "    12"} << ""
                             << comunes + cifras + cliente + vencimientos
                                    + QStringList{"FACTURA", "A/12", "31/03/25", "Albarán nº 27 de fecha 04/03/25",
                                                  "TOTAL FACTURA", "Recibo a 30 y 60 días", "REF-0457"}
                             << otros;
        // A direct invoice, with the same number in `num` and `fac`. No delivery note stands
        // behind it, so the heading of a note must not appear.
        QTest::newRow("Fad") << "Normal.Fad" << QStringList{"C", "F", "F", "C001", "    35", "B", "    35"} << ""
                             << comunes + cifras + cliente + vencimientos
                                    + QStringList{"FACTURA", "B/35", "TOTAL FACTURA", "Recibo a 30 y 60 días"}
                             << otros + QStringList{"Albarán nº"};
        // Invoice 9 of series I, made from note 40. Only the sum of the lines, 146,00, is asked
        // for among the totals, together with the legal text of the reverse charge.
        QTest::newRow("ISP") << "Normal.ISP" << QStringList{"C", "A", "F", "C001", "    40", "I", "     9"} << ""
                             << comunes + cliente + vencimientos
                                    + QStringList{"FACTURA", "I/9", "31/03/25", "Albarán nº 40",
                                                  "INVERSIÓN DEL SUJETO PASIVO", "84.Uno.2º", "146,00"}
                             << otros;
        // The print row holds instalments here too, so their absence shows that the order model
        // leaves them out even when there is data for them.
        QTest::newRow("Pcl") << "Normal.Pcl" << QStringList{"C", "P", "P", "C001", "   101", "A", "      "} << ""
                             << comunes + cifras + cliente
                                    + QStringList{"PEDIDO", "A/101", "TOTAL PEDIDO", "Fecha de entrega:", "20/03/25"}
                             << otros + QStringList{"VENCIMIENTOS", "30/04/25"};
        // The party is P001, to be looked up among the suppliers. The customer also exists in the
        // database, and FERRETERÍA in the text would mean that the wrong table was read.
        QTest::newRow("Ppr") << "Normal.Ppr" << QStringList{"P", "P", "P", "P001", "    55", "A", "      "} << ""
                             << comunes + cifras
                                    + QStringList{"PEDIDO", "A/55", "DATOS DEL PROVEEDOR", "SUMINISTROS DEL EBRO, S.A.",
                                                  "N.I.F.: A50555111", "50171 Utebo", "Proveedor"}
                             << otros + QStringList{"FERRETERÍA"};
        QTest::newRow("Pre") << "Normal.Pre" << QStringList{"C", "N", "P", "C001", "     7", "A", "      "} << ""
                             << comunes + cifras + cliente + QStringList{"PRESUPUESTO", "A/7", "Validez hasta:", "ACEPTADO"}
                             << otros;
        QTest::newRow("Pro") << "Normal.Pro" << QStringList{"C", "E", "P", "C001", "     3", "A", "      "} << ""
                             << comunes + cifras + cliente + QStringList{"PROFORMA", "A/3", "sin validez como factura"}
                             << otros;
        // The party is the operator, whose name and department are printed. ST and C001 come from
        // the lines (HisTMov and HisPer2), not from the header.
        QTest::newRow("Int valued") << "Normal.Int" << QStringList{"I", "I", "A", "O01", "    14", "A", "      "}
                                    << "'S'"
                                    << comunes + QStringList{"ALBARÁN INTERNO", "A/14", "LUIS MARTÍN", "Almacén",
                                                             "ST", "C001", "8,45", "172,49 €", "Reposición"}
                                    << otros;
        // The same note as the row above without the formula: the price and the total are in the
        // data but must not be printed, so valuing is something the request has to ask for.
        QTest::newRow("Int plain") << "Normal.Int" << QStringList{"I", "I", "A", "O01", "    14", "A", "      "}
                                   << "" << QStringList{"ALBARÁN INTERNO", "Tornillo hexagonal M8 x 40", "12,00"}
                                   << otros + QStringList{"8,45", "172,49"};
    }

    void documentModels()
    {
        QFETCH(QString, modelo);
        QFETCH(QStringList, documento);
        QFETCH(QString, valorado);
        QFETCH(QStringList, esperado);
        QFETCH(QStringList, ausente);
        // Made anew for each data row, so the document of one model cannot appear in the next.
        fixture::DataFolder f;
        partes(f);
        const Documento d{documento[0], documento[1], documento[2], documento[3], documento[4], documento[5],
                          documento[6]};
        escribeDocumento(f, d);
        PeticionInforme p = peticion(modelo);
        // An empty value adds no entry to the map at all, which is not the same as passing an
        // empty formula.
        if (!valorado.isEmpty())
            p.Formulas["AValorado"] = valorado;
        const report::Document doc = construyeInforme(p, true);
        // Checked before the texts, because a model that spilled onto a second page could still
        // contain them all.
        QCOMPARE(doc.pages.size(), size_t(1));
        const QString nombre = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        const QString txt = pdf(doc, nombre);
        // The message carries the whole text of the PDF, so a failure caused by spacing or a split
        // line can be seen without opening the file.
        for (const QString& s : esperado)
            QVERIFY2(txt.contains(s), qPrintable(modelo + ": falta «" + s + "»\n" + txt));
        for (const QString& s : ausente)
            QVERIFY2(!txt.contains(s), qPrintable(modelo + ": sobra «" + s + "»"));
    }

    // An invoice made of two delivery notes: both notes' lines under their own heading, the
    // totals of the invoice (on its last print row) once.
    void invoiceOfTwoNotes()
    {
        fixture::DataFolder f;
        partes(f);
        // Both notes have invoice number 12 and series A, which makes them one invoice. The first
        // print row has net total and instalments at zero, as the amount to pay is written only on
        // the last.
        escribeDocumento(f, {"C", "A", "F", "C001", "    27", "A", "    12"},
                  {{"AuxNet", 0.0}, {"AuxBru", 146.0}, {"AuxImp1", 0.0}, {"AuxImp2", 0.0}});
        // Totals accumulated over both notes: bases 2 x 118.50 = 237.00 and 2 x 27.50 = 55.00,
        // together 292.00; with VAT of 49.77 and 2.20 the net is 343.97.
        escribeDocumento(f, {"C", "A", "F", "C001", "    28", "A", "    12"},
                  {{"AuxBru", 292.0}, {"AuxBas1", 237.0}, {"AuxCuo1", 49.77}, {"AuxBas2", 55.0},
                   {"AuxCuo2", 2.20}, {"AuxNet", 343.97}});
        const QString txt = pdf(construyeInforme(peticion("Normal.Fac"), true), "factura_dos_albaranes");
        QVERIFY(txt.contains("Albarán nº 27"));
        QVERIFY(txt.contains("Albarán nº 28"));
        // Once for each note: four would mean that the lines were joined to both print rows, and
        // one that a note was lost.
        QCOMPARE(txt.count("Tornillo hexagonal"), 2);
        QVERIFY(txt.contains("343,97 €"));
        QVERIFY(txt.contains("292,00"));
        QCOMPARE(txt.count("TOTAL FACTURA"), 1);
    }

    // Delivery notes of several pages: every page of a note, the ones its lines run on to and
    // the one its foot moves to, shows the note's heading once (company, number, customer and
    // the column heads); the next note starts a page of its own with its own heading, once.
    void deliveryNotesOverSeveralPages_data()
    {
        QTest::addColumn<int>("lineas");  // lines of note 27 beyond the usual four
        QTest::addColumn<QStringList>("paginas");  // the note on each page
        // A page takes 35 lines under the heading; 4 + 28 lines leave no room for the foot,
        // which moves to page 2; 4 + 45 and 4 + 80 lines run on with the foot beneath them.
        QTest::newRow("foot on a page of its own") << 28 << QStringList{"A/27", "A/27", "A/28"};
        // 49 lines in all: 35 fill page 1 and the other 14 go to page 2, with the foot below them.
        QTest::newRow("lines over two pages") << 45 << QStringList{"A/27", "A/27", "A/28"};
        // 84 lines in all: 35 + 35 on the first two pages and 14 on the third, so the heading has
        // to repeat twice.
        QTest::newRow("lines over three pages") << 80 << QStringList{"A/27", "A/27", "A/27", "A/28"};
    }

    void deliveryNotesOverSeveralPages()
    {
        QFETCH(int, lineas);
        QFETCH(QStringList, paginas);
        fixture::DataFolder f;
        partes(f);
        const Documento largo{"C", "A", "A", "C001", "    27", "A", "      "};
        escribeDocumento(f, largo);
        escribeDocumento(f, {"C", "A", "A", "C001", "    28", "A", "      "});
        // These lines of note 27 are stored after those of note 28, so the report has to gather
        // them by document and cannot rely on the order in which the rows were written.
        relleno(f, largo, lineas);
        PeticionInforme p = peticion("Normal.Alb");
        p.Formulas["AValorado"] = "'S'";
        const report::Document doc = construyeInforme(p, true);
        const QString nombre = QStringLiteral("albaranes_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        // The text tool ends each page with a form feed; empty parts are dropped so that the last
        // one does not count as an extra page.
        const QStringList pages = pdf(doc, nombre).split(u'\f', Qt::SkipEmptyParts);
        // Has to come before the loop, which uses the same index for both lists.
        QCOMPARE(pages.size(), paginas.size());
        int rellenos = 0;
        for (int i = 0; i < pages.size(); ++i) {
            const QString& pg = pages[i];
            const QString donde = QStringLiteral("página %1:\n").arg(i + 1) + pg;
            QVERIFY2(pg.count(QStringLiteral("ALBARÁN")) == 1, qPrintable(donde));
            QVERIFY2(pg.count(QStringLiteral("DATOS DEL CLIENTE")) == 1, qPrintable(donde));
            QVERIFY2(pg.count(QStringLiteral("DISTRIBUCIONES NORTE, S.L.")) == 2, qPrintable(donde));  // and the foot
            QVERIFY2(pg.count(QStringLiteral("Descripción")) == 1, qPrintable(donde));
            // An exact count, so the number must be the one of the note this page belongs to and
            // must not be repeated in the body.
            QVERIFY2(pg.count(paginas[i]) == 1, qPrintable(donde));
            // The numbering runs through the whole file and does not start again with the second
            // note.
            QVERIFY2(pg.contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages.size())), qPrintable(donde));
            rellenos += int(pg.count(QStringLiteral("Artículo de relleno")));
        }
        // The sum over the pages proves that no line was lost or printed twice at a page break.
        QCOMPARE(rellenos, lineas);
        // Each note's foot once, on its last page.
        QCOMPARE(pages.join(QString()).count(QStringLiteral("RECIBÍ CONFORME")), 2);
        // Note 28 takes just the last page, so the page before it is the end of note 27.
        QVERIFY(pages[pages.size() - 2].contains(QStringLiteral("RECIBÍ CONFORME")));
        QVERIFY(pages.last().contains(QStringLiteral("RECIBÍ CONFORME")));
    }

    // An invoice of two notes whose first fills page 1: the second note's heading does not fit
    // at its foot and opens page 2, once, under the invoice's heading repeated there; the
    // first note's heading is not repeated.
    void invoiceNoteHeadingAtAPageFoot()
    {
        fixture::DataFolder f;
        partes(f);
        // Kept in a variable because relleno needs the same key to add its lines to this note and
        // not to the second.
        const Documento primero{"C", "A", "F", "C001", "    27", "A", "    12"};
        escribeDocumento(f, primero, {{"AuxNet", 0.0}, {"AuxImp1", 0.0}, {"AuxImp2", 0.0}});
        escribeDocumento(f, {"C", "A", "F", "C001", "    28", "A", "    12"});
        relleno(f, primero, 29);  // 33 lines: the page has room for 34, not for a heading and a line
        const QStringList pages =
            pdf(construyeInforme(peticion("Normal.Fac"), true), "factura_albaran_al_pie").split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QString donde = QStringLiteral("página %1:\n").arg(i + 1) + pages[i];
            QVERIFY2(pages[i].count(QStringLiteral("DATOS DEL CLIENTE")) == 1, qPrintable(donde));
            QVERIFY2(pages[i].count(QStringLiteral("A/12")) == 1, qPrintable(donde));
            QVERIFY2(pages[i].contains(QStringLiteral("Página %1 de 2").arg(i + 1)), qPrintable(donde));
        }
        QCOMPARE(pages[0].count(QStringLiteral("Albarán nº 27")), 1);
        QCOMPARE(pages[0].count(QStringLiteral("Albarán nº 28")), 0);
        // The last line of the first note is still on page 1, so what moved to page 2 is the
        // second note's heading and not a line left over.
        QVERIFY(pages[0].contains(QStringLiteral("Artículo de relleno 29")));
        QCOMPARE(pages[1].count(QStringLiteral("Albarán nº 27")), 0);
        QCOMPARE(pages[1].count(QStringLiteral("Albarán nº 28")), 1);
        QCOMPARE(pages[1].count(QStringLiteral("TOTAL FACTURA")), 1);
    }

    // Package labels (1 of 3 ...) and unit labels with their article, serial number and the
    // EAN-13 bar code of AuxRef2, read back with a bar-code reader.
    void shippingLabels()
    {
        fixture::DataFolder f;
        partes(f);
        auto& e = f.empresa;
        // What the label rows share. There is no header and there are no lines: a label comes from
        // its print row and the customer or delivery address it points at.
        const QVariantMap base = {{"AuxUsu", "PEPE"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxEst", "A"},
                                  {"AuxSer", "A"}, {"AuxPer", "C001"}, {"AuxNum", "    27"}, {"AuxFec", kFecha},
                                  {"AuxEmpNom", "DISTRIBUCIONES NORTE, S.L."}, {"AuxEmpDom", "Polígono Cogullada, nave 7"},
                                  {"AuxEmpPos", "50014"}, {"AuxEmpPob", "Zaragoza"}};
        for (int i = 1; i <= 3; ++i) {
            QVariantMap r = base;
            // In a label row AuxFac is the ordinal of the label and AuxPag the number of labels,
            // so "     1" and "     3" print as "1 de 3".
            r["AuxFac"] = QString::number(i).rightJustified(6, u' ');
            r["AuxPag"] = QStringLiteral("     3");
            r["AuxEnv"] = QStringLiteral("OBRA");
            fixture::addRow(e, "CabAux", r);
        }
        // A unit label: without AuxEnv it goes to the customer's own address, hence the expected
        // "50001 Zaragoza" next to the 50003 of the packages. AuxNPag, the payment text in the
        // other documents, holds the serial number here.
        QVariantMap u = base;
        u["AuxFac"] = "1";
        u["AuxPag"] = "1";
        u["AuxRef1"] = "8412345678905";
        // The last digit is the EAN-13 check digit: 33 from the odd positions plus 3 x 24 from the
        // even ones is 105, and 5 more reach 110. With another last digit the code would not be
        // valid for a reader.
        u["AuxRef2"] = "8412345678905";
        u["AuxDes"] = "Taladro percutor 750 W";
        u["AuxNPag"] = "SN-2025-0042";
        fixture::addRow(e, "CabAux", u);
        QVariantMap otro = u;
        otro["AuxUsu"] = "ANA";
        otro["AuxDes"] = "Etiqueta de otro usuario";
        fixture::addRow(e, "CabAux", otro);

        const report::Document doc = construyeInforme(peticion("Normal.Env"), true);
        // Three packages and one unit; a fifth record would be the label of the other user.
        QCOMPARE(doc.recordCount, 4);
        QString ruta;
        const QString txt = pdf(doc, "etiquetas", &ruta);
        for (const char* s : {"1 de 3", "2 de 3", "3 de 3", "1 de 1", "OBRA CALLE ALFONSO I", "50003 Zaragoza",
                              "FERRETERÍA GARCÍA, S.L.", "50001 Zaragoza", "Documento A/27 de 04/03/25",
                              "Taladro percutor 750 W", "Nº serie: SN-2025-0042", "DISTRIBUCIONES NORTE, S.L."})
            QVERIFY2(txt.contains(QString::fromUtf8(s)), s);
        QVERIFY(!txt.contains("otro usuario"));

        // A second picture under its own name, made at 300 for the bar-code reader, so that the
        // one written by pdf() stays as it was.
        const QString png = pdftools::png(ruta, 1, pdftools::outputDir("reports/modelos") + "/etiquetas_300", 300);
        QVERIFY(!png.isEmpty());
        QProcess z;
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
        QVERIFY(z.waitForFinished(60000));
        const QString leido = QString::fromLatin1(z.readAllStandardOutput()).trimmed();
        // Compares the whole output, not a part of it, so a second bar code on the picture, for
        // instance on a package label without AuxRef2, would fail too.
        QCOMPARE(leido, QStringLiteral("EAN-13:8412345678905"));
    }
};

QTEST_MAIN(TestModelos)
#include "test_modelos.moc"
