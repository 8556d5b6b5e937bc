#pragma once
// Posting invoices, collections and remittances to the accounting program, and taking those
// postings back.
//
// A run first gathers the keys of the rows its ranges select, then takes them in batches of
// whole documents, each batch one transaction of the company database together with its
// posting-file lines (engine/FicheroContable.h): a row is taken only when, read again inside the
// transaction, it is still in the state the run expects, so two workstations never post one
// collection twice. A failing batch leaves its rows and the files as they were and stops the
// run with the cause.
//
// Every row a posting changes is noted with its former values (table NotConta), so that taking
// the posting back puts those values back exactly. Rows posted without a note (by an older
// version of the program) are taken back by the fixed rules; collections passed to the
// accounting portfolio when their invoice was posted have no note and are left as they are.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

#include "engine/FicheroContable.h"

namespace receivables {

// The selection of a run: one series, customer, number (6 characters, right-aligned) and
// date ranges, both ends included.
struct RangoContable {
    QString serie;
    QString cliente1, cliente2;
    QString docum1, docum2;
    QDate fecha1, fecha2;
};

struct OpcionesContables {
    bool pasaConta = true; // append the posting-file lines
    engine::ParametrosContables parametros;
};

// The document in hand, for the window's progress frame.
struct ProgresoContable {
    QString cliente; // customer's name
    QString numero;  // invoice number
    QDate fecha;     // invoice date
    QDate vencimiento;
    QString recibo;
    QString banco;
};
using AvisoProgreso = std::function<void(const ProgresoContable&)>;

struct ResultadoContable {
    int hechos = 0;          // invoices or collections posted or taken back
    bool nada = false;       // nothing in the ranges to start from
    bool bien = true;        // false: a batch failed (rolled back) and the run stopped
    QString error;           // why it failed, or why the lines of a committed batch wait
    QStringList enCartera;   // collections left alone: passed to the portfolio, no note
};

// Option codes under which the posting-file lines are written.
inline constexpr const char* kProgramaConFac = "PCONFAC";
inline constexpr const char* kProgramaConEfe = "PCONEFE";
inline constexpr const char* kProgramaConReme = "PCONREME";

// Empty when the posting parameters can go into a line; otherwise the message: a comma, CR or
// LF in the portfolio account or the journal would shift or split the line's fields, and the
// posting date must be a real date (unless the document's own date is used).
QString CompruebaParametrosContables(const OpcionesContables& opciones, bool conCartera);

// An amount as the posting files carry it: whole units, half away from zero, when the
// company's amount decimals are "0"; else the company's amount rounding.
double RedondeaImporteConta(double importe);

// Cierre y contabilización de facturas.
ResultadoContable ContabilizaFacturas(const RangoContable& rango, const OpcionesContables& opciones,
                                      const AvisoProgreso& progreso = {});
// Cierre y contabilización de efectos: the series' collected collections in the ranges.
ResultadoContable ContabilizaEfectos(const RangoContable& rango, const OpcionesContables& opciones,
                                     const AvisoProgreso& progreso = {});
// Cierre y contabilización de remesas: the collected collections of one remittance.
ResultadoContable ContabilizaRemesa(const QString& remesa, const RangoContable& rango,
                                    const OpcionesContables& opciones,
                                    const AvisoProgreso& progreso = {});

// Supresión de la contabilización: invoices, collections, one remittance.
ResultadoContable SuprimeContaFacturas(const RangoContable& rango, const AvisoProgreso& progreso = {});
ResultadoContable SuprimeContaEfectos(const RangoContable& rango, const AvisoProgreso& progreso = {});
ResultadoContable SuprimeContaRemesa(const QString& remesa, const RangoContable& rango,
                                     const AvisoProgreso& progreso = {});

// When every collection of the invoice is collected ("C") again, its settlement rows of the
// customer that still stand posted ("Z") go back to collected.
void ReabreLiquidacionFactura(const QString& serie, const QString& cliente, const QString& factura);

// Collections of the remittance in state `estado`, for the check made when one is chosen.
int CobrosDeRemesa(const QString& remesa, const QString& estado);

namespace prueba {
// Called before each batch commits, with the documents done so far (tests stop a workstation
// there).
void ponAntesDeConfirmar(std::function<void(int hechos)> f);
// Documents per transaction.
void ponTamanoLote(int n);
} // namespace prueba

} // namespace receivables
