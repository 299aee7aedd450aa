// TExDateTimePicker: the date editor with a border in the grid's edit colour.
#include "grids/dialogs/ex_date_time_picker.h"

#include <QPainter>

void TExDateTimePicker::SetBorderColor(TColor Value)
{
    if (borderColor_ == Value)
        return;
    borderColor_ = Value;
    update();
}

void TExDateTimePicker::paintEvent(QPaintEvent* e)
{
    QDateTimeEdit::paintEvent(e);
    QPainter p(this);
    QPen pen(ColorToQColor(borderColor_));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
