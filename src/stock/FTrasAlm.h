#pragma once
// The change of a warehouse code for a range of articles, in the stock rows, the movements,
// the automatic-order proposals, the template lines and the annual balances, as one change.
// Supervisor only, with nobody else in the company.

#include "stock/VentanasOperacion.h"

namespace stock {

class FTrasAlm : public VentanaOperacion {
    Q_OBJECT
public:
    FTrasAlm();
    // The recoding of the boxes after their checks; false when refused (with its message).
    bool RecodificaAlmacenes();

protected:
    void cargaVentana() override;
    void formUnload(bool& cancelar) override;

private:
    void ejecuta();
};

}  // namespace stock
