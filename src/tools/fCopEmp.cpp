/*
 * Copies one company over another after a double confirmation, then makes the destination the
 * company in use and closes. The operator resolves the origin first: m_origenHallado keeps the
 * focus out of the destination box until the origin code has been found. The destination may be an
 * unknown code, in which case a name made from the origin's is proposed. Copia reads both boxes
 * again, and m_enCurso holds the window open while CopiaEmpresa works.
 */
#include "tools/fCopEmp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "tools/HerramientasEmpresa.h"
#include "tools/VentanasEmpresa.h"

namespace tools {

namespace {

// Title of the window's process and also the text formUnload passes on when the window ends, so
// both must agree.
constexpr const char* kProceso = "COPIA ENTRE EMPRESAS";
constexpr const char* kAtencion = "¡¡¡ A T E N C I O N !!!";

} // namespace

fCopEmp::fCopEmp() : forms::FormBase(QStringLiteral("fCopEmp")) {
    setCaption(QStringLiteral("Copia de Empresas"));
    setVentanaTwips({4500, 8400, 900, 1500}, {5400, 10200, 900, 1800});
    setTituloProceso(QLatin1String(kProceso));
    auto* v = new QVBoxLayout(this);
    for (const char* t : {"  Este proceso realiza una copia de los datos de la empresa",
                          "  de Origen sobre la empresa de Destino."})
        v->addWidget(new QLabel(QString::fromUtf8(t)));

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Empresa origen")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("EmpCod1"), 10), 0, 1);
    g->addWidget(forms::label(QStringLiteral("EmpNom1")), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Empresa destino")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("EmpCod2"), 10), 1, 1);
    g->addWidget(forms::label(QStringLiteral("EmpNom2")), 1, 2);
    g->setColumnStretch(2, 1);
    v->addLayout(g);

    auto* aviso = new QVBoxLayout;
    for (const char* t : {"Si la empresa de destino existe y tiene datos", "¡¡¡ SE PERDERAN !!!",
                          "    Los demás usuarios deberan salir del programa"}) {
        auto* l = new QLabel(QString::fromUtf8(t));
        forms::pintaFondo(l, QColor(255, 255, 160));
        aviso->addWidget(l);
    }
    v->addLayout(aviso);
    v->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    // Enter looks the typed code up as it is, "?" opens the pick window first; the kind of key is
    // read before the event is discarded.
    onKeyPress(QStringLiteral("EmpCod1"), [this](forms::Evento& e) {
        if (e.esEnter() || e.esCaracter('?')) {
            const bool consulta = !e.esEnter();
            e.descartar();
            origenIntro(consulta);
        }
    });
    onKeyPress(QStringLiteral("EmpCod2"), [this](forms::Evento& e) {
        if (e.esEnter() || e.esCaracter('?')) {
            const bool consulta = !e.esEnter();
            e.descartar();
            destinoIntro(consulta);
        }
    });
    // Entering the destination sends the focus back while the origin is unresolved. A name is
    // proposed only when the field is empty, so the name of an existing destination found by
    // destinoIntro is not overwritten.
    onGotFocus(QStringLiteral("EmpCod2"), [this] {
        setTexto(QStringLiteral("EmpCod1"), texto(QStringLiteral("EmpCod1")).toUpper());
        if (!m_origenHallado) {
            foco(QStringLiteral("EmpCod1"));
            return;
        }
        if (texto(QStringLiteral("EmpNom2")).isEmpty())
            setTexto(QStringLiteral("EmpNom2"), NombreCopia(texto(QStringLiteral("EmpNom1"))));
    });
    // The code is put in capitals on every exit, even during a run or a lookup. After that an
    // empty box takes the focus back, unless the operator is leaving or returning to the origin.
    onLostFocus(QStringLiteral("EmpCod2"), [this] {
        setTexto(QStringLiteral("EmpCod2"), texto(QStringLiteral("EmpCod2")).trimmed().toUpper());
        if (m_enCurso || m_consultando) return;
        const QString a = nombreControlActivo();
        if (a == QLatin1String("cmnSalir") || a == QLatin1String("EmpCod1")) return;
        if (texto(QStringLiteral("EmpCod2")).isEmpty()) foco(QStringLiteral("EmpCod2"));
    });
    onClick(QStringLiteral("cmnOk"), [this] { Copia(); });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
}

void fCopEmp::formLoad() {
    const db::Sesion& s = db::sesion();
    setTexto(QStringLiteral("EmpCod1"), s.EmpresaActual.trimmed());
    setTexto(QStringLiteral("EmpNom1"), NombreDeEmpresa(s.EmpresaActual, nullptr));
    // The origin starts as the company in use, so it counts as found and the operator can go
    // straight to the destination without pressing Enter.
    m_origenHallado = true;
    foco(QStringLiteral("EmpCod1"));
}

void fCopEmp::origenIntro(bool consulta) {
    // Dropped first and set again only after a successful lookup, so a wrong code keeps the
    // destination box closed.
    m_origenHallado = false;
    QString t = texto(QStringLiteral("EmpCod1")).trimmed();
    if (consulta) {
        // The pick window takes the focus away; this flag stops the lost-focus handler of EmpCod2
        // from pulling it back meanwhile.
        m_consultando = true;
        t = ConsultaEmpresa(t).trimmed();
        m_consultando = false;
    }
    setTexto(QStringLiteral("EmpCod1"), t);
    bool hay = false;
    const QString nombre = NombreDeEmpresa(t, &hay);
    if (!hay) {
        foco(QStringLiteral("EmpCod1"));
        return;
    }
    setTexto(QStringLiteral("EmpNom1"), nombre);
    // Emptied because a proposed name belongs to the former origin, and the got-focus handler of
    // EmpCod2 fills only an empty field.
    setTexto(QStringLiteral("EmpNom2"), QString());
    // Must be set before the focus moves, or the handler of EmpCod2 would send it straight back.
    m_origenHallado = true;
    foco(QStringLiteral("EmpCod2"));
}

// An unknown code is not an error here, since the copy can create the company: the field then
// shows the name NombreCopia derives from the origin's. Only an empty code keeps the focus from
// going on to cmnOk.
void fCopEmp::destinoIntro(bool consulta) {
    QString t = texto(QStringLiteral("EmpCod2")).trimmed();
    if (consulta) {
        m_consultando = true;
        t = ConsultaEmpresa(t).trimmed();
        m_consultando = false;
    }
    t = t.toUpper();
    setTexto(QStringLiteral("EmpCod2"), t);
    bool hay = false;
    const QString nombre = NombreDeEmpresa(t, &hay);
    setTexto(QStringLiteral("EmpNom2"),
             hay ? nombre : NombreCopia(texto(QStringLiteral("EmpNom1"))));
    if (!t.isEmpty()) foco(QStringLiteral("cmnOk"));
}

// Checks, asks twice, copies and switches company. Each refusal returns false with the window
// still open and the focus on the control to use next.
bool fCopEmp::Copia() {
    db::Sesion& s = db::sesion();
    if (m_enCurso) return false;
    const QString origen = texto(QStringLiteral("EmpCod1")).trimmed().toUpper();
    const QString destino = texto(QStringLiteral("EmpCod2")).trimmed().toUpper();
    // Two empty boxes are also equal and stop here, so the later test for empty codes meets just
    // the case where one of them is missing.
    if (origen == destino) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("La empresa de destino no puede ser la misma que la de origen."),
                   vb::vbOKOnly);
        foco(QStringLiteral("EmpCod2"));
        return false;
    }
    // The second button, No, is the default in both questions, so a stray Enter does not start the
    // copy.
    const int estilo = vb::vbYesNo | vb::vbDefaultButton2 | vb::vbCritical;
    // The second question is asked only after a Yes to the first; any other answer to either one
    // gives up and moves the focus to cmnSalir.
    if (vb::MsgBox(QStringLiteral("¿Desea continuar?. ¡¡¡Si la Empresa de destino tiene datos se "
                                  "perderán !!!"),
                   estilo, QString::fromUtf8(kAtencion)) != vb::vbYes ||
        vb::MsgBox(QStringLiteral("Se van a copiar los datos de una Empresa sobre otra. ¿Está "
                                  "usted seguro de continuar? "),
                   estilo, QString::fromUtf8(kAtencion)) != vb::vbYes) {
        foco(QStringLiteral("cmnSalir"));
        return false;
    }
    if (origen.isEmpty() || destino.isEmpty()) {
        foco(QStringLiteral("EmpCod1"));
        return false;
    }
    // Set around the copy alone. It makes Copia, Esc and cmnSalir do nothing meanwhile, and
    // formUnload passes it on too.
    m_enCurso = true;
    QString error;
    const bool ok = CopiaEmpresa(origen, destino, &error);
    m_enCurso = false;
    if (!ok) {
        // Nothing changed: the company in use stays, the window too, for another code.
        vb::MsgBox(error, vb::vbExclamation);
        foco(QStringLiteral("EmpCod2"));
        return false;
    }
    // Reached only after a good copy: the processes are removed first, then the company changes,
    // and the session takes the code last.
    db::BorraProcesosUsuario();
    QString codigo = destino;
    db::CambiaDeEmpresa(codigo);
    s.EmpresaActual = codigo;
    // m_enCurso has to be false again by now, because formUnload hands it to
    // TerminaVentanaExclusiva together with the cancel flag.
    descargar();
    return true;
}

void fCopEmp::formKeyDown(forms::Evento& e) { CierraConEscEnCodigos(*this, e, m_enCurso); }

void fCopEmp::formUnload(bool& cancelar) {
    shell::TerminaVentanaExclusiva(m_enCurso, cancelar, QLatin1String(kProceso));
}

} // namespace tools
