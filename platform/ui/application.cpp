#include "platform/ui/application.h"
#include "platform/ui/application_hooks.h"
#include "platform/ui/busy_scope.h"

#include "platform/core/exceptions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QEventLoop>
#include <QScreen>

TApplication* Application = nullptr;
void (*ApplicationShowExceptionSlot)(const std::exception& E) = nullptr;

TApplication::TApplication()
{
    Application = this;
    TBusyScope::FollowInput();
    KeepNewWindowsOnScreen(true);
}

TApplication::~TApplication()
{
    DestroyForms();
    KeepNewWindowsOnScreen(false);
    TBusyScope::StopFollowingInput();
    if (Application == this) Application = nullptr;
}

void TApplication::AdoptForm(QObject* form)
{
    forms_.emplace_back(form);
    if (!mainForm_)
        if (auto* w = qobject_cast<QWidget*>(form)) mainForm_ = w;
}

void TApplication::DestroyForms()
{
    while (!forms_.empty()) {
        QPointer<QObject> f = forms_.back();
        forms_.pop_back();
        delete f.data();  // a form already destroyed by its Qt parent is null here
    }
}

void TApplication::HandleException(QObject* Sender) { HandleException(Sender, std::current_exception()); }

void TApplication::HandleException(QObject* Sender, std::exception_ptr E)
{
    if (!E) return;
    try {
        try {
            std::rethrow_exception(E);
        } catch (const EAbort&) {
            return;
        } catch (const std::exception& e) {
            // The box takes the mouse: a control held down when the failure came (a scroll arrow, a
            // repeating button) is let go, or its repeats would do the failing step again under the box.
            TBusyScope::LetGoOfPress();
            if (OnException)
                OnException(Sender, e);
            else
                ShowException(e);
        } catch (...) {
            const Exception unknown("Unknown exception");
            if (OnException)
                OnException(Sender, unknown);
            else
                ShowException(unknown);
        }
    } catch (...) {
        // An exception raised by the exception event itself is shown plainly and goes no further.
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            try {
                ShowException(e);
            } catch (...) {
            }
        } catch (...) {
        }
    }
}

void TApplication::ShowException(const std::exception& E)
{
    if (ShowExceptionHook) {
        ShowExceptionHook(E);
        return;
    }
    if (ApplicationShowExceptionSlot) {
        ApplicationShowExceptionSlot(E);
        return;
    }
    std::string msg = E.what();
    if (!msg.empty() && msg.back() != '.') msg += '.';
    Dialogs().MessageBox(msg, Title.empty() ? "Error" : Title, MB_OK | MB_ICONSTOP);
}

void TApplication::ProcessMessages()
{
    if (!QCoreApplication::instance()) return;
    // A turn inside the code of the user's action, as a wait for the server gives one: windows repaint and
    // timers run, but the user's input is held and closes wait (a busy scope), so that no other action runs
    // nested inside this one and the action is not taken for ended.
    const TBusyScope busy;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int TApplication::Run()
{
    if (!mainForm_) return 0;
    // The loop ends when the main form closes: it is the only window that counts for quitting.
    QApplication::setQuitOnLastWindowClosed(true);
    mainForm_->setAttribute(Qt::WA_QuitOnClose, true);
    // Without a window manager a maximised state is only a wish: give the form the screen's work area.
    if ((mainForm_->windowState() & Qt::WindowMaximized) && mainForm_->screen())
        mainForm_->setGeometry(mainForm_->screen()->availableGeometry());
    mainForm_->show();
    return QApplication::exec();
}
