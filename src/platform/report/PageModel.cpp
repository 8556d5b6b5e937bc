#include "platform/report/PageModel.h"

#include "platform/report/DataSource.h"

#include <QHash>
#include <QTemporaryFile>

#include <cstring>
#include <string>

namespace report {

const QString kTotalPagesMark = QStringLiteral("\u0001TP\u0001");

// Pages as records: per element its style (everything but the box and the text, kept once in
// a table: a listing repeats a handful of them), its box (single precision: a millionth of a
// millimetre on a page) and its text (one byte a character where it fits). Counts and lengths
// are written in 7-bit groups.
class PageSpool {
public:
    size_t count() const { return m_offsets.size(); }

    void append(const Page& page)
    {
        m_scratch.clear();
        putCount(page.elements.size());
        for (const PageElement& e : page.elements) {
            putCount(size_t(styleOf(e)));
            const float box[4] = {float(e.rect.x()), float(e.rect.y()), float(e.rect.width()),
                                  float(e.rect.height())};
            m_scratch.append(reinterpret_cast<const char*>(box), sizeof box);
            const QChar* chars = e.text.constData();
            const size_t len = size_t(e.text.size());
            bool narrow = true;
            for (size_t i = 0; i < len; ++i)
                if (chars[i].unicode() > 0xFF) {
                    narrow = false;
                    break;
                }
            putCount(len * 2 + (narrow ? 1 : 0));
            if (narrow) {
                const size_t at = m_scratch.size();
                m_scratch.resize(at + len);
                for (size_t i = 0; i < len; ++i)
                    m_scratch[at + i] = char(chars[i].unicode());
            } else {
                m_scratch.append(reinterpret_cast<const char*>(chars), len * sizeof(QChar));
            }
        }
        const qsizetype size = qsizetype(m_scratch.size());
        m_offsets.push_back(m_end);
        m_end += size;
        if (!m_file && m_buffer.size() + size > kMemoryLimit)
            spill();
        if (m_file) {
            if (m_file->write(m_scratch.data(), size) != size)
                throw spoolError(m_file->errorString());
        } else {
            m_buffer.append(m_scratch.data(), size);
        }
        m_cached = -1;
    }

    Page read(size_t index) const
    {
        if (qint64(index) == m_cached)
            return m_cachedPage;
        decode(index, m_cachedPage);
        m_cached = qint64(index);
        return m_cachedPage;
    }

    // The page into `page`, which is cleared first; the page last read stays as it was.
    void decode(size_t index, Page& page) const
    {
        if (qint64(index) == m_cached && &page != &m_cachedPage) {
            page = m_cachedPage;
            return;
        }
        const qint64 from = m_offsets[index];
        const qint64 to = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_end;
        QByteArray bytes;
        if (m_file) {
            m_file->seek(from);
            bytes = m_file->read(to - from);
            m_file->seek(m_end);
        } else {
            bytes = QByteArray::fromRawData(m_buffer.constData() + from, qsizetype(to - from));
        }
        const char* p = bytes.constData();
        const char* const stop = p + bytes.size();
        auto get = [&p, stop](void* out, size_t n) {
            if (p + n > stop)
                throw spoolError(QStringLiteral("página dañada en el archivo temporal"));
            std::memcpy(out, p, n);
            p += n;
        };
        auto count = [&]() -> size_t {
            size_t v = 0;
            for (int shift = 0;; shift += 7) {
                quint8 b = 0;
                get(&b, 1);
                v |= size_t(b & 0x7F) << shift;
                if (!(b & 0x80) || shift > 56)
                    return v;
            }
        };
        const size_t n = count();
        if (&page == &m_cachedPage)
            m_cached = -1;
        // The elements of the page read before are made over in place: their texts keep
        // their room, and a page of a listing reads back without an allocation a text.
        if (page.elements.size() > n)
            page.elements.erase(page.elements.begin() + qsizetype(n), page.elements.end());
        page.elements.reserve(n);
        const size_t reused = page.elements.size();
        const QString total = QString::number(m_offsets.size());
        for (size_t i = 0; i < n; ++i) {
            const size_t style = count();
            if (style >= m_styles.size())
                throw spoolError(QStringLiteral("página dañada en el archivo temporal"));
            // The element is made from its style, its text's room kept.
            QString text;
            if (i < reused) {
                PageElement& old = page.elements[i];
                text = std::move(old.text);
                old = m_styles[style];
            } else {
                page.elements.push_back(m_styles[style]);
            }
            PageElement& e = page.elements[i];
            float box[4];
            get(box, sizeof box);
            e.rect = QRectF(box[0], box[1], box[2], box[3]);
            const size_t code = count();
            const size_t len = code / 2;
            if (len) {
                // The mark begins with U+0001: a narrow text without that byte has none.
                bool mark = true;
                if (p + (code & 1 ? len : len * sizeof(QChar)) > stop)
                    throw spoolError(QStringLiteral("página dañada en el archivo temporal"));
                text.resize(qsizetype(len));
                QChar* to = text.data();
                if (code & 1) {
                    for (size_t k = 0; k < len; ++k)
                        to[k] = QChar(uchar(p[k]));
                    mark = std::memchr(p, 0x01, len) != nullptr;
                    p += len;
                } else {
                    get(to, len * sizeof(QChar));
                }
                if (mark && text.contains(kTotalPagesMark))
                    text.replace(kTotalPagesMark, total);
                e.text = std::move(text);
            }
        }
    }

    qint64 bytesInMemory() const { return m_buffer.capacity(); }

private:
    // Spools of more than this many bytes move to a temporary file.
    static constexpr qsizetype kMemoryLimit = 4 << 20;

    static ReportError spoolError(const QString& why)
    {
        return ReportError(QStringLiteral("No se puede guardar el informe en el archivo temporal: %1").arg(why));
    }

    void putCount(size_t v)
    {
        do {
            const quint8 b = quint8(v & 0x7F) | (v > 0x7F ? 0x80 : 0);
            m_scratch.push_back(char(b));
            v >>= 7;
        } while (v);
    }

    static bool sameStyle(const PageElement& a, const PageElement& b)
    {
        return a.kind == b.kind && a.align == b.align && a.font.size == b.font.size
            && a.lineBox == b.lineBox && a.lineWidth == b.lineWidth && a.font.bold == b.font.bold
            && a.font.italic == b.font.italic && a.wrap == b.wrap && a.color.rgba() == b.color.rgba()
            && a.fill.isValid() == b.fill.isValid() && (!a.fill.isValid() || a.fill.rgba() == b.fill.rgba())
            && (a.image.isNull() ? 0 : a.image.cacheKey()) == (b.image.isNull() ? 0 : b.image.cacheKey())
            && a.font.family == b.font.family;
    }

    int styleOf(const PageElement& e)
    {
        // The elements of a band come in the same order on every line: the style that came
        // after the last one before, the next one made, or the same again, is most often the
        // next one.
        const int follows = m_lastStyle >= 0 ? m_follows[size_t(m_lastStyle)] : -1;
        for (const int hint : {follows, m_lastStyle + 1, m_lastStyle})
            if (hint >= 0 && size_t(hint) < m_styles.size() && sameStyle(e, m_styles[size_t(hint)]))
                return m_lastStyle = hint;
        const int found = findStyle(e);
        if (m_lastStyle >= 0)
            m_follows[size_t(m_lastStyle)] = found;
        return m_lastStyle = found;
    }

    int findStyle(const PageElement& e)
    {
        // The style's fields as raw bytes, then the font family's characters.
        struct Raw {
            int kind, align;
            double size, lineBox, lineWidth;
            QRgb color, fill;
            bool bold, italic, wrap, hasFill;
            qint64 image;
        } raw;
        std::memset(&raw, 0, sizeof raw);  // padding included: the bytes are the key
        raw.kind = int(e.kind);
        raw.align = int(e.align);
        raw.size = e.font.size;
        raw.lineBox = e.lineBox;
        raw.lineWidth = e.lineWidth;
        raw.color = e.color.rgba();
        raw.fill = e.fill.isValid() ? e.fill.rgba() : 0;
        raw.bold = e.font.bold;
        raw.italic = e.font.italic;
        raw.wrap = e.wrap;
        raw.hasFill = e.fill.isValid();
        raw.image = e.image.isNull() ? 0 : e.image.cacheKey();
        m_key.resize(0);
        m_key.append(reinterpret_cast<const char*>(&raw), sizeof raw);
        m_key.append(reinterpret_cast<const char*>(e.font.family.constData()),
                     qsizetype(e.font.family.size() * sizeof(QChar)));
        const QByteArray& key = m_key;
        const auto it = m_styleIndex.constFind(key);
        if (it != m_styleIndex.constEnd())
            return it.value();
        PageElement style = e;
        style.rect = QRectF();
        style.text.clear();
        m_styles.push_back(std::move(style));
        m_follows.push_back(-1);
        const int id = int(m_styles.size() - 1);
        m_styleIndex.insert(key, id);
        return id;
    }

    void spill()
    {
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open())
            throw spoolError(file->errorString());
        if (file->write(m_buffer) != m_buffer.size())
            throw spoolError(file->errorString());
        m_file = std::move(file);
        m_buffer = QByteArray();
    }

    std::vector<PageElement> m_styles;
    std::vector<int> m_follows;  // by style: the style found after it when the hints missed
    QHash<QByteArray, int> m_styleIndex;
    int m_lastStyle = -1;
    std::vector<qint64> m_offsets;
    qint64 m_end = 0;
    QByteArray m_buffer;
    std::string m_scratch;  // the page being written
    QByteArray m_key;
    std::unique_ptr<QTemporaryFile> m_file;
    mutable qint64 m_cached = -1;
    mutable Page m_cachedPage;
};

PageList::PageList() : m(std::make_shared<PageSpool>()) {}

size_t PageList::size() const { return m->count(); }

Page PageList::operator[](size_t index) const { return m->read(index); }

void PageList::read(size_t index, Page& page) const { m->decode(index, page); }

void PageList::push_back(const Page& page) { m->append(page); }

qint64 PageList::bytesInMemory() const { return m->bytesInMemory(); }

QString Document::plainText() const
{
    QString out;
    for (const Page& p : pages) {
        for (const auto& e : p.elements)
            if (e.kind == PageElement::Kind::Text && !e.text.isEmpty())
                out += e.text + u'\n';
        out += u'\f';
    }
    return out;
}

}  // namespace report
