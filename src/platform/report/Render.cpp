#include "platform/report/Render.h"

#include "platform/report/DataSource.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>
#include <optional>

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

namespace {

// Draws pages; keeps the shaped one-line texts, since listings repeat the same dates, codes
// and figures thousands of times and shaping is most of the cost of a long listing.
class PageRenderer {
public:
    explicit PageRenderer(QPainter& p, double dpi) : m_p(p), m_k(dpi / 25.4) {}

    void draw(const Page& page)
    {
        for (const PageElement& e : page.elements) {
            if (e.kind == PageElement::Kind::Text) {
                text(e);
            } else {
                flush();
                other(e);
            }
        }
        flush();
    }

private:
    struct Shaped {
        QList<QGlyphRun> runs;
        double width = 0;
    };

    void useFont(const FontSpec& f)
    {
        if (m_haveFont && m_spec.family == f.family && m_spec.size == f.size
            && m_spec.bold == f.bold && m_spec.italic == f.italic)
            return;
        m_font = makeFont(f);
        m_spec = f;
        m_haveFont = true;
        m_p.setFont(m_font);
        m_fm.emplace(m_font, m_p.device());
        const QString key = f.family + u'|' + QString::number(f.size) + (f.bold ? u'b' : u'n')
            + (f.italic ? u'i' : u'n');
        m_cache = &m_caches[key];
    }

    const Shaped& shape(const QString& text)
    {
        auto it = m_cache->find(text);
        if (it != m_cache->end())
            return it.value();
        if (m_cache->size() > 20000)
            m_cache->clear();
        QTextLayout layout(text, m_font, m_p.device());
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        Shaped sh;
        sh.runs = layout.glyphRuns();
        sh.width = line.isValid() ? line.naturalTextWidth() : 0;
        return m_cache->insert(text, sh).value();
    }

    QRectF rect(const PageElement& e) const
    {
        return QRectF(e.rect.x() * m_k, e.rect.y() * m_k, e.rect.width() * m_k, e.rect.height() * m_k);
    }

    void text(const PageElement& e)
    {
        const QRectF r = rect(e);
        if (e.wrap) {
            flush();
            useFont(e.font);
            m_p.setPen(e.color);
            const int flags = int(e.align) | int(Qt::TextWordWrap) | Qt::AlignTop;
            // The first line sits where a one-line field of the same box would.
            const double offset = e.lineBox > 0 ? std::max(0.0, (e.lineBox * m_k - m_fm->height()) / 2) : 0;
            m_p.drawText(r.adjusted(0, offset, 0, 0), flags, e.text);
            return;
        }
        if (m_pending.empty() || !sameRun(e))
            flush();
        useFont(e.font);
        m_runColor = e.color;
        const Shaped* sh = &shape(e.text);
        if (sh->width > r.width() + 0.5) {
            const QString cut = m_fm->elidedText(e.text, Qt::ElideRight, r.width());
            sh = &shape(cut);
        }
        double x = r.left();
        if (e.align & Qt::AlignRight)
            x = r.right() - sh->width;
        else if (e.align & Qt::AlignHCenter)
            x = r.left() + (r.width() - sh->width) / 2;
        // Glyph positions are relative to the layout's top-left corner.
        const double y = r.top() + (r.height() - m_fm->height()) / 2;
        // The cells of one line in one font go out as one text run: fewer text objects in a
        // PDF and a smaller file. A cell whose glyphs come from another face starts a new run.
        for (const QGlyphRun& run : sh->runs) {
            if (!m_pending.empty() && run.rawFont() != m_pending.front().rawFont())
                flush();
            m_pending.push_back(run);
            m_offsets.push_back(QPointF(x, y));
        }
        m_runTop = r.top();
        m_runHeight = r.height();
    }

    bool sameRun(const PageElement& e) const
    {
        const QRectF r = rect(e);
        return m_haveFont && m_spec.family == e.font.family && m_spec.size == e.font.size
            && m_spec.bold == e.font.bold && m_spec.italic == e.font.italic && e.color == m_runColor
            && std::abs(r.top() - m_runTop) < 0.01 && std::abs(r.height() - m_runHeight) < 0.01;
    }

    void flush()
    {
        if (m_pending.empty())
            return;
        m_p.setPen(m_runColor);
        if (m_pending.size() == 1) {
            m_p.drawGlyphRun(m_offsets.front(), m_pending.front());
        } else {
            QList<quint32> glyphs;
            QList<QPointF> positions;
            for (size_t i = 0; i < m_pending.size(); ++i) {
                glyphs += m_pending[i].glyphIndexes();
                for (const QPointF& pos : m_pending[i].positions())
                    positions.push_back(pos + m_offsets[i]);
            }
            QGlyphRun merged;
            merged.setRawFont(m_pending.front().rawFont());
            merged.setGlyphIndexes(glyphs);
            merged.setPositions(positions);
            m_p.drawGlyphRun(QPointF(0, 0), merged);
        }
        m_pending.clear();
        m_offsets.clear();
    }

    void other(const PageElement& e);

    QPainter& m_p;
    double m_k;
    QFont m_font;
    FontSpec m_spec;
    bool m_haveFont = false;
    std::optional<QFontMetricsF> m_fm;
    QHash<QString, QHash<QString, Shaped>> m_caches;
    QHash<QString, Shaped>* m_cache = nullptr;
    // The run being gathered: glyph runs and where each one starts.
    std::vector<QGlyphRun> m_pending;
    std::vector<QPointF> m_offsets;
    QColor m_runColor;
    double m_runTop = 0;
    double m_runHeight = 0;
};

void PageRenderer::other(const PageElement& e)
{
    const QRectF r = rect(e);
    QPainter& p = m_p;
    const double k = m_k;
    switch (e.kind) {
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
    case PageElement::Kind::Text:
        break;
    }
}

}  // namespace

void renderPage(QPainter& p, const Page& page, double dpi)
{
    PageRenderer r(p, dpi);
    r.draw(page);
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
    PageRenderer r(p, writer.resolution());
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        r.draw(doc.pages[i]);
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
    PageRenderer r(p, printer.resolution());
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            throw ReportError(QStringLiteral("La impresora no acepta más páginas."));
        r.draw(doc.pages[i]);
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
