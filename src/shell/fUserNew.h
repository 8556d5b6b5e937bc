#pragma once
// "Gestión de Usuarios": users, their passwords and outgoing-mail settings, a test mail, and
// the menu rights of each user per company on a tree that mirrors the principal window's menu.
//
// Passwords are stored as salted hashes. Changing an existing user's password needs his
// current password, or the supervisor (signed on as the supervisor, or his password typed in
// SupPass). Rights (tree, total restriction, accounting restriction) always need the
// supervisor, so nobody lifts his own denials. The mail password is kept on this workstation
// only (see mail::guardaClaveCorreo), never in the users table and never shown.

#include "platform/forms/FormBase.h"

class QTreeWidgetItem;

namespace shell {

class fUserNew : public forms::FormBase {
    Q_OBJECT
public:
    fUserNew();

    // What the controls do, callable by name from the handlers and the tests.
    void BuscaUsuario();          // Enter in UseCod: loads the user whose code is typed
    void Grabar();                // cmnOk
    void Borrar();                // cmnBorrar
    void EnviaCorreoPrueba();     // cmnBLAT
    void ClicNodo(QTreeWidgetItem* nodo);
    void CargaArbolPermisos();
    void CargaComboEmpresas();

    // The company the tree shows (the text of cbEmpCod up to its "[").
    QString EmpresaArbol() const;
    // True while the supervisor's authority holds in this window.
    bool Autorizado() const;

    // Image of a node: 1 allowed, 2 denied.
    static int ImagenNodo(const QTreeWidgetItem* nodo);

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;

private:
    void claveNueva();
    void compruebaClaveActual();
    void restriccionTotal();
    void restriccionContable();
    void actualizaPermisos();
    void limpia();
    bool pideSupervisor();

    QString m_claveActual;       // the edited user's stored hash
    bool m_existe = false;
    bool m_actualValidada = false;
    bool m_supervisorValidado = false;
    QString m_primeraClave;      // first entry of the new password
    bool m_confirmada = false;
};

// Registers fUserNew in the form registry (start-up).
void registraGestionUsuarios();

}  // namespace shell
