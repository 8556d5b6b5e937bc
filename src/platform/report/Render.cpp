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
#include <QRawFont>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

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

// Draws pages. A long listing changes font a few times on every line and repeats the same
// dates, codes and figures thousands of times, so each font of the document is made once
// (with its metrics and raw faces) and keeps its shaped one-line texts; the texts of a
// printed line are gathered straight into one array of glyphs and positions.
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
    // One face's part of a shaped text.
    struct Segment {
        QGlyphRun run;
        QRawFont face;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    struct Shaped {
        std::vector<Segment> segments;
        double width = 0;
    };
    struct Font {
        FontSpec spec;
        QFont font;
        QFontMetricsF metrics;
        double height = 0;
        // The texts shaped lately, and the generation before them: a text seen again in
        // the older one moves to the newer, so the dates, codes and amounts a listing
        // repeats stay shaped while the texts of one row each (numbers, totals) age out.
        QHash<QString, Shaped> shaped;
        QHash<QString, Shaped> older;
    };

    // Texts of a generation of a font's shaped ones: two generations bound the memory.
    static constexpr qsizetype kShapedKept = 10000;

    static bool sameSpec(const FontSpec& a, const FontSpec& b)
    {
        return a.size == b.size && a.bold == b.bold && a.italic == b.italic && a.family == b.family;
    }

    void useFont(const FontSpec& f)
    {
        if (m_font && sameSpec(m_font->spec, f))
            return;
        for (const auto& known : m_fonts)
            if (sameSpec(known->spec, f)) {
                m_font = known.get();
                return;
            }
        const QFont font = makeFont(f);
        m_fonts.push_back(std::unique_ptr<Font>(new Font{f, font, QFontMetricsF(font, m_p.device()), 0, {}, {}}));
        m_font = m_fonts.back().get();
        m_font->height = m_font->metrics.height();
    }

    // The painter's own font, for what it draws itself (wrapped texts, bar code digits).
    void applyFont()
    {
        if (m_font && m_painterFont != m_font) {
            m_p.setFont(m_font->font);
            m_painterFont = m_font;
        }
    }

    const Shaped& shape(const QString& text)
    {
        auto& cache = m_font->shaped;
        auto it = cache.constFind(text);
        if (it != cache.constEnd())
            return it.value();
        if (cache.size() >= kShapedKept)
            m_font->older = std::exchange(cache, {});
        if (const auto old = m_font->older.find(text); old != m_font->older.end()) {
            Shaped sh = std::move(old.value());
            m_font->older.erase(old);
            return cache.insert(text, std::move(sh)).value();
        }
        QTextLayout layout(text, m_font->font, m_p.device());
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        Shaped sh;
        for (const QGlyphRun& run : layout.glyphRuns())
            sh.segments.push_back({run, run.rawFont(), run.glyphIndexes(), run.positions()});
        sh.width = line.isValid() ? line.naturalTextWidth() : 0;
        return cache.insert(text, std::move(sh)).value();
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
            applyFont();
            m_p.setPen(e.color);
            const int flags = int(e.align) | int(Qt::TextWordWrap) | Qt::AlignTop;
            // The first line sits where a one-line field of the same box would.
            const double offset = e.lineBox > 0 ? std::max(0.0, (e.lineBox * m_k - m_font->height) / 2) : 0;
            m_p.drawText(r.adjusted(0, offset, 0, 0), flags, e.text);
            return;
        }
        if (m_count == 0 || !sameRun(e, r))
            flush();
        useFont(e.font);
        m_runFont = m_font;
        m_runColor = e.color;
        const Shaped* sh = &shape(e.text);
        if (sh->width > r.width() + 0.5) {
            const QString cut = m_font->metrics.elidedText(e.text, Qt::ElideRight, r.width());
            sh = &shape(cut);
        }
        double x = r.left();
        if (e.align & Qt::AlignRight)
            x = r.right() - sh->width;
        else if (e.align & Qt::AlignHCenter)
            x = r.left() + (r.width() - sh->width) / 2;
        // Glyph positions are relative to the layout's top-left corner.
        const QPointF at(x, r.top() + (r.height() - m_font->height) / 2);
        // The cells of one line in one font go out as one text run: fewer text objects in a
        // PDF and a smaller file. A cell whose glyphs come from another face starts a new run.
        for (const Segment& s : sh->segments) {
            if (m_count > 0 && s.face != m_face)
                flush();
            if (m_count == 0) {
                m_face = s.face;
                m_first = s.run;
                m_firstAt = at;
            }
            m_glyphs.append(s.glyphs);
            for (const QPointF& pos : s.positions)
                m_positions.append(pos + at);
            ++m_count;
        }
        m_runTop = r.top();
        m_runHeight = r.height();
    }

    bool sameRun(const PageElement& e, const QRectF& r) const
    {
        return m_runFont && sameSpec(m_runFont->spec, e.font) && e.color == m_runColor
            && std::abs(r.top() - m_runTop) < 0.01 && std::abs(r.height() - m_runHeight) < 0.01;
    }

    void flush()
    {
        if (m_count == 0)
            return;
        m_p.setPen(m_runColor);
        if (m_count == 1) {
            m_p.drawGlyphRun(m_firstAt, m_first);
        } else {
            m_merged.setRawFont(m_face);
            m_merged.setGlyphIndexes(m_glyphs);
            m_merged.setPositions(m_positions);
            m_p.drawGlyphRun(QPointF(0, 0), m_merged);
            // The run lets go of the arrays, which keep their room for the next line.
            m_merged.setGlyphIndexes({});
            m_merged.setPositions({});
        }
        m_glyphs.clear();
        m_positions.clear();
        m_count = 0;
    }

    void other(const PageElement& e);

    QPainter& m_p;
    double m_k;
    std::vector<std::unique_ptr<Font>> m_fonts;
    Font* m_font = nullptr;         // the font of the element being drawn
    const Font* m_painterFont = nullptr;  // the font last given to the painter
    // The run being gathered: its glyphs and their positions on the page, and the first
    // text's own glyph run (a run of one text goes out as it was shaped).
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
    QGlyphRun m_merged;
    QRawFont m_face;
    QGlyphRun m_first;
    QPointF m_firstAt;
    int m_count = 0;  // texts (segments) in the run
    const Font* m_runFont = nullptr;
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
        applyFont();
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
    Page page;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        doc.pages.read(i, page);
        r.draw(page);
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
    Page page;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            throw ReportError(QStringLiteral("La impresora no acepta más páginas."));
        doc.pages.read(i, page);
        r.draw(page);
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
