/*
 * Turns calls that name a control into Qt events on a live form: the name is resolved to a widget,
 * its window is activated, focus moves, and keys or clicks are sent. Pending events are then
 * processed so that handlers have run before the test reads a value. Modal windows are served from
 * one static queue shared by the drivers, so an action has to be queued before the step that opens
 * its window. The form is held through a QPointer, which turns null if the window is destroyed.
 */
#include "support/FormDriver.h"

#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QQueue>
#include <QTest>

namespace {
QQueue<std::function<void(FormDriver&)>>& cola() {
    static QQueue<std::function<void(FormDriver&)>> c;
    return c;
}

// Installs the modal observer once per program; later calls return at the flag, so both the
// constructor and cuandoAbraModal can call it freely.
void instalaObservador() {
    static bool instalado = false;
    if (instalado) return;
    instalado = true;
    forms::setObservadorModal([](forms::FormBase* f) {
        if (cola().isEmpty()) return;
        // Taken off the queue before it runs, so a second modal window opened from inside this
        // action gets the next entry and not this one again.
        auto accion = cola().dequeue();
        // The action may close and destroy the form; the QPointer then reads null and the check
        // below skips it.
        QPointer<forms::FormBase> ventana(f);
        {
            // With false the driver does not call mostrar(), which would show non-modally a window
            // that is being opened as modal.
            FormDriver d(f, false);
            accion(d);
        }
        // A failed check inside the action must not leave the test waiting on the window.
        if (ventana && ventana->isVisible()) {
            qWarning() << "FormDriver: the modal window" << ventana->nombre()
                       << "was left open by the test; closing it";
            ventana->descargar();
        }
    });
}
}  // namespace

FormDriver::FormDriver(forms::FormBase* form, bool mostrar) : m_form(form) {
    instalaObservador();
    if (mostrar && form && !form->isVisible()) form->mostrar();
    activa();
}

FormDriver FormDriver::abre(const QString& nombre) {
    forms::abreFormulario(nombre, false);
    return FormDriver(forms::formularioAbierto(nombre), false);
}

FormDriver::~FormDriver() = default;

void FormDriver::activa() const {
    if (!m_form) return;
    QWidget* ventana = m_form->window();
    // A hidden window cannot become active, so waiting for it would only use up the timeout.
    if (!ventana->isVisible()) return;
    ventana->activateWindow();
    // Waits one second at most and ignores a timeout, since destino() can still fall back on the
    // focus widget the window itself remembers.
    if (QApplication::activeWindow() != ventana) (void)QTest::qWaitForWindowActive(ventana, 1000);
}

QWidget* FormDriver::control(const QString& nombre, int indice) const {
    QWidget* w = m_form ? m_form->buscaControl(nombre, indice) : nullptr;
    if (!w) qWarning() << "FormDriver: no control" << nombre << indice;
    return w;
}

void FormDriver::enfoca(const QString& nombre, int indice) {
    QWidget* w = control(nombre, indice);
    if (!w) return;
    activa();
    w->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

void FormDriver::escribe(const QString& nombre, const QString& texto) {
    enfoca(nombre, -1);
    QWidget* w = control(nombre);
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        le->selectAll();
        // Without a mask the selected text is deleted. With one, moving the cursor to 0 drops the
        // selection and the typed characters overwrite the mask's slots from the start.
        if (le->inputMask().isEmpty()) le->del();
        else le->setCursorPosition(0);
    }
    teclea(texto);
}

void FormDriver::teclea(const QString& texto) {
    for (const QChar c : texto) {
        // The target is looked up again for every character, because a key can move the focus or
        // open a menu. If a field passes the focus on after its second character, the third goes
        // to the next control.
        QWidget* w = destino();
        if (!w) return;
        QTest::keyClicks(w, QString(c));
    }
    QCoreApplication::processEvents();
}

QWidget* FormDriver::destino() const {
    if (!m_form) return nullptr;
    // An open menu takes the keys, as it does a user's.
    if (QWidget* menu = QApplication::activePopupWidget()) return menu;
    activa();
    QWidget* w = QApplication::focusWidget();
    // When the focus is nowhere or in another window, the keys go to the widget this window would
    // focus on activation, and failing that to the form itself.
    if (!w || w->window() != m_form->window()) w = m_form->window()->focusWidget();
    return w ? w : m_form.data();
}

void FormDriver::pulsa(int tecla, Qt::KeyboardModifiers mods) {
    QWidget* w = destino();
    if (!w) return;
    QTest::keyClick(w, Qt::Key(tecla), mods);
    QCoreApplication::processEvents();
}

void FormDriver::pulsaEn(const QString& nombre, int tecla, Qt::KeyboardModifiers mods) {
    enfoca(nombre);
    pulsa(tecla, mods);
}

void FormDriver::clic(const QString& nombre, int indice) {
    QWidget* w = control(nombre, indice);
    if (!w) return;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // click() does nothing on a disabled button, as for a user; other widgets get a mouse
        // click at their centre.
        b->click();
    } else {
        QTest::mouseClick(w, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
}

void FormDriver::dobleClic(const QString& nombre, int indice) {
    QWidget* w = control(nombre, indice);
    if (!w) return;
    if (auto* lw = qobject_cast<QListWidget*>(w); lw && lw->currentItem()) {
        // The signal is emitted for the current item directly, since a double click at the centre
        // of the list could land on another row or on none.
        emit lw->itemDoubleClicked(lw->currentItem());
    } else {
        QTest::mouseDClick(w, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
}

void FormDriver::pulsaBoton(const QString& barra, int posicion) {
    // The typed lookup yields null for a missing control and for one of another class, and then
    // nothing is pressed.
    if (auto* b = control<forms::BarraHerramientas>(barra)) b->pulsa(posicion);
    QCoreApplication::processEvents();
}

void FormDriver::pulsaBoton(const QString& barra, const QString& clave) {
    if (auto* b = control<forms::BarraHerramientas>(barra)) b->pulsa(clave);
    QCoreApplication::processEvents();
}

QString FormDriver::texto(const QString& nombre, int indice) const {
    return m_form ? m_form->texto(nombre, indice) : QString();
}
bool FormDriver::marcado(const QString& nombre, int indice) const {
    return m_form && m_form->marcado(nombre, indice);
}
bool FormDriver::habilitado(const QString& nombre, int indice) const {
    QWidget* w = control(nombre, indice);
    return w && w->isEnabled();
}
bool FormDriver::visible(const QString& nombre, int indice) const {
    QWidget* w = control(nombre, indice);
    // isVisible() is also false while a parent or the window itself is hidden, whatever the
    // control's own setting.
    return w && w->isVisible();
}
QString FormDriver::foco() const { return m_form ? m_form->nombreControlActivo() : QString(); }

void FormDriver::cuandoAbraModal(std::function<void(FormDriver&)> accion) {
    instalaObservador();
    cola().enqueue(std::move(accion));
}
int FormDriver::accionesModalesPendientes() { return int(cola().size()); }
void FormDriver::olvidaModales() { cola().clear(); }

bool FormDriver::captura(const QString& fichero) const {
    if (!m_form) return false;
    QDir().mkpath(QFileInfo(fichero).absolutePath());
    // A form embedded in another window is captured together with the whole top-level window
    // around it.
    QWidget* w = m_form->window() == m_form ? static_cast<QWidget*>(m_form) : m_form->window();
    return w->grab().save(fichero);
}

void FormDriver::cierra() {
    if (m_form) m_form->descargar();
    QCoreApplication::processEvents();
}
