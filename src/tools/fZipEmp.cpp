/*
 * Builds the window that packs the data of the company in use into an archive, or restores them
 * from one, and mails the archive just packed. formLoad fills in the company and starts in packing
 * mode. Choosing to unpack leads through two questions and the supervisor's check before the file
 * list appears, and choosing to pack locks that path again. Ejecuta runs either operation on the
 * window's own thread under m_enCurso, which blocks a second run and the exit button. Labels carry
 * state between steps: lblFich the archive to restore, lblAdjunto the path to send.
 */
#include "tools/fZipEmp.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/mail/ClienteCorreo.h"
#include "platform/vb/MsgBox.h"
#include "reports/CorreoDocumento.h"
#include "shell/RegistroProcesos.h"
#include "shell/Supervisor.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/VentanasEmpresa.h"

namespace tools {

namespace {

// Serves both as the process title and as the name handed to TerminaVentanaExclusiva on unload, so
// the two uses keep the same text.
constexpr const char* kProceso = "EMPAQUETAR DATOS";
// First text of the Mensaje label and the one shown while packing; unpacking builds its own text
// with the file name.
const QString kEnEjecucion = QStringLiteral("Proceso en ejecución. Por favor espere.");

// The address book: the installation's addresses, several may be chosen.
class fLibreta : public forms::DialogBase {
public:
    fLibreta() : forms::DialogBase(QStringLiteral("fLibreta")) {
        setCaption(QStringLiteral("Libreta de direcciones"));
        setVentanaTwips({5400, 5400, 1200, 2400});
        auto* v = new QVBoxLayout(this);
        auto* lista = forms::listBox(QStringLiteral("lstDirecciones"));
        lista->setSelectionMode(QAbstractItemView::MultiSelection);
        lista->addItems(LibretaDirecciones());
        v->addWidget(lista, 1);
        auto* b = new QHBoxLayout;
        b->addStretch();
        b->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
        b->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
        v->addLayout(b);
        // The selected texts are copied in list order before descargar, because the caller reads
        // elegidas when the window signals cerrado.
        onClick(QStringLiteral("cmnOk"), [this, lista] {
            for (int i = 0; i < lista->count(); ++i)
                if (lista->item(i)->isSelected()) elegidas << lista->item(i)->text();
            descargar();
        });
        onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    }
    // Stays empty when the window is left through cmnSalir or accepted with no row selected; the
    // caller treats both as nothing to add.
    QStringList elegidas;
};

} // namespace

fZipEmp::fZipEmp() : forms::DialogBase(QStringLiteral("fZipEmp")) {
    setCaption(QStringLiteral("+"));
    setVentanaTwips({8700, 8400, 300, 1500}, {9900, 10200, 300, 1800});
    setTituloProceso(QLatin1String(kProceso));
    auto* v = new QVBoxLayout(this);
    auto* cab = new QHBoxLayout;
    cab->addWidget(new QLabel(QStringLiteral("Empresa")));
    cab->addWidget(forms::label(QStringLiteral("EmpCod1")));
    cab->addWidget(forms::label(QStringLiteral("EmpNom1")), 1);
    v->addLayout(cab);
    auto* n1 = new QLabel(QStringLiteral("  Este proceso empaqueta/desempaqueta  los datos de la "
                                         "empresa actual en formato ZIP"));
    n1->setWordWrap(true);
    v->addWidget(n1);
    auto* n2 = new QLabel(QStringLiteral("¡¡¡ ATENCION !!!    No debe haber ningún otro usuario en "
                                         "ésta empresa."));
    forms::pintaFondo(n2, QColor(255, 255, 160));
    v->addWidget(n2);
    v->addWidget(forms::frameOpciones(QStringLiteral("Frame1"), QString(),
                                      {{QStringLiteral("optPack"), QStringLiteral("&Empaquetar")},
                                       {QStringLiteral("optDes"), QStringLiteral("&Desempaquetar")}},
                                      Qt::Horizontal));

    QGroupBox* peligro = forms::frame(QStringLiteral("Peligro"));
    auto* pg = new QGridLayout(peligro);
    pg->addWidget(new QLabel(QStringLiteral("Este proceso necesita clave del supervisor")), 0, 0, 1, 2);
    pg->addWidget(new QLabel(QStringLiteral("Clave del Supervisor")), 1, 0);
    pg->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 20), 1, 1);
    // Hidden until eligeDes has had a yes to both of its questions.
    peligro->setVisible(false);
    v->addWidget(peligro);

    QGroupBox* ficheros = forms::frame(QStringLiteral("frmFilesZip"),
                                       QStringLiteral("Archivos Empaquetados "));
    auto* fg = new QGridLayout(ficheros);
    fg->addWidget(forms::fileList(QStringLiteral("FilesZip")), 0, 0, 4, 1);
    fg->addWidget(new QLabel(QStringLiteral("Archivo seleccionado")), 0, 1);
    fg->addWidget(forms::label(QStringLiteral("lblFich")), 1, 1);
    fg->addWidget(new QLabel(QStringLiteral("Modificado en fecha")), 2, 1);
    fg->addWidget(forms::label(QStringLiteral("ModifDate")), 3, 1);
    // Shown only by the supervisor callback below, so no archive can be picked before the check
    // has passed.
    ficheros->setVisible(false);
    v->addWidget(ficheros);

    QGroupBox* correo = forms::frame(QStringLiteral("frmMail"),
                                     QStringLiteral("Enviar por E-Mail fichero empaquetado "));
    auto* mg = new QGridLayout(correo);
    mg->addWidget(new QLabel(QStringLiteral("Destinatario")), 0, 0);
    mg->addWidget(forms::textBox(QStringLiteral("txtPara")), 0, 1);
    mg->addWidget(forms::commandButton(QStringLiteral("Libreta"),
                                       QStringLiteral("&Libreta de direcciones")),
                  0, 2);
    mg->addWidget(new QLabel(QStringLiteral("Adjuntar")), 1, 0);
    mg->addWidget(forms::label(QStringLiteral("lblAdjunto")), 1, 1, 1, 2);
    mg->addWidget(new QLabel(QStringLiteral("Enviar por")), 2, 0);
    // The order of the entries matters: EnviaEmpaquetado compares the current index with
    // kProgramaCorreo, which is 1, so the desktop program must stay second.
    QComboBox* cuentas = forms::comboBox(QStringLiteral("Combo1"));
    cuentas->addItems({QStringLiteral("Cuenta de correo del usuario"),
                       QStringLiteral("Programa de correo del escritorio")});
    mg->addWidget(cuentas, 2, 1);
    mg->addWidget(forms::commandButton(QStringLiteral("cmnSend"), QStringLiteral("E&nviar Mensaje")),
                  2, 2);
    v->addWidget(correo);

    auto* mensaje = forms::label(QStringLiteral("Mensaje"), kEnEjecucion);
    mensaje->setWordWrap(true);
    mensaje->setVisible(false);
    v->addWidget(mensaje);
    v->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    onClick(QStringLiteral("optPack"), [this] { eligePack(); });
    onClick(QStringLiteral("optDes"), [this] { eligeDes(); });
    // The callback sets m_desbloqueado, the flag Ejecuta demands before unpacking, and swaps the
    // password frame for the file list.
    shell::ProtegeConSupervisor(this, [this] {
        m_desbloqueado = true;
        // Nothing chosen until the user picks a file.
        if (auto* l = control<forms::ListaFicheros>(QStringLiteral("FilesZip"))) {
            l->refresca();
            l->setCurrentRow(-1);
            l->clearSelection();
        }
        // Ejecuta takes the archive from lblFich and not from the list's current row, so a name
        // left by an earlier choice must be wiped here along with the selection.
        setTexto(QStringLiteral("lblFich"), QString());
        setTexto(QStringLiteral("ModifDate"), QString());
        muestra(QStringLiteral("Peligro"), false);
        muestra(QStringLiteral("frmFilesZip"), true);
        foco(QStringLiteral("cmnOk"));
    });
    // Without a list f is empty, and with an empty f the conditional never touches lista: both
    // labels are simply cleared.
    const auto eligeFichero = [this] {
        auto* lista = control<forms::ListaFicheros>(QStringLiteral("FilesZip"));
        const QString f = lista ? lista->fichero() : QString();
        setTexto(QStringLiteral("lblFich"), f);
        setTexto(QStringLiteral("ModifDate"),
                 f.isEmpty() ? QString()
                             : QFileInfo(lista->carpeta() + QLatin1Char('/') + f)
                                   .lastModified()
                                   .toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    };
    onClick(QStringLiteral("FilesZip"), eligeFichero);
    // Only the user's own choice names the file: a row the list makes current by itself (on
    // refreshing) chooses nothing.
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("FilesZip"));
    // Covers moves made with the keyboard, which bring no click.
    connect(lista, &QListWidget::currentRowChanged, this, [lista, eligeFichero] {
        if (lista->hasFocus()) eligeFichero();
    });
    onClick(QStringLiteral("cmnOk"), [this] { Ejecuta(); });
    onClick(QStringLiteral("Libreta"), [this] { Libreta(); });
    onClick(QStringLiteral("cmnSend"), [this] { EnviaEmpaquetado(); });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
    // Only hides the last outcome; the text stays in the label until the next run or sending
    // overwrites it.
    onLostFocus(QStringLiteral("cmnSalir"), [this] { muestra(QStringLiteral("Mensaje"), false); });
}

void fZipEmp::formLoad() {
    const db::Sesion& s = db::sesion();
    setTexto(QStringLiteral("EmpCod1"), s.EmpresaActual.trimmed());
    setTexto(QStringLiteral("EmpNom1"), NombreDeEmpresa(s.EmpresaActual, nullptr));
    // Ejecuta joins the chosen name to db::CarpetaEmpresa(), so the list must be filled from that
    // same folder.
    if (auto* lista = control<forms::ListaFicheros>(QStringLiteral("FilesZip"))) {
        lista->setCarpeta(db::CarpetaEmpresa());
        lista->setPatron(QStringLiteral("*.RAR;*.ZIP"));
        lista->refresca();
    }
    // eligePack is called directly so that the frames and the lock match the option without
    // depending on a click.
    setMarcado(QStringLiteral("optPack"), true);
    eligePack();
    foco(QStringLiteral("optPack"));
}

// Also the way back when the user declines to unpack. Clearing m_desbloqueado means that returning
// to optDes later takes the questions and the password again.
void fZipEmp::eligePack() {
    habilita(QStringLiteral("frmMail"), true);
    muestra(QStringLiteral("frmFilesZip"), false);
    muestra(QStringLiteral("Peligro"), false);
    m_desbloqueado = false;
}

void fZipEmp::eligeDes() {
    habilita(QStringLiteral("frmMail"), false);
    muestra(QStringLiteral("Mensaje"), false);
    // The second question appears only after a yes to the first. Any other answer to either one
    // puts the option back on optPack and restores the packing state, so the window is never left
    // on optDes without consent.
    if (vb::MsgBox(QStringLiteral("¡¡¡Al desempaquetar, se restaurarán los datos empaquetados y se "
                                  "perderán los actuales!!!. ¿Desea continuar?."),
                   vb::vbYesNo) != vb::vbYes ||
        vb::MsgBox(QStringLiteral(" ¿Está usted seguro?."), vb::vbYesNo) != vb::vbYes) {
        setMarcado(QStringLiteral("optPack"), true);
        eligePack();
        return;
    }
    muestra(QStringLiteral("Peligro"), true);
    vb::Beep();
    foco(QStringLiteral("SupPass"));
}

// A run in progress or a pending password returns false without a message; a missing file or a
// failed operation is reported. These tests come before m_enCurso is set, so an early return
// leaves no lock behind.
bool fZipEmp::Ejecuta() {
    if (m_enCurso) return false;
    const bool desempaquetar = marcado(QStringLiteral("optDes"));
    if (desempaquetar && !m_desbloqueado) {
        foco(QStringLiteral("SupPass"));
        return false;
    }
    const QString fichero = texto(QStringLiteral("lblFich"));
    // Packing ignores lblFich, because EmpaquetaDatos hands back the path of its own archive in
    // archivo.
    if (desempaquetar && fichero.isEmpty()) {
        vb::MsgBox(QStringLiteral("Debe seleccionar un fichero a desempaquetar."), vb::vbOKOnly);
        return false;
    }
    m_enCurso = true;
    setTexto(QStringLiteral("Mensaje"),
             desempaquetar ? QStringLiteral("Desempaquetando: ") + fichero +
                                 QStringLiteral(". Por favor espere.")
                           : kEnEjecucion);
    muestra(QStringLiteral("Mensaje"), true);
    // The operation below blocks this thread, so pending events are handled now to let the message
    // be painted. User input is left out so that no click can act between the message and the
    // operation.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error, archivo;
    // lblFich holds a bare name: for datos.zip the path is the company folder followed by
    // /datos.zip.
    const bool ok =
        desempaquetar
            ? DesempaquetaDatos(db::CarpetaEmpresa() + QLatin1Char('/') + fichero, &error)
            : EmpaquetaDatos(&archivo, &error);
    // Released on success and failure alike and before the error box, so the window can be used
    // again or closed after a failed run.
    m_enCurso = false;
    if (!ok) {
        setTexto(QStringLiteral("Mensaje"), QStringLiteral("El proceso no se ha realizado."));
        vb::MsgBox(error, vb::vbCritical);
        return false;
    }
    // The new archive becomes the attachment that EnviaEmpaquetado sends. Recipients are cleared
    // with it, so they have to be entered after packing, not before.
    if (!desempaquetar) {
        setTexto(QStringLiteral("lblAdjunto"), archivo);
        setTexto(QStringLiteral("txtPara"), QString());
    }
    // Packing may have added an archive to the folder that the list shows.
    if (auto* lista = control<forms::ListaFicheros>(QStringLiteral("FilesZip"))) lista->refresca();
    setTexto(QStringLiteral("Mensaje"), QStringLiteral("Proceso finalizado."));
    return true;
}

void fZipEmp::Libreta() {
    auto* l = new fLibreta;
    QStringList elegidas;
    // Copies the choice while the dialog is closing, so l is not read after mostrarModal returns.
    // The local elegidas is captured by reference, which relies on mostrarModal returning only
    // once the dialog has closed.
    QObject::connect(l, &forms::FormBase::cerrado, this, [&elegidas, l] { elegidas = l->elegidas; });
    l->mostrarModal();
    if (elegidas.isEmpty()) return;
    // Chosen entries are added to what the field already holds. As para grows inside the loop,
    // repeats within the choice drop out too: with ANA in the field, choosing ana and LUIS adds
    // only LUIS.
    QStringList para = DestinatariosTexto(texto(QStringLiteral("txtPara")));
    for (const QString& d : elegidas)
        if (!para.contains(d, Qt::CaseInsensitive)) para << d;
    setTexto(QStringLiteral("txtPara"), para.join(QStringLiteral("; ")));
}

bool fZipEmp::EnviaEmpaquetado() {
    const QString adjunto = texto(QStringLiteral("lblAdjunto"));
    // The label may still name an archive that has been moved or deleted since it was packed, so
    // the file itself is looked for before each sending.
    if (adjunto.isEmpty() || !QFileInfo::exists(adjunto)) {
        vb::MsgBox(QStringLiteral("Empaquete primero los datos: no hay ningún fichero que enviar."),
                   vb::vbExclamation);
        return false;
    }
    const QStringList para = DestinatariosTexto(texto(QStringLiteral("txtPara")));
    // With no recipient the method ends without a message, before the cursor changes.
    if (para.isEmpty()) return false;
    mail::Mensaje m = MensajeEmpaquetado(texto(QStringLiteral("EmpCod1")),
                                         texto(QStringLiteral("EmpNom1")), para, adjunto);
    QString error;
    bool ok = false;
    auto* combo = control<QComboBox>(QStringLiteral("Combo1"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only the branch for the user's own account fills in the sender here. That branch also serves
    // when the combo is not found.
    if (combo && combo->currentIndex() == kProgramaCorreo) {
        ok = mail::entregaAClienteCorreo(m, &error);
    } else {
        m.de = reports::AjustesCorreoUsuario().cuenta;
        ok = reports::EnviaCorreoSmtp(m, &error);
    }
    // Qt stacks override cursors, so the one set above needs exactly one restore. It comes before
    // the error box, which would otherwise show under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        setTexto(QStringLiteral("Mensaje"), QStringLiteral("El mensaje no se ha enviado."));
        muestra(QStringLiteral("Mensaje"), true);
        vb::MsgBox(QStringLiteral("No se ha podido enviar el mensaje: ") + error, vb::vbCritical);
        return false;
    }
    setTexto(QStringLiteral("Mensaje"), QStringLiteral("Mensaje enviado."));
    muestra(QStringLiteral("Mensaje"), true);
    return true;
}

void fZipEmp::formKeyDown(forms::Evento& e) {
    // The arrows move inside the file list.
    if ((e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) &&
        nombreControlActivo() == QLatin1String("FilesZip"))
        e.detener();
}

// The answer in cancelar is left to the shell function, which gets m_enCurso to decide with.
void fZipEmp::formUnload(bool& cancelar) {
    shell::TerminaVentanaExclusiva(m_enCurso, cancelar, QLatin1String(kProceso));
}

} // namespace tools
