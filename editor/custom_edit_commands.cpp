// The editor's command processor: caret moves, text changes, modes and bookmarks.
#include <algorithm>

#include "editor/custom_edit.h"
#include "editor/edit_scopes.h"
#include "editor/text_columns.h"

namespace {

// Every character but NUL that is not in `word`: what separates words in the word moves.
TzvCharSet NonWordChars(const TzvCharSet& word)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. Starting at 1 keeps NUL out of the set, so a NUL in the text stops neither a search
    // for a word nor one for a blank.
    TzvCharSet blank;
    for (int c = 1; c < 256; ++c)
        if (!word.test(c))
            blank.set(c);
    return blank;
}

// Relies on the plain moves and their selecting twins forming two unbroken runs in the same order,
// each twin ecSelection above its plain move. ExecuteEditorCommand subtracts that offset, so a
// move added to one run needs a twin at the same place in the other.
bool IsCaretMove(TzvEditorCommand c)
{
    return (c >= ecLeft && c <= ecGotoXY) || (c >= ecSelLeft && c <= ecSelGotoXY);
}

// Number of characters (not bytes) of a UTF-8 text.
int CharCount(std::string_view text)
{
    // Counts the bytes that start a character: "é" is two bytes, the second a trail byte, so it
    // adds 1.
    int n = 0;
    for (const char ch : text)
        if (!IsTrailByte(static_cast<unsigned char>(ch)))
            ++n;
    return n;
}

} // namespace

// The width is in bytes, not screen cells: a tab counts as 1, so "\t  x" gives 3. Without
// auto-indent the answer is 0 for any line, which also switches off the indentation branches of
// the line break and of deleting backwards.
int TzvCustomEdit::IndentWidth(std::string_view text, TzvEditorOptions options)
{
    if (!(options & zveoAutoIndent))
        return 0;
    int n = 0;
    // The lower bound of 1 makes a NUL byte end the indentation. The casts keep bytes from 0x80 up
    // from turning negative where char is signed.
    while (n < static_cast<int>(text.size()) && static_cast<unsigned char>(text[n]) >= 1 &&
           static_cast<unsigned char>(text[n]) <= 32)
        ++n;
    return n;
}

// Both command and ch come in by reference and are handed on before anything runs, so
// ExecuteEditorCommand goes by the values they hold after this call.
void TzvCustomEdit::CommandHook(TzvEditorCommand& command, char& ch, const void* data)
{
    // The two handlers exclude each other: a user command without its own handler is not offered
    // to OnProcessCommand.
    if (command > ecUserFirst - 1) {
        if (OnProcessUserCommand)
            OnProcessUserCommand(*this, command, ch, data);
    } else if (OnProcessCommand) {
        OnProcessCommand(*this, command, ch, data);
    }
}

// Finds the command for a key, with memory of one earlier stroke. A key that matches nothing is
// kept in firstStrokeKey_, and the next call first looks for the pair of both. For a two-key
// shortcut, the first call returns ecNone and stores the key; the second finds the pair, returns
// its command and forgets the stored key.
TzvEditorCommand TzvCustomEdit::TranslateKeystroke(std::uint16_t key, TShiftState shift)
{
    int index = -1;
    if (firstStrokeKey_ != 0)
        index = keystrokes_->IndexOfStrokePair(firstStrokeKey_, firstStrokeShift_, key, shift);
    // A second key that completes no pair is still tried on its own, so a stray first stroke does
    // not swallow an ordinary shortcut.
    if (index < 0)
        index = keystrokes_->IndexOfStroke(key, shift);
    const TzvEditorCommand command = index >= 0 ? keystrokes_->Items(index).Command() : ecNone;
    // Only keys from 30 to 145 can open a pair. If the second key of a failed pair is in this
    // range and has no command, it becomes the new first stroke; a key outside the range clears
    // the memory.
    if (command == ecNone && key >= 30 && key <= 145) {
        firstStrokeKey_ = key;
        firstStrokeShift_ = shift & ssKeyMask;
    } else {
        firstStrokeKey_ = 0;
        firstStrokeShift_ = 0;
    }
    return command;
}

// Runs one command in a fixed order: the hook, the command itself under a paint lock, then
// OnCommandDone. The inner block ends the paint lock before OnCommandDone is called, while the
// step scope stays open until that handler has returned.
void TzvCustomEdit::ExecuteEditorCommand(TzvEditorCommand command, char ch, const void* data)
{
    StepScope step(*this);
    CommandHook(command, ch, data);
    // Checked after the hook, so a command set to ecNone there is dropped. User commands end here
    // too, their work being left to the hook, and neither kind reaches OnCommandDone.
    if (command == ecNone || command >= ecUserFirst)
        return;
    bool commandDone = true;
    {
        PaintLock lock(*this);
        // Read after the hook, so a read-only state changed by a handler already counts for this
        // command. The editing cases below test this one value and otherwise do nothing.
        const bool readOnly = GetReadOnly();
        if (IsCaretMove(command) || command == ecSelectAll) {
            // A selecting command is reduced to its plain move plus a flag, so one switch serves
            // both runs.
            const bool select = command > ecSelection;
            const TzvEditorCommand move = select ? command - ecSelection : command;
            const TzvTextPos caret = CaretPos();
            // Half a page is rounded down: 25 visible lines give a move of 12.
            int page = visibleLines_;
            if (options_ & zveoHalfPageScroll)
                page /= 2;
            // ecSelectAll goes into the switch as it is, because the value in move may have been
            // shifted by ecSelection and would then miss its case.
            switch (command == ecSelectAll ? ecSelectAll : move) {
            case ecSelectAll: SelectAll(); break;
            case ecLeft: MoveCaretByColumns(-1, select); break;
            case ecRight: MoveCaretByColumns(1, select); break;
            case ecPageLeft: MoveCaretByColumns(-visibleColumns_, select); break;
            case ecPageRight: MoveCaretByColumns(visibleColumns_, select); break;
            case ecUp: MoveCaretByLines(-1, select); break;
            case ecDown: MoveCaretByLines(1, select); break;
            case ecPageUp: MoveCaretByLines(-page, select); break;
            case ecPageDown: MoveCaretByLines(page, select); break;
            case ecLineStart: MoveCaretSelecting(caret, {1, caret.line}, select); break;
            // Columns are counted from 1, so LineLength + 1 is the place just after the last byte:
            // column 4 for "abc".
            case ecLineEnd: MoveCaretSelecting(caret, {LineLength(caret.line) + 1, caret.line}, select); break;
            case ecPageTop: MoveCaretSelecting(caret, {caret.column, FirstVisibleLine()}, select); break;
            case ecPageBottom:
                MoveCaretSelecting(caret, {caret.column, FirstVisibleLine() + visibleLines_ - 1}, select);
                break;
            case ecEditorTop: MoveCaretSelecting(caret, {1, 1}, select); break;
            case ecEditorBottom:
                MoveCaretSelecting(caret, {LineLength(LineCount()) + 1, LineCount()}, select);
                break;
            case ecGotoXY:
                // Here data must point to a TzvTextPos. Null leaves the caret where it is, though
                // the command still counts as done.
                if (data)
                    MoveCaretSelecting(caret, *static_cast<const TzvTextPos*>(data), select);
                break;
            case ecWordLeft: MoveCaretSelecting(caret, PreviousWordStart(), select); break;
            case ecWordRight: MoveCaretSelecting(caret, NextWordStart(), select); break;
            default: break;
            }
        } else if (command >= ecGotoMarker0 && command <= ecGotoMarker9) {
            // The offset from ecGotoMarker0 is the bookmark number, 0 to 9. With bookmark keys
            // switched off the command is taken but changes nothing.
            if (bookmarkKeys_)
                GoToBookmark(command - ecGotoMarker0);
        } else if (command >= ecSetMarker0 && command <= ecSetMarker9) {
            if (bookmarkKeys_)
                DoSetMarker(command - ecSetMarker0);
        } else {
            switch (command) {
            case ecDeleteLastChar:
                if (!readOnly) {
                    // Has to be read before the deletion, which takes the selection away.
                    // OnCommandDone is therefore skipped when a selection was removed and called
                    // when a single character was the target.
                    commandDone = !HasSelection();
                    DoDeleteLastChar();
                }
                break;
            case ecDeleteChar:
                if (!readOnly) {
                    commandDone = !HasSelection();
                    DoDeleteChar();
                }
                break;
            case ecDeleteWord:
                if (!readOnly) {
                    const TzvTextPos target = NextWordStart();
                    // NextWordStart returns the caret itself when there is nowhere to go, as at
                    // the end of the last line. The test keeps such a call from recording an empty
                    // undo step.
                    if (!(target == CaretPos()))
                        DoDeleteRange(CaretPos(), target, urDeleteForward);
                }
                break;
            case ecDeleteLastWord:
                if (!readOnly) {
                    TzvTextPos target = PreviousWordStart();
                    target.column = std::max(target.column, 1);
                    if (!(target == CaretPos()))
                        DoDeleteRange(target, CaretPos(), urDeleteForward);
                }
                break;
            case ecDeleteBOL:
                // Recorded also when nothing goes, as one undo step of its own.
                if (!readOnly) {
                    const TzvTextPos caret = CaretPos();
                    DoDeleteRange({1, caret.line}, caret, urDeleteBackward);
                }
                break;
            case ecDeleteEOL:
                if (!readOnly) {
                    const TzvTextPos caret = CaretPos();
                    // With a caret beyond the end of the line, this range would run backwards;
                    // DoDeleteRange pulls its start back to the line end, which leaves it empty.
                    DoDeleteRange(caret, {LineLength(caret.line) + 1, caret.line}, urDeleteForward);
                }
                break;
            case ecDeleteLine:
                if (!readOnly)
                    DoDeleteLine();
                break;
            case ecClearAll:
                if (!readOnly)
                    ClearAll();
                break;
            case ecLineBreak:
            case ecInsertLine:
                // Both commands break the line in the same way; only ecLineBreak takes the caret
                // along to the new line.
                if (!readOnly)
                    DoLineBreak(command == ecLineBreak);
                break;
            case ecChar:
                if (!readOnly)
                    DoTypeChar(ch);
                break;
            case ecImeStr:
                // The data is read as a NUL-terminated string. The null test has to come first,
                // since a string_view cannot be built from a null pointer.
                if (!readOnly && data)
                    DoImeString(static_cast<const char*>(data));
                break;
            case ecUndo:
                if (!readOnly)
                    Undo();
                break;
            case ecRedo:
                if (!readOnly)
                    Redo();
                break;
            case ecCut:
                if (!readOnly && HasSelection())
                    CutToClipboard();
                break;
            // Copying changes no text and so is open in read-only mode, unlike cutting.
            case ecCopy: CopyToClipboard(); break;
            case ecPaste:
                if (!readOnly)
                    PasteFromClipboard();
                break;
            case ecScrollUp:
            case ecScrollDown:
            case ecScrollLeft:
            case ecScrollRight: DoScroll(command); break;
            case ecInsertMode: SetInsertMode(true); break;
            case ecOverwriteMode: SetInsertMode(false); break;
            case ecToggleMode: SetInsertMode(!insertMode_); break;
            case ecBlockIndent:
                if (!readOnly)
                    IndentBlock();
                break;
            case ecBlockUnindent:
                if (!readOnly)
                    UnindentBlock();
                break;
            case ecNormalSelect: SetSelectionMode(smNormal); break;
            case ecColumnSelect: SetSelectionMode(smColumn); break;
            case ecLineSelect: SetSelectionMode(smLine); break;
            case ecTab:
                if (!readOnly)
                    InsertTab();
                break;
            case ecMatchBracket: JumpToMatchingBracket(); break;
            default: break;
            }
        }
    }
    if (commandDone && OnCommandDone)
        OnCommandDone(*this);
}

// ---- caret moves ----

void TzvCustomEdit::MoveCaretSelecting(TzvTextPos from, TzvTextPos to, bool select)
{
    // The anchor is set only when a selection begins, so repeated selecting moves extend from the
    // first starting point. A plain move puts the anchor at the target, which leaves nothing
    // selected behind the caret.
    if (select) {
        if (!HasSelection())
            SetSelectionAnchor(from);
        SetSelectionEnd(to);
    } else {
        SetSelectionAnchor(to);
    }
    MoveCaretTo(to);
}

// Moves along the bytes of a line and then off any trail byte. Unless the caret may stand past the
// line end, a single step crosses to the neighbouring line at either edge; page moves stay on
// their line.
void TzvCustomEdit::MoveCaretByColumns(int delta, bool select)
{
    const TzvTextPos caret = CaretPos();
    const std::string_view s = LineText(caret.line);
    const int length = static_cast<int>(s.size());
    const bool pastEol = (options_ & zveoScrollPastEol) != 0;
    TzvTextPos target = caret;
    if (!pastEol && delta == -1 && caret.column == 1 && caret.line > 1) {
        target = {LineLength(caret.line - 1) + 1, caret.line - 1};
    } else if (!pastEol && delta == 1 && caret.column > length && caret.line < LineCount()) {
        target = {1, caret.line + 1};
    } else {
        // Computed in 64 bits: a page move from a huge column must not wrap around.
        long long column = std::max<long long>(1, static_cast<long long>(caret.column) + delta);
        // The limit applies only to moves to the right. A move to the left from beyond the end
        // counts down from where the caret stands.
        if (!pastEol && delta > 0)
            column = std::min<long long>(column, length + 1);
        target.column = static_cast<int>(std::min<long long>(column, INT32_MAX));
        // Continues in the direction of travel, or a step to the right would fall back to its
        // start. In "aéb" the é fills columns 2 and 3: right from 2 reaches 3 and goes on to 4,
        // left from 4 reaches 3 and goes on to 2.
        while (IsOnTrailByte(s, target.column))
            target.column += delta > 0 ? 1 : -1;
    }
    // A sideways move picks a new cell, so the distance remembered by MoveCaretByLines no longer
    // applies.
    verticalMoveShift_ = 0;
    MoveCaretSelecting(caret, target, select);
}

// The caret keeps its screen column across lines (tabs and multi-byte characters map through the
// cell columns); where the target line has no boundary at that cell, the distance is remembered so
// the next vertical move returns to the original cell.
void TzvCustomEdit::MoveCaretByLines(int delta, bool select)
{
    const TzvTextPos caret = CaretPos();
    long long line = static_cast<long long>(caret.line) + delta;
    if (delta >= 0)
        line = std::min<long long>(line, LineCount());
    else
        line = std::max<long long>(line, 1);
    TzvTextPos target{caret.column, static_cast<int>(line)};
    // At the top or bottom edge the line stays the same, and both the caret and the remembered
    // distance are left as they are.
    if (target.line != caret.line) {
        // The wanted cell is the present one plus what the last vertical move fell short by. Say
        // the caret is at cell 5 and the next line starts with a tab 8 cells wide: the caret stops
        // at cell 1 and 4 is remembered. One line further down, 1 + 4 gives cell 5 again.
        const int wantedCell = CellColumnOf(caret.line, caret.column) + verticalMoveShift_;
        verticalMoveShift_ = 0;
        int column = TextColumnOf(target.line, wantedCell);
        const std::string_view s = LineText(target.line);
        while (IsOnTrailByte(s, column))
            --column;
        int landed = CellColumnOf(target.line, column);
        if (landed > wantedCell) {
            // Inside a tab: stay left of it, as on the second byte of a character.
            column = std::max(1, column - CharLengthBefore(s, column));
            landed = CellColumnOf(target.line, column);
        }
        verticalMoveShift_ = wantedCell - landed;
        target.column = column;
    }
    MoveCaretSelecting(caret, target, select);
}

// Gives the start of the next word on the line, or the line end if none follows. From the line end
// it goes to the first word of the next line, or to column 1 if that line has none. In "ab cd",
// column 1 leads to 4, column 4 to 6.
TzvTextPos TzvCustomEdit::NextWordStart()
{
    const TzvTextPos caret = CaretPos();
    if (caret.line < 1 || caret.line > LineCount())
        return caret;
    TzvCharSet word;
    WordChars(word);
    const TzvCharSet blank = NonWordChars(word);
    const std::string_view s = LineText(caret.line);
    const int length = static_cast<int>(s.size());
    int x = caret.column;
    if (x <= length) {
        // From inside a word the rest of that word is skipped first, or the scan for a word
        // character would stop at once. A scan result of 0 means nothing was found, hence the
        // tests of x that follow.
        if (word.test(static_cast<unsigned char>(s[x - 1])))
            x = ScanCharSetForward(s, x, blank);
        if (x > 0)
            x = ScanCharSetForward(s, x, word);
        if (x == 0)
            x = length + 1;
        return {x, caret.line};
    }
    if (caret.line < LineCount()) {
        const int next = ScanCharSetForward(LineText(caret.line + 1), 1, word);
        return {std::max(1, next), caret.line + 1};
    }
    return caret;
}

// The mirror of NextWordStart, judging by the character before the caret. In "ab cd", column 6
// leads to 4: the blank found at 3, plus 1. Column 4 follows a blank, so the scan first goes back
// to the b at 2 and then to the start of "ab" at 1.
TzvTextPos TzvCustomEdit::PreviousWordStart()
{
    const TzvTextPos caret = CaretPos();
    if (caret.line < 1 || caret.line > LineCount())
        return caret;
    TzvCharSet word;
    WordChars(word);
    const TzvCharSet blank = NonWordChars(word);
    const std::string_view s = LineText(caret.line);
    // A caret past the end searches from the line end, which keeps the index s[x - 2] inside the
    // text.
    int x = std::min(caret.column, static_cast<int>(s.size()) + 1);
    const auto previousLineEnd = [&]() -> TzvTextPos {
        if (caret.line > 1)
            return {LineLength(caret.line - 1) + 1, caret.line - 1};
        return {1, caret.line};
    };
    if (x <= 1)
        return caret.line > 1 ? previousLineEnd() : TzvTextPos{x, caret.line};
    if (blank.test(static_cast<unsigned char>(s[x - 2])))
        x = ScanCharSetBackward(s, x - 1, word);
    // With no blank before the word the scan gives 0, and adding 1 turns that into column 1, so x
    // is still 0 below only if no word was found at all.
    if (x > 0)
        x = ScanCharSetBackward(s, x - 1, blank) + 1;
    if (x == 0)
        return previousLineEnd();
    return {x, caret.line};
}

// ---- deletions ----

// Selects from..to in normal mode for the duration, records it when `reason` is given, and removes it.
void TzvCustomEdit::DoDeleteRange(TzvTextPos from, TzvTextPos to, TUndoReason reason)
{
    // Points past the end of their line stand at its end: the blanks beyond it are no text to delete. A
    // point inside a character (the caret after a lead byte that joined the bytes behind it) stands at the
    // character's start, as the selection does.
    const auto inText = [this](TzvTextPos p) {
        // The line is tested first because a point outside the text has no length to be cut to; it
        // is passed on unchanged.
        if (p.line >= 1 && p.line <= LineCount()) {
            p.column = std::min(p.column, LineLength(p.line) + 1);
            while (IsOnTrailByte(LineText(p.line), p.column))
                --p.column;
        }
        return p;
    };
    from = inText(from);
    to = inText(to);
    TemporaryValue<TSelectionMode> normal(selectionMode_, smNormal);
    // The range is selected for the deletion also where the user may select nothing.
    TemporaryValue<TzvEditorOptions> selecting(options_, options_ & ~zveoNoSelection);
    SetSelectionAnchor(from);
    SetSelectionEnd(to);
    // The range is selected before the change is recorded, and recorded before the text goes. Keep
    // this order when adding steps here.
    if (reason != urNone)
        RecordChange(reason);
    ReplaceSelection(smNormal, {});
}

// Tries its cases in order: a selection, a caret past the line end, a caret right behind the
// indentation, a character on the line, and at column 1 the join with the line above. At the very
// start of the text nothing happens and nothing is recorded.
void TzvCustomEdit::DoDeleteLastChar()
{
    if (HasSelection()) {
        RecordChange(urDeleteBackward);
        ReplaceSelection(smNormal, {});
        return;
    }
    const int c = CaretColumn();
    const int y = CaretLine();
    const std::string_view s = LineText(y);  // valid until the line changes
    const int length = static_cast<int>(s.size());
    if (c > length + 1) {
        RecordChange(urDeleteBackward);
        // The caret only steps back through empty space, and c - 1 may still lie past the end, so
        // standing there is allowed for the length of the move.
        TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
        MoveCaretTo({c - 1, y});
        return;
    }
    if (c > 1) {
        const int w = IndentWidth(s);
        // True only when the caret stands exactly behind the leading blanks. The deletion then
        // goes back to an outer indentation level, not by one blank.
        if (static_cast<unsigned char>(s[c - 2]) <= 32 && c - 1 == w) {
            int w2 = 0;
            // The nearest line above with a smaller indentation sets the new width. With an
            // indentation of 8 and lines of 8 and then 4 above, w2 is 4: four bytes go and the
            // caret moves from column 9 to 5. An empty line counts as 0.
            for (int l = y - 1; l >= 1; --l) {
                const int above = IndentWidth(LineText(l));
                if (above < w) {
                    w2 = above;
                    break;
                }
            }
            lines_->Replace(y - 1, 0, w - w2, {});
            SetCaretXDirect(c - (w - w2));
            RecordChange(urDeleteBackward);
            return;
        }
        // A whole character goes, however many bytes it has. Behind a leading "é" the caret is at
        // column 3 and n is 2, so the caret moves to 1 and two bytes go from offset 0.
        const int n = CharLengthBefore(s, c);
        MoveCaretTo({c - n, y});
        lines_->Replace(y - 1, c - n - 1, n, {});
        RecordChange(urDeleteBackward);
        return;
    }
    if (y > 1) {
        const int previous = LineLength(y - 1);
        // Lines count from 1 here but from 0 in lines_, so y - 2 is the line above. Its text must
        // be extended before line y is deleted, because s is a view into line y.
        lines_->Replace(y - 2, previous, 0, s);
        lines_->Delete(y - 1);
        // The lines below have moved up by one, and their marks have to follow.
        MoveMarks(y, -1);
        const TzvTextPos join{previous + 1, y - 1};
        {
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(join);
        }
        RecordChange(urDeleteBackward);
    }
}

void TzvCustomEdit::DoDeleteChar()
{
    if (HasSelection()) {
        RecordChange(urDeleteForward);
        ReplaceSelection(smNormal, {});
        return;
    }
    const int c = CaretColumn();
    const int y = CaretLine();
    const std::string_view s = LineText(y);  // valid until the line changes
    const int length = static_cast<int>(s.size());
    if (c <= length) {
        const int n = CharLengthAt(s, c);
        RecordChange(urDeleteForward);
        lines_->Replace(y - 1, c - 1, n, {});
        return;
    }
    if (y < LineCount()) {
        // The next line joins at the caret: blanks fill the line up to a caret past its end (none when the
        // next line is empty).
        const std::string_view next = LineText(y + 1);
        // With the caret at column 8 and a line of 5 bytes, 8 - 1 - 5 = 2 blanks are added, so the
        // joined text starts exactly at column 8.
        const int padding = next.empty() ? 0 : c - 1 - length;
        RecordChange(urDeleteForward);
        TzvEditListUpdate update(*lines_);
        lines_->Replace(y - 1, length, 0, std::string(static_cast<std::size_t>(padding), ' ') + std::string(next));
        // Index y, counted from 0, is the line after the caret line. Its text was copied into the
        // new string above, so it can go now.
        lines_->Delete(y);
        MoveMarks(y + 1, -1);
    }
}

void TzvCustomEdit::DoDeleteLine()
{
    // A single empty line has nothing to lose, and leaving here avoids an undo step without
    // effect.
    if (LineCount() == 1 && LineLength(1) == 0)
        return;
    SetSelectionAnchor(CaretPos());
    const TzvTextPos caret = CaretPos();
    RecordChange(urDeleteForward);
    if (LineCount() == 1) {
        // The last remaining line is emptied, not removed, so that the text keeps one line for the
        // caret to stand on.
        lines_->Put(0, "");
    } else {
        lines_->Delete(caret.line - 1);
        MoveMarks(caret.line, -1);
    }
    // When the last line was deleted, its number no longer exists and the caret goes to the new
    // last line.
    MoveCaretTo({1, std::min(caret.line, LineCount())});
}

// ---- line break ----

void TzvCustomEdit::DoLineBreak(bool moveCaret)
{
    // Comes before the caret and the line are read, since removing the selection changes both.
    if (HasSelection())
        DeleteSelectionAsStep();
    const int c = CaretColumn();
    const int y = CaretLine();
    // A copy, not a view: the branches below change the line and still need its old text
    // afterwards.
    const std::string s(LineText(y));
    const int length = static_cast<int>(s.size());
    lines_->BeginUpdate();
    try {
        // With "    abc" and the caret at column 3, an empty line stays behind and the whole text
        // moves below it. The caret keeps its column, so only its line is set.
        if (!s.empty() && c <= length && c > 1 && c - 1 <= IndentWidth(s)) {
            // Inside the leading blanks: the whole line moves down.
            lines_->Put(y - 1, "");
            lines_->Insert(y, s);
            RecordChange(urLineBreak);
            if (moveCaret)
                SetCaretYDirect(y + 1);
        } else if (!s.empty() && c <= length && c > 1) {
            // A break inside the text. For "  foo bar" with the caret at column 7, the rest is
            // "bar" and the space before it goes, leaving "  foo". The new line is "  bar" with
            // the caret at w + 1 = 3.
            const int w = IndentWidth(s);
            const std::string rest = s.substr(static_cast<std::size_t>(c - 1));
            // Spaces before the caret go; a tab or any other text stays.
            std::size_t left = static_cast<std::size_t>(c - 1);
            while (left > 0 && s[left - 1] == ' ')
                --left;
            lines_->Replace(y - 1, static_cast<int>(left), length - static_cast<int>(left), {});
            RecordChange(urLineBreak);
            lines_->Insert(y, std::string(static_cast<std::size_t>(w), ' ') + rest);
            if (moveCaret) {
                SetCaretYDirect(y + 1);
                SetCaretXDirect(w + 1);
            }
        } else if (!s.empty() && c == 1) {
            lines_->Put(y - 1, "");
            lines_->Insert(y, s);
            RecordChange(urLineBreak);
            if (moveCaret)
                SetCaretYDirect(y + 1);
        } else if (!s.empty()) {
            const int w = IndentWidth(s);
            RecordChange(urLineBreak);
            // At or past the line end the new line starts empty. If the caret may stand past the
            // end of a line, it simply goes to column w + 1 there; if not, real blanks are
            // inserted for it to stand behind. Without a caret move the new line stays empty in
            // both cases.
            const bool pastEol = (options_ & zveoScrollPastEol) != 0;
            if (moveCaret)
                SetCaretXDirect(w + 1);
            if (!moveCaret || pastEol)
                lines_->Insert(y, "");
            if (moveCaret) {
                SetCaretYDirect(y + 1);
                if (!pastEol) {
                    lines_->Insert(y, std::string(static_cast<std::size_t>(w), ' '));
                    SetCaretXDirect(w + 1);
                }
            }
        } else {
            // An empty line has no indentation of its own, so the nearest line above that is not
            // empty supplies it. Only the caret column uses the width; no blanks are written.
            int w = 0;
            for (int l = y - 1; l >= 1; --l) {
                if (LineLength(l) > 0) {
                    w = IndentWidth(LineText(l));
                    break;
                }
            }
            RecordChange(urLineBreak);
            if (moveCaret)
                SetCaretXDirect(w + 1);
            lines_->Insert(y - 1, "");
            if (moveCaret)
                SetCaretYDirect(y + 1);
        }
    } catch (...) {
        // Closes the update before the exception goes on, or the BeginUpdate above would stay
        // unmatched.
        lines_->EndUpdate();
        throw;
    }
    lines_->EndUpdate();
    MoveMarks(CaretLine(), 1);
    ScrollCaretIntoView();
    stateFlags_ |= zvsfCaretPending;
}

// ---- typing ----

void TzvCustomEdit::HorizontalScrollAfterTyping()
{
    const int cell = CellColumnOf(CaretLine(), CaretColumn());
    // Scrolls by a larger step so that the view does not shift with each typed character. With
    // cells 1 to 80 in view, reaching 81 makes 26 the first column. In a view of 10 columns the
    // step is 9, which keeps one old column in sight.
    if (cell >= FirstVisibleColumn() + visibleColumns_)
        SetFirstVisibleColumn(FirstVisibleColumn() + std::min(25, visibleColumns_ - 1));
}

void TzvCustomEdit::DoTypeChar(char ch)
{
    const unsigned char code = static_cast<unsigned char>(ch);
    // Control characters and DEL type nothing; a lone byte of a multi-byte character would break
    // the UTF-8 text, so such characters arrive as input-method strings instead.
    if (code < 32 || code == 127 || code >= 0x80)
        return;
    if (HasSelection()) {
        RecordChange(urSelectionReplaced);
        ReplaceSelection(smNormal, std::string_view(&ch, 1));
        return;
    }
    // The length is given explicitly because ch is a lone character with no NUL behind it.
    DoImeString(std::string_view(&ch, 1));
}

void TzvCustomEdit::DoImeString(std::string_view text)
{
    if (text.empty())
        return;
    // A string with line breaks is split into lines as a paste does (no line ever holds a break); one over a
    // selection goes in its place, also in overwrite mode.
    const bool replacing = HasSelection();
    // The answer is kept in a variable because HasSelection no longer tells, after this deletion,
    // that text is being replaced.
    if (replacing)
        DeleteSelectionAsStep();
    if (replacing || text.find_first_of("\r\n") != std::string_view::npos) {
        RecordChange(urInsert);
        ReplaceSelection(smNormal, text);
        return;
    }
    TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
    const TzvTextPos caret = CaretPos();
    const std::string_view s = LineText(caret.line);
    const std::size_t at = static_cast<std::size_t>(caret.column - 1);
    // With "abc" and the caret at column 6, at is 5, so two blanks and then the text are appended
    // and the text starts at column 6.
    if (s.size() < at) {
        // Blanks fill the line up to a caret past its end; nothing there to overwrite.
        lines_->Replace(caret.line - 1, static_cast<int>(s.size()), 0, std::string(at - s.size(), ' ') + std::string(text));
    } else {
        // In overwrite mode as many characters as the string has go.
        std::size_t end = at;
        // Counts characters, not bytes: typing "a" over "é" removes two bytes and adds one. At the
        // line end the loop stops, and the remaining text is simply added.
        if (!insertMode_)
            for (int n = CharCount(text); n > 0 && end < s.size(); --n)
                end += static_cast<std::size_t>(CharLengthAt(s, static_cast<int>(end) + 1));
        lines_->Replace(caret.line - 1, static_cast<int>(at), static_cast<int>(end - at), text);
    }
    // The caret advances by bytes, as columns do, so after "é" it is two columns further on.
    const TzvTextPos after{caret.column + static_cast<int>(text.size()), caret.line};
    MoveCaretTo(after);
    RecordChange(urInsert);
    HorizontalScrollAfterTyping();
}

// ---- tab and block indentation ----

void TzvCustomEdit::InsertTab()
{
    const TzvTextPos caret = CaretPos();
    const int c = caret.column;
    int n = 0;
    if ((options_ & zveoSmartTabs) && caret.line > 1) {
        // The nearest line above that reaches the caret column is the guide: the rest of its word
        // and the blanks after it are passed. Under "one  two" at column 2 the scan stops at 6, so
        // n is 4 and the caret comes to stand below "two". A guide line yields at least 1, so n
        // stays 0 only if none was found.
        for (int l = caret.line - 1; l >= 1; --l) {
            const std::string_view above = LineText(l);
            if (static_cast<int>(above.size()) < c)
                continue;
            int i = c;
            const int size = static_cast<int>(above.size());
            while (i <= size && above[i - 1] != ' ' && above[i - 1] != '\t')
                ++i;
            while (i <= size && (above[i - 1] == ' ' || above[i - 1] == '\t'))
                ++i;
            n = i - c;
            break;
        }
    }
    if (n == 0) {
        const int width = EffectiveTabWidth(tabWidth_);
        // Fills up to the next tab stop. With a width of 4 at column 6, 4 - 5 % 4 = 3, which leads
        // to column 9.
        n = width - (c - 1) % width;
    }
    if (HasSelection())
        DeleteSelectionAsStep();
    // Read again, because deleting the selection may have moved the caret to another line or
    // column.
    const TzvTextPos at = CaretPos();
    if (at.column > LineLength(at.line)) {
        // At or past the end of the line a tab only moves the caret: blanks there would be padding.
        SetCaretXDirect(at.column + n);
    } else {
        RecordChange(urInsert);
        ReplaceSelection(smNormal, std::string(static_cast<std::size_t>(n), ' '));
    }
    ScrollCaretIntoView();
}

void TzvCustomEdit::InsertColumnText(TzvTextPos start, TzvTextPos end, std::string_view text)
{
    // The caret is moved before the block fields are set. The mode is left at smColumn afterwards,
    // so the caller has to put its own back, as IndentBlock does.
    MoveCaretTo(start);
    blockBegin_ = start;
    blockEnd_ = end;
    selectionMode_ = smColumn;
    ReplaceSelection(smColumn, text);
    NotifyStatusChange(zvscSelection);
}

void TzvCustomEdit::IndentBlock()
{
    if (!HasSelection())
        return;
    const TzvTextPos first = SelectionFirst();
    const TzvTextPos last = SelectionLast();
    const TzvTextPos caret = CaretPos();
    const TSelectionMode mode = selectionMode_;
    const int e = last.column == 1 ? last.line - 1 : last.line;
    const int endColumn = last.column == 1 ? 1 : last.column + tabWidth_;
    std::string text;
    // One row of blanks for each line, with breaks only between rows. Inserted as a column at the
    // line starts, each row goes in front of one line.
    for (int l = first.line; l <= e; ++l) {
        if (l > first.line)
            text += "\r\n";
        text.append(static_cast<std::size_t>(tabWidth_), ' ');
    }
    RecordChange(urBlockIndent);
    InsertColumnText({1, first.line}, {1, first.line}, text);
    selectionMode_ = mode;
    {
        TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
        MoveCaretTo(caret);
    }
    // Set after the insertion and the caret move, as InsertColumnText has overwritten the block.
    // The start moves right with its text; an end at column 1 stays there because its line was not
    // indented.
    blockBegin_ = {first.column + tabWidth_, first.line};
    blockEnd_ = {endColumn, last.line};
    InvalidateTextLines(first.line, last.line);
    NotifyStatusChange(zvscSelection);
}

void TzvCustomEdit::UnindentBlock()
{
    if (!HasSelection())
        return;
    const TzvTextPos first = SelectionFirst();
    const TzvTextPos last = SelectionLast();
    const TzvTextPos caret = CaretPos();
    const TSelectionMode mode = selectionMode_;
    const int e = last.column == 1 ? last.line - 1 : last.line;
    std::vector<int> counts;
    std::string collected;
    bool any = false;
    for (int l = first.line; l <= e; ++l) {
        const std::string_view s = LineText(l);
        int n = 0;
        // Only spaces are taken, up to the tab width; a tab or other text ends the count, so each
        // line can lose a different amount.
        while (n < tabWidth_ && n < static_cast<int>(s.size()) && s[n] == ' ')
            ++n;
        counts.push_back(n);
        any = any || n > 0;
        if (l > first.line)
            collected += "\r\n";
        collected.append(static_cast<std::size_t>(n), ' ');
    }
    // With nothing to remove, the method ends before recording a change or touching the selection.
    if (!any)
        return;
    lines_->BeginUpdate();
    for (int l = first.line; l <= e; ++l) {
        const int n = counts[static_cast<std::size_t>(l - first.line)];
        if (n > 0)
            lines_->Replace(l - 1, 0, n, {});
    }
    lines_->EndUpdate();
    RecordChange(urBlockUnindent);
    selectionMode_ = mode;
    {
        TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
        MoveCaretTo(caret);
    }
    const int firstCount = counts.empty() ? 0 : counts.front();
    // The selection ends move left by what their own lines lost. The last line lost nothing if the
    // selection stopped at its column 1. A start at column 3 on a line that lost 4 is held at 1.
    const int lastCount = e == last.line && !counts.empty() ? counts.back() : 0;
    blockBegin_ = {std::max(1, first.column - firstCount), first.line};
    blockEnd_ = {std::max(1, last.column - lastCount), last.line};
    InvalidateTextLines(first.line, last.line);
    NotifyStatusChange(zvscSelection);
}

// ---- scrolling, bookmarks keys, brackets ----

void TzvCustomEdit::DoScroll(TzvEditorCommand command)
{
    switch (command) {
    case ecScrollUp:
        SetFirstVisibleLine(FirstVisibleLine() - 1);
        if (CaretLine() > FirstVisibleLine() + visibleLines_ - 1)
            MoveCaretTo({CaretColumn(), FirstVisibleLine() + visibleLines_ - 1});
        break;
    case ecScrollDown:
        SetFirstVisibleLine(FirstVisibleLine() + 1);
        if (CaretLine() < FirstVisibleLine())
            MoveCaretTo({CaretColumn(), FirstVisibleLine()});
        break;
    case ecScrollLeft: {
        SetFirstVisibleColumn(FirstVisibleColumn() - 1);
        const int limit = FirstVisibleColumn() + visibleColumns_;
        if (CellColumnOf(CaretLine(), CaretColumn()) > limit)
            MoveCaretTo({TextColumnOf(CaretLine(), limit), CaretLine()});
        break;
    }
    case ecScrollRight:
        SetFirstVisibleColumn(FirstVisibleColumn() + 1);
        if (CellColumnOf(CaretLine(), CaretColumn()) < FirstVisibleColumn())
            MoveCaretTo({TextColumnOf(CaretLine(), FirstVisibleColumn()), CaretLine()});
        break;
    default: break;
    }
    InvalidateTextLines(-1, -1);
}

void TzvCustomEdit::DoSetMarker(int number)
{
    if (TMark* mark = Bookmark(number)) {
        // Read before RemoveBookmark, after which the mark pointer is no longer used. Setting a
        // bookmark again on its own line removes it, whatever the column; on another line it moves
        // to the caret.
        const bool otherLine = mark->Line() != CaretLine();
        RemoveBookmark(number);
        if (otherLine)
            PlaceBookmark(number, CaretColumn(), CaretLine());
    } else {
        PlaceBookmark(number, CaretColumn(), CaretLine());
    }
}

void TzvCustomEdit::JumpToMatchingBracket()
{
    static constexpr std::string_view kBrackets = "()[]{}";
    const TzvTextPos caret = CaretPos();
    const std::string_view s = LineText(caret.line);
    if (caret.column > static_cast<int>(s.size()))
        return;
    const char bracket = s[caret.column - 1];
    const std::size_t at = kBrackets.find(bracket);
    if (at == std::string_view::npos)
        return;
    // Opening brackets stand at even places in kBrackets with their partner right behind. For "]"
    // at place 3 the partner is "[" at place 2.
    const bool opening = at % 2 == 0;
    const char partner = kBrackets[opening ? at + 1 : at - 1];
    // Counts only brackets of the same kind. In "(a(b)c)" from column 1 the depth goes to 2 at
    // column 3, to 1 at 5 and to 0 at 7, where the caret lands. If the text ends first, the caret
    // stays.
    int depth = 1;
    if (opening) {
        int column = caret.column + 1;
        // The search begins right behind the caret on its own line and at column 1 on the lines
        // after it.
        for (int line = caret.line; line <= LineCount(); ++line, column = 1) {
            const std::string_view text = LineText(line);
            for (; column <= static_cast<int>(text.size()); ++column) {
                const char ch = text[column - 1];
                if (ch == bracket)
                    ++depth;
                else if (ch == partner && --depth == 0) {
                    MoveCaretTo({column, line});
                    return;
                }
            }
        }
    } else {
        int column = caret.column - 1;
        for (int line = caret.line; line >= 1; --line) {
            const std::string_view text = LineText(line);
            // Going backwards, each earlier line is searched from its last byte; only the caret
            // line starts just before the bracket.
            if (line != caret.line)
                column = static_cast<int>(text.size());
            for (; column >= 1; --column) {
                const char ch = text[column - 1];
                if (ch == bracket)
                    ++depth;
                else if (ch == partner && --depth == 0) {
                    MoveCaretTo({column, line});
                    return;
                }
            }
        }
    }
}
