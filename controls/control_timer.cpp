/*
 * Hands out repeat timers for controls: MakeControlTimer asks the installed factory first and
 * falls back to a timer built on QTimer when that factory is empty.
 */
#include "controls/control_timer.h"

#include "platform/ui/application.h"

#include <QTimer>

namespace {

class WindowControlTimer : public TControlTimer {
public:
    WindowControlTimer()
    {
        // OnTimer is looked up at each tick, so it may be set or replaced after construction, and
        // an empty one is skipped.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Guarded([this] {
                if (OnTimer) OnTimer();
            })();
        });
    }
    void SetInterval(int Milliseconds) override { timer_.setInterval(Milliseconds); }
    int Interval() const override { return timer_.interval(); }
    void SetEnabled(bool Enabled) override { Enabled ? timer_.start() : timer_.stop(); }
    bool Enabled() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

TControlTimerFactory& factory()
{
    static TControlTimerFactory f;
    return f;
}

}  // namespace

std::unique_ptr<TControlTimer> MakeControlTimer()
{
    if (factory()) return factory()();
    return std::make_unique<WindowControlTimer>();
}

void SetControlTimerFactory(TControlTimerFactory Factory) { factory() = std::move(Factory); }
