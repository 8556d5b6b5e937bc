/*
 * Lists the invoices of one customer in one series and lets the user reprint or cancel the row
 * picked. Control runs from the customer box to the series box, whose handler has the engine
 * prepare the invoices and binds the signed-on user's CabAux rows to the grid. Picking a row
 * stores its IdAux in m_idAux, with zero for none, and the reprint and the cancellation both start
 * from that id. Each of them has two stages: a first button opens a frame, and the OK button
 * inside it reads the row again and does the work. The session's document type, class and series
 * are set before a document context is taken from it.
 */
#include "sales/FSupFac.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "engine/Totales.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Listados.h"
#include "sales/AnulaFacturas.h"
#include "sales/CajasVentas.h"
#include "sales/FActFac.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

// Handed to CierraConEscape by formKeyDown. The grid is not in the list because its own key
// handler treats Escape as a step back to the customer.
const QStringList kCajas = {"Cliente1", "SeriePan"};

QString literal(const QString& v) {
    return report::formulaLiteral(v);
}

} // namespace

// Creates the controls first and wires them afterwards. The handlers find a control by the name
// given here, so a rename has to be made in both places.
FSupFac::FSupFac(QWidget* parent) : forms::DialogBase(QStringLiteral("FSupFac"), parent) {
    setCaption(QStringLiteral("Consulta / Supresión de Facturas"));
    setVentanaTwips({5595, 10950, 1305, 500}, {8055, 12195, 2500, 2000});
    setTituloProceso(QStringLiteral("SUPRESION DE FACTURAS"));

    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Docum"), QStringLiteral("Consultar Documentos"));
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaBoton(QStringLiteral("Listado"), QStringLiteral("Listado de Números Anulados"));
    barra->agregaSeparador();
    barra->agregaHueco();
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Cliente")), 0, 0);
    auto* cli = forms::textBox(QStringLiteral("Cliente1"), 10);
    AjustaAnchoCaja(cli, 10);
    cabecera->addWidget(cli, 0, 1);
    cabecera->addWidget(forms::pictureButton(QStringLiteral("BuscaCli"), QStringLiteral("Acceso a Clientes"),
                                             forms::iconoPara(QStringLiteral("Clientes"))),
                        0, 2);
    auto* nombre = forms::label(QStringLiteral("NomCli1"));
    nombre->setMinimumWidth(300);
    cabecera->addWidget(nombre, 0, 3);
    cabecera->addWidget(new QLabel(QStringLiteral("Serie")), 1, 0);
    auto* serie = forms::textBox(QStringLiteral("SeriePan"), 2);
    AjustaAnchoCaja(serie, 3);
    cabecera->addWidget(serie, 1, 1, Qt::AlignLeft);
    cabecera->setColumnStretch(3, 1);
    principal->addLayout(cabecera);

    auto* cuerpo = new QHBoxLayout;
    auto* izquierda = new QVBoxLayout;
    auto* g = new forms::Rejilla(QStringLiteral("dbgFactu"));
    // A session without an amount format gets one with grouped thousands and two decimals, so the
    // Neto column is not left without a format.
    const QString formatoImporte = db::sesion().FormatoImporte.isEmpty()
                                       ? QStringLiteral("#,##0.00")
                                       : db::sesion().FormatoImporte;
    // Titles are read as UTF-8 so that they may carry accents; field names are plain Latin-1
    // identifiers.
    const auto columna = [](const char* campo, const char* titulo, const QString& formato, int ancho) {
        forms::ColumnaRejilla c;
        c.campo = QString::fromLatin1(campo);
        c.titulo = QString::fromUtf8(titulo);
        c.formato = formato;
        c.ancho = ancho;
        return c;
    };
    // The row key travels as a hidden column, from which eligeFilaActual reads it.
    forms::ColumnaRejilla id = columna("IdAux", "", {}, 0);
    id.oculta = true;
    g->setColumnas({id, columna("AuxEst", "Estado", {}, 50), columna("AuxFac", "Factura", {}, 70),
                    columna("AuxFec", "Fecha", QStringLiteral("dd/mm/yy"), 70),
                    columna("AuxNet", "Neto", formatoImporte, 100),
                    columna("AuxNPag", "Cobrada", {}, 180)});
    g->setSoloLectura(true);
    // The grid stays disabled until cargaLista finds rows. Code elsewhere in the window takes its
    // enabled state as the sign that there is a list to return to.
    g->setEnabled(false);
    izquierda->addWidget(g, 1);
    // Explains the letters of the Estado column, which shows AuxEst as stored.
    izquierda->addWidget(new QLabel(
        QStringLiteral("F = Factura    Z = Actualizada   C = Contabilizada ")));
    cuerpo->addLayout(izquierda, 1);

    auto* derecha = new QVBoxLayout;
    derecha->addWidget(forms::commandButton(QStringLiteral("Consultar"), QStringLiteral("Consultar Factura")));
    derecha->addWidget(forms::commandButton(QStringLiteral("Anular"), QStringLiteral("Anular Factura")));

    auto* marco1 = forms::frame(QStringLiteral("Frame1"), QStringLiteral("Modelo de Impresión"));
    auto* m1 = new QVBoxLayout(marco1);
    m1->addWidget(forms::fileList(QStringLiteral("File1")));
    auto* b1 = new QHBoxLayout;
    b1->addWidget(forms::commandButton(QStringLiteral("ConsultarOK"), QStringLiteral("Consultar")));
    b1->addWidget(forms::commandButton(QStringLiteral("Salir1"), QStringLiteral("Salir")));
    m1->addLayout(b1);
    derecha->addWidget(marco1);

    auto* marco2 = forms::frame(QStringLiteral("Frame2"), QStringLiteral("Anulación"));
    auto* m2 = new QVBoxLayout(marco2);
    m2->addWidget(forms::checkBox(QStringLiteral("Check1"), QStringLiteral("&Suprimir Albaranes de Factura")));
    m2->addWidget(forms::checkBox(QStringLiteral("Check2"), QStringLiteral("&Reservar Nº de Factura")));
    auto* b2 = new QHBoxLayout;
    b2->addWidget(forms::commandButton(QStringLiteral("AnularOK"), QStringLiteral("Anular")));
    b2->addWidget(forms::commandButton(QStringLiteral("Salir2"), QStringLiteral("Salir")));
    m2->addLayout(b2);
    derecha->addWidget(marco2);
    derecha->addStretch();
    cuerpo->addLayout(derecha);
    principal->addLayout(cuerpo, 1);

    CajasDeClientes(this);
    CajaDeSerie(this, QStringLiteral("SeriePan"), [this] { serieIntro(); });
    onClick(QStringLiteral("BuscaCli"), [this] {
        forms::abreFormulario(QStringLiteral("FClien"), true);
        foco(QStringLiteral("Cliente1"));
    });
    // Both keys are discarded and stopped before anything else happens, so that the press that
    // moves the focus is used up here. Enter picks the current row just as a click does.
    onKeyDown(QStringLiteral("dbgFactu"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_Escape) {
            e.descartar();
            e.detener();
            vuelveAlCliente();
        } else if (e.esEnter()) {
            e.descartar();
            e.detener();
            eligeFilaActual();
        }
    });
    onClick(QStringLiteral("dbgFactu"), [this] { eligeFilaActual(); });
    onClick(QStringLiteral("Consultar"), [this] { consultar(); });
    onClick(QStringLiteral("ConsultarOK"), [this] { consultarOK(); });
    // After formLoad, this is the one place that changes m_modelo. consultarOK prints with the
    // stored name and does not ask the list again.
    onClick(QStringLiteral("File1"), [this] {
        m_modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    });
    onClick(QStringLiteral("Anular"), [this] { anular(); });
    onClick(QStringLiteral("AnularOK"), [this] { anularOK(); });
    onClick(QStringLiteral("Salir1"), [this] { cierraMarco(QStringLiteral("Frame1")); });
    onClick(QStringLiteral("Salir2"), [this] { cierraMarco(QStringLiteral("Frame2")); });
    onLostFocus(QStringLiteral("AnularOK"), [this] {
        // Leaving the confirmation without pressing it closes the frame.
        if (m_anulando || !control(QStringLiteral("Frame2"))->isVisible()) return;
        // Moving to a check box or to the other button of the same frame is not leaving it. When
        // no widget of the application has the focus, the frame is closed. The m_anulando test
        // above covers the confirmation box, which takes the focus from AnularOK and would
        // otherwise close the frame halfway through anularOK.
        QWidget* ahora = QApplication::focusWidget();
        if (ahora && control(QStringLiteral("Frame2"))->isAncestorOf(ahora)) return;
        cierraMarco(QStringLiteral("Frame2"));
    });
    // One handler serves the whole toolbar: the event carries the key that agregaBoton gave the
    // pressed button, and a key without a branch does nothing.
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Docum"))
            documentos();
        else if (clave == QLatin1String("Calcula"))
            shell::Calculadora();
        else if (clave == QLatin1String("Listado"))
            listaNumerosAnulados();
        else if (clave == QLatin1String("Buscar"))
            shell::ConsultaF6(this, controlActivo());
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
}

// Callers use the result directly, so the name has to stay the one given to the grid in the
// constructor.
forms::Rejilla* FSupFac::rejilla() const {
    return control<forms::Rejilla>(QStringLiteral("dbgFactu"));
}

// Puts the window in its first stage: no frame open, no row picked, and both actions disabled
// until MovFacActual accepts a row.
void FSupFac::formLoad() {
    db::Sesion& s = db::sesion();
    muestra(QStringLiteral("Frame1"), false);
    muestra(QStringLiteral("Frame2"), false);
    habilita(QStringLiteral("Consultar"), false);
    habilita(QStringLiteral("Anular"), false);
    setMarcado(QStringLiteral("Check1"), false);
    setMarcado(QStringLiteral("Check2"), false);
    // documentos depends on the FQryDoc2 form, so its button is enabled only when that form is
    // registered.
    control<forms::BarraHerramientas>(QStringLiteral("Toolbar1"))
        ->setHabilitado(QStringLiteral("Docum"), forms::existeFormulario(QStringLiteral("FQryDoc2")));
    auto* lista = control<forms::ListaFicheros>(QStringLiteral("File1"));
    // An empty result means that no such folder was found, and the list then keeps the folder it
    // has.
    const QString carpeta = os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
    if (!carpeta.isEmpty()) lista->setCarpeta(carpeta);
    lista->setPatron(QStringLiteral("*.fac"));
    // The first model is selected before m_modelo is read, so a reprint can go ahead without a
    // click in the list.
    if (lista->count() > 0) lista->setCurrentRow(0);
    m_modelo = lista->fichero().trimmed();
    foco(QStringLiteral("Cliente1"));
}

void FSupFac::formUnload(bool&) {
    db::sesion().ProgramaActivo.clear();
}

void FSupFac::formKeyDown(forms::Evento& e) {
    CierraConEscape(this, e, kCajas);
}

// Loads the list for the customer and series typed. The series is trimmed, put in upper case and
// written back, so " a1" becomes "A1" both in the box and in the session. An empty customer, a
// failed preparation, no invoices or an empty work list all end in the same notice, with the
// series cleared and the focus on the customer.
void FSupFac::serieIntro() {
    db::Sesion& s = db::sesion();
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    const QString cliente = texto(QStringLiteral("Cliente1")).trimmed();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    bool encontradas = false;
    // The window gives the one notice of a customer without invoices in the series.
    const bool hecho =
        !cliente.isEmpty() && engine::PreparaFacturasRegistradas(ctx, cliente, encontradas, false);
    // The order of the operands matters: cargaLista binds the grid as a side effect, so it must
    // not run unless the preparation succeeded and found something.
    if (hecho && encontradas && cargaLista()) return;
    QApplication::beep();
    vb::MsgBox(QStringLiteral("Este Cliente no tiene facturas en esta Serie."));
    // cargaLista may already have bound an empty source, so it is taken away again here.
    rejilla()->setFuente(nullptr);
    rejilla()->setEnabled(false);
    setTexto(QStringLiteral("SeriePan"), QString());
    foco(QStringLiteral("Cliente1"));
}

// The signed-on user's list rows, in the order they were written; when there are any the grid
// is enabled and focused on its last row, which is selected. False when the list is empty.
bool FSupFac::cargaLista() {
    // The source is bound before the rows are counted. After a false result the grid therefore
    // holds an empty list, and the caller has to reset the window.
    rejilla()->setFuente(forms::FuenteDao::consulta(
        engine::baseEmpresa(),
        QStringLiteral("SELECT IdAux, AuxEst, AuxFac, AuxFec, AuxNet, AuxNPag, AuxTip, AuxDef, AuxSer, "
                       "AuxPer, AuxNum FROM CabAux WHERE AuxUsu = ? ORDER BY IdAux"),
        {db::sesion().UsuarioActual}));
    if (rejilla()->numeroFilas() == 0) return false;
    // Enabling comes before the focus because a disabled widget does not accept it.
    rejilla()->setEnabled(true);
    rejilla()->setFocus();
    rejilla()->refrescaFinal();
    // Picks the row explicitly, so that m_idAux and the buttons match the highlighted row without
    // waiting for a click.
    eligeFilaActual();
    return true;
}

// Steps back to the customer box without dropping the list: the source and m_idAux stay as they
// were, and just the grid is disabled.
void FSupFac::vuelveAlCliente() {
    db::sesion().EnRejilla = false;
    rejilla()->setEnabled(false);
    for (const char* c : {"Cliente1", "SeriePan", "BuscaCli"})
        habilita(QString::fromLatin1(c), true);
    foco(QStringLiteral("Cliente1"));
}

void FSupFac::eligeFilaActual() {
    forms::Rejilla* g = rejilla();
    const int fila = g->filaActual();
    // A negative index means that there is no current row, and the grid's new-row line has no
    // IdAux to read.
    if (fila < 0 || g->esFilaNueva(fila)) return;
    g->selectRow(fila);
    MovFacActual(g->valor(fila, QStringLiteral("IdAux")).toLongLong());
}

// The grid can be older than the table, so the row is looked up again by id and user. A deleted
// row and a row under another user's name give the same result.
void FSupFac::MovFacActual(qint64 idAux) {
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT IdAux FROM CabAux WHERE IdAux = ? AND AuxUsu = ?"),
        {idAux, db::sesion().UsuarioActual}, dao::RecordsetType::Snapshot);
    if (q.eof()) {
        // Zero stands for no row picked; consultar, anular and cierraMarco test for it.
        m_idAux = 0;
        vb::MsgBox(QStringLiteral("Movimiento suprimido por otro usuario"));
        habilita(QStringLiteral("Consultar"), false);
        habilita(QStringLiteral("Anular"), false);
        rejilla()->setEnabled(false);
        for (const char* c : {"Cliente1", "SeriePan", "BuscaCli"})
            habilita(QString::fromLatin1(c), true);
        foco(QStringLiteral("Cliente1"));
        return;
    }
    m_idAux = idAux;
    habilita(QStringLiteral("Consultar"), true);
    habilita(QStringLiteral("Anular"), true);
}

// First stage of the reprint: opens the model frame. Anular is disabled meanwhile so that the two
// frames are not opened together, and cierraMarco enables it again.
void FSupFac::consultar() {
    if (rejilla()->numeroFilas() == 0 || m_idAux == 0) return;
    muestra(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Anular"), false);
    foco(QStringLiteral("File1"));
}

// Second stage of the reprint: prepares the invoice anew, computes its totals and opens the
// report. A failed preparation or a refusal skips the report but still reaches the reset at the
// end.
void FSupFac::consultarOK() {
    db::Sesion& s = db::sesion();
    dao::Recordset fila = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxFac, AuxSer, AuxPer FROM CabAux WHERE IdAux = ? AND AuxUsu = ?"),
        {m_idAux, s.UsuarioActual}, dao::RecordsetType::Snapshot);
    const QString numero = fila.eof() ? QString() : fila["AuxFac"].toString();
    // With a model chosen but no invoice number, whether the row is gone or its number is blank,
    // nothing is done and the frame stays open. Without a model, control falls through to the
    // reset.
    if (!m_modelo.isEmpty() && numero.trimmed().isEmpty()) return;
    if (!m_modelo.isEmpty()) {
        // The number is not blank at this point, which proves that the row was found and its
        // fields can be read.
        const QString serie = fila["AuxSer"].toString();
        const QString cliente = fila["AuxPer"].toString();
        s.TipoDocumento = QStringLiteral("C");
        s.ClaseDocumento = QStringLiteral("A");
        s.SerieDocumento = serie;
        engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
        bool listo = engine::PreparaFacturaRegistrada(ctx, cliente, serie, numero);
        if (listo) {
            try {
                // The totals routine works on a copy, so numero still has its first value when the
                // selection formula is built from it.
                QString n = numero;
                listo = engine::Contabilizacion::ejecuta([&] { engine::CalculaTotalesFactura(ctx, n); });
            } catch (const engine::Rechazo& r) {
                vb::MsgBox(r.texto(), vb::vbExclamation);
                listo = false;
            }
        }
        if (listo) {
            // Only this user's print rows: other workstations fill the same buffer table.
            reports::PeticionInforme& p = m_rptLis1;
            // The same request object serves the listing of freed numbers, so it is reset before
            // being filled and no setting of an earlier report remains.
            p = reports::PeticionInforme{};
            p.Destino = 0;
            p.TituloVentana = s.NombreEmpresa;
            p.ArchivoDatos = s.RutaBaseEmpresa;
            // Both ranges have the same value at each end, which narrows them to one invoice
            // number and one user.
            p.FormulaSeleccion = QStringLiteral("{CabAux.AuxFac} in ") + literal(numero) +
                                 QStringLiteral(" to ") + literal(numero) +
                                 QStringLiteral(" and {CabAux.AuxUsu} in ") + literal(s.UsuarioActual) +
                                 QStringLiteral(" to ") + literal(s.UsuarioActual);
            p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + m_modelo;
            // InformeActual receives the address of a member, not of a local, so the request still
            // exists after this method returns.
            reports::InformeActual = &p;
            reports::CRXI::muestra(true);
        }
    }
    // After a print, or without a model, the list starts again from the customer.
    muestra(QStringLiteral("Frame1"), false);
    rejilla()->setFuente(nullptr);
    rejilla()->setEnabled(false);
    m_idAux = 0;
    habilita(QStringLiteral("Consultar"), false);
    habilita(QStringLiteral("Anular"), false);
    setTexto(QStringLiteral("SeriePan"), QString());
    foco(QStringLiteral("Cliente1"));
}

// First stage of the cancellation. An invoice in state C brings a warning but no refusal, and the
// frame opens all the same. Consultar is disabled until the frame is closed.
void FSupFac::anular() {
    if (rejilla()->numeroFilas() == 0 || m_idAux == 0) return;
    dao::Recordset fila = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxEst FROM CabAux WHERE IdAux = ?"), {m_idAux},
        dao::RecordsetType::Snapshot);
    if (!fila.eof() && fila["AuxEst"].toString().trimmed() == QLatin1String("C")) {
        QApplication::beep();
        vb::MsgBox(QStringLiteral("Esta Factura esta CONTABILIZADA. Si la suprime deberá suprimirla "
                                  "también de Contabilidad. Pulse una Tecla. "),
                   vb::vbInformation);
    }
    muestra(QStringLiteral("Frame2"), true);
    habilita(QStringLiteral("Frame2"), true);
    habilita(QStringLiteral("Consultar"), false);
    foco(QStringLiteral("Check1"));
}

void FSupFac::anularOK() {
    dao::Recordset fila = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT AuxFac, AuxPer, AuxSer FROM CabAux WHERE IdAux = ? AND AuxUsu = ?"),
        {m_idAux, db::sesion().UsuarioActual}, dao::RecordsetType::Snapshot);
    // The row has gone since it was picked. MovFacActual repeats the lookup, shows the notice and
    // sends the user back to the customer.
    if (fila.eof()) {
        MovFacActual(m_idAux);
        return;
    }
    // Set before the question appears, because the message box takes the focus from AnularOK and
    // its lost-focus handler must then leave the frame alone.
    m_anulando = true;
    // One question, then all of the cancellation or none of it.
    const int respuesta = vb::MsgBox(QStringLiteral("¿Confirma la anulación de la factura ") +
                                         fila["AuxSer"].toString().trimmed() + QLatin1Char('/') +
                                         fila["AuxFac"].toString().trimmed() +
                                         QStringLiteral(" del cliente ") +
                                         fila["AuxPer"].toString().trimmed() + QStringLiteral("?"),
                                     vb::vbYesNo | vb::vbQuestion);
    if (respuesta == vb::vbYes) {
        PeticionAnulacion p;
        p.IdAux = m_idAux;
        p.suprimeAlbaranes = marcado(QStringLiteral("Check1"));
        p.reservaNumero = marcado(QStringLiteral("Check2"));
        AnulaFactura(p);
    }
    m_anulando = false;
    // Reached after a No as well: the frame closes and the list is read again whatever the answer
    // was.
    muestra(QStringLiteral("Frame2"), false);
    habilita(QStringLiteral("Frame2"), false);
    habilita(QStringLiteral("Consultar"), true);
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    // Reads CabAux again without a new preparation. While rows remain, the last one is picked and
    // MovFacActual sets the buttons; with none left, the lines below return the window to its
    // first stage.
    if (cargaLista()) return;
    m_idAux = 0;
    habilita(QStringLiteral("Consultar"), false);
    habilita(QStringLiteral("Anular"), false);
    setTexto(QStringLiteral("SeriePan"), QString());
    rejilla()->setEnabled(false);
    foco(QStringLiteral("Cliente1"));
}

// Works out the state of the buttons from m_idAux instead of remembering it, so one method undoes
// what either opening stage disabled.
void FSupFac::cierraMarco(const QString& marco) {
    muestra(marco, false);
    habilita(QStringLiteral("Consultar"), m_idAux != 0);
    habilita(QStringLiteral("Anular"), m_idAux != 0);
    if (rejilla()->isEnabled())
        rejilla()->setFocus();
    else
        foco(QStringLiteral("Cliente1"));
}

// Exchanges data with the document query through the session: customer and series go in, and the
// chosen document comes back the same way.
void FSupFac::documentos() {
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento.clear();
    s.PersonaDocumento = texto(QStringLiteral("Cliente1")).trimmed();
    s.SerieDocumento = texto(QStringLiteral("SeriePan")).trimmed();
    // Cleared before the call, so that a code found afterwards can only come from this query.
    s.CodigoElegido.clear();
    if (!forms::abreFormulario(QStringLiteral("FQryDoc2"), true)) return;
    if (s.CodigoElegido.trimmed().isEmpty()) return;
    setTexto(QStringLiteral("Cliente1"), s.PersonaDocumento);
    setTexto(QStringLiteral("SeriePan"), s.SerieDocumento);
    // Validates the customer as if Enter had been pressed in its box. The invoices are not loaded
    // here; that happens when the series box, which gets the focus next, calls serieIntro.
    ValidaClienteCaja(this, QStringLiteral("Cliente1"), QStringLiteral("NomCli1"), reports::kTeclaEnter);
    foco(QStringLiteral("SeriePan"));
}

// Reports straight from the factu table, so it needs neither prepared CabAux rows nor a filter by
// user.
void FSupFac::listaNumerosAnulados() {
    const db::Sesion& s = db::sesion();
    reports::PeticionInforme& p = m_rptLis1;
    p = reports::PeticionInforme{};
    p.Destino = 0;
    p.TituloVentana = s.NombreEmpresa;
    p.ArchivoDatos = s.RutaBaseEmpresa;
    p.FormulaSeleccion = QStringLiteral("{factu.FacTip}='A'");
    p.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Reports/SupFac.rpt");
    reports::InformeActual = &p;
    reports::CRXI::muestra(true);
}

void registraActualizacionFacturas() {
    forms::registraFormulario(QStringLiteral("FSupFac"), [] { return new FSupFac; });
    forms::registraFormulario(QStringLiteral("FActFac"), [] { return new FActFac; });
}

} // namespace sales
