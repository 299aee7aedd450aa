/*
 * Creates and drops MySQL databases, each over a short-lived connection that is opened for the one
 * statement and closed when the function returns. Connect and Disconnect only load the client
 * library and switch Active and Status. CreateDatabase and DropDatabase first end an active state,
 * then record the outcome in Status and ErrorText, which GetErrorMsg reads, and report it to the
 * monitors.
 */
#include "data/driver/dir_mysql_connect.h"

#include "data/driver/monitor.h"
#include "data/driver/mysql_api.h"
#include "data/text/db_messages.h"

namespace {
constexpr const char* kDropFailed = "Fail.";

// A connection record of its own for one statement, closed on every path.
class TOneShotConnection {
public:
    TOneShotConnection() : handle_(MySqlApi.mysql_init(nullptr)) {}
    ~TOneShotConnection()
    {
        if (handle_ != nullptr)
            MySqlApi.mysql_close(handle_);
    }
    // A copy would hold the same handle, and both destructors would close it.
    TOneShotConnection(const TOneShotConnection&) = delete;
    TOneShotConnection& operator=(const TOneShotConnection&) = delete;

    bool Connect(const TDirConnect& params, const char* database, unsigned int port, unsigned long flags)
    {
        if (handle_ == nullptr)
            return false;
        // An empty Host is passed as a null pointer, which the client library takes as the local
        // host.
        auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        return MySqlApi.mysql_real_connect(handle_, text(params.Host), params.Login.c_str(),
                                           params.Password.c_str(), database, port, nullptr, flags) != nullptr;
    }
    MYSQL* Handle() const { return handle_; }
    std::string ErrorText() const { return handle_ ? MySqlApi.mysql_error(handle_) : std::string(); }

private:
    MYSQL* handle_;
};
} // namespace

TDirMySqlConnect::~TDirMySqlConnect()
{
    if (Active)
        Disconnect();
}

std::string TDirMySqlConnect::GetErrorMsg()
{
    // A later success leaves the old ErrorText in place, so Status decides whether it still
    // applies.
    if (Status == TDirStatus::Ok)
        return {};
    return CutErrorText(ErrorText);
}

void TDirMySqlConnect::Connect()
{
    TDirConnect::Connect();
    if (!MySqlLibraryLoaded())
        LoadMySqlLibrary();
    Status = TDirStatus::Ok;
    Active = true;
}

void TDirMySqlConnect::Disconnect()
{
    Status = TDirStatus::Ok;
    Active = false;
}

void TDirMySqlConnect::CreateDatabase(const std::string&)
{
    if (Active)
        Disconnect();
    // The library must be loaded before TOneShotConnection is constructed, since its constructor
    // already calls through MySqlApi.
    if (!MySqlLibraryLoaded())
        LoadMySqlLibrary();
    // Set ahead of PortNumber, so a Port that raises there leaves Fail behind.
    Status = TDirStatus::Fail;
    const unsigned int port = PortNumber(Port);

    // Connected with the port the user gave: the database is made on the server the parameters name.
    TOneShotConnection connection;
    if (connection.Connect(*this, nullptr, port, 0)) {
        if (MySqlApi.mysql_create_db(connection.Handle(), Database.c_str()) == 0)
            Status = TDirStatus::Ok;
        else
            ErrorText = std::string(DbMessageText(dbmCreateDatabaseError));
    } else {
        ErrorText = std::string(DbMessageText(dbmConnectError));
    }
    // This text is only for the monitors; the library call above takes the name unquoted.
    const std::string sql = "CREATE DATABASE " + MySqlQuoteName(Database);
    MonitorList().MonitorQuery(sql, ErrorText, Status != TDirStatus::Ok);
}

void TDirMySqlConnect::DropDatabase()
{
    if (Active)
        Disconnect();
    if (!MySqlLibraryLoaded())
        LoadMySqlLibrary();
    Status = TDirStatus::Fail;
    // Preset for a failed connect; a refused drop overwrites it with the server's text.
    ErrorText = std::string(DbMessageText(dbmConnectError));
    const unsigned int port = PortNumber(Port);

    TOneShotConnection connection;
    if (connection.Connect(*this, Database.c_str(), port, CLIENT_CONNECT_WITH_DB)) {
        if (MySqlApi.mysql_drop_db(connection.Handle(), Database.c_str()) == 0)
            Status = TDirStatus::Ok;
        else
            ErrorText = connection.ErrorText(); // the connect worked: the server's reason is the useful one
    }
    const std::string sql = "DROP DATABASE " + MySqlQuoteName(Database);
    MonitorList().MonitorQuery(sql, kDropFailed, Status != TDirStatus::Ok);
}
