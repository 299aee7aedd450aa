// A server connection that dies under the components. One that died while idle (the server restarted, an
// administrator killed the session, its idle timeout ended it) is found before the next statement goes out:
// that statement reconnects and is sent once. A statement that meets the loss on its way fails and is never
// sent again; the next one reconnects. A transaction open at the loss is told of in the first error.
#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "tests/common/disposable_server.h"
#include "tests/common/slow_link.h"
#include "tests/data/driver/server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using driver_test::MonitorLog;
using driver_test::RawConnection;

constexpr const char* kNoError = "no error";
constexpr const char* kTransactionLost =
    "The connection to the server was lost inside a transaction: the server has rolled back its work.";

using Watched = driver_test::WatchedComponents;

std::string Ids(const testing_support::ServerParams& server, const std::string& table)
{
    RawConnection raw(server);
    return raw.Value("SELECT IFNULL(GROUP_CONCAT(id ORDER BY id), '') FROM " + table);
}

// Waits until the server has let go of session `id` (a killed or timed-out session ends on its own time).
void AwaitSessionGone(const testing_support::ServerParams& server, const std::string& id)
{
    RawConnection raw(server);
    const std::string count = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id;
    for (int i = 0; i < 200 && raw.Value(count) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(raw.Value(count), "0") << "session " << id << " still there";
    // the session's socket is closed just after it leaves the list
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The table the tests fill: lost.t, keyed by its one column.
void CreateLostTable(const testing_support::ServerParams& server)
{
    RawConnection raw(server);
    raw.Exec("CREATE DATABASE lost");
    raw.Exec("CREATE TABLE lost.t (id INT PRIMARY KEY)");
}

// The ways a connection dies while it stands idle, each ending the session of `c` and returning when the
// server has closed it.
struct IdleLoss {
    const char* name;
    std::function<void(testing_support::DisposableServer&, Watched&)> end;
};

const IdleLoss kIdleLosses[] = {
    {"the server restarted", [](testing_support::DisposableServer& s, Watched&) { s.Restart(); }},
    {"an administrator killed the session",
     [](testing_support::DisposableServer& s, Watched& c) {
         const std::string id = c.transaction.ExecuteFunction("CONNECTION_ID()");
         RawConnection(s.Params()).Exec("KILL CONNECTION " + id);
         AwaitSessionGone(s.Params(), id);
     }},
    {"the session's idle timeout ended it",
     [](testing_support::DisposableServer& s, Watched& c) {
         const std::string id = c.transaction.ExecuteFunction("CONNECTION_ID()");
         c.transaction.ExecuteSql("SET SESSION wait_timeout = 1");
         AwaitSessionGone(s.Params(), id);
     }},
};

// Runs `sql` on the components while another session kills their connection as soon as the statement is
// on the server: the statement meets the loss itself.
std::string RunKilledOnItsWay(Watched& c, const testing_support::ServerParams& server, const std::string& sql)
{
    const std::string id = c.transaction.ExecuteFunction("CONNECTION_ID()");
    std::atomic<bool> returned{false};
    std::thread killer([&] {
        RawConnection raw(server);
        const std::string running =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id + " AND INFO IS NOT NULL";
        while (!returned) {
            if (raw.Value(running) == "1") {
                raw.Exec("KILL CONNECTION " + id);
                return;
            }
        }
    });
    const std::string error = c.Run(sql);
    returned = true;
    killer.join();
    return error;
}

TEST(LostConnectionServerTest, AfterAnIdleLossTheFirstStatementReconnectsAndIsSentOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    CreateLostTable(second.Params());
    int id = 0;
    for (const IdleLoss& loss : kIdleLosses) {
        SCOPED_TRACE(loss.name);
        MonitorLog log;
        Watched c(second.Params(), "lost");
        const std::string before = "INSERT INTO t VALUES (" + std::to_string(++id) + ")";
        ASSERT_EQ(c.Run(before), kNoError);

        loss.end(second, c);
        log.lines.clear();
        const std::string first = "INSERT INTO t VALUES (" + std::to_string(++id) + ")";
        EXPECT_EQ(c.Run(first), kNoError);
        EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
        // the watch window hears of the reconnect before the statement, which went out once
        EXPECT_EQ(log.lines, (std::vector<std::string>{"RECONNECT lost => OK.", first + " => OK."}));
        EXPECT_EQ(c.transaction.ExecuteFunction("DATABASE()"), "lost");
    }
    EXPECT_EQ(Ids(second.Params(), "lost.t"), "1,2,3,4,5,6");
}

TEST(LostConnectionServerTest, AStatementThatMeetsTheLossFailsAndIsNeverResent)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    CreateLostTable(second.Params());
    MonitorLog log;
    Watched c(second.Params(), "lost");
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);

    const std::string slow = "INSERT INTO t SELECT 2 FROM DUAL WHERE SLEEP(20) = 0";
    const std::string error = RunKilledOnItsWay(c, second.Params(), slow);
    EXPECT_NE(error, kNoError);
    EXPECT_EQ(error.find("inside a transaction"), std::string::npos) << error;
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));

    log.lines.clear();
    EXPECT_EQ(c.Run("INSERT INTO t VALUES (3)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"RECONNECT lost => OK.", "INSERT INTO t VALUES (3) => OK."}));
    EXPECT_EQ(Ids(second.Params(), "lost.t"), "1,3");
}

// Work of a transaction dies with the connection: going on silently would commit the rest of it alone. The
// first statement to meet the loss says so; one that found it before going out was not sent at all.
TEST(LostConnectionServerTest, InsideATransactionTheFirstErrorSaysTheWorkWasRolledBack)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    {
        RawConnection raw(second.Params());
        raw.Exec("CREATE DATABASE lost");
    }
    const char* const openings[] = {"START TRANSACTION", "SET autocommit = 0"};
    int n = 0;
    for (const char* opening : openings) {
        for (const bool onItsWay : {false, true}) {
            SCOPED_TRACE(std::string(opening) + (onItsWay ? ", lost on the statement's way" : ", lost while idle"));
            const std::string table = "lost.t" + std::to_string(++n);
            RawConnection(second.Params()).Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY) ENGINE=InnoDB");
            Watched c(second.Params(), "lost");
            ASSERT_EQ(c.Run(opening), kNoError);
            ASSERT_EQ(c.Run("INSERT INTO " + table + " VALUES (1)"), kNoError);

            std::string first;
            if (onItsWay) {
                first = RunKilledOnItsWay(c, second.Params(),
                                          "INSERT INTO " + table + " SELECT 2 FROM DUAL WHERE SLEEP(20) = 0");
            } else {
                second.Restart();
                first = c.Run("INSERT INTO " + table + " VALUES (2)");
            }
            EXPECT_EQ(first.rfind(kTransactionLost, 0), 0u) << first;
            EXPECT_NE(first.find("reconnects"), std::string::npos) << first;
            EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));

            EXPECT_EQ(c.Run("INSERT INTO " + table + " VALUES (3)"), kNoError);
            EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
            // a fresh session commits on its own again, and nothing of the lost transaction came back
            EXPECT_EQ(Ids(second.Params(), table), "3");
        }
    }
}

// A server that is still away: each statement tries to reconnect, fails with the reason, and the first one
// after the server is back gets through.
TEST(LostConnectionServerTest, WhileTheServerIsAwayEachStatementTriesAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    CreateLostTable(second.Params());
    Watched c(second.Params(), "lost");
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);
    second.Stop();
    for (const char* insert : {"INSERT INTO t VALUES (2)", "INSERT INTO t VALUES (3)"}) {
        const std::string away = c.Run(insert);
        EXPECT_NE(away.find("connect"), std::string::npos) << away;
    }
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));
    second.Start();
    EXPECT_EQ(c.Run("INSERT INTO t VALUES (4)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
    EXPECT_EQ(Ids(second.Params(), "lost.t"), "1,4");
}

// The connection, not the number, tells a loss. A statement that raises a loss's number (SIGNAL ... SET
// MYSQL_ERRNO = 1927) is refused, and the session and its transaction go on; the same answer after which the
// server closed the connection has lost it at once: its own error says what the transaction cost, and the
// next statement reconnects. A link of the test's own ends the session right after the answer.
TEST(LostConnectionServerTest, TheConnectionNotTheNumberTellsALoss)
{
    QUORVEX_REQUIRE_SERVER(server);
    RawConnection(server).Exec("CREATE DATABASE IF NOT EXISTS lost_by_close");
    RawConnection(server).Exec("CREATE TABLE IF NOT EXISTS lost_by_close.t (id INT PRIMARY KEY) ENGINE=InnoDB");
    RawConnection(server).Exec("DELETE FROM lost_by_close.t");
    testing_support::SlowLink link(server.host, server.port, {1 << 20, 0});
    ASSERT_NE(link.Port(), 0u);
    Watched c(testing_support::Through(link, server), "lost_by_close");
    const std::string session = c.Id();
    const std::string killed = "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1927, MESSAGE_TEXT = 'killed'";
    ASSERT_EQ(c.Run("START TRANSACTION"), kNoError);
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);

    EXPECT_EQ(c.Run(killed), "killed");
    EXPECT_TRUE(c.events.empty());
    EXPECT_EQ(c.Id(), session);
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (2)"), kNoError);

    link.CloseAfterAnswerTo(killed);
    const std::string lost = c.Run(killed);
    EXPECT_EQ(lost.rfind(kTransactionLost, 0), 0u) << lost;
    EXPECT_NE(lost.find("(killed)"), std::string::npos) << lost;
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));

    EXPECT_EQ(c.Run("INSERT INTO t VALUES (3)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
    EXPECT_NE(c.Id(), session);
    EXPECT_EQ(Ids(server, "lost_by_close.t"), "3");
    RawConnection(server).Exec("DROP DATABASE lost_by_close");
}

// A statement over the server's max_allowed_packet: the server refuses it (1153) and closes the connection,
// or the close breaks the statement's write first (2006). Either way the connection is lost at that
// statement, told with what the transaction cost, and the next statement reconnects.
TEST(LostConnectionServerTest, AStatementOverTheServersPacketLimitLosesTheConnectionAtOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer second(server);
    ASSERT_NE(second.Params().port, 0u);
    CreateLostTable(second.Params());
    RawConnection(second.Params()).Exec("SET GLOBAL max_allowed_packet = 1048576");
    Watched c(second.Params(), "lost");
    const std::string session = c.Id();
    ASSERT_EQ(c.Run("START TRANSACTION"), kNoError);
    ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);

    const std::string tooLarge = c.Run("SELECT '" + std::string(2'000'000, 'a') + "'");
    EXPECT_EQ(tooLarge.rfind(kTransactionLost, 0), 0u) << tooLarge.substr(0, 300);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost"}));

    EXPECT_EQ(c.Run("INSERT INTO t VALUES (2)"), kNoError);
    EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
    EXPECT_NE(c.Id(), session);
    EXPECT_EQ(Ids(second.Params(), "lost.t"), "2");
}

} // namespace
