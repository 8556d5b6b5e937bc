/*
 * Drives an invoicing run from two windows: one collects the ranges, dates and mode, and the other
 * lists the CabAux rows to be ticked. Confirming the series takes a row lock and proposes the note
 * range. Printing then copies the boxes into an Emision, lets RangoFacturacion execute the run,
 * shows the result in the viewer and closes the run. In selection mode the run gets a callback
 * that opens the second window over the first. Both windows share the db::Sesion object, so its
 * fields are set before the calls and forms that follow.
 */
#include "sales/FEmiFac.h"

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Impresion.h"
#include "platform/db/Database.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "sales/CajasVentas.h"
#include "sales/RangoFacturacion.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sales {

namespace {

db::Sesion& ses() { return db::sesion(); }

QString n(const char* s) { return QString::fromLatin1(s); }

// Parallel to kLetras: the same index joins an option button to its mode letter, so both lists and
// the captions in the constructor must keep one order.
const char* const kOpciones[] = {"Option1", "Option2", "Option3", "Option4"};
const char* const kLetras[] = {kModoFacturaAlbaran, kModoAgrupados, kModoResumidos,
                               kModoSeleccion};

}  // namespace

FEmiFac::FEmiFac() : forms::FormBase(QStringLiteral("FEmiFac"))
{
    setCaption(QStringLiteral("Emisión de Facturas"));
    setVentanaTwips({8745, 10620, 1400, 1200}, {9900, 11580, 1700, 1900});
    setTituloProceso(QStringLiteral("EMISION DE FACTURAS"));

    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Docum"), QStringLiteral("Consultar Documentos"));
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaSeparador();
    barra->agregaHueco();
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));

    // Created before the layouts, because the range, model and export frames placed below are all
    // obtained from it.
    m_rango = new RangoFacturacion(this, kCamposFEmiFac);
    m_rango->setAlConfirmarSerie([this] { pasoSerie(); });

    auto* tipo = forms::frame(QStringLiteral("Frame3"), QStringLiteral("Tipo de Facturación a Imprimir "));
    auto* vt = new QVBoxLayout(tipo);
    const char* captions[] = {"&Factura / Albarán", "&Albaranes Agrupados", "Albaranes &Resumidos",
                              "&Selección de Albaranes"};
    // The first option starts checked, so modo() gives kModoFacturaAlbaran until the user picks
    // another.
    for (int i = 0; i < 4; ++i) {
        auto* opcion = forms::optionButton(n(kOpciones[i]), QString::fromUtf8(captions[i]));
        opcion->setChecked(i == 0);
        vt->addWidget(opcion);
    }

    auto* pago = forms::frame(QStringLiteral("Frame4"), QStringLiteral("Cambio Forma de Pago "));
    auto* hp = new QHBoxLayout(pago);
    hp->addWidget(new QLabel(QStringLiteral("Código de Pago")));
    auto* pagoNew = forms::textBox(QStringLiteral("PagoNew"), 6);
    AjustaAnchoCaja(pagoNew, 7);
    hp->addWidget(pagoNew);
    hp->addWidget(forms::pictureButton(QStringLiteral("BuscaPag"),
                                       QStringLiteral("Acceso a Formas de Pago"),
                                       forms::iconoPara(QStringLiteral("Buscar"))));
    hp->addStretch(1);

    auto* pdf = m_rango->marcoExportacion();

    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(m_rango->marcoRangos());
    auto* opciones = new QHBoxLayout;
    opciones->addWidget(tipo);
    auto* derechaOpc = new QVBoxLayout;
    derechaOpc->addWidget(pago);
    derechaOpc->addWidget(pdf);
    opciones->addLayout(derechaOpc, 1);
    izquierda->addLayout(opciones);
    izquierda->addStretch(1);

    auto* derecha = new QVBoxLayout;
    derecha->addWidget(m_rango->marcoModelo(), 1);
    derecha->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 0,
                       Qt::AlignRight);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 3);
    cuerpo->addLayout(derecha, 2);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(barra);
    auto* margen = new QVBoxLayout;
    margen->setContentsMargins(9, 6, 9, 9);
    margen->addLayout(cuerpo, 1);
    v->addLayout(margen, 1);

    // Returning to the customers gives the lock up: the ranges may change.
    onGotFocus(QStringLiteral("Cliente1"), [this] { m_bloqueo.libera(); });
    // Handlers are tied to controls by name, so a control renamed above must be renamed here too.
    onKeyPress(QStringLiteral("PagoNew"), [this](forms::Evento& e) { pagoIntro(e); });
    onClick(QStringLiteral("BuscaPag"), [this] {
        forms::abreFormulario(QStringLiteral("FPagos"), true);
        foco(QStringLiteral("PagoNew"));
    });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) { botonBarra(e.valor.toString()); });
}

// Tests the first three buttons and falls back to selection. With Option3 marked, the loop stops
// at i = 2 and returns kModoResumidos; with Option4, or no button marked, it returns
// kModoSeleccion.
QString FEmiFac::modo() const
{
    for (int i = 0; i < 3; ++i)
        if (marcado(n(kOpciones[i])))
            return n(kLetras[i]);
    return n(kModoSeleccion);
}

bool FEmiFac::bloqueado() const
{
    return m_bloqueo.retenida();
}

// Starts with no payment form, then loads the defaults of the ranges before giving the focus to
// the first customer.
void FEmiFac::formLoad()
{
    m_bloqueoPorSerie = false;
    m_rango->cargaExportacion();
    setTexto(QStringLiteral("PagoNew"), QString());
    m_rango->cargaDefectos();
    foco(QStringLiteral("Cliente1"));
}

// Gives up the lock holder however the window is closed, so a series or customer row does not stay
// held after it.
void FEmiFac::formUnload(bool&)
{
    m_bloqueo.cierra();
    ses().ProgramaActivo.clear();
}

void FEmiFac::formKeyDown(forms::Evento& e)
{
    if (e.tecla != Qt::Key_Escape)
        return;
    // The key is consumed before unloading, so nothing else acts on it while the window goes away.
    e.descartar();
    e.detener();
    descargar();
}

// Runs when the series is confirmed. It locks one row, fills the session with the document context
// and asks for a proposed range; without the lock it stops before any of that, and the focus does
// not move on.
void FEmiFac::pasoSerie()
{
    muestra(QStringLiteral("Espera"), false);
    const QString serie = m_rango->serie();
    const QString c1 = texto(QStringLiteral("Cliente1"));
    const QString c2 = texto(QStringLiteral("Cliente2"));
    // The two customer codes decide what to lock. Customers 100 to 200 hold the row of the series;
    // 100 to 100 hold the row of customer 100, which leaves the series free for other customers.
    m_bloqueoPorSerie = !engine::mismoCodigo(c1, c2);
    using Toma = FilaRetenida::Toma;
    const Toma toma = m_bloqueoPorSerie
        ? m_bloqueo.toma(QStringLiteral("Series"), QStringLiteral("SerCodKey"), serie)
        : m_bloqueo.toma(QStringLiteral("Clientes"), QStringLiteral("CliCodKey"), c1);
    if (toma == Toma::NoExiste)
        vb::MsgBox(m_bloqueoPorSerie
                       ? QStringLiteral("No Existe la SERIE")
                       : QStringLiteral("Registro de clientes ha sido suprimido por otro usuario"),
                   vb::vbExclamation);
    // Outcomes other than Tomada also end here; the message above is shown just for a row that
    // does not exist.
    if (toma != Toma::Tomada)
        return;
    db::Sesion& s = ses();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    s.ProgramaActivo = QStringLiteral("PFACTU");
    QDate f1, f2;
    // The dates are kept when a range was proposed; otherwise the members hold their earlier
    // values.
    if (m_rango->proponeRango(c1, c2, &f1, &f2)) {
        m_fechaDesdeEmision = f1;
        m_fechaHastaEmision = f2;
    }
    // The Enter that confirmed the series moves on to the note range, as in every other box.
    siguienteCampo();
}

// ---- the run -------------------------------------------------------------------------------

void FEmiFac::imprime()
{
    if (!m_rango->compruebaDatos())
        return;
    db::Sesion& s = ses();
    Emision em;
    em.programa = QStringLiteral("PFACTU");
    em.usuario = s.UsuarioActual;
    em.serie = m_rango->serie();
    em.cliente1 = texto(QStringLiteral("Cliente1"));
    em.cliente2 = texto(QStringLiteral("Cliente2"));
    em.numero1 = m_rango->numero(QStringLiteral("Docum1"));
    em.numero2 = m_rango->numero(QStringLiteral("Docum2"));
    // The dates are checked in this order and the first invalid one gets the focus, so the three
    // reads of m_rango->fecha below work on valid dates.
    for (const char* c : {"Fecha1", "Fecha2", "FechaFactu"}) {
        if (!shell::ValidaFecha(texto(n(c)), buscaControl(n(c))).isValid()) {
            foco(n(c));
            return;
        }
    }
    em.fecha1 = m_rango->fecha(QStringLiteral("Fecha1"));
    em.fecha2 = m_rango->fecha(QStringLiteral("Fecha2"));
    m_fechaDesdeEmision = em.fecha1;
    m_fechaHastaEmision = em.fecha2;
    em.fechaFactura = m_rango->fecha(QStringLiteral("FechaFactu"));
    em.codigoImpresion1 = texto(QStringLiteral("CodImp1"));
    em.codigoImpresion2 = texto(QStringLiteral("CodImp2"));
    em.pagoNuevo = texto(QStringLiteral("PagoNew")).trimmed();
    em.modo = modo();
    // The session must name this program, series and third-party type before the run starts.
    s.ProgramaActivo = em.programa;
    s.SerieDocumento = em.serie;
    s.TipoTercero = QStringLiteral("C");

    // The run receives the selection window as a callback, so it can ask for the ticks in the
    // middle of its work without knowing this class.
    em.seleccion = [this] { muestraSeleccion(); };
    // em is captured by reference, so what the run writes into it is still there for the copy into
    // m_emision and for the print request.
    const bool seguir = m_rango->ejecutaEmision(em, [&em] {
        return em.modo == QLatin1String(kModoSeleccion) ? EmiteFacturasSeleccion(em)
                                                        : EmiteFacturasRango(em);
    });
    m_emision = em;
    // With nothing to print the lock is left as it is; it goes when the first customer box gets
    // the focus, on a later successful run or at unload.
    if (!seguir)
        return;

    // Kept in a member because InformeActual points to it while the viewer is open; a local would
    // also leave that pointer dangling after the return.
    m_rptLis1 = m_rango->peticionFacturas(em.serie, em.cliente1, em.cliente2);
    // The series is free once the invoices are numbered; one customer's row is held until the
    // run is closed. The tables and the user's process registrations stay as they are.
    if (m_bloqueoPorSerie)
        m_bloqueo.libera();
    // Disabled while the viewer is up, so the ranges cannot change before the run is closed with
    // the same data.
    setEnabled(false);
    reports::InformeActual = &m_rptLis1;
    reports::CRXI::muestra(true);
    CierraEmisionFacturas(m_emision, marcado(QStringLiteral("ExportaPDF")), m_rango->modelo());
    if (!m_bloqueoPorSerie)
        m_bloqueo.libera();
    setEnabled(true);
    // The note range belongs to the run just printed. It is emptied, and confirming the series
    // again proposes a new one.
    setTexto(QStringLiteral("Docum1"), QString());
    setTexto(QStringLiteral("Docum2"), QString());
    if (auto* serie = buscaControl(QStringLiteral("SeriePan")); serie && serie->isEnabled())
        foco(QStringLiteral("SeriePan"));
}

// Called back by the run. mostrarModal returns when the selection window closes, and the run then
// goes on with this window disabled again, as it was before.
void FEmiFac::muestraSeleccion()
{
    // The run keeps this window disabled; the selection over it must take the user's ticks.
    setEnabled(true);
    auto* seleccion = new FEmiFac2(this);
    seleccion->mostrarModal();
    setEnabled(false);
}

// Handles two keys in the payment box: '?' opens the lookup and Enter checks the code. Other keys
// pass through untouched.
void FEmiFac::pagoIntro(forms::Evento& e)
{
    if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        // Cleared first, so that a code left by an earlier lookup is not taken for a choice; if it
        // is still empty afterwards, the user chose nothing and the box keeps its text.
        ses().CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("PagCodKey"), texto(QStringLiteral("PagoNew")).trimmed(),
                              QString(), QStringLiteral("Pagos"), true);
        if (!ses().CodigoElegido.isEmpty())
            setTexto(QStringLiteral("PagoNew"), ses().CodigoElegido);
        foco(QStringLiteral("PagoNew"));
        return;
    }
    if (!e.esEnter())
        return;
    QString codigo = texto(QStringLiteral("PagoNew")).trimmed();
    setTexto(QStringLiteral("PagoNew"), codigo);
    // An empty box is valid, since the payment form is optional, and Enter goes on to its normal
    // effect.
    if (codigo.isEmpty())
        return;
    QString nombre;
    bool encontrado = false;
    reports::BuscaCodigoRango(codigo, nombre, encontrado, QStringLiteral("rsPag"));
    if (encontrado) {
        setTexto(QStringLiteral("PagoNew"), codigo);
        return;
    }
    // An unknown code is wiped and the Enter swallowed, so the user stays in the box instead of
    // moving on with a code that was not found.
    setTexto(QStringLiteral("PagoNew"), QString());
    e.descartar();
    e.detener();
    foco(QStringLiteral("PagoNew"));
}

// The toolbar sends the key of the pressed button. "Docum" opens the note list for the first
// customer and series and brings the chosen pair back into the boxes.
void FEmiFac::botonBarra(const QString& clave)
{
    db::Sesion& s = ses();
    if (clave == u"Salir") {
        descargar();
    } else if (clave == u"Calcula") {
        shell::Calculadora();
    } else if (clave == u"Buscar") {
        shell::ConsultaF6(this, controlActivo());
    } else if (clave == u"Docum") {
        if (!forms::existeFormulario(QStringLiteral("FQryAlb")))
            return;
        s.TipoDocumento = QStringLiteral("C");
        s.ClaseDocumento = QStringLiteral("A");
        s.PersonaDocumento = texto(QStringLiteral("Cliente1"));
        s.SerieDocumento = m_rango->serie();
        s.CodigoElegido.clear();
        // Built once the session holds the customer and series, then completed by CargaCabPan and
        // written back with aSesion() for the list to use.
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        if (!engine::CargaCabPan(ctx, s.PersonaDocumento))
            return;
        ctx.aSesion();
        forms::abreFormulario(QStringLiteral("FQryAlb"), true);
        // An empty code means no note was picked, and the boxes stay as they were.
        if (s.CodigoElegido.isEmpty())
            return;
        setTexto(QStringLiteral("Cliente1"), s.PersonaDocumento);
        setTexto(QStringLiteral("SeriePan"), s.SerieDocumento);
        // Ends on the series so that its Enter runs pasoSerie() for the new customer; the lock is
        // not taken here.
        foco(QStringLiteral("SeriePan"));
    }
}

// ---- FEmiFac2 ------------------------------------------------------------------------------

FEmiFac2::FEmiFac2(QWidget* dueno) : forms::FormBase(QStringLiteral("FEmiFac2"), dueno)
{
    setCaption(QStringLiteral("Selección de Albaranes para Facturar"));
    setVentanaTwips({4890, 9660, 1500, 1305}, {6180, 11130, 2900, 2000});
    m_rejilla = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    const QString formatoImporte =
        ses().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00") : ses().FormatoImporte;
    QList<forms::ColumnaRejilla> cols;
    // Appends a column, locked by default, and returns a reference to it. The reference holds
    // until the next append, which may move the list's storage; that is why importe is completed
    // before marca is added.
    const auto col = [&](const char* campo, const char* titulo) -> forms::ColumnaRejilla& {
        forms::ColumnaRejilla c;
        c.campo = n(campo);
        c.titulo = QString::fromUtf8(titulo);
        c.bloqueada = true;
        cols.append(c);
        return cols.last();
    };
    col("IdAux", "IdAux").oculta = true;
    col("AuxPer", "Cliente").ancho = 90;
    col("AuxNum", "Albarán").ancho = 70;
    col("AuxFec", "Fecha").formato = QStringLiteral("dd/mm/yy");
    // The stored letter is shown as a word: a row with "A" reads ALBARAN.
    col("AuxEst", "Estado").valores = {{"A", "ALBARAN"}, {"F", "FACTURA"}};
    col("AuxFac", "Factura").ancho = 70;
    auto& importe = col("AuxBru", "Importe");
    importe.formato = formatoImporte;
    importe.ancho = 100;
    auto& marca = col("AuxMar", "OK");
    marca.marca = true;
    // The tick is the one column the user can edit.
    marca.bloqueada = false;
    marca.ancho = 40;
    m_rejilla->setColumnas(cols);
    // Colours the row by the sign of its amount: -50 is red, while 0 and 50 are dark blue. A
    // missing value reads as 0 and is therefore blue.
    m_rejilla->setEstiloFila([](int, const QVariantList& v) {
        forms::EstiloCelda e;
        // Values come in the order of the table's fields: AuxBru is the 18th.
        e.texto = v.value(17).toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
    auto* salir = forms::pictureButton(QStringLiteral("cmnSalir"), QStringLiteral("Salir"),
                                       forms::iconoPara(QStringLiteral("Salir")));
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_rejilla, 1);
    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    pie->addWidget(salir);
    v->addLayout(pie);
    onClick(QStringLiteral("cmnSalir"), [this] { descargar(); });
    // Leaving the grid ends the selection: the ticks are already stored.
    onLostFocus(QStringLiteral("TDBGrid1"), [this] {
        // Closing also takes the focus from the grid; the test keeps a window already hidden from
        // being unloaded again.
        if (isVisible())
            descargar();
    });
}

// Shows the current user's rows of CabAux in IdAux order, so users working at the same time do not
// see each other's candidates.
void FEmiFac2::formLoad()
{
    db::Sesion& s = ses();
    auto fuente = forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("CabAux"),
                                          QStringLiteral("AuxUsu = ?"), {s.UsuarioActual},
                                          QStringLiteral("IdAux"));
    m_rejilla->setFuente(fuente);
    s.EnRejilla = true;
    m_rejilla->refrescaFinal();
    m_rejilla->setFocus();
}

// Escape closes like the button does; it does not undo the ticks.
void FEmiFac2::formKeyDown(forms::Evento& e)
{
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
    }
}

// The registry calls these functions when a form is opened by name. A selection window made this
// way has no owner, unlike the one muestraSeleccion() creates.
void registraEmision()
{
    forms::registraFormulario(QStringLiteral("FEmiFac"), [] { return new FEmiFac; });
    forms::registraFormulario(QStringLiteral("FEmiFac2"), [] { return new FEmiFac2; });
}

}  // namespace sales
