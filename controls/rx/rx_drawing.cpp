// Drawing and utility routines of the RX controls.
#include "controls/rx/rx_drawing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/ui/graphics/draw_text.h"

namespace {

int beeps = 0;
int cellBitmapUses = 0;
std::unique_ptr<QImage> cellBitmap;

// qRgb sets the alpha byte to 255, so this key equals a pixel converted to ARGB32 only when that
// pixel is fully opaque.
QRgb KeyRgb(TColor color)
{
    const TColor c = ColorToRGB(color);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Centred text has no opposite side and comes back unchanged.
TAlignment Mirrored(TAlignment a)
{
    return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}

bool CanvasRightToLeft(TCanvas& canvas)
{
    QPainter* p = canvas.Painter();
    return p && p->layoutDirection() == Qt::RightToLeft;
}

}  // namespace

void DefaultBeep()
{
    // Counted before the application check, so the count also rises in a program without a
    // QApplication, where no sound is made.
    ++beeps;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

int DefaultBeepCount() { return beeps; }

void* AllocGlobalBlock(std::ptrdiff_t Size)
{
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // one. A failed allocation gives nullptr as well.
    return Size <= 0 ? nullptr : std::calloc(static_cast<std::size_t>(Size), 1);
}

// The pointer is taken by reference and cleared, so a second call with the same variable does
// nothing.
void FreeGlobalBlock(void*& Block)
{
    if (Block) {
        std::free(Block);
        Block = nullptr;
    }
}

TColor PaletteRelativeColor(TColor Color) { return ColorToRGB(Color) | 0x02000000; }

void DiscardMessage(QObject* Receiver, int EventType)
{
    if (QCoreApplication::instance())
        QCoreApplication::removePostedEvents(Receiver, EventType);
}

bool OwnsActiveWindow()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeWindow() != nullptr;
}

// The first cut drops two characters and each later one drops one more: "Hello" becomes "Hel...",
// "He...", "H..." and then "...". The loop ends there even if "..." is itself wider than MaxWidth.
// Text that fits at once is returned without dots.
std::string ShortenTextToWidth(const std::string& Text, TCanvas& Canvas, int MaxWidth)
{
    std::string result = Text;
    const int length = static_cast<int>(Text.size());
    int i = 1;
    while (i <= length && Canvas.TextWidth(result) > MaxWidth) {
        ++i;
        result = Text.substr(0, static_cast<std::size_t>(std::max(0, length - i))) + "...";
    }
    return result;
}

void CopyBitmapCell(TGraphic* Source, TBitmap* Dest, int Cols, int Rows, int Index)
{
    if (!Source || !Dest)
        return;
    // Both counts are divisors below, so zero or negative values are raised to 1. A negative Index
    // selects the first cell.
    Cols = std::max(Cols, 1);
    Rows = std::max(Rows, 1);
    Index = std::max(Index, 0);
    const int w = Source->Width() / Cols, h = Source->Height() / Rows;
    // Cells are numbered row by row. In a 48 x 26 image with 3 columns and 2 rows, cells are 16 x
    // 13 and Index 4 gives column 1, row 1, which is the pixel origin (16, 13).
    const int col = Index % Cols, row = Index / Cols;
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        const QImage& image = bitmap->Image();
        Dest->SetImage(image.copy(col * w, row * h, w, h).convertToFormat(QImage::Format_RGB32), pf24bit);
        Dest->SetTransparentColor(bitmap->TransparentColor());
    } else {
        // A graphic that is not a bitmap can only be drawn, so it needs a surface. The size is
        // kept at 1 or more because a QImage without pixels cannot be painted on, and silver shows
        // wherever the graphic draws nothing.
        QImage cell(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
        cell.fill(ColorToQColor(clSilver));
        Dest->SetImage(cell, pf24bit);
        TCanvas* canvas = Dest->Canvas();
        // The whole graphic is drawn shifted left and up, so that the wanted cell lands at (0, 0)
        // and the rest falls outside Dest.
        Source->Draw(*canvas, Bounds(-col * w, -row * h, Source->Width(), Source->Height()));
        canvas->SetPainter(nullptr);
    }
    Dest->SetTransparent(Source->Transparent());
}

void MaskedStretchCopy(QImage& Dest, const QRect& DstRect, const QImage& Source, const QRect& SrcRect,
                       TColor TransparentColor)
{
    QImage part = Source.copy(SrcRect).convertToFormat(QImage::Format_ARGB32);
    // key-coloured pixels become fully transparent; the painter's composition then leaves the destination
    const QImage mask = part.createMaskFromColor(KeyRgb(TransparentColor), Qt::MaskOutColor);
    part.setAlphaChannel(mask.convertToFormat(QImage::Format_Grayscale8));
    QPainter p(&Dest);
    // Drawing into DstRect scales the part when the two rectangles differ in size.
    p.drawImage(DstRect, part);
}

void DrawBitmapRectKeyed(TCanvas* Dest, int DstX, int DstY, int DstW, int DstH, TBitmap* Bitmap, int SrcX,
                         int SrcY, int SrcW, int SrcH, TColor TransparentColor)
{
    if (!Dest || !Bitmap || Bitmap->Empty())
        return;
    const QImage& image = Bitmap->Image();
    if (DstW < 1)
        DstW = image.width();
    if (DstH < 1)
        DstH = image.height();
    // One missing source size selects the whole bitmap, so the offsets are reset too; keeping them
    // would move the source rectangle past the image's edge.
    if (SrcW < 1 || SrcH < 1) {
        SrcX = SrcY = 0;
        SrcW = image.width();
        SrcH = image.height();
    }
    QPainter* p = Dest->Painter();
    if (!p)
        return;
    const QRect dst(DstX, DstY, DstW, DstH), src(SrcX, SrcY, SrcW, SrcH);
    // Tested before a key is chosen, so clNone draws even a monochrome bitmap opaque.
    if (TransparentColor == clNone) {
        p->drawImage(dst, image, src);
        return;
    }
    // The order matters: a monochrome bitmap keys on white whatever colour was passed. The
    // clDefault pixel comes from the whole bitmap, not from the source rectangle, and gets full
    // alpha so that it can equal the opaque ARGB32 pixels compared below.
    QRgb key;
    if (Bitmap->Monochrome())
        key = qRgb(255, 255, 255);
    else if (TransparentColor == clDefault)
        key = image.pixel(0, image.height() - 1) | 0xFF000000;
    else
        key = KeyRgb(TransparentColor);
    QImage part = image.copy(src).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = part.createMaskFromColor(key, Qt::MaskOutColor);
    part.setAlphaChannel(mask.convertToFormat(QImage::Format_Grayscale8));
    p->drawImage(dst, part);
}

void DrawBitmapKeyed(TCanvas* Dest, int X, int Y, TBitmap* Bitmap, TColor TransparentColor)
{
    // Checked here because the arguments already call Bitmap's methods before DrawBitmapRectKeyed
    // can test it.
    if (Bitmap)
        DrawBitmapRectKeyed(Dest, X, Y, Bitmap->Width(), Bitmap->Height(), Bitmap, 0, 0, Bitmap->Width(),
                            Bitmap->Height(), TransparentColor);
}

// Original must not be null. It is only read, and the result stays in a unique_ptr until the end,
// so an exception on the way does not leak it.
TBitmap* BuildGrayedBitmap(TBitmap* Original, TColor OutlineColor, TColor BackColor, TColor HighlightColor,
                           TColor ShadowColor, bool DrawHighlight)
{
    auto result = std::make_unique<TBitmap>();
    const QImage source = Original->Image().convertToFormat(QImage::Format_RGB32);
    const int w = source.width(), h = source.height();
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(ColorToQColor(BackColor));
    // a monochrome original is seen in colour with white as the outline colour
    const QRgb outline = Original->Monochrome() ? qRgb(255, 255, 255) : KeyRgb(OutlineColor);
    const QRgb highlight = ColorToQColor(HighlightColor).rgb(), shadow = ColorToQColor(ShadowColor).rgb();
    // Paints every outline pixel of the source at an offset. Alpha is forced on both sides, so
    // only RGB decides a match. The offsets used are 0 and 1, which is why only the right and
    // bottom edges are checked.
    auto lay = [&](int dx, int dy, QRgb colour) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((source.pixel(x, y) | 0xFF000000) == (outline | 0xFF000000) && x + dx < w && y + dy < h)
                    out.setPixel(x + dx, y + dy, colour);
    };
    if (DrawHighlight)
        lay(1, 1, highlight);
    // The shadow goes on after the highlight and wins where they overlap. An outline pixel at (2,
    // 2) puts highlight at (3, 3), which stays visible only if (3, 3) is not an outline pixel
    // itself.
    lay(0, 0, shadow);
    result->SetImage(out, pf24bit);
    return result.release();
}

TBitmap* BuildDisabledBitmap(TBitmap* Original, TColor OutlineColor)
{
    return BuildGrayedBitmap(Original, OutlineColor, clBtnFace, clBtnHighlight, clBtnShadow, true);
}

void PaintParentBackground(QWidget* Control, TCanvas& Canvas)
{
    if (!Control || !Control->parentWidget())
        return;
    QPainter* p = Canvas.Painter();
    if (!p)
        return;
    QWidget* parent = Control->parentWidget();
    const QRect area = Control->geometry();
    p->save();
    // Moves the parent's coordinates so that the control's corner becomes the origin: for a
    // control at (30, 20), the parent's point (35, 25) lands at (5, 5). The clip is set after this
    // and is therefore given in parent coordinates.
    p->translate(-area.topLeft());
    p->setClipRect(area);
    // Without the DrawChildren flag only the parent itself is painted. Rendering its children here
    // would paint Control too, and so re-enter its own painting.
    parent->render(p, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground);
    // the siblings below the control, bottom first
    for (QObject* child : parent->children()) {
        // Qt keeps child widgets in stacking order, so everything from Control onwards lies at or
        // above it and must not show through.
        if (child == Control)
            break;
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling && sibling->isVisible() && sibling->geometry().intersects(area))
            sibling->render(p, sibling->pos(), QRegion(), QWidget::DrawWindowBackground);
    }
    p->restore();
}

unsigned CellTextFlags(TAlignment Alignment, bool WordWrap, bool RightToLeft)
{
    // Indexed by the alignment's value, so the entries must stay in the enum's order.
    static constexpr unsigned align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    unsigned flags = align[Alignment] | DT_EXPANDTABS | DT_NOPREFIX;
    if (WordWrap)
        flags |= DT_WORDBREAK;
    if (RightToLeft)
        flags |= DT_RTLREADING;
    return flags;
}

// With R from 10 to 110, DX 2 and a text 40 wide, x is 12 for left, 67 for right and 40 for
// centre. DX affects left alignment only. Text wider than the cell can start before R.Left, so the
// caller has to clip.
TPoint CellTextOrigin(const TRect& R, int DX, int DY, int TextWidth, TAlignment Alignment)
{
    switch (Alignment) {
    case taRightJustify: return {R.Right - TextWidth - 3, R.Top + DY};
    case taCenter: return {R.Left + (R.Right - R.Left) / 2 - TextWidth / 2, R.Top + DY};
    default: return {R.Left + DX, R.Top + DY};
    }
}

// In a cell 20 high, text 13 high gets 3 when centred and 7 at the bottom. Text 24 high gets 1 and
// 2, so tall text keeps its top visible and loses its lower part.
int CellTextOffsetY(int CellHeight, int TextHeight, TTextLayout VertAlignment)
{
    switch (VertAlignment) {
    case tlCenter: return MaxOf(1, (CellHeight - TextHeight) / 2);
    case tlBottom: return MaxOf(2, CellHeight - TextHeight);
    default: return 2;
    }
}

// Starts at 1 x 1 so that the image is never null. The reference is valid until ReleaseCellBitmap;
// the next call after that makes a new bitmap.
QImage& AcquireCellBitmap()
{
    if (!cellBitmap)
        cellBitmap = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    return *cellBitmap;
}

void ReleaseCellBitmap() { cellBitmap.reset(); }

int CellBitmapUses() { return cellBitmapUses; }

void WriteCellTextCore(TCanvas& Canvas, const TRect& Rect, int DX, int DY, const std::string& Text,
                       TAlignment Alignment, bool WordWrap, bool RightToLeft)
{
    QImage& bitmap = AcquireCellBitmap();
    const bool rtlCanvas = CanvasRightToLeft(Canvas);
    const int w = Rect.Width(), h = Rect.Height();
    // A line feed without a carriage return does not select this path.
    if (WordWrap || Text.find('\r') != std::string::npos) {
        ++cellBitmapUses;
        if (w <= 0 || h <= 0)
            return;
        // Each side grows on its own: a 100 x 20 bitmap asked for 50 x 40 becomes 100 x 40. The
        // old pixels are dropped, which is harmless because the cell area is filled before use.
        if (bitmap.width() < w || bitmap.height() < h)
            bitmap = QImage(std::max(bitmap.width(), w), std::max(bitmap.height(), h), QImage::Format_RGB32);
        {
            // The inner block ends the painter before the bitmap is copied to the canvas, and the
            // cell canvas lets go of it first.
            TCanvas cell;
            QPainter painter(&bitmap);
            cell.SetPainter(&painter);
            cell.Font = Canvas.Font;
            cell.Brush = Canvas.Brush;
            // The solid fill covers what the previous cell left in the shared bitmap, even if the
            // caller's brush is clear. The brush is then cleared so that the text is drawn over
            // that fill.
            cell.Brush.Style = bsSolid;
            cell.FillRect(Bounds(0, 0, w, h));
            cell.Brush.Style = bsClear;
            // Here a right-to-left canvas always mirrors the alignment, while the direct path
            // below mirrors it only when RightToLeft is false.
            TAlignment align = rtlCanvas ? Mirrored(Alignment) : Alignment;
            TRect textRect{DX, DY, w - 1, h - 1};
            std::string text = Text;
            std::erase(text, '\r');  // the carriage return of a CR LF pair; the line feed breaks the line
            DrawText(cell, text, textRect, CellTextFlags(align, WordWrap, RightToLeft));
            cell.SetPainter(nullptr);
        }
        // The bitmap may be larger than this cell, so only its top-left w x h part is copied.
        if (QPainter* p = Canvas.Painter())
            p->drawImage(QRect(Rect.Left, Rect.Top, w, h), bitmap, QRect(0, 0, w, h));
        return;
    }
    QPainter* p = Canvas.Painter();
    if (!p)
        return;
    TAlignment align = (rtlCanvas && !RightToLeft) ? Mirrored(Alignment) : Alignment;
    const QString text = QString::fromUtf8(Text.data(), qsizetype(Text.size()));
    // Measured with the painter's own font, the one drawText uses, so that right and centre
    // alignment match the drawn width.
    const QFontMetrics fm(p->font());
    const TPoint at = CellTextOrigin(Rect, DX, DY, fm.horizontalAdvance(text), align);
    const QRect clip(Rect.Left, Rect.Top, w, h);
    if (Canvas.Brush.Style != bsClear)
        p->fillRect(clip, ColorToQColor(Canvas.Brush.Color));
    // The clip and pen changes are undone by the restore. IntersectClip keeps a clip the caller
    // has set, so the text cannot spill outside it.
    p->save();
    p->setClipRect(clip, Qt::IntersectClip);
    p->setPen(ColorToQColor(Canvas.Font.Color));
    // drawText expects the baseline, so the ascent is added to the top position: top 2 with ascent
    // 12 gives 14.
    p->drawText(at.X, at.Y + fm.ascent(), text);
    p->restore();
}

void WriteCellTextExBiDi(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text,
                         const TRect& Rect, TAlignment Alignment, TTextLayout VertAlignment, bool WordWrap,
                         bool RightToLeft)
{
    // The height of a single line is used even for wrapped text, so centre and bottom placement
    // position the first line and further lines run down from it.
    const int dy = CellTextOffsetY(Rect.Height(), Canvas.TextHeight("W"), VertAlignment);
    WriteCellTextCore(Canvas, Rect, 2, dy, Text, Alignment, WordWrap, RightToLeft);
}

void WriteCellTextEx(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text, const TRect& Rect,
                     TAlignment Alignment, TTextLayout VertAlignment, bool WordWrap)
{
    WriteCellTextExBiDi(Grid, Canvas, ACol, ARow, Text, Rect, Alignment, VertAlignment, WordWrap, false);
}

void WriteCellText(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text, const TRect& Rect,
                   TAlignment Alignment, TTextLayout VertAlignment)
{
    WriteCellTextEx(Grid, Canvas, ACol, ARow, Text, Rect, Alignment, VertAlignment, Alignment == taCenter);
}

void WriteCellTextBiDi(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text,
                       const TRect& Rect, TAlignment Alignment, TTextLayout VertAlignment, bool RightToLeft)
{
    WriteCellTextExBiDi(Grid, Canvas, ACol, ARow, Text, Rect, Alignment, VertAlignment, Alignment == taCenter,
                        RightToLeft);
}

int DrawTextWithShadow(TCanvas& Canvas, const std::string& Text, TRect& R, unsigned Flags, int ShadowSize,
                       TColor ShadowColor, TShadowPosition ShadowPos)
{
    const TColor textColor = Canvas.Font.Color;
    // Both tables are indexed by TShadowPosition and must follow its order. With spRightBottom and
    // ShadowSize 2, the rectangle (10, 10, 50, 30) becomes (12, 12, 52, 32).
    static constexpr int dx[] = {-1, -1, 1, 1}, dy[] = {-1, 1, 1, -1};
    TRect shadow = R;
    shadow.Left += dx[ShadowPos] * ShadowSize;
    shadow.Right += dx[ShadowPos] * ShadowSize;
    shadow.Top += dy[ShadowPos] * ShadowSize;
    shadow.Bottom += dy[ShadowPos] * ShadowSize;
    Canvas.Font.Color = ShadowColor;
    int result = DrawText(Canvas, Text, shadow, Flags);
    if (result > 0)
        result += ShadowSize;
    // The font colour is put back before the main text is drawn, which also leaves the canvas as
    // the caller had it.
    Canvas.Font.Color = textColor;
    TRect text = R;
    DrawText(Canvas, Text, text, Flags);
    // Each drawing had its own copy of R, so the union takes in any change DrawText made to either
    // rectangle.
    R = Rect(std::min(shadow.Left, text.Left), std::min(shadow.Top, text.Top), std::max(shadow.Right, text.Right),
             std::max(shadow.Bottom, text.Bottom));
    return result;
}
