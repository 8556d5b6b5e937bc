#pragma once
// FPedPro: the supplier-order editor ("Gestión de Pedidos a Proveedores") on the document
// editor base, and the registration of the purchase windows by name.

#include "editors/EditorDocumento.h"

namespace purchases {

class FPedPro : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FPedPro(QWidget* parent = nullptr);
};

// The differences of a supplier order from the other documents of the editors.
editors::DiferenciasEditor pedidosProveedor();

// Registers the purchase windows, so that the menu and the supplier window open them by name.
void registraFormularios();

} // namespace purchases
