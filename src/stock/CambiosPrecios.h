#pragma once
// The five windows of mass price and margin changes, one class over a table of their
// differences: FModPre (sale prices of warehouses), FModBen (margins), FModTar (tariff
// prices), FCopTar (one tariff into another, varied) and FCopArt (articles into a tariff at a
// warehouse's sale price). Each walks its ranges in one transaction when Enter is pressed in
// its variation box (FCopArt: its button).

#include "stock/VentanasOperacion.h"

namespace stock {

class CambiosPrecios : public VentanaOperacion {
    Q_OBJECT
public:
    explicit CambiosPrecios(CambioPrecio tipo);
    CambioPrecio tipo() const { return m_tipo; }

    // The walk of the window over its boxes as they stand.
    void ProcesoCboPrecios();
    void CopiaArticulos() { ProcesoCboPrecios(); }

protected:
    void cargaVentana() override;

private:
    ParametrosPrecios parametros() const;
    void eligeVariacion(bool porcentaje);
    void arranca(const QString& caja);

    CambioPrecio m_tipo;
};

void registraCambiosPrecios();

}  // namespace stock
