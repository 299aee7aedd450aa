/*
 * Checks wildcard matching at two levels: WildcardMatch answers yes or no, with case ignored and
 * stars allowed to match nothing, while MatchPattern tells why a match failed. A last test runs a
 * very long pattern.
 */
#include <gtest/gtest.h>

#include "data/text/wildcard.h"

namespace {

TEST(WildcardMatch, Table)
{
    // A range works in either direction, so "[c-a]" accepts "b". A set that is empty or never
    // closed matches nothing. "a**" does not match "a", though "a*" does.
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"a*c", "abc", true},     {"a*c", "ac", true},        {"a*c", "abcbc", true},   {"a*c", "ABC", true},
        {"a*c", "ab", false},     {"a*c", "abcd", false},     {"*son", "johnsonson", true},
        {"[a-c]x", "bx", true},   {"[!a-c]x", "bx", false},   {"[^a-c]x", "dx", true},  {"[c-a]x", "bx", true},
        {"[abc]x", "cx", true},   {"[abc]x", "dx", false},    {"[a-cx-z]", "y", true},
        {"[]x", "]x", false},     {"[a-", "a", false},        {"[abc", "a", false},     {"[a-]", "a", false},
        {"*", "", true},          {"*", "anything", true},    {"a**", "a", false},      {"a*", "a", true},
        {"?", "x", true},         {"?", "", false},           {"a?c", "abc", true},     {"a?c", "ac", false},
        {"j*", "John", true},     {"J*N", "john", true},      {"", "", true},           {"", "a", false},
        {"*?", "ab", true},       {"*[0-9]", "abc7", true},   {"*[0-9]", "abc", false}, {"a*b*c", "aXbYc", true},
        {"\xC5\xBE*", "\xC5\xBE" "aba", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(MatchPattern, ResultCodes)
{
    // The code names the side that ran out first: "ab" against "abc" ends the pattern, "abc"
    // against "ab" the text.
    struct Case {
        const char* pattern;
        const char* text;
        TMatchResult result;
    } cases[] = {
        {"abc", "abc", mrMatch},      {"ab", "abc", mrPatternEnded}, {"abc", "ab", mrTextEnded},
        {"[x]", "a", mrSetMismatch},  {"b", "a", mrLiteralMismatch}, {"[]", "a", mrMalformed},
        {"[!]", "a", mrMalformed},    {"[a-z", "q", mrMalformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.result) << c.pattern << " ~ " << c.text;
}

} // namespace

namespace {

TEST(WildcardMatch, LongPatternsDoNotExhaustTheStack)
{
    // Recursion for each star could go 200000 calls deep here. The pattern needs at least 200000
    // letters, so 300000 match and 199999 are one too few.
    std::string pattern;
    for (int i = 0; i < 200000; ++i)
        pattern += "*a";
    const std::string text(300000, 'a');
    EXPECT_TRUE(WildcardMatch(pattern, text));
    EXPECT_FALSE(WildcardMatch(pattern + "b", text));
    EXPECT_FALSE(WildcardMatch(pattern, text.substr(0, 199999)));
}

} // namespace
