/*
 * Runs a record-card window over one table of the session, driven by a definition that names its
 * key fields, filter, toolbar and look-ups. The constructor wires the keys and buttons by control
 * name, and the layout helpers build the toolbar and the header boxes. A typed, picked or
 * handed-over code goes through a seek on the code index, which either fills the boxes from the
 * row or blanks them for a new one. Saving, deleting and moving work on that same shared
 * recordset, so each places it on the right row first, by key or by the bookmark of the record
 * shown. Hooks let a derived window add its own steps around these paths.
 */
#include "masters/MaestroBase.h"

#include "reports/PaginaMovimientos.h"

#include "masters/Disposicion.h"
#include "masters/Iban.h"

#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Enlace.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <optional>

namespace masters {

namespace {

// The toolbar is built and its click handler attached under this one name; if the two differed,
// clicks would not reach clicBarra.
constexpr const char* kBarra = "Toolbar1";

// Gives the button key for roles with a fixed one. Separators, gaps, window buttons and own
// buttons get an empty string here, because montaBarra deals with them before it asks.
QString clavePara(Rol rol) {
    switch (rol) {
    case Rol::Primero: return QStringLiteral("Primero");
    case Rol::Anterior: return QStringLiteral("Anterior");
    case Rol::Siguiente: return QStringLiteral("Siguiente");
    case Rol::Ultimo: return QStringLiteral("Ultimo");
    case Rol::Grabar: return QStringLiteral("Grabar");
    case Rol::Borrar: return QStringLiteral("Borrar");
    case Rol::Calculadora: return QStringLiteral("Calculadora");
    case Rol::BusquedaNombre: return QStringLiteral("Buscar");
    case Rol::OrdenaAsc: return QStringLiteral("OrdenAsc");
    case Rol::OrdenaDesc: return QStringLiteral("OrdenDesc");
    case Rol::Salir: return QStringLiteral("Salir");
    case Rol::Ayuda: return QStringLiteral("Ayuda");
    default: return {};
    }
}

}  // namespace

forms::ColumnaRejilla columna(const QString& campo, const QString& titulo, const QString& formato,
                              int ancho, bool oculta) {
    return reports::columnaRejilla(campo, titulo, formato, ancho, oculta);
}

// A window that does not exist for this master leaves a gap instead of dropping its entry, so the
// buttons after it keep their positions. Without a mailing window, for instance, place 15 is a gap
// and Ayuda is still number 17.
QList<BotonBarra> barraMaestro(const QString& documentos, const QString& grafico,
                               const QString& listado, const QString& etiquetas,
                               const QString& mailing) {
    auto ventana = [](const QString& tooltip, const QString& nombre) {
        return nombre.isEmpty() ? BotonBarra(Rol::Hueco) : BotonBarra(Rol::Ventana, tooltip, nombre);
    };
    return {
        {Rol::Primero, "Primer Registro"},
        {Rol::Anterior, "Registro Anterior"},
        {Rol::Siguiente, "Siguiente Registro"},
        {Rol::Ultimo, "Ultimo Registro"},
        {Rol::Separador, {}},
        {Rol::Grabar, "Grabar Registro"},
        {Rol::Borrar, "Borrar Registro"},
        {Rol::Separador, {}},
        ventana("Consulta de Documentos", documentos),
        {Rol::Calculadora, "Calculadora"},
        ventana("Gráficos", grafico),
        ventana("Listados", listado),
        ventana("Etiquetas", etiquetas),
        {Rol::Separador, {}},
        ventana("Mailing por Outlook", mailing),
        {Rol::Hueco, {}},
        {Rol::Ayuda, "Ayuda"},
        {Rol::Separador, {}},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"},
        {Rol::Hueco, {}},
        {Rol::OrdenaAsc, "Ordena de Menor a Mayor"},
        {Rol::OrdenaDesc, "Ordena de Mayor a Menor"},
        {Rol::Salir, "Salir"},
    };
}

// The shorter bar, without sorting, documents, chart, labels or mailing. As in barraMaestro an
// empty listado becomes a gap, here at place 10, and listadoModal decides how the list window
// opens.
QList<BotonBarra> barraFichero(const QString& listado, bool listadoModal) {
    return {
        {Rol::Primero, "Primer Registro"},
        {Rol::Anterior, "Registro Anterior"},
        {Rol::Siguiente, "Siguiente Registro"},
        {Rol::Ultimo, "Ultimo Registro"},
        {Rol::Separador, {}},
        {Rol::Grabar, "Grabar Registro"},
        {Rol::Borrar, "Borrar Registro"},
        {Rol::Separador, {}},
        {Rol::Calculadora, "Calculadora"},
        listado.isEmpty() ? BotonBarra(Rol::Hueco) : BotonBarra(Rol::Ventana, "Listados", listado, listadoModal),
        {Rol::Separador, {}},
        {Rol::Ayuda, "Ayuda"},
        {Rol::Separador, {}},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"},
        {Rol::Separador, {}},
        {Rol::Salir, "Salir"},
    };
}

// The base class reads definicion.nombre before the definition is moved into m_def, since bases
// are initialised first. From there on only m_def may be used. The handlers are attached by name
// here, before the body of a derived constructor runs.
MaestroBase::MaestroBase(DefinicionMaestro definicion, QWidget* parent)
    : forms::FormBase(definicion.nombre, parent), m_def(std::move(definicion)) {
    setCaption(m_def.caption);
    setVentanaTwips(m_def.modo1, m_def.modo2);
    instalaManejadores();
}

// Follows the member pointer of the definition to the recordset kept in the session. It is a
// reference and not a copy, so moving it or changing its index is felt by whatever else uses that
// recordset.
dao::Recordset& MaestroBase::rs() const { return db::sesion().*(m_def.recordset); }

// ---- building -----------------------------------------------------------------------------

forms::BarraHerramientas* MaestroBase::montaBarra() {
    // Buttons are added in the order of m_def.barra, and clicks come back as places in that list.
    // Separators and gaps count as places too, so the loop must add something for each entry.
    m_barra = forms::toolBar(QString::fromLatin1(kBarra));
    for (const BotonBarra& b : m_def.barra) {
        switch (b.rol) {
        case Rol::Separador: m_barra->agregaSeparador(); break;
        case Rol::Hueco: m_barra->agregaHueco(); break;
        case Rol::Ventana: m_barra->agregaBoton(b.ventana, b.tooltip); break;
        case Rol::Propio: m_barra->agregaBoton(b.tooltip, b.tooltip); break;
        default: m_barra->agregaBoton(clavePara(b.rol), b.tooltip); break;
        }
    }
    return m_barra;
}

// Builds the frame shared by the masters: toolbar on top, then a row with the first key and the
// name. The caller adds the rest to the layout returned. A negative espaciado leaves the default
// spacing of the layout. The definition needs at least one key, since claves[0] is read unchecked.
QVBoxLayout* MaestroBase::montaRaiz(int largoCodigo, int anchoCodigo, int anchoNombre, const QString& etiquetaNombre,
                                    int espaciado) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    if (espaciado >= 0) raiz->setSpacing(espaciado);
    raiz->addWidget(montaBarra());
    auto* cab = new QHBoxLayout;
    cab->addWidget(etiquetaDe("Código"));
    cab->addWidget(caja(m_def.claves[0], largoCodigo, anchoCodigo));
    cab->addSpacing(12);
    cab->addWidget(etiquetaDe(etiquetaNombre));
    cab->addWidget(caja(m_def.campoNombre, 50, anchoNombre));
    cab->addStretch();
    raiz->addLayout(cab);
    return raiz;
}

// Toolbar places count from 1, so 0 is free to mean that the role is not on this bar. Only the
// first button of a role is found, which is enough for roles that appear once but not for window
// buttons. In barraMaestro, Grabar is at index 5 and gives 6.
int MaestroBase::posicion(Rol rol) const {
    for (int i = 0; i < m_def.barra.size(); ++i)
        if (m_def.barra[i].rol == rol) return i + 1;
    return 0;
}

// Does nothing when the bar lacks the role or has not been built, so callers may enable or disable
// roles without knowing which bar the window has.
void MaestroBase::habilitaBoton(Rol rol, bool habilitado) {
    if (const int p = posicion(rol); p > 0 && m_barra) m_barra->setHabilitado(p, habilitado);
}

// Attaches the keys in one of three ways. With entradaEnUltimaClave only Enter in the last key
// loads the record; with claveManual no key box gets a key handler here; otherwise Enter in each
// key box loads it and '?' in the first opens the look-up.
void MaestroBase::instalaManejadores() {
    onClick(QString::fromLatin1(kBarra), [this](forms::Evento& e) { clicBarra(e.indice); });
    if (m_def.entradaEnUltimaClave) {
        onKeyPress(m_def.claves.value(m_def.claves.size() - 1), [this](forms::Evento& e) {
            if (!e.esEnter()) return;
            e.descartar();
            entraCodigo();
        });
    }
    const QString cod = m_def.claves.value(0);
    if (!m_def.entradaEnUltimaClave && !m_def.claveManual) onKeyPress(cod, [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            entraCodigo();
        } else if (e.esCaracter('?')) {
            e.descartar();
            consultaCodigo(false);
        }
    });
    // The flags stand in the loop condition, so in the other two modes no pass is made. It starts
    // at 1 because the first key already has its handler, which also answers '?'.
    for (int i = 1; i < m_def.claves.size() && !m_def.entradaEnUltimaClave && !m_def.claveManual; ++i) {
        onKeyPress(m_def.claves[i], [this](forms::Evento& e) {
            if (!e.esEnter()) return;
            e.descartar();
            entraCodigo();
        });
    }
    // Taking a handed-over code loads the record at once, so it is not tied to the focus of the
    // first box in windows where the load waits for the last key.
    if (!m_def.entradaEnUltimaClave) onGotFocus(cod, [this] { tomaCodigoPasado(); });
    for (const CampoConsulta& c : m_def.consultas) {
        // The look-up entry is captured by value: the handler runs long after this loop and its
        // reference have ended. The same holds for the postal pairs below.
        onKeyPress(c.campo, [this, c](forms::Evento& e) {
            if (e.esEnter()) {
                buscaCodigoTabla(c);
            } else if (e.esCaracter('?')) {
                e.descartar();
                consultaTabla(c);
            }
        });
        if (!c.boton.isEmpty())
            enlazaVentana(c.boton, c.ventanaBoton, true, {}, [this, campo = c.campo] { foco(campo); });
    }
    for (const ParPostal& par : m_def.postales) {
        // Code and town share one handler body; porCodigo tells which of the two boxes the search
        // starts from. Enter takes what was typed, while '?' and the button open the look-up.
        for (bool porCodigo : {true, false}) {
            onKeyPress(porCodigo ? par.pos : par.pob, [this, par, porCodigo](forms::Evento& e) {
                if (e.esEnter()) {
                    // The postal table starts empty and is never complete: a town or code it
                    // does not hold is kept as typed, and Enter moves on.
                    buscaPostal(par, porCodigo, false);
                } else if (e.esCaracter('?')) {
                    e.descartar();
                    buscaPostal(par, porCodigo, true);
                }
            });
            const QString boton = porCodigo ? par.botonPos : par.botonPob;
            if (!boton.isEmpty()) onClick(boton, [this, par, porCodigo] { buscaPostal(par, porCodigo, true); });
        }
    }
    if (!m_def.campoNombre.isEmpty()) {
        onKeyPress(m_def.campoNombre, [this](forms::Evento& e) {
            if (!e.esCaracter('?')) return;
            e.descartar();
            consultaCodigo(true);
        });
    }
}

// Returns at once when no code is waiting, so it may be called on each focus of the code box.
void MaestroBase::tomaCodigoPasado() {
    db::Sesion& s = db::sesion();
    if (s.CodigoPasado.isEmpty()) return;
    // A code handed by the opener is loaded as if typed; a code that does not exist yet opens
    // blank with it, ready to be created.
    setTexto(m_def.claves[0], s.CodigoPasado.trimmed().toUpper());
    if (m_def.claves.size() > 1) setTexto(m_def.claves[1], s.CodigoPasado2.trimmed().toUpper());
    // The codes are emptied before the load. formLoad calls this method after giving the box the
    // focus, whose own handler may have run already; the second call then finds nothing and the
    // record is not loaded twice.
    s.CodigoPasado.clear();
    s.CodigoPasado2.clear();
    habilitaBoton(Rol::Grabar, true);
    cargaCodigo();
}

void MaestroBase::formLoad() {
    // From the menu (not modal) the window holds the process the menu registered for it;
    // modally from another window it holds none, so it ends none when it closes.
    if (!esModal()) setTituloProceso(QString::fromLatin1(kProcesoFicheros));
    // With no record shown there is nothing to save, delete or move from. First and last stay
    // available, as they need no starting record.
    for (Rol r : {Rol::Grabar, Rol::Borrar, Rol::Anterior, Rol::Siguiente}) habilitaBoton(r, false);
    // Buttons that open windows not built yet stay disabled.
    for (int i = 0; i < m_def.barra.size(); ++i)
        if (m_def.barra[i].rol == Rol::Ventana && m_barra)
            m_barra->setHabilitado(i + 1, forms::existeFormulario(m_def.barra[i].ventana));
    // These are the buttons registered through enlazaVentana, so that call has to come before the
    // window loads for its button to be checked here.
    for (const auto& [control, ventana] : m_botonesVentana) habilita(control, forms::existeFormulario(ventana));
    db::sesion().EnRejilla = false;
    // The code field gets the focus at opening: it takes a code handed by the opener.
    foco(m_def.claves.value(0));
    if (!m_def.entradaEnUltimaClave) tomaCodigoPasado();
}

// The recordset is released before the derived window's own closing step runs. cancelar is left as
// it came, so nothing here holds the window open.
void MaestroBase::formUnload(bool& cancelar) {
    shell::LiberaRecordset(rs());
    formUnloadPropio();
}

// ---- keys ---------------------------------------------------------------------------------

void MaestroBase::formKeyDown(forms::Evento& e) {
    // The name of the active box decides everything below: whether Escape closes the window and
    // which Enter step applies. Escape in a box outside these lists is left to others.
    const QString activo = nombreControlActivo();
    if (e.tecla == Qt::Key_Escape &&
        (m_def.claves.contains(activo) || activo == m_def.campoNombre ||
         m_def.camposEscape.contains(activo))) {
        e.descartar();
        SalirEscape();
        return;
    }
    // Up and Down move through the boxes in a country or other list as in any box (Alt+Down or
    // F4 opens the list, letters pick an entry): the arrows never change the entry by surprise.
    if ((e.tecla == Qt::Key_Down || e.tecla == Qt::Key_Up) && !(e.mods & (Qt::AltModifier | Qt::ControlModifier))) {
        // While the list is dropped down the arrows belong to it, so that the user can walk
        // through its entries; only a closed one hands them over to the move between boxes.
        if (auto* lista = qobject_cast<QComboBox*>(controlActivo()); lista && !lista->view()->isVisible()) {
            const bool adelante = e.tecla == Qt::Key_Down;
            e.descartar();
            forms::pintaFondo(lista, Qt::white);
            if (adelante) siguienteCampo();
            else anteriorCampo();
            return;
        }
    }
    if (!e.esEnter()) return;
    // The first step whose field matches wins, so a field listed twice uses its first entry only.
    // The page is changed before the focus is given, so that the next box is already on the
    // visible page.
    for (const PasoPestana& p : m_def.pasos) {
        if (p.campo != activo) continue;
        e.descartar();
        if (auto* w = controlActivo()) forms::pintaFondo(w, Qt::white);
        if (p.graba) GrabarRegistro();
        if (auto* tabs = control<QTabWidget>(p.tabs)) tabs->setCurrentIndex(p.pestana);
        foco(p.siguiente);
        return;
    }
}

// Makes Enter in one box jump to another. An Enter that is already stopped, or whose key is 0,
// makes no jump. The antes step runs before the focus moves, so it still finds the old box active,
// and the jump has the last word on the focus.
void MaestroBase::enterSalta(const QString& desde, const QString& hasta, int indice,
                             const std::function<void()>& antes) {
    onKeyPress(desde, [this, hasta, indice, antes](forms::Evento& e) {
        if (!e.esEnter() || e.tecla == 0 || e.detenido) return;
        e.descartar();
        if (auto* w = controlActivo()) forms::pintaFondo(w, Qt::white);
        if (antes) antes();
        foco(hasta, indice);
    });
}

void MaestroBase::entraCodigo() {
    cargaCodigo();
}

// Returns the key values in the order of m_def.claves, trimmed and in capitals, one for each key
// even when its box is empty. Callers rely on that to index both lists together. A box holding "
// a01 " gives "A01".
QVariantList MaestroBase::clave() const {
    QVariantList k;
    for (const QString& c : m_def.claves) k << texto(c).trimmed().toUpper();
    return k;
}

// Gives the same trimmed, capital form as the first value of clave(). When the control is not a
// line edit the pointer stays null and the text is read by name.
QString MaestroBase::codigo() const {
    // Read on every load of a tab and every move: the box is found once.
    if (!m_cajaCodigo) m_cajaCodigo = control<QLineEdit>(m_def.claves.value(0));
    return (m_cajaCodigo ? m_cajaCodigo->text() : texto(m_def.claves.value(0))).trimmed().toUpper();
}

// Tells whether the current row belongs to this window: each filter field must equal its fixed
// value. Both sides are compared as text, so a number 1 matches "1". An empty filter admits every
// row. It reads the current row, so callers test for the end of the table first.
bool MaestroBase::filaAdmitida() const {
    const dao::Recordset& r = rs();
    for (auto it = m_def.filtro.constBegin(); it != m_def.filtro.constEnd(); ++it)
        if (r.field(it.key()).toString() != it.value().toString()) return false;
    return true;
}

// Seeks the key on the code index, with the fixed leading values of the definition put before it:
// a prefix {"X"} and a key {"A01"} seek {"X", "A01"}. False has two meanings that noMatch() tells
// apart afterwards: no such key, or a row that the filter does not admit. GrabarRegistro depends
// on that difference.
bool MaestroBase::buscaClave(const QVariantList& k) {
    dao::Recordset& r = rs();
    r.setIndex(m_def.indiceCodigo);
    r.seek(dao::SeekOp::Equal, m_def.prefijoClave + k);
    return !r.noMatch() && filaAdmitida();
}

// Loads the record of the typed key or prepares a new one. The normalised key is first written
// back to the boxes, so the user sees what is sought. An empty first key stops here, as does a
// refusal of antesDeBuscar.
void MaestroBase::cargaCodigo() {
    const QVariantList k = clave();
    for (int i = 0; i < m_def.claves.size(); ++i) setTexto(m_def.claves[i], k[i].toString());
    habilitaBoton(Rol::Grabar, true);
    if (k.value(0).toString().isEmpty()) return;
    if (!antesDeBuscar()) return;
    try {
        // The key is read from the boxes again instead of using k, so a change antesDeBuscar made
        // to them counts. If no row is found the key boxes are kept and the rest blanked, ready
        // for a new record.
        if (!buscaClave(clave())) {
            LimpiaCampos(false);
            limpiaAsociados();
            return;
        }
        rs().setLockEdits(false);
        cargaRegistroActual();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// Opens the look-up by code or by name, unless the derived window answers with its own. The choice
// comes back through the session. Only the first key is filled from it; further keys are sought as
// their boxes stand.
void MaestroBase::consultaCodigo(bool porNombre) {
    if (consultaPropia(porNombre)) return;
    const QString campo = porNombre ? m_def.campoNombre : m_def.claves[0];
    QString t = texto(campo).trimmed();
    // The '?' that asks for the look-up is not part of the search text: "LOP?" searches for "LOP".
    if (t.endsWith(u'?')) t.chop(1);
    foco(campo);
    db::Sesion& s = db::sesion();
    shell::ConsultaCodigo(porNombre ? m_def.indiceNombre : m_def.indiceCodigo, t, QString(),
                          m_def.tabla, !porNombre);
    const QString elegido = s.CodigoElegido.trimmed();
    // Nothing was picked: the name box gets its text back without the '?', no record is loaded,
    // and the user returns to the code.
    if (elegido.isEmpty()) {
        if (porNombre) setTexto(campo, t);
        foco(m_def.claves[0]);
        return;
    }
    setTexto(m_def.claves[0], elegido.toUpper());
    if (porNombre) setTexto(m_def.campoNombre, s.NombreElegido);
    try {
        if (!buscaClave(clave())) {
            LimpiaCampos(false);
            limpiaAsociados();
            return;
        }
        cargaRegistroActual();
        // On to the box after the one the look-up was opened from, as a Tab there would.
        foco(campo);
        siguienteCampo();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// ---- showing and blanking -------------------------------------------------------------------

void MaestroBase::recuerdaMarca() {
    try {
        if (rs().hasCurrent()) m_marca = rs().bookmark();
    } catch (const dao::DaoError&) {
    }
}

// The order matters: the associated data of the former record goes first, so it is not seen beside
// the new one, and the new data is loaded last, when the boxes hold the new record.
void MaestroBase::cargaRegistroActual() {
    limpiaAsociados();
    Editar();
    recuerdaMarca();
    cargaAsociados();
}

// Fills the boxes from the current row. editarPropio comes after the general copy, so it can
// change or complete what was copied. Without a current row the boxes and buttons stay as they
// are, though alCambiarRegistro has already been called.
void MaestroBase::Editar() {
    alCambiarRegistro();
    dao::Recordset& r = rs();
    if (!r.hasCurrent()) return;
    forms::CopiaCamposAControles(this, r, 0);
    editarPropio();
    for (Rol rol : {Rol::Grabar, Rol::Borrar, Rol::Anterior, Rol::Siguiente}) habilitaBoton(rol, true);
}

// With bTodos false the key boxes survive, as a new record needs the code just typed; with true
// they are blanked too, as after a delete. The fields in conservaAlLimpiar are kept in both cases.
// Previous and next go off because no stored record is on show.
void MaestroBase::LimpiaCampos(bool bTodos) {
    alCambiarRegistro();
    forms::LimpiaControles(this, rs(), 0, (bTodos ? QStringList() : m_def.claves) + m_def.conservaAlLimpiar);
    limpiarPropio(bTodos);
    habilitaBoton(Rol::Anterior, false);
    habilitaBoton(Rol::Siguiente, false);
}

// ---- saving -------------------------------------------------------------------------------------

bool MaestroBase::reintenta(const std::function<void()>& paso) {
    for (;;) {
        try {
            paso();
            return true;
        } catch (const dao::DaoError& e) {
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox(QString::fromUtf8(kMsgBloqueado), vb::vbExclamation);
                QThread::msleep(50);
                continue;
            }
            if (vb::MsgBox(shell::TextoErroresDao(e), vb::vbRetryCancel | vb::vbCritical) == vb::vbRetry)
                continue;
            return false;
        }
    }
}

// Stops at the first box of m_def.cifras that does not read as a number and gives it the focus. An
// empty box counts as invalid too.
bool MaestroBase::compruebaCifras() {
    for (const QString& campo : m_def.cifras) {
        const QString t = texto(campo).trimmed();
        bool ok = !t.isEmpty();
        if (ok) vb::numeroDesdeTexto(t, &ok);
        if (ok) continue;
        vb::MsgBox("El campo " + campo + " no contiene un número válido. Corríjalo para grabar.",
                   vb::vbExclamation);
        foco(campo);
        return false;
    }
    return true;
}

// Writes the boxes to the table: graba true changes the existing row, false adds one. Keys, filter
// fields and read-only fields are left out of the general copy. The keys are written from k
// instead, in their normalised form, and the filter values only when a row is added.
bool MaestroBase::AgregarRegistro(bool graba) {
    // A box that is not a number ends the save at once: retrying cannot mend it.
    if (!antesDeGrabar() || !compruebaCifras()) return false;
    dao::Recordset& r = rs();
    QStringList excluidos = m_def.soloLectura + m_def.claves;
    for (auto it = m_def.filtro.constBegin(); it != m_def.filtro.constEnd(); ++it) excluidos << it.key();
    const QVariantList k = clave();
    const bool ok = reintenta([&] {
        // A failed attempt may have left an edit or a new row pending, which has to be dropped
        // before the seek and the next edit or addNew.
        if (r.editMode() != dao::EditMode::None) r.cancelUpdate();
        if (graba) {
            // The row as it stands now: another window or workstation may have moved us.
            if (!buscaClave(k)) throw dao::DaoError(dao::err::NoCurrentRecord,
                                     dao::DaoError::standardDescription(dao::err::NoCurrentRecord));
            r.edit();
        } else {
            r.addNew();
            for (auto it = m_def.filtro.constBegin(); it != m_def.filtro.constEnd(); ++it)
                r.setValue(it.key(), it.value());
        }
        for (int i = 0; i < m_def.claves.size(); ++i) r.setValue(m_def.claves[i], k[i]);
        // The two hooks stand on either side of the copy: a value set in the first can be
        // overwritten by a box, one set in the second is what gets stored.
        antesDelEnlace(r);
        forms::CopiaControlesACampos(this, r, 0, excluidos);
        despuesDelEnlace(r);
        r.update();
    });
    if (!ok) {
        if (r.editMode() != dao::EditMode::None) r.cancelUpdate();
        return false;
    }
    // In DAO a row added with addNew does not become the current one after update, so the table is
    // placed on lastModified to make the saved row the starting point of previous and next. A
    // failure here is ignored because the row is already stored.
    try {
        r.setBookmark(r.lastModified());
        recuerdaMarca();
    } catch (const dao::DaoError&) {
    }
    for (Rol rol : {Rol::Grabar, Rol::Borrar, Rol::Anterior, Rol::Siguiente}) habilitaBoton(rol, true);
    return true;
}

// Checks, then decides between change and addition by seeking the key. An empty key or name ends
// the save without a message; the focus shows which box is missing. The associated data is written
// only once the main row has been stored.
bool MaestroBase::GrabarRegistro() {
    if (!puedeGrabar()) return false;
    const QVariantList k = clave();
    for (int i = 0; i < k.size(); ++i) {
        if (k[i].toString().isEmpty()) {
            foco(m_def.claves[i]);
            return false;
        }
    }
    if (!m_def.campoNombre.isEmpty() && texto(m_def.campoNombre).trimmed().isEmpty()) {
        foco(m_def.campoNombre);
        return false;
    }
    if (m_def.claveAtomica) {
        // Seek and add under one write lock: nobody adds the same key in between.
        std::optional<dao::Transaction> t;
        bool existe = false;
        const bool ok = reintenta([&] {
            t.emplace(db::sesion().dbEmpresa);
            existe = buscaClave(clave());
        });
        if (!ok) return false;
        if (!AgregarRegistro(existe)) return false;
        if (!reintenta([&] { t->commit(); })) return false;
        grabaAsociados();
        return true;
    }
    bool existe = false;
    try {
        existe = buscaClave(clave());
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return false;
    }
    // A key of another window's rows (a service where articles are kept) is not taken over.
    if (!existe && !rs().noMatch()) {
        foco(m_def.claves[0]);
        return false;
    }
    if (!AgregarRegistro(existe)) return false;
    grabaAsociados();
    return true;
}

// ---- deleting -------------------------------------------------------------------------------

bool MaestroBase::acumuladosACero() const {
    const dao::Recordset& r = rs();
    for (const RangoOrdinales& g : m_def.acumulados)
        for (int i = g.desde; i <= g.hasta; ++i)
            if (r.field(i).toDouble() != 0) return false;
    return true;
}

bool MaestroBase::CompruebaAcumulados() {
    if (acumuladosACero()) return true;
    vb::MsgBox(m_def.mensajeAcumulados, vb::vbInformation);
    return false;
}

// Asks, checks, and then deletes in one transaction. The key is read once before any of it, so
// each attempt looks for the same row. A derived window can take the whole job over through
// borradoPropio.
void MaestroBase::BorrarRegistro() {
    if (borradoPropio()) return;
    if (vb::MsgBox(QString::fromUtf8(kMsgSuprimir), vb::vbYesNo | vb::vbQuestion, "Atención") != vb::vbYes)
        return;
    const QVariantList k = clave();
    try {
        if (!buscaClave(k)) return;
        if (!CompruebaAcumulados()) return;
        if (!puedeBorrar()) return;
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return;
    }
    // The row and its yearly balances go together or not at all. The accumulators are read
    // again inside the transaction, which holds the database's write lock: a posting another
    // workstation made after the first check is seen here and keeps the row; one it is making
    // now holds the row's lock, and the delete waits for it and then checks again.
    bool conAcumulados = false;
    const bool ok = reintenta([&] {
        // Reset on each attempt, so that the result of an earlier one does not decide what is
        // shown at the end.
        conAcumulados = false;
        dao::Database base = db::sesion().dbEmpresa;
        dao::Transaction t(base);
        if (!buscaClave(k)) return;
        if (!acumuladosACero()) {
            conAcumulados = true;
            return;
        }
        rs().remove();
        const QString cod = k.value(0).toString();
        if (!m_def.tipoSaldo.isEmpty())
            base.execute("DELETE FROM SalAnu WHERE SalPre = ? AND SalCod = ?", {m_def.tipoSaldo, cod});
        // The article is the second key if there is one, otherwise the code itself: keys {"A1",
        // "B2"} delete the balances of SalRAlm A1 and SalRArt B2, while {"A1"} alone uses A1 for
        // both.
        if (!m_def.tipoSaldoRef.isEmpty())
            base.execute("DELETE FROM SalAnuRef WHERE SalRPre = ? AND SalRAlm = ? AND SalRArt = ?",
                         {m_def.tipoSaldoRef, cod, k.size() > 1 ? k[1].toString() : cod});
        // The derived window gets the same database and runs before the commit, so its deletions
        // share the fate of the main row.
        borraAsociados(base, k);
        t.commit();
    });
    if (!ok) return;
    if (conAcumulados) {
        // The message once the transaction has ended: nobody waits on the user's answer.
        vb::MsgBox(m_def.mensajeAcumulados, vb::vbInformation);
        return;
    }
    // The marked row is gone. With the mark empty, previous and next do nothing until another
    // record is shown.
    m_marca = {};
    foco(m_def.claves[0]);
    LimpiaCampos(true);
    limpiaAsociados();
    for (Rol rol : {Rol::Grabar, Rol::Borrar, Rol::Anterior, Rol::Siguiente}) habilitaBoton(rol, false);
}

// ---- moving ---------------------------------------------------------------------------------------

void MaestroBase::mueve(const std::function<void(dao::Recordset&)>& paso, bool desdeMarca, bool vaciaEnBlanco) {
    dao::Recordset& r = rs();
    // First and last on a table without rows of this window blank the window.
    const auto enBlanco = [&] {
        LimpiaCampos(false);
        limpiaAsociados();
    };
    try {
        if (r.index().isEmpty()) r.setIndex(m_def.indiceCodigo);
        if (desdeMarca) {
            if (m_marca.isNull()) return;
            try {
                r.setBookmark(m_marca);
            } catch (const dao::DaoError&) {
                // The record shown was deleted elsewhere: move on from where the table stands.
            }
        }
        paso(r);
        if (!r.hasCurrent()) {
            if (vaciaEnBlanco) {
                enBlanco();
                return;
            }
            // The move ran off the end: the table goes back to the record on show and nothing is
            // reloaded. With A, B and C stored and C on show, next passes the end and returns to
            // C.
            if (!m_marca.isNull()) r.setBookmark(m_marca);
            return;
        }
    } catch (const dao::DaoError& e) {
        // No current record (an empty table) or any other failure: the window stays as it was.
        if (vaciaEnBlanco && e.number() == dao::err::NoCurrentRecord) enBlanco();
        return;
    }
    cargaRegistroActual();
}

// Goes to the first row in code order and on from there to the first one the filter admits. The
// end is tested before filaAdmitida, which needs a current row.
void MaestroBase::PrimerRegistro() {
    mueve(
        [this](dao::Recordset& r) {
            r.setIndex(m_def.indiceCodigo);
            r.moveFirst();
            while (!r.eof() && !filaAdmitida()) r.moveNext();
        },
        false, true);
}

void MaestroBase::UltimoRegistro() {
    mueve(
        [this](dao::Recordset& r) {
            r.setIndex(m_def.indiceCodigo);
            r.moveLast();
            while (!r.bof() && !filaAdmitida()) r.movePrevious();
        },
        false, true);
}

// Steps at least once before testing, because the row on show is itself admitted and would end the
// loop at once. Rows the filter rejects are passed over. SiguienteRegistro does the same the other
// way.
void MaestroBase::RegistroAnterior() {
    mueve(
        [this](dao::Recordset& r) {
            do r.movePrevious();
            while (!r.bof() && !filaAdmitida());
        },
        true);
}

void MaestroBase::SiguienteRegistro() {
    mueve(
        [this](dao::Recordset& r) {
            do r.moveNext();
            while (!r.eof() && !filaAdmitida());
        },
        true);
}

// ---- closing ----------------------------------------------------------------------------------

void MaestroBase::SalirEscape() { descargar(); }
void MaestroBase::SalirPrograma() { descargar(); }

// ---- toolbar and other windows ------------------------------------------------------------------

void MaestroBase::clicBarra(int pos) {
    if (pos < 1 || pos > m_def.barra.size()) return;
    const BotonBarra& b = m_def.barra[pos - 1];
    switch (b.rol) {
    case Rol::Primero: PrimerRegistro(); break;
    case Rol::Anterior: RegistroAnterior(); break;
    case Rol::Siguiente: SiguienteRegistro(); break;
    case Rol::Ultimo: UltimoRegistro(); break;
    case Rol::Grabar: GrabarRegistro(); break;
    case Rol::Borrar: BorrarRegistro(); break;
    case Rol::Calculadora: shell::Calculadora(); break;
    case Rol::BusquedaNombre: shell::ConsultaF6(this, controlActivo()); break;
    case Rol::OrdenaAsc: ordena(true); break;
    case Rol::OrdenaDesc: ordena(false); break;
    case Rol::Salir: SalirPrograma(); break;
    case Rol::Ventana:
        // The derived window is asked first, as it may have values to hand over; the plain opening
        // follows only if it declines.
        if (!ventanaBarra(b.ventana)) abreVentana(b.ventana, b.modal);
        break;
    case Rol::Propio: botonPropio(pos); break;
    default: break;
    }
}

// Opens a window with optional steps around it. If the form does not exist neither step runs.
// Otherwise despues runs even when the window could not be opened, so it can undo what antes
// prepared. The text yaAbierta, when given, is shown if the opening fails.
bool MaestroBase::abreVentana(const QString& nombre, bool modal, const std::function<void()>& antes,
                              const std::function<void()>& despues, const QString& yaAbierta) {
    if (!forms::existeFormulario(nombre)) return false;
    if (antes) antes();
    const bool abierta = forms::abreFormulario(nombre, modal);
    if (!abierta && !yaAbierta.isEmpty()) vb::MsgBox(yaAbierta, vb::vbExclamation);
    if (despues) despues();
    return abierta;
}

void MaestroBase::enlazaVentana(const QString& control, const QString& ventana, bool modal,
                                const std::function<void()>& antes,
                                const std::function<void()>& despues, const QString& yaAbierta) {
    // Kept so that formLoad can disable the button when its window does not exist. The steps and
    // names are captured by value because the click comes after this call has returned.
    m_botonesVentana.append({control, ventana});
    onClick(control, [=, this] { abreVentana(ventana, modal, antes, despues, yaAbierta); });
}

// ---- look-ups of code fields and postal codes ----------------------------------------------

void MaestroBase::buscaCodigoTabla(const CampoConsulta& c) {
    const QString cod = texto(c.campo).trimmed().toUpper();
    setTexto(c.campo, cod);
    if (cod.isEmpty()) return;
    try {
        dao::Recordset r = db::sesion().dbEmpresa.openTable(c.tabla);
        r.setIndex(c.indice);
        r.seek(dao::SeekOp::Equal, {cod});
        if (!r.noMatch()) return;
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
        return;
    }
    abreVentana(
        c.ventanaNoExiste, true,
        [c, cod] {
            if (c.pasaCodigo) db::sesion().CodigoPasado = cod;
        },
        [this, campo = c.campo] {
            // Emptied after the window, so that a code it did not take is not picked up by the
            // next one that loads.
            db::sesion().CodigoPasado.clear();
            foco(campo);
        });
}

// An empty choice leaves the box as it was. The focus is put back at the end because the look-up
// is a window of its own.
void MaestroBase::consultaTabla(const CampoConsulta& c) {
    foco(c.campo);
    shell::ConsultaCodigo(c.indice, texto(c.campo).trimmed(), QString(), c.tabla, true);
    const QString elegido = db::sesion().CodigoElegido;
    if (!elegido.isEmpty()) setTexto(c.campo, elegido);
    foco(c.campo);
}

void MaestroBase::entraEntidadBancaria(const QString& caja, int indice, bool consulta,
                                       const QString& campoNombre, const QString& campoSwift) {
    EntraEntidadCaja(this, caja, indice, campoNombre, campoSwift, consulta);
}

// Handles both boxes of a postal pair. Without consulta the text is only trimmed, freed of a final
// '?' and put in capitals, so "madrid" becomes "MADRID", and the other box is not touched. With
// it, a choice fills both boxes and an empty choice changes neither.
void MaestroBase::buscaPostal(const ParPostal& par, bool porCodigo, bool consulta) {
    db::Sesion& s = db::sesion();
    const QString campo = porCodigo ? par.pos : par.pob;
    QString t = texto(campo).trimmed();
    if (t.endsWith(u'?')) t.chop(1);
    if (consulta) {
        foco(campo);
        shell::ConsultaCodigo(porCodigo ? "PosCodKey" : "PosNomKey", t, QString(), "Postal", porCodigo);
        if (s.CodigoElegido.isEmpty()) return;
        // By town the look-up returns the town first and its postal code second.
        setTexto(par.pos, porCodigo ? s.CodigoElegido : s.NombreElegido);
        setTexto(par.pob, porCodigo ? s.NombreElegido : s.CodigoElegido);
        foco(campo);
        return;
    }
    setTexto(campo, t.toUpper());
}

}  // namespace masters
