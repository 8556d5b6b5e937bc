#pragma once
// The windows that print documents: the model chooser (FModelo) and the delivery-note runs.

namespace reports {

// Registers them in the form registry (called with the library's other windows).
void registraVentanasDocumentos();

}  // namespace reports
