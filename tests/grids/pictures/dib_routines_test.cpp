// Colour reduction methods and BMP images for the GIF encoder.
#include <gtest/gtest.h>

#include <set>

#include "grids/pictures/dib_routines.h"
#include "tests/grids/pictures/gif_image_support.h"

namespace {

// 24-bit rows, bottom-up, padded to 4 bytes, from colours given top row first.
struct Bgr {
    int Width, Height;
    std::vector<std::uint8_t> Bytes;
    Bgr(int width, int height, const std::function<QRgb(int x, int y)>& colour) : Width(width), Height(height)
    {
        const size_t row = (size_t(width) * 24 + 31) / 32 * 4;
        Bytes.assign(row * size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb c = colour(x, y);
                std::uint8_t* p = Bytes.data() + row * size_t(height - 1 - y) + size_t(x) * 3;
                p[0] = std::uint8_t(qBlue(c));
                p[1] = std::uint8_t(qGreen(c));
                p[2] = std::uint8_t(qRed(c));
            }
    }
    TReducedImage Reduce(int method) const { return ReduceColours(Bytes.data(), Width, Height, method); }
    // The palette colour of the reduced pixel (x, y counted from the top).
    static QRgb At(const TReducedImage& r, int width, int height, int x, int y)
    {
        const size_t row = (size_t(width) + 3) / 4 * 4;
        return r.Palette[r.Pixels[row * size_t(height - 1 - y) + size_t(x)]];
    }
};

TEST(ColourReduction, MostFrequentKeepsFewColoursExactly)
{
    // 200 distinct colours, colour i appearing i + 1 times.
    std::vector<QRgb> pixels;
    for (int i = 0; i < 200; ++i)
        for (int n = 0; n <= i; ++n)
            pixels.push_back(qRgb(i, 255 - i, (i * 7) & 255));
    const int width = 100, height = int(pixels.size() + 99) / 100;
    pixels.resize(size_t(width * height), qRgb(0, 255, 0));  // padding repeats colour 0
    const Bgr source(width, height, [&](int x, int y) { return pixels[size_t(y * width + x)]; });
    const TReducedImage r = source.Reduce(rmMostFrequent);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(Bgr::At(r, width, height, x, y), pixels[size_t(y * width + x)]) << x << "," << y;
    EXPECT_EQ(r.Palette[0], qRgb(199, 56, (199 * 7) & 255)) << "the most frequent colour comes first";
    for (int i = 200; i < 256; ++i)
        EXPECT_EQ(r.Palette[size_t(i)], qRgb(128, 128, 128)) << i;
}

TEST(ColourReduction, MostFrequentCoarsensBlueFirstWhenColoursOverflow)
{
    // 30 reds x 100 blues = 3000 colours; without blue's lowest bit 1500 remain, which fit.
    const Bgr source(100, 30, [](int x, int y) { return qRgb(y * 8 + 1, 0, x); });
    const TReducedImage r = source.Reduce(rmMostFrequent);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(qBlue(r.Palette[size_t(i)]) & 1, 0) << "entry " << i;
        EXPECT_EQ(qRed(r.Palette[size_t(i)]) & 1, 1) << "red keeps its lowest bit, entry " << i;
    }
    // All counts are equal, so the first colours met (the bottom row is stored first) are taken exactly.
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(Bgr::At(r, 100, 30, x, 29), qRgb(29 * 8 + 1, 0, x & 0xFE)) << x;
}

TEST(ColourReduction, MedianCutSplitsBlackAndWhiteIntoTwoBoxes)
{
    const Bgr source(6, 4, [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    const TReducedImage r = source.Reduce(rmMedianCut);
    EXPECT_EQ(r.ColorsUsed, 2u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Bgr::At(r, 6, 4, x, y), (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    EXPECT_EQ(r.Palette[2], qRgb(0, 0, 0));

    // Many colours end in at most 256 boxes, every pixel in its own cell's box.
    const Bgr many(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, (x ^ y) * 4); });
    const TReducedImage m = many.Reduce(rmMedianCut);
    EXPECT_GT(m.ColorsUsed, 200u);
    EXPECT_LE(m.ColorsUsed, 256u);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5) {
            const QRgb got = Bgr::At(m, 64, 64, x, y);
            EXPECT_NEAR(qRed(got), x * 4, 40) << x << "," << y;
            EXPECT_NEAR(qGreen(got), y * 4, 40) << x << "," << y;
        }
}

TEST(ColourReduction, FixedPalettes)
{
    struct Case {
        int method;
        QRgb in, out;
        std::uint32_t used;
    };
    const Case cases[] = {
        {rmFixed224, qRgb(255, 0, 0), qRgb(255, 0, 0), 224},
        {rmFixed224, qRgb(128, 128, 128), qRgb(128, 146, 170), 224},  // nearest levels per channel
        {rmFixed224, qRgb(20, 20, 40), qRgb(0, 36, 0), 224},
        {rmFixed216, qRgb(51, 102, 153), qRgb(51, 102, 153), 216},
        {rmFixed216, qRgb(30, 230, 255), qRgb(51, 255, 255), 216},
        {rmGreyLevels, qRgb(100, 200, 50), qRgb(152, 152, 152), 0},  // (100*77 + 200*150 + 50*29) / 256
        {rmGreyLevels, qRgb(255, 255, 255), qRgb(255, 255, 255), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " colour " << std::hex << c.in);
        const TReducedImage r = Bgr(1, 1, [&](int, int) { return c.in; }).Reduce(c.method);
        EXPECT_EQ(Bgr::At(r, 1, 1, 0, 0), c.out);
        EXPECT_EQ(r.ColorsUsed, c.used);
    }
    const TReducedImage fixed = Bgr(1, 1, [](int, int) { return 0u; }).Reduce(rmFixed224);
    EXPECT_EQ(fixed.Palette[223], qRgb(255, 255, 255));
    EXPECT_EQ(fixed.Palette[224], qRgb(128, 128, 128));
    EXPECT_EQ(fixed.Palette[6 * 32 + 7 * 4 + 3], qRgb(255, 255, 255));
}

TEST(ColourReduction, ChannelRampsFollowStoredRowOrder)
{
    // Three rows of one colour: the bottom row is stored first, so it has y = 0.
    const Bgr source(3, 3, [](int, int) { return qRgb(200, 100, 40); });
    const TReducedImage r = source.Reduce(rmChannelRamps);
    const size_t row = 4;
    auto index = [&](int x, int storedRow) { return r.Pixels[row * size_t(storedRow) + size_t(x)]; };
    EXPECT_EQ(index(0, 0), 50);        // (0 + 0) mod 3 = 0: red 200 / 4
    EXPECT_EQ(index(1, 0), 64 + 25);   // green 100 / 4
    EXPECT_EQ(index(2, 0), 128 + 10);  // blue 40 / 4
    EXPECT_EQ(index(0, 1), 64 + 25);
    EXPECT_EQ(r.Palette[63], qRgb(252, 0, 0));
    EXPECT_EQ(r.Palette[200], qRgb(0, 0, 0));
}

TEST(DibImages, DepthCodesAndConversions)
{
    const IndexPicture picture = StripePicture(5, 3, 16);
    auto four = IndexedBitmap(picture, 4);
    TBitmap truecolour;
    truecolour.SetPixelFormat(pf24bit);
    truecolour.SetSize(4, 4);
    TBitmap empty;
    EXPECT_EQ(BitmapColourDepth(*IndexedBitmap(StripePicture(5, 3, 2), 1)), 1);
    EXPECT_EQ(BitmapColourDepth(*four), 2);
    EXPECT_EQ(BitmapColourDepth(*IndexedBitmap(picture, 8)), 3);
    EXPECT_EQ(BitmapColourDepth(truecolour), 4);
    EXPECT_EQ(BitmapColourDepth(empty), 0);
    EXPECT_EQ(PaletteSizeOfDepth(2), 16);

    // A bitmap already at the wanted depth is its own BMP image.
    EXPECT_EQ(ConvertBitmapToDib(*four, 2, rmMostFrequent), four->SaveToBytes());
    try {
        ConvertBitmapToDib(empty, 3, rmMostFrequent);
        ADD_FAILURE() << "converted an empty bitmap";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Incorrect bitmap format");
    }

    // 8 bits from 24: a complete BMP image with 256 palette entries, bottom-up rows.
    truecolour.Canvas()->Brush.Color = clLime;
    truecolour.Canvas()->FillRect(Rect(0, 0, 4, 1));
    const auto bmp = ConvertBitmapToDib(truecolour, 3, rmMedianCut);
    ASSERT_EQ(bmp.size(), 14u + 40 + 1024 + 16);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(bmp[46], 2) << "colours used: the number of boxes";
    TBitmap back;
    back.LoadFromBytes(bmp);
    // A box's colour is (16 x the sum of its cells' 4-bit values + 15) div its colours: lime gives 15, 255, 15.
    EXPECT_EQ(back.Image().pixel(0, 0) | 0xFF000000u, qRgb(15, 255, 15));
    EXPECT_EQ(back.Image().pixel(0, 3) | 0xFF000000u, qRgb(255, 255, 255));
}

}  // namespace
