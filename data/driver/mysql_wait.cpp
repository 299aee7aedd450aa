// Waiting for the server in slices: the waiting forms of the table's entries, the wait itself, and the stop
// (KILL QUERY on a second connection, or the connection dropped when the server does not answer that).
//
// Everything runs on the one thread that makes the calls: a call runs the library's own entry, and whenever
// the library would block on the connection's socket it hands the wait to this file (its wait hook), which
// waits in slices and returns once the socket is ready. The stop's own connection runs on the library's
// non-blocking entries inside that wait. No other thread ever touches a connection.
#include "data/driver/mysql_wait.h"

#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"

#include <dlfcn.h>
#include <errmsg.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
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

namespace {

constexpr int kSliceMilliseconds = 20;
// A call that the server answers within this never hands control to the program.
constexpr double kFirstPumpSeconds = 0.05;
constexpr double kPumpEverySeconds = 0.02;

// The library's own entries behind the waiting forms, and the non-blocking entries that the stop runs on.
struct TLibrary {
    decltype(&::mysql_init) init = nullptr;
    decltype(&::mysql_real_connect) real_connect = nullptr;
    decltype(&::mysql_options) options = nullptr;
    decltype(&::mysql_optionsv) optionsv = nullptr;
    decltype(&::mysql_get_socket) get_socket = nullptr;
    decltype(&::mysql_thread_id) thread_id = nullptr;
    decltype(&::mysql_get_timeout_value_ms) timeout_value_ms = nullptr;
    decltype(&::mysql_close) close = nullptr;
    decltype(&::mysql_errno) error_number = nullptr;
    decltype(&::mysql_error) error = nullptr;
    decltype(&::mysql_real_query) real_query = nullptr;
    decltype(&::mysql_store_result) store_result = nullptr;
    decltype(&::mysql_use_result) use_result = nullptr;
    decltype(&::mysql_fetch_row) fetch_row = nullptr;
    decltype(&::mysql_free_result) free_result = nullptr;
    decltype(&::mysql_next_result) next_result = nullptr;
    decltype(&::mysql_select_db) select_db = nullptr;
    decltype(&::mysql_ping) ping = nullptr;

    decltype(&::mysql_real_connect_start) real_connect_start = nullptr;
    decltype(&::mysql_real_connect_cont) real_connect_cont = nullptr;
    decltype(&::mysql_real_query_start) real_query_start = nullptr;
    decltype(&::mysql_real_query_cont) real_query_cont = nullptr;
};

TLibrary Lib;
bool NonBlocking = false; // the library takes the wait hook and has the stop's non-blocking entries

// How the last call on a record that waited ended, for the error texts the record then gives: normally,
// stopped by the user, dropped after a stop the server did not answer, refused because another call waits
// on the record, or held back by a stop of the user's command.
enum class TCallEnd { Normal, Stopped, Dropped, Refused, Held };

struct TRecord {
    TMySqlAccount Account;
    bool Busy = false;         // a call on it waits now
    bool ClosePending = false; // closed while a call waited: closed for real once no call waits
    TCallEnd End = TCallEnd::Normal;
    std::string Text;          // the composed error text mysql_error hands out
};

// Element references stay valid while other records come and go (a pump may connect or close others).
std::unordered_map<MYSQL*, TRecord> Records;
// Streamed results and the record they read from.
std::unordered_map<MYSQL_RES*, MYSQL*> Streams;
// A streamed result and where it reads from.
struct TLastStream {
    MYSQL_RES* Result = nullptr;
    MYSQL* Connection = nullptr;
    TRecord* Record = nullptr;
};
// Freed or closed while a call waited on their record; done once no call waits.
std::vector<MYSQL_RES*> PendingFrees;
std::vector<MYSQL*> PendingCloses;
int Depth = 0;
// The user pressed Stop during the command that runs now.
bool StopAsked = false;
// The program's table of entries, whose row entry follows what a row needs. While no call waits, nothing
// waits to be settled and no stop was asked, a row is read by the library's own entry (a walk over a result
// costs what the library's own loop costs), and a wait that the library asks for then on a streamed result's
// connection is found from its socket (see WaitOutsideCalls). Otherwise the waiting entry reads it, which
// refuses a row of a busy connection and notes how a stopped statement ended.
TMySqlEntryPoints* Table = nullptr;

MYSQL_ROW STDCALL WaitingFetchRow(MYSQL_RES* res);
bool RowFailed();

void ChooseRowEntry()
{
    if (Table != nullptr)
        Table->mysql_fetch_row =
            Depth == 0 && PendingFrees.empty() && PendingCloses.empty() && !StopAsked && !RowFailed()
            ? Lib.fetch_row
            : &WaitingFetchRow;
}

void SetStopAsked(bool asked)
{
    StopAsked = asked;
    ChooseRowEntry();
}
// A stop ended a statement of that command: its further statements are held back (by a drop: its text).
bool StopHolds = false;
bool StopHeldByDrop = false;

TServerWaitPump& PumpHook()
{
    static TServerWaitPump hook;
    return hook;
}

TServerWaitDone& DoneHook()
{
    static TServerWaitDone hook;
    return hook;
}

std::function<void()>& StopHook()
{
    static std::function<void()> hook;
    return hook;
}

double StopSeconds = kStopAnswerSeconds;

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

short EventsOf(int status)
{
    short events = 0;
    if (status & MYSQL_WAIT_READ) events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT) events |= POLLPRI;
    return events;
}

// The flags to resume a call with. A socket that failed or hung up counts as ready for what the call waits
// for, so that the library meets the failure itself.
int ReadyOf(short revents, int status)
{
    int ready = 0;
    if (revents & (POLLIN | POLLHUP | POLLERR)) ready |= status & MYSQL_WAIT_READ;
    if (revents & (POLLOUT | POLLHUP | POLLERR)) ready |= status & MYSQL_WAIT_WRITE;
    if (revents & POLLPRI) ready |= status & MYSQL_WAIT_EXCEPT;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && ready == 0) ready = status & ~MYSQL_WAIT_TIMEOUT;
    return ready;
}

void DropSocket(MYSQL* m)
{
    const int fd = static_cast<int>(Lib.get_socket(m));
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

// The stop: a second connection of the same account that sends KILL QUERY for the waiting connection, run
// step by step inside the wait's own loop.
class TStopper {
public:
    TStopper() = default;
    TStopper(const TStopper&) = delete;
    TStopper& operator=(const TStopper&) = delete;
    ~TStopper() { Abandon(); }

    // False when the stop cannot be asked (no thread id, no record): the caller drops at once.
    bool Start(const TMySqlAccount& account, unsigned long threadId, double now)
    {
        if (threadId == 0) return fail();
        record_ = Lib.init(nullptr);
        if (record_ == nullptr || Lib.options(record_, MYSQL_OPT_NONBLOCK, nullptr) != 0) return fail();
        unsigned int timeout = static_cast<unsigned int>(std::ceil(StopSeconds));
        Lib.options(record_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        if (account.Tcp) {
            unsigned int protocol = MYSQL_PROTOCOL_TCP;
            Lib.options(record_, MYSQL_OPT_PROTOCOL, &protocol);
        }
        sql_ = "KILL QUERY " + std::to_string(threadId);
        phase_ = TPhase::Connecting;
        status_ = Lib.real_connect_start(&connected_, record_, account.HasHost ? account.Host.c_str() : nullptr,
                                         account.User.c_str(), account.Password.c_str(), nullptr, account.Port,
                                         account.HasSocket ? account.Socket.c_str() : nullptr, 0);
        advance(now);
        return phase_ != TPhase::Failed;
    }

    bool Running() const { return phase_ == TPhase::Connecting || phase_ == TPhase::Killing; }
    bool Failed() const { return phase_ == TPhase::Failed; }

    // A KILL QUERY that has gone out is waited for until the server has answered it (or Deadline): one that
    // arrives after the statement ended finds the connection idle and does nothing, but one still on its way
    // could meet the connection's next statement. A stop that is still connecting has sent nothing and is
    // simply abandoned.
    template <class Clock>
    void Finish(const Clock& Now, double Deadline)
    {
        while (phase_ == TPhase::Killing && status_ != 0) {
            const double now = Now.Seconds();
            if (now >= Deadline) break;
            pollfd watch = Watch();
            const int wait = static_cast<int>(std::ceil((Deadline - now) * 1000));
            if (poll(&watch, 1, std::min(wait, kSliceMilliseconds)) < 0 && errno != EINTR) break;
            Step(watch.revents, Now.Seconds());
        }
        Abandon();
    }

    pollfd Watch() const
    {
        const int fd = record_ != nullptr ? static_cast<int>(Lib.get_socket(record_)) : -1;
        return pollfd{fd, EventsOf(status_), 0};
    }

    void Step(short revents, double now)
    {
        if (!Running()) return;
        int ready = ReadyOf(revents, status_);
        if ((status_ & MYSQL_WAIT_TIMEOUT) && now >= timeoutAt_) ready |= MYSQL_WAIT_TIMEOUT;
        if (ready == 0) return;
        status_ = phase_ == TPhase::Connecting ? Lib.real_connect_cont(&connected_, record_, ready)
                                               : Lib.real_query_cont(&killed_, record_, ready);
        advance(now);
    }

    // Ends the stop's connection in whatever state it is: a call of it still suspended is made to fail
    // first (its socket shut), since a record is closed only between calls.
    void Abandon()
    {
        if (record_ == nullptr) return;
        for (int i = 0; Running() && status_ != 0 && i < 1000; ++i) {
            DropSocket(record_);
            const int all = MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT | MYSQL_WAIT_TIMEOUT;
            status_ = phase_ == TPhase::Connecting ? Lib.real_connect_cont(&connected_, record_, status_ & all)
                                                   : Lib.real_query_cont(&killed_, record_, status_ & all);
        }
        if (status_ == 0) Lib.close(record_);
        record_ = nullptr;
        if (Running()) phase_ = TPhase::Failed;
    }

private:
    enum class TPhase { Idle, Connecting, Killing, Done, Failed };

    bool fail()
    {
        if (record_ != nullptr) Lib.close(record_);
        record_ = nullptr;
        phase_ = TPhase::Failed;
        return false;
    }

    void advance(double now)
    {
        if (status_ != 0) {
            if (status_ & MYSQL_WAIT_TIMEOUT)
                timeoutAt_ = now + (Lib.timeout_value_ms ? Lib.timeout_value_ms(record_) / 1000.0 : StopSeconds);
            return;
        }
        if (phase_ == TPhase::Connecting) {
            if (connected_ == nullptr) {
                fail();
                return;
            }
            phase_ = TPhase::Killing;
            if (const std::function<void()> hook = StopHook()) hook();
            status_ = Lib.real_query_start(&killed_, record_, sql_.data(), static_cast<unsigned long>(sql_.size()));
            advance(now);
            return;
        }
        if (phase_ == TPhase::Killing) {
            phase_ = killed_ == 0 ? TPhase::Done : TPhase::Failed;
            Lib.close(record_);
            record_ = nullptr;
        }
    }

    MYSQL* record_ = nullptr;
    MYSQL* connected_ = nullptr;
    int killed_ = 1;
    int status_ = 0;
    double timeoutAt_ = 0;
    TPhase phase_ = TPhase::Idle;
    std::string sql_;
};

// One call's wait, from the program's first turn in it until the call has ended: a call may block many times
// (a result read as it comes), and its clock, pumps and stop go on across them.
struct TCallWait {
    explicit TCallWait(TClock::TTime start) : clock(start) {}

    TClock clock;
    TServerWait wait;
    bool pumped = false;
    double lastPump = 0;
    double stopAt = -1;
    bool dropped = false;
    TStopper stopper;
    std::exception_ptr failure; // thrown by the pump: thrown again once the call has ended
};

// The call that runs now on a registered record: one is made for nearly every call, so it holds no more than
// a call that never waits needs.
struct TCall {
    MYSQL* m = nullptr;
    TRecord* record = nullptr;
    bool killable = true;  // a statement, which Stop asks the server to end; a connect is given up at once instead
    bool pumping = false;  // the program runs code of its own: a wait the library asks for now is not this call's
    bool waited = false;   // the library has waited, first at waitStart
    TClock::TTime waitStart{};
    TCallWait* waits = nullptr; // its wait once the program's first turn came (held in Waits)
};

// The waits of the calls that wait now on this thread, the innermost last.
thread_local std::vector<std::unique_ptr<TCallWait>> Waits;

// What the calls of this thread keep at hand: the innermost call that runs now (a pump may run calls on
// other records), or nullptr; the stream read last, so that a walk over a streamed result looks nothing up
// row by row (forgotten when that stream or its record goes); the call of a streamed row's wait, and what such
// a wait leaves for the program's next call (see WaitOutsideCalls). A thread of its own (a test's second
// session) makes its calls beside the program's, never inside them, on records of its own.
struct TThreadCalls {
    TCall* Calling = nullptr;
    TLastStream LastStream;
    TCall RowCall;
    bool Registers = false;                // this thread connects the binding's records
    MYSQL* RowStopped = nullptr;           // a row's wait that the user stopped: its outcome is noted next
    bool RowFailed = false;                // a row's pump threw RowFailure: thrown again by the next call
};
// Trivial to destroy, so that a library that holds this file can be unloaded while its threads run; so is
// RowFailure until it holds a failure.
thread_local TThreadCalls Here;
thread_local std::exception_ptr RowFailure;

bool RowFailed()
{
    return Here.RowFailed;
}

// A wait the library asks for outside the binding's calls (an entry the binding leaves as it is, or code that
// a pump runs): it blocks as the library would.
int PlainWait(int fd, short events, int timeoutMs)
{
    pollfd watch{fd, events, 0};
    for (;;) {
        const int n = poll(&watch, 1, timeoutMs);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Waits until the call's socket is ready for what the library asks (1), waiting in slices and handing
// control to the program between them; 0 when the library's own time-out has passed first, -1 for a connect
// that the user stopped. The library meets a stop that could not be asked, or that the server did not
// answer, as a socket that was shut.
int WaitFor(TCall& call, int fd, int status, int timeoutMs)
{
    const TClock::TTime entered = std::chrono::steady_clock::now();
    if (!call.waited) {
        call.waited = true;
        call.waitStart = entered;
    }
    double timeoutAt = -1; // on the call's clock
    if (!call.waits) {
        // Until the program's first turn is due the wait is the library's own (nearly every wait of a result
        // read as it comes ends here, soon), and nothing of the program can run.
        const double elapsed = std::chrono::duration<double>(entered - call.waitStart).count();
        const int untilTurn = static_cast<int>(std::ceil((kFirstPumpSeconds - elapsed) * 1000));
        if (untilTurn > 0) {
            pollfd watch{fd, EventsOf(status), 0};
            const int slice = timeoutMs >= 0 ? std::min(timeoutMs, untilTurn) : untilTurn;
            const int n = poll(&watch, 1, slice);
            if (n > 0) return 1;
            if (n == 0 && slice == timeoutMs) return 0;
        }
        // From here on code of the program can run, and meet the record busy.
        call.waits = Waits.emplace_back(std::make_unique<TCallWait>(call.waitStart)).get();
        call.record->Busy = true;
        ++Depth;
        ChooseRowEntry();
        call.waits->wait.Depth = Depth;
    }
    TCallWait& w = *call.waits;
    if (timeoutMs >= 0)
        timeoutAt = std::chrono::duration<double>(entered - call.waitStart).count() + timeoutMs / 1000.0;
    for (;;) {
        pollfd watch[2] = {{fd, EventsOf(status), 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (w.stopper.Running()) {
            watch[1] = w.stopper.Watch();
            count = 2;
        }
        // a time-out is kept to the millisecond, not to the end of a slice
        int slice = kSliceMilliseconds;
        if (timeoutAt >= 0)
            slice = std::clamp(static_cast<int>(std::ceil((timeoutAt - w.clock.Seconds()) * 1000)), 0, slice);
        int ready = 0;
        if (poll(watch, count, slice) > 0) ready = ReadyOf(watch[0].revents, status);
        const double now = w.clock.Seconds();
        if (count == 2) w.stopper.Step(watch[1].revents, now);

        // The program's turn comes on time also while the socket is ready again and again (a long result
        // read as it comes).
        if (now >= kFirstPumpSeconds && now - w.lastPump >= kPumpEverySeconds) {
            w.wait.Seconds = now;
            w.wait.Stopping = w.stopAt >= 0;
            w.pumped = true;
            w.lastPump = now;
            bool stop = false;
            if (const TServerWaitPump pump = PumpHook()) {
                call.pumping = true;
                try {
                    stop = pump(w.wait);
                } catch (...) {
                    // never through the library's frames
                    if (!w.failure) w.failure = std::current_exception();
                }
                call.pumping = false;
            }
            if (stop && w.stopAt < 0) {
                w.stopAt = w.clock.Seconds();
                if (call.killable) w.stopper.Start(call.record->Account, Lib.thread_id(call.m), w.stopAt);
            }
        }
        if (w.stopAt >= 0 && !w.dropped &&
            (!call.killable || w.stopper.Failed() || w.clock.Seconds() - w.stopAt >= StopSeconds)) {
            // The server cannot be asked, or does not answer: the socket goes, and the call meets that at
            // its next read or write. A connect is given up at once (a socket still connecting cannot be shut).
            shutdown(fd, SHUT_RDWR);
            w.dropped = true;
            if (!call.killable) return -1;
        }
        if (ready != 0) return 1;
        if (timeoutAt >= 0 && now >= timeoutAt) return 0;
    }
}

int WaitOutsideCalls(int fd, int status, int timeoutMs);

// What the library calls whenever it would block on a registered record's socket.
int WaitForSocket(my_socket fd, my_bool isRead, int timeoutMs)
{
    const int status = isRead ? MYSQL_WAIT_READ : MYSQL_WAIT_WRITE;
    TCall* call = Here.Calling;
    if (call == nullptr) return WaitOutsideCalls(static_cast<int>(fd), status, timeoutMs);
    if (call->pumping) return PlainWait(static_cast<int>(fd), EventsOf(status), timeoutMs);
    return WaitFor(*call, static_cast<int>(fd), status, timeoutMs);
}

void EndWait(TCall& call);

// The streamed result whose rows the library reads on this socket, as a call of its own: nullptr for any
// other wait.
TCall* FindRowCall(int fd)
{
    for (const auto& [res, m] : Streams) {
        if (m->status != MYSQL_STATUS_USE_RESULT || static_cast<int>(Lib.get_socket(m)) != fd) continue;
        const auto it = Records.find(m);
        if (it == Records.end() || it->second.Busy || it->second.ClosePending) return nullptr;
        Here.RowCall = TCall{.m = m, .record = &it->second};
        return &Here.RowCall;
    }
    return nullptr;
}

// A wait that the library asks for while no call of the binding runs. A row of a streamed result read by the
// library's own entry (see ChooseRowEntry) makes each of its waits a call of its own, which can be stopped
// like any; any other wait blocks as the library would.
int WaitOutsideCalls(int fd, int status, int timeoutMs)
{
    TThreadCalls& here = Here;
    TCall* call = here.Registers ? FindRowCall(fd) : nullptr;
    if (call == nullptr) return PlainWait(fd, EventsOf(status), timeoutMs);
    here.Calling = call;
    const int ready = WaitFor(*call, fd, status, timeoutMs);
    here.Calling = nullptr;
    if (call->waits) EndWait(*call);
    return ready;
}

// After a call of a statement that the user stopped: a call that failed (the stop ended the statement) or a
// connection that was dropped ends the user's command, whose further statements are then held until the
// program is back in its event loop. A statement that the server ended normally before the stop reached it
// lets the command go on with what the server answered (the id an INSERT made, the COMMIT after it).
// A read of the stopped statement's results in a later command (its stop cleared) holds nothing.
void NoteStopOutcome(MYSQL* m, const TRecord& record)
{
    if (!StopAsked) return;
    if (record.End == TCallEnd::Dropped || (record.End == TCallEnd::Stopped && Lib.error_number(m) != 0)) {
        StopHolds = true;
        StopHeldByDrop = record.End == TCallEnd::Dropped;
    }
}

// The end of a call whose wait came to the program's turn: the stop's connection goes, how the call ended is
// noted, and the record is free again.
[[gnu::noinline]] void EndWait(TCall& call)
{
    // the innermost wait as a rule: the calls made in its pumps have ended
    const auto it = std::find_if(Waits.rbegin(), Waits.rend(), [&](const auto& w) { return w.get() == call.waits; });
    const std::unique_ptr<TCallWait> waits = std::move(*it);
    Waits.erase(std::next(it).base());
    call.waits = nullptr;
    TCallWait& w = *waits;
    if (w.stopAt >= 0 && !w.dropped)
        w.stopper.Finish(w.clock, w.stopAt + StopSeconds);
    else
        w.stopper.Abandon();
    TRecord& record = *call.record;
    record.Busy = false;
    // Otherwise End stays as it was: a call that reads the results of a stopped statement tells of the stop.
    if (w.dropped && call.killable)
        record.End = TCallEnd::Dropped;
    else if (w.stopAt >= 0)
        record.End = TCallEnd::Stopped;
    if (w.stopAt >= 0) SetStopAsked(true);
    const bool row = &call == &Here.RowCall;
    // A row's wait ends before the library has read what the server answered.
    if (!row)
        NoteStopOutcome(call.m, record);
    else if (w.stopAt >= 0)
        Here.RowStopped = call.m;
    --Depth;
    ChooseRowEntry();
    if (w.pumped) {
        w.wait.Seconds = w.clock.Seconds();
        w.wait.Stopping = w.stopAt >= 0;
        if (const TServerWaitDone done = DoneHook()) done(w.wait);
    }
    if (!w.failure) return;
    if (!row) std::rethrow_exception(w.failure);
    // never through the library's frames: the next call of the program throws it
    if (!Here.RowFailed) RowFailure = w.failure;
    Here.RowFailed = true;
    ChooseRowEntry();
}

// Runs one call of the library on a registered record; the library hands its waits to WaitFor. A call that
// never waits (a streamed row the library holds already) costs little more than the call itself.
template <class Call>
void Run(MYSQL* m, TRecord& record, Call&& call, bool killable = true)
{
    if (record.End == TCallEnd::Refused || record.End == TCallEnd::Held) record.End = TCallEnd::Normal;
    TCall current{.m = m, .record = &record, .killable = killable};
    TCall* const outer = std::exchange(Here.Calling, &current);
    call();
    Here.Calling = outer;
    if (current.waits)
        EndWait(current);
    else if (record.End != TCallEnd::Normal)
        NoteStopOutcome(m, record);
}

void CloseNow(MYSQL* m)
{
    for (auto it = Streams.begin(); it != Streams.end();)
        it = it->second == m ? Streams.erase(it) : std::next(it);
    Records.erase(m);
    if (Here.LastStream.Connection == m) Here.LastStream = {};
    Lib.close(m);
}

void FreeNow(MYSQL_RES* res);

void SettleNow();

void SettleRowWait(bool mayThrow);

// Frees and closes what was let go while a call waited, once no call waits; and notes what a row's wait left.
inline void SettlePending(bool mayThrow = true)
{
    if (Depth == 0 && !(PendingFrees.empty() && PendingCloses.empty())) SettleNow();
    if (Here.RowStopped != nullptr || Here.RowFailed) SettleRowWait(mayThrow);
}

// What a row's wait left for the program's next call: how the statement that the user stopped ended (the
// library has read the server's answer by now), and a failure of its pump, thrown by the next call that may
// throw.
void SettleRowWait(bool mayThrow)
{
    TThreadCalls& here = Here;
    if (MYSQL* m = std::exchange(here.RowStopped, nullptr)) {
        const auto it = Records.find(m);
        if (it != Records.end()) NoteStopOutcome(m, it->second);
    }
    if (mayThrow && here.RowFailed) {
        const std::exception_ptr failure = std::exchange(RowFailure, nullptr);
        here.RowFailed = false;
        ChooseRowEntry();
        std::rethrow_exception(failure);
    }
}

void SettleNow()
{
    std::vector<MYSQL_RES*> frees;
    frees.swap(PendingFrees);
    for (MYSQL_RES* res : frees) FreeNow(res);
    std::vector<MYSQL*> closes;
    closes.swap(PendingCloses);
    for (MYSQL* m : closes) CloseNow(m);
    ChooseRowEntry();
}

// The record's state for a call about to be made: nullptr for a record the binding did not connect (its
// calls block as ever). A new command forgets how the last call ended.
TRecord* Enter(MYSQL* m, bool newCommand)
{
    SettlePending();
    const auto it = Records.find(m);
    if (it == Records.end()) return nullptr;
    if (newCommand && !it->second.Busy) it->second.End = TCallEnd::Normal;
    return &it->second;
}

// A call made while another waits on the same connection: refused, the connection untouched.
bool Refused(TRecord& record)
{
    if (record.Busy) {
        record.End = TCallEnd::Refused;
        return true;
    }
    return false;
}

// A new statement after a stop ended the command: held back, the connection untouched. Only new statements
// are: a call that reads what the server has answered (a result, its rows, the statement's further results)
// always reads it, since the server may have ended the stopped statement normally, and an answer left
// unread would put the connection out of step with every later statement.
bool Held(TRecord& record)
{
    if (Refused(record)) return true;
    if (StopHolds) {
        record.End = TCallEnd::Held;
        return true;
    }
    return false;
}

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
    if (result != nullptr && record != nullptr) Streams[result] = m;
    return result;
}

[[gnu::noinline]] MYSQL_ROW FetchRow(MYSQL_RES* res)
{
    SettlePending();
    TLastStream& last = Here.LastStream;
    if (res != last.Result) {
        const auto it = Streams.find(res);
        if (it == Streams.end()) return Lib.fetch_row(res);
        const auto rec = Records.find(it->second);
        if (rec == Records.end()) return Lib.fetch_row(res);
        last = {res, it->second, &rec->second};
    }
    TRecord& record = *last.Record;
    if (Refused(record)) return nullptr;
    MYSQL_ROW row = nullptr;
    Run(last.Connection, record, [&] { row = Lib.fetch_row(res); });
    return row;
}

// A row read while the library's own entry is not the program's (see ChooseRowEntry). A stored result holds its
// rows: the walk over one never looks further.
MYSQL_ROW STDCALL WaitingFetchRow(MYSQL_RES* res)
{
    if (Streams.empty() && !RowFailed()) return Lib.fetch_row(res);
    return FetchRow(res);
}

void FreeNow(MYSQL_RES* res)
{
    const auto it = Streams.find(res);
    if (it == Streams.end()) {
        Lib.free_result(res);
        return;
    }
    MYSQL* m = it->second;
    Streams.erase(it);
    if (Here.LastStream.Result == res) Here.LastStream = {};
    const auto rec = Records.find(m);
    if (rec == Records.end() || rec->second.ClosePending) {
        Lib.free_result(res);
        return;
    }
    // Freeing a streamed result reads the rest of its rows.
    Run(m, rec->second, [&] { Lib.free_result(res); });
}

void STDCALL WaitingFreeResult(MYSQL_RES* res)
{
    if (res == nullptr) return;
    SettlePending(false);
    const auto it = Streams.find(res);
    if (it != Streams.end()) {
        const auto rec = Records.find(it->second);
        if (rec != Records.end() && rec->second.Busy) {
            // A call on its connection waits (it may be reading this very result): freed afterwards.
            PendingFrees.push_back(res);
            ChooseRowEntry();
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

void STDCALL WaitingClose(MYSQL* m);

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
    record = TRecord{};
    Here.Registers = true;
    record.Account = account;
    if (StopHolds) {
        record.End = TCallEnd::Held;
        return nullptr;
    }
    MYSQL* connected = nullptr;
    Run(m, record, [&] { connected = Lib.real_connect(m, host, user, password, database, port, socket, flags); },
        false);
    return connected;
}

namespace {

void STDCALL WaitingClose(MYSQL* m)
{
    if (m == nullptr) {
        Lib.close(m);
        return;
    }
    SettlePending(false);
    const auto it = Records.find(m);
    if (it == Records.end()) {
        Lib.close(m);
        return;
    }
    if (it->second.Busy) {
        // The waiting call still uses the record: its socket goes now, so that the call ends, and the
        // record once no call waits.
        if (!it->second.ClosePending) PendingCloses.push_back(m);
        ChooseRowEntry();
        it->second.ClosePending = true;
        DropSocket(m);
        return;
    }
    CloseNow(m);
}

unsigned int STDCALL WaitingErrno(MYSQL* m)
{
    if (m != nullptr) {
        const auto it = Records.find(m);
        if (it != Records.end() && it->second.End == TCallEnd::Refused) return CR_COMMANDS_OUT_OF_SYNC;
        if (it != Records.end() && it->second.End == TCallEnd::Held) return ER_QUERY_INTERRUPTED;
    }
    return Lib.error_number(m);
}

const char* STDCALL WaitingError(MYSQL* m)
{
    const char* own = Lib.error(m);
    if (m == nullptr) return own;
    const auto it = Records.find(m);
    if (it == Records.end()) return own;
    TRecord& record = it->second;
    switch (record.End) {
    case TCallEnd::Normal: return own;
    case TCallEnd::Refused: return ServerBusyText;
    case TCallEnd::Held: return StopHeldByDrop ? ServerDroppedText : ServerStoppedText;
    case TCallEnd::Stopped: {
        // A statement that ended well although the user stopped it is reported as it ended; the library's
        // own texts (a connect given up) add nothing to the stop.
        const unsigned int error = Lib.error_number(m);
        if (error == 0) return own;
        if (error >= CR_MIN_ERROR && error <= CR_MAX_ERROR) return ServerStoppedText;
        record.Text = std::string(ServerStoppedText) + ServerAnsweredText + (own != nullptr ? own : "");
        return record.Text.c_str();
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

void InstallWaitingEntries(void* handle, TMySqlEntryPoints& t)
{
    TLibrary lib;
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
    Lib = lib;
    t.mysql_real_query = &WaitingRealQuery;
    t.mysql_query = &WaitingQuery;
    t.mysql_store_result = &WaitingStoreResult;
    t.mysql_use_result = &WaitingUseResult;
    Table = &t;
    ChooseRowEntry();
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
    Table = nullptr;
    Here.RowStopped = nullptr;
    if (Here.RowFailed) RowFailure = nullptr;
    Here.RowFailed = false;
    Here.Registers = false;
    Records.clear();
    Streams.clear();
    Here.LastStream = {};
    PendingFrees.clear();
    PendingCloses.clear();
    NonBlocking = false;
    SetStopAsked(false);
    StopHolds = false;
    StopHeldByDrop = false;
    Lib = TLibrary{};
}

void SetServerWaitHooks(TServerWaitPump Pump, TServerWaitDone Done)
{
    PumpHook() = std::move(Pump);
    DoneHook() = std::move(Done);
}

void SetServerStopHook(std::function<void()> Hook)
{
    StopHook() = std::move(Hook);
}

bool ServerStopAsked()
{
    return StopAsked;
}

void ClearServerStop()
{
    Here.RowStopped = nullptr;
    SetStopAsked(false);
    StopHolds = false;
    StopHeldByDrop = false;
}

double StopAnswerSeconds()
{
    return StopSeconds;
}

void SetStopAnswerSeconds(double Seconds)
{
    StopSeconds = Seconds;
}

bool ServerWaitsAreNonBlocking()
{
    return NonBlocking;
}
