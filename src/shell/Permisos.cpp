/*
 * Turns the rows of Autoriza and Permiso into the state of a live menu, and writes those rows for
 * the users window. One recursive walk flattens the menu bar into a list that serves both
 * directions: applying rights looks up each caption of the list among the denied ones, and the
 * total restriction stores each caption as a row. Captions are therefore the link between menu and
 * database, so a reworded menu item no longer matches the rows stored for it. Accounting access
 * takes a separate path through the PerOtr flag of Permiso.
 */
#include "shell/Permisos.h"

#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/mail/ClaveCorreo.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace shell {

namespace {

// The flag columns of Permiso. The list both fills a newly added row and names the columns copied
// to a new user, so a flag missing here would be left out of both.
constexpr const char* kFlagsPermiso[] = {"PerCli", "PerPro", "PerArt", "PerAlm", "PerPed", "PerFac",
                                         "PerLis", "PerAux", "PerUtl", "PerTab", "PerOtr"};

// Appends to `r` in place, a submenu before its own items. Separators use up a position too: an
// item, a separator and an item get 0, 1 and 2.
void recorre(const QList<QAction*>& acciones, int profundidad, QList<ElementoMenu>& r) {
    int pos = 0;
    for (QAction* a : acciones) {
        ElementoMenu e;
        e.profundidad = profundidad;
        e.posicion = pos++;
        e.accion = a;
        if (a->isSeparator()) {
            e.tipo = ElementoMenu::Tipo::Separador;
            e.texto = kTextoSeparador;
            r << e;
            continue;
        }
        e.texto = a->text();
        if (QMenu* m = a->menu()) {
            e.tipo = ElementoMenu::Tipo::Submenu;
            // The menu's own object name wins; the name of the action that opens it is only the
            // fallback.
            e.nombre = m->objectName().isEmpty() ? a->objectName() : m->objectName();
            e.elementos = int(m->actions().size());
            r << e;
            recorre(m->actions(), profundidad + 1, r);
        } else {
            e.nombre = a->objectName();
            r << e;
        }
    }
}

// Key form of the user in Autoriza: " ana " becomes "ANA". Statements on Permiso and Usuario take
// the code as the caller passes it.
QString codigoAutoriza(const QString& usuario) { return usuario.trimmed().toUpper(); }

}  // namespace

QList<ElementoMenu> RecorreMenu(const QMenuBar* barra) {
    QList<ElementoMenu> r;
    if (barra) recorre(barra->actions(), 1, r);
    return r;
}

QStringList CaptionsDenegados(const dao::Database& acceso, const QString& usuario,
                              const QString& empresa) {
    QStringList r;
    dao::Recordset q = acceso.openRecordset(
        "SELECT Caption FROM Autoriza WHERE UseCod = ? AND EmpCod = ?",
        {codigoAutoriza(usuario), empresa}, dao::RecordsetType::Snapshot);
    for (; !q.eof(); q.moveNext()) r << q.value(0).toString();
    return r;
}

// May write although it reads like a query: when the seek on user and company finds nothing, the
// row is added and the answer is true.
bool AccesoContableDe(const dao::Database& acceso, const QString& usuario, const QString& empresa) {
    dao::Recordset rs = acceso.openTable("Permiso");
    rs.setIndex("PerCodKey");
    rs.seek("=", usuario, empresa);
    if (!rs.noMatch()) return rs["PerOtr"].toBool();
    rs.addNew();
    rs["PerCod"] = usuario;
    rs["PerEmp"] = empresa;
    for (const char* f : kFlagsPermiso) rs[f] = true;
    rs.update();
    return true;
}

bool AplicaPermisos(QMenuBar* barra, const dao::Database& acceso, const QString& usuario,
                    const QString& empresa) {
    QSet<QString> denegados;
    // Both sides are lowered, so case does not matter, but the "&" does: a row "&Clientes" matches
    // "&CLIENTES" and not "Clientes".
    for (const QString& c : CaptionsDenegados(acceso, usuario, empresa)) denegados << c.toLower();
    for (const ElementoMenu& e : RecorreMenu(barra))
        if (e.tipo != ElementoMenu::Tipo::Separador && denegados.contains(e.texto.toLower()))
            e.accion->setEnabled(false);
    return AccesoContableDe(acceso, usuario, empresa);
}

void AplicaPermisosMenu() {
    db::Sesion& s = db::sesion();
    // With the users database closed, the menu and AccesoContable stay as they were.
    if (!s.dbAcceso.isOpen()) return;
    auto* mdi = forms::FormularioMdi::principal();
    try {
        s.AccesoContable =
            AplicaPermisos(mdi ? mdi->barraMenu() : nullptr, s.dbAcceso, s.UsuarioActual,
                           s.EmpresaActual);
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
    }
}

void GrabaAutorizacion(const dao::Database& acceso, const QString& usuario,
                       const QString& empresa, const QString& caption,
                       const QString& formulario, bool deniega) {
    if (caption.isEmpty() || caption == QLatin1String(kTextoSeparador)) return;
    // Deleting first keeps one row per caption when a denial is repeated; the transaction commits
    // the delete and the new row together.
    dao::Transaction t(acceso);
    acceso.execute("DELETE FROM Autoriza WHERE UseCod = ? AND EmpCod = ? AND Caption = ?",
                   {codigoAutoriza(usuario), empresa, caption});
    if (deniega) {
        dao::Recordset rs = acceso.openTable("Autoriza");
        rs.addNew();
        rs["UseCod"] = codigoAutoriza(usuario);
        rs["EmpCod"] = empresa;
        rs["Caption"] = caption;
        // The item's name is kept for information only; the field holds 20 characters.
        const QString nombre = formulario.left(20);
        rs["Formulario"] = nombre.isEmpty() ? QVariant() : QVariant(nombre);
        rs["Permiso"] = true;
        rs.update();
    }
    t.commit();
}

// `barra` must be the real menu when restricting: a null one gives an empty walk, and the user
// would end with no denials at all.
void RestriccionTotal(const dao::Database& acceso, const QString& usuario,
                      const QString& empresa, const QMenuBar* barra, bool restringe) {
    dao::Transaction t(acceso);
    acceso.execute("DELETE FROM Autoriza WHERE UseCod = ? AND EmpCod = ?",
                   {codigoAutoriza(usuario), empresa});
    if (restringe) {
        dao::Recordset rs = acceso.openTable("Autoriza");
        // Captions already written, lowered as in `AplicaPermisos`: one row disables every item
        // with that caption, and it keeps the name of the first one met.
        QSet<QString> hechos;
        for (const ElementoMenu& e : RecorreMenu(barra)) {
            if (e.tipo == ElementoMenu::Tipo::Separador || e.texto.isEmpty() || e.texto == "-")
                continue;
            if (hechos.contains(e.texto.toLower())) continue;  // a caption met again
            hechos << e.texto.toLower();
            rs.addNew();
            rs["UseCod"] = codigoAutoriza(usuario);
            rs["EmpCod"] = empresa;
            rs["Caption"] = e.texto;
            const QString nombre = e.nombre.left(20);
            rs["Formulario"] = nombre.isEmpty() ? QVariant() : QVariant(nombre);
            rs["Permiso"] = true;
            rs.update();
        }
    }
    t.commit();
}

void RestriccionContable(const dao::Database& acceso, const QString& usuario,
                         const QString& empresa, bool restringe) {
    // The UPDATE below changes only an existing row, so the call is made for its side effect and
    // its result is dropped.
    AccesoContableDe(acceso, usuario, empresa);  // the row exists from here on
    acceso.execute("UPDATE Permiso SET PerOtr = ? WHERE PerCod = ? AND PerEmp = ?",
                   {!restringe, usuario, empresa});
}

void HeredaDenegaciones(const dao::Database& acceso, const QString& creador,
                        const QString& nuevo) {
    // Clears what the new code already had before copying. The two users must differ, since
    // otherwise this would delete the rows about to be copied.
    acceso.execute("DELETE FROM Autoriza WHERE UseCod = ?", {codigoAutoriza(nuevo)});
    acceso.execute("INSERT INTO Autoriza (UseCod, EmpCod, Caption, Formulario, Permiso) "
                   "SELECT ?, EmpCod, Caption, Formulario, Permiso FROM Autoriza WHERE UseCod = ?",
                   {codigoAutoriza(nuevo), codigoAutoriza(creador)});
    QStringList flags;
    for (const char* f : kFlagsPermiso) flags << QString::fromLatin1(f);
    // The same text serves the INSERT and the SELECT, which keeps each flag in its own column.
    const QString lista = flags.join(", ");
    acceso.execute("DELETE FROM Permiso WHERE PerCod = ?", {nuevo});
    acceso.execute("INSERT INTO Permiso (PerCod, PerEmp, " + lista + ") SELECT ?, PerEmp, " +
                       lista + " FROM Permiso WHERE PerCod = ?",
                   {nuevo, creador});
}

void BorraUsuario(const dao::Database& acceso, const QString& usuario) {
    dao::Transaction t(acceso);
    acceso.execute("DELETE FROM Autoriza WHERE UseCod = ?", {codigoAutoriza(usuario)});
    acceso.execute("DELETE FROM Permiso WHERE PerCod = ?", {usuario});
    acceso.execute("DELETE FROM Usuario WHERE UseCod = ?", {usuario});
    t.commit();
    // Comes after the commit, so a database error thrown above leaves the mail password untouched.
    mail::guardaClaveCorreo(usuario, QString());
}

}  // namespace shell
