/*
 * Runs six related windows from one class: closing and posting invoices, bills or remittances, and
 * undoing those postings. The type given to the constructor decides the title, the controls that
 * are built and the function that does the work. Key and click handlers look controls up by name,
 * keep the series in the session and propose ranges. The final button reads the boxes into a range
 * and a set of options and passes them to the posting or suppression function. That function
 * reports each record through a callback, and its result is then turned into messages.
 */
#include "receivables/FConFac.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "receivables/CajasRango.h"
#include "receivables/EnlaceConta.h"
#include "receivables/FPlan2008.h"
#include "receivables/ListaRemesas.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace receivables {

namespace {

// What sets one window apart before its controls are built: form name, title and the two
// geometries given to setVentanaTwips. It holds plain pointers, which is enough because the table
// below uses string literals.
struct Datos {
    const char* nombre;
    const char* caption;
    forms::VentanaTwips modo1, modo2;
};

const Datos& datosDe(VentanaContable::Tipo t) {
    // Rows are picked by the numeric value of the Tipo enumerator, so they must stay in the order
    // in which Tipo declares them. A new type needs its row at the matching position, because the
    // index is not checked. The table is static, so the returned reference stays valid.
    static const Datos d[] = {
        {"FConFac", "Cierre y Contabilización de Facturas", {7335, 10170, 1300, 1200}, {7935, 11025, 1800, 1200}},
        {"FConEfe", "Cierre y Contabilización de Efectos", {7275, 10110, 1300, 1200}, {8595, 11340, 1800, 1200}},
        {"FConReme", "Cierre y Contabilización de Remesas", {7875, 10245, 1300, 1200}, {8955, 11340, 1800, 1200}},
        {"FSupConFac", "Supresión Contabilización de Facturas", {5775, 10650, 1700, 1200}, {6930, 11445, 2500, 2000}},
        {"FSupConEfe", "Supresión Contabilización de Efectos", {5655, 10395, 2010, 1200}, {6930, 11445, 2500, 2000}},
        {"FSupConReme", "Supresión Contabilización de Remesas", {5925, 10395, 2010, 1200}, {7110, 11445, 2500, 2000}}};
    return d[int(t)];
}

constexpr const char* kAvisoFacturas =
    "Recuerde que también deberá suprimir estas facturas en el programa de Contabilidad  General "
    "antes de realizar una nueva contabilización de las mismas.";
// Shown by every suppression window that is not for invoices, so the remittance window uses this
// text as well as the bills one.
constexpr const char* kAvisoEfectos =
    "Recuerde que también deberá suprimir estos efectos en el programa de Contabilidad  General "
    "antes de realizar una nueva contabilización de los mismos.";

// Two-digit year for the narrow progress labels: 5 March 2024 gives "05/03/24". An invalid date
// gives an empty text, so its label is simply left blank.
QString fecha8(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yy"));
}

} // namespace

// The base class needs the form name before m_tipo is set, so the table is read from the parameter
// here. The body creates all the controls first and connects handlers afterwards, since the
// connections refer to controls by name.
VentanaContable::VentanaContable(Tipo tipo)
    : forms::DialogBase(QString::fromLatin1(datosDe(tipo).nombre)), m_tipo(tipo) {
    const Datos& datos = datosDe(tipo);
    setCaption(QString::fromUtf8(datos.caption));
    setVentanaTwips(datos.modo1, datos.modo2);
    auto* principal = new QVBoxLayout(this);
    // Gaps count as toolbar positions. The first gap is 1, Calculadora 2, the three gaps 3 to 5,
    // Consulta 6, another gap 7 and Salir 8. The click handler at the end of the constructor tests
    // 2 and 8, so adding or removing a gap shifts those numbers.
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    for (int i = 3; i <= 5; ++i) barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Consulta"), QStringLiteral("Consulta por nombre"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* sel = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(sel);
    int fila = 0;
    g->addWidget(new QLabel(QStringLiteral("Serie")), fila, 0);
    g->addWidget(forms::textBox(QStringLiteral("SeriePan"), 2), fila, 1);
    if (esRemesa()) {
        g->addWidget(new QLabel(QStringLiteral("Código de Remesa")), fila, 2);
        g->addWidget(forms::comboBox(QStringLiteral("cbRemesa")), fila, 3);
    }
    ++fila;
    // Adds one "from / to" row and moves `fila` on, which it captures by reference. `largo`
    // matters only for text boxes; date rows pass 0. The cast gives both branches of the
    // conditional a common pointer type.
    const auto par = [&](const char* t1, const char* c1, const char* t2, const char* c2, int largo,
                         bool fecha) {
        g->addWidget(new QLabel(QString::fromUtf8(t1)), fila, 0);
        g->addWidget(fecha ? static_cast<QWidget*>(forms::dateBox(QString::fromLatin1(c1)))
                           : forms::textBox(QString::fromLatin1(c1), largo),
                     fila, 1);
        g->addWidget(new QLabel(QString::fromUtf8(t2)), fila, 2);
        g->addWidget(fecha ? static_cast<QWidget*>(forms::dateBox(QString::fromLatin1(c2)))
                           : forms::textBox(QString::fromLatin1(c2), largo),
                     fila, 3);
        ++fila;
    };
    par("Desde Cliente", "Cliente1", "Hasta Cliente", "Cliente2", 10, false);
    // par() has already moved to the next row, so the customer names land under their code boxes,
    // and this row has to advance `fila` itself.
    g->addWidget(forms::label(QStringLiteral("NomCli1")), fila, 1);
    g->addWidget(forms::label(QStringLiteral("NomCli2")), fila, 3);
    ++fila;
    par("Desde Factura", "Docum1", "Hasta Factura", "Docum2", 6, false);
    par("Desde Fecha", "Fecha1", "Hasta Fecha", "Fecha2", 0, true);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    principal->addWidget(sel);

    if (!esSupresion()) {
        auto* conta = forms::frame(QStringLiteral("Frame2"));
        auto* gc = new QGridLayout(conta);
        gc->addWidget(forms::checkBox(QStringLiteral("PasaConta"), QStringLiteral("Contabili&zar movimientos")), 0, 0, 1, 2);
        // Cartera exists only for bills and remittances, so Diario falls on row 1 for invoices and
        // on row 2 otherwise. Each label uses `f` before the box beside it increments it.
        int f = 1;
        if (!esFacturas()) {
            gc->addWidget(new QLabel(QStringLiteral("Código de Cartera Contable")), f, 0);
            gc->addWidget(forms::textBox(QStringLiteral("Cartera"), 6), f++, 1);
        }
        gc->addWidget(new QLabel(QStringLiteral("Código de Diario Contable")), f, 0);
        gc->addWidget(forms::textBox(QStringLiteral("Diario"), 6), f++, 1);
        gc->addWidget(new QLabel(QStringLiteral("Fecha de Contabilización")), f, 0);
        gc->addWidget(forms::dateBox(QStringLiteral("FechaCon")), f++, 1);
        gc->addWidget(forms::checkBox(QStringLiteral("FechaFactura"),
                                      esFacturas() ? QStringLiteral("Contabilizar con &Fecha de Factura")
                                                   : QStringLiteral("Contabilizar con &Fecha de Efecto")),
                      f, 0);
        gc->addWidget(new QLabel(esFacturas()
                                     ? QStringLiteral("(Los apuntes contables se grabarán con la Fecha de la Factura)")
                                     : QStringLiteral("(Los apuntes contables se grabarán con la Fecha de Vencimiento)")),
                      f, 1);
        gc->setColumnStretch(1, 1);
        principal->addWidget(conta);
    } else {
        auto* aviso = forms::label(QStringLiteral("Label3"),
                                   QString::fromUtf8(esFacturas() ? kAvisoFacturas : kAvisoEfectos));
        aviso->setWordWrap(true);
        principal->addWidget(aviso);
    }

    auto* marco = forms::frame(QStringLiteral("Frame3"), m_tipo == Tipo::SupConFac
                                                              ? QStringLiteral("Registro en proceso")
                                                              : QStringLiteral("Registro en curso "));
    auto* gm = new QGridLayout(marco);
    QList<std::pair<const char*, const char*>> campos{
        {"Cliente", "Cliente"}, {"NumFac", "Factura"}, {"FechaFactu", esFacturas() ? "Fecha" : "Fecha Factura"}};
    // These three labels exist only outside the invoice windows; muestraProgreso fills them under
    // the same condition, and the two must change together.
    if (!esFacturas()) campos += {{"FechaVto", "Fecha Vto."}, {"NumRec", "Recibo"}, {"Banco", "Banco"}};
    for (int i = 0; i < campos.size(); ++i) {
        // Three label and value pairs per row. NumRec is entry 4, so it goes to row 1, with its
        // title in column 2 and its value in column 3.
        gm->addWidget(new QLabel(QString::fromUtf8(campos[i].second)), i / 3, (i % 3) * 2);
        auto* l = forms::label(QString::fromLatin1(campos[i].first));
        l->setMinimumWidth(90);
        gm->addWidget(l, i / 3, (i % 3) * 2 + 1);
    }
    principal->addWidget(marco);
    principal->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(esSupresion() ? forms::commandButton(QStringLiteral("Suprimir"), QStringLiteral("Suprimir Contabilización"))
                                     : forms::commandButton(QStringLiteral("Correcto"), QStringLiteral("&Correcto")));
    principal->addLayout(botones);

    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            serieIntro();
        } else if (e.esCaracter('?')) {
            e.descartar();
            // Cleared before the lookup so that a code left by an earlier one is not taken as the
            // answer when the user closes the list without choosing.
            db::sesion().CodigoElegido.clear();
            const QString t = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"), t, QString(), QStringLiteral("Series"), true);
            if (!db::sesion().CodigoElegido.isEmpty())
                setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
        }
    });
    ConectaCajasRango(this, [this](const char* caja, const char* nombre, int tecla) {
        clienteIntro(caja, nombre, tecla);
    });
    // The lambda copies `caja`, a pointer to a string literal, so it remains usable after the loop
    // ends. A date that does not validate brings the focus back to its own box.
    for (const char* caja : {"Fecha1", "Fecha2"})
        onLostFocus(QString::fromLatin1(caja), [this, caja] {
            if (!shell::ValidaFecha(texto(QString::fromLatin1(caja))).isValid())
                foco(QString::fromLatin1(caja));
        });
    // Not every window has all of these boxes: Diario is absent when suppressing, and Cartera also
    // for invoices. Hence the null test before setting the width.
    for (const auto& [caja, ancho] : {std::pair{"SeriePan", 40}, std::pair{"Docum1", 80},
                                      std::pair{"Docum2", 80}, std::pair{"Diario", 80},
                                      std::pair{"Cartera", 80}})
        if (auto* w = buscaControl(QString::fromLatin1(caja))) w->setMaximumWidth(ancho);
    if (!esSupresion()) {
        onClick(QStringLiteral("PasaConta"), [this] { pasaConta(); });
        // Enter is consumed even when the date is wrong; only a valid date moves on to the next
        // field.
        onKeyPress(QStringLiteral("FechaCon"), [this](forms::Evento& e) {
            if (!e.esEnter()) return;
            e.descartar();
            if (shell::ValidaFecha(texto(QStringLiteral("FechaCon"))).isValid()) siguienteCampo();
        });
        onClick(QStringLiteral("Correcto"), [this] { ejecuta(); });
    } else {
        onClick(QStringLiteral("Suprimir"), [this] { ejecuta(); });
    }
    if (esRemesa()) onClick(QStringLiteral("cbRemesa"), [this] { eligeRemesa(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 2) shell::Calculadora();
        else if (e.indice == 8) descargar();
    });
}

// Sets the starting values each time the form loads: the proposed customer range with its names,
// and today in the date boxes. Series and document numbers are left for the user and serieIntro.
void VentanaContable::formLoad() {
    QString c1, c2, n1, n2;
    reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Cliente1"), c1);
    setTexto(QStringLiteral("Cliente2"), c2);
    setTexto(QStringLiteral("NomCli1"), n1);
    setTexto(QStringLiteral("NomCli2"), n2);
    for (const char* caja : {"Fecha1", "Fecha2"})
        control<forms::DateBox>(QString::fromLatin1(caja))->setFecha(QDate::currentDate());
    // These controls are created only in the posting windows, so the same condition guards them
    // here. Posting starts switched on, dated today rather than with each document's own date.
    if (!esSupresion()) {
        control<forms::DateBox>(QStringLiteral("FechaCon"))->setFecha(QDate::currentDate());
        setMarcado(QStringLiteral("PasaConta"), true);
        setMarcado(QStringLiteral("FechaFactura"), false);
    }
    if (esRemesa()) rellenaRemesas();
    // The progress frame stays hidden until the first record is reported, and ejecuta hides it
    // again at the end.
    muestra(QStringLiteral("Frame3"), false);
    foco(QStringLiteral("SeriePan"));
}

// Escape closes the window only from the listed boxes. With the focus on Diario, Cartera or the
// remittance combo the key is left untouched, and in the bills posting window FechaCon is excluded
// as well.
void VentanaContable::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    static const QStringList cajas{"SeriePan", "Cliente1", "Cliente2", "Docum1", "Docum2", "FechaCon"};
    const QString activo = nombreControlActivo();
    if (!cajas.contains(activo)) return;
    if (activo == QLatin1String("FechaCon") && m_tipo == Tipo::ConEfe) return;
    e.descartar();
    descargar();
}

// Runs on Enter in the series box. It normalises the series to trimmed upper case and stores the
// document type and series in the session before asking for a document range to propose.
void VentanaContable::serieIntro() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    // The bill and remittance suppression windows leave the session's document class as they found
    // it; the other four set it to "A".
    if (m_tipo != Tipo::SupConEfe && m_tipo != Tipo::SupConReme) s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    // Posting windows drop the previous document numbers before the new proposal, while
    // suppression windows keep what is in the boxes.
    if (!esSupresion()) {
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
    }
    ProponeRangoDocumentos(this);
    foco(QStringLiteral("Cliente1"));
}

// Checks the customer code and shows its name; a code that fails keeps the focus in the same box
// instead of letting the user move on.
void VentanaContable::clienteIntro(const char* caja, const char* nombre, int tecla) {
    if (ValidaCajaCliente(this, caja, nombre, tecla)) siguienteCampo();
    else foco(QString::fromLatin1(caja));
}

void VentanaContable::pasaConta() {
    const bool si = marcado(QStringLiteral("PasaConta"));
    // The invoice window has no Cartera box, so each name is looked up before it is enabled or
    // disabled. With posting switched off, the focus skips these fields and goes straight to the
    // button.
    for (const char* c : {"Diario", "Cartera", "FechaCon"})
        if (buscaControl(QString::fromLatin1(c))) habilita(QString::fromLatin1(c), si);
    foco(si ? QStringLiteral("Diario") : QStringLiteral("Correcto"));
}

void VentanaContable::rellenaRemesas() {
    auto* cb = control<QComboBox>(QStringLiteral("cbRemesa"));
    // "Z" when suppressing and "C" when posting. eligeRemesa counts bills with the same letters,
    // so both places must agree or the combo would offer remittances that are then refused. Index
    // -1 leaves nothing preselected.
    RellenaComboRemesas(cb, esSupresion() ? QStringLiteral("Z") : QStringLiteral("C"));
    cb->setCurrentIndex(-1);
}

// Checks the remittance just picked. An empty text is ignored, the ".." entry is refused, and a
// code with no bills in the state this window works on gets a beep and a message.
void VentanaContable::eligeRemesa() {
    const QString codigo = texto(QStringLiteral("cbRemesa")).trimmed();
    if (codigo.isEmpty()) return;
    if (codigo == QLatin1String("..")) {
        vb::MsgBox(QStringLiteral("Remesa Inexistente"), vb::vbExclamation);
    } else if (CobrosDeRemesa(codigo, esSupresion() ? QStringLiteral("Z") : QStringLiteral("C")) == 0) {
        QApplication::beep();
        vb::MsgBox(esSupresion() ? QStringLiteral("No existen registros contabilizados para esta remesa.")
                                 : QStringLiteral("No existen registros para esta remesa."),
                   vb::vbExclamation);
    } else if (!esSupresion()) {
        // A good choice in a posting window leaves the focus alone. Both refusals, and a good
        // choice when suppressing, go on to the line that returns the focus to the combo.
        return;
    }
    foco(QStringLiteral("cbRemesa"));
}

// Takes a snapshot of the selection boxes without validating it. Series and customers are trimmed,
// while document numbers go as typed.
RangoContable VentanaContable::rango() const {
    RangoContable r;
    r.serie = texto(QStringLiteral("SeriePan")).trimmed();
    r.cliente1 = texto(QStringLiteral("Cliente1")).trimmed();
    r.cliente2 = texto(QStringLiteral("Cliente2")).trimmed();
    r.docum1 = texto(QStringLiteral("Docum1"));
    r.docum2 = texto(QStringLiteral("Docum2"));
    r.fecha1 = shell::LeeFecha(texto(QStringLiteral("Fecha1")));
    r.fecha2 = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    return r;
}

// Called back by the posting and suppression functions during the run, so it shows the frame
// itself and writes only the labels this window type has.
void VentanaContable::muestraProgreso(const ProgresoContable& p) {
    muestra(QStringLiteral("Frame3"), true);
    setTexto(QStringLiteral("Cliente"), p.cliente);
    setTexto(QStringLiteral("NumFac"), p.numero);
    setTexto(QStringLiteral("FechaFactu"), fecha8(p.fecha));
    if (!esFacturas()) {
        setTexto(QStringLiteral("FechaVto"), fecha8(p.vencimiento));
        setTexto(QStringLiteral("NumRec"), p.recibo);
        setTexto(QStringLiteral("Banco"), p.banco);
    }
    // ejecuta does not return to the event loop until the run ends, so the labels would not
    // repaint without this call. User input is held back so that a click or key cannot act in the
    // middle of a posting.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Validates, runs the operation and reports it. Every early return comes before the window is
// disabled, so a refused run leaves it usable with its data intact.
void VentanaContable::ejecuta() {
    QString remesa;
    if (esRemesa()) {
        remesa = texto(QStringLiteral("cbRemesa")).trimmed();
        // Repeated here because the button can be pressed without ever choosing from the combo, in
        // which case eligeRemesa has not run.
        if (remesa.isEmpty() || remesa == QLatin1String("..")) {
            vb::MsgBox(remesa.isEmpty() ? QStringLiteral("Debe seleccionar una Remesa.")
                                        : QStringLiteral("Remesa Inexistente"),
                       vb::vbExclamation);
            foco(QStringLiteral("cbRemesa"));
            return;
        }
    }
    // Stays at its defaults when suppressing; the suppression functions do not receive it.
    OpcionesContables o;
    if (!esSupresion()) {
        o.pasaConta = marcado(QStringLiteral("PasaConta"));
        o.parametros.Diario = texto(QStringLiteral("Diario"));
        if (!esFacturas()) o.parametros.Cartera = texto(QStringLiteral("Cartera"));
        o.parametros.FechaCon = texto(QStringLiteral("FechaCon"));
        o.parametros.FechaFactura = marcado(QStringLiteral("FechaFactura"));
        // An empty text means that the parameters are accepted; otherwise it is the message to
        // show. The second argument is true in the windows that have a Cartera box.
        const QString malo = CompruebaParametrosContables(o, !esFacturas());
        if (!malo.isEmpty()) {
            QApplication::beep();
            vb::MsgBox(malo, vb::vbExclamation);
            foco(QStringLiteral("Diario"));
            return;
        }
    }
    // The user may reach the button without pressing Enter in the series box, so serieIntro may
    // not have stored the series now on screen.
    db::sesion().SerieDocumento = texto(QStringLiteral("SeriePan")).trimmed();
    const RangoContable r = rango();
    const AvisoProgreso progreso = [this](const ProgresoContable& p) { muestraProgreso(p); };
    // Progress reports process events during the run, so the window is disabled until the
    // operation returns.
    setEnabled(false);
    switch (m_tipo) {
    case Tipo::ConFac: m_resultado = ContabilizaFacturas(r, o, progreso); break;
    case Tipo::ConEfe: m_resultado = ContabilizaEfectos(r, o, progreso); break;
    case Tipo::ConReme: m_resultado = ContabilizaRemesa(remesa, r, o, progreso); break;
    case Tipo::SupConFac: m_resultado = SuprimeContaFacturas(r, progreso); break;
    case Tipo::SupConEfe: m_resultado = SuprimeContaEfectos(r, progreso); break;
    case Tipo::SupConReme: m_resultado = SuprimeContaRemesa(remesa, r, progreso); break;
    }
    setEnabled(true);
    muestra(QStringLiteral("Frame3"), false);
    // There are three outcomes. `bien` false means the operation stopped, and its error is shown
    // as critical. `bien` true with an error text means the entries are saved but the accounting
    // file is incomplete, which is only a warning. `bien` true with no text shows nothing here.
    if (!m_resultado.bien) {
        vb::MsgBox((esSupresion() ? QStringLiteral("No se ha suprimido la contabilización: ")
                                  : QStringLiteral("No se ha contabilizado: ")) +
                       QStringLiteral("se ha dejado todo como estaba desde el último documento "
                                      "terminado.\n") +
                       m_resultado.error,
                   vb::vbCritical);
    } else if (!m_resultado.error.isEmpty()) {
        vb::MsgBox(QStringLiteral("Los apuntes ya están grabados, pero el fichero contable no se "
                                  "ha podido completar; se completará en la próxima "
                                  "contabilización.\n") +
                       m_resultado.error,
                   vb::vbExclamation);
    }
    // Reported whatever the outcome above, since a run can finish well and still have skipped
    // bills. At most 20 are listed: with 23, the message has 20 lines and then "... y 3 más".
    if (!m_resultado.enCartera.isEmpty()) {
        QStringList lista = m_resultado.enCartera.mid(0, 20);
        if (m_resultado.enCartera.size() > 20)
            lista << QStringLiteral("... y %1 más").arg(m_resultado.enCartera.size() - 20);
        vb::MsgBox(QStringLiteral("Estos efectos se pasaron a cartera al actualizar su factura y "
                                  "siguen pendientes de cobro; no se han cambiado:\n") +
                       lista.join(QLatin1Char('\n')),
                   vb::vbInformation);
    }
    // The bill and remittance windows start the next run with empty document numbers, even after
    // an error; the invoice windows keep their range.
    if (m_tipo != Tipo::ConFac && m_tipo != Tipo::SupConFac) {
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
    }
    // The run may have changed the state of the bills, so the list is read again, which also
    // clears the selection.
    if (esRemesa()) rellenaRemesas();
    foco(QStringLiteral("SeriePan"));
}

// Ties each form name to a function that creates a new window. The first six names repeat those in
// the table of datosDe and must match them. It also installs the accounting link, so it has to run
// before these forms are opened by name.
void registraContabilidad() {
    forms::registraFormulario(QStringLiteral("FConFac"), [] { return new FConFac; });
    forms::registraFormulario(QStringLiteral("FConEfe"), [] { return new FConEfe; });
    forms::registraFormulario(QStringLiteral("FConReme"), [] { return new FConReme; });
    forms::registraFormulario(QStringLiteral("FSupConFac"), [] { return new FSupConFac; });
    forms::registraFormulario(QStringLiteral("FSupConEfe"), [] { return new FSupConEfe; });
    forms::registraFormulario(QStringLiteral("FSupConReme"), [] { return new FSupConReme; });
    forms::registraFormulario(QStringLiteral("FPlan2008"), [] { return new FPlan2008; });
    instalaEnlaceContabilidad();
}

} // namespace receivables
