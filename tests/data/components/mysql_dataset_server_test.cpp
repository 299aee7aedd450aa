// The MySQL datasets on the sandbox server: opening tables and queries stored and streamed, every column
// type of today's server, record numbers while fetching, progress, descriptions from the server, statement
// execution and the auto-increment fill.
#include "data/components/mysql_dataset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "data/driver/dir_mysql_transact.h"
#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "tests/common/error_of.h"
#include "tests/data/driver/server_fixture.h"

namespace {

using driver_test::MonitorLog;
using driver_test::RawConnection;
using driver_test::ScratchDatabase;
using Lines = std::vector<std::string>;

using Connection = driver_test::ConnectedComponents;

// Prepares a closed dataset for Open: both components come from the one Connection, and stored
// decides whether moStoreResult stays among the options. Without it the dataset streams its rows
// over a private connection. The dataset is given addresses inside c, so the tests here declare c
// before the datasets and it is destroyed after them.
template <class Dataset>
void Attach(Dataset& ds, Connection& c, bool stored)
{
    ds.SetDatabase(&c.database);
    ds.SetTransaction(&c.transaction);
    if (!stored)
        ds.ExtraOptions.Exclude(moStoreResult);
}

// The text goes in through a string list, so a line feed becomes a break between two SQL lines.
// The tests with a "--" comment depend on that break surviving.
void SetText(TZDataset& ds, const std::string& text)
{
    TStringList lines;
    lines.SetText(text);
    ds.SetSql(lines);
}

// Reads from the first record and leaves the dataset at its end, so a streamed result has been
// fetched in full afterwards. A null value comes back as an empty string and cannot be told from
// an empty text here.
std::vector<std::string> Walk(TZDataset& ds, const std::string& field)
{
    std::vector<std::string> values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values.push_back(ds.FieldByName(field)->AsString());
    return values;
}

// Sizes the string from the stream before reading, so zero bytes inside the value are kept and the
// length is part of any comparison. A null field gives an empty string.
std::string BlobBytes(TZDataset& ds, const std::string& field)
{
    std::unique_ptr<TStream> stream = ds.CreateBlobStream(ds.FieldByName(field), bmRead);
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

using testing_support::ErrorOf;

// The names of FiveRowTable in the order of their ids, which is what a walk in primary key order
// gives.
const Lines kNames = {"one", "two", "three", "four", "five"};

// The table name is put into the SQL as it stands, so a name with a space must arrive in
// backticks, as "`my table`" does.
void FiveRowTable(RawConnection& raw, const std::string& table)
{
    raw.Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL)");
    raw.Exec("INSERT INTO " + table + " VALUES (1,'one'),(2,'two'),(3,'three'),(4,'four'),(5,'five')");
}

TEST(MySqlDatasetServerTest, TablesAndQueriesOpenStoredAndStreamed)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "walk");
    RawConnection raw(server, scratch.Name());
    FiveRowTable(raw, "`my table`");
    Connection c(server, scratch.Name());

    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "streamed");
        TZMySqlTable table;
        Attach(table, c, stored);
        // The component takes the bare name and has to quote it itself, unlike the SQL texts of
        // this test, which carry their own backticks.
        table.SetTableName("my table");
        table.Open();
        EXPECT_EQ(Walk(table, "name"), kNames);
        // Counted only after the walk: a streamed result counts the rows fetched so far, so the
        // number is 5 in both modes only once the end has been reached.
        EXPECT_EQ(table.RecordCount(), 5);

        TZMySqlQuery query;
        Attach(query, c, stored);
        // The ORDER BY stands behind a comment line. If the lines were joined without the line
        // feed, the comment would swallow it and the names would no longer come back from "five"
        // down to "one".
        SetText(query, "SELECT t.id AS n, t.name FROM `my table` t\n-- newest first\nORDER BY id DESC");
        query.Open();
        ASSERT_NE(query.FindField("n"), nullptr);
        EXPECT_EQ(Walk(query, "name"), (Lines{"five", "four", "three", "two", "one"}));
        // the descriptor knows the column behind the alias
        const TSqlField* n = query.SqlBuffer().SqlFields().FindByAlias("n");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Field.str(), "id");
        // the transaction's connection is free while the dataset is open
        EXPECT_EQ(c.transaction.ExecuteFunction("COUNT(*) FROM `my table`"), "5");
    }
}

TEST(MySqlDatasetServerTest, StreamingReconnectsItsPrivateConnectionAtEachOpen)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "stream");
    RawConnection raw(server, scratch.Name());
    FiveRowTable(raw, "t");
    Connection c(server, scratch.Name());
    TZMySqlQuery query;
    Attach(query, c, false);
    SetText(query, "SELECT id FROM t");
    // The log starts after the Connection has connected, so the connects it records below are
    // those of the dataset's private connection.
    MonitorLog log;
    query.Open();
    query.Close();
    EXPECT_TRUE(query.PrivateTransact().Active);   // kept after close
    query.Open();
    query.Close();
    const std::string connect = "CONNECT " + scratch.Name() + " => OK.";
    const std::string disconnect = "DISCONNECT " + scratch.Name() + " => OK.";
    // Only whole lines that match one of the two texts are kept, so statements and other events in
    // the log do not disturb the comparison of the order.
    Lines connects;
    for (const std::string& line : log.lines)
        if (line == connect || line == disconnect)
            connects.push_back(line);
    // The first Open connects, Close leaves the connection up, and the second Open drops it and
    // connects again. The last Close adds nothing, which makes three lines and not four.
    EXPECT_EQ(connects, (Lines{connect, disconnect, connect}));
}

TEST(MySqlDatasetServerTest, RecordNumbersAndCountsWhileFetchingOnDemand)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "recno");
    RawConnection raw(server, scratch.Name());
    FiveRowTable(raw, "t");
    Connection c(server, scratch.Name());
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "streamed");
        TZMySqlQuery query;
        Attach(query, c, stored);
        SetText(query, "SELECT id, name FROM t ORDER BY id");
        query.Open();
        // Opening fetches just the first record into the buffer; the rest come when the position
        // asks for them.
        EXPECT_EQ(query.SqlBuffer().StoredCount(), 1);
        EXPECT_EQ(query.RecNo(), 1);
        // a stored result knows its size; a streamed one counts what it has given so far
        EXPECT_EQ(query.RecordCount(), stored ? 5 : 1);
        // Going to record 3 has to fetch records 2 and 3 first, and no more than those: the buffer
        // then holds exactly three.
        query.SetRecNo(3);
        EXPECT_EQ(query.FieldByName("name")->AsString(), "three");
        EXPECT_EQ(query.SqlBuffer().StoredCount(), 3);
        // Taken while only three records are buffered. Last then fetches two more, and the
        // bookmark must still lead to the same record after the buffer has grown.
        const TBookmark third = query.GetBookmark();
        query.Last();
        EXPECT_EQ(query.RecNo(), 5);
        EXPECT_EQ(query.RecordCount(), 5);
        query.GotoBookmark(third);
        EXPECT_EQ(query.RecNo(), 3);
        EXPECT_EQ(query.FieldByName("id")->AsInteger(), 3);
    }
}

TEST(MySqlDatasetServerTest, ProgressStagesOfFetchingEveryRow)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "progress");
    RawConnection raw(server, scratch.Name());
    FiveRowTable(raw, "t");
    Connection c(server, scratch.Name());
    TZMySqlQuery query;
    Attach(query, c, true);
    // With this option Open itself fetches to the last row, so the progress events arrive during
    // Open and no Last is needed.
    query.Options.Include(doQueryAllRecords);
    SetText(query, "SELECT * FROM t");
    Lines events;
    // Each event is written as the stage number, the proc number, then position and maximum:
    // "10:3/3" is stage 1, proc 0, at 3 of 3.
    query.OnProgress = [&](TObject*, TZProgressStage stage, TZProgressProc proc, int position, int max) {
        events.push_back(std::to_string(stage) + std::to_string(proc) + ":" + std::to_string(position) + "/" +
                         std::to_string(max));
    };
    query.Open();
    // On the transaction's connection the rows come straight off it, which is busy until the last one: only
    // the end is told. On a private connection every step is.
    EXPECT_EQ(events, (Lines{"20:5/5"}));
    query.Close();
    events.clear();
    query.ExtraOptions.Exclude(moStoreResult);
    query.Open();
    // A streamed result does not know its size in advance, so the maximum grows with the position
    // (1/1, 2/2 and so on) and reaches the true total of 5 only with the last row.
    EXPECT_EQ(events, (Lines{"00:1/1", "10:1/1", "10:2/2", "10:3/3", "10:4/4", "10:5/5", "20:5/5"}));
}

TEST(MySqlDatasetServerTest, EveryColumnTypeReadsBackItsValue)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "types");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, ti TINYINT, si SMALLINT, mi MEDIUMINT, bi BIGINT, "
             "ub BIGINT UNSIGNED, ui INT UNSIGNED, de DECIMAL(30,10), fl FLOAT, db DOUBLE, bo BOOLEAN, "
             "ch CHAR(3), vc VARCHAR(10), tx TEXT, lt LONGTEXT, bn BINARY(4), vb VARBINARY(8), bl BLOB, "
             "js JSON, en ENUM('small','medium'), st SET('a','b','c'), bt BIT(12), da DATE, "
             "dt DATETIME(6), ts TIMESTAMP NULL, tm TIME, yr YEAR, uu UUID, i4 INET4)");
    // The vc text fills VARCHAR(10) exactly: ten characters in 22 bytes of UTF-8, so a limit
    // counted in bytes would cut it. The literal is split before "bcd" because b, c and d are hex
    // digits and would otherwise be read as part of the \x80 escape.
    raw.Exec("INSERT INTO t VALUES (1, -128, -32768, 8388607, -9223372036854775808, 18446744073709551615, "
             "4294967295, '12345678901234567890.0123456789', 1.5, 2.25, TRUE, 'abc', "
             "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC a\xF0\x9F\x98\x80" "bcd', 'text', "
             "REPEAT('x', 70000), X'00FF0001', X'0000', X'41004200FF', '{\"k\": [1, 2]}', 'medium', 'a,c', "
             "b'101000000001', '2024-02-29', '2024-05-06 07:08:09.125000', '2024-01-02 03:04:05', "
             "'838:59:59', 2024, '123e4567-e89b-12d3-a456-426614174000', '10.0.0.1')");
    // Row 2 sets only the key, so the other columns are null; the end of the test reads them.
    raw.Exec("INSERT INTO t (id) VALUES (2)");
    Connection c(server, scratch.Name());

    TZMySqlTable table;
    Attach(table, c, true);
    table.SetTableName("t");
    table.Open();
    // An empty text means that only the type is checked in the loop; da and ts have their values
    // compared below through a fixed format. The types follow the range: ui holds 4294967295, too
    // big for a signed 32-bit integer, so it is ftLargeint, and ub holds 18446744073709551615,
    // beyond a signed 64-bit one, so it is ftBCD.
    struct Expect {
        const char* field;
        TFieldType type;
        std::string text;
    } expected[] = {
        {"ti", ftInteger, "-128"},
        {"si", ftInteger, "-32768"},
        {"mi", ftInteger, "8388607"},
        {"bi", ftLargeint, "-9223372036854775808"},
        {"ub", ftBCD, "18446744073709551615"},
        {"ui", ftLargeint, "4294967295"},
        {"de", ftBCD, "12345678901234567890.0123456789"},
        {"fl", ftFloat, "1.5"},
        {"db", ftFloat, "2.25"},
        {"bo", ftInteger, "1"},
        {"ch", ftString, "abc"},
        {"vc", ftString, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC a\xF0\x9F\x98\x80" "bcd"},
        {"tx", ftMemo, "text"},
        {"js", ftMemo, "{\"k\": [1, 2]}"},
        {"en", ftString, "medium"},
        {"st", ftString, "a,c"},
        {"da", ftDate, ""},
        {"dt", ftString, "2024-05-06 07:08:09.125000"},   // every digit of the fraction, as text
        {"ts", ftDateTime, ""},
        {"tm", ftString, "838:59:59"},
        {"yr", ftInteger, "2024"},
        {"uu", ftString, "123e4567-e89b-12d3-a456-426614174000"},
        {"i4", ftString, "10.0.0.1"},
    };
    for (const Expect& e : expected) {
        TField* field = table.FindField(e.field);
        ASSERT_NE(field, nullptr) << e.field;
        EXPECT_EQ(field->DataType(), e.type) << e.field;
        if (!e.text.empty()) {
            EXPECT_EQ(field->AsString(), e.text) << e.field;
        }
    }
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", table.FieldByName("da")->AsDateTime()), "2024-02-29");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", table.FieldByName("ts")->AsDateTime()), "2024-01-02 03:04:05");
    // 70000 characters are more than the 65535 bytes a TEXT column can hold, so this value shows
    // that a long text is read without being cut at that size.
    EXPECT_EQ(table.FieldByName("lt")->AsString(), std::string(70000, 'x'));
    // The length is given explicitly because the value begins with a zero byte; built from the
    // bare literal, the expected string would be empty.
    EXPECT_EQ(BlobBytes(table, "bn"), std::string("\x00\xFF\x00\x01", 4));
    EXPECT_EQ(BlobBytes(table, "vb"), std::string("\x00\x00", 2));
    EXPECT_EQ(BlobBytes(table, "bl"), std::string("\x41\x00\x42\x00\xFF", 5));
    // The twelve bits 101000000001 are 0xA01, which arrive as two bytes with the high one first:
    // 0A, then 01.
    EXPECT_EQ(BlobBytes(table, "bt"), std::string("\x0A\x01", 2));

    table.Next();
    for (TField* field : table.Fields()) {
        if (field->FieldName() != "id") {
            EXPECT_TRUE(field->IsNull()) << field->FieldName();
        }
    }
    // A blob stream can be opened on a null field too; it is simply empty.
    EXPECT_EQ(BlobBytes(table, "bl"), "");
}

TEST(MySqlDatasetServerTest, DescriptionsComeFromTheServer)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "describe");
    RawConnection raw(server, scratch.Name());
    // The names are chosen to be awkward: a table name with a comma and a space, a default with a
    // quote inside, and a unique key whose name begins with PRIMARY without being the primary key.
    raw.Exec("CREATE TABLE `odd, name` (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(5) NOT NULL DEFAULT 'x''y', "
             "qty INT DEFAULT 0, note VARCHAR(5) DEFAULT NULL, stamp DATETIME DEFAULT current_timestamp(), "
             "opt INT, UNIQUE KEY PRIMARY_like (code), KEY byqty (qty DESC))");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    Attach(table, c, true);
    table.SetTableName("odd, name");
    table.Open();
    const TSqlFields& fields = table.SqlBuffer().SqlFields();
    struct Expect {
        const char* alias;
        bool autoInc, nullAllowed;
        // The default as SQL text: a constant comes in quotes, even the number 0 of qty, while an
        // expression such as current_timestamp() comes without. No default and DEFAULT NULL both
        // give an empty text.
        const char* defaultText;
    } expected[] = {
        {"id", true, false, ""},
        {"code", false, false, "'x''y'"},
        {"qty", false, true, "'0'"},
        {"note", false, true, ""},
        {"stamp", false, true, "current_timestamp()"},
        {"opt", false, true, ""},
    };
    for (const Expect& e : expected) {
        const TSqlField* d = fields.FindByAlias(e.alias);
        ASSERT_NE(d, nullptr) << e.alias;
        EXPECT_EQ(d->Table.str(), "`odd, name`") << e.alias;
        EXPECT_EQ(d->AutoInc, e.autoInc) << e.alias;
        EXPECT_EQ(d->NullAllowed, e.nullAllowed) << e.alias;
        EXPECT_EQ(d->Default.str(), e.defaultText) << e.alias;
    }
    // The result is the position of the column, and id is the first one, hence 0. The name is
    // quoted and in another case than the table's, and must still match.
    EXPECT_EQ(table.FindAutoIncField("`ODD, NAME`"), 0);
    TIndexDefs& indexes = table.IndexDefs();
    // The count has to hold before the lines below use what Find returns without checking it.
    ASSERT_EQ(indexes.Count(), 3);
    EXPECT_TRUE(indexes.Find("PRIMARY")->Options.Contains(ixPrimary));
    // Guards against recognising the primary key by the beginning of its name.
    EXPECT_FALSE(indexes.Find("PRIMARY_like")->Options.Contains(ixPrimary));
    EXPECT_TRUE(indexes.Find("PRIMARY_like")->Options.Contains(ixUnique));
    EXPECT_TRUE(indexes.Find("byqty")->Options.Contains(ixDescending));
}

TEST(MySqlDatasetServerTest, StatementsRunAsWrittenAndOnlyOnce)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "exec");
    RawConnection raw(server, scratch.Name());
    FiveRowTable(raw, "t");
    raw.Exec("CREATE TABLE log (n INT)");
    Connection c(server, scratch.Name());
    TZMySqlQuery query;
    Attach(query, c, true);

    // the comment ends at the line feed: only row 5 changes
    SetText(query, "UPDATE t SET name = 'x' -- not all rows\nWHERE id = 5");
    query.ExecuteSql();
    // Read over the second connection, so the check is about what reached the server and not about
    // what the dataset believes.
    EXPECT_EQ(raw.Value("SELECT GROUP_CONCAT(name ORDER BY id) FROM t"), "one,two,three,four,x");

    // both statements run
    SetText(query, "INSERT INTO log VALUES (1); INSERT INTO log VALUES (:n)");
    // The parameter stands in the second statement, so its value must be found beyond the
    // semicolon; the log then holds 1 and 2.
    query.Params().ParamByName("n").SetValue(Variant(2));
    query.ExecuteSql();
    EXPECT_EQ(raw.Value("SELECT GROUP_CONCAT(n ORDER BY n) FROM log"), "1,2");

    // opened as a dataset, a statement without rows says so and runs once
    SetText(query, "INSERT INTO log VALUES (3)");
    EXPECT_EQ(ErrorOf([&] { query.Open(); }), kNoResultSetText);
    EXPECT_FALSE(query.Active());
    // Exactly one row: an Open that ran the statement again after finding no result set would
    // leave two.
    EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM log WHERE n = 3"), "1");

    // a text blob without a column behind it is a memo, read in full
    SetText(query, "SELECT GROUP_CONCAT(name ORDER BY id) AS names FROM t");
    query.Open();
    EXPECT_EQ(query.FieldByName("names")->DataType(), ftMemo);
    // The text also shows the earlier UPDATE, since the table is the same one: row 5 reads "x".
    EXPECT_EQ(query.FieldByName("names")->AsString(), "one,two,three,four,x");
    query.Close();

    // a user variable assignment is no parameter
    SetText(query, "SELECT @a := 7 AS seven");
    query.Open();
    EXPECT_EQ(query.FieldByName("seven")->AsInteger(), 7);
    query.Close();

    // a server error reaches the caller and leaves the dataset closed
    SetText(query, "SELECT nothing FROM nowhere");
    // Only the table's name is looked for, as the rest of the message is the server's own wording.
    EXPECT_NE(ErrorOf([&] { query.Open(); }).find("nowhere"), std::string::npos);
    EXPECT_FALSE(query.Active());
}

// Reaches the dataset's after-apply step the way applying an insert does.
class ApplyingTable : public TZMySqlTable {
public:
    // Plays both sides of an applied insert: a byte copy of the record stands for the entry being
    // applied, and the record itself is the one that receives the new value. Only the copy is
    // marked rtInserted. The copy lives just for this call.
    void ApplyInserted(char* record)
    {
        std::vector<char> entry(static_cast<std::size_t>(SqlBuffer().RecordSize()));
        std::memcpy(entry.data(), record, entry.size());
        TSqlBuffer::SetRecordType(entry.data(), rtInserted);
        AfterApplyRecord(entry.data(), record);
    }
};

TEST(MySqlDatasetServerTest, AnInsertedRecordReceivesItsAutoIncrementValue)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "autoinc");
    RawConnection raw(server, scratch.Name());
    // Starting at 41 makes the generated number distinct from 1 or from a row count, so a right
    // result cannot come about by chance.
    raw.Exec("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10)) AUTO_INCREMENT = 41");
    Connection c(server, scratch.Name());
    ApplyingTable table;
    Attach(table, c, true);
    table.SetTableName("t");
    table.Open();
    TSqlBuffer& buffer = table.SqlBuffer();
    const TSqlField* id = buffer.SqlFields().FindByAlias("id");

    // Run on the transaction's connection and not on raw, because MySQL keeps the last generated
    // number per session.
    c.transaction.ExecuteSql("INSERT INTO t (name) VALUES ('new')");
    // The new record's id is left unset, which is what lets the step fill in 41.
    char* record = buffer.AddRecord();
    table.ApplyInserted(record);
    EXPECT_EQ(buffer.GetFieldText(id, record), "41");

    // a value the user typed stays
    char* typed = buffer.AddRecord();
    // The session's last generated number is still 41 at this point, so a step that ignored the
    // existing value would replace the 7.
    buffer.SetFieldText(id, "7", typed);
    table.ApplyInserted(typed);
    EXPECT_EQ(buffer.GetFieldText(id, typed), "7");
}

// Goes the whole way through Append and Post, where the test before it calls the after-apply step
// directly.
TEST(MySqlDatasetServerTest, APostedInsertShowsTheNumberTheServerAssigned)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "insert");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(10)) AUTO_INCREMENT = 17");
    Connection c(server, scratch.Name());
    TZMySqlTable table;
    Attach(table, c, true);
    table.SetTableName("t");
    table.SetReadOnly(false);
    table.Open();
    table.Append();
    table.FieldByName("name")->SetAsString("new");
    table.Post();
    // The number is read from the current record without reopening the table, so Post must have
    // brought it back from the server.
    EXPECT_EQ(table.FieldByName("id")->AsInteger(), 17);
    EXPECT_EQ(raw.Value("SELECT name FROM t WHERE id = 17"), "new");
}

} // namespace

namespace {

TEST(MySqlDatasetServerTest, LookupFieldsShowTheOtherTablesValue)
{
    QUORVEX_REQUIRE_SERVER(server);
    ScratchDatabase scratch(server, "lookup");
    RawConnection raw(server, scratch.Name());
    raw.Exec("CREATE TABLE t (id INT PRIMARY KEY, cat INT)");
    raw.Exec("CREATE TABLE c (cat INT PRIMARY KEY, label VARCHAR(10))");
    // Rows 1 and 2 have a matching category, row 3 has a null key, and row 4 has a key, 99, that
    // the other table lacks.
    raw.Exec("INSERT INTO t VALUES (1, 5), (2, 6), (3, NULL), (4, 99)");
    raw.Exec("INSERT INTO c VALUES (5, 'five'), (6, 'six')");
    Connection c(server, scratch.Name());
    TZMySqlTable categories;
    Attach(categories, c, true);
    categories.SetTableName("c");
    // The lookup dataset is opened first, so its records are there to be searched when the table
    // shows its own.
    categories.Open();

    TZMySqlTable table;
    Attach(table, c, true);
    table.SetTableName("t");
    // The fields are made by hand before Open, since label has no column in t and could not come
    // from the result. Each takes the table as its owner.
    auto* id = new TIntegerField(&table);
    id->SetFieldName("id");
    id->SetDataSet(&table);
    auto* cat = new TIntegerField(&table);
    cat->SetFieldName("cat");
    cat->SetDataSet(&table);
    auto* label = new TStringField(&table);
    label->SetFieldName("label");
    label->SetSize(10);
    // The value of cat in the current record is searched in the cat column of categories, and the
    // label found there becomes the field's value: row 1 has cat 5 and so shows "five".
    label->FieldKind = fkLookup;
    label->LookupDataSet = &categories;
    label->KeyFields = "cat";
    label->LookupKeyFields = "cat";
    label->LookupResultField = "label";
    label->SetDataSet(&table);
    table.Open();
    // a null key and a key without a record leave the lookup value null
    EXPECT_EQ(Walk(table, "label"), (std::vector<std::string>{"five", "six", "", ""}));
    table.Last();
    // The walk showed only an empty string for row 4; this tells a null value from an empty text.
    EXPECT_TRUE(label->IsNull());
    // a changed key shows its new value at once
    table.RequestLive = true;
    table.First();
    table.Edit();
    // Row 1 goes from category 5 to 6 and label must follow from "five" to "six" before any Post.
    cat->SetAsInteger(6);
    EXPECT_EQ(label->AsString(), "six");
    // Drops the edit, so the changed key is not posted to the server.
    table.Cancel();
}

} // namespace
