/*
 * Turns editor command numbers into identifiers and back, and keeps the list of key bindings that
 * yield those numbers. One identifier table, built on first use, serves the look-ups in both
 * directions by linear search. A binding holds a back pointer to its collection, and setting a
 * shortcut goes through it to search for the same pair elsewhere before the fields are written.
 * Look-ups by stroke walk the collection in order and answer an index or -1. Loading the defaults
 * or assigning another collection empties the list first, which destroys the old bindings and
 * leaves references to them dangling.
 */
#include "editor/command_table.h"

#include <strings.h>

namespace {

// Builds the table in two steps: the commands listed by name, then the two marker runs, whose
// numbers are computed. A command left out here still works by number, but CommandFromIdent can't
// find it and CommandToText shows digits: ecSelection, a mere offset, comes out as "100".
std::vector<TzvCommandIdent> BuildIdents()
{
    std::vector<TzvCommandIdent> t = {
        {ecNone, "ecNone"}, {ecLeft, "ecLeft"}, {ecRight, "ecRight"}, {ecUp, "ecUp"}, {ecDown, "ecDown"},
        {ecWordLeft, "ecWordLeft"}, {ecWordRight, "ecWordRight"}, {ecLineStart, "ecLineStart"},
        {ecLineEnd, "ecLineEnd"}, {ecPageUp, "ecPageUp"}, {ecPageDown, "ecPageDown"}, {ecPageLeft, "ecPageLeft"},
        {ecPageRight, "ecPageRight"}, {ecPageTop, "ecPageTop"}, {ecPageBottom, "ecPageBottom"},
        {ecEditorTop, "ecEditorTop"}, {ecEditorBottom, "ecEditorBottom"}, {ecGotoXY, "ecGotoXY"},
        {ecSelLeft, "ecSelLeft"}, {ecSelRight, "ecSelRight"}, {ecSelUp, "ecSelUp"}, {ecSelDown, "ecSelDown"},
        {ecSelWordLeft, "ecSelWordLeft"}, {ecSelWordRight, "ecSelWordRight"}, {ecSelLineStart, "ecSelLineStart"},
        {ecSelLineEnd, "ecSelLineEnd"}, {ecSelPageUp, "ecSelPageUp"}, {ecSelPageDown, "ecSelPageDown"},
        {ecSelPageLeft, "ecSelPageLeft"}, {ecSelPageRight, "ecSelPageRight"}, {ecSelPageTop, "ecSelPageTop"},
        {ecSelPageBottom, "ecSelPageBottom"}, {ecSelEditorTop, "ecSelEditorTop"},
        {ecSelEditorBottom, "ecSelEditorBottom"}, {ecSelGotoXY, "ecSelGotoXY"}, {ecSelectAll, "ecSelectAll"},
        {ecDeleteLastChar, "ecDeleteLastChar"}, {ecDeleteChar, "ecDeleteChar"}, {ecDeleteWord, "ecDeleteWord"},
        {ecDeleteLastWord, "ecDeleteLastWord"}, {ecDeleteBOL, "ecDeleteBOL"}, {ecDeleteEOL, "ecDeleteEOL"},
        {ecDeleteLine, "ecDeleteLine"}, {ecClearAll, "ecClearAll"}, {ecLineBreak, "ecLineBreak"},
        {ecInsertLine, "ecInsertLine"}, {ecChar, "ecChar"}, {ecImeStr, "ecImeStr"}, {ecUndo, "ecUndo"},
        {ecRedo, "ecRedo"}, {ecCut, "ecCut"}, {ecCopy, "ecCopy"}, {ecPaste, "ecPaste"},
        {ecScrollUp, "ecScrollUp"}, {ecScrollDown, "ecScrollDown"}, {ecScrollLeft, "ecScrollLeft"},
        {ecScrollRight, "ecScrollRight"}, {ecInsertMode, "ecInsertMode"}, {ecOverwriteMode, "ecOverwriteMode"},
        {ecToggleMode, "ecToggleMode"}, {ecBlockIndent, "ecBlockIndent"}, {ecBlockUnindent, "ecBlockUnindent"},
        {ecTab, "ecTab"}, {ecShiftTab, "ecShiftTab"}, {ecMatchBracket, "ecMatchBracket"},
        {ecNormalSelect, "ecNormalSelect"}, {ecColumnSelect, "ecColumnSelect"}, {ecLineSelect, "ecLineSelect"},
        {ecUserFirst, "ecUserFirst"},
    };
    static const char* const gotoNames[] = {"ecGotoMarker0", "ecGotoMarker1", "ecGotoMarker2", "ecGotoMarker3",
                                            "ecGotoMarker4", "ecGotoMarker5", "ecGotoMarker6", "ecGotoMarker7",
                                            "ecGotoMarker8", "ecGotoMarker9"};
    static const char* const setNames[] = {"ecSetMarker0", "ecSetMarker1", "ecSetMarker2", "ecSetMarker3",
                                           "ecSetMarker4", "ecSetMarker5", "ecSetMarker6", "ecSetMarker7",
                                           "ecSetMarker8", "ecSetMarker9"};
    // The name's position is the marker's digit, so the arrays must stay in numeric order: i = 3
    // pairs 701 + 3 = 704 with "ecGotoMarker3". The sum is an int, and braces refuse to narrow a
    // non-constant one, hence the cast.
    for (int i = 0; i < 10; ++i)
        t.push_back({static_cast<TzvEditorCommand>(ecGotoMarker0 + i), gotoNames[i]});
    for (int i = 0; i < 10; ++i)
        t.push_back({static_cast<TzvEditorCommand>(ecSetMarker0 + i), setNames[i]});
    return t;
}

} // namespace

const std::vector<TzvCommandIdent>& EditorCommandIdents()
{
    // Built once, at the first call, and never changed, so the returned reference and the views in
    // it stay valid for later callers.
    static const std::vector<TzvCommandIdent> table = BuildIdents();
    return table;
}

// On a miss `value` keeps what the caller had in it, so a default set beforehand survives.
bool CommandFromIdent(std::string_view ident, TzvEditorCommand& value)
{
    for (const TzvCommandIdent& entry : EditorCommandIdents()) {
        // The lengths are compared first because a string_view need not end in a null, and because
        // strncasecmp over the shorter length alone would take "ecTab" for a prefix of a longer
        // name. An empty identifier matches no entry.
        if (entry.ident.size() == ident.size() &&
            strncasecmp(entry.ident.data(), ident.data(), ident.size()) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// `ident` is written only on a match; on false it is left as it was.
bool CommandToIdent(TzvEditorCommand value, std::string& ident)
{
    for (const TzvCommandIdent& entry : EditorCommandIdents()) {
        if (entry.value == value) {
            ident = std::string(entry.ident);
            return true;
        }
    }
    return false;
}

std::string CommandToText(TzvEditorCommand value)
{
    std::string ident;
    if (CommandToIdent(value, ident))
        return ident;
    return std::to_string(value);
}

// ---- TzvKeyStroke ----

TShortCut TzvKeyStroke::ShortCut() const
{
    // The leading :: reaches the platform function, which the member of the same name would
    // otherwise hide. State bits outside ssKeyMask are dropped, so they can't make two equal
    // shortcuts differ.
    return ::ShortCut(key, shift & ssKeyMask);
}

TShortCut TzvKeyStroke::ShortCut2() const
{
    return ::ShortCut(key2, shift2 & ssKeyMask);
}

// Found by a search of the collection rather than stored, so it stays right when the list changes;
// -1 for a binding without a collection.
int TzvKeyStroke::Index() const
{
    return collection_ ? collection_->IndexOf(this) : -1;
}

void TzvKeyStroke::CheckShortCutsFree(TShortCut value, TShortCut shortCut1, TShortCut shortCut2) const
{
    // Clearing a shortcut needs no search, and a binding outside a collection has nothing to clash
    // with.
    if (value == 0 || !collection_)
        return;
    const int found = collection_->IndexOfShortCuts(shortCut1, shortCut2);
    // Finding this very binding is no clash: setting a shortcut to the value it already has must
    // succeed.
    if (found != -1 && found != Index())
        throw EzvKeyError(SzvDuplicateShortCut);
}

void TzvKeyStroke::SetShortCut(TShortCut value)
{
    // The other key is compared bare, without its shift state, as the stored pairs are looked up.
    CheckShortCutsFree(value, value, key2);
    // Overwrites both fields, so it has to follow the check: an exception there leaves the old
    // stroke whole.
    ShortCutToKey(value, key, shift);
}

void TzvKeyStroke::SetShortCut2(TShortCut value)
{
    CheckShortCutsFree(value, key, value);
    ShortCutToKey(value, key2, shift2);
}

// collection_ is left alone: the binding stays in the list that owns it, even when the source
// belongs to another, and Index() goes on searching the right one.
void TzvKeyStroke::Assign(const TzvKeyStroke& source)
{
    key = source.key;
    shift = source.shift;
    key2 = source.key2;
    shift2 = source.shift2;
    command_ = source.command_;
}

std::string TzvKeyStroke::GetDisplayName() const
{
    std::string result = CommandToText(command_) + " - " + ShortCutToText(ShortCut());
    // The second shortcut counts only after a first one; without a first, the text stops there
    // even if key2 is set.
    if (ShortCut() != 0)
        result += " " + ShortCutToText(ShortCut2());
    return result;
}

// ---- TzvKeyStrokes ----

TzvKeyStroke& TzvKeyStrokes::Items(int index) const
{
    // The test is on a signed index, so a -1 handed on from a failed look-up raises the error
    // instead of turning into a huge subscript.
    if (index < 0 || index >= Count())
        throw EListError("List Index Error at " + std::to_string(index));
    return *items_[index];
}

TzvKeyStroke& TzvKeyStrokes::Add()
{
    // The binding gets this collection as its back pointer, which its duplicate check and Index()
    // rely on. It lives in its own allocation, so the returned reference survives later calls of
    // Add, though not Clear.
    items_.push_back(std::make_unique<TzvKeyStroke>(this));
    return *items_.back();
}

void TzvKeyStrokes::Assign(const TzvKeyStrokes& source)
{
    // Without this test, Clear would empty the source before the loop could read it.
    if (&source == this)
        return;
    Clear();
    // New bindings are made here rather than shared, so that they point back to this collection.
    // Order is kept, since the first match wins, and duplicates in the source come along
    // unchecked.
    for (const auto& item : source.items_)
        Add().Assign(*item);
}

// Compares addresses, not contents: an equal binding in another place is not a match.
int TzvKeyStrokes::IndexOf(const TzvKeyStroke* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == item)
            return i;
    return -1;
}

int TzvKeyStrokes::IndexOfStroke(std::uint16_t key, TShiftState shift) const
{
    shift &= ssKeyMask;
    for (int i = 0; i < Count(); ++i) {
        const TzvKeyStroke& k = *items_[i];
        // A binding with a second key is passed over, so the first stroke of a pair is not taken
        // for a complete command; IndexOfStrokePair finds those.
        if (k.key == key && (k.shift & ssKeyMask) == shift && k.key2 == 0)
            return i;
    }
    return -1;
}

int TzvKeyStrokes::IndexOfStrokePair(std::uint16_t key1, TShiftState shift1, std::uint16_t key2,
                                     TShiftState shift2) const
{
    // The shift states are masked here and again on the stored side, because the raw fields may
    // hold bits beyond the mask.
    shift1 &= ssKeyMask;
    shift2 &= ssKeyMask;
    for (int i = 0; i < Count(); ++i) {
        const TzvKeyStroke& k = *items_[i];
        if (k.key == key1 && (k.shift & ssKeyMask) == shift1 && k.key2 == key2 && (k.shift2 & ssKeyMask) == shift2)
            return i;
    }
    return -1;
}

// Compares the packed forms, unlike the two look-ups above, which take keys and shift states
// apart. A single stroke is found with 0 as the second shortcut, provided that its own second one
// packs to 0.
int TzvKeyStrokes::IndexOfShortCuts(TShortCut shortCut1, TShortCut shortCut2) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[i]->ShortCut() == shortCut1 && items_[i]->ShortCut2() == shortCut2)
            return i;
    return -1;
}

void TzvKeyStrokes::LoadDefaultBindings()
{
    struct Binding {
        std::uint16_t key;
        TShiftState shift;
        TzvEditorCommand command;
    };
    constexpr TShiftState none = 0;
    constexpr TShiftState cs = ssCtrl | ssShift;
    // The rows are stored without a duplicate check, so a key and shift state may appear only
    // once: IndexOfStroke would never reach a second row. One command may have several keys, as
    // ecCopy has with Ctrl+Insert and Ctrl+C. Sums such as ecGotoMarker0 + 1 need no cast here,
    // being constants that fit the type.
    static const Binding defaults[] = {
        {VK_UP, none, ecUp}, {VK_UP, ssShift, ecSelUp}, {VK_UP, ssCtrl, ecScrollUp},
        {VK_DOWN, none, ecDown}, {VK_DOWN, ssShift, ecSelDown}, {VK_DOWN, ssCtrl, ecScrollDown},
        {VK_LEFT, none, ecLeft}, {VK_LEFT, ssShift, ecSelLeft}, {VK_LEFT, ssCtrl, ecWordLeft},
        {VK_LEFT, cs, ecSelWordLeft},
        {VK_RIGHT, none, ecRight}, {VK_RIGHT, ssShift, ecSelRight}, {VK_RIGHT, ssCtrl, ecWordRight},
        {VK_RIGHT, cs, ecSelWordRight},
        {VK_NEXT, none, ecPageDown}, {VK_NEXT, ssShift, ecSelPageDown}, {VK_NEXT, ssCtrl, ecPageBottom},
        {VK_NEXT, cs, ecSelPageBottom},
        {VK_PRIOR, none, ecPageUp}, {VK_PRIOR, ssShift, ecSelPageUp}, {VK_PRIOR, ssCtrl, ecPageTop},
        {VK_PRIOR, cs, ecSelPageTop},
        {VK_HOME, none, ecLineStart}, {VK_HOME, ssShift, ecSelLineStart}, {VK_HOME, ssCtrl, ecEditorTop},
        {VK_HOME, cs, ecSelEditorTop},
        {VK_END, none, ecLineEnd}, {VK_END, ssShift, ecSelLineEnd}, {VK_END, ssCtrl, ecEditorBottom},
        {VK_END, cs, ecSelEditorBottom},
        {VK_INSERT, none, ecToggleMode}, {VK_INSERT, ssCtrl, ecCopy}, {VK_INSERT, ssShift, ecPaste},
        {VK_DELETE, none, ecDeleteChar}, {VK_DELETE, ssShift, ecCut},
        {VK_BACK, none, ecDeleteLastChar}, {VK_BACK, ssCtrl, ecDeleteLastWord}, {VK_BACK, ssAlt, ecUndo},
        {VK_BACK, ssShift | ssAlt, ecRedo},
        {VK_RETURN, none, ecLineBreak},
        {'A', ssCtrl, ecSelectAll}, {'C', ssCtrl, ecCopy}, {'I', cs, ecBlockIndent}, {'M', ssCtrl, ecLineBreak},
        {'N', ssCtrl, ecInsertLine}, {'T', ssCtrl, ecDeleteWord}, {'U', cs, ecBlockUnindent},
        {'V', ssCtrl, ecPaste}, {'X', ssCtrl, ecCut}, {'Y', ssCtrl, ecDeleteLine}, {'Y', cs, ecDeleteEOL},
        {'Z', ssCtrl, ecUndo}, {'Z', cs, ecRedo},
        {'0', ssCtrl, ecGotoMarker0}, {'1', ssCtrl, ecGotoMarker0 + 1}, {'2', ssCtrl, ecGotoMarker0 + 2},
        {'3', ssCtrl, ecGotoMarker0 + 3}, {'4', ssCtrl, ecGotoMarker0 + 4}, {'5', ssCtrl, ecGotoMarker0 + 5},
        {'6', ssCtrl, ecGotoMarker0 + 6}, {'7', ssCtrl, ecGotoMarker0 + 7}, {'8', ssCtrl, ecGotoMarker0 + 8},
        {'9', ssCtrl, ecGotoMarker9},
        {'0', cs, ecSetMarker0}, {'1', cs, ecSetMarker0 + 1}, {'2', cs, ecSetMarker0 + 2},
        {'3', cs, ecSetMarker0 + 3}, {'4', cs, ecSetMarker0 + 4}, {'5', cs, ecSetMarker0 + 5},
        {'6', cs, ecSetMarker0 + 6}, {'7', cs, ecSetMarker0 + 7}, {'8', cs, ecSetMarker0 + 8},
        {'9', cs, ecSetMarker9},
        {'N', cs, ecNormalSelect}, {'C', cs, ecColumnSelect}, {'L', cs, ecLineSelect},
        {VK_TAB, none, ecTab}, {VK_TAB, ssShift, ecShiftTab},
        {'B', cs, ecMatchBracket},
    };
    Clear();
    for (const Binding& b : defaults) {
        // key2 and shift2 keep the 0 that Add gives them, which makes these single strokes that
        // IndexOfStroke can find.
        TzvKeyStroke& k = Add();
        k.key = b.key;
        k.shift = b.shift;
        k.SetCommand(b.command);
    }
}
