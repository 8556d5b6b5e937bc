#pragma once
// Receipts (Recibos) and collections (Cobros) of a posted invoice: the advance, the
// instalments of its payment form, the numbering of receipts, the hand-over of collections
// passed to the accounting portfolio to the collections posting file, and the carrier's cash
// on delivery.
//
// Every routine works inside the posting of the invoice (one transaction, Bloqueos.h) and
// takes what it needs as arguments: the invoice's customer row values, the customer, the
// portfolio flag and, for the posting file, the posting parameters of the window that posts.
// Called on their own they post in a transaction of their own. Notices for the user go through
// the engine's Avisos once the posting is over.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

#include "engine/FicheroContable.h"
#include "engine/Vencimientos.h"

namespace dao {
class Recordset;
}

namespace engine {

inline constexpr const char* kPagoSuprimido = "@SUPRI"; // no receipts, no collections
inline constexpr const char* kPagoContra = "CONTRA";    // cash on delivery through the carrier

// The invoice's customer row ("C" row of Factu) as far as its collections need it.
struct FacturaCobros {
    QString FacCli;
    QString FacSer;
    QString FacNum;
    QDate FacFec;
    QString FacPag;
    double FacNet = 0;
    double FacEnt = 0;
    static FacturaCobros desde(const dao::Recordset& rsFactu);
};

// The invoice's customer as far as its collections need it.
struct ClienteCobros {
    QString CliCod;
    QString CliSEPA;
    QString CliTra;
    DiasPago dias;
    ClienteContable contable; // account and data for the posting-file line
    static ClienteCobros desde(const dao::Recordset& rsClientes);
};

// The option code of the window that posts ("PFACDIR", "PALBAFAC", "PFACISP", "PACTUALI":
// it numbers the receipts from the series' receipt counter and chooses the tail of the
// posting-file line), and how collections passed to the accounting portfolio reach the
// collections posting file: the posting parameters of that window, the company whose file it
// is, and the bank account of the line (empty at invoice posting, where the collection has no
// bank yet).
struct ExportacionEfectos {
    QString programa;
    ParametrosContables parametros;
    QString empresa; // EmpCod; empty: the company in use
    QString BanCta;
};

struct ResultadoCobros {
    int recibos = 0;
    int cobros = 0;
};

// Numbers the receipt of series `serie`: the series' receipt counter SerRec, read and advanced
// in one locked step (the receipt counter, whichever window `programa` numbers it). A missing
// series gives "Fichero de Series corrupto. Grabe de nuevo esta serie" and an empty number.
QString NumeroRecibo(const QString& programa, const QString& serie);

// One collection of the invoice; with portfolio flag 1 it is stored "Z" and handed to the
// collections posting file as pending ("I"). Nothing for a payment form "@SUPRI".
// Returns the new collection's IdCob (0 when none was written).
qint64 GrabaCobro(const FacturaCobros& factura, const ClienteCobros& cliente,
                  const QString& recibo, const QDate& vencimiento, double importe, int cartera,
                  const ExportacionEfectos& exportacion);

// The receipt and the collection (collected, or passed to the portfolio) of the advance FacEnt.
bool GrabaEntregaCuenta(const FacturaCobros& factura, const ClienteCobros& cliente, int cartera,
                        const ExportacionEfectos& exportacion,
                        ResultadoCobros* resultado = nullptr);

// The receipts and collections of the invoice by its payment form: one of each per instalment
// of the plan (instalments of 0 are skipped); a single collection of net less advance, without
// receipt, when the invoice has no payment form, its form is missing or gives no plan. A
// "@SUPRI" payment form writes nothing. Unless "@SUPRI", the collections written here and the
// advance's add up to the invoice's net.
bool GeneraRecibos(const FacturaCobros& factura, const ClienteCobros& cliente, int cartera,
                   const ExportacionEfectos& exportacion,
                   ResultadoCobros* resultado = nullptr);

// The same with the payment form already read in the posting's own transaction (none: the
// invoice has no payment form or it is not on file).
bool GeneraRecibos(const FacturaCobros& factura, const ClienteCobros& cliente, int cartera,
                   const ExportacionEfectos& exportacion, const std::optional<FormaPago>& forma,
                   ResultadoCobros* resultado = nullptr);

// Appends the collection row `cobro` (its values as they are to be posted) to the company's
// collections posting file "CONTA/<company>.EFE", with the customer's account and the bank
// account given. An unwritable file throws (the posting around it rolls back).
void ExportaEfecto(const FilaContable& cobro, const ClienteContable& cliente,
                   const ExportacionEfectos& exportacion);

// Cash on delivery: when the customer has a carrier and the payment form is "CONTRA", the
// carrier's invoiced cash on delivery of the month of `fecha` (Traspo field 6 + month) grows by
// `importe`. A missing carrier row gives "Registro de transportista ha sido suprimido por otro
// usuario". Returns whether the carrier was raised.
bool ContraReembolso(const QString& CliTra, const QString& pago, double importe,
                     const QDate& fecha);

// Field position (zero-based) of the carrier's invoiced cash on delivery: 6 + month.
inline constexpr int kOrdinalTrasPen = 6;

// Seeks `codigo` on the one-field key `indice` of the kept-open recordset `rs` ("=", true when
// found), unless this same posting already found that row through here and the recordset still
// stands on it (its field `campo` holds the code): a row read in the posting's own transaction
// is as stored, and an edit reads it again anyway.
bool BuscaEnContabilizacion(dao::Recordset& rs, const char* indice, const char* campo,
                            const QString& codigo);

} // namespace engine
