#pragma once
// The copy of a customer document (quote, customer order or delivery note) into a new one of
// the same kind, for another (or the same) customer, series and date. The source is written to
// the user's work file "CboDoc.@@@" and read straight back into new rows under the new keys;
// each line is posted as the editor of its kind posts a line just typed. The source is never
// changed. The whole copy is one transaction: a failure leaves nothing written.
//
// What the new document takes from its new customer rather than from the source: the zone of
// its lines, their VAT by the customer's regime, and the cost at today's average; its lines
// take the new header's state. Texts and memos arrive as they stand in the source rows (the
// work file keeps its clean-up of commas and line breaks).

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include "sales/TraspasoAlbaranes.h"

namespace sales {

// One tab of the copy window: one document kind.
struct ClaseCopia {
    QString clase;             // CabDef: "N" quote, "P" customer order, "A" delivery note
    QString programaImpresion; // option code while a picked document is prepared for printing
    QString programaCopia;     // option code of the postings of the copy
    QString palabra;           // counter kind raised: "PRE", "PCL", "ALB"
    QString contador;          // counter of the series shown as proposal
    QString estado;            // CabEst of the new header
    QString modelos;           // document model pattern
};
// Tabs 0 (quotes), 1 (orders) and 2 (delivery notes).
const ClaseCopia& ClaseDeCopia(int tab);

// Name of the work file (in the user's work folder).
inline constexpr const char* kFicheroCopia = "CboDoc.@@@";

struct PeticionCopia {
    QString serieOrigen, clienteOrigen, numeroOrigen;
    QString clienteDestino, serieDestino;
    QDate fecha; // date of the new document
};

enum class ResultadoCopia {
    Copiada,       // the new document stands (maybe with some lines refused)
    SinCopiar,     // every line was refused for stock: nothing stands
    NoExiste,      // the source is not on file
    SinLineas,     // the source has no lines: nothing copied, the source left alone
    Fallida,       // nothing written; `motivo` says why
};

struct InformeCopia {
    ResultadoCopia resultado = ResultadoCopia::Fallida;
    QString numero;           // number of the new document
    int lineasCopiadas = 0;
    QStringList rechazos;     // one stock message per line left out
    QString motivo;
    QString fichero;          // the work file written
};

// The stock refusal of one line of a delivery-note copy.
QString MensajeSinStock(const QString& almacen, const QString& articulo);

// The whole copy. The target customer and series must be on file (refused otherwise with the
// reason). Messages are left to the caller.
InformeCopia CopiaDocumento(const ClaseCopia& clase, const PeticionCopia& p);

// The source written to `ruta` as a work file (header record, then its lines in HisAlbKey
// order); `exportado` gets the rows as they stand. False (the file written empty) when the
// source is not on file.
bool ExportaCopia(const ClaseCopia& clase, const PeticionCopia& p, const QString& ruta,
                  DocumentoExportado* exportado);

// The new document built from the text of a work file, in one transaction of its own (the
// second half of CopiaDocumento). `exportado` (may be null) gives the exact texts. A record
// that cannot be read fails the whole copy naming line, field and value.
InformeCopia ImportaCopia(const ClaseCopia& clase, const QByteArray& fichero,
                          const PeticionCopia& p, const DocumentoExportado* exportado);

} // namespace sales
