#pragma once
// The selective customer listing (FSelCli, from the menu "LISTADOS SELECTIVOS") and the
// discount listing by discount table (FLisDto2, from the window of discounts by table).

#include "analysis/ListadosMaestros.h"

namespace analysis {

// Customers whose sales, cost or profit over a span of months is above, below or equal to an
// amount; the report SelCli.rpt makes the selection from the formulas handed to it.
class FSelCli : public ListadoMaestro {
    Q_OBJECT
public:
    FSelCli();
    QString formula() const override;
    // The amount as the report takes it: rounded to a whole number, a half to the even
    // neighbour ("1234,5" -> "1234", "1235,5" -> "1236"). False when the box is empty or not
    // a number.
    static bool importeEntero(const QString& texto, QString& entero);

protected:
    void cargaVentana() override;
    void imprime() override;
};

// The discounts by family kept per discount table, by family, by table, or expanded to the
// articles of each discounted family that have a stock row in warehouse "1" (work rows "LISDTO"
// of the user in EtiArt).
class FLisDto2 : public ListadoMaestro {
    Q_OBJECT
public:
    FLisDto2();
    QString formula() const override;

    // Where a discount row (its table and family) stands against the typed ranges: 1 below the
    // from table, 2 above the to table, else 1 when its family lies outside the family range;
    // otherwise `cambia` is left as it was. Text comparisons with the boxes as they stand.
    void ControlTopes(int& cambia, const QString& dtoTab, const QString& dtoFam) const;
    // Prepares the user's "LISDTO" work rows for the typed ranges; the number of rows written.
    int PreparaDescuentosArticulo();

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    void borraFilasTrabajo() const;
};

}  // namespace analysis
