#pragma once
// Editor command numbers, their identifiers, and the key bindings that map keys to commands.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/ui/keys.h"

using TzvEditorCommand = std::uint16_t;

// Caret moves 1..17; the same moves extending the selection are the move + 100.
constexpr TzvEditorCommand ecNone = 0;
constexpr TzvEditorCommand ecLeft = 1;
constexpr TzvEditorCommand ecRight = 2;
constexpr TzvEditorCommand ecUp = 3;
constexpr TzvEditorCommand ecDown = 4;
constexpr TzvEditorCommand ecWordLeft = 5;
constexpr TzvEditorCommand ecWordRight = 6;
constexpr TzvEditorCommand ecLineStart = 7;
constexpr TzvEditorCommand ecLineEnd = 8;
constexpr TzvEditorCommand ecPageUp = 9;
constexpr TzvEditorCommand ecPageDown = 10;
constexpr TzvEditorCommand ecPageLeft = 11;
constexpr TzvEditorCommand ecPageRight = 12;
constexpr TzvEditorCommand ecPageTop = 13;
constexpr TzvEditorCommand ecPageBottom = 14;
constexpr TzvEditorCommand ecEditorTop = 15;
constexpr TzvEditorCommand ecEditorBottom = 16;
constexpr TzvEditorCommand ecGotoXY = 17;
constexpr TzvEditorCommand ecSelection = 100;  // offset of the selecting variants
constexpr TzvEditorCommand ecSelLeft = ecLeft + ecSelection;
constexpr TzvEditorCommand ecSelRight = ecRight + ecSelection;
constexpr TzvEditorCommand ecSelUp = ecUp + ecSelection;
constexpr TzvEditorCommand ecSelDown = ecDown + ecSelection;
constexpr TzvEditorCommand ecSelWordLeft = ecWordLeft + ecSelection;
constexpr TzvEditorCommand ecSelWordRight = ecWordRight + ecSelection;
constexpr TzvEditorCommand ecSelLineStart = ecLineStart + ecSelection;
constexpr TzvEditorCommand ecSelLineEnd = ecLineEnd + ecSelection;
constexpr TzvEditorCommand ecSelPageUp = ecPageUp + ecSelection;
constexpr TzvEditorCommand ecSelPageDown = ecPageDown + ecSelection;
constexpr TzvEditorCommand ecSelPageLeft = ecPageLeft + ecSelection;
constexpr TzvEditorCommand ecSelPageRight = ecPageRight + ecSelection;
constexpr TzvEditorCommand ecSelPageTop = ecPageTop + ecSelection;
constexpr TzvEditorCommand ecSelPageBottom = ecPageBottom + ecSelection;
constexpr TzvEditorCommand ecSelEditorTop = ecEditorTop + ecSelection;
constexpr TzvEditorCommand ecSelEditorBottom = ecEditorBottom + ecSelection;
constexpr TzvEditorCommand ecSelGotoXY = ecGotoXY + ecSelection;
constexpr TzvEditorCommand ecSelectAll = 199;
constexpr TzvEditorCommand ecDeleteLastChar = 401;
constexpr TzvEditorCommand ecDeleteChar = 402;
constexpr TzvEditorCommand ecDeleteWord = 403;
constexpr TzvEditorCommand ecDeleteLastWord = 404;
constexpr TzvEditorCommand ecDeleteBOL = 405;
constexpr TzvEditorCommand ecDeleteEOL = 406;
constexpr TzvEditorCommand ecDeleteLine = 407;
constexpr TzvEditorCommand ecClearAll = 408;
constexpr TzvEditorCommand ecLineBreak = 409;
constexpr TzvEditorCommand ecInsertLine = 410;
constexpr TzvEditorCommand ecChar = 411;
constexpr TzvEditorCommand ecImeStr = 500;
constexpr TzvEditorCommand ecUndo = 601;
constexpr TzvEditorCommand ecRedo = 602;
constexpr TzvEditorCommand ecCut = 603;
constexpr TzvEditorCommand ecCopy = 604;
constexpr TzvEditorCommand ecPaste = 605;
constexpr TzvEditorCommand ecScrollUp = 606;
constexpr TzvEditorCommand ecScrollDown = 607;
constexpr TzvEditorCommand ecScrollLeft = 608;
constexpr TzvEditorCommand ecScrollRight = 609;
constexpr TzvEditorCommand ecInsertMode = 610;
constexpr TzvEditorCommand ecOverwriteMode = 611;
constexpr TzvEditorCommand ecToggleMode = 612;
constexpr TzvEditorCommand ecBlockIndent = 613;
constexpr TzvEditorCommand ecBlockUnindent = 614;
constexpr TzvEditorCommand ecNormalSelect = 615;
constexpr TzvEditorCommand ecColumnSelect = 616;
constexpr TzvEditorCommand ecLineSelect = 617;
constexpr TzvEditorCommand ecTab = 618;
constexpr TzvEditorCommand ecShiftTab = 619;
constexpr TzvEditorCommand ecMatchBracket = 620;
constexpr TzvEditorCommand ecGotoMarker0 = 701;
constexpr TzvEditorCommand ecGotoMarker9 = 710;
constexpr TzvEditorCommand ecSetMarker0 = 751;
constexpr TzvEditorCommand ecSetMarker9 = 760;
constexpr TzvEditorCommand ecUserFirst = 1001;

struct TzvCommandIdent {
    TzvEditorCommand value;
    std::string_view ident;
};
// The 89 (value, identifier) pairs through which stored bindings name commands; constant for the run.
const std::vector<TzvCommandIdent>& EditorCommandIdents();

// Case-insensitive look-up of an identifier; false when the table lacks it.
bool CommandFromIdent(std::string_view ident, TzvEditorCommand& value);
// The identifier of the first entry with that value; false when none has it.
bool CommandToIdent(TzvEditorCommand value, std::string& ident);
// The identifier, or the value in decimal when the table has none.
std::string CommandToText(TzvEditorCommand value);

class EzvKeyError : public Exception {
public:
    using Exception::Exception;
};
inline constexpr const char* SzvDuplicateShortCut = "Shortcut already exists";

class TzvKeyStrokes;

// One binding: a key (with an optional second key) and the command it runs.
class TzvKeyStroke {
public:
    explicit TzvKeyStroke(TzvKeyStrokes* collection) : collection_(collection) {}

    TShortCut ShortCut() const;
    TShortCut ShortCut2() const;
    // Raise EzvKeyError ("Shortcut already exists") and store nothing when another binding already
    // holds the resulting stroke pair; 0 is always accepted.
    void SetShortCut(TShortCut value);
    void SetShortCut2(TShortCut value);
    TzvEditorCommand Command() const { return command_; }
    void SetCommand(TzvEditorCommand value) { command_ = value; }
    // Copies every field without the duplicate check.
    void Assign(const TzvKeyStroke& source);
    // "<command> - <shortcut> <shortcut2>"; the second part is empty for a single stroke.
    std::string GetDisplayName() const;
    int Index() const;

    // Raw fields: the default bindings are set through these, past the duplicate check.
    std::uint16_t key = 0;
    TShiftState shift = 0;
    std::uint16_t key2 = 0;
    TShiftState shift2 = 0;

private:
    // Raises EzvKeyError when another binding holds the pair; `value` 0 is always accepted.
    void CheckShortCutsFree(TShortCut value, TShortCut shortCut1, TShortCut shortCut2) const;

    TzvKeyStrokes* collection_;
    TzvEditorCommand command_ = ecNone;
};

// The editor's bindings, in order; the first match wins.
class TzvKeyStrokes {
public:
    explicit TzvKeyStrokes(void* owner = nullptr) : owner_(owner) {}
    TzvKeyStrokes(const TzvKeyStrokes&) = delete;
    TzvKeyStrokes& operator=(const TzvKeyStrokes&) = delete;

    void* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TzvKeyStroke& Items(int index) const;  // raises EListError outside 0..Count-1
    TzvKeyStroke& Add();                   // a binding with every field 0
    void Clear() { items_.clear(); }
    void Assign(const TzvKeyStrokes& source);
    int IndexOf(const TzvKeyStroke* item) const;

    int IndexOfStroke(std::uint16_t key, TShiftState shift) const;
    int IndexOfStrokePair(std::uint16_t key1, TShiftState shift1, std::uint16_t key2, TShiftState shift2) const;
    int IndexOfShortCuts(TShortCut shortCut1, TShortCut shortCut2) const;
    void LoadDefaultBindings();

private:
    void* owner_;
    std::vector<std::unique_ptr<TzvKeyStroke>> items_;
};
