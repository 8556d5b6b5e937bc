// The date picker: keys, clicks, the button strip, cancelling, and its picture.
#include "shell/Calendar.h"
#include "shell/fCalen.h"
#include "support/FormDriver.h"

#include <QLabel>
#include <QTest>

using namespace shell;

// Tests the picker mainly through fvGetDate, as a caller would use it: open it on a start value,
// act in it and compare the date returned. The call does not return until the picker closes, so
// elige queues the actions beforehand and each set of them must end by accepting or cancelling.
// Month ends, a leap February and the turn of the year are where the expected dates are most
// easily missed.
class TestCalendario : public QObject {
    Q_OBJECT

    // Opens the picker on `inicio`, runs `acciones` in it and returns what fvGetDate returned.
    static QDate elige(const QVariant& inicio, std::function<void(FormDriver&)> acciones) {
        FormDriver::cuandoAbraModal(std::move(acciones));
        return fvGetDate(inicio);
    }

private slots:
    void teclas_data() {
        QTest::addColumn<QDate>("inicio");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<QDate>("fecha");
        QTest::newRow("Fin de febrero bisiesto") << QDate(2024, 2, 10) << int(Qt::Key_End) << QDate(2024, 2, 29);
        QTest::newRow("Inicio") << QDate(2024, 2, 10) << int(Qt::Key_Home) << QDate(2024, 2, 1);
        // The day is cut to the length of the new month: 31 January plus a month gives 29
        // February, not 2 March.
        QTest::newRow("AvPág desde 31 de enero") << QDate(2024, 1, 31) << int(Qt::Key_PageDown) << QDate(2024, 2, 29);
        QTest::newRow("RePág") << QDate(2024, 3, 31) << int(Qt::Key_PageUp) << QDate(2024, 2, 29);
        QTest::newRow("Izquierda") << QDate(2024, 3, 1) << int(Qt::Key_Left) << QDate(2024, 2, 29);
        QTest::newRow("Derecha") << QDate(2023, 12, 31) << int(Qt::Key_Right) << QDate(2024, 1, 1);
        // Up goes back seven days, counting through the 29 days of February: 5 March becomes 27
        // February.
        QTest::newRow("Arriba") << QDate(2024, 3, 5) << int(Qt::Key_Up) << QDate(2024, 2, 27);
        QTest::newRow("Abajo") << QDate(2024, 2, 27) << int(Qt::Key_Down) << QDate(2024, 3, 5);
    }
    void teclas() {
        QFETCH(QDate, inicio);
        QFETCH(int, tecla);
        QFETCH(QDate, fecha);
        const QDate r = elige(inicio, [tecla](FormDriver& d) {
            d.pulsa(tecla);
            d.pulsa(Qt::Key_Return);
        });
        QCOMPARE(r, fecha);
    }

    void cancelarNoDevuelveFecha() {
        QVERIFY(!elige(QDate(2024, 5, 5), [](FormDriver& d) { d.pulsa(Qt::Key_Escape); }).isValid());
        // The cancellation can also be read after the picker has closed, from the shared state
        // behind fechaCalendario().
        QVERIFY(fechaCalendario().Cancelado);
    }

    void textoQueNoEsFechaAbreEnHoy() {
        QCOMPARE(elige("no es fecha", [](FormDriver& d) { d.pulsa(Qt::Key_Return); }),
                 QDate::currentDate());
        // Text that does form a date is read day first, with 24 taken as 2024.
        QCOMPARE(elige("31/12/24", [](FormDriver& d) { d.pulsa(Qt::Key_Return); }), QDate(2024, 12, 31));
    }

    void clicsEnDiasYEnLaTira() {
        // February 2024 starts on a Thursday: label 3 is the 1st, label 31 the 29th.
        QDate r = elige(QDate(2024, 2, 10), [](FormDriver& d) {
            auto* cal = static_cast<fCalen*>(d.form());
            // In this month the label is the day plus 2, so the 10th is framed at label 12.
            QCOMPARE(cal->etiquetaEnmarcada(), 12);
            QCOMPARE(d.texto("lblDay", 2), QString());
            QCOMPARE(d.texto("lblDay", 3), QString("1"));
            d.clic("lblDay", 2);  // empty label: nothing
            QCOMPARE(cal->etiquetaEnmarcada(), 12);
            d.clic("lblDay", 31);
            QCOMPARE(cal->etiquetaEnmarcada(), 31);
            QCOMPARE(cal->tituloMes(), QString("Febrero, 2024"));
            d.pulsa(Qt::Key_Return);
        });
        QCOMPARE(r, QDate(2024, 2, 29));
        // A double click chooses and accepts at once, so no Return follows; label 4 is the 2nd.
        r = elige(QDate(2024, 2, 10), [](FormDriver& d) { d.dobleClic("lblDay", 4); });
        QCOMPARE(r, QDate(2024, 2, 2));
        r = elige(QDate(2024, 2, 10), [](FormDriver& d) {
            QWidget* tira = d.control("imgBotones");
            // The clicks add up: 10 February 2024 goes back to 10 January 2024, then on to 10
            // January 2025, and the third changes nothing.
            QTest::mouseClick(tira, Qt::LeftButton, {}, QPoint(30, 8));   // a month back
            QTest::mouseClick(tira, Qt::LeftButton, {}, QPoint(200, 8));  // a year on
            QTest::mouseClick(tira, Qt::LeftButton, {}, QPoint(60, 8));   // between zones: nothing
            d.pulsa(Qt::Key_Return);
        });
        QCOMPARE(r, QDate(2025, 1, 10));
        // Starting in 2020 makes sure that today's date can only come from the button.
        r = elige(QDate(2020, 1, 1), [](FormDriver& d) {
            QTest::mouseClick(d.control("imgBotones"), Qt::LeftButton, {}, QPoint(100, 8));  // today
            d.pulsa(Qt::Key_Return);
        });
        QCOMPARE(r, QDate::currentDate());
    }

    void diasDelMes() {
        QCOMPARE(fiNumDiasMes(2, 2024), 29);
        // 1900 divides by 100 but not by 400, so it is not a leap year; 2000 divides by 400 and
        // is.
        QCOMPARE(fiNumDiasMes(2, 1900), 28);
        QCOMPARE(fiNumDiasMes(2, 2000), 29);
        QCOMPARE(fiNumDiasMes(4, 2023), 30);
    }

    void captura() {
        elige(QDate(2024, 2, 14), [](FormDriver& d) {
            QVERIFY(d.captura(QStringLiteral(APP_TEST_OUTPUT_DIR "/shell/fCalen.png")));
            // The picture is all that is wanted, so the picker is cancelled and its result
            // ignored.
            d.pulsa(Qt::Key_Escape);
        });
    }
};

QTEST_MAIN(TestCalendario)
#include "test_calendario.moc"
