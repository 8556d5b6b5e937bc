/*
 * Proposes supplier orders for one warehouse and a range of families, lets the user correct them
 * in a grid, and generates the orders. The window moves through three areas, of which one is
 * usable at a time: the range boxes, the grid and the generation frame. Enter in the second family
 * box runs the calculation and opens the grid, Escape in the grid opens the frame, and generating
 * or leaving the frame returns to the ranges. The grid shows the Pedidos table itself, so its
 * edits are stored without a separate save. m_articulo remembers the article being edited, and the
 * session's EnRejilla is true while the grid is in use.
 */
#include "purchases/FPedAuto.h"

#include <QDate>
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
#include "platform/db/DaoError.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Registro.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "purchases/Columnas.h"
#include "purchases/PedidosAutomaticos.h"
#include "reports/DHasta.h"
#include "reports/Listados.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

namespace purchases {

namespace {

constexpr const char* kProceso = "PEDIDOS AUTOMATICOS DE PROVEEDORES";
// These positions follow the list given to setColumnas and count the hidden columns: IdPed is 0
// and PedAlm 1, so PedDef is 6 and PedNet 10. Moving a column there means changing them here.
constexpr int kColAlmacen = 1, kColArticulo = 2, kColDeficit = 6, kColProveedor = 7,
              kColPrecio = 8, kColDescuento = 9, kColNeto = 10;

// Eight characters with a two-digit year, such as 05/03/24 for 5 March 2024, ready for the date
// boxes.
QString hoy() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yy")).left(8).rightJustified(8, u'0');
}

dao::Database& base() {
    return engine::baseEmpresa();
}

} // namespace

// Creates the controls first and attaches the handlers afterwards, because handlers and look-ups
// find controls by name. The grid starts disabled and the generation frame hidden, which leaves
// the range boxes as the starting point.
FPedAuto::FPedAuto() : FormBase(QStringLiteral("FPedAuto")) {
    setCaption(QStringLiteral("Gestión de Pedidos a Proveedor Automáticos"));
    setVentanaTwips({7710, 12525, 1300, 1005}, {10740, 15990, 1500, 2500});
    setTituloProceso(QString::fromLatin1(kProceso));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 2, 4, 4);
    // The order of these calls matters, because barra() acts on positions. Gaps and separators
    // count too, starting at 1: Grabar is 2, Borrar 3, Calculadora 5, Listados 6, Buscar 10 and
    // Salir 12. Anything inserted here shifts the cases there.
    auto* tb = forms::toolBar(QStringLiteral("Toolbar1"));
    tb->agregaHueco();
    tb->agregaBoton(QStringLiteral("Grabar"), QStringLiteral("Grabar Registro"));
    tb->agregaBoton(QStringLiteral("Borrar"), QStringLiteral("Borrar Registro"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Calculadora"), QStringLiteral("Calculadora"));
    tb->agregaBoton(QStringLiteral("Listados"), QStringLiteral("Listados"));
    tb->agregaBoton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda"));
    tb->agregaSeparador();
    tb->agregaHueco();
    tb->agregaBoton(QStringLiteral("Buscar"), QStringLiteral("Búsqueda por Nombre"));
    tb->agregaSeparador();
    tb->agregaBoton(QStringLiteral("Salir"), QStringLiteral("Salir"));
    v->addWidget(tb);

    // Range entry.
    auto* rangos = new QGridLayout;
    const auto icono = [](const QString& nombre, const QString& tip) {
        auto* b = forms::pictureButton(nombre, tip, forms::iconoPara(QStringLiteral("Buscar"), tip));
        return b;
    };
    rangos->addWidget(forms::label(QString(), QStringLiteral("Almacén")), 0, 0);
    auto* alm = forms::textBox(QStringLiteral("Almacen1"), 6);
    alm->setFixedWidth(70);
    rangos->addWidget(alm, 0, 1);
    rangos->addWidget(icono(QStringLiteral("BuscaAlm"), QStringLiteral("Acceso a Almacenes")), 0, 2);
    rangos->addWidget(forms::label(QStringLiteral("Nombre1")), 0, 3, 1, 4);
    // Each family takes four grid columns: the first uses 0 to 3 and the second 4 to 7. Column 6
    // stays empty because the second family has no search button.
    for (int i = 1; i <= 2; ++i) {
        rangos->addWidget(forms::label(QString(), i == 1 ? QStringLiteral("Desde Familia")
                                                         : QStringLiteral("Hasta Familia")),
                          1, (i - 1) * 4);
        auto* fam = forms::textBox(QStringLiteral("Familia%1").arg(i), 6);
        fam->setFixedWidth(70);
        rangos->addWidget(fam, 1, (i - 1) * 4 + 1);
        if (i == 1)
            rangos->addWidget(icono(QStringLiteral("BuscaFam"), QStringLiteral("Acceso a Familias")),
                              1, 2);
        auto* nom = forms::label(QStringLiteral("NomFam%1").arg(i));
        nom->setMinimumWidth(170);
        rangos->addWidget(nom, 1, (i - 1) * 4 + 3);
    }
    rangos->setColumnStretch(7, 1);
    v->addLayout(rangos);

    // Proposal grid.
    m_rejilla = new forms::Rejilla(QStringLiteral("TDBGPed"));
    const db::Sesion& s = db::sesion();
    // The company's formats, set at sign-on; plain two decimals before that.
    const auto fmt = [](const QString& f) { return f.isEmpty() ? QStringLiteral("#,##0.00") : f; };
    // The last argument locks a column. Deficit, supplier, price and discount stay open to typing;
    // the net amount is locked because despuesDeCelda works it out from the other three figures.
    m_rejilla->setColumnas({
        columna(QStringLiteral("IdPed"), QStringLiteral("IdPed"), {}, 0, true, true),
        columna(QStringLiteral("PedAlm"), QStringLiteral("PedAlm"), {}, 0, true, true),
        columna(QStringLiteral("PedArt"), QStringLiteral("Referencia"), {}, 120, false, true),
        columna(QStringLiteral("PedSAct"), QStringLiteral("Stock Act."), fmt(s.FormatoCantidad), 80, false, true),
        columna(QStringLiteral("PedSMin"), QStringLiteral("Stock Min."), fmt(s.FormatoCantidad), 80, false, true),
        columna(QStringLiteral("PedSPen"), QStringLiteral("Stock Pdte."), fmt(s.FormatoCantidad), 80, false, true),
        columna(QStringLiteral("PedDef"), QStringLiteral("Déficit"), fmt(s.FormatoCantidad), 80),
        columna(QStringLiteral("PedPro"), QStringLiteral("Proveedor"), {}, 90),
        columna(QStringLiteral("PedPre"), QStringLiteral("Precio"), fmt(s.FormatoPrecio), 80),
        columna(QStringLiteral("PedDto"), QStringLiteral("% Dto."), fmt(s.FormatoPorcentaje), 60),
        columna(QStringLiteral("PedNet"), QStringLiteral("Neto"), fmt(s.FormatoImporte), 90, false, true),
    });
    // There are no rows to edit until CalculaPedidosAutomaticos gives the grid its source.
    m_rejilla->setEnabled(false);
    v->addWidget(m_rejilla, 1);

    // Generation frame.
    auto* marco = forms::frame(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(marco);
    g->addWidget(forms::label(QString(), QStringLiteral("Serie en la que se grabaran los Pedidos")), 0, 0);
    auto* serie = forms::textBox(QStringLiteral("SeriePan"), 2);
    serie->setFixedWidth(40);
    g->addWidget(serie, 0, 1, Qt::AlignLeft);
    g->addWidget(forms::label(QString(), QStringLiteral("Proveedor de defecto si no existe")), 1, 0);
    auto* pro = forms::textBox(QStringLiteral("Prove1"), 10);
    pro->setFixedWidth(90);
    g->addWidget(pro, 1, 1, Qt::AlignLeft);
    g->addWidget(forms::label(QStringLiteral("NomPro1")), 1, 2);
    g->addWidget(forms::label(QString(), QStringLiteral("Fecha de Cabecera de los Pedidos")), 2, 0);
    auto* f1 = forms::dateBox(QStringLiteral("Fecha1"));
    f1->setFixedWidth(80);
    g->addWidget(f1, 2, 1, Qt::AlignLeft);
    g->addWidget(forms::label(QString(), QStringLiteral("Fecha Prevista de Entrega")), 3, 0);
    auto* f2 = forms::dateBox(QStringLiteral("Fecha2"));
    f2->setFixedWidth(80);
    g->addWidget(f2, 3, 1, Qt::AlignLeft);
    auto* botones = new QVBoxLayout;
    botones->addWidget(forms::commandButton(QStringLiteral("cmnOK"),
                                            QStringLiteral("Generar los Pedidos Automáticos")));
    botones->addWidget(forms::commandButton(QStringLiteral("cmnSalir"),
                                            QStringLiteral("Salir del Proceso")));
    g->addLayout(botones, 0, 3, 4, 1);
    g->setColumnStretch(2, 1);
    // saleDeRejilla shows the frame once there are proposals to turn into orders.
    marco->setVisible(false);
    v->addWidget(marco);

    onKeyPress(QStringLiteral("Almacen1"), [this](forms::Evento& e) { almacenIntro(e); });
    onKeyPress(QStringLiteral("Familia1"), [this](forms::Evento& e) { familiaIntro(e, 1); });
    onKeyPress(QStringLiteral("Familia2"), [this](forms::Evento& e) { familiaIntro(e, 2); });
    onClick(QStringLiteral("BuscaAlm"), [this] {
        forms::abreFormulario(QStringLiteral("FAlma"), true);
        foco(QStringLiteral("Almacen1"));
    });
    onClick(QStringLiteral("BuscaFam"), [this] {
        forms::abreFormulario(QStringLiteral("FFami"), true);
        foco(QStringLiteral("Familia1"));
    });
    // The look-up windows are reached only once they are there.
    control<QWidget>(QStringLiteral("BuscaAlm"))->setEnabled(forms::existeFormulario("FAlma"));
    control<QWidget>(QStringLiteral("BuscaFam"))->setEnabled(forms::existeFormulario("FFami"));
    // The button follows the same rule as the search buttons, since barra() opens FBajomin by
    // name.
    tb->setHabilitado(QStringLiteral("Listados"), forms::existeFormulario("FBajomin"));

    onBeforeColUpdate(QStringLiteral("TDBGPed"), [this](forms::Evento& e) { antesDeCelda(e); });
    onAfterColUpdate(QStringLiteral("TDBGPed"), [this](forms::Evento& e) { despuesDeCelda(e); });
    // Keeps the article of the current row, as antesDeCelda does for an edited row, because the
    // net amount is later stored by article.
    onMouseDown(QStringLiteral("TDBGPed"), [this] {
        m_articulo = m_rejilla->valorActual(QStringLiteral("PedArt")).toString();
    });
    // Escape means that the corrections are finished, not that the window closes. The key is
    // consumed here so that it is not handled a second time.
    onKeyDown(QStringLiteral("TDBGPed"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        saleDeRejilla();
    });
    onKeyPress(QStringLiteral("Prove1"), [this](forms::Evento& e) { proveIntro(e); });
    onKeyPress(QStringLiteral("SeriePan"), [this](forms::Evento& e) { serieIntro(e); });
    // Both date boxes share these handlers. The name is captured by value because the handlers
    // outlive the loop variable.
    for (const char* c : {"Fecha1", "Fecha2"}) {
        const QString caja = QString::fromLatin1(c);
        onLostFocus(caja, [this, caja] {
            QWidget* w = buscaControl(caja);
            // No check is made for a box that is missing or disabled, or while the window is not
            // visible, so closing the window does not pull the focus back to a bad date.
            if (!w || !w->isEnabled() || !isVisible()) return;
            if (!shell::ValidaFecha(texto(caja), w).isValid()) foco(caja);
        });
        onKeyDown(caja, [this, caja](forms::Evento& e) {
            if (e.tecla == Qt::Key_Escape) {
                e.descartar();
                e.detener();
                salirDelMarco();
                return;
            }
            // Up and Down may leave the box only with a valid date; otherwise the key is swallowed
            // and the focus stays. Other keys pass through untouched.
            if (e.tecla != Qt::Key_Up && e.tecla != Qt::Key_Down) return;
            if (!shell::ValidaFecha(texto(caja), buscaControl(caja)).isValid()) {
                e.descartar();
                e.detener();
                foco(caja);
            }
        });
    }
    onClick(QStringLiteral("cmnOK"), [this] { GeneraPedidosAutomaticos(); });
    onClick(QStringLiteral("cmnSalir"), [this] { salirDelMarco(); });
    onKeyDown(QStringLiteral("cmnOK"), [this](forms::Evento& e) {
        if (e.tecla != Qt::Key_Escape) return;
        e.descartar();
        e.detener();
        salirDelMarco();
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) { barra(e.indice); });
}

void FPedAuto::formLoad() {
    db::sesion().EnRejilla = false;
    m_rejilla->setDescartarPrimeraTecla(true);
    // Families: the from box empty, so that articles without a family are taken too.
    QString d1, d2, n1, n2;
    // The call fills both ends of the range, but just the upper code and name are copied to the
    // boxes.
    reports::RangoDesdeHasta(d1, d2, n1, n2, QStringLiteral("rsFam"));
    setTexto(QStringLiteral("Familia2"), d2);
    setTexto(QStringLiteral("NomFam2"), n2);
    setTexto(QStringLiteral("Fecha1"), hoy());
    setTexto(QStringLiteral("Fecha2"), hoy());
    foco(QStringLiteral("Almacen1"));
}

// The session outlives this window, so the flag must not stay true when the window is closed from
// inside the grid.
void FPedAuto::formUnload(bool&) {
    db::sesion().EnRejilla = false;
}

// Escape closes the window, a question mark opens the search starting from the typed code, and
// Enter checks the code against NomAlm. Other keys go on to the box as normal typing. An unknown
// code empties the box and keeps the focus there.
void FPedAuto::almacenIntro(forms::Evento& e) {
    if (e.caracter == QChar(27)) {
        e.descartar();
        e.detener();
        descargar();
        return;
    }
    const QString codigo = texto(QStringLiteral("Almacen1")).trimmed().toUpper();
    if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        shell::ConsultaCodigo(QStringLiteral("NAlmCodKey"), codigo, QString(),
                              QStringLiteral("NomAlm"), true);
        // The chosen code is just placed in the box. Its name and the move to the families wait
        // for Enter.
        setTexto(QStringLiteral("Almacen1"), db::sesion().CodigoElegido);
        return;
    }
    if (!e.esEnter()) return;
    e.descartar();
    e.detener();
    setTexto(QStringLiteral("Almacen1"), codigo);
    // Enter on an empty box does nothing more: a warehouse is needed before the families can be
    // reached from here.
    if (codigo.isEmpty()) return;
    dao::Recordset rs = base().openRecordset(
        QStringLiteral("SELECT NAlmNom FROM NomAlm WHERE NAlmCod = ?"), {codigo});
    if (rs.eof()) {
        setTexto(QStringLiteral("Almacen1"), QString());
        foco(QStringLiteral("Almacen1"));
        return;
    }
    setTexto(QStringLiteral("Nombre1"), rs["NAlmNom"].toString());
    foco(QStringLiteral("Familia1"));
}

// Handles both family boxes. ValidaFamilia gets the key as a character code, 13 for Enter or 63
// for the question mark, and the code and name it leaves are written back. The first box then
// passes the focus to the second, and the second starts the calculation.
void FPedAuto::familiaIntro(forms::Evento& e, int indice) {
    if (e.caracter == QChar(27)) {
        e.descartar();
        e.detener();
        descargar();
        return;
    }
    if (!e.esEnter() && !e.esCaracter('?')) return;
    int tecla = e.esEnter() ? 13 : 63;
    e.descartar();
    e.detener();
    const QString caja = QStringLiteral("Familia%1").arg(indice);
    QString codigo = texto(caja), nombre;
    bool encontrado = false;
    reports::ValidaFamilia(tecla, codigo, nombre, encontrado);
    setTexto(caja, codigo);
    setTexto(QStringLiteral("NomFam%1").arg(indice), nombre);
    if (indice == 1)
        foco(QStringLiteral("Familia2"));
    else
        CalculaPedidosAutomaticos();
}

// Fills the proposal and hands control to the grid. The warehouse is used twice, for the
// calculation and as the filter of the rows shown, so it is read once at the start.
void FPedAuto::CalculaPedidosAutomaticos() {
    const QString almacen = texto(QStringLiteral("Almacen1")).trimmed();
    // The purchases:: prefix is needed: without it the name would find this method, which takes no
    // arguments, instead of the free function.
    purchases::CalculaPedidosAutomaticos(almacen, texto(QStringLiteral("Familia1")),
                                         texto(QStringLiteral("Familia2")));
    m_rejilla->setFuente(forms::FuenteDao::tabla(base(), QStringLiteral("Pedidos"),
                                                 QStringLiteral("PedAlm = ?"), {almacen},
                                                 QStringLiteral("IdPed")));
    // The grid is enabled before setFocus, since Qt ignores a focus request on a disabled widget.
    // The range boxes are locked meanwhile so that the warehouse on screen stays the one whose
    // rows are being edited.
    m_rejilla->setEnabled(true);
    habilitaRangos(false);
    db::sesion().EnRejilla = true;
    m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setDescartarPrimeraTecla(true);
    // Sets the article for the first row straight away, before a click or an edit does so.
    m_articulo = m_rejilla->valorActual(QStringLiteral("PedArt")).toString();
}

// Enabling the ranges does not enable a search button whose window is not registered, so the rule
// set in the constructor still holds after each return to the ranges.
void FPedAuto::habilitaRangos(bool si) {
    for (const char* c : {"Almacen1", "Familia1", "Familia2"}) habilita(QString::fromLatin1(c), si);
    control<QWidget>(QStringLiteral("BuscaAlm"))->setEnabled(si && forms::existeFormulario("FAlma"));
    control<QWidget>(QStringLiteral("BuscaFam"))->setEnabled(si && forms::existeFormulario("FFami"));
}

// Runs before a cell's value is accepted and may replace it through e.valor or refuse it through
// e.cancelar. Supplier codes are checked against Prove, and the three editable figures are turned
// from text into numbers.
void FPedAuto::antesDeCelda(forms::Evento& e) {
    // despuesDeCelda uses this article as the key of its update, so it must be set from the edited
    // row here.
    if (e.fila >= 0) m_articulo = m_rejilla->valor(e.fila, QStringLiteral("PedArt")).toString();
    if (e.columna == kColProveedor) {
        QString v = e.valor.toString().trimmed().toUpper();
        if (v.isEmpty()) {
            e.valor = QString();
            return;  // no supplier: the default one of the generation, or none
        }
        // A trailing question mark asks for the search: "12?" opens it with "12" as the starting
        // text.
        if (v.endsWith(QLatin1Char('?'))) {
            shell::ConsultaCodigo(QStringLiteral("ProCodKey"), v.chopped(1), QString(),
                                  QStringLiteral("Prove"), true);
            v = db::sesion().CodigoElegido.trimmed().toUpper();
        } else {
            dao::Recordset rs = base().openRecordset(
                QStringLiteral("SELECT ProCod FROM Prove WHERE ProCod = ?"), {v});
            if (rs.eof()) v.clear();
        }
        // An empty code here means either that the typed supplier was not found or that the search
        // gave no code. Cancelling keeps the unknown supplier out of the row.
        if (v.isEmpty()) {
            vb::MsgBox(QStringLiteral("Este Proveedor no existe. Pulse una tecla. "), vb::vbCritical);
            e.cancelar = true;
            return;
        }
        e.valor = v;
    } else if (e.columna == kColDeficit || e.columna == kColPrecio || e.columna == kColDescuento) {
        QString t = e.valor.toString().trimmed();
        shell::NormalizaDecimal(t);
        // A blank cell becomes 0, so the net calculation has a number to work with.
        e.valor = t.isEmpty() ? 0.0 : shell::ValorDeTexto(t);
    }
}

// Runs after a cell is accepted. A change of deficit, price or discount recalculates the net
// amount of the row; a change of supplier leaves it alone. In both cases the cursor then moves
// towards the next editable column.
void FPedAuto::despuesDeCelda(forms::Evento& e) {
    if (e.fila < 0) return;
    const QString almacen = texto(QStringLiteral("Almacen1")).trimmed();
    if (e.columna == kColDeficit || e.columna == kColPrecio || e.columna == kColDescuento) {
        const double neto =
            NetoPedido(m_rejilla->valor(e.fila, QStringLiteral("PedDef")).toDouble(),
                       m_rejilla->valor(e.fila, QStringLiteral("PedPre")).toDouble(),
                       m_rejilla->valor(e.fila, QStringLiteral("PedDto")).toDouble());
        // The net amount is stored directly in the table, with warehouse and article as the key,
        // because its column is locked in the grid. The refresh then brings the new figure to the
        // screen.
        base().execute(QStringLiteral("UPDATE Pedidos SET PedNet = ? WHERE PedAlm = ? AND "
                                      "PedArt = ?"),
                       {neto, almacen, m_articulo});
        m_rejilla->refresca();
    }
    // Steps one column to the right but stays within 6 to 9: from 6 it goes to 7, from 2 it jumps
    // to 6, and at 9 it stays, so the cursor does not reach the locked net column.
    if (m_rejilla->columnaActual() < kColNeto - 1)
        m_rejilla->setColumnaActual(qMax(kColDeficit, m_rejilla->columnaActual() + 1));
}

// With graba true nothing is written and the grid is just refreshed and focused. With false the
// current row is first inserted again as a new one. A row without warehouse or article skips the
// insert.
void FPedAuto::AgregarRegistro(bool graba) {
    const QString almacen = m_rejilla->valorActual(QStringLiteral("PedAlm")).toString();
    const QString articulo = m_rejilla->valorActual(QStringLiteral("PedArt")).toString();
    if (!almacen.isEmpty() && !articulo.isEmpty()) {
        try {
            if (!graba) {
                const QVariantList v = m_rejilla->valoresFila(m_rejilla->filaActual());
                QVariantMap fila;
                const auto campos = m_rejilla->fuente()->campos();
                // Pairs field names with cell values by position and stops at the shorter list.
                // IdPed is left out so that the copy does not carry the number of its source row.
                for (int i = 0; i < campos.size() && i < v.size(); ++i)
                    if (campos[i] != QLatin1String("IdPed")) fila[campos[i]] = v[i];
                m_rejilla->fuente()->inserta(fila);
            }
        } catch (const dao::DaoError& error) {
            // Both error numbers lead to the duplicate message. The return skips the refresh and
            // the focus change below.
            if (error.number() == dao::err::DuplicateKey || error.number() == 3426)
                vb::MsgBox(QStringLiteral("Esta Referencia ya existe. No pueden duplicarse. Pulse "
                                          "una tecla. "),
                           vb::vbCritical);
            return;
        }
    }
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setFocus();
}

void FPedAuto::GrabarRegistro() {
    // A negative row means that the grid has no current row, so there is nothing to confirm.
    if (m_rejilla->filaActual() < 0) return;
    // The grid writes each cell as it is left: the row is stored already.
    AgregarRegistro(true);
}

// Deletes the current proposal after a question. The row is identified by warehouse and article;
// the warehouse comes from its box, which is locked while the grid is in use.
void FPedAuto::BorrarRegistro() {
    const int fila = m_rejilla->filaActual();
    if (fila < 0) return;
    // Closing the question with Escape counts as No, so the row goes only after an explicit Yes.
    if (vb::MsgBox(QStringLiteral("¿Suprimir registro actual?"), vb::vbYesNo,
                   QStringLiteral("Atención")) != vb::vbYes)
        return;
    base().execute(QStringLiteral("DELETE FROM Pedidos WHERE PedAlm = ? AND PedArt = ?"),
                   {texto(QStringLiteral("Almacen1")).trimmed(),
                    m_rejilla->valor(fila, QStringLiteral("PedArt"))});
    shell::RefrescaRejillaFinal(m_rejilla);
    m_rejilla->setFocus();
}

// Leaves the grid for the generation frame, or goes back to the ranges when there is nothing to
// generate. The range boxes stay locked while the frame is open.
void FPedAuto::saleDeRejilla() {
    db::sesion().EnRejilla = false;
    m_rejilla->setEnabled(false);
    // Whether a row exists is all that matters here, so one is enough.
    dao::Recordset rs = base().openRecordset(QStringLiteral("SELECT IdPed FROM Pedidos LIMIT 1"));
    if (rs.eof()) {
        habilitaRangos(true);
        foco(QStringLiteral("Almacen1"));
        return;
    }
    // The frame is shown and enabled before the focus moves, because Prove1 lies inside it and
    // could not take the focus while hidden or disabled.
    muestra(QStringLiteral("Frame1"), true);
    habilita(QStringLiteral("Frame1"), true);
    foco(QStringLiteral("Prove1"));
}

// Checks the default supplier. Escape leaves the frame; Enter and the question mark go to
// ValidaProveedor, and the focus moves on to the date only if a supplier was found.
void FPedAuto::proveIntro(forms::Evento& e) {
    if (e.caracter == QChar(27)) {
        e.descartar();
        e.detener();
        salirDelMarco();
        return;
    }
    if (!e.esEnter() && !e.esCaracter('?')) return;
    int tecla = e.esEnter() ? 13 : 63;
    e.descartar();
    e.detener();
    QString codigo = texto(QStringLiteral("Prove1")).trimmed(), nombre;
    // The default supplier is optional: Enter on an empty box clears the old name and goes on to
    // the date without a check.
    if (codigo.isEmpty() && tecla == 13) {
        setTexto(QStringLiteral("NomPro1"), QString());
        foco(QStringLiteral("Fecha1"));
        return;
    }
    bool encontrado = false;
    reports::ValidaProveedor(tecla, codigo, nombre, encontrado);
    setTexto(QStringLiteral("Prove1"), codigo);
    setTexto(QStringLiteral("NomPro1"), nombre);
    if (encontrado)
        foco(QStringLiteral("Fecha1"));
    else
        foco(QStringLiteral("Prove1"));
}

// Checks the series for the new orders. Escape leaves the frame, the question mark searches, and
// Enter accepts an existing series and moves to the generate button. The code is put in capitals
// before it is looked up.
void FPedAuto::serieIntro(forms::Evento& e) {
    if (e.caracter == QChar(27)) {
        e.descartar();
        e.detener();
        salirDelMarco();
        return;
    }
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        shell::ConsultaCodigo(QStringLiteral("SerCodKey"), serie, QString(),
                              QStringLiteral("Series"), true);
        // If the search gives no code, the series already typed is kept, whereas the warehouse box
        // takes over the result even when it is empty.
        if (!db::sesion().CodigoElegido.isEmpty())
            setTexto(QStringLiteral("SeriePan"), db::sesion().CodigoElegido);
        return;
    }
    if (!e.esEnter()) return;
    e.descartar();
    e.detener();
    setTexto(QStringLiteral("SeriePan"), serie);
    // Only checked here: the series row is held inside each order's own transaction, so
    // other workstations are not kept waiting while this frame is open.
    dao::Recordset rs =
        base().openRecordset(QStringLiteral("SELECT SerCod FROM Series WHERE SerCod = ?"), {serie});
    if (rs.eof()) {
        vb::MsgBox(QStringLiteral("Registro de series ha sido suprimido por otro usuario"),
                   vb::vbExclamation);
        foco(QStringLiteral("SeriePan"));
        return;
    }
    foco(QStringLiteral("cmnOK"));
}

// The common way out of the frame, used by Escape, by the exit button and after generating. If the
// frame is not visible it does nothing, so an extra call does not disturb the grid or the ranges.
void FPedAuto::salirDelMarco() {
    if (!control<QWidget>(QStringLiteral("Frame1"))->isVisible()) return;
    db::sesion().EnRejilla = false;
    m_rejilla->setEnabled(false);
    muestra(QStringLiteral("Frame1"), false);
    m_rejilla->setDescartarPrimeraTecla(true);
    // The ranges are unlocked before the focus is sent to Almacen1, which could not receive it
    // while disabled.
    habilitaRangos(true);
    foco(QStringLiteral("Almacen1"));
}

// Needs a series and two valid dates; otherwise it beeps and generates nothing. The default
// supplier may be empty. The values are read again from the boxes, because the button can be
// clicked without pressing Enter in each one.
void FPedAuto::GeneraPedidosAutomaticos() {
    const QString serie = texto(QStringLiteral("SeriePan")).trimmed().toUpper();
    const QDate fecha = shell::LeeFecha(texto(QStringLiteral("Fecha1")));
    const QDate prevista = shell::LeeFecha(texto(QStringLiteral("Fecha2")));
    if (serie.isEmpty() || !fecha.isValid() || !prevista.isValid()) {
        vb::Beep();
        foco(serie.isEmpty() ? QStringLiteral("SeriePan") : QStringLiteral("Fecha1"));
        return;
    }
    // The prefix selects the free function and not this method. The braces fill its argument by
    // position: series, default supplier, header date, expected delivery date, so the two dates
    // must keep this order.
    purchases::GeneraPedidosAutomaticos(
        {serie, texto(QStringLiteral("Prove1")).trimmed().toUpper(), fecha, prevista});
    // The grid has a source only after a calculation; refreshing it shows what the generation left
    // in Pedidos.
    if (m_rejilla->fuente()) m_rejilla->refresca();
    salirDelMarco();
}

// The position is that of the toolbar built in the constructor. Positions without a case, such as
// gaps and separators, do nothing.
void FPedAuto::barra(int posicion) {
    switch (posicion) {
    case 2: GrabarRegistro(); break;
    case 3: BorrarRegistro(); break;
    case 5: shell::Calculadora(); break;
    case 6: forms::abreFormulario(QStringLiteral("FBajomin"), true); break;
    case 10:
        // Set before the search opens, so that the session already holds "P" when ConsultaF6 runs
        // for the active control.
        db::sesion().TipoTercero = QStringLiteral("P");
        shell::ConsultaF6(this, controlActivo());
        break;
    case 12: descargar(); break;
    default: break;
    }
}

} // namespace purchases
