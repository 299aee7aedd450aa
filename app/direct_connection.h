#pragma once
// DirectConnection: the one client-library connection record of the direct server commands, and the steps
// every such command shares (initialise, connect, check, show the error, close).
#include <mysql.h>

#include <string>
#include <vector>

// The record of the command running now; nullptr between two commands.
extern MYSQL* DirectConnection;

// The error text of a record as the commands show it: at most 200 characters, trimmed of blanks and
// control characters at both ends.
std::string DirectErrorText(MYSQL* Record);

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
    bool SelectDb(const std::string& Database);
    // The trimmed error text of the last failing step.
    const std::string& ErrorText() const { return error_; }
    void Close();

private:
    bool acquired_ = false;
    std::string error_;
};

// The message shown when a direct command is refused because another is running.
extern const char* const DirectCommandBusyText;
