#pragma once
// Helpers of the driver's server tests: a scratch database of the test's own, a raw client-library
// connection for setting up and checking behind the components' backs, and a monitor that records reports.
#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "data/driver/monitor.h"
#include "data/driver/mysql_api.h"
#include "tests/common/error_of.h"
#include "tests/common/test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace driver_test {

// A connection of the plain client library (its own entries, MySqlLibraryEntries, not the binding's), for
// fixtures and checks; usable from a test's second thread once one was made on the test's own: it never meets
// the program's state of the wait.
class RawConnection {
public:
    RawConnection(const testing_support::ServerParams& server, const std::string& database = {})
        : lib_((MySqlLibraryLoaded() || LoadMySqlLibrary(), MySqlLibraryEntries))
    {
        handle_ = lib_.mysql_init(nullptr);
        lib_.mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (lib_.mysql_real_connect(handle_, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                              database.empty() ? nullptr : database.c_str(), server.port, nullptr,
                              CLIENT_MULTI_RESULTS) == nullptr)
            ADD_FAILURE() << "raw connect: " << lib_.mysql_error(handle_);
    }
    ~RawConnection() { lib_.mysql_close(handle_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Runs a statement and reads its results; a failure fails the test.
    void Exec(const std::string& sql)
    {
        if (lib_.mysql_real_query(handle_, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << sql << ": " << lib_.mysql_error(handle_);
            return;
        }
        do {
            if (MYSQL_RES* r = lib_.mysql_store_result(handle_))
                lib_.mysql_free_result(r);
        } while (lib_.mysql_next_result(handle_) == 0);
    }
    // The first column of the first row, "NULL" for a null value, "" without a row.
    std::string Value(const std::string& sql)
    {
        std::string value;
        if (lib_.mysql_real_query(handle_, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << sql << ": " << lib_.mysql_error(handle_);
            return value;
        }
        if (MYSQL_RES* r = lib_.mysql_store_result(handle_)) {
            if (MYSQL_ROW row = lib_.mysql_fetch_row(r))
                value = row[0] ? row[0] : "NULL";
            lib_.mysql_free_result(r);
        }
        return value;
    }
    MYSQL* Handle() const { return handle_; }

private:
    const TMySqlEntryPoints lib_;
    MYSQL* handle_ = nullptr;
};

// A database created for one test and dropped after it.
class ScratchDatabase {
public:
    ScratchDatabase(const testing_support::ServerParams& server, const std::string& tag)
        : server_(server), name_("quorvex_drv_" + tag + "_" + std::to_string(getpid()))
    {
        RawConnection raw(server_);
        raw.Exec("DROP DATABASE IF EXISTS " + MySqlQuoteName(name_));
        raw.Exec("CREATE DATABASE " + MySqlQuoteName(name_));
    }
    ~ScratchDatabase()
    {
        RawConnection raw(server_);
        raw.Exec("DROP DATABASE IF EXISTS " + MySqlQuoteName(name_));
    }
    const std::string& Name() const { return name_; }

private:
    testing_support::ServerParams server_;
    std::string name_;
};

// Records every report as "statement => result".
class MonitorLog {
public:
    MonitorLog()
    {
        monitor_.OnMonitorEvent = [this](const std::string& sql, const std::string& result) {
            lines.push_back(sql + " => " + result);
        };
    }
    std::vector<std::string> lines;

private:
    TZMySqlMonitor monitor_;
};

// A database component connected to the test server on `name`, with one transaction.
struct ConnectedComponents {
    ConnectedComponents(const testing_support::ServerParams& server, const std::string& name)
    {
        database.SetHost(server.host);
        database.SetPort(std::to_string(server.port));
        database.SetLogin(server.user);
        database.SetPassword(server.password);
        database.SetDatabase(name);
        transaction.SetDatabase(&database);
        database.SetConnected(true);
    }
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
};

// Components on a database, counting losses of the connection and reconnects; Run gives a statement's error
// text, or "no error".
struct WatchedComponents : ConnectedComponents {
    WatchedComponents(const testing_support::ServerParams& server, const std::string& name)
        : ConnectedComponents(server, name)
    {
        transaction.OnConnectionLost = [this](TObject*) { events.push_back("lost"); };
        transaction.OnReconnect = [this](TObject*) { events.push_back("reconnected"); };
    }
    std::string Run(const std::string& sql)
    {
        return testing_support::ErrorOf([&] { transaction.ExecuteSql(sql); });
    }
    // The session the connection is on now.
    std::string Id() { return transaction.ExecuteFunction("CONNECTION_ID()"); }
    std::vector<std::string> events;
};

} // namespace driver_test
