/*
 * Draws one page of a bound page store at a zoom percentage inside a scroll area, and puts that
 * control in a dialog with zoom, page and print buttons. Changes of store, page or zoom go through
 * setters that keep the value, recompute the scroll ranges and then ask for a repaint. Painting
 * reads the page, the zoom and the scroll bars afresh, so the scroll offset lives in the bars
 * alone. The dialog keeps no page number of its own: its page buttons ask the control to move and
 * then rewrite the label from it.
 */
#include "platform/report/report_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "platform/ui/application.h"

namespace {
constexpr int PageGap = 10;  // pixels of the grey desk around the page
}

TQRPreview::TQRPreview(QWidget* parent) : QAbstractScrollArea(parent)
{
    // paintEvent fills the whole viewport itself, so a background fill by Qt would be painted over
    // at once.
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(10);
    verticalScrollBar()->setSingleStep(10);
}

TQRPreview::~TQRPreview() = default;

void TQRPreview::SetQRPrinter(TQRPrinter* p)
{
    printer_ = p;
    // Set directly, because SetPageNumber refuses page 1 when it is already current or the store
    // has no pages yet, and would then skip the updates below.
    page_ = 1;
    UpdateScrollBars();
    viewport()->update();
}

void TQRPreview::SetPageNumber(int n)
{
    // Refusing here lets the page buttons pass page_ - 1 or page_ + 1 without checking for either
    // end.
    if (!printer_ || n < 1 || n > printer_->PageCount() || n == page_)
        return;
    page_ = n;
    UpdateScrollBars();
    viewport()->update();
}

void TQRPreview::SetZoom(int z)
{
    if (z < 2 || z > 2000)
        return;
    zoom_ = z;
    UpdateScrollBars();
    viewport()->update();
}

double TQRPreview::PageWidthPx() const
{
    const TQRPage* p = printer_ ? printer_->Page(page_) : nullptr;
    // Without a store or such a page, an A4 sheet at 96 pixels per inch stands in (210 * 96 / 25.4
    // is about 794), so the zoom divisions have a non-zero width.
    return p ? p->Width : 210 * 96 / 25.4;
}

double TQRPreview::PageHeightPx() const
{
    const TQRPage* p = printer_ ? printer_->Page(page_) : nullptr;
    return p ? p->Height : 297 * 96 / 25.4;
}

void TQRPreview::ZoomToFit()
{
    const QSize v = viewport()->size();
    const double zw = (v.width() - 2 * PageGap) * 100.0 / PageWidthPx();
    const double zh = (v.height() - 2 * PageGap) * 100.0 / PageHeightPx();
    // The tighter side decides: an 800 x 600 viewport and an A4 page give 98.3 and 51.7, so the
    // zoom is 51. Truncation keeps the page inside its gaps, and the floor of 2 keeps a tiny
    // viewport from giving a value SetZoom would ignore.
    SetZoom(std::max(2, int(std::min(zw, zh))));
}

void TQRPreview::ZoomToWidth()
{
    // Room for the vertical bar is set aside in advance, since a page at full width is often
    // taller than the view and needs it.
    const int w = viewport()->width() - 2 * PageGap - verticalScrollBar()->sizeHint().width();
    SetZoom(std::max(2, int(w * 100.0 / PageWidthPx())));
}

int TQRPreview::HorzPosition() const { return horizontalScrollBar()->value(); }
int TQRPreview::VertPosition() const { return verticalScrollBar()->value(); }
void TQRPreview::SetHorzPosition(int v) { horizontalScrollBar()->setValue(v); }
void TQRPreview::SetVertPosition(int v) { verticalScrollBar()->setValue(v); }

void TQRPreview::PageAvailable(int PageCount)
{
    if (OnPageAvailable)
        OnPageAvailable(PageCount);
    // The current page may have come into being only now, and its real size then replaces the A4
    // one in the ranges.
    UpdateScrollBars();
    viewport()->update();
}

void TQRPreview::UpdateScrollBars()
{
    const double s = zoom_ / 100.0;
    const int w = int(PageWidthPx() * s) + 2 * PageGap, h = int(PageHeightPx() * s) + 2 * PageGap;
    const QSize v = viewport()->size();
    // The range is what the page and its two gaps exceed the view by: a page 1000 pixels wide
    // takes 1020, so an 800 pixel view scrolls from 0 to 220.
    horizontalScrollBar()->setRange(0, std::max(0, w - v.width()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setRange(0, std::max(0, h - v.height()));
    verticalScrollBar()->setPageStep(v.height());
}

void TQRPreview::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void TQRPreview::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(128, 128, 128));
    const double s = zoom_ / 100.0;
    const double pw = PageWidthPx() * s, ph = PageHeightPx() * s;
    double left = PageGap - HorzPosition();
    // A page that fits with its gaps is centred instead; its horizontal range is 0 then, so no
    // scroll offset is lost.
    if (pw + 2 * PageGap < viewport()->width())
        left = (viewport()->width() - pw) / 2;
    const double top = PageGap - VertPosition();
    // The shadow goes first, 3 pixels down and right, so that the sheet covers all of it but two
    // edges.
    p.fillRect(QRectF(left + 3, top + 3, pw, ph), QColor(64, 64, 64));
    p.fillRect(QRectF(left, top, pw, ph), Qt::white);
    if (printer_)
        printer_->RenderPage(p, page_, s, viewport()->logicalDpiY(), left, top);
}

// ---------------------------------------------------------------------------------------------------------
TQRStandardPreview::TQRStandardPreview(TQuickRep& Report, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(Report.ReportTitle.empty() ? "Report preview" : Report.ReportTitle.c_str()));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(2, 2, 2, 2);
    auto button = [&](const char* text, auto action) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setAutoRaise(true);
        // The button's checked flag is dropped, and Guarded keeps an exception from the action out
        // of Qt's event loop.
        connect(b, &QToolButton::clicked, this, Guarded([action](bool) { action(); }));
        bar->addWidget(b);
        return b;
    };
    Preview = new TQRPreview(this);
    TQRPrinter* store = Report.QRPrinter();
    ZoomFit = button("Whole page", [this] { Preview->ZoomToFit(); });
    Zoom100 = button("100%", [this] { Preview->SetZoom(100); });
    ZoomWidth = button("Page width", [this] { Preview->ZoomToWidth(); });
    FirstPage = button("|<", [this] { ShowPage(1); });
    PriorPage = button("<", [this] { ShowPage(Preview->PageNumber() - 1); });
    NextPage = button(">", [this] { ShowPage(Preview->PageNumber() + 1); });
    // The count is read at the click, so pages added after the dialog was built can be reached.
    LastPage = button(">|", [this, store] { ShowPage(store->PageCount()); });
    PageLabel = new QLabel(this);
    bar->addWidget(PageLabel);
    bar->addStretch(1);
    // Report is captured by reference and must outlive the dialog.
    Print = button("Print", [&Report] { Report.PrintOrTell(); });
    Close = button("Close", [this] { accept(); });
    layout->addLayout(bar);
    layout->addWidget(Preview, 1);
    Preview->SetQRPrinter(store);
    // SetQRPrinter has already chosen page 1, so this call serves to fill in the label.
    ShowPage(1);
}

void TQRStandardPreview::ShowPage(int Number)
{
    Preview->SetPageNumber(Number);
    const int count = Preview->QRPrinter() ? Preview->QRPrinter()->PageCount() : 0;
    // The number is read back from the control, so a refused page leaves the old one on the label.
    PageLabel->setText(QStringLiteral("Page %1 of %2").arg(Preview->PageNumber()).arg(count));
}
