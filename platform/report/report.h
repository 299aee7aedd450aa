#pragma once
// A run-time report: page layout, bands and printables, prepared into a page store (page_store.h).
// Coordinates: Left/Top/Width/Height of bands and printables are report pixels (96 per inch, the screen's
// pixels at zoom 100); the `Size` views read and write the same values in millimetres.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/db/db_types.h"
#include "platform/ui/graphics/graphics.h"

class TDataSet;
class TField;
class TQuickRep;
class TQRBand;
class TQRPrinter;

constexpr double ReportPixelsPerMM = 96.0 / 25.4;

enum TPrinterOrientation { poPortrait, poLandscape };
enum TQRBandType { rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbColumnHeader };
enum TQRSysDataType { qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailNo, qrsDetailCount };

// Character sets of a font that matter to the reports: the symbol set picks the symbol glyphs.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int SYMBOL_CHARSET = 2;

// A font with its character set, as report items carry it.
struct TQRFont {
    TFont Font;
    int Charset = ANSI_CHARSET;
    bool operator==(const TQRFont&) const = default;
};

struct TQRFrame {
    bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
    TColor Color = clBlack;
    int Width = 1;  // report pixels
};

// Millimetre view of an element's pixel position and size.
template <class Owner>
class TQRSize {
public:
    explicit TQRSize(Owner* o) : o_(o) {}
    double Left() const { return o_->Left / ReportPixelsPerMM; }
    double Top() const { return o_->Top / ReportPixelsPerMM; }
    double Width() const { return o_->Width() / ReportPixelsPerMM; }
    double Height() const { return o_->Height / ReportPixelsPerMM; }
    void SetLeft(double mm) { o_->Left = mm * ReportPixelsPerMM; }
    void SetTop(double mm) { o_->Top = mm * ReportPixelsPerMM; }
    void SetWidth(double mm) { o_->SetWidth(mm * ReportPixelsPerMM); }
    void SetHeight(double mm) { o_->Height = mm * ReportPixelsPerMM; }

private:
    Owner* o_;
};

// Something printed on a band. Its font is the band's unless ParentFont is cleared (SetFont does that).
class TQRPrintable : public TComponent {
public:
    explicit TQRPrintable(TQRBand* band);
    TQRBand* Band() const { return band_; }
    double Left = 0, Top = 0, Height = 17;
    double Width() const { return width_; }
    void SetWidth(double w) { width_ = w; }
    TQRSize<TQRPrintable> Size{this};
    TAlignment Alignment = taLeftJustify;
    bool AutoSize = true;
    bool AutoStretch = false;
    // A text wider than the printable is drawn cut with "…" (when it does not stretch); the page keeps
    // the whole text for the exports.
    bool CutWithEllipsis = false;
    bool ParentFont = true;
    TQRFont Font;
    void SetFont(const TQRFont& f) { Font = f; ParentFont = false; }
    // The font it prints with.
    TQRFont EffectiveFont() const;
    // The text it prints for the current record and page.
    virtual std::string PrintText(int PageNumber) = 0;

private:
    TQRBand* band_;
    double width_ = 65;
};

class TQRLabel : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    std::string Caption;
    std::string PrintText(int) override { return Caption; }
};

// The text of a dataset field in the current record. The dataset is watched: when it is freed first the
// printable forgets it and prints nothing.
class TQRDBText : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    ~TQRDBText() override;
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* d);
    std::string DataField;
    std::string PrintText(int) override;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TDataSet* dataSet_ = nullptr;
    TField* field_ = nullptr;  // looked up once per preparation
    friend class TQuickRep;
};

class TQRSysData : public TQRPrintable {
public:
    using TQRPrintable::TQRPrintable;
    TQRSysDataType Data = qrsPageNumber;
    std::string Text;
    std::string PrintText(int PageNumber) override;
};

class TQRBand : public TComponent {
public:
    explicit TQRBand(TQuickRep* report);
    TQuickRep* Report() const { return report_; }
    TQRBandType BandType = rbDetail;
    double Left = 0;
    double Top = 0;
    double Height = 40;
    // As wide as the report's printable page width.
    double Width() const;
    void SetWidth(double) {}
    TQRSize<TQRBand> Size{this};
    TQRFrame Frame;
    bool ParentFont = true;
    TQRFont Font;
    void SetFont(const TQRFont& f) { Font = f; ParentFont = false; }
    TQRFont EffectiveFont() const;
    // Printables in creation order.
    std::vector<TQRPrintable*> Printables() const;

private:
    TQuickRep* report_;
};

struct TQRPage_Layout {
    double Width = 210, Length = 297;                                       // paper, mm, portrait
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;  // mm
    TPrinterOrientation Orientation = poPortrait;
};

// Where and how a report goes to a printer (also a PDF file when OutputFileName is set).
struct TQRPrinterSettings {
    std::string PrinterName;      // empty: the default printer
    std::string OutputFileName;   // not empty: print into this PDF file
    int FirstPage = 0, LastPage = 0;  // 0: all pages
    int Copies = 1;
    bool Duplex = false;
};

class TQuickRep : public TComponent {
public:
    explicit TQuickRep(TComponent* owner = nullptr);
    ~TQuickRep() override;

    TQRPage_Layout Page;
    TQRPrinterSettings PrinterSettings;
    TQRFont Font;
    std::string ReportTitle;
    TDataSet* DataSet() const { return dataSet_; }
    // The dataset is watched: when it is freed first, the report forgets it.
    void SetDataSet(TDataSet* d);

    // Page size in report pixels, with the orientation applied.
    double PageWidth() const;
    double PageHeight() const;
    // The printable width between the side margins, in report pixels.
    double PrintableWidth() const;

    std::vector<TQRBand*> Bands() const;
    TQRBand* BandOfType(TQRBandType t) const;

    // The page store that preparation fills; the preview, printing and exports read it.
    TQRPrinter* QRPrinter() const { return printer_.get(); }
    // Generates every page into the page store. The store's OnPageAvailable is called after each page;
    // a Cancel of the store stops generation after the page being made. The dataset's controls are
    // disabled meanwhile and its position restored to the first record.
    void Prepare();
    // Prepares (when no pages are stored) and prints through QPrinter with PrinterSettings. Raises EPrinter
    // when the job cannot start, so that a print that went nowhere never passes for a printed one.
    void Print();
    // Print for the previews' print buttons: a job that cannot start is the user's situation (no printer,
    // a folder that is gone), told in a plain message. Whether it printed.
    bool PrintOrTell();
    // Prepares the pages and shows them in the engine's own preview window, modally; the pages are
    // dropped when it closes.
    void Preview();

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TDataSet* dataSet_ = nullptr;
    std::unique_ptr<TQRPrinter> printer_;
};
