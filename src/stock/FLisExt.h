#pragma once
// FLisExt ("Listado de Extractos de Almacén") and FLisDia ("Listado de Diarios de Almacén"): the
// printed extract and journal, the movements of ranges of warehouses (and articles, families and
// serial numbers in the extract) between two dates, every movement code or one.

#include "reports/ListadoRango.h"

#include <QStringList>

namespace stock {

// The entries of "Tipo de Movimiento" (the code is the first two characters).
QStringList tiposListadoMovimientos();

class FLisExt : public reports::ListadoRango {
    Q_OBJECT

public:
    explicit FLisExt(bool diario);
    // The selection formula of the boxes as they stand.
    QString formulaSeleccion() const;

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    bool m_diario;
};

void registraFormulariosListadosMovimientos();

}  // namespace stock
