#pragma once
// TRxButtonGlyph: a glyph button's bitmap strip and its built image per paint state, kept in the shared
// same-size image lists until the bitmap, the number of sub-images or the system colours change.
#include "controls/rx/rx_glyph_cache.h"
#include "controls/rx/rx_glyph_layout.h"
#include "platform/db/db_types.h"
#include "platform/ui/graphics/graphics.h"

#include <array>
#include <functional>
#include <string>

class TCustomImageList;

// Where a face's parts went: the glyph's top-left corner, the caption's rectangle and the fitted caption.
struct TRxGlyphLayout {
    TPoint GlyphPos;
    TRect TextBounds;
    std::string Caption;
};

class TRxButtonGlyph {
public:
    TRxButtonGlyph();
    ~TRxButtonGlyph();
    TRxButtonGlyph(const TRxButtonGlyph&) = delete;
    TRxButtonGlyph& operator=(const TRxButtonGlyph&) = delete;

    TBitmap& Glyph() { return original_; }
    void SetGlyph(const TBitmap& Value);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int Value);
    TColor TransparentColor() const { return transparentColor_; }
    bool WordWrap = false;
    // Kept for the owner; the glyph itself does not use it.
    TAlignment Alignment = taCenter;
    std::function<void()> OnChange;

    // Places glyph, caption and drop-down mark in Client (Margin and Spacing -1: automatic). The glyph
    // comes from Images[ImageIndex] when that image exists, else from the bitmap strip.
    TRxGlyphLayout CalcLayout(TCanvas& Canvas, const TRect& Client, const std::string& Caption,
                              TButtonLayout Layout, int Margin, int Spacing, bool DropMark, unsigned BiDiFlags,
                              TCustomImageList* Images = nullptr, int ImageIndex = -1);
    // Lays out and draws the face's glyph, caption and mark for State; returns the caption rectangle.
    TRect Draw(TCanvas& Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout, int Margin,
               int Spacing, bool DropMark, TButtonPaintState State, unsigned BiDiFlags);
    TRect DrawWithImages(TCanvas& Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
                         int Margin, int Spacing, bool DropMark, TCustomImageList* Images, int ImageIndex,
                         TButtonPaintState State, unsigned BiDiFlags);
    // The downward triangle of the drop-down mark: rows of 7, 5, 3 and 1 pixels from (X, Y - 1); embossed
    // (highlight one pixel right and down, shadow in place) when disabled.
    static void DrawDropMark(TCanvas& Canvas, int X, int Y, TButtonPaintState State);

    // The caption as it fits MaxWidth: at most 255 characters; without WordWrap every line is shortened
    // with "..." and trailing blanks and line breaks go.
    std::string FitCaption(TCanvas& Canvas, const std::string& Caption, int MaxWidth) const;
    // Gives back every built image (also when system colours change).
    void ReleaseImages();
    // The slot of State's image in GlyphList(), built on first use; -1 for an empty glyph.
    int BuildGlyph(TButtonPaintState State);
    TGlyphList* GlyphList() const { return list_; }
    int ImageIndex(TButtonPaintState State) const { return indexes_[size_t(State)]; }

private:
    // Draw the glyph at (X, Y) and return the drawn size ((0, 0) when nothing was drawn).
    TPoint drawBitmapGlyph(TCanvas& Canvas, int X, int Y, TButtonPaintState State);
    TPoint drawImageListGlyph(TCanvas& Canvas, int X, int Y, TButtonPaintState State, TCustomImageList& Images,
                              int ImageIndex);
    void drawCaption(TCanvas& Canvas, const std::string& Caption, const TRect& TextBounds, TButtonPaintState State,
                     unsigned BiDiFlags);
    void glyphChanged();
    QRgb grayOf(QRgb Pixel) const;
    TBitmap original_;
    TGlyphList* list_ = nullptr;
    std::array<int, 5> indexes_{-1, -1, -1, -1, -1};
    TColor transparentColor_ = clFuchsia;
    int numGlyphs_ = 1;
};
