// Connecting to the sandbox server, listing its databases and tables, and the error texts on the way.
#include "program_fixture.h"

#include "app/direct_connection.h"
#include "data/driver/mysql_api.h"
#include "platform/ui/cursors.h"
#include "tests/common/slow_link.h"
#include "tests/common/test_server.h"

#include <QDir>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

// Server tests run without the GUI test main: one offscreen QApplication for the whole run.
QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "app_server_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = QCoreApplication::instance() ? static_cast<QApplication*>(QCoreApplication::instance())
                                                             : new QApplication(argc, argv);
    return *app;
}

constexpr const char* TestDb = "quorvex_app test";  // a blank in the name on purpose

class Connecting : public ProgramFixture {
protected:
    void SetUp() override
    {
        qtApp();
        ProgramFixture::SetUp();
    }

    // Runs statements on a connection of the test's own.
    static void run(const testing_support::ServerParams& s, const std::vector<std::string>& sql)
    {
        LoadMySqlLibrary();
        MYSQL* m = MySqlApi.mysql_init(nullptr);
        ASSERT_TRUE(MySqlApi.mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr,
                                                s.port, nullptr, 0))
            << MySqlApi.mysql_error(m);
        for (const auto& q : sql) EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
        MySqlApi.mysql_close(m);
    }

    void fillServerFields(const testing_support::ServerParams& s, const std::string& password)
    {
        TFramehost* f = viewer().Framehost1;
        f->eHost->setText(QStr(s.host));
        f->eUser->setText(QStr(s.user));
        f->ePassword->setText(QStr(password));
        f->eSocket->setText(QString::number(s.port));
    }
};

TEST_F(Connecting, ConnectListsDatabasesAndSelectListsTables)
{
    QUORVEX_REQUIRE_SERVER(server);
    run(server, {"DROP DATABASE IF EXISTS `quorvex_app test`", "CREATE DATABASE `quorvex_app test`",
                 "CREATE TABLE `quorvex_app test`.customers (id INT PRIMARY KEY, name VARCHAR(40))",
                 "CREATE TABLE `quorvex_app test`.`order lines` (id INT PRIMARY KEY, note TEXT)"});
    Start();
    // the server saved in the list, chosen by double click; the password typed, then Enter
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TConnectFrm&>(d);
        f.eHost->setText(QStr(server.host));
        f.eUser->setText(QStr(server.user));
        f.eFriendly->setText("sandbox");
        f.eSocket->setText(QString::number(server.port));
        f.BitBtn1->click();
    });
    main().Action("ActionAddhost")->Execute();
    viewer().LVHosts->setCurrentRow(0);
    viewer().LVHostsDblClick();
    EXPECT_EQ(StdStr(viewer().Framehost1->eSocket->text()), std::to_string(server.port));
    viewer().Framehost1->ePassword->setText(QStr(server.password));
    viewer().Framehost1ePasswordKeyPress();
    const auto dbs = captions(viewer().LVDB);
    EXPECT_NE(std::find(dbs.begin(), dbs.end(), TestDb), dbs.end());
    EXPECT_NE(std::find(dbs.begin(), dbs.end(), "mysql"), dbs.end());
    EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSDatabases);
    EXPECT_EQ(main().FRSB1->PanelText(0), server.host);
    EXPECT_EQ(main().FRSB1->PanelText(1), server.user);
    EXPECT_TRUE(main().tbOpenDirectScript->isEnabled());
    EXPECT_EQ(DirectConnection, nullptr);  // closed between commands
    EXPECT_EQ(Screen().Cursor(), crDefault);

    viewer().LVDB->setCurrentRow(int(std::find(dbs.begin(), dbs.end(), TestDb) - dbs.begin()));
    viewer().LVDBDblClick();
    EXPECT_EQ(captions(viewer().LVTables), (std::vector<std::string>{"customers", "order lines"}));
    EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSTables);
    EXPECT_EQ(main().FRSB1->PanelText(2), TestDb);
    EXPECT_EQ(main().FRSB1->PanelText(3), "");

    // the picture of a working program, for a person to look at
    main().resize(1000, 700);
    QApplication::processEvents();
    const QString shot = QCoreApplication::applicationDirPath() + "/main_window_connected.png";
    EXPECT_TRUE(main().grab().save(shot, "PNG")) << StdStr(shot);

    // a database dropped meanwhile
    run(server, {"DROP DATABASE `quorvex_app test`"});
    viewer().LVDBDblClick();
    EXPECT_EQ(Dialogs().LastText(), std::string("Error attaching to: ") + TestDb);
    EXPECT_EQ(viewer().LVTables->count(), 0);
    EXPECT_EQ(DirectConnection, nullptr);
}

TEST_F(Connecting, WrongPasswordShowsTheServersTextOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    Start();
    fillServerFields(server, "not-the-password");
    main().Action("ActionConnectToServer")->Execute();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().LastText().rfind("Access denied for user '" + server.user + "'", 0), 0u) << Dialogs().LastText();
    EXPECT_EQ(viewer().LVDB->count(), 0);
    EXPECT_EQ(DirectConnection, nullptr);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    // still not connected for the server commands
    main().Action("ActionPingServer")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "NOT CONNECTED!");
}

TEST_F(Connecting, UserPrefixedHostConnectsToThePartAfterTheMark)
{
    QUORVEX_REQUIRE_SERVER(server);
    Start();
    fillServerFields(server, server.password);
    viewer().Framehost1->eHost->setText(QStr("someone>" + server.host));
    main().Action("ActionConnectToServer")->Execute();
    EXPECT_GT(viewer().LVDB->count(), 0);
    EXPECT_EQ(CurrentHost, server.host);
    EXPECT_EQ(main().FRSB1->PanelText(0), server.host);
}

TEST_F(Connecting, ASecondDirectCommandIsRefusedWhileOneRuns)
{
    QUORVEX_REQUIRE_SERVER(server);
    Start();
    fillServerFields(server, server.password);
    {
        TDirectCommand running;
        ASSERT_TRUE(running.Acquired());
        ASSERT_TRUE(running.Connect({server.host, server.user, server.password, "", server.port}));
        MYSQL* record = DirectConnection;
        // e.g. Enter pressed while the first one waits: a command begun inside another is a fault of the
        // program, told by the exception report
        main().Action("ActionConnectToServer")->trigger();
        ASSERT_FALSE(Dialogs().History.empty());
        EXPECT_NE(Dialogs().LastText().find("Another server command is still running!"), std::string::npos)
            << Dialogs().LastText();
        EXPECT_EQ(Dialogs().History.back().Caption, "Application Error");
        EXPECT_EQ(DirectConnection, record);  // the running command's record is untouched
        std::vector<std::string> rows;
        EXPECT_TRUE(running.QueryColumn("SELECT 42", rows));
        EXPECT_EQ(rows, std::vector<std::string>{"42"});
    }
    EXPECT_EQ(DirectConnection, nullptr);
    main().Action("ActionConnectToServer")->Execute();
    EXPECT_GT(viewer().LVDB->count(), 0);
}

// A list that the log-in or a database's selection reads and that gives no result (no rows, and no error of the
// server's) is a fault of the program: the exception report names the list, with its log entry, and the list
// stays empty, as after any failure. The link puts a statement without a result in place of the list's.
TEST_F(Connecting, AListThatGivesNoResultIsReportedByName)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string db = "quorvex_no_result";
    run(server, {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db, "CREATE TABLE " + db + ".t (id INT)"});
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    Start();
    fillServerFields(testing_support::Through(link, server), server.password);
    const auto connected = [&] {
        main().Action("ActionConnectToServer")->Execute();
        const auto dbs = captions(viewer().LVDB);
        viewer().LVDB->setCurrentRow(int(std::find(dbs.begin(), dbs.end(), db) - dbs.begin()));
    };
    struct TCase {
        const char* what;
        std::function<void()> before;
        const char* action;
        const char* list;
        const char* text;
        QListWidget* shown;
    };
    const TCase cases[] = {
        {"the log-in's list of databases", [] {}, "ActionConnectToServer", "SHOW DATABASES",
         "The list of databases gave no result.", viewer().LVDB},
        {"the database's list of tables", connected, "ActionSelectdb", "SHOW TABLES",
         "The list of tables gave no result.", viewer().LVTables},
    };
    const std::string log = home_ + "/ExcMagic.Log";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        Dialogs().History.clear();
        const size_t logged = readFile(log).size();
        link.SendInstead(c.list, "DO 1");
        main().Action(c.action)->trigger();  // through Qt, as the user's command
        ASSERT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
        EXPECT_NE(Dialogs().LastText().find(c.text), std::string::npos) << Dialogs().LastText();
        EXPECT_EQ(Dialogs().History.back().Caption, "Application Error");
        EXPECT_NE(readFile(log).substr(logged).find(c.text), std::string::npos);
        EXPECT_EQ(c.shown->count(), 0);
        EXPECT_EQ(DirectConnection, nullptr);
        EXPECT_EQ(Screen().Cursor(), crDefault);
    }
    run(server, {"DROP DATABASE " + db});
}

// A double click on a database (the way to see a table made elsewhere), Enter in the password field and
// Create DB close every window on their way: SQL typed in an editor makes them ask once first. Cancel keeps
// the editor, its text and the lists as they were; Yes closes the editor and the command goes on.
TEST_F(Connecting, CommandsThatCloseEveryWindowAskOnceBeforeTheyDropTypedSql)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string db = "quorvex_unsaved sql", created = "quorvex_unsaved new";
    const auto tables = [this] { return captions(viewer().LVTables); };
    const auto listed = [this](const std::string& name) {
        const auto dbs = captions(viewer().LVDB);
        return int(std::find(dbs.begin(), dbs.end(), name) - dbs.begin());
    };
    const auto pressEnter = [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(viewer().Framehost1->ePassword, &enter);
    };
    struct Case {
        const char* command;
        int answer;
        const char* name;  // the answer to the command's own input box, if it has one
        std::function<void()> run;
        std::function<bool()> wentOn;
    };
    const auto doubleClickDb = [&] { doubleClick(viewer().LVDB, listed(db)); };
    const auto newTableListed = [&] { return tables() == std::vector<std::string>{"first", "second"}; };
    const auto reconnected = [&] { return tables().empty() && viewer().ActivePage() == TfrmProjectViewer::TSDatabases; };
    const auto createDb = [this] { main().Action("ActionCreateDB")->trigger(); };
    const auto createdListed = [&] { return listed(created) < viewer().LVDB->count(); };
    const Case cases[] = {
        {"double-click the database", mrCancel, nullptr, doubleClickDb, newTableListed},
        {"double-click the database", mrYes, nullptr, doubleClickDb, newTableListed},
        {"Enter in the password field", mrCancel, nullptr, pressEnter, reconnected},
        {"Enter in the password field", mrYes, nullptr, pressEnter, reconnected},
        {"Create DB", mrCancel, created.c_str(), createDb, createdListed},
        {"Create DB", mrYes, created.c_str(), createDb, createdListed},
    };
    Start();
    fillServerFields(server, server.password);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.answer == mrYes ? ", Yes" : ", Cancel"));
        run(server, {"DROP DATABASE IF EXISTS `" + created + "`", "DROP DATABASE IF EXISTS `" + db + "`",
                     "CREATE DATABASE `" + db + "`", "CREATE TABLE `" + db + "`.first (id INT)"});
        pressEnter();
        doubleClickDb();
        ASSERT_EQ(tables(), std::vector<std::string>{"first"});
        const int databases = viewer().LVDB->count();
        QPointer<TfrmQueryEntering> editor = &typedEditor("SELECT * FROM first");
        run(server, {"CREATE TABLE `" + db + "`.second (id INT)"});  // made elsewhere

        Dialogs().History.clear();
        if (c.name) Dialogs().AnswerText(c.name);
        Dialogs().Answer(c.answer);
        c.run();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(Dialogs().PendingAnswers(), 0u);
        Dialogs().ClearAnswers();
        const auto asked = std::count_if(Dialogs().History.begin(), Dialogs().History.end(), [](const auto& shown) {
            return shown.Text == "1 SQL editor window holds text that was not saved. Close it?";
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(c.wentOn(), c.answer == mrYes);
        if (c.answer == mrYes) {
            EXPECT_TRUE(editor.isNull());
            continue;
        }
        ASSERT_FALSE(editor.isNull());
        EXPECT_EQ(editor->EditorLines(), std::vector<std::string>{"SELECT * FROM first"});
        EXPECT_EQ(tables(), std::vector<std::string>{"first"});
        EXPECT_EQ(viewer().LVDB->count(), databases);
        editor->SubWindow()->close();
    }
    run(server, {"DROP DATABASE IF EXISTS `" + created + "`", "DROP DATABASE IF EXISTS `" + db + "`"});
}

} // namespace
