#pragma once
// The company tools: consolidation of several companies into one, copy of a table or of a
// whole company, re-creation of tables (or of the whole work database) from the template,
// packing and unpacking of a company's work database and the mail that sends the packed file.
//
// Every database these tools write or replace is refused while any workstation has it open,
// and each of them leaves the old or the new state whatever happens half-way: a replaced
// database is built beside its final name and put in place whole; a table copy, a table
// initialisation and a consolidation load are one transaction each.

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/mail/Mensaje.h"

namespace dao {
class Database;
class Recordset;
}

namespace tools {

// ---- consolidation ---------------------------------------------------------------------------

inline constexpr int kMaxEmpresasConsolidacion = 20;
inline constexpr const char* kListaConsolidacion = "CONSOLIDACION";

// The eight tables a consolidation carries, in the order they are written.
const QStringList& TablasConsolidacion();
// The consolidation file of the signed-on user: "<user>.con" in the data folder.
QString FicheroConsolidacion();
// Whether a field is a figure that the consolidation adds up (monthly blocks, stock and risk
// counters); every other value takes the last company's value.
bool CampoAcumulable(const QString& campo);

// The user's pick list of companies in LisErr of `db`: every company but `destino`, unticked.
void ListaEmpresasConsolidacion(const dao::Database& db, const QString& destino);
// Deletes the user's pick-list rows of `db`.
void BorraListaConsolidacion(const dao::Database& db);
// The ticked companies of the user's pick list, in list order.
QStringList EmpresasMarcadas(const dao::Database& db);

// Appends one line per row of `rs` (walked from its first row) to `salida`: the table's name
// and every field, each followed by a comma, CR LF at the end. `registro` sees each row's
// second field before the row is written.
void GrabaTablaConsolidacion(dao::Recordset& rs, QIODevice& salida,
                             const std::function<void(const QString&)>& registro = {});
// Lines of the file (an empty first line not counted); -1 when it cannot be read.
qint64 CuentaLineasConsolidacion(const QString& fichero);
// Stores the values of `linea` (the row's fields from the first) into the row being added or
// edited in `rs`: figures added to what the row holds, other values replacing it.
void CargaRegistroConsolidacion(dao::Recordset& rs, QString& linea);
// Loads the whole file into `destino` in one transaction; lines of other tables are skipped.
// `progreso` sees the count of lines loaded and the total. False with `error` (nothing loaded).
bool CargaFicheroConsolidacion(const dao::Database& destino, const QString& fichero,
                               const std::function<void(qint64, qint64)>& progreso,
                               QString* error);

struct ProgresoConsolidacion {
    std::function<void(const QString& empresa)> empresa;  // the source company being written
    std::function<void(const QString& registro)> registro;
    std::function<void(qint64 n, qint64 total)> carga;
};

// Builds the company `destino` from the template and the eight tables of `origenes` (read
// through read-only handles; the company in use is not switched) and puts its work database in
// place. Refused (false with `error`, nothing changed) for a destination that is no company, is
// among the sources, or is open on any workstation.
bool ConsolidaEmpresas(const QString& destino, const QStringList& origenes,
                       const ProgresoConsolidacion& progreso, QString* error);

// ---- table lists -----------------------------------------------------------------------------

struct TablaHerramienta {
    const char* titulo;
    QStringList tablas;
};
// The 27 rows of the table copy.
const QList<TablaHerramienta>& TablasCopia();
// The 39 table rows of the initialisation (row 40, the whole database, is apart).
const QList<TablaHerramienta>& TablasInicializacion();
inline constexpr int kFilaTodas = 40;
inline constexpr const char* kTituloTodas = "* * *   T O D A S   * * *";

// Rows of a table of the open work database (0 when it cannot be counted).
qint64 CuentaFilas(const dao::Database& db, const QString& tabla);

// ---- table copy ------------------------------------------------------------------------------

struct ResultadoCopia {
    bool ok = false;
    qint64 copiados = 0;
    qint64 omitidos = 0;  // rows whose key the destination had already
    QString error;
};

// Work database of company `codigo` in the data folder.
QString BaseDeEmpresa(const QString& codigo);

// Copies the tables of `fila` (TablasCopia, 1-based) from company `origen` to `destino`, adding
// to the rows there (rows whose key exists are skipped) or replacing them. Fields go by
// position; an auto-increment first field is numbered by the destination. Everything in one
// transaction on the destination, opened exclusively; refused before anything when the
// destination is open elsewhere or a table's field list differs between the two.
ResultadoCopia CopiaTablaEntreEmpresas(const QString& origen, const QString& destino, int fila,
                                       bool reemplaza,
                                       const std::function<void(qint64, qint64)>& contador = {});
// One table between two open databases (inside the caller's transaction).
ResultadoCopia CopiaRegistrosTabla(const dao::Database& origen, const dao::Database& destino,
                                   const QString& tabla, bool reemplaza,
                                   const std::function<void(qint64, qint64)>& contador = {});
// Empty when `tabla` has the same fields (names and types, in order) in both databases.
QString ComparaCampos(const dao::Database& a, const dao::Database& b, const QString& tabla);

// ---- company copy ----------------------------------------------------------------------------

// The name a copied company takes: "COPIA " + the origin's name, cut to 50.
QString NombreCopia(const QString& nombreOrigen);
// Copies the work database of `origen` over (or, for a new company, into the new folder of)
// `destino`. A new company's Empresas row ("COPIA " + name, its own documents folder, every
// other setting of the origin) is added only once its database is in place. False with
// `error`, nothing changed.
bool CopiaEmpresa(const QString& origen, const QString& destino, QString* error,
                  bool* creada = nullptr);

// ---- initialisation --------------------------------------------------------------------------

// Re-creates `tablas` of the company in use empty from the template, in one transaction. The
// company must be held by this workstation alone; its recordsets are reopened afterwards.
bool InicializaTablas(const QStringList& tablas, QString* error);
// Replaces the company in use's work database by the template (password and layout of a
// company database), whole. Same conditions.
bool InicializaEmpresa(QString* error);

// ---- packing ---------------------------------------------------------------------------------

// "<company>.zip" in the company folder with the work database; `archivo` its full path.
bool EmpaquetaDatos(QString* archivo, QString* error);
// Restores the company in use's work database from the archive `archivo`: unpacked into a
// temporary folder (members outside it and links refused), only a member gesvornw.mdb that
// opens as a company database replaces the company's, and only while nobody else has the
// company open. The company is open again afterwards, whatever happened.
bool DesempaquetaDatos(const QString& archivo, QString* error);

// ---- mail ------------------------------------------------------------------------------------

// The recipients typed in a box, separated by ";" (each trimmed, empty ones left out).
QStringList DestinatariosTexto(const QString& texto);
// The message of a packed file.
mail::Mensaje MensajeEmpaquetado(const QString& codigo, const QString& nombre,
                                 const QStringList& para, const QString& adjunto);
// Every e-mail address the installation holds for the pick list: the users' accounts and the
// company in use's customers and suppliers, sorted, each once.
QStringList LibretaDirecciones();

} // namespace tools
