#pragma once
// The invoicing listings and journals: delivery notes still to invoice (FPenFac), invoices
// issued and printed but not yet updated (FPenAct), the invoicing journal of updated invoices
// (FDiafac) and its repeat for invoices passed to the accounting program (FRepDFac). One
// window on the listing skeleton with the invoicing windows' range fields: a customer range,
// the series (Enter proposes the numbers and dates of the documents in the window's state), a
// number range and a date range; each member differs in the table and state it selects, its
// options and its report files.

#include "reports/ListadoRango.h"

namespace sales {

class RangoFacturacion;

class ListadoFacturacion : public reports::ListadoRango {
    Q_OBJECT

public:
    enum class Clase { PenFac, PenAct, Diafac, RepDFac };
    explicit ListadoFacturacion(Clase clase);

    Clase clase() const { return m_clase; }
    // The selection formula and the report file of the boxes and options as they stand.
    QString formulaSeleccion() const;
    QString archivoInforme() const;

protected:
    void imprime() override;
    void cargaVentana() override;

private:
    void serieIntro();
    void consultaDocumentos();

    Clase m_clase;
    RangoFacturacion* m_rango = nullptr;
};

void registraListadosFacturacion();

} // namespace sales
