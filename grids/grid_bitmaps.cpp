// The grids' bitmaps, drawn once with plain (unsmoothed) strokes so that the key colour stays exact.
#include "grids/grid_bitmaps.h"

#include <QPainter>

#include <array>

namespace {

QColor Q(TColor c) { return ColorToQColor(c); }

QImage Canvas(int w, int h, TColor key)
{
    // Every pixel starts as the key colour, so whatever the drawing does not touch counts as
    // background.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Q(key));
    return image;
}

// A small page with a folded corner, the common frame of the field-type glyphs.
void Page(QPainter& p)
{
    // The cut corner from (11, 0) to (14, 3) and the two lines below form the fold. The pen and
    // brush stay black and white afterwards, so callers set their own colours before drawing the
    // contents.
    const QPoint outline[] = {QPoint(3, 0), QPoint(11, 0), QPoint(14, 3), QPoint(14, 13), QPoint(3, 13)};
    p.setPen(Q(clBlack));
    p.setBrush(Q(clWhite));
    p.drawPolygon(outline, 5);
    p.drawLine(11, 0, 11, 3);
    p.drawLine(11, 3, 14, 3);
}

QImage FieldGlyph(const std::string& name)
{
    QImage image = Canvas(18, 14, clOlive);
    QPainter p(&image);
    if (name == "DBG_MEMO") {
        Page(p);
        p.setPen(Q(clNavy));
        // Text lines at y = 5, 7 and 9 run to x = 12; the one at 11 stops at 9, like the end of a
        // paragraph.
        for (int y = 5; y <= 11; y += 2)
            p.drawLine(5, y, y == 11 ? 9 : 12, y);
    } else if (name == "DBG_PICT") {
        Page(p);
        p.setPen(Q(clGreen));
        p.setBrush(Q(clGreen));
        const QPoint hill[] = {QPoint(4, 12), QPoint(8, 7), QPoint(11, 10), QPoint(13, 8), QPoint(13, 12)};
        p.drawPolygon(hill, 5);
        p.setPen(Q(clRed));
        p.setBrush(Q(clYellow));
        // An outlined rectangle covers one pixel more than its size each way, so this is 3 x 3: a
        // red frame round a single yellow pixel.
        p.drawRect(5, 3, 2, 2);
    } else if (name == "DBG_BLOB") {
        p.setPen(Q(clBlack));
        p.setBrush(Q(clSilver));
        p.drawRect(1, 2, 15, 9);
        p.setPen(Q(clNavy));
        // Long and short strokes alternate: x = 3 gives 3 / 2 = 1, odd, and reaches y = 9; x = 5
        // gives 2, even, and stops at 6.
        for (int x = 3; x <= 13; x += 2)
            p.drawLine(x, 4, x, (x / 2) % 2 ? 9 : 6);
    } else if (name == "DBG_OLE" || name == "DBG_OBJECT") {
        p.setPen(Q(clBlack));
        p.setBrush(Q(name == "DBG_OLE" ? clAqua : clYellow));
        p.drawEllipse(2, 1, 13, 11);
        p.setBrush(Q(clWhite));
        p.drawRect(6, 4, 5, 5);
    } else if (name == "DBG_DATA") {
        p.setPen(Q(clBlack));
        p.setBrush(Q(clWhite));
        p.drawRect(1, 1, 15, 11);
        p.setPen(Q(clGray));
        p.drawLine(2, 4, 15, 4);
        p.drawLine(2, 8, 15, 8);
        p.drawLine(6, 2, 6, 11);
        p.drawLine(11, 2, 11, 11);
    } else {  // DBG_NOTEMPTY
        // Any other name would land here too; LoadGridBitmap lets only the listed field glyph
        // names through.
        Page(p);
        p.setPen(Q(clBlack));
        p.setBrush(Q(clBlack));
        p.drawEllipse(7, 6, 3, 3);
    }
    return image;
}

QImage SortMarker(bool down)
{
    QImage image = Canvas(10, 9, clFuchsia);
    QPainter p(&image);
    p.setPen(Q(clGray));
    p.setBrush(Q(clGray));
    if (down) {
        // Four points instead of three: the marker spans x = 1 to 8, an even width without a
        // centre column, so the tip is two pixels wide. The upward marker mirrors this.
        const QPoint tri[] = {QPoint(1, 2), QPoint(8, 2), QPoint(5, 6), QPoint(4, 6)};
        p.drawPolygon(tri, 4);
    } else {
        const QPoint tri[] = {QPoint(4, 2), QPoint(5, 2), QPoint(8, 6), QPoint(1, 6)};
        p.drawPolygon(tri, 4);
    }
    return image;
}

QImage SelectionMark(bool arrow)
{
    QImage image = Canvas(6, 11, clWhite);
    QPainter p(&image);
    p.setPen(Q(clBlack));
    p.setBrush(Q(clBlack));
    if (arrow) {
        const QPoint tri[] = {QPoint(1, 1), QPoint(5, 5), QPoint(1, 9)};
        p.drawPolygon(tri, 3);
    } else {
        p.drawRect(2, 4, 2, 2);
    }
    return image;
}

// The order is the index that GridGlyph takes. The first seven names must stay the FieldGlyph
// ones, because LoadGridBitmap searches just that part of the array for them.
constexpr std::array<const char*, 9> kGlyphNames = {"DBG_BLOB", "DBG_MEMO",     "DBG_PICT",   "DBG_OLE", "DBG_OBJECT",
                                                    "DBG_DATA", "DBG_NOTEMPTY", "DBG_SMDOWN", "DBG_SMUP"};

}  // namespace

std::unique_ptr<TBitmap> LoadGridBitmap(const std::string& Name)
{
    QImage image;
    // The names split over three drawing functions by their sizes and key colours; the comparison
    // is exact, including case.
    if (Name == "DBG_SMDOWN" || Name == "DBG_SMUP")
        image = SortMarker(Name == "DBG_SMDOWN");
    else if (Name == "DBG_MSDOT" || Name == "DBG_MSARROW")
        image = SelectionMark(Name == "DBG_MSARROW");
    else if (std::find(kGlyphNames.begin(), kGlyphNames.begin() + 7, Name) != kGlyphNames.begin() + 7)
        image = FieldGlyph(Name);
    else
        return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image, pf4bit);
    return bitmap;
}

TBitmap* GridGlyph(int Index)
{
    // The cache owns the bitmaps until the program ends, so callers must not delete what they get,
    // and a change to one is seen by all. Slots are filled without a lock, which ties calls to one
    // thread.
    static std::array<std::unique_ptr<TBitmap>, 9> cache;
    if (Index < 0 || Index >= 9)
        return nullptr;
    auto& slot = cache[static_cast<std::size_t>(Index)];
    if (!slot)
        slot = LoadGridBitmap(kGlyphNames[static_cast<std::size_t>(Index)]);
    return slot.get();
}
