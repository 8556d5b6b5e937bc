#include "support/ScriptedMsgBox.h"
#include "platform/vb/MsgBox.h"

#include <QtTest>

using namespace vb;

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswersInOrder()
    {
        ScriptedMsgBox boxes;
        boxes.answer(vbNo).answerText("0001").answer(vbRetry);
        QCOMPARE(MsgBox("¿Borrar?", vbYesNo + vbQuestion, "Borrado"), int(vbNo));
        QCOMPARE(InputBox("Número", "Serie", "9"), QString("0001"));
        QCOMPARE(MsgBox("Impresora", vbRetryCancel), int(vbRetry));
        QCOMPARE(boxes.count(), 3);
        QCOMPARE(boxes.calls()[0].title, QString("Borrado"));
        QCOMPARE(boxes.calls()[0].style, vbYesNo + vbQuestion);
        QVERIFY(boxes.calls()[1].isInputBox);
        QCOMPARE(boxes.lastPrompt(), QString("Impresora"));
        QVERIFY(boxes.contains("Borr"));
        QVERIFY(!boxes.contains("nada"));
    }

    void emptyQueueGivesDefaultButton_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("expected");
        QTest::newRow("ok") << int(vbOKOnly) << int(vbOK);
        QTest::newRow("yesno") << int(vbYesNo) << int(vbYes);
        QTest::newRow("yesno default 2") << int(vbYesNo + vbDefaultButton2) << int(vbNo);
        QTest::newRow("ync default 3") << int(vbYesNoCancel + vbDefaultButton3) << int(vbCancel);
        QTest::newRow("ari default 2") << int(vbAbortRetryIgnore + vbDefaultButton2) << int(vbRetry);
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
            QCOMPARE(outer.count(), 1);
            QCOMPARE(outer.lastPrompt(), QString("outer"));
        }
        QVERIFY(!msgBoxHandler());
    }

    void escapeAnswers()
    {
        QCOMPARE(escapeAnswer(vbYesNo), int(vbNo));
        QCOMPARE(escapeAnswer(vbYesNoCancel), int(vbCancel));
        QCOMPARE(escapeAnswer(vbOKOnly), int(vbOK));
        QCOMPARE(escapeAnswer(vbAbortRetryIgnore + vbExclamation), int(vbAbort));
    }
};

QTEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"
