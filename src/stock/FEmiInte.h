#pragma once
// FEmiInte ("Emisión de Albaranes Internos"): prints the internal stock notes of one series for
// ranges of operators, numbers and dates through a "*.Int" model, or the entry labels of their
// entry lines (one per unit, times the copies) through a "*.Ear" model.

#include "reports/ListadosPendientes.h"

namespace stock {

class FEmiInte : public reports::VentanaRangoDocumentos {
    Q_OBJECT

public:
    FEmiInte();
    QString modeloElegido() const { return m_modelo; }

protected:
    void imprime() override;
    void cargaVentana() override;

private:
    void cambiaOpcion();
    bool datosCompletos();

    QString m_modelo;
};

} // namespace stock
