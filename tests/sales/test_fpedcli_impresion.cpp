// The order, quote and proforma printed from their editors through the model chooser: each
// kind's own models, "Normal.Pcl", ".Pre" and ".Pro" printed to PDF and read back (number,
// customer, lines; the proforma with the withholding chosen); the package labels of an order;
// and no chooser over a document that is not stored.

#include <QtTest>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPrinter>

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "sales/FAlba.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "support/EmpresaPrueba.h"
#include "support/FormDriver.h"
#include "support/PdfTools.h"
#include "support/ScriptedMsgBox.h"

namespace {

// Builds the full path of a result file under the sales test output folder. The folder is made if
// needed, since mkpath also succeeds when it already exists; the file itself is not created.
QString salida(const QString& fichero) {
    const QString dir = QStringLiteral(APP_TEST_OUTPUT_DIR) + "/sales";
    QDir().mkpath(dir);
    return dir + '/' + fichero;
}

// A bare dialog that takes the place of the model chooser in the label test, so that opening
// "FModelo" shows a window with no printing behind it.
class Ventana : public forms::DialogBase {
public:
    explicit Ventana(const QString& nombre) : forms::DialogBase(nombre) {}
};

// Types into whatever control has the focus, then accepts with Return. Calls must therefore follow
// the order in which the form moves the focus; an empty text only presses Return and leaves the
// box as it stands.
void intro(FormDriver& d, const QString& texto) {
    d.teclea(texto);
    d.pulsa(Qt::Key_Return);
}

void empresa(EmpresaPrueba& emp) {
    emp.cliente("C1", "FERRETERÍA GARCÍA, S.L.",
                {{"CliIva", "G"}, {"CliPais", "E"}, {"CliCriterio", "N"}, {"CliFac", "F"}});
    // The warehouse is stored before the article, whose last argument names it.
    emp.almacen("A1", "CENTRAL");
    emp.articulo("ART1", "TORNILLO DE ACERO", 10.0,
                 {{"ArtBul", 1.0}, {"AlmSAct", 100.0}, {"AlmPreM", 8.0}}, "A1");
    emp.serie("A", "SERIE A",
              {{"SerPCli", "    12"}, {"SerPres", "    12"}, {"SerProf", "    12"}, {"SerRF", "N"},
               {"SerIva", "1"}});
    emp.fila("Rete", {{"ReteCod", "IRPF15"}, {"RetePor", 15.0}, {"ReteNom", "PROFESIONALES"}});
    db::Sesion& s = db::sesion();
    // Figures are compared as text further down ("15,00", "70,00"), so the masks have to be fixed
    // here.
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
}

// A new document of customer C1 with one line of 7 x 10.00, left in its footer.
void documento(FormDriver& d, const QString& cantidad = "7") {
    intro(d, "A");
    intro(d, "C1");
    intro(d, "");
    d.pulsaEn("CabTex", Qt::Key_Return);
    d.pulsa(Qt::Key_Return);
    // One entry for each cell the line stops at, in order: kind, warehouse, article, a blank,
    // quantity, price and three blanks. Adding or dropping an entry shifts every later value into
    // the wrong cell.
    for (const QString& p : QStringList{"1", "A1", "ART1", "", cantidad, "10", "", "", ""})
        intro(d, p);
    d.pulsa(Qt::Key_Escape);
    d.pulsa(Qt::Key_Escape);
}

} // namespace

class TestFPedCliImpresion : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. The windows are opened by name afterwards, so
    // their registration has to come first.
    void initTestCase() {
        shell::instalaComportamientoFormularios();
        sales::registraFormularios();
        shell::registraVentanasConsulta();
        reports::registraFormularios();
    }

    // Each row pairs a window with the model filter its chooser must receive and the program code
    // the session must hold while it is open.
    void enPdf_data() {
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("modelos");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("FPedCli") << "FPedCli" << "*.Pcl" << "PPEDCLI";
        QTest::newRow("FPresu") << "FPresu" << "*.Pre" << "PPRESU";
        QTest::newRow("FProFor") << "FProFor" << "*.Pro" << "PPROFOR";
    }
    void enPdf() {
        QFETCH(QString, ventana);
        QFETCH(QString, modelos);
        QFETCH(QString, titulo);
        EmpresaPrueba emp;
        empresa(emp);
        const QString pdf = salida(ventana + "_normal.pdf");
        // A PDF left by an earlier run would defeat the check that nothing is printed before the
        // document is stored.
        QFile::remove(pdf);
        // The hook sends the printer's output to the file, so the real print path runs without a
        // physical printer.
        reports::setPreparaImpresora([&pdf](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
        ScriptedMsgBox msg;
        FormDriver d = FormDriver::abre(ventana);
        // Nothing stored yet: no chooser.
        d.pulsaBoton("Toolbar1", "Impresora");
        QVERIFY(!QFile::exists(pdf));
        documento(d);
        QCOMPARE(db::sesion().ProgramaActivo, titulo);
        if (ventana == "FProFor") {
            // The withholding taken from its panel goes with the proforma.
            d.clic("TablaRet");
            d.pulsa(Qt::Key_Return);
            QCOMPARE(d.texto("RetePor"), QString("15,00"));
            // After validating, the series, customer and number 12 are typed again to recall the
            // stored proforma. The second check of the rate thus reads what was saved, not what
            // was left on screen.
            d.clic("ValidaProforma");
            intro(d, "A");
            intro(d, "C1");
            intro(d, "12");
            QCOMPARE(d.texto("RetePor"), QString("15,00"));
        }
        QString modelo;
        // Queued before the button is pressed, because the modal chooser holds up the test until
        // it closes. If it never opens, the filter stays empty and the comparison below fails.
        FormDriver::cuandoAbraModal([&modelo](FormDriver& m) {
            modelo = db::sesion().FiltroModelos;
            m.clic("Imprimir");
            m.cierra();
        });
        d.pulsaBoton("Toolbar1", "Impresora");
        QCOMPARE(modelo, modelos);
        const QString txt = pdftools::text(pdf);
        // The amount expected is 7 x 10.00 = 70.00, printed with a decimal comma.
        QVERIFY2(txt.contains("12") && txt.contains("FERRETERÍA GARCÍA, S.L.") &&
                     txt.contains("TORNILLO DE ACERO") && txt.contains("70,00"),
                 qPrintable(txt));
        // 15 % of 70.00 is 10.50, printed as a negative because it is withheld.
        if (ventana == "FProFor")
            QVERIFY2(txt.contains("Retención 15") && txt.contains("-10,50"), qPrintable(txt));
        pdftools::png(pdf, 1, salida(ventana + "_normal"));
        // The hook refers to the local path, so it is emptied before that path goes away.
        reports::setPreparaImpresora({});
        d.cierra();
    }

    // The order's labels: one per package (3), numbered right-aligned with the count, and one
    // per article unit; the quote and the proforma have no label buttons.
    void etiquetas() {
        EmpresaPrueba emp;
        empresa(emp);
        ScriptedMsgBox msg;
        QStringList vistos;
        // The factory runs when the chooser is requested, so it sees the label rows already
        // written to CabAux for this user. Each opening adds one text: the model filter, a colon
        // and the rows in order.
        forms::registraFormulario("FModelo", [&vistos, &emp] {
            dao::Recordset aux = emp.base().openRecordset(
                "SELECT AuxFac, AuxPag FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux",
                {db::sesion().UsuarioActual}, dao::RecordsetType::Snapshot);
            QStringList filas;
            for (; !aux.eof(); aux.moveNext())
                filas << aux["AuxFac"].toString() + '/' + aux["AuxPag"].toString();
            vistos << db::sesion().FiltroModelos + ':' + filas.join(',');
            return new Ventana("FModelo");
        });
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        FormDriver d = FormDriver::abre("FPedCli");
        documento(d, "3");
        // 3 units at 1 per package give 3 packages, hence three labels.
        QCOMPARE(d.texto("CabBul"), QString("3,00"));
        d.pulsaBoton("Toolbar1", "Etiquetas");
        QCOMPARE(vistos.size(), 1);
        // Both numbers are padded with blanks to six characters.
        QCOMPARE(vistos[0], QString("*.Env:     1/     3,     2/     3,     3/     3"));
        d.cierra();

        // One label per unit of an article: 2 units of 6 a package with their serial number.
        emp.articulo("ART2", "CAJA DE TORNILLOS", 10.0,
                     {{"ArtBul", 6.0}, {"ArtMat", 1}, {"AlmSAct", 100.0}, {"AlmPreM", 8.0}}, "A1");
        vistos.clear();
        QStringList unidades;
        // Registering the same name again replaces the first factory; this one collects the
        // article reference and AuxNPag of each row.
        forms::registraFormulario("FModelo", [&unidades, &emp] {
            dao::Recordset aux = emp.base().openRecordset(
                "SELECT AuxNPag, AuxRef1 FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux",
                {db::sesion().UsuarioActual}, dao::RecordsetType::Snapshot);
            for (; !aux.eof(); aux.moveNext())
                unidades << aux["AuxRef1"].toString() + '/' + aux["AuxNPag"].toString();
            return new Ventana("FModelo");
        });
        FormDriver::cuandoAbraModal([](FormDriver& m) { m.cierra(); });
        FormDriver d2 = FormDriver::abre("FPedCli");
        intro(d2, "A");
        intro(d2, "C1");
        intro(d2, "");
        d2.pulsaEn("CabTex", Qt::Key_Return);
        d2.pulsa(Qt::Key_Return);
        // This article, with ArtMat set, takes two more entries than ART1: the serial number and a
        // blank before the quantity.
        for (const QString& p : QStringList{"1", "A1", "ART2", "", "sn-1", "", "2", "10", "", "", ""})
            intro(d2, p);
        d2.pulsa(Qt::Key_Escape);
        d2.pulsa(Qt::Key_Escape);
        d2.pulsaBoton("Toolbar1", "Etiquetas2");
        // 2 packages x 6 units = 12 labels.
        QCOMPARE(unidades.size(), 12);
        // The serial typed as "sn-1" comes out in capitals, and all twelve labels carry it.
        QCOMPARE(unidades.count("ART2/SN-1"), 12);
        // The factory holds references to locals of this test, so it is forgotten before they are
        // destroyed.
        forms::olvidaFormulario("FModelo");
        d2.cierra();
        // The toolbars by key: fifteen buttons for the order, thirteen without the labels.
        for (const char* v : {"FPedCli", "FPresu", "FProFor"}) {
            FormDriver o = FormDriver::abre(v);
            auto* barra = o.control<forms::BarraHerramientas>("Toolbar1");
            // qstrcmp gives 0 for equal texts, hence the negation.
            const bool pedido = !qstrcmp(v, "FPedCli");
            QCOMPARE(barra->numeroBotones(), pedido ? 15 : 13);
            QCOMPARE(barra->posicion("Borrar"), 2);
            QCOMPARE(barra->posicion("Impresora"), 9);
            // Positions count from 1, and 0 means the toolbar has no button with that key.
            QCOMPARE(barra->posicion("Etiquetas"), pedido ? 10 : 0);
            QCOMPARE(barra->posicion("Etiquetas2"), pedido ? 11 : 0);
            QCOMPARE(barra->posicion("Salir"), pedido ? 15 : 13);
            // The button's key follows its text in the tooltip.
            if (pedido)
                QVERIFY2(barra->boton("Etiquetas2")->toolTip().startsWith(
                             QString("Impresión etiquetas de envio de artículos (")),
                         qPrintable(barra->boton("Etiquetas2")->toolTip()));
            o.cierra();
        }
    }
};

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source, not in a header.
QTEST_MAIN(TestFPedCliImpresion)
#include "test_fpedcli_impresion.moc"
