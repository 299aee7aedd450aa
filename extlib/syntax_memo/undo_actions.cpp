/*
 * Takes edits back and plays them again. Each action holds the caret state before and after its
 * edit, and most also hold the text; Undo and Redo pass these to the memo's own editing methods.
 * The list keeps the actions in order, with Current at the last one in effect: undo runs that one
 * and steps down, redo steps up and runs the next. Locked is set meanwhile, so that replayed edits
 * are not added as new actions. An action must be built after its edit, with the caret state saved
 * before it.
 */
#include "extlib/syntax_memo/undo_actions.h"

#include <algorithm>
#include <typeinfo>

// Gives the place just behind Text when it is inserted at P. "\r\n" counts as one break, and so
// does a lone "\r" or "\n". From column 3 of row 5, "ab\r\ncd" ends at column 2 of row 6.
TPoint TextEnd(TPoint P, const std::string& Text)
{
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r' || Text[i] == '\n') {
            if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            P = {0, P.Y + 1};
        } else {
            ++P.X;
        }
    }
    return P;
}

TCustomUndoAction::TCustomUndoAction(TDCSyntaxMemoCore& Memo)
    : Before(Memo.LastCaretState()), After(Memo.CaretState()), memo(Memo)
{
}

void TCaretUndo::Undo() { memo.RestoreCaretState(Before); }
void TCaretUndo::Redo() { memo.RestoreCaretState(After); }

TCharUndo::TCharUndo(TDCSyntaxMemoCore& Memo, std::string Ch_, std::string Replaced_, int AddedLines_)
    : TCustomUndoAction(Memo), Ch(std::move(Ch_)), Replaced(std::move(Replaced_)), AddedLines(AddedLines_)
{
}

void TCharUndo::Undo()
{
    memo.Lines().BeginUpdate();
    memo.DeleteRange({Before.Col, Before.Row, After.Col, After.Row}, false);
    if (!Replaced.empty()) memo.InsertText(Before.Col, Before.Row, Replaced);
    // Removes the lines directly above the character: for row 5 and two added lines, rows 3 and 4.
    // It comes last, because the calls before it use the row numbers with those lines in place.
    if (AddedLines > 0) memo.Lines().DeleteLines(Before.Row - AddedLines, AddedLines);
    memo.Lines().EndUpdate();
    memo.AddModification(-1);
    memo.RestoreCaretState(Before);
}

void TCharUndo::Redo()
{
    memo.RestoreCaretState(After);
    // Typed again the way it was typed: over the character it replaced, or inserted.
    const bool insertMode = memo.insertMode_;
    memo.insertMode_ = Replaced.empty();
    memo.InsertChar(Before.Col, Before.Row, Ch);
    memo.insertMode_ = insertMode;
    memo.AddModification(1);
}

TBlockUndo::TBlockUndo(TDCSyntaxMemoCore& Memo, int Kind_, std::string Inserted_, std::string Deleted_,
                       bool Persistent_, int AddedLines_)
    : TCustomUndoAction(Memo), Kind(Kind_), Inserted(std::move(Inserted_)), Deleted(std::move(Deleted_)),
      Persistent(Persistent_), AddedLines(AddedLines_)
{
}

// A replaced selection was removed first, so the new text began at its start. Without one, or when
// the selection was kept, the text went in at the caret.
TPoint TBlockUndo::InsertionPoint() const
{
    const bool emptySelection = Before.Selection.Left == Before.Selection.Right &&
                                Before.Selection.Top == Before.Selection.Bottom;
    if (emptySelection || Persistent) return {Before.Col, Before.Row};
    return {Before.Selection.Left, Before.Selection.Top};
}

void TBlockUndo::Undo()
{
    const TRect& sel = Before.Selection;
    memo.LockPaint();
    memo.Lines().BeginUpdate();
    if (Kind == 0) {
        TPoint at = InsertionPoint();
        // The added lines go first here, so the insertion point moves up with the text: row 5 with
        // two added lines becomes row 3.
        if (AddedLines > 0) memo.Lines().DeleteLines(at.Y - AddedLines, AddedLines);
        at.Y -= AddedLines;
        const TPoint end = TextEnd(at, Inserted);
        memo.DeleteRange({at.X, at.Y, end.X, end.Y}, false);
        if (!Deleted.empty()) memo.InsertText(sel.Left, sel.Top, Deleted);
    } else {
        memo.InsertText(sel.Left, sel.Top, Deleted);
    }
    memo.Lines().EndUpdate();
    memo.AddModification(-1);
    // Comes after the edits, which move the caret and change the selection themselves.
    memo.RestoreCaretState(Before);
    memo.UnlockPaint();
}

void TBlockUndo::Redo()
{
    const TRect& sel = Before.Selection;
    memo.LockPaint();
    memo.Lines().BeginUpdate();
    if (Kind == 0) {
        // Deleted is empty when the selection was kept, so a persistent block is not removed here.
        if (!Deleted.empty()) memo.DeleteRange(sel, false);
        const TPoint at = InsertionPoint();
        memo.InsertText(at.X, at.Y, Inserted);
    } else {
        memo.DeleteRange(sel, false);
        memo.ClearSelection();
    }
    memo.Lines().EndUpdate();
    memo.AddModification(1);
    memo.RestoreCaretState(After);
    memo.UnlockPaint();
}

TDeleteUndo::TDeleteUndo(TDCSyntaxMemoCore& Memo, int Kind_, std::string Text_)
    : TCustomUndoAction(Memo), Kind(Kind_), Text(std::move(Text_))
{
}

void TDeleteUndo::Undo()
{
    // Delete left the caret in place, but Backspace moved it. After a Backspace at column 2 of
    // "abc" the caret is at 1, and "b" has to go back there.
    if (Kind == 0)
        memo.InsertText(Before.Col, Before.Row, Text);
    else
        memo.InsertText(After.Col, After.Row, Text);
    memo.AddModification(-1);
    memo.RestoreCaretState(Before);
}

// Runs the key's own code again from the matching caret position, with recording switched off.
void TDeleteUndo::Redo()
{
    if (Kind == 0) {
        memo.RestoreCaretState(After);
        memo.DoDeleteChar(false, true);
    } else {
        memo.RestoreCaretState(Before);
        memo.DoBackspace(false);
    }
    memo.AddModification(1);
}

// ---------------------------------------------------------------------------------------------------------
void TUndoActionList::Add(std::unique_ptr<TCustomUndoAction> Action)
{
    if (Locked) return;
    // Drops the undone actions above Current: with five actions and Current at 2, three stay and
    // the new one gets index 3. After Clear, Current is 0 with no items, and without the clamp the
    // list would grow by a null action.
    items_.resize(std::size_t(std::clamp(Current + 1, 0, Count())));
    items_.push_back(std::move(Action));
    Current = Count() - 1;
}

void TUndoActionList::Clear()
{
    items_.clear();
    Current = 0;
}

namespace {
// Clears the flag on every way out, exceptions included. It sets false and not the earlier value,
// so it must not be nested on one flag.
struct LockGuard {
    bool& flag;
    explicit LockGuard(bool& f) : flag(f) { flag = true; }
    ~LockGuard() { flag = false; }
};
}  // namespace

void TUndoActionList::Undo()
{
    if (Current < 0 || Current >= Count()) return;
    LockGuard lock(Locked);
    const std::type_info& group = typeid(*items_[std::size_t(Current)]);
    const bool caretGroup = group == typeid(TCaretUndo);
    if (memo_.GroupUndo) {
        // Takes back the unbroken run of actions of the same class. A caret action at index 0
        // stays in the list as the starting point. Otherwise Current can reach -1, from which Redo
        // starts again at 0.
        while (Current >= 0 && typeid(*items_[std::size_t(Current)]) == group && (Current > 0 || !caretGroup)) {
            items_[std::size_t(Current)]->Undo();
            --Current;
        }
    } else if (!(caretGroup && Current == 0)) {
        items_[std::size_t(Current)]->Undo();
        --Current;
    }
}

// Plays one action per call, even with GroupUndo set.
void TUndoActionList::Redo()
{
    if (Current >= Count() - 1) return;
    LockGuard lock(Locked);
    ++Current;
    items_[std::size_t(Current)]->Redo();
}
