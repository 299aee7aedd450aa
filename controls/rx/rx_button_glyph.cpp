/*
 * Lays out and paints a button face: glyph, caption and drop-down mark. DrawWithImages drives the
 * work: CalcLayout fits the caption and places the parts, then glyph, caption and mark are drawn
 * in that order, because the mark's position needs the size of the glyph just drawn. The glyph
 * comes from an image list when the given index is valid there, otherwise from the bitmap strip,
 * whose pictures BuildGlyph makes on demand and keeps in one slot per paint state. Those slots
 * depend on the strip and its number of sub-images, so SetGlyph and SetNumGlyphs call
 * ReleaseImages before changing either.
 */
#include "controls/rx/rx_button_glyph.h"

#include "controls/rx/rx_drawing.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/graphics/image_list.h"

#include <QPainter>

#include <algorithm>
#include <memory>

namespace {
// Resolves system colours first and drops the alpha byte, so results compare directly with pixels
// masked by 0xFFFFFF.
QRgb rgbOf(TColor Color) { return ColorToQColor(ColorToRGB(Color)).rgb() & 0xFFFFFFu; }

bool validImage(TCustomImageList* Images, int ImageIndex)
{
    return Images && Images->Count() > 0 && Images->Width() > 0 && ImageIndex >= 0 && ImageIndex < Images->Count();
}

// Pixels of Image that differ from Key, as a one-colour shape in Color (the rest transparent).
QImage shapeOf(const QImage& Image, QRgb Key, TColor Color)
{
    // Needs an alpha format: pixels that match Key, or are fully transparent already, must let the
    // canvas show through.
    QImage out(Image.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QRgb c = ColorToQColor(Color).rgb();
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            if (qAlpha(p) != 0 && (p & 0xFFFFFFu) != Key) out.setPixel(x, y, c);
        }
    return out;
}
}  // namespace

TRxButtonGlyph::TRxButtonGlyph() { AcquireGlyphCache(); }

TRxButtonGlyph::~TRxButtonGlyph()
{
    // The slots and the list go back first; otherwise this glyph's own list could still be in the
    // cache when it is tested for being empty.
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
    // Zero and negative counts are ignored, which keeps numGlyphs_ at 1 or more, as the divisions
    // by it in BuildGlyph and CalcLayout need.
    if (Value <= 0 || Value == numGlyphs_) return;
    ReleaseImages();
    // At most 5 sub-images, matching the five entries of indexes_; a request for 8 stores 5.
    numGlyphs_ = std::min(Value, 5);
}

void TRxButtonGlyph::glyphChanged()
{
    ReleaseImages();
    if (original_.Height() > 0) {
        // Bit 0x02000000 is cleared before the colour is kept. The new strip may also change the
        // number of sub-images, with the current count passed in as a starting value.
        transparentColor_ = original_.TransparentColor() & ~0x02000000;
        numGlyphs_ = NumGlyphsForStrip(original_.Width(), original_.Height(), numGlyphs_);
    }
    if (OnChange) OnChange();
}

void TRxButtonGlyph::ReleaseImages()
{
    // Slots are returned while list_ is still valid, and the list itself follows. Resetting both
    // to -1 and null makes a second call harmless and lets BuildGlyph choose a list for the new
    // size.
    for (int& i : indexes_) {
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
    // With fewer than three sub-images there is no separate down picture, so psDown shares the
    // slot of psUp and its own entry stays -1.
    if (State == psDown && numGlyphs_ < 3) State = psUp;
    // A reference into indexes_, so the assignments below also record the slot for the next call.
    int& slot = indexes_[size_t(State)];
    if (slot != -1) return slot;
    if (original_.Empty() || original_.Width() == 0 || original_.Height() == 0) return -1;
    // Sub-images lie side by side: a 64x16 strip with 4 of them gives w = 16 and h = 16.
    const int w = original_.Width() / numGlyphs_, h = original_.Height();
    if (!list_) list_ = AcquireGlyphCache().ListForSize(w, h);
    const QImage& strip = original_.Image();
    // A state takes the sub-image with its own number if the strip has one, else the first. With 2
    // sub-images, state 1 is cut from x = w, while state 3 falls back to x = 0.
    const int sub = int(State) < numGlyphs_ ? int(State) : 0;
    if (State == psDisabled && numGlyphs_ < 2) {
        // The disabled look is derived from the strip and then cropped to the first sub-image. It
        // is masked with the button face colour here, not with the strip's transparent colour.
        std::unique_ptr<TBitmap> disabled(BuildDisabledBitmap(&original_, clBlack));
        slot = list_->AddWithMaskColor(disabled->Image().copy(0, 0, w, h), rgbOf(clBtnFace));
    } else if (State == psInactive && numGlyphs_ < 5) {
        QImage work = strip.copy(0, 0, w, h).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) work.setPixel(x, y, grayOf(work.pixel(x, y)));
        // The gray copy is masked with the strip's transparent colour, so background pixels must
        // still carry that colour after grayOf.
        slot = list_->AddWithMaskColor(work, rgbOf(transparentColor_));
    } else {
        slot = list_->AddWithMaskColor(strip.copy(sub * w, 0, w, h), rgbOf(transparentColor_));
    }
    // Comes after the last use of strip, which refers to the image inside original_.
    original_.Dormant();
    return slot;
}

std::string TRxButtonGlyph::FitCaption(TCanvas& Canvas, const std::string& Caption, int MaxWidth) const
{
    std::string text = Caption.substr(0, 255);
    if (WordWrap) return text;
    std::string out;
    size_t start = 0;
    // The test is <= so that a line break at the very end still yields a last, empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The start > 0 part keeps leading empty lines: for "\nB" out is still empty when B is
        // reached, yet the break must be written.
        if (!out.empty() || start > 0) out += '\n';
        out += ShortenTextToWidth(line, Canvas, MaxWidth);
        start = end + 1;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r' || out.back() == '\t'))
        out.pop_back();
    return out.substr(0, 255);
}

TRxGlyphLayout TRxButtonGlyph::CalcLayout(TCanvas& Canvas, const TRect& Client, const std::string& Caption,
                                          TButtonLayout Layout, int Margin, int Spacing, bool DropMark,
                                          unsigned BiDiFlags, TCustomImageList* Images, int ImageIndex)
{
    const TGlyphPoint clientSize{Client.Width(), Client.Height()};
    TGlyphPoint glyphSize = validImage(Images, ImageIndex)
                                ? TGlyphPoint{Images->Width(), Images->Height()}
                                : TGlyphPoint{original_.Width() / numGlyphs_, original_.Height()};
    const TGlyphPoint room = CaptionRoom(clientSize, glyphSize, Layout, Margin, Spacing, DropMark);
    TRxGlyphLayout out;
    out.Caption = FitCaption(Canvas, Caption, room.X);
    TGlyphPoint textSize;
    if (!out.Caption.empty()) {
        // DT_CALCRECT draws nothing but resizes r to the text. The result is then clamped to the
        // room left by glyph and mark, so an overlong caption cannot push the layout outside it.
        TRect r{0, 0, room.X, 0};
        DrawText(Canvas, out.Caption, r,
                 DT_CALCRECT | DT_CENTER | DT_VCENTER | (WordWrap ? DT_WORDBREAK : 0u) | BiDiFlags);
        textSize = {std::clamp(r.Width(), 0, room.X), std::clamp(r.Height(), 0, room.Y)};
    }
    const TGlyphPlacement placed = PlaceGlyphAndCaption({Client.Left, Client.Top, Client.Right, Client.Bottom},
                                                        glyphSize, textSize, Layout, Margin, Spacing, DropMark);
    out.GlyphPos = {placed.GlyphPos.X, placed.GlyphPos.Y};
    out.TextBounds = {placed.TextBounds.Left, placed.TextBounds.Top, placed.TextBounds.Right,
                      placed.TextBounds.Bottom};
    return out;
}

TRect TRxButtonGlyph::Draw(TCanvas& Canvas, const TRect& Client, const std::string& Caption, TButtonLayout Layout,
                           int Margin, int Spacing, bool DropMark, TButtonPaintState State, unsigned BiDiFlags)
{
    return DrawWithImages(Canvas, Client, Caption, Layout, Margin, Spacing, DropMark, nullptr, -1, State,
                          BiDiFlags);
}

TRect TRxButtonGlyph::DrawWithImages(TCanvas& Canvas, const TRect& Client, const std::string& Caption,
                                     TButtonLayout Layout, int Margin, int Spacing, bool DropMark,
                                     TCustomImageList* Images, int ImageIndex, TButtonPaintState State,
                                     unsigned BiDiFlags)
{
    const TRxGlyphLayout l =
        CalcLayout(Canvas, Client, Caption, Layout, Margin, Spacing, DropMark, BiDiFlags, Images, ImageIndex);
    const bool fromList = validImage(Images, ImageIndex);
    const TPoint drawn = fromList ? drawImageListGlyph(Canvas, l.GlyphPos.X, l.GlyphPos.Y, State, *Images, ImageIndex)
                                  : drawBitmapGlyph(Canvas, l.GlyphPos.X, l.GlyphPos.Y, State);
    drawCaption(Canvas, l.Caption, l.TextBounds, State, BiDiFlags);
    if (DropMark) {
        const TGlyphPlacement placed{{l.GlyphPos.X, l.GlyphPos.Y},
                                     {l.TextBounds.Left, l.TextBounds.Top, l.TextBounds.Right, l.TextBounds.Bottom}};
        // Asks whether the face has a glyph at all, apart from the size actually drawn, which is
        // (0, 0) when there was no painter.
        const bool hasGlyph = fromList || original_.Width() > 0;
        const TGlyphPoint at = DropMarkOrigin({Client.Left, Client.Top, Client.Right, Client.Bottom}, placed,
                                              {drawn.X, drawn.Y}, hasGlyph, l.Caption.empty(), Layout);
        DrawDropMark(Canvas, at.X, at.Y, State);
    }
    return l.TextBounds;
}

TPoint TRxButtonGlyph::drawBitmapGlyph(TCanvas& Canvas, int X, int Y, TButtonPaintState State)
{
    if (original_.Empty() || original_.Width() == 0 || original_.Height() == 0) return {};
    const int slot = BuildGlyph(State);
    QPainter* p = Canvas.Painter();
    if (slot < 0 || !list_ || !p) return {};
    p->drawImage(X, Y, list_->Image(slot));
    return {list_->Width(), list_->Height()};
}

TPoint TRxButtonGlyph::drawImageListGlyph(TCanvas& Canvas, int X, int Y, TButtonPaintState State,
                                          TCustomImageList& Images, int ImageIndex)
{
    QPainter* p = Canvas.Painter();
    if (!p) return {};
    const QImage& image = Images.Image(ImageIndex);
    const QRgb face = rgbOf(clBtnFace);
    if (State == psDisabled) {
        // The image's shape, embossed: highlight one pixel right and down, shadow in place.
        QImage onFace(image.size(), QImage::Format_RGB32);
        onFace.fill(face);
        QPainter(&onFace).drawImage(0, 0, image);
        p->drawImage(X + 1, Y + 1, shapeOf(onFace, face, clBtnHighlight));
        // Drawn second, so the shadow covers the highlight where the two overlap.
        p->drawImage(X, Y, shapeOf(onFace, face, clBtnShadow));
    } else if (State == psInactive) {
        QImage gray(image.size(), QImage::Format_RGB32);
        gray.fill(face);
        QPainter(&gray).drawImage(0, 0, image);
        QImage out(gray.size(), QImage::Format_ARGB32);
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < gray.width(); ++x) {
                const QRgb px = gray.pixel(x, y) & 0xFFFFFFu;
                // Face-coloured pixels become fully transparent so that whatever is already on the
                // canvas stays visible around the gray picture.
                out.setPixel(x, y, px == face ? 0u : (GrayGlyphColor(px, face, face) | 0xFF000000u));
            }
        p->drawImage(X, Y, out);
    } else {
        Images.Draw(Canvas, X, Y, ImageIndex);
    }
    return {Images.Width(), Images.Height()};
}

void TRxButtonGlyph::drawCaption(TCanvas& Canvas, const std::string& Caption, const TRect& TextBounds,
                                 TButtonPaintState State, unsigned BiDiFlags)
{
    if (Caption.empty()) return;
    // A clear brush keeps DrawText from filling a box behind the letters.
    Canvas.Brush.Style = bsClear;
    const unsigned flags = DT_VCENTER | (WordWrap ? DT_WORDBREAK : 0u) | BiDiFlags;
    if (State == psDisabled) {
        const TColor keep = Canvas.Font.Color;
        TRect r{TextBounds.Left + 1, TextBounds.Top + 1, TextBounds.Right + 1, TextBounds.Bottom + 1};
        Canvas.Font.Color = clBtnHighlight;
        DrawText(Canvas, Caption, r, flags);
        // Starts again from TextBounds, because the first rectangle was shifted by one pixel for
        // the highlight.
        r = TextBounds;
        Canvas.Font.Color = clBtnShadow;
        DrawText(Canvas, Caption, r, flags);
        Canvas.Font.Color = keep;
    } else {
        TRect r = TextBounds;
        DrawText(Canvas, Caption, r, flags);
    }
}

void TRxButtonGlyph::DrawDropMark(TCanvas& Canvas, int X, int Y, TButtonPaintState State)
{
    // The whole brush is saved since the lambda replaces both its colour and its style.
    const TBrush keep = Canvas.Brush;
    auto triangle = [&](int x, int y, TColor Color) {
        Canvas.Brush = {Color, bsSolid};
        // Every row starts one pixel further right and ends one further left: row 0 fills x to x +
        // 7 at y - 1, row 3 fills x + 3 to x + 4 at y + 2.
        for (int row = 0; row < 4; ++row)
            Canvas.FillRect({x + row, y - 1 + row, x + 7 - row, y + row});
    };
    if (State == psDisabled) {
        triangle(X + 1, Y + 1, clBtnHighlight);
        triangle(X, Y, clBtnShadow);
    } else {
        triangle(X, Y, clBtnText);
    }
    Canvas.Brush = keep;
}
