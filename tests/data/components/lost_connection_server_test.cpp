// A server connection that dies under the components (the server restarts on the same port): the statement
// that meets the dead connection fails and is never sent again; the next statement reconnects first, unless
// a transaction was open, whose loss is told before anything else is sent.
#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "tests/common/disposable_server.h"
#include "tests/common/error_of.h"
#include "tests/data/driver/server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using driver_test::MonitorLog;
using driver_test::RawConnection;
using testing_support::ErrorOf;

constexpr const char* kNoError = "no error";

// Components connected to a scratch database of the disposable server, counting losses and reconnects.
struct Watched : driver_test::ConnectedComponents {
    Watched(const testing_support::ServerParams& server, const std::string& name)
        : ConnectedComponents(server, name)
    {
        transaction.OnConnectionLost = [this](TObject*) { events.push_back("lost"); };
        transaction.OnReconnect = [this](TObject*) { events.push_back("reconnected"); };
    }
    std::string Run(const std::string& sql)
    {
        return ErrorOf([&] { transaction.ExecuteSql(sql); });
    }
    std::vector<std::string> events;
};

std::string Ids(const testing_support::ServerParams& server, const std::string& table)
{
    RawConnection raw(server);
    return raw.Value("SELECT IFNULL(GROUP_CONCAT(id ORDER BY id), '') FROM " + table);
}

TEST(LostConnectionServerTest, TheNextStatementReconnectsAndTheFailedOneIsNeverResent)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    {
        RawConnection raw(second.Params());
        raw.Exec("CREATE DATABASE lost");
        raw.Exec("CREATE TABLE lost.t (id INT PRIMARY KEY)");
    }
    MonitorLog log;
    Watched c(second.Params(), "lost");
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);

    second.Restart();
    log.lines.clear();
    EXPECT_NE(c.Run("INSERT INTO t VALUES (2)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));
    EXPECT_TRUE(c.transaction.Connected());

    EXPECT_EQ(c.Run("INSERT INTO t VALUES (3)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
    // the watch window hears of the reconnect before the statement that needed it
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[1], "RECONNECT lost => OK.");
    EXPECT_EQ(log.lines[2], "INSERT INTO t VALUES (3) => OK.");
    EXPECT_EQ(Ids(second.Params(), "lost.t"), "1,3");
    // and the fresh connection goes on working on the same database
    EXPECT_EQ(c.transaction.ExecuteFunction("DATABASE()"), "lost");
}

// Work of a transaction dies with the connection: going on silently would commit the rest of it alone.
TEST(LostConnectionServerTest, InsideATransactionTheLossIsToldBeforeAnythingElseIsSent)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    {
        RawConnection raw(second.Params());
        raw.Exec("CREATE DATABASE lost");
    }
    const struct {
        const char* opening;
        const char* table;
    } cases[] = {
        {"START TRANSACTION", "explicit"},
        {"SET autocommit = 0", "autocommit_off"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.opening);
        const std::string table = std::string("lost.") + k.table;
        {
            RawConnection raw(second.Params());
            raw.Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY) ENGINE=InnoDB");
        }
        Watched c(second.Params(), "lost");
        ASSERT_EQ(c.Run(k.opening), kNoError);
        ASSERT_EQ(c.Run("INSERT INTO " + table + " VALUES (1)"), kNoError);

        second.Restart();
        EXPECT_NE(c.Run("INSERT INTO " + table + " VALUES (2)"), kNoError);
        const std::string refused = c.Run("INSERT INTO " + table + " VALUES (3)");
        EXPECT_EQ(refused.rfind("The connection to the server was lost inside a transaction", 0), 0u) << refused;
        EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));

        EXPECT_EQ(c.Run("INSERT INTO " + table + " VALUES (4)"), kNoError);
        EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
        // a fresh session commits on its own again, and nothing of the lost transaction came back
        EXPECT_EQ(Ids(second.Params(), table), "4");
    }
}

// A server that is still away: each statement tries to reconnect, fails with the reason, and the first one
// after the server is back gets through.
TEST(LostConnectionServerTest, WhileTheServerIsAwayEachStatementTriesAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    {
        RawConnection raw(second.Params());
        raw.Exec("CREATE DATABASE lost");
        raw.Exec("CREATE TABLE lost.t (id INT PRIMARY KEY)");
    }
    Watched c(second.Params(), "lost");
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);
    second.Stop();
    EXPECT_NE(c.Run("INSERT INTO t VALUES (2)"), kNoError);
    const std::string away = c.Run("INSERT INTO t VALUES (3)");
    EXPECT_NE(away.find("connect"), std::string::npos) << away;
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));
    second.Start();
    EXPECT_EQ(c.Run("INSERT INTO t VALUES (4)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
    EXPECT_EQ(Ids(second.Params(), "lost.t"), "1,4");
}

} // namespace
