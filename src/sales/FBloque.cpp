/*
 * Gathers the limits of a bulk conversion of customer orders, checks them and passes them to
 * ActualizaPedidosEnBloque, which reports back through callbacks. The series has to be accepted
 * first: that takes hold of its row and proposes the ranges of numbers and dates. m_serieTomada
 * names the row held at present, while m_serieAceptada names the last series accepted and outlives
 * the release at the end of a run. That difference lets a second run take the same row again
 * without asking for the series anew.
 */
#include "sales/FBloque.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "sales/ActualizacionBloque.h"
#include "sales/CajasVentas.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

const QStringList kCierranConEsc = {"Cliente1", "Cliente2", "SeriePan",
                                    "Docum1",   "Docum2",   "FechaAct"};

} // namespace

FBloque::FBloque(QWidget* parent) : forms::FormBase(QStringLiteral("FBloque"), parent) {
    setCaption(QStringLiteral("Actualización de  Pedidos de Clientes en Bloque"));
    setVentanaTwips({5040, 9555, 1300, 1200}, {6000, 11520, 1300, 1200});
    setTituloProceso(QStringLiteral("ACTUALIZACION DE PEDIDOS DE CLIENTE"));

    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Buscar"));
    barra->agregaSeparador();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* sel = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(sel);
    // Puts the label in the given column and its control in the next one, so column 2 fills
    // columns 2 and 3. A width of 0 leaves the control as it was made, which is how the date boxes
    // are added.
    const auto caja = [&](int fila, int col, const char* etiqueta, QWidget* w, int ancho = 0) {
        g->addWidget(new QLabel(QString::fromUtf8(etiqueta)), fila, col);
        if (ancho) AjustaAnchoCaja(w, ancho);
        g->addWidget(w, fila, col + 1, Qt::AlignLeft);
    };
    caja(0, 0, "Desde Cliente", forms::textBox(QStringLiteral("Cliente1"), 10), 10);
    g->addWidget(forms::label(QStringLiteral("NomCli1")), 0, 2, 1, 2);
    caja(1, 0, "Hasta Cliente", forms::textBox(QStringLiteral("Cliente2"), 10), 10);
    g->addWidget(forms::label(QStringLiteral("NomCli2")), 1, 2, 1, 2);
    caja(2, 0, "Serie", forms::textBox(QStringLiteral("SeriePan"), 2), 3);
    auto* d1 = forms::textBox(QStringLiteral("Docum1"), 6);
    auto* d2 = forms::textBox(QStringLiteral("Docum2"), 6);
    d1->setAlignment(Qt::AlignRight);
    d2->setAlignment(Qt::AlignRight);
    caja(3, 0, "Desde Pedido", d1, 7);
    caja(3, 2, "Hasta Pedido", d2, 7);
    caja(4, 0, "Desde Fecha", forms::dateBox(QStringLiteral("Fecha1")));
    caja(4, 2, "Hasta Fecha", forms::dateBox(QStringLiteral("Fecha2")));
    auto* fa = new QHBoxLayout;
    fa->addWidget(new QLabel(QStringLiteral("Fecha de Actualización en Albaranes")));
    fa->addWidget(forms::dateBox(QStringLiteral("FechaAct")));
    fa->addStretch();
    g->addLayout(fa, 5, 0, 1, 4);
    g->setColumnStretch(3, 1);
    principal->addWidget(sel);

    auto* progreso = forms::frame(QStringLiteral("Frame2"));
    auto* gp = new QHBoxLayout(progreso);
    // These names are the ones the progress callback in actualiza writes to.
    for (const auto& [nombre, etiqueta] :
         {std::pair{"Albaran", "Albarán"}, std::pair{"CabPer", "Cliente"},
          std::pair{"CabNum", "Pedido"}}) {
        gp->addWidget(new QLabel(QString::fromUtf8(etiqueta)));
        auto* t = forms::textBox(QString::fromLatin1(nombre), 10);
        forms::setSoloMostrar(t);
        AjustaAnchoCaja(t, 10);
        gp->addWidget(t);
    }
    // The frame stays hidden until the first progress report of a run shows it.
    progreso->setVisible(false);
    principal->addWidget(progreso);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(
        forms::commandButton(QStringLiteral("Actualiza"), QStringLiteral("Actualizar")));
    principal->addLayout(botones);
    principal->addStretch();

    CajasDeClientes(this);
    CajaDeSerie(this, QStringLiteral("SeriePan"), [this] { aceptaSerie(); });
    // Enter checks the number and moves on, and an empty box is accepted as it is; other keys go
    // through the digits filter. Capturing the pointer c is sound because it points to a string
    // literal, which outlives the handlers.
    for (const char* c : {"Docum1", "Docum2"})
        onKeyPress(QString::fromLatin1(c), [this, c](forms::Evento& e) {
            if (!e.esEnter()) {
                shell::SoloEnteros(e);
                return;
            }
            e.descartar();
            e.detener();
            QString t = texto(QString::fromLatin1(c)).trimmed();
            if (!t.isEmpty() && !shell::ValidaNumeroDocumento(t)) {
                foco(QString::fromLatin1(c));
                return;
            }
            setTexto(QString::fromLatin1(c), t);
            siguienteCampo();
        });
    for (const char* c : {"Fecha1", "Fecha2", "FechaAct"}) {
        const QString nombre = QString::fromLatin1(c);
        onKeyDown(nombre, [this, nombre](forms::Evento& e) {
            // Up and Down are checked in the three date boxes, Enter in FechaAct alone. With an
            // invalid date the key is discarded.
            const bool mueve = e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down ||
                               (nombre == QLatin1String("FechaAct") && e.esEnter());
            if (!mueve) return;
            if (!shell::ValidaFecha(texto(nombre), control(nombre)).isValid()) e.descartar();
            e.detener();
        });
        onLostFocus(nombre, [this, nombre] {
            // Without this test, hiding the window or disabling the box would check the date and
            // could pull the focus back.
            if (!isVisible() || !control(nombre)->isEnabled()) return;
            if (!shell::ValidaFecha(texto(nombre), control(nombre)).isValid()) foco(nombre);
        });
    }
    onClick(QStringLiteral("Actualiza"), [this] { actualiza(); });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        // The index starts at 1 and counts separators as well: Calculadora is 2, Buscar 6 and
        // Salir 8. Adding or moving anything on the toolbar means changing these numbers.
        if (e.indice == 2)
            shell::Calculadora();
        else if (e.indice == 6)
            shell::ConsultaF6(this, controlActivo());
        else if (e.indice == 8)
            descargar();
    });
}

// Releases the row also when the window is destroyed without passing through formUnload.
FBloque::~FBloque() {
    liberaSerie();
}

// The dates start as today, and Fecha1 and Fecha2 may be replaced once a series is accepted. The
// order numbers stay empty until then.
void FBloque::formLoad() {
    QString c1, c2, n1, n2;
    reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
    setTexto(QStringLiteral("Cliente1"), c1);
    setTexto(QStringLiteral("Cliente2"), c2);
    setTexto(QStringLiteral("NomCli1"), n1);
    setTexto(QStringLiteral("NomCli2"), n2);
    const QString hoy = TextoFecha(QDate::currentDate());
    for (const char* c : {"Fecha1", "Fecha2", "FechaAct"})
        setTexto(QString::fromLatin1(c), hoy);
    shell::MensajeEstado(0);
    foco(QStringLiteral("Cliente1"));
}

void FBloque::formUnload(bool&) {
    liberaSerie();
    db::sesion().ProgramaActivo.clear();
}

void FBloque::formKeyDown(forms::Evento& e) {
    CierraConEscape(this, e, kCierranConEsc);
}

// The name is cleared before the attempt and stored after it succeeds, so serieTomada() never
// names a row that this call failed to take.
bool FBloque::tomaSerie(const QString& serie) {
    m_serieTomada.clear();
    if (!m_series.tomaSerie(serie)) return false;
    m_serieTomada = serie;
    return true;
}

void FBloque::liberaSerie() {
    m_series.libera();
    m_serieTomada.clear();
}

// Accepts the series in the box, trimmed and in capitals. If its row cannot be taken, the previous
// acceptance is dropped too, and actualiza will refuse to run until a series is accepted.
void FBloque::aceptaSerie() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    setTexto(QStringLiteral("SeriePan"), serie);
    if (!tomaSerie(serie)) {
        m_serieAceptada.clear();
        return;
    }
    m_serieAceptada = serie;
    db::Sesion& s = db::sesion();
    // RangoDocumentos receives just the customers as arguments; type, class and series are left in
    // the session before the call.
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("P");
    s.SerieDocumento = serie;
    QString d1, d2;
    QDate f1, f2;
    reports::RangoDocumentos(texto(QStringLiteral("Cliente1")), texto(QStringLiteral("Cliente2")),
                             d1, d2, f1, f2);
    // The ranges are replaced when both ends were found. Otherwise the boxes keep what they had.
    // FechaAct is not affected in either case.
    if (!d1.isEmpty() && !d2.isEmpty()) {
        setTexto(QStringLiteral("Docum1"), d1);
        setTexto(QStringLiteral("Docum2"), d2);
        setTexto(QStringLiteral("Fecha1"), TextoFecha(f1));
        setTexto(QStringLiteral("Fecha2"), TextoFecha(f2));
    }
    siguienteCampo();
}

void FBloque::actualiza() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    // The box can be edited after the series was accepted. If A was accepted and the box now says
    // B, the run stops here, because the row held and the ranges proposed belong to A.
    if (m_serieAceptada.isEmpty() || serie != m_serieAceptada) {
        vb::MsgBox(QStringLiteral("Acepte la serie con Intro antes de actualizar."),
                   vb::vbExclamation);
        foco(QStringLiteral("SeriePan"));
        return;
    }
    SeleccionBloque sel;
    sel.cliente1 = texto(QStringLiteral("Cliente1")).trimmed();
    sel.cliente2 = texto(QStringLiteral("Cliente2")).trimmed();
    sel.serie = serie;
    sel.docum1 = texto(QStringLiteral("Docum1"));
    sel.docum2 = texto(QStringLiteral("Docum2"));
    // The three dates are checked before the row is taken again or the cursor changed, so these
    // early returns have nothing to undo.
    sel.fecha1 =
        shell::ValidaFecha(texto(QStringLiteral("Fecha1")), control(QStringLiteral("Fecha1")));
    if (!sel.fecha1.isValid()) return;
    sel.fecha2 =
        shell::ValidaFecha(texto(QStringLiteral("Fecha2")), control(QStringLiteral("Fecha2")));
    if (!sel.fecha2.isValid()) return;
    sel.fechaAct =
        shell::ValidaFecha(texto(QStringLiteral("FechaAct")), control(QStringLiteral("FechaAct")));
    if (!sel.fechaAct.isValid()) return;
    // The row was released by the last run: this run holds it again until it ends.
    if (m_serieTomada.isEmpty() && !tomaSerie(serie)) return;

    AvisosBloque avisos;
    avisos.mensaje = [](const QString& t, int estilo) { vb::MsgBox(t, estilo); };
    avisos.pitido = [] { QApplication::beep(); };
    avisos.progreso = [this](const engine::DatosConversion& d) {
        muestra(QStringLiteral("Frame2"), true);
        setTexto(QStringLiteral("Albaran"), d.Albaran);
        setTexto(QStringLiteral("CabPer"), d.CabPer);
        setTexto(QStringLiteral("CabNum"), d.CabNum);
        // Lets the window repaint during the run while keeping keys and clicks out, so the user
        // cannot start a second run or close the window halfway through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool sinPedidos = false;
    try {
        sinPedidos = ActualizaPedidosEnBloque(sel, avisos).sinPedidos;
    } catch (const dao::DaoError& e) {
        // Override cursors are stacked. The wait cursor is removed so that the message shows the
        // normal pointer, then set again so that the restore after the catch has one to remove.
        QApplication::restoreOverrideCursor();
        vb::MsgBox(QStringLiteral("Número de error: ") + QString::number(e.number()) +
                       QLatin1Char('\n') + e.description(),
                   vb::vbCritical);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    // Reached after a normal run and after a database error alike. m_serieAceptada is kept, so the
    // next run takes the row again by itself.
    liberaSerie();
    // After an error sinPedidos is still false, so the focus returns to the first customer as it
    // does after a run that found orders.
    if (!sinPedidos) foco(QStringLiteral("Cliente1"));
}

} // namespace sales
