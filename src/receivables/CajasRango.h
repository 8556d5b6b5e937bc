#pragma once
// The selection boxes the receivables windows share: a customer code box checked against the
// customers (its name beside it), and the number and date ranges proposed for a series.

#include <functional>

class QString;

namespace forms {
class FormBase;
}

namespace receivables {

// Enter (13) or "?" (63) in the customer box `caja`: the code as stored and its name in
// `nombre`, or both emptied. True when the customer exists.
bool ValidaCajaCliente(forms::FormBase* f, const char* caja, const char* nombre, int tecla);

// The lowest and highest document number and date of the running option's documents of the
// series for the customer range Cliente1..Cliente2 go into Docum1, Docum2, Fecha1 and Fecha2
// when there are any.
void ProponeRangoDocumentos(forms::FormBase* f);

// The keys of the range boxes: Enter or "?" in Cliente1/Cliente2 call `clienteIntro` with the
// box, its name label and the key (13 or 63); Docum1/Docum2 take digits only and on Enter are
// right-aligned to 6 characters (the focus stays on a number refused) and the focus moves on.
void ConectaCajasRango(forms::FormBase* f,
                       const std::function<void(const char* caja, const char* nombre, int tecla)>& clienteIntro);

} // namespace receivables
