// The filter rule over stored records: the expression compiled into tests on the record layout decides
// exactly as the evaluator does, walking forward and backward over blocks of records, with nulls, texts,
// dates and mixed types; and its verdicts follow the records as they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/data/engine/fake_dataset.h"

namespace {

using dataset_test::Cell;
using dataset_test::FakeDataset;
using Ids = std::vector<std::string>;

// 200 rows over every kind of column a filter compares, with a null now and then in each; more rows than
// one block of verdicts, and extreme values in the first ones.
void Fill(FakeDataset& ds)
{
    ds.cursor->names = {"id", "i", "s", "big", "f", "name", "d", "dt", "b", "dec"};
    ds.cursor->types = {ftInteger, ftInteger, ftSmallint, ftLargeint, ftFloat,
                        ftString,  ftDate,    ftDateTime, ftBoolean,  ftBCD};
    ds.cursor->sizes = {11, 11, 6, 20, 22, 10, 10, 19, 1, 12};
    const char* names[] = {"alpha", "beta", "Alpha", "b", ""};
    ds.cursor->rows = {
        {"1", "-2147483648", "-32768", "-9223372036854775808", "-1e300", "alpha", "0001-01-01", "0001-01-01 00:00:00", "N", "-99.5"},
        {"2", "2147483647", "32767", "9223372036854775807", "1e300", "zz", "9999-12-31", "9999-12-31 23:59:59", "Y", "99.5"},
        {"3", "0", "0", "0", "0", "", "2024-02-29", "2024-02-29 12:00:00", "N", "0"},
    };
    for (int k = 4; k <= 200; ++k) {
        const auto cell = [k](int every, int offset, std::string text) -> Cell {
            return k % every == offset ? Cell() : Cell(std::move(text));
        };
        char day[11];
        std::snprintf(day, sizeof day, "2024-%02d-%02d", k % 12 + 1, k % 28 + 1);
        ds.cursor->rows.push_back({
            std::to_string(k),
            cell(13, 5, std::to_string(k * 37 % 1201 - 200)),
            cell(11, 2, std::to_string(k % 7 - 3)),
            cell(17, 4, std::to_string(static_cast<long long>(k) * 50000000LL - 5000000000LL)),
            cell(19, 3, std::to_string((k % 50) * 0.5 - 3)),
            cell(23, 7, names[k % 5]),
            cell(29, 1, day),
            cell(31, 6, std::string(day) + " 10:30:00"),
            cell(37, 9, k % 2 ? "Y" : "N"),
            cell(41, 8, std::to_string(k % 9) + ".25"),
        });
    }
    for (std::size_t c = 0; c < ds.cursor->names.size(); ++c)
        ds.tables["t"].push_back({ds.cursor->names[c], ds.cursor->types[c], c == 5 ? 10 : 0});
    ds.indexes["t"] = {{"PRIMARY", {"id"}, ktPrimary}};
    ds.SetText("SELECT * FROM t");
    ds.RequestLive = true;
    ds.CachedUpdates = true;
    ds.Open();
}

Ids Forward(FakeDataset& ds)
{
    Ids ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("id")->AsString());
    return ids;
}

Ids Backward(FakeDataset& ds)
{
    Ids ids;
    for (ds.Last(); !ds.Bof(); ds.Prior())
        ids.insert(ids.begin(), ds.FieldByName("id")->AsString());
    return ids;
}

// (The language takes a negative number only in parentheses.)
const char* const kExpressions[] = {
    // one field against a number, each comparison, integers of every width and floats
    "i > 500", "i >= 500", "i < (-3)", "i <= 0", "i = 7", "i <> 7", "s = 3", "s <> (-3)", "big > 4000000000",
    "big >= 9223372036854775807", "big < (-9223372036854775807)", "i < (-2147483648)", "i > 2147483647", "f > 5",
    "f = 0.5", "f <> 0.5", "f >= (-1.25)", "f < 99999999999.5", "f > (-0.0)",
    // the number first, two tests on one field (one range), two fields, NOT
    "500 < i", "7 = i", "2.5 > f", "(-3) < s", "(i > 500) AND (i < 900)", "(i < 0) OR (i > 1000)",
    "(i > 900) AND (i < 500)", "(i >= 5) AND (i <= 5)", "(i > 5) AND (f < 2.5)", "(s = 3) OR (big > 4000000000)",
    "(f < 0) OR (f > 20)", "NOT (i > 5)", "(i > 5) AND NOT (f < 0)", "i > s", "(i > 5) AND (s > 0) AND (f > 0)",
    // mixed kinds, texts, dates, Booleans, decimals and functions: left to the evaluator, alone or joined
    "i > 500.5", "5.5 < i", "f > '3'", "i = '12'", "name = 'alpha'", "name > 'b'", "name LIKE 'a*'",
    "d > '2024-06-30'", "dt < '2024-02-29 12:00'", "b = TRUE", "dec > 1.5", "i + 1 > 8", "IIF(i > 5, 1, 0) = 1",
    "(i > 5) AND (name = 'beta')", "(f > 1) OR (d > '2024-11-01')", "i", "f",
};

TEST(FilterProgramTest, CompiledTestsDecideAsTheEvaluatorDoes)
{
    FakeDataset compiled;
    FakeDataset evaluated;
    Fill(compiled);
    Fill(evaluated);
    evaluated.SetFilterCompiling(false);
    compiled.SetFiltered(true);
    evaluated.SetFiltered(true);
    for (const char* expression : kExpressions) {
        SCOPED_TRACE(expression);
        compiled.SetFilter(expression);
        evaluated.SetFilter(expression);
        const Ids expected = Forward(evaluated);
        EXPECT_EQ(Forward(compiled), expected);
        EXPECT_EQ(Backward(compiled), expected);
        // one record at a time, as Locate asks
        for (int position = 0; position < compiled.SqlBuffer().Count(); ++position)
            ASSERT_EQ(compiled.RecordPassesFilter(position), evaluated.RecordPassesFilter(position)) << position;
        // FindNext with Filtered off takes the same rule
        compiled.SetFiltered(false);
        Ids found;
        for (bool more = compiled.FindFirst(); more; more = compiled.FindNext())
            found.push_back(compiled.FieldByName("id")->AsString());
        compiled.SetFiltered(true);
        EXPECT_EQ(found, expected);
    }
}

TEST(FilterProgramTest, VerdictsFollowTheRecordsAsTheyChange)
{
    FakeDataset ds;
    Fill(ds);
    ds.SetFilter("i >= 950");
    ds.SetFiltered(true);
    Ids expected = Forward(ds);
    ASSERT_GE(expected.size(), 3u);
    // the record count is that of the records shown, whatever changed
    const auto shown = [&ds] { return Forward(ds).size(); };
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(expected.size()));
    const auto edit = [&ds](const std::function<void(TField*)>& change) {
        ds.Edit();
        change(ds.FieldByName("i"));
        ds.Post();
    };
    // the first passing record leaves the range
    ds.First();
    edit([](TField* i) { i->SetAsInteger(0); });
    expected.erase(expected.begin());
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(Forward(ds), expected);
    // a record of the first block, hidden so far, enters it
    ds.SetFiltered(false);
    ASSERT_TRUE(ds.Locate("id", 3, {}));
    edit([](TField* i) { i->SetAsInteger(960); });
    ds.SetFiltered(true);
    expected.insert(expected.begin(), "3");
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(Forward(ds), expected);
    // a value written in place into a stored record, as field writes of the dsNewValue state go
    // while a walk is in that record's block
    ds.First();
    TSqlBuffer& store = ds.SqlBuffer();
    store.SetFieldValue(store.SqlFields().FindByAlias("i"), Variant(999), store.Records(5));
    ds.Next();
    EXPECT_EQ(ds.FieldByName("id")->AsString(), "6");
    expected.insert(expected.begin() + 1, "6");
    EXPECT_EQ(Forward(ds), expected);
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(expected.size()));
    // a null value fails, and a deleted record is gone
    ds.Last();
    edit([](TField* i) { i->Clear(); });
    expected.pop_back();
    EXPECT_EQ(Forward(ds), expected);
    ds.First();
    ds.Delete();
    expected.erase(expected.begin());
    EXPECT_EQ(Forward(ds), expected);
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(expected.size()));
    // more records written in place than any log of them keeps
    const TSqlField* i = store.SqlFields().FindByAlias("i");
    for (int position = 100; position < 180; ++position)
        store.SetFieldValue(i, Variant(position % 2 ? 999 : 0), store.Records(position));
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(shown()));
}

// Under a filter, RecNo and RecordCount are those of the records the filter shows, for an expression
// (compiled or evaluated), an event, and both; SetRecNo goes to the record of that number.
TEST(FilterProgramTest, RecordNumbersCountTheRecordsTheFilterShows)
{
    const auto oddI = [](TDataSet* d, bool& accept) {
        TField* i = d->FieldByName("i");
        accept = !i->IsNull() && i->AsInteger() % 2 != 0;
    };
    struct Case {
        const char* expression;
        bool event;
    } cases[] = {
        {"i > 500", false}, {"name LIKE 'a*'", false}, {"(i > 5) AND (name = 'beta')", false},
        {"", true},         {"f > 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + (c.event ? " with the event" : ""));
        FakeDataset ds;
        Fill(ds);
        if (c.event)
            ds.OnFilterRecord = oddI;
        ds.SetFilter(c.expression);
        ds.SetFiltered(true);
        const Ids expected = Forward(ds);
        const int n = static_cast<int>(expected.size());
        ASSERT_GT(n, 2);
        EXPECT_EQ(ds.RecordCount(), n);
        int k = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            ASSERT_EQ(ds.RecNo(), ++k);
        ds.Last();
        EXPECT_EQ(ds.RecNo(), n);
        for (int number : {1, 2, n / 2, n - 1, n, n + 7}) {
            SCOPED_TRACE(number);
            ds.SetRecNo(number);
            const int reached = std::min(number, n);
            EXPECT_EQ(ds.FieldByName("id")->AsString(), expected[static_cast<std::size_t>(reached - 1)]);
            EXPECT_EQ(ds.RecNo(), reached);
        }
        // without the filter, every record counts again
        ds.SetFiltered(false);
        EXPECT_EQ(ds.RecordCount(), 200);
        ds.SetRecNo(150);
        EXPECT_EQ(ds.FieldByName("id")->AsString(), "150");
        EXPECT_EQ(ds.RecNo(), 150);
    }
}

// The filter's event is asked about a record once for the record count: asking for the count and the
// number again, sorting and deleting ask it nothing; an edit or a new record asks it about that record.
// Switched on again, the filter asks afresh.
TEST(FilterProgramTest, TheRecordCountAsksTheEventOnlyAboutRecordsItHasNotSeen)
{
    FakeDataset ds;
    Fill(ds);
    int calls = 0;
    int least = 950;
    ds.OnFilterRecord = [&](TDataSet* d, bool& accept) {
        ++calls;
        TField* i = d->FieldByName("i");
        accept = !i->IsNull() && i->AsInteger() >= least;
    };
    ds.SetFiltered(true);
    const std::size_t shown = Forward(ds).size();   // every row fetched: the count is the records'
    const int n = ds.RecordCount();
    ASSERT_GE(n, 4);
    EXPECT_EQ(static_cast<std::size_t>(n), shown);
    const auto asked = [&](const std::function<void()>& step) {
        step();
        calls = 0;
        const int count = ds.RecordCount();
        ds.RecNo();
        ds.RecordCount();
        EXPECT_EQ(ds.RecNo(), ds.RecNo());
        return std::make_pair(count, calls);
    };
    EXPECT_EQ(asked([] {}), std::make_pair(n, 0));
    EXPECT_EQ(asked([&] { ds.SortDescending("f"); }), std::make_pair(n, 0));
    int k = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        ASSERT_EQ(ds.RecNo(), ++k);
    EXPECT_EQ(asked([&] {
                  ds.First();
                  ds.Delete();
              }),
              std::make_pair(n - 1, 0));
    const auto [edited, editAsks] = asked([&] {
        ds.First();
        ds.Edit();
        ds.FieldByName("i")->SetAsInteger(0);
        ds.Post();
    });
    EXPECT_EQ(edited, n - 2);
    EXPECT_LE(editAsks, 1);
    const auto [added, addAsks] = asked([&] {
        ds.Append();
        ds.FieldByName("id")->SetAsInteger(500);
        ds.FieldByName("i")->SetAsInteger(999);
        ds.Post();
    });
    EXPECT_EQ(added, n - 1);
    EXPECT_LE(addAsks, 1);
    EXPECT_EQ(static_cast<std::size_t>(added), Forward(ds).size());

    // the event answers otherwise now: the filter switched on again asks it about every record
    least = 0;
    ds.SetFiltered(false);
    calls = 0;
    ds.SetFiltered(true);
    EXPECT_EQ(static_cast<std::size_t>(ds.RecordCount()), Forward(ds).size());
    EXPECT_GT(ds.RecordCount(), n);
    EXPECT_GE(calls, ds.SqlBuffer().Count());
}

} // namespace
