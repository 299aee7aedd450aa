/*
 * Checks how the editor splits text into lines, limits the caret and the selection, keeps
 * bookmarks on their lines and stores one highlighter range per line. The tests act by direct
 * calls or by scripted steps that Play turns into editor calls, then compare text through Shown
 * and positions through ShowPos. The range tests hold what the editor stored, read by Kept,
 * against FullScan, which works out the same ranges afresh with a second highlighter. Positions
 * are {column, line} counted from 1, with columns in bytes, while list indexes and LineRange count
 * from 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "editor/editor_clipboard.h"
#include "editor/mysql_highlighter.h"
#include "editor_script.h"

using namespace editor_test;

namespace {

TEST(EditList, KeepsOneLineAndSplitsText)
{
    // A list holds at least one line except between BeginLoad and EndLoad: there Clear really
    // gives 0 lines, and EndLoad puts the empty line back if nothing was loaded.
    TzvEditList list;
    list.Clear();
    EXPECT_EQ(list.Count(), 1) << "clearing leaves one empty line";
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1) << "deleting the only line empties it";
    list.BeginLoad();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.EndLoad();
    EXPECT_EQ(list.Count(), 1);

    // CR LF is one line end, a lone CR or LF is one too, and a final line end opens no further
    // line. So "a\n" is one line, but "a\n\r" is two: LF CR is no pair, and the CR ends a second,
    // empty line.
    struct Row {
        const char* text;
        std::vector<std::string> lines;
    } rows[] = {
        {"a\r\nb", {"a", "b"}},   {"a\rb\nc", {"a", "b", "c"}}, {"a\n", {"a"}},
        {"a\n\r", {"a", ""}},     {"\n\n", {"", ""}},            {"", {""}},
    };
    for (const Row& r : rows) {
        list.SetTextStr(r.text);
        std::vector<std::string> got;
        for (int i = 0; i < list.Count(); ++i)
            got.push_back(list.Get(i));
        EXPECT_EQ(got, r.lines) << r.text;
    }
    // The lines are joined with CR LF whatever line end came in, and nothing follows the last one.
    // Valid indexes are 0 and 1 here, so 2 must throw.
    list.SetTextStr("x\ny");
    EXPECT_EQ(list.Text(), "x\r\ny");
    EXPECT_THROW(list.Strings(2), EStringListError);

    // Two edits inside one BeginUpdate and EndUpdate pair count as one change, so both counters
    // end at 1 and not at 2.
    int changing = 0, changed = 0;
    list.OnChanging = [&] { ++changing; };
    list.OnChange = [&] { ++changed; };
    list.BeginUpdate();
    list.Add("z");
    list.Put(0, "w");
    list.EndUpdate();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1) << "the events run once around an outer update";
}

// A file is read in pieces and split as it comes in: lines and line ends across the pieces' borders
// come out as from the whole text at once.
TEST(EditList, LoadsAFileLikeTheSameText)
{
    std::string text;
    // The three kinds of line end take turns by i % 3. The text has to pass 256 KiB, or the
    // borders below would lie outside it and insert would throw.
    for (int i = 0; text.size() < 300 * 1024; ++i)
        text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\n" : "\r"));
    // With 262143 the CR is the last byte of the first 256 KiB and the LF the first byte after it,
    // so a reader that forgot the CR would count an extra empty line. With 262144 the whole pair
    // starts the second piece.
    for (const std::size_t border : {std::size_t{256 * 1024 - 1}, std::size_t{256 * 1024}}) {
        std::string file = text;
        file.insert(border, "\r\n");  // a CR LF on or just before the first piece's end
        file += std::string(600 * 1024, 'x') + "\r\ntail\r";  // one line over several pieces
        const std::string path = testing::TempDir() + "edit_list_load.sql";
        // Binary mode keeps the CR and LF bytes as they are on every platform. The stream is a
        // temporary, so the file is flushed and closed when this statement ends, before
        // LoadFromFile opens it.
        std::ofstream(path, std::ios::binary) << file;
        TzvEditList loaded, set;
        loaded.LoadFromFile(path);
        set.SetTextStr(file);
        // The counts must agree before the loop, which indexes both lists up to the count of one
        // of them.
        ASSERT_EQ(loaded.Count(), set.Count()) << border;
        for (int i = 0; i < set.Count(); ++i)
            ASSERT_EQ(loaded.Strings(i), set.Strings(i)) << border << " line " << i;
        std::remove(path.c_str());
    }
}

TEST(EditorModel, CaretLimits)
{
    TzvCustomEdit edit;
    EXPECT_EQ(edit.LineCount(), 1);
    EXPECT_EQ(edit.Text(), "");
    EXPECT_EQ(ShowPos(edit.CaretPos()), "(1,1)");

    edit.SetText("0123456789\nab");
    // The first line has 10 characters, so without past-eol the last column is 11, right behind
    // the final character, and 50 falls back to it.
    edit.SetOptions(zvDefaultOptions & ~zveoScrollPastEol);
    edit.SetCaretColumn(50);
    EXPECT_EQ(edit.CaretColumn(), 11);
    edit.SetOptions(zvDefaultOptions);
    edit.SetCaretColumn(50);
    EXPECT_EQ(edit.CaretColumn(), 50);
    // Past-eol has a limit of its own: a column beyond the text goes no further than 1025.
    edit.SetCaretColumn(5000);
    EXPECT_EQ(edit.CaretColumn(), 1025);
    edit.SetOptions(zvDefaultOptions & ~zveoScrollPastEol);
    EXPECT_EQ(edit.CaretColumn(), 11) << "dropping past-eol pulls the caret back";

    // A line longer than MaxColumn stays reachable to its end.
    edit.SetText(std::string(3000, 'x'));
    // Past-eol is still off here, so the line's length sets the limit: 3000 + 1, well above the
    // 1025 seen before.
    edit.SetCaretColumn(3001);
    EXPECT_EQ(edit.CaretColumn(), 3001);

    // The caret never stands inside a multi-byte character.
    edit.SetText("a\xC4\x8D" "b");
    // The bytes are a at column 1, one character at columns 2 and 3, and b at 4; column 3 would
    // split that character, so the caret steps back to 2. The literal is written in two parts
    // because b is a hex digit and would otherwise join the escape before it.
    edit.SetCaretColumn(3);
    EXPECT_EQ(edit.CaretColumn(), 2);

    // The caret already stands at column 2, so the first call below moves nothing and only the
    // second one counts.
    int moves = 0;
    edit.OnSelectionChange = [&](TzvCustomEdit&) { ++moves; };
    edit.SetCaretColumn(2);
    EXPECT_EQ(moves, 0) << "no event when the caret stays";
    edit.SetCaretColumn(1);
    EXPECT_EQ(moves, 1);
}

TEST(EditorModel, SelectionPoints)
{
    TzvCustomEdit edit;
    edit.SetText("abc\nhello\nxy");
    edit.SetSelectionAnchor({30, 2});
    EXPECT_EQ(ShowPos(edit.BlockBegin()), "(6,2)") << "normal mode limits to the line end, even past-eol";
    // A column block may reach past short lines, so the same point keeps its column 30 instead of
    // being cut to 6, the end of "hello".
    edit.SetSelectionMode(smColumn);
    edit.SetSelectionAnchor({30, 2});
    EXPECT_EQ(ShowPos(edit.BlockBegin()), "(30,2)");
    edit.SetSelectionMode(smNormal);

    std::vector<TzvStatusChanges> reports;
    edit.OnStatusChange = [&](TzvCustomEdit&, TzvStatusChanges c) { reports.push_back(c); };
    edit.SetSelectionAnchor({2, 1});
    edit.SetSelectionEnd({3, 2});
    EXPECT_EQ(edit.SelectedText(), "bc\r\nhe");
    // Reports from the two calls above are dropped, so that the mode change is counted alone.
    reports.clear();
    edit.SetSelectionMode(smLine);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], zvscSelection);

    struct Row {
        TSelectionMode mode;
        TzvTextPos pos;
        bool inside;
    } rows[] = {
        {smNormal, {1, 1}, false}, {smNormal, {2, 1}, true}, {smNormal, {9, 1}, true}, {smNormal, {2, 2}, true},
        {smNormal, {3, 2}, false}, {smNormal, {1, 3}, false}, {smColumn, {2, 2}, true}, {smColumn, {3, 1}, false},
        {smLine, {9, 2}, true},    {smLine, {1, 3}, false},
    };
    // The mode alone changes from row to row; the two points set above stay, and each mode reads
    // them in its own way.
    for (const Row& r : rows) {
        edit.SetSelectionMode(r.mode);
        EXPECT_EQ(edit.IsInSelection(r.pos), r.inside) << r.mode << " " << ShowPos(r.pos);
    }

    edit.SetOptions(zvDefaultOptions | zveoNoSelection);
    edit.SetSelectionAnchor({1, 1});
    edit.SetSelectionEnd({3, 3});
    EXPECT_FALSE(edit.HasSelection());
}

TEST(EditorModel, ReplacementInEveryModeMovesMarks)
{
    TzvCustomEdit edit;
    edit.SetText("l1\nl2\nl3\nl4\nl5\nl6");
    edit.PlaceBookmark(1, 1, 3);
    edit.PlaceBookmark(2, 1, 6);
    edit.SetSelectionAnchor({2, 2});
    edit.SetSelectionEnd({2, 4});
    edit.ReplaceSelection(smNormal, "X");
    EXPECT_EQ(Shown(edit), "l1\nlX4\nl5\nl6");
    EXPECT_EQ(edit.Bookmark(1)->Line(), 2) << "a mark inside the selection joins its first line";
    EXPECT_EQ(edit.Bookmark(2)->Line(), 4) << "a mark below moves up by the lines removed";

    // Line breaks in every insertion mode: CR LF, lone CR and lone LF.
    for (TSelectionMode mode : {smNormal, smColumn, smLine}) {
        edit.SetText("ab");
        edit.SetCaretColumn(2);
        edit.ReplaceSelection(mode, "x\ny");
        EXPECT_EQ(edit.LineCount(), 2) << mode;
    }
    edit.SetText("ab\ncd");
    edit.SetCaretColumn(2);
    // Each piece goes in at column 2 of its own row. The third has no row to go to, so a line is
    // added and padded with one blank. The width reported is 1, the length of the last piece "6",
    // not the 3 of the longest.
    int width = 0;
    edit.ReplaceSelection(smColumn, "12\r345\r6", &width);
    EXPECT_EQ(Shown(edit), "a12b\nc345d\n 6");
    EXPECT_EQ(width, 1);
    // Text in line mode goes in above the caret line, and its closing CR LF is what keeps "new" a
    // line of its own.
    edit.SetText("ab\ncd");
    edit.SetCaretLine(2);
    edit.ReplaceSelection(smLine, "new\r\n");
    EXPECT_EQ(Shown(edit), "ab\nnew\ncd");
}

TEST(EditorModel, WordSelection)
{
    TlbMySqlSyn syn;
    TzvCustomEdit edit;
    edit.SetHighLighter(&syn);
    edit.SetText("select col_1, x\nz");
    // Column 7 is the blank right behind "select" and still selects that word, with the caret at
    // its end. Column 16, the line end behind x, selects nothing, and column 40 is brought back to
    // 16.
    struct Row {
        TzvTextPos at;
        const char* selected;
        TzvTextPos caret;
    } rows[] = {
        {{1, 1}, "select", {7, 1}},  {{9, 1}, "col_1", {13, 1}}, {{7, 1}, "select", {7, 1}},
        {{16, 1}, "", {16, 1}},      {{40, 1}, "", {16, 1}},
    };
    for (const Row& r : rows) {
        edit.SelectWordAt(r.at);
        EXPECT_EQ(edit.SelectedText(), r.selected) << ShowPos(r.at);
        EXPECT_EQ(ShowPos(edit.CaretPos()), ShowPos(r.caret)) << ShowPos(r.at);
    }
}

TEST(Bookmarks, PlaceGoRemove)
{
    TzvCustomEdit edit;
    edit.SetText("a\nb\nc\nd");
    // The arguments are number, column and line. Bookmark 2 goes to the line that 4 holds, which
    // removes 4.
    edit.PlaceBookmark(4, 1, 2);
    edit.PlaceBookmark(2, 1, 2);
    EXPECT_EQ(edit.Bookmark(4), nullptr) << "one bookmark per line";
    ASSERT_NE(edit.Bookmark(2), nullptr);
    EXPECT_EQ(edit.Marks().Count(), 1);
    EXPECT_EQ(edit.Bookmark(2)->ImageIndex(), 2);
    EXPECT_TRUE(edit.Bookmark(2)->InternalImage());
    edit.PlaceBookmark(10, 1, 1);
    edit.PlaceBookmark(3, 1, 9);
    EXPECT_EQ(edit.Marks().Count(), 1);

    edit.GoToBookmark(2);
    EXPECT_EQ(edit.CaretLine(), 2);

    edit.PlaceBookmark(5, 1, 4);
    edit.Lines().Delete(3);  // the line goes without the commands' mark moves
    edit.SetCaretLine(1);
    edit.GoToBookmark(5);
    EXPECT_EQ(edit.CaretLine(), 1) << "a bookmark past the end goes nowhere";

    std::unique_ptr<TMark> taken;
    // The handler gets the owning pointer by reference. Moving the mark out leaves the editor
    // nothing to add, and taken keeps the mark alive for the owner check at the end.
    edit.OnPlaceBookmark = [&](TzvCustomEdit&, std::unique_ptr<TMark>& mark) { taken = std::move(mark); };
    edit.PlaceBookmark(7, 1, 1);
    EXPECT_EQ(edit.Bookmark(7), nullptr);
    EXPECT_NE(taken, nullptr);
    edit.OnPlaceBookmark = nullptr;

    // ecSetMarker toggles on the same line and moves from another.
    edit.SetCaretLine(3);
    edit.ExecuteEditorCommand(ecSetMarker0 + 3);
    edit.ExecuteEditorCommand(ecSetMarker0 + 3);
    EXPECT_EQ(edit.Bookmark(3), nullptr);
    edit.ExecuteEditorCommand(ecSetMarker0 + 3);
    edit.SetCaretLine(1);
    edit.ExecuteEditorCommand(ecSetMarker0 + 3);
    ASSERT_NE(edit.Bookmark(3), nullptr);
    EXPECT_EQ(edit.Bookmark(3)->Line(), 1);
    edit.SetCaretLine(3);
    edit.ExecuteEditorCommand(ecGotoMarker0 + 3);
    EXPECT_EQ(edit.CaretLine(), 1);
    edit.SetBookmarkKeysEnabled(false);
    edit.SetCaretLine(3);
    edit.ExecuteEditorCommand(ecGotoMarker0 + 3);
    EXPECT_EQ(edit.CaretLine(), 3);

    std::array<TMark*, 16> marks;
    edit.Marks().MarksOnLine(1, marks);
    EXPECT_EQ(marks[0], edit.Bookmark(3));
    EXPECT_EQ(marks[1], nullptr);
    TMark* mark = edit.Bookmark(3);
    edit.RemoveBookmark(3);
    EXPECT_EQ(edit.Bookmark(3), nullptr);
    EXPECT_EQ(taken->Owner(), nullptr) << "a mark outside the list has no owner";
    (void)mark;
}

TEST(Bookmarks, MarksFollowTheText)
{
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> before;  // bookmark n on line before[n]
        std::vector<int> after;
    } rows[] = {
        {"backspace joins line 3 to 2", {Go(1, 3), C(ecDeleteLastChar)}, {3, 4}, {2, 3}},
        {"delete at the end of line 2", {Go(3, 2), C(ecDeleteChar)}, {2, 4}, {2, 3}},
        {"delete line", {Go(1, 2), C(ecDeleteLine)}, {1, 3}, {1, 2}},
        {"line break", {Go(2, 2), C(ecLineBreak)}, {1, 3}, {1, 4}},
        {"paste of two lines", {Go(1, 2), Ime("x")}, {1, 3}, {1, 3}},
    };
    for (const Row& r : rows) {
        TzvCustomEdit edit;
        edit.SetText("l1\nl2\nl3\nl4");
        for (std::size_t n = 0; n < r.before.size(); ++n)
            edit.PlaceBookmark(static_cast<int>(n), 1, r.before[n]);
        Play(edit, r.steps);
        for (std::size_t n = 0; n < r.after.size(); ++n) {
            ASSERT_NE(edit.Bookmark(static_cast<int>(n)), nullptr) << r.name;
            EXPECT_EQ(edit.Bookmark(static_cast<int>(n))->Line(), r.after[n]) << r.name << ", bookmark " << n;
        }
    }

    TzvCustomEdit edit;
    edit.SetText("only");
    edit.PlaceBookmark(0, 1, 1);
    edit.ExecuteEditorCommand(ecDeleteLine);
    EXPECT_EQ(edit.Bookmark(0)->Line(), 1);
}

// The ranges the editor keeps per line must always equal those of a full scan of the text.
std::vector<TzvRange> FullScan(TlbMySqlSyn& syn, const TzvCustomEdit& edit)
{
    std::vector<TzvRange> ranges;
    // The highlighter carries its state from one scan to the next, so it must be reset first. A
    // range is stored before its line is scanned: ranges[i] is the state in which line i starts,
    // left by the lines above it.
    syn.ClearRange();
    for (int i = 0; i < edit.LineCount(); ++i) {
        ranges.push_back(syn.CurrentRange());
        syn.BeginLine(edit.Lines().CStr(i), i);
        syn.ScanToLineEnd();
    }
    return ranges;
}

std::vector<TzvRange> Kept(TzvCustomEdit& edit)
{
    // LineRange may bring stale lines up to date as it reads, so a call to Kept is no mere look:
    // afterwards the whole text is current.
    std::vector<TzvRange> ranges;
    for (int i = 0; i < edit.LineCount(); ++i)
        ranges.push_back(edit.LineRange(i));
    return ranges;
}

TEST(HighlighterRanges, AnEditorDropsADestroyedHighlighter)
{
    TzvCustomEdit edit;
    {
        // The inner block ends the highlighter's life while the editor still refers to it.
        TlbMySqlSyn syn;
        edit.SetHighLighter(&syn);
        EXPECT_EQ(edit.HighLighter(), &syn);
    }
    EXPECT_EQ(edit.HighLighter(), nullptr);
    Play(edit, {Type("select")});  // no scan through a dangling highlighter
    EXPECT_EQ(edit.Text(), "select");
}

TEST(HighlighterRanges, FollowEveryEdit)
{
    // FullScan gets a highlighter of its own, so that it never disturbs the state of the one the
    // editor scans with.
    TlbMySqlSyn syn, reference;
    TzvCustomEdit edit;
    edit.SetHighLighter(&syn);

    // Editing the second-last line refreshes the last line's range too.
    edit.SetText("a\nb\nc");
    Play(edit, {Go(2, 2), Type("*/")});
    EXPECT_EQ(edit.LineRange(2), kMySqlRangeAfterCommentEnd);
    EXPECT_EQ(Kept(edit), FullScan(reference, edit));

    // A comment end typed near the top of a long text, then removed again.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "select " + std::to_string(i) + " from t;\n";
    edit.SetText(text);
    Play(edit, {Go(1, 3), Type("*/")});
    EXPECT_EQ(Kept(edit), FullScan(reference, edit));
    Play(edit, {C(ecDeleteLastChar), C(ecDeleteLastChar)});
    EXPECT_EQ(Kept(edit), FullScan(reference, edit));

    // A fixed seed repeats the same steps in every run. Plain remainders are used because the
    // output of mt19937 is laid down by the standard, while that of the library's distributions is
    // not.
    std::mt19937 random(7);
    const std::vector<Step> edits = {Type("*/"), Type("x"), C(ecLineBreak), C(ecDeleteLastChar), C(ecDeleteChar),
                                     C(ecDeleteLine), Type("/* a */"), C(ecUndo), C(ecRedo)};
    edit.SetText("a\n*/\nb\nc\nd\ne */\nf\ng");
    for (int i = 0; i < 300; ++i) {
        // The text always has at least one line, so the remainder is defined. Columns 1 to 4 may
        // lie past the end of a short line.
        const int line = 1 + static_cast<int>(random() % static_cast<unsigned>(edit.LineCount()));
        const int column = 1 + static_cast<int>(random() % 4);
        Play(edit, {Go(column, line), edits[random() % edits.size()]});
        // Checking after every third step lets stale ranges from several edits pile up, since Kept
        // would refresh them each time.
        if (i % 3 == 0) {
            ASSERT_EQ(Kept(edit), FullScan(reference, edit)) << "after step " << i << ":\n" << Shown(edit);
        }
    }
}

// Runs of lines longer than one rescan and than one block of the line array, that go and come back at once
// by undo and redo: after each, the text, the caret, the selection, the bookmarks and every line's range are
// those of the step, and a line read far below the run has the range of a full scan.
TEST(HighlighterRanges, RunsOfLinesThatComeBackOrGoAgain)
{
    std::string text;
    std::string run;
    for (int i = 1; i <= 9000; ++i) {
        const std::string line = i == 2500 ? "/* a comment that opens in the run"
                                 : i == 7000 ? "and closes below it */ select 1;"
                                             : "select " + std::to_string(i) + " from t;";
        text += (i > 1 ? "\n" : "") + line;
        if (i >= 300 && i < 5300)
            run += line + "\n";
    }
    TzvMemoryClipboard clipboard;
    SetEditorClipboard(&clipboard);
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"5,000 lines deleted", {Go(1, 300), Sel(1, 5300), C(ecDeleteChar)}},
        {"5,000 lines deleted from the middle of a line", {Go(3, 300), Sel(3, 5300), C(ecDeleteChar)}},
        {"5,000 whole lines deleted in line mode", {C(ecLineSelect), Go(1, 300), Sel(1, 5299), C(ecDeleteChar)}},
        {"5,000 lines moved down", {Go(1, 300), Sel(1, 5300), Drop(1, 8000, false)}},
        {"5,000 lines moved up", {Go(1, 3000), Sel(1, 8000), Drop(1, 100, false)}},
        {"5,000 lines pasted", {Go(1, 300), Sel(1, 5300), C(ecCopy), Go(4, 8500), C(ecPaste)}},
        {"5,000 lines replaced by 5,000 others", {Go(1, 300), Sel(1, 5300), Replace(run.substr(run.size() / 3) + run.substr(0, run.size() / 3))}},
    };
    for (const Case& c : cases) {
        TlbMySqlSyn syn, reference;
        TzvCustomEdit edit;
        edit.SetHighLighter(&syn);
        edit.SetVisibleCounts(40, 80);
        edit.SetText(text);
        // All ranges are read once, so that the steps start from a text that is fully up to date.
        Kept(edit);
        edit.PlaceBookmark(1, 1, 200);   // above every run
        edit.PlaceBookmark(2, 1, 4000);  // in the runs
        edit.PlaceBookmark(3, 1, 8900);  // below them
        // The marks above and below the runs (the one inside follows where its lines went).
        const auto marks = [&] {
            return std::to_string(edit.Bookmark(1)->Line()) + " " + std::to_string(edit.Bookmark(3)->Line());
        };
        const auto state = [&] {
            return ShowPos(edit.CaretPos()) + " " + ShowPos(edit.SelectionFirst()) + "-" + ShowPos(edit.SelectionLast()) +
                   " marks " + marks();
        };
        Play(edit, c.steps);
        const std::string after = Shown(edit);
        const std::string afterState = state();
        // One line far down is read before Kept goes through all of them, because a full pass from
        // the top would hide a wrong answer to a single read.
        const int below = edit.LineCount() - 10;
        ASSERT_EQ(edit.LineRange(below), FullScan(reference, edit)[static_cast<std::size_t>(below)]) << c.name;
        EXPECT_EQ(Kept(edit), FullScan(reference, edit)) << c.name;
        // The second round works on records that the first round's redo made, not on those of the
        // original edits.
        for (int round = 0; round < 2; ++round) {
            while (edit.CanUndo())
                edit.Undo();
            EXPECT_EQ(Shown(edit), text) << c.name << ", after undo, round " << round;
            EXPECT_EQ(edit.LineRange(8990), FullScan(reference, edit)[8990]) << c.name << ", after undo, round " << round;
            EXPECT_EQ(Kept(edit), FullScan(reference, edit)) << c.name << ", after undo, round " << round;
            EXPECT_EQ(marks(), "200 8900") << c.name << ", after undo, round " << round;
            while (edit.CanRedo())
                edit.Redo();
            EXPECT_EQ(Shown(edit), after) << c.name << ", after redo, round " << round;
            EXPECT_EQ(edit.LineRange(below), FullScan(reference, edit)[static_cast<std::size_t>(below)])
                << c.name << ", after redo, round " << round;
            EXPECT_EQ(Kept(edit), FullScan(reference, edit)) << c.name << ", after redo, round " << round;
            EXPECT_EQ(state(), afterState) << c.name << ", after redo, round " << round;
        }
    }
    // The clipboard is local to this test, so the editor must let go of the pointer before it
    // ends.
    SetEditorClipboard(nullptr);
}

// A text far longer than one edit rescans (the lines below are brought up to date when read), edited and
// read at single lines in between: every range read, and at the end every range, is that of a full scan.
TEST(HighlighterRanges, LongTextsReadBetweenEdits)
{
    struct Action {
        std::vector<Step> steps;
        int read = 0;  // then the range of this line is read (0: none)
    };
    // Typing at (3,1) leaves the caret at column 5, so two backspaces from there take out exactly
    // the two characters typed.
    const std::vector<Step> removeAtTop = {Go(5, 1), C(ecDeleteLastChar), C(ecDeleteLastChar)};
    struct Case {
        const char* name;
        std::vector<Action> actions;
    } cases[] = {
        {"a comment end typed far below lines left out of date",
         {{{Go(3, 1), Type("*/")}}, {{Go(1, 800), Type("*/")}}, {removeAtTop, 1000}}},
        {"a line broken far below lines left out of date",
         {{{Go(3, 1), Type("*/")}}, {{Go(3, 800), C(ecLineBreak)}, 1000}}},
        {"a line broken above a comment end far below",
         {{{Go(3, 1), Type("*/")}}, {{Go(1, 800), Type("*/")}}, {{Go(3, 300), C(ecLineBreak)}}, {removeAtTop, 1000}}},
        {"a line deleted above a comment end far below",
         {{{Go(3, 1), Type("*/")}}, {{Go(1, 800), Type("*/")}}, {{Go(3, 300), C(ecDeleteLine)}}, {removeAtTop, 1000}}},
        {"a comment end typed above another, read between",
         {{{Go(1, 300), Type("*/")}, 700}, {{Go(3, 1), Type("*/")}, 1000}}},
        {"a comment end typed and removed, read far below between", {{{Go(3, 1), Type("*/")}, 1100}, {removeAtTop, 1100}}},
    };
    for (const Case& c : cases) {
        TlbMySqlSyn syn, reference;
        TzvCustomEdit edit;
        edit.SetHighLighter(&syn);
        std::string text;
        for (int i = 0; i < 1200; ++i)
            text += "select " + std::to_string(i) + " * 2 from t;\n";
        edit.SetText(text);
        Kept(edit);
        // Lines are read just where an action asks for it, since any further read could refresh
        // the ranges that the case wants left stale.
        for (const Action& action : c.actions) {
            Play(edit, action.steps);
            if (action.read > 0) {
                EXPECT_EQ(edit.LineRange(action.read - 1),
                          FullScan(reference, edit)[static_cast<std::size_t>(action.read - 1)])
                    << c.name << ", line " << action.read;
            }
        }
        EXPECT_EQ(Kept(edit), FullScan(reference, edit)) << c.name;
    }
}

} // namespace
