// Zones: code and name, the month figures of this year and of the five before, and every zone
// in an editable grid that can be sorted by code or name.
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/forms/FuenteDao.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {
// Field positions in Zonas: sales take 2 to 13 and costs 14 to 25. The table has to keep its field
// order, since editarPropio reads by number.
constexpr int kVentas = 2, kCostes = 14;  // ordinals of January of each block
constexpr int kTabRegistros = 1;
}  // namespace

DefinicionMaestro FZonas::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FZonas");
    d.caption = QStringLiteral("Gestión de Zonas");
    d.modo1 = {7695, 10800, 1200, 2000};
    d.modo2 = {9180, 12165, 2500, 2500};
    d.tabla = QStringLiteral("Zonas");
    d.recordset = &db::Sesion::rsZonas;
    d.indiceCodigo = QStringLiteral("ZonCodKey");
    d.claves = {QStringLiteral("ZonCod")};
    d.campoNombre = QStringLiteral("ZonNom");
    d.indiceNombre = QStringLiteral("ZonNomKey");
    // The two blocks adjoin, so one range from 2 to 25 covers them.
    d.acumulados = {{kVentas, kCostes + 11}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumZona);
    d.tipoSaldo = QStringLiteral("Z");
    d.barra = barraCodigos(GrupoBarra::ConGrafico, QStringLiteral("FLisZon"));
    return d;
}

FZonas::FZonas() : TablaCodigos(definicion(), QStringLiteral("rsZon"), {}) {
    QVBoxLayout* raiz = montaCabecera(6);
    m_tabs = forms::tabControl("SSTab1");

    auto* acum = new QWidget;
    auto* va = new QVBoxLayout(acum);
    va->addWidget(montaSaldos({"Ventas", "Coste", "Beneficio", "% Beneficio"}, 4, true), 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(forms::pictureButton("ListaSaldos", "Listado de Saldos Anuales",
                                      forms::iconoPara("Listados", "Listado de Saldos Anuales")));
    va->addLayout(h);
    m_tabs->addTab(acum, "&Acumulados");

    auto* regs = new QWidget;
    auto* vr = new QVBoxLayout(regs);
    auto* barra2 = forms::toolBar("Toolbar2");
    barra2->agregaSeparador();
    barra2->agregaBoton("OrdenAsc", "Ordenar de menor a mayor");
    barra2->agregaBoton("OrdenDesc", "Ordenar de Mayor a Menor");
    barra2->agregaSeparador();
    vr->addWidget(barra2);
    m_dbg = new forms::Rejilla("dbgZonas");
    QList<forms::ColumnaRejilla> cols = {columna("ZonCod", "Código", {}, 70), columna("ZonNom", "Nombre", {}, 220)};
    // The monthly figures are the postings' own: shown, never typed here.
    for (const char* b : {"ZonVen", "ZonCos"})
        for (int m = 1; m <= 12; ++m) {
            auto c = columna(QString::fromLatin1(b) + QString::number(m), {}, "#,##0.00", 85);
            c.bloqueada = true;
            cols << c;
        }
    m_dbg->setColumnas(cols);
    m_dbg->setFilaNueva(true);
    // The code of a stored zone cannot be changed in the grid.
    m_dbg->setCeldaBloqueada([](int fila, int col) { return col == 0 && fila >= 0; });
    vr->addWidget(m_dbg, 1);
    m_tabs->addTab(regs, "&Registros");
    raiz->addWidget(m_tabs, 1);

    // The session option tells the listing that it was opened for zones. It is cleared on closing
    // so that it does not stay set for later windows.
    enlazaVentana("ListaSaldos", "FLisSalAnu", true, [] { db::sesion().OpcionExportar = "Zona"; },
                  [this] {
                      db::sesion().OpcionExportar.clear();
                      foco("ZonCod");
                  });
    onClick("Toolbar2", [this](forms::Evento& e) {
        // The bar opens with a separator, so ascending is 2 and descending is 3.
        if (e.indice == 2 || e.indice == 3) ordena(e.indice == 2);
    });
    onClick("SSTab1", [this] {
        // EnRejilla is kept in the session, so it has to follow the page shown. It is also raised
        // by a mouse press in the grid and lowered when the grid loses the focus.
        db::sesion().EnRejilla = m_tabs->currentIndex() == kTabRegistros;
        if (m_tabs->currentIndex() == kTabRegistros) refrescaRejilla();
        else if (auto* s = control<QTabWidget>("Saldos")) s->setCurrentIndex(0);
    });
    onBeforeInsert("dbgZonas", [](forms::Evento& e) {
        // A new zone begins with its code.
        if (e.columna == 0) return;
        vb::MsgBox(QString::fromUtf8(kMsgZonaVacia), vb::vbCritical);
        e.cancelar = true;
    });
    onMouseDown("dbgZonas", [] { db::sesion().EnRejilla = true; });
    onLostFocus("dbgZonas", [] { db::sesion().EnRejilla = false; });
    // Checks a cell before it is accepted; cancelling refuses the value. The code of a stored zone
    // is locked, so the tests on column 0 serve new rows.
    onBeforeColUpdate("dbgZonas", [this](forms::Evento& e) {
        const QString t = e.valor.toString().trimmed();
        if (e.columna == 0) {
            if (t.isEmpty()) {
                vb::MsgBox(QString::fromUtf8(kMsgZonaVacia), vb::vbCritical);
                e.cancelar = true;
                return;
            }
            if (t.endsWith(u'?')) {
                // The look-up only shows the codes in use; the cell goes on being edited.
                shell::ConsultaCodigo("ZonCodKey", t.chopped(1), QString(), "Zonas", true);
                e.cancelar = true;
                return;
            }
            // Upper case comes before the duplicate test, so " n1 " is compared as N1 and also
            // stored as N1.
            const QString cod = t.toUpper();
            // A separate snapshot is used, so neither the form's recordset nor the grid loses its
            // place.
            dao::Recordset r = db::sesion().dbEmpresa.openRecordset("SELECT ZonCod FROM Zonas WHERE ZonCod = ?", {cod},
                                                                     dao::RecordsetType::Snapshot);
            if (r.hasCurrent()) {
                vb::MsgBox(QString::fromUtf8(kMsgZonaExiste), vb::vbCritical);
                e.cancelar = true;
                return;
            }
            e.valor = cod;
        } else if (e.columna == 1 && t.isEmpty()) {
            vb::MsgBox(QString::fromUtf8(kMsgNombreVacio), vb::vbCritical);
            e.cancelar = true;
        }
    });
}

// The grid gets its source, ordered by code, before the base load runs; until then refrescaRejilla
// does nothing.
void FZonas::formLoad() {
    m_fuente = forms::FuenteDao::tabla(db::sesion().dbEmpresa, "Zonas", {}, {}, "ZonCod");
    m_dbg->setFuente(m_fuente);
    m_dbg->setDescartarPrimeraTecla(true);
    reports::TitulaPestanasSaldos(this);
    m_tabs->setCurrentIndex(0);
    if (auto* s = control<QTabWidget>("Saldos")) s->setCurrentIndex(0);
    MaestroBase::formLoad();
}

// In the grid the keys belong to the grid itself, so the shortcuts of the base class are skipped
// there.
void FZonas::formKeyDown(forms::Evento& e) {
    if (nombreControlActivo() == QLatin1String("dbgZonas")) return;
    // Enter in the name saves a zone that has code and name.
    if (e.esEnter() && nombreControlActivo() == QLatin1String("ZonNom") && !codigo().isEmpty() &&
        !texto("ZonNom").trimmed().isEmpty()) {
        e.descartar();
        GrabarRegistro();
        return;
    }
    MaestroBase::formKeyDown(e);
}

// The refresh comes first so that the row count is current. With five zones in rows 0 to 4, row 5
// is the empty one.
void FZonas::refrescaRejilla() {
    if (!m_dbg->fuente()) return;
    // The cursor stands on the empty row, ready for a new zone.
    m_dbg->refresca();
    m_dbg->setFilaActual(m_dbg->numeroFilas());
}

// Sales and costs are read month by month: m = 0 takes fields 2 and 14, m = 11 takes 13 and 25.
// Profit and its percentage are not read from the row; the grid receives only these two series.
void FZonas::editarPropio() {
    reports::Meses ventas{}, costes{};
    for (int m = 0; m < 12; ++m) {
        ventas[size_t(m)] = rs().field(kVentas + m).toDouble();
        costes[size_t(m)] = rs().field(kCostes + m).toDouble();
    }
    if (auto* r = control<forms::RejillaFija>("flAcum")) reports::RellenaRejillaMargen(r, ventas, costes);
    // The type is the same Z that the definition gives as tipoSaldo; the two have to agree.
    reports::RellenaVentasAnuales("Z", codigo(), this);
}

void FZonas::limpiarPropio(bool bTodos) {
    reports::SaldosACeros(this);
    // The list is reloaded only on a full clear with its page in view; otherwise changing to that
    // page reloads it.
    if (bTodos && m_tabs->currentIndex() == kTabRegistros) refrescaRejilla();
}

// Reloads the grid so that it shows the zone just saved. It does not go through refrescaRejilla,
// so the cursor is not sent to the empty row.
void FZonas::grabaAsociados() {
    m_dbg->refresca();
    foco("ZonCod");
}

void FZonas::ordena(bool ascendente) {
    const int col = m_dbg->columnaActual();
    // Only code and name can be sorted on; with the cursor in a monthly figure the buttons do
    // nothing.
    if (col != 0 && col != 1) return;
    m_dbg->ordenaPorColumna(col, ascendente);
}

}  // namespace masters
