#pragma once
// The invoice editors: a delivery note invoiced from the same window (FAlbaFac), a reverse-
// charge note invoiced without VAT (FFacISP) and an invoice typed directly without a note
// (FFacDir). They are the document editor with their differences: the number box's refusals
// and state messages, the direct invoice's number proposed at the customer and drawn when its
// header is first stored, the direct invoice's footer with its net and accounting-portfolio
// options, the print frame of the two note-based ones, and each window's line rules (no VAT on
// reverse charge, previous rates on a credit, serial numbers as typed on direct invoices).

#include <QDate>

#include <optional>

#include "editors/EditorDocumento.h"
#include "sales/GeneraFactura.h"
#include "reports/PeticionInforme.h"

namespace sales {

// The invoice a window has just validated. Printing, its PDF and leaving the print frame work
// on these keys, never on whatever the user's print rows hold by then.
struct FacturaValidada {
    QString serie;
    QString numero;  // six characters
    QString cliente;
    QDate fecha;
    bool valida() const { return !numero.trimmed().isEmpty(); }
};

enum class VarianteFactura { AlbaFac, ISP, Directa };

class FFactura : public editors::EditorDocumento {
    Q_OBJECT
public:
    FFactura(VarianteFactura v, QWidget* parent = nullptr);

    VarianteFactura variante() const { return m_v; }

    engine::CabeceraDocumento cabecera() const override;
    void Editar() override;
    void LimpiaCampos(bool todos) override;
    bool GrabaDocumento() override;
    // The direct invoice's name for the line commit.
    void ActualizaLineaFactura() { ActualizaLineaAlbaran(); }
    // "Tiene que grabar los datos de la factura. No puede salir. Pulse una tecla. "
    static void AvisoFacturaSinGrabar();
    // The print frame is left: the invoice's filed document moves from the provisional
    // sent-invoice row to its register row, and the window is cleared for the next document.
    void cmnSalir();
    // Opens the print frame for the invoice just validated (kept in m_factura).
    void abreImpresion(const FacturaValidada& factura);
    const FacturaValidada& facturaValidada() const { return m_factura; }
    // The document printing family: the print rows of the document on screen (its totals,
    // one label per package, one label per article unit) and the model chooser over them.
    void ImprimeDocumento();
    void ImprimeEtiquetasBultos();
    void ImprimeEtiquetasUnidades();
    // The model chosen in the print frame.
    QString modeloElegido() const { return m_modelo; }
    // The request of the print frame's last output.
    const reports::PeticionInforme& peticion() const { return m_rptLis1; }

protected:
    void formLoad() override;
    void formUnload(bool& cancelar) override;
    void serieIntro() override;
    void clienteIntro() override;
    void documentoNuevo() override;
    void aplicaEstado() override;
    bool rechazaDocumento(dao::Recordset& cab) override;
    void pasaALineas() override;
    void salirDeRejilla() override;
    // BuscaDoc: the document picked is opened with the number box's checks.
    void buscaDocumento() override;
    // "?" in the number box: the document picked, or the series counter.
    void consultaNumero() override;
    // An advance larger than a positive total is dropped and the entry goes on to the weight.
    QString entregaRechazada() const override { return QStringLiteral("CabKil"); }
    // The note on screen made into its invoice (numbered, marked, posted) and the print frame
    // opened for it; nothing of it stays when it cannot be made.
    void validaAlbaran() override;
    void botonBarra(const QString& clave) override;
    // A direct invoice keeps at least one line: it is taken away whole by the invoice
    // cancellation.
    bool rechazaSupresionLinea() override;

private:
    void construyeFactura();
    void construyePieDirecta();
    void construyeModelo();
    void enlazaFactura();
    // The pick list of the customer's documents of the series; true when one was chosen (its
    // number is then in CabNum).
    bool eligeDocumento();
    // The document shown is one this window may not change: no row of it is held, so that
    // nothing can be saved into it.
    void rechaza();
    void pasaContaFoco();
    void pasaContaClic();
    // A direct invoice stored and not yet posted to the register.
    bool facturaPendiente() const;
    // "&Actualizar" of the direct invoice: saved, posted, printed, and the window cleared.
    void Correcto();
    // The header saved and its total recomputed from the lines, then the document to invoice
    // with this window's option code; none when the header could not be saved.
    std::optional<DocumentoFactura> guardaParaFacturar();
    // "Docum": a document of the customer and series picked from the pick list and opened as
    // its number typed would be; one gone meanwhile leaves the window empty.
    void consultaDocumentosBarra();
    // The print frame's output of the validated invoice, on screen or on the printer, and its
    // PDF filed when the company keeps its invoices as documents.
    void imprimeFactura(bool pantalla);

    VarianteFactura m_v;
    bool m_rechazado = false;
    FacturaValidada m_factura;
    QString m_modelo;
    reports::PeticionInforme m_rptLis1;
};

class FAlbaFac : public FFactura {
public:
    explicit FAlbaFac(QWidget* parent = nullptr) : FFactura(VarianteFactura::AlbaFac, parent) {}
};

class FFacISP : public FFactura {
public:
    explicit FFacISP(QWidget* parent = nullptr) : FFactura(VarianteFactura::ISP, parent) {}
};

class FFacDir : public FFactura {
public:
    explicit FFacDir(QWidget* parent = nullptr) : FFactura(VarianteFactura::Directa, parent) {}
};

// Registers the three invoice editors by name.
void registraFacturas();

} // namespace sales
