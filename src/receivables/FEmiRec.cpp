/*
 * Prints receipts for one series and a range of customers, invoices and dates, using a report
 * template chosen from a folder. One class serves both first issue and repetition: m_repeticion
 * changes the window's name, size and titles, the receipt state that is selected and the flag
 * given to the viewer. Entering the series stores it in the session and has a document range
 * proposed; imprime then checks the boxes, has comprueba compare invoices with receipts, and fills
 * m_peticion. The report code reaches that request through the global pointer
 * reports::InformeActual, so it must be complete before the viewer is called.
 */
#include "receivables/FEmiRec.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/Registro.h"
#include "platform/vb/MsgBox.h"
#include "receivables/CajasRango.h"
#include "receivables/OperacionesCobro.h"
#include "reports/CRXI.h"
#include "reports/DHasta.h"
#include "reports/Impresora.h"
#include "reports/Listados.h"
#include "reports/VentanasDocumentos.h"
#include "shell/Utilidades.h"

namespace receivables {

namespace {
constexpr const char* kFaltanDatos = "Introduzca los datos de pantalla y seleccione el modelo.";
// First entry of cbErrores, acting as its heading: two discrepancies give a list of three entries.
constexpr const char* kTextoErrores = "Pulse aquí para ver las discrepancias entre facturas y recibos";
} // namespace

// The two modes also differ in form name, FRepRec or FEmiRec, although the class is the same.
FEmiRec::FEmiRec(bool repeticion)
    : forms::DialogBase(repeticion ? QStringLiteral("FRepRec") : QStringLiteral("FEmiRec")),
      m_repeticion(repeticion) {
    setCaption(repeticion ? QStringLiteral("Repetición de Recibos") : QStringLiteral("Emisión de Recibos"));
    if (repeticion)
        setVentanaTwips({7050, 10255, 1400, 1200}, {8010, 11250, 2500, 3000});
    else
        setVentanaTwips({7185, 10185, 1400, 1200}, {7710, 11160, 2400, 1800});
    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // Gaps count as toolbar positions: gap 1, Calculadora 2, gaps 3 to 5, Consulta 6, gap 7, Salir
    // 8. The click handler below tests for 8, so adding or removing an item before Salir means
    // changing that number.
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    for (int i = 3; i <= 5; ++i) barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Consulta"), QStringLiteral("Consulta por nombre"));
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* sel = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(sel);
    g->addWidget(new QLabel(QStringLiteral("Serie")), 0, 0);
    g->addWidget(forms::textBox(QStringLiteral("SeriePan"), 2), 0, 1);
    // Adds one "from/to" row of two labelled boxes, either dates or text of up to 10 characters.
    // The cast is needed because the two branches of the conditional yield different pointer
    // types, and QWidget* is the common one.
    const auto par = [&](int fila, const char* t1, const char* c1, const char* t2, const char* c2,
                         bool fecha) {
        g->addWidget(new QLabel(QString::fromUtf8(t1)), fila, 0);
        g->addWidget(fecha ? static_cast<QWidget*>(forms::dateBox(QString::fromLatin1(c1)))
                           : forms::textBox(QString::fromLatin1(c1), 10),
                     fila, 1);
        g->addWidget(new QLabel(QString::fromUtf8(t2)), fila, 2);
        g->addWidget(fecha ? static_cast<QWidget*>(forms::dateBox(QString::fromLatin1(c2)))
                           : forms::textBox(QString::fromLatin1(c2), 10),
                     fila, 3);
    };
    par(1, "Desde Cliente", "Cliente1", "Hasta Cliente", "Cliente2", false);
    g->addWidget(forms::label(QStringLiteral("NomCli1")), 2, 1);
    g->addWidget(forms::label(QStringLiteral("NomCli2")), 2, 3);
    par(3, "Desde Factura", "Docum1", "Hasta Factura", "Docum2", false);
    par(4, "Desde Fecha", "Fecha1", "Hasta Fecha", "Fecha2", true);
    principal->addWidget(sel);

    auto* imp = forms::frame(QStringLiteral("Frame2"));
    auto* gi = new QGridLayout(imp);
    gi->addWidget(new QLabel(QStringLiteral("Modelo de Impresión")), 0, 0);
    auto* modelos = forms::fileList(QStringLiteral("File1"));
    modelos->setMaximumHeight(70);
    gi->addWidget(modelos, 1, 0, 3, 1);
    gi->addWidget(new QLabel(QStringLiteral("Fecha Expedición")), 0, 1);
    gi->addWidget(forms::dateBox(QStringLiteral("FechaRec")), 0, 2);
    gi->addWidget(new QLabel(QStringLiteral("Localidad")), 1, 1);
    gi->addWidget(forms::textBox(QStringLiteral("Localidad"), 40), 1, 2);
    gi->addWidget(forms::label(QStringLiteral("Impresora")), 2, 1);
    gi->addWidget(forms::label(QStringLiteral("Puerto")), 2, 2);
    gi->addWidget(forms::commandButton(QStringLiteral("Configurar"), QStringLiteral("Configurar")), 3, 1);
    gi->addWidget(forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir")), 3, 2);
    principal->addWidget(imp);
    auto* errores = forms::comboBox(QStringLiteral("cbErrores"));
    principal->addWidget(errores);
    principal->addWidget(forms::label(QStringLiteral("lblMensa")));
    principal->addStretch();

    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            serieIntro();
        }
    });
    // The range boxes share one handler, which receives the box, its name label and the key, so
    // clienteIntro needs no separate version for Cliente1 and Cliente2.
    ConectaCajasRango(this, [this](const char* caja, const char* nombre, int tecla) {
        clienteIntro(caja, nombre, tecla);
    });
    onClick(QStringLiteral("Imprimir"), [this] { imprime(); });
    onClick(QStringLiteral("Configurar"), [this] {
        // Asks for the same data as imprime, both invoice numbers and a template, before the
        // printer can be configured.
        if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
            texto(QStringLiteral("Docum2")).trimmed().isEmpty() ||
            control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().isEmpty()) {
            QApplication::beep();
            vb::MsgBox(QString::fromUtf8(kFaltanDatos), vb::vbExclamation);
            return;
        }
        reports::ConfiguraImpresora(this);
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        if (e.indice == 8) descargar();
    });
}

void FEmiRec::formLoad() {
    // The process title is set only when the window is not modal.
    if (!esModal())
        setTituloProceso(m_repeticion ? QStringLiteral("REPETICION DE DOCUMENTOS")
                                      : QStringLiteral("EMISION DE RECIBOS"));
    auto* modelos = control<forms::ListaFicheros>(QStringLiteral("File1"));
    modelos->setPatron(QStringLiteral("*.rec"));
    modelos->setCarpeta(db::sesion().CarpetaDatos + QStringLiteral("/Modelos"));
    // The first template is preselected so that printing works without a click on the list. If the
    // folder has no *.rec file nothing is selected, and imprime refuses to go on.
    if (modelos->count() > 0) modelos->setCurrentRow(0);
    setTexto(QStringLiteral("Impresora"), reports::impresoraActual());
    setTexto(QStringLiteral("Puerto"), reports::puertoImpresora());
    QString c1, c2, n1, n2;
    // Fills the four strings by reference: the first and last customer codes and their names, as
    // starting values the user can narrow.
    reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Cliente1"), c1);
    setTexto(QStringLiteral("Cliente2"), c2);
    setTexto(QStringLiteral("NomCli1"), n1);
    setTexto(QStringLiteral("NomCli2"), n2);
    control<forms::DateBox>(QStringLiteral("FechaRec"))->setFecha(QDate::currentDate());
    auto* errores = control<QComboBox>(QStringLiteral("cbErrores"));
    // Stays hidden until comprueba has discrepancies to show.
    errores->setVisible(false);
    foco(QStringLiteral("SeriePan"));
}

void FEmiRec::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    e.descartar();
    descargar();
}

// The series is trimmed and put in upper case, so " a" becomes "A" both on screen and in the
// session.
void FEmiRec::serieIntro() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    db::Sesion& s = db::sesion();
    // Type and series go into the session before ProponeRangoDocumentos is called, since that call
    // is handed nothing but the window. Keep this order. The values remain in the session
    // afterwards.
    s.TipoDocumento = QStringLiteral("C");
    s.SerieDocumento = serie;
    ProponeRangoDocumentos(this);
    foco(QStringLiteral("Cliente1"));
}

// Focus moves on only when the box is accepted; otherwise the user stays on it.
void FEmiRec::clienteIntro(const char* caja, const char* nombre, int tecla) {
    if (ValidaCajaCliente(this, caja, nombre, tecla)) siguienteCampo();
}

// Returns true when the comparison lists no discrepancies. Otherwise it shows them, moves focus to
// the list and returns false, leaving it to imprime to ask whether to go on.
bool FEmiRec::comprueba() {
    auto* errores = control<QComboBox>(QStringLiteral("cbErrores"));
    // Emptied and hidden on each run, so that differences from an earlier attempt are not mixed
    // with the new ones.
    errores->clear();
    errores->setVisible(false);
    errores->addItem(QString::fromUtf8(kTextoErrores));
    const ComparacionRecibos c = ComparaFacturasRecibos(
        texto(QStringLiteral("SeriePan")).trimmed(), texto(QStringLiteral("Docum1")),
        texto(QStringLiteral("Docum2")), shell::LeeFecha(texto(QStringLiteral("Fecha1"))),
        shell::LeeFecha(texto(QStringLiteral("Fecha2"))));
    if (!c.hayFacturas) vb::MsgBox(QStringLiteral("No hay datos para emitir."), vb::vbInformation);
    if (c.discrepancias.isEmpty()) return true;
    errores->addItems(c.discrepancias);
    // The label shows just the last discrepancy; the full set is in the list.
    setTexto(QStringLiteral("lblMensa"), c.discrepancias.last());
    errores->setVisible(true);
    errores->setFocus();
    return false;
}

// Works in a fixed order: required data, comparison, request, viewer. Either of the first two can
// stop it before m_peticion is touched.
void FEmiRec::imprime() {
    const QString modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    if (texto(QStringLiteral("Docum1")).trimmed().isEmpty() ||
        texto(QStringLiteral("Docum2")).trimmed().isEmpty() || modelo.isEmpty()) {
        QApplication::beep();
        vb::MsgBox(QString::fromUtf8(kFaltanDatos), vb::vbExclamation);
        return;
    }
    // The question is asked only if comprueba fails. The second button, No, is the default, so
    // pressing Enter without reading does not print.
    if (!comprueba() &&
        vb::MsgBox(QStringLiteral("Errores en los totales entre Facturas y recibos. ¿Desea "
                                  "imprimirlos no obstante?"),
                   vb::vbYesNo + vb::vbExclamation + vb::vbDefaultButton2,
                   QStringLiteral("Diferencias entre facturas y recibos")) != vb::vbYes) {
        foco(QStringLiteral("Cliente1"));
        return;
    }
    const db::Sesion& s = db::sesion();
    // Writes a Crystal range such as "{Recibos.RecFac} in 100 to 200", with each bound passed
    // through formulaLiteral. Both ends are included.
    const auto rango = [](const QString& campo, const QString& a, const QString& b) {
        return campo + QStringLiteral(" in ") + report::formulaLiteral(a) + QStringLiteral(" to ") +
               report::formulaLiteral(b);
    };
    // Turns the box into a date and writes it back as dd/MM/yyyy inside cdate(), so the formula
    // compares RecFec with dates and not with text, however the user typed it.
    const auto fecha = [this](const char* caja) {
        return QStringLiteral("cdate(") +
               report::formulaLiteral(
                   shell::LeeFecha(texto(QString::fromLatin1(caja))).toString(QStringLiteral("dd/MM/yyyy"))) +
               QStringLiteral(")");
    };
    // Starts from an empty request so that no formula or parameter survives from an earlier print.
    // It is a member and not a local because InformeActual keeps pointing to it after this method
    // returns.
    m_peticion = {};
    m_peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + modelo;
    m_peticion.ArchivoDatos = s.RutaBaseEmpresa;
    m_peticion.TituloVentana = s.NombreEmpresa;
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed();
    // The conditions are joined with "and", so a receipt must meet them all. The series uses one
    // value for both bounds, which limits it to that series. The last condition separates the
    // modes: RecEst is "C" when repeating and "Z" on first issue.
    m_peticion.FormulaSeleccion =
        rango(QStringLiteral("{Recibos.RecCli}"), texto(QStringLiteral("Cliente1")).trimmed(),
              texto(QStringLiteral("Cliente2")).trimmed()) +
        QStringLiteral(" and ") + rango(QStringLiteral("{Recibos.RecSer}"), serie, serie) +
        QStringLiteral(" and ") +
        rango(QStringLiteral("{Recibos.RecFac}"), texto(QStringLiteral("Docum1")),
              texto(QStringLiteral("Docum2"))) +
        QStringLiteral(" and {Recibos.RecFec} in ") + fecha("Fecha1") + QStringLiteral(" to ") +
        fecha("Fecha2") + QStringLiteral(" and {Recibos.RecEst} = ") +
        report::formulaLiteral(m_repeticion ? QStringLiteral("C") : QStringLiteral("Z"));
    // The expedition date and town come from the screen, not from the receipts. The date goes both
    // as a formula and as parameter 1.
    m_peticion.Formulas[QStringLiteral("FechaExp")] = report::formulaLiteral(texto(QStringLiteral("FechaRec")));
    m_peticion.Formulas[QStringLiteral("Localidad")] = report::formulaLiteral(texto(QStringLiteral("Localidad")));
    m_peticion.Parametros[1] = texto(QStringLiteral("FechaRec"));
    reports::InformeActual = &m_peticion;
    // The window is disabled around the call so that a second click on Imprimir cannot rewrite
    // m_peticion while the report is using it.
    setEnabled(false);
    // The argument is true on first issue and false on repetition.
    reports::CRXI::muestra(!m_repeticion);
    setEnabled(true);
    // With the numbers cleared, imprime rejects another click until a new range is given; focus
    // returns to the series, where Enter proposes one.
    setTexto(QStringLiteral("Docum1"), QString());
    setTexto(QStringLiteral("Docum2"), QString());
    foco(QStringLiteral("SeriePan"));
}

} // namespace receivables
