/*
 * Takes over the message box and beep handlers for as long as the object lives: each box is
 * recorded, then answered from the queue. Answers have to be queued before the code that shows the
 * boxes runs. The destructor puts back the handlers found at construction, so nested instances
 * must end in reverse order.
 */
#include "support/ScriptedMsgBox.h"

#include <QTest>

ScriptedMsgBox::ScriptedMsgBox()
    : m_previous(vb::msgBoxHandler()), m_previousBeep(vb::beepHandler())
{
    // The handlers capture this, so the object must stay at its address while installed.
    vb::setMsgBoxHandler([this](const vb::MsgBoxCall& c) { return respond(c); });
    vb::setBeepHandler([this] { ++m_beeps; });
}

ScriptedMsgBox::~ScriptedMsgBox()
{
    vb::setMsgBoxHandler(m_previous);
    vb::setBeepHandler(m_previousBeep);
}

ScriptedMsgBox& ScriptedMsgBox::answer(int result)
{
    m_queue.append(QVariant(result));
    return *this;
}

ScriptedMsgBox& ScriptedMsgBox::answerText(const QString& text)
{
    m_queue.append(QVariant(text));
    return *this;
}

QVariant ScriptedMsgBox::respond(const vb::MsgBoxCall& call)
{
    // Recorded before the answer is chosen, so calls() also holds boxes that got a default or
    // mismatched answer.
    m_calls.append(call);
    if (m_queue.isEmpty())
        return call.isInputBox ? QVariant(QString()) : QVariant(vb::defaultAnswer(call.style));
    const QVariant a = m_queue.takeFirst();
    // The stored type tells the two kinds apart: answer() queues an int, answerText() a QString.
    const bool isText = a.typeId() == QMetaType::QString;
    if (isText != call.isInputBox) {
        const QString msg = QStringLiteral("ScriptedMsgBox: a %1 answer was queued for the %2 \"%3\"")
                                .arg(isText ? QStringLiteral("text") : QStringLiteral("button"),
                                     call.isInputBox ? QStringLiteral("InputBox")
                                                     : QStringLiteral("MsgBox"),
                                     call.prompt);
        QTest::qFail(qPrintable(msg), __FILE__, __LINE__);
        // qFail normally records the failure and returns, so the caller still needs a reply of the
        // kind it expects. The mismatched answer has already left the queue.
        return call.isInputBox ? QVariant(QString()) : QVariant(vb::defaultAnswer(call.style));
    }
    return a;
}

QString ScriptedMsgBox::lastPrompt() const
{
    return m_calls.isEmpty() ? QString() : m_calls.last().prompt;
}

bool ScriptedMsgBox::contains(const QString& substring) const
{
    for (const auto& c : m_calls)
        if (c.prompt.contains(substring))
            return true;
    return false;
}

QString ScriptedMsgBox::transcript() const
{
    QStringList out;
    for (const auto& c : m_calls)
        out << c.prompt;
    return out.join(QStringLiteral(" | "));
}

void ScriptedMsgBox::clear()
{
    m_calls.clear();
    m_queue.clear();
    m_beeps = 0;
}
