#pragma once
// The minimum stock of the rows of one warehouse from their quantities out in a range of
// months of the year: a percentage of their sum, rounded to a whole number.

#include "stock/VentanasOperacion.h"

namespace stock {

class FCboStock : public VentanaOperacion {
    Q_OBJECT
public:
    FCboStock();
    // The calculation over the boxes as they stand; false (with the message) when the months
    // are wrong.
    bool ProcesoCboStock();

protected:
    void cargaVentana() override;

private:
    int mes(const QString& caja) const;  // 0 when the box holds no month
};

}  // namespace stock
