#pragma once
// FActPro: the receipt of supplier orders ("Actualización de Pedidos a Proveedores"). An order
// is loaded by series, supplier and number; the receipt frame gives the delivery-note number,
// the reception date and concept; then the whole order is received at once or line by line
// (the rest kept pending or deleted when the receipt is closed). The window is the shared
// conversion window with the supplier's receipt frame.

#include "editors/VentanaConversion.h"

namespace purchases {

class FActPro : public editors::VentanaConversion {
    Q_OBJECT
public:
    explicit FActPro(QWidget* parent = nullptr);

protected:
    void construyeCabecera(QGridLayout* g, QStringList& escape) override;
};

} // namespace purchases
