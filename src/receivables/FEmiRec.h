#pragma once
// FEmiRec "Emisión de Recibos" (receipts not yet posted, "Z") and FRepRec "Repetición de
// Recibos" (posted, "C"): receipts of a series by customer, invoice and date range printed on a
// "*.rec" model after the invoices are checked against their receipts. Printing writes nothing.

#include "platform/forms/FormBase.h"
#include "reports/PeticionInforme.h"

namespace receivables {

class FEmiRec : public forms::DialogBase {
    Q_OBJECT
public:
    // `repeticion`: the reprint window FRepRec.
    explicit FEmiRec(bool repeticion = false);
    // The request of the last print (filled even when the viewer is not shown).
    const reports::PeticionInforme& peticion() const { return m_peticion; }

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void serieIntro();
    void clienteIntro(const char* caja, const char* nombre, int tecla);
    void imprime();
    bool comprueba();

    bool m_repeticion;
    reports::PeticionInforme m_peticion;
};

} // namespace receivables
