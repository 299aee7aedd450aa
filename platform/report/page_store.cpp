#include "platform/report/page_store.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "platform/ui/qt_text.h"

std::size_t TQRPage::MemoryUsed() const
{
    std::size_t n = sizeof(TQRPage) + Texts.capacity() * sizeof(TQRTextItem) + Lines.capacity() * sizeof(TQRLineItem);
    for (const TQRTextItem& t : Texts)
        if (t.Text.capacity() > 15)  // beyond the short-string buffer
            n += t.Text.capacity() + 1;
    return n;
}

const TQRPage* TQRPrinter::Page(int Number) const
{
    if (Number < 1 || Number > PageCount())
        return nullptr;
    return &pages_[static_cast<std::size_t>(Number - 1)];
}

const TQRFont& TQRPrinter::Font(int Index) const
{
    static const TQRFont fallback;
    return Index >= 0 && Index < static_cast<int>(fonts_.size()) ? fonts_[static_cast<std::size_t>(Index)] : fallback;
}

std::uint16_t TQRPrinter::FontIndex(const TQRFont& f)
{
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f)
            return static_cast<std::uint16_t>(i);
    fonts_.push_back(f);
    return static_cast<std::uint16_t>(fonts_.size() - 1);
}

void TQRPrinter::BeginDoc()
{
    cancelled_ = false;
    status_ = mpBusy;
}

TQRPage& TQRPrinter::NewPage(double Width, double Height)
{
    TQRPage& p = pages_.emplace_back();
    p.Width = Width;
    p.Height = Height;
    return p;
}

void TQRPrinter::EndPage()
{
    if (OnPageAvailable)
        OnPageAvailable(PageCount());
}

void TQRPrinter::EndDoc()
{
    status_ = mpFinished;
    if (OnPageAvailable)
        OnPageAvailable(PageCount());
}

void TQRPrinter::Clear()
{
    pages_.clear();
    pages_.shrink_to_fit();
    fonts_.clear();
    status_ = mpReady;
}

namespace {

QFont DeviceFont(const TQRFont& f, double scale, double dpiY)
{
    QFont q = f.Font.ToQFont();
    // a point of the report is 96/72 report pixels; the device shows `scale` pixels for each
    q.setPointSizeF(std::max(1.0, f.Font.Size * scale * 96.0 / dpiY));
    return q;
}

}  // namespace

void TQRPrinter::RenderPage(QPainter& P, int Number, double s, double dpiY, double Left, double Top) const
{
    const TQRPage* page = Page(Number);
    if (!page)
        return;
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TQRLineItem& l : page->Lines) {
        QPen pen(ColorToQColor(l.Color));
        pen.setWidthF(std::max(1.0, l.Width * s));
        P.setPen(pen);
        P.drawLine(QPointF(Left + l.X1 * s, Top + l.Y1 * s), QPointF(Left + l.X2 * s, Top + l.Y2 * s));
    }
    int fontIndex = -1;
    for (const TQRTextItem& t : page->Texts) {
        if (t.Font != fontIndex) {
            fontIndex = t.Font;
            const TQRFont& f = Font(fontIndex);
            P.setFont(DeviceFont(f, s, dpiY));
            P.setPen(ColorToQColor(f.Font.Color));
        }
        const QRectF r(Left + t.X * s, Top + t.Y * s, t.W * s, t.H * s);
        const int h = t.Alignment == taRightJustify ? Qt::AlignRight : t.Alignment == taCenter ? Qt::AlignHCenter
                                                                                              : Qt::AlignLeft;
        P.drawText(r, h | Qt::AlignTop | Qt::TextSingleLine, QStr(t.Text));
    }
    P.restore();
}

void TQRPrinter::PrintTo(QPrinter& Printer, int From, int To) const
{
    if (PageCount() == 0)
        return;
    if (From < 1) From = 1;
    if (To < 1 || To > PageCount()) To = PageCount();
    QPainter painter;
    if (!painter.begin(&Printer))
        return;
    // the paper's origin: the printer's page rectangle starts at the printable area
    const QRectF paper = Printer.paperRect(QPrinter::DevicePixel);
    const QRectF area = Printer.pageRect(QPrinter::DevicePixel);
    const double s = Printer.resolution() / 96.0;
    for (int n = From; n <= To; ++n) {
        if (n > From)
            Printer.newPage();
        RenderPage(painter, n, s, Printer.logicalDpiY(), paper.left() - area.left(), paper.top() - area.top());
    }
    painter.end();
}

void ApplyPrinterSettings(QPrinter& Printer, const TQRPrinterSettings& S, const TQRPage_Layout& Page)
{
    if (!S.OutputFileName.empty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QStr(S.OutputFileName));
    } else if (!S.PrinterName.empty()) {
        Printer.setPrinterName(QStr(S.PrinterName));
    }
    Printer.setPageSize(QPageSize(QSizeF(Page.Width, Page.Length), QPageSize::Millimeter));
    Printer.setPageOrientation(Page.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    Printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    Printer.setFullPage(true);
    Printer.setCopyCount(std::max(1, S.Copies));
    if (S.Duplex)
        Printer.setDuplex(QPrinter::DuplexAuto);
    Printer.setDocName(QStringLiteral("report"));
}
