/*
 * Checks that edits can be undone and redone without losing a byte, and that each takes the
 * expected number of steps. Most tests are tables: a start text, scripted steps that Play sends to
 * a new editor, and the text expected afterwards, which is then undone and redone, often twice
 * over. CheckRoundTrips makes a given number of Undo calls, UndoAllRedoAll goes on until the lists
 * are empty, and other tests look at the state after each single step. The clipboard is shared by
 * all editors, so tests that install their own take it away again at the end.
 */
#include <gtest/gtest.h>

#include "editor_script.h"

using namespace editor_test;

namespace {

// Used where the caret must not go beyond the last character; the default options let it.
constexpr TzvEditorOptions kNoPastEol = zvDefaultOptions & ~zveoScrollPastEol;

// The clipboard comes last and has a default, so rows that paste nothing, or paste what they
// copied themselves, can leave it out.
struct RoundTrip {
    const char* name;
    const char* text;
    TzvEditorOptions options;
    std::vector<Step> steps;
    const char* after;
    int undos;  // Undo calls that return to `text` (one per step the user sees)
    const char* clipboard = nullptr;  // plain text to paste from
};

TzvMemoryClipboard& Memory()
{
    // One clipboard serves all the tables, and being static it outlives every editor that pastes
    // from it.
    static TzvMemoryClipboard clipboard;
    return clipboard;
}

// Plays the steps, then undoes them all and redoes them all, twice over.
void CheckRoundTrips(const std::vector<RoundTrip>& cases)
{
    SetEditorClipboard(&Memory());
    for (const RoundTrip& c : cases) {
        // Text copied or cut by an earlier case would otherwise still be there for this one to
        // paste.
        Memory().Clear();
        if (c.clipboard)
            Memory().SetContents(c.clipboard, std::nullopt);
        TzvCustomEdit edit;
        edit.SetText(c.text);
        edit.SetOptions(c.options);
        // The expected texts depend on this width: a tab typed at column 2 goes to column 5 and so
        // adds three blanks.
        edit.SetTabWidth(4);
        edit.SetVisibleCounts(10, 40);
        Play(edit, c.steps);
        // The undo checks mean nothing if the steps themselves went wrong, so the helper stops
        // here.
        ASSERT_EQ(Shown(edit), c.after) << c.name;
        for (int round = 0; round < 2; ++round) {
            // Undo is called a fixed number of times rather than until the list is empty: if an
            // edit left more records than the user sees steps, the text would not be back at its
            // start yet.
            for (int i = 0; i < c.undos; ++i)
                edit.Undo();
            EXPECT_EQ(Shown(edit), c.text) << c.name << ", after undo, round " << round;
            for (int i = 0; i < c.undos; ++i)
                edit.Redo();
            EXPECT_EQ(Shown(edit), c.after) << c.name << ", after redo, round " << round;
        }
        // A record still waiting here would mean that the edit was split into more steps than the
        // row states.
        EXPECT_FALSE(edit.CanRedo()) << c.name;
    }
    SetEditorClipboard(nullptr);
}

TEST(UndoRedo, RoundTripsForEveryReason)
{
    // Three short lines of different letters, so that a lost, doubled or misplaced character shows
    // at once.
    const char* t = "abc\ndef\nghi";
    CheckRoundTrips({
        {"insert", t, zvDefaultOptions, {Go(2, 2), Type("xyz")}, "abc\ndxyzef\nghi", 3},
        {"overwrite", t, zvDefaultOptions, {Go(1, 2), C(ecOverwriteMode), Type("XY")}, "abc\nXYf\nghi", 2},
        {"input method string", t, zvDefaultOptions, {Go(2, 1), Ime("\xC4\x8D")}, "a\xC4\x8D" "bc\ndef\nghi", 1},
        {"paste", t, zvDefaultOptions, {Go(2, 1), C(ecPaste)}, "aP\nQbc\ndef\nghi", 1, "P\r\nQ"},
        {"paste over a selection is one step", t, zvDefaultOptions, {Go(2, 1), Sel(3, 2), C(ecPaste)},
         "aPf\nghi", 1, "P"},
        {"typed over a selection is one step", t, zvDefaultOptions, {Go(2, 1), Sel(3, 2), Type("Z")}, "aZf\nghi", 1},
        {"delete forward", t, zvDefaultOptions, {Go(2, 2), C(ecDeleteChar)}, "abc\ndf\nghi", 1},
        {"delete joins lines", t, zvDefaultOptions, {Go(4, 1), C(ecDeleteChar)}, "abcdef\nghi", 1},
        {"delete word", t, zvDefaultOptions, {Go(1, 2), C(ecDeleteWord)}, "abc\n\nghi", 1},
        {"delete to line end", t, zvDefaultOptions, {Go(2, 3), C(ecDeleteEOL)}, "abc\ndef\ng", 1},
        {"delete a middle line", t, zvDefaultOptions, {Go(2, 2), C(ecDeleteLine)}, "abc\nghi", 1},
        {"delete the last line", t, zvDefaultOptions, {Go(2, 3), C(ecDeleteLine)}, "abc\ndef", 1},
        {"backspace", t, zvDefaultOptions, {Go(3, 2), C(ecDeleteLastChar)}, "abc\ndf\nghi", 1},
        {"backspace joins lines", t, zvDefaultOptions, {Go(1, 3), C(ecDeleteLastChar)}, "abc\ndefghi", 1},
        {"delete to line start", t, zvDefaultOptions, {Go(3, 2), C(ecDeleteBOL)}, "abc\nf\nghi", 1},
        {"delete a selection", t, zvDefaultOptions, {Go(2, 1), Sel(2, 3), C(ecDeleteChar)}, "ahi", 1},
        {"cut", t, zvDefaultOptions, {Go(2, 1), Sel(2, 2), C(ecCut)}, "aef\nghi", 1},
        {"cut a column", t, zvDefaultOptions, {C(ecColumnSelect), Go(2, 1), Sel(3, 3), C(ecCut)}, "ac\ndf\ngi", 1},
        {"cut whole lines", t, zvDefaultOptions, {C(ecLineSelect), Go(2, 1), Sel(1, 2), C(ecCut)}, "ghi", 1},
        {"line break at a line end", t, kNoPastEol, {Go(4, 1), C(ecLineBreak)}, "abc\n\ndef\nghi", 1},
        {"line break in the middle", t, zvDefaultOptions, {Go(2, 2), C(ecLineBreak)}, "abc\nd\nef\nghi", 1},
        {"line break at column 1", t, zvDefaultOptions, {Go(1, 2), C(ecLineBreak)}, "abc\n\ndef\nghi", 1},
        {"insert line", t, zvDefaultOptions, {Go(2, 2), C(ecInsertLine)}, "abc\nd\nef\nghi", 1},
        {"block indent", t, zvDefaultOptions, {Go(2, 1), Sel(2, 3), C(ecBlockIndent)},
         "    abc\n    def\n    ghi", 1},
        {"block unindent", "    a\n  b\nc", zvDefaultOptions, {Go(1, 1), Sel(2, 3), C(ecBlockUnindent)}, "a\nb\nc", 1},
        {"tab", t, zvDefaultOptions & ~zveoSmartTabs, {Go(2, 2), C(ecTab)}, "abc\nd   ef\nghi", 1},
        {"paste whole lines", t, zvDefaultOptions, {C(ecLineSelect), Go(1, 1), Sel(2, 1), C(ecCopy), Go(1, 3), C(ecPaste)},
         "abc\ndef\nabc\nghi", 1},
    });
}

// Each of these failed before: the record did not start where the insertion began, or the undo of a
// line break lost blanks.
TEST(UndoRedo, InsertionRecordsStartWhereTheInsertionBegan)
{
    const char* t = "abcd\nefgh\nijkl";
    CheckRoundTrips({
        {"typing over a column selection made downwards", t, zvDefaultOptions,
         {C(ecColumnSelect), Go(4, 1), Sel(2, 3), Type("X")}, "ad\neh\niXl", 1},
        {"pasting over a column selection made downwards", t, zvDefaultOptions,
         {C(ecColumnSelect), Go(4, 1), Sel(2, 3), C(ecPaste)}, "ad\neh\niPQl", 1, "PQ"},
        {"tab over a backward selection", t, zvDefaultOptions & ~zveoSmartTabs, {Go(4, 1), Sel(2, 1), C(ecTab)},
         "a   d\nefgh\nijkl", 2},
        {"input method string over a selection", t, zvDefaultOptions, {Go(3, 2), Sel(2, 2), Ime("\xC3\xA9")},
         "abcd\ne\xC3\xA9gh\nijkl", 2},
    });
}

TEST(UndoRedo, LineBreakUndoRestoresEveryBlank)
{
    // A line break may drop blanks before the caret and add indentation after it, and the undo has
    // to reverse both. Breaking "  ab  cd" at column 7 leaves "  ab" without its two blanks and
    // gives "cd" an indent of 2. At column 5 the two blanks that follow the caret stay and the
    // indent comes on top, so "cd" stands behind four. Blanks at the end of the text that moves
    // down are kept.
    CheckRoundTrips({
        {"blanks before the caret", "  ab  cd\nx\ny", zvDefaultOptions, {Go(7, 1), C(ecLineBreak)},
         "  ab\n  cd\nx\ny", 1},
        {"blanks after the caret with auto-indent", "  ab  cd\nx\ny", zvDefaultOptions, {Go(5, 1), C(ecLineBreak)},
         "  ab\n    cd\nx\ny", 1},
        {"a line of blanks before the caret without auto-indent", "   x\ny\nz", zvDefaultOptions & ~zveoAutoIndent,
         {Go(3, 1), C(ecLineBreak)}, "\n x\ny\nz", 1},
        {"trailing blanks of the split line", "ab  \nx\ny", zvDefaultOptions, {Go(2, 1), C(ecLineBreak)},
         "a\nb  \nx\ny", 1},
        {"inside the indentation", "    ab\nx\ny", zvDefaultOptions, {Go(3, 1), C(ecLineBreak)}, "\n    ab\nx\ny", 1},
    });
}

// Undoes until nothing is left to undo, then redoes until nothing is left to redo, twice over.
void UndoAllRedoAll(TzvCustomEdit& edit, const std::string& start, const std::string& end, const char* name)
{
    for (int round = 0; round < 2; ++round) {
        // The cap of 100 ends the loop even if CanUndo never turns false, so that a fault shows as
        // a failed comparison and not as a hang.
        for (int i = 0; i < 100 && edit.CanUndo(); ++i)
            edit.Undo();
        EXPECT_EQ(Shown(edit), start) << name << ", after undoing everything, round " << round;
        for (int i = 0; i < 100 && edit.CanRedo(); ++i)
            edit.Redo();
        EXPECT_EQ(Shown(edit), end) << name << ", after redoing everything, round " << round;
    }
}

// Sequences that once lost or changed text: every one undoes to the text it started from and redoes to the
// text it ended with, blanks, tabs and stray bytes included.
TEST(UndoRedo, EverySequenceUndoesToItsStartAndRedoesToItsEnd)
{
    // Positions past the end are padded with blanks that belong to the same step: "x" typed at
    // column 5 of "ab" gives "ab  x", and one undo must take the padding too. A column paste may
    // also add lines: "a" and "c" pasted at (1,2) of "b\nd" give "b\nad\nc", and the undo has to
    // remove the third line again.
    struct Case {
        const char* name;
        std::string text;
        TzvEditorOptions options;
        // Private blocks are built with an explicit length, because a string made from a plain
        // literal would stop at the first NUL. The paste itself stops there too: of the 8 bytes in
        // the last row, Q, the line break and R go in as two column rows, giving "aQb" and "cRd",
        // while the S behind the NUL is left out.
        std::vector<Step> steps;
        std::string after;
        // The rows that give no width get 80; one row sets 1 to paste whole lines in the narrowest
        // window.
        int columns = 80;  // of the window
    } cases[] = {
        {"typing into a line that ends in blanks", "ab  ", zvDefaultOptions, {Go(3, 1), Type("x")}, "abx  "},
        {"typing at the end of a line that ends in a tab", "ab\t", zvDefaultOptions, {Go(4, 1), Type("c")}, "ab\tc"},
        {"a cut that leaves a tab at the end", "ab\tc", zvDefaultOptions, {Go(4, 1), Sel(5, 1), C(ecCut)}, "ab\t"},
        {"backspace that leaves blanks at the end", "ab  c", zvDefaultOptions, {Go(6, 1), C(ecDeleteLastChar)}, "ab  "},
        {"a typed blank is kept, so redo never removes other text", "", zvDefaultOptions, {Type("* ")}, "* "},
        {"typing past the end pads, and undo takes the padding too", "ab", zvDefaultOptions, {Go(5, 1), Type("x")},
         "ab  x"},
        {"deleting forward past the end pads the joined line", "ab\ncd", zvDefaultOptions,
         {Go(5, 1), C(ecDeleteChar)}, "ab  cd"},
        {"tab at the end only moves the caret", "ab  ", zvDefaultOptions & ~zveoSmartTabs, {Go(5, 1), C(ecTab), Type("x")},
         "ab      x"},
        {"typing before a stray continuation byte", "\x98", zvDefaultOptions, {Go(1, 1), Type("x")}, "x\x98"},
        {"typing after a stray continuation byte", "a\x98", zvDefaultOptions, {Go(3, 1), Type("x")}, "a\x98x"},
        {"undo where nothing may be selected", "a", zvDefaultOptions | zveoNoSelection, {Type("x")}, "xa"},
        {"an input-method string with a line feed splits into lines", "ab", zvDefaultOptions,
         {Go(2, 1), Ime("?\n9?")}, "a?\n9?b"},
        {"an input-method string with CR LF over a selection", "abcd", zvDefaultOptions,
         {Go(2, 1), Sel(4, 1), Ime("1\r\n2")}, "a1\n2d"},
        {"a column cut that leaves a tab at the end", "a\tb\nc", zvDefaultOptions,
         {C(ecColumnSelect), Go(3, 1), Sel(4, 1), C(ecCut)}, "a\t\nc"},
        {"a lead byte joins a stray continuation byte across an inserted line break", "\x98", zvDefaultOptions,
         {Go(1, 1), Ime("\n\xC3"), C(ecDeleteWord)}, "\n"},
        {"delete to line start from inside a joined character", "ab\xB3", zvDefaultOptions,
         {Go(3, 1), Ime("\xE8"), C(ecDeleteBOL)}, "\xE8\xB3"},
        {"delete to line end from inside a joined character", "ab\xB3", zvDefaultOptions,
         {Go(3, 1), Ime("\xE8"), C(ecDeleteEOL)}, "ab"},
        {"a column cut that joins the bytes around it into one character", "a\xD1\xD5\xB0\xB0\nbcdef", zvDefaultOptions,
         {C(ecColumnSelect), Go(3, 1), Sel(5, 2), C(ecCut)}, "a\xD1\xB0\nbcf"},
        {"a column cut over rows of different lengths", "abcd\nab\nabc", zvDefaultOptions,
         {C(ecColumnSelect), Go(2, 1), Sel(4, 3), C(ecDeleteChar)}, "ad\na\na"},
        {"an input-method byte over a column selection next to a joined character", "\xD1\xD1\xAF", zvDefaultOptions,
         {C(ecColumnSelect), C(ecSelWordRight), Drop(18, 6, true), C(ecInsertLine), Sel(3, 8), Ime("\xA4")}, "\xD1\xD1\xAF\n  \xA4"},
        {"a column paste past the last line takes the lines it added back", "ab\ncd", zvDefaultOptions,
         {C(ecColumnSelect), Go(1, 1), Sel(2, 2), C(ecCut), Go(1, 2), C(ecPaste)}, "b\nad\nc"},
        {"whole lines pasted in a window one column wide", "\nx", zvDefaultOptions,
         {C(ecLineSelect), Go(1, 1), Sel(2, 1), C(ecCut), C(ecPaste)}, "\nx", 1},
        {"deleting a selection that starts past its line's end", "ab\ncdefghij", zvDefaultOptions,
         {C(ecColumnSelect), Go(7, 1), Sel(3, 2), C(ecNormalSelect), C(ecDeleteChar)}, "abefghij"},
        {"a pasted column byte that joins the character before it", "\xAF", zvDefaultOptions,
         {C(ecColumnSelect), C(ecSelRight), C(ecCopy), Ime("\xD1"), C(ecPaste)}, "\xD1\xAF"},
        {"a column paste padding one row and passing a character in the next", "XY\nab\nc\xC3\xA9", zvDefaultOptions,
         {C(ecColumnSelect), Go(1, 1), Sel(2, 2), C(ecCut), Go(3, 2), C(ecPaste)}, "Y\nb X\nc\xC3\xA9" "a"},
        {"moving a line break selected past both line ends", "ab\ncd", zvDefaultOptions,
         {C(ecColumnSelect), Go(7, 2), Sel(7, 1), C(ecNormalSelect), Drop(1, 1, false)}, "\ncdab"},
        {"a block indent undone after the tab width grew", "ab\ncd\nef", zvDefaultOptions,
         {TabWidth(2), Go(1, 1), Sel(1, 3), C(ecBlockIndent), TabWidth(8)}, "  ab\n  cd\nef"},
        {"a block indent undone after the tab width went to nothing", "ab\ncd", zvDefaultOptions,
         {Go(1, 1), Sel(2, 2), C(ecBlockIndent), TabWidth(0)}, "    ab\n    cd"},
        {"an empty whole-line block pasted on the first line", "ab\ncd", zvDefaultOptions,
         {Clip("x", std::string("\x02\0", 2)), C(ecPaste)}, "ab\ncd"},
        {"an empty whole-line block pasted on a later line", "ab\ncd\nef", zvDefaultOptions,
         {Go(1, 3), Clip("x", std::string("\x02\0", 2)), C(ecPaste)}, "ab\ncd\nef"},
        {"a whole-line block that a NUL cuts short", "ab\ncd", zvDefaultOptions,
         {Go(2, 2), Clip("x", std::string("\x02\0zz\r\n\0", 7)), C(ecPaste)}, "ab\ncd"},
        {"an empty block over a selection", "ab\ncd\nef", zvDefaultOptions,
         {Go(1, 2), Sel(2, 3), Clip("x", std::string("\x00\0", 2)), C(ecPaste)}, "ab\nf"},
        {"an empty whole-line block over whole lines", "ab\ncd\nef", zvDefaultOptions,
         {C(ecLineSelect), Go(1, 1), Sel(1, 2), Clip("x", std::string("\x02\0", 2)), C(ecPaste)}, "ef"},
        {"an empty column block over a column", "ab\ncd\nef", zvDefaultOptions,
         {C(ecColumnSelect), Go(1, 1), Sel(2, 3), Clip("x", std::string("\x01\0", 2)), C(ecPaste)}, "b\nd\nf"},
        {"a column block that a NUL cuts short", "ab\ncd", zvDefaultOptions,
         {Go(2, 1), Clip("x", std::string("\x01Q\r\nR\0S\0", 8)), C(ecPaste)}, "aQb\ncRd"},
    };
    for (const Case& c : cases) {
        TzvCustomEdit edit;
        edit.SetText(c.text);
        edit.SetOptions(c.options);
        edit.SetTabWidth(4);
        edit.SetVisibleCounts(10, c.columns);
        // An exception is turned into a failure that names its case, and the remaining cases still
        // run.
        try {
            Play(edit, c.steps);
            EXPECT_EQ(Shown(edit), c.after) << c.name;
            // Shown joins the lines with LF, so a line that wrongly held an LF would look just
            // like two lines. This check tells the two apart.
            for (int i = 0; i < edit.LineCount(); ++i)
                EXPECT_EQ(edit.Lines().Strings(i).find_first_of("\r\n"), std::string::npos) << c.name;
            UndoAllRedoAll(edit, c.text, c.after, c.name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << " raised " << e.what();
        }
    }
}

// Each move is what the user does for one undo step (placing the caret and selecting lead up to it); every
// Undo takes back exactly one move and every Redo makes exactly one again, through the editor's own commands.
TEST(UndoRedo, EachUndoAndRedoTakesOneStep)
{
    // Columns count bytes, so this character fills columns 1 and 2 and its line ends at column 3.
    const std::string e = "\xC3\xAB";  // a character of two bytes
    struct Case {
        const char* name;
        std::string text;
        // In the first case the copy is dropped at column 7 of a line that ends at 3, which pads
        // columns 3 to 6 with four blanks. The second move replaces just those blanks with
        // nothing, and the third copies the second character to the front. Padding and dropped
        // text must come and go together, or a single Undo would stop halfway.
        std::vector<std::vector<Step>> moves;
        std::vector<std::string> after;  // the text after each move
    } cases[] = {
        {"a copy dropped at the start after an empty replacement", e,
         {{C(ecSelLineEnd), Drop(7, 1, true)}, {Go(3, 1), Sel(7, 1), Replace("")}, {C(ecSelWordRight), Drop(1, 1, true)}},
         {e + "    " + e, e + e, e + e + e}},
        {"a move dropped past a line's end after an empty replacement", "ab cd\nef",
         {{Go(3, 1), Sel(4, 1), Replace("")}, {Go(1, 1), Sel(3, 1), Drop(5, 2, false)}},
         {"abcd\nef", "cd\nef  ab"}},
        {"replacements with undo next to a copy dropped past the end", "one two",
         {{Go(1, 1), Sel(4, 1), Drop(10, 1, true)}, {Go(5, 1), Sel(8, 1), Replace("2")}, {Sel(5, 1), Replace("")}},
         {"one two  one", "one 2  one", "one   one"}},
        {"lines moved past the end of the line they join, then a replacement", "abc\ndef\ng",
         {{Go(2, 1), Sel(2, 2), Drop(9, 3, false)}, {Go(1, 1), Sel(2, 1), Replace("")}},
         {"aef\ng       bc\nd", "ef\ng       bc\nd"}},
        {"a column moved below itself, then replaced by nothing", "ab\ncd\nef",
         {{C(ecColumnSelect), Go(1, 1), Sel(2, 2), Drop(5, 3, false)}, {C(ecNormalSelect), Go(1, 3), Sel(3, 3), Replace("")}},
         {"b\nd\nef  a\nc", "b\nd\n  a\nc"}},
        {"a copy dropped onto a line emptied by a replacement", "xy\nz",
         {{Go(1, 1), Sel(3, 1), Replace("")}, {Go(1, 2), Sel(2, 2), Drop(4, 1, true)}, {C(ecSelectAll), Replace("q")}},
         {"\nz", "   z\nz", "q"}},
    };
    for (const Case& c : cases) {
        TzvCustomEdit edit;
        edit.SetText(c.text);
        edit.SetVisibleCounts(10, 40);
        // texts[0] is the start and texts[i] the text after move i, so undoing move i has to give
        // texts[i - 1].
        std::vector<std::string> texts{c.text};
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            Play(edit, c.moves[i]);
            ASSERT_EQ(Shown(edit), c.after[i]) << c.name << ", move " << i + 1;
            texts.push_back(Shown(edit));
        }
        for (int round = 0; round < 2; ++round) {
            // The index has no sign, so the loop stops at 1; it also needs texts[i - 1] to exist.
            for (std::size_t i = texts.size() - 1; i > 0; --i) {
                Play(edit, {C(ecUndo)});
                EXPECT_EQ(Shown(edit), texts[i - 1]) << c.name << ", undo of move " << i << ", round " << round;
            }
            // Together with the comparison after each step this proves one record per move: a
            // surplus record would still be waiting here.
            EXPECT_FALSE(edit.CanUndo()) << c.name;
            for (std::size_t i = 1; i < texts.size(); ++i) {
                Play(edit, {C(ecRedo)});
                EXPECT_EQ(Shown(edit), texts[i]) << c.name << ", redo of move " << i << ", round " << round;
            }
            EXPECT_FALSE(edit.CanRedo()) << c.name;
        }
    }
}

// A tab, an input-method string or a line break over a selection removes the selection first: the first Undo
// takes back what was typed, the second brings the selection back; Redo makes them again one at a time.
TEST(UndoRedo, WhatIsTypedOverASelectionIsUndoneBeforeTheSelection)
{
    const std::string text = "abc\ndef\nghi";
    const std::string removed = "af\nghi";  // the selection (2,1)..(3,2) gone, the caret at (2,1)
    // With the caret at column 3, the end of the selection, the tab adds 2 blanks, which is the
    // way from there to the stop at column 5. From column 2, where the text goes in, it would be
    // 3.
    struct Case {
        const char* name;
        Step typed;
        std::string after;
    } cases[] = {
        {"a tab", C(ecTab), "a  f\nghi"},
        {"an input-method string", Ime("\xC3\xA9"), "a\xC3\xA9" "f\nghi"},
        {"a line break", C(ecLineBreak), "a\nf\nghi"},
    };
    for (const Case& c : cases) {
        TzvCustomEdit edit;
        edit.SetText(text);
        // Smart tabs are switched off so that the tab follows the fixed width of 4 and not the
        // text of other lines.
        edit.SetOptions(zvDefaultOptions & ~zveoSmartTabs);
        edit.SetTabWidth(4);
        edit.SetVisibleCounts(10, 40);
        Play(edit, {Go(2, 1), Sel(3, 2), c.typed});
        ASSERT_EQ(Shown(edit), c.after) << c.name;
        // The caret is kept from the first run, as its place differs from case to case and the
        // last redo must bring it back there.
        const TzvTextPos typedAt = edit.CaretPos();
        Play(edit, {C(ecUndo)});
        EXPECT_EQ(Shown(edit), removed) << c.name << ", one undo";
        EXPECT_EQ(ShowPos(edit.CaretPos()), ShowPos({2, 1})) << c.name << ", one undo";
        // The removal has not been undone yet, so nothing may be selected at this point.
        EXPECT_FALSE(edit.HasSelection()) << c.name << ", one undo";
        Play(edit, {C(ecUndo)});
        EXPECT_EQ(Shown(edit), text) << c.name << ", two undos";
        // The second undo brings back the selection as well as its text, with the caret at (3,2),
        // the end where the user left it.
        EXPECT_EQ(edit.SelectedText(), "bc\r\nde") << c.name << ", two undos";
        EXPECT_EQ(ShowPos(edit.CaretPos()), ShowPos({3, 2})) << c.name << ", two undos";
        // Two undos have used up the list, so neither the removal nor the insertion left an extra
        // record.
        EXPECT_FALSE(edit.CanUndo()) << c.name;
        Play(edit, {C(ecRedo)});
        EXPECT_EQ(Shown(edit), removed) << c.name << ", one redo";
        EXPECT_EQ(ShowPos(edit.CaretPos()), ShowPos({2, 1})) << c.name << ", one redo";
        Play(edit, {C(ecRedo)});
        EXPECT_EQ(Shown(edit), c.after) << c.name << ", two redos";
        EXPECT_EQ(ShowPos(edit.CaretPos()), ShowPos(typedAt)) << c.name << ", two redos";
        EXPECT_FALSE(edit.CanRedo()) << c.name;
    }
}

TEST(UndoRedo, RedoAfterUndoingTwoTypedCharactersKeepsTheFirst)
{
    TzvCustomEdit edit;
    // Two separate steps give two records. The second one inserts just a blank at the end of the
    // line, which redo must put back without touching the "*" before it.
    Play(edit, {Type("*"), Type(" ")});
    edit.Undo();
    edit.Undo();
    EXPECT_EQ(Shown(edit), "");
    edit.Redo();
    edit.Redo();
    EXPECT_EQ(Shown(edit), "* ");
}

TEST(UndoRedo, ReplacingAnEmptySelectionWithNothingRecordsNothing)
{
    TzvCustomEdit edit;
    edit.SetText("c\nd");
    // Nothing is selected and nothing is inserted, so there is no change to record. The caret then
    // moves down, so that a stray record would act in the wrong place and show in the text.
    edit.SetSelectedTextWithUndo("");
    Play(edit, {C(ecDown)});
    edit.Undo();
    edit.Redo();
    EXPECT_EQ(Shown(edit), "c\nd");
}

TEST(UndoRedo, DragAndDrop)
{
    TzvCustomEdit edit;
    edit.SetText("abc\ndef\nghi");
    Play(edit, {Go(1, 1), Sel(4, 1)});
    edit.DropSelectedText({2, 2}, false, edit.SelectionFirst(), edit.SelectionLast());
    EXPECT_EQ(Shown(edit), "\ndabcef\nghi");
    edit.Undo();
    EXPECT_EQ(Shown(edit), "abc\ndef\nghi") << "a move undoes in one step";
    edit.Redo();
    EXPECT_EQ(Shown(edit), "\ndabcef\nghi");

    // A word moved later on its own line.
    edit.SetText("one two three");
    Play(edit, {Go(1, 1), Sel(5, 1)});
    // The target lies behind the block on the same line, so it shifts once the block is gone: "one
    // " takes 4 columns, and column 9 becomes 5, right behind "two ".
    edit.DropSelectedText({9, 1}, false, edit.SelectionFirst(), edit.SelectionLast());
    EXPECT_EQ(Shown(edit), "two one three");
    edit.Undo();
    EXPECT_EQ(Shown(edit), "one two three");

    // A copy keeps the source; a drop inside the block changes nothing.
    Play(edit, {Go(1, 1), Sel(4, 1)});
    // Column 2 lies within the block of columns 1 to 3, so even a copy is refused. The selection
    // survives that, and the next drop uses it again.
    edit.DropSelectedText({2, 1}, true, edit.SelectionFirst(), edit.SelectionLast());
    EXPECT_EQ(Shown(edit), "one two three");
    // The line has 13 characters, so column 14 is its end and the copy needs no padding.
    edit.DropSelectedText({14, 1}, true, edit.SelectionFirst(), edit.SelectionLast());
    EXPECT_EQ(Shown(edit), "one two threeone");
    edit.Undo();
    EXPECT_EQ(Shown(edit), "one two three");
}

TEST(UndoRedo, ListsAndLimits)
{
    TzvCustomEdit edit;
    edit.SetText("x");
    int changes = 0;
    edit.OnChange = [&](TzvCustomEdit&) { ++changes; };
    // The caret starts at (1,1), so the letters go in before the "x", and each makes one record
    // and one OnChange.
    Play(edit, {Type("abcdefghijk")});
    EXPECT_EQ(changes, 11);
    // Of the 11 records the oldest was pushed out by the limit of 10. Ten calls take back b to k,
    // and the other ten find nothing to do. That gives 11 + 10 = 21 events.
    for (int i = 0; i < 20; ++i)
        edit.Undo();
    EXPECT_EQ(Shown(edit), "ax") << "ten steps with the default limit; the first character stays";
    EXPECT_EQ(changes, 21) << "the pushes onto the redo list fire OnChange too";
    EXPECT_TRUE(edit.Modified());

    // A recorded change outside Undo and Redo empties the redo list.
    edit.SetText("x");
    Play(edit, {Type("a")});
    // This puts one record on the redo list; typing "b" next would make it stale, since it belongs
    // to a text that no longer exists.
    edit.Undo();
    EXPECT_TRUE(edit.CanRedo());
    Play(edit, {Type("b")});
    EXPECT_FALSE(edit.CanRedo());

    // MaxUndo 0 still keeps one step.
    edit.SetText("x");
    // A negative limit leaves MaxUndo at 0. "xab" then has one record for its last character, so
    // the second Undo does nothing and "xa" stays.
    edit.SetMaxUndo(0);
    edit.SetMaxUndo(-3);
    EXPECT_EQ(edit.MaxUndo(), 0);
    Play(edit, {Go(2, 1), Type("ab")});
    edit.Undo();
    edit.Undo();
    EXPECT_EQ(Shown(edit), "xa");

    // Clearing or replacing the whole text empties both lists.
    edit.SetMaxUndo(10);
    // Two characters and one undo leave a record on each list, so the checks after ecClearAll have
    // something to see vanish.
    Play(edit, {Type("q"), Type("r")});
    edit.Undo();
    ASSERT_TRUE(edit.CanUndo() && edit.CanRedo());
    edit.ExecuteEditorCommand(ecClearAll);
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_FALSE(edit.CanRedo());
    Play(edit, {Type("q")});
    edit.SetText("new");
    EXPECT_FALSE(edit.CanUndo());

    // Undo with an empty list does nothing.
    edit.Undo();
    edit.Redo();
    EXPECT_EQ(Shown(edit), "new");
}

TEST(UndoRedo, UndoReselectsAndRestoresTheCaret)
{
    TzvCustomEdit edit;
    edit.SetText("hello world\nx\ny");
    // Columns 7 to 11 hold "world", and the end column 12 is exclusive. The removal and the "Z"
    // are one record, so a single Undo brings back the word and selects it.
    Play(edit, {Go(7, 1), Sel(12, 1), Type("Z")});
    edit.Undo();
    EXPECT_EQ(edit.SelectedText(), "world") << "the replaced word returns, selected";

    edit.SetText("    abc\nx\ny");
    // Column 8 is the end of the line, so the break adds a line below. The undo must remove it and
    // bring the caret back up to where it was.
    Play(edit, {Go(8, 1), C(ecLineBreak)});
    edit.Undo();
    EXPECT_EQ(Shown(edit), "    abc\nx\ny");
    EXPECT_EQ(ShowPos(edit.CaretPos()), "(8,1)");

    edit.SetText("a\nb\nc\nd");
    edit.SetTabWidth(2);
    Play(edit, {Go(1, 1), Sel(2, 3), C(ecBlockIndent)});
    edit.Undo();
    edit.Redo();
    EXPECT_EQ(Shown(edit), "  a\n  b\n  c\nd");
    EXPECT_EQ(ShowPos(edit.SelectionFirst()), "(3,1)");
    EXPECT_EQ(ShowPos(edit.SelectionLast()), "(4,3)") << "re-selected, shifted by the tab width";
}

} // namespace

namespace {

TEST(Clipboard, PrivateBlockKeepsTheModeAndIsChecked)
{
    TzvMemoryClipboard clipboard;
    SetEditorClipboard(&clipboard);
    TzvCustomEdit source, target;
    source.SetText("abcd\nefgh\nijkl");
    // The block covers columns 2 and 3 of the first two lines; the end column 4 is exclusive.
    Play(source, {C(ecColumnSelect), Go(2, 1), Sel(4, 2), C(ecCopy)});
    EXPECT_EQ(clipboard.Text(), "bc\r\nfg");
    ASSERT_TRUE(clipboard.Block().has_value());
    // A block is one byte for the mode, the text and a closing NUL, 8 bytes here. The first
    // literal is split because b and c are hex digits and would be read as part of the escape; the
    // NUL is added apart.
    EXPECT_EQ(*clipboard.Block(), std::string("\x01" "bc\r\nfg", 7) + std::string(1, '\0'));

    target.SetText("12345\n67890\nxyz");
    Play(target, {Go(3, 1), C(ecPaste)});
    EXPECT_EQ(Shown(target), "12bc345\n67fg890\nxyz") << "a column block pastes as a column";
    EXPECT_EQ(ShowPos(target.CaretPos()), "(3,3)") << "below the block's left column";
    target.Undo();
    EXPECT_EQ(Shown(target), "12345\n67890\nxyz");

    // Whole lines paste above the caret line.
    Play(source, {C(ecLineSelect), Go(1, 2), Sel(1, 3), C(ecCopy)});
    Play(target, {Go(3, 2), C(ecPaste)});
    EXPECT_EQ(Shown(target), "12345\nefgh\nijkl67890\nxyz");
    target.Undo();
    EXPECT_EQ(Shown(target), "12345\n67890\nxyz");

    // A damaged block (unknown mode, missing terminator, too short) is ignored for the plain text.
    for (const std::string& damaged : {std::string("\x07" "zz", 3) + '\0', std::string("\x01" "zz"), std::string(1, '\0')}) {
        // The plain text is set first and SetBlock then adds the damaged block beside it, so the
        // paste has both to choose from and "aplainb" shows which one it took.
        clipboard.SetContents("plain", std::nullopt);
        clipboard.SetBlock(damaged);
        target.SetText("ab");
        Play(target, {Go(2, 1), C(ecPaste)});
        EXPECT_EQ(Shown(target), "aplainb");
    }
    // The clipboard ends with this test, so the pointer to it must not stay behind.
    SetEditorClipboard(nullptr);
}

} // namespace
