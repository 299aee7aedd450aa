#pragma once
// The preview control: one page of a page store at a zoom percentage, in a scroll area; and the engine's
// own preview window around it.
#include <functional>

#include <QAbstractScrollArea>
#include <QDialog>

class QLabel;
class QToolButton;
class TQRPrinter;
class TQuickRep;

class TQRPreview : public QAbstractScrollArea {
public:
    explicit TQRPreview(QWidget* parent = nullptr);
    ~TQRPreview() override;

    // The page store shown (not owned); binding shows page 1, nullptr unbinds.
    TQRPrinter* QRPrinter() const { return printer_; }
    void SetQRPrinter(TQRPrinter* p);
    // 1-based; values outside 1..PageCount are ignored.
    int PageNumber() const { return page_; }
    void SetPageNumber(int n);
    // Percent; values below 2 or above 2000 are ignored.
    int Zoom() const { return zoom_; }
    void SetZoom(int z);
    void ZoomToFit();
    void ZoomToWidth();
    int HorzPosition() const;
    int VertPosition() const;
    void SetHorzPosition(int v);
    void SetVertPosition(int v);

    // Raised with the number of pages available whenever the store reports progress.
    std::function<void(int PageCount)> OnPageAvailable;
    // Called by the store's progress (the control forwards it to OnPageAvailable and repaints).
    void PageAvailable(int PageCount);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    void UpdateScrollBars();
    double PageWidthPx() const;
    double PageHeightPx() const;
    TQRPrinter* printer_ = nullptr;
    int page_ = 1;
    int zoom_ = 100;
};

// The engine's own preview window over a prepared report: zoom and page buttons, printing with the
// report's printer settings, closing. TQuickRep::Preview shows it modally.
class TQRStandardPreview : public QDialog {
public:
    explicit TQRStandardPreview(TQuickRep& Report, QWidget* parent = nullptr);
    TQRPreview* Preview;
    QToolButton *ZoomFit, *Zoom100, *ZoomWidth, *FirstPage, *PriorPage, *NextPage, *LastPage, *Print, *Close;
    QLabel* PageLabel;  // "Page n of m"

private:
    void ShowPage(int Number);
};
