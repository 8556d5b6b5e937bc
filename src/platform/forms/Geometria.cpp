/*
 * Keeps the layout mode and letter scale for the whole process; unsupported values fall back to 1
 * when set.
 */
#include "platform/forms/Geometria.h"

namespace forms {

namespace {
int g_modoPantalla = 1;
double g_escalaLetras = 1.0;
}  // namespace

double escalaLetras() { return g_escalaLetras; }
void setEscalaLetras(double escala) { g_escalaLetras = escala > 0 ? escala : 1.0; }

int modoPantalla() { return g_modoPantalla; }
void setModoPantalla(int modo) { g_modoPantalla = (modo == 2) ? 2 : 1; }

}  // namespace forms
