#include "purchases/RecepcionPedidos.h"

#include "editors/VentanaConversion.h"

namespace purchases {

engine::CabeceraDocumento BuscaDocumentoProveedor(const QString& clase, const QString& serie,
                                                  const QString& proveedor, const QString& numero) {
    return editors::BuscaDocumento(QStringLiteral("P"), clase, serie, proveedor, numero);
}

bool CierraAlbaranProveedor(engine::CabeceraDocumento& nota) {
    // A supplier delivery note has no down payment.
    nota.CabEnt = 0;
    return editors::CierraDocumentoDestino(nota);
}

bool BorraRestoPedido(const engine::CabeceraDocumento& pedido) {
    // The pending receipt is taken back as the order editor posted it.
    return editors::BorraRestoDocumento(pedido, QStringLiteral("PPEDPRO"));
}

} // namespace purchases
