/*
 * Runs the VAT adaptation for either of two variants and also shows a fixed notice about the 2012
 * change. The variant picks a DatosVarianteIva record that supplies the caption, title and program
 * name, while the window logic is common to both. A run takes exclusive use, lets EjecutaCambioIva
 * do the work through a ProcesoLargo, shows its ending text in the first frLabel and then prints
 * the problem list. m_enCurso marks the stretch in which the window must not be closed.
 */
#include "tools/FCboIva2012.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Apertura.h"
#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "shell/RegistroProcesos.h"
#include "tools/ProcesoLargo.h"
#include "tools/Recuperacion.h"

namespace tools {

// The form name is chosen here, before m_variante exists, so it is derived from the argument v. A
// variant other than Iva2012 gets the name fCboIva.
VentanaCambioIva::VentanaCambioIva(VarianteIva v)
    : forms::DialogBase(QString::fromLatin1(v == VarianteIva::Iva2012 ? "FCboIva2012" : "fCboIva")),
      m_variante(v) {
    const DatosVarianteIva& d = DatosIva(v);
    setCaption(QString::fromUtf8(d.caption));
    setTituloProceso(QString::fromLatin1(d.titulo));
    setVentanaTwips({6600, 9000, 900, 1200}, {7600, 10400, 900, 1500});
    auto* v1 = new QVBoxLayout(this);
    // The number is the control index and the position in the list is the place on screen, so the
    // two differ on purpose. Index 3 comes last and starts empty because formLoad writes the
    // company path into it.
    const QList<QPair<int, QString>> avisos = {
        {0, QStringLiteral("   Atención:   Este proceso realiza la Adaptación de los nuevos ")},
        {1, QStringLiteral("                        porcentajes de IVA establecidos por la AEAT.")},
        {2, QStringLiteral("               No debe haber ningún usuario utilizando esta empresa.")},
        {4, QStringLiteral("      ¡¡¡ Este proceso es IRREVERSEBLE !!!  Se realizará un empaquetado ")},
        {5, QStringLiteral("          de los datos de la empresa por si falla el proceso .")},
        {3, QString()}};
    for (const auto& a : avisos) {
        auto* l = forms::label(QStringLiteral("Label1"), a.second);
        forms::setIndiceControl(l, a.first);
        v1->addWidget(l);
    }
    auto* marco = forms::frame(QStringLiteral("frRecup"));
    auto* mv = new QVBoxLayout(marco);
    for (int i = 0; i < 3; ++i) {
        auto* l = forms::label(QStringLiteral("frLabel"));
        forms::setIndiceControl(l, i);
        l->setWordWrap(true);
        mv->addWidget(l);
    }
    mv->addWidget(forms::label(QStringLiteral("lblReg")));
    v1->addWidget(marco);
    v1->addStretch(1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(forms::commandButton(QStringLiteral("cmnOk"), QStringLiteral("&Aceptar")));
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")));
    v1->addLayout(h);
    onClick(QStringLiteral("cmnOk"), [this] { ejecuta(); });
    // The button is also disabled during a run; this test covers a click that arrives while
    // m_enCurso is still set.
    onClick(QStringLiteral("cmnSalir"), [this] {
        if (!m_enCurso) descargar();
    });
    // Held as a replaceable function so that a caller can substitute another action. ejecuta tests
    // it before calling, so an empty function simply skips the printing.
    imprime = [] { ImprimeProblemas(); };
}

void VentanaCambioIva::formLoad() {
    setTexto(QStringLiteral("Label1"), db::sesion().RutaBaseEmpresa, 3);
}

// The decision to refuse the close is left to TerminaVentanaExclusiva, which receives the running
// flag together with cancelar.
void VentanaCambioIva::formUnload(bool& cancelar) {
    shell::TerminaVentanaExclusiva(m_enCurso, cancelar, QString::fromLatin1(DatosIva(m_variante).titulo));
}

// Returns an empty string when exclusive use is not obtained, and otherwise the ending text of the
// run, also when the run has failed.
QString VentanaCambioIva::ejecuta() {
    db::Sesion& s = db::sesion();
    const DatosVarianteIva& d = DatosIva(m_variante);
    auto* titulo = control<QLabel>(QStringLiteral("frLabel"), 0);
    if (titulo) titulo->setStyleSheet(QStringLiteral("background-color: palette(button)"));
    ProcesoLargo p(this);
    // Nothing has been disabled or flagged yet at this point, so leaving here needs no clean-up
    // and the user can press the button again.
    if (!p.tomaExclusiva()) return {};
    m_enCurso = true;
    habilita(QStringLiteral("cmnOk"), false);
    habilita(QStringLiteral("cmnSalir"), false);
    s.ProgramaActivo = QString::fromLatin1(d.opcion);
    EjecutaCambioIva(m_variante, p);
    // Taken while the process still holds exclusive use, then used both for the label and for the
    // return value.
    const QString final = p.textoFinal();
    // The colour tells the outcome apart from the text: red for a failed run, yellow for a
    // finished one. The next run puts back the plain button colour before it starts.
    if (titulo) {
        titulo->setStyleSheet(p.fallo() ? QStringLiteral("background-color: #ff8080")
                                        : QStringLiteral("background-color: yellow"));
        titulo->setText(final);
    }
    p.liberaExclusiva();
    m_enCurso = false;
    // m_enCurso is already false here, so the whole window is disabled to keep it from taking
    // input while the list is printed.
    setEnabled(false);
    if (imprime) imprime();
    setEnabled(true);
    habilita(QStringLiteral("cmnOk"), true);
    habilita(QStringLiteral("cmnSalir"), true);
    foco(QStringLiteral("cmnSalir"));
    return final;
}

// ---- FAvisoIva ----------------------------------------------------------------------------------

FAvisoIva::FAvisoIva() : forms::DialogBase(QStringLiteral("FAvisoIva")) {
    setCaption(QStringLiteral("AVISO NUEVOS PORCENTAJES DE IVA"));
    setVentanaTwips({4200, 10200, 1500, 1500}, {4800, 11800, 1500, 1500});
    auto* v = new QVBoxLayout(this);
    // As in the other window, list order sets the screen order and the number sets the control
    // index: the last four lines carry 7, 6, 4 and 5. Sorting them by number would scramble the
    // sentence.
    const QList<QPair<int, QString>> lineas = {
        {0, QStringLiteral("Le recordamos que a partir del 1 de Septiembre del 2012  según establece la AEAT cambian los")},
        {1, QStringLiteral("porcentajes de IVA para los tipos ORDINARIO y REDUCIDO.")},
        {2, QStringLiteral("Ese día tendrá que realizar un proceso  de ADAPTACION para los nuevos porcentajes.")},
        {3, QStringLiteral("Este proceso lo tiene en Utilidades / Varios / Adaptación IVA 2012.")},
        {7, QStringLiteral("Antes de pasar el proceso de adaptación del IVA es imprescindible que facture todos los albaranes")},
        {6, QStringLiteral("pendientes anteriores al 1 de Septiembre, si quiere  aplicarles los  porcentajes actuales de IVA,")},
        {4, QStringLiteral("ya que en el proceso de adaptación todos los documentos que queden pendientes pasarán")},
        {5, QStringLiteral("a tener los nuevos porcentajes de IVA.")}};
    auto* h0 = new QHBoxLayout;
    auto* dibujo = forms::label(QStringLiteral("Picture1"));
    dibujo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    h0->addWidget(dibujo, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    for (const auto& l : lineas) {
        auto* e = forms::label(QStringLiteral("Label1"), l.second);
        forms::setIndiceControl(e, l.first);
        textos->addWidget(e);
    }
    h0->addLayout(textos, 1);
    v->addLayout(h0);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Aceptar")));
    v->addLayout(h);
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
}

// Clears the active program in the session so that it does not outlast the notice.
void FAvisoIva::formUnload(bool&) {
    db::sesion().ProgramaActivo.clear();
}

} // namespace tools
