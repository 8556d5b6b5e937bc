/*
 * Shows the signed-on user's invoices from CabPan with quick searches by column, sorting and
 * printing, and defines the grid, toolbar and row-check helpers shared by the invoice windows.
 * Loading and display are separate: CargaConsultaFacturas has the rows prepared for the customer
 * typed, while muestraLista and aplicaBusqueda bind the grid to a filtered, ordered view of them.
 * Searches and sorts therefore replace the grid's source without loading again. The position of an
 * entry in kBusquedas links a search button, its column, its input and its filter. Printing takes
 * another path, through CabAux rows prepared for the report.
 */
#include "sales/FVerFac.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Listados.h"
#include "sales/CajasVentas.h"
#include "sales/ConsultaFacturas.h"
#include "sales/FEmiFac3.h"
#include "sales/FRepFac.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// The order of the first list and of each quick search, so a search replaces an order chosen by
// column.
const QString kOrdenLista = QStringLiteral("CabSer, CabFac");


// The column each quick-search button stands over, and its search's frame caption, input,
// width in twips (0: the input's own) and length limit (0: none).
struct BusquedaColumna {
    int columna;
    const char* titulo;
    const char* entrada;
    int anchoTwips;
    int limite;
};
// The position of an entry is the index of its button and is also cast to Busqueda in buscaTexto,
// so the table must stay in step with that enumeration. The column numbers count hidden columns
// too: 3 is CabSer and 14 is CabTot.
const BusquedaColumna kBusquedas[] = {
    {3, "Serie", "BuscaSerie", 0, 0},     {4, "Cliente", "txtBusca", 1000, 10},
    {5, "Nombre", "txtBusca", 2000, 0},   {6, "Docum", "txtBusca", 1000, 6},
    {7, "Fecha", "BuscaFec", 0, 0},       {9, "Factura", "txtBusca", 1000, 6},
    {14, "Importe", "txtBusca", 2000, 0},
};
constexpr int kBusquedas_n = int(std::size(kBusquedas));

// Fields of the CabPan rows as the source gives them: the amount is the 15th.
constexpr int kCampoTotal = 14;

} // namespace

// construye has to run before enlaza, which uses m_rejilla and looks up the File1 list created
// there.
FVerFac::FVerFac(QWidget* parent) : FormBase(QStringLiteral("FVerFac"), parent) {
    setCaption(QStringLiteral("Consulta de Facturas"));
    setVentanaTwips({8715, 13935, 1300, 500}, {11790, 17610, 1300, 1500});
    setTituloProceso(QStringLiteral("CONSULTA DE FACTURAS"));
    construye();
    enlaza();
}

void FVerFac::construye() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    v->setSpacing(3);

    v->addWidget(BarraFacturas({"-", "Calcula", "-", "", "", "Buscar", "-", "Orden1", "Orden2", "-",
                                "Salir"}));

    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Cliente")));
    auto* cliente = forms::textBox(QStringLiteral("Cliente1"), 10);
    AjustaAnchoCaja(cliente, 10);
    fila->addWidget(cliente);
    fila->addWidget(forms::pictureButton(QStringLiteral("BuscaCli"), QStringLiteral("Acceso a Clientes"),
                                         forms::iconoPara(QStringLiteral("Buscar"))));
    auto* nombre = forms::label(QStringLiteral("NomCli1"));
    nombre->setMinimumWidth(300);
    nombre->setFrameShape(QFrame::StyledPanel);
    fila->addWidget(nombre);
    fila->addStretch();
    v->addLayout(fila);

    // The quick-search buttons, laid over the columns they search.
    m_tiraBusqueda = new QWidget;
    m_tiraBusqueda->setObjectName(QStringLiteral("tiraBusqueda"));
    m_tiraBusqueda->setFixedHeight(24);
    for (int i = 0; i < kBusquedas_n; ++i) {
        auto* b = forms::pictureButton(QStringLiteral("picBuscaExt"),
                                       QStringLiteral("Buscar por ") +
                                           QString::fromUtf8(kBusquedas[i].titulo),
                                       forms::iconoPara(QStringLiteral("Buscar")));
        // The buttons share one name and differ only by this index. It comes back as e.indice on a
        // click and tells colocaBotonesBusqueda which column the button belongs to.
        forms::setIndiceControl(b, i);
        // No layout manages the buttons, since each must follow a column that can be resized or
        // scrolled; colocaBotonesBusqueda moves them.
        b->setParent(m_tiraBusqueda);
        b->setFixedSize(22, 22);
    }
    v->addWidget(m_tiraBusqueda);

    // The columns in the order the sort keys count them (the tick is the 17th).
    m_rejilla = RejillaLista(
        QStringLiteral("TDBGrid1"),
        {{"IdCab", nullptr, 0},        {"CabUsu", nullptr, 0},    {"CabTip", nullptr, 0},
         {"CabSer", "Serie", 40},      {"CabPer", "Cliente", 80}, {"CabNom", "Nombre", 250},
         {"CabNum", "Docum     ", 70}, {"CabFec", "Fecha", 70},   {"CabEst", "Estado", 110},
         {"CabFac", "Factura     ", 70}, {"CabNom", nullptr, 0},  {"CabAge", nullptr, 0},
         {"CabTar", nullptr, 0},       {"CabPag", nullptr, 0},    {"CabTot", "Importe", 100},
         {"CabISP", "ISP", 40},        {"CabMar", "OK", 40}},
        kCampoTotal);
    QList<forms::ColumnaRejilla> cols = m_rejilla->columnas();
    // Columns are addressed by position here: 7 is CabFec and 8 is CabEst. Inserting a column in
    // the list above shifts these two, the entries of kBusquedas, the sortable positions in ordena
    // and the amount field.
    cols[7].formato = QStringLiteral("dd/mm/yy");
    cols[8].valores = {{"A", "ALBARAN"},       {"F", "FACTURA"}, {"Z", "ACTUALIZADO"},
                       {"C", "CONTABILIZADO"}, {"P", "PEDIDO"},  {"N", "PRESUPUESTO"}};
    m_rejilla->setColumnas(cols);
    v->addWidget(m_rejilla, 1);

    auto* f1 = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Modelo de Impresión"));
    auto* h1 = new QHBoxLayout(f1);
    auto* modelos = forms::fileList(QStringLiteral("File1"));
    modelos->setFixedHeight(64);
    modelos->setMaximumWidth(260);
    h1->addWidget(modelos);
    auto* botones = new QVBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("ConsultarOK"), QStringLiteral("Consultar")));
    botones->addWidget(forms::commandButton(QStringLiteral("Salir1"), QStringLiteral("Salir")));
    h1->addLayout(botones);
    h1->addStretch();
    v->addWidget(f1);

    // The search frame floats over the top of the list, under the button that opened it.
    m_marcoBusqueda = forms::frame(QStringLiteral("frmBuscaExt"), QStringLiteral("Buscar valor ...."));
    m_marcoBusqueda->setParent(this);
    m_marcoBusqueda->setAutoFillBackground(true);
    m_marcoBusqueda->setFixedHeight(52);
    auto* serie = forms::comboBox(QStringLiteral("BuscaSerie"), true);
    // Keeps a series typed by hand from being added to the list read from the Series table.
    serie->setInsertPolicy(QComboBox::NoInsert);
    serie->setFixedWidth(60);
    auto* texto = forms::textBox(QStringLiteral("txtBusca"));
    auto* fecha = forms::dateBox(QStringLiteral("BuscaFec"));
    fecha->setFixedWidth(80);
    auto* clien = forms::textBox(QStringLiteral("BuscaClien"));
    // The inputs lie on the same spot inside the frame, so they start hidden and abreBusqueda
    // shows the one that the chosen column needs.
    for (QWidget* w : {static_cast<QWidget*>(serie), static_cast<QWidget*>(texto),
                       static_cast<QWidget*>(fecha), static_cast<QWidget*>(clien)}) {
        w->setParent(m_marcoBusqueda);
        w->move(forms::twipsAPixeles(120), 20);
        w->hide();
    }
    m_marcoBusqueda->hide();

    // Resizing a column or scrolling sideways moves the headers without resizing the window, so
    // resizeEvent alone would leave the buttons over the wrong columns.
    connect(m_rejilla->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { colocaBotonesBusqueda(); });
    connect(m_rejilla->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { colocaBotonesBusqueda(); });
}

void FVerFac::enlaza() {
    // Enter and '?' are taken over and passed on as different key codes, while other characters go
    // into the box as usual.
    onKeyPress(QStringLiteral("Cliente1"), [this](forms::Evento& e) {
        if (!e.esEnter() && !e.esCaracter('?')) return;
        const int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
        e.descartar();
        e.detener();
        clienteIntro(tecla);
    });
    onKeyDown(QStringLiteral("Cliente1"), [this](forms::Evento& e) {
        CierraConEscape(this, e, {QStringLiteral("Cliente1")});
    });
    onClick(QStringLiteral("BuscaCli"), [this] {
        if (forms::existeFormulario(QStringLiteral("FClien")))
            forms::abreFormulario(QStringLiteral("FClien"), true);
        foco(QStringLiteral("Cliente1"));
    });

    onClick(QStringLiteral("picBuscaExt"), [this](forms::Evento& e) { abreBusqueda(e.indice); });
    // abreBusqueda clears this box from code, which also counts as a change; the flag keeps that
    // from starting a search.
    onChange(QStringLiteral("txtBusca"), [this] {
        if (!m_preparandoBusqueda) buscaTexto();
    });
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so resetting
    // the combo in abreBusqueda starts no search.
    if (auto* combo = control<QComboBox>(QStringLiteral("BuscaSerie")))
        connect(combo, &QComboBox::activated, this, [this] { buscaSerie(); });
    onKeyPress(QStringLiteral("BuscaSerie"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        buscaSerie();
    });
    onKeyDown(QStringLiteral("BuscaFec"), [this](forms::Evento& e) {
        // Up and Down count as Enter here: each of the three ends the entry and runs the search,
        // and other keys stay with the date box.
        if (!e.esEnter() && e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        e.descartar();
        e.detener();
        buscaFecha();
    });

    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        salirDeRejilla();
    });
    onRowColChange(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        // The event also comes for moves between columns of one row, which need no new check of
        // the row.
        if (e.fila >= 0 && e.fila != e.valorAnterior.toInt()) filaElegida(e.fila);
    });
    // A click on the row that is already current passes no row change, so it needs its own way to
    // filaElegida.
    onClick(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        if (e.fila >= 0) filaElegida(e.fila);
    });
    // A tick is stored only on a row that is still there.
    onBeforeColUpdate(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        // MovFacActual shows the notice about a missing row itself, so cancelling the edit is all
        // that is left to do here.
        if (e.fila < 0 || !MovFacActual(m_rejilla->valor(e.fila, QStringLiteral("IdCab")).toLongLong()))
            e.cancelar = true;
    });

    // The model chosen is the file selected in the list, also when the list is read again.
    auto* modelos = control<forms::ListaFicheros>(QStringLiteral("File1"));
    onClick(QStringLiteral("File1"), [this, modelos] { m_modelo = modelos->fichero().trimmed(); });
    connect(modelos, &QListWidget::currentTextChanged, this,
            [this](const QString& t) { m_modelo = t.trimmed(); });
    onClick(QStringLiteral("ConsultarOK"), [this] { imprime(); });
    onClick(QStringLiteral("Salir1"), [this] {
        if (m_rejilla->isEnabled())
            m_rejilla->setFocus();
        else
            foco(QStringLiteral("Cliente1"));
    });
    // The shared handler knows the common keys but not how this window sorts, so ordena is passed
    // in as a function.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        BotonBarraComun(this, e.valor.toString(), [this](bool asc) { ordena(asc); });
    });
}

void FVerFac::formLoad() {
    db::Sesion& s = ses();
    s.EnRejilla = false;
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    const QString carpeta = os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    lista->setPatron(QStringLiteral("*.FAC;*.ISP"));
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();

    if (forms::ColumnaRejilla* importe = m_rejilla->columna(QStringLiteral("CabTot")))
        importe->formato = s.FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00") : s.FormatoImporte;
    // The load comes before the display because the grid reads the CabPan rows that the load
    // prepares.
    CargaConsultaFacturas();
    muestraLista(FiltroUsuario(s.UsuarioActual, QString()), kOrdenLista);

    auto* serie = control<QComboBox>(QStringLiteral("BuscaSerie"));
    try {
        dao::Recordset rs = engine::baseEmpresa().openRecordset(
            QStringLiteral("SELECT SerCod FROM Series ORDER BY SerCod"), {},
            dao::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) serie->addItem(engine::texto(rs, "SerCod"));
    } catch (const dao::DaoError&) {
        // Without the list the series can still be typed.
    }
    // Starts on the second entry when there are at least two, otherwise on none: with series A and
    // B it shows B, with A alone nothing is selected.
    serie->setCurrentIndex(serie->count() > 1 ? 1 : -1);
    // Postponed to the event loop, because the header sections have no final positions until the
    // window has been laid out.
    QTimer::singleShot(0, this, [this] { colocaBotonesBusqueda(); });
}

void FVerFac::formUnload(bool&) {
    ses().EnRejilla = false;
    ses().ProgramaActivo.clear();
}

void FVerFac::resizeEvent(QResizeEvent* ev) {
    FormBase::resizeEvent(ev);
    colocaBotonesBusqueda();
}

QString FVerFac::clienteActual() const {
    return texto(QStringLiteral("Cliente1")).trimmed();
}

// Takes the customer from the box, so the box must hold the final code before this is called. The
// session's type and class are set before the context is taken from it.
void FVerFac::CargaConsultaFacturas() {
    db::Sesion& s = ses();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    // The qualifier selects the free function. Without it the name would find this member, which
    // takes no arguments.
    sales::CargaConsultaFacturas(engine::ContextoDocumento::actual(), clienteActual());
}

// Validates the customer, reloads the list and moves into the grid when there are rows. An unknown
// customer clears both the code and the name and leaves the list as it was.
void FVerFac::clienteIntro(int tecla) {
    QString codigo = clienteActual();
    // Enter on an empty box skips the validation and loads with an empty customer code, whereas
    // '?' goes to ValidaCliente even when nothing has been typed.
    if (!codigo.isEmpty() || tecla == reports::kTeclaInterrogacion) {
        QString nombre;
        bool encontrado = false;
        reports::ValidaCliente(tecla, codigo, nombre, encontrado);
        if (!encontrado) {
            setTexto(QStringLiteral("Cliente1"), QString());
            setTexto(QStringLiteral("NomCli1"), QString());
            foco(QStringLiteral("Cliente1"));
            return;
        }
        // The box receives the variable that went through ValidaCliente and not the text typed,
        // and it must do so before the load below reads the box again.
        setTexto(QStringLiteral("Cliente1"), codigo);
        setTexto(QStringLiteral("NomCli1"), nombre);
    } else {
        setTexto(QStringLiteral("NomCli1"), QString());
    }
    CargaConsultaFacturas();
    // The customer was already given to the load, so the display filter gets the user alone.
    muestraLista(FiltroUsuario(ses().UsuarioActual, QString()), kOrdenLista);
    if (m_rejilla->numeroFilas() > 0) {
        m_rejilla->setEnabled(true);
        m_rejilla->setFocus();
        ses().EnRejilla = true;
        shell::RefrescaRejillaFinal(m_rejilla);
        // Picks the current row explicitly, so that it is checked and highlighted as soon as the
        // list appears.
        filaElegida(m_rejilla->filaActual());
    } else {
        vb::Beep();
        vb::MsgBox(QStringLiteral("Este Cliente no tiene facturas."));
        m_rejilla->setEnabled(false);
        foco(QStringLiteral("Cliente1"));
    }
}

// Binds the grid to CabPan without loading anything. The filter values travel apart from the
// condition, but orden is passed as text, so callers build it from fixed field names.
void FVerFac::muestraLista(const FiltroLista& f, const QString& orden) {
    m_fuente = forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("CabPan"), f.donde,
                                       f.valores, orden);
    m_rejilla->setFuente(m_fuente);
}

// Looks in the recordset held by the session and not in the grid's source, so a row that is still
// displayed but already deleted is noticed.
bool FVerFac::MovFacActual(qint64 id) {
    return FilaDelUsuario(engine::tabla(ses().rsCabPan, "CabPan"), "IdCabPanKey", "CabUsu", id);
}

void FVerFac::filaElegida(int fila) {
    // Of five rows, 0 to 4 are accepted. The tests matter because an empty grid has no current row
    // to pass.
    if (fila < 0 || fila >= m_rejilla->numeroFilas()) return;
    m_rejilla->selectRow(fila);
    // The result is not used: a row that has gone brings the notice and changes nothing else here.
    MovFacActual(m_rejilla->valor(fila, QStringLiteral("IdCab")).toLongLong());
}

void FVerFac::salirDeRejilla() {
    ses().EnRejilla = false;
    m_rejilla->refresca();
    // The box is enabled before it is given the focus below, since a disabled control cannot take
    // it.
    habilita(QStringLiteral("Cliente1"), true);
    habilita(QStringLiteral("BuscaCli"), true);
    m_rejilla->setEnabled(false);
    foco(QStringLiteral("Cliente1"));
}

// ---- quick searches ---------------------------------------------------------------------------

void FVerFac::colocaBotonesBusqueda() {
    // resizeEvent calls this too, so it has to cope with the strip or the grid not existing yet.
    if (!m_tiraBusqueda || !m_rejilla) return;
    auto* cabecera = m_rejilla->horizontalHeader();
    // Both positions are mapped to the window, and their difference is the left edge of the grid's
    // viewport measured in the strip. With the viewport at 24 and the strip at 4 the origin is 20,
    // and a column starting at 100 gets its button at 122.
    const int origen = m_rejilla->viewport()->mapTo(this, QPoint(0, 0)).x() -
                       m_tiraBusqueda->mapTo(this, QPoint(0, 0)).x();
    for (QWidget* w : arrayControles(QStringLiteral("picBuscaExt"))) {
        const int i = forms::indiceControl(w);
        if (i < 0 || i >= kBusquedas_n) continue;
        const int col = kBusquedas[i].columna;
        const int x = origen + cabecera->sectionViewportPosition(col) + 2;
        w->move(x, 1);
        // sectionViewportPosition allows for scrolling, so a column that has left the view on the
        // left gives a negative x and its button is hidden, as are those past the right edge of
        // the strip.
        w->setVisible(x >= 0 && x < m_tiraBusqueda->width() && !cabecera->isSectionHidden(col));
    }
}

// Resets the inputs, then opens or closes the search frame for button i. m_busqueda is stored
// first because buscaTexto later takes the column from it.
void FVerFac::abreBusqueda(int i) {
    m_busqueda = i;
    // Up while the inputs are being cleared, so that emptying txtBusca does not run a search for
    // an empty text.
    m_preparandoBusqueda = true;
    const int izquierda = forms::twipsAPixeles(120);
    auto* txt = control<QLineEdit>(QStringLiteral("txtBusca"));
    auto* fec = control<forms::DateBox>(QStringLiteral("BuscaFec"));
    auto* serie = control<QComboBox>(QStringLiteral("BuscaSerie"));
    for (const char* n : {"txtBusca", "BuscaClien"}) {
        auto* caja = control<QLineEdit>(QString::fromLatin1(n));
        caja->hide();
        caja->clear();
        caja->move(izquierda, caja->y());
    }
    fec->hide();
    fec->setFecha(QDate::currentDate());
    fec->move(izquierda, fec->y());
    serie->hide();
    serie->setCurrentIndex(-1);
    serie->setEditText(QString());
    serie->move(izquierda, serie->y());
    m_preparandoBusqueda = false;

    // Works as a switch: with the frame open, a press on any search button closes it, even that of
    // another column, and the next press opens it.
    const bool visible = !m_marcoBusqueda->isVisible();
    if (!visible || i < 0 || i >= kBusquedas_n) {
        m_marcoBusqueda->hide();
        return;
    }
    const BusquedaColumna& b = kBusquedas[i];
    QWidget* boton = control(QStringLiteral("picBuscaExt"), i);
    QWidget* entrada = control(QString::fromLatin1(b.entrada));
    if (entrada == txt) {
        // Zero means no limit and becomes 32767, the default maximum of QLineEdit. The limit is
        // set each time because several columns share the box: Cliente allows 10 characters, Docum
        // 6.
        txt->setMaxLength(b.limite > 0 ? b.limite : 32767);
        txt->setFixedWidth(forms::twipsAPixeles(b.anchoTwips));
    }
    m_marcoBusqueda->setTitle(QString::fromUtf8(b.titulo));
    m_marcoBusqueda->setFixedWidth(entrada->width() + forms::twipsAPixeles(200));
    const QPoint sitio = boton->mapTo(this, QPoint(0, 0));
    int x = sitio.x() + forms::twipsAPixeles(250);
    // Keeps the frame inside the window: at width 900 with a frame of 200, x is held to 696. The
    // qMax below covers a window narrower than the frame, where this would be negative.
    x = qMin(x, width() - m_marcoBusqueda->width() - 4);
    m_marcoBusqueda->move(qMax(0, x), sitio.y() + boton->height() + 2);
    m_marcoBusqueda->show();
    // The frame belongs to no layout and overlaps the grid, so it has to be raised above it.
    m_marcoBusqueda->raise();
    entrada->show();
    entrada->setFocus();
}

// Binds the filtered rows and tells whether there were any. With siempre false, a search without
// matches leaves the current list on screen, which suits the text search that runs at each change;
// with it true, the empty result is shown.
bool FVerFac::aplicaBusqueda(const FiltroLista& f, bool siempre) {
    auto fuente = forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("CabPan"), f.donde,
                                          f.valores, kOrdenLista);
    const bool hay = fuente->numeroFilas() > 0;
    if (!hay && !siempre) return false;
    m_fuente = fuente;
    m_rejilla->setFuente(m_fuente);
    shell::RefrescaRejillaFinal(m_rejilla);
    return hay;
}

void FVerFac::buscaTexto() {
    if (m_busqueda < 0 || m_busqueda >= kBusquedas_n) return;
    FiltroLista f = FiltroUsuario(ses().UsuarioActual, clienteActual());
    // The index is turned into the filter kind here. When no condition can be added for the text,
    // the list stays as it is.
    if (!AnadeBusquedaTexto(f, Busqueda(m_busqueda), texto(QStringLiteral("txtBusca")))) return;
    if (!aplicaBusqueda(f, false)) return;
    QPalette p = m_rejilla->palette();
    p.setColor(QPalette::Highlight, QColor(0, 255, 255));
    p.setColor(QPalette::HighlightedText, Qt::black);
    m_rejilla->setPalette(p);
}

void FVerFac::buscaSerie() {
    FiltroLista f = FiltroUsuario(ses().UsuarioActual, clienteActual());
    AnadeBusquedaSerie(f, control<QComboBox>(QStringLiteral("BuscaSerie"))->currentText().trimmed());
    aplicaBusqueda(f, true);
    m_marcoBusqueda->hide();
    // This search also works while the grid is disabled, and then the focus cannot be given to it.
    // buscaFecha enables the grid first and so needs no test.
    if (m_rejilla->isEnabled()) m_rejilla->setFocus();
}

void FVerFac::buscaFecha() {
    const QDate fecha = shell::ValidaFecha(texto(QStringLiteral("BuscaFec")),
                                           control(QStringLiteral("BuscaFec")));
    // After an invalid date the frame stays open, so the entry can be corrected.
    if (!fecha.isValid()) return;
    FiltroLista f = FiltroUsuario(ses().UsuarioActual, clienteActual());
    AnadeBusquedaFecha(f, fecha);
    aplicaBusqueda(f, true);
    m_marcoBusqueda->hide();
    m_rejilla->setEnabled(true);
    m_rejilla->setFocus();
}

// ---- sorting and printing ---------------------------------------------------------------------

void FVerFac::ordena(bool ascendente) {
    // The visible columns by position, except 16, the tick. Positions 0 to 2 and 10 to 13 are
    // hidden.
    static const QList<int> ordenables = {3, 4, 5, 6, 7, 8, 9, 14, 15};
    const int c = m_rejilla->columnaActual();
    if (!ordenables.contains(c)) return;
    const QString campo = m_rejilla->columnas()[c].campo;
    // Filters by user alone, so sorting also ends a quick search. With column 7 current and
    // ascending order the text is "CabFec ASC".
    muestraLista(FiltroUsuario(ses().UsuarioActual, QString()),
                 campo + (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    // Sets the column again after the new source is bound, so that the opposite sort button acts
    // on the same one.
    m_rejilla->setColumnaActual(c);
}

// Goes through a chain of conditions, each able to stop the print: a model, rows in the list, a
// successful preparation and prepared rows for this user. Apart from a missing model, which sends
// the user to the model list, the window goes back to the customer box whether or not anything is
// printed.
void FVerFac::imprime() {
    db::Sesion& s = ses();
    if (m_modelo.isEmpty()) {
        foco(QStringLiteral("File1"));
        return;
    }
    m_rejilla->refresca();
    bool imprimir = m_rejilla->numeroFilas() > 0;
    if (imprimir) {
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        imprimir = PreparaImpresionConsulta(ctx) == ImpresionConsulta::Preparada;
        if (imprimir) {
            dao::Recordset n = engine::baseEmpresa().openRecordset(
                QStringLiteral("SELECT COUNT(*) AS n FROM CabAux WHERE AuxUsu = ?"),
                {s.UsuarioActual}, dao::RecordsetType::Snapshot);
            // A preparation reported as done may still have left no rows, and the report is opened
            // only when there is at least one. COUNT(*) returns a row even for an empty table, so
            // no end-of-data test is needed.
            imprimir = n["n"].toInt() > 0;
        }
    }
    if (imprimir) {
        // A member, because InformeActual keeps its address and the report is opened after this
        // block has ended. It is reset so that nothing from the last print carries over.
        reports::PeticionInforme& p = m_rptLis1;
        p = reports::PeticionInforme{};
        p.Destino = 0;
        p.TituloVentana = s.NombreEmpresa;
        p.ArchivoDatos = s.RutaBaseEmpresa;
        // Selects by user alone, so the rows prepared for this user are printed together and those
        // of other users are left out.
        p.FormulaSeleccion =
            QStringLiteral("{CabAux.AuxUsu}=") + report::formulaLiteral(s.UsuarioActual);
        p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
        // The viewer reads the rows itself: the shared recordsets stay open and no process
        // registration of the user is touched.
        reports::InformeActual = &p;
    }
    // The query window takes back its focus before the preview opens: given after, it would
    // bring the query window in front of the preview.
    foco(QStringLiteral("Cliente1"));
    m_rejilla->setEnabled(false);
    s.EnRejilla = false;
    if (imprimir) reports::CRXI::muestra(false);
}

// ---- shared by the invoice windows -------------------------------------------------------------

forms::Rejilla* RejillaLista(const QString& nombre, std::initializer_list<ColumnaLista> columnas,
                             int campoImporte) {
    // Builds a list grid from the column table. The table must not be empty, because its last
    // entry is turned into the tick column.
    auto* rejilla = new forms::Rejilla(nombre);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla->setDescartarPrimeraTecla(true);
    QList<forms::ColumnaRejilla> cols;
    for (const ColumnaLista& c : columnas) {
        forms::ColumnaRejilla col;
        col.campo = QString::fromLatin1(c.campo);
        // A null title marks a hidden column. It keeps its field and its position, so column
        // numbers count it, and its field name stands in as the title.
        col.titulo = c.titulo ? QString::fromUtf8(c.titulo) : col.campo;
        col.oculta = !c.titulo;
        col.ancho = c.ancho;
        col.bloqueada = true;
        cols << col;
    }
    // The last column is the one that can be edited; the others are locked.
    cols.last().marca = true;
    cols.last().bloqueada = false;
    rejilla->setColumnas(cols);
    // campoImporte counts the fields of the source row from zero. An amount of -12.5 turns the row
    // red, while zero and positive amounts are dark blue; a position outside the row reads as
    // zero. The number is captured by value because the function runs after this one has returned.
    rejilla->setEstiloFila([campoImporte](int, const QVariantList& valores) {
        forms::EstiloCelda e;
        e.texto = valores.value(campoImporte).toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
    return rejilla;
}

// Checks that the key exists and that the row belongs to the signed-on user. The user field is
// read only after the key was found, and both failures bring the same notice, so callers need no
// message of their own.
bool FilaDelUsuario(dao::Recordset& rs, const char* indice, const char* campoUsuario, qint64 id) {
    if (!engine::buscaIgual(rs, indice, {id}) ||
        engine::texto(rs, campoUsuario) != ses().UsuarioActual) {
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"));
        return false;
    }
    return true;
}

forms::BarraHerramientas* BarraFacturas(std::initializer_list<const char*> claves) {
    // Built once, at the first call. A key without a hint here shows the key itself as its hint.
    static const QHash<QString, QString> consejos = {
        {"Docum", "Consultar Documentos"},        {"Orden1", "Ordenar de Menor a Mayor"},
        {"Orden2", "Ordenar de Mayor a Menor"},   {"Calcula", "Calculadora"},
        {"Buscar", QString::fromUtf8("Búsqueda por Nombre")}, {"Salir", "Salir"}};
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // A "-" makes a separator and an empty string a gap; other entries become buttons whose key is
    // reported on a click.
    for (const char* c : claves) {
        const QString clave = QString::fromLatin1(c);
        if (clave == QLatin1String("-"))
            barra->agregaSeparador();
        else if (clave.isEmpty())
            barra->agregaHueco();
        else
            barra->agregaBoton(clave, consejos.value(clave, clave));
    }
    return barra;
}

bool BotonBarraComun(forms::FormBase* ventana, const QString& clave,
                     const std::function<void(bool)>& ordena) {
    // An empty function counts as no sorting: the sort keys then match no branch and give false,
    // which tells the caller that the key is still to be handled.
    if ((clave == QLatin1String("Orden1") || clave == QLatin1String("Orden2")) && ordena) {
        ordena(clave == QLatin1String("Orden1"));
    } else if (clave == QLatin1String("Calcula")) {
        shell::Calculadora();
    } else if (clave == QLatin1String("Buscar")) {
        QWidget* activo = ventana->controlActivo();
        // Without an active control the search is run for the customer box, so ConsultaF6 has a
        // control to work with.
        shell::ConsultaF6(ventana, activo ? activo : ventana->control(QStringLiteral("Cliente1")));
    } else if (clave == QLatin1String("Salir")) {
        ventana->descargar();
    } else {
        return false;
    }
    return true;
}

// ---- registration -----------------------------------------------------------------------------

void registraConsultaFacturas() {
    // Also calls registraFacturacionCliente, so a single call covers that registration and these
    // two windows.
    forms::registraFormulario(QStringLiteral("FVerFac"), [] { return new FVerFac; });
    forms::registraFormulario(QStringLiteral("FRepFac"), [] { return new FRepFac; });
    registraFacturacionCliente();
}

} // namespace sales
