#pragma once
// Listings taken from the movement history (Histo) over a period of dates: the rotation of the
// articles of one warehouse (FRota) and the best-selling articles or best-buying customers
// (FTopVen), both from the menu "LISTADOS SELECTIVOS".

#include "analysis/ListadosMaestros.h"

#include <QDate>

namespace analysis {

// The days of a period, both ends included: `hasta` - `desde` + 1. Zero or less when the
// to-date comes first; 0 when either date is not valid.
int diasPeriodo(const QDate& desde, const QDate& hasta);

// A range listing with the date boxes Fecha1 ("01/01/" of this year) and Fecha2 (today) in a
// frame below the ranges; entering a date box selects its text (Fecha2 only when
// `seleccionaFecha2`).
class ListadoHistorico : public ListadoMaestro {
    Q_OBJECT
public:
    ListadoHistorico(const QString& nombre, const QString& caption, const QList<reports::ParRango>& rangos,
                     const QString& tituloProceso = QStringLiteral("LISTADOS SELECTIVOS"),
                     bool seleccionaFecha2 = true);

protected:
    void cargaVentana() override;
    // "{Histo.HisFec} in cdate('from') to cdate('to')".
    QString terminoFechas() const;
};

// FRota: the movements of the selected articles of one warehouse in the period, with the
// period's length in days as the report parameter Dias.
class FRota : public ListadoHistorico {
    Q_OBJECT
public:
    FRota();
    QString formula() const override;
    // The days of the period the boxes hold.
    int dias() const;

protected:
    void formKeyDown(forms::Evento& e) override;
    void imprime() override;
};

// FTopVen: the sales lines of the period (customer lines and the lines of internal notes, for
// the customer of each), ranked by article (Option1) or by customer (Option2).
class FTopVen : public ListadoHistorico {
    Q_OBJECT
public:
    FTopVen();
    QString formula() const override;

protected:
    void cargaVentana() override;
    void formKeyDown(forms::Evento& e) override;
    void imprime() override;
};

void registraHistorico();

}  // namespace analysis
