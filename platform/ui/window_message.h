#pragma once
// Window messages of the original's private range, carried as one Qt event type. The event type number is
// fixed (not registered at run time), so a window built by one copy of this code (the extension library)
// understands a message sent by another copy (the program or a test host).
#include <QCoreApplication>
#include <QEvent>

#include <cstdint>

constexpr unsigned WM_USER = 0x0400;

class TWindowMessage : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::MaxUser - 0x0400);
    TWindowMessage(unsigned Msg_, uintptr_t WParam_, intptr_t LParam_)
        : QEvent(EventType), Msg(Msg_), WParam(WParam_), LParam(LParam_) {}
    unsigned Msg;
    uintptr_t WParam;
    intptr_t LParam;
    intptr_t Result = 0; // what the window answers
};

// Delivers the message at once (the original's SendMessage); returns the window's answer.
inline intptr_t SendMessage(QObject* Window, unsigned Msg, uintptr_t WParam, intptr_t LParam)
{
    TWindowMessage m(Msg, WParam, LParam);
    if (Window) QCoreApplication::sendEvent(Window, &m);
    return m.Result;
}

// Queues the message for the window's event loop (the original's PostMessage); the window is asked when
// the loop gets to it, and not at all when it is gone by then.
inline void PostMessage(QObject* Window, unsigned Msg, uintptr_t WParam, intptr_t LParam)
{
    if (Window) QCoreApplication::postEvent(Window, new TWindowMessage(Msg, WParam, LParam));
}
