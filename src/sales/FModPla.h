#pragma once
// Template price changes ("Modificación de Precios de Plantillas"): the prices of the article
// lines of a range of templates whose warehouse, article and family fall into typed ranges are
// raised or lowered by a percentage or an amount, or set to the warehouse's sale price, and each
// changed line gets its amount again. The pass is one transaction: a line that another
// workstation holds leaves every price as it was.

#include "reports/ListadoRango.h"

namespace sales {

class FModPla : public reports::ListadoRango {
    Q_OBJECT
public:
    FModPla();

    // Lines changed by the last pass.
    int lineasCambiadas() const { return m_cambiadas; }

    // The pass over the lines of the ranges; false when nothing was changed because of a
    // failure (the message has been shown).
    bool ProcesoCboPrecios();

protected:
    void imprime() override {}
    void cargaVentana() override;

private:
    struct Linea {
        qint64 id = 0;
        QString almacen, articulo, nombreAlmacen, nombreArticulo;
        double cantidad = 0, precio = 0, descuento = 0, precioAlmacen = 0;
    };
    void Inicia();
    void CambiaPrecios(Linea& l, double& importe);
    void eligeTipo(int opcion);

    int m_cambiadas = 0;
};

}  // namespace sales
