/*
 * Helpers for drawing and placing controls: they measure text, keep a rectangle on the desktop,
 * remember one dragged widget, recolour bitmaps and parse colour text. The drag pointer is the
 * only changeable state kept here between calls. ApplyBitmapEffect works on a copy of the source
 * pixels and uses ShadeColor or RecolorColor for two of its effects, and ReadColorText relies on
 * IsIntegerText to vet a number before converting it.
 */
#include "controls/dc/dc_edit_tools.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <charconv>
#include <cstdint>

#include "platform/ui/graphics/draw_text.h"

int GetTextHeight(TCanvas& Canvas, const std::string& Text)
{
    TRect r{};
    // A space stands in for empty text, so that it still measures as one line; DT_CALCRECT fills r
    // without drawing.
    DrawText(Canvas, Text.empty() ? std::string(" ") : Text, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return r.Height();
}

int GetTextWidth(TCanvas& Canvas, const std::string& Text)
{
    return Canvas.TextWidth(Text);
}

int GetFontTextHeight(const TFont& Font, const std::string& Text, TCanvas* Canvas)
{
    // A given Canvas measures with the font it already holds; Font counts only when Canvas is
    // null.
    if (Canvas) return GetTextHeight(*Canvas, Text);
    TCanvas screen;  // without a painter a canvas measures with the screen's metrics
    screen.Font = Font;
    return GetTextHeight(screen, Text);
}

int GetMaxCharWidth(QWidget*, const TFont& Font)
{
    return QFontMetrics(Font.ToQFont()).maxWidth();
}

int GetFontHeight(QWidget*, const TFont& Font)
{
    return QFontMetrics(Font.ToQFont()).height();
}

// Shift is applied only when the bottom or right edge is crossed. With Desktop.Bottom 100, P.Y 90,
// Height 20 and Shift.Y 5, P.Y becomes 75 and bit 1 is set; bit 2 reports the right edge.
// Corrections at the top or left set no bit.
int ClampToDesktop(TPoint& P, int Width, int Height, TPoint Shift, const TRect& Desktop)
{
    int result = 0;
    if (P.Y < Desktop.Top) P.Y = Desktop.Top;
    if (P.Y + Height > Desktop.Bottom) {
        P.Y = Desktop.Bottom - Height - Shift.Y;
        result |= 1;
    }
    if (P.X < Desktop.Left) P.X = Desktop.Left;
    if (P.X + Width > Desktop.Right) {
        P.X = Desktop.Right - Width - Shift.X;
        result |= 2;
    }
    return result;
}

int ClampToDesktop(TPoint& P, int Width, int Height, TPoint Shift)
{
    QRect desktop;
    for (QScreen* s : QGuiApplication::screens()) desktop = desktop.united(s->geometry());
    // The edges are built from left + width and top + height because QRect's right() and bottom()
    // lie one pixel short of the exclusive edges used here.
    return ClampToDesktop(P, Width, Height, Shift,
                          {desktop.left(), desktop.top(), desktop.left() + desktop.width(),
                           desktop.top() + desktop.height()});
}

namespace {
QPointer<QWidget>& CurrentDragControl()
{
    // A QPointer turns null when its widget is destroyed, so a drag whose control is gone reads as
    // no drag.
    static QPointer<QWidget> control;
    return control;
}
}  // namespace

void SetDragControl(QWidget* Control) { CurrentDragControl() = Control; }

QWidget* DragControl() { return CurrentDragControl(); }

// Every widget lives in the process's one application, so a live drag control is one of its controls.
bool IsAnyControlDragging() { return DragControl() != nullptr; }

void DrawBitmapAt(TCanvas& Canvas, TBitmap* Bitmap, const TRect& Rect, bool Stretch, bool Transparent)
{
    if (!Bitmap) return;
    // This changes the caller's bitmap, and the setting remains after the draw.
    Bitmap->SetTransparent(Transparent);
    if (Stretch) Canvas.StretchDraw(Rect, Bitmap);
    else Canvas.Draw(Rect.Left, Rect.Top, Bitmap);
}

// Halves red and green and keeps blue, except at its two extremes: (200, 100, 255) becomes (100,
// 50, 189).
TColor ShadeColor(TColor Color)
{
    int b = GetBValue(Color);
    if (b == 0) b = 0x42;
    else if (b == 255) b = 0xBD;
    return RGB(GetRValue(Color) / 2, GetGValue(Color) / 2, b);
}

// Maps each channel on its own: the table gives the new high hex digit, the value's range the low
// one. For 100, kHigh[6] is 10 and low gives 6, so the result is 166; 255 gives 247, still within
// a byte.
TColor RecolorColor(TColor Color)
{
    static constexpr int kHigh[16] = {7, 8, 8, 9, 0, 9, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15};
    const auto low = [](int v) {
        if (v < 20) return 11;
        if (v < 40) return 4;
        if (v < 70) return 5;
        if (v < 90) return 14;
        if (v < 100) return 13;
        if (v < 110) return 6;
        if (v < 130) return 5;
        if (v < 150) return 13;
        if (v < 190) return 6;
        if (v < 210) return 14;
        return 7;
    };
    const auto map = [&](int v) { return 16 * kHigh[v >> 4] + low(v); };
    return RGB(map(GetRValue(Color)), map(GetGValue(Color)), map(GetBValue(Color)));
}

namespace {
TColor PixelColor(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}
void SetPixelColor(QImage& img, int x, int y, TColor c)
{
    img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
}
}  // namespace

void ApplyBitmapEffect(TBitmap* Source, TBitmap* Target, int Effect, TColor TransparentColor)
{
    if (!Source || !Target || Effect < beDisabled || Effect > beHighlighted) return;
    if (Target != Source) Target->SetSize(Source->Width(), Source->Height());
    const int w = Target->Width(), h = Target->Height();
    if (w <= 0 || h <= 0) return;
    const TColor key = TransparentColor == kEffectKeyTopLeft
                           ? PixelColor(Target->Image(), 0, 0)
                           : ColorToRGB(TransparentColor);
    // The conversion gives a separate 32-bit image, so setPixel takes plain RGB values even for a
    // palette source, and Source and Target may be the same bitmap.
    QImage img = Source->Image().convertToFormat(QImage::Format_RGB32);
    if (Effect == beInverted) img.invertPixels();
    if (Effect == beDisabled || Effect == beShaded || Effect == beRecolored || Effect == beHighlighted) {
        const TColor shadow = ColorToRGB(clBtnShadow);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                const TColor c = PixelColor(img, x, y);
                switch (Effect) {
                case beDisabled:
                    // Red alone decides: a pixel with red 174 turns into the shadow colour, one
                    // with 175 stays.
                    if (GetRValue(c) < 175) SetPixelColor(img, x, y, shadow);
                    break;
                case beShaded: SetPixelColor(img, x, y, ShadeColor(c)); break;
                case beRecolored: SetPixelColor(img, x, y, RecolorColor(c)); break;
                case beHighlighted:
                    // Colours every other pixel in a checkerboard: (0, 0) is left alone, (1, 0) is
                    // painted unless it has the key colour.
                    if (c != key && (x + y) % 2 == 1) SetPixelColor(img, x, y, RGB(8, 36, 107));
                    break;
                }
            }
    }
    Target->SetImage(img, Target->PixelFormat() == pfDevice ? pf24bit : Target->PixelFormat());
}

bool IsIntegerText(std::string_view S)
{
    size_t i = (!S.empty() && (S[0] == '+' || S[0] == '-')) ? 1 : 0;
    // Catches both empty text and a lone sign, which also makes reading S[0] at the end valid.
    if (i >= S.size()) return false;
    for (size_t k = i; k < S.size(); ++k)
        if (S[k] < '0' || S[k] > '9') return false;
    std::int64_t value = 0;
    for (size_t k = i; k < S.size(); ++k) {
        value = value * 10 + (S[k] - '0');
        // Leaving here keeps value from overflowing, however many digits follow.
        if (value > 2147483648LL) return false;
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    return S[0] == '-' ? value <= 2147483648LL : value <= 2147483647LL;
}

bool ReadColorText(const std::string& Text, TColor& Color)
{
    if (IdentToColor(Text, Color)) return true;
    if (!IsIntegerText(Text)) return false;
    int value = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over; the check
    // above has already ruled out bad digits and overflow.
    std::from_chars(Text.data() + (Text[0] == '+' ? 1 : 0), Text.data() + Text.size(), value);
    Color = value;
    return true;
}
