#include "app/direct_connection.h"

#include "app/app_state.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/core/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"

#include <errmsg.h>
#include <mysqld_error.h>

MYSQL* DirectConnection = nullptr;
const char* const DirectCommandBusyText = "Another server command is still running!";

namespace {
bool commandRunning = false;
// The text of a read that gave no rows to read and no error of the server's.
const char* const NoResultText = "The statement gave no result.";
}

namespace {
// A connection the client library lost or could not make: the network's or the server's state, not a
// fault of the program (unlike the library's other errors, such as commands out of sync).
bool connectionFailed(unsigned int Error)
{
    switch (Error) {
    case CR_SOCKET_CREATE_ERROR: case CR_CONNECTION_ERROR: case CR_CONN_HOST_ERROR: case CR_IPSOCK_ERROR:
    case CR_UNKNOWN_HOST: case CR_SERVER_GONE_ERROR: case CR_WRONG_HOST_INFO: case CR_SERVER_HANDSHAKE_ERR:
    case CR_SERVER_LOST: case CR_SSL_CONNECTION_ERROR: case CR_CONN_UNKNOWN_PROTOCOL: case CR_SERVER_LOST_EXTENDED:
    case CR_AUTH_PLUGIN_CANNOT_LOAD: case CR_AUTH_PLUGIN_ERR: case CR_ERR_NET_READ: case CR_ERR_NET_WRITE:
        return true;
    default: return false;
    }
}
// The numbers the server gives its own refusals; the client library's lie between and above them.
bool serverErrorNumber(unsigned int Error)
{
    return (Error >= ER_ERROR_FIRST && Error < CR_MIN_ERROR) ||
           (Error > CR_MAX_ERROR && Error < CR_EVENT_CREATE_FAILED);
}
} // namespace

ECommandFailure::ECommandFailure(const std::string& Text, unsigned int Error)
    : EDatabaseError(Text), serversAnswer_(ServerStopAsked() || connectionFailed(Error) || serverErrorNumber(Error))
{
}

bool TheServersAnswer(const std::exception& E)
{
    if (const auto* failure = dynamic_cast<const ECommandFailure*>(&E)) return failure->TheServersAnswer();
    return dynamic_cast<const EDatabaseError*>(&E) && ServerStopAsked();
}

std::string DirectErrorText(MYSQL* Record)
{
    if (!Record || !MySqlApi.mysql_error) return {};
    const char* e = MySqlApi.mysql_error(Record);
    std::string text = e ? std::string(e).substr(0, 200) : std::string();
    return Trim(text);
}

TDirectCommand::TDirectCommand()
{
    if (commandRunning) return;
    commandRunning = true;
    acquired_ = true;
}

TDirectCommand::~TDirectCommand()
{
    Close();
    if (acquired_) commandRunning = false;
}

bool TDirectCommand::Busy() { return commandRunning; }

bool TDirectCommand::Connect(const TDirectParams& p)
{
    // The client library blocks: input meanwhile is dropped, not replayed afterwards.
    TBusyScope busy;
    if (!acquired_) return false;
    Close();
    LoadMySqlLibrary();
    DirectConnection = MySqlApi.mysql_init(nullptr);
    if (!DirectConnection) {
        error_ = "Out of memory";
        errno_ = CR_OUT_OF_MEMORY;
        return false;
    }
    MySqlApi.mysql_real_connect(DirectConnection, p.Host.c_str(), p.User.c_str(), p.Password.c_str(),
                                p.Database.empty() ? nullptr : p.Database.c_str(), p.Port, nullptr, 0);
    if (MySqlApi.mysql_errno(DirectConnection) != 0) {
        failed();
        return false;
    }
    return true;
}

bool TDirectCommand::Query(const std::string& Sql)
{
    TBusyScope busy;
    if (!DirectConnection) return false;
    if (MySqlApi.mysql_query(DirectConnection, Sql.c_str()) != 0 || MySqlApi.mysql_errno(DirectConnection) != 0) {
        failed();
        return false;
    }
    return true;
}

bool TDirectCommand::QueryColumn(const std::string& Sql, std::vector<std::string>& Rows)
{
    TBusyScope busy;
    if (!Query(Sql)) return false;
    MYSQL_RES* res = MySqlApi.mysql_store_result(DirectConnection);
    if (!res) {
        failed();
        return false;
    }
    struct Free {
        MYSQL_RES* r;
        ~Free() { MySqlApi.mysql_free_result(r); }
    } release{res};
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(res)) Rows.emplace_back(row[0] ? row[0] : "");
    return true;
}

bool TDirectCommand::QueryRows(const std::string& Sql, std::vector<std::vector<std::string>>& Rows)
{
    TBusyScope busy;
    names_.clear();
    if (!Query(Sql)) return false;
    MYSQL_RES* res = MySqlApi.mysql_store_result(DirectConnection);
    if (!res) {
        failed();
        return false;
    }
    struct Free {
        MYSQL_RES* r;
        ~Free() { MySqlApi.mysql_free_result(r); }
    } release{res};
    const unsigned columns = MySqlApi.mysql_num_fields(res);
    for (unsigned i = 0; i < columns; ++i) {
        const MYSQL_FIELD* field = MySqlApi.mysql_fetch_field_direct(res, i);
        names_.emplace_back(field && field->name ? field->name : "");
    }
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(res)) {
        std::vector<std::string>& r = Rows.emplace_back();
        r.reserve(columns);
        for (unsigned i = 0; i < columns; ++i) r.emplace_back(row[i] ? row[i] : "");
    }
    return true;
}

bool TDirectCommand::SelectDb(const std::string& Database)
{
    TBusyScope busy;
    if (!DirectConnection) return false;
    if (MySqlApi.mysql_select_db(DirectConnection, Database.c_str()) != 0) {
        failed();
        return false;
    }
    return true;
}

void TDirectCommand::failed()
{
    error_ = DirectErrorText(DirectConnection);
    errno_ = DirectConnection ? MySqlApi.mysql_errno(DirectConnection) : 0;
}

void TDirectCommand::Close()
{
    if (acquired_ && DirectConnection) {
        MySqlApi.mysql_close(DirectConnection);
        DirectConnection = nullptr;
    }
}

std::vector<std::vector<std::string>> TDirectCommand::Rows(const std::string& Sql)
{
    std::vector<std::vector<std::string>> rows;
    if (!QueryRows(Sql, rows)) Fail();
    return rows;
}

std::vector<std::string> TDirectCommand::Column(const std::string& Sql)
{
    std::vector<std::string> rows;
    if (!QueryColumn(Sql, rows)) Fail();
    return rows;
}

bool TDirectCommand::Attempt(const std::string& Sql)
{
    if (Query(Sql)) return true;
    if (CannotGoOn()) Fail();
    return false;
}

bool TDirectCommand::AttemptRows(const std::string& Sql, std::vector<std::vector<std::string>>& Rows)
{
    Rows.clear();
    if (QueryRows(Sql, Rows)) return true;
    Rows.clear();  // what came before the failure is not the result
    if (CannotGoOn()) Fail();
    return false;
}

bool TDirectCommand::CannotGoOn() const
{
    return !DirectConnection || CommandCannotGoOn(MySqlApi.mysql_errno(DirectConnection));
}

void TDirectCommand::Fail() const
{
    if (error_.empty()) throw ECommandFailure(NoResultText, 0);
    throw ECommandFailure(error_, errno_);
}

template <class TStep> bool TDirectCommand::single(TStep Step)
{
    TBusyScope busy;
    if (!DirectConnection) return false;
    if (Step(DirectConnection) != 0) {
        failed();
        return false;
    }
    return true;
}

bool TDirectCommand::Ping()
{
    return single([](MYSQL* m) { return MySqlApi.mysql_ping(m); });
}

bool TDirectCommand::Shutdown()
{
    return single([](MYSQL* m) { return MySqlApi.mysql_shutdown(m); });
}

bool TDirectCommand::DropDb(const std::string& Database)
{
    return single([&](MYSQL* m) { return MySqlApi.mysql_drop_db(m, Database.c_str()); });
}
