/*
 * Checks how several hooks on one widget see its events before and after the widget does, and when
 * the objects behind them are freed. Each participant appends a letter to a shared log: lower case
 * before the widget, W for the widget itself, upper case after it. The log's order thus shows the
 * path an event took. The last test follows the count of control hooks while a hook changes its
 * target or goes away.
 */
#include "controls/window_hook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <string>

namespace {

constexpr auto kProbe = QEvent::Type(QEvent::User + 7);

// A widget that logs the probe events it handles.
class Probe : public QWidget {
public:
    std::string* log = nullptr;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kProbe) *log += "W";
        return QWidget::event(e);
    }
};

struct Fixture {
    std::string log;
    Probe widget;
    // Declared after the widget and the log, so the hooks are destroyed first and never outlive
    // what they refer to.
    TRxWindowHook hooks[3];
    Fixture()
    {
        widget.log = &log;
        for (int i = 0; i < 3; ++i) {
            const std::string tag(1, char('a' + i));
            hooks[i].BeforeMessage = [this, tag](TRxWindowHook*, QEvent* e, bool&) {
                if (e->type() == kProbe) log += tag;
            };
            hooks[i].AfterMessage = [this, tag](TRxWindowHook*, QEvent* e, bool&) {
                if (e->type() == kProbe) log += char(std::toupper(tag[0]));
            };
            // Attached in the order a, b, c, so c is the outermost hook: it sees an event first
            // and is the last to be called after it.
            hooks[i].SetWinControl(&widget);
        }
    }
    std::string send()
    {
        log.clear();
        QEvent e(kProbe);
        QApplication::sendEvent(&widget, &e);
        return log;
    }
};

TEST(WindowHook, HooksChainLastFirstAndComeOffInAnyOrder)
{
    // Each row lists the hooks to switch off and the log expected after each removal. Taking out
    // hook 1 first turns "cbaWCBA" into "caWCA": the neighbours close the gap and keep their
    // order.
    const std::pair<std::vector<int>, std::vector<std::string>> orders[] = {
        {{1, 0, 2}, {"caWCA", "cWC", "W"}},
        {{2, 1, 0}, {"baWBA", "aWA", "W"}},
        {{0, 2, 1}, {"cbWCB", "bWB", "W"}},
    };
    for (const auto& [order, expected] : orders) {
        Fixture f;
        ASSERT_EQ(f.send(), "cbaWCBA");
        for (size_t k = 0; k < order.size(); ++k) {
            f.hooks[order[k]].SetActive(false);
            EXPECT_EQ(f.send(), expected[k]) << "after removing hook " << order[k];
        }
        f.hooks[0].SetActive(true);  // one back on
        EXPECT_EQ(f.send(), "aWA");
    }
}

TEST(WindowHook, HandledBeforeHidesTheEventFromEarlierHooksAndTheWidget)
{
    Fixture f;
    f.hooks[1].BeforeMessage = [&](TRxWindowHook*, QEvent* e, bool& handled) {
        if (e->type() == kProbe) {
            f.log += "b";
            handled = true;
        }
    };
    // The log has no capitals either: once b reports the event as handled, not even the
    // after-handlers of c and b run.
    EXPECT_EQ(f.send(), "cb");
}

TEST(WindowHook, MovingAHookMidEventFreesTheOldControlHookAfterwards)
{
    QCoreApplication::processEvents();  // frees what earlier tests left behind
    const int before = THookList::Instance().Count();
    std::string log;
    Probe first, second;
    first.log = second.log = &log;
    TRxWindowHook hook;
    hook.SetWinControl(&first);
    EXPECT_EQ(THookList::Instance().Count(), before + 1);
    hook.BeforeMessage = [&](TRxWindowHook* self, QEvent* e, bool&) {
        if (e->type() != kProbe) return;
        log += "h";
        self->SetWinControl(&second);
        // the old control hook is still alive while its event is under way
        EXPECT_EQ(THookList::Instance().Count(), before + 2);
    };
    QEvent e(kProbe);
    QApplication::sendEvent(&first, &e);
    // The move does not cut the running event short: the first widget still handles it, which adds
    // the W.
    EXPECT_EQ(log, "hW");
    EXPECT_EQ(hook.WinControl(), &second);
    QCoreApplication::processEvents();
    EXPECT_EQ(THookList::Instance().Count(), before + 1);

    // a destroyed widget leaves the hook without a target, and its control hook is freed
    {
        Probe third;
        third.log = &log;
        hook.BeforeMessage = nullptr;
        hook.SetWinControl(&third);
    }
    EXPECT_EQ(hook.WinControl(), nullptr);
    // Control hooks are freed only when events are processed, so the count is checked after this
    // call. Both are gone by then, the second widget's through the move and the third's through
    // its destruction.
    QCoreApplication::processEvents();
    EXPECT_EQ(THookList::Instance().Count(), before);
    // so does a hook's own end
    {
        TRxWindowHook shortLived;
        shortLived.SetWinControl(&first);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(THookList::Instance().Count(), before);
}

}  // namespace
