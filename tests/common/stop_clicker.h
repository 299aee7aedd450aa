#pragma once
// The user's side of a wait for the server in tests: finds the window that offers Stop and clicks its
// button as the window system would deliver the click.
#include "tests/common/sent_input.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// The user through a command that waits: presses Stop each time it is offered (with PressStop false, only
// counts the offers), answers every box that has an OK with a click on it, noting its text, and hands any
// other modal dialog (a question among them) to Dialog (once for each); with no Dialog, a question is answered
// with a click on its Yes. Looks every 50 ms from the moment it is made until it goes.
class StoppingUser {
public:
    explicit StoppingUser(std::function<void(QWidget& Dialog)> Dialog = {}, bool PressStop = true)
        : dialog_(std::move(Dialog)), pressStop_(PressStop)
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    int stopsOffered = 0;
    std::vector<std::string> boxes;
    // Runs right after each press of Stop (a test lets a held answer through a moment later).
    std::function<void()> afterStop;

private:
    void look()
    {
        if (QWidget* stop = ShownStopWindow(); stop && stop != lastStop_) {
            lastStop_ = stop;
            ++stopsOffered;
            if (pressStop_) {
                ClickMiddle(stop->findChild<QPushButton*>("btnStop"));
                if (afterStop) afterStop();
            }
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == lastModal_) return;
        lastModal_ = modal;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->button(QMessageBox::Ok)) {
            boxes.push_back(box->text().toStdString());
            ClickMiddle(box->button(QMessageBox::Ok));
        } else if (dialog_) {
            dialog_(*modal);
        } else if (box && box->button(QMessageBox::Yes)) {
            boxes.push_back(box->text().toStdString());
            ClickMiddle(box->button(QMessageBox::Yes));
        }
    }

    QTimer timer_;
    std::function<void(QWidget&)> dialog_;
    bool pressStop_;
    QPointer<QWidget> lastStop_;
    QPointer<QWidget> lastModal_;
};

} // namespace testing_support
