/*
 * Runs the user maintenance form: it looks a user up by code, edits the name, password and mail
 * settings, and shows the main menu as a tree in which each node is allowed or denied for one
 * company. BuscaUsuario is the hub: it loads the row, resets the password state and refreshes the
 * tree, so loading the form and choosing a code both end there. The user's data reaches the
 * Usuario table only through Grabar, while a click on the tree or on a restriction box writes at
 * once. A save needs a new password typed in NewPass and confirmed by claveNueva. Changing rights
 * needs the supervisor's session or password, which Autorizado decides for the whole form.
 */
#include "shell/fUserNew.h"

#include "db/Claves.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Registro.h"
#include "platform/mail/ClaveCorreo.h"
#include "platform/mail/Smtp.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Permisos.h"
#include "shell/Supervisor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr const char* kTitulo = "GESTION DE USUARIOS";
// Data kept in column 0 of each tree node: the image number (2 denied, anything else allowed), the
// raw menu caption and whether it is a separator.
constexpr int kRolImagen = Qt::UserRole;
constexpr int kRolCaption = Qt::UserRole + 1;
constexpr int kRolSeparador = Qt::UserRole + 2;

// Each name is both a control of the form and a column of Usuario, which lets BuscaUsuario and
// Grabar copy them in a loop. UseClaMail is left out because its value is not kept in the table.
const QStringList kCamposCorreo = {"UseCtaMail", "UseServerMail", "UseUseMail", "UsePort"};

// The session's shared handle, not a copy of its own; BuscaUsuario and CargaArbolPermisos test
// isOpen before they use it.
dao::Database& acceso() { return db::sesion().dbAcceso; }

// Null when there is no main window.
QMenuBar* menuPrincipal() {
    auto* mdi = forms::FormularioMdi::principal();
    return mdi ? mdi->barraMenu() : nullptr;
}

QIcon iconoImagen(int imagen) {
    return QApplication::style()->standardIcon(imagen == 2 ? QStyle::SP_DialogCancelButton
                                                           : QStyle::SP_DialogApplyButton);
}

// Number and icon are set together because ImagenNodo reads the number back to decide what the
// next click does.
void ponImagen(QTreeWidgetItem* n, int imagen) {
    n->setData(0, kRolImagen, imagen);
    n->setIcon(0, iconoImagen(imagen));
}

// A menu caption as the menu shows it: "&Archivos" is "Archivos", "&&" a single "&".
QString sinAceleradores(const QString& caption) {
    QString r;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // The ++i consumes the second ampersand too, so it cannot start another pair: "&&&Ver"
            // gives "&Ver". A lone ampersand adds nothing to the result.
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) r += caption[++i];
            continue;
        }
        r += caption[i];
    }
    return r;
}

// Hands the widget back so that the caller can chain a call on it, as the tooltips do.
QWidget* fila(const QString& etiqueta, QWidget* w, QGridLayout* g, int r) {
    g->addWidget(new QLabel(etiqueta), r, 0);
    g->addWidget(w, r, 1);
    return w;
}

}  // namespace

// Only builds the controls and wires their events; no data is read until formLoad. The names given
// to the controls matter, since the handlers find them by name and several are also column names.
fUserNew::fUserNew() : FormBase("fUserNew") {
    setCaption("Gestión de Usuarios");
    setVentanaTwips({9000, 10500, 300, 300}, {9600, 11400, 600, 600});
    setTituloProceso(kTitulo);

    auto* datos = new QGridLayout;
    fila("Usuario", forms::textBox("UseCod", 10), datos, 0);
    fila("Nombre", forms::textBox("UseNom", 50), datos, 1);

    auto* frame1 = forms::frame("Frame1");
    auto* g1 = new QGridLayout(frame1);
    fila("Clave anterior", forms::passwordBox("UsePass"), g1, 0);
    fila("Clave Nueva", forms::passwordBox("NewPass"), g1, 1);
    fila("Clave del Supervisor", forms::passwordBox("SupPass"), g1, 2);

    auto* frame2 = forms::frame("Frame2", "Definición del correo electrónico ");
    auto* g2 = new QGridLayout(frame2);
    fila("Cuenta de correo", forms::textBox("UseCtaMail", 70), g2, 0)
        ->setToolTip("Ejemplo: administracion@miempresa.es");
    fila("Clave de correo", forms::passwordBox("UseClaMail", 128), g2, 1);
    fila("Servidor correo saliente", forms::textBox("UseServerMail", 70), g2, 2)
        ->setToolTip("Ejemplo: smtp.miempresa.es");
    fila("Usuario de correo", forms::textBox("UseUseMail", 70), g2, 3);
    // The box takes any port for the test mail; the users table stores up to three digits.
    fila("Puerto salida (SMTP)", forms::textBox("UsePort", 5), g2, 4);
    g2->addWidget(forms::commandButton("cmnBLAT", "Enviar correo de prueba"), 5, 1);

    auto* permisos = forms::frame("frmPermisos", "Gestión permisos por empresas ");
    auto* vp = new QVBoxLayout(permisos);
    // The company's code and its name, each on a line of its own so that neither is cut.
    auto* empresas = new QGridLayout;
    empresas->addWidget(new QLabel("Empresa"), 0, 0);
    auto* cbCod = forms::comboBox("cbEmpCod");
    auto* cbNom = forms::comboBox("cbEmpNom");
    cbCod->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    empresas->addWidget(cbCod, 0, 1, Qt::AlignLeft);
    empresas->addWidget(cbNom, 1, 0, 1, 2);
    empresas->setColumnStretch(1, 1);
    vp->addLayout(empresas);
    vp->addWidget(forms::checkBox("ChkTotal", "Restricción Total Acceso a esta empresa"));
    vp->addWidget(
        forms::checkBox("ChkConta", "Restricción Acceso a Datos Contables de la empresa"));
    auto* arbol = forms::treeView("twPermisos");
    arbol->setHeaderHidden(true);
    vp->addWidget(arbol, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton("cmnOk", "&Aceptar"));
    botones->addWidget(forms::commandButton("cmnBorrar", "&Borrar"));
    botones->addWidget(forms::commandButton("cmnSalir", "&Salir"));

    auto* izquierda = new QVBoxLayout;
    izquierda->addLayout(datos);
    izquierda->addWidget(frame1);
    izquierda->addWidget(frame2);
    izquierda->addStretch();
    // The data column takes only what its boxes need; the rights get the rest.
    auto* columnaDatos = new QWidget;
    columnaDatos->setLayout(izquierda);
    izquierda->setContentsMargins(0, 0, 0, 0);
    columnaDatos->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addWidget(columnaDatos);
    cuerpo->addWidget(permisos, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(cuerpo, 1);
    v->addLayout(botones);
    setTexto("UsePort", "25");

    onKeyPress("UseCod", [this](forms::Evento& e) {
        if (e.esCaracter('?')) {
            e.descartar();
            // Emptied first so that a code left by an earlier query is not taken as this one's
            // choice. If nothing is chosen, the text already in the box is looked up.
            db::sesion().CodigoElegido.clear();
            ConsultaCodigo("UseCodKey", texto("UseCod"), QString(), "Usuario", true);
            if (!db::sesion().CodigoElegido.isEmpty())
                setTexto("UseCod", db::sesion().CodigoElegido);
            BuscaUsuario();
        } else if (e.esEnter()) {
            BuscaUsuario();
        }
    });
    onGotFocus("UsePass", [this] { setTexto("UsePass", QString()); });
    onLostFocus("UsePass", [this] { compruebaClaveActual(); });
    onGotFocus("NewPass", [this] {
        // For an existing user the current password comes first, unless the supervisor's authority
        // stands in for it. For a new user UsePass is disabled, so the test lets the focus
        // through.
        if (control<QWidget>("UsePass")->isEnabled() && !m_actualValidada && !Autorizado()) {
            foco("UsePass");
            return;
        }
        setTexto("NewPass", QString());
    });
    onKeyPress("NewPass", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        // Enter is handled twice for one password: the first time stores it, the second confirms
        // it, and only then does the key go on to its usual effect.
        claveNueva();
        if (!m_confirmada) e.detener();  // stays in the box for the next entry
    });
    ProtegeConSupervisor(this, [this] {
        // The flag has to be set before the call, because actualizaPermisos reads it through
        // Autorizado.
        m_supervisorValidado = true;
        actualizaPermisos();
    });
    onClick("cmnOk", [this] { Grabar(); });
    onClick("cmnBorrar", [this] { Borrar(); });
    onClick("cmnSalir", [this] { descargar(); });
    onClick("cmnBLAT", [this] { EnviaCorreoPrueba(); });
    onClick("ChkTotal", [this] { restriccionTotal(); });
    onClick("ChkConta", [this] { restriccionContable(); });
    connect(arbol, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { ClicNodo(n); });
    // The two combos hold the same companies in the same order, so an index is valid in both. The
    // activated signal comes only from the user's choice, not from setCurrentIndex, so the two
    // handlers do not call each other.
    connect(cbCod, &QComboBox::activated, this, [this, cbNom](int i) {
        cbNom->setCurrentIndex(i);
        CargaArbolPermisos();
    });
    connect(cbNom, &QComboBox::activated, this, [this, cbCod](int i) {
        cbCod->setCurrentIndex(i);
        CargaArbolPermisos();
    });
    onKeyPress("cbEmpCod", [this](forms::Evento& e) {
        if (e.esEnter()) CargaArbolPermisos();
    });
}

void fUserNew::formLoad() {
    // The companies go first: BuscaUsuario ends by loading the tree, which takes its company from
    // this combo.
    CargaComboEmpresas();
    setTexto("UseCod", db::sesion().UsuarioActual);
    BuscaUsuario();
}

// Rights are written click by click, but AplicaPermisosMenu is called once, when the form closes.
void fUserNew::formUnload(bool&) { AplicaPermisosMenu(); }

bool fUserNew::Autorizado() const {
    return EsSupervisor(db::sesion().UsuarioActual) || m_supervisorValidado;
}

// Nothing recomputes this by itself: it must be called again after any change of m_existe or of
// the supervisor's validation.
void fUserNew::actualizaPermisos() {
    habilita("frmPermisos", m_existe && Autorizado());
}

bool fUserNew::pideSupervisor() {
    if (Autorizado()) return true;
    vb::MsgBox("Para cambiar los permisos teclee antes la clave del supervisor.",
               vb::vbExclamation);
    // SupPass is disabled while the user being edited is the supervisor, and then the focus stays
    // where it is.
    if (control<QWidget>("SupPass")->isEnabled()) foco("SupPass");
    return false;
}

void fUserNew::CargaComboEmpresas() {
    auto* cod = control<QComboBox>("cbEmpCod");
    auto* nom = control<QComboBox>("cbEmpNom");
    cod->clear();
    nom->clear();
    const db::Sesion& s = db::sesion();
    if (!s.dbEmpresas.isOpen()) return;
    try {
        dao::Recordset rs = s.dbEmpresas.openTable("Empresas");
        rs.setIndex("EmpCodKey");
        // Stays at -1 when the company in use is not in the table, and no selection is then
        // forced. The search does not stop at a match, so the last matching row wins.
        int actual = -1;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const QString c = rs["EmpCod"].toString().trimmed();
            const QString ano = rs["EmpAno"].toString();
            // EmpresaArbol takes this text apart again, so the bracket must stay as the separator.
            // Code PRUEBA with year 2024 becomes "PRUEBA", six spaces and "[2024]".
            cod->addItem(c.leftJustified(12, ' ') + "[" + ano + "]");
            nom->addItem(rs["EmpNom"].toString() + " [" + ano + "]");
            if (c.toUpper() == s.EmpresaActual.trimmed().toUpper()) actual = cod->count() - 1;
        }
        if (actual >= 0) {
            cod->setCurrentIndex(actual);
            nom->setCurrentIndex(actual);
        }
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
    }
}

QString fUserNew::EmpresaArbol() const {
    // The code is whatever precedes the first bracket, without its padding: "PRUEBA      [2024]"
    // gives "PRUEBA". A text with no bracket is taken whole.
    const QString t = texto("cbEmpCod");
    return t.section('[', 0, 0).trimmed();
}

// Leaves UseCod alone, so that a code not found stays in the box as the code of the user to be
// created; Borrar empties it separately.
void fUserNew::limpia() {
    for (const char* c : {"UseNom", "UsePass", "NewPass", "SupPass", "UseCtaMail", "UseClaMail",
                          "UseServerMail", "UseUseMail"})
        setTexto(c, QString());
    setTexto("UsePort", "25");
    m_primeraClave.clear();
    m_confirmada = false;
}

void fUserNew::BuscaUsuario() {
    const QString codigo = texto("UseCod").trimmed();
    if (codigo.isEmpty() || !acceso().isOpen()) return;
    habilita("cmnOk", true);
    // The password state belongs to one user: without this reset, a confirmation or a validated
    // password would carry over to the next code looked up.
    m_primeraClave.clear();
    m_confirmada = false;
    m_actualValidada = false;
    setTexto("NewPass", QString());
    try {
        dao::Recordset rs = acceso().openTable("Usuario");
        rs.setIndex("UseCodKey");
        rs.seek("=", codigo);
        m_existe = !rs.noMatch();
        if (m_existe) {
            // The code as stored replaces the one typed, and the calls below that read the box use
            // it.
            setTexto("UseCod", rs["UseCod"].toString());
            for (const QString& c : QStringList{"UseNom"} + kCamposCorreo)
                if (!rs[c].isNull()) setTexto(c, rs[c].toString());
            // The mail password comes from the mail module by user code, not from the row just
            // read; Grabar leaves that column blank.
            setTexto("UseClaMail", mail::leeClaveCorreo(rs["UseCod"].toString()));
            m_claveActual = rs["UsePass"].toString();
        } else {
            limpia();
            m_claveActual.clear();
        }
        setTexto("UsePass", QString());
        // With no stored row there is no current password to ask for, and this disabled box is
        // what lets NewPass take the focus for a new user.
        habilita("UsePass", m_existe);
        habilita("cmnBorrar", m_existe);
        habilita("SupPass", !EsSupervisor(codigo));
        // The accounting box shows the edited user's setting in the company in use.
        auto* conta = control<QCheckBox>("ChkConta");
        // Inverted because the box marks a restriction, while the function tells whether access is
        // allowed.
        conta->setChecked(!AccesoContableDe(acceso(), texto("UseCod"), db::sesion().EmpresaActual));
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
    }
    actualizaPermisos();
    CargaArbolPermisos();
}

void fUserNew::compruebaClaveActual() {
    const QString t = texto("UsePass");
    // An empty box is no attempt: passing through it neither beeps nor withdraws a validation
    // already obtained.
    if (t.isEmpty() || !m_existe) return;
    if (ClaveCorrecta(t, m_claveActual)) {
        m_actualValidada = true;
        return;
    }
    m_actualValidada = false;
    setTexto("UsePass", QString());
    QApplication::beep();
    QPointer<fUserNew> yo(this);
    // The focus is still moving to another control here, so the return to UsePass waits for the
    // event loop. By then the form may be closed or destroyed, hence the guarded pointer and the
    // visibility test.
    QTimer::singleShot(0, this, [yo] {
        if (yo && yo->isVisible()) yo->foco("UsePass");
    });
}

// Takes the entries of NewPass one at a time. The first is kept in m_primeraClave and later ones
// are compared with it; a mismatch empties the box but keeps the first entry, so typing "uno",
// "dos", "uno" ends confirmed. Only BuscaUsuario and limpia forget that first entry.
void fUserNew::claveNueva() {
    const QString t = texto("NewPass");
    if (t.isEmpty()) return;
    if (m_primeraClave.isEmpty()) {
        m_primeraClave = t;
        m_confirmada = false;
        setTexto("NewPass", QString());
        vb::MsgBox("Teclee de nuevo la clave para confirmarla");
    } else if (t != m_primeraClave) {
        m_confirmada = false;
        setTexto("NewPass", QString());
    } else {
        m_confirmada = true;
    }
}

void fUserNew::Grabar() {
    const QString codigo = texto("UseCod").trimmed();
    // Three ways to be allowed a password: the user is new, the current password was given, or the
    // supervisor's authority applies.
    const bool puedeCambiarClave = !m_existe || m_actualValidada || Autorizado();
    // A password is needed on each save, even to change just the name or the mail settings,
    // because UsePass is rewritten with the rest of the row.
    if (codigo.isEmpty() || texto("NewPass").isEmpty() || !m_confirmada || !puedeCambiarClave) {
        if (control<QWidget>("UsePass")->isEnabled() && !m_actualValidada && !Autorizado())
            foco("UsePass");
        else
            foco("NewPass");
        return;
    }
    bool puertoOk = false;
    const int puerto = texto("UsePort").trimmed().toInt(&puertoOk);
    // An empty port is accepted, and has to be tested apart because toInt fails on it. Otherwise
    // 25 and 999 pass, while 0, 1000 and "abc" are refused.
    if (!texto("UsePort").trimmed().isEmpty() && (!puertoOk || puerto < 1 || puerto > 999)) {
        vb::MsgBox("El puerto de salida (SMTP) no es válido.", vb::vbExclamation);
        foco("UsePort");
        return;
    }
    try {
        // Joins the user's row and the denials inherited from the creator: commit is reached only
        // when both have been written, so no new user is left without those denials.
        dao::Transaction t(acceso());
        dao::Recordset rs = acceso().openTable("Usuario");
        rs.setIndex("UseCodKey");
        rs.seek("=", codigo);
        // This search, not m_existe, decides between adding and editing, since another workstation
        // may have created or deleted the user after the lookup.
        const bool nuevo = rs.noMatch();
        if (nuevo) {
            rs.addNew();
            rs["UseEmp"] = QString();
            rs["UseEst"] = QString();
        } else {
            rs.edit();
        }
        rs["UseCod"] = codigo;
        rs["UseNom"] = texto("UseNom");
        rs["UsePass"] = db::CifraClaveUsuario(texto("NewPass"));
        for (const QString& c : kCamposCorreo) rs[c] = texto(c).trimmed();
        rs["UseClaMail"] = QString();  // the mail password stays on this workstation
        rs.update();
        // After adding a row the recordset is not left standing on it, so it is sought again
        // before reading. m_claveActual then holds the new stored password, against which later
        // entries in UsePass are checked.
        rs.seek("=", codigo);
        m_claveActual = rs["UsePass"].toString();
        // Nobody hands out more rights than he has himself.
        const QString creador = db::sesion().UsuarioActual.trimmed();
        if (nuevo && !EsSupervisor(creador)) HeredaDenegaciones(acceso(), creador, codigo);
        t.commit();
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
        return;
    }
    // Done after the commit and outside the transaction: a failure here only warns, and the user
    // stays saved.
    if (!mail::guardaClaveCorreo(codigo, texto("UseClaMail")))
        vb::MsgBox("No se ha podido guardar la clave de correo en este puesto.",
                   vb::vbExclamation);
    m_existe = true;
    m_actualValidada = true;
    // A second save needs a new lookup, as BuscaUsuario is what enables the button again.
    habilita("cmnOk", false);
    habilita("UsePass", true);
    habilita("cmnBorrar", true);
    actualizaPermisos();
}

void fUserNew::Borrar() {
    const QString codigo = texto("UseCod").trimmed();
    if (codigo.isEmpty()) return;
    // Two accounts are refused before any question is asked: the supervisor's and the one signed
    // on, the latter compared without regard to case.
    if (EsSupervisor(codigo)) {
        vb::MsgBox("El ususario VUDEDU no puede ser borrado");
        return;
    }
    if (codigo.toUpper() == db::sesion().UsuarioActual.trimmed().toUpper()) {
        vb::MsgBox("El ususario activo no puede ser borrado");
        return;
    }
    // The second button, No, is the default, so a stray Enter deletes nothing.
    if (vb::MsgBox("¿Desea borrar el usuario " + codigo + " con todos sus permisos?",
                   vb::vbYesNo + vb::vbQuestion + vb::vbDefaultButton2) != vb::vbYes)
        return;
    try {
        BorraUsuario(acceso(), codigo);
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
        return;
    }
    setTexto("UseCod", QString());
    limpia();
    m_existe = false;
    actualizaPermisos();
    foco("UseCod");
}

// Uses what the boxes hold at this moment, saved or not, so settings can be tried before Grabar.
// The account is both sender and recipient, and an empty port means 25.
void fUserNew::EnviaCorreoPrueba() {
    const QString cuenta = texto("UseCtaMail").trimmed();
    const QString servidor = texto("UseServerMail").trimmed();
    const QString puerto = texto("UsePort").trimmed();
    mail::Servidor s;
    s.nombre = servidor;
    s.puerto = puerto.isEmpty() ? 25 : puerto.toInt();
    s.usuario = texto("UseUseMail").trimmed();
    s.clave = texto("UseClaMail");
    s.segundosLimite = 30;
    mail::Mensaje m;
    m.de = cuenta;
    m.para = {cuenta};
    m.asunto = "Prueba de Correo";
    m.cuerpo = "Prueba de Correo. Enviado por " + cuenta + " Usando SMPT: " + servidor +
               " por el puerto: " + puerto;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const mail::ResultadoEnvio r = mail::enviaSmtp(s, m);
    // The override cursor is a stack, so this must match the call above, and it comes before the
    // message boxes so that they show the normal pointer.
    QApplication::restoreOverrideCursor();
    if (r.ok)
        vb::MsgBox("Compruebe en su programa de Correo que ha recibido un mensaje prueba.");
    else
        vb::MsgBox(r.error, vb::vbExclamation);
}

int fUserNew::ImagenNodo(const QTreeWidgetItem* nodo) {
    const int i = nodo->data(0, kRolImagen).toInt();
    return i == 2 ? 2 : 1;  // an empty image counts as allowed
}

void fUserNew::CargaArbolPermisos() {
    auto* arbol = control<QTreeWidget>("twPermisos");
    arbol->clear();
    const QString codigo = texto("UseCod").trimmed();
    QStringList denegados;
    if (!codigo.isEmpty() && acceso().isOpen()) {
        try {
            denegados = CaptionsDenegados(acceso(), codigo, EmpresaArbol());
        } catch (const dao::DaoError& e) {
            db::MuestraErrorDao(e);
        }
    }
    // An element of depth d hangs from entry d-2, and a submenu of depth d is stored in entry d-1.
    // With submenu A at depth 1, A is entry 0 and an element of depth 2 becomes its child; a
    // following submenu C at depth 1 cuts the list to one entry and takes A's place.
    QList<QTreeWidgetItem*> padres;  // the submenu node of each depth
    for (const ElementoMenu& e : RecorreMenu(menuPrincipal())) {
        const bool separador = e.tipo == ElementoMenu::Tipo::Separador;
        auto* n = new QTreeWidgetItem;
        n->setText(0, e.texto.isEmpty() ? QStringLiteral("--------------------")
                                        : sinAceleradores(e.texto));
        // The raw caption, accelerators included, is what denials are compared with and stored
        // under; the text shown has lost them and would not match.
        n->setData(0, kRolCaption, e.texto);
        n->setData(0, kRolSeparador, separador);
        ponImagen(n, !separador && denegados.contains(e.texto, Qt::CaseInsensitive) ? 2 : 1);
        // Drops the submenus deeper than this element and fills new places with null; an element
        // whose parent place is null goes to the top level.
        padres.resize(e.profundidad);
        if (e.profundidad == 1 || !padres.value(e.profundidad - 2))
            arbol->addTopLevelItem(n);
        else
            padres[e.profundidad - 2]->addChild(n);
        if (e.tipo == ElementoMenu::Tipo::Submenu) padres[e.profundidad - 1] = n;
    }
    arbol->expandAll();
}

void fUserNew::ClicNodo(QTreeWidgetItem* nodo) {
    if (!nodo || nodo->data(0, kRolSeparador).toBool()) return;
    const QString caption = nodo->data(0, kRolCaption).toString();
    if (caption.isEmpty() || !pideSupervisor()) return;
    // A click inverts the state shown: an allowed node gets a denial, a denied one has it
    // withdrawn.
    const bool deniega = ImagenNodo(nodo) == 1;
    QString formulario;
    // The node does not carry the form's name, so it is taken from the first menu element with the
    // same caption; it stays empty if none matches.
    for (const ElementoMenu& e : RecorreMenu(menuPrincipal()))
        if (e.texto == caption) {
            formulario = e.nombre;
            break;
        }
    try {
        // Written before any icon changes, so that after a failure the tree still shows the state
        // it had.
        GrabaAutorizacion(acceso(), texto("UseCod"), EmpresaArbol(), caption, formulario, deniega);
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
        return;
    }
    // Every node showing that caption follows: the right binds the caption.
    auto* arbol = control<QTreeWidget>("twPermisos");
    for (QTreeWidgetItemIterator it(arbol); *it; ++it)
        if ((*it)->data(0, kRolCaption).toString() == caption) ponImagen(*it, deniega ? 2 : 1);
}

void fUserNew::restriccionTotal() {
    auto* caja = control<QCheckBox>("ChkTotal");
    if (!pideSupervisor()) {
        // The click has already flipped the box, so flipping it again restores what it showed
        // before.
        caja->setChecked(!caja->isChecked());
        return;
    }
    try {
        RestriccionTotal(acceso(), texto("UseCod"), db::sesion().EmpresaActual, menuPrincipal(),
                         caja->isChecked());
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
    }
    // The restriction is applied over the whole menu, so the tree is read again instead of
    // adjusting single nodes.
    CargaArbolPermisos();
}

void fUserNew::restriccionContable() {
    auto* caja = control<QCheckBox>("ChkConta");
    if (!pideSupervisor()) {
        caja->setChecked(!caja->isChecked());
        return;
    }
    try {
        // Applies to the company in use, the same one BuscaUsuario reads to tick this box, and not
        // to the one chosen above the tree.
        RestriccionContable(acceso(), texto("UseCod"), db::sesion().EmpresaActual,
                            caja->isChecked());
    } catch (const dao::DaoError& e) {
        db::MuestraErrorDao(e);
    }
}

void registraGestionUsuarios() {
    // Registers only a way to create the form: each call of the factory builds a new one, with
    // none of the state of an earlier one.
    forms::registraFormulario("fUserNew", [] { return new fUserNew; });
}

}  // namespace shell
