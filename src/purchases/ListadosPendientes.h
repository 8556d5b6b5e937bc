#pragma once
// The purchase windows that print documents of one series for ranges of suppliers, document
// numbers and dates, on the listing-window skeleton: the listings of supplier orders still
// pending receipt (FLisPPro) and of those whose expected delivery date has passed (FPprCad),
// and the print of supplier delivery notes and their goods-in labels (FEmiAPro).

#include "reports/ListadoRango.h"

#include <functional>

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
        // The option whose documents the series proposes, when the window may be confirmed
        // while another option is active (nullptr: the active one).
        const char* programa = nullptr;
    };
    RangoDocumentosCompra(const QString& nombre, const QString& caption,
                          const forms::VentanaTwips& modo1, const forms::VentanaTwips& modo2,
                          const QString& proceso, const QList<reports::ParRango>& pares,
                          const Textos& textos);

    void cargaVentana() override;
    // The "Modelo de Impresión" frame with the model list File1, for the window to place.
    QWidget* marcoModelo();
    // The printer line added to the body: the printer's name and port and "Configurar", which
    // opens the printer dialog once `datosCompletos` agrees.
    void agregaImpresora(std::function<bool()> datosCompletos);
    // The current printer's name and port into their labels.
    void muestraImpresora();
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
