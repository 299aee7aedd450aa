#pragma once
// What the user sees while a call waits for the server: the windows go on repainting (paint, timers and
// posted events pass; the user's other input is dropped and closes wait for the call's end, as in every busy
// scope), the status text tells how long the wait has lasted, and from two seconds a small window over the
// active one offers "Stop" (Esc presses it too). The count and Stop follow the user's command, from its first
// wait until the program is back in its event loop, so that a command of many short waits (a streamed result
// whose rows come apart) is one wait to the user; Stop ends the call that waits at that moment (or the next
// one that waits). Installed by each deliverable as its data layer's wait hooks (SetServerWaitHooks): the
// program with its status bar, the extension library without one.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;
class TBusyScope;

class TServerWaitView {
public:
    // Where the wait is told ("" once it has ended); may be empty.
    using TStatusText = std::function<void(const std::string& Text)>;

    // CommandEnded runs once the program is back in its event loop after a command that waited (the data
    // layer's EndServerCommand).
    explicit TServerWaitView(TStatusText StatusText = {}, std::function<void()> CommandEnded = {});
    ~TServerWaitView();
    TServerWaitView(const TServerWaitView&) = delete;
    TServerWaitView& operator=(const TServerWaitView&) = delete;

    // One step of the wait at Depth (1: the outermost); true once the user asked to stop it.
    bool Pump(double Seconds, bool Stopping, int Depth);
    // The call that waited at Depth has ended. The outermost one leaves the count and Stop to its command,
    // which may wait again (Stopped: its stop is over, and Stop may be pressed again), until the program is
    // back in its event loop.
    void Done(int Depth, bool Stopped);
    // A command's first wait: its end is asked for (CommandEnded runs once the program is back in its event
    // loop), whether or not it comes to a turn.
    void Began();

    // The window that offers Stop for the innermost wait, while it is shown (tests click its button).
    QWidget* StopWindow() const;

    // From when on the status text and the Stop window appear.
    static constexpr double kStatusAfterSeconds = 1;
    static constexpr double kStopAfterSeconds = 2;

private:
    struct TWait;
    TWait& waitAt(int Depth);
    void showStop(TWait& Wait);
    void tell(const std::string& Text);
    void askEnd();

    TStatusText statusText_;
    std::function<void()> commandEnded_;
    // What runs once the program is back in its event loop belongs to it: a view that goes takes it along.
    std::unique_ptr<QObject> context_;
    std::vector<std::unique_ptr<TWait>> waits_;
    std::string told_;
    // The end of the command's wait is asked for.
    bool endAsked_ = false;
};

// The texts of the wait.
extern const char* const ServerWaitingText;  // followed by the seconds waited and " s"
extern const char* const ServerStoppingText; // while the server is asked to end the statement
extern const char* const ServerStopCaption;
