#pragma once
// The listings of the annual invoice queries, opened modally by their print buttons: the
// invoices of every year and company (FLisFacAnu, from the register FactuAnu) and the sales
// lines the query gathered into the user's HistoAnu rows (FLisVenAnu for one customer's sales,
// FLisVenAnu2 for a search of every company). Each prints with subtotals by date or month (and
// by customer for the invoices).

#include "reports/ListadoRango.h"

namespace analysis {

class ListadoAnual : public reports::ListadoRango {
    Q_OBJECT
public:
    enum Clase { Facturas, Ventas, VentasEmpresas };
    explicit ListadoAnual(Clase clase);
    // The selection formula the boxes give.
    QString formula() const;
    // The report of the chosen subtotals.
    QString informe() const;

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    Clase m_clase;
};

void registraListadosAnuales();

} // namespace analysis
