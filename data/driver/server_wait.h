#pragma once
// Waiting for the server without freezing the program. Every client-library call that may wait for the
// server (connecting, a statement, its results, a streamed row, selecting a database, a ping) goes through
// the binding, which takes over the library's waits on the connection's socket and waits in short slices.
// Between slices it hands control to the program (the pump below), so that windows repaint and timers run,
// and the user can ask to stop waiting:
// - Stop asks the server to end the statement (KILL QUERY of the connection, sent on a second, short-lived
//   connection of the same account). The call then fails with ServerStoppedText and the server's answer; the
//   connection stays usable. What became of a statement that changed data is the server's answer.
// - A server that has not ended the call StopAnswerSeconds after Stop (a hung server, a dead network), or
//   that cannot be asked, loses the connection: the program closes its socket and the call fails with
//   ServerDroppedText and the error number CR_SERVER_LOST, so that its owner reconnects for the next one.
// - A connect that is stopped is given up at once.
// What the server answered is always read: a statement that ended before the stop reached it gives its
// result (rows, affected rows) as it ended, one that the stop ended gives the stop's text with the server's
// answer, and the connection is ready for the next statement either way. A stop reaches the server before
// the call returns, so it never meets a later statement of the connection.
// A stop that ended a statement (or dropped the connection) ends the user's whole command: until
// ClearServerStop (which the program calls once it is back in its event loop), every further statement (and
// connect, select or ping) fails at once with the stop's text and ER_QUERY_INTERRUPTED, so that a command
// which goes on after a failed statement (a fallback, a reconnect) does not wait again. A statement that
// ended normally lets its command go on (the id an INSERT made is read, a COMMIT follows its change); a
// command of several statements of its own (a script) asks ServerStopAsked between them.
// Nothing else is cut short: a call the user leaves alone waits as long as the server takes (a connect
// gives up after the connect time-out, as ever).
//
// Only one call runs on a connection at a time: a call made on a connection while another waits on it (from
// code the pump ran) fails at once with ServerBusyText. A library that does not let its waits be taken over
// (no wait hook, no non-blocking entries for the stop) keeps its blocking calls, which freeze the program
// while they wait.
#include <functional>

// One wait, as the program sees it at each step.
struct TServerWait {
    double Seconds = 0;    // how long the call has waited so far
    bool Stopping = false; // the user asked to stop: the server is being asked to end the statement
    int Depth = 1;         // 1 for a wait of the program; deeper for a wait begun inside another's pump
};

// Called about every 20 ms while a call waits (never for a call the server answers at once): lets the program
// live for a moment (paint, timers, posted events, never the user's other input) and returns true when the
// user asked to stop this wait.
using TServerWaitPump = std::function<bool(const TServerWait& Wait)>;
// Called once when a wait that was pumped has ended, whatever its outcome (Stopping: the user stopped it).
using TServerWaitDone = std::function<void(const TServerWait& Wait)>;

// Installs the program's side of waiting; empty functions remove it (the calls then wait without pumping).
void SetServerWaitHooks(TServerWaitPump Pump, TServerWaitDone Done);

// Lets calls reach the server again after the user stopped one (see above).
void ClearServerStop();

// Whether the user pressed Stop during the command that runs now (until ClearServerStop), whatever became of
// the statement.
bool ServerStopAsked();

// Runs each time a stop is about to send its KILL QUERY. Tests use it to let the statement end by itself
// before the KILL reaches the server, as it may at any moment; empty removes it.
void SetServerStopHook(std::function<void()> Hook);

// How long a stopped call waits for the server to end its statement before the connection is dropped.
inline constexpr double kStopAnswerSeconds = 5;
double StopAnswerSeconds();
void SetStopAnswerSeconds(double Seconds); // tests shorten it

// The texts a stopped, dropped or refused call leaves as the connection's error text. A stopped statement's
// text goes on with ServerAnsweredText and the server's own text.
extern const char* const ServerStoppedText;
extern const char* const ServerAnsweredText;
extern const char* const ServerDroppedText;
extern const char* const ServerBusyText;

// Whether the loaded client library lets the program wait without freezing (its waits can be taken over).
bool ServerWaitsAreNonBlocking();
