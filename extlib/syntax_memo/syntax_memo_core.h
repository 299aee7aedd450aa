#pragma once
// The syntax memo without its window: lines and tokens, caret, selection, view, editing operations, keys,
// mouse, bookmarks and undo. The control (syntax_memo.h) adds the window, painting and scroll bars through
// the hooks at the end; tests drive this part directly.
//
// Columns count bytes of the UTF-8 line, as everywhere in the system, but no operation splits a character:
// typing, deleting and the caret keys work on whole characters, and a column inside one snaps to its start
// before an edit. On screen every character takes one cell (CellOf, ColOfCell); LeftCol counts cells.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "extlib/syntax_memo/memo_strings.h"
#include "extlib/syntax_memo/syntax_data.h"
#include "extlib/syntax_memo/syntax_memo_colors.h"
#include "platform/ui/keys.h"

class TUndoActionList;

// Options bits.
constexpr int moDblClickLine = 1;       // double-click selects the whole line
constexpr int moBeyondLastLine = 2;     // the caret may stand below the last line
constexpr int moAutoIndent = 4;
constexpr int moPersistentBlocks = 8;   // typing, Enter and paste keep the selection
constexpr int moSmartTab = 16;
constexpr int moBackUnindent = 32;
constexpr int kDefaultMemoOptions = 0x36;

struct TCaretState {
    int LeftCol = 0, TopRow = 0, Col = 0, Row = 0;
    TRect Selection;  // Left, Top = start; Right, Bottom = end
    bool operator==(const TCaretState&) const = default;
};

struct TDCBookmark {
    int LeftCol = 0, TopRow = 0, Col = 0, Row = 0;
    bool Set = false;
};

struct TDCMemoScroll {
    int Position = 0, Max = 0, SmallStep = 1, Page = 0, Limit = 0;
};

using TColRowChanged = std::function<void(void* Sender, int Col, int Row)>;
using TGutterClick = std::function<void(void* Sender, TPoint MouseDownPos, TPoint MouseUpPos)>;

class TDCSyntaxMemoCore : public TDCMemoListener {
public:
    explicit TDCSyntaxMemoCore(TDCSyntaxDataClass SyntaxDataClass = nullptr);
    ~TDCSyntaxMemoCore() override;

    TDCMemoStrings& Lines() { return *lines_; }
    TDCSyntaxMemoColors& Colors() { return colors_; }
    TDCCustomSyntaxData& SyntaxData() { return *syntaxData_; }
    TUndoActionList& UndoList() { return *undoList_; }

    // Text: every line followed by CR LF; writing replaces the lines, clears the undo list and resets the
    // caret and view.
    std::string Text() const;
    void SetText(const std::string& Value);

    int Col() const { return col_; }
    int Row() const { return row_; }
    void SetCol(int Value);
    void SetRow(int Value);
    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    virtual void ResetPosition();
    bool InsertMode() const { return insertMode_; }
    virtual void SetInsertMode(bool Value);
    bool ReadOnly = false;
    int Options = kDefaultMemoOptions;
    int TabWidth = 8;
    bool GroupUndo = true;
    bool Modified() const { return modified_; }
    void SetModified(bool Value);
    void AddModification(int Delta);

    // The view in whole character cells, with a flag for a cell cut at the right or bottom edge.
    int VisibleCols = 80, VisibleRows = 25, PartialCol = 0, PartialRow = 0;
    int LineHeight = 16, CharWidth = 8;
    int GutterWidth = 22;
    int RightMargin = 100;
    TDCMemoScroll VScroll, HScroll;

    const TDCTextArea& Selection() const { return selection_; }
    void SetSelection(TPoint From, TPoint To);
    void ClearSelection();
    std::string SelText() const;
    // Whether the selection covers any text (ends inside a character taken at its start).
    bool HasSelection() const;
    bool Selecting = false;
    bool DragPending = false;

    // Events.
    std::function<void()> OnChange;
    TColRowChanged OnColRowChanged;
    std::function<void()> OnSetInsertMode;
    TGutterClick OnGutterClick;
    std::function<void()> OnModifiedChanged;

    // Text operations (each one Lines update block).
    int InsertText(int Col, int Row, const std::string& S);  // the number of lines appended to reach Row
    // With JoinBeyondEnd, a range on one row that ends past the line's end takes the next line in too (the
    // Delete key at a line's end); undo and redo pass false, as the text they remove never holds a line
    // break there (trailing blanks they typed may already have been dropped).
    void DeleteRange(const TRect& R, bool JoinBeyondEnd = true);
    std::string GetRangeText(const TRect& R, bool WantBreak) const;
    void InsertChar(int Col, int Row, const std::string& Ch);
    int IndentOf(int Col, int Row) const;

    // Keyboard: key codes and shift states of the class library; KeyPress takes one typed character.
    void KeyDown(std::uint16_t Key, TShiftState Shift);
    void KeyPress(const std::string& Ch);
    void KeyUp(std::uint16_t Key, TShiftState Shift);
    void Backspace();
    void DeleteKey();
    void Enter();
    void SmartTab();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Undo();
    void Redo();
    void WordLeft();
    void WordRight();

    // Mouse, in client pixels.
    void MouseDown(int X, int Y, TShiftState Shift);
    void MouseMove(int X, int Y, TShiftState Shift);
    void MouseUp(int X, int Y, TShiftState Shift);
    void DblClick();
    void MouseWheel(int Delta, TShiftState Shift);
    void AutoScrollTick();
    void CancelMode();
    TPoint TextToClient(int Col, int Row) const;
    TPoint ClientToText(int X, int Y) const;

    // Bookmarks 0..9.
    const TDCBookmark& Bookmark(int N) const { return bookmarks_[N % 10]; }
    void ToggleBookmark(int N);
    void GotoBookmark(int N);
    virtual void AdjustBookmarks(int Kind, int FirstRow, int RowCount);

    // View.
    void ScrollTo(int NewLeftCol, int NewTopRow);
    // Moves the view only; the caret keeps its place, even outside the view (scroll bars, wheel).
    void ScrollView(int NewLeftCol, int NewTopRow);

    // Screen cells of byte columns on a row and back (columns beyond the line's end take one cell each).
    int CellOf(int Row, int Col) const;
    int ColOfCell(int Row, int Cell) const;

    // Caret state bookkeeping for the undo list.
    TCaretState CaretState() const;
    void SaveCaretState() { lastCaret_ = CaretState(); }
    const TCaretState& LastCaretState() const { return lastCaret_; }
    void RestoreCaretState(const TCaretState& S);
    void RecordCaretMove();
    int& ModificationCount() { return modificationCount_; }
    void LockPaint() { ++paintLock_; }
    void UnlockPaint();

    void MemoMessage(int Msg, int First, int Last) override;

protected:
    // Window hooks; the plain core only keeps what it would repaint.
    virtual void InvalidateRows(int First, int Last) {}
    virtual void InvalidateGutter() {}
    virtual void ScrollRows(int Delta) { InvalidateRows(topRow_, topRow_ + VisibleRows + 1); }
    virtual void ScrollBarsChanged() {}
    virtual void CaretMoved() {}
    virtual void SetAutoScroll(bool On) {}
    virtual std::string ClipboardText() const { return clipboard_; }
    virtual void SetClipboardText(const std::string& S) { clipboard_ = S; }
    virtual void GutterClick(TPoint MouseDownPos, TPoint MouseUpPos);
    bool GutterPressed() const { return gutterPress_; }

    int lastRow() const { return lines_->LastLine(); }
    int LineLength(int Row) const;
    const std::string& LineText(int Row) const;
    void RepaintSelectionChange(const TDCTextArea& Old);
    void UpdateScrollRanges();

private:
    friend class TCaretUndo;
    friend class TCharUndo;
    friend class TBlockUndo;
    friend class TDeleteUndo;

    void Retokenise();
    void BeginCaretChange() { ++caretChange_; }
    void EndCaretChange();
    void KeepCaretInView();
    void MoveKey(std::uint16_t Key, TShiftState Shift);
    TPoint LimitToText(TPoint P) const;
    int SnapCol(int Row, int Col) const;  // a column inside a character moves to its start
    void DeleteSelectionText();
    void DoBackspace(bool Record);
    void DoDeleteChar(bool Record, bool AtCaret);
    void PlaceCaret(TPoint P);

    std::unique_ptr<TDCCustomSyntaxData> syntaxData_;
    std::unique_ptr<TDCMemoStrings> lines_;
    TDCSyntaxMemoColors colors_;
    std::unique_ptr<TUndoActionList> undoList_;
    int col_ = 0, row_ = 0, leftCol_ = 0, topRow_ = 0;
    TDCTextArea selection_, dirty_, retok_;
    bool insertMode_ = true;
    bool modified_ = false;
    int modificationCount_ = 0;
    bool changedInBlock_ = false;
    int caretChange_ = 0;
    int paintLock_ = 0;
    TCaretState lastCaret_;
    TDCBookmark bookmarks_[10];
    std::string clipboard_;
    // Mouse.
    bool mouseDown_ = false, moved_ = false, gutterPress_ = false;
    TPoint pressPoint_, mousePoint_;
    int autoCols_ = 0, autoRows_ = 0;
    std::string dragText_;
};
