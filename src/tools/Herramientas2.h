#pragma once
// Registration of the purge, series deletion, VAT adaptation and code change windows.

namespace tools {
void registraFormulariosPurgasEIva();
}
