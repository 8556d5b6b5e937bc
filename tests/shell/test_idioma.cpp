// The program speaks Spanish on a workstation that does not: the toolkit's dialogs (file
// types, dates, month names), the message boxes' Alt letters, and the focus always drawn.

#include <QtTest>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/forms/Estilo.h"
#include "platform/vb/MsgBox.h"
#include "shell/Aplicacion.h"

namespace {

// Checks the Spanish texts, formats and focus frames on real widgets, and saves pictures of them
// in an output folder that is created when needed. The environment is set to another language in
// main, then the language is prepared before QApplication exists and the application after it; the
// tests rely on that order. Each test builds its own widgets, waits until they are on screen, and
// then reads or photographs them.
QString salida(const QString& nombre) {
    const QString carpeta = QString(APP_TEST_OUTPUT_DIR) + "/shell/";
    QDir().mkpath(carpeta);
    return carpeta + nombre;
}

}  // namespace

class TestIdioma : public QObject {
    Q_OBJECT
private slots:
    void fechasYNumeros() {
        QCOMPARE(QLocale().language(), QLocale::Spanish);
        // The default locale and the system one are separate in Qt, and widgets and models may ask
        // either, so both must be Spanish.
        QCOMPARE(QLocale::system().language(), QLocale::Spanish);
        QCOMPARE(QLocale().monthName(12), QString("diciembre"));
        QCOMPARE(QLocale::system().toString(QDate(2026, 12, 18), "d MMM yyyy"), QString("18 dic 2026"));
        // The C library keeps its point for numbers.
        char texto[16];
        // Under a Spanish numeric locale this would give 1,50, and strtod below would stop at the
        // point and return 2.
        std::snprintf(texto, sizeof texto, "%.2f", 1.5);
        QCOMPARE(QString(texto), QString("1.50"));
        QCOMPARE(std::strtod("2.25", nullptr), 2.25);
    }

    void dialogoDeFicheros() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Facturas"));
        QFileDialog d(nullptr, QStringLiteral("Exportar a PDF"), dir.path(),
                      QStringLiteral("Documentos PDF (*.pdf)"));
        // A native dialog would be drawn by the desktop and have no file model inside to question.
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setViewMode(QFileDialog::Detail);
        d.resize(700, 420);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* modelo = d.findChild<QFileSystemModel*>();
        QVERIFY(modelo);
        QModelIndex carpeta;
        // The model reads the folder in the background, so the row is asked for until it turns up.
        QTRY_VERIFY((carpeta = modelo->index(dir.path() + "/Facturas")).isValid());
        // Column 2 is the type and column 3 the date. The index is taken again at each try,
        // because the details of a file may arrive after its name.
        QTRY_COMPARE(modelo->index(carpeta.row(), 2, carpeta.parent()).data().toString(), QString("Carpeta"));
        const QString fecha = modelo->index(carpeta.row(), 3, carpeta.parent()).data().toString();
        // Day, month and two-digit year, followed by a blank and the time, as in 18/12/26.
        QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d ").match(fecha).hasMatch(), qPrintable(fecha));
        QCOMPARE(modelo->headerData(3, Qt::Horizontal).toString(), QString("Última modificación"));
        QVERIFY(d.grab().save(salida("dialogo_exportar.png")));
        d.reject();
    }

    void calendario() {
        QCalendarWidget c;
        // A fixed date keeps the picture from changing with the day of the run.
        c.setSelectedDate(QDate(2026, 12, 18));
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QCOMPARE(c.locale().language(), QLocale::Spanish);
        QVERIFY(c.grab().save(salida("calendario.png")));
    }

    // The exit question and every other message box: Alt letters on their buttons.
    void letrasEnMensajes() {
        auto caja = vb::creaMsgBox(QStringLiteral("¿Desea salir del programa?"),
                                   vb::vbYesNo | vb::vbExclamation | vb::vbDefaultButton2,
                                   QStringLiteral("Atención"), nullptr);
        // Shown rather than executed, so the test goes on without anyone answering.
        caja->show();
        QVERIFY(QTest::qWaitForWindowExposed(caja.get()));
        QStringList textos;
        for (QAbstractButton* b : caja->buttons()) textos << b->text();
        // The order of the buttons depends on the platform's style; sorting leaves just the texts
        // to compare.
        textos.sort();
        QCOMPARE(textos, QStringList({"&No", "&Sí"}));
        QVERIFY(caja->grab().save(salida("pregunta_salida.png")));
        // Three buttons share no letter.
        auto tres = vb::creaMsgBox(QStringLiteral("¿Grabar?"), vb::vbYesNoCancel, QString(), nullptr);
        tres->show();
        QVERIFY(QTest::qWaitForWindowExposed(tres.get()));
        textos.clear();
        for (QAbstractButton* b : tres->buttons()) textos << b->text();
        textos.sort();
        QCOMPARE(textos, QStringList({"&Cancelar", "&No", "&Sí"}));
    }

    // The focus is drawn: a check box without caption, a combo box and a grid.
    void focoVisible() {
        QWidget w;
        auto* l = new QVBoxLayout(&w);
        auto* marca = new QCheckBox;
        auto* lista = new QComboBox;
        lista->addItems({"UNO", "DOS"});
        auto* rejilla = new QTableView;
        auto* datos = new QStandardItemModel(3, 2, rejilla);
        rejilla->setModel(datos);
        // Somewhere to leave the focus while another control is looked at without it.
        auto* otro = new QComboBox;
        l->addWidget(marca);
        l->addWidget(lista);
        l->addWidget(rejilla);
        l->addWidget(otro);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A control has the focus only while its window is active.
        w.activateWindow();
        const QColor foco = w.palette().color(QPalette::Active, QPalette::Highlight);
        // The left border, half-way down, in the focus colour (the frame is two pixels wide).
        auto conMarco = [&foco](QWidget* c) {
            // Looks at the first three pixels of the middle row, so a frame set one pixel inwards
            // is still found.
            const QImage i = c->grab().toImage();
            for (int x = 0; x < 3; ++x)
                if (i.pixelColor(x, i.height() / 2) == foco) return true;
            return false;
        };
        int n = 0;
        for (QWidget* c : QList<QWidget*>{marca, lista, rejilla}) {
            // The control is first checked without the focus: a border that had this colour at all
            // times would otherwise pass.
            otro->setFocus();
            // The change of focus may need events to be processed, hence the wait.
            QTRY_VERIFY(otro->hasFocus());
            QVERIFY(!conMarco(c));
            c->setFocus();
            QTRY_VERIFY(c->hasFocus());
            QVERIFY(forms::muestraMarcoFoco(c));
            QVERIFY(conMarco(c));
            QVERIFY(w.grab().save(salida(QString("foco_%1.png").arg(++n))));
        }
    }
};

// Written out instead of using QTEST_MAIN, because the language must be prepared before the
// application object is created.
int main(int argc, char** argv) {
    // A workstation set to another language.
    qputenv("LC_ALL", "C");
    // LC_ALL takes precedence over LANG, so both are set and neither can let the workstation's own
    // language through.
    qputenv("LANG", "en_US.UTF-8");
    shell::preparaIdioma();
    QApplication app(argc, argv);
    shell::preparaAplicacion();
    TestIdioma t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_idioma.moc"
