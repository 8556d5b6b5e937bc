#pragma once
// Drawing the page model: on any painter (viewer, printer), into a PDF file or into an image.

#include "platform/report/PageModel.h"

#include <QImage>
#include <QString>

class QPainter;
class QPrinter;

namespace report {

// Draws one page; the painter's device decides the resolution. `dpi` is the device's
// resolution in dots per inch (QPaintDevice::logicalDpiX of the device).
void renderPage(QPainter& p, const Page& page, double dpi);

// Writes the whole document as a PDF file; throws ReportError when the file cannot be written.
void writePdf(const Document& doc, const QString& path);

// Prints on the given printer without any dialog; throws ReportError on failure.
void printDocument(const Document& doc, QPrinter& printer);

// One page as an image at the given resolution (white background).
QImage pageImage(const Document& doc, int pageIndex, double dpi);

// EAN-13: the 95 modules (true = bar) of a 12- or 13-digit code (the check digit is computed
// for 12 digits and verified for 13); empty when the code is not valid.
std::vector<bool> ean13Modules(const QString& code, QString* fullCode = nullptr);

}  // namespace report
