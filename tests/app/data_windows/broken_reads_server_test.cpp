// A query window whose streamed rows stopped coming (the user's Stop, a connection killed from another
// session) and one whose Refresh was stopped keep the rows they have. The failure is told where it happened;
// afterwards the user's moves over the rows (Last, Next, the scroll arrow held past the last row, a resize)
// leave every row read in the grid, the counter true and at most one box each; what needs the whole result
// (an export, a search) says why it is not there; Refresh reads the result anew. A table open that the user
// stopped leaves no window behind; one whose connection was killed is a window of the rows read with all a
// whole window has. Down past the last row read appends a row as on a whole result, which goes last also
// after a refused first Post, and a cached delete outlives a Refresh that was stopped.
#include "tests/app/data_windows/table_window_fixture.h"
#include "tests/app/data_windows/rows_apart.h"

#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "controls/server_wait_view.h"
#include "data/driver/server_wait.h"
#include "grids/db_navigator.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "tests/common/error_of.h"
#include "tests/common/sent_input.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ClickMiddle;
using testing_support::idleFor;
using testing_support::sendMouse;
using testing_support::sendKey;
using testing_support::AddLineArrow;
using testing_support::StopClicker;

const std::string Db = "quorvex_broken_reads " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";
constexpr int kRows = testing_support::kRowsApart;
using testing_support::RowsApartSql;

class BrokenReads : public TableWindowTest {
protected:
    BrokenReads() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        QApplication::processEvents();
        if (Application) Application->ShowExceptionHook = nullptr;
        TableWindowTest::TearDown();
    }

    // The table t (ids 1..kRows) and ctl, whose one value paces the rows of RowsApartSql; the program
    // connected to their database, results read as they come, every box the program shows recorded.
    void prepare(const testing_support::ServerParams& s, const char* Slow)
    {
        std::vector<std::string> statements = testing_support::RowsApartTables(QDb, Slow);
        statements.insert(statements.end(), {
                "CREATE VIEW " + QDb + ".v AS SELECT SLEEP((SELECT slow FROM " + QDb + ".ctl)) AS s, " +
                    "REPEAT('x', 17000) AS pad, t.* FROM " + QDb + ".t",
                // w: the rows of t2 as slowly, in a view that takes changes
                "CREATE TABLE " + QDb + ".t2 (id INT PRIMARY KEY, name VARCHAR(20), kind ENUM('red','green'), "
                    "pad MEDIUMTEXT) ENGINE=InnoDB",
                "INSERT INTO " + QDb + ".t2 SELECT id, name, 'red', REPEAT('x', 17000) FROM " + QDb + ".t",
                "CREATE VIEW " + QDb + ".w AS SELECT * FROM " + QDb + ".t2 WHERE SLEEP((SELECT slow FROM " + QDb +
                    ".ctl)) = 0"});
        run(s, statements);
        chooseFirstTable(s, Db);
        viewer().cbStoreResult->setChecked(false);
        main().showNormal();
        main().resize(1000, 640);
        idleFor(20);
        Dialogs().History.clear();
        Application->ShowExceptionHook = [this](const std::exception& e) { errors_.push_back(e.what()); };
    }

    void setSlow(const testing_support::ServerParams& s, const char* Seconds)
    {
        run(s, {"UPDATE " + QDb + ".ctl SET slow = " + std::string(Seconds)});
    }

    // Every box shown so far: messages and exceptions.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> all = errors_;
        for (const auto& shown : Dialogs().History) all.push_back(shown.Text);
        return all;
    }

    static TfrmQuery* lastQueryWindow()
    {
        const auto& open = TDataWindow::OpenWindows();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (auto* q = dynamic_cast<TfrmQuery*>(*it)) return q;
        return nullptr;
    }

    static void click(TDataWindow& W, TNavigateBtnX Button)
    {
        ClickMiddle(W.DBXNavigator1->Button(Button));
        idleFor(20);
    }

    // Show data of the table or view Name, as the user opens it from the project viewer.
    TfrmTable* openTable(const char* Name)
    {
        QListWidget* tables = viewer().LVTables;
        tables->setCurrentItem(tables->findItems(Name, Qt::MatchExactly).value(0));
        tables->currentItem()->setSelected(true);
        main().Action("ActionShowdata")->Execute();
        idleFor(50);
        const auto& open = TDataWindow::OpenWindows();
        return open.empty() ? nullptr : dynamic_cast<TfrmTable*>(open.back());
    }

    // Kills, from another session, the connection whose statement begins with Sql, once it runs (in 1.5 s).
    std::unique_ptr<QTimer> killSoon(const testing_support::ServerParams& s, const std::string& Sql, bool& Killed)
    {
        auto killer = std::make_unique<QTimer>();
        killer->setSingleShot(true);
        QObject::connect(killer.get(), &QTimer::timeout, [s, Sql, &Killed] {
            const std::string stream = value(s, "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" + Db +
                                                    "' AND INFO LIKE CONCAT('" + Sql + "', '%')");
            if (stream.empty()) return;
            run(s, {"KILL CONNECTION " + stream});
            Killed = true;
        });
        killer->start(1500);
        return killer;
    }

    // Down pressed on the grid from the first row until the window appends a row after the Rows rows read,
    // the row typed in and posted: no box, and the row is sent once (into Table, whose key refuses a
    // second one) and drawn last. Refused: a first Post of the row without its id, which the server
    // refuses with the one box, comes before.
    void expectAnAppendAfterTheRowsRead(const testing_support::ServerParams& s, TDataWindow& W, int Rows,
                                        const std::string& Table, bool Refused = false)
    {
        TDataSet& data = *W.DataSet();
        std::size_t before = boxes().size();
        click(W, nbFirst);
        W.ExDBGrid1->setFocus();
        for (int i = 0; i <= Rows && data.State() != dsInsert; ++i)
            sendKey(W.ExDBGrid1, QEvent::KeyPress, Qt::Key_Down);
        ASSERT_EQ(data.State(), dsInsert);
        ASSERT_EQ(boxes().size(), before) << boxes().back();
        if (Refused) {
            TypeIntoCell(&W, "name", "appended");
            click(W, nbPost);
            ASSERT_EQ(boxes().size(), ++before);
            EXPECT_NE(boxes().back().find("Column 'id' cannot be null"), std::string::npos) << boxes().back();
            ASSERT_EQ(data.State(), dsInsert);
        }
        TypeIntoCell(&W, "id", "1000");
        TypeIntoCell(&W, "name", "appended");
        click(W, nbPost);
        EXPECT_EQ(boxes().size(), before) << boxes().back();
        EXPECT_EQ(data.State(), dsBrowse);
        EXPECT_EQ(value(s, "SELECT COUNT(*) FROM " + QDb + "." + Table + " WHERE id = 1000 AND name = 'appended'"),
                  "1");
        EXPECT_EQ(data.RecordCount(), Rows + 1);
        EXPECT_EQ(data.FieldByName("id")->AsInteger(), 1000);
        EXPECT_EQ(W.CounterPanel().Text(), std::to_string(Rows + 1) + " of " + std::to_string(Rows + 1));
        const int shown = W.ExDBGrid1->DataLink().RecordCount();
        EXPECT_EQ(gridIds(W), idsFrom(Rows - shown + 2, Rows) + ",1000");
    }

    // The ids of the rows the grid shows now, joined by commas.
    static std::string gridIds(TDataWindow& W)
    {
        TGridDataLink& link = W.ExDBGrid1->DataLink();
        std::string ids;
        const int active = link.ActiveRecord();
        for (int i = 0; i < link.RecordCount(); ++i) {
            link.SetActiveRecord(i);
            ids += (i > 0 ? "," : "") + W.DataSet()->FieldByName("id")->AsString();
        }
        link.SetActiveRecord(active);
        return ids;
    }

    static std::string idsFrom(int First, int Last)
    {
        std::string ids;
        for (int i = First; i <= Last; ++i) ids += (i > First ? "," : "") + std::to_string(i);
        return ids;
    }

    // The user's moves over Q, whose reading ended after Rows rows: Failure says why the rest was not read
    // (empty when the rows are the whole result). Each leaves the rows in the grid, ends on the last one with
    // the counter true when it moves to the end, and tells the failure at most once.
    void expectAWindowOfItsRows(TfrmQuery& Q, int Rows, const std::string& Failure)
    {
        TZMySqlQuery& data = *Q.MySqlQuery1;
        // The grid shows the rows read: a column for each field, a row for each record it holds.
        EXPECT_EQ(Q.ExDBGrid1->Columns().Count(), data.FieldCount());
        EXPECT_EQ(Q.ExDBGrid1->RowCount(), 1 + Q.ExDBGrid1->DataLink().RecordCount());
        QScrollBar* bar = Q.ExDBGrid1->verticalScrollBar();
        struct Move {
            const char* name;
            std::function<void()> act;
            bool toTheEnd;
        };
        const Move moves[] = {
            {"Last", [&] { click(Q, nbFirst); click(Q, nbLast); }, true},
            {"Down to the last row, then Next",
             [&] {
                 click(Q, nbFirst);
                 Q.ExDBGrid1->setFocus();
                 for (int i = 1; i < Rows; ++i) sendKey(Q.ExDBGrid1, QEvent::KeyPress, Qt::Key_Down);
                 click(Q, nbNext);
             },
             true},
            {"the scroll arrow held down past the last row",
             [&] {
                 click(Q, nbLast);
                 for (int i = 0; i < 3; ++i) click(Q, nbPrior);
                 const QPoint at = AddLineArrow(bar);
                 sendMouse(bar, QEvent::MouseButtonPress, at);
                 idleFor(1200);
                 sendMouse(bar, QEvent::MouseButtonRelease, at);
             },
             true},
            {"a resize",
             [&] {
                 const QSize size = Q.SubWindow()->size();
                 Q.SubWindow()->resize(size.width() - 100, size.height() / 2);
                 idleFor(100);
                 Q.SubWindow()->resize(size);
                 idleFor(100);
             },
             false},
        };
        for (const Move& move : moves) {
            SCOPED_TRACE(move.name);
            const std::size_t before = boxes().size();
            move.act();
            idleFor(50);
            const std::vector<std::string> now = boxes();
            EXPECT_LE(now.size() - before, Failure.empty() ? 0u : 1u);
            for (std::size_t i = before; i < now.size(); ++i) EXPECT_NE(now[i].find(Failure), std::string::npos) << now[i];
            EXPECT_EQ(data.RecordCount(), Rows);
            // Every row read is in the grid, as many as it has room for, up to the last one when at the end.
            TGridDataLink& link = Q.ExDBGrid1->DataLink();
            ASSERT_EQ(link.RecordCount(), std::min(Rows, link.BufferCount()));
            if (!move.toTheEnd) continue;
            EXPECT_EQ(data.RecNo(), Rows);
            EXPECT_EQ(data.FieldByName("id")->AsInteger(), Rows);
            EXPECT_EQ(gridIds(Q), idsFrom(Rows - link.RecordCount() + 1, Rows));
            EXPECT_EQ(Q.CounterPanel().Text(), std::to_string(Rows) + " of " + std::to_string(Rows));
        }

        // What needs the whole result: the grid's export (its menu item) and a search for a row not read.
        const std::size_t before = boxes().size();
        const std::string exported = ProgramFolder() + "DataExport.Dat";
        std::filesystem::remove(exported);
        Q.ExDBGrid1->MenuItem(20)->trigger();
        idleFor(20);
        const std::string located = testing_support::ErrorOf([&] { data.Locate("id", Variant(kRows + 1), {}); });
        if (Failure.empty()) {
            ASSERT_EQ(boxes().size(), before + 1);
            EXPECT_EQ(boxes().back().rfind("Exported To File", 0), 0u) << boxes().back();
            EXPECT_TRUE(std::filesystem::exists(exported));
            EXPECT_EQ(located, "no error");
        } else {
            ASSERT_EQ(boxes().size(), before + 1);
            EXPECT_NE(boxes().back().find(Failure), std::string::npos) << boxes().back();
            EXPECT_FALSE(std::filesystem::exists(exported));
            EXPECT_NE(located.find(Failure), std::string::npos) << located;
        }
        EXPECT_EQ(data.RecordCount(), Rows);
    }

    // Refresh, with the rows coming at once again: the result read anew, without a box.
    void expectRefreshReadsAnew(const testing_support::ServerParams& s, TfrmQuery& Q)
    {
        setSlow(s, "0");
        const std::size_t before = boxes().size();
        click(Q, nbRefresh);
        click(Q, nbLast);
        EXPECT_EQ(boxes().size(), before) << boxes().back();
        EXPECT_EQ(Q.MySqlQuery1->ReadFailure(), "");
        EXPECT_EQ(Q.MySqlQuery1->RecordCount(), kRows);
        EXPECT_EQ(Q.CounterPanel().Text(), std::to_string(kRows) + " of " + std::to_string(kRows));
    }

    // A query whose rows come apart, run and read to its last row with no box: its window, or nullptr.
    TfrmQuery* readWhole()
    {
        newEditor(RowsApartSql).sbRunClick();
        TfrmQuery* q = lastQueryWindow();
        if (!q) return nullptr;
        click(*q, nbLast);
        EXPECT_EQ(q->MySqlQuery1->RecordCount(), kRows);
        EXPECT_TRUE(boxes().empty()) << boxes().front();
        return q->MySqlQuery1->RecordCount() == kRows && boxes().empty() ? q : nullptr;
    }

    // A query whose rows come apart, run and stopped by the user while they come: true when Stop was offered
    // and pressed and the user read one box.
    bool stopWhileTheRowsCome()
    {
        {
            StopClicker clicker;
            newEditor(RowsApartSql).sbRunClick();
            if (!clicker.clickedAt) {
                ADD_FAILURE() << "no Stop was offered";
                return false;
            }
        }
        QApplication::processEvents();
        EXPECT_EQ(boxes().size(), 1u);
        return boxes().size() == 1;
    }

    std::vector<std::string> errors_;
};

// The user's Stop while the rows come apart: the open tells of it, and the window keeps the rows read.
TEST_F(BrokenReads, AStreamedReadStoppedWhileItsRowsComeLeavesAWindowOfTheRowsRead)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0.2");
    ASSERT_TRUE(stopWhileTheRowsCome());
    EXPECT_NE(boxes()[0].find(ServerStoppedText), std::string::npos) << boxes()[0];
    TfrmQuery* q = lastQueryWindow();
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, kRows);
    EXPECT_EQ(q->ExDBGrid1->DataLink().RecordCount(), std::min(rows, q->ExDBGrid1->DataLink().BufferCount()));
    expectAWindowOfItsRows(*q, rows, ServerStoppedText);
    expectRefreshReadsAnew(server, *q);
}

// The stream's connection killed from another session while the window reads its rows: the open tells of
// the lost connection, and the window keeps the rows read.
TEST_F(BrokenReads, AStreamWhoseConnectionIsKilledLeavesAWindowOfTheRowsRead)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0.2");
    bool killed = false;
    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, [&] {
        const std::string stream = value(server, "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" + Db +
                                                     "' AND INFO LIKE CONCAT('SELECT SLEEP((SELECT slow', '%')");
        if (stream.empty()) return;
        run(server, {"KILL CONNECTION " + stream});
        killed = true;
    });
    killer.start(1500);
    newEditor(RowsApartSql).sbRunClick();
    ASSERT_TRUE(killed);
    QApplication::processEvents();
    const std::string lost = "Lost connection";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find(lost), std::string::npos) << boxes()[0];
    TfrmQuery* q = lastQueryWindow();
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, kRows);
    expectAWindowOfItsRows(*q, rows, lost);
    expectRefreshReadsAnew(server, *q);
}

// A window that had read its whole result, whose Refresh the user stopped while the new rows came: the
// rows stay, and stay the whole result (Last needs no server, the export and a search work).
TEST_F(BrokenReads, AStoppedRefreshOfAWholeResultKeepsItsRowsWhole)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0");
    TfrmQuery* q = readWhole();
    ASSERT_NE(q, nullptr);

    setSlow(server, "0.2");
    {
        StopClicker clicker;
        click(*q, nbRefresh);
        ASSERT_TRUE(clicker.clickedAt.has_value()) << "no Stop was offered";
    }
    QApplication::processEvents();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find(ServerStoppedText), std::string::npos) << boxes()[0];
    // The user's stop is no fault of the program: a plain box, not the exception report.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(q->MySqlQuery1->RecordCount(), kRows);
    expectAWindowOfItsRows(*q, kRows, "");
    expectRefreshReadsAnew(server, *q);
}

// A table open that the user stopped while the rows of a view came apart: read as they come, the window of the
// rows read stays, as a query window's does; with "Store results locally" ticked (read whole or not at all)
// no window is left behind. The next open of the view, its rows coming at once, shows them all.
TEST_F(BrokenReads, AStoppedTableOpenKeepsTheRowsReadAndLeavesNoWindowOfAStoredOne)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0.5");
    QListWidget* tables = viewer().LVTables;
    tables->setCurrentItem(tables->findItems("v", Qt::MatchExactly).value(0));
    ASSERT_NE(tables->currentItem(), nullptr);
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "read as they come");
        viewer().cbStoreResult->setChecked(stored);
        errors_.clear();
        Dialogs().History.clear();
        {
            StopClicker clicker;
            main().Action("ActionShowdata")->trigger();
            ASSERT_TRUE(clicker.clickedAt.has_value()) << "no Stop was offered";
        }
        idleFor(50);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_NE(boxes()[0].find(ServerStoppedText), std::string::npos) << boxes()[0];
        if (stored) {
            EXPECT_TRUE(TDataWindow::OpenWindows().empty());
            continue;
        }
        ASSERT_EQ(TDataWindow::OpenWindows().size(), 1u);
        auto* w = dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Caption(), "v table");
        EXPECT_TRUE(w->SubWindow()->isVisible());
        const int rows = w->MySqlTable1->RecordCount();
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, kRows);
        w->SubWindow()->close();
        idleFor(50);
    }

    setSlow(server, "0");
    errors_.clear();
    Dialogs().History.clear();
    main().Action("ActionShowdata")->trigger();
    idleFor(50);
    ASSERT_TRUE(boxes().empty()) << boxes().back();
    ASSERT_EQ(TDataWindow::OpenWindows().size(), 1u);
    auto* w = dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), "v table");
    w->MySqlTable1->Last();
    EXPECT_EQ(w->MySqlTable1->RecordCount(), kRows);
}

// Down on the last row read of a stopped streamed read appends a row after the rows read, as on a whole
// result: no box, and its Post sends it once. The window had the after-open steps of a whole one (the BLOB
// panel's check of the fields).
TEST_F(BrokenReads, DownPastTheLastRowReadOfAStoppedStreamAppendsARowThatPostsOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0.2");
    ASSERT_TRUE(stopWhileTheRowsCome());
    TfrmQuery* q = lastQueryWindow();
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    ASSERT_LT(rows, kRows);
    EXPECT_TRUE(q->HasBlobField());
    expectAnAppendAfterTheRowsRead(server, *q, rows, "t");
}

// A row appended after the rows read of a stopped streamed read, whose first Post the server refused (no
// id), then given its id: posted once and drawn last, after the rows read, as a clean Post draws it.
TEST_F(BrokenReads, ARowAppendedAfterTheRowsReadOfAStoppedStreamGoesLastAfterARefusedPost)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0.2");
    ASSERT_TRUE(stopWhileTheRowsCome());
    Dialogs().History.clear();
    TfrmQuery* q = lastQueryWindow();
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    ASSERT_LT(rows, kRows);
    expectAnAppendAfterTheRowsRead(server, *q, rows, "t", true);
}

// The same on a whole result: the row that a refused Post left being appended goes after the last row.
TEST_F(BrokenReads, ARowAppendedAfterAWholeResultGoesLastAfterARefusedPost)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0");
    TfrmQuery* q = readWhole();
    ASSERT_NE(q, nullptr);
    expectAnAppendAfterTheRowsRead(server, *q, kRows, "t", true);
}

// A table open whose connection was killed from another session while the rows came is a window of the rows
// read, with every after-open step of a whole one: the column width saved as it last closed, the ENUM pick
// list, the BLOB panel's check. A row appended after the rows read posts once.
TEST_F(BrokenReads, ATableOpenThatBrokeOffIsAWindowOfItsRowsWithAllAWholeOneHas)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0");
    TfrmTable* w = openTable("w");
    ASSERT_NE(w, nullptr);
    w->MySqlTable1->FieldByName("name")->SetDisplayWidth(33);
    w->SubWindow()->close();
    idleFor(50);
    ASSERT_TRUE(TDataWindow::OpenWindows().empty());

    setSlow(server, "0.2");
    bool killed = false;
    const auto killer = killSoon(server, "SELECT * FROM `w`", killed);
    w = openTable("w");
    ASSERT_TRUE(killed);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Lost connection"), std::string::npos) << boxes()[0];
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->MySqlTable1->Active());
    EXPECT_EQ(w->Caption(), "w table");
    const int rows = w->MySqlTable1->RecordCount();
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, kRows);
    EXPECT_EQ(w->MySqlTable1->FieldByName("name")->DisplayWidth(), 33);
    EXPECT_EQ(w->ExDBGrid1->Columns()[w->MySqlTable1->FieldByName("kind")->Index()]->PickList,
              (std::vector<std::string>{"red", "green"}));
    EXPECT_TRUE(w->HasBlobField());
    expectAnAppendAfterTheRowsRead(server, *w, rows, "t2");
}

// A row deleted with cached updates, then a Refresh that the user stopped while the rows came: the delete
// is still pending, and closing the window, which applies the cached changes, deletes the row on the server.
TEST_F(BrokenReads, ACachedDeleteOutlivesAStoppedRefreshAndGoesOutAtTheApply)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0");
    viewer().cbCachedUpdates->setChecked(true);
    TfrmTable* w = openTable("w");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->MySqlTable1->RecordCount(), kRows);
    click(*w, nbFirst);
    click(*w, nbNext);
    ASSERT_EQ(w->MySqlTable1->FieldByName("id")->AsInteger(), 2);
    Dialogs().Answer(mrOk);
    click(*w, nbDelete);
    ASSERT_EQ(w->MySqlTable1->RecordCount(), kRows - 1);
    Dialogs().History.clear();

    setSlow(server, "0.2");
    {
        StopClicker clicker;
        click(*w, nbRefresh);
        ASSERT_TRUE(clicker.clickedAt.has_value()) << "no Stop was offered";
    }
    QApplication::processEvents();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find(ServerStoppedText), std::string::npos) << boxes()[0];
    EXPECT_EQ(w->MySqlTable1->RecordCount(), kRows - 1);

    setSlow(server, "0");
    ClickMiddle(w->sbExit);
    idleFor(50);
    EXPECT_EQ(boxes().size(), 1u) << boxes().back();
    EXPECT_TRUE(TDataWindow::OpenWindows().empty());
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM " + QDb + ".t2 WHERE id = 2"), "0");
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM " + QDb + ".t2"), std::to_string(kRows - 1));
}

// Esc held down while a statement waits presses Stop once; its repeats do not reach the box that tells of
// the stop, which a fresh press of Esc closes. The box is the program's own, up while the command is.
TEST_F(BrokenReads, TheRepeatsOfTheEscThatPressedStopDoNotCloseTheStopsBox)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, "0");
    QTimer user;
    user.setInterval(50);
    bool pressed = false;
    std::string told;
    bool keptByRepeats = false;
    bool closedByAFreshPress = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (testing_support::ShownStopWindow() && !pressed) {
            pressed = true;
            sendKey(&main(), QEvent::KeyPress, Qt::Key_Escape);
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !told.empty()) return;
        told = box->text().toStdString();
        // the key still held: the keyboard repeats it as releases and presses
        for (int i = 0; i < 3; ++i) {
            sendKey(box, QEvent::KeyRelease, Qt::Key_Escape, true);
            sendKey(box, QEvent::KeyPress, Qt::Key_Escape, true);
        }
        idleFor(20);
        keptByRepeats = box->isVisible();
        sendKey(box, QEvent::KeyRelease, Qt::Key_Escape);
        sendKey(box, QEvent::KeyPress, Qt::Key_Escape);
        idleFor(20);
        closedByAFreshPress = QApplication::activeModalWidget() != box;
        if (!closedByAFreshPress) box->done(QMessageBox::Ok);
    });
    Dialogs().SetScripted(false);
    user.start();
    newEditor("SELECT SLEEP(8)").sbRunClick();
    user.stop();
    Dialogs().SetScripted(true);
    ASSERT_TRUE(pressed);
    EXPECT_NE(told.find(ServerStoppedText), std::string::npos) << told;
    EXPECT_TRUE(keptByRepeats);
    EXPECT_TRUE(closedByAFreshPress);
}

} // namespace
