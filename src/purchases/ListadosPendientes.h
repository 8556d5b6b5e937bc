#pragma once
// The purchase windows that print documents of one series for ranges of suppliers, document
// numbers and dates, on the listing-window skeleton: the listings of supplier orders still
// pending receipt (FLisPPro) and of those whose expected delivery date has passed (FPprCad),
// and the print of supplier delivery notes and their goods-in labels (FEmiAPro).

#include "reports/ListadoRango.h"

namespace purchases {

// Supplier range, series, document numbers and dates: Enter in the series proposes the numbers
// and dates of the documents of class `clase`; numbers are digits right-aligned in six
// characters; the numbers are emptied when the focus leaves the print button.
class RangoDocumentosCompra : public reports::ListadoRango {
    Q_OBJECT

protected:
    struct Textos {
        const char* documento1;  // "Desde Pedido"
        const char* documento2;
        const char* clase;       // ClaseDocumento of the series confirmation
    };
    RangoDocumentosCompra(const QString& nombre, const QString& caption,
                          const forms::VentanaTwips& modo1, const forms::VentanaTwips& modo2,
                          const QString& proceso, const QList<reports::ParRango>& pares,
                          const Textos& textos);

    void cargaVentana() override;
    // After the series confirmation has proposed the ranges.
    virtual void serieConfirmada() {}
    static QString hoy();

private:
    void serieIntro();

    Textos m_textos;
};

class ListadoPendientes : public RangoDocumentosCompra {
    Q_OBJECT

public:
    // `caducados`: FPprCad (no article range, no order choice, expired orders only).
    explicit ListadoPendientes(bool caducados);

    // The selection formula and report file of the current choices.
    QString formulaSeleccion() const;
    QString archivoInforme() const;

protected:
    void imprime() override;
    void cargaVentana() override;

private:
    bool m_caducados;
};

void registraListadosPendientes();

} // namespace purchases
