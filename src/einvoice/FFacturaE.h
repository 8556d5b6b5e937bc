#pragma once
// "Facturación Electrónica": picks issued customer invoices by series, customer, date, number
// and print code, lets the user tick them in the grid, writes one FacturaE file per ticked
// invoice into the company's FACTURAE folder (after the supervisor's password), then offers
// the signing program, a viewer for the written files and the public administration's pages.

#include "einvoice/RejillaFacturas.h"
#include "platform/forms/FormBase.h"

#include <QVariantList>

namespace forms {
class Rejilla;
}

namespace einvoice {

// Settings of VornSoft.ini (section "FacturaE"): the signing program and the two addresses.
inline constexpr const char* kSeccionIni = "FacturaE";
inline constexpr const char* kClaveAutoFirma = "AutoFirma";
inline constexpr const char* kClavePortal = "Portal";
inline constexpr const char* kClaveValidacion = "Validacion";
inline constexpr const char* kAutoFirmaPorDefecto = "autofirma";
inline constexpr const char* kPortalPorDefecto = "https://face.gob.es/es";
inline constexpr const char* kValidacionPorDefecto = "https://face.gob.es/es/facturas/validar-visualizar-facturas";

inline constexpr const char* kMsgSuprimido = "Movimiento suprimido por otro usuario";
inline constexpr const char* kMsgSinAutoFirma = "Tiene que instalar el programa AutoFirma";
inline constexpr const char* kMsgNoExiste = "No ha seleccionado un archivo XML.!!!";
inline constexpr const char* kMsgNoXml = "No ha seleccionado un archivo XML.";

class FFacturaE : public forms::FormBase {
    Q_OBJECT
public:
    FFacturaE();

    // Seeks the invoice of the clicked row; false (with the message) when it has gone.
    bool MovActual(qint64 idFac);
    // Stores `marca` as the mark of the invoice found by MovActual.
    void GrabaMarcaFactura(bool marca);
    void OrdenaRejilla(bool ascendente);
    void EligeFicheroFacturaE();
    void Buscar();      // "Generar Datos"
    void Generar();     // the run
    void AutoFirma();   // starts the signing program and waits for it
    forms::Rejilla* rejilla() const { return m_rejilla; }
    const FiltroFacturas& filtro() const { return m_filtro; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    void formUnload(bool& cancelar) override;

private:
    void montaRejilla(bool todas);
    void serieIntro();
    void verXml();
    void abreDireccion(const char* clave, const char* porDefecto);

    forms::Rejilla* m_rejilla = nullptr;
    FiltroFacturas m_filtro;
    qint64 m_idActual = 0;
    int m_columnaOrden = -1;  // the column last chosen by its header (also in an empty grid)
};

void registraFormularios();

}  // namespace einvoice
