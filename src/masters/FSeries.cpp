// Numbering series: the next number of each of nine document kinds, and the sales and cost of
// the months that document posting keeps (read here, never written).
#include "masters/Disposicion.h"
#include "masters/TablasCodigo.h"
#include "platform/forms/Controles.h"
#include "platform/forms/Rejilla.h"
#include "platform/vb/MsgBox.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace masters {

namespace {
constexpr int kVentas = 12, kCostes = 24;
const char* const kContadores[9][2] = {
    {"SerInt", "Nº de Albarán Interno"},          {"SerPPro", "Nº de Pedido a Proveedor"},
    {"SerPCli", "Nº de Pedido de Cliente"},       {"SerPres", "Nº de Presupuesto de Cliente"},
    {"SerProf", "Nº de Factura Proforma"},        {"SerAlbP", "Nº de Albarán de Proveedor"},
    {"SerAlb", "Nº de Albarán"},                  {"SerFac", "Nº de Factura"},
    {"SerRec", "Nº de Recibo"}};
}  // namespace

DefinicionMaestro FSeries::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FSeries");
    d.caption = QStringLiteral("Gestión de Numeradores");
    d.modo1 = {7335, 10155, 1600, 600};
    d.modo2 = {8445, 10965, 2500, 2000};
    d.tabla = QStringLiteral("Series");
    d.recordset = &db::Sesion::rsSeries;
    d.indiceCodigo = QStringLiteral("SerCodKey");
    d.claves = {QStringLiteral("SerCod")};
    d.campoNombre = QStringLiteral("SerNom");
    d.acumulados = {{kVentas, kCostes + 11}};
    d.mensajeAcumulados = QString::fromUtf8(kMsgAcumSerie);
    // The counters of a stored series belong to the document editors, which raise them under a
    // lock while this window shows the series: only a new series takes them from the screen.
    for (const auto& c : kContadores) d.soloLectura << QString::fromLatin1(c[0]);
    d.barra = barraCodigos(GrupoBarra::Series, {});
    return d;
}

FSeries::FSeries() : TablaCodigos(definicion(), QStringLiteral("rsSer"), QStringLiteral("\\Reports\\Series.rpt")) {
    QVBoxLayout* raiz = montaCabecera(2);
    auto* tabs = forms::tabControl("SSTab1");
    auto* num = new QWidget;
    auto* g = new QGridLayout(num);
    for (int i = 0; i < 9; ++i) {
        const QString campo = QString::fromLatin1(kContadores[i][0]);
        auto* c = caja(campo, 6, 8);
        c->setAlignment(Qt::AlignRight);
        fila(g, i, QString::fromUtf8(kContadores[i][1]), {c});
        onKeyPress(campo, [this, campo](forms::Evento& e) {
            if (!e.esEnter()) {
                if (e.tecla != Qt::Key_Escape) shell::SoloEnteros(e);
                return;
            }
            e.descartar();
            QString t = texto(campo);
            if (t.trimmed().isEmpty()) {
                vb::Beep();
                e.detener();
                foco(campo);
                return;
            }
            if (!shell::ValidaNumeroDocumento(t)) {
                e.detener();
                foco(campo);
                return;
            }
            setTexto(campo, t);
            if (campo == QLatin1String("SerRec")) {
                GrabarRegistro();
                foco("SerCod");
                return;
            }
            siguienteCampo();
        });
    }
    g->setRowStretch(9, 1);
    g->setColumnStretch(1, 1);
    tabs->addTab(num, "&Numeradores");
    tabs->addTab(montaSaldos({"Ventas", "Coste", "Beneficio", "% Beneficio"}, 4, false), "&Acumulados");
    raiz->addWidget(tabs, 1);
    // A series gets its name before its counters.
    onGotFocus("SerInt", [this] {
        if (texto("SerNom").trimmed().isEmpty()) foco("SerNom");
    });
    // Enter in the code box seeks whatever it holds, an empty code too, and leaves "Grabar
    // Registro" as it was: a typed code alone does not make the window ready to save. The state
    // is read before the shared code-box handling and put back after it.
    auto grabarAntes = std::make_shared<std::optional<bool>>();
    onKeyDown("SerCod", [this, grabarAntes](forms::Evento& e) {
        if (e.esEnter()) *grabarAntes = barra() && barra()->habilitado(posicion(Rol::Grabar));
    });
    onKeyPress("SerCod", [this, grabarAntes](forms::Evento&) {
        if (!grabarAntes->has_value()) return;
        const bool antes = **grabarAntes;
        grabarAntes->reset();
        bool hallada = false;
        if (!codigo().isEmpty()) {
            hallada = barra() && barra()->habilitado(posicion(Rol::Anterior));  // shown by Editar
        } else {
            try {
                hallada = buscaClave(clave());
                if (hallada) {
                    rs().setLockEdits(false);
                    cargaRegistroActual();
                } else {
                    LimpiaCampos(false);
                    limpiaAsociados();
                }
            } catch (const dao::DaoError& e) {
                shell::MuestraErroresRegistro(e);
            }
        }
        // A series shown enables the save as every record shown does; a code not found does not.
        if (!hallada) habilitaBoton(Rol::Grabar, antes);
    });
    Disponible(false);
}

void FSeries::Disponible(bool aceso) {
    for (const auto& c : kContadores) habilita(QString::fromLatin1(c[0]), aceso);
}

void FSeries::formKeyDown(forms::Evento& e) {
    // Enter in the last counter is its own (it saves, or keeps the focus).
    if (e.esEnter() && nombreControlActivo() == QLatin1String("SerRec")) return;
    MaestroBase::formKeyDown(e);
}

void FSeries::editarPropio() {
    reports::Meses ventas{}, costes{};
    for (int m = 0; m < 12; ++m) {
        ventas[size_t(m)] = rs().field(kVentas + m).toDouble();
        costes[size_t(m)] = rs().field(kCostes + m).toDouble();
    }
    if (auto* r = control<forms::RejillaFija>("flAcum")) reports::RellenaRejillaMargen(r, ventas, costes);
}

void FSeries::limpiarPropio(bool) {
    for (const auto& c : kContadores) setTexto(QString::fromLatin1(c[0]), {});
    if (auto* r = control<forms::RejillaFija>("flAcum")) reports::RejillaACeros(r);
}

void FSeries::cargaAsociados() { Disponible(false); }
void FSeries::limpiaAsociados() { Disponible(!codigo().isEmpty()); }

void FSeries::despuesDelEnlace(dao::Recordset& r) {
    for (const auto& c : kContadores) {
        const QString campo = QString::fromLatin1(c[0]);
        const QString t = ContadorSerie(texto(campo));
        setTexto(campo, t);
        if (r.editMode() == dao::EditMode::Add) r.setValue(campo, t);
    }
    r.setValue("SerIva", "1");
    r.setValue("SerRF", "0");
}

}  // namespace masters
