// The syntax memo's keyboard, clipboard and mouse handling. `ReadOnly` stops every change of the text
// here: typing, Enter, smart tab, Backspace, Delete, cut, paste, undo and redo.
#include <algorithm>

#include "extlib/syntax_memo/syntax_memo_core.h"
#include "extlib/syntax_memo/undo_actions.h"

namespace {

// UTF-8 continuation bytes have 10 as their top two bits (0x80 to 0xBF). Columns in this code are
// byte offsets, so the helpers below use this test to keep the caret off the middle of a
// character.
bool IsTrail(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Needs col to lie inside s. For a two-byte character such as C3 A9 the count grows from 1 to 2
// and stops at the next byte that starts a character.
int CharLengthAt(const std::string& s, int col)
{
    int n = 1;
    while (col + n < int(s.size()) && IsTrail(s[std::size_t(col + n)])) ++n;
    return n;
}

// Walks back from col to the byte that starts the character. In "a" followed by C3 A9, column 3
// gives 2, so the step back lands on column 1. Needs a col from 1 to the size of s.
int CharLengthBefore(const std::string& s, int col)
{
    int n = 1;
    while (col - n > 0 && IsTrail(s[std::size_t(col - n)])) ++n;
    return n;
}

// The virtual key codes for Page Up, Page Down, End, Home and the four arrows are consecutive, so
// one range test covers them.
bool IsMoveKey(std::uint16_t Key) { return Key >= VK_PRIOR && Key <= VK_DOWN; }

}  // namespace

void TDCSyntaxMemoCore::KeyDown(std::uint16_t Key, TShiftState Shift)
{
    // A caret that an edit left inside a character stands at its start before the key acts.
    col_ = SnapCol(row_, col_);
    // Undo actions take their Before state from the last saved one, so this must come before the
    // key changes the caret, the selection or the text.
    SaveCaretState();
    const bool ctrl = Shift & ssCtrl, shift = Shift & ssShift;
    if (IsMoveKey(Key)) {
        MoveKey(Key, Shift);
        return;
    }
    if (ctrl && Key >= VK_0 && Key <= VK_9) {
        if (shift)
            ToggleBookmark(Key - VK_0);
        else
            GotoBookmark(Key - VK_0);
        return;
    }
    switch (Key) {
    case VK_BACK: Backspace(); break;
    // With a TabWidth of 4, Tab takes column 9 to 4 * (2 + 1) = 12, and Shift+Tab takes column 8
    // to 4 * (2 - 1) = 4. In the first tab stop Shift+Tab works out a negative column, such as -4
    // from column 3, which is raised to 0. Blanks are inserted just in the smart tab case; the
    // others move the caret.
    case VK_TAB:
        if (shift)
            SetCol(std::max(0, TabWidth * (col_ / TabWidth - 1)));
        else if (insertMode_ && !ReadOnly && (Options & moSmartTab))
            SmartTab();
        else
            SetCol(TabWidth * (col_ / TabWidth + 1));
        break;
    case VK_RETURN: Enter(); break;
    case VK_ESCAPE:
        // Escape ends a running mouse selection. With mouseDown_ false, later moves and the
        // release of the button return early and so cannot take the selection up again.
        if (mouseDown_) {
            Selecting = DragPending = false;
            mouseDown_ = false;
            SetAutoScroll(false);
            ClearSelection();
        }
        break;
    case VK_INSERT:
        if (!(Shift & ssKeyMask))
            SetInsertMode(!insertMode_);
        else if (ctrl && !selection_.Empty)
            CopyToClipboard();
        else if (shift)
            PasteFromClipboard();
        break;
    case VK_DELETE:
        if (shift)
            CutToClipboard();
        else
            DeleteKey();
        break;
    case 'C': if (ctrl && !selection_.Empty) CopyToClipboard(); break;
    case 'V': if (ctrl) PasteFromClipboard(); break;
    case 'X': if (ctrl) CutToClipboard(); break;
    case 'Z':
        if (ctrl && shift)
            Redo();
        else if (ctrl)
            Undo();
        break;
    default: break;
    }
}

void TDCSyntaxMemoCore::KeyUp(std::uint16_t, TShiftState Shift)
{
    // A mouse drag also uses Selecting, so letting go of Shift must not end it while the button is
    // down.
    if (!(Shift & ssShift) && !mouseDown_) Selecting = false;
}

// The caret position before the key is kept in old. The switch then moves the caret, and with
// Shift held the end of the selection that stood at old is carried to the new position. Row and
// column changes are bracketed by BeginCaretChange and EndCaretChange, and the selection is
// updated after the bracket is closed.
void TDCSyntaxMemoCore::MoveKey(std::uint16_t Key, TShiftState Shift)
{
    const bool ctrl = Shift & ssCtrl, shift = Shift & ssShift;
    const TPoint old{col_, row_};
    if (shift) {
        // MoveEnd below works from the old caret position, so a selection with neither end at the
        // caret cannot be extended. It is dropped and a new one begins here.
        if (!selection_.Empty && selection_.Start != old && selection_.End != old) ClearSelection();
        Selecting = true;
    } else {
        Selecting = false;
        // With persistent blocks a plain caret move leaves the selection standing.
        if (!(Options & moPersistentBlocks)) ClearSelection();
    }
    const int rows = std::max(1, VisibleRows);
    const int last = std::max(0, lastRow());
    BeginCaretChange();
    switch (Key) {
    // A page is one row less than the view, so one row stays in sight. With 20 rows, a top row of
    // 50 and the caret on 55, the view goes to 31 and the caret to 36, still five rows below the
    // top. Near the start the view goes to 0 and the caret moves up by the old top row: top 12 and
    // caret 15 give row 3. The target is computed before ScrollTo changes topRow_.
    case VK_PRIOR:
        if (ctrl)
            SetRow(topRow_);
        else if (topRow_ == 0)
            SetRow(0);
        else if (topRow_ > rows) {
            const int target = row_ - (rows - 1);
            ScrollTo(leftCol_, topRow_ - (rows - 1));
            SetRow(target);
        } else {
            const int target = row_ - topRow_;
            ScrollTo(leftCol_, 0);
            SetRow(target);
        }
        break;
    // Scrolling stops with the last line at the top of the view. The caret's target is worked out
    // apart from that limit, from the row it had before the scroll.
    case VK_NEXT:
        if (ctrl)
            SetRow(topRow_ + rows - 1);
        else if (topRow_ < lines_->Count()) {
            const int target = row_ + rows - 1;
            ScrollTo(leftCol_, std::min(topRow_ + rows - 1, last));
            SetRow(target);
        } else {
            SetRow(row_ + rows);
        }
        break;
    case VK_END:
        // The row has to change first, because the line length on the next line is read for the
        // row the caret ends on.
        if (ctrl) SetRow(last);
        SetCol(LineLength(row_));
        break;
    case VK_HOME:
        if (ctrl) SetRow(0);
        SetCol(0);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (Selecting && row_ > lastRow() + 1) break;
        if (ctrl) {
            if (Key == VK_LEFT) WordLeft(); else WordRight();
        } else if (Key == VK_LEFT) {
            const std::string& s = LineText(row_);
            // Inside the text one step covers the bytes of a whole character. Past the line's end
            // there are no characters, so the step is a single column.
            SetCol(col_ > 0 && col_ <= int(s.size()) ? col_ - CharLengthBefore(s, col_) : col_ - 1);
        } else {
            const std::string& s = LineText(row_);
            SetCol(col_ < int(s.size()) ? col_ + CharLengthAt(s, col_) : col_ + 1);
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (ctrl) {
            ScrollTo(leftCol_, topRow_ + (Key == VK_UP ? -1 : 1));
        } else {
            SetRow(row_ + (Key == VK_UP ? -1 : 1));
            // The same byte column can fall inside a character of the new line: column 1 is the
            // second byte of a line that starts with C3 A9. SnapCol corrects this after the row
            // has changed.
            SetCol(SnapCol(row_, col_));
        }
        break;
    default: break;
    }
    EndCaretChange();
    if (shift) {
        const TDCTextArea oldSel = selection_;
        // Both positions are limited to the text, since the caret may stand past a line's end or
        // below the last line. The old selection is kept so that the repaint can compare the two.
        selection_.MoveEnd(LimitToText({col_, row_}), LimitToText(old));
        RepaintSelectionChange(oldSel);
    }
    RecordCaretMove();
}

// Skips break characters to the left, then the word before them, and stops at that word's start.
// In "foo bar" column 7 goes to 4, and 4 goes to 0. A caret past the line's end counts from the
// end, and column 0 goes to the end of the row above, if there is one.
void TDCSyntaxMemoCore::WordLeft()
{
    const std::string& s = LineText(row_);
    int c = std::min(col_, int(s.size()));
    if (c == 0) {
        if (row_ > 0) {
            SetRow(row_ - 1);
            SetCol(LineLength(row_));
        }
        return;
    }
    while (c > 0 && syntaxData_->IsBreakChar(s[std::size_t(c - 1)])) --c;
    while (c > 0 && !syntaxData_->IsBreakChar(s[std::size_t(c - 1)])) --c;
    SetCol(c);
}

// Skips the rest of the word and then the break characters after it, so in "foo  bar" column 0
// goes to 5. From the line's end or beyond, the caret goes to the first character of the next row
// that is no break character; on the last row it stays.
void TDCSyntaxMemoCore::WordRight()
{
    const std::string& s = LineText(row_);
    const int len = int(s.size());
    int c = col_;
    if (c >= len) {
        if (row_ >= lastRow()) return;
        // MoveKey calls this inside its own bracket, so BeginCaretChange and EndCaretChange have
        // to work nested.
        BeginCaretChange();
        SetRow(row_ + 1);
        const std::string& next = LineText(row_);
        int n = 0;
        while (n < int(next.size()) && syntaxData_->IsBreakChar(next[std::size_t(n)])) ++n;
        SetCol(n);
        EndCaretChange();
        return;
    }
    while (c < len && !syntaxData_->IsBreakChar(s[std::size_t(c)])) ++c;
    while (c < len && syntaxData_->IsBreakChar(s[std::size_t(c)])) ++c;
    SetCol(c);
}

// ---------------------------------------------------------------------------------------------------------
// Typing and deleting.
void TDCSyntaxMemoCore::DeleteSelectionText()
{
    if (!HasSelection()) {
        ClearSelection();
        return;
    }
    // A selection that an edit left reaching past its line's end removes no line break it does not show.
    const TRect r = CaretState().Selection;  // ends inside a character stand at its start
    DeleteRange(r, false);
    ClearSelection();
    BeginCaretChange();
    SetRow(r.Top);
    SetCol(r.Left);
    EndCaretChange();
}

void TDCSyntaxMemoCore::KeyPress(const std::string& Ch)
{
    // Control characters are left to KeyDown, which handles Enter, Tab and Backspace. Without the
    // cast, bytes from 0x80 up would be negative where char is signed, and non-ASCII input would
    // be dropped as control characters.
    if (Ch.empty() || static_cast<unsigned char>(Ch[0]) < 32 || ReadOnly) return;
    col_ = SnapCol(row_, col_);
    SaveCaretState();
    if (!(Options & moPersistentBlocks) && HasSelection()) {
        // The replaced selection is kept as an action of its own, so that undo gives it back.
        const std::string deleted = SelText();
        DeleteSelectionText();
        if (!undoList_->Locked) {
            undoList_->Add(std::make_unique<TBlockUndo>(*this, 1, "", deleted, false, 0));
            AddModification(1);
        }
        // The next undo action takes this state as its Before: the caret at the start of the
        // removed text, with no selection. Undoing the character then leads back to the state
        // between the two actions.
        SaveCaretState();
    }
    InsertChar(col_, row_, Ch);
}

// In insert mode, or on the last line, this breaks the line and may add an indent. In overwrite
// mode on an earlier line it goes to the indent of the next row and leaves the line breaks alone.
void TDCSyntaxMemoCore::Enter()
{
    if (ReadOnly) return;
    SaveCaretState();
    std::string deleted;
    if (!(Options & moPersistentBlocks) && HasSelection()) {
        deleted = SelText();
        DeleteSelectionText();
    }
    std::string text = "\r\n";
    if (!insertMode_ && row_ < lastRow()) {
        // Only a caret move follows; the removed selection is kept as an action of its own.
        if (!deleted.empty() && !undoList_->Locked) {
            undoList_->Add(std::make_unique<TBlockUndo>(*this, 1, "", deleted, false, 0));
            AddModification(1);
            SaveCaretState();
        }
        BeginCaretChange();
        SetRow(row_ + 1);
        // Reads the indent for the row just entered, so it must follow SetRow.
        SetCol(IndentOf(col_, row_));
        EndCaretChange();
        RecordCaretMove();
        return;
    }
    // The indent is made of blanks and belongs to the inserted text, so undo removes it together
    // with the line break.
    if (insertMode_ && (Options & moAutoIndent)) text.append(std::size_t(IndentOf(col_, row_)), ' ');
    const int added = InsertText(col_, row_, text);
    if (!undoList_->Locked) {
        // The line break and the selection it replaced share one action, so a single undo brings
        // both back. The persistent flag tells the action to insert at the caret and not at the
        // start of the selection. The last argument is the number of lines that undo removes above
        // the insertion point.
        undoList_->Add(std::make_unique<TBlockUndo>(*this, 0, text, deleted, (Options & moPersistentBlocks) != 0,
                                                    std::max(0, added - 1)));
        AddModification(1);
    }
}

// Looks upwards for the nearest line in which the next word begins to the right of the caret, and
// fills with blanks up to there. Under "int  count" with the caret at column 1, the scan passes
// "nt" to 3 and the blanks to 5, so four blanks go in. A line too short to help leaves c at the
// caret, and the line above it is tried. If none fits, nothing is inserted.
void TDCSyntaxMemoCore::SmartTab()
{
    if (ReadOnly) return;
    SaveCaretState();
    for (int r = std::min(row_, lastRow() + 1) - 1; r >= 0; --r) {
        const std::string& s = LineText(r);
        int c = col_;
        while (c < int(s.size()) && s[std::size_t(c)] != ' ') ++c;
        while (c < int(s.size()) && s[std::size_t(c)] == ' ') ++c;
        if (c > col_) {
            const std::string blanks(std::size_t(c - col_), ' ');
            const int added = InsertText(col_, row_, blanks);
            if (!undoList_->Locked) {
                // Persistent is true whatever the options, because no selection is replaced: undo
                // and redo must work at the caret even if text was selected.
                undoList_->Add(std::make_unique<TBlockUndo>(*this, 0, blanks, "", true, std::max(0, added - 1)));
                AddModification(1);
            }
            return;
        }
    }
}

void TDCSyntaxMemoCore::Backspace()
{
    if (ReadOnly) return;
    SaveCaretState();
    DoBackspace(true);
}

// Below the text only the caret moves. Otherwise it joins two lines, unindents a blank line, or
// removes the character before the caret. TDeleteUndo::Redo passes false for Record to replay the
// key without a new action.
void TDCSyntaxMemoCore::DoBackspace(bool Record)
{
    if (row_ > lastRow()) {
        if (col_ > 0)
            SetCol(col_ - 1);
        else if (row_ > 0) {
            BeginCaretChange();
            SetRow(row_ - 1);
            SetCol(LineLength(row_));
            EndCaretChange();
        }
        if (Record) RecordCaretMove();
        return;
    }
    const TDCMemoLine& line = lines_->Line(row_);
    const bool blankLine = line.Text.empty() || (line.Tokens.size() == 1 && line.Tokens[0].Kind == tkSpace &&
                                                 line.Text.find_first_not_of(' ') == std::string::npos);
    std::string removed;
    if (col_ == 0) {
        if (row_ == 0) return;
        // Measured before the join, which makes the upper line longer. With 10 bytes above and 4
        // here, the caret must stand at 10, the seam, and not at 14.
        const int prevLen = LineLength(row_ - 1);
        DeleteRange({prevLen, row_ - 1, 0, row_});
        BeginCaretChange();
        SetRow(row_ - 1);
        SetCol(prevLen);
        EndCaretChange();
        removed = "\r\n";
    } else if ((Options & moBackUnindent) && blankLine) {
        // Finds the nearest line above whose leading blanks are fewer than the caret's column.
        // From column 8, with lines above indented by 8 and then 4, the result is 4. Empty lines
        // are passed over, and a line that starts without blanks ends the search at 0. Just the
        // caret moves, so this is recorded as a caret move.
        int indent = 0;
        for (int r = row_ - 1; r >= 0; --r) {
            const TDCMemoLine& above = lines_->Line(r);
            if (above.Text.empty()) continue;
            if (above.Tokens.empty() || above.Tokens[0].Kind != tkSpace) break;
            if (int(above.Tokens[0].Length) < col_) {
                indent = int(above.Tokens[0].Length);
                break;
            }
        }
        SetCol(indent);
        if (Record) RecordCaretMove();
        return;
    } else {
        const std::string& s = line.Text;
        if (col_ <= int(s.size())) {
            const int n = CharLengthBefore(s, col_);
            // s refers to the line itself, so the bytes are copied out before DeleteRange changes
            // it.
            removed = s.substr(std::size_t(col_ - n), std::size_t(n));
            DeleteRange({col_ - n, row_, col_, row_});
            SetCol(col_ - n);
        } else {
            SetCol(col_ - 1);
        }
    }
    if (!Record || undoList_->Locked) return;
    if (removed.empty()) {
        RecordCaretMove();
        return;
    }
    // Must be built after the caret has moved, because the constructor reads the current caret as
    // After, and for kind 1 that is where undo puts the text back.
    undoList_->Add(std::make_unique<TDeleteUndo>(*this, 1, removed));
    AddModification(1);
}

void TDCSyntaxMemoCore::DeleteKey()
{
    if (ReadOnly) return;
    SaveCaretState();
    // With persistent blocks Delete acts on the character at the caret even when text is selected.
    if ((Options & moPersistentBlocks) || !HasSelection()) {
        DoDeleteChar(true, true);
        return;
    }
    const std::string deleted = SelText();
    DeleteSelectionText();
    if (!undoList_->Locked) {
        undoList_->Add(std::make_unique<TBlockUndo>(*this, 1, "", deleted, false, 0));
        AddModification(1);
    }
}

// Removes the whole character at the caret, or joins the next line when the caret is at or past
// the line's end. At the end of the last line nothing is removed, so no action is added.
void TDCSyntaxMemoCore::DoDeleteChar(bool Record, bool)
{
    if (row_ > lastRow()) return;
    col_ = SnapCol(row_, col_);
    const std::string& s = lines_->Line(row_).Text;
    std::string removed;
    if (col_ < int(s.size())) {
        const int n = CharLengthAt(s, col_);
        removed = s.substr(std::size_t(col_), std::size_t(n));
        DeleteRange({col_, row_, col_ + n, row_});
    } else if (row_ < lastRow()) {
        // A range that reaches one column further stands for the line break here. Undo puts it
        // back as "\r\n".
        DeleteRange({col_, row_, col_ + 1, row_});
        removed = "\r\n";
    }
    if (Record && !removed.empty() && !undoList_->Locked) {
        // Kind 0 has undo insert at the Before position, since Delete leaves the caret in place.
        undoList_->Add(std::make_unique<TDeleteUndo>(*this, 0, removed));
        AddModification(1);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard, undo and redo.
void TDCSyntaxMemoCore::CopyToClipboard()
{
    if (!selection_.Empty) SetClipboardText(SelText());
}

void TDCSyntaxMemoCore::CutToClipboard()
{
    if (ReadOnly || !HasSelection()) return;
    SaveCaretState();
    // Copying needs the selection, so it must come before the deletion.
    CopyToClipboard();
    const std::string deleted = SelText();
    DeleteSelectionText();
    if (!undoList_->Locked) {
        undoList_->Add(std::make_unique<TBlockUndo>(*this, 1, "", deleted, false, 0));
        AddModification(1);
    }
}

// Replaced and pasted text go into one action, so one undo reverses both. With persistent blocks
// the old selection's text stays, and the pasted text becomes the new selection. LockPaint needs
// its UnlockPaint, so a return added between them must release it too.
void TDCSyntaxMemoCore::PasteFromClipboard()
{
    if (ReadOnly) return;
    const std::string text = ClipboardText();
    if (text.empty()) return;
    SaveCaretState();
    LockPaint();
    const bool persistent = Options & moPersistentBlocks;
    std::string deleted;
    if (!persistent && HasSelection()) {
        deleted = SelText();
        DeleteSelectionText();
    }
    // Kept because the insertion moves the caret, and the start is needed for the selection
    // afterwards.
    const TPoint at{SnapCol(row_, col_), row_};
    const int added = InsertText(at.X, at.Y, text);
    // Comes before the action is built, so that the action's After state holds the new selection.
    if (persistent) SetSelection(at, {col_, row_});
    if (!undoList_->Locked) {
        undoList_->Add(std::make_unique<TBlockUndo>(*this, 0, text, deleted, persistent, std::max(0, added - 1)));
        AddModification(1);
    }
    UnlockPaint();
}

void TDCSyntaxMemoCore::Undo()
{
    if (ReadOnly) return;
    LockPaint();
    undoList_->Undo();
    UnlockPaint();
}

void TDCSyntaxMemoCore::Redo()
{
    if (ReadOnly) return;
    LockPaint();
    undoList_->Redo();
    UnlockPaint();
}

// ---------------------------------------------------------------------------------------------------------
// Mouse.
void TDCSyntaxMemoCore::PlaceCaret(TPoint P)
{
    BeginCaretChange();
    SetRow(P.Y);
    SetCol(P.X);
    EndCaretChange();
}

void TDCSyntaxMemoCore::MouseDown(int X, int Y, TShiftState Shift)
{
    SaveCaretState();
    gutterPress_ = X < GutterWidth;
    // A press in the gutter counts as one at the left edge of the text in the same row.
    if (gutterPress_) X = GutterWidth;
    const TPoint p = ClientToText(X, Y);
    pressPoint_ = {X, Y};
    mousePoint_ = {X, Y};
    mouseDown_ = true;
    moved_ = false;
    // A press inside the selection may start a drag or be a plain click, so the selection is kept
    // for now. MouseUp drops it if the mouse has not moved.
    DragPending = !gutterPress_ && selection_.Contains(p.X, p.Y);
    Selecting = !DragPending;
    if (Shift & ssShift) {
        const TPoint old{col_, row_};
        PlaceCaret(p);
        const TDCTextArea oldSel = selection_;
        selection_.MoveEnd(LimitToText({col_, row_}), LimitToText(old));
        RepaintSelectionChange(oldSel);
    } else if (!DragPending) {
        if (!(Options & moPersistentBlocks)) ClearSelection();
        PlaceCaret(p);
    }
    RecordCaretMove();
}

void TDCSyntaxMemoCore::MouseMove(int X, int Y, TShiftState)
{
    if (!mouseDown_) return;
    if (gutterPress_) {
        // While the mouse stays in the row it was pressed in, this is still a gutter click and the
        // caret does not follow.
        if (ClientToText(GutterWidth, Y).Y == ClientToText(GutterWidth, pressPoint_.Y).Y) return;
        gutterPress_ = false;  // a line selection now, no gutter click
    }
    SaveCaretState();
    mousePoint_ = {X, Y};
    const TPoint old{col_, row_};
    // Done once per press. A selection that does not touch the caret cannot be extended from it
    // and is dropped; for a drag the selected text is taken now.
    if (!moved_) {
        moved_ = true;
        if (Selecting && !selection_.Empty && selection_.End != old && selection_.Start != old) ClearSelection();
        if (DragPending) dragText_ = SelText();
    }
    const int right = GutterWidth + std::max(1, VisibleCols) * CharWidth;
    const int bottom = std::max(1, VisibleRows) * LineHeight;
    // The speed grows with the distance outside the text, with at least one column or row per
    // tick. With a CharWidth of 8, a mouse 20 pixels past the right edge gives 2, and 3 pixels
    // gives 1. Left and up are negative.
    autoCols_ = X < GutterWidth ? -std::max(1, (GutterWidth - X) / std::max(1, CharWidth))
                : X > right ? std::max(1, (X - right) / std::max(1, CharWidth)) : 0;
    autoRows_ = Y < 0 ? -std::max(1, -Y / std::max(1, LineHeight))
                : Y > bottom ? std::max(1, (Y - bottom) / std::max(1, LineHeight)) : 0;
    SetAutoScroll(autoCols_ != 0 || autoRows_ != 0);
    PlaceCaret(ClientToText(X, Y));
    if (Selecting) {
        const TDCTextArea oldSel = selection_;
        selection_.MoveEnd(LimitToText({col_, row_}), LimitToText(old));
        RepaintSelectionChange(oldSel);
    }
    RecordCaretMove();
}

// Repeats the last step while the mouse rests outside the text, where no move events arrive. The
// row is held between 0 and the last line and the column at 0 or above, and the selection follows
// as in MouseMove.
void TDCSyntaxMemoCore::AutoScrollTick()
{
    if (!mouseDown_ || (autoCols_ == 0 && autoRows_ == 0)) return;
    SaveCaretState();
    const TPoint old{col_, row_};
    const int row = std::min(row_ + autoRows_, std::max(0, lastRow()));
    PlaceCaret({std::max(0, col_ + autoCols_), std::max(0, row)});
    if (Selecting) {
        const TDCTextArea oldSel = selection_;
        selection_.MoveEnd(LimitToText({col_, row_}), LimitToText(old));
        RepaintSelectionChange(oldSel);
    }
    RecordCaretMove();
}

void TDCSyntaxMemoCore::MouseUp(int X, int Y, TShiftState)
{
    SetAutoScroll(false);
    if (!mouseDown_) return;
    mouseDown_ = false;
    dragText_.clear();
    if (DragPending && !moved_) {
        // A click on the selection drops it and puts the caret where the click was.
        ClearSelection();
        PlaceCaret(ClientToText(X, Y));
    }
    // Still set only if the mouse did not leave the pressed row, since MouseMove clears it
    // otherwise.
    if (gutterPress_) {
        gutterPress_ = false;
        GutterClick(pressPoint_, {X, Y});
    }
    Selecting = DragPending = false;
}

void TDCSyntaxMemoCore::CancelMode()
{
    gutterPress_ = false;
    mouseDown_ = false;
    SetAutoScroll(false);
}

void TDCSyntaxMemoCore::DblClick()
{
    if (row_ > lastRow()) return;
    const std::string& s = LineText(row_);
    if (Options & moDblClickLine) {
        // The line break is part of the selection when another line follows, so the selection ends
        // at column 0 of the next row. The last line ends at its own length.
        const TPoint end = row_ < lastRow() ? TPoint{0, row_ + 1} : TPoint{int(s.size()), row_};
        SetSelection({0, row_}, end);
        PlaceCaret(end);
        return;
    }
    // Grows both ways to the nearest break characters: in "foo bar" column 5 gives 4 to 7. Between
    // two break characters both ends stay put and the selection is empty.
    int from = std::min(col_, int(s.size())), to = from;
    while (from > 0 && !syntaxData_->IsBreakChar(s[std::size_t(from - 1)])) --from;
    while (to < int(s.size()) && !syntaxData_->IsBreakChar(s[std::size_t(to)])) ++to;
    SetSelection({from, row_}, {to, row_});
    SetCol(to);
}

void TDCSyntaxMemoCore::MouseWheel(int Delta, TShiftState Shift)
{
    // Integer division drops part notches: 300 gives 2, and 100 gives 0 and does nothing. A
    // positive Delta goes up. Ctrl scrolls a page per notch, and Shift moves the caret's row
    // instead of the view.
    const int notches = Delta / 120;
    if (notches == 0) return;
    if (Shift & ssCtrl)
        ScrollView(leftCol_, topRow_ - notches * std::max(1, VisibleRows));
    else if (Shift & ssShift)
        SetRow(row_ - notches);
    else
        ScrollView(leftCol_, topRow_ - notches);
}
