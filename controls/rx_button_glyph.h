#pragma once
// TRxButtonGlyph: a glyph button's bitmap strip and its built image per paint state, kept in the shared
// same-size image lists until the bitmap, the number of sub-images or the system colours change.
#include "controls/rx_glyph_cache.h"
#include "controls/rx_glyph_layout.h"
#include "platform/ui/graphics.h"

#include <array>
#include <functional>
#include <string>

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
    std::function<void()> OnChange;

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
    void glyphChanged();
    QRgb grayOf(QRgb Pixel) const;
    TBitmap original_;
    TGlyphList* list_ = nullptr;
    std::array<int, 5> indexes_{-1, -1, -1, -1, -1};
    TColor transparentColor_ = clFuchsia;
    int numGlyphs_ = 1;
};
