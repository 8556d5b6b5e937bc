#include "reports/CRXI.h"

#include "reports/Informe.h"
#include "db/Sesion.h"
#include "platform/forms/Registro.h"
#include "shell/fAcerca.h"
#include "shell/fAgenda.h"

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
        // The whole width of the page is in sight without scrolling sideways.
        m_visor->setZoom(0);
    }
    m_visor->setFocus();
}

void CRXI::formKeyDown(forms::Evento& e)
{
    // Esc closes the viewer as it closes the other windows.
    if (e.tecla == Qt::Key_Escape && e.mods == Qt::NoModifier) {
        e.descartar();
        descargar();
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

    // The shell's windows print through this library: the agenda listing and the users list of
    // the about box. Each request outlives the viewer's loading, the only moment it is read.
    shell::fAgenda::impresor() = [](const shell::ListadoAgenda& l) {
        static PeticionInforme r;
        r = PeticionInforme{};
        r.ArchivoInforme = l.informe;
        r.ArchivoDatos = l.datos;
        r.FormulaSeleccion = l.formula;
        r.CamposOrden[0] = l.orden;
        r.Parametros[1] = l.parametro1;
        r.TituloVentana = l.titulo;
        InformeActual = &r;
        CRXI::muestra(false);
    };
    shell::fAcerca::setListadoUsuarios([] {
        static PeticionInforme r;
        const auto& s = db::sesion();
        r = PeticionInforme{};
        r.ArchivoInforme = s.CarpetaDatos + QStringLiteral("/Reports/LisUsers.rpt");
        r.ArchivoDatos = s.CarpetaDatos + QStringLiteral("/Acceso.mdb");
        r.TituloVentana = s.NombreEmpresa;
        InformeActual = &r;
        CRXI::muestra(true);
    });
}

}  // namespace reports
