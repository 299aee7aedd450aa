// The database, transaction and batch components on the sandbox server.
#include "data/components/batch_sql.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "platform/core/exceptions.h"
#include "tests/common/error_of.h"
#include "tests/data/driver/server_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using driver_test::MonitorLog;
using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using Lines = std::vector<std::string>;

// The port is a number in the server parameters but text in the component, hence the conversion.
// Nothing connects here, and tests that need no default database pass an empty name.
void SetParams(TZDatabase& database, const testing_support::ServerParams& server, const std::string& name)
{
    database.SetHost(server.host);
    database.SetPort(std::to_string(server.port));
    database.SetLogin(server.user);
    database.SetPassword(server.password);
    database.SetDatabase(name);
}

// A database component with one transaction on a scratch database.
struct Pair {
    Pair(const testing_support::ServerParams& server, const std::string& name)
    {
        // The parameters are in place before the transaction is attached, so the first connect
        // from either side already finds them.
        SetParams(database, server, name);
        transaction.SetDatabase(&database);
    }
    // Declared before the transaction, so it is built first and destroyed last; the transaction's
    // pointer to it stays valid for the whole life of the pair.
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
};

using testing_support::ErrorOf;

TEST(DatabaseComponentsServerTest, ConnectAndDisconnectAreReported)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "connect");
    // The log has to exist before the connect, or its first line would be missed.
    MonitorLog log;
    Pair p(server, scratch.Name());
    p.database.SetConnected(true);
    // Only the database was switched on, and the attached transaction followed; switching it off
    // takes the transaction down as well.
    EXPECT_TRUE(p.transaction.Connected());
    p.database.SetConnected(false);
    EXPECT_FALSE(p.transaction.Connected());
    // Two components changed state, yet each change gives a single line.
    EXPECT_EQ(log.lines, (Lines{"CONNECT " + scratch.Name() + " => OK.", "DISCONNECT " + scratch.Name() + " => OK."}));
}

TEST(DatabaseComponentsServerTest, WrongPasswordRaisesTheServersText)
{
    QUORVEX_REQUIRE_SERVER(server);
    MonitorLog log;
    Pair p(server, "");
    // Replaces the right password that Pair has set, before anything has connected.
    p.database.SetPassword("not-the-password");
    const std::string error = ErrorOf([&] { p.transaction.Connect(); });
    EXPECT_NE(error.find("Access denied for user"), std::string::npos) << error;
    EXPECT_FALSE(p.transaction.Connected());
    // The two blanks stand around an empty database name. The log carries a general text, while
    // the exception carries the server's own.
    EXPECT_EQ(log.lines, (Lines{"CONNECT  => Server connection error"}));

    // Through the database: it stays unconnected although its own driver connected.
    EXPECT_NE(ErrorOf([&] { p.database.Connect(); }).find("Access denied"), std::string::npos);
    EXPECT_FALSE(p.database.Connected());
}

TEST(DatabaseComponentsServerTest, ExecuteFunctionReturnsTheServersValueOrRaisesItsError)
{
    QUORVEX_REQUIRE_SERVER(server);
    Pair p(server, "");
    p.transaction.Connect();
    const std::string now = p.transaction.ExecuteFunction("NOW()");
    // regex_match must cover the whole text, so quotes, blanks or fractional seconds around the
    // value would fail the check.
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << now;
    // CONCAT with a NULL argument is NULL, which comes back as empty text. A caller cannot tell it
    // from an empty string or from a missing row.
    EXPECT_EQ(p.transaction.ExecuteFunction("CONCAT('a', NULL)"), "");
    EXPECT_EQ(p.transaction.ExecuteFunction("1 FROM DUAL WHERE 1 = 0"), ""); // no row
    const std::string error = ErrorOf([&] { p.transaction.ExecuteFunction("NO_SUCH_FUNCTION_HERE()"); });
    EXPECT_NE(error.find("NO_SUCH_FUNCTION_HERE"), std::string::npos) << error;
    // The connection is still in order.
    EXPECT_EQ(p.transaction.ExecuteFunction("1 + 1"), "2");
}

TEST(DatabaseComponentsServerTest, ScriptWithCommentsAndQuotedSemicolonsRunsStatementByStatement)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "script");
    Pair p(server, scratch.Name());
    p.transaction.Connect();
    p.transaction.ExecuteSql("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
    p.transaction.ExecuteSql("INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    // Counter and log start after the table is filled, so the CREATE and the first INSERT are not
    // in the numbers below.
    int changes = 0;
    p.transaction.OnDataChange = [&](TObject*) { ++changes; };
    MonitorLog log;

    // Each piece has its own trap: a comment before the first statement, a semicolon inside
    // quotes, a comment between DELETE and its WHERE, and a last piece that is nothing but a
    // comment.
    const std::string script =
        "-- tidy up\n"
        "INSERT INTO t VALUES (4, 'semi;colon'); # a new row\n"
        "DELETE FROM t # the old row only\n"
        "WHERE id = 1;\n"
        "UPDATE t SET name = 'x;y' -- both remaining\n"
        "  WHERE id IN (2, 3);\n"
        "/* done */";
    // The result is the row count of the last statement, not a sum: INSERT and DELETE touch one
    // row each, the UPDATE touches ids 2 and 3.
    EXPECT_EQ(p.transaction.ExecuteScript(script), 2);
    EXPECT_EQ(changes, 3);
    // Comments between statements are dropped and the closing semicolon is cut off, but a comment
    // inside a statement is sent with it. The final comment alone sends nothing.
    EXPECT_EQ(log.lines, (Lines{"INSERT INTO t VALUES (4, 'semi;colon') => OK.",
                                "DELETE FROM t # the old row only\nWHERE id = 1 => OK.",
                                "UPDATE t SET name = 'x;y' -- both remaining\n  WHERE id IN (2, 3) => OK."}));
    RawConnection raw(server, scratch.Name());
    EXPECT_EQ(raw.Value("SELECT GROUP_CONCAT(id, '=', name ORDER BY id) FROM t"), "2=x;y,3=x;y,4=semi;colon");

    // A failing statement stops the script: nothing after it runs.
    EXPECT_NE(ErrorOf([&] { p.transaction.ExecuteScript("DELETE FROM t WHERE id = 2; BAD STATEMENT; DELETE FROM t"); })
                  .find("SQL syntax"),
              std::string::npos);
    // Of the three rows, id 2 went before the error. Had the last DELETE run, the count would be
    // 0.
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM t"), "2");
    EXPECT_EQ(changes, 4); // the DELETE before the failing statement, not the failing one
}

TEST(DatabaseComponentsServerTest, ReentrantConnectFromBeforeConnectEndsConnectedWithTheNewPort)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "reentry");
    Pair p(server, scratch.Name());
    const std::string rightPort = std::to_string(server.port);
    // A wrong port to begin with: the connect succeeds only if the handler's change is taken up.
    p.database.SetPort("1");
    int afterConnects = 0;
    // The port check ends the recursion: the handler's own Connect can raise this event again, and
    // by then the port is right, so nothing more happens.
    p.database.BeforeConnect = [&](TObject*) {
        if (p.database.Port() != rightPort) {
            p.database.Disconnect();
            p.database.SetPort(rightPort);
            p.database.Connect();
        }
    };
    p.database.AfterConnect = [&](TObject*) { ++afterConnects; };
    MonitorLog log;

    p.transaction.Connect();
    EXPECT_TRUE(p.database.Connected());
    EXPECT_TRUE(p.transaction.Connected());
    EXPECT_EQ(p.database.DirConnect()->Port, rightPort);
    // One call for the connect made inside the handler and one for the outer connect that goes on
    // after it.
    EXPECT_EQ(afterConnects, 2);
    const std::string db = scratch.Name();
    // The handler's Disconnect comes before any connection exists and leaves no line. The inner
    // connect is the first line; the outer one then drops that connection and makes its own.
    EXPECT_EQ(log.lines, (Lines{"CONNECT " + db + " => OK.", "DISCONNECT " + db + " => OK.", "CONNECT " + db + " => OK."}));
    EXPECT_EQ(p.transaction.ExecuteFunction("DATABASE()"), db);
}

TEST(DatabaseComponentsServerTest, CreatesAndDropsADatabaseWhoseNameHasABlank)
{
    QUORVEX_REQUIRE_SERVER(server);
    // The blanks make the name valid only when quoted in the statements. The process id keeps
    // simultaneous runs on one server apart.
    const std::string name = "quorvex drv blank " + std::to_string(getpid());
    Pair p(server, name);
    p.database.CreateDatabase("");
    // Creating leaves the component connected, with the new database as the session's current one.
    EXPECT_TRUE(p.database.Connected());
    EXPECT_EQ(p.transaction.ExecuteFunction("DATABASE()"), name);

    p.database.DropDatabase();
    EXPECT_FALSE(p.database.Connected());
    RawConnection raw(server);
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '" + name + "'"), "0");
    // The first drop closed the connection and removed the database, so a second one ends in the
    // connection error, not in an SQL error about an unknown database.
    EXPECT_EQ(ErrorOf([&] { p.database.DropDatabase(); }), "Server connection error");
}

TEST(DatabaseComponentsServerTest, TransactSafeCommitsAndRollsBack)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "safe");
    Pair p(server, scratch.Name());
    p.transaction.Connect();
    // The engine is named because a rollback has no effect on a table without transactions,
    // whatever the server's default is.
    p.transaction.ExecuteSql("CREATE TABLE t (id INT) ENGINE=InnoDB");
    MonitorLog log;
    p.transaction.SetTransactSafe(true); // sends BEGIN on the open connection
    // Without this the INSERT would be committed at once, as the second half of the test shows,
    // and the rollback would find nothing to undo.
    p.transaction.AutoCommit = false;
    p.transaction.ExecuteSql("INSERT INTO t VALUES (1)");
    int rollbacks = 0;
    p.transaction.OnRollback = [&](TObject*) { ++rollbacks; };
    p.transaction.Rollback();
    EXPECT_EQ(rollbacks, 1);
    // Asked on the same session, which would see its own uncommitted row, so 0 proves the rollback
    // itself.
    EXPECT_EQ(p.transaction.ExecuteFunction("COUNT(*) FROM t"), "0");

    p.transaction.AutoCommit = true;
    log.lines.clear();
    p.transaction.ExecuteSql("INSERT INTO t VALUES (2)");
    // With both switches on, a statement is followed by its commit and by the BEGIN of the next
    // transaction.
    EXPECT_EQ(log.lines, (Lines{"INSERT INTO t VALUES (2) => OK.", "COMMIT => OK.", "BEGIN => OK."}));
    EXPECT_EQ(p.transaction.AffectedRowsText(), "AR: 0"); // of the BEGIN that followed
    RawConnection raw(server, scratch.Name());
    // Another session sees the row only because it was committed.
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM t"), "1");

    p.transaction.SetTransactSafe(false);
    log.lines.clear();
    p.transaction.ExecuteSql("INSERT INTO t VALUES (3), (4)");
    // No COMMIT or BEGIN follows now, so the count is still that of the INSERT.
    EXPECT_EQ(p.transaction.AffectedRowsText(), "AR: 2");
    EXPECT_EQ(log.lines, (Lines{"INSERT INTO t VALUES (3), (4) => OK."}));
}

TEST(DatabaseComponentsServerTest, BatchRunsItsLinesAndKeepsTheCountOfTheLastStatement)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "batch");
    Pair p(server, scratch.Name());
    // Declared after the pair, so the batch is gone before the transaction it points to.
    TZBatchSql batch;
    batch.SetTransaction(&p.transaction);
    int before = 0;
    int after = 0;
    batch.BeforeExecute = [&](TObject*) { ++before; };
    batch.AfterExecute = [&](TObject*) { ++after; };

    // The INSERT begins on this line and ends on the next: statements are divided by semicolons,
    // not by lines.
    batch.Sql()->Add("CREATE TABLE t (id INT); INSERT INTO t VALUES (1), (2),");
    batch.Sql()->Add("  (3);");
    batch.Sql()->Add("UPDATE t SET id = id + 10 WHERE id > 1");
    batch.ExecuteBatch(); // connects the transaction itself
    EXPECT_TRUE(p.transaction.Connected());
    // The UPDATE moves ids 2 and 3 to 12 and 13, which makes 2 rows; the three inserted before it
    // do not count.
    EXPECT_EQ(batch.RowsAffected(), 2);
    // The events frame the batch as a whole: three statements, one call each.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);

    MonitorLog log;
    batch.Sql()->Clear();
    batch.Sql()->Add("");
    batch.ExecuteBatch();
    // The 2 of the previous run is reset even though no statement was sent.
    EXPECT_EQ(batch.RowsAffected(), 0);
    EXPECT_TRUE(log.lines.empty());

    batch.Sql()->Clear();
    batch.Sql()->Add("DELETE FROM t WHERE id = 1; DELETE FROM no_such_table; DELETE FROM t");
    EXPECT_THROW(batch.ExecuteBatch(), EDatabaseError);
    // The first DELETE did remove a row, but a failed batch reports 0.
    EXPECT_EQ(batch.RowsAffected(), 0);
    // The second call came from the empty batch. The failed one raised its exception without
    // reaching AfterExecute.
    EXPECT_EQ(after, 2);
    // Ids 12 and 13 are left: id 1 was deleted before the error, and the last DELETE never ran.
    EXPECT_EQ(p.transaction.ExecuteFunction("COUNT(*) FROM t"), "2");
}

} // namespace
