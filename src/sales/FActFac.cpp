/*
 * Runs the invoice update window, from the question about all invoices to the progress of the run.
 * The constructor builds the widgets and wires their handlers by name, and formLoad sets the
 * starting state. The answer in Todas leads to the customer boxes or straight to the series;
 * confirming the series reaches pasoSerie through m_rango, which takes the series row into m_serie
 * and proposes a range. actualizar reads the boxes again, validates, lets the row go and calls
 * ActualizaFacturas. The row is also let go when the window unloads.
 */
#include "sales/FActFac.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/DaoError.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/vb/MsgBox.h"
#include "reports/DHasta.h"
#include "sales/ActualizaFacturas.h"
#include "sales/CajasVentas.h"
#include "sales/RangoFacturacion.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace sales {

namespace {

// For control names, which are plain ASCII; texts with accents use QStringLiteral.
QString n(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace

FActFac::FActFac(QWidget* parent) : forms::DialogBase(QStringLiteral("FActFac"), parent) {
    setCaption(QStringLiteral("Actualización de Facturas"));
    setVentanaTwips({6855, 9765, 2000, 1500}, {7830, 11400, 2000, 1500});
    setTituloProceso(QStringLiteral("ACTUALIZACION DE FACTURAS"));

    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(n("Toolbar1"));
    barra->agregaHueco();
    barra->agregaBoton(n("Calcula"), QStringLiteral("Calculadora"));
    barra->agregaSeparador();
    barra->agregaHueco();
    barra->agregaHueco();
    barra->agregaBoton(n("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    barra->agregaSeparador();
    barra->agregaBoton(n("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* pregunta = new QHBoxLayout;
    pregunta->addWidget(new QLabel(QStringLiteral("Desea Actualizar Todas las Facturas (S/N)")));
    auto* todas = forms::textBox(n("Todas"), 1);
    AjustaAnchoCaja(todas, 2);
    pregunta->addWidget(todas);
    pregunta->addStretch();
    principal->addLayout(pregunta);

    m_rango = new RangoFacturacion(this, kCamposFActFac);
    // The callback is the only way into pasoSerie, so the series row is taken when the series is
    // confirmed and not while it is being typed.
    m_rango->setAlConfirmarSerie([this] { pasoSerie(); });
    principal->addWidget(m_rango->marcoRangos());

    auto* marco2 = forms::frame(n("Frame2"));
    auto* g2 = new QGridLayout(marco2);
    g2->addWidget(forms::checkBox(n("PasaConta"),
                                  QStringLiteral("Pasar Efectos Impagados a Cartera de &Contabilidad")),
                  0, 0, 1, 3);
    g2->addWidget(new QLabel(QStringLiteral("Código de Cartera Contable")), 1, 0);
    auto* cartera = forms::textBox(n("Cartera"), 12);
    AjustaAnchoCaja(cartera, 12);
    g2->addWidget(cartera, 1, 1, Qt::AlignLeft);
    g2->addWidget(new QLabel(QStringLiteral("Código de Diario Contable")), 2, 0);
    auto* diario = forms::textBox(n("Diario"), 6);
    AjustaAnchoCaja(diario, 6);
    g2->addWidget(diario, 2, 1, Qt::AlignLeft);
    g2->addWidget(new QLabel(QStringLiteral("Fecha de Contabilización")), 3, 0);
    g2->addWidget(forms::dateBox(n("FechaCon")), 3, 1, Qt::AlignLeft);
    g2->addWidget(forms::commandButton(n("Correcto"), QStringLiteral("Actualizar")), 1, 2, 3, 1,
                  Qt::AlignRight | Qt::AlignVCenter);
    g2->setColumnStretch(2, 1);
    principal->addWidget(marco2);

    // Stays hidden outside a run: formLoad hides it, the progress callback shows it and actualizar
    // hides it again.
    auto* marco3 = forms::frame(n("Frame3"), QStringLiteral("Registro en curso "));
    auto* g3 = new QGridLayout(marco3);
    g3->addWidget(new QLabel(QStringLiteral("Cliente")), 0, 0);
    auto* cliente = forms::label(n("Cliente"));
    cliente->setMinimumWidth(260);
    g3->addWidget(cliente, 0, 1, 1, 3);
    g3->addWidget(new QLabel(QStringLiteral("Factura")), 1, 0);
    g3->addWidget(forms::label(n("NumFac")), 1, 1);
    g3->addWidget(new QLabel(QStringLiteral("Fecha")), 1, 2);
    g3->addWidget(forms::label(n("FechaFactu")), 1, 3);
    auto* barraProgreso = forms::progressBar(n("Progreso"));
    g3->addWidget(barraProgreso, 2, 0, 1, 4);
    g3->setColumnStretch(3, 1);
    principal->addWidget(marco3);
    principal->addStretch();

    onKeyPress(n("Todas"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        respuestaTodas();
    });
    // The vertical arrows count as an answer just like Enter, so they cannot leave the box with
    // the reply unread.
    onKeyDown(n("Todas"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
        e.descartar();
        e.detener();
        respuestaTodas();
    });
    // These are the two boxes respuestaTodas can lead to, Cliente1 after "N" and SeriePan after
    // "S", so both ways past the question are watched.
    onGotFocus(n("Cliente1"), [this] { preguntaPrimero(n("Cliente1")); });
    onGotFocus(n("SeriePan"), [this] { preguntaPrimero(n("SeriePan")); });
    for (const auto& [caja, etiqueta] :
         {std::pair{"Cliente1", "Nombre1"}, std::pair{"Cliente2", "Nombre2"}}) {
        onKeyPress(n(caja), [this, caja, etiqueta](forms::Evento& e) {
            if (!e.esEnter() && !e.esCaracter('?')) return;
            // Read before the key is discarded, so the result does not depend on what descartar()
            // leaves in the event.
            const bool consulta = e.esCaracter('?');
            e.descartar();
            e.detener();
            clienteIntro(n(caja), n(etiqueta), consulta);
        });
    }
    onClick(n("PasaConta"), [this] { pasaConta(); });
    onKeyPress(n("FechaCon"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        if (shell::ValidaFecha(texto(n("FechaCon")), control(n("FechaCon"))).isValid())
            foco(n("Correcto"));
        else
            foco(n("FechaCon"));
    });
    onLostFocus(n("FechaCon"), [this] {
        QWidget* caja = control(n("FechaCon"));
        // The box also loses the focus when it is disabled or the window goes away. Without this
        // test an invalid date would then pull the focus back to a box that cannot take it.
        if (!caja->isEnabled() || !isVisible()) return;
        if (!shell::ValidaFecha(texto(n("FechaCon")), caja).isValid()) foco(n("FechaCon"));
    });
    onClick(n("Correcto"), [this] { actualizar(); });
    onClick(n("Toolbar1"), [this](forms::Evento& e) {
        // The value is the key given to agregaBoton, so both strings have to change together.
        const QString clave = e.valor.toString();
        if (clave == QLatin1String("Calcula"))
            shell::Calculadora();
        else if (clave == QLatin1String("Buscar"))
            shell::ConsultaF6(this, controlActivo());
        else if (clave == QLatin1String("Salir"))
            descargar();
    });
}

void FActFac::formLoad() {
    m_todasContestada = false;
    m_rango->cargaDefectos();
    setTexto(n("FechaCon"), RangoFacturacion::textoFecha(QDate::currentDate()));
    setMarcado(n("PasaConta"), false);
    // Disabled directly to match the cleared check box; calling pasaConta would also move the
    // focus to the button.
    for (const char* c : {"Cartera", "Diario", "FechaCon"})
        habilita(n(c), false);
    muestra(n("Frame3"), false);
    foco(n("Todas"));
}

// Undoes what pasoSerie may have left behind: the held series row and the active program in the
// session. The cancel flag is ignored, so this window does not stop its own closing.
void FActFac::formUnload(bool&) {
    m_serie.cierra();
    db::sesion().ProgramaActivo.clear();
}

void FActFac::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    e.descartar();
    e.detener();
    descargar();
}

bool FActFac::serieRetenida() const {
    return m_serie.retenida();
}

// Accepts "S" or "N" in either case, with blanks around it: " s" counts as "S". Any other reply,
// an empty one included, beeps and keeps the user at the question.
void FActFac::respuestaTodas() {
    const QString r = texto(n("Todas")).trimmed().toUpper();
    if (r == QLatin1String("S")) {
        // Set before the focus moves, because reaching SeriePan calls preguntaPrimero, which would
        // otherwise send the user back here.
        m_todasContestada = true;
        habilita(n("Cliente1"), false);
        habilita(n("Cliente2"), false);
        QString c1, c2, n1, n2;
        // The whole customer range is written into the disabled boxes, so pasoSerie and actualizar
        // read it from there as if it had been typed.
        reports::RangoDesdeHasta(c1, c2, n1, n2, QStringLiteral("rsCli"));
        setTexto(n("Cliente1"), c1);
        setTexto(n("Cliente2"), c2);
        setTexto(n("Nombre1"), n1);
        setTexto(n("Nombre2"), n2);
        const QString hoy = RangoFacturacion::textoFecha(QDate::currentDate());
        for (const char* c : {"Fecha1", "Fecha2", "FechaCon"})
            setTexto(n(c), hoy);
        foco(n("SeriePan"));
    } else if (r == QLatin1String("N")) {
        m_todasContestada = true;
        habilita(n("Cliente1"), true);
        habilita(n("Cliente2"), true);
        foco(n("Cliente1"));
    } else {
        // Clearing the flag arms preguntaPrimero again, so leaving after a wrong reply brings the
        // user back once more.
        m_todasContestada = false;
        QApplication::beep();
        foco(n("Todas"));
    }
}

// The question comes before the ranges: the first time the customer or series box is
// reached, the focus goes back to it once.
void FActFac::preguntaPrimero(const QString& caja) {
    Q_UNUSED(caja);
    if (m_todasContestada) return;
    // Set although nothing was answered, which is what limits the return to one: a second visit to
    // Cliente1 or SeriePan goes through. The flag therefore does not prove that Todas holds an
    // answer.
    m_todasContestada = true;
    foco(n("Todas"));
}

void FActFac::clienteIntro(const QString& caja, const QString& etiqueta, bool consulta) {
    db::Sesion& s = db::sesion();
    if (consulta) {
        // Cleared first, so a search closed without a choice leaves the box empty instead of
        // showing the code of an earlier search.
        s.CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("CliCodKey"), texto(caja).trimmed(), QString(),
                              QStringLiteral("Clientes"), true);
        setTexto(caja, s.CodigoElegido);
        // The chosen code is not looked up yet; Enter on the box does that, fills in the name and
        // moves on.
        foco(caja);
        return;
    }
    QString codigo = texto(caja).trimmed();
    QString nombre;
    bool encontrado = false;
    // An empty box skips the lookup and is treated as not found, so Enter cannot pass a customer
    // box left blank.
    if (!codigo.isEmpty()) reports::BuscaCodigoRango(codigo, nombre, encontrado, QStringLiteral("rsCli"));
    if (!encontrado) {
        setTexto(caja, QString());
        setTexto(etiqueta, QString());
        foco(caja);
        return;
    }
    setTexto(caja, codigo);
    setTexto(etiqueta, nombre);
    siguienteCampo();
}

void FActFac::pasoSerie() {
    const QString serie = m_rango->serie();
    // The session is changed only once the row is held, so a refused series leaves it as it was
    // and the focus stays on the series.
    if (!m_serie.tomaSerie(serie)) {
        foco(n("SeriePan"));
        return;
    }
    db::Sesion& s = db::sesion();
    s.TipoDocumento = QStringLiteral("C");
    s.ClaseDocumento = QStringLiteral("A");
    s.SerieDocumento = serie;
    s.ProgramaActivo = QStringLiteral("PACTUALI");
    // The proposal depends on both customer codes, so the customers must be settled before the
    // series is confirmed.
    m_rango->proponeRango(texto(n("Cliente1")).trimmed().toUpper(),
                          texto(n("Cliente2")).trimmed().toUpper());
    siguienteCampo();
}

// Enables the three accounting boxes with the check and takes the focus to the next useful place:
// Cartera when checked, the update button when not.
void FActFac::pasaConta() {
    const bool marcada = marcado(n("PasaConta"));
    for (const char* c : {"Cartera", "Diario", "FechaCon"})
        habilita(n(c), marcada);
    foco(marcada ? n("Cartera") : n("Correcto"));
}

// Gathers the request from the boxes at the moment of the click. A failed validation returns
// before the series is let go, so the user can correct the data with the row still held.
void FActFac::actualizar() {
    PeticionActualizacion p;
    p.serie = m_rango->serie();
    p.clienteDesde = texto(n("Cliente1")).trimmed().toUpper();
    p.clienteHasta = texto(n("Cliente2")).trimmed().toUpper();
    p.facturaDesde = m_rango->numero(n("Docum1"));
    p.facturaHasta = m_rango->numero(n("Docum2"));
    p.fechaDesde = m_rango->fecha(n("Fecha1"));
    p.fechaHasta = m_rango->fecha(n("Fecha2"));
    // Taken from the box and not from m_todasContestada, which may be true without an answer.
    // Anything other than "S" means the ranges.
    p.todas = texto(n("Todas")).trimmed().toUpper() == QLatin1String("S");
    p.pasaConta = marcado(n("PasaConta"));
    p.parametros.Cartera = texto(n("Cartera")).trimmed();
    p.parametros.Diario = texto(n("Diario")).trimmed();
    p.parametros.FechaCon = texto(n("FechaCon")).trimmed();
    // The accounting values are copied into the request in any case but checked only when they are
    // to be used, so stale text in disabled boxes does not block a run.
    if (p.pasaConta) {
        QString motivo;
        if (!ParametrosContablesValidos(p.parametros, &motivo)) {
            QApplication::beep();
            vb::MsgBox(motivo, vb::vbExclamation);
            foco(n("Cartera"));
            return;
        }
        if (!shell::ValidaFecha(p.parametros.FechaCon, control(n("FechaCon"))).isValid()) {
            foco(n("FechaCon"));
            return;
        }
    }
    // The series is held until the update starts; the run numbers the receipts on it.
    m_serie.libera();
    db::Sesion& s = db::sesion();
    s.ProgramaActivo = QStringLiteral("PACTUALI");
    auto* progreso = control<QProgressBar>(n("Progreso"));
    progreso->setValue(0);
    // With the window disabled, the button cannot start a second run while the callback below
    // processes events.
    setEnabled(false);
    const InformeActualizacion inf = ActualizaFacturas(p, [&](const ProgresoActualizacion& a) {
        muestra(n("Frame3"), true);
        setTexto(n("Cliente"), a.nombreCliente);
        setTexto(n("NumFac"), a.numero.trimmed());
        setTexto(n("FechaFactu"), RangoFacturacion::textoFecha(a.fecha));
        // A maximum of 0 would turn the bar into a busy indicator, hence at least 1. It is set
        // before the value because QProgressBar ignores values beyond its maximum: 10 of 40
        // invoices shows 25%.
        progreso->setMaximum(qMax(1, a.total));
        progreso->setValue(a.hechas);
        // Lets the labels and the bar repaint during the run while keeping mouse and keyboard
        // input out.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    setEnabled(true);
    muestra(n("Frame3"), false);
    // After a run that did something, the ranges are emptied so they are not sent again by habit.
    // When there was nothing to do they stay for the user to adjust.
    if (!inf.nada) {
        for (const char* c : {"Cliente1", "Cliente2", "SeriePan", "Docum1", "Docum2"})
            setTexto(n(c), QString());
    }
    // A run that went to its end says so; one that stopped has told why.
    if (!inf.nada && !inf.detenida)
        vb::MsgBox(QStringLiteral("Proceso finalizado"), vb::vbInformation);
    foco(n("Todas"));
}

} // namespace sales
