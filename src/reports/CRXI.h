#pragma once
// The report viewer window ("Listados"): shows the report of the current request
// (InformeActual) with page navigation, zoom, printing and export to PDF. Each showing is a new,
// independent window with its own report; the request is read only while the window loads.

#include "platform/forms/FormBase.h"
#include "platform/report/Viewer.h"

namespace reports {

class CRXI : public forms::FormBase {
    Q_OBJECT

public:
    CRXI();

    report::ReportViewer* visor() const { return m_visor; }

    // Creates a viewer for InformeActual and shows it: modal (returns when it closes) or not
    // (returns the open window).
    static CRXI* muestra(bool modal);

protected:
    void formLoad() override;
    void formKeyDown(forms::Evento& e) override;

private:
    report::ReportViewer* m_visor;
};

// Registers the windows of this library in the form registry ("CRXI").
void registraFormularios();

}  // namespace reports
