// Esc held down as a person holds it, on a real X server: its repeats (a release and a press of the same
// server time, which Qt marks as a repeat only now and then) are what no key event sent by a test imitates.
// The press stops the wait; the repeats while the key is held do not close the box that tells of the stop;
// a fresh press after the key came up does.
#include "controls/server_wait_view.h"

#include "excreport/exc_magic.h"
#include "platform/core/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr char kStopped[] = "Stopped at the user's request.";

// What the user met: Esc stopped the wait, the box was still up once the key had come up, and a fresh press
// of Esc closed it.
struct TMet {
    bool stopped = false;
    bool upAfterKeyUp = false;
    bool closedByFreshPress = false;
};

// A wait whose Stop window is up (its call has waited two seconds), Esc held down over it for two seconds
// (far beyond the X server's repeat delay), and ShowBox showing the stop's box as the command does.
TMet HoldEscapeThroughAStop(const std::function<void()>& ShowBox)
{
    TMet met;
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    main.activateWindow();
    QElapsedTimer clock;
    clock.start();
    while (QApplication::activeWindow() != &main && clock.elapsed() < 5000) QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &main) << "the X server gave the main window no focus";

    QProcess hold;
    bool keyUp = false;
    QElapsedTimer sinceKeyUp;
    QObject::connect(&hold, &QProcess::finished, [&] {
        keyUp = true;
        sinceKeyUp.start();
    });
    {
        TServerWaitView view;
        clock.restart();
        while (!met.stopped && clock.elapsed() < 10000) {
            met.stopped = view.Pump(TServerWaitView::kStopAfterSeconds + clock.elapsed() / 1000.0, false, 1);
            if (view.StopWindow() && hold.state() == QProcess::NotRunning && !keyUp)
                hold.start("xdotool", {"keydown", "Escape", "sleep", "2", "keyup", "Escape"});
            QThread::msleep(20);
        }
        view.Done(1, met.stopped);
        if (!met.stopped) {
            hold.waitForFinished(5000);
            return met;
        }

        // Once the key is up and the X server's last events had time to arrive, the box is looked at; then
        // Esc is pressed anew. A box that stays after that is closed, so that the test goes on.
        QProcess press;
        QElapsedTimer sincePress;
        bool forced = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (keyUp && !sincePress.isValid() && sinceKeyUp.elapsed() >= 300) {
                met.upAfterKeyUp = box && box->isVisible();
                sincePress.start();
                press.start("xdotool", {"key", "Escape"});
            } else if (sincePress.isValid() && sincePress.elapsed() > 5000 && box) {
                forced = true;
                box->close();
            }
        });
        watch.start();
        ShowBox();
        watch.stop();
        met.closedByFreshPress = met.upAfterKeyUp && sincePress.isValid() && !forced;
        press.waitForFinished(5000);
    }
    hold.waitForFinished(5000);
    return met;
}

class HeldEscape : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        Dialogs().SetScripted(false);
        Dialogs().History.clear();
    }
    void TearDown() override
    {
        // never leaves the key down for the next test
        QProcess::execute("xdotool", {"keyup", "Escape"});
    }
    QTemporaryDir home_;
};

TEST_F(HeldEscape, TheRepeatsOfTheEscThatPressedStopCloseNeitherBox)
{
    // The box of a stopped query open, and the exception road's box of a stopped Refresh.
    struct Row {
        const char* box;
        std::function<void()> show;
        std::string caption;
    };
    TApplication application;
    // the program's exception road: its reporter shows what a handler let escape
    ExcMagic().LogFile = (home_.path() + "/ExcMagic.Log").toStdString();
    ExcMagic().SetEnabled(true);
    struct TReporterOff {
        ~TReporterOff() { ExcMagic().SetEnabled(false); }
    } reporterOff;
    const Row rows[] = {
        {"a plain message box", [] { Dialogs().ShowMessage(kStopped); }, ""},
        {"the Application Error box", [] { Application->Guard([] { throw Exception(kStopped); }); },
         "Application Error"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.box);
        Dialogs().History.clear();
        const TMet met = HoldEscapeThroughAStop(r.show);
        ASSERT_TRUE(met.stopped) << "Esc did not press Stop";
        ASSERT_EQ(Dialogs().History.size(), 1u);
        EXPECT_EQ(Dialogs().History[0].Caption, r.caption);
        EXPECT_NE(Dialogs().History[0].Text.find(kStopped), std::string::npos) << Dialogs().History[0].Text;
        EXPECT_TRUE(met.upAfterKeyUp) << "the box went while Esc was held";
        EXPECT_TRUE(met.closedByFreshPress) << "a fresh Esc did not close the box";
    }
}

} // namespace
