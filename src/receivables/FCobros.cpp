/*
 * Runs the two windows that work on one client's collections: FCobros lists the unpaid ones and
 * records payments or part payments, FDevEfe lists the rest and returns them as unpaid bills.
 * VentanaCobros holds what they share: client and date feed lista(), Enter on a row makes
 * MovCobActual() read the record into m_cobro, and the derived muestraCobro() shows it in Frame1.
 * The action then works on m_cobro, and cierraMarco() drops it and reloads the list. Each derived
 * constructor builds its own Frame1 first and passes it to construye(). CondicionBusqueda() also
 * serves the remittance window.
 */
#include "receivables/FCobros.h"
#include "receivables/FBancaXML.h"
#include "receivables/FConFac.h"
#include "receivables/HistoricosCobro.h"
#include "receivables/FEmiRec.h"
#include "receivables/FLiquida.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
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
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "reports/CRXI.h"
#include "reports/Listados.h"
#include "reports/PeticionInforme.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace receivables {

namespace {

// One search button: its caption, the column it searches and the kind of value. The kind decides
// which entry box pulsaBusqueda() shows, how the value is checked and which SQL comparison is
// built.
struct Busqueda {
    const char* titulo;
    const char* campo;
    enum { Texto, Serie, Fecha, Numero } tipo;
};
// The position is the button's index, kept in m_modoBusqueda. FBancaXML passes its own indices 2
// to 7 to CondicionBusqueda(), so moving one of those entries here would make that window search
// the wrong column.
const Busqueda kBusquedas[8] = {
    {"Banco", "CobBan", Busqueda::Texto},       {"Serie", "CobSer", Busqueda::Serie},
    {"Factura", "CobFac", Busqueda::Texto},     {"Fecha", "CobFec", Busqueda::Fecha},
    {"Neto Fra.", "CobNet", Busqueda::Numero},  {"Recibo", "CobRec", Busqueda::Texto},
    {"Vto.", "CobVto", Busqueda::Fecha},        {"Importe", "CobImp", Busqueda::Numero},
};

// Qt date patterns use MM for the month, as mm means minutes; the grid columns below use the other
// notation, dd/mm/yy. An invalid date, which is how an empty one arrives, shows as an empty box.
QString textoFecha(const QDate& f) {
    return f.isValid() ? f.toString(QStringLiteral("dd/MM/yy")) : QString();
}

// Amount as shown in the frames, in the session's format, or with two decimals when the session
// has none.
QString importe(double v) {
    return vb::Format(v, db::sesion().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00")
                                                               : db::sesion().FormatoImporte);
}

// One labelled box of a collection frame, at (fila, col) of its grid; a date box for dates.
void cajaCobro(QGridLayout* g, int fila, int col, const QString& nombre, const char* titulo,
               bool editable, bool fecha = false) {
    // A titled box takes two grid columns, the title at col * 2 and the box at the next one: col 2
    // uses grid columns 4 and 5. Buttons placed directly in the grid have to allow for this.
    g->addWidget(new QLabel(QString::fromUtf8(titulo)), fila, col * 2);
    // The cast gives both branches of the conditional a common type, which the compiler needs
    // because the two functions return different widgets.
    QWidget* c = fecha ? static_cast<QWidget*>(forms::dateBox(nombre)) : forms::textBox(nombre, 14);
    if (!editable) forms::setSoloMostrar(c);
    c->setMinimumWidth(100);
    g->addWidget(c, fila, col * 2 + 1);
}

// A blank box counts as zero, so callers need not test for it before converting.
double numeroDe(const QString& s) {
    return vb::numeroDesdeTexto(s.trimmed().isEmpty() ? QStringLiteral("0") : s.trimmed());
}

} // namespace

// Returns a condition with a single question mark and appends its value to params. An empty result
// means there is nothing to search for, and params is then left untouched, so the caller can
// simply give up. The caller must append the condition and the values in the same order.
QString CondicionBusqueda(int boton, const QString& texto, QVariantList& params) {
    if (boton < 0 || boton > 7) return {};
    const Busqueda& b = kBusquedas[boton];
    const QString campo = QString::fromLatin1(b.campo);
    switch (b.tipo) {
    case Busqueda::Texto:
        // Finds the text anywhere in the column. The asterisks are the wildcards, and likeEscape()
        // keeps those typed by the user literal: 25 becomes "*25*" and also finds 1250.
        params << QStringLiteral("*") + dao::likeEscape(texto) + QStringLiteral("*");
        return campo + QStringLiteral(" LIKE ?");
    case Busqueda::Serie:
        params << texto;
        return campo + QStringLiteral(" = ?");
    case Busqueda::Fecha: {
        const QDate f = shell::LeeFecha(texto);
        // Tested before the value is added, so that a bad date leaves params as it was.
        if (!f.isValid()) return {};
        params << f;
        return campo + QStringLiteral(" = ?");
    }
    case Busqueda::Numero: {
        bool ok = false;
        // Accepts the number with a point or a comma. "12,5" fails the first conversion, which
        // knows only the point, and passes as "12.5" in the second. "1.234,56" turns into
        // "1.234.56", fails both and gives no condition, so thousands separators are not accepted.
        QString t = texto.trimmed();
        t.toDouble(&ok);
        if (!ok) {
            QString coma = t;
            coma.replace(QLatin1Char(','), QLatin1Char('.'));
            coma.toDouble(&ok);
        }
        if (!ok || t.isEmpty()) return {};
        // The amount as text in the system's number form: decimal comma.
        const int punto = t.indexOf(QLatin1Char('.'));
        if (punto >= 0) t[punto] = QLatin1Char(',');
        params << QStringLiteral("*") + dao::likeEscape(t) + QStringLiteral("*");
        // The amount is compared as text, so a part of it is enough. The column's point is changed
        // to a comma to match the value: 12.5 becomes "12,5", which the pattern "*2,5*" finds.
        return QStringLiteral("REPLACE(CAST(") + campo +
               QStringLiteral(" AS TEXT), '.', ',') LIKE ?");
    }
    }
    return {};
}

// ------------------------------------------------------------------------ shared list

VentanaCobros::VentanaCobros(const QString& nombre, bool pendientes)
    : forms::DialogBase(nombre), m_pendientes(pendientes) {}

// Builds the common part of the window around marcoPago, the derived class's own frame, which goes
// below the grid. It creates m_rejilla and sets m_seleccion, so neither may be used before this
// call. Handlers are tied to controls by name, and the names must match those given here and in
// the derived constructors.
void VentanaCobros::construye(QWidget* marcoPago) {
    auto* principal = new QVBoxLayout(this);
    auto* barra = forms::toolBar(QStringLiteral("Toolbar1"));
    // FCobros: calculator 2, name look-up 6, exit 8. FDevEfe: calculator 2, collections
    // history 3, name look-up 7, exit 9.
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    if (m_pendientes) {
        barra->agregaHueco();
    } else {
        barra->agregaBoton(QStringLiteral("Historico"), QStringLiteral("Listado histórico de cobros"));
        // The button is greyed out when no history window has been registered under that name.
        barra->setHabilitado(3, forms::existeFormulario(QStringLiteral("FHisCob")));
        barra->agregaHueco();
    }
    barra->agregaHueco();
    barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Consulta"), QStringLiteral("Consulta por nombre"));
    barra->agregaHueco();
    if (!m_pendientes) barra->agregaHueco();
    barra->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    principal->addWidget(barra);

    auto* seleccion = forms::frame(QStringLiteral("Frame2"));
    auto* sel = new QGridLayout(seleccion);
    sel->addWidget(new QLabel(QStringLiteral("Cliente")), 0, 0);
    sel->addWidget(forms::textBox(QStringLiteral("Cliente1"), 10), 0, 1);
    auto* buscaCli = forms::pictureButton(QStringLiteral("BuscaCli"),
                                          QStringLiteral("Acceso a Clientes"));
    sel->addWidget(buscaCli, 0, 2);
    sel->addWidget(forms::label(QStringLiteral("NomCli1")), 0, 3);
    sel->addWidget(new QLabel(QStringLiteral("Hasta Fecha")), 0, 4);
    sel->addWidget(forms::dateBox(QStringLiteral("Fecha")), 0, 5);
    sel->setColumnStretch(3, 1);
    m_seleccion = seleccion;
    principal->addWidget(seleccion);

    auto* botones = new QHBoxLayout;
    // One name for the eight buttons, with the index to tell them apart; the click handler passes
    // it on as the position in kBusquedas.
    for (int i = 0; i < 8; ++i) {
        auto* b = forms::pictureButton(QStringLiteral("picBuscaExt"),
                                       QStringLiteral("Buscar ") +
                                           QString::fromUtf8(kBusquedas[i].titulo));
        b->setText(QString::fromUtf8(kBusquedas[i].titulo));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        forms::setIndiceControl(b, i);
        botones->addWidget(b);
    }
    onClick(QStringLiteral("picBuscaExt"), [this](forms::Evento& e) { pulsaBusqueda(e.indice); });
    auto* marcoBusca = forms::frame(QStringLiteral("frmBuscaExt"),
                                    QStringLiteral("Buscar valor ...."));
    auto* mb = new QHBoxLayout(marcoBusca);
    mb->addWidget(forms::textBox(QStringLiteral("txtBusca"), 20));
    mb->addWidget(forms::comboBox(QStringLiteral("BuscaSerie")));
    mb->addWidget(forms::dateBox(QStringLiteral("BuscaFec")));
    botones->addWidget(marcoBusca);
    botones->addStretch();
    principal->addLayout(botones);

    m_rejilla = new forms::Rejilla(QStringLiteral("TDBGrid1"));
    const QString fmt = db::sesion().FormatoImporte.isEmpty() ? QStringLiteral("#,##0.00")
                                                              : db::sesion().FormatoImporte;
    // The grid shows these words in place of the one-letter codes; the data and the SQL filters
    // keep the letters.
    const QHash<QString, QString> estados{{QStringLiteral("C"), QStringLiteral("COBRADA")},
                                          {QStringLiteral("Z"), QStringLiteral("CONTABILIZADA")},
                                          {QStringLiteral("I"), QStringLiteral("IMPAGADA")}};
    QList<forms::ColumnaRejilla> cols{
        {QStringLiteral("IdCob"), QStringLiteral("IdCob")},
        {QStringLiteral("CobCli"), QStringLiteral("Cliente")},
        {QStringLiteral("CobBan"), QStringLiteral("Banco")},
        {QStringLiteral("CobSer"), QStringLiteral("SE")},
        {QStringLiteral("CobFac"), QStringLiteral("Factura")},
        {QStringLiteral("CobFec"), QStringLiteral("Fecha Fra."), QStringLiteral("dd/mm/yy")},
        {QStringLiteral("CobNet"), QStringLiteral("Neto Fra."), fmt},
        {QStringLiteral("CobRec"), QStringLiteral("Recibo")},
        {QStringLiteral("CobVto"), QStringLiteral("Fecha Vto."), QStringLiteral("dd/mm/yy")},
        {QStringLiteral("CobImp"), QStringLiteral("Importe"), fmt},
        {QStringLiteral("CobEst"), QStringLiteral("Estado")},
        {QStringLiteral("CobMar"), QStringLiteral("CobMar")},
        {QStringLiteral("CobCom"), QStringLiteral("Comisión"), fmt}};
    // Index 10 is CobEst in the list above. Putting a column before it means changing this number,
    // or the state words would be applied to another column.
    cols[10].valores = estados;
    for (auto& c : cols) c.bloqueada = true;
    m_rejilla->setColumnas(cols);
    m_rejilla->setSoloLectura(true);
    m_rejilla->setDescartarPrimeraTecla(true);
    // Negative amounts paint the row's text red, and zero or positive ones dark blue. The position
    // of CobImp is looked up in the fields of the source, because the values arrive in that order;
    // without a source the index is -1 and the default style is kept.
    m_rejilla->setEstiloFila([this](int, const QVariantList& v) {
        forms::EstiloCelda e;
        const int i = m_rejilla->fuente() ? m_rejilla->fuente()->campos().indexOf("CobImp") : -1;
        if (i >= 0 && i < v.size())
            e.texto = v[i].toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 128);
        return e;
    });
    principal->addWidget(m_rejilla, 1);
    principal->addWidget(marcoPago);

    onKeyDown(QStringLiteral("TDBGrid1"), [this](forms::Evento& e) { teclaRejilla(e); });
    // Both keys reach ValidaCliente() through clienteIntro(): Enter as code 13 to check the typed
    // code, '?' as its own constant.
    onKeyPress(QStringLiteral("Cliente1"), [this](forms::Evento& e) {
        if (e.esEnter()) clienteIntro(13);
        else if (e.esCaracter('?')) {
            e.descartar();
            clienteIntro(reports::kTeclaInterrogacion);
        }
    });
    onClick(QStringLiteral("BuscaCli"), [this] {
        forms::abreFormulario(QStringLiteral("FClien"), true);
        foco(QStringLiteral("Cliente1"));
    });
    // Without a registered client window the button has nothing to open, so it is disabled.
    buscaCli->setEnabled(forms::existeFormulario(QStringLiteral("FClien")));
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) return;
        // Only the pending window lists from this box. FDevEfe starts its list from the accounting
        // date or when PasaConta is cleared.
        if (m_pendientes) lista();
    });
    // Runs on each change of the text; busca() ignores an empty box, so clearing it does not
    // rebuild the list.
    onChange(QStringLiteral("txtBusca"), [this] { busca(); });
    onKeyPress(QStringLiteral("BuscaFec"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            busca();
        }
    });
    onClick(QStringLiteral("BuscaSerie"), [this] { busca(); });
    onKeyPress(QStringLiteral("BuscaSerie"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            busca();
        }
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const int desfase = m_pendientes ? 0 : 1;
        if (e.indice == 2) {
            shell::Calculadora();
        } else if (e.indice == 3 && !m_pendientes) {
            db::Sesion& s = db::sesion();
            // The history window runs with its own program code in the session. The earlier code
            // is kept and put back after it closes, so that this window goes on under its own.
            const QString antes = s.ProgramaActivo;
            s.ProgramaActivo = QStringLiteral("PHISCOB");
            forms::abreFormulario(QStringLiteral("FHisCob"), true);
            s.ProgramaActivo = antes;
        } else if (e.indice == 6 + desfase) {
            shell::ConsultaF6(this, controlActivo());
        } else if (e.indice == 8 + desfase) {
            descargar();
        }
    });
}

// Sets the starting state: both frames hidden, the grid disabled until lista() fills it, today as
// the limit date and the series box loaded from the table. The derived versions call this first
// and add their own settings.
void VentanaCobros::formLoad() {
    // Opened from the menu, the window ends its process when it closes.
    if (!esModal())
        setTituloProceso(m_pendientes ? QStringLiteral("GESTION DE COBROS")
                                      : QStringLiteral("DEVOLUCION DE EFECTOS"));
    muestra(QStringLiteral("frmBuscaExt"), false);
    muestra(QStringLiteral("Frame1"), false);
    m_rejilla->setEnabled(false);
    control<forms::DateBox>(QStringLiteral("Fecha"))->setFecha(QDate::currentDate());
    auto* series = control<QComboBox>(QStringLiteral("BuscaSerie"));
    dao::Recordset q = engine::baseEmpresa().openRecordset(
        QStringLiteral("SELECT SerCod FROM Series ORDER BY SerCod"), {});
    for (; !q.eof(); q.moveNext()) series->addItem(q["SerCod"].toString());
    foco(QStringLiteral("Cliente1"));
}

// Each Escape closes one layer, innermost first: the collection frame, then the search frame, then
// the window itself.
void VentanaCobros::formKeyDown(forms::Evento& e) {
    if (e.tecla != Qt::Key_Escape) return;
    const QString activo = nombreControlActivo();
    // The grid has its own meaning for Escape, so the key is left undiscarded for teclaRejilla().
    if (activo == QLatin1String("TDBGrid1")) return;
    e.descartar();
    if (isVisibleTo(this) && control(QStringLiteral("Frame1"))->isVisible()) {
        cierraMarco();
        return;
    }
    if (control(QStringLiteral("frmBuscaExt"))->isVisible()) {
        muestra(QStringLiteral("frmBuscaExt"), false);
        return;
    }
    descargar();
}

// ValidaCliente() works on codigo, nombre and encontrado by reference. When no client is found
// both boxes are emptied and the focus stays on the code, so an unknown client does not lead on to
// the date.
void VentanaCobros::clienteIntro(int tecla) {
    QString codigo = texto(QStringLiteral("Cliente1")).trimmed();
    QString nombre;
    bool encontrado = false;
    reports::ValidaCliente(tecla, codigo, nombre, encontrado);
    setTexto(QStringLiteral("Cliente1"), encontrado ? codigo : QString());
    setTexto(QStringLiteral("NomCli1"), encontrado ? nombre : QString());
    foco(encontrado ? QStringLiteral("Fecha") : QStringLiteral("Cliente1"));
    m_rejilla->setDescartarPrimeraTecla(true);
}

// Lists the client's collections due up to the date: state 'I' in FCobros, any other state in
// FDevEfe. A search adds one condition to the same query, so it narrows the client's list and
// never goes beyond it.
void VentanaCobros::lista(const QString& condicion, const QVariantList& extra) {
    const QString cliente = texto(QStringLiteral("Cliente1")).trimmed();
    const QDate hasta = shell::LeeFecha(texto(QStringLiteral("Fecha")));
    QString sql = QStringLiteral(
        "SELECT IdCob, CobCli, CobBan, CobSer, CobFac, CobFec, CobNet, CobRec, CobVto, CobImp, "
        "CobEst, CobMar, CobCom FROM Cobros WHERE CobCli = ? AND ");
    sql += m_pendientes ? QStringLiteral("CobEst = 'I'") : QStringLiteral("CobEst <> 'I'");
    sql += QStringLiteral(" AND CobVto <= ?");
    // The order follows the question marks in the text: client, date, then the values of the extra
    // condition.
    QVariantList params{cliente, hasta};
    if (!condicion.isEmpty()) {
        sql += QStringLiteral(" AND ") + condicion;
        params += extra;
    }
    sql += QStringLiteral(" ORDER BY IdCob");
    auto fuente = forms::FuenteDao::consulta(engine::baseEmpresa(), sql, params);
    // Decided before the grid is touched. With a list on screen, typing a digit too many therefore
    // keeps the last matches visible. Date and series searches do replace the list, even with an
    // empty one. The test on m_modoBusqueda comes first because it is -1 until a search button is
    // pressed.
    if (!condicion.isEmpty() && m_modoBusqueda >= 0 &&
        kBusquedas[m_modoBusqueda].tipo != Busqueda::Fecha &&
        kBusquedas[m_modoBusqueda].tipo != Busqueda::Serie && fuente->numeroFilas() == 0)
        return; // a text search that finds nothing leaves the list as it was
    m_rejilla->setFuente(fuente);
    m_rejilla->setEnabled(true);
    // Client and date are locked while their list is in use, so the boxes keep matching the rows;
    // imprimeRecibo() relies on this when it reads the client from the screen. Escape in the grid
    // unlocks them.
    for (const char* c : {"Cliente1", "Fecha", "BuscaCli"}) habilita(QString::fromLatin1(c), false);
    db::sesion().EnRejilla = true;
    // A text search keeps the focus in its box while the user types.
    const bool tecleando = !condicion.isEmpty() && control(QStringLiteral("txtBusca"))->hasFocus();
    if (!tecleando) m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setDescartarPrimeraTecla(true);
}

// Works as a switch: with the search frame open a press closes it, whichever button it is, and the
// next press opens it for the chosen search. The entry boxes are hidden and cleared first, so only
// the one that fits the kind of value appears.
void VentanaCobros::pulsaBusqueda(int boton) {
    // Must be set before txtBusca is cleared, because a change there calls busca(), which reads
    // the mode.
    m_modoBusqueda = boton;
    for (const char* c : {"txtBusca", "BuscaSerie", "BuscaFec"})
        muestra(QString::fromLatin1(c), false);
    setTexto(QStringLiteral("txtBusca"), QString());
    control<forms::DateBox>(QStringLiteral("BuscaFec"))->setFecha(QDate::currentDate());
    muestra(QStringLiteral("Frame1"), false);
    m_rejilla->setEnabled(true);
    auto* marco = control(QStringLiteral("frmBuscaExt"));
    const bool visible = !marco->isVisible();
    muestra(QStringLiteral("frmBuscaExt"), visible);
    if (!visible) return;
    // The cast holds because construye() made this control with forms::frame(), and the title
    // belongs to the group box, not to QWidget.
    static_cast<QGroupBox*>(marco)->setTitle(QString::fromUtf8(kBusquedas[boton].titulo));
    const char* entrada = kBusquedas[boton].tipo == Busqueda::Serie   ? "BuscaSerie"
                          : kBusquedas[boton].tipo == Busqueda::Fecha ? "BuscaFec"
                                                                      : "txtBusca";
    auto* caja = control<QLineEdit>(QStringLiteral("txtBusca"));
    // Amounts may take 20 characters; bank, invoice and receipt codes are limited to 6.
    caja->setMaxLength(kBusquedas[boton].tipo == Busqueda::Numero ? 20 : 6);
    muestra(QString::fromLatin1(entrada), true);
    foco(QString::fromLatin1(entrada));
}

// Takes the value from the box that belongs to the current search, has CondicionBusqueda() build
// the condition and relists. Nothing happens before a button has been pressed, with an invalid
// date, or with an empty text.
void VentanaCobros::busca() {
    if (m_modoBusqueda < 0) return;
    const Busqueda& b = kBusquedas[m_modoBusqueda];
    QString valor;
    if (b.tipo == Busqueda::Serie)
        valor = texto(QStringLiteral("BuscaSerie"));
    else if (b.tipo == Busqueda::Fecha) {
        valor = texto(QStringLiteral("BuscaFec"));
        if (!shell::ValidaFecha(valor).isValid()) return;
    } else
        valor = texto(QStringLiteral("txtBusca"));
    if (b.tipo != Busqueda::Serie && b.tipo != Busqueda::Fecha && valor.isEmpty()) return;
    QVariantList params;
    const QString condicion = CondicionBusqueda(m_modoBusqueda, valor, params);
    if (condicion.isEmpty()) return;
    lista(condicion, params);
    // A series or a date is picked whole, so its search is finished and the frame closes. A typed
    // text keeps the frame open, since the next keystroke may narrow the list further.
    if (b.tipo == Busqueda::Serie || b.tipo == Busqueda::Fecha) {
        muestra(QStringLiteral("frmBuscaExt"), false);
        if (m_rejilla->isEnabled()) m_rejilla->setFocus();
    }
}

// Escape returns to the selection boxes; Enter opens the current row. Other keys are left for the
// grid.
void VentanaCobros::teclaRejilla(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape) {
        e.descartar();
        db::sesion().EnRejilla = false;
        for (const char* c : {"Cliente1", "Fecha", "BuscaCli"})
            habilita(QString::fromLatin1(c), true);
        m_rejilla->setEnabled(false);
        foco(QStringLiteral("Cliente1"));
        return;
    }
    if (!e.esEnter()) return;
    e.descartar();
    const int fila = m_rejilla->filaActual();
    // An empty list has no current row, so Enter does nothing.
    if (fila < 0) return;
    // The grid may be showing old data, so the record is read again by its id. The grid is
    // disabled and the frame opened only once that succeeds.
    if (!MovCobActual(m_rejilla->valor(fila, QStringLiteral("IdCob")).toLongLong())) return;
    db::sesion().EnRejilla = false;
    m_rejilla->setEnabled(false);
    muestra(QStringLiteral("Frame1"), true);
    muestraCobro();
}

// Loads m_cobro, which muestraCobro() and the actions of both windows work from. If the record no
// longer exists the user is told, m_cobro stays empty and the caller stays on the list.
bool VentanaCobros::MovCobActual(qint64 idCob) {
    m_cobro = LeeCobro(idCob);
    if (!m_cobro) {
        vb::MsgBox(QString::fromUtf8(kCobroSuprimido), vb::vbOKOnly);
        return false;
    }
    return true;
}

// Common way out of the frame, after an action or without one. A second call while the frame is
// hidden does nothing.
void VentanaCobros::cierraMarco() {
    if (!control(QStringLiteral("Frame1"))->isVisible()) return;
    db::sesion().EnRejilla = true;
    muestra(QStringLiteral("Frame1"), false);
    // The actions return at once when m_cobro is empty, so a late click cannot act again on the
    // collection just closed.
    m_cobro.reset();
    m_rejilla->setEnabled(true);
    // The list is read again because the action may have changed the state or the amounts of the
    // row.
    if (m_rejilla->fuente()) m_rejilla->fuente()->recarga();
    m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setDescartarPrimeraTecla(true);
}

// ------------------------------------------------------------------------ FCobros

FCobros::FCobros() : VentanaCobros(QStringLiteral("FCobros"), true) {
    // Frame1 is complete before construye() adds it to the window. Both tabs show the same
    // collection: the first pays it, the second takes a part payment.
    setCaption(QStringLiteral("Gestión de Cobros de Efectos"));
    setVentanaTwips({8040, 12480, 1200, 500}, {10710, 14895, 1500, 1500});
    auto* marco = forms::frame(QStringLiteral("Frame1"));
    auto* ml = new QVBoxLayout(marco);
    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    ml->addWidget(tabs);
    // Builds the eight boxes shared by both tabs. The second set has the same names with a 2 at
    // the end, such as CobVto2, so that muestraCobro() can fill both in one loop. Widget and grid
    // are both returned, as the caller still adds buttons to the grid.
    const auto pagina = [](bool segunda) {
        auto* w = new QWidget;
        auto* g = new QGridLayout(w);
        const QString s = segunda ? QStringLiteral("2") : QString();
        const auto caja = [&](int fila, int col, const char* nombre, const char* titulo,
                              bool editable) {
            // The comparison uses the name without its suffix, so the due date is a date box on
            // both tabs.
            cajaCobro(g, fila, col, QString::fromLatin1(nombre) + s, titulo, editable,
                      QByteArray(nombre) == "CobVto");
        };
        caja(0, 0, "CobFac", "Nº de Factura", false);
        caja(0, 1, "CobFec", "Fecha Factura", false);
        caja(0, 2, "CobNet", "Neto Factura", false);
        caja(1, 0, "CobSer", "Serie", false);
        caja(1, 1, "CobRec", "Nº de Recibo", false);
        caja(1, 2, "CobImp", "Importe Recibo", false);
        caja(2, 0, "CobVto", "Fecha Vto.", true);
        caja(2, 1, "CobBan", "Banco de Cobro", true);
        // Grid column 4 is free in this row, because the two boxes of row 2 end at column 3.
        g->addWidget(forms::pictureButton(QStringLiteral("BuscaBan") + s,
                                          QStringLiteral("Acceso a Bancos")),
                     2, 4);
        return std::pair{w, g};
    };
    auto [p0, g0] = pagina(false);
    g0->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Aceptar")), 3, 4);
    g0->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")), 3, 5);
    tabs->addTab(p0, QStringLiteral("&Cobros de Efectos"));
    auto [p1, g1] = pagina(true);
    g1->addWidget(new QLabel(QStringLiteral("Importe a Cuenta")), 3, 0);
    g1->addWidget(forms::textBox(QStringLiteral("ACuenta"), 14, QStringLiteral("I")), 3, 1);
    g1->addWidget(forms::fileList(QStringLiteral("File1")), 0, 6, 3, 1);
    g1->addWidget(forms::commandButton(QStringLiteral("cmnOK2"), QStringLiteral("&Aceptar")), 3, 4);
    g1->addWidget(forms::commandButton(QStringLiteral("cmnSalir2"), QStringLiteral("&Salir")), 3, 5);
    tabs->addTab(p1, QStringLiteral("&Entregas a Cuenta"));
    construye(marco);

    onClick(QStringLiteral("cmnOK"), [this] { paga(); });
    onClick(QStringLiteral("cmnSalir"), [this] { cierraMarco(); });
    onClick(QStringLiteral("cmnSalir2"), [this] { cierraMarco(); });
    onClick(QStringLiteral("cmnOK2"), [this] { entrega(); });
    // Enter checks the amount; other keys go through SoloImportes().
    onKeyPress(QStringLiteral("ACuenta"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            aCuentaIntro();
        } else
            shell::SoloImportes(e);
    });
    onKeyPress(QStringLiteral("CobVto"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        if (shell::ValidaFecha(texto(QStringLiteral("CobVto"))).isValid())
            foco(QStringLiteral("CobBan"));
    });
    // One handler for the bank boxes of both tabs. Capturing the pointer by value is sound because
    // it points to a string literal, which outlives the loop.
    for (const char* b : {"CobBan", "CobBan2"})
        onKeyPress(QString::fromLatin1(b), [this, b](forms::Evento& e) {
            if (e.esEnter()) {
                e.descartar();
                bancoIntro(b);
            } else if (e.esCaracter('?')) {
                // The bank look-up; the chosen code goes into the box.
                e.descartar();
                // Cleared so that an earlier choice is not taken for this one. If the look-up
                // brings no code, the box keeps what was typed.
                db::sesion().CodigoElegido.clear();
                shell::ConsultaCodigo(QStringLiteral("BanCodKey"), texto(QString::fromLatin1(b)).trimmed(),
                                      QString(), QStringLiteral("Bancos"), true);
                if (!db::sesion().CodigoElegido.isEmpty())
                    setTexto(QString::fromLatin1(b), db::sesion().CodigoElegido);
                foco(QString::fromLatin1(b));
            }
        });
    for (const char* b : {"BuscaBan", "BuscaBan2"}) {
        onClick(QString::fromLatin1(b), [this] { forms::abreFormulario(QStringLiteral("FBancos"), true); });
        control(QString::fromLatin1(b))->setEnabled(
            forms::existeFormulario(QStringLiteral("FBancos")));
    }
    // Changing tab puts the focus on the first box to fill in, by the same rule as muestraCobro().
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) {
        foco(i == 0 ? QStringLiteral("CobVto") : QStringLiteral("ACuenta"));
    });
}

// File1 offers the receipt models, the *.rec files in Modelos under the data folder. The first one
// is selected so that a receipt can be printed without choosing; with no name selected
// imprimeRecibo() prints nothing.
void FCobros::formLoad() {
    VentanaCobros::formLoad();
    auto* modelos = control<forms::ListaFicheros>(QStringLiteral("File1"));
    modelos->setPatron(QStringLiteral("*.rec"));
    modelos->setCarpeta(db::sesion().CarpetaDatos + QStringLiteral("/Modelos"));
    if (modelos->count() > 0) modelos->setCurrentRow(0);
}

// Fills both tabs from m_cobro, which must be loaded: teclaRejilla() calls this only after
// MovCobActual() has succeeded.
void FCobros::muestraCobro() {
    const Cobro& c = *m_cobro;
    for (const QString s : {QString(), QStringLiteral("2")}) {
        setTexto(QStringLiteral("CobFac") + s, c.CobFac);
        setTexto(QStringLiteral("CobFec") + s, textoFecha(c.CobFec));
        setTexto(QStringLiteral("CobNet") + s, importe(c.CobNet));
        setTexto(QStringLiteral("CobSer") + s, c.CobSer);
        setTexto(QStringLiteral("CobRec") + s, c.CobRec);
        setTexto(QStringLiteral("CobImp") + s, importe(c.CobImp));
        control<forms::DateBox>(QStringLiteral("CobVto") + s)->setFecha(c.CobVto);
        setTexto(QStringLiteral("CobBan") + s, c.CobBan);
    }
    // Each collection starts with no part payment. Enter on this zero closes the frame, as
    // aCuentaIntro() reads it as nothing to pay.
    setTexto(QStringLiteral("ACuenta"), QStringLiteral("0"));
    const int tab = control<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex();
    foco(tab == 0 ? QStringLiteral("CobVto") : QStringLiteral("ACuenta"));
}

// Checks the bank code on Enter. An unknown code opens the bank window, if there is one, with the
// code passed on through the session. An empty code is accepted, and the focus then stays where it
// is.
void FCobros::bancoIntro(const char* caja) {
    const QString codigo = texto(QString::fromLatin1(caja)).trimmed();
    setTexto(QString::fromLatin1(caja), codigo);
    if (codigo.isEmpty()) return;
    if (!engine::buscaIgual(engine::tabla(db::sesion().rsBancos, "Bancos"), "BanCodKey", {codigo}) &&
        forms::existeFormulario(QStringLiteral("FBancos"))) {
        db::sesion().CodigoPasado = codigo;
        forms::abreFormulario(QStringLiteral("FBancos"), true);
    }
    foco(QString::fromLatin1(caja));
}

// Pays the collection with the date and bank on the first tab. cierraMarco() has to come last,
// because it empties m_cobro, whose id is needed for the payment.
void FCobros::paga() {
    if (!m_cobro) return;
    const QDate vto = shell::ValidaFecha(texto(QStringLiteral("CobVto")));
    if (!vto.isValid()) {
        foco(QStringLiteral("CobVto"));
        return;
    }
    PagaCobro(m_cobro->IdCob, vto, texto(QStringLiteral("CobBan")).trimmed());
    cierraMarco();
}

// Checks the part payment when Enter is pressed. Blank or zero means none and closes the frame.
// The upper limit is the net of the invoice, not the amount of the receipt: with CobNet at 100,
// 100 passes and 120 is refused.
void FCobros::aCuentaIntro() {
    const QString t = texto(QStringLiteral("ACuenta")).trimmed();
    const double a = numeroDe(t);
    if (t.isEmpty() || a == 0) {
        cierraMarco();
        return;
    }
    const char* refuso = nullptr;
    if (a < 0) refuso = kEntregaNegativa;
    else if (m_cobro && a > m_cobro->CobNet) refuso = kEntregaSuperiorNeto;
    // A refused amount goes back to zero and keeps the focus, so the user has to type another or
    // leave.
    if (refuso) {
        QApplication::beep();
        vb::MsgBox(QString::fromUtf8(refuso), vb::vbCritical);
        setTexto(QStringLiteral("ACuenta"), QStringLiteral("0"));
        foco(QStringLiteral("ACuenta"));
        return;
    }
    foco(QStringLiteral("cmnOK2"));
}

// Records the part payment with the date and bank of the second tab. It can be reached by a click
// without going through aCuentaIntro(), so the amount is read again here and a message from
// EntregaACuenta() is treated as a refusal.
void FCobros::entrega() {
    if (!m_cobro) return;
    const QDate vto2 = shell::ValidaFecha(texto(QStringLiteral("CobVto2")));
    if (!vto2.isValid()) {
        foco(QStringLiteral("CobVto2"));
        return;
    }
    const ResultadoEntrega r = EntregaACuenta(m_cobro->IdCob, numeroDe(texto(QStringLiteral("ACuenta"))),
                                              vto2, texto(QStringLiteral("CobBan2")).trimmed());
    if (!r.mensaje.isEmpty()) {
        vb::MsgBox(r.mensaje, vb::vbInformation);
        setTexto(QStringLiteral("ACuenta"), QStringLiteral("0"));
        foco(QStringLiteral("ACuenta"));
        return;
    }
    // A receipt is printed only when the operation was done and produced a new receipt number.
    if (r.hecho && !r.reciboNuevo.isEmpty()) imprimeRecibo(r.serieRecibo, r.reciboNuevo);
    cierraMarco();
}

void FCobros::imprimeRecibo(const QString& serie, const QString& recibo) {
    const QString modelo = control<forms::ListaFicheros>(QStringLiteral("File1"))->fichero().trimmed();
    if (modelo.isEmpty()) return;
    // InformeActual keeps the address of this request after the method has returned, so it must
    // not live on the stack. Being static, it is emptied on the next line to drop the values of
    // the previous receipt.
    static reports::PeticionInforme peticion;
    peticion = {};
    const db::Sesion& s = db::sesion();
    const QString cliente = texto(QStringLiteral("Cliente1")).trimmed();
    peticion.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Modelos/") + modelo;
    peticion.ArchivoDatos = s.RutaBaseEmpresa;
    peticion.TituloVentana = s.NombreEmpresa;
    // A range with the same value at both ends selects just that value. Series, client and receipt
    // number are combined this way, so the report is limited to the one receipt.
    const auto rango = [](const QString& campo, const QString& v) {
        return campo + QStringLiteral(" in ") + report::formulaLiteral(v) + QStringLiteral(" to ") +
               report::formulaLiteral(v);
    };
    peticion.FormulaSeleccion = rango(QStringLiteral("{Recibos.RecSer}"), serie) +
                                QStringLiteral(" and ") +
                                rango(QStringLiteral("{Recibos.RecCli}"), cliente) +
                                QStringLiteral(" and ") +
                                rango(QStringLiteral("{Recibos.RecRec}"), recibo);
    reports::InformeActual = &peticion;
    // The window takes no input while the report is being shown, which prevents a second action on
    // the same collection.
    setEnabled(false);
    reports::CRXI::muestra(true);
    setEnabled(true);
}

// ------------------------------------------------------------------------ FDevEfe

FDevEfe::FDevEfe() : VentanaCobros(QStringLiteral("FDevEfe"), false) {
    // Window for returning collections. It has a single tab, and adds the accounting options to
    // the selection frame that the base class builds.
    setCaption(QStringLiteral("Devolución de  Efectos"));
    setVentanaTwips({8025, 12495, 1200, 500}, {10815, 15060, 1800, 1500});
    auto* marco = forms::frame(QStringLiteral("Frame1"));
    auto* ml = new QVBoxLayout(marco);
    auto* tabs = forms::tabControl(QStringLiteral("SSTab1"));
    ml->addWidget(tabs);
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    // No date box is asked for here: both dates are display-only and arrive as text from
    // textoFecha().
    const auto caja = [&](int fila, int col, const char* nombre, const char* titulo, bool editable) {
        cajaCobro(g, fila, col, QString::fromLatin1(nombre), titulo, editable);
    };
    caja(0, 0, "CobFac", "Nº de Factura", false);
    caja(0, 1, "CobFec", "Fecha Factura", false);
    caja(0, 2, "CobNet", "Neto Factura", false);
    caja(1, 0, "CobRec", "Nº de Recibo", false);
    caja(1, 1, "CobVto", "Fecha Vto.", false);
    caja(1, 2, "CobImp", "Importe Recibo", false);
    caja(2, 0, "CobBan", "Banco de Cobro", false);
    caja(2, 1, "CobCom", "Comisión Bancaria", true);
    g->addWidget(forms::commandButton(QStringLiteral("cmnOK"), QStringLiteral("&Aceptar")), 3, 4);
    g->addWidget(forms::commandButton(QStringLiteral("cmnSalir"), QStringLiteral("&Salir")), 3, 5);
    tabs->addTab(w, QStringLiteral("&Devolución de Efectos"));
    construye(marco);

    // Possible only after construye(), which sets m_seleccion and gives it the grid layout assumed
    // by the cast. Row 0 is taken by client and date, so the accounting boxes go in rows 1 and 2.
    auto* sel = static_cast<QGridLayout*>(m_seleccion->layout());
    sel->addWidget(forms::checkBox(QStringLiteral("PasaConta"),
                                   QStringLiteral("Pasar Efectos Devueltos a Cartera de &Contabilidad")),
                   1, 0, 1, 3);
    sel->addWidget(new QLabel(QStringLiteral("Código de Cartera Contable")), 1, 3);
    sel->addWidget(forms::textBox(QStringLiteral("Cartera"), 12), 1, 4);
    sel->addWidget(new QLabel(QStringLiteral("Código de Diario Contable")), 2, 3);
    sel->addWidget(forms::textBox(QStringLiteral("Diario"), 12), 2, 4);
    sel->addWidget(new QLabel(QStringLiteral("Fecha de Contabilización")), 2, 0);
    sel->addWidget(forms::dateBox(QStringLiteral("FechaCon")), 2, 1);

    onClick(QStringLiteral("PasaConta"), [this] { pasaContaCambia(); });
    onClick(QStringLiteral("cmnOK"), [this] { devuelve(); });
    onClick(QStringLiteral("cmnSalir"), [this] { cierraMarco(); });
    // With the accounting transfer ticked, this is the last box to fill in, and Enter here brings
    // up the list.
    onKeyPress(QStringLiteral("FechaCon"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            lista();
        }
    });
    // The commission is the one value to enter, so Enter carries out the return at once, as the
    // accept button does.
    onKeyPress(QStringLiteral("CobCom"), [this](forms::Evento& e) {
        if (e.esEnter()) {
            e.descartar();
            devuelve();
        } else
            shell::SoloImportes(e);
    });
}

void FDevEfe::formLoad() {
    VentanaCobros::formLoad();
    control<forms::DateBox>(QStringLiteral("FechaCon"))->setFecha(QDate::currentDate());
    // These boxes matter only for the accounting transfer and stay off until PasaConta is ticked.
    for (const char* c : {"Cartera", "Diario", "FechaCon"}) habilita(QString::fromLatin1(c), false);
}

// Ticking opens the accounting boxes and leaves the list for Enter on the accounting date.
// Clearing closes them and lists straight away, since nothing else has to be filled in.
void FDevEfe::pasaContaCambia() {
    const bool si = marcado(QStringLiteral("PasaConta"));
    for (const char* c : {"Cartera", "Diario", "FechaCon"}) habilita(QString::fromLatin1(c), si);
    if (si)
        foco(QStringLiteral("Cartera"));
    else
        lista();
}

// Needs m_cobro loaded, like its counterpart in FCobros. The focus goes to the commission, the
// only editable box.
void FDevEfe::muestraCobro() {
    const Cobro& c = *m_cobro;
    setTexto(QStringLiteral("CobFac"), c.CobFac);
    setTexto(QStringLiteral("CobFec"), textoFecha(c.CobFec));
    setTexto(QStringLiteral("CobVto"), textoFecha(c.CobVto));
    setTexto(QStringLiteral("CobRec"), c.CobRec);
    setTexto(QStringLiteral("CobBan"), c.CobBan);
    setTexto(QStringLiteral("CobNet"), importe(c.CobNet));
    setTexto(QStringLiteral("CobImp"), importe(c.CobImp));
    setTexto(QStringLiteral("CobCom"), importe(c.CobCom));
    foco(QStringLiteral("CobCom"));
}

// Returns the collection with the typed commission and, if PasaConta is ticked, asks for the
// transfer to accounting with the codes and date from the selection frame.
void FDevEfe::devuelve() {
    if (!m_cobro) return;
    engine::ParametrosContables p;
    p.Cartera = texto(QStringLiteral("Cartera"));
    p.Diario = texto(QStringLiteral("Diario"));
    p.FechaCon = texto(QStringLiteral("FechaCon"));
    QString error;
    const bool pasa = marcado(QStringLiteral("PasaConta"));
    // The result and the text are read together. Failure with a text shows it and keeps the frame
    // open for another try; success with a text is a warning, shown below before the frame closes;
    // without a text the frame simply closes.
    if (!DevuelveCobro(m_cobro->IdCob, numeroDe(texto(QStringLiteral("CobCom"))), pasa, p, &error) &&
        !error.isEmpty()) {
        vb::MsgBox(error, vb::vbCritical);
        return;
    }
    if (!error.isEmpty()) vb::MsgBox(error, vb::vbExclamation);
    cierraMarco();
}

// Registers the windows of this module, including those of the routines called at the end. It has
// to run before any of them is opened, because construye() asks existeFormulario() at that moment
// to decide which buttons work. FEmiRec is registered under two names, with a flag that tells the
// two uses apart.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FCobros"), [] { return new FCobros; });
    forms::registraFormulario(QStringLiteral("FDevEfe"), [] { return new FDevEfe; });
    forms::registraFormulario(QStringLiteral("FLiquida"), [] { return new FLiquida; });
    forms::registraFormulario(QStringLiteral("FEmiRec"), [] { return new FEmiRec(false); });
    forms::registraFormulario(QStringLiteral("FRepRec"), [] { return new FEmiRec(true); });
    registraHistoricos();
    registraFormulariosRemesas();
    registraContabilidad();
}

} // namespace receivables
