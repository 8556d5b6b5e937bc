#pragma once
// The twelve-month sales grids of the master windows: the tab control `Saldos` holds tab 0
// "Actual" (filled by the window from the row's own monthly accumulators) and tabs 1 to 5,
// captioned with the five previous years, each with a 14 x 5 figure grid `flAcum1` ..
// `flAcum5` (row 0 headers, rows 1-12 the months, row 13 "Totales"; column 0 the labels).
// These procedures fill the five previous-year grids from the year-balance tables each time a
// window shows a record; they write only rows 1-13 of columns 1-4.
//
//   RellenaVentasAnuales("C", cliCod, this);          // customers, zones, families: SalAnu
//   RellenaVentasAnualesAlmacen("A", alm, art, this); // warehouse articles: SalAnuRef
//   RellenaVentasAnualesServicio("A", alm, art, this);
//   RellenaVentasAnualesAgente("G", age, age, this);
//
// Database errors are not trapped: they reach the calling window.

#include <QString>
#include <QStringList>

#include <array>

namespace forms {
class FormBase;
class RejillaFija;
}  // namespace forms

namespace reports {

// Kinds of SalAnu ("C" customer, "P" supplier, "F" family, "Z" zone) and SalAnuRef ("A"
// warehouse article, "G" agent).
void RellenaVentasAnuales(const QString& tipo, const QString& codigo, forms::FormBase* ventana);
void RellenaVentasAnualesAlmacen(const QString& tipo, const QString& almacen,
                                 const QString& articulo, forms::FormBase* ventana);
void RellenaVentasAnualesServicio(const QString& tipo, const QString& almacen,
                                  const QString& articulo, forms::FormBase* ventana);
void RellenaVentasAnualesAgente(const QString& tipo, const QString& codigo,
                                const QString& codigo2, forms::FormBase* ventana);

// ---- shared with the windows that fill their own "Actual" grid ----------------------------

using Meses = std::array<double, 12>;

// Rows 1-12: sales, cost, profit (FormatoImporte) and the margin (FormatoPorcentaje); row 13
// the three sums and the margin of the summed sales and cost in the default number format.
void RellenaRejillaMargen(forms::RejillaFija* rejilla, const Meses& ventas, const Meses& costes);
// Every value cell (rows 1-13, columns 1-4) at "0".
void RejillaACeros(forms::RejillaFija* rejilla);
// The six grids of a window (`flAcum`, `flAcum1` .. `flAcum5`) at "0".
void SaldosACeros(forms::FormBase* ventana);
// Builds the 14 x 5 grid with its month labels and column headers.
forms::RejillaFija* creaRejillaSaldos(const QString& nombre, const QStringList& cabeceras);
// Captions tab 0 "Actual" and tabs 1-5 with EjercicioActual - 1 .. - 5 (a year "0" gives
// "-1" .. "-5").
void TitulaPestanasSaldos(forms::FormBase* ventana);

}  // namespace reports
