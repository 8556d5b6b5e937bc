#pragma once
// "Emisión de Albaranes de Proveedor": prints the supplier delivery notes of one series for
// ranges of suppliers, numbers and dates through a "*.APr" model, or their goods-in labels (one
// per unit received) through a "*.Ear" model.

#include <QDate>
#include <QString>

#include "engine/EtiquetasEntrada.h"
#include "reports/ListadosPendientes.h"

namespace purchases {

class FEmiAPro : public reports::VentanaRangoDocumentos {
    Q_OBJECT

public:
    FEmiAPro();
    QString modeloElegido() const { return m_modelo; }
    // The supplier range of the delivery-note print: taken from both boxes at load and at the
    // series' confirmation, moved bound by bound by a confirmed supplier box.
    QString proveedorDesde() const { return m_prove1; }
    QString proveedorHasta() const { return m_prove2; }

protected:
    void imprime() override;
    void cargaVentana() override;
    void serieConfirmada() override;
    void cajaConfirmada(const QString& caja) override;

private:
    void cambiaOpcion();
    bool datosCompletos();

    QString m_modelo;
    QString m_prove1, m_prove2;  // the supplier range of the delivery-note print
};

} // namespace purchases
