#pragma once
// The MySQL transaction driver: owns one client-library connection to the server that its connection
// driver names. Every client-library call made on the connection (by this driver or by a cursor on it) is
// followed at once by CaptureError, so the error number and text never come from a record that is closed.
//
// A connection can die under it (the server restarts, an administrator kills it, an idle timeout). One that
// died while idle is found on its socket before the next statement goes out (no call to the server): that
// statement reconnects first and is sent on the fresh connection. A call that meets the loss itself fails
// with its own error and marks the connection lost; the statement is never sent again, and the next one
// reconnects first. A transaction open at the loss is gone with the server's rollback: the first statement
// to meet the loss says so in its error (one found before sending is then not sent at all), and the one
// after it reconnects.
#include "data/driver/dir_connect.h"

#include <mysql.h>

#include <functional>
#include <string_view>
#include <vector>

class TDirMySqlQuery;

class TDirMySqlTransact : public TDirTransact {
public:
    explicit TDirMySqlTransact(TDirConnect* connect = nullptr) : TDirTransact(connect) {}
    ~TDirMySqlTransact() override;

    std::string ErrorText;     // the reason kept for GetErrorMsg
    bool TransactSafe = false; // when set, a transaction is always open: BEGIN at open and after each end

    // With a connection driver: the captured error text of the last call, trimmed, in the system's
    // encoding, at most 255 bytes (empty after a successful call). Without one: ErrorText as it was.
    std::string GetErrorMsg() override;
    // Connects with the connection driver's parameters (client flag CLIENT_CONNECT_WITH_DB); reports
    // "CONNECT <database>" (and "BEGIN" under TransactSafe, with its real outcome). A failed connect closes
    // the record again and leaves Status Fail; a Port that is not a number raises EConvertError.
    void Open() override;
    // Closes the connection (ROLLBACK first under TransactSafe) after closing every cursor result still open
    // on it; reports "DISCONNECT <database>".
    void Close() override;
    // Under TransactSafe sends COMMIT then BEGIN; either failing makes the commit a failure (and the failed
    // statement's text is the one GetErrorMsg gives). Without TransactSafe sends nothing and succeeds while
    // the connection is open.
    void Commit() override;
    void Rollback() override;

    // The open connection record, nullptr while not Active.
    MYSQL* Handle() const { return handle_; }
    // Sends one statement (any bytes) and captures the outcome; true on success. On a lost connection, also
    // one the socket shows closed by the server, it reconnects first (see above); when that cannot be done
    // the statement is not sent and the reason is the error.
    bool SendQuery(std::string_view sql);
    // Takes the error number and text of the last call on the connection; an error that means the
    // connection is gone marks it lost.
    void CaptureError();
    unsigned int LastErrno() const { return lastErrno_; }

    // The connection was found dead; the next SendQuery reconnects.
    bool Lost() const { return lost_; }
    // A transaction is open, or the session runs without autocommit: losing the connection loses work.
    bool InTransaction() const { return inTransaction_; }
    // Told once per loss when the connection is found dead, and after a fresh connection replaced it.
    std::function<void()> OnLost;
    std::function<void()> OnReconnected;

    // Cursors register their open results so that Close can release them while the connection exists.
    void AttachQuery(TDirMySqlQuery* query);
    void DetachQuery(TDirMySqlQuery* query);

private:
    // Sends without reconnecting: the driver's own BEGIN, COMMIT and ROLLBACK belong to the connection
    // they are sent on.
    bool Send(std::string_view sql);
    // A fresh record connected with the connection driver's parameters; nullptr (the reason captured) when
    // the server refuses or cannot be reached.
    MYSQL* NewRecord(unsigned int port);
    // BEGIN under TransactSafe: a transaction that holds no work yet.
    void BeginWhenTransactSafe();
    // Replaces a lost connection by a fresh one; false (the reason as the error) when it cannot.
    bool Reconnect();
    // Marks the connection lost and tells OnLost.
    void MarkLost();
    void NoteTransactionState(std::string_view sql);
    void EndTransaction(const char* verb);
    void Report(const std::string& sql, const std::string& result, bool isError);

    MYSQL* handle_ = nullptr;
    unsigned int lastErrno_ = 0;
    std::string lastError_;
    bool lost_ = false;
    bool inTransaction_ = false;
    std::vector<TDirMySqlQuery*> openQueries_;
};
