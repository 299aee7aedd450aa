// The program while a statement waits for the server: its windows repaint, the status bar tells how long
// the wait has lasted, and from two seconds Stop is offered. A click on Stop ends a statement that waits
// behind another session's lock within a second, leaves that session's lock alone and keeps the program's
// connection; on a server that answers nothing at all, Stop drops the connection and the next statement
// reconnects.
#include "tests/app/data_windows/table_window_fixture.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "controls/server_wait_view.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/server_wait.h"
#include "tests/common/disposable_server.h"
#include "tests/common/error_of.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <functional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ShownStopWindow;
using testing_support::StopClicker;

const std::string Db = "quorvex_wait " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

class ServerWaits : public TableWindowTest {
protected:
    ServerWaits() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        // Back in the event loop: a stopped command has ended.
        QApplication::processEvents();
        if (holder_) MySqlApi.mysql_close(holder_);
        holder_ = nullptr;
        TableWindowTest::TearDown();
    }

    // The table t with two rows, the program connected to its database.
    void prepare(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB",
                "INSERT INTO " + QDb + ".t VALUES (1, 'one'), (2, 'two')"});
        chooseFirstTable(s, Db);
        Dialogs().History.clear();
    }

    TfrmTable* showData()
    {
        main().Action("ActionShowdata")->Execute();
        return TDataWindow::OpenWindows().empty() ? nullptr
                                                  : dynamic_cast<TfrmTable*>(TDataWindow::OpenWindows().back());
    }

    // Another session locks t for writing and keeps the lock.
    void lockTable(const testing_support::ServerParams& s)
    {
        if (holder_) MySqlApi.mysql_close(holder_);
        holder_ = open(s, Db.c_str());
        ASSERT_EQ(MySqlApi.mysql_query(holder_, "LOCK TABLES t WRITE"), 0) << MySqlApi.mysql_error(holder_);
    }

    // Whether a third session still finds t locked.
    bool stillLocked(const testing_support::ServerParams& s)
    {
        MYSQL* probe = open(s, Db.c_str());
        MySqlApi.mysql_query(probe, "SET SESSION lock_wait_timeout = 1");
        const bool locked = MySqlApi.mysql_query(probe, "UPDATE t SET name = name WHERE id = 1") != 0;
        MySqlApi.mysql_close(probe);
        return locked;
    }

    static std::string programSession() { return DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()"); }

    // Waits until the program's session is in the state Condition tells (a condition on the process list).
    static void waitForSession(const testing_support::ServerParams& s, const std::string& session,
                               const std::string& condition)
    {
        const std::string sql =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session + " AND " + condition;
        const Clock::time_point start = Clock::now();
        while (value(s, sql) != "1") {
            if (SecondsSince(start) > 5) {
                ADD_FAILURE() << "session " << session << " never came to " << condition;
                return;
            }
            usleep(10000);
        }
    }

    // Lets the statement that waits for the holder's lock end on the server before the stop's KILL reaches it.
    void releaseBeforeTheKill(const testing_support::ServerParams& s, const std::string& session,
                              const char* release, bool& killing)
    {
        SetServerStopHook([&s, session, release, &killing, this] {
            killing = true;
            waitForSession(s, session, "COMMAND = 'Query'");
            MySqlApi.mysql_query(holder_, release);
            waitForSession(s, session, "COMMAND = 'Sleep'");
        });
    }

    // Runs Sql in a new editor window; the message it showed ("" when none).
    std::string runInEditor(const std::string& Sql)
    {
        Dialogs().History.clear();
        newEditor(Sql).sbRunClick();
        return Dialogs().History.empty() ? std::string() : Dialogs().LastText();
    }

    static TfrmQuery* lastQueryWindow() { return dynamic_cast<TfrmQuery*>(frmQuery.data()); }

    // Runs Act while t is locked, stopped by a click on Stop: Act's error (its exception or the message it
    // showed) names the stop, comes within a second of the click, the lock holder keeps its lock and the
    // program's connection takes the next statement at once, on the same session.
    void expectStopped(const testing_support::ServerParams& s, const std::function<void()>& Act)
    {
        const std::string session = programSession();
        lockTable(s);
        Dialogs().History.clear();
        StopClicker clicker;
        std::string error = testing_support::ErrorOf(Act);
        const Clock::time_point returned = Clock::now();
        if (error == "no error") error = Dialogs().LastText();
        ASSERT_TRUE(clicker.clickedAt.has_value()) << "no Stop was offered";
        EXPECT_LT(std::chrono::duration<double>(returned - *clicker.clickedAt).count(), 1.0);
        EXPECT_NE(error.find(ServerStoppedText), std::string::npos) << error;
        EXPECT_EQ(clicker.caption, ServerStopCaption);
        EXPECT_FALSE(ShownStopWindow());
        // Back in the event loop the stopped command has ended: connections take statements again.
        QApplication::processEvents();
        EXPECT_TRUE(stillLocked(s));
        // The user's next command.
        const Clock::time_point next = Clock::now();
        EXPECT_EQ(programSession(), session);
        EXPECT_LT(SecondsSince(next), 1.0);
        MySqlApi.mysql_query(holder_, "UNLOCK TABLES");
    }

    MYSQL* holder_ = nullptr;
};

TEST_F(ServerWaits, StopEndsATableWindowsOpenRefreshAndPostBehindALock)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    expectStopped(server, [&] { showData(); });
    EXPECT_NE(Dialogs().LastText().find("An error ocurred while trying to open table"), std::string::npos);
    main().MdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfrmTable* w = showData();
    ASSERT_NE(w, nullptr);
    expectStopped(server, [&] { w->DBXNavigator1->ButtonAction(nbRefresh); });
    // Once the lock has gone, Refresh brings the rows back.
    w->DBXNavigator1->ButtonAction(nbRefresh);
    ASSERT_EQ(w->MySqlTable1->RecordCount(), 2);

    w->DBXNavigator1->ButtonAction(nbFirst);
    w->MySqlTable1->Edit();
    w->MySqlTable1->FieldByName("name")->SetAsString("edited");
    expectStopped(server, [&] { w->DBXNavigator1->ButtonAction(nbPost); });
    // Nothing reached the table; the edit is still the user's to post.
    EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 1"), "one");
    w->DBXNavigator1->ButtonAction(nbPost);
    EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 1"), "edited");
}

TEST_F(ServerWaits, StopEndsTheEditorsRunBehindALock)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    expectStopped(server, [&] { newEditor("SELECT * FROM t").sbRunClick(); });
    expectStopped(server, [&] { newEditor("UPDATE t SET name = 'x' WHERE id = 2").sbRunClick(); });
    EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 2"), "two");
}

// A statement that the server ends normally after the stop (KILL QUERY makes SLEEP return) is read to its
// end: the editor's Run says it was stopped, with the server's answer, and the connection takes the next
// Run, a table open and a script on the same session; so it does after a script whose SLEEP was stopped.
// The Stop window stands over the window whose statement waits.
TEST_F(ServerWaits, AStoppedSleepLeavesTheConnectionReadyForTheNextCommand)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    main().show();
    main().resize(1000, 700);
    const std::string session = programSession();
    TfrmQueryEntering& editor = newEditor("SELECT SLEEP(8)");
    QRect stopWindow, waitingWindow;
    std::string error;
    {
        StopClicker clicker([&](QWidget& w) {
            stopWindow = w.frameGeometry();
            if (const TfrmQuery* q = lastQueryWindow())
                waitingWindow = QRect(q->SubWindow()->mapToGlobal(QPoint(0, 0)), q->SubWindow()->size());
        });
        Dialogs().History.clear();
        editor.sbRunClick();
        ASSERT_TRUE(clicker.clickedAt.has_value());
        error = Dialogs().History.empty() ? std::string() : Dialogs().LastText();
    }
    EXPECT_NE(error.find(ServerStoppedText), std::string::npos) << error;
    EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
    // Over the query window whose statement waits, which lies away from the main window's corners.
    EXPECT_TRUE(waitingWindow.contains(stopWindow.center()))
        << "Stop at " << stopWindow.center().x() << "," << stopWindow.center().y();
    QApplication::processEvents();

    EXPECT_EQ(runInEditor("SELECT * FROM t"), "");
    ASSERT_NE(lastQueryWindow(), nullptr);
    EXPECT_EQ(lastQueryWindow()->MySqlQuery1->RecordCount(), 2);
    Dialogs().History.clear();
    TfrmTable* table = showData();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    EXPECT_EQ(table->MySqlTable1->RecordCount(), 2);
    EXPECT_EQ(programSession(), session);

    // A script: the statements before the stopped SLEEP stay done, none after it is sent; the next script runs.
    viewer().SetActivePage(TfrmProjectViewer::TSScripts);
    {
        StopClicker clicker;
        error = testing_support::ErrorOf(
            [&] { runInEditor("INSERT INTO t VALUES (3, 'three');\nSELECT SLEEP(8);\nINSERT INTO t VALUES (4, 'four')"); });
        ASSERT_TRUE(clicker.clickedAt.has_value());
    }
    EXPECT_NE(error.find(ServerStoppedText), std::string::npos) << error;
    QApplication::processEvents();
    EXPECT_EQ(runInEditor("INSERT INTO t VALUES (5, 'five')"), "");
    EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(id ORDER BY id) FROM " + QDb + ".t"), "1,2,3,5");
    EXPECT_EQ(programSession(), session);
}

// A streamed open stopped while its rows come: the half-made query window's gauge, set going by the fetch,
// comes to rest (it would animate on while the program idles).
TEST_F(ServerWaits, AStreamedOpenStoppedWhileItsRowsComeLeavesTheGaugeAtRest)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    viewer().cbStoreResult->setChecked(false);
    std::string error;
    {
        StopClicker clicker;
        error = runInEditor("SELECT seq, IF(seq = 3, SLEEP(8), 0) AS s FROM seq_1_to_3");
        ASSERT_TRUE(clicker.clickedAt.has_value());
    }
    EXPECT_NE(error.find(ServerStoppedText), std::string::npos) << error;
    EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
    ASSERT_NE(lastQueryWindow(), nullptr);
    EXPECT_EQ(lastQueryWindow()->GaugePanel().GaugeAttrs().Style(), gsPercent);
}

// A statement that ends just as the stop comes (the other session lets its lock go after the click, before
// the KILL reaches the server) ended: an UPDATE is done, and its one box tells the stop and that it was
// carried out. A table open whose SELECT ended so goes no further: the stop ends the user's command at its next
// statement, with one box and no window. The connection takes the next commands on the same session, which
// the late KILL does not interrupt.
TEST_F(ServerWaits, AStatementThatEndsJustAsTheStopComesIsTakenAsItEnded)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    const std::string session = programSession();
    struct Hook {
        ~Hook() { SetServerStopHook({}); }
    } hook;

    holder_ = open(server, Db.c_str());
    for (const char* sql : {"START TRANSACTION", "SELECT * FROM t WHERE id = 2 FOR UPDATE"}) {
        ASSERT_EQ(MySqlApi.mysql_query(holder_, sql), 0) << MySqlApi.mysql_error(holder_);
        if (MYSQL_RES* r = MySqlApi.mysql_store_result(holder_)) MySqlApi.mysql_free_result(r);
    }
    bool killing = false;
    releaseBeforeTheKill(server, session, "COMMIT", killing);
    {
        StopClicker clicker;
        EXPECT_EQ(runInEditor("UPDATE t SET name = 'x' WHERE id = 2"),
                  std::string(ServerStoppedText) + " The statement had already been carried out: 1 row affected.");
        ASSERT_TRUE(clicker.clickedAt.has_value());
    }
    EXPECT_TRUE(killing);
    QApplication::processEvents();
    EXPECT_EQ(value(server, "SELECT name FROM " + QDb + ".t WHERE id = 2"), "x");

    // A table open whose SELECT ends as the stop comes.
    ASSERT_EQ(MySqlApi.mysql_query(holder_, "LOCK TABLES t WRITE"), 0) << MySqlApi.mysql_error(holder_);
    killing = false;
    releaseBeforeTheKill(server, session, "UNLOCK TABLES", killing);
    {
        StopClicker clicker;
        Dialogs().History.clear();
        showData();
        ASSERT_TRUE(clicker.clickedAt.has_value());
    }
    EXPECT_TRUE(killing);
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_NE(Dialogs().LastText().find(ServerStoppedText), std::string::npos) << Dialogs().LastText();
    QApplication::processEvents();
    EXPECT_TRUE(windows<TfrmTable>().empty());

    EXPECT_EQ(runInEditor("SELECT name, SLEEP(0.3) AS s FROM t"), "");
    ASSERT_NE(lastQueryWindow(), nullptr);
    EXPECT_EQ(lastQueryWindow()->MySqlQuery1->RecordCount(), 2);
    EXPECT_EQ(lastQueryWindow()->MySqlQuery1->FieldByName("s")->AsString(), "0");
    EXPECT_EQ(programSession(), session);
}

// A script run from the editor on another page: Stop ends the statement that waits and the script with it;
// the statements before it stay done, none after it is sent.
TEST_F(ServerWaits, StopEndsAScriptAtTheStatementThatWaits)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    holder_ = open(server, Db.c_str());
    for (const char* sql : {"START TRANSACTION", "SELECT * FROM t WHERE id = 2 FOR UPDATE"}) {
        ASSERT_EQ(MySqlApi.mysql_query(holder_, sql), 0) << MySqlApi.mysql_error(holder_);
        if (MYSQL_RES* r = MySqlApi.mysql_store_result(holder_)) MySqlApi.mysql_free_result(r);
    }
    viewer().SetActivePage(TfrmProjectViewer::TSScripts);
    StopClicker clicker;
    std::string error = testing_support::ErrorOf([&] {
        newEditor("INSERT INTO t VALUES (3, 'three');\nUPDATE t SET name = 'x' WHERE id = 2;\n"
                  "INSERT INTO t VALUES (4, 'four')")
            .sbRunClick();
    });
    if (error == "no error") error = Dialogs().LastText();
    ASSERT_TRUE(clicker.clickedAt.has_value());
    EXPECT_LT(clicker.SinceClick(), 1.0);
    EXPECT_NE(error.find(ServerStoppedText), std::string::npos) << error;
    QApplication::processEvents();
    MySqlApi.mysql_query(holder_, "COMMIT");
    EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(id, ':', name ORDER BY id) FROM " + QDb + ".t"),
              "1:one,2:two,3:three");
}

// While the statement waits, the windows paint: a grab of what the main window has painted shows the status
// bar's count of the seconds and Stop is offered; before the wait neither was there.
TEST_F(ServerWaits, TheWindowsRepaintWhileAStatementWaitsAndTellHowLongItHasWaited)
{
    QUORVEX_REQUIRE_SERVER(server);
    prepare(server);
    main().show();
    main().resize(900, 600);
    QApplication::processEvents();
    const auto painted = [&] {
        QScreen* screen = main().windowHandle() ? main().windowHandle()->screen() : QGuiApplication::primaryScreen();
        return screen->grabWindow(main().winId()).toImage();
    };
    const QImage before = painted();
    QImage during;
    std::string told;
    StopClicker clicker([&](QWidget&) {
        told = main().FRSB1->PanelText(5);
        during = painted();
    });
    lockTable(server);
    newEditor("SELECT * FROM t").sbRunClick();
    ASSERT_TRUE(clicker.clickedAt.has_value());
    EXPECT_EQ(told.rfind(ServerWaitingText, 0), 0u) << told;
    ASSERT_EQ(during.size(), before.size());
    // The status bar's row of pixels changed while the call waited.
    const int bar = main().FRSB1->mapTo(&main(), QPoint(0, main().FRSB1->height() / 2)).y() *
                    during.height() / main().height();
    bool changed = false;
    for (int x = 0; x < during.width() && !changed; ++x) changed = during.pixel(x, bar) != before.pixel(x, bar);
    EXPECT_TRUE(changed) << "nothing was painted while the statement waited";
    EXPECT_EQ(main().FRSB1->PanelText(5), "");
    QApplication::processEvents();
    MySqlApi.mysql_query(holder_, "UNLOCK TABLES");
}

// A server that answers nothing (its process stopped): Stop drops the connection within six seconds, and once
// the server goes on, the next Run reconnects. A transaction open at the drop is told of.
TEST_F(ServerWaits, OnAServerThatAnswersNothingStopDropsTheConnectionAndTheNextRunReconnects)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer frozen(server);
    ASSERT_NE(frozen.Params().port, 0u);
    prepare(frozen.Params());
    const auto runInEditor = [&](const std::string& sql) {
        Dialogs().History.clear();
        newEditor(sql).sbRunClick();
        return Dialogs().History.empty() ? std::string() : Dialogs().LastText();
    };
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        if (inTransaction) {
            EXPECT_EQ(runInEditor("START TRANSACTION"), "");
            EXPECT_EQ(runInEditor("INSERT INTO t VALUES (3, 'three')"), "");
        }
        frozen.Freeze();
        StopClicker clicker;
        const std::string error = runInEditor("UPDATE t SET name = 'x' WHERE id = 1");
        const Clock::time_point returned = Clock::now();
        frozen.Thaw();
        QApplication::processEvents();
        ASSERT_TRUE(clicker.clickedAt.has_value());
        EXPECT_LT(std::chrono::duration<double>(returned - *clicker.clickedAt).count(), 6.0);
        EXPECT_NE(error.find("The server did not answer the stop"), std::string::npos) << error;
        if (inTransaction) {
            EXPECT_NE(error.find("the server has rolled back its work"), std::string::npos) << error;
        }
        EXPECT_EQ(runInEditor("UPDATE t SET name = 'y' WHERE id = 2"), "");
        EXPECT_EQ(main().FRSB1->PanelText(ConnectionPanel), ReconnectedText);
        // The dropped UPDATE may or may not have been done (a server that wakes up runs what reached it);
        // the transaction's row went with the connection.
        const std::string names =
            value(frozen.Params(), "SELECT GROUP_CONCAT(name ORDER BY id) FROM " + QDb + ".t");
        EXPECT_TRUE(names == "one,y" || names == "x,y") << names;
        runInEditor("UPDATE t SET name = 'one' WHERE id = 1");
        runInEditor("UPDATE t SET name = 'two' WHERE id = 2");
    }
}

} // namespace
