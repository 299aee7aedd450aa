// The grants wizard over the sandbox server, opened by the program's "Add user": driven page by page it
// creates an account with global, database, table and column privileges, which SHOW GRANTS then lists;
// a grantor without rights or with a wrong password never gets past the server page; a table list that a
// stop cut short is told, and its page is not offered; every step whose statement is stopped ends with the
// stop's one box on its page.
#include "app/app_state.h"
#include "app/main_window/lindqor_binding.h"
#include "controls/rx/rx_check_list_box.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/core/sysutils.h"
#include "platform/ui/qt_text.h"
#include "tests/app/program_fixture.h"
#include "tests/common/grant_databases.h"
#include "tests/common/sent_input.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"
#include "tests/common/test_server.h"
#include "tests/extlib/lindqor/lindqor_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <unistd.h>

namespace {

const std::string Suffix = std::to_string(getpid());
const std::string NewUser = "qv_new'" + Suffix;   // a quote inside: it must reach the server as typed
const std::string NewAccount = "'qv_new''" + Suffix + "'@'%'";  // NewUser as the server names the account
const std::string NoGrantUser = "qv_nogrant_" + Suffix;
const std::string Db = "qv_grants_" + Suffix;
// Db as the server shows a grant on it alone: a listed name is literal, and its underscores are no wildcards.
const std::string DbPattern = R"(qv\_grants\_)" + Suffix;

std::vector<std::string> query(const testing_support::ServerParams& s, const std::vector<std::string>& sql)
{
    LoadMySqlLibrary();
    std::vector<std::string> rows;
    MYSQL* m = MySqlApi.mysql_init(nullptr);
    EXPECT_TRUE(MySqlApi.mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr, s.port,
                                            nullptr, 0))
        << MySqlApi.mysql_error(m);
    for (const auto& q : sql) {
        EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
        if (MYSQL_RES* r = MySqlApi.mysql_store_result(m)) {
            while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) rows.emplace_back(row[0] ? row[0] : "");
            MySqlApi.mysql_free_result(r);
        }
    }
    MySqlApi.mysql_close(m);
    return rows;
}

void check(QDialog& form, const char* list, const std::string& item)
{
    auto* l = Child<TRxCheckListBox>(form, list);
    for (int i = 0; i < l->Items().Count(); ++i)
        if (l->Items()[i] == item) {
            l->SetItemIndex(i);
            l->ToggleCheck(i);
            return;
        }
    ADD_FAILURE() << item << " not in " << list;
}

int page(QDialog& form) { return Child<QStackedWidget>(form, "PC1")->currentIndex(); }
int itemCount(QDialog& form, const char* list) { return Child<TRxCheckListBox>(form, list)->Items().Count(); }

// The user's click on a button, or on the check image of a list's item, as the window system delivers it.
void press(QDialog& form, const char* button) { testing_support::ClickMiddle(Child<QPushButton>(form, button)); }
void tick(QDialog& form, const char* list, const std::string& item)
{
    auto* l = Child<TRxCheckListBox>(form, list);
    for (int i = 0; i < l->Items().Count(); ++i)
        if (l->Items()[i] == item) {
            l->scrollToItem(l->item(i));
            const QPoint at(l->ItemRect(i).left() + l->CheckAreaWidth() / 2, l->ItemRect(i).center().y());
            testing_support::sendMouse(l->viewport(), QEvent::MouseButtonPress, at);
            testing_support::sendMouse(l->viewport(), QEvent::MouseButtonRelease, at);
            return;
        }
    ADD_FAILURE() << item << " not in " << list;
}
// The grantor check: a tick on the server (cleared first when it is ticked already).
void tickServer(QDialog& form)
{
    auto* hosts = Child<TRxCheckListBox>(form, "clbHosts");
    if (hosts->Items().Count() > 0 && hosts->Checked(0)) tick(form, "clbHosts", hosts->Items()[0]);
    tick(form, "clbHosts", hosts->Items()[0]);
}
void click(QDialog& form, const char* button) { Child<QPushButton>(form, button)->click(); }
void type(QDialog& form, const char* edit, const std::string& text) { Child<QLineEdit>(form, edit)->setText(QStr(text)); }

class GrantsWizardTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        qtApp();
        ProgramFixture::SetUp();
        ASSERT_TRUE(hold_.Loaded());
        hold_.LibraryDialogs().History.clear();
    }
    // The new account gone and the database Db with one table made anew; the program on "mysql" of the server
    // behind Link, which is the wizard's one server.
    testing_support::ServerParams throughFreshAccount(const testing_support::ServerParams& server,
                                                      testing_support::SlowLink& Link)
    {
        query(server, {"DROP USER IF EXISTS " + NewAccount, "DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db,
                       "CREATE TABLE " + Db + ".t1 (a INT)"});
        const testing_support::ServerParams through = testing_support::Through(Link, server);
        selectServerDatabase(through, "mysql");
        HostsByAddress = {"root>" + through.host};
        return through;
    }
    // The account page filled in and passed, the grantor typed and the server checked.
    void toServerPage(QDialog& form, const std::string& grantor, const std::string& password,
                      const std::string& user = NewUser)
    {
        type(form, "edUser", user);
        type(form, "edPwd", "pw\"1'");
        type(form, "edConfirm", "pw\"1'");
        click(form, "BitBtn1");
        EXPECT_EQ(page(form), 1);
        type(form, "Grantor", grantor);
        type(form, "GrantorPWD", password);
        auto* hosts = Child<TRxCheckListBox>(form, "clbHosts");
        ASSERT_EQ(hosts->Items().Count(), 1);
        hosts->SetItemIndex(0);
        hosts->ToggleCheck(0);
    }
    // From the account page to the database privileges page: the account made, Database chosen and
    // Select_priv checked.
    void toDatabasePrivileges(QDialog& form, const testing_support::ServerParams& server, const std::string& database,
                              const std::string& user = NewUser)
    {
        toServerPage(form, server.user, server.password, user);
        click(form, "BitBtn4");
        hold_.LibraryDialogs().Answer(mrYes);
        click(form, "BitBtn10");
        check(form, "clbDB", database);
        click(form, "BitBtn7");
        check(form, "clbDBpriv", "Select_priv");
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& s : hold_.LibraryDialogs().History) out.push_back(s.Text);
        return out;
    }
    LindqorHold hold_;
};

TEST_F(GrantsWizardTest, CreatesAnAccountWithPrivilegesOnEveryLevel)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string& account = NewAccount;
    query(server, {"DROP USER IF EXISTS " + account, "DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db,
                   "CREATE TABLE " + Db + ".t1 (a INT, b INT)"});
    // the program is connected to the sandbox, which listens on a port of its own
    selectServerDatabase(server, "mysql");
    HostsByAddress = {"root>" + server.host};
    TDialogService& lib = hold_.LibraryDialogs();
    std::vector<int> pages;
    Dialogs().AnswerModal([&](QDialog& form) {
        toServerPage(form, server.user, server.password);
        click(form, "BitBtn4");
        pages.push_back(page(form));
        check(form, "clbUserpriv", "Process_priv");
        check(form, "clbUserpriv", "Show_db_priv");
        lib.Answer(mrYes);
        click(form, "BitBtn10");
        pages.push_back(page(form));
        check(form, "clbDB", Db);
        click(form, "BitBtn7");
        pages.push_back(page(form));
        check(form, "clbDBpriv", "Insert_priv");
        check(form, "clbDBpriv", "Select_priv");
        check(form, "clbHostpriv", "Insert_priv");  // only what both lists hold is granted
        lib.Answer(mrYes);
        click(form, "BitBtn13");
        pages.push_back(page(form));
        check(form, "clbTable", "t1");
        check(form, "clbTablepriv", "Update");
        check(form, "clbTablepriv", "Delete");
        lib.Answer(mrYes);
        click(form, "BitBtn16");
        pages.push_back(page(form));
        check(form, "clbCol", "b");
        check(form, "clbColpriv", "Select");
        lib.Answer(mrYes);
        click(form, "BitBtn18");
        EXPECT_EQ(Child<TRxCheckListBox>(form, "clbCol")->Items().Count(), 1) << "the granted column stays listed";
        const QString shot = QCoreApplication::applicationDirPath() + "/lindqor_grants_wizard.png";
        EXPECT_TRUE(form.grab().save(shot, "PNG"));
        // back and forth keeps the fixed privilege items
        click(form, "BitBtn17");
        EXPECT_EQ(Child<TRxCheckListBox>(form, "clbColpriv")->Items().Count(), 4);
    });
    main().Adduser1Click();
    EXPECT_EQ(readFile(home_ + "/fhost.txt"), server.host + "\r\n");
    EXPECT_EQ(pages, (std::vector<int>{2, 3, 4, 5, 6}));
    const std::vector<std::string> shown = messages();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Privileges has been set(USER table)!"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Privileges has been set(DB table)!"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Privileges has been set(Tables_priv table)!"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Privileges has been set(Columns_priv table)!"), 1);

    std::vector<std::string> grants = query(server, {"SHOW GRANTS FOR " + account});
    for (std::string& g : grants) g = g.substr(0, g.find(" IDENTIFIED BY"));
    const std::string to = " TO `qv_new'" + Suffix + "`@`%`";
    EXPECT_EQ(grants, (std::vector<std::string>{
                          "GRANT PROCESS, SHOW DATABASES ON *.*" + to,
                          "GRANT INSERT ON `" + DbPattern + "`.*" + to,
                          "GRANT SELECT (`b`), UPDATE, DELETE ON `" + Db + "`.`t1`" + to,
                      }));
    // the password with its quotes was taken as typed
    MYSQL* m = MySqlApi.mysql_init(nullptr);
    EXPECT_TRUE(MySqlApi.mysql_real_connect(m, server.host.c_str(), NewUser.c_str(), "pw\"1'", nullptr, server.port,
                                            nullptr, 0))
        << MySqlApi.mysql_error(m);
    MySqlApi.mysql_close(m);
    query(server, {"DROP USER " + account, "DROP DATABASE " + Db});
}

// The tables of the chosen database, stopped while the server holds the answer (the sandbox server behind the
// tests' slow link): the wizard says why and stays on the database page, instead of offering a database
// without tables; the next press lists them.
TEST_F(GrantsWizardTest, AStoppedTableListIsToldAndItsPageNotOffered)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = throughFreshAccount(server, link);
    TDialogService& lib = hold_.LibraryDialogs();
    int stayedOn = -1, movedTo = -1, listed = -1;
    bool stopOffered = false;
    std::vector<std::string> told;
    Dialogs().AnswerModal([&](QDialog& form) {
        toDatabasePrivileges(form, server, Db);
        lib.History.clear();
        link.HoldAnswerTo("SHOW TABLES");
        {
            testing_support::StopClicker user;
            lib.Answer(mrYes);
            click(form, "BitBtn13");
            stopOffered = user.clickedAt.has_value();
        }
        link.Release();
        stayedOn = page(form);
        told = messages();
        // The user's next press comes once the event loop has run: an action of its own, after the stop.
        QTimer tick;
        tick.start(5);
        testing_support::idleFor(50);
        lib.Answer(mrYes);
        click(form, "BitBtn13");
        movedTo = page(form);
        listed = Child<TRxCheckListBox>(form, "clbTable")->Items().Count();
    });
    main().Adduser1Click();
    EXPECT_TRUE(stopOffered);
    EXPECT_EQ(stayedOn, 4);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), ServerDropText(TStopDrop::Answered));
    EXPECT_EQ(movedTo, 5);
    EXPECT_EQ(listed, 1);
    query(server, {"DROP USER IF EXISTS " + NewAccount, "DROP DATABASE " + Db});
}

// A step of the wizard whose statement the server holds (the sandbox server behind the tests' slow link, frozen
// while it runs it): the user presses Stop once and reads one box that tells the stop. No text of the wizard
// follows it (no pass, no false reason, no "Failed to set"), no further statement is sent, what the step reads
// is not put up, and the page stays. The user's next press, with the server answering, goes on.
struct StoppedStep {
    const char* name;
    int page;          // where the step is taken
    const char* held;  // the statement whose answer never comes; nullptr: the server's greeting never comes
    const char* read;  // the list the step fills: untouched by the stopped step
    void (*take)(QDialog& form);
    bool byEsc = false;  // the user stops with Esc instead of a click on Stop
};

void PrintTo(const StoppedStep& step, std::ostream* os) { *os << step.name; }

void checkTheGrantor(QDialog& form)
{
    tickServer(form);
    press(form, "BitBtn4");
}
void nextOnAccount(QDialog& form) { press(form, "BitBtn10"); }
void nextOnDatabases(QDialog& form) { press(form, "BitBtn7"); }
void nextOnDatabasePrivileges(QDialog& form) { press(form, "BitBtn13"); }
void nextOnTables(QDialog& form) { press(form, "BitBtn16"); }

class StoppedGrantsStep : public GrantsWizardTest, public ::testing::WithParamInterface<StoppedStep> {
protected:
    // From the account page to Page through the pages' own steps, every box answered by the user.
    void reach(QDialog& form, const testing_support::ServerParams& server, int Page)
    {
        type(form, "edUser", NewUser);
        type(form, "edPwd", "pw");
        type(form, "edConfirm", "pw");
        press(form, "BitBtn1");
        type(form, "Grantor", server.user);
        type(form, "GrantorPWD", server.password);
        if (Page == 1) return;
        checkTheGrantor(form);
        if (Page == 2) return;
        nextOnAccount(form);
        tick(form, "clbDB", Db);
        if (Page == 3) return;
        nextOnDatabases(form);
        tick(form, "clbDBpriv", "Select_priv");
        if (Page == 4) return;
        nextOnDatabasePrivileges(form);
        tick(form, "clbTable", "t1");
        tick(form, "clbTablepriv", "Update");
    }
};

bool tellsTheStop(const std::string& box)
{
    return box.rfind(ServerStoppedText, 0) == 0 || box == ServerDropText(TStopDrop::Answered);
}

TEST_P(StoppedGrantsStep, EndsWithTheStopsOneBoxOnItsPageAndTheNextPressGoesOn)
{
    QUORVEX_REQUIRE_SERVER(server);
    const StoppedStep& step = GetParam();
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = throughFreshAccount(server, link);
    hold_.LibraryDialogs().SetScripted(false);  // the library's real boxes, answered by the user's clicks
    int reached = -1, stayed = -1, movedOn = -1, stops = -1, stopsAgain = -1, readBefore = -1, readAfter = -1;
    std::vector<std::string> told, toldAgain;
    Dialogs().AnswerModal([&](QDialog& form) {
        {
            testing_support::StoppingUser user;
            reach(form, through, step.page);
        }
        reached = page(form);
        readBefore = itemCount(form, step.read);
        if (step.held)
            link.HoldAnswerTo(step.held);
        else
            link.Hold();
        {
            testing_support::StoppingUser user({}, !step.byEsc);
            QTimer escape;
            QObject::connect(&escape, &QTimer::timeout, [&] {
                if (!testing_support::ShownStopWindow()) return;
                escape.stop();
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
                testing_support::sendKey(focus, QEvent::KeyPress, Qt::Key_Escape);
                testing_support::sendKey(focus, QEvent::KeyRelease, Qt::Key_Escape);
            });
            if (step.byEsc) escape.start(50);
            step.take(form);
            stops = user.stopsOffered;
            told = user.boxes;
        }
        link.Release();
        stayed = page(form);
        readAfter = itemCount(form, step.read);
        // The user's next press comes once the event loop has run: an action of its own, after the stop.
        QTimer turn;
        turn.start(5);
        testing_support::idleFor(50);
        testing_support::StoppingUser user;
        step.take(form);
        stopsAgain = user.stopsOffered;
        toldAgain = user.boxes;
        movedOn = page(form);
    });
    main().Adduser1Click();
    EXPECT_EQ(reached, step.page);
    EXPECT_EQ(stops, 1);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(tellsTheStop(told.back())) << told.back();
    EXPECT_EQ(std::count_if(told.begin(), told.end(), tellsTheStop), 1);
    for (const std::string& box : told)
        for (const char* text : {"Show fields pass!", "You do not have grant privileges!", "Grantor aborted!",
                                 "GRANTOR pass!", "Privileges has been flushed!", "Failed to set privileges"})
            EXPECT_EQ(box.find(text), std::string::npos) << box;
    EXPECT_EQ(stayed, step.page);
    EXPECT_EQ(readAfter, readBefore) << step.read;
    EXPECT_EQ(stopsAgain, 0);
    EXPECT_EQ(std::count_if(toldAgain.begin(), toldAgain.end(), tellsTheStop), 0);
    EXPECT_EQ(movedOn, step.page + 1);
    query(server, {"DROP USER IF EXISTS " + NewAccount, "DROP DATABASE " + Db});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StoppedGrantsStep,
    ::testing::Values(
        StoppedStep{"GrantorConnect", 1, nullptr, "clbUserpriv", checkTheGrantor},
        StoppedStep{"GrantorCheck", 1, "SHOW FIELDS FROM `mysql`.`user`", "clbUserpriv", checkTheGrantor},
        StoppedStep{"GrantorCheckByEsc", 1, "SHOW FIELDS FROM `mysql`.`user`", "clbUserpriv", checkTheGrantor, true},
        StoppedStep{"FlushAfterTheAccount", 2, "FLUSH PRIVILEGES", "clbDB", nextOnAccount},
        StoppedStep{"DatabasePrivilegeColumns", 3, "SHOW FIELDS FROM `mysql`.`db`", "clbDBpriv", nextOnDatabases},
        StoppedStep{"DatabaseGrant", 4, "GRANT ", "clbTable", nextOnDatabasePrivileges},
        StoppedStep{"TableGrant", 5, "GRANT ", "clbCol", nextOnTables}),
    [](const ::testing::TestParamInfo<StoppedStep>& info) { return std::string(info.param.name); });

// A database checked on its page is a literal name, though the server reads the database of a `db`.* grant
// as a pattern: the database privileges open exactly that database.
TEST_F(GrantsWizardTest, DatabasePrivilegesOpenExactlyTheCheckedDatabase)
{
    QUORVEX_REQUIRE_SERVER(server);
    const testing_support::TGrantDatabases dbs("qv" + Suffix);
    testing_support::CreateGrantDatabases(server, dbs);
    const std::string grantee = "qv_pat" + Suffix, account = "'" + grantee + "'@'%'";
    selectServerDatabase(server, "mysql");
    HostsByAddress = {"root>" + server.host};
    TDialogService& lib = hold_.LibraryDialogs();
    for (const std::string& db : dbs.Named) {
        SCOPED_TRACE(db);
        query(server, {"DROP USER IF EXISTS " + account});
        Dialogs().AnswerModal([&](QDialog& form) {
            toDatabasePrivileges(form, server, db, grantee);
            lib.Answer(mrYes);
            click(form, "BitBtn12");
        });
        main().Adduser1Click();
        EXPECT_EQ(testing_support::DatabasesOpenTo(server, grantee, "pw\"1'", dbs), std::vector<std::string>{db});
    }
    query(server, {"DROP USER " + account});
    testing_support::CreateGrantDatabases(server, dbs, true);
}

// The sandbox listens on a port of its own. Right after the log-in no database is open yet, and the wizard
// still reaches the server the program is connected to: the grantor check passes and Next goes on.
TEST_F(GrantsWizardTest, TheGrantorCheckReachesTheConnectedServerBeforeAnyDatabaseIsOpened)
{
    QUORVEX_REQUIRE_SERVER(server);
    ASSERT_NE(server.port, 3306u);
    Start();
    TFramehost* f = viewer().Framehost1;
    f->SetText(f->eHost, server.host);
    f->SetText(f->eUser, server.user);
    f->SetText(f->ePassword, server.password);
    f->SetText(f->eSocket, std::to_string(server.port));
    main().Action("ActionConnectToServer")->Execute();
    ASSERT_GT(viewer().LVDB->count(), 0) << Dialogs().LastText();
    HostsByAddress = {"root>" + server.host};
    for (const bool databaseOpened : {false, true}) {
        SCOPED_TRACE(databaseOpened);
        if (databaseOpened) {
            viewer().LVDB->setCurrentRow(0);
            main().Action("ActionSelectdb")->Execute();
        }
        hold_.LibraryDialogs().History.clear();
        std::string handed;
        int next = -1;
        Dialogs().AnswerModal([&](QDialog& form) {
            handed = readFile(home_ + "/fserver.txt");
            toServerPage(form, server.user, server.password);
            click(form, "BitBtn4");
            next = page(form);
        });
        main().Adduser1Click();
        EXPECT_EQ(handed, server.host + "\r\n" + std::to_string(server.port) + "\r\n");
        EXPECT_FALSE(FileExists(home_ + "/fserver.txt"));
        EXPECT_FALSE(FileExists(home_ + "/paramf.txt"));
        const std::vector<std::string> shown = messages();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "GRANTOR pass!"), 1) << hold_.LibraryDialogs().LastText();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Grantor aborted!"), 0);
        EXPECT_EQ(next, 2);
    }
}

TEST_F(GrantsWizardTest, GrantorWithoutRightsStopsOnTheServerPage)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string noGrant = "'" + NoGrantUser + "'@'%'";
    query(server, {"DROP USER IF EXISTS " + noGrant, "CREATE USER " + noGrant + " IDENTIFIED BY 'pw'",
                   "GRANT SELECT ON *.* TO " + noGrant});
    struct Case {
        std::string grantor, password, firstError;
    };
    const Case cases[] = {
        {NoGrantUser, "pw", "You do not have grant privileges!"},
        {NoGrantUser, "wrong", "Access denied for user"},
    };
    selectServerDatabase(server, "mysql");
    HostsByAddress = {"a>" + server.host};
    for (const Case& c : cases) {
        hold_.LibraryDialogs().History.clear();
        int stayed = -1;
        std::string repeat;
        Dialogs().AnswerModal([&](QDialog& form) {
            // a different confirmation keeps the first page
            type(form, "edPwd", "x");
            type(form, "edConfirm", "y");
            click(form, "BitBtn1");
            repeat = hold_.LibraryDialogs().LastText();
            toServerPage(form, c.grantor, c.password);
            click(form, "BitBtn4");
            stayed = page(form);
        });
        main().Adduser1Click();
        EXPECT_EQ(repeat, "Please repeat password!");
        EXPECT_EQ(stayed, 1) << c.password;
        const std::vector<std::string> shown = messages();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const std::string& s) { return s.find(c.firstError) != std::string::npos; }))
            << c.password << ": " << hold_.LibraryDialogs().LastText();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "GRANTOR pass!"), 0);
    }
    query(server, {"DROP USER " + noGrant});
}

} // namespace
