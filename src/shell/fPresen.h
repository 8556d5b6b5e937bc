#pragma once
// The sign-on window: finds the data folder, opens the users and postal databases, lists the
// users, unblocks a user left active, checks the password and hands back the signed-on user and
// the company to open. Shown modally by the principal window's start-up; its result is OK.
//
// One rule decides a password, for Enter in the password box and for "Aceptar" alike: the
// user's own password, or, for the supervisor account only, the installation's service
// password. After kMaximoIntentos refused passwords the program ends.

#include "platform/db/Database.h"
#include "platform/forms/FormBase.h"

class QTableWidget;

namespace shell {

inline constexpr int kMaximoIntentos = 5;
inline constexpr const char* kCuentaSupervisor = "VUDEDU";
inline constexpr const char* kEmpresaPorDefecto = "PRUEBA";

inline constexpr const char* kMsgUsuarioSuprimido = "Este usuario ha sido suprimido.";
inline constexpr const char* kMsgUsuarioActivo = "Usuario Activo. ¿Desea desbloquearle? ";
inline constexpr const char* kMsgDemasiadosIntentos =
    "Se ha superado el número de intentos permitidos. El programa se cerrará.";

class fPresen : public forms::DialogBase {
    Q_OBJECT
public:
    fPresen();
    ~fPresen() override;

    // -1 once the sign-on is accepted; anything else means the user left.
    int OK = 0;

    // The load: size, data folder, users and postal databases, the users grid. False when the
    // program must end (the reason has been shown).
    bool Carga();

    // Positions on a user and takes the user's last company; false when none is selected.
    bool SeleccionaUsuario(const QString& codigo);
    // The user code of the grid's current row ("" when none).
    QString usuarioDeRejilla() const;
    QString usuarioSeleccionado() const { return m_usuario; }

    // The sign-on rule for `texto` against the selected user.
    bool ClaveAceptada(const QString& texto) const;

    int intentosFallidos() const { return m_fallos; }

protected:
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void construye();
    // `comprobada`, when open, is a handle of the users database taken with its password.
    void abreBasesUsuarios(const dao::Database& comprobada);
    void cargaRejilla();
    void eligeFila(int fila);
    void passwordRecibeFoco();
    void validaTeclaClave();
    void aceptar();
    void salir();
    bool cuentaFallo();
    void cierraBases();

    QTableWidget* m_rejilla = nullptr;
    QString m_usuario;
    int m_fallos = 0;
    bool m_saliendo = false;
};

// Short-date format of the workstation: the program never changes it (it writes and reads
// "dd/MM/yy" itself), so these only record that nothing is to be restored.
void EstableceFormatoFecha();
void RestauraFormatoFecha();

// Renews the users database's password when it still has its former one (the company
// databases' password); silent on every failure. When the file already takes the access
// password, the handle opened with it is returned (otherwise none).
dao::Database RenuevaClaveAcceso();

}  // namespace shell
