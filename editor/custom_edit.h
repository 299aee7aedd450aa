#pragma once
// TzvCustomEdit: the editor's text model, view state and command processor. It holds the lines, the
// caret, the selection in its three modes, the undo lists and bookmarks, and carries out every editor
// command. It draws nothing itself: the on-screen control derives from it and overrides the view hooks
// (repaint requests, scroll bars, caret placement); without them the model works alone, as in tests.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "editor/command_table.h"
#include "editor/edit_list.h"
#include "editor/editor_clipboard.h"
#include "editor/highlighter.h"
#include "editor/undo_list.h"

using TzvEditorOptions = std::uint16_t;
constexpr TzvEditorOptions zveoAutoIndent = 1;
constexpr TzvEditorOptions zveoDragDropEditing = 2;
constexpr TzvEditorOptions zveoDropFiles = 4;
constexpr TzvEditorOptions zveoHalfPageScroll = 8;
constexpr TzvEditorOptions zveoNoCaret = 16;
constexpr TzvEditorOptions zveoNoSelection = 32;
constexpr TzvEditorOptions zveoScrollPastEol = 64;
constexpr TzvEditorOptions zveoShowScrollHint = 128;
constexpr TzvEditorOptions zveoTabsToSpaces = 256;
constexpr TzvEditorOptions zveoSmartTabs = 512;
constexpr TzvEditorOptions zvDefaultOptions = 963;

// Bits of the status-change notification.
using TzvStatusChanges = std::uint8_t;
constexpr TzvStatusChanges zvscCaretColumn = 2;
constexpr TzvStatusChanges zvscCaretLine = 4;
constexpr TzvStatusChanges zvscFirstVisibleColumn = 8;
constexpr TzvStatusChanges zvscFirstVisibleLine = 16;
constexpr TzvStatusChanges zvscInsertMode = 32;
constexpr TzvStatusChanges zvscModified = 64;
constexpr TzvStatusChanges zvscSelection = 128;

// State flags of the control.
constexpr std::uint16_t zvsfCaretPending = 1;
constexpr std::uint16_t zvsfScrollBarsPending = 2;
constexpr std::uint16_t zvsfLinesChanging = 4;
constexpr std::uint16_t zvsfScrolling = 8;
constexpr std::uint16_t zvsfKeyTranslated = 16;
constexpr std::uint16_t zvsfCaretShown = 32;
constexpr std::uint16_t zvsfDoubleClicked = 64;
constexpr std::uint16_t zvsfGutterPressed = 128;
constexpr std::uint16_t zvsfWaitForDrag = 256;

class TzvCustomEdit {
public:
    TzvCustomEdit();
    virtual ~TzvCustomEdit();
    TzvCustomEdit(const TzvCustomEdit&) = delete;
    TzvCustomEdit& operator=(const TzvCustomEdit&) = delete;

    // ---- lines and text ----
    TzvEditList& Lines() { return *lines_; }
    const TzvEditList& Lines() const { return *lines_; }
    int LineCount() const { return lines_->Count(); }
    // Lines joined with CR LF; setting it replaces the text and clears both undo lists.
    std::string Text() const { return lines_->Text(); }
    void SetText(std::string_view text);
    // Replaces the text by one empty line; caret, block and view return to (1, 1); both undo lists
    // are cleared, since their records describe a text that no longer exists.
    void ClearAll();
    std::string CurrentLineText() const;
    void SetCurrentLineText(std::string_view text);
    // Text of a 1-based line; empty outside the text.
    std::string_view LineText(int line) const;
    int LineLength(int line) const { return static_cast<int>(LineText(line).size()); }

    // ---- caret ----
    int CaretColumn() const { return caretX_ + 1; }
    int CaretLine() const { return caretY_ + 1; }
    TzvTextPos CaretPos() const { return {caretX_ + 1, caretY_ + 1}; }
    void SetCaretColumn(int column) { MoveCaretTo({column, CaretLine()}); }
    void SetCaretLine(int line) { MoveCaretTo({CaretColumn(), line}); }
    // Limits the point into the text and moves the caret there, scrolling it into view.
    virtual void MoveCaretTo(TzvTextPos pos);

    // ---- selection ----
    TzvTextPos BlockBegin() const { return blockBegin_; }
    TzvTextPos BlockEnd() const { return blockEnd_; }
    // Collapses the selection at the (limited) point.
    void SetSelectionAnchor(TzvTextPos pos);
    // Moves the selection's moving end; ignored with zveoNoSelection.
    void SetSelectionEnd(TzvTextPos pos);
    TzvTextPos SelectionFirst() const;
    TzvTextPos SelectionLast() const;
    bool HasSelection() const;
    std::string SelectedText() const;
    void SetSelectedText(std::string_view text) { ReplaceSelection(smNormal, text); }
    // Replaces the selection with the text and records both halves for undo.
    void SetSelectedTextWithUndo(std::string_view text);
    // Deletes the selection in the current mode, then inserts the text in `mode` at the caret.
    // `width` receives the length of the last inserted column row; `insertStart` where the
    // insertion began (the caret after the deletion).
    void ReplaceSelection(TSelectionMode mode, std::string_view text, int* width = nullptr,
                          TzvTextPos* insertStart = nullptr);
    void SelectAll();
    void SelectWordAt(TzvTextPos pos);
    bool IsInSelection(TzvTextPos pos) const;
    TSelectionMode SelectionMode() const { return selectionMode_; }
    void SetSelectionMode(TSelectionMode mode);

    // ---- properties ----
    TzvEditorOptions Options() const { return options_; }
    void SetOptions(TzvEditorOptions options);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int width);  // limited to 0..256
    bool InsertMode() const { return insertMode_; }
    void SetInsertMode(bool value);
    virtual bool GetReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool value) { readOnly_ = value; }
    int MaxColumn() const { return maxColumn_; }
    int MaxUndo() const { return undoList_->MaxCount(); }
    void SetMaxUndo(int value);  // negative values are ignored
    bool Modified() const { return modified_; }
    TzvCustomHighLighter* HighLighter() const { return highLighter_; }
    void SetHighLighter(TzvCustomHighLighter* value);
    TzvKeyStrokes& Keystrokes() { return *keystrokes_; }
    bool BookmarkKeysEnabled() const { return bookmarkKeys_; }
    void SetBookmarkKeysEnabled(bool value) { bookmarkKeys_ = value; }
    // True when bookmark glyphs come from an image list (new marks then use it).
    bool HasBookmarkImages() const { return hasBookmarkImages_; }
    void SetHasBookmarkImages(bool value) { hasBookmarkImages_ = value; }
    std::uint16_t StateFlags() const { return stateFlags_; }

    // ---- view window (cells: tabs expanded, one cell per character) ----
    int FirstVisibleLine() const { return topLine_ + 1; }
    void SetFirstVisibleLine(int line);
    int FirstVisibleColumn() const { return leftChar_ + 1; }
    void SetFirstVisibleColumn(int cell);
    int VisibleLineCount() const { return visibleLines_; }
    int VisibleColumnCount() const { return visibleColumns_; }
    // The window's size in whole cells; the control sets it from its client area.
    void SetVisibleCounts(int lines, int columns);
    void ScrollCaretIntoView();
    // The cell column (1-based) where the text column of a line is drawn, and back; every user of
    // screen columns goes through these two. A cell column is kept for the last few positions asked
    // (the caret, the block points), since finding it walks the line up to the column.
    int CellColumnOf(int line, int column) const;
    int TextColumnOf(int line, int cell) const;
    // Bytes of line text walked so far to find cells (CellColumnOf, TextColumnOf, painting): what
    // placing the caret and painting cost, which must not grow with a line's length while nothing changes.
    std::uint64_t BytesMeasured() const { return bytesMeasured_; }

    // ---- paint lock and status ----
    void BeginPaintLock() { ++paintLock_; }
    void EndPaintLock();
    int PaintLockCount() const { return paintLock_; }
    void NotifyStatusChange(TzvStatusChanges changes);

    // ---- repaint requests (the control overrides them; -1, -1 means everything) ----
    virtual void InvalidateGutterLines(int first, int last) {}
    virtual void InvalidateTextLines(int first, int last) {}
    virtual void InvalidateWholeLine(int line)
    {
        InvalidateGutterLines(line, line);
        InvalidateTextLines(line, line);
    }

    // ---- commands ----
    virtual void ExecuteEditorCommand(TzvEditorCommand command, char ch = 0, const void* data = nullptr);
    virtual void CommandHook(TzvEditorCommand& command, char& ch, const void* data);
    // The command bound to the key (two-stroke bindings through the remembered first stroke).
    TzvEditorCommand TranslateKeystroke(std::uint16_t key, TShiftState shift);
    virtual void ResetDefaultKeys() { keystrokes_->LoadDefaultBindings(); }
    virtual TzvTextPos NextWordStart();
    virtual TzvTextPos PreviousWordStart();
    virtual void JumpToMatchingBracket();
    static int IndentWidth(std::string_view text, TzvEditorOptions options);
    int IndentWidth(std::string_view text) const { return IndentWidth(text, options_); }

    // ---- undo, redo, bookmarks ----
    void Undo();
    void Redo();
    bool CanUndo() const { return undoList_->Count() > 0; }
    bool CanRedo() const { return redoList_->Count() > 0; }
    void ClearUndoHistory();
    // While suspended, changes are not recorded (what undo then finds no longer fits the text).
    void SuspendUndo();
    void ResumeUndo();
    // A step the user can undo: whatever the lines undergo between the outermost BeginStep and its EndStep
    // is one undo step (recorded when a change was recorded or the lines changed). Every command, drop,
    // paste and replacement with undo is one; nested steps belong to the outermost.
    void BeginStep();
    void EndStep();
    TUndoList& UndoList() { return *undoList_; }
    TUndoList& RedoList() { return *redoList_; }
    void PlaceBookmark(int number, int column, int line);
    void RemoveBookmark(int number);
    void GoToBookmark(int number);
    // The mark in slot 0..9, nullptr when empty.
    TMark* Bookmark(int number) const;
    TMarkList& Marks() { return *marks_; }
    const TMarkList& Marks() const { return *marks_; }

    // ---- clipboard and drag-and-drop of text ----
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool CanPaste() const;
    // Puts the text on the clipboard as plain text and as the private block in the current mode.
    void PutTextOnClipboard(const std::string& text);
    // Drops the selected text at `drop` (a text position), moving it or, with `copy`, copying it.
    // `dragFirst`/`dragLast` are the selection's ends when the drag began.
    void DropSelectedText(TzvTextPos drop, bool copy, TzvTextPos dragFirst, TzvTextPos dragLast);

    // ---- highlighter ranges ----
    // The range at the start of line `index` (0-based), brought up to date first.
    TzvRange LineRange(int index);

    // ---- events ----
    std::function<void(TzvCustomEdit&)> OnChange;
    std::function<void(TzvCustomEdit&)> OnSelectionChange;
    std::function<void(TzvCustomEdit&)> OnCommandDone;
    std::function<void(TzvCustomEdit&, TzvStatusChanges)> OnStatusChange;
    std::function<void(TzvCustomEdit&, TzvEditorCommand&, char&, const void*)> OnProcessCommand;
    std::function<void(TzvCustomEdit&, TzvEditorCommand&, char&, const void*)> OnProcessUserCommand;
    // May replace the new mark or clear it (then nothing is placed; the handler owns what it took).
    std::function<void(TzvCustomEdit&, std::unique_ptr<TMark>&)> OnPlaceBookmark;

    // Called by TUndoList after every push: sets the modified flag and fires OnChange.
    void RecordPushed();

protected:
    // ---- view hooks for the control ----
    virtual void SyncScrollBars() {}
    virtual void PlaceCaret() {}
    // The window contents moved by `lines` rows (positive: the text moved up).
    virtual void ScrollViewLines(int lines) { InvalidateTextLines(-1, -1); InvalidateGutterLines(-1, -1); }
    virtual void SelectionChanged();
    virtual void LinesChangedInView() {}
    // The highlighter or one of its attributes changed (the cell size may depend on their styles).
    virtual void HighlighterChanged() { InvalidateTextLines(-1, -1); }
    void UpdateScrollBars();
    void UpdateCaret();

    // Marks the open step as one to record, made of `reason` (the first reason given names the step).
    void RecordChange(TUndoReason reason);
    // Removes the selection as a step of its own (a deletion backward) and opens the next step for what is
    // typed in its place: a line break, a tab or an input-method string over a selection is undone in two.
    void DeleteSelectionAsStep();
    void MoveMarks(int fromLine, int delta);  // every mark with line >= fromLine moves by delta

    // Caret fields written directly (the commands that place the caret without limiting it).
    void SetCaretXDirect(int column);
    void SetCaretYDirect(int line);

    // Adds to BytesMeasured.
    void CountMeasured(std::size_t bytes) const { bytesMeasured_ += bytes; }

    int caretX_ = 0;  // 0-based
    int caretY_ = 0;
    TzvTextPos blockBegin_;
    TzvTextPos blockEnd_;
    int verticalMoveShift_ = 0;  // bytes the last vertical move stepped left to reach a character start
    std::uint16_t stateFlags_ = 0;
    int imeSkipCount_ = 0;
    std::uint16_t firstStrokeKey_ = 0;
    TShiftState firstStrokeShift_ = 0;

private:
    friend class TzvEditCommands;
    friend class TzvEditUndo;

    // Line list notifications.
    void HandleLinesChanging();
    void HandleLinesChanged();
    void HandleLineAdded();
    void HandleLinesClearing();
    void HandleLineDeleted(int index);
    void HandleLineInserted(int index);
    void HandleLineReplaced(int index);
    // `count` lines came (`inserted`) or went at `index`: ranges shift, and the scan restarts above them.
    void RescanAroundLines(int index, int count, bool inserted);
    void HandleTextAssigned();
    void RescanAllRanges();
    int RescanRangesFrom(int index, int rewriteThrough = -1);
    void EnsureRangesUpTo(int index);
    // Ranges of every line up to date (no chain needed beyond them).
    void RangesAllValid();
    // Ranges up to date on the lines before `index`, which has just been reached.
    void ValidUpTo(int index);
    void HighlighterAttributesChanged(void* sender);
    void HighlighterFreed(void* sender);

    // Insertion helpers of ReplaceSelection; each returns the number of line breaks it added.
    // `paddedFrom` receives the column where blanks up to a caret past the line's end began (0: none).
    int InsertNormal(std::string_view text, int* paddedFrom = nullptr);
    int InsertColumn(std::string_view text, int* width);
    int InsertLines(std::string_view text);
    void DeleteSelection();

    // Commands (custom_edit_commands.cpp).
    void MoveCaretSelecting(TzvTextPos from, TzvTextPos to, bool select);
    void MoveCaretByColumns(int delta, bool select);
    void MoveCaretByLines(int delta, bool select);
    void DoDeleteLastChar();
    void DoDeleteChar();
    void DoDeleteLine();
    void DoDeleteRange(TzvTextPos from, TzvTextPos to, TUndoReason reason);
    void DoLineBreak(bool moveCaret);
    void DoTypeChar(char ch);
    void DoImeString(std::string_view text);
    void DoScroll(TzvEditorCommand command);
    void DoSetMarker(int number);
    void InsertTab();
    void IndentBlock();
    void UnindentBlock();
    // Inserts `text` as a column at `start` (block start..end).
    void InsertColumnText(TzvTextPos start, TzvTextPos end, std::string_view text);
    void HorizontalScrollAfterTyping();
    void WordChars(TzvCharSet& chars) const;

    // Undo helpers (custom_edit_undo.cpp).
    TzvEditState State() const;
    void CloseStep();
    // Pops the newest step of `from`, takes it back (undo) or makes it again, and pushes it onto `to`.
    void PlayBack(TUndoList& from, TUndoList& to, bool undo);
    // Takes one change of the lines back or makes it again (the edit then holds it the other way round).
    void TakeBack(TzvLineEdit& edit);
    // Caret and selection as they stood (limited into the text as it is now).
    void RestoreState(const TzvEditState& state);

    std::unique_ptr<TzvEditList> lines_;
    std::unique_ptr<TUndoList> undoList_;
    std::unique_ptr<TUndoList> redoList_;
    std::unique_ptr<TMarkList> marks_;
    std::unique_ptr<TzvKeyStrokes> keystrokes_;
    std::array<TMark*, 10> bookmarks_{};
    TzvCustomHighLighter* highLighter_ = nullptr;

    int visibleLines_ = 10;
    int visibleColumns_ = 80;
    int topLine_ = 0;   // 0-based
    int leftChar_ = 0;  // 0-based cell
    int maxColumn_ = 1024;
    int paintLock_ = 0;
    int tabWidth_ = 8;
    // The open step: how deep, what it recorded, where it began and the changes of the lines so far.
    int stepDepth_ = 0;
    bool stepRecorded_ = false;
    TUndoReason stepReason_ = urNone;
    TzvEditState stepBefore_;
    std::vector<TzvLineEdit> journal_;
    int rangesValidTo_ = 0;  // lines below this index hold up-to-date ranges
    // From this line on (never above rangesValidTo_ while lines are out of date) every line's range leads
    // into the next one's: scanning the line from its stored range gives the range stored on the line
    // after it. Only where that chain begins may be out of date, so a rescan that reaches one of these
    // lines with the range it already holds leaves every range up to date.
    int rangesChainFrom_ = 0;
    TzvEditorOptions options_ = zvDefaultOptions;
    TzvStatusChanges pendingStatus_ = 0;
    TSelectionMode selectionMode_ = smNormal;
    bool insertMode_ = true;
    bool readOnly_ = false;
    bool modified_ = false;
    bool bookmarkKeys_ = true;
    bool hasBookmarkImages_ = false;

    // Cell columns found lately, each with the text and tab width it was found on.
    struct MeasuredCell {
        int line = 0;
        int column = 0;
        int tabWidth = 0;
        std::uint64_t changes = 0;
        int cell = 0;  // 0: an empty entry
    };
    mutable std::array<MeasuredCell, 4> measuredCells_{};
    mutable std::size_t nextMeasuredCell_ = 0;
    mutable std::uint64_t bytesMeasured_ = 0;
};
