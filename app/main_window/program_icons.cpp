/*
 * Draws the program's icon in code and maps the project viewer's picture numbers to icons of the
 * current Qt style, so no image file is loaded here. ProgramIcon builds its icon once and then
 * returns the same object, while ImageListPicture asks the style anew on every call. Both need the
 * QApplication to exist already.
 */
#include "app/main_window/program_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

QPixmap Drum(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything scales with size. At 32 the drum is 25.6 wide from x 3.2, the lid 8 high from
    // 3.2, and bottom is 20.8: the upper edge of the lower ellipse, which ends at 28.8.
    const qreal w = size * 0.8, x = (size - w) / 2, lid = size * 0.25, top = size * 0.1, bottom = size * 0.9 - lid;
    QPainterPath body;
    body.moveTo(x, top + lid / 2);
    body.lineTo(x, bottom + lid / 2);
    // Qt counts angles counterclockwise from the right, so this runs from the left side through
    // the lowest point to the right.
    body.arcTo(QRectF(x, bottom, w, lid), 180, 180);
    body.lineTo(x + w, top + lid / 2);
    body.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 96), std::max(1.0, size / 16.0)));
    p.setBrush(QColor(0, 0, 128));
    p.drawPath(body);
    p.setBrush(QColor(70, 110, 200));
    p.drawEllipse(QRectF(x, top, w, lid));
    // the bands of a drum, one per stored layer
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 180, 240), std::max(1.0, size / 20.0)));
    // drawArc counts in sixteenths of a degree, hence the factor 16, unlike arcTo above.
    for (qreal y : {top + (bottom - top) * 0.4, top + (bottom - top) * 0.75})
        p.drawArc(QRectF(x, y, w, lid), 180 * 16, 180 * 16);
    return pixmap;
}

}  // namespace

const QIcon& ProgramIcon()
{
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64}) i.addPixmap(Drum(size));
        return i;
    }();
    return icon;
}

QIcon ImageListPicture(int Image)
{
    QStyle* s = QApplication::style();
    switch (Image) {
    case 0: return s->standardIcon(QStyle::SP_DriveNetIcon);            // server
    case 1: return s->standardIcon(QStyle::SP_DriveHDIcon);             // database
    case 2: return s->standardIcon(QStyle::SP_FileDialogDetailedView);  // table
    case 3: return s->standardIcon(QStyle::SP_FileIcon);                // script
    case 4: return s->standardIcon(QStyle::SP_FileDialogContentsView);  // query
    case 5: return s->standardIcon(QStyle::SP_FileDialogInfoView);      // reports tab
    case 6: return s->standardIcon(QStyle::SP_DialogOpenButton);        // table opened
    case 7: return s->standardIcon(QStyle::SP_ComputerIcon);            // "Other" tab
    case 8: return s->standardIcon(QStyle::SP_DirHomeIcon);             // users tab
    case 9: return s->standardIcon(QStyle::SP_DialogApplyButton);       // chosen server
    case 10: return s->standardIcon(QStyle::SP_DialogYesButton);        // chosen database
    case 11: return s->standardIcon(QStyle::SP_MediaPlay);              // query run
    // An unknown number gives a null icon, which shows no picture.
    default: return QIcon();
    }
}
