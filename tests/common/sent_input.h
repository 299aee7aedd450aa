#pragma once
// Input sent to a widget as the window system would deliver it (through the application's event filters),
// where a scroll bar's arrow lies, and the event loop left to run for a while.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

namespace testing_support {

inline void sendMouse(QWidget* W, QEvent::Type Type, QPoint At)
{
    QMouseEvent e(Type, At, W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                  Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

inline void sendKey(QWidget* W, QEvent::Type Type, int Key, bool AutoRepeat = false)
{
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
