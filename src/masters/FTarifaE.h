#pragma once
// Special prices: a price and a discount agreed with one customer for one article, ahead of
// every tariff and family discount. One row per customer and article, also when two
// workstations save the same new pair at once.

#include "masters/FTarifa.h"

namespace masters {

class FTarifaE : public MaestroPrecios {
    Q_OBJECT
public:
    FTarifaE();
    static DefinicionMaestro definicion();

protected:
    void editarPropio() override;
    void limpiarPropio(bool bTodos) override;
    bool puedeGrabar() override;
    QVariantList claveExtremo(bool primero) override;

private:
    void entraCliente(forms::Evento& e);
    void entraArticulo(forms::Evento& e);
    bool buscaPar();  // true when the pair has a row, then shown
};

}  // namespace masters
