// The wait as the user sees it belongs to the command, not to one call: a command of many short waits counts
// from its first wait and offers Stop from its second second; Stop clicked between two of its calls stops the
// next call that waits; and the command ends (its calls reach the server again after a stop) once the program
// is back in its event loop, not at a pump of the command's own (a progress step's, inside a busy scope).
#include "controls/server_wait_view.h"

#include "platform/ui/busy_scope.h"
#include "platform/ui/dialogs.h"
#include "tests/common/stop_clicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using testing_support::ClickMiddle;
using testing_support::ShownStopWindow;

TEST(ServerWaitView, ACommandOfShortWaitsIsCountedAndStoppedAsOneWait)
{
    std::vector<std::string> told;
    int commandEnds = 0;
    TServerWaitView view([&](const std::string& Text) { told.push_back(Text); },
                         TServerWaitView::TCommandHooks{[&] { ++commandEnds; }, {}, {}});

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

// Closes the box or dialog on top after Ms milliseconds, as the user's click on its button would.
void closeModalAfter(int Ms)
{
    QTimer::singleShot(Ms, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(0);
    });
}

// The view as the program installs it, with the data layer's side counted.
struct InstalledView {
    InstalledView()
        : view([this](const std::string& Text) { told.push_back(Text); },
               TServerWaitView::TCommandHooks{[this] { ++ends; },
                                              [this]() -> std::shared_ptr<void> {
                                                  ++setAside;
                                                  return std::make_shared<int>(setAside);
                                              },
                                              [this](std::shared_ptr<void> Aside) {
                                                  // the command the dialog set aside comes back to it
                                                  if (Aside && *std::static_pointer_cast<int>(Aside) == setAside - takenUp)
                                                      ++takenUp;
                                              }})
    {
        Dialogs().SetScripted(false);
        Dialogs().OnModalLoop = [this](bool Entering) { view.ModalLoop(Entering); };
    }
    ~InstalledView() { Dialogs().OnModalLoop = nullptr; }

    // One wait of the command that runs now, Seconds long, which then ends.
    void wait(double Seconds)
    {
        view.Began();
        view.Pump(Seconds, false, 1);
        view.Done(1, false);
    }

    std::vector<std::string> told;
    int ends = 0;
    int setAside = 0;
    int takenUp = 0;
    TServerWaitView view;
};

// A box the command's own code shows (its failure, a question) runs a loop of its own: the command goes on
// through it and ends once the loop that dispatched it has control again.
TEST(ServerWaitView, ABoxOfTheCommandsOwnIsNoEndOfIt)
{
    InstalledView v;
    v.wait(2.5);
    ASSERT_NE(ShownStopWindow(), nullptr);
    closeModalAfter(300);
    Dialogs().ShowMessage("The statement failed.");
    EXPECT_EQ(v.ends, 0) << "the box's loop ended the command";
    EXPECT_EQ(v.setAside, 1);
    EXPECT_EQ(v.takenUp, 1);
    EXPECT_EQ(ShownStopWindow(), nullptr) << "Stop was offered over a box of the command's own";
    QApplication::processEvents();
    EXPECT_EQ(v.ends, 1);
    EXPECT_EQ(v.told.back(), "");
}

// An action the user takes in a dialog is a command of its own: counted from its own first wait, ended once
// the dialog's loop has control again, and the command that showed the dialog goes on after it.
TEST(ServerWaitView, AnActionInADialogIsACommandOfItsOwn)
{
    InstalledView v;
    v.wait(2.5);
    QDialog dialog;
    int endsAfterAction = -1;
    bool stopOfferedAtOnce = true;
    QTimer::singleShot(50, [&] {
        v.view.Began();
        v.view.Pump(0.1, false, 1);
        stopOfferedAtOnce = ShownStopWindow() != nullptr;
        v.view.Done(1, false);
    });
    QTimer::singleShot(250, [&] {
        endsAfterAction = v.ends;
        dialog.done(0);
    });
    Dialogs().ShowModal(dialog);
    EXPECT_FALSE(stopOfferedAtOnce) << "the action in the dialog was counted with the command before it";
    EXPECT_EQ(endsAfterAction, 1) << "the action in the dialog did not end with its handler";
    EXPECT_EQ(v.ends, 1);
    QApplication::processEvents();
    EXPECT_EQ(v.ends, 2);
}

// The event loop that dispatched the command delivers the user's next action (here a timer's): the command
// has ended before it, so that two actions never share a count or a stop.
TEST(ServerWaitView, TheNextActionFindsTheCommandEnded)
{
    InstalledView v;
    v.wait(2.5);
    int endsSeenByNext = -1;
    QTimer next;
    next.setSingleShot(true);
    next.setInterval(1);
    QObject::connect(&next, &QTimer::timeout, [&] { endsSeenByNext = v.ends; });
    next.start();
    QThread::msleep(20);
    while (endsSeenByNext < 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(endsSeenByNext, 1);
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
