#pragma once
// What the user sees while a call waits for the server: the windows go on repainting (paint, timers and
// posted events pass; the user's other input is dropped and closes wait for the call's end, as in every busy
// scope), the status text tells how long the wait has lasted, and from two seconds a small window over the
// active one offers "Stop" (Esc presses it too). The count and Stop follow the user's command, from its first
// wait until control is back in the event loop that dispatched the action (the first event that loop
// delivers, or its going idle, with no busy scope open), so that a command of many short waits (a streamed
// result whose rows come apart) is one wait to the user; Stop ends the call that waits at that moment (or
// the next one that waits). A dialog that the command's own code shows (a failure's box, a question) runs a
// loop of its own: that is no end, and an action the user takes in the dialog is a command of its own.
// Installed by each deliverable as its data layer's wait hooks (SetServerWaitHooks) and as its dialog
// service's OnModalLoop: the program with its status bar, the extension library without one.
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
    // What the view tells the data layer of the user's command.
    struct TCommandHooks {
        std::function<void()> Ended;                  // control is back in the loop that dispatched it
                                                      // (EndServerCommand)
        std::function<std::shared_ptr<void>()> SetAside; // a dialog of its own runs its loop: the command set
                                                      // aside for it, held by the view until the loop ends;
                                                      // null when none was (SuspendServerCommand)
        std::function<void(std::shared_ptr<void>)> TakenUp; // that dialog's loop has ended: the command goes
                                                      // on (ResumeServerCommand)
    };

    explicit TServerWaitView(TStatusText StatusText = {}, TCommandHooks Command = {});
    ~TServerWaitView();
    TServerWaitView(const TServerWaitView&) = delete;
    TServerWaitView& operator=(const TServerWaitView&) = delete;

    // One step of the wait at Depth (1: the outermost); true once the user asked to stop it.
    bool Pump(double Seconds, bool Stopping, int Depth);
    // The call that waited at Depth has ended. The outermost one leaves the count and Stop to its command,
    // which may wait again (Stopped: its stop is over, and Stop may be pressed again), until the command ends.
    void Done(int Depth, bool Stopped);
    // A command's first wait: it ends once control is back in the event loop that runs now, whether or not
    // it comes to a turn.
    void Began();
    // A dialog's modal loop begins (Entering) or has ended (the dialog service's OnModalLoop).
    void ModalLoop(bool Entering);

    // The window that offers Stop for the innermost wait, while it is shown (tests click its button).
    QWidget* StopWindow() const;

    // From when on the status text and the Stop window appear.
    static constexpr double kStatusAfterSeconds = 1;
    static constexpr double kStopAfterSeconds = 2;

private:
    struct TWait;
    struct TCommand;
    class TEndWatch;

    TCommand& command() const { return *commands_.back(); }
    TWait& waitAt(int Depth);
    void showStop(TWait& Wait);
    void tell(const std::string& Text);
    // The command that runs now has begun: its end is watched for.
    void arm();
    // Ends Command when control is back in the loop that dispatched it.
    void endIfBack(TCommand& Command);

    TStatusText statusText_;
    TCommandHooks hooks_;
    // What is left of the command that runs now once control is back in the main event loop ("" when nothing).
    std::string left() const;

    // The user's commands: the one that runs now last, below it those whose dialogs run, each holding what
    // the data layer set aside for its dialog. The view is the one owner of this stack.
    std::vector<std::unique_ptr<TCommand>> commands_;
    // Per dialog loop that runs now: whether it set a command aside (not one shown inside a pump).
    std::vector<bool> setAside_;
    std::unique_ptr<TEndWatch> endWatch_;
    std::string told_;
    int pumping_ = 0;
    bool ending_ = false;
};

// The texts of the wait.
extern const char* const ServerWaitingText;  // followed by the seconds waited and " s"
extern const char* const ServerStoppingText; // while the server is asked to end the statement
extern const char* const ServerStopCaption;
