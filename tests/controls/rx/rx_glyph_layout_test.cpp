/*
 * Checks the arithmetic that places a button's glyph, caption and drop mark, plus two glyph
 * helpers. It works on plain numbers, without a widget or font, so the expected values are exact.
 * The placement is computed first; the drop mark's origin is then derived from that result, so
 * both calls must get the same client, glyph size and layout.
 */
#include "controls/rx/rx_glyph_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(RxGlyphLayout, PlacesGlyphAndCaptionForEveryLayout)
{
    // A margin or spacing of -1 is worked out from the free room. With margin 4 on the right the
    // glyph starts at 76 - 4 - 16 = 56, and the caption is centred in what remains: (56 - 30) / 2
    // = 13. With spacing 4 the block is 50 wide, so it starts at (76 - 50) / 2 = 13.
    struct Row {
        const char* name;
        TGlyphRect client;
        TGlyphPoint glyph, text;
        TButtonLayout layout;
        int margin, spacing;
        bool dropMark;
        TGlyphPoint glyphPos;
        TGlyphRect textBounds;
    } rows[] = {
        // Automatic margin and spacing: (76 - 46) / 3 = 10 each.
        {"left auto", {0, 0, 76, 22}, {16, 16}, {30, 13}, blGlyphLeft, -1, -1, false, {10, 3}, {36, 5, 66, 18}},
        {"right margin 4", {0, 0, 76, 22}, {16, 16}, {30, 13}, blGlyphRight, 4, -1, false, {56, 3}, {13, 5, 43, 18}},
        {"top auto", {0, 0, 60, 50}, {16, 16}, {30, 13}, blGlyphTop, -1, -1, false, {22, 7}, {15, 30, 45, 43}},
        {"bottom given", {0, 0, 60, 50}, {16, 16}, {30, 13}, blGlyphBottom, 2, 3, false, {22, 32}, {15, 16, 45, 29}},
        {"spacing given", {0, 0, 76, 22}, {16, 16}, {30, 13}, blGlyphLeft, -1, 4, false, {13, 3}, {33, 5, 63, 18}},
        // Without a caption there is no spacing: the glyph is centred.
        {"no caption", {0, 0, 76, 22}, {16, 16}, {0, 0}, blGlyphLeft, -1, -1, false, {30, 3}, {46, 11, 46, 11}},
        // The client's corner moves everything.
        {"offset client", {2, 3, 78, 25}, {16, 16}, {30, 13}, blGlyphLeft, -1, -1, false, {12, 6}, {38, 8, 68, 21}},
        // A drop mark takes room after the caption on a left layout (outside its rectangle) and beside the
        // glyph on the others.
        {"left mark", {0, 0, 76, 22}, {16, 16}, {30, 13}, blGlyphLeft, -1, -1, true, {7, 3}, {30, 5, 60, 18}},
        {"top mark", {0, 0, 60, 50}, {16, 16}, {0, 0}, blGlyphTop, -1, -1, true, {19, 17}, {30, 33, 30, 33}},
    };
    for (const Row& r : rows) {
        const TGlyphPlacement p = PlaceGlyphAndCaption(r.client, r.glyph, r.text, r.layout, r.margin, r.spacing,
                                                       r.dropMark);
        EXPECT_EQ(p.GlyphPos.X, r.glyphPos.X) << r.name;
        EXPECT_EQ(p.GlyphPos.Y, r.glyphPos.Y) << r.name;
        EXPECT_EQ(p.TextBounds.Left, r.textBounds.Left) << r.name;
        EXPECT_EQ(p.TextBounds.Top, r.textBounds.Top) << r.name;
        EXPECT_EQ(p.TextBounds.Right, r.textBounds.Right) << r.name;
        EXPECT_EQ(p.TextBounds.Bottom, r.textBounds.Bottom) << r.name;
    }
}

TEST(RxGlyphLayout, CaptionRoomAndDropMarkPlace)
{
    // The glyph, a given margin and spacing, and on a left layout the mark's 9 pixels come off the
    // client: 76 - 16 - 4 - 2 - 9 = 45. The bottom row would be 22 - 16 - 5 - 3 = -2 and is held
    // at 0.
    struct Row {
        TButtonLayout layout;
        int margin, spacing;
        bool dropMark;
        int x, y;
    } rows[] = {{blGlyphLeft, -1, -1, false, 60, 22}, {blGlyphLeft, 4, 2, true, 45, 22},
                {blGlyphRight, 4, -1, false, 56, 22}, {blGlyphTop, -1, -1, true, 76, 6},
                {blGlyphBottom, 5, 3, false, 76, 0}};
    for (const Row& r : rows) {
        const TGlyphPoint room = CaptionRoom({76, 22}, {16, 16}, r.layout, r.margin, r.spacing, r.dropMark);
        EXPECT_EQ(room.X, r.x) << r.layout << "/" << r.margin;
        EXPECT_EQ(room.Y, r.y) << r.layout << "/" << r.margin;
    }
    // Empty caption on a top layout: the mark sits right of the glyph, centred on it.
    const TGlyphRect client{0, 0, 60, 50};
    const TGlyphPlacement top = PlaceGlyphAndCaption(client, {16, 16}, {0, 0}, blGlyphTop, -1, -1, true);
    const TGlyphPoint m = DropMarkOrigin(client, top, {16, 16}, true, true, blGlyphTop);
    EXPECT_EQ(m.X, 19 + 16 + 1);
    EXPECT_EQ(m.Y, 17 + 8);
    // Left layout: after the caption, or centred without one.
    const TGlyphPlacement left = PlaceGlyphAndCaption(client, {16, 16}, {30, 13}, blGlyphLeft, -1, -1, true);
    EXPECT_EQ(left.TextBounds.Width(), 30) << "the mark's room is not part of the caption";
    EXPECT_EQ(DropMarkOrigin(client, left, {16, 16}, true, false, blGlyphLeft).X, left.TextBounds.Right + 3);
    // Centring uses the mark's width of 7 and whole numbers, so x is 26.
    EXPECT_EQ(DropMarkOrigin(client, left, {16, 16}, true, true, blGlyphLeft).X, (0 + 60 - 7) / 2);
}

TEST(RxGlyphLayout, StripCountAndInactiveGray)
{
    // A strip holds width / height glyphs if that divides evenly: 64 / 16 = 4. A width of 40 or a
    // height of 0 gives no such count and keeps the current one. Five is still accepted, but 96 /
    // 16 = 6 falls back to 1.
    struct Strip {
        int w, h, current, expected;
    } strips[] = {{64, 16, 1, 4}, {96, 16, 2, 1}, {40, 16, 3, 3}, {16, 16, 4, 1}, {80, 16, 1, 5}, {10, 0, 2, 2}};
    for (const Strip& s : strips) EXPECT_EQ(NumGlyphsForStrip(s.w, s.h, s.current), s.expected) << s.w << "x" << s.h;

    const std::uint32_t fuchsia = 0xFF00FF, face = 0xF0F0F0;
    // The mask colour and the face colour pass unchanged; other colours become three equal
    // channels. Red, green and blue give 76, 149 and 28, which add up to 253, yet white stays 255,
    // so rounding down happens on the weighted sum and not per channel.
    struct Gray {
        std::uint32_t in, out;
    } grays[] = {{fuchsia, fuchsia}, {face, face}, {0xFF0000, 0x4C4C4C}, {0x00FF00, 0x959595},
                 {0x0000FF, 0x1C1C1C}, {0xFFFFFF, 0xFFFFFF}, {0x000000, 0x000000}};
    for (const Gray& g : grays) EXPECT_EQ(GrayGlyphColor(g.in, fuchsia, face), g.out) << std::hex << g.in;
}

}  // namespace
