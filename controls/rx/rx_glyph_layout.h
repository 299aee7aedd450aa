#pragma once
// Layout arithmetic of a glyph button face: where glyph, caption and drop-down mark go inside the button,
// how many sub-images a glyph strip holds, and the gray of an inactive (flat, mouse elsewhere) glyph.
// Plain integers only, so the rules are testable without painting.
#include <cstdint>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonPaintState { psUp, psDisabled, psDown, psExclusive, psInactive };

struct TGlyphPoint {
    int X = 0, Y = 0;
};
struct TGlyphRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Width of the drop-down mark with its gap, taken from the caption's room or added beside the glyph.
constexpr int DropMarkRoom = 9;

// The room a caption may take: Client less glyph, and less Margin/Spacing where they are given (not -1).
TGlyphPoint CaptionRoom(TGlyphPoint ClientSize, TGlyphPoint GlyphSize, TButtonLayout Layout, int Margin, int Spacing,
                        bool DropMark);

struct TGlyphPlacement {
    TGlyphPoint GlyphPos;   // top-left of the glyph, in the button's coordinates
    TGlyphRect TextBounds;  // the caption's rectangle, in the button's coordinates
};

// Places glyph and caption (TextSize already measured and limited to CaptionRoom) inside Client.
// Margin and Spacing of -1 are automatic.
TGlyphPlacement PlaceGlyphAndCaption(const TGlyphRect& Client, TGlyphPoint GlyphSize, TGlyphPoint TextSize,
                                     TButtonLayout Layout, int Margin, int Spacing, bool DropMark);

// Where the drop-down mark goes: right of the glyph (not for a left layout, and only with a glyph), else
// after the caption, else centred in Client.
TGlyphPoint DropMarkOrigin(const TGlyphRect& Client, const TGlyphPlacement& Placed, TGlyphPoint DrawnGlyphSize,
                           bool HasGlyph, bool CaptionEmpty, TButtonLayout Layout);

// Sub-images in a strip Width x Height: Width / Height when a whole multiple (1 when above 5), else Current.
int NumGlyphsForStrip(int Width, int Height, int Current);

// Gray of an inactive glyph pixel (0xRRGGBB); the transparent colour and the button face stay as they are.
std::uint32_t GrayGlyphColor(std::uint32_t Rgb, std::uint32_t TransparentRgb, std::uint32_t ButtonFaceRgb);
