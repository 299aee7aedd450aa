#pragma once
// The busy scope: marks a blocking server call or a long loop. Pumping events there (ProcessMessages) must
// not run a command that frees what the call is using, nor may clicks made while the call blocked fire once
// it returns. So while a scope is open:
// - the user's input (mouse, keys, wheel, shortcuts, context menus, drops) is dropped, except input to
//   InputTaker and its children (the Cancel button of a wait that can be cancelled, a preview that can be
//   closed while it fills) and to a dialog or menu opened after the scope began (an error box the call
//   shows, a login prompt);
// - a close request of any other window is held back, and made once the outermost scope has ended and
//   control is back in the event loop the scope began in (never inside a pump of a later call, nor in the
//   loop of a dialog that the code shows afterwards);
// - after the outermost scope, input the window system queued meanwhile is dropped, not replayed.
// A press delivered before the scope began gets its release outside the control, so that nothing stays
// held down (an auto-repeating button stops) and nothing clicks. Paint and timer events pass as ever.
#include <functional>

class QObject;
class QWidget;

class TBusyScope {
public:
    explicit TBusyScope(QWidget* InputTaker = nullptr);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

    // Whether a scope is open now.
    static bool Active();
    // Starts following the user's presses (which control holds the mouse), so that a control pressed before
    // the first scope can be let go; the application object calls it when it is made.
    static void FollowInput();
    // Takes the filter off the application object again; the application object calls it when it goes, so
    // that no filter outlives the code it belongs to (the extension library's copy is unloaded after a call).
    static void StopFollowingInput();

    // Lets go of the control the user holds pressed now, without a click: a wait for the server begins, and a
    // button or scroll arrow that repeats while held must not run its command again into the one that waits.
    static void LetGoOfPress();
    // Input to Taker and its children passes every scope for as long as Taker lives (the window that offers
    // Stop, which stays between the calls of one command).
    static void PassInputTo(QWidget* Taker);
    // Runs Work once the outermost scope has ended and control is back in the event loop that runs now
    // (never inside a pump of a later call, nor in the loop of a dialog that the code shows meanwhile): what
    // a pump must not do to the objects a call uses, done late. Dropped when Context goes first.
    static void AfterBusy(QObject* Context, std::function<void()> Work);
    // A dialog's modal loop has ended: what waited for the loop outside it is looked at again (the dialog
    // service calls it).
    static void DialogLoopEnded();
};
