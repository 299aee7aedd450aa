// Selections in the table window over real tables: "Select All" of the grid's menu marks the records shown
// at that moment, and neither the navigator's Clear Filter nor its Refresh, rows another connection adds
// or an insert add to it; rows selected one by one follow their keys; Ctrl+Delete deletes what shows
// selected, and the server's rows are checked afterwards.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"
#include "grids/db_navigator.h"
#include "grids/dialogs/filter_dialog.h"
#include "grids/qv_ex_rx_db_grid.h"

#include <QAction>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>

#include <unistd.h>

namespace {

const std::string Db = "quorvex_selection " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

using Ids = std::vector<int>;

class TableSelection : public ServerCommands {
protected:
    void SetUp() override
    {
        ServerCommands::SetUp();
        TfrmTable::BlobViewActive = TfrmQuery::BlobViewActive = false;
    }

    void TearDown() override
    {
        if (app_) main().MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + QDb});
        ServerCommands::TearDown();
    }

    // A table `t` of the given definition and rows, open in a table window tall enough to show them all.
    TfrmTable* openTable(const testing_support::ServerParams& s, const std::string& definition,
                         const std::string& rows)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t " + definition, "INSERT INTO " + QDb + ".t VALUES " + rows});
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
        for (int i = 0; i < viewer().LVTables->count(); ++i)
            if (viewer().LVTables->item(i)->text() == "t") {
                viewer().LVTables->setCurrentRow(i);
                viewer().LVTables->item(i)->setSelected(true);
            }
        auto* w = new TfrmTable(&main());
        w->MySqlTable1->SetTableName("t");
        w->MySqlTable1->Open();
        w->SetCaption("t");
        w->SubWindow()->resize(640, 480);
        QApplication::processEvents();
        grid_ = w->ExDBGrid1;
        data_ = w->MySqlTable1;
        return w;
    }

    int id() const { return data_->FieldByName("id")->AsInteger(); }

    // The ids of the rows that show selected, read from the grid as it paints them (from the first record):
    // a selected row is drawn in the highlight colour.
    Ids painted()
    {
        data_->First();
        QImage shot(grid_->viewport()->size(), QImage::Format_RGB32);
        QPainter p(&shot);
        grid_->PaintTo(p, shot.rect());
        p.end();
        Ids out;
        const int saved = grid_->DataLink().ActiveRecord();
        const int rows = std::min(grid_->RowCount() - 1, grid_->DataLink().RecordCount());
        for (int row = 1; row <= rows; ++row) {
            const TRect r = grid_->CellRect(2, row);  // the second column: never the caret's cell
            if (shot.pixel(r.Left + 1, r.Bottom - 1) != ColorToQColor(grid_->HighlightColor()).rgb())
                continue;
            grid_->DataLink().SetActiveRecord(row - 1);
            out.push_back(id());
        }
        grid_->DataLink().SetActiveRecord(saved);
        return out;
    }

    // The ids of the records the selection holds: what a deletion would take.
    Ids held()
    {
        Ids out;
        const TBookmark saved = data_->GetBookmark();
        for (const TBookmark& b : grid_->SelectedRows().Bookmarks()) {
            data_->GotoBookmark(b);
            out.push_back(id());
        }
        data_->GotoBookmark(saved);
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string serverIds(const testing_support::ServerParams& s)
    {
        return value(s, "SELECT GROUP_CONCAT(id ORDER BY id) FROM " + QDb + ".t");
    }

    void selectAll() { grid_->MenuItem(22)->trigger(); }

    void clickRow(int row, TShiftState shift = 0)
    {
        const TRect r = grid_->CellRect(2, row);
        grid_->MouseDown(mbLeft, shift | ssLeft, r.Left + 5, r.Top + 5);
        grid_->MouseUp(mbLeft, shift, r.Left + 5, r.Top + 5);
    }
    void ctrlClickRow(int row) { clickRow(row, ssCtrl); }

    // Ctrl+Delete, confirmed with Answer; returns the question asked.
    std::string ctrlDelete(int Answer)
    {
        Dialogs().Answer(Answer);
        std::uint16_t key = VK_DELETE;
        grid_->KeyDown(key, ssCtrl);
        return Dialogs().LastText();
    }

    void click(TfrmTable* w, TNavigateBtnX button) { w->DBXNavigator1->Button(button)->Click(); }

    TQvExRxDBGrid* grid_ = nullptr;
    TZMySqlTable* data_ = nullptr;
};

const char* const kKeyed = "(id INT PRIMARY KEY, name VARCHAR(20))";

TEST_F(TableSelection, SelectAllUnderAFilterKeepsOnlyTheRowsShownOnceTheFilterIsCleared)
{
    QUORVEX_REQUIRE_SERVER(s);
    TfrmTable* w = openTable(s, kKeyed,
                             "(1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g'),(8,'h'),(9,'i'),(10,'j')");
    // the navigator's filter button and the filter dialog, as the user types the condition
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText("id > 5");
        f.btnSetFilter->Click();
    });
    click(w, nbFilter);
    ASSERT_TRUE(data_->Filtered());
    ASSERT_EQ(data_->RecordCount(), 5);

    selectAll();
    EXPECT_EQ(held(), (Ids{6, 7, 8, 9, 10}));
    EXPECT_EQ(painted(), (Ids{6, 7, 8, 9, 10}));

    click(w, nbFilterc);
    ASSERT_FALSE(data_->Filtered());
    ASSERT_EQ(data_->RecordCount(), 10);
    EXPECT_EQ(grid_->SelectedRows().Count(), 5);
    EXPECT_EQ(held(), (Ids{6, 7, 8, 9, 10}));
    EXPECT_EQ(painted(), (Ids{6, 7, 8, 9, 10})) << "rows never shown must not paint as selected";

    EXPECT_EQ(ctrlDelete(mrYes), "Delete all selected records?");
    EXPECT_EQ(serverIds(s), "1,2,3,4,5");
}

TEST_F(TableSelection, SelectAllFollowsItsRecordsThroughRefreshesRowsOfOthersAndAnInsert)
{
    QUORVEX_REQUIRE_SERVER(s);
    TfrmTable* w = openTable(s, kKeyed, "(1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f')");
    selectAll();
    data_->First();
    ctrlClickRow(2);
    ASSERT_EQ(held(), (Ids{1, 3, 4, 5, 6}));

    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"a refresh with nothing changed", [&] { click(w, nbRefresh); }},
        {"a refresh after another connection inserted a row",
         [&] {
             run(s, {"INSERT INTO " + QDb + ".t VALUES (4000,'other')"});
             click(w, nbRefresh);
         }},
        {"a record inserted through the navigator",
         [&] {
             click(w, nbInsert);
             data_->FieldByName("id")->SetAsInteger(5000);
             data_->FieldByName("name")->SetAsString("new");
             click(w, nbPost);
         }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(held(), (Ids{1, 3, 4, 5, 6})) << step.what;
        EXPECT_EQ(painted(), (Ids{1, 3, 4, 5, 6})) << step.what;
    }
    ASSERT_EQ(serverIds(s), "1,2,3,4,5,6,4000,5000");

    EXPECT_EQ(ctrlDelete(mrYes), "Delete all selected records?");
    EXPECT_EQ(serverIds(s), "2,4000,5000") << "the row the user deselected and the rows of others stay";
}

TEST_F(TableSelection, RowsClickedOneByOneFollowTheirKeysWhenARefreshBringsRowsBeforeThem)
{
    QUORVEX_REQUIRE_SERVER(s);
    TfrmTable* w = openTable(s, kKeyed, "(10,'a'),(20,'b'),(30,'c'),(40,'d')");
    selectAll();  // the grid menu's way to switch multi-selection on
    data_->First();
    clickRow(2);  // a plain click: the one row
    ctrlClickRow(4);
    ASSERT_EQ(held(), (Ids{20, 40}));
    run(s, {"INSERT INTO " + QDb + ".t VALUES (5,'first')"});
    click(w, nbRefresh);
    EXPECT_EQ(held(), (Ids{20, 40}));
    EXPECT_EQ(painted(), (Ids{20, 40}));
    EXPECT_EQ(ctrlDelete(mrYes), "Delete all selected records?");
    EXPECT_EQ(serverIds(s), "5,10,30");
}

TEST_F(TableSelection, ARefreshOfAKeylessTableDropsTheSelectionRatherThanGuess)
{
    QUORVEX_REQUIRE_SERVER(s);
    TfrmTable* w = openTable(s, "(id INT, name VARCHAR(20))", "(1,'a'),(1,'a'),(2,'b')");
    selectAll();
    ASSERT_EQ(grid_->SelectedRows().Count(), 3);
    click(w, nbRefresh);
    EXPECT_TRUE(grid_->SelectedRows().Empty());
    EXPECT_EQ(painted(), Ids{});
    EXPECT_EQ(ctrlDelete(mrNo), "Delete record?");
    EXPECT_EQ(serverIds(s), "1,1,2");
}

}  // namespace
