#pragma once
// Answers the program's message boxes and input boxes in tests, and records every one shown.
//
// #include "support/ScriptedMsgBox.h"
//   ScriptedMsgBox boxes;            // installed until the end of the scope
//   boxes.answer(vb::vbNo);          // the next MsgBox answers No
//   boxes.answerText("0001");        // the next InputBox answers "0001"
//   ... run the code ...
//   QVERIFY(boxes.contains("no existe"));
//
// It also counts the beeps (vb::Beep) while installed.
// With the queue empty a MsgBox gets its default button's answer and an InputBox "".
// MsgBox and InputBox answers share one queue, in order; an int answer given to an InputBox
// (or a text answer given to a MsgBox) fails the running test with a clear message.

#include "platform/vb/MsgBox.h"

#include <QList>
#include <QString>
#include <QVariant>

class ScriptedMsgBox {
public:
    ScriptedMsgBox();
    ~ScriptedMsgBox();
    ScriptedMsgBox(const ScriptedMsgBox&) = delete;
    ScriptedMsgBox& operator=(const ScriptedMsgBox&) = delete;

    ScriptedMsgBox& answer(int result);
    ScriptedMsgBox& answerText(const QString& text);

    const QList<vb::MsgBoxCall>& calls() const { return m_calls; }
    QString lastPrompt() const;
    int count() const { return int(m_calls.size()); }
    // True when some prompt shown contains `substring` (case-sensitive).
    bool contains(const QString& substring) const;
    // Every prompt shown, joined with " | ", for failure messages.
    QString transcript() const;
    // Beeps (vb::Beep) heard while installed.
    int beeps() const { return m_beeps; }
    // Answers still queued (not used by the code under test).
    int pending() const { return int(m_queue.size()); }
    void clear();

private:
    QVariant respond(const vb::MsgBoxCall& call);

    QList<vb::MsgBoxCall> m_calls;
    QList<QVariant> m_queue;
    vb::MsgBoxHandler m_previous;
    vb::BeepHandler m_previousBeep;
    int m_beeps = 0;
};
