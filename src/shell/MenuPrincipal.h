#pragma once
// The menu of the principal window as one data table: every entry with its caption path,
// option code, process title, registry group and target window. fMenu builds its menu bar from
// these tables and dispatches every click through the entry's row, so the menu, the rights
// tree and the tests all read the same data.

#include <QString>
#include <QStringList>

#include <array>
#include <span>

namespace shell {

// Registry group of an option code: exclusive processes run alone in the company; invoicing
// processes exclude each other.
enum class Grupo { Ninguno, Exclusivo, Facturacion };

// What a click does beyond the common shape (register, show the window, clear the status).
enum class AccionMenu {
    Ventana,               // common shape
    Empresas,              // withdraws the user's processes ("BORRAR"), company file modal
    Agenda,                // sets "PAGENDA" without registering and opens the agenda
    Salir,                 // the confirmed exit
    FacturaISP,            // sets the reverse-charge flag before showing the window
    GestionDocumental,     // only in a company that keeps its documents
    AdaptacionIva,         // refused in a closed year before registering
    DesbloquearRegistros,  // releases the company recordsets
    DesbloquearProcesos,   // enables the document entries again, then the rights
    ControlRemoto,         // starts the remote-support tool
    Acerca,                // about box as a child window
};

struct MenuBarra {
    const char* nombre;   // menu object name ("Arc")
    const char* titulo;   // caption with its mnemonic ("&Archivos")
};

struct Submenu {
    const char* menu;
    const char* nombre;                 // menu object name ("ArcMae")
    std::array<const char*, 2> ruta;    // captions from the menu bar down to this submenu
};

struct EntradaMenu {
    const char* menu;                   // menu bar item it belongs to ("Arc")
    const char* nombre;                 // menu object name ("ArcMaeCli"), used by the rights
    std::array<const char*, 3> ruta;    // captions of the submenus and of the item itself
    const char* opcion;                 // option code for ProgramaActivo; "" leaves it as it was
    bool opcionTrasRegistro;            // the code is set only after the registry admits it
    const char* proceso;                // process title handed to the registry
    bool registra;                      // false: the registry is not called
    Grupo grupo;
    const char* ventana;                // form name in the form registry; "" for none
    bool modal;
    AccionMenu accion;

    QString titulo() const;             // the item's own caption (last of the path)
    QStringList rutaCompleta() const;   // menu caption, submenu captions, item caption
};

std::span<const MenuBarra> menusPrincipales();
std::span<const Submenu> submenusPrincipales();
std::span<const EntradaMenu> entradasMenu();
// Names of items and submenus that a separator line follows in their menu.
std::span<const char* const> separadoresMenu();

const EntradaMenu* buscaEntradaMenu(const QString& nombre);
bool separadorTras(const QString& nombre);

// The entries that the document editors disable while they stay open behind another window,
// which "Desbloquear Procesos" enables again (the menus Ped and FAC are enabled with them).
std::span<const char* const> entradasDesbloqueoProcesos();

}  // namespace shell
