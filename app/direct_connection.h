#pragma once
// DirectConnection: the one client-library connection record of the direct server commands, and the steps
// every such command shares (initialise, connect, check, show the error, close).
#include "platform/core/exceptions.h"

#include <mysql.h>

#include <string>
#include <vector>

// The record of the command running now; nullptr between two commands.
extern MYSQL* DirectConnection;

// The error text of a record as the commands show it: at most 200 characters, trimmed of blanks and
// control characters at both ends.
std::string DirectErrorText(MYSQL* Record);

// The failure that ends the user's command where it happens: a stop, a lost connection, the refusal of a
// read the command cannot go on without, or a fault of the program met on the way (a statement that gave no
// result where rows are needed, a client error such as commands out of sync, a command begun inside another).
// No statement after it is sent and nothing read before it is written, shown or offered. The application's one
// handler shows the user's stop, a lost connection and the server's refusal once, in a plain box with its text;
// a fault of the program goes to the exception report like any other, also while a stop holds the command.
class ECommandFailure : public EDatabaseError {
public:
    // Error: the client library's error number of the failure, 0 when it has none. What the failure is, is
    // decided here (TheServersAnswer of server_wait.h), while the command it ended is still the one running.
    ECommandFailure(const std::string& Text, unsigned int Error);
    // The user's stop, a connection lost or never made, or the server's own refusal (a server error number).
    bool TheServersAnswer() const { return serversAnswer_; }

private:
    bool serversAnswer_;
};

// The one question every box asks: whether E is for a plain box rather than the exception report - a
// command's failure that is the server's answer (above), or a dataset's failure with the text the user's stop
// left (after a stop every statement of the command fails with the stop's text). Every other exception is a
// fault of the program.
bool TheServersAnswer(const std::exception& E);
// The same for a failure of a dataset or a statement on Connection's server connection, whose last error
// number tells a refusal of the server's or a lost connection from a fault of the program.
class TZTransact;
bool TheServersAnswer(const std::exception& E, const TZTransact* Connection);
// Whether the last failure on Connection's server connection (its log-in or a statement) says that the
// connection is lost or was never made (ConnectionLost of server_answer.h), rather than a refusal.
bool LostConnectionOn(const TZTransact* Connection);
// The same for a failure of Dataset's open, read or statement, asked of the connection its statement ran on.
class TZDataset;
bool TheServersAnswer(const std::exception& E, const TZDataset& Dataset);

// Ends the running command with the user's stop when the user stopped it (ECommandFailure with the stop's
// text, for the one box), also after a stop that reached the server once its statement had ended, whose
// answer the command has read: a command asks it before it shows, writes or offers what it read, so that
// nothing of a stopped command stands as if it were whole.
void EndIfStopped();

// Parameters of one direct connect.
struct TDirectParams {
    std::string Host;
    std::string User;
    std::string Password;
    std::string Database;  // empty: none
    unsigned Port = 0;
};

// One direct command from its initialisation to its close. Only one runs at a time: a command begun while
// another is open (for instance from a handler that ran while the first one processed pending messages) is
// refused. The record is closed by the destructor on every path.
class TDirectCommand {
public:
    TDirectCommand();
    ~TDirectCommand();
    TDirectCommand(const TDirectCommand&) = delete;
    TDirectCommand& operator=(const TDirectCommand&) = delete;

    // False when another direct command is running; then nothing else may be done with this one.
    bool Acquired() const { return acquired_; }
    static bool Busy();

    // mysql_init and mysql_real_connect; false (with the error text) when the record's error number is not 0.
    bool Connect(const TDirectParams& Params);
    // Sends a statement; false when the server reports an error (the error text is kept).
    bool Query(const std::string& Sql);
    // Sends a statement and stores its rows (column 0 of each row, NULL as ""); the rows read before an
    // error stay. False when the statement failed or gave no result.
    bool QueryColumn(const std::string& Sql, std::vector<std::string>& Rows);
    // The same with every column of each row (NULL as ""). A statement that gives no result set leaves
    // Rows empty and keeps the server's error text.
    bool QueryRows(const std::string& Sql, std::vector<std::vector<std::string>>& Rows);
    // The column names of the last result QueryRows read, in column order; empty after a failure.
    const std::vector<std::string>& ColumnNames() const { return names_; }
    bool SelectDb(const std::string& Database);
    // The trimmed error text of the last failing step, and its error number (0: none, such as a statement
    // that gave no result).
    const std::string& ErrorText() const { return error_; }
    unsigned int ErrorNumber() const { return errno_; }

    // The one road of a command's statements. The reads a command cannot go on without: any failure throws
    // ECommandFailure with its text (a statement that gives no result set too).
    std::vector<std::vector<std::string>> Rows(const std::string& Sql);
    std::vector<std::string> Column(const std::string& Sql);
    // A statement whose refusal the command tells with its own text and goes on from: false on a refusal
    // (ErrorText, and no rows), while a failure the command cannot go on from (CannotGoOn) throws
    // ECommandFailure. AttemptRows replaces what Rows held.
    bool Attempt(const std::string& Sql);
    bool AttemptRows(const std::string& Sql, std::vector<std::vector<std::string>>& Rows);
    // Whether the last failure ends the command: the user stopped it (every further statement would fail at
    // once with the stop's text), or the connection is lost (the client library's own errors).
    bool CannotGoOn() const;
    // Whether the last failure says the connection is lost or was never made (ConnectionLost of
    // server_answer.h, asked of the command's server).
    bool ConnectionLost() const;
    // Throws the last failure as ECommandFailure.
    [[noreturn]] void Fail() const;
    void Close();

private:
    // Keeps the record's error text and number as the last failure.
    void failed();
    // A step asked while no connection is open: a fault of the program, with its own text. Returns false.
    bool notConnected();

    bool acquired_ = false;
    std::string error_;
    unsigned int errno_ = 0;
    std::vector<std::string> names_;

public:
    // The single commands of the client library that are no statement of the command's own text. Each waits
    // as a statement does (the wait is counted and Stop offered) and ends as Query does: true when the library
    // gave 0, otherwise false with the error kept (ErrorText, ErrorNumber); a stop or a lost connection is
    // then CannotGoOn.
    bool Ping();
    bool Shutdown();
    bool DropDb(const std::string& Database);

private:
    // Runs one such call (Step gives the library's result) on the record.
    template <class TStep> bool single(TStep Step);
};

// The message shown when a direct command is refused because another is running.
extern const char* const DirectCommandBusyText;
