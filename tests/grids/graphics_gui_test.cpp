// The picture stand-in under the GIF code: colours, BMP images of every depth, canvases on indexed bitmaps.
#include <gtest/gtest.h>

#include "platform/ui/graphics/graphics.h"
#include "tests/common/scratch_folder.h"

namespace {

TEST(Colours, ValuesNamesAndSystemColours)
{
    // This is 0x1FFFFFFF, beyond the 24 bits of a plain colour, so it cannot be mistaken for one.
    EXPECT_EQ(clNone, 536870911);
    // Red sits in the low byte and blue in the high one, the reverse of Qt's QRgb; the conversions
    // to and from QColor below must swap them.
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    EXPECT_EQ(ColorToRGB(clBlue), 0xFF0000);
    EXPECT_EQ(ColorToQColor(clOlive), QColor(128, 128, 0));
    // No colour becomes a fully transparent QColor rather than some visible shade.
    EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), RGB(1, 2, 3));
    const TColor face = ColorToRGB(clBtnFace);
    EXPECT_GE(face, 0) << "system colours resolve to plain ones";
    EXPECT_LE(face, 0xFFFFFF);

    struct Case {
        const char* text;
        TColor colour;
    };
    // Each pair is checked in both directions, so the texts must be in the exact form
    // ColorToString writes, including the eight hex digits.
    for (const Case& c : {Case{"clRed", clRed}, Case{"clBtnFace", clBtnFace}, Case{"clNone", clNone},
                          Case{"$00804020", 0x804020}}) {
        TColor got = 0;
        EXPECT_TRUE(IdentToColor(c.text, got)) << c.text;
        EXPECT_EQ(got, c.colour) << c.text;
        EXPECT_EQ(ColorToString(c.colour), c.text);
    }
    TColor untouched = 7;
    EXPECT_FALSE(IdentToColor("clNoSuchColour", untouched));
    EXPECT_FALSE(IdentToColor("$12G", untouched));
    // A failed lookup must leave the caller's variable alone; 7 is just a value that would show a
    // change.
    EXPECT_EQ(untouched, 7);
}

TEST(BmpImages, EveryDepthRoundTrips)
{
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(format));
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        // At 24 bits a row is 39 bytes padded to 40, and at 1 bit it is 2 bytes padded to 4.
        bitmap.SetSize(13, 5);  // odd width: padded rows
        bitmap.Canvas()->Brush.Color = clBlack;
        bitmap.Canvas()->FillRect(Rect(2, 1, 9, 4));
        const QImage before = bitmap.Image();
        const auto bytes = bitmap.SaveToBytes();
        TBitmap back;
        back.LoadFromBytes(bytes);
        EXPECT_EQ(back.PixelFormat(), format);
        ASSERT_EQ(back.Width(), 13);
        // Alpha is forced to opaque on both sides, so that just the colours are compared.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(back.Image().pixel(x, y) | 0xFF000000u, before.pixel(x, y) | 0xFF000000u) << x << "," << y;
        // Fixed colours are checked too, since two equally wrong images would pass the loop: (3,2)
        // lies inside the black rectangle and (0,0) in the white area around it.
        EXPECT_EQ(back.Image().pixel(3, 2) | 0xFF000000u, 0xFF000000u);
        EXPECT_EQ(back.Image().pixel(0, 0) | 0xFF000000u, 0xFFFFFFFFu);
    }
}

TEST(BmpImages, DamagedImagesAreRefused)
{
    TBitmap source;
    source.SetPixelFormat(pf8bit);
    source.SetSize(4, 4);
    const auto good = source.SaveToBytes();
    // Returns a patched copy of the good file, leaving the original intact for the next case.
    auto with = [&](size_t at, std::initializer_list<std::uint8_t> bytes) {
        auto copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(at));
        return copy;
    };
    // The offsets follow the BMP layout, with little-endian values: 10 is the start of the pixels,
    // 14 the header size, 18 the width with the height after it, 28 the bits per pixel and 30 the
    // compression. Each case spoils one property, so a refusal points to one check.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"not BM", with(0, {'X', 'M'})},
        {"header past the end", with(14, {0xFF, 0xFF, 0, 0})},
        {"pixels past the end", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"width 0", with(18, {0, 0, 0, 0})},
        {"huge", with(18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0})},
        {"12 bits", with(28, {12, 0})},
        {"compressed", with(30, {1, 0, 0, 0})},
        {"pixels before the header's end", with(10, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& [name, bytes] : cases) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromBytes(bytes);
            // Reached when no exception came. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << name << " loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid") << name;
        }
    }
}

TEST(Canvases, DrawingOnAnIndexedBitmapKeepsItsPalette)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf8bit);
    // Pure red is left out of the palette on purpose, so drawing with clRed has to pick the entry
    // 250, 10, 10.
    bitmap.SetPalette({qRgb(0, 0, 0), qRgb(250, 10, 10), qRgb(255, 255, 255)});
    bitmap.SetSize(6, 3);
    bitmap.Canvas()->Brush.Color = clRed;
    bitmap.Canvas()->FillRect(Rect(0, 0, 3, 3));
    bitmap.Canvas()->SetPixel(5, 2, clBlack);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    const QImage& image = bitmap.Image();
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.pixelIndex(1, 1), 1) << "red maps to the nearest entry";
    EXPECT_EQ(image.pixelIndex(4, 1), 2) << "new area is white";
    EXPECT_EQ(image.pixelIndex(5, 2), 0);
    // Reading back gives the palette's colour, not the clRed that was asked for.
    EXPECT_EQ(bitmap.Canvas()->GetPixel(1, 1), RGB(250, 10, 10));
}

TEST(Pictures, FormatsByExtension)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(3, 2);
    // The upper-case extension checks that the format lookup ignores case.
    const std::string name = ScratchFile("picture_test.BMP");
    bitmap.SaveToFile(name);
    TPicture picture;
    picture.LoadFromFile(name);
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 3);
    try {
        // The test never writes this file, so the expected message also shows that the extension
        // is judged before the file is opened.
        picture.LoadFromFile(testing::TempDir() + "picture_test.xyz");
        ADD_FAILURE() << "unknown extension loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
    }
    EXPECT_THROW(TBitmap().LoadFromFile(testing::TempDir() + "no_such_file.bmp"), EFOpenError);
}

}  // namespace
