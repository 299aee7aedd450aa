/*
 * Cuts a strip of equally wide sub-images into one image per paint state and stores each in a list
 * obtained from the shared glyph cache. BuildGlyph does this when a state is first asked for and
 * remembers the slot, so later calls reuse it. SetGlyph and SetNumGlyphs call ReleaseImages before
 * they change anything, because the stored slots were cut by the old size and count. FitCaption
 * stands apart and only trims text.
 */
#include "controls/rx_button_glyph.h"

#include "controls/rx_drawing.h"

#include <memory>

namespace {
QRgb rgbOf(TColor Color) { return ColorToQColor(ColorToRGB(Color)).rgb() & 0xFFFFFFu; }
}  // namespace

TRxButtonGlyph::TRxButtonGlyph() { AcquireGlyphCache(); }

TRxButtonGlyph::~TRxButtonGlyph()
{
    ReleaseImages();
    ReleaseGlyphCacheIfEmpty();
}

void TRxButtonGlyph::SetGlyph(const TBitmap& Value)
{
    ReleaseImages();
    original_.Assign(&Value);
    glyphChanged();
}

void TRxButtonGlyph::SetNumGlyphs(int Value)
{
    if (Value <= 0 || Value == numGlyphs_) return;
    ReleaseImages();
    numGlyphs_ = std::min(Value, 5);
}

void TRxButtonGlyph::glyphChanged()
{
    ReleaseImages();
    // An empty bitmap keeps the former transparent colour and count, but OnChange still runs.
    if (original_.Height() > 0) {
        transparentColor_ = original_.TransparentColor() & ~0x02000000;
        numGlyphs_ = NumGlyphsForStrip(original_.Width(), original_.Height(), numGlyphs_);
    }
    if (OnChange) OnChange();
}

void TRxButtonGlyph::ReleaseImages()
{
    for (int& i : indexes_) {
        // Slots go back while list_ still points at the list that issued them; clearing list_
        // afterwards makes BuildGlyph pick a list for the new size.
        if (i != -1 && list_) list_->ReleaseSlot(i);
        i = -1;
    }
    if (list_) {
        if (TGlyphCache* cache = CurrentGlyphCache()) cache->ReleaseList(list_);
        list_ = nullptr;
    }
}

QRgb TRxButtonGlyph::grayOf(QRgb Pixel) const
{
    return GrayGlyphColor(Pixel & 0xFFFFFFu, rgbOf(transparentColor_), rgbOf(clBtnFace)) | 0xFF000000u;
}

int TRxButtonGlyph::BuildGlyph(TButtonPaintState State)
{
    // With fewer than three sub-images the down state shares the up state's slot.
    if (State == psDown && numGlyphs_ < 3) State = psUp;
    int& slot = indexes_[size_t(State)];
    if (slot != -1) return slot;
    if (original_.Empty() || original_.Width() == 0 || original_.Height() == 0) return -1;
    const int w = original_.Width() / numGlyphs_, h = original_.Height();
    if (!list_) list_ = AcquireGlyphCache().ListForSize(w, h);
    const QImage& strip = original_.Image();
    // A 64x16 strip of four gives w = 16, so sub 2 is copied from x = 32; a state beyond the count
    // uses sub-image 0.
    const int sub = int(State) < numGlyphs_ ? int(State) : 0;
    if (State == psDisabled && numGlyphs_ < 2) {
        std::unique_ptr<TBitmap> disabled(BuildDisabledBitmap(&original_, clBlack));
        slot = list_->AddWithMaskColor(disabled->Image().copy(0, 0, w, h), rgbOf(clBtnFace));
    } else if (State == psInactive && numGlyphs_ < 5) {
        // In RGB32 setPixel takes a colour; in a palette image it would take a palette index.
        QImage work = strip.copy(0, 0, w, h).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) work.setPixel(x, y, grayOf(work.pixel(x, y)));
        slot = list_->AddWithMaskColor(work, rgbOf(transparentColor_));
    } else {
        slot = list_->AddWithMaskColor(strip.copy(sub * w, 0, w, h), rgbOf(transparentColor_));
    }
    original_.Dormant();
    return slot;
}

std::string TRxButtonGlyph::FitCaption(TCanvas& Canvas, const std::string& Caption, int MaxWidth) const
{
    std::string text = Caption.substr(0, 255);
    if (WordWrap) return text;
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Testing start too keeps the break of a caption that begins with an empty line.
        if (!out.empty() || start > 0) out += '\n';
        out += ShortenTextToWidth(line, Canvas, MaxWidth);
        start = end + 1;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r' || out.back() == '\t'))
        out.pop_back();
    return out.substr(0, 255);
}
