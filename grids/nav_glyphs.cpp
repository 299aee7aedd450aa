/*
 * Draws the navigator's button pictures at run time from a table that maps each name to a small
 * painting function. LoadNavGlyph looks the name up, runs its function in navy on the left half of
 * a fuchsia strip, then runs it again on a transparent square. That second drawing serves only as
 * a stencil, from which the disabled look in the right half is tinted. The painting functions
 * start with no pen and set the brush or pen they need.
 */
#include "grids/nav_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace {

// The coordinates in the shapes are literals made for this size, so changing it alone does not
// scale the pictures.
constexpr int S = 13;  // glyph size

using Shape = std::function<void(QPainter& p, const QColor& ink)>;

// x is the left edge, here the tip; the base stands 4 pixels to the right. In rightTriangle x is
// the base, so both cover the same columns for the same x.
void leftTriangle(QPainter& p, int x, const QColor& ink)
{
    p.setBrush(ink);
    p.drawPolygon(QPolygon({QPoint(x, 6), QPoint(x + 4, 2), QPoint(x + 4, 10)}));
}

void rightTriangle(QPainter& p, int x, const QColor& ink)
{
    p.setBrush(ink);
    p.drawPolygon(QPolygon({QPoint(x + 4, 6), QPoint(x, 2), QPoint(x, 10)}));
}

void funnel(QPainter& p, const QColor& ink)
{
    p.setBrush(ink);
    p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(11, 2), QPoint(7, 7), QPoint(7, 11), QPoint(5, 11), QPoint(5, 7)}));
}

void flag(QPainter& p, const QColor& ink)
{
    p.setBrush(ink);
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(9, 1), QPoint(9, 11), QPoint(6, 8), QPoint(3, 11)}));
}

void cross(QPainter& p, int x, int y, int size, const QColor& ink)
{
    p.setPen(QPen(ink, 2));
    p.drawLine(x, y, x + size, y + size);
    p.drawLine(x + size, y, x, y + size);
    // The pen is taken away again so that a shape filled after the cross gets no outline.
    p.setPen(Qt::NoPen);
}

const std::map<std::string, Shape>& shapes()
{
    // Built on the first call and only read afterwards. Keys must be upper case, because
    // LoadNavGlyph converts the requested name before searching.
    static const std::map<std::string, Shape> table = {
        {"DBX_FIRST", [](QPainter& p, const QColor& c) { p.fillRect(2, 2, 2, 9, c); leftTriangle(p, 5, c); }},
        {"DBX_RW", [](QPainter& p, const QColor& c) { leftTriangle(p, 1, c); leftTriangle(p, 6, c); }},
        {"DBX_PRIOR", [](QPainter& p, const QColor& c) { leftTriangle(p, 4, c); }},
        {"DBX_NEXT", [](QPainter& p, const QColor& c) { rightTriangle(p, 4, c); }},
        {"DBX_FF", [](QPainter& p, const QColor& c) { rightTriangle(p, 2, c); rightTriangle(p, 7, c); }},
        {"DBX_LAST", [](QPainter& p, const QColor& c) { rightTriangle(p, 3, c); p.fillRect(9, 2, 2, 9, c); }},
        {"DBX_INSERT", [](QPainter& p, const QColor& c) { p.fillRect(5, 2, 3, 9, c); p.fillRect(2, 5, 9, 3, c); }},
        {"DBX_DELETE", [](QPainter& p, const QColor& c) { p.fillRect(2, 5, 9, 3, c); }},
        {"DBX_EDIT",
         [](QPainter& p, const QColor& c) {
             p.setBrush(c);
             p.drawPolygon(QPolygon({QPoint(2, 11), QPoint(2, 8), QPoint(8, 2), QPoint(11, 5), QPoint(5, 11)}));
         }},
        {"DBX_POST",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 2));
             p.drawPolyline(QPolygon({QPoint(2, 6), QPoint(5, 9), QPoint(11, 3)}));
         }},
        {"DBX_CANCEL", [](QPainter& p, const QColor& c) { cross(p, 3, 3, 7, c); }},
        {"DBX_REFRESH",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 2));
             // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
             // The arc starts at the top and runs three quarters round to the right side, leaving
             // the upper right open for the arrow head.
             p.drawArc(QRect(2, 2, 9, 9), 90 * 16, 270 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPolygon(QPolygon({QPoint(6, 0), QPoint(10, 2), QPoint(6, 5)}));
         }},
        {"DBX_LOCAT",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 2));
             p.drawEllipse(QRect(1, 1, 7, 7));
             p.drawLine(7, 7, 11, 11);
         }},
        {"DBX_FILTER", [](QPainter& p, const QColor& c) { funnel(p, c); }},
        {"DBX_FILTERC", [](QPainter& p, const QColor& c) { funnel(p, c); cross(p, 8, 7, 4, QColor(192, 0, 0)); }},
        {"DBX_MARK", [](QPainter& p, const QColor& c) { flag(p, c); }},
        {"DBX_GOTO",
         [](QPainter& p, const QColor& c) {
             flag(p, c);
             // A fixed colour shows in the normal look only; the disabled look takes just the
             // opacity of the shape and tints it uniformly.
             p.fillRect(0, 5, 4, 2, QColor(0, 128, 0));
         }},
        {"DBX_CLRBM", [](QPainter& p, const QColor& c) { flag(p, c); cross(p, 6, 6, 5, QColor(192, 0, 0)); }},
    };
    return table;
}

}  // namespace

std::unique_ptr<TBitmap> LoadNavGlyph(const std::string& Name)
{
    std::string key = Name;
    // The unsigned char parameter matters: std::toupper is undefined for the negative values that
    // a plain char can hold.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const auto it = shapes().find(key);
    if (it == shapes().end()) return nullptr;
    QImage strip(2 * S, S, QImage::Format_RGB32);
    const QColor key_(255, 0, 255);
    strip.fill(key_);
    {
        // The enclosing block ends this painter before the strip is passed on; the inner block
        // does the same for the stencil before its pixels are read.
        QPainter p(&strip);
        p.setPen(Qt::NoPen);
        it->second(p, QColor(0, 0, 128));
        // The disabled look: the same shape embossed, white one pixel right and down, gray in place.
        QImage shape(S, S, QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        {
            QPainter q(&shape);
            q.setPen(Qt::NoPen);
            it->second(q, Qt::black);
        }
        // Makes a one-colour copy of the stencil: pixels with an alpha above 96 become opaque in
        // the given colour, all others fully transparent, so the fuchsia shows through.
        auto tinted = [&](const QColor& c) {
            QImage t = shape;
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x)
                    if (qAlpha(shape.pixel(x, y)) > 96) t.setPixel(x, y, c.rgb());
                    else t.setPixel(x, y, 0);
            return t;
        };
        // White goes first and gray over it, so white remains only as an edge at the lower right.
        // White pixels shifted past the strip's border are clipped.
        p.drawImage(S + 1, 1, tinted(Qt::white));
        p.drawImage(S, 0, tinted(QColor(128, 128, 128)));
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(strip, pf24bit);
    return bitmap;
}
