/*
 * Ties eight window names to functions that create the window, so that it can be opened by name.
 * Each call of such a function makes a new object with new, and nothing is built at registration.
 * This has to run before one of these names is asked for.
 */
#include "tools/Herramientas2.h"

#include "platform/forms/Registro.h"
#include "tools/FBorSer.h"
#include "tools/FCboIva2012.h"
#include "tools/FObsCli.h"
#include "tools/FObsDoc.h"
#include "tools/fTrasCod.h"

namespace tools {

void registraFormulariosPurgasEIva() {
    forms::registraFormulario(QStringLiteral("FObsCli"), [] { return new FObsCli; });
    forms::registraFormulario(QStringLiteral("FObsArt"), [] { return new FObsArt; });
    forms::registraFormulario(QStringLiteral("FObsDoc"), [] { return new FObsDoc; });
    forms::registraFormulario(QStringLiteral("FBorSer"), [] { return new FBorSer; });
    forms::registraFormulario(QStringLiteral("FCboIva2012"), [] { return new FCboIva2012; });
    forms::registraFormulario(QStringLiteral("fCboIva"), [] { return new fCboIva; });
    forms::registraFormulario(QStringLiteral("FAvisoIva"), [] { return new FAvisoIva; });
    forms::registraFormulario(QStringLiteral("fTrasCod"), [] { return new fTrasCod; });
}

} // namespace tools
