// The check that nothing of an action is left: a checked run tells a breach the moment the main event loop
// is about to sleep, once however long it stays, and nothing while the rules hold; the loop sleeps meanwhile.
// A modal form that finished while it was being shown leaves no window blocked.
#include "platform/core/loop_rules.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loop_check.h"
#include "tests/common/loop_check_listener.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& told()
{
    static std::vector<std::string> lines;
    return lines;
}

void keep(QtMsgType, const QMessageLogContext& Context, const QString& Text)
{
    if (Context.category && std::string(Context.category) == "quorvex.loop") told().push_back(Text.toStdString());
}

// The main event loop for a while (the test's own code runs outside any loop).
void runMainLoop(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(LoopCheck, ACheckedRunTellsWhatAnActionLeftOnceTheMainLoopIsIdle)
{
    const QtMessageHandler before = qInstallMessageHandler(keep);
    StartLoopCheck(1, true);
    told().clear();
    runMainLoop(50);
    EXPECT_TRUE(told().empty()) << told().front();

    static const int key = 0;
    AddLoopRule(&key, [] { return std::string("a scope of the test"); });
    runMainLoop(50);
    RemoveLoopRule(&key);
    qInstallMessageHandler(before);
    ASSERT_FALSE(told().empty());
    EXPECT_EQ(told().front(), "Left after an action: a scope of the test");
}

TEST(LoopCheck, ABreachThatStaysIsToldOnceAndTheIdleLoopSleeps)
{
    const QtMessageHandler before = qInstallMessageHandler(keep);
    StartLoopCheck(1, true);
    told().clear();
    static const int key = 0;
    AddLoopRule(&key, [] { return std::string("a scope of the test"); });
    // An idle program still has its timers (a caret's blink): each wakes the loop once.
    QTimer blink;
    blink.start(100);
    int sleeps = 0;
    const QMetaObject::Connection counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++sleeps; });
    runMainLoop(2000);
    QObject::disconnect(counting);
    RemoveLoopRule(&key);
    qInstallMessageHandler(before);
    EXPECT_EQ(told(), std::vector<std::string>{"Left after an action: a scope of the test"});
    EXPECT_LT(sleeps, 200) << "the loop never slept";
}

// A form whose show handler finds nothing to show and finishes at once.
class FinishedWhileShown : public QDialog {
protected:
    void showEvent(QShowEvent* E) override
    {
        QDialog::showEvent(E);
        done(0);
    }
};

TEST(LoopCheck, AModalFormThatFinishesWhileItIsShownLeavesNoWindowBlocked)
{
    QPushButton other("other");
    other.show();
    {
        FinishedWhileShown form;
        Dialogs().ShowModal(form);
        EXPECT_EQ(WindowsLeft() + testing_support::BlockedWindowsLeft(), "");
    }
    EXPECT_EQ(WindowsLeft() + testing_support::BlockedWindowsLeft(), "");
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

// A form that its own code hides, or that is deleted, while it is shown: its loop ends with it, and the
// program takes input again.
TEST(LoopCheck, AModalFormHiddenOrDeletedWhileShownEndsItsLoop)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "hidden");
        QPointer<QDialog> form = new QDialog;
        QTimer::singleShot(100, qApp, [&] {
            if (deleted)
                delete form.data();
            else
                form->hide();
        });
        bool stuck = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            stuck = true;
            // what still ends a loop that ran on: the form's finish, or for a form that is gone, every loop
            if (form)
                form->done(0);
            else
                QCoreApplication::exit();
        });
        guard.start(3000);
        Dialogs().ShowModal(*form);
        EXPECT_FALSE(stuck) << "the form's loop ran on";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        delete form.data();
    }
}

} // namespace
