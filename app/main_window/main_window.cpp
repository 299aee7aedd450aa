/*
 * Builds the program's main frame and holds the routines its other commands share. The constructor
 * first fills a table of named actions; the menus and tool bars then look their commands up there
 * by name, so the table has to exist before them. FormCreate comes last, because it hooks up
 * exception reporting and reads saved settings into widgets that must already be there. Closing
 * runs the other way: closeEvent first has unposted rows settled, then FormClose stores the
 * settings once, guarded by closed_. Exceptions that reach AppException are either shown as a
 * plain server message or reported and followed by the mail step.
 */
#include "app/main_window/main_window.h"

#include "app/data_module.h"
#include "app/main_window/project_viewer.h"
#include "app/main_window/screen_scaling.h"
#include "app/server_commands.h"
#include "platform/os/program_folder.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/os/system_info.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/qt_text.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>

#include <cstdio>
#include <utility>
#include <unistd.h>

// The constructor sets this and the destructor resets it, so code that can run before or after the
// frame's life has to test it for null.
TMainfrm* Mainfrm = nullptr;
// May be null while the frame is in use; ResetWorkspace tests it before closing the shared
// datasets.
TDM1* DM1 = nullptr;

namespace {
const char* const HomePage = "https://quorvex.example.org/";
const char* const SupportMail = "support@quorvex.example.org";

// Which standard picture each tool button shows.
QIcon icon(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }
} // namespace

// The order of the steps matters: actions, then the widgets that look them up, then FormCreate,
// which uses the menu item ByFriendlyName1 and the window state set just before it.
TMainfrm::TMainfrm()
{
    Mainfrm = this;
    setObjectName("Mainfrm");
    setWindowTitle("ADMIN form - freeware version");
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    resize(790, 581);
    setDockNestingEnabled(true);

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName("MdiArea");
    setCentralWidget(MdiArea);

    // ActionList1: every host, server, database, table and query command runs through one of these.
    addAction("ActionAddhost", "Host", "Add host", &TMainfrm::ActionAddhostExecute);
    addAction("ActionDeletehost", "Host", "Delete host", &TMainfrm::ActionDeletehostExecute);
    addAction("ActionModifyhost", "Host", "Modify host", &TMainfrm::ActionModifyhostExecute);
    addAction("ActionSelecthost", "Host", "Select host", &TMainfrm::ActionSelecthostExecute);
    addAction("ActionSelectdb", "DB", "Select DB", &TMainfrm::ActionSelectdbExecute);
    addAction("ActionShowdata", "Table", "Show data", &TMainfrm::ActionShowdataExecute);
    addAction("WindowArrange1", "Window", "&Arrange", &TMainfrm::WindowArrange1Execute);
    addAction("ActionQueryNew", "Query", "New query", &TMainfrm::ActionQueryNewExecute);
    // Registered without a handler, so addAction leaves it disabled. The loop after the table
    // gives it and ActionRunScript a handler that needs the action itself as argument, which the
    // plain member pointer taken by addAction cannot pass.
    addAction("ActionQueryRun", "Query", "QueryRun");
    addAction("ActionShowQuery", "Query", "ShowQuery", &TMainfrm::ActionShowQueryExecute);
    addAction("ActionEmptyTable", "Table", "EmptyTable", &TMainfrm::ActionEmptyTableExecute);
    addAction("ActionViewTableStructure", "Table", "ViewTableStructure", &TMainfrm::ActionViewTableStructureExecute);
    addAction("ActionDropTable", "Table", "DropTable", &TMainfrm::ActionDropTableExecute);
    addAction("ActionCreateTable", "Table", "CreateTable", &TMainfrm::ActionCreateTableExecute);
    addAction("ActionDropDB", "DB", "DropDB", &TMainfrm::ActionDropDBExecute);
    addAction("ActionDumpDBStruct", "DB", "DumpDBstruct", &TMainfrm::ActionDumpDBStructExecute);
    addAction("ActionDumpDBData", "DB", "DumpDBData", &TMainfrm::ActionDumpDBDataExecute);
    addAction("ActionShowUsers", "Users", "ShowUsers", &TMainfrm::ActionShowUsersExecute);
    addAction("ActionShowActiveUsers", "Users", "ShowActiveUsers", &TMainfrm::ActionShowActiveUsersExecute);
    addAction("ActionFlushHosts", "Host", "Flush Hosts", &TMainfrm::ActionFlushHostsExecute);
    addAction("ActionFlushPrivileges", "Host", "Flush Privileges", &TMainfrm::ActionFlushPrivilegesExecute);
    addAction("ActionShutdown", "Host", "Shutdown", &TMainfrm::ActionShutdownExecute);
    addAction("ActionKillProcess", "Host", "Kill process", &TMainfrm::ActionKillProcessExecute);
    addAction("ActionShowProcesses", "Host", "Show Processes", &TMainfrm::ActionShowProcessesExecute);
    addAction("ActionShowStatus", "Host", "Show Status", &TMainfrm::ActionShowStatusExecute);
    addAction("ActionPingServer", "Host", "Ping Server", &TMainfrm::ActionPingServerExecute);
    addAction("ActionCreateDB", "DB", "Create DB", &TMainfrm::ActionCreateDBExecute);
    addAction("ActionConnectToServer", "Host", "Connect To Server", &TMainfrm::ActionConnectToServerExecute);
    addAction("ActionViewFriendly", "Host", "View by friendly name", &TMainfrm::ActionViewFriendlyExecute);
    addAction("ActionViewbyip", "Host", "View by IP", &TMainfrm::ActionViewbyipExecute);
    addAction("ActionClear", "General", "Clear", &TMainfrm::ActionClearExecute);
    addAction("ActionGethosts", "Host", "Get hosts", &TMainfrm::ActionGethostsExecute);
    addAction("ActionRunScript", "Scripts", "Run script");
    addAction("ActionNewScript", "Scripts", "New script");
    addAction("ActionOpenScript", "Scripts", "Open Script");
    addAction("ActionAssignLines", "Window", "ActionAssignLines", &TMainfrm::ActionAssignLinesExecute);
    addAction("ActionDone", "Table", "Done", &TMainfrm::ActionDoneExecute);
    // The run and script actions hand themselves over as the sender: the saved-query road.
    for (const char* name : {"ActionQueryRun", "ActionRunScript"}) {
        TAction* a = Action(name);
        a->setEnabled(true);
        // The pointer in name is captured by value and outlives the loop because it points to a
        // string literal. The action passes itself as Sender; since it is not an SQL editor
        // window, the execute methods take their road for "anything else".
        a->OnExecute = [this, a, name] {
            if (std::string(name) == "ActionQueryRun")
                ActionQueryRunExecute(a);
            else
                ActionRunScriptExecute(a);
        };
    }

    buildMenus();
    buildToolBars();
    buildWatchWindow();
    buildStatusBar();
    DualListDialog1.Sorted = false;
    DualListDialog1.Label1Caption = "&Running";
    DualListDialog1.Label2Caption = "&To be killed";
    DualListDialog1.HelpContext = 0;
    FolderDialog1.Title = "Browse for Folder";
    FolderDialog1.SetRootFolder(sfoNetwork);
    FolderDialog1.SetOptions(bfStatusText | bfBrowseIncludeFiles | bfShowPathInStatusArea | bfSyncCustomButton |
                             bfAlignCustomButton | bfParentCenter);
    FolderDialog1.Parent = this;

    // Window state by design: maximised.
    setWindowState(Qt::WindowMaximized);
    // FormCreate copies the window state into maximised_, so the maximised state has to be set
    // before this call. With it set, readSettings leaves the saved position and size unapplied.
    FormCreate();
}

TMainfrm::~TMainfrm()
{
    // Another frame created later would have taken over the global pointer; the test keeps this
    // destructor from clearing a pointer that is no longer its own.
    if (Mainfrm == this) Mainfrm = nullptr;
}

// Creates an action and files it under its name. A handler is wrapped so that executing the action
// calls that member on this frame; without one the action starts disabled. The name hides
// QWidget::addAction inside this class, so a plain Qt action for the frame itself needs the
// qualified call.
TAction* TMainfrm::addAction(const std::string& name, const std::string& category, const std::string& caption,
                             void (TMainfrm::*handler)())
{
    auto* a = new TAction(name, category, caption, this);
    if (handler)
        a->OnExecute = [this, handler] { (this->*handler)(); };
    else
        a->setEnabled(false);  // its command is not part of the program yet
    // A name used twice replaces the earlier entry, and Action() then finds just the later one, so
    // names have to be unique.
    actions_[name] = a;
    return a;
}

// Gives null for an unknown name. The callers in this file use the result without a test, so
// renaming an action means changing its name in the menu, tool bar and closing code too.
TAction* TMainfrm::Action(const std::string& Name) const
{
    auto it = actions_.find(Name);
    return it == actions_.end() ? nullptr : it->second;
}

void TMainfrm::buildMenus()
{
    QMenuBar* bar = menuBar();
    MainMenuMain = bar->addMenu("Main");
    QMenu* server = MainMenuMain->addMenu("Server");
    ByFriendlyName1 = server->addAction("By friendly name");
    // Has no handler here: the check mark is itself the setting. readSettings sets it from the
    // registry value "Friendly" and FormClose writes it back as 1 or 0.
    ByFriendlyName1->setCheckable(true);
    QMenu* users = MainMenuMain->addMenu("Users");
    Adduser1 = users->addAction("Add user");
    // Slots connected in this file are wrapped in Guarded, because Qt does not support an
    // exception leaving a slot and passing through its event loop. A new connection needs the same
    // wrapping.
    connect(Adduser1, &QAction::triggered, this, Guarded([this](bool) { Adduser1Click(); }));
    connect(users->addAction("View user"), &QAction::triggered, this,
            Guarded([this](bool) { Action("ActionShowUsers")->Execute(); }));
    users->addAction("Modify user info")->setEnabled(false);
    users->addAction("Remove user")->setEnabled(false);
    QAction* exit = MainMenuMain->addAction("Exit");
    // Goes through close() and so through closeEvent, which can still refuse when the user cancels
    // over unposted rows. The Exit button of ToolBar7 takes the same road.
    connect(exit, &QAction::triggered, this, Guarded([this](bool) { close(); }));

    QMenu* database = bar->addMenu("Database");
    QMenu* query = database->addMenu("Query");
    QAction* run = query->addAction("Run query");
    run->setCheckable(true);
    query->addAction("Print result")->setEnabled(false);

    QMenu* language = bar->addMenu("Language");
    auto* group = new QActionGroup(this);
    English1 = language->addAction("English/Other");
    English1->setCheckable(true);
    English1->setChecked(true);
    English1->setData(1033);
    QAction* croatian = language->addAction("Croatian");
    croatian->setCheckable(true);
    croatian->setData(1050);
    QAction* france = language->addAction("France");
    france->setCheckable(true);
    // A QActionGroup is exclusive by default, so checking one language takes the mark off the
    // others. Msg depends on this, as it looks at English1 alone.
    for (QAction* a : {English1, croatian, france}) group->addAction(a);
    // With the menu disabled the user cannot change the language, so the check given to English1
    // above stands unless code alters it.
    language->setEnabled(false);
    connect(bar->addAction("About"), &QAction::triggered, this, Guarded([this](bool) { About1Click(); }));
}

void TMainfrm::buildToolBars()
{
    // Icon and hint are set on the action, not on the button, so they go with the action wherever
    // it is shown. The action must not be null: a misspelt name in a call below fails here at
    // start-up.
    auto button = [](QToolBar* bar, const char* hint, TAction* action, QStyle::StandardPixmap pic) {
        action->setIcon(icon(pic));
        action->setToolTip(hint);
        bar->addAction(action);
    };
    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    button(ToolBar1, "Ping", Action("ActionPingServer"), QStyle::SP_BrowserReload);
    button(ToolBar1, "Status", Action("ActionShowStatus"), QStyle::SP_MessageBoxInformation);
    button(ToolBar1, "Processes", Action("ActionShowProcesses"), QStyle::SP_FileDialogDetailedView);
    ToolBar1->addSeparator();
    button(ToolBar1, "Kill proc", Action("ActionKillProcess"), QStyle::SP_DialogDiscardButton);
    button(ToolBar1, "Shutdown", Action("ActionShutdown"), QStyle::SP_BrowserStop);
    button(ToolBar1, "Flush priv.", Action("ActionFlushPrivileges"), QStyle::SP_DialogResetButton);
    button(ToolBar1, "Flush hosts", Action("ActionFlushHosts"), QStyle::SP_DialogResetButton);
    ToolBar1->addSeparator();
    button(ToolBar1, "Add server", Action("ActionAddhost"), QStyle::SP_FileDialogNewFolder);
    button(ToolBar1, "Remove server", Action("ActionDeletehost"), QStyle::SP_TrashIcon);
    button(ToolBar1, "Modify server", Action("ActionModifyhost"), QStyle::SP_FileDialogContentsView);
    ToolBar1->addSeparator();
    button(ToolBar1, "View(friendly)", Action("ActionViewFriendly"), QStyle::SP_FileDialogListView);
    button(ToolBar1, "View(IP)", Action("ActionViewbyip"), QStyle::SP_DriveNetIcon);

    ToolBar4 = addToolBar("ToolBar4");
    ToolBar4->setObjectName("ToolBar4");
    button(ToolBar4, "Create DB", Action("ActionCreateDB"), QStyle::SP_DriveHDIcon);
    ToolBar4->addSeparator();
    button(ToolBar4, "Create table", Action("ActionCreateTable"), QStyle::SP_FileIcon);
    ToolBar4->addSeparator();
    tbOpenDirectScript = ToolBar4->addAction(icon(QStyle::SP_DialogOpenButton), "Open direct script");
    tbRunDirectScript = ToolBar4->addAction(icon(QStyle::SP_MediaPlay), "Run direct script");
    tbClearDirectScript = ToolBar4->addAction(icon(QStyle::SP_DialogCloseButton), "Clear direct script");
    // No script is loaded at start, so there is nothing to run or clear yet. These three buttons
    // are plain Qt actions outside the actions_ table; setDirectScriptButtons is the routine for
    // switching them.
    tbRunDirectScript->setEnabled(false);
    tbClearDirectScript->setEnabled(false);
    connect(tbOpenDirectScript, &QAction::triggered, this, Guarded([this](bool) { sbOpenDirectScriptClick(); }));
    connect(tbRunDirectScript, &QAction::triggered, this, Guarded([this](bool) { sbRunDirectScriptClick(); }));
    connect(tbClearDirectScript, &QAction::triggered, this, Guarded([this](bool) { sbClearDirectScriptClick(); }));

    ToolBar3 = addToolBar("ToolBar3");
    ToolBar3->setObjectName("ToolBar3");
    QAction* addUser = ToolBar3->addAction(icon(QStyle::SP_DirHomeIcon), "Add user");
    connect(addUser, &QAction::triggered, this, Guarded([this](bool) { Adduser1Click(); }));

    ToolBar7 = addToolBar("ToolBar7");
    ToolBar7->setObjectName("ToolBar7");
    // A real tool button instead of an action, because the frame has to see the mouse entering it,
    // and an event filter needs a widget to watch.
    tbWatch = new QToolButton(ToolBar7);
    tbWatch->setObjectName("tbWatch");
    tbWatch->setIcon(icon(QStyle::SP_ComputerIcon));
    tbWatch->setToolTip("Watch exec.");
    tbWatch->setCheckable(true);
    tbWatch->setAutoRaise(true);
    ToolBar7->addWidget(tbWatch);
    tbWatch->installEventFilter(this);
    // Connected to clicked, not toggled: setChecked, which the watch routines call to correct the
    // button, emits toggled but not clicked, so they cannot trigger this handler again.
    connect(tbWatch, &QToolButton::clicked, this, Guarded([this](bool) { WatchExecClick(); }));
    QAction* clearWatch = ToolBar7->addAction(icon(QStyle::SP_LineEditClearButton), "Clear watch window");
    connect(clearWatch, &QAction::triggered, this, Guarded([this](bool) { ClearWatchClick(); }));
    button(ToolBar7, "Clear", Action("ActionClear"), QStyle::SP_DialogCancelButton);
    ToolBar7->addSeparator();
    QAction* help = ToolBar7->addAction(icon(QStyle::SP_DialogHelpButton), "Help");
    connect(help, &QAction::triggered, this, Guarded([this](bool) { HelpClick(); }));
    ToolBar7->addSeparator();
    QAction* exit = ToolBar7->addAction(icon(QStyle::SP_DialogCloseButton), "Exit");
    connect(exit, &QAction::triggered, this, Guarded([this](bool) { close(); }));
    for (QToolBar* bar : {ToolBar1, ToolBar4, ToolBar3, ToolBar7}) {
        bar->setIconSize(QSize(20, 20));
        bar->setMovable(true);
    }
}

void TMainfrm::buildWatchWindow()
{
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // Without focus, a click into the watch window does not take the keyboard away from the window
    // the user is working in.
    Memo1->setFocusPolicy(Qt::NoFocus);
    // Makes the memo emit customContextMenuRequested instead of showing its built-in menu, so that
    // ppmWatch can appear there.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    ppmWatch = new QMenu(this);
    ppmWatch->addAction("Bring To Front")->setEnabled(false);
    ppmWatch->addAction("Send To Back")->setEnabled(false);
    ppmWatch->addSeparator();
    connect(ppmWatch->addAction("Clear"), &QAction::triggered, this, Guarded([this](bool) { ClearWatchClick(); }));
    ppmWatch->addSeparator();
    connect(ppmWatch->addAction("Close"), &QAction::triggered, this, Guarded([this](bool) { WatchCloseClick(); }));
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& p) { ppmWatch->popup(Memo1->mapToGlobal(p)); }));
    // The watch window docks on the left, right or bottom edge of the frame.
    Memo1Dock = new QDockWidget("Watch", this);
    Memo1Dock->setObjectName("Memo1Dock");
    Memo1Dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    Memo1Dock->setWidget(Memo1);
    Memo1->resize(200, 200);
    addDockWidget(Qt::BottomDockWidgetArea, Memo1Dock);
    // Starts hidden to match tbWatch, which starts unchecked.
    Memo1Dock->hide();
}

void TMainfrm::buildStatusBar()
{
    FRSB1 = new TFriendlyStatusBar(this);
    FRSB1->setObjectName("FRSB1");
    // Four panels here and two below make six, with indexes 0 to 5. Text is set by index, so a
    // panel inserted in between would shift the ones after it; ClearStatusPanels also counts on
    // this layout.
    for (int i = 0; i < 4; ++i) FRSB1->AddPanel(100);
    FRSB1->AddPanel(100, Qt::AlignHCenter);
    FRSB1->AddPanel(150, Qt::AlignHCenter);
    UrlLabel1 = new TUrlLabel;
    UrlLabel1->setObjectName("UrlLabel1");
    UrlLabel1->SetCaption("Visit our homepage   ");
    UrlLabel1->URL = HomePage;
    UrlLabel1->SetActiveColor(clMaroon);
    QFont f = QApplication::font();  // "MS Sans Serif" 8 is the default sans font
    f.setPointSize(8);
    f.setUnderline(true);
    UrlLabel1->setFont(f);
    FRSB1->AddControl(UrlLabel1, true);
    statusBar()->addWidget(FRSB1, 1);
    statusBar()->setSizeGripEnabled(true);
}

// ---- creation --------------------------------------------------------------------------------------

void TMainfrm::FormCreate()
{
    // The steps run in one guarded block, so an exception in one of them skips those that follow.
    // The exception hook is installed first, so the later steps already run with it in place.
    Application->Guard([this] {
        Application->OnException = [this](QObject* s, const std::exception& e) { AppException(s, e); };
        ExcMagicControl1.SetCustomTab("E-mail");
        ExcMagicControl1.SetEnabled(true);
        ExcMagicControl1.SetLogEnabled(true);
        ExcMagicControl1.SetLogHandled(false);
        // The log lives in the program folder, where the library's error-mail form packs it.
        ExcMagicControl1.SetLogFile(ProgramFolder() + "ExcMagic.Log");
        ExcMagicControl1.SetMaxCallStack(100);
        ExcMagicControl1.SetSuppressRecursion(true);
        ExcMagicControl1.SetOptions(excDlgDetailed | excDlgCallStack | excDlgRegisters | excDlgCustomInfo |
                                    excDlgTerminate | excShowDialog);
        ExcMagicControl1.SetOnCustomInfo([this](std::vector<std::string>& l) { ExcMagicControl1CustomInfo(l); });
        ExcMagicControl1.SetOnTerminate([this](bool& c) { ExcMagicControl1Terminate(c); });
        // The reporter's settings come with the form, so the start-up notes already go to its log file.
        LogSystemInfo();
        // Has to be taken before the two calls that depend on it: ScaleForScreen may still turn it
        // on, and readSettings uses it to decide whether a saved position applies.
        maximised_ = windowState() & Qt::WindowMaximized;
        ScaleForScreen(Screen().Width(), Screen().Height());
        HostsByAddress.clear();
        HostsByFriendlyName.clear();
        readSettings();
        // The name is joined without a separator, here and for the log file above, so
        // ProgramFolder() has to end in one.
        const std::string scripts = ProgramFolder() + "scripts";
        // The folder is created when it is missing. This check stands last, so a failure to create
        // it comes after the settings have been read and does not prevent that.
        if (!DirectoryExists(scripts) && !CreateDir(scripts)) throw EOSError("Unable to create directory " + scripts);
    }, this);
}

void TMainfrm::ScaleForScreen(int ScreenWidth, int ScreenHeight)
{
    // On a screen that needs no scaling nothing changes, not even the flags. Otherwise the window
    // is maximised and maximised_ set, which keeps a later readSettings from putting an old
    // position and size on the scaled window.
    if (!ScaleForSmallScreen(*this, ScreenWidth, ScreenHeight)) return;
    scaled_ = true;
    setWindowState(Qt::WindowMaximized);
    maximised_ = true;
}

void TMainfrm::readSettings()
{
    TRegistry reg;
    // An existing key means an earlier run has left settings, which are read value by value;
    // otherwise the else branch stores a first set of defaults.
    if (reg.KeyExists(ProductSettingsKeyTest)) {
        reg.OpenKey(ProductSettingsKey, true);
        if (reg.ValueExists("Friendly")) {
            // Just the number 1 means checked; 0, 2 or anything else unchecks the item.
            ByFriendlyName1->setChecked(reg.ReadInteger("Friendly") == 1);
        } else {
            reg.WriteInteger("Friendly", 1);
            ByFriendlyName1->setChecked(true);
        }
        // Values that are missing leave their part of the geometry as it is. moveTop and moveLeft
        // keep the size, setWidth and setHeight keep the corner: from 790 by 581 at (0, 0), a
        // saved Top of 40 and Width of 900 alone give 900 by 581 at (0, 40).
        if (!maximised_) {
            QRect g = geometry();
            if (reg.ValueExists("Top")) g.moveTop(reg.ReadInteger("Top"));
            if (reg.ValueExists("Left")) g.moveLeft(reg.ReadInteger("Left"));
            if (reg.ValueExists("Width")) g.setWidth(reg.ReadInteger("Width"));
            if (reg.ValueExists("Height")) g.setHeight(reg.ReadInteger("Height"));
            setGeometry(g);
        }
    } else {
        reg.OpenKey(ProductSettingsKey, true);
        reg.WriteString("Host", "");
        reg.WriteString("User", "");
        reg.WriteInteger("Friendly", 1);
        reg.WriteInteger("Top", 0);
        reg.WriteInteger("Left", 0);
        reg.WriteInteger("Width", 800);
        reg.WriteInteger("Height", 580);
        reg.WriteInteger("Automail", 0);
        reg.CloseKey();
        // The host count lives in a key of its own below the settings, so the settings key is
        // closed and this one opened first. Starting with 0 means an empty server list.
        reg.OpenKey(ProductSettingsKeyTest + "\\Hostlist", true);
        reg.WriteInteger("Count", 0);
    }
    reg.CloseKey();
}

void TMainfrm::LogSystemInfo()
{
    ExcMagic().Log("Computer: " + GetComputerName().substr(0, 1023), true);
    ExcMagic().Log("User    : " + GetUserName().substr(0, 1023), false);
    const TOSVersionInfo v = GetVersionEx();
    // snprintf cuts the text to 1023 characters and a terminating zero, so a long CSDVersion is
    // shortened instead of overrunning the block. The build number is written as eight hexadecimal
    // digits: 7601 appears as 00001DB1.
    char block[1024];
    snprintf(block, sizeof block,
             "Windows information:\r\n  version  %u.%u\r\n  build    %.8X\r\n  platform %u\r\n  add.info %s\r\n",
             v.MajorVersion, v.MinorVersion, v.BuildNumber, v.PlatformId, v.CSDVersion.c_str());
    ExcMagic().Log(block, false);
}

// ---- closing --------------------------------------------------------------------------------------

void TMainfrm::closeEvent(QCloseEvent* e)
{
    // A changed row not posted yet does not go without a word.
    bool settled = closed_;
    // settled starts as closed_, so a second close after FormClose asks nothing again. It turns
    // true here only when SettlePendingChanges returns true: on Cancel it gets false, and when a
    // post raises, the assignment is not reached and it stays false.
    if (!settled) Application->Guard([this, &settled] { settled = SettlePendingChanges(); }, this);
    if (!settled) {
        // Refusing the event keeps the window open, with nothing stored and nothing cleared yet.
        e->ignore();
        return;
    }
    Application->Guard([this] { FormClose(); }, this);
    e->accept();
}

void TMainfrm::FormClose()
{
    // The method is public and close events can repeat; the flag makes the storing and clearing
    // below happen once. It is set before the work starts, so a failure halfway does not lead to a
    // second try.
    if (closed_) return;
    closed_ = true;
    // From here on an exception no longer reaches AppException, so closing does not open the mail
    // step.
    Application->OnException = nullptr;
    TRegistry reg;
    reg.OpenKey(ProductSettingsKey, true);
    // The position and size are stored for a normal window alone. A maximised, minimised or
    // full-screen geometry is not the one the user chose, so the values saved earlier are kept
    // instead.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        reg.WriteInteger("Top", geometry().top());
        reg.WriteInteger("Left", geometry().left());
        reg.WriteInteger("Width", geometry().width());
        reg.WriteInteger("Height", geometry().height());
    }
    // Without a project viewer there are no fields to read, and the Host and User stored earlier
    // remain.
    if (frmProjectViewer) {
        reg.WriteString("Host", frmProjectViewer->Framehost1->Text(frmProjectViewer->Framehost1->eHost));
        reg.WriteString("User", frmProjectViewer->Framehost1->Text(frmProjectViewer->Framehost1->eUser));
    }
    reg.WriteInteger("Friendly", ByFriendlyName1->isChecked() ? 1 : 0);
    reg.CloseKey();
    // Comes after the settings are stored, so what clearing does to the viewer's fields cannot
    // change the saved Host and User.
    Action("ActionClear")->Execute();
}

// ---- shared routines -------------------------------------------------------------------------------

void TMainfrm::ResetWorkspace()
{
    // Nothing here asks about unposted rows or unsaved SQL text; that has to be settled before the
    // call, as SettleBeforeWorkspaceCloses does. The host list itself stays, with the items set
    // back to image 0, while the lists that belong to a connection are emptied.
    if (frmProjectViewer) {
        TfrmProjectViewer* pv = frmProjectViewer;
        for (int i = 0; i < pv->LVHosts->count(); ++i) pv->SetItemImage(pv->LVHosts->item(i), 0);
        pv->LVDB->clear();
        pv->LVTables->clear();
        pv->LVQueries->clear();
        pv->LVScripts->clear();
        pv->LVReports->clear();
        // The viewer is an MDI child too, so its own window is named as the one to spare. Without
        // a viewer, the other branch passes null and spares none.
        CloseAllMdiChildrenBut(MdiArea, MdiChildOf(pv));
    } else {
        CloseAllMdiChildrenBut(MdiArea, nullptr);
    }
    if (DM1) DM1->CloseSharedDatasets();
    // The auxiliary connection belongs to the server being left as well.
    endDirectScript();
}

// Appends the pieces to List without clearing it first and returns the same list. Empty pieces are
// kept: "a;;b" split at ";" adds "a", "" and "b", and an empty text adds one empty string. The
// texts are taken by value, so the cutting below does not touch the caller's strings.
std::vector<std::string>& TMainfrm::SplitByDelimiter(std::string Text, std::string Delimiter,
                                                     std::vector<std::string>& List)
{
    // Just the first 255 bytes count: of a 300-byte text the last 45 are dropped, along with any
    // delimiters in them.
    Text = Text.substr(0, 255);
    Delimiter = Delimiter.substr(0, 255);
    while (true) {
        // An empty delimiter counts as not found, which gives the whole text as one piece. find
        // would report it at position 0, erase would then remove nothing, and the loop would never
        // end.
        const size_t p = Delimiter.empty() ? std::string::npos : Text.find(Delimiter);
        if (p == std::string::npos) {
            List.push_back(Text);
            return List;
        }
        List.push_back(Text.substr(0, p));
        Text.erase(0, p + Delimiter.size());
    }
}

void TMainfrm::ClearStatusPanels()
{
    // Clears indexes 0 to 4 of the six panels; the last one, index 5, keeps its text.
    for (int i = 0; i <= 4; ++i) FRSB1->SetPanelText(i, "");
}

std::string TMainfrm::Msg(const TBilingual& Text) const
{
    // The menu item is read on each call, so a change of language affects the next message without
    // further work.
    return English1->isChecked() ? Text.English : Text.Croatian;
}

// ---- exceptions ------------------------------------------------------------------------------------

void TMainfrm::AppException(QObject*, const std::exception& E)
{
    // The server's answer that ended a command (or the user's stop) is the user's to read, not a fault of the
    // program to report: a plain box, no report and no mail.
    if (TheServersAnswer(E)) {
        TServerCall::ShowError(E.what());
        return;
    }
    Application->ShowException(E);
    // The mail step runs unhooked: an exception of its own (a registry error, a library without the
    // export) is reported without a second mail step, and the hook comes back on every path, or no later
    // exception would be mailed.
    struct TRehook {
        // exchange takes the hook out and leaves it empty in one step. The object is declared
        // before the try block, so the hook is still off while the catch block reports a failure,
        // and comes back when the method is left.
        std::function<void(QObject*, const std::exception&)> Hooked = std::exchange(Application->OnException, nullptr);
        ~TRehook() { Application->OnException = std::move(Hooked); }
    } rehook;
    try {
        SendErrorReportMail();
    } catch (...) {
        Application->HandleException(this);
    }
}

void TMainfrm::ExcMagicControl1CustomInfo(std::vector<std::string>& CustomInfo)
{
    // The lines are added to what the list already holds.
    CustomInfo.push_back("If automatic send failed please e-mail me ExcMagic.Log file");
    std::string to = "to ";
    to += SupportMail;
    CustomInfo.push_back(std::move(to));
}

void TMainfrm::ExcMagicControl1Terminate(bool& CloseDialog)
{
    // The mail step has to come before the question, since nothing more runs after _exit.
    SendErrorReportMail();
    // Set before the question, so the report dialog closes also when the user chooses Cancel and
    // the program goes on.
    CloseDialog = true;
    if (Dialogs().MessageDlg("Terminate application?", mtWarning, mbOK | mbCancel) == mrOk) {
        // _exit skips destructors, exit handlers and the flushing of C streams, so buffered output
        // is written out here first. FormClose does not run on this road either: settings are not
        // stored, and unposted rows are not asked about.
        std::fflush(nullptr);
        _exit(TerminateExitCode);  // ended by an error: never a successful exit
    }
}

// ---- watch window and help -------------------------------------------------------------------------

void TMainfrm::WatchExecClick()
{
    // WatchEnabled leads, and the button and the dock follow it. Qt has already flipped the
    // checkable button by the time of the click, so setChecked matters when button and flag had
    // come apart.
    WatchEnabled = !WatchEnabled;
    tbWatch->setChecked(WatchEnabled);
    Memo1Dock->setVisible(WatchEnabled);
}

void TMainfrm::WatchMouseOver()
{
    // The dock can be closed by its own title-bar button, which does not touch WatchEnabled.
    // Correcting the flag as the mouse enters tbWatch makes the next click show the window; with
    // the flag still true, that click would turn it to false and the window would stay hidden.
    if (!Memo1Dock->isVisible()) {
        WatchEnabled = false;
        tbWatch->setChecked(false);
    }
}

void TMainfrm::ClearWatchClick() { Memo1->clear(); }

void TMainfrm::WatchCloseClick()
{
    // Flag, button and dock change together here, so the next click on tbWatch opens the window
    // again.
    WatchEnabled = false;
    tbWatch->setChecked(false);
    Memo1Dock->hide();
}

void TMainfrm::HelpClick() { ShellHelp(Application->HelpFile, HELP_CONTEXT, 100); }

bool TMainfrm::eventFilter(QObject* o, QEvent* e)
{
    // The Enter event is just observed: it goes on to the base class, whose result is returned, so
    // the button still gets its normal hover handling. The call is guarded because an exception
    // must not pass through Qt's event delivery.
    if (o == tbWatch && e->type() == QEvent::Enter) Application->Guard([this] { WatchMouseOver(); }, this);
    return QMainWindow::eventFilter(o, e);
}

void TMainfrm::ActionDoneExecute() { Application->ProcessMessages(); }
