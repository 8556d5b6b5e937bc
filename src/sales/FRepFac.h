#pragma once
// FRepFac ("Repetición de Facturas"): prints again, with a chosen document model, the
// registered invoices of one series inside ranges of customers, invoice numbers, dates and
// customer print codes. The print rows are rebuilt from the register, the emission rows and
// the documents as the invoicing run built them; nothing else is written.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

namespace sales {

class RangoFacturacion;

class FRepFac : public forms::FormBase {
    Q_OBJECT
public:
    explicit FRepFac(QWidget* parent = nullptr);

    const reports::PeticionInforme& peticion() const { return m_rptLis1; }
    RangoFacturacion* rango() const { return m_rango; }

protected:
    void formLoad() override;

private:
    void serieIntro();
    void imprime();

    RangoFacturacion* m_rango = nullptr;
    reports::PeticionInforme m_rptLis1;
};

} // namespace sales
