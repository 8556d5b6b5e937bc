/*
 * Lets the user undo a remittance behind the supervisor's password, either whole or by removing
 * ticked collections. Control moves in stages by enabling and disabling controls: formLoad leaves
 * the choices shut, desbloquea opens the list, and eligeRemesa loads the collections and fixes
 * m_remesa, the code that the later steps work on. pulsaAnular then cancels everything or sends
 * the user to the grid, where Escape in teclaRejilla removes the ticked rows and brings up the
 * output panel. The overrides peticion, formulaListado, finRemesa and trasWeb give the base window
 * what is particular to this one, and cierra is the exit shared by several paths.
 */
#include "receivables/FDevReme.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"

namespace receivables {

// Builds the controls first and connects the handlers last. Handlers find controls by their name
// strings, so renaming one here means changing each lookup of it, including those in formKeyDown
// and cierra.
FDevReme::FDevReme() : VentanaRemesa(QStringLiteral("FDevReme")) {
    setCaption(QStringLiteral("Anulación / Modificación de Remesas"));
    setVentanaTwips({10815, 16590, 1100, 400}, {10815, 16590, 1800, 1500});
    setTituloProceso(QStringLiteral("ANULACION/MODIFICACION DE REMESAS"));
    auto* principal = new QVBoxLayout(this);
    principal->setSpacing(4);
    principal->addWidget(construyeBarra("FLisReme", "PLISREME", "PDEVREME"));

    auto* arriba = new QHBoxLayout;
    auto* clave = forms::frame(QStringLiteral("Frame10"), QStringLiteral("Clave del Supervisor"));
    auto* cl = new QVBoxLayout(clave);
    cl->addWidget(forms::passwordBox(QStringLiteral("SupPass"), 20));
    cl->addWidget(new QLabel(QStringLiteral("Este proceso necesita clave del supervisor")));
    arriba->addWidget(clave);

    auto* remesa = new QGridLayout;
    remesa->addWidget(new QLabel(QStringLiteral("Código de Remesa")), 0, 0);
    auto* lista = forms::comboBox(QStringLiteral("cbRemesa"));
    lista->setMinimumWidth(280);
    remesa->addWidget(lista, 0, 1);
    auto* accion = forms::frame(QStringLiteral("Frame3"));
    auto* al = new QHBoxLayout(accion);
    al->addWidget(forms::optionButton(QStringLiteral("Option3"),
                                      QStringLiteral("&Anular la Remesa Completa")));
    al->addWidget(forms::optionButton(QStringLiteral("Option4"),
                                      QStringLiteral("&Anular Registros de la Remesa")));
    al->addWidget(forms::commandButton(QStringLiteral("cmnAnular"), QStringLiteral("A&nular")));
    remesa->addWidget(accion, 1, 0, 1, 2);
    arriba->addLayout(remesa);
    auto* notas = new QVBoxLayout;
    for (const char* nota :
         {"Si los efectos de la remesa están contabilizados, deberá anularlos de cartera de "
          "Contabilidad.",
          "Para anular algunos registros de la Remesa, márquelos y luego pulse ESCAPE."}) {
        auto* l = new QLabel(QString::fromUtf8(nota));
        l->setWordWrap(true);
        notas->addWidget(l);
    }
    arriba->addLayout(notas, 1);
    principal->addLayout(arriba);

    principal->addWidget(construyeRejilla(true), 1);
    principal->addWidget(construyeDetalle());
    principal->addWidget(construyeFichero(true));

    // desbloquea is passed as a callback; until it runs, the list and the cancel controls stay as
    // formLoad left them, disabled.
    shell::ProtegeConSupervisor(this, [this] { desbloquea(); });
    onClick(QStringLiteral("cbRemesa"), [this] { eligeRemesa(); });
    // Enter on the list takes the same path as a click, and the key is discarded so that it has no
    // further effect.
    onKeyPress(QStringLiteral("cbRemesa"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        eligeRemesa();
    });
    onClick(QStringLiteral("cmnAnular"), [this] { pulsaAnular(); });
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) { teclaRejilla(e); });
    onKeyPress(QStringLiteral("Banco1"), [this](forms::Evento& e) {
        if (e.esEnter() || e.esCaracter('?')) {
            // The kind of key is worked out before the event is discarded, so bancoIntro does not
            // depend on what the event reports afterwards. Focus moves to FechaCon only if Banco1
            // still holds text once bancoIntro returns.
            const int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
            e.descartar();
            bancoIntro(tecla);
            if (!texto(QStringLiteral("Banco1")).isEmpty()) foco(QStringLiteral("FechaCon"));
        }
    });
}

void FDevReme::formLoad() {
    VentanaRemesa::formLoad();
    setMarcado(QStringLiteral("Option3"), true);
    // Runs after the base formLoad, so these controls end up disabled whatever state the base left
    // them in.
    for (const char* c : {"cbRemesa", "Frame3", "Option3", "Option4", "cmnAnular"})
        habilita(QString::fromLatin1(c), false);
    RellenaComboRemesas();
    foco(QStringLiteral("SupPass"));
}

// The blank first entry is the "nothing chosen" state: eligeRemesa reads it as an empty code and
// loads nothing.
void FDevReme::RellenaComboRemesas() {
    auto* lista = control<QComboBox>(QStringLiteral("cbRemesa"));
    lista->clear();
    lista->addItem(QString());
    lista->addItems(CodigosRemesa());
    lista->setCurrentIndex(0);
}

// Frame3 is left out on purpose of this list: it is the Qt parent of the two options and
// cmnAnular, so they stay unusable until eligeRemesa enables the frame as well.
void FDevReme::desbloquea() {
    for (const char* c : {"cbRemesa", "Option3", "Option4", "cmnAnular"})
        habilita(QString::fromLatin1(c), true);
    foco(QStringLiteral("cbRemesa"));
}

// Detaches the old rows before any check, so an early return cannot leave the grid showing another
// remittance.
void FDevReme::eligeRemesa() {
    m_rejilla->setFuente(nullptr);
    m_rejilla->setEnabled(false);
    const QString codigo = texto(QStringLiteral("cbRemesa")).trimmed();
    if (codigo.isEmpty()) {
        habilita(QStringLiteral("Frame3"), false);
        foco(QStringLiteral("cbRemesa"));
        return;
    }
    if (codigo == QLatin1String("..")) {
        habilita(QStringLiteral("Frame3"), false);
        vb::MsgBox(QStringLiteral("Remesa Inexistente"), vb::vbOKOnly);
        foco(QStringLiteral("cbRemesa"));
        return;
    }
    // From here the code is held in m_remesa and the list is locked, which keeps the rows in the
    // grid and the remittance to be cancelled in step.
    m_remesa = codigo;
    habilita(QStringLiteral("cbRemesa"), false);
    habilita(QStringLiteral("Frame10"), false);
    auto fuente = forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("Cobros"),
                                          QStringLiteral("CobRem = ?"), {codigo},
                                          QStringLiteral("CobFac"));
    // With no collections the locks just set are lifted again, so that another code can be picked.
    if (fuente->numeroFilas() == 0) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("No existen registros para esta remesa."), vb::vbOKOnly);
        habilita(QStringLiteral("Frame3"), false);
        habilita(QStringLiteral("Frame10"), true);
        habilita(QStringLiteral("cbRemesa"), true);
        foco(QStringLiteral("cbRemesa"));
        return;
    }
    m_rejilla->setFuente(fuente);
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setEnabled(true);
    habilita(QStringLiteral("Frame3"), true);
    muestraDetalle();
    m_rejilla->setDescartarPrimeraTecla(true);
}

// With Option3 the window closes whether the answer is yes or no, and a negative result adds a
// message first. With the other option nothing is cancelled yet: the frames are locked and focus
// goes to the grid, where teclaRejilla finishes the job.
void FDevReme::pulsaAnular() {
    if (m_remesa.isEmpty()) return;
    if (marcado(QStringLiteral("Option3"))) {
        if (vb::MsgBox(QStringLiteral("¿Desea anular la Remesa completa?"),
                       vb::vbYesNo | vb::vbQuestion) == vb::vbYes) {
            if (AnulaRemesaCompleta(m_remesa) < 0)
                vb::MsgBox(QString::fromUtf8(kRemesaSinDatos), vb::vbOKOnly);
        }
        cierra();
        return;
    }
    habilita(QStringLiteral("Frame10"), false);
    habilita(QStringLiteral("Frame3"), false);
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
}

// Escape means "carry out" here, not "leave": it removes the ticked collections. Enter just shows
// the detail of the row, and other keys pass through untouched.
void FDevReme::teclaRejilla(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) {
        if (e.esEnter()) {
            e.descartar();
            muestraDetalle();
        }
        return;
    }
    e.descartar();
    const int quedan = AnulaRegistrosMarcados(m_remesa);
    // Zero or less ends the job with a message and closes the window. A positive result, say 7,
    // reloads the grid and swaps Frame1 for Frame2 so that the output can be produced.
    if (quedan <= 0) {
        vb::MsgBox(QString::fromUtf8(kRemesaSinDatos), vb::vbOKOnly);
        habilita(QStringLiteral("Frame10"), true);
        cierra();
        return;
    }
    recargaRejilla();
    m_rejilla->setEnabled(false);
    // This flag belongs to the shared session, not to the window, so it is reset by hand as the
    // grid goes out of use.
    db::sesion().EnRejilla = false;
    habilita(QStringLiteral("Frame3"), false);
    muestra(QStringLiteral("Frame1"), false);
    muestra(QStringLiteral("Frame2"), true);
    foco(QStringLiteral("Listar"));
}

void FDevReme::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    // Escape must reach the grid undiscarded, because teclaRejilla acts on it. From the controls
    // listed below it closes the window; from others, such as Option4, it is swallowed without
    // effect.
    if (activo == QLatin1String("TDBGrid1") || activo == QLatin1String("cmnOK")) return;
    e.descartar();
    if (activo == QLatin1String("cbRemesa") || activo == QLatin1String("Banco1") ||
        activo == QLatin1String("FechaCon") || activo == QLatin1String("FechaCar") ||
        activo == QLatin1String("Vencimiento") || activo == QLatin1String("Comision") ||
        activo == QLatin1String("SupPass"))
        descargar();
}


// Fields not set here keep the defaults of PeticionRemesa.
PeticionRemesa FDevReme::peticion() const {
    PeticionRemesa p;
    p.remesa = m_remesa;
    p.esquema = EsquemaSepa::DelCobro;
    p.banco = texto(QStringLiteral("Banco1")).trimmed();
    return p;
}

// Both conditions must hold, so the listing takes in collections of this remittance that also have
// CobMar set.
QString FDevReme::formulaListado() const {
    return QStringLiteral("{Cobros.CobRem} = ") + report::formulaLiteral(m_remesa) +
           QStringLiteral(" and {Cobros.CobMar} = TRUE");
}

void FDevReme::finRemesa() {
    // Lets pending events, such as repaints, be handled before the window is torn down.
    QApplication::processEvents();
    alPulsarSalir();
}

void FDevReme::alPulsarSalir() {
    cierra();
}

// descargar comes last because the steps before it still use the window's controls and its hold on
// the bank.
void FDevReme::cierra() {
    muestra(QStringLiteral("Frame2"), false);
    habilita(QStringLiteral("Frame10"), false);
    control<QComboBox>(QStringLiteral("cbRemesa"))->setCurrentIndex(-1);
    m_rejilla->setFuente(nullptr);
    m_rejilla->setEnabled(false);
    liberaBanco();
    descargar();
}

// Unlike finRemesa, this leaves the window open, with the output panel hidden and the password
// frame enabled again.
void FDevReme::trasWeb() {
    muestra(QStringLiteral("Frame2"), false);
    habilita(QStringLiteral("Frame10"), true);
}

} // namespace receivables
