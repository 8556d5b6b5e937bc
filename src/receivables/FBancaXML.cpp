/*
 * Lets the user pick the unpaid collections of one series that go into a SEPA remittance for a
 * bank. The path is bank, series and date: a valid date calls lista(), which fills the grid and
 * locks those boxes, and the search buttons rebuild the same list with one more condition. Escape
 * in the grid unlocks the boxes and opens the file frame, whose work is done by VentanaRemesa; it
 * gets the series, scheme and bank back through peticion() and formulaListado(). pulsaBusqueda()
 * must run before busca(), as it sets the search mode that busca() reads.
 */
#include "receivables/FBancaXML.h"
#include "receivables/FDevReme.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Sesion.h"
#include "engine/Bloqueos.h"
#include "platform/db/Collation.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Evento.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "receivables/FCobros.h"
#include "platform/report/Formula.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace receivables {

namespace {

constexpr const char* kTitulo = "GESTION BANCA ELECTRONICA";

// One search button: its caption, the box where its value is typed, and the limits given to that
// box. The limits are applied only when the box is txtBusca.
struct BusquedaRemesa {
    const char* titulo;
    const char* caja;
    int largo;  // characters, 0: no limit
    int ancho;  // twips
};
// The position is the button's index and the value of m_modoBusqueda. Entries 2 to 7 must stay in
// step with the table in FCobros.cpp, because busca() hands their index to CondicionBusqueda();
// entries 0 and 1 differ there and are resolved in busca() itself.
const BusquedaRemesa kBusquedas[8] = {
    {"Cliente", "txtBusca", 10, 1000},   {"Nombre Cliente", "BuscaClien", 0, 0},
    {"Factura", "txtBusca", 6, 1000},    {"Fecha", "BuscaFec", 0, 0},
    {"Neto Fra.", "txtBusca", 0, 2000},  {"Recibo", "txtBusca", 6, 1000},
    {"Vto.", "BuscaFec", 0, 0},          {"Importe", "txtBusca", 0, 2000},
};

} // namespace

FBancaXML::FBancaXML() : VentanaRemesa(QStringLiteral("FBancaXML")) {
    setCaption(QStringLiteral("Gestión de Cobros de Efectos (Consejo Superior Bancario Normativa SEPA)"));
    setVentanaTwips({7905, 12480, 1200, 1000}, {10275, 14715, 1500, 1000});
    setTituloProceso(QString::fromLatin1(kTitulo));
    auto* principal = new QVBoxLayout(this);
    principal->setSpacing(4);
    principal->addWidget(construyeBarra("FHisCob", "PHISCOB", "PBANCAXML"));

    auto* seleccion = new QGridLayout;
    seleccion->addWidget(new QLabel(QStringLiteral("Banco")), 0, 0);
    auto* banco = forms::textBox(QStringLiteral("Banco1"), 6);
    banco->setToolTip(QStringLiteral("Banco donde se realizará la remesa de los efectos que se "
                                     "marquen a continuación."));
    seleccion->addWidget(banco, 0, 1);
    seleccion->addWidget(forms::label(QStringLiteral("NomBan1")), 0, 2, 1, 3);
    seleccion->addWidget(new QLabel(QStringLiteral("Serie")), 1, 0);
    seleccion->addWidget(forms::textBox(QStringLiteral("SeriePan"), 2), 1, 1);
    auto* esquema = new QWidget;
    auto* el = new QHBoxLayout(esquema);
    el->setContentsMargins(0, 0, 0, 0);
    el->addWidget(forms::optionButton(QStringLiteral("Option3"),
                                      QStringLiteral("Esquema 1915 &Core Básico")));
    el->addWidget(forms::optionButton(QStringLiteral("Option4"), QStringLiteral("Esquema 1944 &B2B")));
    seleccion->addWidget(esquema, 1, 2);
    seleccion->addWidget(new QLabel(QStringLiteral("Hasta Fecha")), 1, 3);
    seleccion->addWidget(forms::dateBox(QStringLiteral("Fecha")), 1, 4);
    seleccion->setColumnStretch(2, 1);
    principal->addLayout(seleccion);

    auto* botones = new QHBoxLayout;
    // The eight buttons share one control name, so a single click handler serves them; the index
    // set here is what tells them apart and selects the entry of kBusquedas.
    for (int i = 0; i < 8; ++i) {
        auto* b = forms::pictureButton(QStringLiteral("picBuscaExt"),
                                       QStringLiteral("Buscar ") + QString::fromUtf8(kBusquedas[i].titulo));
        b->setText(QString::fromUtf8(kBusquedas[i].titulo));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        forms::setIndiceControl(b, i);
        botones->addWidget(b);
    }
    auto* marcoBusca = forms::frame(QStringLiteral("frmBuscaExt"), QStringLiteral("Buscar valor ...."));
    auto* mb = new QHBoxLayout(marcoBusca);
    mb->setContentsMargins(8, 2, 8, 2);
    mb->addWidget(forms::textBox(QStringLiteral("txtBusca"), 20));
    mb->addWidget(forms::textBox(QStringLiteral("BuscaClien"), 10));
    mb->addWidget(forms::dateBox(QStringLiteral("BuscaFec")));
    mb->addWidget(forms::comboBox(QStringLiteral("BuscaSerie")));
    botones->addWidget(marcoBusca);
    botones->addStretch();
    principal->addLayout(botones);

    principal->addWidget(construyeRejilla(false), 1);
    principal->addWidget(construyeDetalle());
    principal->addWidget(construyeFichero(false));

    // Enter and '?' both go to bancoIntro() with their own key code. The focus moves on to the
    // series only if a bank code is left in the box afterwards.
    onKeyPress(QStringLiteral("Banco1"), [this](forms::Evento& e) {
        if (e.esEnter() || e.esCaracter('?')) {
            const int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
            e.descartar();
            bancoIntro(tecla);
            if (!texto(QStringLiteral("Banco1")).isEmpty()) foco(QStringLiteral("SeriePan"));
        }
    });
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) {
        if (e.esEnter() || e.esCaracter('?')) {
            const int tecla = e.esEnter() ? reports::kTeclaEnter : reports::kTeclaInterrogacion;
            e.descartar();
            serieIntro(tecla);
        }
    });
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        fechaIntro();
    });
    onClick(QStringLiteral("picBuscaExt"), [this](forms::Evento& e) { pulsaBusqueda(e.indice); });
    // The search runs again on each change of the text. busca() ignores an empty value, so
    // clearing the box leaves the current list in place.
    onChange(QStringLiteral("txtBusca"), [this] { busca(); });
    onKeyDown(QStringLiteral("BuscaClien"), [this](forms::Evento& e) {
        if (e.tecla == Qt::Key_F6 || e.tecla == Qt::Key_F11 || e.esEnter()) {
            e.descartar();
            buscaCliente();
        }
    });
    // Up and Down start the search just as Enter does, with the date the box holds at that moment.
    onKeyDown(QStringLiteral("BuscaFec"), [this](forms::Evento& e) {
        if (e.esEnter() || e.tecla == Qt::Key_Up || e.tecla == Qt::Key_Down) {
            e.descartar();
            busca();
        }
    });
    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) { teclaRejilla(e); });
}

void FBancaXML::formLoad() {
    VentanaRemesa::formLoad();
    setMarcado(QStringLiteral("Option3"), true);
    control<forms::DateBox>(QStringLiteral("Fecha"))->setFecha(QDate::currentDate());
    muestra(QStringLiteral("frmBuscaExt"), false);
    muestra(QStringLiteral("BuscaSerie"), false);
    foco(QStringLiteral("Banco1"));
}

void FBancaXML::formUnload(bool& cancelar) {
    VentanaRemesa::formUnload(cancelar);
    db::sesion().ProgramaActivo.clear();
}

// Escape closes one thing at a time: the search frame if the focus is in one of its boxes,
// otherwise the window.
void FBancaXML::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    // Returns without discarding the key, so that teclaRejilla() still receives it and ends the
    // picking.
    if (activo == QLatin1String("TDBGrid1")) return;
    e.descartar();
    if (activo == QLatin1String("cmnOK")) return; // its own handler leaves the file frame
    if (control(QStringLiteral("frmBuscaExt"))->isVisible() &&
        (activo == QLatin1String("txtBusca") || activo == QLatin1String("BuscaClien") ||
         activo == QLatin1String("BuscaFec"))) {
        muestra(QStringLiteral("frmBuscaExt"), false);
        // A disabled widget cannot take the focus, hence the test.
        if (m_rejilla->isEnabled()) m_rejilla->setFocus();
        return;
    }
    descargar();
}

// '?' opens the look-up and leaves the choice in the box without moving on; Enter checks the code
// against the Series table and goes to the date only if it exists.
void FBancaXML::serieIntro(int tecla) {
    QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    if (tecla == reports::kTeclaInterrogacion) {
        // Emptied first so that a code chosen in an earlier look-up cannot be taken for this one.
        db::sesion().CodigoElegido.clear();
        shell::ConsultaCodigo(QStringLiteral("SerCodKey"), serie, QString(), QStringLiteral("Series"),
                              true);
        serie = db::sesion().CodigoElegido.trimmed();
        setTexto(QStringLiteral("SeriePan"), serie);
        return;
    }
    setTexto(QStringLiteral("SeriePan"), serie);
    // An empty code is turned away before the table is searched.
    if (serie.isEmpty() ||
        !engine::buscaIgual(engine::tabla(db::sesion().rsSeries, "Series"), "SerCodKey", {serie})) {
        foco(QStringLiteral("SeriePan"));
        return;
    }
    foco(QStringLiteral("Fecha"));
}

// Last step of the selection: an invalid date keeps the focus here, a valid one builds the list
// with no extra condition.
void FBancaXML::fechaIntro() {
    if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) {
        foco(QStringLiteral("Fecha"));
        return;
    }
    lista();
}

// Fills the grid with the base filter plus, for a search, one more condition joined by AND.
// Searching invoice 12 adds "CobFac LIKE ?" and a fourth parameter, "*12*". Unlike the collections
// window, a search without matches does replace the list with an empty one.
void FBancaXML::lista(const QString& condicion, const QVariantList& extra) {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed();
    const QDate hasta = shell::LeeFecha(texto(QStringLiteral("Fecha")));
    // Only what a remittance would send: pending and in no remittance (a returned bill leaves
    // its old remittance through the cancellation window first).
    QString donde = QStringLiteral("CobSer = ? AND CobSEPA = ? AND CobEst = 'I' AND CobRem = '..' "
                                   "AND CobVto <= ?");
    // The values must follow the order of the question marks: series, scheme, date, and then those
    // of the extra condition.
    QVariantList params{serie,
                        marcado(QStringLiteral("Option4")) ? QStringLiteral("B2B") : QStringLiteral("CORE"),
                        hasta};
    if (!condicion.isEmpty()) {
        donde += QStringLiteral(" AND ") + condicion;
        params += extra;
    }
    auto fuente = forms::FuenteDao::tabla(engine::baseEmpresa(), QStringLiteral("Cobros"), donde,
                                          params, QStringLiteral("CobFac"));
    m_rejilla->setFuente(fuente);
    m_rejilla->setEnabled(true);
    // The selection is locked while the grid is in use; Escape in teclaRejilla() unlocks it.
    for (const char* c : {"SeriePan", "Banco1", "Fecha"}) habilita(QString::fromLatin1(c), false);
    db::sesion().EnRejilla = true;
    // A search typed in txtBusca relists on each change, so the focus must stay in that box or the
    // user could not go on typing.
    const bool tecleando = !condicion.isEmpty() && control(QStringLiteral("txtBusca"))->hasFocus();
    if (!tecleando) m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setDescartarPrimeraTecla(true);
    muestra(QStringLiteral("Frame1"), true);
}

// Works as a switch: pressing a button while the search frame is open closes it, whichever button
// it is, and a second press opens it for the new search.
void FBancaXML::pulsaBusqueda(int boton) {
    // Set before the boxes are cleared, since a change of txtBusca calls busca(), which reads this
    // mode.
    m_modoBusqueda = boton;
    auto* marco = control<QGroupBox>(QStringLiteral("frmBuscaExt"));
    for (const char* c : {"txtBusca", "BuscaClien", "BuscaSerie", "BuscaFec"})
        muestra(QString::fromLatin1(c), false);
    setTexto(QStringLiteral("txtBusca"), QString());
    setTexto(QStringLiteral("BuscaClien"), QString());
    control<forms::DateBox>(QStringLiteral("BuscaFec"))->setFecha(QDate::currentDate());
    m_rejilla->setEnabled(true);
    muestra(QStringLiteral("Frame1"), true);
    // An index outside 0 to 7 keeps the frame hidden and returns below, so kBusquedas is not read
    // out of range.
    const bool visible = !marco->isVisible() && boton >= 0 && boton < 8;
    muestra(QStringLiteral("frmBuscaExt"), visible);
    if (!visible) return;
    const BusquedaRemesa& b = kBusquedas[boton];
    marco->setTitle(QString::fromUtf8(b.titulo));
    auto* caja = control<QLineEdit>(QString::fromLatin1(b.caja));
    if (QByteArray(b.caja) == "txtBusca") {
        // A limit of 0 in the table becomes 20 characters here. Widths go from twips to pixels at
        // 15 twips each, so 1000 gives 66 and 2000 gives 133.
        caja->setMaxLength(b.largo > 0 ? b.largo : 20);
        caja->setFixedWidth(b.ancho / 15);
    }
    muestra(QString::fromLatin1(b.caja), true);
    foco(QString::fromLatin1(b.caja));
}

// Turns the value of the current search into a condition and relists. Mode 0 looks for the text
// anywhere in the client code, mode 1 wants the exact code, and the others go through
// CondicionBusqueda().
void FBancaXML::busca() {
    if (m_modoBusqueda < 0 || m_modoBusqueda > 7) return;
    QVariantList params;
    QString condicion;
    const QString caja = QString::fromLatin1(kBusquedas[m_modoBusqueda].caja);
    const QString valor = texto(caja);
    if (m_modoBusqueda == 0) {
        if (valor.isEmpty()) return;
        // The asterisks match any text on either side, while likeEscape() keeps wildcards typed by
        // the user literal.
        params << QStringLiteral("*") + dao::likeEscape(valor) + QStringLiteral("*");
        condicion = QStringLiteral("CobCli LIKE ?");
    } else if (m_modoBusqueda == 1) {
        if (valor.trimmed().isEmpty()) return;
        params << valor.trimmed();
        condicion = QStringLiteral("CobCli = ?");
    } else {
        // A date that is not valid leaves the list untouched.
        if (caja == QLatin1String("BuscaFec") && !shell::ValidaFecha(valor).isValid()) return;
        if (valor.isEmpty()) return;
        // The remaining searches are those of the collections window.
        condicion = CondicionBusqueda(m_modoBusqueda, valor, params);
    }
    // CondicionBusqueda() gives an empty condition for a value it cannot use, such as letters in
    // an amount; the list then stays as it was.
    if (condicion.isEmpty()) return;
    lista(condicion, params);
    // A client or a date is complete when it gets here, so the frame closes; txtBusca stays open
    // for more typing.
    if (caja != QLatin1String("txtBusca")) {
        muestra(QStringLiteral("frmBuscaExt"), false);
        if (m_rejilla->isEnabled()) m_rejilla->setFocus();
    }
}

// The document type goes into the session before the look-up opens. Afterwards busca() takes
// whatever code the box holds and does nothing if it is blank.
void FBancaXML::buscaCliente() {
    db::sesion().TipoDocumento = QStringLiteral("C");
    shell::ConsultaF11(this, control(QStringLiteral("BuscaClien")));
    busca();
}

// Enter opens the detail of the row and Escape ends the picking; other keys are left undiscarded
// for the grid.
void FBancaXML::teclaRejilla(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) {
        if (e.esEnter()) {
            e.descartar();
            muestraDetalle();
        }
        return;
    }
    e.descartar();
    // The source is read again before the grid is redrawn. It can be null, because alPulsarSalir()
    // takes it away.
    if (m_rejilla->fuente()) m_rejilla->fuente()->recarga();
    m_rejilla->refresca();
    db::sesion().EnRejilla = false;
    for (const char* c : {"SeriePan", "Banco1", "Fecha"}) habilita(QString::fromLatin1(c), true);
    m_rejilla->setEnabled(false);
    muestra(QStringLiteral("frmBuscaExt"), false);
    muestra(QStringLiteral("Frame1"), false);
    muestra(QStringLiteral("Frame2"), true);
    foco(QStringLiteral("Listar"));
}


// Reads the same controls, with the same trimming and the same Option4 test, as lista(), so the
// request and the list agree on series and scheme.
PeticionRemesa FBancaXML::peticion() const {
    PeticionRemesa p;
    p.serie = texto(QStringLiteral("SeriePan")).trimmed();
    p.esquema = marcado(QStringLiteral("Option4")) ? EsquemaSepa::B2B : EsquemaSepa::Core;
    p.banco = texto(QStringLiteral("Banco1")).trimmed();
    return p;
}

// Selection formula for the printed listing, by series and tick. formulaLiteral() turns the typed
// series into a literal of the formula language.
QString FBancaXML::formulaListado() const {
    return QStringLiteral("{Cobros.CobSer} = ") +
           report::formulaLiteral(texto(QStringLiteral("SeriePan")).trimmed()) +
           QStringLiteral(" and {Cobros.CobMar} = TRUE");
}

void FBancaXML::finRemesa() {
    alPulsarSalir();
}

// Leaves the file frame and starts afresh: the grid loses its source and the bank is released.
// finRemesa() ends the same way.
void FBancaXML::alPulsarSalir() {
    muestra(QStringLiteral("Frame2"), false);
    muestra(QStringLiteral("Frame1"), true);
    m_rejilla->setFuente(nullptr);
    liberaBanco();
    if (control(QStringLiteral("SeriePan"))->isEnabled()) foco(QStringLiteral("SeriePan"));
}

// Unlike alPulsarSalir(), this keeps the grid's source and does not release the bank.
void FBancaXML::trasWeb() {
    muestra(QStringLiteral("Frame2"), false);
    muestra(QStringLiteral("Frame1"), true);
    foco(QStringLiteral("SeriePan"));
}

// The registry keeps functions, not windows, so a new window is built each time one of them is
// called. registraFormularios() calls this.
void registraFormulariosRemesas() {
    forms::registraFormulario(QStringLiteral("FBancaXML"), [] { return new FBancaXML; });
    forms::registraFormulario(QStringLiteral("FDevReme"), [] { return new FDevReme; });
}

} // namespace receivables
