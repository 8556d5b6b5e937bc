// Keys of toolbar and picture buttons: every button has one, shown in its tooltip, the same
// for the same role in every window, pressed from anywhere in its window; picture buttons stay
// out of the walk from box to box and F4 in their box presses them.

#include <QtTest>

#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"

using namespace forms;

namespace {

// Checks which key each button gets and that pressing it reaches the right handler. The window
// mixes three kinds of button: those of the form's own toolbar, picture buttons beside text boxes,
// and actions of a plain Qt toolbar. Their handlers append a name to one shared list, so its order
// shows what was pressed and when. A table test asks for the key of a role directly, without a
// window; the other test shows the window and sends keys to whichever widget has focus.
class Ventana : public FormBase {
public:
    QStringList pulsados;
    Ventana() : FormBase("FPrueba") {
        auto* l = new QVBoxLayout(this);
        auto* barra = toolBar("Toolbar1");
        // The first text is the key the button is looked up and reported by, the second its
        // tooltip. The key choice takes both as input.
        barra->agregaBoton("Grabar", "Grabar Registro");
        barra->agregaBoton("Borrar", "Borrar Registro");
        barra->agregaSeparador();
        barra->agregaBoton("Eliminar", "Eliminar Documento");
        barra->agregaBoton("Impresora", "Imprimir Documento");
        barra->agregaBoton("Calcula", "Calculadora");
        // This button and "Carpeta" match no known role, so they take the numbered keys instead.
        barra->agregaBoton("Conta", "Contabilidad VORN SOFT");
        barra->agregaBoton("Carpeta", "Accede a la carpeta de la empresa actual");
        barra->agregaBoton("Buscar", "Búsqueda por Nombre");
        barra->agregaBoton("Salir", "Salir");
        l->addWidget(barra);
        auto* fila = new QHBoxLayout;
        fila->addWidget(textBox("Caja1"));
        // Placed right after Caja1, which makes it the button F4 presses from that box; ValidaCab
        // stands in the same relation to Caja2.
        fila->addWidget(pictureButton("BuscaCli", "Clientes"));
        fila->addWidget(textBox("Caja2"));
        fila->addWidget(pictureButton("ValidaCab", "Valida datos"));
        l->addLayout(fila);
        // A toolbar of the toolkit, as a viewer has.
        auto* visor = new QToolBar;
        // Made straight from Qt, not through the form's own helper, so it covers bars the form did
        // not build. The action names matter, as they are what gets logged.
        visor->setObjectName("BarraVisor");
        visor->addAction("Exportar a PDF")->setObjectName("Exportar");
        visor->addAction("Página siguiente")->setObjectName("Siguiente");
        l->addWidget(visor);
        // Runs once the actions are in the bar; one added later would not be logged.
        for (QAction* a : visor->actions())
            connect(a, &QAction::triggered, this, [this, a] { pulsados << a->objectName(); });
        // A toolbar raises one click event for its buttons, and the value carries the key of the
        // one pressed, such as "Grabar".
        onClick("Toolbar1", [this](Evento& e) { pulsados << e.valor.toString(); });
        onClick("BuscaCli", [this] { pulsados << "BuscaCli"; });
        onClick("ValidaCab", [this] { pulsados << "ValidaCab"; });
    }
};

}  // namespace

class TestTeclasBotones : public QObject {
    Q_OBJECT
private slots:
    void teclasPorPapel_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QKeySequence>("tecla");
        QTest::newRow("grabar") << "Grabar" << "Grabar Registro" << QKeySequence(Qt::Key_F2);
        // A shorter tooltip with the same button key must still give F2, so the role does not
        // depend on the exact wording.
        QTest::newRow("grabar editor") << "Grabar" << "Grabar" << QKeySequence(Qt::Key_F2);
        QTest::newRow("borrar") << "Borrar" << "Borrar Registro" << QKeySequence(Qt::Key_F3);
        // Deleting a document is kept apart from deleting a record: the same F3, but with Shift.
        QTest::newRow("eliminar doc") << "Eliminar" << "Eliminar Documento" << QKeySequence(Qt::SHIFT | Qt::Key_F3);
        QTest::newRow("imprimir") << "Impresora" << "Imprimir Documento" << QKeySequence(Qt::Key_F8);
        QTest::newRow("listados") << "Listados" << "Listados" << QKeySequence(Qt::SHIFT | Qt::Key_F8);
        QTest::newRow("pdf") << "Exportar" << "Exportar a PDF" << QKeySequence(Qt::CTRL | Qt::Key_F8);
        QTest::newRow("valida") << "ValidaAlbaran" << "Valida datos" << QKeySequence(Qt::Key_F9);
        QTest::newRow("calculadora") << "Calcula" << "Calculadora" << QKeySequence(Qt::SHIFT | Qt::Key_F9);
        QTest::newRow("primero") << "Primero" << "Primer Registro" << QKeySequence(Qt::ALT | Qt::Key_Home);
        QTest::newRow("ultimo") << "Ultimo" << "Último Registro" << QKeySequence(Qt::ALT | Qt::Key_End);
        QTest::newRow("documentos") << "Docum" << "Consultar Documentos" << QKeySequence(Qt::Key_F5);
        QTest::newRow("nombre") << "Buscar" << "Búsqueda por Nombre" << QKeySequence(Qt::Key_F6);
        QTest::newRow("articulos") << "F7" << "Búsqueda de Artículos" << QKeySequence(Qt::Key_F7);
        QTest::newRow("salir") << "Salir" << "Salir" << QKeySequence(Qt::CTRL | Qt::Key_F4);
        // Same button key as the row above, so the tooltip alone decides: leaving a window is
        // Ctrl+F4, leaving the program Alt+F4.
        QTest::newRow("salir programa") << "Salir" << "Salir del Programa" << QKeySequence(Qt::ALT | Qt::Key_F4);
        QTest::newRow("ayuda") << "Help" << "Ayuda" << QKeySequence(Qt::Key_F1);
    }
    void teclasPorPapel() {
        QFETCH(QString, clave);
        QFETCH(QString, tooltip);
        QFETCH(QKeySequence, tecla);
        QCOMPARE(teclaDeRol(clave, tooltip), tecla);
    }

    void barraYBotonesDeImagen() {
        auto* v = new Ventana;
        v->show();
        QVERIFY(QTest::qWaitForWindowActive(v));
        // Asked for by its own type because boton and setHabilitado are called on it below.
        auto* barra = v->control<BarraHerramientas>("Toolbar1");
        // The tooltip keeps its text and gains the key in brackets, with Shift written in Spanish
        // as Mayús.
        QCOMPARE(barra->boton("Grabar")->toolTip(), QString("Grabar Registro (F2)"));
        QCOMPARE(barra->boton("Eliminar")->toolTip(), QString("Eliminar Documento (Mayús+F3)"));
        // Buttons of no known role: Ctrl and a figure, in their order.
        QCOMPARE(teclaAsignada(barra->boton("Conta")), QKeySequence(Qt::CTRL | Qt::Key_1));
        QCOMPARE(teclaAsignada(barra->boton("Carpeta")), QKeySequence(Qt::CTRL | Qt::Key_2));
        QCOMPARE(v->control("ValidaCab")->toolTip(), QString("Valida datos (F9)"));

        v->foco("Caja1");
        // The keys are sent to the focused text box, not to the buttons, so they must work as
        // shortcuts of the whole window. The seven presses cover the toolbar, a picture button and
        // the plain Qt bar, and the list must match in order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(v->pulsados, QStringList({"Grabar", "Borrar", "Impresora", "Carpeta", "ValidaCab",
                                           "Exportar", "Siguiente"}));
        // A disabled button stays unpressed; typing stays typing.
        v->pulsados.clear();
        // Disabling has to silence the shortcut as well as the mouse: F2 from the box must add
        // nothing to the list.
        barra->setHabilitado("Grabar", false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        // Plain letters must reach the box and press nothing, so Caja1 ends up holding exactly
        // "ab".
        QTest::keyClicks(QApplication::focusWidget(), "ab");
        QVERIFY(v->pulsados.isEmpty());
        QCOMPARE(v->texto("Caja1"), QString("ab"));

        // Enter and Tab walk from box to box past the picture button; F4 in the box before it
        // presses it.
        v->pulsados.clear();
        v->foco("Caja1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(v->nombreControlActivo(), QString("Caja2"));
        // The Enter walk left the focus in Caja2, so it is put back before Tab is tried from the
        // same start.
        v->foco("Caja1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(v->nombreControlActivo(), QString("Caja2"));
        v->foco("Caja1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        // Just BuscaCli, since ValidaCab belongs to the other box. The list was emptied before the
        // walk, so this also proves that Enter and Tab pressed no button.
        QCOMPARE(v->pulsados, QStringList({"BuscaCli"}));
        v->close();
    }
};

QTEST_MAIN(TestTeclasBotones)
#include "test_teclas_botones.moc"
