#pragma once
// The movements tab of the article windows lives beside the listings (the stock windows show the
// same grid and detail): its names, as the master windows use them.

#include "reports/PaginaMovimientos.h"

namespace masters {

using reports::camposMovimientos;
using reports::columnasMovimientos;
using reports::estiloMovimiento;
using reports::kMsgMovSuprimido;
using reports::PaginaMovimientos;
using reports::partesMovimiento;
using reports::PartesMovimiento;
using reports::peticionExtracto;
using reports::tiposMovimiento;
using reports::vaAlFinal;

}  // namespace masters
