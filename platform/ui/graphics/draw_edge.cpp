/*
 * Paints bevelled or plain one-pixel frames by filling thin rectangles. DrawEdge makes up to two
 * passes, outer then inner; each draws through drawOne and then moves a working copy of the
 * rectangle inward with shrink, which is what puts the second pass inside the first.
 * FrameRectColor is a single drawOne pass with one colour.
 */
#include "platform/ui/graphics/draw_edge.h"

#include <QPainter>

#include "platform/ui/graphics/graphics.h"

namespace {

// One edge: top-left lines in TopLeft, bottom-right lines in BottomRight, on the border of R.
void drawOne(QPainter& p, const QRect& r, TColor topLeft, TColor bottomRight, unsigned flags)
{
    // A 2 by 2 rectangle is 0 by 0 after a full outer pass, so its inner pass stops here.
    if (r.width() <= 0 || r.height() <= 0) return;
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    if (flags & BF_LEFT) p.fillRect(QRect(l, t, 1, r.height()), ColorToQColor(topLeft));
    if (flags & BF_TOP) p.fillRect(QRect(l, t, r.width(), 1), ColorToQColor(topLeft));
    // Filled after left and top, so right and bottom own the shared corner pixels.
    if (flags & BF_RIGHT) p.fillRect(QRect(rr, t, 1, r.height()), ColorToQColor(bottomRight));
    if (flags & BF_BOTTOM) p.fillRect(QRect(l, b, r.width(), 1), ColorToQColor(bottomRight));
}

QRect shrink(const QRect& r, unsigned flags)
{
    return r.adjusted(flags & BF_LEFT ? 1 : 0, flags & BF_TOP ? 1 : 0, flags & BF_RIGHT ? -1 : 0,
                      flags & BF_BOTTOM ? -1 : 0);
}

}  // namespace

void DrawEdge(QPainter& Painter, QRect& R, unsigned Edge, unsigned Flags)
{
    QRect r = R;
    if (Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (Edge & BDR_RAISEDOUTER) drawOne(Painter, r, cl3DLight, cl3DDkShadow, Flags);
        else drawOne(Painter, r, clBtnShadow, clBtnHighlight, Flags);
        r = shrink(r, Flags);
    }
    if (Edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (Edge & BDR_RAISEDINNER) drawOne(Painter, r, clBtnHighlight, clBtnShadow, Flags);
        else drawOne(Painter, r, cl3DDkShadow, cl3DLight, Flags);
        r = shrink(r, Flags);
    }
    // With both edges on all four sides, 20 by 10 comes back as 16 by 6.
    if (Flags & BF_ADJUST) R = r;
}

void FrameRectColor(QPainter& Painter, const QRect& R, int Color)
{
    drawOne(Painter, R, Color, Color, BF_RECT);
}
