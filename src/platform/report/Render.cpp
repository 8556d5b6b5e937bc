#include "platform/report/Render.h"

#include "platform/report/DataSource.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace report {

namespace {

QFont makeFont(const FontSpec& f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int checkDigit(const QString& twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i].digitValue()) * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

void drawBarcode(QPainter& p, const PageElement& e, double k)
{
    QString full;
    const auto modules = ean13Modules(e.text.trimmed(), &full);
    const QRectF r(e.rect.x() * k, e.rect.y() * k, e.rect.width() * k, e.rect.height() * k);
    if (modules.empty()) {
        p.drawText(r, Qt::AlignCenter, e.text);
        return;
    }
    // 95 modules plus quiet zones of 9 on the left (for the first digit) and 2 on the right.
    const double unit = r.width() / (95 + 11);
    const double textH = r.height() * 0.22;
    const double barsTop = r.top();
    const double barsBottom = r.bottom() - textH;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int i = 0; i < 95; ++i) {
        if (!modules[size_t(i)])
            continue;
        const bool guard = i < 3 || (i >= 45 && i < 50) || i >= 92;
        const double x = r.left() + (9 + i) * unit;
        p.drawRect(QRectF(x, barsTop, unit, (guard ? barsBottom + textH * 0.5 : barsBottom) - barsTop));
    }
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(std::max(1, int(textH * 0.9)));
    p.setFont(f);
    const QRectF textRow(r.left(), barsBottom, r.width(), textH);
    p.drawText(QRectF(textRow.left(), textRow.top(), 8 * unit, textH), Qt::AlignCenter, full.left(1));
    p.drawText(QRectF(r.left() + 12 * unit, textRow.top(), 42 * unit, textH), Qt::AlignCenter, full.mid(1, 6));
    p.drawText(QRectF(r.left() + 59 * unit, textRow.top(), 42 * unit, textH), Qt::AlignCenter, full.mid(7, 6));
    p.restore();
}

}  // namespace

std::vector<bool> ean13Modules(const QString& code, QString* fullCode)
{
    QString c = code;
    if (c.size() != 12 && c.size() != 13)
        return {};
    for (const QChar ch : c)
        if (!ch.isDigit())
            return {};
    const int check = checkDigit(c.left(12));
    if (c.size() == 13 && c[12].digitValue() != check)
        return {};
    if (c.size() == 12)
        c += QString::number(check);
    if (fullCode)
        *fullCode = c;
    static const char* L[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* G[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                "0111001", "0000101", "0010001", "0001001", "0010111"};
    static const char* R[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                "1001110", "1010000", "1000100", "1001000", "1110100"};
    static const char* parity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                     "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    std::string bits = "101";
    const int first = c[0].digitValue();
    for (int i = 1; i <= 6; ++i) {
        const int d = c[i].digitValue();
        bits += parity[first][i - 1] == 'L' ? L[d] : G[d];
    }
    bits += "01010";
    for (int i = 7; i <= 12; ++i)
        bits += R[c[i].digitValue()];
    bits += "101";
    std::vector<bool> out;
    out.reserve(bits.size());
    for (char b : bits)
        out.push_back(b == '1');
    return out;
}

void renderPage(QPainter& p, const Page& page, double dpi)
{
    const double k = dpi / 25.4;  // device units per millimetre
    const QPaintDevice* dev = p.device();
    QFont current;
    FontSpec currentSpec;
    bool haveFont = false;
    QHash<QString, double> maxCharWidth;
    for (const PageElement& e : page.elements) {
        const QRectF r(e.rect.x() * k, e.rect.y() * k, e.rect.width() * k, e.rect.height() * k);
        switch (e.kind) {
        case PageElement::Kind::Text: {
            if (!haveFont || currentSpec.family != e.font.family || currentSpec.size != e.font.size
                || currentSpec.bold != e.font.bold || currentSpec.italic != e.font.italic) {
                current = makeFont(e.font);
                currentSpec = e.font;
                haveFont = true;
                p.setFont(current);
            }
            p.setPen(e.color);
            const int flags = int(e.align) | (e.wrap ? int(Qt::TextWordWrap) | Qt::AlignTop
                                                     : int(Qt::AlignVCenter));
            QString text = e.text;
            if (!e.wrap) {
                // Measuring every cell is slow; only texts that may not fit are measured.
                const QString key = e.font.family + QString::number(e.font.size) + (e.font.bold ? u'b' : u'n');
                auto it = maxCharWidth.find(key);
                if (it == maxCharWidth.end())
                    it = maxCharWidth.insert(key, QFontMetricsF(current, dev).maxWidth());
                if (text.size() * it.value() > r.width()) {
                    QFontMetricsF fm(current, dev);
                    if (fm.horizontalAdvance(text) > r.width())
                        text = fm.elidedText(text, Qt::ElideRight, r.width());
                }
            }
            p.drawText(r, flags, text);
            break;
        }
        case PageElement::Kind::Line:
            p.setPen(QPen(e.color, std::max(0.1, e.lineWidth) * k));
            p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
            break;
        case PageElement::Kind::Box:
            p.setPen(e.lineWidth > 0 ? QPen(e.color, e.lineWidth * k) : QPen(Qt::NoPen));
            p.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
            p.drawRect(r);
            p.setBrush(Qt::NoBrush);
            break;
        case PageElement::Kind::Image: {
            const QSizeF s = QSizeF(e.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.topLeft(), s), e.image);
            break;
        }
        case PageElement::Kind::Barcode:
            drawBarcode(p, e, k);
            break;
        }
    }
}

void writePdf(const Document& doc, const QString& path)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw ReportError(QStringLiteral("No se puede crear el archivo %1: %2").arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("telvar"));
    writer.setPageLayout(QPageLayout(QPageSize(doc.pageSize, QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&writer))
        throw ReportError(QStringLiteral("No se puede escribir el archivo %1.").arg(path));
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        renderPage(p, doc.pages[i], writer.resolution());
    }
    p.end();
}

void printDocument(const Document& doc, QPrinter& printer)
{
    printer.setDocName(doc.title);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(doc.pageSize, QPageSize::Millimeter),
                                      doc.pageSize.width() > doc.pageSize.height()
                                          ? QPageLayout::Landscape
                                          : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    if (doc.pageSize.width() > doc.pageSize.height())
        printer.setPageSize(QPageSize(doc.pageSize.transposed(), QPageSize::Millimeter));
    QPainter p;
    if (!p.begin(&printer))
        throw ReportError(QStringLiteral("No se puede imprimir en la impresora %1.").arg(printer.printerName()));
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            throw ReportError(QStringLiteral("La impresora no acepta más páginas."));
        renderPage(p, doc.pages[i], printer.resolution());
    }
    p.end();
}

QImage pageImage(const Document& doc, int pageIndex, double dpi)
{
    const QSize px(int(std::ceil(doc.pageSize.width() / 25.4 * dpi)),
                   int(std::ceil(doc.pageSize.height() / 25.4 * dpi)));
    QImage img(px, QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    if (pageIndex < 0 || size_t(pageIndex) >= doc.pages.size())
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    renderPage(p, doc.pages[size_t(pageIndex)], dpi);
    return img;
}

}  // namespace report
