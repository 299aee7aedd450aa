#pragma once
// The stop: a second connection of the same account that sends KILL QUERY for the connection whose statement
// the user stopped. It runs step by step inside the waits of the stopped command (its socket is watched beside
// the waiting call's), so it goes on across the command's calls until the server has answered it.
#include "data/driver/mysql_wait.h"

#include <mysql.h>
#include <poll.h>

#include <string>

class TStopper {
public:
    TStopper() = default;
    TStopper(const TStopper&) = delete;
    TStopper& operator=(const TStopper&) = delete;
    ~TStopper() { Abandon(); }

    // Starts connecting at Now (seconds on the caller's clock). False when the stop cannot be asked (no
    // thread id, no record): the caller drops the connection instead.
    bool Start(const TMySqlAccount& Account, unsigned long ThreadId, double Now);

    // Connecting or sending the KILL: watch Watch() and hand what it saw to Step.
    bool Running() const { return phase_ == TPhase::Connecting || phase_ == TPhase::Killing; }
    // The KILL went out and its answer has not come yet: a statement sent now on the stopped connection could
    // meet it.
    bool KillOnItsWay() const { return phase_ == TPhase::Killing && status_ != 0; }
    bool Failed() const { return phase_ == TPhase::Failed; }

    pollfd Watch() const;
    void Step(short Revents, double Now);

    // The server has answered the KILL (it has told the statement to end, or said why it could not).
    bool Answered() const { return answered_; }
    // The server answered the KILL with an error (a connection it no longer knows, a missing privilege): the
    // statement was not told to end. Its text is the server's.
    bool Refused() const { return !refusal_.empty(); }
    const std::string& Refusal() const { return refusal_; }

    // Ends the stop's connection in whatever state it is: a call of it still suspended is made to fail
    // first (its socket shut), since a record is closed only between calls.
    void Abandon();

private:
    enum class TPhase { Idle, Connecting, Killing, Done, Failed };

    bool fail();
    void advance(double Now);

    MYSQL* record_ = nullptr;
    MYSQL* connected_ = nullptr;
    int killed_ = 1;
    int status_ = 0;
    double timeoutAt_ = 0;
    TPhase phase_ = TPhase::Idle;
    bool answered_ = false;
    std::string refusal_;
    std::string sql_;
};

// Shuts a connection's socket, so that the library meets a dropped connection at its next read or write.
void DropSocket(MYSQL* Connection);

// Runs the test hook of server_wait.h just before a KILL QUERY is sent.
void RunStopHook();
