#include "masters/FAlma.h"
#include "masters/FArti.h"
#include "masters/FClien.h"
#include "masters/FLisSalAnu.h"
#include "platform/forms/Registro.h"

namespace masters {

void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FClien"), [] { return new FClien; });
    forms::registraFormulario(QStringLiteral("FLisSalAnu"), [] { return new FLisSalAnu; });
    forms::registraFormulario(QStringLiteral("FAlma"), [] { return new FAlma(false); });
    forms::registraFormulario(QStringLiteral("FServi"), [] { return new FAlma(true); });
    forms::registraFormulario(QStringLiteral("FArti"), [] { return new FArti; });
}

}  // namespace masters
