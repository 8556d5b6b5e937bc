/*
 * Ties window names to the code that creates them, so that a window can be asked for by its text
 * name. registraFormularios hands the form registry one name and one factory per entry, and no
 * window is built until a factory runs. Several entries share a class and differ only in the
 * constructor argument, so the name alone decides which variant opens.
 */
#include "masters/FAlma.h"
#include "masters/FArti.h"
#include "masters/FClien.h"
#include "masters/FDtoFam.h"
#include "masters/FEmpre.h"
#include "masters/FEmpreFacE.h"
#include "masters/FEnvio.h"
#include "masters/FFami.h"
#include "masters/FLisSalAnu.h"
#include "masters/FLisSalAnu2.h"
#include "masters/FProve.h"
#include "masters/FRefPro.h"
#include "masters/FReten.h"
#include "masters/FTarifa.h"
#include "masters/FTarifaE.h"
#include "masters/TablasCodigo.h"
#include "platform/forms/Registro.h"

namespace masters {

// Has to run before a window is asked for by one of these names. The lambdas capture nothing, so
// they stay valid after this function returns, and each call yields a new object through a plain
// pointer that the receiver has to take over.
void registraFormularios() {
    forms::registraFormulario(QStringLiteral("FClien"), [] { return new FClien; });
    forms::registraFormulario(QStringLiteral("FLisSalAnu"), [] { return new FLisSalAnu; });
    forms::registraFormulario(QStringLiteral("FLisSalAnu2"), [] { return new FLisSalAnu2; });
    forms::registraFormulario(QStringLiteral("FOpe"), [] { return new FOpe; });
    forms::registraFormulario(QStringLiteral("FZonas"), [] { return new FZonas; });
    forms::registraFormulario(QStringLiteral("FBancos"), [] { return new FBancos; });
    forms::registraFormulario(QStringLiteral("FSeries"), [] { return new FSeries; });
    forms::registraFormulario(QStringLiteral("FPagos"), [] { return new FPagos; });
    forms::registraFormulario(QStringLiteral("FAge"), [] { return new FAge; });
    forms::registraFormulario(QStringLiteral("FTraspo"), [] { return new FTraspo; });
    forms::registraFormulario(QStringLiteral("FTipIva"), [] { return new FTipIva; });
    forms::registraFormulario(QStringLiteral("FichNom"), [] { return new FichNom; });
    // The argument is `lineal`: FComAge1 opens the bands by agent, tariff and article, FComAge2
    // the general ones under "TABLAS".
    forms::registraFormulario(QStringLiteral("FComAge1"), [] { return new FComAge(true); });
    forms::registraFormulario(QStringLiteral("FComAge2"), [] { return new FComAge(false); });
    // FAlma and FServi are one class, so a change in FAlma reaches both windows.
    forms::registraFormulario(QStringLiteral("FAlma"), [] { return new FAlma(false); });
    forms::registraFormulario(QStringLiteral("FServi"), [] { return new FAlma(true); });
    forms::registraFormulario(QStringLiteral("FArti"), [] { return new FArti; });
    forms::registraFormulario(QStringLiteral("FProve"), [] { return new FProve; });
    forms::registraFormulario(QStringLiteral("FReten"), [] { return new FReten; });
    forms::registraFormulario(QStringLiteral("FInfRete"), [] { return new FInfRete; });
    forms::registraFormulario(QStringLiteral("FEmpre"), [] { return new FEmpre; });
    forms::registraFormulario(QStringLiteral("FEmpreFacE"), [] { return new FEmpreFacE; });
    // The variant is fixed at construction: FEnvio and FFiscal share their code.
    forms::registraFormulario(QStringLiteral("FEnvio"), [] { return new FEnvio(FEnvio::Variante::Envio); });
    forms::registraFormulario(QStringLiteral("FFiscal"), [] { return new FEnvio(FEnvio::Variante::Fiscal); });
    forms::registraFormulario(QStringLiteral("FTarifa"), [] { return new FTarifa; });
    forms::registraFormulario(QStringLiteral("FFami"), [] { return new FFami; });
    forms::registraFormulario(QStringLiteral("FTarifaE"), [] { return new FTarifaE; });
    // Here the first name passes false and the second true, the reverse of the FComAge pair.
    forms::registraFormulario(QStringLiteral("FDtoFam1"), [] { return new FDtoFam(false); });
    forms::registraFormulario(QStringLiteral("FDtoFam2"), [] { return new FDtoFam(true); });
    forms::registraFormulario(QStringLiteral("FRefPro"), [] { return new FRefPro; });
}

}  // namespace masters
