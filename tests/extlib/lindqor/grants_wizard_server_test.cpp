// The grants wizard over the sandbox server, opened by the program's "Add user": driven page by page it
// creates an account with global, database, table and column privileges, which SHOW GRANTS then lists;
// a grantor without rights or with a wrong password never gets past the server page; a table list that a
// stop cut short is told, and its page is not offered; every step whose statement is stopped or whose
// connection is lost ends with that one box on its page; a step the server refuses (an account that exists
// among them) tells the refusal and ends its press there.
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
#include "tests/common/statement_log.h"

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

// Whether User logs in to the server with Password.
bool logsIn(const testing_support::ServerParams& s, const std::string& user, const std::string& password)
{
    LoadMySqlLibrary();
    MYSQL* m = MySqlApi.mysql_init(nullptr);
    const bool in = MySqlApi.mysql_real_connect(m, s.host.c_str(), user.c_str(), password.c_str(), nullptr, s.port,
                                                nullptr, 0) != nullptr;
    MySqlApi.mysql_close(m);
    return in;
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
    // From the account page to Page through the pages' own steps, every box answered by the user; the new
    // account's password is "pw".
    void reach(QDialog& form, const testing_support::ServerParams& grantor, int Page)
    {
        type(form, "edUser", NewUser);
        type(form, "edPwd", "pw");
        type(form, "edConfirm", "pw");
        press(form, "BitBtn1");
        type(form, "Grantor", grantor.user);
        type(form, "GrantorPWD", grantor.password);
        if (Page == 1) return;
        tickServer(form);
        press(form, "BitBtn4");
        if (Page == 2) return;
        press(form, "BitBtn10");
        tick(form, "clbDB", Db);
        if (Page == 3) return;
        press(form, "BitBtn7");
        tick(form, "clbDBpriv", "Select_priv");
        if (Page == 4) return;
        press(form, "BitBtn13");
        tick(form, "clbTable", "t1");
        tick(form, "clbTablepriv", "Update");
        if (Page == 5) return;
        press(form, "BitBtn16");
        tick(form, "clbCol", "a");
        tick(form, "clbColpriv", "Select");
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
// while it runs it): the user presses Stop once and reads one box that tells the stop; or the user leaves the
// offered Stop alone and the link drops the connection, and the one box tells the lost connection. The answer
// may also come a moment after the stop, as one already on its way would: the statement ended at the server,
// and the step ends all the same, also when that statement was its last; the box says what that statement made
// (the account without its privileges, a grant), as does the box of a stop that dropped the connection of the
// grant after the account was made. No text of the wizard follows the box (no pass, no false
// reason, no "Grantor aborted!", no "Failed to set", no "Privileges has been set"), no further statement reaches
// the server (its general log), what the step reads is not put up, the page stays, a grantor check leaves its
// server unticked, and a Finish does not close the wizard.
// The user's next press, with the server answering, goes on (a Finish closes the wizard), or, when the stopped
// press had made the account, says that it exists.
constexpr int kClosed = -1;
struct StoppedStep {
    const char* name;
    int page;          // where the step is taken
    const char* held;  // the statement whose answer never comes; nullptr: the server's greeting never comes
    const char* read;  // the list the step fills: untouched by the stopped step
    void (*take)(QDialog& form);
    bool byEsc = false;  // the user stops with Esc instead of a click on Stop
    bool lost = false;   // nobody stops: the link drops the connection once Stop is offered
    int next = 0;        // where the next press leaves the wizard: 0 the page after, kClosed a Finish that closed it
    const char* nextTells = nullptr;  // a text the next press's boxes hold
    bool late = false;  // the held answer comes a moment after the stop: the statement had ended at the server
    const char* toldWithStop = nullptr;  // what the press made that no box had told, which the stop's box tells
};

void PrintTo(const StoppedStep& step, std::ostream* os) { *os << step.name; }

void checkTheGrantor(QDialog& form)
{
    tickServer(form);
    press(form, "BitBtn4");
}
void nextOnAccount(QDialog& form) { press(form, "BitBtn10"); }
void finishOnAccount(QDialog& form) { press(form, "BitBtn9"); }
void nextOnDatabases(QDialog& form) { press(form, "BitBtn7"); }
void nextOnDatabasePrivileges(QDialog& form) { press(form, "BitBtn13"); }
void finishOnDatabasePrivileges(QDialog& form) { press(form, "BitBtn12"); }
void nextOnTables(QDialog& form) { press(form, "BitBtn16"); }
void finishOnTables(QDialog& form) { press(form, "BitBtn15"); }
void finishOnColumns(QDialog& form) { press(form, "BitBtn18"); }

class StoppedGrantsStep : public GrantsWizardTest, public ::testing::WithParamInterface<StoppedStep> {};

bool tellsTheStop(const std::string& box)
{
    return box.rfind(ServerStoppedText, 0) == 0 || box.rfind(ServerDropText(TStopDrop::Answered), 0) == 0;
}
bool tellsTheLoss(const std::string& box) { return box.rfind("Lost connection to server", 0) == 0; }

TEST_P(StoppedGrantsStep, EndsWithTheStopsOneBoxOnItsPageAndTheNextPressGoesOn)
{
    QUORVEX_REQUIRE_SERVER(server);
    const StoppedStep& step = GetParam();
    testing_support::SlowLink link(server.host, server.port, testing_support::SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    // The grantor is an account of the test's own, whose statements the server's general log shows.
    testing_support::WatchedAccount grantor(server, "qv_grantor_" + Suffix);
    const testing_support::ServerParams through = grantor.LogIn(throughFreshAccount(server, link));
    hold_.LibraryDialogs().SetScripted(false);  // the library's real boxes, answered by the user's clicks
    int reached = -1, stayed = -1, movedOn = -1, stops = -1, stopsAgain = -1, readBefore = -1, readAfter = -1;
    int stopAt = -1, readAtStop = -1, sentAfter = -1;
    bool shownAfter = false, shownAtLast = true, tickedAfter = false;
    int resultAtLast = -1;
    std::vector<std::string> told, toldAgain;
    std::string sent;
    Dialogs().AnswerModal([&](QDialog& form) {
        {
            testing_support::StoppingUser user;
            reach(form, through, step.page);
        }
        reached = page(form);
        readBefore = itemCount(form, step.read);
        grantor.Mark();
        if (step.held)
            link.HoldAnswerTo(step.held);
        else
            link.Hold();
        {
            testing_support::StoppingUser user({}, !step.byEsc && !step.lost);
            user.afterStop = [&] {
                stopAt = int(user.boxes.size());
                readAtStop = itemCount(form, step.read);
                if (step.late) link.ReleaseAfter(1.0);
            };
            QTimer escape;
            QObject::connect(&escape, &QTimer::timeout, [&] {
                if (!testing_support::ShownStopWindow()) return;
                escape.stop();
                if (step.lost) return link.CutAfter(0);
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
                testing_support::sendKey(focus, QEvent::KeyPress, Qt::Key_Escape);
                testing_support::sendKey(focus, QEvent::KeyRelease, Qt::Key_Escape);
            });
            if (step.byEsc || step.lost) escape.start(50);
            step.take(form);
            stops = user.stopsOffered;
            told = user.boxes;
        }
        link.Release();
        stayed = page(form);
        shownAfter = form.isVisible();
        tickedAfter = Child<TRxCheckListBox>(form, "clbHosts")->Checked(0);
        readAfter = itemCount(form, step.read);
        // The user's next press comes once the event loop has run: an action of its own, after the stop.
        QTimer turn;
        turn.start(5);
        testing_support::idleFor(50);
        if (step.held) {
            sentAfter = grantor.SentAfter(step.held);
            sent = grantor.SentText();
        }
        testing_support::StoppingUser user;
        step.take(form);
        stopsAgain = user.stopsOffered;
        toldAgain = user.boxes;
        movedOn = page(form);
        shownAtLast = form.isVisible();
        resultAtLast = form.result();
    });
    main().Adduser1Click();
    bool (*tells)(const std::string&) = step.lost ? tellsTheLoss : tellsTheStop;
    EXPECT_EQ(reached, step.page);
    EXPECT_EQ(stops, 1);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(tells(told.back())) << told.back();
    EXPECT_EQ(std::count_if(told.begin(), told.end(), tells), 1);
    // What a late stop's step showed and read before the stop came whole; only what follows the stop is checked.
    const size_t afterStop = step.late ? size_t(std::max(stopAt, 0)) : 0;
    for (size_t i = afterStop; i < told.size(); ++i)
        for (const char* text : {"Show fields pass!", "You do not have grant privileges!", "Grantor aborted!",
                                 "GRANTOR pass!", "Privileges has been flushed!", "Failed to set privileges"})
            EXPECT_EQ(told[i].find(text), std::string::npos) << told[i];
    // Once the step's connection is made, the box that tells the stop is the only one after the stop.
    if (step.held && stopAt >= 0) EXPECT_EQ(told.size(), size_t(stopAt) + 1) << testing::PrintToString(told);
    if (step.held) EXPECT_EQ(sentAfter, 0) << sent;
    if (step.toldWithStop) {
        EXPECT_NE(told.back().find(step.toldWithStop), std::string::npos) << told.back();
    }
    EXPECT_EQ(stayed, step.page);
    EXPECT_TRUE(shownAfter);
    // A grantor check that did not pass leaves no tick on its server, from which Next would silently not go on.
    EXPECT_EQ(tickedAfter, step.page != 1);
    if (step.late)
        EXPECT_EQ(readAfter, readAtStop) << step.read;
    else
        EXPECT_EQ(readAfter, readBefore) << step.read;
    EXPECT_EQ(stopsAgain, 0);
    EXPECT_EQ(std::count_if(toldAgain.begin(), toldAgain.end(), tellsTheStop), 0);
    EXPECT_EQ(std::count_if(toldAgain.begin(), toldAgain.end(), tellsTheLoss), 0);
    if (step.next == kClosed) {
        EXPECT_FALSE(shownAtLast);
        EXPECT_EQ(resultAtLast, mrOk);
    } else {
        EXPECT_TRUE(shownAtLast);
        EXPECT_EQ(movedOn, step.next ? step.next : step.page + 1);
    }
    if (step.nextTells) {
        EXPECT_TRUE(std::any_of(toldAgain.begin(), toldAgain.end(),
                                [&](const std::string& box) { return box.find(step.nextTells) != std::string::npos; }))
            << testing::PrintToString(toldAgain);
        for (const std::string& box : toldAgain) EXPECT_EQ(box.find("Privileges has been set"), std::string::npos) << box;
        // the account is the one the stopped press made, with the password typed then
        EXPECT_TRUE(logsIn(server, NewUser, "pw"));
    }
    query(server, {"DROP USER IF EXISTS " + NewAccount, "DROP DATABASE " + Db});
}

// What the next press says when the stopped one had made the account.
const char* const AccountExists = "exists already: its password and privileges stay as they were.";
// What the stop's box says of the account a late stop let the server make, and of a grant it let through.
const char* const MadeWithoutPrivileges = " has been made with its password, without these privileges.";

INSTANTIATE_TEST_SUITE_P(
    Steps, StoppedGrantsStep,
    ::testing::Values(
        StoppedStep{"GrantorConnect", 1, nullptr, "clbUserpriv", checkTheGrantor},
        StoppedStep{"GrantorCheck", 1, "SHOW FIELDS FROM `mysql`.`user`", "clbUserpriv", checkTheGrantor},
        StoppedStep{"GrantorCheckByEsc", 1, "SHOW FIELDS FROM `mysql`.`user`", "clbUserpriv", checkTheGrantor, true},
        StoppedStep{.name = "GrantorConnectLost", .page = 1, .held = nullptr, .read = "clbUserpriv",
                    .take = checkTheGrantor, .lost = true},
        StoppedStep{.name = "GrantorCheckLost", .page = 1, .held = "SHOW FIELDS FROM `mysql`.`user`", .read = "clbUserpriv",
                    .take = checkTheGrantor, .lost = true},
        // the account is made before these: the next press is refused, and says why
        StoppedStep{.name = "GrantAfterTheAccount", .page = 2, .held = "GRANT ", .read = "clbDB",
                    .take = nextOnAccount, .next = 2, .nextTells = AccountExists,
                    .toldWithStop = "has been made with its password."},
        StoppedStep{.name = "FlushAfterTheAccount", .page = 2, .held = "FLUSH PRIVILEGES", .read = "clbDB",
                    .take = nextOnAccount, .next = 2, .nextTells = AccountExists},
        StoppedStep{.name = "AccountConnectLost", .page = 2, .held = nullptr, .read = "clbDB",
                    .take = nextOnAccount, .lost = true},
        StoppedStep{.name = "AccountConnectLostThenFinish", .page = 2, .held = nullptr, .read = "clbDB",
                    .take = finishOnAccount, .lost = true, .next = kClosed},
        StoppedStep{"DatabasePrivilegeColumns", 3, "SHOW FIELDS FROM `mysql`.`db`", "clbDBpriv", nextOnDatabases},
        StoppedStep{.name = "DatabasePrivilegeColumnsLost", .page = 3, .held = "SHOW FIELDS FROM `mysql`.`db`",
                    .read = "clbDBpriv", .take = nextOnDatabases, .lost = true},
        StoppedStep{"DatabaseGrant", 4, "GRANT ", "clbTable", nextOnDatabasePrivileges},
        StoppedStep{.name = "DatabaseGrantLost", .page = 4, .held = "GRANT ", .read = "clbTable",
                    .take = nextOnDatabasePrivileges, .lost = true},
        StoppedStep{.name = "DatabaseGrantFinish", .page = 4, .held = "GRANT ", .read = "clbTable",
                    .take = finishOnDatabasePrivileges, .next = kClosed},
        StoppedStep{"TableGrant", 5, "GRANT ", "clbCol", nextOnTables},
        StoppedStep{.name = "TableGrantFinish", .page = 5, .held = "GRANT ", .read = "clbCol",
                    .take = finishOnTables, .next = kClosed},
        StoppedStep{.name = "TableGrantFinishLost", .page = 5, .held = "GRANT ", .read = "clbCol",
                    .take = finishOnTables, .lost = true, .next = kClosed},
        // the answer comes a moment after the stop; the held statement may be the step's last
        StoppedStep{.name = "GrantorFieldsLate", .page = 1, .held = "SHOW FIELDS FROM `mysql`.`user`",
                    .read = "clbUserpriv", .take = checkTheGrantor, .late = true},
        StoppedStep{.name = "GrantorGrantsLate", .page = 1, .held = "SHOW GRANTS", .read = "clbUserpriv",
                    .take = checkTheGrantor, .late = true},
        StoppedStep{.name = "AccountLate", .page = 2, .held = "CREATE USER", .read = "clbDB", .take = nextOnAccount,
                    .next = 2, .nextTells = AccountExists, .late = true, .toldWithStop = MadeWithoutPrivileges},
        StoppedStep{.name = "AccountGrantLate", .page = 2, .held = "GRANT ", .read = "clbDB", .take = nextOnAccount,
                    .next = 2, .nextTells = AccountExists, .late = true,
                    .toldWithStop = "Privileges has been set(USER table)!"},
        StoppedStep{.name = "DatabaseListLate", .page = 2, .held = "SHOW DATABASES", .read = "clbDB",
                    .take = nextOnAccount, .next = 2, .nextTells = AccountExists, .late = true},
        StoppedStep{.name = "DatabaseListLateThenFinish", .page = 2, .held = "SHOW DATABASES", .read = "clbDB",
                    .take = finishOnAccount, .next = 2, .nextTells = AccountExists, .late = true},
        StoppedStep{.name = "DatabasePrivilegeColumnsLate", .page = 3, .held = "SHOW FIELDS FROM `mysql`.`db`",
                    .read = "clbDBpriv", .take = nextOnDatabases, .late = true},
        StoppedStep{.name = "DatabaseGrantLate", .page = 4, .held = "GRANT ", .read = "clbTable",
                    .take = nextOnDatabasePrivileges, .late = true, .toldWithStop = "Privileges has been set(DB table)!"},
        StoppedStep{.name = "TableListLate", .page = 4, .held = "SHOW TABLES", .read = "clbTable",
                    .take = nextOnDatabasePrivileges, .late = true},
        StoppedStep{.name = "DatabaseFlushLateThenFinish", .page = 4, .held = "FLUSH PRIVILEGES", .read = "clbTable",
                    .take = finishOnDatabasePrivileges, .next = kClosed, .late = true},
        StoppedStep{.name = "ColumnListLate", .page = 5, .held = "SHOW FIELDS FROM `t1`", .read = "clbCol",
                    .take = nextOnTables, .late = true},
        StoppedStep{.name = "ColumnFlushLate", .page = 6, .held = "FLUSH PRIVILEGES", .read = "clbCol",
                    .take = finishOnColumns, .next = 6, .late = true}),
    [](const ::testing::TestParamInfo<StoppedStep>& info) { return std::string(info.param.name); });

// A step the server refuses tells the server's text, then the step's own, and the press ends there: the page
// stays, a Finish does not close the wizard, and nothing after the refusal is sent or offered. An account that
// exists is refused so (the server's ER_CANNOT_USER): its password and privileges stay as they were, and the
// box says so. A database grant is refused to a grantor who may grant only some privileges.
struct RefusedStep {
    const char* name;
    int page;
    void (*take)(QDialog& form);
    const char* server;  // a part of the server's text
    const char* failed;  // the step's own text, the last box
    bool accountExists;  // the account is there before, with password "old"; else the grantor may grant only SELECT
};

void PrintTo(const RefusedStep& step, std::ostream* os) { *os << step.name; }

class RefusedGrantsStep : public GrantsWizardTest, public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(RefusedGrantsStep, TellsTheRefusalAndEndsItsPressOnItsPage)
{
    QUORVEX_REQUIRE_SERVER(server);
    const RefusedStep& step = GetParam();
    const std::string lesser = "qv_lesser_" + Suffix, lesserAccount = "'" + lesser + "'@'%'";
    query(server, {"DROP USER IF EXISTS " + NewAccount, "DROP USER IF EXISTS " + lesserAccount,
                   "DROP DATABASE IF EXISTS " + Db, "CREATE DATABASE " + Db, "CREATE TABLE " + Db + ".t1 (a INT)"});
    testing_support::ServerParams grantor = server;
    std::vector<std::string> grantsBefore;
    if (step.accountExists) {
        grantsBefore = query(server, {"CREATE USER " + NewAccount + " IDENTIFIED BY 'old'",
                                      "GRANT SELECT ON " + Db + ".* TO " + NewAccount, "SHOW GRANTS FOR " + NewAccount});
    } else {
        query(server, {"CREATE USER " + lesserAccount + " IDENTIFIED BY 'gpw'",
                       "GRANT SELECT, CREATE USER ON *.* TO " + lesserAccount + " WITH GRANT OPTION"});
        grantor.user = lesser;
        grantor.password = "gpw";
    }
    selectServerDatabase(server, "mysql");
    HostsByAddress = {"root>" + server.host};
    hold_.LibraryDialogs().SetScripted(false);  // the library's real boxes, answered by the user's clicks
    int reached = -1, stayed = -1, readBefore = -1, readAfter = -1;
    bool shown = false;
    std::vector<std::string> told;
    Dialogs().AnswerModal([&](QDialog& form) {
        {
            testing_support::StoppingUser user;
            reach(form, grantor, step.page);
        }
        reached = page(form);
        const char* read = step.page == 2 ? "clbDB" : "clbTable";
        readBefore = itemCount(form, read);
        if (step.page == 2)
            tick(form, "clbUserpriv", "Process_priv");  // a privilege the account has not
        else
            tick(form, "clbDBpriv", "Insert_priv");  // a privilege the grantor may not grant
        testing_support::StoppingUser user;
        step.take(form);
        told = user.boxes;
        stayed = page(form);
        shown = form.isVisible();
        readAfter = itemCount(form, read);
    });
    main().Adduser1Click();
    EXPECT_EQ(reached, step.page);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.back(), step.failed);
    const std::string& refusal = told[told.size() - 2];
    EXPECT_NE(refusal.find(step.server), std::string::npos) << refusal;
    for (const std::string& box : told) EXPECT_EQ(box.find("Privileges has been"), std::string::npos) << box;
    EXPECT_EQ(stayed, step.page);
    EXPECT_TRUE(shown);
    EXPECT_EQ(readAfter, readBefore);
    if (step.accountExists) {
        EXPECT_NE(refusal.find(std::string("'") + NewUser + "'@'%' " + AccountExists), std::string::npos) << refusal;
        // what the box says is what the server has: the old password logs in, the typed one does not, and
        // the account's privileges are as before
        EXPECT_TRUE(logsIn(server, NewUser, "old"));
        EXPECT_FALSE(logsIn(server, NewUser, "pw"));
        EXPECT_EQ(query(server, {"SHOW GRANTS FOR " + NewAccount}), grantsBefore);
    }
    query(server, {"DROP USER IF EXISTS " + NewAccount, "DROP USER IF EXISTS " + lesserAccount, "DROP DATABASE " + Db});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedGrantsStep,
    ::testing::Values(
        RefusedStep{"ExistingAccountNext", 2, nextOnAccount, "Operation CREATE USER failed",
                    "Failed to set privileges(USER table)!", true},
        RefusedStep{"ExistingAccountFinish", 2, finishOnAccount, "Operation CREATE USER failed",
                    "Failed to set privileges(USER table)!", true},
        RefusedStep{"DatabaseGrantNext", 4, nextOnDatabasePrivileges, "Access denied",
                    "Failed to set privileges(DB table)!", false},
        RefusedStep{"DatabaseGrantFinish", 4, finishOnDatabasePrivileges, "Access denied",
                    "Failed to set privileges(DB table)!", false}),
    [](const ::testing::TestParamInfo<RefusedStep>& info) { return std::string(info.param.name); });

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
