/*
 * Pins down what editor commands do to the text, the caret, the view and the selection. Most
 * behaviour is given as tables: a row holds a start text, options and steps, and RunCases plays
 * the steps on a new editor and compares the final text and caret. The last three tests instead
 * keep one editor through a series of commands, so their expectations depend on state left by
 * earlier steps.
 */
#include <gtest/gtest.h>

#include "editor/mysql_highlighter.h"
#include "editor_script.h"

using namespace editor_test;

namespace {

// Without this option the caret stops one column after the last character; with it the caret may
// stand further right, so the same steps can end elsewhere.
constexpr TzvEditorOptions kNoPastEol = zvDefaultOptions & ~zveoScrollPastEol;

// Positions are column first, then line, both from 1. Columns count bytes: two two-byte characters
// inserted at column 2 leave the caret at 6.
struct CommandCase {
    const char* name;
    const char* text;
    TzvEditorOptions options;
    std::vector<Step> steps;
    const char* expected;
    TzvTextPos caret;
    // Comes last so that rows can leave it out; those needing another width end with it, as the 0
    // and 2 in the tab and block rows do.
    int tabWidth = 8;
};

void RunCases(const std::vector<CommandCase>& cases, bool withHighlighter = false)
{
    for (const CommandCase& c : cases) {
        // Declared before the editor, which may be given its address, so that it is destroyed
        // after the editor.
        TlbMySqlSyn syn;
        TzvCustomEdit edit;
        if (withHighlighter)
            edit.SetHighLighter(&syn);
        edit.SetText(c.text);
        edit.SetOptions(c.options);
        edit.SetTabWidth(c.tabWidth);
        edit.SetVisibleCounts(2, 40);
        Play(edit, c.steps);
        EXPECT_EQ(Shown(edit), c.expected) << c.name;
        EXPECT_EQ(ShowPos(edit.CaretPos()), ShowPos(c.caret)) << c.name;
    }
}

TEST(EditorCommands, CaretMoves)
{
    // The caret limits of these lines are columns 8, 3 and 6. Go(50, 9) therefore lands on {6, 3},
    // and moving down from column 8 gives 3, which stays 3 on the longer third line.
    const char* text = "abc def\nxy\n  ghi";
    // Bracket matching counts nesting: from column 2 of f(a(b)) it passes over the inner pair at 4
    // and 6 and lands on 7.
    RunCases({
        {"right", text, kNoPastEol, {C(ecRight)}, text, {2, 1}},
        {"left at line start wraps", text, kNoPastEol, {Go(1, 2), C(ecLeft)}, text, {8, 1}},
        {"left at line start stays with past-eol", text, zvDefaultOptions, {Go(1, 2), C(ecLeft)}, text, {1, 2}},
        {"right at line end wraps", text, kNoPastEol, {Go(3, 2), C(ecRight)}, text, {1, 3}},
        {"right past the end with past-eol", text, zvDefaultOptions, {Go(3, 2), C(ecRight)}, text, {4, 2}},
        {"word right", text, kNoPastEol, {C(ecWordRight)}, text, {5, 1}},
        {"word right to line end", text, kNoPastEol, {C(ecWordRight), C(ecWordRight)}, text, {8, 1}},
        {"word right from the end goes down", text, kNoPastEol, {Go(8, 1), C(ecWordRight)}, text, {1, 2}},
        {"word right on the last word's last letter", "ab cd", kNoPastEol, {Go(5, 1), C(ecWordRight)}, "ab cd", {6, 1}},
        {"word left", text, kNoPastEol, {Go(8, 1), C(ecWordLeft)}, text, {5, 1}},
        {"word left from line start goes up", text, kNoPastEol, {Go(1, 2), C(ecWordLeft)}, text, {8, 1}},
        {"line end and start", text, kNoPastEol, {C(ecLineEnd)}, text, {8, 1}},
        {"editor bottom", text, kNoPastEol, {C(ecEditorBottom)}, text, {6, 3}},
        {"editor top", text, kNoPastEol, {C(ecEditorBottom), C(ecEditorTop)}, text, {1, 1}},
        {"down shortens the column for good", text, kNoPastEol, {Go(8, 1), C(ecDown), C(ecDown)}, text, {3, 3}},
        {"down keeps the column past the end", text, zvDefaultOptions, {Go(8, 1), C(ecDown)}, text, {8, 2}},
        {"page down by the visible lines", text, kNoPastEol, {C(ecPageDown)}, text, {1, 3}},
        {"page up", text, kNoPastEol, {Go(2, 3), C(ecPageUp)}, text, {2, 1}},
        {"page bottom", text, kNoPastEol, {C(ecPageBottom)}, text, {1, 2}},
        {"goto clamps into the text", text, kNoPastEol, {Go(50, 9)}, text, {6, 3}},
        {"select all puts the caret at the end", text, kNoPastEol, {C(ecSelectAll)}, text, {6, 3}},
        {"down through a tab keeps the screen column", "abcdefghij\n\tx\nabcdefghij", kNoPastEol,
         {Go(5, 1), C(ecDown), C(ecDown)}, "abcdefghij\n\tx\nabcdefghij", {5, 3}},
        {"matching bracket forwards", "f(a(b))", kNoPastEol, {Go(2, 1), C(ecMatchBracket)}, "f(a(b))", {7, 1}},
        {"matching bracket backwards across lines", "(a\n(b)\n)", kNoPastEol, {Go(1, 3), C(ecMatchBracket)},
         "(a\n(b)\n)", {1, 1}},
        {"bracket without a partner", "((", kNoPastEol, {C(ecMatchBracket)}, "((", {1, 1}},
    });
}

TEST(EditorCommands, Typing)
{
    // Typing past the end fills the gap first: at column 5 of "ab", two blanks go in before the x.
    // The literals are split after \x8D because a following b would be read as another hex digit.
    RunCases({
        {"insert", "abc", zvDefaultOptions, {Go(2, 1), Type("x")}, "axbc", {3, 1}},
        {"past the end pads; typed blanks stay", "ab", zvDefaultOptions, {Go(5, 1), Type("x ")}, "ab  x ", {7, 1}},
        {"control characters type nothing", "ab", zvDefaultOptions, {Type(std::string("\x01\x7f", 2))}, "ab", {1, 1}},
        {"overwrite", "abc", zvDefaultOptions, {Go(2, 1), C(ecToggleMode), Type("X")}, "aXc", {3, 1}},
        {"overwrite at the end appends", "ab", zvDefaultOptions, {Go(3, 1), C(ecOverwriteMode), Type("c")}, "abc", {4, 1}},
        {"overwrite a multi-byte character whole", "a\xC4\x8D" "b", zvDefaultOptions,
         {Go(2, 1), C(ecOverwriteMode), Type("c")}, "acb", {3, 1}},
        {"input method string", "ab", zvDefaultOptions, {Go(2, 1), Ime("\xC4\x8D\xC4\x87")}, "a\xC4\x8D\xC4\x87" "b", {6, 1}},
        {"typed character replaces the selection", "abcdef", zvDefaultOptions, {Go(2, 1), Sel(5, 1), Type("X")},
         "aXef", {3, 1}},
    });
}

TEST(EditorCommands, Deletions)
{
    // Backspace at the first non-blank compares the indentation with the line above: 4 blanks
    // under 2 shrink to 2, but under 8 they go to 0. Delete past the end pads as typing does, so
    // "ab" at column 5 gets two blanks before "cd" is joined on.
    RunCases({
        {"backspace", "abc", zvDefaultOptions, {Go(3, 1), C(ecDeleteLastChar)}, "ac", {2, 1}},
        {"backspace removes a whole multi-byte character", "a\xC4\x8D" "b", zvDefaultOptions,
         {Go(4, 1), C(ecDeleteLastChar)}, "ab", {2, 1}},
        {"backspace past the end only moves", "ab", zvDefaultOptions, {Go(6, 1), C(ecDeleteLastChar)}, "ab", {5, 1}},
        {"backspace unindents fully below a deeper line", "        x\n    y", zvDefaultOptions,
         {Go(5, 2), C(ecDeleteLastChar)}, "        x\ny", {1, 2}},
        {"backspace unindents to the line above", "  x\n    y", zvDefaultOptions, {Go(5, 2), C(ecDeleteLastChar)},
         "  x\n  y", {3, 2}},
        {"backspace joins lines", "ab\ncd\nef", zvDefaultOptions, {Go(1, 3), C(ecDeleteLastChar)}, "ab\ncdef", {3, 2}},
        {"backspace at the very start", "ab", zvDefaultOptions, {C(ecDeleteLastChar)}, "ab", {1, 1}},
        {"delete", "abc", zvDefaultOptions, {Go(2, 1), C(ecDeleteChar)}, "ac", {2, 1}},
        {"delete at a line end joins", "ab\ncd", zvDefaultOptions, {Go(3, 1), C(ecDeleteChar)}, "abcd", {3, 1}},
        {"delete past the end pads the join", "ab\ncd", zvDefaultOptions, {Go(5, 1), C(ecDeleteChar)}, "ab  cd", {5, 1}},
        {"delete at the end of the text", "ab", zvDefaultOptions, {Go(3, 1), C(ecDeleteChar)}, "ab", {3, 1}},
        {"delete selection", "abcdef", zvDefaultOptions, {Go(2, 1), Sel(4, 1), C(ecDeleteChar)}, "adef", {2, 1}},
        {"delete word", "abc def", zvDefaultOptions, {C(ecDeleteWord)}, "def", {1, 1}},
        {"delete last word", "abc def", zvDefaultOptions, {Go(8, 1), C(ecDeleteLastWord)}, "abc ", {5, 1}},
        {"delete to line start", "abc def", zvDefaultOptions, {Go(5, 1), C(ecDeleteBOL)}, "def", {1, 1}},
        {"delete to line end", "abc def", zvDefaultOptions, {Go(4, 1), C(ecDeleteEOL)}, "abc", {4, 1}},
        {"delete line", "a\nb\nc", zvDefaultOptions, {Go(1, 2), C(ecDeleteLine)}, "a\nc", {1, 2}},
        {"delete the last line", "a\nb", zvDefaultOptions, {Go(1, 2), C(ecDeleteLine)}, "a", {1, 1}},
        {"delete the only line", "abc", zvDefaultOptions, {Go(2, 1), C(ecDeleteLine)}, "", {1, 1}},
        {"clear all", "a\nb", zvDefaultOptions, {Go(1, 2), C(ecClearAll)}, "", {1, 1}},
    });
}

TEST(EditorCommands, LineBreaks)
{
    const TzvEditorOptions plain = kNoPastEol & ~zveoAutoIndent;
    // At the end of an indented line the options decide how the new line is indented: without
    // past-eol four blanks are written so that the caret can stand at column 5, with it the line
    // stays empty and only the caret moves. A break at column 3 inside four blanks moves the line
    // down with its full indentation.
    RunCases({
        {"end of an indented line", "    abc", kNoPastEol, {Go(8, 1), C(ecLineBreak)}, "    abc\n    ", {5, 2}},
        {"end of a line without auto-indent", "    abc", plain, {Go(8, 1), C(ecLineBreak)}, "    abc\n", {1, 2}},
        {"end of a line with past-eol", "    abc", zvDefaultOptions, {Go(8, 1), C(ecLineBreak)}, "    abc\n", {5, 2}},
        {"inside the indentation", "    abc", zvDefaultOptions, {Go(3, 1), C(ecLineBreak)}, "\n    abc", {3, 2}},
        {"middle keeps the indentation", "  ab cd", zvDefaultOptions, {Go(5, 1), C(ecLineBreak)}, "  ab\n   cd", {3, 2}},
        {"at column 1", "ab", zvDefaultOptions, {C(ecLineBreak)}, "\nab", {1, 2}},
        {"on an empty line takes the indentation above", "  a\n\nz", zvDefaultOptions, {Go(1, 2), C(ecLineBreak)},
         "  a\n\n\nz", {3, 3}},
        {"insert line keeps the caret", "ab", zvDefaultOptions, {Go(2, 1), C(ecInsertLine)}, "a\nb", {2, 1}},
        {"over a selection", "abcd", zvDefaultOptions, {Go(2, 1), Sel(4, 1), C(ecLineBreak)}, "a\nd", {1, 2}},
    });
}

TEST(EditorCommands, TabsAndBlocks)
{
    // Stops lie at 1 plus a multiple of the width, so with width 8 a tab at column 3 adds six
    // blanks to reach 9. The smart tab also reaches 9, but because "name" starts there.
    // Unindenting removes at most the width: two blanks from a, the single one from b, none from
    // c.
    RunCases({
        {"tab to the next stop", "abcd", zvDefaultOptions & ~zveoSmartTabs, {Go(3, 1), C(ecTab)}, "ab      cd", {9, 1}},
        {"tab at a line end moves only", "ab", zvDefaultOptions & ~zveoSmartTabs, {Go(3, 1), C(ecTab)}, "ab", {9, 1}},
        {"smart tab aligns with the word above", "select  name\nxy", zvDefaultOptions, {Go(2, 2), C(ecTab)},
         "select  name\nx       y", {9, 2}},
        {"tab width 0 inserts one blank", "ab", zvDefaultOptions & ~zveoSmartTabs, {Go(2, 1), C(ecTab)}, "a b", {3, 1}, 0},
        {"block indent excludes a last line selected at column 1", "a\nb\nc\nd", zvDefaultOptions,
         {Go(1, 2), Sel(1, 4), C(ecBlockIndent)}, "a\n  b\n  c\nd", {1, 4}, 2},
        {"block unindent", "  a\n b\nc", zvDefaultOptions, {Sel(2, 3), C(ecBlockUnindent)}, "a\nb\nc", {2, 3}, 2},
        {"block indent without a selection", "a", zvDefaultOptions, {C(ecBlockIndent)}, "a", {1, 1}, 2},
        {"shift-tab does nothing", "a", zvDefaultOptions, {C(ecShiftTab)}, "a", {1, 1}},
    });
}

TEST(EditorCommands, ScrollingAndView)
{
    TzvCustomEdit edit;
    edit.SetText("1\n2\n3\n4\n5\n6");
    edit.SetVisibleCounts(2, 10);
    std::vector<TzvStatusChanges> reports;
    edit.OnStatusChange = [&](TzvCustomEdit&, TzvStatusChanges c) { reports.push_back(c); };
    edit.ExecuteEditorCommand(ecDown);
    edit.ExecuteEditorCommand(ecDown);
    ASSERT_EQ(reports.size(), 2u) << "one report per command";
    EXPECT_EQ(reports[1] & (zvscCaretLine | zvscFirstVisibleLine), zvscCaretLine | zvscFirstVisibleLine);
    EXPECT_EQ(edit.FirstVisibleLine(), 2);
    edit.ExecuteEditorCommand(ecScrollDown);
    EXPECT_EQ(edit.FirstVisibleLine(), 3);
    EXPECT_EQ(edit.CaretLine(), 3) << "the caret follows into the window";
    edit.ExecuteEditorCommand(ecScrollUp);
    edit.ExecuteEditorCommand(ecScrollUp);
    EXPECT_EQ(edit.CaretLine(), 2);
    edit.SetFirstVisibleLine(99);
    EXPECT_EQ(edit.FirstVisibleLine(), 6) << "the last line may be the only one shown";

    // Typing in the last visible column scrolls right by min(25, visible columns - 1).
    edit.SetText("");
    edit.SetVisibleCounts(5, 30);
    Play(edit, {Type(std::string(30, 'x'))});
    // min(25, 29) = 25, so the first column goes from 1 to 26.
    EXPECT_EQ(edit.FirstVisibleColumn(), 26);
    edit.SetText("");
    edit.SetVisibleCounts(5, 10);
    Play(edit, {Type(std::string(10, 'x'))});
    // min(25, 9) = 9, counted from column 1 again.
    EXPECT_EQ(edit.FirstVisibleColumn(), 10);
}

TEST(EditorCommands, HooksReadOnlyAndEvents)
{
    TzvCustomEdit edit;
    edit.SetText("abc");
    int done = 0, user = 0, normal = 0;
    edit.OnCommandDone = [&](TzvCustomEdit&) { ++done; };
    edit.OnProcessUserCommand = [&](TzvCustomEdit&, TzvEditorCommand&, char&, const void*) { ++user; };
    // Command and character come by reference, so the handler can cancel by writing ecNone or swap
    // the character before it is typed.
    edit.OnProcessCommand = [&](TzvCustomEdit&, TzvEditorCommand& c, char& ch, const void*) {
        ++normal;
        if (ch == 'q')
            c = ecNone;
        if (ch == 'u')
            ch = 'U';
    };
    Play(edit, {Type("q")});
    EXPECT_EQ(Shown(edit), "abc");
    EXPECT_EQ(done, 0) << "a cancelled command is not done";
    Play(edit, {Type("u")});
    EXPECT_EQ(Shown(edit), "Uabc");
    EXPECT_EQ(done, 1);
    edit.ExecuteEditorCommand(1500);
    EXPECT_EQ(user, 1);
    // Still 2, from q and u: command 1500 went to the user hook instead, and it does not count as
    // done either.
    EXPECT_EQ(normal, 2);
    EXPECT_EQ(done, 1);

    // Deleting a selection with Backspace or Delete returns before OnCommandDone.
    Play(edit, {Go(1, 1), Sel(3, 1), C(ecDeleteLastChar)});
    // Up from 1 by the two steps that set the selection; the Backspace adds nothing.
    EXPECT_EQ(done, 3);

    edit.SetReadOnly(true);
    Play(edit, {Go(1, 1), Type("zz"), C(ecDeleteChar), C(ecLineBreak), C(ecRight)});
    EXPECT_EQ(Shown(edit), "bc");
    // One step right of column 1, so the refused typing, delete and line break did not move the
    // caret.
    EXPECT_EQ(edit.CaretColumn(), 2) << "caret moves still work";
}

TEST(EditorCommands, SelectionModes)
{
    TzvCustomEdit edit;
    edit.SetText("abcde\nfg\nklmno");
    Play(edit, {C(ecColumnSelect), Go(2, 1), Sel(5, 3)});
    // Columns 2 to 4 of each row, as the end column 5 is excluded. Lines are joined with \r\n
    // although the text was set with \n.
    EXPECT_EQ(edit.SelectedText(), "bcd\r\ng  \r\nlmn") << "short rows are padded to the rectangle";
    // Only the mode changes here; the end points stay, and the same selection now covers whole
    // lines.
    Play(edit, {C(ecLineSelect)});
    EXPECT_EQ(edit.SelectedText(), "abcde\r\nfg\r\nklmno") << "no line end after the text's last line";
    Play(edit, {Go(1, 1), Sel(1, 2)});
    EXPECT_EQ(edit.SelectedText(), "abcde\r\nfg\r\n");
    Play(edit, {C(ecNormalSelect), Go(4, 1), Sel(3, 3)});
    EXPECT_EQ(edit.SelectedText(), "de\r\nfg\r\nkl");

    // Column mode: points in one column select nothing.
    Play(edit, {C(ecColumnSelect), Go(3, 1), Sel(3, 3)});
    EXPECT_FALSE(edit.HasSelection());

    // Column replacement deletes the rectangle and inserts at its left column on the block end's line.
    Play(edit, {Go(4, 1), Sel(2, 3), Type("X")});
    EXPECT_EQ(Shown(edit), "ade\nf\nkXno");
}

} // namespace
