/*
 * Moves one document to another customer or series, with the same window serving delivery notes
 * and orders according to the ClaseTraspaso it is built with. Entry is checked box by box: each
 * series against the Series table, then the number, which finds the source header and brings its
 * date. The S/N answer starts the transfer: confirmacion compares origin and destination, and
 * traspasa builds the request and turns the result into a message. The handlers share the rsCabece
 * and rsSeries recordsets of the session, so a search leaves its row current for the code that
 * follows.
 */
#include "sales/FCboAlba.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "engine/Documento.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "reports/Listados.h"
#include "sales/CajasVentas.h"
#include "sales/FBloqAlb.h"
#include "sales/FBloque.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

const QStringList kCajas = {"Cliente1", "SeriePan", "Docum1", "Cliente2", "SeriePan2", "OKCambio"};

} // namespace

// The base class takes its name from the parameter because m_clase is not yet initialised when the
// base is built.
FCboAlba::FCboAlba(const ClaseTraspaso& clase, QWidget* parent)
    : forms::DialogBase(clase.nombre, parent), m_clase(clase) {
    setCaption(clase.caption);
    if (clase.clase == QLatin1String("A"))
        setVentanaTwips({5295, 8700, 1400, 1200}, {5700, 11040, 1400, 1200});
    else
        setVentanaTwips({5295, 8760, 1400, 1200}, {5655, 11040, 1400, 1200});
    setTituloProceso(clase.tituloProceso);

    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaBoton(QStringLiteral("Docum"), QStringLiteral("Consultar Documentos"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* tip = forms::textBox(QStringLiteral("CabTip"), 1);
    auto* def = forms::textBox(QStringLiteral("CabDef"), 1);
    tip->setText(QStringLiteral("C"));
    def->setText(clase.clase);
    tip->setVisible(false);
    def->setVisible(false);
    principal->addWidget(tip);
    principal->addWidget(def);

    // Builds the origin and destination frames with the same layout. They differ in their control
    // names, and the handlers find the boxes through those names, so a name changed here must be
    // changed there too.
    const auto bloque = [&](const QString& marco, const QString& caption, const QString& cliente,
                            const QString& nomCli, const QString& serie, const QString& docum,
                            const QString& fecha) {
        auto* f = forms::frame(marco, caption);
        auto* g = new QGridLayout(f);
        g->addWidget(new QLabel(QStringLiteral("Cliente")), 0, 0);
        auto* cli = forms::textBox(cliente, 10);
        AjustaAnchoCaja(cli, 10);
        g->addWidget(cli, 0, 1);
        auto* nombre = forms::label(nomCli);
        nombre->setMinimumWidth(260);
        g->addWidget(nombre, 0, 2, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Serie")), 1, 0);
        auto* ser = forms::textBox(serie, 2);
        AjustaAnchoCaja(ser, 3);
        g->addWidget(ser, 1, 1, Qt::AlignLeft);
        g->addWidget(new QLabel(clase.etiquetaNumero), 1, 2);
        auto* num = forms::textBox(docum, 6);
        num->setAlignment(Qt::AlignRight);
        AjustaAnchoCaja(num, 7);
        g->addWidget(num, 1, 3, Qt::AlignLeft);
        g->addWidget(new QLabel(QStringLiteral("Fecha")), 2, 0);
        g->addWidget(forms::dateBox(fecha), 2, 1, Qt::AlignLeft);
        g->setColumnStretch(4, 1);
        principal->addWidget(f);
    };
    bloque(QStringLiteral("Frame1"), clase.origen, QStringLiteral("Cliente1"),
           QStringLiteral("NomCli1"), QStringLiteral("SeriePan"), QStringLiteral("Docum1"),
           QStringLiteral("Fecha1"));
    bloque(QStringLiteral("Frame2"), clase.destino, QStringLiteral("Cliente2"),
           QStringLiteral("NomCli2"), QStringLiteral("SeriePan2"), QStringLiteral("Docum2"),
           QStringLiteral("Fecha2"));
    // These two are filled by the program: Fecha1 from the source header, Docum2 from the series
    // counter and later from the result of the transfer.
    forms::setSoloMostrar(control(QStringLiteral("Fecha1")));
    forms::setSoloMostrar(control(QStringLiteral("Docum2")));

    auto* fila = new QHBoxLayout;
    fila->addStretch();
    fila->addWidget(new QLabel(QStringLiteral("Correcto (S/N)")));
    auto* ok = forms::textBox(QStringLiteral("OKCambio"), 1);
    AjustaAnchoCaja(ok, 2);
    fila->addWidget(ok);
    principal->addLayout(fila);
    principal->addStretch();

    CajasDeClientes(this);
    // The name is captured by value, so each of the two handlers keeps its own box after the loop
    // has ended.
    for (const QString caja : {QStringLiteral("SeriePan"), QStringLiteral("SeriePan2")})
        CajaDeSerie(this, caja, [this, caja] { serieIntro(caja); });
    // Enter checks the number, a question mark opens the list of documents, and other keys go
    // through the digits filter.
    onKeyPress(QStringLiteral("Docum1"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            e.detener();
            numeroIntro();
        } else if (e.esCaracter('?')) {
            e.descartar();
            e.detener();
            db::Sesion& s = db::sesion();
            // Emptied first, so that a code left by an earlier list is not taken as a choice when
            // the user closes this one without choosing.
            s.CodigoElegido.clear();
            shell::ConsultaDocumentos(QStringLiteral("CabCodNumKey"), QStringLiteral("C"),
                                      m_clase.clase, texto(QStringLiteral("SeriePan")).trimmed(),
                                      texto(QStringLiteral("Cliente1")).trimmed(),
                                      QStringLiteral("Cabece"));
            if (!s.CodigoElegido.isEmpty()) setTexto(QStringLiteral("Docum1"), s.CodigoElegido);
            foco(QStringLiteral("Docum1"));
        } else {
            shell::SoloEnteros(e);
        }
    });
    onKeyDown(QStringLiteral("Fecha2"), [this](forms::Evento& e) {
        // Other keys pass unchecked here; onLostFocus checks the date when the box is left by
        // another way.
        if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha2")), control(QStringLiteral("Fecha2")))
                 .isValid())
            e.descartar();
        e.detener();
    });
    onLostFocus(QStringLiteral("Fecha2"), [this] {
        auto* caja = control(QStringLiteral("Fecha2"));
        // A disabled box or a hidden window must not claim the focus back.
        if (!caja->isEnabled() || !isVisible()) return;
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha2")), caja).isValid())
            foco(QStringLiteral("Fecha2"));
    });
    onKeyPress(QStringLiteral("OKCambio"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        confirmacion();
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Docum"))
            documentos();
        else if (clave == QLatin1String("Calcula"))
            shell::Calculadora();
        else if (clave == QLatin1String("Buscar"))
            shell::ConsultaF6(this, controlActivo());
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
}

void FCboAlba::formLoad() {
    // The document pick list may not be part of this installation's windows yet.
    control<forms::BarraHerramientas>(QStringLiteral("Toolbar1"))
        ->setHabilitado(QStringLiteral("Docum"),
                        forms::existeFormulario(QStringLiteral("FQryDoc2")));
    // Today's date is provisional: numeroIntro replaces both dates with that of the document once
    // it is found.
    const QString hoy = TextoFecha(QDate::currentDate());
    setTexto(QStringLiteral("Fecha1"), hoy);
    setTexto(QStringLiteral("Fecha2"), hoy);
    foco(QStringLiteral("Cliente1"));
}

void FCboAlba::formUnload(bool&) {
    db::sesion().ProgramaActivo.clear();
}

void FCboAlba::formKeyDown(forms::Evento& e) {
    CierraConEscape(this, e, kCajas);
}

// Checks the series in the given box after putting it in capitals. An unknown one opens the series
// window with that code and then returns to the same box, where the user has to accept it again,
// since it is not searched for a second time here.
void FCboAlba::serieIntro(const QString& caja) {
    const QString serie = texto(caja).trimmed().toUpper();
    setTexto(caja, serie);
    dao::Recordset& ser = engine::tabla(db::sesion().rsSeries, "Series");
    if (!engine::buscaIgual(ser, "SerCodKey", {serie})) {
        db::sesion().CodigoPasado = serie;
        forms::abreFormulario(QStringLiteral("FSeries"), true);
        foco(caja);
        return;
    }
    // For the destination the series' counter is shown, read from the field that m_clase.contador
    // names. It is a preview: after a successful transfer Docum2 receives the number actually
    // given.
    if (caja == QLatin1String("SeriePan2"))
        setTexto(QStringLiteral("Docum2"),
                 engine::texto(ser, m_clase.contador.toLatin1().constData()));
    siguienteCampo();
}

// Searches for the source document by the complete key and leaves rsCabece on it, which
// numeroIntro relies on. `abierto` is written just when the document is found, so the caller must
// give it a value beforehand. A document is open when its state equals its class letter, for
// example a delivery note of class A in state A.
bool FCboAlba::existeOrigen(bool* abierto) {
    dao::Recordset& cab = engine::tabla(db::sesion().rsCabece, "Cabece");
    if (!engine::buscaIgual(
            cab, "CabCodNumKey",
            {QStringLiteral("C"), m_clase.clase, texto(QStringLiteral("SeriePan")).trimmed(),
             texto(QStringLiteral("Cliente1")).trimmed(), texto(QStringLiteral("Docum1"))}))
        return false;
    *abierto = engine::texto(cab, "CabEst") == m_clase.clase;
    return true;
}

void FCboAlba::numeroIntro() {
    QString n = texto(QStringLiteral("Docum1")).trimmed();
    // An empty number moves on without a search; the transfer itself still reports a document that
    // does not exist.
    if (n.isEmpty()) {
        siguienteCampo();
        return;
    }
    if (!shell::ValidaNumeroDocumento(n)) {
        foco(QStringLiteral("Docum1"));
        return;
    }
    // The box must be updated before the search, because existeOrigen reads the number from the
    // box and not from n.
    setTexto(QStringLiteral("Docum1"), n);
    bool abierto = false;
    // The focus goes back to the customer, not to the number, because customer, series and number
    // together form the key that failed.
    if (!existeOrigen(&abierto)) {
        QApplication::beep();
        vb::MsgBox(m_clase.noExiste, vb::vbOKOnly);
        foco(QStringLiteral("Cliente1"));
        return;
    }
    if (!abierto) {
        QApplication::beep();
        vb::MsgBox(m_clase.estadoIncorrecto, vb::vbOKOnly);
        foco(QStringLiteral("Cliente1"));
        return;
    }
    // Reads the header that existeOrigen has just left current; another search on rsCabece in
    // between would bring the date of a different document.
    const QString fecha =
        TextoFecha(engine::tabla(db::sesion().rsCabece, "Cabece")["CabFec"].value().toDate());
    setTexto(QStringLiteral("Fecha1"), fecha);
    setTexto(QStringLiteral("Fecha2"), fecha);
    siguienteCampo();
}

// N returns to the first box and S goes on. Any other answer beeps and leaves the focus where it
// is.
void FCboAlba::confirmacion() {
    const QString r = texto(QStringLiteral("OKCambio")).trimmed().toUpper();
    if (r == QLatin1String("N")) {
        foco(QStringLiteral("Cliente1"));
        return;
    }
    if (r != QLatin1String("S")) {
        QApplication::beep();
        return;
    }
    if (texto(QStringLiteral("Cliente2")).trimmed().isEmpty()) {
        vb::MsgBox(QStringLiteral("Tiene que introducir el cliente."), vb::vbOKOnly);
        foco(QStringLiteral("Cliente2"));
        return;
    }
    // The transfer is refused when customer and series are both the same. The same customer with
    // series A as origin and B as destination is accepted, and so is another customer within the
    // same series.
    if (engine::mismoCodigo(texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2"))) &&
        engine::mismoCodigo(texto(QStringLiteral("SeriePan")),
                            texto(QStringLiteral("SeriePan2")))) {
        vb::MsgBox(QStringLiteral("Los datos del cambio deben de ser distintos a los originales"),
                   vb::vbOKOnly);
        foco(QStringLiteral("Cliente1"));
        return;
    }
    traspasa();
    foco(QStringLiteral("Cliente1"));
}

// Builds the request from the boxes as they are now, since they may have been edited after Enter
// checked them.
void FCboAlba::traspasa() {
    PeticionTraspaso p;
    p.clienteOrigen = texto(QStringLiteral("Cliente1")).trimmed();
    p.serieOrigen = texto(QStringLiteral("SeriePan")).trimmed();
    p.numeroOrigen = texto(QStringLiteral("Docum1"));
    // A positive number is put into the stored format before the search. Anything else is passed
    // on as typed and is left to the transfer to judge.
    if (engine::ValorNumero(p.numeroOrigen) > 0)
        p.numeroOrigen = engine::FormateaNumero(engine::ValorNumero(p.numeroOrigen));
    p.clienteDestino = texto(QStringLiteral("Cliente2")).trimmed();
    p.serieDestino = texto(QStringLiteral("SeriePan2")).trimmed();
    p.fecha = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    // With a date that cannot be read no transfer is requested. ValidaFecha is called on the box
    // and its result is not needed.
    if (!p.fecha.isValid()) {
        shell::ValidaFecha(texto(QStringLiteral("Fecha2")), control(QStringLiteral("Fecha2")));
        return;
    }
    // The missing and wrong-state results can appear even after numeroIntro accepted the document,
    // because the boxes or the document itself may have changed since. Docum2 is written on
    // success alone, so after the other results it keeps its previous content.
    const InformeTraspaso inf = TraspasaAlbaran(m_clase, p);
    switch (inf.resultado) {
    case ResultadoTraspaso::Traspasado:
        setTexto(QStringLiteral("Docum2"), inf.numero);
        break;
    case ResultadoTraspaso::NoExiste:
        QApplication::beep();
        vb::MsgBox(m_clase.noExiste, vb::vbOKOnly);
        break;
    case ResultadoTraspaso::EstadoIncorrecto:
        QApplication::beep();
        vb::MsgBox(m_clase.estadoIncorrecto, vb::vbOKOnly);
        break;
    case ResultadoTraspaso::MismoDestino:
        vb::MsgBox(QStringLiteral("Los datos del cambio deben de ser distintos a los originales"),
                   vb::vbOKOnly);
        break;
    case ResultadoTraspaso::Fallido:
        // The reason is added on a second line when there is one; otherwise the general text
        // stands alone.
        vb::MsgBox(QStringLiteral("Errores en la importación de datos") +
                       (inf.motivo.isEmpty() ? QString() : QStringLiteral("\n") + inf.motivo),
                   vb::vbCritical);
        break;
    }
}

// The session serves as both input and output here: customer and series go in from the boxes, and
// whatever the pick list leaves in the same fields is read back afterwards.
void FCboAlba::documentos() {
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = m_clase.clase;
    s.PersonaDocumento = texto(QStringLiteral("Cliente1")).trimmed();
    s.SerieDocumento = texto(QStringLiteral("SeriePan")).trimmed();
    s.CodigoElegido.clear();
    if (!forms::abreFormulario(QStringLiteral("FQryDoc2"), true)) return;
    // Leaving the list without a choice keeps the boxes as they were.
    if (s.CodigoElegido.trimmed().isEmpty()) return;
    setTexto(QStringLiteral("Docum1"), s.CodigoElegido);
    // An empty customer or series coming back does not erase what the user had typed.
    if (!s.PersonaDocumento.isEmpty()) setTexto(QStringLiteral("Cliente1"), s.PersonaDocumento);
    if (!s.SerieDocumento.isEmpty()) setTexto(QStringLiteral("SeriePan"), s.SerieDocumento);
    // The code was set by the program, without a key press in the box, so the customer is
    // validated explicitly, as if Enter had been pressed there.
    ValidaClienteCaja(this, QStringLiteral("Cliente1"), QStringLiteral("NomCli1"),
                      reports::kTeclaEnter);
    foco(QStringLiteral("Docum1"));
}

// Registers factories, so no window is built until one is opened by name. FCboAlba and FCboPcl are
// the same class with a different ClaseTraspaso, which means a change to the class affects both.
void registraTraspasos() {
    forms::registraFormulario(QStringLiteral("FCboAlba"),
                              [] { return new FCboAlba(TraspasoDeAlbaranes()); });
    forms::registraFormulario(QStringLiteral("FCboPcl"),
                              [] { return new FCboAlba(TraspasoDePedidos()); });
    forms::registraFormulario(QStringLiteral("FBloqAlb"), [] { return new FBloqAlb; });
    forms::registraFormulario(QStringLiteral("FBloque"), [] { return new FBloque; });
}

} // namespace sales
