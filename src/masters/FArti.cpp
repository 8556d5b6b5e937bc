/*
 * Runs the article maintenance window: a tabbed form over the Articulo table with the article's
 * suppliers, alternative references, stock rows and movements. Opening a record fills the plain
 * boxes, then editarPropio formats the values that need converting and reloads the dependent
 * grids; saving passes puedeGrabar and writes those same values back in despuesDelEnlace. The
 * grids are tied to the code in the ArtCod box, so each reload starts from codigo(). Cell edits go
 * through handlers that may correct or cancel the value before it reaches the table. The session
 * flag EnRejilla is switched on as the search tab is entered, and must be switched off again on
 * the way back to the code box.
 */
#include "masters/FArti.h"

#include "db/Sesion.h"
#include "masters/Articulos.h"
#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/RegistroProcesos.h"
#include "shell/UtilidadesShell.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

// The position is the link with the window: entry i belongs to the radio button named Option(i+1).
// Option2, captioned "Reducido", therefore stores REDUCI. Reordering this list without reordering
// the captions in creaGenerales would save articles under the wrong tax code.
const char* const kCodigosIva[6] = {"ORDINA", "REDUCI", "SUPERR", "EXENTO", "VARIOS", "REDUC5"};

namespace {

// Tab positions as they result from the addTab order in the constructor. Inserting or moving a tab
// there means changing these numbers, since the tab-change handler, editarPropio and ordena choose
// their work by them.
constexpr int kTabBusquedas = 3, kTabAlmacenes = 4, kTabExtractos = 5;
// Indexed by the search option chosen, in the order in which creaBusquedas makes the buttons: 0 is
// the code, 2 the EAN13. The name goes into the SQL as text, because a column cannot be a bound
// parameter, so it has to come from a fixed list like this one.
const char* const kCamposBusqueda[4] = {"ArtCod", "ArtNom", "ArtCod2", "ArtFam"};

// Tells whether the query finds at least one row. Values travel as parameters, so typed text is
// never pasted into the statement.
bool hay(const QString& sql, const QVariantList& p) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, p, dao::RecordsetType::Snapshot);
    return r.hasCurrent();
}

}  // namespace

DefinicionMaestro FArti::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FArti");
    d.caption = QStringLiteral("Gestión de Artículos");
    d.modo1 = {6570, 14025, 1400, 1000};
    d.modo2 = {9360, 16770, 1400, 1000};
    d.tabla = QStringLiteral("Articulo");
    d.recordset = &db::Sesion::rsArticulo;
    d.indiceCodigo = QStringLiteral("ArtCodKey");
    d.claves = {QStringLiteral("ArtCod")};
    d.campoNombre = QStringLiteral("ArtNom");
    d.indiceNombre = QStringLiteral("ArtNomKey");
    // These five fields are the ones this class converts itself: editarPropio puts them on screen
    // and despuesDelEnlace writes them back. A field added here needs a line in both, or it will
    // not follow the record.
    d.soloLectura = {"ArtINom2", "ArtMat", "ArtIva", "ArtDto", "ArtBul"};
    d.camposEscape = {"ArtCod2", "ArtFam", "ArtNom2"};
    d.consultas = {{"ArtFam", "Familias", "FamCodKey", "FFami", true, "FFami", "BuscaFam"}};
    d.barra = {
        {Rol::Primero, "Primer Registro"},      {Rol::Anterior, "Registro Anterior"},
        {Rol::Siguiente, "Siguiente Registro"}, {Rol::Ultimo, "Ultimo Registro"},
        {Rol::Separador},                       {Rol::Grabar, "Grabar Registro"},
        {Rol::Borrar, "Borrar Registro"},       {Rol::Separador},
        {Rol::Calculadora, "Calculadora"},      {Rol::Ventana, "Listados", "FLisArt"},
        {Rol::Ventana, "Etiquetas", "FEtiArt"}, {Rol::Separador},
        {Rol::Ayuda, "Ayuda"},                  {Rol::Separador},
        {Rol::BusquedaNombre, "Búsqueda por Nombre"}, {Rol::Separador},
        {Rol::OrdenaAsc, "Orden de Menor a Mayor"}, {Rol::OrdenaDesc, "Orden de Mayor a Menor"},
        {Rol::Salir, "Salir"},
    };
    return d;
}

// The order matters. The pages are built first because instalaReglas uses the grids and the tab
// control they create. Adding the first page to a QTabWidget already emits currentChanged, so the
// rules are connected last, when no handler can run against a half-built window.
FArti::FArti() : MaestroBase(definicion()) {
    m_mov = std::make_unique<PaginaMovimientos>(
        this, false,
        QStringList{"HisAlm", "HisMat", "HisFec", "HisTMov", "HisPer", "HisPer2", "HisCan", "HisPre", "HisDto", "HisCom",
                    "HisImp"});
    QVBoxLayout* raiz = montaRaiz(15, 16, 45);
    m_tabs = forms::tabControl("SSTab1");
    m_tabs->addTab(creaGenerales(), " &Datos Generales");
    m_tabs->addTab(creaProveedores(), "&Proveedores");
    m_tabs->addTab(creaAlternativas(), "&Ref. Alternativas");
    m_tabs->addTab(creaBusquedas(), "Bús&Quedas");
    m_tabs->addTab(creaAlmacenes(), "&Almacenes");
    m_tabs->addTab(m_mov->crea(), "&Extractos");
    raiz->addWidget(m_tabs, 1);
    instalaReglas();
}

FArti::~FArti() = default;

// The name given to each control is how the rest of the class finds it, through texto, setTexto
// and control. Renaming one here breaks those look-ups at run time, not at compile time.
QWidget* FArti::creaGenerales() {
    auto* p = new QWidget;
    auto* g = new QGridLayout(p);
    fila(g, 0, "Código EAN13", {caja("ArtCod2", 13, 15)});
    fila(g, 1, "Familia", {caja("ArtFam", 6, 8), lupa("BuscaFam", "Acceso a Familias")});
    QLineEdit* dto = caja("ArtDto", 5, 7, "%");
    QLineEdit* bul = caja("ArtBul", 2, 4);
    dto->setAlignment(Qt::AlignRight);
    bul->setAlignment(Qt::AlignRight);
    fila(g, 2, "% Dto.", {dto});
    fila(g, 3, "Nº de Bultos", {bul});
    g->addWidget(etiquetaDe("Descripción Adiccional del Producto"), 4, 0, 1, 3);
    auto* memo = forms::memoBox("ArtNom2");
    memo->setMaximumHeight(110);
    g->addWidget(memo, 5, 0, 1, 3);
    // Alt letters unique in the window: D is the general tab's, R the alternative references',
    // E the extracts'.
    g->addWidget(forms::checkBox("chkINom2", "&Imprimir Descripción adiccional en impresos"), 6, 0, 1, 3);
    g->addWidget(forms::checkBox("chkMat", "Pedir campo de &Matrícula"), 7, 0, 1, 3);
    auto* iva = forms::frame("FrameIva", "Tipo de Iva ");
    auto* vi = new QVBoxLayout(iva);
    const char* const caps[6] = {"&Ordinario", "Red&ucido", "&Superreducido", "E&xento", "&Varios", "Reducido &5%"};
    // Names the buttons Option1 to Option6; the i + 1 has to match the loops in editarPropio and
    // despuesDelEnlace, which rebuild the same names.
    for (int i = 0; i < 6; ++i) vi->addWidget(forms::optionButton(QStringLiteral("Option%1").arg(i + 1), QString::fromUtf8(caps[i])));
    g->addWidget(iva, 0, 3, 6, 1);
    g->setRowStretch(8, 1);
    g->setColumnStretch(2, 1);
    return p;
}

QWidget* FArti::creaProveedores() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    m_prov = new forms::Rejilla("TDBGrid1");
    m_prov->setSoloLectura(true);
    v->addWidget(m_prov, 1);
    auto* h = new QHBoxLayout;
    // Both boxes only display a result: consultaReferencias fills them from MejorProveedor each
    // time the article changes.
    QLineEdit* m1 = caja("Mejor1", 10, 12);
    QLineEdit* m2 = caja("Mejor2", 14, 12, "P");
    forms::setSoloMostrar(m1);
    forms::setSoloMostrar(m2);
    h->addWidget(etiquetaDe("Proveedor Recomendado"));
    h->addWidget(m1);
    h->addWidget(etiquetaDe("   Precio de Compra"));
    h->addWidget(m2);
    h->addStretch();
    v->addLayout(h);
    return p;
}

QWidget* FArti::creaAlternativas() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    m_alt = new forms::Rejilla("TDBGrid2");
    m_alt->setFilaNueva(true);
    m_alt->setDescartarPrimeraTecla(true);
    v->addWidget(m_alt, 1);
    return p;
}

QWidget* FArti::creaBusquedas() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    auto* marco = forms::frame("frmBusqueda", "Búsquedas de datos ");
    auto* h = new QHBoxLayout(marco);
    const char* const ops[4] = {"Código", "Nombre", "EAN13", "Familia"};
    // The four buttons share one name and differ by index, so the choice is read back as a number
    // from 0 to 3 and used directly as a position in kCamposBusqueda.
    for (int i = 0; i < 4; ++i) h->addWidget(forms::optionButton("Busqueda", QString::fromUtf8(ops[i]), i));
    h->addSpacing(20);
    h->addWidget(etiquetaDe("Texto de Búsqueda"));
    QLineEdit* t = forms::textBox("BuscaTex", 50);
    t->setMinimumWidth(300);
    h->addWidget(t);
    h->addStretch();
    v->addWidget(marco);
    m_busca = new forms::Rejilla("dbgBusca");
    m_busca->setFilaNueva(true);
    m_busca->setDescartarPrimeraTecla(true);
    v->addWidget(m_busca, 1);
    return p;
}

QWidget* FArti::creaAlmacenes() {
    auto* p = new QWidget;
    auto* v = new QVBoxLayout(p);
    m_alma = new forms::Rejilla("dbgAlma");
    m_alma->setSoloLectura(true);
    v->addWidget(m_alma, 1);
    return p;
}

// ---- rules ---------------------------------------------------------------------------------------

void FArti::instalaReglas() {
    // Enter replaces the typed code with what CompletaDigitoEAN returns for its trimmed upper-case
    // form. An empty box is left out of that call and stays empty, since the EAN is optional.
    onKeyPress("ArtCod2", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        const QString t = texto("ArtCod2").trimmed().toUpper();
        setTexto("ArtCod2", t.isEmpty() ? t : CompletaDigitoEAN(t));
    });
    // Keeps the entry order: the EAN box gives up the focus until the article has a code, and then
    // until it has a name.
    onGotFocus("ArtCod2", [this] {
        if (codigo().isEmpty()) foco("ArtCod");
        else if (texto("ArtNom").trimmed().isEmpty()) foco("ArtNom");
    });
    onKeyPress("ArtDto", [](forms::Evento& e) {
        if (!e.esEnter()) shell::SoloImportes(e);
    });
    // Enter in the additional description saves the record instead of starting a new line. The key
    // is discarded before saving so that it does not also reach the memo.
    onKeyPress("ArtNom2", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        GrabarRegistro();
        foco("ArtCod");
    });
    onGotFocus("ArtCod", [] { db::sesion().EnRejilla = false; });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        db::Sesion& s = db::sesion();
        // The first visit builds the search grid with no filter, ordered by code. Later visits
        // only refresh it, which keeps the last search in place.
        if (i == kTabBusquedas) {
            s.EnRejilla = true;
            if (!m_busca->fuente()) FiltraBusqueda(QString(), 0);
            else m_busca->refresca();
            if (m_busca->numeroFilas() > 1) m_busca->refrescaFinal();
        } else if (i == kTabAlmacenes) {
            EditarAlmacen();
        } else if (i == kTabExtractos) {
            EditarExtracto();
        } else {
            s.EnRejilla = false;
        }
        // The references are read again on each tab change, but only when a record is current and
        // the key on screen can still be found.
        if (rs().hasCurrent() && buscaClave(clave())) consultaReferencias();
    });
    // Search.
    m_pausa.setSingleShot(true);
    // Each keystroke or option click restarts the timer, so the query runs once, 250 ms after the
    // last one. Typing three letters quickly costs one search, not three.
    m_pausa.setInterval(250);
    connect(&m_pausa, &QTimer::timeout, this, [this] { FiltraBusqueda(texto("BuscaTex"), forms::opcionElegida(this, "Busqueda")); });
    onChange("BuscaTex", [this] { m_pausa.start(); });
    onClick("Busqueda", [this] { m_pausa.start(); });
    // Column 0 is the article code. Once a row has a code it is locked, because changing it there
    // would rename the key of an existing article; a row still without one can be typed.
    m_busca->setCeldaBloqueada([this](int fila, int col) {
        return col == 0 && fila >= 0 && !m_busca->valor(fila, "ArtCod").toString().isEmpty();
    });
    onBeforeColUpdate("dbgBusca", [this](forms::Evento& e) { editaCeldaBusqueda(e); });
    // Completes a row typed in the search grid before it is inserted. A row holding only the code
    // TOR1 goes in with discount 0, packages 0, tax ORDINA and an empty name. The map is a copy,
    // so the defaults count only because it is assigned back to e.valor at the end; without a code
    // the insert is cancelled.
    onBeforeInsert("dbgBusca", [](forms::Evento& e) {
        QVariantMap v = e.valor.toMap();
        if (v.value("ArtCod").toString().trimmed().isEmpty()) {
            vb::MsgBox(QString::fromUtf8(kMsgArtVacio), vb::vbCritical);
            e.cancelar = true;
            return;
        }
        for (const char* f : {"ArtDto", "ArtBul"}) if (!v.contains(f)) v[f] = 0.0;
        if (!v.contains("ArtIva")) v["ArtIva"] = "ORDINA";
        if (!v.contains("ArtNom")) v["ArtNom"] = QString();
        e.valor = v;
    });
    // Alternatives.
    onBeforeColUpdate("TDBGrid2", [this](forms::Evento& e) { editaCeldaAlternativa(e); });
    // The owner of a new alternative reference is always the article on screen, whatever the row
    // holds. The comment text comes from editaCeldaAlternativa, which found the name before the
    // row existed. It is reset to a null string afterwards so that the next new row does not
    // inherit it.
    onBeforeInsert("TDBGrid2", [this](forms::Evento& e) {
        QVariantMap v = e.valor.toMap();
        v["RefRef"] = codigo();
        if (!m_altNombrePendiente.isNull()) v["RefTex"] = m_altNombrePendiente;
        m_altNombrePendiente = QString();
        e.valor = v;
    });
    // F6 (names beginning with the text), F11 (codes) and F7 (articles) on the alternative
    // reference: the chosen article replaces the cell, whether it was being typed or not.
    onKeyDown("TDBGrid2", [this](forms::Evento& e) {
        const int tecla = e.tecla;
        if (tecla != Qt::Key_F6 && tecla != Qt::Key_F7 && tecla != Qt::Key_F11) return;
        const int col = m_alt->indiceColumna("RefAlt");
        if (col < 0 || m_alt->columnaActual() != col) return;
        e.descartar();
        // The focused widget counts as the cell editor only if it lives inside this grid;
        // otherwise the text is taken from the stored cell.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor && !m_alt->isAncestorOf(editor)) editor = nullptr;
        int fila = m_alt->filaActual();
        // A position outside the stored rows means the new line, which is numbered just after the
        // last one: with 4 rows (0 to 3) it becomes 4.
        if (fila < 0 || fila >= m_alt->numeroFilas()) fila = m_alt->numeroFilas();
        QString t = editor ? editor->text()
                           : (fila < m_alt->numeroFilas() ? m_alt->valor(fila, "RefAlt").toString() : QString());
        // Kept apart from t so that the exact typed text can be put back if nothing is chosen.
        const QString tecleado = t;
        // A cell being typed is closed without storing it: the look-up takes its text.
        if (editor) emit m_alt->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        // The look-ups leave their answer in the session. Clearing it first lets an empty value
        // mean "nothing chosen" instead of showing an earlier choice again.
        db::sesion().CodigoElegido.clear();
        const QString campo = QStringLiteral("Articulo1");
        // The name look-up is opened on the articles directly: the shared one reads a named box.
        if (tecla == Qt::Key_F6) shell::MuestraConsultaF6("ArtCod", "ArtNom", t.trimmed().toUpper(), "Articulo");
        else if (tecla == Qt::Key_F11) shell::BuscaPorCodigo(t, campo);
        else shell::BuscaArticulo(t, campo);
        const QString elegido = db::sesion().CodigoElegido.trimmed();
        if (!elegido.isEmpty()) {
            m_alt->escribeCelda(fila, col, elegido);
        } else if (editor) {
            // Nothing chosen: the cell is typed on where it was.
            m_alt->setFocus();
            m_alt->setFilaActual(fila);
            m_alt->setColumnaActual(col);
            m_alt->edit(m_alt->currentIndex());
            if (auto* de = qobject_cast<QLineEdit*>(QApplication::focusWidget()); de && m_alt->isAncestorOf(de))
                de->setText(tecleado);
        }
    });
    // Escape leaves these grids the same way: the grid flag goes off, the first tab returns and
    // the code box takes the focus.
    for (const char* g : {"dbgBusca", "TDBGrid2", "dbgAlma"}) {
        onKeyDown(QString::fromLatin1(g), [this](forms::Evento& e) {
            if (e.tecla != Qt::Key_Escape) return;
            e.descartar();
            db::sesion().EnRejilla = false;
            m_tabs->setCurrentIndex(0);
            foco("ArtCod");
        });
    }
    // The movements page gets three actions from this window: how to reload itself, how to print,
    // and how to leave for the code box.
    m_mov->instala([this] { EditarExtracto(); }, [this] { imprime(); }, [this] {
        m_tabs->setCurrentIndex(0);
        foco("ArtCod");
    });
}

// Lets a bar code be typed in place of the article code: BuscaCodigoEAN works on cod, and the
// result is put in the box before the record is looked for. A database error here does not stop
// the search, which goes on with the code in cod.
bool FArti::antesDeBuscar() {
    QString cod = codigo();
    try {
        shell::BuscaCodigoEAN(cod);
    } catch (const dao::DaoError&) {
    }
    setTexto("ArtCod", cod);
    return true;
}

// Answers true when the delete was spent on an alternative reference, which happens only while
// that grid is visible and has the focus. In any other case it answers false and deletes nothing.
bool FArti::borradoPropio() {
    if (QApplication::focusWidget() != m_alt || !m_alt->isVisible()) return false;
    BorraReferenciaAlternativa();
    return true;
}

// Deletes one alternative by its full pair of article and reference, so the same reference under
// another article stays. Both values must be filled; the empty new line or no active row gives a
// beep and a message instead.
void FArti::BorraReferenciaAlternativa() {
    const int fila = m_alt->filaActual();
    const QString ref = fila >= 0 ? m_alt->valor(fila, "RefRef").toString() : QString();
    const QString alt = fila >= 0 ? m_alt->valor(fila, "RefAlt").toString() : QString();
    if (ref.isEmpty() || alt.isEmpty()) {
        vb::Beep();
        vb::MsgBox("Active una linea para suprimirla.", vb::vbOKOnly);
        return;
    }
    reintenta([&] { db::sesion().dbEmpresa.execute("DELETE FROM RefAlt WHERE RefRef = ? AND RefAlt = ?", {ref, alt}); });
    m_alt->refrescaFinal();
}

bool FArti::puedeBorrar() {
    // Any stock row, whatever its warehouse code, keeps the article.
    if (!CompruebaAlmacenesArticulo(codigo())) return true;
    vb::MsgBox(QString::fromUtf8(kMsgArtEnAlmacenes), vb::vbInformation);
    return false;
}

// Checks code, then name, then discount, stopping at the first failure with the focus on the box
// to correct. An empty discount is accepted here because despuesDelEnlace stores it as 0.
bool FArti::puedeGrabar() {
    if (codigo().isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgArtVacio), vb::vbCritical);
        foco("ArtCod");
        return false;
    }
    if (texto("ArtNom").trimmed().isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgNomVacio), vb::vbCritical);
        foco("ArtNom");
        return false;
    }
    QString dto = texto("ArtDto").trimmed();
    if (!dto.isEmpty()) {
        dto.remove(u'.');
        dto.replace(u',', u'.');
        bool ok = false;
        dto.toDouble(&ok);
        if (!ok) {
            vb::MsgBox(QString::fromUtf8(kMsgDtoMal), vb::vbCritical);
            foco("ArtDto");
            return false;
        }
    }
    return true;
}

// Puts on screen the values that need formatting or a control other than a text box. It is the
// counterpart of despuesDelEnlace, so what one shows the other must be able to read back.
void FArti::editarPropio() {
    const dao::Recordset& r = rs();
    setTexto("ArtDto", vb::Format(r.field("ArtDto").toDouble(), db::sesion().FormatoPorcentaje));
    setTexto("ArtBul", QString::number(r.field("ArtBul").toDouble()));
    control<QCheckBox>("chkINom2")->setChecked(r.field("ArtINom2").toInt() != 0);
    control<QCheckBox>("chkMat")->setChecked(r.field("ArtMat").toInt() != 0);
    const QString iva = r.field("ArtIva").toString();
    for (int i = 0; i < 6; ++i)
        if (iva == QLatin1String(kCodigosIva[i])) control<QRadioButton>(QStringLiteral("Option%1").arg(i + 1))->setChecked(true);
    consultaReferencias();
    // Stock and movements are reloaded only if their tab is in front. For a hidden tab the query
    // can wait, because entering it runs the same load.
    if (m_tabs->currentIndex() == kTabAlmacenes) EditarAlmacen();
    if (m_tabs->currentIndex() == kTabExtractos) EditarExtracto();
}

void FArti::limpiarPropio(bool bTodos) {
    if (bTodos) setTexto("ArtCod2", QString());
    setTexto("ArtDto", "0");
    setTexto("ArtBul", "0");
    for (const char* n : {"ArtNom", "ArtFam", "ArtCod2"}) setTexto(QString::fromLatin1(n), QString());
    if (auto* m = control<QPlainTextEdit>("ArtNom2")) m->clear();
    control<QCheckBox>("chkINom2")->setChecked(false);
    control<QCheckBox>("chkMat")->setChecked(false);
    // Reads the dependent grids again for the code left in the window, so they do not keep rows of
    // the article just cleared.
    consultaReferencias();
}

void FArti::consultaReferencias() {
    db::Sesion& s = db::sesion();
    const QString cod = codigo();
    try {
        // Has to be asked before setFuente, since afterwards there is always a source. The columns
        // are defined only on the first load, so later articles change the rows without resetting
        // the layout.
        const bool primera = !m_prov->fuente();
        m_prov->setFuente(forms::FuenteDao::consulta(
            s.dbEmpresa, "SELECT RefArt, RefPro, RefRef, RefPreB, RefDto, RefPre, RefUni FROM RefPro WHERE RefArt = ? ORDER BY RefPro",
            {cod}));
        if (primera)
            m_prov->setColumnas({columna("RefArt", "Referencia", {}, 110), columna("RefPro", "Proveedor", {}, 90),
                                 columna("RefRef", "Ref.Prove.", {}, 110),
                                 columna("RefPreB", "Precio Bruto", s.FormatoPrecio, 90),
                                 columna("RefDto", "% Dto.", s.FormatoPorcentaje, 60),
                                 columna("RefPre", "Precio Neto", s.FormatoPrecio, 90),
                                 columna("RefUni", "Unidades", s.FormatoCantidad, 80)});
        m_prov->refrescaFinal();
        const MejorProveedorArticulo m = MejorProveedor(cod);
        setTexto("Mejor1", m.proveedor);
        setTexto("Mejor2", vb::Format(m.precio, s.FormatoPrecio));
        const bool primeraAlt = !m_alt->fuente();
        // Unlike the suppliers, which come from a fixed query into a read-only grid, this is a
        // filtered table source, because its rows are typed and edited in place. The filter on
        // RefRef matches the owner that the insert rule gives to new rows.
        m_alt->setFuente(forms::FuenteDao::tabla(s.dbEmpresa, "RefAlt", "RefRef = ?", {cod}, "RefAlt"));
        if (primeraAlt)
            m_alt->setColumnas({columna("RefRef", "RefRef", {}, 110), columna("RefAlt", "Ref. Alternativa", {}, 130),
                                columna("RefTex", "Comentario", {}, 360)});
        m_alt->refrescaFinal();
    } catch (const dao::DaoError& e) {
        // A failure is shown here and not passed on. The steps run in order, so an error while
        // reading the suppliers also leaves the alternatives as they were.
        shell::MuestraErroresRegistro(e);
    }
}

void FArti::antesDelEnlace(dao::Recordset& r) {
    // A blank packages box is turned into "0" before the boxes are bound to the record.
    if (texto("ArtBul").trimmed().isEmpty()) setTexto("ArtBul", "0");
}

// Runs after the plain boxes are bound and writes the converted values. "1.234,5" is stored as
// 1234.5 and an empty discount as 0.
void FArti::despuesDelEnlace(dao::Recordset& r) {
    QString dto = texto("ArtDto").trimmed();
    dto.remove(u'.');
    dto.replace(u',', u'.');
    r.setValue("ArtDto", dto.isEmpty() ? 0.0 : dto.toDouble());
    // The packages are the box's leading digits.
    const QString bul = texto("ArtBul").trimmed();
    int n = 0;
    while (n < bul.size() && bul[n].isDigit()) ++n;
    r.setValue("ArtBul", bul.left(n).toDouble());
    r.setValue("ArtINom2", control<QCheckBox>("chkINom2")->isChecked() ? 1 : 0);
    r.setValue("ArtMat", control<QCheckBox>("chkMat")->isChecked() ? 1 : 0);
    for (int i = 0; i < 6; ++i)
        if (control<QRadioButton>(QStringLiteral("Option%1").arg(i + 1))->isChecked()) r.setValue("ArtIva", kCodigosIva[i]);
}

void FArti::formLoad() {
    MaestroBase::formLoad();
    // Gives a new window its starting choices: ordinary tax and search by code, with the general
    // tab in front.
    control<QRadioButton>("Option1")->setChecked(true);
    forms::eligeOpcion(this, "Busqueda", 0);
    m_tabs->setCurrentIndex(0);
}

// ---- search ----------------------------------------------------------------------------------------

void FArti::FiltraBusqueda(const QString& texto, int opcion) {
    db::Sesion& s = db::sesion();
    // An option outside 0 to 3, such as no button chosen, falls back to searching by code.
    const QString campo = QString::fromLatin1(kCamposBusqueda[opcion >= 0 && opcion < 4 ? opcion : 0]);
    QString donde;
    QVariantList params;
    // Without text there is no condition and the grid lists the whole table. With text, the chosen
    // column is matched by LIKE and also gives the order of the rows.
    if (!texto.isEmpty()) {
        donde = campo + " LIKE ?";
        params << dao::likeContains(texto);
    }
    try {
        const bool primera = !m_busca->fuente();
        m_busca->setFuente(forms::FuenteDao::tabla(s.dbEmpresa, "Articulo", donde, params, campo));
        if (primera)
            m_busca->setColumnas({columna("ArtCod", "Código", {}, 110), columna("ArtNom", "Nombre", {}, 260),
                                  columna("ArtNom2", "ArtNom2", {}, 0, true), columna("ArtCod2", "EAN13", {}, 110),
                                  columna("ArtFam", "Familia", {}, 60), columna("ArtIva", "ArtIva", {}, 60),
                                  columna("ArtDto", "% Dto", s.FormatoPorcentaje, 60), columna("ArtBul", "ArtBul", {}, 50),
                                  columna("ArtINom2", "ArtINom2", {}, 0, true), columna("ArtMat", "ArtMat", {}, 0, true)});
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// Checks one cell of the search grid before it is stored, with a rule for each column. Cancelling
// refuses the edit, while assigning e.valor changes what will be stored; columns not named here
// pass as typed.
void FArti::editaCeldaBusqueda(forms::Evento& e) {
    const QString campo = m_busca->columnas().value(e.columna).campo;
    QString t = e.valor.toString().trimmed();
    if (campo == QLatin1String("ArtCod")) {
        if (t.isEmpty()) {
            vb::MsgBox(QString::fromUtf8(kMsgArtVacio), vb::vbCritical);
            e.cancelar = true;
        } else if (t.endsWith(u'?')) {
            t.chop(1);
            shell::ConsultaCodigo("ArtCodKey", t, QString(), "Articulo", true);
            // Existence is tested in upper case because that is how the code is stored; "tor1" is
            // refused if TOR1 exists.
            e.cancelar = true;
        } else if (hay("SELECT ArtCod FROM Articulo WHERE ArtCod = ?", {t.toUpper()})) {
            vb::MsgBox(QString::fromUtf8(kMsgArtExiste), vb::vbCritical);
            e.cancelar = true;
        } else {
            e.valor = t.toUpper();
        }
    } else if (campo == QLatin1String("ArtNom")) {
        if (t.isEmpty()) {
            vb::MsgBox(QString::fromUtf8(kMsgNomVacio), vb::vbCritical);
            e.cancelar = true;
        }
    } else if (campo == QLatin1String("ArtFam")) {
        if (t.endsWith(u'?')) {
            t.chop(1);
            shell::ConsultaCodigo("FamCodKey", t, QString(), "Familias", true);
            // An unknown family is not refused but blanked with a beep, while an empty one is
            // accepted: the family is optional but must exist if given.
            e.cancelar = true;
        } else if (!t.isEmpty() && !hay("SELECT FamCod FROM Familias WHERE FamCod = ?", {t.toUpper()})) {
            vb::Beep();
            e.valor = QString();
        } else {
            e.valor = t.toUpper();
        }
    } else if (campo == QLatin1String("ArtDto")) {
        shell::NormalizaDecimal(t);
        t.replace(u',', u'.');
        e.valor = t.toDouble();
    } else if (campo == QLatin1String("ArtIva") && t.isEmpty()) {
        e.valor = "ORDINA";
    }
}

// Accepts an alternative reference only if it leads to an existing article, and brings that
// article's name along as the comment. Any other column can be edited only once the reference of
// its row is filled, so no comment is stored without one.
void FArti::editaCeldaAlternativa(forms::Evento& e) {
    const QString campo = m_alt->columnas().value(e.columna).campo;
    if (campo != QLatin1String("RefAlt")) {
        const QString alt = e.fila >= 0 ? m_alt->valor(e.fila, "RefAlt").toString() : QString();
        if (alt.trimmed().isEmpty() && campo != QLatin1String("RefAlt")) {
            vb::MsgBox("El campo de Referencia Alternativa no puede estar vacío. Pulse una tecla. ", vb::vbCritical);
            e.cancelar = true;
        }
        return;
    }
    QString t = e.valor.toString().trimmed().toUpper();
    if (t.isEmpty()) {
        vb::MsgBox("El campo de Referencia Alternativa no puede estar vacío. Pulse una tecla. ", vb::vbCritical);
        e.cancelar = true;
        return;
    }
    db::Sesion& s = db::sesion();
    QString nombre;
    if (t.endsWith(u'?')) {
        t.chop(1);
        shell::ConsultaCodigo("ArtCodKey", t, QString(), "Articulo", true);
        t = s.CodigoElegido;
        nombre = s.NombreElegido;
    } else {
        // The typed text may be a bar code, so it goes through BuscaCodigoEAN before the exact
        // search. If no article has that code, t is emptied and the check below cancels the edit.
        shell::BuscaCodigoEAN(t);
        dao::Recordset r = s.dbEmpresa.openRecordset("SELECT ArtCod, ArtNom FROM Articulo WHERE ArtCod = ?", {t},
                                                    dao::RecordsetType::Snapshot);
        if (r.hasCurrent()) nombre = r.value(1).toString();
        else t.clear();
    }
    if (t.isEmpty()) {
        e.cancelar = true;
        return;
    }
    e.valor = t;
    // A negative row is the new line, which has no stored row to write the name to. The name waits
    // in m_altNombrePendiente until the insert rule picks it up.
    if (e.fila >= 0) m_alt->fuente()->escribe(e.fila, "RefTex", nombre);
    else m_altNombrePendiente = nombre;
}

// Sorts the grid of the tab in front, and does nothing on the first three tabs. Only the listed
// columns can be sorted; with the cursor on another one the button has no effect.
void FArti::ordena(bool ascendente) {
    const int i = m_tabs->currentIndex();
    if (i == kTabExtractos) {
        m_mov->ordena(ascendente);
    } else if (i == kTabAlmacenes) {
        static const QStringList ordenables = {"AlmCod", "AlmArt", "AlmSer", "AlmUbi", "AlmCon", "AlmSAct",
                                               "AlmPreM", "AlmPreV", "AlmPreU", "AlmIva"};
        const QString campo = m_alma->columnas().value(m_alma->columnaActual()).campo;
        if (ordenables.contains(campo)) m_alma->ordenaPorColumna(-1, ascendente);
    } else if (i == kTabBusquedas) {
        const QString campo = m_busca->columnas().value(m_busca->columnaActual()).campo;
        if (QStringList{"ArtCod", "ArtNom", "ArtCod2", "ArtFam"}.contains(campo)) m_busca->ordenaPorColumna(-1, ascendente);
    }
}

// ---- stock and movements ---------------------------------------------------------------------------

void FArti::EditarAlmacen() {
    db::Sesion& s = db::sesion();
    // The grid flag is raised only when there is an article; with an empty code the query still
    // runs and simply shows no rows.
    if (!codigo().isEmpty()) s.EnRejilla = true;
    try {
        const bool primera = !m_alma->fuente();
        m_alma->setFuente(forms::FuenteDao::consulta(s.dbEmpresa, "SELECT * FROM Almacen WHERE AlmArt = ? ORDER BY AlmCod, AlmArt",
                                                     {codigo()}));
        if (primera) {
            QList<forms::ColumnaRejilla> c = {
                columna("AlmCod", "Almacén", {}, 60),   columna("AlmArt", "Artículo", {}, 110),
                columna("AlmSer", "Servicio", {}, 55),  columna("AlmUbi", "Ubicación", {}, 90),
                columna("AlmCon", "Control", {}, 50),   columna("AlmBen", "AlmBen", {}, 50),
                columna("AlmSIni", "Stock Ini.", {}, 70), columna("AlmSMax", "Stock Max.", {}, 70),
                columna("AlmSMin", "Stock Min.", {}, 70), columna("AlmSAct", "Stock Actual", s.FormatoCantidad, 80),
                columna("AlmSPenR", "AlmSPenR", {}, 60), columna("AlmSPenS", "AlmSPenS", {}, 60),
                columna("AlmSRes", "AlmSRes", {}, 60),  columna("AlmSReg", "AlmSReg", {}, 60),
                columna("AlmPreM", "Precio Coste", s.FormatoPrecio, 80), columna("AlmPreV", "P.V.P.", s.FormatoPrecio, 80),
                columna("AlmPreU", "Precio Ult.Compra", s.FormatoPrecio, 100), columna("AlmIva", "AlmIva", {}, 50)};
            // Adds the monthly columns by joining each prefix with the month, AlmUE1 to AlmUE12
            // and so on. That makes 4 x 12 = 48 columns after the 18 fixed ones.
            for (const char* b : {"AlmUE", "AlmPE", "AlmUS", "AlmPS"})
                for (int m = 1; m <= 12; ++m) c << columna(QString::fromLatin1(b) + QString::number(m), {}, {}, 60);
            m_alma->setColumnas(c);
        }
        m_alma->setFocus();
        m_alma->refrescaFinal();
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
}

// Filters by article alone, so the movements of all its warehouses are listed together.
void FArti::EditarExtracto() { m_mov->carga(QStringLiteral("HisRef = ?"), {codigo()}); }

void FArti::MovHisActual(qint64 lRegHis) { m_mov->posiciona(lRegHis); }

void FArti::imprime() {
    if (codigo().isEmpty()) {
        vb::Beep();
        vb::MsgBox("Introduzca los datos de Artículo para poder solicitar el listado.", vb::vbOKOnly);
        return;
    }
    // The request is kept in a member because InformeActual stores only its address; a local
    // variable would be gone while the pointer still referred to it. Each print overwrites the
    // previous request.
    m_peticion = peticionExtracto(QString(), codigo(), texto("ArtNom"));
    reports::InformeActual = &m_peticion;
    reports::CRXI::muestra(true);
    // The focus goes back to the code box only if it exists and is enabled at that moment.
    if (auto* w = control("ArtCod"); w && w->isEnabled()) foco("ArtCod");
}

}  // namespace masters
