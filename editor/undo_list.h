#pragma once
// Change records for undo and redo, and the marks (bookmarks) that follow the text.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_types.h"

enum TSelectionMode : std::uint8_t { smNormal = 0, smColumn = 1, smLine = 2 };

enum TUndoReason : std::uint8_t {
    urInsert = 0,          // start..end was inserted; the text is what it overwrote
    urPaste = 1,           // start..end was pasted
    urDrop = 2,            // start..end was dropped
    urDeleteForward = 3,   // the text was removed at start
    urDeleteBackward = 4,  // the text was removed at start
    urSelectionReplaced = 5,  // the text is the selection a following insert replaced
    urDragMoveDelete = 6,  // the moved text, removed from its old place
    urLineBreak = 7,       // a line was split at start; the text is the part that moved down
    urBlockIndent = 8,
    urBlockUnindent = 9,   // the text holds the removed leading spaces, one row per line
    urNone = 10,           // what an empty list answers
};

// Where a column insertion put its rows: the byte column of each row's piece, the length each line had
// before (0 for a line added after the text's last), and how many lines it added there.
struct TColumnRows {
    std::vector<int> columns;
    std::vector<int> lengths;
    int appended = 0;
};

struct UndoRecord {
    std::string text;
    TUndoReason reason = urNone;
    TzvTextPos start;
    TzvTextPos end;
    TSelectionMode mode = smNormal;
    // A line break that split a line after trimming the blanks before the caret: undo pads the line
    // back to the caret column before rejoining it.
    bool padToStart = false;
    // Redo: the span that the undo put back (the deleted text, or what an overwrite replaced), which
    // the redo removes again.
    TzvTextPos restoredStart;
    TzvTextPos restoredEnd;
    // A removed column block: the byte column where each of its lines lost its piece (a row whose block
    // edge fell inside a character lost it from that character's end), so undo puts every piece back
    // where it stood.
    std::vector<int> columns;
    // A pasted column block: where each row went, so that its undo takes exactly those bytes back.
    TColumnRows inserted;
};

// A plain change record; the span a redo removes starts out empty at the change's start.
inline UndoRecord MakeUndoRecord(TUndoReason reason, TzvTextPos start, TzvTextPos end, const std::string& text,
                                 TSelectionMode mode)
{
    UndoRecord record;
    record.reason = reason;
    record.start = start;
    record.end = end;
    record.text = text;
    record.mode = mode;
    record.restoredStart = record.restoredEnd = start;
    return record;
}

class TzvCustomEdit;

// A bounded stack of change records; the oldest record goes when the limit is reached.
class TUndoList {
public:
    explicit TUndoList(TzvCustomEdit* owner) : owner_(owner) {}

    // Dropped while locked. Otherwise trims to MaxCount, appends a copy of the record, sets the
    // owner's modified flag and fires its OnChange.
    void Push(TUndoReason reason, TzvTextPos start, TzvTextPos end, const std::string& text, TSelectionMode mode);
    void Push(const UndoRecord& record);
    // The newest record, removed; urNone and the outputs untouched when empty.
    TUndoReason Pop(TzvTextPos& start, TzvTextPos& end, TSelectionMode& mode, std::string& text);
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
