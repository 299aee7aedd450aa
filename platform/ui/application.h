#pragma once
// The application object: title, help file, the forms created at start in their order, and the one route
// by which an exception raised in a handler reaches the user (so none ever crosses Qt's event loop).
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TApplication {
public:
    TApplication();
    ~TApplication();  // destroys the forms it owns, the last created first
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Title;
    std::string HelpFile;

    // The application's exception event: gets every exception that a handler let escape. While it is
    // unset, ShowException shows the message.
    std::function<void(QObject* Sender, const std::exception& E)> OnException;
    // Stand-in for the show-exception call that the exception reporting takes over; unset: a plain box.
    std::function<void(const std::exception& E)> ShowExceptionHook;

    // Creates a form owned by the application object; the first one created becomes the main form.
    template <class T, class... A>
    T* CreateForm(A&&... args)
    {
        T* form = new T(std::forward<A>(args)...);
        forms_.emplace_back(form);
        if (!mainForm_) {
            if constexpr (std::is_base_of_v<QWidget, T>) mainForm_ = form;
        }
        return form;
    }
    // Takes ownership of an object built elsewhere (same rules as CreateForm).
    void AdoptForm(QObject* form);
    QWidget* MainForm() const { return mainForm_; }
    const std::vector<QPointer<QObject>>& Forms() const { return forms_; }

    // Call from inside a catch block (or with an exception pointer): EAbort is ignored, anything else goes
    // to OnException, else to ShowException. Never throws.
    void HandleException(QObject* Sender = nullptr);
    void HandleException(QObject* Sender, std::exception_ptr E);
    void ShowException(const std::exception& E);

    // Runs Handler; an exception it raises goes to HandleException. Use for every handler Qt invokes.
    template <class F>
    void Guard(F&& Handler, QObject* Sender = nullptr) noexcept
    {
        try {
            std::forward<F>(Handler)();
        } catch (...) {
            HandleException(Sender);
        }
    }

    // Processes pending window events (without waiting).
    void ProcessMessages();
    // Shows the main form and runs the event loop until it closes; returns the loop's exit code.
    int Run();
    // Destroys the owned forms now, the last created first.
    void DestroyForms();

private:
    std::vector<QPointer<QObject>> forms_;
    QPointer<QWidget> mainForm_;
};

// The program's one application object (set by the TApplication constructor).
extern TApplication* Application;

// Wraps a handler so that an exception it raises goes to Application->HandleException instead of Qt.
template <class F>
auto Guarded(F Handler)
{
    return [h = std::move(Handler)](auto&&... args) {
        if (Application) {
            Application->Guard([&] { h(std::forward<decltype(args)>(args)...); });
        } else {
            try {
                h(std::forward<decltype(args)>(args)...);
            } catch (...) {
            }
        }
    };
}
