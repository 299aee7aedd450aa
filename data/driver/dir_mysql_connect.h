#pragma once
// The MySQL connection driver: holds one server's parameters, loads the client library on Connect, and
// creates and drops databases over one-shot connections of its own. Connect and Disconnect send nothing.
#include "data/driver/dir_connect.h"

class TDirMySqlConnect : public TDirConnect {
public:
    TDirMySqlConnect() { Port = "3306"; }
    ~TDirMySqlConnect() override;

    std::string ErrorText; // why the last operation failed

    // Empty after a success, otherwise ErrorText (at most 255 bytes).
    std::string GetErrorMsg() override;
    // Loads the client library when it is not loaded yet (its failure to load raises); contacts no server.
    void Connect() override;
    void Disconnect() override;
    // Connects to Host:Port as Login and runs CREATE DATABASE for Database (backquoted). Fails with
    // "Server connection error" or "Database creating error"; a Port that is not a number raises
    // EConvertError. Reported to the monitors as "CREATE DATABASE <name>".
    void CreateDatabase(const std::string& Params) override;
    // Connects to the database Database itself and drops it. Fails with "Server connection error" when the
    // connect fails (a database that does not exist) and with the server's text when the drop fails.
    // Reported as "DROP DATABASE <name>" with the result "Fail." on failure.
    void DropDatabase() override;
};
