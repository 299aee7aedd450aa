// Writing edits back on the sandbox server: posts, inserts and deletes on keyed and keyless tables,
// cached updates, the auto-increment fill, failed posts, exact values and names that need backquotes,
// user update statements and a detail that requeries per master record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "data/components/update_sql.h"
#include "data/engine/update_statements.h"
#include "data/text/sql_types.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "tests/data/driver/server_fixture.h"
#include "tests/data/engine/live_edits.h"

namespace {

using namespace update_test;

using driver_test::RawConnection;
using driver_test::ScratchDatabase;


// Every row of a query as "a|b|..." lines, in the query's order.
TEST(UpdatesServerTest, KeyedTableEditInsertDelete)
{
    // Three changes run in turn, an edit, an append and a delete, and the end state is read back
    // through raw, a connection of its own, so it shows what the server holds and not the
    // dataset's copy.
    QUORVEX_REQUIRE_SERVER(server);
    // Declared before the connections and the table, so it is destroyed after them; keep that
    // order when adding objects here.
    ScratchDatabase scratch(server, "upd_keyed");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL, price DECIMAL(8,2))");
    raw.Exec("INSERT INTO t VALUES (1,'one',1.50),(2,'two',NULL)");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenTable(table, c, "t");

    // The table stands on its first record after opening, so this edits id 1.
    table.Edit();
    table.FieldByName("name")->SetAsString("uno");
    table.Post();
    EXPECT_EQ(table.UpdateStatus(), usUnmodified);

    // The id is left unset so that the server fills it. Rows 1 and 2 exist, so the next
    // AUTO_INCREMENT value is 3.
    table.Append();
    table.FieldByName("name")->SetAsString("three");
    table.Post();
    // the server chose the key; the record learnt it
    EXPECT_EQ(table.FieldByName("id")->AsInteger(), 3);

    // First and Next lead from the appended record back to id 2, so the delete hits a record
    // loaded at opening, not the one just inserted.
    table.First();
    table.Next();
    table.Delete();
    // Row 1 keeps its price of 1.50 although only the name was edited, and the price never set on
    // row 3 is NULL.
    EXPECT_EQ(Rows(raw, "SELECT id, name, price FROM t ORDER BY id"), (Lines{"1|uno|1.50", "3|three|NULL"}));
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST(UpdatesServerTest, KeylessTableChangesOneOfTwoIdenticalRows)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_keyless");
    RawConnection raw(server, scratch.Name());
    // Without a key a record can only be found by its column values. The first two rows agree in
    // all three columns, so a condition built from the values matches both.
    raw.Exec("CREATE TABLE k (a INT, b VARCHAR(10), f FLOAT)");
    raw.Exec("INSERT INTO k VALUES (1,'x',0.1),(1,'x',0.1),(2,NULL,0.3)");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenTable(table, c, "k");

    table.Delete();   // the first of the two identical rows
    // One "1|x" must remain; a delete by values with no limit on the rows it takes would have left
    // only "2|NULL".
    EXPECT_EQ(Rows(raw, "SELECT a, b FROM k ORDER BY a"), (Lines{"1|x", "2|NULL"}));

    // a FLOAT value whose text form is rounded still finds its row; a NULL column is matched by IS NULL
    table.Last();
    // The last record is (2, NULL, 0.3), so its search has to cope with the NULL in b and the
    // inexact 0.3 in f together.
    table.Edit();
    table.FieldByName("a")->SetAsInteger(3);
    table.Post();
    EXPECT_EQ(Rows(raw, "SELECT a, b FROM k ORDER BY a"), (Lines{"1|x", "3|NULL"}));

    // the row vanished behind our back: the edit fails instead of looking saved, and the record is restored
    raw.Exec("DELETE FROM k WHERE a = 1");
    // The dataset still holds its own copy of the row deleted through raw, so First can land on it
    // and the edit begins normally; only the post finds out.
    table.First();
    table.Edit();
    table.FieldByName("b")->SetAsString("y");
    EXPECT_EQ(ErrorOf([&] { table.Post(); }), std::string(kRowNotFoundText));
    // Cancel comes after the failed post. Then the old "x" is back, the status is unmodified and
    // the log is empty; an entry left there would mean the failed edit was still pending.
    table.Cancel();
    EXPECT_EQ(table.FieldByName("b")->AsString(), "x");
    EXPECT_EQ(table.UpdateStatus(), usUnmodified);
    EXPECT_EQ(table.UpdateLog().Count(), 0);
}

TEST(UpdatesServerTest, KeylessTableWithAGeometryRefusesEditsClearly)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_blob");
    RawConnection raw(server, scratch.Name());
    // No key again, and a POINT column beside the text. The edit below touches only t, yet the
    // refusal names g, because the row would have to be matched by g as well.
    raw.Exec("CREATE TABLE b (t TEXT, g POINT)");
    raw.Exec("INSERT INTO b VALUES ('a', POINT(1, 2))");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenTable(table, c, "b");
    table.Edit();
    table.FieldByName("t")->SetAsString("b");
    const std::string error = ErrorOf([&] { table.Post(); });
    // Only the part naming the column is compared, and the whole message is printed when it is not
    // found.
    EXPECT_NE(error.find("column g cannot be compared exactly"), std::string::npos) << error;
    table.Cancel();
    // The refused edit must not have changed the row.
    EXPECT_EQ(Rows(raw, "SELECT t FROM b"), (Lines{"a"}));
}

TEST(UpdatesServerTest, ValuesAndNamesReachTheServerExactly)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_exact");
    RawConnection raw(server, scratch.Name());
    // Inside backquotes a doubled backquote stands for one, so the table's real name is: odd
    // `name`, t. It holds blanks, backquotes and a comma, and the column names add a blank and an
    // apostrophe.
    raw.Exec("CREATE TABLE `odd ``name``, t` (`the id` INT PRIMARY KEY, `va'l` VARCHAR(40), "
             "`flag` ENUM('T','F') NOT NULL DEFAULT 'F', yn ENUM('Y','N'))");
    raw.Exec("INSERT INTO `odd ``name``, t` VALUES (1,'a','F','N')");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    // The name goes in plain, with single backquotes; doubling them here would name another table.
    OpenTable(table, c, "odd `name`, t");

    // Characters that break a careless literal: an apostrophe would end it, a backslash would
    // swallow the next character, and the four bytes near the end are one UTF-8 character that
    // needs utf8mb4.
    const std::string text = "it's a \\ back'slash \"q\" \xF0\x9F\x98\x80 end";
    table.Edit();
    table.FieldByName("va'l")->SetAsString(text);
    // The same true has to be written as T for one ENUM and as Y for the other.
    table.FieldByName("flag")->SetAsBoolean(true);
    table.FieldByName("yn")->SetAsBoolean(true);
    table.Post();
    EXPECT_EQ(Rows(raw, "SELECT `va'l`, flag, yn FROM `odd ``name``, t`"), (Lines{text + "|T|Y"}));

    // Neither flag nor yn is set on this record; flag is NOT NULL but has a default, so the insert
    // can go through.
    table.Append();
    table.FieldByName("the id")->SetAsInteger(2);
    table.FieldByName("va'l")->SetAsString(text);
    table.Post();
    // the value as stored finds its row again
    table.Edit();
    table.FieldByName("flag")->SetAsBoolean(true);
    table.Post();
    // The server compares the stored text with the escaped literal and returns 1 when they are
    // equal. "2|1|T" thus reads: id 2, text intact, flag changed by the second post. ORDER BY 1
    // sorts by the id.
    EXPECT_EQ(Rows(raw, "SELECT `the id`, `va'l` = " + std::string("'") + EscapeSqlText(text) +
                            "', flag FROM `odd ``name``, t` ORDER BY 1"),
              (Lines{"1|1|T", "2|1|T"}));
}

TEST(UpdatesServerTest, BlobBytesWrittenThroughAStream)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_bytes");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE p (id INT PRIMARY KEY, img BLOB)");
    raw.Exec("INSERT INTO p VALUES (1, NULL)");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenTable(table, c, "p");
    // The length is given because the fifth byte is zero; without it the string would end after
    // four bytes.
    const std::string bytes("\x89PNG\0\r\n\x1A\\'\"", 11);
    table.Edit();
    {
        // The block ends the stream's life before Post, so no write stream is open while the
        // record is posted.
        std::unique_ptr<TStream> stream = table.CreateBlobStream(table.FieldByName("img"), bmWrite);
        stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    table.Post();
    // HEX makes each byte visible: 00 shows that the zero byte did not cut the value, and 5C2722
    // are the backslash, the apostrophe and the double quote.
    EXPECT_EQ(Rows(raw, "SELECT HEX(img) FROM p"), (Lines{"89504E47000D0A1A5C2722"}));
}

TEST(UpdatesServerTest, CachedUpdatesAppliedAndCancelled)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_cached");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
    raw.Exec("INSERT INTO t VALUES (1,'one'),(2,'two'),(3,'three')");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    // Set before opening; from here on Post and Delete only fill the log, and the server sees
    // nothing until ApplyCachedUpdates.
    table.CachedUpdates = true;
    OpenTable(table, c, "t");

    table.Edit();
    table.FieldByName("name")->SetAsString("ONE");
    table.Post();
    // The edited record is id 1, so Next reaches id 2 and the delete is logged for that row.
    table.Next();
    table.Delete();
    table.Append();
    table.FieldByName("id")->SetAsInteger(9);
    table.FieldByName("name")->SetAsString("nine");
    table.Post();
    // an insert deleted again in the same run never reaches the server
    table.Append();
    table.FieldByName("id")->SetAsInteger(10);
    table.Post();
    table.Delete();
    // An edit, a delete and an insert are pending, yet the server still has its three starting
    // rows.
    EXPECT_EQ(Rows(raw, "SELECT id, name FROM t ORDER BY id"), (Lines{"1|one", "2|two", "3|three"}));

    // After both calls the server has the edit, the delete and id 9 but no id 10, and the log is
    // empty.
    table.ApplyCachedUpdates();
    table.AcceptCachedUpdates();
    EXPECT_EQ(Rows(raw, "SELECT id, name FROM t ORDER BY id"), (Lines{"1|ONE", "3|three", "9|nine"}));
    EXPECT_EQ(table.UpdateLog().Count(), 0);

    // changes cancelled: the log is cleared without sending, nothing reaches the server
    table.First();
    table.Edit();
    table.FieldByName("name")->SetAsString("lost");
    table.Post();
    // The edit is still pending when the table closes. Reopening reads the server's row, so the
    // name is "ONE" again and not "lost".
    table.Close();
    table.Open();
    EXPECT_EQ(table.FieldByName("name")->AsString(), "ONE");
    EXPECT_EQ(Rows(raw, "SELECT name FROM t WHERE id = 1"), (Lines{"ONE"}));
}

TEST(UpdatesServerTest, FailedPostRestoresTheRecordAndRefreshFindsItAgain)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_fail");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(5) NOT NULL)");
    raw.Exec("INSERT INTO t VALUES (1,'one'),(2,'two')");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    OpenTable(table, c, "t");

    // Move to id 2, so that changing its key to 1 collides with the other row.
    table.Next();
    table.Edit();
    table.FieldByName("id")->SetAsInteger(1);   // a duplicate key
    EXPECT_NE(ErrorOf([&] { table.Post(); }).find("Duplicate"), std::string::npos);
    table.Cancel();
    EXPECT_EQ(table.FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(table.UpdateStatus(), usUnmodified);

    // an insert the server refuses leaves no record behind
    table.Append();
    // The id is taken, while the NOT NULL name is filled in below, so the duplicate key is what
    // the server refuses.
    table.FieldByName("id")->SetAsInteger(2);
    table.FieldByName("name")->SetAsString("dup");
    EXPECT_NE(ErrorOf([&] { table.Post(); }), "no error");
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 2);

    // Changed through the other connection, so the dataset still shows "two" until Refresh reads
    // the row again.
    raw.Exec("UPDATE t SET name = 'TWO' WHERE id = 2");
    table.Last();
    table.Refresh();
    EXPECT_EQ(table.FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(table.FieldByName("name")->AsString(), "TWO");
}

TEST(UpdatesServerTest, UserUpdateStatementsReplaceTheGeneratedOnes)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_user");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
    raw.Exec("CREATE TABLE audit (what VARCHAR(60))");
    raw.Exec("INSERT INTO t VALUES (1,'one')");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    TZUpdateSql updates;
    // Two statements in one text, both run by a single post. Parameters with the old prefix take
    // the value from before the edit, the others the new one, and the mixed case shows that
    // neither prefix nor name depends on case.
    updates.ModifySql().SetText("UPDATE t SET name = :name\r\nWHERE id = :OLD_id;\r\n"
                                "INSERT INTO audit VALUES (CONCAT(:old_name, '->', :NEW_NAME))");
    table.SetUpdateObject(&updates);
    OpenTable(table, c, "t");
    table.Edit();
    // The apostrophe has to survive in both statements: the audit row becomes "one->it's".
    table.FieldByName("name")->SetAsString("it's");
    table.Post();
    EXPECT_EQ(Rows(raw, "SELECT name FROM t"), (Lines{"it's"}));
    EXPECT_EQ(Rows(raw, "SELECT what FROM audit"), (Lines{"one->it's"}));

    // no delete statement: the delete fails with the component's own text and stays pending
    EXPECT_EQ(ErrorOf([&] { table.Delete(); }), "UpdateSql query is empty");
    EXPECT_EQ(Rows(raw, "SELECT COUNT(*) FROM t"), (Lines{"1"}));
}

TEST(UpdatesServerTest, DetailRequeriesPerMasterRecord)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_detail");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE m (id INT PRIMARY KEY, code VARCHAR(10))");
    raw.Exec("CREATE TABLE d (n INT PRIMARY KEY, code VARCHAR(10))");
    raw.Exec("INSERT INTO m VALUES (1,'a'),(2,'o''k'),(3,NULL)");
    raw.Exec("INSERT INTO d VALUES (1,'a'),(2,'a'),(3,'o''k'),(4,NULL)");
    Connection c(server, scratch.Name());
    TZMySqlTable master;
    OpenTable(master, c, "m");
    TDataSource source;
    source.SetDataSet(&master);

    // Both ways of linking must give the same details for each master record.
    for (bool requery : {true, false}) {
        SCOPED_TRACE(requery ? "requery" : "filter");
        TZMySqlTable detail;
        detail.SetMasterSource(&source);
        detail.SetLinkFields("code=code");
        if (requery)
            detail.LinkOptions.Include(loLinkRequery);
        // The first pass leaves the master on its third record, so it goes back before the next
        // detail opens.
        master.First();
        OpenTable(detail, c, "d");
        auto ns = [&] {
            Lines values;
            for (detail.First(); !detail.Eof(); detail.Next())
                values.push_back(detail.FieldByName("n")->AsString());
            return values;
        };
        EXPECT_EQ(ns(), (Lines{"1", "2"}));
        master.Next();   // a value with an apostrophe
        EXPECT_EQ(ns(), (Lines{"3"}));
        master.Next();   // a null value selects the null details
        // In SQL a comparison with NULL by = is never true, so a plain "code = NULL" would select
        // nothing instead of row 4.
        EXPECT_EQ(ns(), (Lines{"4"}));
    }
}

// A detail query typed with a line break between ORDER or GROUP and BY: the link condition joins its WHERE
// clause and the clause after it stays one clause.
TEST(UpdatesServerTest, ADetailQueryKeepsAClauseWhoseKeywordsALineBreakParts)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "upd_detail_lines");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE m (id INT PRIMARY KEY, code VARCHAR(10))");
    raw.Exec("CREATE TABLE d (n INT PRIMARY KEY, code VARCHAR(10))");
    raw.Exec("INSERT INTO m VALUES (1,'a'),(2,'b')");
    raw.Exec("INSERT INTO d VALUES (1,'a'),(2,'a'),(3,'b'),(4,'a'),(5,'b')");
    Connection c(server, scratch.Name());
    TZMySqlTable master;
    OpenTable(master, c, "m");
    TDataSource source;
    source.SetDataSet(&master);

    // Code a has n 1, 2 and 4 and code b has 3 and 5, which gives the counts 3 and 2 and the sums
    // 7 and 8. The computed columns are named n so that one reader serves every case.
    const struct {
        const char* sql;
        Lines forA, forB;
    } cases[] = {
        {"SELECT n, code FROM d\nORDER\nBY n DESC", {"4", "2", "1"}, {"5", "3"}},
        {"SELECT n, code FROM d ORDER\r\n\r\nBY n DESC", {"4", "2", "1"}, {"5", "3"}},
        {"SELECT COUNT(*) AS n, code FROM d GROUP\nBY code", {"3"}, {"2"}},
        {"SELECT SUM(n) AS n, code FROM d GROUP -- per code\nBY code\nORDER\n/* biggest first */ BY 1 DESC", {"7"},
         {"8"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        TZMySqlQuery detail;
        detail.SetMasterSource(&source);
        detail.SetLinkFields("code=code");
        detail.LinkOptions.Include(loLinkRequery);
        detail.SetDatabase(&c.database);
        detail.SetTransaction(&c.transaction);
        TStringList lines;
        lines.SetText(k.sql);
        detail.SetSql(lines);
        // The master stands on code a before the detail opens, so the first result is already the
        // linked one.
        master.First();
        // A link condition put in the wrong place, such as after GROUP, would make the statement
        // fail here, and the assertion shows its error.
        ASSERT_EQ(ErrorOf([&] { detail.Open(); }), "no error");
        auto ns = [&] {
            Lines values;
            for (detail.First(); !detail.Eof(); detail.Next())
                values.push_back(detail.FieldByName("n")->AsString());
            return values;
        };
        EXPECT_EQ(ns(), k.forA);
        master.Next();
        EXPECT_EQ(ns(), k.forB);
    }
}

} // namespace
