// The window toolkit: keyboard convention, handlers by name, registry, modal windows, MDI host,
// toolbars by position, option groups and file lists.
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Registro.h"
#include "support/FormDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QFormLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace forms;

namespace {

// Drives the window toolkit through a sample window whose handlers only count or record what
// reaches them, so the tests can compare those records after simulated keys and clicks. The window
// builds its controls by name, then hangs handlers on the same names. Each test normally creates
// its own window, works it through a driver and closes it. The formatter, the query-key handler,
// the end-of-process handler and the form registry are shared by the whole process, so a test that
// sets one of the last three clears it before its captured locals go out of scope.
class FPrueba : public FormBase {
public:
    FPrueba() : FormBase("FPrueba") {
        setCaption("Prueba");
        setVentanaTwips({4000, 8000, 1000, 500}, {5000, 9000, 1500, 1000});
        auto* lay = new QFormLayout(this);
        lay->addRow("Código", textBox("CliCod", 10));
        lay->addRow("Importe", textBox("CliImp", 0, "I"));
        lay->addRow("Tipo", comboBox("CliTip"));
        lay->addRow("Nombre", textBox("CliNom", 40));
        lay->addRow("Activo", checkBox("CliAct", "Activo"));
        auto* opciones = new QWidget;
        auto* ol = new QVBoxLayout(opciones);
        ol->addWidget(optionButton("Option1", "Uno", 0));
        ol->addWidget(optionButton("Option1", "Dos", 1));
        lay->addRow("Opción", opciones);
        lay->addRow(commandButton("cmnOK", "&Aceptar"));
        control<QComboBox>("CliTip")->addItems({"A", "B", "C"});
        auto* barra = toolBar("Toolbar1");
        // Separators and gaps take a position too, counted from 1: Primero is 1, the separator 2,
        // Grabar 3, the gap 4 and Salir 5.
        barra->agregaBoton("Primero", "Primer Registro");
        barra->agregaSeparador();
        barra->agregaBoton("Grabar", "Grabar Registro");
        barra->agregaHueco();
        barra->agregaBoton("Salir", "Salir");
        lay->addRow(barra);

        // The text is trimmed and upper-cased before it is compared, so "queda" typed in lower
        // case also reaches detener(), which keeps the focus in the field.
        onKeyPress("CliCod", [this](Evento& e) {
            if (e.esEnter()) {
                ++enters;
                setTexto("CliCod", texto("CliCod").trimmed().toUpper());
                if (texto("CliCod") == "QUEDA") e.detener();
            }
        });
        onClick("cmnOK", [this] { ++clics; });
        // Records the position of the button, not its key; a press by key must therefore leave the
        // same kind of number as a press by position.
        onClick("Toolbar1", [this](Evento& e) { botones << e.indice; });
        onChange("CliNom", [this] { ++cambios; });
        onGotFocus("CliNom", [this] { ++focos; });
    }
    int enters = 0, clics = 0, cambios = 0, focos = 0, cargas = 0, descargas = 0;
    int activaciones = 0, desactivaciones = 0;
    QList<int> botones;

protected:
    void formLoad() override { ++cargas; }
    void formUnload(bool&) override { ++descargas; }
    void formActivate() override { ++activaciones; }
    void formDeactivate() override { ++desactivaciones; }
};

}  // namespace

class TestFormBase : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test, even a failed one. A failed QCOMPARE returns from the
    // test at once and skips its own closing, so any window left open is unloaded here before the
    // next test starts.
    void cleanup() {
        for (FormBase* f : formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
    }
    // Set again before each test. Only the tag "I" changes the text, and the brackets make it
    // visible that the formatter ran: "12" gives "[12]", blank gives "[0]", and a field with
    // another tag keeps its text.
    void init() {
        setFormateadorEtiqueta([](const QString& tag, const QString& t) {
            return tag == "I" ? QString("[%1]").arg(t.trimmed().isEmpty() ? "0" : t) : t;
        });
    }

    void enterMuevePorCamposYReformatea() {
        auto* f = new FPrueba;
        FormDriver d(f);
        QCOMPARE(f->cargas, 1);
        d.escribe("CliCod", "  abc ");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(f->enters, 1);
        QCOMPARE(d.texto("CliCod"), QString("ABC"));
        QCOMPARE(d.foco(), QString("CliImp"));
        d.teclea("12");
        // Down leaves a text box forwards just as Enter does, and leaving is what triggers the
        // formatting checked next.
        d.pulsa(Qt::Key_Down);
        QCOMPARE(d.texto("CliImp"), QString("[12]"));  // re-formatted by its tag on leaving
        QCOMPARE(d.foco(), QString("CliTip"));
        d.pulsa(Qt::Key_Up);  // a combo keeps its arrows
        QCOMPARE(d.foco(), QString("CliTip"));
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CliNom"));
        // The first arrival at CliNom; the count is taken before Up and the later moves can
        // disturb it.
        QCOMPARE(f->focos, 1);
        d.pulsa(Qt::Key_Up);
        QCOMPARE(d.foco(), QString("CliTip"));
        // A handler that stops keeps the focus where it is.
        d.escribe("CliCod", "queda");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CliCod"));
        // Empty amount field: formatted as zero.
        d.escribe("CliImp", "");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CliImp"), QString("[0]"));
        d.cierra();
    }

    void textoDelCampoAlcanzadoSeleccionado() {
        auto* f = new FPrueba;
        FormDriver d(f);
        f->setTexto("CliNom", "GARCIA");
        d.enfoca("CliTip");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CliNom"));
        QCOMPARE(d.control<QLineEdit>("CliNom")->selectedText(), QString("GARCIA"));
        d.teclea("X");  // typing replaces the selected text
        QCOMPARE(d.texto("CliNom"), QString("X"));
        // Both setTexto and the typed X have to count as changes. The bound is a minimum, so extra
        // notifications do not fail the test.
        QVERIFY(f->cambios >= 2);
        d.cierra();
    }

    void camposDeshabilitadosYOcultosSeSaltan() {
        auto* f = new FPrueba;
        FormDriver d(f);
        f->habilita("CliImp", false);
        f->muestra("CliTip", false);
        d.enfoca("CliCod");
        // One Enter has to pass over two fields left out for different reasons, CliImp disabled
        // and CliTip hidden, and land on the fourth.
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CliNom"));
        d.cierra();
    }

    void teclasDeConsultaVanAlManejador() {
        QStringList vistas;
        setManejadorConsultas([&vistas](FormBase*, QWidget* w, int tecla) {
            vistas << QString("%1:%2").arg(w->objectName()).arg(tecla == Qt::Key_F6 ? "F6" : "F11");
        });
        auto* f = new FPrueba;
        FormDriver d(f);
        d.pulsaEn("CliNom", Qt::Key_F6);
        d.pulsaEn("CliCod", Qt::Key_F11);
        QCOMPARE(vistas, QStringList({"CliNom:F6", "CliCod:F11"}));
        // The handler holds a reference to the local list, so it is removed before the list is
        // destroyed.
        setManejadorConsultas({});
        d.cierra();
    }

    void barraPorPosicionYClave() {
        auto* f = new FPrueba;
        FormDriver d(f);
        auto* b = d.control<BarraHerramientas>("Toolbar1");
        QCOMPARE(b->numeroBotones(), 5);
        QCOMPARE(b->posicion("Salir"), 5);
        QCOMPARE(b->clave(3), QString("Grabar"));
        b->setHabilitado(3, false);
        d.pulsaBoton("Toolbar1", 3);  // disabled: nothing
        d.pulsaBoton("Toolbar1", "Salir");
        d.pulsaBoton("Toolbar1", 1);
        // The disabled button left no entry; Salir, pressed by key, arrives as 5, and the first
        // button as 1, in the order pressed.
        QCOMPARE(f->botones, QList<int>({5, 1}));
        d.clic("cmnOK");
        QCOMPARE(f->clics, 1);
        d.cierra();
    }

    void opcionesSinNingunaElegida() {
        auto* f = new FPrueba;
        FormDriver d(f);
        // With no button chosen the answer is -1, because 0 is the index of a real option, "Uno".
        QCOMPARE(opcionElegida(f, "Option1"), -1);
        eligeOpcion(f, "Option1", 1);
        QCOMPARE(opcionElegida(f, "Option1"), 1);
        limpiaOpciones(f, "Option1");
        QCOMPARE(opcionElegida(f, "Option1"), -1);
        QCOMPARE(f->arrayControles("Option1").size(), 2);
        d.cierra();
    }

    void registroAbrePorNombreYUnaSolaVez() {
        int creados = 0;
        registraFormulario("FPrueba", [&creados] {
            ++creados;
            return new FPrueba;
        });
        QVERIFY(existeFormulario("fprueba"));
        QVERIFY(!existeFormulario("FNoExiste"));
        QVERIFY(!abreFormulario("FNoExiste"));
        QVERIFY(abreFormulario("FPrueba"));
        QVERIFY(abreFormulario("FPrueba"));  // already open: brought to the front
        // The second opening found the window already there, so the factory ran once for two
        // successful calls.
        QCOMPARE(creados, 1);
        QVERIFY(!abreFormulario("FPrueba", true));  // modal while open non-modal: refused
        FormBase* f = formularioAbierto("FPrueba");
        QVERIFY(f);
        f->descargar();
        QCoreApplication::processEvents();
        QVERIFY(!formularioAbierto("FPrueba"));
        // Modal: the driver acts inside it; the call returns when it closes.
        FormDriver::cuandoAbraModal([](FormDriver& m) {
            m.escribe("CliCod", "x");
            m.form()->setResultado(7);
            m.cierra();
        });
        // Made directly rather than through the registry. The action was queued beforehand because
        // mostrarModal() does not return until the window closes, and that action is what closes
        // it; it sets the result 7 first, so the call can return it.
        auto* g = new FPrueba;
        QPointer<FPrueba> pg(g);
        QCOMPARE(g->mostrarModal(), 7);
        QCOMPARE(FormDriver::accionesModalesPendientes(), 0);
        olvidaFormulario("FPrueba");
        QVERIFY(!existeFormulario("FPrueba"));
    }

    void finDeProcesoUnaVezAlCerrar() {
        QStringList fines;
        setFinDeProceso([&fines](FormBase* f, const QString& t) { fines << f->nombre() + ":" + t; });
        auto* f = new FPrueba;
        f->setTituloProceso("GESTIONES DE FICHEROS");
        FormDriver d(f);
        d.cierra();
        // A second close on a window already closed must add no second entry to the list.
        d.cierra();
        QCOMPARE(fines, QStringList({"FPrueba:GESTIONES DE FICHEROS"}));
        setFinDeProceso({});
    }

    void hijasDeLaVentanaPrincipal() {
        auto* principal = new FormularioMdi("fMenu");
        principal->resize(1000, 700);
        principal->show();
        QVERIFY(QTest::qWaitForWindowExposed(principal));
        auto* f = new FPrueba;
        f->mostrar();
        QCOMPARE(principal->hijas().size(), 1);
        QCOMPARE(principal->hijaActiva(), f);
        // Twips: 8000 wide at mode 1 is about 533 pixels.
        QVERIFY(qAbs(f->parentWidget()->width() - 533) <= 2);
        FormDriver d(f, false);
        d.escribe("CliCod", "a");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.foco(), QString("CliImp"));
        // Activation moves between the children.
        auto* g = new FPrueba;
        g->setObjectName("FOtra");
        g->mostrar();
        QCOMPARE(principal->hijaActiva(), g);
        QCOMPARE(g->activaciones, 1);
        QCOMPARE(f->desactivaciones, 1);
        principal->areaHijas()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
        // Two activations for f: one when first shown, one on coming back from g.
        QCOMPARE(f->activaciones, 2);
        QCOMPARE(g->desactivaciones, 1);
        g->descargar();
        d.cierra();
        QTest::qWait(20);
        // Both children must have left the host before it is deleted; the short wait lets the
        // event loop finish removing them.
        QCOMPARE(principal->hijas().size(), 0);
        delete principal;
    }

    void listaDeFicherosSinDistinguirMayusculas() {
        QTemporaryDir dir;
        for (const char* n : {"a.Alb", "b.ALB", "c.alb", "d.fac", "e.ISP", "f.txt"}) {
            QFile fi(dir.filePath(n));
            QVERIFY(fi.open(QIODevice::WriteOnly));
        }
        ListaFicheros l("File1");
        l.setCarpeta(dir.path());
        l.setPatron("*.alb");
        // a.Alb, b.ALB and c.alb all match. The next pattern joins two masks with a semicolon and
        // finds d.fac and e.ISP, while f.txt matches neither.
        QCOMPARE(l.count(), 3);
        QCOMPARE(l.fichero(), QString("a.Alb"));
        l.setPatron("*.FAC;*.ISP");
        QCOMPARE(l.count(), 2);
    }

    void cajaDeFecha() {
        DateBox d("CabFec");
        d.setTexto("1/2/24");
        QCOMPARE(d.texto(), QString("01/02/24"));
        // The day comes first and the two-digit year 24 is read as 2024.
        QCOMPARE(d.fecha(), QDate(2024, 2, 1));
        d.setTexto("31/02/24");
        // 31 February is not rolled over into March: the date is simply invalid.
        QVERIFY(!d.fecha().isValid());
        d.clear();
        QVERIFY(d.vacia());
    }
};

// Generates main(), which runs the private slots as tests. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFormBase)
#include "test_formbase.moc"
