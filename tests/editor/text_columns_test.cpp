#include <gtest/gtest.h>

#include "editor/text_columns.h"

namespace {

TEST(TextColumns, TabsAndMultiByteCharactersMapOneWay)
{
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
    EXPECT_EQ(TextColumnOfCell("\tx", 7, 8), 2);
}

TEST(TextColumns, TabConvertersAndScans)
{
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
    EXPECT_EQ(ScanCharSetForward("ab12", 1, digits), 3);
    EXPECT_EQ(ScanCharSetForward("ab12", 0, digits), 0);
    EXPECT_EQ(ScanCharSetForward("ab12", 5, digits), 0);
    EXPECT_EQ(ScanCharSetBackward("1ab2c", 4, digits), 4);
    EXPECT_EQ(ScanCharSetBackward("1abc", 3, digits), 1);
    EXPECT_EQ(LineEndOf("ab\r\ncd"), 2u);
    EXPECT_EQ(TrimRight("ab \t "), "ab");
}

} // namespace
