/*
 * Builds the about window, fills it from the open session and runs its three actions: opening the
 * ini file, listing users and updating the program. The constructor lays out the controls and
 * binds the buttons; formLoad then fills the boxes and decides whether the users button shows. The
 * update first asks ListaUsuariosActivos who else is marked active and goes on only when that list
 * is empty and the user confirms. It ends in fMenu, which releases the session and then launches
 * the update.
 */
#include "shell/fAcerca.h"

#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/os/Paths.h"
#include "platform/vb/MsgBox.h"
#include "shell/Configuracion.h"
#include "shell/UtilidadesShell.h"
#include "shell/fMenu.h"
#include "shell/fPresen.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {
// Empty until setListadoUsuarios is called; listarUsuarios tests it before calling, because
// calling an empty std::function throws.
std::function<void()> g_listadoUsuarios;
}

void fAcerca::setListadoUsuarios(std::function<void()> f) { g_listadoUsuarios = std::move(f); }

fAcerca::fAcerca() : forms::FormBase("fAcerca") {
    setCaption(QStringLiteral("Ziruduv Erazedari Vorn Soft  WINDOWS"));
    setVentanaTwips({6690, 15015, 2000, 200}, {7995, 16650, 2000, 200});

    auto* titulo = forms::label("lblTitulo", QStringLiteral("Ziruduv Erazedari"));
    QFont f = titulo->font();
    f.setPointSize(f.pointSize() + 10);
    f.setBold(true);
    titulo->setFont(f);

    auto* datos = new QGridLayout;
    auto* empresa = forms::textBox("Empresa");
    auto* usuario = forms::textBox("Usuario");
    empresa->setReadOnly(true);
    usuario->setReadOnly(true);
    datos->addWidget(forms::label("lblEmpresa", QStringLiteral("Empresa")), 0, 0);
    datos->addWidget(empresa, 0, 1);
    datos->addWidget(forms::label("lblUsuario", QStringLiteral("Usuario")), 1, 0);
    datos->addWidget(usuario, 1, 1);
    datos->addWidget(forms::label("lblPath", QStringLiteral("Carpeta programa")), 2, 0);
    datos->addWidget(forms::label("sPath"), 2, 1);
    datos->addWidget(forms::label("lblWork", QStringLiteral("Carpeta de trabajo")), 3, 0);
    datos->addWidget(forms::label("sWork"), 3, 1);
    datos->setColumnStretch(1, 1);

    auto* botones = new QHBoxLayout;
    botones->addWidget(forms::commandButton("cmdModificaIni", QStringLiteral("Modficar")));
    auto* listar = forms::commandButton("CmnListUsers", QStringLiteral("Listar Users"));
    // Hidden from the start, so the button appears only if formLoad finds the conditions for it.
    listar->setVisible(false);
    botones->addWidget(listar);
    botones->addWidget(forms::commandButton("cmnActTelvar", QStringLiteral("Actualizar Programa")));
    botones->addStretch(1);
    botones->addWidget(forms::commandButton("cmnOK", QStringLiteral("Aceptar")));
    botones->addWidget(forms::commandButton("cmnSalir", QStringLiteral("Salir")));

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(titulo);
    lay->addLayout(datos);
    lay->addStretch(1);
    lay->addLayout(botones);
    setBotonPorDefecto("cmnOK");

    onClick("cmdModificaIni", [this] { modificaIni(); });
    onClick("CmnListUsers", [this] { listarUsuarios(); });
    onClick("cmnActTelvar", [this] { actualizar(); });
    onClick("cmnOK", [this] { descargar(); });
    onClick("cmnSalir", [this] { descargar(); });
}

void fAcerca::formLoad() {
    db::Sesion& s = db::sesion();
    setTexto("Empresa", s.NombreEmpresa);
    QString nombre;
    // The index must be set before seek, which searches by the current index. A closed recordset,
    // no match or a DaoError leaves the name blank and the window still opens.
    if (s.rsUsuario.isOpen()) {
        try {
            s.rsUsuario.setIndex("UseCodKey");
            s.rsUsuario.seek("=", s.UsuarioActual);
            if (!s.rsUsuario.noMatch()) nombre = s.rsUsuario["UseNom"].toString();
        } catch (const dao::DaoError&) {
        }
    }
    setTexto("Usuario", nombre);
    setTexto("sPath", s.CarpetaPrograma);
    setTexto("sWork", s.CarpetaDatos);
    const bool supervisor =
        s.UsuarioActual.trimmed().compare(QLatin1String(kCuentaSupervisor), Qt::CaseInsensitive) ==
        0;
    // Both conditions are needed: the supervisor account, compared without outer blanks or letter
    // case, and service access in this session.
    muestra("CmnListUsers", supervisor && s.AccesoServicio);
}

void fAcerca::modificaIni() {
    // The restart reminder follows each time, whether or not the file was changed.
    AbreDocumento(os::rutaIniVorn(), this);
    vb::MsgBox(kMsgReiniciarIni, vb::vbInformation);
}

void fAcerca::listarUsuarios() {
    if (g_listadoUsuarios)
        g_listadoUsuarios();
    else
        vb::MsgBox(QStringLiteral("El listado de usuarios no está disponible en esta instalación."),
                   vb::vbInformation);
}

QStringList fAcerca::ListaUsuariosActivos() {
    const db::Sesion& s = db::sesion();
    QStringList textos;
    if (!s.dbAcceso.isOpen()) return textos;
    dao::Recordset rs = s.dbAcceso.openRecordset(
        QStringLiteral("SELECT UseCod, UseNom, UseEmp, UseEst FROM Usuario"));
    for (; !rs.eof(); rs.moveNext()) {
        // The current user's own row is skipped, otherwise this session would itself block the
        // update. Of the others only state "A" counts.
        if (rs["UseCod"].toString() == s.UsuarioActual) continue;
        if (rs["UseEst"].toString() != QLatin1String("A")) continue;
        const QString t = rs["UseNom"].toString() + QStringLiteral(" está trabajando en empresa: ") +
                          rs["UseEmp"].toString();
        vb::MsgBox(t, vb::vbInformation);
        textos << t;
    }
    return textos;
}

void fAcerca::actualizar() {
    const QStringList activos = ListaUsuariosActivos();
    // One active user is enough to stop. The message quotes just the last text, since each one has
    // already been shown in its own box; last() needs the list not to be empty.
    if (!activos.isEmpty()) {
        vb::MsgBox(QStringLiteral("¡¡¡ ATENCION. Existen otros usuarios con el programa abierto. !!!") +
                       "\r\r" + activos.last() + '\r' +
                       QStringLiteral("Para continuar con este proceso deben estar todos fuera del "
                                      "programa."),
                   vb::vbExclamation);
        return;
    }
    // The second button, No, is the default, so a stray Enter does not start the update.
    if (vb::MsgBox(kMsgDescargarActualizacion,
                   vb::vbYesNo | vb::vbExclamation | vb::vbDefaultButton2,
                   kTituloDescargarActualizacion) != vb::vbYes)
        return;
    vb::MsgBox(kMsgTodosFuera, vb::vbExclamation);
    fMenu* menu = fMenu::instancia();
    if (!menu) return;
    // The session is released before the launch, because the next call ends the program. Without a
    // menu window nothing is released or launched.
    menu->liberaSesion();
    menu->LanzaActualizacionYTermina();
}

}  // namespace shell
