// Main > Users > "View user" against a server that answers nothing (the sandbox server behind the tests' slow
// link, held as a frozen server would be): the user stops the log-in once, reads one box, and the command
// ends there. Its fallbacks (a log-in without the grant database, the list of accounts) would fail with the
// same text: they start no second wait, and the window does not open. The program's real modal boxes run
// here, with their own event loops.
#include "tests/app/server_fixture.h"

#include "app/users/users_window.h"
#include "data/driver/server_wait.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testing_support::SlowLink;
using Clock = std::chrono::steady_clock;

class UsersStopped : public ServerCommands {
protected:
    // The log-in of an account made anew with no rights at all: the server refuses it the database "mysql".
    testing_support::ServerParams noMysqlLogIn(const testing_support::ServerParams& Server)
    {
        testing_support::ServerParams limited = Server;
        limited.user = "qv_nomysql" + std::to_string(getpid());
        limited.password = "pw";
        run(Server, {"DROP USER IF EXISTS '" + limited.user + "'@'%'",
                     "CREATE USER '" + limited.user + "'@'%' IDENTIFIED BY 'pw'"});
        return limited;
    }
};

// The menu item the user clicks.
QAction* MenuItem(QWidget& Window, const QString& Text)
{
    for (QAction* a : Window.findChildren<QAction*>())
        if (a->text() == Text) return a;
    return nullptr;
}

// "View user" clicked with the program's boxes scripted: the accounts the window that opens lists (none when it
// does not open); what was said on the way stays in Dialogs().History.
std::vector<std::string> OpenedAccounts(QAction& ViewUser)
{
    Dialogs().History.clear();
    std::vector<std::string> accounts;
    Dialogs().AnswerModal([&](QDialog& d) {
        if (auto* w = dynamic_cast<TfrmUsers*>(&d))
            for (int i = 0; i < w->TVUsers->topLevelItemCount(); ++i)
                accounts.push_back(StdStr(w->TVUsers->topLevelItem(i)->text(0)));
    });
    ViewUser.trigger();
    return accounts;
}

TEST_F(UsersStopped, ViewUserStoppedOnceEndsWithOneBoxAndNoSecondWait)
{
    QUORVEX_REQUIRE_SERVER(server);
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);
    connectProgram(through);
    QAction* viewUser = MenuItem(main(), "View user");
    ASSERT_NE(viewUser, nullptr);

    Dialogs().SetScripted(false);
    Dialogs().History.clear();
    link.Hold();
    // The user: clicks Stop each time it is offered, OK on each box, and closes a users window that opens.
    bool windowOpened = false;
    const testing_support::StoppingUser user([&](QWidget& Dialog) {
        if (auto* window = dynamic_cast<TfrmUsers*>(&Dialog)) {
            windowOpened = true;
            window->done(0);
        }
    });
    const Clock::time_point start = Clock::now();
    viewUser->trigger();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    link.Release();

    ASSERT_EQ(user.boxes.size(), 1u) << (user.boxes.empty() ? std::string() : user.boxes.back());
    EXPECT_EQ(user.boxes[0].rfind(ServerStoppedText, 0), 0u) << user.boxes[0];
    EXPECT_EQ(user.stopsOffered, 1) << "the command waited again after the stop";
    EXPECT_FALSE(windowOpened);
    EXPECT_LT(seconds, 6) << "the command went on after the stop";
    // Back in the event loop, the user's next command works as ever.
    QApplication::processEvents();
    Dialogs().SetScripted(true);
    bool opened = false;
    Dialogs().AnswerModal([&](QDialog& d) { opened = dynamic_cast<TfrmUsers*>(&d) != nullptr; });
    viewUser->trigger();
    EXPECT_TRUE(opened) << Dialogs().LastText();
}

// Main > Users > "View user" with a log-in that may not use the database "mysql": the server refuses the first
// log-in at once, and the log-in without a database that stands in for it is held by the link, as by a frozen
// server. The user stops it (or the link breaks it off): one box that tells it, no window of an account list
// the server never gave (nor the grant tables' note that promises the account's own grants), and nothing of
// the command left behind. The next "View user", the link answering, opens with the login's own account.
TEST_F(UsersStopped, AStoppedOrLostFallbackLogInEndsWithOneBoxAndNoWindow)
{
    QUORVEX_REQUIRE_SERVER(server);
    const testing_support::ServerParams limited = noMysqlLogIn(server);
    const std::string& account = limited.user;
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    connectProgram(testing_support::Through(link, limited));
    QAction* viewUser = MenuItem(main(), "View user");
    ASSERT_NE(viewUser, nullptr);

    struct TCase {
        const char* what;
        bool stop;              // the user presses Stop; otherwise the link breaks the held log-in off
        std::string box;        // how the one box begins
    };
    const TCase cases[] = {{"stopped by the user", true, ServerStoppedText},
                           {"lost: the link breaks it off", false, "Lost connection"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs().SetScripted(false);
        bool windowOpened = false;
        const testing_support::StoppingUser user(
            [&](QWidget& Dialog) {
                if (auto* window = dynamic_cast<TfrmUsers*>(&Dialog)) {
                    windowOpened = true;
                    window->done(0);
                }
            },
            c.stop);
        // the first log-in (to "mysql") goes through and is refused; the next one is held
        link.HoldConnectionsAfter(link.Accepted() + 1);
        if (!c.stop) link.CutAfter(1.5);
        viewUser->trigger();
        link.CutAt({});
        link.Release();
        ASSERT_EQ(user.boxes.size(), 1u) << testing::PrintToString(user.boxes);
        EXPECT_EQ(user.boxes[0].rfind(c.box, 0), 0u) << user.boxes[0];
        EXPECT_FALSE(windowOpened) << "a window of accounts the server never listed";
        QApplication::processEvents();
        Dialogs().SetScripted(true);
    }

    // The next "View user" works as ever: the grant tables' note, and the login's own account.
    const std::vector<std::string> accounts = OpenedAccounts(*viewUser);
    EXPECT_EQ(accounts, std::vector<std::string>{account + "@%"});
    ASSERT_FALSE(Dialogs().History.empty());
    EXPECT_EQ(Dialogs().History.front().Text.rfind("The grant tables cannot be read", 0), 0u) << Dialogs().History.front().Text;
    run(server, {"DROP USER IF EXISTS '" + account + "'@'%'"});
}

// Main > Users > "View user" whose read is stopped or cut while the server's answer is on its way (the server has
// run the statement; the link holds its answer): the list of accounts of a log-in that may read the grant tables,
// and the own account (SELECT CURRENT_USER()) that a log-in which may not use the database "mysql" reads in its
// stead. One box that tells it - the stop's text when the answer comes a moment after the Stop, the dropped
// connection's when it never comes, the lost one's when the network breaks - and no other: not the grant tables'
// note, which goes with a window that opens. No window opens; the next "View user" opens.
TEST_F(UsersStopped, AStoppedOrLostReadOfTheOpeningEndsWithOneBoxAndNoWindow)
{
    QUORVEX_REQUIRE_SERVER(server);
    const testing_support::ServerParams limited = noMysqlLogIn(server);
    const std::string& account = limited.user;
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);

    enum class TEnd { AnswerAfterStop, NoAnswer, Cut };
    struct TCase {
        const char* what;
        bool limited;     // logged in as the account that may not use the database mysql
        const char* held;
        TEnd end;
        std::string box;  // how the one box begins
    };
    const TCase cases[] = {
        {"the list of accounts, answered after the Stop", false, "SELECT User, Host FROM user", TEnd::AnswerAfterStop,
         ServerStoppedText},
        {"the own account, answered after the Stop", true, "SELECT CURRENT_USER()", TEnd::AnswerAfterStop,
         ServerStoppedText},
        {"the own account, never answered after the Stop", true, "SELECT CURRENT_USER()", TEnd::NoAnswer,
         ServerDropText(TStopDrop::Answered)},
        {"the own account, the network breaks", true, "SELECT CURRENT_USER()", TEnd::Cut, "Lost connection"},
        // A lost connection is no refusal of the grant tables: no fallback to the own account and its note.
        {"the list of accounts, the network breaks", false, "SELECT User, Host FROM user", TEnd::Cut,
         "Lost connection"},
    };
    QAction* viewUser = nullptr;
    bool loggedInLimited = true;
    // Breaks the held read off while the program offers Stop for its wait, once the user has seen the offer.
    QTimer cutter;
    cutter.setInterval(20);
    int offeredTicks = 0;
    QObject::connect(&cutter, &QTimer::timeout, [&] {
        if (!testing_support::ShownStopWindow() || ++offeredTicks < 10) return;
        cutter.stop();
        link.CutHeld();
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!viewUser || c.limited != loggedInLimited) {
            connectProgram(testing_support::Through(link, c.limited ? limited : server));
            loggedInLimited = c.limited;
            viewUser = MenuItem(main(), "View user");
            ASSERT_NE(viewUser, nullptr);
        }
        Dialogs().SetScripted(false);
        bool windowOpened = false;
        {
            testing_support::StoppingUser user(
                [&](QWidget& Dialog) {
                    if (auto* window = dynamic_cast<TfrmUsers*>(&Dialog)) {
                        windowOpened = true;
                        window->done(0);
                    }
                },
                c.end != TEnd::Cut);
            if (c.end == TEnd::AnswerAfterStop) user.afterStop = [&] { link.ReleaseAfter(1.0); };
            if (c.end == TEnd::Cut) {
                offeredTicks = 0;
                cutter.start();
            }
            link.HoldAnswerTo(c.held);
            viewUser->trigger();
            cutter.stop();
            link.Release();
            EXPECT_EQ(user.stopsOffered, 1);
            EXPECT_EQ(user.boxes.size(), 1u) << testing::PrintToString(user.boxes);
            if (!user.boxes.empty()) EXPECT_EQ(user.boxes.back().rfind(c.box, 0), 0u) << user.boxes.back();
            EXPECT_FALSE(windowOpened) << "a window of a list the user stopped or the server never gave";
        }
        QApplication::processEvents();
        Dialogs().SetScripted(true);

        // The next "View user" opens: the accounts, or the grant tables' note and the login's own account.
        const std::vector<std::string> accounts = OpenedAccounts(*viewUser);
        std::vector<std::string> said;
        for (const auto& shown : Dialogs().History)
            if (shown.Kind == "message") said.push_back(shown.Text);
        if (c.limited) {
            EXPECT_EQ(accounts, std::vector<std::string>{account + "@%"});
            ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
            EXPECT_EQ(said[0].rfind("The grant tables cannot be read", 0), 0u) << said[0];
        } else {
            EXPECT_NE(std::find(accounts.begin(), accounts.end(), account + "@%"), accounts.end())
                << testing::PrintToString(accounts);
            EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
        }
    }
    run(server, {"DROP USER IF EXISTS '" + account + "'@'%'"});
}

} // namespace
