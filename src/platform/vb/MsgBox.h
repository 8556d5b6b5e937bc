#pragma once
// The message box and input box service. Every message the program shows goes through
// MsgBox/InputBox so that tests can install a scripted answerer (see setMsgBoxHandler)
// that records every text and picks the button.

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace vb {

enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512
};

enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// Title used when a caller passes none.
inline constexpr const char* kTituloAplicacion = "Ziruduv Erazedari";

// Shows a modal message box and returns the MsgBoxResult of the pressed button. The prompt is
// plain text (never HTML); CR, CR LF and LF all break lines.
// Closing the box with Escape/the window's close button gives the Cancel (or No, or Abort,
// or for OK-only boxes OK) answer, as the classic dialog does.
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString());

// Asks for a line of text. Returns the text typed on OK and an empty string on Cancel.
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString());

struct MsgBoxCall {
    QString prompt;
    int style = vbOKOnly;
    QString title;          // as passed by the caller (may be empty)
    bool isInputBox = false;
    QString defaultText;    // InputBox only
};

// A handler answers instead of the real dialogs: an int (MsgBoxResult) for MsgBox calls,
// a QString for InputBox calls. An invalid QVariant means "the default answer".
using MsgBoxHandler = std::function<QVariant(const MsgBoxCall&)>;

// Installs a handler; an empty handler restores the real Qt dialogs. Where no dialog can be
// shown (no QApplication, or the offscreen platform of automated tests) and no handler is
// installed, MsgBox returns the default answer and InputBox "", with a warning in the log.
void setMsgBoxHandler(MsgBoxHandler h);
MsgBoxHandler msgBoxHandler();

// The workstation's beep (status-bar notices, refused keys). Tests count beeps by installing a
// handler; an empty handler restores the real beep.
void Beep();
using BeepHandler = std::function<void()>;
void setBeepHandler(BeepHandler h);
BeepHandler beepHandler();

// The dialog MsgBox shows, built but not shown: title, plain text, icon, the buttons in the
// style's order with Spanish captions ("Aceptar", "Cancelar", "Sí", "No", "Anular",
// "Reintentar", "Omitir"), default and escape buttons. Each button carries its MsgBoxResult
// in the property kPropiedadRespuesta.
inline constexpr const char* kPropiedadRespuesta = "vbRespuesta";
std::unique_ptr<QMessageBox> creaMsgBox(const QString& prompt, int style, const QString& title,
                                        QWidget* parent = nullptr);

// Helpers on a style value.
int buttonsOf(int style);          // style & 7
int iconOf(int style);             // style & 0x70
int defaultButtonIndex(int style); // 0, 1 or 2
// The answer given when the user just presses Enter: the default button's result.
int defaultAnswer(int style);
// The answer given on Escape / closing the window.
int escapeAnswer(int style);

}  // namespace vb
