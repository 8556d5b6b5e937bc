#include "reports/Impresora.h"

#include "reports/Informe.h"
#include "platform/report/Render.h"
#include "platform/vb/MsgBox.h"

#include <QApplication>
#include <QPrinter>
#include <QPrinterInfo>

#include <optional>

namespace reports {

namespace {
std::optional<report::Document> g_ultimo;
std::function<void(QPrinter&)> g_prepara;
}  // namespace

const report::Document* informeImpreso() { return g_ultimo ? &*g_ultimo : nullptr; }

void setPreparaImpresora(std::function<void(QPrinter&)> prepara) { g_prepara = std::move(prepara); }

void ImprimeInforme()
{
    if (!InformeActual)
        return;
    g_ultimo.reset();
    report::Document doc;
    if (!construyeInformeConAviso(*InformeActual, false, doc))
        return;
    g_ultimo = std::move(doc);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    {
        QPrinter printer(QPrinter::HighResolution);
        if (g_prepara)
            g_prepara(printer);
        else if (QPrinterInfo::defaultPrinter().isNull())
            error = QStringLiteral("No hay ninguna impresora instalada.");
        if (error.isEmpty()) {
            try {
                report::printDocument(*g_ultimo, printer);
            } catch (const report::ReportError& e) {
                error = e.message();
            }
        }
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        vb::MsgBox(error, vb::vbCritical);
}

}  // namespace reports
