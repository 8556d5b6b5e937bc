#pragma once
// Building the report of a request: the definition file found without regard to case, the
// database chosen for it, the engine run. Shared by the viewer (CRXI) and direct printing.

#include "platform/report/DataSource.h"
#include "platform/report/PageModel.h"
#include "reports/PeticionInforme.h"

#include <QLoggingCategory>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcReports)

namespace reports {

// The message for a report or model file that is not there.
inline constexpr const char* kInformeNoEncontrado =
    "El archivo Report no se encuentra. Consulte con su distribuidor. ";

// The definition file of a request: backslashes allowed, every folder and the file name
// matched without regard to case. Empty when there is no such file.
QString localizaInforme(const QString& archivoInforme);

// Opens a database for reading a report (the database layer's password for it).
std::unique_ptr<report::DataSource> abreBaseInforme(const QString& ruta, bool baseAcceso);

// The company work database (RutaBaseEmpresa) for the queries of the range defaults.
std::unique_ptr<report::DataSource> origenEmpresa();

// Builds the document of a request. `porNombre`: choose the database by the report's name
// (TablaBasesInforme, the viewer); otherwise read the company work database (direct printing).
// Throws report::ReportError with the message to show (kInformeNoEncontrado for a missing file)
// or report::FormulaError.
report::Document construyeInforme(const PeticionInforme& p, bool porNombre);

// Builds the request's document and shows any failure in an error box; false on failure.
bool construyeInformeConAviso(const PeticionInforme& p, bool porNombre, report::Document& out);

}  // namespace reports
