// The shared form behaviour: moving between fields with re-formatting by tag, the key filters,
// the date and document-number checks, the status-bar notices and the text helpers.
#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/forms/FormularioMdi.h"
#include "shell/Utilidades.h"
#include "support/FormDriver.h"
#include "support/ScriptedMsgBox.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QTest>

using namespace forms;

namespace {
// The numeric fields carry the tags I, C and %, while CabCod and CabNum have none and keep their
// text on leaving. The tests rely on the order of the fields: Enter in CabImp lands in HisCan,
// Down goes on to CabDto, and Up comes back.
class FCampos : public FormBase {
public:
    FCampos() : FormBase("FCampos") {
        auto* lay = new QFormLayout(this);
        lay->addRow("Importe", textBox("CabImp", 0, "I"));
        lay->addRow("Cantidad", textBox("HisCan", 0, "C"));
        lay->addRow("Descuento", textBox("CabDto", 0, "%"));
        lay->addRow("Código", textBox("CabCod", 6));
        lay->addRow("Número", textBox("CabNum", 6));
        // Enter never reaches the filter, here or in CabNum; the other key presses do.
        onKeyPress("CabImp", [](Evento& e) { if (!e.esEnter()) shell::SoloImportes(e); });
        onKeyPress("CabNum", [](Evento& e) { if (!e.esEnter()) shell::SoloEnteros(e); });
    }
};

// One field with the tag under test between two plain ones.
class FEtiqueta : public FormBase {
public:
    // The neighbours show the direction of a move: Up must end in Antes, Enter and Down in
    // Despues.
    explicit FEtiqueta(const QString& tag) : FormBase("FEtiqueta") {
        auto* lay = new QFormLayout(this);
        lay->addRow("Antes", textBox("Antes", 10));
        lay->addRow("Campo", textBox("Campo", 0, tag));
        lay->addRow("Despues", textBox("Despues", 10));
    }
};
}  // namespace

class TestUtilidades : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so a format changed by one test is gone in
    // the next. In the patterns "," groups thousands and "." marks decimals, whatever the session
    // separators are; the displayed text uses the separators, so 1234.5 as an amount reads
    // "1.234,50".
    void init() {
        db::reiniciaSesion();
        auto& s = db::sesion();
        s.FormatoImporte = "####,###,##0.00";
        s.FormatoCantidad = "####,###,##0.000";
        s.FormatoPorcentaje = "##0.00";
        s.SeparadorDecimal = ",";
        s.SeparadorMiles = ".";
        shell::instalaComportamientoFormularios();
    }
    void cleanup() {
        // QtTest calls this after a failed check too, so a form left open by a test that returned
        // early does not reach the next one.
        for (FormBase* f : formulariosAbiertos()) f->descargar();
        QCoreApplication::processEvents();
    }

    void enterReformateaPorTagYSelecciona() {
        auto* f = new FCampos;
        FormDriver d(f);
        // HisCan is filled before the move so that the selection on arrival can be checked: the
        // whole "3" must be selected.
        f->setTexto("HisCan", "3");
        f->setTexto("CabImp", "1.234,5");
        d.pulsaEn("CabImp", Qt::Key_Return);
        QCOMPARE(d.texto("CabImp"), QString("1.234,50"));
        QCOMPARE(d.foco(), QString("HisCan"));
        QCOMPARE(d.control<QLineEdit>("HisCan")->selectedText(), QString("3"));
        // No field is named here: the key goes to the one in focus, HisCan, which turns "3" into
        // "3,000" as it is left.
        d.pulsa(Qt::Key_Down);
        QCOMPARE(d.texto("HisCan"), QString("3,000"));
        d.escribe("CabDto", "7,5");
        d.pulsa(Qt::Key_Up);
        QCOMPARE(d.texto("CabDto"), QString("7,50"));
        QCOMPARE(d.foco(), QString("HisCan"));
        // An emptied amount counts as zero and is written out in full, not left blank.
        d.escribe("CabImp", "");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CabImp"), QString("0,00"));
        // A field without a tag keeps its text.
        d.escribe("CabCod", "ab.1");
        d.pulsa(Qt::Key_Return);
        QCOMPARE(d.texto("CabCod"), QString("ab.1"));
    }

    // Each numeric tag re-formats with its own display format when the field is left by
    // Enter, Down or Up; any other tag leaves the text as typed.
    void formatoPorTag_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("C") << "C" << "1234,5" << "1.234,500";
        // Four decimals come from FormatoPrecio, which formatoPorTag sets itself because init does
        // not.
        QTest::newRow("P") << "P" << "1234,5" << "1.234,5000";
        QTest::newRow("I") << "I" << "1234,5" << "1.234,50";
        QTest::newRow("%") << "%" << "7,5" << "7,50";
        QTest::newRow("I negativo") << "I" << "-12,3" << "-12,30";
        QTest::newRow("I vacio") << "I" << "" << "0,00";
        QTest::newRow("P vacio") << "P" << "" << "0,0000";
        // One letter makes the whole text count as zero; the leading 12 is not kept.
        QTest::newRow("C con letra") << "C" << "12a" << "0,000";
        // The dot is read as the thousands separator, so this is one thousand and not one with
        // three decimals.
        QTest::newRow("C con miles") << "C" << "1.000" << "1.000,000";
        QTest::newRow("sin tag") << "" << "1234,5" << "1234,5";
        QTest::newRow("otra tag") << "X" << "1234,5" << "1234,5";
    }
    void formatoPorTag() {
        QFETCH(QString, tag);
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        db::sesion().FormatoPrecio = "###,###,##0.0000";
        const struct { Qt::Key tecla; const char* destino; } teclas[] = {
            {Qt::Key_Return, "Despues"}, {Qt::Key_Down, "Despues"}, {Qt::Key_Up, "Antes"}};
        for (const auto& t : teclas) {
            // A new form for each key, because leaving the field rewrites its text and the next
            // key would start from the formatted value.
            auto* f = new FEtiqueta(tag);
            FormDriver d(f);
            f->setTexto("Campo", texto);
            d.pulsaEn("Campo", t.tecla);
            QCOMPARE(d.texto("Campo"), esperado);
            QCOMPARE(d.foco(), QString(t.destino));
            d.cierra();
        }
    }

    // Moving between fields leaves the clipboard alone (the user may be carrying a copied
    // text from one field to another).
    void moverseNoVaciaElPortapapeles() {
        QClipboard* cb = QGuiApplication::clipboard();
        cb->setText("texto copiado");
        auto* f = new FCampos;
        FormDriver d(f);
        // An amount with text in it, so the move includes a re-format, the step that could touch
        // the clipboard.
        f->setTexto("CabImp", "5");
        d.pulsaEn("CabImp", Qt::Key_Return);
        d.pulsa(Qt::Key_Down);
        d.pulsa(Qt::Key_Up);
        QCOMPARE(cb->text(), QString("texto copiado"));
        // The same again from an empty, untagged field, where there is no text to select or
        // format.
        d.enfoca("CabCod");
        QVERIFY(d.control<QLineEdit>("CabCod")->text().isEmpty());
        d.pulsa(Qt::Key_Return);
        QCOMPARE(cb->text(), QString("texto copiado"));
    }

    void filtrosDeTeclas() {
        auto* f = new FCampos;
        FormDriver d(f);
        d.escribe("CabImp", "12.5x-");
        QCOMPARE(d.texto("CabImp"), QString("12,5-"));  // "." becomes ",", letters are dropped
        // The whole-number filter drops the decimal comma as well as the letter.
        d.escribe("CabNum", "4a2,");
        QCOMPARE(d.texto("CabNum"), QString("42"));
        // Backspace removes only the character left of the caret, even with a selection.
        auto* le = d.control<QLineEdit>("CabNum");
        le->setText("12345");
        le->setSelection(1, 3);  // caret after "1234"
        QCOMPARE(le->cursorPosition(), 4);
        // The selection is "234" with the caret after the 4. Only the 4 goes, giving "1235"; a
        // plain QLineEdit would delete the selection and leave "15".
        d.pulsa(Qt::Key_Backspace);
        QCOMPARE(le->text(), QString("1235"));
        QCOMPARE(le->cursorPosition(), 3);
    }

    void validaFecha_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDate>("fecha");
        QTest::newRow("corta") << "1/1/24" << QDate(2024, 1, 1);
        // The day comes first: this is 1 February, not 2 January.
        QTest::newRow("completa") << "01/02/2024" << QDate(2024, 2, 1);
        // Two-digit years fall in either century: 85 gives 1985, while 24 above gives 2024.
        QTest::newRow("siglo pasado") << "15/06/85" << QDate(1985, 6, 15);
        // A default QDate is invalid and stands for a rejected text in these rows.
        QTest::newRow("31 de febrero") << "31/02/24" << QDate();
        QTest::newRow("sin año") << "15/03" << QDate();
        QTest::newRow("sin separadores") << "010224" << QDate();
        QTest::newRow("vacia") << "  /  /  " << QDate();
    }
    void validaFecha() {
        QFETCH(QString, texto);
        QFETCH(QDate, fecha);
        ScriptedMsgBox cajas;
        QCOMPARE(shell::ValidaFecha(texto), fecha);
        // The outcome is also left in the session, so it must agree with the returned date on
        // success and on failure.
        QCOMPARE(db::sesion().FechaValidada, fecha.isValid());
        if (fecha.isValid()) QCOMPARE(cajas.count(), 0);
        else QCOMPARE(cajas.lastPrompt(), QString("¡¡¡ FECHA INCORRECTA !!!"));
    }

    void validaNumeroDocumento() {
        ScriptedMsgBox cajas;
        QString t = "42";
        QVERIFY(shell::ValidaNumeroDocumento(t));
        // The number is padded in place with blanks on the left to six characters. The seven
        // digits below are already longer and pass uncut.
        QCOMPARE(t, QString("    42"));
        t = "1234567";
        QVERIFY(shell::ValidaNumeroDocumento(t));
        QCOMPARE(t, QString("1234567"));
        // Zero, negatives and non-numbers are refused, and the text stays as typed.
        for (const char* malo : {"0", "-3", "12a"}) {
            t = malo;
            QVERIFY(!shell::ValidaNumeroDocumento(t));
            QCOMPARE(t, QString(malo));
        }
        // One notice for each refused text, which also shows that the two accepted numbers raised
        // none.
        QCOMPARE(cajas.count(), 3);
        QCOMPARE(cajas.lastPrompt(), QString("Número de documento erroneo. Introdúzcalo de nuevo."));
    }

    void mensajeEstadoEnLaBarra() {
        auto* p = new FormularioMdi("fMenu");
        auto* barra = statusBar("Mensaje", 2);
        p->agregaBarraInferior(barra);
        // Panel 1 holds the fixed caption; MensajeEstado writes to panel 2.
        barra->setPanel(1, "Mensaje: ");
        shell::MensajeEstado(7);
        QCOMPARE(barra->textoPanel(2), QString("   ¡¡¡   STOCK BAJO MINIMO   !!!  "));
        QVERIFY(barra->panel(2)->font().bold());
        QCOMPARE(barra->panel(2)->font().pointSize(), 12);
        // Code 0 clears the text and also puts the font back, from bold 12 to plain 11.
        shell::MensajeEstado(0);
        QCOMPARE(barra->textoPanel(2), QString());
        QVERIFY(!barra->panel(2)->font().bold());
        QCOMPARE(barra->panel(2)->font().pointSize(), 11);
        // With -1 the text comes from the caller. A code without a text, such as 42 below, gives
        // an empty string.
        shell::MensajeEstado(-1, "Cliente con deudas");
        QCOMPARE(shell::MensajeEstadoActual(), QString("Cliente con deudas"));
        QCOMPARE(shell::TextoMensajeEstado(42), QString());
        delete p;
    }

    void ayudantesDeTexto() {
        QString t = "1.234,56";
        QCOMPARE(shell::ValorDeTexto(t), 1234.56);
        t = "12a";
        // A text that is not a number gives 0 and is itself overwritten with "0", since the
        // argument is taken by reference.
        QCOMPARE(shell::ValorDeTexto(t), 0.0);
        QCOMPARE(t, QString("0"));
        t = "3.5";
        QCOMPARE(shell::NormalizaDecimal(t), QString("3,5"));
        t = "A\r\nB";
        // Asked for the carriage return, the call turns the whole CR LF pair into one blank, not
        // two.
        QCOMPARE(shell::CambiaCaracterPorBlanco(t, '\r'), QString("A B"));
        QCOMPARE(db::sesion().TextoLimpio, QString("A B"));
        t = "\r\nresto";
        QCOMPARE(shell::CambiaCaracterPorBlanco(t, '\r'), QString(" resto"));
        t = "a,b,,c";
        // Other characters are replaced one for one, so the double comma leaves two blanks.
        QCOMPARE(shell::CambiaCaracterPorBlanco(t, ','), QString("a b  c"));
        t = " texto\r\n\r\n";
        // The first call takes out the carriage returns, the second the line feeds; the outer
        // blanks are gone at the end.
        shell::QuitaCaracterYRecorta(t, '\r');
        QCOMPARE(shell::QuitaCaracterYRecorta(t, '\n'), QString("texto"));
        t = "AB-12-";
        shell::QuitaCaracter(t, '-');
        QCOMPARE(t, QString("AB12"));
        t = "a.b";
        // With a third argument the character is replaced by it instead of removed.
        shell::QuitaCaracter(t, '.', ' ');
        QCOMPARE(t, QString("a b"));
        QString nombre = "sin cambio";
        // A month outside the year leaves the caller's text untouched.
        shell::NombreMes("13", nombre);
        QCOMPARE(nombre, QString("sin cambio"));
        shell::NombreMes("9", nombre);
        QCOMPARE(nombre, QString("Septiembre"));
        QVERIFY(!shell::DescribeVersionWindows().isEmpty());
    }
};

QTEST_MAIN(TestUtilidades)
#include "test_utilidades.moc"
