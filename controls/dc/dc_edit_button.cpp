/*
 * Draws small buttons onto a host widget and feeds them its mouse events, so the buttons are plain
 * objects and not widgets. A list object owns them and watches the host through an event filter:
 * paint events end in Compose, which builds one button's picture from face, frame, glyph and
 * caption, and mouse events end in HandleMouse, which moves the button between up, hot and down
 * and fires its click. The state set there decides the brush, the frame and the one-pixel shift of
 * the next picture. Geometry is in the host's client coordinates. HookOwner has to be called
 * before the list sees host events, and captions are measured ahead of painting, so a change of
 * text, font or markup must go through its setter.
 */
#include "controls/dc/dc_edit_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cctype>

#include "controls/dc/dc_edit_tools.h"
#include "controls/rx/rx_drawing.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/ui/graphics/draw_edge.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/graphics/image_list.h"

namespace {

constexpr TColor kKey = clFuchsia;

// The canvas for the built-in glyphs. It is filled with the key colour, so every pixel the drawing
// leaves alone turns transparent once LoadDCBitmap names that colour as the key.
QImage keyedImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ColorToQColor(kKey));
    return img;
}

// A down-pointing triangle of the given width centred in the image, its top at Top.
void arrow(QPainter& p, int w, int top, int size, QColor c)
{
    // Row i is 2 * (size - i) - 1 pixels wide and starts i pixels further right. With w = 9 and
    // size = 5, left is 0 and the rows are 9, 7, 5, 3 and 1 pixels wide.
    const int left = (w - (2 * size - 1)) / 2;
    for (int i = 0; i < size; ++i) p.fillRect(left + i, top + i, 2 * (size - i) - 1, 1, c);
}

QRect qrect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// The class library's two-colour pattern brush.
QBrush checkered(TColor a, TColor b)
{
    // Colour a sits on one diagonal of the tile and b on the other, so the repeated 2x2 tile
    // alternates pixel by pixel in both directions.
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixelColor(0, 0, ColorToQColor(a));
    tile.setPixelColor(1, 1, ColorToQColor(a));
    tile.setPixelColor(1, 0, ColorToQColor(b));
    tile.setPixelColor(0, 1, ColorToQColor(b));
    return QBrush(tile);
}

void edge(QPainter& p, const QRect& r, unsigned e, unsigned f)
{
    // The copy keeps r untouched, so a caller can draw several edges on the same rectangle one
    // after the other.
    QRect x = r;
    DrawEdge(p, x, e, f);
}

// The rounded look of style 6.
void drawRounded(QPainter& p, int w, int h, int state)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    // At rest the outline is inset by one pixel and has no shadow line. The other states use the
    // full size, so the button seems to grow when the pointer reaches it.
    if (state == bsUp) {
        p.setPen(ColorToQColor(RGB(215, 215, 225)));
        p.setBrush(ColorToQColor(RGB(255, 255, 222)));
        p.drawRoundedRect(QRect(1, 1, w - 3, h - 3), 3, 3);
        return;
    }
    p.setPen(ColorToQColor(RGB(227, 227, 225)));
    p.setBrush(ColorToQColor(RGB(255, 255, 222)));
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 4, 4);
    const int L = 0, T = 0, R = w, B = h;
    std::vector<QPoint> line;
    // The dark line runs along the right and bottom sides when hot, which lifts the button, and
    // along the left and top otherwise, which sinks it. Its two end points are then lightened to
    // soften the corners.
    if (state == bsHot)
        line = {{R - 3, T + 3}, {R - 3, B - 4}, {R - 4, B - 4}, {R - 4, B - 3}, {L + 2, B - 3}};
    else
        line = {{L + 1, B - 5}, {L + 1, T + 2}, {L + 2, T + 2}, {L + 2, T + 1}, {R - 4, T + 1}};
    p.setPen(ColorToQColor(RGB(115, 115, 113)));
    p.drawPolyline(line.data(), int(line.size()));
    p.setPen(ColorToQColor(RGB(215, 215, 225)));
    p.drawPoint(line.front());
    p.drawPoint(line.back());
}

}  // namespace

// Draws one of the built-in glyphs by name, ignoring case, and hands it over as a 24-bit bitmap
// with a fixed transparent colour. An unknown name throws before Bitmap is touched.
void LoadDCBitmap(TBitmap& Bitmap, const std::string& Name)
{
    const std::string n = UpperCase(Name);
    QImage img;
    const QColor ink = Qt::black;
    if (n == "DC_BTNPOPUP" || n == "DC_BTNCOMBO" || n == "DC_FLATCHOICE") {
        img = keyedImage(n == "DC_BTNPOPUP" ? 9 : 7, n == "DC_BTNPOPUP" ? 6 : 4);
        QPainter p(&img);
        // The arrow size is half the odd image width, rounded up, so the top row fills the image:
        // width 7 gives size 4 and rows of 7, 5, 3 and 1.
        arrow(p, img.width(), 0, (img.width() + 1) / 2, ink);
    } else if (n == "DC_BTNELLIPSIS") {
        img = keyedImage(10, 2);
        QPainter p(&img);
        for (int i = 0; i < 3; ++i) p.fillRect(i * 4, 0, 2, 2, ink);
    } else if (n == "DC_MV_INVALIDVALUE") {
        img = keyedImage(14, 14);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(128, 0, 0));
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(0, 0, 13, 13);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(4, 4, 9, 9);
        p.drawLine(9, 4, 4, 9);
    } else {
        throw EResNotFound(Format("Resource %s not found", Name));
    }
    Bitmap.SetImage(img, pf24bit);
    Bitmap.TransparentMode = tmFixed;
    Bitmap.SetTransparentColor(kKey);
    Bitmap.SetTransparent(true);
}

// Computes the glyph rectangle G and the caption rectangle C for a button of the given size.
// Layout 0 puts the glyph at the left, 1 at the right, 3 above the caption, 4 below it, and other
// values centre the pair in a row. A margin of 3 is kept at the sides, and a gap of 3 separates
// glyph and caption only when both have a width.
void EditButtonLayout(int Layout, int Width, int Height, int GW, int GH, int CW, int CH, bool Down, int Style,
                      int Kind, TRect& G, TRect& C)
{
    const int g = (CW != 0 && GW != 0) ? 3 : 0;
    int x = 3, y = 3;
    switch (Layout) {
    case 0: x = 3; y = (Height - GH) / 2; break;
    case 1: x = Width - GW - 3; y = (Height - GH) / 2; break;
    case 3: x = (Width - GW - 6) / 2 + 3; y = (Height - GH - CH - (g + 6)) / 2 + 3; break;
    case 4: x = (Width - GW - 6) / 2 + 3; y = (Height - GH - CH - (g + 6)) / 2 + g + CH + 3; break;
    default:
        // Example with Width 60, GW 9 and CW 20: 9 + 20 + 3 + 6 = 38 fits, so x = (60 - 29 - 9) /
        // 2 + 3 = 14, and the caption rectangle starts at 14 + 9 + 3 = 26. When the pair does not
        // fit, it starts at the margin and the caption is cut at its right end.
        x = GW + CW + g + 6 >= Width ? 3 : (Width - GW - CW - (g + 6)) / 2 + 3;
        y = (Height - GH) / 2;
        break;
    }
    // Without a glyph G is empty but still sits at the margin, because the caption rectangle below
    // is derived from its edges.
    G = (GW == 0 || GH == 0) ? TRect{3, 3, 3, 3} : TRect{x, y, x + GW, y + GH};
    switch (Layout) {
    case 0: C = {G.Right + g, 0, G.Right + g + CW, Height}; break;
    case 1: C = {3, 0, G.Left - g, Height}; break;
    case 3: C = {3, G.Bottom + g, Width - 3, Height}; break;
    case 4: C = {3, 0, Width - 3, G.Top - g}; break;
    default: C = {G.Right + g, 0, Width - 3, Height}; break;
    }
    // Side-by-side layouts centre the caption vertically, stacked ones horizontally. With Height
    // 20 and CH 13, Top becomes 7 / 2 = 3 and Bottom 16. A caption larger than its space keeps the
    // full space instead.
    if (Layout <= 2 || Layout > 4) {
        if (C.Height() > CH) {
            C.Top += (C.Height() - CH) / 2;
            C.Bottom = C.Top + CH;
        }
    } else if (C.Width() > CW) {
        C.Left += (C.Width() - CW) / 2;
        C.Right = C.Left + CW;
    }
    C = {C.Left, C.Top, C.Right + 2, C.Bottom + 2};
    const bool colourOnly = Style == 3 || Style == 4 || Style == 7 || Style == 8 || Style == 9;
    // A pressed button moves its content one pixel right and down. The styles listed in colourOnly
    // show the press by colour or frame alone, and a push button of style 5 moves its glyph but
    // not its caption.
    if (Down && !colourOnly) {
        G = {G.Left + 1, G.Top + 1, G.Right + 1, G.Bottom + 1};
        if (!(Style == 5 && Kind == kPushButton)) C = {C.Left + 1, C.Top + 1, C.Right + 1, C.Bottom + 1};
    }
}

// ---------------------------------------------------------------------------------------------------------
TDCEditButton::TDCEditButton(QWidget* Control) : control_(Control)
{
    // A button needs a host widget from the start, so a null one is refused before anything is
    // loaded.
    if (!Control) throw EInvalidCast("Invalid class typecast");
    LoadDCBitmap(glyph_, "DC_BTNPOPUP");
    measureCaption();
}

TDCEditButton::~TDCEditButton() = default;

// Returns the state actually in force. The handler runs first, on every call, even when the state
// stays the same. HandleMouse compares the result with what it asked for before it counts a click.
std::uint8_t TDCEditButton::SetState(std::uint8_t Value)
{
    if (OnStateChange) OnStateChange(this, Value);
    if (Value != state_) {
        state_ = Value;
        // In release-toggle mode Down mirrors the pressed look, so leaving bsDown clears it here.
        // HandleMouse relies on this and puts its own value back afterwards.
        if (releaseToggle_ && Value != bsDown) Down = false;
    }
    return state_;
}

// Right and Bottom of R are taken as width and height, not as edges: {10, 2, 16, 18} gives a
// button that covers x 10 to 25 and y 2 to 19.
void TDCEditButton::SetBounds(const TRect& R)
{
    Left = R.Left;
    Top = R.Top;
    SetWidth(R.Right);
    Height = R.Bottom;
}

// A hidden button has width_ 0 and keeps its real width in savedWidth_, so a width set while
// hidden takes effect when the button is shown again.
void TDCEditButton::SetWidth(int Value)
{
    if (visible_) width_ = Value;
    else savedWidth_ = Value;
}

void TDCEditButton::SetVisible(bool Value)
{
    if (Value == visible_) return;
    // Taken before the widths are swapped, so the host repaints the area the button really covers,
    // both when it appears and when it goes.
    const TRect covered = {Left, Top, Left + (visible_ ? width_ : savedWidth_), Top + Height};
    visible_ = Value;
    if (Value) {
        width_ = savedWidth_;
    } else {
        savedWidth_ = width_;
        width_ = 0;
    }
    if (control_) control_->update(qrect(covered));
}

void TDCEditButton::SetEnabled(bool Value)
{
    if (Value == enabled_) return;
    enabled_ = Value;
    Invalidate();
}

void TDCEditButton::SetCaption(const std::string& Value)
{
    caption_ = Value;
    measureCaption();
}

void TDCEditButton::SetFont(const TFont& Value)
{
    Font = Value;
    measureCaption();
}

void TDCEditButton::SetMarkup(bool Value)
{
    if (Value == markup_) return;
    markup_ = Value;
    measureCaption();
    Invalidate();
}

void TDCEditButton::SetShowCaption(bool Value)
{
    showCaption_ = Value;
    Invalidate();
}

void TDCEditButton::SetImages(TCustomImageList* Value)
{
    images_ = Value;
    measureCaption();
    Invalidate();
}

void TDCEditButton::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    Invalidate();
}

// Copies the picture along with its transparent mode and colour. A null Value empties the glyph,
// which lets a picture from the image list take its place.
void TDCEditButton::SetGlyph(const TBitmap* Value)
{
    if (Value) {
        glyph_.Assign(Value);
        glyph_.TransparentMode = Value->TransparentMode;
        glyph_.SetTransparentColor(Value->TransparentColor());
    } else {
        glyph_.SetSize(0, 0);
    }
    glyph_.SetTransparent(true);
    Invalidate();
}

void TDCEditButton::SetOwnerHot(bool Value)
{
    if (Value == ownerHot_) return;
    ownerHot_ = Value;
    // The state is reset directly, so OnStateChange is not called and no repaint is requested from
    // here.
    if (!Value) state_ = bsUp;
}

void TDCEditButton::SetReleaseToggle(bool Value)
{
    // Both tests need the old mode, so releaseToggle_ is assigned last. Plain check buttons keep
    // their position in state_, release-toggle ones in Down; a button that is down when the mode
    // is switched on therefore has to carry that over.
    if (!releaseToggle_ && state_ != bsDown) Down = false;
    if (Value && Kind == kCheckButton && state_ == bsDown) Down = true;
    releaseToggle_ = Value;
}

// Stores the caption size that Compose passes to EditButtonLayout. Measuring needs a painter, and
// the one-pixel image supplies it without a visible surface. Markup text is measured with the
// image list too, which is why SetImages also comes through here.
void TDCEditButton::measureCaption()
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter p(&scratch);
    TCanvas canvas(&p);
    canvas.Font = Font;
    if (markup_) {
        TPoint extent;
        DrawMarkupText(canvas, caption_.c_str(), TRect{0, 0, 0, 0}, false, DT_END_ELLIPSIS, images_, extent);
        captionExtent_ = extent;
    } else {
        TRect r{0, 0, 500, 500};
        DrawText(canvas, caption_, r, DT_CALCRECT | DT_END_ELLIPSIS);
        captionExtent_ = {r.Width(), r.Height()};
    }
}

// The right and bottom edges are outside: a button at Left 10 with width 16 takes x 10 to 25. A
// hidden or disabled button reports false, but OnHitTest is asked in every case and has the last
// word.
bool TDCEditButton::ContainsPoint(int X, int Y)
{
    bool inside = visible_ && enabled_ && X >= Left && Y >= Top && X < Left + width_ && Y < Top + Height;
    if (OnHitTest) OnHitTest(this, X, Y, inside);
    return inside;
}

// Advances the state for one mouse event. ButtonHeld tells whether the left button is down after
// the event, so a non-move with it held is a press and one without is a release. The result tells
// whether the change of state led to a repaint request.
bool TDCEditButton::HandleMouse(int X, int Y, bool ButtonHeld, bool IsMove)
{
    const std::uint8_t old = state_;
    const bool inside = ContainsPoint(X, Y);
    const bool release = !IsMove && !ButtonHeld;
    const bool press = !IsMove && ButtonHeld;
    bool clickAfter = false;
    if (!enabled_) {
        SetState(inside ? bsHot : bsUp);
    } else if (Kind == kPushButton) {
        if (!inside) {
            SetState(bsUp);
        } else if (IsMove) {
            // A drag only presses the button if the press began on it. Entering with the mouse
            // button held from elsewhere gives the hot look and clears MouseDownHere, so the
            // release will not click.
            if (!ButtonHeld || !MouseDownHere) {
                SetState(bsHot);
                MouseDownHere = false;
            } else {
                SetState(bsDown);
            }
        } else if (release) {
            SetState(bsHot);
            // An ordinary click runs hot, down with MouseDownHere set, then hot again on release,
            // and fires since the state changed. Dragging out and letting go there ends at bsUp
            // without a click. Style 3 also accepts a release whose press was not seen here.
            clickAfter = (MouseDownHere || Style == 3) && state_ != old;
        } else {
            SetState(bsDown);
            MouseDownHere = true;
        }
        if (release) MouseDownHere = false;
    } else if (Kind == kCheckButton && releaseToggle_) {
        if (!inside) {
            // Outside the button a latched one stays down, one with a pending press stays hot, and
            // the rest go up.
            SetState(Down ? bsDown : MouseDownHere ? bsHot : bsUp);
        } else if (IsMove) {
            if ((ButtonHeld && MouseDownHere) || Down) {
                SetState(bsDown);
            } else {
                SetState(ButtonHeld ? bsUp : bsHot);
                MouseDownHere = false;
            }
        } else if (release) {
            if (MouseDownHere || Style == 3) {
                // The first full click turns Down on and asks for bsDown, the second turns it off
                // and asks for bsHot. If SetState ends in another state, Down returns to its
                // earlier value and no click fires.
                Down = !Down;
                const std::uint8_t want = Down ? bsDown : bsHot;
                const bool wasDown = Down;
                if (SetState(want) == want) {
                    Down = wasDown;  // going up cleared it already; going down keeps it
                    Click();
                } else {
                    Down = !wasDown;
                }
            }
        } else if (press) {
            SetState(bsDown);
            MouseDownHere = true;
        }
        if (release) MouseDownHere = false;
    } else if (Kind == kCheckButton) {
        if (!inside) {
            // In this mode state_ itself is the latch, so leaving, hovering or releasing must not
            // disturb bsDown. Only a press changes it.
            if (state_ != bsDown) SetState(bsUp);
        } else if (!ButtonHeld) {
            if (state_ != bsDown) SetState(bsHot);
        } else if (press) {
            // The press flips the latch at once, without waiting for the release: up or hot goes
            // down, and down goes to hot because the pointer is still over the button.
            const std::uint8_t next = state_ == bsUp ? bsDown : state_ == bsDown ? bsHot : bsDown;
            clickAfter = SetState(next) == next;
        }
    }
    bool repainted = false;
    if (state_ != old) {
        // A change between up and hot is skipped for style 0, which draws both alike, and while
        // ownerHot_ is set. A change into or out of bsDown is repainted in every style.
        const bool plain = (state_ == bsUp || state_ == bsHot) && (old == bsUp || old == bsHot);
        if (!plain || (Style != 0 && !ownerHot_)) {
            Invalidate();
            repainted = true;
        }
    }
    if (clickAfter) Click();
    return repainted;
}

// Brings the button back to rest, judged by where the pointer is now and not by the last event
// seen. A check button without AutoRelease keeps its state, so its latch survives.
void TDCEditButton::ResetState()
{
    if (!(Kind == kCheckButton && !AutoRelease)) {
        bool over = false;
        if (control_) {
            const QPoint c = control_->mapFromGlobal(QCursor::pos());
            over = ContainsPoint(c.x(), c.y());
        }
        SetState(over ? bsHot : bsUp);
    }
    MouseDownHere = false;
    Down = false;
    Invalidate();
}

void TDCEditButton::Click()
{
    // Set before the handler runs, so the handler can ask the list which button was clicked. A
    // button outside a list has no Buttons pointer.
    if (Buttons) Buttons->ActiveButton = this;
    if (OnClick) OnClick(this);
}

void TDCEditButton::Invalidate()
{
    ++repaints_;
    // Only schedules a repaint. The picture is composed later, when the host's paint event reaches
    // the list. The counter above grows even for a hidden button.
    if (control_ && visible_) control_->update(qrect(GetBoundsRect()));
}

int TDCEditButton::GetGlyphWidth() const
{
    // The image list counts only when there is no own glyph and an index is set. drawGlyph uses
    // the same test; the two must agree, or the layout reserves the wrong space.
    if (images_ && glyph_.Empty() && imageIndex_ != -1) return images_->Width();
    return glyph_.Width();
}

int TDCEditButton::GetGlyphHeight() const
{
    if (images_ && glyph_.Empty() && imageIndex_ != -1) return images_->Height();
    return glyph_.Height();
}

// Compares caption and image index only; position, style and hint play no part. DataStored builds
// on this.
bool TDCEditButton::SameAs(const TDCEditButton& Other) const
{
    return caption_ == Other.caption_ && imageIndex_ == Other.imageIndex_;
}

QBrush TDCEditButton::faceBrush() const
{
    const bool hotOrDown = state_ == bsHot || state_ == bsDown;
    const TColor c = ColorToRGB(Color);
    const bool silver = c == RGB(192, 192, 192);
    // Compares the symbolic colour, while silver above tests the resolved RGB value. A Color of
    // clBtnFace therefore counts as face whatever shade the system gives it.
    const bool face = Color == clBtnFace;
    if (enabled_ || DisabledStyle == 2) {
        switch (Style) {
        case 3:
            if (hotOrDown) return ColorToQColor(clHighlight);
            break;
        case 4:
            // White gets the pattern in every state but up, and at design time also at rest.
            // Silver gets it when hot or down, and the button face colour only if PatternWhenDown
            // is set as well.
            if ((c == clWhite && (state_ != bsUp || DesignTime)) ||
                (hotOrDown && (silver || (face && PatternWhenDown))))
                return checkered(clWhite, clBtnFace);
            break;
        case 5:
            if (Kind == kCheckButton && state_ == bsDown && (silver || face)) return checkered(clWhite, clBtnFace);
            break;
        case 7:
            if (state_ == bsDown) return (silver || face) ? checkered(clWhite, clBtnFace) : ColorToQColor(clBtnFace);
            break;
        default: break;
        }
    } else if (DisabledStyle == 1 && Style != 6) {
        return checkered(RGB(230, 230, 230), clBtnFace);
    }
    return ColorToQColor(Color);
}

void TDCEditButton::DrawFrame(QPainter& p)
{
    const int w = width_, h = Height;
    const QRect r(0, 0, w, h);
    // A disabled button is framed as if it were up, whatever state_ says.
    const int state = enabled_ ? int(state_) : int(bsUp);
    const TColor c = ColorToRGB(Color);
    const bool silver = c == RGB(192, 192, 192), gray = c == RGB(128, 128, 128);
    const bool glyphPush = Kind == kPushButton && GetGlyphWidth() > 0;
    auto doubleFrame = [&] {
        FrameRectColor(p, r, clBtnFace);
        FrameRectColor(p, r.adjusted(1, 1, -1, -1), clBtnShadow);
    };
    // At design time a resting button gets a visible frame, since styles 1, 4 and 7 would
    // otherwise draw none and the button could not be made out on the form.
    if (state == bsUp && DesignTime) {
        switch (Style) {
        case 0: edge(p, r, EDGE_RAISED, BF_RECT); return;
        case 1: edge(p, r, BDR_RAISEDINNER, BF_RECT); return;
        case 2:
            if (enabled_) edge(p, r, BDR_RAISEDINNER, BF_RECT);
            else FrameRectColor(p, r, clWindow);
            return;
        case 3: doubleFrame(); return;
        case 4:
            edge(p, r, BDR_RAISEDINNER, BF_TOPLEFT);
            edge(p, r, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
            return;
        case 6: drawRounded(p, w, h, bsUp); return;
        case 7: FrameRectColor(p, r, clBlack); return;
        default: return;
        }
    }
    switch (Style) {
    case 0:
        if (state == bsDown) {
            FrameRectColor(p, r, clBtnShadow);
        } else if (!enabled_) {
            edge(p, r, BDR_RAISEDOUTER, BF_TOPLEFT);
            edge(p, r, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
            const QRect in = r.adjusted(1, 1, -1, -1);
            edge(p, in, BDR_RAISEDINNER, BF_TOPLEFT);
            edge(p, in, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
        } else {
            edge(p, r, EDGE_RAISED, BF_RECT);
        }
        break;
    case 1:
    case 2:
        if (state == bsDown) edge(p, r, BDR_SUNKENOUTER, BF_RECT);
        else if (state == bsHot || ownerHot_) edge(p, r, BDR_RAISEDINNER, BF_RECT);
        else if (Style == 2) {
            // At rest style 2 draws its frame in the host's field colour, so the border blends
            // into the field until the pointer arrives.
            QWidget* owner = control_;
            FrameRectColor(p, r, owner ? QColorToColor(owner->palette().color(QPalette::Base)) : clWindow);
        }
        break;
    case 3: doubleFrame(); break;
    case 4:
        if (state == bsDown) {
            edge(p, r, BDR_SUNKENOUTER, BF_BOTTOMRIGHT);
            edge(p, r, gray ? BDR_SUNKENINNER : BDR_SUNKENOUTER, BF_TOPLEFT);
        } else if (state == bsHot || ownerHot_) {
            edge(p, r, BDR_RAISEDINNER, BF_TOPLEFT);
            edge(p, r, gray ? BDR_RAISEDOUTER : BDR_RAISEDINNER, BF_BOTTOMRIGHT);
        }
        break;
    case 5:
        // A style 5 push button with a glyph gets no outer frame here; drawGlyph puts the frame
        // around the glyph instead.
        if (state == bsUp || glyphPush) break;
        if (state == bsHot) {
            if (silver) edge(p, r, BDR_RAISEDINNER, BF_RECT);
            else {
                edge(p, r, BDR_RAISEDINNER, BF_TOPLEFT);
                edge(p, r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
            }
        } else if (silver) {
            edge(p, r, BDR_SUNKENOUTER, BF_RECT);
        } else {
            edge(p, r, BDR_SUNKENINNER, BF_TOPLEFT);
            edge(p, r, BDR_SUNKENOUTER, BF_BOTTOMRIGHT);
        }
        break;
    case 6: drawRounded(p, w, h, state); break;
    case 7:
        if (state == bsHot) FrameRectColor(p, r, clBlack);
        break;
    default: break;
    }
}

void TDCEditButton::drawGlyph(QPainter& p, const TRect& r)
{
    TCanvas canvas(&p);
    const bool useImages = images_ && glyph_.Empty() && imageIndex_ != -1;
    // Style 9 takes the dimmed path while down even when enabled; the highlighted copy at the end
    // is then drawn over it.
    const bool dim = (!enabled_ && DisabledStyle != 2) || (Style == 9 && state_ == bsDown);
    TBitmap source;
    if (useImages) {
        QImage img(images_->Width(), images_->Height(), QImage::Format_RGB32);
        // The list's picture is drawn on white, and white is then used as the key, so white pixels
        // inside the picture become transparent as well.
        img.fill(Qt::white);
        QPainter ip(&img);
        TCanvas ic(&ip);
        images_->Draw(ic, 0, 0, imageIndex_);
        // The painter has to let go of the image before the image is handed on.
        ip.end();
        source.SetImage(img, pf24bit);
    } else {
        source.SetImage(glyph_.Image(), pf24bit);
    }
    if (source.Empty()) return;
    // Image-list pictures are prepared on white; glyphs name their own key colour.
    const TColor key = useImages ? clWhite : glyph_.TransparentColor();
    if (dim) {
        TBitmap scratch;
        if (DisabledStyle == 0) {
            // The embossed mask: the glyph's dark pixels in the shadow colour.
            QImage img = source.Image().convertToFormat(QImage::Format_RGB32);
            // In RGB32 pixel() returns opaque values, as rgb() does here, so the two can be
            // compared directly.
            const QRgb keyRgb = ColorToQColor(key).rgb();
            // Pixels with a grey value above 128 are dropped and darker ones turn into shadow. The
            // key needs its own test: fuchsia has a grey value of 127 and would otherwise be kept
            // as a dark pixel.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    img.setPixel(x, y, img.pixel(x, y) == keyRgb || qGray(img.pixel(x, y)) > 128
                                           ? keyRgb
                                           : ColorToQColor(clBtnShadow).rgb());
            scratch.SetImage(img, pf24bit);
        } else {
            ApplyBitmapEffect(&source, &scratch, beDisabled, key);
        }
        DrawBitmapRectKeyed(&canvas, r.Left, r.Top, r.Width(), r.Height(), &scratch, 0, 0, 0, 0, key);
    } else {
        DrawBitmapRectKeyed(&canvas, r.Left, r.Top, r.Width(), r.Height(), &source, 0, 0, 0, 0, key);
    }
    if (Style == 5 && Kind == kPushButton && enabled_) {
        // The frame lies two pixels outside the glyph. The layout margin of 3 leaves room for it:
        // a glyph at x = 3 gets its frame at x = 1.
        const QRect f = qrect(r).adjusted(-2, -2, 2, 2);
        const bool silver = ColorToRGB(Color) == RGB(192, 192, 192);
        if (DesignTime || state_ == bsHot) {
            if (silver) edge(p, f, BDR_RAISEDINNER, BF_RECT);
            else {
                edge(p, f, BDR_RAISEDINNER, BF_TOPLEFT);
                edge(p, f, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
            }
        } else if (state_ == bsDown) {
            if (silver) edge(p, f, BDR_SUNKENOUTER, BF_RECT);
            else {
                edge(p, f, BDR_SUNKENINNER, BF_TOPLEFT);
                edge(p, f, BDR_SUNKENOUTER, BF_BOTTOMRIGHT);
            }
        }
    }
    if (Style == 9 && state_ == bsDown && enabled_) {
        TBitmap hi;
        ApplyBitmapEffect(&source, &hi, beHighlighted, key);
        DrawBitmapRectKeyed(&canvas, r.Left, r.Top, r.Width(), r.Height(), &hi, 0, 0, 0, 0, key);
    }
}

void TDCEditButton::drawCaption(QPainter& p, TRect r)
{
    TCanvas canvas(&p);
    canvas.Font = Font;
    canvas.Brush.Style = bsClear;
    r.Right = std::min(r.Right, width_);
    const unsigned flags = DT_END_ELLIPSIS | (Layout >= 2 && Layout <= 4 ? DT_CENTER : 0);
    auto draw = [&](TRect at, TColor colour) {
        canvas.Font.Color = colour;
        if (markup_) {
            TPoint extent;
            DrawMarkupText(canvas, caption_.c_str(), at, true, flags, images_, extent);
        } else {
            DrawText(canvas, caption_, at, flags);
        }
    };
    if (!enabled_ && DisabledStyle == 0) {
        // The light copy goes one pixel right and down and must come first, so that the
        // shadow-coloured text lies on top and looks engraved.
        draw({r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1}, clWindow);
        draw(r, clBtnShadow);
        return;
    }
    if (!enabled_ && DisabledStyle == 1) {
        draw(r, clBtnShadow);
        return;
    }
    TColor colour = Font.Color;
    if (Style == 3 && (state_ == bsHot || state_ == bsDown)) colour = clHighlightText;
    if (Style == 9 && state_ == bsDown) {
        p.fillRect(qrect(r), ColorToQColor(clHighlight));
        colour = clHighlightText;
        QPen pen(ColorToQColor(clHighlightText), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines just past the rectangle, so it is
        // shrunk by one to keep the dots inside the filled area.
        p.drawRect(qrect(r).adjusted(0, 0, -1, -1));
    }
    draw(r, colour);
}

// Builds the whole button off screen in its own coordinates, with the origin at its top left
// corner. The picture is opaque and covers what the host painted beneath it.
QImage TDCEditButton::Compose()
{
    const int w = std::max(width_, 0), h = std::max(Height, 0);
    // An image of zero width or height cannot be painted on, so at least one pixel is made and the
    // drawing steps are skipped for an empty button.
    QImage picture(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    QPainter p(&picture);
    p.fillRect(picture.rect(), faceBrush());
    if (w > 0 && h > 0) {
        DrawFrame(p);
        TRect g, c;
        const bool showCap = showCaption_ && !caption_.empty();
        // A hidden or empty caption is passed with size 0, which removes the gap and centres the
        // glyph alone in the default layout.
        EditButtonLayout(Layout, w, h, GetGlyphWidth(), GetGlyphHeight(), showCap ? captionExtent_.X : 0,
                         showCap ? captionExtent_.Y : 0, state_ == bsDown, Style, Kind, g, c);
        if (g.Width() > 0) drawGlyph(p, g);
        if (showCap) drawCaption(p, c);
    }
    return picture;
}

void TDCEditButton::Paint(QPainter& Painter)
{
    if (!visible_ || !control_ || width_ <= 0 || Height <= 0) return;
    Painter.drawImage(Left, Top, Compose());
}

// ---------------------------------------------------------------------------------------------------------
class TDCEditButtons::Filter : public QObject {
public:
    explicit Filter(TDCEditButtons* List) : list_(List) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != list_->owner_) return false;
        return list_->ownerEvent(Event);
    }

private:
    TDCEditButtons* list_;
};

TDCEditButtons::TDCEditButtons(QWidget* Owner) : owner_(Owner), filter_(std::make_unique<Filter>(this)) {}

TDCEditButtons::~TDCEditButtons()
{
    // The filter comes off the host before the buttons go, so no host event can reach a list that
    // is being torn down.
    UnhookOwner();
    buttons_.clear();
}

// Appends a button that takes its defaults from the list and returns it. The list keeps ownership,
// and the pointer stays good while the list grows because the buttons are held by unique_ptr;
// Clear ends its life.
TDCEditButton* TDCEditButtons::Add()
{
    auto b = std::make_unique<TDCEditButton>(owner_.data());
    b->Index = GetCount();
    b->Name = Format("%s%d", b->Name, b->Index);
    // Drops the arrow the constructor loads, since an own glyph would hide the picture from the
    // image list.
    b->SetGlyph(nullptr);
    b->Grouped = true;
    b->Anchor = DefaultAnchor;
    b->WindowRelative = DefaultWindowRelative;
    b->SetImages(images_);
    b->Color = color_;
    b->Buttons = this;
    buttons_.push_back(std::move(b));
    return buttons_.back().get();
}

void TDCEditButtons::Clear()
{
    // Reset first, as it would otherwise point to a deleted button.
    ActiveButton = nullptr;
    buttons_.clear();
}

TDCEditButton* TDCEditButtons::GetItem(int Index) const
{
    if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", Index));
    return buttons_[size_t(Index)].get();
}

TDCEditButton* TDCEditButtons::FindByName(const std::string& Name) const
{
    for (auto& b : buttons_)
        if (SameText(b->Name, Name)) return b.get();
    return nullptr;
}

void TDCEditButtons::SetImages(TCustomImageList* Value)
{
    images_ = Value;
    for (auto& b : buttons_) b->SetImages(Value);
    PaintAll();
}

void TDCEditButtons::SetColor(TColor Value)
{
    // Only buttons that still wear the list's old colour follow the change; one given its own
    // colour keeps it. The loop must run before color_ is overwritten.
    for (auto& b : buttons_)
        if (b->Color == color_) b->Color = Value;
    color_ = Value;
}

void TDCEditButtons::ResetAll()
{
    for (auto& b : buttons_) b->ResetState();
    ActiveButton = nullptr;
}

void TDCEditButtons::HookOwner()
{
    if (hooked_ || !owner_) return;
    owner_->installEventFilter(filter_.get());
    // Without tracking Qt sends move events only while a mouse button is held, and the hot state
    // would not follow a hovering pointer.
    owner_->setMouseTracking(true);
    hooked_ = true;
}

void TDCEditButtons::UnhookOwner()
{
    if (!hooked_) return;
    if (owner_) owner_->removeEventFilter(filter_.get());
    hooked_ = false;
}

void TDCEditButtons::PaintAll(QPainter& Painter)
{
    if (UpdateCount != 0 || !ButtonsVisible) return;
    if (OnGetClipRegion) {
        QRegion region;
        OnGetClipRegion(this, region);
        // An empty region from the handler means no clipping, not that nothing is drawn.
        if (!region.isEmpty()) Painter.setClipRegion(region);
    }
    for (auto& b : buttons_) b->Paint(Painter);
}

void TDCEditButtons::PaintAll()
{
    for (auto& b : buttons_) b->Invalidate();
}

TRect TDCEditButtons::ButtonsBounds() const
{
    TRect u;
    bool any = false;
    for (auto& b : buttons_) {
        if (!b->Visible()) continue;
        const TRect r = b->GetBoundsRect();
        // The first visible button sets the rectangle as it is; merging it with the initial value
        // of u could pull in a corner that belongs to no button. With no visible button that
        // initial value is returned.
        if (!any) u = r;
        else u = {std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
                  std::max(u.Bottom, r.Bottom)};
        any = true;
    }
    return u;
}

QPoint TDCEditButtons::toOwner(const TDCEditButton&, QPoint Screen) const
{
    // A top-level owner's window origin and its client origin coincide here (the popups have no frame),
    // so window-relative and client-relative hit points are one conversion.
    return owner_ ? owner_->mapFromGlobal(Screen) : Screen;
}

bool TDCEditButtons::ButtonAt(QPoint Screen, TDCEditButton** Button) const
{
    for (auto& b : buttons_) {
        const QPoint p = toOwner(*b, Screen);
        if (b->ContainsPoint(p.x(), p.y())) {
            if (Button) *Button = b.get();
            return true;
        }
    }
    if (Button) *Button = nullptr;
    return false;
}

bool TDCEditButtons::HandleMouse(QPoint Screen, bool ButtonHeld, bool IsMove)
{
    if (buttons_.empty()) return false;
    TDCEditButton* old = ActiveButton;
    ActiveButton = nullptr;
    bool result = false;
    for (auto& b : buttons_) {
        // Each button gets the event, not only the one under the pointer, because the others have
        // to drop their hot or pressed look.
        const QPoint p = toOwner(*b, Screen);
        if (b->ContainsPoint(p.x(), p.y())) ActiveButton = b.get();
        result = b->HandleMouse(p.x(), p.y(), ButtonHeld, IsMove);
    }
    // The second argument is 0 for entering and 1 for leaving. Leaving is reported only when the
    // pointer is over no button at all; a direct step to another button calls just the new one's
    // handler.
    if (ActiveButton && (!old || old->Index != ActiveButton->Index)) {
        if (ActiveButton->OnMouseEnterLeave) ActiveButton->OnMouseEnterLeave(ActiveButton, 0);
    } else if (!ActiveButton && old) {
        if (old->OnMouseEnterLeave) old->OnMouseEnterLeave(old, 1);
    }
    return result;
}

bool TDCEditButtons::MouseAt(QPoint Screen, bool IsMove)
{
    const bool repainted = HandleMouse(Screen, Pressed, IsMove);
    return repainted && ButtonAt(Screen);
}

void TDCEditButtons::Reanchor(int DX, int DY)
{
    for (auto& b : buttons_) {
        const TButtonBounds moved = ReanchorButton({b->Left, b->Top, b->GetWidth(), b->Height}, b->Anchor, DX, DY);
        b->Left = moved.Left;
        b->Top = moved.Top;
        b->SetWidth(moved.Width);
        b->Height = moved.Height;
    }
    // One update of the whole host covers both the old and the new places of the buttons.
    if (ButtonsVisible && owner_) owner_->update();
}

TDCEditButton* TDCEditButtons::FindAccel(char Key) const
{
    // The cast matters because tolower is undefined for negative char values. A zero key matches
    // nothing.
    const char k = char(std::tolower(static_cast<unsigned char>(Key)));
    for (auto& b : buttons_)
        if (b->Enabled() && b->Visible() && k != 0 && AcceleratorOf(b->Caption()) == k) return b.get();
    return nullptr;
}

std::vector<std::uint8_t> TDCEditButtons::SaveData() const
{
    std::vector<TDCEditButtonData> data;
    for (auto& b : buttons_) {
        TDCEditButtonData d;
        d.Layout = b->Layout;
        d.Tag = b->Tag;
        d.Style = b->Style;
        d.Kind = b->Kind;
        // Positions and sizes are stored in 16 bits, so values outside -32768 to 32767 do not
        // survive a save. Name, glyph, colour and font are not part of the record.
        d.Top = std::int16_t(b->Top);
        d.Left = std::int16_t(b->Left);
        d.Height = std::int16_t(b->Height);
        d.Width = std::int16_t(b->GetWidth());
        d.ImageIndex = b->ImageIndex();
        d.Enabled = b->Enabled();
        d.Grouped = b->Grouped;
        d.Anchor = b->Anchor;
        d.DisabledStyle = b->DisabledStyle;
        d.WindowRelative = b->WindowRelative;
        d.AutoRelease = b->AutoRelease;
        d.Caption = b->Caption();
        d.Hint = b->Hint;
        data.push_back(std::move(d));
    }
    return EncodeEditButtons(data);
}

void TDCEditButtons::LoadData(std::span<const std::uint8_t> Data)
{
    for (const TDCEditButtonData& d : DecodeEditButtons(Data)) {
        // Loaded buttons are appended to those already present. Name, images and colour come from
        // Add; the anchor and grouping it sets are replaced by the stored values.
        TDCEditButton* b = Add();
        b->Tag = d.Tag;
        b->SetImageIndex(d.ImageIndex);
        b->SetEnabled(d.Enabled);
        b->Top = d.Top;
        b->Left = d.Left;
        b->SetWidth(d.Width);
        b->Height = d.Height;
        b->Layout = d.Layout;
        b->Style = d.Style;
        b->Kind = d.Kind;
        b->Grouped = d.Grouped;
        b->Anchor = d.Anchor;
        b->DisabledStyle = d.DisabledStyle;
        b->WindowRelative = d.WindowRelative;
        b->AutoRelease = d.AutoRelease;
        b->SetCaption(d.Caption);
        b->Hint = d.Hint;
    }
}

bool TDCEditButtons::DataStored(const TDCEditButtons* Ancestor) const
{
    // Without an ancestor a list is worth storing as soon as it has a button. With one, it is
    // stored when the count differs or when a button at the same index fails SameAs.
    if (!Ancestor) return !buttons_.empty();
    if (Ancestor->GetCount() != GetCount()) return true;
    for (int i = 0; i < GetCount(); ++i)
        if (!buttons_[size_t(i)]->SameAs(*Ancestor->buttons_[size_t(i)])) return true;
    return false;
}

bool TDCEditButtons::ownerEvent(QEvent* E)
{
    // Held as QObject because event() is public there but protected in QWidget. Calling it
    // directly also goes past the event filters, so the filter does not meet the same event again.
    QObject* owner = owner_.data();
    try {
        switch (E->type()) {
        case QEvent::Paint: {
            owner->event(E);  // the owner paints first; the buttons go on top
            QPainter p(owner_.data());
            PaintAll(p);
            return true;
        }
        case QEvent::Resize: {
            auto* r = static_cast<QResizeEvent*>(E);
            // The first resize has no valid old size and so gives no difference to move the
            // buttons by.
            if (!r->oldSize().isValid()) return false;
            int dx = 0, dy = 0;
            ResizeDelta(r->oldSize().width(), r->oldSize().height(), r->size().width(), r->size().height(), dx, dy);
            if (dx != 0 || dy != 0) Reanchor(dx, dy);
            return false;
        }
        case QEvent::Show: PaintAll(); return false;
        case QEvent::MouseMove:
            MouseAt(static_cast<QMouseEvent*>(E)->globalPosition().toPoint(), true);
            return false;
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so it has to count as a press or
        // the second of two quick clicks would be lost.
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(E);
            if (m->button() != Qt::LeftButton) return false;
            const QPoint at = m->globalPosition().toPoint();
            const bool release = E->type() == QEvent::MouseButtonRelease;
            const bool over = ButtonAt(at);
            // Must be set before MouseAt, which passes it on as the button-held flag and so tells
            // a press from a release.
            Pressed = !release;
            // Off the buttons they still get the event, to drop a pending press, and the host then
            // handles it as usual. Over a button the host goes first, and returning true keeps it
            // from receiving the event twice.
            if (!over) {
                MouseAt(at, false);
                return false;
            }
            owner->event(E);
            MouseAt(at, false);
            return true;
        }
        default: return false;
        }
    } catch (...) {
        return true;  // a failing button never takes its owner down; the event is dropped
    }
}
