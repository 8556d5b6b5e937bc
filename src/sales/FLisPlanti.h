#pragma once
// Template listing ("Listado de Plantillas de Facturación Automática"): the assignments
// (PlanCab.rpt) or the lines (PlanLin3.rpt) of the templates for ranges of customers, templates
// and control codes, the assignments in the chosen order. Opened from the template window.

#include "reports/ListadoRango.h"

namespace sales {

class FLisPlanti : public reports::ListadoRango {
    Q_OBJECT
public:
    FLisPlanti();

    // The selection of the typed ranges, every value a quoted literal.
    QString formula() const;

protected:
    void imprime() override;
    void cargaVentana() override;
};

}  // namespace sales
