// Undo and redo of recorded changes, bookmarks, the clipboard and dropping dragged text.
#include <algorithm>

#include "editor/custom_edit.h"
#include "editor/edit_scopes.h"

// Both lists go together with the journal, so a step still open at this point records just the
// edits that follow. The nesting depth is left alone, and the matching EndStep still closes that
// step.
void TzvCustomEdit::ClearUndoHistory()
{
    undoList_->Clear();
    redoList_->Clear();
    // Changes made so far belong to a text that is gone.
    journal_.clear();
    stepRecorded_ = false;
}

// While the undo list is locked, CloseStep discards the journal instead of pushing a record. Pair
// each call with ResumeUndo.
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

TzvEditState TzvCustomEdit::State() const
{
    return {CaretPos(), blockBegin_, blockEnd_, selectionMode_};
}

// Steps nest by a depth counter. Only the outermost call clears the journal and notes the state,
// so a paste inside an open step becomes part of that step's single record.
void TzvCustomEdit::BeginStep()
{
    if (stepDepth_++ > 0)
        return;
    // Changes made outside any step (through the line list itself) are no part of this one.
    journal_.clear();
    stepRecorded_ = false;
    stepReason_ = urNone;
    stepBefore_ = State();
}

// A call without an open step does nothing. The record is made only when the depth falls back to
// 0, so inner steps just count down.
void TzvCustomEdit::EndStep()
{
    if (stepDepth_ > 0 && --stepDepth_ == 0) {
        try {
            CloseStep();
        } catch (...) {
            // Only running out of memory gets here; the step is lost, the text stays as it is.
            journal_.clear();
            stepRecorded_ = false;
        }
    }
}

// Turns the journal into one record on the undo list. A set stepRecorded_ is enough, even with no
// edits journaled; with the list locked the edits are dropped.
void TzvCustomEdit::CloseStep()
{
    const bool record = (stepRecorded_ || !journal_.empty()) && !undoList_->Locked();
    stepRecorded_ = false;
    if (!record) {
        journal_.clear();
        return;
    }
    UndoRecord step;
    step.reason = stepReason_ == urNone ? urInsert : stepReason_;
    step.edits = std::move(journal_);
    // A moved-from container is only promised to be valid, so it is cleared explicitly before new
    // edits arrive.
    journal_.clear();
    // The history keeps a step's entries without the room their growth left.
    if (step.edits.capacity() - step.edits.size() > step.edits.size() / 8)
        step.edits.shrink_to_fit();
    for (TzvLineEdit& edit : step.edits)
        edit.Settle();
    step.before = stepBefore_;
    step.after = State();
    // If the same outer step goes on after this, as in DeleteSelectionAsStep, its next record
    // starts from here.
    stepBefore_ = step.after;
    // Once something new is recorded, the undone steps no longer fit the text.
    redoList_->Clear();
    undoList_->Push(std::move(step));
}

// Gives the deletion a record of its own, so that undoing the typing that replaced a selection
// does not bring the selection back in the same go.
void TzvCustomEdit::DeleteSelectionAsStep()
{
    {
        StepScope step(*this);
        RecordChange(urDeleteBackward);
        ReplaceSelection(smNormal, {});
    }
    // The open step goes on with what is typed in the selection's place.
    if (stepDepth_ > 0) {
        // The depth stays as it is, and the outer EndStep later closes the remaining edits as a
        // second record.
        CloseStep();
        stepReason_ = urNone;
    }
}

void TzvCustomEdit::Undo()
{
    PlayBack(*undoList_, *redoList_, true);
}

void TzvCustomEdit::Redo()
{
    PlayBack(*redoList_, *undoList_, false);
}

// Serves both directions: a record undone here later comes back through the same function for
// redo. The kind is therefore read before the line list works on the edit.
void TzvCustomEdit::TakeBack(TzvLineEdit& edit)
{
    // Marks follow the lines that come and go: below a run they move by its size, and a mark on a line that
    // went stays where the run was.
    const TzvLineEdit::Kind kind = edit.kind();
    const int count = LineCount();
    lines_->TakeBack(edit);
    const int first = edit.Index() + 1;  // the run's first line
    if (kind == TzvLineEdit::inserted) {
        const int gone = count - LineCount();
        if (gone > 0)
            for (int i = 0; i < marks_->Count(); ++i) {
                TMark* mark = marks_->Items(i);
                if (mark->Line() > first + gone - 1)
                    mark->SetLine(std::max(1, mark->Line() - gone));
                else if (mark->Line() > first)
                    mark->SetLine(first);
            }
    } else if (kind == TzvLineEdit::deleted && edit.Count() > 0) {
        // The deleted lines are back at the run's place, so marks from there on make room for
        // them.
        MoveMarks(first, edit.Count());
    }
}

void TzvCustomEdit::RestoreState(const TzvEditState& state)
{
    const auto inText = [this](TzvTextPos p) {
        return TzvTextPos{std::max(p.column, 1), std::clamp(p.line, 1, std::max(LineCount(), 1))};
    };
    selectionMode_ = state.mode;
    const TzvTextPos caret = inText(state.caret);
    SetCaretYDirect(caret.line);
    SetCaretXDirect(caret.column);
    blockBegin_ = inText(state.blockBegin);
    blockEnd_ = inText(state.blockEnd);
    if (options_ & zveoNoSelection)
        blockBegin_ = blockEnd_ = CaretPos();
    ScrollCaretIntoView();
    stateFlags_ |= zvsfCaretPending;
    InvalidateTextLines(-1, -1);
    NotifyStatusChange(zvscSelection);
}

// Pops one step, plays its edits and hands it to the other list. An empty list changes nothing. If
// playing fails, the journal is attached again and the exception goes on, with the step on neither
// list.
void TzvCustomEdit::PlayBack(TUndoList& from, TUndoList& to, bool undo)
{
    UndoRecord step;
    if (!from.Pop(step))
        return;
    PaintLock lock(*this);
    // Playing a step back is no change of its own to record.
    lines_->SetJournal(nullptr);
    try {
        // Undo runs from the last edit to the first, because an edit's line index counts in the
        // text its predecessors left; redo runs forwards.
        TzvEditListUpdate update(*lines_);
        if (undo)
            for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
                TakeBack(*edit);
        else
            for (TzvLineEdit& edit : step.edits)
                TakeBack(edit);
    } catch (...) {
        lines_->SetJournal(&journal_);
        throw;
    }
    lines_->SetJournal(&journal_);
    // Must follow the line changes: HandleLinesChanged collapses the selection at the caret and
    // would lose a block restored earlier.
    RestoreState(undo ? step.before : step.after);
    SelectionChanged();
    to.Push(std::move(step));
}

// ---- bookmarks ----

TMark* TzvCustomEdit::Bookmark(int number) const
{
    // The result is null both for a number outside 0 to 9 and for a free slot.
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
    // The handler gets the owning pointer itself, so it can cancel the bookmark by emptying it.
    if (!mark)
        return;
    // Read again here because the handler may have moved the mark. A line keeps one bookmark at
    // most, so others on it are removed first.
    const int placedLine = mark->Line();
    for (int i = 0; i < 10; ++i)
        if (bookmarks_[static_cast<std::size_t>(i)] && bookmarks_[static_cast<std::size_t>(i)]->Line() == placedLine)
            RemoveBookmark(i);
    RemoveBookmark(number);
    // The mark list takes ownership; the slot holds a plain pointer for lookup.
    bookmarks_[static_cast<std::size_t>(number)] = marks_->Add(std::move(mark));
}

void TzvCustomEdit::RemoveBookmark(int number)
{
    TMark* mark = Bookmark(number);
    if (!mark)
        return;
    // The slot is emptied before the mark is freed, so it never points at a dead mark.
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
    // The selection mode travels with the text, which lets a column block paste as a column block
    // again.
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
    StepScope step(*this);
    // Copying comes before deleting: if the clipboard refuses, the exception leaves with the text
    // still in place.
    PutTextOnClipboard(SelectedText());
    RecordChange(urDeleteBackward);
    ReplaceSelection(smNormal, {});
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
    StepScope step(*this);
    PaintLock lock(*this);
    if (block) {
        const TSelectionMode mode = static_cast<TSelectionMode>(block->mode);
        // An empty paste with nothing selected changes nothing and so records nothing.
        if (!block->text.empty() || HasSelection())
            RecordChange(urPaste);
        TzvTextPos start;
        ReplaceSelection(mode, block->text, nullptr, &start);
        const TzvTextPos end = CaretPos();
        if (mode == smColumn && !block->text.empty())
            MoveCaretTo({std::min(start.column, end.column), std::max(start.line, end.line) + 1});
        ScrollCaretIntoView();
    } else if (clipboard.HasText()) {
        const std::string text = clipboard.Text();
        if (!text.empty() || HasSelection())
            RecordChange(urPaste);
        ReplaceSelection(smNormal, text);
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
    // Both edges count as inside, so a drop exactly at either end of the block does nothing.
    if (!before(drop, dragFirst) && !before(dragLast, drop))
        return;  // dropped inside the dragged block
    StepScope step(*this);
    PaintLock lock(*this);
    // Text and mode are taken first, as deleting the selection would lose them.
    const std::string text = SelectedText();
    const TSelectionMode mode = selectionMode_;
    RecordChange(copy ? urDrop : urDragMoveDelete);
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
                // On the block's rows, text to its right closes up: with columns 4 to 9 removed, a
                // drop at column 12 moves to 7.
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
    // An empty block at the caret makes ReplaceSelection insert without removing anything.
    blockBegin_ = blockEnd_ = CaretPos();
    ReplaceSelection(smNormal, text);
}
