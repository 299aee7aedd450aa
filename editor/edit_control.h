#pragma once
// TzvEditControl: the editor as an on-screen control. It is a TzvCustomEdit (text, caret, selection,
// commands, undo) painted on a fixed character grid inside a QAbstractScrollArea, with a gutter, a
// self-drawn blinking caret, scroll bars, keyboard, mouse, clipboard and drag-and-drop.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/custom_edit.h"
#include "editor/edit_options.h"
#include "editor/text_drawer.h"

enum TCaretType { ctVerticalLine, ctHorizontalLine, ctHalfBlock, ctBlock };
enum TzvBorderStyle { bsNone, bsSingle };

class TzvEditControl : public QAbstractScrollArea, public TzvCustomEdit {
public:
    explicit TzvEditControl(QWidget* parent = nullptr);
    ~TzvEditControl() override;

    // ---- appearance ----
    // The font by the class library's name and size; a proportional font is replaced by the fixed-pitch
    // font of the same size and style, since the text sits on a fixed cell grid.
    void SetEditorFont(const std::string& name, int size, unsigned style = 0);
    void SetEditorFont(const QFont& font);
    const QFont& EditorFont() const { return font_; }
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TzvGutter& Gutter() { return gutter_; }
    TzvSelectedColor& SelectedColor() { return selectedColor_; }
    TzvBookMarkOpt& BookMarkOptions() { return bookMarkOptions_; }
    int RightEdge() const { return rightEdge_; }
    void SetRightEdge(int value);
    TColor RightEdgeColor() const { return rightEdgeColor_; }
    void SetRightEdgeColor(TColor value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    int ExtraLineSpacing() const { return extraLineSpacing_; }
    void SetExtraLineSpacing(int value);
    TCaretType InsertCaret() const { return insertCaret_; }
    void SetInsertCaret(TCaretType value);
    TCaretType OverwriteCaret() const { return overwriteCaret_; }
    void SetOverwriteCaret(TCaretType value);
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }
    void SetScrollBars(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical);
    // bsSingle (the default): a sunken edge around the control; bsNone: none, the text reaching the edge.
    TzvBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TzvBorderStyle value);

    // ---- geometry ----
    int CharCellWidth() const { return charCellWidth_; }
    int LineHeight() const { return lineHeight_; }
    int GutterPixelWidth() const { return gutterPixelWidth_; }
    int TextOriginX() const { return gutterPixelWidth_ + 2 - leftCellPixels(); }
    // Pixel of a text position in the viewport (tabs and multi-byte characters mapped to cells).
    QPoint TextPosToPixel(TzvTextPos pos) const;
    // The text position of the nearest cell boundary to a viewport pixel.
    TzvTextPos PixelToTextPos(int x, int y) const;
    void MoveCaretToPixel(int x, int y);

    // Paints the part `clip` of the viewport: gutter, text and caret (what a paint event does).
    void PaintTo(QPainter& painter, const QRect& clip);

    // ---- events ----
    // Before key translation; a handler may change or clear (0) the key.
    std::function<void(TzvEditControl&, std::uint16_t& key, TShiftState shift)> OnKeyDown;
    // Before a typed character (UTF-8) reaches the text; a handler may change or clear it.
    std::function<void(TzvEditControl&, std::string& character)> OnKeyPress;
    std::function<void(TzvEditControl&, QPainter&)> OnPaint;
    std::function<void(TzvEditControl&, int x, int y, int line, TMark* mark)> OnGutterClick;
    std::function<void(TzvEditControl&, int x, int y, const std::vector<std::string>& files)> OnDropFiles;
    // (line, special, foreground, background): special colours for a whole line.
    std::function<void(TzvEditControl&, int line, bool& special, TColor& foreground, TColor& background)>
        OnSpecialLineColors;

    // ---- repaint requests ----
    void InvalidateGutterLines(int first, int last) override;
    void InvalidateTextLines(int first, int last) override;

    void GutterClicked(int x, int y);
    bool CaretVisibleNow() const { return caretOn_; }

protected:
    // View hooks of the model.
    void SyncScrollBars() override;
    void PlaceCaret() override;
    void ScrollViewLines(int lines) override;
    void LinesChangedInView() override;
    void HighlighterChanged() override;

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TzvEditPainter;
    int leftCellPixels() const { return (FirstVisibleColumn() - 1) * charCellWidth_; }
    void MeasureCharCell();
    void RecalcWindowMetrics();
    void GutterChanged();
    void AutoScrollStep();
    void StartDrag();
    QRect CaretRect() const;
    void RestartBlink();
    TCaretType CurrentCaretType() const { return InsertMode() ? insertCaret_ : overwriteCaret_; }
    void ShowScrollHint();

    // One cell of a row as painting works it out: its character (kWideTail marks a wide character's
    // second cell) and its look.
    struct Cell {
        char32_t ch;
        QRgb fg;
        QRgb bg;
        int style;
    };
    // What the cells of every row were worked out from; a change of any of it changes every row.
    struct LooksBasis {
        std::uint64_t textChanges = 0;  // the lines' change count
        std::uint64_t looksChanges = 0;  // looksChanges_
        int tabWidth = 0;
        int baseStyle = 0;  // of the editor's font, where no attribute says otherwise
        bool showSelection = false;
        TzvTextPos selectionFirst;
        TzvTextPos selectionLast;
        TSelectionMode selectionMode = smNormal;
        friend bool operator==(const LooksBasis&, const LooksBasis&) = default;
    };
    // What one row's cells were worked out from besides the basis.
    struct RowKey {
        int line = 0;  // 0: nothing kept
        TzvRange range = 0;  // the highlighter's range at the line's start
        bool special = false;
        QRgb fg = 0;
        QRgb bg = 0;
        QRgb selectionFg = 0;
        QRgb selectionBg = 0;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    // The cells of a row from firstCell on, as the last paint of the row worked them out. A repaint
    // while nothing changed (the caret's blink, an exposed window) draws from them: working them out
    // walks the line from its start to the last visible cell, all of a long line when it is scrolled
    // to its end.
    struct RowLooks {
        LooksBasis basis;
        RowKey key;
        int firstCell = 1;
        std::vector<Cell> cells;
    };
    // Works out the cells firstCell..lastCell of a line into `cells`.
    void WorkOutRow(std::vector<Cell>& cells, int line, const RowKey& key, const LooksBasis& basis, int firstCell,
                    int lastCell);

    QFont font_;
    TColor fontColor_ = clWindowText;
    TColor color_ = clWindow;
    std::unique_ptr<TheTextDrawer> drawer_;
    TzvGutter gutter_;
    TzvSelectedColor selectedColor_;
    TzvBookMarkOpt bookMarkOptions_;
    int rightEdge_ = 80;
    TColor rightEdgeColor_ = 12632256;
    bool hideSelection_ = false;
    int extraLineSpacing_ = 0;
    TCaretType insertCaret_ = ctVerticalLine;
    TCaretType overwriteCaret_ = ctBlock;
    bool wantTabs_ = false;
    TzvBorderStyle borderStyle_ = bsSingle;
    int charCellWidth_ = 8;
    int lineHeight_ = 16;
    int gutterPixelWidth_ = 30;
    int wheelRemainder_ = 0;
    bool syncingScrollBars_ = false;
    // Moves on whenever the highlighter or one of its attributes changes.
    std::uint64_t looksChanges_ = 0;
    // Kept rows, a line's in slot line % size; there are more slots than rows in the window, so every
    // visible line keeps its own.
    std::vector<RowLooks> rowLooks_;

    // Caret blinking and mouse state.
    QBasicTimer blinkTimer_;
    QBasicTimer autoScrollTimer_;
    bool caretOn_ = false;
    bool leftButtonDown_ = false;  // from this control's own mouse events
    QPoint pressPoint_;
    QPoint lastMouse_;
    TzvTextPos dragFirst_;
    TzvTextPos dragLast_;
};
