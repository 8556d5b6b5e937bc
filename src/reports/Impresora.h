#pragma once
// Direct printing of the current request (InformeActual) on the workstation's current printer,
// without the viewer and without a print dialog. Every report printed here reads the company
// work database.

#include "platform/report/PageModel.h"
#include "reports/PeticionInforme.h"

#include <functional>

class QPrinter;

namespace reports {

void ImprimeInforme();

// The printer the prints go to: the workstation's default one until a window's printer set-up
// chooses another for the rest of the run. Name and port for the windows that show them.
QString impresoraActual();
QString puertoImpresora();
void setImpresoraActual(const QString& nombre);

// Writes the document of a request to a PDF file (company work database, as direct printing).
// Shows the failure and answers false when the report cannot be built or the file written.
bool GuardaInformePDF(const PeticionInforme& peticion, const QString& ruta);

// The document of the last print (the module keeps one; each print replaces it).
const report::Document* informeImpreso();

// Lets a test send the prints to a file: the function sets up the printer before each print.
void setPreparaImpresora(std::function<void(QPrinter&)> prepara);

}  // namespace reports
