/*
 * Ties window names to factories: each lambda creates a fresh window when its name is opened, and
 * registraListadosPendientes adds the listings. Opening a name needs this call first.
 */
#include "purchases/Compras2.h"

#include "platform/forms/Registro.h"
#include "purchases/FEmiAPro.h"
#include "purchases/FPedAuto.h"
#include "purchases/FQryDoc4.h"
#include "purchases/ListadosPendientes.h"

namespace purchases {

void registraFormulariosCompras2() {
    forms::registraFormulario(QStringLiteral("FPedAuto"), [] { return new FPedAuto; });
    forms::registraFormulario(QStringLiteral("FEmiAPro"), [] { return new FEmiAPro; });
    forms::registraFormulario(QStringLiteral("FQryDoc4"), [] { return new FQryDoc4; });
    registraListadosPendientes();
}

} // namespace purchases
