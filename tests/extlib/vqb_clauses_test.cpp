// The query builder's clause lines: each case starts from some memo lines and applies a sequence of
// additions (keyword and item, or a condition without item), as the builder's buttons, checks,
// double-clicks and drops do.
#include "extlib/vqb_clauses.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One call of AddClauseItem. A missing item reaches the builder as a null pointer, which is how a
// condition is asked for. The line is no argument of the call: the test appends it afterwards
// itself.
struct Step {
    std::string keyword;
    std::optional<std::string> item{};
    std::optional<std::string> line{};  // a line the builder adds after the call (the field or the condition)
};

// The start lines, the steps applied to them in order, and the exact lines wanted at the end,
// order and trailing spaces included.
struct Case {
    const char* name;
    std::vector<std::string> start;
    std::vector<Step> steps;
    std::vector<std::string> want;
};

TEST(VqbClauses, AddClauseItemBuildsTheLines)
{
    // The worked example runs like this: from t1 gives "from t1"; select t1.a puts a new line in
    // front of it; select t1.b extends that line with ", t1.b"; from t2 extends the from line.
    // Repeated items are not merged, and a keyword counts only in lower case and as a whole word.
    const Case cases[] = {
        {"worked example", {}, {{"from", "t1"}, {"select", "t1.a"}, {"select", "t1.b"}, {"from", "t2"}},
         {"select t1.a, t1.b", "from t1, t2"}},
        {"table pressed twice", {"from t1"}, {{"from", "t1"}}, {"from t1, t1"}},
        {"cleared check adds again", {"select t1.a", "from t1"}, {{"select", "t1.a"}}, {"select t1.a, t1.a", "from t1"}},
        {"capitalised select is not the select line", {"SELECT t1.a", "from t1"}, {{"select", "t1.b"}},
         {"select t1.b", "SELECT t1.a", "from t1"}},
        {"double-clicks: where, then and", {"select t1.a", "from t1"},
         {{"where", std::nullopt, "t1.b"}, {"where", std::nullopt, "t1.b"}},
         {"select t1.a", "from t1", "where", "t1.b", "and", "t1.b"}},
        {"typed where makes the next condition and", {"from t1", "x where y"}, {{"where", std::nullopt, "t1.a"}},
         {"from t1", "x where y", "and", "t1.a"}},
        {"drop gives an equality", {"from t1, t2"}, {{"where", std::nullopt, "t2.x = t1.y"}},
         {"from t1, t2", "where", "t2.x = t1.y"}},
        {"condition on an empty memo", {}, {{"where", std::nullopt}}, {"where "}},
        {"word inside another is no keyword", {"selection t1.a"}, {{"select", "t1.b"}}, {"select t1.b", "selection t1.a"}},
        {"other keyword goes last", {"select a"}, {{"group", "a"}}, {"select a", "group a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = c.start;
        for (const Step& s : c.steps) {
            // The call edits the lines in place, so each step sees what the earlier ones left.
            AddClauseItem(lines, s.keyword, s.item ? &*s.item : nullptr);
            // In the double-click case "t1.b" is appended here after "where", and the second call
            // then finds that where and adds "and" instead.
            if (s.line) lines.push_back(*s.line);
        }
        EXPECT_EQ(lines, c.want) << c.name;
    }
}

TEST(VqbClauses, SplitNamesAndResultBytes)
{
    std::vector<std::string> l;
    // Empty text still yields one piece, the empty one.
    EXPECT_EQ(SplitText("", " ", l), std::vector<std::string>{""});
    l.clear();
    // Nothing is merged or trimmed: the three blanks of "a  b " make four pieces, two of them
    // empty.
    EXPECT_EQ(SplitText("a  b ", " ", l), (std::vector<std::string>{"a", "", "b", ""}));

    // Names are quoted when they are keywords in any case, digits alone, empty, or hold characters
    // such as a blank or a hyphen. A backtick inside is doubled, while "1abc" and a name with a
    // dollar sign stay bare.
    const std::pair<const char*, const char*> names[] = {
        {"t1", "t1"}, {"order_lines$", "order_lines$"}, {"order", "`order`"}, {"Select", "`Select`"},
        {"my table", "`my table`"}, {"a`b", "`a``b`"}, {"123", "`123`"}, {"1abc", "1abc"}, {"", "``"},
        {"x-y", "`x-y`"},
    };
    for (auto [name, want] : names) EXPECT_EQ(ClauseName(name), want) << name;

    // Each line gets its own CR LF, the last and an empty one too, so three lines give three line
    // ends; no lines give no bytes at all.
    EXPECT_EQ(QueryBuilderResultText({}), "");
    EXPECT_EQ(QueryBuilderResultText({"select t1.a", "from t1", ""}), "select t1.a\r\nfrom t1\r\n\r\n");
}

} // namespace
