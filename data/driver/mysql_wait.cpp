// Waiting for the server: the binding's waiting entries in place of the client library's, the records they keep,
// and the wait of the user's command (its clock, the program's turns, its stop).
//
// Everything runs on the program's one thread: a call runs the library's own entry, and whenever the library
// would block on a registered connection's socket it hands the wait to WaitForSocket, which waits and gives
// the program its turns. Other threads never call the binding (tests give theirs the library's own entries).
//
// Where each rule lives:
// - The command (TWaitLevel Command): from its first wait until the program is back in its event loop
//   (EndServerCommand). Its waits add up: the first turn comes once they have lasted kFirstTurnSeconds in
//   all, however short each is (a streamed result whose rows come in pieces over a slow link), and from then
//   on every wait of the command gives the program its turn on time. A call made inside a turn (code of the
//   program that reaches the server) waits on a level of its own, which ends with it.
// - The stop (AskStop, CompleteStop): one per level at a time, on the connection whose call waited when the
//   user asked. Its own connection (mysql_stop.cpp) is stepped in every wait of the level, across calls; the
//   stopped connection is dropped when its statement has not ended StopAnswerSeconds after the stop. Once the
//   statement has ended (and the KILL was answered), how it ended decides whether the rest of the command is
//   held (NoteStopOutcome).
// - Records and results (Records, Streams): kept from connect to close; a free or close asked for while a
//   call on the record waits in a turn is done once no call waits (Settle).
// - A failure thrown in the program's turn belongs to the call that waited: thrown by it once the library
//   has returned, or, for a streamed row's wait inside the library's own entry, by that result's next row.
#include "data/driver/mysql_wait.h"

#include "data/driver/client_library.h"
#include "data/driver/mysql_api.h"
#include "data/driver/mysql_stop.h"
#include "data/driver/server_wait.h"
#include "data/driver/socket_wait.h"

#include <dlfcn.h>
#include <errmsg.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

const char* const ServerStoppedText = "Stopped at the user's request.";
const char* const ServerAnsweredText = " The server answered: ";
// Short enough to be whole behind the note of a lost transaction (error texts are cut at 255 bytes).
const char* const ServerDroppedText =
    "The server did not answer the stop: the connection was dropped. A statement that changes data may or may "
    "not have been done.";
const char* const ServerBusyText = "The connection is busy with another statement.";

TClientLibrary ClientLibrary;

namespace {

constexpr int kSliceMilliseconds = 20;
// A command whose waits add up to less than this never hands control to the program.
constexpr double kFirstTurnSeconds = 0.05;
constexpr double kTurnEverySeconds = 0.02;

const TClientLibrary& Lib = ClientLibrary;
bool NonBlocking = false; // the library takes the wait hook and has the stop's non-blocking entries

TServerWaitPump PumpHook;
TServerWaitDone DoneHook;
TServerCommandBegan BeganHook;

class TClock {
public:
    using TTime = std::chrono::steady_clock::time_point;

    TClock() = default;
    explicit TClock(TTime start) : start_(start) {}

    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    TTime start_ = std::chrono::steady_clock::now();
};

// ---------------------------------------------------------------------------------------------------------
// Records and results

// How the last call on a record ended, for the error texts the record then gives: normally, stopped by the
// user, dropped after a stop the server did not answer, refused because another call waits on the record,
// or held back by a stop of the user's command.
enum class TCallEnd { Normal, Stopped, Dropped, Refused, Held };

struct TRecord {
    TMySqlAccount Account;
    bool Busy = false;         // a call on it came to the program's turn and has not ended
    bool ClosePending = false; // closed while a call waited: closed for real once no call waits
    TCallEnd End = TCallEnd::Normal;
    std::string Text;          // the composed error text mysql_error hands out
};

// Element references stay valid while other records come and go (a turn may connect or close others).
std::unordered_map<MYSQL*, TRecord> Records;
// How many records' last calls did not end normally: while none did, the error entries are the library's.
int UnusualEnds = 0;

void SetEnd(TRecord& record, TCallEnd end)
{
    UnusualEnds += (end != TCallEnd::Normal) - (record.End != TCallEnd::Normal);
    record.End = end;
}
// The record looked up last: a statement's calls look their record up once.
MYSQL* SeenConnection = nullptr;
TRecord* SeenRecord = nullptr;

[[gnu::noinline]] TRecord* LookUpRecord(MYSQL* m)
{
    const auto it = Records.find(m);
    if (it == Records.end()) return nullptr;
    SeenConnection = m;
    SeenRecord = &it->second;
    return SeenRecord;
}

inline TRecord* RecordOf(MYSQL* m)
{
    return m == SeenConnection ? SeenRecord : LookUpRecord(m);
}

// A streamed result of a registered record.
struct TStream {
    MYSQL* Connection = nullptr;
    std::exception_ptr Failure; // thrown in the turn of one of its rows' waits: thrown by its next row
};
std::unordered_map<MYSQL_RES*, TStream> Streams;
int KeptFailures = 0;
// The stream read last, so that a walk over a streamed result looks nothing up row by row.
MYSQL_RES* LastResult = nullptr;
TStream* LastStream = nullptr;
TRecord* LastStreamRecord = nullptr;

// Freed or closed while a call waited on their record; done once no call waits.
std::vector<MYSQL_RES*> PendingFrees;
std::vector<MYSQL*> PendingCloses;

// ---------------------------------------------------------------------------------------------------------
// The wait as the program sees it

// One level of waiting: the user's command, or a call made inside a turn of another. Its clock, its turns and
// its stop go on across the level's calls.
struct TWaitLevel {
    bool began = false;    // has waited
    double waited = 0;     // seconds waited before the first turn, summed over the waits
    bool turned = false;   // came to the program's turn: every wait from now on gives turns on time
    TClock clock;          // from the level's first wait, once it has turned
    double lastTurn = -1;
    TServerWait wait;
    // The stop: `stopped`'s statement is asked to end from stopAt on (its clock).
    double stopAt = -1;
    MYSQL* stopped = nullptr;
    bool killable = true;  // a statement; a connect is given up at once instead
    bool dropped = false;
    TStopper stopper;

    void Reset()
    {
        stopper.Abandon();
        began = false;
        waited = 0;
        turned = false;
        lastTurn = -1;
        wait = TServerWait{};
        ForgetStop();
    }
    void ForgetStop()
    {
        stopAt = -1;
        stopped = nullptr;
        killable = true;
        dropped = false;
    }
};

TWaitLevel Command;

// A call of the library on a registered record, from the binding's entry until the library returns.
struct TCall {
    TCall(MYSQL* M, TRecord* Record, bool Killable = true, MYSQL_RES* Rows = nullptr)
        : m(M), record(Record), killable(Killable), rows(Rows)
    {
    }

    MYSQL* m;
    TRecord* record;
    bool killable;
    bool pumping = false;                // the program runs code of its own in this call's turn
    bool turned = false;                 // came to a turn: its record is busy until it ends
    TWaitLevel* level = nullptr;         // the level it waits on, once it has waited
    std::unique_ptr<TWaitLevel> own;     // a call made inside a turn waits on a level of its own
    // Thrown in its turn (kept apart: a call that never fails carries nothing to destroy).
    std::unique_ptr<std::exception_ptr> failure;
    MYSQL_RES* rows;                     // a streamed row's wait inside the library's own entry: its result
};

TCall* Calling = nullptr; // the innermost call that runs now
int Turning = 0;          // turns that run now (a call made meanwhile waits on a level of its own)
int Depth = 0;            // calls that came to a turn and have not ended (their records are busy)
// The user pressed Stop during the command that runs now.
bool StopAsked = false;
// A stop ended a statement of the command: its further statements are held back (by a drop: its text).
bool StopHolds = false;
bool StopHeldByDrop = false;

// The program's table of entries, whose row entry follows what a row needs: while no call waits, nothing is
// left to settle, no stop was asked and no row's failure is kept, a row is read by the library's own entry
// (a walk over a result costs what the library's own loop costs), and a wait it asks for then is found from
// its socket (WaitOutsideCalls). Otherwise the waiting entry reads it.
TMySqlEntryPoints* Table = nullptr;

MYSQL_ROW STDCALL WaitingFetchRow(MYSQL_RES* res);

// Something is left for the next call to settle (a free or close asked for during a turn, the command's stop):
// while nothing is, a call's entry checks one flag.
bool Unsettled = false;

// Follows what the calls look at after any change of the state above: whether anything is left to settle,
// and the program's row entry.
void FollowState()
{
    Unsettled = Command.stopped != nullptr || !PendingFrees.empty() || !PendingCloses.empty();
    if (Table != nullptr)
        Table->mysql_fetch_row = Depth == 0 && !Unsettled && !StopAsked && KeptFailures == 0 ? Lib.fetch_row
                                                                                            : &WaitingFetchRow;
}

// A wait the library asks for where the program gets no turn: it blocks as the library would.
int PlainWait(int fd, short events, int timeoutMs)
{
    pollfd watch{fd, events, 0};
    for (;;) {
        const int n = poll(&watch, 1, timeoutMs);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// poll(2) of one socket for at most Nanos, which it sets to the time that was left: the kernel's ppoll tells
// how long it waited, so a short wait costs no clock reads.
int TimedPoll(pollfd& watch, long long& nanos)
{
    timespec left{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
    const long n = syscall(SYS_ppoll, &watch, 1, &left, nullptr, 8);
    nanos = static_cast<long long>(left.tv_sec) * 1'000'000'000 + left.tv_nsec;
    return static_cast<int>(n);
}

void AskStop(TCall& call, TWaitLevel& level)
{
    level.stopAt = level.clock.Seconds();
    level.stopped = call.m;
    level.killable = call.killable;
    level.dropped = false;
    StopAsked = true;
    FollowState();
    if (call.killable) level.stopper.Start(call.record->Account, Lib.thread_id(call.m), level.stopAt);
}

// The program's turn in a call's wait. The pump never throws into the library: a failure is the call's.
void TakeTurn(TCall& call, TWaitLevel& level, double now)
{
    level.lastTurn = now;
    if (!PumpHook) return;
    if (!call.turned) {
        // From here on code of the program can run, and meet the record busy.
        call.turned = true;
        call.record->Busy = true;
        ++Depth;
        FollowState();
    }
    level.wait.Seconds = now;
    level.wait.Stopping = level.stopAt >= 0;
    bool stop = false;
    call.pumping = true;
    ++Turning;
    try {
        const TServerWaitPump pump = PumpHook;
        stop = pump(level.wait);
    } catch (...) {
        if (!call.failure) call.failure = std::make_unique<std::exception_ptr>(std::current_exception());
    }
    --Turning;
    call.pumping = false;
    if (stop && level.stopAt < 0) AskStop(call, level);
}

TWaitLevel& LevelOf(TCall& call)
{
    if (call.level) return *call.level;
    if (Turning == 0) return *(call.level = &Command);
    call.own = std::make_unique<TWaitLevel>();
    call.own->wait.Depth = Turning + 1;
    return *(call.level = call.own.get());
}

// Waits until the call's socket is ready for what the library asks (1); 0 when the library's own time-out
// has passed first, -1 for a connect that the user stopped. The library meets a stop that could not be
// asked, or that the server did not answer, as a socket that was shut.
int WaitFor(TCall& call, int fd, int status, int timeoutMs)
{
    TWaitLevel& level = LevelOf(call);
    if (!level.began) {
        level.began = true;
        // the program ends the command once it is back in its event loop
        if (&level == &Command && BeganHook) BeganHook();
    }
    const short events = EventsOf(status);
    long long leftNs = timeoutMs >= 0 ? timeoutMs * 1'000'000LL : -1;
    while (!level.turned) {
        // Until the level's first turn is due the wait is the library's own, and nothing of the program runs.
        const long long untilTurn = std::max(0LL, std::llround((kFirstTurnSeconds - level.waited) * 1e9));
        const bool libraryFirst = leftNs >= 0 && leftNs <= untilTurn;
        const long long asked = libraryFirst ? leftNs : untilTurn;
        long long rest = asked;
        pollfd watch{fd, events, 0};
        const int n = TimedPoll(watch, rest);
        const long long spent = asked - rest;
        level.waited += static_cast<double>(spent) / 1e9;
        if (leftNs >= 0) leftNs = std::max(0LL, leftNs - spent);
        if (n > 0) return 1;
        if (n < 0 && errno != EINTR) return 1; // the library meets what went wrong
        if (n < 0) continue;
        if (libraryFirst) return 0;
        level.turned = true;
        level.clock = TClock(std::chrono::steady_clock::now() -
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(level.waited)));
    }
    const double timeoutAt = leftNs >= 0 ? level.clock.Seconds() + static_cast<double>(leftNs) / 1e9 : -1;
    for (;;) {
        pollfd watch[2] = {{fd, events, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (level.stopper.Running()) {
            watch[1] = level.stopper.Watch();
            count = 2;
        }
        // a time-out is kept to the millisecond, not to the end of a slice
        int slice = kSliceMilliseconds;
        if (timeoutAt >= 0)
            slice = std::clamp(static_cast<int>(std::ceil((timeoutAt - level.clock.Seconds()) * 1000)), 0, slice);
        int ready = 0;
        if (poll(watch, count, slice) > 0) ready = ReadyOf(watch[0].revents, status);
        double now = level.clock.Seconds();
        if (count == 2) level.stopper.Step(watch[1].revents, now);
        // The turn comes on time also while the socket is ready again and again (a long result read as it
        // comes).
        if (now - level.lastTurn >= kTurnEverySeconds) {
            TakeTurn(call, level, now);
            now = level.clock.Seconds();
        }
        if (level.stopped == call.m && !level.dropped &&
            (!level.killable || level.stopper.Failed() || now - level.stopAt >= StopAnswerSeconds())) {
            // The server cannot be asked, or does not answer: the socket goes, and the call meets that at
            // its next read or write. A connect is given up at once (a socket still connecting cannot be shut).
            shutdown(fd, SHUT_RDWR);
            level.dropped = true;
            if (!level.killable) return -1;
        }
        if (ready != 0) return 1;
        if (timeoutAt >= 0 && now >= timeoutAt) return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The end of a call, and of a stop

// After a statement that the user stopped has ended: a failure (the stop ended it) or a dropped connection
// ends the user's command, whose further statements are then held until the program is back in its event
// loop. A statement that the server ended normally before the stop reached it lets the command go on with
// what the server answered (the id an INSERT made, the COMMIT after it).
void NoteStopOutcome(MYSQL* m, const TRecord& record)
{
    if (record.End == TCallEnd::Dropped || (record.End == TCallEnd::Stopped && Lib.error_number(m) != 0)) {
        StopHolds = true;
        StopHeldByDrop = record.End == TCallEnd::Dropped;
    }
}

// Whether the connection's statement has ended: its results are read (or it failed).
bool StatementOver(MYSQL* m)
{
    return m->status == MYSQL_STATUS_READY || Lib.error_number(m) != 0;
}

void MarkStopped(TCall& call, const TWaitLevel& level)
{
    SetEnd(*call.record, level.dropped && level.killable ? TCallEnd::Dropped : TCallEnd::Stopped);
}

// The stopped statement of the command has ended: a KILL still on its way is waited for, with the
// program's turns (so that it never meets the connection's next statement), how the statement ended is
// noted, and the command may be stopped again if it goes on.
void CompleteStop(TCall& call)
{
    TWaitLevel& level = Command;
    const double deadline = level.stopAt + StopAnswerSeconds();
    while (level.stopper.KillOnItsWay()) {
        double now = level.clock.Seconds();
        if (now >= deadline) break;
        pollfd watch = level.stopper.Watch();
        const int wait = std::clamp(static_cast<int>(std::ceil((deadline - now) * 1000)), 0, kSliceMilliseconds);
        if (poll(&watch, 1, wait) < 0 && errno != EINTR) break;
        now = level.clock.Seconds();
        level.stopper.Step(watch.revents, now);
        if (now - level.lastTurn >= kTurnEverySeconds) TakeTurn(call, level, now);
    }
    level.stopper.Abandon();
    NoteStopOutcome(call.m, *call.record);
    TServerWait done = level.wait;
    done.Stopping = true;
    level.ForgetStop();
    FollowState();
    if (const TServerWaitDone hook = DoneHook) hook(done);
}

void EndOwnLevel(TCall& call)
{
    TWaitLevel& level = *call.own;
    if (level.stopAt >= 0 && !level.dropped)
        level.stopper.Finish(level.clock, level.stopAt + StopAnswerSeconds());
    else
        level.stopper.Abandon();
    if (level.stopped == call.m) {
        MarkStopped(call, level);
        NoteStopOutcome(call.m, *call.record);
    }
    if (call.turned) {
        level.wait.Seconds = level.clock.Seconds();
        level.wait.Stopping = level.stopAt >= 0;
        if (const TServerWaitDone hook = DoneHook) hook(level.wait);
    }
}

// The end of a call that waited, or that ran on the connection of the command's stop.
void EndCall(TCall& call)
{
    bool told = false;
    if (call.own) {
        EndOwnLevel(call);
        told = true;
    } else if (Command.stopped == call.m) {
        MarkStopped(call, Command);
        // A row's wait ends before the library has read what the server answered: the stop completes at
        // the program's next call.
        if (!call.rows && Turning == 0 && StatementOver(call.m)) {
            CompleteStop(call);
            told = true;
        }
    }
    if (!call.turned) return;
    call.record->Busy = false;
    --Depth;
    FollowState();
    if (told) return;
    // The command goes on, and may wait again.
    TServerWait ended = Command.wait;
    ended.Stopping = false;
    if (const TServerWaitDone hook = DoneHook) hook(ended);
}

// Runs one call of the library on a registered record; the library hands its waits to WaitForSocket. A call
// that never waits (a streamed row the library holds already) costs little more than the call itself.
template <class Call>
void Run(MYSQL* m, TRecord& record, Call&& run, bool killable = true)
{
    if (record.End == TCallEnd::Refused || record.End == TCallEnd::Held) SetEnd(record, TCallEnd::Normal);
    TCall call(m, &record, killable);
    TCall* const outer = std::exchange(Calling, &call);
    run();
    Calling = outer;
    if (call.level || Unsettled) EndCall(call);
    if (call.failure) std::rethrow_exception(*call.failure);
}

// ---------------------------------------------------------------------------------------------------------
// Waits outside the binding's calls

// A wait that the library asks for while no call of the binding runs. A row of a streamed result read by the
// library's own entry (see FollowState) makes each of its waits a call of its own on the command's level,
// which can be stopped like any; any other wait blocks as the library would.
int WaitOutsideCalls(int fd, int status, int timeoutMs)
{
    for (auto& [res, stream] : Streams) {
        MYSQL* m = stream.Connection;
        if (m->status != MYSQL_STATUS_USE_RESULT || static_cast<int>(Lib.get_socket(m)) != fd) continue;
        TRecord* record = RecordOf(m);
        if (record == nullptr || record->Busy || record->ClosePending) break;
        TCall call(m, record, true, res);
        Calling = &call;
        const int ready = WaitFor(call, fd, status, timeoutMs);
        Calling = nullptr;
        EndCall(call);
        if (call.failure) {
            // never through the library's frames: the result's next row throws it
            if (!stream.Failure) ++KeptFailures;
            stream.Failure = *call.failure;
            FollowState();
        }
        return ready;
    }
    return PlainWait(fd, EventsOf(status), timeoutMs);
}

// What the library calls whenever it would block on a registered record's socket.
int WaitForSocket(my_socket fd, my_bool isRead, int timeoutMs)
{
    const int status = isRead ? MYSQL_WAIT_READ : MYSQL_WAIT_WRITE;
    TCall* call = Calling;
    // Without the program's side nothing can run meanwhile, and nobody can ask to stop.
    if (!PumpHook || (call != nullptr && call->pumping)) return PlainWait(static_cast<int>(fd), EventsOf(status), timeoutMs);
    if (call == nullptr) return WaitOutsideCalls(static_cast<int>(fd), status, timeoutMs);
    return WaitFor(*call, static_cast<int>(fd), status, timeoutMs);
}

// ---------------------------------------------------------------------------------------------------------
// Settling what a turn let go, and the command's stop

void FreeNow(MYSQL_RES* res);

void CloseNow(MYSQL* m)
{
    if (LastStream != nullptr && LastStream->Connection == m) LastResult = nullptr, LastStream = nullptr;
    std::erase_if(Streams, [&](const auto& s) {
        if (s.second.Connection != m) return false;
        if (s.second.Failure) --KeptFailures;
        return true;
    });
    if (Command.stopped == m) {
        // its statement ends with it
        Command.stopper.Abandon();
        Command.ForgetStop();
    }
    if (TRecord* record = RecordOf(m)) SetEnd(*record, TCallEnd::Normal);
    Records.erase(m);
    if (SeenConnection == m) SeenConnection = nullptr, SeenRecord = nullptr;
    Lib.close(m);
    FollowState();
}

// Frees and closes what was let go while a call waited, once no call waits; never throws, and settles all.
void Settle()
{
    std::vector<MYSQL_RES*> frees;
    frees.swap(PendingFrees);
    for (MYSQL_RES* res : frees) FreeNow(res);
    std::vector<MYSQL*> closes;
    closes.swap(PendingCloses);
    for (MYSQL* m : closes) CloseNow(m);
    FollowState();
}

// The command's stopped statement ended inside the library's own entry (a streamed row): completed at the
// program's next call.
void SettleStop()
{
    MYSQL* m = Command.stopped;
    TRecord* record = RecordOf(m);
    if (record == nullptr || record->Busy || !StatementOver(m)) return;
    TCall call(m, record);
    TCall* const outer = std::exchange(Calling, &call);
    CompleteStop(call);
    Calling = outer;
    if (call.turned) {
        record->Busy = false;
        --Depth;
        FollowState();
    }
}

[[gnu::noinline]] void SettleNow()
{
    if (Depth == 0 && !(PendingFrees.empty() && PendingCloses.empty())) Settle();
    if (Command.stopped != nullptr && Calling == nullptr) SettleStop();
}

// Kept small: it stands at the start of every call.
inline void SettlePending()
{
    if (Unsettled) SettleNow();
}

// The record's state for a call about to be made: nullptr for a record the binding did not connect (its
// calls block as ever). A new statement forgets how the last call ended.
inline TRecord* Enter(MYSQL* m, bool newStatement)
{
    SettlePending();
    TRecord* record = RecordOf(m);
    if (record != nullptr && newStatement && !record->Busy && record->End != TCallEnd::Normal)
        SetEnd(*record, TCallEnd::Normal);
    return record;
}

// A call made while another waits on the same connection: refused, the connection untouched.
inline bool Refused(TRecord& record)
{
    if (!record.Busy) return false;
    SetEnd(record, TCallEnd::Refused);
    return true;
}

// A new statement after a stop ended the command: held back, the connection untouched. Only new statements
// are: a call that reads what the server has answered (a result, its rows, the statement's further results)
// always reads it, since the server may have ended the stopped statement normally, and an answer left
// unread would put the connection out of step with every later statement.
inline bool Held(TRecord& record)
{
    if (Refused(record)) return true;
    if (!StopHolds) return false;
    SetEnd(record, TCallEnd::Held);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The waiting entries of the table

int STDCALL WaitingRealQuery(MYSQL* m, const char* sql, unsigned long length)
{
    TRecord* record = Enter(m, true);
    if (record == nullptr) return Lib.real_query(m, sql, length);
    if (Held(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.real_query(m, sql, length); });
    return result;
}

int STDCALL WaitingQuery(MYSQL* m, const char* sql)
{
    return WaitingRealQuery(m, sql, static_cast<unsigned long>(std::strlen(sql)));
}

MYSQL_RES* STDCALL WaitingStoreResult(MYSQL* m)
{
    TRecord* record = Enter(m, false);
    if (record == nullptr) return Lib.store_result(m);
    if (Refused(*record)) return nullptr;
    MYSQL_RES* result = nullptr;
    Run(m, *record, [&] { result = Lib.store_result(m); });
    return result;
}

MYSQL_RES* STDCALL WaitingUseResult(MYSQL* m)
{
    TRecord* record = Enter(m, false);
    if (record != nullptr && Refused(*record)) return nullptr;
    MYSQL_RES* result = Lib.use_result(m);
    if (result != nullptr && record != nullptr) Streams[result] = TStream{m, nullptr};
    return result;
}

[[gnu::noinline]] MYSQL_ROW FetchRow(MYSQL_RES* res)
{
    SettlePending();
    if (res != LastResult) {
        const auto it = Streams.find(res);
        if (it == Streams.end()) return Lib.fetch_row(res);
        TRecord* record = RecordOf(it->second.Connection);
        if (record == nullptr) return Lib.fetch_row(res);
        LastResult = res;
        LastStream = &it->second;
        LastStreamRecord = record;
    }
    TStream& stream = *LastStream;
    if (stream.Failure) {
        const std::exception_ptr failure = std::exchange(stream.Failure, nullptr);
        --KeptFailures;
        FollowState();
        std::rethrow_exception(failure);
    }
    TRecord& record = *LastStreamRecord;
    if (Refused(record)) return nullptr;
    MYSQL_ROW row = nullptr;
    Run(stream.Connection, record, [&] { row = Lib.fetch_row(res); });
    return row;
}

// A row read while the library's own entry is not the program's (see FollowState). A stored result holds
// its rows: the walk over one never looks further.
MYSQL_ROW STDCALL WaitingFetchRow(MYSQL_RES* res)
{
    if (Streams.empty()) return Lib.fetch_row(res);
    return FetchRow(res);
}

void FreeNow(MYSQL_RES* res)
{
    const auto it = Streams.find(res);
    if (it == Streams.end()) {
        Lib.free_result(res);
        return;
    }
    MYSQL* m = it->second.Connection;
    if (it->second.Failure) --KeptFailures; // nothing reads that result's rows any more
    Streams.erase(it);
    if (LastResult == res) LastResult = nullptr, LastStream = nullptr;
    FollowState();
    TRecord* record = RecordOf(m);
    if (record == nullptr || record->ClosePending) {
        Lib.free_result(res);
        return;
    }
    // Freeing a streamed result reads the rest of its rows. A free never throws (it runs where a result
    // goes, in destructors too): a failure in its turn is the program's own and was told there.
    try {
        Run(m, *record, [&] { Lib.free_result(res); });
    } catch (...) {
    }
}

void STDCALL WaitingFreeResult(MYSQL_RES* res)
{
    if (res == nullptr) return;
    SettlePending();
    // a stored result: nothing of the binding's
    if (Streams.empty()) return Lib.free_result(res);
    const auto it = Streams.find(res);
    if (it != Streams.end()) {
        const TRecord* record = RecordOf(it->second.Connection);
        if (record != nullptr && record->Busy) {
            // A call on its connection waits (it may be reading this very result): freed afterwards.
            PendingFrees.push_back(res);
            FollowState();
            return;
        }
    }
    FreeNow(res);
}

int STDCALL WaitingNextResult(MYSQL* m)
{
    TRecord* record = Enter(m, false);
    if (record == nullptr) return Lib.next_result(m);
    if (Refused(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.next_result(m); });
    return result;
}

int STDCALL WaitingSelectDb(MYSQL* m, const char* database)
{
    TRecord* record = Enter(m, true);
    if (record == nullptr) return Lib.select_db(m, database);
    if (Held(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.select_db(m, database); });
    return result;
}

int STDCALL WaitingPing(MYSQL* m)
{
    TRecord* record = Enter(m, true);
    if (record == nullptr) return Lib.ping(m);
    if (Held(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.ping(m); });
    return result;
}

void STDCALL WaitingClose(MYSQL* m)
{
    if (m == nullptr) {
        Lib.close(m);
        return;
    }
    SettlePending();
    TRecord* record = RecordOf(m);
    if (record == nullptr) {
        Lib.close(m);
        return;
    }
    if (record->Busy) {
        // The waiting call still uses the record: its socket goes now, so that the call ends, and the
        // record once no call waits.
        if (!record->ClosePending) PendingCloses.push_back(m);
        record->ClosePending = true;
        FollowState();
        DropSocket(m);
        return;
    }
    CloseNow(m);
}

unsigned int STDCALL WaitingErrno(MYSQL* m)
{
    if (UnusualEnds == 0) return Lib.error_number(m);
    if (const TRecord* record = m != nullptr ? RecordOf(m) : nullptr) {
        if (record->End == TCallEnd::Refused) return CR_COMMANDS_OUT_OF_SYNC;
        if (record->End == TCallEnd::Held) return ER_QUERY_INTERRUPTED;
    }
    return Lib.error_number(m);
}

const char* STDCALL WaitingError(MYSQL* m)
{
    const char* own = Lib.error(m);
    if (UnusualEnds == 0) return own;
    TRecord* record = m != nullptr ? RecordOf(m) : nullptr;
    if (record == nullptr) return own;
    switch (record->End) {
    case TCallEnd::Normal: return own;
    case TCallEnd::Refused: return ServerBusyText;
    case TCallEnd::Held: return StopHeldByDrop ? ServerDroppedText : ServerStoppedText;
    case TCallEnd::Stopped: {
        // A statement that ended well although the user stopped it is reported as it ended; the library's
        // own texts (a connect given up) add nothing to the stop.
        const unsigned int error = Lib.error_number(m);
        if (error == 0) return own;
        if (error >= CR_MIN_ERROR && error <= CR_MAX_ERROR) return ServerStoppedText;
        record->Text = std::string(ServerStoppedText) + ServerAnsweredText + (own != nullptr ? own : "");
        return record->Text.c_str();
    }
    case TCallEnd::Dropped: return Lib.error_number(m) == 0 ? own : ServerDroppedText;
    }
    return own;
}

template <class F>
bool Resolve(void* handle, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(dlsym(handle, name));
    return entry != nullptr;
}

} // namespace

bool ConnectsWait()
{
    return NonBlocking;
}

MYSQL* WaitingConnect(MYSQL* m, const char* host, const char* user, const char* password, const char* database,
                      unsigned int port, const char* socket, unsigned long flags, const TMySqlAccount& account)
{
    SettlePending();
    if (!NonBlocking || Lib.optionsv(m, MARIADB_OPT_IO_WAIT, &WaitForSocket) != 0)
        return Lib.real_connect(m, host, user, password, database, port, socket, flags);
    // Known from the start, so that a close while the connect waits is held until it has ended, and so that
    // a failed connect gives its texts until the record is closed.
    TRecord& record = Records[m];
    SetEnd(record, TCallEnd::Normal);
    record = TRecord{};
    record.Account = account;
    if (StopHolds) {
        SetEnd(record, TCallEnd::Held);
        return nullptr;
    }
    MYSQL* connected = nullptr;
    Run(m, record, [&] { connected = Lib.real_connect(m, host, user, password, database, port, socket, flags); },
        false);
    return connected;
}

void InstallWaitingEntries(void* handle, TMySqlEntryPoints& t)
{
    TClientLibrary lib;
    bool all = true;
    all &= Resolve(handle, "mysql_init", lib.init);
    all &= Resolve(handle, "mysql_real_connect", lib.real_connect);
    all &= Resolve(handle, "mysql_options", lib.options);
    all &= Resolve(handle, "mysql_optionsv", lib.optionsv);
    all &= Resolve(handle, "mysql_get_socket", lib.get_socket);
    all &= Resolve(handle, "mysql_thread_id", lib.thread_id);
    Resolve(handle, "mysql_get_timeout_value_ms", lib.timeout_value_ms);
    all &= Resolve(handle, "mysql_close", lib.close);
    all &= Resolve(handle, "mysql_errno", lib.error_number);
    all &= Resolve(handle, "mysql_error", lib.error);
    all &= Resolve(handle, "mysql_real_query", lib.real_query);
    all &= Resolve(handle, "mysql_store_result", lib.store_result);
    all &= Resolve(handle, "mysql_use_result", lib.use_result);
    all &= Resolve(handle, "mysql_fetch_row", lib.fetch_row);
    all &= Resolve(handle, "mysql_free_result", lib.free_result);
    all &= Resolve(handle, "mysql_next_result", lib.next_result);
    all &= Resolve(handle, "mysql_select_db", lib.select_db);
    all &= Resolve(handle, "mysql_ping", lib.ping);
    all &= Resolve(handle, "mysql_real_connect_start", lib.real_connect_start);
    all &= Resolve(handle, "mysql_real_connect_cont", lib.real_connect_cont);
    all &= Resolve(handle, "mysql_real_query_start", lib.real_query_start);
    all &= Resolve(handle, "mysql_real_query_cont", lib.real_query_cont);
    NonBlocking = all;
    if (!all) return;
    ClientLibrary = lib;
    t.mysql_real_query = &WaitingRealQuery;
    t.mysql_query = &WaitingQuery;
    t.mysql_store_result = &WaitingStoreResult;
    t.mysql_use_result = &WaitingUseResult;
    Table = &t;
    FollowState();
    t.mysql_free_result = &WaitingFreeResult;
    t.mysql_next_result = &WaitingNextResult;
    t.mysql_select_db = &WaitingSelectDb;
    t.mysql_ping = &WaitingPing;
    t.mysql_close = &WaitingClose;
    t.mysql_errno = &WaitingErrno;
    t.mysql_error = &WaitingError;
}

void ForgetWaitingState()
{
    Command.Reset();
    Table = nullptr;
    Records.clear();
    UnusualEnds = 0;
    SeenConnection = nullptr;
    SeenRecord = nullptr;
    Streams.clear();
    KeptFailures = 0;
    LastResult = nullptr;
    LastStream = nullptr;
    LastStreamRecord = nullptr;
    PendingFrees.clear();
    PendingCloses.clear();
    Unsettled = false;
    NonBlocking = false;
    StopAsked = false;
    StopHolds = false;
    StopHeldByDrop = false;
    ClientLibrary = TClientLibrary{};
}

void SetServerWaitHooks(TServerWaitPump Pump, TServerWaitDone Done, TServerCommandBegan Began)
{
    PumpHook = std::move(Pump);
    DoneHook = std::move(Done);
    BeganHook = std::move(Began);
}

bool ServerStopAsked()
{
    return StopAsked;
}

void EndServerCommand()
{
    if (Calling != nullptr) return; // only between calls, where the program is back in its event loop
    if (MYSQL* m = Command.stopped) {
        // The command's stopped statement is still running: its connection goes (the next statement
        // reconnects), so that nothing of it is left for the next command.
        TRecord* record = RecordOf(m);
        if (record != nullptr && !record->Busy && !StatementOver(m)) {
            Command.dropped = true;
            DropSocket(m);
        }
        if (Command.stopAt >= 0 && !Command.dropped)
            Command.stopper.Finish(Command.clock, Command.stopAt + StopAnswerSeconds());
    }
    Command.Reset();
    StopAsked = false;
    StopHolds = false;
    StopHeldByDrop = false;
    FollowState();
}

bool ServerWaitsAreNonBlocking()
{
    return NonBlocking;
}
