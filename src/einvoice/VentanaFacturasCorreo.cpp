/*
 * Common behaviour of the windows that list invoices, mark them and mail or file their PDFs;
 * m_gestion tells the document-management variant from the sending one. The constructor ties
 * handlers to control names, the panel methods create those controls, and formLoad fills them, so
 * the panels have to exist before loading. Entering a series proposes the number and date limits,
 * GenerarDatos refreshes the register and builds the list, and the search panel narrows it through
 * Busca. The list is driven by m_filtro, which montaRejilla turns into rows, while edits of a row
 * go through MovActual and then GrabaMarcaFactura, which share m_idActual. The remaining methods
 * serve the sending run: checks, message, dispatch, marked rows and summary.
 */
#include "einvoice/VentanaFacturasCorreo.h"

#include "db/Sesion.h"
#include "engine/FacturaPDF.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"
#include "shell/UtilidadesShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace einvoice {

namespace {

// The handlers are attached under this name and the grid is created with it, so both must use the
// same constant.
constexpr const char* kRejilla = "TDBGrid4";

// Indexed by search icon, 0 to 8, the same numbers that abrePanel and Busca switch on.
const char* const kTitulosBusca[9] = {
    "Serie",   "Cliente", "Factura", "Fecha", "Importe", "E-MAIL", "Gestión Documental",
    "Enviada", "Cliente"};

// Brings a typed number to the padded form used for comparing with FacNum: 123 becomes three
// blanks and 123. A blank entry stays empty, so it sets no limit, and a number longer than six
// characters is left whole.
QString ajusta(const QString& numero) {
    return numero.trimmed().isEmpty() ? QString() : numero.trimmed().rightJustified(6, u' ');
}

} // namespace

// With 3 done and 2 failed, the text gives the count 3 after que, then a heading with the number 2
// and one line per failure. Without failures only the first sentence remains.
QString ResumenEnvio::texto(const QString& que) const {
    QString t = QStringLiteral("%1: %2.").arg(que).arg(hechas);
    if (!noHechas.isEmpty())
        t += QStringLiteral("\r\nFacturas no realizadas: %1:\r\n").arg(noHechas.size()) +
             noHechas.join(QStringLiteral("\r\n"));
    return t;
}

// Creates the timer and the handlers but no controls; handlers refer to controls by name and look
// them up when they run.
VentanaFacturasCorreo::VentanaFacturasCorreo(const QString& nombre, const QString& codigo,
                                             const QString& titulo, bool gestion)
    : forms::FormBase(nombre), m_codigo(codigo), m_gestion(gestion) {
    setTituloProceso(titulo);
    m_pausa = new QTimer(this);
    m_pausa->setSingleShot(true);
    // Typing in the search box starts this timer again at each change, so the query runs once the
    // user has paused for 350 ms and not for each letter.
    m_pausa->setInterval(350);
    connect(m_pausa, &QTimer::timeout, this, [this] {
        // The panel may have been closed during the wait, which sets m_icono to -1; the late
        // search is then dropped.
        if (m_icono >= 0) Busca(m_icono);
    });

    // Range boxes.
    for (const char* caja : {"SeriePan", "Cliente1", "Cliente2", "CodImp1", "CodImp2"})
        onKeyDown(QString::fromLatin1(caja), [this](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                descargar();
            }
        });
    // Going back to the series means a new selection is starting, so the parts that act on the old
    // list are hidden or disabled. GenerarDatos enables the grid again.
    onGotFocus(QStringLiteral("SeriePan"), [this] {
        if (m_gestion) {
            muestra(QStringLiteral("SSTab1"), false);
            if (m_rejilla) m_rejilla->setEnabled(false);
        } else {
            muestra(QStringLiteral("Peligro"), false);
        }
    });
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            serieIntro();
        } else if (e.esCaracter('?')) {
            e.descartar();
            db::Sesion& s = db::sesion();
            // Cleared before the lookup, so that leaving it without choosing does not bring in a
            // code picked earlier elsewhere.
            s.CodigoElegido.clear();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"),
                                  texto(QStringLiteral("SeriePan")).trimmed().toUpper(), QString(),
                                  QStringLiteral("Series"), true);
            if (!s.CodigoElegido.isEmpty()) setTexto(QStringLiteral("SeriePan"), s.CodigoElegido);
            e.detener();
        }
    });
    for (const char* caja : {"Cliente1", "Cliente2", "CodImp1", "CodImp2"}) {
        // Copied into a QString that the handler captures by value, because the handler runs long
        // after the loop has ended.
        const QString nombreCaja = QString::fromLatin1(caja);
        onKeyPress(nombreCaja, [this, nombreCaja](forms::Evento& e) {
            if (!e.esEnter() && !e.esCaracter('?')) return;
            // The validators receive the key as a number: 13 for Enter, or the question mark.
            int tecla = e.esEnter() ? 13 : '?';
            if (e.esCaracter('?')) e.descartar();
            const bool impresion = nombreCaja.startsWith(QLatin1String("CodImp"));
            QString codigo = texto(nombreCaja).trimmed(), nom;
            bool encontrado = false;
            // A blank box is accepted as it is, since an empty limit leaves that side of the range
            // open.
            if (codigo.isEmpty()) return;
            if (impresion)
                reports::ValidaImpuesto(tecla, codigo, nom, encontrado);
            else
                reports::ValidaCliente(tecla, codigo, nom, encontrado);
            // An unknown code empties the box instead of staying as a limit that matches nothing
            // sensible. For a customer the focus is also held here so that the user types again;
            // for a print code it may move on.
            setTexto(nombreCaja, encontrado ? codigo : QString());
            if (!encontrado && !impresion) {
                e.descartar();
                e.detener();
                foco(nombreCaja);
            }
        });
    }
    // Padding on leaving the box shows the user the same form that filtroVentana will compare.
    for (const char* caja : {"Docum1", "Docum2"}) {
        const QString nombreCaja = QString::fromLatin1(caja);
        onLostFocus(nombreCaja,
                    [this, nombreCaja] { setTexto(nombreCaja, ajusta(texto(nombreCaja))); });
    }
    // An emptied message text gets its standard wording back as soon as the focus leaves it.
    onLostFocus(QStringLiteral("Libro"), [this] {
        if (texto(QStringLiteral("Libro")).isEmpty())
            setTexto(QStringLiteral("Libro"), QStringLiteral("ENVIO DE FACTURA"));
    });
    onClick(QStringLiteral("BuscaCli"), [this] {
        if (auto* f = forms::creaFormulario(QStringLiteral("FClien"))) f->mostrarModal();
        foco(QStringLiteral("Cliente1"));
    });
    onClick(QStringLiteral("cmnOK"), [this] { GenerarDatos(); });
    // The numbers are one-based positions in the bar built by creaRaizConBarra, gaps included: gap
    // 1, the sort buttons 2 and 3, gap 4, calculator 5, gap 6, help 7 and exit 8.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 2)
            OrdenaRejilla(true);
        else if (e.indice == 3)
            OrdenaRejilla(false);
        else if (e.indice == 5)
            shell::Calculadora();
        else if (e.indice == 8)
            descargar();
    });

    // The grid.
    onKeyDown(QString::fromLatin1(kRejilla), [this](forms::Evento& e) {
        // Escape redraws the grid, marks it as left in the session and clears the customer's name,
        // then escEnRejilla lets the concrete window decide where to go.
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            m_rejilla->refresca();
            db::sesion().EnRejilla = false;
            setTexto(QStringLiteral("Label2"), QString());
            escEnRejilla();
        } else if (e.tecla == Qt::Key_Return || e.tecla == Qt::Key_Enter) {
            e.descartar();
            // Enter is turned into a left click on the current row, so keyboard and mouse follow
            // one path. With the left button clicEnRejilla returns before the menu, which would
            // need a mouse position.
            forms::Evento clic;
            clic.fila = m_rejilla->filaActual();
            clic.boton = Qt::LeftButton;
            clicEnRejilla(clic);
        }
    });
    onMouseDown(QString::fromLatin1(kRejilla), [this](forms::Evento& e) {
        // The row comes from the pointer's position, because the current row may still be the
        // previous one when the button goes down; clicEnRejilla ignores a point outside the rows.
        e.fila = m_rejilla->filaEnPunto(QPoint(e.x, e.y));
        clicEnRejilla(e);
    });

    // The search panel.
    for (int i = 0; i < 9; ++i)
        onClick(QStringLiteral("Busca%1").arg(i), [this, i] { abrePanel(i); });
    // These icons are the ones that search by free text. Series, date and exact customer have
    // their own controls and handlers.
    onChange(QStringLiteral("TextoBusca"), [this] {
        if (m_icono == 1 || m_icono == 2 || (m_icono >= 4 && m_icono <= 7)) m_pausa->start();
    });
    onKeyPress(QStringLiteral("ComboSerie"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            Busca(0);
        }
    });
    // Ignored unless the series search is open, so activity in the combo at other times does not
    // change the list.
    onClick(QStringLiteral("ComboSerie"), [this] {
        if (m_icono == 0) Busca(0);
    });
    // The arrow keys search too, and the key is then discarded. An invalid date only beeps and the
    // list stays as it was.
    onKeyDown(QStringLiteral("FechaBusca"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Return && e.tecla != Qt::Key_Enter && e.tecla != Qt::Key_Up &&
            e.tecla != Qt::Key_Down)
            return;
        e.descartar();
        if (control<forms::DateBox>(QStringLiteral("FechaBusca"))->fecha().isValid())
            Busca(3);
        else
            vb::Beep();
    });
    // F6 and F11 open the customer lookup and search with whatever it leaves in the box; if that
    // is empty, Busca returns without touching the list.
    onKeyDown(QStringLiteral("ClienteBusca"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_F6 || e.tecla == Qt::Key_F11) {
            e.descartar();
            shell::ConsultaF11(this, control(QStringLiteral("ClienteBusca")));
            Busca(8);
        } else if (e.tecla == Qt::Key_Return || e.tecla == Qt::Key_Enter) {
            e.descartar();
            Busca(8);
        }
    });
}

// The order of buttons and gaps fixes the indexes tested in the Toolbar1 handler, so an item added
// in the middle means renumbering there.
QVBoxLayout* VentanaFacturasCorreo::creaRaizConBarra() {
    auto* raiz = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    barra->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    raiz->addWidget(barra);
    return raiz;
}

// Returns the frame and, through g, its grid layout, so the caller can add its own controls next
// to the range boxes.
QWidget* VentanaFacturasCorreo::panelRangos(QGridLayout*& g) {
    auto* f = forms::frame(QStringLiteral("Frame3"));
    g = new QGridLayout(f);
    // Each call fills two cells, the label in col and the box in the next one, which is why the
    // second pair of a row starts at 2 and the button at 4. The lambda copies the pointer, so it
    // has to be defined after g is assigned.
    const auto pon = [g](int fila, int col, const QString& etiqueta, QWidget* w) {
        g->addWidget(new QLabel(etiqueta), fila, col);
        g->addWidget(w, fila, col + 1);
    };
    pon(0, 0, QStringLiteral("Serie"), forms::textBox(QStringLiteral("SeriePan"), 2));
    pon(1, 0, QStringLiteral("Desde Cliente"), forms::textBox(QStringLiteral("Cliente1"), 10));
    pon(1, 2, QStringLiteral("Hasta Cliente"), forms::textBox(QStringLiteral("Cliente2"), 10));
    g->addWidget(
        forms::pictureButton(QStringLiteral("BuscaCli"), QStringLiteral("Acceso a Clientes")), 1,
        4);
    pon(2, 0, QStringLiteral("Desde Factura"), forms::textBox(QStringLiteral("Docum1"), 6));
    pon(2, 2, QStringLiteral("Hasta Factura"), forms::textBox(QStringLiteral("Docum2"), 6));
    pon(3, 0, QStringLiteral("Desde Fecha"), forms::dateBox(QStringLiteral("Fecha1")));
    pon(3, 2, QStringLiteral("Hasta Fecha"), forms::dateBox(QStringLiteral("Fecha2")));
    pon(4, 0, QString::fromUtf8("Desde Cod. Impresión"),
        forms::textBox(QStringLiteral("CodImp1"), 6));
    pon(4, 2, QString::fromUtf8("Hasta Cod. Impresión"),
        forms::textBox(QStringLiteral("CodImp2"), 6));
    g->setColumnStretch(6, 1);
    return f;
}

// Creates the search icons, the hidden-by-default search frame, the grid and the footer. It sets
// m_rejilla, which formLoad and the grid handlers use without testing it, so it has to run before
// the window loads.
QWidget* VentanaFacturasCorreo::panelRejilla() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto* iconos = new QHBoxLayout;
    for (int i = 0; i < 9; ++i) {
        QString titulo = QString::fromUtf8(kTitulosBusca[i]);
        if (i == 8 && m_gestion) titulo = QStringLiteral("Nombre Cliente");
        iconos->addWidget(forms::pictureButton(QStringLiteral("Busca%1").arg(i), titulo,
                                               forms::iconoPara(QStringLiteral("Buscar"), titulo)));
    }
    iconos->addStretch(1);
    v->addLayout(iconos);

    auto* panel = forms::frame(QStringLiteral("FrameBusca"));
    auto* h = new QHBoxLayout(panel);
    h->addWidget(forms::label(QStringLiteral("LabelBusca")));
    h->addWidget(forms::comboBox(QStringLiteral("ComboSerie")));
    h->addWidget(forms::textBox(QStringLiteral("TextoBusca"), 50));
    h->addWidget(forms::dateBox(QStringLiteral("FechaBusca")));
    h->addWidget(forms::textBox(QStringLiteral("ClienteBusca"), 10));
    h->addStretch(1);
    v->addWidget(panel);

    m_rejilla = new forms::Rejilla(QString::fromLatin1(kRejilla));
    m_rejilla->setColumnas(ColumnasRejillaEnvio());
    m_rejilla->setDescartarPrimeraTecla(true);
    // Remembers the header last clicked, for OrdenaRejilla to use when the grid has no current
    // column.
    connect(m_rejilla->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int columna) { m_columnaOrden = columna; });
    // Tooltip events go to the viewport and not to the grid itself, so eventFilter has to watch
    // the viewport.
    m_rejilla->viewport()->installEventFilter(this);
    v->addWidget(m_rejilla, 1);

    auto* pie = forms::frame(QStringLiteral("Frame1"));
    auto* hp = new QHBoxLayout(pie);
    hp->addWidget(forms::label(QStringLiteral("Label2")), 1);
    auto* explica = new QLabel(
        QString::fromUtf8("Puede visualizar la Factura en formato PDF pulsando el botón derecho "
                          "del ratón sobre cualquier linea de "
                          "factura que tenga documento asociado en Gestión Documental."));
    explica->setWordWrap(true);
    hp->addWidget(explica, 2);
    v->addWidget(pie);
    return w;
}

bool VentanaFacturasCorreo::eventFilter(QObject* obj, QEvent* ev) {
    // The customer column explains itself when the pointer rests on it.
    if (m_rejilla && obj == m_rejilla->viewport() && ev->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(ev);
        // Column 2 is FacCli in the grid's field table; the row test leaves out the empty area
        // below the last invoice.
        if (m_rejilla->columnaEnPunto(he->pos()) == 2 && m_rejilla->filaEnPunto(he->pos()) >= 0) {
            QToolTip::showText(he->globalPos(), QStringLiteral("Nombre del cliente"), m_rejilla);
            return true;
        }
    }
    return forms::FormBase::eventFilter(obj, ev);
}

// Puts the window in its starting state: columns without rows, proposed limits, today's dates, the
// models and the series list. The focus is set last, after despuesDeCargar, because focusing
// SeriePan runs the handler that hides or disables the parts not yet usable.
void VentanaFacturasCorreo::formLoad() {
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = m_codigo;
    // The empty filter comes with vacia set, so no invoice is read on opening, and with no writer,
    // so nothing can be edited yet.
    m_rejilla->setFuente(FuenteEnvio({}, {}, true));
    rellenaClientes();
    QString i1, i2, n1, n2;
    reports::RangoDesdeHasta(i1, i2, n1, n2, QStringLiteral("rsNImp"));
    // The upper print code alone is proposed; the lower box is not filled here.
    setTexto(QStringLiteral("CodImp2"), i2);
    control<forms::DateBox>(QStringLiteral("Fecha1"))->setFecha(os::hoy());
    control<forms::DateBox>(QStringLiteral("Fecha2"))->setFecha(os::hoy());
    s.FiltroModelos = QStringLiteral("*.FAC;*.ISP");
    // A window without a model list is allowed for, as it is in modelo.
    if (auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"))) {
        lista->setPatron(s.FiltroModelos);
        lista->setCarpeta(os::buscaRuta(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos")));
        lista->refresca();
        // Selects a first model, so that modelo has an answer even if the user chooses none.
        if (lista->count() > 0) lista->setCurrentRow(0);
    }
    s.EnRejilla = false;
    muestra(QStringLiteral("FrameBusca"), false);
    const QString carpeta = engine::CarpetaDocumentos();
    // The folder is created on opening, so that later exports and lookups have a place to work in.
    if (!carpeta.isEmpty()) QDir().mkpath(carpeta);
    // The company name is a convenience in the subject; if it cannot be read, the subject stays as
    // it was and the window still opens.
    try {
        if (s.rsEmpresas.isOpen() && s.rsEmpresas.hasCurrent())
            setTexto(QStringLiteral("Asunto"), texto(QStringLiteral("Asunto")) + u' ' +
                                                   s.rsEmpresas["EmpNom"].toString().trimmed());
    } catch (const dao::DaoError&) {
    }
    Which_Account_Number();
    // The series list of the search panel.
    auto* series = control<QComboBox>(QStringLiteral("ComboSerie"));
    series->clear();
    dao::Recordset r =
        s.dbEmpresa.openRecordset(QStringLiteral("SELECT SerCod FROM Series ORDER BY SerCod"), {},
                                  dao::RecordsetType::Snapshot);
    for (; !r.eof(); r.moveNext())
        series->addItem(r.value(0).toString());
    despuesDeCargar();
    foco(QStringLiteral("SeriePan"));
}

// Deliberately does nothing for the form as a whole: Escape and Enter mean different things in
// each control and are handled there.
void VentanaFacturasCorreo::formKeyDown(forms::Evento& e) {
    Q_UNUSED(e);
}

void VentanaFacturasCorreo::formUnload(bool&) {
    // A search still waiting in the timer must not run while the window is closing.
    m_pausa->stop();
    db::sesion().ProgramaActivo.clear();
}

void VentanaFacturasCorreo::Which_Account_Number() {
    // The qualifier selects the free function; unqualified, the name would find this method first.
    einvoice::Which_Account_Number(this);
}

// Empty when the window has no model list.
QString VentanaFacturasCorreo::modelo() const {
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    return lista ? lista->fichero() : QString();
}

bool VentanaFacturasCorreo::ExportToPDF(const QString& destino, QString* error) {
    return einvoice::ExportToPDF(modelo(), destino, error);
}

void VentanaFacturasCorreo::rellenaClientes() {
    QString c1, c2, n1, n2;
    reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Cliente1"), c1);
    setTexto(QStringLiteral("Cliente2"), c2);
}

// Runs on Enter in the series box and proposes the limits of that series for the chosen customers.
// RangoDocumentos gets only the customers as arguments, so the series and the document type are
// put in the session before the call.
void VentanaFacturasCorreo::serieIntro() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = m_codigo;
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(texto(QStringLiteral("Cliente1")).trimmed(),
                             texto(QStringLiteral("Cliente2")).trimmed(), d1, d2, f1, f2);
    // With no invoices found both numbers are emptied, which makes GenerarDatos refuse to build a
    // list; the dates stay unchanged.
    if (d1.isEmpty() || d2.isEmpty()) {
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
        return;
    }
    setTexto(QStringLiteral("Docum1"), d1);
    setTexto(QStringLiteral("Docum2"), d2);
    control<forms::DateBox>(QStringLiteral("Fecha1"))->setFecha(f1);
    control<forms::DateBox>(QStringLiteral("Fecha2"))->setFecha(f2);
}

// Takes the range boxes as they stand at this moment and leaves the search fields empty. soloEMail
// keeps its default and is set by GenerarDatos afterwards.
FiltroEnvio VentanaFacturasCorreo::filtroVentana() const {
    FiltroEnvio f;
    f.vacio = false;
    f.serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    f.cliente1 = texto(QStringLiteral("Cliente1")).trimmed();
    f.cliente2 = texto(QStringLiteral("Cliente2")).trimmed();
    // Padded again here, because a key can start a search before the box has lost the focus and
    // been reformatted.
    f.docum1 = ajusta(texto(QStringLiteral("Docum1")));
    f.docum2 = ajusta(texto(QStringLiteral("Docum2")));
    f.codImp1 = texto(QStringLiteral("CodImp1")).trimmed();
    f.codImp2 = texto(QStringLiteral("CodImp2")).trimmed();
    f.fecha1 = control<forms::DateBox>(QStringLiteral("Fecha1"))->fecha();
    f.fecha2 = control<forms::DateBox>(QStringLiteral("Fecha2"))->fecha();
    return f;
}

void VentanaFacturasCorreo::borraMarcas() {
    db::sesion().dbEmpresa.execute(QStringLiteral("UPDATE Factu SET FacMar = 0 WHERE FacMar <> 0"));
}

// Builds the list in a fixed order: check the number limits, refresh the register, take the
// filter, set the marks, and read the rows. Reading last is what makes the grid show the new
// addresses and marks.
void VentanaFacturasCorreo::GenerarDatos() {
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgSinFacturas));
        foco(QStringLiteral("SeriePan"));
        return;
    }
    // In the sending window Check3 is available only while Check2 is off.
    if (!m_gestion) habilita(QStringLiteral("Check3"), !marcado(QStringLiteral("Check2")));
    db::Sesion& s = db::sesion();
    dao::Database& base = s.dbEmpresa;
    try {
        // Clears the marks of the whole register, so it has to come before marcaAlGenerar or the
        // new marks would be lost.
        ActualizaRegistroCorreo(base);
    } catch (const dao::DaoError& e) {
        vb::MsgBox(
            QStringLiteral("Error nº: %1\r\nDescripción: %2").arg(e.number()).arg(e.description()));
        // After a failed refresh neither the marks nor the grid are touched, so the user keeps the
        // previous list.
        return;
    }
    setTexto(QStringLiteral("Docum1"), ajusta(texto(QStringLiteral("Docum1"))));
    setTexto(QStringLiteral("Docum2"), ajusta(texto(QStringLiteral("Docum2"))));
    m_filtro = filtroVentana();
    if (!m_gestion) m_filtro.soloEMail = marcado(QStringLiteral("Check4"));
    QVariantList valores;
    const QString donde = m_filtro.donde(valores);
    // The condition and its values are the ones the grid will use, so marking and listing cover
    // the same invoices.
    marcaAlGenerar(donde, valores);
    montaRejilla();
    s.EnRejilla = true;
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
}

// Reads the rows of m_filtro afresh and attaches the writer for edited cells. The writer returns
// false for any other field or on failure, and FuenteFacturas then leaves its rows as they are.
void VentanaFacturasCorreo::montaRejilla() {
    m_rejilla->setFuente(
        FuenteEnvio(m_filtro, [this](qint64 id, const QString& campo, const QVariant& valor) {
            if (campo != QLatin1String("FacEMail") && campo != QLatin1String("FacMar"))
                return false;
            // Confirms that the invoice still exists and sets m_idActual, the row that
            // GrabaMarcaFactura will update.
            if (!MovActual(id)) return false;
            // The row's other cell as stored: only the cell typed into changes.
            dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
                QStringLiteral("SELECT FacEMail, FacMar FROM Factu WHERE IdFac = ?"), {id},
                dao::RecordsetType::Snapshot);
            // GrabaMarcaFactura writes address and mark together, so the one not edited is taken
            // from the database. The grid's copy could be older than a change made by someone
            // else.
            QString email = r.eof() ? QString() : r.value(0).toString();
            bool marca = !r.eof() && r.value(1).toBool();
            if (campo == QLatin1String("FacEMail"))
                email = valor.toString();
            else
                marca = valor.toBool();
            return GrabaMarcaFactura(email, marca);
        }));
}

// Makes idFac the current invoice after checking that it is still in the register. If it has been
// deleted the user is told and m_idActual drops to 0, so a later write cannot hit the invoice
// selected before.
bool VentanaFacturasCorreo::MovActual(qint64 idFac) {
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(
        QStringLiteral("SELECT IdFac FROM Factu WHERE IdFac = ?"), {idFac},
        dao::RecordsetType::Snapshot);
    if (r.eof()) {
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"));
        m_idActual = 0;
        return false;
    }
    m_idActual = idFac;
    return true;
}

// Updates the invoice chosen by the last successful MovActual, then shows its customer's name in
// Label2. The address is trimmed and the mark stored as 1 or 0.
bool VentanaFacturasCorreo::GrabaMarcaFactura(const QString& email, bool marca) {
    // Zero means that no invoice is current.
    if (!m_idActual) return false;
    dao::Database& base = db::sesion().dbEmpresa;
    try {
        base.execute(QStringLiteral("UPDATE Factu SET FacEMail = ?, FacMar = ? WHERE IdFac = ?"),
                     {email.trimmed(), marca ? 1 : 0, m_idActual});
        dao::Recordset r = base.openRecordset(
            QStringLiteral(
                "SELECT Clientes.CliNom FROM Factu JOIN Clientes ON Clientes.CliCod = Factu.FacCli "
                "WHERE Factu.IdFac = ? AND Factu.FacTip = 'C'"),
            {m_idActual}, dao::RecordsetType::Snapshot);
        // With the customer gone the join finds no row and the label keeps its previous text; the
        // update itself stands.
        if (!r.eof()) setTexto(QStringLiteral("Label2"), r.value(0).toString());
    } catch (const dao::DaoError& e) {
        vb::MsgBox(
            QStringLiteral("Error nº: %1\r\nDescripción: %2").arg(e.number()).arg(e.description()));
        return false;
    }
    return true;
}

// Joins the documents folder and the name recorded in FacDocum. The result is empty for a row
// outside the grid, an invoice with no document or an unknown folder; whether the file exists is
// not checked.
QString VentanaFacturasCorreo::DocumentoDeFila(int fila) const {
    if (fila < 0 || fila >= m_rejilla->numeroFilas()) return QString();
    const QString docum = m_rejilla->valor(fila, QStringLiteral("FacDocum")).toString().trimmed();
    if (docum.isEmpty()) return QString();
    const QString carpeta = engine::CarpetaDocumentos();
    return carpeta.isEmpty() ? QString() : carpeta + u'/' + docum;
}

void VentanaFacturasCorreo::clicEnRejilla(forms::Evento& e) {
    const int fila = e.fila;
    m_rejilla->setFocus();
    // A click below the last row or on the header gives no valid row and ends here.
    if (fila < 0 || fila >= m_rejilla->numeroFilas()) return;
    m_rejilla->setFilaActual(fila);
    m_rejilla->selectRow(fila);
    // Both steps depend on this check, since the row on screen may belong to an invoice deleted by
    // another user.
    if (!MovActual(m_rejilla->valor(fila, QStringLiteral("IdFac")).toLongLong())) return;
    GrabaMarcaFactura(m_rejilla->valor(fila, QStringLiteral("FacEMail")).toString(),
                      m_rejilla->valor(fila, QStringLiteral("FacMar")).toBool());
    // Selecting the row is all that a left click does; the document menu is for the right button.
    if (e.boton != Qt::RightButton) return;
    const QString ruta = DocumentoDeFila(fila);
    if (ruta.isEmpty()) return;
    QMenu menu(QStringLiteral("Consulta Documentos"), this);
    menu.setObjectName(QStringLiteral("mnuDocumentos"));
    QAction* ver = menu.addAction(QStringLiteral("Ver Factura PDF"));
    // The path is captured by value, so the action opens the document of the clicked row whatever
    // happens to the grid meanwhile.
    connect(ver, &QAction::triggered, this, [this, ruta] { shell::AbreDocumento(ruta, this); });
    menu.exec(m_rejilla->viewport()->mapToGlobal(QPoint(e.x, e.y)));
}

// Sorts by the current cell's column, or by the last header clicked when there is none. The column
// number goes through CampoOrdenEnvio, so column 37 shows FacNetP and sorts by FacNet; a column
// without a sort field does nothing.
void VentanaFacturasCorreo::OrdenaRejilla(bool ascendente) {
    const int col = m_rejilla->columnaActual() >= 0 ? m_rejilla->columnaActual() : m_columnaOrden;
    const QString campo = CampoOrdenEnvio(col);
    if (campo.isEmpty()) return;
    // Before any list the whole register is sorted.
    if (m_filtro.vacio) montaRejilla();
    m_rejilla->fuente()->ordena(campo, ascendente);
    m_rejilla->refresca();
}

// Works as a toggle: with the panel open, any icon closes it, and a second click is needed to open
// another search. Otherwise it empties the search boxes and shows the one control that fits the
// icon.
void VentanaFacturasCorreo::abrePanel(int icono) {
    if (isVisible() && control(QStringLiteral("FrameBusca"))->isVisible()) {
        muestra(QStringLiteral("FrameBusca"), false);
        m_icono = -1;
        return;
    }
    m_icono = icono;
    QString titulo = QString::fromUtf8(kTitulosBusca[icono]);
    if (icono == 8 && m_gestion) titulo = QStringLiteral("Nombre Cliente");
    setTexto(QStringLiteral("LabelBusca"), titulo);
    // Emptying the text box would count as typing and start the timer, which would run a search
    // with no text; the blocker silences the box until the method ends.
    const QSignalBlocker b(control(QStringLiteral("TextoBusca")));
    setTexto(QStringLiteral("TextoBusca"), QString());
    setTexto(QStringLiteral("ClienteBusca"), QString());
    control<forms::DateBox>(QStringLiteral("FechaBusca"))->setFecha(os::hoy());
    auto* t = control<QLineEdit>(QStringLiteral("TextoBusca"));
    // Customer codes take up to 10 characters and invoice numbers 6, like their range boxes; the
    // other texts take 50.
    t->setMaxLength(icono == 1 ? 10 : icono == 2 ? 6 : 50);
    muestra(QStringLiteral("ComboSerie"), icono == 0);
    muestra(QStringLiteral("TextoBusca"), icono == 1 || icono == 2 || (icono >= 4 && icono <= 7));
    muestra(QStringLiteral("FechaBusca"), icono == 3);
    muestra(QStringLiteral("ClienteBusca"), icono == 8);
    muestra(QStringLiteral("FrameBusca"), true);
    if (icono == 0) {
        auto* c = control<QComboBox>(QStringLiteral("ComboSerie"));
        // The list starts on its second code, where the users expect it.
        if (c->count() > 1) c->setCurrentIndex(1);
        foco(QStringLiteral("ComboSerie"));
    } else if (icono == 3) {
        foco(QStringLiteral("FechaBusca"));
    } else if (icono == 8) {
        foco(QStringLiteral("ClienteBusca"));
    } else {
        foco(QStringLiteral("TextoBusca"));
    }
}

// Starts from the range boxes and lets the search replace the limits on its own field, while the
// other ranges still apply. Searching by customer therefore still respects the dates. Each early
// return happens before m_filtro changes, so a rejected entry keeps the current list.
void VentanaFacturasCorreo::Busca(int icono) {
    FiltroEnvio f = filtroVentana();
    const QString t = texto(QStringLiteral("TextoBusca")).trimmed();
    switch (icono) {
    case 0:
        f.serie = control<QComboBox>(QStringLiteral("ComboSerie"))->currentText().trimmed();
        break;
    case 1:
        // The customer range would hide matches outside it, so it is lifted while searching by
        // customer; the cases for number, date and exact customer do the same with theirs.
        f.cliente1.clear();
        f.cliente2.clear();
        f.clienteContiene = t;
        break;
    case 2:
        f.docum1.clear();
        f.docum2.clear();
        f.numeroContiene = t;
        break;
    case 3:
        f.fecha1 = f.fecha2 = QDate();
        f.fechaIgual = control<forms::DateBox>(QStringLiteral("FechaBusca"))->fecha();
        break;
    case 4: {
        // The amount is compared as text with a decimal comma, so 1234.5 is turned into 1234,5.
        // The number test uses a copy with points: 1.234,56 becomes 1.234.56 there, is not a
        // number, and is ignored, as is an empty box.
        QString importe = t;
        const int punto = importe.indexOf(u'.');
        if (punto >= 0) importe[punto] = u',';
        bool numerico = false;
        QString(importe).replace(u',', u'.').toDouble(&numerico);
        if (!numerico) return;
        f.importeContiene = importe;
        break;
    }
    case 5:
        f.emailContiene = t;
        break;
    case 6:
        f.documContiene = t;
        break;
    case 7:
        f.enviadaContiene = t;
        break;
    case 8:
        f.cliente1.clear();
        f.cliente2.clear();
        f.clienteIgual = texto(QStringLiteral("ClienteBusca")).trimmed();
        // Without a code there is nothing to look for, and going on would list every customer, as
        // the range has just been cleared.
        if (f.clienteIgual.isEmpty()) return;
        break;
    default:
        return;
    }
    m_filtro = f;
    montaRejilla();
    m_rejilla->refrescaFinal();
    m_rejilla->setEnabled(true);
    // Series, date and exact customer are complete in one step, so the panel closes and the grid
    // takes the focus. The text searches leave it open, because the user may still be typing.
    if (icono == 0 || icono == 3 || icono == 8) {
        muestra(QStringLiteral("FrameBusca"), false);
        m_icono = -1;
        m_rejilla->setFocus();
    }
}

// Collects the message from the window's boxes at the moment of sending; only the address and the
// attachment vary between the invoices of a run.
MensajeCorreo VentanaFacturasCorreo::mensaje(const QString& destinatario,
                                             const QString& adjunto) const {
    MensajeCorreo m;
    m.destinatario = destinatario;
    m.asunto = texto(QStringLiteral("Asunto"));
    m.texto = texto(QStringLiteral("Libro"));
    m.textoPorDefecto = QString::fromLatin1(kTextoFactura);
    m.adjunto = adjunto;
    m.acuseLectura = marcado(QStringLiteral("Check3"));
    auto* c = control<QComboBox>(QStringLiteral("Combo1"));
    // Falls back to the first account when the window has no account list or nothing is selected
    // in it.
    m.cuenta = c && c->currentIndex() >= 0 ? c->currentIndex() : 0;
    return m;
}

// Shows the address in txtPara and sends by one of two routes: the mail client, which ignores
// ruta, or the server. The result and the reason for a failure are those of the route taken.
bool VentanaFacturasCorreo::envia(const MensajeCorreo& m, bool cliente, const RutaServidor& ruta,
                                  QString* error) {
    setTexto(QStringLiteral("txtPara"), m.destinatario);
    return cliente ? EnviaCorreoCliente(m, error) : EnviaCorreoServidor(m, ruta, error);
}

// Checked before a run starts. By the mail client, an empty grid ends it silently before the
// accounts are looked at; by the server, incomplete settings are reported first, even with an
// empty grid.
bool VentanaFacturasCorreo::puedeEnviar(bool cliente) {
    if (cliente) {
        if (m_rejilla->numeroFilas() == 0) return false;
        if (CuentasCorreo().isEmpty()) {
            vb::Beep();
            vb::MsgBox(QString::fromUtf8(kMsgSinCuenta));
            return false;
        }
        return true;
    }
    if (!AjustesCorreoCompletos()) {
        vb::MsgBox(QString::fromUtf8(kMsgSinAjustes), vb::vbCritical);
        return false;
    }
    return m_rejilla->numeroFilas() > 0;
}

// Records a failure for the final summary. With avisa it also stops the run on a message box, so
// an unattended run passes false.
void VentanaFacturasCorreo::noHecha(ResumenEnvio& r, const QString& texto, bool avisa) {
    r.noHechas << texto;
    if (avisa) {
        vb::Beep();
        vb::MsgBox(texto);
    }
}

// One failure is enough to change the icon from information to warning.
void VentanaFacturasCorreo::muestraResumen(const ResumenEnvio& r, const QString& que) {
    vb::MsgBox(r.texto(que), r.noHechas.isEmpty() ? vb::vbInformation : vb::vbExclamation);
}

// Reads the marks stored in the register, not the rows on screen, so a marked invoice counts even
// when a search has taken it out of the grid. Of the range boxes only the print codes apply. The
// orden text goes into the statement unbound, so it must be a fixed list of fields from the code
// and never something typed.
QList<QVariantMap> VentanaFacturasCorreo::marcadas(const QString& orden, bool conDocumento) const {
    QString sql = QStringLiteral(
        "SELECT IdFac, FacSer, FacNum, FacCli, FacFec, FacEMail, FacDocum FROM Factu "
        "WHERE FacTip = 'C' AND FacMar <> 0");
    QVariantList v;
    const QString i1 = texto(QStringLiteral("CodImp1")).trimmed(),
                  i2 = texto(QStringLiteral("CodImp2")).trimmed();
    if (!i1.isEmpty()) {
        // A missing print code counts as empty: it falls below any lower limit and is left out,
        // but passes an upper limit.
        sql += QStringLiteral(" AND COALESCE(FacImp, '') >= ?");
        v << i1;
    }
    if (!i2.isEmpty()) {
        sql += QStringLiteral(" AND COALESCE(FacImp, '') <= ?");
        v << i2;
    }
    // For runs that need an existing PDF name; null and empty both count as having none.
    if (conDocumento) sql += QStringLiteral(" AND COALESCE(FacDocum, '') <> ''");
    sql += QStringLiteral(" ORDER BY ") + orden;
    QList<QVariantMap> filas;
    dao::Recordset r = db::sesion().dbEmpresa.openRecordset(sql, v, dao::RecordsetType::Snapshot);
    for (; !r.eof(); r.moveNext()) {
        QVariantMap m;
        // The rows are copied out, so the caller can update Factu while going through them without
        // an open recordset.
        for (const char* c :
             {"IdFac", "FacSer", "FacNum", "FacCli", "FacFec", "FacEMail", "FacDocum"})
            m.insert(QString::fromLatin1(c), r.value(QString::fromLatin1(c)));
        filas << m;
    }
    return filas;
}

// Gives the short date and the user's name separated by a blank, as a single text.
QString VentanaFacturasCorreo::fechaEnvio() {
    return vb::fechaCorta(os::hoy()) + u' ' + db::sesion().UsuarioActual;
}

} // namespace einvoice
