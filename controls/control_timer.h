#pragma once
// The repeat timer a control owns while a button is held. The real one is a window timer; tests install a
// factory that hands out fake timers whose ticks they fire by hand, so no test ever waits.
#include <functional>
#include <memory>

class TControlTimer {
public:
    virtual ~TControlTimer() = default;
    virtual void SetInterval(int Milliseconds) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool Enabled) = 0;
    virtual bool Enabled() const = 0;
    std::function<void()> OnTimer;
};
using TControlTimerFactory = std::function<std::unique_ptr<TControlTimer>()>;

// A new timer from the process-wide factory (a window timer unless a test installed another factory).
std::unique_ptr<TControlTimer> MakeControlTimer();
// Installs Factory for every timer made from now on; an empty factory restores the window timer.
void SetControlTimerFactory(TControlTimerFactory Factory);
