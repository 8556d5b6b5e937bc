#pragma once
// Opening a company: CambiaDeEmpresa loads the company's session values and calls AbreFicheros,
// which does the database work (work tables, password protection, the work database, the
// upgrade of older layouts, the 49 table recordsets and the agenda).

#include <QDate>
#include <QString>

namespace dao {
class Database;
}

namespace db {

// Opens the company `codigo` as the company in use. When the code is not in Empresas the first
// company is opened instead and `codigo` receives its code. Needs CarpetaDatos, UsuarioActual,
// ProgramaActivo and rsEmpresas open.
void CambiaDeEmpresa(QString& codigo);

// Opens the work database RutaBaseEmpresa, its 49 recordsets and the agenda, under the error
// policy of the opening (missing files and tables created, damaged files repaired up to three
// times, a database held exclusively elsewhere retried, anything else ends the program).
void AbreFicheros();

// Gives both company databases (work and agenda) the database password when they have none.
// Every failure is ignored. With `empresa` / `agenda`, a file taken alone here is not closed
// but left open there, shared from then on, with the company databases' password given.
void ProtegeBasesEmpresa(dao::Database* empresa = nullptr, dao::Database* agenda = nullptr);
// The same for one company database this workstation holds exclusively (`base`); failures are
// ignored. A file seen with a password is not taken alone again by ProtegeBasesEmpresa in this
// run while it stays the same file.
void ProtegeBaseAbierta(const dao::Database& base);

// Compacts the work database in place (the file at RutaBaseEmpresa is, at every moment, either
// the old or the new complete database) and repairs it. Needs every handle on it closed.
void CompactaBaseEmpresa();

// Display format of a number of decimals ("0" to "9"; anything else two decimals).
QString FormatoDecimales(const QString& decimales);

// Whether the open work database holds the closed-year marker; `fecha` receives its date.
bool EjercicioCerrado(QDate* fecha = nullptr);

// SeparadorDecimal and SeparadorMiles as the program writes numbers.
void LeeSeparadorDecimal();
void LeeSeparadorMiles();

// A file or folder of the data folder, found without regard to case (the name as given when it
// does not exist yet).
QString RutaEnDatos(const QString& relativa);
// The company folder of RutaBaseEmpresa.
QString CarpetaEmpresa();

}  // namespace db
