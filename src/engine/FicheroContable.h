#pragma once
// The accounting posting files: "<company>.VEN" (company and invoice-register lines) and
// "<company>.EFE" (collection lines) in the folder CONTA of the data folder, comma-separated
// Windows-1252 text with CR LF, read by the accounting program.
//
// ExportaRegistroContable turns one row into its line(s) from what the caller hands it: the
// row's values (as the caller prepared them), the customer, the bank account and the posting
// parameters of the window that posts. It reads no window and no recordset.
//
// AnotaFicheroContable appends lines so that they stand or fall with the posting that writes
// them (db/FicherosPendientes.h: kept with the posting, written once it has committed, never
// interleaved between workstations, finished after a workstation died half-way).

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

#include "platform/db/Definitions.h"

namespace dao {
class Recordset;
}

namespace engine {

// The posting parameters of the window that posts: portfolio account, journal, posting date
// as typed, and the choice to post with the document's own date (invoice date for register
// lines, due date for collection lines).
struct ParametrosContables {
    QString Cartera;
    QString Diario;
    QString FechaCon;
    bool FechaFactura = false;
};

// One row of Empresas, Factu or Cobros in table order, with each field's type.
struct FilaContable {
    QString tabla;
    QStringList nombres;
    QList<dao::FieldType> tipos;
    QVariantList valores;

    // The current values of the row of `rs` (its own pending edit included: the caller's
    // prepared values).
    static FilaContable desde(const dao::Recordset& rs);
    int ordinal(const QString& nombre) const; // -1 when absent
    QVariant valor(const QString& nombre) const;
    void pon(const QString& nombre, const QVariant& valor);
};

// What a line takes from the customer (collection lines: the account; register lines of a
// customer invoice: name, address, tax code, country and cash-criterion mark).
struct ClienteContable {
    QString CliCta, CliNom, CliDom, CliPob, CliPro, CliPos, CliDni, CliPais, CliCriterio;
    static ClienteContable desde(const dao::Recordset& rsClientes);
};

struct DatosLineaContable {
    QString programa; // option code of the posting window: chooses the collection tail
    ParametrosContables parametros;
    ClienteContable cliente;
    QString BanCta;       // bank account of the collection line (empty when no bank)
    QString CarpetaDatos; // data folder and the company's document folder, for the path of
    QString EmpNomFile;   // an invoice's stored PDF in the register tail
};

// The line of one row, CR LF ended, in Windows-1252: a company row gives the product marker
// line and the company line; a register row one line with the register tail; a collection row
// one line with the tail of `programa`.
QByteArray ExportaRegistroContable(const FilaContable& fila, const DatosLineaContable& datos);

// Field encodings of the posting files (exposed for the writers that build lines of their own).
QString TextoNumeroContable(double valor, dao::FieldType tipo);
QString TextoFechaContable(const QVariant& valor); // "dd/MM/yy", "00/00/00" when Null

// Names of the files of a company, relative to the data folder; empty when the company code
// cannot name a file.
QString FicheroEfectos(const QString& empresa);
QString FicheroVentas(const QString& empresa);

// Appends `lineas` to the posting file `relativo` (relative to the data folder). The file must
// be writable now: otherwise a DaoError (76 folder missing, 75 not writable) is thrown, so that
// the posting around it rolls back. Inside a transaction the lines wait for its commit; outside
// one they are written at once.
void AnotaFicheroContable(const QString& relativo, const QByteArray& lineas);

// Writes every line of committed postings that has not reached its file yet. Call it after a
// posting that wrote posting-file lines has committed, and when the company is opened. Does
// nothing inside a transaction. Returns false when some lines could not be written yet (they
// stay pending for the next time); `error` then tells why.
bool CompletaFicherosContables(QString* error = nullptr);

// Runs `cuerpo` as one posting (Contabilizacion::ejecuta, Bloqueos.h) and, when that was the
// outermost transaction, writes the posting-file lines it left once it has committed. Returns
// false when the user gave up after a database error (nothing of it stored).
bool ContabilizaConFicheros(const std::function<void()>& cuerpo);

// Lines waiting for their file (committed or in the open transaction).
int LineasContablesPendientes();

} // namespace engine
