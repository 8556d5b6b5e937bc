#pragma once
// FormBase: one window of the program. A form is built in its constructor (controls named as
// the fields they show, laid out with Qt layouts), reacts to its controls through handlers
// registered by control name, and does once what every data-entry window shares:
//   - key preview: formKeyDown() sees every key before the control does;
//   - Enter on a command button presses it;
//   - Enter and Down move to the next field, Up to the previous one (a combo box keeps its
//     arrows), the field left is re-formatted by its tag ("C", "P", "I", "%") and the field
//     reached has its whole text selected; F6, F7 and F11 open the look-ups;
//   - the keys of its toolbar and picture buttons (Controles.h) and its own Alt letters, which
//     come before the principal window's menu bar;
//   - the moments formLoad (first showing), formActivate, formDeactivate and formUnload;
//   - the end of its process in the process registry when it closes (setTituloProceso);
//   - its size and place in twips for both layout modes.
// It is shown as a child of the principal window (mostrar) or modally (mostrarModal).
//
// A typical window:
//     FZonas::FZonas() : FormBase("FZonas") {
//         setCaption("Gestión de Zonas");
//         setVentanaTwips({3240, 10620, 2500, 2000}, {3435, 12135, 4500, 3000});
//         auto* cod = forms::textBox("ZonCod", 6);
//         ...layouts...
//         onKeyPress("ZonCod", [this](forms::Evento& e) { if (e.esEnter()) buscaZona(); });
//         onClick("cmnOK", [this] { grabar(); });
//     }

#include "platform/forms/Evento.h"
#include "platform/forms/Geometria.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <type_traits>

class QEventLoop;

namespace forms {

using Manejador = std::function<void(Evento&)>;

class FormBase : public QWidget {
    Q_OBJECT
public:
    explicit FormBase(const QString& nombre, QWidget* parent = nullptr);
    ~FormBase() override;

    QString nombre() const { return objectName(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    // ---- geometry -------------------------------------------------------------------------
    void setVentanaTwips(const VentanaTwips& modo1, const VentanaTwips& modo2);
    void setVentanaTwips(const VentanaTwips& ambosModos) { setVentanaTwips(ambosModos, ambosModos); }
    // The button drawn as the window's default one (the one Enter on it accepts the window).
    void setBotonPorDefecto(const QString& nombre);
    // Without a control box (no close button in the title bar), like the pick lists.
    void setSinCajaDeControl(bool sin);

    // ---- showing and closing --------------------------------------------------------------
    // Non-modal: inside the principal window when there is one, else a top-level window.
    void mostrar();
    // Modal: returns when the window has closed; the value set by setResultado (0 if none).
    // The form is deleted when this returns.
    int mostrarModal();
    bool esModal() const { return m_modal; }
    bool cargado() const { return m_cargado; }
    void setResultado(int r) { m_resultado = r; }
    // Unload: runs formUnload, ends the window's process and closes it. False when refused.
    bool descargar();

    // Process title this window holds in the process registry while open; the registry is
    // asked once to end it when the window closes (see setFinDeProceso).
    void setTituloProceso(const QString& titulo) { m_tituloProceso = titulo; }
    QString tituloProceso() const { return m_tituloProceso; }

    // ---- controls -------------------------------------------------------------------------
    // A control by name (and index, for control arrays: controls sharing a name, each with its
    // "indice" property). nullptr when there is none of that name or type.
    template <class T = QWidget>
    T* control(const QString& nombre, int indice = -1) const {
        return qobject_cast<T*>(buscaControl(nombre, indice));
    }
    QWidget* buscaControl(const QString& nombre, int indice = -1) const;
    // Every control of a name (a whole control array), by index.
    QList<QWidget*> arrayControles(const QString& nombre) const;
    // The control that has the focus inside this window (nullptr when none).
    QWidget* controlActivo() const;
    QString nombreControlActivo() const;

    // Shorthands by control name; they understand every control kind of the toolkit.
    QString texto(const QString& nombre, int indice = -1) const;
    void setTexto(const QString& nombre, const QString& texto, int indice = -1);
    bool marcado(const QString& nombre, int indice = -1) const;
    void setMarcado(const QString& nombre, bool marcado, int indice = -1);
    void habilita(const QString& nombre, bool habilitado, int indice = -1);
    void muestra(const QString& nombre, bool visible, int indice = -1);
    // Gives the control the focus and selects its whole text.
    void foco(const QString& nombre, int indice = -1);

    // ---- events ---------------------------------------------------------------------------
    // Handlers may take the event or nothing: onClick("cmnOK", [this] { ... }).
    template <class F>
    void on(TipoEvento tipo, const QString& control, F&& handler) {
        if constexpr (std::is_invocable_v<F, Evento&>)
            agregaManejador(tipo, control, Manejador(std::forward<F>(handler)));
        else
            agregaManejador(tipo, control, [h = std::forward<F>(handler)](Evento&) { h(); });
    }
    template <class F> void onClick(const QString& c, F&& h) { on(TipoEvento::Click, c, std::forward<F>(h)); }
    template <class F> void onDblClick(const QString& c, F&& h) { on(TipoEvento::DblClick, c, std::forward<F>(h)); }
    template <class F> void onKeyDown(const QString& c, F&& h) { on(TipoEvento::KeyDown, c, std::forward<F>(h)); }
    template <class F> void onKeyPress(const QString& c, F&& h) { on(TipoEvento::KeyPress, c, std::forward<F>(h)); }
    template <class F> void onGotFocus(const QString& c, F&& h) { on(TipoEvento::GotFocus, c, std::forward<F>(h)); }
    template <class F> void onLostFocus(const QString& c, F&& h) { on(TipoEvento::LostFocus, c, std::forward<F>(h)); }
    template <class F> void onChange(const QString& c, F&& h) { on(TipoEvento::Change, c, std::forward<F>(h)); }
    template <class F> void onBeforeColUpdate(const QString& c, F&& h) { on(TipoEvento::BeforeColUpdate, c, std::forward<F>(h)); }
    template <class F> void onAfterColUpdate(const QString& c, F&& h) { on(TipoEvento::AfterColUpdate, c, std::forward<F>(h)); }
    template <class F> void onBeforeInsert(const QString& c, F&& h) { on(TipoEvento::BeforeInsert, c, std::forward<F>(h)); }
    template <class F> void onRowColChange(const QString& c, F&& h) { on(TipoEvento::RowColChange, c, std::forward<F>(h)); }
    template <class F> void onMouseDown(const QString& c, F&& h) { on(TipoEvento::MouseDown, c, std::forward<F>(h)); }

    // Runs the handlers registered for e.tipo and e.nombre. Controls call it; so may forms.
    void disparar(Evento& e);
    bool tieneManejador(TipoEvento tipo, const QString& control) const;

    // Hooks every named control created after the window was first shown (the toolkit hooks
    // the others by itself when the window is first shown).
    void enganchaControles();

    // ---- shared keyboard behaviour ---------------------------------------------------------
    // On by default for every window. Off for windows whose keys are all their own.
    void setTeclasComunes(bool activas) { m_teclasComunes = activas; }
    bool teclasComunes() const { return m_teclasComunes; }
    // True while a grid of this window has the focus: the shared keys leave it alone.
    bool enRejilla() const;
    // Focus to the next / previous field in typing order (what Enter/Down and Up do).
    void siguienteCampo();
    void anteriorCampo();

signals:
    void abierto(forms::FormBase* form);
    void cerrado(forms::FormBase* form);

protected:
    virtual void formLoad() {}
    virtual void formActivate() {}
    virtual void formDeactivate() {}
    virtual void formUnload(bool& cancelar) {}
    // Key preview: every key of the window comes here first. Handle a key and call
    // e.descartar() to keep it from the control and from the shared handling.
    virtual void formKeyDown(Evento& e) {}

    bool eventFilter(QObject* obj, QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    bool event(QEvent* ev) override;

private:
    friend class FormularioMdi;
    void agregaManejador(TipoEvento tipo, const QString& control, Manejador h);
    void enganchaControl(QWidget* w);
    bool procesaTecla(QWidget* w, QKeyEvent* ke);
    // Presses the toolbar or picture button of this window whose key this is. True when the key
    // was one of them (pressed, or passed over while its button is disabled).
    bool pulsaBotonDeTecla(const QKeyEvent* ke);
    // Alt+letter of a control of this window ("&Aceptar"): the window's own letters come before
    // the principal window's menu bar. With `pulsar` false it only tells whether there is one.
    bool letraAlt(const QKeyEvent* ke, bool pulsar);
    void moverFoco(bool adelante);
    Evento eventoDe(TipoEvento tipo, QWidget* w) const;
    void aplicaGeometria();
    void notificaActivacion(bool activa);
    // The unload moment: formUnload, then (unless refused while refusing is allowed) the
    // window's process ended and `cerrado` sent, once. False when the window stays open.
    bool completaDescarga(bool puedeRehusar);

    QHash<QString, QList<Manejador>> m_manejadores;
    VentanaTwips m_modo1, m_modo2;
    bool m_tieneGeometria = false;
    bool m_modal = false;
    bool m_cargado = false;
    bool m_descargado = false;
    bool m_activa = false;
    bool m_teclasComunes = true;
    int m_resultado = 0;
    QString m_tituloProceso;
    QEventLoop* m_bucleModal = nullptr;
};

// A window that is always shown modally (dialogs, pick lists, pop-ups).
class DialogBase : public FormBase {
    Q_OBJECT
public:
    using FormBase::FormBase;
};

// ---- hooks the application installs at start-up ------------------------------------------

// Re-formats a field's text by its tag ("C", "P", "I", "%") when it is left with Enter/Up/Down.
// Returns the new text. Without a formatter the text is left as typed.
using FormateadorEtiqueta = std::function<QString(const QString& tag, const QString& texto)>;
void setFormateadorEtiqueta(FormateadorEtiqueta f);
QString formateaPorEtiqueta(const QString& tag, const QString& texto);

// The look-up keys F6, F7 and F11 of a data-entry field. The handler gets the window, the
// focused control and the key; it does the look-up (and nothing when the field has none).
using ManejadorConsulta = std::function<void(FormBase* form, QWidget* control, int tecla)>;
void setManejadorConsultas(ManejadorConsulta h);

// Called once when a window that holds a process title closes.
using FinDeProceso = std::function<void(FormBase* form, const QString& titulo)>;
void setFinDeProceso(FinDeProceso h);

// Called (through the event loop) when a modal window starts waiting; test drivers use it to
// act inside modal windows.
using ObservadorModal = std::function<void(FormBase* form)>;
void setObservadorModal(ObservadorModal h);

// Windows now open, oldest first.
QList<FormBase*> formulariosAbiertos();

// The tag ("C", "P", "I", "%" or any text) of a control.
QString etiqueta(const QWidget* w);
void setEtiqueta(QWidget* w, const QString& tag);
// Index of a control inside its control array (-1 when it is not in one).
int indiceControl(const QWidget* w);
void setIndiceControl(QWidget* w, int indice);

}  // namespace forms
