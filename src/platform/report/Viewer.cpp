/*
 * Shows a report one page at a time: render() turns the current page into a picture at a
 * resolution worked out from the zoom and puts it in a label inside a scroll area. Buttons and
 * keys both move through showPage(), which keeps the index within the document. The document and
 * the page index are the shared state, and updateControls() has to run after either changes, or
 * the buttons and the page label go stale. Printing and export draw from the document again, so
 * the zoom on screen has no effect on them.
 */
#include "platform/report/Viewer.h"

#include "platform/report/DataSource.h"
#include "platform/report/Render.h"
#include "platform/vb/MsgBox.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("BarraVisor"));
    auto act = [this](const QString& name, const QString& text, QStyle::StandardPixmap icon) {
        QAction* a = m_bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(name);
        a->setToolTip(text);
        return a;
    };
    m_first = act(QStringLiteral("Primera"), QStringLiteral("Primera página"), QStyle::SP_MediaSkipBackward);
    m_prev = act(QStringLiteral("Anterior"), QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("Pagina"));
    m_pageLabel->setMinimumWidth(110);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_bar->addWidget(m_pageLabel);
    m_next = act(QStringLiteral("Siguiente"), QStringLiteral("Página siguiente"), QStyle::SP_MediaSeekForward);
    m_last = act(QStringLiteral("Ultima"), QStringLiteral("Última página"), QStyle::SP_MediaSkipForward);
    m_bar->addSeparator();
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("Zoom"));
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    // The item data is what setZoom() receives: 0 and -1 are not percentages but the two fitting
    // modes that render() tests for.
    m_zoomBox->addItem(QStringLiteral("Ancho de página"), 0);
    m_zoomBox->addItem(QStringLiteral("Página completa"), -1);
    // Index 2 is 100 %, which matches the initial m_zoom.
    m_zoomBox->setCurrentIndex(2);
    m_bar->addWidget(m_zoomBox);
    m_bar->addSeparator();
    m_print = act(QStringLiteral("Imprimir"), QStringLiteral("Imprimir"), QStyle::SP_DialogOkButton);
    m_export = act(QStringLiteral("Exportar"), QStringLiteral("Exportar a PDF"), QStyle::SP_DialogSaveButton);
    lay->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("CRViewer"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_canvas = new QLabel;
    m_canvas->setObjectName(QStringLiteral("PaginaInforme"));
    // The label is created without a parent because the scroll area takes ownership of it here.
    m_scroll->setWidget(m_canvas);
    // The scroll area would use Page Up and Page Down for scrolling if it had the focus; the
    // viewer takes it instead so that keyPressEvent() gets them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(m_scroll, 1);

    connect(m_first, &QAction::triggered, this, &ReportViewer::firstPage);
    connect(m_prev, &QAction::triggered, this, &ReportViewer::previousPage);
    connect(m_next, &QAction::triggered, this, &ReportViewer::nextPage);
    connect(m_last, &QAction::triggered, this, &ReportViewer::lastPage);
    connect(m_print, &QAction::triggered, this, &ReportViewer::askPrint);
    connect(m_export, &QAction::triggered, this, &ReportViewer::askExport);
    // activated comes only from a choice by the user, so the setCurrentIndex() in setZoom() does
    // not call back into it.
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int i) { setZoom(m_zoomBox->itemData(i).toInt()); });
    updateControls();
}

// Starts at the first page and keeps the zoom. pageChanged is not emitted here, only by
// showPage().
void ReportViewer::setDocument(Document doc)
{
    m_doc = std::move(doc);
    m_page = 0;
    render();
    updateControls();
}

void ReportViewer::showPage(int index)
{
    // Must come before the clamp, whose upper bound would be -1 with no pages.
    if (m_doc.pages.empty())
        return;
    // With 5 pages, nextPage() on the last one asks for 5 and gets 4, which then counts as no
    // change.
    index = std::clamp(index, 0, pageCount() - 1);
    if (index == m_page && !m_canvas->pixmap().isNull())
        return;
    m_page = index;
    render();
    updateControls();
    m_scroll->verticalScrollBar()->setValue(0);
    emit pageChanged(m_page);
}

void ReportViewer::setZoom(int percent)
{
    // A percentage missing from the list, such as 110, is still applied; the box then keeps its
    // previous entry.
    m_zoom = percent;
    const int i = m_zoomBox->findData(percent);
    if (i >= 0)
        m_zoomBox->setCurrentIndex(i);
    render();
}

// The keys a reader expects: pages with Page Up/Down, the ends with Ctrl+Home/End, Ctrl+P.
void ReportViewer::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->key() == Qt::Key_PageUp)
        previousPage();
    else if (e->key() == Qt::Key_PageDown)
        nextPage();
    else if (ctrl && e->key() == Qt::Key_Home)
        firstPage();
    else if (ctrl && e->key() == Qt::Key_End)
        lastPage();
    else if (ctrl && e->key() == Qt::Key_P && hasDocument())
        askPrint();
    else {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void ReportViewer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only the fitting modes depend on the size of the window; a fixed percentage keeps its
    // picture.
    if (m_zoom <= 0)
        render();
}

void ReportViewer::render()
{
    if (m_doc.pages.empty()) {
        m_canvas->clear();
        m_canvas->resize(0, 0);
        return;
    }
    const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // At 96 dpi, 150 % gives 144 dpi. The fitting modes start from 100 % and keep it if the
    // viewport has no usable room yet.
    double dpi = screenDpi * (m_zoom > 0 ? m_zoom : 100) / 100.0;
    const QSize avail = m_scroll->viewport()->size() - QSize(20, 20);
    // With 840 pixels available, a page 210 mm wide gets about 101.6 dpi. The whole-page mode
    // takes the smaller of the width and height results so that both sides fit.
    if (m_zoom == 0 && avail.width() > 0)
        dpi = avail.width() / (m_doc.pageSize.width() / 25.4);
    else if (m_zoom < 0 && avail.height() > 0)
        dpi = std::min(avail.width() / (m_doc.pageSize.width() / 25.4),
                       avail.height() / (m_doc.pageSize.height() / 25.4));
    // The floor also covers a negative width in whole-page mode, where only the height was tested.
    dpi = std::max(dpi, 20.0);
    const QImage img = pageImage(m_doc, m_page, dpi);
    m_canvas->setPixmap(QPixmap::fromImage(img));
    // The scroll area does not size its widget by default, so the label must follow the picture
    // for the scroll bars to be right.
    m_canvas->resize(img.size());
}

void ReportViewer::updateControls()
{
    const bool any = !m_doc.pages.empty();
    m_first->setEnabled(any && m_page > 0);
    m_prev->setEnabled(any && m_page > 0);
    m_next->setEnabled(any && m_page < pageCount() - 1);
    m_last->setEnabled(any && m_page < pageCount() - 1);
    m_print->setEnabled(any);
    m_export->setEnabled(any);
    m_pageLabel->setText(any ? QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(pageCount())
                             : QString());
}

void ReportViewer::exportPdf(const QString& path) { writePdf(m_doc, path); }

void ReportViewer::printTo(QPrinter& printer) { printDocument(m_doc, printer); }

void ReportViewer::askPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    // printDocument() sends every page, so a range chosen in the dialog would be ignored.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // printTo() lets ReportError through to its callers; started from the button, the failure ends
    // here as a message.
    try {
        printTo(printer);
    } catch (const ReportError& e) {
        vb::MsgBox(e.message(), vb::vbCritical);
    }
}

void ReportViewer::askExport()
{
    const QString name = m_doc.title.isEmpty() ? QStringLiteral("Informe") : m_doc.title;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar a PDF"),
                                                      name + QStringLiteral(".pdf"),
                                                      QStringLiteral("Documentos PDF (*.pdf)"));
    // The path is empty when the user cancels the dialog.
    if (path.isEmpty())
        return;
    try {
        exportPdf(path);
    } catch (const ReportError& e) {
        vb::MsgBox(e.message(), vb::vbCritical);
    }
}

}  // namespace report
