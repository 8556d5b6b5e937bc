/*
 * Builds the copy window and links its lists, target boxes and buttons. A tab change refills that
 * tab's list, and picking a row puts the document's series and customer in the shared session and
 * its number in the window. MovActual then finds the stored header by those values and prepares it
 * for printing. The copy reads the same picked values, checks the target boxes again and passes
 * the work to CopiaDocumento. Since session fields such as ProgramaActivo and ClaseDocumento are
 * changed along the way, the methods that borrow them put them back, and a row must be picked
 * before copying or printing.
 */
#include "sales/FCopDocum.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "reports/PeticionInforme.h"
#include "sales/CajasVentas.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

// Both title arrays are indexed by tab number, the same number that goes to ClaseDeCopia, so the
// order of the three entries must match there. The ampersand marks the Alt key of the tab:
// "Pe&Didos" answers to Alt+D. The texts hold accented letters and are therefore read as UTF-8.
const char* const kTitulosPestana[3] = {"&Presupuestos", "Pe&Didos", "&Albaranes"};
const char* const kTitulosNumero[3] = {"Presupuesto", "Pedido", "Albarán"};

// The fields the toolbar's order buttons sort by, per tab; any other column sorts nothing.
QStringList ordenables(int tab) {
    // With tab 2 the list grows to nine fields, with the other tabs to seven. CabFac and CabISP
    // are visible columns in the three grids but can be sorted only in tab 2. A new column that
    // should be sortable must be added here as well as in the constructor.
    QStringList c = {"CabSer", "CabPer", "CabNom", "CabNum", "CabFec", "CabTot"};
    if (tab == 2)
        c << "CabEst" << "CabFac" << "CabISP";
    else
        c << "CabPre";
    return c;
}

const QStringList kEscape = {"Cliente2", "SeriePan2"};

} // namespace

// Controls are created first and wired afterwards, because the event calls and control() find them
// by name. A name changed in one place must be changed in the handlers, in kEscape and in the
// methods that read or write the box.
FCopDocum::FCopDocum(QWidget* parent) : forms::DialogBase(QStringLiteral("FCopDocum"), parent) {
    setCaption(QStringLiteral("Copia de Documentos de Clientes"));
    setVentanaTwips({6255, 14535, 1500, 500}, {8970, 19600, 1500, 500});
    setTituloProceso(QStringLiteral("DUPLICAR DOCUMENTOS"));

    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de Menor a Mayor"));
    barra->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de Mayor a Menor"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    m_tabs = forms::tabControl(QStringLiteral("SSTab1"));
    const QString formatoImporte =
        ses().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00") : ses().FormatoImporte;
    for (int tab = 0; tab < 3; ++tab) {
        auto* r = new forms::Rejilla(QStringLiteral("TDBGrid%1").arg(tab + 1));
        r->setSelectionBehavior(QAbstractItemView::SelectRows);
        r->setSoloLectura(true);
        QList<forms::ColumnaRejilla> cols;
        // A null title makes a hidden column: its value can still be read from the row, as
        // eligeFila does with IdCab. The returned pointer refers to the last element of the list
        // and may dangle after the next append, so the format or values must be set before col is
        // called again.
        const auto col = [&](const char* campo, const char* titulo, int ancho = 0) {
            forms::ColumnaRejilla c;
            c.campo = QString::fromLatin1(campo);
            c.titulo = titulo ? QString::fromUtf8(titulo) : c.campo;
            c.oculta = !titulo;
            c.bloqueada = true;
            c.ancho = ancho;
            cols << c;
            return &cols.last();
        };
        col("IdCab", nullptr);
        col("CabUsu", nullptr);
        col("CabTip", nullptr);
        col("CabSer", "SE", 36);
        col("CabPer", "Cliente", 80);
        col("CabNom", "Nombre", 240);
        col("CabNum", kTitulosNumero[tab], 80);
        col("CabFec", "Fecha", 70)->formato = QStringLiteral("dd/mm/yy");
        // Tab 2 shows a state here and the others an expected date. The grid keeps the stored
        // letter and shows its text, so a row with "F" reads FACTURA.
        if (tab == 2) {
            auto* estado = col("CabEst", "Estado", 110);
            estado->valores = {{"A", "ALBARAN"},       {"F", "FACTURA"}, {"Z", "ACTUALIZADO"},
                               {"C", "CONTABILIZADO"}, {"P", "PEDIDO"},  {"N", "PRESUPUESTO"}};
        } else {
            col("CabPre", "Fecha Prev.", 80)->formato = QStringLiteral("dd/mm/yy");
        }
        col("CabFac", "Factura", 70);
        col("CabAge", nullptr);
        col("CabTar", nullptr);
        col("CabPag", nullptr);
        auto* importe = col("CabTot", "Importe", 100);
        importe->formato = formatoImporte;
        col("CabISP", "ISP", 40);
        col("CabMar", nullptr);
        r->setColumnas(cols);
        r->setEstiloFila([](int, const QVariantList&) {
            forms::EstiloCelda e;
            e.texto = QColor(0, 0, 128);
            return e;
        });
        m_rejillas[tab] = r;
        auto* pagina = new QWidget;
        auto* v = new QVBoxLayout(pagina);
        v->setContentsMargins(2, 2, 2, 2);
        v->addWidget(r);
        m_tabs->addTab(pagina, QString::fromUtf8(kTitulosPestana[tab]));
    }
    principal->addWidget(m_tabs, 1);

    auto* abajo = new QHBoxLayout;
    auto* destino = forms::frame(QStringLiteral("Frame1"),
                                 QStringLiteral("DATOS DEL DOCUMENTO DE DESTINO"));
    auto* g = new QGridLayout(destino);
    g->addWidget(new QLabel(QStringLiteral("Cliente")), 0, 0);
    auto* cli = forms::textBox(QStringLiteral("Cliente2"), 10);
    AjustaAnchoCaja(cli, 10);
    g->addWidget(cli, 0, 1);
    auto* nombre = forms::label(QStringLiteral("NomCli2"));
    nombre->setMinimumWidth(240);
    g->addWidget(nombre, 0, 2, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Serie")), 1, 0);
    auto* ser = forms::textBox(QStringLiteral("SeriePan2"), 2);
    AjustaAnchoCaja(ser, 3);
    g->addWidget(ser, 1, 1, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("Documento")), 1, 2);
    auto* num = forms::textBox(QStringLiteral("Docum2"), 6);
    num->setAlignment(Qt::AlignRight);
    AjustaAnchoCaja(num, 7);
    // Only a proposal: the copy numbers the new document itself and shows its number here.
    forms::setSoloMostrar(num);
    g->addWidget(num, 1, 3, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("Fecha")), 2, 0);
    g->addWidget(forms::dateBox(QStringLiteral("Fecha2")), 2, 1, Qt::AlignLeft);
    g->setColumnStretch(4, 1);
    abajo->addWidget(destino, 2);

    auto* modelos = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Modelo de Impresión"));
    auto* vm = new QVBoxLayout(modelos);
    auto* lista = forms::fileList(QStringLiteral("File1"));
    lista->setMaximumHeight(90);
    vm->addWidget(lista);
    abajo->addWidget(modelos, 1);

    auto* botones = new QVBoxLayout;
    auto* fila1 = new QHBoxLayout;
    auto* copiar = forms::pictureButton(QStringLiteral("OKCambio"),
                                        QStringLiteral("Duplicar el Documento"),
                                        forms::iconoPara(QStringLiteral("Aceptar")));
    // The end of the walk from the target's boxes: Enter on it copies.
    copiar->setFocusPolicy(Qt::StrongFocus);
    copiar->setProperty(forms::kPropFueraDelRecorrido, false);
    fila1->addWidget(copiar);
    fila1->addWidget(forms::pictureButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir"),
                                          forms::iconoPara(QStringLiteral("Imprimir"))));
    botones->addLayout(fila1);
    auto* fila2 = new QHBoxLayout;
    fila2->addWidget(forms::pictureButton(QStringLiteral("Pantalla"),
                                          QStringLiteral("Vista Preliminar"),
                                          forms::iconoPara(QStringLiteral("Pantalla"), QStringLiteral("Consulta en pantalla"))));
    fila2->addWidget(forms::pictureButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir"),
                                          forms::iconoPara(QStringLiteral("Salir"))));
    botones->addLayout(fila2);
    botones->addStretch();
    abajo->addLayout(botones);
    principal->addLayout(abajo);
    // The calls chain the keyboard order customer, series, date, copy button. Each call places its
    // second control after its first, so they must stay in this sequence. The number box is left
    // out, as it is display only.
    setTabOrder(cli, ser);
    setTabOrder(ser, control(QStringLiteral("Fecha2")));
    setTabOrder(control(QStringLiteral("Fecha2")), copiar);

    // Connected after the pages are added, because adding the first page to an empty tab widget
    // already emits currentChanged. Wired earlier, it would load a list before formLoad has
    // prepared the session.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { cambiaPestana(tab); });
    for (int tab = 0; tab < 3; ++tab) {
        const QString n = QStringLiteral("TDBGrid%1").arg(tab + 1);
        onMouseDown(n, [this, tab](forms::Evento& e) {
            if (e.fila >= 0) eligeFila(tab, e.fila);
        });
        // Escape is handled here for the grids and closes the window. Enter checks the row first,
        // since an empty list has no current row, and then picks it just as a mouse click does.
        onKeyDown(n, [this, tab](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                descargar();
            } else if (e.esEnter()) {
                e.descartar();
                const int fila = rejilla(tab)->filaActual();
                if (fila < 0 || fila >= rejilla(tab)->numeroFilas()) return;
                eligeFila(tab, fila);
                // From the list the keyboard goes on to the target's customer.
                if (m_idElegido != 0) foco(QStringLiteral("Cliente2"));
            }
        });
    }

    CajasDeClientes(this);
    // Each box checks the one before it: entering the series checks the customer, and entering the
    // date checks the series. A failed check sends the focus back to the box at fault.
    onGotFocus(QStringLiteral("SeriePan2"), [this] { compruebaCliente(); });
    CajaDeSerie(this, QStringLiteral("SeriePan2"), [this] {
        if (compruebaSerie()) siguienteCampo();
    });
    // While a check is running compruebaSerie returns true without checking anything, so the flag
    // is tested first. Otherwise a focus change caused by a message would select the date text in
    // the middle of that check.
    onGotFocus(QStringLiteral("Fecha2"), [this] {
        if (m_comprobando) return;
        if (!compruebaSerie()) return;
        if (auto* f = control<QLineEdit>(QStringLiteral("Fecha2"))) f->selectAll();
    });
    // Only the up and down arrows are examined. With an invalid date the key is discarded and
    // stopped, so it cannot carry the focus out of the box.
    onKeyDown(QStringLiteral("Fecha2"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha2")), control(QStringLiteral("Fecha2")))
                 .isValid()) {
            e.descartar();
            e.detener();
        }
    });
    onLostFocus(QStringLiteral("Fecha2"), [this] {
        auto* caja = control(QStringLiteral("Fecha2"));
        // The date is not checked while another check is showing its message, nor when the box is
        // disabled or the window hidden. The disabled case arises in imprime, which turns off the
        // whole window and with it this box.
        if (m_comprobando || !caja->isEnabled() || !isVisible()) return;
        // Leaving for the exit needs no valid date.
        if (QApplication::focusWidget() == control(QStringLiteral("cmnSalir"))) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha2")), caja).isValid())
            foco(QStringLiteral("Fecha2"));
    });
    onClick(QStringLiteral("File1"), [this] {
        m_modeloElegido = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
    onClick(QStringLiteral("OKCambio"), [this] { copia(); });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(false); });
    onClick(QStringLiteral("Pantalla"), [this] { imprime(true); });
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Orden1"))
            OrdenaRejilla(true);
        else if (clave == QLatin1String("Orden2"))
            OrdenaRejilla(false);
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
}

int FCopDocum::pestana() const {
    return m_tabs->currentIndex();
}

// Starts on the first tab with nothing picked. cargaLista is called directly because the first tab
// is already current and no change signal arrives. The program name found on entry is saved, since
// MovActual puts it back after each pick.
void FCopDocum::formLoad() {
    db::Sesion& s = ses();
    m_opcionGuardada = s.ProgramaActivo;
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = ClaseDeCopia(0).clase;
    s.SerieDocumento.clear();
    s.PersonaDocumento.clear();
    m_numeroElegido.clear();
    m_idElegido = 0;
    setTexto(QStringLiteral("Fecha2"), TextoFecha(QDate::currentDate()));
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    // The same Modelos folder under CarpetaDatos is used again by imprime to build the report
    // path. When the folder is not found, the list's folder is left as it was.
    const QString carpeta =
        os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    lista->setPatron(ClaseDeCopia(0).modelos);
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modeloElegido = lista->fichero().trimmed();
    cargaLista(0, false);
    rejilla(0)->setFocus();
}

// Deletes by user alone, so the rows of the three tabs go together and those of other users stay.
// A database error does not stop the window from closing.
void FCopDocum::formUnload(bool&) {
    db::Sesion& s = ses();
    try {
        engine::baseEmpresa().execute(QStringLiteral("DELETE FROM CabPan WHERE CabUsu = ?"),
                                      {s.UsuarioActual});
    } catch (const dao::DaoError&) {
        // The rows carry the user's code: the next list of his replaces them anyway.
    }
    // Only this window's own registration ends (the base does it); the user's other
    // processes stay registered.
    s.ProgramaActivo.clear();
}

void FCopDocum::formKeyDown(forms::Evento& e) {
    CierraConEscape(this, e, kEscape);
}

// Refills CabPan for one tab and shows it. The class and model pattern stay in the session
// afterwards: imprime looks at the pattern to decide on a formula. The program, type and series
// are changed only in the local context, so the session keeps its own.
void FCopDocum::cargaLista(int tab, bool alFinal) {
    db::Sesion& s = ses();
    const ClaseCopia& c = ClaseDeCopia(tab);
    s.ClaseDocumento = c.clase;
    s.FiltroModelos = c.modelos;
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.programa = QStringLiteral("PCOPDOCUM");
    ctx.tipo = QStringLiteral("C");
    ctx.clase = c.clase;
    ctx.serie.clear();
    engine::CargaCabPan(ctx, QString());
    // The data source is created on the first visit to a tab, with the user and class fixed as its
    // filter values. Later visits reuse it: it is put back in IdCab order and the grid reads the
    // new rows.
    if (!m_fuentes[tab]) {
        m_fuentes[tab] = forms::FuenteDao::tabla(
            engine::baseEmpresa(), QStringLiteral("CabPan"),
            QStringLiteral("CabUsu = ? AND CabTip = ? AND CabDef = ?"),
            {s.UsuarioActual, QStringLiteral("C"), c.clase}, QStringLiteral("IdCab"));
        rejilla(tab)->setFuente(m_fuentes[tab]);
    } else {
        m_fuentes[tab]->ordena(QStringLiteral("IdCab"), true);
        rejilla(tab)->refresca();
    }
    if (alFinal) shell::RefrescaRejillaFinal(rejilla(tab));
}

// Drops the previous pick, so copying and printing are refused until a row of the new tab is
// chosen. The print buttons are enabled again because MovActual may have disabled them on the
// other tab.
void FCopDocum::cambiaPestana(int tab) {
    db::Sesion& s = ses();
    m_pestana = tab;
    habilita(QStringLiteral("Imprimir"), true);
    habilita(QStringLiteral("Pantalla"), true);
    s.PersonaDocumento.clear();
    cargaLista(tab, true);
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    lista->setPatron(ClaseDeCopia(tab).modelos);
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modeloElegido = lista->fichero().trimmed();
    s.SerieDocumento.clear();
    m_numeroElegido.clear();
    m_idElegido = 0;
    // The target boxes are emptied because the proposed number comes from the counter of the tab's
    // own class and would be wrong under another. Fecha2 is not in the list, so the date typed by
    // the user survives the change.
    for (const char* c : {"Cliente2", "SeriePan2", "Docum2", "NomCli2"})
        setTexto(QLatin1String(c), QString());
}

// Sorts by the grid's current column, and does nothing when there is none or its field is not in
// ordenables. On tab 0, for instance, CabPre sorts while CabFac is ignored.
void FCopDocum::OrdenaRejilla(bool ascendente) {
    forms::Rejilla* r = rejilla(pestana());
    const int c = r->columnaActual();
    if (c < 0 || c >= r->columnas().size()) return;
    const QString campo = r->columnas()[c].campo;
    if (!ordenables(pestana()).contains(campo)) return;
    // A list table of an older installation has no delivery date to sort by.
    if (!r->fuente() || !r->fuente()->campos().contains(campo)) return;
    r->ordenaPorColumna(c, ascendente);
    r->viewport()->update();
}

// The series, customer and number must be stored before MovActual is called, because it searches
// with them. A row out of range leaves the earlier pick untouched.
void FCopDocum::eligeFila(int tab, int fila) {
    forms::Rejilla* r = rejilla(tab);
    if (fila < 0 || fila >= r->numeroFilas()) return;
    r->setFilaActual(fila);
    r->selectRow(fila);
    db::Sesion& s = ses();
    m_idElegido = r->valor(fila, QStringLiteral("IdCab")).toLongLong();
    s.SerieDocumento = r->valor(fila, QStringLiteral("CabSer")).toString();
    s.PersonaDocumento = r->valor(fila, QStringLiteral("CabPer")).toString();
    m_numeroElegido = r->valor(fila, QStringLiteral("CabNum")).toString();
    MovActual(m_idElegido);
}

// Finds the document by its key and not by the id received. ProgramaActivo holds the print program
// only while the context is taken and the document prepared, and then returns to the saved name.
void FCopDocum::MovActual(qint64) {
    db::Sesion& s = ses();
    const ClaseCopia& c = ClaseDeCopia(pestana());
    dao::Recordset& cab = engine::tabla(s.rsCabece, "Cabece");
    // The five values follow the order of the key: type, class, series, customer and number. When
    // no header matches, both print buttons are turned off and nothing is prepared.
    if (!engine::buscaIgual(cab, "CabCodNumKey",
                            {QStringLiteral("C"), c.clase, s.SerieDocumento, s.PersonaDocumento,
                             m_numeroElegido})) {
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"), vb::vbOKOnly);
        habilita(QStringLiteral("Pantalla"), false);
        habilita(QStringLiteral("Imprimir"), false);
        return;
    }
    habilita(QStringLiteral("Pantalla"), true);
    habilita(QStringLiteral("Imprimir"), true);
    // The session is rewritten from the header found, so what follows uses the stored values and
    // not those of the list row.
    const engine::CabeceraDocumento doc = engine::CabeceraDocumento::desdeCabece(cab);
    s.TipoDocumento = doc.CabTip;
    s.SerieDocumento = doc.CabSer;
    s.ClaseDocumento = doc.CabDef;
    s.PersonaDocumento = doc.CabPer;
    m_numeroElegido = doc.CabNum;
    s.ProgramaActivo = c.programaImpresion;
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    engine::PreparaDocumento(ctx, doc.CabPer, doc.CabNum, doc.CabFec);
    s.ProgramaActivo = m_opcionGuardada;
}

// The flag stops re-entry: messages and foco move the focus, which fires the handlers that call
// this method again, and those inner calls get true at once. A blocked customer keeps the typed
// code, while an empty or unknown code clears both code and name. Each way out must reset the
// flag, or later checks would pass unseen.
bool FCopDocum::compruebaCliente() {
    if (m_comprobando) return true;
    m_comprobando = true;
    const QString codigo = texto(QStringLiteral("Cliente2")).trimmed();
    bool bien = false;
    if (!codigo.isEmpty()) {
        dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
        if (engine::buscaIgual(cli, "CliCodKey", {codigo})) {
            if (engine::marca(cli, "CliBlo")) {
                vb::MsgBox(QStringLiteral("CLIENTE BLOQUEADO ") + engine::texto(cli, "CliBloObs"),
                           vb::vbCritical);
                foco(QStringLiteral("Cliente2"));
                m_comprobando = false;
                return false;
            }
            setTexto(QStringLiteral("NomCli2"), engine::texto(cli, "CliNom"));
            bien = true;
        }
    }
    if (!bien) {
        vb::MsgBox(QStringLiteral("Introduzca el Código del Cliente "), vb::vbCritical);
        setTexto(QStringLiteral("Cliente2"), QString());
        setTexto(QStringLiteral("NomCli2"), QString());
        foco(QStringLiteral("Cliente2"));
    }
    m_comprobando = false;
    return bien;
}

// The typed text is trimmed and put in capitals before the search, so " a" becomes "A" in the box
// too. An empty or unknown series opens FSeries with the text in CodigoPasado. The result is still
// false afterwards, so the series is checked again at the next attempt.
bool FCopDocum::compruebaSerie() {
    if (m_comprobando) return true;
    m_comprobando = true;
    const QString serie = texto(QStringLiteral("SeriePan2")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan2"), serie);
    dao::Recordset& ser = engine::tabla(ses().rsSeries, "Series");
    if (serie.isEmpty() || !engine::buscaIgual(ser, "SerCodKey", {serie})) {
        ses().CodigoPasado = serie;
        forms::abreFormulario(QStringLiteral("FSeries"), true);
        ses().CodigoPasado.clear();
        foco(QStringLiteral("SeriePan2"));
        m_comprobando = false;
        return false;
    }
    // The class of the current tab says which field of the series record holds its counter, and
    // the value is shown as stored. The temporary byte array lives until the end of the whole
    // call, so the pointer taken from it is valid there.
    setTexto(QStringLiteral("Docum2"),
             engine::texto(ser, ClaseDeCopia(pestana()).contador.toLatin1().constData()));
    m_comprobando = false;
    return true;
}

void FCopDocum::copia() {
    db::Sesion& s = ses();
    const ClaseCopia& c = ClaseDeCopia(pestana());
    // The source is copied out of the session now, because the same values are written back once
    // the copy has run.
    PeticionCopia p;
    p.serieOrigen = s.SerieDocumento;
    p.clienteOrigen = s.PersonaDocumento;
    p.numeroOrigen = m_numeroElegido;
    if (m_idElegido == 0) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Este Documento no existe para este cliente"), vb::vbOKOnly);
        return;
    }
    // The target is checked here as its boxes check it: a copy never writes rows without a
    // customer, a series or a date on file.
    if (!compruebaCliente()) return;
    if (!compruebaSerie()) return;
    const QDate fecha =
        shell::ValidaFecha(texto(QStringLiteral("Fecha2")), control(QStringLiteral("Fecha2")));
    if (!fecha.isValid()) {
        foco(QStringLiteral("Fecha2"));
        return;
    }
    p.clienteDestino = texto(QStringLiteral("Cliente2")).trimmed().toUpper();
    p.serieDestino = texto(QStringLiteral("SeriePan2")).trimmed().toUpper();
    p.fecha = fecha;

    // ProgramaActivo names the copy program only during the call. The wait cursor is removed
    // before the result is examined, so the messages below appear with the normal one.
    m_opcionGuardada = s.ProgramaActivo;
    s.ProgramaActivo = c.programaCopia;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const InformeCopia inf = CopiaDocumento(c, p);
    QApplication::restoreOverrideCursor();
    s.ProgramaActivo = m_opcionGuardada;
    // The picked document stays the session's document.
    s.SerieDocumento = p.serieOrigen;
    s.PersonaDocumento = p.clienteOrigen;
    s.ClaseDocumento = c.clase;
    // Copiada and SinCopiar go on to the common ending: rejections are shown one by one and the
    // list is reloaded, but only Copiada changes the number box. The pick is not cleared, so
    // pressing the button again takes the same source.
    switch (inf.resultado) {
    case ResultadoCopia::NoExiste:
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Este Documento no existe para este cliente"), vb::vbOKOnly);
        return;
    case ResultadoCopia::SinLineas:
        // Nothing to copy, and the source stays as it is.
        return;
    case ResultadoCopia::Fallida:
        vb::MsgBox(QStringLiteral("Errores en la importación de datos") +
                       (inf.motivo.isEmpty() ? QString() : QStringLiteral("\n") + inf.motivo),
                   vb::vbCritical);
        foco(QStringLiteral("cmnSalir"));
        return;
    case ResultadoCopia::Copiada:
    case ResultadoCopia::SinCopiar:
        break;
    }
    for (const QString& m : inf.rechazos) vb::MsgBox(m, vb::vbInformation);
    if (inf.resultado == ResultadoCopia::Copiada) setTexto(QStringLiteral("Docum2"), inf.numero);
    cargaLista(pestana(), true);
    foco(QStringLiteral("cmnSalir"));
}

void FCopDocum::imprime(bool pantalla) {
    db::Sesion& s = ses();
    if (m_idElegido == 0) {
        vb::MsgBox(QStringLiteral("Tiene que seleccionar un registro"), vb::vbCritical);
        return;
    }
    // The request is a member because InformeActual keeps a pointer to it after this method ends.
    // It is reset first so that formulas from an earlier print, such as AValorado, do not carry
    // over.
    reports::PeticionInforme& p = m_rptLis1;
    p = reports::PeticionInforme{};
    if (s.FiltroModelos == QLatin1String("*.ALB"))
        p.Formulas[QStringLiteral("AValorado")] = QStringLiteral("'S'");
    p.Destino = pantalla ? 0 : 1;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    const QString u = report::formulaLiteral(s.UsuarioActual);
    // A range with the same value at both ends selects just that user: for user U1 it runs from U1
    // to U1. formulaLiteral turns the code into a literal of the formula language.
    p.FormulaSeleccion = QStringLiteral("{CabAux.AuxUsu} in ") + u + QStringLiteral(" to ") + u;
    // With CarpetaDatos as D:/DATOS and the model X.ALB, the path is D:/DATOS/Modelos/X.ALB.
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modeloElegido;
    // The tables stay open: closing them would also end the user's process registrations.
    setEnabled(false);
    reports::InformeActual = &p;
    if (pantalla)
        reports::CRXI::muestra(true);
    else
        reports::ImprimeInforme();
    setEnabled(true);
}

void registraCopiaDocumentos() {
    // The window is created through this factory when it is opened by name, so the registration
    // must run before that.
    forms::registraFormulario(QStringLiteral("FCopDocum"), [] { return new FCopDocum; });
}

} // namespace sales
