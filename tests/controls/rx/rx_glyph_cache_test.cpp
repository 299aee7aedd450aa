/*
 * Checks the list that stores glyph images of one size in numbered slots, and the cache that hands
 * out one list per size. A freed slot is taken again before the list grows. A list goes once it
 * has no slot in use, and the cache once it has no list, so the order is slots, lists, cache.
 */
#include "controls/rx/rx_glyph_cache.h"

#include <gtest/gtest.h>

namespace {

// The black pixel at (3, 4) differs from the fill, so a test can see that it survives when the
// fill turns transparent.
QImage solid(QRgb Colour)
{
    QImage im(16, 16, QImage::Format_RGB32);
    im.fill(Colour);
    im.setPixel(3, 4, qRgb(0, 0, 0));
    return im;
}

TEST(GlyphList, SlotsAreReusedAndMaskColourTurnsTransparent)
{
    TGlyphList list(16, 16);
    const int a = list.AddWithMaskColor(solid(qRgb(255, 0, 255)), qRgb(255, 0, 255));
    const int b = list.AddWithMaskColor(solid(qRgb(10, 20, 30)), qRgb(255, 0, 255));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(qAlpha(list.Image(a).pixel(0, 0)), 0);
    EXPECT_EQ(list.Image(a).pixel(3, 4), qRgb(0, 0, 0));
    EXPECT_EQ(list.Image(b).pixel(0, 0), qRgb(10, 20, 30));
    list.ReleaseSlot(a);
    list.ReleaseSlot(a);  // a second release changes nothing
    EXPECT_EQ(list.Count(), 1);
    QImage mask(16, 16, QImage::Format_RGB32);
    mask.fill(qRgb(0, 0, 0));
    // White in the mask makes a pixel transparent, black keeps it.
    mask.setPixel(5, 5, qRgb(255, 255, 255));
    EXPECT_EQ(list.AddWithMask(solid(qRgb(1, 2, 3)), mask), a) << "the freed slot is taken first";
    EXPECT_EQ(qAlpha(list.Image(a).pixel(5, 5)), 0);
    EXPECT_EQ(list.Image(a).pixel(6, 5), qRgb(1, 2, 3));
    EXPECT_EQ(list.Capacity(), 2);
    EXPECT_EQ(list.Count(), 2);
}

TEST(GlyphCache, SameSizedGlyphsShareOneListThatGoesWithItsLastSlot)
{
    TGlyphCache& cache = AcquireGlyphCache();
    TGlyphList* l16 = cache.ListForSize(16, 16);
    EXPECT_EQ(cache.ListForSize(16, 16), l16);
    TGlyphList* l24 = cache.ListForSize(24, 16);
    EXPECT_NE(l24, l16);
    const int s1 = l16->AllocateSlot();
    l16->AllocateSlot();
    l16->ReleaseSlot(s1);
    cache.ReleaseList(l16);  // one slot still in use: the list stays
    EXPECT_EQ(cache.ListCount(), 2);
    l16->ReleaseSlot(1);
    cache.ReleaseList(l16);
    // No slot was taken from this list, so its first release removes it.
    cache.ReleaseList(l24);
    EXPECT_TRUE(cache.IsEmpty());
    ReleaseGlyphCacheIfEmpty();
    EXPECT_EQ(CurrentGlyphCache(), nullptr);
}

}  // namespace
