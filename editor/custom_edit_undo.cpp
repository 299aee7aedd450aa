// Undo and redo of recorded changes, bookmarks, the clipboard and dropping dragged text.
#include <algorithm>

#include "editor/custom_edit.h"
#include "editor/edit_scopes.h"
#include "editor/text_columns.h"

namespace {

// Marks Undo/Redo as running (their own pushes keep the redo list) and restores the selection mode.
class UndoScope {
public:
    UndoScope(int& depth, TSelectionMode& mode) : depth_(depth), mode_(mode), saved_(mode) { ++depth_; }
    ~UndoScope()
    {
        --depth_;
        mode_ = saved_;
    }

private:
    int& depth_;
    TSelectionMode& mode_;
    TSelectionMode saved_;
};

TzvTextPos Earlier(TzvTextPos a, TzvTextPos b)
{
    return (a.line < b.line || (a.line == b.line && a.column <= b.column)) ? a : b;
}

// Where a recorded change begins in the text: the top left corner of a column block, else its earlier end.
TzvTextPos ChangeStart(const UndoRecord& record)
{
    if (record.mode == smColumn)
        return {std::min(record.start.column, record.end.column), std::min(record.start.line, record.end.line)};
    return Earlier(record.start, record.end);
}

} // namespace

void TzvCustomEdit::PlaceExactly(TzvTextPos from, TzvTextPos to)
{
    // Recorded points are byte positions: a change may have joined bytes into one character since (a lead
    // byte typed before continuation bytes), so they are not moved to character boundaries.
    SetCaretYDirect(std::clamp(from.line, 1, std::max(LineCount(), 1)));
    SetCaretXDirect(std::max(from.column, 1));
    blockBegin_ = from;
    blockEnd_ = to;
}

void TzvCustomEdit::RemoveAppendedLines(int count)
{
    // The lines a column insertion added after the text's last line are empty again once its block is
    // taken back; anything else found there is kept.
    if (count <= 0)
        return;
    lines_->BeginUpdate();
    for (int i = 0; i < count && LineCount() > 1 && LineText(LineCount()).empty(); ++i)
        lines_->Delete(LineCount() - 1);
    lines_->EndUpdate();
    if (CaretLine() > LineCount())
        SetCaretYDirect(LineCount());
    if (blockBegin_.line > LineCount() || blockEnd_.line > LineCount())
        blockBegin_ = blockEnd_ = CaretPos();
}

std::string TzvCustomEdit::TakeColumnRowsBack(int firstLine, const TColumnRows& rows)
{
    std::string taken;
    lines_->BeginUpdate();
    for (std::size_t i = 0; i < rows.columns.size() && i < rows.lengths.size(); ++i) {
        const int line = firstLine + static_cast<int>(i);
        if (line < 1 || line > LineCount())
            break;
        const std::string s(LineText(line));
        const int size = static_cast<int>(s.size());
        const int at = std::clamp(rows.columns[i] - 1, 0, size);    // where the piece went in
        const int before = std::clamp(rows.lengths[i], 0, size);
        // The line was `before` long; blanks filled it up to the piece when it was shorter than that.
        const int piece = std::max(0, size - std::max(before, at));
        if (i > 0)
            taken += "\r\n";
        taken.append(s, static_cast<std::size_t>(at), static_cast<std::size_t>(piece));
        lines_->Put(line - 1, s.substr(0, static_cast<std::size_t>(std::min(at, before))) +
                                  s.substr(static_cast<std::size_t>(at + piece)));
    }
    lines_->EndUpdate();
    RemoveAppendedLines(rows.appended);
    return taken;
}

void TzvCustomEdit::ClearUndoHistory()
{
    undoList_->Clear();
    redoList_->Clear();
}

void TzvCustomEdit::SuspendUndo()
{
    undoList_->Lock();
    redoList_->Lock();
}

void TzvCustomEdit::ResumeUndo()
{
    undoList_->Unlock();
    redoList_->Unlock();
}

void TzvCustomEdit::Undo()
{
    PlayBack(*undoList_, &TzvCustomEdit::UndoOne);
}

void TzvCustomEdit::Redo()
{
    PlayBack(*redoList_, &TzvCustomEdit::RedoOne);
}

void TzvCustomEdit::PlayBack(TUndoList& list, void (TzvCustomEdit::*step)(UndoRecord))
{
    UndoRecord record;
    if (!list.Pop(record))
        return;
    UndoScope scope(undoRedoDepth_, selectionMode_);
    PaintLock lock(*this);
    {
        // Undo and Redo select what they change, also where the user may select nothing.
        TemporaryValue<TzvEditorOptions> selecting(options_, options_ & ~zveoNoSelection);
        (this->*step)(std::move(record));
    }
    if (options_ & zveoNoSelection)
        blockBegin_ = blockEnd_ = CaretPos();
}

void TzvCustomEdit::UndoOne(UndoRecord record)
{
    selectionMode_ = record.mode;
    switch (record.reason) {
    case urInsert:
    case urPaste:
    case urDrop: {
        {
            // What the record put back goes where the insertion began, also when it inserted nothing.
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(record.start);
        }
        UndoRecord redo = record;
        if (record.mode == smColumn && !record.inserted.columns.empty()) {
            // A pasted column block: each row's bytes come out where they went in, whatever characters they
            // joined with there.
            redo.text = TakeColumnRowsBack(record.start.line, record.inserted);
            redo.restoredEnd = record.start;
        } else {
            PlaceExactly(record.start, record.end);
            redo.text = SelectedText();
            ReplaceSelection(record.mode, record.text);
            // Redo replaces what this undo put back (the overwritten text) with the inserted text again.
            redo.restoredEnd = CaretPos();
        }
        redoList_->Push(redo);
        MoveCaretTo(record.start);
        const TUndoReason next = undoList_->PeekReason();
        if (next == urSelectionReplaced || (next == urDragMoveDelete && record.reason == urDrop)) {
            UndoRecord chained;
            undoList_->Pop(chained);
            UndoOne(std::move(chained));
        }
        break;
    }
    case urDeleteForward:
    case urDeleteBackward:
    case urSelectionReplaced:
    case urDragMoveDelete: {
        TzvTextPos at = ChangeStart(record);
        std::string text = record.text;
        if (at.line > LineCount() && record.columns.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            // The deleted line was the text's last: it goes back after the line now last.
            text = "\r\n" + text.substr(0, text.size() - 2);
            at = {LineLength(LineCount()) + 1, LineCount()};
        }
        {
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(at);
            PlaceExactly(at, at);
            if (record.mode == smColumn && !record.columns.empty())
                PutColumnBack(at.line, record.columns, text);
            else
                ReplaceSelection(record.mode, text);
        }
        const TzvTextPos restoredEnd = CaretPos();
        MoveCaretTo(record.end);
        SetSelectionAnchor(record.start);
        SetSelectionEnd(record.end);
        UndoRecord redo = record;
        redo.text.clear();
        redo.restoredStart = at;
        redo.restoredEnd = restoredEnd;
        redoList_->Push(redo);
        ScrollCaretIntoView();
        break;
    }
    case urLineBreak: {
        MoveCaretTo(record.start);
        const int y = CaretLine();
        // Redo puts back the two lines exactly as the break left them (how a break splits a line depends
        // on options that may have changed since), followed by what this record holds.
        UndoRecord redo = record;
        redo.text = std::string(LineText(y)) + '\n' + std::string(LineText(record.end.line + 1)) + '\n' + record.text;
        redoList_->Push(redo);
        if (y >= 1 && y <= LineCount()) {
            std::string taken(LineText(y));
            // Every blank the break trimmed before the caret comes back.
            if (record.padToStart && static_cast<int>(taken.size()) < record.start.column - 1)
                taken.append(static_cast<std::size_t>(record.start.column - 1) - taken.size(), ' ');
            lines_->BeginUpdate();
            try {
                lines_->Delete(record.end.line);  // the line the break created; raises when it is gone
                lines_->Put(y - 1, taken + record.text);
            } catch (...) {
                lines_->EndUpdate();
                throw;
            }
            lines_->EndUpdate();
            MoveMarks(y + 1, -1);
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(record.start);
        }
        break;
    }
    case urBlockIndent: {
        // Exactly the blanks the indent inserted come out, whatever the tab width has become since.
        UndoRecord redo = record;
        redo.text = TakeColumnRowsBack(record.start.line, record.inserted);
        redo.inserted = TColumnRows{};
        redoList_->Push(redo);
        selectionMode_ = record.mode;
        {
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(record.end);
        }
        blockBegin_ = record.start;
        blockEnd_ = CaretPos();
        NotifyStatusChange(zvscSelection);
        break;
    }
    case urBlockUnindent: {
        redoList_->Push(record);
        InsertColumnText({1, record.start.line}, {1, record.end.line}, record.text);
        selectionMode_ = record.mode;
        {
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(record.start);
        }
        blockBegin_ = record.start;
        blockEnd_ = record.end;
        NotifyStatusChange(zvscSelection);
        break;
    }
    case urNone: break;
    }
}

void TzvCustomEdit::RedoOne(UndoRecord record)
{
    selectionMode_ = record.mode;
    switch (record.reason) {
    case urInsert:
    case urPaste:
    case urDrop: {
        {
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo(record.start);
        }
        // What the undo put back at start (text an overwrite replaced) is replaced again.
        PlaceExactly(record.start, record.restoredEnd);
        const std::string overwritten = SelectedText();
        TzvTextPos insertStart;
        TColumnRows rows;
        ReplaceSelection(record.mode, record.text, nullptr, &insertStart, record.mode == smColumn ? &rows : nullptr);
        UndoRecord undo = record;
        undo.inserted = rows;
        undo.start = insertStart;
        undo.end = CaretPos();
        if (record.mode == smLine) {
            // Pasted whole lines: the record spans just them, as when they were pasted.
            undo.start = {1, insertStart.line};
            undo.end = {std::max(visibleColumns_, 2), CaretLine() - 1};
        }
        undo.text = overwritten;
        RecordChange(undo);
        break;
    }
    case urDeleteForward:
    case urDeleteBackward:
    case urSelectionReplaced:
    case urDragMoveDelete: {
        const TzvTextPos at = ChangeStart(record);
        // The text the undo re-inserted spans at..restoredEnd; whole-line and column blocks stand where
        // they stood (a column block's last row may be shorter than the block).
        if (record.mode != smNormal) {
            blockBegin_ = record.start;
            blockEnd_ = record.end;
        } else {
            blockBegin_ = record.restoredStart;
            blockEnd_ = record.restoredEnd;
        }
        UndoRecord undo = record;
        undo.text = SelectedText();
        if (record.mode != smLine && !(record.restoredStart == at)) {
            // The text was put back elsewhere (after the line now last): undo it from there.
            undo.start = undo.end = record.restoredStart;
        }
        RecordChange(undo);
        ReplaceSelection(record.mode, {});
        MoveCaretTo(record.mode == smLine ? at : record.restoredStart);
        const TUndoReason next = redoList_->PeekReason();
        if ((record.reason == urSelectionReplaced && (next == urInsert || next == urPaste)) ||
            (record.reason == urDragMoveDelete && next == urDrop)) {
            UndoRecord chained;
            redoList_->Pop(chained);
            RedoOne(std::move(chained));
        }
        break;
    }
    case urLineBreak: {
        const std::size_t first = record.text.find('\n');
        const std::size_t second = first == std::string::npos ? std::string::npos : record.text.find('\n', first + 1);
        if (second == std::string::npos || record.start.line < 1 || record.start.line > LineCount()) {
            MoveCaretTo(record.start);
            ExecuteEditorCommand(ecLineBreak);
            break;
        }
        const int y = record.start.line;
        UndoRecord undo = record;
        undo.text = record.text.substr(second + 1);
        RecordChange(undo);
        lines_->BeginUpdate();
        try {
            lines_->Put(y - 1, record.text.substr(0, first));
            lines_->Insert(y, record.text.substr(first + 1, second - first - 1));
        } catch (...) {
            lines_->EndUpdate();
            throw;
        }
        lines_->EndUpdate();
        MoveMarks(y + 1, 1);
        MoveCaretTo({1, y + 1});
        break;
    }
    case urBlockIndent: {
        // The blanks the undo took go back, row by row; the block shifts by what its rows received.
        const bool excludeLast = record.end.column == 1;
        const int e = excludeLast ? record.end.line - 1 : record.end.line;
        const std::size_t firstBreak = record.text.find("\r\n");
        const std::size_t lastBreak = record.text.rfind("\r\n");
        const int firstRow = static_cast<int>(std::min(firstBreak, record.text.size()));
        const int lastRow = static_cast<int>(lastBreak == std::string::npos ? record.text.size()
                                                                           : record.text.size() - lastBreak - 2);
        const int endColumn = excludeLast ? 1 : record.end.column + lastRow;
        UndoRecord undo = record;
        undo.text.clear();
        InsertColumnText({1, record.start.line}, {1, e}, record.text, &undo.inserted);
        RecordChange(undo);
        selectionMode_ = record.mode;
        blockBegin_ = {record.start.column + firstRow, record.start.line};
        blockEnd_ = {endColumn, record.end.line};
        {
            TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
            MoveCaretTo({1, std::min(record.end.line + 1, LineCount())});
        }
        NotifyStatusChange(zvscSelection);
        break;
    }
    case urBlockUnindent: {
        UndoRecord undo = record;
        undo.mode = smColumn;
        RecordChange(undo);
        std::size_t from = 0;
        int line = record.start.line;
        int lastRow = 0;
        lines_->BeginUpdate();
        while (from <= record.text.size() && line <= LineCount()) {
            std::size_t to = record.text.find("\r\n", from);
            if (to == std::string::npos)
                to = record.text.size();
            const int n = static_cast<int>(to - from);
            const std::string_view s = LineText(line);
            if (n > 0)
                lines_->Put(line - 1, s.substr(static_cast<std::size_t>(std::min<int>(n, static_cast<int>(s.size())))));
            lastRow = n;
            ++line;
            from = to + 2;
        }
        lines_->EndUpdate();
        const int firstRow = static_cast<int>(std::min(record.text.find("\r\n"), record.text.size()));
        MoveCaretTo({std::max(1, record.start.column - firstRow), record.start.line});
        blockBegin_ = CaretPos();
        blockEnd_ = {std::max(1, record.end.column - (record.end.column == 1 ? 0 : lastRow)), record.end.line};
        NotifyStatusChange(zvscSelection);
        break;
    }
    case urNone: break;
    }
}

// ---- bookmarks ----

TMark* TzvCustomEdit::Bookmark(int number) const
{
    if (number < 0 || number > 9)
        return nullptr;
    return bookmarks_[static_cast<std::size_t>(number)];
}

void TzvCustomEdit::PlaceBookmark(int number, int column, int line)
{
    if (number < 0 || number > 9 || line < 1 || line > LineCount())
        return;
    auto mark = std::make_unique<TMark>(this);
    mark->SetLine(line);
    mark->SetColumn(column);
    mark->SetImageIndex(number);
    mark->SetBookmarkNumber(number);
    mark->SetVisible(true);
    mark->SetInternalImage(!hasBookmarkImages_);
    if (OnPlaceBookmark)
        OnPlaceBookmark(*this, mark);
    if (!mark)
        return;
    const int placedLine = mark->Line();
    for (int i = 0; i < 10; ++i)
        if (bookmarks_[static_cast<std::size_t>(i)] && bookmarks_[static_cast<std::size_t>(i)]->Line() == placedLine)
            RemoveBookmark(i);
    RemoveBookmark(number);
    bookmarks_[static_cast<std::size_t>(number)] = marks_->Add(std::move(mark));
}

void TzvCustomEdit::RemoveBookmark(int number)
{
    TMark* mark = Bookmark(number);
    if (!mark)
        return;
    bookmarks_[static_cast<std::size_t>(number)] = nullptr;
    marks_->Remove(mark);  // the returned mark is freed here
}

void TzvCustomEdit::GoToBookmark(int number)
{
    const TMark* mark = Bookmark(number);
    if (mark && mark->Line() <= LineCount())
        MoveCaretTo({mark->Column(), mark->Line()});
}

// ---- clipboard ----

void TzvCustomEdit::PutTextOnClipboard(const std::string& text)
{
    if (text.empty())
        return;
    if (!EditorClipboard().SetContents(text, MakeEditorBlock(static_cast<unsigned char>(selectionMode_), text)))
        throw EzvEditError(SzvClipboardCopyFailed);
}

void TzvCustomEdit::CopyToClipboard()
{
    if (HasSelection())
        PutTextOnClipboard(SelectedText());
}

void TzvCustomEdit::CutToClipboard()
{
    if (!HasSelection())
        return;
    const std::string text = SelectedText();
    PutTextOnClipboard(text);
    RecordSelectionRemoval(urDeleteBackward, text);
    SuspendUndo();
    try {
        ReplaceSelection(smNormal, {});
    } catch (...) {
        ResumeUndo();
        throw;
    }
    ResumeUndo();
}

bool TzvCustomEdit::CanPaste() const
{
    return EditorClipboard().HasText() || EditorClipboard().HasBlock();
}

void TzvCustomEdit::PasteFromClipboard()
{
    TzvClipboard& clipboard = EditorClipboard();
    // A private block that fails its checks is ignored; the plain text beside it still pastes.
    std::optional<TzvEditorBlock> block;
    if (clipboard.HasBlock()) {
        if (const std::optional<std::string> raw = clipboard.Block())
            block = ParseEditorBlock(*raw);
    }
    PaintLock lock(*this);
    if (block) {
        const TSelectionMode mode = static_cast<TSelectionMode>(block->mode);
        TzvTextPos start = CaretPos();
        if (HasSelection()) {
            RecordSelectionRemoval(urSelectionReplaced, SelectedText());
            start = SelectionFirst();
            if (selectionMode_ == smLine)
                start.column = 1;
        }
        TzvTextPos insertStart;
        TColumnRows rows;
        ReplaceSelection(mode, block->text, nullptr, &insertStart, mode == smColumn ? &rows : nullptr);
        const TzvTextPos end = CaretPos();
        start = insertStart;
        // A block with no text (or a NUL right after its mode) inserts nothing, and so records nothing to
        // take back: a step for it would select lines that the paste never made.
        if (!block->text.empty()) {
            switch (mode) {
            case smNormal:
            case smColumn: {
                UndoRecord record = MakeUndoRecord(urPaste, start, end, std::string(), mode);
                record.inserted = rows;
                RecordChange(record);
                break;
            }
            case smLine:
                // Whole lines: any end column past 1 selects them, also in a window one column wide.
                if (end.column == 1)
                    RecordChange(urPaste, {1, start.line}, {std::max(visibleColumns_, 2), end.line - 1}, std::string(),
                                 smLine);
                else
                    RecordChange(urPaste, {1, start.line}, end, std::string(), smNormal);
                break;
            }
            if (mode == smColumn)
                MoveCaretTo({std::min(start.column, end.column), std::max(start.line, end.line) + 1});
        }
        ScrollCaretIntoView();
    } else if (clipboard.HasText()) {
        const std::string text = clipboard.Text();
        if (HasSelection())
            RecordSelectionRemoval(urSelectionReplaced, SelectedText());
        TzvTextPos insertStart;
        SuspendUndo();
        try {
            ReplaceSelection(smNormal, text, nullptr, &insertStart);
        } catch (...) {
            ResumeUndo();
            throw;
        }
        ResumeUndo();
        if (!text.empty())
            RecordChange(urPaste, insertStart, CaretPos(), std::string(), smNormal);
        ScrollCaretIntoView();
    }
    NotifyStatusChange(zvscSelection);
}

// ---- dropping dragged text ----

void TzvCustomEdit::DropSelectedText(TzvTextPos drop, bool copy, TzvTextPos dragFirst, TzvTextPos dragLast)
{
    if (GetReadOnly() || !HasSelection())
        return;
    const auto before = [](TzvTextPos a, TzvTextPos b) {
        return a.line < b.line || (a.line == b.line && a.column < b.column);
    };
    if (!before(drop, dragFirst) && !before(dragLast, drop))
        return;  // dropped inside the dragged block
    PaintLock lock(*this);
    const std::string text = SelectedText();
    const TSelectionMode mode = selectionMode_;
    if (!copy)
        RecordSelectionRemoval(urDragMoveDelete, text);
    SuspendUndo();
    try {
        if (!copy) {
            TzvTextPos first = SelectionFirst();
            const TzvTextPos last = SelectionLast();
            if (mode == smNormal)
                first.column = std::min(first.column, LineLength(first.line) + 1);  // past the end: joins there
            const int linesBefore = LineCount();
            ReplaceSelection(smNormal, {});
            const int removedLines = linesBefore - LineCount();
            // The drop point stays on the same piece of the text that is not moved.
            if (!before(drop, first)) {
                if (mode == smColumn) {
                    if (drop.line <= last.line && drop.column >= std::max(first.column, last.column))
                        drop.column -= std::abs(last.column - first.column);
                } else if (drop.line == last.line) {
                    drop = mode == smNormal ? TzvTextPos{first.column + drop.column - last.column, first.line}
                                            : TzvTextPos{1, first.line};
                } else {
                    drop.line -= removedLines;
                }
            }
        }
        drop.line = std::clamp(drop.line, 1, LineCount());
        drop.column = std::max(drop.column, 1);
        TemporaryValue<TzvEditorOptions> pastEol(options_, options_ | zveoScrollPastEol);
        MoveCaretTo(drop);
        blockBegin_ = blockEnd_ = CaretPos();
        ReplaceSelection(smNormal, text, nullptr, &drop);  // from the blanks that fill up to a drop past the end
    } catch (...) {
        ResumeUndo();
        throw;
    }
    ResumeUndo();
    RecordChange(urDrop, drop, CaretPos(), std::string(), smNormal);
}
