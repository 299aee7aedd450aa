// The wait as the user sees it belongs to the command, not to one call: a command of many short waits counts
// from its first wait and offers Stop from its second second; Stop clicked between two of its calls stops the
// next call that waits; and the command ends (its calls reach the server again after a stop) once the program
// is back in its event loop, not at a pump of the command's own (a progress step's, inside a busy scope).
#include "controls/server_wait_view.h"

#include "platform/ui/busy_scope.h"
#include "tests/common/stop_clicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QThread>

#include <string>
#include <vector>

namespace {

using testing_support::ClickMiddle;
using testing_support::ShownStopWindow;

TEST(ServerWaitView, ACommandOfShortWaitsIsCountedAndStoppedAsOneWait)
{
    std::vector<std::string> told;
    int commandEnds = 0;
    TServerWaitView view([&](const std::string& Text) { told.push_back(Text); }, [&] { ++commandEnds; });

    // The command's first call waits 1.9 s, then it reads on; its next calls wait a moment each.
    EXPECT_FALSE(view.Pump(1.9, false, 1));
    EXPECT_EQ(told.back(), std::string(ServerWaitingText) + "1 s");
    EXPECT_EQ(ShownStopWindow(), nullptr);
    view.Done(1, false);
    QThread::msleep(200);
    EXPECT_FALSE(view.Pump(0.06, false, 1));
    EXPECT_EQ(told.back(), std::string(ServerWaitingText) + "2 s");
    QWidget* stop = ShownStopWindow();
    ASSERT_NE(stop, nullptr);
    view.Done(1, false);
    // Between the calls the count and Stop stay; a progress step pumps, and the user clicks Stop then.
    {
        TBusyScope progress;
        QApplication::processEvents();
        EXPECT_EQ(ShownStopWindow(), stop);
        ClickMiddle(stop->findChild<QPushButton*>("btnStop"));
    }
    // The next call that waits is the one stopped.
    EXPECT_TRUE(view.Pump(0.06, false, 1));
    {
        TBusyScope command;
        view.Done(1, true);
        EXPECT_EQ(ShownStopWindow(), nullptr);
        EXPECT_EQ(told.back(), "");
        QApplication::processEvents();
        EXPECT_EQ(commandEnds, 0) << "a pump inside the stopped command ended it";
    }
    QApplication::processEvents();
    EXPECT_EQ(commandEnds, 1);

    // A command left alone ends its wait once the program is back in its event loop.
    told.clear();
    EXPECT_FALSE(view.Pump(2.5, false, 1));
    view.Done(1, false);
    EXPECT_NE(ShownStopWindow(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(ShownStopWindow(), nullptr);
    EXPECT_EQ(told.back(), "");
    EXPECT_EQ(commandEnds, 2);
    // The next command counts from its own first wait.
    EXPECT_FALSE(view.Pump(1.2, false, 1));
    EXPECT_EQ(told.back(), std::string(ServerWaitingText) + "1 s");
    view.Done(1, false);
    QApplication::processEvents();
    EXPECT_EQ(commandEnds, 3);
}

// Where no window is active (no window manager activates one once the active window went, and nothing
// holds the focus), Stop stands over the largest window shown, the program's main window, and whole on the
// screen, though that window reaches beyond the screen's corner.
TEST(ServerWaitView, WithNoActiveWindowStopStandsOverTheLargestWindowShown)
{
    QWidget main;
    main.setGeometry(-100, -50, 500, 400);
    main.show();
    QWidget small;
    small.setGeometry(500, 500, 250, 200);
    small.show();
    QWidget neverShown;
    neverShown.resize(780, 780);
    QWidget gone;
    gone.show();
    gone.activateWindow();
    QApplication::processEvents();
    gone.hide();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);

    TServerWaitView view;
    EXPECT_FALSE(view.Pump(TServerWaitView::kStopAfterSeconds, false, 1));
    QWidget* stop = ShownStopWindow();
    ASSERT_NE(stop, nullptr);
    const QRect placed = stop->frameGeometry();
    EXPECT_TRUE(main.frameGeometry().contains(placed)) << placed.x() << "," << placed.y();
    EXPECT_TRUE(main.screen()->availableGeometry().contains(placed)) << placed.x() << "," << placed.y();
    view.Done(1, false);
    QApplication::processEvents();
}

} // namespace
