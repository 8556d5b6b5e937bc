#pragma once
// The about box: the company and user in use, the program and data folders, editing of
// VornSoft.ini, the users list for the service sign-on and the update exit when nobody else is
// working.

#include "platform/forms/FormBase.h"

#include <functional>

namespace shell {

inline constexpr const char* kMsgReiniciarIni =
    "Si ha modificado el fichero VornSoft.ini debe salir del programa y volver a entrar.";
inline constexpr const char* kMsgDescargarActualizacion =
    "¿Desea descargar la actualización del programa de Ziruduv Erazedari?";
inline constexpr const char* kTituloDescargarActualizacion =
    "¡¡¡ Actualizar programa de Ziruduv Erazedari !!!";
inline constexpr const char* kMsgTodosFuera =
    "Para actualizar el programa TODOS los ususarios deben SALIR de Ziruduv Erazedari.";

class fAcerca : public forms::FormBase {
    Q_OBJECT
public:
    fAcerca();

    // Texts "<name> está trabajando en empresa: <company>" of every other user marked active,
    // each shown as it is found.
    QStringList ListaUsuariosActivos();

    // The users list of the service sign-on goes to the report viewer; the reports library
    // sets how. Unset, the button says the list is not available.
    static void setListadoUsuarios(std::function<void()> f);

protected:
    void formLoad() override;

private:
    void modificaIni();
    void listarUsuarios();
    void actualizar();
};

}  // namespace shell
