// The lists the program reads after a log-in (the databases, a database's tables, the structure report's
// fields, the tables to borrow a structure from) stopped by the user while the server holds its answer (the
// sandbox server behind the tests' slow link): the user reads one box that says so, and nothing read short is
// shown as the whole - no empty database list of a connected server, no tables page of a database without
// tables, no report, no empty choice of tables. Then the same command works. So do the server commands whose
// box tells what the server did (Create DB, Ping, Shutdown, Drop DB), stopped or cut off by a lost connection:
// the one box, and no word of what did not happen. The program's real modal boxes run here, with their own
// event loops.
#include "tests/app/server_fixture.h"

#include "app/data_windows/create_table_dialog.h"
#include "controls/dual_list_dialog.h"
#include "controls/folder_dialog.h"
#include "controls/server_wait_view.h"
#include "data/driver/server_wait.h"
#include "tests/common/slow_link.h"
#include "tests/common/loop_check_listener.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testing_support::ClickMiddle;
using testing_support::ShownStopWindow;
using testing_support::SlowLink;

// ctest runs the cases side by side: each has a database of its own.
const std::string Db = "quorvex_listings_" + std::to_string(getpid());
const std::string BrokenDb = "quorvex_broken_view_" + std::to_string(getpid());

// The client library's text of a connection lost while the server ran the statement.
const std::string LostText = "Lost connection";

// A network that broke while the server ran a statement: cuts the connection whose answer Link holds, as
// soon as one is held (it looks every 100 ms while it lives).
class TCutHeld {
public:
    explicit TCutHeld(SlowLink& Link) : link_(Link), before_(Link.Cut())
    {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (link_.Cut() > before_) timer_.stop();
            else link_.CutHeld();
        });
        timer_.start();
    }

private:
    SlowLink& link_;
    int before_;
    QTimer timer_;
};

class StoppedListings : public ServerCommands {
protected:
    // A log-in of the test's own, made anew with no rights but those the test grants it (Account names it in
    // statements): the program logged in so cannot harm the shared server.
    struct TLesserLogIn {
        testing_support::ServerParams Params;
        std::string Account;
    };
    TLesserLogIn lesserLogIn(const testing_support::ServerParams& s, const std::string& name)
    {
        TLesserLogIn l{s, "'" + name + "_" + std::to_string(getpid()) + "'@'127.0.0.1'"};
        l.Params.user = name + "_" + std::to_string(getpid());
        l.Params.password = name + "-pw";
        run(s, {"DROP USER IF EXISTS " + l.Account, "CREATE USER " + l.Account + " IDENTIFIED BY '" + l.Params.password + "'"});
        return l;
    }

    // What the user met while Action ran: clicks Stop each time it is offered, and OK on every box; any
    // other dialog goes to Dialog.
    struct TMet {
        int stopsOffered = 0;
        std::vector<std::string> boxes;
    };
    static TMet asUser(const std::function<void()>& Action, const std::function<void(QWidget&)>& Dialog = {},
                       bool PressStop = true, std::function<void()> AfterStop = {})
    {
        Dialogs().SetScripted(false);
        TMet met;
        {
            testing_support::StoppingUser user(Dialog, PressStop);
            user.afterStop = std::move(AfterStop);
            Action();
            met = {user.stopsOffered, user.boxes};
        }
        Dialogs().SetScripted(true);
        QApplication::processEvents();
        return met;
    }

    static void expectOneStopBox(const TMet& Met)
    {
        EXPECT_EQ(Met.stopsOffered, 1);
        ASSERT_EQ(Met.boxes.size(), 1u) << (Met.boxes.empty() ? std::string("no box") : Met.boxes.back());
        // The statement had ended at the server, but its answer never came: the connection went.
        EXPECT_EQ(Met.boxes[0], ServerDropText(TStopDrop::Answered));
    }

    std::string report() const { return home_ + "/dbstruct.txt"; }
};

TEST_F(StoppedListings, AStoppedListTellsOnceAndShowsNothingReadShort)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db,
                 "CREATE TABLE " + Db + ".t (id INT PRIMARY KEY, name VARCHAR(20))"});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);

    {
        SCOPED_TRACE("the databases after the log-in");
        link.HoldAnswerTo("SHOW DATABASES");
        const TMet met = asUser([&] { connectProgram(through); });
        link.Release();
        expectOneStopBox(met);
        EXPECT_EQ(viewer().LVDB->count(), 0) << "a list read short stands for the server's databases";
        connectProgram(through);
        EXPECT_GT(viewer().LVDB->count(), 0);
    }
    for (const std::string& held : {Db, std::string("SHOW TABLES")}) {
        SCOPED_TRACE("a database's tables, the answer held to " + held);
        selectDatabase(Db);
        viewer().SetActivePage(TfrmProjectViewer::TSDatabases);
        link.HoldAnswerTo(held);  // the database's name: its select
        const TMet met = asUser([&] { viewer().LVDBDblClick(); });
        link.Release();
        expectOneStopBox(met);
        EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSDatabases)
            << "the tables page of a database without tables";
        EXPECT_EQ(main().ListedDatabase(), "");
        viewer().LVDBDblClick();
        EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSTables);
        EXPECT_EQ(captions(viewer().LVTables), std::vector<std::string>{"t"});
    }
    {
        SCOPED_TRACE("the structure report");
        std::filesystem::remove(report());
        link.HoldAnswerTo("SHOW FIELDS");
        const TMet met = asUser([&] { main().Action("ActionDumpDBStruct")->trigger(); });
        link.Release();
        expectOneStopBox(met);
        EXPECT_FALSE(std::filesystem::exists(report())) << "a report of part of the database";
        main().Action("ActionDumpDBStruct")->Execute();
        EXPECT_NE(readFile(report()).find("t table:"), std::string::npos) << readFile(report());
    }
    {
        SCOPED_TRACE("the tables to borrow a structure from, in the create-table dialog");
        link.HoldAnswerTo("SHOW TABLES");
        bool borrowed = false;
        bool listShown = false;
        const TMet met = asUser([&] { main().Action("ActionCreateTable")->Execute(); }, [&](QWidget& Dialog) {
            if (auto* create = dynamic_cast<TfrmCreatetbl*>(&Dialog); create && !borrowed) {
                // clicked from the dialog's own loop: this timer goes on meanwhile to click Stop
                borrowed = true;
                QTimer::singleShot(0, create, [create] {
                    create->btnBorrowClick();
                    create->BitBtn3->click();
                });
            } else if (auto* list = dynamic_cast<TDualListForm*>(&Dialog)) {
                listShown = true;
                list->done(0);
            }
        });
        link.Release();
        expectOneStopBox(met);
        EXPECT_TRUE(borrowed);
        EXPECT_FALSE(listShown) << "the tables of a database without tables";
    }
    run(server, {"DROP DATABASE " + Db});
}

// The server commands that read what they show (the status report, the process list, Kill process's list,
// Active users) and Borrow's structure of the chosen table, stopped while the server holds the answer to the
// read: one box, and nothing read short is written, shown or offered; Active users keeps the list it had.
TEST_F(StoppedListings, AStoppedServerCommandTellsOnceAndShowsNothingReadShort)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db,
                 "CREATE TABLE " + Db + ".lk (id INT PRIMARY KEY, name VARCHAR(20) DEFAULT 'x')"});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);
    connectProgram(through);
    selectDatabase(Db);
    const std::string info = home_ + "/info.txt";
    main().Action("ActionShowActiveUsers")->trigger();
    const std::vector<std::string> users = captions(viewer().LVCurrentUsers);
    ASSERT_FALSE(users.empty());

    struct TCase {
        const char* action;
        const char* held;
        size_t boxesBefore;  // the boxes the command shows before its read
    };
    for (const TCase& c : {TCase{"ActionShowStatus", "SHOW GLOBAL STATUS", 1}, TCase{"ActionShowProcesses", "SHOW PROCESSLIST", 0},
                           TCase{"ActionKillProcess", "SHOW PROCESSLIST", 0}, TCase{"ActionShowActiveUsers", "SHOW PROCESSLIST", 0},
                           TCase{"ActionCreateTable", "DESCRIBE", 0}}) {
        SCOPED_TRACE(c.action);
        std::filesystem::remove(info);
        link.HoldAnswerTo(c.held);
        bool listShown = false;
        bool borrowed = false;
        const TMet met = asUser([&] { main().Action(c.action)->trigger(); }, [&](QWidget& Dialog) {
            if (auto* list = dynamic_cast<TDualListForm*>(&Dialog)) {
                // Borrow's tables: the user takes lk; Kill's list is never offered
                listShown = std::string(c.action) != "ActionCreateTable";
                list->IncAllBtn->click();
                list->OkBtn->click();
            } else if (auto* create = dynamic_cast<TfrmCreatetbl*>(&Dialog); create && !borrowed) {
                // clicked from the dialog's own loop: this timer goes on meanwhile to click Stop
                borrowed = true;
                QTimer::singleShot(0, create, [create] {
                    create->btnBorrow->click();
                    create->BitBtn3->click();
                });
            }
        });
        link.Release();
        ASSERT_EQ(met.boxes.size(), c.boxesBefore + 1) << met.boxes.back();
        EXPECT_EQ(met.boxes.back(), ServerDropText(TStopDrop::Answered));
        EXPECT_EQ(met.stopsOffered, 1);
        EXPECT_FALSE(listShown) << "a list of processes read short";
        EXPECT_FALSE(std::filesystem::exists(info)) << "a status report without the status";
        EXPECT_EQ(captions(viewer().LVCurrentUsers), users);
    }
    run(server, {"DROP DATABASE " + Db});
}

// Create database and Dump data stopped where they wait for the server (the CREATE DATABASE's answer held;
// the dump's connect held from its start), and Create database whose connection is lost while the server runs
// its statement: one box that tells the stop or the lost connection and nothing after it - no second
// "Connection not accepted!", no workspace cleared and no log-in inside the ended command. The list of
// databases stays, and the next double-click on a database lists its tables at once.
TEST_F(StoppedListings, AStoppedOrLostCreateOrDumpTellsOnceAndLeavesTheDatabases)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string created = "quorvex_created_" + std::to_string(getpid());
    run(server, {"DROP DATABASE IF EXISTS " + Db, "DROP DATABASE IF EXISTS " + created, "CREATE DATABASE " + Db,
                 "CREATE TABLE " + Db + ".t (id INT PRIMARY KEY)"});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    connectProgram(testing_support::Through(link, server));
    const std::vector<std::string> databases = captions(viewer().LVDB);
    ASSERT_FALSE(databases.empty());

    struct TCase {
        const char* action;
        const char* held;  // the statement whose answer is held; nullptr: every new connection from its start
        bool lost;         // the held connection is cut rather than stopped
    };
    for (const TCase& c : {TCase{"ActionCreateDB", "CREATE DATABASE", false}, TCase{"ActionDumpDBData", nullptr, false},
                           TCase{"ActionCreateDB", "CREATE DATABASE", true}}) {
        SCOPED_TRACE(std::string(c.action) + (c.lost ? ", its connection lost" : ", stopped"));
        selectDatabase(Db);
        const TMet met = asUser(
            [&] {
                std::optional<TCutHeld> cut;
                if (c.lost) cut.emplace(link);
                if (c.held) link.HoldAnswerTo(c.held);
                else link.Hold();
                main().Action(c.action)->trigger();
            },
            [&](QWidget& Dialog) {
                if (auto* name = qobject_cast<QInputDialog*>(&Dialog)) {
                    name->setTextValue(QStr(created));
                    testing_support::ClickMiddle(name->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
                } else if (auto* question = qobject_cast<QMessageBox*>(&Dialog)) {
                    testing_support::ClickMiddle(question->button(QMessageBox::Yes));
                }
            },
            !c.lost);
        link.Release();
        ASSERT_FALSE(met.boxes.empty());
        EXPECT_EQ(met.boxes.size(), 1u) << met.boxes.back();
        if (c.lost) {
            EXPECT_EQ(met.boxes[0].rfind(LostText, 0), 0u) << met.boxes[0];
        } else {
            EXPECT_EQ(met.stopsOffered, 1);
            EXPECT_TRUE(met.boxes[0].rfind(ServerStoppedText, 0) == 0 ||
                        met.boxes[0] == ServerDropText(TStopDrop::Answered))
                << met.boxes[0];
        }
        EXPECT_EQ(captions(viewer().LVDB), databases) << "the databases of a cleared workspace";

        const std::vector<std::string> listed = captions(viewer().LVDB);
        const int at = int(std::find(listed.begin(), listed.end(), Db) - listed.begin());
        ASSERT_LT(at, int(listed.size()));
        Dialogs().History.clear();
        QListWidgetItem* item = viewer().LVDB->item(at);
        viewer().LVDB->setCurrentItem(item);
        testing_support::sendMouse(viewer().LVDB->viewport(), QEvent::MouseButtonDblClick,
                                   viewer().LVDB->visualItemRect(item).center());
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
        EXPECT_EQ(main().ListedDatabase(), Db);
        EXPECT_EQ(captions(viewer().LVTables), std::vector<std::string>{"t"});
        viewer().SetActivePage(TfrmProjectViewer::TSDatabases);
    }
    run(server, {"DROP DATABASE " + Db, "DROP DATABASE IF EXISTS " + created});
}

// The user's click on a button of the main window's toolbar.
void clickToolButton(TMainfrm& Main, const char* Action)
{
    QWidget* button = Main.ToolBar1->widgetForAction(Main.Action(Action));
    ASSERT_NE(button, nullptr) << Action;
    ClickMiddle(button);
}

// A ping is no statement: what the client sends for it (a packet of one byte, COM_PING).
const std::string PingPacket("\x01\x00\x00\x00\x0e", 5);

// Ping (the toolbar's button) while the server holds its answer, stopped by the user or its connection lost:
// one box with the stop's or the lost connection's text, and no "Dead!" (nor "Alive!") after it. The next
// ping, with the server answering, says "Alive!".
TEST_F(StoppedListings, AStoppedOrLostPingTellsOnceAndTheNextOneIsAnswered)
{
    QUORVEX_REQUIRE_SERVER(server);
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    connectProgram(testing_support::Through(link, server));
    ASSERT_GT(viewer().LVDB->count(), 0);

    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "its connection lost" : "stopped");
        const TMet met = asUser(
            [&] {
                std::optional<TCutHeld> cut;
                if (lost) cut.emplace(link);
                link.HoldAnswerTo(PingPacket);
                clickToolButton(main(), "ActionPingServer");
            },
            {}, !lost);
        link.Release();
        ASSERT_EQ(met.boxes.size(), 1u) << met.boxes.back();
        if (lost) {
            EXPECT_EQ(met.boxes[0].rfind(LostText, 0), 0u) << met.boxes[0];
        } else {
            EXPECT_EQ(met.stopsOffered, 1);
            EXPECT_EQ(met.boxes[0], ServerDropText(TStopDrop::Answered));
        }
        EXPECT_EQ(testing_support::LeftAfterActions(), "");

        const TMet next = asUser([&] { clickToolButton(main(), "ActionPingServer"); });
        EXPECT_EQ(next.stopsOffered, 0);
        EXPECT_EQ(next.boxes, std::vector<std::string>{"Alive!"});
    }
}

// Shutdown (the toolbar's button) with a log-in that may not shut the server down, so that the shared server
// stays up whatever the test does. Refused, the box gives the server's text, and "Still alive!" follows: the
// server answered. Stopped or cut off while the server holds its answer, one box with the stop's or the lost
// connection's text says that whether the server is going down is not known: neither "Killed!" nor "Still
// alive!". The next command reaches the server.
TEST_F(StoppedListings, AShutdownRefusedStoppedOrLostSaysNoMoreThanIsKnown)
{
    QUORVEX_REQUIRE_SERVER(server);
    const TLesserLogIn lesser = lesserLogIn(server, "quorvex_noshut");
    const testing_support::ServerParams& weak = lesser.Params;
    const std::string& account = lesser.Account;
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    connectProgram(testing_support::Through(link, weak));
    ASSERT_GT(viewer().LVDB->count(), 0);
    const std::string unknown = "Whether the server is shutting down is not known.";

    enum TEnd { Refused, Stopped, Lost };
    for (const TEnd end : {Refused, Stopped, Lost}) {
        SCOPED_TRACE(end == Refused ? "refused" : end == Stopped ? "stopped" : "its connection lost");
        const TMet met = asUser(
            [&] {
                std::optional<TCutHeld> cut;
                if (end == Lost) cut.emplace(link);
                if (end != Refused) link.HoldAnswerTo("SHUTDOWN");
                clickToolButton(main(), "ActionShutdown");
            },
            {}, end == Stopped);
        link.Release();
        ASSERT_FALSE(met.boxes.empty());
        switch (end) {
        case Refused:
            ASSERT_EQ(met.boxes.size(), 2u) << met.boxes.back();
            EXPECT_NE(met.boxes[0].find("SHUTDOWN privilege"), std::string::npos) << met.boxes[0];
            EXPECT_EQ(met.boxes[1], "Still alive!");
            break;
        case Stopped:
            ASSERT_EQ(met.boxes.size(), 1u) << met.boxes.back();
            EXPECT_EQ(met.stopsOffered, 1);
            EXPECT_EQ(met.boxes[0], ServerDropText(TStopDrop::Answered) + " " + unknown);
            break;
        case Lost:
            ASSERT_EQ(met.boxes.size(), 1u) << met.boxes.back();
            EXPECT_EQ(met.boxes[0].rfind(LostText, 0), 0u) << met.boxes[0];
            // two sentences, whatever the client library's text ends with
            EXPECT_NE(met.boxes[0].find(". " + unknown), std::string::npos) << met.boxes[0];
            break;
        }
        const TMet next = asUser([&] { clickToolButton(main(), "ActionPingServer"); });
        EXPECT_EQ(next.boxes, std::vector<std::string>{"Alive!"});
    }
    run(server, {"DROP USER " + account});
}

// Drop DB (the database list's menu) answered Yes, then stopped or cut off while the server holds its answer:
// one box with the stop's or the lost connection's text after the question, and the workspace as it was (no
// move to the servers page as after a drop the server answered). The next log-in lists the databases as the
// server has them. A log-in with fewer rights is refused in the server's words, and the drop's last steps
// follow: the servers page, to connect again.
TEST_F(StoppedListings, AStoppedLostOrRefusedDropDatabaseTellsTheServersAnswer)
{
    QUORVEX_REQUIRE_SERVER(server);
    const TLesserLogIn lesser = lesserLogIn(server, "quorvex_nodrop");
    const testing_support::ServerParams& weak = lesser.Params;
    const std::string& account = lesser.Account;
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "GRANT SELECT ON " + Db + ".* TO " + account});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const auto onServer = [&] {
        return value(server, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + Db + "'") == "1";
    };
    const auto listed = [&] {
        const std::vector<std::string> dbs = captions(viewer().LVDB);
        return std::find(dbs.begin(), dbs.end(), Db) != dbs.end();
    };

    enum TEnd { Stopped, Lost, Refused };
    for (const TEnd end : {Stopped, Lost, Refused}) {
        SCOPED_TRACE(end == Refused ? "refused" : end == Stopped ? "stopped" : "its connection lost");
        if (!onServer()) run(server, {"CREATE DATABASE " + Db});
        const testing_support::ServerParams as = testing_support::Through(link, end == Refused ? weak : server);
        connectProgram(as);
        selectDatabase(Db);
        viewer().SetActivePage(TfrmProjectViewer::TSDatabases);
        const std::vector<std::string> databases = captions(viewer().LVDB);
        const TMet met = asUser(
            [&] {
                std::optional<TCutHeld> cut;
                if (end == Lost) cut.emplace(link);
                if (end != Refused) link.HoldAnswerTo("DROP DATABASE");
                main().Action("ActionDropDB")->trigger();
            },
            {}, end == Stopped);
        link.Release();
        ASSERT_EQ(met.boxes.size(), 2u) << met.boxes.back();
        EXPECT_EQ(met.boxes[0], "Delete database " + Db + "?");
        switch (end) {
        case Stopped:
            EXPECT_EQ(met.stopsOffered, 1);
            EXPECT_EQ(met.boxes[1], ServerDropText(TStopDrop::Answered));
            break;
        case Lost: EXPECT_EQ(met.boxes[1].rfind(LostText, 0), 0u) << met.boxes[1]; break;
        case Refused:
            EXPECT_NE(met.boxes[1].find("Access denied for user '" + weak.user + "'"), std::string::npos) << met.boxes[1];
            EXPECT_TRUE(onServer());
            break;
        }
        if (end == Refused) {
            EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSServers);
        } else {
            EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSDatabases) << "the servers page after a drop not told";
            EXPECT_EQ(captions(viewer().LVDB), databases);
        }
        EXPECT_EQ(testing_support::LeftAfterActions(), "");

        // The user connects again: the list is the server's.
        Dialogs().History.clear();
        connectProgram(as);
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
        EXPECT_GT(viewer().LVDB->count(), 0);
        EXPECT_EQ(listed(), onServer());
    }
    run(server, {"DROP DATABASE IF EXISTS " + Db, "DROP USER " + account});
}

// The user's Esc, as the window system delivers it to the window in front.
void pressEscape(QWidget* Front)
{
    QTest::keyPress(Front->windowHandle(), Qt::Key_Escape);
    QTest::qWait(20);
    QTest::keyRelease(Front->windowHandle(), Qt::Key_Escape);
}

// The seconds a status text "Waiting for the server: N s" tells; -1 for another text.
int toldSeconds(const std::string& Told)
{
    if (Told.rfind(ServerWaitingText, 0) != 0) return -1;
    return std::stoi(Told.substr(std::string(ServerWaitingText).size()));
}

// Borrow's structure read, after time in the choice of tables (Create table > Borrow... > a table > OK), held
// by the server and stopped by an Esc from the keyboard: the time the choice held the command is no waiting
// for the server (the count goes on from where Borrow's own read left it), and once back in the loop nothing
// of the command is left: the next Esc reaches the window it is for.
TEST_F(StoppedListings, BorrowStoppedByEscAfterTimeInTheChoiceCountsOnAndLeavesNothing)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db,
                 "CREATE TABLE " + Db + ".lk (id INT PRIMARY KEY)"});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    connectProgram(testing_support::Through(link, server));
    selectDatabase(Db);

    // As in the program's main loop, the log-in's commands have ended before the user opens Create table.
    ASSERT_EQ(testing_support::LeftAfterActions(), "");

    constexpr int InChoiceMs = 3000;
    std::string toldAfterOk;
    bool stopAfterOk = false;
    bool chosen = false;
    bool borrowed = false;
    const TMet met = asUser([&] { main().Action("ActionCreateTable")->trigger(); }, [&](QWidget& Dialog) {
        if (auto* create = dynamic_cast<TfrmCreatetbl*>(&Dialog); create && !borrowed) {
            borrowed = true;
            QTimer::singleShot(0, create, [&link, create] {
                // Borrow's own read of the tables lasts long enough to be counted.
                link.HoldAnswerTo("SHOW TABLES");
                QTimer::singleShot(500, [&link] { link.Release(); });
                ClickMiddle(create->btnBorrow);
                ClickMiddle(create->BitBtn3);
            });
        } else if (auto* list = dynamic_cast<TDualListForm*>(&Dialog); list && !chosen) {
            chosen = true;
            ClickMiddle(list->IncAllBtn);
            QTimer::singleShot(InChoiceMs, list, [&, list] {
                link.HoldAnswerTo("DESCRIBE");
                QTimer::singleShot(1200, [&] {
                    toldAfterOk = main().FRSB1->PanelText(5);
                    stopAfterOk = ShownStopWindow() != nullptr;
                });
                QTimer::singleShot(2500, [] { pressEscape(QApplication::activeModalWidget()); });
                ClickMiddle(list->OkBtn);
            });
        }
    }, false);
    link.Release();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(met.stopsOffered, 1);
    EXPECT_EQ(met.boxes.size(), 1u);
    const int seconds = toldSeconds(toldAfterOk);
    EXPECT_GE(seconds, 1) << toldAfterOk;
    EXPECT_LE(seconds, 2) << toldAfterOk << ": the time in the choice counted as waiting";
    EXPECT_FALSE(stopAfterOk);

    EXPECT_EQ(testing_support::LeftAfterActions(), "");
    QWidget next;
    next.setFocusPolicy(Qt::StrongFocus);
    next.show();
    next.activateWindow();
    next.setFocus();
    int escapes = 0;
    struct TCount : QObject {
        int& n;
        explicit TCount(int& N) : n(N) {}
        bool eventFilter(QObject*, QEvent* E) override
        {
            if (E->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(E)->key() == Qt::Key_Escape) ++n;
            return false;
        }
    } count(escapes);
    next.installEventFilter(&count);
    QTest::qWait(50);
    pressEscape(&next);
    EXPECT_EQ(escapes, 1) << "the next Esc was swallowed";
    run(server, {"DROP DATABASE " + Db});
}

// The statements that reached the server after the first one that holds Held, but for a stop's KILL QUERY.
std::vector<std::string> sentAfter(const std::vector<std::string>& Sent, const std::string& Held)
{
    std::vector<std::string> after;
    const auto held = std::find_if(Sent.begin(), Sent.end(),
                                   [&](const std::string& s) { return s.find(Held) != std::string::npos; });
    if (held == Sent.end()) return {"<" + Held + " never sent>"};
    for (auto s = held + 1; s != Sent.end(); ++s)
        if (s->rfind("KILL QUERY", 0) != 0) after.push_back(*s);
    return after;
}

// The commands of many statements (the log-in, a database's tables, the structure report, the data dump among
// its tables, the status report, the process lists, Active users, Create DB, Borrow's tables and structure)
// stopped while the answer to one of their statements is on its way: the server has run it, and its answer
// comes a second after the click on Stop. The command ends there: one box that tells the stop and what the
// server made (a database, a dump's data file), no further statement, and nothing it read is shown, written or
// offered (no folder is asked for a dump whose tables came after the stop). What the server did stays done,
// and the dump's folder holds what its box says.
TEST_F(StoppedListings, AStopWhileTheAnswerIsOnItsWayEndsTheCommandAtItsNextStep)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string created = "quorvex_late_" + std::to_string(getpid());
    run(server, {"DROP DATABASE IF EXISTS " + Db, "DROP DATABASE IF EXISTS " + created, "CREATE DATABASE " + Db,
                 "CREATE TABLE " + Db + ".a (id INT PRIMARY KEY)", "CREATE TABLE " + Db + ".b (id INT PRIMARY KEY)",
                 "INSERT INTO " + Db + ".a VALUES (1)", "INSERT INTO " + Db + ".b VALUES (2)"});
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);
    connectProgram(through);
    selectDatabase(Db);
    main().Action("ActionShowActiveUsers")->trigger();
    const std::vector<std::string> users = captions(viewer().LVCurrentUsers);
    ASSERT_FALSE(users.empty());
    const std::string info = home_ + "/info.txt";
    QTemporaryDir out;
    const std::string dumpDir = StdStr(out.path()) + "/late";
    std::filesystem::create_directories(dumpDir);
    std::filesystem::permissions(dumpDir, std::filesystem::perms::all);
    int dumps = 0;

    struct TCase {
        const char* what;
        std::function<void()> act;
        const char* held;                 // the statement whose answer comes a second after the stop
        size_t boxesBefore;               // the boxes the command shows before it (the status report's first)
        std::vector<std::string> told{};  // what the stop's box says the command did before the stop
        std::vector<std::string> dumped{};  // the files in the data dump's folder afterwards
    };
    const auto action = [this](const char* name) { return [this, name] { main().Action(name)->trigger(); }; };
    const auto openDatabase = [this] {
        selectDatabase(Db);
        viewer().SetActivePage(TfrmProjectViewer::TSDatabases);
        QListWidgetItem* item = viewer().LVDB->currentItem();
        testing_support::sendMouse(viewer().LVDB->viewport(), QEvent::MouseButtonDblClick,
                                   viewer().LVDB->visualItemRect(item).center());
    };
    const auto borrow = [this] {
        selectDatabase(Db);
        main().Action("ActionCreateTable")->trigger();
    };
    const TCase cases[] = {
        {"the log-in's databases", [&] { connectProgram(through, true); }, "SHOW DATABASES", 0},
        {"a database's tables", openDatabase, "SHOW TABLES", 0},
        {"the structure report, a table's fields", action("ActionDumpDBStruct"), "SHOW FIELDS FROM `a`", 0},
        {"the structure report's last read", action("ActionDumpDBStruct"), "SHOW KEYS FROM `b`", 0},
        {"the data dump's tables", action("ActionDumpDBData"), "SHOW TABLES", 0},
        {"the data dump, the second table's rows", action("ActionDumpDBData"), "FROM `b` INTO OUTFILE", 0,
         {"Tables dumped before it: a", "Data written without its head file: b"}, {"a-head.txt", "a.txt", "b.txt"}},
        {"the data dump's last read", action("ActionDumpDBData"), "SHOW FIELDS FROM `b`", 0,
         {"Tables dumped before it: a, b"}, {"a-head.txt", "a.txt", "b-head.txt", "b.txt"}},
        {"the status report's status", action("ActionShowStatus"), "SHOW GLOBAL STATUS", 1},
        {"the status report's last read", action("ActionShowStatus"), "SHOW GLOBAL VARIABLES", 1},
        {"the process list", action("ActionShowProcesses"), "SHOW PROCESSLIST", 0},
        {"Kill process's list", action("ActionKillProcess"), "SHOW PROCESSLIST", 0},
        {"Active users", action("ActionShowActiveUsers"), "SHOW PROCESSLIST", 0},
        {"Create DB", action("ActionCreateDB"), "CREATE DATABASE", 0, {"The database " + created + " was made."}},
        {"Borrow's tables", borrow, "SHOW TABLES", 0},
        {"Borrow's structure, its last read", borrow, "information_schema.COLUMNS", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(info);
        std::filesystem::remove(report());
        const std::string folder = dumpDir + "/" + std::to_string(++dumps);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        const std::vector<std::string> databases = captions(viewer().LVDB);
        const size_t sentBefore = link.Statements().size();
        bool offered = false; // a list read by the command was offered as whole
        bool borrowed = false;
        link.HoldAnswerTo(c.held);
        const TMet met = asUser(c.act, [&](QWidget& Dialog) {
            if (auto* create = dynamic_cast<TfrmCreatetbl*>(&Dialog); create && !borrowed) {
                borrowed = true;
                QTimer::singleShot(0, create, [create] {
                    ClickMiddle(create->btnBorrow);
                    ClickMiddle(create->BitBtn3);
                });
            } else if (auto* list = dynamic_cast<TDualListForm*>(&Dialog)) {
                // Borrow's choice of a table is offered when its tables were read whole: b is taken.
                offered = std::string(c.held) == "SHOW TABLES" || std::string(c.what).rfind("Kill", 0) == 0;
                list->IncAllBtn->click();
                list->OkBtn->click();
            } else if (auto* name = qobject_cast<QInputDialog*>(&Dialog)) {
                name->setTextValue(QStr(created));
                ClickMiddle(name->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
            } else if (auto* question = qobject_cast<QMessageBox*>(&Dialog)) {
                ClickMiddle(question->button(QMessageBox::Yes));
            } else if (auto* choose = dynamic_cast<TFolderDialogForm*>(&Dialog)) {
                // Asked after the stop, the folder is refused by the user: the stop must still be told.
                if (std::string(c.held) == "SHOW TABLES") {
                    offered = true;
                    choose->CancelBtn->click();
                } else {
                    EXPECT_TRUE(choose->SelectItem(folder));
                    choose->OkBtn->click();
                }
            }
        }, true, [&] { link.ReleaseAfter(1.0); });
        link.Release();
        const std::vector<std::string> sent = link.Statements();
        EXPECT_EQ(sentAfter(std::vector<std::string>(sent.begin() + long(sentBefore), sent.end()), c.held),
                  std::vector<std::string>{});
        EXPECT_EQ(met.stopsOffered, 1);
        const std::string last = met.boxes.empty() ? "no box" : met.boxes.back();
        EXPECT_EQ(met.boxes.size(), c.boxesBefore + 1) << last;
        EXPECT_EQ(last.rfind(ServerStoppedText, 0), 0u) << last;
        for (const std::string& done : c.told) EXPECT_NE(last.find(done), std::string::npos) << last;
        std::vector<std::string> files;
        for (const auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path().filename());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.dumped);
        EXPECT_FALSE(offered) << "a list offered after the stop";
        EXPECT_FALSE(std::filesystem::exists(info)) << "a status report after the stop";
        EXPECT_FALSE(std::filesystem::exists(report())) << "a structure report after the stop";
        EXPECT_EQ(captions(viewer().LVCurrentUsers), users);
        if (std::string(c.what) == "the log-in's databases") {
            EXPECT_EQ(viewer().LVDB->count(), 0) << "a log-in the user stopped shows the server's databases";
            connectProgram(through);
            EXPECT_GT(viewer().LVDB->count(), 0);
        } else {
            EXPECT_EQ(captions(viewer().LVDB), databases);
        }
        if (std::string(c.what) == "a database's tables") {
            EXPECT_EQ(main().ListedDatabase(), "");
        }
    }
    // What the server did before the stop reached it stays done.
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + created + "'"),
              "1");
    run(server, {"DROP DATABASE " + Db, "DROP DATABASE IF EXISTS " + created});
}

// A table the server cannot describe does not end the report: its part tells why it is empty.
TEST_F(StoppedListings, TheStructureReportTellsOfATableTheServerCannotDescribe)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS " + BrokenDb, "CREATE DATABASE " + BrokenDb,
                 "CREATE TABLE " + BrokenDb + ".gone (a INT)",
                 "CREATE VIEW " + BrokenDb + ".broken AS SELECT a FROM " + BrokenDb + ".gone",
                 "DROP TABLE " + BrokenDb + ".gone",
                 "CREATE TABLE " + BrokenDb + ".kept (id INT PRIMARY KEY)"});
    connectProgram(server);
    selectDatabase(BrokenDb);
    Dialogs().History.clear();
    main().Action("ActionDumpDBStruct")->Execute();
    const std::string text = readFile(report());
    EXPECT_NE(text.find("View '" + BrokenDb + ".broken' references invalid table(s)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("kept table:"), std::string::npos) << text;
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    run(server, {"DROP DATABASE " + BrokenDb});
}

} // namespace
