// A call that waits for the server hands control to the program between slices and can be stopped: Stop
// asks the server to end the statement (the connection stays), and a server that does not answer that loses
// the connection (the next statement reconnects). A call left alone runs to its end.
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/driver/server_wait.h"
#include "tests/common/disposable_server.h"
#include "tests/common/error_of.h"
#include "tests/data/components/wait_hooks.h"
#include "tests/data/driver/server_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using driver_test::kNoError;
using driver_test::SecondsSince;
using driver_test::StartsWith;
using testing_support::ErrorOf;
using Clock = std::chrono::steady_clock;

using driver_test::WaitHooks;

using Watched = driver_test::WatchedComponents;

// Whether another session still waits for the lock on t (the holder's lock is untouched).
bool TableStillLocked(const testing_support::ServerParams& server, const std::string& database)
{
    RawConnection probe(server, database);
    probe.Exec("SET SESSION lock_wait_timeout = 1, SESSION innodb_lock_wait_timeout = 1");
    const std::string sql = "UPDATE t SET v = v WHERE id = 1";
    const int rc = MySqlApi.mysql_real_query(probe.Handle(), sql.data(), sql.size());
    return rc != 0 && MySqlApi.mysql_errno(probe.Handle()) != 0;
}

// A scratch database with the table t of two rows, the session that takes and lets go of locks on it, and
// the components whose statements wait behind them, on the session `id`.
struct LockScene {
    LockScene(const testing_support::ServerParams& server, const char* name)
        : scratch(server, name), holder(server, scratch.Name()), c(server, scratch.Name()), id(c.Id())
    {
        holder.Exec("CREATE TABLE t (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        holder.Exec("INSERT INTO t VALUES (1, 1), (2, 2)");
    }
    ScratchDatabase scratch;
    RawConnection holder;
    Watched c;
    std::string id;
};

struct LockedCase {
    const char* name;
    std::vector<std::string> take;    // run by the lock holder before the statement
    const char* statement;            // waits behind the lock
    std::vector<std::string> release;
};

const LockedCase kLockedCases[] = {
    {"a table another session locked, read", {"LOCK TABLES t WRITE"}, "SELECT * FROM t", {"UNLOCK TABLES"}},
    {"a table another session locked, changed",
     {"LOCK TABLES t WRITE"},
     "UPDATE t SET v = 2 WHERE id = 1",
     {"UNLOCK TABLES"}},
    {"a row another transaction holds, changed",
     {"START TRANSACTION", "SELECT * FROM t WHERE id = 1 FOR UPDATE"},
     "UPDATE t SET v = 2 WHERE id = 1",
     {"COMMIT"}},
    {"a table another session locked, added to", {"LOCK TABLES t WRITE"}, "INSERT INTO t VALUES (3, 3)",
     {"UNLOCK TABLES"}},
};

TEST(ServerWaitServerTest, StopEndsAStatementThatWaitsForALockAndTheConnectionGoesOn)
{
    QUORVEX_REQUIRE_SERVER(server);
    for (const LockedCase& test : kLockedCases) {
        SCOPED_TRACE(test.name);
        LockScene scene(server, "stop");
        RawConnection& holder = scene.holder;
        Watched& c = scene.c;
        const std::string& id = scene.id;
        for (const std::string& sql : test.take) holder.Exec(sql);

        WaitHooks hooks;
        hooks.stopAfter = 0.3;
        const std::string error = c.Run(test.statement);
        const double sinceStop = hooks.SinceStop();
        EXPECT_TRUE(StartsWith(error, ServerStoppedText)) << error;
        EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
        EXPECT_GE(sinceStop, 0);
        EXPECT_LT(sinceStop, 1.0);
        EXPECT_GE(hooks.ended, 1);

        // The rest of the stopped command does not wait again: its next statement fails at once.
        const Clock::time_point held = Clock::now();
        EXPECT_EQ(c.Run("SELECT * FROM t"), ServerStoppedText);
        EXPECT_LT(SecondsSince(held), 0.2);
        // Back in the program's loop, the same connection takes the next statement at once.
        EndServerCommand();
        EXPECT_TRUE(TableStillLocked(server, scene.scratch.Name())) << "the holder's lock went";
        const Clock::time_point next = Clock::now();
        EXPECT_EQ(c.Id(), id);
        EXPECT_LT(SecondsSince(next), 1.0);
        EXPECT_TRUE(c.events.empty());

        for (const std::string& sql : test.release) holder.Exec(sql);
        // The stopped statement changed nothing.
        EXPECT_EQ(holder.Value("SELECT GROUP_CONCAT(id, ':', v ORDER BY id) FROM t"), "1:1,2:2");
    }
}

// Waits until as many sessions as Count run Statement on the server.
void WaitForSessionsRunning(RawConnection& probe, const std::string& statement, int count)
{
    const std::string sql =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = " + QuoteSqlString(statement);
    const Clock::time_point start = Clock::now();
    while (probe.Value(sql) != std::to_string(count)) {
        if (SecondsSince(start) > 5) {
            ADD_FAILURE() << count << " sessions never ran " << statement;
            return;
        }
        usleep(10000);
    }
}

struct AnsweredCase {
    const char* name;
    std::vector<std::string> take;    // run by the lock holder before the statement
    std::vector<std::string> release; // run by the holder just before the stop reaches the server; none: the
                                      // stop ends the statement
    const char* statement;
    bool streamed; // opened as a streamed dataset, else executed
    bool stopped;  // the statement fails with the stop and the server's answer, else it ends well
    const char* rows;
    const char* after = nullptr; // a script's next statement: the script ends with the stop before it
};

const AnsweredCase kAnsweredCases[] = {
    {"a SLEEP the stop ends, executed", {}, {}, "SELECT SLEEP(8)", false, true, "1:1,2:2"},
    {"a SLEEP the stop ends, streamed", {}, {}, "SELECT SLEEP(8)", true, true, "1:1,2:2"},
    {"a SELECT that ended before the stop reached it, streamed",
     {"LOCK TABLES t WRITE"},
     {"UNLOCK TABLES"},
     "SELECT id FROM t",
     true,
     false,
     "1:1,2:2"},
    {"an UPDATE that ended before the stop reached it",
     {"START TRANSACTION", "SELECT * FROM t WHERE id = 1 FOR UPDATE"},
     {"COMMIT"},
     "UPDATE t SET v = 5 WHERE id = 1",
     false,
     false,
     "1:5,2:2"},
    {"a script whose UPDATE ended before the stop reached it",
     {"START TRANSACTION", "SELECT * FROM t WHERE id = 1 FOR UPDATE"},
     {"COMMIT"},
     "UPDATE t SET v = 5 WHERE id = 1",
     false,
     false,
     "1:5,2:2",
     "UPDATE t SET v = 6 WHERE id = 2"},
};

// Whatever the server answers after a stop is read: a statement the stop ended says so with the server's
// answer, one that ended before the stop reached the server gives its result as it ended (a streamed one on
// the dataset's own connection). Either way the rest of the command is held (a script ends there). The
// transaction's connection takes the next command at once, on the same session, which a stop that came too
// late does not interrupt.
TEST(ServerWaitServerTest, WhatTheServerAnswersAfterAStopIsReadAndTheConnectionGoesOn)
{
    QUORVEX_REQUIRE_SERVER(server);
    for (const AnsweredCase& test : kAnsweredCases) {
        SCOPED_TRACE(test.name);
        LockScene scene(server, "answered");
        RawConnection& holder = scene.holder;
        Watched& c = scene.c;
        const std::string& id = scene.id;
        for (const std::string& sql : test.take) holder.Exec(sql);

        bool killing = false;
        SetServerStopHook([&] {
            killing = true;
            if (test.release.empty()) return;
            // The statement waits on the server; once the lock has gone, it ends there before the KILL comes.
            RawConnection probe(server);
            WaitForSessionsRunning(probe, test.statement, 1);
            for (const std::string& sql : test.release) holder.Exec(sql);
            WaitForSessionsRunning(probe, test.statement, 0);
        });
        WaitHooks hooks;
        hooks.stopAfter = 0.3;
        TZMySqlQuery query;
        query.SetDatabase(&c.database);
        query.SetTransaction(&c.transaction);
        query.ExtraOptions.Exclude(moStoreResult);
        query.Sql().SetText(test.statement);
        std::string error;
        if (test.after)
            error = ErrorOf([&] { c.transaction.ExecuteScript(std::string(test.statement) + ";\n" + test.after); });
        else
            error = test.streamed ? ErrorOf([&] { query.Open(); }) : c.Run(test.statement);
        SetServerStopHook({});
        EXPECT_TRUE(killing) << "no stop was sent";
        EXPECT_TRUE(ServerStopAsked());
        if (test.after) {
            EXPECT_EQ(error, ServerStoppedText);
        } else if (test.stopped) {
            EXPECT_TRUE(StartsWith(error, ServerStoppedText)) << error;
            EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, kNoError);
        }
        if (test.streamed && !test.stopped) {
            query.Last();
            EXPECT_EQ(query.RecordCount(), 2);
        }
        query.Close();

        EXPECT_EQ(c.Run("SELECT 1"), std::string(ServerStoppedText));
        EndServerCommand();
        EXPECT_FALSE(ServerStopAsked());
        EXPECT_EQ(c.Id(), id);
        EXPECT_EQ(c.transaction.ExecuteFunction("SLEEP(0.3)"), "0") << "the late stop interrupted the next statement";
        EXPECT_TRUE(c.events.empty());
        for (const std::string& sql : test.release) holder.Exec(sql);
        EXPECT_EQ(holder.Value("SELECT GROUP_CONCAT(id, ':', v ORDER BY id) FROM t"), test.rows);
    }
}

// A posted row whose INSERT the server ended before the stop reached it: the post goes on as if no stop had
// come, so that the row shows the number the server gave it and the transaction's COMMIT follows.
TEST(ServerWaitServerTest, APostWhoseInsertEndedBeforeTheStopReadsItsIdAndCommits)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "late_stop");
    RawConnection holder(server, scratch.Name());
    holder.Exec("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10)) ENGINE=InnoDB "
                "AUTO_INCREMENT = 17");
    Watched c(server, scratch.Name());
    c.transaction.SetTransactSafe(true);
    const std::string id = c.Id();
    TZMySqlTable table;
    table.SetDatabase(&c.database);
    table.SetTransaction(&c.transaction);
    table.SetTableName("t");
    table.SetReadOnly(false);
    table.Open();

    // The holder's gap lock keeps every INSERT waiting (the open transaction's table cannot be locked whole).
    holder.Exec("START TRANSACTION");
    holder.Exec("SELECT * FROM t WHERE id > 0 FOR UPDATE");
    bool killing = false;
    SetServerStopHook([&] {
        killing = true;
        RawConnection probe(server);
        const std::string running = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id +
                                    " AND INFO LIKE 'INSERT%'";
        const Clock::time_point start = Clock::now();
        while (probe.Value(running) != "1" && SecondsSince(start) < 5) usleep(10000);
        holder.Exec("COMMIT");
        while (probe.Value(running) != "0" && SecondsSince(start) < 10) usleep(10000);
    });
    WaitHooks hooks;
    hooks.stopAfter = 0.3;
    table.Append();
    table.FieldByName("name")->SetAsString("late");
    const std::string error = ErrorOf([&] { table.Post(); });
    SetServerStopHook({});
    EXPECT_TRUE(killing) << "no stop was sent";
    EXPECT_TRUE(ServerStopAsked());
    EXPECT_EQ(error, kNoError);
    EXPECT_EQ(table.FieldByName("id")->AsInteger(), 17);
    // Committed: another session sees the row.
    EXPECT_EQ(holder.Value("SELECT name FROM t WHERE id = 17"), "late");
    EndServerCommand();
    EXPECT_EQ(c.Id(), id);
    EXPECT_TRUE(c.events.empty());
    table.Close();
    c.transaction.SetTransactSafe(false);
}

TEST(ServerWaitServerTest, AServerThatDoesNotAnswerTheStopLosesTheConnectionAndTheNextStatementReconnects)
{
    QUORVEX_REQUIRE_SERVER(server);
    testing_support::DisposableServer frozen(server);
    ASSERT_NE(frozen.Params().port, 0u);
    {
        RawConnection raw(frozen.Params());
        raw.Exec("CREATE DATABASE hung");
        raw.Exec("CREATE TABLE hung.t (id INT PRIMARY KEY) ENGINE=InnoDB");
    }
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        Watched c(frozen.Params(), "hung");
        if (inTransaction) {
            ASSERT_EQ(c.Run("START TRANSACTION"), kNoError);
            ASSERT_EQ(c.Run("INSERT INTO t VALUES (1)"), kNoError);
        }
        frozen.Freeze();
        std::string error;
        double sinceStop = -1;
        {
            WaitHooks hooks;
            hooks.stopAfter = 0.3;
            error = c.Run("SELECT COUNT(*) FROM t");
            sinceStop = hooks.SinceStop();
            EXPECT_TRUE(hooks.stopping);
        }
        frozen.Thaw();
        EndServerCommand();
        // The frozen server answered nothing: not the stop either.
        const std::string dropped = ServerDropText(TStopDrop::Unanswered);
        EXPECT_NE(error.find(dropped.substr(0, dropped.find(". ") + 1)), std::string::npos) << error;
        if (inTransaction) {
            EXPECT_TRUE(StartsWith(error, "The connection to the server was lost inside a transaction")) << error;
        }
        EXPECT_GE(sinceStop, kStopAnswerSeconds - 0.5);
        EXPECT_LT(sinceStop, kStopAnswerSeconds + 1);

        EXPECT_EQ(c.Run("SELECT 1"), kNoError);
        EXPECT_EQ(c.events, (std::vector<std::string>{"lost", "reconnected"}));
        // The lost transaction's work is gone.
        EXPECT_EQ(c.transaction.ExecuteFunction("(SELECT COUNT(*) FROM t)"), "0");
    }

    // A connect that waits for the server's greeting is given up at once.
    frozen.Freeze();
    std::string error;
    double sinceStop = -1;
    {
        WaitHooks hooks;
        hooks.stopAfter = 0.3;
        error = ErrorOf([&] { Watched c(frozen.Params(), "hung"); });
        sinceStop = hooks.SinceStop();
    }
    frozen.Thaw();
    EXPECT_NE(error.find(ServerStoppedText), std::string::npos) << error;
    EXPECT_GE(sinceStop, 0);
    EXPECT_LT(sinceStop, 1.0);
}

// A streamed dataset of rows that the server sends half a second apart (each bigger than its network buffer,
// so sent at once), on the components of the session `id`.
struct RowsApartScene {
    RowsApartScene(const testing_support::ServerParams& server, const char* name, int rows)
        : scratch(server, name), c(server, scratch.Name()), id(c.Id())
    {
        query.SetDatabase(&c.database);
        query.SetTransaction(&c.transaction);
        query.ExtraOptions.Exclude(moStoreResult);
        query.Sql().SetText("SELECT seq, SLEEP(IF(seq = 1, 0, 0.5)) AS s, REPEAT('x', 17000) AS pad FROM seq_1_to_" +
                            std::to_string(rows));
    }
    // The error of opening and reading every row.
    std::string ReadAll()
    {
        return ErrorOf([&] {
            query.Open();
            query.Last();
        });
    }
    ScratchDatabase scratch;
    Watched c;
    std::string id;
    TZMySqlQuery query;
};

// The wait for a streamed result's next row is a call of its connection like any: the program gets its turns
// in it and Stop ends the statement there; the rest of the command is held, and the transaction's connection
// takes the next command on the same session.
TEST(ServerWaitServerTest, AStreamedResultStoppedBetweenItsRowsEndsThereAndTheConnectionGoesOn)
{
    QUORVEX_REQUIRE_SERVER(server);
    RowsApartScene scene(server, "rows_apart", 10);
    Watched& c = scene.c;
    WaitHooks hooks;
    hooks.stopAfter = 0.2;
    const Clock::time_point start = Clock::now();
    const std::string error = scene.ReadAll();
    EXPECT_LT(SecondsSince(start), 2.5) << "the stop did not end the rows' statement";
    EXPECT_TRUE(StartsWith(error, ServerStoppedText)) << error;
    EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
    EXPECT_GT(hooks.turns, 0);
    EXPECT_TRUE(ServerStopAsked());
    scene.query.Close();

    EXPECT_EQ(c.Run("SELECT 1"), ServerStoppedText);
    EndServerCommand();
    EXPECT_EQ(c.Id(), scene.id);
    EXPECT_EQ(c.transaction.ExecuteFunction("SLEEP(0.3)"), "0") << "the late stop interrupted the next statement";
    EXPECT_TRUE(c.events.empty());
}

// A failure of the program's turn in a row's wait never goes through the client library: the result's next
// row throws it, and the rows and the connection are read on as ever.
TEST(ServerWaitServerTest, AFailureInTheTurnOfARowsWaitIsThrownByTheResultsNextRow)
{
    QUORVEX_REQUIRE_SERVER(server);
    RowsApartScene scene(server, "row_failure", 3);
    WaitHooks hooks;
    bool thrown = false;
    hooks.Turn = [&](const TServerWait&) {
        if (thrown) return;
        thrown = true;
        throw Exception("failed in the turn");
    };
    EXPECT_EQ(scene.ReadAll(), "failed in the turn");
    scene.query.Close();
    EXPECT_EQ(scene.c.Run("SELECT 1"), kNoError);
    EXPECT_EQ(scene.c.Id(), scene.id);
    EXPECT_EQ(scene.ReadAll(), kNoError);
    EXPECT_EQ(scene.query.RecordCount(), 3);
    scene.query.Close();
    EXPECT_TRUE(scene.c.events.empty());
}

// A result closed before its last row reads the rest as it goes: a failure of the program's turn meanwhile is
// not thrown out of the close (it runs in destructors too), and the connection takes the next statement.
TEST(ServerWaitServerTest, AFailureInTheTurnWhileAClosedResultReadsItsRestStaysInsideTheClose)
{
    QUORVEX_REQUIRE_SERVER(server);
    RowsApartScene scene(server, "close_failure", 3);
    scene.query.Open();
    ASSERT_EQ(scene.query.RecordCount(), 1);
    WaitHooks hooks;
    int thrown = 0;
    hooks.Turn = [&](const TServerWait&) {
        ++thrown;
        throw Exception("failed in the turn");
    };
    EXPECT_EQ(ErrorOf([&] { scene.query.Close(); }), kNoError);
    EXPECT_GT(thrown, 0);
    EXPECT_FALSE(scene.query.Active());
    hooks.Turn = {};
    EXPECT_EQ(scene.c.Run("SELECT 1"), kNoError);
    EXPECT_EQ(scene.c.Id(), scene.id);
    EXPECT_TRUE(scene.c.events.empty());
}

TEST(ServerWaitServerTest, ACallLeftAloneRunsToItsEndWhileTheProgramGetsItsTurns)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "alone");
    Watched c(server, scratch.Name());
    WaitHooks hooks;
    // Longer than the connect time-out: statements have no time limit of their own.
    const std::string slept =
        c.transaction.ExecuteFunction("SLEEP(" + std::to_string(MySqlConnectTimeout() + 1) + ")");
    EXPECT_EQ(slept, "0");
    EXPECT_GT(hooks.turns, 100);
    EXPECT_FALSE(hooks.stopping);

    // Every row of a streamed and of a stored result.
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "stored");
        TZMySqlQuery query;
        query.SetDatabase(&c.database);
        query.SetTransaction(&c.transaction);
        if (streamed) query.ExtraOptions.Exclude(moStoreResult);
        query.Sql().SetText("SELECT seq, CONCAT('row ', seq) AS t FROM seq_1_to_200000");
        query.Open();
        query.Last();
        EXPECT_EQ(query.RecordCount(), 200000);
        EXPECT_EQ(query.FieldByName("t")->AsString(), "row 200000");
        query.Close();
    }
}

TEST(ServerWaitServerTest, AStatementOnAConnectionThatWaitsIsRefusedAndTheWaitingOneEndsWell)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "busy");
    Watched c(server, scratch.Name());
    Watched other(server, scratch.Name());
    WaitHooks hooks;
    std::string refused;
    std::string elsewhere;
    hooks.Turn = [&](const TServerWait&) {
        if (!refused.empty()) return;
        refused = c.Run("SELECT 1");
        // Another connection is free to work meanwhile.
        elsewhere = other.Run("SELECT 1");
    };
    EXPECT_EQ(c.transaction.ExecuteFunction("SLEEP(0.5)"), "0");
    EXPECT_EQ(refused, ServerBusyText);
    EXPECT_EQ(elsewhere, kNoError);
    EXPECT_EQ(c.Run("SELECT 1"), kNoError);
    EXPECT_TRUE(c.events.empty());
}

} // namespace
