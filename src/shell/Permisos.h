#pragma once
// Menu rights per user and company, kept in the users database (Acceso.mdb):
//   - Autoriza: one row per denied menu caption (user in upper case, company, caption with its
//     "&"); every menu item showing a denied caption is disabled;
//   - Permiso: one row per user and company; PerOtr says whether the user may see the
//     company's accounting data.
// The rights tree of the users window and the total restriction walk the real menu of the
// principal window (RecorreMenu).

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenuBar;

namespace dao {
class Database;
}

namespace shell {

// Text recorded for a separator line of the menu.
inline constexpr const char* kTextoSeparador = "---------------";

struct ElementoMenu {
    enum class Tipo { Separador, Submenu, Orden };
    QString texto;          // the caption, "&" included; kTextoSeparador for separators
    Tipo tipo = Tipo::Orden;
    QString nombre;         // the menu object's name ("ArcMaeCli")
    int profundidad = 1;    // 1 for the items of the menu bar
    int posicion = 0;       // within its own menu, from 0
    int elementos = 0;      // for a submenu: how many items it holds
    QAction* accion = nullptr;
};

// Every item of a menu bar, depth first in menu order: the menu bar's items, then each
// submenu's items one level deeper right after the submenu itself.
QList<ElementoMenu> RecorreMenu(const QMenuBar* barra);

// The captions denied to `usuario` in `empresa`.
QStringList CaptionsDenegados(const dao::Database& acceso, const QString& usuario,
                              const QString& empresa);

// Disables every item of the menu bar whose caption is denied (it never enables anything) and
// returns the user's accounting access in the company (PerOtr), adding the Permiso row with
// every flag true when it is missing.
bool AplicaPermisos(QMenuBar* barra, const dao::Database& acceso, const QString& usuario,
                    const QString& empresa);

// The rights of the signed-on user applied to the principal window; sets AccesoContable.
void AplicaPermisosMenu();

// The user's Permiso row for the company (added with every flag true when missing), and its
// accounting flag PerOtr.
bool AccesoContableDe(const dao::Database& acceso, const QString& usuario, const QString& empresa);

// Denies (or allows again) one caption to a user in a company. `formulario` is the menu
// item's name, kept for information.
void GrabaAutorizacion(const dao::Database& acceso, const QString& usuario,
                       const QString& empresa, const QString& caption,
                       const QString& formulario, bool deniega);

// Total restriction: every caption of the menu bar denied to the user in the company (one row
// per caption; separators get none), or every denial lifted.
void RestriccionTotal(const dao::Database& acceso, const QString& usuario,
                      const QString& empresa, const QMenuBar* barra, bool restringe);

// The accounting restriction: PerOtr false when restricted.
void RestriccionContable(const dao::Database& acceso, const QString& usuario,
                         const QString& empresa, bool restringe);

// A new user created by someone other than the supervisor starts with no more rights than his
// creator: the creator's denied captions and Permiso rows, in every company, are copied to him.
// Runs inside the caller's transaction when there is one.
void HeredaDenegaciones(const dao::Database& acceso, const QString& creador,
                        const QString& nuevo);

// Deletes a user with every rights row of his (and his mail password on this workstation).
void BorraUsuario(const dao::Database& acceso, const QString& usuario);

}  // namespace shell
