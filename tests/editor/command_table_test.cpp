/*
 * Tests how a key press becomes an editor command. Command numbers map to names and back, a stroke
 * list binds key and shift state to those numbers, and TranslateQtKey turns Qt's key, modifiers
 * and scan code into the key codes such a list uses. The last tests go through TzvCustomEdit,
 * whose TranslateKeystroke also remembers an unbound stroke as the possible first half of a pair,
 * so the order of calls matters there.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include "editor/command_table.h"
#include "editor/custom_edit.h"

namespace {

TEST(CommandTable, IdentifiersAndTexts)
{
    const auto& idents = EditorCommandIdents();
    EXPECT_EQ(idents.size(), 89u);
    for (std::size_t i = 0; i < idents.size(); ++i)
        for (std::size_t j = i + 1; j < idents.size(); ++j) {
            EXPECT_NE(idents[i].value, idents[j].value) << idents[i].ident;
            EXPECT_NE(idents[i].ident, idents[j].ident);
        }

    // Numbers without a name come back as decimal digits, so 1002 gives "1002" while its neighbour
    // 1001 is named.
    struct Row {
        TzvEditorCommand value;
        const char* text;
    } rows[] = {{0, "ecNone"}, {1001, "ecUserFirst"}, {1002, "1002"}, {705, "ecGotoMarker4"},
                {760, "ecSetMarker9"}, {618, "ecTab"}, {500, "ecImeStr"}, {300, "300"}};
    for (const Row& r : rows)
        EXPECT_EQ(CommandToText(r.value), r.text) << r.value;

    TzvEditorCommand value = 0;
    // The lookup ignores case but needs the whole name, so one extra letter makes it fail.
    EXPECT_TRUE(CommandFromIdent("ECSELWORDRIGHT", value));
    EXPECT_EQ(value, ecSelWordRight);
    EXPECT_FALSE(CommandFromIdent("ecSelWordRightX", value));
    std::string ident;
    EXPECT_FALSE(CommandToIdent(1500, ident));
}

TEST(KeyStrokes, DefaultBindings)
{
    TzvKeyStrokes keys;
    keys.LoadDefaultBindings();
    ASSERT_EQ(keys.Count(), 79);
    EXPECT_EQ(keys.Items(0).key, VK_UP);
    EXPECT_EQ(keys.Items(0).Command(), ecUp);
    EXPECT_EQ(keys.Items(78).ShortCut(), ShortCut('B', ssCtrl | ssShift));
    EXPECT_EQ(keys.Items(78).Command(), ecMatchBracket);
    EXPECT_EQ(keys.Items(0).GetDisplayName(), "ecUp - Up ");

    // Each of these commands is reachable by exactly two keys; all others by at most one.
    for (TzvEditorCommand c : {ecCopy, ecPaste, ecCut, ecLineBreak, ecUndo, ecRedo}) {
        // Adds 1 for each stroke bound to c: a lost alternative leaves 1, an extra one gives 3.
        int n = 0;
        for (int i = 0; i < keys.Count(); ++i)
            n += keys.Items(i).Command() == c;
        EXPECT_EQ(n, 2) << CommandToText(c);
    }

    EXPECT_EQ(keys.Items(keys.IndexOfStroke('A', ssCtrl)).Command(), ecSelectAll);
    EXPECT_EQ(keys.IndexOfStroke('A', ssAlt), -1);
    TzvKeyStroke& pair = keys.Add();
    pair.key = 'K';
    pair.shift = ssCtrl;
    pair.key2 = 'B';
    pair.SetCommand(ecUserFirst);
    EXPECT_EQ(keys.IndexOfStroke('K', ssCtrl), -1) << "a two-stroke binding is never a single stroke";
    // The defaults fill 0 to 78, so the added pair sits at 79; its second stroke is B with no
    // shift state, as shift2 was left alone.
    EXPECT_EQ(keys.IndexOfStrokePair('K', ssCtrl, 'B', 0), 79);
}

TEST(KeyStrokes, DuplicateShortCutsAreRefused)
{
    TzvKeyStrokes keys;
    TzvKeyStroke& first = keys.Add();
    first.SetShortCut(ShortCut('C', ssCtrl));
    TzvKeyStroke& second = keys.Add();
    EXPECT_THROW(second.SetShortCut(ShortCut('C', ssCtrl)), EzvKeyError);
    EXPECT_EQ(second.ShortCut(), 0) << "a refused shortcut stores nothing";
    // The duplicate check has to leave out the stroke being set, or rewriting an unchanged value
    // would throw.
    EXPECT_NO_THROW(first.SetShortCut(ShortCut('C', ssCtrl))) << "its own value again";
    EXPECT_NO_THROW(second.SetShortCut(0));
    EXPECT_NO_THROW(second.SetShortCut(0));
    second.SetShortCut(ShortCut('C', ssCtrl | ssShift));
    EXPECT_EQ(second.key, 'C');
    EXPECT_EQ(second.shift, ssCtrl | ssShift);

    TzvKeyStrokes copy;
    copy.Assign(keys);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(1).ShortCut(), ShortCut('C', ssCtrl | ssShift));
}

TEST(Shortcuts, ComposeAndName)
{
    // The key code is in the low byte and the shift state in bits above it: 16384 + 32 for
    // Ctrl+Space, 8192 + 32 for Shift+Space.
    EXPECT_EQ(ShortCut(VK_SPACE, ssCtrl), 16416);
    EXPECT_EQ(ShortCut(VK_SPACE, ssShift), 8224);
    // 0x100 does not fit the low byte, so the result is 0, the value an unset stroke also has.
    EXPECT_EQ(ShortCut(0x100, ssCtrl), 0);
    std::uint16_t key;
    TShiftState shift;
    ShortCutToKey(ShortCut(VK_LEFT, ssCtrl | ssShift | ssAlt), key, shift);
    EXPECT_EQ(key, VK_LEFT);
    EXPECT_EQ(shift, ssCtrl | ssShift | ssAlt);
    EXPECT_EQ(ShortCutToText(ShortCut('A', ssCtrl)), "Ctrl+A");
    // Shift is named before Ctrl, whatever the order in which the flags were combined.
    EXPECT_EQ(ShortCutToText(ShortCut(VK_LEFT, ssCtrl | ssShift)), "Shift+Ctrl+Left");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_BACK, ssAlt)), "Alt+BkSp");
    EXPECT_EQ(ShortCutToText(0), "");
}

TEST(QtKeyTranslation, PhysicalKeysAndShiftStates)
{
    const unsigned shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, keypad = Qt::KeypadModifier;
    // With scan code 0 only the symbol and the modifiers decide: '*' is the 8 key with Shift and
    // no key without it. Scan code 11 gives '2' even though Qt reports a quote. The keypad flag
    // can select another key code but does not appear in the resulting state.
    struct Row {
        const char* name;
        int qtKey;
        unsigned modifiers;
        std::uint32_t scanCode;
        std::uint16_t key;
        TShiftState state;
    } rows[] = {
        {"Ctrl+Shift+1 reported as '!'", Qt::Key_Exclam, ctrl | shift, 0, '1', ssCtrl | ssShift},
        {"Ctrl+Shift+0 reported as ')'", Qt::Key_ParenRight, ctrl | shift, 0, '0', ssCtrl | ssShift},
        {"Shift+2 on another layout, by scan code", Qt::Key_QuoteDbl, shift, 11, '2', ssShift},
        {"Ctrl+5 on the digit row", Qt::Key_5, ctrl, 14, '5', ssCtrl},
        {"Backtab is Shift+Tab", Qt::Key_Backtab, shift, 0, VK_TAB, ssShift},
        {"keypad 3 is not the digit key", Qt::Key_3, ctrl | keypad, 89, VK_NUMPAD0 + 3, ssCtrl},
        {"keypad Enter", Qt::Key_Enter, keypad, 0, VK_RETURN, 0},
        {"keypad Home (NumLock off)", Qt::Key_Home, keypad, 0, VK_HOME, 0},
        {"letter with Ctrl", Qt::Key_Z, ctrl, 0, 'Z', ssCtrl},
        {"Page Down", Qt::Key_PageDown, 0, 0, VK_NEXT, 0},
        {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, 0, VK_BACK, ssAlt},
        {"Shift+8 without scan code", Qt::Key_Asterisk, shift, 0, '8', ssShift},
        {"'*' alone is no digit", Qt::Key_Asterisk, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const TKeyStrokeInfo info = TranslateQtKey(r.qtKey, r.modifiers, r.scanCode);
        EXPECT_EQ(info.key, r.key) << r.name;
        EXPECT_EQ(info.shift, r.state) << r.name;
    }
}

TEST(KeyBindings, KeysReachTheirCommands)
{
    TzvCustomEdit edit;
    // The marker commands are numbered in sequence, so the digit is added to the first one: Ctrl+7
    // gives ecGotoMarker0 + 7. Keypad 3 has a key code of its own and reaches no marker.
    struct Row {
        std::uint16_t key;
        TShiftState shift;
        TzvEditorCommand command;
    } rows[] = {
        {VK_UP, 0, ecUp},           {VK_LEFT, ssCtrl | ssShift, ecSelWordLeft}, {VK_NEXT, ssCtrl, ecPageBottom},
        {VK_INSERT, ssShift, ecPaste}, {VK_BACK, ssAlt | ssShift, ecRedo},      {'M', ssCtrl, ecLineBreak},
        {'7', ssCtrl, ecGotoMarker0 + 7}, {'3', ssCtrl | ssShift, ecSetMarker0 + 3},
        {VK_NUMPAD0 + 3, ssCtrl, ecNone}, {VK_TAB, ssShift, ecShiftTab}, {'L', ssCtrl | ssShift, ecLineSelect},
        {'Q', 0, ecNone},
    };
    for (const Row& r : rows)
        EXPECT_EQ(edit.TranslateKeystroke(r.key, r.shift), r.command) << CommandToText(r.command);
}

TEST(KeyBindings, TwoStrokeBindingFiresOnItsSecondKey)
{
    TzvCustomEdit edit;
    // Ctrl+K must have no command of its own here, since a bound first stroke would fire and clear
    // the memory.
    TzvKeyStroke& pair = edit.Keystrokes().Add();
    pair.key = 'K';
    pair.shift = ssCtrl;
    pair.key2 = 'B';
    pair.shift2 = ssCtrl;
    pair.SetCommand(ecUserFirst + 1);

    EXPECT_EQ(edit.TranslateKeystroke('K', ssCtrl), ecNone);      // remembered as a first stroke
    EXPECT_EQ(edit.TranslateKeystroke('B', ssCtrl), ecUserFirst + 1);
    EXPECT_EQ(edit.TranslateKeystroke('B', ssCtrl), ecNone) << "the memory is cleared after a match";
    EXPECT_EQ(edit.TranslateKeystroke('K', ssCtrl), ecNone);
    EXPECT_EQ(edit.TranslateKeystroke(VK_RIGHT, ssShift), ecSelRight) << "a bound key clears the memory";
    EXPECT_EQ(edit.TranslateKeystroke('B', ssCtrl), ecNone);
    EXPECT_EQ(edit.TranslateKeystroke('K', ssCtrl), ecNone);
    EXPECT_EQ(edit.TranslateKeystroke(VK_SHIFT, ssShift), ecNone) << "Shift alone is outside 30..145";
    // VK_SHIFT is 16, below 30; it gives no command and still ends the pending pair, so a Ctrl+B
    // after it finds nothing.
    EXPECT_EQ(edit.TranslateKeystroke('B', ssCtrl), ecNone);
}

} // namespace
