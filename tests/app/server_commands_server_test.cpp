// The server commands against the sandbox server: ping, status, processes, kill, active users, flushes,
// shutdown of a disposable second server, and create and drop database.
#include "server_fixture.h"

#include "app/direct_connection.h"
#include "app/server_texts.h"
#include "data/driver/mysql_api.h"
#include "platform/os/shell.h"
#include "platform/ui/actions.h"
#include "platform/ui/cursors.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/text_file_window.h"
#include "tests/common/test_server.h"

#include <QApplication>
#include <QDir>

#include <filesystem>
#include <functional>
#include <regex>

namespace {

TEST_F(ServerCommands, PingStatusProcessesUsersAndFlushes)
{
    QUORVEX_REQUIRE_SERVER(server);
    // a second session of the same account, and the highest connection count so far
    MYSQL* other = open(server);
    const std::string maxUsedBefore = value(server, "SHOW GLOBAL STATUS LIKE 'Max_used_connections'", 1);
    connectProgram(server);

    main().Action("ActionPingServer")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Alive!");
    EXPECT_EQ(Screen().Cursor(), crDefault);

    Dialogs().History.clear();
    main().Action("ActionShowStatus")->Execute();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().LastText().rfind("Server info: 127.0.0.1 via TCP/IP\n\rServer ver: ", 0), 0u) << Dialogs().LastText();
    const std::string info = readFile(home_ + "/info.txt");
    EXPECT_EQ(info.rfind("\r\nSTATUS\r\n\r\n", 0), 0u);
    EXPECT_TRUE(std::regex_search(info, std::regex("\r\nUptime: [0-9]{2,}:[0-5][0-9]:[0-5][0-9]\r\n")));
    EXPECT_NE(info.find("\r\n\r\n\r\nVARIABLES\r\n\r\n"), std::string::npos);
    EXPECT_NE(info.find("\r\nmax_connections: "), std::string::npos);  // server-wide variables
    EXPECT_NE(readFile(root_ + "/shell.log").find(home_ + "/info.txt"), std::string::npos);
    // the report reads the counters without resetting them
    EXPECT_GE(std::stoi(value(server, "SHOW GLOBAL STATUS LIKE 'Max_used_connections'", 1)), std::stoi(maxUsedBefore));

    main().Action("ActionShowProcesses")->Execute();
    const std::string proc = Dialogs().LastText();
    EXPECT_EQ(proc.rfind("PROC:\n\r", 0), 0u);
    const std::string otherId = connectionId(other);
    EXPECT_NE(proc.find("Id: " + otherId + "/ User: " + server.user + "/ Host: " + server.host + "/ DB: "),
              std::string::npos)
        << proc;

    viewer().SetActivePage(TfrmProjectViewer::TSUsers);
    main().Action("ActionShowActiveUsers")->Execute();
    // two sessions (and those of tests running beside this one), one entry; other accounts may be listed
    const auto users = captions(viewer().LVCurrentUsers);
    EXPECT_EQ(std::count(users.begin(), users.end(), server.user + "@" + server.host), 1);
    EXPECT_TRUE(std::is_sorted(users.begin(), users.end()));

    main().Action("ActionFlushHosts")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Hosts has been flushed!");
    main().Action("ActionFlushPrivileges")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Privileges has been flushed!");
    EXPECT_EQ(DirectConnection, nullptr);
    MySqlApi.mysql_close(other);
}

TEST_F(ServerCommands, FlushPrivilegesWithoutTheMysqlDatabaseAsksOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectProgram(server);
    delete viewer().LVDB->findItems("mysql", Qt::MatchExactly).value(0);
    Dialogs().AnswerText("", false);  // Cancel: the command ends without asking again
    main().Action("ActionFlushPrivileges")->Execute();
    EXPECT_EQ(Dialogs().History.back().Kind, "input");
    EXPECT_EQ(Dialogs().PendingAnswers(), 0u);
    Dialogs().AnswerText("");  // an empty answer: no database needed for the flush
    main().Action("ActionFlushPrivileges")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Privileges has been flushed!");
}

TEST_F(ServerCommands, KillOffersOtherSessionsAndKillsTheChosenOne)
{
    QUORVEX_REQUIRE_SERVER(server);
    MYSQL* victim = open(server);
    MYSQL* bystander = open(server, "mysql");
    const std::string victimId = connectionId(victim);
    connectProgram(server);
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TDualListForm&>(d);
        EXPECT_EQ(StdStr(f.SrcLabel->text()), "&Running");
        EXPECT_EQ(StdStr(f.DstLabel->text()), "&To be killed");
        EXPECT_EQ(f.DstList->count(), 0);
        int row = -1;
        for (int i = 0; i < f.SrcList->count(); ++i) {
            const std::string e = StdStr(f.SrcList->item(i)->text());
            EXPECT_EQ(e.find("SHOW PROCESSLIST"), std::string::npos) << "the listing connection is offered: " << e;
            EXPECT_EQ(e.back() != ' ', true) << e;
            if (e.rfind("Id: " + victimId + "/", 0) == 0) row = i;
        }
        ASSERT_GE(row, 0);
        f.SrcList->item(row)->setSelected(true);
        f.IncBtn->click();
        f.resize(f.size());
        const QString shot = QCoreApplication::applicationDirPath() + "/kill_dialog.png";
        EXPECT_TRUE(f.grab().save(shot, "PNG"));
        f.OkBtn->click();
    });
    main().Action("ActionKillProcess")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Thread killed!");
    EXPECT_NE(MySqlApi.mysql_query(victim, "SELECT 1"), 0);  // the session is gone
    MySqlApi.mysql_close(victim);
    MySqlApi.mysql_close(bystander);

    // the next run starts with an empty "to be killed" list, and Cancel kills nothing
    MYSQL* spared = open(server);
    Dialogs().History.clear();
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TDualListForm&>(d);
        EXPECT_EQ(f.DstList->count(), 0);
        f.IncAllBtn->click();
        f.CancelBtn->click();
    });
    main().Action("ActionKillProcess")->Execute();
    EXPECT_EQ(Dialogs().History.size(), 1u);  // only the dialog
    EXPECT_EQ(MySqlApi.mysql_query(spared, "SELECT 1"), 0);
    MYSQL_RES* r = MySqlApi.mysql_store_result(spared);
    MySqlApi.mysql_free_result(r);
    MySqlApi.mysql_close(spared);
}

TEST_F(ServerCommands, ShutdownStopsADisposableServerAndRefusesWithoutThePrivilege)
{
    QUORVEX_REQUIRE_SERVER(server);
    // an account without SHUTDOWN on the sandbox server
    run(server, {"DROP USER IF EXISTS 'quorvex_weak'@'127.0.0.1'",
                 "CREATE USER 'quorvex_weak'@'127.0.0.1' IDENTIFIED BY 'weak-pw'",
                 "GRANT SELECT ON `mysql`.`db` TO 'quorvex_weak'@'127.0.0.1'"});
    testing_support::ServerParams weak = server;
    weak.user = "quorvex_weak";
    weak.password = "weak-pw";
    connectProgram(weak);
    ASSERT_GT(viewer().LVDB->count(), 0);
    main().Action("ActionShutdown")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Still alive!");
    run(server, {"DROP USER 'quorvex_weak'@'127.0.0.1'"});

    // a second server of the test's own, shut down by the command
    const std::string dir = root_ + "/second-server";
    const std::string script = repoRoot() + "/scripts/sandbox_server.sh";
    ASSERT_EQ(std::system((script + " start " + dir + " >" + root_ + "/second.env").c_str()), 0);
    testing_support::ServerParams second = server;
    second.port = unsigned(std::stoi(readFile(dir + "/port")));
    connectProgram(second);
    ASSERT_GT(viewer().LVDB->count(), 0);
    viewer().Framehost1->eHost->setText(QStr("someone>" + second.host));
    main().Action("ActionShutdown")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Killed!");
    EXPECT_EQ(main().FRSB1->PanelText(0), second.host);
    EXPECT_EQ(main().FRSB1->PanelText(1), second.user);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        MYSQL* m = MySqlApi.mysql_init(nullptr);
        gone = !MySqlApi.mysql_real_connect(m, second.host.c_str(), second.user.c_str(), second.password.c_str(),
                                            nullptr, second.port, nullptr, 0);
        MySqlApi.mysql_close(m);
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone);
    std::system((script + " stop " + dir).c_str());
}

TEST_F(ServerCommands, CreateAndDropADatabaseWithABlankAndABackquote)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string name = "quorvex new `db";
    run(server, {"DROP DATABASE IF EXISTS `quorvex new ``db`", "DROP DATABASE IF EXISTS DB1"});
    connectProgram(server);
    Dialogs().AnswerText("", false);
    main().Action("ActionCreateDB")->Execute();
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'DB1'"), "0");

    Dialogs().AnswerText(name);
    main().Action("ActionCreateDB")->Execute();
    const auto dbs = captions(viewer().LVDB);  // listed anew
    const auto at = std::find(dbs.begin(), dbs.end(), name);
    ASSERT_NE(at, dbs.end());

    viewer().LVDB->setCurrentRow(int(at - dbs.begin()));
    Dialogs().Answer(mrNo);
    main().Action("ActionDropDB")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Delete database " + name + "?");
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'quorvex new `db'"), "1");
    Dialogs().Answer(mrYes);
    main().Action("ActionDropDB")->Execute();
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'quorvex new `db'"), "0");
    EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSServers);
    EXPECT_EQ(DirectConnection, nullptr);
    EXPECT_EQ(Screen().Cursor(), crDefault);
}

// A read that a command cannot do without fails with the server's text, which the action's one handler tells;
// the read tells nothing itself. A statement without a result set is such a failure too.
TEST_F(ServerCommands, AFailedReadThrowsTheServersTextForTheActionToTellOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectProgram(server);
    TServerCall call(main());
    ASSERT_TRUE(call.Connect());
    Dialogs().History.clear();
    try {
        call.Rows("SHOW FIELDS FROM `no such table here`");
        ADD_FAILURE() << "the failed read gave rows";
    } catch (const ECommandFailure& e) {
        EXPECT_NE(std::string(e.what()).find("No database selected"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    EXPECT_THROW(call.Rows("DO 1"), ECommandFailure);
}

// A failure thrown on a command's road reaches the user by what it is: the server's refusal as a plain box with
// the server's text, and nothing in the exception log; a fault of the program (a statement that gave no result
// where rows are needed, a command begun inside another) as the exception report with its log entry, as every
// fault of the program does.
TEST_F(ServerCommands, AProgramFaultOnTheRoadReachesTheExceptionReport)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectProgram(server);
    struct TCase {
        const char* what;
        std::function<void()> command;
        std::string text;
        bool report;
    };
    const TCase cases[] = {
        {"a statement the server refuses",
         [&] {
             TServerCall call(main());
             call.Open();
             call.Rows("SELECT * FROM quorvex_no_such_database.t");
         },
         "doesn't exist", false},
        {"a statement that gives no result where rows are needed",
         [&] {
             TServerCall call(main());
             call.Open();
             call.Rows("DO 1");
         },
         "The statement gave no result.", true},
        {"a command begun inside another",
         [&] {
             TDirectCommand running;
             TServerCall(main()).Open();
         },
         DirectCommandBusyText, true},
        {"a command begun inside another, through the connect that tells a refusal itself",
         [&] {
             TDirectCommand running;
             TServerCall call(main());
             if (call.Guard(TServerGuard::A)) call.Connect();
         },
         DirectCommandBusyText, true},
        {"the log-in begun inside another command",
         [&] {
             TDirectCommand running;
             main().Action("ActionConnectToServer")->Execute();
         },
         DirectCommandBusyText, true},
        {"a database's selection begun inside another command",
         [&] {
             TDirectCommand running;
             selectDatabase("mysql");
             main().Action("ActionSelectdb")->Execute();
         },
         DirectCommandBusyText, true},
        {"a connect the server refuses, through the connect that tells a refusal itself",
         [&] {
             TServerCall call(main());
             call.Connect("quorvex_no_such_database");
         },
         "quorvex_no_such_database", false},
    };
    const std::string log = home_ + "/ExcMagic.Log";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TAction action("ActionProbe", "", "Probe", &main());
        action.OnExecute = c.command;
        Dialogs().History.clear();
        const size_t logged = readFile(log).size();
        action.trigger();  // through Qt, as a click on a menu item does
        ASSERT_FALSE(Dialogs().History.empty());
        const auto& shown = Dialogs().History.front();
        EXPECT_NE(shown.Text.find(c.text), std::string::npos) << shown.Text;
        EXPECT_EQ(shown.Caption == "Application Error", c.report) << shown.Kind << " " << shown.Caption;
        EXPECT_EQ(readFile(log).substr(logged).find(c.text) != std::string::npos, c.report);
    }
}

// The reports the program writes and then shows: without a desktop handler in a window of the program, and
// a report that cannot be written is said so and never shown from an older file.
TEST_F(ServerCommands, ReportsAreShownWithoutADesktopAndNeverFromAnOlderFile)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string db = "quorvex_reports_" + std::to_string(getpid());
    run(server, {"CREATE DATABASE `" + db + "`", "CREATE TABLE `" + db + "`.t (id INT PRIMARY KEY)"});
    connectProgram(server);
    selectDatabase(db);
    const auto desktop = ShellOpenHandler;
    setenv("QUORVEX_SHELL_LOG", "", 1);  // the requests go to the handler below
    ShellOpenHandler = [](const std::string&) { return false; };
    auto shownWindows = [] {
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TextFileWindow" && w->isVisible()) out.push_back(w);
        return out;
    };
    const struct {
        const char* action;
        const char* file;
        std::string begins;
    } reports[] = {
        {"ActionShowStatus", "info.txt", "\r\nSTATUS\r\n"},
        {"ActionDumpDBStruct", "dbstruct.txt", "\r\nStructure of " + db + " database:\r\n"},
    };
    for (const auto& r : reports) {
        const std::string path = home_ + "/" + r.file;
        main().Action(r.action)->Execute();
        auto windows = shownWindows();
        ASSERT_EQ(windows.size(), 1u) << r.file;
        EXPECT_EQ(StdStr(windows[0]->windowTitle()), path);
        auto* view = windows[0]->findChild<TLongTextView*>();
        ASSERT_NE(view, nullptr);
        // the window lines TAB-separated lines up in columns; the file keeps its TAB characters
        const std::string file = readFile(path);
        EXPECT_EQ(view->Text(), LineUpTabColumns(file));
        EXPECT_EQ(view->Text().rfind(r.begins, 0), 0u) << r.file;
        if (std::string(r.file) == "dbstruct.txt") {
            EXPECT_NE(file.find("\r\n     KEYName\t\tSeque.\tFIELDName\tCollat.\tCardin.\tSubpart\r\n"
                                "  1. PRIMARY\tunique\t1\tid\tA\t"),
                      std::string::npos);
            int header = 0;
            while (header < view->LineCount() && view->PaintedPart(header).find("KEYName") == std::string::npos)
                ++header;
            ASSERT_LT(header + 1, view->LineCount());
            EXPECT_EQ(view->PaintedPart(header), "     KEYName          Seque.  FIELDName  Collat.  Cardin.  Subpart");
            EXPECT_EQ(view->PaintedPart(header + 1).substr(0, 46), "  1. PRIMARY  unique  1       id         A    ");
        }
        delete windows[0];

        // the name taken by a folder: the command says so and shows nothing
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        Dialogs().History.clear();
        main().Action(r.action)->Execute();
        EXPECT_EQ(Dialogs().LastText(), "Cannot write " + path + ": Is a directory") << r.file;
        EXPECT_TRUE(shownWindows().empty()) << r.file;
        std::filesystem::remove(path);
    }
    ShellOpenHandler = desktop;
    run(server, {"DROP DATABASE `" + db + "`"});
}

} // namespace
