/*
 * Runs the updater window, from reading the configuration to showing the outcome of an update.
 * BuscaVornSoftIni locates and checks the file, and LeeVornSoftIni fills m_config, which decides
 * the folder labels and the enabled buttons. A click goes through ejecuta, which checks the work
 * folder and starts one worker thread; that thread leaves the widgets alone and posts calls to
 * fase and termina for the window's thread. m_cancelar asks it to stop, and esperaHilo joins it
 * before it is replaced or the window goes. RecuperaActualizaciones stands apart: it settles what
 * an interrupted run left.
 */
#include "updater/ActProg.h"

#include "platform/forms/Controles.h"
#include "platform/forms/FormBase.h"
#include "platform/os/Paths.h"
#include "platform/os/Reemplazo.h"
#include "platform/vb/MsgBox.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace updater {

namespace {

const QColor kCian(0x00, 0xFF, 0xFF);
const QColor kVerdeClaro(0xC0, 0xFF, 0xC0);

// An invalid colour turns the fill off, so passing QColor() gives the label its plain background
// back. Setting the palette alone would not be enough, since a label fills its background only
// with autoFillBackground on.
void pinta(QLabel* l, const QColor& color) {
    QPalette p = l->palette();
    p.setColor(QPalette::Window, color);
    l->setPalette(p);
    l->setAutoFillBackground(color.isValid());
}

// The label reads as not installed until LeeVornSoftIni writes to it. Its text can be selected so
// that the path can be copied.
QLabel* etiquetaCarpeta(const QString& nombre) {
    QLabel* l = forms::label(nombre, QString::fromUtf8(kNoInstalado));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(330);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

ActProg::ActProg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ActProg"));
    setWindowTitle(QString::fromUtf8(kTituloActProg));
    auto* raiz = new QVBoxLayout(this);

    // Reads m_etiquetas at the moment it is called, so the labels and buttons have to be created
    // before the two calls further down.
    auto marco = [&](const QString& nombre, const QString& titulo, int trabajo, int programa,
                     const QList<QPushButton*>& botones) {
        QGroupBox* f = forms::frame(nombre, titulo);
        auto* g = new QGridLayout(f);
        g->addWidget(new QLabel(QStringLiteral("Carpeta de trabajo")), 0, 0);
        g->addWidget(m_etiquetas[trabajo], 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Carpeta de programa")), 1, 0);
        g->addWidget(m_etiquetas[programa], 1, 1);
        auto* b = new QHBoxLayout;
        for (QPushButton* boton : botones) b->addWidget(boton);
        g->addLayout(b, 2, 0, 1, 2);
        raiz->addWidget(f);
    };
    m_etiquetas[TrabajoC] = etiquetaCarpeta(QStringLiteral("WorkC"));
    m_etiquetas[ProgramaC] = etiquetaCarpeta(QStringLiteral("PathC"));
    m_etiquetas[TrabajoG] = etiquetaCarpeta(QStringLiteral("WorkG"));
    m_etiquetas[ProgramaG] = etiquetaCarpeta(QStringLiteral("PathG"));
    m_actCon = forms::commandButton(QStringLiteral("ActCon"),
                                    QStringLiteral("Actualizar CONTABILIDAD GENERAL"));
    // Position is what links these texts to the products: entry i becomes m_actGes[i], whose click
    // reaches kProductos[i + 1]. Reordering one list means reordering the other.
    const QStringList ges = {QStringLiteral("Actualizar GESTION COMERCIAL"),
                             QStringLiteral("Actualizar GESTION MATRICULAS"),
                             QStringLiteral("Actualizar GESTION FABRICACION")};
    for (int i = 0; i < 3; ++i) {
        // The three buttons share one object name and are told apart by the index set on the next
        // line.
        m_actGes[i] = forms::commandButton(QStringLiteral("ActGes"), ges[i]);
        forms::setIndiceControl(m_actGes[i], i);
    }
    marco(QStringLiteral("Frame1"), QStringLiteral("CONTABILIDAD GENERAL VORN SOFT "), TrabajoC,
          ProgramaC, {m_actCon});
    marco(QStringLiteral("Frame2"), QStringLiteral("ZIRUDUV ERAZEDARI VORN SOFT"), TrabajoG,
          ProgramaG, {m_actGes[0], m_actGes[1], m_actGes[2]});

    auto* avisos = new QHBoxLayout;
    auto* importante = new QLabel(QStringLiteral(
        "¡¡¡ IMPORTANTE !!!\n Antes de actualizar asegúrese de\n que las carpetas de Programa y \n"
        " Trabajo son correctas, así como\n el Sistema Operativo de su equipo\n"
        " y el del Servidor (si existe)."));
    importante->setObjectName(QStringLiteral("lblImportante"));
    importante->setFrameShape(QFrame::Box);
    avisos->addWidget(importante);
    auto* textos = new QLabel(QStringLiteral(
        "Estos procesos actualizan los programas de VORN SOFT que tiene instalados. \n\n"
        "Si usted trabaja en RED LOCAL y dispone de un servidor dedicado, con Sistema Opeativo "
        "Windows Server, podrá actualizar su equipo local y el SERVIDOR. \n\n"
        "Si usted trabaja en RED LOCAL y NO dispone de un servidor dedicado, tendrá que ejecutar "
        "este proceso en cada uno de los equipos de la red y en el Servidor. "));
    textos->setObjectName(QStringLiteral("lblAvisos"));
    textos->setWordWrap(true);
    textos->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    textos->setMinimumWidth(420);
    textos->setMinimumHeight(170);
    avisos->addWidget(textos, 1);
    raiz->addLayout(avisos);
    auto* fuera = new QLabel(QStringLiteral("¡¡¡ Todos los usuarios deben estar fuera del programa !!!"));
    fuera->setObjectName(QStringLiteral("lblUsuarios"));
    fuera->setAlignment(Qt::AlignCenter);
    QFont negrita = fuera->font();
    negrita.setBold(true);
    fuera->setFont(negrita);
    importante->setFont(negrita);
    raiz->addWidget(fuera);

    m_lblMensaje = forms::label(QStringLiteral("lblMensaje"), QString::fromUtf8(kMsgEspere));
    m_lblMensaje->setAlignment(Qt::AlignCenter);
    m_lblMensaje->setFrameShape(QFrame::Panel);
    m_lblMensaje->setMinimumHeight(40);
    m_lblMensaje->setWordWrap(true);
    m_lblMensaje->setVisible(false);
    raiz->addWidget(m_lblMensaje);

    m_cmnSalir = forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir"));
    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    pie->addWidget(m_cmnSalir);
    raiz->addLayout(pie);

    connect(m_actCon, &QPushButton::clicked, this, [this] { ActConClick(); });
    for (int i = 0; i < 3; ++i)
        connect(m_actGes[i], &QPushButton::clicked, this, [this, i] { ActGesClick(i); });
    // Leaving through close() brings closeEvent into play, which cancels a run in progress.
    connect(m_cmnSalir, &QPushButton::clicked, this, &QWidget::close);
    resize(820, 600);
}

// Destroying a std::thread that is still joinable ends the program through std::terminate. Joining
// in the body also means that the members the worker uses, such as the flag behind m_cancelar, are
// still alive while it finishes.
ActProg::~ActProg() { esperaHilo(); }

// The folder is asked for once and kept; an empty answer is asked for again at the next call.
void ActProg::DirectorioWindows() {
    if (m_carpetaWindows.isEmpty()) m_carpetaWindows = os::carpetaVorn();
}

// Each way out with false has already shown its message, so the caller only has to stop. Labels
// and buttons change only when everything has succeeded.
bool ActProg::BuscaVornSoftIni() {
    DirectorioWindows();
    m_config = ConfiguracionActualizador();
    const QString carpeta = m_carpetaWindows;
    // mkpath also succeeds when the folder exists, so only an unusable location ends here. A
    // folder it has just created goes on to the message about the missing file.
    if (carpeta.isEmpty() || !QDir().mkpath(carpeta)) {
        vb::MsgBox(QString::fromUtf8(kMsgErrorIni), vb::vbCritical);
        return false;
    }
    const QString ruta = carpeta + '/' + QString::fromUtf8(kNombreIni);
    // The old updater ended without a word here; the user is told what is missing.
    if (!FicheroConDatos(ruta)) {
        vb::MsgBox(QStringLiteral("No se encuentra el fichero de configuración %1, o está vacío. "
                                  "No hay programas que actualizar.")
                       .arg(QDir::toNativeSeparators(ruta)),
                   vb::vbExclamation);
        return false;
    }
    bool ok = false;
    // The qualified name is needed: inside the class, plain LeeVornSoftIni finds the member. This
    // read serves to learn ok; the member then reads the file again and fills the window.
    m_config = updater::LeeVornSoftIni(ruta, &ok);
    if (!ok) {
        vb::MsgBox(QString::fromUtf8(kMsgErrorIni), vb::vbCritical);
        return false;
    }
    LeeVornSoftIni(ruta);
    return true;
}

void ActProg::LeeVornSoftIni(const QString& ruta) {
    m_config = updater::LeeVornSoftIni(ruta);
    // Texts, folders and labels share the indices TrabajoC, ProgramaC, TrabajoG and ProgramaG. A
    // slot counts as not installed only when both its text and its folder are empty.
    for (int i = 0; i < 4; ++i)
        m_etiquetas[i]->setText(m_config.textos[i].isEmpty() && m_config.carpetas[i].isEmpty()
                                    ? QString::fromUtf8(kNoInstalado)
                                    : m_config.textos[i]);
    habilitaBotones();
}

// Must be called after each change of m_enCurso or m_config. The three ActGes buttons depend on
// separate keys although their products share one pair of folders.
void ActProg::habilitaBotones() {
    m_actCon->setEnabled(!m_enCurso && !m_config.dirCon.isEmpty());
    m_actGes[0]->setEnabled(!m_enCurso && !m_config.dirGes.isEmpty());
    m_actGes[1]->setEnabled(!m_enCurso && !m_config.matriDirGes.isEmpty());
    m_actGes[2]->setEnabled(!m_enCurso && !m_config.dirFab.isEmpty());
}

void ActProg::ActConClick() { ejecuta(0); }

// Slot 0 of kProductos belongs to ActCon, hence the shift: index 1 becomes product 2, archive
// RarEzoV10.rar.
void ActProg::ActGesClick(int indice) {
    if (indice < 0 || indice > 2) return;
    ejecuta(indice + 1);
}

// producto indexes kProductos unchecked and must be 0 to 3, which both callers ensure. The checks
// come before m_enCurso is set, so an early return leaves the buttons as they were.
void ActProg::ejecuta(int producto) {
    if (m_enCurso) return;
    const bool contabilidad = producto == 0;
    const ProductoActualizable& prod = kProductos[producto];
    PeticionActualizacion p;
    p.archivo = QLatin1String(prod.archivo);
    p.carpetaTrabajo = m_config.carpetas[contabilidad ? TrabajoC : TrabajoG];
    p.carpetaPrograma = m_config.carpetas[contabilidad ? ProgramaC : ProgramaG];
    p.direccionBase = m_config.webActualizaciones;
    if (p.carpetaTrabajo.isEmpty() || !QFileInfo(p.carpetaTrabajo).isDir()) {
        vb::MsgBox(QStringLiteral("La carpeta de trabajo %1 no existe.").arg(p.carpetaTrabajo),
                   vb::vbExclamation);
        return;
    }
    // Somebody works with the product's data: nothing is asked of the server.
    if (UsuarioActivo(p.carpetaTrabajo)) {
        vb::MsgBox(QString::fromUtf8(prod.mensajeUsuarioActivo));
        return;
    }
    // Assigning to a std::thread that is still joinable would end the program, and the old worker
    // may still point to the flag replaced below, so the join has to come first.
    esperaHilo();
    m_enCurso = true;
    habilitaBotones();
    fase(Fase::Descargando, QString::fromUtf8(kMsgDescargando) + p.carpetaTrabajo);
    m_lblMensaje->setVisible(true);

    // Each run gets its own flag, so an earlier cancellation cannot stop it. The worker holds only
    // the raw pointer, which stays valid because m_cancelar is replaced only after a join.
    m_cancelar = std::make_shared<std::atomic<bool>>(false);
    // The run works on a copy, so its flag and callback never end up in m_opciones.
    p.descarga = m_opciones;
    p.descarga.cancelar = m_cancelar.get();
    QPointer<ActProg> yo(this);
    const QString textoDescarga = QString::fromUtf8(kMsgDescargando) + p.carpetaTrabajo;
    // Shared because p is copied into the thread, and copies of the callback must see the same
    // last mark. Starting at -1 lets the first report through.
    auto ultimo = std::make_shared<int>(-1);
    p.descarga.progreso = [yo, textoDescarga, ultimo](qint64 recibido, qint64 total) {
        const int kb = int(recibido / 1024);
        const int pct = total > 0 ? int(recibido * 100 / total) : -1;
        // Limits how many texts are posted. With a known size there is one per whole percent: 3 MB
        // of 12 MB gives kb 3072 and pct 25. Without it there is one per 256 KB: 600 KB gives mark
        // 2, and nothing more is posted until 768 KB gives 3.
        const int marca = total > 0 ? pct : kb / 256;
        if (marca == *ultimo) return;
        *ultimo = marca;
        const QString texto =
            total > 0 ? QStringLiteral("%1\n%2 de %3 KB (%4 %)")
                            .arg(textoDescarga)
                            .arg(kb)
                            .arg(total / 1024)
                            .arg(pct)
                      : QStringLiteral("%1\n%2 KB").arg(textoDescarga).arg(kb);
        // Widgets may be touched only on the window's thread, so the text travels as a queued
        // call. A blocking connection would deadlock with closeEvent, which waits for this worker
        // on that very thread.
        QMetaObject::invokeMethod(
            yo.data(), [yo, texto] {
                if (yo) yo->fase(Fase::Descargando, texto);
            },
            Qt::QueuedConnection);
    };
    // p and producto are captured by copy because ejecuta returns while the worker is still
    // running.
    m_hilo = std::thread([yo, p, producto] {
        auto aviso = [yo](Fase f, const QString& texto) {
            QMetaObject::invokeMethod(
                yo.data(), [yo, f, texto] {
                    if (yo) yo->fase(f, texto);
                },
                Qt::QueuedConnection);
        };
        const ResultadoActualizacion r = DescargaActualizacion(p, aviso);
        // Posted last: queued calls to one object arrive in the order they were posted, so the
        // final outcome is not overwritten by an earlier progress text.
        QMetaObject::invokeMethod(
            yo.data(), [yo, r, producto] {
                if (yo) yo->termina(r, producto);
            },
            Qt::QueuedConnection);
    });
}

void ActProg::fase(Fase f, const QString& texto) {
    switch (f) {
    case Fase::Descargando:
        pinta(m_lblMensaje, kCian);
        break;
    case Fase::Actualizado:
        pinta(m_lblMensaje, kVerdeClaro);
        break;
    case Fase::CarpetaActualizada:
    case Fase::ActualizandoPrograma:
        pinta(m_lblMensaje, QColor());
        break;
    // Phases without a case of their own get the pink background, so a value added to Fase shows
    // that way until it is given one.
    default:
        pinta(m_lblMensaje, QColor(0xFF, 0xC0, 0xC0));
        break;
    }
    m_lblMensaje->setText(texto);
}

void ActProg::termina(const ResultadoActualizacion& r, int producto) {
    // The worker posts this call as its last step, so the wait is short. If closeEvent has already
    // joined the thread, this does nothing.
    esperaHilo();
    m_enCurso = false;
    habilitaBotones();
    // The run can report an active user even though ejecuta found none before starting. The label
    // is then hidden and the product's own message shown instead.
    if (r.fase == Fase::UsuarioActivo) {
        m_lblMensaje->setVisible(false);
        vb::MsgBox(QString::fromUtf8(kProductos[producto].mensajeUsuarioActivo));
    } else {
        fase(r.fase, r.etiqueta);
        if (!r.mensaje.isEmpty()) vb::MsgBox(r.mensaje, vb::vbExclamation);
    }
    // Emitted after the message box has returned and with m_enCurso already false, so a connected
    // slot sees the run as over.
    emit actualizacionTerminada(r.ok);
}

// Can be called any number of times: once joined, the thread is no longer joinable. The comparison
// of ids keeps the worker from joining itself, which can never complete.
void ActProg::esperaHilo() {
    if (!m_hilo.joinable()) return;
    if (std::this_thread::get_id() == m_hilo.get_id()) return;
    m_hilo.join();
}

void ActProg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ActProg::closeEvent(QCloseEvent* e) {
    // A run in progress is cancelled and undone before the window goes.
    if (m_enCurso && m_cancelar) *m_cancelar = true;
    // Holds up the window's thread until the worker has ended. m_enCurso stays true until the
    // queued termina is delivered.
    esperaHilo();
    QWidget::closeEvent(e);
}

// Takes the folders in order and stops at the first that cannot be settled, leaving later ones
// untouched. mensaje must point to a string and is written only when the result is false.
bool RecuperaActualizaciones(const ConfiguracionActualizador& config, QString* mensaje) {
    for (const QString& carpeta : config.carpetas) {
        // Products that are not installed leave empty slots, and a named folder may not exist;
        // neither counts as a failure.
        if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) continue;
        const os::ResultadoRecuperacion r = os::recuperaReemplazo(carpeta);
        if (r.estado == os::EstadoRecuperacion::EnCurso) {
            *mensaje = QStringLiteral("Ya se está actualizando %1 desde otro proceso. Espere a que "
                                      "termine.")
                           .arg(carpeta);
            return false;
        }
        // Only EnCurso and Fallo stop the loop; any other state lets it go on to the next folder.
        if (r.estado == os::EstadoRecuperacion::Fallo) {
            *mensaje = QStringLiteral("No se ha podido terminar la actualización interrumpida: %1")
                           .arg(r.error);
            return false;
        }
    }
    return true;
}

}  // namespace updater
