/*
 * Runs the year-end close from a window: it gathers the documents to carry over, the closing date
 * and year, the new company and the operator, and passes them to EjecutaCierre. When the current
 * year is already closed, the run button is withheld until the user ticks OK1. ejecuta goes
 * through a fixed order: required boxes, CompruebaCierre, exclusive use, then the run itself.
 * m_enCurso is up during that last step and keeps the window from closing, starting again or
 * pulling the focus back.
 */
#include "tools/fCierre.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "tools/Cierre.h"
#include "tools/ProcesoLargo.h"

namespace tools {

namespace {

constexpr const char* kProceso = "CIERRE DE GESTION";
constexpr const char* kFinalizado =
    "PROCESO DE CIERRE FINALIZADO. Recuerde que tiene que cambiar el Código de la Empresa de "
    "Contabilidad en la nueva empresa de Gestión. Pulse una tecla. ";

QLabel* etiqueta(const QString& nombre, const QString& texto) {
    QLabel* l = forms::label(nombre, texto);
    l->setWordWrap(true);
    return l;
}

} // namespace

// One clock for the whole program, returned by reference so that a caller can put another date
// source in its place; the replacement stays for windows opened later.
std::function<QDate()>& fCierre::reloj() {
    static std::function<QDate()> r = [] { return QDate::currentDate(); };
    return r;
}

fCierre::fCierre() : forms::DialogBase(QStringLiteral("fCierre")) {
    setCaption(QStringLiteral("Cierre de Ejercicio"));
    setVentanaTwips({6600, 10800, 900, 1200}, {7600, 12600, 900, 1500});
    setTituloProceso(QLatin1String(kProceso));
    auto* v = new QVBoxLayout(this);

    auto* ticks = new QGridLayout;
    // The order is that of DatosCierre::casillas, and ejecuta repeats it in its list of names; a
    // box moved in one has to move in the other, or its tick would govern another kind of
    // document.
    const QList<QPair<const char*, const char*>> casillas{
        {"ChkPedPro", "Traspasar &Pedidos a Proveedor Pendientes"},
        {"ChkPedCli", "Traspasar Pedidos de &Cliente Pendientes"},
        {"ChkPresu", "Traspasar Pres&Upuestos Pendientes"},
        {"ChkProfor", "Traspasar Pr&Oformas Pendientes"},
        {"ChkAlba", "Traspasar &Albaranes Pendientes"},
        {"ChkMatri", "Traspasar &Matrículas Pendientes"}};
    const DatosCierre defecto;
    for (int i = 0; i < casillas.size(); ++i) {
        QCheckBox* c = forms::checkBox(QString::fromLatin1(casillas[i].first),
                                       QString::fromUtf8(casillas[i].second));
        c->setChecked(defecto.casillas[i]);
        ticks->addWidget(c, i % 3, i / 3);
    }
    v->addLayout(ticks);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Fecha de Cierre de Ejercicio")), 0, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha")), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Año de Cierre para Saldos Anuales")), 1, 0);
    g->addWidget(forms::textBox(QStringLiteral("AÑOCIERRE"), 4), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Código de la nueva Empresa")), 2, 0);
    g->addWidget(forms::textBox(QStringLiteral("EmpCod2"), 10), 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Código de Operario")), 3, 0);
    g->addWidget(forms::textBox(QStringLiteral("Operario"), 10), 3, 1);
    g->setColumnStretch(2, 1);
    v->addLayout(g);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::pictureButton(QStringLiteral("cmnOk"),
                                            QStringLiteral("Realizar el cierre de ejercicio"),
                                            forms::iconoPara(QStringLiteral("Aceptar"))));
    botones->addWidget(forms::pictureButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir"),
                                            forms::iconoPara(QStringLiteral("Salir"))));
    v->addLayout(botones);

    v->addWidget(etiqueta(QStringLiteral("Label2"), QString()));
    v->addWidget(etiqueta(
        QStringLiteral("Label11"),
        QStringLiteral(" ATENCION: Este proceso realiza el Cierre de Ejecicio de Gestión en la "
                       "empresa actual y traspasa todos\nlos datos de los ficheros maestros a la "
                       "nueva empresa.\nAconsejamos realizar una copia de seguridad antes de "
                       "realizar este proceso.\nTodos los usuarios deberán estar fuera del "
                       "programa aunque trabajen con distintas empresas.")));
    QGroupBox* marco = forms::frame(QStringLiteral("Frame1"));
    auto* fv = new QVBoxLayout(marco);
    QLabel* aviso = etiqueta(QStringLiteral("Label8"),
                             QStringLiteral(" ATENCION: Esta empresa ya está cerrada. Si realiza de "
                                            "nuevo el cierre y la empresa nueva tiene datos,\n"
                                            "éstos se perderan."));
    forms::pintaFondo(aviso, QColor(255, 255, 160));
    fv->addWidget(aviso);
    fv->addWidget(forms::checkBox(QStringLiteral("OK1"),
                                  QStringLiteral("&Desea continuar con el cierre")));
    marco->setVisible(false);
    v->addWidget(marco);
    v->addStretch();

    // Ticking OK1 sends the focus to this box, so without the test the check would run again,
    // disable cmnOk and undo the consent just given.
    onGotFocus(QStringLiteral("ChkPedPro"), [this] {
        if (!marcado(QStringLiteral("OK1"))) compruebaCerrada();
    });
    onClick(QStringLiteral("OK1"), [this] {
        if (!marcado(QStringLiteral("OK1"))) return;
        habilita(QStringLiteral("cmnOk"), true);
        muestra(QStringLiteral("Frame1"), false);
        foco(QStringLiteral("ChkPedPro"));
    });
    onKeyPress(QStringLiteral("EmpCod2"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            empresaIntro(false);
        } else if (e.esCaracter('?')) {
            e.descartar();
            empresaIntro(true);
        }
    });
    onLostFocus(QStringLiteral("EmpCod2"), [this] {
        const QString t = texto(QStringLiteral("EmpCod2")).trimmed().toUpper();
        setTexto(QStringLiteral("EmpCod2"), t);
        // ejecuta disables this box for the run, which can itself take the focus away; no message
        // or focus change is wanted then.
        if (m_enCurso || !buscaControl(QStringLiteral("EmpCod2"))->isEnabled()) return;
        // Leaving for the exit button lets the window close with the box empty.
        const QString destino = nombreControlActivo();
        if (destino == QLatin1String("cmnSalir")) return;
        if (t.isEmpty()) {
            foco(QStringLiteral("EmpCod2"));
            return;
        }
        if (t.compare(db::sesion().EmpresaActual.trimmed(), Qt::CaseInsensitive) == 0) {
            vb::Beep();
            vb::MsgBox(QStringLiteral("La empresa de destino no puede ser la misma que la de "
                                      "origen."),
                       vb::vbOKOnly);
            foco(QStringLiteral("EmpCod2"));
        }
    });
    onKeyPress(QStringLiteral("Operario"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            operarioIntro(false);
        } else if (e.esCaracter('?')) {
            e.descartar();
            operarioIntro(true);
        }
    });
    onKeyDown(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) {
            e.descartar();
            foco(QStringLiteral("Fecha"));
        }
    });
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) {
            e.descartar();
            e.detener();
            foco(QStringLiteral("Fecha"));
        }
    });
    onLostFocus(QStringLiteral("Fecha"), [this] {
        if (m_enCurso || nombreControlActivo() == QLatin1String("cmnSalir")) return;
        // LeeFecha makes the test and ValidaFecha follows only on a bad date, called for its
        // effect since its result is dropped.
        if (!shell::LeeFecha(texto(QStringLiteral("Fecha"))).isValid()) {
            shell::ValidaFecha(texto(QStringLiteral("Fecha")));
            foco(QStringLiteral("Fecha"));
        }
    });
    onClick(QStringLiteral("cmnOk"), [this] { ejecuta(); });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
}

void fCierre::formLoad() {
    db::Sesion& s = db::sesion();
    const QDate hoy = reloj()();
    // In January the year to close is the one just ended: 15 January 2025 gives 2024 and
    // "31/12/24", while 10 February 2025 gives 2025 and "31/12/25". The padding keeps two digits,
    // so 2009 ends in "09".
    const int ano = hoy.month() == 1 ? hoy.year() - 1 : hoy.year();
    setTexto(QStringLiteral("Fecha"),
             QStringLiteral("31/12/") + QString::number(ano % 100).rightJustified(2, QLatin1Char('0')));
    setTexto(QStringLiteral("AÑOCIERRE"), QString::number(ano));
    try {
        dao::Recordset emp = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
        emp.setIndex(QStringLiteral("EmpCodKey"));
        emp.seek(QStringLiteral("="), QVariantList{s.EmpresaActual});
        // An unknown company or a database error leaves RutaFichero as it was, and the window
        // still opens.
        if (!emp.noMatch()) s.RutaFichero = emp.value("EmpNomFile").toString();
    } catch (const dao::DaoError&) {
    }
    foco(QStringLiteral("ChkPedPro"));
    // The first box has the focus as the window opens: the check its focus runs.
    compruebaCerrada();
}

// Puts the window in one of two states: year open, with the frame hidden and cmnOk enabled, or
// year closed, with the frame shown, cmnOk disabled and the focus on OK1. A database error counts
// as open here.
void fCierre::compruebaCerrada() {
    bool cerrada = false;
    try {
        cerrada = db::EjercicioCerrado();
    } catch (const dao::DaoError&) {
    }
    if (!cerrada) {
        muestra(QStringLiteral("Frame1"), false);
        habilita(QStringLiteral("cmnOk"), true);
        return;
    }
    // Told once: the focus coming back to the first box while the frame shows says nothing new.
    if (!buscaControl(QStringLiteral("Frame1"))->isVisibleTo(this)) {
        vb::Beep();
        vb::Beep();
    }
    muestra(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("cmnOk"), false);
    foco(QStringLiteral("OK1"));
}

// Normalises the code, looks it up in Empresas and, after Enter, moves on; after a look-up the
// focus stays in the box. Inner spaces go too, so " ab 1" becomes "AB1". An empty box stops before
// the table is read, and a code that isn't found still moves to the next field, with
// m_destinoExiste false.
void fCierre::empresaIntro(bool consulta) {
    db::Sesion& s = db::sesion();
    QString t = texto(QStringLiteral("EmpCod2")).trimmed().remove(QLatin1Char(' ')).toUpper();
    if (consulta) {
        // Cleared first so that a look-up closed without a choice keeps the typed code instead of
        // picking up an earlier choice.
        s.CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("EmpCodKey"), t, QString(), QStringLiteral("Empresas"),
                              true);
        if (!s.CodigoElegido.isEmpty()) t = s.CodigoElegido.trimmed();
    }
    setTexto(QStringLiteral("EmpCod2"), t);
    if (t.isEmpty()) {
        if (consulta) foco(QStringLiteral("EmpCod2"));
        return;
    }
    m_destinoExiste = false;
    try {
        dao::Recordset emp = s.dbEmpresas.openTable(QStringLiteral("Empresas"));
        emp.setIndex(QStringLiteral("EmpCodKey"));
        emp.seek(QStringLiteral("="), QVariantList{t});
        m_destinoExiste = !emp.noMatch();
    } catch (const dao::DaoError&) {
    }
    if (consulta) foco(QStringLiteral("EmpCod2"));
    else siguienteCampo();
}

void fCierre::operarioIntro(bool consulta) {
    if (shell::ConfirmaOperario(this, QStringLiteral("Operario"), consulta)) siguienteCampo();
}

// Esc closes the window from these three boxes only; elsewhere, such as in AÑOCIERRE, this handler
// leaves the key alone.
void fCierre::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape || m_enCurso) return;
    static const QStringList cajas{"EmpCod2", "Operario", "Fecha"};
    if (!cajas.contains(nombreControlActivo())) return;
    e.descartar();
    descargar();
}

void fCierre::estado(const QString& texto) {
    // Refreshed about ten times a second: a label repainted per row would cost more than the row.
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    // Texts that come too soon are dropped, not queued: after one shown at 1000 ms, one at 1060 is
    // lost and one at 1100 appears. The last text of a run may therefore go unseen.
    if (ahora - m_ultimoEstado < 100) return;
    m_ultimoEstado = ahora;
    setTexto(QStringLiteral("Label2"), texto);
    // Lets the label repaint during the run while clicks and keys wait, so no handler is entered
    // from the user's input midway.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// True means the close was completed and the window told to unload; every false leaves the window
// open for another try.
bool fCierre::ejecuta() {
    if (m_enCurso) return false;
    DatosCierre d;
    d.fecha = texto(QStringLiteral("Fecha"));
    d.ano = texto(QStringLiteral("AÑOCIERRE")).trimmed();
    // Cleaned again as in empresaIntro, because the button can be pressed without Enter having
    // been used in the box.
    d.destino = texto(QStringLiteral("EmpCod2")).trimmed().remove(QLatin1Char(' ')).toUpper();
    d.operario = texto(QStringLiteral("Operario")).trimmed().toUpper();
    if (d.operario.isEmpty() || d.destino.isEmpty()) {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Introduzca valores en los campos de pantalla."), vb::vbInformation);
        return false;
    }
    const QStringList nombres{"ChkPedPro", "ChkPedCli", "ChkPresu", "ChkProfor", "ChkAlba", "ChkMatri"};
    for (int i = 0; i < nombres.size(); ++i) d.casillas[i] = marcado(nombres[i]);
    QString motivo;
    try {
        // An empty reason means go ahead. A database error is turned into a reason too, so a check
        // that couldn't finish stops the close.
        motivo = CompruebaCierre(d);
    } catch (const dao::DaoError& e) {
        motivo = e.description();
    }
    if (!motivo.isEmpty()) {
        vb::Beep();
        vb::MsgBox(motivo, vb::vbExclamation);
        return false;
    }

    ProcesoLargo p(this);
    if (!p.tomaExclusiva()) return false;
    // Raised only once exclusive use is held, so a refusal above leaves no state of the window to
    // undo.
    m_enCurso = true;
    // The document boxes aren't in this list; their ticks were already copied into d, so a change
    // to them can't affect the run.
    const QStringList controles{"cmnOk", "cmnSalir", "EmpCod2", "Operario", "Fecha", "AÑOCIERRE", "OK1"};
    for (const QString& c : controles) habilita(c, false);
    QString error;
    bool ok = false;
    try {
        ok = EjecutaCierre(d, p, [this](const QString& t) { estado(t); }, &error);
    } catch (const dao::DaoError& e) {
        error = e.description();
    }
    // Lowered before anything below, since formUnload cancels the closing while it is up and
    // descargar could not close the window.
    m_enCurso = false;
    for (const QString& c : controles) habilita(c, true);
    setTexto(QStringLiteral("Label2"), QString());
    if (!ok) {
        // The old company back in shared use.
        p.liberaExclusiva();
        vb::MsgBox(QStringLiteral("El cierre de ejercicio no se ha realizado. ") + error,
                   vb::vbCritical);
        // The loop above enabled cmnOk with the rest, so the check runs again to withhold it if
        // the year is closed.
        compruebaCerrada();
        return false;
    }
    m_completado = true;
    vb::MsgBox(QString::fromUtf8(kFinalizado), vb::vbInformation);
    const QStringList avisos = p.mensajes();
    if (!avisos.isEmpty())
        vb::MsgBox(QStringLiteral("Avisos de la recarga de documentos:\n") + avisos.join(QLatin1Char('\n')),
                   vb::vbExclamation);
    descargar();
    return true;
}

// Refuses to close during a run. Otherwise the exclusive process is ended on each unload, even
// when no run was started.
void fCierre::formUnload(bool& cancelar) {
    if (m_enCurso) {
        cancelar = true;
        return;
    }
    // The new company became the company in use only by a completed run (the run set it).
    shell::FinProcesoExclusivo(QLatin1String(kProceso));
}

} // namespace tools
