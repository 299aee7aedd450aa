#pragma once
// The page store: prepared pages as lists of draw items (texts in their rectangles, lines), read by the
// preview, the printer and the export filters alike. Coordinates are report pixels (96 per inch) from
// the paper's top-left corner.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/report.h"

class QFont;
class QPageLayout;
class QPainter;
class QPrinter;

struct TQRTextItem {
    float X = 0, Y = 0, W = 0, H = 0;  // the printable's rectangle
    std::uint16_t Font = 0;            // index into the store's font table
    TAlignment Alignment = taLeftJustify;
    bool Wrap = false;                 // wrapped into W over the lines that H holds
    bool Cut = false;                  // drawn cut to W with "…" when wider; the item keeps the whole text
    // A wrapped text taller than the room left on a page goes on over the next: each page's piece draws
    // LineCount of its lines (0: the rest) from FirstLine on. Every piece keeps the whole text; the pieces
    // after the first are Continued, and the exports pass over them.
    std::uint32_t FirstLine = 0, LineCount = 0;
    bool Continued = false;
    std::string Text;
};

struct TQRLineItem {
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    float Width = 1;
    TColor Color = clBlack;
};

struct TQRPage {
    double Width = 0, Height = 0;  // report pixels
    std::vector<TQRTextItem> Texts;
    std::vector<TQRLineItem> Lines;
    // Bytes the page holds (items and their texts).
    std::size_t MemoryUsed() const;
};

enum TQRPrinterStatus { mpReady, mpBusy, mpFinished };

class TQRPrinter {
public:
    TQRPrinterStatus Status() const { return status_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // 1-based; nullptr outside 1..PageCount.
    const TQRPage* Page(int Number) const;
    // The font of a text item; a default font for an index the table lacks.
    const TQRFont& Font(int Index) const;
    std::uint16_t FontIndex(const TQRFont& f);
    std::string Title;

    // Called with the number of pages available so far, after each page and once more when finished.
    std::function<void(int PageCount)> OnPageAvailable;

    // Generation protocol (the report drives it).
    void BeginDoc();
    TQRPage& NewPage(double Width, double Height);
    void EndPage();
    void EndDoc();
    // Asks a running generation to stop after its current page.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    // Drops every page (the preview does this when it closes).
    void Clear();

    // Draws page Number onto a painter whose device has `DevicePixelsPerReportPixel` device pixels per
    // report pixel at the origin (Left, Top) of the device; `LogicalDpiY` is the device's, for font sizes.
    void RenderPage(QPainter& Painter, int Number, double DevicePixelsPerReportPixel, double LogicalDpiY,
                    double Left = 0, double Top = 0) const;
    // Prints pages From..To (0: the whole range) onto the printer, one sheet per page. False when the
    // printer cannot start a job.
    bool PrintTo(QPrinter& Printer, int From = 0, int To = 0) const;
    // Prints pages From..To into a PDF file, one page of Layout's size per page; its text reads back as
    // the pages' texts, characters beyond U+FFFF (emoji) too. The file is written as the exports write
    // theirs: into a temporary file in its folder, every write checked, and put in place of an older file
    // of the name only when all of it is on the disk. Raises EFCreateError when the file cannot be made,
    // EWriteError when it cannot be written (a full disk), both naming the file; an older file then
    // stays as it was.
    void PrintToPdf(const std::string& FileName, const QPageLayout& Layout, int From = 0, int To = 0) const;

private:
    void MapPrintedText(std::string& Pdf, int From, int To) const;
    std::vector<TQRPage> pages_;
    std::vector<TQRFont> fonts_;
    TQRPrinterStatus status_ = mpReady;
    bool cancelled_ = false;
};

// The Qt font of a report font on a device that shows `Scale` device pixels for a report pixel and has the
// vertical resolution DpiY (Scale 1 and DpiY 96: report pixels). Characters the font lacks come from
// fallback fonts (Han, kana and Hangul; emoji), and no two letters are drawn as one ligature glyph: a
// PDF's text then reads back as the value that was printed ("fi", not the one glyph "ﬁ").
QFont DeviceFont(const TQRFont& Font, double Scale, double DpiY);
// The lines of a text wrapped into Width report pixels in a font, as preparation measures them and the
// pages draw them: broken after spaces, and inside a word longer than a line; one line when it fits. The
// glyphs' advances come from the fonts of the GUI application; without one, every text is one line.
std::vector<std::string> WrapText(const TQRFont& Font, const std::string& Text, double Width);
// How many lines WrapText makes of the text, without making them.
std::size_t WrappedLineCount(const TQRFont& Font, const std::string& Text, double Width);
// The height of a line of the font in report pixels (0 without a GUI application).
double LineHeight(const TQRFont& Font);
// The width of a text in the font in report pixels (0 without a GUI application).
double TextWidth(const TQRFont& Font, const std::string& Text);
// The text as a rectangle of Width report pixels shows it: whole when it fits, else its first characters
// and "…"; whole without a GUI application.
std::string CutText(const TQRFont& Font, const std::string& Text, double Width);

// Applies report printer settings to a QPrinter (PDF output when a file is named).
void ApplyPrinterSettings(QPrinter& Printer, const TQRPrinterSettings& Settings, const TQRPage_Layout& Page);
