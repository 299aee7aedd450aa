// Waiting for the server: the binding's waiting entries in place of the client library's, the records they keep,
// and the wait of the user's command (its clock, the program's turns, its stop).
//
// Everything runs on the program's one thread: a call runs the library's own entry, and whenever the library
// would block on a registered connection's socket it hands the wait to WaitForSocket, which waits and gives
// the program its turns. Other threads never call the binding (they may call MySqlLibraryEntries).
//
// Where each rule lives:
// - The entries (InstallWaitingEntries, TWaitingState::follow): the table's statement, result, row, free,
//   next-result, select, ping, close and error entries are the waiting entries at the end of this file; each
//   runs the library's own (MySqlLibraryEntries) with its wait hook set on the records the binding connected
//   (WaitingConnect). The row entry is swapped at run time: while nothing needs the binding (no call waits in
//   a turn, nothing is left to settle, no failure is kept for a row) it is the library's own, so that a walk
//   over a result costs what the library's loop costs, and a wait the library asks for then is found from
//   its socket (WaitOutsideCalls).
// - The state the entries keep in step (TWaitingState): what a call's entry looks at first (anything left to
//   settle, the row entry) follows from the rest (the command and its stop, the frees and closes left for
//   later, the calls in a turn, the streams), which changes only through the state's methods; each keeps the
//   two in step. What nothing follows from (the program's hooks, the records, the call that runs and the
//   turns under way: TWaitingShared) the entries read and write as it is; a level (TWaitLevel) is the record
//   of its own waits, written by the wait.
// - Records and results (TRecordTable, TStreamTable): kept from connect to close; each table keeps its own
//   one-entry cache of the last one looked up. A call on a record while another call on it waits in a turn
//   is refused (Refused); a free or close asked for meanwhile is done once no call waits (WaitingFreeResult,
//   WaitingClose, Settle).
// - A call (Run, TCall): from the binding's entry until the library returns. Its waits (WaitFor) belong to a
//   level (LevelOf): the user's command, or, for a call made inside a turn, a level of its own that ends
//   with the call.
// - The command (TWaitingState::Command): from its first wait (the program hears of it through Began) until
//   the program calls EndServerCommand, back in the event loop that dispatched the user's action. A dialog
//   that the command's own code shows sets it aside (SuspendServerCommand): an action taken there is a command
//   of its own. The waits of a level add up: its first turn comes once they have lasted kFirstTurn in all,
//   however short each is (WaitFor, where the kernel counts them and a short wait costs no clock reads), and
//   from then on every wait gives the program its turn every kTurnEverySeconds (WaitWithTurns, TakeTurn).
// - The stop (AskStop, CompleteStop, DropStopped): one per level at a time, on the connection whose call
//   waited when the user asked: KILL QUERY on a connection of its own (mysql_stop.cpp), stepped in every wait
//   of the level, across its calls. A statement that has not ended StopAnswerSeconds after the stop, or whose
//   server cannot be asked or refuses the KILL, loses its connection, and the call says whether the server
//   had answered the stop, or what it answered to a refused one (ServerDropText). Once the statement has
//   ended, a KILL still on its way is waited for with turns, and the command's further statements are held
//   however it ended (NoteStopOutcome, Held); how it ended decides only whether what finishes its change may
//   still go (TServerChangeFinishing). The stop of a call on a level of its own holds nothing beyond that call.
// - The command's end (EndServerCommand): a stop whose statement has ended is completed (with turns); a
//   stopped statement still running loses its connection; a command that never came to a turn starts over
//   in place.
// - The error texts (WaitingErrno, WaitingError): how a record's last call ended (TCallEnd) decides them.
// - Failures of the program's turn belong to the call that waited: thrown by it once the library has returned;
//   for a row's wait inside the library's own entry, kept with the result and thrown by its next row; inside
//   a TServerTurnFailuresIgnored scope (a release, a close), dropped.
#include "data/driver/mysql_wait.h"

#include "data/driver/mysql_api.h"
#include "data/driver/mysql_stop.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "data/driver/socket_wait.h"
#include "platform/core/loop_rules.h"

#include <errmsg.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

const char* const ServerStoppedText = "Stopped at the user's request.";
const char* const ServerAnsweredText = " The server answered: ";
const char* const ServerBusyText = "The connection is busy with another statement.";

namespace {

constexpr int kSliceMilliseconds = 20;
// A command whose waits add up to less than this never hands control to the program.
constexpr long long kFirstTurnNanos = 50'000'000;
constexpr timespec kFirstTurn{0, kFirstTurnNanos};
constexpr double kTurnEverySeconds = 0.02;

const TMySqlEntryPoints& Lib = MySqlLibraryEntries;

std::string SecondsText(double seconds)
{
    char text[32];
    if (seconds == std::floor(seconds))
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

long long Nanos(const timespec& span)
{
    return static_cast<long long>(span.tv_sec) * 1'000'000'000 + span.tv_nsec;
}

timespec Span(long long nanos)
{
    return timespec{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
}

// Seconds on the monotonic clock since a start, read from the kernel's clock at every wait of a level that
// has come to its turns.
class TClock {
public:
    // A clock that started Ago nanoseconds before now.
    static TClock StartedAgo(long long ago)
    {
        TClock clock;
        clock.start_ = Now() - ago;
        return clock;
    }

    double Seconds() const { return static_cast<double>((stopped_ ? stopped_ : Now()) - start_) / 1e9; }

    // Stands still from now until Go: the time between is no time of the clock's.
    void Stop()
    {
        if (!stopped_) stopped_ = Now();
    }
    void Go()
    {
        if (!stopped_) return;
        start_ += Now() - stopped_;
        stopped_ = 0;
    }

private:
    static long long Now()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return Nanos(now);
    }

    long long start_ = 0;
    long long stopped_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Records and results

// How the last call on a record ended, for the error texts the record then gives: normally, stopped by the
// user, dropped after a stop, refused because another call waits on the record, or held back by a stop of
// the user's command.
enum class TCallEnd { Normal, Stopped, Dropped, Refused, Held };

struct TRecord {
    TMySqlAccount Account;
    bool Busy = false;         // a call on it came to the program's turn and has not ended
    bool ClosePending = false; // closed while a call waited: closed for real once no call waits
    TCallEnd End = TCallEnd::Normal;
    // Whether the server had closed the connection after the last call's failure, once somebody asked
    // (ConnectionLost): -1 not asked since the call began, 0 open, 1 closed. A failure is looked at once.
    signed char ClosedAfterFailure = -1;
    std::string Text;          // the error text mysql_error hands out for a drop or a hold
};

// The records the binding connected. Element references stay valid while others come and go (a turn may
// connect or close others); the last one looked up is kept at hand, since a statement's calls look up the same.
class TRecordTable {
public:
    TRecord* Find(MYSQL* m) { return m == seen_ ? seenRecord_ : lookUp(m); }
    TRecord& Add(MYSQL* m)
    {
        forget();
        return records_[m];
    }
    void Erase(MYSQL* m)
    {
        forget();
        records_.erase(m);
    }
    void Clear()
    {
        forget();
        records_.clear();
    }

private:
    [[gnu::noinline]] TRecord* lookUp(MYSQL* m)
    {
        const auto it = records_.find(m);
        if (it == records_.end()) return nullptr;
        seen_ = m;
        seenRecord_ = &it->second;
        return seenRecord_;
    }
    void forget()
    {
        seen_ = nullptr;
        seenRecord_ = nullptr;
    }

    std::unordered_map<MYSQL*, TRecord> records_;
    MYSQL* seen_ = nullptr;
    TRecord* seenRecord_ = nullptr;
};

// A streamed result of a registered record.
struct TStream {
    MYSQL* Connection = nullptr;
    std::exception_ptr Failure; // thrown in the turn of one of its rows' waits: thrown by its next row
};

// The streamed results of registered records; the one read last is kept at hand, so that a walk over a
// streamed result looks nothing up row by row. Counts the failures kept for rows.
class TStreamTable {
public:
    bool Empty() const { return streams_.empty(); }
    int KeptFailures() const { return keptFailures_; }
    TStream* Find(MYSQL_RES* res)
    {
        if (res == last_) return lastStream_;
        const auto it = streams_.find(res);
        if (it == streams_.end()) return nullptr;
        last_ = res;
        lastStream_ = &it->second;
        return lastStream_;
    }
    void Add(MYSQL_RES* res, MYSQL* m) { streams_[res] = TStream{m, nullptr}; }
    void Keep(TStream& stream, std::exception_ptr failure)
    {
        if (!stream.Failure) ++keptFailures_;
        stream.Failure = std::move(failure);
    }
    std::exception_ptr Take(TStream& stream)
    {
        if (stream.Failure) --keptFailures_;
        return std::exchange(stream.Failure, nullptr);
    }
    void Erase(MYSQL_RES* res)
    {
        const auto it = streams_.find(res);
        if (it == streams_.end()) return;
        if (it->second.Failure) --keptFailures_;
        if (last_ == res) last_ = nullptr, lastStream_ = nullptr;
        streams_.erase(it);
    }
    void EraseOf(MYSQL* m)
    {
        last_ = nullptr;
        lastStream_ = nullptr;
        std::erase_if(streams_, [&](const auto& s) {
            if (s.second.Connection != m) return false;
            if (s.second.Failure) --keptFailures_;
            return true;
        });
    }
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        for (auto& [res, stream] : streams_)
            if (visit(res, stream)) return;
    }
    void Clear()
    {
        streams_.clear();
        keptFailures_ = 0;
        last_ = nullptr;
        lastStream_ = nullptr;
    }

private:
    std::unordered_map<MYSQL_RES*, TStream> streams_;
    int keptFailures_ = 0;
    MYSQL_RES* last_ = nullptr;
    TStream* lastStream_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Levels, calls and the state they share

// One level of waiting: the user's command, or a call made inside a turn of another. Its clock, its turns and
// its stop go on across the level's calls.
struct TWaitLevel {
    bool began = false;    // has waited
    // What is left of the waits before the first turn: the kernel counts it down as the level waits (PollFor).
    timespec untilFirstTurn = kFirstTurn;
    bool turned = false;   // came to the program's turn: every wait from now on gives turns on time
    TClock clock;          // from the level's first wait, once it has turned
    double lastTurn = -1;
    TServerWait wait;
    // The stop: `stopped`'s statement is asked to end from stopAt on (its clock).
    double stopAt = -1;
    MYSQL* stopped = nullptr;
    bool killable = true;  // a statement; a connect is given up at once instead
    bool dropped = false;
    std::string dropText; // what the calls of a dropped statement say
    TStopper stopper;
    // What the user's stops did to the level: asked; ended a statement, so that further statements are held
    // (the command's only), with the text they fail with.
    bool stopAsked = false;
    bool holds = false;
    bool holdsAfterAnswer = false; // the stopped statement had ended as the server ran it: a change it made
                                   // may still be finished (TServerChangeFinishing)
    std::string holdText;

    void ForgetStop()
    {
        stopAt = -1;
        stopped = nullptr;
        killable = true;
        dropped = false;
    }
};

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

MYSQL_ROW STDCALL WaitingFetchRow(MYSQL_RES* res);

// What the entries share besides: the program's hooks, the records and where the calls stand. Nothing follows
// from these, so the entries read and write them as they are.
struct TWaitingShared {
    bool nonBlocking = false; // the library takes the wait hook and has the stop's non-blocking entries
    TServerWaitPump pump;
    TServerWaitDone done;
    TServerCommandBegan began;

    TRecordTable records;

    TCall* calling = nullptr; // the innermost call that runs now
    int turning = 0;          // turns that run now (a call made meanwhile waits on a level of its own)
    int ignoringTurnFailures = 0; // TServerTurnFailuresIgnored scopes open now
    int finishingChanges = 0;     // TServerChangeFinishing scopes open now

    // Everything forgotten but the program's hooks.
    void Forget()
    {
        nonBlocking = false;
        records.Clear();
        calling = nullptr;
        turning = 0;
        ignoringTurnFailures = 0;
        finishingChanges = 0;
    }
};

TWaitingShared Shared;

// The state the waiting entries keep in step. What a call's entry looks at first, whether anything is left to settle
// and which row entry the table holds, follows from the command's stop, the frees and closes left for later,
// the calls in a turn and the failures kept for rows; these change only through the methods below, and each
// of them brings the two in step (follow).
class TWaitingState {
public:
    // Something is left for the next call to settle (a free or close asked for during a turn, the command's
    // stop): while nothing is, a call's entry checks this one flag.
    bool Unsettled() const { return unsettled_; }

    // The table whose entries are the waiting ones.
    void Install(TMySqlEntryPoints& table)
    {
        table_ = &table;
        follow();
    }

    // Everything forgotten; a stop's connection still open is closed first, while the library is loaded.
    void Forget()
    {
        command_.reset();
        *this = TWaitingState();
    }

    // The user's command
    TWaitLevel& Command() const { return *command_; }
    bool IsCommand(const TWaitLevel& level) const { return &level == command_.get(); }
    void NewCommand()
    {
        command_ = std::make_unique<TWaitLevel>();
        follow();
    }
    // A dialog of the command's own code: the command waits until the dialog is over, and an action taken
    // there is a command of its own. Whoever runs the dialog's loop holds the command meanwhile; the time the
    // dialog held it is no waiting for the server, and its clock goes on from where it stood.
    std::unique_ptr<TWaitLevel> SetAsideCommand()
    {
        std::unique_ptr<TWaitLevel> outer = std::exchange(command_, std::make_unique<TWaitLevel>());
        outer->clock.Stop();
        ++setAside_;
        follow();
        return outer;
    }
    void TakeUpCommand(std::unique_ptr<TWaitLevel> outer)
    {
        outer->clock.Go();
        command_ = std::move(outer);
        --setAside_;
        follow();
    }
    // A command set aside whose dialog's holder let it go without taking it up.
    void DropSetAside() { --setAside_; }
    int SetAside() const { return setAside_; }

    // A level's stop: asked for M's statement, and over.
    void StopAsked(TWaitLevel& level, MYSQL* m, bool killable, double at)
    {
        level.stopAt = at;
        level.stopped = m;
        level.killable = killable;
        level.dropped = false;
        level.stopAsked = true;
        follow();
    }
    void StopOver(TWaitLevel& level)
    {
        level.ForgetStop();
        follow();
    }
    // The level's stopped statement loses its connection; its calls say Text.
    void StatementDropped(TWaitLevel& level, std::string text)
    {
        level.dropped = true;
        level.dropText = std::move(text);
    }

    // A call came to the program's turn (code of the program can run from now on, and meet its record busy),
    // and ended.
    void TurnBegins(TRecord& record)
    {
        record.Busy = true;
        ++depth_;
        follow();
    }
    void TurnEnds(TRecord& record)
    {
        record.Busy = false;
        --depth_;
        follow();
    }

    // The streamed results
    bool NoStreams() const { return streams_.Empty(); }
    TStream* FindStream(MYSQL_RES* res) { return streams_.Find(res); }
    void AddStream(MYSQL_RES* res, MYSQL* m) { streams_.Add(res, m); }
    template <class Visit>
    void ForEachStream(Visit&& visit)
    {
        streams_.ForEach(std::forward<Visit>(visit));
    }
    // A failure of a row's turn, thrown by the result's next row.
    void KeepRowFailure(TStream& stream, std::exception_ptr failure)
    {
        streams_.Keep(stream, std::move(failure));
        follow();
    }
    std::exception_ptr TakeRowFailure(TStream& stream)
    {
        std::exception_ptr failure = streams_.Take(stream);
        follow();
        return failure;
    }
    // Nothing reads the result's rows any more, nor a failure kept for them.
    void ForgetStream(MYSQL_RES* res)
    {
        streams_.Erase(res);
        follow();
    }
    // The connection closes: its results, its record and the command's stop of its statement go with it.
    void ForgetConnection(MYSQL* m)
    {
        streams_.EraseOf(m);
        if (command_->stopped == m) {
            command_->stopper.Abandon();
            command_->ForgetStop();
        }
        Shared.records.Erase(m);
        follow();
    }

    // Frees and closes asked for while a call waited on their record, done once no call waits.
    void FreeLater(MYSQL_RES* res)
    {
        pendingFrees_.push_back(res);
        follow();
    }
    void CloseLater(MYSQL* m, TRecord& record)
    {
        if (!record.ClosePending) pendingCloses_.push_back(m);
        record.ClosePending = true;
        follow();
    }
    bool SettlesNow() const { return depth_ == 0 && !(pendingFrees_.empty() && pendingCloses_.empty()); }
    std::vector<MYSQL_RES*> TakeFrees()
    {
        std::vector<MYSQL_RES*> frees = std::exchange(pendingFrees_, {});
        follow();
        return frees;
    }
    std::vector<MYSQL*> TakeCloses()
    {
        std::vector<MYSQL*> closes = std::exchange(pendingCloses_, {});
        follow();
        return closes;
    }

private:
    void follow()
    {
        unsettled_ = command_->stopped != nullptr || !pendingFrees_.empty() || !pendingCloses_.empty();
        if (table_ != nullptr)
            table_->mysql_fetch_row =
                depth_ == 0 && !unsettled_ && streams_.KeptFailures() == 0 ? Lib.mysql_fetch_row : &WaitingFetchRow;
    }

    TMySqlEntryPoints* table_ = nullptr;
    TStreamTable streams_;
    std::vector<MYSQL_RES*> pendingFrees_;
    std::vector<MYSQL*> pendingCloses_;
    // The user's command; how many are set aside while dialogs of theirs run (their loops hold them).
    std::unique_ptr<TWaitLevel> command_ = std::make_unique<TWaitLevel>();
    int setAside_ = 0;
    int depth_ = 0; // calls that came to a turn and have not ended (their records are busy)
    bool unsettled_ = false;
};

TWaitingState State;


// Rare: kept out of the entries' way.
[[gnu::cold]] void SetEnd(TRecord& record, TCallEnd end, std::string text = {})
{
    record.End = end;
    record.Text = std::move(text);
}

// ---------------------------------------------------------------------------------------------------------
// The wait
//
// A statement answered at once waits once or twice for a moment, and its command begins once: what only a
// longer wait, a wait inside a turn or a command's first wait needs is kept out of line, so that such a wait
// costs little more than the library's own.

// A wait the library asks for where the program gets no turn: it blocks as the library would.
[[gnu::noinline]] int PlainWait(int fd, short events, int timeoutMs)
{
    pollfd watch{fd, events, 0};
    for (;;) {
        const int n = poll(&watch, 1, timeoutMs);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// poll(2) of one socket for at most Left, which the kernel sets to the time that was left (its ppoll does; the
// C library's wrapper hides that): a short wait costs no clock reads.
int PollFor(pollfd& watch, timespec& left)
{
    return static_cast<int>(syscall(SYS_ppoll, &watch, 1, &left, nullptr, 8));
}

void AskStop(TCall& call, TWaitLevel& level)
{
    State.StopAsked(level, call.m, call.killable, level.clock.Seconds());
    if (call.killable) level.stopper.Start(call.record->Account, Lib.mysql_thread_id(call.m), level.stopAt);
}

// The program's turn in a call's wait. The pump never throws into the library: a failure is the call's.
void TakeTurn(TCall& call, TWaitLevel& level, double now)
{
    level.lastTurn = now;
    if (!Shared.pump) return;
    if (!call.turned) {
        call.turned = true;
        State.TurnBegins(*call.record);
    }
    level.wait.Seconds = now;
    level.wait.Stopping = level.stopAt >= 0;
    bool stop = false;
    call.pumping = true;
    ++Shared.turning;
    try {
        const TServerWaitPump pump = Shared.pump;
        stop = pump(level.wait);
    } catch (...) {
        if (!call.failure) call.failure = std::make_unique<std::exception_ptr>(std::current_exception());
    }
    --Shared.turning;
    call.pumping = false;
    if (stop && level.stopAt < 0) AskStop(call, level);
}

[[gnu::noinline]] TWaitLevel& OwnLevel(TCall& call)
{
    call.own = std::make_unique<TWaitLevel>();
    call.own->wait.Depth = Shared.turning + 1;
    return *(call.level = call.own.get());
}

TWaitLevel& LevelOf(TCall& call)
{
    if (call.level) return *call.level;
    if (Shared.turning == 0) return *(call.level = &State.Command());
    return OwnLevel(call);
}

// The level's first wait: the program hears that its command began, and ends it once back in its event loop.
[[gnu::noinline]] void Begin(TWaitLevel& level)
{
    level.began = true;
    if (State.IsCommand(level) && Shared.began) Shared.began();
}

// Why a stopped statement's connection goes, as its calls say it: the server refused the stop (in its
// words), answered it, did not answer it in time, or could not be asked at all.
std::string DropText(const TWaitLevel& level, double now)
{
    const TStopDrop drop = level.stopper.Refused()                     ? TStopDrop::Refused
                           : level.stopper.Answered()                  ? TStopDrop::Answered
                           : now - level.stopAt >= StopAnswerSeconds() ? TStopDrop::Unanswered
                                                                       : TStopDrop::Unasked;
    return ServerDropText(drop, level.stopper.Refusal());
}

// The stopped statement's connection goes: its socket is shut, and the call meets that at its next read or
// write. Why it goes is kept for the call's text: the server refused the stop (in its words; the drop then
// comes at once), answered it, did not answer it in time, or could not be asked at all (the drop then comes
// before its time).
void DropStopped(TWaitLevel& level, int fd, double now)
{
    shutdown(fd, SHUT_RDWR);
    State.StatementDropped(level, DropText(level, now));
}

// The level's waits have lasted kFirstTurn in all: from now on it gets the program's turns, on a clock that
// counts from its first wait.
void BeginTurns(TWaitLevel& level)
{
    level.turned = true;
    level.clock = TClock::StartedAgo(kFirstTurnNanos);
}

// A wait before the level's first turn with a time-out of the library's (a connect's): whichever comes first,
// that time-out or the first turn, ends it, and both count it. 1 when the socket is ready (or failed), 0 when
// the library's time-out has passed, -1 once the first turn is due (LeftNs is then what is left of the
// time-out).
int WaitBeforeTurn(TWaitLevel& level, int fd, short events, long long& leftNs)
{
    for (;;) {
        pollfd watch{fd, events, 0};
        const long long untilTurn = Nanos(level.untilFirstTurn);
        const bool libraryFirst = leftNs <= untilTurn;
        const long long asked = libraryFirst ? leftNs : untilTurn;
        timespec rest = Span(asked);
        const int n = PollFor(watch, rest);
        const long long spent = asked - Nanos(rest);
        level.untilFirstTurn = Span(untilTurn - spent);
        leftNs = std::max(0LL, leftNs - spent);
        if (n > 0) return 1;
        if (n == 0) return libraryFirst ? 0 : -1;
        if (errno != EINTR) return 1;
    }
}

// The waits of a level that has come to its turns: the program gets one every kTurnEverySeconds. Also a wait
// with a time-out of the library's, which counts against the level's first turn by hand.
int WaitWithTurns(TCall& call, TWaitLevel& level, int fd, int status, int timeoutMs)
{
    const short events = EventsOf(status);
    long long leftNs = timeoutMs >= 0 ? timeoutMs * 1'000'000LL : -1;
    if (!level.turned) {
        const int ready = WaitBeforeTurn(level, fd, events, leftNs);
        if (ready >= 0) return ready;
        BeginTurns(level);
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
        // poll reports what the library asked for, or a failure, which the library meets itself
        const bool ready = poll(watch, count, slice) > 0 && watch[0].revents != 0;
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
            // The server cannot be asked, or the statement did not end in time. A connect is given up at once
            // (a socket still connecting cannot be shut).
            DropStopped(level, fd, now);
            if (!level.killable) return -1;
        }
        if (ready) return 1;
        if (timeoutAt >= 0 && now >= timeoutAt) return 0;
    }
}

// Waits until the call's socket is ready for what the library asks (1); 0 when the library's own time-out
// has passed first, -1 for a connect that the user stopped. The library meets a stop that could not be
// asked, or that the server did not answer, as a socket that was shut.
// A wait before the level's first turn is the library's own, and nothing of the program runs: the kernel
// counts it against the first turn, and a short one reads no clock.
int WaitFor(TCall& call, int fd, int status, int timeoutMs)
{
    TWaitLevel& level = LevelOf(call);
    if (!level.began) Begin(level);
    if (level.turned || timeoutMs >= 0) return WaitWithTurns(call, level, fd, status, timeoutMs);
    pollfd watch{fd, EventsOf(status), 0};
    for (;;) {
        const int n = PollFor(watch, level.untilFirstTurn);
        if (n > 0) return 1; // ready, or failed: the library meets what went wrong
        if (n == 0) break;
        if (errno != EINTR) return 1;
    }
    BeginTurns(level);
    return WaitWithTurns(call, level, fd, status, -1);
}

// ---------------------------------------------------------------------------------------------------------
// The end of a call, and of a stop

// Whether the connection's statement has ended: its results are read (or it failed).
bool StatementOver(MYSQL* m)
{
    return m->status == MYSQL_STATUS_READY || Lib.mysql_errno(m) != 0;
}

void MarkStopped(TCall& call, const TWaitLevel& level)
{
    if (level.dropped && level.killable)
        SetEnd(*call.record, TCallEnd::Dropped, level.dropText);
    else
        SetEnd(*call.record, TCallEnd::Stopped);
}

// After a statement of the command that the user stopped has ended, the user's command ends: its further
// statements are held until it ends, however the statement ended - a failure (the stop ended it), a dropped
// connection, or normally, the server having ended it before the stop reached it (its answer was on its way).
// What that last one answered is read as it is (its rows, the id an INSERT made), and only the statements
// that finish the change it made (the COMMIT after it) still go.
void NoteStopOutcome(TWaitLevel& level, MYSQL* m, const TRecord& record)
{
    if (!State.IsCommand(level)) return;
    if (record.End == TCallEnd::Dropped) {
        level.holds = true;
        level.holdsAfterAnswer = false;
        level.holdText = record.Text;
    } else if (record.End == TCallEnd::Stopped) {
        const bool answered = Lib.mysql_errno(m) == 0;
        if (!level.holds) level.holdsAfterAnswer = answered;
        else if (!answered) level.holdsAfterAnswer = false;
        level.holds = true;
        level.holdText = ServerStoppedText;
    }
}

// The level's stopped statement has ended: a KILL still on its way is waited for, with the program's turns
// (so that it never meets the connection's next statement), how the statement ended is noted, and the level
// may be stopped again if its command goes on.
void CompleteStop(TCall& call, TWaitLevel& level)
{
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
    NoteStopOutcome(level, call.m, *call.record);
    State.StopOver(level);
}

// The end of a call that came to the program's turn, or that ran while something is left to settle (the
// command's stop among it); nothing else of a call needs it. The program hears of it: a command goes on and
// may wait again (after a stop that is over, it may be stopped again); a level of its own ends with its call.
void EndCall(TCall& call)
{
    TWaitLevel* level = call.level;
    bool stopOver = false;
    if (call.own) {
        if (level->stopped == call.m) {
            MarkStopped(call, *level);
            if (level->dropped) level->stopper.Abandon(); else CompleteStop(call, *level);
            stopOver = true;
        }
    } else if (State.Command().stopped == call.m) {
        level = &State.Command();
        MarkStopped(call, *level);
        // A row's wait ends before the library has read what the server answered: the stop completes at
        // the program's next call.
        if (!call.rows && Shared.turning == 0 && StatementOver(call.m)) {
            CompleteStop(call, *level);
            stopOver = true;
        }
    }
    if (call.turned) {
        State.TurnEnds(*call.record);
    } else if (!stopOver || call.own) {
        return; // the program saw nothing of this call
    }
    TServerWait ended = level->wait;
    if (call.own) ended.Seconds = level->clock.Seconds();
    ended.Stopping = stopOver;
    if (const TServerWaitDone hook = Shared.done) hook(ended);
}

// A failure of the program's turn, thrown by the call that waited, or dropped inside a scope that ignores
// them.
void ThrowTurnFailure(const std::exception_ptr& failure)
{
    if (Shared.ignoringTurnFailures == 0) std::rethrow_exception(failure);
}

// Runs one call of the library on a registered record; the library hands its waits to WaitForSocket. A call
// that never waits (a streamed row the library holds already) costs little more than the call itself.
template <class Call>
void Run(MYSQL* m, TRecord& record, Call&& run, bool killable = true)
{
    if (record.End == TCallEnd::Refused || record.End == TCallEnd::Held) SetEnd(record, TCallEnd::Normal);
    record.ClosedAfterFailure = -1;
    TCall call(m, &record, killable);
    TCall* const outer = std::exchange(Shared.calling, &call);
    run();
    Shared.calling = outer;
    if (call.turned || State.Unsettled()) EndCall(call);
    if (call.failure) ThrowTurnFailure(*call.failure);
}

// ---------------------------------------------------------------------------------------------------------
// Waits outside the binding's calls

// A wait that the library asks for while no call of the binding runs. A row of a streamed result read by the
// library's own entry (see TWaitingState::follow) makes each of its waits a call of its own on the command's
// level, which can be stopped like any; any other wait blocks as the library would.
[[gnu::noinline]] int WaitOutsideCalls(int fd, int status, int timeoutMs)
{
    int ready = -2;
    State.ForEachStream([&](MYSQL_RES* res, TStream& stream) {
        MYSQL* m = stream.Connection;
        if (m->status != MYSQL_STATUS_USE_RESULT || static_cast<int>(Lib.mysql_get_socket(m)) != fd) return false;
        TRecord* record = Shared.records.Find(m);
        if (record == nullptr || record->Busy || record->ClosePending) return true;
        TCall call(m, record, true, res);
        Shared.calling = &call;
        ready = WaitFor(call, fd, status, timeoutMs);
        Shared.calling = nullptr;
        if (call.turned || State.Unsettled()) EndCall(call);
        if (call.failure) {
            // never through the library's frames: the result's next row throws it
            State.KeepRowFailure(stream, *call.failure);
        }
        return true;
    });
    return ready != -2 ? ready : PlainWait(fd, EventsOf(status), timeoutMs);
}

// What the library calls whenever it would block on a registered record's socket. What it runs is inlined into
// it: it stands in every wait.
[[gnu::flatten]] int WaitForSocket(my_socket fd, my_bool isRead, int timeoutMs)
{
    const int status = isRead ? MYSQL_WAIT_READ : MYSQL_WAIT_WRITE;
    TCall* call = Shared.calling;
    // Without the program's side nothing can run meanwhile, and nobody can ask to stop.
    if (!Shared.pump || (call != nullptr && call->pumping))
        return PlainWait(static_cast<int>(fd), EventsOf(status), timeoutMs);
    if (call == nullptr) return WaitOutsideCalls(static_cast<int>(fd), status, timeoutMs);
    return WaitFor(*call, static_cast<int>(fd), status, timeoutMs);
}

// ---------------------------------------------------------------------------------------------------------
// Settling what a turn let go, and the command's stop

void FreeNow(MYSQL_RES* res);

void CloseNow(MYSQL* m)
{
    State.ForgetConnection(m);
    Lib.mysql_close(m);
}

// Frees and closes what was let go while a call waited, once no call waits; never throws, and settles all.
void Settle()
{
    for (MYSQL_RES* res : State.TakeFrees()) FreeNow(res);
    for (MYSQL* m : State.TakeCloses()) CloseNow(m);
}

// The command's stopped statement ended inside the library's own entry (a streamed row): completed at the
// program's next call, or at the command's end.
void SettleStop()
{
    MYSQL* m = State.Command().stopped;
    TRecord* record = Shared.records.Find(m);
    if (record == nullptr || record->Busy || !StatementOver(m)) return;
    TCall call(m, record);
    TCall* const outer = std::exchange(Shared.calling, &call);
    CompleteStop(call, State.Command());
    Shared.calling = outer;
    if (call.turned) State.TurnEnds(*record);
    TServerWait done = State.Command().wait;
    done.Stopping = true;
    if (const TServerWaitDone hook = Shared.done) hook(done);
}

[[gnu::noinline]] void SettleNow()
{
    if (State.SettlesNow()) Settle();
    if (State.Command().stopped != nullptr && Shared.calling == nullptr) SettleStop();
}

// Kept small: it stands at the start of every call.
inline void SettlePending()
{
    if (State.Unsettled()) SettleNow();
}

// The record's state for a call about to be made: nullptr for a record the binding did not connect (its
// calls block as ever). A new statement forgets how the last call ended.
inline TRecord* Enter(MYSQL* m, bool newStatement)
{
    SettlePending();
    TRecord* record = Shared.records.Find(m);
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

// A new statement of a command whose stop ended a statement: held back, the connection untouched. Only new
// statements are: a call that reads what the server has answered (a result, its rows, the statement's
// further results) always reads it, since the server may have ended the stopped statement normally, and an
// answer left unread would put the connection out of step with every later statement. A call made inside a
// turn is not the command's.
inline bool Held(TRecord& record)
{
    if (Refused(record)) return true;
    const TWaitLevel& command = State.Command();
    if (!command.holds || Shared.turning != 0) return false;
    if (command.holdsAfterAnswer && Shared.finishingChanges != 0) return false;
    SetEnd(record, TCallEnd::Held, command.holdText);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The waiting entries of the table

int STDCALL WaitingRealQuery(MYSQL* m, const char* sql, unsigned long length)
{
    TRecord* record = Enter(m, true);
    if (record == nullptr) return Lib.mysql_real_query(m, sql, length);
    if (Held(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.mysql_real_query(m, sql, length); });
    return result;
}

int STDCALL WaitingQuery(MYSQL* m, const char* sql)
{
    return WaitingRealQuery(m, sql, static_cast<unsigned long>(std::strlen(sql)));
}

MYSQL_RES* STDCALL WaitingStoreResult(MYSQL* m)
{
    TRecord* record = Enter(m, false);
    if (record == nullptr) return Lib.mysql_store_result(m);
    if (Refused(*record)) return nullptr;
    MYSQL_RES* result = nullptr;
    Run(m, *record, [&] { result = Lib.mysql_store_result(m); });
    return result;
}

MYSQL_RES* STDCALL WaitingUseResult(MYSQL* m)
{
    TRecord* record = Enter(m, false);
    if (record != nullptr && Refused(*record)) return nullptr;
    MYSQL_RES* result = Lib.mysql_use_result(m);
    if (result != nullptr && record != nullptr) State.AddStream(result, m);
    return result;
}

// A row read while the library's own entry is not the program's (see TWaitingState::follow). A stored result
// holds its rows: the walk over one never looks further.
MYSQL_ROW STDCALL WaitingFetchRow(MYSQL_RES* res)
{
    if (State.NoStreams()) return Lib.mysql_fetch_row(res);
    SettlePending();
    TStream* stream = State.FindStream(res);
    TRecord* record = stream != nullptr ? Shared.records.Find(stream->Connection) : nullptr;
    if (record == nullptr) return Lib.mysql_fetch_row(res);
    if (stream->Failure) {
        const std::exception_ptr failure = State.TakeRowFailure(*stream);
        ThrowTurnFailure(failure); // inside a scope that ignores them, the row is read as ever
    }
    if (Refused(*record)) return nullptr;
    MYSQL_ROW row = nullptr;
    Run(stream->Connection, *record, [&] { row = Lib.mysql_fetch_row(res); });
    return row;
}

void FreeNow(MYSQL_RES* res)
{
    TStream* stream = State.FindStream(res);
    if (stream == nullptr) {
        Lib.mysql_free_result(res);
        return;
    }
    MYSQL* m = stream->Connection;
    State.ForgetStream(res);
    TRecord* record = Shared.records.Find(m);
    if (record == nullptr || record->ClosePending) {
        Lib.mysql_free_result(res);
        return;
    }
    // Freeing a streamed result reads the rest of its rows. A free never throws (it runs where a result
    // goes, in destructors too).
    TServerTurnFailuresIgnored ignored;
    Run(m, *record, [&] { Lib.mysql_free_result(res); });
}

[[gnu::noinline]] void FreeResultOfStreams(MYSQL_RES* res)
{
    if (res == nullptr) return;
    SettlePending();
    if (State.NoStreams()) return Lib.mysql_free_result(res);
    if (const TStream* stream = State.FindStream(res)) {
        const TRecord* record = Shared.records.Find(stream->Connection);
        if (record != nullptr && record->Busy) {
            // A call on its connection waits (it may be reading this very result): freed afterwards.
            State.FreeLater(res);
            return;
        }
    }
    FreeNow(res);
}

void STDCALL WaitingFreeResult(MYSQL_RES* res)
{
    if (State.Unsettled() || !State.NoStreams()) return FreeResultOfStreams(res);
    // a stored result: nothing of the binding's
    if (res != nullptr) Lib.mysql_free_result(res);
}

int STDCALL WaitingNextResult(MYSQL* m)
{
    TRecord* record = Enter(m, false);
    if (record == nullptr) return Lib.mysql_next_result(m);
    if (Refused(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.mysql_next_result(m); });
    return result;
}

int STDCALL WaitingSelectDb(MYSQL* m, const char* database)
{
    TRecord* record = Enter(m, true);
    if (record == nullptr) return Lib.mysql_select_db(m, database);
    if (Held(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.mysql_select_db(m, database); });
    return result;
}

int STDCALL WaitingPing(MYSQL* m)
{
    TRecord* record = Enter(m, true);
    if (record == nullptr) return Lib.mysql_ping(m);
    if (Held(*record)) return 1;
    int result = 1;
    Run(m, *record, [&] { result = Lib.mysql_ping(m); });
    return result;
}

void STDCALL WaitingClose(MYSQL* m)
{
    if (m == nullptr) {
        Lib.mysql_close(m);
        return;
    }
    SettlePending();
    TRecord* record = Shared.records.Find(m);
    if (record == nullptr) {
        Lib.mysql_close(m);
        return;
    }
    if (record->Busy) {
        // The waiting call still uses the record: its socket goes now, so that the call ends, and the
        // record once no call waits.
        State.CloseLater(m, *record);
        DropSocket(m);
        return;
    }
    CloseNow(m);
}

unsigned int STDCALL WaitingErrno(MYSQL* m)
{
    if (const TRecord* record = m != nullptr ? Shared.records.Find(m) : nullptr) {
        if (record->End == TCallEnd::Refused) return CR_COMMANDS_OUT_OF_SYNC;
        if (record->End == TCallEnd::Held) return ER_QUERY_INTERRUPTED;
    }
    return Lib.mysql_errno(m);
}

const char* STDCALL WaitingError(MYSQL* m)
{
    const char* own = Lib.mysql_error(m);
    TRecord* record = m != nullptr ? Shared.records.Find(m) : nullptr;
    if (record == nullptr) return own;
    switch (record->End) {
    case TCallEnd::Normal: return own;
    case TCallEnd::Refused: return ServerBusyText;
    case TCallEnd::Held: return record->Text.c_str();
    case TCallEnd::Stopped: {
        // A statement that ended well although the user stopped it is reported as it ended; the library's
        // own texts (a connect given up) add nothing to the stop.
        const unsigned int error = Lib.mysql_errno(m);
        if (error == 0) return own;
        if (ClientLibraryError(error)) return ServerStoppedText;
        record->Text = std::string(ServerStoppedText) + ServerAnsweredText + (own != nullptr ? own : "");
        return record->Text.c_str();
    }
    case TCallEnd::Dropped: return Lib.mysql_errno(m) == 0 ? own : record->Text.c_str();
    }
    return own;
}

} // namespace

std::string ServerDropText(TStopDrop drop, const std::string& answer)
{
    const std::string seconds = SecondsText(StopAnswerSeconds());
    std::string text;
    switch (drop) {
    case TStopDrop::Answered:
        text = "The server answered the stop, but the statement had not ended " + seconds +
               " later: the connection was dropped.";
        break;
    case TStopDrop::Unanswered:
        text = "The server did not answer the stop, and the statement had not ended " + seconds +
               " later: the connection was dropped.";
        break;
    case TStopDrop::Unasked: text = "The stop could not be sent to the server: the connection was dropped."; break;
    case TStopDrop::Refused:
        // No more of the statement than the server said; its words before the last sentence, which a note of
        // a lost transaction cuts off first.
        text = std::string("The server refused the stop: the connection was dropped.") + ServerAnsweredText + answer;
        if (text.back() != '.') text += '.';
        break;
    }
    return text + " Whether a change was made, the server can tell.";
}

bool ConnectsWait()
{
    return Shared.nonBlocking;
}

MYSQL* WaitingConnect(MYSQL* m, const char* host, const char* user, const char* password, const char* database,
                      unsigned int port, const char* socket, unsigned long flags, const TMySqlAccount& account)
{
    SettlePending();
    if (!Shared.nonBlocking || Lib.mysql_optionsv(m, MARIADB_OPT_IO_WAIT, &WaitForSocket) != 0)
        return Lib.mysql_real_connect(m, host, user, password, database, port, socket, flags);
    // Known from the start, so that a close while the connect waits is held until it has ended, and so that
    // a failed connect gives its texts until the record is closed.
    TRecord& record = Shared.records.Add(m);
    record = TRecord{};
    record.Account = account;
    if (Held(record)) return nullptr;
    MYSQL* connected = nullptr;
    Run(m, record,
        [&] { connected = Lib.mysql_real_connect(m, host, user, password, database, port, socket, flags); },
        false);
    return connected;
}

namespace {
// What a command may leave once control is back in the program's main event loop. Without the program's
// hooks nothing ends a command but its owner's EndServerCommand, so only the program's commands count.
std::string CommandLeft()
{
    std::string left;
    const auto add = [&left](const std::string& what) { left += (left.empty() ? "" : ", ") + what; };
    if (Shared.calling != nullptr || Shared.turning != 0) add("a server call still runs");
    if (State.SetAside() > 0) add(std::to_string(State.SetAside()) + " server command(s) set aside");
    if (Shared.began) {
        const TWaitLevel& command = State.Command();
        if (command.began && command.turned) add("the server command is open");
        if (command.holds) add("a stop holds the command's statements");
        if (command.stopped != nullptr) add("a stop is under way");
    }
    return left.empty() ? left : "data layer: " + left;
}
} // namespace

void InstallWaitingEntries(TMySqlEntryPoints& t)
{
    const TMySqlEntryPoints& l = Lib;
    Shared.nonBlocking = l.mysql_init && l.mysql_real_connect && l.mysql_options && l.mysql_optionsv &&
                        l.mysql_get_socket && l.mysql_thread_id && l.mysql_close && l.mysql_errno &&
                        l.mysql_error && l.mysql_real_query && l.mysql_store_result && l.mysql_use_result &&
                        l.mysql_fetch_row && l.mysql_free_result && l.mysql_next_result && l.mysql_select_db &&
                        l.mysql_ping && l.mysql_real_connect_start && l.mysql_real_connect_cont &&
                        l.mysql_real_query_start && l.mysql_real_query_cont;
    if (!Shared.nonBlocking) return;
    AddLoopRule(&State, CommandLeft);
    t.mysql_real_query = &WaitingRealQuery;
    t.mysql_query = &WaitingQuery;
    t.mysql_store_result = &WaitingStoreResult;
    t.mysql_use_result = &WaitingUseResult;
    t.mysql_free_result = &WaitingFreeResult;
    t.mysql_next_result = &WaitingNextResult;
    t.mysql_select_db = &WaitingSelectDb;
    t.mysql_ping = &WaitingPing;
    t.mysql_close = &WaitingClose;
    t.mysql_errno = &WaitingErrno;
    t.mysql_error = &WaitingError;
    State.Install(t);
}

void ForgetWaitingState()
{
    // The hooks are the program's: they stay.
    State.Forget();
    Shared.Forget();
}

void SetServerWaitHooks(TServerWaitPump Pump, TServerWaitDone Done, TServerCommandBegan Began)
{
    Shared.pump = std::move(Pump);
    Shared.done = std::move(Done);
    Shared.began = std::move(Began);
}

bool ServerStopAsked()
{
    return State.Command().stopAsked;
}

int KeptClosedAfterFailure(const MYSQL* m)
{
    const TRecord* record = m != nullptr ? Shared.records.Find(const_cast<MYSQL*>(m)) : nullptr;
    return record != nullptr ? record->ClosedAfterFailure : -1;
}

void KeepClosedAfterFailure(const MYSQL* m, bool Closed)
{
    if (TRecord* record = m != nullptr ? Shared.records.Find(const_cast<MYSQL*>(m)) : nullptr)
        record->ClosedAfterFailure = Closed ? 1 : 0;
}

bool TheStopsText(const std::string& Text)
{
    const TWaitLevel& command = State.Command();
    if (!command.stopAsked || Text.empty()) return false;
    if (Text.find(ServerStoppedText) != std::string::npos) return true;
    return (!command.holdText.empty() && Text.find(command.holdText) != std::string::npos) ||
           (!command.dropText.empty() && Text.find(command.dropText) != std::string::npos);
}

void EndServerCommand()
{
    if (Shared.calling != nullptr) return; // only between calls, where the program is back in its event loop
    TWaitLevel& command = State.Command();
    if (!command.turned) {
        // A command that never came to the program's turn has only counted its waits (it was never stopped,
        // held nothing, ran no stop): it starts over as it is.
        command.began = false;
        command.untilFirstTurn = kFirstTurn;
        return;
    }
    if (MYSQL* m = command.stopped) {
        TRecord* record = Shared.records.Find(m);
        if (record != nullptr && !record->Busy) {
            if (StatementOver(m)) {
                // its KILL may still be on its way: answered before the connection's next statement
                SettleStop();
            } else {
                // The stopped statement is still running: its connection goes (the next statement
                // reconnects), so that nothing of it is left for the next command.
                State.StatementDropped(command, DropText(command, command.clock.Seconds()));
                DropSocket(m);
            }
        }
    }
    State.NewCommand();
}

struct TSetAsideServerCommand {
    std::unique_ptr<TWaitLevel> level;

    // Dropped without being taken up: it no longer counts as set aside.
    ~TSetAsideServerCommand()
    {
        if (level) State.DropSetAside();
    }
};

std::shared_ptr<TSetAsideServerCommand> SuspendServerCommand()
{
    // A dialog shown inside a turn: the calls made there wait on levels of their own anyway.
    if (Shared.calling != nullptr || Shared.turning != 0) return nullptr;
    auto aside = std::make_shared<TSetAsideServerCommand>();
    aside->level = State.SetAsideCommand();
    return aside;
}

void ResumeServerCommand(std::shared_ptr<TSetAsideServerCommand> Command)
{
    if (!Command || !Command->level) return;
    EndServerCommand();
    State.TakeUpCommand(std::move(Command->level));
}


TServerChangeFinishing::TServerChangeFinishing()
{
    ++Shared.finishingChanges;
}

TServerChangeFinishing::~TServerChangeFinishing()
{
    --Shared.finishingChanges;
}

TServerTurnFailuresIgnored::TServerTurnFailuresIgnored()
{
    ++Shared.ignoringTurnFailures;
}

TServerTurnFailuresIgnored::~TServerTurnFailuresIgnored()
{
    --Shared.ignoringTurnFailures;
}

bool ServerWaitsAreNonBlocking()
{
    return Shared.nonBlocking;
}
