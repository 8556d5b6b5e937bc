#pragma once
// The windows that print documents: the model chooser (FModelo) and the delivery-note runs.

namespace forms {
class FormBase;
}

namespace reports {

// Registers them in the form registry (called with the library's other windows).
void registraVentanasDocumentos();

// The system's printer dialog over `ventana`: after OK the chosen printer takes the prints from
// then on and the window's labels "Impresora" and "Puerto" show it; a cancel changes nothing.
void ConfiguraImpresora(forms::FormBase* ventana);

}  // namespace reports
