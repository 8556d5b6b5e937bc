#pragma once
// One customer document made into an invoice, for the invoice editors and the invoicing runs:
// the number proposed for a new invoice, the delivery note validated as an invoice (checks,
// invoice number, emission row, marking, print row and posting), and the posting of a saved
// document as an invoice (register rows, VAT book, settlements, advance, receipts, collections
// and cash on delivery, through engine::ContabilizaFactura).
//
// Everything one invoice writes is stored in one transaction: the number drawn (a freed
// number's row removed, or the series counter raised under the series lock), the emission row,
// the marking of the header and its lines and every posting. Whatever stops it (a missing
// customer, agent, article, tax row or carrier, a sixth VAT pair, a number already in the
// register, Cancel after a database error) leaves nothing of it, and the note stays open.
//
// The routines read no window: the caller hands over the document's keys and choices.

#include <QDate>
#include <QString>

#include "engine/Documento.h"
#include "engine/FicheroContable.h"
#include "engine/LineasDocumento.h"
#include "engine/RegistroFacturas.h"
#include "engine/Totales.h"

namespace sales {

// What the posting takes from the company: the tax codes of free lines, freight and expenses
// and the default sales account.
struct EmpresaFactura {
    QString EmpIvaLM, EmpIvaPor, EmpIvaGas, EmpCtaV;
    // The current company row of the session (empty when none is open).
    static EmpresaFactura actual();
};

// What an invoice's posting takes from the customer.
struct ClienteFactura {
    QString CliCod, CliCta, CliCodImp, CliIva;
    // The values of his row `cliente`, under the code `codigo` the caller invoices him by.
    static ClienteFactura de(const QString& codigo, const dao::Recordset& cliente);
};

// The invoice record of one customer's invoice for the posting: the register header of invoice
// `numero` of `serie` dated `fecha` under option `programa` ("F" origin for "PFACDIR", else "A"),
// the customer's values, the payment form, the company's accounts and tax codes and the
// portfolio choices. The caller adds what comes from its documents (lines or notes,
// withholding, agent, amounts).
engine::FacturaAContabilizar FacturaDeCliente(const QString& programa, const QString& serie,
                                              const QString& numero, const QDate& fecha,
                                              const ClienteFactura& cliente, const QString& pago,
                                              const EmpresaFactura& empresa, bool serieConIva,
                                              int cartera,
                                              const engine::ParametrosContables& parametros);

// A stored document line as the posting takes it (its surcharge, commission and agent).
engine::LineaFactura LineaFacturaDe(const engine::LineaDocumento& linea);

// The document to invoice and the choices of the window (or run) that invoices it.
struct DocumentoFactura {
    // "PALBAFAC" delivery note invoiced at once, "PFACISP" reverse-charge note (no VAT),
    // "PFACDIR" direct invoice. It decides the class of the document ("A" notes, "F" direct
    // invoices), the lines walked ("ALB" or "FAC") and how the engine numbers and marks rows.
    QString programa;
    QString usuario;               // owner of the print rows (CabAux)
    QString serie, cliente, numero; // keys of the document (side "C")
    QDate fecha;                   // invoice date (the note's date as typed)
    int cartera = 0;               // portfolio flag: 1 posts as already passed to accounting
    engine::ParametrosContables parametros; // portfolio, journal and posting date of the file
    EmpresaFactura empresa;

    bool inversion() const { return programa == QLatin1String("PFACISP"); }
    bool directa() const { return programa == QLatin1String("PFACDIR"); }
    QString clase() const { return directa() ? QStringLiteral("F") : QStringLiteral("A"); }
};

// What came of it.
struct FacturaGenerada {
    bool generada = false;
    QString error;   // why not (the user has been told)
    QString serie;
    QString numero;  // invoice number, six characters
    QString cliente;
    QDate fecha;     // invoice date
    qint64 IdFac = 0; // the customer row of the register
    engine::TotalesFactura totales;
};

// A refusal already shown to the user by other means (the status-bar notice of a missing
// agent); thrown inside a caller's posting like any other refusal.
class RechazoMostrado : public engine::Rechazo {
public:
    using engine::Rechazo::Rechazo;
};

// The number proposed for a new invoice of `serie` for `cliente`: a number freed by a
// cancelled invoice (the customer's reserved one first, then the lowest one reserved for
// nobody), else the series counter SerFac as stored. Nothing is marked or raised: the number
// is drawn for good when the invoice is stored. Six blanks, after "Fichero de Series corrupto.
// Grabe de nuevo esta serie", when the series is not on file.
QString NumeroFactura(const QString& serie, const QString& cliente);
// The same for the saved header (its series and customer).
QString NumeroFacturaEmision(const engine::CabeceraDocumento& cabecera);

// Posts the saved document `d` as invoice `numeroFactura`: header and lines marked "Z" with
// the number, then engine::ContabilizaFactura with everything read from the stored header,
// lines, customer, series and company. The header must not be posted already ("Z" or "C"),
// and no other invoice of the series may hold the number in the register.
// On its own it runs in a transaction of its own and, when refused, rolls back, shows why and
// returns generada = false. Inside a caller's posting (engine::Contabilizacion) a refusal
// throws engine::Rechazo (RechazoMostrado when already shown) so that the caller rolls back.
// A document without lines has its header deleted and is not invoiced (generada false, no
// message).
FacturaGenerada GeneraFactura(const DocumentoFactura& d, const QString& numeroFactura);

// The delivery note `d` ("PALBAFAC" or "PFACISP") made into its invoice, in one transaction:
// the user's print rows cleared; the note, its customer (not blocked) and its lines checked;
// its emission row reused with its number (set "E") or added with a number drawn now; the
// series counter raised past it; the header given the number and "Z", the emission row "Z",
// the freed-number rows ("A") of that number removed; the invoice print row written and
// totalled; and GeneraFactura. The reason of a refusal is shown; the caller adds its own
// closing message. A note without lines is deleted (and not invoiced).
FacturaGenerada FacturaAlbaran(const DocumentoFactura& d);

// The direct invoice `d` ("PFACDIR", its number being its invoice number) posted:
// GeneraFactura in a transaction of its own.
FacturaGenerada FacturaDirecta(const DocumentoFactura& d);

} // namespace sales
