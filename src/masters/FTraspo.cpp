// Carriers: contact data and the cash-on-delivery amounts that invoicing and collections keep
// (read here, never written).
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masters {

namespace {
// Positions of the fields in the table, not month numbers: pending amounts take 7 to 18 and
// collected ones 19 to 30. A field inserted before them in Traspo would shift both blocks.
constexpr int kPendiente = 7, kCobrado = 19;  // ordinals of January of each block
}

DefinicionMaestro FTraspo::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FTraspo");
    d.caption = QStringLiteral("Gestión de Transportistas");
    d.modo1 = {7575, 9945, 1200, 2000};
    d.modo2 = {8940, 11040, 2800, 1500};
    d.tabla = QStringLiteral("Traspo");
    d.recordset = &db::Sesion::rsTraspo;
    d.indiceCodigo = QStringLiteral("TrasCodKey");
    d.claves = {QStringLiteral("TrasCod")};
    d.campoNombre = QStringLiteral("TrasNom");
    d.indiceNombre = QStringLiteral("TrasNomKey");
    // First and last ordinal of the two adjoining blocks: 7 to 30.
    d.acumulados = {{kPendiente, kCobrado + 11}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumTraspo);
    d.barra = barraCodigos(GrupoBarra::ConGrafico, {});
    return d;
}

FTraspo::FTraspo() : TablaCodigos(definicion(), QStringLiteral("rsTras"), QStringLiteral("\\Reports\\LisTras.rpt")) {
    QVBoxLayout* raiz = montaCabecera(6);
    auto* datos = new QHBoxLayout;
    auto* g = new QGridLayout;
    fila(g, 0, "Persona", {caja("TrasPer", 50, 28)});
    fila(g, 1, "E-Mail", {caja("TrasEMail", 50, 28)});
    datos->addLayout(g);
    auto* marco = forms::frame("fraTel", "Teléfonos y Fax ");
    auto* h = new QGridLayout(marco);
    h->addWidget(forms::pictureButton("picTel", "Teléfonos y Fax", forms::iconoPara("Telefono", "Teléfonos y Fax")), 0, 0, 2, 1);
    h->addWidget(caja("TrasTel1", 15, 11), 0, 1);
    h->addWidget(caja("TrasTel2", 15, 11), 0, 2);
    h->addWidget(caja("TrasFax", 15, 11), 1, 1);
    datos->addWidget(marco);
    raiz->addLayout(datos);
    // The order of the captions has to match the blocks passed in editarPropio, pending first and
    // collected second.
    raiz->addWidget(montaSaldos({"Pdte. de Cobro", "Imp. Cobrados"}, 2, false), 1);
    exigeCodigoYNombre("TrasPer");
    // Enter in the fax saves; leaving it in any way goes back to the code for the next carrier.
    onKeyPress("TrasFax", [this](forms::Evento& e) {
        if (!e.esEnter()) return;
        e.descartar();
        // While the flag is up, a focus change caused by the save does not trigger the jump to the
        // code made by the lost-focus handler. It comes down again before the focus is moved on
        // purpose.
        m_grabandoFax = true;
        GrabarRegistro();
        m_grabandoFax = false;
        foco("TrasCod");
    });
    onLostFocus("TrasFax", [this] {
        if (!m_grabandoFax) foco("TrasCod");
    });
}

void FTraspo::editarPropio() { rellenaMeses({kPendiente, kCobrado}, false); }

void FTraspo::limpiarPropio(bool) {
    // The cells to empty start at row 1 and column 1, and the two columns are the two amounts.
    // Without the grid nothing is done.
    if (auto* r = control<forms::RejillaFija>("flAcum"))
        for (int f = 1; f <= 13; ++f)
            for (int c = 1; c <= 2; ++c) r->setTexto(f, c, "0");
}

}  // namespace masters
