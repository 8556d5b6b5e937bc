// Report requests handed to the viewer and to direct printing, the database each report
// reads, and the listings and document models shipped with the program.

#include "support/PdfTools.h"
#include "ReportsFixture.h"
#include "support/ScriptedMsgBox.h"

#include "platform/report/Formula.h"
#include "platform/report/Render.h"
#include "platform/vb/Format.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "reports/Informe.h"
#include "reports/PeticionInforme.h"

#include <QPrinter>
#include <QtTest>

using namespace reports;

namespace {

// The message constant is stored as UTF-8 bytes, so it is decoded once here and the tests can
// compare it with the prompt a message box received.
const QString kNoEncontrado = QString::fromUtf8(kInformeNoEncontrado);

// A print buffer row of an invoiced delivery note with its totals, and its lines.
void documentoFacturado(fixture::DataFolder& f)
{
    // The rows form one document and hang together by key: customer C001, type C, series A and
    // number 27 repeat in Cabece, Histo and CabAux. The numbers are text padded with blanks to six
    // characters, so a row written with a plain "27" would carry a different key.
    auto& e = f.empresa;
    fixture::addRow(e, "Clientes", {{"CliCod", "C001"}, {"CliNom", "FERRETERÍA GARCÍA, S.L."},
                                    {"CliDom", "Avda. de la Constitución, 14"}, {"CliPos", "50001"},
                                    {"CliPob", "Zaragoza"}, {"CliPro", "Zaragoza"},
                                    {"CliDni", "B50123456"}, {"CliPais", "E"}, {"CliCriterio", "N"}});
    fixture::addRow(e, "Cabece", {{"CabTip", "C"}, {"CabEst", "F"}, {"CabDef", "A"}, {"CabPer", "C001"},
                                  {"CabNum", "    27"}, {"CabFec", QDate(2025, 3, 4)}, {"CabSer", "A"},
                                  {"CabFac", "    12"}, {"CabSPed", "PED-0457"}, {"CabBul", 3.0}});
    // Columns are line type, reference, description, quantity, price and discount percent. The
    // amounts work out as 12 x 8.45 = 101.40, 200 x 0.09 less 5% = 17.10 and 10 x 2.75 = 27.50,
    // together 146.00. The type 3 line is text only and adds nothing.
    const QList<QVariantList> lines = {
        {"1", "TOR-M8", "Tornillo hexagonal M8 x 40 galvanizado (caja 100 u.)", 12.0, 8.45, 0.0},
        {"1", "TAC-10", "Taco de nailon 10 mm", 200.0, 0.09, 5.0},
        {"1", "BRO-6", "Broca HSS 6 mm", 10.0, 2.75, 0.0},
        {"3", "", "Entregado en obra: calle Alfonso I, 3", 0.0, 0.0, 0.0},
    };
    for (const auto& l : lines)
        fixture::addRow(e, "Histo", {{"HisTip", "C"}, {"HisDef", "A"}, {"HisEst", "F"}, {"HisSer", "A"},
                                     {"HisPer", "C001"}, {"HisDoc2", "    27"}, {"HisFec", QDate(2025, 3, 4)},
                                     {"HisTLin", l[0]}, {"HisRef", l[1]}, {"HisDes", l[2]}, {"HisCan", l[3]},
                                     {"HisPre", l[4]}, {"HisDto", l[5]},
                                     {"HisImp", vb::redondea(l[3].toDouble() * l[4].toDouble() * (1 - l[5].toDouble() / 100), 2)}});
    // These totals are written by hand, not summed from the lines, so a change to a quantity,
    // price or discount above has to be carried over here and into invoiceModel. Base 146.00 at
    // 21% gives 30.66, net 176.66, split into two instalments of 88.33. The invoice date, 31
    // March, differs from the note's, 4 March, so a test can tell which one was printed.
    const QVariantMap aux = {
        {"AuxUsu", "PEPE"}, {"AuxTip", "C"}, {"AuxDef", "A"}, {"AuxEst", "F"}, {"AuxSer", "A"},
        {"AuxPer", "C001"}, {"AuxNum", "    27"}, {"AuxFac", "    12"}, {"AuxFec", QDate(2025, 3, 4)},
        {"AuxFecF", QDate(2025, 3, 31)}, {"AuxNPag", "Recibo a 30 y 60 días"},
        {"AuxBru", 146.00}, {"AuxDEsp", 0.0}, {"AuxDPie", 0.0}, {"AuxPor", 0.0}, {"AuxGas", 0.0},
        {"AuxBas1", 146.00}, {"AuxIva1", 21.0}, {"AuxCuo1", 30.66}, {"AuxRec1", 0.0}, {"AuxCuoR1", 0.0},
        {"AuxBas2", 0.0}, {"AuxBas3", 0.0}, {"AuxBas4", 0.0}, {"AuxBas5", 0.0},
        {"AuxCuoR2", 0.0}, {"AuxCuoR3", 0.0}, {"AuxCuoR4", 0.0}, {"AuxCuoR5", 0.0},
        {"AuxNet", 176.66}, {"AuxEnt", 0.0}, {"AuxRetI", 0.0},
        {"AuxFec1", QDate(2025, 4, 30)}, {"AuxImp1", 88.33}, {"AuxFec2", QDate(2025, 5, 30)}, {"AuxImp2", 88.33},
        {"AuxImp3", 0.0}, {"AuxImp4", 0.0}, {"AuxImp5", 0.0}, {"AuxImp6", 0.0},
        {"AuxEmpNom", "DISTRIBUCIONES NORTE, S.L."}, {"AuxEmpDom", "Polígono Industrial Cogullada, nave 7"},
        {"AuxEmpPob", "Zaragoza"}, {"AuxEmpPos", "50014"}, {"AuxEmpPro", "Zaragoza"}, {"AuxEmpCif", "B50987654"}};
    fixture::addRow(e, "CabAux", aux);
    // Another user's print row never shows in this user's documents.
    QVariantMap otro = aux;
    otro["AuxUsu"] = "ANA";
    // C999 appears nowhere else in the data, so finding it in the printed text means that the user
    // selection let the wrong row through.
    otro["AuxPer"] = "C999";
    fixture::addRow(e, "CabAux", otro);
}

// Builds a request for a document model, limited to the print rows of the current user. It reads
// the data folder, company database and user from the session, so a DataFolder must exist before
// the call.
PeticionInforme modelo(const QString& fichero)
{
    PeticionInforme p;
    p.ArchivoInforme = db::sesion().CarpetaDatos + "\\Modelos\\" + fichero;
    p.ArchivoDatos = db::sesion().RutaBaseEmpresa;
    // A range from a value to itself works as an equality test. formulaLiteral turns the user name
    // into a literal of the formula language, so the name is not pasted in raw.
    p.FormulaSeleccion = "{CabAux.AuxUsu} in " + report::formulaLiteral(db::sesion().UsuarioActual)
        + " to " + report::formulaLiteral(db::sesion().UsuarioActual);
    return p;
}

// Writes the document to a PDF in the output folder, adds a picture when asked, and returns the
// text read back from that PDF. Checks on the result therefore cover the PDF writer as well as the
// report layout.
QString keep(const report::Document& doc, const QString& name, bool picture)
{
    const QString dir = pdftools::outputDir(QStringLiteral("reports"));
    const QString pdf = dir + u'/' + name + QStringLiteral(".pdf");
    report::writePdf(doc, pdf);
    if (picture)
        pdftools::png(pdf, 1, dir + u'/' + name);
    return pdftools::text(pdf);
}

}  // namespace

// Each private slot is run by Qt Test as a separate case and sets up its own DataFolder first,
// since the requests take their paths from it. Requests reach the code by two routes:
// construyeInforme and GuardaInformePDF take one as an argument, while CRXI::muestra and
// ImprimeInforme take none and work from the global InformeActual. That global holds a pointer, so
// it must be set before the call and the request must stay alive during it.
class TestInformes : public QObject {
    Q_OBJECT

private slots:
    void databaseByReportName()
    {
        fixture::DataFolder f;
        const QString d = f.datos;
        // The request path uses backslashes and any mix of case, while the resulting path comes
        // back with forward slashes.
        QCOMPARE(TablaBasesInforme(d + "\\REPORTS\\lisusers.rpt").ruta, d + "/Acceso.mdb");
        QVERIFY(TablaBasesInforme(d + "\\Reports\\LisUsers.rpt").baseAcceso);
        // Both agenda reports read the agenda kept in the company's own folder, 01, not one in the
        // data folder root.
        QCOMPARE(TablaBasesInforme(d + "\\Reports\\Agenda.rpt").ruta, d + "/01/Agenda.mdb");
        QCOMPARE(TablaBasesInforme(d + "\\Reports\\AgendaC.rpt").ruta, d + "/01/Agenda.mdb");
        // The name is looked for inside the path.
        QCOMPARE(TablaBasesInforme(d + "\\Reports\\XLISEMP.RPT").ruta, d + "/Empresas.mdb");
        QCOMPARE(TablaBasesInforme(d + "\\Reports\\LisEmpFace.rpt").ruta, d + "/Empresas.mdb");
        // LisAge does not contain the full word Agenda, so it matches none of the special names
        // and falls back to the company database.
        QCOMPARE(TablaBasesInforme(d + "\\Reports\\LisAge.rpt").ruta, d + "/01/gesvornw.mdb");
        QVERIFY(!TablaBasesInforme(d + "\\Reports\\LisAge.rpt").baseAcceso);
    }

    void filesFoundWithoutRegardToCase()
    {
        fixture::DataFolder f;
        QVERIFY(!localizaInforme(f.datos + "\\Reports\\LisUsers.rpt").isEmpty());
        QVERIFY(!localizaInforme(f.datos + "\\reports\\LISUSERS.RPT").isEmpty());
        QVERIFY(!localizaInforme(f.datos + "\\MODELOS\\normal.fac").isEmpty());
        QVERIFY(localizaInforme(f.datos + "\\Reports\\NoExiste.rpt").isEmpty());
        // A path that climbs out of the report folder with ".." gives the same empty result as a
        // report that does not exist.
        QVERIFY(localizaInforme(f.datos + "\\Reports\\..\\Acceso.mdb").isEmpty());
    }

    void viewerShowsUsersFromTheUsersDatabase()
    {
        fixture::DataFolder f;
        // The users go in with PEPE first and ANA second, the reverse of the order expected in the
        // listing, so the order check below cannot pass just by insertion order. Both password
        // values start with h4sh, which lets one search prove that neither is printed.
        fixture::addRow(f.acceso, "Usuario", {{"UseCod", "PEPE"}, {"UseNom", "JOSÉ PÉREZ"}, {"UsePass", "h4sh-pepe"},
                                              {"UseEmp", "01"}, {"UseEst", "A"}});
        fixture::addRow(f.acceso, "Usuario", {{"UseCod", "ANA"}, {"UseNom", "ANA MARTÍNEZ"}, {"UsePass", "h4sh-ana"},
                                              {"UseCtaMail", "ana@example.es"}});
        PeticionInforme p;
        p.ArchivoInforme = f.datos + "\\Reports\\LisUsers.rpt";
        p.ArchivoDatos = db::sesion().RutaBaseEmpresa;  // the viewer reads Acceso.mdb all the same
        InformeActual = &p;
        // The scripted boxes are set up before the viewer opens so that a message raised while it
        // loads is recorded and can be counted.
        ScriptedMsgBox boxes;
        CRXI* w = CRXI::muestra(false);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Listados"));
        QCOMPARE(boxes.count(), 0);
        // This is a reference to the viewer's own document, not a copy, so its last use has to
        // come before the window is closed with descargar.
        const report::Document& doc = w->visor()->document();
        QCOMPARE(doc.recordCount, 2);
        const QString txt = doc.plainText();
        QVERIFY(txt.indexOf("ANA MARTÍNEZ") < txt.indexOf("JOSÉ PÉREZ"));
        QVERIFY(txt.contains("Conectado"));
        QVERIFY(txt.contains("DISTRIBUCIONES NORTE, S.L."));
        QVERIFY(!txt.contains("h4sh"));
        // The request may change at once: the open viewer keeps its own report.
        p.ArchivoInforme = "otro";
        QCOMPARE(w->visor()->document().recordCount, 2);
        keep(doc, "LisUsers", true);
        w->descargar();
    }

    void missingReportFile()
    {
        fixture::DataFolder f;
        PeticionInforme p;
        p.ArchivoInforme = f.datos + "\\Reports\\NoExiste.rpt";
        InformeActual = &p;
        ScriptedMsgBox boxes;
        // A window is returned and shown even though the report failed to load; it simply has no
        // document, so the caller still has to close it.
        CRXI* w = CRXI::muestra(false);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.lastPrompt(), kNoEncontrado);
        // The style combines several flags in one number, so the critical icon is tested with a
        // mask instead of by equality.
        QVERIFY(boxes.calls().first().style & vb::vbCritical);
        QVERIFY(!w->visor()->hasDocument());
        QVERIFY(w->isVisible());
        // Qt returns null when no override cursor is set, so this proves that a failed load leaves
        // no wait cursor behind.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        w->descargar();
    }

    void badSelectionIsReportedNotRun()
    {
        fixture::DataFolder f;
        PeticionInforme p;
        p.ArchivoInforme = f.datos + "\\Reports\\LisEmp.rpt";
        // The range lacks its upper value. The text is 27 characters long, so the error is
        // reported at position 28, counted from 1: just past the end, where the value was
        // expected.
        p.FormulaSeleccion = "{Empresas.EmpCod} in 'A' to";
        InformeActual = &p;
        ScriptedMsgBox boxes;
        CRXI* w = CRXI::muestra(false);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastPrompt().contains("posición 28"), qPrintable(boxes.transcript()));
        QVERIFY(!w->visor()->hasDocument());
        w->descargar();
        // This formula is well formed but names a field that the table does not have, so the
        // message must name the field. InformeActual still points at p, so changing p is enough
        // for the next viewer.
        p.FormulaSeleccion = "{Empresas.EmpNoHay} = 'A'";
        w = CRXI::muestra(false);
        QVERIFY(boxes.lastPrompt().contains("EmpNoHay"));
        w->descargar();
    }

    void twoViewersAreIndependent()
    {
        fixture::DataFolder f;
        fixture::addRow(f.empresas, "Empresas", {{"EmpCod", "01"}, {"EmpNom", "DISTRIBUCIONES NORTE, S.L."},
                                                 {"EmpCIF", "B50987654"}, {"EmpAno", "2025"}});
        fixture::addRow(f.empresas, "Empresas", {{"EmpCod", "02"}, {"EmpNom", "NORTE SERVICIOS, S.A."},
                                                 {"EmpCIF", "A50111222"}, {"EmpAno", "2025"}});
        PeticionInforme p;
        p.ArchivoInforme = f.datos + "\\Reports\\LisEmp.rpt";
        p.FormulaSeleccion = "{Empresas.EmpCod} in '01' to '01'";
        InformeActual = &p;
        CRXI* a = CRXI::muestra(false);
        // The same request object is altered while the first viewer is open. Viewer a must keep
        // its single company, 01, while b takes both.
        p.FormulaSeleccion = "{Empresas.EmpCod} in '01' to '02'";
        // The leading minus asks for descending order, so company 02 comes before 01.
        p.CamposOrden[0] = "-{Empresas.EmpCod}";
        CRXI* b = CRXI::muestra(false);
        QVERIFY(a != b);
        QCOMPARE(a->visor()->document().recordCount, 1);
        QCOMPARE(b->visor()->document().recordCount, 2);
        const QString txt = b->visor()->document().plainText();
        QVERIFY(txt.indexOf("NORTE SERVICIOS") < txt.indexOf("B50987654"));
        keep(b->visor()->document(), "LisEmp", true);
        a->descargar();
        b->descargar();
    }

    void formulasByNameAndParameters()
    {
        fixture::DataFolder f;
        // A report with formulas of both groups and parameters in and out of the table.
        QFile rpt(f.datos + "/REPORTS/Prueba.rpt");
        QVERIFY(rpt.open(QIODevice::WriteOnly));
        // Every value a request may replace is stored as "guardado", so that word in the output
        // would show that a stored value leaked through.
        rpt.write(R"(<report title="Prueba"><table name="NomAlm"/>
  <formula name="EmpCIF">'guardado'</formula>
  <formula name="AValorado">'guardado'</formula>
  <formula name="Propia">'propia'</formula>
  <parameter name="Titulo1">guardado</parameter>
  <parameter name="Dias">guardado</parameter>
  <parameter name="Moneda">EUR</parameter>
  <band type="reportHeader" height="5">
    <field x="0" y="0" w="190" h="5" value="{@EmpCIF} + '|' + {@AValorado} + '|' + {@Propia} + '|' + {?Titulo1} + '|' + {?Dias} + '|' + {?Moneda}"/>
  </band></report>)");
        rpt.close();
        PeticionInforme p;
        p.ArchivoInforme = f.datos + "\\Reports\\Prueba.rpt";
        // Formula values are expressions, so a text needs its own quotes inside the string.
        // Parameter values, set below by number, are plain text.
        p.Formulas["EmpCIF"] = "'B50987654'";
        p.Parametros[1] = "TITULO";
        // Entry 4 matches none of the report's parameters, so its text must not show up anywhere.
        // Dias, which the request leaves unset, prints empty instead of its stored value.
        p.Parametros[4] = "sin nombre";
        InformeActual = &p;
        const report::Document doc = construyeInforme(p, true);
        // Formulas of the tables take the request's value, or nothing when it set none; the
        // report's own formula and a parameter outside the table keep their stored values.
        QCOMPARE(doc.pages[0].elements[0].text, QStringLiteral("B50987654||propia|TITULO||EUR"));
    }

    void directPrintingReadsTheCompanyDatabase()
    {
        fixture::DataFolder f;
        documentoFacturado(f);
        const QString pdf = pdftools::outputDir("reports") + "/impresion_directa.pdf";
        // The output folder outlives the run, so an older PDF is removed first; otherwise it could
        // pass for the result of this print.
        QFile::remove(pdf);
        // The hook redirects the printer to a PDF file, so no real printer is needed. It captures
        // the local path by reference, which is why it is cleared at the end of the test.
        setPreparaImpresora([&](QPrinter& pr) {
            pr.setOutputFormat(QPrinter::PdfFormat);
            pr.setOutputFileName(pdf);
        });
        ScriptedMsgBox boxes;
        PeticionInforme p = modelo("normal.fac");
        InformeActual = &p;
        ImprimeInforme();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(informeImpreso());
        QVERIFY(pdftools::text(pdf).contains("TOTAL FACTURA"));

        // A users listing printed directly reads the company database, which has no users.
        PeticionInforme u;
        // The viewer takes this same listing from Acceso.mdb. Direct printing does not switch
        // databases, so the error has to name the table Usuario.
        u.ArchivoInforme = f.datos + "\\Reports\\LisUsers.rpt";
        InformeActual = &u;
        QFile::remove(pdf);
        ImprimeInforme();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastPrompt().contains("Usuario"), qPrintable(boxes.lastPrompt()));
        QVERIFY(!QFile::exists(pdf));
        // The flag was true after the invoice above; a failed print must set it back to false.
        QVERIFY(!informeImpreso());

        // A missing model: the message, no printout.
        PeticionInforme m = modelo("NoHay.Alb");
        InformeActual = &m;
        ImprimeInforme();
        QCOMPARE(boxes.lastPrompt(), kNoEncontrado);
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        setPreparaImpresora({});
    }

    void pdfOfARequest()
    {
        fixture::DataFolder f;
        documentoFacturado(f);
        ScriptedMsgBox boxes;
        // The name keeps the blanks of the padded invoice number, so this also covers saving to a
        // path with spaces.
        const QString pdf = f.tmp.filePath("FAC-C001-A    12.PDF");
        QVERIFY(GuardaInformePDF(modelo("Normal.Fac"), pdf));
        QVERIFY(pdftools::text(pdf).contains("TOTAL FACTURA"));
        // A folder that cannot be written: the message, and false.
        QVERIFY(!GuardaInformePDF(modelo("Normal.Fac"), f.tmp.filePath("no/existe/x.pdf")));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!GuardaInformePDF(modelo("NoHay.Fac"), pdf));
        QCOMPARE(boxes.lastPrompt(), kNoEncontrado);
    }

    void invoiceModel()
    {
        fixture::DataFolder f;
        documentoFacturado(f);
        const PeticionInforme p = modelo("Normal.Fac");
        const report::Document doc = construyeInforme(p, true);
        QCOMPARE(doc.pages.size(), size_t(1));
        const QString txt = keep(doc, "factura", true);
        // The list joins data from several tables: the customer, the invoice totals, the note's
        // own date and order number, and the line amounts. "A/12" also shows that the blanks of
        // the padded number are dropped in print.
        for (const char* s : {"FACTURA", "DISTRIBUCIONES NORTE, S.L.", "C.I.F.: B50987654",
                              "FERRETERÍA GARCÍA, S.L.", "N.I.F.: B50123456", "A/12", "31/03/25",
                              "Albarán nº 27 de fecha 04/03/25", "Tornillo hexagonal M8",
                              "Entregado en obra", "101,40", "17,10", "27,50", "146,00", "21,00",
                              "30,66", "176,66 €", "30/04/25", "88,33", "Recibo a 30 y 60 días",
                              "PED-0457", "Página 1 de 1"})
            QVERIFY2(txt.contains(QString::fromUtf8(s)), s);
        QVERIFY(!txt.contains("C999"));
        // The discount column shows only where there is a discount; a text line has no figures.
        QVERIFY(txt.contains("5,00"));
    }

    void deliveryNoteModelValuedOrNot()
    {
        fixture::DataFolder f;
        documentoFacturado(f);
        PeticionInforme p = modelo("Normal.Alb");
        // The value is a quoted literal because formulas are evaluated as expressions.
        p.Formulas["AValorado"] = "'S'";
        const QString valued = keep(construyeInforme(p, true), "albaran_valorado", true);
        QVERIFY(valued.contains(QString::fromUtf8("ALBARÁN")));
        QVERIFY(valued.contains("176,66 €"));
        QVERIFY(valued.contains("8,45"));
        QVERIFY(valued.contains("Bultos: 3"));
        // With the entry erased, the formula evaluates to nothing rather than to a stored value.
        // Prices and totals must then disappear while descriptions and quantities stay.
        p.Formulas.erase("AValorado");
        const QString plain = keep(construyeInforme(p, true), "albaran", false);
        QVERIFY(plain.contains("Tornillo hexagonal M8"));
        QVERIFY(plain.contains("12,00"));
        QVERIFY(!plain.contains("8,45"));
        QVERIFY(!plain.contains("176,66"));
        QVERIFY(plain.contains(QString::fromUtf8("RECIBÍ CONFORME")));
    }

    void incidentsAndAgendaListings()
    {
        fixture::DataFolder f;
        // Rows 1 and 2 belong to PEPE and row 3 to ANA, so the selection must give two records and
        // leave out the text with C003.
        for (int i = 1; i <= 3; ++i)
            fixture::addRow(f.empresa, "LisErr", {{"LisUsu", i == 3 ? "ANA" : "PEPE"}, {"LisEmp", "01"},
                                                  {"LisNom", "DISTRIBUCIONES NORTE, S.L."},
                                                  {"LisTex", QString("Cliente C00%1 sin forma de pago").arg(i)}});
        PeticionInforme p;
        p.ArchivoInforme = f.datos + "\\Reports\\LisErr.rpt";
        p.FormulaSeleccion = "{LisErr.LisUsu} in 'PEPE' to 'PEPE'";
        const report::Document errs = construyeInforme(p, true);
        QCOMPARE(errs.recordCount, 2);
        QVERIFY(errs.plainText().contains("Empresa: 01  DISTRIBUCIONES NORTE, S.L."));
        QVERIFY(!errs.plainText().contains("C003"));

        fixture::addRow(f.agenda, "Agenda", {{"EmpCod", "01"}, {"UseCod", "PEPE"}, {"Privado", false},
                                             {"Tipo", "C"}, {"AgendaCod", "C001"}, {"AgendaNom", "FERRETERÍA GARCÍA"},
                                             {"FecApunte", QDate(2025, 3, 1)}, {"FecAviso", QDate(2025, 3, 10)},
                                             {"Descripcion", "Llamar para el pedido de abril"},
                                             {"Notas", "Prefiere que le llamen por la tarde."}, {"Estado", "P"}});
        PeticionInforme a;
        a.ArchivoInforme = f.datos + "\\Reports\\AgendaC.rpt";
        // The adjacent strings join into one formula. Its dates are day/month/two-digit year, and
        // the entry of 1 March 2025 falls inside the range.
        a.FormulaSeleccion = "{Agenda.AgendaCod} in 'C001' to 'C001' AND {Agenda.Tipo} = 'C' AND "
                             "{Agenda.FecApunte} in Date('01/01/25') to Date('31/12/25') AND {Agenda.Privado}=FALSE";
        const QString txt = construyeInforme(a, true).plainText();
        QVERIFY(txt.contains("Cliente C001  FERRETERÍA GARCÍA"));
        QVERIFY(txt.contains("Pendiente"));
        QVERIFY(txt.contains("Notas: Prefiere que le llamen por la tarde."));
        // Only the report file changes. The same selection works for both listings because both
        // read the Agenda table from the same database, chosen by report name.
        a.ArchivoInforme = f.datos + "\\Reports\\Agenda.rpt";
        QVERIFY(construyeInforme(a, true).plainText().contains("Llamar para el pedido de abril"));
    }
};

// The macro supplies main() and the application object that the windows need. The .moc include
// after it is required because a class with Q_OBJECT is declared in a source file, not in a
// header.
QTEST_MAIN(TestInformes)
#include "test_informes.moc"
