#pragma once
// The process registry: one LisErr row per window each signed-on user is running in the
// company, and the rules that keep conflicting processes of different users apart.
//
// Every menu entry asks ControlProcesoRed before opening its window (ProcesoActual = the
// process title, ProgramaActivo = its option code); a window that closes asks it with
// ProcesoActual "MENU" and ProcesoFin = its title; "BORRAR" withdraws all the user's rows.
// Exclusive processes run only while no other user runs anything but the principal menu and
// leave a "CONFLICTO" marker; invoicing processes are checked against TablaConflictos and
// leave a "CONFLIFAC" marker.
//
// Reading the registry, deciding and writing the row and the marker happen in one transaction
// that holds the database's write lock, so two workstations that start conflicting processes
// at the same instant are admitted one at a time: the second sees the first one's rows.
// A process only ever deletes rows of its own user (or rows without any user, and stale
// markers left titled "MENU").

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace dao {
class Database;
class DaoError;
}

namespace shell {

// Marker words in LisNom and the titles the rules name.
inline constexpr const char* kMarcaExclusivo = "CONFLICTO";
inline constexpr const char* kMarcaFacturacion = "CONFLIFAC";
inline constexpr const char* kProcesoMenu = "MENU";
inline constexpr const char* kProcesoBorrar = "BORRAR";

// Groups of option codes.
bool esProcesoExclusivo(const QString& opcion);
bool esProcesoFacturacion(const QString& opcion);
bool esProcesoMarcasFacturas(const QString& opcion);
// The invoicing processes that also test the invoicing marker before they register.
bool esAperturaFacturacion(const QString& opcion);

// True when a process with option `opcion` may not start while another user's row runs the
// option `otroCif` with the title `otroTex`. Codes and titles are compared exactly.
bool TablaConflictos(const QString& opcion, const QString& otroCif, const QString& otroTex);

// One registry row, as the registry reads it (in LisUsuKey order: by user, then as added).
struct FilaLisErr {
    qint64 id = 0;
    QString usu, nom, cif, tex;
};

struct PeticionRegistro {
    QString proceso;     // ProcesoActual: a process title, "MENU" or "BORRAR"
    QString programa;    // ProgramaActivo
    QString procesoFin;  // ProcesoFin
    QString usuario;     // UsuarioActual
};

// What one request does to the registry.
struct PlanRegistro {
    bool admitido = false;
    QList<qint64> borrar;                 // rows to delete
    std::optional<qint64> reutiliza;      // the user's row that becomes the process row
    bool agregaFila = false;              // a new process row
    QString marcador;                     // marker row to add ("CONFLICTO"/"CONFLIFAC")
    std::optional<FilaLisErr> conflicto;  // the row that refuses the start
};

// The decision alone, over the rows as they stand.
PlanRegistro planificaRegistro(const QList<FilaLisErr>& filas, const PeticionRegistro& p);

// The company columns every row carries (from the companies table row in use).
struct DatosEmpresaRegistro {
    QString cod, nom, dom, pob, pro, pos, cif, tel1, tel2, fax;
};

struct ResultadoRegistro {
    bool admitido = false;
    std::optional<FilaLisErr> conflicto;
    QString error;  // "Número de error: ..." lines when the database failed; nothing was written
};

// Reads, decides and writes in one transaction on the company's work database.
ResultadoRegistro controlaProceso(const dao::Database& db, const PeticionRegistro& p,
                                  const DatosEmpresaRegistro& empresa);

// The registry of the session: the request comes from ProcesoActual, ProgramaActivo,
// ProcesoFin and UsuarioActual, the company from the companies row in use. A refusal shows
// FRed naming the other user and his process; a database failure shows its errors. True when
// the process may run (or the request was carried out).
bool ControlProcesoRed();

// Ends the process a window holds (ProcesoActual "MENU", ProcesoFin = its title).
void FinProcesoRed(const QString& titulo);
// Ends the process of a window that held the company for itself: every registration of the
// user is withdrawn ("BORRAR", the exclusive marker with them) and no option stays active.
void FinProcesoExclusivo(const QString& titulo);
// The closing of such a window: refused (`cancelar`) while its run is going, otherwise its
// process ends as FinProcesoExclusivo ends it.
void TerminaVentanaExclusiva(bool enCurso, bool& cancelar, const QString& titulo);

// Every error of a database failure, "Número de error: " + number + CR + description.
QString TextoErroresDao(const dao::DaoError& e);
// Shows every error of a database failure, "Número de error: " + number + CR + description.
void MuestraErroresRegistro(const dao::DaoError& e);

// Who is told about a refusal: FRed by default; tests install their own.
using AvisoRed = std::function<void(const QString& usuario, const QString& proceso)>;
void setAvisoRed(AvisoRed aviso);

// Hooks the registry into the forms toolkit (a window holding a process title ends it when it
// closes) and registers FRed and FConRed. Called once at start-up.
void instalaRegistroProcesos();

}  // namespace shell
