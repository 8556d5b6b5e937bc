#pragma once
// The copy between warehouses: the rows a source warehouse has and a destination lacks are
// created there for ranges of articles and families, with the data ticked and an opening
// movement dated and signed as typed.

#include "stock/VentanasOperacion.h"

namespace stock {

class FCopAlm : public VentanaOperacion {
    Q_OBJECT
public:
    FCopAlm();
    // The copy over the boxes as they stand; -1 when the source had nothing, else the rows
    // created.
    int ProcesoCopiaAlma();

protected:
    void cargaVentana() override;
};

}  // namespace stock
