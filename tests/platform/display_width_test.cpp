// Columns of a fixed-pitch text: wide characters take two, combining marks none.
#include <gtest/gtest.h>

#include "platform/core/display_width.h"

namespace {

TEST(DisplayWidth, WideCharactersTakeTwoColumnsAndMarksNone)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"abc", 3},
        {"\xC4\x8D" "a", 2},                    // ča
        {"\xE6\xBC\xA2\xE5\xAD\x97", 4},        // 漢字
        {"\xE3\x81\x8B\xED\x95\x9C", 4},        // か한
        {"\xF0\x9F\x98\x80", 2},                // 😀
        {"e\xCC\x81", 1},                       // e and a combining acute
        {"\xD7\xA9\xD6\xB8\xD7\x81", 1},        // shin with qamats and shin dot
        {"\xEF\xBC\xA1", 2},                    // full-width A
        {"a\xC3(", 3},                          // a byte that is no UTF-8 takes one
    };
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(DisplayWidth(text), columns) << text;
}

}  // namespace
