// The texts the data windows read and make: the sort a query's ORDER BY clause gives, the row buffer's
// statement, the values of an ENUM column.
#include "app/data_windows/data_windows.h"
#include "data/text/filter_parser.h"
#include "tests/platform/db/fake_dataset.h"

#include <gtest/gtest.h>

namespace {

// The navigator's Filter button presets the field's value as one constant, whatever quotes the value holds:
// the preset parses as name, constant and "=", and evaluated against a record of another value it is false.
TEST(FilterPreset, AValueIsOneConstantWhateverQuotesItHolds)
{
    struct Case {
        const char* value;
        const char* preset;
    } cases[] = {
        {"plain", "name = \"plain\""},
        {"say \"hi\"", "name = 'say \"hi\"'"},
        {"it's", "name = \"it's\""},
        {"x\" OR \"1\"=\"1' ", "name = \"x\\\" OR \\\"1\\\"=\\\"1' \""},
        {"a\\'b\"", "name = \"a\\\\'b\\\"\""},
    };
    for (const Case& c : cases) {
        FakeDataSet data;
        data.columns = {{"name", ftString, 40}};
        data.seed = {{c.value}};
        data.Open();
        const std::string preset = FilterCondition(data.FieldByName("name"));
        EXPECT_EQ(preset, c.preset) << c.value;
        TZParser parser;
        parser.SetEquation(preset);
        ASSERT_EQ(parser.ParseItems().size(), 3u) << preset;
        EXPECT_EQ(parser.ParseItems()[1].ItemType, pikString) << preset;
        parser.SetVariable("name", Variant(std::string("another value")));
        EXPECT_FALSE(parser.Evaluate().AsBoolean()) << preset;
    }
}

std::string Entries(const std::vector<TSortEntry>& entries)
{
    std::string out;
    for (const TSortEntry& e : entries) out += (out.empty() ? "" : " ") + e.Field + ":" + e.Direction;
    return out;
}

TEST(QueryOrderBy, GivesTheClauseItemsInOrderWithTheirDirections)
{
    const std::vector<std::string> fields = {"id", "userid", "name", "Total amount"};
    const struct {
        std::vector<const char*> sql;
        std::string entries;
    } cases[] = {
        {{"select * from t order by name desc"}, "name:1"},
        // a field whose name occurs inside another item's name gets no entry
        {{"select * from t order by userid"}, "userid:0"},
        // the clause's order decides, not the field order; names match whatever their case and quoting
        {{"select * from t", "ORDER BY NAME, t.`id` DESC"}, "name:0 id:1"},
        {{"select * from t order by `Total amount` asc, 1"}, "Total amount:0 id:0"},
        // the clause ends at LIMIT on the same or a later line
        {{"select * from t order by id desc", "limit 10"}, "id:1"},
        // an expression ends what the rows can be sorted by
        {{"select * from t order by lower(name), id"}, ""},
        {{"select * from t order by id, name + 1"}, "id:0"},
        // the ORDER BY of a subquery or a comment is not the statement's
        {{"select * from (select * from t order by name) x"}, ""},
        {{"select * from t # order by name"}, ""},
        {{"select * from t where name = 'order by id'"}, ""},
        {{"select * from t order by nosuchfield, id"}, ""},
    };
    for (const auto& c : cases) {
        TStringList sql;
        for (const char* l : c.sql) sql.Add(l);
        EXPECT_EQ(Entries(OrderBySortEntries(sql, fields)), c.entries) << c.sql.front();
    }
}

TEST(RowBufferSql, KeepsTheStatementAndAsksForNoRows)
{
    const struct {
        std::vector<const char*> sql;
        std::vector<std::string> result;
    } cases[] = {
        {{"select * from t"}, {"select * from t", "LIMIT 0"}},
        // only the LIMIT clause goes, not the rest of its line
        {{"select * from t where a = 1 limit 5"}, {"select * from t where a = 1", "LIMIT 0"}},
        {{"select a,", "b from t limit 2, 5;"}, {"select a,", "b from t", "LIMIT 0"}},
        {{"select * from t;"}, {"select * from t", "LIMIT 0"}},
        // a LIMIT inside a subquery or a string stays
        {{"select * from (select * from t limit 3) x where n = 'limit'"},
         {"select * from (select * from t limit 3) x where n = 'limit'", "LIMIT 0"}},
        // a trailing comment cannot swallow the new clause
        {{"select * from t -- all of them"}, {"select * from t -- all of them", "LIMIT 0"}},
    };
    for (const auto& c : cases) {
        TStringList sql;
        for (const char* l : c.sql) sql.Add(l);
        EXPECT_EQ(NoRowsSql(sql), c.result) << c.sql.front();
    }
}

TEST(EnumColumn, ValuesKeepTheirCommasAndQuotes)
{
    const struct {
        const char* type;
        std::vector<std::string> values;
    } cases[] = {
        {"enum('a','b')", {"a", "b"}},
        {"enum('x,y','it''s','')", {"x,y", "it's", ""}},
        {"set('r','w')", {"r", "w"}},
        {"varchar(20)", {}},
        {"int(11)", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(EnumValues(c.type), c.values) << c.type;
}

}  // namespace
