#pragma once
// Waiting for the server without freezing the program. Every client-library call that may wait for the
// server (connecting, a statement, its results, a streamed row, selecting a database, a ping) goes through
// the binding, which takes over the library's waits on the connection's socket. The waits belong to the
// user's command, from its first wait until control is back in the event loop that dispatched the user's
// action (EndServerCommand; a dialog the command shows meanwhile runs a loop of its own, which is no end):
// once the command's waits add up to a twentieth of a second, however short each one is (a streamed result
// whose rows come in small pieces over a slow link), every wait of the command hands control to the program
// about every 20 ms (the pump below), so that windows repaint and timers run, and the user can ask to stop:
// - Stop asks the server to end the statement that waits at that moment (KILL QUERY of its connection, sent
//   on a second, short-lived connection of the same account, which goes on across the command's calls). The
//   statement's calls then fail with ServerStoppedText and the server's answer; the connection stays usable.
//   What became of a statement that changed data is the server's answer.
// - A statement that has not ended StopAnswerSeconds after Stop (a hung server, a dead network, rows that were
//   on their way when the server ended it), or whose server cannot be asked or refuses the KILL (a connection
//   it no longer knows, as behind a proxy), loses its connection: the program closes its socket and the call
//   fails with a text that says whether the server had answered the stop, or what it answered when it refused
//   it (ServerDropText), and the error number CR_SERVER_LOST, so that its owner reconnects for the next one.
// - A connect that is stopped is given up at once.
// What the server answered is always read: a statement that ended before the stop reached it gives its
// result (rows, affected rows) as it ended, one that the stop ended gives the stop's text with the server's
// answer, and the connection is ready for the next statement either way. A stop's KILL is answered before
// the connection's next statement is sent, so it never meets a later statement.
// A stop ends the user's whole command once its statement has ended, however it ended: until
// EndServerCommand, every further statement of it (and connect, select or ping) fails at once with the
// stop's text and ER_QUERY_INTERRUPTED, so that a command which goes on after a failed statement (a
// fallback, a reconnect) does not wait again, whatever boxes it shows meanwhile. A statement that the
// server had ended before the stop reached it (its answer was on its way) gives its answer as it ended, and
// only what finishes the change it made still goes (TServerChangeFinishing: the id an INSERT made, the COMMIT
// after a posted row on a connection that works in transactions); a command that has no further statement asks ServerStopAsked before it shows,
// writes or offers what it read. The stop of a call made inside the program's turn of another belongs to
// that call alone.
// Nothing else is cut short: a call the user leaves alone waits as long as the server takes (a connect
// gives up after the connect time-out, as ever).
//
// The binding's calls are made on the program's one thread. Only one call runs on a connection at a time: a
// call made on a connection while another waits on it (from code the pump ran) fails at once with
// ServerBusyText. A library that does not let its waits be taken over (no wait hook, no non-blocking entries
// for the stop) keeps its blocking calls, which freeze the program while they wait.
#include <functional>
#include <memory>
#include <string>

// One wait, as the program sees it at each step.
struct TServerWait {
    double Seconds = 0;    // how long the command has waited so far (from its first wait)
    bool Stopping = false; // the user asked to stop: the server is being asked to end the statement
    int Depth = 1;         // 1 for the user's command; deeper for a call made inside another's pump
};

// Called about every 20 ms while a call waits (never in a command whose waits are short): lets the program
// live for a moment (paint, timers, posted events, never the user's other input) and returns true when the
// user asked to stop. It should not throw: a failure thrown here is thrown by the call that waited once the
// library has returned, or, in the wait for a streamed row, by that result's next row.
using TServerWaitPump = std::function<bool(const TServerWait& Wait)>;
// Called when a call that was pumped has ended, with Stopping when a stop of it is over; at depth 1 also when
// a stopped statement of the command has ended (the command may go on and be stopped again).
using TServerWaitDone = std::function<void(const TServerWait& Wait)>;

// Called at the first wait of a user's command: the program calls EndServerCommand once control is back in
// the event loop that dispatched the action. Never throws.
using TServerCommandBegan = std::function<void()>;

// Installs the program's side of waiting; empty functions remove it (the calls then wait without pumping).
// Without Began a command lasts until EndServerCommand is called.
void SetServerWaitHooks(TServerWaitPump Pump, TServerWaitDone Done, TServerCommandBegan Began = {});

// The program is back in the event loop that dispatched the user's action: the command has ended. A stop
// whose statement has ended is completed (its KILL's answer waited for, with the program's turns), a stopped
// statement still running loses its connection; then the command's wait and stop are forgotten, and calls
// reach the server again.
void EndServerCommand();

// A dialog of the running command's own is about to run its loop (a message, a question, a form): an action
// the user takes there is a command of its own. The running command is set aside with its wait, its count
// and its stop, and handed to the caller, who holds it while the dialog's loop runs and gives it back to
// ResumeServerCommand; none is handed out for a dialog shown inside the program's turn (the calls made there
// wait on levels of their own). Dialogs nest: each gives back what it took, innermost first.
struct TSetAsideServerCommand;
std::shared_ptr<TSetAsideServerCommand> SuspendServerCommand();
// The dialog's loop has ended: a command of an action taken in it ends (as EndServerCommand), and Command,
// the one that showed the dialog, goes on as it was (a stopped one still fails its further statements at once).
void ResumeServerCommand(std::shared_ptr<TSetAsideServerCommand> Command);

// Within its scope a failure thrown in the program's turn breaks off none of the calls that waited: each ends
// as the library ended it, and the failure is dropped (it is the program's own, and was told where it
// happened). What releases a result or closes a connection runs under one, so that every answer is read, the
// connection is left in step, and nothing is thrown out of a destructor.
class TServerTurnFailuresIgnored {
public:
    TServerTurnFailuresIgnored();
    ~TServerTurnFailuresIgnored();
    TServerTurnFailuresIgnored(const TServerTurnFailuresIgnored&) = delete;
    TServerTurnFailuresIgnored& operator=(const TServerTurnFailuresIgnored&) = delete;
};

// Within its scope the running command's statements finish a change the server has already made (the id an
// INSERT made; on a connection that works in transactions, the COMMIT after a row it posted): a stop that reached the server after the change's
// statement had ended does not hold them back. After a stop that ended a statement or dropped its connection
// they are held as every other.
class TServerChangeFinishing {
public:
    TServerChangeFinishing();
    ~TServerChangeFinishing();
    TServerChangeFinishing(const TServerChangeFinishing&) = delete;
    TServerChangeFinishing& operator=(const TServerChangeFinishing&) = delete;
};

// Whether the user pressed Stop during the command that runs now (until EndServerCommand), whatever became of
// the statement.
bool ServerStopAsked();

// Whether a command cannot go on after its statement on Record failed with Error: the user stopped it (every
// further statement of it fails at once), the connection is lost or was never made (ConnectionLost of
// server_answer.h), or the client library failed otherwise (its own errors but those a server's error packet
// arrives as). A command ends there with the failure's one box; the server's refusals it may tell and go on
// from.
struct st_mysql;
bool CommandCannotGoOn(unsigned int Error, const st_mysql* Record);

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
extern const char* const ServerBusyText;

// What became of the stop of a statement whose connection was dropped.
enum class TStopDrop {
    Answered,   // the server answered the stop, but the statement had not ended StopAnswerSeconds later
    Unanswered, // the server did not answer the stop in that time
    Unasked,    // the stop could not be sent (no second connection could be made)
    Refused     // the server refused the stop (the KILL failed there): dropped at once
};
// The text of a dropped connection (short enough to be whole behind the note of a lost transaction); a refused
// stop's first sentence goes on with ServerAnsweredText and Answer, the server's text.
std::string ServerDropText(TStopDrop Drop, const std::string& Answer = {});

// Whether the loaded client library lets the program wait without freezing (its waits can be taken over).
bool ServerWaitsAreNonBlocking();
