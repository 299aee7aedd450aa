// Editing the syntax memo's text model: padding, line breaks, re-tokenising, overwrite Enter, bookmarks,
// read-only, whole UTF-8 characters, and the undo list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extlib/syntax_memo/syntax_memo_core.h"
#include "extlib/syntax_memo/undo_actions.h"

namespace {

// Exposes the protected clipboard accessors through using declarations and fixes the view at 10
// rows by 40 columns, since no window exists here to size it. The paging test's expected rows
// depend on that height.
class Memo : public TDCSyntaxMemoCore {
public:
    Memo() : TDCSyntaxMemoCore(SyntaxDataClass<TDCSQLSyntaxData>) { VisibleRows = 10, VisibleCols = 40; }
    // Copies the lines out, so a snapshot taken before an edit can be compared with the text after
    // it. Unlike Text(), which ends the last line with a break too, this shows exactly how many
    // lines exist.
    std::vector<std::string> All()
    {
        std::vector<std::string> v;
        for (int i = 0; i < Lines().Count(); ++i) v.push_back(Lines()[i]);
        return v;
    }
    // Sends one byte per key press, so it suits ASCII only. A character of several bytes has to go
    // to KeyPress in one piece, as the random edit test does.
    void Type(const std::string& s)
    {
        for (char c : s) KeyPress(std::string(1, c));
    }
    // Positions outside the text are valid input: cases below put the caret at column 6 of "abc"
    // and at row 3 of a one-line text. Moving it there adds no text; only an edit does.
    void Caret(int col, int row)
    {
        SetRow(row);
        SetCol(col);
    }
    using TDCSyntaxMemoCore::SetClipboardText;
    using TDCSyntaxMemoCore::ClipboardText;
};

using Lines = std::vector<std::string>;

TEST(MemoModel, TypingPadsTheLineAndReTokenisingDropsTrailingBlanks)
{
    Memo m;
    m.SetText("\r\n");
    m.Caret(10, 0);
    // The line is empty and the caret stands at column 10, so ten blanks are filled in before the
    // "x" and the caret ends at 10 + 1 = 11.
    m.KeyPress("x");
    EXPECT_EQ(m.All(), Lines{std::string(10, ' ') + "x"});
    EXPECT_EQ(m.Col(), 11);
    // Two blanks move the caret from 11 to 13, but as trailing blanks they are dropped from the
    // line, which stays 11 characters long.
    m.Type("  ");
    EXPECT_EQ(m.All(), Lines{std::string(10, ' ') + "x"});
    EXPECT_EQ(m.Col(), 13);  // the caret may stand beyond the line's end
}

TEST(MemoModel, AddSplitsLineBreaksInsertKeepsThem)
{
    Memo m;
    EXPECT_EQ(m.Lines().Add("a\r\nb"), 0);
    EXPECT_EQ(m.All(), (Lines{"a", "b"}));
    // Insert stores the string as a single line with the break inside it, so the count goes from 2
    // to 3, not to 4.
    m.Lines().Insert(0, "c\r\nd");
    EXPECT_EQ(m.All(), (Lines{"c\r\nd", "a", "b"}));
    // An empty string still adds one line.
    m.Lines().Add("");
    EXPECT_EQ(m.Lines().Count(), 4);
    // A break at the end closes the line "e" and opens no further one: the count goes from 4 to 5.
    m.Lines().Add("e\n");
    EXPECT_EQ(m.Lines().Count(), 5);
    // With five lines the valid indexes are 0 to 4, so 5 is the first that Get must refuse. Insert
    // is tried at 7, clearly past the end.
    EXPECT_THROW(m.Lines().Get(5), Exception);
    EXPECT_THROW(m.Lines().Insert(7, "x"), Exception);
}

// Each case starts from a text and a caret, performs one action and checks the whole text and the
// caret. In the smart tab case the word "a" above starts at column 8 (six letters and two blanks),
// so the caret jumps from 1 to 8; typing "b" then pads "x" with seven blanks and ends at 9. Delete
// at column 4 of "ab" first pads two blanks, then pulls "cd" up.
TEST(MemoModel, EditingOperations)
{
    struct Case {
        const char* name;
        const char* text;
        int col, row;
        // Takes the memo by reference and may press several keys or switch to overwrite mode
        // first; only the state after the last of them is checked.
        std::function<void(Memo&)> act;
        // All lines expected afterwards. An empty list means no line at all: SetText("") leaves
        // none, and Shift+Tab from column 10 only moves the caret.
        Lines lines;
        // The caret may end where there is no text, as after Enter on an indented line: the new
        // line stays empty while the caret stands at column 2, under the indent.
        int endCol, endRow;
    } cases[] = {
        {"Enter splits the line", "abcdef", 3, 0, [](Memo& m) { m.KeyDown(VK_RETURN, 0); }, {"abc", "def"}, 0, 1},
        {"Enter keeps the indent", "  abc", 5, 0, [](Memo& m) { m.KeyDown(VK_RETURN, 0); }, {"  abc", ""}, 2, 1},
        {"overwrite Enter moves on", "a\r\n  b", 1, 0,
         [](Memo& m) { m.SetInsertMode(false); m.KeyDown(VK_RETURN, 0); }, {"a", "  b"}, 1, 1},
        {"overwrite Enter on the last line breaks", "ab", 1, 0,
         [](Memo& m) { m.SetInsertMode(false); m.KeyDown(VK_RETURN, 0); }, {"a", "b"}, 0, 1},
        {"overwrite replaces", "abc", 1, 0, [](Memo& m) { m.SetInsertMode(false); m.Type("XY"); }, {"aXY"}, 3, 0},
        {"Backspace joins lines", "ab\r\ncd", 0, 1, [](Memo& m) { m.KeyDown(VK_BACK, 0); }, {"abcd"}, 2, 0},
        {"Backspace removes a character", "abc", 2, 0, [](Memo& m) { m.KeyDown(VK_BACK, 0); }, {"ac"}, 1, 0},
        {"Backspace beyond the end only moves", "abc", 6, 0, [](Memo& m) { m.KeyDown(VK_BACK, 0); }, {"abc"}, 5, 0},
        {"Backspace on a blank line unindents", "    a\r\n\r\nx", 6, 1,
         [](Memo& m) { m.KeyDown(VK_BACK, 0); }, {"    a", "", "x"}, 4, 1},
        {"Delete at the end joins padded", "ab\r\ncd", 4, 0, [](Memo& m) { m.KeyDown(VK_DELETE, 0); }, {"ab  cd"}, 4, 0},
        {"Delete removes the selection", "abcdef", 1, 0,
         [](Memo& m) { m.KeyDown(VK_RIGHT, ssShift); m.KeyDown(VK_RIGHT, ssShift); m.KeyDown(VK_DELETE, 0); },
         {"adef"}, 1, 0},
        {"typing replaces the selection", "abcdef\r\nxyz", 4, 0,
         [](Memo& m) { m.KeyDown(VK_DOWN, ssShift); m.Type("Q"); }, {"abcdQ"}, 5, 0},
        {"smart tab lines up with the word above", "select  a,\r\nx", 1, 1,
         [](Memo& m) { m.KeyDown(VK_TAB, 0); m.Type("b"); }, {"select  a,", "x       b"}, 9, 1},
        {"Shift+Tab goes back a tab stop", "", 10, 0, [](Memo& m) { m.KeyDown(VK_TAB, ssShift); }, {}, 0, 0},
        {"Ctrl+Right skips word and blanks", "ab  cd", 0, 0, [](Memo& m) { m.KeyDown(VK_RIGHT, ssCtrl); }, {"ab  cd"}, 4, 0},
        {"Ctrl+Left at the start goes up", "ab\r\ncd", 0, 1, [](Memo& m) { m.KeyDown(VK_LEFT, ssCtrl); }, {"ab", "cd"}, 2, 0},
        {"End goes to the line's end", "abc", 0, 0, [](Memo& m) { m.KeyDown(VK_END, 0); }, {"abc"}, 3, 0},
        {"Down below the text with option 1", "a\r\nb", 0, 1, [](Memo& m) { m.KeyDown(VK_DOWN, 0); }, {"a", "b"}, 0, 2},
        {"Shift+Down stays on the last line's end", "a\r\nbc", 0, 1,
         [](Memo& m) { m.KeyDown(VK_DOWN, ssShift); }, {"a", "bc"}, 2, 1},
        {"typing below the text adds lines", "a", 0, 2, [](Memo& m) { m.Type("z"); }, {"a", "", "z"}, 1, 2},
    };
    for (auto& c : cases) {
        // A fresh memo for each case, because overwrite mode, selection and undo list would
        // otherwise carry over into the next one.
        Memo m;
        m.SetText(c.text);
        m.Caret(c.col, c.row);
        c.act(m);
        EXPECT_EQ(m.All(), c.lines) << c.name;
        EXPECT_EQ(m.Col(), c.endCol) << c.name;
        EXPECT_EQ(m.Row(), c.endRow) << c.name;
    }
}

// A page is one row less than the view, 10 - 1 = 9, so one row stays visible as context. Page Down
// from row 2 gives caret 2 + 9 = 11 and top row 0 + 9 = 9. Ctrl+Page Down leaves the view alone
// and goes to its last row, 0 + 9 = 9. Page Up from row 5 stops at 0 instead of going negative.
TEST(MemoModel, PageKeysMoveViewAndCaret)
{
    std::string text;
    // The break after the last line adds no empty line, so the rows are 0 to 29 and Ctrl+End shows
    // 29 with top row 29 - 9 = 20.
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        int row;
        std::uint16_t key;
        TShiftState shift;
        // The view is checked as well as the caret, since Ctrl+Down scrolls it by one row and
        // takes the caret along only because row 0 would leave the view.
        int endRow, endTop;
    } cases[] = {
        {"Page Down", 2, VK_NEXT, 0, 11, 9},
        {"Ctrl+Page Down", 2, VK_NEXT, ssCtrl, 9, 0},
        {"Page Up at the top", 5, VK_PRIOR, 0, 0, 0},
        {"Page Up from below", 25, VK_PRIOR, 0, 16, 7},
        {"Ctrl+Home", 25, VK_HOME, ssCtrl, 0, 0},
        {"Ctrl+End", 3, VK_END, ssCtrl, 29, 20},
        {"Ctrl+Down scrolls the view", 0, VK_DOWN, ssCtrl, 1, 1},
    };
    for (const Case& c : cases) {
        Memo m;
        m.SetText(text);
        // Setting the row already scrolls it into view: row 25 makes the top row 25 - 9 = 16, from
        // which Page Up reaches 16 - 9 = 7.
        m.SetRow(c.row);
        m.KeyDown(c.key, c.shift);
        EXPECT_EQ(m.Row(), c.endRow) << c.name;
        EXPECT_EQ(m.TopRow(), c.endTop) << c.name;
    }
}

// Delete and Backspace normally join with a neighbouring line. Here there is none on that side, so
// text and caret must come out as they went in.
TEST(MemoModel, EditingOperationsOnTheLastLines)
{
    struct Case {
        const char* name;
        const char* text;
        int col, row;
        std::function<void(Memo&)> act;
        Lines lines;
        int endCol, endRow;
    } cases[] = {
        {"Delete at the end of the last line does nothing", "ab", 2, 0,
         [](Memo& m) { m.KeyDown(VK_DELETE, 0); }, {"ab"}, 2, 0},
        {"Backspace at the very start does nothing", "ab", 0, 0, [](Memo& m) { m.KeyDown(VK_BACK, 0); }, {"ab"}, 0, 0},
    };
    for (auto& c : cases) {
        Memo m;
        m.SetText(c.text);
        m.Caret(c.col, c.row);
        c.act(m);
        EXPECT_EQ(m.All(), c.lines) << c.name;
        EXPECT_EQ(m.Col(), c.endCol) << c.name;
        EXPECT_EQ(m.Row(), c.endRow) << c.name;
    }
}

TEST(MemoModel, RangesAndClipboard)
{
    Memo m;
    m.SetText("abc\r\ndef\r\nghi");
    // The range runs from column 1 of row 0 up to, but not including, column 2 of row 2, with rows
    // joined by CR LF.
    EXPECT_EQ(m.GetRangeText({1, 0, 2, 2}, false), "bc\r\ndef\r\ngh");
    // Both columns lie past the end of "abc", so there are no characters to return; with the flag
    // set the result is just the line break.
    EXPECT_EQ(m.GetRangeText({5, 0, 6, 0}, true), "\r\n");
    // The selection covers "bc", the break and "d". Cutting it joins what is left of both rows,
    // "a" and "ef".
    m.SetSelection({1, 0}, {1, 1});
    m.KeyDown('X', ssCtrl);
    EXPECT_EQ(m.All(), (Lines{"aef", "ghi"}));
    EXPECT_EQ(m.ClipboardText(), "bc\r\nd");
    m.Caret(0, 1);
    // The pasted break splits row 1: "bc" becomes a line of its own and "d" lands in front of
    // "ghi". The caret ends behind the pasted text, at column 1 of row 2.
    m.KeyDown('V', ssCtrl);
    EXPECT_EQ(m.All(), (Lines{"aef", "bc", "dghi"}));
    EXPECT_EQ(m.Col(), 1);
    EXPECT_EQ(m.Row(), 2);
}

// A line's tokens depend on the state the line above ends in, so an edit in row 0 can change rows
// that were not touched.
TEST(MemoModel, ClosingABlockCommentReTokenisesTheLinesAfterIt)
{
    Memo m;
    m.SetText("/* a\r\nb\r\nc */ select\r\nselect");
    EXPECT_EQ(m.Lines().Line(1).Tokens[0].Kind, tkComment);
    m.Caret(4, 0);
    // The two characters arrive as separate key presses. After "*" alone the comment is still
    // open; the "/" closes it and frees the rows below.
    m.Type("*/");
    EXPECT_EQ(m.Lines().Line(1).Tokens[0].Kind, tkIdentifier);
    // State 0 means that no block comment is open at the line's end.
    EXPECT_EQ(m.Lines().Line(1).EndState, 0u);
    EXPECT_EQ(m.Lines().Line(2).Tokens[0].Kind, tkIdentifier);
    // This row lay outside the comment before the edit too, since row 2 closed it then, and it
    // must stay a keyword.
    EXPECT_EQ(m.Lines().Line(3).Tokens[0].Kind, tkKeyword);
}

TEST(MemoModel, BookmarksFollowTheirText)
{
    Memo m;
    m.SetText("a\r\nb\r\nc\r\nd");
    m.Caret(0, 2);
    // Ctrl+Shift with a digit sets that bookmark on the caret's row; Ctrl with the digit alone
    // jumps to it.
    m.KeyDown(VK_0 + 3, ssCtrl | ssShift);
    ASSERT_TRUE(m.Bookmark(3).Set);
    // Enter at the end of row 0 puts an empty row 1 in, which pushes the bookmark from row 2 to 3.
    // Backspace at the start of that row joins it back and the bookmark returns to 2.
    m.Caret(1, 0);
    m.KeyDown(VK_RETURN, 0);  // a line inserted above
    EXPECT_EQ(m.Bookmark(3).Row, 3);
    m.Caret(0, 1);
    m.KeyDown(VK_BACK, 0);    // and deleted again
    EXPECT_EQ(m.Bookmark(3).Row, 2);
    m.Caret(0, 0);
    m.KeyDown(VK_0 + 3, ssCtrl);
    EXPECT_EQ(m.Row(), 2);
    // The jump left the caret on the bookmark's own row, where the same keys that set it now clear
    // it.
    m.KeyDown(VK_0 + 3, ssCtrl | ssShift);
    EXPECT_FALSE(m.Bookmark(3).Set);
}

TEST(MemoModel, ReadOnlyBlocksEveryChange)
{
    // The ways into the text that have to honour ReadOnly. Undo and redo are among them because
    // they change the text as well.
    const std::pair<const char*, std::function<void(Memo&)>> ops[] = {
        {"typing", [](Memo& m) { m.Type("x"); }},
        {"Enter", [](Memo& m) { m.KeyDown(VK_RETURN, 0); }},
        {"smart tab", [](Memo& m) { m.KeyDown(VK_TAB, 0); }},
        {"Backspace", [](Memo& m) { m.KeyDown(VK_BACK, 0); }},
        {"Delete", [](Memo& m) { m.KeyDown(VK_DELETE, 0); }},
        {"Delete of a selection", [](Memo& m) { m.SetSelection({0, 0}, {2, 0}); m.KeyDown(VK_DELETE, 0); }},
        {"cut", [](Memo& m) { m.SetSelection({0, 0}, {2, 0}); m.KeyDown('X', ssCtrl); }},
        {"Shift+Delete", [](Memo& m) { m.SetSelection({0, 0}, {2, 0}); m.KeyDown(VK_DELETE, ssShift); }},
        {"paste", [](Memo& m) { m.SetClipboardText("zz"); m.KeyDown('V', ssCtrl); }},
        {"undo", [](Memo& m) { m.KeyDown('Z', ssCtrl); }},
        {"redo", [](Memo& m) { m.KeyDown('Z', ssCtrl | ssShift); }},
    };
    for (auto& [name, op] : ops) {
        Memo m;
        m.SetText("ab\r\n  cd");
        m.Caret(1, 1);
        m.Type("q");           // something to undo
        m.KeyDown('Z', ssCtrl);  // and to redo
        // Column 1 of "ab" has a character on both sides, so both Backspace and Delete would have
        // something to remove if they were let through.
        m.Caret(1, 0);
        const Lines before = m.All();
        // Switched on only after the preparation, as it would block the typing and the undo above
        // too.
        m.ReadOnly = true;
        op(m);
        EXPECT_EQ(m.All(), before) << name;
    }
}

// Columns count bytes, not characters: in the first text "a" is at 0, the two-byte character at 1
// and 2, and "b" at 3. Moves and deletions must step over both bytes, hence from 3 to 1 and back.
TEST(MemoModel, Utf8CharactersStayWhole)
{
    const std::string e = "\xC3\xA9";  // é
    Memo m;
    m.SetText("a" + e + "b");
    m.Caret(3, 0);
    m.KeyDown(VK_LEFT, 0);
    EXPECT_EQ(m.Col(), 1);
    m.KeyDown(VK_RIGHT, 0);
    EXPECT_EQ(m.Col(), 3);
    m.KeyDown(VK_BACK, 0);
    EXPECT_EQ(m.All(), Lines{"ab"});
    // The undo has to put back both bytes that the one Backspace removed.
    m.KeyDown('Z', ssCtrl);
    EXPECT_EQ(m.All(), Lines{"a" + e + "b"});
    m.Caret(1, 0);
    m.KeyDown(VK_DELETE, 0);
    EXPECT_EQ(m.All(), Lines{"ab"});
    m.SetText("a" + e + "b");
    m.Caret(2, 0);  // inside the character: the edit goes before it
    m.Type("x");
    EXPECT_EQ(m.All(), Lines{"ax" + e + "b"});
    m.SetText(e + e + "\r\nabcdef");
    // Up keeps the byte column, 3, which falls inside the second character of the row above (bytes
    // 2 and 3), so the caret steps back to that character's start at 2.
    m.Caret(3, 1);
    m.KeyDown(VK_UP, 0);
    EXPECT_EQ(m.Col(), 2);
    // Cells count characters: four bytes make two cells, and cell 1 starts at byte 2. Past the
    // line's end a cell is one column, so cell 3 is 4 + 1 = 5.
    EXPECT_EQ(m.CellOf(0, 4), 2);
    EXPECT_EQ(m.ColOfCell(0, 1), 2);
    EXPECT_EQ(m.ColOfCell(0, 3), 5);
}

// ---------------------------------------------------------------------------------------------------------
TEST(MemoUndo, TypingIsUndoneAsOneGroupAndTheCaretMoveAfterIt)
{
    Memo m;
    m.SetText("abc\r\ndef");
    m.Type("x");
    m.KeyDown(VK_DOWN, 0);
    m.KeyDown(VK_END, 0);
    m.Type("123");
    EXPECT_EQ(m.All(), (Lines{"xabc", "def123"}));
    // One undo takes back all of "123", as typing without a break in between forms a group, and
    // returns the caret to where that typing began.
    m.KeyDown('Z', ssCtrl);
    EXPECT_EQ(m.All(), (Lines{"xabc", "def"}));
    EXPECT_EQ(m.Col(), 3);
    EXPECT_EQ(m.Row(), 1);
    m.KeyDown('Z', ssCtrl);  // the two caret moves
    EXPECT_EQ(m.Col(), 1);
    EXPECT_EQ(m.Row(), 0);
    // Redo goes action by action, unlike undo: the three steps are Down, End and the "1", so "23"
    // is still missing.
    m.KeyDown('Z', ssCtrl | ssShift);
    m.KeyDown('Z', ssCtrl | ssShift);
    m.KeyDown('Z', ssCtrl | ssShift);
    EXPECT_EQ(m.All(), (Lines{"xabc", "def1"}));
}

TEST(MemoUndo, NewActionsCutOffRedo)
{
    Memo m;
    m.SetText("a");
    m.KeyDown(VK_END, 0);
    m.Type("b");
    m.KeyDown('Z', ssCtrl);
    // Typing after an undo drops the undone "b" from the list, which leaves the redo below with
    // nothing to do.
    m.Type("c");
    m.KeyDown('Z', ssCtrl | ssShift);
    EXPECT_EQ(m.All(), Lines{"ac"});
}

TEST(MemoUndo, TypingBelowTheTextIsUndoneWithTheAddedLines)
{
    Memo m;
    m.SetText("a");
    m.Caret(0, 3);
    // The caret is on row 3 of a one-line text, so rows 1 to 3 are created first. One undo removes
    // the "z" together with the added rows, except for one empty line that stays.
    m.Type("z");
    EXPECT_EQ(m.All(), (Lines{"a", "", "", "z"}));
    m.KeyDown('Z', ssCtrl);
    EXPECT_EQ(m.All(), (Lines{"a", ""}));
}

TEST(MemoUndo, ModifiedFollowsTheModificationCounter)
{
    Memo m;
    m.SetText("a");
    m.KeyDown(VK_END, 0);
    m.Type("b");
    EXPECT_TRUE(m.Modified());
    // Marks the current point in the undo list as unmodified. Enter leaves that point and one undo
    // returns to it; the next undo goes past it to the other side, which counts as modified again.
    m.SetModified(false);
    m.KeyDown(VK_RETURN, 0);
    EXPECT_TRUE(m.Modified());
    m.KeyDown('Z', ssCtrl);
    EXPECT_FALSE(m.Modified());
    m.KeyDown('Z', ssCtrl);
    EXPECT_TRUE(m.Modified());
}

// Covers edits that remove and insert text in one go, where the undo must restore what was
// replaced as well as drop what was added. In the overwrite case "XY" replaces "bc", so "bc" has
// to come back.
TEST(MemoUndo, EditsComeBackWhereTheyWere)
{
    struct Case {
        const char* name;
        const char* text;
        std::function<void(Memo&)> act;
        Lines after;
    } cases[] = {
        {"paste over a selection", "one two three",
         [](Memo& m) { m.SetClipboardText("X\r\nY"); m.SetSelection({4, 0}, {7, 0}); m.KeyDown('V', ssCtrl); },
         {"one X", "Y three"}},
        {"typing over a selection", "one two",
         [](Memo& m) { m.SetSelection({0, 0}, {4, 0}); m.Caret(4, 0); m.Type("ab"); }, {"abtwo"}},
        {"Enter over a selection", "one two",
         [](Memo& m) { m.SetSelection({3, 0}, {4, 0}); m.Caret(4, 0); m.KeyDown(VK_RETURN, 0); }, {"one", "two"}},
        {"overwritten characters", "abcd",
         [](Memo& m) { m.Caret(1, 0); m.SetInsertMode(false); m.Type("XY"); }, {"aXYd"}},
        {"cut", "ab\r\ncd", [](Memo& m) { m.SetSelection({1, 0}, {1, 1}); m.KeyDown('X', ssCtrl); }, {"ad"}},
        {"Delete joining lines", "ab\r\ncd", [](Memo& m) { m.Caret(2, 0); m.KeyDown(VK_DELETE, 0); }, {"abcd"}},
        {"Backspace joining lines", "ab\r\ncd", [](Memo& m) { m.Caret(0, 1); m.KeyDown(VK_BACK, 0); }, {"abcd"}},
        {"Enter", "abcd", [](Memo& m) { m.Caret(2, 0); m.KeyDown(VK_RETURN, 0); }, {"ab", "cd"}},
    };
    for (auto& c : cases) {
        Memo m;
        m.SetText(c.text);
        const Lines before = m.All();
        c.act(m);
        EXPECT_EQ(m.All(), c.after) << c.name;
        // Undo works by groups and redo by single actions, which is why eight redos follow four
        // undos. Surplus presses at either end of the list must change nothing.
        for (int i = 0; i < 4; ++i) m.KeyDown('Z', ssCtrl);
        EXPECT_EQ(m.All(), before) << c.name;
        for (int i = 0; i < 8; ++i) m.KeyDown('Z', ssCtrl | ssShift);
        EXPECT_EQ(m.All(), c.after) << c.name << " (redone)";
    }
}

}  // namespace

namespace {

// Every line's tokens cover its text exactly.
bool TokensCoverLines(Memo& m)
{
    for (int i = 0; i < m.Lines().Count(); ++i) {
        // Readers of the tokens, such as the Render helper of the syntax data test, find a token's
        // start by adding up the lengths before it, so a wrong sum would shift text and colours
        // apart. An empty line must sum to 0.
        std::size_t total = 0;
        for (const TDCToken& t : m.Lines().Line(i).Tokens) total += t.Length;
        if (total != m.Lines().Line(i).Text.size()) return false;
    }
    return true;
}

TEST(MemoUndo, AnyEditSequenceUndoesToTheStartAndRedoesToTheEnd)
{
    // Holds a comment across two lines and a quoted two-byte character, so random edits open and
    // close comments and hit character borders.
    const std::string start = "select a,\r\n  b from t /* x\r\n y */ where c = '\xC3\xA9'";
    // The seed alone fixes the whole sequence, so a failure message naming seed and step is enough
    // to repeat it.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        Memo m;
        m.SetText(start);
        m.SetClipboardText("p\xC3\xA9\r\nq");
        if (seed % 3 == 0) m.Options |= moPersistentBlocks;
        unsigned state = seed;
        auto next = [&](unsigned n) {
            // A linear congruential generator with unsigned wrap-around. The upper bits are used
            // because the low ones repeat after short cycles. Seed 1 gives 1103527590, shifted
            // 16838, and modulo 20 that is 18: a key, not a typed character.
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        // The draw below uses 13, the length of this list, so both must change together. Undo is
        // not in it, so no step ever cuts off part of the list.
        const std::uint16_t keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_BACK, VK_DELETE,
                                      VK_RETURN, VK_TAB, 'V', 'X', VK_INSERT};
        for (int step = 0; step < 100; ++step) {
            const unsigned what = next(20);
            // Six of twenty values, about 30 percent of the steps, type something; the others
            // press a key.
            if (what < 6) {
                const char* typed[] = {"x", " ", "\xC3\xA9", "*", "/", "'"};
                m.KeyPress(typed[next(6)]);
            } else {
                const std::uint16_t key = keys[next(13)];
                TShiftState shift = next(3) == 0 ? ssShift : 0;
                // Cut and paste need Ctrl, so the drawn Shift is replaced for these two.
                if (key == 'V' || key == 'X') shift = ssCtrl;
                m.KeyDown(key, shift);
                m.KeyUp(key, 0);
            }
            ASSERT_TRUE(TokensCoverLines(m)) << "seed " << seed << " step " << step;
        }
        const std::string end = m.Text();
        for (int i = 0; i < 200; ++i) m.KeyDown('Z', ssCtrl);
        // Typing below the text leaves the caret's row behind as an empty line, as the undo of added lines
        // keeps the row the caret stood on; nothing else may differ.
        std::string undone = m.Text();
        while (undone.size() > 4 && undone.compare(undone.size() - 4, 4, "\r\n\r\n") == 0) undone.resize(undone.size() - 2);
        // The loop above strips empty lines at the end only. The start text ends in a quote, so
        // nothing of its own can be lost; the one break left is the one Text() puts after the last
        // line.
        EXPECT_EQ(undone, start + "\r\n") << "seed " << seed;
        for (int i = 0; i < 200; ++i) m.KeyDown('Z', ssCtrl | ssShift);
        EXPECT_EQ(m.Text(), end) << "seed " << seed;
    }
}

}  // namespace
