// Tokens and comment states of the two syntax tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extlib/syntax_memo/syntax_data.h"

namespace {

// Tokens as "K'select' _' ' I'a'": kind letter and the covered text.
std::string Render(const TDCMemoLine& line)
{
    // Indexed by the token kind, so the letters must stand in the order of the kind constants. A
    // new kind needs its letter here, or the lookup runs past the end.
    static const char letters[] = "_KIQNCSY";
    std::string out;
    std::size_t pos = 0;
    for (const TDCToken& t : line.Tokens) {
        if (!out.empty()) out += ' ';
        out += letters[t.Kind];
        out += "'" + line.Text.substr(pos, t.Length) + "'";
        // A token is read here by its length only; its start is the sum of the lengths before it.
        pos += t.Length;
    }
    return out;
}

std::string Tokens(TDCCustomSyntaxData& data, const std::string& text, std::uint32_t start = 0)
{
    TDCMemoLine line;
    line.Text = text;
    // The state must be set before tokenising: it decides whether the text begins inside a block
    // comment. The default 0 means outside.
    line.StartState = start;
    TokenizeLine(data, line);
    return Render(line);
}

struct Case {
    const char* text;
    const char* tokens;
};

// Neighbouring symbols merge into one token, as "())" shows, but the run stops where a comment
// begins, so "=-- x" gives "=" and the comment. A number takes no point after its exponent, hence
// "1e5", "." and "5". A doubled quote stays inside its string, and bytes outside ASCII end an
// identifier.
TEST(SyntaxData, SqlLinesSplitIntoTheirTokens)
{
    const Case cases[] = {
        {"1-2", "N'1' S'-' N'2'"},
        {"$FF", "N'$FF'"},
        {"1.5e-3", "N'1.5e-3'"},
        {"1e5.5", "N'1e5' S'.' N'5'"},
        {"x<=y", "I'x' S'<=' I'y'"},
        {"a.b", "I'a' S'.' I'b'"},
        {"select * from sysobjects", "K'select' _' ' S'*' _' ' K'from' _' ' Y'sysobjects'"},
        {"a in b", "I'a' _' ' Y'in' _' ' I'b'"},
        {"CONCAT(a,NOW())", "I'CONCAT' S'(' I'a' S',' I'NOW' S'())'"},
        {"#one# two", "Q'#one#' _' ' I'two'"},
        {"x # rest of line", "I'x' _' ' Q'# rest of line'"},
        {"'it''s' \"q\"", "Q''it''s'' _' ' Q'\"q\"'"},
        {"a -- note", "I'a' _' ' C'-- note'"},
        {"a/*b*/c", "I'a' C'/*b*/' I'c'"},
        {"=-- x", "S'=' C'-- x'"},
        {"\tx\xC3\xA9y", "_'\t' I'x' _'\xC3\xA9' I'y'"},
        {"", ""},
    };
    TDCSQLSyntaxData sql;
    for (const Case& c : cases) EXPECT_EQ(Tokens(sql, c.text), c.tokens) << c.text;
}

// A character code and the quoted text right behind it form one string token. In "a:=((*c*)" the
// second parenthesis belongs to the comment opener, so the symbol run ends after ":=(".
TEST(SyntaxData, PascalLinesSplitIntoTheirTokens)
{
    const Case cases[] = {
        {"'it''s'", "Q''it''s''"},
        {"#13#10'x'", "Q'#13#10'x''"},
        {"x:=(*c*)y", "I'x' S':=' C'(*c*)' I'y'"},
        {"a:=((*c*)", "I'a' S':=(' C'(*c*)'"},
        {"{ c } begin", "C'{ c }' _' ' K'begin'"},
        {"finnaly finally", "K'finnaly' _' ' I'finally'"},
        {"x // c", "I'x' _' ' C'// c'"},
        {"$1F+1", "N'$1F' S'+' N'1'"},
    };
    TDCDelphiSyntaxData pascal;
    for (const Case& c : cases) EXPECT_EQ(Tokens(pascal, c.text), c.tokens) << c.text;
}

TEST(SyntaxData, BlockCommentsCarryFromLineToLine)
{
    TDCSQLSyntaxData sql;
    // The state carried between lines is the opening delimiter itself, packed into a number, which
    // tells the next line what it is inside of.
    const std::uint32_t open = PackDelimiter("/*");
    struct Step {
        const char* text;
        const char* tokens;
        std::uint32_t end;
    } steps[] = {
        {"select /* start", "K'select' _' ' C'/* start'", open},
        {"still select", "C'still select'", open},
        {"", "", open},
        {"end */ from", "C'end */' _' ' K'from'", 0},
        {"from", "K'from'", 0},
    };
    // Each step starts in the state the one before ended in, so the order of the steps matters.
    // The empty line has no tokens but must still hand the open comment on.
    std::uint32_t state = 0;
    for (const Step& s : steps) {
        TDCMemoLine line;
        line.Text = s.text;
        line.StartState = state;
        TokenizeLine(sql, line);
        EXPECT_EQ(Render(line), s.tokens) << s.text;
        EXPECT_EQ(line.EndState, s.end) << s.text;
        state = line.EndState;
    }
}

TEST(SyntaxData, WordListsAreKeptAsWritten)
{
    TDCSQLSyntaxData sql;
    TDCDelphiSyntaxData pascal;
    // Words match only in the spelling the table holds, whatever their case: "FINNALY" finds the
    // Pascal entry.
    EXPECT_EQ(sql.WordKind("chaeck"), tkKeyword);
    EXPECT_EQ(sql.WordKind("check"), tkIdentifier);
    // The table's entry includes the parenthesis, so the bare word does not match it and stays an
    // identifier.
    EXPECT_EQ(sql.WordKind("CONCAT"), tkIdentifier);
    EXPECT_NE(sql.KeyWords().find(" CONCAT( "), std::string::npos);
    EXPECT_EQ(pascal.WordKind("FINNALY"), tkKeyword);
    EXPECT_EQ(pascal.SystemWords(), "");
    EXPECT_EQ(std::string(kSyntaxDelimiters).size(), 31u);
    EXPECT_TRUE(sql.IsBreakChar(' '));
    // An underscore must not end a word, or a name like customer_id would fall into pieces.
    EXPECT_FALSE(sql.IsBreakChar('_'));
}

TEST(SyntaxData, LongLinesAndUnclosedDelimitersStayInsideTheLine)
{
    TDCSQLSyntaxData sql;
    TDCMemoLine line;
    // Longer than 65535, so a length kept in 16 bits would wrap to 70000 - 65536 = 4464.
    line.Text = std::string(70000, 'a');
    TokenizeLine(sql, line);
    // Stops the test here if there is no token, as the next line reads the first one.
    ASSERT_EQ(line.Tokens.size(), 1u);
    EXPECT_EQ(line.Tokens[0].Length, 70000u);
    // A lone first character of a two-character delimiter at the very end of a line.
    EXPECT_EQ(Tokens(sql, "a/"), "I'a' S'/'");
    EXPECT_EQ(Tokens(sql, "a-"), "I'a' S'-'");
    // Starts inside a comment whose closing delimiter takes up the last two characters of the
    // line.
    EXPECT_EQ(Tokens(sql, "x */", PackDelimiter("/*")), "C'x */'");
}

}  // namespace
