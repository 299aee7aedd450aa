/*
 * Drives a TExRxDBGrid over in-memory datasets and checks its pop-up menu, its multi-record
 * selection and its export to a text file. Most tests build a MenuGrid, trigger menu items by
 * index or call the grid directly, then look at properties, dialog texts, painted pixels or file
 * contents. The selection test compares two independent views, the bookmarks the grid holds and
 * the rows it paints, after each change to the data. The export tests parse the written file back
 * into values, so quoting is judged by what survives the round trip. The scripted dialog object is
 * shared between tests, which is why the fixture clears its history.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "grids/ex_rx_db_grid.h"
#include "platform/db/db_errors.h"
#include "platform/db/fields.h"
#include "platform/os/program_folder.h"
#include "platform/ui/dialogs.h"
#include "tests/grids/generated_dataset.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// Members are destroyed in reverse order, so the grid goes before the source and the dataset it is
// attached to. Keep the dataset declared first and the grid last.
struct MenuGrid {
    explicit MenuGrid(std::vector<std::vector<std::string>> rows = {{"1", "a"}, {"2", "b"}, {"3", "c"}},
                      int columns = 2)
    {
        for (int c = 0; c < columns; ++c)
            data.columns.push_back({"C" + std::to_string(c), ftString, 200});
        // Columns and seed rows have to be in place before Open, and a test that wants other data
        // passes it to the constructor.
        data.seed = std::move(rows);
        source.SetDataSet(&data);
        data.Open();
        grid.resize(500, 200);
        grid.show();
        grid.SetDataSource(&source);
        Dialogs().SetScripted(true);
        // The history outlives a single test; without clearing it, a check for an empty history or
        // for the last text could see another test's message.
        Dialogs().History.clear();
    }
    std::vector<bool> visibility()
    {
        std::vector<bool> v;
        // QAction::isVisible reports the action's own flag, so the menu doesn't need to be open to
        // be checked.
        for (int i = 0; i < 33; ++i)
            v.push_back(grid.MenuItem(i)->isVisible());
        return v;
    }
    FakeDataSet data;
    TDataSource source;
    TExRxDBGrid grid;
};

TExMenuOptions AllBut(std::initializer_list<TExMenuOption> dropped)
{
    TExMenuOptions o;
    // Option values run from 0 to 22; a new option needs this bound raised, or the cases below
    // would silently run without it.
    for (unsigned i = 0; i < 23; ++i)
        o.Include(static_cast<TExMenuOption>(i));
    for (TExMenuOption e : dropped)
        o.Exclude(e);
    return o;
}

TEST(ExGridMenu, ItemsInOrderAndVisibilityFollowsTheOptions)
{
    MenuGrid g;
    ASSERT_EQ(g.grid.GridMenu()->actions().size(), 33);
    EXPECT_EQ(g.grid.MenuItem(0)->text().toStdString(), "Auto Size");
    EXPECT_EQ(g.grid.MenuItem(20)->text().toStdString(), "Export Grid");
    EXPECT_EQ(g.grid.MenuItem(32)->text().toStdString(), "Search Mode");
    EXPECT_TRUE(g.grid.MenuItem(30)->isSeparator());
    EXPECT_EQ(g.grid.ExMenuOptions().Bits(), kAllExMenuOptions);

    // Each case replaces the whole option set, so nothing carries over on the shared grid. Several
    // pairs show when a neighbouring item goes too: dropping exQueryByForm hides only 25, while
    // dropping exSortByForm as well hides 25, 26 and 27.
    struct Case {
        TExMenuOptions options;
        std::vector<int> hidden;
    } cases[] = {
        {AllBut({}), {}},
        {AllBut({exPrintGrid, exPrintDataSet}), {17, 18, 19}},
        {AllBut({exMemoInplaceEditors}), {28, 29, 30}},
        {AllBut({exQueryByForm}), {25}},
        {AllBut({exQueryByForm, exSortByForm}), {25, 26, 27}},
        {AllBut({exAutoSize}), {0}},
        {AllBut({exAutoSize, exAutoWidth}), {0, 1, 2}},
        {AllBut({exDisplayBoolean, exDisplayImages, exDisplayMemo}), {3, 4, 5}},
        {AllBut({exDisplayBoolean, exDisplayImages, exDisplayMemo, exDisplayDateTime}), {3, 4, 5, 6, 7}},
        {AllBut({exExportGrid}), {20, 21}},
        {AllBut({exSelectAll, exUnSelectAll}), {22, 23, 24}},
        {AllBut({exAllowRowSizing, exCellHints, exMultiLineTitles, exUseRowColors}), {12, 13, 14, 15, 16}},
        {AllBut({exShowTextEllipsis, exShowTitleEllipsis, exFullSizeMemo}), {8, 9, 10, 11}},
        {AllBut({exCustomize, exSearchMode}), {31, 32}},
        {TExMenuOptions(), {}},
    };
    for (const Case& c : cases) {
        g.grid.SetExMenuOptions(c.options);
        std::vector<bool> expected(33, true);
        // With no options at all the whole menu is hidden, separators included, so the case leaves
        // its hidden list empty and the expectation is inverted here.
        if (c.options.Empty())
            expected.assign(33, false);
        for (int i : c.hidden)
            expected[static_cast<std::size_t>(i)] = false;
        EXPECT_EQ(g.visibility(), expected) << std::hex << c.options.Bits();
    }
}

TEST(ExGridMenu, CheckMarksFollowPropertiesAndTogglesFlipThem)
{
    MenuGrid g;
    g.grid.SetGridAutoWidth(true);  // changed by code since the last pop-up
    g.grid.MenuPopup();
    EXPECT_TRUE(g.grid.MenuItem(1)->isChecked());
    EXPECT_FALSE(g.grid.MenuItem(0)->isChecked());
    EXPECT_TRUE(g.grid.MenuItem(3)->isChecked());
    EXPECT_TRUE(g.grid.MenuItem(28)->isChecked());
    EXPECT_FALSE(g.grid.MenuItem(29)->isChecked());

    // There is no second MenuPopup from here on, so the check marks must be brought up to date by
    // the trigger itself.
    g.grid.MenuItem(3)->trigger();
    EXPECT_FALSE(g.grid.DisplayBoolean());
    EXPECT_FALSE(g.grid.MenuItem(3)->isChecked());
    g.grid.MenuItem(15)->trigger();
    EXPECT_TRUE(g.grid.UseRowColors());
    g.grid.MenuItem(32)->trigger();
    EXPECT_TRUE(g.grid.SearchMode());

    // Items 28 and 29 act as a radio pair: choosing one clears the other, and choosing the current
    // one again must not switch it off.
    g.grid.MenuItem(29)->trigger();
    EXPECT_EQ(g.grid.MemoInplaceEditor, RichEdit);
    EXPECT_TRUE(g.grid.MenuItem(29)->isChecked());
    EXPECT_FALSE(g.grid.MenuItem(28)->isChecked());
    g.grid.MenuItem(29)->trigger();  // already chosen: stays
    EXPECT_EQ(g.grid.MemoInplaceEditor, RichEdit);
    EXPECT_TRUE(g.grid.MenuItem(29)->isChecked());
}

TEST(ExGridMenu, SelectAllAndUnSelectAll)
{
    MenuGrid g;
    // Selecting all changes the grid's options by adding dgMultiSelect; row sizing is turned on
    // first to show that this change doesn't lose it.
    g.grid.SetRowSizingAllowed(true);
    g.grid.MenuItem(22)->trigger();
    EXPECT_EQ(g.grid.SelectedRows().Count(), 3);
    EXPECT_TRUE(g.grid.Options().Contains(dgMultiSelect));
    EXPECT_TRUE(g.data.Eof());
    EXPECT_TRUE(g.grid.GridOptions().Contains(goRowSizing));
    g.grid.MenuItem(23)->trigger();
    EXPECT_EQ(g.grid.SelectedRows().Count(), 0);
    EXPECT_TRUE(g.data.Bof());
    EXPECT_TRUE(g.grid.GridOptions().Contains(goRowSizing));
}

// The first column's values of the records that show selected, in record order, read from the grid as
// it paints them: a row is drawn in the highlight colour.
std::vector<std::string> PaintedSelection(MenuGrid& g)
{
    // The image has the viewport's size, so the coordinates from CellRect can be used directly as
    // pixel positions.
    QImage shot(g.grid.viewport()->size(), QImage::Format_RGB32);
    QPainter p(&shot);
    g.grid.PaintTo(p, shot.rect());
    p.end();
    std::vector<std::string> out;
    const int saved = g.grid.DataLink().ActiveRecord();
    // Row 0 holds the titles, hence the minus one. Only records in the grid's current view are
    // seen, so callers move to the first record beforehand.
    const int rows = std::min(g.grid.RowCount() - 1, g.grid.DataLink().RecordCount());
    for (int row = 1; row <= rows; ++row) {
        const TRect r = g.grid.CellRect(2, row);  // the second column: never the caret's cell
        // The sample lies one pixel inside the lower left corner, away from the text. Both sides
        // carry full alpha, since an RGB32 pixel reads back as opaque, so the values compare
        // directly.
        if (shot.pixel(r.Left + 1, r.Bottom - 1) != ColorToQColor(g.grid.HighlightColor()).rgb())
            continue;
        // Grid row 1 is record 0 of the link's buffer. Moving the active record lets the field
        // read that row without scrolling the dataset; the old index is put back at the end.
        g.grid.DataLink().SetActiveRecord(row - 1);
        out.push_back(g.data.Fields()[0]->AsString());
    }
    g.grid.DataLink().SetActiveRecord(saved);
    return out;
}

// The first column's values of the records the selection holds (what a deletion would take).
std::vector<std::string> HeldSelection(MenuGrid& g)
{
    std::vector<std::string> out;
    // Reading the held records moves the dataset itself, so its position is saved and restored.
    const TBookmark saved = g.data.GetBookmark();
    for (const TBookmark& b : g.grid.SelectedRows().Bookmarks()) {
        g.data.GotoBookmark(b);
        out.push_back(g.data.Fields()[0]->AsString());
    }
    g.data.GotoBookmark(saved);
    // The order of the bookmarks is not part of the check. Sorting as text matches record order
    // only while the values have one digit.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ExGridMenu, SelectAllHoldsEveryRecordThroughLaterChanges)
{
    MenuGrid g({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}});
    g.grid.MenuItem(22)->trigger();
    using V = std::vector<std::string>;
    // Rows count from 1 below the titles. Each step ends with First, so with the view back at the
    // top, row 4 is the record "4" when the next click comes.
    auto ctrlClick = [&](int row) {
        const TRect r = g.grid.CellRect(1, row);
        g.grid.MouseDown(mbLeft, ssCtrl | ssLeft, r.Left + 5, r.Top + 5);
        g.grid.MouseUp(mbLeft, ssCtrl, r.Left + 5, r.Top + 5);
    };
    // The steps build on each other and must keep their order. Clicking row 2 twice takes the
    // count from 5 to 4 and back to 5; the added "6" stays unselected; deleting the selected "1"
    // leaves 2, 3 and 5.
    struct Step {
        const char* what;
        std::function<void()> act;
        int count;
        V held;
    } steps[] = {
        {"select all", [] {}, 5, {"1", "2", "3", "4", "5"}},
        {"ctrl+click the second row", [&] { ctrlClick(2); }, 4, {"1", "3", "4", "5"}},
        {"ctrl+click it again", [&] { ctrlClick(2); }, 5, {"1", "2", "3", "4", "5"}},
        {"ctrl+click the fourth row", [&] { ctrlClick(4); }, 4, {"1", "2", "3", "5"}},
        {"a record added", [&] {
             g.data.Append();
             g.data.Fields()[0]->SetAsString("6");
             g.data.Post();
         }, 4, {"1", "2", "3", "5"}},
        {"an insert cancelled", [&] {
             g.data.First();
             g.data.Insert();
             g.data.Cancel();
         }, 4, {"1", "2", "3", "5"}},
        {"a selected record deleted", [&] {
             g.data.First();
             g.data.Delete();
         }, 3, {"2", "3", "5"}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(g.grid.SelectedRows().Count(), step.count) << step.what;
        EXPECT_EQ(HeldSelection(g), step.held) << step.what;
        g.data.First();
        EXPECT_EQ(PaintedSelection(g), step.held) << step.what;
    }
    // Ctrl+Delete deletes the selected records only
    Dialogs().Answer(mrYes);
    std::uint16_t key = VK_DELETE;
    g.grid.KeyDown(key, ssCtrl);
    EXPECT_EQ(Dialogs().LastText(), "Delete all selected records?");
    // Records 2 to 6 were stored and 2, 3 and 5 were selected, so 4 and 6 remain.
    EXPECT_EQ(g.data.StoredCount(), 2);
    g.data.First();
    EXPECT_EQ(g.data.Fields()[0]->AsString(), "4");
    EXPECT_TRUE(g.grid.SelectedRows().Empty());
}

TEST(ExGridMenu, SeparatorsDrawAsLines)
{
    MenuGrid g;
    QMenu* menu = g.grid.GridMenu();
    menu->popup(QPoint(0, 0));
    // Pending show and layout events run before the menu is grabbed and its geometry read.
    QApplication::processEvents();
    const QImage shot = menu->grab().toImage();
    menu->hide();
    ASSERT_TRUE(shot.save("grid_menu.png"));
    int separators = 0;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            continue;
        ++separators;
        EXPECT_TRUE(a->text().isEmpty());
        // every inked row of a separator runs across most of the menu: a line, no caption (the menu's own
        // frame at either side left out)
        const QRect r = menu->actionGeometry(a).adjusted(3, 0, -3, 0);
        // The top row of the separator is taken as background, so a style that draws its line
        // there would break this comparison.
        const QRgb back = shot.pixel(r.left() + 1, r.top());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            int inked = 0;
            for (int x = r.left(); x <= r.right(); ++x)
                inked += shot.pixel(x, y) != back;
            // In a separator 200 pixels wide, a row with 40 inked pixels fails as a caption would,
            // while one with 180 passes as a line.
            EXPECT_TRUE(inked == 0 || inked > r.width() / 2) << "separator at y " << r.top() << ": " << inked;
        }
    }
    EXPECT_EQ(separators, 9);
}

// Splits a file written by the export back into rows of values (Quote encloses values).
std::vector<std::vector<std::string>> ReadBack(const std::string& file, char delimiter, char quote)
{
    // Binary mode keeps CR LF as written on platforms that would translate it.
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string s = all.str();
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string value;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one: "say ""hi""" reads back as say "hi".
            // The index skips the second character so that it isn't taken as the closing quote.
            if (c == quote && i + 1 < s.size() && s[i + 1] == quote) {
                value += quote;
                ++i;
            } else if (c == quote) {
                quoted = false;
            } else {
                value += c;
            }
        } else if (c == quote && value.empty()) {
            // A quote opens a quoted value only at its start; later in an unquoted value, as in
            // it's, it is kept as an ordinary character.
            quoted = true;
        } else if (c == delimiter) {
            row.push_back(value);
            value.clear();
        } else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            row.push_back(value);
            value.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            value += c;
        }
    }
    return rows;
}

TEST(ExGridExport, AwkwardValuesReadBackIntoTheSameColumns)
{
    // The values cover empty fields at the start, middle and end of a row, each of the three
    // delimiters, both quote characters and a line break inside a value.
    const std::vector<std::vector<std::string>> rows = {
        {"", "7", "plain"},
        {"a|b", "say \"hi\"", ""},
        {"two\r\nlines", "c,d", "it's"},
        {"\"", "", "end"},
    };
    QTemporaryDir dir;
    struct Case {
        TExportDelimiter kind;
        char delimiter, quote;
    } cases[] = {{Pipe, '|', '"'}, {Comma, ',', '"'}, {Quote, '"', '\''}};
    for (const Case& c : cases) {
        MenuGrid g(rows, 3);
        // Starting from the second record shows that the export still begins with the first one;
        // afterwards the dataset must stand at the beginning.
        g.data.Next();
        g.grid.ExportDelimiter = c.kind;
        // The same name is used for each case, so an export that appended instead of replacing
        // would return too many rows.
        const std::string file = dir.filePath("out.txt").toStdString();
        EXPECT_EQ(g.grid.ExportGrid(file), file);
        EXPECT_EQ(ReadBack(file, c.delimiter, c.quote), rows) << c.delimiter;
        EXPECT_EQ(Dialogs().LastText(), "Exported To File: " + file);  // the file actually written
        EXPECT_TRUE(g.data.Bof());
    }
}

TEST(ExGridExport, CommaLinesAndTheDefaultFileInTheProgramFolder)
{
    QTemporaryDir dir;
    qputenv("QUORVEX_HOME", dir.path().toUtf8());
    MenuGrid g;
    g.grid.ExportDelimiter = Comma;
    g.grid.MenuItem(20)->trigger();
    // The variable is still set here, so this call and the export run under the same environment.
    // It is removed afterwards to keep later tests unaffected.
    const std::string file = ProgramFolder() + "DataExport.Dat";
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // The exact text shows that there is no title line, that plain values are not quoted and that
    // the last row ends with CR LF too.
    EXPECT_EQ(all.str(), "1,a\r\n2,b\r\n3,c\r\n");
    EXPECT_EQ(Dialogs().LastText(), "Exported To File: " + file);
    qunsetenv("QUORVEX_HOME");

    // A missing folder is not created; the failure to open the file reaches the caller.
    EXPECT_THROW(g.grid.ExportGrid(dir.filePath("missing/x.dat").toStdString()), EFCreateError);
}

TEST(ExGridExport, AFailureInsideTheRecordLoopReachesTheCallerAndReportsNoSuccess)
{
    MenuGrid g;
    int read = 0;
    // The first read passes and the second throws, so the error comes when the loop is already
    // under way.
    g.data.Fields()[1]->OnGetText = [&](TField*, std::string&, bool) {
        if (++read == 2)
            throw EDatabaseError("Lost connection to server during query");
    };
    QTemporaryDir dir;
    EXPECT_THROW(g.grid.ExportGrid(dir.filePath("cut.dat").toStdString()), EDatabaseError);
    // The export must enable the controls again even when it leaves by an exception, or the grid
    // would stay frozen.
    EXPECT_FALSE(g.data.ControlsDisabled());
    EXPECT_TRUE(Dialogs().History.empty());  // no "Exported To File"
}

TEST(ExGridExport, GeneratedRowsKeepTheirSixColumns)
{
    TGeneratedDataSet data(100000);
    TDataSource source;
    source.SetDataSet(&data);
    data.Open();
    TExRxDBGrid grid;
    grid.resize(400, 200);
    grid.SetDataSource(&source);
    Dialogs().SetScripted(true);
    QTemporaryDir dir;
    const std::string file = dir.filePath("big.dat").toStdString();
    grid.ExportGrid(file);
    // No delimiter is set on this grid, so reading with a pipe also fixes the default.
    const auto rows = ReadBack(file, '|', '"');
    // The row count is asserted before indexing, since a short result would make rows[99999] read
    // out of range.
    ASSERT_EQ(rows.size(), 100000u);
    // The first and last rows are enough to catch a shift: the index is zero-based and the first
    // column counts from 1, so index 99999 must hold "100000".
    for (std::size_t r : {std::size_t{0}, std::size_t{99999}}) {
        ASSERT_EQ(rows[r].size(), 6u);
        EXPECT_EQ(rows[r][0], std::to_string(r + 1));
        EXPECT_EQ(rows[r][1], TGeneratedDataSet::NameOf(static_cast<int>(r)));
    }
}

}  // namespace
