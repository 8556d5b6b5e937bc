#pragma once
// The form registry: every library registers its windows by name at start-up, and any window
// (or the menu) opens another by name without linking the library that holds it.
//     forms::registraFormulario("FClien", [] { return new FClien; });
//     forms::abreFormulario("FClien");          // non-modal, inside the principal window
//     forms::abreFormulario("FClien", true);    // modal; returns when it closes
// A menu entry whose window is not registered is disabled (existeFormulario).

#include <QString>
#include <QStringList>

#include <functional>

namespace forms {

class FormBase;

using FabricaFormulario = std::function<FormBase*()>;

// Registers (or replaces) the factory of a window. Names are compared without regard to case.
void registraFormulario(const QString& nombre, FabricaFormulario fabrica);
bool existeFormulario(const QString& nombre);
QStringList formulariosRegistrados();
void olvidaFormulario(const QString& nombre);

// A new instance of the window, not shown yet (nullptr when the name is not registered).
FormBase* creaFormulario(const QString& nombre);

// Opens the window. A non-modal window that is already open is brought to the front instead
// of opening a second one. False when the name is not registered, or when a modal opening
// finds the window already open non-modally (the caller tells the user).
bool abreFormulario(const QString& nombre, bool modal = false);
// The same, handing the new instance to `alCrear` before it is shown (not called when an open
// window only comes to the front, nor when nothing opens).
bool abreFormulario(const QString& nombre, bool modal,
                    const std::function<void(FormBase*)>& alCrear);

// The open instance of a window (nullptr when it is not open).
FormBase* formularioAbierto(const QString& nombre);

}  // namespace forms
