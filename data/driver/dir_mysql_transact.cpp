#include "data/driver/dir_mysql_transact.h"

#include "data/driver/dir_mysql_query.h"
#include "data/driver/monitor.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "data/text/db_messages.h"

#include <errmsg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

constexpr const char* kTransactionLostText =
    "The connection to the server was lost inside a transaction: the server has rolled back its work. "
    "This statement was not sent; the next one reconnects.";
// Said in place of the library's text when a statement inside a transaction met the loss: the reason
// follows in parentheses, last, so that a long one is what a cut takes off.
constexpr const char* kTransactionLostInStatementText =
    "The connection to the server was lost inside a transaction: the server has rolled back its work. "
    "The next statement reconnects.";

// The note of a lost transaction with the reason last, in parentheses. A reason that cannot be whole there
// loses its last sentences first (the note says what became of the work); a cut takes off what is left over.
std::string TransactionLostText(std::string reason)
{
    const std::size_t room = kMaxErrorText - std::strlen(kTransactionLostInStatementText) - 3;
    while (reason.size() > room) {
        const std::size_t end = reason.rfind(". ", reason.size() - 2);
        if (end == std::string::npos) break;
        reason.resize(end + 1);
    }
    return std::string(kTransactionLostInStatementText) + " (" + reason + ")";
}

std::string UpperWord(std::string_view& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlankOrControl(text[i]))
        ++i;
    std::string word;
    while (i < text.size() && !IsBlankOrControl(text[i]) && text[i] != ';') {
        const char c = text[i++];
        word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    text.remove_prefix(i);
    return word;
}
} // namespace

TDirMySqlTransact::~TDirMySqlTransact()
{
    if (Active) {
        try {
            Close();
        } catch (...) {
        }
    }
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
    if (lastErrno_ == 0) {
        lastError_.clear();
        return;
    }
    lastError_ = MySqlApi.mysql_error(handle_);
    if (Active && !lost_ && ConnectionLost(lastErrno_, handle_)) {
        if (inTransaction_) {
            // The statement that met the loss says what it cost; the user has heard of it then, and the
            // next statement reconnects.
            lastError_ = TransactionLostText(lastError_);
            inTransaction_ = false;
        }
        MarkLost();
    }
}

void TDirMySqlTransact::MarkLost()
{
    lost_ = true;
    if (OnLost)
        OnLost();
}

bool TDirMySqlTransact::Send(std::string_view sql)
{
    if (handle_ == nullptr)
        return false;
    const int rc = MySqlApi.mysql_real_query(handle_, sql.data(), static_cast<unsigned long>(sql.size()));
    CaptureError();
    // A refusal keeps the session, and the transaction stays as the server last told: its error packet
    // carries no state to read (a refused DDL that committed first is known at the next answered statement).
    if (rc == 0)
        NoteTransactionState(sql);
    return rc == 0;
}

bool TDirMySqlTransact::SendQuery(std::string_view sql)
{
    if (handle_ == nullptr)
        return false;
    // A connection that died while idle is found before the statement goes out, so the statement is sent
    // once, on the fresh connection; one that dies while it is on its way fails it (it may have reached the
    // server, and is never sent again).
    if (!lost_ && Active && ServerHasClosed(handle_))
        MarkLost();
    if (lost_ && !Reconnect())
        return false;
    return Send(sql);
}

void TDirMySqlTransact::NoteTransactionState(std::string_view sql)
{
    unsigned int status = 0;
    if (MySqlApi.mariadb_get_infov != nullptr &&
        MySqlApi.mariadb_get_infov(handle_, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0) {
        // Without autocommit every statement works inside a transaction, and a fresh connection would
        // silently run the next ones with autocommit again.
        inTransaction_ = (status & SERVER_STATUS_IN_TRANS) != 0 || (status & SERVER_STATUS_AUTOCOMMIT) == 0;
        return;
    }
    // A library that does not tell the server's status: the statement's words decide, erring towards an
    // open transaction.
    std::string_view rest = sql;
    const std::string word = UpperWord(rest);
    if (word == "BEGIN" || word == "START" || word == "LOCK" || word == "XA" || word == "SAVEPOINT")
        inTransaction_ = true;
    else if (word == "SET") {
        std::string upper(rest);
        for (char& c : upper)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper.find("AUTOCOMMIT") != std::string::npos)
            inTransaction_ = true;
    } else if (word == "COMMIT" || (word == "ROLLBACK" && UpperWord(rest) != "TO"))
        inTransaction_ = false;
}

MYSQL* TDirMySqlTransact::NewRecord(unsigned int port)
{
    auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    MYSQL* handle = MySqlApi.mysql_init(nullptr);
    if (handle == nullptr) {
        lastErrno_ = CR_OUT_OF_MEMORY;
        lastError_ = "Out of memory";
        return nullptr;
    }
    const bool connected =
        MySqlApi.mysql_real_connect(handle, text(Connect->Host), Connect->Login.c_str(), Connect->Password.c_str(),
                                    text(Connect->Database), port, nullptr,
                                    // matched rows, not changed ones: an UPDATE that reaches its row counts
                                    // it even when no value changes, so 0 means the row is gone
                                    CLIENT_CONNECT_WITH_DB | CLIENT_FOUND_ROWS) != nullptr;
    lastErrno_ = MySqlApi.mysql_errno(handle);
    lastError_ = lastErrno_ != 0 ? MySqlApi.mysql_error(handle) : "";
    if (connected)
        return handle;
    // The reason is captured above; the record is released now, so nothing reads it later.
    MySqlApi.mysql_close(handle);
    return nullptr;
}

void TDirMySqlTransact::BeginWhenTransactSafe()
{
    if (!TransactSafe)
        return;
    // Reported with its real outcome: a transaction that did not begin is not reported as begun.
    const bool begun = Send("BEGIN");
    Report("BEGIN", GetErrorMsg(), !begun);
    inTransaction_ = false;
}

bool TDirMySqlTransact::Reconnect()
{
    if (inTransaction_) {
        // Going on would run the rest of the transaction's statements alone, as if the lost part had
        // been done: the user hears of it first.
        inTransaction_ = false;
        lastErrno_ = CR_SERVER_LOST;
        lastError_ = kTransactionLostText;
        return false;
    }
    const std::string reconnectSql = "RECONNECT " + (Connect != nullptr ? Connect->Database : std::string());
    MYSQL* fresh = Connect != nullptr ? NewRecord(PortNumber(Connect->Port)) : nullptr;
    if (fresh == nullptr) {
        // The connection stays lost: the next statement tries again.
        Report(reconnectSql, GetErrorMsg(), true);
        return false;
    }
    // A streamed result reads from the dead record; a stored one holds its rows itself and stays.
    const std::vector<TDirMySqlQuery*> queries = openQueries_;
    for (TDirMySqlQuery* query : queries)
        if (!query->StoredResult())
            query->Close();
    MySqlApi.mysql_close(handle_);
    handle_ = fresh;
    lost_ = false;
    Report(reconnectSql, kOk, false);
    BeginWhenTransactSafe();
    if (OnReconnected)
        OnReconnected();
    return true;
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
    handle_ = NewRecord(port);
    lost_ = false;
    inTransaction_ = false;
    if (handle_ == nullptr) {
        ErrorText = std::string(DbMessageText(dbmConnectError));
        Report(connectSql, ErrorText, true);
        return;
    }
    Report(connectSql, kOk, false);
    BeginWhenTransactSafe();
    Active = true;
    Status = TDirStatus::Ok;
}

void TDirMySqlTransact::Close()
{
    if (!Active)
        return;
    // A failure of the program's turn breaks off nothing here: the connection closes whatever comes.
    TServerTurnFailuresIgnored ignored;
    // Results hold the connection's memory and, when streamed, the connection itself.
    const std::vector<TDirMySqlQuery*> queries = openQueries_;
    for (TDirMySqlQuery* query : queries)
        query->Close();
    openQueries_.clear();
    if (TransactSafe) {
        const bool rolledBack = Send("ROLLBACK");
        Report("ROLLBACK", GetErrorMsg(), !rolledBack);
    }
    MySqlApi.mysql_close(handle_);
    handle_ = nullptr;
    Active = false;
    lost_ = false;
    inTransaction_ = false;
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

    const bool ended = Send(verb);
    const std::string endError = GetErrorMsg();
    Report(verb, endError, !ended);
    const unsigned int endErrno = lastErrno_;
    const std::string endRawError = lastError_;

    const bool begun = Send("BEGIN");
    Report("BEGIN", GetErrorMsg(), !begun);
    if (begun)
        inTransaction_ = false;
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
    // The COMMIT finishes a change the server has made: a stop that came while that change's answer was on
    // its way leaves it to go.
    TServerChangeFinishing finishing;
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
