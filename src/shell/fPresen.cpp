#include "shell/fPresen.h"

#include "db/Claves.h"
#include "db/Compartidas.h"
#include "db/Esquema.h"
#include "db/Sesion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Configuracion.h"
#include "shell/Utilidades.h"
#include "shell/Version.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

namespace {

QString rutaDatos(const QString& fichero) { return db::sesion().CarpetaDatos + '/' + fichero; }

dao::Database abreAcceso(bool exclusiva, const QString& conexion) {
    return dao::Database::open(rutaDatos("Acceso.mdb"),
                               {.exclusive = exclusiva, .readOnly = false, .connect = conexion});
}

bool esSupervisor(const QString& codigo) {
    return codigo.trimmed().compare(QLatin1String(kCuentaSupervisor), Qt::CaseInsensitive) == 0;
}

// Errors of the sign-on's load that skip their step: file not found and the password ones.
bool seSalta(int numero) {
    return numero == dao::err::FileNotFound || numero == dao::err::WrongPassword ||
           numero == dao::err::PasswordChangeRefused;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void EstableceFormatoFecha() {
    // Nothing is switched on the workstation: there is nothing to restore at the end.
    db::sesion().FormatoFechaOriginal = QStringLiteral("dd/MM/yy");
}

void RestauraFormatoFecha() {}

dao::Database RenuevaClaveAcceso() {
    const db::Sesion& s = db::sesion();
    // A file that takes the access password needs nothing: the handle that found it so is
    // handed back. Only a file refusing it is taken alone to have its password changed.
    try {
        return abreAcceso(false, db::ConexionAcceso());
    } catch (const dao::DaoError& e) {
        if (e.number() != dao::err::WrongPassword) return {};
    }
    try {
        dao::Database d = abreAcceso(true, db::ConexionEmpresa());
        d.newPassword(s.ClaveBaseEmpresa, s.ClaveAcceso);
        d.close();
    } catch (const dao::DaoError&) {
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

fPresen::fPresen() : forms::DialogBase("fPresen") {
    setCaption(QStringLiteral("Ziruduv Erazedari"));
    setVentanaTwips({8385, 12975, 0, 0}, {9555, 15885, 0, 0});
    setTeclasComunes(false);  // the sign-on moves the focus by its own rules
    construye();
}

fPresen::~fPresen() = default;

void fPresen::construye() {
    auto* titulo = forms::label("lblTitulo", QStringLiteral("Ziruduv Erazedari Windows 10"));
    QFont f = titulo->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    titulo->setFont(f);

    m_rejilla = new QTableWidget(0, 4);
    m_rejilla->setObjectName("dbgUse");
    m_rejilla->setHorizontalHeaderLabels(
        {QStringLiteral("Usuario"), QStringLiteral("Nombre"), QStringLiteral("Empresa"),
         QStringLiteral("Estado")});
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->verticalHeader()->setVisible(false);
    m_rejilla->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_rejilla->setTabKeyNavigation(false);

    auto* etiquetaClave = forms::label("lblContrasena", QStringLiteral("Contraseña"));
    auto* clave = forms::passwordBox("txtPas", 10);
    auto* ok = forms::commandButton("cmdOk", QStringLiteral("Aceptar"));
    auto* btnSalir = forms::commandButton("cmdCancel", QStringLiteral("Salir"));
    ok->setAutoDefault(false);
    btnSalir->setAutoDefault(false);
    auto* version = forms::label("lblVersion", QStringLiteral("Versión ") + versionPrograma());
    auto* so = forms::label("lblVerSO", DescribeVersionWindows());

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(titulo);
    lay->addWidget(m_rejilla, 1);
    auto* fila = new QHBoxLayout;
    fila->addWidget(etiquetaClave);
    fila->addWidget(clave);
    fila->addStretch(1);
    fila->addWidget(ok);
    fila->addWidget(btnSalir);
    lay->addLayout(fila);
    auto* pie = new QHBoxLayout;
    pie->addWidget(version);
    pie->addStretch(1);
    pie->addWidget(so);
    lay->addLayout(pie);
    setTabOrder(m_rejilla, clave);
    setTabOrder(clave, ok);
    setTabOrder(ok, btnSalir);
    setBotonPorDefecto("cmdOk");

    connect(m_rejilla, &QTableWidget::cellClicked, this, [this](int fila, int) { eligeFila(fila); });
    onGotFocus("txtPas", [this] { passwordRecibeFoco(); });
    onClick("cmdOk", [this] { aceptar(); });
    onClick("cmdCancel", [this] { salir(); });
}

bool fPresen::Carga() {
    // The form sits at the top left corner of the screen.
    if (QScreen* pantalla = QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().topLeft());
    if (!LocalizaCarpetaDatos(this) || !CompruebaCarpetaDatos(this)) return false;
    // A folder that cannot be written fails deep inside the first database opened; what cannot
    // be written is named here instead.
    if (const QString sinEscritura = SinEscrituraEnDatos(db::sesion().CarpetaDatos);
        !sinEscritura.isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgSinEscritura).arg(sinEscritura), vb::vbCritical);
        return false;
    }
    db::LeeClavesInstalacion();
    // The handle that found the access password becomes the users table's: closed and opened
    // again, the file's last handle would fold its log into it for nothing.
    const dao::Database comprobada = RenuevaClaveAcceso();
    // The database layer's locks end with the process that held them: no leftover lock file
    // has to be cleared before opening the users database.
    try {
        abreBasesUsuarios(comprobada);
        cargaRejilla();
        return true;
    } catch (const dao::DaoError& e) {
        vb::MsgBox(e.description(), vb::vbCritical);
        cierraBases();
        return false;
    }
}

void fPresen::abreBasesUsuarios(const dao::Database& comprobada) {
    db::Sesion& s = db::sesion();
    const QString conexion = db::ConexionAcceso();
    auto paso = [](auto&& f) {
        try {
            f();
        } catch (const dao::DaoError& e) {
            if (!seSalta(e.number())) throw;
        }
    };
    const QString acceso = rutaDatos("Acceso.mdb");
    const QString postal = rutaDatos("Postal.mdb");
    paso([&] {
        s.dbAcceso = comprobada.isOpen() ? comprobada : dao::Database::open(acceso, {.connect = conexion});
        s.rsUsuario = s.dbAcceso.openTable("Usuario");
    });
    // The rights' and denials' tables are only held open (other workstations see them in use):
    // they go on the users table's handle, which nothing else of the session opens the file
    // for. Without it each takes its own.
    auto deAcceso = [&] {
        return s.dbAcceso.isOpen() ? s.dbAcceso : dao::Database::open(acceso, {.connect = conexion});
    };
    paso([&] {
        s.dbAccesoPermiso = deAcceso();
        s.rsPermiso = s.dbAccesoPermiso.openTable("Permiso");
    });
    paso([&] {
        s.dbAccesoAutoriza = deAcceso();
        try {
            s.rsAutoriza = s.dbAccesoAutoriza.openTable("Autoriza");
        } catch (const dao::DaoError& e) {
            if (e.number() != dao::err::ObjectNotFound && e.number() != dao::err::ItemNotFound)
                throw;
            // A users database of an older installation: the table is created once; a second
            // failure is reported like any other.
            db::CreaTablasAcceso(QStringLiteral("dbAutoriza"));
            s.rsAutoriza = s.dbAccesoAutoriza.openTable("Autoriza");
        }
    });
    // The postal database is only looked up (no transaction is ever taken on it): its three
    // tables share one handle.
    paso([&] {
        s.dbPostal = dao::Database::open(postal);
        s.rsPostal = s.dbPostal.openTable("Postal");
        s.dbPostal2 = s.dbPostal;
        s.rsEntidades = s.dbPostal2.openTable("Entidades");
        s.dbPostal3 = s.dbPostal;
        s.rsIBANEX = s.dbPostal3.openTable("IBANEX");
    });
    if (!s.rsUsuario.isOpen())
        throw dao::DaoError(dao::err::ObjectNotSet,
                            QStringLiteral("No se ha podido abrir la base de datos de usuarios."));
}

void fPresen::cargaRejilla() {
    const db::Sesion& s = db::sesion();
    const QString actual = usuarioDeRejilla();
    m_rejilla->setRowCount(0);
    dao::Recordset rs = s.dbAcceso.openRecordset(
        QStringLiteral("SELECT UseCod, UseNom, UseEmp, UseEst FROM Usuario"));
    int fila = 0;
    for (; !rs.eof(); rs.moveNext()) {
        m_rejilla->insertRow(fila);
        for (int c = 0; c < 4; ++c)
            m_rejilla->setItem(fila, c, new QTableWidgetItem(rs.field(c).toString()));
        if (!actual.isEmpty() && rs.field(0).toString() == actual) m_rejilla->selectRow(fila);
        ++fila;
    }
    m_rejilla->resizeColumnToContents(0);
    if (m_rejilla->currentRow() < 0 && fila > 0) m_rejilla->selectRow(0);
}

QString fPresen::usuarioDeRejilla() const {
    const int fila = m_rejilla->currentRow();
    if (fila < 0) return {};
    const QTableWidgetItem* it = m_rejilla->item(fila, 0);
    return it ? it->text() : QString();
}

void fPresen::eligeFila(int fila) {
    if (fila < 0 || fila >= m_rejilla->rowCount()) return;
    m_rejilla->selectRow(fila);
    foco("txtPas");
}

void fPresen::formKeyDown(forms::Evento& e) {
    if (e.nombre == QLatin1String("dbgUse")) {
        if (e.esEnter()) {
            e.descartar();
            if (m_rejilla->currentRow() >= 0) eligeFila(m_rejilla->currentRow());
        } else if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            salir();
        }
    } else if (e.nombre == QLatin1String("txtPas")) {
        if (e.esEnter() || e.tecla == Qt::Key_Down) {
            e.descartar();
            validaTeclaClave();
        }
    }
}

void fPresen::passwordRecibeFoco() {
    setTexto("txtPas", QString());
    const QString codigo = usuarioDeRejilla();
    if (!codigo.isEmpty()) SeleccionaUsuario(codigo);
}

bool fPresen::SeleccionaUsuario(const QString& codigo) {
    db::Sesion& s = db::sesion();
    m_usuario.clear();
    dao::Recordset& rs = s.rsUsuario;
    rs.setIndex("UseCodKey");
    rs.seek("=", codigo);
    if (rs.noMatch()) {
        vb::MsgBox(kMsgUsuarioSuprimido, vb::vbExclamation);
        return false;
    }
    if (rs["UseEst"].toString() == QLatin1String("A")) {
        if (vb::MsgBox(kMsgUsuarioActivo, vb::vbYesNo | vb::vbQuestion) != vb::vbYes) {
            m_rejilla->setFocus();
            return false;
        }
        rs.edit();
        rs["UseEst"] = QStringLiteral(" ");
        rs.update();
        cargaRejilla();
        m_rejilla->setFocus();
    }
    const QString empresa = rs["UseEmp"].toString();
    if (!empresa.trimmed().isEmpty()) s.EmpresaActual = empresa;
    m_usuario = rs["UseCod"].toString();
    return true;
}

bool fPresen::ClaveAceptada(const QString& texto) const {
    if (m_usuario.isEmpty()) return false;
    dao::Recordset& rs = db::sesion().rsUsuario;
    rs.setIndex("UseCodKey");
    rs.seek("=", m_usuario);
    if (rs.noMatch()) return false;
    if (esSupervisor(m_usuario) && EsClaveServicio(texto)) return true;
    return db::CompruebaClaveUsuario(texto, rs["UsePass"].toString());
}

bool fPresen::cuentaFallo() {
    if (++m_fallos < kMaximoIntentos) return false;
    vb::MsgBox(kMsgDemasiadosIntentos, vb::vbCritical);
    salir();
    return true;
}

void fPresen::validaTeclaClave() {
    if (ClaveAceptada(texto("txtPas"))) {
        foco("cmdOk");
        return;
    }
    setTexto("txtPas", QString());
    if (!cuentaFallo()) foco("txtPas");
}

void fPresen::aceptar() {
    db::Sesion& s = db::sesion();
    EstableceFormatoFecha();
    const QString clave = texto("txtPas");
    if (!ClaveAceptada(clave)) {
        const bool habiaUsuario = !m_usuario.isEmpty();
        if (!habiaUsuario || !cuentaFallo()) foco("txtPas");
        return;
    }
    dao::Recordset& rs = s.rsUsuario;  // positioned on the user by ClaveAceptada
    s.UsuarioActual = rs["UseCod"].toString();
    s.AccesoServicio = esSupervisor(m_usuario) && EsClaveServicio(clave);
    s.EmpresaActual = rs["UseEmp"].toString().trimmed();
    if (s.EmpresaActual.isEmpty()) s.EmpresaActual = QLatin1String(kEmpresaPorDefecto);
    rs.setIndex("UseCodKey");
    rs.seek("=", s.UsuarioActual);
    if (!rs.noMatch()) {
        rs.edit();
        rs["UseEst"] = QStringLiteral("A");
        rs.update();
    }
    OK = -1;
    setResultado(-1);
    descargar();
}

void fPresen::salir() {
    if (m_saliendo) return;
    m_saliendo = true;
    cierraBases();
    RestauraFormatoFecha();
    OK = 0;
    setResultado(0);
    descargar();
}

void fPresen::formUnload(bool&) {
    // Closing the window other than by "Aceptar" leaves the program like "Salir".
    if (OK != -1 && !m_saliendo) {
        m_saliendo = true;
        cierraBases();
        RestauraFormatoFecha();
    }
}

void fPresen::cierraBases() { db::CierraBasesCompartidas(); }

}  // namespace shell
