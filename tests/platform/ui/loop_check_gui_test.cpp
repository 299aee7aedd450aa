// The check that nothing of an action is left: a checked run tells a breach the moment the main event loop
// is about to sleep, and nothing while the rules hold; a modal form that finished while it was being shown
// leaves no window blocked.
#include "platform/core/loop_rules.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loop_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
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
        EXPECT_EQ(WindowsLeft(), "");
    }
    EXPECT_EQ(WindowsLeft(), "");
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

} // namespace
