#pragma once
// The laid-out report: pages of positioned elements in millimetres. The viewer, the printer
// and the PDF writer all draw this one model (Render.h).
//
// A long listing runs to many thousands of pages, so a document does not keep its pages as
// objects: each finished page is written compactly into a spool (in memory while small, in a
// temporary file beyond that) and read back when it is drawn, one page at a time. Memory stays
// at a few pages whatever the length of the listing.

#include "platform/report/Definition.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <iterator>
#include <memory>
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

// Stands in a text for the number of pages of the document ("Página n de N"); a page read
// back from its document has it replaced by the final count.
extern const QString kTotalPagesMark;

class PageSpool;

// The pages of a document, appended once each and read back by value. Copies of a list share
// its pages.
class PageList {
public:
    PageList();

    size_t size() const;
    bool empty() const { return size() == 0; }
    Page operator[](size_t index) const;
    Page front() const { return (*this)[0]; }
    Page back() const { return (*this)[size() - 1]; }
    void push_back(const Page& page);
    // The page into `page` (its room reused), for drawing the pages one after another.
    void read(size_t index, Page& page) const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Page;
        using difference_type = std::ptrdiff_t;
        using pointer = const Page*;
        using reference = Page;
        const_iterator(const PageList* list, size_t i) : m_list(list), m_i(i) {}
        Page operator*() const { return (*m_list)[m_i]; }
        const_iterator& operator++() { ++m_i; return *this; }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const PageList* m_list;
        size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Bytes the pages take in memory (the spool's buffer before it moves to its file), for
    // the tests of long listings.
    qint64 bytesInMemory() const;

private:
    std::shared_ptr<PageSpool> m;
};

struct Document {
    QString title;
    QSizeF pageSize{210, 297};  // mm
    PageList pages;
    int recordCount = 0;

    // Every text of the document, page after page, for searches and tests.
    QString plainText() const;
};

}  // namespace report
