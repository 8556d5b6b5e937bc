#include "masters/FClien.h"
#include "masters/FEmpre.h"
#include "masters/FEnvio.h"
#include "masters/FProve.h"
#include "masters/FReten.h"
#include "masters/FLisSalAnu.h"
#include "platform/forms/Registro.h"

namespace masters {

void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FClien"), [] { return new FClien; });
    forms::registraFormulario(QStringLiteral("FLisSalAnu"), [] { return new FLisSalAnu; });
    forms::registraFormulario(QStringLiteral("FProve"), [] { return new FProve; });
    forms::registraFormulario(QStringLiteral("FReten"), [] { return new FReten; });
    forms::registraFormulario(QStringLiteral("FInfRete"), [] { return new FInfRete; });
    forms::registraFormulario(QStringLiteral("FEmpre"), [] { return new FEmpre; });
    forms::registraFormulario(QStringLiteral("FEnvio"), [] { return new FEnvio(FEnvio::Variante::Envio); });
    forms::registraFormulario(QStringLiteral("FFiscal"), [] { return new FEnvio(FEnvio::Variante::Fiscal); });
}

}  // namespace masters
