/*
 * Checks the helpers behind the edit controls with tables of inputs and exact results: parsing
 * integers and colour names, mapping colours, keeping a rectangle on the desktop, and applying
 * effects to small bitmaps. The colour maps are tested alone first and the shading rule then shows
 * up again in the pixels of a shaded bitmap, so a change to ShadeColor affects both tests.
 */
#include "controls/dc/dc_edit_tools.h"

#include <gtest/gtest.h>

namespace {

// One optional sign and then digits only, within the signed 32-bit range: 2147483647 passes and
// 2147483648 does not. Blanks are not trimmed.
TEST(DCEditTools, IsIntegerText)
{
    const std::pair<const char*, bool> rows[] = {
        {"12", true},  {"+12", true}, {"-0", true},  {"2147483647", true}, {"-2147483648", true},
        {"", false},   {"-", false},  {"1.5", false}, {"1e3", false},     {"12a", false},
        {" 12", false}, {"+-1", false}, {"2147483648", false}, {"99999999999999999999", false},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(IsIntegerText(text), expected) << '"' << text << '"';
}

TEST(DCEditTools, ReadColorText)
{
    // A TColor keeps red in its low byte, so 255 is red and $00FF0000 is blue. Names ignore case
    // but need their "cl" prefix.
    const std::tuple<const char*, bool, TColor> rows[] = {
        {"clRed", true, clRed}, {"clbtnshadow", true, clBtnShadow}, {"255", true, 255},
        {"$00FF0000", true, clBlue}, {"red", false, 0}, {"", false, 0}, {"$", false, 0},
    };
    for (const auto& [text, ok, colour] : rows) {
        TColor c = 0;
        EXPECT_EQ(ReadColorText(text, c), ok) << text;
        if (ok) {
            EXPECT_EQ(c, colour) << text;
        }
    }
}

TEST(DCEditTools, ColourMaps)
{
    // Red and green are halved, rounding down: 201 gives 100. Blue is not halved: 0 becomes 0x42,
    // 255 becomes 0xBD and 77 stays. This is no plain clamp, since the bitmap test below keeps a
    // blue of 200, which is above 0xBD.
    EXPECT_EQ(ShadeColor(RGB(201, 100, 0)), RGB(100, 50, 0x42));
    EXPECT_EQ(ShadeColor(RGB(1, 3, 255)), RGB(0, 1, 0xBD));
    EXPECT_EQ(ShadeColor(RGB(1, 3, 77)), RGB(0, 1, 77));
    // high nibble 0 -> 7, value 0 -> 11; 0x4F (79): 0 and 14; 255: 15 and 7; 0x95 (149): 12 and 13
    EXPECT_EQ(RecolorColor(RGB(0, 0x4F, 255)), RGB(16 * 7 + 11, 16 * 0 + 14, 16 * 15 + 7));
    EXPECT_EQ(RecolorColor(RGB(0x95, 0x14, 0xBE)), RGB(16 * 12 + 13, 16 * 8 + 4, 16 * 13 + 14));
}

TEST(DCEditTools, ClampToDesktop)
{
    // Result bit 1 means moved up from the bottom edge, bit 2 moved left from the right edge;
    // pulling a point back to the left or top edge sets neither. The shift is an extra gap counted
    // in the test: 780 + 50 + 30 passes 800, so Y becomes 720. The too wide row ends at -207, so X
    // can be negative.
    const TRect desk{0, 0, 1000, 800};
    struct Row {
        TPoint p;
        int w, h;
        TPoint shift;
        TPoint expected;
        int result;
    } rows[] = {
        {{10, 10}, 100, 50, {0, 0}, {10, 10}, 0},
        {{-5, -9}, 100, 50, {0, 0}, {0, 0}, 0},
        {{10, 780}, 100, 50, {0, 30}, {10, 800 - 50 - 30}, 1},
        {{950, 10}, 100, 50, {20, 0}, {1000 - 100 - 20, 10}, 2},
        {{950, 780}, 100, 50, {0, 0}, {900, 750}, 3},
        {{0, 0}, 1200, 50, {7, 0}, {1000 - 1200 - 7, 0}, 2},  // wider than the desktop: the right rule wins
    };
    for (const Row& r : rows) {
        TPoint p = r.p;
        EXPECT_EQ(ClampToDesktop(p, r.w, r.h, r.shift, desk), r.result) << r.p.X << "," << r.p.Y;
        EXPECT_EQ(p, r.expected) << r.p.X << "," << r.p.Y;
    }
}

TEST(DCEditTools, BitmapEffects)
{
    // A 2 x 2 source: key white at (0, 0), then dark red, light grey and blue.
    TBitmap src;
    src.SetPixelFormat(pf24bit);
    src.SetSize(2, 2);
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 255, 255));
    img.setPixel(1, 0, qRgb(100, 0, 0));
    img.setPixel(0, 1, qRgb(200, 200, 200));
    img.setPixel(1, 1, qRgb(0, 0, 255));
    src.SetImage(img, pf24bit);
    // QRgb and TColor order their channels differently, so pixels are rebuilt with RGB before
    // comparing.
    const auto px = [](TBitmap& b, int x, int y) {
        const QRgb p = b.Image().pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    };
    // clBtnShadow is a system colour index; it must be resolved before it can equal a pixel.
    const TColor shadow = ColorToRGB(clBtnShadow);
    struct Row {
        int effect;
        TColor p10, p01, p11;
    } rows[] = {
        {beCopy, RGB(100, 0, 0), RGB(200, 200, 200), RGB(0, 0, 255)},
        {beInverted, RGB(155, 255, 255), RGB(55, 55, 55), RGB(255, 255, 0)},
        {beDisabled, shadow, RGB(200, 200, 200), shadow},
        {beShaded, RGB(50, 0, 0x42), RGB(100, 100, 200), RGB(0, 0, 0xBD)},
        {beHighlighted, RGB(8, 36, 107), RGB(8, 36, 107), RGB(0, 0, 255)},  // odd x + y only
        {42, 0, 0, 0},  // no effect: the target is left alone
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.effect);
        TBitmap dst;
        ApplyBitmapEffect(&src, &dst, r.effect, 0xFFFF);
        // The target is still empty here, so there are no pixels to read.
        if (r.effect == 42) {
            EXPECT_TRUE(dst.Empty());
            continue;
        }
        ASSERT_EQ(dst.Width(), 2);
        EXPECT_EQ(px(dst, 1, 0), r.p10);
        EXPECT_EQ(px(dst, 0, 1), r.p01);
        EXPECT_EQ(px(dst, 1, 1), r.p11);
    }
    // In place, keyed on the top-left pixel: a highlight leaves pixels of the key colour alone.
    TBitmap same;
    QImage white(2, 2, QImage::Format_RGB32);
    white.fill(Qt::white);
    same.SetImage(white, pf24bit);
    // Pixel (1, 0) has an odd x + y and would be highlighted if it were not of the key colour.
    ApplyBitmapEffect(&same, &same, beHighlighted, 0xFFFF);
    EXPECT_EQ(px(same, 1, 0), clWhite);
}

}  // namespace
