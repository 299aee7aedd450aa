/*
 * Checks the mapping between text columns, which count bytes from 1, and screen cells, also
 * counted from 1. Tabs, multi-byte characters and wide characters make the two differ. CellColumn
 * and TextColumnOfCell are run against the same rows in opposite directions, so they must be
 * inverses at character boundaries; cells inside a tab or a wide character are checked separately.
 * The remaining tests cover decoding, tab expansion and the scan helpers.
 */
#include <gtest/gtest.h>

#include "editor/text_columns.h"

namespace {

TEST(TextColumns, TabsAndMultiByteCharactersMapOneWay)
{
    // In "ab\tx" with width 4 the tab fills cells 3 and 4, so x in column 4 lands in cell 5. Past
    // the end each column adds one cell, and widths 0 and 1 both give a tab one cell. The literal
    // before "b" is split because b would otherwise be read as another hex digit.
    struct Row {
        const char* line;
        int tabWidth;
        int column;
        int cell;
    } rows[] = {
        {"abc", 8, 3, 3},         {"abc", 8, 9, 9},           {"\tx", 8, 2, 9},  {"\tx", 4, 2, 5},
        {"ab\tx", 4, 4, 5},       {"abcd\tx", 4, 6, 9},       {"\tx", 0, 2, 2},  {"\tx", 1, 2, 2},
        {"a\xC4\x8D" "b", 8, 4, 3}, {"\xC4\x8D\tx", 4, 4, 5}, {"\tx", 8, 5, 12},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CellColumn(r.line, r.column, r.tabWidth), r.cell) << r.line << " column " << r.column;
        EXPECT_EQ(TextColumnOfCell(r.line, r.cell, r.tabWidth), r.column) << r.line << " cell " << r.cell;
    }
    // A cell inside a tab goes to the nearer boundary of the tab.
    EXPECT_EQ(TextColumnOfCell("\tx", 3, 8), 1);
    // The tab covers cells 1 to 8 and x starts at 9. Cell 7 is two away from 9 but six from 1, so
    // it goes to column 2.
    EXPECT_EQ(TextColumnOfCell("\tx", 7, 8), 2);
}

TEST(TextColumns, WideCharactersTakeTwoCells)
{
    // "中" (3 bytes), "😀" (4 bytes) and "Ａ" (fullwidth A) are wide; "č" and "€" are not.
    const char* zh = "a\xE4\xB8\xAD" "b";
    const char* emoji = "\xF0\x9F\x98\x80" "x";
    // In zh the wide character takes bytes 2 to 4 but cells 2 and 3, which puts b at column 5 and
    // cell 4.
    struct Row {
        const char* line;
        int tabWidth;
        int column;
        int cell;
    } rows[] = {
        {zh, 8, 1, 1},    {zh, 8, 2, 2},    {zh, 8, 5, 4},    {zh, 8, 6, 5},  {zh, 8, 8, 7},
        {emoji, 8, 5, 3}, {emoji, 8, 6, 4}, {"\xEF\xBC\xA1\tx", 4, 4, 3}, {"\xEF\xBC\xA1\tx", 4, 5, 5},
        {"\xE2\x82\xAC\xC4\x8Dz", 8, 6, 3},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CellColumn(r.line, r.column, r.tabWidth), r.cell) << r.line << " column " << r.column;
        EXPECT_EQ(TextColumnOfCell(r.line, r.cell, r.tabWidth), r.column) << r.line << " cell " << r.cell;
    }
    EXPECT_EQ(CellLength(zh, 8), 4);
    // The cell boundary in the middle of a wide character goes to its right side, as inside a tab.
    EXPECT_EQ(TextColumnOfCell(zh, 3, 8), 5);
    // Tab stops count the wide character's two cells.
    EXPECT_EQ(ExpandTabs("\xE4\xB8\xAD\tx", 4), "\xE4\xB8\xAD  x");
    // Truncated, stray and overlong byte sequences all decode to U+FFFD and take one cell.
    struct Code {
        const char* line;
        int column;
        char32_t code;
        int cells;
    } codes[] = {
        {zh, 2, U'\u4E2D', 2},   {zh, 1, U'a', 1},        {emoji, 1, U'\U0001F600', 2}, {"\xC4\x8D", 1, U'\u010D', 1},
        {"\xE4\xB8", 1, 0xFFFD, 1}, {"\x80", 1, 0xFFFD, 1}, {"\xE0\x80\x80", 1, 0xFFFD, 1}, {"\xEA\xB0\x80", 1, U'\uAC00', 2},
    };
    for (const Code& c : codes) {
        EXPECT_EQ(CharCodeAt(c.line, c.column), c.code) << c.line;
        EXPECT_EQ(CharCells(CharCodeAt(c.line, c.column)), c.cells) << c.line;
    }
    EXPECT_EQ(CharCells(0x303F), 1);
    EXPECT_EQ(CharCells(0x3000), 2);
    EXPECT_EQ(CharCells(0x3FFFE), 1);
}

TEST(TextColumns, TabConvertersAndScans)
{
    // A tab that starts on a stop takes the full width, so "abcd\tb" gets four spaces, while
    // "a\tb" with width 3 gets two.
    struct Row {
        const char* line;
        int width;
        const char* expanded;
    } rows[] = {
        {"a\tb", 4, "a   b"}, {"a\tb", 3, "a  b"}, {"a\tb", 1, "a b"}, {"abcd\tb", 4, "abcd    b"},
        {"a\tb", 0, "a b"},   {"plain", 4, "plain"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExpandTabs(r.line, r.width), r.expanded) << r.line << " width " << r.width;

    TzvCharSet digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.set(static_cast<unsigned char>(c));
    // Scans count from 1, include the starting column and return 0 when nothing is found or the
    // start lies outside the text.
    EXPECT_EQ(ScanCharSetForward("ab12", 1, digits), 3);
    EXPECT_EQ(ScanCharSetForward("ab12", 0, digits), 0);
    EXPECT_EQ(ScanCharSetForward("ab12", 5, digits), 0);
    EXPECT_EQ(ScanCharSetBackward("1ab2c", 4, digits), 4);
    EXPECT_EQ(ScanCharSetBackward("1abc", 3, digits), 1);
    // Unlike the scans, this is a zero-based offset, here that of the carriage return.
    EXPECT_EQ(LineEndOf("ab\r\ncd"), 2u);
    EXPECT_EQ(TrimRight("ab \t "), "ab");
}

} // namespace
