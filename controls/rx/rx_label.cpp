// TRxLabel: shadowed caption, focus rectangle, accelerator and mouse tracking.
#include "controls/rx/rx_label.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/application.h"
#include "platform/ui/graphics/draw_text.h"

namespace {
// Indexed directly by alignment_, so the order here must follow the values of TAlignment.
constexpr unsigned kAlignFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
}

TRxCustomLabel::TRxCustomLabel(QWidget* Parent) : QWidget(Parent)
{
    resize(65, 17);
    // Without a QApplication there is no focus signal to watch; focusWatch_ stays empty and
    // focused_ stays false.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        focusWatch_ = QObject::connect(app, &QApplication::focusChanged, this,
                                       [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

TRxCustomLabel::~TRxCustomLabel() { QObject::disconnect(focusWatch_); }

void TRxCustomLabel::SetCaption(const std::string& Value)
{
    if (caption_ == Value)
        return;
    caption_ = Value;
    update();
    FitBounds();
}

void TRxCustomLabel::SetAlignment(TAlignment Value)
{
    if (alignment_ != Value) { alignment_ = Value; update(); }
}

void TRxCustomLabel::SetAutoSize(bool Value)
{
    if (autoSize_ != Value) { autoSize_ = Value; FitBounds(); }
}

void TRxCustomLabel::SetLayout(TTextLayout Value)
{
    if (layout_ != Value) { layout_ = Value; update(); }
}

void TRxCustomLabel::SetShadowColor(TColor Value)
{
    if (shadowColor_ != Value) { shadowColor_ = Value; update(); }
}

void TRxCustomLabel::SetShadowSize(int Value)
{
    // Clamped before the comparison, so setting 300 twice stores 255 once and the second call does
    // nothing.
    Value = std::clamp(Value, 0, 255);
    if (shadowSize_ != Value) { shadowSize_ = Value; FitBounds(); update(); }
}

void TRxCustomLabel::SetShadowPos(TShadowPosition Value)
{
    if (shadowPos_ != Value) { shadowPos_ = Value; update(); }
}

void TRxCustomLabel::SetWordWrap(bool Value)
{
    if (wordWrap_ != Value) { wordWrap_ = Value; FitBounds(); }
}

void TRxCustomLabel::SetShowAccelChar(bool Value)
{
    if (showAccelChar_ != Value) { showAccelChar_ = Value; update(); }
}

void TRxCustomLabel::SetShowFocus(bool Value)
{
    if (showFocus_ != Value) { showFocus_ = Value; update(); }
}

void TRxCustomLabel::SetFocusControl(QWidget* Value)
{
    focusControl_ = Value;
    if (showFocus_)
        update();
}

void TRxCustomLabel::SetTransparent(bool Value)
{
    if (transparent_ != Value) { transparent_ = Value; update(); }
}

void TRxCustomLabel::SetColor(TColor Value)
{
    if (color_ != Value) { color_ = Value; update(); }
}

void TRxCustomLabel::FontChanged()
{
    update();
    FitBounds();
}

// Measuring in FitBounds and painting in PaintTo both come through here, so text, font, prefix
// handling and shadow are the same for both.
void TRxCustomLabel::DrawCaptionText(TCanvas& Canvas, TRect& R, unsigned Flags)
{
    std::string text;
    GetCaptionText(text);
    // An empty caption, or a lone "&" that is taken as a prefix, would measure as nothing. The
    // added space gives it a line's height, and only while measuring.
    if ((Flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&")))
        text += ' ';
    if (!showAccelChar_)
        Flags |= DT_NOPREFIX;
    if (layoutDirection() == Qt::RightToLeft)
        Flags |= DT_RTLREADING;
    Canvas.Font = Font;
    Canvas.Font.Color = GetDefaultFontColor();
    TShadowPosition pos = shadowPos_;
    int size = shadowSize_;
    TColor shadow = shadowColor_;
    if (!isEnabled()) {
        Canvas.Font.Color = clGrayText;
        shadow = clBtnHighlight;
        // A disabled label without a shadow still gets one of a single pixel, so its gray text
        // looks engraved.
        if (size == 0) {
            pos = spRightBottom;
            size = 1;
        }
    }
    DrawTextWithShadow(Canvas, text, R, Flags, size, shadow, pos);
}

void TRxCustomLabel::PaintTo(TCanvas& Canvas)
{
    // A label disabled while the button is held forgets the press, so the later release does not
    // count as a click.
    if (!isEnabled())
        dragging_ = false;
    const int w = width(), h = height();
    if (!transparent_) {
        Canvas.Brush.Color = color_;
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(Bounds(0, 0, w, h));
    }
    Canvas.Brush.Style = bsClear;
    TRect r{leftMargin_ + 1, 0, w - rightMargin_ - 1, h};
    unsigned flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | kAlignFlags[alignment_];
    if (layout_ != tlTop) {
        // Measured on a copy, because DT_CALCRECT rewrites the rectangle. Only top and bottom are
        // taken from it; left and right stay those of the label, or alignment would have no room
        // to work in.
        TRect measured = r;
        DrawCaptionText(Canvas, measured, flags | DT_CALCRECT);
        // With a height of 40 and text measured to 16, the shift is 24 for the bottom layout and
        // 12 for the centred one.
        const int shift = layout_ == tlBottom ? h - measured.Bottom : (h - measured.Bottom) / 2;
        r = TRect{leftMargin_ + 1, measured.Top + shift, w - rightMargin_ - 1, measured.Bottom + shift};
    }
    DrawCaptionText(Canvas, r, flags);
    if (showFocus_ && focusControl_ && focused_) {
        if (QPainter* p = Canvas.Painter()) {
            p->setPen(QPen(ColorToQColor(Canvas.Font.Color), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            // The outline drawn by drawRect reaches one pixel past the given size, so the frame
            // runs from r.Left - 1 to r.Right and from r.Top to r.Bottom - 1.
            p->drawRect(r.Left - 1, r.Top, r.Width() + 1, r.Height() - 1);
        }
    }
}

void TRxCustomLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TCanvas canvas(&painter);
    PaintTo(canvas);
}

// Measures on a canvas without a painter, so it can run outside a paint event. With word wrap the
// current width is the limit the text is broken at.
void TRxCustomLabel::FitBounds()
{
    if (!autoSize_)
        return;
    TCanvas canvas;
    TRect r{leftMargin_ + 1, 0, width() - rightMargin_ - 1, height()};
    unsigned flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | kAlignFlags[alignment_] | DT_CALCRECT;
    DrawCaptionText(canvas, r, flags);
    const int newWidth = r.Right + rightMargin_ + 1;
    TAlignment align = alignment_;
    // Right-to-left layout mirrors left and right alignment, so the edge to hold still changes
    // sides as well.
    if (layoutDirection() == Qt::RightToLeft && align != taCenter)
        align = align == taLeftJustify ? taRightJustify : taLeftJustify;
    int left = x();
    if (align == taRightJustify)
        left += width() - newWidth;
    setGeometry(left, y(), newWidth, r.Bottom);
}

bool TRxCustomLabel::DialogChar(char Key)
{
    if (!focusControl_ || !isEnabled() || !showAccelChar_)
        return false;
    // Key is lowered before the comparison, by way of unsigned char because tolower is undefined
    // for negative values.
    const char accel = AcceleratorOf(caption_);
    if (!accel || accel != static_cast<char>(std::tolower(static_cast<unsigned char>(Key))))
        return false;
    if (!focusControl_->isEnabled() || focusControl_->focusPolicy() == Qt::NoFocus)
        return false;
    focusControl_->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void TRxCustomLabel::FocusChanged(QWidget* now)
{
    // The null test matters when the focus leaves the application: now is null then, and would
    // equal an unset FocusControl.
    const bool value = focusControl_ && now == focusControl_;
    if (value == focused_)
        return;
    focused_ = value;
    if (showFocus_)
        update();
}

void TRxCustomLabel::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(nullptr);
}

void TRxCustomLabel::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(nullptr);
}

void TRxCustomLabel::enterEvent(QEnterEvent*)
{
    Guarded([this] {
        // mouseInControl_ keeps the events paired: no second enter is reported before a leave.
        if (!mouseInControl_ && isEnabled() && OwnsActiveWindow()) {
            mouseInControl_ = true;
            MouseEnter();
        }
    })();
}

void TRxCustomLabel::leaveEvent(QEvent*)
{
    Guarded([this] {
        // While the button is held the leave is held back; mouseReleaseEvent looks at the cursor
        // again and reports it then.
        if (mouseInControl_ && isEnabled() && !dragging_) {
            mouseInControl_ = false;
            MouseLeave();
        }
    })();
}

void TRxCustomLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isEnabled())
        dragging_ = true;
}

void TRxCustomLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Cleared before the handler runs, so OnClick already sees Dragging() as false.
    const bool wasDragging = dragging_;
    dragging_ = false;
    Guarded([&] {
        if (wasDragging && rect().contains(e->position().toPoint()) && OnClick)
            OnClick(nullptr);
        // Read after OnClick, since the handler may have disabled the label, moved it or opened
        // another window. The real cursor position is used, not that of the event.
        const bool inside = isEnabled() && rect().contains(mapFromGlobal(QCursor::pos())) && OwnsActiveWindow();
        if (inside != mouseInControl_) {
            mouseInControl_ = inside;
            inside ? MouseEnter() : MouseLeave();
        }
    })();
}

void TRxCustomLabel::changeEvent(QEvent* e)
{
    // The caption is drawn with the Font member, so a change of the widget's own font needs no new
    // fit; FontChanged does that for the member.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(e);
}
