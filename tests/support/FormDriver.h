#pragma once
// Drives a window the way a user would: types into a control by name, presses keys, clicks
// buttons and toolbar buttons, reads controls, and acts inside modal windows as they open.
// Use it with ScriptedMsgBox to answer the message boxes.
//
//     FormDriver d(new FZonas);                    // shows it and waits until it is active
//     d.escribe("ZonCod", "Z1");                   // focus, select all, type (filters run)
//     d.pulsa(Qt::Key_Return);
//     d.cuandoAbraModal([](FormDriver& m) { m.pulsa(Qt::Key_Escape); });
//     d.pulsa(Qt::Key_F6);                          // the look-up opens; the action closes it
//     QCOMPARE(d.texto("ZonNom"), "NORTE");

#include "platform/forms/FormBase.h"

#include <QPointer>
#include <QString>

#include <functional>

class FormDriver {
public:
    // Takes an instance; shows it non-modally (unless already shown) and waits until active.
    explicit FormDriver(forms::FormBase* form, bool mostrar = true);
    // Opens a registered window by name (non-modal).
    static FormDriver abre(const QString& nombre);
    ~FormDriver();

    forms::FormBase* form() const { return m_form.data(); }
    bool abierto() const { return !m_form.isNull() && m_form->isVisible(); }

    QWidget* control(const QString& nombre, int indice = -1) const;
    template <class T> T* control(const QString& nombre, int indice = -1) const {
        return qobject_cast<T*>(control(nombre, indice));
    }

    // Focuses the control, selects its text and types `texto` key by key.
    void escribe(const QString& nombre, const QString& texto);
    // Types into whatever has the focus (an open menu first).
    void teclea(const QString& texto);
    void pulsa(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Focuses the control and presses the key in it.
    void pulsaEn(const QString& nombre, int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void enfoca(const QString& nombre, int indice = -1);
    void clic(const QString& nombre, int indice = -1);
    void dobleClic(const QString& nombre, int indice = -1);
    // Presses a toolbar button by position (1-based) or key.
    void pulsaBoton(const QString& barra, int posicion);
    void pulsaBoton(const QString& barra, const QString& clave);

    QString texto(const QString& nombre, int indice = -1) const;
    bool marcado(const QString& nombre, int indice = -1) const;
    bool habilitado(const QString& nombre, int indice = -1) const;
    bool visible(const QString& nombre, int indice = -1) const;
    QString foco() const;  // name of the focused control

    // Runs `accion` inside the next modal window that opens (from this driver's actions).
    // Several calls queue actions for successive modal windows.
    static void cuandoAbraModal(std::function<void(FormDriver&)> accion);
    static int accionesModalesPendientes();
    // Drops the actions no modal window took.
    static void olvidaModales();

    // Saves a picture of the window under APP_TEST_OUTPUT_DIR-like `carpeta`.
    bool captura(const QString& fichero) const;

    void cierra();

private:
    void activa() const;
    QWidget* destino() const;  // where keys go: the focused control of the window
    QPointer<forms::FormBase> m_form;
};
