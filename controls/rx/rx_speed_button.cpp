/*
 * Paints and drives a push button that can act alone, stay down as one of a group, repeat while
 * held, or open a menu. Mouse events pass into MouseDown, MouseMove and MouseUp, which change
 * state_, dragging_ and mouseInControl_; finishPress ends a press and chooses between a plain
 * release and a change of down_. PaintFace reads the same fields and composes an image that
 * paintEvent copies to the widget. Buttons of a group share no object: they reach each other
 * through the parent's children, by a message with the group index and the sender, so down_ must
 * be set before it goes out.
 */
#include "controls/rx/rx_speed_button.h"

#include "controls/rx/rx_drawing.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_message.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>

#include <cctype>

namespace {

// One edge pair of the class library's Frame3D: top and left in TopColor, bottom and right in BottomColor;
// the rectangle shrinks by one pixel.
void frame3D(TCanvas& Canvas, TRect& R, TColor TopColor, TColor BottomColor)
{
    QPainter* p = Canvas.Painter();
    if (p && R.Width() > 0 && R.Height() > 0) {
        const QColor top = ColorToQColor(TopColor), bottom = ColorToQColor(BottomColor);
        // The top and left strips stop one pixel short, so the top-right and bottom-left corners
        // belong to BottomColor.
        p->fillRect(R.Left, R.Top, R.Width() - 1, 1, top);
        p->fillRect(R.Left, R.Top, 1, R.Height() - 1, top);
        p->fillRect(R.Left, R.Bottom - 1, R.Width(), 1, bottom);
        p->fillRect(R.Right - 1, R.Top, 1, R.Height(), bottom);
    }
    // The rectangle shrinks even when nothing was drawn, so the caller's layout does not depend on
    // having a painter.
    R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
}

unsigned alignmentFlags(TAlignment Alignment, bool RightToLeft)
{
    // Right-to-left reading mirrors the sides: taLeftJustify becomes DT_RIGHT with DT_RTLREADING.
    // Centred text has no side to swap.
    if (RightToLeft && Alignment != taCenter)
        Alignment = Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    const unsigned h = Alignment == taLeftJustify ? DT_LEFT : Alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    return h | (RightToLeft ? DT_RTLREADING : 0u);
}

}  // namespace

// Returns the area left for the face: one pixel per frame3D call plus one more on each side. A 25
// x 25 client gives {3, 3, 22, 22} for a raised new-look button (two frames) and {2, 2, 23, 23}
// for a flat one (one frame).
TRect DrawButtonFrame(TCanvas& Canvas, const TRect& Client, bool Pushed, TButtonStyle Style, bool Flat)
{
    // Every Qt style we run under draws new-look controls, so auto-detect means the new look.
    const bool newLook = Style != bsWin31;
    TRect r = Client;
    if (Pushed) {
        if (newLook) {
            frame3D(Canvas, r, clWindowFrame, clBtnHighlight);
            if (!Flat) frame3D(Canvas, r, clBtnShadow, clBtnFace);
        } else if (!Flat) {
            frame3D(Canvas, r, clWindowFrame, clWindowFrame);
            // The shadow lines lie inside the single frame and do not shrink r, so a pushed
            // bsWin31 face is one pixel larger on each side than the raised one.
            if (QPainter* p = Canvas.Painter()) {
                p->setPen(ColorToQColor(clBtnShadow));
                p->drawLine(r.Left, r.Bottom - 1, r.Left, r.Top);
                p->drawLine(r.Left, r.Top, r.Right - 1, r.Top);
            }
        } else {
            frame3D(Canvas, r, clWindowFrame, clBtnHighlight);
        }
    } else if (newLook) {
        if (Flat) {
            frame3D(Canvas, r, clBtnHighlight, clBtnShadow);
        } else {
            frame3D(Canvas, r, clBtnHighlight, clWindowFrame);
            frame3D(Canvas, r, clBtnFace, clBtnShadow);
        }
    } else if (Flat) {
        frame3D(Canvas, r, clBtnHighlight, clWindowFrame);
    } else {
        frame3D(Canvas, r, clWindowFrame, clWindowFrame);
        frame3D(Canvas, r, clBtnHighlight, clBtnShadow);
    }
    return {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
}

// ---- construction and properties -------------------------------------------------------------------------

TRxSpeedButton::TRxSpeedButton(QWidget* Parent) : QWidget(Parent)
{
    setGeometry(0, 0, 25, 25);
    // The press that closes our own drop-down menu must not press the button again.
    setAttribute(Qt::WA_NoMouseReplay);
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // area; the image from PaintFace does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    glyph_.OnChange = [this] { update(); };
}

TRxSpeedButton::~TRxSpeedButton() = default;

void TRxSpeedButton::repaintNow()
{
    // The face is one blit from the private image; painting at once keeps press feedback immediate.
    if (isVisible()) repaint();
}

void TRxSpeedButton::SetGroupIndex(int Value)
{
    if (Value == groupIndex_) return;
    groupIndex_ = Value;
    // Siblings already in the new group take over this button's allowAllUp_, and one that is down
    // pops up if this button is down too.
    notifyGroup();
}

void TRxSpeedButton::SetAllowAllUp(bool Value)
{
    if (Value == allowAllUp_) return;
    allowAllUp_ = Value;
    notifyGroup();
}

void TRxSpeedButton::SetFlat(bool Value)
{
    if (Value == flat_) return;
    flat_ = Value;
    update();
}

void TRxSpeedButton::SetStyle(TButtonStyle Value)
{
    if (Value == style_) return;
    style_ = Value;
    update();
}

void TRxSpeedButton::SetLayout(TButtonLayout Value)
{
    if (Value == layout_) return;
    layout_ = Value;
    update();
}

void TRxSpeedButton::SetSpacing(int Value)
{
    if (Value == spacing_) return;
    spacing_ = Value;
    update();
}

void TRxSpeedButton::SetMargin(int Value)
{
    // Values below -1 are ignored and the old margin stays.
    if (Value == margin_ || Value < -1) return;
    margin_ = Value;
    update();
}

void TRxSpeedButton::SetTransparent(bool Value)
{
    if (Value == transparent_) return;
    transparent_ = Value;
    update();
}

void TRxSpeedButton::SetMarkDropDown(bool Value)
{
    if (Value == markDropDown_) return;
    markDropDown_ = Value;
    update();
}

void TRxSpeedButton::SetGrayedInactive(bool Value)
{
    if (Value == grayedInactive_) return;
    grayedInactive_ = Value;
    update();
}

void TRxSpeedButton::SetAlignment(TAlignment Value)
{
    if (Value == glyph_.Alignment) return;
    glyph_.Alignment = Value;
    update();
}

void TRxSpeedButton::SetWordWrap(bool Value)
{
    if (Value == glyph_.WordWrap) return;
    glyph_.WordWrap = Value;
    update();
}

void TRxSpeedButton::SetCaption(const std::string& Value)
{
    if (Value == caption_) return;
    caption_ = Value;
    update();
}

TPopupMenu* TRxSpeedButton::DropDownMenu() const { return menu_.data(); }

void TRxSpeedButton::SetDropDownMenu(TPopupMenu* Value)
{
    if (Value == menu_.data()) return;
    menu_ = Value;
    // The menu shows on the face only through the drop-down mark, so without the mark there is
    // nothing to repaint.
    if (markDropDown_) update();
}

void TRxSpeedButton::SetGlyph(const TBitmap& Value)
{
    glyph_.SetGlyph(Value);
    update();
}

void TRxSpeedButton::SetNumGlyphs(int Value)
{
    // The upper limit is applied before the comparison, so asking for 9 when 5 is already set
    // changes nothing.
    Value = std::min(Value, 5);
    if (Value == glyph_.NumGlyphs()) return;
    glyph_.SetNumGlyphs(Value);
    update();
}

void TRxSpeedButton::SetAllowTimer(bool Value)
{
    allowTimer_ = Value;
    // Dropping the timer ends a repeat in progress. This can happen inside a Click made by
    // RepeatTimerTick, which is why that method tests timer_ again afterwards.
    if (!Value) timer_.reset();
}

TAction* TRxSpeedButton::Action() const { return action_.data(); }

void TRxSpeedButton::SetAction(TAction* Value)
{
    // The old action must be cut off first, or its later changes would still overwrite this
    // button's caption and enabled state. It also keeps setting the same action twice from
    // connecting it twice.
    if (action_) QObject::disconnect(action_, nullptr, this, nullptr);
    action_ = Value;
    // Removing the action leaves the caption and enabled state as the action last set them.
    if (!Value) return;
    QObject::connect(Value, &QAction::changed, this, Guarded([this] { actionChanged(); }));
    actionChanged();
}

void TRxSpeedButton::actionChanged()
{
    if (!action_) return;
    SetCaption(StdStr(action_->text()));
    setEnabled(action_->isEnabled());
    if (groupIndex_ != 0) SetDown(action_->isChecked());
}

// ---- down state and groups -------------------------------------------------------------------------------

void TRxSpeedButton::SetDown(bool Value)
{
    // A button outside a group cannot stay down, so a request to put it down turns into a request
    // for up.
    if (groupIndex_ == 0) Value = false;
    if (Value == down_) return;
    // Without allowAllUp_ a button that is down refuses to be released here; it comes up only when
    // another button of the group goes down, through groupPressed.
    if (down_ && !allowAllUp_) return;
    down_ = Value;
    if (Value) {
        if (state_ == psUp) update();
        state_ = psExclusive;
    } else {
        state_ = psUp;
    }
    repaintNow();
    // Sent only once down_ is true, because groupPressed reads the sender's down_ to decide
    // whether to pop up.
    if (Value) notifyGroup();
    update();
}

void TRxSpeedButton::notifyGroup()
{
    if (groupIndex_ == 0 || !parentWidget()) return;
    // The message goes to the sibling widgets whatever their type; a speed button compares the
    // group index itself in groupPressed.
    for (QObject* child : parentWidget()->children())
        if (child != this && child->isWidgetType())
            SendMessage(child, CM_RXBUTTONPRESSED, uintptr_t(groupIndex_), intptr_t(this));
}

void TRxSpeedButton::groupPressed(int Group, TRxSpeedButton* Sender)
{
    if (Group != groupIndex_ || !Sender || Sender == this) return;
    // down_ and state_ are cleared directly, not by SetDown, which would refuse the release when
    // allowAllUp_ is false.
    if (Sender->down_ && down_) {
        down_ = false;
        state_ = psUp;
        repaintNow();
        update();
    }
    // Copied even when nothing pops up, so the group keeps one common allowAllUp_ value.
    allowAllUp_ = Sender->allowAllUp_;
}

// ---- mouse -----------------------------------------------------------------------------------------------

bool TRxSpeedButton::inside(int X, int Y) const
{
    // The row just below the button still counts; the column just right of it does not.
    return X >= 0 && X < width() && Y >= 0 && Y <= height();
}

void TRxSpeedButton::MouseDown(Qt::MouseButton Button, int X, int Y)
{
    // A press that arrives while the drop-down menu is being shown is ignored, so the menu is not
    // opened a second time.
    if (menuTracking_) return;
    if (isEnabled() && !mouseInControl_) {
        mouseInControl_ = true;
        repaintNow();
    }
    if (Button != Qt::LeftButton || !isEnabled()) return;
    if (!down_) {
        state_ = psDown;
        repaintNow();
    }
    dragging_ = true;
    // Set before the menu shows. It blocks nested presses and also tells finishPress not to call
    // Click for a press that opened a menu.
    menuTracking_ = true;
    try {
        if (ShowDropDownMenu(DropDownMenuPoint(), false)) {
            // The menu took the place of the normal press, so the press is ended here with the
            // press position instead of waiting for a release.
            finishPress(Button, X, Y);
            // The press that closed the menu over the button is not a new press of it.
            const QPoint at = mapFromGlobal(QCursor::pos());
            if (at.x() >= 0 && at.x() < width() && at.y() >= 0 && at.y() <= height()) {
                DiscardMessage(this, QEvent::MouseButtonPress);
                DiscardMessage(this, QEvent::MouseButtonDblClick);
            }
        }
    } catch (...) {
        // If the flag stayed set after an exception, the button would ignore all later presses.
        menuTracking_ = false;
        throw;
    }
    menuTracking_ = false;
    if (allowTimer_) {
        if (!timer_) timer_ = MakeControlTimer();
        // The first wait is InitPause; RepeatTimerTick switches to RepeatInterval from its first
        // tick on.
        timer_->SetInterval(InitPause);
        timer_->OnTimer = [this] { RepeatTimerTick(); };
        timer_->SetEnabled(true);
    }
}

void TRxSpeedButton::MouseMove(int X, int Y)
{
    if (!dragging_) return;
    // While the button is held, the look follows the pointer: psDown inside, psUp outside. A
    // button that is already down stays psExclusive in both places.
    TButtonPaintState next = down_ ? psExclusive : psUp;
    if (inside(X, Y)) next = down_ ? psExclusive : psDown;
    if (next != state_) {
        state_ = next;
        repaintNow();
    }
}

void TRxSpeedButton::MouseUp(Qt::MouseButton Button, int X, int Y)
{
    finishPress(Button, X, Y);
    if (timer_) timer_->SetEnabled(false);
}

void TRxSpeedButton::finishPress(Qt::MouseButton Button, int X, int Y)
{
    if (!dragging_ || Button != Qt::LeftButton) return;
    // Cleared before anything else runs, so a timer tick or a second call during Click finds no
    // press in progress.
    dragging_ = false;
    const bool in = inside(X, Y);
    if (groupIndex_ == 0) {
        state_ = psUp;
        // Forgetting the hover makes updateMouseInControl below count a pointer that is still over
        // the button as a fresh entry, which calls MouseEnter again.
        mouseInControl_ = false;
        in ? repaintNow() : update();
    } else if (in) {
        // For a button that is down with allowAllUp_ false, SetDown(false) is refused: it stays
        // down, yet Click still runs below.
        SetDown(!down_);
        if (down_) repaintNow();
    } else {
        if (down_) state_ = psExclusive;
        repaintNow();
    }
    // The down state is settled before Click, so a handler sees the new value. The button must
    // outlive the handler, as the hover state is updated afterwards.
    if (in && !menuTracking_) Click();
    updateMouseInControl();
}

void TRxSpeedButton::RepeatTimerTick()
{
    if (!timer_) return;
    timer_->SetInterval(RepeatInterval);
    // Ticks go on while the pointer is dragged off the button but do nothing, since MouseMove has
    // set psUp; clicking resumes when the pointer returns. A grouped button that is down is
    // psExclusive and does not repeat.
    if (state_ != psDown || !dragging_) return;
    try {
        Click();
    } catch (...) {
        // A failing handler stops the repeat, otherwise the same error would come back at each
        // interval.
        if (timer_) timer_->SetEnabled(false);
        throw;
    }
}

void TRxSpeedButton::Click()
{
    // Only a dialog that runs modally takes the result: a non-modal window never closes because one of its
    // buttons was clicked, and mrNone leaves every window as it is.
    if (ModalResult != mrNone)
        if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog->isModal() && dialog->isVisible())
            dialog->done(ModalResult);
    // OnClick takes precedence: the action is executed only when no handler is assigned.
    if (OnClick)
        OnClick();
    else if (action_)
        action_->Execute();
}

void TRxSpeedButton::DblClick()
{
    if (OnDblClick) OnDblClick();
}

bool TRxSpeedButton::DialogChar(char Key)
{
    const char accel = AcceleratorOf(caption_);
    // The key is lowered before the comparison, so both "S" and "s" match an accelerator "s". The
    // unsigned char cast is needed because std::tolower is undefined for negative values other
    // than EOF.
    if (accel == 0 || !isEnabled() || accel != char(std::tolower(static_cast<unsigned char>(Key)))) return false;
    Click();
    return true;
}

// The point is in the button's own coordinates. For a 25 x 25 button with dmpBottom, paLeft gives
// (-1, 25) and paRight (26, 25); paCenter gives (12, 25) whatever MenuPosition is.
TPoint TRxSpeedButton::DropDownMenuPoint() const
{
    if (!menu_) return {0, 0};
    const int w = width(), h = height();
    switch (menu_->Alignment) {
    case TPopupMenu::paLeft: return MenuPosition == dmpBottom ? TPoint{-1, h} : TPoint{w, -1};
    case TPopupMenu::paRight: return MenuPosition == dmpBottom ? TPoint{w + 1, h} : TPoint{-1, -1};
    case TPopupMenu::paCenter: return {w / 2, h};
    }
    return {0, 0};
}

bool TRxSpeedButton::ShowDropDownMenu(TPoint Point, bool Manual)
{
    // Manual skips the AutoPopup test; a mouse press passes false and so respects it. The result
    // tells MouseDown whether a menu replaced the normal press.
    if (!menu_ || (!Manual && !menu_->AutoPopup)) return false;
    menu_->PopupComponent = this;
    const QPoint screen = mapToGlobal(QPoint(Point.X, Point.Y));
    menu_->Popup(screen.x(), screen.y());
    return true;
}

void TRxSpeedButton::MouseEnter()
{
    if (OnMouseEnter) OnMouseEnter();
}

void TRxSpeedButton::MouseLeave()
{
    if (OnMouseLeave) OnMouseLeave();
}

void TRxSpeedButton::updateMouseInControl()
{
    // The real cursor position is asked instead of trusting enter and leave events, which can be
    // skipped during a drag. A button covered by another widget at that point does not count as
    // hovered.
    const bool over = isEnabled() && QApplication::widgetAt(QCursor::pos()) == this && OwnsActiveWindow();
    if (over == mouseInControl_) return;
    mouseInControl_ = over;
    if (over) {
        if (flat_) repaintNow();
        MouseEnter();
    } else {
        if (flat_) update();
        MouseLeave();
    }
}

void TRxSpeedButton::enabledChanged()
{
    // A flat button that is enabled again starts from the psInactive glyph, as it has no hover
    // yet.
    glyph_.BuildGlyph(!isEnabled() ? psDisabled : flat_ ? psInactive : psUp);
    // For a disabled button this ends the hover and calls MouseLeave; leaveEvent ignores disabled
    // buttons and would not do it.
    updateMouseInControl();
    update();
}

// ---- painting --------------------------------------------------------------------------------------------

QImage TRxSpeedButton::PaintFace()
{
    // state_ is brought in line with the enabled flag at paint time. Disabling drops a press in
    // progress, and enabling restores psExclusive for a grouped button that is down.
    if (!isEnabled()) {
        state_ = psDisabled;
        dragging_ = false;
    } else if (state_ == psDisabled) {
        state_ = down_ && groupIndex_ != 0 ? psExclusive : psUp;
    }
    TButtonPaintState shown = state_;
    // Only the look changes for a flat button without the mouse; state_ keeps the real state,
    // which the frame and pattern tests below still need.
    if (flat_ && !mouseInControl_) shown = psInactive;

    drawImage_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    QPainter painter(&drawImage_);
    TCanvas canvas(&painter);
    canvas.Font = Font;
    canvas.Brush = {clBtnFace, bsSolid};
    TRect face{0, 0, width(), height()};
    canvas.FillRect(face);
    if (transparent_) PaintParentBackground(this, canvas);
    // A flat button without the mouse gets no frame unless it stays down. The inset of 2 in the
    // other branch equals what DrawButtonFrame leaves for a flat button, so the glyph does not
    // jump when the frame appears on hover.
    if (shown != psInactive || state_ == psExclusive)
        face = DrawButtonFrame(canvas, face, state_ == psDown || state_ == psExclusive, style_, flat_);
    else
        face = {face.Left + 2, face.Top + 2, face.Right - 2, face.Bottom - 2};
    if (state_ == psExclusive && !transparent_ && (!flat_ || shown == psInactive)) {
        // The class library's two-colour pattern of a button that stays down.
        const QRect r(face.Left - 1, face.Top - 1, face.Width() + 2, face.Height() + 2);
        painter.fillRect(r, ColorToQColor(clBtnFace));
        // The pattern brush leaves its gaps unpainted, so the plain fill before it supplies the
        // second colour.
        painter.fillRect(r, QBrush(ColorToQColor(clBtnHighlight), Qt::Dense4Pattern));
    }
    // Moving the face one pixel right and down gives the pressed look to glyph and caption
    // together.
    if (state_ == psDown || state_ == psExclusive) face = {face.Left + 1, face.Top + 1, face.Right + 1, face.Bottom + 1};
    // With grayedInactive_ a flat button draws the inactive glyph until the mouse is over it; a
    // disabled button keeps the disabled glyph either way.
    const TButtonPaintState glyphState = state_ == psDisabled || !grayedInactive_ ? state_ : shown;
    DrawButtonFace(canvas, face, glyphState, markDropDown_ && menu_);
    // QImage makes a deep copy while a painter is active on it, so the painter ends before the
    // image is returned.
    painter.end();
    return drawImage_;
}

void TRxSpeedButton::DrawButtonFace(TCanvas& Canvas, const TRect& Face, TButtonPaintState State, bool DrawMark)
{
    glyph_.Draw(Canvas, Face, caption_, layout_, margin_, spacing_, DrawMark, State,
                alignmentFlags(glyph_.Alignment, layoutDirection() == Qt::RightToLeft));
}

void TRxSpeedButton::paintEvent(QPaintEvent*)
{
    // Without an Application object the face is painted unguarded. The void cast drops the
    // returned image, which paintEvent takes from drawImage_ instead.
    Application ? Application->Guard([this] { PaintFace(); }) : void(PaintFace());
    QPainter(this).drawImage(0, 0, drawImage_);
}

// ---- window events ---------------------------------------------------------------------------------------

void TRxSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Guarded([&] { MouseDown(Event->button(), p.x(), p.y()); })();
}

void TRxSpeedButton::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Guarded([&] { MouseMove(p.x(), p.y()); })();
}

void TRxSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Guarded([&] { MouseUp(Event->button(), p.x(), p.y()); })();
}

void TRxSpeedButton::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (menuTracking_) return;
    const QPoint p = Event->position().toPoint();
    Guarded([&] {
        // Qt delivers the second press of a double click as this event, so it must start a press
        // too; without it every second fast click would be lost. DblClick follows only for a
        // button that is down.
        MouseDown(Event->button(), p.x(), p.y());
        if (down_) DblClick();
    })();
}

void TRxSpeedButton::enterEvent(QEnterEvent*)
{
    // MouseDown may already have set the hover, in which case no second MouseEnter is reported.
    if (mouseInControl_ || !isEnabled() || !OwnsActiveWindow()) return;
    mouseInControl_ = true;
    if (flat_) repaintNow();
    Guarded([this] { MouseEnter(); })();
}

void TRxSpeedButton::leaveEvent(QEvent*)
{
    // During a drag the hover is kept; finishPress settles it through updateMouseInControl when
    // the button is released.
    if (!mouseInControl_ || !isEnabled() || dragging_) return;
    mouseInControl_ = false;
    if (flat_) update();
    Guarded([this] { MouseLeave(); })();
}

void TRxSpeedButton::changeEvent(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::EnabledChange: Guarded([this] { enabledChanged(); })(); break;
    case QEvent::FontChange: update(); break;
    case QEvent::PaletteChange:
        // Built images hold system colours.
        glyph_.ReleaseImages();
        update();
        break;
    default: break;
    }
    QWidget::changeEvent(Event);
}

bool TRxSpeedButton::event(QEvent* Event)
{
    if (Event->type() == TWindowMessage::EventType) {
        auto* m = static_cast<TWindowMessage*>(Event);
        if (m->Msg == CM_RXBUTTONPRESSED && parentWidget()) {
            // A sender that is not a speed button becomes null here, and groupPressed ignores
            // null.
            auto* sender = dynamic_cast<TRxSpeedButton*>(reinterpret_cast<QObject*>(m->LParam));
            groupPressed(int(m->WParam), sender);
        }
        // Window messages end here whatever their Msg, so QWidget does not see them.
        return true;
    }
    // A button may appear under a resting pointer, so the hover is worked out from the cursor
    // position when it is shown.
    if (Event->type() == QEvent::Show) Guarded([this] { updateMouseInControl(); })();
    return QWidget::event(Event);
}
