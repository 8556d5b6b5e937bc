/*
 * Manages the templates behind automatic invoicing: which customers have which template (table
 * PlanCab) and the lines of each template (table PlanLin). Two pairs of grids show these tables,
 * and each pair shares its handlers, which receive the grid as an argument. An edited cell is
 * first checked and completed by a before-update handler, which leaves values meant for other
 * columns in m_pendientes. The insert handler merges them into a new row, or the after-update
 * handler writes them to an existing one, and whichever uses them empties the map. The
 * after-update handler for lines also proposes the price and computes the amount. Codes pass to
 * and from the look-up and name windows through the session's CodigoPasado and CodigoElegido.
 */
#include "sales/FPlanti.h"

#include "sales/FLisPlanti.h"
#include "sales/GeneracionPlantillas.h"
#include "sales/FModPla.h"

#include "db/Sesion.h"
#include "engine/Calcul.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "reports/PeticionInforme.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

const char* const kCaption = "Gestión de Facturación Automática";
const char* const kProceso = "PLANTILLAS DE ALBARANES";

// These texts hold accented letters in UTF-8, so they go through critico or QString::fromUtf8;
// fromLatin1 would break the "í" of "vacío" into two characters.
const char* const kMsgSinPlantilla = "El campo de Plantilla no puede estar vacio. Pulse una tecla. ";
const char* const kMsgSinCliente = "El campo de Cliente no puede estar vacio. Pulse una tecla. ";
const char* const kMsgCodigoPlantilla = "Debe de introducir código de plantilla. Pulse una tecla. ";
const char* const kMsgTipo = "Debe de introducir el Tipo de Linea. Pulse una tecla. ";
const char* const kMsgAlmacenReferencia = "Debe de introducir el Almacen y la referencia. Pulse una tecla. ";
const char* const kMsgAlmacen = "Debe de introducir Almacen. Pulse una tecla. ";
const char* const kMsgReferenciaVacia = "El campo de Referencia no puede estar vacío. Pulse una tecla. ";
const char* const kMsgArticulo = "Debe de introducir el articulo. Pulse una tecla. ";
const char* const kMsgSuprimir = "¿Suprimir registro actual?";

// Line grid columns by index.
enum ColumnaLinea {
    // The same numbers index kCamposLinea and the columns built by the `lineas` lambda of the
    // constructor, so the three lists must keep one order. Ranges depend on it as well: ColCan to
    // ColCom are the typed figures, ColImp is the computed amount and must stay last.
    ColId = 0, ColCod = 1, ColTipo = 2, ColAlm = 3, ColRef = 4, ColDes = 5,
    ColCan = 6, ColPre = 7, ColDto = 8, ColCom = 9, ColImp = 10,
};
const char* const kCamposLinea[] = {"IdPL", "PLCod", "PLTLin", "PLAlm", "PLRef", "PLDes",
                                     "PLCan", "PLPre", "PLDto", "PLCom", "PLImp"};

// The principal menu's document and invoicing entries, held while the window is in the
// background.
const QStringList& entradasMenu() {
    // Built at the first call and shared from then on. formActivate, formDeactivate and formUnload
    // use the same list, so that what one disables another enables again.
    static const QStringList e = {
        QStringLiteral("&Pedidos"), QStringLiteral("&Gestión de albaranes"),
        QStringLiteral("Albaranes e&Xpres"), QStringLiteral("Al&barán/Factura"),
        QStringLiteral("Facturas de &Inversión de Sujeto Pasivo"), QStringLiteral("emisión de &Facturas"),
        QStringLiteral("facturación &Directa"), QStringLiteral("&Actualización de facturas"),
        QStringLiteral("Co&Nsulta de Facturas"), QStringLiteral("&Traspaso de Albaranes"),
        QStringLiteral("&Supresión de Facturas")};
    return e;
}

db::Sesion& ses() { return db::sesion(); }

forms::ColumnaRejilla columna(const char* campo, const QString& titulo, const QString& formato = {},
                              int ancho = 0, bool bloqueada = false) {
    forms::ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = titulo;
    c.formato = formato;
    c.ancho = ancho;
    c.bloqueada = bloqueada;
    return c;
}

void critico(const char* texto) { vb::MsgBox(QString::fromUtf8(texto), vb::vbCritical); }

// The code and name of a template, empty when there is none.
bool buscaPlantilla(const QString& codigo, QString* nombre = nullptr) {
    // An empty code is answered without a query. The name is written only when the template
    // exists, so a caller's variable keeps its value otherwise.
    if (codigo.isEmpty()) return false;
    dao::Recordset r = ses().dbEmpresa.openRecordset(
        QStringLiteral("SELECT NPlaNom FROM NomPla WHERE NPlaCod = ?"), {codigo}, dao::RecordsetType::Snapshot);
    if (!r.hasCurrent()) return false;
    if (nombre) *nombre = r.field("NPlaNom").toString();
    return true;
}

// The template-name look-up; the chosen code ("" when none).
QString consultaPlantilla(const QString& texto) {
    // The choice comes back through the session, which may still hold the code of an earlier
    // look-up. Clearing it first makes a window closed without a choice return an empty text.
    ses().CodigoElegido.clear();
    shell::ConsultaCodigo(QStringLiteral("NPlaCodKey"), texto, QString(), QStringLiteral("NomPla"), true);
    return ses().CodigoElegido.trimmed();
}

// Whether `texto` matches the pattern typed in a search box: "*" and "?" as wildcards over the
// whole text; a pattern without them matches any text that holds it.
bool coincide(const QString& texto, const QString& patron) {
    // Without this test an empty box would highlight its whole column, as any text contains the
    // empty one.
    if (patron.isEmpty()) return false;
    // Only the cell's text is put in capitals here; the caller must pass the pattern already in
    // capitals, as the highlighting in the constructor does.
    const QString t = texto.trimmed().toUpper();
    if (!patron.contains(u'*') && !patron.contains(u'?')) return t.contains(patron);
    // The converted expression is anchored at both ends: "MAR*" matches "MARTA" but not "GOMAR",
    // while plain "MAR", handled above, matches both.
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(patron)).match(t).hasMatch();
}

}  // namespace

// Shared key handling for a template code box: Enter looks the typed code up and moves on, "?"
// opens the look-up. Returns true when the key was one of these, even if the box was empty or the
// search failed, so the caller need not treat it again; any other key returns false and is left
// untouched.
bool teclaCodigoPlantilla(forms::FormBase* v, const QString& caja, const QString& etiqueta,
                          forms::Evento& e) {
    if (!e.esEnter() && !e.esCaracter('?')) return false;
    const bool intro = e.esEnter();
    // The key is consumed before any window opens, so the "?" does not end up in the box and the
    // text read next is just what was typed before it.
    e.descartar();
    e.detener();
    QString cod = v->texto(caja).trimmed();
    v->setTexto(caja, cod);
    if (intro) {
        // Enter on an empty box is consumed but does not move the focus.
        if (cod.isEmpty()) return true;
        QString nom;
        bool encontrado = false;
        try {
            reports::BuscaCodigoRango(cod, nom, encontrado, QStringLiteral("rsNPla"));
        } catch (const dao::DaoError& ex) {
            shell::MuestraErroresRegistro(ex);
            return true;
        }
        if (encontrado) {
            v->setTexto(caja, cod);
            if (!etiqueta.isEmpty()) v->setTexto(etiqueta, nom);
        }
        // The focus moves on even when no template was found; the code then stays as typed.
        v->siguienteCampo();
        return true;
    }
    const QString elegido = consultaPlantilla(cod);
    if (!elegido.isEmpty()) {
        v->setTexto(caja, elegido);
        QString nom;
        if (!etiqueta.isEmpty() && buscaPlantilla(elegido, &nom)) v->setTexto(etiqueta, nom);
    }
    // After a look-up the focus stays on the box, so the chosen code can still be changed or
    // accepted with Enter.
    v->foco(caja);
    return true;
}

// Builds the toolbar, the five tabs and the handlers, but loads no data; formLoad does that. The
// order of the addTab calls sets the numbers used by cambiaPestana, Borrar, Listado and the other
// methods that ask for pestana(): 0 customers, 1 templates, 2 lines of one template, 3 all lines,
// 4 the run.
FPlanti::FPlanti() : editors::VentanaDocumento(QStringLiteral("FPlanti")) {
    setCaption(QString::fromUtf8(kCaption));
    setVentanaTwips({8310, 14460, 1200, 500}, {10710, 17550, 1500, 1500});
    const db::Sesion& s = ses();

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(4, 0, 4, 4);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // barraPrincipal acts on the position of a button counted from 1, in the order added here:
    // Grabar 1, Borrar 2, up to Salir 8. A button put in the middle shifts the positions after it,
    // and the switch must follow.
    barra->agregaBoton(QStringLiteral("Grabar"), QStringLiteral("Grabar Registro"));
    barra->agregaBoton(QStringLiteral("Borrar"), QStringLiteral("Borrar Registro"));
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaBoton(QStringLiteral("Listado"), QStringLiteral("Listados"));
    barra->agregaBoton(QStringLiteral("ListadoOrd"), QStringLiteral("Listados Ordenados"),
                       forms::iconoPara(QStringLiteral("Listado")));
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(barra);

    m_tabs = forms::tabControl(QStringLiteral("SSTab1"));
    raiz->addWidget(m_tabs, 1);

    auto nuevaBarraOrden = [](const char* nombre) {
        auto* b = forms::toolBar(QString::fromLatin1(nombre));
        // Positions 1, 2 and 3 of this bar are what barraOrden tests, so the order of the three
        // buttons matters.
        b->agregaBoton(QStringLiteral("Ascendente"), QStringLiteral("Ordenar de menor a mayor"));
        b->agregaBoton(QStringLiteral("Descendente"), QStringLiteral("Ordenar de Mayor a Menor"));
        b->agregaBoton(QStringLiteral("Localizar"), QStringLiteral("Localizar textos seleccionados"),
                       forms::iconoPara(QStringLiteral("Buscar")));
        return b;
    };
    auto cabeceras = [](const char* nombre) {
        auto* r = new forms::Rejilla(QString::fromLatin1(nombre));
        // The column order is relied on by number: the highlighting uses 1 for the template, 2 for
        // the customer and 3 for the name, and Ordena accepts columns 1 to 4. The row identifier
        // in column 0 is locked because Borrar uses it to tell equal assignments apart.
        r->setColumnas({columna("IdPC", QStringLiteral("IdPC"), {}, 40, true),
                        columna("PCCod", QStringLiteral("Plantilla"), {}, 90),
                        columna("PCCli", QStringLiteral("Cliente"), {}, 110),
                        columna("PCCliNom", QStringLiteral("Nombre del Cliente"), {}, 380),
                        columna("PCCon", QStringLiteral("Control"), {}, 70)});
        r->setFilaNueva(true);
        return r;
    };
    auto lineas = [&s](const char* nombre, const QString& tituloCodigo) {
        auto* r = new forms::Rejilla(QString::fromLatin1(nombre));
        // The order must follow ColumnaLinea. Number formats come from the session, so the
        // decimals shown are those set there.
        r->setColumnas({columna("IdPL", QStringLiteral("IdPL"), {}, 36, true),
                        columna("PLCod", tituloCodigo, {}, 60),
                        columna("PLTLin", QStringLiteral("Tipo"), {}, 36),
                        columna("PLAlm", QStringLiteral("Almacén"), {}, 60),
                        columna("PLRef", QStringLiteral("Referencia"), {}, 110),
                        columna("PLDes", QStringLiteral("Descripción"), {}, 215),
                        columna("PLCan", QStringLiteral("Cantidad"), s.FormatoCantidad, 75),
                        columna("PLPre", QStringLiteral("Precio"), s.FormatoPrecio, 80),
                        columna("PLDto", QStringLiteral("% Dto."), s.FormatoPorcentaje, 56),
                        columna("PLCom", QStringLiteral("% Com."), s.FormatoPorcentaje, 56),
                        columna("PLImp", QStringLiteral("Importe"), s.FormatoImporte, 90)});
        r->setFilaNueva(true);
        return r;
    };

    // Tabs 0 and 1: the assignments with their search boxes (code, name) and order buttons.
    auto asignaciones = [&](const char* titulo, const char* caja, const char* nombre, const char* barra,
                            const char* rejilla, const char* pestana) {
        // The lambda serves both assignment tabs, which differ only in texts, control names and
        // grid. Handlers find the boxes by the names passed in, so those names must match the ones
        // used in onKeyPress and in the highlighting below.
        auto* p = new QWidget;
        auto* v = new QVBoxLayout(p);
        auto* h = new QHBoxLayout;
        h->addWidget(forms::label(QString(), QString::fromLatin1(titulo)));
        auto* c = forms::textBox(QString::fromLatin1(caja), 10);
        c->setFixedWidth(110);
        h->addWidget(c);
        h->addWidget(forms::label(QString(), QStringLiteral("Nombre")));
        auto* n = forms::textBox(QString::fromLatin1(nombre), 20);
        n->setFixedWidth(220);
        h->addWidget(n);
        h->addWidget(nuevaBarraOrden(barra));
        h->addStretch();
        v->addLayout(h);
        forms::Rejilla* r = cabeceras(rejilla);
        v->addWidget(r, 1);
        m_tabs->addTab(p, QString::fromLatin1(pestana));
        return r;
    };
    m_cab = asignaciones("Cliente", "MiCliente", "Nombre", "Toolbar2", "TDBGCab", "&Clientes");
    m_cab2 = asignaciones("Plantilla", "MiPlantilla", "Nombre2", "Toolbar3", "TDBGCab2", "&Plantillas");
    // Tab 2: the lines of one template.
    {
        auto* p = new QWidget;
        auto* v = new QVBoxLayout(p);
        auto* h = new QHBoxLayout;
        h->addWidget(forms::label(QString(), QStringLiteral("Codigo de Plantilla")));
        auto* c = forms::textBox(QStringLiteral("PLCod"), 6);
        c->setFixedWidth(80);
        h->addWidget(c);
        h->addWidget(forms::pictureButton(QStringLiteral("BuscaPla"), QStringLiteral("Acceso a Nombres de Plantilla"),
                                          forms::iconoPara(QStringLiteral("Buscar"))));
        auto* nom = forms::label(QStringLiteral("NomPla"));
        nom->setFrameShape(QFrame::Panel);
        nom->setFrameShadow(QFrame::Sunken);
        nom->setMinimumWidth(300);
        h->addWidget(nom);
        h->addStretch();
        v->addLayout(h);
        m_lin = lineas("TDBGLin", QStringLiteral("PLCod"));
        // The template of the tab's box goes into every line typed here.
        m_lin->columna(QStringLiteral("PLCod"))->bloqueada = true;
        v->addWidget(m_lin, 1);
        m_tabs->addTab(p, QStringLiteral("&Definición por Plantilla"));
    }
    // Tab 3: every line.
    {
        auto* p = new QWidget;
        auto* v = new QVBoxLayout(p);
        m_lin2 = lineas("TDBGLin2", QStringLiteral("Plantilla"));
        v->addWidget(m_lin2, 1);
        m_tabs->addTab(p, QStringLiteral("&Todas las Plantillas"));
    }
    // Tab 4: the run.
    m_tabs->addTab(creaPestanaGeneracion(this), QStringLiteral("&Generar Albaranes"));

    // The event's index is the position of the button pressed. Both order bars call the same
    // method, which picks the grid from the active tab.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) { barraPrincipal(e.indice); });
    onClick(QStringLiteral("Toolbar2"), [this](forms::Evento& e) { barraOrden(e.indice); });
    onClick(QStringLiteral("Toolbar3"), [this](forms::Evento& e) { barraOrden(e.indice); });
    onClick(QStringLiteral("SSTab1"), [this](forms::Evento& e) {
        // Tab changes made while the window loads, or by dobleClicCabecera, must not trigger the
        // usual loading; m_cargando holds it back.
        if (!m_cargando) cambiaPestana(e.valor.toInt());
    });
    onKeyPress(QStringLiteral("MiCliente"), [this](forms::Evento& e) { teclaMiCliente(e); });
    onKeyPress(QStringLiteral("MiPlantilla"), [this](forms::Evento& e) { teclaMiPlantilla(e); });
    onKeyPress(QStringLiteral("PLCod"), [this](forms::Evento& e) { teclaPLCod(e); });
    onClick(QStringLiteral("BuscaPla"), [this] {
        forms::abreFormulario(QStringLiteral("FichNom"), true);
        foco(QStringLiteral("PLCod"));
    });

    for (forms::Rejilla* r : {m_cab, m_cab2}) {
        const QString n = r->objectName();
        // The grid pointer is captured by value, as the loop variable is gone when the events
        // arrive. The handlers compare it with m_cab to know which tab's rules apply.
        onBeforeColUpdate(n, [this, r](forms::Evento& e) { antesCabecera(r, e); });
        onBeforeInsert(n, [this, r](forms::Evento& e) { insertaCabecera(r, e); });
        onAfterColUpdate(n, [this, r](forms::Evento& e) { despuesCabecera(r, e); });
        onDblClick(n, [this, r](forms::Evento& e) { dobleClicCabecera(r, e.fila); });
    }
    for (forms::Rejilla* r : {m_lin, m_lin2}) {
        const QString n = r->objectName();
        // The line grids use the same three steps as the assignments: check and complete, merge
        // into a new row, then finish the stored row.
        onBeforeColUpdate(n, [this, r](forms::Evento& e) { antesLinea(r, e); });
        onBeforeInsert(n, [this, r](forms::Evento& e) { insertaLinea(r, e); });
        onAfterColUpdate(n, [this, r](forms::Evento& e) { despuesLinea(r, e); });
    }
    for (forms::Rejilla* r : {m_cab, m_cab2, m_lin, m_lin2}) {
        const QString n = r->objectName();
        onKeyDown(n, [this, r](forms::Evento& e) { teclaRejilla(r, e); });
        // The cell under the pointer is remembered by pair of grids, not by grid: m_cab and m_cab2
        // share one position, and m_lin and m_lin2 another. Borrar reads the row kept for the
        // assignments.
        onMouseDown(n, [this, r] {
            const bool cab = r == m_cab || r == m_cab2;
            (cab ? m_filaCab : m_filaLin) = r->filaBajoPuntero();
            (cab ? m_columnaCab : m_columnaLin) = r->columnaBajoPuntero();
        });
    }
    // Search highlights of the assignment grids: the code box in its column, the name box in
    // the customer's name.
    const auto resalta = [this](forms::Rejilla* r, int columnaCodigo, const QString& caja, const QString& nombre) {
        // The boxes are read whenever a cell is drawn, so the highlight follows their present text
        // at the next repaint. Columns other than the code and the name get an empty pattern,
        // which coincide never matches, and nothing is marked until Localiza sets the "localiza"
        // property on that grid.
        r->setEstiloCelda([this, r, columnaCodigo, caja, nombre](int, int col, const QVariant& v) {
            forms::EstiloCelda st;
            const QString patron = col == columnaCodigo ? texto(caja).trimmed().toUpper()
                                   : col == 3           ? texto(nombre).trimmed().toUpper()
                                                        : QString();
            if (r->property("localiza").toBool() && coincide(v.toString(), patron)) {
                st.fondo = QColor(255, 255, 160);
                st.texto = QColor(128, 0, 0);
                st.negrita = true;
            }
            return st;
        });
    };
    resalta(m_cab, 2, QStringLiteral("MiCliente"), QStringLiteral("Nombre"));
    resalta(m_cab2, 1, QStringLiteral("MiPlantilla"), QStringLiteral("Nombre2"));
}

forms::Rejilla* FPlanti::rejilla(const QString& nombre) const { return control<forms::Rejilla>(nombre); }

int FPlanti::pestana() const { return m_tabs->currentIndex(); }

// Setting a tab that is already current gives no change signal in Qt, so its loading is called
// directly; otherwise asking for the visible tab would leave old rows in it.
void FPlanti::muestraPestana(int indice) {
    if (m_tabs->currentIndex() == indice) cambiaPestana(indice);
    else m_tabs->setCurrentIndex(indice);
}

// ---- opening, activation, closing ------------------------------------------------------------

void FPlanti::formLoad() {
    db::Sesion& s = ses();
    if (!esModal()) setTituloProceso(QString::fromLatin1(kProceso));
    // Gives the run's tab its starting ranges of templates and customers. For templates only the
    // codes are shown; for customers the names as well. An error is shown and the window goes on
    // loading with whatever boxes were filled.
    QString c1, c2, n1, n2;
    try {
        reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsNPla"));
        setTexto(QStringLiteral("Planti1"), c1);
        setTexto(QStringLiteral("Planti2"), c2);
        // The same four variables serve both ranges, so they are emptied to keep template codes
        // and names out of the customer search.
        c1.clear(), c2.clear(), n1.clear(), n2.clear();
        reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
        setTexto(QStringLiteral("Cliente1"), c1);
        setTexto(QStringLiteral("Cliente2"), c2);
        setTexto(QStringLiteral("NomCli1"), n1);
        setTexto(QStringLiteral("NomCli2"), n2);
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
    // The list of models is filled only if the control exists, and its first file is selected so
    // that the run starts with a model; an empty folder leaves nothing selected.
    if (auto* f = control<forms::ListaFicheros>(QStringLiteral("File1"))) {
        f->setPatron(QStringLiteral("*.fac"));
        f->setCarpeta(s.CarpetaDatos + QStringLiteral("/Modelos/"));
        f->refresca();
        if (f->count() > 0) f->setCurrentRow(0);
    }
    // Tabs 0 and 3 are loaded here directly, since m_cargando still holds back the tab handler at
    // this point.
    cargaCabeceras();
    cargaTodasLineas(m_lin2);
    s.EnRejilla = false;
    // Today's date as the workstation's short date, "dd/mm/yy".
    setTexto(QStringLiteral("Fecha"),
             QDate::currentDate().toString(QStringLiteral("dd/MM/yy")).left(8).trimmed().rightJustified(8, u'0'));
    // Cleared only after all the data is in place; from here on a change of tab reloads its
    // contents.
    m_cargando = false;
    m_tabs->setCurrentIndex(0);
    s.ProgramaActivo = QStringLiteral("PPLANTI");
}

void FPlanti::formActivate() {
    db::Sesion& s = ses();
    // The flag is set by formDeactivate, so a first activation with no deactivation before it
    // skips the menu and the callback. It is cleared before the callback runs.
    if (s.FormDesactivado) {
        s.FormDesactivado = false;
        habilitaEntradasMenu(entradasMenu(), true);
        if (m_alActivar) m_alActivar();
    }
    s.ProgramaActivo = QStringLiteral("PPLANTI");
}

void FPlanti::formDeactivate() {
    // A window that is closing may also be deactivated. Without this test the menu entries that
    // formUnload has just enabled would be disabled again, with no window left to restore them.
    if (m_cerrando) return;
    habilitaEntradasMenu(entradasMenu(), false);
    ses().FormDesactivado = true;
}

void FPlanti::formUnload(bool&) {
    // Set first, so that a deactivation caused by the steps below is already ignored. The bool
    // parameter is left alone: closing is not refused here.
    m_cerrando = true;
    if (m_alCerrar) m_alCerrar();
    db::Sesion& s = ses();
    // The session outlives the window, so its flags are put back; otherwise the next window to use
    // them would find the state of this one.
    s.FormDesactivado = false;
    s.EnRejilla = false;
    habilitaEntradasMenu(entradasMenu(), true);
}

void FPlanti::formKeyDown(forms::Evento& e) {
    if (enRejilla()) return;  // the grids' keys are their own
    // A control with keys of its own (the run's start button) decides what Esc does there.
    if (tieneManejador(forms::TipoEvento::KeyDown, e.nombre)) return;
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
    }
}

// ---- tabs and toolbars ---------------------------------------------------------------------

void FPlanti::cambiaPestana(int indice) {
    // Prepares the tab just shown: loads what it needs, clears its boxes and places the focus. Tab
    // 1 loads nothing, because its grid depends on a template typed in the box, which
    // teclaMiPlantilla handles.
    db::Sesion& s = ses();
    muestra(QStringLiteral("dbgRete"), false);
    switch (indice) {
    case 0:
        cargaCabeceras();
        setTexto(QStringLiteral("MiCliente"), QString());
        setTexto(QStringLiteral("Nombre"), QString());
        m_cab->setFocus();
        s.EnRejilla = true;
        break;
    case 1:
        foco(QStringLiteral("MiPlantilla"));
        break;
    case 2:
        // All lines are shown until a template is entered; ProcesaPlantilla then narrows the grid
        // to one. In between, antesLinea refuses edits because the box is empty.
        cargaTodasLineas(m_lin);
        // Esc in a line grid leaves it disabled (see teclaRejilla), so coming back to the tab has
        // to enable it again, here and in tab 3.
        m_lin->setEnabled(true);
        habilita(QStringLiteral("PLCod"), true);
        habilita(QStringLiteral("BuscaPla"), true);
        setTexto(QStringLiteral("PLCod"), QString());
        setTexto(QStringLiteral("NomPla"), QString());
        foco(QStringLiteral("PLCod"));
        break;
    case 3:
        cargaTodasLineas(m_lin2);
        m_lin2->setEnabled(true);
        m_lin2->setFocus();
        s.EnRejilla = true;
        break;
    default:
        s.EnRejilla = false;
        // The run's tab has no grid to load; the cursor goes to the first box of its template
        // range.
        foco(QStringLiteral("Planti1"));
        break;
    }
}

void FPlanti::barraPrincipal(int posicion) {
    // Positions count from 1 in the order of the constructor's agregaBoton calls.
    switch (posicion) {
    case 1: Grabar(); break;
    case 2: Borrar(); break;
    case 3: shell::Calculadora(); break;
    case 4: Listado(); break;
    case 5:
        forms::abreFormulario(QStringLiteral("FLisPlanti"), true);
        break;
    case 7: shell::ConsultaF6(this, controlActivo()); break;
    case 8: descargar(); break;
    default: break;  // "Ayuda" does nothing here
    }
}

void FPlanti::barraOrden(int posicion) {
    // Position 1 sorts upwards and 2 downwards, so the comparison itself gives the direction.
    if (posicion == 1 || posicion == 2) Ordena(posicion == 1);
    else if (posicion == 3) Localiza();
}

void FPlanti::cargaCabeceras() {
    // No condition is given, so the grid holds all the assignments, ordered by customer.
    m_cab->setFuente(forms::FuenteDao::tabla(ses().dbEmpresa, QStringLiteral("PlanCab"), {}, {},
                                             QStringLiteral("PCCli")));
    m_cab->setDescartarPrimeraTecla(true);
    m_cab->setEnabled(true);
    shell::RefrescaRejillaFinal(m_cab);
}

void FPlanti::cargaCabecerasPlantilla() {
    // The code is a value of the selection, whatever it holds.
    m_cab2->setFuente(forms::FuenteDao::tabla(ses().dbEmpresa, QStringLiteral("PlanCab"), QStringLiteral("PCCod = ?"),
                                              {texto(QStringLiteral("MiPlantilla")).trimmed()}, QStringLiteral("PCCod")));
}

void FPlanti::cargaTodasLineas(forms::Rejilla* r) {
    // Lines with an empty template code are left out, and so are those with a null one, since in
    // SQL a comparison with null is not true. The order by IdPL keeps the lines in the sequence of
    // their identifiers.
    r->setFuente(forms::FuenteDao::tabla(ses().dbEmpresa, QStringLiteral("PlanLin"),
                                         QStringLiteral("PLCod <> ''"), {}, QStringLiteral("IdPL")));
    shell::RefrescaRejillaFinal(r);
}

// Hands the keyboard to a grid. The grid's source must be set before, because the last refresh
// works on the rows it holds.
void FPlanti::activaRejilla(forms::Rejilla* r) {
    r->setDescartarPrimeraTecla(true);  // the Enter that loaded it is not the grid's
    r->setEnabled(true);
    r->setFocus();
    shell::RefrescaRejillaFinal(r);
    ses().EnRejilla = true;
}

// Acts on tabs 0 and 2 only: the first goes back to its grid, the second also reads its rows
// again. On the other tabs it does nothing.
void FPlanti::Grabar() {
    // Every cell is stored as it is accepted: saving shows the rows as stored.
    try {
        if (pestana() == 0) {
            activaRejilla(m_cab);
        } else if (pestana() == 2) {
            m_lin->refresca();
            shell::RefrescaRejillaFinal(m_lin);
            m_lin->setFocus();
        }
    } catch (const dao::DaoError&) {
    }
}

// Deletes the current row of tab 0 or tab 2 after a question; the other tabs ignore the button.
// The deletion goes through the session's open tables, found by key, and the grid is then read
// again.
void FPlanti::Borrar() {
    const int tab = pestana();
    if (tab != 0 && tab != 2) return;
    forms::Rejilla* r = tab == 0 ? m_cab : m_lin;
    const int fila = r->filaActual();
    // The blank row at the end is not stored yet, so there is nothing to delete.
    if (fila < 0 || r->esFilaNueva(fila)) return;
    if (vb::MsgBox(QString::fromUtf8(kMsgSuprimir), vb::vbYesNo | vb::vbQuestion, QStringLiteral("Atención")) !=
        vb::vbYes)
        return;
    db::Sesion& s = ses();
    try {
        if (tab == 0) {
            // The row shown is the one deleted, even when another carries the same template
            // and customer.
            const qint64 id = r->valor(fila, QStringLiteral("IdPC")).toLongLong();
            dao::Recordset& t = s.rsPlanCab;
            t.setIndex(QStringLiteral("PlanCabKey"));
            // The index finds the first row with this template and customer, which need not be the
            // chosen one. The loop walks the rows with the same pair and stops at the right IdPC:
            // if identifiers 12 and 15 share a pair and 15 is on screen, 12 is passed over. The
            // first row with another pair ends the search.
            t.seek(dao::SeekOp::Equal, {r->valor(fila, QStringLiteral("PCCod")), r->valor(fila, QStringLiteral("PCCli"))});
            bool hallado = false;
            for (; !t.noMatch() && !t.eof(); t.moveNext()) {
                if (t.field(QStringLiteral("PCCod")).toString() != r->valor(fila, QStringLiteral("PCCod")).toString() ||
                    t.field(QStringLiteral("PCCli")).toString() != r->valor(fila, QStringLiteral("PCCli")).toString())
                    break;
                if (t.field(QStringLiteral("IdPC")).value().toLongLong() == id) {
                    hallado = true;
                    break;
                }
            }
            // The assignment is no longer there under that pair, for example because it was
            // deleted from another workstation; nothing is touched.
            if (!hallado) return;
            t.remove();
            r->refresca();
            // The cursor returns to the last row remembered for the assignments, or to the deleted
            // one if none is, but not beyond the last row left. With 5 rows and the last (4)
            // deleted, 4 remain and the cursor goes to 3; with none left it goes to 0.
            r->setFilaActual(qMin(m_filaCab >= 0 ? m_filaCab : fila, qMax(0, r->numeroFilas() - 1)));
        } else {
            dao::Recordset& t = s.rsPlanLin;
            t.setIndex(QStringLiteral("IdPLKey"));
            // IdPL identifies a single line, so no walk through equal keys is needed here.
            t.seek(dao::SeekOp::Equal, {r->valor(fila, QStringLiteral("IdPL"))});
            if (t.noMatch()) return;
            t.remove();
            r->refresca();
            r->setFilaActual(qMin(fila, qMax(0, r->numeroFilas() - 1)));
        }
    } catch (const dao::DaoError& ex) {
        // A row that has already gone is the result the user asked for, so these two errors end
        // the method without a message.
        if (ex.number() == dao::err::RecordDeleted || ex.number() == dao::err::NoCurrentRecord) return;
        shell::MuestraErroresRegistro(ex);
        return;
    }
    r->setFocus();
}

void FPlanti::Listado() {
    const int tab = pestana();
    // Both assignment tabs print the same report, and each line tab has its own. The run's tab
    // gives a null name and the method ends.
    const char* archivo = tab <= 1 ? "PlanCab.rpt" : tab == 2 ? "PlanLin.rpt" : tab == 3 ? "PlanLin2.rpt" : nullptr;
    if (!archivo) return;
    // Static because InformeActual keeps a pointer to it: a local object would leave that pointer
    // dangling once the method returns.
    static reports::PeticionInforme peticion;
    const db::Sesion& s = ses();
    // The object is reused between calls, so it is reset to keep fields of the previous report out
    // of this one.
    peticion = reports::PeticionInforme{};
    peticion.Destino = 0;
    peticion.TituloVentana = s.NombreEmpresa;
    peticion.ArchivoDatos = s.RutaBaseEmpresa;
    peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Reports/") + QString::fromLatin1(archivo);
    reports::InformeActual = &peticion;
    // The window takes no input while the report is shown, and is enabled again when the call
    // returns.
    setEnabled(false);
    reports::CRXI::muestra(true);
    setEnabled(true);
}

void FPlanti::Ordena(bool ascendente) {
    const int tab = pestana();
    if (tab > 1) return;
    forms::Rejilla* r = tab == 0 ? m_cab : m_cab2;
    // The column of the cursor chooses the field: template, customer, name or control code.
    const int col = r->columnaActual();
    // Column 0, the identifier, offers no order. The test on the source covers the templates' tab
    // before a template has been entered, when its grid may have none.
    if (col < 1 || col > 4 || !r->fuente()) return;
    r->ordenaPorColumna(col, ascendente);
    r->setColumnaActual(col);
    r->viewport()->update();
}

void FPlanti::Localiza() {
    const int tab = pestana();
    if (tab > 1) return;
    forms::Rejilla* r = tab == 0 ? m_cab : m_cab2;
    // The property stays set on the grid, so later repaints keep marking whatever the boxes then
    // hold.
    r->setProperty("localiza", true);
    r->viewport()->update();
}

// ---- search and code boxes -----------------------------------------------------------------

void FPlanti::teclaMiCliente(forms::Evento& e) {
    // Accepts a customer for the search box by Enter or by "?" look-up. Only an existing customer
    // that is not blocked stays in the box; otherwise the box is emptied and keeps the focus. The
    // code matters beyond the search, because new assignments without a customer take it from
    // here.
    if (!e.esEnter() && !e.esCaracter('?')) return;
    // The event's key is translated to the constants of the reports module, so one call serves
    // both the typed code and the look-up.
    int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
    e.descartar();
    e.detener();
    QString cod = texto(QStringLiteral("MiCliente")).trimmed();
    QString nom;
    bool encontrado = false;
    reports::ValidaCliente(tecla, cod, nom, encontrado);
    if (!encontrado || cod.trimmed().isEmpty()) {
        setTexto(QStringLiteral("MiCliente"), QString());
        foco(QStringLiteral("MiCliente"));
        return;
    }
    dao::Recordset c = ses().dbEmpresa.openRecordset(
        QStringLiteral("SELECT CliBlo, CliBloObs FROM Clientes WHERE CliCod = ?"), {cod}, dao::RecordsetType::Snapshot);
    // A blocked customer is refused with the remark stored in its record, and so cannot become the
    // default customer of new assignments.
    if (c.hasCurrent() && c.field("CliBlo").toBool()) {
        vb::MsgBox(QStringLiteral("CLIENTE BLOQUEADO ") + c.field("CliBloObs").toString(), vb::vbCritical);
        setTexto(QStringLiteral("MiCliente"), QString());
        foco(QStringLiteral("MiCliente"));
        return;
    }
    setTexto(QStringLiteral("MiCliente"), cod.trimmed());
    setTexto(QStringLiteral("Nombre"), nom);
    siguienteCampo();
}

// Enter checks the code and loads its assignments; "?" only puts the chosen code in the box, and
// Enter is still needed to load them.
void FPlanti::teclaMiPlantilla(forms::Evento& e) {
    if (e.esEnter()) {
        e.descartar();
        e.detener();
        const QString cod = texto(QStringLiteral("MiPlantilla")).trimmed();
        setTexto(QStringLiteral("MiPlantilla"), cod);
        if (cod.isEmpty()) return;
        QString c = cod, nom;
        bool encontrado = false;
        reports::BuscaCodigoRango(c, nom, encontrado, QStringLiteral("rsNPla"));
        // An unknown template leaves the grid as it was, with the assignments of the last one
        // loaded.
        if (!encontrado) return;
        setTexto(QStringLiteral("MiPlantilla"), c);
        setTexto(QStringLiteral("Nombre2"), nom);
        // Must come after the box has its final code, since the selection reads it from there, and
        // before activaRejilla, which works on the loaded rows.
        cargaCabecerasPlantilla();
        activaRejilla(m_cab2);
    } else if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        const QString elegido = consultaPlantilla(texto(QStringLiteral("MiPlantilla")).trimmed());
        if (!elegido.isEmpty()) setTexto(QStringLiteral("MiPlantilla"), elegido);
        foco(QStringLiteral("MiPlantilla"));
    }
}

void FPlanti::abreNombres() {
    // The code typed is handed to the names window through the session, as antesCabecera and
    // antesLinea also do.
    ses().CodigoPasado = texto(QStringLiteral("PLCod")).trimmed().toUpper();
    forms::abreFormulario(QStringLiteral("FichNom"), true);
}

// Shows the lines of the template in the box. A code with no name opens the names window and the
// method stops there, so after naming the template Enter must be pressed again. Called from the
// box and from a double click on an assignment.
void FPlanti::ProcesaPlantilla() {
    const QString cod = texto(QStringLiteral("PLCod")).trimmed().toUpper();
    setTexto(QStringLiteral("PLCod"), cod);
    if (cod.isEmpty()) return;
    QString nom;
    if (!buscaPlantilla(cod, &nom)) {
        abreNombres();
        foco(QStringLiteral("PLCod"));
        return;
    }
    setTexto(QStringLiteral("NomPla"), nom);
    // Replaces the list of all lines with those of this template. New lines typed in the grid take
    // their code from the box, so box and condition must agree.
    m_lin->setFuente(forms::FuenteDao::tabla(ses().dbEmpresa, QStringLiteral("PlanLin"), QStringLiteral("PLCod = ?"),
                                             {cod}, QStringLiteral("IdPL")));
    activaRejilla(m_lin);
}

void FPlanti::teclaPLCod(forms::Evento& e) {
    if (e.esEnter()) {
        e.descartar();
        e.detener();
        ProcesaPlantilla();
    } else if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        const QString t = texto(QStringLiteral("PLCod")).trimmed().toUpper();
        const QString elegido = consultaPlantilla(t);
        if (!elegido.isEmpty()) setTexto(QStringLiteral("PLCod"), elegido);
        const QString cod = texto(QStringLiteral("PLCod")).trimmed();
        // A code left in the box that has no name, whether chosen or typed, opens the names window
        // at once. The lines are not loaded until Enter.
        if (!cod.isEmpty() && !buscaPlantilla(cod)) abreNombres();
    }
}

// ---- assignment grids ------------------------------------------------------------------------

void FPlanti::antesCabecera(forms::Rejilla* r, forms::Evento& e) {
    // Values left by an earlier cell that was refused would otherwise be written with this one.
    // What follows checks the template and customer cells; the name and control columns pass as
    // typed.
    m_pendientes.clear();
    // True for the customers' tab, where the template is typed freely; in the other tab it is
    // imposed by the box.
    const bool todas = r == m_cab;
    const QString campo = r->columnas().value(e.columna).campo;
    if (!todas) {
        // The assignments of this tab always belong to the template of its box.
        const QString plantilla = texto(QStringLiteral("MiPlantilla")).trimmed().toUpper();
        // A template typed in the cell gives way to the one of the box. When another column is
        // edited, the code travels in m_pendientes, so a new row gets its template whichever cell
        // is filled first.
        if (campo == QLatin1String("PCCod")) e.valor = plantilla;
        else m_pendientes.insert(QStringLiteral("PCCod"), plantilla);
    }
    try {
        if (campo == QLatin1String("PCCod") && todas) {
            QString v = e.valor.toString().trimmed().toUpper();
            // A closing "?" asks for the look-up starting from the text before it: "AB?" searches
            // from "AB". Closing it without a choice gives an empty code, which is then refused
            // below.
            if (v.endsWith(u'?')) {
                v = consultaPlantilla(v.chopped(1).trimmed());
            } else if (!v.isEmpty() && !buscaPlantilla(v)) {
                // A template is named in the name tables, never created here.
                ses().CodigoPasado = v;
                forms::abreFormulario(QStringLiteral("FichNom"), true);
                // The cell is refused even if the template has just been named in that window; the
                // code has to be entered again and is then found.
                e.cancelar = true;
                return;
            }
            e.valor = v;
            if (v.isEmpty()) {
                critico(kMsgSinPlantilla);
                e.cancelar = true;
            }
        } else if (campo == QLatin1String("PCCli")) {
            QString v = e.valor.toString().trimmed().toUpper();
            if (v.isEmpty()) {
                if (!todas) return;  // the tab of one template proposes no customer
                // An empty customer cell takes the customer of the search box, and only when that
                // is empty too is the cell refused.
                v = texto(QStringLiteral("MiCliente")).trimmed().toUpper();
                e.valor = v;
                if (v.isEmpty()) {
                    critico(kMsgSinCliente);
                    e.cancelar = true;
                }
                return;
            }
            if (v.endsWith(u'?')) {
                ses().CodigoElegido.clear();
                shell::ConsultaCodigo(QStringLiteral("CliCodKey"), v.chopped(1).trimmed(), QString(),
                                      QStringLiteral("Clientes"), true);
                v = ses().CodigoElegido.trimmed().toUpper();
            }
            dao::Recordset c = ses().dbEmpresa.openRecordset(
                QStringLiteral("SELECT CliCod, CliNom FROM Clientes WHERE CliCod = ?"), {v}, dao::RecordsetType::Snapshot);
            // Also covers a look-up closed without a choice, where the query ran with an empty
            // code.
            if (v.isEmpty() || !c.hasCurrent()) {
                e.cancelar = true;  // refused without a message
                return;
            }
            // The code stored is the one read from the customer's record, not the one typed. The
            // name belongs to another column, so it waits in m_pendientes to be written with the
            // row.
            e.valor = c.field("CliCod").toString().trimmed().toUpper();
            m_pendientes.insert(QStringLiteral("PCCliNom"), c.field("CliNom").toString().trimmed().toUpper());
        }
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        e.cancelar = true;
    }
}

// Completes a new assignment before it is stored. Pending values are merged over the typed ones
// and the map is emptied, so despuesCabecera finds nothing left to write for this row.
void FPlanti::insertaCabecera(forms::Rejilla* r, forms::Evento& e) {
    QVariantMap v = e.valor.toMap();
    for (auto it = m_pendientes.cbegin(); it != m_pendientes.cend(); ++it) v.insert(it.key(), it.value());
    m_pendientes.clear();
    // A new assignment of the customers' tab without a customer takes the one of the search box.
    if (r == m_cab && v.value(QStringLiteral("PCCli")).toString().isEmpty())
        v.insert(QStringLiteral("PCCli"), texto(QStringLiteral("MiCliente")).trimmed().toUpper());
    // A row without a control code gets an empty text instead of a missing value.
    if (!v.contains(QStringLiteral("PCCon"))) v.insert(QStringLiteral("PCCon"), QString());
    e.valor = v;
}

// Writes the pending values to a row that already existed, for instance the customer's name after
// a change of code, then moves the cursor one column on.
void FPlanti::despuesCabecera(forms::Rejilla* r, forms::Evento& e) {
    if (!m_pendientes.isEmpty() && e.fila >= 0) {
        try {
            for (auto it = m_pendientes.cbegin(); it != m_pendientes.cend(); ++it)
                r->fuente()->escribe(e.fila, it.key(), it.value());
        } catch (const dao::DaoError& ex) {
            shell::MuestraErroresRegistro(ex);
        }
        // Emptied even after an error, so the values cannot reach the next row edited.
        m_pendientes.clear();
        r->refresca();
    }
    const int fila = e.fila, col = e.columna;
    // Deferred until the grid has finished its own handling of the edit, which could otherwise
    // move the cursor again. Using the grid as context cancels the call if the grid is destroyed
    // first. In the last column the cursor is not moved.
    QTimer::singleShot(0, r, [r, fila, col] {
        if (col + 1 < r->columnas().size()) {
            r->setFilaActual(fila);
            r->setColumnaActual(col + 1);
        }
        if (r->isEnabled() && r->isVisible()) r->setFocus();
    });
}

void FPlanti::dobleClicCabecera(forms::Rejilla* r, int fila) {
    // A click outside the rows or on the blank row has no template to open.
    if (fila < 0 || r->esFilaNueva(fila)) return;
    const QString cod = r->valor(fila, QStringLiteral("PCCod")).toString().trimmed();
    if (cod.isEmpty()) return;
    // The template's lines are shown on their own tab, without the tab's loading of every line.
    m_cargando = true;
    m_tabs->setCurrentIndex(2);
    m_cargando = false;
    // The tab's own preparation was skipped, so the boxes that Esc or another state may have left
    // disabled are enabled here.
    habilita(QStringLiteral("PLCod"), true);
    habilita(QStringLiteral("BuscaPla"), true);
    setTexto(QStringLiteral("PLCod"), cod);
    ProcesaPlantilla();
}

// ---- line grids ------------------------------------------------------------------------------

void FPlanti::antesLinea(forms::Rejilla* r, forms::Evento& e) {
    // Checks a line cell before it is stored. The steps run in order and each relies on the
    // previous ones: template, kind, warehouse and article, then figures. A refusal sets
    // e.cancelar and ends the method; an accepted value goes back in e.valor, and values for other
    // columns wait in m_pendientes.
    m_pendientes.clear();
    const int col = e.columna;
    // The line as it will be once this cell is stored.
    QVariantMap l;
    // A negative row number has no cells to read, so the map starts empty and the checks see only
    // the value being typed.
    if (e.fila >= 0)
        for (int i = 0; i <= ColImp; ++i)
            l.insert(QString::fromLatin1(kCamposLinea[i]), r->valor(e.fila, QString::fromLatin1(kCamposLinea[i])));
    // Reads from the working copy, not from the grid, so the checks see the new value and anything
    // a previous step has put in its place.
    auto campo = [&l](int c) { return l.value(QString::fromLatin1(kCamposLinea[c])).toString().trimmed(); };
    // Keeps the copy and the result in step: the edited column goes to e.valor, any other to
    // m_pendientes. Setting the article while its cell is edited puts the code in e.valor and the
    // description in m_pendientes.
    auto pon = [&](int c, const QVariant& v) {
        const QString n = QString::fromLatin1(kCamposLinea[c]);
        l.insert(n, v);
        if (c == col) e.valor = v;
        else m_pendientes.insert(n, v);
    };
    auto rechaza = [&e](const char* m) {
        critico(m);
        e.cancelar = true;
    };
    // The typed value replaces the old one in the copy before the checks; otherwise they would
    // judge the line as it was.
    if (col >= 0 && col <= ColImp) l.insert(QString::fromLatin1(kCamposLinea[col]), e.valor);

    try {
        // 1. The template of the line.
        if (r == m_lin) {
            // Until a template is chosen the tab shows every line: a cell typed then would move
            // its line to no template at all.
            const QString cod = texto(QStringLiteral("PLCod")).trimmed().toUpper();
            if (cod.isEmpty()) return rechaza(kMsgCodigoPlantilla);
            // The code of the box is put on the line at each edit, so a new line belongs to the
            // chosen template from its first cell.
            pon(ColCod, cod);
        } else {
            if (col == ColCod) {
                // A template without a name is opened in the name tables, never created here.
                const QString cod = e.valor.toString().trimmed().toUpper();
                if (cod.isEmpty()) return rechaza(kMsgCodigoPlantilla);
                if (!buscaPlantilla(cod)) {
                    ses().CodigoPasado = cod;
                    forms::abreFormulario(QStringLiteral("FichNom"), true);
                    e.cancelar = true;
                    return;
                }
                e.valor = cod;
                // The template is the first cell of a line in this tab, before there is a kind, so
                // the checks below must not run for it.
                return;
            }
            if (campo(ColCod).isEmpty()) return rechaza(kMsgCodigoPlantilla);
        }
        // 2. The kind of line.
        const QString tipo = campo(ColTipo);
        // Until the kind is 1, 2 or 3, no cell after the template can be stored. 1 is an article
        // line, 2 a free line and 3 a text line.
        if (tipo != QLatin1String("1") && tipo != QLatin1String("2") && tipo != QLatin1String("3"))
            return rechaza(kMsgTipo);
        if (col == ColTipo) e.valor = tipo;
        const bool articulo = tipo == QLatin1String("1");
        // 3. An article line needs its warehouse and article before the rest.
        if (col > ColRef && articulo && (campo(ColAlm).isEmpty() || campo(ColRef).isEmpty()))
            return rechaza(kMsgAlmacenReferencia);
        // 4. Warehouse.
        if (col == ColAlm && !campo(ColAlm).isEmpty()) {
            // "A?" opens the look-up of warehouses from "A"; any other text must be an existing
            // code. A code that is not found turns into an empty one, which refuses an article
            // line but is stored as empty in the other kinds.
            QString v = campo(ColAlm);
            if (v.endsWith(u'?')) {
                ses().CodigoElegido.clear();
                shell::ConsultaCodigo(QStringLiteral("NAlmCodKey"), v.chopped(1).trimmed(), QString(),
                                      QStringLiteral("NomAlm"), true);
                v = ses().CodigoElegido;
            } else {
                dao::Recordset a = ses().dbEmpresa.openRecordset(
                    QStringLiteral("SELECT NAlmCod FROM NomAlm WHERE NAlmCod = ?"), {v}, dao::RecordsetType::Snapshot);
                v = a.hasCurrent() ? a.field("NAlmCod").toString() : QString();
            }
            pon(ColAlm, v.trimmed().toUpper());
            if (campo(ColAlm).isEmpty() && articulo) return rechaza(kMsgAlmacen);
        }
        // 5. Article.
        if (col == ColRef) {
            QString v = campo(ColRef);
            if (v.isEmpty()) {
                if (articulo) return rechaza(kMsgReferenciaVacia);
            } else {
                // The look-up below is given the line's warehouse together with the text before
                // the "?", and a typed article is also checked against that warehouse.
                const QString almacen = campo(ColAlm);
                QString nombre;
                if (v.endsWith(u'?')) {
                    ses().CodigoElegido.clear();
                    shell::ConsultaCodigo(QStringLiteral("AlmCodKey"), almacen, v.chopped(1).trimmed(),
                                          QStringLiteral("Almacen"), true);
                    v = ses().CodigoElegido.trimmed();
                    dao::Recordset a = ses().dbEmpresa.openRecordset(
                        QStringLiteral("SELECT ArtCod, ArtNom FROM Articulo WHERE ArtCod = ?"), {v},
                        dao::RecordsetType::Snapshot);
                    // Both a look-up closed without a choice and a code absent from Articulo end
                    // as an empty reference.
                    if (v.isEmpty() || !a.hasCurrent()) v.clear();
                    else nombre = a.field("ArtNom").toString();
                } else {
                    // Comes before the query, which uses the code as this call leaves it.
                    shell::BuscaCodigoEAN(v);
                    dao::Recordset a = ses().dbEmpresa.openRecordset(
                        QStringLiteral("SELECT ArtCod, ArtNom FROM Articulo WHERE ArtCod = ? AND EXISTS "
                                       "(SELECT 1 FROM Almacen WHERE AlmCod = ? AND AlmArt = Articulo.ArtCod)"),
                        {v, almacen}, dao::RecordsetType::Snapshot);
                    // The query needs both the article and a row for it in the line's warehouse,
                    // so an article that exists only in another warehouse counts as not found.
                    // When found, the code is taken as the table spells it.
                    if (!a.hasCurrent()) {
                        v.clear();
                    } else {
                        v = a.field("ArtCod").toString();
                        nombre = a.field("ArtNom").toString();
                    }
                }
                pon(ColRef, v.trimmed().toUpper());
                // The description follows the reference at each change and replaces one typed
                // before; a reference that was not found empties it.
                pon(ColDes, nombre.trimmed().toUpper());
                if (campo(ColRef).isEmpty() && articulo) return rechaza(kMsgArticulo);
            }
        }
        // 6. Figures, with either decimal mark.
        if (col >= ColCan && col <= ColCom) {
            // Covers quantity, price, discount and commission. The amount is outside the range
            // because despuesLinea computes it.
            QString t = e.valor.toString().trimmed();
            shell::NormalizaDecimal(t);
            e.valor = shell::ValorDeTexto(t);
        }
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
        // A database error leaves the value unchecked, so the cell is not stored.
        e.cancelar = true;
    }
}

// Completes a new line with the pending values and empties the map, so despuesLinea has none to
// write again for it.
void FPlanti::insertaLinea(forms::Rejilla*, forms::Evento& e) {
    QVariantMap v = e.valor.toMap();
    for (auto it = m_pendientes.cbegin(); it != m_pendientes.cend(); ++it) v.insert(it.key(), it.value());
    m_pendientes.clear();
    // Figures not typed yet start at 0: a line begun with only its template gets quantity, price,
    // discount, commission and amount at 0.
    for (int c = ColCan; c <= ColImp; ++c) {
        const QString n = QString::fromLatin1(kCamposLinea[c]);
        if (!v.contains(n)) v.insert(n, 0.0);
    }
    e.valor = v;
}

// Finishes a line after one of its cells has been stored: writes the pending values, adjusts the
// fields to the kind of line, proposes the price, computes the amount and moves the cursor. It
// edits the table row itself, found by IdPL, and the grid shows the result only after the refresh
// near the end.
void FPlanti::despuesLinea(forms::Rejilla* r, forms::Evento& e) {
    const int fila = e.fila;
    const int col = e.columna;
    if (fila < 0) return;
    const qint64 id = r->valor(fila, QStringLiteral("IdPL")).toLongLong();
    int saltos = 0;  // extra columns the cursor moves
    // 1. Every column editable again until the kind of line says otherwise.
    for (int c : {ColAlm, ColRef, ColCan, ColPre, ColDto, ColCom})
        r->columna(QString::fromLatin1(kCamposLinea[c]))->bloqueada = false;
    try {
        // The pending values, the cleared fields, the price and the amount go in one transaction,
        // so they are committed together.
        dao::Transaction tr(ses().dbEmpresa);
        dao::Recordset t = ses().dbEmpresa.openTable(QStringLiteral("PlanLin"));
        t.setIndex(QStringLiteral("IdPLKey"));
        t.seek(dao::SeekOp::Equal, {id});
        // The line is no longer in the table, so there is nothing to finish.
        if (t.noMatch()) return;
        // DAO accepts field assignments only between edit() and update(), so the assignments below
        // have to stay between the two calls.
        t.edit();
        for (auto it = m_pendientes.cbegin(); it != m_pendientes.cend(); ++it) t[it.key()] = it.value();
        m_pendientes.clear();
        auto num = [&t](int c) { return t[QString::fromLatin1(kCamposLinea[c])].toDouble(); };
        auto set = [&t](int c, const QVariant& v) { t[QString::fromLatin1(kCamposLinea[c])] = v; };
        // 2. Empty figures are 0.
        for (int c = ColCan; c <= ColImp; ++c)
            if (t[QString::fromLatin1(kCamposLinea[c])].isNull()) set(c, 0.0);
        // Read after the pending values have been assigned, so the rules below apply to the line
        // as it will be stored.
        const QString tipo = t[QStringLiteral("PLTLin")].toString().trimmed();
        // 3. A free line keeps no article; a text line no figures either.
        if (col == ColTipo && (tipo == QLatin1String("2") || tipo == QLatin1String("3"))) {
            set(ColAlm, QString());
            set(ColRef, QString());
            // The lock applies to whole grid columns, not to this row alone. It lasts until the
            // next stored cell, when step 1 opens the columns again.
            QList<int> bloquear = {ColAlm, ColRef};
            if (tipo == QLatin1String("3")) {
                // A text line gets 0 in all its figures, the amount included. A free line keeps
                // its own and can still be priced by hand.
                for (int c = ColCan; c <= ColImp; ++c) set(c, 0.0);
                bloquear << ColCan << ColPre << ColDto << ColCom;
            }
            for (int c : bloquear) r->columna(QString::fromLatin1(kCamposLinea[c]))->bloqueada = true;
            // Kind is column 2, so the cursor goes to 2 + 1 + 2 = 5, the description, past the
            // locked warehouse and article.
            saltos = 2;
        }
        // 4. The description ends a text line.
        if (col == ColDes && tipo == QLatin1String("3")) saltos = 5;
        // 5. The price of an article line proposed from its warehouse row.
        const QString alm = t[QStringLiteral("PLAlm")].toString().trimmed();
        const QString ref = t[QStringLiteral("PLRef")].toString().trimmed();
        bool recalcula = false;
        if ((col == ColAlm || col == ColRef || col == ColCan) && tipo == QLatin1String("1") && !alm.isEmpty() &&
            !ref.isEmpty()) {
            // Stays 0 when the article has no row in that warehouse. A change of quantity also
            // brings the proposal back and replaces a price typed before, so a special price has
            // to be entered after the quantity.
            double precio = 0;
            dao::Recordset a = ses().dbEmpresa.openRecordset(
                QStringLiteral("SELECT AlmPreV, AlmBen FROM Almacen WHERE AlmCod = ? AND AlmArt = ?"), {alm, ref},
                dao::RecordsetType::Snapshot);
            if (a.hasCurrent()) {
                const double venta = a.field("AlmPreV").toDouble();
                const double margen = a.field("AlmBen").toDouble();
                // The margin is a percentage added to the sale price: 200 with a margin of 15
                // gives 200 + 200 * 15 / 100 = 230; with margin 0 the price stays 200.
                precio = margen != 0 ? venta + venta * margen / 100 : venta;
            }
            set(ColPre, precio);
            // Warehouse and article lie outside the range of figures tested below, so the new
            // price has to ask for the amount itself.
            recalcula = true;
        }
        // 6. The amount after any figure.
        if (recalcula || (col >= ColCan && col <= ColCom))
            set(ColImp, engine::ImporteLinea(num(ColCan), num(ColPre), num(ColDto)));
        // The row is written before the commit, because the fields assigned so far are only in the
        // edit buffer.
        t.update();
        tr.commit();
    } catch (const dao::DaoError& ex) {
        // Values that could not be stored are dropped, so that they are not written to another
        // line.
        m_pendientes.clear();
        shell::MuestraErroresRegistro(ex);
    }
    // Reached after an error as well, so the grid goes back to showing what the table really
    // holds.
    r->refresca();
    // 7. On to the next column (past the last one: the next row).
    int destino = col + 1 + saltos;
    int filaDestino = fila;
    if (destino > ColImp) {
        ++filaDestino;
        // The first column that can be typed differs: in the tab of one template the code is
        // locked and the row starts at the kind; in the tab of all lines it starts at the
        // template.
        destino = r == m_lin ? ColTipo : ColCod;
    }
    // Re-reading the rows closes the cell's editor: the grid keeps the focus.
    QTimer::singleShot(0, r, [r, filaDestino, destino] {
        // The limit is numeroFilas(), not one less as in Borrar, so that after the last line the
        // cursor can go on to the blank row and start another.
        r->setFilaActual(qMin(filaDestino, r->numeroFilas()));
        r->setColumnaActual(destino);
        if (r->isEnabled() && r->isVisible()) r->setFocus();
    });
}

// Esc in a line grid leaves the grid; in the assignment grids it gets no special treatment here.
// For other keys it remembers the row and column of the cursor, by pair of grids as the mouse
// handler does.
void FPlanti::teclaRejilla(forms::Rejilla* r, forms::Evento& e) {
    const bool lineas = r == m_lin || r == m_lin2;
    if (e.tecla == Qt::Key_Escape && lineas) {
        e.descartar();
        e.detener();
        // The box and its button are enabled before the focus is sent to them, as a disabled
        // control cannot take it.
        habilita(QStringLiteral("PLCod"), true);
        habilita(QStringLiteral("BuscaPla"), true);
        // The grid stays disabled until its tab is entered again or, for the lines of one
        // template, until a template is loaded, which enables it through activaRejilla.
        r->setEnabled(false);
        ses().EnRejilla = false;
        if (r == m_lin) foco(QStringLiteral("PLCod"));
        return;
    }
    (lineas ? m_filaLin : m_filaCab) = r->filaActual();
    (lineas ? m_columnaLin : m_columnaCab) = r->columnaActual();
}

// Makes the template window and its two companions, the price change and the ordered listings,
// available by name. barraPrincipal opens "FLisPlanti" this way, so this must have run before that
// button is used. Each factory creates a new window when called.
void registraPlantillas() {
    forms::registraFormulario(QStringLiteral("FPlanti"), [] { return new FPlanti; });
    forms::registraFormulario(QStringLiteral("FModPla"), [] { return new FModPla; });
    forms::registraFormulario(QStringLiteral("FLisPlanti"), [] { return new FLisPlanti; });
}

}  // namespace sales
