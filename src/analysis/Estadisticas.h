#pragma once
// The statistics of the monthly accumulators (customers, suppliers, articles, services,
// agents, families, zones), the ABC analyses of customers and articles and the agents'
// objectives. The windows compute nothing but the ABC grand total: the reports read the
// monthly fields of the rows the ranges select and print the months Mes1 to Mes2.

#include "analysis/ListadosMaestros.h"

namespace analysis {

// One statistics window: FEstCli, FEstPro, FEstArt, FEstSer, FEstAge, FEstFam or FEstZon.
// `Imprimir` asks for the table report, `Grafico` for the same rows drawn as charts.
class FEstadistica : public ListadoMaestro {
    Q_OBJECT
public:
    enum class Tipo { Clientes, Proveedores, Articulos, Servicios, Agentes, Familias, Zonas };
    explicit FEstadistica(Tipo tipo);
    QString formula() const override;
    // The report of a button ("EstCli.rpt", "GEstCli.rpt" ...).
    QString informe(bool grafico) const;
    // Asks the viewer for the report of a button; false when the family check refuses.
    bool pide(bool grafico);

protected:
    void cargaVentana() override;
    void imprime() override { pide(false); }

private:
    Tipo m_tipo;
};

// The grand total of an ABC analysis: the year's sales (all twelve months) of the rows the
// window's selection formula takes, added up by the database. Customers read CliVen1..12;
// stock rows AlmPS1..12, or AlmPE1..12 for a service row; a stock row whose article is missing
// adds nothing. A null month adds nothing.
double totalABCClientes(const QString& formula);
double totalABCArticulos(const QString& formula);
// The total as the report takes it: a whole number (a half to the even neighbour) in plain
// digits, "-" before a negative one.
QString importeABC(double total);

// FABCCli and FABCArt: the ranking of customers or of the articles of one warehouse by their
// sales of the year against the grand total (formula Importe1).
class FABC : public ListadoMaestro {
    Q_OBJECT
public:
    explicit FABC(bool articulos);
    QString formula() const override;
    // The grand total of the boxes as they stand (0 without a warehouse).
    double total() const;

protected:
    void cargaVentana() override;
    void imprime() override;

private:
    bool m_articulos;
};

// The agents' objectives against their sales, for a range of agents and months.
class FAplObj : public ListadoMaestro {
    Q_OBJECT
public:
    FAplObj();
    QString formula() const override;

protected:
    void cargaVentana() override;
    void imprime() override;
};

void registraEstadisticas();

}  // namespace analysis
