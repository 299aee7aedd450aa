// The extended grid's selection over a live table: "Select All" of the grid's menu marks the records shown
// at that moment; the navigator's Clear Filter and Refresh and another connection's rows add nothing to it;
// Ctrl+Delete deletes what shows selected, checked on the server.
#include "grids/ex_rx_db_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <algorithm>

#include "data/components/mysql_dataset.h"
#include "grids/db_navigator.h"
#include "platform/db/data_source.h"
#include "platform/ui/dialogs.h"
#include "tests/data/driver/server_fixture.h"

namespace {

QApplication& App()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "grid_selection";
    static char* argv[] = {name, nullptr};
    // A platform chosen in the environment wins; otherwise the tests run without a display. This
    // has to be set before the application is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created once on first use and deliberately never deleted, so no Qt teardown runs among the
    // static destructors.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

using Ids = std::vector<int>;

// Table t (id primary key) with ids 1..n, open live in a grid under a navigator.
struct LiveSelection {
    // The comma expression makes create fill the table after scratch exists and before c connects;
    // its void result is dropped and server is passed on.
    LiveSelection(const testing_support::ServerParams& server, int n, const std::string& definition)
        : scratch(server, "sel"), c((create(server, scratch.Name(), n, definition), server), scratch.Name()),
          raw(server, scratch.Name())
    {
        table.SetDatabase(&c.database);
        table.SetTransaction(&c.transaction);
        table.SetTableName("t");
        table.SetReadOnly(false);
        table.Open();
        source.SetDataSet(&table);
        grid.resize(500, 400);
        grid.SetDataSource(&source);
        nav.SetDataSource(&source);
        Dialogs().SetScripted(true);
        // The dialog service is shared between tests, so answers left over from an earlier one are
        // dropped.
        Dialogs().ClearAnswers();
    }
    // Static because it runs in the initializer list, when most members are not yet constructed.
    // The definition must give two columns to fit the inserts.
    static void create(const testing_support::ServerParams& server, const std::string& db, int n,
                       const std::string& definition)
    {
        driver_test::RawConnection raw(server, db);
        raw.Exec("CREATE TABLE t " + definition);
        for (int i = 1; i <= n; ++i)
            raw.Exec("INSERT INTO t VALUES (" + std::to_string(i) + ",'r')");
    }
    // Turns the selected bookmarks into sorted ids. It moves the table to each bookmark to read
    // the id, so it saves the position and returns to it.
    Ids held()
    {
        Ids out;
        const TBookmark saved = table.GetBookmark();
        for (const TBookmark& b : grid.SelectedRows().Bookmarks()) {
            table.GotoBookmark(b);
            out.push_back(table.FieldByName("id")->AsInteger());
        }
        table.GotoBookmark(saved);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Asks over the separate connection, so the result shows what the server holds and not what
    // the dataset has cached.
    std::string serverIds() { return raw.Value("SELECT GROUP_CONCAT(id ORDER BY id) FROM t"); }
    std::string ctrlDelete(int answer)
    {
        // Queued before the key press, because the question is asked and answered inside KeyDown.
        Dialogs().Answer(answer);
        std::uint16_t key = VK_DELETE;
        grid.KeyDown(key, ssCtrl);
        return Dialogs().LastText();
    }
    // Row 0 is the title row, so row 1 is the first record shown.
    void ctrlClickRow(int row)
    {
        const TRect r = grid.CellRect(2, row);
        grid.MouseDown(mbLeft, ssCtrl | ssLeft, r.Left + 5, r.Top + 5);
        grid.MouseUp(mbLeft, ssCtrl, r.Left + 5, r.Top + 5);
    }
    // Members are built in this order and destroyed in reverse: the controls go before the table,
    // and the connections before the scratch database.
    driver_test::ScratchDatabase scratch;
    driver_test::ConnectedComponents c;
    driver_test::RawConnection raw;
    TZMySqlTable table;
    TDataSource source;
    TExRxDBGrid grid;
    TDBXNavigator nav;
};

TEST(GridSelection, SelectAllUnderAFilterLeavesTheHiddenRowsOutOnceItIsCleared)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    LiveSelection t(server, 10, "(id INT PRIMARY KEY, name VARCHAR(20))");
    t.table.SetFilter("id > 5");
    t.table.SetFiltered(true);
    t.grid.MenuItem(22)->trigger();
    // The filter id > 5 hides ids 1 to 5 at the moment of marking.
    EXPECT_EQ(t.held(), (Ids{6, 7, 8, 9, 10}));
    t.nav.Button(nbFilterc)->Click();
    ASSERT_FALSE(t.table.Filtered());
    EXPECT_EQ(t.grid.SelectedRows().Count(), 5);
    EXPECT_EQ(t.held(), (Ids{6, 7, 8, 9, 10}));
    // Goes to id 1, which the filter had hidden and which is visible again.
    t.table.First();
    EXPECT_FALSE(t.grid.SelectedRows().CurrentRowSelected()) << "a row never shown is not selected";
    EXPECT_EQ(t.ctrlDelete(mrYes), "Delete all selected records?");
    EXPECT_EQ(t.serverIds(), "1,2,3,4,5");
    Dialogs().SetScripted(false);
}

TEST(GridSelection, RefreshKeepsTheMarksOnTheirKeysAndAddsNoRowOfAnotherConnection)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    LiveSelection t(server, 6, "(id INT PRIMARY KEY, name VARCHAR(20))");
    t.grid.MenuItem(22)->trigger();
    t.table.First();
    // Ctrl and a click on a marked row takes its mark away, here that of id 2.
    t.ctrlClickRow(2);
    ASSERT_EQ(t.held(), (Ids{1, 3, 4, 5, 6}));
    t.nav.Button(nbRefresh)->Click();
    EXPECT_EQ(t.held(), (Ids{1, 3, 4, 5, 6}));
    // Inserted over the other connection, so the table learns of it at the next refresh.
    t.raw.Exec("INSERT INTO t VALUES (4000,'other')");
    t.nav.Button(nbRefresh)->Click();
    EXPECT_EQ(t.held(), (Ids{1, 3, 4, 5, 6}));
    EXPECT_EQ(t.ctrlDelete(mrYes), "Delete all selected records?");
    // Id 2 had lost its mark and 4000 never had one, so these two survive the delete.
    EXPECT_EQ(t.serverIds(), "2,4000");
    Dialogs().SetScripted(false);
}

TEST(GridSelection, ARefreshOfAKeylessTableDropsTheSelection)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    // With no primary key there is nothing to tie a mark to its row once the rows are fetched
    // again.
    LiveSelection t(server, 3, "(id INT, name VARCHAR(20))");
    t.grid.MenuItem(22)->trigger();
    ASSERT_EQ(t.grid.SelectedRows().Count(), 3);
    t.nav.Button(nbRefresh)->Click();
    EXPECT_TRUE(t.grid.SelectedRows().Empty());
    // With nothing selected the question is about the current record alone; the answer No leaves
    // all three rows in place.
    EXPECT_EQ(t.ctrlDelete(mrNo), "Delete record?");
    EXPECT_EQ(t.serverIds(), "1,2,3");
    Dialogs().SetScripted(false);
}

}  // namespace
