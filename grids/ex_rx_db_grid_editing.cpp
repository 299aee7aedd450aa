// TExRxDBGrid: in-place editing. Which columns the class library's line editor may edit, the Boolean toggle
// by click or key, the memo (or rich-text) editor and the date editor placed over the current cell, the
// clipboard keys, Enter as Tab, the refusal to append past the last record, and the search edit.
#include "grids/ex_rx_db_grid.h"

#include "grids/dialogs/ex_date_time_picker.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>

#include <cmath>

#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/qt_text.h"

namespace {

// Turns clicks, keys and focus changes into edits of the dataset's current record. ColEnter first
// decides whether the line editor may take the field; for the other kinds CellClick and KeyDown
// lead to ToggleBoolean, OpenMemoEditor or OpenDateEditor. TExGridEditorFilter then watches the
// opened editors and calls the matching close method on Escape, Enter, Tab or loss of focus. Memo
// text goes into the field at each change and stays unposted on close, while the date editor posts
// the record when it closes with a write. The click counters and the pending clipboard key live
// outside the class.
constexpr std::uint16_t VK_F2 = VK_F1 + 1;

// The field must not be null: when the cast finds no memo field, DataType() is called on the same
// pointer.
bool IsMemo(TField* f) { return dynamic_cast<TMemoField*>(f) || f->DataType() == ftFmtMemo; }
bool IsDateTime(TField* f)
{
    return f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime;
}

// Shared by every grid of the program: the clipboard key waiting for its character, and the click
// counters of the second-click rule with the cell corner the first click remembered.
std::uint16_t gPendingClipboardKey = 0;
// Each counter is 0 or 1: a first click sets its own to 1, and the click that finds it at 1 puts
// both back to 0.
int gMemoClicks = 0, gDateClicks = 0;
TPoint gClickCorner{-1, -1};

// Day 0 of the field's date numbers, so 1.5 is noon on 1899-12-31. It is in UTC so that no
// daylight saving change shifts a time.
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

// Splits the number into whole days and a fraction of a day. For 2.25 the days are 2 and the
// fraction is 21,600,000 ms, which gives 1900-01-01 06:00. A fraction that rounds up to a full day
// carries into the next date through addMSecs.
QDateTime ToQDateTime(double Value)
{
    const double days = std::floor(Value);
    const auto ms = static_cast<qint64>(std::llround((Value - days) * 86400000.0));
    return kDayZero.addDays(static_cast<qint64>(days)).addMSecs(ms);
}

// Takes the date and clock time as they read and counts them as UTC, whatever time zone Value
// carries, so the result matches what ToQDateTime was given to the millisecond.
double FromQDateTime(const QDateTime& Value)
{
    const QDateTime utc(Value.date(), Value.time(), Qt::UTC);
    return static_cast<double>(kDayZero.msecsTo(utc)) / 86400000.0;
}

}  // namespace

// Keys and focus of the editors placed over cells.
class TExGridEditorFilter : public QObject {
public:
    // The grid is the filter's parent, which is how RemoveEditorFilters finds it among the grid's
    // children.
    explicit TExGridEditorFilter(TExRxDBGrid& Grid) : QObject(&Grid), grid_(Grid) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        bool handled = false;
        Guarded([&] {
            const bool memo = Watched == grid_.memoEditor_;
            // Keys typed in the date editor arrive at the line edit inside it, so its direct
            // children count as well. The null test matters: a watched object without a parent
            // would otherwise match a date editor not yet made.
            const bool date = grid_.dateEditor_ && (Watched == grid_.dateEditor_ || Watched->parent() == grid_.dateEditor_);
            const bool search = Watched == grid_.searchEdit_;
            if (Event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(Event)->key();
                if (memo && key == Qt::Key_Escape) {
                    grid_.CloseMemoEditor(true);
                    handled = true;
                } else if (date && (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter)) {
                    grid_.CloseDateEditor(true);
                    handled = true;
                } else if (date && key == Qt::Key_Escape) {
                    grid_.CloseDateEditor(false);
                    handled = true;
                } else if (search && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
                    grid_.searchEdit_->hide();
                    grid_.setFocus();
                    handled = true;
                }
            } else if (Event->type() == QEvent::FocusOut) {
                // The visibility tests pass over an editor that is already hidden. A memo keeps
                // its changes when focus goes, but the date editor closes without writing, unless
                // the focus only moved to a widget inside it.
                if (memo && grid_.memoEditor_->isVisible())
                    grid_.CloseMemoEditor(false);
                else if (Watched == grid_.dateEditor_ && grid_.dateEditor_->isVisible() &&
                         !grid_.dateEditor_->isAncestorOf(QApplication::focusWidget()))
                    grid_.CloseDateEditor(false);
                else if (search && grid_.searchEdit_->isVisible()) {
                    grid_.searchEdit_->hide();
                    grid_.setFocus();
                }
            }
        })();
        // Returning true keeps a handled key from the editor itself. Focus events are passed on
        // even when they closed something.
        return handled || QObject::eventFilter(Watched, Event);
    }

private:
    TExRxDBGrid& grid_;
};

void TExRxDBGrid::RemoveEditorFilters()
{
    // A deleted filter leaves the lists of the objects it watched.
    const QObjectList kids = children();
    // The loop runs over a copy because deleting a child takes it out of children().
    for (QObject* child : kids)
        if (dynamic_cast<TExGridEditorFilter*>(child) != nullptr)
            delete child;
}

// Callers use DataSet() without a null test once this has returned true, so the check for an
// active link must stay.
bool TExRxDBGrid::CanEditCells()
{
    return !Designing() && !ReadOnly && !DataLink().ReadOnly && DataLink().Active();
}

// Switching on only sets the mode and lays the grid out again; the edit itself is made by the
// first TitleClick.
void TExRxDBGrid::SetSearchMode(bool Value)
{
    searchMode_ = Value;
    if (!Value && searchEdit_ && searchEdit_->isVisible())
        searchEdit_->hide();
    LayoutChanged();
    Invalidate();
}

// --- column enter: which fields the line editor may edit

void TExRxDBGrid::ColEnter()
{
    // The caret may not stand in a fixed column. With 3 fixed columns, column 1 becomes column 3,
    // which is also scrolled to the left edge.
    if (Col() < GridFixedCols()) {
        SetLeftCol(GridFixedCols());
        SetCol(GridFixedCols());
    }
    TGridOptions g = GridOptions();
    // In a read-only grid no field gets the line editor. The options are written only when
    // goEditing is still on.
    if (ReadOnly || DataLink().ReadOnly) {
        if (g.Contains(goEditing)) {
            BeginUpdate();
            g.Exclude(goEditing);
            SetGridOptions(g);
            EndUpdate();
        }
        TRxDBGrid::ColEnter();
        return;
    }
    if (!DataLink().Active())
        return;
    TField* f = SelectedField();
    // These kinds are edited by this class, so the line editor is taken off them. Boolean and BLOB
    // fields count whatever the display options say; a date counts only while DisplayDateTime is
    // on.
    const bool own = f && (f->DataType() == ftBoolean || f->IsBlob() || IsMemo(f) || (IsDateTime(f) && DisplayDateTime()));
    if (own)
        g.Exclude(goEditing);
    else
        g.Include(goEditing);
    SetGridOptions(g);
    TRxDBGrid::ColEnter();
}

// --- clicks

void TExRxDBGrid::ToggleBoolean(TField* Field)
{
    if (!CanEditModify())
        return;
    // When the value cannot be read as a Boolean or cannot be set, the field is cleared and the
    // exception goes no further.
    try {
        Field->SetAsBoolean(!Field->AsBoolean());
    } catch (...) {
        Field->Clear();
    }
}

void TExRxDBGrid::CellClick(TColumn* Column)
{
    if (!CanEditCells())
        return;
    // The update bracket is closed on both ways out, before the exception is thrown on or the base
    // class hears of the click.
    BeginUpdate();
    try {
        if (searchEdit_)
            searchEdit_->hide();
        TField* f = Column ? Column->Field() : nullptr;
        if (f && !Options().Contains(dgRowSelect)) {
            const bool memo = IsMemo(f), date = IsDateTime(f);
            // The in-place memo editor is for grids that show memo text at normal row height and
            // have the popup editors off.
            const bool memoOpens = !DisplayPopupEditors && DisplayMemo() && !FullSizeMemo();
            if (DisplayBoolean() && f->DataType() == ftBoolean)
                ToggleBoolean(f);
            // With dgAlwaysShowEditor one click opens the editor; otherwise a second click on the
            // same cell is needed.
            if (Options().Contains(dgAlwaysShowEditor)) {
                if (memo && memoOpens)
                    OpenMemoEditor(true);
                else if (date && DisplayDateTime())
                    OpenDateEditor();
            } else if (memo || date) {
                int& clicks = memo ? gMemoClicks : gDateClicks;
                TRect r = CellRect(Col(), Row());
                if (DataLink().DataSet()->State() == dsInsert)
                    r = CellRect(Col(), Row() + 1);
                // A cell is recognised by its corner in the viewport, not by its record or column.
                const TPoint corner{r.Left, r.Top};
                if (clicks == 0) {
                    ++clicks;
                    gClickCorner = corner;
                } else {
                    const bool same = corner.X == gClickCorner.X && corner.Y == gClickCorner.Y;
                    // A second click elsewhere resets the count without becoming a first click.
                    // Clicks on cells A, B, B, B open the editor at the fourth: A is remembered, B
                    // differs and resets, the next B is remembered and the last one matches.
                    gMemoClicks = gDateClicks = 0;
                    if (same && memo && memoOpens)
                        OpenMemoEditor(true);
                    else if (same && date && DisplayDateTime())
                        OpenDateEditor();
                }
            } else if (f->DataType() != ftBoolean) {
                gMemoClicks = gDateClicks = 0;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    TRxDBGrid::CellClick(Column);
}

void TExRxDBGrid::TitleClick(TColumn* Column)
{
    // The search edit finds keys through a table's index; no dataset of this system is such a table,
    // so the edit is made and placed but stays hidden.
    if (searchMode_ && !Designing() && Column) {
        if (!searchEdit_) {
            searchEdit_ = new QLineEdit(viewport());
            searchEdit_->setFrame(false);
            searchEdit_->installEventFilter(new TExGridEditorFilter(*this));
            searchEdit_->hide();
        }
        // CellRect counts raw columns, so the data column index is converted first; row 0 is the
        // title row.
        const TRect r = CellRect(DataToRawColumn(Column->Index()), 0);
        searchEdit_->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    }
    TRxDBGrid::TitleClick(Column);
}

void TExRxDBGrid::DblClick()
{
    // The popup editors of BLOB and memo fields belong to the application's grid.
    TRxDBGrid::DblClick();
}

// --- editors over cells

namespace {

// Lets an editor that opens over a cell show and paint. It runs inside a busy scope: a close of the window
// that arrives meanwhile waits until the editor is open, so that the grid is not freed under it.
void PaintPending()
{
    const TBusyScope busy;
    // Queued input, timers and paints are all handled here before the caller goes on.
    QApplication::processEvents();
}

} // namespace

void TExRxDBGrid::PlaceOverCell(QWidget* Editor)
{
    const TRect r = CellRect(Col(), Row());
    // The editor may be taller than its row: in a 17 pixel row, an editor that needs 24 gets 24
    // and covers part of the row below.
    Editor->setGeometry(r.Left, r.Top, r.Width(), std::max(r.Height(), Editor->minimumSizeHint().height()));
}

void TExRxDBGrid::OpenMemoEditor(bool SelectAll)
{
    TField* f = SelectedField();
    if (!f)
        return;
    PaintPending();
    // The editor is made once and reused. The settings below are applied at each opening because
    // the properties may have changed since.
    if (!memoEditor_) {
        memoEditor_ = new QTextEdit(viewport());
        memoEditor_->setFrameShape(QFrame::NoFrame);
        memoEditor_->setAutoFillBackground(true);
        memoEditor_->installEventFilter(new TExGridEditorFilter(*this));
        QObject::connect(memoEditor_, &QTextEdit::textChanged, memoEditor_, Guarded([this] {
            // bound to the field: each change goes into the record being edited
            if (!memoField_ || !memoEditor_->isVisible())
                return;
            TDataSet* ds = DataLink().DataSet();
            // A dataset already in edit or insert takes the text directly; otherwise
            // CanEditModify() must agree first.
            if (ds->State() != dsEdit && ds->State() != dsInsert && !CanEditModify())
                return;
            memoField_->SetAsString(StdStr(memoEditor_->toPlainText()));
        }));
    }
    // This governs what the editor accepts; the field is still written from toPlainText(), without
    // formatting.
    memoEditor_->setAcceptRichText(MemoInplaceEditor == RichEdit);
    memoEditor_->setFont(viewport()->font());
    QPalette pal = memoEditor_->palette();
    pal.setColor(QPalette::Base, ColorToQColor(EditColor));
    memoEditor_->setPalette(pal);
    memoEditor_->setReadOnly(false);
    if (MemoViewType == WordWrapOn) {
        memoEditor_->setLineWrapMode(QTextEdit::WidgetWidth);
        memoEditor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memoEditor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        memoEditor_->setLineWrapMode(QTextEdit::NoWrap);
        memoEditor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memoEditor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    PlaceOverCell(memoEditor_);
    // setPlainText emits textChanged, and the editor may still be visible from an earlier cell.
    // With no field bound, loading the text is not taken for a user's change and written back.
    memoField_ = nullptr;
    memoEditor_->setPlainText(QStr(f->AsString()));
    memoField_ = f;
    memoEditor_->show();
    memoEditor_->setFocus();
    PaintPending();
    // textCursor() returns a copy, so the selection takes effect only through setTextCursor below.
    QTextCursor c = memoEditor_->textCursor();
    if (SelectAll) {
        c.select(QTextCursor::Document);
    } else {
        c.movePosition(QTextCursor::End);
    }
    memoEditor_->setTextCursor(c);
}

// The memo editor must already exist. Without CancelEdit the changed record stays in edit, not
// posted; with it an edit is undone, but a record being inserted is kept.
void TExRxDBGrid::CloseMemoEditor(bool CancelEdit)
{
    memoEditor_->hide();
    memoField_ = nullptr;
    if (CancelEdit && DataLink().Active() && DataLink().DataSet()->State() == dsEdit)
        DataLink().DataSet()->Cancel();
    setFocus();
}

void TExRxDBGrid::OpenDateEditor()
{
    TField* f = SelectedField();
    if (!f)
        return;
    PaintPending();
    if (!dateEditor_) {
        auto* picker = new TExDateTimePicker(viewport());
        picker->SetBorderColor(EditColor);
        dateEditor_ = picker;
        dateEditor_->setCalendarPopup(true);
        // The same time zone as kDayZero, so values pass in and out without a shift.
        dateEditor_->setTimeSpec(Qt::UTC);
        dateEditor_->setAutoFillBackground(true);
        auto* filter = new TExGridEditorFilter(*this);
        dateEditor_->installEventFilter(filter);
        for (QObject* child : dateEditor_->children())
            if (child->isWidgetType())
                child->installEventFilter(filter);
        QObject::connect(dateEditor_, &QDateTimeEdit::dateTimeChanged, dateEditor_, Guarded([this](const QDateTime& v) {
            if (!dateEditor_->isVisible() || !CanEditCells())
                return;
            TDataSet* ds = DataLink().DataSet();
            TField* field = SelectedField();
            // Only the change that starts the edit is written here. Once the dataset is in edit or
            // insert, further changes wait until CloseDateEditor(true) reads the editor.
            if (!field || !ds->CanModify() || ds->State() == dsEdit || ds->State() == dsInsert)
                return;
            ds->Edit();
            field->SetAsDateTime(FromQDateTime(v));
        }));
    }
    const bool dateKind = f->DataType() == ftDate || f->DataType() == ftDateTime;
    // Hidden first, so that the change handler ignores the format and value set below.
    dateEditor_->hide();
    dateEditor_->setDisplayFormat(dateKind ? "yyyy-MM-dd" : "HH:mm:ss");
    // For a null field the editor keeps the value it already held.
    if (!f->IsNull())
        dateEditor_->setDateTime(ToQDateTime(f->AsDateTime()));
    QPalette pal = dateEditor_->palette();
    pal.setColor(QPalette::Base, ColorToQColor(EditColor));
    dateEditor_->setPalette(pal);
    PlaceOverCell(dateEditor_);
    dateEditor_->show();
    dateEditor_->setFocus();
    PaintPending();
}

void TExRxDBGrid::CloseDateEditor(bool Write)
{
    // Hidden before anything is written, so neither the change handler nor the focus filter acts
    // on the closing editor.
    dateEditor_->hide();
    TDataSet* ds = DataLink().Active() ? DataLink().DataSet() : nullptr;
    if (Write && ds && CanEditCells()) {
        TField* f = SelectedField();
        if (f && ds->CanModify() && ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        if (f) {
            // A date field keeps only whole days and a time field only the fraction: 45000.75
            // becomes 45000 or 0.75. A field of both kinds gets the editor's value unchanged.
            double value = FromQDateTime(dateEditor_->dateTime());
            if (f->DataType() == ftDate)
                value = std::floor(value);
            else if (f->DataType() == ftTime)
                value -= std::floor(value);
            f->SetAsDateTime(value);
        }
        ds->Post();
    } else if (ds && ds->State() == dsEdit) {
        ds->Cancel();
    }
    setFocus();
}

// --- keys

void TExRxDBGrid::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    // Done before any test below, so with EnterAsTab on Enter moves on and does not open an
    // editor.
    if (EnterAsTab && Key == VK_RETURN)
        Key = VK_TAB;
    TDataSet* ds = DataLink().Active() ? DataLink().DataSet() : nullptr;
    // refusing to append: Down, Enter or Tab on the last record stays there
    const bool atEnd = ds && !AllowAutoAppend && (Key == VK_DOWN || Key == VK_RETURN || Key == VK_TAB) &&
                       !(Shift & (ssCtrl | ssShift)) && ds->Eof();
    // Tab may still go to a column on the right: of 5 columns, index 3 moves on and index 4 is
    // held.
    const bool tabWithinRow = Key == VK_TAB && SelectedIndex() < Columns().Count() - 1;
    if (atEnd && !tabWithinRow) {
        Key = 0;
        // An inserted record that nobody has typed into is dropped; one with changes stays.
        if (ds->State() == dsInsert && !ds->Modified())
            ds->Cancel();
        return;
    }
    // Noted before the base class runs, which may set Key to 0; F2 is acted on even then.
    const bool f2Pressed = Key == VK_F2 && !(Shift & ssKeyMask);
    const bool moveKey = Key == VK_DOWN || Key == VK_RETURN || Key == VK_TAB;
    const bool wasInserting = ds && ds->State() == dsInsert;
    TRxDBGrid::KeyDown(Key, Shift);
    // Covers a last record where Eof() was not yet true: the base class has just gone from another
    // state into insert. An insert begun earlier is left alone.
    if (ds && !AllowAutoAppend && moveKey && !wasInserting && DataLink().Active() && ds->State() == dsInsert) {
        ds->Cancel();  // the step past the last record appended: take it back
        Key = 0;
        return;
    }
    if ((Key == 0 && !f2Pressed) || !CanEditCells())
        return;
    BeginUpdate();
    try {
        const bool ctrlOnly = (Shift & ssKeyMask) == ssCtrl;
        const bool rowSelect = Options().Contains(dgRowSelect);
        if (ctrlOnly && (Key == 'C' || Key == 'V')) {
            gPendingClipboardKey = Key;
            Key = 0;
        } else if (((Key == VK_SPACE || Key == VK_RETURN) && !rowSelect) || (f2Pressed && !rowSelect)) {
            const bool f2 = f2Pressed;
            if (!f2)
                Key = 0;
            if (TField* f = SelectedField()) {
                if (f->DataType() == ftBoolean) {
                    if (DisplayBoolean() && !f->ReadOnly)
                        ToggleBoolean(f);
                    else if (!DisplayBoolean()) {
                        // ColEnter took the line editor off every Boolean field; a Boolean shown
                        // as text gets it back here.
                        TGridOptions g = GridOptions();
                        g.Include(goEditing);
                        SetGridOptions(g);
                    }
                } else if (IsMemo(f)) {
                    // F2 opens the memo with the caret at the end, while Space and Enter select
                    // the whole text. Memos are tested before BLOBs because a memo is a BLOB too
                    // and would end in the branch below.
                    if (DisplayMemo() && !FullSizeMemo())
                        OpenMemoEditor(!f2);
                    else if (!DisplayMemo() && DisplayPopupEditors)
                        DblClick();
                } else if (f->IsBlob()) {
                    if (DisplayPopupEditors)
                        DblClick();
                } else if (IsDateTime(f) && DisplayDateTime()) {
                    OpenDateEditor();
                }
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Qt sends no character for Ctrl+C and Ctrl+V: the pending key is taken up at once.
    if (gPendingClipboardKey) {
        // Makes the control character of the key: 'C' gives 3 and 'V' gives 22.
        char c = static_cast<char>(gPendingClipboardKey - 'A' + 1);
        KeyPress(c);
    }
}

void TExRxDBGrid::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
    // The same exchange as in KeyDown, so that the base class sees one key go down and up.
    if (EnterAsTab && Key == VK_RETURN)
        Key = VK_TAB;
    TRxDBGrid::KeyUp(Key, Shift);
}

void TExRxDBGrid::KeyPress(char& Key)
{
    // While the line editor is open, Enter keeps its own character.
    if (EnterAsTab && Key == '\r' && !EditorMode())
        Key = '\t';
    TRxDBGrid::KeyPress(Key);
    if (!gPendingClipboardKey || !CanEditCells())
        return;
    const std::uint16_t pending = gPendingClipboardKey;
    // Cleared before the clipboard is used, so an exception there cannot leave the key waiting for
    // the next character in any grid.
    gPendingClipboardKey = 0;
    Key = 0;
    TField* f = SelectedField();
    if (!f)
        return;
    TDataSet* ds = DataLink().DataSet();
    // Copy takes the field's whole value, not its display text. Paste replaces the whole value,
    // but only in a record already in edit or insert; otherwise it beeps and changes nothing.
    if (pending == 'C') {
        QApplication::clipboard()->setText(QStr(f->AsString()));
    } else if (ds->State() == dsEdit || ds->State() == dsInsert) {
        f->SetAsString(StdStr(QApplication::clipboard()->text()));
    } else {
        QApplication::beep();
    }
}
