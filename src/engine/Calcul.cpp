/*
 * Does the arithmetic behind document lines: rounding to a given number of decimals, line amounts,
 * margins, average cost and running totals. The functions work on their arguments alone, except
 * Redondea and RedondeaEntero at the end, which take the company's decimals from the session.
 * ImporteLinea and PrecioMedio round through Redondea, so their results depend on those settings
 * too.
 */
#include "engine/Calcul.h"

#include <cfenv>
#include <cmath>

namespace engine {

namespace {

int decimalesDe(const QString& decimales) {
    // The company settings hold one digit; an empty or unreadable setting rounds to units.
    if (decimales.size() != 1 || !decimales.at(0).isDigit()) return 0;
    return decimales.at(0).digitValue();
}

double potenciaDiez(int n) {
    // The index is not checked: callers must pass 0 to 9, which decimalesDe and the clamp in
    // RedondeoBancario ensure.
    static constexpr double potencias[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    return potencias[n];
}

// Ties to even, like the runtime's Round. nearbyint follows the current rounding mode, which
// the program never changes from round-to-nearest-even.
double redondeoPar(double valor, int decimales) {
    const double escala = potenciaDiez(decimales);
    return std::nearbyint(valor * escala) / escala;
}

double sinCeroNegativo(double v) {
    return v == 0.0 ? 0.0 : v;
}

} // namespace

double RedondeoBancario(double valor, int decimales) {
    if (decimales < 0 || decimales > 9) decimales = 0;
    return sinCeroNegativo(redondeoPar(valor, decimales));
}

double RedondeaDecimales(double valor, const QString& decimales, int tipo) {
    if (!std::isfinite(valor)) return valor;
    const int n = decimalesDe(decimales);
    const double escala = potenciaDiez(n);
    const double entero = std::trunc(valor);
    // Settings above 6 decimals keep their own digits: pre-rounding to 6 would change values
    // that already fit the setting.
    const int previo = n > 6 ? n : 6;
    // Works on the absolute fraction and gives the sign back at the end, so -1.005 becomes -1.01
    // just as 1.005 becomes 1.01.
    double fraccion = redondeoPar(std::fabs(valor - entero), previo);
    const double escalado = fraccion * escala;
    const double k = std::trunc(escalado);
    double resto = escalado - k;
    // For an amount of 0.285 at two decimals, 0.285 x 100 gives 28.499999999999996; rounding the
    // rest to 6 decimals makes it 0.5 and the result 0.29.
    if (tipo != RedondeoPrecio) resto = redondeoPar(resto, 6);
    // k + 1 may reach the scale and carry into the whole part: 1.999 at two decimals adds 100 /
    // 100 and gives 2.
    const double paso = resto >= 0.5 ? (k + 1.0) : k;
    const double resultado = valor >= 0 ? entero + paso / escala : entero - paso / escala;
    return sinCeroNegativo(resultado);
}

void RedondeaEnteroDecimales(double& importe, const QString& decimalesImporte) {
    // Only the exact text "0" rounds here; an empty setting leaves the amount alone, though
    // decimalesDe would read it as 0.
    if (decimalesImporte != QLatin1String("0")) return;
    const double entero = std::trunc(importe);
    if (std::fabs(importe - entero) >= 0.5)
        importe = importe > 0 ? entero + 1.0 : entero - 1.0;
    else
        importe = sinCeroNegativo(entero);
}

double ImporteLinea(double cantidad, double precio, double descuento, double& importe) {
    double bruto = cantidad * precio;
    if (descuento != 0) bruto = bruto - cantidad * precio * descuento / 100.0;
    importe = Redondea(bruto, RedondeoImporte);
    return importe;
}

double ImporteLinea(double cantidad, double precio, double descuento) {
    double importe = 0;
    return ImporteLinea(cantidad, precio, descuento, importe);
}

float PorcentajeMargen(double ventas, double coste) {
    // Both zero must be tested first, or the next test would return 100. Sales of 200 over a cost
    // of 150 give 25.
    if (ventas == 0 && coste == 0) return 0.0f;
    if (coste == 0) return 100.0f;
    if (ventas == 0) return -100.0f;
    return static_cast<float>(RedondeoBancario((ventas - coste) * 100.0 / ventas, 2));
}

void PorcentajeMargen(double ventas, double coste, float& margen) {
    margen = PorcentajeMargen(ventas, coste);
}

double PrecioMedio(double stock, double medio, double cantidad, double importe) {
    if (cantidad == 0) return medio;
    // Stock 5 and quantity -5 cancel out, which would divide by zero below. Otherwise 10 units at
    // 2 plus 5 worth 20 give 40 / 15, or 2.67 with two price decimals.
    if (RedondeoBancario(stock, 2) + RedondeoBancario(cantidad, 2) == 0) return 0.0;
    return Redondea((stock * medio + importe) / (stock + cantidad), RedondeoPrecio);
}

void PrecioMedio(double stock, double medio, double cantidad, double importe, double& nuevo) {
    nuevo = PrecioMedio(stock, medio, cantidad, importe);
}

void AcumulaLinea(double& total, double& bultos, double importe, double bultosLinea, int signo) {
    total += importe * signo;
    bultos += bultosLinea * signo;
}

} // namespace engine

#include "db/Sesion.h"

namespace engine {

double Redondea(double valor, int tipo) {
    const db::Sesion& s = db::sesion();
    return RedondeaDecimales(valor, tipo == RedondeoPrecio ? s.DecimalesPrecio : s.DecimalesImporte,
                             tipo);
}

void RedondeaEntero(double& importe) {
    RedondeaEnteroDecimales(importe, db::sesion().DecimalesImporte);
}

} // namespace engine
