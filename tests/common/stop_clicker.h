#pragma once
// The user's side of a wait for the server in tests: finds the window that offers Stop and clicks its
// button as the window system would deliver the click.
#include "tests/common/sent_input.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace testing_support {

// The window that offers Stop for the wait in progress, while it is shown.
inline QWidget* ShownStopWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ServerWaitWindow" && w->isVisible()) return w;
    return nullptr;
}

// A press and release in the middle of the widget, as the window system delivers them.
inline void ClickMiddle(QWidget* W)
{
    clickMiddle(W);
}

// Waits for the Stop the program offers and clicks it; Look runs once the window is there, before the click.
class StopClicker {
public:
    explicit StopClicker(std::function<void(QWidget& StopWindow)> Look = {}) : look_(std::move(Look))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* window = ShownStopWindow();
            if (!window) return;
            timer_.stop();
            if (look_) look_(*window);
            auto* stop = window->findChild<QPushButton*>("btnStop");
            if (!stop) return;
            caption = stop->text().toStdString();
            clickedAt = std::chrono::steady_clock::now();
            ClickMiddle(stop);
        });
        timer_.start();
    }
    // When the click was made; empty while no Stop was offered.
    std::optional<std::chrono::steady_clock::time_point> clickedAt;
    std::string caption;

    // Seconds from the click to now.
    double SinceClick() const
    {
        return clickedAt ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *clickedAt).count() : -1;
    }

private:
    QTimer timer_;
    std::function<void(QWidget&)> look_;
};

} // namespace testing_support
