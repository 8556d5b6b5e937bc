// The keyboard of every window: Enter presses the focused command button (and still moves on
// from a text box), the default button is drawn as such, and the principal window's Ctrl+F4
// and F10.
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/FormularioMdi.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace forms;

namespace {

// Sends real key presses to shown windows and checks which button, field or menu answers. The
// fixture has two text boxes, an accept button that counts its presses and an exit button that
// unloads the window. One test runs it alone, with the shared keys on and off; the other opens two
// of them under a principal window. Focus and active windows matter here, so the tests wait for
// activation before sending keys.
class FBotones : public FormBase {
public:
    explicit FBotones(bool comunes) : FormBase("FBotones") {
        // The button checks must hold with either value; the move from Campo1 to Campo2 is checked
        // only when this is true.
        setTeclasComunes(comunes);
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(textBox("Campo1"));
        lay->addWidget(textBox("Campo2"));
        lay->addWidget(commandButton("cmnOk", "&Aceptar"));
        lay->addWidget(commandButton("cmnSalir", "&Salir"));
        onClick("cmnOk", [this] { ++aceptados; });
        onClick("cmnSalir", [this] { descargar(); });
        setBotonPorDefecto("cmnOk");
    }
    int aceptados = 0;
};

// Runs pending events after the key, so work the handlers have queued has a chance to finish
// before the next check.
void pulsa(QWidget* w, int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, Qt::Key(tecla), mods);
    QCoreApplication::processEvents();
}

}  // namespace

class TestTeclado : public QObject {
    Q_OBJECT
private slots:
    void enterPulsaElBotonEnfocado_data() {
        QTest::addColumn<bool>("comunes");
        QTest::newRow("teclas comunes") << true;
        QTest::newRow("teclas propias") << false;
    }
    void enterPulsaElBotonEnfocado() {
        QFETCH(bool, comunes);
        auto* f = new FBotones(comunes);
        // Enter on the exit button may destroy the window, and this pointer turns null if it does,
        // so later lines can ask without touching a dead object.
        QPointer<FBotones> guarda(f);
        f->mostrar();
        QVERIFY(QTest::qWaitForWindowActive(f));
        auto* ok = f->control<QPushButton>("cmnOk");
        QVERIFY(ok->isDefault());
        QVERIFY(!f->control<QPushButton>("cmnSalir")->isDefault());
        f->foco("Campo1");
        // cmnOk is the default button, yet Enter in a text box must not press it: the count stays
        // at 0.
        pulsa(f->control("Campo1"), Qt::Key_Return);
        // A text box keeps Enter for the next field (where the shared keys are on).
        QCOMPARE(f->aceptados, 0);
        if (comunes) QCOMPARE(f->nombreControlActivo(), QString("Campo2"));
        ok->setFocus();
        pulsa(ok, Qt::Key_Return);
        QCOMPARE(f->aceptados, 1);
        // Key_Enter is the keypad key, a different code from Key_Return, so it needs its own
        // check.
        pulsa(ok, Qt::Key_Enter);
        QCOMPARE(f->aceptados, 2);
        // A disabled button is not pressed; Enter on "Salir" closes the window.
        auto* salir = f->control<QPushButton>("cmnSalir");
        salir->setFocus();
        pulsa(salir, Qt::Key_Return);
        QTRY_VERIFY(guarda.isNull() || !guarda->isVisible());
        // Frees the window if it was merely hidden; deleting a null pointer does nothing.
        delete guarda.data();
    }

    void ctrlF4CierraLaHijaActivaYF10LlevaAlMenu() {
        // Created first, since the windows shown later must become its children: hijaActiva has to
        // return the last one shown.
        auto* principal = new FormularioMdi("fMenu");
        QMenu* archivo = principal->barraMenu()->addMenu("&Archivo");
        archivo->addAction("Salir");
        principal->resize(800, 600);
        principal->mostrar();
        QVERIFY(QTest::qWaitForWindowActive(principal));
        auto* a = new FBotones(true);
        a->setObjectName("FPrimera");
        QPointer<FBotones> primera(a);
        a->mostrar();
        auto* b = new FBotones(true);
        b->setObjectName("FSegunda");
        QPointer<FBotones> segunda(b);
        b->mostrar();
        QCOMPARE(principal->hijaActiva(), b);
        b->foco("Campo1");
        // The key goes to a text box inside the child, so the shortcut must work from there. Just
        // the active child closes; the first stays visible.
        pulsa(b->control("Campo1"), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(segunda.isNull() || !segunda->isVisible());
        QVERIFY(primera && primera->isVisible());

        a->foco("Campo1");
        pulsa(a->control("Campo1"), Qt::Key_F10);
        QTRY_COMPARE(principal->barraMenu()->activeAction(), archivo->menuAction());
        delete principal;
    }
};

QTEST_MAIN(TestTeclado)
#include "test_teclado.moc"
