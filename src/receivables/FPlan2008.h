#pragma once
// FPlan2008 "Adaptación Nuevo Plan Contable 2008": lengthens every account code of the
// company's data to a new number of digits (Plan2008.h), with the operator who runs it.

#include "platform/forms/FormBase.h"

namespace receivables {

class FPlan2008 : public forms::DialogBase {
    Q_OBJECT
public:
    FPlan2008();

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    void operarioIntro(bool consulta);
    void ejecuta();
};

} // namespace receivables
