/*
 * Builds a listing window out of range pairs, turns keys typed in its boxes into code look-ups,
 * and passes the resulting request to the viewer. The derived constructor adds the pairs, which
 * are kept in m_pares and wired box by box; formLoad later fills them, so they must exist by then.
 * On printing, imprime() is expected to start from nuevaPeticion, add a formula made from the box
 * texts and end with lanzaInforme. Controls are reached by name, and look-ups answer through the
 * session's CodigoElegido.
 */
#include "reports/ListadoRango.h"

#include <QPointer>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FormularioMdi.h"
#include "platform/forms/Registro.h"
#include "platform/report/Formula.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

namespace {

// Pair name plus index, "Cliente" and 2 giving "Cliente2". The handlers, the defaults and
// formulaRango all rely on this naming to find the boxes.
QString caja(const ParRango& p, int i) { return p.nombre + QString::number(i); }
QString etiquetaNombre(const ParRango& p, int i) { return p.etiqueta + QString::number(i); }

}  // namespace

ListadoRango::ListadoRango(const QString& nombre, const QString& caption,
                           const forms::VentanaTwips& modo1, const forms::VentanaTwips& modo2,
                           const QString& tituloProceso)
    : forms::FormBase(nombre), m_tituloProceso(tituloProceso)
{
    setCaption(caption);
    setVentanaTwips(modo1, modo2);
    m_cuerpo = new QVBoxLayout(this);
    m_barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // Gaps count in the button index, which is why the buttons answer to 2, 4, 6 and 8. Adding or
    // removing an item here shifts the cases of the click handler below.
    m_barra->agregaHueco();
    m_barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    m_barra->agregaHueco();
    m_barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    m_barra->agregaHueco();
    m_barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    m_barra->agregaHueco();
    m_barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    m_cuerpo->addWidget(m_barra);

    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        switch (e.indice) {
        case 2:
            shell::Calculadora();
            break;
        case 6:
            // Set just before the look-up, because other windows share this session value; a
            // window without a kind of its own leaves it alone.
            if (!m_tipoTercero.isEmpty())
                db::sesion().TipoTercero = m_tipoTercero;
            shell::ConsultaF6(this, controlActivo());
            break;
        case 8:
            descargar();
            break;
        default:  // "Help" does nothing
            break;
        }
    });
    // Registered by name, before agregaImprimir creates the button. The virtual imprime() is
    // reached at the click, when the derived window is complete, and not during this constructor.
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
}

QGridLayout* ListadoRango::agregaRangos(const QList<ParRango>& pares)
{
    auto* marco = forms::frame(QStringLiteral("frmRangos"));
    auto* g = new QGridLayout(marco);
    // Columns 3 and 6 hold the names and share the spare width.
    g->setColumnStretch(3, 1);
    g->setColumnStretch(6, 1);
    int fila = 0;
    for (const ParRango& p : pares) {
        m_pares << p;
        // A single-box pair creates no second box, and formulaRango recognises it later by that
        // absence.
        for (int i = 1; i <= (p.unico ? 1 : 2); ++i) {
            const int col = i == 1 ? 0 : 4;
            const QString titulo = p.unico ? p.titulo
                                           : (i == 1 ? QStringLiteral("Desde ") : QStringLiteral("Hasta "))
                                                 + p.titulo;
            g->addWidget(forms::label(QString(), titulo), fila, col);
            // The visible width is bounded separately from the code width: an `ancho` of 2 gets
            // room for 4 digits and one of 20 room for 12, plus 16 pixels in both cases.
            QLineEdit* c = forms::textBox(caja(p, i), p.ancho);
            // Room for the widest code of a short table, a little less for the long ones.
            c->setFixedWidth(16 + c->fontMetrics().horizontalAdvance(u'0') * qBound(4, p.ancho, 12));
            g->addWidget(c, fila, col + 1);
            if (i == 1 && !p.icono.isEmpty()) {
                auto* b = forms::pictureButton(p.icono, p.iconoTooltip, forms::iconoPara(QStringLiteral("Buscar")));
                b->setEnabled(forms::existeFormulario(p.iconoVentana));
                g->addWidget(b, fila, 2);
                // The pair is copied into the handler because `p` refers to the caller's list,
                // which need not outlive the constructor. After the master window closes, the
                // focus returns to the from box.
                onClick(p.icono, [this, p] {
                    forms::abreFormulario(p.iconoVentana, true);
                    foco(caja(p, 1));
                });
            }
            QLabel* n = forms::label(etiquetaNombre(p, i));
            n->setFrameShape(QFrame::Panel);
            n->setFrameShadow(QFrame::Sunken);
            n->setMinimumWidth(120);
            // The label's own text width is ignored, so a long name cannot widen the window.
            n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Name columns: 0 + 3 = 3 on the from side, where column 2 is kept for the icon, and 4
            // + 2 = 6 on the to side.
            g->addWidget(n, fila, col + (i == 1 ? 3 : 2));
            conectaPar(p, i);
        }
        ++fila;
        // Only the first pair gets here with an empty name, and a window that called
        // setPrimerCampo beforehand keeps its choice.
        if (m_primerCampo.isEmpty())
            m_primerCampo = caja(p, 1);
    }
    m_cuerpo->addWidget(marco);
    return g;
}

void ListadoRango::agregaImprimir()
{
    auto* h = new QHBoxLayout;
    h->addStretch();
    auto* b = forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("&Imprimir"));
    b->setIcon(forms::iconoPara(QStringLiteral("Imprimir")));
    h->addWidget(b);
    m_cuerpo->addStretch();
    m_cuerpo->addLayout(h);
    // A window hidden while its viewer was in front shows itself again.
    onLostFocus(QStringLiteral("Imprimir"), [this] {
        // The flag set by formUnload matters here: a closing window also loses focus while hidden,
        // and would otherwise reappear.
        if (!isVisible() && !m_descargando)
            show();
    });
}

void ListadoRango::conectaPar(const ParRango& par, int indice)
{
    const QString nombre = caja(par, indice);
    // Pair, index and name are captured by value, as the handler outlives this call.
    onKeyPress(nombre, [this, par, indice, nombre](forms::Evento& e) {
        if (!e.esEnter() && !e.esCaracter('?'))
            return;
        const int tecla = e.esEnter() ? kTeclaEnter : kTeclaInterrogacion;
        // The key is used up before any look-up, so "?" does not end up as part of the code.
        e.descartar();
        e.detener();
        // Blanks alone count as empty, and the box is rewritten as truly empty. "?" in an empty
        // box does not stop here: it goes on to the look-up.
        if (tecla == kTeclaEnter && texto(nombre).trimmed().isEmpty()) {
            // One rule for every manner: nothing to look up, the box is a range end as it is.
            setTexto(nombre, QString());
            setTexto(etiquetaNombre(par, indice), QString());
            cajaConfirmada(nombre);
            siguienteCampo();
            return;
        }
        if (par.ausente == ParRango::Ausente::Conserva) {
            confirmaSinValidador(par, indice, tecla);
            return;
        }
        // validaCaja rewrites the box, so it has to run before cajaConfirmada, which reads the
        // validator's answer there. The focus moves last.
        const bool encontrado = validaCaja(par, indice, tecla);
        cajaConfirmada(nombre);
        // After a code not found, only VaciaAmbosYSigue lets the focus go on; VaciaCaja and
        // VaciaAmbos hold it in the box.
        if (encontrado || par.ausente == ParRango::Ausente::VaciaAmbosYSigue)
            siguienteCampo();
        else
            foco(nombre);
    });
}

void ListadoRango::confirmaSinValidador(const ParRango& par, int indice, int tecla)
{
    const QString nombre = caja(par, indice);
    const QString codigo = texto(nombre).trimmed();
    if (tecla == kTeclaInterrogacion) {
        const RangoTabla* t = nullptr;
        for (const RangoTabla& r : TablaRangos)
            if (par.tabla == QLatin1String(r.etiqueta))
                t = &r;
        // Cleared first, so that closing the look-up without choosing empties the box and does not
        // bring back a code chosen elsewhere. A table tag absent from TablaRangos opens no look-up
        // and has the same result.
        db::sesion().CodigoElegido.clear();
        if (t)
            shell::ConsultaCodigo(QLatin1String(t->indice), codigo, QString(), QLatin1String(t->tabla), true);
        setTexto(nombre, db::sesion().CodigoElegido);
        foco(nombre);
        return;
    }
    setTexto(nombre, codigo);
    // The search works on copies, and only a hit is written back. A code not found therefore stays
    // as typed, merely trimmed, beside its earlier label.
    QString c = codigo, nom;
    bool encontrado = false;
    BuscaCodigoRango(c, nom, encontrado, par.tabla);
    if (encontrado) {
        setTexto(nombre, c);
        setTexto(etiquetaNombre(par, indice), nom);
    }
    cajaConfirmada(nombre);
    siguienteCampo();
}

bool ListadoRango::validaCaja(const ParRango& par, int indice, int tecla)
{
    const QString nombre = caja(par, indice);
    QString codigo = texto(nombre).trimmed();
    // An EAN code is resolved only on Enter; with "?" the typed text goes to the validator as it
    // stands.
    if (par.codigoEAN && tecla == kTeclaEnter && !codigo.isEmpty())
        shell::BuscaCodigoEAN(codigo);
    QString nom;
    bool encontrado = false;
    // The validator receives key, code, name and result by reference. The key is this method's own
    // copy, so a change to it does not reach the caller. A pair without a validator ends as not
    // found.
    if (par.valida)
        par.valida(tecla, codigo, nom, encontrado);
    // An empty code is refused even if the validator reports success, so the box and label are not
    // filled from an empty answer.
    if (codigo.isEmpty())
        encontrado = false;
    if (encontrado) {
        setTexto(nombre, codigo);
        setTexto(etiquetaNombre(par, indice), nom);
        return true;
    }
    setTexto(nombre, QString());
    if (par.ausente != ParRango::Ausente::VaciaCaja)
        setTexto(etiquetaNombre(par, indice), QString());
    return false;
}

void ListadoRango::formLoad()
{
    if (!esModal() && !m_tituloProceso.isEmpty())
        setTituloProceso(m_tituloProceso);
    // The defaults go in before cargaVentana so that a window can overwrite them there, and the
    // focus comes last so that a first box set in that hook is respected.
    rellenaDefectos();
    cargaVentana();
    if (!m_primerCampo.isEmpty())
        foco(m_primerCampo);
}

void ListadoRango::rellenaDefectos()
{
    for (const ParRango& p : m_pares) {
        if (p.defecto == ParRango::Defecto::Ninguno)
            continue;
        QString c1, c2, n1, n2;
        RangoDesdeHasta(c1, c2, n1, n2, p.tabla);
        // With codes 001 to 950, SoloHasta leaves the from box empty and puts 950 in the to box.
        if (p.defecto == ParRango::Defecto::SoloHasta)
            c1.clear(), n1.clear();
        setTexto(caja(p, 1), c1);
        setTexto(etiquetaNombre(p, 1), n1);
        // A single box takes the first code of the table; the last one is dropped, as there is no
        // second box to hold it.
        if (!p.unico) {
            setTexto(caja(p, 2), c2);
            setTexto(etiquetaNombre(p, 2), n2);
        }
    }
}

void ListadoRango::formUnload(bool& cancelar)
{
    Q_UNUSED(cancelar);
    // Raised before the window goes away, for the focus handler that agregaImprimir puts on the
    // print button.
    m_descargando = true;
}

void ListadoRango::formKeyDown(forms::Evento& e)
{
    if (e.tecla != Qt::Key_Escape)
        return;
    e.descartar();
    descargar();
}

QString ListadoRango::formulaRango(const QString& campo, const QString& desde, const QString& hasta)
{
    return campo + QStringLiteral(" in ") + report::formulaLiteral(desde) + QStringLiteral(" to ")
           + report::formulaLiteral(hasta);
}

QString ListadoRango::formulaRango(const QString& campo, const QString& par) const
{
    const QString desde = texto(par + QStringLiteral("1"));
    // With no second box the same code serves as both ends: "X" gives 'X' to 'X'. The texts are
    // taken as they stand, without trimming.
    const bool unico = buscaControl(par + QStringLiteral("2")) == nullptr;
    return formulaRango(campo, desde, unico ? desde : texto(par + QStringLiteral("2")));
}

QString ListadoRango::formulaFecha(const QString& caja) const
{
    // The text is not checked here; windows depend on conectaFechas to hold the user in a box with
    // an invalid date.
    return QStringLiteral("cdate(") + report::formulaLiteral(texto(caja)) + QStringLiteral(")");
}

PeticionInforme& ListadoRango::nuevaPeticion(const QString& archivo)
{
    const db::Sesion& s = db::sesion();
    // A fresh request, so that no formula or option of the previous print survives. The reference
    // returned is to m_rptLis1, the same object lanzaInforme hands over.
    m_rptLis1 = PeticionInforme{};
    m_rptLis1.Destino = 0;
    m_rptLis1.TituloVentana = s.NombreEmpresa;
    m_rptLis1.ArchivoDatos = s.RutaBaseEmpresa;
    m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Reports/") + archivo;
    return m_rptLis1;
}

void ListadoRango::lanzaInforme(bool modal)
{
    // This points into the window itself, so the request lasts only as long as the window and
    // changes with the next nuevaPeticion.
    InformeActual = &m_rptLis1;
    // Becomes null by itself if the viewer is destroyed, which the test at the end relies on.
    QPointer<CRXI> visor;
    if (modal) {
        // The print ends on the first box: leaving the print button now empties what must be
        // typed again, before the viewer takes the window's place.
        if (QWidget* w = buscaControl(m_primerCampo); w && w->isEnabled())
            foco(m_primerCampo);
        CRXI::muestra(true);
    } else {
        // Disabled while the report is prepared, so a second click cannot start another print
        // meanwhile. It also makes the date check of conectaFechas stand aside. The window must be
        // enabled again before the focus can return to its first box.
        setEnabled(false);
        visor = CRXI::muestra(false);
        setEnabled(true);
    }
    if (QWidget* w = buscaControl(m_primerCampo); w && w->isEnabled())
        foco(m_primerCampo);
    // The listing keeps its focus for the next print, but the modeless viewer just opened stays
    // in front of it.
    if (visor && visor->isVisible()) {
        if (auto* mdi = forms::FormularioMdi::principal(); mdi && mdi->isVisible())
            mdi->agregaHija(visor);  // brought forward as the active child again
        else {
            visor->raise();
            visor->activateWindow();
        }
    }
}

int ListadoRango::agregaSerieDocumentos(QGridLayout* g, int fila, const char* desde, const char* hasta,
                                        std::function<void()> alConfirmar)
{
    g->addWidget(forms::label(QString(), QStringLiteral("Serie")), fila, 0);
    auto* serie = forms::textBox(QStringLiteral("SeriePan"), 2);
    serie->setFixedWidth(40);
    // From row 2, the series takes row 2, the numbers row 3 and the dates row 4, and 5 is
    // returned.
    g->addWidget(serie, fila++, 1, Qt::AlignLeft);
    const auto par = [&](const char* t1, const char* c1, const char* t2, const char* c2, bool fecha) {
        for (int i = 0; i < 2; ++i) {
            const QString n = QString::fromLatin1(i == 0 ? c1 : c2);
            // i * 4 puts captions in columns 0 and 4 and boxes in 1 and 5, in line with the pairs
            // of agregaRangos.
            g->addWidget(forms::label(QString(), QString::fromUtf8(i == 0 ? t1 : t2)), fila, i * 4);
            QWidget* w = fecha ? static_cast<QWidget*>(forms::dateBox(n)) : forms::textBox(n, 6);
            w->setFixedWidth(80);
            // The cast holds because the branch without dates creates a text box. Numbers are
            // right-aligned to match their padding to six characters.
            if (!fecha)
                static_cast<QLineEdit*>(w)->setAlignment(Qt::AlignRight);
            g->addWidget(w, fila, i * 4 + 1);
        }
        ++fila;
    };
    par(desde, "Docum1", hasta, "Docum2", false);
    par("Desde Fecha", "Fecha1", "Hasta Fecha", "Fecha2", true);
    onKeyPress(QStringLiteral("SeriePan"), [this, alConfirmar](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            // Only Enter confirms the series. A choice made through "?" just fills the box, so the
            // ranges are not proposed until Enter follows.
            alConfirmar();
        } else if (e.esCaracter('?')) {
            e.descartar();
            e.detener();
            const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
            setTexto(QStringLiteral("SeriePan"), serie);
            // A look-up left without choosing must not bring back an earlier choice.
            db::sesion().CodigoElegido.clear();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"), serie, QString(), QStringLiteral("Series"), true);
            if (!db::sesion().CodigoElegido.isEmpty())
                setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
        }
    });
    return fila;
}

void ListadoRango::confirmaSerieDocumentos(const char* tipo, const char* clase, const QString& parte)
{
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    db::Sesion& s = db::sesion();
    // A null argument keeps the session's present value.
    if (tipo) s.TipoDocumento = QString::fromLatin1(tipo);
    if (clase) s.ClaseDocumento = QString::fromLatin1(clase);
    // Stored before RangoDocumentos is called, since the arguments of that call carry only the
    // party codes and not the series.
    s.SerieDocumento = serie;
    QString d1, d2;
    QDate f1, f2;
    RangoDocumentos(texto(parte + QStringLiteral("1")), texto(parte + QStringLiteral("2")), d1, d2, f1, f2);
    // Both ends are needed; otherwise the numbers and dates already in the boxes stay untouched.
    if (!d1.isEmpty() && !d2.isEmpty()) {
        setTexto(QStringLiteral("Docum1"), d1);
        setTexto(QStringLiteral("Docum2"), d2);
        setTexto(QStringLiteral("Fecha1"), f1.toString(QStringLiteral("dd/MM/yy")));
        setTexto(QStringLiteral("Fecha2"), f2.toString(QStringLiteral("dd/MM/yy")));
    }
}

void ListadoRango::confirmaNumeroDocumento(const QString& caja)
{
    QString t = texto(caja).trimmed();
    // An empty box is accepted and lets the focus move on; a refused number stays as typed with
    // the focus on it.
    if (!t.isEmpty() && !shell::ValidaNumeroDocumento(t)) {
        foco(caja);
        return;
    }
    setTexto(caja, t);
    siguienteCampo();
}

QString ListadoRango::numeroDocumento(const QString& caja) const
{
    const QString t = texto(caja).trimmed();
    // Only one to six digits qualify for padding. "7" becomes five blanks and 7, "40" four blanks
    // and 40, so that compared as text 7 comes before 40, which unpadded it would not. Anything
    // else, such as "A12" or seven digits, is returned unchanged.
    bool numero = !t.isEmpty() && t.size() <= 6;
    for (QChar c : t)
        numero = numero && c.isDigit();
    return numero ? t.rightJustified(6, u' ') : texto(caja);
}

void ListadoRango::conectaNumerosDocumento()
{
    for (const char* c : {"Docum1", "Docum2"}) {
        const QString caja = QString::fromLatin1(c);
        onKeyPress(caja, [this, caja](forms::Evento& e) {
            if (!e.esEnter()) {
                // Character 27 is Esc, which bypasses the digit filter.
                if (e.caracter != QChar(27)) shell::SoloEnteros(e);
                return;
            }
            e.descartar();
            e.detener();
            confirmaNumeroDocumento(caja);
        });
    }
    // lanzaInforme moves the focus off the button, which empties these boxes, so imprime() must
    // have read the numbers into the formula before calling it.
    onLostFocus(QStringLiteral("Imprimir"), [this] {
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
    });
}

void ListadoRango::conectaFechas()
{
    for (const char* c : {"Fecha1", "Fecha2"}) {
        const QString f = QString::fromLatin1(c);
        onKeyDown(f, [this, f](forms::Evento& e) {
            // Other keys are not checked here, so the date can be typed freely; leaving the box
            // makes the full check.
            if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
            if (!shell::ValidaFecha(texto(f), buscaControl(f)).isValid()) {
                e.descartar();
                e.detener();
                foco(f);
            }
        });
        onLostFocus(f, [this, f] {
            QWidget* w = buscaControl(f);
            // No check when the box or window is disabled or hidden, as while lanzaInforme
            // prepares a modeless viewer: pulling the focus back would then be out of place.
            if (!w || !w->isEnabled() || !isVisible() || !isEnabled()) return;
            if (!shell::ValidaFecha(texto(f), w).isValid()) foco(f);
        });
    }
}

}  // namespace reports
