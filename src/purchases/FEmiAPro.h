#pragma once
// "Emisión de Albaranes de Proveedor": prints the supplier delivery notes of one series for
// ranges of suppliers, numbers and dates through a "*.APr" model, or their goods-in labels (one
// per unit received) through a "*.Ear" model.

#include <QDate>
#include <QString>

#include "purchases/ListadosPendientes.h"

namespace purchases {

// Ranges of the goods-in labels: suppliers, numbers (six characters, right-aligned) and dates.
struct RangoEtiquetas {
    QString serie, prove1, prove2, docum1, docum2;
    QDate fecha1, fecha2;
};

// Replaces the user's label rows (EtiArt, every kind) with one "EMIINT" row per unit received
// ("EP" lines, the quantity taken to a whole number, halves to the even one) on the supplier
// delivery notes of the ranges. A note without lines is passed over. Returns the labels
// written; -1 when nothing could be written (the user has been told).
int PreparaEtiquetasEntrada(const RangoEtiquetas& r);

class FEmiAPro : public RangoDocumentosCompra {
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
