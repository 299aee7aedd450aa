/*
 * Shrinks a window and its controls in place. ScaleForSmallScreen asks IsSmallScreen first, then
 * resizes the window, its descendants and finally its own font. It keeps no mark of having run, so
 * a second call shrinks the window again.
 */
#include "app/main_window/screen_scaling.h"

#include "app/app_state.h"

#include <QFont>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace {
int Scaled(int Value, int ScreenWidth) { return Value * ScreenWidth / DesignScreenWidth; }

void ScaleFont(QWidget& Widget, int ScreenWidth)
{
    // A font carries a point size or a pixel size and reports -1 for the other; Qt refuses sizes
    // below 1.
    QFont f = Widget.font();
    if (f.pointSize() > 0)
        f.setPointSize(std::max(1, Scaled(f.pointSize(), ScreenWidth)));
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, Scaled(f.pixelSize(), ScreenWidth)));
    Widget.setFont(f);
}
} // namespace

bool IsSmallScreen(int ScreenWidth, int ScreenHeight)
{
    return ScreenWidth < DesignScreenWidth && ScreenHeight < DesignScreenHeight;
}

bool ScaleForSmallScreen(QWidget& Window, int ScreenWidth, int ScreenHeight)
{
    if (!IsSmallScreen(ScreenWidth, ScreenHeight)) return false;
    Window.resize(ScreenWidth * Window.width() / DesignScreenWidth, ScreenHeight * Window.height() / DesignScreenHeight);
    // A control with a font of its own scales it; the others inherit the window's scaled font.
    for (QWidget* child : Window.findChildren<QWidget*>()) {
        if (child->isWindow()) continue;
        if (child->testAttribute(Qt::WA_SetFont)) ScaleFont(*child, ScreenWidth);
        const QWidget* parent = child->parentWidget();
        if (parent && !parent->layout()) {
            const QRect g = child->geometry();
            child->setGeometry(Scaled(g.x(), ScreenWidth), Scaled(g.y(), ScreenWidth), Scaled(g.width(), ScreenWidth),
                               Scaled(g.height(), ScreenWidth));
        }
    }
    // Scaled last: were it first, a child that sets only bold would inherit the smaller size and
    // shrink twice.
    ScaleFont(Window, ScreenWidth);
    return true;
}
