#include "data/driver/dir_mysql_transact.h"

#include "data/driver/dir_mysql_query.h"
#include "data/driver/monitor.h"
#include "data/driver/mysql_api.h"
#include "data/text/db_messages.h"

#include <errmsg.h>

#include <algorithm>

namespace {
constexpr const char* kOk = "OK.";

bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimBlanksAndControls(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first]))
        ++first;
    while (last > first && IsBlankOrControl(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}
} // namespace

TDirMySqlTransact::~TDirMySqlTransact()
{
    if (Active)
        Close();
}

std::string TDirMySqlTransact::GetErrorMsg()
{
    if (Connect != nullptr)
        ErrorText = ConvertEncoding(TrimBlanksAndControls(lastError_), Connect->Encoding, etNone);
    return CutErrorText(ErrorText);
}

void TDirMySqlTransact::Report(const std::string& sql, const std::string& result, bool isError)
{
    MonitorList().MonitorQuery(sql, result, isError);
}

void TDirMySqlTransact::CaptureError()
{
    if (handle_ == nullptr)
        return;
    lastErrno_ = MySqlApi.mysql_errno(handle_);
    lastError_ = lastErrno_ != 0 ? MySqlApi.mysql_error(handle_) : "";
}

bool TDirMySqlTransact::SendQuery(std::string_view sql)
{
    if (handle_ == nullptr)
        return false;
    const int rc = MySqlApi.mysql_real_query(handle_, sql.data(), static_cast<unsigned long>(sql.size()));
    CaptureError();
    return rc == 0;
}

void TDirMySqlTransact::Open()
{
    if (Active)
        Close();
    Status = TDirStatus::Fail;
    if (Connect == nullptr)
        return;
    const unsigned int port = PortNumber(Connect->Port);
    if (!MySqlLibraryLoaded())
        LoadMySqlLibrary();

    const std::string connectSql = "CONNECT " + Connect->Database;
    MYSQL* handle = MySqlApi.mysql_init(nullptr);
    auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const bool connected =
        handle != nullptr && MySqlApi.mysql_real_connect(handle, text(Connect->Host), Connect->Login.c_str(),
                                                         Connect->Password.c_str(), text(Connect->Database),
                                                         port, nullptr,
                                                         // matched rows, not changed ones: an UPDATE that
                                                         // reaches its row counts it even when no value
                                                         // changes, so 0 means the row is gone
                                                         CLIENT_CONNECT_WITH_DB | CLIENT_FOUND_ROWS) != nullptr;
    handle_ = handle;
    if (handle_ != nullptr)
        CaptureError();
    else {
        lastErrno_ = CR_OUT_OF_MEMORY;
        lastError_ = "Out of memory";
    }
    if (!connected) {
        // The reason is captured above; the record is released now, so nothing reads it later.
        if (handle_ != nullptr)
            MySqlApi.mysql_close(handle_);
        handle_ = nullptr;
        ErrorText = std::string(DbMessageText(dbmConnectError));
        Report(connectSql, ErrorText, true);
        return;
    }
    Report(connectSql, kOk, false);
    if (TransactSafe) {
        // Reported with its real outcome: a transaction that did not begin is not reported as begun.
        const bool begun = SendQuery("BEGIN");
        Report("BEGIN", GetErrorMsg(), !begun);
    }
    Active = true;
    Status = TDirStatus::Ok;
}

void TDirMySqlTransact::Close()
{
    if (!Active)
        return;
    // Results hold the connection's memory and, when streamed, the connection itself.
    const std::vector<TDirMySqlQuery*> queries = openQueries_;
    for (TDirMySqlQuery* query : queries)
        query->Close();
    openQueries_.clear();
    if (TransactSafe) {
        const bool rolledBack = SendQuery("ROLLBACK");
        Report("ROLLBACK", GetErrorMsg(), !rolledBack);
    }
    MySqlApi.mysql_close(handle_);
    handle_ = nullptr;
    Active = false;
    if (Connect != nullptr)
        Report("DISCONNECT " + Connect->Database, kOk, false);
}

void TDirMySqlTransact::EndTransaction(const char* verb)
{
    Status = TDirStatus::Fail;
    if (!Active)
        return;
    Status = TDirStatus::Ok;
    if (!TransactSafe)
        return;

    const bool ended = SendQuery(verb);
    const std::string endError = GetErrorMsg();
    Report(verb, endError, !ended);
    const unsigned int endErrno = lastErrno_;
    const std::string endRawError = lastError_;

    const bool begun = SendQuery("BEGIN");
    Report("BEGIN", GetErrorMsg(), !begun);
    if (!ended) {
        // The failed COMMIT or ROLLBACK is the reason to give, whatever BEGIN did afterwards.
        lastErrno_ = endErrno;
        lastError_ = endRawError;
        GetErrorMsg();
    }
    if (!ended || !begun)
        Status = TDirStatus::Fail;
}

void TDirMySqlTransact::Commit()
{
    EndTransaction("COMMIT");
}

void TDirMySqlTransact::Rollback()
{
    EndTransaction("ROLLBACK");
}

void TDirMySqlTransact::AttachQuery(TDirMySqlQuery* query)
{
    if (std::find(openQueries_.begin(), openQueries_.end(), query) == openQueries_.end())
        openQueries_.push_back(query);
}

void TDirMySqlTransact::DetachQuery(TDirMySqlQuery* query)
{
    openQueries_.erase(std::remove(openQueries_.begin(), openQueries_.end(), query), openQueries_.end());
}
