#include "platform/forms/Geometria.h"

namespace forms {

namespace {
int g_modoPantalla = 1;
}

int modoPantalla() { return g_modoPantalla; }
void setModoPantalla(int modo) { g_modoPantalla = (modo == 2) ? 2 : 1; }

}  // namespace forms
