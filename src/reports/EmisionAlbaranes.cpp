/*
 * Drives three delivery-note windows from one class, each shaped by a DiferenciasAlbaranes record
 * that decides its controls, its option code and what it prints. Opening proposes the whole
 * customer range and today's date; confirming the series replaces numbers and dates with those of
 * the documents the option would handle. Printing validates the boxes, stores the selection in the
 * session, then either fills the print buffer for a chosen model or builds a selection formula for
 * a listing, and calls the viewer. The session's type, class, series and option code are shared
 * with other windows, so they are written again before each use. The members m_cliente1 and
 * m_cliente2 hold the accepted customer codes, which may differ from what is being typed.
 */
#include "reports/EmisionAlbaranes.h"

#include "db/Sesion.h"
#include "engine/Documento.h"
#include "engine/Impresion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Registro.h"
#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/report/Formula.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/VentanasDocumentos.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"


#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

// The values are positional and must follow the order of the struct's fields. The option codes are
// those RangoDocumentos searches for: PEMIALB proposes documents in states A and F, while PREPALB
// and PREPLALB propose those in C and Z.
const DiferenciasAlbaranes kFEmiAlb = {
    "FEmiAlb", "Emisión de Albaranes", "PEMIALB", "EMISION DE ALBARANES",
    {6045, 10605, 1500, 1200}, {6990, 11325, 1500, 1700}, true, true, false};
const DiferenciasAlbaranes kFRepAlb = {
    "FRepAlb", "Repetición de Albaranes", "PREPALB", "REPETICION DE DOCUMENTOS",
    {5805, 10365, 1200, 1200}, {6435, 11295, 2500, 3000}, true, false, true};
const DiferenciasAlbaranes kFRepLAlb = {
    "FRepLAlb", "Repetición de Listados de Albaranes", "PREPLALB", "REPETICION DE DOCUMENTOS",
    {3510, 10230, 1200, 1200}, {4020, 11700, 2500, 3000}, false, false, true};

namespace {

constexpr const char* kFaltanDatosModelo = "Introduzca los datos de pantalla y seleccione el modelo.";
constexpr const char* kFaltanDatos = "Introduzca los datos de pantalla.";

// Gives exactly eight characters: longer text is cut, and a seven-character date gets one zero in
// front.
QString hoyCorto() { return vb::fechaCorta(os::hoy()).left(8).rightJustified(8, u'0'); }
QString fechaCorta(const QDate& d) { return vb::fechaCorta(d).left(8).rightJustified(8, u'0'); }

// A number box's text in the stored form (six characters, right-aligned); false, after the
// message, when it is not a positive whole number.
bool numeroAlineado(QString& texto)
{
    // The caller's text is trimmed in place even when the check then fails, so a number already
    // padded with blanks is judged by its digits.
    texto = texto.trimmed();
    return shell::ValidaNumeroDocumento(texto);
}

}  // namespace

// Builds the layout first and then ties the handlers to the controls by name. A control renamed
// here must be renamed in its handler and in each texto, setTexto and foco call that uses it.
VentanaAlbaranes::VentanaAlbaranes(const DiferenciasAlbaranes& d)
    : forms::FormBase(QString::fromLatin1(d.nombre)), m_d(d)
{
    setCaption(QString::fromUtf8(d.caption));
    setVentanaTwips(d.modo1, d.modo2);
    setTituloProceso(QString::fromLatin1(d.proceso));

    // Keys at positions 2, 4, 6 and 8, spacers between them.
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Help"), QStringLiteral("Ayuda"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Buscar"), QString::fromUtf8(d.buscar));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));

    auto* rangos = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(rangos);
    auto etiqueta = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    // The customers take two rows and the series, numbers and dates three. With customers first
    // they use rows 0 and 1 and the rest 2 to 4; otherwise the rest uses 0 to 2 and the customers
    // 3 and 4.
    const int filaClientes = d.clientesPrimero ? 0 : 3;
    const int primeraFila = d.clientesPrimero ? 2 : 0;
    const auto clientes = [&] {
        g->addWidget(etiqueta("Desde Cliente"), filaClientes, 0);
        g->addWidget(forms::textBox(QStringLiteral("Cliente1"), 10), filaClientes, 1);
        g->addWidget(forms::label(QStringLiteral("NomCli1")), filaClientes, 2, 1, 3);
        g->addWidget(etiqueta("Hasta Cliente"), filaClientes + 1, 0);
        g->addWidget(forms::textBox(QStringLiteral("Cliente2"), 10), filaClientes + 1, 1);
        g->addWidget(forms::label(QStringLiteral("NomCli2")), filaClientes + 1, 2, 1, 3);
    };
    // The entry order follows the order in which the boxes are placed.
    if (d.clientesPrimero)
        clientes();
    g->addWidget(etiqueta("Serie"), primeraFila, 0);
    auto* serie = forms::textBox(QStringLiteral("SeriePan"), 2);
    serie->setMaximumWidth(60);
    g->addWidget(serie, primeraFila, 1);
    g->addWidget(etiqueta(d.documento1), primeraFila + 1, 0);
    g->addWidget(etiqueta(d.documento2), primeraFila + 1, 2);
    g->addWidget(etiqueta("Desde Fecha"), primeraFila + 2, 0);
    g->addWidget(etiqueta("Hasta Fecha"), primeraFila + 2, 2);
    for (int i = 1; i <= 2; ++i) {
        auto* num = forms::textBox(QStringLiteral("Docum%1").arg(i), 6);
        num->setAlignment(Qt::AlignRight);
        num->setMaximumWidth(90);
        g->addWidget(num, primeraFila + 1, i == 1 ? 1 : 3);
    }
    // A loop of its own, so that both numbers are placed, and therefore entered, before the first
    // date.
    for (int i = 1; i <= 2; ++i) {
        auto* fecha = forms::dateBox(QStringLiteral("Fecha%1").arg(i));
        fecha->setMaximumWidth(90);
        g->addWidget(fecha, primeraFila + 2, i == 1 ? 1 : 3);
    }
    if (!d.clientesPrimero)
        clientes();
    g->setColumnStretch(4, 1);

    auto* acciones = new QHBoxLayout;
    if (d.conValorado) {
        auto* v = forms::checkBox(QStringLiteral("Valorado"), QStringLiteral("Valorado"));
        v->setChecked(true);
        acciones->addWidget(v);
    }
    acciones->addStretch(1);
    if (d.conModelo)
        acciones->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")));
    acciones->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")));

    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(rangos);
    izquierda->addLayout(acciones);
    izquierda->addStretch(1);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 3);
    if (d.conModelo) {
        auto* modelos = new QVBoxLayout;
        modelos->addWidget(etiqueta("Modelo de Impresión"));
        modelos->addWidget(forms::fileList(QStringLiteral("File1")), 1);
        auto* imp = new QGridLayout;
        imp->addWidget(etiqueta("Impresora:"), 0, 0);
        imp->addWidget(forms::label(QStringLiteral("Impresora")), 0, 1);
        imp->addWidget(etiqueta("Puerto:"), 1, 0);
        imp->addWidget(forms::label(QStringLiteral("Puerto")), 1, 1);
        imp->setColumnStretch(1, 1);
        modelos->addLayout(imp);
        cuerpo->addLayout(modelos, 2);
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(barra);
    auto* margen = new QVBoxLayout;
    margen->setContentsMargins(9, 6, 9, 9);
    margen->addLayout(cuerpo, 1);
    v->addLayout(margen, 1);

    // The series: Enter loads the range defaults, "?" looks the series up.
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            confirmaSerie();
        } else if (e.esCaracter('?')) {
            e.descartar();
            e.detener();
            const QString texto = this->texto(QStringLiteral("SeriePan")).trimmed().toUpper();
            setTexto(QStringLiteral("SeriePan"), texto);
            // The choice comes back in the session's CodigoElegido. When that is empty, the box
            // keeps the typed text in upper case.
            shell::ConsultaCodigo(QStringLiteral("SerCodKey"), texto, QString(), QStringLiteral("Series"), true);
            if (!db::sesion().CodigoElegido.isEmpty())
                setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
            foco(QStringLiteral("SeriePan"));
        }
    });
    // Numbers: digits only; Enter writes the number back in its stored form.
    for (const QString& n : {QStringLiteral("Docum1"), QStringLiteral("Docum2")}) {
        onKeyPress(n, [this, n](forms::Evento& e) {
            if (!e.esEnter()) {
                shell::SoloEnteros(e);
                return;
            }
            // An empty number lets Enter go on, since imprime asks for it later; a number that
            // fails the check stops the key.
            QString t = texto(n).trimmed();
            setTexto(n, t);
            if (t.isEmpty())
                return;
            if (numeroAlineado(t))
                setTexto(n, t);
            else
                e.detener();
        });
    }
    for (int i = 1; i <= 2; ++i)
        onKeyPress(QStringLiteral("Cliente%1").arg(i), [this, i](forms::Evento& e) {
            // The key code tells confirmaCliente whether to move on after a good code (Enter) or
            // to stay in the box ("?"). Other keys are left alone.
            if (e.esEnter())
                confirmaCliente(i, kTeclaEnter, e);
            else if (e.esCaracter('?'))
                confirmaCliente(i, kTeclaInterrogacion, e);
        });
    // Dates: the arrows and Enter leave a date box only when it holds a valid date.
    for (const QString& f : {QStringLiteral("Fecha1"), QStringLiteral("Fecha2")})
        onKeyDown(f, [this, f](forms::Evento& e) {
            if (!e.esEnter() && e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down)
                return;
            if (!shell::ValidaFecha(texto(f), control(f)).isValid()) {
                e.descartar();
                e.detener();
            }
        });
    // Leaving a date box with an invalid date keeps the focus there.
    for (const QString& f : {QStringLiteral("Fecha1"), QStringLiteral("Fecha2")})
        onLostFocus(f, [this, f] {
            // Focus also leaves when the window is hidden or disabled, as imprime does around the
            // viewer. Without this test the handler would then check the date and try to pull the
            // focus back.
            QWidget* w = control(f);
            if (!w || !w->isEnabled() || !isVisible() || !isEnabled())
                return;
            if (!shell::ValidaFecha(texto(f), w).isValid())
                foco(f);
        });
    onClick(QStringLiteral("File1"), [this] {
        if (auto* l = control<forms::ListaFicheros>(QStringLiteral("File1")))
            m_modelo = l->fichero().trimmed();
    });
    // The current row can change from the keyboard without a click, so the model also follows the
    // list's selection.
    if (auto* l = control<forms::ListaFicheros>(QStringLiteral("File1")))
        connect(l, &QListWidget::currentTextChanged, this, [this](const QString& t) { m_modelo = t.trimmed(); });
    onClick(QStringLiteral("Configurar"), [this] { configura(); });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    // A further run needs the numbers again.
    onLostFocus(QStringLiteral("Imprimir"), [this] {
        // This runs whenever the focus leaves the print button, including while imprime is still
        // working. For that reason imprime holds both numbers in local variables and passes them
        // on instead of reading the boxes again.
        setTexto(QStringLiteral("Docum1"), QString());
        setTexto(QStringLiteral("Docum2"), QString());
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == u"Calcula") {
            shell::Calculadora();
        } else if (clave == u"Buscar") {
            db::sesion().TipoTercero = QStringLiteral("C");
            shell::ConsultaF6(this, controlActivo());
        }
        else if (clave == u"Salir")
            descargar();
    });
}

void VentanaAlbaranes::formLoad()
{
    auto& s = db::sesion();
    if (m_d.conModelo) {
        auto* file1 = control<forms::ListaFicheros>(QStringLiteral("File1"));
        const QString carpeta = os::buscaRutaExistente(os::aBarras(s.CarpetaDatos), QStringLiteral("Modelos"));
        if (!carpeta.isEmpty()) {
            file1->setCarpeta(carpeta);
            file1->setPatron(QString::fromLatin1(m_d.patron));
        }
        // The first model is chosen at once so that printing needs no click. With an empty list
        // m_modelo stays empty and compruebaDatos asks for a model.
        if (file1->count() > 0) {
            file1->setCurrentRow(0);
            m_modelo = file1->fichero().trimmed();
        }
        setTexto(QStringLiteral("Impresora"), impresoraActual());
        setTexto(QStringLiteral("Puerto"), puertoImpresora());
    }
    QString c1, c2, n1, n2;
    RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Cliente1"), c1);
    setTexto(QStringLiteral("Cliente2"), c2);
    setTexto(QStringLiteral("NomCli1"), n1);
    setTexto(QStringLiteral("NomCli2"), n2);
    // The range ends come straight from the customer table, so they count as accepted without
    // passing through confirmaCliente.
    m_cliente1 = c1;
    m_cliente2 = c2;
    setTexto(QStringLiteral("Fecha1"), hoyCorto());
    setTexto(QStringLiteral("Fecha2"), hoyCorto());
    // Entry starts at the series, even where the customers are placed first, because Enter there
    // loads the numbers and dates.
    foco(QStringLiteral("SeriePan"));
}

void VentanaAlbaranes::formKeyDown(forms::Evento& e)
{
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        descargar();
    }
}

void VentanaAlbaranes::confirmaSerie()
{
    auto& s = db::sesion();
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    // RangoDocumentos receives only the customers as arguments and reads the rest from the
    // session, so these four fields must be set before the call.
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QString::fromLatin1(m_d.clase);
    s.SerieDocumento = serie;
    // The range defaults choose the states by the option code: this window's own, whatever
    // other window ran since.
    s.ProgramaActivo = QString::fromLatin1(m_d.opcion);
    // Windows with this setting take the customers as they stand in the boxes; the others keep the
    // codes last accepted by confirmaCliente or proposed on opening.
    if (m_d.confirmaCajas) {
        m_cliente1 = texto(QStringLiteral("Cliente1"));
        m_cliente2 = texto(QStringLiteral("Cliente2"));
    }
    QString n1, n2;
    QDate f1, f2;
    RangoDocumentos(m_cliente1, m_cliente2, n1, n2, f1, f2);
    // Empty numbers mean that nothing was found or the read failed; the four boxes then keep their
    // contents.
    if (!n1.isEmpty() && !n2.isEmpty()) {
        setTexto(QStringLiteral("Docum1"), n1);
        setTexto(QStringLiteral("Docum2"), n2);
        setTexto(QStringLiteral("Fecha1"), fechaCorta(f1));
        setTexto(QStringLiteral("Fecha2"), fechaCorta(f2));
    }
}

// Checks one end of the customer range. The key is always consumed, so moving to the next field or
// staying is decided here through siguienteCampo and foco.
void VentanaAlbaranes::confirmaCliente(int i, int tecla, forms::Evento& e)
{
    const QString caja = QStringLiteral("Cliente%1").arg(i);
    const QString etiqueta = QStringLiteral("NomCli%1").arg(i);
    // A reference, so that each branch below updates the member belonging to box i.
    QString& confirmado = i == 1 ? m_cliente1 : m_cliente2;
    e.descartar();
    e.detener();
    // Only Enter accepts an empty box; "?" on an empty box still goes on to the look-up.
    if (tecla == kTeclaEnter && texto(caja).trimmed().isEmpty()) {
        // An empty box is a range end as it stands: nothing to look up.
        setTexto(caja, QString());
        confirmado.clear();
        setTexto(etiqueta, QString());
        siguienteCampo();
        return;
    }
    QString codigo = texto(caja);
    QString nombre = texto(etiqueta);
    bool encontrado = true;
    // ValidaCliente gets a copy of the key, so the test after it still sees the key that was
    // pressed.
    int t = tecla;
    ValidaCliente(t, codigo, nombre, encontrado);
    setTexto(caja, codigo);
    if (encontrado && !codigo.isEmpty()) {
        confirmado = codigo;
        setTexto(etiqueta, nombre);
        // After "?" the found code is shown and kept but the focus does not move on; Enter does
        // that.
        if (tecla == kTeclaEnter)
            siguienteCampo();
        return;
    }
    // Not found: the box and the kept code are emptied and the box keeps the focus.
    confirmado.clear();
    setTexto(etiqueta, QString());
    foco(caja);
}

// Tests only that the numbers, and the model where there is a list, are present. Their form and
// the dates are checked later in imprime.
bool VentanaAlbaranes::compruebaDatos()
{
    const bool faltan = texto(QStringLiteral("Docum1")).trimmed().isEmpty()
        || texto(QStringLiteral("Docum2")).trimmed().isEmpty() || (m_d.conModelo && m_modelo.isEmpty());
    if (faltan) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(m_d.conModelo ? kFaltanDatosModelo : kFaltanDatos), vb::vbExclamation);
    }
    return !faltan;
}

void VentanaAlbaranes::configura()
{
    if (!compruebaDatos())
        return;
    ConfiguraImpresora(this);
}

void VentanaAlbaranes::imprime()
{
    auto& s = db::sesion();
    if (!compruebaDatos())
        return;
    // Both numbers in their stored form, whether Enter confirmed them or not.
    QString n1 = texto(QStringLiteral("Docum1")), n2 = texto(QStringLiteral("Docum2"));
    // The first number that fails gets the focus and ends the run before the session or the
    // request is touched.
    if (!numeroAlineado(n1)) {
        foco(QStringLiteral("Docum1"));
        return;
    }
    if (!numeroAlineado(n2)) {
        foco(QStringLiteral("Docum2"));
        return;
    }
    // Written back only once both are good, so a bad second number leaves the first box as typed.
    setTexto(QStringLiteral("Docum1"), n1);
    setTexto(QStringLiteral("Docum2"), n2);
    const QDate f1 = shell::ValidaFecha(texto(QStringLiteral("Fecha1")), control(QStringLiteral("Fecha1")));
    if (!f1.isValid())
        return;
    const QDate f2 = shell::ValidaFecha(texto(QStringLiteral("Fecha2")), control(QStringLiteral("Fecha2")));
    if (!f2.isValid())
        return;
    // Set again because another window may have changed them since the series was confirmed, and
    // preparaBuffer takes its context from the current session.
    s.SerieDocumento = texto(QStringLiteral("SeriePan"));
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QString::fromLatin1(m_d.clase);
    s.ProgramaActivo = QString::fromLatin1(m_d.opcion);

    // Starting from an empty request keeps formulas of an earlier run, such as AValorado, out of
    // this one.
    m_rptLis1 = PeticionInforme{};
    m_rptLis1.Destino = 0;
    m_rptLis1.TituloVentana = s.NombreEmpresa;
    m_rptLis1.ArchivoDatos = s.RutaBaseEmpresa;
    if (m_d.conModelo) {
        // Nothing printed when the run found nothing or failed: it has said so.
        if (!preparaBuffer(n1, n2, f1, f2) || engine::FilasImpresion(s.UsuarioActual) == 0) {
            if (auto* serie = control(QStringLiteral("SeriePan")); serie && serie->isEnabled())
                foco(QStringLiteral("SeriePan"));
            return;
        }
        const QString u = report::formulaLiteral(s.UsuarioActual);
        // A range with the same text at both ends amounts to equality: only the buffer rows of
        // this user are printed.
        m_rptLis1.FormulaSeleccion = QStringLiteral("{CabAux.AuxUsu} in %1 to %1").arg(u);
        // With the check box, AValorado is 'S' or 'N' as marked. Without it, class A always gets
        // 'S' and any other class gets no such formula.
        if (m_d.conValorado || QLatin1String(m_d.clase) == u"A")
            m_rptLis1.Formulas[QStringLiteral("AValorado")] =
                !m_d.conValorado || marcado(QStringLiteral("Valorado")) ? QStringLiteral("'S'") : QStringLiteral("'N'");
        m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\Modelos\\") + m_modelo;
    } else if (m_d.listado == DiferenciasAlbaranes::Listado::LineasDePedidos) {
        // The listings use no buffer: the report reads the document tables itself, limited by this
        // formula.
        m_rptLis1.FormulaSeleccion = formulaListado(n1, n2);
        m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\reports\\rliscli.rpt");
    } else {
        m_rptLis1.FormulaSeleccion = formulaListado(n1, n2);
        m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\reports\\rlisalb.rpt");
    }
    // Holds the address of the member, not a copy, so later changes to m_rptLis1 are changes to
    // the current report as well.
    InformeActual = &m_rptLis1;
    if (m_d.visorModal) {
        // The print ends on the series: leaving the print button now empties the numbers,
        // before the viewer takes the window's place.
        if (auto* serie = control(QStringLiteral("SeriePan")); serie && serie->isEnabled())
            foco(QStringLiteral("SeriePan"));
        CRXI::muestra(true);
    } else {
        // Keeps the user out of this window during the viewer call; the date boxes skip their
        // focus check while it is disabled.
        setEnabled(false);
        CRXI::muestra(false);
        setEnabled(true);
    }
    // Must follow setEnabled(true): a control inside a disabled window reports itself disabled,
    // and the focus would not be set.
    if (auto* serie = control(QStringLiteral("SeriePan")); serie && serie->isEnabled())
        foco(QStringLiteral("SeriePan"));
    // Offered after the main print and only for this exact model name, case included, since the
    // sheets reuse the request just printed.
    if (m_d.hojasFabricacion && m_modelo == u"lomido.pcl")
        hojasFabricacion();
}

QStringList VentanaAlbaranes::hojasDeFabricacion()
{
    QStringList hojas;
    // Gives LomiHoja1.pcl to LomiHoja7.pcl, in the order in which they are printed.
    for (int i = 1; i <= 7; ++i)
        hojas << QStringLiteral("LomiHoja%1.pcl").arg(i);
    return hojas;
}

void VentanaAlbaranes::hojasFabricacion()
{
    if (vb::MsgBox(QStringLiteral("¿Desea imprimir las Hojas de Fabricación?"), vb::vbYesNo + vb::vbQuestion)
        != vb::vbYes)
        return;
    // Each sheet over the same buffer, one viewer after the other; the destination says
    // printer, and the viewer prints it from there.
    const auto& s = db::sesion();
    // Keeps the selection and formulas of the delivery-note print. Each sheet starts again from
    // this copy, so nothing set for one sheet reaches the next.
    const PeticionInforme modelo = m_rptLis1;
    for (const QString& hoja : hojasDeFabricacion()) {
        m_rptLis1 = modelo;
        m_rptLis1.Destino = 1;
        m_rptLis1.ArchivoInforme = s.CarpetaDatos + QStringLiteral("\\Modelos\\") + hoja;
        InformeActual = &m_rptLis1;
        // Modal, because the next pass overwrites the very request InformeActual points to.
        CRXI::muestra(true);
    }
}

// Customers, series and dates are read from the boxes as they stand, not from the accepted codes
// that preparaBuffer uses. The numbers come as arguments in their stored form because they are
// compared as text, where 9 would sort after 12 unless both have the same width.
QString VentanaAlbaranes::formulaListado(const QString& n1, const QString& n2) const
{
    using report::formulaLiteral;
    const QString serie = formulaLiteral(texto(QStringLiteral("SeriePan")));
    const QString c1 = formulaLiteral(texto(QStringLiteral("Cliente1")));
    const QString c2 = formulaLiteral(texto(QStringLiteral("Cliente2")));
    const QString f1 = formulaLiteral(texto(QStringLiteral("Fecha1")));
    const QString f2 = formulaLiteral(texto(QStringLiteral("Fecha2")));
    if (m_d.listado == DiferenciasAlbaranes::Listado::LineasDePedidos)
        // The delivery-note lines made from the orders of the range.
        return QStringLiteral("{Histo.HisPer} in %1 to %2 and {Histo.HisDoc1} in %3 to %4 and "
                              "{Histo.HisSer} in %5 to %5 and {Histo.HisFec} in cdate(%6) to cdate(%7)"
                              " and {Histo.HisEst} ='A' and {Histo.HisTip}='C' ")
            .arg(c1, c2, formulaLiteral(n1), formulaLiteral(n2), serie, f1, f2);
    // All seven values go into a single arg() call, so a percent sign typed in a box is not taken
    // for a placeholder. This listing takes documents in any state except A.
    return QStringLiteral("{Cabece.CabPer} in %1 to %2 and {Cabece.CabSer} in %3 to %3 and "
                          "{Cabece.CabNum} in %4 to %5 and {Cabece.CabFec} in cdate(%6) to cdate(%7)"
                          " and {Cabece.CabEst} <>'A' and {Cabece.CabDef}='A' and {Cabece.CabTip}='C' ")
        .arg(c1, c2, serie, formulaLiteral(n1), formulaLiteral(n2), f1, f2);
}

// Runs the emission with the accepted customer codes. The context starts from the current session,
// which is why imprime fills type, class, series and option code beforehand.
bool VentanaAlbaranes::preparaBuffer(const QString& n1, const QString& n2, const QDate& f1, const QDate& f2)
{
    engine::ContextoDocumento ctx = engine::ContextoDocumento::actual();
    const bool ok = engine::PreparaEmision(ctx, m_cliente1, m_cliente2, n1, n2, f1, f2);
    // Done whether or not the preparation succeeded; the result is handed on afterwards.
    ctx.aSesion();
    return ok;
}

}  // namespace reports

namespace reports {

// Ties each form name to a function that creates a new window at every call. It has to run before
// one of the three can be opened by name, and the names must match those in the constants above.
void registraVentanasAlbaranes()
{
    forms::registraFormulario(QStringLiteral("FEmiAlb"), [] { return new VentanaAlbaranes(kFEmiAlb); });
    forms::registraFormulario(QStringLiteral("FRepAlb"), [] { return new VentanaAlbaranes(kFRepAlb); });
    forms::registraFormulario(QStringLiteral("FRepLAlb"), [] { return new VentanaAlbaranes(kFRepLAlb); });
}

}  // namespace reports
