#include "shell/fMenu.h"

#include "db/Apertura.h"
#include "db/Compartidas.h"
#include "db/Esquema.h"
#include "db/Ganchos.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "platform/os/Process.h"
#include "platform/vb/MsgBox.h"
#include "shell/Configuracion.h"
#include "shell/Permisos.h"
#include "shell/RegistroProcesos.h"
#include "shell/fAgenda.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"
#include "shell/Version.h"
#include "shell/fAcerca.h"
#include "shell/fPresen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <memory>

namespace shell {

namespace {

QPointer<fMenu> g_instancia;
std::function<void(int)> g_alTerminar;

const char* kPropEntrada = "_entradaMenu";
const char* kPropSinVentana = "_sinVentana";
const QColor kCianClaro(192, 255, 255);
// Outer size of the principal window in layout modes 1 and 2 (twips).
// Both fit a 1366 x 768 screen less a 40-pixel task bar (1366 x 728 pixels).
constexpr forms::VentanaTwips kVentanaModo1{10920, 15450, 0, 0};
constexpr forms::VentanaTwips kVentanaModo2{10920, 20490, 0, 0};

QString mensajeErrorDao(const dao::DaoError& e) {
    return QStringLiteral("Número de error: ") + QString::number(e.number()) + '\r' +
           e.description();
}

// How a step of the start-up's opening ended.
enum class FinPaso { Hecho, Exclusiva };

// The start-up's error policy for one step of the opening: the password and access errors and
// a missing current row skip the step; a database held exclusively elsewhere asks the caller
// to run the opening once more; a missing FacturaE table is created and the step retried; any
// other error is shown with Retry (run the step again, a few times at most) and Cancel (end the
// program).
FinPaso pasoArranque(const std::function<void()>& paso, bool pasoFacturaE = false) {
    constexpr int kReintentos = 3;
    bool creada = false;
    for (int intento = 0;; ++intento) {
        try {
            paso();
            return FinPaso::Hecho;
        } catch (const dao::DaoError& e) {
            switch (e.number()) {
            case dao::err::WrongPassword:
            case dao::err::PasswordChangeRefused:
            case dao::err::PathFileAccess:
            case dao::err::NoCurrentRecord:
                return FinPaso::Hecho;
            case dao::err::HeldExclusively:
                return FinPaso::Exclusiva;
            case dao::err::ObjectNotFound:
            case dao::err::ItemNotFound:
                if (pasoFacturaE && !creada) {
                    creada = true;
                    db::CopiaTablaFacturaE();
                    continue;
                }
                break;
            default:
                break;
            }
            if (vb::MsgBox(mensajeErrorDao(e), vb::vbRetryCancel | vb::vbCritical) == vb::vbRetry &&
                intento < kReintentos)
                continue;
            throw db::FinDelPrograma(e.description());
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

fMenu::fMenu() : forms::FormularioMdi("fMenu") {
    g_instancia = this;
    construye();
    instalaGanchos();
}

fMenu::~fMenu() {
    if (m_comprobador) m_comprobador->cancela();
    // Child windows unload first, while this window and the session hooks are still whole.
    cierraHijas();
    db::ganchos() = db::GanchosApertura();
}

fMenu* fMenu::instancia() { return g_instancia.data(); }

void fMenu::setAlTerminar(std::function<void(int)> f) { g_alTerminar = std::move(f); }

void fMenu::construye() {
    setCaption(QStringLiteral("Ziruduv Erazedari Vorn Soft S.L.  ") +
               QStringLiteral("WINDOWS 10  Versión ") + versionPrograma());
    // Both layouts are known to every build; the running mode picks one.
    setVentanaTwips(kVentanaModo1, kVentanaModo2);
    construyeBarras();
    construyeMenu();
    m_comprobador = new ComprobadorActualizacion(this);
    connect(m_comprobador, &ComprobadorActualizacion::terminado, this,
            &fMenu::resultadoActualizacion);
}

void fMenu::construyeBarras() {
    m_barra = forms::toolBar("Toolbar1");
    m_barra->setMovable(false);
    QStyle* estilo = style();
    m_barra->agregaBoton("Ayuda", QStringLiteral("Ayuda"),
                         estilo->standardIcon(QStyle::SP_DialogHelpButton));
    m_barra->agregaSeparador();
    m_barra->agregaBoton("Conta", QStringLiteral("Contabilidad VORN SOFT"),
                         estilo->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_barra->agregaBoton("ControlRed", QStringLiteral("Control de RED"),
                         estilo->standardIcon(QStyle::SP_DriveNetIcon));
    m_barra->agregaBoton("Carpeta", QStringLiteral("Accede a la carpeta de la empresa actual"),
                         estilo->standardIcon(QStyle::SP_DirOpenIcon));
    m_barra->agregaSeparador();
    m_barra->agregaBoton("Salir", QStringLiteral("Salir del Programa"));
    m_barra->agregaSeparador();

    m_empresa = forms::commandButton("Empresa", QString());
    m_empresa->setEnabled(false);
    m_empresa->setFont(QFont(QStringLiteral("Tahoma"), 9));
    m_empresa->setMinimumWidth(320);
    m_empresa->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; }")
                                 .arg(kCianClaro.name()));
    m_barra->addWidget(m_empresa);
    m_barra->addSeparator();
    m_web = forms::commandButton("WEB", QStringLiteral("Actualizar Programa"));
    m_web->setEnabled(false);
    m_web->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }")
                             .arg(kCianClaro.name()));
    m_barra->addWidget(m_web);
    m_escape = forms::textBox("Escape");
    m_escape->setFrame(false);
    m_escape->setFixedWidth(forms::twipsAPixeles(75));
    m_escape->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // It only takes the focus so that Esc reaches the principal window: read-only, it shows
    // no caret and takes no text.
    m_escape->setReadOnly(true);
    m_barra->addWidget(m_escape);
    agregaBarraSuperior(m_barra);

    m_mensaje = forms::statusBar("Mensaje", 2);
    m_mensaje->setPanel(1, QStringLiteral("Mensaje: "));
    m_mensaje->setSizeGripEnabled(false);
    m_estado = forms::statusBar("StatusBarMenu", 6);
    const QStringList paneles = {QStringLiteral("Empresa:"), QStringLiteral("MAYÚS"),
                                 QStringLiteral("NÚM"), QStringLiteral("Programa"),
                                 QStringLiteral("Fecha: "), QStringLiteral("Hora: ")};
    for (int i = 0; i < paneles.size(); ++i) m_estado->setPanel(i + 1, paneles[i]);
    // The company's code and name need room; the message takes what is left.
    m_estado->panel(2)->setMinimumWidth(320);
    m_mensaje->panel(2)->setMinimumWidth(600);
    m_estado->setPanel(5, QStringLiteral("Fecha: ") +
                              QDate::currentDate().toString(QStringLiteral("dd/MM/yy")));
    agregaBarraInferior(m_mensaje);
    agregaBarraInferior(m_estado);

    onClick("Toolbar1", [this](forms::Evento& e) { pulsaBoton(e.valor.toString()); });
    onClick("WEB", [this] { SalidaActualizacion(); });
}

void fMenu::construyeMenu() {
    QHash<QString, QMenu*> menus;  // by object name: menu bar items and submenus
    QHash<QString, QMenu*> porRuta;
    for (const MenuBarra& m : menusPrincipales()) {
        QMenu* menu = barraMenu()->addMenu(QString::fromUtf8(m.titulo));
        menu->setObjectName(QString::fromLatin1(m.nombre) + QStringLiteral("Menu"));
        menu->menuAction()->setObjectName(QString::fromLatin1(m.nombre));
        menus.insert(m.nombre, menu);
        connect(menu, &QMenu::aboutToShow, this, &fMenu::refrescaDisponibles);
    }
    auto submenu = [&](const EntradaMenu& e, int nivel) -> QMenu* {
        QMenu* padre = menus.value(e.menu);
        QString ruta = e.menu;
        for (int i = 0; i < nivel; ++i) {
            ruta += '>' + QString::fromUtf8(e.ruta[i]);
            if (QMenu* ya = porRuta.value(ruta)) {
                padre = ya;
                continue;
            }
            QString nombre;
            for (const Submenu& s : submenusPrincipales()) {
                int n = 0;
                while (n < 2 && s.ruta[n]) ++n;
                if (qstrcmp(s.menu, e.menu) != 0 || n != i + 1) continue;
                bool igual = true;
                for (int k = 0; k <= i; ++k) igual = igual && qstrcmp(s.ruta[k], e.ruta[k]) == 0;
                if (igual) nombre = s.nombre;
            }
            QMenu* sub = padre->addMenu(QString::fromUtf8(e.ruta[i]));
            sub->menuAction()->setObjectName(nombre);
            sub->installEventFilter(this);
            porRuta.insert(ruta, sub);
            if (separadorTras(nombre)) padre->addSeparator();
            padre = sub;
        }
        return padre;
    };
    for (const EntradaMenu& e : shell::entradasMenu()) {
        int niveles = 0;
        while (niveles < 3 && e.ruta[niveles]) ++niveles;
        QMenu* destino = submenu(e, niveles - 1);
        QAction* a = destino->addAction(e.titulo());
        a->setObjectName(QString::fromLatin1(e.nombre));
        a->setProperty(kPropEntrada, QString::fromLatin1(e.nombre));
        const QString nombre = QString::fromLatin1(e.nombre);
        connect(a, &QAction::triggered, this, [this, nombre] { ejecutaEntrada(nombre); });
        if (separadorTras(nombre)) destino->addSeparator();
    }
    for (QMenu* m : menus) m->installEventFilter(this);
    refrescaDisponibles();
}

void fMenu::refrescaDisponibles() {
    bool revivida = false;
    // The entries by name, looked up once for the whole menu (the first of a name, as
    // entradaMenu finds it).
    QHash<QString, QAction*> porNombre;
    for (QAction* a : entradasMenu()) {
        const QString nombre = a->objectName().toLower();
        if (!porNombre.contains(nombre)) porNombre.insert(nombre, a);
    }
    for (const EntradaMenu& e : shell::entradasMenu()) {
        const QString ventana = QString::fromLatin1(e.ventana);
        if (ventana.isEmpty()) continue;
        QAction* a = porNombre.value(QString::fromLatin1(e.nombre).toLower());
        if (!a) continue;
        const bool existe = forms::existeFormulario(ventana);
        const bool marcada = a->property(kPropSinVentana).toBool();
        if (!existe && !marcada) {
            a->setProperty(kPropSinVentana, true);
            a->setEnabled(false);
            a->setStatusTip(kNotaNoDisponible);
            a->setToolTip(kNotaNoDisponible);
        } else if (existe && marcada) {
            a->setProperty(kPropSinVentana, false);
            a->setEnabled(true);
            a->setStatusTip(QString());
            a->setToolTip(QString());
            revivida = true;
        }
    }
    // An entry that comes alive must still respect the user's denials.
    if (revivida && m_firmado) AplicaPermisosMenu();
}

void fMenu::instalaGanchos() {
    db::GanchosApertura& g = db::ganchos();
    QPointer<fMenu> yo(this);
    g.panelEstado = [yo](int panel, const QString& texto) {
        if (yo) yo->m_estado->setPanel(panel, texto);
    };
    g.botonEmpresa = [yo](const QString& texto, const QColor& fondo) {
        if (!yo) return;
        yo->m_empresa->setText(texto);
        yo->m_empresa->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: black; }")
                .arg(fondo.name()));
        yo->m_empresa->repaint();
    };
    g.habilitaEntradas = [yo](const QStringList& entradas, bool habilitadas) {
        if (!yo) return;
        for (const QString& n : entradas)
            if (QAction* a = yo->entradaMenu(n); a && !a->property(kPropSinVentana).toBool())
                a->setEnabled(habilitadas);
    };
    g.ventanaActiva = [yo]() -> QString {
        if (!yo) return {};
        forms::FormBase* f = yo->hijaActiva();
        return f ? f->nombre() : QString();
    };
}

// Disabled entries get no hover signal: the pointer over an entry without its window puts the
// note in the status bar, and leaving it takes the note away.
bool fMenu::eventFilter(QObject* obj, QEvent* ev) {
    if (auto* menu = qobject_cast<QMenu*>(obj)) {
        if (ev->type() == QEvent::MouseMove || ev->type() == QEvent::Leave) {
            QAction* a = ev->type() == QEvent::MouseMove
                             ? menu->actionAt(static_cast<QMouseEvent*>(ev)->position().toPoint())
                             : nullptr;
            const bool nota = a && a->property(kPropSinVentana).toBool();
            if (nota)
                setTextoMensaje(kNotaNoDisponible);
            else if (textoMensaje() == QLatin1String(kNotaNoDisponible))
                setTextoMensaje(QString());
        }
        return false;
    }
    return forms::FormularioMdi::eventFilter(obj, ev);
}

QString fMenu::textoMensaje() const { return m_mensaje->textoPanel(2); }
void fMenu::setTextoMensaje(const QString& texto) { m_mensaje->setPanel(2, texto); }

void fMenu::limpiaMensaje() { MensajeEstado(0); }

QMenu* fMenu::menuDe(const QString& nombre) const {
    QAction* a = entradaMenu(nombre);
    return a ? a->menu() : nullptr;
}

// ---- start-up -------------------------------------------------------------------------------

bool fMenu::Arranca() {
    db::Sesion& s = db::sesion();
    // 1. Centred, then 15 twips from the top of the screen.
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect r = pantalla->availableGeometry();
        const forms::VentanaTwips& v = forms::segunModo(kVentanaModo1, kVentanaModo2);
        move(r.left() + qMax(0, (r.width() - forms::twipsAPixeles(v.ancho)) / 2),
             r.top() + forms::twipsAPixeles(15));
    }
    s.CarpetaPrograma.clear();
    // 2. The program folder becomes the current one.
    s.CarpetaPrograma = QCoreApplication::applicationDirPath();
    if (s.CarpetaPrograma.isEmpty()) {
        vb::MsgBox(kMsgSinRutaPrograma, vb::vbCritical);
        return false;
    }
    QDir::setCurrent(s.CarpetaPrograma);
    // 3. Layout, sign-on, the window, the update check and the rights.
    if (!Inicio()) return false;
    // 4. The next company opening is the first one of this run.
    s.ArranqueEnCurso = true;
    // 5. The shared tables, upgraded when older.
    try {
        abreBasesCompartidas();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(mensajeErrorDao(e), vb::vbCritical);
        throw db::FinDelPrograma(e.description());
    }
    // 6 to 10 under the start-up error policy.
    pasoArranque(
        [&] {
            s.dbEmpresasFacE = dao::Database::open(db::RutaEnDatos("Empresas.mdb"));
            s.rsFacturaE = s.dbEmpresasFacE.openTable("FacturaE");
        },
        true);
    bool repetido = false;
    for (;;) {
        bool exclusiva = false;
        for (auto paso : {&fMenu::aperturaEmpresa, &fMenu::marcaSeriesConIva,
                          &fMenu::avisoIva2012, &fMenu::avisosAgenda}) {
            if (pasoArranque([this, paso] { (this->*paso)(); }) == FinPaso::Exclusiva) {
                exclusiva = true;
                break;
            }
        }
        if (!exclusiva || repetido) break;
        repetido = true;
    }
    return true;
}

bool fMenu::Inicio() {
    db::Sesion& s = db::sesion();
    s.ModoPantalla = forms::modoPantalla();
    auto* presen = new fPresen;
    if (!presen->Carga()) {
        presen->deleteLater();
        return false;
    }
    int fallos = 0;
    connect(presen, &forms::FormBase::cerrado, this, [&fallos](forms::FormBase* f) {
        fallos = static_cast<fPresen*>(f)->intentosFallidos();
    });
    if (presen->mostrarModal() != -1) {
        // Leaving the sign-on is no error; too many refused passwords are.
        if (fallos < kMaximoIntentos) m_codigoSalida = 0;
        return false;
    }
    m_firmado = true;
    mostrar();
    CompruebaActualizacion();
    AplicaPermisosMenu();
    return true;
}

// The users table recordset, closed and opened again: it reads the rows as committed now. The
// users database's handle goes on (the rights' and denials' tables stay open on it, so it is not
// closed): a transaction left open on it is rolled back, as closing it would.
static void reabreUsuarios() {
    db::Sesion& s = db::sesion();
    s.rsUsuario = dao::Recordset();
    while (s.dbAcceso.isOpen() && s.dbAcceso.transactionLevel() > 0) s.dbAcceso.rollback();
    if (!s.dbAcceso.isOpen())
        s.dbAcceso = dao::Database::open(db::RutaEnDatos("Acceso.mdb"),
                                         {.connect = db::ConexionAcceso()});
    s.rsUsuario = s.dbAcceso.openTable("Usuario");
}

void fMenu::abreBasesCompartidas() {
    db::Sesion& s = db::sesion();
    reabreUsuarios();
    db::AmpliaTablaUsuario(QStringLiteral("dbUsuario"));
    s.dbEmpresas = dao::Database::open(db::RutaEnDatos("Empresas.mdb"));
    s.rsEmpresas = s.dbEmpresas.openTable("Empresas");
    db::AmpliaTablaEmpresas(QStringLiteral("dbEmp"));
}

void fMenu::aperturaEmpresa() {
    db::Sesion& s = db::sesion();
    s.rsEmpresas.setIndex("EmpCodKey");
    QString codigo = s.EmpresaActual;
    try {
        db::CambiaDeEmpresa(codigo);
    } catch (const dao::DaoError& e) {
        // No company at all to open (an empty company list): the run cannot go on.
        if (e.number() != dao::err::NoCurrentRecord || s.rsEmpresas.recordCount() > 0) throw;
        vb::MsgBox(mensajeErrorDao(e) + QStringLiteral("\rNo hay ninguna empresa dada de alta."),
                   vb::vbCritical);
        throw db::FinDelPrograma(e.description());
    }
    s.EmpresaActual = codigo;
}

void fMenu::marcaSeriesConIva() {
    dao::Recordset& rs = db::sesion().rsSeries;
    if (!rs.isOpen()) return;
    rs.setIndex("SerCodKey");
    rs.moveFirst();
    for (; !rs.eof(); rs.moveNext()) {
        if (rs["SerIva"].toString() == QLatin1String("1")) continue;
        try {
            rs.edit();
            rs["SerIva"] = QStringLiteral("1");
            rs.update();
        } catch (const dao::DaoError& e) {
            // A series another workstation is numbering right now keeps its mark until the next
            // start-up; nothing else may stop the start-up here.
            if (e.number() != dao::err::RowLocked) throw;
            rs.cancelUpdate();
        }
    }
}

void fMenu::avisoIva2012() {
    if (db::EjercicioCerrado()) return;
    const QDate hoy = os::hoy();
    if (hoy < QDate(2012, 8, 15) || hoy > QDate(2012, 8, 31)) return;
    QApplication::beep();
    forms::abreFormulario(QStringLiteral("FAvisoIva"), true);
    limpiaMensaje();
}

void fMenu::avisosAgenda() {
    dao::Recordset& rs = db::sesion().rsAgenda;
    if (!rs.isOpen()) return;
    rs.moveFirst();
    if (rs.eof()) return;
    if (HayAvisosAgenda())
        forms::abreFormulario(QStringLiteral("fAgenda"), true);
}

// ---- update check -----------------------------------------------------------------------------

void fMenu::CompruebaActualizacion() {
    const db::Sesion& s = db::sesion();
    m_web->setEnabled(false);
    m_comprobador->inicia(direccionWebActualizaciones(), s.CarpetaPrograma, s.CarpetaDatos);
}

void fMenu::resultadoActualizacion(bool conectado, AvisoVersion aviso) {
    if (m_terminado) return;
    if (!conectado) {
        vb::MsgBox(kMsgSinConexion, vb::vbExclamation);
        m_web->setEnabled(false);
        return;
    }
    switch (aviso) {
    case AvisoVersion::Programa:
        vb::MsgBox(kMsgActualizacionPrograma, vb::vbExclamation);
        break;
    case AvisoVersion::Servidor:
        vb::MsgBox(kMsgActualizacionServidor, vb::vbExclamation);
        break;
    case AvisoVersion::Ninguno:
        m_web->setEnabled(false);
        return;
    }
    m_web->setEnabled(true);
}

// ---- menu and toolbar ---------------------------------------------------------------------------

void fMenu::ejecutaEntrada(const QString& nombre) {
    if (const EntradaMenu* e = buscaEntradaMenu(nombre)) ejecuta(*e);
}

bool fMenu::registraYMuestra(const EntradaMenu& e, const std::function<void()>& antesDeMostrar) {
    db::Sesion& s = db::sesion();
    const QString opcion = QString::fromLatin1(e.opcion);
    // A window already open holds its process: it only comes to the front.
    if (!e.modal && forms::formularioAbierto(QString::fromLatin1(e.ventana))) {
        if (!opcion.isEmpty()) s.ProgramaActivo = opcion;
        forms::abreFormulario(QString::fromLatin1(e.ventana));
        limpiaMensaje();
        return true;
    }
    if (!opcion.isEmpty() && !e.opcionTrasRegistro) s.ProgramaActivo = opcion;
    const QString titulo = QString::fromLatin1(e.proceso);
    s.ProcesoActual = titulo;
    if (!ControlProcesoRed()) return false;
    // From here the registration belongs to the window: it is withdrawn exactly once, when the
    // window closes by any way, when it is destroyed without closing, or at once when no window
    // opens at all.
    auto pendiente = std::make_shared<bool>(true);
    auto retira = [pendiente, titulo] {
        if (!*pendiente) return;
        *pendiente = false;
        FinProcesoRed(titulo);
    };
    bool abierta = false;
    try {
        if (!opcion.isEmpty() && e.opcionTrasRegistro) s.ProgramaActivo = opcion;
        if (antesDeMostrar) antesDeMostrar();
        abierta = forms::abreFormulario(
            QString::fromLatin1(e.ventana), e.modal, [&](forms::FormBase* f) {
                connect(f, &forms::FormBase::cerrado, qApp,
                        [pendiente, titulo, retira](forms::FormBase* cerrada) {
                            // A window holding this same title has just ended it itself.
                            if (cerrada->tituloProceso() == titulo) *pendiente = false;
                            retira();
                        });
                connect(f, &QObject::destroyed, qApp, retira);
            });
    } catch (const dao::DaoError& err) {
        retira();
        vb::MsgBox(mensajeErrorDao(err), vb::vbExclamation);
        return false;
    } catch (...) {
        retira();
        throw;
    }
    if (!abierta) retira();
    limpiaMensaje();
    return abierta;
}

void fMenu::ejecuta(const EntradaMenu& e) {
    db::Sesion& s = db::sesion();
    switch (e.accion) {
    case AccionMenu::Ventana:
        registraYMuestra(e);
        break;
    case AccionMenu::Salir:
        SalidaConfirmada();
        break;
    case AccionMenu::Empresas:
        // Withdraws the user's processes, then the company file, from which another company
        // may be opened.
        try {
            s.ProcesoActual = QString::fromLatin1(e.proceso);
            ControlProcesoRed();
            forms::abreFormulario(QString::fromLatin1(e.ventana), true);
        } catch (const dao::DaoError&) {
        }
        break;
    case AccionMenu::Agenda:
        s.ProgramaActivo = QString::fromLatin1(e.opcion);
        forms::abreFormulario(QString::fromLatin1(e.ventana), e.modal);
        limpiaMensaje();
        break;
    case AccionMenu::FacturaISP:
        registraYMuestra(e, [&s] { s.FacturaISP = true; });
        break;
    case AccionMenu::GestionDocumental:
        if (!s.GestionDocumental) {
            vb::MsgBox(kMsgSinGestionDocumental, vb::vbOKOnly);
            return;
        }
        registraYMuestra(e);
        break;
    case AccionMenu::AdaptacionIva:
        if (db::EjercicioCerrado()) {
            vb::MsgBox(kMsgEmpresaCerrada, vb::vbOKOnly);
            return;
        }
        registraYMuestra(e);
        break;
    case AccionMenu::DesbloquearRegistros:
        db::LiberaTablas();
        break;
    case AccionMenu::DesbloquearProcesos:
        for (const char* n : {"Ped", "FAC"})
            if (QAction* a = entradaMenu(n)) a->setEnabled(true);
        for (const char* n : entradasDesbloqueoProcesos())
            if (QAction* a = entradaMenu(n); a && !a->property(kPropSinVentana).toBool())
                a->setEnabled(true);
        AplicaPermisosMenu();
        break;
    case AccionMenu::ControlRemoto:
        // The remote-support tool is taken from the program folder of this workstation, never
        // from the shared data folder that every user can write.
        if (!IniciaProgramaExterno(s.CarpetaPrograma, QStringLiteral("ControlRemoto.exe")))
            vb::MsgBox(QStringLiteral("No se encuentra el programa de conexión remota "
                                      "ControlRemoto en la carpeta del programa."),
                       vb::vbExclamation);
        break;
    case AccionMenu::Acerca:
        forms::abreFormulario(QString::fromLatin1(e.ventana), e.modal);
        break;
    }
}

void fMenu::pulsaBoton(const QString& clave) {
    db::Sesion& s = db::sesion();
    if (clave == QLatin1String("Salir")) {
        SalidaConfirmada();
    } else if (clave == QLatin1String("ControlRed")) {
        s.ProgramaActivo = QStringLiteral("PCONRED");
        s.ProcesoActual = QStringLiteral("CONTROL DE RED");
        if (ControlProcesoRed()) {
            forms::abreFormulario(QStringLiteral("FConRed"), true);
            limpiaMensaje();
        }
    } else if (clave == QLatin1String("Conta")) {
        m_barra->setHabilitado(QStringLiteral("Conta"), false);
        if (!IniciaProgramaExterno(s.CarpetaContabilidad, QStringLiteral("QzWin.exe")))
            vb::MsgBox(QStringLiteral("No se ha podido iniciar el programa de contabilidad."),
                       vb::vbExclamation);
        m_barra->setHabilitado(QStringLiteral("Conta"), true);
    } else if (clave == QLatin1String("Carpeta")) {
        os::abreConEscritorio(db::RutaEnDatos(s.EmpresaActual));
    }
}

void fMenu::formKeyDown(forms::Evento& e) {
    if (e.nombre == QLatin1String("Escape") && e.tecla == Qt::Key_Escape) {
        e.descartar();
        ejecutaEntrada(QStringLiteral("ArcSal"));
    }
}

// ---- ways out -----------------------------------------------------------------------------------

void fMenu::liberaSesion() {
    // The child windows unload (each ends its process, gives up its pending edit) while the
    // company and the shared databases are still open.
    cierraHijas();
    db::Sesion& s = db::sesion();
    // The user row, read afresh: the company to reopen next time, and no longer active.
    try {
        reabreUsuarios();
        s.rsUsuario.setIndex("UseCodKey");
        s.rsUsuario.seek("=", s.UsuarioActual);
        if (!s.UsuarioActual.isEmpty() && !s.rsUsuario.noMatch()) {
            s.rsUsuario.edit();
            s.rsUsuario["UseEmp"] = s.EmpresaActual;
            s.rsUsuario["UseEst"] = QString();
            s.rsUsuario.update();
        }
    } catch (const dao::DaoError& e) {
        vb::MsgBox(mensajeErrorDao(e), vb::vbExclamation);
    }
    // The users, rights, companies and postal databases; then the user's processes and the
    // company.
    db::CierraBasesCompartidas();
    try {
        db::BorraProcesosUsuario();
    } catch (const dao::DaoError& e) {
        vb::MsgBox(mensajeErrorDao(e), vb::vbExclamation);
    }
    RestauraFormatoFecha();
}

void fMenu::termina(int codigo) {
    m_terminado = true;
    m_saliendo = true;
    if (m_comprobador) m_comprobador->cancela();
    if (g_alTerminar) {
        g_alTerminar(codigo);
        return;
    }
    close();
    QCoreApplication::exit(codigo);
}

bool fMenu::confirmaSalida(const char* pregunta) {
    return vb::MsgBox(QString::fromUtf8(pregunta),
                      vb::vbYesNo | vb::vbExclamation | vb::vbDefaultButton2,
                      QStringLiteral("Atención")) == vb::vbYes;
}

bool fMenu::SalidaConfirmada() {
    if (m_terminado) return true;
    if (!confirmaSalida(kMsgSalir)) {
        m_escape->setFocus();
        return false;
    }
    liberaSesion();
    termina(0);
    return true;
}

bool fMenu::SalidaActualizacion() {
    if (m_terminado) return true;
    if (!confirmaSalida(kMsgSalirActualizar)) {
        m_escape->setFocus();
        return false;
    }
    liberaSesion();
    LanzaActualizacionYTermina();
    return true;
}

void fMenu::LanzaActualizacionYTermina() {
    if (!LanzaActualizador(db::sesion().CarpetaPrograma)) {
        vb::MsgBox(mensajeFalloActualizador(), vb::vbCritical);
        const QString web = direccionWebActualizaciones();
        if (!web.isEmpty()) AbreEnlace(web + QLatin1String(kRutaPaginaDescargas), this);
    }
    termina(0);
}

void fMenu::formUnload(bool& cancelar) {
    if (m_terminado || m_saliendo) return;
    // The close box, Alt+F4 or the session's end: the confirmed exit, which may be declined.
    if (!confirmaSalida(kMsgSalir)) {
        cancelar = true;
        return;
    }
    m_saliendo = true;
    liberaSesion();
    m_terminado = true;
    if (m_comprobador) m_comprobador->cancela();
    if (g_alTerminar)
        g_alTerminar(0);
    else
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// ---------------------------------------------------------------------------------------------

void registraFormulariosShell() {
    forms::registraFormulario(QStringLiteral("fAcerca"), [] { return new fAcerca; });
}

}  // namespace shell
