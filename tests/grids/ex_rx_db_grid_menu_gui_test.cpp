#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "grids/ex_rx_db_grid.h"
#include "platform/db/fields.h"
#include "platform/os/program_folder.h"
#include "platform/ui/dialogs.h"
#include "tests/grids/generated_dataset.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

struct MenuGrid {
    explicit MenuGrid(std::vector<std::vector<std::string>> rows = {{"1", "a"}, {"2", "b"}, {"3", "c"}},
                      int columns = 2)
    {
        for (int c = 0; c < columns; ++c)
            data.columns.push_back({"C" + std::to_string(c), ftString, 200});
        data.seed = std::move(rows);
        source.SetDataSet(&data);
        data.Open();
        grid.resize(500, 200);
        grid.show();
        grid.SetDataSource(&source);
        Dialogs().SetScripted(true);
        Dialogs().History.clear();
    }
    std::vector<bool> visibility()
    {
        std::vector<bool> v;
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

    g.grid.MenuItem(3)->trigger();
    EXPECT_FALSE(g.grid.DisplayBoolean());
    EXPECT_FALSE(g.grid.MenuItem(3)->isChecked());
    g.grid.MenuItem(15)->trigger();
    EXPECT_TRUE(g.grid.UseRowColors());
    g.grid.MenuItem(32)->trigger();
    EXPECT_TRUE(g.grid.SearchMode());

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

// Splits a file written by the export back into rows of values (Quote encloses values).
std::vector<std::vector<std::string>> ReadBack(const std::string& file, char delimiter, char quote)
{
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
            if (c == quote && i + 1 < s.size() && s[i + 1] == quote) {
                value += quote;
                ++i;
            } else if (c == quote) {
                quoted = false;
            } else {
                value += c;
            }
        } else if (c == quote && value.empty()) {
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
        g.data.Next();
        g.grid.ExportDelimiter = c.kind;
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
    const std::string file = ProgramFolder() + "DataExport.Dat";
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "1,a\r\n2,b\r\n3,c\r\n");
    EXPECT_EQ(Dialogs().LastText(), "Exported To File: " + file);
    qunsetenv("QUORVEX_HOME");

    EXPECT_THROW(g.grid.ExportGrid(dir.filePath("missing/x.dat").toStdString()), EFCreateError);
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
    const auto rows = ReadBack(file, '|', '"');
    ASSERT_EQ(rows.size(), 100000u);
    for (std::size_t r : {std::size_t{0}, std::size_t{99999}}) {
        ASSERT_EQ(rows[r].size(), 6u);
        EXPECT_EQ(rows[r][0], std::to_string(r + 1));
        EXPECT_EQ(rows[r][1], TGeneratedDataSet::NameOf(static_cast<int>(r)));
    }
}

}  // namespace
