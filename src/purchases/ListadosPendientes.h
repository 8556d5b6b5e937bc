#pragma once
// The listings of supplier orders still pending receipt (FLisPPro) and of those whose expected
// delivery date has passed (FPprCad): declarations on the pending-document listing.

#include "reports/ListadosPendientes.h"

namespace purchases {

extern const reports::DiferenciasPendientes kFLisPPro;
extern const reports::DiferenciasPendientes kFPprCad;

void registraListadosPendientes();

} // namespace purchases
