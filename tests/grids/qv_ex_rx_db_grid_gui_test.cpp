/*
 * Checks that grid options, the memo editor choice and column widths survive a trip through the
 * registry, and what loading does with damaged values. Each test first creates a RegistryFile,
 * which points the registry at a temporary file, and only then touches TRegistry or a grid. Two
 * tests compare option vectors whose order matches the order in which the grid reads its values,
 * so a position also tells how far a load got. The last test works on the base grid with a live
 * data set, since widths belong to its columns.
 */
#include "grids/qv_ex_rx_db_grid.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/core/exceptions.h"
#include "platform/db/fields.h"
#include "platform/os/registry.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// Every test writes into its own registry file.
struct RegistryFile {
    // The directory member exists before this body runs, and the destructor unsets the variable
    // before the directory is removed.
    RegistryFile() { qputenv("QUORVEX_REGISTRY", dir.filePath("registry.reg").toUtf8()); }
    ~RegistryFile() { qunsetenv("QUORVEX_REGISTRY"); }
    QTemporaryDir dir;
};

// Keep this in the order the grid reads the values: the "read" counts below are positions in it.
// SearchMode is apart because the memo editor is read between UseRowColors and SearchMode.
const char* const kOptions[] = {"GridAutoSize",     "GridAutoWidth",   "DisplayImages",    "DisplayMemo",
                                "DisplayBoolean",   "DisplayDateTime", "ShowTextEllipsis", "ShowTitleEllipsis",
                                "FullSizeMemo",     "RowSizingAllowed", "CellHints",       "MultiLineTitles",
                                "UseRowColors"};

std::vector<bool> Options(TExRxDBGrid& g)
{
    // Same order as kOptions, with SearchMode last at index 13.
    return {g.GridAutoSize(),     g.GridAutoWidth(),    g.DisplayImages(),     g.DisplayMemo(),
            g.DisplayBoolean(),   g.DisplayDateTime(),  g.ShowTextEllipsis(),  g.ShowTitleEllipsis(),
            g.FullSizeMemo(),     g.RowSizingAllowed(), g.CellHints(),         g.MultiLineTitles(),
            g.UseRowColors(),     g.SearchMode()};
}

TEST(AppGridSettings, SaveAndLoadRoundTrip)
{
    RegistryFile file;
    TQvExRxDBGrid a;
    // The backslashes make nested keys, while the semicolons stay part of the last key's name.
    a.RegistrySaveName = "Pellmoor\\Grids\\h;u;db;t";
    a.SetDisplayImages(false);
    a.SetGridAutoWidth(true);
    a.SetCellHints(true);
    a.SetSearchMode(true);
    a.MemoInplaceEditor = RichEdit;
    a.SaveToRegistry();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\Pellmoor\\Grids\\h;u;db;t", false));
    // The stored form is checked directly, since a round trip would also pass if saving and
    // loading changed together.
    EXPECT_EQ(reg.GetDataType("GridAutoWidth"), rdInteger);
    EXPECT_EQ(reg.ReadString("MemoInplaceEditor"), "RichEdit");

    TQvExRxDBGrid b;
    b.RegistrySaveName = a.RegistrySaveName;
    b.LoadFromRegistry();
    EXPECT_EQ(Options(b), Options(a));
    EXPECT_EQ(b.MemoInplaceEditor, RichEdit);

    TQvExRxDBGrid unnamed;  // no name: nothing written
    unnamed.SaveToRegistry();
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Pellmoor"});
}

TEST(AppGridSettings, ReadingStopsAtAMissingOrWronglyTypedValue)
{
    RegistryFile file;
    struct Case {
        const char* broken;  // made missing (nullptr: the whole key) or a string
        bool asString;
        // For DisplayMemo, the fourth name, three options come before it. A missing SearchMode
        // gives 13 with the editor already read; a missing MemoInplaceEditor also gives 13, since
        // SearchMode after it is not reached.
        int read;            // options read before the stop
        bool richEdit;
    } cases[] = {
        {nullptr, false, 0, false},
        {"DisplayMemo", false, 3, false},
        {"DisplayMemo", true, 3, false},
        {"UseRowColors", true, 12, false},
        {"SearchMode", false, 13, true},
        {"MemoInplaceEditor", false, 13, false},
    };
    for (const Case& c : cases) {
        TRegistry reg;
        // Clears what the previous case wrote, which is also the whole setup for the nullptr case.
        reg.DeleteKey("\\Software\\Norvane\\T");
        if (c.broken) {
            reg.OpenKey("\\Software\\Norvane\\T", true);
            for (const char* name : kOptions)
                reg.WriteBool(name, true);
            reg.WriteString("MemoInplaceEditor", "RichEdit");
            reg.WriteBool("SearchMode", true);
            // Deleted first and then perhaps written again as the text "1", so a value that looks
            // right but has the string type must stop the reading too.
            reg.DeleteValue(c.broken);
            if (c.asString)
                reg.WriteString(c.broken, "1");
            reg.CloseKey();
        }
        TQvExRxDBGrid g;
        g.RegistrySaveName = "T";
        g.LoadFromRegistry();
        const std::vector<bool> got = Options(g);
        // auto size and auto width turn each other off: the later one wins
        const int expectedRead = c.read;
        // Starts at 2 because the first two options affect each other and are checked separately
        // below. With three read, only index 2 is true and 3 to 13 are false.
        for (int i = 2; i < 14; ++i)
            EXPECT_EQ(got[static_cast<std::size_t>(i)], i < expectedRead) << (c.broken ? c.broken : "key") << " " << i;
        // False in every case: either nothing was read, or GridAutoWidth, read second, turned it
        // off again.
        EXPECT_FALSE(got[0]);
        EXPECT_EQ(got[1], expectedRead > 1);
        EXPECT_EQ(g.MemoInplaceEditor == RichEdit, c.richEdit) << (c.broken ? c.broken : "key");
    }
}

TEST(GridColumnWidths, RegistryRoundTripAndAWidthThatIsNoNumber)
{
    RegistryFile file;
    FakeDataSet data;
    data.columns = {{"A", ftString, 10}, {"B", ftString, 10}, {"C", ftString, 10}};
    data.seed = {{"1", "2", "3"}};
    TDataSource source;
    source.SetDataSet(&data);
    data.Open();
    TExRxDBGrid g;
    g.resize(400, 200);
    g.SetDataSource(&source);
    g.RegistrySaveName = "W";
    g.SetColWidths(g.DataToRawColumn(1), 123);
    g.SaveToRegistry();
    // A different width in between, so that finding 123 afterwards proves it came from the
    // registry.
    g.SetColWidths(g.DataToRawColumn(1), 40);
    g.LoadFromRegistry();
    EXPECT_EQ(g.ColWidths(g.DataToRawColumn(1)), 123);

    TRegistry reg;
    reg.OpenKey("\\Software\\W", false);
    // A column is stored as its name, a comma and its width. Unlike a bad option, which quietly
    // ends the reading, a width that is not a number raises an error to the caller.
    reg.WriteString("Column0", "A,wide");
    reg.CloseKey();
    EXPECT_THROW(g.LoadFromRegistry(), EConvertError);
}

}  // namespace
