#pragma once
// Direct printing of the current request (InformeActual) on the workstation's current printer,
// without the viewer and without a print dialog. Every report printed here reads the company
// work database.

#include "platform/report/PageModel.h"

#include <functional>

class QPrinter;

namespace reports {

void ImprimeInforme();

// The document of the last print (the module keeps one; each print replaces it).
const report::Document* informeImpreso();

// Lets a test send the prints to a file: the function sets up the printer before each print.
void setPreparaImpresora(std::function<void(QPrinter&)> prepara);

}  // namespace reports
