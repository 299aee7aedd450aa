#pragma once
// The driver pair under the database and transaction components: a connection driver holds one server's
// parameters (and creates and drops databases); a transaction driver owns one open server connection built
// from them. The abstract classes here define the contract and report "not supported"; the MySQL forms live
// in dir_mysql_connect.h and dir_mysql_transact.h. Drivers never raise for a failed server operation: they
// set Status and keep the reason for GetErrorMsg, and the components raise the database error.
#include "data/text/encoding.h"

#include <cstddef>
#include <string>

// Outcome of a driver's last operation.
enum class TDirStatus : unsigned char {
    None = 0,         // no operation yet
    Ok = 1,           // the last operation succeeded
    Fail = 2,         // the last operation failed; GetErrorMsg tells why
    NotSupported = 3, // the abstract drivers
};

class TDirConnect {
public:
    TDirConnect() = default;
    TDirConnect(const TDirConnect&) = delete;
    TDirConnect& operator=(const TDirConnect&) = delete;
    virtual ~TDirConnect();

    std::string Host;
    std::string Port;     // a decimal port number; read when a server connection is made
    std::string Database;
    std::string Login;
    std::string Password;
    TEncodingType Encoding = etNone; // encoding of the server's texts
    bool Active = false;
    TDirStatus Status = TDirStatus::None;

    // Why the last operation failed ("Not connected" here).
    virtual std::string GetErrorMsg();
    virtual void Connect();
    virtual void Disconnect();
    // Creates the database named Database; Params is not used by the MySQL driver.
    virtual void CreateDatabase(const std::string& Params);
    // Drops the database named Database.
    virtual void DropDatabase();
};

class TDirTransact {
public:
    explicit TDirTransact(TDirConnect* connect = nullptr) : Connect(connect) {}
    TDirTransact(const TDirTransact&) = delete;
    TDirTransact& operator=(const TDirTransact&) = delete;
    virtual ~TDirTransact();

    TDirStatus Status = TDirStatus::None;
    TDirConnect* Connect = nullptr; // whose parameters are used; not owned, may be empty
    bool Active = false;            // true while the server connection is open

    // When the last operation failed, the reason; empty otherwise.
    virtual std::string GetErrorMsg();
    // Opens the server connection (closing an open one first).
    virtual void Open();
    virtual void Close();
    virtual void Commit();
    virtual void Rollback();
};

// The longest error text a driver hands out.
inline constexpr std::size_t kMaxErrorText = 255;
// `text` cut to at most kMaxErrorText bytes without splitting a UTF-8 character (driver error texts).
std::string CutErrorText(std::string text);

// The port text as a number; a text that is not a decimal integer from 0 to 65535 raises EConvertError
// "'<text>' is not a valid integer value".
unsigned int PortNumber(const std::string& port);
