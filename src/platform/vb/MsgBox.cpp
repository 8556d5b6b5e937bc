#include "platform/vb/MsgBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace vb {

namespace {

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

}  // namespace

int buttonsOf(int style) { return style & 7; }
int iconOf(int style) { return style & 0x70; }

int defaultButtonIndex(int style)
{
    const int n = int(resultsOf(style).size());
    int idx = (style & 0x300) >> 8;
    return idx < n ? idx : 0;
}

int defaultAnswer(int style) { return resultsOf(style)[size_t(defaultButtonIndex(style))]; }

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
MsgBoxHandler msgBoxHandler() { return handlerSlot(); }

int MsgBox(const QString& prompt, int style, const QString& title)
{
    if (const auto& h = handlerSlot()) {
        const QVariant v = h(MsgBoxCall{prompt, style, title, false, QString()});
        bool ok = false;
        const int r = v.toInt(&ok);
        return ok ? r : defaultAnswer(style);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return defaultAnswer(style);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(effectiveTitle(title));
    box.setText(prompt);
    switch (iconOf(style)) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const auto results = resultsOf(style);
    std::vector<QPushButton*> buttons;
    for (int r : results)
        buttons.push_back(box.addButton(buttonText(r), roleOf(r)));
    box.setDefaultButton(buttons[size_t(defaultButtonIndex(style))]);
    const int esc = escapeAnswer(style);
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i] == esc)
            box.setEscapeButton(buttons[i]);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked)
            return results[i];
    return esc;
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    if (const auto& h = handlerSlot()) {
        const QVariant v = h(MsgBoxCall{prompt, vbOKCancel, title, true, defaultText});
        return v.isValid() ? v.toString() : QString();
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QString();
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(effectiveTitle(title));
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("Aceptar"));
    dlg.setCancelButtonText(QStringLiteral("Cancelar"));
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    return dlg.textValue();
}

}  // namespace vb
