#pragma once
// The customer documents that stay pending until they are converted, on the document editor
// base: the order editor FPedCli ("Gestión de Pedidos de Clientes"), the quote editor FPresu
// ("Gestión de Presupuestos de Clientes") and the proforma editor FProFor ("Gestión de
// Facturas Proformas"). An order line posts the quantity pending to serve and the customer's
// order risk; a quote or proforma line reserves the quantity and posts nothing to the customer.

#include "editors/EditorDocumento.h"

namespace sales {

// The differences of each from the other documents of the editors.
editors::DiferenciasEditor pedidosCliente();
editors::DiferenciasEditor presupuestos();
editors::DiferenciasEditor proformas();

class FPedCli : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FPedCli(QWidget* parent = nullptr);
};

class FPresu : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FPresu(QWidget* parent = nullptr);
};

class FProFor : public editors::EditorDocumento {
    Q_OBJECT
public:
    explicit FProFor(QWidget* parent = nullptr);
};

// Registers the three windows by name, for the menu and the customer window.
void registraPedidosCliente();

} // namespace sales
