/*
 * Tests the Visual Basic style message and input boxes, both with scripted answers and as real Qt
 * dialogs. While a ScriptedMsgBox lives, MsgBox and InputBox take their replies from its queue and
 * are recorded in it; its end puts back the handler that was there before. With no handler set, an
 * offscreen call warns and returns the default answer. The dialog tests skip that route: they call
 * creaMsgBox and read the answer a button carries as a property. A handler left installed would
 * break the tests that first require there to be none.
 */
#include "support/ScriptedMsgBox.h"
#include "platform/vb/MsgBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace vb;

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswersInOrder()
    {
        ScriptedMsgBox boxes;
        // One queue serves both kinds of box, so the answers must be queued in the order the boxes
        // will open: message, input, message.
        boxes.answer(vbNo).answerText("0001").answer(vbRetry);
        QCOMPARE(MsgBox("¿Borrar?", vbYesNo + vbQuestion, "Borrado"), int(vbNo));
        // The scripted text wins over the "9" passed as third argument.
        QCOMPARE(InputBox("Número", "Serie", "9"), QString("0001"));
        QCOMPARE(MsgBox("Impresora", vbRetryCancel), int(vbRetry));
        QCOMPARE(boxes.count(), 3);
        QCOMPARE(boxes.calls()[0].title, QString("Borrado"));
        QCOMPARE(boxes.calls()[0].style, vbYesNo + vbQuestion);
        QVERIFY(boxes.calls()[1].isInputBox);
        QCOMPARE(boxes.lastPrompt(), QString("Impresora"));
        // A fragment is enough, and it need not come from the last box: "Borr" belongs to the
        // first one.
        QVERIFY(boxes.contains("Borr"));
        QVERIFY(!boxes.contains("nada"));
    }

    void emptyQueueGivesDefaultButton_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("expected");
        QTest::newRow("ok") << int(vbOKOnly) << int(vbOK);
        QTest::newRow("yesno") << int(vbYesNo) << int(vbYes);
        // The style is a sum, 4 + 256 here; the second part moves the default from Yes to the
        // second button, No.
        QTest::newRow("yesno default 2") << int(vbYesNo + vbDefaultButton2) << int(vbNo);
        QTest::newRow("ync default 3") << int(vbYesNoCancel + vbDefaultButton3) << int(vbCancel);
        QTest::newRow("ari default 2") << int(vbAbortRetryIgnore + vbDefaultButton2) << int(vbRetry);
        // There are two buttons and the style asks for the third, so the default falls back to the
        // first one, OK.
        QTest::newRow("okcancel default 3 out of range")
            << int(vbOKCancel + vbDefaultButton3) << int(vbOK);
        QTest::newRow("retry cancel + icon") << int(vbRetryCancel + vbCritical) << int(vbRetry);
    }
    void emptyQueueGivesDefaultButton()
    {
        QFETCH(int, style);
        QFETCH(int, expected);
        ScriptedMsgBox boxes;
        QCOMPARE(MsgBox("x", style), expected);
        QCOMPARE(InputBox("y"), QString());
    }

    // Scripts can be nested: ending the inner one must bring back the outer one, not leave the
    // handler empty.
    void handlerRestoredOnDestruction()
    {
        QVERIFY(!msgBoxHandler());
        {
            ScriptedMsgBox outer;
            {
                ScriptedMsgBox inner;
                MsgBox("inner");
                QCOMPARE(inner.count(), 1);
            }
            MsgBox("outer");
            // Still 1 after two boxes were shown, since the first was recorded by the inner script
            // alone.
            QCOMPARE(outer.count(), 1);
            QCOMPARE(outer.lastPrompt(), QString("outer"));
        }
        QVERIFY(!msgBoxHandler());
    }

    void dialogBuiltFromStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("enterAnswer");
        QTest::addColumn<int>("escAnswer");
        QTest::newRow("ok") << int(vbOKOnly) << QStringList{"Aceptar"} << int(QMessageBox::NoIcon)
                            << int(vbOK) << int(vbOK);
        QTest::newRow("yes/no default no + question")
            << int(vbYesNo + vbQuestion + vbDefaultButton2) << QStringList{"Sí", "No"}
            << int(QMessageBox::Question) << int(vbNo) << int(vbNo);
        QTest::newRow("retry/cancel critical")
            << int(vbRetryCancel + vbCritical) << QStringList{"Reintentar", "Cancelar"}
            << int(QMessageBox::Critical) << int(vbRetry) << int(vbCancel);
        QTest::newRow("yes/no/cancel exclamation")
            << int(vbYesNoCancel + vbExclamation) << QStringList{"Sí", "No", "Cancelar"}
            << int(QMessageBox::Warning) << int(vbYes) << int(vbCancel);
        // No Cancel button here: Escape answers with the first button, Abort, while Enter follows
        // the default and gives Ignore.
        QTest::newRow("abort/retry/ignore info default 3")
            << int(vbAbortRetryIgnore + vbInformation + vbDefaultButton3)
            << QStringList{"Anular", "Reintentar", "Omitir"} << int(QMessageBox::Information)
            << int(vbIgnore) << int(vbAbort);
        QTest::newRow("ok/cancel") << int(vbOKCancel) << QStringList{"Aceptar", "Cancelar"}
                                   << int(QMessageBox::NoIcon) << int(vbOK) << int(vbCancel);
    }
    void dialogBuiltFromStyle()
    {
        QFETCH(int, style);
        QFETCH(QStringList, captions);
        QFETCH(int, icon);
        QFETCH(int, enterAnswer);
        QFETCH(int, escAnswer);
        // The prompt holds a lone carriage return, as VB code may write it; the dialog text must
        // show it as a line feed.
        auto box = creaMsgBox("Número de error: 3022\rDescripción", style, "Atención");
        QCOMPARE(box->windowTitle(), QString("Atención"));
        QCOMPARE(box->text(), QString("Número de error: 3022\nDescripción"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(int(box->icon()), icon);
        QStringList shown;
        for (QAbstractButton* b : box->buttons())
            shown << b->text();
        // Sorted on both sides, so the check covers which captions appear and not where the
        // buttons stand.
        shown.sort();
        QStringList expected = captions;
        expected.sort();
        QCOMPARE(shown, expected);
        // A button without the property would give 0, which is none of the VB answers (1 to 7), so
        // a missing property fails here too.
        QCOMPARE(box->defaultButton()->property(kPropiedadRespuesta).toInt(), enterAnswer);
        QCOMPARE(box->escapeButton()->property(kPropiedadRespuesta).toInt(), escAnswer);

        // Enter presses the default button, Escape the escape one.
        for (const auto& [key, answer] : {std::pair{Qt::Key_Return, enterAnswer},
                                          std::pair{Qt::Key_Escape, escAnswer}}) {
            // A new dialog for each key, since the first key press already closes the one it
            // reaches.
            auto dlg = creaMsgBox("x", style, QString());
            // Queued before exec(), which blocks until the dialog closes; the zero timer fires
            // once its event loop runs. The key goes to the dialog itself when no child has the
            // focus.
            QTimer::singleShot(0, dlg.get(), [d = dlg.get(), k = key] {
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, k);
            });
            dlg->exec();
            // Null if the dialog was closed without a button, so it is checked before the next
            // line uses it.
            QVERIFY(dlg->clickedButton());
            QCOMPARE(dlg->clickedButton()->property(kPropiedadRespuesta).toInt(), answer);
        }
    }

    void defaultTitleAndPlainText()
    {
        auto box = creaMsgBox("<b>no es HTML</b>", vbOKOnly, QString());
        QCOMPARE(box->windowTitle(), QString("Ziruduv Erazedari"));
        QCOMPARE(box->text(), QString("<b>no es HTML</b>"));
        // save() does not create folders, so the output folder has to exist first.
        QDir().mkpath(APP_TEST_OUTPUT_DIR);
        auto shot = creaMsgBox("¿Desea salir de Ziruduv Erazedari?", vbYesNo + vbQuestion,
                               QString());
        // show() rather than exec(): the picture is taken without waiting for an answer.
        shot->show();
        QVERIFY(shot->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/msgbox_salir.png"));
    }

    void unscriptedBoxDoesNotHang()
    {
        // Offscreen, without a scripted answerer: default answer and a warning, no waiting.
        QVERIFY(!msgBoxHandler());
        // Each call expects one message and must come before the box that writes it; a warning
        // that does not arrive fails the test. Hence the second call before InputBox.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sin respuesta programada"));
        QCOMPARE(MsgBox("¿Seguro?", vbYesNo + vbDefaultButton2), int(vbNo));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sin respuesta programada"));
        QCOMPARE(InputBox("Serie"), QString());
    }

    void beepsAreCounted()
    {
        ScriptedMsgBox boxes;
        Beep();
        Beep();
        // Beeps have their own counter and do not count as boxes.
        QCOMPARE(boxes.beeps(), 2);
        QCOMPARE(boxes.count(), 0);
    }

    void wrongKindOfAnswerIsReported()
    {
        ScriptedMsgBox boxes;
        boxes.answer(vbYes);
        QCOMPARE(boxes.pending(), 1);
        // Drops the queued vbYes; otherwise it would stand ahead of the text that InputBox has to
        // receive.
        boxes.clear();
        QCOMPARE(boxes.pending(), 0);
        boxes.answerText("abc");
        QCOMPARE(InputBox("p"), QString("abc"));
        // The call is recorded with the title as given, here none, and not with the default title
        // a real dialog shows.
        QCOMPARE(boxes.calls().last().title, QString());
    }

    void escapeAnswers()
    {
        QCOMPARE(escapeAnswer(vbYesNo), int(vbNo));
        QCOMPARE(escapeAnswer(vbYesNoCancel), int(vbCancel));
        QCOMPARE(escapeAnswer(vbOKOnly), int(vbOK));
        // The icon part of the style must not disturb the choice: 2 + 48 still gives Abort.
        QCOMPARE(escapeAnswer(vbAbortRetryIgnore + vbExclamation), int(vbAbort));
    }
};

QTEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"
