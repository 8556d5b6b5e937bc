#pragma once
// Line arithmetic shared by every document line and every accumulator: rounding to the
// company's decimals, the amount of a line, the average cost after an entry, the margin shown
// by the master files and the running totals of a document.

#include <QString>

namespace engine {

// Kind of a rounding request: prices use the company's price decimals, amounts its amount
// decimals (and have the rest after scaling rounded once more, see Redondea).
inline constexpr int RedondeoPrecio = -1;
inline constexpr int RedondeoImporte = 0;

// Rounds half away from zero to `decimales` ("0".."9"; anything else counts as "0"). The
// fraction is first rounded to 6 decimals (ties to even) so that values lying a hair below a
// half in binary floating point (1.005, 2.675, 0.285) go up as a person expects.
double RedondeaDecimales(double valor, const QString& decimales, int tipo);

// The same with the decimals of the company in use (DecimalesPrecio / DecimalesImporte).
double Redondea(double valor, int tipo);

// With amount decimals "0" the amount is rounded to a whole number; otherwise left alone.
void RedondeaEntero(double& importe);
void RedondeaEnteroDecimales(double& importe, const QString& decimalesImporte);

// Round to `decimales` with ties to even (the runtime's Round), for the few figures that the
// program rounds that way (margins, the 2-decimal stock test of PrecioMedio).
double RedondeoBancario(double valor, int decimales);

// quantity x price less the discount %, rounded as an amount; also stored in `importe`.
double ImporteLinea(double cantidad, double precio, double descuento, double& importe);
double ImporteLinea(double cantidad, double precio, double descuento);

// Margin % of sales over cost, 2 decimals.
float PorcentajeMargen(double ventas, double coste);
void PorcentajeMargen(double ventas, double coste, float& margen);

// Average cost after adding `cantidad` units worth `importe` to a stock of `stock` units at
// `medio`. The caller adds the quantity to the stock afterwards.
double PrecioMedio(double stock, double medio, double cantidad, double importe);
void PrecioMedio(double stock, double medio, double cantidad, double importe, double& nuevo);

// Running figures of the document being edited: total += amount x sign, packages likewise.
void AcumulaLinea(double& total, double& bultos, double importe, double bultosLinea, int signo);

} // namespace engine

#include <functional>

namespace engine {

// AcumulaLinea, then the new figures are written to CabTot and CabBul of the current Cabece
// row (the recordset stays on it). In the conversion windows ("PACTPRO", "PACTCLI",
// "PACTPRE", "PACTFOR") `muestra` is called with them so that the window shows them at once.
void AcumulaLineaCabecera(double& total, double& bultos, double importe, double bultosLinea,
                          int signo,
                          const std::function<void(double total, double bultos)>& muestra = {});

// Recomputes CabTot of the current Cabece row from its lines; a header without lines is
// deleted. Returns false when the header was deleted (or the user gave up after an error).
bool RecalculaDocumento();

} // namespace engine
