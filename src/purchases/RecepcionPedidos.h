#pragma once
// The record side of the receipt window that the engine's conversions do not cover: closing a
// receipt (the supplier delivery note's footer and its total from its own lines) and the
// deletion of what is left of an order. Each runs in one transaction.

#include "engine/Documento.h"

namespace purchases {

// The footer values typed for the delivery note `nota` (side, class "A", series, supplier,
// number): stored with CabTot recomputed as the sum of its lines. False when the note is not
// on file (nothing stored).
bool CierraAlbaranProveedor(engine::CabeceraDocumento& nota);

// The rest of the order is not kept: its lines lose their pending receipt and go, and so does
// the header. Refused with "No puede borrarse el documento." when the order is not pending.
// False when nothing was deleted.
bool BorraRestoPedido(const engine::CabeceraDocumento& pedido);

// The stored order (side "P", class "P") or supplier delivery note (class "A") by its key;
// IdCab 0 when it is not on file.
engine::CabeceraDocumento BuscaDocumentoProveedor(const QString& clase, const QString& serie,
                                                  const QString& proveedor, const QString& numero);

} // namespace purchases
