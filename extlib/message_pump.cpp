#include "extlib/message_pump.h"

namespace {
TMessagePump& Pump()
{
    static TMessagePump pump;
    return pump;
}
} // namespace

void SetMessagePump(TMessagePump Pump_)
{
    Pump() = std::move(Pump_);
}

void KivProcessMessages()
{
    // A copy, so that a pump that replaces itself does not destroy the function while it runs.
    if (TMessagePump pump = Pump())
        pump();
}
