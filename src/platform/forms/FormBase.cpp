/*
 * Gives a window its life cycle, its control look-up by name and its event handling. The first
 * showing hooks the named controls, runs formLoad and announces the window; closing goes through
 * completaDescarga, which asks formUnload and then marks the window as unloaded. Signals and
 * filtered events of hooked controls become an Evento, which disparar hands to the handlers
 * registered for that kind and name. Keys take a longer path, procesaTecla, from the window's
 * preview to the shared movement between fields. Handlers may delete the window, which is why a
 * QPointer to it is checked after them.
 */
#include "platform/forms/FormBase.h"

#include "platform/forms/Controles.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Rejilla.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

Q_LOGGING_CATEGORY(lcForms, "telvar.forms")

namespace forms {

namespace {

// Hooks shared by the whole application. Each may be unset, and the code tests it before the call.
FormateadorEtiqueta g_formateador;
ManejadorConsulta g_consultas;
FinDeProceso g_finDeProceso;
ObservadorModal g_observadorModal;
// Windows that exist and are not unloaded. completaDescarga takes a window out when it is
// unloaded, and the destructor takes out one that is deleted without that.
QList<QPointer<FormBase>> g_abiertos;

// Marks a control whose signals are connected, so that hooking again does not fire its handlers
// twice.
const char* kPropEnganchado = "_formsEnganchado";
const char* kPropEtiqueta = "tag";
const char* kPropIndice = "indice";

// A Click on "Aceptar" has the key "0:aceptar", so names match whatever their case. The index is
// not part of the key: the members of a control array share their handlers, which tell them apart
// by Evento::indice.
QString clave(TipoEvento tipo, const QString& control) {
    return QString::number(int(tipo)) + QLatin1Char(':') + control.toLower();
}

// The window a control belongs to: its nearest FormBase ancestor.
FormBase* formDe(QWidget* w) {
    // The walk starts at the parent, so a FormBase does not own itself, and the controls of a
    // window nested in another belong to the inner one.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* f = qobject_cast<FormBase*>(p)) return f;
    return nullptr;
}

// Parts without a name, and those Qt names with "qt_", are the insides of a control and not
// controls of the window.
bool esControl(const QWidget* w) {
    const QString n = w->objectName();
    return !n.isEmpty() && !n.startsWith(QLatin1String("qt_"));
}

void seleccionaTodo(QWidget* w) {
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        le->selectAll();
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (cb->lineEdit()) cb->lineEdit()->selectAll();
    }
}

bool esTeclaNavegacion(int k) {
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Up || k == Qt::Key_Down;
}

}  // namespace

void setFormateadorEtiqueta(FormateadorEtiqueta f) { g_formateador = std::move(f); }
QString formateaPorEtiqueta(const QString& tag, const QString& texto) {
    return g_formateador ? g_formateador(tag, texto) : texto;
}
void setManejadorConsultas(ManejadorConsulta h) { g_consultas = std::move(h); }
void setFinDeProceso(FinDeProceso h) { g_finDeProceso = std::move(h); }
void setObservadorModal(ObservadorModal h) { g_observadorModal = std::move(h); }

QList<FormBase*> formulariosAbiertos() {
    QList<FormBase*> r;
    for (const auto& p : g_abiertos)
        if (p) r.append(p.data());
    return r;
}

QString etiqueta(const QWidget* w) { return w ? w->property(kPropEtiqueta).toString() : QString(); }
void setEtiqueta(QWidget* w, const QString& tag) { w->setProperty(kPropEtiqueta, tag); }
int indiceControl(const QWidget* w) {
    const QVariant v = w ? w->property(kPropIndice) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}
void setIndiceControl(QWidget* w, int indice) { w->setProperty(kPropIndice, indice); }

// ---------------------------------------------------------------------------------------------

FormBase::FormBase(const QString& nombre, QWidget* parent) : QWidget(parent) {
    setObjectName(nombre);
    // An accepted close also deletes the window, so callers must not keep a bare pointer to it
    // past that.
    setAttribute(Qt::WA_DeleteOnClose);
    g_abiertos.append(this);
}

FormBase::~FormBase() {
    // Deleted while shown modally (with the window that owns it): mostrarModal returns.
    if (m_bucleModal) m_bucleModal->quit();
    g_abiertos.removeAll(QPointer<FormBase>(this));
    g_abiertos.removeAll(QPointer<FormBase>());
}

void FormBase::setVentanaTwips(const VentanaTwips& modo1, const VentanaTwips& modo2) {
    m_modo1 = modo1;
    m_modo2 = modo2;
    m_tieneGeometria = true;
    if (isVisible()) aplicaGeometria();
}

void FormBase::setBotonPorDefecto(const QString& nombre) {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (formDe(b) == this) b->setDefault(false);
    if (auto* b = control<QPushButton>(nombre)) b->setDefault(true);
}

void FormBase::setSinCajaDeControl(bool sin) {
    // Changing a window flag hides a visible window in Qt, so this belongs before the window is
    // shown.
    setWindowFlag(Qt::WindowCloseButtonHint, !sin);
    setWindowFlag(Qt::WindowSystemMenuHint, !sin);
}

void FormBase::aplicaGeometria() {
    if (!m_tieneGeometria) return;
    const VentanaTwips& v = segunModo(m_modo1, m_modo2);
    // The twips sizes are outer sizes (title bar and borders included).
    const QSize exterior(twipsAPixeles(v.ancho), twipsAPixeles(v.alto));
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub) {
        // Never smaller than its controls need (larger letters, longer texts): nothing is cut.
        sub->resize(exterior.expandedTo(sub->minimumSizeHint()));
        QPoint p(twipsAPixeles(v.izquierda), twipsAPixeles(v.arriba));
        // The offsets count from the principal window's corner; the child area starts below
        // its menu and toolbar.
        auto* mdi = FormularioMdi::principal();
        if (mdi) p -= mdi->origenAreaHijas();
        // Inside the child area whole when it has room: a window is never cut by the bottom
        // or right edge of the principal window.
        if (mdi && mdi->isVisible()) {
            const QSize area = mdi->areaHijas()->viewport()->size();
            if (area.width() > 0 && area.height() > 0) {
                sub->resize(sub->size().boundedTo(area));
                // With an area 800 wide and a window 600 wide, an offset of 300 becomes 200, and
                // the right edge ends on the area's edge.
                p.setX(qMin(p.x(), area.width() - sub->width()));
                p.setY(qMin(p.y(), area.height() - sub->height()));
            }
        }
        // The limit at 0 comes last and wins: an offset made negative by origenAreaHijas still
        // leaves the title bar within reach.
        sub->move(QPoint(qMax(0, p.x()), qMax(0, p.y())));
        return;
    }
    // resize() takes the size without the frame, so 8 and 30 pixels are taken off the outer size:
    // 600 by 400 becomes 592 by 370. The window is at least 120 by 80.
    resize(QSize(qMax(120, exterior.width() - 8), qMax(80, exterior.height() - 30)));
    if (auto* mdi = FormularioMdi::principal(); mdi && mdi != this && mdi->isVisible()) {
        const QPoint origen = mdi->frameGeometry().topLeft();
        move(origen + QPoint(twipsAPixeles(v.izquierda), twipsAPixeles(v.arriba)));
    }
}

void FormBase::mostrar() {
    m_modal = false;
    enganchaControles();
    if (auto* mdi = FormularioMdi::principal(); mdi && mdi != this) {
        mdi->agregaHija(this);
    } else {
        aplicaGeometria();
        show();
    }
    // Applied after agregaHija, when the window may have an MDI frame as parent and takes the
    // other branch of aplicaGeometria.
    aplicaGeometria();
    raise();
    activateWindow();
}

// Shows the window over its owner and waits in a local event loop until it is unloaded. The result
// is the window's m_resultado at the time of `cerrado`, or 0 when the window is deleted without
// being unloaded.
int FormBase::mostrarModal() {
    m_modal = true;
    enganchaControles();
    QWidget* dueno = QApplication::activeWindow();
    if (auto* mdi = FormularioMdi::principal(); mdi && mdi->isVisible() && !dueno) dueno = mdi;
    if (dueno == this) dueno = nullptr;
    // The type bits are replaced by Qt::Dialog and the hints are kept, among them those set by
    // setSinCajaDeControl.
    setParent(dueno, Qt::Dialog | (windowFlags() & ~Qt::WindowType_Mask));
    setWindowModality(Qt::ApplicationModal);
    aplicaGeometria();
    show();
    raise();
    activateWindow();

    QPointer<FormBase> yo(this);
    int resultado = 0;
    // show() runs formLoad, which may already have unloaded the window. `cerrado` has then been
    // emitted before this call listened, and a loop started now would have nothing to end it.
    if (!m_descargado) {
        QEventLoop bucle;
        m_bucleModal = &bucle;
        // The loop is the context of the connection, so the connection and its references to local
        // variables end with this call.
        connect(this, &FormBase::cerrado, &bucle, [&bucle, &resultado](FormBase* f) {
            resultado = f->m_resultado;
            bucle.quit();
        });
        if (g_observadorModal) {
            // The timer fires once the loop below is running. The window may be unloaded or the
            // observer removed by then, so both are tested again.
            QTimer::singleShot(0, this, [this] {
                if (g_observadorModal && !m_descargado) g_observadorModal(this);
            });
        }
        bucle.exec();
        if (yo) yo->m_bucleModal = nullptr;
    } else {
        resultado = m_resultado;
    }
    return resultado;
}

// Returns false when formUnload refuses. An MDI child closes by its frame, which in turn asks this
// window to close and so reaches closeEvent.
bool FormBase::descargar() {
    if (m_descargado) return true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->close();
    return close();
}

void FormBase::closeEvent(QCloseEvent* ev) {
    // The frame closed from the timer below asks the window to close a second time; formUnload
    // must not run again.
    if (m_descargado) {
        ev->accept();
        return;
    }
    if (!completaDescarga(true)) {
        ev->ignore();
        return;
    }
    ev->accept();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // Closing the inner window leaves its frame standing, so the frame is closed too, once
        // this event is over. With `sub` as context the call is dropped if the frame is deleted
        // first.
        QTimer::singleShot(0, sub, [sub] { sub->close(); });
    }
}

// Runs the unloading once; later calls return true at once. False means that formUnload refused
// and the window stays open, which can happen only with puedeRehusar.
bool FormBase::completaDescarga(bool puedeRehusar) {
    if (m_descargado) return true;
    QPointer<FormBase> yo(this);
    bool cancelar = false;
    formUnload(cancelar);
    if (!yo) return true;
    if (cancelar) {
        if (puedeRehusar) return false;
        qCInfo(lcForms) << objectName() << "closes with its principal window despite refusing";
    }
    // Set before the notices below, so that a handler which calls descargar again gets true
    // instead of a second formUnload.
    m_descargado = true;
    if (m_activa) notificaActivacion(false);
    if (!m_tituloProceso.isEmpty() && g_finDeProceso) g_finDeProceso(this, m_tituloProceso);
    if (!yo) return true;
    emit cerrado(this);
    g_abiertos.removeAll(QPointer<FormBase>(this));
    return true;
}

void FormBase::showEvent(QShowEvent* ev) {
    QWidget::showEvent(ev);
    // Set before formLoad, so that a show event raised inside it does not load the window twice.
    if (!m_cargado) {
        m_cargado = true;
        enganchaControles();
        formLoad();
        // formLoad may have created controls; those hooked before are skipped by their mark.
        enganchaControles();
        emit abierto(this);
    }
}

bool FormBase::event(QEvent* ev) {
    // An Alt letter of this window comes to it as a key, not to the principal window's menu bar
    // nor to a shortcut of the same letter elsewhere.
    if (ev->type() == QEvent::ShortcutOverride && letraAlt(static_cast<QKeyEvent*>(ev), false)) {
        // Accepting makes Qt deliver the combination as an ordinary key press. Nothing is pressed
        // yet: letraAlt was only asked whether the letter has a target.
        ev->accept();
        return true;
    }
    // Qt passes these events on to the child widgets of the window that changes, so an MDI child
    // must not take them for its own.
    if (isWindow()) {
        if (ev->type() == QEvent::WindowActivate) notificaActivacion(true);
        else if (ev->type() == QEvent::WindowDeactivate) notificaActivacion(false);
    }
    return QWidget::event(ev);
}

void FormBase::notificaActivacion(bool activa) {
    // Repeated notices are dropped, so formActivate and formDeactivate alternate. An unloaded
    // window can still be deactivated, which completaDescarga relies on, but not activated.
    if (activa == m_activa || (activa && m_descargado)) return;
    m_activa = activa;
    if (activa) formActivate();
    else formDeactivate();
}

// ---- controls --------------------------------------------------------------------------------

QWidget* FormBase::buscaControl(const QString& nombre, int indice) const {
    // The exact name goes first, and the slower pass over all children runs only when no widget
    // has it. A negative index takes the first control found.
    const auto lista = findChildren<QWidget*>(nombre);
    for (QWidget* w : lista) {
        if (formDe(w) != this) continue;
        if (indice < 0 || indiceControl(w) == indice) return w;
    }
    // Names are compared without regard to case, like the original's.
    if (lista.isEmpty()) {
        const auto todos = findChildren<QWidget*>();
        for (QWidget* w : todos) {
            if (w->objectName().compare(nombre, Qt::CaseInsensitive) != 0) continue;
            if (formDe(w) != this) continue;
            if (indice < 0 || indiceControl(w) == indice) return w;
        }
    }
    return nullptr;
}

QList<QWidget*> FormBase::arrayControles(const QString& nombre) const {
    QList<QWidget*> r;
    for (QWidget* w : findChildren<QWidget*>(nombre))
        if (formDe(w) == this) r.append(w);
    // findChildren follows the widget tree, not the places in the array, hence the sort. Controls
    // without an index count as -1 and come first.
    std::sort(r.begin(), r.end(),
              [](QWidget* a, QWidget* b) { return indiceControl(a) < indiceControl(b); });
    return r;
}

QWidget* FormBase::controlActivo() const {
    // The control with the focus inside this window, also while another window is active.
    QWidget* f = window()->focusWidget();
    while (f && !esControl(f)) f = f->parentWidget();
    return (f && isAncestorOf(f) && formDe(f) == this) ? f : nullptr;
}

QString FormBase::nombreControlActivo() const {
    QWidget* w = controlActivo();
    return w ? w->objectName() : QString();
}

QString FormBase::texto(const QString& nombre, int indice) const {
    QWidget* w = buscaControl(nombre, indice);
    if (!w) return {};
    if (auto* d = qobject_cast<DateBox*>(w)) return d->texto();
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le->text();
    if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) return pt->toPlainText();
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->currentText();
    if (auto* lb = qobject_cast<QLabel*>(w)) return lb->text();
    if (auto* lw = qobject_cast<QListWidget*>(w)) return lw->currentItem() ? lw->currentItem()->text() : QString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

void FormBase::setTexto(const QString& nombre, const QString& texto, int indice) {
    QWidget* w = buscaControl(nombre, indice);
    if (!w) {
        qCWarning(lcForms) << objectName() << "has no control" << nombre;
        return;
    }
    if (auto* d = qobject_cast<DateBox*>(w)) d->setTexto(texto);
    else if (auto* le = qobject_cast<QLineEdit*>(w)) le->setText(texto);
    else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) pt->setPlainText(texto);
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // The match ignores case. In an editable box the text is set first and the item chosen
        // after, so "madrid" ends as the item "Madrid" with its index, while a text that is not in
        // the list stays as given.
        const int i = cb->findText(texto, Qt::MatchFixedString);
        if (cb->isEditable()) cb->setEditText(texto);
        else cb->setCurrentIndex(i);
        if (cb->isEditable() && i >= 0) cb->setCurrentIndex(i);
    } else if (auto* lb = qobject_cast<QLabel*>(w)) lb->setText(texto);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(texto);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(texto);
}

bool FormBase::marcado(const QString& nombre, int indice) const {
    if (auto* b = qobject_cast<QAbstractButton*>(buscaControl(nombre, indice))) return b->isChecked();
    return false;
}

void FormBase::setMarcado(const QString& nombre, bool m, int indice) {
    if (auto* b = qobject_cast<QAbstractButton*>(buscaControl(nombre, indice))) {
        // Qt does not let the checked button of an exclusive group be unchecked, so the
        // exclusiveness is lifted for the moment of the change.
        if (!m && qobject_cast<QRadioButton*>(b) && b->autoExclusive()) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        } else {
            b->setChecked(m);
        }
    }
}

void FormBase::habilita(const QString& nombre, bool h, int indice) {
    if (QWidget* w = buscaControl(nombre, indice)) w->setEnabled(h);
}

void FormBase::muestra(const QString& nombre, bool v, int indice) {
    if (QWidget* w = buscaControl(nombre, indice)) w->setVisible(v);
}

void FormBase::foco(const QString& nombre, int indice) {
    if (QWidget* w = buscaControl(nombre, indice)) {
        w->setFocus(Qt::OtherFocusReason);
        seleccionaTodo(w);
    }
}

// ---- events ---------------------------------------------------------------------------------

void FormBase::agregaManejador(TipoEvento tipo, const QString& control, Manejador h) {
    m_manejadores[clave(tipo, control)].append(std::move(h));
}

bool FormBase::tieneManejador(TipoEvento tipo, const QString& control) const {
    return m_manejadores.contains(clave(tipo, control));
}

void FormBase::disparar(Evento& e) {
    const auto it = m_manejadores.constFind(clave(e.tipo, e.nombre));
    if (it == m_manejadores.constEnd()) return;
    const QList<Manejador> lista = it.value();  // a handler may add handlers
    QPointer<FormBase> yo(this);
    // The handlers share one Evento, in the order they were added, so each sees what the earlier
    // ones changed in it, and a cancelled event still goes to the rest.
    for (const Manejador& h : lista) {
        h(e);
        if (!yo) return;
    }
}

Evento FormBase::eventoDe(TipoEvento tipo, QWidget* w) const {
    Evento e;
    e.tipo = tipo;
    e.control = w;
    e.nombre = w ? w->objectName() : QString();
    e.indice = indiceControl(w);
    return e;
}

void FormBase::enganchaControles() {
    enganchaControl(this);
    for (QWidget* w : findChildren<QWidget*>()) enganchaControl(w);
}

void FormBase::enganchaControl(QWidget* w) {
    if (w->property(kPropEnganchado).toBool()) return;
    // Controls left out here get no mark, so one that is given a name later is hooked by the next
    // call.
    if (w != this && (!esControl(w) || formDe(w) != this)) return;
    w->setProperty(kPropEnganchado, true);
    if (w == this) return;
    w->installEventFilter(this);

    auto dispara = [this, w](TipoEvento tipo) {
        Evento e = eventoDe(tipo, w);
        disparar(e);
    };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        connect(b, &QAbstractButton::clicked, this, [dispara] { dispara(TipoEvento::Click); });
    } else if (auto* d = qobject_cast<QLineEdit*>(w)) {
        // textChanged also fires for text set by code, so setTexto raises Change as well.
        connect(d, &QLineEdit::textChanged, this, [dispara] { dispara(TipoEvento::Change); });
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
        connect(pt, &QPlainTextEdit::textChanged, this, [dispara] { dispara(TipoEvento::Change); });
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // `activated` comes from the user's choice alone; choosing an item by code raises no
        // Click.
        connect(cb, &QComboBox::activated, this, [dispara] { dispara(TipoEvento::Click); });
        connect(cb, &QComboBox::editTextChanged, this, [dispara] { dispara(TipoEvento::Change); });
    } else if (auto* tw = qobject_cast<QTabWidget*>(w)) {
        connect(tw, &QTabWidget::currentChanged, this, [this, w](int i) {
            Evento e = eventoDe(TipoEvento::Click, w);
            e.valor = i;
            disparar(e);
        });
    } else if (auto* tr = qobject_cast<QTreeWidget*>(w)) {
        connect(tr, &QTreeWidget::itemClicked, this, [dispara] { dispara(TipoEvento::Click); });
        connect(tr, &QTreeWidget::itemDoubleClicked, this, [dispara] { dispara(TipoEvento::DblClick); });
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        connect(lw, &QListWidget::itemClicked, this, [dispara] { dispara(TipoEvento::Click); });
        // Choosing by the arrow keys is a click too (the mouse fires its own on release).
        connect(lw, &QListWidget::currentRowChanged, this, [lw, dispara](int fila) {
            if (fila >= 0 && lw->window()->focusWidget() == lw && QGuiApplication::mouseButtons() == Qt::NoButton)
                dispara(TipoEvento::Click);
        });
        connect(lw, &QListWidget::itemDoubleClicked, this, [dispara] { dispara(TipoEvento::DblClick); });
    } else if (auto* tb = qobject_cast<QToolBar*>(w)) {
        // A toolkit toolbar fires its own clicks; every toolbar gets its buttons' keys.
        asignaTeclasBarra(tb);
    }
}

bool FormBase::eventFilter(QObject* obj, QEvent* ev) {
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || w == this) return QWidget::eventFilter(obj, ev);
    switch (ev->type()) {
    case QEvent::KeyPress:
        if (procesaTecla(w, static_cast<QKeyEvent*>(ev))) return true;
        break;
    case QEvent::FocusIn: {
        const auto r = static_cast<QFocusEvent*>(ev)->reason();
        // Opening a combo's list or switching to another window takes the focus away without the
        // user leaving the field, so neither raises LostFocus or, on return, GotFocus.
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason) {
            Evento e = eventoDe(TipoEvento::GotFocus, w);
            disparar(e);
        }
        break;
    }
    case QEvent::FocusOut: {
        const auto r = static_cast<QFocusEvent*>(ev)->reason();
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason) {
            Evento e = eventoDe(TipoEvento::LostFocus, w);
            disparar(e);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (qobject_cast<QLabel*>(w)) {
            Evento e = eventoDe(TipoEvento::Click, w);
            disparar(e);
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (qobject_cast<QLabel*>(w)) {
            Evento e = eventoDe(TipoEvento::DblClick, w);
            disparar(e);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(obj, ev);
}

bool FormBase::enRejilla() const {
    // Lists and trees are item views as well, but they keep the shared keys; what remains counts
    // as a grid.
    return qobject_cast<QAbstractItemView*>(controlActivo()) != nullptr &&
           !qobject_cast<QListWidget*>(controlActivo()) &&
           !qobject_cast<QTreeWidget*>(controlActivo());
}

// Takes a key through the numbered steps below. True means that the key is used up and the control
// does not get it; false lets it go on. formKeyDown or a KeyDown handler stops the key by setting
// `tecla` to 0.
bool FormBase::procesaTecla(QWidget* w, QKeyEvent* ke) {
    if (ke->key() == 0 || ke->key() == Qt::Key_unknown) return false;
    QPointer<FormBase> yo(this);
    QPointer<QWidget> control(w);
    QWidget* focoAntes = QApplication::focusWidget();

    Evento e = eventoDe(TipoEvento::KeyDown, w);
    e.tecla = ke->key();
    e.mods = ke->modifiers();
    const QString t = ke->text();
    if (!t.isEmpty()) e.caracter = t.at(0);
    if (e.esEnter()) e.caracter = QLatin1Char('\r');

    const bool comunes = m_teclasComunes && !enRejilla();
    // In a list the arrows move through its items; Enter still goes on to the next box.
    const bool flechaEnLista = (e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) &&
                               (qobject_cast<QListWidget*>(w) || qobject_cast<QTreeWidget*>(w));
    const bool navegacion = comunes && esTeclaNavegacion(e.tecla) && !flechaEnLista &&
                            !(e.mods & (Qt::ControlModifier | Qt::AltModifier));

    // 1. The window's key preview.
    formKeyDown(e);
    if (!yo || !control) return true;
    if (e.tecla == 0) return true;
    // The keys of the window's toolbar and picture buttons, in a grid too, and its Alt letters.
    if (pulsaBotonDeTecla(ke) || letraAlt(ke, true)) return true;
    if (!yo || !control) return true;
    // A grid that drops the first key after opening: the window's preview has seen it.
    if (auto* r = qobject_cast<Rejilla*>(w); r && r->consumePrimeraTecla()) return true;

    // 2. The field left is re-formatted by its tag before its own handlers see the key.
    if (navegacion && !e.detenido) {
        if (auto* le = qobject_cast<QLineEdit*>(w); le && !qobject_cast<DateBox*>(w)) {
            const QString tag = etiqueta(le);
            if (!tag.isEmpty()) {
                const QString nuevo = formateaPorEtiqueta(tag, le->text());
                // An equal text is not set again: that would move the cursor and clear the undo
                // history.
                if (nuevo != le->text()) le->setText(nuevo);
            }
        }
    }

    // 3. The control's KeyDown and KeyPress handlers.
    e.tipo = TipoEvento::KeyDown;
    disparar(e);
    if (!yo || !control) return true;
    if (e.tecla == 0) return true;

    bool tragada = false;
    // Printable characters, Enter, Esc (27) and Backspace (8) give a KeyPress. Tab or an arrow
    // gives a KeyDown only.
    const bool tieneCaracter = !e.caracter.isNull() &&
                               (e.caracter.isPrint() || e.caracter == QLatin1Char('\r') ||
                                e.caracter == QChar(27) || e.caracter == QChar(8));
    if (tieneCaracter && !(e.mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // Kept to notice a replacement. When a handler turns 'a' into 'A' in a text box, "A" is
        // inserted at the cursor and the key is swallowed, or both letters would appear.
        const QChar original = e.caracter;
        e.tipo = TipoEvento::KeyPress;
        disparar(e);
        if (!yo || !control) return true;
        if (e.caracter.isNull()) {
            tragada = true;
        } else if (e.caracter != original) {
            if (auto* le = qobject_cast<QLineEdit*>(w)) le->insert(QString(e.caracter));
            tragada = true;
        }
        if (e.caracter == QLatin1Char('\r')) tragada = true;
    }

    // 4. Enter on a command button presses it, in every window (text boxes keep Enter for
    // moving to the next field).
    if (e.esEnter() && !e.detenido && !e.caracter.isNull() &&
        !(e.mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // A KeyPress handler that cleared the character has used the Enter, and the button is not
        // pressed. click() may delete the window, so nothing follows it but the return.
        if (auto* boton = qobject_cast<QPushButton*>(w); boton && boton->isEnabled()) {
            boton->click();
            return true;
        }
        if (auto* boton = qobject_cast<QToolButton*>(w); boton && boton->isEnabled()) {
            boton->click();
            return true;
        }
    }

    // 5. The shared keys: look-ups and moving between fields.
    if (!comunes || e.detenido) return tragada;
    if (e.tecla == Qt::Key_F6 || e.tecla == Qt::Key_F7 || e.tecla == Qt::Key_F11) {
        if (g_consultas) g_consultas(this, w, e.tecla);
        return true;
    }
    if (!navegacion) return tragada;
    if (QApplication::focusWidget() != focoAntes) return true;  // a handler moved the focus
    if (qobject_cast<QPlainTextEdit*>(w)) return tragada;        // a memo keeps its keys
    const bool esCombo = qobject_cast<QComboBox*>(w) != nullptr;
    if (esCombo && !e.esEnter()) return false;  // the arrows keep their meaning in the list
    if (qobject_cast<QLineEdit*>(w) || esCombo) pintaFondo(w, Qt::white);
    moverFoco(e.tecla != Qt::Key_Up);
    return true;
}

// Looks for a button or toolbar action that has this key and presses it. A match that is disabled
// still returns true, so its key does not go on to the control.
bool FormBase::pulsaBotonDeTecla(const QKeyEvent* ke) {
    const int k = ke->key();
    if (k == 0 || k == Qt::Key_unknown || k == Qt::Key_Shift || k == Qt::Key_Control ||
        k == Qt::Key_Alt || k == Qt::Key_Meta)
        return false;
    // The keypad flag is dropped so that Ctrl with a keypad digit equals Ctrl with the same digit
    // of the main row.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    // Only function keys and combinations with Ctrl or Alt are button keys: typing stays typing.
    const bool funcion = k >= Qt::Key_F1 && k <= Qt::Key_F35;
    if (!funcion && !(mods & (Qt::ControlModifier | Qt::AltModifier))) return false;
    // The look-up keys keep their own handling (the field, the grid or the window decides).
    if ((k == Qt::Key_F6 || k == Qt::Key_F7) && mods == Qt::NoModifier) return false;
    // F4 in a box presses the picture button that follows it.
    if (k == Qt::Key_F4 && mods == Qt::NoModifier) {
        QWidget* foco = QApplication::focusWidget();
        if (!foco || !isAncestorOf(foco)) foco = window()->focusWidget();
        if (qobject_cast<QLineEdit*>(foco) && isAncestorOf(foco)) {
            QWidget* s = foco->nextInFocusChain();
            // Stops at the first named control after the box, passing over unnamed inner parts. If
            // that is not a picture button kept out of the Tab order, F4 is treated as any other
            // key.
            for (int i = 0; s && s != foco && i < 50; ++i, s = s->nextInFocusChain())
                if (esControl(s) && formDe(s) == this) break;
            auto* b = qobject_cast<QToolButton*>(s);
            if (b && b->property(kPropFueraDelRecorrido).toBool() && b->isVisible()) {
                if (b->isEnabled()) b->click();
                return true;
            }
        }
    }
    const QKeySequence pulsada(QKeyCombination(mods, Qt::Key(k)));
    for (QToolBar* barra : findChildren<QToolBar*>()) {
        if (formDe(barra) != this || !barra->isVisibleTo(this)) continue;
        asignaTeclasBarra(barra);
        for (QAction* a : barra->actions()) {
            if (a->isSeparator() || teclaAsignada(a) != pulsada) continue;
            if (a->isEnabled() && a->isVisible()) a->trigger();
            return true;
        }
    }
    for (QToolButton* b : findChildren<QToolButton*>()) {
        if (formDe(b) != this || !b->isVisibleTo(this) || teclaAsignada(b) != pulsada) continue;
        if (b->isEnabled()) b->click();
        return true;
    }
    return false;
}

namespace {

// The Alt letter of a caption ("&Aceptar" gives 'a'; "&&" is a plain ampersand).
QChar letraDe(const QString& texto) {
    for (int i = 0; i + 1 < texto.size(); ++i) {
        if (texto[i] != QLatin1Char('&')) continue;
        if (texto[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return texto[i + 1].toLower();
    }
    return {};
}

QChar letraDeTecla(const QKeyEvent* ke) {
    // Shift does not matter, but Ctrl+Alt, which is how AltGr arrives on Windows, is not an Alt
    // letter.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::AltModifier) return {};
    const int k = ke->key();
    // Qt's codes for A to Z and 0 to 9 are their character codes, so Key_A gives 'a' even when the
    // event carries no text. Other letters come from the text.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return QChar(k).toLower();
    if (!ke->text().isEmpty() && ke->text().at(0).isLetterOrNumber())
        return ke->text().at(0).toLower();
    if (k == Qt::Key_Ntilde) return QChar(0xF1);
    return {};
}

}  // namespace

bool FormBase::letraAlt(const QKeyEvent* ke, bool pulsar) {
    // With `pulsar` false it only tells whether the letter has a target, which `event` needs to
    // claim the key; with true it also acts on it.
    const QChar c = letraDeTecla(ke);
    if (c.isNull()) return false;
    struct Destino {
        QWidget* w;
        int pestana;
    };
    QList<Destino> destinos;
    for (QWidget* w : findChildren<QWidget*>()) {
        // isVisible() leaves out controls on a tab page that is not in front, so the pages may
        // repeat a letter.
        if (formDe(w) != this || !w->isVisible() || !w->isEnabled()) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (letraDe(b->text()) == c) destinos.append({w, -1});
        } else if (auto* g = qobject_cast<QGroupBox*>(w); g && g->isCheckable()) {
            if (letraDe(g->title()) == c) destinos.append({w, -1});
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
            if (letraDe(l->text()) == c && l->buddy()->isEnabled()) destinos.append({w, -1});
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabEnabled(i) && letraDe(t->tabText(i)) == c) destinos.append({w, i});
        }
    }
    if (destinos.isEmpty()) return false;
    if (!pulsar) return true;
    if (destinos.size() > 1) {
        // Two controls with one letter: each press moves to the next of them, as the toolkit
        // does, and none is pressed.
        QWidget* actual = QApplication::focusWidget();
        int i = 0;
        while (i < destinos.size() && destinos[i].w != actual) ++i;
        QWidget* w = destinos[(i + 1) % destinos.size()].w;
        w->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    const Destino& d = destinos.first();
    if (auto* t = qobject_cast<QTabWidget*>(d.w)) {
        t->setCurrentIndex(d.pestana);
    } else if (auto* l = qobject_cast<QLabel*>(d.w)) {
        l->buddy()->setFocus(Qt::ShortcutFocusReason);
        seleccionaTodo(l->buddy());
    } else if (auto* g = qobject_cast<QGroupBox*>(d.w)) {
        g->setChecked(!g->isChecked());
    } else if (auto* b = qobject_cast<QAbstractButton*>(d.w)) {
        // The focus moves first, so the field being left gets its LostFocus before the click is
        // handled. A button outside the Tab order leaves the focus where it is.
        if (b->focusPolicy() & Qt::TabFocus) b->setFocus(Qt::ShortcutFocusReason);
        b->click();
    }
    return true;
}

void FormBase::keyPressEvent(QKeyEvent* ev) {
    // A button key pressed where no control of this window saw it (a viewer, a grid's editor).
    if (pulsaBotonDeTecla(ev) || letraAlt(ev, true)) return;
    // Keys of the window itself (no control has the focus). Keys that a control let through
    // were already seen when they reached that control.
    QWidget* foco = QApplication::focusWidget();
    if ((!foco || foco == this || !isAncestorOf(foco)) && procesaTecla(this, ev)) return;
    QWidget::keyPressEvent(ev);
}

void FormBase::siguienteCampo() { moverFoco(true); }
void FormBase::anteriorCampo() { moverFoco(false); }

void FormBase::moverFoco(bool adelante) {
    QWidget* actual = QApplication::focusWidget();
    // Just after a modal window has closed this one is not active again yet: the move starts
    // from the control it last gave the focus to.
    if (!actual || !isAncestorOf(actual)) actual = window()->focusWidget();
    if (!actual || !isAncestorOf(actual)) actual = this;
    QWidget* w = actual;
    for (int i = 0; i < 2000; ++i) {
        w = adelante ? w->nextInFocusChain() : w->previousInFocusChain();
        // The focus chain is a ring: back at the start, no control qualifies and the focus stays.
        // The count limits the walk in case the start is not met again.
        if (!w || w == actual) break;
        if (!isAncestorOf(w) || !esControl(w) || formDe(w) != this) continue;
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (w->focusProxy()) continue;
        if (w->property(kPropFueraDelRecorrido).toBool()) continue;
        // The Tab reasons make eventFilter treat this as a real move, so LostFocus and GotFocus
        // are raised.
        w->setFocus(adelante ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        seleccionaTodo(w);
        return;
    }
}

}  // namespace forms
