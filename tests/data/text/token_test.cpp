/*
 * Checks the functions that cut tokens off the front of a script text. The table tests hand each
 * function a text, which the call shortens, and compare the returned kind, the token and the text
 * left over. Others cover putting a token back, stripping quotes or brackets and splitting off
 * words and items. The last test feeds repeatable pseudo-random texts to ReadToken and
 * SplitOffItem and checks general rules instead of fixed results.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "data/text/token.h"

namespace {

// One call and its outcome: kind is returned, token is cut out and rest is what stays in the text.
// As C strings, the texts cannot hold a NUL byte.
struct ScanCase {
    const char* text;
    TTokenKind kind;
    const char* token;
    const char* rest;
};

TEST(ReadToken, KindsTokensAndRest)
{
    // Blanks in front of a token are dropped, but a tab inside a word stays: "\tab" gives "ab",
    // while "ab\tc d" gives "ab\tc". An unclosed quote or backtick takes all that is left. A
    // number ends at the dot, so "12.5" leaves ".5".
    const ScanCase cases[] = {
        {"  abc,def", tkWord, "abc", ",def"},
        {"'it\\'s' x", tkQuoted, "'it\\'s'", " x"},
        {"'C:\\\\' or x", tkQuoted, "'C:\\\\'", " or x"},   // escaped backslash: the next quote ends it
        {"\"a'b\"c", tkQuoted, "\"a'b\"", "c"},
        {"'it''s'", tkQuoted, "'it'", "'s'"},               // a doubled quote ends the text at the first
        {"'open", tkQuoted, "'open", ""},
        {"ab\tc d", tkWord, "ab\tc", " d"},
        {"\tab", tkWord, "ab", ""},
        {"12.5", tkNumber, "12", ".5"},
        {"1e5+x", tkNumber, "1e5", "+x"},
        {"   \t ", tkEnd, "", ""},
        {"", tkEnd, "", ""},
        {"\r\nx", tkDelimiter, "\r", "\nx"},
        {"ab'c'", tkWord, "ab", "'c'"},
        {"`order items` x", tkWord, "`order items`", " x"},
        {"`a``b`.c", tkWord, "`a``b`", ".c"},
        {"`open name", tkWord, "`open name", ""},
        {"tab`x`", tkWord, "tab", "`x`"},
        {"\xC5\xBE" "aba=1", tkWord, "\xC5\xBE" "aba", "=1"},
        // no control character can stand in a name or number: a run ends there, and it is a token of its own
        {"BY\x01 1", tkWord, "BY", "\x01 1"},
        {"12\x1F", tkNumber, "12", "\x1F"},
        {"\x7F" "ab", tkDelimiter, "\x7F", "ab"},
    };
    for (const ScanCase& c : cases) {
        std::string text = c.text, token;
        EXPECT_EQ(ReadToken(text, token), c.kind) << c.text;
        EXPECT_EQ(token, c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(ReadToken, DelimiterSetIsExact)
{
    const std::string delimiters = " \n\r.:;,+-<>/*%^=()[]|&~@#$\\{}!?";
    int count = 0;
    // Where char is signed, the values from 128 up reach the function as negative characters, so
    // those are covered too.
    for (int c = 0; c < 256; ++c) {
        const bool expected = delimiters.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(IsTokenDelimiter(static_cast<char>(c)), expected) << c;
        count += expected;
    }
    // Counts distinct bytes, so a delimiter dropped from both the string above and the function is
    // still noticed.
    EXPECT_EQ(count, 31);
    EXPECT_FALSE(IsTokenDelimiter('`'));
    EXPECT_FALSE(IsTokenDelimiter('\t'));
    for (char c : delimiters) {
        // ReadToken skips a space as a blank, so a text of one space gives tkEnd and no delimiter.
        if (c == ' ')
            continue;
        std::string text(1, c), token;
        EXPECT_EQ(ReadToken(text, token), tkDelimiter) << c;
    }
}

TEST(ReadToken, ViewAndStringFormsAgree)
{
    const std::string script = "SELECT `a b`, 'x;y' FROM t\r\n WHERE c='C:\\\\';";
    std::string text = script, t1, t2;
    // The view shrinks over script, which must stay unchanged, while text is a copy of its own
    // that gets shortened.
    std::string_view view = script;
    for (;;) {
        const TTokenKind k1 = ReadToken(text, t1);
        const TTokenKind k2 = ReadToken(view, t2);
        ASSERT_EQ(k1, k2);
        ASSERT_EQ(t1, t2);
        ASSERT_EQ(text, view);
        if (k1 == tkEnd)
            break;
    }
}

TEST(ReadTokenSkipBreaks, DropsLineBreaks)
{
    // The break after "a" stays in the text until the second call, which drops it and finds the
    // end.
    std::string text = "\r\n\r\n  a\n", token;
    EXPECT_EQ(ReadTokenSkipBreaks(text, token), tkWord);
    EXPECT_EQ(token, "a");
    EXPECT_EQ(ReadTokenSkipBreaks(text, token), tkEnd);
    EXPECT_EQ(text, "");
}

TEST(ReadTokenOrKeyword, NumbersAndKeywords)
{
    // FROM stands here twice to show that the first match gives the index: the case below expects
    // 1, not 2. Case counts, so "from" stays a word, and so does a FROM in backticks.
    const std::vector<std::string> keywords = {"SELECT", "FROM", "FROM"};
    struct Case {
        const char* text;
        TTokenKind kind;
        const char* token;
        int index;
        const char* rest;
    } cases[] = {
        {"12.5 x", tkNumber, "12.5", -1, " x"},
        {"12.x", tkNumber, "12.", -1, "x"},
        {"12 .5", tkNumber, "12", -1, " .5"},
        {"\nFROM t", tkKeyword, "FROM", 1, " t"},
        {"from t", tkWord, "from", -1, " t"},
        {"`FROM`", tkWord, "`FROM`", -1, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text, token;
        // Neither -1 nor an index in the list, so a call that leaves index unset fails the
        // comparison.
        int index = 7;
        EXPECT_EQ(ReadTokenOrKeyword(text, keywords, token, index), c.kind) << c.text;
        EXPECT_EQ(token, c.token) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(NextNameToken, BracketedNames)
{
    // The brackets are stripped and delimiters between them belong to the name. Without a closing
    // bracket only the opening one is consumed and the word is empty.
    const ScanCase cases[] = {
        {"[last name] = 1", tkWord, "last name", " = 1"},
        {"\r\n[a,b]", tkWord, "a,b", ""},
        {"[open = 1", tkWord, "", "open = 1"},
        {"name = 1", tkWord, "name", " = 1"},
        {"= 1", tkDelimiter, "=", " 1"},
    };
    for (const ScanCase& c : cases) {
        std::string text = c.text, token;
        EXPECT_EQ(NextNameToken(text, token), c.kind) << c.text;
        EXPECT_EQ(token, c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(PushBackToken, PutsTokenBack)
{
    std::string text = "a b", token;
    ReadToken(text, token);
    PushBackToken(text, token);
    // The text comes back whole because it began without blanks, which ReadToken would have
    // dropped.
    EXPECT_EQ(text, "a b");
    PushBackToken(text, "");
    EXPECT_EQ(text, "a b");
}

TEST(UnquoteText, RemovesOnePairOfQuotes)
{
    // An opening quote goes even if nothing closes it, and a closing quote of another kind stays.
    // A doubled backtick in a backquoted name becomes one, but a backslash escape is kept as
    // written.
    const std::pair<const char*, const char*> cases[] = {
        {"'abc'", "abc"},     {"\"abc\"", "abc"},   {"'abc", "abc"},       {"'", ""},
        {"'a\\'b'", "a\\'b"}, {"'abc\"", "abc\""},  {"abc", "abc"},        {"", ""},
        {"`a``b`", "a`b"},    {"`order items`", "order items"}, {"`x", "x"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UnquoteText(text), expected) << text;
}

TEST(UnbracketName, BracketsOrQuotes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[last name]", "last name"}, {"[open", "open"}, {"'q'", "q"}, {"plain]", "plain]"}, {"`b q`", "b q"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UnbracketName(text), expected) << text;
}

TEST(SplitOff, WordsAndItems)
{
    // With item set, quotes and an opening parenthesis at the start shield delimiters: "(')', x)
    // y, z" splits after "x)", the quoted parenthesis not counting. In "concat(')', x) y, z" the
    // parenthesis comes later, so the first comma ends the item.
    struct Case {
        bool item;
        const char* text;
        const char* delimiters;
        const char* result;
        const char* rest;
    } cases[] = {
        {false, ",,abc,def", ",", "abc", ",def"},
        {false, "  \t\r\nSELECT * FROM t", " \t\r\n", "SELECT", " * FROM t"},
        {false, ",,,", ",", "", ""},
        {false, "", ",", "", ""},
        {true, "; 'a;b' ;c", ";, ", "'a;b'", " ;c"},
        {true, ",(a,(b)),c", ",;", "(a,(b))", ",c"},
        {true, ",(a,(b),c", ",;", "(a,(b),c", ""},
        {true, "concat(')', x) y, z", " ,", "concat(')'", ", x) y, z"},
        {true, "(')', x) y, z", " ,", "(')', x)", " y, z"},
        {true, "`a b`, c", " ,", "`a b`", ", c"},
        {true, "'open", ",", "'open", ""},
        {true, "abc,def", ",", "abc", ",def"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const std::string result = c.item ? SplitOffItem(text, c.delimiters) : SplitOffWord(text, c.delimiters);
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

} // namespace

namespace {

// Texts built from the characters that steer the scanner, many of them unbalanced.
std::string scrambledText(unsigned& seed, size_t length)
{
    static const char alphabet[] = " \t\r\n'\"`\\[]()ab9.,;=<>-_\xC5\xBE\x01\x7F";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        // The seed is passed by reference, so each call continues the sequence and every run sees
        // the same texts.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, hence the shift. The subtracted 1 keeps
        // out the terminating NUL.
        s += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    return s;
}

TEST(ReadToken, EveryTextIsConsumedExactlyAsBlanksPlusToken)
{
    unsigned seed = 7;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = scrambledText(seed, round % 40);
        std::string_view rest = text;
        std::string token;
        // Texts have at most 39 characters, so at most 39 non-empty tokens and one tkEnd fit
        // within these 42 passes.
        for (int guard = 0; guard <= 41; ++guard) {
            const std::string_view before = rest;
            const TTokenKind kind = ReadToken(rest, token);
            const std::string_view consumed = before.substr(0, before.size() - rest.size());
            const size_t blanks = consumed.find_first_not_of(" \t");
            if (kind == tkEnd) {
                ASSERT_TRUE(rest.empty()) << text;
                ASSERT_EQ(blanks, std::string_view::npos) << text;
                break;
            }
            // Nothing but blanks may be lost: what was consumed, less its leading blanks, must
            // equal the token.
            ASSERT_EQ(consumed.substr(blanks), token) << text;
            ASSERT_FALSE(token.empty()) << text;
            ASSERT_EQ(kind == tkDelimiter, token.size() == 1 && (IsTokenDelimiter(token[0]) || IsControlChar(token[0])))
                << text;
            // Backquoted names are left out because they may hold characters such as spaces that
            // no plain word has.
            if ((kind == tkWord || kind == tkNumber) && !IsNameQuoteChar(token[0])) {
                ASSERT_TRUE(std::all_of(token.begin(), token.end(), [](char c) { return c == '\t' || IsWordChar(c); }))
                    << text;
            }
            ASSERT_EQ(kind == tkQuoted, IsQuoteChar(token[0])) << text;
        }
        std::string copy = text, item;
        for (int guard = 0; !copy.empty() && guard <= 41; ++guard)
            SplitOffItem(copy, ",; ");
        // A rest made only of delimiters is accepted, but any other character left means the
        // splitting stopped advancing.
        ASSERT_TRUE(copy.empty() || copy.find_first_not_of(",; ") == std::string::npos) << text;
    }
}

} // namespace
