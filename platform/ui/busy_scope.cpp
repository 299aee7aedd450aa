// The busy state behind TBusyScope: one event filter on the application object that drops the user's input
// and holds back close requests while a server call or a long loop runs, and drops what the window system
// queued meanwhile once the call has returned.
#include "platform/ui/busy_scope.h"

#include "platform/core/loop_rules.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

bool isInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture: return true;
    default: return false;
    }
}

// The top-level widget that a window stands for.
QWidget* widgetOfWindow(QWindow* Window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == Window) return w;
    return nullptr;
}

// The widget an event lands in: the receiver itself, or for an event the window system hands to a window,
// the control under the mouse or the control with the focus.
QWidget* targetOf(QObject* Receiver, QEvent* E)
{
    if (Receiver->isWidgetType()) return static_cast<QWidget*>(Receiver);
    if (!Receiver->isWindowType()) return nullptr;
    QWidget* top = widgetOfWindow(static_cast<QWindow*>(Receiver));
    if (!top) return nullptr;
    if (auto* mouse = dynamic_cast<QMouseEvent*>(E)) {
        QWidget* under = top->childAt(mouse->position().toPoint());
        return under ? under : top;
    }
    if (dynamic_cast<QKeyEvent*>(E)) {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == top ? focus : top;
    }
    return top;
}

// The dialog or menu that holds the user's input now, if any.
QWidget* interactiveTop()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::activeModalWidget();
}

const QEvent::Type BusyEndedEvent = QEvent::Type(QEvent::registerEventType());

// The event loop that runs now: 0 outside any, 1 in the application's, one more in each dialog's loop inside it.
int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Something to do once control is back in the event loop at Level (or an outer one) with no scope open.
struct TLate {
    QPointer<QObject> context;
    std::function<void()> run;
    int level;
};

struct TBusyState {
    int depth = 0;
    // The event loop the outermost scope began in.
    int baseLevel = 0;
    // Per open scope: the dialog or menu that held the input when it began, the event loop it began in,
    // and its input taker.
    std::vector<QPointer<QWidget>> tops;
    std::vector<int> levels;
    std::vector<QPointer<QWidget>> takers;
    bool endPosted = false;
    // Close requests held back, then work that waits until the scopes have ended (closes go last).
    std::vector<TLate> heldCloses;
    std::vector<TLate> afterBusy;
    // Controls whose input passes every scope (PassInputTo).
    std::vector<QPointer<QWidget>> standingTakers;
    // The control that got the last press while the program was idle, until it gets its release.
    QPointer<QWidget> pressed;
    Qt::MouseButton pressedButton = Qt::NoButton;
    bool releasing = false;
};

TBusyState& state()
{
    static TBusyState s;
    return s;
}

class TBusyFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* Receiver, QEvent* E) override
    {
        TBusyState& s = state();
        const QEvent::Type type = E->type();
        if (isInput(type)) {
            if (s.depth == 0) {
                trackPress(Receiver, E);
                return false;
            }
            if (s.releasing || takesInput(Receiver, E)) return false;
            if (type == QEvent::MouseButtonRelease) releaseOutside();
            return true;
        }
        if (type == QEvent::Close && s.depth > 0 && !openedByCall(targetOf(Receiver, E)) && !takesInput(Receiver, E)) {
            hold(Receiver);
            watchLoop();
            E->ignore();
            return true;
        }
        return false;
    }

    bool event(QEvent* E) override
    {
        if (E->type() != BusyEndedEvent) return QObject::event(E);
        TBusyState& s = state();
        s.endPosted = false;
        // A pump inside a later call delivered this: the call may hold what a close would free. The scope's
        // end asks again.
        if (s.depth > 0) return true;
        // What waits for an outer loop stays until that loop has control again (a dialog that the code
        // shows runs a loop of its own, and the code goes on after it).
        const int level = loopLevel();
        const auto due = [level](const TLate& late) { return late.level >= level; };
        std::vector<TLate> work = takeDue(s.afterBusy, due);
        std::vector<TLate> held = takeDue(s.heldCloses, due);
        for (const TLate& late : work)
            if (late.context) late.run();
        for (const TLate& late : held) {
            QObject* o = late.context.data();
            if (!o) continue;
            if (o->isWidgetType())
                static_cast<QWidget*>(o)->close();
            else if (o->isWindowType())
                static_cast<QWindow*>(o)->close();
        }
        return true;
    }

    // Held closes and the work after the scopes are done from the event loop once the outermost scope has
    // ended and the loop they wait for has control.
    void busyEnded()
    {
        TBusyState& s = state();
        if (s.endPosted || s.depth > 0 || (s.heldCloses.empty() && s.afterBusy.empty())) return;
        const int level = loopLevel();
        const auto due = [level](const TLate& late) { return late.level >= level; };
        if (std::none_of(s.afterBusy.begin(), s.afterBusy.end(), due) &&
            std::none_of(s.heldCloses.begin(), s.heldCloses.end(), due))
            return;
        s.endPosted = true;
        QCoreApplication::postEvent(this, new QEvent(BusyEndedEvent));
    }

    // The event loop is about to sleep: what waited for it (a dialog's loop ended meanwhile) is due now.
    void watchLoop()
    {
        if (watching_ || !QAbstractEventDispatcher::instance()) return;
        watching_ = true;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { busyEnded(); });
    }

    // A round trip to the window system brings in everything it queued while the call blocked; run while
    // the outermost scope is still open, the filter drops the input among it as input of the call. Input
    // that code sends after the call (a test's, a macro's) is not touched.
    static void dropQueuedInput()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::sync();
        else if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

private:
    static std::vector<TLate> takeDue(std::vector<TLate>& from, const std::function<bool(const TLate&)>& due)
    {
        std::vector<TLate> taken;
        auto keep = std::stable_partition(from.begin(), from.end(), [&](const TLate& l) { return !due(l); });
        std::move(keep, from.end(), std::back_inserter(taken));
        from.erase(keep, from.end());
        return taken;
    }

    bool watching_ = false;

    static void trackPress(QObject* Receiver, QEvent* E)
    {
        TBusyState& s = state();
        const QEvent::Type type = E->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // The window gets the press first, then the control under the mouse: that one keeps the grab.
            if (Receiver->isWindowType()) {
                s.pressed = nullptr;
            } else if (Receiver->isWidgetType() && !s.pressed) {
                s.pressed = static_cast<QWidget*>(Receiver);
                s.pressedButton = static_cast<QMouseEvent*>(E)->button();
            }
        } else if (type == QEvent::MouseButtonRelease) {
            s.pressed = nullptr;
        }
    }

    // Input for the input taker of an open scope, or for a dialog or menu the call itself opened.
    static bool takesInput(QObject* Receiver, QEvent* E)
    {
        QWidget* target = targetOf(Receiver, E);
        if (!target) return false;
        for (const auto* takers : {&state().takers, &state().standingTakers})
            for (const QPointer<QWidget>& taker : *takers)
                if (taker && (taker == target || taker->isAncestorOf(target))) return true;
        return openedByCall(target);
    }

    // The dialog that holds the input was opened after the scope that the current event loop's code opened
    // first: a box that a call shows takes input also while a pump of the same code runs, but a dialog whose
    // own action pumps does not (its loop began before that scope).
    static bool openedByCall(QWidget* Target)
    {
        const TBusyState& s = state();
        QWidget* top = interactiveTop();
        if (!Target || !top || s.tops.empty()) return false;
        const auto first = std::find(s.levels.begin(), s.levels.end(), loopLevel());
        const QWidget* before = first != s.levels.end() ? s.tops[std::size_t(first - s.levels.begin())].data()
                                                         : s.tops.back().data();
        return top != before && Target->window() == top;
    }

    static void hold(QObject* Receiver)
    {
        QObject* target = Receiver;
        if (Receiver->isWindowType())
            if (QWidget* w = widgetOfWindow(static_cast<QWindow*>(Receiver))) target = w;
        auto& held = state().heldCloses;
        if (std::none_of(held.begin(), held.end(), [&](const TLate& l) { return l.context == target; }))
            held.push_back({target, {}, state().baseLevel});
    }

public:
    // The control pressed before the call began would wait for a release that never comes (a repeating
    // button would go on clicking): it gets one far outside itself, which releases it without a click.
    static void releaseOutside()
    {
        TBusyState& s = state();
        QPointer<QWidget> w = s.pressed;
        s.pressed = nullptr;
        if (!w) return;
        const QPointF outside(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, w->mapToGlobal(outside), s.pressedButton,
                            Qt::NoButton, Qt::NoModifier);
        s.releasing = true;
        QCoreApplication::sendEvent(w, &release);
        s.releasing = false;
    }
};

QPointer<TBusyFilter>& filterSlot()
{
    static QPointer<TBusyFilter> f;
    return f;
}

// Once control is back in the main event loop, no scope is open and nothing waits for the scopes' end.
std::string busyLeft()
{
    const TBusyState& s = state();
    std::string left;
    if (s.depth > 0) left = std::to_string(s.depth) + " busy scope(s) open";
    const auto alive = [](const TLate& l) { return !l.context.isNull(); };
    const auto waiting = std::count_if(s.afterBusy.begin(), s.afterBusy.end(), alive) +
                         std::count_if(s.heldCloses.begin(), s.heldCloses.end(), alive);
    if (waiting > 0) left += (left.empty() ? "" : ", ") + std::to_string(waiting) + " step(s) held for after the busy scopes";
    return left;
}

TBusyFilter* filter()
{
    QPointer<TBusyFilter>& f = filterSlot();
    if (!f && QCoreApplication::instance()) {
        f = new TBusyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(f);
        AddLoopRule(&state(), busyLeft);
    }
    return f;
}

} // namespace

bool TBusyScope::Active() { return state().depth > 0; }

void TBusyScope::FollowInput() { filter(); }

void TBusyScope::StopFollowingInput()
{
    // The application object goes: no loop of its will deliver the work that waits for the scopes' end (the
    // end of a user's command among it), so it is done now; held closes have nothing left to close.
    TBusyState& s = state();
    s.heldCloses.clear();
    s.endPosted = false;
    for (const TLate& late : std::exchange(s.afterBusy, {}))
        if (late.context) late.run();
    RemoveLoopRule(&state());
    if (QPointer<TBusyFilter>& f = filterSlot()) delete f.data();  // a deleted filter leaves the list itself
}

void TBusyScope::LetGoOfPress() { TBusyFilter::releaseOutside(); }

void TBusyScope::PassInputTo(QWidget* Taker)
{
    auto& takers = state().standingTakers;
    std::erase_if(takers, [](const QPointer<QWidget>& t) { return t.isNull(); });
    if (Taker) takers.emplace_back(Taker);
}

void TBusyScope::AfterBusy(QObject* Context, std::function<void()> Work)
{
    TBusyState& s = state();
    s.afterBusy.push_back({Context, std::move(Work), loopLevel()});
    if (TBusyFilter* f = filter()) {
        f->watchLoop();
        f->busyEnded();
    }
}

void TBusyScope::DialogLoopEnded()
{
    if (TBusyFilter* f = filterSlot()) f->busyEnded();
}

TBusyScope::TBusyScope(QWidget* InputTaker)
{
    TBusyState& s = state();
    filter();
    if (s.depth == 0) s.baseLevel = loopLevel();
    s.tops.emplace_back(interactiveTop());
    s.levels.push_back(loopLevel());
    s.takers.emplace_back(InputTaker);
    ++s.depth;
}

TBusyScope::~TBusyScope()
{
    TBusyState& s = state();
    if (s.depth == 1) TBusyFilter::dropQueuedInput();
    --s.depth;
    s.tops.pop_back();
    s.levels.pop_back();
    s.takers.pop_back();
    if (s.depth == 0)
        if (TBusyFilter* f = filter()) f->busyEnded();
}
