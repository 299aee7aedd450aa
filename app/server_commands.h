#pragma once
// The steps every direct server command and dump shares: its guard, the connect with the wait cursor, the
// error path, statements whose failure shows the server's text, and the close on every path.
#include "app/direct_connection.h"
#include "app/server_texts.h"

#include <string>
#include <vector>

class TMainfrm;

// A: needs a listed database ("NOT CONNECTED!") and both host and user; B: a listed database and host or
// user; C: host or user; D: host, user and a selected database, silently.
enum class TServerGuard { A, B, C, D };

class TServerCall {
public:
    explicit TServerCall(TMainfrm& Main);
    // Closes the record, processes pending messages and returns the cursor to normal.
    ~TServerCall();

    bool Guard(TServerGuard Kind);
    // The wait cursor, then the connect to CurrentHost with the project viewer's user, password and port;
    // a refusal (the server's answer: a stop, a lost connection, a server error) shows the server's text,
    // closes and returns the cursor to normal; a fault of the program (a command begun inside another) throws
    // ECommandFailure on to the exception report.
    bool Connect(const std::string& Database = {});
    void CursorBack();
    // The same connect for a command that cannot go on without it: a refusal throws ECommandFailure with the
    // server's text instead of showing it, so that the action's handler tells it once.
    void Open(const std::string& Database = {});
    // Sends a statement; a refusal shows the server's text and gives false, a stop or a lost connection
    // throws ECommandFailure (the command's further statements would fail with the same text).
    bool Run(const std::string& Sql);
    // Reads the rows of a statement the command cannot go on without: any failure throws ECommandFailure.
    std::vector<TRow> Rows(const std::string& Sql);
    // The box of a failure, as the action's handler shows an ECommandFailure.
    static void ShowError(const std::string& Text);
    static std::string SelectedDatabase();
    TDirectCommand& Command() { return cmd_; }

private:
    // The connect's failure text; empty when connected.
    std::string connect(const std::string& Database);

    TMainfrm& main_;
    TDirectCommand cmd_;
    bool waiting_ = false;
};
