// The data grid's keyboard and mouse handling: navigation, the in-place editor, column sizing and moving,
// row sizing and the wheel. Every Qt handler runs through the application's exception guard.
#include "platform/ui/db_grid.h"

#include <QEnterEvent>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/qt_text.h"

namespace {

// Turns Qt input events into grid actions. The key, mouse and wheel handlers translate their event
// under Guarded and pass it to methods such as KeyDown or MouseDown, which act on the dataset, the
// current column or the in-place editor and call the program's event hooks. A drag spans several
// calls: MouseDown picks gridState_ and records the origin, MouseMove applies the change, and
// MouseUp finishes it and resets the state. For keys, a code of 0 means consumed and ends further
// handling.
constexpr int kSizingMargin = 3;
constexpr std::uint16_t VK_F2 = VK_F1 + 1;

TMouseButton ButtonOf(Qt::MouseButton b)
{
    return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

}  // namespace

// --- Qt events

void TCustomDBGrid::keyPressEvent(QKeyEvent* e)
{
    Guarded([&] {
        TKeyStrokeInfo k = TranslateKeyEvent(*e);
        std::uint16_t key = k.key;
        if (key)
            KeyDown(key, k.shift);
        // KeyDown takes the key by reference and zeroes it once it is used, so stopping here keeps
        // a handled key from also typing a character.
        if (key == 0)
            return;
        const QString text = e->text();
        if (!text.isEmpty() && !(k.shift & (ssCtrl | ssAlt)) && text.at(0).isPrint()) {
            // KeyPress takes a plain char, so a character of 128 or above reaches it as '?'. The
            // editor still gets the real text, because '?' then differs from the character's code
            // in the comparison below.
            char c = text.at(0).unicode() < 128 ? static_cast<char>(text.at(0).unicode()) : '?';
            KeyPress(c);
            // A printable key starts editing at once: the editor opens and the typed character
            // replaces its whole content. An OnKeyPress handler that sets the character to 0
            // prevents this.
            if (c != 0 && !editorMode_ && CanEditShow() && gridOptions_.Contains(goEditing) && CanEditModify()) {
                ShowEditor();
                if (editor_ && editor_->isVisible()) {
                    editor_->setText(c == text.at(0).unicode() ? QString(QChar(c)) : text);
                    editorModified_ = true;
                    EditChanged();
                }
            }
        }
    })();
}

void TCustomDBGrid::keyReleaseEvent(QKeyEvent* e)
{
    Guarded([&] {
        TKeyStrokeInfo k = TranslateKeyEvent(*e);
        std::uint16_t key = k.key;
        if (key)
            KeyUp(key, k.shift);
    })();
}

void TCustomDBGrid::mousePressEvent(QMouseEvent* e)
{
    Guarded([&] {
        setFocus(Qt::MouseFocusReason);
        const QPoint at = e->position().toPoint();
        MouseDown(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), at.x(), at.y());
    })();
}

void TCustomDBGrid::mouseMoveEvent(QMouseEvent* e)
{
    Guarded([&] {
        const QPoint at = e->position().toPoint();
        MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), at.x(), at.y());
    })();
}

void TCustomDBGrid::mouseReleaseEvent(QMouseEvent* e)
{
    Guarded([&] {
        const QPoint at = e->position().toPoint();
        MouseUp(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), at.x(), at.y());
    })();
}

void TCustomDBGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    Guarded([&] {
        if (e->button() == Qt::LeftButton)
            DblClick();
    })();
}

void TCustomDBGrid::wheelEvent(QWheelEvent* e)
{
    Guarded([&] {
        const QPoint at = e->position().toPoint();
        const TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
        // Only the sign of the vertical delta counts, so the size of the turn does not change the
        // step, and a purely horizontal turn does nothing.
        if (e->angleDelta().y() < 0)
            DoMouseWheelDown(shift, TPoint{at.x(), at.y()});
        else if (e->angleDelta().y() > 0)
            DoMouseWheelUp(shift, TPoint{at.x(), at.y()});
    })();
    // Accepted even when no record moved, which keeps Qt from passing the wheel on to a parent
    // widget.
    e->accept();
}

void TCustomDBGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // While a busy scope is active the size work is put off. sizeHeld_ lets only the first resize
    // queue a callback, so several resizes end in one SizeChanged.
    if (TBusyScope::Active()) {
        if (!sizeHeld_)
            TBusyScope::AfterBusy(this, [this] {
                // Cleared before SizeChanged runs, so that a later resize under a busy scope can
                // queue a callback again.
                sizeHeld_ = false;
                Guarded([this] { SizeChanged(); })();
            });
        sizeHeld_ = true;
        return;
    }
    Guarded([this] { SizeChanged(); })();
}

void TCustomDBGrid::SizeChanged()
{
    // The row count is brought up to date first, so that ShowEditor works with the new layout.
    UpdateRowCount();
    if (editorMode_)
        ShowEditor();
}

bool TCustomDBGrid::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::Enter) {
        // Stored before MouseEnter, so that code run from there can read the entry position.
        if (auto* enter = dynamic_cast<QEnterEvent*>(e)) mouseEnterPos_ = enter->position().toPoint();
        Guarded([this] { MouseEnter(); })();
    }
    else if (e->type() == QEvent::Leave)
        Guarded([this] { MouseLeave(); })();
    return QAbstractScrollArea::viewportEvent(e);
}

// --- keyboard

void TCustomDBGrid::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    // The program's handler goes first and may replace Key, or zero it to skip the grid's own
    // action.
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    if (Key == 0 || !dataLink_.Active())
        return;
    TDataSet* ds = dataLink_.DataSet();
    const bool ctrl = Shift & ssCtrl;
    const int firstCol = FirstVisibleDataCol();
    // Steps over columns that have no width. The result can lie outside fixedCols_ to ColCount() -
    // 1, so callers test it before use.
    auto nextCol = [&](int from, int step) {
        int c = from + step;
        while (c >= fixedCols_ && c < ColCount() && ColWidths(c) <= 0)
            c += step;
        return c;
    };
    if (ctrl) {
        switch (Key) {
        // Ctrl+Up and Ctrl+Down stay within the buffered rows: with BufferCount() 10 and
        // ActiveRecord() 3 they move by -3 and by 10 - 3 - 1 = 6, to buffer rows 0 and 9.
        case VK_UP: case VK_PRIOR: ds->MoveBy(-dataLink_.ActiveRecord()); break;
        case VK_DOWN: case VK_NEXT: ds->MoveBy(dataLink_.BufferCount() - dataLink_.ActiveRecord() - 1); break;
        case VK_LEFT: SetCol(firstCol); break;
        case VK_RIGHT: SetCol(ColCount() - 1); break;
        case VK_HOME: ds->First(); break;
        case VK_END: ds->Last(); break;
        case VK_DELETE:
            if (!ReadOnly && !ds->IsEmpty() && ds->CanModify())
                DeleteRecords();
            break;
        // Returns without zeroing Key, so a Ctrl combination the grid does not use stays
        // unconsumed.
        default: return;
        }
        Key = 0;
        return;
    }
    switch (Key) {
    case VK_UP: ds->MoveBy(-1); break;
    case VK_DOWN:
        // Down at the end of the data appends a record, but only from browse state; while a record
        // is being edited or inserted, MoveBy is called instead.
        if (ds->Eof() && ds->CanModify() && !ReadOnly && options_.Contains(dgEditing) && ds->State() == dsBrowse)
            ds->Append();
        else
            ds->MoveBy(1);
        break;
    case VK_PRIOR: ds->MoveBy(-VisibleRowCount()); break;
    case VK_NEXT: ds->MoveBy(VisibleRowCount()); break;
    case VK_LEFT:
        // When whole rows are selected, the arrows scroll the columns instead of moving the
        // current one.
        if (gridOptions_.Contains(goRowSelect))
            SetLeftCol(leftCol_ - 1);
        else if (int c = nextCol(col_, -1); c >= fixedCols_)
            SetCol(c);
        break;
    case VK_RIGHT:
        if (gridOptions_.Contains(goRowSelect))
            SetLeftCol(leftCol_ + 1);
        else if (int c = nextCol(col_, 1); c < ColCount())
            SetCol(c);
        break;
    case VK_HOME: SetCol(firstCol); break;
    case VK_END: SetCol(ColCount() - 1); break;
    case VK_TAB: {
        if (!gridOptions_.Contains(goTabs) || (Shift & ssAlt))
            return;
        // Tab walks the visible columns that are tab stops, on to the next record past the last one
        auto nextStop = [&](int from, int step) {
            int c = from + step;
            while (c >= fixedCols_ && c < ColCount() && (ColWidths(c) <= 0 || !TabStops(c)))
                c += step;
            return c;
        };
        const int step = (Shift & ssShift) ? -1 : 1;
        int c = nextStop(col_, step);
        // Past either end Tab wraps and changes record. With fixedCols_ 1, ColCount() 4 and tab
        // stops everywhere, Tab on column 3 yields 4, so the search restarts from 0, finds 1, and
        // the dataset moves by 1.
        if (c >= ColCount() || c < fixedCols_) {
            const int wrapped = step > 0 ? nextStop(fixedCols_ - 1, 1) : nextStop(ColCount(), -1);
            // The wrapped column is tested before MoveBy, so the record changes only if there is a
            // column to land on. With no tab stop or no further record, Key stays set and the
            // column stays current.
            if (wrapped >= ColCount() || wrapped < fixedCols_ || ds->MoveBy(step) == 0)
                return;
            c = wrapped;
        }
        SetCol(c);
        break;
    }
    case VK_ESCAPE:
        // Escape undoes one level at a time: modified editor text goes back to the field's text,
        // and only when there is none is the dataset's edit or insert cancelled.
        if (editorMode_ && editorModified_) {
            editorModified_ = false;
            if (TField* f = SelectedField(); f && editor_)
                editor_->setText(QStr(f->Text()));
        } else if (ds->State() == dsEdit || ds->State() == dsInsert) {
            ds->Cancel();
        }
        if (!gridOptions_.Contains(goAlwaysShowEditor))
            HideEditor();
        break;
    case VK_INSERT:
        if (ds->CanModify() && !ReadOnly && options_.Contains(dgEditing))
            ds->Insert();
        break;
    case VK_RETURN:
    case VK_F2:
        if (editorMode_) {
            // UpdateRecord has to precede Post, or text still in the editor would miss the posted
            // record. F2 leaves out the Post.
            dataLink_.UpdateRecord();
            if (Key == VK_RETURN && (ds->State() == dsEdit || ds->State() == dsInsert))
                ds->Post();
            if (!gridOptions_.Contains(goAlwaysShowEditor))
                HideEditor();
        } else if (CanEditShow()) {
            ShowEditor();
            // F2 puts the cursor at the end with nothing selected, so typing adds to the text
            // instead of replacing it.
            if (editor_ && Key == VK_F2)
                editor_->deselect(), editor_->end(false);
        }
        break;
    default: return;
    }
    Key = 0;
}

void TCustomDBGrid::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TCustomDBGrid::KeyPress(char& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

// --- mouse

void TCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const TGridCoord cell = MouseCoord(X, Y);
    pressPos_ = QPoint(X, Y);
    titlePressed_ = false;
    if (Button == mbLeft && cell.X >= 0 && cell.Y >= 0) {
        const TRect r = CellRect(cell.X, cell.Y);
        const bool sizeCols = gridOptions_.Contains(goColSizing) && cell.Y < TitleOffset();
        // a press near a column's right border sizes it (the border of the previous column counts too)
        int sizeCol = -1;
        // With a cell from 50 to 110, a press at X 107 or more sizes this column and one at X 53
        // or less sizes the column before it.
        if (sizeCols && X >= r.Right - kSizingMargin)
            sizeCol = cell.X;
        else if (sizeCols && X <= r.Left + kSizingMargin && cell.X > 0)
            sizeCol = cell.X - 1;
        // Rejects both the -1 for no border and the indicator column, which therefore cannot be
        // sized.
        if (sizeCol >= IndicatorOffset()) {
            gridState_ = State::ColSizing;
            sizingIndex_ = sizeCol;
            sizingOrigin_ = X;
            sizingStartSize_ = ColWidths(sizeCol);
        } else if (gridOptions_.Contains(goRowSizing) && cell.X < fixedCols_ && cell.Y >= TitleOffset() &&
                   (Y >= r.Bottom - kSizingMargin)) {
            gridState_ = State::RowSizing;
            sizingIndex_ = cell.Y;
            sizingOrigin_ = Y;
            sizingStartSize_ = RowHeights(cell.Y);
        } else if (cell.Y < TitleOffset()) {
            // Remembers that the press began on a title, as MouseUp reports a title click only
            // then. moveFrom_ arms a column move, which MouseMove starts once the pointer has
            // travelled far enough.
            titlePressed_ = cell.X >= IndicatorOffset();
            moveFrom_ = gridOptions_.Contains(goColMoving) && cell.X >= fixedCols_ ? cell.X : -1;
        } else if (dataLink_.Active()) {
            // Compared before the move below, since afterwards a click on another cell would look
            // like one on the current cell. The first click thus selects a cell and the next one
            // opens its editor.
            const bool sameCell = cell.X == col_ && cell.Y == Row();
            MoveToRow(cell.Y);
            if (cell.X >= fixedCols_)
                SetCol(cell.X);
            if (options_.Contains(dgMultiSelect)) {
                // Ctrl toggles the clicked record and keeps the others; a plain click leaves it as
                // the only one selected. Both work on the current record, so they must follow
                // MoveToRow.
                if (Shift & ssCtrl)
                    selectedRows_.SetCurrentRowSelected(!selectedRows_.CurrentRowSelected());
                else {
                    selectedRows_.Clear();
                    selectedRows_.SetCurrentRowSelected(true);
                }
            }
            if (sameCell && !editorMode_ && CanEditShow())
                ShowEditor();
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TCustomDBGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    switch (gridState_) {
    case State::ColSizing:
        // Worked out from the size at the press, so successive moves do not add up. A width of 64
        // pressed at X 100 becomes 94 at X 130; at X 20 it would be -16 and is held at 1.
        SetColWidths(sizingIndex_, std::max(1, sizingStartSize_ + X - sizingOrigin_));
        break;
    case State::RowSizing:
        // Checked on each move, because the row count can change while the drag is going on.
        if (sizingIndex_ < RowCount())
            SetRowHeights(sizingIndex_, std::max(3, sizingStartSize_ + Y - sizingOrigin_));
        break;
    default: {
        // More than 4 pixels of sideways travel turn a title press into a move: from X 100, 104 is
        // still a click and 105 starts the drag.
        if (moveFrom_ >= 0 && (Shift & ssLeft) && (std::abs(X - pressPos_.x()) > 4))
            gridState_ = State::ColMoving;
        // the sizing cursor over a title border
        const TGridCoord cell = MouseCoord(X, Y);
        bool border = false;
        if (cell.X >= 0 && cell.Y >= 0 && cell.Y < TitleOffset() && gridOptions_.Contains(goColSizing)) {
            const TRect r = CellRect(cell.X, cell.Y);
            border = (X >= r.Right - kSizingMargin && cell.X >= IndicatorOffset()) ||
                     (X <= r.Left + kSizingMargin && cell.X > IndicatorOffset());
        }
        viewport()->setCursor(border || gridState_ == State::ColMoving ? Qt::SplitHCursor : Qt::ArrowCursor);
        break;
    }
    }
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The state and source column are copied and reset first, so the drag is over even if a
    // handler called below throws.
    const State state = gridState_;
    gridState_ = State::Normal;
    const int from = moveFrom_;
    moveFrom_ = -1;
    const TGridCoord cell = MouseCoord(X, Y);
    switch (state) {
    case State::ColSizing:
        ColWidthsChanged();
        break;
    case State::RowSizing:
        RowHeightsChanged();
        break;
    case State::ColMoving:
        // Dropping on a fixed column or on the source column changes nothing.
        if (cell.X >= fixedCols_ && cell.X != from)
            ColumnMoved(from, cell.X);
        break;
    case State::Normal:
        if (Button == mbLeft && cell.X >= IndicatorOffset() && cell.Y >= 0) {
            if (cell.Y < TitleOffset()) {
                const int dataCol = RawToDataColumn(cell.X);
                if (titlePressed_ && dataCol < columns_.Count())
                    TitleClick(columns_[dataCol]);
            } else if (SelectedIndex() >= 0 && SelectedIndex() < columns_.Count()) {
                // Reports the current column, not the one under the pointer at release.
                CellClick(columns_[SelectedIndex()]);
            }
        }
        break;
    }
    titlePressed_ = false;
    viewport()->setCursor(Qt::ArrowCursor);
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TCustomDBGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

bool TCustomDBGrid::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos)
{
    bool handled = false;
    // A handler that sets handled replaces the record move. The result tells whether the handler
    // took the turn or MoveBy moved at all.
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    if (!handled && dataLink_.Active())
        handled = dataLink_.DataSet()->MoveBy(1) != 0;
    return handled;
}

bool TCustomDBGrid::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    if (!handled && dataLink_.Active())
        handled = dataLink_.DataSet()->MoveBy(-1) != 0;
    return handled;
}

void TCustomDBGrid::CellClick(TColumn* Column)
{
    if (OnCellClick)
        OnCellClick(Column);
}

void TCustomDBGrid::TitleClick(TColumn* Column)
{
    if (OnTitleClick)
        OnTitleClick(Column);
}

void TCustomDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TCustomDBGrid::ColExit()
{
    if (OnColExit)
        OnColExit(this);
}
