// The program's own pumps inside a command (the log-in repaints between its connect and the list of
// databases) are turns of the command's wait: the command goes on across them, so that its waits add up to
// one wait for the user. The server answers through the tests' slow link, which holds the answers a while.
#include "tests/app/server_fixture.h"

#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QTimer>

#include <string>

namespace {

using testing_support::SlowLink;

class CommandPumps : public ServerCommands {};

// The handshake held 1.5 s, then the answer to SHOW DATABASES 1.5 s: two waits of one log-in that last 3 s in
// all. Stop is offered once, from the second second of the log-in on, and stays until it ends.
TEST_F(CommandPumps, ALogInOfTwoShortWaitsIsOneWaitThatOffersStop)
{
    QUORVEX_REQUIRE_SERVER(server);
    SlowLink link(server.host, server.port, SlowLink::Pace{1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    const testing_support::ServerParams through = testing_support::Through(link, server);
    Start();

    const testing_support::StoppingUser user({}, false);
    link.Hold();
    QTimer::singleShot(1500, [&] {
        link.Release();
        link.HoldAnswerTo("SHOW DATABASES");
        QTimer::singleShot(1500, [&] { link.Release(); });
    });
    connectProgram(through);
    link.Release();

    EXPECT_GT(viewer().LVDB->count(), 0) << Dialogs().LastText();
    EXPECT_EQ(user.stopsOffered, 1) << "the log-in's pump ended its command";
}

} // namespace
