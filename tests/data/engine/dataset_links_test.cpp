// Master-detail links over scripted cursors: the detail's filter, requery conditions, link values of new
// records, cascading master edits and deletions, and the link errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "tests/common/error_of.h"
#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::FakeDataset;
using Names = std::vector<std::string>;

// Opens the master on its first record. The three codes cover a plain value, one with a quote that
// needs escaping, and a null. Cached updates keep posted changes in the update log, which the
// cascade tests depend on.
void Master(FakeDataset& m)
{
    m.cursor->names = {"id", "code"};
    m.cursor->types = {ftInteger, ftString};
    m.cursor->sizes = {11, 10};
    m.cursor->rows = {{"1", "a"}, {"2", "o'k"}, {"3", std::nullopt}};
    m.tables["m"] = {{"id", ftInteger, 11}, {"code", ftString, 10}};
    m.indexes["m"] = {{"PRIMARY", {"id"}, ktPrimary}};
    m.SetText("SELECT id, code FROM m");
    m.RequestLive = true;
    m.CachedUpdates = true;
    m.Open();
}

// Prepares the detail but leaves it closed, so that a test can still set LinkOptions before Open.
// In a link the master's field stands on the left and the detail's on the right. The source is
// linked by address and has to outlive the detail.
void Detail(FakeDataset& d, TDataSource& source, const std::string& links = "code=code")
{
    d.cursor->names = {"n", "code"};
    d.cursor->types = {ftInteger, ftString};
    d.cursor->sizes = {11, 10};
    // Each master code has a match: "a" two rows, "o'k" one, and null one.
    d.cursor->rows = {{"1", "a"}, {"2", "a"}, {"3", "o'k"}, {"4", std::nullopt}};
    d.tables["d"] = {{"n", ftInteger, 11}, {"code", ftString, 10}};
    d.indexes["d"] = {{"PRIMARY", {"n"}, ktPrimary}};
    d.SetText("SELECT n, code FROM d");
    d.RequestLive = true;
    d.CachedUpdates = true;
    d.SetMasterSource(&source);
    d.SetLinkFields(links);
}

// Walks the visible records and returns them as "n:code". A null code gives empty text, hence
// "4:". The walk moves the detail's cursor and leaves it at the end.
Names Ns(FakeDataset& d)
{
    Names ns;
    for (d.First(); !d.Eof(); d.Next())
        ns.push_back(d.FieldByName("n")->AsString() + ":" + d.FieldByName("code")->AsString());
    return ns;
}

using testing_support::ErrorOf;

TEST(DatasetLinksTest, DetailFollowsTheMasterRecord)
{
    FakeDataset m;
    Master(m);
    TDataSource source;
    source.SetDataSet(&m);
    FakeDataset d;
    Detail(d, source);
    d.Open();
    EXPECT_EQ(Ns(d), (Names{"1:a", "2:a"}));
    m.Next();
    EXPECT_EQ(Ns(d), (Names{"3:o'k"}));
    m.Next();   // a null link value selects the null details
    EXPECT_EQ(Ns(d), (Names{"4:"}));

    // a new detail record starts with the master's link values
    m.First();
    d.Append();
    EXPECT_EQ(d.FieldByName("code")->AsString(), "a");
    // Drops the unfinished record, so that the master does not move on while the detail is still
    // inserting.
    d.Cancel();

    // a filtered master's record is followed, not the one its record number names among all its records
    m.SetFilter("id > 1");
    m.SetFiltered(true);
    // With id 1 hidden, id 2 becomes record number 1. Looking up number 1 among all records would
    // find id 1 and show "1:a" and "2:a" instead.
    ASSERT_EQ(m.FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(m.RecNo(), 1);
    EXPECT_EQ(Ns(d), (Names{"3:o'k"}));
}

TEST(DatasetLinksTest, RequeryConditions)
{
    FakeDataset m;
    Master(m);
    TDataSource source;
    source.SetDataSet(&m);
    FakeDataset d;
    Detail(d, source, "[code] = code");
    // With this option the link becomes a WHERE condition sent to the server, so the test checks
    // the statement text and not the rows, which come from the script either way.
    d.LinkOptions.Include(loLinkRequery);
    d.Open();
    ASSERT_FALSE(d.cursor->sent.empty());
    EXPECT_EQ(d.cursor->sent.back(), "SELECT n, code FROM d WHERE `code`='a'");
    m.Next();
    // The quote in the value is escaped with a backslash, which the C++ literal doubles: the text
    // sent is 'o\'k'.
    EXPECT_EQ(d.cursor->sent.back(), "SELECT n, code FROM d WHERE `code`='o\\'k'");
    m.Next();
    // A null link value needs IS NULL, since in SQL a comparison with = NULL is true for no row.
    EXPECT_EQ(d.cursor->sent.back(), "SELECT n, code FROM d WHERE `code` IS NULL");
    const int opens = d.cursor->opens;
    m.Refresh();   // the same master values: no requery
    EXPECT_EQ(d.cursor->opens, opens);

    // a qualified detail name is quoted part by part
    FakeDataset joined;
    Detail(joined, source, "code=d.code");
    joined.LinkOptions.Include(loLinkRequery);
    joined.Open();
    EXPECT_EQ(joined.cursor->sent.back(), "SELECT n, code FROM d WHERE `d`.`code` IS NULL");

    // no master record: nothing belongs to it
    m.SetFilter("id > 100");
    m.SetFiltered(true);
    EXPECT_TRUE(m.IsEmpty());
    // An empty master differs from a null link value: the condition 0=1 matches nothing, whereas
    // IS NULL would bring in the details without a code.
    EXPECT_EQ(d.cursor->sent.back(), "SELECT n, code FROM d WHERE 0=1");
}

TEST(DatasetLinksTest, CascadingMasterChanges)
{
    FakeDataset m;
    Master(m);
    TDataSource source;
    source.SetDataSet(&m);
    FakeDataset d;
    Detail(d, source);
    d.LinkOptions = {loCascadeUpdate};
    d.Open();
    EXPECT_EQ(Ns(d), (Names{"1:a", "2:a"}));

    m.Edit();
    // Posting "z" must rewrite both details that held "a". They stay visible under the changed
    // master, and each adds one entry to the update log.
    m.FieldByName("code")->SetAsString("z");
    m.Post();
    EXPECT_EQ(Ns(d), (Names{"1:z", "2:z"}));
    EXPECT_EQ(d.UpdateLog().Count(), 2);

    m.Next();
    EXPECT_EQ(Ns(d), (Names{"3:o'k"}));
    // Deleting the master with "o'k" also deletes detail 3, under the same option. That is the
    // third log entry, at index 2.
    m.Delete();
    EXPECT_EQ(m.FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(Ns(d), (Names{"4:"}));   // the master moved on to its null record
    ASSERT_EQ(d.UpdateLog().Count(), 3);
    EXPECT_EQ(TSqlBuffer::RecordType(d.UpdateLog().Records(2)), rtDeleted);
    // Log records are decoded with the field description from the detail's own buffer.
    const TSqlField* n = d.SqlBuffer().SqlFields().FindByAlias("n");
    EXPECT_EQ(d.UpdateLog().GetFieldText(n, d.UpdateLog().Records(2)), "3");
}

TEST(DatasetLinksTest, CascadeFollowsTheMasterRecordNotItsStorageSlot)
{
    FakeDataset m;
    Master(m);
    TDataSource source;
    source.SetDataSet(&m);
    FakeDataset d;
    Detail(d, source);
    d.LinkOptions = {loCascadeUpdate};
    d.Open();
    m.Next();
    EXPECT_EQ(Ns(d), (Names{"3:o'k"}));
    // a new master record inserted in front takes the storage place the captured record had
    m.Insert();
    m.FieldByName("id")->SetAsInteger(9);
    m.FieldByName("code")->SetAsString("new");
    m.Post();
    // No detail has the code "new". Had the cascade compared storage places, it would have seen
    // "o'k" turn into "new" and rewritten detail 3.
    EXPECT_EQ(Ns(d), (Names{}));
    EXPECT_EQ(d.UpdateLog().Count(), 0);   // no detail was rewritten
    m.Next();
    EXPECT_EQ(m.FieldByName("code")->AsString(), "o'k");
    EXPECT_EQ(Ns(d), (Names{"3:o'k"}));
}

TEST(DatasetLinksTest, LinkErrors)
{
    FakeDataset m;
    Master(m);
    TDataSource source;
    source.SetDataSet(&m);
    struct Case {
        const char* links;
        std::string error;
    } cases[] = {
        {"nosuch=code", "Incorrect links was defined"},
        {"code code", "Incorrect links was defined"},
        {"code=nosuch", "Incorrect links was defined"},
        {"1=1", "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.links);
        FakeDataset d;
        // The links are assigned outside ErrorOf, so a bad definition has to pass here and be
        // reported by Open.
        Detail(d, source, c.links);
        EXPECT_EQ(ErrorOf([&] { d.Open(); }), c.error);
    }
    // A source that points back to the dataset itself is refused at the assignment, before any
    // link is followed.
    TDataSource own;
    own.SetDataSet(&m);
    EXPECT_EQ(ErrorOf([&] { m.SetMasterSource(&own); }), "Cyclic link in Dataset");
}

} // namespace

namespace {

TEST(DatasetLinksTest, ParametersFollowTheirSourceRecord)
{
    FakeDataset m;
    Master(m);
    TDataSource source;
    source.SetDataSet(&m);
    FakeDataset q;
    q.cursor->names = {"n"};
    q.cursor->types = {ftInteger};
    q.cursor->sizes = {11};
    q.cursor->rows = {{"1"}};
    // The parameter takes its value from the source field of the same name and is sent as a quoted
    // literal.
    q.SetText("SELECT n FROM d WHERE code = :code");
    q.SetParamSource(&source);
    q.Open();
    EXPECT_EQ(q.cursor->sent.back(), "SELECT n FROM d WHERE code = 'a'");
    // Moving the source record alone runs the query again with the new value, and the result
    // starts at its first record.
    m.Next();
    EXPECT_EQ(q.cursor->sent.back(), "SELECT n FROM d WHERE code = 'o\\'k'");
    EXPECT_EQ(q.RecNo(), 1);
    TDataSource own;
    own.SetDataSet(&q);
    EXPECT_EQ(ErrorOf([&] { q.SetParamSource(&own); }), "Cyclic link in Dataset");
}

} // namespace
