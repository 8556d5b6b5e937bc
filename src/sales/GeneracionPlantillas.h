#pragma once
// Template runs: every invoicing template header (PlanCab) in the chosen ranges becomes one
// customer document built from the template's lines (PlanLin), dated with the run date:
// an open delivery note ("Generar Albaranes"), or a direct invoice posted at once
// ("Generar Facturas") with its register rows, VAT book, settlements, receipts, collections
// and the carrier's cash on delivery.
//
// Each document is one transaction: its number, header, lines, stock and accumulator
// postings and, for an invoice, everything the invoice posting writes. A run stopped half-way
// (error, Cancel, killed process) keeps whole documents only, and a number is never used
// twice: delivery-note numbers are drawn under the series lock with the editors' duplicate
// rule; invoice numbers take the customer's reserved freed number first, then an unreserved
// one, then the counter, and a header that yields no invoice gives its number back.
//
// Refused lines become incident rows of the user in LisErr, marked as incidents so that the
// process registry never reads them as running processes, and stamped with the run so that
// the listing shows this run's incidents only. They stay until the run's listing is printed.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace dao {
class Recordset;
}
namespace forms {
class FormBase;
}

namespace sales {

class FPlanti;

// The run tab's choices.
struct OpcionesPlantilla {
    QString planti1, planti2;   // template codes, inclusive (trimmed)
    QString cliente1, cliente2; // customer codes, inclusive (trimmed)
    QString control;            // control code every header must carry exactly ("" = none)
    QString tarifa;             // Tarifa1: tariff when the customer's is not taken
    QString agente;             // Agente1: agent when the customer's is not taken
    QString pago;               // Pago1: payment terms when the customer's are not taken
    QString retencion;          // CabRet: withholding code chosen in the grid ("" = none)
    QString serie;              // series of every document
    QDate fecha;                // date of every document; its month is the posting month
    bool facturas = false;      // false: delivery notes; true: direct invoices
    bool calculaTarifa = true;    // Check1
    bool calculaDescuentos = true; // Check2
    bool calculaComisiones = true; // Check3
    bool tarifaCliente = true;    // Check4
    bool agenteCliente = true;    // Check5
    bool pagoCliente = true;      // Check6
};

struct ResultadoPlantillas {
    QStringList documentos; // numbers written, in run order
    int incidencias = 0;    // incident rows written
    QString ejecucion;      // stamp of the run's incident rows (LisDom)
    bool cancelada = false; // the user gave up after a database error
};

// Text of LisCif that marks a LisErr row as an incident of a run, not a registered process.
inline constexpr const char* kMarcaIncidencia = "INCIDENCIA";

// The series row held for the length of a run (and while the run tab keeps its series):
// another workstation that asks for it gets the lock message.
class BloqueoSerie {
public:
    BloqueoSerie();
    ~BloqueoSerie();
    BloqueoSerie(const BloqueoSerie&) = delete;
    BloqueoSerie& operator=(const BloqueoSerie&) = delete;

    enum class Resultado { Tomada, NoExiste, Bloqueada, Error };
    // Takes `serie` (releasing one held before). NoExiste and Bloqueada have shown their
    // messages; Error means the user answered Cancel to a database error.
    Resultado toma(const QString& serie);
    void libera();
    bool tomada() const;
    QString serie() const { return m_serie; }

private:
    std::unique_ptr<dao::Recordset> m_rs;
    QString m_serie;
};

// The whole run. `progreso` (optional) gets the header being handled and the count.
ResultadoPlantillas GeneraAlbaranesPlantilla(const OpcionesPlantilla& o,
                                             const std::function<void(int, int)>& progreso = {});
ResultadoPlantillas GeneraFacturasPlantilla(const OpcionesPlantilla& o,
                                            const std::function<void(int, int)>& progreso = {});

// The number the next delivery note of `serie` takes: the highest customer delivery-note
// number of the series plus one, else its counter SerAlb; empty, after "Fichero de Series
// corrupto. Grabe de nuevo esta serie", when the series is missing.
QString SiguienteAlbaranPlantilla(const QString& serie);
// The freed invoice number the next invoice of `cliente` in `serie` would take (the
// customer's reserved one, else the lowest unreserved one), or six blanks. A proposal only:
// the number is taken by the invoice's own transaction.
QString FacturaLibrePlantilla(const QString& tipo, const QString& serie, const QString& cliente);

// Text of the incident rows of run `ejecucion` of the signed-on user, in order.
QStringList IncidenciasEjecucion(const QString& ejecucion);
// The selection of the incident listing of run `ejecucion` of `usuario`.
QString FormulaIncidencias(const QString& usuario, const QString& ejecucion);
// Deletes the incident rows of run `ejecucion` (once its listing has been printed).
void BorraIncidencias(const QString& ejecucion);

// The "Generar Albaranes" tab of the template window: the run's boxes, the series held from
// its Enter (or the start of a run) until the run ends or the user leaves, the run with its
// progress bar, then the incident listing and the run's invoices.
QWidget* creaPestanaGeneracion(FPlanti* ventana);
// The same page on any window (the template window hands itself over); its controls are found
// by name through `ventana` and its handlers are the window's.
QWidget* construyePestanaGeneracion(forms::FormBase* ventana);

} // namespace sales
