#pragma once
// What a control event handler receives. One structure for every kind of event, so that every
// handler of every window has the same shape: `void(forms::Evento&)`.

#include <QChar>
#include <QLoggingCategory>
#include <QString>
#include <QVariant>
#include <Qt>

class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcForms)

namespace forms {

enum class TipoEvento {
    Click,            // buttons, check boxes, option buttons, labels, list/combo selection,
                      // tab change, tree items, toolbar buttons, grid cells
    DblClick,
    KeyDown,          // every key, before the control sees it
    KeyPress,         // typed characters (Enter, Esc and Backspace included)
    GotFocus,
    LostFocus,
    Change,           // the text of a text, masked or combo box changed
    BeforeColUpdate,  // grid cell about to be written: set cancelar to refuse
    AfterColUpdate,   // grid cell written
    BeforeInsert,     // grid new row about to be added: set cancelar to refuse
    RowColChange,     // grid current cell moved
    MouseDown,        // grid and picture: pressed at (x, y)
};

struct Evento {
    TipoEvento tipo = TipoEvento::Click;
    QWidget* control = nullptr;  // the control, or nullptr for form-level events
    QString nombre;              // control name (objectName)
    int indice = -1;             // index inside a control array, -1 when not in one

    // Keys. `tecla` is the Qt key (Qt::Key_Return, Qt::Key_F6 ...); set it to 0 (descartar) to
    // keep the key from the control. `caracter` is the typed character of a KeyPress ('\r' for
    // Enter); a handler may replace it (the replacement is typed instead) or clear it.
    int tecla = 0;
    Qt::KeyboardModifiers mods;
    QChar caracter;

    // Grid events: row (0-based, -1 for the new-row line) and column, the cell's value before
    // and the value being written. Click/DblClick on a grid carry the cell too.
    int fila = -1;
    int columna = -1;
    QVariant valorAnterior;
    QVariant valor;
    int x = 0, y = 0;  // MouseDown: position inside the control
    Qt::MouseButton boton = Qt::NoButton;

    bool cancelar = false;  // BeforeColUpdate / BeforeInsert: refuse the change
    bool detenido = false;  // no shared handling after this handler (focus stays, no look-up)

    // The key goes no further: the control does not see it and nothing shared runs.
    void descartar() {
        tecla = 0;
        caracter = QChar();
    }
    void detener() { detenido = true; }

    bool esEnter() const { return tecla == Qt::Key_Return || tecla == Qt::Key_Enter; }
    bool esCaracter(char c) const { return caracter == QLatin1Char(c); }
};

}  // namespace forms
