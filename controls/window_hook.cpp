/*
 * Lets components watch a widget's events around the widget's own handling. An active
 * TRxWindowHook gets the widget's TControlHook from THookList and joins it, and the control hook
 * stays installed as a Qt event filter while it has hooks. For an event it runs the
 * before-handlers, passes the event to the widget itself, then runs the after-handlers. Hook and
 * control hook point at each other with plain pointers, so whichever goes first must clear the
 * other's.
 */
#include "controls/window_hook.h"

#include <QEvent>
#include <QMetaObject>

#include <algorithm>

#include "platform/ui/application.h"

TControlHook::TControlHook(QWidget* Control) : control_(Control)
{
    // A widget going away takes its hooks' target with it; the control hook goes after the event.
    connect(Control, &QObject::destroyed, this, [this] {
        filtering_ = false;
        // The hooks keep active_ as it was, so an active one attaches at once when SetWinControl
        // later gives it a new widget.
        for (TRxWindowHook* h : hooks_) {
            h->controlHook_ = nullptr;
            h->control_ = nullptr;
        }
        hooks_.clear();
        THookList::Instance().ReleaseLater(this);
    });
}

TControlHook::~TControlHook()
{
    destroying_ = true;
    // Gives up the list's ownership first, since this destructor is already running and the list
    // must not delete the object again.
    THookList::Instance().Forget(this);
    while (!hooks_.empty()) RemoveHook(hooks_.back());
    control_ = nullptr;
}

void TControlHook::AddHook(TRxWindowHook* Hook)
{
    if (std::find(hooks_.begin(), hooks_.end(), Hook) == hooks_.end()) {
        hooks_.push_back(Hook);
        Hook->controlHook_ = this;
    }
    Subclass();
}

// Taking off the last hook stops the filter but leaves the control hook listed, where Acquire can
// find it again; freeing it is left to the callers.
void TControlHook::RemoveHook(TRxWindowHook* Hook)
{
    Hook->controlHook_ = nullptr;
    std::erase(hooks_, Hook);
    if (hooks_.empty()) Unsubclass();
}

void TControlHook::Subclass()
{
    if (!control_ || destroying_ || filtering_) return;
    control_->installEventFilter(this);
    filtering_ = true;
}

void TControlHook::Unsubclass()
{
    if (control_ && filtering_) control_->removeEventFilter(this);
    filtering_ = false;
}

bool TControlHook::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != control_ || hooks_.empty() || destroying_) return false;
    // Copies: a handler may add or remove hooks while the event is under way.
    const auto notify = [&](bool before) {
        bool handled = false;
        // With hooks A and then B added, B is called first, and if it sets handled A is not
        // called. Each pass makes its own copy, so a hook added by a before-handler is first heard
        // in the after pass.
        const std::vector<TRxWindowHook*> hooks = hooks_;
        for (auto it = hooks.rbegin(); it != hooks.rend() && !handled; ++it) {
            // A hook removed by an earlier handler may already be destroyed, so its pointer is
            // compared with the current list before it is used.
            if (std::find(hooks_.begin(), hooks_.end(), *it) == hooks_.end()) continue;
            try {
                if (before) (*it)->DoBeforeMessage(Event, handled);
                else (*it)->DoAfterMessage(Event, handled);
            } catch (...) {
                // the next hook still hears of the event
                if (Application) Application->HandleException(this, std::current_exception());
            }
        }
        return handled;
    };
    if (notify(true)) return true;
    QPointer<QWidget> control = control_;
    // Calls the widget's handler directly, which does not pass through event filters again; the
    // cast is needed because event is protected in QWidget but public in QObject. Returning true
    // below keeps Qt from delivering the event a second time.
    static_cast<QObject*>(control.data())->event(Event);
    if (control && !destroying_) notify(false);
    return true;
}

THookList& THookList::Instance()
{
    static THookList list;
    return list;
}

THookList::~THookList()
{
    // Each control hook leaves the list as it is destroyed: the list is emptied first, so that none of them
    // edits it while it is being torn down.
    std::vector<std::unique_ptr<TControlHook>> hooks = std::move(hooks_);
    hooks_.clear();
    hooks.clear();
}

TControlHook* THookList::Acquire(QWidget* Control)
{
    // A control hook whose widget is gone answers null here, so a new widget at the same address
    // does not get the old one.
    for (auto& h : hooks_)
        if (h->Control() == Control) return h.get();
    hooks_.push_back(std::make_unique<TControlHook>(Control));
    return hooks_.back().get();
}

bool THookList::Contains(const TControlHook* Hook) const
{
    return std::any_of(hooks_.begin(), hooks_.end(), [&](const auto& h) { return h.get() == Hook; });
}

void THookList::ReleaseLater(TControlHook* Hook)
{
    QMetaObject::invokeMethod(
        &queue_,
        [this, Hook] {
            // Hook is only compared until it is found in the list, so a request for one already
            // freed does nothing. One that has gained a hook since the request stays.
            auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const auto& h) { return h.get() == Hook; });
            if (it == hooks_.end() || (*it)->HookCount() > 0) return;
            std::unique_ptr<TControlHook> gone = std::move(*it);
            hooks_.erase(it);
        },
        Qt::QueuedConnection);
}

void THookList::Forget(TControlHook* Hook)
{
    for (auto& h : hooks_)
        if (h.get() == Hook) {
            (void)h.release();
            std::erase_if(hooks_, [](const auto& p) { return !p; });
            return;
        }
}

TRxWindowHook::TRxWindowHook(QObject* Owner) : QObject(Owner) {}

TRxWindowHook::~TRxWindowHook()
{
    destroying_ = true;
    // Leaving a control hook without hooks would keep it (and its filter) for the rest of the program.
    TControlHook* old = Detach();
    control_ = nullptr;
    if (old && old->HookCount() == 0) THookList::Instance().ReleaseLater(old);
}

void TRxWindowHook::SetActive(bool Value)
{
    if (Value == active_) return;
    if (Value) Attach();
    else Detach();
}

QWidget* TRxWindowHook::WinControl() const
{
    return controlHook_ ? controlHook_->Control() : control_.data();
}

void TRxWindowHook::SetWinControl(QWidget* Value)
{
    if (Value == control_) return;
    // Detach clears active_, so the state is saved here to be restored on the new widget.
    const bool wasActive = active_;
    TControlHook* old = Detach();
    control_ = Value;
    if (old && old->HookCount() == 0) THookList::Instance().ReleaseLater(old);
    if (wasActive) Attach();
}

// Without a widget the hook is still marked active, and a later SetWinControl then does the
// attaching.
void TRxWindowHook::Attach()
{
    if (control_ && !destroying_) THookList::Instance().Acquire(control_)->AddHook(this);
    active_ = true;
}

TControlHook* TRxWindowHook::Detach()
{
    TControlHook* old = controlHook_;
    if (old) old->RemoveHook(this);
    active_ = false;
    return old;
}

void TRxWindowHook::DoBeforeMessage(QEvent* Msg, bool& Handled)
{
    if (BeforeMessage) BeforeMessage(this, Msg, Handled);
}

void TRxWindowHook::DoAfterMessage(QEvent* Msg, bool& Handled)
{
    if (AfterMessage) AfterMessage(this, Msg, Handled);
}
