// What runs while a command waits for the server, and how long the wait is one wait to the user. A resize
// of the main window lays the windows out but leaves the records of the dataset whose call waits alone
// until the call has ended; a button or scroll arrow held down stops repeating when the wait begins; and
// the count and Stop follow the whole command, so that a streamed open whose rows come half a second apart
// can be stopped like one long statement.
#include "tests/app/data_windows/table_window_fixture.h"

#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "controls/server_wait_view.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/monitor.h"
#include "data/driver/server_wait.h"
#include "grids/db_navigator.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/ui/busy_scope.h"
#include "tests/common/error_of.h"
#include "tests/common/sent_input.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ClickMiddle;
using testing_support::idleFor;
using testing_support::sendMouse;
using testing_support::AddLineArrow;
using testing_support::ShownStopWindow;

const std::string Db = "quorvex_command_waits " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

// The rows of t, one every Seconds. Each row is bigger than the server's 16 KB network buffer, so that the
// server sends it as soon as it is made: a streamed open waits for every row on its own.
std::string RowsApart(const char* Seconds)
{
    return std::string("SELECT SLEEP(") + Seconds + ") AS s, REPEAT('x', 17000) AS pad, t.* FROM t";
}




class CommandWaits : public TableWindowTest {
protected:
    CommandWaits() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        if (holder_) MySqlApi.mysql_close(holder_);
        holder_ = nullptr;
        TableWindowTest::TearDown();
    }

    // The table t with Rows rows (id 1..Rows), the program connected to its database, t chosen.
    void prepare(const testing_support::ServerParams& s, int Rows)
    {
        std::string values;
        for (int i = 1; i <= Rows; ++i)
            values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'row " + std::to_string(i) + "')";
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB",
                "INSERT INTO " + QDb + ".t VALUES " + values});
        chooseFirstTable(s, Db);
        Dialogs().History.clear();
    }

    static TfrmQuery* lastQueryWindow()
    {
        const auto& open = TDataWindow::OpenWindows();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (auto* q = dynamic_cast<TfrmQuery*>(*it)) return q;
        return nullptr;
    }

    static std::string programSession() { return DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()"); }

    // The ids of the dataset's records from the first to the last, joined by commas; reads the rest.
    static std::string allIds(TDataSet& Rows)
    {
        std::string ids;
        Rows.First();
        for (; !Rows.Eof(); Rows.Next()) ids += (ids.empty() ? "" : ",") + Rows.FieldByName("id")->AsString();
        return ids;
    }

    static std::string idsUpTo(int Count)
    {
        std::string ids;
        for (int i = 1; i <= Count; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
        return ids;
    }

    MYSQL* holder_ = nullptr;
};

// A window manager's resize of the main window while a maximised streamed query window reads its first
// rows: the resize used to free the record buffer that the waiting fetch then filled (smaller), or to fetch
// on the connection the call was waiting on (larger: "The connection is busy" and a window whose later
// fetches all failed).
TEST_F(CommandWaits, AResizeWhileAStreamedOpenWaitsSizesTheGridOnceTheCallHasEnded)
{
    QUORVEX_REQUIRE_SERVER(server);
    constexpr int kRows = 40;
    prepare(server, kRows);
    viewer().cbStoreResult->setChecked(false);
    main().showNormal();
    struct Case {
        const char* name;
        QSize to;
    };
    // Smaller: a window of fewer rows than the open has read by then (about half of them).
    for (const Case& test : {Case{"smaller", QSize(760, 300)}, Case{"larger", QSize(1200, 900)}}) {
        SCOPED_TRACE(test.name);
        main().resize(1000, 640);
        idleFor(50);
        Dialogs().History.clear();
        TfrmQueryEntering& editor = newEditor(RowsApart("0.2"));
        // The query window opens maximised like the editor window it is run from.
        editor.SubWindow()->showMaximized();
        bool resized = false;
        int buffersBefore = -1;
        int buffersAfter = -1;
        int gridHeightBefore = -1;
        int gridHeightAfter = -1;
        QTimer resizer;
        resizer.setInterval(20);
        QObject::connect(&resizer, &QTimer::timeout, [&] {
            TfrmQuery* q = lastQueryWindow();
            if (!q) return;
            // Three quarters into the rows that the open reads.
            const TDataSet& rows = *q->MySqlQuery1;
            if (!TBusyScope::Active() || rows.BufferedRecords() < std::max(2, rows.BufferCount() * 3 / 4)) return;
            if (!resized) {
                resized = true;
                buffersBefore = q->MySqlQuery1->BufferCount();
                gridHeightBefore = q->ExDBGrid1->height();
                main().resize(test.to);
            } else if (gridHeightAfter < 0 && q->ExDBGrid1->height() != gridHeightBefore) {
                gridHeightAfter = q->ExDBGrid1->height();
                buffersAfter = q->MySqlQuery1->BufferCount();
            }
        });
        resizer.start();
        editor.sbRunClick();
        resizer.stop();
        ASSERT_TRUE(resized) << "the open never waited";
        TfrmQuery* q = lastQueryWindow();
        ASSERT_NE(q, nullptr);
        // The window was laid out while the call waited, and the dataset's records were left as they were.
        ASSERT_GE(gridHeightAfter, 0) << "the grid never took the new size while the open waited";
        EXPECT_EQ((gridHeightAfter < gridHeightBefore), std::string(test.name) == "smaller");
        EXPECT_EQ(buffersAfter, buffersBefore);
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
        ASSERT_TRUE(q->MySqlQuery1->Active());
        // Back in the event loop the grid has caught up: the dataset buffers the rows the grid shows.
        idleFor(50);
        EXPECT_EQ(q->ExDBGrid1->DataLink().BufferCount(), q->ExDBGrid1->VisibleRowCount());
        EXPECT_EQ(q->MySqlQuery1->BufferCount(), q->ExDBGrid1->VisibleRowCount());
        // Every row is there once, in order, and the fetches after the open work.
        EXPECT_EQ(allIds(*q->MySqlQuery1), idsUpTo(kRows));
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
        main().MdiArea->closeAllSubWindows();
        idleFor(20);
    }
}

// A post that waits behind another session's row lock, started by a control that repeats while held: the
// scroll bar's arrow (let go while the post waits, a release the program never sees) and the navigator's
// Next (held until the post has returned). Their repeats used to post again inside the wait ("The
// connection is busy" boxes, one over the other, and a post that never returned).
TEST_F(CommandWaits, AControlHeldDownWhenAPostWaitsStopsRepeatingAndThePostGoesThroughOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, 40);
    struct Case {
        const char* name;
        bool scrollArrow;
        bool letGoDuringTheWait;
    };
    const Case cases[] = {{"the scroll bar's arrow", true, true}, {"the navigator's Next", false, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        main().MdiArea->closeAllSubWindows();
        idleFor(20);
        main().Action("ActionShowdata")->Execute();
        auto* w = dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
        ASSERT_NE(w, nullptr);
        w->DBXNavigator1->ButtonAction(nbFirst);
        const std::string edited = std::string("held ") + (test.scrollArrow ? "arrow" : "next");
        w->MySqlTable1->Edit();
        w->MySqlTable1->FieldByName("name")->SetAsString(edited);

        holder_ = open(server, Db.c_str());
        for (const char* sql : {"START TRANSACTION", "SELECT * FROM t WHERE id = 1 FOR UPDATE"}) {
            ASSERT_EQ(MySqlApi.mysql_query(holder_, sql), 0) << MySqlApi.mysql_error(holder_);
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(holder_)) MySqlApi.mysql_free_result(r);
        }
        int updates = 0;
        TZMySqlMonitor watch;
        watch.OnMonitorEvent = [&](const std::string& Sql, const std::string&) {
            if (Sql.rfind("UPDATE", 0) == 0) ++updates;
        };
        QWidget* control = test.scrollArrow ? static_cast<QWidget*>(w->ExDBGrid1->verticalScrollBar())
                                            : static_cast<QWidget*>(w->DBXNavigator1->Button(nbNext));
        const QPoint at = test.scrollArrow ? AddLineArrow(w->ExDBGrid1->verticalScrollBar())
                                           : control->rect().center();
        Dialogs().History.clear();
        if (test.letGoDuringTheWait)
            QTimer::singleShot(1500, control, [&] {
                QCoreApplication::postEvent(control, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                                     control->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                                                     Qt::NoButton, Qt::NoModifier));
            });
        QTimer::singleShot(2500, control, [&] { MySqlApi.mysql_query(holder_, "COMMIT"); });
        sendMouse(control, QEvent::MouseButtonPress, at);
        idleFor(3000);
        if (!test.letGoDuringTheWait) sendMouse(control, QEvent::MouseButtonRelease, at);
        // Nothing goes on repeating once the command has ended.
        idleFor(100);
        const int position = w->MySqlTable1->RecNo();
        idleFor(700);
        EXPECT_EQ(w->MySqlTable1->RecNo(), position);

        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(w->MySqlTable1->State(), dsBrowse);
        EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 1"), edited);
        MySqlApi.mysql_close(holder_);
        holder_ = nullptr;
    }
}

// A streamed open whose rows come half a second apart never waits two seconds on one call; the count and
// Stop follow the command. Stop at three seconds ends the open within a second, on the call that waits then;
// the connection goes on and the next command works.
TEST_F(CommandWaits, AStreamedOpenOfRowsThatComeApartIsCountedAndStoppedAsOneWait)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server, 60);
    viewer().cbStoreResult->setChecked(false);
    const std::string session = programSession();
    const Clock::time_point start = Clock::now();
    std::string told;
    bool offered = false;
    std::optional<Clock::time_point> clickedAt;
    QTimer::singleShot(3000, &main(), [&] {
        told = main().FRSB1->PanelText(5);
        QWidget* window = ShownStopWindow();
        offered = window != nullptr;
        if (!window) return;
        clickedAt = Clock::now();
        ClickMiddle(window->findChild<QPushButton*>("btnStop"));
    });
    newEditor(RowsApart("0.5")).sbRunClick();
    const Clock::time_point returned = Clock::now();
    ASSERT_TRUE(offered) << "no Stop was offered after three seconds; the status bar said: " << told;
    EXPECT_EQ(told.rfind(ServerWaitingText, 0), 0u) << told;
    ASSERT_TRUE(clickedAt.has_value());
    EXPECT_LT(std::chrono::duration<double>(returned - *clickedAt).count(), 1.0);
    EXPECT_LT(std::chrono::duration<double>(returned - start).count(), 5.0);
    EXPECT_NE(Dialogs().LastText().find(ServerStoppedText), std::string::npos) << Dialogs().LastText();
    TfrmQuery* stopped = lastQueryWindow();
    ASSERT_NE(stopped, nullptr);
    EXPECT_FALSE(ShownStopWindow());
    EXPECT_EQ(main().FRSB1->PanelText(5), "");

    // Back in the event loop. As after any failed read of a streamed result, the rows read before the stop
    // stay, and a later read tells the stop again instead of inventing an end.
    idleFor(20);
    const int rows = stopped->MySqlQuery1->RecordCount();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 60);
    const std::string later = testing_support::ErrorOf([&] { stopped->MySqlQuery1->Last(); });
    EXPECT_NE(later.find(ServerStoppedText), std::string::npos) << later;
    // The user's next command works, on the same connection.
    Dialogs().History.clear();
    EXPECT_EQ(programSession(), session);
    newEditor("SELECT COUNT(*) AS n FROM t").sbRunClick();
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    TfrmQuery* next = lastQueryWindow();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->MySqlQuery1->Active());
    EXPECT_EQ(next->MySqlQuery1->FieldByName("n")->AsString(), "60");
}

} // namespace
