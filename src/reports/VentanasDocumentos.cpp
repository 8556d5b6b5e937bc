/*
 * Registers the document-printing windows and lets the user change the printer in use through the
 * system dialog.
 */
#include "reports/VentanasDocumentos.h"

#include "platform/forms/Registro.h"
#include "reports/EmisionAlbaranes.h"
#include "reports/FModelo.h"
#include "reports/Impresora.h"

#include <QPrintDialog>
#include <QPrinter>

namespace reports {

void registraVentanasDocumentos()
{
    forms::registraFormulario(QStringLiteral("FModelo"), [] { return new FModelo; });
    registraVentanasAlbaranes();
}

void ConfiguraImpresora(forms::FormBase* ventana)
{
    QPrinter printer;
    // Opens the dialog on the printer already in use; without one, Qt's own default stands.
    if (!impresoraActual().isEmpty())
        printer.setPrinterName(impresoraActual());
    QPrintDialog dialogo(&printer, ventana);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    // Must come before the labels are written, since they read the printer back from the stored
    // setting.
    setImpresoraActual(printer.printerName());
    ventana->setTexto(QStringLiteral("Impresora"), impresoraActual());
    ventana->setTexto(QStringLiteral("Puerto"), puertoImpresora());
}

}  // namespace reports
