/*
 * Runs the recovery of the company's data from one window. ejecuta reads the ticked options once
 * and goes through them in a fixed order: packed copy, repair, then rebuild, with a dated copy
 * before it if verification asks for one. A ProcesoLargo local to ejecuta carries titles, failures
 * and exclusive use; m_proceso points to it during the run, which lets cmnParar stop it and keeps
 * the window from closing. A noted failure skips the steps that follow but not the ending, which
 * releases the company, prints, reopens it and enables the controls.
 */
#include "tools/fRecup.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "db/Tablas.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "tools/ProcesoLargo.h"
#include "tools/fCierre.h"
#include "tools/FExpDoc.h"
#include "tools/FExpFic2.h"
#include "tools/FExpFich.h"
#include "tools/FExpHis.h"
#include "tools/fExpMenu.h"
#include "tools/fImpBarnol.h"
#include "tools/fImpor.h"
#include "tools/Recuperacion.h"
#include "tools/Herramientas2.h"
#include "tools/VentanasEmpresa.h"

namespace tools {

namespace {

// The vertical policy Maximum keeps a label no taller than its text needs, so spare height goes to
// the stretch above the buttons.
QLabel* etiqueta(const QString& nombre, int indice, const QString& texto = {}) {
    QLabel* l = forms::label(nombre, texto);
    forms::setIndiceControl(l, indice);
    l->setWordWrap(true);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return l;
}

QCheckBox* casilla(const QString& nombre, int indice, const QString& texto, bool marcada) {
    QCheckBox* c = forms::checkBox(nombre, texto);
    if (indice >= 0) forms::setIndiceControl(c, indice);
    c->setChecked(marcada);
    return c;
}

} // namespace

fRecup::fRecup() : forms::DialogBase(QStringLiteral("fRecup")) {
    setCaption(QStringLiteral("Recuperación de Datos"));
    setVentanaTwips({9000, 9900, 600, 1200}, {10200, 11400, 600, 1500});
    setTituloProceso(QStringLiteral("RECUPERACION DE DATOS"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("Label1"), 0,
                          QStringLiteral("   Atención:   Este proceso realiza la reparación / "
                                         "compactación y recuperación de los datos de la empresa "
                                         "actural.")));
    v->addWidget(etiqueta(QStringLiteral("Label1"), 1,
                          QStringLiteral("    ¡¡¡ Antes de continuar aconsejamos obtener una "
                                         "copia de seguridad en soporte nuevo !!!!")));
    v->addWidget(etiqueta(QStringLiteral("Label1"), 2,
                          QStringLiteral("                    ¡¡¡¡¡¡   No debe haber ningún "
                                         "usuario utilizando esta empresa.    !!!!!!")));
    v->addWidget(etiqueta(QStringLiteral("Label1"), 3));

    auto* op = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(op);
    // The two chkPack boxes are told apart by index: 1 is the copy before the recovery, 0 the copy
    // before the verification. The index does not follow the position on the form, so ejecuta must
    // read them with these same numbers.
    g->addWidget(casilla(QStringLiteral("chkPack"), 1,
                         QStringLiteral("Obtener un fichero empaquetado, como copia, previo a la "
                                        "Recuperación"),
                         true),
                 0, 0, 1, 2);
    g->addWidget(casilla(QStringLiteral("chkRep"), -1,
                         QStringLiteral("&Reparación y compactación de la base de datos"), true),
                 1, 0, 1, 2);
    g->addWidget(
        casilla(QStringLiteral("chkAcu"), -1, QStringLiteral("reconstrucción de &Ficheros"), true),
        2, 0, 1, 2);
    g->addWidget(casilla(QStringLiteral("Verificar"), -1,
                         QStringLiteral(" Verificación de Archivos "), false),
                 3, 0);
    // Counts only when both Verificar and chkAcu are ticked, since ejecuta looks at it inside the
    // rebuild.
    g->addWidget(casilla(QStringLiteral("chkPack"), 0,
                         QStringLiteral("Crear copia empaquetada previa a la Verificación"), true),
                 3, 1);
    auto* aviso = etiqueta(QStringLiteral("Label2"), -1,
                           QStringLiteral("Si selecciona ésta opción se comprobará la existencia "
                                          "de los códigos en los ficheros de Tablas de Descuento, "
                                          "Comisiones de Agentes, Tarifas de Precios, Saldos "
                                          "Anuales, Datos de Envío y Fiscales, Plantillas de "
                                          "Facturación, Referencias Alternativas y Referencias de "
                                          "Proveedores.") +
                               QLatin1Char(' ') +
                               QStringLiteral("Se suprimirán todos aquellos registros que no "
                                              "existan en los ficheros maestros.  ") +
                               QLatin1Char(' ') +
                               QStringLiteral("Al tener que verificar varias Tablas, el proceso "
                                              "de recuperación podría demorarse en unos minutos."));
    g->addWidget(aviso, 4, 0, 1, 2);
    v->addWidget(op);

    auto* prog = forms::frame(QStringLiteral("Frame2"));
    auto* pv = new QVBoxLayout(prog);
    for (int i = 0; i < 3; ++i)
        pv->addWidget(etiqueta(QStringLiteral("frLabel"), i));
    pv->addWidget(forms::label(QStringLiteral("lblReg")));
    auto* barra = forms::progressBar(QStringLiteral("PrgBar"));
    barra->setVisible(false);
    pv->addWidget(barra);
    // These two texts and lblCopia stay hidden until ejecuta has the name of a dated copy to show.
    for (int i = 0; i < 2; ++i) {
        auto* l = etiqueta(QStringLiteral("lblMsgCopia"), i,
                           i == 0 ? QStringLiteral("Se creará el fichero:")
                                  : QStringLiteral("Si existe algún problema se puede "
                                                   "desempaquetar desde el explorador de Windows y "
                                                   "volver al estado anterior a éste proceso."));
        l->setVisible(false);
        pv->addWidget(l);
    }
    auto* copia = forms::label(QStringLiteral("lblCopia"));
    copia->setVisible(false);
    pv->addWidget(copia);
    v->addWidget(prog);

    v->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    auto* parar = forms::commandButton(QStringLiteral("cmnParar"), QStringLiteral("&Detener"));
    parar->setEnabled(false);
    botones->addWidget(parar);
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v->addLayout(botones);

    onClick(QStringLiteral("cmnOk"), [this] { ejecuta(); });
    // m_proceso is null outside a run. The click can arrive in the middle of one because events
    // are processed on this same thread, as marcaEnCurso does.
    onClick(QStringLiteral("cmnParar"), [this] {
        if (m_proceso) m_proceso->detener();
    });
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_proceso) descargar();
    });
    imprime = [] { ImprimeProblemas(); };
}

// m_proceso is not owned, as it points to a local of ejecuta, so there is nothing to free here.
fRecup::~fRecup() = default;

void fRecup::formLoad() {
    setTexto(QStringLiteral("Label1"), db::sesion().RutaBaseEmpresa, 3);
}

void fRecup::formUnload(bool& cancelar) {
    // Not while a run holds the company.
    if (m_proceso) {
        // Close requests can arrive during a run through the events it processes, and destroying
        // the window then would pull it from under ejecuta.
        cancelar = true;
        return;
    }
    shell::FinProcesoExclusivo(QStringLiteral("RECUPERACION DE DATOS"));
}

// Puts the running option in bold and back. Events are processed even if the control is not found:
// this repaints the window and lets a click on cmnParar through between steps.
void fRecup::marcaEnCurso(const char* opcion, bool enCurso) {
    if (QWidget* w = buscaControl(QString::fromLatin1(opcion))) {
        QFont f = w->font();
        f.setBold(enCurso);
        w->setFont(f);
    }
    QApplication::processEvents();
}

QString fRecup::ejecuta() {
    db::Sesion& s = db::sesion();
    // Only a path containing this file name, in any letter case, is accepted; any other ends the
    // method before a question is asked, with an empty text.
    if (!s.RutaBaseEmpresa.contains(QStringLiteral("gesvornw.mdb"), Qt::CaseInsensitive)) return {};
    QLabel* titulo = qobject_cast<QLabel*>(buscaControl(QStringLiteral("frLabel"), 0));
    if (titulo) titulo->setStyleSheet(QString());
    if (vb::MsgBox(QStringLiteral("¿Desea continuar: ") + s.RutaBaseEmpresa,
                   vb::vbYesNo | vb::vbQuestion) != vb::vbYes)
        return {};

    ProcesoLargo p(this);
    // Comes before any control is disabled, so a refusal can return with nothing to undo.
    if (!p.tomaExclusiva()) return {};
    // p lives on this stack frame, so the pointer has to be cleared before the method ends. Do not
    // add a return between here and the release below; it would also leave the controls disabled.
    m_proceso = &p;
    // Searched with findChildren because chkPack names two boxes and both must be caught.
    for (const char* c : {"cmnOk", "cmnSalir", "chkPack", "chkRep", "chkAcu", "Verificar"})
        for (QWidget* w : findChildren<QWidget*>(QString::fromLatin1(c)))
            w->setEnabled(false);
    habilita(QStringLiteral("cmnParar"), true);

    // The choices are taken once, so the steps below work from fixed values whatever the events
    // processed meanwhile do.
    const bool pack = marcado(QStringLiteral("chkPack"), 1);
    const bool rep = marcado(QStringLiteral("chkRep"));
    const bool acu = marcado(QStringLiteral("chkAcu"));
    const bool verificar = marcado(QStringLiteral("Verificar"));
    const bool packVerificar = marcado(QStringLiteral("chkPack"), 0);

    try {
        if (pack) {
            p.titulo(0, QStringLiteral("Proceso en ejecución. Por favor espere."));
            QString error;
            // A copy that could not be made is noted as a failure, which the tests of p.fallo()
            // below use to skip the repair and the rebuild.
            if (!EmpaquetaEmpresa(&error))
                p.anotaFallo(QStringLiteral("Copia empaquetada"), error);
            else
                p.titulo(0, QStringLiteral("Proceso de empaquetado finalizado."));
        }
        if (rep && !p.fallo()) {
            p.titulo(0, QStringLiteral("Reparación y Compactación de Datos"));
            marcaEnCurso("chkRep", true);
            ReparayCompacta(p);
            marcaEnCurso("chkRep", false);
        }
        if (acu && !p.fallo()) {
            marcaEnCurso("chkAcu", true);
            p.titulo(0, QStringLiteral("Reconstrucción de Ficheros"));
            // Packed here, after the repair and just before the rebuild, because the verification
            // deletes rows whose codes are missing from the master files.
            if (verificar && packVerificar) {
                QString error;
                const QString nombre = EmpaquetaCopiaFechada(reloj(), &error);
                if (nombre.isEmpty()) {
                    p.anotaFallo(QStringLiteral("Copia empaquetada fechada"), error);
                } else {
                    setTexto(QStringLiteral("lblCopia"), nombre);
                    muestra(QStringLiteral("lblMsgCopia"), true, 0);
                    muestra(QStringLiteral("lblMsgCopia"), true, 1);
                    muestra(QStringLiteral("lblCopia"), true);
                }
            }
            // Asked again because the dated copy may have failed just above, and the rebuild must
            // not start without it.
            if (!p.fallo()) ReconstruyeFicheros(p, verificar);
            marcaEnCurso("chkAcu", false);
        }
    } catch (const dao::DaoError& e) {
        // A database error becomes a noted failure instead of leaving the method, so the ending
        // below still releases the company and enables the window.
        p.anotaFallo(QStringLiteral("Recuperación de Datos"),
                     QStringLiteral("Número de error: %1 %2").arg(e.number()).arg(e.description()));
    }

    p.ocultaBarra();
    const QString final = p.textoFinal();
    if (titulo) {
        titulo->setStyleSheet(p.fallo() ? QStringLiteral("background-color: #ff8080")
                                        : QStringLiteral("background-color: yellow"));
        titulo->setText(final);
    }
    // Back to shared use for the print (the viewer opens the database on its own), then the
    // user's rows go and the company is opened again.
    p.liberaExclusiva();
    // Cleared while p still exists; from here formUnload lets the window close again.
    m_proceso = nullptr;
    // The rebuild left its last posting code; the window's own code again for its closing.
    s.ProgramaActivo = QStringLiteral("PRECUP");
    if (imprime) imprime();
    db::BorraProcesosUsuario();
    db::AbreFicheros();
    for (const char* c : {"cmnOk", "cmnSalir", "chkRep", "chkAcu", "Verificar"})
        habilita(QString::fromLatin1(c), true);
    habilita(QStringLiteral("chkPack"), true, 0);
    habilita(QStringLiteral("chkPack"), true, 1);
    habilita(QStringLiteral("cmnParar"), false);
    // Must follow the loop above: a disabled button cannot take the focus.
    foco(QStringLiteral("cmnSalir"));
    return final;
}

// Ties each window name to a factory that builds a new instance per call. fRecup passes the same
// text to its DialogBase, so a rename has to touch both places. The last two calls add the windows
// that other modules register for themselves.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("fRecup"), [] { return new fRecup; });
    forms::registraFormulario(QStringLiteral("fCierre"), [] { return new fCierre; });
    forms::registraFormulario(QStringLiteral("fExpMenu"), [] { return new fExpMenu; });
    forms::registraFormulario(QStringLiteral("FExpFich"), [] { return new FExpFich; });
    forms::registraFormulario(QStringLiteral("FExpFic2"), [] { return new FExpFic2; });
    forms::registraFormulario(QStringLiteral("FExpHis"), [] { return new FExpHis; });
    forms::registraFormulario(QStringLiteral("FExpDoc"), [] { return new FExpDoc; });
    forms::registraFormulario(QStringLiteral("fImpor"), [] { return new fImpor; });
    forms::registraFormulario(QStringLiteral("fImpBarnol"), [] { return new fImpBarnol; });
    registraVentanasEmpresa();
    registraFormulariosPurgasEIva();
}

} // namespace tools
