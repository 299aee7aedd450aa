// The stop's own connection (see mysql_stop.h), run on the client library's non-blocking entries.
#include "data/driver/mysql_stop.h"

#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "data/driver/socket_wait.h"

#include <errmsg.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace {

constexpr int kSliceMilliseconds = 20;

// The library's own entries, not MySqlApi: the stop is stepped inside another call's wait, and the
// waiting entries would treat its calls as calls of the program.
const TMySqlEntryPoints& Lib = MySqlLibraryEntries;

std::function<void()> StopHook;
double StopSeconds = kStopAnswerSeconds;

} // namespace

// Shuts the socket without closing the descriptor, which stays the library's until mysql_close, so
// its number cannot be reused while a call still holds it.
void DropSocket(MYSQL* m)
{
    const int fd = static_cast<int>(Lib.mysql_get_socket(m));
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void RunStopHook()
{
    // Runs a copy, so a hook that replaces or clears itself through SetServerStopHook does not
    // destroy the function being executed.
    if (const std::function<void()> hook = StopHook) hook();
}

bool TStopper::Start(const TMySqlAccount& account, unsigned long threadId, double now)
{
    // Must come before the phase is reset: Abandon tells from it whether a call is suspended, and
    // which one to continue.
    Abandon();
    phase_ = TPhase::Idle;
    answered_ = false;
    refusal_.clear();
    if (threadId == 0) return fail();
    record_ = Lib.mysql_init(nullptr);
    if (record_ == nullptr || Lib.mysql_options(record_, MYSQL_OPT_NONBLOCK, nullptr) != 0) return fail();
    // A server that does not answer the log-in loses the stopped connection first, as one that does not
    // answer the KILL.
    unsigned int timeout = static_cast<unsigned int>(std::ceil(StopSeconds)) + 1;
    // The option takes whole seconds: an answer time of 2.5 s gives 3 + 1 = 4 s.
    Lib.mysql_options(record_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (account.Tcp) {
        unsigned int protocol = MYSQL_PROTOCOL_TCP;
        Lib.mysql_options(record_, MYSQL_OPT_PROTOCOL, &protocol);
    }
    // Kept in a member because the query call may be suspended and read the text again after this
    // method has returned.
    sql_ = "KILL QUERY " + std::to_string(threadId);
    phase_ = TPhase::Connecting;
    status_ = Lib.mysql_real_connect_start(&connected_, record_, account.HasHost ? account.Host.c_str() : nullptr,
                                     account.User.c_str(), account.Password.c_str(), nullptr, account.Port,
                                     account.HasSocket ? account.Socket.c_str() : nullptr, 0);
    advance(now);
    return phase_ != TPhase::Failed;
}

pollfd TStopper::Watch() const
{
    // Without a record the descriptor is -1, which poll skips, reporting no events.
    const int fd = record_ != nullptr ? static_cast<int>(Lib.mysql_get_socket(record_)) : -1;
    return pollfd{fd, EventsOf(status_), 0};
}

void TStopper::Step(short revents, double now)
{
    if (!Running()) return;
    int ready = ReadyOf(revents, status_);
    // poll never reports the library's own time-out, so it is added here once the caller's clock
    // has reached timeoutAt_.
    if ((status_ & MYSQL_WAIT_TIMEOUT) && now >= timeoutAt_) ready |= MYSQL_WAIT_TIMEOUT;
    if (ready == 0) return;
    status_ = phase_ == TPhase::Connecting ? Lib.mysql_real_connect_cont(&connected_, record_, ready)
                                           : Lib.mysql_real_query_cont(&killed_, record_, ready);
    advance(now);
}

void TStopper::Abandon()
{
    if (record_ == nullptr) return;
    // Continues the suspended call directly, not through advance, so a connect that still finishes
    // here does not go on to send the KILL.
    for (int i = 0; Running() && status_ != 0 && i < 1000; ++i) {
        DropSocket(record_);
        const int all = MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT | MYSQL_WAIT_TIMEOUT;
        status_ = phase_ == TPhase::Connecting ? Lib.mysql_real_connect_cont(&connected_, record_, status_ & all)
                                               : Lib.mysql_real_query_cont(&killed_, record_, status_ & all);
    }
    if (status_ == 0) Lib.mysql_close(record_);
    record_ = nullptr;
    if (Running()) phase_ = TPhase::Failed;
}

bool TStopper::fail()
{
    if (record_ != nullptr) Lib.mysql_close(record_);
    record_ = nullptr;
    phase_ = TPhase::Failed;
    return false;
}

void TStopper::advance(double now)
{
    if (status_ != 0) {
        // The library's wait is in milliseconds: 1500 asked for at 4.0 puts timeoutAt_ at 5.5.
        if (status_ & MYSQL_WAIT_TIMEOUT)
            timeoutAt_ = now + (Lib.mysql_get_timeout_value_ms ? Lib.mysql_get_timeout_value_ms(record_) / 1000.0
                                                               : StopSeconds);
        return;
    }
    if (phase_ == TPhase::Connecting) {
        if (connected_ == nullptr) {
            fail();
            return;
        }
        phase_ = TPhase::Killing;
        RunStopHook();
        status_ = Lib.mysql_real_query_start(&killed_, record_, sql_.data(),
                                                 static_cast<unsigned long>(sql_.size()));
        // The query may finish without waiting, leaving no event for Step to react to, so its
        // result is handled at once; the phase is now Killing, so this goes one level deep.
        advance(now);
        return;
    }
    if (phase_ == TPhase::Killing) {
        // A KILL that failed on the client's side (its connection lost) was not answered; one the server
        // failed was refused, in the server's own words, which the call's text gives.
        const unsigned int error = killed_ == 0 ? 0 : Lib.mysql_errno(record_);
        // Error 0 and server errors such as 1094 (unknown thread) count as answers; 2013
        // (connection lost) lies in the client range and does not.
        answered_ = error < CR_MIN_ERROR || error > CR_MAX_ERROR;
        if (error != 0 && answered_) {
            const char* text = Lib.mysql_error(record_);
            // Never left empty, since Refused() recognises a refusal by its text; copied before
            // the close below frees the record that holds it.
            refusal_ = text != nullptr && *text != '\0' ? text : "error " + std::to_string(error);
        }
        phase_ = killed_ == 0 ? TPhase::Done : TPhase::Failed;
        Lib.mysql_close(record_);
        record_ = nullptr;
    }
}

void SetServerStopHook(std::function<void()> Hook)
{
    StopHook = std::move(Hook);
}

double StopAnswerSeconds()
{
    return StopSeconds;
}

void SetStopAnswerSeconds(double Seconds)
{
    // Applies to deadlines checked from now on; a stop already connecting keeps the log-in
    // time-out it started with.
    StopSeconds = Seconds;
}
