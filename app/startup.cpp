#include "app/startup.h"

#include "app/data_module.h"
#include "app/main_window/main_window.h"
#include "app/main_window/program_icons.h"
#include "app/main_window/project_viewer.h"
#include "controls/server_wait_view.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/server_wait.h"
#include "data/components/screen_hooks.h"
#include "grids/dialogs/qv_ex_db_grid_ctls.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/os/registry_damage.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loop_check.h"
#include "platform/ui/graphics/fonts.h"

#include <QApplication>
#include <QTimer>

#include <memory>

// The data layer has no windows: its components show the SQL wait cursor through this hook, for as long as
// a server call blocks, and the call is a busy scope (input meanwhile is dropped, closes wait for its end).
static void InstallDataLayerHooks()
{
    SetSqlWaitCursorHook([] {
        auto busy = std::make_shared<TBusyScope>();
        TCursor previous = Screen().Cursor();
        Screen().SetCursor(crSQLWait);
        return std::function<void()>([previous, busy]() mutable {
            Screen().SetCursor(previous);
            busy.reset();
        });
    });
}

// The status bar's last panel, which the program leaves to such notes.
constexpr int ServerWaitPanel = 5;

// While a call waits for the server the windows repaint, the status bar's last panel tells for how long (its
// own text comes back afterwards), and from two seconds the user can stop waiting.
static void InstallServerWaitView()
{
    static std::unique_ptr<TServerWaitView> view;
    static std::string kept;
    const auto tell = [](const std::string& Text) {
        if (!Mainfrm || !Mainfrm->FRSB1) return;
        static bool telling = false;
        if (!telling) kept = Mainfrm->FRSB1->PanelText(ServerWaitPanel);
        telling = !Text.empty();
        Mainfrm->FRSB1->SetPanelText(ServerWaitPanel, telling ? Text : kept);
    };
    // The user's command ends once the program is back in the event loop that dispatched it: its wait and its
    // stop are forgotten there, and calls reach the server again after a stop. A dialog of its own sets it
    // aside meanwhile.
    view = std::make_unique<TServerWaitView>(tell, TServerWaitView::TCommandHooks{
        [] { EndServerCommand(); }, []() -> std::shared_ptr<void> { return SuspendServerCommand(); },
        [](std::shared_ptr<void> Aside) {
            ResumeServerCommand(std::static_pointer_cast<TSetAsideServerCommand>(std::move(Aside)));
        }});
    SetServerWaitHooks([](const TServerWait& Wait) { return view->Pump(Wait.Seconds, Wait.Stopping, Wait.Depth); },
                       [](const TServerWait& Wait) { view->Done(Wait.Depth, Wait.Stopping); },
                       [] { view->Began(); });
    Dialogs().OnModalLoop = [](bool Entering) { view->ModalLoop(Entering); };
}

const char* const MsgSettingsSetAside =
    "Cannot read the settings file %s. It is kept as %s, and the program starts with new settings: the "
    "server list and the saved passwords are empty.";

// A settings file that cannot be read is set aside by the store; the user hears of it once. The store is
// busy while it tells, so the message waits for the event loop.
static void InstallSettingsNotice()
{
    SetRegistryDamageHandler([](const std::string& file, const std::string& kept) {
        std::string text = MsgSettingsSetAside;
        text.replace(text.find("%s"), 2, file);
        text.replace(text.find("%s"), 2, kept);
        QTimer::singleShot(0, qApp, [text] {
            Dialogs().MessageBox(text, Application ? Application->Title : std::string(), MB_OK | MB_ICONWARNING);
        });
    });
}

void CreateProgramForms(TApplication& App)
{
    InstallDataLayerHooks();
    InstallServerWaitView();
    InstallSettingsNotice();
    FormatSettings().ShortDateFormat = "dd.mm.yyyy";
    FormatSettings().DateSeparator = '.';
    App.Title = "Quorvex";
    // Every window without a picture of its own carries the program's, never the toolkit's default.
    QApplication::setWindowIcon(ProgramIcon());
    App.HelpFile = "Help/Quorvex.hlp";
    App.CreateForm<TMainfrm>();
    DM1 = App.CreateForm<TDM1>();
    // The grid cell editor form is kept hidden for the whole run (the grids open their own copies).
    App.CreateForm<TQvExDBGridCtlsForm>()->hide();
    App.CreateForm<TfrmProjectViewer>();
}

int RunQuorvex(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Quorvex");
    UsePinnedDefaultFont();
    EnterProgramFolder();
    // A checked run tells at once what an action left behind once the main event loop has control back.
    StartLoopCheck(1, qEnvironmentVariableIsSet("QUORVEX_LOOP_CHECK"));
    int rc = 0;
    {
        TApplication app;
        CreateProgramForms(app);
        rc = app.Run();
        DM1 = nullptr;
    }
    return rc;
}
