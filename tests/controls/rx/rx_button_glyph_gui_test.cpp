/*
 * Exercises a button glyph that splits a strip bitmap into sub-images, builds an image for a
 * button state on demand and keeps it in an image list shared by glyphs of the same size. The
 * tests paint small strips in memory, pass them to SetGlyph, ask BuildGlyph for a slot and read
 * the pixels at that slot in GlyphList. List and cache last as long as glyphs use them, so the
 * inner blocks decide when they are freed. One case apart from these shortens captions to a
 * measured width.
 */
#include "controls/rx/rx_button_glyph.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A strip of N 16x16 sub-images, sub-image i filled with colour i on a fuchsia border.
std::unique_ptr<TBitmap> strip(int Width, int Height, std::vector<QRgb> Fills)
{
    QImage im(Width, Height, QImage::Format_RGB32);
    im.fill(qRgb(255, 0, 255));
    // Sub-images are square, so Height is also their width. At height 16, fill 1 covers x 20 to 27
    // and y 4 to 11, leaving a border of 4 pixels. With no fills the strip stays plain fuchsia.
    for (size_t i = 0; i < Fills.size(); ++i)
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) im.setPixel(int(i) * Height + x, y, Fills[i]);
    auto b = std::make_unique<TBitmap>();
    b->SetImage(im, pf24bit);
    return b;
}

TEST(RxButtonGlyph, StripSizeSetsTheNumberOfSubImages)
{
    TRxButtonGlyph g;
    int changes = 0;
    g.OnChange = [&] { ++changes; };
    // The count is width divided by height: 64 / 16 gives 4 and 48 / 16 gives 3, while 96 / 16
    // would be 6 and falls back to 1. 40 is no multiple of 16, and the count stays at the 3 of the
    // row before, so the order of the rows matters.
    struct Row {
        int w, h, expected;
    } rows[] = {{64, 16, 4}, {96, 16, 1}, {48, 16, 3}, {40, 16, 3}};
    for (const Row& r : rows) {
        g.SetGlyph(*strip(r.w, r.h, {}));
        EXPECT_EQ(g.NumGlyphs(), r.expected) << r.w << "x" << r.h;
    }
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(g.TransparentColor(), clFuchsia);
}

TEST(RxButtonGlyph, StatesUseTheirSubImageOrAGeneratedOne)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    TRxButtonGlyph two;
    // The strip is a temporary, freed at the end of this statement, so the images built below
    // cannot depend on the caller's bitmap.
    two.SetGlyph(*strip(32, 16, {red, blue}));
    const int up = two.BuildGlyph(psUp);
    EXPECT_EQ(two.BuildGlyph(psDown), up) << "down without its own image draws the up image";
    EXPECT_EQ(two.GlyphList()->Image(two.BuildGlyph(psDisabled)).pixel(8, 8), blue);
    EXPECT_EQ(qAlpha(two.GlyphList()->Image(up).pixel(0, 0)), 0) << "the border is transparent";
    const QImage inactive = two.GlyphList()->Image(two.BuildGlyph(psInactive));
    // 0x4C is 76, the usual luma of pure red: 0.299 * 255.
    EXPECT_EQ(inactive.pixel(8, 8), qRgb(0x4C, 0x4C, 0x4C)) << "inactive is the up image in gray";
    EXPECT_EQ(qAlpha(inactive.pixel(0, 0)), 0);
    EXPECT_EQ(two.BuildGlyph(psInactive), two.BuildGlyph(psInactive)) << "built once";

    // A second glyph of the same size shares the list; freeing both frees list and cache.
    {
        TRxButtonGlyph other;
        other.SetGlyph(*strip(16, 16, {red}));
        other.BuildGlyph(psUp);
        EXPECT_EQ(other.GlyphList(), two.GlyphList());
        // The strips are 32x16 and 16x16, but both hold 16x16 sub-images, and that size decides
        // which list is used.
        EXPECT_EQ(CurrentGlyphCache()->ListCount(), 1);
    }
    // A count of 0 is ignored and the 2 stays.
    two.SetNumGlyphs(0);
    EXPECT_EQ(two.NumGlyphs(), 2);
    two.SetNumGlyphs(1);
    EXPECT_EQ(two.GlyphList(), nullptr) << "a new count releases the built images";
    EXPECT_EQ(two.ImageIndex(psUp), -1);
    TRxButtonGlyph empty;
    EXPECT_EQ(empty.BuildGlyph(psUp), -1);
}

TEST(RxButtonGlyph, FitCaptionShortensEachLineUnlessWrapping)
{
    TBitmap surface;
    surface.SetSize(10, 10);
    TCanvas& canvas = *surface.Canvas();
    TRxButtonGlyph g;
    // Measured at run time, so the expected results do not depend on the font installed.
    const int wide = canvas.TextWidth("Refresh all");
    struct Row {
        std::string caption;
        int width;
        std::string expected;
    } rows[] = {{"Refresh all", wide, "Refresh all"},
                {"Refresh all\n\n", wide, "Refresh all"},
                {"Refresh all  \n ", 1000, "Refresh all"},
                {"Refresh\nall", wide, "Refresh\nall"}};
    for (const Row& r : rows) EXPECT_EQ(g.FitCaption(canvas, r.caption, r.width), r.expected) << r.caption;
    const std::string two = g.FitCaption(canvas, "Refresh all\r\nRefresh all tables now", wide);
    const size_t nl = two.find('\n');
    ASSERT_NE(nl, std::string::npos);
    // The CR of the line break is gone too, and the first line is left whole because each line is
    // fitted on its own.
    EXPECT_EQ(two.substr(0, nl), "Refresh all");
    EXPECT_EQ(two.substr(two.size() - 3), "...");
    EXPECT_LE(canvas.TextWidth(two.substr(nl + 1)), wide);
    // Length is limited apart from width: 300 characters come back as 255 although there is ample
    // room.
    EXPECT_EQ(g.FitCaption(canvas, std::string(300, 'x'), 100000).size(), 255u);
    g.WordWrap = true;
    EXPECT_EQ(g.FitCaption(canvas, "Refresh all tables now  ", 5), "Refresh all tables now  ");
}

TEST(RxButtonGlyph, LastGlyphFreesTheCache)
{
    {
        TRxButtonGlyph g;
        g.SetGlyph(*strip(16, 16, {qRgb(1, 2, 3)}));
        g.BuildGlyph(psUp);
        // One sub-image: the disabled image keeps only the black pixels, embossed, on a clear background.
        QImage im(16, 16, QImage::Format_RGB32);
        im.fill(qRgb(255, 0, 255));
        im.setPixel(6, 6, qRgb(0, 0, 0));
        im.setPixel(9, 9, qRgb(0, 200, 0));
        TBitmap b;
        b.SetImage(im, pf24bit);
        g.SetGlyph(b);
        const int slot = g.BuildGlyph(psDisabled);
        ASSERT_NE(g.GlyphList(), nullptr);
        const QImage disabled = g.GlyphList()->Image(slot);
        EXPECT_NE(qAlpha(disabled.pixel(6, 6)), 0);
        // The mask removes the alpha byte; an opaque black pixel would otherwise look different
        // from 0.
        EXPECT_NE(disabled.pixel(6, 6) & 0xFFFFFFu, 0u) << "drawn in the shadow colour, not black";
        EXPECT_NE(qAlpha(disabled.pixel(7, 7)), 0) << "the highlight one pixel right and down";
        EXPECT_EQ(qAlpha(disabled.pixel(9, 9)), 0);
        EXPECT_EQ(qAlpha(disabled.pixel(0, 0)), 0);
        ASSERT_NE(CurrentGlyphCache(), nullptr);
    }
    // Checked outside the block because g has to be destroyed before the cache can go.
    EXPECT_EQ(CurrentGlyphCache(), nullptr);
}

}  // namespace
