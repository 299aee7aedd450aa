#pragma once
// Input sent to a widget as the window system delivers it: handed to Qt for the widget's window, so that it
// passes Qt's own checks (a window that a modal one blocks gets nothing) and the application's event filters,
// then lands in the control under the mouse or with the focus. A widget whose window is not up cannot get
// input from the window system: it is sent the event itself. Also where a scroll bar's arrow lies, and the
// event loop left to run for a while.
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

namespace testing_support {

// The window the window system delivers W's input to, while it is up.
inline QWindow* windowOf(QWidget* W)
{
    QWidget* top = W->window();
    QWindow* window = top->windowHandle();
    return window && window->isVisible() && W->isVisible() ? window : nullptr;
}

inline void sendMouse(QWidget* W, QEvent::Type Type, QPoint At)
{
    if (QWindow* window = windowOf(W); window && Type != QEvent::MouseButtonDblClick) {
        const QPoint there = W->mapTo(W->window(), At);
        if (Type == QEvent::MouseButtonPress)
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, there);
        else if (Type == QEvent::MouseButtonRelease)
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, there);
        else
            QTest::mouseMove(window, there);
        return;
    }
    QMouseEvent e(Type, At, W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                  Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonDblClick ? Qt::LeftButton
                                                                                         : Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

// A press and release in the middle of W.
inline void clickMiddle(QWidget* W)
{
    const QPoint at(W->width() / 2, W->height() / 2);
    sendMouse(W, QEvent::MouseButtonPress, at);
    sendMouse(W, QEvent::MouseButtonRelease, at);
}

// A key goes to the focus widget of W's window (W itself when it has the focus there); a repeat, as the
// keyboard makes it, comes from the window system too.
inline void sendKey(QWidget* W, QEvent::Type Type, int Key, bool AutoRepeat = false)
{
    if (QWindow* window = windowOf(W); window && W->window()->focusWidget() == W) {
        QTest::simulateEvent(window, Type == QEvent::KeyPress, Key, Qt::NoModifier, QString(), AutoRepeat);
        return;
    }
    QKeyEvent e(Type, Key, Qt::NoModifier, QString(), AutoRepeat);
    QApplication::sendEvent(W, &e);
}

// The middle of a scroll bar's arrow towards its end.
inline QPoint AddLineArrow(QScrollBar* Bar)
{
    QStyleOptionSlider option;
    option.initFrom(Bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Bar->orientation();
    option.minimum = Bar->minimum();
    option.maximum = Bar->maximum();
    option.sliderPosition = Bar->sliderPosition();
    option.sliderValue = Bar->value();
    option.singleStep = Bar->singleStep();
    option.pageStep = Bar->pageStep();
    if (Bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return Bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, Bar).center();
}

// The event loop for a while, then the widgets it let go.
inline void idleFor(int Milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (clock.elapsed() < Milliseconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testing_support
