// The drivers on the sandbox server: connection reports, transaction statements, failed connects and
// commits, results of every kind consumed, stored and streamed cursors, and database creation and deletion.
#include "data/driver/dir_mysql_connect.h"
#include "data/driver/dir_mysql_query.h"
#include "data/driver/dir_mysql_transact.h"
#include "data/driver/type_mapping.h"
#include "platform/core/exceptions.h"
#include "tests/data/driver/server_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using driver_test::MonitorLog;
using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using Lines = std::vector<std::string>;

// The port is handed over as text, because the driver keeps it that way; a test can then replace
// it with something that is not a number.
void SetParams(TDirConnect& connect, const testing_support::ServerParams& server, const std::string& database)
{
    connect.Host = server.host;
    connect.Port = std::to_string(server.port);
    connect.Login = server.user;
    connect.Password = server.password;
    connect.Database = database;
}

// A connection driver, a transaction driver and a stored-result cursor on one scratch database.
struct DriverSet {
    // Only wires the drivers together. The server is not reached before transact.Open, so a test
    // can still change the password, the port or TransactSafe after this.
    DriverSet(const testing_support::ServerParams& server, const std::string& database)
    {
        SetParams(connect, server, database);
        connect.Connect();
        transact.Connect = &connect;
        query.Connect = &connect;
        query.Transact = &transact;
    }
    // Runs a statement to its end and returns its row count; the cursor is not left open.
    std::int64_t Execute(const std::string& sql)
    {
        query.Sql = sql;
        return query.ExecuteSql();
    }
    // Leaves the cursor on the first row of the result; success shows in query.Status.
    void Open(const std::string& sql)
    {
        query.Sql = sql;
        query.Open();
    }
    // The order matters on destruction: the query goes first, then the transaction, then the
    // connection they both point to.
    TDirMySqlConnect connect;
    TDirMySqlTransact transact;
    TDirMySqlQuery query;
};

TEST(TransactDriverServerTest, ReportsConnectTransactionStatementsAndDisconnect)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "reports");
    // Created before the drivers, so it would also catch a report made while they are being set
    // up; the list below shows there is none.
    MonitorLog log;
    DriverSet d(server, scratch.Name());
    const std::string db = scratch.Name();

    // With this set, opening sends BEGIN and closing sends ROLLBACK.
    d.transact.TransactSafe = true;
    d.transact.Open();
    ASSERT_EQ(d.transact.Status, TDirStatus::Ok) << d.transact.GetErrorMsg();
    // A commit sends COMMIT and then BEGIN at once, so the driver is inside a transaction again.
    d.transact.Commit();
    EXPECT_EQ(d.transact.Status, TDirStatus::Ok);
    d.transact.Open(); // open again: the old connection is closed first
    d.transact.Close();
    EXPECT_FALSE(d.transact.Active);
    // Ten lines from four calls: Open gives CONNECT and BEGIN, Commit gives COMMIT and BEGIN, the
    // second Open gives ROLLBACK, DISCONNECT, CONNECT and BEGIN, and Close gives ROLLBACK and
    // DISCONNECT.
    EXPECT_EQ(log.lines, (Lines{"CONNECT " + db + " => OK.", "BEGIN => OK.", "COMMIT => OK.", "BEGIN => OK.",
                                "ROLLBACK => OK.", "DISCONNECT " + db + " => OK.", "CONNECT " + db + " => OK.",
                                "BEGIN => OK.", "ROLLBACK => OK.", "DISCONNECT " + db + " => OK."}));

    // Without TransactSafe nothing is sent; commit succeeds while open and fails while closed.
    log.lines.clear();
    d.transact.TransactSafe = false;
    d.transact.Open();
    d.transact.Commit();
    EXPECT_EQ(d.transact.Status, TDirStatus::Ok);
    d.transact.Close();
    // After Close there is nothing to roll back, so the status turns to Fail and no line is
    // logged.
    d.transact.Rollback();
    EXPECT_EQ(d.transact.Status, TDirStatus::Fail);
    EXPECT_EQ(log.lines, (Lines{"CONNECT " + db + " => OK.", "DISCONNECT " + db + " => OK."}));
}

TEST(TransactDriverServerTest, FailedOpenReportsConnectionErrorAndKeepsTheServersReason)
{
    QUORVEX_REQUIRE_SERVER(server);
    MonitorLog log;
    DriverSet d(server, "");
    // Changed after the drivers were wired; the password is read when the transaction opens.
    d.connect.Password = "not-the-password";
    d.transact.Open();
    EXPECT_EQ(d.transact.Status, TDirStatus::Fail);
    EXPECT_FALSE(d.transact.Active);
    EXPECT_EQ(d.transact.Handle(), nullptr); // the record is closed at once
    // The database name is empty here, which leaves two blanks after CONNECT.
    EXPECT_EQ(log.lines, (Lines{"CONNECT  => Server connection error"}));
    // The log gets only the general text, while GetErrorMsg keeps what the server said, although
    // the handle is already gone.
    EXPECT_NE(d.transact.GetErrorMsg().find("Access denied for user"), std::string::npos)
        << d.transact.GetErrorMsg();
}

TEST(TransactDriverServerTest, PortThatIsNotANumberRaisesConversionError)
{
    QUORVEX_REQUIRE_SERVER(server);
    DriverSet d(server, "");
    // A letter o stands among the digits. This fails in the conversion, before any server is
    // involved, and so arrives as an exception and not just as a status.
    d.connect.Port = "33o6";
    EXPECT_THROW(d.transact.Open(), EConvertError);
    // The status must be right even though Open was left by an exception.
    EXPECT_EQ(d.transact.Status, TDirStatus::Fail);
    EXPECT_FALSE(d.transact.Active);
}

TEST(TransactDriverServerTest, FailedCommitIsAFailure)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "commit");
    DriverSet d(server, scratch.Name());
    d.transact.TransactSafe = true;
    d.transact.Open();
    ASSERT_TRUE(d.transact.Active);
    // Asked on the driver's own connection, so the id is the one to be killed below.
    d.Open("SELECT CONNECTION_ID()");
    const std::string id = d.query.Field(0);
    // Closed before the kill, so that COMMIT is the next thing the driver sends.
    d.query.Close();

    // A second connection is needed, since the first must learn of the kill only when it commits.
    RawConnection killer(server);
    killer.Exec("KILL CONNECTION " + id);
    // Logging starts here, which makes the first line the one for the COMMIT.
    MonitorLog log;
    d.transact.Commit();
    EXPECT_EQ(d.transact.Status, TDirStatus::Fail);
    EXPECT_FALSE(d.transact.GetErrorMsg().empty());
    ASSERT_GE(log.lines.size(), 1u);
    // Only success is ruled out, as the exact text comes from the client library.
    EXPECT_NE(log.lines[0], "COMMIT => OK.");

    // The ROLLBACK of the close fails as well, and is not reported as a success.
    log.lines.clear();
    // Close still tries the ROLLBACK on the dead connection and then disconnects, hence two lines.
    d.transact.Close();
    ASSERT_EQ(log.lines.size(), 2u);
    // A search from the end that may only match at position 0 is a test for a prefix.
    EXPECT_EQ(log.lines[0].rfind("ROLLBACK => ", 0), 0u);
    EXPECT_NE(log.lines[0], "ROLLBACK => OK.");
    EXPECT_FALSE(d.transact.Active);
}

// Every statement that returns result sets is read to the end, so the next statement on the connection
// runs; the count is the rows of its (first) result set.
TEST(CursorDriverServerTest, ResultSetsAreConsumedWhateverTheFirstWord)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "results");
    {
        // The block closes this connection before the drivers start.
        RawConnection raw(server, scratch.Name());
        raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(10))");
        raw.Exec("INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c')");
        // The first result set has one row and the second has two, so a count taken from the wrong
        // set, or from both, would not be 1.
        raw.Exec("CREATE PROCEDURE two_results() BEGIN SELECT 1; SELECT 2 UNION SELECT 3; END");
    }
    DriverSet d(server, scratch.Name());
    d.transact.Open();
    ASSERT_TRUE(d.transact.Active);

    // The two changing statements stand last, after the reads. UPDATE counts the rows it changed,
    // ids 2 and 3, and DELETE finds none.
    const struct {
        const char* sql;
        std::int64_t rows;
    } rows[] = {
        {"SELECT * FROM t", 3},
        {"  select id from t where id > 1", 2},
        {"SHOW TABLES", 1},
        {"DESCRIBE t", 2},
        {"EXPLAIN SELECT * FROM t", 1},
        {"(SELECT 1) UNION (SELECT 2)", 2},
        {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", 1},
        {"VALUES (1), (2), (3)", 3},
        {"CHECK TABLE t", 1},
        {"ANALYZE TABLE t", 1},
        {"CALL two_results()", 1},
        {"/* leading comment */ SELECT 1", 1},
        {"UPDATE t SET name = 'z' WHERE id >= 2", 2},
        {"DELETE FROM t WHERE id = 99", 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(d.Execute(row.sql), row.rows) << row.sql;
        EXPECT_EQ(d.query.Status, TDirQueryStatus::Executed) << row.sql << ": " << d.query.GetErrorMsg();
        // Executing must not leave the cursor open, even for statements that return rows.
        EXPECT_FALSE(d.query.Active) << row.sql;
        // Sent on the same connection: if a result set of the statement before were still unread,
        // the client library would refuse this one as out of sync.
        d.Execute("DO 1");
        EXPECT_EQ(d.query.Status, TDirQueryStatus::Executed) << "after " << row.sql << ": " << d.query.GetErrorMsg();
    }

    // Opening a CALL reads its first result; closing reads the rest.
    d.Open("CALL two_results()");
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Open);
    EXPECT_EQ(d.query.Field(0), "1");
    // The second result set, with the values 2 and 3, is still waiting at this point; the DO below
    // only runs if the close has read it off.
    d.query.Close();
    d.Execute("DO 1");
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Executed) << d.query.GetErrorMsg();
}

TEST(CursorDriverServerTest, FailedAndResultlessStatements)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "failures");
    DriverSet d(server, scratch.Name());
    d.transact.Open();
    MonitorLog log;

    // Misspelt on purpose, to get a syntax error from the server.
    d.Execute("SELEC 1");
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Fail);
    EXPECT_NE(d.query.GetErrorMsg().find("SQL syntax"), std::string::npos) << d.query.GetErrorMsg();

    d.Open("SELECT * FROM no_such_table");
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Fail);
    EXPECT_FALSE(d.query.Active);
    // After a failed open the cursor can still be asked anything: it has no columns and no rows,
    // is at EOF and gives empty values.
    EXPECT_EQ(d.query.FieldCount(), 0);
    EXPECT_EQ(d.query.RecordCount(), 0);
    EXPECT_TRUE(d.query.Eof());
    EXPECT_EQ(d.query.Field(0), "");
    EXPECT_NE(d.query.GetErrorMsg().find("doesn't exist"), std::string::npos) << d.query.GetErrorMsg();

    d.Open("DO 1"); // runs, but has no result set
    // Closed and not Fail, because the statement itself ran.
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Closed);
    EXPECT_FALSE(d.query.Active);

    // One line for each of the three statements. The last has nothing after the arrow, as it
    // neither failed nor opened a result.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[2], "DO 1 => ");
    EXPECT_NE(log.lines[0], "SELEC 1 => OK.");

    // Without active drivers nothing is sent or reported.
    log.lines.clear();
    d.transact.Close();
    // Closing the transaction reports its own DISCONNECT, which must not count against the
    // statements below.
    log.lines.clear();
    // With the transaction closed the count is 0, so only the status tells this from a statement
    // that touched no rows.
    EXPECT_EQ(d.Execute("DO 1"), 0);
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Fail);
    d.Open("SELECT 1");
    EXPECT_TRUE(log.lines.empty());
}

TEST(CursorDriverServerTest, StoredResultPositionsValuesAndColumns)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "stored");
    {
        RawConnection raw(server, scratch.Name());
        raw.Exec("CREATE TABLE t (id INT, name VARCHAR(10), blob_col BLOB)");
        // Row 1 has zero bytes in its blob, row 2 has NULLs and row 3 has empty strings: the three
        // kinds of value that are easily confused.
        raw.Exec("INSERT INTO t VALUES (1, 'a', X'00FF00'), (2, NULL, NULL), (3, '', '')");
    }
    DriverSet d(server, scratch.Name());
    d.transact.Open();
    // The id is selected twice, so the last column gets the alias "id_1", and that alias has to
    // lead back to column 3.
    d.Open("SELECT id, name, blob_col, id FROM t ORDER BY id");
    ASSERT_EQ(d.query.Status, TDirQueryStatus::Open) << d.query.GetErrorMsg();
    EXPECT_EQ(d.query.RecordCount(), 3);
    EXPECT_EQ(d.query.FieldCount(), 4);
    EXPECT_EQ(d.query.FieldAlias(3), "id_1");
    EXPECT_EQ(d.query.FieldIndex("id_1"), 3);
    EXPECT_EQ(d.query.FieldName(1), "name");
    // A column that does not exist gives an empty name, not an error.
    EXPECT_EQ(d.query.FieldName(9), "");

    EXPECT_EQ(d.query.Field(0), "1");
    // The length comes from the result and not from a search for a zero byte, which would give 0
    // for this value.
    EXPECT_EQ(d.query.FieldSize(2), 3);
    EXPECT_EQ(d.query.Field(2), std::string("\0\xFF\0", 3)); // values may hold zero bytes
    d.query.Last();
    EXPECT_EQ(d.query.Field(0), "3");
    EXPECT_FALSE(d.query.IsNull(1)); // empty, not NULL
    EXPECT_EQ(d.query.Field(1), "");
    d.query.Prior();
    EXPECT_EQ(d.query.Field(0), "2");
    EXPECT_TRUE(d.query.IsNull(1));
    // Going too far stops at the last row without being at EOF; only the Next after it passes the
    // end.
    d.query.Go(10);
    EXPECT_EQ(d.query.Field(0), "3");
    EXPECT_FALSE(d.query.Eof());
    d.query.Next();
    EXPECT_TRUE(d.query.Eof());
    // Past the end there is no current row, so there is no buffer to point into.
    EXPECT_EQ(d.query.FieldBuffer(0), nullptr);
    d.query.First();
    EXPECT_EQ(d.query.Field(0), "1");
    // a walk forward reads each row in turn, its number and null values with it, and ends at EOF
    std::string walked;
    for (; !d.query.Eof(); d.query.Next())
        walked += std::to_string(d.query.RecNo) + ":" + d.query.Field(0) + (d.query.IsNull(1) ? "-" : "+") + " ";
    // Each entry is the row number from 0, the id, and a minus for a NULL name. Row 3 has an empty
    // name, which counts as a value and gets a plus.
    EXPECT_EQ(walked, "0:1+ 1:2- 2:3+ ");
    EXPECT_EQ(d.query.FieldBuffer(0), nullptr);
    d.query.Close();
    EXPECT_FALSE(d.query.Active);
    EXPECT_EQ(d.query.FieldCount(), 0);
}

TEST(CursorDriverServerTest, StreamedResultReadsForwardAndFreesTheConnection)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "streamed");
    DriverSet d(server, scratch.Name());
    d.transact.Open();
    // Set before opening: the rows are then fetched one by one while the cursor moves, instead of
    // being held in memory at once.
    d.query.StoreResult = 0;

    // A table of MariaDB's sequence engine, which supplies the numbers 1 to 5 in the column seq
    // without being created.
    d.Open("SELECT seq FROM seq_1_to_5");
    ASSERT_EQ(d.query.Status, TDirQueryStatus::Open) << d.query.GetErrorMsg();
    std::string seen;
    while (!d.query.Eof()) {
        seen += d.query.Field(0);
        d.query.Next();
    }
    EXPECT_EQ(seen, "12345");
    // Asked after the walk, since a streamed result knows its number of rows only when all have
    // been read.
    EXPECT_EQ(d.query.RecordCount(), 5);
    d.query.Next(); // past the end again: stays at the end
    EXPECT_TRUE(d.query.Eof());
    EXPECT_EQ(d.query.FieldBuffer(0), nullptr);

    // Closed half way: the remaining rows are read off, and the connection serves the next statement.
    d.Open("SELECT seq FROM seq_1_to_1000");
    // The cursor is now on row 2 of 1000, so nearly the whole result is still on its way when it
    // is closed.
    d.query.Next();
    EXPECT_EQ(d.query.Field(0), "2");
    d.query.Close();
    d.query.StoreResult = 1;
    // Succeeds only if the close has taken the remaining rows off the connection.
    EXPECT_EQ(d.Execute("SELECT 1"), 1);
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Executed) << d.query.GetErrorMsg();

    // A streamed result with no rows is at EOF at once.
    d.query.StoreResult = 0;
    d.Open("SELECT seq FROM seq_1_to_5 WHERE seq > 10");
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Open);
    EXPECT_TRUE(d.query.Eof());
    d.query.Close();
}

TEST(CursorDriverServerTest, ClosingTheConnectionReleasesOpenResults)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "release");
    // Once with the rows held by the client and once streamed, where most of the 100 rows are
    // still unread when the connection goes.
    for (int store : {1, 0}) {
        DriverSet d(server, scratch.Name());
        d.transact.Open();
        d.query.StoreResult = store;
        d.Open("SELECT seq FROM seq_1_to_100");
        ASSERT_TRUE(d.query.Active);
        // The transaction is closed under an open cursor. The cursor must let go of its result by
        // itself, or it would point into a connection that no longer exists.
        d.transact.Close();
        EXPECT_FALSE(d.query.Active) << "store " << store;
        EXPECT_EQ(d.query.FieldBuffer(0), nullptr);
        // The same drivers are used again, so nothing of the released result may stand in the way
        // of a new connection.
        d.transact.Open();
        EXPECT_EQ(d.Execute("SELECT 1"), 1) << d.query.GetErrorMsg();
    }
}

TEST(CursorDriverServerTest, FieldTypesAndExactValuesOfCurrentColumnTypes)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "types");
    {
        RawConnection raw(server, scratch.Name());
        // Includes types whose values do not fit the obvious field: an unsigned INT exceeds a
        // signed 32-bit integer, and a DECIMAL with 30 digits is too long for a double.
        raw.Exec("CREATE TABLE t (big BIGINT, uns INT UNSIGNED, i INT, d DECIMAL(30,2), txt TEXT, bin BLOB,"
                 " flag BIT(1), ts TIMESTAMP NULL, dt DATETIME(6), vb VARBINARY(4), js JSON, g POINT)");
        raw.Exec("INSERT INTO t VALUES (9223372036854775807, 4294967295, -5, 1234567890123456789012345678.91,"
                 " '\xC5\xBDuto', X'01', b'1', '2024-02-29 13:14:15', '2024-02-29 13:14:15.123456', X'0102',"
                 " '{\"a\":1}', POINT(1,2))");
    }
    DriverSet d(server, scratch.Name());
    d.transact.Open();
    d.Open("SELECT * FROM t");
    ASSERT_EQ(d.query.Status, TDirQueryStatus::Open) << d.query.GetErrorMsg();
    // The expected values are plain C strings, so none may contain a zero byte. A null pointer
    // means that only the type is checked, as for the POINT. The BIT column arrives as a raw byte,
    // not as the digit 1.
    const struct {
        int column;
        TFieldType type;
        const char* value;
    } rows[] = {
        {0, ftLargeint, "9223372036854775807"},
        {1, ftLargeint, "4294967295"},
        {2, ftInteger, "-5"},
        {3, ftBCD, "1234567890123456789012345678.91"},
        {4, ftMemo, "\xC5\xBDuto"},
        {5, ftBlob, "\x01"},
        {6, ftBlob, "\x01"},
        {7, ftDateTime, "2024-02-29 13:14:15"},
        {8, ftDateTime, "2024-02-29 13:14:15.123456"},
        {9, ftString, "\x01\x02"},
        {10, ftMemo, "{\"a\":1}"},
        {11, ftBlob, nullptr},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(d.query.FieldDataType(row.column), row.type) << d.query.FieldName(row.column);
        if (row.value) {
            EXPECT_EQ(d.query.Field(row.column), row.value) << d.query.FieldName(row.column);
        }
    }
    // Column 3 is the DECIMAL(30,2), so two decimals are reported.
    EXPECT_EQ(d.query.FieldDecimals(3), 2);
}

TEST(ConnectDriverServerTest, CreatesAndDropsADatabaseWhoseNameNeedsQuoting)
{
    QUORVEX_REQUIRE_SERVER(server);
    // The process id keeps runs at the same time from using one name; the blanks and backquotes
    // make it fail wherever it is not quoted.
    const std::string name = "quorvex drv `odd` " + std::to_string(getpid());
    MonitorLog log;
    TDirMySqlConnect connect;
    SetParams(connect, server, name); // the sandbox listens on a port other than the default: it must be used
    connect.CreateDatabase("");
    EXPECT_EQ(connect.Status, TDirStatus::Ok) << connect.GetErrorMsg();
    RawConnection raw(server);
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '" + name + "'"), "1");

    // The database now exists, so the same call fails, and the driver gives its own general text.
    connect.CreateDatabase("");
    EXPECT_EQ(connect.Status, TDirStatus::Fail);
    EXPECT_EQ(connect.GetErrorMsg(), "Database creating error");

    connect.DropDatabase();
    EXPECT_EQ(connect.Status, TDirStatus::Ok) << connect.GetErrorMsg();
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '" + name + "'"), "0");

    connect.DropDatabase(); // gone: the connect to it fails
    EXPECT_EQ(connect.Status, TDirStatus::Fail);
    EXPECT_EQ(connect.GetErrorMsg(), "Server connection error");

    connect.Password = "wrong";
    // With a wrong password the connection fails first, so the text differs from that of the
    // refused CREATE above.
    connect.CreateDatabase("");
    EXPECT_EQ(connect.GetErrorMsg(), "Server connection error");

    const std::string quoted = MySqlQuoteName(name);
    // One line for each of the five calls and none for the connections made on the way. A failed
    // create is logged with its error text, but a failed drop only as "Fail."
    EXPECT_EQ(log.lines, (Lines{"CREATE DATABASE " + quoted + " => OK.",
                                "CREATE DATABASE " + quoted + " => Database creating error",
                                "DROP DATABASE " + quoted + " => OK.", "DROP DATABASE " + quoted + " => Fail.",
                                "CREATE DATABASE " + quoted + " => Server connection error"}));
}

// The entry points the binding provides on a current library keep their old effects.
TEST(ProvidedEntryPointsServerTest, CreateDropAndConnect)
{
    QUORVEX_REQUIRE_SERVER(server);
    RawConnection raw(server);
    // The blank and the semicolon need quoting too; left bare, the semicolon would end the
    // statement early.
    const std::string name = "quorvex entry;" + std::to_string(getpid());
    EXPECT_EQ(MySqlApi.mysql_create_db(raw.Handle(), name.c_str()), 0) << MySqlApi.mysql_error(raw.Handle());
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '" + name + "'"), "1");
    // The second create must report failure through its return value, with the reason on the
    // connection's record.
    EXPECT_NE(MySqlApi.mysql_create_db(raw.Handle(), name.c_str()), 0);
    EXPECT_EQ(MySqlApi.mysql_errno(raw.Handle()), 1007u); // database exists
    EXPECT_EQ(MySqlApi.mysql_drop_db(raw.Handle(), name.c_str()), 0) << MySqlApi.mysql_error(raw.Handle());
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = '" + name + "'"), "0");

    // mysql_connect uses the library's default port; the sandbox is elsewhere, so this only must not crash
    // and must fail cleanly with an error on the record.
    MYSQL* other = MySqlApi.mysql_init(nullptr);
    // Some server may be listening on the default port and accept the login, so success is no
    // failure of the test; only the error number of a failed attempt is checked.
    if (MySqlApi.mysql_connect(other, "127.0.0.1", server.user.c_str(), server.password.c_str()) == nullptr) {
        EXPECT_NE(MySqlApi.mysql_errno(other), 0u);
    }
    // The record is closed in both cases, since a failed connect does not free it.
    MySqlApi.mysql_close(other);
}

} // namespace

namespace {

// Connections reach the server the parameters name, in utf8mb4: "localhost" with a port goes over TCP
// (the library would otherwise take its local socket and ignore the port).
TEST(BindingServerTest, LocalhostWithAPortUsesTcpAndTextIsUtf8mb4)
{
    QUORVEX_REQUIRE_SERVER(server);
    TDirMySqlConnect connect;
    SetParams(connect, server, "");
    // Replaces only the host; the port set just above stays and has to be honoured.
    connect.Host = "localhost";
    connect.Connect();
    TDirMySqlTransact transact(&connect);
    transact.Open();
    ASSERT_EQ(transact.Status, TDirStatus::Ok) << transact.GetErrorMsg();
    TDirMySqlQuery query(&connect, &transact);
    // The first two values show the character sets in force, the third sends a 4-byte character
    // through the statement and back, and the port tells which server answered.
    query.Sql = "SELECT @@character_set_connection, @@character_set_results, '\xF0\x9F\x90\xAC', @@port";
    query.Open();
    ASSERT_EQ(query.Status, TDirQueryStatus::Open) << query.GetErrorMsg();
    EXPECT_EQ(query.Field(0), "utf8mb4");
    EXPECT_EQ(query.Field(1), "utf8mb4");
    EXPECT_EQ(query.Field(2), "\xF0\x9F\x90\xAC"); // a 4-byte character survives the round trip
    EXPECT_EQ(query.Field(3), std::to_string(server.port));
}

// The one-argument shutdown stops the server; it runs against a disposable server of its own.
TEST(BindingServerTest, ShutdownStopsTheServer)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string script = testing_support::sourceRoot() + "/scripts/sandbox_server.sh";
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/quorvex-shutdown.XXXXXX";
    const std::string dir = mkdtemp(pattern);
    // Stops the disposable server and removes its folder on every way out of the test.
    struct Cleanup {
        std::string command;
        ~Cleanup() { std::system(command.c_str()); }
    } cleanup{script + " stop " + dir + " >/dev/null 2>&1; rm -rf " + dir};
    std::string exports;
    // The script's error output is joined to its normal output, so that the assertion below can
    // show why the server did not start.
    if (FILE* pipe = popen((script + " start " + dir + " 2>&1").c_str(), "r")) {
        char buffer[256];
        // A line longer than the buffer arrives in pieces, which the appending joins again.
        while (std::fgets(buffer, sizeof buffer, pipe))
            exports += buffer;
        pclose(pipe);
    }
    const std::size_t at = exports.find("QUORVEX_TEST_PORT=");
    ASSERT_NE(at, std::string::npos) << exports;
    // The login and host are those of the sandbox; only the port differs.
    testing_support::ServerParams second = server;
    // The searched text is 18 characters long, so the number starts at offset 18, and the
    // conversion stops at the first character that is not a digit.
    second.port = static_cast<unsigned>(std::stoul(exports.substr(at + 18)));

    {
        // The block ends this connection before the probing begins.
        RawConnection raw(second);
        EXPECT_EQ(raw.Value("SELECT 1"), "1");
        EXPECT_EQ(MySqlApi.mysql_shutdown(raw.Handle()), 0) << MySqlApi.mysql_error(raw.Handle());
    }
    bool stopped = false;
    // The server may take a while to go down after it has accepted the shutdown. Up to 100
    // attempts with a tenth of a second between them allow it about ten seconds.
    for (int attempt = 0; attempt < 100 && !stopped; ++attempt) {
        // Each attempt uses a new record and closes it whether or not it connected; the first
        // refused connection ends the loop.
        MYSQL* probe = MySqlApi.mysql_init(nullptr);
        stopped = MySqlApi.mysql_real_connect(probe, second.host.c_str(), second.user.c_str(),
                                              second.password.c_str(), nullptr, second.port, nullptr, 0) == nullptr;
        MySqlApi.mysql_close(probe);
        if (!stopped)
            usleep(100000);
    }
    EXPECT_TRUE(stopped);
}

} // namespace

namespace {

// Every column type of the server maps to a field type through its SHOW COLUMNS type text; the table's
// name has a blank, so SHOW COLUMNS must quote it.
TEST(CursorDriverServerTest, ShowColumnsTypeTextsOfEveryColumnTypeMap)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "alltypes");
    // Rows chosen to catch loose matching: 'print' and 'paint' both contain the letters int but
    // must stay strings, and so must any ENUM that is not a yes/no pair. MEDIUMINT UNSIGNED still
    // fits a signed 32-bit integer, while INT UNSIGNED does not.
    const struct {
        const char* column;
        const char* declaration;
        TFieldType type;
    } rows[] = {
        {"c_tinyint", "TINYINT", ftInteger},        {"c_mediumint", "MEDIUMINT UNSIGNED", ftInteger},
        {"c_int", "INT", ftInteger},                {"c_int_u", "INT UNSIGNED", ftLargeint},
        {"c_bigint", "BIGINT", ftLargeint},         {"c_bool", "BOOL", ftInteger},
        {"c_dec", "DECIMAL(10,2)", ftBCD},          {"c_float", "FLOAT", ftFloat},
        {"c_double", "DOUBLE", ftFloat},            {"c_bit", "BIT(3)", ftBlob},
        {"c_date", "DATE", ftDate},                 {"c_dt", "DATETIME(6)", ftDateTime},
        {"c_ts", "TIMESTAMP(3) NULL", ftDateTime},  {"c_time", "TIME", ftTime},
        {"c_year", "YEAR", ftInteger},              {"c_char", "CHAR(5)", ftString},
        {"c_varchar", "VARCHAR(300)", ftString},    {"c_binary", "BINARY(4)", ftString},
        {"c_varbinary", "VARBINARY(8)", ftString},  {"c_tinytext", "TINYTEXT", ftMemo},
        {"c_longtext", "LONGTEXT", ftMemo},         {"c_blob", "BLOB", ftBlob},
        {"c_enum", "ENUM('print','paint')", ftString}, {"c_yn", "ENUM('Y','N')", ftBoolean},
        {"c_set", "SET('a','b')", ftString},        {"c_json", "JSON", ftMemo},
        {"c_geometry", "GEOMETRY", ftBlob},         {"c_point", "POINT", ftBlob},
        {"c_polygon", "POLYGON", ftBlob},           {"c_uuid", "UUID", ftString},
        {"c_inet6", "INET6", ftString},
    };
    std::string create = "CREATE TABLE `all types` (";
    for (const auto& row : rows)
        create += std::string(row.column) + " " + row.declaration + ",";
    // Every column was added with a comma after it, so the last comma becomes the closing bracket.
    create.back() = ')';
    {
        RawConnection raw(server, scratch.Name());
        raw.Exec(create);
    }
    DriverSet d(server, scratch.Name());
    d.transact.Open();
    d.query.ShowColumns("all types", "");
    ASSERT_EQ(d.query.Status, TDirQueryStatus::Open) << d.query.GetErrorMsg();
    // Checked before the loop, which walks the table above and the result in step.
    ASSERT_EQ(d.query.RecordCount(), static_cast<int>(std::size(rows)));
    for (const auto& row : rows) {
        ASSERT_FALSE(d.query.Eof());
        // The server lists columns in the order they were declared, so a mismatch here means the
        // two walks have drifted apart. Column 0 is the name and column 1 the type text.
        EXPECT_EQ(d.query.Field(0), row.column);
        int size = 0;
        int decimals = 0;
        // Size and decimals are filled in by the call but not checked here; only the field type
        // is.
        EXPECT_EQ(ColumnTypeToFieldType(d.query.Field(1), size, decimals), row.type)
            << row.column << " shown as " << d.query.Field(1);
        d.query.Next();
    }

    // In a LIKE pattern a bare underscore matches any character, so it is escaped, and the
    // backslash is doubled for C++.
    d.query.ShowColumns("all types", "c\\_t%"); // a mask: only the columns starting c_t
    EXPECT_EQ(d.query.RecordCount(), 4) << d.query.GetErrorMsg(); // tinyint, ts, time, tinytext
    // The table has no index, so only the opening is checked: the quoted name was accepted, and no
    // rows are expected.
    d.query.ShowIndex("all types");
    EXPECT_EQ(d.query.Status, TDirQueryStatus::Open) << d.query.GetErrorMsg();
}

} // namespace
