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

#include <chrono>
#include <string>
#include <vector>

namespace {

using testing_support::SlowLink;
using Clock = std::chrono::steady_clock;

class UsersStopped : public ServerCommands {};

// The menu item the user clicks.
QAction* MenuItem(QWidget& Window, const QString& Text)
{
    for (QAction* a : Window.findChildren<QAction*>())
        if (a->text() == Text) return a;
    return nullptr;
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

} // namespace
