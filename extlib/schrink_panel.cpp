/*
 * Collapses and expands a titled panel and keeps the other panels of its column in place around
 * it. A press goes through Press, which may toggle the panel and then records the top and bottom
 * of the column; the drag that follows goes to Scroll, which limits itself by that record and
 * updates it. No list of columns is kept: panels find each other among the parent's children by
 * equal x and width, so a panel that changes either one leaves its column.
 */
#include "extlib/schrink_panel.h"

#include "platform/ui/qt_text.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int TitleHeight = 16;

// Calls f for the panels with the same x and width as self; without a parent it does nothing.
template <class F>
void forColumn(TSchrinkPanel* self, bool includeSelf, F f)
{
    if (!self->parentWidget()) return;
    for (QObject* o : self->parentWidget()->children())
        if (auto* p = dynamic_cast<TSchrinkPanel*>(o))
            if ((includeSelf || p != self) && p->x() == self->x() && p->width() == self->width()) f(p);
}
} // namespace

TSchrinkPanel::TSchrinkPanel(QWidget* Parent) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setContentsMargins(4, TitleHeight + 4, 4, 4);
    resize(178, 90);
    title_ = new QLabel(this);
    title_->setGeometry(0, 0, width(), TitleHeight);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    title_->setAutoFillBackground(true);
    title_->setStyleSheet("background: #e3e3e3");
    title_->installEventFilter(this);
    SetButtonCaption("Schrink/Expand");
}

void TSchrinkPanel::SetButtonCaption(const std::string& Value)
{
    if (Value == caption_) return;
    caption_ = Value;
    title_->setText(QStr(Value));
}

void TSchrinkPanel::SetExpand(bool Value)
{
    if (Value == expand_) return;
    expand_ = Value;
    const int h = height();
    if (!Value) {
        title_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        title_->setStyleSheet("");
        restoreHeight_ = h;
        resize(width(), TitleHeight + 9);
    } else {
        title_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        title_->setStyleSheet("background: #e3e3e3");
        resize(width(), restoreHeight_);
    }
    // The height change moves the panels below. Collapsing from 90 to 25 gives -65, so a panel at
    // 100 under one at 0 goes to 35; expanding adds the 65 back.
    const int delta = height() - h;
    forColumn(this, false, [&](TSchrinkPanel* p) {
        if (p->y() > y() + h) p->move(p->x(), p->y() + delta);
    });
}

void TSchrinkPanel::Press(int Y)
{
    // collapsable blocks only the collapse; a panel that is already collapsed can still be opened.
    if (Y < TitleHeight) {
        if (expand_ && collapsable)
            SetExpand(false);
        else if (!expand_)
            SetExpand(true);
    }
    // Recorded after a possible toggle, so the column's extent includes the new height and the
    // moved panels.
    pressY_ = Y;
    columnTop_ = y();
    columnBottom_ = y() + height();
    forColumn(this, false, [&](TSchrinkPanel* p) {
        columnTop_ = std::min(columnTop_, p->y());
        columnBottom_ = std::max(columnBottom_, p->y() + p->height());
    });
}

void TSchrinkPanel::Scroll(int Y)
{
    if (!Dragable || !parentWidget()) return;
    // Positive when dragging up. The step is cut so that no gap opens: with the column's top at
    // -30, dragging down by 50 gives -50, cut to -30, and the top stops at 0.
    int d = pressY_ - Y;
    const int parentHeight = parentWidget()->height();
    if (d < 0) {
        if (columnTop_ >= 0) return;
        d = std::max(d, columnTop_);
    } else {
        if (columnBottom_ <= parentHeight) return;
        d = std::min(d, columnBottom_ - parentHeight);
    }
    // pressY_ stays as it is, since the panel moves along with the pointer and the pointer's Y
    // within it returns to the pressed value.
    columnTop_ -= d;
    columnBottom_ -= d;
    forColumn(this, true, [&](TSchrinkPanel* p) {
        if (p->Dragable) p->move(p->x(), p->y() - d);
    });
}

bool TSchrinkPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == title_ && Event->type() == QEvent::MouseButtonPress) {
        Press(static_cast<QMouseEvent*>(Event)->position().toPoint().y());
        // Ends the press here. If it travelled on to the panel, Press would run twice and the
        // second toggle would undo the first.
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TSchrinkPanel::mousePressEvent(QMouseEvent* Event)
{
    Press(Event->position().toPoint().y());
    moveOffset_ = Event->position().toPoint();
    raise();
}

void TSchrinkPanel::mouseMoveEvent(QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton)) return;
    if (MoveWithMouse) {
        // Subtracting the grabbed point keeps that point of the panel under the pointer.
        move(mapToParent(Event->position().toPoint() - moveOffset_));
        return;
    }
    Scroll(Event->position().toPoint().y());
}

void TSchrinkPanel::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    title_->setGeometry(0, 0, width(), TitleHeight);
}
