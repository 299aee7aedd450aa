/*
 * Carries out edits, caret moves and scrolling on the memo's lines and asks the window hooks for
 * the repaints they need. An edit changes lines_ inside an update block; the lines report back to
 * MemoMessage, which gathers the affected rows in retok_ and dirty_, and the end of the block runs
 * Retokenise to refresh tokens, repaint and reset the scroll ranges. Edits place the caret after
 * closing their block, so that it is checked against the finished lines. Caret changes nest
 * between BeginCaretChange and EndCaretChange, and listeners hear of them once, when the outermost
 * ends.
 */
#include "extlib/syntax_memo/syntax_memo_core.h"

#include <algorithm>
#include <climits>

#include "extlib/syntax_memo/undo_actions.h"

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool IsTrail(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// CR LF, a lone CR and a lone LF each count as one break. The result holds one piece more than
// there are breaks, so it is never empty: "a\r\n" gives "a" and "".
std::vector<std::string> SplitBreaks(const std::string& S)
{
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '\r' || S[i] == '\n') {
            if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') ++i;
            pieces.emplace_back();
        } else {
            pieces.back() += S[i];
        }
    }
    return pieces;
}

// LineText returns a reference, so rows outside the text need an empty string that outlives the
// call.
const std::string kNoLine;

}  // namespace

// The lines report to this object from the start. The hook reached through UpdateScrollRanges is
// the core's own empty one here, since a derived control is not yet constructed.
TDCSyntaxMemoCore::TDCSyntaxMemoCore(TDCSyntaxDataClass SyntaxDataClass)
    : syntaxData_(SyntaxDataClass ? SyntaxDataClass() : std::make_unique<TDCDelphiSyntaxData>()),
      lines_(std::make_unique<TDCMemoStrings>(this)),
      undoList_(std::make_unique<TUndoActionList>(*this))
{
    UpdateScrollRanges();
}

// Defined here because the header only forward-declares TUndoActionList, and unique_ptr needs the
// complete type to delete it.
TDCSyntaxMemoCore::~TDCSyntaxMemoCore() = default;

std::string TDCSyntaxMemoCore::Text() const { return lines_->Text(); }

void TDCSyntaxMemoCore::SetText(const std::string& Value)
{
    // The undo list is cleared after the lines are replaced, so no entry can refer to the old
    // text.
    lines_->SetText(Value);
    undoList_->Clear();
    ResetPosition();
}

int TDCSyntaxMemoCore::LineLength(int Row) const
{
    return Row >= 0 && Row <= lastRow() ? int(lines_->Line(Row).Text.size()) : 0;
}

const std::string& TDCSyntaxMemoCore::LineText(int Row) const
{
    return Row >= 0 && Row <= lastRow() ? lines_->Line(Row).Text : kNoLine;
}

// Columns at or past the line's end come back unchanged. In a line that starts with a two-byte
// character, column 1 becomes 0 and column 2 stays.
int TDCSyntaxMemoCore::SnapCol(int Row, int Col) const
{
    const std::string& s = LineText(Row);
    while (Col > 0 && Col < int(s.size()) && IsTrail(s[std::size_t(Col)])) --Col;
    return Col;
}

// Counts the characters that start before Col, then one cell for each column past the end. For a
// one-byte and a two-byte character (3 bytes), column 3 is cell 2 and column 5 is cell 4.
int TDCSyntaxMemoCore::CellOf(int Row, int Col) const
{
    const std::string& s = LineText(Row);
    const int n = std::min(Col, int(s.size()));
    int cells = 0;
    for (int i = 0; i < n; ++i)
        if (!IsTrail(s[std::size_t(i)])) ++cells;
    return cells + std::max(0, Col - int(s.size()));
}

// The inverse of CellOf, giving the first byte of the character in that cell. With characters of
// 1, 2 and 1 bytes, cell 2 is column 3; cell 5 lies two past the three cells, so it is column 4 +
// 2 = 6.
int TDCSyntaxMemoCore::ColOfCell(int Row, int Cell) const
{
    const std::string& s = LineText(Row);
    int cells = 0;
    for (int i = 0; i < int(s.size()); ++i) {
        if (IsTrail(s[std::size_t(i)])) continue;
        if (cells == Cell) return i;
        ++cells;
    }
    return int(s.size()) + (Cell - cells);
}

// ---------------------------------------------------------------------------------------------------------
// Change notifications of the lines.
void TDCSyntaxMemoCore::MemoMessage(int Msg, int First, int Last)
{
    const int bottom = topRow_ + VisibleRows + PartialRow;
    switch (Msg) {
    case MM_LINECHANGED:
    case MM_LINESINSERTED:
    case MM_LINESDELETED:
        // Row ranges in retok_ and dirty_ are half-open, hence Last + 1. Only the Y values matter;
        // X stays 0.
        retok_.IncludeRange({0, First}, {0, Last + 1});
        // While the undo list is locked, the modified flag is left to AddModification.
        if (!undoList_->Locked) SetModified(true);
        if (Msg != MM_LINECHANGED) {
            // Inserting or deleting lines shifts all rows below, so everything down to the bottom
            // of the view is repainted; a changed line alone is repainted through Retokenise.
            dirty_.IncludeRange({0, First}, {0, std::max(bottom, First + 1)});
            AdjustBookmarks(Msg, First, Last - First + 1);
        }
        // Inside an update block the change is only noted, so OnChange fires once at MM_ENDUPDATE
        // however many lines were touched.
        if (lines_->Updating())
            changedInBlock_ = true;
        else if (OnChange)
            OnChange();
        break;
    case MM_CLEARED:
        // Rows gathered earlier belong to lines that are gone, so they are dropped before the
        // visible rows are marked.
        retok_.Clear();
        retok_.IncludeRange({0, 0}, {0, std::max(bottom, 1)});
        dirty_.IncludeRange({0, 0}, {0, std::max(bottom, 1)});
        break;
    case MM_ENDUPDATE:
        Retokenise();
        if (changedInBlock_) {
            changedInBlock_ = false;
            if (OnChange) OnChange();
        }
        break;
    default:
        break;
    }
}

// Rebuilds the tokens of the changed rows, carrying a changed comment state on into the following rows.
void TDCSyntaxMemoCore::Retokenise()
{
    if (!retok_.Empty || retok_.Start != retok_.End) {
        int last = retok_.End.Y;
        const bool notify = lines_->Notify;
        lines_->Notify = false;
        for (int i = std::max(0, retok_.Start.Y); i < last && i < lines_->Count(); ++i) {
            TDCMemoLine& line = lines_->Line(i);
            const std::uint32_t previousEnd = line.EndState;
            // Each row starts in the state its predecessor ended in, which is why rows are done
            // from top to bottom.
            line.StartState = i > 0 ? lines_->Line(i - 1).EndState : 0;
            // Trailing blanks are dropped from the stored line, so the caret may afterwards stand
            // past its end. InsertText and InsertChar pad the line again when text is put there.
            const std::size_t keep = line.Text.find_last_not_of(' ');
            line.Text.resize(keep == std::string::npos ? 0 : keep + 1);
            TokenizeLine(*syntaxData_, line);
            // Pulls in the following row when this one changes the state or ends in another state
            // than before. If row 4 is the only changed row, last is 5; an opened comment makes it
            // 6, so row 5 is done too, and so on until the state settles.
            if (line.EndState != line.StartState || line.EndState != previousEnd) last = std::max(last, i + 2);
        }
        lines_->Notify = notify;
        dirty_.IncludeRange({0, retok_.Start.Y}, {0, last});
    }
    // Under a paint lock the rows stay in dirty_ until UnlockPaint releases the last lock and
    // repaints them.
    if (!dirty_.Empty && paintLock_ == 0) {
        InvalidateRows(dirty_.Start.Y, dirty_.End.Y);
        dirty_.Clear();
    }
    retok_.Clear();
    UpdateScrollRanges();
}

void TDCSyntaxMemoCore::UnlockPaint()
{
    if (paintLock_ > 0 && --paintLock_ == 0 && !dirty_.Empty) {
        InvalidateRows(dirty_.Start.Y, dirty_.End.Y);
        dirty_.Clear();
    }
}

void TDCSyntaxMemoCore::UpdateScrollRanges()
{
    const int count = lines_->Count();
    VScroll.Page = VisibleRows;
    // With 100 lines and 25 visible rows this is 123, the last line's index 99 plus one row less
    // than a page, which leaves room to scroll the last line to the top.
    VScroll.Max = VScroll.Limit = count >= 2 ? count + VisibleRows - 2 : VisibleRows;
    VScroll.Position = topRow_;
    HScroll.Page = VisibleCols;
    HScroll.Max = 924;
    HScroll.Limit = INT_MAX;
    HScroll.Position = leftCol_;
    ScrollBarsChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Caret and view.
void TDCSyntaxMemoCore::EndCaretChange()
{
    // Only the outermost change reports, so setting row and column together gives one notification
    // with both final values.
    if (--caretChange_ == 0) {
        CaretMoved();
        if (OnColRowChanged) OnColRowChanged(this, col_, row_);
    }
}

// Scrolls by the least amount that shows the caret. With 80 columns and the view at cell 0, a
// caret at cell 90 moves the left edge to 90 - 80 + 1 = 11, making it the last visible cell. Call
// it inside a caret change, since ScrollTo opens a nested one.
void TDCSyntaxMemoCore::KeepCaretInView()
{
    const int cell = CellOf(row_, col_);
    const int cols = std::max(1, VisibleCols), rows = std::max(1, VisibleRows);
    int left = leftCol_, top = topRow_;
    if (cell < left) left = cell;
    if (cell > left + cols - 1) left = cell - cols + 1;
    if (row_ < top) top = row_;
    if (row_ > top + rows - 1) top = row_ - rows + 1;
    if (left != leftCol_ || top != topRow_) ScrollTo(left, top);
}

void TDCSyntaxMemoCore::SetCol(int Value)
{
    Value = std::max(Value, 0);
    if (Value == col_) return;
    BeginCaretChange();
    col_ = Value;
    KeepCaretInView();
    EndCaretChange();
}

void TDCSyntaxMemoCore::SetRow(int Value)
{
    Value = std::max(Value, 0);
    if (Value == row_) return;
    BeginCaretChange();
    const int last = std::max(0, lastRow());
    if (Value > last) {
        // While selecting, a move below the text goes to the end of the last line, even with
        // moBeyondLastLine. As this changes the column, callers that set both set the row first.
        if (Selecting) {
            Value = last;
            col_ = LineLength(last);
        } else if (!(Options & moBeyondLastLine)) {
            Value = last;
        }
    }
    row_ = Value;
    KeepCaretInView();
    EndCaretChange();
}

void TDCSyntaxMemoCore::ResetPosition()
{
    // With the list locked, RecordCaretMove returns at once, so a reset leaves no caret move to
    // undo. The earlier lock state is put back, as the caller may hold the lock itself.
    const bool locked = undoList_->Locked;
    undoList_->Locked = true;
    BeginCaretChange();
    col_ = row_ = 0;
    const bool moved = leftCol_ != 0 || topRow_ != 0;
    leftCol_ = topRow_ = 0;
    if (moved) InvalidateRows(0, VisibleRows + 1);
    EndCaretChange();
    undoList_->Locked = locked;
    UpdateScrollRanges();
}

void TDCSyntaxMemoCore::SetInsertMode(bool Value)
{
    insertMode_ = Value;
    if (OnSetInsertMode) OnSetInsertMode();
}

void TDCSyntaxMemoCore::SetModified(bool Value)
{
    // The count restarts even if the flag is already false, so later edits are counted from this
    // point.
    if (!Value) modificationCount_ = 0;
    if (Value == modified_) return;
    modified_ = Value;
    if (OnModifiedChanged) OnModifiedChanged();
}

// Steps up and down cancel out: two of +1 and two of -1 return to 0 and clear the flag. A count
// below zero is modified as well.
void TDCSyntaxMemoCore::AddModification(int Delta)
{
    modificationCount_ += Delta;
    SetModified(modificationCount_ != 0);
}

void TDCSyntaxMemoCore::ScrollView(int NewLeftCol, int NewTopRow)
{
    NewLeftCol = std::max(NewLeftCol, 0);
    NewTopRow = std::clamp(NewTopRow, 0, std::max(0, lastRow()));
    if (NewLeftCol == leftCol_ && NewTopRow == topRow_) return;
    const int dy = NewTopRow - topRow_;
    const bool horizontal = NewLeftCol != leftCol_;
    leftCol_ = NewLeftCol;
    topRow_ = NewTopRow;
    // Small vertical moves shift the existing picture: with 25 rows the limit is 25 / 4 = 6, so up
    // to 5 rows scroll and 6 or more repaint the whole view. A horizontal move always repaints.
    if (!horizontal && std::abs(dy) < VisibleRows / 4)
        ScrollRows(dy);
    else
        InvalidateRows(topRow_, topRow_ + VisibleRows + 1);
    UpdateScrollRanges();
    // The caret's text position is unchanged here, but its place on screen has moved.
    CaretMoved();
}

void TDCSyntaxMemoCore::ScrollTo(int NewLeftCol, int NewTopRow)
{
    ScrollView(NewLeftCol, NewTopRow);
    // The caret follows into the new view.
    const int cols = std::max(1, VisibleCols), rows = std::max(1, VisibleRows);
    const int cell = CellOf(row_, col_);
    BeginCaretChange();
    // The column goes to the nearer edge of the view: with leftCol_ 10 and 80 columns, a caret at
    // cell 95 lands on cell 89.
    if (cell < leftCol_) col_ = ColOfCell(row_, leftCol_);
    if (cell > leftCol_ + cols - 1) col_ = ColOfCell(row_, leftCol_ + cols - 1);
    if (row_ < topRow_) row_ = topRow_;
    if (Options & moBeyondLastLine)
        row_ = std::min(row_, topRow_ + rows - 1);
    else
        row_ = std::min(row_, std::max(0, lastRow()));
    EndCaretChange();
}

TPoint TDCSyntaxMemoCore::TextToClient(int Col, int Row) const
{
    return {(CellOf(Row, Col) - leftCol_) * CharWidth + GutterWidth, (Row - topRow_) * LineHeight};
}

TPoint TDCSyntaxMemoCore::ClientToText(int X, int Y) const
{
    const int cw = std::max(1, CharWidth), lh = std::max(1, LineHeight);
    // Half a cell is added so that a click goes to the nearest gap between characters. With a
    // gutter of 22 and cells of 8, X = 25 gives cell 0 and X = 27 gives cell 1.
    int cell = (X - GutterWidth + cw / 2) / cw;
    if (X - GutterWidth < 0) cell = 0;
    int row = Y < 0 ? 0 : Y / lh;
    cell = std::clamp(cell, 0, std::max(0, VisibleCols - PartialCol));
    row = std::clamp(row, 0, std::max(0, VisibleRows - PartialRow));
    row += topRow_;
    // A row below the text has no bytes, so there the column equals the cell.
    return {ColOfCell(row, cell + leftCol_), row};
}

TCaretState TDCSyntaxMemoCore::CaretState() const
{
    // Selection ends inside a character (left there by edits after the selection was made) stand at its
    // start, where the edits that act on the selection put them.
    TRect sel = selection_.Bounds();
    sel.Left = SnapCol(sel.Top, sel.Left);
    sel.Right = SnapCol(sel.Bottom, sel.Right);
    return {leftCol_, topRow_, col_, row_, sel};
}

// The saved view returns only if the saved caret lies outside the current one, which avoids
// needless jumps. ScrollView is used because ScrollTo would drag the current caret along.
void TDCSyntaxMemoCore::RestoreCaretState(const TCaretState& S)
{
    const int rows = std::max(1, VisibleRows), cols = std::max(1, VisibleCols);
    const int cell = CellOf(S.Row, S.Col);
    if (S.Row < topRow_ || S.Row >= topRow_ + rows || cell < leftCol_ || cell >= leftCol_ + cols)
        ScrollView(S.LeftCol, S.TopRow);
    const bool selecting = Selecting;
    // With Selecting on, SetRow would force a row below the text to the end of the last line
    // instead of the saved place.
    Selecting = false;
    SetRow(S.Row);
    SetCol(S.Col);
    Selecting = selecting;
    const TDCTextArea old = selection_;
    selection_.SetBounds(S.Selection);
    RepaintSelectionChange(old);
}

void TDCSyntaxMemoCore::RecordCaretMove()
{
    if (undoList_->Locked || CaretState() == lastCaret_) return;
    // Scrolling or a change of selection alone is not recorded. The comparison is with the last
    // SaveCaretState, so that must be called before the move.
    if (col_ == lastCaret_.Col && row_ == lastCaret_.Row) return;
    undoList_->Add(std::make_unique<TCaretUndo>(*this));
}

// ---------------------------------------------------------------------------------------------------------
// Selection.
void TDCSyntaxMemoCore::RepaintSelectionChange(const TDCTextArea& Old)
{
    // The selection's last row is included, hence + 1. Old and new rows are both repainted, to
    // remove the old highlight and draw the new one.
    if (!Old.Empty) InvalidateRows(Old.Start.Y, Old.End.Y + 1);
    if (!selection_.Empty) InvalidateRows(selection_.Start.Y, selection_.End.Y + 1);
}

void TDCSyntaxMemoCore::SetSelection(TPoint From, TPoint To)
{
    const TDCTextArea old = selection_;
    // IncludeRange widens an existing area, so the old selection must be emptied first.
    selection_.Clear();
    selection_.IncludeRange(From, To);
    RepaintSelectionChange(old);
}

void TDCSyntaxMemoCore::ClearSelection()
{
    if (selection_.Empty) return;
    const TDCTextArea old = selection_;
    selection_.Clear();
    RepaintSelectionChange(old);
}

// A selection within a single character counts as none: bytes 0 to 1 of a two-byte character snap
// to 0 and 0.
bool TDCSyntaxMemoCore::HasSelection() const
{
    if (selection_.Empty) return false;
    const TRect r = CaretState().Selection;
    return r.Top != r.Bottom || r.Left != r.Right;
}

std::string TDCSyntaxMemoCore::SelText() const
{
    return selection_.Empty ? std::string() : GetRangeText(selection_.Bounds(), false);
}

TPoint TDCSyntaxMemoCore::LimitToText(TPoint P) const
{
    const int last = std::max(0, lastRow());
    if (P.Y > last) P.Y = last;
    // The row is limited first, because the column limit depends on the row finally chosen.
    P.X = std::min(P.X, LineLength(P.Y));
    return P;
}

// ---------------------------------------------------------------------------------------------------------
// Text operations.
int TDCSyntaxMemoCore::InsertText(int Col, int Row, const std::string& S)
{
    if (S.empty()) return 0;
    lines_->BeginUpdate();
    const int added = lines_->EnsureCount(Row + 1);
    Col = SnapCol(Row, Col);
    const std::vector<std::string> pieces = SplitBreaks(S);
    const int breaks = int(pieces.size()) - 1;
    // The new rows are opened below Row before any text is written, so the lines that follow are
    // pushed down and not overwritten.
    if (breaks > 0) lines_->InsertLines(Row + 1, breaks);
    std::string line = lines_->Get(Row);
    if (int(line.size()) < Col) line.resize(std::size_t(Col), ' ');
    const std::string tail = line.substr(std::size_t(Col));
    line.resize(std::size_t(Col));
    if (breaks == 0) {
        lines_->Put(Row, line + pieces[0] + tail);
    } else {
        lines_->Put(Row, line + pieces[0]);
        for (int k = 1; k < breaks; ++k) lines_->Put(Row + k, pieces[std::size_t(k)]);
        lines_->Put(Row + breaks, pieces.back() + tail);
    }
    lines_->EndUpdate();
    BeginCaretChange();
    SetRow(Row + breaks);
    // The column comes from the inserted text, not from the stored line, so inserted blanks that
    // were dropped at the line's end still move the caret.
    SetCol(breaks == 0 ? Col + int(pieces[0].size()) : int(pieces.back().size()));
    EndCaretChange();
    return added;
}

// Keeps the head of the first row and the tail of the last, and removes the rows between. Deleting
// from column 1 of "abc" to column 2 of "def" below it leaves "af" in one line. A range reaching
// below the text has no tail.
void TDCSyntaxMemoCore::DeleteRange(const TRect& R, bool JoinBeyondEnd)
{
    if (R.Top > lastRow()) return;
    lines_->BeginUpdate();
    const std::string& first = lines_->Line(R.Top).Text;
    const int left = SnapCol(R.Top, R.Left);
    std::string head = first.substr(0, std::min(first.size(), std::size_t(left)));
    // A start past the line's end is padded with blanks, so the tail joins at the column asked
    // for.
    head.resize(std::size_t(left), ' ');
    std::string tail;
    int deleteTo = std::min(R.Bottom, lastRow());  // rows Top + 1 .. deleteTo go
    if (R.Top == R.Bottom && R.Right > int(first.size())) {
        // Range 3 to 4 on "abc" with "def" below gives "abcdef".
        if (JoinBeyondEnd && R.Top < lastRow()) {
            tail = lines_->Line(R.Top + 1).Text;
            deleteTo = R.Top + 1;
        }
    } else if (R.Bottom <= lastRow()) {
        const std::string& bottom = lines_->Line(R.Bottom).Text;
        const int right = SnapCol(R.Bottom, R.Right);
        if (right < int(bottom.size())) tail = bottom.substr(std::size_t(right));
    }
    // Head and tail are copies taken before this point, because removing rows may invalidate
    // references into the lines.
    if (deleteTo > R.Top) lines_->DeleteLines(R.Top + 1, deleteTo - R.Top);
    lines_->Put(R.Top, head + tail);
    lines_->EndUpdate();
}

std::string TDCSyntaxMemoCore::GetRangeText(const TRect& R, bool WantBreak) const
{
    // Columns inside a character move to its start, as DeleteRange moves them: the text reported for a
    // range is exactly the text its deletion removes.
    auto part = [&](int row, int from, int to) {
        const std::string& s = LineText(row);
        from = SnapCol(row, from);
        to = SnapCol(row, to);
        from = std::clamp(from, 0, int(s.size()));
        to = std::clamp(to, from, int(s.size()));
        return s.substr(std::size_t(from), std::size_t(to - from));
    };
    if (R.Top == R.Bottom) {
        std::string s = part(R.Top, R.Left, R.Right);
        // An empty result on one row can stand for a deleted line break, which the caller asks for
        // with WantBreak.
        return s.empty() && WantBreak ? "\r\n" : s;
    }
    // INT_MAX means up to the line's end; part clamps it to the length.
    std::string s = part(R.Top, R.Left, INT_MAX) + "\r\n";
    for (int row = R.Top + 1; row < R.Bottom; ++row) s += LineText(row) + "\r\n";
    return s + part(R.Bottom, 0, R.Right);
}

void TDCSyntaxMemoCore::InsertChar(int Col, int Row, const std::string& Ch)
{
    if (Ch.empty()) return;
    lines_->BeginUpdate();
    int added = lines_->EnsureCount(Row + 1);
    Col = SnapCol(Row, Col);
    std::string line = lines_->Get(Row);
    if (int(line.size()) < Col) line.resize(std::size_t(Col), ' ');
    std::string replaced;
    // Overwriting takes out the whole character under the caret with all its bytes, and keeps it
    // for the undo entry. At the line's end there is nothing to replace, so the character is
    // added.
    if (!insertMode_ && Col < int(line.size())) {
        int n = 1;
        while (Col + n < int(line.size()) && IsTrail(line[std::size_t(Col + n)])) ++n;
        replaced = line.substr(std::size_t(Col), std::size_t(n));
        line.erase(std::size_t(Col), std::size_t(n));
    }
    line.insert(std::size_t(Col), Ch);
    lines_->Put(Row, line);
    lines_->EndUpdate();
    BeginCaretChange();
    SetRow(Row);
    // A blank typed after "ab" is dropped from the line, yet the caret stands at 3; a following
    // "c" pads the line again and gives "ab c".
    SetCol(Col + int(Ch.size()));
    EndCaretChange();
    // While the list is locked, the character is neither recorded nor counted as a modification.
    if (!undoList_->Locked) {
        undoList_->Add(std::make_unique<TCharUndo>(*this, Ch, replaced, std::max(0, added - 1)));
        AddModification(1);
    }
}

// Counts leading blanks but never past Col: a line indented by 4 gives 2 for column 2. Tabs do not
// count as blanks.
int TDCSyntaxMemoCore::IndentOf(int Col, int Row) const
{
    if (Row > lastRow()) return 0;
    const std::string& s = LineText(Row);
    int n = 0;
    while (n < int(s.size()) && s[std::size_t(n)] == ' ') ++n;
    return std::min(n, Col);
}

// ---------------------------------------------------------------------------------------------------------
// Bookmarks.
void TDCSyntaxMemoCore::ToggleBookmark(int N)
{
    if (N < 0 || N > 9 || row_ > lastRow()) return;
    TDCBookmark& b = bookmarks_[N];
    // On its own row the bookmark is removed; from another row it moves to the caret, together
    // with the current view.
    if (b.Set && b.Row == row_)
        b.Set = false;
    else
        b = {leftCol_, topRow_, col_, row_, true};
    InvalidateGutter();
}

void TDCSyntaxMemoCore::GotoBookmark(int N)
{
    if (N < 0 || N > 9 || !bookmarks_[N].Set) return;
    const TDCBookmark b = bookmarks_[N];
    if (b.Row < topRow_ || b.Row >= topRow_ + std::max(1, VisibleRows) || b.Col < leftCol_ ||
        b.Col >= leftCol_ + std::max(1, VisibleCols))
        ScrollView(b.LeftCol, b.TopRow);
    BeginCaretChange();
    SetRow(b.Row);
    SetCol(b.Col);
    EndCaretChange();
}

void TDCSyntaxMemoCore::AdjustBookmarks(int Kind, int FirstRow, int RowCount)
{
    bool changed = false;
    for (TDCBookmark& b : bookmarks_) {
        if (!b.Set) continue;
        const int old = b.Row;
        if (Kind == MM_LINESINSERTED) {
            // A break inserted at column 0 moves the row's own text down, and the bookmark goes
            // with it: with the caret at the start of row 4, one line inserted at row 5 moves a
            // bookmark from 4 to 5. This relies on col_ still being the column before the edit, as
            // InsertText moves the caret only afterwards.
            if (b.Row >= FirstRow || (b.Row == FirstRow - 1 && col_ == 0)) b.Row += RowCount;
        } else if (Kind == MM_LINESDELETED) {
            if (b.Row > FirstRow)
                b.Row = std::max(FirstRow, b.Row - RowCount);
            else if (b.Row == FirstRow && FirstRow > lastRow())
                b.Row = std::max(0, lastRow());
        }
        changed = changed || b.Row != old;
    }
    if (changed) InvalidateGutter();
}

void TDCSyntaxMemoCore::GutterClick(TPoint MouseDownPos, TPoint MouseUpPos)
{
    if (OnGutterClick) OnGutterClick(this, MouseDownPos, MouseUpPos);
}
