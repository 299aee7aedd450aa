// TRxDBGrid: keys, mouse, wheel, title-button tracking and multi-selection.
#include "grids/rx_db_grid.h"

#include "controls/rx/rx_drawing.h"
#include "grids/db_utils.h"
#include "platform/db/fields.h"

// --- selection

void TRxDBGrid::ClearSelections()
{
    if (multiSelect_) {
        if (ClearSelection)
            SelectedRows().Clear();
        // The range ends even when ClearSelection is off and the records stay selected, so the
        // next shifted step sets a new anchor.
        selecting_ = false;
    }
}

// The record being left is marked before MoveBy and the one arrived at after it, because the
// selection calls act on the dataset's current record. Select has an effect only while keyShift_
// holds shift, which KeyDown stores beforehand; otherwise the step goes through ClearSelections.
// The dataset is moved whether or not multi-selection is on.
void TRxDBGrid::DoSelection(bool Select, int Direction)
{
    TDataSet* ds = DataLink().DataSet();
    bool addAfter = false;
    BeginUpdate();
    try {
        if (multiSelect_ && DataLink().Active()) {
            if (Select && (keyShift_ & ssShift)) {
                if (!selecting_) {
                    anchor_ = ds->GetBookmark();
                    SelectedRows().SetCurrentRowSelected(true);
                    selecting_ = true;
                    addAfter = true;
                } else {
                    addAfter = true;
                    // moving back toward the anchor shrinks the range
                    if (ds->CompareBookmarks(ds->GetBookmark(), anchor_) == -Direction) {
                        // Example: shift-down has selected records 5 to 7 with the anchor at 5. On
                        // a step up, comparing 7 with the anchor gives 1, which equals -Direction,
                        // so 7 is dropped; 6 is already selected and needs no adding. At the
                        // anchor itself the comparison gives 0, so the range grows on the other
                        // side.
                        SelectedRows().SetCurrentRowSelected(false);
                        addAfter = false;
                    }
                }
            } else {
                ClearSelections();
            }
        }
        if (Direction != 0)
            ds->MoveBy(Direction);
        if (addAfter)
            SelectedRows().SetCurrentRowSelected(true);
    } catch (...) {
        // BeginUpdate needs its matching EndUpdate when a dataset call throws, too.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// --- keys

void TRxDBGrid::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    // A handler consumes a key by setting it to 0; nothing further happens then, and keyShift_
    // keeps its former value.
    if (Key == 0)
        return;
    // the class library's handling runs without the grid's own handler, so that it fires once
    auto inherited = [&] {
        TKeyEvent saved = std::move(OnKeyDown);
        OnKeyDown = nullptr;
        try {
            TCustomDBGrid::KeyDown(Key, Shift);
        } catch (...) {
            // Put back on the failing path as well, or one exception would leave the grid without
            // its handler.
            OnKeyDown = std::move(saved);
            throw;
        }
        OnKeyDown = std::move(saved);
    };
    // DoSelection has no shift parameter and reads this field, so it must be set before the key is
    // handled.
    keyShift_ = Shift;
    if (!DataLink().Active()) {
        inherited();
        return;
    }
    TDataSet* ds = DataLink().DataSet();
    const bool rowSelect = Options().Contains(dgRowSelect);
    const bool canAppend = ds->CanModify() && !ReadOnly && Options().Contains(dgEditing);
    const int dataColumns = ColCount() - IndicatorOffset();
    // Every Ctrl combination ends inside this block, so the plain meanings of the same keys below
    // are not applied to it.
    if (Shift & ssCtrl) {
        switch (Key) {
        case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
            ClearSelections();
            inherited();
            return;
        case VK_LEFT:
            if (FixedCols() > 0) {
                SetCol(FirstDataCol());
                Key = 0;
                return;
            }
            break;
        case VK_DELETE:
            if (!ReadOnly && ds->CanModify() && !IsDataSetEmpty(ds)) {
                DeleteRecords();
                Key = 0;
                return;
            }
            break;
        default: break;
        }
        inherited();
        return;
    }
    switch (Key) {
    case VK_HOME:
        // Here the caret only moves within the row, to the first visible column after the frozen
        // ones, so the selected records are kept.
        if (FixedCols() > 0 && dataColumns > 1 && !rowSelect) {
            SetCol(FirstDataCol());
            Key = 0;
            return;
        }
        if (dataColumns == 1 || rowSelect)
            ClearSelections();
        break;
    case VK_END:
        if (dataColumns == 1 || rowSelect)
            ClearSelections();
        break;
    case VK_LEFT:
        if (FixedCols() > 0 && !rowSelect && FirstDataCol() >= Col()) {
            Key = 0;  // the caret never enters the frozen columns
            return;
        }
        if (rowSelect)
            ClearSelections();
        break;
    case VK_RIGHT:
        if (rowSelect)
            ClearSelections();
        break;
    case VK_UP:
    case VK_DOWN:
        // Outside browse state, as during an edit or insert, the arrows are left to the class
        // library.
        if (ds->State() == dsBrowse) {
            DoSelection(true, Key == VK_UP ? -1 : 1);
            // Eof turns true when a move tries to pass the last record, so Down on the last record
            // appends a new one, while merely arriving there does not.
            if (Key == VK_DOWN && ds->Eof() && canAppend)
                ds->Append();
            Key = 0;
            return;
        }
        break;
    case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
        ClearSelections();
        break;
    case VK_INSERT:
        if (canAppend)
            ClearSelections();
        break;
    case VK_TAB:
        // This walk only predicts where Tab will land; the inherited call does the moving. The
        // selection is cleared when no visible tab stop remains in the row. Example: with 4 grid
        // columns, 1 of them fixed, Tab from column 3 reaches 4 and clears, and so does Shift+Tab
        // from column 1 on reaching 0.
        if (!(Shift & ssAlt) && multiSelect_) {
            const int step = (Shift & ssShift) ? -1 : 1;
            int c = Col();
            for (int guard = 0; guard < ColCount(); ++guard) {
                c += step;
                if (c >= ColCount() || c < GridFixedCols()) {
                    ClearSelections();
                    break;
                }
                if (ColWidths(c) > 0 && TabStops(c))
                    break;
            }
        }
        break;
    default: break;
    }
    inherited();
}

void TRxDBGrid::KeyPress(char& Key)
{
    TCustomDBGrid::KeyPress(Key);
}

// --- mouse

bool TRxDBGrid::DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    // The wheel moves the current record by one instead of scrolling the view, and only if the
    // event handler left the turn unhandled. The selected records are not touched.
    if (!handled && focusPolicy() != Qt::NoFocus && DataLink().Active()) {
        DataLink().DataSet()->MoveBy(1);
        handled = true;
    }
    return handled;
}

bool TRxDBGrid::DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    if (!handled && focusPolicy() != Qt::NoFocus && DataLink().Active()) {
        DataLink().DataSet()->MoveBy(-1);
        handled = true;
    }
    return handled;
}

// Works out whether the pointer is over the title of the pressed column and repaints the titles
// only when that answer changes. A point outside the client area counts as off the button, which
// StopTracking uses by passing -1, -1.
void TRxDBGrid::TrackButton(int X, int Y)
{
    bool in = false;
    if (tracking_ && pressedCol_ && X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight()) {
        const TGridCoord cell = MouseCoord(X, Y);
        in = cell.Y >= 0 && cell.Y < TitleOffset() && cell.X >= IndicatorOffset() &&
             RawToDataColumn(cell.X) < Columns().Count() && Columns()[RawToDataColumn(cell.X)] == pressedCol_;
    }
    if (in != pressedIn_) {
        pressedIn_ = in;
        InvalidateTitles();
    }
}

void TRxDBGrid::StopTracking()
{
    if (!tracking_)
        return;
    TrackButton(-1, -1);
    tracking_ = false;
    viewport()->releaseMouse();
}

void TRxDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Taken before the inherited call, which may scroll the grid, so that the title test at the
    // end still concerns the cell that was pressed.
    const TGridCoord cell = MouseCoord(X, Y);
    if (titleButtons_ && DataLink().Active() && cell.Y >= 0 && cell.Y < TitleOffset() &&
        cell.X >= IndicatorOffset()) {
        // a press on a column border sizes the column
        const TRect r = CellRect(cell.X, cell.Y);
        // The sizing zone is 3 pixels at either edge. Example: in a cell from 100 to 180, X from
        // 177 or up to 103 counts as border. The first data column has no left zone, as no data
        // column lies before it.
        const bool border = GridOptions().Contains(goColSizing) && (X >= r.Right - 3 || (X <= r.Left + 3 && cell.X > IndicatorOffset()));
        if (Button == mbRight && Options().Contains(dgColumnResize)) {
            swapButtons_ = true;  // the right button moves columns as the left one does
            TCustomDBGrid::MouseDown(mbLeft, Shift, X, Y);
            return;
        }
        if (Button == mbLeft && !border) {
            bool enabled = true;
            const int dataCol = RawToDataColumn(cell.X);
            CheckButton(dataCol, cell.Y, enabled);
            if (enabled) {
                tracking_ = true;
                pressedCol_ = Columns()[dataCol];
                TrackButton(X, Y);
            } else {
                DefaultBeep();
            }
            // The press goes neither to the class library nor to the selection; MouseUp completes
            // the click.
            return;
        }
    }
    TCustomDBGrid::MouseDown(Button, Shift, X, Y);
    if (multiSelect_ && DataLink().Active() && Button == mbLeft) {
        // With column resizing on, a press on a title may size or move a column, so it leaves the
        // selected records alone.
        const bool titlesLeftOut = Options().Contains(dgColumnResize);
        if (!(titlesLeftOut && cell.Y >= 0 && cell.Y < TitleOffset()))
            SelectAfterPress(Shift);
    }
}

// Runs after the inherited MouseDown, so that the current record is the one clicked. Ctrl toggles
// that record and keeps the others. Ending the range makes the next shifted arrow key take its
// anchor from here.
void TRxDBGrid::SelectAfterPress(TShiftState Shift)
{
    selecting_ = false;
    if (Shift & ssCtrl) {
        SelectedRows().SetCurrentRowSelected(!SelectedRows().CurrentRowSelected());
    } else {
        SelectedRows().Clear();
        if (ClearSelection)
            SelectedRows().SetCurrentRowSelected(true);
    }
}

void TRxDBGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    if (tracking_)
        TrackButton(X, Y);
    TCustomDBGrid::MouseMove(Shift, X, Y);
}

void TRxDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (tracking_) {
        TrackButton(X, Y);
        // Both values are copied first, because StopTracking resets pressedIn_ and the pressed
        // column is forgotten before the click event runs.
        const bool in = pressedIn_;
        TColumn* column = pressedCol_;
        StopTracking();
        pressedCol_ = nullptr;
        if (in && column) {
            // The column may have been moved or removed since the press. Looking up the pointer
            // yields its present index, and a column no longer in the list gets no click.
            const int index = Columns().IndexOf(column);
            if (index >= 0 && index < Columns().Count())
                TitleBtnClick(index, column->Field());
        }
        return;
    }
    // The class library was given a left press, so it must see a left release to finish the column
    // move.
    if (swapButtons_) {
        swapButtons_ = false;
        if (Button == mbRight)
            Button = mbLeft;
    }
    TCustomDBGrid::MouseUp(Button, Shift, X, Y);
}
