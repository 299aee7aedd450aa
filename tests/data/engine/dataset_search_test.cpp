// Searching, filtering and sorting a dataset over a scripted cursor: Locate and Lookup rules, filter
// expressions with null values, FindNext, Filter and Filtered, sorting and key values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "tests/common/error_of.h"
#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::FakeDataset;
using Ids = std::vector<std::string>;

// (id, name, v, note): six rows, one with a null id, two memos that differ only after a zero byte.
void Fill(FakeDataset& ds, bool keyed = true)
{
    ds.cursor->names = {"id", "name", "v", "note"};
    ds.cursor->types = {ftInteger, ftString, ftInteger, ftMemo};
    ds.cursor->sizes = {11, 20, 11, 0};
    ds.cursor->rows = {{"1", "alpha", "10", std::string("a\0b", 3)},
                       {"2", "ALPHA", std::nullopt, std::string("a\0c", 3)},
                       {"3", "al", "10", "x"},
                       {std::nullopt, "gamma", "7", "y"},
                       {"5", "beta", "3", std::nullopt},
                       {"6", std::nullopt, "10", "z"}};
    ds.tables["t"] = {{"id", ftInteger, 11}, {"name", ftString, 20}, {"v", ftInteger, 11}, {"note", ftMemo, 0}};
    if (keyed)
        ds.indexes["t"] = {{"PRIMARY", {"id"}, ktPrimary}};
    ds.SetText("SELECT id, name, v, note FROM t");
    ds.Open();
}

std::string Current(FakeDataset& ds)
{
    return ds.FieldByName("id")->AsString() + "/" + ds.FieldByName("name")->AsString();
}

Ids Walk(FakeDataset& ds)
{
    Ids ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("id")->IsNull() ? "null" : ds.FieldByName("id")->AsString());
    return ids;
}

using testing_support::ErrorOf;

TEST(DatasetSearchTest, LocateRules)
{
    struct Case {
        const char* fields;
        Variant value;
        TLocateOptions options;
        std::string found;   // "id/name" of the record found, "" for none
    } cases[] = {
        {"name", "ALPHA", {}, "2/ALPHA"},
        {"name", "ALPHA", {loCaseInsensitive}, "1/alpha"},
        {"name", "alp", {loPartialKey}, "1/alpha"},
        // the record must start with the key: "al" is no match for "alpine"
        {"name", "alpine", {loPartialKey}, ""},
        {"name", "", {loPartialKey}, "1/alpha"},
        {"id", 3, {}, "3/al"},
        {"id", Variant(std::vector<Variant>{Variant(5)}), {}, "5/beta"},
        // a key the field cannot hold names no record (never the record whose id is null)
        {"id", "x", {}, ""},
        {"id", "x", {loCaseInsensitive}, ""},
        {"id", Variant::Null(), {}, "/gamma"},
        {"name", Variant::Null(), {loCaseInsensitive}, "6/"},
        {"[id];name", Variant(std::vector<Variant>{Variant(5), Variant("beta")}), {}, "5/beta"},
        {"ID,v", Variant(std::vector<Variant>{Variant(3), Variant(10)}), {loPartialKey}, "3/al"},
        // memos compare by all their bytes, also past a zero byte
        {"note", std::string("a\0c", 3), {}, "2/ALPHA"},
        {"note", std::string("A\0C", 3), {loCaseInsensitive}, "2/ALPHA"},
        {"note", std::string("a\0", 2), {loPartialKey}, "1/alpha"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        FakeDataset ds;
        Fill(ds);
        ds.Last();
        const bool found = ds.Locate(c.fields, c.value, c.options);
        EXPECT_EQ(found, !c.found.empty());
        EXPECT_EQ(ds.Found(), found);
        if (found)
            EXPECT_EQ(Current(ds), c.found);
        else
            EXPECT_EQ(Current(ds), "6/");   // the cursor stays
    }
}

TEST(DatasetSearchTest, LocateAndLookupErrorsAndResults)
{
    FakeDataset ds;
    Fill(ds);
    EXPECT_EQ(ErrorOf([&] { ds.Locate("id;name", 5, {}); }), "Incorrect arguments number");
    EXPECT_EQ(ErrorOf([&] { ds.Locate("nosuch", 5, {}); }).rfind("Unknown field ", 0), 0u);

    ds.SetRecNo(2);
    const Variant two = ds.Lookup("id", 5, "name;id");
    ASSERT_TRUE(two.IsArray());
    EXPECT_EQ(two[0].AsString(), "beta");
    EXPECT_EQ(two[1].AsInteger(), 5);
    EXPECT_TRUE(ds.Lookup("id", 2, "v").IsNull());
    const Variant none = ds.Lookup("id", 99, "name");
    EXPECT_EQ(none.VarType(), varBoolean);
    EXPECT_FALSE(none.AsBoolean());
    EXPECT_EQ(ds.RecNo(), 2);   // Lookup does not move
}

TEST(DatasetSearchTest, FilterExpressionsSeeNullsAsUnknown)
{
    struct Case {
        const char* filter;
        Ids ids;
    } cases[] = {
        {"v = 10", {"1", "3", "6"}},
        // the null v of record 2 must not take record 1's value
        {"v <> 10", {"null", "5"}},
        {"(v = 10) OR (id = 2)", {"1", "2", "3", "6"}},
        {"(v > 100) AND (id = 2)", {}},
        {"NOT (v = 10)", {"null", "5"}},
        {"id > 2", {"3", "5", "6"}},
        {"name = 'beta'", {"5"}},
        // compiled and evaluated forms agree
        {"(v >= 10) AND NOT (id = 3)", {"1", "6"}},
        {"v = 10.0", {"1", "3", "6"}},
        {"(id < 2) OR (id >= 6)", {"1", "6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        FakeDataset ds;
        Fill(ds);
        ds.SetFilter(c.filter);
        ds.SetFiltered(true);
        EXPECT_EQ(Walk(ds), c.ids);
    }
}

TEST(DatasetSearchTest, FindFilterAndFilteredMoves)
{
    FakeDataset ds;
    Fill(ds);
    // FindNext applies the filter text while Filtered is off
    ds.SetFilter("v = 10");
    EXPECT_EQ(Walk(ds).size(), 6u);
    ds.First();
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(Current(ds), "3/al");
    EXPECT_TRUE(ds.FindLast());
    EXPECT_EQ(Current(ds), "6/");
    EXPECT_FALSE(ds.FindNext());
    EXPECT_FALSE(ds.Found());
    EXPECT_TRUE(ds.FindPrior());
    EXPECT_EQ(Current(ds), "3/al");

    // the same text with blanks changes nothing, not even the position
    ds.SetFiltered(true);
    ds.SetRecNo(2);
    const std::string before = Current(ds);
    ds.SetFilter("  v = 10 ");
    EXPECT_EQ(Current(ds), before);
    // switching the filter off returns to the record that was current
    ds.SetFiltered(false);
    EXPECT_EQ(Current(ds), before);
    EXPECT_TRUE(ds.IsSequenced());
    EXPECT_EQ(ErrorOf([&] { ds.SetFilter("v = = 1"); }), "Syntax error");
}

TEST(DatasetSearchTest, OnFilterRecordSeesTheCandidateAndRestoresState)
{
    FakeDataset ds;
    Fill(ds);
    std::vector<std::string> seen;
    ds.OnFilterRecord = [&](TDataSet* d, bool& accept) {
        seen.push_back(d->FieldByName("name")->AsString());
        accept = d->FieldByName("v")->AsInteger() == 10;
    };
    ds.SetFiltered(true);
    EXPECT_EQ(Walk(ds), (Ids{"1", "3", "6"}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "gamma"), seen.end());
    ds.OnFilterRecord = [](TDataSet*, bool&) { throw EDatabaseError("boom"); };
    EXPECT_EQ(ErrorOf([&] { ds.FindFirst(); }), "boom");
    EXPECT_EQ(ds.State(), dsBrowse);
    // where the walk left it: id 6, the third of the three records the filter shows. The number comes from
    // the verdicts the walk got, so the failing event is not asked again.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(DatasetSearchTest, SortingAndKeyValues)
{
    FakeDataset ds;
    Fill(ds);
    ds.SetRecNo(3);
    ds.SortAscending("name");
    EXPECT_EQ(Current(ds), "3/al");   // the current record stays current
    EXPECT_EQ(Walk(ds), (Ids{"6", "2", "3", "1", "5", "null"}));
    ds.SortDescending("v;id");
    EXPECT_EQ(Walk(ds), (Ids{"6", "3", "1", "null", "5", "2"}));
    ds.ClearSort();
    ds.SortDescending("");
    EXPECT_EQ(Walk(ds), (Ids{"6", "5", "null", "3", "2", "1"}));
    ds.SortDescending("");
    EXPECT_EQ(Walk(ds), (Ids{"1", "2", "3", "null", "5", "6"}));
    EXPECT_EQ(ErrorOf([&] { ds.SortAscending("nosuch"); }).rfind("Unknown field ", 0), 0u);
    EXPECT_EQ(ds.IndexFieldNames(), "");

    // IndexFieldNames is applied again when the dataset opens
    ds.SetIndexFieldNames("v");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.IndexFieldNames(), "v");
    EXPECT_EQ(ds.IndexName(), "");
    EXPECT_EQ(Walk(ds), (Ids{"2", "5", "null", "1", "3", "6"}));

    std::string names;
    Variant values;
    ds.First();
    ds.Next();
    ds.GetKeyValues(names, values);
    EXPECT_EQ(names, "\"id\"");
    EXPECT_EQ(values.AsInteger(), 5);

    // an index definition's fields, descending when it says so; a name no definition has: fetch order
    TIndexDefs defs;
    defs.Add("by_v_desc", "v;id", {ixDescending});
    ds.SetIndexDefs(defs);
    ds.SetIndexName("by_v_desc");
    EXPECT_EQ(ds.IndexName(), "by_v_desc");
    EXPECT_EQ(ds.IndexFieldNames(), "");
    EXPECT_EQ(Walk(ds), (Ids{"6", "3", "1", "null", "5", "2"}));
    ds.SetIndexName("nosuch");
    EXPECT_EQ(Walk(ds), (Ids{"1", "2", "3", "null", "5", "6"}));

    FakeDataset keyless;
    Fill(keyless, false);
    keyless.GetKeyValues(names, values);
    EXPECT_EQ(names, "\"id\";\"name\";\"v\"");
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(values.ArrayHighBound(), 2);
    EXPECT_EQ(values[1].AsString(), "alpha");
}

} // namespace
