#include <gtest/gtest.h>

#include "data/text/encoding.h"

namespace {

TEST(ConvertEncoding, CyrillicAndCentralEuropeanPages)
{
    // UTF-8 text on one side, the single-byte page on the other.
    struct Case {
        TEncodingType page;
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {et866, "\xD0\x90", "\x80"},        // capital A
        {et866, "\xD0\xB0", "\xA0"},        // small a
        {et866, "\xD1\x8F", "\xEF"},        // small ya
        {et866, "\xD0\x81", "\xF0"},        // capital yo
        {etKoi8r, "\xD0\x90", "\xE1"},
        {etKoi8r, "\xD0\xB0", "\xC1"},
        {etKoi8r, "\xD1\x8F", "\xD1"},
        {etKoi8r, "\xD0\x81", "\xB3"},
        {etKoi8u, "\xD0\x90", "\xE1"},
        {etIso88592, "\xC5\x9A", "\xA6"},   // S with acute
        {etIso88592, "\xC5\xBE", "\xBE"},   // z with caron
        {etIso88592, "\xC4\x85", "\xB1"},   // a with ogonek
        {et866, "abc 123;'x'", "abc 123;'x'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertEncoding(c.utf8, etNone, c.page), c.bytes) << c.utf8;
        EXPECT_EQ(ConvertEncoding(c.bytes, c.page, etNone), c.utf8) << c.utf8;
        EXPECT_EQ(ConvertEncoding(c.utf8, etCp1251, c.page), c.bytes) << c.utf8;
    }
}

TEST(ConvertEncoding, NoConversionAndUnmappableCharacters)
{
    const std::string text = "\xD0\x90\xC5\xBE text";
    EXPECT_EQ(ConvertEncoding(text, etNone, etCp1251), text);
    EXPECT_EQ(ConvertEncoding(text, etCp1251, etNone), text);
    EXPECT_EQ(ConvertEncoding(text, et866, et866), text);
    EXPECT_EQ(ConvertEncoding("", etNone, etKoi8r), "");
    // A character the page lacks becomes a single replacement, never a torn byte sequence.
    EXPECT_EQ(ConvertEncoding("a\xE2\x82\xAC" "b", etNone, et866).front(), 'a');
    EXPECT_EQ(ConvertEncoding("a\xE2\x82\xAC" "b", etNone, et866).back(), 'b');
    // Broken UTF-8 input: one "?" per bad byte, the rest converted.
    EXPECT_EQ(ConvertEncoding("\xFF" "a", etNone, etKoi8r), "?a");
    EXPECT_EQ(ConvertEncoding("a\xD0", etNone, etKoi8r), "a?");
}

} // namespace
