/*
 * Guides the deletion of a whole document series through a dialog that unlocks in stages. formLoad
 * keeps the series box disabled until the supervisor check calls back, buscaSerie turns a typed
 * code into a name in NomSerie, and confirma starts ejecuta only when phrase, authorisation and
 * name are all in place. ejecuta then makes the backup and deletes the series while it holds
 * exclusive use. Codes travel to and from the lookup and the series window through the shared
 * db::Sesion.
 */
#include "tools/FBorSer.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"
#include "tools/BorradoSerie.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recorrido.h"

namespace tools {

namespace {
// confirma compares this exactly, with no trimming and no change of case. Label4 repeats the
// phrase for the user and the Confirma box is created with size 12, the phrase's own length, so a
// new phrase means changing those two as well.
const QString kConfirmacion = QStringLiteral("SEBLPN PKWJU");
}

FBorSer::FBorSer() : forms::DialogBase(QStringLiteral("FBorSer")) {
    setCaption(QStringLiteral("BORRADO DE SERIES DE DOCUMENTOS"));
    setTituloProceso(QStringLiteral("BORRADO DE SERIES"));
    setVentanaTwips({6600, 9600, 1200, 1500}, {7400, 11000, 1200, 1800});
    auto* v = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    barra->agregaSeparador();
    barra->agregaHueco();
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por nombre"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(barra);
    const QStringList avisos = {
        QStringLiteral("Atención:   Este proceso realiza el borrado de TODOS los documentos "
                       "pertenecientes a"),
        QStringLiteral("la serie seleccionada. Este es un proceso IRREVERSIBLE."),
        QStringLiteral("Una vez finalizado el borrado de todas las series es necesario pasar el "
                       "proceso"),
        QStringLiteral("de RECUPERACION DE DATOS para actualizar los acumulados de los Ficheros.")};
    for (int i = 0; i < avisos.size(); ++i) {
        auto* l = forms::label(QStringLiteral("Label1"), avisos[i]);
        forms::setIndiceControl(l, i);
        v->addWidget(l);
    }
    auto* g = new QGridLayout;
    g->addWidget(forms::label(QStringLiteral("Label2"), QStringLiteral("Clave del Supervisor")), 0, 0);
    g->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 10), 0, 1);
    g->addWidget(forms::label(QStringLiteral("Label3"), QStringLiteral("Introduzca la SERIE")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("SeriePan"), 2), 1, 1);
    g->addWidget(forms::label(QStringLiteral("NomSerie")), 1, 2);
    g->addWidget(forms::label(QStringLiteral("Label4"), QStringLiteral("Para continuar Teclee SEBLPN PKWJU")),
                 2, 0);
    g->addWidget(forms::textBox(QStringLiteral("Confirma"), 12), 2, 1);
    v->addLayout(g);
    v->addWidget(forms::label(QStringLiteral("Label5"),
                              QStringLiteral(" ¡¡¡ Antes de continuar aconsejamos obtener una "
                                             "copia de seguridad !!!")));
    v->addStretch(1);

    // Escape and ? act as commands here, so both are discarded before they can enter the box as
    // text.
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.caracter == QChar(27)) {
            e.descartar();
            descargar();
        } else if (e.caracter == QLatin1Char('?')) {
            e.descartar();
            buscaSerie(true);
        }
    });
    onKeyDown(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) buscaSerie(false);
    });
    onKeyDown(QStringLiteral("Confirma"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            confirma();
        }
    });
    // Button numbers start at 1 and count gaps and separators too: gap 1, Calculadora 2, separator
    // 3, gap 4, separator 5, Buscar 6, separator 7, Salir 8. Adding or removing an item in the
    // constructor shifts the numbers tested here.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 2) shell::Calculadora();
        else if (e.indice == 6) shell::ConsultaF6(this, controlActivo());
        else if (e.indice == 8) descargar();
    });
}

void FBorSer::formLoad() {
    habilita(QStringLiteral("SeriePan"), false);
    // This callback is the one place that sets m_autorizado to true, so confirma refuses to run
    // until it has been called.
    shell::ProtegeConSupervisor(this, [this] {
        m_autorizado = true;
        habilita(QStringLiteral("SeriePan"), true);
        foco(QStringLiteral("SeriePan"));
    });
    foco(QStringLiteral("SupPass"));
}

// Leaves its argument untouched, so the window itself does not object to being closed.
void FBorSer::formUnload(bool&) {
    db::Sesion& s = db::sesion();
    s.ProcesoFin = QStringLiteral("BORRADO DE SERIES");
    s.ProcesoActual = QStringLiteral("MENU");
}

// With consulta true it only puts the chosen code in the box, and the name is loaded by a later
// Enter. With consulta false it normalises the typed code and reads its name from Series.
void FBorSer::buscaSerie(bool consulta) {
    db::Sesion& s = db::sesion();
    QString cod = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    if (consulta) {
        // Emptied first so that a code left by an earlier lookup is not taken for a choice made in
        // this one. If it is still empty afterwards, the typed code stays.
        s.CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("SerCodKey"), cod, {}, QStringLiteral("Series"), true);
        if (!s.CodigoElegido.isEmpty()) cod = s.CodigoElegido.trimmed();
        setTexto(QStringLiteral("SeriePan"), cod);
        foco(QStringLiteral("SeriePan"));
        return;
    }
    setTexto(QStringLiteral("SeriePan"), cod);
    // Cleared before the search because confirma reads a filled NomSerie as the sign that the
    // series was found. An empty or unknown code therefore leaves the deletion blocked.
    setTexto(QStringLiteral("NomSerie"), QString());
    if (cod.isEmpty()) return;
    dao::Recordset q = s.dbEmpresa.openRecordset(
        QStringLiteral("SELECT SerNom FROM Series WHERE SerCod = ?"), {cod},
        dao::RecordsetType::Snapshot);
    if (!q.eof()) {
        setTexto(QStringLiteral("NomSerie"), q.value(0).toString());
        return;
    }
    // An unknown code is handed to FSeries through the session. The name is not read again on
    // return, so Enter has to be pressed once more in SeriePan.
    s.CodigoPasado = cod;
    forms::abreFormulario(QStringLiteral("FSeries"), true);
    foco(QStringLiteral("SeriePan"));
}

void FBorSer::confirma() {
    if (texto(QStringLiteral("Confirma")) != kConfirmacion) {
        QApplication::beep();
        foco(QStringLiteral("SeriePan"));
        return;
    }
    if (!m_autorizado || texto(QStringLiteral("NomSerie")).isEmpty()) {
        foco(QStringLiteral("SeriePan"));
        return;
    }
    ejecuta();
    QApplication::beep();
    // One authorisation covers one attempt. Whether or not anything was deleted, the boxes are
    // emptied and the password is needed again for the next series.
    m_autorizado = false;
    for (const char* c : {"SupPass", "Confirma", "SeriePan", "NomSerie"})
        setTexto(QString::fromLatin1(c), QString());
    foco(QStringLiteral("SupPass"));
}

bool FBorSer::ejecuta() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    ProcesoLargo p(this);
    if (!p.tomaExclusiva()) return false;
    QString error;
    bool hecho = false;
    // The order of this chain matters: BorraSerie is reached only when the copy has succeeded,
    // since the deletion cannot be undone from this window.
    if (!CopiaSeguridadSerie(serie, &error)) {
        vb::MsgBox(QStringLiteral("No se ha podido obtener la copia de seguridad de la serie: ") +
                       error + QStringLiteral("\rNo se ha borrado nada."),
                   vb::vbCritical);
    } else if (!BorraSerie(serie, &error)) {
        vb::MsgBox(QStringLiteral("No se ha podido borrar la serie: ") + error +
                       QStringLiteral("\rNo se ha borrado nada."),
                   vb::vbCritical);
    } else {
        hecho = true;
    }
    // Exclusive use is given up before the success message, so it is not held while that message
    // waits for the user.
    p.liberaExclusiva();
    if (hecho) vb::MsgBox(QString::fromUtf8(kSerieEliminada), vb::vbInformation);
    return hecho;
}

} // namespace tools
