// Edits reach exactly the row shown and values survive exactly: keyless tables whose rows differ only in a
// column that a careless WHERE clause leaves out or compares loosely, unique keys over nullable columns,
// floating-point and microsecond values, key columns with odd names, and fields that are no column of the
// table being written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/engine/update_statements.h"
#include "platform/core/exceptions.h"
#include "tests/data/driver/server_fixture.h"
#include "tests/data/engine/live_edits.h"

namespace {

using namespace update_test;

using driver_test::RawConnection;
using driver_test::ScratchDatabase;

TEST(ExactRowsServerTest, KeylessRowsThatDifferInOneColumnOnly)
{
    QUORVEX_REQUIRE_SERVER(server);
    // Two rows equal but for x; the second is edited and then the first deleted. `hex` shows the row's x.
    struct Case {
        const char* name;
        // Pasted into CREATE TABLE as it stands, so it can carry a length or precision.
        const char* type;
        // Both values are SQL expressions pasted in without quotes, so strings bring their own.
        // For DOUBLE, 1e-1+2e-1 is 0.30000000000000004, a different value from 0.3 in the last
        // digits only.
        const char* first;
        const char* second;
    } cases[] = {
        {"FLOAT", "FLOAT", "0.5", "0.25"},
        {"FLOAT beyond the digits sent", "FLOAT", "0.12345678", "0.5"},
        {"DOUBLE", "DOUBLE", "0.3", "1e-1+2e-1"},
        {"long VARCHAR (a memo)", "VARCHAR(300)", "REPEAT('x', 280)", "REPEAT('y', 280)"},
        {"case only", "VARCHAR(10)", "'abc'", "'ABC'"},
        {"trailing blank", "VARCHAR(10)", "'abc'", "'abc '"},
        {"TEXT", "TEXT", "'t1'", "'t2'"},
        {"BLOB", "BLOB", "X'0001'", "X'0002'"},
        {"BIT", "BIT(9)", "b'100000001'", "b'100000010'"},
        {"microseconds", "DATETIME(6)", "'2024-01-02 03:04:05.000001'", "'2024-01-02 03:04:05.000002'"},
        {"TIME with microseconds", "TIME(6)", "'01:02:03.5'", "'01:02:03.25'"},
        {"DECIMAL", "DECIMAL(30,20)", "0.10000000000000000001", "0.10000000000000000002"},
    };
    ScratchDatabase scratch(server, "exact_keyless");
    RawConnection raw(server, scratch.Name());
    Connection c(server, scratch.Name());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        raw.Exec("DROP TABLE IF EXISTS k");
        // There is no key and a is 1 in both rows, so x alone can tell them apart in the WHERE
        // clause of an edit.
        raw.Exec(std::string("CREATE TABLE k (a INT, x ") + k.type + ")");
        raw.Exec(std::string("INSERT INTO k VALUES (1, ") + k.first + "), (1, " + k.second + ")");
        // Values are compared as the hex of their bytes, which hides nothing: 'abc' is 616263,
        // 'ABC' is 414243 and 'abc ' is 61626320, although a text comparison may call them equal.
        const Lines before = Rows(raw, "SELECT HEX(CAST(x AS BINARY)) FROM k ORDER BY x");
        // No ORDER BY here: the test relies on the rows coming back in the order they were
        // inserted, both here and in the query it edits.
        const std::string firstHex = Rows(raw, std::string("SELECT HEX(CAST(x AS BINARY)) FROM k LIMIT 1"))[0];
        const std::string secondHex = Rows(raw, std::string("SELECT HEX(CAST(x AS BINARY)) FROM k LIMIT 1 OFFSET 1"))[0];
        TZMySqlQuery query;
        OpenLive(query, c, "SELECT * FROM k");
        // Moves to the second row. Editing the first would not show whether an update that matches
        // too much had merely stopped at the first match.
        query.Next();
        query.Edit();
        query.FieldByName("a")->SetAsInteger(2);
        query.Post();
        // The edited row has the new a, and the next check finds the other row still at 1. A WHERE
        // that left out x would have matched both.
        EXPECT_EQ(Rows(raw, "SELECT a FROM k WHERE HEX(CAST(x AS BINARY)) = '" + secondHex + "'"), (Lines{"2"}));
        EXPECT_EQ(Rows(raw, "SELECT a FROM k WHERE HEX(CAST(x AS BINARY)) = '" + firstHex + "'"), (Lines{"1"}));
        // After the edit the rows differ in a as well, so the DELETE also has to use the values as
        // they are now.
        query.First();
        query.Delete();
        // Exactly the edited row is left. Had the DELETE found no match, two rows would be listed.
        EXPECT_EQ(Rows(raw, "SELECT a, HEX(CAST(x AS BINARY)) FROM k"), (Lines{"2|" + secondHex}));
        EXPECT_EQ(before.size(), 2u);
    }
}

TEST(ExactRowsServerTest, KeylessEditsThatCannotNameTheRowAreRefused)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exact_refuse");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE k (a INT, b VARCHAR(10))");
    raw.Exec("INSERT INTO k VALUES (1, 'x'), (1, 'y')");
    Connection c(server, scratch.Name());
    // a query that shows a only cannot tell the rows apart: the change is refused, nothing is written
    TZMySqlQuery query;
    OpenLive(query, c, "SELECT a FROM k");
    query.Next();
    query.Edit();
    // The update could only say "where a = 1", which is true of both rows.
    query.FieldByName("a")->SetAsInteger(2);
    EXPECT_EQ(ErrorOf([&] { query.Post(); }),
              "Cannot write the change: table k has no key, and not all of its columns are fields of the dataset");
    // The refused edit is still pending and is given up before the table is read.
    query.Cancel();
    EXPECT_EQ(Rows(raw, "SELECT a, b FROM k ORDER BY b"), (Lines{"1|x", "1|y"}));
}

TEST(ExactRowsServerTest, NullableUniqueKeyWithTwoNulls)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exact_nullkey");
    RawConnection raw(server, scratch.Name());
    // A UNIQUE column takes any number of NULLs, so this key identifies a row only where code is
    // not null.
    raw.Exec("CREATE TABLE u (code INT NULL UNIQUE, name VARCHAR(10))");
    raw.Exec("INSERT INTO u VALUES (NULL, 'a'), (NULL, 'b'), (7, 'c')");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenLive(table, c, "SELECT * FROM u");
    // On to (NULL, 'b'). Comparing code = NULL would match no row, and code IS NULL would match
    // 'a' as well, so the other column must help to find it.
    table.Next();
    table.Edit();
    table.FieldByName("name")->SetAsString("B");
    table.Post();
    table.Last();   // a row whose key is not null is still found by its key alone
    table.Edit();
    table.FieldByName("name")->SetAsString("C");
    table.Post();
    // BINARY sorts by byte value, capitals before small letters, which puts the untouched 'a'
    // last.
    EXPECT_EQ(Rows(raw, "SELECT code, name FROM u ORDER BY BINARY name"), (Lines{"NULL|B", "7|C", "NULL|a"}));
}

TEST(ExactRowsServerTest, FloatingPointAndMicrosecondValuesSurviveExactly)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exact_values");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE v (id INT PRIMARY KEY, d DOUBLE, t DATETIME(6), tm TIME(6), ts TIMESTAMP(6) NULL)");
    // Each value uses all six fractional digits, and the time is negative, so a lost digit or sign
    // shows in the texts below.
    raw.Exec("INSERT INTO v VALUES (1, 0, '2024-01-02 03:04:05.123456', '-01:02:03.000007', "
             "'2024-05-06 07:08:09.999999')");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenLive(table, c, "SELECT * FROM v");
    EXPECT_EQ(table.FieldByName("t")->AsString(), "2024-01-02 03:04:05.123456");
    EXPECT_EQ(table.FieldByName("tm")->AsString(), "-01:02:03.000007");
    EXPECT_EQ(table.FieldByName("ts")->AsString(), "2024-05-06 07:08:09.999999");
    table.Edit();
    // The sum is 0.30000000000000004, which takes 17 significant digits to write. With 15 it would
    // be sent as 0.3 and stored as a different number.
    table.FieldByName("d")->SetAsFloat(0.1 + 0.2);
    table.FieldByName("t")->SetAsString("2025-12-31 23:59:59.000001");
    table.Post();
    // The exponents make the literals doubles; plain 0.1 + 0.2 would be exact decimals and give
    // 0.3. So the first comparison must be 1 and the second 0.
    EXPECT_EQ(Rows(raw, "SELECT d = 1e-1 + 2e-1, d = 0.3e0, t FROM v"), (Lines{"1|0|2025-12-31 23:59:59.000001"}));
    // Reopening fetches the value from the server again, so the check is not met by what the
    // record still held from the edit.
    table.Close();
    table.Open();
    EXPECT_EQ(table.FieldByName("d")->AsFloat(), 0.1 + 0.2);
}

TEST(ExactRowsServerTest, RefreshFindsTheRecordWhateverItsKeyIsNamed)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exact_names");
    RawConnection raw(server, scratch.Name());
    // Names that are easily misread: a comma or semicolon as a separator of several fields, "1" as
    // a number, quotes and brackets as delimiters, a blank as the end of the name.
    for (const char* name : {"a,b", "x;y", "1", "q`\" [r]", "two words"}) {
        SCOPED_TRACE(name);
        // Quotes the name for the test's own statements, doubling a backtick inside it: q` becomes
        // `q```.
        std::string quoted = "`";
        for (const char* p = name; *p; ++p)
            quoted += *p == '`' ? std::string("``") : std::string(1, *p);
        quoted += "`";
        raw.Exec("DROP TABLE IF EXISTS r");
        raw.Exec("CREATE TABLE r (v INT, " + quoted + " INT PRIMARY KEY)");
        raw.Exec("INSERT INTO r VALUES (10, 1), (20, 2), (30, 3)");
        Connection c(server, scratch.Name());
        TZMySqlTable table;
        OpenLive(table, c, "SELECT * FROM r");
        table.Next();
        table.Next();
        // Another connection changes the row the table stands on, so the new v can come only from
        // the refresh.
        raw.Exec("UPDATE r SET v = 31 WHERE " + quoted + " = 3");
        table.Refresh();
        // Refresh has to find its place again by the key. Falling back to the first row would give
        // 1 here.
        EXPECT_EQ(table.FieldByName(name)->AsInteger(), 3);
        EXPECT_EQ(table.FieldByName("v")->AsInteger(), 31);
        // The same names must work as a search field: key 2 leads to the row with v = 20.
        EXPECT_TRUE(table.Locate(name, Variant(2), {}));
        EXPECT_EQ(table.FieldByName("v")->AsInteger(), 20);
    }
}

TEST(ExactRowsServerTest, FieldsOfAJoinedTableOrAnExpressionAreNeverSilentlyDropped)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exact_join");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(10), cat INT)");
    raw.Exec("CREATE TABLE c (cat INT PRIMARY KEY, label VARCHAR(10))");
    raw.Exec("INSERT INTO t VALUES (1, 'one', 5)");
    raw.Exec("INSERT INTO c VALUES (5, 'five')");
    Connection conn(server, scratch.Name());
    TZMySqlQuery query;
    // Only id and name belong to t, the table being written. label comes from c, while up and n
    // are computed and have no column behind them.
    OpenLive(query, conn, "SELECT t.id, t.name, c.label, UPPER(t.name) AS up, COUNT(*) AS n FROM t JOIN c ON c.cat = t.cat "
                          "GROUP BY t.id");
    for (const char* field : {"label", "up", "n"}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(query.FieldByName(field)->ReadOnly);
        query.Edit();
        // "no error" is the result when nothing was thrown. The setter itself must refuse, so the
        // value is not accepted now and lost at Post.
        EXPECT_NE(ErrorOf([&] { query.FieldByName(field)->SetAsString("9"); }), "no error");
        // Leaves edit mode so that the next field starts from an unchanged record.
        query.Cancel();
    }
    // a column of the first table is written
    query.Edit();
    query.FieldByName("name")->SetAsString("uno");
    query.Post();
    // The name is written to t, and the joined label stays as it was.
    EXPECT_EQ(Rows(raw, "SELECT t.name, c.label FROM t JOIN c ON c.cat = t.cat"), (Lines{"uno|five"}));
}

} // namespace

namespace {

TEST(ExactRowsServerTest, DecimalFiltersCompareNumbersExactly)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exact_decimal");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE m (id INT PRIMARY KEY, d DECIMAL(30,20), n INT)");
    // n is null for ids 2 and 4. Ids 3 and 4 differ only in the twentieth decimal, which a double
    // cannot hold: both would become 0.1.
    raw.Exec("INSERT INTO m VALUES (1, 9.5, 1), (2, 10.25, NULL), (3, 0.1, 1), (4, 0.10000000000000000001, NULL), "
             "(5, -2, 1)");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenLive(table, c, "SELECT * FROM m");
    // A filter and the ids it must let through, in table order. For "(d > 10) OR (n = 1)", id 2
    // passes by its 10.25, ids 1, 3 and 5 by n, and id 4 fails, its d being small and its n null.
    struct Case {
        const char* filter;
        Lines ids;
    } cases[] = {
        {"d > 9", {"1", "2"}},                                 // as text "10.25" would sort before "9"
        {"d = 0.1", {"3"}},                                    // the digits beyond a double's still count
        {"(d > 0.1) AND (d < 1)", {"4"}},
        {"d < (0.0 - 1.5)", {"5"}},
        {"d >= '10.25'", {"2"}},
        {"(d > 10) OR (n = 1)", {"1", "2", "3", "5"}},         // a null n leaves the decision to d
        {"(d > 0.1) AND (n = 1)", {"1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.filter);
        table.SetFilter(k.filter);
        table.SetFiltered(true);
        Lines ids;
        // Walks the filtered table from the start, so the list holds exactly the rows the filter
        // shows.
        for (table.First(); !table.Eof(); table.Next())
            ids.push_back(table.FieldByName("id")->AsString());
        EXPECT_EQ(ids, k.ids);
        // Switched off again so that the next filter is set on the full table.
        table.SetFiltered(false);
    }
}

} // namespace
