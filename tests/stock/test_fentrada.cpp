// The goods-receipt window and the receipt it writes: the proposals of the window, the
// receipt's Histo row and its postings to the warehouse row, the supplier and its reference.

#include <QtTest>

#include <QComboBox>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Entrada.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "support/EngineFixture.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"
#include "stock/FEntrada.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace engine;
using stock::FEntrada;

namespace {

// Seeds one consistent case that the expected figures below are worked from: 5 units in stock at
// an average cost of 4.00, last bought at 3.00. The session formats are set here because the tests
// compare the text of the boxes, such as "2,94", and not just numbers.
void datos(EmpresaMotor& e) {
    db::Sesion& s = db::sesion();
    s.FormatoCantidad = "#,##0.00";
    s.FormatoPrecio = "#,##0.00";
    s.FormatoImporte = "#,##0.00";
    s.FormatoPorcentaje = "##0.00";
    e.alta("Almacen", {{"AlmCod", "A1"},
                       {"AlmArt", "ART1"},
                       {"AlmSer", "N"},
                       {"AlmCon", 1},
                       {"AlmSAct", 5.0},
                       {"AlmPreM", 4.0},
                       {"AlmPreU", 3.0}});
    e.alta("Articulo", {{"ArtCod", "ART1"},
                        {"ArtNom", "MOTOR"},
                        {"ArtFam", "F1"},
                        {"ArtIva", "ORDINA"},
                        {"ArtMat", 1}});
    e.alta("Iva", {{"IvaCod", "ORDINA"}, {"IvaPor", 21.0}, {"IvaRec", 5.2}});
    e.alta("Operario", {{"OpeCod", "OPE1"}, {"OpeNom", "ALMACENERO"}});
    // The 2 % discount and the zero gross price of the reference work together. With no gross
    // price to propose, the window falls back on AlmPreU, so 3.00 less 2 % gives the 2.94 expected
    // later. A non-zero RefPreB would change the proposal.
    e.alta("Prove", {{"ProCod", "P1"}, {"ProDto1", 2.0}});
    e.alta("RefPro", {{"RefArt", "ART1"}, {"RefPro", "P1"}, {"RefPreB", 0.0}});
}

// A bare dialog that takes its name from the caller, so it can be registered in place of a real
// record window and opened by that name.
class FFicha : public forms::DialogBase {
public:
    explicit FFicha(const QString& nombre) : forms::DialogBase(nombre) {}
};

// The part of a delivery-note editor the receipt window reads: the line boxes and the grid.
class FEditor : public forms::DialogBase {
public:
    FEditor() : forms::DialogBase("FAlba") {
        // Built on the dialog itself, the layout makes each added widget a child of the dialog,
        // which then owns and deletes it.
        auto* l = new QVBoxLayout(this);
        for (const char* caja : {"HisAlm", "HisRef", "HisCan"}) {
            auto* e = new QLineEdit;
            e->setObjectName(caja);
            l->addWidget(e);
        }
        auto* rejilla = new QTableWidget(2, 2);
        rejilla->setObjectName("dbgHisto");
        // The first column holds the line's id, which differs from the row index. Selecting row 1
        // must therefore hand over 8, which shows that the cell's text is read and not its
        // position.
        rejilla->setItem(0, 0, new QTableWidgetItem("7"));
        rejilla->setItem(1, 0, new QTableWidgetItem("8"));
        l->addWidget(rejilla);
    }
};

} // namespace

// QtTest runs the slots in the order declared. Each one builds its own EmpresaMotor and calls
// datos, so stock posted by one test is not carried into the figures of the next.
class TestFEntrada : public QObject {
    Q_OBJECT
private slots:
    void entradaDeProveedor();
    void regularizacionDesactivaCompra();
    void operarioDesconocidoAbreSuFicha();
    void grabaEntradaRegularizaYVuelveALaLinea();
    void abiertaPorNombreDesdeElEditor();
};

void TestFEntrada::entradaDeProveedor() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    // The third argument is the quantity wanted, not the quantity to receive: 6 wanted with 5 in
    // stock proposes 1.
    auto* w = new FEntrada("A1", "ART1", 6);
    FormDriver d(w);
    QCOMPARE(w->windowTitle(), QString("Movimiento de Entrada  de Stock en Almacén"));
    QCOMPARE(d.texto("HisCan2"), QString("1,00")); // the shortfall
    QCOMPARE(d.texto("HisTMov2"), QString("EV"));
    QCOMPARE(d.control<forms::DateBox>("HisFec22")->fecha(), QDate::currentDate());
    QCOMPARE(d.texto("Almacen"), QString("A1"));

    // Typed in lower case on purpose: Return both looks the operator up and rewrites the code in
    // capitals before the focus moves on.
    d.escribe("Operario", "ope1");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.texto("Operario"), QString("OPE1"));
    QCOMPARE(d.foco(), QString("HisTMov2"));
    d.pulsa(Qt::Key_Return);
    QVERIFY(d.visible("FrameMat")); // the article carries serial numbers
    QCOMPARE(d.foco(), QString("HisPer22"));
    d.escribe("HisPer22", "p1");
    d.pulsa(Qt::Key_Return);
    d.pulsa(Qt::Key_Return); // no concept
    QCOMPARE(d.foco(), QString("HisCan2"));
    // Leaving the quantity is what fills price, discount and amount, so the three checks below
    // have to come after this key.
    d.pulsa(Qt::Key_Return);
    // a reference without gross price: the last purchase price and the supplier's discount
    QCOMPARE(d.texto("HisPre2"), QString("3,00"));
    QCOMPARE(d.texto("HisDto2"), QString("2,00"));
    QCOMPARE(d.texto("HisImp2"), QString("2,94"));
    d.escribe("HisMat2", "SN-1");
    // Any answer other than the confirming letter writes nothing. The counter stays at 0 for "x"
    // and goes to 1 for "s", which is accepted in lower case too.
    d.escribe("OK", "x");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(w->entradasGrabadas(), 0);
    d.escribe("OK", "s");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(w->entradasGrabadas(), 1);
    QVERIFY(d.abierto()); // the window stays open after writing

    // The monthly columns are reached by adding the month, 1 to 12, to a base: 17 + m covers
    // positions 18 to 29 for units and 29 + m covers 30 to 41 for amounts, so the two runs never
    // overlap. Adding a column before them shifts these numbers.
    const int m = QDate::currentDate().month();
    const QVariantList alm = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    QCOMPARE(alm[9].toDouble(), 6.0);
    QCOMPARE(alm[14].toDouble(), 3.82); // (5 x 4 + 2.94) / 6
    // The last purchase price keeps the 3.00 before discount, while the average cost and the
    // month's amount use the net 2.94.
    QCOMPARE(alm[16].toDouble(), 3.0);
    QCOMPARE(alm[17 + m].toDouble(), 1.0);
    QCOMPARE(alm[29 + m].toDouble(), 2.94);
    QCOMPARE(e.campo("Prove", "ProCodKey", {"P1"}, 37 + m), 2.94);
    const QVariantList ref = e.fila("RefPro", "RefArtKey", {"ART1", "P1"});
    QCOMPARE(ref[3].toDouble(), 3.0);
    QCOMPARE(ref[4].toDouble(), 2.0);
    QCOMPARE(ref[5].toDouble(), 2.94);
    QCOMPARE(ref[6].toDouble(), 1.0);

    // datos adds no Histo row, so the first record found is the one the receipt wrote.
    dao::Recordset h = engine::baseEmpresa().openRecordset("SELECT * FROM Histo", {});
    QVERIFY(!h.eof());
    QCOMPARE(h["HisLin"].toString(), QString("INT"));
    QCOMPARE(h["HisTMov"].toString(), QString("EV"));
    QCOMPARE(h["HisPer"].toString(), QString("OPE1"));
    QCOMPARE(h["HisPer2"].toString(), QString("P1"));
    QCOMPARE(h["HisMat"].toString(), QString("SN-1"));
    // Stock and average cost are stored as they stood before this receipt, 5 and 4.00, although
    // the warehouse row already shows 6 and 3.82.
    QCOMPARE(h["HisAct"].toDouble(), 5.0);
    QCOMPARE(h["HisMed"].toDouble(), 4.0);
    QCOMPARE(h["HisIva"].toDouble(), 21.0);
    QCOMPARE(h["HisRec"].toDouble(), 5.2);
    QCOMPARE(h["HisDes"].toString(), QString("MOTOR"));
    QCOMPARE(h["HisFam"].toString(), QString("F1"));
    QCOMPARE(cajas.count(), 0);
    d.pulsa(Qt::Key_Escape);
    QVERIFY(!d.abierto());
}

// Choosing a regularisation must empty and disable the supplier, price and discount boxes, and
// keep the serial number frame hidden even though the article has ArtMat set to 1.
void TestFEntrada::regularizacionDesactivaCompra() {
    EmpresaMotor e;
    datos(e);
    auto* w = new FEntrada("A1", "ART1", 9);
    FormDriver d(w);
    d.escribe("Operario", "OPE1");
    d.pulsa(Qt::Key_Return);
    w->control<QComboBox>("HisTMov2")->setCurrentIndex(1);
    // The change of type is checked once Return is pressed in the box, the same key that showed
    // the frame in the purchase test.
    d.pulsaEn("HisTMov2", Qt::Key_Return);
    QCOMPARE(d.texto("HisTMov2"), QString("ER"));
    for (const char* c : {"HisPer22", "HisPre2", "HisDto2"}) {
        QVERIFY(!d.habilitado(c));
        QCOMPARE(d.texto(c), QString());
    }
    QVERIFY(!d.visible("FrameMat"));
    d.cierra();
}

void TestFEntrada::operarioDesconocidoAbreSuFicha() {
    EmpresaMotor e;
    datos(e);
    QString recibido;
    forms::registraFormulario("FOpe", [] { return new FFicha("FOpe"); });
    // Set before the key press because the modal window blocks the test until it closes, so only
    // this callback can look at the code passed and close it.
    FormDriver::cuandoAbraModal([&](FormDriver& m) {
        recibido = db::sesion().CodigoPasado;
        m.cierra();
    });
    auto* w = new FEntrada("A1", "ART1", 9);
    FormDriver d(w);
    d.escribe("Operario", "nuevo");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(recibido, QString("NUEVO"));
    // The record window was closed without adding the operator, so the code is still unknown and
    // the focus has to stay in its box.
    QCOMPARE(w->focusWidget()->objectName(), QString("Operario"));
    // an empty operator keeps the focus in its box
    d.escribe("Operario", "");
    d.pulsa(Qt::Key_Return);
    QCOMPARE(d.foco(), QString("Operario"));
    // The registration is not tied to this test's objects, so it is taken back by hand.
    forms::olvidaFormulario("FOpe");
    d.cierra();
}

// Calls the engine without a window. An "ER" receipt of 4 takes the stock from 5 to 9 and position
// 13 to -4, the quantity with its sign turned, and leaves the average cost alone.
void TestFEntrada::grabaEntradaRegularizaYVuelveALaLinea() {
    EmpresaMotor e;
    datos(e);
    const qint64 linea = e.alta("Histo", {{"HisAlm", "A1"}, {"HisRef", "ART1"}, {"HisTMov", "SF"}});
    DatosEntrada d;
    d.almacen = "A1";
    d.articulo = "ART1";
    d.tipo = "ER";
    d.operario = "OPE1";
    d.cantidad = 4;
    d.idLineaEditor = linea;
    QVERIFY(GrabaEntrada(d));
    const QVariantList alm = e.fila("Almacen", "AlmCodKey", {"A1", "ART1"});
    QCOMPARE(alm[9].toDouble(), 9.0);
    QCOMPARE(alm[13].toDouble(), -4.0);
    QCOMPARE(alm[14].toDouble(), 4.0); // the average cost stays
    // The write adds a row to Histo, yet the session's shared recordset must end on the line the
    // editor had open, or the editor would go on working on the new row.
    QCOMPARE(engine::tabla(db::sesion().rsHisto, "Histo")["IdHis"].toLong(), linea);
    QCOMPARE(e.filas("Histo"), 2);
}

// Opened by name, the window gets no constructor arguments from the caller: warehouse, article,
// quantity and line id have to come from the open editor's boxes and grid.
void TestFEntrada::abiertaPorNombreDesdeElEditor() {
    EmpresaMotor e;
    datos(e);
    ScriptedMsgBox cajas;
    stock::registraFormularios();
    QVERIFY(forms::existeFormulario("FEntrada"));
    FormDriver editor(new FEditor);
    editor.escribe("HisAlm", "a1");
    editor.escribe("HisRef", "art1");
    editor.control<QTableWidget>("dbgHisto")->setCurrentCell(1, 0);
    editor.escribe("HisCan", "8,50");
    // Starts at -1 so that a callback that never ran can be told from a window that wrote nothing,
    // which would give 0.
    int grabadas = -1;
    FormDriver::cuandoAbraModal([&](FormDriver& m) {
        auto* w = qobject_cast<FEntrada*>(m.form());
        QVERIFY(w);
        QCOMPARE(m.texto("Almacen"), QString("A1"));
        QCOMPARE(m.texto("Referencia"), QString("ART1"));
        QCOMPARE(m.texto("HisCan2"), QString("3,50")); // 8.5 asked, 5 in stock
        QCOMPARE(w->datos().idLineaEditor, qint64(8));
        m.escribe("Operario", "OPE1");
        m.pulsa(Qt::Key_Return);
        // Accepts the proposed purchase type, which moves the focus to the supplier. The three
        // Returns after "P1" pass the supplier, the empty concept and the quantity.
        m.pulsa(Qt::Key_Return);
        m.escribe("HisPer22", "P1");
        m.pulsa(Qt::Key_Return);
        m.pulsa(Qt::Key_Return);
        m.pulsa(Qt::Key_Return);
        QVERIFY(m.captura(APP_TEST_OUTPUT_DIR "/stock/FEntrada.png"));
        m.escribe("OK", "S");
        m.pulsa(Qt::Key_Return);
        // Read before Escape, while the window is still open.
        grabadas = w->entradasGrabadas();
        m.pulsa(Qt::Key_Escape);
    });
    editor.enfoca("HisCan");
    QVERIFY(forms::abreFormulario("FEntrada", true));
    QCOMPARE(grabadas, 1);
    // The 3.50 received on top of 5 leaves exactly the 8.50 the editor's line asked for.
    QCOMPARE(e.campo("Almacen", "AlmCodKey", {"A1", "ART1"}, "AlmSAct"), 8.5);
    QCOMPARE(cajas.count(), 0);
    editor.cierra();
}

QTEST_MAIN(TestFEntrada)
#include "test_fentrada.moc"
