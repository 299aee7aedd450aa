/*
 * Joins the editor's text model to a Qt scroll area. Key, mouse, wheel, input method and drag
 * events become caret moves, selections and editor commands, while the model's hooks come back as
 * viewport updates and scroll bar values. Everything is laid out on a grid of cells:
 * MeasureCharCell finds the cell size, RecalcWindowMetrics then derives the gutter width and
 * visible counts, and TextPosToPixel and PixelToTextPos convert between the two worlds, so
 * measuring has to come first. The mouse handlers share stateFlags_, leftButtonDown_ and
 * lastMouse_, which carry a press on to a click, a selection, a drag or automatic scrolling.
 */
#include "editor/edit_control.h"

#include "platform/ui/modal_loop.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolTip>
#include <QUrl>

#include "editor/text_columns.h"
#include "platform/ui/cursors.h"
#include "platform/ui/graphics/fonts.h"
#include "platform/ui/keys.h"

namespace {

// The system clipboard with the editor's private block as a MIME type of its own beside plain text.
class TzvQtClipboard : public TzvClipboard {
public:
    bool HasText() const override
    {
        // Qt may return no data object at all, so each reader checks the pointer first.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText();
    }
    bool HasBlock() const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat(EditorBlockMimeType);
    }
    std::string Text() const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return {};
        // Building the string from pointer and size keeps zero bytes inside the text.
        const QByteArray bytes = data->text().toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    std::optional<std::string> Block() const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // An absent block is nullopt, which a caller can tell from a block that is present but
        // empty.
        if (!data || !data->hasFormat(EditorBlockMimeType))
            return std::nullopt;
        const QByteArray bytes = data->data(EditorBlockMimeType);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // Text and block go into one QMimeData, because each setMimeData call replaces the whole
    // clipboard. The clipboard takes ownership of the object. Qt reports no result, so the answer
    // is always true.
    bool SetContents(const std::string& text, const std::optional<std::string>& block) override
    {
        auto* data = new QMimeData;
        data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (block)
            data->setData(EditorBlockMimeType, QByteArray(block->data(), static_cast<qsizetype>(block->size())));
        QGuiApplication::clipboard()->setMimeData(data);
        return true;
    }
};

// Marks a drag that started in an editor, so a drop can tell its own text from foreign data.
constexpr const char* kDragSourceMime = "application/x-zvedit-drag-source";

// Time between two switches of the caret, so one full blink takes 1060 ms.
constexpr int kBlinkMs = 530;
constexpr int kAutoScrollPauseMs = 100;

} // namespace

// The drawer has to exist before MeasureCharCell, which asks it for the cell, and the cell has to
// be known before RecalcWindowMetrics divides by it. HighlighterChanged tolerates calls made
// before the drawer is there.
TzvEditControl::TzvEditControl(QWidget* parent) : QAbstractScrollArea(parent)
{
    // One static object serves all controls, so the pointer handed over stays valid after this
    // control is gone.
    static TzvQtClipboard qtClipboard;
    SetEditorClipboard(&qtClipboard);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves without a button pressed set the cursor: the gutter's over the gutter, the arrow over a
    // selection that can be dragged.
    viewport()->setMouseTracking(true);
    // Qt no longer fills the background before painting, so painting has to cover every pixel of
    // the updated area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    resize(200, 150);
    gutter_.OnChange = [this] { GutterChanged(); };
    selectedColor_.OnChange = [this] { viewport()->update(); };
    // Bookmark settings are passed on to the model, which consults them when it places a mark:
    // without an image list, PlaceBookmark marks its bookmarks as using the internal images.
    bookMarkOptions_.OnChange = [this] {
        SetBookmarkKeysEnabled(bookMarkOptions_.EnableKeys());
        SetHasBookmarkImages(bookMarkOptions_.BookmarkImages() != nullptr);
        InvalidateGutterLines(-1, -1);
    };
    QObject::connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int) { ShowScrollHint(); });
    QObject::connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [] { QToolTip::hideText(); });
    font_ = MakeFont("Courier New", 10);
    drawer_ = std::make_unique<TheTextDrawer>(1, font_);
    MeasureCharCell();
    RecalcWindowMetrics();
}

TzvEditControl::~TzvEditControl()
{
    // Detached while this class's members still exist, since HighlighterChanged uses the drawer
    // and the viewport.
    SetHighLighter(nullptr);
}

// ---- appearance ----

void TzvEditControl::SetEditorFont(const std::string& name, int size, unsigned style)
{
    SetEditorFont(MakeFont(name, size, style));
}

// Accepts any font but keeps a fixed-pitch one. The drawer gets the font before the cell is
// measured, and the window metrics follow from the new cell.
void TzvEditControl::SetEditorFont(const QFont& font)
{
    QFont chosen = font;
    if (!IsFixedPitch(font)) {
        // A proportional font would break the cell grid: the fixed-pitch font of its size and style.
        chosen = MakeFont("Courier New", 0, (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0));
        // A QFont is sized either in pixels or in points, and the unused measure reads -1, so the
        // size is copied in the unit the font was given.
        if (font.pixelSize() > 0)
            chosen.setPixelSize(font.pixelSize());
        else
            chosen.setPointSizeF(font.pointSizeF());
    }
    // Kerning would shift characters off their cells.
    chosen.setKerning(false);
    font_ = chosen;
    drawer_->SetBaseFont(font_);
    MeasureCharCell();
    RecalcWindowMetrics();
    viewport()->update();
}

void TzvEditControl::SetFontColor(TColor color)
{
    fontColor_ = color;
    viewport()->update();
}

void TzvEditControl::SetColor(TColor color)
{
    color_ = color;
    viewport()->update();
}

void TzvEditControl::SetRightEdge(int value)
{
    if (value != rightEdge_) {
        rightEdge_ = value;
        viewport()->update();
    }
}

void TzvEditControl::SetRightEdgeColor(TColor value)
{
    if (value != rightEdgeColor_) {
        rightEdgeColor_ = value;
        viewport()->update();
    }
}

void TzvEditControl::SetHideSelection(bool value)
{
    if (value != hideSelection_) {
        hideSelection_ = value;
        viewport()->update();
    }
}

// The spacing becomes part of the line height, so the number of visible lines changes with it.
void TzvEditControl::SetExtraLineSpacing(int value)
{
    extraLineSpacing_ = value;
    MeasureCharCell();
    RecalcWindowMetrics();
    viewport()->update();
}

// Restarting the blink shows the new shape at once instead of at the next timer tick.
void TzvEditControl::SetInsertCaret(TCaretType value)
{
    insertCaret_ = value;
    RestartBlink();
}

void TzvEditControl::SetOverwriteCaret(TCaretType value)
{
    overwriteCaret_ = value;
    RestartBlink();
}

void TzvEditControl::SetScrollBars(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical)
{
    setHorizontalScrollBarPolicy(horizontal);
    setVerticalScrollBarPolicy(vertical);
    // Showing or hiding a bar changes the viewport's size, and with it the visible counts.
    RecalcWindowMetrics();
}

void TzvEditControl::SetBorderStyle(TzvBorderStyle value)
{
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    setFrameStyle(value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    RecalcWindowMetrics();
}

// The metric style is italic when any attribute is italic and bold when any is bold, so that every
// style fits the cell.
void TzvEditControl::MeasureCharCell()
{
    int italic = font_.italic() ? 2 : 0;
    int bold = font_.bold() ? 1 : 0;
    if (TzvCustomHighLighter* syn = HighLighter()) {
        // With a highlighter the font's own style no longer counts; only the attributes decide.
        italic = bold = 0;
        for (int i = 0; i < syn->AttributeCount(); ++i) {
            italic |= syn->AttributeAt(i)->Style() & fsItalic;
            bold |= syn->AttributeAt(i)->Style() & fsBold;
        }
    }
    // Height is taken with the italic style and width with the bold one. The drawer's metric style
    // is switched in between, so each reading must stay right after its own call.
    drawer_->SetMetricStyle(italic);
    lineHeight_ = drawer_->CellHeight() + extraLineSpacing_;
    drawer_->SetMetricStyle(bold);
    charCellWidth_ = drawer_->CellWidth();
}

// The order matters: the digit count decides the gutter width, the width decides how many columns
// remain, and the scroll bars need both visible counts.
void TzvEditControl::RecalcWindowMetrics()
{
    gutter_.FitDigitCount(LineCount());
    gutterPixelWidth_ = std::max(0, gutter_.PixelWidth(charCellWidth_));
    const QSize area = viewport()->size();
    // At least one line and one column are reported, even for a tiny window. A viewport 600 wide
    // with a gutter of 40 and cells of 8 gives (600 - 40 - 2) / 8 = 69 columns.
    SetVisibleCounts(std::max(1, area.height() / std::max(1, lineHeight_)),
                     std::max(1, (area.width() - gutterPixelWidth_ - 2) / std::max(1, charCellWidth_)));
    SyncScrollBars();
}

void TzvEditControl::GutterChanged()
{
    const int width = std::max(0, gutter_.PixelWidth(charCellWidth_));
    // With the width unchanged the text stays where it is, and repainting the gutter is enough.
    // Otherwise the text shifts and everything is computed and painted again.
    if (width == gutterPixelWidth_) {
        InvalidateGutterLines(-1, -1);
        return;
    }
    RecalcWindowMetrics();
    viewport()->update();
}

// ---- geometry ----

QPoint TzvEditControl::TextPosToPixel(TzvTextPos pos) const
{
    // Tabs and wide characters take more than one cell, so the text column is turned into a cell
    // column first.
    const int cell = CellColumnOf(pos.line, pos.column);
    return QPoint((cell - 1) * charCellWidth_ + TextOriginX(), (pos.line - FirstVisibleLine()) * lineHeight_ + 1);
}

TzvTextPos TzvEditControl::PixelToTextPos(int x, int y) const
{
    // The distance from the start of the text in cells, with the scrolled-off part added. For
    // cells of 8, a gutter of 40 and no scrolling, x = 61 gives 2.375 and cell 3, while x = 63
    // gives 2.625 and cell 4.
    const double f = static_cast<double>(leftCellPixels() + x - gutterPixelWidth_ - 2) / charCellWidth_;
    const int cell = std::max(static_cast<int>(f < 0 ? f - 0.5 : f + 0.5) + 1, 1);  // the nearest cell boundary
    const int line = FirstVisibleLine() + (y < 0 ? (y - lineHeight_ + 1) / lineHeight_ : y / lineHeight_);
    // Only the text lookup uses the clamped line. The returned line may lie outside the text,
    // which GutterClicked relies on to ignore clicks below the last line.
    const int clampedLine = std::clamp(line, 1, std::max(LineCount(), 1));
    int column = TextColumnOf(clampedLine, cell);
    const int landed = CellColumnOf(clampedLine, column);
    if (landed != cell) {
        // The boundary lies inside a wide character or a tab: the side of it nearer to the pixel.
        const std::string_view text = LineText(clampedLine);
        // Whichever edge TextColumnOf chose, left and right become the two edges of the character
        // that was hit.
        const int left = landed > cell ? column - CharLengthBefore(text, column) : column;
        const int right = landed > cell ? column : column + CharLengthAt(text, column);
        // Compared in cells counted from 1, hence f + 1. For a tab from cell 3 to cell 9 the
        // middle is 6: a pixel at 5.5 goes to the left edge, one at 6.2 to the right.
        const double middle = (CellColumnOf(clampedLine, left) + CellColumnOf(clampedLine, right)) / 2.0;
        column = f + 1 >= middle ? right : left;
    }
    return {column, line};
}

void TzvEditControl::MoveCaretToPixel(int x, int y)
{
    verticalMoveShift_ = 0;
    MoveCaretTo(PixelToTextPos(x, y));
}

// ---- model hooks ----

void TzvEditControl::InvalidateGutterLines(int first, int last)
{
    if (!isVisible())
        return;
    // The pair -1, -1 stands for the whole gutter.
    if (first == -1 && last == -1) {
        viewport()->update(QRect(0, 0, gutterPixelWidth_, viewport()->height()));
        return;
    }
    // Callers may pass the ends reversed: RescanAroundLines pairs the changed line with the bottom
    // of the view, which is the smaller number when the change lies further down.
    if (first > last)
        std::swap(first, last);
    first = std::max(first, FirstVisibleLine());
    // Reaches one line past the full ones, so a partly visible line at the bottom is repainted
    // too.
    last = std::min(last, FirstVisibleLine() + VisibleLineCount());
    if (last < first)
        return;
    viewport()->update(QRect(0, (first - FirstVisibleLine()) * lineHeight_, gutterPixelWidth_,
                             (last - first + 1) * lineHeight_));
}

void TzvEditControl::InvalidateTextLines(int first, int last)
{
    if (!isVisible())
        return;
    const int width = viewport()->width();
    if (first == -1 && last == -1) {
        viewport()->update(QRect(gutterPixelWidth_, 0, width - gutterPixelWidth_, viewport()->height()));
        return;
    }
    // The same ordering and clipping as for the gutter, applied to the area right of it.
    if (first > last)
        std::swap(first, last);
    first = std::max(first, FirstVisibleLine());
    last = std::min(last, FirstVisibleLine() + VisibleLineCount());
    if (last < first)
        return;
    viewport()->update(QRect(gutterPixelWidth_, (first - FirstVisibleLine()) * lineHeight_,
                             width - gutterPixelWidth_, (last - first + 1) * lineHeight_));
}

void TzvEditControl::SyncScrollBars()
{
    // setValue leads back into scrollContentsBy. The flag keeps these values, which come from the
    // model, from being written into it again halfway through.
    syncingScrollBars_ = true;
    const int columns = std::max({MaxColumn(), CellColumnOf(CaretLine(), CaretColumn()), FirstVisibleColumn()});
    // The range is set before the value, because a bar clamps its value to the range it has. With
    // 120 columns and 80 visible, it runs from 0 to 40.
    horizontalScrollBar()->setRange(0, std::max(0, columns - VisibleColumnCount()));
    horizontalScrollBar()->setPageStep(VisibleColumnCount());
    horizontalScrollBar()->setValue(FirstVisibleColumn() - 1);
    // The last value is LineCount() - 1, which lets the last line scroll up to the top. Bars count
    // from 0, the model from 1.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - 1));
    verticalScrollBar()->setPageStep(VisibleLineCount());
    verticalScrollBar()->setValue(FirstVisibleLine() - 1);
    syncingScrollBars_ = false;
}

void TzvEditControl::scrollContentsBy(int, int)
{
    if (syncingScrollBars_)
        return;
    // Qt's pixel offsets are ignored and both positions are read from the bars. The paint lock
    // brackets the two setters, so the view is not repainted between them.
    BeginPaintLock();
    SetFirstVisibleLine(verticalScrollBar()->value() + 1);
    SetFirstVisibleColumn(horizontalScrollBar()->value() + 1);
    EndPaintLock();
    viewport()->update();
}

// While the vertical thumb is dragged: "Top Line: %d" near the top right of the text area.
void TzvEditControl::ShowScrollHint()
{
    if (!(Options() & zveoShowScrollHint))
        return;
    // While the thumb is held, sliderPosition follows it even if the bar's value has not changed
    // yet.
    const QString text = QStringLiteral("Top Line: %1").arg(verticalScrollBar()->sliderPosition() + 1);
    const QPoint at = viewport()->mapToGlobal(QPoint(viewport()->width() - 4 - 200, 10));
    QToolTip::showText(at, text, this);
}

void TzvEditControl::ScrollViewLines(int)
{
    viewport()->update();
}

void TzvEditControl::HighlighterChanged()
{
    // Counted before the early return, so a change during construction is counted as well.
    ++looksChanges_;
    if (!drawer_)
        return;  // still being constructed
    MeasureCharCell();
    RecalcWindowMetrics();
    viewport()->update();
}

void TzvEditControl::LinesChangedInView()
{
    // Reached through HandleLinesChanged. A fixed gutter width, or one without numbers, does not
    // depend on the line count.
    if (gutter_.ShowLineNumbers() && gutter_.AutoSize())
        gutter_.FitDigitCount(LineCount());
}

QRect TzvEditControl::CaretRect() const
{
    const TzvTextPos caret = CaretPos();
    const QPoint p = TextPosToPixel(caret);
    const int h = lineHeight_;
    // A block caret covers the whole character under it, both cells of a wide one.
    const int w = charCellWidth_ * CharCells(CharCodeAt(LineText(caret.line), caret.column));
    switch (CurrentCaretType()) {
    case ctVerticalLine: return QRect(p.x() - 1, p.y() - 1, 2, h - 2);
    case ctHorizontalLine: return QRect(p.x(), p.y() - 1 + h - 2, w, 2);
    case ctHalfBlock: return QRect(p.x(), p.y() - 1 + (h - 2) / 2, w, (h - 2) / 2);
    case ctBlock: return QRect(p.x(), p.y() - 1, w, h - 2);
    }
    return {};
}

// The caret becomes visible at once and stays so for a full interval, which keeps it in sight
// while it is moved. Without focus, or with zveoNoCaret, it stays hidden.
void TzvEditControl::RestartBlink()
{
    caretOn_ = hasFocus() && !(Options() & zveoNoCaret);
    if (hasFocus())
        blinkTimer_.start(kBlinkMs, this);
    viewport()->update();
}

void TzvEditControl::PlaceCaret()
{
    RestartBlink();
    // Tells the input method that the caret moved, so it asks inputMethodQuery for the new
    // rectangle.
    updateMicroFocus();
}

// ---- events ----

bool TzvEditControl::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The Tab key types into the text only when the editor wants it and Ctrl is not held.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && wantTabs_ &&
            !(key->modifiers() & Qt::ControlModifier)) {
            // QWidget would use Tab to move the focus before keyPressEvent ever saw it, so the key
            // is delivered by hand.
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys bound to editor commands belong to the editor, not to window shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const TKeyStrokeInfo info = TranslateKeyEvent(*key);
        if (info.key && Keystrokes().IndexOfStroke(info.key, info.shift) >= 0) {
            // Accepting the override makes Qt send the key here as a normal press instead of
            // triggering the shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TzvEditControl::viewportEvent(QEvent* event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

void TzvEditControl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    RecalcWindowMetrics();
    SetFirstVisibleColumn(FirstVisibleColumn());
}

// A key passes through three stages: OnKeyDown, then the table of editor commands, then the
// character it types. A command found in the table ends the handling, so that key types nothing.
void TzvEditControl::keyPressEvent(QKeyEvent* event)
{
    TKeyStrokeInfo info = TranslateKeyEvent(*event);
    // A copy, so the original in info.key still shows whether there was a key before the handler
    // cleared it.
    std::uint16_t key = info.key;
    if (OnKeyDown)
        OnKeyDown(*this, key, info.shift);
    if (key != 0) {
        const TzvEditorCommand command = TranslateKeystroke(key, info.shift);
        if (command != ecNone) {
            stateFlags_ |= zvsfKeyTranslated;
            ExecuteEditorCommand(command);
            event->accept();
            return;
        }
    }
    stateFlags_ &= ~zvsfKeyTranslated;
    // The character of the key, unless the key was cleared by a handler or is a control key.
    if (key == 0 && info.key != 0) {
        event->accept();
        return;
    }
    const QString text = event->text();
    // Ctrl and Alt combinations and control characters are not text; the base class gets them.
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
        text.at(0).unicode() < 32 || text.at(0).unicode() == 127) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::string character(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (OnKeyPress)
        OnKeyPress(*this, character);
    // The handler may have changed or emptied the text. One byte goes in as a character; a longer
    // UTF-8 sequence, such as the two bytes of an accented letter, goes in as a string so that it
    // is not split.
    if (character.size() == 1)
        ExecuteEditorCommand(ecChar, character[0]);
    else if (!character.empty())
        ExecuteEditorCommand(ecImeStr, 0, character.c_str());
    event->accept();
}

void TzvEditControl::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is inserted. An event that merely carries text still being composed
    // changes nothing.
    const QByteArray bytes = event->commitString().toUtf8();
    if (!bytes.isEmpty()) {
        const std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        ExecuteEditorCommand(ecImeStr, 0, text.c_str());
    }
    event->accept();
}

QVariant TzvEditControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return CaretRect();
    if (query == Qt::ImFont)
        return font_;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TzvEditControl::mousePressEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    const int y = static_cast<int>(event->position().y());
    const bool left = event->button() == Qt::LeftButton;
    // A right click leaves an existing selection alone, so the context menu can act on it.
    if (event->button() == Qt::RightButton && contextMenuPolicy() != Qt::NoContextMenu && HasSelection())
        return;
    // Asked before the caret moves, because the rest of the handler needs the selection as it was
    // at the press.
    const bool hadSelection = HasSelection();
    if (left)
        leftButtonDown_ = true;
    if (left && hadSelection) {
        // dropEvent later hands these ends to DropSelectedText, which uses them to refuse a drop
        // inside the dragged block.
        dragFirst_ = SelectionFirst();
        dragLast_ = SelectionLast();
        pressPoint_ = QPoint(x, y);
    }
    MoveCaretToPixel(x, y);
    stateFlags_ &= ~zvsfWaitForDrag;
    if (left && hadSelection && (Options() & zveoDragDropEditing) && IsInSelection(CaretPos()) &&
        x >= gutterPixelWidth_ + 2) {
        // A press inside the selection may start a drag, so the selection is kept for now. If no
        // drag follows, mouseReleaseEvent collapses it.
        stateFlags_ |= zvsfWaitForDrag;
    } else if (!(stateFlags_ & zvsfDoubleClicked)) {
        // Shift extends the selection from its anchor; a plain press starts a new one. After a
        // double click neither happens, and the selected word stays.
        if (event->modifiers() & Qt::ShiftModifier)
            SetSelectionEnd(CaretPos());
        else
            SetSelectionAnchor(CaretPos());
    }
    if (x < gutterPixelWidth_)
        stateFlags_ |= zvsfGutterPressed;
    lastMouse_ = QPoint(x, y);
    setFocus(Qt::MouseFocusReason);
}

void TzvEditControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    lastMouse_ = pos;
    if ((stateFlags_ & zvsfWaitForDrag) && !GetReadOnly()) {
        // Small movements do not count as a drag. With a drag distance of 10, moving 6 pixels
        // across and 4 down starts one.
        if ((pos - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag begins, so a release handled later is not taken for a click
            // that collapses the selection.
            stateFlags_ &= ~zvsfWaitForDrag;
            StartDrag();
        }
        return;
    }
    if (!leftButtonDown_) {
        // Over the selection (when it can be dragged) the arrow, elsewhere the I-beam.
        const bool overSelection = (Options() & zveoDragDropEditing) && pos.x() >= gutterPixelWidth_ &&
                                   HasSelection() && IsInSelection(PixelToTextPos(pos.x(), pos.y()));
        if (pos.x() < gutterPixelWidth_)
            viewport()->setCursor(CursorShape(gutter_.Cursor()));
        else
            viewport()->setCursor(overSelection ? Qt::ArrowCursor : Qt::IBeamCursor);
        return;
    }
    // Reached only in a read-only editor: the press hit the selection, but nothing may be dragged
    // and nothing is selected either.
    if (stateFlags_ & zvsfWaitForDrag)
        return;
    const QRect area(gutterPixelWidth_, 0, viewport()->width() - gutterPixelWidth_, viewport()->height());
    if (area.contains(pos)) {
        // Back inside the text, the pointer itself leads the selection again. Outside, one step is
        // made at once and the timer repeats it.
        autoScrollTimer_.stop();
        MoveCaretToPixel(pos.x(), pos.y());
        SetSelectionEnd(CaretPos());
    } else if (!autoScrollTimer_.isActive()) {
        AutoScrollStep();
    }
}

// One pass of selecting beyond the window: scrolls towards the pointer and extends the selection;
// far from the window (42 pixels or more) it runs without pause and in larger steps.
void TzvEditControl::AutoScrollStep()
{
    // The last known position is used, since the timer repeats this step while the mouse rests and
    // sends no events.
    const QPoint pos = lastMouse_;
    const int width = viewport()->width();
    const int height = viewport()->height();
    int distance = 0;
    BeginPaintLock();
    if (pos.x() < gutterPixelWidth_) {
        distance = gutterPixelWidth_ - pos.x();
        SetFirstVisibleColumn(FirstVisibleColumn() - (distance < 10 ? 1 : 8));
        // The caret goes to the first visible column, so the selection reaches the text that has
        // just scrolled in.
        MoveCaretTo({TextColumnOf(PixelToTextPos(0, pos.y()).line, FirstVisibleColumn()), PixelToTextPos(0, pos.y()).line});
    } else if (pos.x() >= width) {
        distance = pos.x() - width;
        SetFirstVisibleColumn(FirstVisibleColumn() + (distance < 10 ? 1 : 8));
        const int line = PixelToTextPos(0, pos.y()).line;
        MoveCaretTo({TextColumnOf(line, FirstVisibleColumn() + VisibleColumnCount()), line});
    }
    if (pos.y() < 0) {
        // When the pointer is beyond a corner, the larger of the two distances sets the pace.
        distance = std::max(distance, -pos.y());
        // Less than 10 pixels outside moves one line per pass, further out a whole window. So 5
        // pixels above gives a line every 100 ms, and 50 pixels gives windows without pause.
        SetFirstVisibleLine(FirstVisibleLine() - (-pos.y() < 10 ? 1 : VisibleLineCount()));
        MoveCaretTo({PixelToTextPos(std::max(pos.x(), gutterPixelWidth_), 0).column, FirstVisibleLine()});
    } else if (pos.y() >= height) {
        distance = std::max(distance, pos.y() - height);
        SetFirstVisibleLine(FirstVisibleLine() + (pos.y() - height < 10 ? 1 : VisibleLineCount()));
        const int last = FirstVisibleLine() + VisibleLineCount() - 1;
        MoveCaretTo({PixelToTextPos(std::max(pos.x(), gutterPixelWidth_), height - 1).column, last});
    }
    SetSelectionEnd(CaretPos());
    EndPaintLock();
    viewport()->update();
    if (distance > 0)
        autoScrollTimer_.start(distance >= 42 ? 0 : kAutoScrollPauseMs, this);
}

void TzvEditControl::mouseReleaseEvent(QMouseEvent* event)
{
    autoScrollTimer_.stop();
    if (event->button() == Qt::LeftButton)
        leftButtonDown_ = false;
    const QPoint pos = event->position().toPoint();
    // A gutter click counts only when press and release both happen over the gutter.
    if ((stateFlags_ & zvsfGutterPressed) && pos.x() < gutterPixelWidth_) {
        GutterClicked(pos.x(), pos.y());
    } else if ((stateFlags_ & zvsfWaitForDrag) && !(stateFlags_ & zvsfDoubleClicked)) {
        // The press on the selection never became a drag, so it is completed as an ordinary click.
        MoveCaretToPixel(pos.x(), pos.y());
        SetSelectionAnchor(CaretPos());
    }
    stateFlags_ &= ~(zvsfWaitForDrag | zvsfDoubleClicked | zvsfGutterPressed);
}

void TzvEditControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (pos.x() < gutterPixelWidth_ + 2)
        return;
    // Qt sends the second press here instead of to mousePressEvent. leftButtonDown_ therefore
    // stays false, and moving before the release does not extend the word.
    MoveCaretToPixel(pos.x(), pos.y());
    SelectWordAt(CaretPos());
    stateFlags_ |= zvsfDoubleClicked;
}

void TzvEditControl::GutterClicked(int x, int y)
{
    if (!OnGutterClick)
        return;
    const int line = PixelToTextPos(x, y).line;
    if (line < 1 || line > LineCount())
        return;
    std::array<TMark*, 16> marks;
    // At most 16 marks of a line can be hit; the first null entry ends the list.
    Marks().MarksOnLine(line, marks);
    TMark* clicked = nullptr;
    int offset = 0;
    for (TMark* mark : marks) {
        if (!mark)
            break;
        offset += bookMarkOptions_.Xoffset();
        // Marks lie side by side, Xoffset() pixels each. With 12 pixels, x = 15 passes the first
        // mark (12) and hits the second (24). Right of the last mark the handler gets a null mark.
        if (offset > x) {
            clicked = mark;
            break;
        }
    }
    OnGutterClick(*this, x, y, line, clicked);
}

void TzvEditControl::wheelEvent(QWheelEvent* event)
{
    int perNotch = QApplication::wheelScrollLines();
    if (event->modifiers() & Qt::ControlModifier)
        perNotch = (Options() & zveoHalfPageScroll) ? VisibleLineCount() / 2 : VisibleLineCount();
    // A negative setting, or one larger than the window, scrolls a window at a time, so no lines
    // are skipped unseen.
    if (perNotch < 0 || perNotch > VisibleLineCount())
        perNotch = VisibleLineCount();
    // One wheel notch is 120 units, and fine devices send less. Three events of 50 add up to 150:
    // one notch is scrolled and 30 is kept for the next event.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ %= 120;
    if (notches != 0)
        SetFirstVisibleLine(FirstVisibleLine() - notches * perNotch);
    event->accept();
}

void TzvEditControl::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
}

void TzvEditControl::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // RestartBlink only starts the timer, so it is stopped here.
    blinkTimer_.stop();
    caretOn_ = false;
    viewport()->update();
}

void TzvEditControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        caretOn_ = !caretOn_ && hasFocus() && !(Options() & zveoNoCaret);
        // Only the caret's own rectangle is repainted, with a margin of one pixel.
        viewport()->update(CaretRect().adjusted(-1, -1, 1, 1));
    } else if (event->timerId() == autoScrollTimer_.timerId()) {
        // Makes the timer fire once per step. AutoScrollStep starts it again only while the
        // pointer is still outside, and a released button ends the scrolling.
        autoScrollTimer_.stop();
        if (leftButtonDown_)
            AutoScrollStep();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// ---- drag and drop ----

void TzvEditControl::StartDrag()
{
    auto* data = new QMimeData;
    const std::string text = SelectedText();
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // The control's address identifies the source, which lets a drop tell this editor from another
    // one in the same program.
    data->setData(kDragSourceMime, QByteArray::number(reinterpret_cast<quintptr>(this)));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The drag runs a loop of its own: a command that is open meanwhile waits for it, as for a dialog.
    const TModalLoop loop;
    // Moving is the default action. The result is not used, because dropEvent carries out a move
    // within this control by itself.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TzvEditControl::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Data without the marker yields an empty array, which never equals an address. Dragged text
    // from elsewhere is therefore not accepted, only this editor's own text or files.
    const bool own = data->data(kDragSourceMime) == QByteArray::number(reinterpret_cast<quintptr>(this));
    if ((own && !GetReadOnly()) || (data->hasUrls() && (Options() & zveoDropFiles)))
        event->acceptProposedAction();
}

void TzvEditControl::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->data(kDragSourceMime) == QByteArray::number(reinterpret_cast<quintptr>(this))) {
        event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        const QPoint pos = event->position().toPoint();
        // The caret follows the pointer to show where the text would land.
        MoveCaretToPixel(pos.x(), pos.y());
    } else if (data->hasUrls() && (Options() & zveoDropFiles)) {
        event->acceptProposedAction();
    }
}

void TzvEditControl::dragLeaveEvent(QDragLeaveEvent*)
{
    // The drag has left the window, so the caret returns to where the press began.
    MoveCaretToPixel(pressPoint_.x(), pressPoint_.y());
}

void TzvEditControl::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QPoint pos = event->position().toPoint();
    if (data->data(kDragSourceMime) == QByteArray::number(reinterpret_cast<quintptr>(this))) {
        if (GetReadOnly())
            return;
        const bool copy = (event->modifiers() & Qt::ControlModifier) != 0;
        // Placing the caret first turns the pixel into a position within the text, and that
        // position is the drop point.
        MoveCaretToPixel(pos.x(), pos.y());
        DropSelectedText(CaretPos(), copy, dragFirst_, dragLast_);
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        // The drop did the move itself; the drag source must not delete anything more.
        event->accept();
        return;
    }
    // Files need both the option and a handler. The handler gets local paths in UTF-8 along with
    // the drop point in viewport pixels.
    if (data->hasUrls() && (Options() & zveoDropFiles) && OnDropFiles) {
        std::vector<std::string> files;
        for (const QUrl& url : data->urls()) {
            const QByteArray path = url.toLocalFile().toUtf8();
            files.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
        }
        OnDropFiles(*this, pos.x(), pos.y(), files);
        event->acceptProposedAction();
    }
}
