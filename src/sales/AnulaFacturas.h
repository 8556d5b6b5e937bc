#pragma once
// Cancellation of an invoice from the user's invoice list (the print buffer rows of the query
// and cancellation window): what issuing and posting made for it is taken back (collections
// and receipts with the customer's collection risk, agents' settlements with the agents'
// monthly figures, the carrier's cash on delivery, the register rows, the filed PDF, the links
// to its delivery notes), its notes return to pending or are deleted with every posting of
// their lines, and the number stays in the register as a freed number that later invoicing
// reuses. The VAT book and the series' invoice counter stay as they are.
//
// All of it is one transaction: a refusal, an error the user gives up on or a killed
// workstation leaves the invoice whole. An invoice with a collection already remitted to the
// bank or posted to accounting is refused, naming that collection.

#include <QDate>
#include <QString>

namespace sales {

struct PeticionAnulacion {
    qint64 IdAux = 0;              // the selected row of the user's list
    bool suprimeAlbaranes = false; // delete the delivery notes instead of reopening them
    bool reservaNumero = false;    // the freed number is kept for the same customer
};

enum class ResultadoAnulacion {
    Anulada,
    ClienteNoExiste, // "No existe el cliente. Salimos del proceso."
    FilaNoExiste,    // the list row has gone
    Rechazada,       // a collection remitted or posted to accounting: nothing changed
    NoAnulada,       // the user gave up after a database error: nothing changed
};

struct InformeAnulacion {
    ResultadoAnulacion resultado = ResultadoAnulacion::NoAnulada;
    QString motivo; // what the user was told
};

// Cancels the invoice of the list row. Messages go through the engine's Avisos.
InformeAnulacion AnulaFactura(const PeticionAnulacion& peticion);

// Undoes the invoicing of one document of a cancelled invoice: the direct invoice (class "F")
// or the delivery note (class "A") of the customer, series and number. `suprime` deletes it
// with every posting of its lines taken back in the month of each line; otherwise it returns
// to pending, and when the invoice was registered (`registrada`) the customer's delivery-note
// risk gets back what posting took off. A missing document is passed over. Runs inside the
// cancellation's transaction (or in one of its own).
void AnulaDocumentoFacturado(const QString& clase, const QString& serie, const QString& cliente,
                             const QString& numero, bool registrada, bool suprime);

// Every line of the customer's delivery note (found by its key, whatever their dates) back to
// pending: state "A" and no invoice number.
void ReabreLineasAlbaran(const QString& cliente, const QString& numero, const QString& serie);

// The file of a filed invoice document (FacDocum) inside the company's documents folder;
// empty when the name is not a plain file name there (a path, "..", or no folder).
QString RutaDocumentoFactura(const QString& FacDocum);

} // namespace sales
