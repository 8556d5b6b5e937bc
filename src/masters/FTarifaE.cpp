/*
 * Runs the window for customer prices, reusing the boxes, look-ups and number test of
 * MaestroPrecios and adding a discount. Customer and article are resolved in turn, then buscaPar
 * loads the stored row or clears the figures, and Enter in the discount saves. Rows carry a type
 * before the customer and the article, and this window works with type C. Unlike the tariff
 * window, it accepts an article that has not been created yet.
 */
#include "masters/FTarifaE.h"

#include "masters/Disposicion.h"
#include "platform/db/Dao.h"
#include "platform/forms/Controles.h"
#include "platform/vb/MsgBox.h"
#include "shell/Consultas.h"
#include "shell/RegistroProcesos.h"
#include "shell/Utilidades.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace masters {

namespace {
const char* const kMsgSinCliente = "El campo de Cliente no puede estar vacío. Pulse una tecla. ";
const char* const kMsgSinArticulo = "El campo de Artículo no puede estar vacío. Pulse una tecla. ";
}  // namespace

DefinicionMaestro FTarifaE::definicion() {
    DefinicionMaestro d;
    d.nombre = QStringLiteral("FTarifaE");
    d.caption = QStringLiteral("Gestión de Tarífas Especiales");
    d.modo1 = {3240, 10620, 2500, 2000};
    d.modo2 = {3435, 12135, 4500, 3000};
    d.tabla = QStringLiteral("TarifasE");
    d.recordset = &db::Sesion::rsTarifasE;
    d.indiceCodigo = QStringLiteral("TarECodKey");
    d.claves = {QStringLiteral("TarECod"), QStringLiteral("TarERef")};
    // The index has three parts: the type comes before customer and article, so this value has to
    // agree with the filter below and with the keys built in claveExtremo.
    d.prefijoClave = {QStringLiteral("C")};
    d.filtro = {{QStringLiteral("TarETip"), QStringLiteral("C")}};
    d.claveManual = true;
    d.claveAtomica = true;  // TarECodKey is not unique
    d.barra = barraPrecios("FLisTarE");
    return d;
}

FTarifaE::FTarifaE() : MaestroPrecios(definicion()) {
    montaCajas("Cliente", 10, "BuscaCli", "Acceso a Clientes", "FClien",
               {caja("TarEPre", 12, 14, "P"), etiquetaDe("   % Dto."), caja("TarEDes", 5, 7, "%")});
    onKeyPress("TarECod", [this](forms::Evento& e) { entraCliente(e); });
    onKeyPress("TarERef", [this](forms::Evento& e) { entraArticulo(e); });
    // Enter in the price does not save, since the discount is still to come; it is left to its
    // usual handling.
    onKeyPress("TarEPre", [](forms::Evento& e) {
        if (!e.esEnter()) shell::SoloImportes(e);
    });
    onKeyPress("TarEDes", [this](forms::Evento& e) {
        if (!e.esEnter()) {
            shell::SoloImportes(e);
            return;
        }
        e.descartar();
        e.detener();
        GrabarRegistro();
        foco("TarECod");
    });
}

void FTarifaE::entraCliente(forms::Evento& e) {
    // An unknown customer: the customer window opens (without the code) to create it.
    entraCodigoClave(e, "CliCodKey", "Clientes", "CliNom", "FClien");
}

// Both ways into a pair, the look-up and Enter, end in buscaPar, so the figures shown belong to
// the pair in the boxes.
void FTarifaE::entraArticulo(forms::Evento& e) {
    if (e.esCaracter('?')) {
        e.descartar();
        e.detener();
        foco("TarERef");  // the look-up starts from the text typed in the box
        shell::ConsultaCodigo("TarECodKey", codigo(), QString(), "TarifasE", true);
        const QString elegido = db::sesion().CodigoElegido.trimmed();
        if (!elegido.isEmpty()) setTexto("TarERef", elegido);
        // A pair found moves on, as a Tab would, to the price box (the next in typing order;
        // named, since the window is not active again yet when the look-up has just closed).
        foco(buscaPar() ? "TarEPre" : "TarERef");
        return;
    }
    if (!e.esEnter()) return;
    if (texto("TarERef").trimmed().isEmpty()) {
        setTexto("TarERef", QString());
        e.descartar();
        e.detener();
        return;
    }
    // buscaPar catches its own database errors; this block is needed for the ones raised while the
    // article is resolved.
    try {
        // An article not yet created still gets its special price.
        if (!resuelveArticulo("TarERef", "Nombre2")) {
            // Enter is dropped so that the focus does not move on, but the search below still runs
            // with the unknown article.
            e.descartar();
            e.detener();
        }
        buscaPar();
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
}

// The figures are cleared both for a pair without a row and for an empty article. After a database
// error the result is also false, so the caller treats the pair as not found.
bool FTarifaE::buscaPar() {
    try {
        if (!texto("TarERef").trimmed().isEmpty() && buscaClave(clave())) {
            cargaRegistroActual();
            return true;
        }
        LimpiaCampos(false);
    } catch (const dao::DaoError& ex) {
        shell::MuestraErroresRegistro(ex);
    }
    return false;
}

// A failed name look-up is not reported: the names only accompany the key, and the row itself is
// already loaded.
void FTarifaE::editarPropio() {
    try {
        setTexto("Nombre1", nombreDe("Clientes", "CliCodKey", "CliNom", codigo()));
        setTexto("Nombre2", nombreDe("Articulo", "ArtCodKey", "ArtNom", texto("TarERef").trimmed().toUpper()));
    } catch (const dao::DaoError&) {
    }
}

// With bTodos false the names of the customer and the article stay beside the emptied figures.
void FTarifaE::limpiarPropio(bool bTodos) {
    setTexto("TarEPre", QString());
    setTexto("TarEDes", QString());
    if (!bTodos) return;
    setTexto("Nombre1", QString());
    setTexto("Nombre2", QString());
}

// Neither code is looked up here, only tested for being empty, which is what lets a price be
// stored before its article exists.
bool FTarifaE::puedeGrabar() {
    // The customer and the article are the key: never empty.
    if (codigo().isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgSinCliente), vb::vbCritical);
        foco("TarECod");
        return false;
    }
    if (texto("TarERef").trimmed().isEmpty()) {
        vb::MsgBox(QString::fromUtf8(kMsgSinArticulo), vb::vbCritical);
        foco("TarERef");
        return false;
    }
    // The discount is tested only once the price is valid, so one message appears at a time. An
    // empty box fails, so no discount has to be typed as 0.
    return numeroValido("TarEPre") && numeroValido("TarEDes");
}

// The typed customer only decides whether a key is used; its value is not part of it. First and
// Last therefore span the customers of type C, not the articles of one customer.
QVariantList FTarifaE::claveExtremo(bool primero) {
    if (codigo().isEmpty()) return {};
    if (primero) return {QStringLiteral("C"), QString(), QString()};
    return {QStringLiteral("C"), QStringLiteral("zzzzzzzzzz"), QStringLiteral("zzzzzzzzzzzzzzz")};
}

}  // namespace masters
