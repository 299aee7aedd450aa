// The users window against the sandbox server with fixture accounts: an administrator, a user with two
// hosts and database, table and column grants, an anonymous account and a role.
#include "tests/app/server_fixture.h"

#include "app/users/grant_statement.h"
#include "app/users/privilege_analysis.h"
#include "app/users/users_window.h"
#include "data/driver/server_wait.h"
#include "platform/ui/busy_scope.h"
#include "tests/common/disposable_server.h"
#include "tests/common/grant_databases.h"
#include "tests/common/slow_link.h"
#include "tests/common/statement_log.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// A read of the analysis that a test holds at the link: what it is, and a part of its statement.
struct THeldRead {
    const char* read;
    const char* held;
};

class UsersWindow : public ServerCommands {
protected:
    const std::string sfx = std::to_string(getpid());
    const std::string admin = "qv_adm" + sfx, user = "qv_usr" + sfx, role = "qv_role" + sfx,
                      anonHost = "qv-anon" + sfx + ".invalid", db = "qv db" + sfx, grantee = "qv_pat" + sfx,
                      reader = "qv_rd" + sfx;
    const testing_support::TGrantDatabases patterns{"qv" + sfx};
    std::optional<testing_support::ServerParams> logged_;  // the server whose general log the test reads
    std::unique_ptr<testing_support::GeneralLogWatch> logWatch_; // keeps the log on while the test reads it

    // The accounts made and the program logged in through a slow link of its own, which can hold the server's
    // answer to one statement or drop the connections; null when the link could not listen.
    std::unique_ptr<testing_support::SlowLink> connectThroughLink(const testing_support::ServerParams& s)
    {
        createAccounts(s);
        auto link = std::make_unique<testing_support::SlowLink>(s.host, s.port,
                                                                testing_support::SlowLink::Pace{1 << 20, 0});
        if (link->Port() == 0) return nullptr;
        connectProgram(testing_support::Through(*link, s));
        return link;
    }

    void createAccounts(const testing_support::ServerParams& s)
    {
        dropAccounts(s);
        run(s, {"CREATE DATABASE `" + db + "`", "CREATE TABLE `" + db + "`.items (id INT, price INT)",
                "CREATE TABLE `" + db + "`.plain (id INT)",
                "CREATE USER '" + admin + "'@'%' IDENTIFIED BY 'pa'",
                "GRANT FILE, RELOAD, PROCESS ON *.* TO '" + admin + "'@'%' WITH GRANT OPTION",
                "CREATE USER '" + user + "'@'%' IDENTIFIED BY 'secret'", "CREATE USER '" + user + "'@'localhost'",
                "GRANT SELECT, INSERT ON `" + db + "`.* TO '" + user + "'@'%'",
                "GRANT INDEX ON `" + db + "`.items TO '" + user + "'@'%'",
                "GRANT UPDATE (price) ON `" + db + "`.items TO '" + user + "'@'%'",
                "CREATE USER ''@'" + anonHost + "'", "CREATE ROLE " + role,
                "GRANT SELECT ON `" + db + "`.* TO " + role});
    }
    void dropAccounts(const testing_support::ServerParams& s)
    {
        MYSQL* m = open(s);
        for (const std::string& q : std::vector<std::string>{"DROP USER IF EXISTS '" + admin + "'@'%'", "DROP USER IF EXISTS '" + user + "'@'%'",
                              "DROP USER IF EXISTS '" + user + "'@'localhost'", "DROP USER IF EXISTS ''@'" + anonHost + "'",
                              "DROP ROLE IF EXISTS " + role, "DROP DATABASE IF EXISTS `" + db + "`",
                              "DROP USER IF EXISTS '" + grantee + "'@'%'", "DROP USER IF EXISTS '" + reader + "'@'%'"})
            MySqlApi.mysql_query(m, q.c_str());
        MySqlApi.mysql_close(m);
        testing_support::CreateGrantDatabases(s, patterns, true);
    }
    void TearDown() override
    {
        if (auto s = testing_support::sandboxServer()) dropAccounts(*s);
        logWatch_.reset();
        ServerCommands::TearDown();
    }

    // From now on until the test ends, the server keeps its general log in a table: the statements that reached
    // it, whatever the program believes it sent.
    void logStatements(const testing_support::ServerParams& s)
    {
        logWatch_ = std::make_unique<testing_support::GeneralLogWatch>(s, "users " + sfx + " " + testName());
        logged_ = s;
    }
    static std::string testName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // How many statements reached the server after the one that holds Held, on the connection that last sent a
    // statement that begins with Begins and holds Marker; -1 when the held one never reached it.
    int sentAfter(const std::string& Begins, const std::string& Marker, const std::string& Held) const
    {
        auto text = [](const std::string& t) {
            std::string out = "'";
            for (char c : t) out += c == '\'' ? "''" : c == '\\' ? "\\\\" : std::string(1, c);
            return out + "'";
        };
        const std::string statements = "FROM mysql.general_log WHERE command_type = 'Query' AND ";
        const std::string thread =
            value(*logged_, "SELECT MAX(thread_id) " + statements + "LEFT(argument, " + std::to_string(Begins.size()) +
                                ") = " + text(Begins) + " AND INSTR(argument, " + text(Marker) + ") > 0");
        if (thread.empty()) return -1;
        const std::string held = value(*logged_, "SELECT MAX(event_time) " + statements + "thread_id = " + thread +
                                                     " AND INSTR(argument, " + text(Held) + ") > 0");
        if (held.empty()) return -1;
        return std::stoi(value(*logged_, "SELECT COUNT(*) " + statements + "thread_id = " + thread +
                                             " AND event_time > '" + held + "'"));
    }

    static std::vector<std::string> items(TRxCheckListBox* l, bool checkedOnly)
    {
        std::vector<std::string> out;
        for (int i = 0; i < l->Items().Count(); ++i)
            if (!checkedOnly || l->Checked(i)) out.push_back(l->Items().Get(i));
        return out;
    }
    // The user's click on a list's item, then the space bar: the check box toggles and its handler runs.
    static void tick(TRxCheckListBox* l, const std::string& text)
    {
        const auto all = items(l, false);
        const int i = int(std::find(all.begin(), all.end(), text) - all.begin());
        ASSERT_LT(i, int(all.size())) << text;
        l->SetItemIndex(i);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(l, &space);
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
    static std::vector<std::string> memo(QPlainTextEdit* m)
    {
        std::vector<std::string> out;
        for (const QString& l : m->toPlainText().split('\n')) out.push_back(StdStr(l));
        return out;
    }
    std::string grants(const testing_support::ServerParams& s, const std::string& host, const std::string& who = {})
    {
        MYSQL* m = open(s);
        std::string out;
        const std::string q = "SHOW GRANTS FOR '" + (who.empty() ? user : who) + "'@'" + host + "'";
        if (MySqlApi.mysql_query(m, q.c_str()) == 0)
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(m)) {
                while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) out += std::string(row[0]) + "\n";
                MySqlApi.mysql_free_result(r);
            }
        MySqlApi.mysql_close(m);
        return out;
    }
    void select(TfrmUsers& w, const std::string& account)
    {
        QTreeWidgetItem* n = w.FindAccount(account);
        ASSERT_NE(n, nullptr) << account;
        w.TVUsers->setCurrentItem(n);
    }
    // The user's click on an account of the tree.
    static void clickAccount(TfrmUsers& w, const std::string& account)
    {
        QTreeWidgetItem* n = w.FindAccount(account);
        ASSERT_NE(n, nullptr) << account;
        w.TVUsers->scrollToItem(n);
        const QPoint at = w.TVUsers->visualItemRect(n).center();
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            testing_support::sendMouse(w.TVUsers->viewport(), t, at);
    }
    // The user's click on a page's tab.
    static void clickPage(TfrmUsers& w, QWidget* page)
    {
        QTabBar* tabs = w.PageControl1->tabBar();
        const QPoint tab = tabs->tabRect(w.PageControl1->indexOf(page)).center();
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            testing_support::sendMouse(tabs, t, tab);
        ASSERT_EQ(w.PageControl1->currentWidget(), page);
    }
    // The user's click on the check box of a list's item.
    static void clickCheck(TRxCheckListBox* l, const std::string& text)
    {
        const auto all = items(l, false);
        const int i = int(std::find(all.begin(), all.end(), text) - all.begin());
        ASSERT_LT(i, int(all.size())) << text;
        l->scrollToItem(l->item(i));
        const QRect r = l->ItemRect(i);
        const QPoint at(r.left() + l->CheckAreaWidth() / 2, r.center().y());
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            testing_support::sendMouse(l->viewport(), t, at);
    }
    // The user's click on an account of the tree, then on the Analyze page's tab.
    static void pickForAnalysis(TfrmUsers& w, const std::string& account)
    {
        clickAccount(w, account);
        ASSERT_EQ(w.TVUsers->currentItem(), w.FindAccount(account));
        clickPage(w, w.tsAnalyze);
    }

    // Runs each step as the user's next input, taken from the window's own loop once the one before has ended
    // there. The chain holds itself only through the timers it has pending, so it is gone once the last step
    // has run (or the window with them).
    static void actInTurn(QWidget* w, std::vector<std::function<void()>> steps)
    {
        auto all = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<std::function<void(size_t)>>();
        *next = [w, all, weak = std::weak_ptr<std::function<void(size_t)>>(next)](size_t i) {
            const auto self = weak.lock();
            if (!self || i == all->size()) return;
            QTimer::singleShot(0, w, [w, all, self, i] {
                // The user acts once the window is ready: while its opening still waits for the server
                // (a loaded machine), a click is dropped, as the user's own would be.
                if (TBusyScope::Active()) {
                    QTimer::singleShot(20, w, [self, i] { (*self)(i); });
                    return;
                }
                (*all)[i]();
                (*self)(i + 1);
            });
        };
        (*next)(0);
    }

    // What the users window showed after a click on Analyze, and the Stops offered and boxes shown meanwhile.
    struct TSeen {
        std::vector<std::string> memo;
        int treeNodes = 0;
        bool saveOffered = false;
        int stops = 0;
        std::vector<std::string> boxes;
    };
    using TSteps = std::vector<std::function<void()>>;

    // Main > Users > "View user", then the steps Steps gives for the window, each the user's next input (see
    // actInTurn). A box is answered with a click on its OK; a Stop offered is pressed when PressStop, and
    // AfterStop runs right after the press. Analyze (a step made by click) notes what the window shows in Seen.
    void useUsersWindow(bool PressStop, std::vector<TSeen>& Seen,
                        const std::function<TSteps(TfrmUsers&, const std::function<std::function<void()>(
                                                                   std::function<void()> Before)>& Click)>& Steps,
                        std::function<void()> AfterStop = {})
    {
        Dialogs().SetScripted(false);
        bool opened = false;
        {
            std::unique_ptr<testing_support::StoppingUser> person;
            person = std::make_unique<testing_support::StoppingUser>(
                [&](QWidget& Dialog) {
                    auto* w = dynamic_cast<TfrmUsers*>(&Dialog);
                    if (!w || opened) return;
                    opened = true;
                    auto click = [&, w](std::function<void()> Before) -> std::function<void()> {
                        return [&, w, Before] {
                            const int stops = person->stopsOffered;
                            const size_t boxes = person->boxes.size();
                            if (Before) Before();
                            testing_support::ClickMiddle(w->btnAnal);
                            Seen.push_back({memo(w->MemoStupid), w->TreeView1->topLevelItemCount(),
                                            w->btnSave->isEnabled(), person->stopsOffered - stops,
                                            std::vector<std::string>(person->boxes.begin() + boxes, person->boxes.end())});
                        };
                    };
                    TSteps steps = Steps(*w, click);
                    steps.push_back([w] { w->done(0); });
                    actInTurn(w, std::move(steps));
                },
                PressStop);
            person->afterStop = AfterStop;
            main().Action("ActionShowUsers")->trigger();
        }
        Dialogs().SetScripted(true);
        QApplication::processEvents();
        EXPECT_TRUE(opened);
    }
    static std::string shown(const TSeen& s)
    {
        return testing::PrintToString(s.memo) + (s.boxes.empty() ? " no box" : " boxes: " + testing::PrintToString(s.boxes));
    }
};

TEST_F(UsersWindow, AccountsPrivilegesGrantRevokeAnalysisAndClose)
{
    QUORVEX_REQUIRE_SERVER(server);
    createAccounts(server);
    connectProgram(server);
    selectDatabase("mysql");
    main().Action("ActionSelectdb")->Execute();
    const std::string openedWith = DM1->MySQLDatabase1->Database();
    Dialogs().History.clear();
    {
        TfrmUsers w(&main());
        EXPECT_FALSE(w.GrantTablesUnreadable);
        EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();  // the missing host table is no error
        // the grant tables are read on the window's own connection; the main one stays where it was
        EXPECT_EQ(w.UsersDatabase->Database(), "mysql");
        EXPECT_TRUE(w.UsersDatabase->Connected());
        EXPECT_EQ(DM1->MySQLDatabase1->Database(), openedWith);

        // the tree: one node per single-row account, a parent with a child per host for two rows
        EXPECT_NE(w.FindAccount(admin + "@%"), nullptr);
        EXPECT_NE(w.FindAccount("@" + anonHost), nullptr);
        EXPECT_NE(w.FindAccount(role + "@"), nullptr);
        const auto parents = w.TVUsers->findItems(QStr(user), Qt::MatchExactly);
        ASSERT_EQ(parents.size(), 1);
        ASSERT_EQ(parents[0]->childCount(), 2);
        EXPECT_EQ(StdStr(parents[0]->child(0)->text(0)), user + "@%");
        EXPECT_EQ(StdStr(parents[0]->child(1)->text(0)), user + "@localhost");
        w.TVUsers->setCurrentItem(parents[0]);  // a parent changes nothing
        EXPECT_EQ(w.clbUserpriv->Items().Count(), 0);

        // the check lists
        select(w, admin + "@%");
        EXPECT_EQ(items(w.clbUserpriv, true), (std::vector<std::string>{"Reload_priv", "Process_priv", "File_priv", "Grant_priv"}));
        EXPECT_EQ(w.clbDBpriv->Items().Count(), 0);
        EXPECT_EQ(w.clbHostpriv->Items().Count(), 0);
        select(w, user + "@%");
        EXPECT_TRUE(items(w.clbUserpriv, true).empty());
        EXPECT_EQ(items(w.clbDBpriv, true), (std::vector<std::string>{"Select_priv", "Insert_priv"}));
        EXPECT_TRUE(has(items(w.clbDB, false), db));
        EXPECT_EQ(w.eTo->text(), QStr(user));
        EXPECT_EQ(w.DCCBAT->Text(), "%");

        // GRANT on a table of a database named with a blank, picked on the page; the password stays
        const std::string passwordBefore = value(server, "SELECT Password FROM mysql.user WHERE User='" + user + "' AND Host='%'");
        ASSERT_FALSE(passwordBefore.empty());
        auto pick = [&](TRxCheckListBox* l, const std::string& text, void (TfrmUsers::*handler)()) {
            const auto all = items(l, false);
            const int i = int(std::find(all.begin(), all.end(), text) - all.begin());
            ASSERT_LT(i, int(all.size())) << text;
            l->SetItemIndex(i);
            l->SetChecked(i, true);
            (w.*handler)();
        };
        pick(w.RxCheckListBox1, db, &TfrmUsers::RxCheckListBox1ClickCheck);
        pick(w.RxCheckListBox2, "items", &TfrmUsers::RxCheckListBox2ClickCheck);
        EXPECT_EQ(w.DCCBON->Text(), "`" + db + "`.items");
        EXPECT_EQ(items(w.RxCheckListBox3, false), (std::vector<std::string>{"id", "price"}));
        w.CheckListBox1->SetChecked(3, true);  // DELETE
        w.BitBtn2Click();
        EXPECT_EQ(StdStr(w.eStatement->text()), "GRANT DELETE ON `" + db + "`.`items` TO '" + user + "'@'%'");
        ASSERT_TRUE(w.BitBtn1->isEnabled());
        w.BitBtn1Click();
        EXPECT_EQ(Dialogs().LastText(), "OK!");
        EXPECT_FALSE(w.BitBtn1->isEnabled());
        std::string g = grants(server, "%");
        EXPECT_NE(g.find("DELETE, INDEX ON `" + db + "`.`items`"), std::string::npos) << g;
        EXPECT_EQ(g.find("WITH GRANT OPTION"), std::string::npos) << g;
        EXPECT_EQ(value(server, "SELECT Password FROM mysql.user WHERE User='" + user + "' AND Host='%'"), passwordBefore);

        w.DCCB1->SetText("REVOKE");
        w.BitBtn2Click();
        EXPECT_EQ(w.Label2->text(), " FROM ");
        w.BitBtn1Click();
        EXPECT_EQ(Dialogs().LastText(), "OK!");
        g = grants(server, "%");
        EXPECT_EQ(g.find("DELETE"), std::string::npos) << g;
        EXPECT_NE(g.find("INDEX ON `" + db + "`.`items`"), std::string::npos) << g;

        // the analysis of each fixture account
        w.PageControl1->setCurrentWidget(w.tsAnalyze);
        select(w, admin + "@%");
        w.btnAnalClick();
        auto lines = memo(w.MemoStupid);
        EXPECT_TRUE(has(lines, "FINAL ANALYSIS FOR USER " + admin + "@%"));
        EXPECT_TRUE(has(lines, "  WHICH ACTUALLY MEANS HE/SHE CAN \"STEAL\" ALL DATA FROM SERVER"));
        EXPECT_TRUE(has(lines, "  ANONYMUS USERS EXIST (NO HOST CHECKING)!"));
        EXPECT_TRUE(has(lines, "  USER IS ABLE TO TERMINATE ANY RUNNING CONNECTION."));
        EXPECT_TRUE(w.btnSave->isEnabled());

        select(w, user + "@%");
        w.btnAnalClick();
        lines = memo(w.MemoStupid);
        EXPECT_TRUE(has(lines, "DATABASE " + db));
        EXPECT_TRUE(has(lines, "items table."));
        EXPECT_TRUE(has(lines, "items table(Column_priv)."));
        const auto tree = w.Analysis.TreeLines();
        for (const std::string& n : std::vector<std::string>{"DBs", "\t" + db, "\t\tSelect_priv", "\t\tInsert_priv", "\t\t\titems",
                                     "\t\t\t\tIndex_priv", "\t\t\t\tSelect_priv-OVERRIDE", "\t\t\t\tUpdate_priv-C",
                                     "\t\t\t\tprice", "\t\t\tplain"})
            EXPECT_TRUE(has(tree, n)) << n;
        EXPECT_EQ(w.TreeView1->topLevelItemCount(), 1);
        w.resize(900, 560);
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + "/users_analysis.png", "PNG"));

        // saving: Cancel, then a file
        w.btnSaveClick();
        EXPECT_EQ(Dialogs().LastText(), "Something went wrong!");
        const std::string file = home_ + "/" + user + "@%-anal.txt";
        Dialogs().AnswerText(file);
        Dialogs().Answer(mrNo);
        w.btnSaveClick();
        EXPECT_EQ(readFile(file), AnalysisFileText(w.Analysis));
        EXPECT_NE(readFile(file).find("\t\t\t\tprice\r\n"), std::string::npos);
        EXPECT_FALSE(w.btnSave->isEnabled());

        select(w, "@" + anonHost);
        w.btnAnalClick();
        EXPECT_TRUE(has(memo(w.MemoStupid), "No entries in DB table."));

        w.PageControl1->setCurrentWidget(w.tsGlobal);
        select(w, admin + "@%");
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + "/users_global.png", "PNG"));

        // whatever was typed into the account fields, closing leaves the main connection as it was
        w.edUser->setText("somebody_else");
        w.edPwd->setText("wrong");
        w.close();
        EXPECT_FALSE(w.UsersDatabase->Connected());
    }
    EXPECT_TRUE(DM1->MySQLDatabase1->Connected());
    EXPECT_EQ(DM1->MySQLDatabase1->Database(), openedWith);
    EXPECT_EQ(DM1->MySQLDatabase1->Login(), server.user);
}

// Analyze stopped while the server holds the answer to one of its reads (the sandbox server behind the tests'
// slow link), at its first read and at a later one: one box that tells the stop, and nothing of the analysis
// is shown or offered - no line that claims anything of the account, no tree, no Save (a whole analysis before
// had offered it). The next Analyze, the server answering, is whole again.
TEST_F(UsersWindow, AStoppedAnalysisTellsOnceAndShowsOrOffersNothing)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::unique_ptr<testing_support::SlowLink> through = connectThroughLink(server);
    ASSERT_TRUE(through);
    testing_support::SlowLink& link = *through;
    const std::vector<THeldRead> cases{{"the first read: the account's user row", "FROM user u WHERE u.User"},
                                       {"a later read: a table's privileges", "FROM tables_priv t WHERE"}};
    std::vector<TSeen> seen;  // a whole analysis, then each case, then a whole analysis again

    Dialogs().SetScripted(false);
    {
        bool opened = false;
        std::unique_ptr<testing_support::StoppingUser> person;
        person = std::make_unique<testing_support::StoppingUser>([&](QWidget& Dialog) {
            auto* w = dynamic_cast<TfrmUsers*>(&Dialog);
            if (!w || opened) return;
            opened = true;
            // Each step is the user's next input, taken from the window's own loop once the one before has
            // ended there.
            auto steps = std::make_shared<std::vector<std::function<void()>>>();
            auto analyse = [&, w](const char* held) {
                return [&, w, held] {
                    const int stops = person->stopsOffered;
                    const size_t boxes = person->boxes.size();
                    if (held) link.HoldAnswerTo(held);
                    testing_support::ClickMiddle(w->btnAnal);
                    link.Release();
                    seen.push_back({memo(w->MemoStupid), w->TreeView1->topLevelItemCount(), w->btnSave->isEnabled(),
                                    person->stopsOffered - stops,
                                    std::vector<std::string>(person->boxes.begin() + boxes, person->boxes.end())});
                };
            };
            steps->push_back([&, w] {
                select(*w, user + "@%");
                w->PageControl1->setCurrentWidget(w->tsAnalyze);
            });
            steps->push_back(analyse(nullptr));
            for (const THeldRead& c : cases) steps->push_back(analyse(c.held));
            steps->push_back(analyse(nullptr));
            steps->push_back([w] { w->done(0); });
            actInTurn(w, std::move(*steps));
        });
        main().Action("ActionShowUsers")->trigger();
        EXPECT_TRUE(opened);
    }
    Dialogs().SetScripted(true);
    QApplication::processEvents();

    ASSERT_EQ(seen.size(), cases.size() + 2);
    for (const size_t whole : {size_t(0), seen.size() - 1}) {
        EXPECT_TRUE(has(seen[whole].memo, "FINAL ANALYSIS FOR USER " + user + "@%"))
            << testing::PrintToString(seen[whole].memo);
        EXPECT_TRUE(seen[whole].saveOffered) << whole;
        EXPECT_TRUE(seen[whole].boxes.empty()) << whole << ": " << seen[whole].boxes.front();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].read);
        const TSeen& s = seen[i + 1];
        EXPECT_EQ(s.stops, 1);
        ASSERT_EQ(s.boxes.size(), 1u) << (s.boxes.empty() ? std::string("no box") : s.boxes.back());
        EXPECT_TRUE(s.boxes[0].rfind(ServerStoppedText, 0) == 0 || s.boxes[0] == ServerDropText(TStopDrop::Answered))
            << s.boxes[0];
        EXPECT_EQ(s.memo, std::vector<std::string>{""}) << "a line of an analysis of what was not read";
        EXPECT_EQ(s.treeNodes, 0);
        EXPECT_FALSE(s.saveOffered) << "Save offers an analysis of nothing";
    }
}

// Analyze stopped while the answer to one of its reads is on its way (the server has run the statement; the
// link lets the answer through a moment after the Stop, as a slow network would): the stop ends the analysis
// there, also when that read was its last - one box that tells the stop once, no further statement reaches the
// server, and nothing of the analysis is shown or offered. The parts that may fail alone (a table's privileges,
// its columns) do not pass over the stop. The next Analyze is whole.
TEST_F(UsersWindow, AStopWhileAnAnswerIsOnItsWayEndsTheAnalysisThere)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::unique_ptr<testing_support::SlowLink> through = connectThroughLink(server);
    ASSERT_TRUE(through);
    testing_support::SlowLink& link = *through;
    ASSERT_NO_FATAL_FAILURE(logStatements(server));
    const std::vector<THeldRead> cases{{"the account's user row", "FROM user u WHERE u.User"},
                                       {"a database's db row", "SELECT * FROM db d WHERE"},
                                       {"a table's privileges", "FROM tables_priv t WHERE"},
                                       {"the column privileges", "FROM columns_priv t WHERE"},
                                       {"the last read", "(u.User = '') AND (u.Password = '')"}};
    const std::string analysisBegins = "SELECT * FROM user u WHERE u.User = '" + user + "'";
    std::vector<TSeen> seen;  // each case, then a whole analysis
    std::vector<int> sent;    // for each case: the statements that reached the server after the held one
    useUsersWindow(
        true, seen,
        [&](TfrmUsers& w, const auto& click) {
            TSteps steps{[&w, this] { pickForAnalysis(w, user + "@%"); }};
            for (const THeldRead& c : cases) {
                steps.push_back(click([&] { link.HoldAnswerTo(c.held); }));
                steps.push_back([&] {
                    link.Release();
                    sent.push_back(sentAfter(analysisBegins, analysisBegins, c.held));
                });
            }
            steps.push_back(click({}));
            // the log sees the statements that follow a read, where there are some
            steps.push_back([&] { sent.push_back(sentAfter(analysisBegins, analysisBegins, cases[0].held)); });
            return steps;
        },
        [&] { link.ReleaseAfter(1.0); });

    ASSERT_EQ(seen.size(), cases.size() + 1);
    ASSERT_EQ(sent.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].read);
        const TSeen& s = seen[i];
        EXPECT_EQ(s.stops, 1);
        EXPECT_EQ(s.boxes.size(), 1u) << shown(s);
        if (!s.boxes.empty()) {
            EXPECT_EQ(s.boxes[0].rfind(ServerStoppedText, 0), 0u) << s.boxes[0];
            EXPECT_EQ(s.boxes[0].find(ServerStoppedText, 1), std::string::npos) << s.boxes[0];
        }
        EXPECT_EQ(s.memo, std::vector<std::string>{""}) << "a line of an analysis the user stopped";
        EXPECT_EQ(s.treeNodes, 0);
        EXPECT_FALSE(s.saveOffered) << "Save offers an analysis the user stopped";
        EXPECT_EQ(sent[i], 0) << "statements sent after the stop (-1: the held read never reached the server)";
    }
    const TSeen& whole = seen.back();
    EXPECT_TRUE(whole.boxes.empty()) << shown(whole);
    EXPECT_TRUE(has(whole.memo, "FINAL ANALYSIS FOR USER " + user + "@%")) << shown(whole);
    EXPECT_TRUE(has(whole.memo, "items table(Column_priv).")) << shown(whole);
    EXPECT_TRUE(whole.saveOffered);
    EXPECT_GE(sent.back(), int(cases.size()));
}

// A click stopped while the answer to one of its reads is on its way (the link lets it through a moment after the
// Stop): the click ends with one box that tells the stop, sends nothing further, and shows nothing of what it
// read, also when that read was its last. An account clicked in the tree leaves the account shown before in the
// tree, its lists and the Grant page; a table ticked on the Details page lists no columns and checks none of its
// privileges. The same clicks, the server answering, show what they read.
TEST_F(UsersWindow, AStopWhileAnAnswerIsOnItsWayShowsNothingOfTheClick)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::unique_ptr<testing_support::SlowLink> through = connectThroughLink(server);
    ASSERT_TRUE(through);
    testing_support::SlowLink& link = *through;
    ASSERT_NO_FATAL_FAILURE(logStatements(server));
    struct TCase {
        const char* read;
        const char* held;
        bool table;  // a table ticked on the Details page; otherwise an account clicked in the tree
    };
    const std::vector<TCase> cases{{"an account's first read: its user row", "SELECT * FROM user u", false},
                                   {"an account's last read: the databases", "SHOW DATABASES", false},
                                   {"a table's columns", "SHOW FIELDS FROM", true},
                                   {"a table's last read: its privileges", "FROM tables_priv t WHERE", true}};
    struct TClickSeen {
        std::string account, grantTo;
        std::vector<std::string> globalPrivs, columns, tablePrivs;
        int stops = 0;
        std::vector<std::string> boxes;
        int sent = -1;
    };
    std::vector<TClickSeen> seen;  // each case, then each kind of click, the server answering
    const std::vector<std::string> adminPrivs{"Reload_priv", "Process_priv", "File_priv", "Grant_priv"};

    Dialogs().SetScripted(false);
    bool opened = false;
    {
        std::unique_ptr<testing_support::StoppingUser> person;
        person = std::make_unique<testing_support::StoppingUser>([&](QWidget& Dialog) {
            auto* w = dynamic_cast<TfrmUsers*>(&Dialog);
            if (!w || opened) return;
            opened = true;
            // The user's click, with what the window shows after it and what was said meanwhile.
            auto input = [&, w](const TCase* c, std::function<void()> Click) {
                return [&, w, c, Click] {
                    const int stops = person->stopsOffered;
                    const size_t boxes = person->boxes.size();
                    if (c) link.HoldAnswerTo(c->held);
                    Click();
                    link.Release();
                    QTreeWidgetItem* current = w->TVUsers->currentItem();
                    TClickSeen s{current ? StdStr(current->text(0)) : "", StdStr(w->eTo->text()),
                                 items(w->clbUserpriv, true), items(w->clbCol, false), items(w->RxCLBTP, true),
                                 person->stopsOffered - stops,
                                 std::vector<std::string>(person->boxes.begin() + boxes, person->boxes.end())};
                    if (c)
                        s.sent = c->table ? sentAfter("SHOW FIELDS FROM", db, c->held)
                                          : sentAfter("SELECT * FROM user u", "'" + admin + "'", c->held);
                    seen.push_back(std::move(s));
                };
            };
            auto account = [&, w] { clickAccount(*w, user + "@%"); };
            // a table ticked again: unticked first (which reads nothing)
            auto table = [&, w] {
                if (has(items(w->clbTable, true), "items")) clickCheck(w->clbTable, "items");
                clickCheck(w->clbTable, "items");
            };
            TSteps steps{[&, w] { clickAccount(*w, admin + "@%"); }};
            for (const TCase& c : cases)
                if (!c.table) steps.push_back(input(&c, account));
            steps.push_back(input(nullptr, account));
            steps.push_back([&, w] {
                clickPage(*w, w->TSDetails);
                clickCheck(w->clbDB, db);
            });
            for (const TCase& c : cases)
                if (c.table) steps.push_back(input(&c, table));
            steps.push_back(input(nullptr, table));
            steps.push_back([w] { w->done(0); });
            actInTurn(w, std::move(steps));
        });
        person->afterStop = [&] { link.ReleaseAfter(1.0); };
        main().Action("ActionShowUsers")->trigger();
    }
    Dialogs().SetScripted(true);
    QApplication::processEvents();
    EXPECT_TRUE(opened);

    ASSERT_EQ(seen.size(), cases.size() + 2);
    size_t next = 0;
    for (const bool table : {false, true}) {
        for (const TCase& c : cases) {
            if (c.table != table) continue;
            SCOPED_TRACE(c.read);
            const TClickSeen& s = seen[next++];
            EXPECT_EQ(s.stops, 1);
            EXPECT_EQ(s.boxes.size(), 1u) << testing::PrintToString(s.boxes);
            if (!s.boxes.empty()) EXPECT_EQ(s.boxes[0].rfind(ServerStoppedText, 0), 0u) << s.boxes[0];
            EXPECT_EQ(s.sent, 0) << "statements sent after the stop (-1: the held read never reached the server)";
            if (table) {
                EXPECT_TRUE(s.columns.empty()) << testing::PrintToString(s.columns);
                EXPECT_TRUE(s.tablePrivs.empty()) << testing::PrintToString(s.tablePrivs);
            } else {
                EXPECT_EQ(s.account, admin + "@%");
                EXPECT_EQ(s.grantTo, admin);
                EXPECT_EQ(s.globalPrivs, adminPrivs);
            }
        }
        SCOPED_TRACE(table ? "a table ticked, the server answering" : "an account clicked, the server answering");
        const TClickSeen& whole = seen[next++];
        EXPECT_TRUE(whole.boxes.empty()) << testing::PrintToString(whole.boxes);
        if (table) {
            EXPECT_EQ(whole.columns, (std::vector<std::string>{"id", "price"}));
            EXPECT_EQ(whole.tablePrivs, std::vector<std::string>{"Index"});
        } else {
            EXPECT_EQ(whole.account, user + "@%");
            EXPECT_EQ(whole.grantTo, user);
            EXPECT_TRUE(whole.globalPrivs.empty());
        }
    }
}

// Analyze with a log-in whose rights do not reach a read of the analysis (the program logged in with an account
// that may read the grant tables and the account's database, and an administrator takes one right away once
// the account is picked, as the picking reads some of the same tables): one box with the server's refusal, and
// nothing of the analysis is shown or offered - no line that claims what the refused read would have told, no
// final analysis, no Save. Where a part of the analysis may fail alone, it says so and the analysis goes on: a
// table's privileges (that table's part ends) and the column privileges (the columns are not listed). The right
// given back, the next Analyze is whole.
TEST_F(UsersWindow, ARefusedReadEndsTheAnalysisWithTheServersAnswer)
{
    QUORVEX_REQUIRE_SERVER(server);
    createAccounts(server);
    const std::string login = "'" + reader + "'@'%'", grantDb = "`" + db + "`.*";
    run(server, {"CREATE USER " + login + " IDENTIFIED BY 'rd'", "GRANT SELECT ON mysql.user TO " + login,
                 "GRANT SELECT ON mysql.db TO " + login, "GRANT SELECT ON mysql.tables_priv TO " + login,
                 "GRANT SELECT ON mysql.columns_priv TO " + login, "GRANT SELECT ON " + grantDb + " TO " + login});
    testing_support::ServerParams limited = server;
    limited.user = reader;
    limited.password = "rd";
    connectProgram(limited);
    struct TCase {
        const char* read;
        std::string account;
        std::string right;     // taken from the log-in before the click, given back after it
        bool ends;             // the analysis ends with the server's answer
        std::string told;      // in the box when it ends, in the memo when it goes on
        std::string notClaimed;  // a line of what the read would have told
        std::string wholeHas;    // a line the whole analysis has
    };
    const std::vector<TCase> cases{
        {"the account's user row", user + "@%", "mysql.user", true, "SELECT command denied",
         "User is unable to connect because there is no entry in USER table!", "DATABASE " + db},
        {"the account's databases", user + "@%", "mysql.db", true, "SELECT command denied", "No entries in DB table.",
         "DATABASE " + db},
        {"a database's tables", user + "@%", grantDb, true, "Access denied for user", "DATABASE " + db, "items table."},
        {"the account's table rows, without db rows", admin + "@%", "mysql.tables_priv", true, "SELECT command denied",
         "No entries in DB table.", "No entries in DB table."},
        {"a table's privileges: that table's part ends", user + "@%", "mysql.tables_priv", false,
         "The privileges on table items were not read: SELECT command denied", "items table.", "items table."},
        {"the column privileges: the columns unlisted", user + "@%", "mysql.columns_priv", false,
         "The column privileges on table items were not read: SELECT command denied", "Update", "Update"},
    };
    std::vector<TSeen> seen;  // for each case: the refused analysis, then the whole one
    useUsersWindow(false, seen, [&](TfrmUsers& w, const auto& click) {
        TSteps steps;
        for (const TCase& c : cases) {
            steps.push_back([&w, &c] { pickForAnalysis(w, c.account); });
            steps.push_back(click([&] { run(server, {"REVOKE SELECT ON " + c.right + " FROM " + login}); }));
            steps.push_back(click([&] { run(server, {"GRANT SELECT ON " + c.right + " TO " + login}); }));
        }
        return steps;
    });

    ASSERT_EQ(seen.size(), 2 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.read);
        const TSeen& refused = seen[2 * i];
        const TSeen& whole = seen[2 * i + 1];
        const std::string account = c.account.substr(0, c.account.find('@'));
        if (c.ends) {
            ASSERT_EQ(refused.boxes.size(), 1u) << shown(refused);
            EXPECT_NE(refused.boxes[0].find(c.told), std::string::npos) << refused.boxes[0];
            EXPECT_EQ(refused.memo, std::vector<std::string>{""}) << "a line of an analysis of what was not read";
            EXPECT_EQ(refused.treeNodes, 0);
            EXPECT_FALSE(refused.saveOffered) << "Save offers an analysis of what was not read";
        } else {
            EXPECT_TRUE(refused.boxes.empty()) << shown(refused);
            EXPECT_TRUE(std::any_of(refused.memo.begin(), refused.memo.end(),
                                    [&](const std::string& l) { return l.rfind(c.told, 0) == 0; }))
                << shown(refused);
            EXPECT_TRUE(has(refused.memo, "FINAL ANALYSIS FOR USER " + c.account)) << shown(refused);
            EXPECT_TRUE(refused.saveOffered);
        }
        EXPECT_FALSE(has(refused.memo, c.notClaimed)) << shown(refused);
        EXPECT_TRUE(whole.boxes.empty()) << shown(whole);
        EXPECT_TRUE(has(whole.memo, "FINAL ANALYSIS FOR USER " + c.account)) << shown(whole);
        EXPECT_TRUE(has(whole.memo, c.wholeHas)) << shown(whole);
        EXPECT_TRUE(whole.saveOffered);
    }
}

// Analyze while the connection is lost at one of its reads (the link holds the server's answer and drops the
// connections once the program offers Stop for the wait): one box that tells it, nothing of the analysis shown or
// offered; the next Analyze, the link answering, is whole.
TEST_F(UsersWindow, ALostAnalysisTellsOnceAndTheNextIsWhole)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::unique_ptr<testing_support::SlowLink> through = connectThroughLink(server);
    ASSERT_TRUE(through);
    testing_support::SlowLink& link = *through;
    const std::vector<THeldRead> cases{{"the first read: the account's user row", "FROM user u WHERE u.User"},
                                       {"a later read: a table's privileges", "FROM tables_priv t WHERE"},
                                       {"the column privileges", "FROM columns_priv t WHERE"}};
    QTimer cutter;
    cutter.setInterval(20);
    QObject::connect(&cutter, &QTimer::timeout, [&] {
        if (!testing_support::ShownStopWindow()) return;
        cutter.stop();
        link.CutAfter(0);
    });
    std::vector<TSeen> seen;  // for each case: the lost analysis, then the whole one
    useUsersWindow(false, seen, [&](TfrmUsers& w, const auto& click) {
        TSteps steps{[&w, this] { pickForAnalysis(w, user + "@%"); }};
        for (const THeldRead& c : cases) {
            steps.push_back(click([&] {
                link.HoldAnswerTo(c.held);
                cutter.start();
            }));
            steps.push_back([&] {
                cutter.stop();
                link.Release();
            });
            steps.push_back(click({}));
        }
        return steps;
    });

    ASSERT_EQ(seen.size(), 2 * cases.size());
    EXPECT_GE(link.Cut(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].read);
        const TSeen& lost = seen[2 * i];
        const TSeen& whole = seen[2 * i + 1];
        ASSERT_EQ(lost.boxes.size(), 1u) << shown(lost);
        EXPECT_NE(lost.boxes[0].find("Lost connection"), std::string::npos) << lost.boxes[0];
        EXPECT_EQ(lost.memo, std::vector<std::string>{""}) << "a line of an analysis of what was not read";
        EXPECT_EQ(lost.treeNodes, 0);
        EXPECT_FALSE(lost.saveOffered);
        EXPECT_TRUE(whole.boxes.empty()) << shown(whole);
        EXPECT_TRUE(has(whole.memo, "FINAL ANALYSIS FOR USER " + user + "@%")) << shown(whole);
        EXPECT_TRUE(whole.saveOffered);
    }
}

// The Details page's columns of a table whose SHOW FIELDS the server refuses (the table was dropped after the
// tables were listed; its table grant stays): one box with the server's text, no columns, and the table's
// privileges are not read into the lists as if the columns had been.
TEST_F(UsersWindow, AFailedColumnListTellsWhyAndReadsNoPrivileges)
{
    QUORVEX_REQUIRE_SERVER(server);
    createAccounts(server);
    connectProgram(server);
    TfrmUsers w(&main());
    select(w, user + "@%");
    tick(w.clbDB, db);
    ASSERT_TRUE(has(items(w.clbTable, false), "items"));
    run(server, {"DROP TABLE `" + db + "`.items"});
    Dialogs().History.clear();
    tick(w.clbTable, "items");
    ASSERT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
    EXPECT_NE(Dialogs().LastText().find("doesn't exist"), std::string::npos) << Dialogs().LastText();
    EXPECT_TRUE(items(w.clbCol, false).empty());
    EXPECT_TRUE(items(w.RxCLBTP, true).empty()) << "the table's privileges read after its columns failed";
    EXPECT_TRUE(items(w.RxCLBTPCP, true).empty());
}

// A database picked on the Grant/Revoke page is a literal name, though the server reads the database of a
// `db`.* grant as a pattern: the grant opens exactly that database, and the revoke takes it back.
TEST_F(UsersWindow, GrantOnAPickedDatabaseOpensExactlyIt)
{
    QUORVEX_REQUIRE_SERVER(server);
    dropAccounts(server);
    testing_support::CreateGrantDatabases(server, patterns);
    run(server, {"CREATE USER '" + grantee + "'@'%' IDENTIFIED BY 'pw'"});
    connectProgram(server);
    const std::string before = grants(server, "%", grantee), p = "qv" + sfx;
    const auto& named = patterns.Named;
    struct Case {
        std::string db, table, shown, on;
    };
    const Case cases[] = {
        {named[0], "", "`" + p + R"(a\_b`)", "`" + p + R"(a\_b`.*)"},
        {named[1], "", "`" + p + R"(a\%b`)", "`" + p + R"(a\%b`.*)"},
        {named[2], "", "`" + p + R"(a\\\_b`)", "`" + p + R"(a\\\_b`.*)"},
        {named[3], "", p + "plain", "`" + p + "plain`.*"},
        {named[0], "t", p + "a_b.t", "`" + p + "a_b`.`t`"},
    };
    TfrmUsers w(&main());
    select(w, grantee + "@%");
    tick(w.CheckListBox1, "SELECT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Dialogs().History.clear();
        tick(w.RxCheckListBox1, c.db);
        if (!c.table.empty()) tick(w.RxCheckListBox2, c.table);
        EXPECT_EQ(w.DCCBON->Text(), c.shown);
        w.DCCB1->SetText("GRANT");
        w.BitBtn2->click();
        EXPECT_EQ(StdStr(w.eStatement->text()), "GRANT SELECT ON " + c.on + " TO '" + grantee + "'@'%'");
        w.BitBtn1->click();
        EXPECT_EQ(Dialogs().LastText(), "OK!");
        EXPECT_EQ(testing_support::DatabasesOpenTo(server, grantee, "pw", patterns), std::vector<std::string>{c.db});
        w.DCCB1->SetText("REVOKE");
        w.BitBtn2->click();
        EXPECT_EQ(StdStr(w.eStatement->text()), "REVOKE SELECT ON " + c.on + " FROM '" + grantee + "'@'%'");
        w.BitBtn1->click();
        EXPECT_EQ(Dialogs().LastText(), "OK!");
        EXPECT_EQ(grants(server, "%", grantee), before);
        tick(w.RxCheckListBox1, c.db);
    }
}

// A database named "*" or with a leading blank, picked on the Grant/Revoke page, is that database: the grant
// opens it and no other (not every database, not the trimmed name); a table named "*" is that table alone.
TEST_F(UsersWindow, GrantOnAPickedStarOrBlankNameReachesExactlyIt)
{
    QUORVEX_REQUIRE_SERVER(server);
    dropAccounts(server);
    testing_support::TGrantDatabases names{"qv" + sfx};
    const std::string tables = "qvs" + sfx;
    names.Named = {"*", " qvx" + sfx};
    names.Decoys = {"qvx" + sfx, tables};
    struct Drop {
        const testing_support::ServerParams& s;
        const testing_support::TGrantDatabases& n;
        ~Drop() { testing_support::CreateGrantDatabases(s, n, true); }
    } drop{server, names};
    testing_support::CreateGrantDatabases(server, names);
    run(server, {"CREATE TABLE `" + tables + "`.`*` (a INT)", "CREATE USER '" + grantee + "'@'%' IDENTIFIED BY 'pw'"});
    connectProgram(server);
    const std::string before = grants(server, "%", grantee);
    // Whether the grantee may read table `Table` of `Db`.
    auto readable = [&](const std::string& Db, const std::string& Table) {
        MYSQL* m = testing_support::ConnectAs(server, grantee, "pw");
        const std::string q = "SELECT * FROM " + MySqlQuoteName(Db) + "." + MySqlQuoteName(Table);
        const bool ok = MySqlApi.mysql_query(m, q.c_str()) == 0;
        if (ok) MySqlApi.mysql_free_result(MySqlApi.mysql_store_result(m));
        MySqlApi.mysql_close(m);
        return ok;
    };
    TfrmUsers w(&main());
    select(w, grantee + "@%");
    tick(w.CheckListBox1, "SELECT");
    auto grantAndRevoke = [&](const std::string& on, const std::function<void()>& check) {
        w.DCCB1->SetText("GRANT");
        w.BitBtn2->click();
        EXPECT_EQ(StdStr(w.eStatement->text()), "GRANT SELECT ON " + on + " TO '" + grantee + "'@'%'");
        w.BitBtn1->click();
        EXPECT_EQ(Dialogs().LastText(), "OK!");
        check();
        w.DCCB1->SetText("REVOKE");
        w.BitBtn2->click();
        EXPECT_EQ(StdStr(w.eStatement->text()), "REVOKE SELECT ON " + on + " FROM '" + grantee + "'@'%'");
        w.BitBtn1->click();
        EXPECT_EQ(Dialogs().LastText(), "OK!");
        EXPECT_EQ(grants(server, "%", grantee), before);
    };
    for (const std::string& db : names.Named) {
        SCOPED_TRACE(db);
        tick(w.RxCheckListBox1, db);
        EXPECT_EQ(w.DCCBON->Text(), MySqlQuoteName(db));
        grantAndRevoke(MySqlQuoteName(db) + ".*", [&] {
            EXPECT_EQ(testing_support::DatabasesOpenTo(server, grantee, "pw", names), std::vector<std::string>{db});
        });
        tick(w.RxCheckListBox1, db);
    }
    tick(w.RxCheckListBox1, tables);
    tick(w.RxCheckListBox2, "*");
    EXPECT_EQ(w.DCCBON->Text(), tables + ".`*`");
    grantAndRevoke("`" + tables + "`.`*`", [&] {
        EXPECT_TRUE(readable(tables, "*"));
        EXPECT_FALSE(readable(tables, "t"));
    });
}

// An account that cannot read the grant tables is told so once and sees its own grants.
TEST_F(UsersWindow, WithoutGrantTablesFallsBackToShowGrants)
{
    QUORVEX_REQUIRE_SERVER(server);
    createAccounts(server);
    testing_support::ServerParams limited = server;
    limited.user = user;
    limited.password = "secret";
    connectProgram(limited);
    const std::string mainLogin = DM1->MySQLDatabase1->Login();
    Dialogs().History.clear();
    {
        TfrmUsers w(&main());
        EXPECT_TRUE(w.GrantTablesUnreadable);
        EXPECT_EQ(w.UsersDatabase->Login(), user);
        ASSERT_EQ(Dialogs().History.size(), 1u);
        EXPECT_EQ(Dialogs().LastText().rfind("The grant tables cannot be read", 0), 0u);
        select(w, user + "@%");
        EXPECT_NE(StdStr(w.Memo1->toPlainText()).find("GRANT SELECT, INSERT ON `" + db + "`.*"), std::string::npos)
            << StdStr(w.Memo1->toPlainText());
        w.btnAnalClick();
        EXPECT_NE(StdStr(w.MemoStupid->toPlainText()).find("GRANT USAGE ON *.*"), std::string::npos);
        EXPECT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
    }
    EXPECT_EQ(DM1->MySQLDatabase1->Login(), mainLogin);
}

// Main > Users > View user while the server goes away: a click on another account says why it cannot be
// shown, and the window keeps showing the account it showed; once the server is back the click shows it.
TEST_F(UsersWindow, AnAccountClickedWhileTheServerIsGoneSaysSoAndKeepsTheShownAccount)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    createAccounts(second.Params());
    connectProgram(second.Params());
    const std::vector<std::string> adminPrivs{"Reload_priv", "Process_priv", "File_priv", "Grant_priv"};
    ASSERT_NE(grants(second.Params(), "%", admin).find("GRANT RELOAD, PROCESS, FILE ON *.*"), std::string::npos);
    struct Shown {
        std::string current, to, message;
        std::vector<std::string> checked;
        int listed = 0;
    };
    std::vector<Shown> shown;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& w = dynamic_cast<TfrmUsers&>(d);
        auto click = [&](const std::string& account) {
            QTreeWidgetItem* n = w.FindAccount(account);
            ASSERT_NE(n, nullptr) << account;
            w.TVUsers->scrollToItem(n);
            const QPoint at = w.TVUsers->visualItemRect(n).center();
            Dialogs().History.clear();
            for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(t, at, w.TVUsers->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
                QApplication::sendEvent(w.TVUsers->viewport(), &e);
            }
            QApplication::processEvents();
            QTreeWidgetItem* current = w.TVUsers->currentItem();
            shown.push_back({current ? StdStr(current->text(0)) : "", StdStr(w.eTo->text()), Dialogs().LastText(),
                             items(w.clbUserpriv, true), w.clbUserpriv->Items().Count()});
            EXPECT_EQ(w.TVUsers->selectedItems(), QList<QTreeWidgetItem*>{current});
        };
        click(admin + "@%");
        second.Stop();
        click(user + "@localhost");
        second.Start();
        click(user + "@localhost");
        w.close();
    });
    main().Action("ActionShowUsers")->Execute();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].current, admin + "@%");
    EXPECT_EQ(shown[0].checked, adminPrivs);
    EXPECT_EQ(shown[0].message, "");
    // the server gone: a message, and the lists, the tree and the grant page still show the administrator
    EXPECT_NE(shown[1].message, "");
    EXPECT_EQ(shown[1].current, admin + "@%");
    EXPECT_EQ(shown[1].to, admin);
    EXPECT_EQ(shown[1].checked, adminPrivs);
    EXPECT_EQ(shown[1].listed, shown[0].listed);
    // back: the other account, without privileges of its own on *.*
    EXPECT_EQ(shown[2].message, "");
    EXPECT_EQ(shown[2].current, user + "@localhost");
    EXPECT_EQ(shown[2].to, user);
    EXPECT_TRUE(shown[2].checked.empty());
    EXPECT_EQ(shown[2].listed, shown[0].listed);
}

// The users command opens the window modally.
TEST_F(UsersWindow, UsersCommandOpensTheWindow)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectProgram(server);
    bool shown = false;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto* w = dynamic_cast<TfrmUsers*>(&d);
        ASSERT_NE(w, nullptr);
        shown = w->FindAccount(server.user + "@" + std::string("%")) || w->TVUsers->topLevelItemCount() > 0;
    });
    main().Action("ActionShowUsers")->Execute();
    EXPECT_TRUE(shown);
}

} // namespace
