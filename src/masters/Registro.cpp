#include "masters/FClien.h"
#include "masters/FDtoFam.h"
#include "masters/FFami.h"
#include "masters/FLisSalAnu.h"
#include "masters/FRefPro.h"
#include "masters/FTarifa.h"
#include "masters/FTarifaE.h"
#include "platform/forms/Registro.h"

namespace masters {

void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FClien"), [] { return new FClien; });
    forms::registraFormulario(QStringLiteral("FLisSalAnu"), [] { return new FLisSalAnu; });
    forms::registraFormulario(QStringLiteral("FTarifa"), [] { return new FTarifa; });
    forms::registraFormulario(QStringLiteral("FFami"), [] { return new FFami; });
    forms::registraFormulario(QStringLiteral("FTarifaE"), [] { return new FTarifaE; });
    forms::registraFormulario(QStringLiteral("FDtoFam1"), [] { return new FDtoFam(false); });
    forms::registraFormulario(QStringLiteral("FDtoFam2"), [] { return new FDtoFam(true); });
    forms::registraFormulario(QStringLiteral("FRefPro"), [] { return new FRefPro; });
}

}  // namespace masters
