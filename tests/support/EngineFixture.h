#pragma once
// Helpers for the document engine's tests.

#include "db/Sesion.h"

// Sets the company's decimals for the life of the object and puts the old ones back.
class SesionDecimales {
public:
    SesionDecimales(const QString& importe, const QString& precio)
        : m_importe(db::sesion().DecimalesImporte), m_precio(db::sesion().DecimalesPrecio)
    {
        db::sesion().DecimalesImporte = importe;
        db::sesion().DecimalesPrecio = precio;
    }
    ~SesionDecimales()
    {
        db::sesion().DecimalesImporte = m_importe;
        db::sesion().DecimalesPrecio = m_precio;
    }
    SesionDecimales(const SesionDecimales&) = delete;
    SesionDecimales& operator=(const SesionDecimales&) = delete;

private:
    QString m_importe;
    QString m_precio;
};
