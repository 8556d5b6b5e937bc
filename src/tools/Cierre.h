#pragma once
// The year-end close: the old company keeps its data and gets the closing marker; the next
// year's company is made from a consistent copy of it, with the monthly figures moved into the
// yearly balances, the document and movement tables started empty, one opening movement per
// warehouse article and the pending documents and open serial-number lines carried over through
// the carry-over files of the data folder.
//
// Nothing of the new company is visible until it is complete: it is built in a temporary
// folder of the data folder (one transaction for balances, openings and reload), renamed into
// place, then the old company is marked and last the new company's rows go into Empresas. A
// failure at any point leaves the old company as it was (its invoice index refreshed at most)
// and no new company listed.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace tools {

class ProcesoLargo;

// What the close window hands to the run.
struct DatosCierre {
    QString fecha;    // closing date as typed ("dd/MM/yy")
    QString ano;      // year of the yearly balances (four digits)
    QString destino;  // code of the new company
    QString operario; // operator of the marker and the opening movements
    // ChkPedPro, ChkPedCli, ChkPresu, ChkProfor, ChkAlba, ChkMatri
    bool casillas[6] = {true, true, false, false, true, false};
};

// One kind of carried document.
struct ClaseCierre {
    const char* casilla;  // tick of the close window
    const char* tipo;     // TipoDocumento (side)
    const char* clase;    // ClaseDocumento (kind)
    const char* estado;   // header state carried
    const char* fichero;  // carry-over file in the data folder
    const char* programa; // option code of the postings on reload
};
// The five document kinds, in the order of the run; the serial-number file after them.
const QList<ClaseCierre>& ClasesCierre();
inline constexpr const char* kFicheroMatriculas = "CieMatri.@@@";

// Progress line of the run ("Borrando acumulados de clientes  C1" ...).
using EstadoCierre = std::function<void(const QString&)>;

// --- Checks before anything is written --------------------------------------------------------
// Empty when the close may run; otherwise the message for the user. Checks the date, the year,
// the operator, the code of the new company (ValidaCodigoEmpresa; not the company in use), the
// company in use (a row of its own in Empresas), that no yearly balances of the year exist yet,
// that nobody else works in any company of the installation and that an existing destination
// is free. `destinoExiste` tells whether the new company's row is in Empresas already.
QString CompruebaCierre(const DatosCierre& d, bool* destinoExiste = nullptr);

// --- Steps in the old company (session company) ----------------------------------------------
// The closing marker row of Histo, saved at once.
void GrabaMarcaCierre(const QDate& fecha, const QString& operario);
// This company's FactuAnu rows again from its invoice register, in one transaction.
void RegeneraFacturasAnuales(const QString& empresa, const QString& rutaFichero);
// The lines of one carry-over file ("C," header and "L," lines of each pending document of
// that side, kind and state, in CabCodNumKey order; the lines by document key whatever their
// dates). Empty when no document is pending.
QStringList GrabaDocumentosPendientes(const QString& tipo, const QString& clase,
                                      const QString& estado);
// The open serial-number lines not carried with their document (`casillas` as DatosCierre's),
// document references written empty.
QStringList GrabaMatriculasPendientes(const bool casillas[6]);
// Writes a carry-over file in the data folder (Windows-1252, CR LF), replacing the old one
// whole; with no lines the old file is only removed.
void GrabaFicheroCierre(const QString& fichero, const QStringList& lineas);

// --- Steps in the new company (session company, inside the run's transaction) ----------------
void TraspasaSaldosAnuales(const QString& ano, const EstadoCierre& estado = {});
void GeneraMovimientosApertura(const QDate& fecha, const QString& operario,
                               const EstadoCierre& estado = {});
// Reload of one document file under `programa`; false with `error` on a line that cannot be
// read or posted. A missing file reloads nothing.
bool RecargaDocumentosPendientes(const QString& fichero, const QString& tipo,
                                 const QString& programa, QString* error);
bool RecargaMatriculasPendientes(const QString& fichero, QString* error);

// --- Shared companies database ----------------------------------------------------------------
// The new company's Empresas row (and FacturaE row when the old company has one) as copies of
// the old company's, in one transaction.
void CreaEmpresaDestino(const QString& origen, const QString& destino, const QString& ano);

// --- The whole run ----------------------------------------------------------------------------
// Runs the close from the company in use, which `p` holds exclusively. True when the new
// company is complete and open as the company in use (EmpresaActual set); false with `error`,
// the old company open again.
bool EjecutaCierre(const DatosCierre& d, ProcesoLargo& p, const EstadoCierre& estado,
                   QString* error);

// Test hook: called with a step's name at each point where the run may be cut off.
std::function<void(const char*)>& PuntoDeCierre();

} // namespace tools
