#pragma once
// The controls windows are built from. Each factory gives a plain Qt widget (or a small
// subclass where the program needs more) named as the field or control it stands for; the
// name is how Editar/AgregarRegistro, the event handlers, the look-ups and the tests find it.
// Put them in layouts as usual; the parent is set by the layout.

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QKeySequence>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace forms {

class FormBase;

// Property of a control that Enter and the arrows pass by when they walk from box to box (the
// picture buttons beside boxes).
extern const char* const kPropFueraDelRecorrido;

// Text box. `tag` is the numeric kind that re-formats the field when it is left with
// Enter/Up/Down: "C" quantity, "P" price, "I" amount, "%" percentage (any other: none).
QLineEdit* textBox(const QString& nombre, int maxLength = 0, const QString& tag = {});
// Password box: masked with "*".
QLineEdit* passwordBox(const QString& nombre, int maxLength = 10);
// Multi-line text box.
QPlainTextEdit* memoBox(const QString& nombre);
QLabel* label(const QString& nombre, const QString& caption = {});
// Frame: a titled group; disabling it disables every control inside.
QGroupBox* frame(const QString& nombre, const QString& caption = {});
QCheckBox* checkBox(const QString& nombre, const QString& caption);
// Option button; buttons of one group share a parent. `indice` >= 0 makes it a member of the
// control array `nombre`.
QRadioButton* optionButton(const QString& nombre, const QString& caption, int indice = -1);
QComboBox* comboBox(const QString& nombre, bool editable = false);
// List box; `pasoFijo` shows it in a fixed-pitch font (column-aligned pick lists).
QListWidget* listBox(const QString& nombre, bool pasoFijo = false);
QPushButton* commandButton(const QString& nombre, const QString& caption);
// Small button with a picture beside a field (search, document...), with its tooltip.
QToolButton* pictureButton(const QString& nombre, const QString& tooltip, const QIcon& icono = {});
QTabWidget* tabControl(const QString& nombre);
QTreeWidget* treeView(const QString& nombre);
QProgressBar* progressBar(const QString& nombre);

// A frame holding a group of option buttons, one per (name, caption), laid out in a row or a
// column:  frameOpciones("frmEstLis", "Estado", {{"optAllL", "&Todas"}, {"optPenL", "Pe&ndientes"}})
struct Opcion {
    QString nombre;
    QString caption;
};
QGroupBox* frameOpciones(const QString& nombre, const QString& caption, const QList<Opcion>& opciones,
                         Qt::Orientation orientacion = Qt::Vertical);
// The same for a control array: the buttons are `array`(0), `array`(1)...
QGroupBox* frameOpciones(const QString& nombre, const QString& caption, const QString& array,
                         const QStringList& captions, Qt::Orientation orientacion = Qt::Vertical);

// A display-only box: disabled, light yellow.
void setSoloMostrar(QWidget* w, bool soloMostrar = true);
// Background of a box (the cyan of a focused field, white again when left).
void pintaFondo(QWidget* w, const QColor& color);

// Option groups: the index of the selected button of the array `nombre` (-1 when none is
// selected) and clearing the group so that none is selected.
int opcionElegida(const FormBase* form, const QString& nombre);
void eligeOpcion(FormBase* form, const QString& nombre, int indice);
void limpiaOpciones(FormBase* form, const QString& nombre);

// Masked date box "##/##/##" (dd/mm/yy).
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(const QString& nombre, QWidget* parent = nullptr);
    // The text as shown with blanks for positions not typed: "01/02/24", "  /  /  ".
    QString texto() const;
    // Writes "dd/mm/yy" texts; a text like "1/2/24" is laid into the mask as "01/02/24".
    void setTexto(const QString& texto);
    // The date shown (invalid when the box does not hold a valid date).
    QDate fecha() const;
    void setFecha(const QDate& fecha);
    bool vacia() const;
};
DateBox* dateBox(const QString& nombre);

// Toolbar. Buttons are addressed by their 1-based position (separators and placeholders
// count) and by their key. A click fires Click on the toolbar's name with `indice` = position
// and `valor` = key.
class BarraHerramientas : public QToolBar {
    Q_OBJECT
public:
    explicit BarraHerramientas(const QString& nombre, QWidget* parent = nullptr);
    // A button; the icon is chosen from the key and the tooltip when none is given.
    QAction* agregaBoton(const QString& clave, const QString& tooltip, const QIcon& icono = {});
    void agregaSeparador();
    // An empty placeholder: takes a position, shows nothing.
    void agregaHueco();
    QAction* boton(int posicion) const;
    QAction* boton(const QString& clave) const;
    int posicion(const QString& clave) const;  // 0 when there is no such key
    QString clave(int posicion) const;
    int numeroBotones() const { return int(m_botones.size()); }
    void setHabilitado(int posicion, bool habilitado);
    void setHabilitado(const QString& clave, bool habilitado);
    bool habilitado(int posicion) const;
    // Presses a button as a click would (nothing when disabled).
    void pulsa(int posicion);
    void pulsa(const QString& clave);

private:
    QList<QAction*> m_botones;  // one per position; separators and placeholders included
};
BarraHerramientas* toolBar(const QString& nombre);

// Status bar with numbered panels (1-based).
class BarraEstado : public QStatusBar {
    Q_OBJECT
public:
    BarraEstado(const QString& nombre, int paneles, QWidget* parent = nullptr);
    QLabel* panel(int numero) const;
    void setPanel(int numero, const QString& texto);
    QString textoPanel(int numero) const;
    int numeroPaneles() const { return int(m_paneles.size()); }

private:
    QList<QLabel*> m_paneles;
};
BarraEstado* statusBar(const QString& nombre, int paneles);

// File list box: the files of a folder that match a pattern ("*.Alb", "*.FAC;*.ISP"), matched
// without regard to case, in name order.
class ListaFicheros : public QListWidget {
    Q_OBJECT
public:
    explicit ListaFicheros(const QString& nombre, QWidget* parent = nullptr);
    void setCarpeta(const QString& carpeta);
    void setPatron(const QString& patron);
    QString carpeta() const { return m_carpeta; }
    QString patron() const { return m_patron; }
    void refresca();
    QString fichero() const;  // the selected file name ("" when none)

private:
    QString m_carpeta;
    QString m_patron = "*.*";
};
ListaFicheros* fileList(const QString& nombre);

// The icon the toolkit uses for a toolbar key or tooltip ("Grabar", "Salir"...).
QIcon iconoPara(const QString& clave, const QString& tooltip = {});

// Keyboard keys of toolbar and picture buttons. Every toolbar button gets one key, chosen by
// its role (its key and tooltip), so that the same role has the same key in every window:
// F1 help, F2 save, F3 delete, Shift+F3 delete the document, F5 look at documents, F8 print,
// Shift+F8 listings, Ctrl+F8 export, F9 validate, Shift+F9 calculator, Alt+Home/PgUp/PgDown/
// End the moves, Ctrl+F4 exit; the name and article look-ups keep F6 and F7. A button of no
// known role gets Ctrl+1, Ctrl+2... in its toolbar's order. The key is shown in the tooltip
// ("Grabar Registro (F2)") and pressed anywhere in the window it belongs to (the window's
// own key preview sees the key first). A picture button beside a box is also pressed with F4
// in that box.
QKeySequence teclaDeRol(const QString& clave, const QString& tooltip);
// Gives the button its key and shows it in its tooltip (once; a key already given stays).
// `porDefecto` is used when its role has none.
void asignaTecla(QAction* accion, const QKeySequence& porDefecto = {});
void asignaTecla(QToolButton* boton, const QKeySequence& porDefecto = {});
// The key given to a button (empty when none).
QKeySequence teclaAsignada(const QObject* boton);
// Gives a key to every button of a toolbar that has none yet.
void asignaTeclasBarra(QToolBar* barra);
// The text shown for a key in tooltips ("F2", "Mayús+F8", "Alt+Inicio").
QString textoTecla(const QKeySequence& tecla);

}  // namespace forms
