#pragma once
// A control timer that ticks only when the test fires it, so no test waits on a clock; `live` counts how many
// exist right now.
#include "controls/control_timer.h"

struct FakeTimer : TControlTimer {
    static inline int live = 0;
    FakeTimer() { ++live; }
    ~FakeTimer() override { --live; }
    void SetInterval(int Ms) override { interval = Ms; }
    int Interval() const override { return interval; }
    void SetEnabled(bool E) override { enabled = E; }
    bool Enabled() const override { return enabled; }
    void Fire() { OnTimer(); }
    int interval = 0;
    bool enabled = false;
};
