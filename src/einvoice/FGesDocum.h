#pragma once
// "Gestión Documental": keeps the company's posted customer invoices as PDFs in its documents
// folder (the export run records each file written in FacDocum) and mails the stored PDFs of
// the marked invoices (the send runs record FacEnv and FacEnvFec for each message taken). An
// invoice whose stored PDF is missing from the folder is neither sent nor recorded.

#include "einvoice/VentanaFacturasCorreo.h"

namespace einvoice {

class FGesDocum : public VentanaFacturasCorreo {
    Q_OBJECT
public:
    FGesDocum();
    ResumenEnvio Exporta();           // "Exportar Facturas"
    ResumenEnvio Envia(bool cliente); // the two send buttons
    // The send tab's marking options: 0 by hand, 1 all with document and e-mail, 2 those not sent.
    void MarcaEnvio(int opcion);

protected:
    void escEnRejilla() override;
    void despuesDeCargar() override;
    void marcaAlGenerar(const QString& donde, const QVariantList& valores) override;

private:
    void ocupado(bool si);
};

} // namespace einvoice
