#include "extlib/lindqor_module.h"

#include "controls/server_wait_view.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "extlib/message_pump.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <memory>
#include <string>
#include <utility>

namespace {
// The module's application object; Application (this copy's global) points at it while it lives. A plain
// pointer: the module's end (LindqorEndModule, also run as the module unloads) frees the object, and no
// static destructor may free it a second time, nor while its forms are still telling of their end.
TApplication*& ModuleApplication()
{
    static TApplication* app = nullptr;
    return app;
}

// How the library's forms wait for the server (they have no status bar: the Stop window tells the time).
std::unique_ptr<TServerWaitView>& ModuleWaitView()
{
    static std::unique_ptr<TServerWaitView> view;
    return view;
}

bool AnyFormAlive()
{
    const TApplication* app = ModuleApplication();
    if (!app) return false;
    for (const auto& f : app->Forms())
        if (f) return true;
    return false;
}

void FormDestroyed()
{
    if (!AnyFormAlive()) LindqorEndModule();
}

// The program shows a form of the library modally, in a loop of its own that the library's wait view never
// hears of (the program's dialog service is not the library's). To the view it is a dialog's loop: from the
// end of the form's show (its statements there are the program's action that opened it) until the form is
// hidden, every press in the form is a command of its own, which ends once that loop has control again, so
// that a stop or a drop in one action never holds the form's next one. A form that closed while it was being
// shown (a failed start) runs no loop.
class TFormLoopWatch : public QObject {
public:
    explicit TFormLoopWatch(QDialog* Form) : QObject(Form) { Form->installEventFilter(this); }
    ~TFormLoopWatch() override { leave(); }
    TFormLoopWatch(const TFormLoopWatch&) = delete;
    TFormLoopWatch& operator=(const TFormLoopWatch&) = delete;

    bool eventFilter(QObject* Watched, QEvent* E) override
    {
        // ShowToParent comes after the show event and the form's handling of it.
        if (E->type() == QEvent::ShowToParent && !inLoop_ && static_cast<QWidget*>(Watched)->isVisible() &&
            ModuleWaitView()) {
            inLoop_ = true;
            ModuleWaitView()->ModalLoop(true);
        } else if (E->type() == QEvent::Hide) {
            leave();
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    void leave()
    {
        if (!std::exchange(inLoop_, false)) return;
        if (ModuleWaitView()) ModuleWaitView()->ModalLoop(false);
    }

    bool inLoop_ = false;
};
} // namespace

void LindqorBeginExport()
{
    if (AnyFormAlive()) return;
    LindqorEndModule();
    auto& app = ModuleApplication();
    app = new TApplication;
    app->Title = "Lindqor";
    SetMessagePump([] {
        if (Application) Application->ProcessMessages();
    });
    ModuleWaitView() = std::make_unique<TServerWaitView>(TServerWaitView::TStatusText{}, TServerWaitView::TCommandHooks{
        [] { EndServerCommand(); }, []() -> std::shared_ptr<void> { return SuspendServerCommand(); },
        [](std::shared_ptr<void> Aside) {
            ResumeServerCommand(std::static_pointer_cast<TSetAsideServerCommand>(std::move(Aside)));
        }});
    SetServerWaitHooks(
        [](const TServerWait& Wait) { return ModuleWaitView()->Pump(Wait.Seconds, Wait.Stopping, Wait.Depth); },
        [](const TServerWait& Wait) { ModuleWaitView()->Done(Wait.Depth, Wait.Stopping); },
        [] { ModuleWaitView()->Began(); });
    Dialogs().OnModalLoop = [](bool Entering) { ModuleWaitView()->ModalLoop(Entering); };
}

QDialog* LindqorAdoptForm(QDialog* Form)
{
    ModuleApplication()->AdoptForm(Form);
    new TFormLoopWatch(Form);
    // The destroyed signal comes after the form's QPointer in the form list is cleared, so the check sees
    // the form gone.
    QObject::connect(Form, &QObject::destroyed, [] { FormDestroyed(); });
    return Form;
}

namespace {
std::string& FormFailure()
{
    static std::string text;
    return text;
}
} // namespace

void LindqorFormNotMade(const char* Reason) noexcept
{
    try {
        FormFailure() = Reason ? Reason : "";
    } catch (...) {
        FormFailure().clear();  // no memory for the reason: the program still reports the form
    }
    // The export call began the module for a form that never came: nothing else would end it.
    try {
        if (!AnyFormAlive()) LindqorEndModule();
    } catch (...) {
    }
}

const char* LindqorFormFailureText() noexcept { return FormFailure().c_str(); }

int LindqorLiveForms()
{
    int n = 0;
    if (const TApplication* app = ModuleApplication())
        for (const auto& f : app->Forms()) n += f ? 1 : 0;
    return n;
}

void LindqorEndModule()
{
    SetMessagePump(nullptr);
    SetServerWaitHooks({}, {});
    Dialogs().OnModalLoop = nullptr;
    ModuleWaitView().reset();
    // No connection of the library's forms outlives them, so the client library can go with the module.
    if (MySqlLibraryLoaded()) FreeMySqlLibrary();
    auto& app = ModuleApplication();
    if (!app) return;
    std::unique_ptr<TApplication> ending(std::exchange(app, nullptr));
    // Without the process's application object no widget may be touched any more (the process is ending).
    if (!QCoreApplication::instance()) {
        (void)ending.release();
        return;
    }
    ending.reset();
}
