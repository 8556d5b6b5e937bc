#pragma once
// What the invoice editors read and move besides a document's header and lines: whether a
// direct invoice has reached the register, the net of a document's print row, the invoice
// number a print row was prepared with, and the filed document of an invoice moved from its
// provisional sent-invoice row to its register row.

#include <QString>

#include <optional>

#include "engine/Documento.h"

namespace engine {

// A stored direct invoice (header still there) with no register row ("C") yet.
bool FacturaSinContabilizar(const CabeceraDocumento& cab);

// The net (AuxNet) of the user's latest print row of the document; none when there is no row.
std::optional<double> NetoImpreso(const QString& usuario, const CabeceraDocumento& cab);

// The invoice number (AuxFac) of the user's first print row of the series and customer; empty
// when there is none.
QString FacturaImpresa(const QString& usuario, const QString& serie, const QString& cliente);

// Moves the filed document of an invoice from its provisional sent-invoice row ("E") to its
// register row ("C") in one step; a missing provisional or register row moves nothing more.
void MueveDocumentoFactura(const QString& serie, const QString& numero, const QString& cliente);

} // namespace engine
