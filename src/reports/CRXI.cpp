#include "reports/CRXI.h"

#include "reports/Informe.h"
#include "platform/forms/Registro.h"

#include <QVBoxLayout>

namespace reports {

CRXI::CRXI() : forms::FormBase(QStringLiteral("CRXI"))
{
    setCaption(QStringLiteral("Listados"));
    setTeclasComunes(false);
    // One design size for both layout modes; the viewer fills the window.
    setVentanaTwips({9000, 12600, 300, 300});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_visor = new report::ReportViewer(this);
    m_visor->setObjectName(QStringLiteral("CRViewer"));
    lay->addWidget(m_visor);
}

void CRXI::formLoad()
{
    if (!InformeActual)
        return;
    const PeticionInforme peticion = *InformeActual;
    report::Document doc;
    if (construyeInformeConAviso(peticion, true, doc)) {
        m_visor->setDocument(std::move(doc));
        m_visor->setZoom(100);
    }
}

CRXI* CRXI::muestra(bool modal)
{
    auto* w = new CRXI;
    if (modal) {
        w->mostrarModal();
        return nullptr;
    }
    w->mostrar();
    return w;
}

void registraFormularios()
{
    forms::registraFormulario(QStringLiteral("CRXI"), [] { return new CRXI; });
}

}  // namespace reports
