#pragma once
// The syntax memo control: a custom-drawn editor for program text in a fixed-pitch font, coloured token by
// token, with a gutter of bookmarks, a right-margin line, two scroll bars and a caret of its own that
// blinks on a timer. The text model, editing and undo live in TDCSyntaxMemoCore.
#include <QImage>
#include <QWidget>

#include <vector>

#include "extlib/syntax_memo/syntax_memo_core.h"

class QPainter;
class QScrollBar;
class QTimer;

class TDCCustomSyntaxMemo : public QWidget, public TDCSyntaxMemoCore {
public:
    explicit TDCCustomSyntaxMemo(QWidget* Owner = nullptr, TDCSyntaxDataClass SyntaxDataClass = nullptr);
    ~TDCCustomSyntaxMemo() override;

    // Painting slots; they draw on the painter of the paint under way.
    virtual void PaintLine(int Row, bool SkipGutter);
    virtual void DrawToken(int Col, int Row, int Kind, const std::string& Text);
    virtual void PaintText(int Col, int Row, TColor Foreground, TColor Background, const std::string& Text);
    virtual void PaintGutter(int Row);
    virtual void GetRowColors(int Row, TColor& Background, TColor& Foreground) {}

    // Paints the rows (and the caret) that meet Clip onto another painter, as a paint of the control would.
    void PaintTo(QPainter& Painter, const QRect& Clip);

    TFont Font;               // "Courier New" 10; FontChanged after a change
    void FontChanged();
    // The caret: drawn by the control while it has the focus, its blink phase toggled by a timer.
    bool CaretVisible() const { return caretOn_ && focused_; }
    QRect CaretRect() const;
    void BlinkCaret();
    // The rectangle of the text rows (the client area less the scroll bars).
    QRect TextRect() const;
    // The gutter images (breakpoints, arrow, ellipse, bookmarks 0..9).
    const std::vector<QImage>& GutterImages() const { return gutterImages_; }

protected:
    void paintEvent(QPaintEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;
    bool event(QEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void keyReleaseEvent(QKeyEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void mouseDoubleClickEvent(QMouseEvent* E) override;
    void wheelEvent(QWheelEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;

    void InvalidateRows(int First, int Last) override;
    void InvalidateGutter() override;
    void ScrollRows(int Delta) override;
    void ScrollBarsChanged() override;
    void CaretMoved() override;
    void SetAutoScroll(bool On) override;
    std::string ClipboardText() const override;
    void SetClipboardText(const std::string& S) override;

private:
    void UpdateMetrics();
    void PlaceScrollBars();
    void UpdateCursor(const QPoint& P);
    const QFont& StyleFont(TFontStyles Style);

    QScrollBar* vbar_;
    QScrollBar* hbar_;
    QTimer* blinkTimer_;
    QTimer* autoScrollTimer_;
    QPainter* painter_ = nullptr;
    TFontStyles paintStyle_ = 0;  // the style of the font on painter_
    QFont fonts_[16];
    bool fontMade_[16] = {};
    int ascent_ = 0;
    bool caretOn_ = true, focused_ = false;
    QRect caretRect_;
    bool syncingBars_ = false;
    std::vector<QImage> gutterImages_;
};

// The published face of the control.
class TDCSyntaxMemo : public TDCCustomSyntaxMemo {
public:
    using TDCCustomSyntaxMemo::TDCCustomSyntaxMemo;
};
