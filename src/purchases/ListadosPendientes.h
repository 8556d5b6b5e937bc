#pragma once
// The listings of supplier orders still pending receipt (FLisPPro) and of those whose
// expected delivery date has passed (FPprCad), on the listing-window skeleton.

#include "reports/ListadoRango.h"

namespace purchases {

class ListadoPendientes : public reports::ListadoRango {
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
    void serieIntro();
    void documentoIntro(const QString& caja);
    QString documento(const QString& caja) const;

    bool m_caducados;
};

void registraListadosPendientes();

} // namespace purchases
