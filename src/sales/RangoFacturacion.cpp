/*
 * Supplies the range fields shared by the invoicing windows and the means to run an emission from
 * them. RangoFacturacion builds the boxes a CamposRango asks for, ties key handlers to them by
 * name through the owning window, and turns their contents into numbers, dates and a print
 * request. The window places the frame itself and calls cargaDefectos to fill the boxes; the
 * confirmed series reaches it through a callback, and it may answer with proponeRango.
 * FilaRetenida is independent of the boxes: it holds one table row locked through an open edit.
 */
#include "sales/RangoFacturacion.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/FacturaPDF.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FormBase.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "reports/VentanasDocumentos.h"
#include "sales/CajasVentas.h"
#include "sales/EmisionFacturas.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales {

using C = CamposRango::Clientes;

const CamposRango kCamposFEmiFac = {C::Par, "NomCli", "Desde Albarán", "Hasta Albarán",
                                    true, true, true, true, "*.fac"};
// A single customer: only Cliente1 is built, and neither conectaClientes nor cargaDefectos touches
// it, so its keys and default are left to the window.
const CamposRango kCamposFEmiFac3 = {C::Uno, "NomCli", "Desde Albarán", "Hasta Albarán",
                                     true, false, true, true, "*.fac"};
// ParPropio builds and fills two customer boxes like Par, but conectaClientes skips them, which
// leaves their keys to the window.
const CamposRango kCamposFActFac = {C::ParPropio, "Nombre", "Desde Factura", "Hasta Factura",
                                    true, false, false, false, "*.fac"};
const CamposRango kCamposFRepFac = {C::Par, "NomCli", "Desde Factura", "Hasta Factura",
                                    true, true, false, true, "*.fac"};
const CamposRango kCamposListadoAlbaranes = {C::Par, "NomCli", "Desde Albarán", "Hasta Albarán",
                                             true, false, false, false, "*.fac"};
const CamposRango kCamposListadoFacturas = {C::Par, "NomCli", "Desde Factura", "Hasta Factura",
                                            true, false, false, false, "*.fac"};

namespace {

QString n(const char* s) { return QString::fromLatin1(s); }

QLabel* titulo(const char* t) { return new QLabel(QString::fromUtf8(t)); }

}  // namespace

// construye must run first: conectaModelos connects to m_lista, which is created there. The object
// is a child of the window, so the window destroys it and nobody else has to.
RangoFacturacion::RangoFacturacion(forms::FormBase* ventana, const CamposRango& campos)
    : QObject(ventana), m_ventana(ventana), m_campos(campos)
{
    construye();
    conectaSerie();
    conectaClientes();
    conectaNumeros();
    conectaFechas();
    conectaCodigosImpresion();
    conectaModelos();
}

QString RangoFacturacion::textoFecha(const QDate& fecha)
{
    // Cuts the date to eight characters and pads it on the left with zeros: 1/02/24 becomes
    // 01/02/24, and an empty text would become eight zeros.
    return vb::fechaCorta(fecha).left(8).trimmed().rightJustified(8, u'0');
}

void RangoFacturacion::construye()
{
    m_marco = forms::frame(QStringLiteral("Frame1"));
    m_rejilla = new QGridLayout(m_marco);
    auto* g = m_rejilla;
    int& f = m_fila;
    const auto caja = [](const QString& nombre, int largo, int ancho) {
        auto* c = forms::textBox(nombre, largo);
        AjustaAnchoCaja(c, ancho);
        return c;
    };
    // One code box per row with its name label beside it.
    const auto codigo = [&](const char* t, const QString& nombre, int largo, const QString& etiqueta) {
        g->addWidget(titulo(t), f, 0);
        g->addWidget(caja(nombre, largo, largo + 1), f, 1);
        g->addWidget(forms::label(etiqueta), f, 2, 1, 3);
        ++f;
    };
    const QString etiquetaCli = QString::fromLatin1(m_campos.etiquetaClientes);
    switch (m_campos.clientes) {
    case C::Par:
    case C::ParPropio:
        codigo("Desde Cliente", n("Cliente1"), 10, etiquetaCli + u'1');
        codigo("Hasta Cliente", n("Cliente2"), 10, etiquetaCli + u'2');
        break;
    case C::Uno:
        codigo("Cliente", n("Cliente1"), 10, etiquetaCli + u'1');
        break;
    case C::Ninguno:
        break;
    }
    g->addWidget(titulo("Serie"), f, 0);
    g->addWidget(caja(n("SeriePan"), 2, 3), f, 1, Qt::AlignLeft);
    ++f;
    // Pairs: caption and box, twice on one row.
    const auto par = [&](const char* t1, const QString& c1, const char* t2, const QString& c2,
                         bool esFecha) {
        // Caption and box go to columns 0 and 1 on the first pass and to 3 and 4 on the second;
        // column 2 stays free between the pairs.
        for (int i = 0; i < 2; ++i) {
            const QString nombre = i == 0 ? c1 : c2;
            // The cast gives both branches one type. When esFecha is false w comes from caja, and
            // the cast to QLineEdit further down relies on that.
            QWidget* w = esFecha ? static_cast<QWidget*>(forms::dateBox(nombre))
                                 : caja(nombre, 6, 7);
            if (esFecha)
                AjustaAnchoCaja(w, 9);
            else
                static_cast<QLineEdit*>(w)->setAlignment(Qt::AlignRight);
            g->addWidget(titulo(i == 0 ? t1 : t2), f, i * 2 + (i ? 1 : 0));
            g->addWidget(w, f, i * 2 + 1 + (i ? 1 : 0), Qt::AlignLeft);
        }
        ++f;
    };
    par(m_campos.documentoDesde, n("Docum1"), m_campos.documentoHasta, n("Docum2"), false);
    if (m_campos.fechas)
        par("Desde Fecha", n("Fecha1"), "Hasta Fecha", n("Fecha2"), true);
    if (m_campos.codigosImpresion) {
        codigo("Desde Cód. Impresión", n("CodImp1"), 6, n("NomImp1"));
        codigo("Hasta Cód. Impresión", n("CodImp2"), 6, n("NomImp2"));
    }
    if (m_campos.fechaFactura) {
        g->addWidget(titulo("Fecha Factura"), f, 0);
        auto* ff = forms::dateBox(n("FechaFactu"));
        AjustaAnchoCaja(ff, 9);
        g->addWidget(ff, f, 1, Qt::AlignLeft);
        ++f;
    }
    g->setColumnStretch(4, 1);

    // Without models m_lista is not created, so conectaModelos and cargaDefectos test the same
    // flag before they use it.
    if (!m_campos.modelos)
        return;
    m_marcoModelo = forms::frame(QStringLiteral("Frame5"), QStringLiteral("Modelo de Impresión"));
    auto* v = new QVBoxLayout(m_marcoModelo);
    m_lista = forms::fileList(n("File1"));
    v->addWidget(m_lista, 1);
    auto* imp = new QGridLayout;
    imp->addWidget(titulo("Impresora:"), 0, 0);
    imp->addWidget(forms::label(n("Impresora")), 0, 1);
    imp->addWidget(titulo("Puerto:"), 1, 0);
    imp->addWidget(forms::label(n("Puerto")), 1, 1);
    imp->setColumnStretch(1, 1);
    v->addLayout(imp);
    auto* configurar = forms::commandButton(n("Configurar"), QStringLiteral("Configurar"));
    // Enter from the model list goes on to the window's action: the printer set-up is reached
    // with Tab, it is not a step of every run.
    configurar->setProperty(forms::kPropFueraDelRecorrido, true);
    v->addWidget(configurar, 0, Qt::AlignRight);
}

void RangoFacturacion::conectaSerie()
{
    // Writes the normalised text back before the callback, so a typed a1 already reads A1 when the
    // window looks at the box.
    CajaDeSerie(m_ventana, n("SeriePan"), [this] {
        m_ventana->setTexto(n("SeriePan"), serie());
        if (m_alConfirmarSerie)
            m_alConfirmarSerie();
    });
}

void RangoFacturacion::conectaClientes()
{
    if (m_campos.clientes != C::Par)
        return;
    const QString etiqueta = QString::fromLatin1(m_campos.etiquetaClientes);
    for (int i = 1; i <= 2; ++i) {
        const QString caja = QStringLiteral("Cliente%1").arg(i);
        const QString nombreEtq = etiqueta + QString::number(i);
        m_ventana->onKeyPress(caja, [this, caja, nombreEtq](forms::Evento& e) {
            const bool intro = e.esEnter();
            const bool consulta = e.esCaracter('?');
            if (!intro && !consulta)
                return;
            QString codigo = m_ventana->texto(caja).trimmed();
            // An empty box is a range end as it stands: nothing to look up.
            if (intro && codigo.isEmpty())
                return;
            int tecla = intro ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
            QString nombre = m_ventana->texto(nombreEtq);
            bool encontrado = true;
            // Code, name and result come back in the variables passed in, which is why the boxes
            // are written from them below.
            reports::ValidaCliente(tecla, codigo, nombre, encontrado);
            if (consulta)
                e.descartar();
            // An empty code counts as not found, even when encontrado is true. After a valid Enter
            // the event is neither discarded nor stopped, so it goes on as usual; after "?" it is
            // stopped.
            if (encontrado && !codigo.isEmpty()) {
                m_ventana->setTexto(caja, codigo);
                m_ventana->setTexto(nombreEtq, nombre);
                if (consulta)
                    e.detener();
                return;
            }
            // An unknown code empties the box and holds the focus there.
            m_ventana->setTexto(caja, QString());
            e.descartar();
            e.detener();
            m_ventana->foco(caja);
        });
    }
}

void RangoFacturacion::conectaCodigosImpresion()
{
    if (!m_campos.codigosImpresion)
        return;
    // Unlike in the customer boxes, an empty code is also passed to the lookup, and on Enter an
    // unknown one empties box and label without holding the focus.
    for (int i = 1; i <= 2; ++i) {
        const QString caja = QStringLiteral("CodImp%1").arg(i);
        const QString etiqueta = QStringLiteral("NomImp%1").arg(i);
        m_ventana->onKeyPress(caja, [this, caja, etiqueta](forms::Evento& e) {
            const bool intro = e.esEnter();
            if (!intro && !e.esCaracter('?'))
                return;
            int tecla = intro ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
            QString codigo = m_ventana->texto(caja).trimmed();
            QString nombre;
            bool encontrado = false;
            reports::ValidaImpuesto(tecla, codigo, nombre, encontrado);
            m_ventana->setTexto(caja, encontrado ? codigo : QString());
            m_ventana->setTexto(etiqueta, encontrado ? nombre : QString());
            if (!intro) {
                // "?" moves on like Enter once the code is in.
                e.descartar();
                m_ventana->siguienteCampo();
            }
        });
    }
}

void RangoFacturacion::conectaNumeros()
{
    for (const char* c : {"Docum1", "Docum2"}) {
        const QString caja = n(c);
        m_ventana->onKeyPress(caja, [this, caja](forms::Evento& e) {
            if (!e.esEnter()) {
                if (e.caracter != QChar(27))
                    shell::SoloEnteros(e);
                return;
            }
            QString t = m_ventana->texto(caja).trimmed();
            m_ventana->setTexto(caja, t);
            // An empty number passes here; compruebaDatos is where it is refused.
            if (t.isEmpty())
                return;
            if (shell::ValidaNumeroDocumento(t)) {
                m_ventana->setTexto(caja, t);
            } else {
                e.descartar();
                e.detener();
                m_ventana->foco(caja);
            }
        });
    }
}

void RangoFacturacion::conectaFechas()
{
    QStringList cajas;
    if (m_campos.fechas)
        cajas << n("Fecha1") << n("Fecha2");
    if (m_campos.fechaFactura)
        cajas << n("FechaFactu");
    for (const QString& f : cajas) {
        m_ventana->onKeyDown(f, [this, f](forms::Evento& e) {
            const bool flecha = e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down;
            // Enter is checked here only in FechaFactu; Fecha1 and Fecha2 are checked by the
            // lost-focus handler below once the focus moves on. The up and down arrows are checked
            // in every date box.
            const bool intro = e.esEnter() && f == u"FechaFactu";
            if (!flecha && !intro)
                return;
            if (!shell::ValidaFecha(m_ventana->texto(f), m_ventana->buscaControl(f)).isValid()) {
                e.descartar();
                e.detener();
                m_ventana->foco(f);
            }
        });
        m_ventana->onLostFocus(f, [this, f] {
            QWidget* w = m_ventana->buscaControl(f);
            // No check while the window is hidden or disabled: ejecutaEmision disables it for the
            // whole run, and an invalid date must not pull the focus back then.
            if (!w || !w->isEnabled() || !m_ventana->isVisible() || !m_ventana->isEnabled())
                return;
            if (!shell::ValidaFecha(m_ventana->texto(f), w).isValid())
                m_ventana->foco(f);
        });
    }
}

void RangoFacturacion::conectaModelos()
{
    if (!m_campos.modelos)
        return;
    auto* lista = m_lista;
    m_ventana->onClick(n("File1"), [this, lista] { m_modelo = lista->fichero().trimmed(); });
    // Follows a selection moved with the keyboard too, which the click handler alone would miss;
    // both store the trimmed name in m_modelo.
    connect(lista, &QListWidget::currentTextChanged, this,
            [this](const QString& t) { m_modelo = t.trimmed(); });
    m_ventana->onClick(n("Configurar"), [this] { configura(); });
}

void RangoFacturacion::cargaDefectos()
{
    const QString etiqueta = QString::fromLatin1(m_campos.etiquetaClientes);
    if (m_campos.clientes == C::Par || m_campos.clientes == C::ParPropio) {
        QString c1, c2, n1, n2;
        reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
        m_ventana->setTexto(n("Cliente1"), c1);
        m_ventana->setTexto(n("Cliente2"), c2);
        m_ventana->setTexto(etiqueta + u'1', n1);
        m_ventana->setTexto(etiqueta + u'2', n2);
    }
    if (m_campos.codigosImpresion) {
        // Only the last print code: customers without one fall inside the range.
        QString c1, c2, n1, n2;
        reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsNImp"));
        m_ventana->setTexto(n("CodImp1"), QString());
        m_ventana->setTexto(n("NomImp1"), QString());
        m_ventana->setTexto(n("CodImp2"), c2);
        m_ventana->setTexto(n("NomImp2"), n2);
    }
    const QString hoy = textoFecha(os::hoy());
    if (m_campos.fechas) {
        m_ventana->setTexto(n("Fecha1"), hoy);
        m_ventana->setTexto(n("Fecha2"), hoy);
    }
    if (m_campos.fechaFactura)
        m_ventana->setTexto(n("FechaFactu"), hoy);
    if (m_campos.modelos) {
        auto* lista = m_lista;
        // Cleared first, so with no model folder or no matching file m_modelo stays empty and
        // compruebaDatos refuses to go on.
        m_modelo.clear();
        const QString carpeta = os::buscaRutaExistente(os::aBarras(db::sesion().CarpetaDatos),
                                                       QStringLiteral("Modelos"));
        if (!carpeta.isEmpty()) {
            lista->setCarpeta(carpeta);
            lista->setPatron(QString::fromLatin1(m_campos.patronModelos));
        }
        if (lista->count() > 0) {
            lista->setCurrentRow(0);
            // The name is read here as well, because selecting row 0 sends no change signal when
            // it is already the current row.
            m_modelo = lista->fichero().trimmed();
        }
        m_ventana->setTexto(n("Impresora"), reports::impresoraActual());
        m_ventana->setTexto(n("Puerto"), reports::puertoImpresora());
    }
}

QString RangoFacturacion::serie() const
{
    return m_ventana->texto(n("SeriePan")).trimmed().toUpper();
}

// Asks for the documents of the customer range. The other criteria are not arguments, so the
// caller sets type, class and series in the session beforehand, as ListadoFacturacion::serieIntro
// does. Returns false and leaves the boxes alone when either number is missing. desde and hasta
// are optional and receive the dates even if the window has no date boxes.
bool RangoFacturacion::proponeRango(const QString& cliente1, const QString& cliente2,
                                    QDate* desde, QDate* hasta)
{
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(cliente1, cliente2, d1, d2, f1, f2);
    if (d1.isEmpty() || d2.isEmpty())
        return false;
    m_ventana->setTexto(n("Docum1"), d1);
    m_ventana->setTexto(n("Docum2"), d2);
    if (m_campos.fechas) {
        m_ventana->setTexto(n("Fecha1"), textoFecha(f1));
        m_ventana->setTexto(n("Fecha2"), textoFecha(f2));
    }
    if (desde)
        *desde = f1;
    if (hasta)
        *hasta = f2;
    return true;
}

// Pads a number to six places with leading blanks: 42 becomes four blanks and 42. Texts aligned
// this way compare in numeric order, while an unpadded 100 would sort before 42. An empty, longer
// or non-numeric text comes back as it stands in the box, untrimmed.
QString RangoFacturacion::numero(const QString& caja) const
{
    const QString t = m_ventana->texto(caja).trimmed();
    bool esNumero = !t.isEmpty() && t.size() <= 6;
    for (QChar c : t)
        esNumero = esNumero && c.isDigit();
    return esNumero ? t.rightJustified(6, u' ') : m_ventana->texto(caja);
}

QDate RangoFacturacion::fecha(const QString& caja) const
{
    return shell::LeeFecha(m_ventana->texto(caja));
}

// Numbers are always required, a model only in windows with a model list. It shows its own
// message, so callers just stop on false.
bool RangoFacturacion::compruebaDatos() const
{
    const bool falta = m_ventana->texto(n("Docum1")).trimmed().isEmpty()
        || m_ventana->texto(n("Docum2")).trimmed().isEmpty()
        || (m_campos.modelos && m_modelo.isEmpty());
    if (falta) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kFaltanDatos), vb::vbExclamation);
    }
    return !falta;
}

void RangoFacturacion::configura()
{
    if (!compruebaDatos())
        return;
    reports::ConfiguraImpresora(m_ventana);
}

// ---- the row held across the series' Enter ------------------------------------------------

FilaRetenida::Toma FilaRetenida::toma(const QString& tabla, const QString& indice,
                                      const QString& codigo) {
    // A row held before is given back first, so one object holds at most one row.
    libera();
    for (;;) {
        try {
            // Each attempt opens the table afresh and seeks again, so a row deleted during the
            // wait is noticed as NoExiste.
            m_fila.close();
            m_fila = engine::baseEmpresa().openTable(tabla);
            m_fila.setIndex(indice);
            m_fila.seek(dao::SeekOp::Equal, {codigo});
            if (m_fila.noMatch()) return Toma::NoExiste;
            // Pessimistic locking: edit() itself takes the lock and fails when another workstation
            // has the row, so this must be set before it. The edit stays open on return, and that
            // is what keeps the row locked.
            m_fila.setLockEdits(true);
            m_fila.edit();
            return Toma::Tomada;
        } catch (const dao::DaoError& e) {
            if (m_fila.isOpen()) m_fila.setLockEdits(false);
            // A locked row is tried again after each OK, until it is free or a different error
            // comes up; for other errors the user chooses Retry or Cancel.
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox(QString::fromUtf8(engine::kMensajeBloqueo), vb::vbOKOnly);
                continue;
            }
            // Cancel gives the step up: nothing is held.
            if (vb::MsgBox(QStringLiteral("Número de error: ") + QString::number(e.number()) +
                               QLatin1Char('\r') + e.description(),
                           vb::vbRetryCancel) != vb::vbRetry)
                return Toma::Abandonada;
        }
    }
}

bool FilaRetenida::tomaSerie(const QString& serie) {
    switch (toma(QStringLiteral("Series"), QStringLiteral("SerCodKey"), serie)) {
    case Toma::Tomada:
        return true;
    case Toma::NoExiste:
        vb::MsgBox(QStringLiteral("Registro de series ha sido suprimido por otro usuario"),
                   vb::vbExclamation);
        return false;
    case Toma::Abandonada:
        break;
    }
    return false;
}

// Gives the row back without writing it: cancelUpdate drops the open edit. The table stays open,
// and cierra is the one that closes it. Database errors are swallowed, as the row is being given
// up in any case, and with no table open the call does nothing.
void FilaRetenida::libera() {
    try {
        if (m_fila.isOpen()) {
            if (m_fila.editMode() != dao::EditMode::None) m_fila.cancelUpdate();
            m_fila.setLockEdits(false);
        }
    } catch (const dao::DaoError&) {
    }
}

void FilaRetenida::cierra() {
    libera();
    m_fila.close();
}

bool FilaRetenida::retenida() const {
    // An open table is not enough: after libera or NoExiste it is open too, so the pending edit
    // decides.
    return m_fila.isOpen() && m_fila.editMode() != dao::EditMode::None;
}

reports::PeticionInforme RangoFacturacion::peticionFacturas(const QString& serie,
                                                            const QString& cliente1,
                                                            const QString& cliente2) const {
    using report::formulaLiteral;
    const db::Sesion& s = db::sesion();
    reports::PeticionInforme p;
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    // Limits the report to this user's rows of one series and customer range. All the values go
    // into a single arg call, so a percent sign inside one of them is not taken for a placeholder.
    p.FormulaSeleccion =
        QStringLiteral("{CabAux.AuxUsu} in %1 to %1 AND {CabAux.AuxSer} = %2 AND "
                       "{CabAux.AuxPer} in %3 to %4")
            .arg(formulaLiteral(s.UsuarioActual), formulaLiteral(serie), formulaLiteral(cliente1),
                 formulaLiteral(cliente2));
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
    return p;
}

QWidget* RangoFacturacion::marcoExportacion() {
    // Built on the first call and returned again afterwards. The window must place it, since
    // cargaExportacion and ejecutaEmision find its controls by name.
    if (m_marcoExportacion) return m_marcoExportacion;
    auto* marco = forms::frame(QStringLiteral("Frame6"));
    auto* v = new QVBoxLayout(marco);
    v->addWidget(forms::checkBox(QStringLiteral("ExportaPDF"), QStringLiteral("&Grabar Gestión Documental")));
    auto* espera = forms::label(QStringLiteral("Espera"));
    espera->setVisible(false);
    v->addWidget(espera);
    auto* progreso = forms::progressBar(QStringLiteral("Progreso"));
    progreso->setVisible(false);
    v->addWidget(progreso);
    m_marcoExportacion = marco;
    return marco;
}

// Without document management the box is cleared and disabled; with it the box starts ticked and
// the documents folder is created, parents included, ahead of the run.
void RangoFacturacion::cargaExportacion() {
    const bool documental = db::sesion().GestionDocumental;
    m_ventana->setMarcado(QStringLiteral("ExportaPDF"), documental);
    m_ventana->habilita(QStringLiteral("ExportaPDF"), documental);
    if (documental) {
        const QString carpeta = engine::CarpetaDocumentos();
        if (!carpeta.isEmpty()) QDir().mkpath(carpeta);
    }
}

bool RangoFacturacion::ejecutaEmision(Emision& em, const std::function<bool()>& emite) {
    auto* barra = m_ventana->control<QProgressBar>(QStringLiteral("Progreso"));
    Q_ASSERT(barra);
    em.progreso = [barra](int hecho, int total) {
        // A maximum of 0 would turn the bar into a busy indicator, so 0 documents show as 0 of 1;
        // a count above the total is cut, 7 of 5 showing as 5.
        barra->setMaximum(qMax(total, 1));
        barra->setValue(qMin(hecho, qMax(total, 1)));
        // Lets the bar repaint during the run while keys and mouse stay out, so no second action
        // starts in the middle.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    forms::FormBase* ventana = m_ventana;
    // em keeps both callbacks after this method returns; they hold plain pointers to the bar and
    // the window and must not be called once those are gone.
    em.espera = [ventana](const QString& t) {
        ventana->muestra(QStringLiteral("Espera"), true);
        ventana->setTexto(QStringLiteral("Espera"), t);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    barra->setValue(0);
    barra->setVisible(true);
    m_ventana->setEnabled(false);
    const bool hecho = emite();
    barra->setVisible(false);
    m_ventana->setEnabled(true);
    return hecho;
}

}  // namespace sales
