#include "platform/report/page_store.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <unordered_map>

#include "platform/core/code_page.h"
#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/report/pdf_text_map.h"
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
// Where a report's characters come from when its font lacks them, before whatever else the system
// offers: outline fonts that a PDF embeds as text (a colour emoji font would be drawn as a picture, or
// not at all). NanumGothic holds every Hangul syllable; it comes before Droid Sans Fallback, which holds
// Han and kana but only three syllables, so that a Korean text is drawn in one face.
const char* const FallbackFamilies[] = {"DejaVu Sans", "NanumGothic", "Droid Sans Fallback", "Symbola"};
}  // namespace

QFont DeviceFont(const TQRFont& f, double scale, double dpiY)
{
    QFont q = f.Font.ToQFont();
    // a point of the report is 96/72 report pixels; the device shows `scale` pixels for each
    q.setPointSizeF(std::max(1.0, f.Font.Size * scale * 96.0 / dpiY));
    QStringList families{q.family()};
    for (const char* family : FallbackFamilies)
        if (!families.contains(QLatin1String(family)))
            families << QLatin1String(family);
    q.setFamilies(families);
    // A ligature is one glyph for several letters, and a PDF maps a glyph back to one character: "Žofie"
    // would read "Žoﬁe". Qt shapes no ligatures into a text with letter spacing (scripts that need their
    // joined forms keep them), and a 64th of a device pixel changes nothing the eye or a measure sees.
    q.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return q;
}

namespace {

// A font's glyph advances and line height in report pixels, kept for the life of the program: a
// report uses a handful of fonts, and its texts are measured record by record. Each character is measured
// when it is first met: a report's first page waits for no more than its own characters (a report shows a
// few dozen of them in each font).
class FontMeasure {
public:
    explicit FontMeasure(const TQRFont& f)
        : font_(DeviceFont(f, 1, 96)), device_(ReportDevice()), metrics_(font_, &device_), line_(metrics_.lineSpacing())
    {
        std::fill(std::begin(ascii_), std::end(ascii_), -1.0);
    }
    double Advance(char32_t c)
    {
        if (c < 128) {
            double& a = ascii_[c];
            if (a < 0)
                a = metrics_.horizontalAdvance(QChar(c));
            return a;
        }
        const auto at = other_.find(c);
        if (at != other_.end())
            return at->second;
        return other_[c] = metrics_.horizontalAdvance(QString::fromUcs4(&c, 1));
    }
    double Line() const { return line_; }

    // Asked for every text a report lays out: the application's kind is looked at once, and the font asked
    // for last is tried first.
    static FontMeasure* Of(const TQRFont& f)
    {
        static const QCoreApplication* seen = nullptr;
        static bool gui = false;
        if (const QCoreApplication* app = QCoreApplication::instance(); app != seen) {
            seen = app;
            gui = qobject_cast<const QGuiApplication*>(app) != nullptr;
        }
        if (!gui)
            return nullptr;  // no fonts to measure with
        static std::vector<std::pair<TQRFont, std::unique_ptr<FontMeasure>>> fonts;
        static std::size_t last = 0;
        if (last < fonts.size() && fonts[last].first == f)
            return fonts[last].second.get();
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].first == f)
                return fonts[last = i].second.get();
        fonts.emplace_back(f, std::make_unique<FontMeasure>(f));
        last = fonts.size() - 1;
        return fonts.back().second.get();
    }

private:
    // 96 dots per inch: report pixels
    static QImage ReportDevice()
    {
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(3780);
        device.setDotsPerMeterY(3780);
        return device;
    }

    QFont font_;
    QImage device_;
    QFontMetricsF metrics_;
    double line_;
    double ascii_[128];  // below zero: not measured yet
    std::unordered_map<char32_t, double> other_;
};

std::string TrimmedRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

}  // namespace

namespace {

// Walks the lines of a text wrapped into Width in the measure's font, handing each to Line as the byte
// range [start, end) that it shows, before any spaces at its end are dropped (only a line that ends where
// the text goes on has such spaces).
template <class OnLine>
void WalkLines(FontMeasure& m, const std::string& Text, double Width, OnLine&& Line)
{
    std::size_t start = 0, after = std::string::npos;  // the line's start; just after its last space
    double w = 0, afterW = 0;                           // the line's width; the width since `after`
    bool any = false;
    for (std::size_t i = 0; i < Text.size();) {
        std::size_t next = i;
        bool ok = true;
        const char32_t c = DecodeUtf8(Text, next, ok);
        const double a = m.Advance(c);
        if (w + a > Width && i > start) {
            any = true;
            if (after != std::string::npos && after > start) {
                Line(start, after);
                start = after;
                w = afterW;
            } else {  // a word longer than the line breaks where it overflows
                Line(start, i);
                start = i;
                w = 0;
            }
            after = std::string::npos;
            // the spaces where a line breaks belong to neither line
            while (start < Text.size() && Text[start] == ' ')
                ++start;
            if (start > i) {
                i = start;
                w = 0;
            }
            continue;  // the character again, on the new line
        }
        w += a;
        if (c == ' ') {
            after = next;
            afterW = 0;
        } else {
            afterW += a;
        }
        i = next;
    }
    if (start < Text.size() || !any)
        Line(start, Text.size());
}

}  // namespace

std::vector<std::string> WrapText(const TQRFont& Font, const std::string& Text, double Width)
{
    FontMeasure* m = FontMeasure::Of(Font);
    if (!m)
        return {Text};
    std::vector<std::string> lines;
    WalkLines(*m, Text, Width, [&](std::size_t start, std::size_t end) {
        std::string line = Text.substr(start, end - start);
        if (end < Text.size())
            line = TrimmedRight(std::move(line));
        lines.push_back(std::move(line));
    });
    return lines;
}

std::size_t WrappedLineCount(const TQRFont& Font, const std::string& Text, double Width)
{
    FontMeasure* m = FontMeasure::Of(Font);
    if (!m)
        return 1;
    std::size_t count = 0;
    WalkLines(*m, Text, Width, [&](std::size_t, std::size_t) { ++count; });
    return count;
}

double LineHeight(const TQRFont& Font)
{
    FontMeasure* m = FontMeasure::Of(Font);
    return m ? m->Line() : 0;
}

double TextWidth(const TQRFont& Font, const std::string& Text)
{
    FontMeasure* m = FontMeasure::Of(Font);
    if (!m)
        return 0;
    double w = 0;
    for (std::size_t i = 0; i < Text.size();) {
        bool ok = true;
        w += m->Advance(DecodeUtf8(Text, i, ok));
    }
    return w;
}

std::string CutText(const TQRFont& Font, const std::string& Text, double Width)
{
    static const std::string Ellipsis = "\xE2\x80\xA6";
    FontMeasure* m = FontMeasure::Of(Font);
    if (!m || TextWidth(Font, Text) <= Width)
        return Text;
    const double room = Width - m->Advance(U'\u2026');
    double w = 0;
    std::size_t end = 0;  // the characters that fit beside the ellipsis
    for (std::size_t i = 0; i < Text.size();) {
        bool ok = true;
        std::size_t next = i;
        w += m->Advance(DecodeUtf8(Text, next, ok));
        if (w > room)
            break;
        end = i = next;
    }
    // a mark that follows the last letter kept stays with it
    for (std::size_t i = end; i < Text.size();) {
        bool ok = true;
        std::size_t next = i;
        const char32_t c = DecodeUtf8(Text, next, ok);
        if (!ok || m->Advance(c) > 0)
            break;
        end = i = next;
    }
    std::string cut = TrimmedRight(Text.substr(0, end));
    return cut + Ellipsis;
}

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
        const int h = t.Alignment == taRightJustify ? Qt::AlignRight : t.Alignment == taCenter ? Qt::AlignHCenter
                                                                                              : Qt::AlignLeft;
        if (t.Wrap) {
            // line by line as preparation measured them; a line the device's hinting makes a little wider
            // than the report's may reach into the gap after the column
            const TQRFont& f = Font(fontIndex);
            const double lh = LineHeight(f);
            const std::vector<std::string> lines = WrapText(f, t.Text, t.W);
            const std::size_t end = t.LineCount ? std::min<std::size_t>(lines.size(), t.FirstLine + t.LineCount) : lines.size();
            for (std::size_t i = t.FirstLine; i < end; ++i) {
                const QRectF r(Left + t.X * s, Top + (t.Y + (i - t.FirstLine) * lh) * s, t.W * s, lh * s);
                P.drawText(r, h | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, QStr(lines[i]));
            }
            continue;
        }
        const QRectF r(Left + t.X * s, Top + t.Y * s, t.W * s, t.H * s);
        if (t.Cut)  // measured as preparation measures; the device's hinting may want a hair more room
            P.drawText(r, h | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, QStr(CutText(Font(fontIndex), t.Text, t.W)));
        else
            P.drawText(r, h | Qt::AlignTop | Qt::TextSingleLine, QStr(t.Text));
    }
    P.restore();
}

bool TQRPrinter::PrintTo(QPrinter& Printer, int From, int To) const
{
    if (PageCount() == 0)
        return true;
    if (From < 1) From = 1;
    if (To < 1 || To > PageCount()) To = PageCount();
    QPainter painter;
    if (!painter.begin(&Printer))
        return false;
    // the paper's origin: the printer's page rectangle starts at the printable area
    const QRectF paper = Printer.paperRect(QPrinter::DevicePixel);
    const QRectF area = Printer.pageRect(QPrinter::DevicePixel);
    const double s = Printer.resolution() / 96.0;
    for (int n = From; n <= To; ++n) {
        if (n > From)
            Printer.newPage();
        RenderPage(painter, n, s, Printer.logicalDpiY(), paper.left() - area.left(), paper.top() - area.top());
    }
    return painter.end();
}

void TQRPrinter::PrintToPdf(const std::string& FileName, const QPageLayout& Layout, int From, int To) const
{
    if (PageCount() == 0)
        return;
    if (From < 1) From = 1;
    if (To < 1 || To > PageCount()) To = PageCount();
    // the folder and the name are tried before any page is drawn
    TReplaceFileStream file(FileName);
    // Qt's PDF writer checks none of its writes: it writes into memory, and the file gets the bytes
    // through a stream that checks every one
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setPageLayout(Layout);
        writer.setTitle(QStringLiteral("report"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EWriteError(CannotWriteText(FileName, EIO));
        const double s = writer.resolution() / 96.0;
        for (int n = From; n <= To; ++n) {
            if (n > From)
                writer.newPage();
            RenderPage(painter, n, s, writer.logicalDpiY());
        }
        if (!painter.end())
            throw EWriteError(CannotWriteText(FileName, EIO));
    }
    std::string pdf(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
    MapPrintedText(pdf, From, To);
    file.WriteBuffer(pdf.data(), static_cast<int64_t>(pdf.size()));
    file.Commit();
}

void TQRPrinter::MapPrintedText(std::string& Pdf, int From, int To) const
{
    std::set<char32_t> chars;
    std::set<int> fonts;
    for (int n = From; n <= To; ++n)
        for (const TQRTextItem& t : Page(n)->Texts) {
            fonts.insert(t.Font);
            for (std::size_t i = 0; i < t.Text.size();) {
                bool ok = true;
                const char32_t c = DecodeUtf8(t.Text, i, ok);
                if (ok)
                    chars.insert(c);
            }
        }
    QStringList families;
    for (int f : fonts)
        for (const QString& family : DeviceFont(Font(f), 1, 96).families())
            if (!families.contains(family))
                families << family;
    MapGlyphsToPrintedText(Pdf, std::vector<char32_t>(chars.begin(), chars.end()), families);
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
