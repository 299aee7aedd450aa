// LZW decoder and encoder: round trips, table restarts, damaged data, progress.
#include <gtest/gtest.h>

#include "grids/pictures/gif_codec.h"
#include "tests/grids/pictures/gif_test_support.h"

namespace {

// Encodes palette-index pictures with LZW, decodes them into fresh row buffers and compares the
// pixels. TraceCodes reads the encoded bytes without the decoder, so that code widths and table
// restarts can be checked on their own, while cut data and hand-packed codes cover damage. These
// tests share the global GifTolerateDamage, which decides whether damage gives a true return value
// or an exception. ToleranceScope reads the old value in its member initializer, before the
// constructor body overwrites it, and restores it on leaving the scope, even after a failed
// ASSERT.
struct ToleranceScope {
    bool saved = GifTolerateDamage;
    explicit ToleranceScope(bool on) { GifTolerateDamage = on; }
    ~ToleranceScope() { GifTolerateDamage = saved; }
};

// The codes of encoded data with their widths, read as a GIF decoder reads them.
std::vector<std::pair<int, int>> TraceCodes(const std::vector<std::uint8_t>& data)
{
    // Byte 0 is the code size, so the sub-blocks start at 1. Their length bytes are dropped
    // because codes run on across block borders. The sub-blocks must be complete.
    std::vector<std::uint8_t> payload;
    for (size_t p = 1; p < data.size() && data[p] != 0; p += size_t(data[p]) + 1)
        payload.insert(payload.end(), data.begin() + std::ptrdiff_t(p + 1), data.begin() + std::ptrdiff_t(p + 1 + data[p]));
    const int codeSize = data[0], clear = 1 << codeSize, end = clear + 1;
    // For code size 8 the clear code is 256, the end code 257, the first free entry 258 and the
    // first width 9 bits.
    int width = codeSize + 1, next = clear + 2;
    bool first = true;
    std::vector<std::pair<int, int>> codes;
    size_t bit = 0;
    while (bit + size_t(width) <= payload.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((payload[bit / 8] >> (bit % 8)) & 1) << i;
        codes.emplace_back(code, width);
        // The code is recorded before this test, so clear and end codes appear in the result too.
        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (code == end)
            break;
        // The first code after a clear adds no table entry; each later one adds one until 4096.
        // The width grows as soon as the next free entry needs another bit. With code size 2, next
        // starts at 6, the second code makes it 7 and the third 8 = 1 << 3, so the fourth code is
        // 4 bits wide. At 12 bits the width stays.
        if (!first && next < 4096 && ++next == (1 << width) && width < 12)
            ++width;
        first = false;
    }
    return codes;
}

TEST(LzwCodec, RoundTripsEveryDepthPlainAndInterlaced)
{
    struct Case {
        int bitCount, colours, width, height;
        bool interlaced;
    };
    // The widths include some that end inside a byte at 1 and 4 bits, and some colour counts stay
    // below what the depth allows, such as 3 of 16.
    const Case cases[] = {
        {1, 2, 13, 7, false}, {1, 2, 33, 17, true},  {4, 16, 9, 5, false}, {4, 3, 31, 19, true},
        {8, 256, 17, 9, false}, {8, 200, 64, 37, true}, {8, 5, 1, 1, false}, {8, 256, 1, 12, true},
        {4, 16, 640, 97, false},  // long enough to restart the string table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits " << c.width << "x" << c.height
                                        << (c.interlaced ? " interlaced" : ""));
        for (const IndexPicture& picture : {NoisePicture(c.width, c.height, c.colours),
                                            StripePicture(c.width, c.height, c.colours)}) {
            const std::vector<std::uint8_t> data = EncodePicture(picture, c.bitCount, c.interlaced);
            EXPECT_EQ(data[0], c.bitCount == 1 ? 2 : c.bitCount);
            EXPECT_EQ(data.back(), 0);
            DibBuffer out(c.width, c.height, c.bitCount);
            EXPECT_FALSE(DecodeLzw(data, out.Rows, c.bitCount, c.interlaced));
            EXPECT_EQ(out.Picture().Pixels, picture.Pixels);
        }
    }
}

TEST(LzwCodec, EncoderLayout)
{
    // One bit per pixel: minimum code size 2, so the first code (clear = 4) is 3 bits wide.
    const auto oneBit = EncodePicture(StripePicture(8, 2, 2), 1);
    ASSERT_GE(oneBit.size(), 3u);
    // Byte 1 is the sub-block length, so the first code sits in the low three bits of byte 2.
    EXPECT_EQ(oneBit[0], 2);
    EXPECT_EQ(oneBit[2] & 7, 4);
    EXPECT_EQ(TraceCodes(oneBit).front(), std::make_pair(4, 3));

    // Sub-blocks hold 255 bytes except the last, and the data ends with a zero-length block.
    const auto big = EncodePicture(NoisePicture(300, 40, 256), 8);
    size_t p = 1, blocks = 0;
    while (big[p] != 0) {
        const size_t len = big[p];
        // The last block ends exactly at the closing zero, at big.size() - 1, so this condition
        // leaves it out of the length check.
        if (p + 1 + len < big.size() - 1) {
            EXPECT_EQ(len, 255u) << "block " << blocks;
        }
        p += len + 1;
        ++blocks;
    }
    EXPECT_EQ(p, big.size() - 1);
    EXPECT_GT(blocks, 10u);
}

TEST(LzwCodec, FullStringTableRestartsWithPrefixAndClear)
{
    // Noise fills the 4096-entry table many times over.
    const auto data = EncodePicture(NoisePicture(200, 200, 256), 8);
    const auto codes = TraceCodes(data);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front().first, 256);
    EXPECT_EQ(codes.back().first, 257);
    std::vector<size_t> clears;
    int widest = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        widest = std::max(widest, codes[i].second);
        if (codes[i].first == 256)
            clears.push_back(i);
    }
    EXPECT_EQ(widest, 12);
    // Three clears give at least two full segments. The codes after the last clear are not
    // measured, as the picture may end before the table is full. Nodes 258 to 4094 are 3837 codes,
    // and the prefix makes 3838.
    ASSERT_GE(clears.size(), 3u);
    // Between clears: codes #1..#m give nodes 258..4094, then the prefix is written: 4094 - 256 codes.
    for (size_t k = 0; k + 1 < clears.size(); ++k)
        EXPECT_EQ(clears[k + 1] - clears[k] - 1, size_t(4094 - 256)) << "segment " << k;
}

TEST(LzwCodec, DamagedDataMarksTheFrameAndNeverReadsPastIt)
{
    const IndexPicture picture = StripePicture(16, 16, 4);
    const auto good = EncodePicture(picture, 8);
    auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        int bitCount, bitsPerPixel;
        bool corrupted;
        const char* strictError;  // raised with tolerance off; nullptr when the data is sound
    };
    const Case cases[] = {
        {"sound", good, 8, 8, false, nullptr},
        {"empty data", {}, 8, 8, true, GifText::IncorrectData},
        {"half the data", truncated, 8, 8, true, GifText::IncorrectData},
        {"only the code size", {8}, 8, 8, true, GifText::IncorrectData},
        {"code size 1", PackCodes(1, {{2, 2}, {1, 2}, {3, 2}}), 8, 8, true, GifText::CodeSizeRange},
        {"code size 12", PackCodes(12, {{4096, 13}, {1, 13}}), 8, 8, true, GifText::CodeSizeRange},
        // After clear 4 and root 1, code 7 is beyond the next free code (6).
        {"code past the table", PackCodes(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}), 8, 2, true, GifText::IncorrectData},
        // The first code after a clear cannot refer to the table.
        {"table code first", PackCodes(2, {{4, 3}, {6, 3}, {5, 3}}), 8, 2, true, GifText::IncorrectData},
        // Codes 2 and 3 exceed a one-bit palette but lie below the clear code: masked roots, not damage.
        // (The third code fills entry 7, so the width grows to 4 bits.)
        {"roots above the palette", PackCodes(2, {{4, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 4}, {5, 4}}), 1, 1, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The roots case decodes four pixels into a 2 x 3 picture, so its end code comes one row
        // early, which must not count as damage. The other cases use the 16 x 16 size of the
        // encoded picture.
        const int width = std::string(c.name) == "roots above the palette" ? 2 : 16;
        const int height = std::string(c.name) == "roots above the palette" ? 3 : 16;
        {
            // The inner braces restore the flag before the strict scope below saves it.
            ToleranceScope tolerant(true);
            DibBuffer out(width, height, c.bitCount);
            EXPECT_EQ(DecodeLzw(c.data, out.Rows, c.bitsPerPixel, false), c.corrupted);
        }
        ToleranceScope strict(false);
        DibBuffer out(width, height, c.bitCount);
        if (c.strictError) {
            try {
                DecodeLzw(c.data, out.Rows, c.bitsPerPixel, false);
                ADD_FAILURE() << "no error";
            } catch (const EInvalidGraphicOperation& e) {
                EXPECT_STREQ(e.what(), c.strictError);
            }
        } else
            EXPECT_NO_THROW(DecodeLzw(c.data, out.Rows, c.bitsPerPixel, false));
    }
}

TEST(LzwCodec, DamagedDataKeepsWhatCouldBeDecoded)
{
    const IndexPicture picture = StripePicture(16, 16, 4);
    const auto good = EncodePicture(picture, 8);
    const auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    // No ToleranceScope is set here, so the test needs tolerance to be on already; otherwise the
    // truncated data would raise instead of returning true.
    DibBuffer out(16, 16, 8);
    EXPECT_TRUE(DecodeLzw(truncated, out.Rows, 8, false));
    const IndexPicture got = out.Picture();
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(got.At(x, 0), picture.At(x, 0));
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(got.At(x, 15), 0) << "bottom row stays empty";

    // Masked roots: 3 -> 1 and 2 -> 0 on a one-bit frame; an end code ends the picture early.
    DibBuffer oneBit(2, 3, 1);
    EXPECT_FALSE(DecodeLzw(PackCodes(2, {{4, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 4}, {5, 4}}), oneBit.Rows, 1, false));
    EXPECT_EQ(oneBit.Get(0, 0), 1);
    EXPECT_EQ(oneBit.Get(1, 0), 0);
    EXPECT_EQ(oneBit.Get(0, 1), 1);
    EXPECT_EQ(oneBit.Get(1, 1), 0);
}

TEST(LzwCodec, ProgressIsThrottled)
{
    struct Event {
        TProgressStage stage;
        int percent;
        std::string message;
    };
    std::vector<Event> events;
    TGifProgress record = [&](TProgressStage s, int p, const std::string& m) { events.push_back({s, p, m}); };
    const IndexPicture picture = NoisePicture(256, 256, 256);
    DibBuffer source(picture, 8);
    // The events of this call are still in the list when the first pass of the loop checks them.
    // That is why "encode" must come first and only "decode" clears the list.
    const auto data = EncodeLzw(source.Rows, false, record);
    for (const char* direction : {"encode", "decode"}) {
        SCOPED_TRACE(direction);
        if (std::string(direction) == "decode") {
            events.clear();
            DibBuffer out(256, 256, 8);
            DecodeLzw(data, out.Rows, 8, false, record);
        }
        ASSERT_GE(events.size(), 3u);
        // One event for each percent from 0 to 100 makes 101, and the start and end events make
        // 103.
        EXPECT_LE(events.size(), 103u);
        EXPECT_EQ(events.front().stage, psStarting);
        EXPECT_EQ(events.back().stage, psEnding);
        EXPECT_EQ(events.back().percent, 100);
        // Starting at 2 and stopping before the last event compares running events only with each
        // other, not with the start or end event.
        for (size_t i = 2; i + 1 < events.size(); ++i)
            EXPECT_GT(events[i].percent, events[i - 1].percent);
    }

    // An error ends the progress at 0 with the exception's text.
    events.clear();
    ToleranceScope strict(false);
    DibBuffer out(256, 256, 8);
    // After the code size byte, full sub-blocks take 256 bytes each, so 1000 bytes stop 231 bytes
    // into the fourth block, its length byte included.
    const auto truncated = std::vector<std::uint8_t>(data.begin(), data.begin() + 1000);
    EXPECT_THROW(DecodeLzw(truncated, out.Rows, 8, false, record), EInvalidGraphicOperation);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().stage, psEnding);
    EXPECT_EQ(events.back().percent, 0);
    EXPECT_EQ(events.back().message, GifText::IncorrectData);
}

}  // namespace
