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
    // a refusal shows the server's text, closes and returns the cursor to normal.
    bool Connect(const std::string& Database = {});
    void CursorBack();
    // Sends a statement; a failure shows the server's text.
    bool Run(const std::string& Sql);
    // Sends a statement and reads its rows; a failure (or no result set) shows the server's text once and
    // gives no rows.
    bool Rows(const std::string& Sql, std::vector<TRow>& Out);
    static void ShowError(const std::string& Text);
    static std::string SelectedDatabase();
    TDirectCommand& Command() { return cmd_; }

private:
    TMainfrm& main_;
    TDirectCommand cmd_;
    bool waiting_ = false;
};
