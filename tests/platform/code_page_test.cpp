// The Windows code pages beside UTF-8: every byte a page defines maps (also in the pages whose converters
// join a letter with a following mark), and the accented letters those pages write as letter and mark.
#include <gtest/gtest.h>

#include "platform/core/code_page.h"

namespace {

TEST(CodePage, EveryPageMapsEveryByteItDefinesBothWays)
{
    // the bytes 128..255 each page defines
    const std::vector<std::pair<int, int>> defined = {{1252, 123}, {1250, 123}, {1251, 127}, {1253, 111}, {1254, 121},
                                                      {1257, 116}, {1255, 105}, {1256, 128}, {1258, 119}, {874, 97}};
    for (const auto& [number, count] : defined) {
        SCOPED_TRACE(number);
        const TCodePage page(number);
        int mapped = 0;
        for (char32_t c = 128; c < 0x10000; ++c)
            if (const int b = page.ByteOf(c); b >= 0) {
                ++mapped;
                EXPECT_GE(b, 128);
                EXPECT_EQ(page.BytesOf(c), std::string(1, char(b)));
            }
        EXPECT_EQ(mapped, count);
    }
}

TEST(CodePage, LettersOfHebrewAndVietnameseHaveTheirBytes)
{
    struct Case {
        int page;
        char32_t c;
        std::string bytes;  // empty: the page lacks it
    };
    const std::vector<Case> cases = {
        {1255, 0x05D0, "\xE0"},            // alef, a letter the converter holds back for a mark
        {1255, 0x05EA, "\xFA"},            // tav
        {1255, 0x05B8, "\xC8"},            // qamats, a point of its own
        {1255, 0xFB2A, "\xF9\xD1"},        // shin with shin dot: letter and point
        {1258, 0x0102, "\xC3"},            // A with breve
        {1258, 0x01B0, "\xFD"},            // u with horn
        {1258, 0x0111, "\xF0"},            // d with stroke
        {1258, 0x1EBF, "\xEA\xEC"},        // e with circumflex and acute: e circumflex, acute mark
        {1258, 0x1EC7, "\xEA\xF2"},        // e with circumflex and dot below
        {1258, 0x1EDD, "\xF5\xCC"},        // o with horn and grave
        {1252, 0x1EBF, ""},                // Western has no combining marks
        {1255, 0x6F22, ""},                // no page holds Han
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " U+" + std::to_string(unsigned(c.c)));
        EXPECT_EQ(TCodePage(c.page).BytesOf(c.c), c.bytes);
    }
}

TEST(CodePage, ConversionCountsWhatItReplacesAndCutsOnlyBetweenCharacters)
{
    const TCodePage vietnamese(1258);
    int replaced = 0;
    // "Tiếng Việt 漢" : two letters of two bytes each, one character the page lacks
    EXPECT_EQ(vietnamese.FromUtf8("Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t \xE6\xBC\xA2", '?', std::string::npos, &replaced),
              "Ti\xEA\xECng Vi\xEA\xF2t ?");
    EXPECT_EQ(replaced, 1);
    // a cut that would part a letter from its mark leaves both out
    EXPECT_EQ(vietnamese.FromUtf8("Ti\xE1\xBA\xBF", '?', 3), "Ti");
    EXPECT_EQ(vietnamese.FromUtf8("Ti\xE1\xBA\xBF", '?', 4), "Ti\xEA\xEC");
    replaced = 0;
    EXPECT_EQ(TCodePage(1252).FromUtf8("a\xC3(b", '?', std::string::npos, &replaced), "a?(b");
    EXPECT_EQ(replaced, 1);
}

}  // namespace
