#pragma once
// The report viewer: one document shown page by page, with page navigation, zoom, printing
// (with the printer dialog) and export to a PDF file.

#include "platform/report/PageModel.h"

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QToolBar;

namespace report {

class ReportViewer : public QWidget {
    Q_OBJECT

public:
    explicit ReportViewer(QWidget* parent = nullptr);

    void setDocument(Document doc);
    const Document& document() const { return m_doc; }
    bool hasDocument() const { return !m_doc.pages.empty(); }

    int currentPage() const { return m_page; }  // 0-based
    int pageCount() const { return int(m_doc.pages.size()); }
    void showPage(int index);
    void firstPage() { showPage(0); }
    void previousPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(pageCount() - 1); }

    // Zoom in percent of the paper size; 0 fits the page width, -1 the whole page.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }

    // Without dialogs, for callers that already know where the output goes.
    void exportPdf(const QString& path);   // throws ReportError
    void printTo(QPrinter& printer);        // throws ReportError

signals:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void render();
    void updateControls();
    void askPrint();
    void askExport();

    Document m_doc;
    int m_page = 0;
    int m_zoom = 100;
    QToolBar* m_bar = nullptr;
    QAction* m_first = nullptr;
    QAction* m_prev = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QAction* m_print = nullptr;
    QAction* m_export = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_canvas = nullptr;
};

}  // namespace report
