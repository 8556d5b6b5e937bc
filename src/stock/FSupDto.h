#pragma once
// The deletion of family discounts by blocks, from the discount windows: FSupDto1 the
// discounts of a range of customers, FSupDto2 those of a range of discount tables, both for a
// range of families. The supervisor's password and an "S" answer come before each deletion.

#include "stock/VentanasOperacion.h"

namespace stock {

class FSupDto : public VentanaOperacion {
    Q_OBJECT
public:
    // `tablas`: FSupDto2 (discount tables), else FSupDto1 (customers).
    explicit FSupDto(bool tablas);

    // Deletes the rows of the four boxes; false (with the message) when they are wrong.
    bool SuprimeDescuentos();

protected:
    void cargaVentana() override;

private:
    void bloquea(bool bloqueada);
    QString parte() const { return m_tablas ? QStringLiteral("Tabla") : QStringLiteral("Cliente"); }

    bool m_tablas;
};

}  // namespace stock
