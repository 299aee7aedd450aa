#pragma once
// What reached the sandbox server, read from its general log, which tests running at the same time share: the
// log is written to its table while any watch of theirs lasts (GeneralLogWatch). A window logged in with an
// account of the test's own (WatchedAccount) is told apart from the statements of other tests.
#include "data/driver/mysql_api.h"
#include "tests/common/test_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// One connection of a test's own; Run gives every column of every row of the statements, in order.
class LogSession {
public:
    explicit LogSession(const ServerParams& Server) : m_(nullptr)
    {
        LoadMySqlLibrary();
        m_ = MySqlApi.mysql_init(nullptr);
        if (!MySqlApi.mysql_real_connect(m_, Server.host.c_str(), Server.user.c_str(), Server.password.c_str(),
                                         nullptr, Server.port, nullptr, 0))
            ADD_FAILURE() << MySqlApi.mysql_error(m_);
    }
    ~LogSession() { MySqlApi.mysql_close(m_); }
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;
    std::vector<std::string> Run(const std::vector<std::string>& Sql)
    {
        std::vector<std::string> out;
        for (const std::string& q : Sql) {
            EXPECT_EQ(MySqlApi.mysql_query(m_, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m_);
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(m_)) {
                const unsigned n = MySqlApi.mysql_num_fields(r);
                while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r))
                    for (unsigned i = 0; i < n; ++i) out.emplace_back(row[i] ? row[i] : "");
                MySqlApi.mysql_free_result(r);
            }
        }
        return out;
    }

private:
    MYSQL* m_;
};

// While it lives, the server writes its general log to the table mysql.general_log. The watches of tests that
// run at the same time note themselves in a database of their own, under a lock of the server's, and the last
// to end gives the server back its log settings as the first found them; no watch empties the log.
class GeneralLogWatch {
public:
    GeneralLogWatch(const ServerParams& Server, std::string Name) : server_(Server), name_(std::move(Name))
    {
        LogSession s(server_);
        s.Run({"SELECT GET_LOCK('" + Watches + "', 60)", "CREATE DATABASE IF NOT EXISTS " + Watches,
               "CREATE TABLE IF NOT EXISTS " + Watches +
                   ".watch (name VARCHAR(200) PRIMARY KEY, general_log VARCHAR(8), log_output VARCHAR(64))"});
        std::vector<std::string> found = s.Run({"SELECT general_log, log_output FROM " + Watches +
                                                ".watch LIMIT 1"});
        if (found.size() != 2) found = s.Run({"SELECT @@global.general_log, @@global.log_output"});
        if (found.size() == 2)
            s.Run({"REPLACE INTO " + Watches + ".watch VALUES ('" + name_ + "', '" + found[0] + "', '" +
                   found[1] + "')"});
        s.Run({"SET GLOBAL log_output = 'TABLE', general_log = 1", "SELECT RELEASE_LOCK('" + Watches + "')"});
    }
    ~GeneralLogWatch()
    {
        LogSession s(server_);
        s.Run({"SELECT GET_LOCK('" + Watches + "', 60)"});
        const std::vector<std::string> found = s.Run({"SELECT general_log, log_output FROM " + Watches +
                                                      ".watch WHERE name = '" + name_ + "'"});
        s.Run({"DELETE FROM " + Watches + ".watch WHERE name = '" + name_ + "'"});
        if (s.Run({"SELECT COUNT(*) FROM " + Watches + ".watch"}) == std::vector<std::string>{"0"}) {
            if (found.size() == 2)
                s.Run({"SET GLOBAL log_output = '" + found[1] + "', general_log = " + found[0]});
            s.Run({"DROP DATABASE " + Watches});
        }
        s.Run({"SELECT RELEASE_LOCK('" + Watches + "')"});
    }
    GeneralLogWatch(const GeneralLogWatch&) = delete;
    GeneralLogWatch& operator=(const GeneralLogWatch&) = delete;

private:
    inline static const std::string Watches = "qv_log_watches";

    ServerParams server_;
    std::string name_;
};

// An account of a test's own whose statements the general log keeps: what the windows logged in with it sent,
// apart from the statements of other tests running at the same time.
class WatchedAccount {
public:
    WatchedAccount(const ServerParams& Server, std::string Name) : server_(Server), name_(std::move(Name))
    {
        Session(server_).Run({"DROP USER IF EXISTS " + account(), "CREATE USER " + account() +
                                  " IDENTIFIED BY 'watched'",
                              "GRANT ALL PRIVILEGES ON *.* TO " + account() + " WITH GRANT OPTION"});
        log_ = std::make_unique<GeneralLogWatch>(server_, name_);
        Mark();
    }
    ~WatchedAccount()
    {
        log_.reset();
        Session(server_).Run({"DROP USER IF EXISTS " + account()});
    }
    WatchedAccount(const WatchedAccount&) = delete;
    WatchedAccount& operator=(const WatchedAccount&) = delete;

    // Server's connection parameters with this account's log-in.
    ServerParams LogIn(ServerParams Server) const
    {
        Server.user = name_;
        Server.password = "watched";
        return Server;
    }

    // What reaches the server from now on is what the counts below look at.
    void Mark()
    {
        const std::vector<std::string> now = Session(server_).Run({"SELECT NOW(6)"});
        since_ = now.empty() ? std::string() : now[0];
    }

    // How many statements, connects and database selections of the account reached the server after the
    // first statement since the mark that holds Held, but those of a stop's own connection (its KILL QUERY);
    // -1 when no statement held it.
    int SentAfter(const std::string& Held) const
    {
        Session s(server_);
        const std::vector<std::string> at =
            s.Run({"SELECT MIN(event_time) FROM mysql.general_log WHERE " + ours() +
                   " AND command_type = 'Query' AND LOCATE(" + quoted(Held) + ", argument) > 0"});
        if (at.empty() || at[0].empty()) return -1;
        const std::vector<std::string> n = s.Run(
            {"SELECT COUNT(*) FROM mysql.general_log WHERE " + ours() + " AND event_time > '" + at[0] +
             "' AND command_type <> 'Quit' AND thread_id NOT IN (SELECT thread_id FROM mysql.general_log WHERE " +
             ours() + " AND argument LIKE 'KILL QUERY %')"});
        return n.empty() ? -1 : std::stoi(n[0]);
    }
    // What of the account reached the server since the mark, one a line (for a failure's text).
    std::string SentText() const
    {
        std::string out;
        for (const std::string& s :
             Session(server_).Run({"SELECT CONCAT(thread_id, ' ', command_type, ' ', argument) FROM mysql.general_log "
                                   "WHERE " + ours() + " ORDER BY event_time"}))
            out += s + "\n";
        return out;
    }

private:
    using Session = LogSession;

    std::string account() const { return "'" + name_ + "'@'%'"; }
    // The rows of the account's sessions since the mark (a connect's row names the account in brackets only).
    std::string ours() const
    {
        return "LOCATE('[" + name_ + "] @', user_host) > 0 AND event_time >= '" + since_ + "'";
    }
    static std::string quoted(const std::string& Text)
    {
        std::string out = "'";
        for (char c : Text) {
            if (c == '\'' || c == '\\') out += c;
            out += c;
        }
        return out + "'";
    }

    ServerParams server_;
    std::string name_;
    std::string since_;
    std::unique_ptr<GeneralLogWatch> log_;
};

} // namespace testing_support
