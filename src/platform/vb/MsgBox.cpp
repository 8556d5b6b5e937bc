/*
 * Shows message and input boxes with Spanish button texts and returns numeric answers or typed
 * text. A style number is split into button set, icon and default button, and resultsOf turns the
 * button set into the ordered list of results on which the dialog and the default answer both
 * rest. MsgBox and InputBox first ask the installed handler, then check that a dialog can be
 * shown, and only then run a modal one. The message and beep handlers are process-wide state,
 * reached through handlerSlot and beepSlot.
 */
#include "platform/vb/MsgBox.h"

#include "platform/vb/Log.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <vector>

namespace vb {

namespace {

// Returns a reference so that the setter can assign through it; the static is built on first use
// and starts empty, which means no handler.
MsgBoxHandler& handlerSlot()
{
    static MsgBoxHandler h;
    return h;
}

// Buttons in the order the style lists them, with their results.
std::vector<int> resultsOf(int style)
{
    switch (buttonsOf(style)) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    // Values without a case of their own get a single OK button, so the list is never empty and
    // defaultAnswer can index it.
    default: return {vbOK};
    }
}

QString buttonText(int result)
{
    switch (result) {
    case vbOK: return QStringLiteral("Aceptar");
    case vbCancel: return QStringLiteral("Cancelar");
    case vbAbort: return QStringLiteral("Anular");
    case vbRetry: return QStringLiteral("Reintentar");
    case vbIgnore: return QStringLiteral("Omitir");
    case vbYes: return QStringLiteral("Sí");
    case vbNo: return QStringLiteral("No");
    }
    return QString();
}

// Several results share a role (vbRetry and vbIgnore are both AcceptRole), so the role can't tell
// which button was pressed; creaMsgBox stores the result on the button for that.
QMessageBox::ButtonRole roleOf(int result)
{
    switch (result) {
    case vbOK: return QMessageBox::AcceptRole;
    case vbYes: return QMessageBox::YesRole;
    case vbNo: return QMessageBox::NoRole;
    case vbCancel: return QMessageBox::RejectRole;
    case vbAbort: return QMessageBox::RejectRole;
    case vbRetry: return QMessageBox::AcceptRole;
    case vbIgnore: return QMessageBox::AcceptRole;
    }
    return QMessageBox::AcceptRole;
}

QString effectiveTitle(const QString& title)
{
    return title.isEmpty() ? QString::fromUtf8(kTituloAplicacion) : title;
}

// Messages break lines with CR, CR LF or LF; the dialog wants LF.
QString displayText(const QString& prompt)
{
    QString t = prompt;
    // CR LF has to go first: replacing single CRs before it would turn each pair into two line
    // breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Without a screen (the offscreen platform of the automated tests) nobody can press a button:
// a box shown there would wait for ever. Tests script their answers; one that forgot gets the
// default answer and a warning naming the message.
bool canShowDialogs(const QString& prompt)
{
    // The cast also fails for a null instance or a non-widget application, where no QMessageBox
    // can be created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCWarning(lcVb) << "MsgBox/InputBox sin interfaz gráfica:" << prompt;
        return false;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        qCWarning(lcVb) << "MsgBox/InputBox sin respuesta programada:" << prompt;
        return false;
    }
    return true;
}

BeepHandler& beepSlot()
{
    static BeepHandler h;
    return h;
}

}  // namespace

int buttonsOf(int style) { return style & 7; }
int iconOf(int style) { return style & 0x70; }

// Position of the default button within resultsOf(style), counted from 0. A position beyond the
// list falls back to the first button: 0x200 gives 2, which is valid with three buttons but
// becomes 0 with two.
int defaultButtonIndex(int style)
{
    const int n = int(resultsOf(style).size());
    int idx = (style & 0x300) >> 8;
    return idx < n ? idx : 0;
}

int defaultAnswer(int style) { return resultsOf(style)[size_t(defaultButtonIndex(style))]; }

// The answer for Escape or for closing the box. It must be one of the results in resultsOf for the
// same style, or creaMsgBox finds no button to bind to Escape.
int escapeAnswer(int style)
{
    switch (buttonsOf(style)) {
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel: return vbCancel;
    case vbYesNo: return vbNo;
    case vbAbortRetryIgnore: return vbAbort;
    default: return vbOK;
    }
}

void setMsgBoxHandler(MsgBoxHandler h) { handlerSlot() = std::move(h); }

// The handler replaces the real sound; with neither a handler nor a QApplication the call does
// nothing.
void Beep()
{
    if (const auto& h = beepSlot()) {
        h();
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

void setBeepHandler(BeepHandler h) { beepSlot() = std::move(h); }
BeepHandler beepHandler() { return beepSlot(); }
// Returns a copy, so a caller can keep the current handler and put it back later with
// setMsgBoxHandler.
MsgBoxHandler msgBoxHandler() { return handlerSlot(); }

std::unique_ptr<QMessageBox> creaMsgBox(const QString& prompt, int style, const QString& title,
                                        QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(effectiveTitle(title));
    // Plain text keeps Qt from reading a prompt that contains tags as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(displayText(prompt));
    switch (iconOf(style)) {
    case vbCritical: box->setIcon(QMessageBox::Critical); break;
    case vbQuestion: box->setIcon(QMessageBox::Question); break;
    case vbExclamation: box->setIcon(QMessageBox::Warning); break;
    case vbInformation: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
    }
    const auto results = resultsOf(style);
    const int esc = escapeAnswer(style);
    for (size_t i = 0; i < results.size(); ++i) {
        QPushButton* b = box->addButton(buttonText(results[i]), roleOf(results[i]));
        // MsgBox reads this property back after exec to learn the answer.
        b->setProperty(kPropiedadRespuesta, results[i]);
        if (int(i) == defaultButtonIndex(style))
            box->setDefaultButton(b);
        if (results[i] == esc)
            box->setEscapeButton(b);
    }
    return box;
}

int MsgBox(const QString& prompt, int style, const QString& title)
{
    if (const auto& h = handlerSlot()) {
        // The handler gets the prompt and title as passed in, before line breaks are converted or
        // the application title is filled in. The false tells it apart from an InputBox call,
        // which sends true.
        const QVariant v = h(MsgBoxCall{prompt, style, title, false, QString()});
        bool ok = false;
        const int r = v.toInt(&ok);
        // A reply that doesn't convert to an integer, such as an invalid QVariant, counts as the
        // default answer.
        return ok ? r : defaultAnswer(style);
    }
    if (!canShowDialogs(prompt))
        return defaultAnswer(style);
    auto box = creaMsgBox(prompt, style, title, QApplication::activeWindow());
    box->exec();
    if (QAbstractButton* clicked = box->clickedButton()) {
        bool ok = false;
        const int r = clicked->property(kPropiedadRespuesta).toInt(&ok);
        if (ok)
            return r;
    }
    // Reached when no button was recorded as clicked or the clicked one carries no result.
    return escapeAnswer(style);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    if (const auto& h = handlerSlot()) {
        const QVariant v = h(MsgBoxCall{prompt, vbOKCancel, title, true, defaultText});
        // An invalid QVariant stands for Cancel and gives the same null string as cancelling the
        // real dialog; a valid one is taken as the typed text.
        return v.isValid() ? v.toString() : QString();
    }
    if (!canShowDialogs(prompt))
        return QString();
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(effectiveTitle(title));
    dlg.setLabelText(displayText(prompt));
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("Aceptar"));
    dlg.setCancelButtonText(QStringLiteral("Cancelar"));
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    return dlg.textValue();
}

}  // namespace vb
