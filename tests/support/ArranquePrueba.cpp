/*
 * Gives a test its own data folder, starts the shell on it and signs a user in, so that the test
 * begins at the main menu. The constructor redirects the root folder, instala() fills it, and
 * firmaCon() has to come before arranca(), because the sign-in is answered by a callback while the
 * start is still running. The last two methods open the databases directly to read what the
 * program left.
 */
#include "support/ArranquePrueba.h"

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Instalacion.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/os/Paths.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/fAgenda.h"
#include "shell/fMenu.h"
#include "shell/fPresen.h"
#include "support/FormDriver.h"

#include <QTableWidget>

ArranquePrueba::ArranquePrueba() {
    qputenv(os::kVariableRaiz, m_raiz.path().toUtf8());
    db::reiniciaSesion();
    shell::fMenu::setAlTerminar([this](int codigo) { m_codigoFin = codigo; });
}

ArranquePrueba::~ArranquePrueba() {
    // The callback holds this object, so it is removed before the menu is deleted and cannot write
    // to a dying one.
    shell::fMenu::setAlTerminar({});
    if (shell::fMenu* m = shell::fMenu::instancia()) delete m;
    db::reiniciaSesion();
}

bool ArranquePrueba::instala() {
    db::OpcionesInstalacion op;
    op.carpeta = carpetaDatos();
    op.claveSupervisor = claveSupervisor;
    op.claveBase = QStringLiteral("BaseClave1");
    op.claveAcceso = QStringLiteral("AccesoClave1");
    const db::ResultadoInstalacion r = db::InstalaCarpetaDatos(op);
    m_error = r.error;
    // Forgets what the installation left in the session, so that the start reads everything from
    // the folder.
    db::reiniciaSesion();
    return r.ok;
}

bool ArranquePrueba::eligeUsuario(shell::fPresen* presen, const QString& usuario) {
    auto* rejilla = presen->findChild<QTableWidget*>(QStringLiteral("dbgUse"));
    if (!rejilla) return false;
    for (int f = 0; f < rejilla->rowCount(); ++f) {
        if (rejilla->item(f, 0) && rejilla->item(f, 0)->text() == usuario) {
            rejilla->setCurrentCell(f, 0);
            rejilla->selectRow(f);
            return true;
        }
    }
    return false;
}

void ArranquePrueba::firmaCon(const QString& usuario, const QString& clave) {
    FormDriver::cuandoAbraModal([usuario, clave](FormDriver& d) {
        auto* presen = qobject_cast<shell::fPresen*>(d.form());
        // If another modal window opens first, nothing is typed into it.
        if (!presen) return;
        eligeUsuario(presen, usuario);
        d.escribe(QStringLiteral("txtPas"), clave);
        d.clic(QStringLiteral("cmdOk"));
    });
}

shell::fMenu* ArranquePrueba::arrancaComoSupervisor() {
    if (!instala()) return nullptr;
    firmaCon(QStringLiteral("VUDEDU"), claveSupervisor);
    return arranca();
}

void ArranquePrueba::registraShell() {
    shell::registraFormulariosShell();
    shell::instalaComportamientoFormularios();
    shell::registraVentanasConsulta();
    shell::registraAgenda();
    shell::instalaRegistroProcesos();
}

// Returns the running menu, or null if the start fails; the exit code is saved before the menu is
// deleted. A menu still alive at the end is deleted by the destructor.
shell::fMenu* ArranquePrueba::arranca() {
    auto* menu = new shell::fMenu;
    if (!menu->Arranca()) {
        m_codigoSalida = menu->codigoSalida();
        delete menu;
        return nullptr;
    }
    return menu;
}

QString ArranquePrueba::campoUsuario(const QString& usuario, const QString& campo) const {
    // The keys must be read before ConexionAcceso() is used, since instala() has reset the
    // session.
    db::LeeClavesInstalacion();
    dao::Database d = dao::Database::open(carpetaDatos() + QStringLiteral("/Acceso.mdb"),
                                          {.connect = db::ConexionAcceso()});
    dao::Recordset rs = d.openRecordset(
        QStringLiteral("SELECT %1 FROM Usuario WHERE UseCod = ?").arg(campo), {usuario});
    // A marker text, so that a missing user is not taken for an empty field.
    return rs.eof() ? QStringLiteral("<sin usuario>") : rs.field(0).toString();
}

int ArranquePrueba::filasLisErr(const QString& usuario, const QString& empresa) const {
    dao::Database d = dao::Database::open(
        carpetaDatos() + '/' + empresa + QStringLiteral("/gesvornw.mdb"),
        {.connect = db::ConexionEmpresa()});
    dao::Recordset rs =
        d.openRecordset(QStringLiteral("SELECT LisUsu FROM LisErr WHERE LisUsu = ?"), {usuario});
    int n = 0;
    for (; !rs.eof(); rs.moveNext()) ++n;
    return n;
}
