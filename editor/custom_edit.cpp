/*
 * Keeps an editor's text, caret, selection, marks and undo steps consistent with one another.
 * Positions passed in are 1-based and columns count bytes, while the caret and scroll fields are
 * stored from 0. A recorded edit goes through RecordChange and then ReplaceSelection, which
 * deletes the selection, inserts by mode, shifts the marks and finally has the caret checked and
 * scrolled into view. The line list reports its changes back through callbacks set in the
 * constructor. Under a paint lock, scroll bar, caret and status updates are only noted, and the
 * last unlock carries them out.
 */
#include "editor/custom_edit.h"

#include <algorithm>

#include "editor/edit_scopes.h"
#include "editor/text_columns.h"

namespace {

// Splits an inserted text at CR LF, lone CR and lone LF; a text ending in a break ends in an empty piece.
std::vector<std::string_view> SplitPieces(std::string_view text)
{
    // There is at least one piece, because an empty text gives one empty piece, so callers can use
    // front() and back() without a test. The pieces are views into the text and must not outlive
    // it. The text "a", CR LF, "b", LF gives "a", "b" and an empty piece.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            pieces.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// Moves a 1-based column off a trail byte: to the character's start, or past it with `right`.
int SnapColumn(std::string_view line, int column, bool right)
{
    // In "aé" the é takes bytes 2 and 3, so column 3 becomes 2, or 4 with `right`. Other columns
    // stay as they are.
    while (IsOnTrailByte(line, column))
        column += right ? 1 : -1;
    return column;
}

} // namespace

TzvCustomEdit::TzvCustomEdit()
    : lines_(std::make_unique<TzvEditList>()),
      undoList_(std::make_unique<TUndoList>(this)),
      redoList_(std::make_unique<TUndoList>(this)),
      marks_(std::make_unique<TMarkList>(this)),
      keystrokes_(std::make_unique<TzvKeyStrokes>(this))
{
    // The first line goes in before the journal and the callbacks are connected, so setting up an
    // empty editor is not handled as a change of text.
    lines_->Add("");
    lines_->SetJournal(&journal_);
    lines_->NotifyAdded = [this] { HandleLineAdded(); };
    lines_->NotifyClearing = [this] { HandleLinesClearing(); };
    lines_->NotifyDeleted = [this](int index) { HandleLineDeleted(index); };
    lines_->NotifyInserted = [this](int index) { HandleLineInserted(index); };
    lines_->NotifyLinesDeleted = [this](int index, int count) { RescanAroundLines(index, count, false); };
    lines_->NotifyLinesInserted = [this](int index, int count) { RescanAroundLines(index, count, true); };
    lines_->NotifyTextSet = [this] { HandleTextAssigned(); };
    lines_->NotifyReplaced = [this](int index) { HandleLineReplaced(index); };
    lines_->NotifyBulkLoaded = [this] { RescanAllRanges(); };
    lines_->OnChanging = [this] { HandleLinesChanging(); };
    lines_->OnChange = [this] { HandleLinesChanged(); };
    marks_->OnChange = [this] { InvalidateGutterLines(-1, -1); };
    RangesAllValid();
    ResetDefaultKeys();
}

TzvCustomEdit::~TzvCustomEdit()
{
    // Takes both hooks out of the highlighter, which is not owned here and could otherwise call
    // into a destroyed editor.
    SetHighLighter(nullptr);
    // The marks go with their list; the bookmark slots only referred to them.
    bookmarks_.fill(nullptr);
}

// ---- text ----

void TzvCustomEdit::SetText(std::string_view text)
{
    // BeginLoad needs its EndLoad on both paths, so a failed load closes the bracket before the
    // exception goes on.
    lines_->BeginLoad();
    try {
        lines_->SetTextStr(text);
    } catch (...) {
        lines_->EndLoad();
        throw;
    }
    lines_->EndLoad();
}

void TzvCustomEdit::ClearAll()
{
    lines_->Clear();
    // Comes after the clearing, so that anything recorded while the lines went away is dropped as
    // well.
    ClearUndoHistory();
}

// A line outside the text gives an empty view instead of an error, and callers lean on that when
// the list is empty or a selection reaches too far. The view points into the list, so it must not
// be used after that line changes; CurrentLineText returns a copy for this reason.
std::string_view TzvCustomEdit::LineText(int line) const
{
    if (line < 1 || line > lines_->Count())
        return {};
    return lines_->Strings(line - 1);
}

std::string TzvCustomEdit::CurrentLineText() const
{
    return std::string(LineText(CaretLine()));
}

void TzvCustomEdit::SetCurrentLineText(std::string_view text)
{
    if (caretY_ >= 0 && caretY_ < lines_->Count())
        lines_->Put(caretY_, text);
}

// ---- caret ----

void TzvCustomEdit::SetCaretXDirect(int column)
{
    // Sets the column as given, with no clamping, no scrolling and no selection event. The editing
    // methods use it for intermediate positions, and ReplaceSelection runs the checks of
    // MoveCaretTo once at the end.
    if (column - 1 != caretX_) {
        caretX_ = column - 1;
        NotifyStatusChange(zvscCaretColumn);
    }
}

void TzvCustomEdit::SetCaretYDirect(int line)
{
    if (line - 1 != caretY_) {
        caretY_ = line - 1;
        NotifyStatusChange(zvscCaretLine);
    }
}

// Brings a requested position into the text before storing it. With scrolling past the end off,
// column 9 on a line of 5 bytes becomes 6, just behind the text; with it on, the column may go up
// to maxColumn_ or the line's own length. The selection's ends are left alone, so a caller that
// wants to extend or drop the selection must do so itself.
void TzvCustomEdit::MoveCaretTo(TzvTextPos pos)
{
    const int count = lines_->Count();
    if (pos.line > count)
        pos.line = count;
    int x = pos.column - 1;
    int y = pos.line - 1;
    int longest;
    const bool pastEol = (options_ & zveoScrollPastEol) != 0;
    if (y < 0) {
        y = 0;
        longest = pastEol ? maxColumn_ : 0;
    } else {
        const int length = LineLength(y + 1);
        // Long lines stay reachable beyond MaxColumn: the limit never cuts a line's own text.
        longest = pastEol ? std::max(maxColumn_, length) : length;
    }
    x = std::clamp(x, 0, std::max(longest, 0));
    // Snapped after the clamp, because the clamped column can itself fall inside a multi-byte
    // character.
    x = SnapColumn(LineText(y + 1), x + 1, false) - 1;
    if (x == caretX_ && y == caretY_)
        return;
    {
        // The lock joins the column and line changes into one status event and puts off the caret
        // and scroll bar work. Its block ends before SelectionChanged, so this method's own lock
        // is released when that handler runs.
        PaintLock lock(*this);
        if (x != caretX_) {
            caretX_ = x;
            NotifyStatusChange(zvscCaretColumn);
        }
        if (y != caretY_) {
            caretY_ = y;
            NotifyStatusChange(zvscCaretLine);
        }
        ScrollCaretIntoView();
        stateFlags_ |= zvsfCaretPending | zvsfScrollBarsPending;
    }
    SelectionChanged();
}

void TzvCustomEdit::SelectionChanged()
{
    if (OnSelectionChange)
        OnSelectionChange(*this);
}

// ---- selection ----

void TzvCustomEdit::SetSelectionAnchor(TzvTextPos pos)
{
    // Collapses the selection to one point by setting both ends. Callers follow it with
    // SetSelectionEnd to open a new selection, so the order of the two calls matters.
    const int count = lines_->Count();
    pos.line = std::clamp(pos.line, 1, std::max(count, 1));
    const std::string_view line = LineText(pos.line);
    pos.column = std::clamp(pos.column, 1, std::max(maxColumn_, static_cast<int>(line.size()) + 1));
    // Only normal mode ties the column to the line's text; a column block may have its corner in
    // the empty space to the right of a short line.
    if (selectionMode_ == smNormal)
        pos.column = std::min(pos.column, static_cast<int>(line.size()) + 1);
    pos.column = SnapColumn(line, pos.column, false);
    const bool had = HasSelection();
    const bool changed = !(blockBegin_ == pos) || !(blockEnd_ == pos);
    if (had) {
        const int first = std::min(pos.line, SelectionFirst().line);
        const int last = std::max(pos.line, SelectionLast().line);
        blockBegin_ = blockEnd_ = pos;
        InvalidateTextLines(first, last);
    } else {
        blockBegin_ = blockEnd_ = pos;
    }
    if (had || changed)
        NotifyStatusChange(zvscSelection);
}

void TzvCustomEdit::SetSelectionEnd(TzvTextPos pos)
{
    if (options_ & zveoNoSelection)
        return;
    const int count = lines_->Count();
    pos.line = std::clamp(pos.line, 1, std::max(count, 1));
    const std::string_view line = LineText(pos.line);
    pos.column = std::clamp(pos.column, 1, std::max(maxColumn_, static_cast<int>(line.size()) + 1));
    if (selectionMode_ == smNormal)
        pos.column = std::min(pos.column, static_cast<int>(line.size()) + 1);
    if (pos == blockEnd_)
        return;
    // Snapping can land on the old end again, so the comparison is repeated after it; otherwise
    // moving within one character would report a change of selection.
    pos.column = SnapColumn(line, pos.column, false);
    if (pos == blockEnd_)
        return;
    if (selectionMode_ != smColumn || pos.column == blockEnd_.column) {
        const int oldLine = blockEnd_.line;
        blockEnd_ = pos;
        InvalidateTextLines(std::min(oldLine, pos.line), std::max(oldLine, pos.line));
    } else {
        const int first = std::min({blockBegin_.line, blockEnd_.line, pos.line});
        const int last = std::max({blockBegin_.line, blockEnd_.line, pos.line});
        blockEnd_ = pos;
        InvalidateTextLines(first, last);
    }
    NotifyStatusChange(zvscSelection);
}

TzvTextPos TzvCustomEdit::SelectionFirst() const
{
    // The two ends are kept as they were set, so blockBegin_ may lie behind blockEnd_. The order
    // is by line first, so in column mode the first point can have the larger column, and code for
    // that mode takes the minimum and maximum of both.
    if (blockBegin_.line < blockEnd_.line ||
        (blockBegin_.line == blockEnd_.line && blockBegin_.column <= blockEnd_.column))
        return blockBegin_;
    return blockEnd_;
}

TzvTextPos TzvCustomEdit::SelectionLast() const
{
    return SelectionFirst() == blockBegin_ ? blockEnd_ : blockBegin_;
}

bool TzvCustomEdit::HasSelection() const
{
    // A column block of zero width is no selection, however many lines it spans. In line mode,
    // too, two equal points on one line count as none.
    return blockBegin_.column != blockEnd_.column ||
           (blockBegin_.line != blockEnd_.line && selectionMode_ != smColumn);
}

std::string TzvCustomEdit::SelectedText() const
{
    if (!HasSelection())
        return {};
    const TzvTextPos first = SelectionFirst();
    const TzvTextPos last = SelectionLast();
    const int count = lines_->Count();
    const auto part = [](std::string_view s, int from, int to) -> std::string_view {
        // Columns from..to-1 of s (1-based), clipped to the line.
        const int size = static_cast<int>(s.size());
        from = std::clamp(from, 1, size + 1);
        to = std::clamp(to, from, size + 1);
        return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from));
    };
    std::string result;
    switch (selectionMode_) {
    case smNormal: {
        if (first.line == last.line)
            return std::string(part(LineText(first.line), first.column, last.column));
        std::size_t total = 0;
        for (int l = first.line; l <= last.line && l <= count; ++l)
            total += LineText(l).size() + 2;
        result.reserve(total);
        // The huge end column is clipped by `part` to the line's end. With "abc" and "def"
        // selected from column 2 to column 3 of the next line, the result is "bc", CR LF, "de".
        result += part(LineText(first.line), first.column, INT32_MAX);
        result += "\r\n";
        for (int l = first.line + 1; l < last.line; ++l) {
            result += LineText(l);
            result += "\r\n";
        }
        result += part(LineText(last.line), 1, last.column);
        return result;
    }
    case smColumn: {
        const int left = std::min(first.column, last.column);
        const int right = std::max(first.column, last.column);
        const int width = right - left;
        result.reserve(static_cast<std::size_t>(width + 2) * static_cast<std::size_t>(last.line - first.line + 1));
        for (int l = first.line; l <= last.line; ++l) {
            const std::string_view s = LineText(l);
            // Both sides snap to the right, so a character cut by the left side is left out and
            // one cut by the right side is taken whole. DeleteSelection snaps the same way, so the
            // copied and the deleted text agree.
            const int from = SnapColumn(s, left, true);
            const int to = SnapColumn(s, right, true);
            const std::string_view piece = part(s, from, to);
            result += piece;
            // Blanks keep the block rectangular: columns 2 to 7 of "abc" give "bc" and 3 blanks.
            if (static_cast<int>(piece.size()) < width)
                result.append(static_cast<std::size_t>(width) - piece.size(), ' ');
            if (l < last.line)
                result += "\r\n";
        }
        return result;
    }
    case smLine: {
        std::size_t total = 0;
        for (int l = first.line; l <= last.line && l <= count; ++l)
            total += LineText(l).size() + 2;
        result.reserve(total);
        for (int l = first.line; l <= last.line; ++l) {
            result += LineText(l);
            // Each line except the text's last one ends in a break, so one copied line splits into
            // its text and an empty piece, and InsertLines puts it back as one whole line.
            if (l != count)
                result += "\r\n";
        }
        return result;
    }
    }
    return result;
}

void TzvCustomEdit::SetSelectedTextWithUndo(std::string_view text)
{
    // The step scope spans both the record and the edit. The reason is noted before the text
    // changes, while HasSelection still tells whether something is being replaced; an empty text
    // without a selection records nothing.
    StepScope step(*this);
    if (HasSelection())
        RecordChange(text.empty() ? urDeleteBackward : urSelectionReplaced);
    else if (!text.empty())
        RecordChange(urInsert);
    // The text goes in as normal text, whereas the old selection is still removed according to
    // selectionMode_.
    ReplaceSelection(smNormal, text);
}

void TzvCustomEdit::DeleteSelection()
{
    const TzvTextPos first = SelectionFirst();
    const TzvTextPos last = SelectionLast();
    const int count = lines_->Count();
    switch (selectionMode_) {
    case smNormal: {
        // Blanks that were in the text stay: a deletion removes exactly the selection. The first line keeps
        // what stands before the selection and takes on what follows it on the last line.
        const std::string_view l1 = LineText(first.line);
        const std::string_view l2 = LineText(last.line);
        // Both cuts allow for a column beyond the line's text: `from` stops at the line's length
        // and `rest` becomes empty.
        const std::size_t from = std::min<std::size_t>(l1.size(), static_cast<std::size_t>(first.column - 1));
        const std::string_view rest = static_cast<int>(l2.size()) >= last.column
                                          ? l2.substr(static_cast<std::size_t>(last.column - 1))
                                          : std::string_view();
        // For "hello" with columns 2 to 4 selected, `from` is 1 and `rest` is "lo", so 5 - 1 - 2 =
        // 2 bytes go and "hlo" remains.
        if (first.line == last.line) {
            lines_->Replace(first.line - 1, static_cast<int>(from), static_cast<int>(l1.size() - from - rest.size()), {});
        } else {
            // The join comes before the deletion because `rest` points into the last line. With
            // "hello" from column 3 and "world" up to column 4, the first line becomes "held" and
            // the lines after it are then removed.
            lines_->Replace(first.line - 1, static_cast<int>(from), static_cast<int>(l1.size() - from), rest);
            if (std::min(last.line, count) > first.line)
                lines_->DeleteLines(first.line, std::min(last.line, count) - first.line);
        }
        SetCaretYDirect(first.line);
        SetCaretXDirect(first.column);
        break;
    }
    case smColumn: {
        const int left = std::min(first.column, last.column);
        const int right = std::max(first.column, last.column);
        for (int l = first.line; l <= std::min(last.line, count); ++l) {
            const std::string_view s = LineText(l);
            const int from = SnapColumn(s, left, true);
            const int to = SnapColumn(s, right, true);
            // A line that ends left of the block has nothing to lose and stays untouched.
            if (from > static_cast<int>(s.size()))
                continue;
            int keep = from - 1;
            int end = std::min(to, static_cast<int>(s.size()) + 1) - 1;
            // For "ab", 3 blanks and "xy" with columns 6 to 8 selected, `keep` goes from 5 back to
            // 2 and the line ends up as "ab".
            if (to > static_cast<int>(s.size())) {
                // The block reached the line's end: the spaces left before it are the padding a column
                // insertion put there (it puts them back the same way), never a tab or other text.
                while (keep > 0 && s[static_cast<std::size_t>(keep - 1)] == ' ')
                    --keep;
            }
            lines_->Replace(l - 1, keep, end - keep, {});
        }
        // Reads blockEnd_ before the ends are collapsed below, so the caret lands on the line
        // where the selection was finished, at the block's left side.
        SetCaretYDirect(blockEnd_.line);
        SetCaretXDirect(left);
        break;
    }
    case smLine: {
        if (last.line >= count) {
            lines_->Put(count - 1, "");
            if (count - 1 >= first.line)
                lines_->DeleteLines(first.line - 1, count - first.line);
        } else {
            lines_->DeleteLines(first.line - 1, last.line - first.line + 1);
        }
        SetCaretYDirect(first.line);
        SetCaretXDirect(1);
        break;
    }
    }
    if (selectionMode_ != smColumn) {
        // The lines that went away: what lay between the points joins the first line.
        const int removed = selectionMode_ == smNormal || last.line >= count ? last.line - first.line
                                                                              : last.line - first.line + 1;
        for (int i = 0; i < marks_->Count(); ++i) {
            TMark* mark = marks_->Items(i);
            if (mark->Line() > first.line && mark->Line() < last.line)
                mark->SetLine(first.line);
            else if (mark->Line() >= last.line && removed > 0)
                mark->SetLine(std::max(1, mark->Line() - removed));
        }
    }
    blockBegin_ = blockEnd_ = CaretPos();
}

int TzvCustomEdit::InsertNormal(std::string_view text, int* paddedFrom)
{
    const std::string_view line = LineText(CaretLine());
    const int caret = CaretColumn();
    // With the caret at column 6 behind "ab", `at` is 2 and 3 blanks of padding are needed.
    // Inserting "x" then gives the two letters, 3 blanks and the x, puts the caret at column 7 and
    // reports 3 as the column where the padding began.
    const std::size_t at = std::min<std::size_t>(line.size(), static_cast<std::size_t>(caret - 1));
    // Blanks fill the line up to a caret past its end.
    const std::string padding(static_cast<std::size_t>(caret - 1) - at, ' ');
    if (paddedFrom && !padding.empty())
        *paddedFrom = static_cast<int>(at) + 1;
    const std::vector<std::string_view> pieces = SplitPieces(text);
    if (pieces.size() == 1) {
        lines_->Replace(caretY_, static_cast<int>(at), 0, padding.empty() ? text : padding + std::string(text));
        SetCaretXDirect(static_cast<int>(at + padding.size() + text.size()) + 1);
        return 0;
    }
    // What follows the caret moves to the end of the last piece's line.
    const std::string right(line.substr(at));
    // The tail was copied beforehand because this call changes the line it came from. Inserting
    // the pieces "1", "2" and "3" at column 3 of "abcd" gives "ab1", "2" and "3cd", with the caret
    // behind the 3. The result is 2, the number of breaks, by which the caller shifts the marks.
    lines_->Replace(caretY_, static_cast<int>(at), static_cast<int>(right.size()),
                    padding.empty() ? pieces.front() : padding + std::string(pieces.front()));
    // The other pieces come as new lines below, all at once.
    const std::string last = std::string(pieces.back()) + right;
    std::vector<std::string_view> added(pieces.begin() + 1, pieces.end());
    // The list of views refers to the local string `last`, which has to live until InsertLines
    // returns.
    added.back() = last;
    lines_->InsertLines(caretY_ + 1, added);
    SetCaretYDirect(CaretLine() + static_cast<int>(added.size()));
    SetCaretXDirect(static_cast<int>(pieces.back().size()) + 1);
    return static_cast<int>(pieces.size()) - 1;
}

int TzvCustomEdit::InsertColumn(std::string_view text, int* width)
{
    // Puts each piece on a line of its own at the same column, going down from the caret.
    // Inserting "xx" and "yy" at column 3 of "abcd" and "a" gives "abxxcd" and "a yy", with the
    // caret at column 5 of the second line.
    const std::vector<std::string_view> pieces = SplitPieces(text);
    const int column = CaretColumn();
    int insertedAt = column;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int line = CaretLine();
        if (line > lines_->Count()) {
            lines_->Add(pieces[i].empty() ? std::string()
                                          : std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(pieces[i]));
            insertedAt = column;
        } else if (pieces[i].empty()) {
            insertedAt = column;  // nothing to put on this line: it gets no padding either
        } else {
            const std::string_view s = LineText(line);
            if (static_cast<int>(s.size()) < column - 1) {
                // Blanks fill the line up to the column.
                lines_->Replace(line - 1, static_cast<int>(s.size()), 0,
                                std::string(static_cast<std::size_t>(column - 1) - s.size(), ' ') + std::string(pieces[i]));
                insertedAt = column;
            } else {
                // Snapped to the right, so a piece is never put between the bytes of one
                // character; the caret then counts from this column and not from the one asked
                // for.
                const int at = SnapColumn(s, column, true);
                lines_->Replace(line - 1, at - 1, 0, pieces[i]);
                insertedAt = at;
            }
        }
        if (i + 1 < pieces.size())
            SetCaretYDirect(line + 1);
    }
    SetCaretXDirect(insertedAt + static_cast<int>(pieces.back().size()));
    if (width)
        *width = static_cast<int>(pieces.back().size());
    // No existing line was pushed down, since new ones come only at the text's end, so the marks
    // have nothing to follow.
    return 0;
}

int TzvCustomEdit::InsertLines(std::string_view text)
{
    // All pieces but the last become whole lines above the caret's line, and the last one is put
    // in front of that line's text. A text that ends in a break therefore leaves the caret's line
    // unchanged and only moves it down.
    const std::vector<std::string_view> pieces = SplitPieces(text);
    if (pieces.size() > 1) {
        lines_->InsertLines(std::min(caretY_, lines_->Count()), {pieces.begin(), pieces.end() - 1});
        SetCaretYDirect(CaretLine() + static_cast<int>(pieces.size()) - 1);
    }
    const std::string_view lastPiece = pieces.back();
    if (CaretLine() > lines_->Count())
        lines_->Add(lastPiece);
    else if (!lastPiece.empty())
        lines_->Replace(caretY_, 0, 0, lastPiece);
    SetCaretXDirect(static_cast<int>(lastPiece.size()) + 1);
    return static_cast<int>(pieces.size()) - 1;
}

void TzvCustomEdit::ReplaceSelection(TSelectionMode mode, std::string_view text, int* width, TzvTextPos* insertStart)
{
    PaintLock lock(*this);
    {
        // The list update has a block of its own, so it closes before the final caret check below.
        TzvEditListUpdate update(*lines_);
        if (HasSelection())
            DeleteSelection();
        // Taken after the deletion, which moves the caret to the place where the insertion begins.
        const TzvTextPos start = CaretPos();
        if (insertStart)
            *insertStart = start;
        if (!text.empty()) {
            int breaks = 0;
            int paddedFrom = 0;
            switch (mode) {
            case smNormal:
                breaks = InsertNormal(text, &paddedFrom);
                // Moves the reported start back over the padding, so that the range from there to
                // the caret holds everything that was added.
                if (insertStart && paddedFrom > 0)
                    insertStart->column = paddedFrom;
                break;
            case smColumn: breaks = InsertColumn(text, width); break;
            case smLine: breaks = InsertLines(text); break;
            }
            if (breaks > 0)
                for (int i = 0; i < marks_->Count(); ++i)
                    if (marks_->Items(i)->Line() >= start.line)
                        marks_->Items(i)->SetLine(marks_->Items(i)->Line() + breaks);
        }
        // The text keeps at least one line, as the constructor set it up.
        if (lines_->Count() == 0)
            lines_->Add("");
        if (caretY_ < 0)
            SetCaretYDirect(1);
    }
    // The caret ends right after the inserted bytes, also when they end in a lead byte that joins the
    // bytes after it into one character.
    const TzvTextPos end = CaretPos();
    MoveCaretTo(end);
    if (end.line == CaretLine() && !(CaretPos() == end))
        SetCaretXDirect(end.column);
    // Needed besides MoveCaretTo, which returns early without scrolling when the caret already
    // stands at its target, as it often does after an insertion.
    ScrollCaretIntoView();
    stateFlags_ |= zvsfCaretPending;
}

void TzvCustomEdit::SelectAll()
{
    SetSelectionAnchor({1, 1});
    if (lines_->Count() > 0) {
        const TzvTextPos end{LineLength(lines_->Count()) + 1, lines_->Count()};
        SetSelectionEnd(end);
        MoveCaretTo(end);
    }
    NotifyStatusChange(zvscSelection);
}

void TzvCustomEdit::WordChars(TzvCharSet& chars) const
{
    if (highLighter_)
        highLighter_->IdentifierCharSet(chars);
    else {
        // Without a highlighter only the bytes 0 to 32 separate words.
        chars.reset();
        for (int c = 33; c <= 255; ++c)
            chars.set(c);
    }
    // Bytes of multi-byte characters are letters of a word, whatever the highlighter knows of ASCII.
    for (int c = 0x80; c <= 0xFF; ++c)
        chars.set(c);
}

void TzvCustomEdit::SelectWordAt(TzvTextPos pos)
{
    pos.column = std::clamp(pos.column, 1, std::max(maxColumn_, 1));
    pos.line = std::clamp(pos.line, 1, std::max(lines_->Count(), 1));
    const std::string_view line = LineText(pos.line);
    const int extended = static_cast<int>(line.size()) + 1;  // the line with its NUL
    // At or beyond the line's end there is no character to start from, so the selection collapses
    // there and the caret moves to the end of the text.
    if (pos.column >= extended) {
        SetSelectionAnchor({extended, pos.line});
        MoveCaretTo({extended, pos.line});
        return;
    }
    TzvCharSet word;
    WordChars(word);
    if (!highLighter_) {
        // Without a highlighter: runs of letters and digits, or of blanks; a symbol forms no word.
        word.reset();
        for (int c = 0; c < 256; ++c)
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80)
                word.set(c);
    }
    const auto isWord = [&](int column) {
        // The bound is tested before the byte is read, so a column behind the line's end counts as
        // no word character. Callers keep the column at 1 or more.
        return column <= static_cast<int>(line.size()) && word.test(static_cast<unsigned char>(line[column - 1]));
    };
    int start = pos.column;
    int end = pos.column;
    // In "foo bar" with the column on the blank at 4, `end` stays at 4 and `start` runs back to 1,
    // which selects "foo". Without a highlighter the same column selects the blank alone.
    if (highLighter_) {
        // The word ends at the first non-word character at or after the column and starts after the
        // last one before it, so a click just right of a word still selects that word.
        while (isWord(end))
            ++end;
        while (start > 1 && isWord(start - 1))
            --start;
    } else {
        // Without a highlighter: the run of the character's class (word characters or blanks); a
        // symbol forms no word.
        const auto isBlank = [&](int column) {
            const unsigned char c = static_cast<unsigned char>(line[column - 1]);
            return column <= static_cast<int>(line.size()) && (c == ' ' || c == '\t');
        };
        if (isWord(pos.column)) {
            while (isWord(end))
                ++end;
            while (start > 1 && isWord(start - 1))
                --start;
        } else if (isBlank(pos.column)) {
            while (isBlank(end))
                ++end;
            while (start > 1 && isBlank(start - 1))
                --start;
        }
    }
    blockBegin_ = {start, pos.line};
    blockEnd_ = {end, pos.line};
    MoveCaretTo({end, pos.line});
    InvalidateTextLines(pos.line, pos.line);
    NotifyStatusChange(zvscSelection);
}

bool TzvCustomEdit::IsInSelection(TzvTextPos pos) const
{
    const TzvTextPos first = SelectionFirst();
    const TzvTextPos last = SelectionLast();
    if (pos.line < first.line || pos.line > last.line)
        return false;
    // An empty selection contains no position, not even in line mode.
    if (first.line == last.line && first.column == last.column)
        return false;
    switch (selectionMode_) {
    case smLine:
        return true;
    case smColumn:
        return pos.column >= std::min(first.column, last.column) && pos.column < std::max(first.column, last.column);
    case smNormal:
        if (pos.line == first.line && pos.column < first.column)
            return false;
        if (pos.line < last.line)
            return true;
        return pos.column < last.column;
    }
    return false;
}

void TzvCustomEdit::SetSelectionMode(TSelectionMode mode)
{
    if (mode == selectionMode_)
        return;
    // The two ends keep their values and are merely read in another way from here on, so the same
    // points can mean other text, or no selection at all.
    selectionMode_ = mode;
    if (HasSelection())
        InvalidateTextLines(-1, -1);
    NotifyStatusChange(zvscSelection);
}

// ---- properties ----

void TzvCustomEdit::SetOptions(TzvEditorOptions options)
{
    if (options == options_)
        return;
    options_ = options;
    // Setting the caret to its own column is not idle: the column is checked against the new
    // options, which brings a caret beyond the line's end back to the text.
    if (!(options_ & zveoScrollPastEol))
        SetCaretColumn(CaretColumn());
}

void TzvCustomEdit::SetTabWidth(int width)
{
    // No measured cell has to be discarded after a change, because CellColumnOf stores the tab
    // width with each entry and compares it.
    width = std::clamp(width, 0, 256);
    if (width != tabWidth_) {
        tabWidth_ = width;
        InvalidateTextLines(-1, -1);
    }
}

void TzvCustomEdit::SetInsertMode(bool value)
{
    if (value != insertMode_) {
        insertMode_ = value;
        NotifyStatusChange(zvscInsertMode);
    }
}

void TzvCustomEdit::SetMaxUndo(int value)
{
    // A negative limit is ignored and the old one stays. Undo and redo share one limit.
    if (value < 0)
        return;
    undoList_->SetMaxCount(value);
    redoList_->SetMaxCount(value);
}

void TzvCustomEdit::SetHighLighter(TzvCustomHighLighter* value)
{
    if (value == highLighter_)
        return;
    // Both events are built from the same method and object on each call, so the ones passed to
    // unhook equal those hooked earlier.
    const TzvNotifyEvent hook = MakeNotifyEvent<TzvCustomEdit, &TzvCustomEdit::HighlighterAttributesChanged>(this);
    const TzvNotifyEvent freed = MakeNotifyEvent<TzvCustomEdit, &TzvCustomEdit::HighlighterFreed>(this);
    if (highLighter_) {
        highLighter_->UnhookAttributeChange(hook);
        highLighter_->UnhookFreeNotification(freed);
    }
    highLighter_ = value;
    if (highLighter_) {
        highLighter_->HookAttributeChange(hook);
        highLighter_->HookFreeNotification(freed);
        TzvEditListUpdate update(*lines_);
        RescanAllRanges();
    }
    HighlighterChanged();
}

void TzvCustomEdit::HighlighterAttributesChanged(void*)
{
    HighlighterChanged();
}

void TzvCustomEdit::HighlighterFreed(void*)
{
    // The pointer is dropped directly and not through SetHighLighter, which would call the unhook
    // methods of an object that is just going away.
    highLighter_ = nullptr;
    RangesAllValid();
    HighlighterChanged();
}

// ---- view ----

void TzvCustomEdit::SetVisibleCounts(int lines, int columns)
{
    // At least one line and one column count as visible, even in a tiny view, because the
    // scrolling sums take these numbers as distances.
    visibleLines_ = std::max(lines, 1);
    visibleColumns_ = std::max(columns, 1);
    UpdateScrollBars();
}

int TzvCustomEdit::CellColumnOf(int line, int column) const
{
    const std::uint64_t changes = lines_->ChangeCount();
    // A small ring of results that saves measuring the same position again. The list's change
    // count is part of the key, so entries from before an edit no longer match. A cell of 0 marks
    // an unused slot, and once all slots are filled the oldest entry is overwritten first.
    for (const MeasuredCell& m : measuredCells_)
        if (m.cell != 0 && m.line == line && m.column == column && m.tabWidth == tabWidth_ && m.changes == changes)
            return m.cell;
    const std::string_view text = LineText(line);
    CountMeasured(text.size());
    const int cell = CellColumn(text, column, tabWidth_);
    measuredCells_[nextMeasuredCell_] = MeasuredCell{line, column, tabWidth_, changes, cell};
    nextMeasuredCell_ = (nextMeasuredCell_ + 1) % measuredCells_.size();
    return cell;
}

int TzvCustomEdit::TextColumnOf(int line, int cell) const
{
    const std::string_view text = LineText(line);
    CountMeasured(text.size());
    return TextColumnOfCell(text, cell, tabWidth_);
}

void TzvCustomEdit::SetFirstVisibleColumn(int cell)
{
    // Long lines keep the caret's cell reachable past MaxColumn.
    const int limit = std::max(maxColumn_, CellColumnOf(CaretLine(), CaretColumn()));
    // The last reachable cell stops at the right edge. With a limit of 100 and 80 visible columns,
    // a request for 50 is cut to 100 - 80 + 1 = 21 and stored as 20, which shows cells 21 to 100.
    const int value = std::max(std::min(cell, limit - visibleColumns_ + 1) - 1, 0);
    if (value != leftChar_) {
        leftChar_ = value;
        UpdateScrollBars();
        InvalidateTextLines(-1, -1);
        NotifyStatusChange(zvscFirstVisibleColumn);
    }
}

void TzvCustomEdit::SetFirstVisibleLine(int line)
{
    const int value = std::clamp(line, 1, std::max(lines_->Count(), 1)) - 1;
    if (value != topLine_) {
        const int delta = value - topLine_;
        topLine_ = value;
        UpdateScrollBars();
        if (std::abs(delta) < visibleLines_)
            ScrollViewLines(delta);
        else {
            InvalidateTextLines(-1, -1);
            InvalidateGutterLines(-1, -1);
        }
        NotifyStatusChange(zvscFirstVisibleLine);
    }
}

void TzvCustomEdit::ScrollCaretIntoView()
{
    PaintLock lock(*this);
    const int cell = CellColumnOf(CaretLine(), CaretColumn());
    if (cell < FirstVisibleColumn())
        SetFirstVisibleColumn(cell);
    else if (cell > FirstVisibleColumn() + visibleColumns_)
        SetFirstVisibleColumn(cell - visibleColumns_ + 1);
    if (CaretLine() < FirstVisibleLine())
        SetFirstVisibleLine(CaretLine());
    else if (CaretLine() > FirstVisibleLine() + visibleLines_ - 1)
        SetFirstVisibleLine(CaretLine() - visibleLines_ + 1);
}

void TzvCustomEdit::UpdateScrollBars()
{
    if (paintLock_ > 0) {
        stateFlags_ |= zvsfScrollBarsPending;
        return;
    }
    // Cleared before the call, so a request that is noted while the bars are being set is not
    // wiped out afterwards.
    stateFlags_ &= ~zvsfScrollBarsPending;
    SyncScrollBars();
}

void TzvCustomEdit::UpdateCaret()
{
    if (paintLock_ > 0) {
        stateFlags_ |= zvsfCaretPending;
        return;
    }
    stateFlags_ &= ~zvsfCaretPending;
    PlaceCaret();
}

// ---- paint lock and status ----

void TzvCustomEdit::EndPaintLock()
{
    // Locks nest and only the last unlock does the work. The view is brought up to date first and
    // the status event comes last, so a handler sees bars and caret in place. Passing 0 adds no
    // new flag and just delivers the collected ones.
    if (paintLock_ > 0 && --paintLock_ == 0) {
        if (stateFlags_ & zvsfScrollBarsPending)
            UpdateScrollBars();
        if (stateFlags_ & zvsfCaretPending)
            UpdateCaret();
        if (pendingStatus_)
            NotifyStatusChange(0);
    }
}

void TzvCustomEdit::NotifyStatusChange(TzvStatusChanges changes)
{
    // Flags add up until they can be delivered, that is, until no lock is held and a handler is
    // set.
    pendingStatus_ |= changes;
    if (paintLock_ == 0 && OnStatusChange && pendingStatus_) {
        // The collected flags are taken and cleared before the call, so a handler that changes the
        // editor starts a fresh set and does not receive the old flags again.
        const TzvStatusChanges delivered = pendingStatus_;
        pendingStatus_ = 0;
        OnStatusChange(*this, delivered);
    }
}

// ---- recording ----

void TzvCustomEdit::RecordPushed()
{
    // The status flag is raised only at the step from unmodified to modified, whereas OnChange is
    // called for each record.
    if (!modified_) {
        modified_ = true;
        NotifyStatusChange(zvscModified);
    }
    if (OnChange)
        OnChange(*this);
}

void TzvCustomEdit::RecordChange(TUndoReason reason)
{
    if (undoList_->Locked())
        return;
    // The first reason names the whole step, and later changes within it do not rename it. Outside
    // a step scope the depth is 0, so the change is closed at once as a step of its own.
    if (!stepRecorded_)
        stepReason_ = reason;
    stepRecorded_ = true;
    if (stepDepth_ == 0)
        CloseStep();
}

void TzvCustomEdit::MoveMarks(int fromLine, int delta)
{
    for (int i = 0; i < marks_->Count(); ++i) {
        TMark* mark = marks_->Items(i);
        if (mark->Line() >= fromLine)
            mark->SetLine(std::max(1, mark->Line() + delta));
    }
}
