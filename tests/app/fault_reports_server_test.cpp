// One question decides every box: the server's answer (its refusal, a lost connection, the user's stop) is a
// plain box with its text; a fault of the program, wherever it is caught, reaches the exception report with its
// log entry ("Application Error", ExcMagic.Log) - the editor's Run, a users window read, and a fault met while
// the user's stop holds the command.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "app/users/users_window.h"
#include "data/driver/server_wait.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <errmsg.h>
#include <mysqld_error.h>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class FaultReports : public ServerCommands {
protected:
    const std::string sfx = std::to_string(getpid());
    const std::string db = "qv_faults" + sfx, reader = "qv_reader" + sfx;

    void SetUp() override
    {
        ServerCommands::SetUp();
        if (const auto s = testing_support::sandboxServer()) {
            dropAll(*s);
            run(*s, {"CREATE DATABASE " + db, "CREATE TABLE " + db + ".t (id INT PRIMARY KEY)",
                     "INSERT INTO " + db + ".t VALUES (1), (2)",
                     // reads mysql.user, but not mysql.db
                     "CREATE USER '" + reader + "'@'%' IDENTIFIED BY 'pw'",
                     "GRANT SELECT ON mysql.user TO '" + reader + "'@'%'"});
        }
    }
    void TearDown() override
    {
        if (const auto s = testing_support::sandboxServer()) dropAll(*s);
        ServerCommands::TearDown();
    }
    void dropAll(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + db, "DROP USER IF EXISTS '" + reader + "'@'%'"});
    }

    std::string log() const { return readFile(home_ + "/ExcMagic.Log"); }

    // What the user was shown first since the mark, and whether it was the exception report with a log entry
    // that holds Text.
    struct TTold {
        std::string text, caption;
        bool logged = false;
    };
    TTold told(size_t LogMark, const std::string& Text)
    {
        TTold t;
        if (Dialogs().History.empty()) return t;
        t.text = Dialogs().History.front().Text;
        t.caption = Dialogs().History.front().Caption;
        t.logged = log().substr(LogMark).find(Text) != std::string::npos;
        return t;
    }
};

const char* const ProgramFault = "A fault of the program on the read's road";

// The SQL editor's Run: a statement the server refuses is a plain box with the server's text under the
// program's own; a fault of the program met while the result opens (an event handler of the window's dataset
// that throws) is the exception report with its log entry, and no window of the unfinished Run stays. The next
// Run works.
TEST_F(FaultReports, TheEditorsRunTellsARefusalPlainlyAndReportsAFault)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectProgram(server);
    selectDatabase(db);
    viewer().LVDBDblClick();
    struct TCase {
        const char* what;
        const char* sql;
        bool fault;
        std::string text;
    };
    const TCase cases[] = {
        {"a statement the server refuses", "SELECT * FROM no_such_table_here", false, "doesn't exist"},
        {"a fault of the program while the result opens", "SELECT id FROM t", true, ProgramFault},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmQueryEntering& editor = newEditor(c.sql);
        Dialogs().History.clear();
        const size_t mark = log().size();
        const size_t before = queryWindows().size();
        // The Run makes its query window and lets pending events run before it opens the result: the new
        // window's dataset then gets a handler of the program's that fails.
        QTimer hook;
        hook.setInterval(0);
        const QPointer<QWidget> older = frmQuery;
        QObject::connect(&hook, &QTimer::timeout, [&hook, older] {
            auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
            if (!q || q == older.data()) return;
            q->MySqlQuery1->AfterOpen = [](TDataSet*) { throw Exception(ProgramFault); };
            hook.stop();
        });
        if (c.fault) hook.start();
        testing_support::clickMiddle(editor.sbRun);
        QApplication::processEvents();
        EXPECT_FALSE(hook.isActive()) << "the fault was never put on the Run's road";
        hook.stop();
        const TTold t = told(mark, c.text);
        EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
        EXPECT_EQ(t.caption == "Application Error", c.fault) << t.caption;
        EXPECT_EQ(t.logged, c.fault);
        if (c.fault) EXPECT_EQ(queryWindows().size(), before) << "a window of a Run that did not end";
    }
    // the next Run gives its rows
    Dialogs().History.clear();
    testing_support::clickMiddle(newEditor("SELECT id FROM t").sbRun);
    QApplication::processEvents();
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->MySqlQuery1->RecordCount(), 2);
}

// Main > Users > View user, an account clicked in the tree: the server's refusal of a grant table's read (a
// log-in that may read mysql.user but not mysql.db) is a plain box with the server's text, and the window
// keeps the account it showed; a fault of the program in the read is the exception report with its log entry,
// never a box that passes it off as the server's answer.
TEST_F(FaultReports, AUsersWindowReadTellsARefusalPlainlyAndReportsAFault)
{
    QUORVEX_REQUIRE_SERVER(server);
    struct TCase {
        const char* what;
        bool fault;
        std::string text;
    };
    const TCase cases[] = {
        {"the server refuses mysql.db to the log-in", false, "SELECT command denied"},
        {"a fault of the program in the read", true, ProgramFault},
    };
    testing_support::ServerParams limited = server;
    limited.user = reader;
    limited.password = "pw";
    connectProgram(limited);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTold t;
        std::string current;
        bool opened = false;
        Dialogs().AnswerModal([&](QDialog& d) {
            auto* w = dynamic_cast<TfrmUsers*>(&d);
            if (!w) return;
            opened = true;
            if (c.fault) w->UsersQuery->AfterOpen = [](TDataSet*) { throw Exception(ProgramFault); };
            QTreeWidgetItem* n = w->FindAccount(reader + "@%");
            ASSERT_NE(n, nullptr);
            w->TVUsers->scrollToItem(n);
            Dialogs().History.clear();
            const size_t mark = log().size();
            // the user's click on the account
            const QPoint at = w->TVUsers->visualItemRect(n).center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, at, w->TVUsers->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(w->TVUsers->viewport(), &e);
            }
            QApplication::processEvents();
            t = told(mark, c.text);
            current = w->TVUsers->currentItem() ? StdStr(w->TVUsers->currentItem()->text(0)) : std::string();
            w->UsersQuery->AfterOpen = nullptr;
        });
        main().Action("ActionShowUsers")->trigger();
        ASSERT_TRUE(opened);
        EXPECT_NE(t.text.find(c.text), std::string::npos) << t.text;
        EXPECT_EQ(t.caption == "Application Error", c.fault) << t.caption;
        EXPECT_EQ(t.logged, c.fault);
        EXPECT_EQ(current, "") << "the window shows an account it could not read";
    }
}

// After the user's stop every statement of the command fails at once with the stop's text: those failures are
// the stop, one plain box. A fault of the program met while the stop holds stays a fault for the report: a
// statement that gave no result, commands out of sync, a command begun inside another, a dataset's own error.
TEST_F(FaultReports, AFaultWhileAStopHoldsIsStillAFault)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    connectProgram(testing_support::Through(link, server));
    struct TSeen {
        std::string stopped;
        bool held = false, stopAnswer = false, heldAnswer = false, datasetStop = false;
        bool noResult = true, outOfSync = true, nested = true, datasetFault = true;
    } seen;
    TAction action("ActionProbe", "", "Probe", &main());
    action.OnExecute = [&] {
        TServerCall call(main());
        call.Open();
        link.HoldAnswerTo("SELECT 'held'");
        try {
            call.Rows("SELECT 'held'");
        } catch (const ECommandFailure& e) {
            seen.stopped = e.what();
            seen.stopAnswer = TheServersAnswer(e);
        }
        link.Release();
        try {
            call.Rows("SELECT 'after the stop'");
        } catch (const ECommandFailure& e) {
            seen.held = true;
            seen.heldAnswer = TheServersAnswer(e);
        }
        seen.datasetStop = TheServersAnswer(EDatabaseError(seen.stopped));
        seen.noResult = TheServersAnswer(ECommandFailure("The statement gave no result.", 0));
        seen.outOfSync = TheServersAnswer(ECommandFailure("Commands out of sync; you can't run this command now",
                                                          CR_COMMANDS_OUT_OF_SYNC));
        seen.nested = TheServersAnswer(ECommandFailure(DirectCommandBusyText, 0));
        seen.datasetFault = TheServersAnswer(EDatabaseError("Unknown field NAME"));
        throw ECommandFailure(seen.stopped, ER_QUERY_INTERRUPTED);
    };
    SetStopAnswerSeconds(1);
    Dialogs().SetScripted(false);
    {
        const testing_support::StoppingUser user;
        action.trigger();
        EXPECT_EQ(user.stopsOffered, 1);
        EXPECT_EQ(user.boxes.size(), 1u) << testing::PrintToString(user.boxes);
    }
    Dialogs().SetScripted(true);
    SetStopAnswerSeconds(kStopAnswerSeconds);
    EXPECT_FALSE(seen.stopped.empty());
    EXPECT_TRUE(seen.stopAnswer) << seen.stopped;
    EXPECT_TRUE(seen.held);
    EXPECT_TRUE(seen.heldAnswer);
    EXPECT_TRUE(seen.datasetStop);
    EXPECT_FALSE(seen.noResult);
    EXPECT_FALSE(seen.outOfSync);
    EXPECT_FALSE(seen.nested);
    EXPECT_FALSE(seen.datasetFault);
    // once the command has ended, the stop's text is no longer the answer of anything running
    QApplication::processEvents();
    EXPECT_FALSE(ServerStopAsked());
    EXPECT_FALSE(TheServersAnswer(EDatabaseError(seen.stopped)));
}

} // namespace
