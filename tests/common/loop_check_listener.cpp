#include "tests/common/loop_check_listener.h"

#include "platform/core/loop_rules.h"
#include "platform/ui/loop_check.h"

#include <QApplication>
#include <QWindow>
#include <QtGui/private/qwindow_p.h>

#include <dlfcn.h>

namespace testing_support {

namespace {

// The library's own rules, asked through its export while something holds it loaded.
std::string libraryLeft()
{
    void* lib = dlopen("libLindqor.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return {};
    std::string left;
    using TBreaches = const char* (*)();
    if (auto breaches = reinterpret_cast<TBreaches>(dlsym(lib, "LindqorLoopBreaches")))
        if (const char* text = breaches(); text && *text) left = std::string("library: ") + text;
    dlclose(lib);
    return left;
}

} // namespace

// Qt keeps, per window, whether a modal window blocks it; a window it still counts as blocked when no modal
// window is left gets no input of the window system's, and only Qt's private state tells it.
std::string BlockedWindowsLeft()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QGuiApplication::modalWindow()) return {};
    std::string left;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !QWindowPrivate::get(window)->blockedByModalWindow) continue;
        const QString name = window->objectName().isEmpty() ? QStringLiteral("(unnamed window)") : window->objectName();
        left += (left.empty() ? "" : "; ") + ("window " + name + " blocked by a modal window that is gone").toStdString();
    }
    return left;
}

namespace {

// The event loop's turns until it has nothing left to deliver (work that waits for the loop, deferred deletes).
void settle()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class TLoopCheckListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (const std::string left = LeftAfterActions(); !left.empty())
            ADD_FAILURE() << "Left once control was back in the event loop: " << left;
    }
};

} // namespace

std::string LeftAfterActions()
{
    if (!QCoreApplication::instance()) return {};
    settle();
    StartLoopCheck(0, false);  // the windows' rule, once there is an application object
    std::string left;
    for (const std::string& breach : LoopBreaches()) left += (left.empty() ? "" : "; ") + breach;
    for (const std::string& more : {BlockedWindowsLeft(), libraryLeft()})
        if (!more.empty()) left += (left.empty() ? "" : "; ") + more;
    return left;
}

void InstallLoopCheck()
{
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // End events go to the listeners in reverse order: appended after the printer, the check comes first.
    listeners.Append(new TLoopCheckListener);
}

} // namespace testing_support
