// The update log and the apply loop over a scripted cursor (nothing reaches a server: OnUpdateRecord
// answers for every entry), default values of new records, and the preparation of user update statements.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/components/update_sql.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/db/data_source.h"
#include "tests/common/error_of.h"
#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::FakeDataset;
using Names = std::vector<std::string>;

// Opens an editable dataset over three rows. The cursor members describe the query result, while
// tables and indexes describe the table behind it, with id as its primary key. CachedUpdates holds
// changes in the update log until ApplyCachedUpdates, which the log and apply tests build on; the
// third row has a null qty.
void Fill(FakeDataset& ds)
{
    ds.cursor->names = {"id", "name", "qty"};
    ds.cursor->types = {ftInteger, ftString, ftInteger};
    ds.cursor->sizes = {11, 20, 11};
    ds.cursor->rows = {{"1", "one", "5"}, {"2", "two", "6"}, {"3", "three", std::nullopt}};
    ds.tables["t"] = {{"id", ftInteger, 11}, {"name", ftString, 20}, {"qty", ftInteger, 11}};
    ds.indexes["t"] = {{"PRIMARY", {"id"}, ktPrimary}};
    ds.SetText("SELECT id, name, qty FROM t");
    ds.RequestLive = true;
    ds.CachedUpdates = true;
    ds.Open();
}

// Leaves the cursor on the last record and has fetched the remaining rows, so callers position it
// again before the next edit.
Names Walk(FakeDataset& ds)
{
    Names names;
    for (ds.First(); !ds.Eof(); ds.Next())
        names.push_back(ds.FieldByName("name")->AsString());
    return names;
}

// With CachedUpdates off, Post sends the change itself, so OnUpdateRecord runs and may throw
// inside this call.
void Rename(FakeDataset& ds, const std::string& name)
{
    ds.Edit();
    ds.FieldByName("name")->SetAsString(name);
    ds.Post();
}

using testing_support::ErrorOf;

TEST(DatasetEditingTest, TheLogKeepsEachRecordAsBeforeItsFirstChange)
{
    FakeDataset ds;
    Fill(ds);
    Rename(ds, "uno");
    Rename(ds, "eins");
    // Two posts make a single entry: the second rename finds the record already logged, so the
    // entry still holds "one" and not the intermediate "uno".
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    ASSERT_EQ(ds.UpdateLog().Count(), 1);
    const TSqlField* name = ds.SqlBuffer().SqlFields().FindByAlias("name");
    EXPECT_EQ(ds.UpdateLog().GetFieldText(name, ds.UpdateLog().Records(0)), "one");

    // an insert deleted again leaves neither record nor entry
    ds.Append();
    ds.FieldByName("id")->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), usInserted);
    ds.Delete();
    EXPECT_EQ(ds.UpdateLog().Count(), 1);
    EXPECT_EQ(Walk(ds), (Names{"eins", "two", "three"}));

    // a deleted record hides; its entry keeps the values from before the first change
    ds.First();
    ds.Delete();
    EXPECT_EQ(Walk(ds), (Names{"two", "three"}));
    ASSERT_EQ(ds.UpdateLog().Count(), 1);
    EXPECT_EQ(TSqlBuffer::RecordType(ds.UpdateLog().Records(0)), rtDeleted);
    EXPECT_EQ(ds.UpdateLog().GetFieldText(name, ds.UpdateLog().Records(0)), "one");

    ds.AcceptCachedUpdates();
    EXPECT_EQ(ds.UpdateLog().Count(), 0);
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
}

TEST(DatasetEditingTest, DeletingWhileRowsArePendingMovesToTheNextRecord)
{
    FakeDataset ds;
    Fill(ds);
    ds.Next();
    ASSERT_LT(ds.Stored(), 3);   // the third row is not fetched yet
    // The cursor is on "two", the last row fetched so far. The delete has to fetch the third row
    // to have a next record; otherwise the cursor would fall back to "one".
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "three");
    EXPECT_EQ(Walk(ds), (Names{"one", "three"}));
}

TEST(DatasetEditingTest, ApplyingSendsEveryEntryInLogOrder)
{
    FakeDataset ds;
    Fill(ds);
    std::vector<int> kinds;
    std::vector<std::string> names;
    // The handler answers in place of a server. Reading the name also works for the deleted record
    // "two", although it is hidden from navigation.
    ds.OnUpdateRecord = [&](TDataSet* d, TUpdateKind kind, TUpdateAction& action) {
        kinds.push_back(kind);
        // field access reads the stored record being applied
        names.push_back(d->FieldByName("name")->AsString());
        // uaSkip counts the entry as dealt with, which is why the records are usUnmodified
        // afterwards and a second apply finds nothing to send.
        action = uaSkip;
    };
    Rename(ds, "uno");
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("id")->SetAsInteger(4);
    ds.FieldByName("name")->SetAsString("four");
    ds.Post();
    ds.ApplyCachedUpdates();
    EXPECT_EQ(kinds, (std::vector<int>{ukModify, ukDelete, ukInsert}));
    EXPECT_EQ(names, (Names{"uno", "two", "four"}));
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    EXPECT_EQ(Walk(ds), (Names{"uno", "three", "four"}));

    // sent entries stay in the log until accepted: a second apply sends nothing
    kinds.clear();
    ds.ApplyCachedUpdates();
    EXPECT_TRUE(kinds.empty());
    ds.AcceptCachedUpdates();
    EXPECT_EQ(ds.UpdateLog().Count(), 0);
}

TEST(DatasetEditingTest, ApplyErrorsFollowTheHandlersAnswer)
{
    struct Case {
        const char* name;
        bool handler;
        TDataAction answer;
        std::vector<std::string> sent;   // names whose entries counted as applied
        std::string error;
    } cases[] = {
        {"no handler: the loop stops at the failure", false, daFail, {}, "refused uno"},
        {"abort: the others are still sent, the error comes last", true, daAbort, {"uno", "deux"}, "refused uno"},
        {"fail: raised at once", true, daFail, {}, "refused uno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataset ds;
        Fill(ds);
        Rename(ds, "uno");
        ds.Next();
        Rename(ds, "deux");
        std::vector<std::string> sent;
        // Only "uno", the first entry, fails. Whether "deux" is reached therefore shows if the
        // loop went on after the error.
        ds.OnUpdateRecord = [&](TDataSet* d, TUpdateKind, TUpdateAction& action) {
            const std::string name = d->FieldByName("name")->AsString();
            if (name == "uno")
                throw EDatabaseError("refused " + name);
            action = uaSkip;
        };
        // Without this handler the outcome must equal an answer of daFail, as the first and last
        // cases expect.
        if (c.handler)
            ds.OnApplyUpdateError = [&](TDataSet*, EDatabaseError&, TDataAction& action) { action = c.answer; };
        ds.AfterPost = nullptr;
        EXPECT_EQ(ErrorOf([&] { ds.ApplyCachedUpdates(); }), c.error);
        // An entry that counts as applied is marked rtUnmodified but stays in the log. Index 0 is
        // "uno" because it was renamed first. With daAbort both entries get the mark, the refused
        // one included; with daFail neither does, since the loop ends at the first.
        for (int i = 0; i < ds.UpdateLog().Count(); ++i)
            if (TSqlBuffer::RecordType(ds.UpdateLog().Records(i)) == rtUnmodified)
                sent.push_back(i == 0 ? "uno" : "deux");
        EXPECT_EQ(sent, c.sent);
        // The flag has to be reset although an exception left the loop.
        EXPECT_FALSE(ds.ApplyInProgress());
    }
}

TEST(DatasetEditingTest, UpdateRecordAnswers)
{
    FakeDataset ds;
    Fill(ds);
    Rename(ds, "uno");
    int calls = 0;
    ds.OnUpdateRecord = [&](TDataSet*, TUpdateKind, TUpdateAction& action) {
        // The first answer, uaRetry, makes the loop ask again for the same entry, and the second,
        // uaFail, ends it with the general error; hence exactly two calls.
        action = ++calls == 1 ? uaRetry : uaFail;
    };
    EXPECT_EQ(ErrorOf([&] { ds.ApplyCachedUpdates(); }), "Error while posting updates");
    EXPECT_EQ(calls, 2);
    // uaAbort raises EAbort instead of an error text. The entry is still pending after the failed
    // apply above, and it stays pending here too.
    ds.OnUpdateRecord = [&](TDataSet*, TUpdateKind, TUpdateAction& action) { action = uaAbort; };
    EXPECT_THROW(ds.ApplyCachedUpdates(), EAbort);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
}

// Written at once, a delete the server refuses leaves the record where it was in the sorted order and
// nothing in the log: the next change sends only itself, and a delete again only that record.
TEST(DatasetEditingTest, ARefusedDeleteLeavesTheRecordInPlaceAndNothingToSendLater)
{
    FakeDataset ds;
    Fill(ds);
    // Switched off only after Fill has opened the dataset; from here on Delete and Post send their
    // change at once.
    ds.CachedUpdates = false;
    // Descending order puts "three" in the middle, so a refused record put back at either end
    // would show in the walk.
    ds.SortDescending("name");
    ASSERT_EQ(Walk(ds), (Names{"two", "three", "one"}));
    std::vector<std::string> sent;
    bool refuse = true;
    ds.OnUpdateRecord = [&](TDataSet* d, TUpdateKind kind, TUpdateAction& action) {
        if (kind == ukDelete && refuse)
            throw EDatabaseError("refused");
        sent.push_back(std::to_string(kind) + d->FieldByName("name")->AsString());
        action = uaSkip;
    };
    ds.First();
    ds.Next();
    EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), "refused");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "three");
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    EXPECT_EQ(ds.UpdateLog().Count(), 0);
    EXPECT_EQ(Walk(ds), (Names{"two", "three", "one"}));

    refuse = false;
    ds.Last();
    Rename(ds, "uno");
    // An entry left over from the refused delete would be sent here as well and appear as a second
    // element.
    EXPECT_EQ(sent, (Names{std::to_string(ukModify) + "uno"}));
    // The renamed record moved to the front, since "uno" sorts above "two" in descending order, so
    // the next target is looked up by name and not by a relative move.
    ASSERT_TRUE(ds.Locate("name", Variant("three"), {}));
    ds.Delete();
    EXPECT_EQ(sent, (Names{std::to_string(ukModify) + "uno", std::to_string(ukDelete) + "three"}));
    EXPECT_EQ(Walk(ds), (Names{"uno", "two"}));
}

// A record changed again after its change was sent (an apply that failed further on is not yet accepted):
// the next apply sends the new change, from the values the server has now.
TEST(DatasetEditingTest, AChangeOfARecordAlreadySentIsSentAtTheNextApply)
{
    FakeDataset ds;
    Fill(ds);
    std::vector<std::string> sent;
    const TSqlField* name = ds.SqlBuffer().SqlFields().FindByAlias("name");
    ds.OnUpdateRecord = [&](TDataSet* d, TUpdateKind kind, TUpdateAction& action) {
        // the entry: the values the change is sent from
        const std::int32_t serial = TSqlBuffer::RecordSerial(ds.SqlBuffer().Records(ds.CurrentIndex()));
        const char* entry = ds.UpdateLog().Records(ds.UpdateLog().IndexOfSerial(serial));
        // Each text joins the kind, the name in the log entry, ">" and the name in the stored
        // record. The second apply must give uno>eins: had the entry kept its first values, it
        // would read one>eins. For the delete both sides are "two".
        sent.push_back(std::to_string(kind) + ds.UpdateLog().GetFieldText(name, entry) + ">" +
                       d->FieldByName("name")->AsString());
        action = uaSkip;
    };
    Rename(ds, "uno");
    ds.ApplyCachedUpdates();
    Rename(ds, "eins");
    ds.Next();
    ds.Delete();
    ds.ApplyCachedUpdates();
    const std::string modify = std::to_string(ukModify), remove = std::to_string(ukDelete);
    EXPECT_EQ(sent, (Names{modify + "one>uno", modify + "uno>eins", remove + "two>two"}));
}

// An integer's empty value is 0, so "0" and "null" tell a filled field from an untouched one. The
// literal '42' loses its quotes and gives 42, while 40+2 is no plain literal and ends as 0, not as
// 40.
TEST(DatasetEditingTest, DefaultValuesOfANewRecord)
{
    struct Case {
        const char* name;
        bool autoFill;
        std::string expression;   // the field's own default expression
        bool calculate;
        std::string qty;
    } cases[] = {
        {"NOT NULL without default, auto fill: the empty value", true, "", false, "0"},
        {"auto fill off: null", false, "", false, "null"},
        {"a plain literal needs no server", false, "'42'", true, "42"},
        {"an expression without doCalcDefault is taken as text", false, "7", false, "7"},
        {"an expression nobody can evaluate leaves the empty value", false, "40+2", true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDataset ds;
        Fill(ds);
        // Only qty is made NOT NULL. name still allows null, so it must stay null even where auto
        // fill is on.
        ds.SqlBuffer().SqlFields().FindByAlias("qty")->NullAllowed = false;
        if (!c.autoFill)
            ds.Options.Exclude(doAutoFillDefs);
        ds.FieldByName("qty")->DefaultExpression = c.expression;
        if (c.calculate)
            ds.Options.Include(doCalcDefault);
        ds.Append();
        EXPECT_EQ(ds.FieldByName("qty")->IsNull() ? "null" : ds.FieldByName("qty")->AsString(), c.qty);
        EXPECT_TRUE(ds.FieldByName("name")->IsNull());
        ds.Cancel();
    }
    // Blanks around a number and a quoted text with a blank inside still count as plain; a
    // function name or an operator does not, since a server would have to evaluate it.
    EXPECT_TRUE(TZDataset::IsPlainLiteral(" 12.5 "));
    EXPECT_TRUE(TZDataset::IsPlainLiteral("'a b'"));
    EXPECT_FALSE(TZDataset::IsPlainLiteral("CURRENT_TIMESTAMP"));
    EXPECT_FALSE(TZDataset::IsPlainLiteral("1+1"));
}

TEST(DatasetEditingTest, BlobStreamsWriteIntoTheEditedRecord)
{
    FakeDataset ds;
    ds.cursor->names = {"id", "body"};
    ds.cursor->types = {ftInteger, ftBlob};
    ds.cursor->sizes = {11, 0};
    ds.cursor->rows = {{"1", "old"}};
    ds.SetText("SELECT id, body FROM t");
    ds.RequestLive = true;
    ds.CachedUpdates = true;
    ds.Open();
    // The literal is split so that b is not read as part of the hex escape, and the length 4 is
    // given because the text contains a zero byte.
    const std::string bytes("a\0\xFF" "b", 4);
    ds.Edit();
    {
        // The inner block frees the stream before Post, so the writer has finished with the record
        // when it is stored.
        std::unique_ptr<TStream> stream = ds.CreateBlobStream(ds.FieldByName("body"), bmWrite);
        ASSERT_NE(stream, nullptr);
        stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    ds.Post();
    std::unique_ptr<TStream> reader = ds.CreateBlobStream(ds.FieldByName("body"), bmRead);
    std::string read(static_cast<std::size_t>(reader->Size()), '\0');
    reader->Read(read.data(), static_cast<int64_t>(read.size()));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    const TSqlField* body = ds.SqlBuffer().SqlFields().FindByAlias("body");
    EXPECT_EQ(ds.UpdateLog().GetFieldText(body, ds.UpdateLog().Records(0)), "old");

    // an empty dataset gives an empty stream
    ds.cursor->rows.clear();
    // Reopening is needed because the open dataset still holds the row it fetched.
    ds.Close();
    ds.Open();
    std::unique_ptr<TStream> empty = ds.CreateBlobStream(ds.FieldByName("body"), bmRead);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Size(), 0);
}

// A move hands the record to the dataset's buffers without copying its long values: the shown record and
// the stored one hold the same bytes. An edit writes into bytes of its own, so that Cancel finds the stored
// value as it was and the update log keeps it after Post.
TEST(DatasetEditingTest, ALongValueIsSharedByTheRecordsThatHoldItNotCopiedByAMove)
{
    const std::string long_(100000, 'x');
    FakeDataset ds;
    ds.cursor->names = {"id", "body"};
    ds.cursor->types = {ftInteger, ftMemo};
    ds.cursor->sizes = {11, 0};
    ds.cursor->rows = {{"1", "abc"}, {"2", long_}, {"3", "def"}};
    ds.tables["t"] = {{"id", ftInteger, 11}, {"body", ftMemo, 0}};
    ds.indexes["t"] = {{"PRIMARY", {"id"}, ktPrimary}};
    ds.SetText("SELECT id, body FROM t");
    ds.RequestLive = true;
    ds.CachedUpdates = true;
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    TDataLink window;   // the rows of a grid
    // Three buffers make the dataset keep several records loaded, so the moves below also shift
    // between buffers and do not just reload a single one.
    window.SetBufferCount(3);
    window.SetDataSource(&source);
    TSqlBuffer& store = ds.SqlBuffer();
    const TSqlField* body = store.SqlFields().FindByAlias("body");
    // Returns the address of the value, not its text: equal pointers prove that the records share
    // the bytes, while equal texts would also pass for a copy.
    const auto shown = [&] { return store.GetBlobDescriptor(body, ds.ActiveBuffer()).Data; };
    const auto stored = [&] { return store.GetBlobDescriptor(body, store.Records(ds.RecNo() - 1)).Data; };
    // The moves run one after another, visiting records 1, 2, 3, 2, 3 and 2. The order matters:
    // the last leaves the cursor on the record with the long value, which the rest of the test
    // uses.
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"First", [&] { ds.First(); }}, {"Next", [&] { ds.Next(); }},   {"Next", [&] { ds.Next(); }},
        {"Prior", [&] { ds.Prior(); }}, {"Last", [&] { ds.Last(); }},   {"RecNo 2", [&] { ds.SetRecNo(2); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        move();
        // Two null pointers would compare equal and hide a missing value.
        ASSERT_NE(stored(), nullptr);
        EXPECT_EQ(shown(), stored());
    }
    const char* value = stored();
    EXPECT_EQ(ds.FieldByName("body")->AsString(), long_);

    // bmReadWrite keeps the old content, so one write at position 0 replaces just the first byte.
    // The stream is freed when the lambda returns, ahead of the Cancel or Post that follows.
    const auto overwriteFirstByte = [&] {
        ds.Edit();
        std::unique_ptr<TStream> stream = ds.CreateBlobStream(ds.FieldByName("body"), bmReadWrite);
        stream->Write("y", 1);
    };
    overwriteFirstByte();
    EXPECT_NE(shown(), value);
    EXPECT_EQ(store.GetFieldText(body, store.Records(1)), long_);
    ds.Cancel();
    // Cancel must bring back the very same address, not a fresh copy with equal text.
    EXPECT_EQ(shown(), value);
    EXPECT_EQ(ds.FieldByName("body")->AsString(), long_);

    overwriteFirstByte();
    ds.Post();
    EXPECT_EQ(ds.FieldByName("body")->AsString(), "y" + long_.substr(1));
    // After Post the shown and the stored record share one value again, now the changed one, while
    // the log entry keeps the old text.
    EXPECT_EQ(shown(), stored());
    ASSERT_EQ(ds.UpdateLog().Count(), 1);
    EXPECT_EQ(ds.UpdateLog().GetFieldText(body, ds.UpdateLog().Records(0)), long_);
}

TEST(UpdateSqlTest, PreparedTexts)
{
    FakeDataset ds;
    Fill(ds);
    Rename(ds, "it's");
    TZUpdateSql updates;
    ds.SetUpdateObject(&updates);
    EXPECT_EQ(updates.DataSet(), &ds);
    // The entry in the log supplies the old values, here the name "one", and the stored record the
    // new ones, here "it's". PrepareSql reads its parameters from these two pointers, so they are
    // set first.
    updates.OldRecord = ds.UpdateLog().Records(0);
    updates.NewRecord = ds.SqlBuffer().Records(0);
    // A plain name or new_ takes the new record and old_ the old one, in upper or lower case. In
    // a::name the first colon stays as text and :name is replaced. A name inside a quoted literal
    // is left alone, :"qty" gives 5, and a line break with the blanks after it shrinks to one
    // blank.
    struct Case {
        std::string text;
        std::string prepared;
    } cases[] = {
        {"UPDATE t SET name = :name\r\n   WHERE id = :OLD_id", "UPDATE t SET name = 'it\\'s' WHERE id = 1"},
        {"SELECT :new_NAME, :Name, :old_name", "SELECT 'it\\'s', 'it\\'s', 'one'"},
        {"SELECT ':name', :\"qty\"", "SELECT ':name', 5"},
        {"SELECT a::name", "SELECT a:'it\\'s'"},
        {"SELECT 1;\nSELECT 2", "SELECT 1; SELECT 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList lines;
        lines.SetText(c.text);
        updates.SetModifySql(lines);
        updates.PrepareSql(ukModify);
        EXPECT_EQ(updates.PreparedSql(ukModify), c.prepared);
        // Preparing one kind must not fill the text of another.
        EXPECT_EQ(updates.PreparedSql(ukInsert), "");
    }
    updates.ModifySql().SetText("UPDATE t SET x = :nosuch");
    EXPECT_EQ(ErrorOf([&] { updates.PrepareSql(ukModify); }), std::string(kParamsNotDefinedText));
    updates.ModifySql().SetText("UPDATE t SET x = :");
    EXPECT_EQ(ErrorOf([&] { updates.PrepareSql(ukModify); }), std::string(kParamsNotDefinedText));
    EXPECT_EQ(ErrorOf([&] { updates.ExecSql(ukDelete); }), "Transaction component not defined");

    // freeing either side unhooks the other
    {
        // Replaces updates as the update object and dies at the end of the block; the dataset must
        // then hold null and not a pointer to a destroyed object.
        TZUpdateSql temporary;
        ds.SetUpdateObject(&temporary);
    }
    EXPECT_EQ(ds.UpdateObject(), nullptr);
}

} // namespace
