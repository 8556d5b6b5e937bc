#pragma once
// FDevReme: "Anulación / Modificación de Remesas". Behind the supervisor's password, a
// remittance is cancelled whole, or the ticked collections are taken out of it and what is
// left is written again into a new file under a new code.

#include "receivables/VentanaRemesa.h"

namespace receivables {

class FDevReme : public VentanaRemesa {
    Q_OBJECT
public:
    FDevReme();
    // Fills the list of remittance codes.
    void RellenaComboRemesas();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;
    PeticionRemesa peticion() const override;
    QString formulaListado() const override;
    void finRemesa() override;
    void alPulsarSalir() override;
    void trasWeb() override;

private:
    void desbloquea();
    void eligeRemesa();
    void pulsaAnular();
    void teclaRejilla(forms::Evento& e);
    void cierra();
    QString m_remesa;
};

} // namespace receivables
