#pragma once
// Change records for undo and redo, and the marks (bookmarks) that follow the text.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/edit_list.h"
#include "editor/editor_types.h"

enum TSelectionMode : std::uint8_t { smNormal = 0, smColumn = 1, smLine = 2 };

enum TUndoReason : std::uint8_t {
    urInsert = 0,
    urPaste = 1,
    urDrop = 2,
    urDeleteForward = 3,
    urDeleteBackward = 4,
    urSelectionReplaced = 5,  // a selection removed for what a step inserted in its place
    urDragMoveDelete = 6,
    urLineBreak = 7,
    urBlockIndent = 8,
    urBlockUnindent = 9,
    urNone = 10,  // what an empty list answers
};

// Where the caret and the selection stood.
struct TzvEditState {
    TzvTextPos caret;
    TzvTextPos blockBegin;
    TzvTextPos blockEnd;
    TSelectionMode mode = smNormal;
};

// One step of the user's (a command, a drop, a replacement): every change it made to the lines, in order,
// so that undo takes back and redo makes again exactly those bytes, whatever options, tab width or
// neighbouring characters have become since; and where caret and selection stood before and after it.
struct UndoRecord {
    TUndoReason reason = urNone;  // the first change the step recorded
    std::vector<TzvLineEdit> edits;
    TzvEditState before;
    TzvEditState after;
};

class TzvCustomEdit;

// A bounded stack of change records; the oldest record goes when the limit is reached.
class TUndoList {
public:
    explicit TUndoList(TzvCustomEdit* owner) : owner_(owner) {}

    // Dropped while locked. Otherwise trims to MaxCount, appends the record, sets the owner's modified
    // flag and fires its OnChange.
    void Push(UndoRecord record);
    // The newest record, removed; false and the output untouched when empty.
    bool Pop(UndoRecord& record);
    TUndoReason PeekReason() const { return records_.empty() ? urNone : records_.back().reason; }
    const UndoRecord* Peek() const { return records_.empty() ? nullptr : &records_.back(); }
    int Count() const { return static_cast<int>(records_.size()); }
    void Clear() { records_.clear(); }
    void Lock() { locked_ = true; }
    void Unlock() { locked_ = false; }
    bool Locked() const { return locked_; }
    int MaxCount() const { return maxCount_; }
    // Frees the oldest records until at most n + 1 remain (the next push trims to n).
    void SetMaxCount(int n);

private:
    std::vector<UndoRecord> records_;  // oldest first
    int maxCount_ = 10;
    TzvCustomEdit* owner_;
    bool locked_ = false;
};

// A mark in the gutter; every mark of this editor is a bookmark numbered 0..9.
class TMark {
public:
    explicit TMark(TzvCustomEdit* owner) : owner_(owner) {}

    int Line() const { return line_; }
    int Column() const { return column_; }
    int ImageIndex() const { return imageIndex_; }
    bool Visible() const { return visible_; }
    bool InternalImage() const { return internalImage_; }
    int BookmarkNumber() const { return bookmarkNumber_; }
    bool IsBookmark() const { return bookmarkNumber_ >= 0; }
    // The owning editor, or nullptr once the mark is no longer in its mark list.
    TzvCustomEdit* Owner() const;

    // Repaint the gutter rows concerned when visible with an owner.
    void SetLine(int line);
    void SetColumn(int column) { column_ = column; }
    void SetImageIndex(int index);
    void SetVisible(bool visible);
    void SetInternalImage(bool internal);
    void SetBookmarkNumber(int number) { bookmarkNumber_ = number; }

private:
    void InvalidateRow(int line) const;

    int line_ = 0;
    int column_ = 0;
    int imageIndex_ = 0;
    TzvCustomEdit* owner_;
    bool visible_ = false;
    bool internalImage_ = false;
    int bookmarkNumber_ = -1;
};

// The editor's marks; owns them.
class TMarkList {
public:
    explicit TMarkList(TzvCustomEdit* owner) : owner_(owner) {}

    int Count() const { return static_cast<int>(marks_.size()); }
    TMark* Items(int index) const { return marks_[index].get(); }
    bool Contains(const TMark* mark) const;
    TMark* Add(std::unique_ptr<TMark> mark);
    // Removes the mark and hands it back (nullptr when it is not listed).
    std::unique_ptr<TMark> Remove(TMark* mark);
    // The marks on the line in list order, at most 16; the rest of the array is nullptr.
    void MarksOnLine(int line, std::array<TMark*, 16>& marks) const;
    void Changed();

    std::function<void()> OnChange;

private:
    TzvCustomEdit* owner_;
    std::vector<std::unique_ptr<TMark>> marks_;
};
