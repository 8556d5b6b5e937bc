/*
 * Runs a stock count for one warehouse as a window of successive stages, each opened by the one
 * before. Loading takes a company-wide lock and asks for the supervisor, then Enter on the date
 * has the stock module prepare work rows, which the grid shows for editing. Escape in the grid
 * ends the count and opens a confirmation panel, where S and an accepted operator hand the figures
 * to the stock module and the window is made ready for another count. The flag m_contando tells
 * the key and print handlers whether a count is open, and m_almacen keeps the warehouse it belongs
 * to.
 */
#include "stock/FInvReg.h"

#include "db/Sesion.h"
#include "platform/db/Recordset.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Supervisor.h"
#include "shell/Utilidades.h"
#include "stock/InventarioConjunto.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace stock {

namespace {

// Warehouse code that marks the work rows. The grid filter and the report selection both use it,
// so the sheet prints the same rows that are being counted.
const QString kRegul = QString::fromLatin1(kAlmacenRegularizacion);

// The columns that sort and their captions.
const struct {
    // The captions are read as UTF-8 because some carry accents, as in "Ubicación"; the field
    // names are plain ASCII and are compared as Latin-1.
    const char *campo, *titulo;
} kColumnas[] = {
    {"AlmArt", "Referencia"},    {"AlmUbi", "Ubicación"},    {"AlmSMax", "Stock Máximo"},
    {"AlmSMin", "Stock Mínimo"}, {"AlmSAct", "Stock Actual"}, {"AlmPreM", "Precio Medio"},
};

// Columns left unlocked in the grid. Each has its own handling: AlmSAct and AlmPreM are checked in
// antesDeCelda before the update, while AlmUbi is stored by the handler that runs after it. A
// column added here needs one of the two.
bool editable(const QString& campo) { return campo == u"AlmSAct" || campo == u"AlmPreM" || campo == u"AlmUbi"; }

}  // namespace

// Builds the controls and ties the handlers to them by name, so a renamed control must also be
// renamed in its handler. Both lower frames are created here but stay hidden from cargaVentana
// until their stage is reached.
FInvReg::FInvReg()
    : VentanaOperacion(QStringLiteral("FInvReg"), QStringLiteral("Inventario de Regularización de Stock"),
                       {7080, 12690, 1300, 1000}, {9885, 14895, 2700, 2300}) {
    barra()->agregaSeparador();
    barra()->agregaBoton(QStringLiteral("Orden1"), QStringLiteral("Ordenar de menor a mayor"));
    barra()->agregaBoton(QStringLiteral("Orden2"), QStringLiteral("Ordenar de mayor a menor"));
    barra()->agregaBoton(QStringLiteral("Impresora"), QStringLiteral("Imprimir Hoja de Recuento"));
    agregaPeligro();
    QGridLayout* g = agregaRangos({pares::almacen(true)});
    // The row count is also the index of the first free row: with rows 0 and 1 in use it is 2, so
    // the date goes just below the range.
    const int fila = g->rowCount();
    g->addWidget(forms::label(QString(), QStringLiteral("Fecha de Regularización")), fila, 0);
    auto* fecha = forms::dateBox(QStringLiteral("Fecha"));
    fecha->setFixedWidth(90);
    g->addWidget(fecha, fila, 1);

    m_rejilla = new forms::Rejilla(QStringLiteral("dbgAlma"));
    m_rejilla->setToolTip(QStringLiteral("Datos de Almacén"));
    cuerpo()->addWidget(m_rejilla, 1);

    auto* f1 = forms::frame(QStringLiteral("Frame1"));
    auto* g1 = new QGridLayout(f1);
    g1->addWidget(forms::label(QString(), QStringLiteral(
                                   "¿Desea Actualizar el fichero de Almacén con los cambios realizados (S/N)?")),
                  0, 0, 1, 2);
    auto* regula = forms::textBox(QStringLiteral("Regula"), 1);
    regula->setFixedWidth(30);
    g1->addWidget(regula, 0, 2);
    g1->addWidget(forms::label(QString(), QStringLiteral("Operador")), 1, 0);
    auto* ope = forms::textBox(QStringLiteral("Operador"), 10);
    ope->setFixedWidth(110);
    g1->addWidget(ope, 1, 1);
    for (const auto& [n, ancho] : {std::pair{"Articulo", 130}, {"Nombre", 300}}) {
        auto* l = forms::label(QString::fromLatin1(n));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(ancho);
        // The first letter picks the cell: "Articulo" takes column 0 with a span of 1, "Nombre"
        // takes column 1 with a span of 2.
        g1->addWidget(l, 2, n[0] == 'A' ? 0 : 1, 1, n[0] == 'A' ? 1 : 2);
    }
    cuerpo()->addWidget(f1);

    auto* fl = forms::frame(QStringLiteral("FrameLis"), QStringLiteral("Hoja de Recuento"));
    auto* hl = new QHBoxLayout(fl);
    hl->addWidget(forms::frameOpciones(QStringLiteral("frmOrden"), QStringLiteral("Orden"),
                                       {{"Option1", QStringLiteral("&Referencia")},
                                        {"Option2", QStringLiteral("&Ubicación")},
                                        {"Option3", QStringLiteral("&Stock Actual")},
                                        {"Option4", QStringLiteral("&Precio Medio")}},
                                       Qt::Horizontal));
    auto* imp = forms::commandButton(QStringLiteral("Imprimir"), QStringLiteral("&Imprimir"));
    imp->setIcon(forms::iconoPara(QStringLiteral("Imprimir")));
    hl->addWidget(imp);
    hl->addWidget(forms::commandButton(QStringLiteral("SalirLis"), QStringLiteral("Salir")));
    cuerpo()->addWidget(fl);
    setPrimerCampo(QStringLiteral("SupPass"));

    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) {
            foco(QStringLiteral("Fecha"));
            return;
        }
        PreparaRegularizacion();
    });
    onBeforeColUpdate(QStringLiteral("dbgAlma"), [this](forms::Evento& e) { antesDeCelda(e); });
    // The location does not wait for the S/N answer: it is passed on for the counted warehouse as
    // soon as the cell has been updated, while stock and price remain in the work rows until the
    // count is applied.
    onAfterColUpdate(QStringLiteral("dbgAlma"), [this](forms::Evento& e) {
        if (m_rejilla->columnas().value(e.columna).campo != u"AlmUbi") return;
        try {
            GuardaUbicacion(db::sesion().dbEmpresa, m_almacen, m_rejilla->valor(e.fila, "AlmArt").toString(),
                            e.valor.toString());
        } catch (const dao::DaoError& err) {
            muestraError(err);
        }
    });
    // Only Enter is acted on. The answer is put in upper case first, so "s" counts as "S"; N
    // closes the window without applying the count, and anything else, blank included, keeps the
    // focus here.
    onKeyPress(QStringLiteral("Regula"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        const QString r = texto(QStringLiteral("Regula")).trimmed().toUpper();
        setTexto(QStringLiteral("Regula"), r);
        if (r == u"N") descargar();
        else if (r == u"S") foco(QStringLiteral("Operador"));
        else foco(QStringLiteral("Regula"));
    });
    onKeyPress(QStringLiteral("Operador"), [this](forms::Evento& e) {
        // A "?" calls the same operator check in query mode and stops there even when it succeeds,
        // so looking up an operator cannot apply the count. Only Enter with an accepted operator
        // goes on.
        const bool consulta = e.esCaracter('?');
        if (!e.esEnter() && !consulta) return;
        e.descartar();
        e.detener();
        if (!shell::ConfirmaOperario(this, QStringLiteral("Operador"), consulta) || consulta) return;
        ActualizaRegularizacion();
        listo();
    });
    onClick(QStringLiteral("Toolbar1"), [this](forms::Evento& e) {
        const QString clave = e.valor.toString();
        if (clave == u"Orden1" || clave == u"Orden2") {
            OrdenaRejilla(clave == u"Orden2");
        } else if (clave == u"Impresora") {
            // This only opens the ordering frame; no report is launched from here.
            muestra(QStringLiteral("FrameLis"), true);
            foco(QStringLiteral("Option1"));
        }
    });
    onClick(QStringLiteral("SalirLis"), [this] {
        muestra(QStringLiteral("FrameLis"), false);
        // Goes back to the stage that was left: the grid if a count is open, with Peligro disabled
        // again, otherwise the date.
        if (m_contando) {
            habilita(QStringLiteral("Peligro"), false);
            foco(QStringLiteral("dbgAlma"));
        } else {
            habilita(QStringLiteral("Peligro"), true);
            foco(QStringLiteral("Fecha"));
        }
    });
}

// Defined here, where CerrojoConjunto is a complete type, as the smart pointer needs in order to
// destroy it.
FInvReg::~FInvReg() = default;

// The pointer is empty until cargaVentana creates the lock, hence the test before asking it.
bool FInvReg::autorizada() const { return m_cerrojo && m_cerrojo->tomado(); }

void FInvReg::cargaVentana() {
    setTexto(QStringLiteral("Fecha"), QDate::currentDate().toString(QStringLiteral("dd/MM/yy")));
    muestra(QStringLiteral("Frame1"), false);
    muestra(QStringLiteral("FrameLis"), false);
    setMarcado(QStringLiteral("Option1"), true);
    // Closed before the lock is tried, so a refused lock leaves none of these usable while the
    // window waits to close.
    for (const char* c : {"Almacen1", "BuscaAlm", "Fecha", "dbgAlma"}) habilita(QString::fromLatin1(c), false);
    // The work rows are the company's: a second count anywhere would apply one count's
    // figures to the other's warehouse.
    m_cerrojo = std::make_unique<CerrojoConjunto>(db::sesion().RutaBaseEmpresa, kCerrojoRegularizacion);
    if (!m_cerrojo->intenta()) {
        habilita(QStringLiteral("Peligro"), false);
        vb::MsgBox(QStringLiteral("Otro puesto está realizando un inventario de regularización. "
                                  "Inténtelo cuando haya terminado."),
                   vb::vbExclamation);
        // The zero timer puts off the closing until control is back in the event loop, so the
        // window is not unloaded from inside its own loading.
        QTimer::singleShot(0, this, [this] { descargar(); });
        return;
    }
    // The grid is not among the controls opened here; it stays disabled until
    // PreparaRegularizacion has rows to show.
    protegeConSupervisor(
        [this] {
            habilita(QStringLiteral("Almacen1"), true);
            habilita(QStringLiteral("BuscaAlm"), true);
            habilita(QStringLiteral("Fecha"), true);
        },
        QStringLiteral("Almacen1"));
}

// Has the work rows built and opens the grid on them. Returns false, with no count started, on a
// database error or when the stock module gives a negative number; a result of 0 is accepted and
// goes on to the grid.
bool FInvReg::PreparaRegularizacion() {
    const QString alm = texto(QStringLiteral("Almacen1")).trimmed();
    int filas = -1;
    try {
        filas = stock::PreparaRegularizacion(db::sesion().dbEmpresa, alm);
    } catch (const dao::DaoError& e) {
        muestraError(e);
        return false;
    }
    if (filas < 0) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMsgSinDatosAlmacen));
        foco(QStringLiteral("Almacen1"));
        return false;
    }
    // Copied only after the build has succeeded. Saving locations and applying the count use this
    // copy, so later typing in Almacen1 cannot send them to another warehouse.
    m_almacen = alm;
    QList<forms::ColumnaRejilla> columnas;
    dao::Recordset rs = db::sesion().dbEmpresa.openTable(QStringLiteral("Almacen"));
    const db::Sesion& s = db::sesion();
    // The columns follow the table definition, so a field added to Almacen appears by itself,
    // locked and with no caption set here unless kColumnas and editable name it.
    for (int i = 0; i < rs.fieldCount(); ++i) {
        forms::ColumnaRejilla c;
        c.campo = rs.fieldDef(i).name;
        for (const auto& k : kColumnas)
            if (c.campo == QLatin1String(k.campo)) c.titulo = QString::fromUtf8(k.titulo);
        if (c.campo == u"AlmSMax" || c.campo == u"AlmSMin" || c.campo == u"AlmSAct") c.formato = s.FormatoCantidad;
        if (c.campo == u"AlmPreM") c.formato = s.FormatoPrecio;
        c.bloqueada = !editable(c.campo);
        columnas << c;
    }
    m_rejilla->setColumnas(columnas);
    m_rejilla->setFuente(forms::FuenteDao::tabla(s.dbEmpresa, QStringLiteral("Almacen"), QStringLiteral("AlmCod = ?"),
                                                 {kRegul}, QStringLiteral("AlmArt")));
    m_contando = true;
    // Session-wide flag, raised while the grid is open and lowered in finConteo.
    db::sesion().EnRejilla = true;
    habilita(QStringLiteral("dbgAlma"), true);
    // The Enter that started the build reaches the grid first: it only gives it the focus.
    m_rejilla->setDescartarPrimeraTecla(true);
    m_rejilla->setFocus();
    shell::RefrescaRejillaFinal(m_rejilla);
    // Set after the refresh so that the count starts on the current stock, the figure to be typed.
    m_rejilla->setColumnaActual(m_rejilla->indiceColumna(QStringLiteral("AlmSAct")));
    return true;
}

// Checks stock and price before they reach the row and replaces the typed text with its number. A
// negative such as -3 is refused by cancelling the update; 0 is valid, since a count may find
// nothing.
void FInvReg::antesDeCelda(forms::Evento& e) {
    const QString campo = m_rejilla->columnas().value(e.columna).campo;
    if (campo != u"AlmSAct" && campo != u"AlmPreM") return;
    QString t = e.valor.toString().trimmed();
    shell::NormalizaDecimal(t);
    const double v = shell::ValorDeTexto(t);
    if (v < 0) {
        vb::Beep();
        vb::MsgBox(QString::fromUtf8(kMsgImportesNegativos));
        e.cancelar = true;
        return;
    }
    e.valor = v;
}

// Escape has three outcomes: in the grid during a count it ends the count, in the grid at other
// times it does nothing, and elsewhere it goes to the base window like the other keys.
void FInvReg::formKeyDown(forms::Evento& e) {
    if (e.tecla == Qt::Key_Escape && m_contando && m_rejilla->hasFocus()) {
        e.descartar();
        finConteo();
        return;
    }
    if (e.tecla == Qt::Key_Escape && m_rejilla->hasFocus()) return;
    VentanaOperacion::formKeyDown(e);
}

// Closes the editing stage without applying anything. Both answers are blanked so that those of an
// earlier count cannot be confirmed by a mere Enter.
void FInvReg::finConteo() {
    m_contando = false;
    db::sesion().EnRejilla = false;
    habilita(QStringLiteral("dbgAlma"), false);
    muestra(QStringLiteral("Frame1"), true);
    setTexto(QStringLiteral("Regula"), QString());
    setTexto(QStringLiteral("Operador"), QString());
    foco(QStringLiteral("Regula"));
}

// The date is read from its box at this moment, not when the rows were built. On a database error
// the message is shown and the result is returned as it was initialised.
ResultadoRegularizacion FInvReg::ActualizaRegularizacion() {
    ResultadoRegularizacion r;
    const QDate fecha = shell::LeeFecha(texto(QStringLiteral("Fecha")));
    const QString ope = texto(QStringLiteral("Operador")).trimmed().toUpper();
    try {
        r = stock::ActualizaRegularizacion(db::sesion().dbEmpresa, m_almacen, fecha, ope,
                                           [this](const QString&, const QString& art, const QString& nombre) {
                                               setTexto(QStringLiteral("Articulo"), art);
                                               setTexto(QStringLiteral("Nombre"), nombre);
                                               // Lets the article labels repaint during the long
                                               // update. User input is excluded so that a key or
                                               // click cannot re-enter the handlers halfway
                                               // through.
                                               QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                           });
        if (r.sinDatos) {
            vb::Beep();
            vb::MsgBox(QString::fromUtf8(kMsgSinDatosRegularizacion));
        }
    } catch (const dao::DaoError& e) {
        muestraError(e);
    }
    return r;
}

void FInvReg::listo() {
    // An empty memory source takes the grid off the work rows before another warehouse can be
    // chosen. The lock is not released here, so further counts can follow.
    m_rejilla->setFuente(std::make_shared<forms::FuenteMemoria>(QStringList{}));
    muestra(QStringLiteral("Frame1"), false);
    habilita(QStringLiteral("Peligro"), true);
    habilita(QStringLiteral("Almacen1"), true);
    habilita(QStringLiteral("Fecha"), true);
    foco(QStringLiteral("Almacen1"));
}

// Sorts by the current column if kColumnas lists it; on another column nothing happens. The grid
// expects an ascending flag, hence the negation: Orden2 arrives as true and is passed as false.
void FInvReg::OrdenaRejilla(bool descendente) {
    const int c = m_rejilla->columnaActual();
    const QString campo = m_rejilla->columnas().value(c).campo;
    for (const auto& k : kColumnas)
        if (campo == QLatin1String(k.campo)) {
            m_rejilla->ordenaPorColumna(c, !descendente);
            shell::RefrescaRejillaFinal(m_rejilla);
            m_rejilla->setColumnaActual(c);  // the next sort is by the same column
            return;
        }
}

// The entries of kOrden must keep the order of the option buttons, as the index links them:
// Option3 is i = 2 and gives AlmSAct. The range runs from kRegul to kRegul, which limits the sheet
// to the work rows.
void FInvReg::imprime() {
    static const char* const kOrden[] = {"+{Almacen.AlmArt}", "+{Almacen.AlmUbi}", "+{Almacen.AlmSAct}",
                                         "+{Almacen.AlmPreM}"};
    auto& p = nuevaPeticion(QStringLiteral("InvenReg.rpt"));
    p.limpiaOrden();
    for (int i = 0; i < 4; ++i)
        if (marcado(QStringLiteral("Option%1").arg(i + 1))) p.CamposOrden[0] = QString::fromLatin1(kOrden[i]);
    p.FormulaSeleccion = formulaRango(QStringLiteral("{Almacen.AlmCod}"), kRegul, kRegul);
    lanzaInforme(true);
}

}  // namespace stock
