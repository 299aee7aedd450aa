// The cursor's positioning rules and column aliases, on a cursor with a fixed row count and column names.
#include "data/driver/dir_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A cursor that supplies only a row count and column names, so the moves and the alias rules
// tested are those of TDirQuery itself.
class FixedQuery : public TDirQuery {
public:
    FixedQuery(int rows, std::vector<std::string> names) : rows_(rows), names_(std::move(names)) {}
    int RecordCount() override { return rows_; }
    int FieldCount() override { return static_cast<int>(names_.size()); }
    // An index out of range throws here instead of reading past the names.
    std::string FieldName(int i) override { return names_.at(i); }

private:
    int rows_;
    std::vector<std::string> names_;
};

struct Position {
    int recNo;
    bool bof;
    bool eof;
    bool operator==(const Position&) const = default;
};

// Lets the test framework print a position in words when a case fails.
std::ostream& operator<<(std::ostream& out, const Position& p)
{
    return out << "RecNo " << p.recNo << " BOF " << p.bof << " EOF " << p.eof;
}

TEST(DirQueryPositioningTest, MovesWithinTheRowCount)
{
    // Go stays within the rows: on 3 rows, 10 leads to row 2 and -5 to row 0, with neither flag
    // set. Only Next past the last row sets EOF, and RecNo then stays on that row.
    const struct {
        const char* name;
        int rows;
        void (*moves)(TDirQuery&);
        Position expected;
    } cases[] = {
        {"First on rows", 3, [](TDirQuery& q) { q.First(); }, {0, false, false}},
        {"First on none", 0, [](TDirQuery& q) { q.First(); }, {0, true, true}},
        {"Last", 3, [](TDirQuery& q) { q.Last(); }, {2, false, false}},
        {"Last then Prior", 3, [](TDirQuery& q) { q.Last(); q.Prior(); }, {1, false, false}},
        {"Prior at the first row", 3, [](TDirQuery& q) { q.First(); q.Prior(); }, {0, true, false}},
        {"Next to the end", 2, [](TDirQuery& q) { q.First(); q.Next(); }, {1, false, false}},
        {"Next past the end", 2, [](TDirQuery& q) { q.First(); q.Next(); q.Next(); }, {1, false, true}},
        {"Go beyond the end", 3, [](TDirQuery& q) { q.Go(10); }, {2, false, false}},
        {"Go below 0", 3, [](TDirQuery& q) { q.Go(-5); }, {0, false, false}},
        {"Go on none", 0, [](TDirQuery& q) { q.Go(1); }, {0, false, true}},
        {"Next on none", 0, [](TDirQuery& q) { q.Next(); }, {0, true, true}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh cursor, so "Next on none" also shows the starting state, where
        // BOF is still set.
        FixedQuery query(c.rows, {});
        c.moves(query);
        EXPECT_EQ((Position{query.RecNo, query.Bof(), query.Eof()}), c.expected) << c.name;
    }
}

TEST(DirQueryAliasTest, RepeatedNamesGetNumberedAliasesThatFieldIndexFindsAgain)
{
    FixedQuery query(0, {"id", "id", "name", "id", "a_b"});
    // The suffix counts the earlier columns of that name, so the third "id" becomes "id_2". The
    // name "a_b" has an underscore of its own and stays whole.
    const std::vector<std::string> aliases = {"id", "id_1", "name", "id_2", "a_b"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(query.FieldAlias(i), aliases[i]) << i;
        EXPECT_EQ(query.FieldIndex(aliases[i]), i) << aliases[i];
    }
    // Near misses: "id_3" is one past the last repeat, "name" occurs once and has no "name_1", and
    // the first "id" has no "id_0".
    const struct {
        const char* name;
        int index;
    } lookups[] = {{"id_3", -1}, {"name_1", -1}, {"id_x", -1}, {"missing", -1}, {"id_0", -1}};
    for (const auto& l : lookups)
        EXPECT_EQ(query.FieldIndex(l.name), l.index) << l.name;
}

} // namespace
