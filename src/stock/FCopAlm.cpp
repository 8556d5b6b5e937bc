/*
 * Copies chosen data of the articles in range from one warehouse to another. The window gathers
 * the two warehouses, the ranges, the operator, eight check boxes and an opening date; Enter on a
 * valid date, with an operator typed, starts the copy. ProcesoCopiaAlma turns the boxes into
 * parameters and reports missing data or errors itself, so the handler only has to return to the
 * first box.
 */
#include "stock/FCopAlm.h"

#include "db/Sesion.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/Utilidades.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace stock {

namespace {
// The position is the meaning: entry i labels check box i, which fills datos[i]. Reordering these
// texts alone would make a box copy something other than it says. The & marks the shortcut letter.
const char* const kDatos[kDatosCopia] = {"&Ubicación",        "% &Beneficio",  "&Iva Incluido",
                                         "&Stock Inicial",    "Stock Mí&nimo", "Stock &Máximo",
                                         "Precio Medio &Compra", "Precio de &Venta"};

}  // namespace

FCopAlm::FCopAlm()
    : VentanaOperacion(QStringLiteral("FCopAlm"), QStringLiteral("Copia de Datos entre Almacenes"),
                       {7035, 10965, 1300, 1000}, {7740, 11970, 1300, 1000},
                       QStringLiteral("TRASPASO ENTRE ALMACENES")) {
    QGridLayout* g = agregaRangos({pares::almacen(), pares::articulo(), pares::familia(true)});
    // The shared warehouse pair is built as a from/to range, but here its boxes are two separate
    // warehouses, so the titles are replaced.
    renombraTitulo(QStringLiteral("Desde Almacén"), QStringLiteral("Almacén Origen"));
    renombraTitulo(QStringLiteral("Hasta Almacén"), QStringLiteral("Almacén Destino"));
    const int fila = g->rowCount();
    g->addWidget(forms::label(QString(), QStringLiteral("Operador")), fila, 0);
    auto* ope = forms::textBox(QStringLiteral("Operario"), 10);
    ope->setFixedWidth(110);
    g->addWidget(ope, fila, 1);

    auto* marco = forms::frame(QStringLiteral("frmDatos"), QStringLiteral("Datos a Traspasar "));
    auto* d = new QGridLayout(marco);
    for (int i = 0; i < kDatosCopia; ++i) {
        auto* c = forms::checkBox(QStringLiteral("Check1"), QString::fromUtf8(kDatos[i]));
        forms::setIndiceControl(c, i);
        // Four to a row: check 5 goes to row 1, column 1. The eight fill rows 0 and 1, leaving row
        // 2 for the date.
        d->addWidget(c, i / 4, i % 4);
    }
    // The operator signs the opening movements: it is typed before the data to copy.
    onGotFocus(QStringLiteral("Check1"), [this](forms::Evento&) {
        if (texto(QStringLiteral("Operario")).trimmed().isEmpty()) foco(QStringLiteral("Operario"));
    });
    auto* h = new QHBoxLayout;
    h->addWidget(forms::label(QString(), QStringLiteral("Fecha de Apertura")));
    auto* fecha = forms::dateBox(QStringLiteral("Fecha"));
    fecha->setFixedWidth(90);
    h->addWidget(fecha);
    h->addStretch();
    d->addLayout(h, 2, 0, 1, 4);
    cuerpo()->addWidget(marco);
    agregaProgreso(false);
    cuerpo()->addStretch();

    onKeyPress(QStringLiteral("Operario"), [this](forms::Evento& e) {
        // Both Enter and "?" go to ConfirmaOperario, but only an accepted Enter moves on; after
        // "?" the focus is not advanced.
        const bool consulta = e.esCaracter('?');
        if (!e.esEnter() && !consulta) return;
        e.descartar();
        e.detener();
        if (shell::ConfirmaOperario(this, QStringLiteral("Operario"), consulta) && !consulta) siguienteCampo();
    });
    onKeyPress(QStringLiteral("Fecha"), [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        e.detener();
        // A date that does not validate starts nothing and sends the focus back to the last check
        // box.
        if (!shell::ValidaFecha(texto(QStringLiteral("Fecha"))).isValid()) {
            foco(QStringLiteral("Check1"), 7);
            return;
        }
        // Asked again here because the date can be reached without passing through the check
        // boxes, whose focus handler makes the same test.
        if (texto(QStringLiteral("Operario")).trimmed().isEmpty()) {
            foco(QStringLiteral("Operario"));
            return;
        }
        ProcesoCopiaAlma();
        foco(QStringLiteral("Almacen1"));
    });
}

void FCopAlm::cargaVentana() {
    setTexto(QStringLiteral("Fecha"), QDate::currentDate().toString(QStringLiteral("dd/MM/yy")));
}

int FCopAlm::ProcesoCopiaAlma() {
    ParametrosCopiaAlmacen p;
    p.origen = texto(QStringLiteral("Almacen1")).trimmed();
    p.destino = texto(QStringLiteral("Almacen2")).trimmed();
    p.articulos = rango(QStringLiteral("Articulo"));
    p.familias = rango(QStringLiteral("Familia"));
    // Check boxes and datos share the index, so box 3, "Stock Inicial", sets datos[3].
    for (int i = 0; i < kDatosCopia; ++i) p.datos[i] = marcado(QStringLiteral("Check1"), i);
    // Read without a test of its own: the Enter handler has validated the text before calling.
    p.fecha = shell::LeeFecha(texto(QStringLiteral("Fecha")));
    p.operador = texto(QStringLiteral("Operario")).trimmed().toUpper();
    // A database error leaves this 0, while a negative result means no source data. A caller
    // cannot tell an error from a run that returned 0.
    int r = 0;
    try {
        r = stock::ProcesoCopiaAlma(db::sesion().dbEmpresa, p, progreso());
        if (r < 0) {
            vb::Beep();
            vb::MsgBox(QString::fromUtf8(kMsgSinDatosOrigen));
        }
    } catch (const dao::DaoError& e) {
        muestraError(e);
    }
    return r;
}

}  // namespace stock
