#pragma once
// The laid-out report: pages of positioned elements in millimetres. The viewer, the printer
// and the PDF writer all draw this one model (Render.h).

#include "platform/report/Definition.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace report {

struct PageElement {
    enum class Kind { Text, Line, Box, Image, Barcode };
    Kind kind = Kind::Text;
    QRectF rect;  // mm from the page's top-left corner; a line runs from topLeft to bottomRight
    QString text;
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = false;
    double lineBox = 0;  // wrapped text: height of the item's first line box, to centre it
    QColor color = Qt::black;
    QColor fill;
    double lineWidth = 0.25;
    QImage image;
};

struct Page {
    std::vector<PageElement> elements;
};

struct Document {
    QString title;
    QSizeF pageSize{210, 297};  // mm
    std::vector<Page> pages;
    int recordCount = 0;

    // Every text of the document, page after page, for searches and tests.
    QString plainText() const;
};

}  // namespace report
