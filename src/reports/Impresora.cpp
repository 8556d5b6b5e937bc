/*
 * Turns a report request into a finished document and sends it to a printer or a PDF file. Both
 * outputs build the document through construyeInformeConAviso with `porNombre` false, then hand it
 * to the report library. The chosen printer, the last printed document and the set-up function are
 * module state that lasts from one call to the next.
 */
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
QString g_impresora;  // empty: the workstation's default printer
}  // namespace

QString impresoraActual()
{
    // Resolved again at each call, so a change of the system default is followed until a window
    // chooses a printer.
    return g_impresora.isEmpty() ? QPrinterInfo::defaultPrinterName() : g_impresora;
}

QString puertoImpresora()
{
    // CUPS names the device by its URI; that is what a port means here.
    const QPrinterInfo info = QPrinterInfo::printerInfo(impresoraActual());
    return info.isNull() ? QString() : info.location();
}

void setImpresoraActual(const QString& nombre) { g_impresora = nombre; }

bool GuardaInformePDF(const PeticionInforme& peticion, const QString& ruta)
{
    report::Document doc;
    // The builder has already shown the reason, so no second box is opened here.
    if (!construyeInformeConAviso(peticion, false, doc))
        return false;
    try {
        report::writePdf(doc, ruta);
    } catch (const report::ReportError& e) {
        vb::MsgBox(e.message(), vb::vbCritical);
        return false;
    }
    return true;
}

// The pointer leads into the module's own document; the next print resets it, so callers should
// not keep it.
const report::Document* informeImpreso() { return g_ultimo ? &*g_ultimo : nullptr; }

void setPreparaImpresora(std::function<void(QPrinter&)> prepara) { g_prepara = std::move(prepara); }

void ImprimeInforme()
{
    if (!InformeActual)
        return;
    // Dropped before building, so after a failed build informeImpreso() answers null and not the
    // document of an earlier print.
    g_ultimo.reset();
    report::Document doc;
    if (!construyeInformeConAviso(*InformeActual, false, doc))
        return;
    // Stored before the printer is touched, so the document stays available even when printing
    // fails.
    g_ultimo = std::move(doc);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    {
        QPrinter printer(QPrinter::HighResolution);
        // The set-up function replaces the choice of printer, so a run that has one needs no
        // installed printer.
        if (g_prepara)
            g_prepara(printer);
        else if (impresoraActual().isEmpty())
            error = QStringLiteral("No hay ninguna impresora instalada.");
        else
            printer.setPrinterName(impresoraActual());
        if (error.isEmpty()) {
            try {
                report::printDocument(*g_ultimo, printer);
            } catch (const report::ReportError& e) {
                error = e.message();
            }
        }
    }
    // The message waits until the printer object is gone and the cursor restored, so the box does
    // not open under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        vb::MsgBox(error, vb::vbCritical);
}

}  // namespace reports
