// The busy scope around server calls and long loops: what a pump inside it delivers, what it holds back,
// and what is left of the input queued meanwhile once it ends.
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/dialogs.h"
#include "tests/common/sent_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QElapsedTimer>

#include <memory>
#include <optional>

namespace {

// A window that counts the clicks of its buttons and the close requests it accepted.
class Window : public QWidget {
public:
    Window()
    {
        auto* box = new QVBoxLayout(this);
        for (QPushButton** b : {&Drop, &Cancel}) {
            *b = new QPushButton("button", this);
            box->addWidget(*b);
        }
        connect(Drop, &QPushButton::clicked, [this] { ++Drops; });
        connect(Cancel, &QPushButton::clicked, [this] { ++Cancels; });
        resize(200, 100);
        show();
    }
    QPushButton* Drop;
    QPushButton* Cancel;
    int Drops = 0;
    int Cancels = 0;
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++Closes;
        e->accept();
    }
};

// A click the window system would deliver later: press and release queued, not sent.
void queueClick(QWidget* W)
{
    const QPointF at(W->width() / 2.0, W->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(W, new QMouseEvent(t, at, W->mapToGlobal(at), Qt::LeftButton,
                                                       t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
}

void queueKey(QWidget* W, int Key)
{
    QCoreApplication::postEvent(W, new QKeyEvent(QEvent::KeyPress, Key, Qt::NoModifier, " "));
    QCoreApplication::postEvent(W, new QKeyEvent(QEvent::KeyRelease, Key, Qt::NoModifier, " "));
}

// Back in the event loop after the command: everything posted is delivered.
void idle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class BusyScope : public ::testing::Test {
protected:
    TApplication app;
};

TEST_F(BusyScope, InputQueuedDuringACallIsDroppedNotReplayedAndInputAfterwardsWorks)
{
    Window w;
    w.Drop->setFocus();
    {
        TBusyScope busy;
        queueClick(w.Drop);
        queueKey(w.Drop, Qt::Key_Space);
    }
    idle();
    EXPECT_EQ(w.Drops, 0);
    queueClick(w.Drop);
    idle();
    EXPECT_EQ(w.Drops, 1);
}

TEST_F(BusyScope, APumpInsideACallRepaintsAndRunsTimersButRunsNoCommand)
{
    Window w;
    bool timerRan = false;
    {
        TBusyScope busy;
        QTimer::singleShot(0, &w, [&] { timerRan = true; });
        queueClick(w.Drop);
        w.update();
        app.ProcessMessages();
        EXPECT_TRUE(timerRan);
        EXPECT_EQ(w.Drops, 0);
        EXPECT_TRUE(TBusyScope::Active());
    }
    EXPECT_FALSE(TBusyScope::Active());
    idle();
    EXPECT_EQ(w.Drops, 0);
}

// The code of an action pumps on its own (to repaint between two steps): a click that comes meanwhile runs
// nothing inside the action, and is not replayed once the action has returned; the next click works.
TEST_F(BusyScope, APumpOfAnActionsOwnRunsNoOtherActionInsideIt)
{
    Window w;
    QTimer::singleShot(0, &w, [&] { testing_support::clickMiddle(w.Drop); });
    app.ProcessMessages();
    EXPECT_EQ(w.Drops, 0) << "the click ran inside the action";
    EXPECT_FALSE(TBusyScope::Active());
    idle();
    EXPECT_EQ(w.Drops, 0) << "the click came back after the action";
    testing_support::clickMiddle(w.Drop);
    EXPECT_EQ(w.Drops, 1);
}

// The close arrives by the pump (the close box's request) or straight from code running inside the call:
// either way the window stays until the outermost call has returned to the event loop.
TEST_F(BusyScope, ACloseDuringACallWaitsUntilTheCallHasReturned)
{
    const bool posted[] = {true, false};
    for (bool post : posted) {
        SCOPED_TRACE(post ? "queued close" : "close called inside the call");
        auto w = std::make_unique<Window>();
        {
            TBusyScope outer;
            {
                TBusyScope inner;
                if (post)
                    QCoreApplication::postEvent(w.get(), new QCloseEvent);
                else
                    w->close();
                app.ProcessMessages();
            }
            // a later pump of the same call still holds it back
            app.ProcessMessages();
            EXPECT_EQ(w->Closes, 0);
            EXPECT_TRUE(w->isVisible());
        }
        EXPECT_TRUE(w->isVisible());
        idle();
        EXPECT_EQ(w->Closes, 1);
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(BusyScope, TheCancelButtonOfAWaitAndADialogTheCallOpensTakeInput)
{
    Window w;
    {
        TBusyScope busy(w.Cancel);
        queueClick(w.Cancel);
        queueClick(w.Drop);
        app.ProcessMessages();
        EXPECT_EQ(w.Cancels, 1);
        EXPECT_EQ(w.Drops, 0);

        // an error box the call shows: the user can answer and close it
        QDialog box;
        auto* ok = new QPushButton("OK", &box);
        int answered = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++answered; });
        box.setModal(true);
        box.show();
        queueClick(ok);
        app.ProcessMessages();
        EXPECT_EQ(answered, 1);
        box.close();
        EXPECT_FALSE(box.isVisible());
    }
    idle();
    EXPECT_EQ(w.Drops, 0);
}

// A repeating button held down when the call began never sees its release (dropped with the other input):
// it is let go without a click, so that it does not repeat for ever.
TEST_F(BusyScope, AControlPressedBeforeTheCallIsReleasedWithoutAClick)
{
    Window w;
    w.Drop->setAutoRepeat(true);
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, w.Drop->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w.Drop, &press);
    ASSERT_TRUE(w.Drop->isDown());
    {
        TBusyScope busy;
        QCoreApplication::postEvent(w.Drop, new QMouseEvent(QEvent::MouseButtonRelease, at, w.Drop->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        app.ProcessMessages();
        EXPECT_FALSE(w.Drop->isDown());
    }
    idle();
    EXPECT_EQ(w.Drops, 0);
    EXPECT_FALSE(w.Drop->isDown());
}

// A scroll arrow whose own press started a call that waits: when the wait begins the arrow is let go, so that
// its repeat runs no second command into the call, and it stays still after the call, although the user's
// release came (and was dropped) meanwhile.
TEST_F(BusyScope, AScrollArrowWhosePressStartedAWaitStopsRepeatingForGood)
{
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    bar.resize(20, 200);
    bar.show();
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Vertical;
    option.maximum = 1000;
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    const QPointF arrow =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).center();
    const auto pumpFor = [&](int Milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Milliseconds) app.ProcessMessages();
    };
    int actions = 0;
    QObject::connect(&bar, &QAbstractSlider::actionTriggered, [&] {
        if (++actions > 1) return;
        // The call: it waits longer than the arrow's first repeat would take, and the user lets go meanwhile.
        TBusyScope busy;
        TBusyScope::LetGoOfPress();
        QCoreApplication::postEvent(&bar, new QMouseEvent(QEvent::MouseButtonRelease, arrow, bar.mapToGlobal(arrow),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        pumpFor(800);
    });
    QMouseEvent press(QEvent::MouseButtonPress, arrow, bar.mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    ASSERT_GE(actions, 1);
    EXPECT_EQ(actions, 1);
    pumpFor(800);
    EXPECT_EQ(actions, 1);
}

// Counts every event the application delivers while it lives.
class EventCounter : public QObject {
public:
    EventCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent*) override
    {
        ++Events;
        return false;
    }
    int Events = 0;
};

// Closes the box or dialog on top after Ms milliseconds, as the user's click on its button would.
void closeModalAfter(int Ms)
{
    QTimer::singleShot(Ms, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(0);
    });
}

// What waits for the end of the scopes waits for the event loop that asked for it: a box shown by the code
// meanwhile, inside a scope or after it, runs a loop of its own, which does nothing of it, and sleeps while
// the user reads the box.
TEST_F(BusyScope, WorkAfterTheScopesWaitsForTheLoopThatAskedAndNothingSpinsWhileABoxIsUp)
{
    Dialogs().SetScripted(false);
    QObject context;
    int runs = 0;
    int events = 0;
    {
        TBusyScope call;
        TBusyScope::AfterBusy(&context, [&] { ++runs; });
        EventCounter counter;
        closeModalAfter(400);
        Dialogs().ShowMessage("The call failed.");
        events = counter.Events;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_LT(events, 400) << "the box's loop never slept";
    idle();
    EXPECT_EQ(runs, 1);

    // Asked for between two scopes of one command, before it shows a box.
    TBusyScope::AfterBusy(&context, [&] { ++runs; });
    closeModalAfter(200);
    Dialogs().ShowMessage("The command goes on after this box.");
    EXPECT_EQ(runs, 1) << "the box's loop ran what waits for the command's end";
    idle();
    EXPECT_EQ(runs, 2);
}

} // namespace
