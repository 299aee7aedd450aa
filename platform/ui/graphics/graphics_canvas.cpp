// The canvas: drawing calls of the class library over a QPainter.
#include "platform/ui/graphics/graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

// Draws the class library's canvas calls through a QPainter, either one borrowed from the caller
// or one the canvas opens for itself when first needed. Shape and text calls fetch it through
// Painter(), which first brings Font, Pen and Brush up to date on it, so changing those properties
// takes effect at the next call. Pixel reads and image copies go the other way: they end the
// canvas's own painter and work on the image directly. The pen position is shared by the line and
// text calls, and drawing is announced through Changed().
std::function<QFont(const std::string&, TFontPitch)> TFont::FontFamilyResolver;

namespace {

QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QPainter::CompositionMode PenComposition(TPenMode mode)
{
    switch (mode) {
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    // Modes without a raster operation of their own paint normally; for pmBlack and pmWhite,
    // ApplyPen() has already replaced the colour.
    default: return QPainter::CompositionMode_SourceOver;
    }
}

}  // namespace

// A resolver, when set, has the whole say over family and pitch. Size and style are laid over its
// result, so whatever it sets for those is lost.
QFont TFont::ToQFont() const
{
    QFont font;
    if (FontFamilyResolver)
        font = FontFamilyResolver(Name, Pitch);
    else {
        font.setFamily(ToQ(Name));
        if (Pitch == fpFixed)
            font.setStyleHint(QFont::Monospace);
    }
    // Qt accepts only point sizes above zero, so a Size of 0 or -11 becomes 8.
    font.setPointSize(Size > 0 ? Size : 8);
    font.setBold(Style & fsBold);
    font.setItalic(Style & fsItalic);
    font.setUnderline(Style & fsUnderline);
    font.setStrikeOut(Style & fsStrikeOut);
    return font;
}

TCanvas::TCanvas() = default;
TCanvas::TCanvas(QPainter* painter) : borrowed_(painter) {}
TCanvas::~TCanvas() = default;

// The painter stays the caller's and must outlive its use here. Passing null sends later calls
// back to the canvas's own painter.
void TCanvas::SetPainter(QPainter* painter)
{
    ReleasePainter();
    borrowed_ = painter;
    fontAppliedTo_ = nullptr;
}

bool TCanvas::HandleAllocated() const { return borrowed_ || own_; }

// Ends only the canvas's own painter, which frees the image for direct access; a borrowed one
// stays open.
void TCanvas::ReleasePainter()
{
    // A new painter may get the address of the old one, and Painter() would then believe its font
    // was already set.
    fontAppliedTo_ = nullptr;
    if (own_) {
        own_->end();
        own_.reset();
    }
}

// A borrowed painter takes precedence over the own one. The result is null when there is no active
// painter, and the callers then skip the drawing.
QPainter* TCanvas::Painter()
{
    QPainter* p = borrowed_;
    if (!p) {
        if (!own_)
            own_.reset(CreatePainter());
        p = own_.get();
    }
    if (p && p->isActive()) {
        if (p != fontAppliedTo_ || !(Font == appliedFont_)) {
            p->setFont(Font.ToQFont());
            fontAppliedTo_ = p;
            appliedFont_ = Font;
        }
        // Unlike the font, pen and brush are set on every call, because FrameRect(), TextOut() and
        // others overwrite them on the painter.
        ApplyPen(*p);
        ApplyBrush(*p);
    }
    return p && p->isActive() ? p : nullptr;
}

void TCanvas::ApplyPen(QPainter& p)
{
    if (Pen.Style == psClear || Pen.Mode == pmNop) {
        p.setPen(Qt::NoPen);
        return;
    }
    QColor color = ColorToQColor(Pen.Color);
    if (Pen.Mode == pmBlack) color = Qt::black;
    if (Pen.Mode == pmWhite) color = Qt::white;
    QPen pen(color);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling; widths of 1 and below all
    // use it.
    pen.setWidth(Pen.Width > 1 ? Pen.Width : 0);
    // Indexed by the value of Pen.Style, so the entries must keep the order of that enumeration.
    static constexpr Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    pen.setStyle(styles[Pen.Style]);
    p.setPen(pen);
    // The mode holds for the whole painter, so the fill of a shape is combined with the background
    // in the same way as its outline.
    p.setCompositionMode(PenComposition(Pen.Mode));
}

void TCanvas::ApplyBrush(QPainter& p)
{
    static constexpr Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                                Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern,
                                                Qt::DiagCrossPattern};
    p.setBrush(QBrush(ColorToQColor(Brush.Color), styles[Brush.Style]));
}

void TCanvas::Changed()
{
    if (OnChange)
        OnChange();
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

// The pen position moves even when there is no painter, so later lines start where they should.
void TCanvas::LineTo(int x, int y)
{
    if (QPainter* p = Painter())
        p->drawLine(penPos_.X, penPos_.Y, x, y);
    penPos_ = {x, y};
    Changed();
}

// Qt's outline reaches one pixel past the given size, hence the extra 1: (0, 0, 10, 10) becomes a
// 9 by 9 rectangle whose outline covers pixels 0 to 9.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    // The class library's rectangles exclude their right and bottom edges.
    if (QPainter* p = Painter())
        p->drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    Changed();
}

// No outline is drawn, so the full width and height are passed: a rectangle from 0 to 10 fills
// pixels 0 to 9.
void TCanvas::FillRect(const TRect& r)
{
    if (QPainter* p = Painter())
        if (Brush.Style != bsClear)
            p->fillRect(r.Left, r.Top, r.Width(), r.Height(), p->brush());
    Changed();
}

void TCanvas::FrameRect(const TRect& r)
{
    if (QPainter* p = Painter()) {
        // The frame takes the brush's colour, and Pen's width and style play no part. The change
        // lasts only until Painter() sets pen and brush again.
        p->setPen(ColorToQColor(Brush.Color));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    }
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (QPainter* p = Painter())
        p->drawEllipse(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    Changed();
}

void TCanvas::Polygon(std::span<const TPoint> points)
{
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.X, pt.Y);
    if (QPainter* p = Painter())
        p->drawPolygon(poly);
    Changed();
}

void TCanvas::Polyline(std::span<const TPoint> points)
{
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.X, pt.Y);
    if (QPainter* p = Painter())
        p->drawPolyline(poly);
    // A following LineTo() continues from the last point; an empty span has no last point and
    // leaves the position alone.
    if (!points.empty())
        penPos_ = points.back();
    Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    if (QPainter* p = Painter()) {
        const QString s = ToQ(text);
        QFontMetrics fm(p->font());
        const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
        if (Brush.Style != bsClear)
            p->fillRect(box, ColorToQColor(Brush.Color));
        p->setPen(ColorToQColor(Font.Color));
        // Qt places text by its baseline while y is the top: with y 20 and an ascent of 12 the
        // baseline is 32.
        p->drawText(x, y + fm.ascent(), s);
        // Text 40 pixels wide written at x 10 leaves the pen at x 50, ready for more text on the
        // same line.
        penPos_ = {x + box.width(), y};
    }
    Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text)
{
    if (QPainter* p = Painter()) {
        // Keeps the clip from outliving the call. Painter() has set the font before the save, so
        // restore() keeps the one recorded in appliedFont_.
        p->save();
        const QRect clip(r.Left, r.Top, r.Width(), r.Height());
        if (Brush.Style != bsClear)
            p->fillRect(clip, ColorToQColor(Brush.Color));
        p->setClipRect(clip);
        p->setPen(ColorToQColor(Font.Color));
        p->drawText(x, y + QFontMetrics(p->font()).ascent(), ToQ(text));
        p->restore();
    }
    Changed();
}

// May open the canvas's painter just to measure; without one, the font is built from Font instead.
int TCanvas::TextWidth(const std::string& text)
{
    QPainter* p = Painter();
    return QFontMetrics(p ? p->font() : Font.ToQFont()).horizontalAdvance(ToQ(text));
}

// The height is that of the font's line, whatever the text, so an empty string measures the same.
int TCanvas::TextHeight(const std::string& text)
{
    QPainter* p = Painter();
    return QFontMetrics(p ? p->font() : Font.ToQFont()).height();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(*this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(*this, r);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    // The source's painter must end before its image is read.
    source.ReleasePainter();
    QImage* from = source.Image();
    if (!from)
        return;
    // The part is copied out before this canvas opens its painter, so source and destination may
    // be the same canvas and may overlap.
    const QImage part = from->copy(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height());
    if (QPainter* p = Painter()) {
        // Replaces the destination pixels, alpha included, instead of blending over them.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), part);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    Changed();
}

// Gives clNone when there is no image or the point lies outside it. The next drawing call opens
// the painter again.
TColor TCanvas::GetPixel(int x, int y)
{
    ReleasePainter();
    QImage* image = Image();
    if (!image || !image->valid(x, y))
        return clNone;
    return QColorToColor(image->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    ReleasePainter();
    QImage* image = Image();
    if (image && image->valid(x, y)) {
        // Indexed images are made paintable (and mapped back later) by opening the painter once.
        if (image->format() == QImage::Format_Indexed8 || image->format() == QImage::Format_Mono) {
            Painter();
            ReleasePainter();
            // Opening the painter may have changed the image, so the pointer is fetched anew.
            image = Image();
        }
        image->setPixelColor(x, y, ColorToQColor(color));
    } else if (QPainter* p = borrowed_) {
        p->setPen(ColorToQColor(color));
        p->drawPoint(x, y);
    }
    Changed();
}
