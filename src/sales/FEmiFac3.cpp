/*
 * Invoices the delivery notes of a single customer from one window. Enter on the customer locks
 * his row, Enter on the series proposes the note range, and leaving the invoice date fills the
 * grid with candidate notes. The ticks live in CabAux, in rows marked with the user, and that
 * table is how the window hands its selection to EmiteFacturasCliente. The run drops the unticked
 * rows, numbers the rest and prepares the print rows; the window then shows them in the viewer,
 * closes the run and releases the customer.
 */
#include "sales/FEmiFac3.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Avisos.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "sales/FVerFac.h"
#include "sales/RangoFacturacion.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

db::Sesion& ses() {
    return db::sesion();
}

const QString kTitulo = QStringLiteral("EMISION DE FACTURAS");
// Names this option in the session, in the document context and in the Emision; the three must
// agree, so they all take it from here.
const QString kOpcion = QStringLiteral("PEMIFAC3");

QString mensajeBloqueado(const QString& motivo) {
    return QStringLiteral("ESTE CLIENTE ESTA BLOQUEADO ") + motivo +
           QStringLiteral(" NO SE PUEDE FACTURAR");
}

// The candidate grid's columns; the sort keys count them from 1 (the tick is the 7th).
constexpr int kColumnaMarca = 7;
// The amount among the CabAux fields as the source gives them.
constexpr int kCampoBruto = 17;

// Runs the writes of one invoice in one transaction; false (the run stops) when the user gave
// up after a database error or the invoice was refused (the refusal is shown).
bool unaFactura(Emision& em, const std::function<void()>& cuerpo) {
    // Both ways of failing, a false from ejecuta and a refusal thrown by the body, end below in
    // the same state: detenida set and false returned.
    try {
        if (engine::Contabilizacion::ejecuta(cuerpo)) return true;
    } catch (const engine::Rechazo& r) {
        engine::Mensaje(r.texto(), engine::Estilo::Exclamacion);
    }
    em.detenida = true;
    return false;
}

// One ticked note into its invoice, inside the invoice's transaction.
void emiteAlbaran(Emision& em, const engine::CabeceraDocumento& nota, const QString& modo) {
    // A shared recordset: each search moves its current row, which matters for the second search
    // further down.
    dao::Recordset& emi = engine::tabla(ses().rsEmiFac, "EmiFac");
    // No row for this note means it has not been emitted yet. It gets its number first and its
    // EmiFac row afterwards.
    if (!engine::buscaIgual(emi, "EmiCodKey", {QStringLiteral("C"), QStringLiteral("A"),
                                               nota.CabSer, nota.CabPer, nota.CabNum})) {
        AsignaNumeroFactura(em, nota, modo);
        AgregaEmiFac(em, nota);
        return;
    }
    // Emitted before and not posted: the note keeps its number, and in the grouping modes
    // its whole invoice is dated again.
    const QString estado = engine::texto(emi, "EmiEst");
    // Any other state leaves the note exactly as it is, and the run goes on with the next one.
    if (estado != QLatin1String("E") && estado != QLatin1String("F")) return;
    // Id and number are read before ActualizaFechaFactura, because the current row cannot be
    // relied on after that call; the row is found again by its id before it is edited.
    const qint64 id = emi["IdEmi"].value().toLongLong();
    const QString numero = engine::texto(emi, "EmiFac");
    ActualizaFechaFactura(em, modo, numero);
    if (!engine::buscaIgual(emi, "IdEmiKey", {id})) return;
    emi.edit();
    // A row in "F" goes back to "E", the state the print step looks for, so the invoice is printed
    // again under its old number.
    emi.setValue(QStringLiteral("EmiEst"), QStringLiteral("E"));
    emi.setValue(QStringLiteral("EmiFec"), em.fechaFactura);
    emi.setValue(QStringLiteral("EmiPag"), nota.CabPag);
    emi.update();
    // Leaves em naming the invoice this note belongs to before the next note is handled.
    em.numeroFacturaEnCurso = numero;
}

// Counts the history lines filed under the five key values of the note. A COUNT query gives one
// row even when nothing matches, so the result is read without an end-of-file test.
bool tieneLineas(const engine::CabeceraDocumento& nota) {
    dao::Recordset lineas = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT COUNT(*) AS n FROM Histo WHERE HisTip = ? AND HisDef = ? AND "
                       "HisSer = ? AND HisPer = ? AND HisDoc2 = ?"),
        {nota.CabTip, nota.CabDef, nota.CabSer, nota.CabPer, nota.CabNum},
        dao::RecordsetType::Snapshot);
    return lineas["n"].toInt() > 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The customer run

bool EmiteFacturasCliente(Emision& em) {
    // Works in stages: collect the ticks, check the customer, drop notes without lines, number the
    // invoices, prepare the print rows. It returns true when there is something to print; on
    // false, em.detenida tells a stopped run from one that had nothing to do or was turned down.
    db::Sesion& s = ses();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = em.serie;
    s.TipoTercero = QStringLiteral("C");
    // The results of an earlier run are cleared, since filasMostradas decides the return value at
    // the end.
    em.detenida = false;
    em.filasMostradas.clear();
    // The range is closed on one customer, so code that reads both ends sees just him.
    em.cliente2 = em.cliente1;
    dao::Database& base = engine::baseEmpresa();

    // The ticked notes, in list order; the unticked rows go.
    QStringList albaranes;
    if (!unaFactura(em, [&] {
            // The list starts empty each time the body is executed, so a repeated execution cannot
            // list a note twice.
            albaranes.clear();
            // Once the unticked rows are deleted, whatever the query below finds for the user is
            // ticked.
            base.execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ? AND AuxMar = 0"),
                         {em.usuario});
            dao::Recordset aux = base.openRecordset(
                QStringLiteral("SELECT AuxNum FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux"),
                {em.usuario}, dao::RecordsetType::Snapshot);
            for (; !aux.eof(); aux.moveNext()) albaranes << engine::texto(aux, "AuxNum");
        }))
        return false;
    // Nothing ticked is not an error: the run ends without a message and detenida stays false.
    if (albaranes.isEmpty()) return false;

    // The customer is read again here, because another user may have deleted or blocked him since
    // the window accepted him.
    dao::Recordset& cli = engine::tabla(s.rsClientes, "Clientes");
    if (!engine::buscaIgual(cli, "CliCodKey", {em.cliente1})) {
        vb::MsgBox(QStringLiteral("Cliente suprimido por otro usuario"), vb::vbExclamation);
        return false;
    }
    if (engine::marca(cli, "CliBlo")) {
        vb::MsgBox(mensajeBloqueado(engine::texto(cli, "CliBloObs")), vb::vbCritical);
        return false;
    }
    // The grouping comes from the customer's record and not from the window. A stored " a "
    // becomes "A", and an empty field means one invoice per note.
    QString modo = engine::texto(cli, "CliFac").trimmed().toUpper();
    if (modo.isEmpty()) modo = QString::fromLatin1(kModoFacturaAlbaran);
    em.modo = modo;
    const bool porAlbaran = modo == QLatin1String(kModoFacturaAlbaran);

    // The notes still on file; those without lines are removed.
    QList<engine::CabeceraDocumento> notas;
    for (const QString& numero : albaranes) {
        dao::Recordset& cab = engine::tabla(s.rsCabece, "Cabece");
        // A note deleted since the list was made is skipped without a message.
        if (!engine::buscaIgual(cab, "CabCodNumKey", {QStringLiteral("C"), QStringLiteral("A"),
                                                      em.serie, em.cliente1, numero}))
            continue;
        // A copy of the header, because cab moves to another record with the next search while the
        // copy waits in notas.
        const engine::CabeceraDocumento nota = engine::CabeceraDocumento::desdeCabece(cab);
        if (tieneLineas(nota)) {
            notas << nota;
            continue;
        }
        // Each removal has its own transaction and finds the header again by id, so a note that
        // has already gone does no harm.
        if (!unaFactura(em, [&] {
                if (engine::buscaIgual(cab, "IdCabKey", {nota.IdCab})) cab.remove();
            }))
            return false;
    }

    // One invoice per note in mode F, else one for all of them: each in one transaction.
    int hecho = 0;
    // Takes the notes in blocks from i up to fin. Three notes in mode F give the blocks 0-1, 1-2
    // and 2-3, so three transactions; in another mode fin is 3 at once and one transaction covers
    // them all. With no notes the loop does not run.
    for (int i = 0; i < notas.size();) {
        const int fin = porAlbaran ? i + 1 : int(notas.size());
        // A failure stops the run here, but the invoices of earlier blocks were finished in their
        // own transactions and remain.
        if (!unaFactura(em, [&] {
                for (int k = i; k < fin; ++k) emiteAlbaran(em, notas[k], modo);
            }))
            return false;
        hecho = fin;
        // Progress counts notes and not invoices: three grouped notes jump straight to 3 of 3.
        if (em.progreso) em.progreso(hecho, int(notas.size()));
        i = fin;
    }

    // The print rows of the customer's invoices now in "E" of the series.
    if (!PreparaImpresionEmision(em)) return false;
    return !em.filasMostradas.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// The window

FEmiFac3::FEmiFac3(QWidget* parent) : FormBase(QStringLiteral("FEmiFac3"), parent) {
    setCaption(QStringLiteral("Facturación de Clientes"));
    setVentanaTwips({9900, 11505, 1700, 1900});
    // The controls must be built first: enlaza() uses m_rango and attaches its handlers to
    // controls by name.
    construye();
    enlaza();
}

FEmiFac3::~FEmiFac3() = default;

void FEmiFac3::construye() {
    auto* tb = BarraFacturas(
        {"-", "Docum", "Orden1", "Orden2", "Calcula", "-", "", "-", "Buscar", "-", "Salir"});

    // The frames placed below belong to this object, so it comes before the layouts.
    m_rango = new RangoFacturacion(this, kCamposFEmiFac3);

    auto* pdf = m_rango->marcoExportacion();

    // The candidate list below takes the height the models do not need.
    if (auto* modelos = m_rango->marcoModelo()->findChild<QWidget*>(QStringLiteral("File1")))
        modelos->setMaximumHeight(forms::twipsAPixeles(1500));
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(m_rango->marcoModelo(), 1);
    derecha->addWidget(pdf);
    derecha->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 0,
                       Qt::AlignRight);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(m_rango->marcoRangos(), 3);
    arriba->addLayout(derecha, 2);

    m_rejilla = RejillaLista(QStringLiteral("TDBGrid1"),
                             {{"IdAux", nullptr, 0},
                              {"AuxPer", "Cliente", 90},
                              {"AuxNum", "Albarán", 70},
                              {"AuxFec", "Fecha", 70},
                              {"AuxEst", "Estado", 90},
                              {"AuxFac", "Factura", 70},
                              {"AuxBru", "Importe", 100},
                              {"AuxMar", "OK", 40}},
                             kCampoBruto);
    // The columns are taken as a copy, changed and set again. Indexes 3 and 4 are AuxFec and
    // AuxEst in the list above and must follow any change in its order.
    QList<forms::ColumnaRejilla> cols = m_rejilla->columnas();
    cols[3].formato = QStringLiteral("dd/mm/yy");
    cols[4].valores = {{"A", "ALBARAN"}, {"F", "FACTURA"}};
    m_rejilla->setColumnas(cols);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(tb);
    auto* margen = new QVBoxLayout;
    margen->setContentsMargins(9, 6, 9, 9);
    margen->addLayout(arriba);
    margen->addWidget(m_rejilla, 1);
    v->addLayout(margen, 1);
}

// Ties the steps of the window together: customer, series and date each start the next stage when
// confirmed or left, and going back to the customer or the series empties the list that depended
// on them.
void FEmiFac3::enlaza() {
    onGotFocus(QStringLiteral("Cliente1"), [this] { clienteEntra(); });
    onKeyPress(QStringLiteral("Cliente1"), [this](forms::Evento& e) {
        // Enter and '?' do the same here: both confirm the typed customer. Other keys go on into
        // the box.
        if (!e.esEnter() && !e.esCaracter('?')) return;
        e.descartar();
        e.detener();
        clienteIntro();
    });
    onGotFocus(QStringLiteral("SeriePan"), [this] { vaciaLista(); });
    m_rango->setAlConfirmarSerie([this] { serieIntro(); });
    onLostFocus(QStringLiteral("FechaFactu"), [this] { listaCandidatos(); });

    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        // Escape is consumed in the grid, so it leads back to the customer and does not reach the
        // window, where it would close it.
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        salirDeRejilla();
    });
    onRowColChange(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        // Keeps the CabAux recordset on the row shown as current. A move between columns of the
        // same row is ignored, and so is a negative row, which stands for no row.
        if (e.fila >= 0 && e.fila != e.valorAnterior.toInt())
            MovAuxActual(m_rejilla->valor(e.fila, QStringLiteral("IdAux")).toLongLong());
    });
    // A tick is stored only on a row that is still there.
    onBeforeColUpdate(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) {
        // The row is located again just before the edit; when that fails, the change is cancelled
        // and the tick is not written.
        if (e.fila < 0 || !MovAuxActual(m_rejilla->valor(e.fila, QStringLiteral("IdAux")).toLongLong()))
            e.cancelar = true;
    });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    // "Docum" needs this window's own boxes and is handled here; the other buttons go to the
    // common handler, which receives ordena() for the sort buttons.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.valor.toString() == QLatin1String("Docum"))
            documentos();
        else
            BotonBarraComun(this, e.valor.toString(), [this](bool asc) { ordena(asc); });
    });
}

void FEmiFac3::formLoad() {
    db::Sesion& s = ses();
    // This window numbers invoices like the issue window: it takes its place in the process
    // registry, so that the processes that must not run beside an invoicing run are kept out.
    s.ProgramaActivo = kOpcion;
    s.ProcesoActual = kTitulo;
    m_registrada = shell::ControlProcesoRed();
    if (!m_registrada) {
        setEnabled(false);
        // When the registry refuses, unloading waits for the next turn of the event loop, so the
        // window does not close itself while it is still loading. The return skips the rest of the
        // load.
        QTimer::singleShot(0, this, [this] { descargar(); });
        return;
    }
    setTituloProceso(kTitulo);
    s.ProgramaActivo = kOpcion;

    m_rango->cargaExportacion();
    // The format depends on the session, so it is set at load; an empty one falls back to two
    // decimals.
    if (forms::ColumnaRejilla* importe = m_rejilla->columna(QStringLiteral("AuxBru")))
        importe->formato = s.FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00") : s.FormatoImporte;
    // The notes' pick list may not be there: its button is then of no use.
    control<forms::BarraHerramientas>(QStringLiteral("Toolbar1"))
        ->setHabilitado(QStringLiteral("Docum"), forms::existeFormulario(QStringLiteral("FQryAlb")));
    m_rango->cargaDefectos();
    // The customer box gets the focus at opening: it takes the customer handed over.
    foco(QStringLiteral("Cliente1"));
    // Called directly as well, so the customer handed over is taken even if no focus event
    // arrives. A second call finds ClientePasado empty and just clears the list again.
    clienteEntra();
}

void FEmiFac3::formUnload(bool&) {
    // The lock goes before the table is closed, because it was made on that open recordset.
    liberaCliente();
    m_cliente.close();
    ses().EnRejilla = false;
    ses().ProgramaActivo.clear();
}

void FEmiFac3::formKeyDown(forms::Evento& e) {
    // Esc in a field closes the window; in the grid it goes back to the customer.
    if (e.tecla != Qt::Key_Escape || enRejilla()) return;
    e.descartar();
    e.detener();
    descargar();
}

// ---- the customer's row ---------------------------------------------------------------------

bool FEmiFac3::clienteBloqueado() const {
    // The lock object exists exactly while the row is held, so no separate flag has to be kept in
    // step.
    return m_bloqueo != nullptr;
}

// Finds the customer and holds his row in edit. A false return with existe still true means the
// user gave up after an error; existe is false when the code was not found.
bool FEmiFac3::bloqueaCliente(const QString& codigo, bool& existe) {
    // The previous row is released first, so the window holds at most one customer.
    liberaCliente();
    existe = true;
    for (;;) {
        try {
            // The table is opened on first use and kept for later customers. The index has to be
            // set before seek, which searches through it.
            if (!m_cliente.isOpen()) {
                m_cliente = engine::baseEmpresa().openTable(QStringLiteral("Clientes"));
                m_cliente.setIndex(QStringLiteral("CliCodKey"));
            }
            m_cliente.seek(dao::SeekOp::Equal, {codigo});
            if (m_cliente.noMatch()) {
                existe = false;
                return false;
            }
            // The assignment happens after the constructor has succeeded, so an error thrown by it
            // leaves m_bloqueo empty.
            m_bloqueo = std::make_unique<engine::EdicionBloqueada>(m_cliente);
            return true;
        } catch (const dao::DaoError& e) {
            // A row held elsewhere shows the lock message and is tried again after it is accepted.
            // Other errors let the user choose between retrying and cancelling.
            if (e.number() == dao::err::RowLocked) {
                vb::MsgBox(QString::fromUtf8(engine::kMensajeBloqueo));
                continue;
            }
            const int r = vb::MsgBox(QStringLiteral("Número de error: ") + QString::number(e.number()) +
                                         QLatin1Char('\r') + e.description(),
                                     vb::vbRetryCancel);
            if (r != vb::vbRetry) return false;
        }
    }
}

void FEmiFac3::liberaCliente() {
    m_bloqueo.reset();
}

// Checks through the session's own Clientes recordset, apart from m_cliente, so the search does
// not move the row being held. A missing customer and a blocked one each show their message and
// return false.
bool FEmiFac3::clienteUtilizable(const QString& codigo, QString* nombre) {
    dao::Recordset& cli = engine::tabla(ses().rsClientes, "Clientes");
    if (codigo.isEmpty() || !engine::buscaIgual(cli, "CliCodKey", {codigo})) {
        vb::MsgBox(QStringLiteral("Cliente suprimido por otro usuario"), vb::vbExclamation);
        return false;
    }
    if (engine::marca(cli, "CliBlo")) {
        vb::MsgBox(mensajeBloqueado(engine::texto(cli, "CliBloObs")), vb::vbCritical);
        return false;
    }
    if (nombre) *nombre = engine::texto(cli, "CliNom");
    // The box takes the code as it is stored, which may differ from what was typed.
    setTexto(QStringLiteral("Cliente1"), engine::texto(cli, "CliCod"));
    return true;
}

// ---- fields ---------------------------------------------------------------------------------

void FEmiFac3::clienteEntra() {
    db::Sesion& s = ses();
    if (!s.ClientePasado.isEmpty()) {
        setTexto(QStringLiteral("Cliente1"), s.ClientePasado);
        // The code handed over is used once. It is cleared before the focus call, which can
        // trigger this same method again and would otherwise set it a second time.
        s.ClientePasado.clear();
        foco(QStringLiteral("Cliente1"));
    }
    vaciaLista();
}

// Validates the customer, shows his name and makes sure his row is held. With siempre the lock is
// taken afresh, as a new code may have been typed; without it, a lock already held is kept.
bool FEmiFac3::confirmaCliente(bool siempre) {
    const QString codigo = texto(QStringLiteral("Cliente1")).trimmed().toUpper();
    QString nombre;
    bool existe = true;
    bool bien = clienteUtilizable(codigo, &nombre);
    if (bien) {
        setTexto(QStringLiteral("NomCli1"), nombre);
        bien = (!siempre && clienteBloqueado()) || bloqueaCliente(codigo, existe);
        // Covers a customer deleted between the check and the lock; clienteUtilizable() has
        // already reported the other cases.
        if (!existe)
            vb::MsgBox(QStringLiteral("Cliente suprimido por otro usuario"), vb::vbExclamation);
    }
    if (!bien) foco(QStringLiteral("Cliente1"));
    return bien;
}

void FEmiFac3::clienteIntro() {
    if (confirmaCliente(true)) foco(QStringLiteral("SeriePan"));
}

// Runs on the Enter of the series. Series and customer are both verified before the session is
// changed, so a refusal leaves the document context as it was.
void FEmiFac3::serieIntro() {
    db::Sesion& s = ses();
    const QString serie = m_rango->serie();
    dao::Recordset& series = engine::tabla(s.rsSeries, "Series");
    if (!engine::buscaIgual(series, "SerCodKey", {serie})) {
        vb::MsgBox(QStringLiteral("Registro de series ha sido suprimido por otro usuario"),
                   vb::vbExclamation);
        return;
    }
    // The customer read again; his row must be this window's (taken again when given up).
    if (!confirmaCliente(false)) return;
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    s.ProgramaActivo = kOpcion;
    const QString cliente = texto(QStringLiteral("Cliente1"));
    // The same code goes in at both ends, which limits the proposal to this customer. The focus
    // moves to the first note number whether or not a range was proposed.
    m_rango->proponeRango(cliente, cliente);
    foco(QStringLiteral("Docum1"));
}

// ---- the candidate list ---------------------------------------------------------------------

void FEmiFac3::muestraCandidatos(const QString& orden) {
    // orden is a CabAux field name, optionally followed by a direction. Every listing goes through
    // this source, so the filter by user holds for each of them.
    m_rejilla->setFuente(forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("CabAux"),
                                                 QStringLiteral("AuxUsu = ?"),
                                                 {ses().UsuarioActual}, orden));
}

// Deletes the user's candidates, ticks included, and shows the grid again. A database error is
// reported and not passed on, so callers continue in either case.
void FEmiFac3::vaciaLista() {
    try {
        engine::baseEmpresa().execute(QStringLiteral("DELETE FROM CabAux WHERE AuxUsu = ?"),
                                      {ses().UsuarioActual});
    } catch (const dao::DaoError& e) {
        shell::MuestraErroresRegistro(e);
    }
    muestraCandidatos(QStringLiteral("IdAux"));
}

void FEmiFac3::listaCandidatos() {
    // Only a move of the user's own out of the date, not the window losing the focus.
    if (m_listando || !isVisible() || !isEnabled() || !isActiveWindow()) return;
    if (!control(QStringLiteral("FechaFactu"))->isEnabled()) return;
    // An unfinished or wrong date is left without a message, so the user can go back to other
    // boxes; the complaint below is for missing data behind a valid date.
    if (!shell::LeeFecha(texto(QStringLiteral("FechaFactu"))).isValid()) return;
    if (texto(QStringLiteral("Cliente1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty() || m_rango->modelo().isEmpty()) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(RangoFacturacion::kFaltanDatos), vb::vbExclamation);
        return;
    }
    // Preparing the list moves the focus to the grid and disables the ranges, which can raise the
    // lost-focus event again; the flag makes that second call return at once.
    m_listando = true;
    PreparaListaAlbaranes();
    m_listando = false;
}

bool FEmiFac3::PreparaListaAlbaranes() {
    db::Sesion& s = ses();
    s.TipoTercero = QStringLiteral("C");
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = m_rango->serie();
    // Taken after the session fields above are set; the option and the invoice date are then added
    // to it by hand.
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    ctx.programa = kOpcion;
    ctx.fechaFactura = m_rango->fecha(QStringLiteral("FechaFactu"));
    const QString cliente = texto(QStringLiteral("Cliente1")).trimmed();
    // The grid is detached while the candidates are rebuilt, so it does not read rows that are
    // being replaced.
    m_rejilla->setFuente(nullptr);
    engine::PreparaEmision(ctx, cliente, cliente, m_rango->numero(QStringLiteral("Docum1")),
                           m_rango->numero(QStringLiteral("Docum2")),
                           m_rango->fecha(QStringLiteral("Fecha1")),
                           m_rango->fecha(QStringLiteral("Fecha2")));
    muestraCandidatos(QStringLiteral("IdAux"));
    m_rejilla->setEnabled(true);
    s.EnRejilla = true;
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setFocus();
    // The ranges are frozen while the user ticks, so the list keeps matching them. Leaving the
    // grid with Escape or finishing the print opens them again.
    m_rango->marcoRangos()->setEnabled(false);
    return false;
}

// Abandons the selection: the candidates and their ticks are deleted. The ranges are enabled
// before the focus call, since a disabled control cannot take the focus.
void FEmiFac3::salirDeRejilla() {
    ses().EnRejilla = false;
    vaciaLista();
    m_rango->marcoRangos()->setEnabled(true);
    habilita(QStringLiteral("Cliente1"), true);
    foco(QStringLiteral("Cliente1"));
}

bool FEmiFac3::MovAuxActual(qint64 id) {
    // Moves the shared CabAux recordset to the row with this id, passing the user field for the
    // check. The tick handler relies on the result to accept or cancel the edit.
    return FilaDelUsuario(engine::tabla(ses().rsCabAux, "CabAux"), "IdCabKey", "AuxUsu", id);
}

void FEmiFac3::ordena(bool ascendente) {
    // Column 0 is IdAux and is left out, as is a negative index for no column. On column 6 a
    // descending sort passes "AuxBru DESC".
    const int c = m_rejilla->columnaActual();
    if (c < 1 || c > kColumnaMarca) return;
    muestraCandidatos(m_rejilla->columnas()[c].campo +
                      (ascendente ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    // The new source may reset the current column; it is put back so that the next sort acts on
    // the same one.
    m_rejilla->setColumnaActual(c);
}

// ---- the run and its print ------------------------------------------------------------------

void FEmiFac3::imprime() {
    // Builds the run's data from the boxes. The mode and the second customer are not filled in
    // here, because EmiteFacturasCliente sets both.
    db::Sesion& s = ses();
    Emision em;
    em.programa = kOpcion;
    em.usuario = s.UsuarioActual;
    em.serie = m_rango->serie();
    em.cliente1 = texto(QStringLiteral("Cliente1")).trimmed();
    em.numero1 = m_rango->numero(QStringLiteral("Docum1"));
    em.numero2 = m_rango->numero(QStringLiteral("Docum2"));
    em.fecha1 = m_rango->fecha(QStringLiteral("Fecha1"));
    em.fecha2 = m_rango->fecha(QStringLiteral("Fecha2"));
    em.fechaFactura = m_rango->fecha(QStringLiteral("FechaFactu"));
    s.ProgramaActivo = kOpcion;

    m_rejilla->refresca();
    const bool hay = m_rango->ejecutaEmision(em, [&em] { return EmiteFacturasCliente(em); });
    // Copied after the run, so that it includes the results the run wrote into em.
    m_emision = em;
    if (hay) ImprimeFacturasCliente();
    // The run ends in the customer box, which starts the next customer with an empty list.
    if (control(QStringLiteral("Cliente1"))->isEnabled()) {
        foco(QStringLiteral("Cliente1"));
        clienteEntra();
    }
}

void FEmiFac3::ImprimeFacturasCliente() {
    db::Sesion& s = ses();
    s.SerieDocumento = m_emision.serie;
    m_rptLis1 = m_rango->peticionFacturas(m_emision.serie, m_emision.cliente1, m_emision.cliente1);
    // The viewer reads the rows itself: the tables stay open and the user's process
    // registrations stay as they are.
    setEnabled(false);
    // The viewer reads the request through this pointer, which is why it is a member and not a
    // local.
    reports::InformeActual = &m_rptLis1;
    reports::CRXI::muestra(true);
    // The run is closed after the viewer returns and before the customer is released, so his row
    // stays held until the invoices are settled.
    CierraEmisionFacturas(m_emision, marcado(QStringLiteral("ExportaPDF")), m_rango->modelo());
    liberaCliente();
    m_rango->marcoRangos()->setEnabled(true);
    habilita(QStringLiteral("Cliente1"), true);
    setEnabled(true);
    setTexto(QStringLiteral("Docum1"), QString());
    setTexto(QStringLiteral("Docum2"), QString());
    // The window and the ranges are enabled by now; the test avoids sending the focus to a series
    // box that is disabled for another reason.
    if (control(QStringLiteral("SeriePan"))->isEnabled()) foco(QStringLiteral("SeriePan"));
}

// Opens the note list for the customer and series in the boxes. It needs both a customer that
// CargaCabPan accepts and the list's form in the registry.
void FEmiFac3::documentos() {
    db::Sesion& s = ses();
    const QString cliente = texto(QStringLiteral("Cliente1")).trimmed();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = m_rango->serie();
    s.PersonaDocumento = cliente;
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    if (!engine::CargaCabPan(ctx, cliente) || !forms::existeFormulario(QStringLiteral("FQryAlb")))
        return;
    // Emptied before the list opens, so a code found afterwards can only come from this visit.
    s.CodigoElegido.clear();
    forms::abreFormulario(QStringLiteral("FQryAlb"), true);
    if (s.CodigoElegido.isEmpty()) return;
    setTexto(QStringLiteral("Cliente1"), s.PersonaDocumento);
    setTexto(QStringLiteral("SeriePan"), s.SerieDocumento);
    // Goes through the same steps as a typed customer: he is checked, his row is locked and the
    // focus moves to the series.
    clienteIntro();
}

// Makes the window available by name; a new one is created each time the registry calls the
// function.
void registraFacturacionCliente() {
    forms::registraFormulario(QStringLiteral("FEmiFac3"), [] { return new FEmiFac3; });
}

} // namespace sales
