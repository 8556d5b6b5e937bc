#include "reports/VentanasDocumentos.h"

#include "platform/forms/Registro.h"
#include "reports/EmisionAlbaranes.h"
#include "reports/FModelo.h"

namespace reports {

void registraVentanasDocumentos()
{
    forms::registraFormulario(QStringLiteral("FModelo"), [] { return new FModelo; });
    registraVentanasAlbaranes();
}

}  // namespace reports
