#pragma once
// Builds databases and tables from the catalogue, and the routines that create the tables an
// older work database may lack or copy a table's definition out of the template base0.mdb.

#include "db/Catalogo.h"
#include "platform/db/Database.h"

#include <QString>

#include <functional>

namespace db {

// The engine's definition of a catalogue table.
dao::TableDef aTableDef(const DefTabla& t);
dao::FieldDef aFieldDef(const DefCampo& c);
dao::IndexDef aIndexDef(const DefIndice& i);

// Creates a new database file holding every table of `base`, empty. `connect` may carry
// ";PWD=" + password.
void CreaBaseDatos(const QString& ruta, BaseDatos base, const QString& connect = {});

// The connect string of the company databases and of the users database.
QString ConexionEmpresa();
QString ConexionAcceso();

// Creation routines of the tables an older work database may lack. Each acts only on its own
// key word ("dbEti", "dbTarE", "dbRefAlt", "dbRete", "dbSalAnu", "dbSalAnuRef", "dbNomImp",
// "dbCabPan") and does nothing for any other. A failing step shows "Número de error: ..." and
// the routine goes on.
void CreaTablaEtiArt(const QString& clave);
void CreaTablaTarifasE(const QString& clave);
void CreaTablaRefAlt(const QString& clave);
void CreaTablaRete(const QString& clave);
void CreaTablaSalAnu(const QString& clave);
void CreaTablaSalAnuRef(const QString& clave);
void CreaTablaNomImp(const QString& clave);
void CreaTablaCabPan(const QString& clave);
// The creation routine of a table by its name; false when it has none.
bool CreaTablaPorNombre(const QString& tabla);

// Replaces a table of the work database (RutaBaseEmpresa) by an empty copy of the table of the
// same name in CarpetaDatos/base0.mdb, with its indexes. The rows are lost.
void CopiaTablaBase0(const QString& tabla);
// The same for several tables, in their order, through one handle on each file; a work database
// taken for this workstation alone changes in one transaction (all the tables or none). With
// `protege`, that exclusive handle also gives the work database the company databases' password
// when it has none (what ProtegeBasesEmpresa does), so that the file is not taken alone twice.
// With `conserva`, that handle is not closed but left open in *conserva, shared from then on
// (closed as before when it cannot be made shared).
void CopiaTablasBase0(const QStringList& tablas, bool protege = false, dao::Database* conserva = nullptr);

namespace prueba {
// Called after each table CopiaTablasBase0 has replaced (its name), so that tests can stop a
// workstation there.
void ponParadaDeCopia(std::function<void(const QString& tabla)> parada);
}  // namespace prueba

// Copies the definition of `origen` in `fuente` as `destino` in `objetivo` (replacing a table
// of that name, found without regard to case; a name "x.Tabla" gives "Tabla"). True when copied
// or when the table is held by another user; false when the work database had to be compacted
// first and the copy must be tried again.
bool CopiaEstructuraTabla(dao::Database fuente, dao::Database objetivo,
                          const QString& origen, const QString& destino, bool copiaIndices);

// A second handle on the work database for definition changes. While this workstation's first
// handle is open it is opened by path alone, as the engine already holds the password.
dao::Database AbreSegundoManejador();

// Shows "Número de error: " + number + CR + description with an error icon.
void MuestraErrorDao(const dao::DaoError& e);

}  // namespace db
