// The article window: the EAN check digit against an independent GS1 check, the recommended
// supplier, saving and deleting rules, the search grid, the stock and movements tabs, the
// printed extract, the menu entries of the three article windows and pictures of the tabs.
#include "MaestrosFixture.h"
#include "MenuPrueba.h"

#include "masters/Articulos.h"
#include "masters/FAlma.h"
#include "masters/FArti.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Render.h"
#include "platform/report/Viewer.h"
#include "platform/vb/Format.h"
#include "shell/fMenu.h"
#include "support/ArranquePrueba.h"
#include "support/PdfTools.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTabWidget>

using namespace masters;
using prueba::cuenta;

namespace {

// GS1 check of a whole code, counted from the left: EAN-13 weighs 1, 3, 1 ..., EAN-8 3, 1, 3 ...
bool digitoGS1Valido(const QString& codigo) {
    // Other lengths are rejected outright, so a result that kept the typed dot beside a full code
    // can't pass by luck.
    if (codigo.size() != 13 && codigo.size() != 8) return false;
    int suma = 0;
    for (int i = 0; i < codigo.size(); ++i) {
        // The weights alternate so that the check digit, the last one, has weight 1 in both
        // lengths: index 12 is even in an EAN-13, index 7 is odd in an EAN-8.
        const int peso = codigo.size() == 13 ? (i % 2 == 0 ? 1 : 3) : (i % 2 == 0 ? 3 : 1);
        // digitValue() gives -1 for a character that is not a digit. The callers here pass digits
        // followed by the result of CompletaDigitoEAN.
        suma += codigo[i].digitValue() * peso;
    }
    // The check digit is part of the sum, so a valid code adds up to a multiple of ten. 96385074
    // gives 27+6+9+8+15+0+21+4 = 90.
    return suma % 10 == 0;
}

}  // namespace

// Tests for FArti and the free functions beside it. Each test starts from the small company built
// in init, drives the window through FormDriver, and then reads the tables directly to see what
// was really stored.
class TestFArti : public QObject {
    Q_OBJECT
    std::unique_ptr<EmpresaPrueba> m_emp;

private slots:
    void initTestCase() { prueba::instalaVentanas(); }
    void init() {
        // The company must exist before its tables are emptied. Counts such as "SELECT COUNT(*)
        // FROM Almacen" have no filter in several tests, so rows left from the company's own data
        // would break them.
        m_emp = std::make_unique<EmpresaPrueba>();
        for (const char* t : {"Almacen", "Articulo", "NomAlm", "Histo", "RefPro", "RefAlt"})
            m_emp->base().execute(QString("DELETE FROM ") + t);
        m_emp->almacen("01", "CENTRAL");
        // Article A1 is the base of most tests: its EAN is used to look it up, its REDUCI VAT
        // shows as Option2, and its discount of 5 proves that a new article does not inherit it.
        m_emp->fila("Articulo", {{"ArtCod", "A1"}, {"ArtNom", "TORNILLO"}, {"ArtCod2", "4006381333931"}, {"ArtIva", "REDUCI"},
                                 {"ArtDto", 5.0}});
    }
    void cleanup() {
        // Windows are closed while the company is still there; resetting m_emp first would leave
        // open forms working on a database that is gone.
        prueba::cierraTodo();
        m_emp.reset();
    }

    void digitoEAN_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("queda");
        // The dot asks for the digit. Here the twelve digits weigh 89, so the check digit is 1 and
        // the total becomes 90.
        QTest::newRow("EAN-13") << "400638133393." << "4006381333931";
        QTest::newRow("EAN-8") << "9638507." << "96385074";
        // A sum of 0 needs the digit 0; plain "10 minus the remainder" would give 10 and a code of
        // fourteen characters.
        QTest::newRow("suma múltiplo de diez") << "000000000000." << "0000000000000";
        // The twelve digits add up to 83 with their weights, so 7 completes them to 90.
        QTest::newRow("suma 90") << "590123412345." << "5901234123457";
        QTest::newRow("lo de después del punto se va") << "9638507.99" << "96385074";
        // Seven characters stand before the dot, the right number for an EAN-8, but one is a
        // letter, so the text comes back untouched, dot included.
        QTest::newRow("letra antes del punto") << "12A4567." << "12A4567.";
        QTest::newRow("completo sin punto") << "4006381333931" << "4006381333931";
        // Fourteen digits come before the dot, which fits neither length, so nothing is completed
        // and the dot stays.
        QTest::newRow("punto pasada la posición 13") << "40063813339312." << "40063813339312.";
        QTest::newRow("vacío") << "" << "";
    }
    void digitoEAN() {
        QFETCH(QString, tecleado);
        QFETCH(QString, queda);
        QCOMPARE(CompletaDigitoEAN(tecleado), queda);
    }

    void digitoEANContraGS1() {
        auto* azar = QRandomGenerator::global();
        int ceros = 0;
        for (int n = 0; n < 2000; ++n) {
            // Odd rounds build the twelve digits of an EAN-13 and even rounds the seven of an
            // EAN-8, a thousand of each.
            const int largo = n % 2 ? 12 : 7;
            QString d;
            for (int i = 0; i < largo; ++i) d += QChar('0' + azar->bounded(10));
            const QString c = CompletaDigitoEAN(d + ".");
            // The dot must be replaced by exactly one digit. A check digit computed as 10 would
            // show up here as one character too many.
            QCOMPARE(c.size(), largo + 1);
            QVERIFY2(c.startsWith(d) && digitoGS1Valido(c), qPrintable(c));
            // Counts the codes whose check digit is 0. About one in ten random codes ends so, and
            // the check after the loop makes sure that this edge case was really exercised.
            ceros += c.endsWith('0');
        }
        QVERIFY(ceros > 0);
    }

    void fichaYGrabado() {
        ScriptedMsgBox cajas;
        auto* f = new FArti;
        FormDriver d(f);
        // The EAN code of an article loads it with its own code.
        d.escribe("ArtCod", "4006381333931");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("ArtCod"), QString("A1"));
        QCOMPARE(d.texto("ArtNom"), QString("TORNILLO"));
        // Option2 is the REDUCI choice: it is marked after loading A1, and saving with it marked
        // writes REDUCI further down.
        QVERIFY(d.marcado("Option2"));
        // A new article keeps the VAT choice, discount and packages 0.
        d.escribe("ArtCod", "n1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("ArtCod"), QString("N1"));
        QCOMPARE(d.texto("ArtDto"), QString("0"));
        QVERIFY(d.marcado("Option2"));
        // Empty name, and a discount that is no number, are refused.
        d.pulsaBoton("Toolbar1", 6);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgNomVacio)));
        d.escribe("ArtNom", "NUEVO");
        // setTexto puts the text straight into the box, without keys, so the refusal has to come
        // from the save itself.
        f->setTexto("ArtDto", "1,2,3");
        d.pulsaBoton("Toolbar1", 6);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgDtoMal)));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'N1'"), 0);
        // The decimal comma is accepted here and stored as the number 2.5.
        f->setTexto("ArtDto", "2,5");
        d.escribe("ArtCod2", "9638507.");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("ArtCod2"), QString("96385074"));
        d.pulsaBoton("Toolbar1", 6);
        dao::Recordset r = m_emp->base().openRecordset("SELECT ArtNom, ArtDto, ArtIva, ArtCod2, ArtBul FROM Articulo WHERE ArtCod = 'N1'",
                                                      {}, dao::RecordsetType::Snapshot);
        QVERIFY(r.hasCurrent());
        QCOMPARE(r.value(0).toString(), QString("NUEVO"));
        QCOMPARE(r.value(1).toDouble(), 2.5);
        QCOMPARE(r.value(2).toString(), QString("REDUCI"));
        QCOMPARE(r.value(3).toString(), QString("96385074"));
        // Creating an article must not create stock lines or movements. The warehouse added in
        // init leaves no row in Almacen either, so the expected count is zero.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Almacen"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Histo"), 0);
        // Empty code.
        d.escribe("ArtCod", "");
        d.pulsa(Qt::Key_Return);
        d.pulsaBoton("Toolbar1", 6);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgArtVacio)));
    }

    void mejorProveedorYBorrado() {
        ScriptedMsgBox cajas;
        // Without any supplier reference the result is an empty supplier and price 0, not an
        // error.
        QCOMPARE(MejorProveedor("A1").proveedor, QString());
        QCOMPARE(MejorProveedor("A1").precio, 0.0);
        // Three suppliers share the lowest price of 5 and P1 is inserted after P2, so the expected
        // P1 shows that the lowest code wins a tie, not the first row stored.
        for (const auto& [pro, pre] : {std::pair{"P3", 7.0}, {"P2", 5.0}, {"P1", 5.0}, {"P4", 5.0}})
            m_emp->fila("RefPro", {{"RefArt", "A1"}, {"RefPro", pro}, {"RefPre", pre}});
        QCOMPARE(MejorProveedor("A1").proveedor, QString("P1"));
        QCOMPARE(MejorProveedor("A1").precio, 5.0);
        m_emp->fila("RefAlt", {{"RefRef", "A1"}, {"RefAlt", "A2"}});
        // A row in Almacen under any code, here @CONJU, is enough to block the deletion of the
        // article.
        m_emp->fila("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        auto* f = new FArti;
        FormDriver d(f);
        d.escribe("ArtCod", "A1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("Mejor1"), QString("P1"));
        QCOMPARE(d.texto("Mejor2"), vb::Format(5.0, db::sesion().FormatoPrecio));
        // The answer is queued before the click because the message box appears, and is answered,
        // inside the click.
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgArtEnAlmacenes)));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'A1'"), 1);
        // With no stock row left the same button and the same answer now delete the article.
        m_emp->base().execute("DELETE FROM Almacen");
        cajas.answer(vb::vbYes);
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'A1'"), 0);
        // Deleting the article leaves its supplier prices and alternative references in their
        // tables: the four RefPro rows and the RefAlt row are still there. The window is emptied
        // afterwards.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefPro"), 4);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt"), 1);
        QCOMPARE(d.texto("ArtCod"), QString());
    }

    void referenciasAlternativas() {
        ScriptedMsgBox cajas;
        m_emp->fila("Articulo", {{"ArtCod", "A2"}, {"ArtNom", "TORNILLO LARGO"}, {"ArtCod2", "96385074"}});
        auto* f = new FArti;
        FormDriver d(f);
        d.escribe("ArtCod", "A1");
        d.pulsa(Qt::Key_Return);
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(2);
        forms::Rejilla* g = f->rejillaAlternativas();
        const int col = g->indiceColumna("RefAlt");
        // An EAN code becomes the article's code, with its name as the comment.
        QVERIFY(g->escribeCelda(g->numeroFilas(), col, "96385074"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt WHERE RefRef = 'A1' AND RefAlt = 'A2' AND RefTex = 'TORNILLO LARGO'"), 1);
        // An unknown code is refused.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), col, "NOEXISTE"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt"), 1);
        // "Borrar Registro" with the grid focused deletes the line, not the article.
        g->refrescaFinal();
        g->setFilaActual(0);
        g->setFocus();
        d.pulsaBoton("Toolbar1", 7);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'A1'"), 1);
        // No message box has appeared since the test began: the unknown code was refused silently
        // and the line was deleted without a question.
        QVERIFY(cajas.calls().isEmpty());

        // F6 on the new line's alternative opens the name look-up; the article chosen is stored
        // with its name. Typing "tornillo l" and F6 in the open cell chooses the longer name.
        g->setFocus();
        g->setFilaActual(g->numeroFilas());
        g->setColumnaActual(col);
        g->consumePrimeraTecla();  // the grid's first key only gives it the focus
        // F6 with the look-up's first line chosen: whether the look-up opened.
        auto f6EligePrimera = [&d] {
            bool consulta = false;
            // The handler must be set before F6 is pressed, because the key press returns only
            // after the look-up has closed.
            FormDriver::cuandoAbraModal([&](FormDriver& m) {
                consulta = true;
                m.pulsa(Qt::Key_Down);  // the list's first key only focuses it
                m.pulsa(Qt::Key_Return);
            });
            d.pulsa(Qt::Key_F6);
            return consulta;
        };
        QVERIFY(f6EligePrimera());
        // The cell was empty, so the look-up's first line is A1 itself; an article may be stored
        // as its own alternative.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt WHERE RefRef = 'A1' AND RefAlt = 'A1' AND RefTex = 'TORNILLO'"), 1);
        g->refrescaFinal();
        // The window is made active again after the look-up closed, since
        // QApplication::focusWidget() reports only a widget of the active window.
        QApplication::setActiveWindow(f->window());
        g->setFocus();
        g->setFilaActual(g->numeroFilas());
        g->setColumnaActual(col);
        g->edit(g->currentIndex());
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Makes sure that the focused line edit is the cell's editor and not another box of the
        // form before text is put into it.
        QVERIFY(editor && g->isAncestorOf(editor));
        // The blank and the "l" rule out the plain TORNILLO, so the first line of the look-up is
        // now TORNILLO LARGO, article A2.
        editor->setText("tornillo l");
        QVERIFY(f6EligePrimera());
        QCOMPARE(cuenta("SELECT COUNT(*) FROM RefAlt WHERE RefRef = 'A1' AND RefAlt = 'A2' AND RefTex = 'TORNILLO LARGO'"), 1);
    }

    void busquedas() {
        ScriptedMsgBox cajas;
        m_emp->fila("Articulo", {{"ArtCod", "B1"}, {"ArtNom", "CASA O'BRIEN"}});
        m_emp->fila("Articulo", {{"ArtCod", "B2"}, {"ArtNom", "100% ALGODON"}});
        m_emp->fila("Articulo", {{"ArtCod", "B3"}, {"ArtNom", "1000 ALGODONES"}});
        auto* f = new FArti;
        FormDriver d(f);
        d.control<QTabWidget>("SSTab1")->setCurrentIndex(3);
        forms::Rejilla* g = f->rejillaBusqueda();
        QCOMPARE(g->numeroFilas(), 4);
        // The apostrophe has to be searched as text; pasted unescaped into an SQL string it would
        // end the literal. The second argument is the column, 1 being the name.
        f->FiltraBusqueda("'", 1);
        QCOMPARE(g->numeroFilas(), 1);
        QCOMPARE(g->valor(0, "ArtCod").toString(), QString("B1"));
        // "%" must match itself. As a LIKE wildcard "0%" would also find "1000 ALGODONES" and give
        // two rows.
        f->FiltraBusqueda("0%", 1);
        QCOMPARE(g->numeroFilas(), 1);
        QCOMPARE(g->valor(0, "ArtCod").toString(), QString("B2"));
        // Adding: an existing code is refused; a new one gets its defaults.
        f->FiltraBusqueda(QString(), 0);
        // "b1" is compared in capitals, so it collides with the stored B1 and is refused with a
        // message.
        QVERIFY(!g->escribeCelda(g->numeroFilas(), 0, "b1"));
        QVERIFY(cajas.contains(QString::fromUtf8(kMsgArtExiste)));
        QVERIFY(g->escribeCelda(g->numeroFilas(), 0, "c9"));
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod = 'C9' AND ArtIva = 'ORDINA' AND ArtDto = 0"), 1);
        // "?" at the end of a new code opens the article look-up and leaves the cell as it was.
        bool consulta = false;
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            consulta = true;
            m.pulsa(Qt::Key_Escape);
        });
        g->setFocus();
        g->consumePrimeraTecla();
        g->setFilaActual(g->numeroFilas());
        g->setColumnaActual(0);
        g->edit(g->currentIndex());
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && g->isAncestorOf(editor));
        // The text goes into the open editor and Enter commits it; the "?" diverts that commit to
        // the look-up, which the handler leaves with Escape. Neither "B" nor "B?" may end up as an
        // article.
        editor->setText("b?");
        d.pulsa(Qt::Key_Return);
        QVERIFY(consulta);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Articulo WHERE ArtCod IN ('B', 'B?')"), 0);
        // A stored row's code is locked.
        QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(d.captura(prueba::salida("FArti-busquedas.png")));
    }

    void almacenesYExtracto() {
        ScriptedMsgBox cajas;
        // Three stock rows belong to A1 and one to A2, so the three lines expected in the stock
        // tab show that the grid filters by article, @CONJU included.
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A1"}, {"AlmSer", "N"}, {"AlmSAct", 8.0}});
        m_emp->fila("Almacen", {{"AlmCod", "@CONJU"}, {"AlmArt", "A1"}, {"AlmSer", "N"}});
        m_emp->fila("Almacen", {{"AlmCod", "SV"}, {"AlmArt", "A1"}, {"AlmSer", "S"}});
        m_emp->fila("Almacen", {{"AlmCod", "01"}, {"AlmArt", "A2"}, {"AlmSer", "N"}});
        m_emp->proveedor("P1", "PROVEEDOR UNO");
        db::AnadeFila(m_emp->base(), "Histo", {{"HisAlm", "01"}, {"HisRef", "A1"}, {"HisTMov", "SF"}, {"HisTip", "C"},
                                              {"HisFec", QDate(2024, 3, 1)}, {"HisCan", 2.0}});
        db::AnadeFila(m_emp->base(), "Histo", {{"HisAlm", "SV"}, {"HisRef", "A1"}, {"HisTMov", "PR"}, {"HisTip", "C"},
                                              {"HisFec", QDate(2024, 3, 1)}});
        // Stored last but dated first, so it must lead the movements grid. HisPer2 holds the
        // supplier whose code and name the detail shows later.
        db::AnadeFila(m_emp->base(), "Histo", {{"HisAlm", "01"}, {"HisRef", "A1"}, {"HisTMov", "EV"}, {"HisTip", "I"},
                                              {"HisPer", "OP1"}, {"HisPer2", "P1"}, {"HisFec", QDate(2024, 1, 1)}});
        auto* f = new FArti;
        FormDriver d(f);
        d.escribe("ArtCod", "A1");
        d.pulsa(Qt::Key_Return);
        QVERIFY(d.captura(prueba::salida("FArti.png")));
        auto* tabs = d.control<QTabWidget>("SSTab1");
        tabs->setCurrentIndex(1);
        QVERIFY(d.captura(prueba::salida("FArti-proveedores.png")));
        tabs->setCurrentIndex(2);
        QVERIFY(d.captura(prueba::salida("FArti-alternativas.png")));
        tabs->setCurrentIndex(4);
        QCOMPARE(f->rejillaAlmacenes()->numeroFilas(), 3);
        QVERIFY(d.captura(prueba::salida("FArti-almacenes.png")));
        tabs->setCurrentIndex(5);
        forms::Rejilla* g = f->movimientos().rejilla();
        QCOMPARE(g->numeroFilas(), 3);
        // The order follows the date, not the order of insertion: January's EV comes first, then
        // the two of 1 March, SF before PR.
        QCOMPARE(g->valor(0, "HisTMov").toString(), QString("EV"));
        QCOMPARE(g->valor(1, "HisTMov").toString(), QString("SF"));
        QCOMPARE(g->valor(2, "HisTMov").toString(), QString("PR"));
        // Sorting with "Garantía" selected leaves the grid as it is.
        g->setColumnaActual(9);
        d.pulsaBoton("Toolbar1", 18);
        QCOMPARE(g->valor(0, "HisTMov").toString(), QString("EV"));
        QCOMPARE(g->valor(2, "HisTMov").toString(), QString("PR"));
        g->setFilaActual(0);
        // The detail is filled from the current row, so row 0, the EV movement with supplier P1,
        // is selected first.
        f->movimientos().detalleActual();
        QCOMPARE(d.texto("Proveedor"), QString("P1"));
        QCOMPARE(d.texto("Nombre4"), QString("PROVEEDOR UNO"));
        QVERIFY(d.captura(prueba::salida("FArti-extractos.png")));
        bool visto = false;
        // Printing opens the viewer modally, so the PDF is written from inside the handler while
        // the viewer still holds its document. Closing it there lets the click on "Imprimir"
        // return.
        FormDriver::cuandoAbraModal([&](FormDriver& m) {
            auto* visor = qobject_cast<reports::CRXI*>(m.form());
            QVERIFY(visor);
            report::writePdf(visor->visor()->document(), prueba::salida("ExtAlm-articulo.pdf"));
            visto = true;
            m.cierra();
        });
        d.clic("Imprimir");
        QVERIFY(visto);
        const QString texto = pdftools::text(prueba::salida("ExtAlm-articulo.pdf"));
        // The name, the SV warehouse and the EV movement must all be in the text, so the extract
        // covers both warehouses and not just the first.
        QVERIFY2(texto.contains("TORNILLO") && texto.contains("SV") && texto.contains("EV"), qPrintable(texto));
    }

    void letrasAltUnicas() {
        ScriptedMsgBox cajas;
        auto* f = new FArti;
        FormDriver d(f);
        auto* tabs = f->control<QTabWidget>("SSTab1");
        // The check runs with each tab shown in turn, and the failure message names the tab
        // together with the repeated letters.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QString repetidas = prueba::letrasAltRepetidas(f);
            QVERIFY2(repetidas.isEmpty(), qPrintable(tabs->tabText(i) + " -> " + repetidas));
        }
        // Alt+R reaches the alternative references, not the reduced VAT kind; Alt+U that one.
        tabs->setCurrentIndex(0);
        d.enfoca("ArtCod");
        d.pulsa(Qt::Key_R, Qt::AltModifier);
        QCOMPARE(tabs->currentIndex(), 2);
        // The first shortcut left another tab in front, so the tab and the focus are put back
        // before trying the next letter.
        tabs->setCurrentIndex(0);
        d.enfoca("ArtCod");
        d.pulsa(Qt::Key_U, Qt::AltModifier);
        QTRY_VERIFY(d.marcado("Option2"));  // a mnemonic clicks after a short animation
        QCOMPARE(tabs->currentIndex(), 0);
    }

    void entradasDelMenu() {
        // The company opened by init is released before the menu is started. The reset in cleanup
        // then acts on an empty pointer, which does nothing.
        m_emp.reset();
        prueba::MenuArrancado m;
        shell::fMenu* menu = m.arranca();
        QVERIFY2(menu, qPrintable(m.arranque.error()));
        prueba::abreYCierra(menu, {{"ArcMaeAlm", "FAlma"}, {"ArcMaeSer", "FServi"}, {"ArcMaeArt", "FArti"}});
        // A failed check inside abreYCierra returns only from that helper, so the test must ask
        // for the failure and stop by itself.
        if (QTest::currentTestFailed()) return;
        menu->descargar();
        // Pending events of the closing menu are handled while m, which started it, still exists.
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestFArti)
#include "test_farti.moc"
