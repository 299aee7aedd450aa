/*
 * Works out where a drop-down or message window goes on the desktop, sizes it, shows it without
 * taking the focus and paints it. Position flows from Bounds and the anchor control's rectangle
 * through PlacePopupPoint, which clamps against PopupDesktop; the showing methods then apply the
 * result as geometry. The message window derives its size from text, icon and buttons, and its
 * outline from the clamp result, so it has to be placed before it is masked or painted. The list
 * box shares the placement rule but takes its height from its rows.
 */
#include "controls/dc/dc_popup_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

#include "controls/dc/dc_edit_tools.h"
#include "controls/rx/rx_drawing.h"
#include "platform/ui/graphics/draw_edge.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_message.h"

namespace {

std::function<TPopupDesktop()>& desktopSource()
{
    // A function-local static is built on first use and returned by reference, so SetPopupDesktop
    // can replace it in place.
    static std::function<TPopupDesktop()> source;
    return source;
}

// QRect::right() is left + width - 1, while TRect edges here are exclusive; hence left + width. A
// screen at 0 that is 1920 wide gives Right 1920, not 1919.
TRect toTRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

constexpr Qt::WindowFlags kPopupFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::WindowDoesNotAcceptFocus;

QRegion pathRegion(const QPainterPath& path) { return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill); }

}  // namespace

TPopupDesktop PopupDesktop()
{
    if (desktopSource()) return desktopSource()();
    TPopupDesktop d;
    // Starts as a null rectangle, which united() ignores, so the point (0, 0) is not forced into
    // the union.
    QRect all;
    for (QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
    d.Desktop = toTRect(all);
    if (QScreen* s = QGuiApplication::primaryScreen()) d.Primary = toTRect(s->geometry());
    return d;
}

void SetPopupDesktop(std::function<TPopupDesktop()> Source) { desktopSource() = std::move(Source); }

TPopupAnchor AnchorOf(const QWidget* Control)
{
    // Qt widgets draw their frames inside their own rectangle: outer and client areas coincide.
    const QPoint origin = Control->mapToGlobal(QPoint(0, 0));
    const TRect r{origin.x(), origin.y(), origin.x() + Control->width(), origin.y() + Control->height()};
    return {r, r};
}

int PlacePopupPoint(int Placement, const TRect& Bounds, const TPopupAnchor* Control, bool Clamp,
                    const TPopupDesktop& Desktop, TPoint& P)
{
    const int W = Bounds.Width(), H = Bounds.Height();
    // Without a control, Bounds is a screen point whatever Placement says, and clamping uses the
    // primary screen instead of the whole desktop. The right and bottom limits are applied last
    // and win for an oversized popup: 1200 wide on a screen from 0 to 1000 ends at X = -200.
    if (!Control) {
        P = {Bounds.Left, Bounds.Top};
        if (Clamp) {
            const TRect& s = Desktop.Primary;
            P.X = std::max(P.X, s.Left);
            P.Y = std::max(P.Y, s.Top);
            P.X = std::min(P.X, s.Right - W);
            P.Y = std::min(P.Y, s.Bottom - H);
        }
        return -1;
    }
    const TRect& outer = Control->Outer;
    const TRect& client = Control->Client;
    // Half the width difference is the border on one side. Both are 0 for anchors from AnchorOf,
    // whose two rectangles are equal.
    const int rightBorder = (outer.Width() - client.Width()) / 2;
    const int topBorder = (outer.Height() - client.Height()) / 2;
    switch (Placement) {
    case 0: P = {Bounds.Left, Bounds.Top}; return -1;
    case 1:
    case 2:
        P = {Placement == 1 ? outer.Left : outer.Right - W, outer.Bottom};
        if (!Clamp) return 0;
        // The shift cancels the desktop bottom in ClampToDesktop's bottom - Height - Shift.Y and
        // leaves outer.Top - H. With a desktop bottom of 1000, a control from 950 to 980 and H
        // 100, the shift is 1000 + 30 - 980 = 50, and Y = 1000 - 100 - 50 = 850, so the popup ends
        // at the control's top.
        return ClampToDesktop(P, W, H, {0, Desktop.Desktop.Bottom + outer.Height() - P.Y}, Desktop.Desktop);
    case 3:
        P = {client.Left + Bounds.Left, client.Top + Bounds.Top};
        if (!Clamp) return 0;
        return ClampToDesktop(P, W, H, {0, 0}, Desktop.Desktop);
    case 4:
        P = {client.Left + client.Width(), client.Top - topBorder};
        if (!Clamp) return 0;
        // The same cancelling sideways: right - W - Shift.X comes down to client.Left -
        // rightBorder - W, which puts the popup's right edge at the control's outer left edge.
        return ClampToDesktop(P, W, H, {Desktop.Desktop.Right + client.Width() + rightBorder - P.X, 0},
                              Desktop.Desktop);
    default: P = {0, 0}; return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
TDCPopupWindow::TDCPopupWindow(QWidget* Control) : QWidget(Control, kPopupFlags), control_(Control)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void TDCPopupWindow::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Bounds keeps the values as given, even negative sizes; the widget's size is held at 0 or
    // more. The window does not move until Show places it.
    Bounds = {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
    resize(std::max(AWidth, 0), std::max(AHeight, 0));
}

void TDCPopupWindow::SetPlacement(int Value)
{
    if (Value == placement_) return;
    placement_ = Value;
    // Show is virtual, so a message window also renews its mask and, with AutoHide, its timer
    // here.
    if (isVisible()) Show();
}

void TDCPopupWindow::Show()
{
    TPoint p;
    const TPopupAnchor anchor = control_ ? AnchorOf(control_) : TPopupAnchor{};
    const int r = PlacePopupPoint(placement_, Bounds, control_ ? &anchor : nullptr, Clamp, PopupDesktop(), p);
    // -1 means a plain screen point with no clamp information; the result of the last anchored
    // placement then stays and goes on deciding the balloon's pointer.
    if (r != -1) ClampResult = r;
    setGeometry(p.X, p.Y, Bounds.Width(), Bounds.Height());
    show();
    raise();
    Showing = true;
}

void TDCPopupWindow::Hide()
{
    hide();
    Showing = false;
}

// ---------------------------------------------------------------------------------------------------------
TDCMessageWindow::TDCMessageWindow(QWidget* Control)
    : TDCPopupWindow(Control), buttons_(std::make_unique<TDCEditButtons>(this))
{
    buttons_->DefaultAnchor = 0;
    buttons_->SetColor(clBtnFace);
    buttons_->HookOwner();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { TimerExpired(); });
    setMouseTracking(true);
}

TDCMessageWindow::~TDCMessageWindow()
{
    // Undoes HookOwner from the constructor while buttons_ still exists; members are destroyed
    // after this body.
    buttons_->UnhookOwner();
}

void TDCMessageWindow::SetIconKind(int Value)
{
    if (Value == iconKind_) return;
    iconKind_ = Value;
    // Set before AdjustSize, which clears it again for kind 0. For kind 2 Icon should already be
    // filled, because its size enters the window size at once.
    ShowIcon = true;
    AdjustSize();
}

void TDCMessageWindow::SetDefaultMargins()
{
    MarginLeft = 3;
    MarginTop = 2;
    MarginRight = 3;
    MarginBottom = 2;
}

void TDCMessageWindow::SetShape(int Value)
{
    // Size, placement and mask all depend on the shape. The window stays hidden until the next
    // Show works them out again.
    Hide();
    shape_ = Value;
    AdjustSize();
}

void TDCMessageWindow::SetText(const std::string& Value)
{
    text_ = Value;
    AdjustSize();
}

void TDCMessageWindow::AdjustSize()
{
    // Measuring needs a canvas with a live painter; nothing is drawn on this one-pixel image, and
    // its size does not limit the extent.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter p(&scratch);
    TCanvas canvas(&p);
    canvas.Font = Font;
    TPoint extent;
    DrawMarkupText(canvas, text_.c_str(), TRect{0, 0, width(), height()}, false, DT_END_ELLIPSIS, nullptr, extent);
    int textW = extent.X, textH = extent.Y;
    if (buttons_->GetCount() > 0) {
        const TRect b = buttons_->ButtonsBounds();
        // Five pixels separate the text from the buttons below it.
        textH += b.Height() + 5;
        textW = std::max(textW, b.Width());
    }
    int w = 0, h = 0;
    if (iconKind_ == 0) ShowIcon = false;
    // Kinds 0 and 1 reset the background on every sizing, so a caller's own Color lasts only with
    // another kind.
    if (iconKind_ == 0 || iconKind_ == 1) Color = RGB(255, 255, 239);
    if (iconKind_ == 1) LoadDCBitmap(Icon, "DC_MV_INVALIDVALUE");
    if (iconKind_ != 0 && ShowIcon) {
        w = Icon.Width() + textW + MarginLeft + MarginRight + IconGap;
        h = std::max(textH, Icon.Height()) + MarginTop + MarginBottom;
    } else {
        w = textW + MarginLeft + MarginRight;
        h = textH + MarginTop + MarginBottom;
    }
    // A rectangle needs one pixel of edge on each side; the other shapes need room for their
    // corners. With the default margins and radius and no icon or buttons, a 100 x 20 text in a
    // balloon gives w = 100 + 6 + 8 = 114 and h = 20 + 4 + 8 + 8 = 40.
    if (shape_ == 0) {
        w += 2;
        h += 2;
    } else {
        w += 2 * CornerRadius - 6;
        h += 2 * CornerRadius - 6;
        if (shape_ == 2) h += PointerHeight;
    }
    Bounds.Right = Bounds.Left + w;
    Bounds.Bottom = Bounds.Top + h;
    resize(w, h);
}

void TDCMessageWindow::Show()
{
    // Without buttons clicks fall through to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, buttons_->GetCount() == 0);
    // Must come before ShapeRegion, which reads the ClampResult and the size set here.
    TDCPopupWindow::Show();
    if (shape_ != 0) setMask(ShapeRegion());
    else clearMask();
    if (AutoHide) StartTimer(Timeout);
    update();
}

void TDCMessageWindow::Hide()
{
    // Keeps a timeout started for this showing from closing a later one.
    timer_.stop();
    TDCPopupWindow::Hide();
}

void TDCMessageWindow::StartTimer(int Milliseconds)
{
    timer_.stop();
    if (buttons_->GetCount() == 0) timer_.start(Milliseconds);
}

void TDCMessageWindow::TimerExpired()
{
    timer_.stop();
    // With a control the window does not hide itself: it posts wParam 0, close, and stays up until
    // the control acts on it.
    if (control_) PostMessage(control_, DCM_BALLOON, 0, 0);
    else Hide();
}

QRegion TDCMessageWindow::ShapeRegion() const
{
    const QRect r = rect();
    if (shape_ == 0) return QRegion(r);
    QRect body = r;
    // 0 and 2 are the results with bit 0 clear: the window was not moved up, so it lies below its
    // anchor and the pointer strip is at the top.
    const bool pointerUp = shape_ == 2 && (ClampResult == 0 || ClampResult == 2);
    if (shape_ == 2) {
        if (pointerUp) body.setTop(body.top() + PointerHeight);
        else body.setBottom(body.bottom() - PointerHeight);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(body.adjusted(0, 0, 1, 1)), CornerRadius, CornerRadius);
    QRegion region = pathRegion(path);
    if (pointerUp) {
        const int ph = PointerHeight;
        const int x = ClampResult == 2 ? r.width() - 8 : 8;
        // Despite its name, tip is the far corner of the base; the apex is (x, 0). With
        // PointerHeight 8 and ClampResult 0 the corners are (8, 9), (8, 0) and (16, 9). Moved
        // left, a 114-wide window mirrors this to (106, 9), (106, 0) and (98, 9). The base lies at
        // ph + 1 so that the triangle meets the body.
        const int tip = ClampResult == 2 ? x - ph : x + ph;
        QPolygon triangle({QPoint(x, ph + 1), QPoint(x, 0), QPoint(tip, ph + 1)});
        region += QRegion(triangle, Qt::WindingFill);
    }
    return region;
}

QImage TDCMessageWindow::Render()
{
    // At least 1 x 1, since a painter cannot begin on an empty image.
    QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    img.fill(ColorToQColor(clBtnFace));
    QPainter p(&img);
    TCanvas canvas(&p);
    if (shape_ == 0) {
        p.fillRect(rect(), ColorToQColor(Color));
        QRect r = rect();
        DrawEdge(p, r, BDR_RAISEDOUTER, BF_RECT);
    } else {
        const QRegion region = ShapeRegion();
        p.setClipRegion(region);
        p.fillRect(rect(), ColorToQColor(Color));
        p.setClipping(false);
        // The outline: region pixels whose neighbour lies outside.
        const QColor frame = ColorToQColor(clBtnShadow);
        for (const QRect& band : region) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    if (!region.contains(QPoint(x - 1, y)) || !region.contains(QPoint(x + 1, y)) ||
                        !region.contains(QPoint(x, y - 1)) || !region.contains(QPoint(x, y + 1)))
                        img.setPixelColor(x, y, frame);
        }
    }
    int x = MarginLeft, y = MarginTop;
    // The content origin has to agree with the extra size AdjustSize adds. The defaults give x = 7
    // + 1 - 3 = 5 (3 / 2 truncates to 1) and y = 5, or 13 below an upward pointer.
    if (shape_ != 0) {
        x = CornerRadius + MarginLeft / 2 - 3;
        y = CornerRadius + MarginTop / 2 - 3;
        if (shape_ == 2 && (ClampResult == 0 || ClampResult == 2)) y += PointerHeight;
    }
    if (ShowIcon && !Icon.Empty()) {
        DrawBitmapKeyed(&canvas, x, y, &Icon, clDefault);
        x += Icon.Width() + IconGap;
    }
    canvas.Font = Font;
    // Replaces the colour stored in Font; a colour command in the markup can still change it for
    // the text after it.
    canvas.Font.Color = clInfoText;
    canvas.Brush.Style = bsClear;
    TPoint extent;
    DrawMarkupText(canvas, text_.c_str(), TRect{x, y, width(), height()}, true, DT_END_ELLIPSIS, nullptr, extent);
    buttons_->PaintAll(p);
    return img;
}

void TDCMessageWindow::paintEvent(QPaintEvent*)
{
    const QImage img = Render();
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void TDCMessageWindow::leaveEvent(QEvent*)
{
    // A point far outside the window lies on no button, so none still counts as under the mouse
    // once it has left.
    buttons_->HandleMouse(QPoint(-100000, -100000), buttons_->Pressed, true);
}

// ---------------------------------------------------------------------------------------------------------
class TDCPopupListBox::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TDCPopupListBox* List) : QStyledItemDelegate(List), list_(List) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // ItemHeight is the starting value; the callback receives h by reference and may change it
        // for a single row.
        int h = list_->ItemHeight;
        if (list_->OnMeasureItem) list_->OnMeasureItem(list_, index.row(), h);
        return QSize(option.rect.width(), h);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TCanvas canvas(painter);
        const bool selected = option.state & QStyle::State_Selected;
        // QRect's right and bottom are inclusive, TRect's exclusive, hence the + 1.
        const TRect r{option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1};
        canvas.Brush.Color = selected ? clHighlight : clWindow;
        canvas.Font = TFont();
        canvas.Font.Color = selected ? clHighlightText : clWindowText;
        // The background is filled and font, brush and text colour are set before OnDrawItem runs,
        // so a handler need only add its content.
        canvas.FillRect(r);
        if (index.row() < 0) return;
        if (list_->OnDrawItem) {
            list_->OnDrawItem(canvas, index.row(), r, selected);
            return;
        }
        TRect t{r.Left + 2, r.Top, r.Right, r.Bottom};
        DrawText(canvas, StdStr(index.data().toString()), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }

private:
    TDCPopupListBox* list_;
};

TDCPopupListBox::TDCPopupListBox(QWidget* Control) : QListWidget(Control), control_(Control)
{
    // Turns what would be a child of Control into a top-level window; the parent link, and with it
    // the ownership, stays.
    setWindowFlags(kPopupFlags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new Delegate(this));
    // Makes the scroll bar count rows instead of pixels; TopIndex, SetTopIndex and WheelRows rely
    // on that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setMouseTracking(true);
    // An item view receives its mouse moves through the viewport, so tracking has to be on there
    // for the row to follow the mouse with no button held.
    viewport()->setMouseTracking(true);
    UpdateItemHeight();
}

void TDCPopupListBox::SetFrameStyle(int Value)
{
    if (Value == frameStyle_) return;
    frameStyle_ = Value;
    frameWidth_ = Value == 1 ? 1 : Value == 2 ? 2 : 0;
    // Keeps the viewport off the border, leaving free the ring in which event() paints the frame.
    setViewportMargins(frameWidth_, frameWidth_, frameWidth_, frameWidth_);
    update();
}

void TDCPopupListBox::UpdateItemHeight()
{
    // Measures the default TFont, the one the delegate draws with, not the widget's own font.
    ItemHeight = QFontMetrics(TFont().ToQFont()).height() + 3;
}

void TDCPopupListBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    Bounds = {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
    resize(std::max(AWidth, 0), std::max(AHeight, 0));
}

void TDCPopupListBox::AdjustHeight(int Extra)
{
    int rows = count();
    // Extra rows are added only to a list that is not full, and the sum is capped again below: 6
    // items with Extra 3 make 9, shown as 7 when VisibleRows is 7. At ItemHeight 18 and a 2-pixel
    // frame that is 7 * 18 + 4 = 130.
    if (rows < VisibleRows) rows += Extra;
    int h = rows == 0 ? ItemHeight : rows > VisibleRows ? ItemHeight * VisibleRows : rows * ItemHeight;
    h += 2 * frameWidth_;
    Bounds.Bottom = Bounds.Top + h;
    resize(Bounds.Width(), h);
}

void TDCPopupListBox::Popup()
{
    // The height must be final before placement, which uses it to decide whether the list flips
    // above the control. A height given to SetBounds is replaced here.
    AdjustHeight(0);
    TPoint p;
    const TPopupAnchor anchor = control_ ? AnchorOf(control_) : TPopupAnchor{};
    PlacePopupPoint(Placement, Bounds, control_ ? &anchor : nullptr, Clamp, PopupDesktop(), p);
    setGeometry(p.X, p.Y, Bounds.Width(), Bounds.Height());
    show();
    raise();
    Showing = true;
}

int TDCPopupListBox::TopIndex() const { return verticalScrollBar()->value(); }

void TDCPopupListBox::SetTopIndex(int Value) { verticalScrollBar()->setValue(Value); }

void TDCPopupListBox::WheelRows(int Delta)
{
    // A wheel notch is 120 and positive means up; smaller deltas truncate to 0 rows. A step that
    // would overshoot is dropped whole, not shortened: from row 1, a delta of 240 gives -1 and
    // nothing moves. With 10 items and 7 visible rows, the last top row accepted is 3.
    const int top = TopIndex() - Delta / 120;
    if (top < 0) return;
    if (count() - top >= VisibleRows) SetTopIndex(top);
}

bool TDCPopupListBox::event(QEvent* Event)
{
    // Paint events arriving here are for the border area; the items are painted through the
    // viewport, so returning early does not suppress them.
    if (Event->type() == QEvent::Paint && frameWidth_ > 0) {
        QPainter p(this);
        QRect r = rect();
        if (frameStyle_ == 1) FrameRectColor(p, r, clBlack);
        else DrawEdge(p, r, BDR_RAISEDOUTER | BDR_RAISEDINNER, BF_RECT);
        return true;
    }
    return QListWidget::event(Event);
}

void TDCPopupListBox::mouseMoveEvent(QMouseEvent* Event)
{
    const QModelIndex at = indexAt(Event->position().toPoint());
    // Hovering moves the selection. Over empty space the current row stays, and the base handler
    // is not called, so dragging does not select in Qt's way.
    if (at.isValid()) setCurrentRow(at.row());
}

void TDCPopupListBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QListWidget::mouseReleaseEvent(Event);
    // Runs after the base handler and as the last step, for a left release anywhere in the list,
    // even where there is no item.
    if (Event->button() == Qt::LeftButton && OnLeftMouseUp) OnLeftMouseUp();
}

void TDCPopupListBox::wheelEvent(QWheelEvent* Event)
{
    WheelRows(Event->angleDelta().y());
    // Accepted even when no row moved, so the wheel does not pass on to a parent.
    Event->accept();
}
