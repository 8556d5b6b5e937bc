#pragma once
// The chart of the monthly accumulators of one master row ("Gráficos de Barras"), opened
// modally by the master windows with the table tag in TipoDocumento and the row's code in
// CodigoPasado (a stock row: warehouse there, article in CodigoPasado2). Up to three series,
// twelve months; the kind of chart is chosen in cbTipGraf; cmnImpGraf prints the chart with
// the annual totals of the labelled series.

#include "platform/forms/FormBase.h"
#include "platform/report/PageModel.h"

#include <QString>

#include <array>

class QChartView;
class QComboBox;
class QPrinter;

namespace analysis {

class FGrafBar : public forms::FormBase {
    Q_OBJECT
public:
    FGrafBar();

    // Loads the row named by the session's tag and code(s) and redraws the chart. An unknown
    // tag or a code that names no row gives zeros (the labels of a known tag stay).
    void LeeFichero();

    QString titulo() const { return m_titulo; }
    QString etiqueta(int serie) const { return m_etiquetas[size_t(serie)]; }   // serie 0..2
    double valor(int serie, int mes) const { return m_valores[size_t(serie * 12 + mes - 1)]; }
    // The chart type of the chosen entry, numbered as the entries' table numbers them.
    int tipoGrafico() const { return m_tipo; }
    // The page the print button sends to the printer; empty when the chart gives no picture.
    report::Document documentoImpresion() const;

protected:
    void formLoad() override;

private:
    void eligeTipo(int entrada);
    void dibuja();
    void imprime();

    QComboBox* m_combo = nullptr;
    QChartView* m_vista = nullptr;
    QString m_titulo;
    std::array<QString, 3> m_etiquetas;
    std::array<double, 36> m_valores{};
    int m_tipo = 1;  // 2D bar
};

}  // namespace analysis
