#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

class TWindowPlacer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A non-spontaneous show event comes before the window is mapped, so the window appears in its
        // place instead of jumping there.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog))
                PlaceOnScreen(*widget);
        }
        return false;
    }
};

TWindowPlacer* placer = nullptr;

} // namespace

void PlaceOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (const Qt::WindowStates state = window.windowState(); state & Qt::WindowMaximized) {
        if (window.geometry() != area) {
            window.setGeometry(area);
            window.setWindowState(state);  // a new geometry counts as restoring the window
        }
        return;
    }
    if (window.windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    const QRect frame = window.frameGeometry();
    QPoint to = frame.topLeft();
    to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft())
        window.move(to);
}

void KeepNewWindowsOnScreen(bool on)
{
    if (on && !placer && QCoreApplication::instance()) {
        placer = new TWindowPlacer;
        QCoreApplication::instance()->installEventFilter(placer);
    } else if (!on && placer) {
        delete placer;  // a deleted filter is taken off the application's list
        placer = nullptr;
    }
}
