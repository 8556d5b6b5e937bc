/*
 * Builds the named Qt widgets that windows are made of and gives toolbar and picture buttons their
 * icons and keys. The factories make widgets without a parent and find them again by object name,
 * which is also what the option-group functions look up through FormBase. A toolbar button passes
 * through iconoPara for its picture, then asignaTeclasBarra, teclaDeRol and daTecla for its key,
 * and its click climbs the parent chain to the nearest FormBase as an Evento. Key state lives in
 * dynamic properties on the buttons, so name and tooltip must be set before a key is assigned.
 */
#include "platform/forms/Controles.h"

#include "platform/forms/FormBase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace forms {

const char* const kPropFueraDelRecorrido = "_fueraDelRecorrido";

namespace {
// Hands back the same pointer with its concrete type, so a factory can create, name and return in
// one expression. The widget has no parent yet; until a layout or a parent takes it, the caller
// owns it.
template <class T>
T* nombrado(T* w, const QString& nombre) {
    w->setObjectName(nombre);
    return w;
}
}  // namespace

QLineEdit* textBox(const QString& nombre, int maxLength, const QString& tag) {
    auto* le = nombrado(new QLineEdit, nombre);
    // Zero or less leaves Qt's own default limit in place.
    if (maxLength > 0) le->setMaxLength(maxLength);
    if (!tag.isEmpty()) {
        setEtiqueta(le, tag);
        // Upper-cased only for this comparison; setEtiqueta has already been given the tag as the
        // caller wrote it.
        const QString t = tag.toUpper();
        if (t == "C" || t == "P" || t == "I" || t == "%") le->setAlignment(Qt::AlignRight);
    }
    return le;
}

QLineEdit* passwordBox(const QString& nombre, int maxLength) {
    auto* le = textBox(nombre, maxLength);
    le->setEchoMode(QLineEdit::Password);
    return le;
}

QPlainTextEdit* memoBox(const QString& nombre) {
    auto* pt = nombrado(new QPlainTextEdit, nombre);
    // Without this, Tab would insert a tab character and the user could not leave the box with it.
    pt->setTabChangesFocus(true);
    return pt;
}

QLabel* label(const QString& nombre, const QString& caption) {
    return nombrado(new QLabel(caption), nombre);
}

QGroupBox* frame(const QString& nombre, const QString& caption) {
    return nombrado(new QGroupBox(caption), nombre);
}

QCheckBox* checkBox(const QString& nombre, const QString& caption) {
    return nombrado(new QCheckBox(caption), nombre);
}

QRadioButton* optionButton(const QString& nombre, const QString& caption, int indice) {
    auto* rb = nombrado(new QRadioButton(caption), nombre);
    // A negative index leaves the button outside any control array, known by its name alone.
    if (indice >= 0) setIndiceControl(rb, indice);
    return rb;
}

QComboBox* comboBox(const QString& nombre, bool editable) {
    auto* cb = nombrado(new QComboBox, nombre);
    cb->setEditable(editable);
    // By default Qt adds the typed text to an editable combo's list on Enter; this keeps the list
    // to what the program put there.
    if (editable) cb->setInsertPolicy(QComboBox::NoInsert);
    return cb;
}

QListWidget* listBox(const QString& nombre, bool pasoFijo) {
    auto* lw = nombrado(new QListWidget, nombre);
    if (pasoFijo) lw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return lw;
}

QPushButton* commandButton(const QString& nombre, const QString& caption) {
    auto* b = nombrado(new QPushButton(caption), nombre);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in another
    // control could press it.
    b->setAutoDefault(false);
    return b;
}

QToolButton* pictureButton(const QString& nombre, const QString& tooltip, const QIcon& icono) {
    auto* b = nombrado(new QToolButton, nombre);
    b->setToolTip(tooltip);
    b->setIcon(icono.isNull() ? iconoPara(nombre, tooltip) : icono);
    // Out of the walk from box to box (Enter and Tab alike): F4 in the box before it presses it,
    // and a button of a known role has its own key.
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty(kPropFueraDelRecorrido, true);
    b->setAutoRaise(true);
    // Comes after the name and the tooltip are set, since the key is derived from both and the
    // tooltip is then extended with it. No default key is passed, so a button without a known role
    // stays without one.
    asignaTecla(b);
    return b;
}

QTabWidget* tabControl(const QString& nombre) { return nombrado(new QTabWidget, nombre); }

QTreeWidget* treeView(const QString& nombre) {
    auto* t = nombrado(new QTreeWidget, nombre);
    t->setHeaderHidden(true);
    return t;
}

QProgressBar* progressBar(const QString& nombre) { return nombrado(new QProgressBar, nombre); }

namespace {
QGroupBox* marcoCon(const QString& nombre, const QString& caption, const QList<QRadioButton*>& botones,
                    Qt::Orientation orientacion) {
    QGroupBox* g = frame(nombre, caption);
    // The casts give both branches of the conditional one common type. Constructing the layout
    // with g installs it on the frame.
    QBoxLayout* l = orientacion == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(g))
                                                : static_cast<QBoxLayout*>(new QHBoxLayout(g));
    l->setContentsMargins(6, 2, 6, 2);
    // Adding to the layout makes the frame the parent of each button, and sharing a parent is what
    // makes radio buttons exclude one another.
    for (QRadioButton* b : botones) l->addWidget(b);
    return g;
}
}  // namespace

QGroupBox* frameOpciones(const QString& nombre, const QString& caption, const QList<Opcion>& opciones,
                         Qt::Orientation orientacion) {
    QList<QRadioButton*> botones;
    // Each button has its own name and no index here, so opcionElegida does not serve this kind of
    // group.
    for (const Opcion& o : opciones) botones.append(optionButton(o.nombre, o.caption));
    return marcoCon(nombre, caption, botones, orientacion);
}

QGroupBox* frameOpciones(const QString& nombre, const QString& caption, const QString& array,
                         const QStringList& captions, Qt::Orientation orientacion) {
    QList<QRadioButton*> botones;
    // All buttons share the name `array` and differ only by index: three captions give indices 0,
    // 1 and 2.
    for (int i = 0; i < captions.size(); ++i) botones.append(optionButton(array, captions[i], i));
    return marcoCon(nombre, caption, botones, orientacion);
}

// Only the Disabled colours are changed, because the widget is disabled while it is display-only.
// Turning the mode off restores the application's palette for this widget, which also drops
// colours set on it by other means, such as pintaFondo.
void setSoloMostrar(QWidget* w, bool soloMostrar) {
    w->setEnabled(!soloMostrar);
    QPalette p = w->palette();
    if (soloMostrar) {
        const QColor amarillo(0xFF, 0xFF, 0xC0);
        p.setColor(QPalette::Disabled, QPalette::Base, amarillo);
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(Qt::black));
    } else {
        p = QApplication::palette(w);
    }
    w->setPalette(p);
}

void pintaFondo(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    // Setting a palette triggers a change event and a repaint, so an unchanged colour stops here.
    if (p.color(QPalette::Active, QPalette::Base) == color) return;
    // The Disabled group is left alone, so the yellow of a display-only box survives a call to
    // this function.
    p.setColor(QPalette::Active, QPalette::Base, color);
    p.setColor(QPalette::Inactive, QPalette::Base, color);
    w->setPalette(p);
}

int opcionElegida(const FormBase* form, const QString& nombre) {
    for (QWidget* w : form->arrayControles(nombre))
        if (auto* rb = qobject_cast<QRadioButton*>(w); rb && rb->isChecked()) return indiceControl(rb);
    // Also the result when the array has no radio buttons at all.
    return -1;
}

void eligeOpcion(FormBase* form, const QString& nombre, int indice) {
    // Lets a value obtained from opcionElegida be put back unchanged, including -1 for no
    // selection.
    if (indice < 0) {
        limpiaOpciones(form, nombre);
        return;
    }
    form->setMarcado(nombre, true, indice);
}

void limpiaOpciones(FormBase* form, const QString& nombre) {
    for (QWidget* w : form->arrayControles(nombre)) {
        if (auto* rb = qobject_cast<QRadioButton*>(w)) {
            const bool ae = rb->autoExclusive();
            // Qt does not let the checked button of an auto-exclusive group be unchecked directly.
            // Exclusivity is lifted for the moment of unchecking and then put back as it was, so
            // the group goes on behaving as one.
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(ae);
        }
    }
}

// ---- DateBox ---------------------------------------------------------------------------------

DateBox::DateBox(const QString& nombre, QWidget* parent) : QLineEdit(parent) {
    setObjectName(nombre);
    // In the mask a 0 accepts a digit but does not require one, so a half-typed or empty date is
    // allowed in the box; `_` marks the open positions.
    setInputMask("00/00/00;_");
    setFixedWidth(fontMetrics().horizontalAdvance("00/00/00") + 16);
}

QString DateBox::texto() const {
    // displayText() keeps the mask's blank characters, while text() would drop them and shift the
    // remaining digits out of their positions.
    QString t = displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

// An untouched box reads as blanks and two slashes; with the slashes removed and the rest trimmed
// nothing is left. A single typed digit makes it non-empty.
bool DateBox::vacia() const { return texto().remove('/').trimmed().isEmpty(); }

void DateBox::setTexto(const QString& texto) {
    const QStringList partes = texto.trimmed().split('/');
    // With exactly three parts each is brought to two characters: "1/2/2024" becomes "01", "02"
    // and "24", giving "01/02/24". An empty part becomes two blanks so the others keep their
    // places. Any other shape goes to the mask as it is.
    if (partes.size() == 3) {
        QString r;
        for (int i = 0; i < 3; ++i) {
            QString p = partes[i].trimmed();
            if (i == 2 && p.size() == 4) p = p.right(2);
            if (p.size() == 1) p.prepend(QLatin1Char('0'));
            r += p.left(2).leftJustified(2, QLatin1Char(' '));
            if (i < 2) r += QLatin1Char('/');
        }
        setText(r);
    } else {
        setText(texto);
    }
}

// Reads the visible text, so a missing or non-numeric part gives an invalid date. Impossible days
// such as 31/02/24 also come out invalid, through QDate itself.
QDate DateBox::fecha() const {
    const QStringList p = texto().split('/');
    if (p.size() != 3) return {};
    bool ok1, ok2, ok3;
    const int d = p[0].trimmed().toInt(&ok1);
    const int m = p[1].trimmed().toInt(&ok2);
    int a = p[2].trimmed().toInt(&ok3);
    // The year must have both digits, so that a half-typed "2" is not taken for 2002. Day and
    // month may have a single digit.
    if (!ok1 || !ok2 || !ok3 || p[2].trimmed().size() != 2) return {};
    // Two-digit years cover 1930 to 2029: 29 becomes 2029 and 30 becomes 1930.
    a += (a < 30) ? 2000 : 1900;
    return QDate(a, m, d);
}

void DateBox::setFecha(const QDate& f) {
    if (!f.isValid()) clear();
    else setText(f.toString("dd/MM/yy"));
}

DateBox* dateBox(const QString& nombre) { return new DateBox(nombre); }

// ---- toolbar ---------------------------------------------------------------------------------

BarraHerramientas::BarraHerramientas(const QString& nombre, QWidget* parent) : QToolBar(parent) {
    setObjectName(nombre);
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(22, 22));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QAction* BarraHerramientas::agregaBoton(const QString& clave, const QString& tooltip,
                                        const QIcon& icono) {
    QAction* a = addAction(icono.isNull() ? iconoPara(clave, tooltip) : icono, tooltip);
    // The key is kept as the action's object name; posicion, clave and the role look-up all read
    // it from there.
    a->setObjectName(clave);
    a->setToolTip(tooltip);
    // Taken before the append, so the first entry gets 1. Entries are only ever appended to
    // m_botones, so the position captured by the click handler stays right.
    const int pos = int(m_botones.size()) + 1;
    m_botones.append(a);
    // Must follow the naming above: the first pass over an action fixes its key for good. Earlier
    // buttons keep theirs and are only counted.
    asignaTeclasBarra(this);
    // The form is looked up at click time, not now, because the toolbar may be created without a
    // parent and placed later. The nearest FormBase above it receives the event; if there is none,
    // the click does nothing.
    connect(a, &QAction::triggered, this, [this, pos, clave] {
        for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
            if (auto* f = qobject_cast<FormBase*>(p)) {
                Evento e;
                e.tipo = TipoEvento::Click;
                e.control = this;
                e.nombre = objectName();
                e.indice = pos;
                e.valor = clave;
                f->disparar(e);
                return;
            }
        }
    });
    return a;
}

void BarraHerramientas::agregaSeparador() { m_botones.append(addSeparator()); }

void BarraHerramientas::agregaHueco() {
    // Empty text is what makes asignaTeclasBarra pass over the placeholder, so it uses up no
    // Ctrl+digit key.
    QAction* a = addAction(QString());
    a->setVisible(false);
    m_botones.append(a);
}

// Position 0, which posicion gives for an unknown key, yields null here. The overloads taking a
// key rely on that to do nothing when the key does not exist.
QAction* BarraHerramientas::boton(int posicion) const {
    return (posicion >= 1 && posicion <= m_botones.size()) ? m_botones[posicion - 1] : nullptr;
}

QAction* BarraHerramientas::boton(const QString& clave) const { return boton(posicion(clave)); }

// Case is ignored, and with duplicate keys the first one wins.
int BarraHerramientas::posicion(const QString& clave) const {
    for (int i = 0; i < m_botones.size(); ++i)
        if (!m_botones[i]->isSeparator() &&
            m_botones[i]->objectName().compare(clave, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

QString BarraHerramientas::clave(int posicion) const {
    QAction* a = boton(posicion);
    return a ? a->objectName() : QString();
}

void BarraHerramientas::setHabilitado(int posicion, bool h) {
    if (QAction* a = boton(posicion)) a->setEnabled(h);
}
void BarraHerramientas::setHabilitado(const QString& clave, bool h) { setHabilitado(posicion(clave), h); }
bool BarraHerramientas::habilitado(int posicion) const {
    QAction* a = boton(posicion);
    return a && a->isEnabled();
}

void BarraHerramientas::pulsa(int posicion) {
    QAction* a = boton(posicion);
    // trigger() emits the same signal as a mouse click, so the event travels through the handler
    // connected in agregaBoton.
    if (a && a->isEnabled() && !a->isSeparator()) a->trigger();
}
void BarraHerramientas::pulsa(const QString& clave) { pulsa(posicion(clave)); }

BarraHerramientas* toolBar(const QString& nombre) { return new BarraHerramientas(nombre); }

// ---- status bar ------------------------------------------------------------------------------

BarraEstado::BarraEstado(const QString& nombre, int paneles, QWidget* parent) : QStatusBar(parent) {
    setObjectName(nombre);
    setSizeGripEnabled(false);
    for (int i = 0; i < paneles; ++i) {
        auto* l = new QLabel(this);
        // Panels can be found by name too: for a bar "sb" the first is "sb_panel1".
        l->setObjectName(nombre + "_panel" + QString::number(i + 1));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        // Only the last panel stretches, taking the width the others leave. Permanent widgets are
        // not covered by temporary status messages.
        addPermanentWidget(l, i == paneles - 1 ? 1 : 0);
        m_paneles.append(l);
    }
}

QLabel* BarraEstado::panel(int numero) const {
    return (numero >= 1 && numero <= m_paneles.size()) ? m_paneles[numero - 1] : nullptr;
}
void BarraEstado::setPanel(int numero, const QString& texto) {
    if (QLabel* l = panel(numero)) l->setText(texto);
}
QString BarraEstado::textoPanel(int numero) const {
    QLabel* l = panel(numero);
    return l ? l->text() : QString();
}

BarraEstado* statusBar(const QString& nombre, int paneles) { return new BarraEstado(nombre, paneles); }

// ---- file list -------------------------------------------------------------------------------

ListaFicheros::ListaFicheros(const QString& nombre, QWidget* parent) : QListWidget(parent) {
    setObjectName(nombre);
}

// The list is rebuilt at once, as in setPatron. Setting the pattern first avoids a second reading
// of the disk, since refresca stops early while there is no folder.
void ListaFicheros::setCarpeta(const QString& carpeta) {
    m_carpeta = carpeta;
    refresca();
}

void ListaFicheros::setPatron(const QString& patron) {
    m_patron = patron;
    refresca();
}

void ListaFicheros::refresca() {
    // Cleared before the folder test, so that removing the folder also empties the list.
    clear();
    if (m_carpeta.isEmpty()) return;
    QList<QRegularExpression> filtros;
    for (const QString& p : m_patron.split(';', Qt::SkipEmptyParts)) {
        QString patron = p.trimmed();
        // Taken literally, "*.*" would demand a dot and leave out files without an extension.
        if (patron == "*.*") patron = "*";
        // The resulting expression is anchored to the whole name: "*.FAC" takes "a.fac" but not
        // "a.fac.bak".
        filtros.append(QRegularExpression(
            QRegularExpression::wildcardToRegularExpression(patron),
            QRegularExpression::CaseInsensitiveOption));
    }
    QStringList nombres;
    for (const QString& f : QDir(m_carpeta).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        for (const auto& re : filtros) {
            if (re.match(f).hasMatch()) {
                nombres.append(f);
                // A file that fits several patterns is listed once. With an empty pattern there
                // are no filters and nothing is listed.
                break;
            }
        }
    }
    addItems(nombres);
    // Makes fichero() return a name straight after a refresh whenever there are files.
    if (count() > 0) setCurrentRow(0);
}

QString ListaFicheros::fichero() const { return currentItem() ? currentItem()->text() : QString(); }

ListaFicheros* fileList(const QString& nombre) { return new ListaFicheros(nombre); }

// ---- icons -----------------------------------------------------------------------------------

QIcon iconoPara(const QString& clave, const QString& tooltip) {
    // Key and tooltip are searched together as lower-case text, so either can decide the icon.
    const QString t = (clave + QLatin1Char(' ') + tooltip).toLower();
    auto tiene = [&t](const char* s) { return t.contains(QLatin1String(s)); };
    QStyle::StandardPixmap sp = QStyle::SP_FileIcon;
    // The first match wins, so the order of the tests matters: "Buscar fichero" gets the search
    // picture because "busca" is tested before "fichero". Text that matches nothing keeps the
    // plain file icon.
    if (tiene("salir") || tiene("cerrar")) sp = QStyle::SP_DialogCloseButton;
    else if (tiene("primer")) sp = QStyle::SP_MediaSkipBackward;
    else if (tiene("anterior")) sp = QStyle::SP_MediaSeekBackward;
    else if (tiene("siguiente")) sp = QStyle::SP_MediaSeekForward;
    else if (tiene("ultimo") || tiene("último")) sp = QStyle::SP_MediaSkipForward;
    else if (tiene("grabar") || tiene("guardar")) sp = QStyle::SP_DialogSaveButton;
    else if (tiene("borrar") || tiene("suprimir") || tiene("eliminar")) sp = QStyle::SP_TrashIcon;
    else if (tiene("ayuda") || tiene("help")) sp = QStyle::SP_DialogHelpButton;
    else if (tiene("ordenaz") || tiene("menor a mayor")) sp = QStyle::SP_ArrowUp;
    else if (tiene("ordenza") || tiene("mayor a menor")) sp = QStyle::SP_ArrowDown;
    else if (tiene("busca") || tiene("consulta")) sp = QStyle::SP_FileDialogContentsView;
    else if (tiene("imprim") || tiene("listado")) sp = QStyle::SP_FileDialogDetailedView;
    else if (tiene("calcul")) sp = QStyle::SP_ComputerIcon;
    else if (tiene("aviso")) sp = QStyle::SP_MessageBoxInformation;
    else if (tiene("vencim") || tiene("fecha")) sp = QStyle::SP_FileDialogInfoView;
    else if (tiene("aceptar") || tiene("ok")) sp = QStyle::SP_DialogOkButton;
    else if (tiene("cancel")) sp = QStyle::SP_DialogCancelButton;
    else if (tiene("documento") || tiene("fichero")) sp = QStyle::SP_DirOpenIcon;
    else if (tiene("mail") || tiene("correo")) sp = QStyle::SP_DriveNetIcon;
    return QApplication::style()->standardIcon(sp);
}

// ---- keys of toolbar and picture buttons ------------------------------------------------------

namespace {

// Its mere presence marks a button as dealt with, even when the key stored is empty.
const char* kPropTecla = "_teclaBoton";
// The tooltip without the key in brackets, kept so the role can be worked out again later.
const char* kPropTooltipBase = "_tooltipBase";

}  // namespace

// Tests run from narrow to wide and the first match wins, so a new role must go before any broader
// word that would catch it. Comparisons with `k` need the whole key to match; `tiene` finds a
// fragment anywhere in key or tooltip. An empty result means no known role, and the caller may
// then use a default.
QKeySequence teclaDeRol(const QString& clave, const QString& tooltip) {
    const QString k = clave.toLower();
    const QString t = tooltip.toLower();
    const QString ambos = k + QLatin1Char(' ') + t;
    // Some of the words have accents, so the literals are decoded as UTF-8.
    auto tiene = [&ambos](const char* s) { return ambos.contains(QString::fromUtf8(s)); };
    // The look-ups keep the keys that already open them in every box.
    if (k == QLatin1String("f7") || tiene("búsqueda de art")) return QKeySequence(Qt::Key_F7);
    if (tiene("búsqueda por nombre") || tiene("consulta por nombre"))
        return QKeySequence(Qt::Key_F6);
    // The principal window closes as every top-level window does; the others as a child.
    if (tiene("salir del programa")) return QKeySequence(Qt::ALT | Qt::Key_F4);
    // Reached only when "salir del programa" has not matched above; in the opposite order the main
    // window would get Ctrl+F4.
    if (tiene("salir") || tiene("cerrar")) return QKeySequence(Qt::CTRL | Qt::Key_F4);
    if (tiene("ayuda") || k == QLatin1String("help")) return QKeySequence(Qt::Key_F1);
    if (tiene("primer")) return QKeySequence(Qt::ALT | Qt::Key_Home);
    if (tiene("anterior")) return QKeySequence(Qt::ALT | Qt::Key_PageUp);
    if (tiene("siguiente")) return QKeySequence(Qt::ALT | Qt::Key_PageDown);
    if (tiene("ultim") || tiene("últim")) return QKeySequence(Qt::ALT | Qt::Key_End);
    if (tiene("grabar") || tiene("guardar")) return QKeySequence(Qt::Key_F2);
    // Ahead of the general delete test, which would otherwise give F3 to these as well.
    if (k == QLatin1String("eliminar") || tiene("eliminar documento"))
        return QKeySequence(Qt::SHIFT | Qt::Key_F3);
    if (tiene("borrar") || tiene("suprimir") || tiene("eliminar")) return QKeySequence(Qt::Key_F3);
    if (tiene("valida")) return QKeySequence(Qt::Key_F9);
    if (tiene("calcula")) return QKeySequence(Qt::SHIFT | Qt::Key_F9);
    // Before printing, so "Imprimir a PDF" gets Ctrl+F8 and not F8.
    if (tiene("exporta") || tiene("pdf")) return QKeySequence(Qt::CTRL | Qt::Key_F8);
    // Stops here so that "Imprimir etiquetas" does not take F8 from the ordinary print button; it
    // is treated as having no role.
    if (tiene("etiqueta")) return {};
    // Precedes the listings test: "Imprimir listado" gets F8, while "Listado de clientes" gets
    // Shift+F8.
    if (tiene("imprim") || tiene("impresora")) return QKeySequence(Qt::Key_F8);
    if (tiene("listad") || tiene("listar")) return QKeySequence(Qt::SHIFT | Qt::Key_F8);
    if (tiene("menor a mayor") || k == QLatin1String("ordenaz") || k == QLatin1String("ordenasc"))
        return QKeySequence(Qt::SHIFT | Qt::Key_F5);
    if (tiene("mayor a menor") || k == QLatin1String("ordenza") || k == QLatin1String("ordendesc"))
        return QKeySequence(Qt::CTRL | Qt::Key_F5);
    if (tiene("documentos") || k == QLatin1String("docum") || k == QLatin1String("consulta"))
        return QKeySequence(Qt::Key_F5);
    return {};
}

// Swaps Qt's English key names for those on a Spanish keyboard: "Alt+PgDown" becomes "Alt+AvPág".
// Names not listed pass through as Qt gives them.
QString textoTecla(const QKeySequence& tecla) {
    QString t = tecla.toString(QKeySequence::NativeText);
    t.replace(QLatin1String("Shift"), QStringLiteral("Mayús"));
    t.replace(QLatin1String("PgUp"), QStringLiteral("RePág"));
    t.replace(QLatin1String("PgDown"), QStringLiteral("AvPág"));
    t.replace(QLatin1String("Home"), QStringLiteral("Inicio"));
    t.replace(QLatin1String("End"), QStringLiteral("Fin"));
    return t;
}

namespace {

// Shared by actions and tool buttons, which offer the same property, tooltip and text calls. It
// records the key and shows it but sets no Qt shortcut, so pressing the key has to be handled by
// whoever reads teclaAsignada.
template <class B>
void daTecla(B* boton, const QString& clave, const QKeySequence& porDefecto) {
    // Keeps a second call from adding the key to the tooltip twice. It also means a default counts
    // only on the first call: a button first handled without one stays without a key.
    if (!boton || boton->property(kPropTecla).isValid()) return;
    QString base = boton->toolTip();
    if (base.isEmpty()) base = boton->text();
    // The role goes first and the default only fills a gap. For "grabar" with "Grabar Registro"
    // the key is F2 and the tooltip becomes "Grabar Registro (F2)".
    QKeySequence tecla = teclaDeRol(clave, base);
    if (tecla.isEmpty()) tecla = porDefecto;
    // Stored even when empty, so that the check at the top recognises the button next time.
    boton->setProperty(kPropTecla, tecla);
    if (tecla.isEmpty()) return;
    boton->setProperty(kPropTooltipBase, base);
    boton->setToolTip(base + QStringLiteral(" (") + textoTecla(tecla) + QLatin1Char(')'));
}

}  // namespace

void asignaTecla(QAction* accion, const QKeySequence& porDefecto) {
    if (accion) daTecla(accion, accion->objectName(), porDefecto);
}

void asignaTecla(QToolButton* boton, const QKeySequence& porDefecto) {
    if (boton) daTecla(boton, boton->objectName(), porDefecto);
}

// A button that was never given a key has no such property, which converts to an empty sequence
// just like a null pointer.
QKeySequence teclaAsignada(const QObject* boton) {
    return boton ? boton->property(kPropTecla).value<QKeySequence>() : QKeySequence();
}

// Can be run again after each new button. `sinRol` counts the roleless buttons that already hold a
// key, so numbering goes on where it stopped: with Grabar on F2 and one roleless button on Ctrl+1,
// the next roleless one gets Ctrl+2. `barra` must not be null.
void asignaTeclasBarra(QToolBar* barra) {
    int sinRol = 0;
    for (QAction* a : barra->actions()) {
        if (a->isSeparator() || (a->text().isEmpty() && a->toolTip().isEmpty())) continue;
        // Buttons put in as widgets (a page number, a zoom box) are no buttons.
        if (qobject_cast<QWidgetAction*>(a)) continue;
        if (a->property(kPropTecla).isValid()) {
            // Compares against the stored base tooltip, not the visible one, which already has the
            // key text added. Buttons whose key comes from their role do not use up a number.
            if (teclaDeRol(a->objectName(), a->property(kPropTooltipBase).toString()).isEmpty() &&
                !teclaAsignada(a).isEmpty())
                ++sinRol;
            continue;
        }
        QKeySequence porDefecto;
        // daTecla would prefer the role anyway; it is tested here so that a button with a role
        // does not consume a digit.
        if (teclaDeRol(a->objectName(), a->toolTip().isEmpty() ? a->text() : a->toolTip())
                .isEmpty() &&
            sinRol < 10) {
            static const Qt::Key kDigitos[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4,
                                               Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8,
                                               Qt::Key_9, Qt::Key_0};
            // The limit of ten above keeps the index inside the table. The tenth roleless button
            // gets Ctrl+0 and later ones get no key.
            porDefecto = QKeySequence(Qt::CTRL | kDigitos[sinRol++]);
        }
        asignaTecla(a, porDefecto);
    }
}

}  // namespace forms
