#pragma once
// "Envio de Facturas por E-MAIL": lists the posted customer invoices of the ranges, lets the
// user mark them (all at once or in the grid), and after the supervisor's password mails each
// marked invoice as a PDF made from the chosen model, through the desktop mail client or the
// user's SMTP server; or, with "Generar solo archivo PDF", only writes the PDFs. An invoice is
// recorded as sent (FacDocum, FacEnv, FacEnvFec) only when its message was taken.

#include "einvoice/VentanaFacturasCorreo.h"

namespace einvoice {

class FExpFac2 : public VentanaFacturasCorreo {
    Q_OBJECT
public:
    FExpFac2();
    // The run of either send button; `cliente` the desktop mail client's route.
    ResumenEnvio Envia(bool cliente);

protected:
    void escEnRejilla() override;
    void despuesDeCargar() override;
    void marcaAlGenerar(const QString& donde, const QVariantList& valores) override;
};

} // namespace einvoice
