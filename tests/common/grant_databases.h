#pragma once
// Databases whose names the server reads as patterns in a database-level grant, and decoys that such a
// pattern would also open: the fixture of the server tests that grant on a database picked from a list.
#include "data/driver/mysql_api.h"
#include "tests/common/test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

struct TGrantDatabases {
    // Prefix must hold no wildcard, so that only the part after it is read as a pattern.
    explicit TGrantDatabases(const std::string& Prefix)
        : Named{Prefix + "a_b", Prefix + "a%b", Prefix + R"(a\_b)", Prefix + "plain"},
          Decoys{Prefix + "aXb", Prefix + "aXYb"}
    {
    }
    std::vector<std::string> All() const
    {
        std::vector<std::string> all = Named;
        all.insert(all.end(), Decoys.begin(), Decoys.end());
        return all;
    }
    // The databases a grant names.
    std::vector<std::string> Named;
    // Databases that `_` or `%` in a name, read as a pattern, would match.
    std::vector<std::string> Decoys;
};

inline MYSQL* ConnectAs(const ServerParams& S, const std::string& User, const std::string& Password)
{
    LoadMySqlLibrary();
    MYSQL* m = MySqlApi.mysql_init(nullptr);
    if (!MySqlApi.mysql_real_connect(m, S.host.c_str(), User.c_str(), Password.c_str(), nullptr, S.port, nullptr, 0))
        ADD_FAILURE() << User << ": " << MySqlApi.mysql_error(m);
    return m;
}

// Creates every database of Set afresh, each with a table t (a INT); with Drop it only drops them.
inline void CreateGrantDatabases(const ServerParams& S, const TGrantDatabases& Set, bool Drop = false)
{
    MYSQL* m = ConnectAs(S, S.user, S.password);
    for (const std::string& db : Set.All()) {
        std::vector<std::string> sql = {"DROP DATABASE IF EXISTS " + MySqlQuoteName(db)};
        if (!Drop)
            sql.insert(sql.end(), {"CREATE DATABASE " + MySqlQuoteName(db), "CREATE TABLE " + MySqlQuoteName(db) + ".t (a INT)"});
        for (const std::string& q : sql)
            EXPECT_EQ(MySqlApi.mysql_query(m, q.c_str()), 0) << q << ": " << MySqlApi.mysql_error(m);
    }
    MySqlApi.mysql_close(m);
}

// The databases of Set that the account may use once logged in.
inline std::vector<std::string> DatabasesOpenTo(const ServerParams& S, const std::string& User,
                                                const std::string& Password, const TGrantDatabases& Set)
{
    std::vector<std::string> open;
    MYSQL* m = ConnectAs(S, User, Password);
    for (const std::string& db : Set.All())
        if (MySqlApi.mysql_select_db(m, db.c_str()) == 0) open.push_back(db);
    MySqlApi.mysql_close(m);
    return open;
}

} // namespace testing_support
