#pragma once
// The MySQL transaction driver: owns one client-library connection to the server that its connection
// driver names. Every client-library call made on the connection (by this driver or by a cursor on it) is
// followed at once by CaptureError, so the error number and text never come from a record that is closed.
#include "data/driver/dir_connect.h"

#include <mysql.h>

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
    // Sends one statement (any bytes) and captures the outcome; true on success.
    bool SendQuery(std::string_view sql);
    // Takes the error number and text of the last call on the connection.
    void CaptureError();
    unsigned int LastErrno() const { return lastErrno_; }

    // Cursors register their open results so that Close can release them while the connection exists.
    void AttachQuery(TDirMySqlQuery* query);
    void DetachQuery(TDirMySqlQuery* query);

private:
    void EndTransaction(const char* verb);
    void Report(const std::string& sql, const std::string& result, bool isError);

    MYSQL* handle_ = nullptr;
    unsigned int lastErrno_ = 0;
    std::string lastError_;
    std::vector<TDirMySqlQuery*> openQueries_;
};
