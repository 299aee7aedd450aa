/*
 * Works out where the glyph, the caption and the drop-down mark of a button go, in plain integers
 * with no state kept between calls. CaptionRoom bounds the caption before it is measured;
 * PlaceGlyphAndCaption turns the measured size into positions in the button's coordinates, and
 * DropMarkOrigin reads that placement to put the mark beside the glyph or caption. The strip count
 * and the gray conversion stand apart from this path.
 */
#include "controls/rx/rx_glyph_layout.h"

#include <algorithm>

namespace {
bool vertical(TButtonLayout L) { return L == blGlyphTop || L == blGlyphBottom; }
}  // namespace

TGlyphPoint CaptionRoom(TGlyphPoint ClientSize, TGlyphPoint GlyphSize, TButtonLayout Layout, int Margin, int Spacing,
                        bool DropMark)
{
    TGlyphPoint room = ClientSize;
    if (vertical(Layout)) {
        room.Y = ClientSize.Y - GlyphSize.Y;
        if (Margin != -1) room.Y -= Margin;
        if (Spacing != -1) room.Y -= Spacing;
    } else {
        room.X = ClientSize.X - GlyphSize.X;
        if (Margin != -1) room.X -= Margin;
        if (Spacing != -1) room.X -= Spacing;
        // A client 100 wide with glyph 16, Margin 4, Spacing 4 and a mark leaves 100 - 16 - 4 - 4
        // - 9 = 67.
        if (DropMark) room.X -= DropMarkRoom;
    }
    // A glyph larger than the client would otherwise give a negative room.
    room.X = std::max(room.X, 0);
    room.Y = std::max(room.Y, 0);
    return room;
}

TGlyphPlacement PlaceGlyphAndCaption(const TGlyphRect& Client, TGlyphPoint GlyphSize, TGlyphPoint TextSize,
                                     TButtonLayout Layout, int Margin, int Spacing, bool DropMark)
{
    const TGlyphPoint client{Client.Width(), Client.Height()};
    // The mark's room moves the caption but is not part of its rectangle: the mark goes after it.
    const TGlyphPoint measured = TextSize;
    if (DropMark) {
        // With a 16 wide glyph on top in a client 60 wide, the width becomes 22 and the glyph
        // starts at 30 - 11 = 19, so glyph and mark are centred as one block.
        if (GlyphSize.X == 0 || GlyphSize.Y == 0 || Layout == blGlyphLeft)
            TextSize.X += DropMarkRoom;
        else if (GlyphSize.X > 0)
            GlyphSize.X += 6;  // room for the mark beside the glyph; the glyph keeps its drawn size
    }
    TGlyphPoint glyphPos, textPos;
    const bool vert = vertical(Layout);
    if (vert) {
        glyphPos.X = client.X / 2 - GlyphSize.X / 2;
        textPos.X = client.X / 2 - TextSize.X / 2;
    } else {
        glyphPos.Y = client.Y / 2 - GlyphSize.Y / 2;
        textPos.Y = client.Y / 2 - TextSize.Y / 2;
    }
    // A lone part needs no gap. This also replaces an automatic Spacing, so the part is centred
    // below: client 100 and text 40 give a Margin of 50 - 20 = 30.
    if (TextSize.X == 0 || GlyphSize.X == 0) Spacing = 0;
    const int clientAlong = vert ? client.Y : client.X;
    const int glyphAlong = vert ? GlyphSize.Y : GlyphSize.X;
    const int textAlong = vert ? TextSize.Y : TextSize.X;
    if (Margin == -1) {
        if (Spacing == -1) {
            // Three equal gaps: client 100, glyph 16 and text 40 give (100 - 56) / 3 = 14 before,
            // between and, with the remainder, after.
            Margin = (clientAlong - (glyphAlong + textAlong)) / 3;
            Spacing = Margin;
        } else {
            Margin = clientAlong / 2 - (glyphAlong + Spacing + textAlong) / 2;
        }
    } else if (Spacing == -1) {
        // Centres the caption in what the glyph leaves: client 100, Margin 4, glyph 16 and text 40
        // give 40 - 20 = 20, so the text runs from 40 to 80.
        Spacing = (clientAlong - (Margin + glyphAlong)) / 2 - textAlong / 2;
    }
    switch (Layout) {
    case blGlyphLeft:
        glyphPos.X = Margin;
        textPos.X = Margin + GlyphSize.X + Spacing;
        break;
    case blGlyphRight:
        glyphPos.X = client.X - Margin - GlyphSize.X;
        textPos.X = glyphPos.X - Spacing - TextSize.X;
        break;
    case blGlyphTop:
        glyphPos.Y = Margin;
        textPos.Y = Margin + GlyphSize.Y + Spacing;
        break;
    case blGlyphBottom:
        glyphPos.Y = client.Y - Margin - GlyphSize.Y;
        textPos.Y = glyphPos.Y - Spacing - TextSize.Y;
        break;
    }
    TGlyphPlacement out;
    out.GlyphPos = {glyphPos.X + Client.Left, glyphPos.Y + Client.Top};
    const int left = Client.Left + textPos.X, top = Client.Top + textPos.Y;
    out.TextBounds = {left, top, left + measured.X, top + measured.Y};
    return out;
}

TGlyphPoint DropMarkOrigin(const TGlyphRect& Client, const TGlyphPlacement& Placed, TGlyphPoint DrawnGlyphSize,
                           bool HasGlyph, bool CaptionEmpty, TButtonLayout Layout)
{
    if (Layout != blGlyphLeft && HasGlyph)
        return {Placed.GlyphPos.X + DrawnGlyphSize.X + 1, Placed.GlyphPos.Y + DrawnGlyphSize.Y / 2};
    const TGlyphRect& t = Placed.TextBounds;
    const int x = CaptionEmpty ? (Client.Left + Client.Right - 7) / 2 : t.Right + 3;
    return {x, t.Top + t.Height() / 2};
}

int NumGlyphsForStrip(int Width, int Height, int Current)
{
    // The height test comes first because the remainder would divide by zero. 64 x 16 gives 4, 96
    // x 16 gives 6 and so 1, and 40 x 16 keeps Current.
    if (Height <= 0 || Width % Height != 0) return Current;
    const int n = Width / Height;
    return n > 5 || n < 1 ? 1 : n;
}

std::uint32_t GrayGlyphColor(std::uint32_t Rgb, std::uint32_t TransparentRgb, std::uint32_t ButtonFaceRgb)
{
    Rgb &= 0xFFFFFFu;
    if (Rgb == (TransparentRgb & 0xFFFFFFu) || Rgb == (ButtonFaceRgb & 0xFFFFFFu)) return Rgb;
    const std::uint32_t r = (Rgb >> 16) & 0xFF, g = (Rgb >> 8) & 0xFF, b = Rgb & 0xFF;
    // The weights add up to 256, so white stays 255 and no channel can overflow; pure red gives 77
    // * 255 >> 8 = 76.
    const std::uint32_t v = (77 * r + 150 * g + 29 * b) >> 8;
    return (v << 16) | (v << 8) | v;
}
