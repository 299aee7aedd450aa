#pragma once
// Undo and redo of the syntax memo: every caret move and edit is an action in the memo's undo list;
// consecutive actions of one class are undone as a group.
#include <memory>
#include <string>
#include <vector>

#include "extlib/syntax_memo/syntax_memo_core.h"

class TCustomUndoAction {
public:
    // Before is the memo's last saved caret state, After the state now (right after the action).
    explicit TCustomUndoAction(TDCSyntaxMemoCore& Memo);
    virtual ~TCustomUndoAction() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    TCaretState Before, After;

protected:
    TDCSyntaxMemoCore& memo;
};

class TCaretUndo : public TCustomUndoAction {
public:
    using TCustomUndoAction::TCustomUndoAction;
    void Undo() override;
    void Redo() override;
};

class TCharUndo : public TCustomUndoAction {
public:
    TCharUndo(TDCSyntaxMemoCore& Memo, std::string Ch, std::string Replaced, int AddedLines);
    void Undo() override;
    void Redo() override;
    std::string Ch;
    std::string Replaced;  // the character overwritten in overwrite mode, given back by Undo
    int AddedLines = 0;
};

class TBlockUndo : public TCustomUndoAction {
public:
    TBlockUndo(TDCSyntaxMemoCore& Memo, int Kind, std::string Inserted, std::string Deleted, bool Persistent,
               int AddedLines);
    void Undo() override;
    void Redo() override;
    int Kind = 0;  // 0 insertion, 1 deletion
    std::string Inserted, Deleted;
    int Mode = 0;
    bool Persistent = false;
    int AddedLines = 0;

private:
    TPoint InsertionPoint() const;
};

class TDeleteUndo : public TCustomUndoAction {
public:
    TDeleteUndo(TDCSyntaxMemoCore& Memo, int Kind, std::string Text);
    void Undo() override;
    void Redo() override;
    int Kind = 0;  // 0 Delete key, 1 Backspace
    std::string Text;
};

class TUndoActionList {
public:
    explicit TUndoActionList(TDCSyntaxMemoCore& Memo) : memo_(Memo) {}
    // Drops every action after Current, appends Action and makes it current.
    void Add(std::unique_ptr<TCustomUndoAction> Action);
    void Clear();
    void Undo();
    void Redo();
    int Count() const { return int(items_.size()); }
    TCustomUndoAction* Items(int I) const { return items_[std::size_t(I)].get(); }
    int Current = -1;
    bool Locked = false;

private:
    TDCSyntaxMemoCore& memo_;
    std::vector<std::unique_ptr<TCustomUndoAction>> items_;
};

// The end of Text placed at P: each character one column, each CR, LF or CR LF a new row at column 0.
TPoint TextEnd(TPoint P, const std::string& Text);
