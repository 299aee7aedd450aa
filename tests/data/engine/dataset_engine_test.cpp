// The dataset engine over a scripted cursor: opening, field definitions, on-demand fetching, record
// numbers, bookmarks, progress events and the open/close state rules.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "platform/core/exceptions.h"
#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::FakeDataset;
using Lines = std::vector<std::string>;

// A five-row result of (id, name).
void FiveRows(FakeDataset& ds)
{
    // The three lists run in parallel: entry i of names, types and sizes describes column i. The
    // script must be complete before Open, which reads it.
    ds.cursor->names = {"id", "name"};
    ds.cursor->types = {ftInteger, ftString};
    ds.cursor->sizes = {11, 20};
    // Row i is {"i", "ni"}, so the id equals the record number in fetch order. The tests below
    // rely on this when they check a position through the id field.
    for (int i = 1; i <= 5; ++i)
        ds.cursor->rows.push_back({std::to_string(i), "n" + std::to_string(i)});
    ds.SetText("SELECT id, name FROM t");
}

TEST(DatasetEngineTest, RowsAreFetchedOnDemand)
{
    FakeDataset ds;
    FiveRows(ds);
    ds.Open();
    // the framework's window asks for one record: exactly one row is read
    EXPECT_EQ(ds.Stored(), 1);
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.RecordCount(), 5);   // the cursor's count while rows are pending
    ds.Next();
    EXPECT_EQ(ds.Stored(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    // The last record is known once the pending rows are read, so Last takes the stored count from
    // 2 to 5 in one call.
    ds.Last();
    EXPECT_EQ(ds.Stored(), 5);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 5);
    EXPECT_TRUE(ds.AllRowsFetched());
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    // Going back is served from the stored rows. The cursor's open count stays at 1, which shows
    // that the query did not run again.
    ds.First();
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1);
    EXPECT_EQ(ds.cursor->opens, 1);
}

TEST(DatasetEngineTest, QueryAllRecordsFetchesAtOpen)
{
    FakeDataset ds;
    FiveRows(ds);
    // The option acts during Open, so it has to be set first. Without it the same five rows would
    // leave one stored record, as in the test above.
    ds.Options.Include(doQueryAllRecords);
    ds.Open();
    EXPECT_EQ(ds.Stored(), 5);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(DatasetEngineTest, RecordNumberJumps)
{
    // Targets outside the range are clamped and raise no error: 0 and -3 go to record 1, 99 goes
    // to record 5.
    struct Case {
        int target, recNo, id;
    } cases[] = {{0, 1, 1}, {-3, 1, 1}, {3, 3, 3}, {99, 5, 5}};
    // Each case needs a fresh dataset, because rows fetched for one target stay stored and would
    // falsify the count for the next. Target -3 must store max(-3, 1) = 1 row, target 3 three
    // rows, and target 99 min(99, 5) = 5.
    for (const Case& c : cases) {
        FakeDataset ds;
        FiveRows(ds);
        ds.Open();
        ds.SetRecNo(c.target);
        EXPECT_EQ(ds.RecNo(), c.recNo) << c.target;
        EXPECT_EQ(ds.FieldByName("id")->AsInteger(), c.id) << c.target;
        // only the rows up to the target were read
        EXPECT_EQ(ds.Stored(), std::min(std::max(c.target, 1), 5)) << c.target;
    }
}

TEST(DatasetEngineTest, BookmarksFindTheirRecordsAgain)
{
    FakeDataset ds;
    FiveRows(ds);
    ds.Open();
    ds.SetRecNo(2);
    // Taken while two rows are stored; it must still find its record after Last has added three
    // more.
    const TBookmark second = ds.GetBookmark();
    ds.Last();
    const TBookmark last = ds.GetBookmark();
    EXPECT_EQ(ds.CompareBookmarks(second, last), -1);
    EXPECT_EQ(ds.CompareBookmarks(last, second), 1);
    // A comparison with an empty bookmark gives 0, so a result of 0 alone does not prove that both
    // bookmarks mark the same record.
    EXPECT_EQ(ds.CompareBookmarks(last, TBookmark()), 0);
    EXPECT_TRUE(ds.BookmarkValid(second));
    ds.GotoBookmark(second);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 2);
    // Four bytes that name no record of this dataset. BookmarkValid answers false for them, while
    // GotoBookmark raises an error.
    TBookmark stale(4, '\x7f');
    EXPECT_FALSE(ds.BookmarkValid(stale));
    try {
        ds.GotoBookmark(stale);
        // Reached when GotoBookmark returns normally. Without it the catch block would be skipped
        // and the test would pass unnoticed.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Bookmark not found");
    }
}

TEST(DatasetEngineTest, ProgressStagesWrapEveryFetch)
{
    FakeDataset ds;
    FiveRows(ds);
    Lines events;
    // An event is recorded as stage, proc, position and maximum: "10:3/5" is stage 1, proc 0, row
    // 3 of 5.
    ds.OnProgress = [&](TObject* sender, TZProgressStage stage, TZProgressProc proc, int position, int max) {
        EXPECT_EQ(sender, &ds);
        events.push_back(std::to_string(stage) + std::to_string(proc) + ":" + std::to_string(position) + "/" +
                         std::to_string(max));
    };
    ds.Open();
    EXPECT_EQ(events, (Lines{"00:1/5", "10:1/5", "20:1/5"}));
    // Drops the events of the first fetch, so that the next comparison sees those of Last alone.
    events.clear();
    ds.Last();
    // One row was already stored, so the opening event still reports position 1. Four stage 1
    // events follow for rows 2 to 5, and a single closing event ends the whole batch, not one per
    // row.
    EXPECT_EQ(events, (Lines{"00:1/5", "10:2/5", "10:3/5", "10:4/5", "10:5/5", "20:5/5"}));
}

TEST(DatasetEngineTest, FieldDefinitionsFromDescriptorsAndCursor)
{
    FakeDataset ds;
    // Descriptors exist for four of the seven columns. The other three, expr, blob and wide, have
    // to take their type and size from the cursor. Where both exist the descriptor's size wins:
    // code is 10 here and 40 in the cursor, which gives 40 / 10 = 4 bytes per character.
    ds.tables["t"] = {{"id", ftInteger, 0}, {"code", ftString, 10}, {"note", ftString, 100}, {"at", ftTime, 0}};
    ds.cursor->names = {"id", "code", "note", "at", "expr", "blob", "wide"};
    ds.cursor->types = {ftInteger, ftString, ftString, ftTime, ftMemo, ftBlob, ftString};
    ds.cursor->sizes = {11, 40, 400, 10, 1024, 65535, 300};
    ds.cursor->rows.push_back({"1", "c", "n", "838:59:59", "x", "y", "z"});
    ds.SetText("SELECT id, code, note, at, group_concat(code) AS expr, b AS blob, wide FROM t");
    ds.Open();
    struct Expect {
        const char* name;
        TFieldType type;
        int size;             // characters of a string
        int characterBytes;   // of a string: bytes its record keeps per character
    } expected[] = {
        {"id", ftInteger, 0, 1},
        {"code", ftString, 10, 4},    // ten characters of up to four bytes each
        {"note", ftString, 100, 4},   // 100 characters stay a string, whatever bytes they take
        {"at", ftString, 20, 4},      // TIME beyond one day stays exact as text
        {"expr", ftMemo, 0, 1},       // a text blob without a descriptor is a memo, not an integer
        {"blob", ftBlob, 0, 1},
        {"wide", ftString, 300, 1},   // more than 255 characters: still a string, of its own size
    };
    // Must be an ASSERT: the loop indexes entries 0 to 6, and a shorter list would be read past
    // its end.
    ASSERT_EQ(ds.FieldDefs().Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ds.FieldDefs()[i].Name, expected[i].name);
        EXPECT_EQ(ds.FieldDefs()[i].DataType, expected[i].type) << expected[i].name;
        EXPECT_EQ(ds.FieldDefs()[i].Size, expected[i].size) << expected[i].name;
        // Compared for string fields alone, so the 1 in the other rows of the table is never
        // checked.
        if (expected[i].type == ftString) {
            EXPECT_EQ(ds.FieldDefs()[i].CharacterBytes, expected[i].characterBytes) << expected[i].name;
        }
        EXPECT_FALSE(ds.FieldDefs()[i].Required);
    }
    // The size counts characters where the user meets it: the width of the column.
    EXPECT_EQ(ds.FieldByName("note")->DisplayWidth(), 100);
    EXPECT_EQ(ds.FieldByName("wide")->DisplayWidth(), 255);   // the widest a column starts
    EXPECT_EQ(ds.FieldByName("wide")->AsString(), "z");
    EXPECT_EQ(ds.FieldByName("at")->AsString(), "838:59:59");
    EXPECT_EQ(ds.FieldByName("expr")->AsString(), "x");
}

TEST(DatasetEngineTest, AStatementWithoutResultFailsClearlyAndRunsOnce)
{
    FakeDataset ds;
    ds.cursor->hasResult = false;
    ds.SetText("INSERT INTO t VALUES (1)");
    try {
        ds.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), kNoResultSetText);
    }
    EXPECT_FALSE(ds.Active());
    // The failed Open must not send the statement a second time: a repeated INSERT would add its
    // row twice.
    EXPECT_EQ(ds.cursor->opens, 1);
}

TEST(DatasetEngineTest, EmptyTextAbortsSilently)
{
    FakeDataset ds;
    ds.SetText("  -- nothing\n");
    // The text holds nothing but blanks and a comment, which counts as empty. The abort comes
    // before the cursor is used, so its open count stays 0.
    EXPECT_THROW(ds.Open(), EAbort);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.cursor->opens, 0);
}

TEST(DatasetEngineTest, SqlAssignmentClosesOnlyOnADifferentText)
{
    FakeDataset ds;
    FiveRows(ds);
    ds.Open();
    // A separate list object with equal text: the decision to close depends on the content, not on
    // which list is assigned.
    TStringList same;
    same.Add("SELECT id, name FROM t");
    ds.SetSql(same);
    EXPECT_TRUE(ds.Active());
    TStringList other;
    other.Add("SELECT id FROM t");
    ds.SetSql(other);
    EXPECT_FALSE(ds.Active());
    // The assignment above has already closed the dataset, so it is opened again to give the
    // explicit Close something to clear.
    ds.Open();
    ds.Close();
    EXPECT_EQ(ds.Stored(), 0);
    EXPECT_EQ(ds.CurrentIndex(), -1);
    EXPECT_EQ(ds.FieldCount(), 0);   // default fields go with the close
}

TEST(DatasetEngineTest, TableNameIsQuotedAsOneIdentifier)
{
    FakeDataset ds;
    // The backtick inside the name is doubled and the whole name is put in backticks, so neither
    // the blank nor the backtick can end the identifier early. The line break in the expected text
    // comes from the string list.
    ds.SetTableName("my table`s");
    EXPECT_EQ(ds.Sql().Text(), "SELECT * FROM `my table``s`\r\n");
}

TEST(DatasetEngineTest, ConnectionChecksOfTheBaseEngine)
{
    // Empty overrides are enough here, because both calls are expected to fail on a missing
    // component before any row or table description matters.
    struct Plain : TZDataset {
        void FetchOneRow() override {}
        void GetFieldsInfo(const std::string&, TSqlFields&) override {}
        void GetIndicesInfo(const std::string&, TSqlFields&, TSqlIndices&) override {}
        Plain() { SetResultCursor(std::make_unique<dataset_test::FakeCursor>()); }
        // Closing has to happen here, while the Plain part still exists. Once the base destructor
        // runs, virtual calls no longer reach these overrides.
        ~Plain() override { Close(); }
    } ds;
    ds.Sql().Add("SELECT 1");
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Database component not defined");
    }
    // Neither component is set, yet the two calls complain about different ones: Open names the
    // database, ExecuteSql the transaction.
    try {
        ds.ExecuteSql();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Transaction component not defined");
    }
}

TEST(DatasetEngineTest, AnOpenDuringLoadingWaitsForTheConnectionComponents)
{
    // Declared before the dataset that links to them, so they are destroyed after it.
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
    FakeDataset ds;
    FiveRows(ds);
    // Stands for an Active value read while loading. Loaded cannot honour it without the
    // components, so the request is kept as pending and raises no error.
    ds.StreamedActive = true;
    ds.Loaded();
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.OpenPending());
    EXPECT_EQ(ds.cursor->opens, 0);
    ds.SetDatabase(&database);   // still no transaction: nothing happens
    EXPECT_FALSE(ds.Active());
    // This supplies the last missing component, and the pending open runs inside the call.
    ds.SetTransaction(&transaction);
    EXPECT_TRUE(ds.Active());
    EXPECT_FALSE(ds.OpenPending());
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    ds.Close();
    ds.SetDatabase(nullptr);
}

TEST(DatasetEngineTest, ShowRecordTypesKeepsTheCurrentRecord)
{
    FakeDataset ds;
    FiveRows(ds);
    // With all five rows stored, the later count of 4 is one of visible records and not the
    // cursor's row count.
    ds.Options.Include(doQueryAllRecords);
    ds.Open();
    ds.SetRecNo(3);
    // Marks the record with id 1 directly in the buffer, so the current record does not move. The
    // set in the next call leaves out rtDeleted and hides that record: the count drops from 5 to
    // 4, and id 3 moves from number 3 to number 2.
    TSqlBuffer::SetRecordType(ds.SqlBuffer().Records(0), rtDeleted);
    ds.SetShowRecordTypes({rtModified, rtInserted, rtUnmodified});
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(ds.RecNo(), 2);
}

} // namespace

TEST(DatasetEngineTest, MySqlComponentsHandOutTheirConnectionInTheirOwnTypes)
{
    TZMySqlDatabase database;
    TZMySqlTransact transaction;
    // Has to come before the query gets its database, because the query picks up the first
    // transaction registered there.
    transaction.SetDatabase(&database);
    TZMySqlQuery query;
    query.SetDatabase(&database);   // takes the database's first transaction
    // These checks run at compile time, so a getter that falls back to a base class pointer breaks
    // the build. The expectations after them compare the actual objects.
    static_assert(std::is_same_v<decltype(query.Database()), TZMySqlDatabase*>);
    static_assert(std::is_same_v<decltype(query.Transaction()), TZMySqlTransact*>);
    static_assert(std::is_same_v<decltype(transaction.Database()), TZMySqlDatabase*>);
    EXPECT_EQ(query.Database(), &database);
    EXPECT_EQ(query.Transaction(), &transaction);
    EXPECT_EQ(transaction.Database(), &database);
    query.SetDatabase(nullptr);
    query.SetTransaction(nullptr);
    EXPECT_EQ(query.Database(), nullptr);
    EXPECT_EQ(query.Transaction(), nullptr);
}

TEST(DatasetEngineTest, ParamDataIsWrittenOnlyWhenItSaysSomething)
{
    using Setup = std::function<void(TParams&)>;
    // Builds a setup function for one integer parameter. The value is captured by copy because the
    // returned function outlives this call.
    const auto id = [](int value) {
        return [value](TParams& p) { p.CreateParam(ftInteger, "id", ptInput).SetAsInteger(value); };
    };
    const Setup none = [](TParams&) {};
    // One row per comparison rule: with an ancestor, a different count, name, type or value makes
    // the list worth storing; without one, any parameter does.
    struct Case {
        const char* name;
        Setup own;
        bool inherited;
        Setup ancestor;
        bool stored;
    };
    const Case cases[] = {
        {"no parameters, no inherited form", none, false, none, false},
        {"parameters, no inherited form", id(1), false, none, true},
        {"the inherited form's parameters", id(1), true, id(1), false},
        {"another value", id(2), true, id(1), true},
        {"another type", [](TParams& p) { p.CreateParam(ftString, "id", ptInput); }, true,
         [](TParams& p) { p.CreateParam(ftInteger, "id", ptInput); }, true},
        {"another name", [](TParams& p) { p.CreateParam(ftInteger, "nr", ptInput).SetAsInteger(1); }, true, id(1), true},
        {"one parameter fewer", none, true, id(1), true},
    };
    for (const Case& c : cases) {
        FakeDataset own;
        FakeDataset ancestor;
        c.own(own.Params());
        c.ancestor(ancestor.Params());
        // A null ancestor stands for a form that inherits nothing; the ancestor's setup has no
        // effect in those rows.
        EXPECT_EQ(own.StoresParamData(c.inherited ? &ancestor : nullptr), c.stored) << c.name;
    }

    // Reading the property back gives the list as it was written, not just the values of known names.
    FakeDataset written;
    written.Params().CreateParam(ftInteger, "id", ptInput).SetAsInteger(7);
    FakeDataset read;
    // A leftover with another name and type: merging by name would leave it in the list, replacing
    // the list removes it.
    read.Params().CreateParam(ftString, "old", ptInput);
    read.SetParamData(written.ParamData());
    EXPECT_TRUE(read.ParamData().IsEqual(written.ParamData()));
    EXPECT_EQ(read.Params().FindParam("old"), nullptr);
}
