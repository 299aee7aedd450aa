#pragma once
// TMainfrm: the program's multiple-document frame with its menus, tool bars, actions, status bar and the
// watch window. Its source is split by concern: main_window.cpp (creation, closing, shared routines),
// main_window_hosts.cpp (server list), main_window_connect.cpp (connecting and database selection),
// main_window_server.cpp (server commands), main_window_dumps.cpp (dumps), create_table_dialog.cpp (the
// create-table action) and main_window_queries.cpp (the query road and the table commands).
#include "app/app_state.h"
#include "controls/dual_list_dialog.h"
#include "controls/folder_dialog.h"
#include "controls/status/friendly_status_bar.h"
#include "controls/url_label.h"
#include "excreport/exc_magic_control.h"
#include "platform/ui/actions.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <optional>
#include <string>

class TfrmProjectViewer;
class TConnectFrm;
class TfrmQueryEntering;

class TMainfrm : public QMainWindow {
public:
    TMainfrm();
    ~TMainfrm() override;

    // Components.
    QMdiArea* MdiArea;
    QMenu* MainMenuMain;
    QAction* ByFriendlyName1;  // "By friendly name" (checkable)
    QAction* Adduser1;         // "Add user" (the grants wizard)
    QAction* English1;         // "English/Other" (checked: English messages)
    QToolBar* ToolBar1;
    QToolBar* ToolBar4;
    QToolBar* ToolBar3;
    QToolBar* ToolBar7;
    QToolButton* tbWatch;            // "Watch exec."
    QAction* tbOpenDirectScript;     // "Open direct script"
    QAction* tbRunDirectScript;
    QAction* tbClearDirectScript;
    QPlainTextEdit* Memo1;           // the watch window
    QDockWidget* Memo1Dock;
    QMenu* ppmWatch;
    TFriendlyStatusBar* FRSB1;
    TUrlLabel* UrlLabel1;
    TExcMagicControl ExcMagicControl1;

    // The actions of ActionList1 by name ("ActionConnectToServer", ...).
    TAction* Action(const std::string& Name) const;
    const std::map<std::string, TAction*>& Actions() const { return actions_; }

    // Shared routines.
    void ResetWorkspace();
    static std::vector<std::string>& SplitByDelimiter(std::string Text, std::string Delimiter,
                                                      std::vector<std::string>& List);
    void ClearStatusPanels();
    // The English or the Croatian text, as the "English/Other" item says.
    std::string Msg(const TBilingual& Text) const;
    // The scale the window was given on a small screen (0 when it was not scaled).
    bool Scaled() const { return scaled_; }

    // Events.
    void FormCreate();
    void FormClose();
    void AppException(QObject* Sender, const std::exception& E);
    void LogSystemInfo();
    void ExcMagicControl1CustomInfo(std::vector<std::string>& CustomInfo);
    void ExcMagicControl1Terminate(bool& CloseDialog);
    void WatchExecClick();
    void WatchMouseOver();
    void ClearWatchClick();
    void WatchCloseClick();
    void HelpClick();
    // Applies the small-screen rule for a screen of the given size (called by FormCreate).
    void ScaleForScreen(int ScreenWidth, int ScreenHeight);

    // Commands: the server list, connecting and database selection.
    void ActionGethostsExecute();
    void ActionSelecthostExecute();
    void ActionAddhostExecute();
    void ActionModifyhostExecute();
    void ActionDeletehostExecute();
    void ActionViewFriendlyExecute();
    void ActionViewbyipExecute();
    void ActionClearExecute();
    void ActionConnectToServerExecute();
    void ActionSelectdbExecute();
    // The database whose tables the last Select DB listed ("" when it did not get that far).
    const std::string& ListedDatabase() const { return listedDatabase_; }
    void ActionDoneExecute();

    // Commands that open a window of the extension library (main_window_library.cpp).
    void About1Click();
    // "Add user": the grants wizard of the extension library, with the saved servers in "fhost.txt".
    void Adduser1Click();
    void ActionViewTableStructureExecute();
    // Opens the library's error-mail form when the registry value "Automail" is not 0.
    void SendErrorReportMail();
    // Server commands (main_window_server.cpp).
    void ActionPingServerExecute();
    void ActionShowStatusExecute();
    void ActionShowProcessesExecute();
    void ActionKillProcessExecute();
    void ActionShowActiveUsersExecute();
    void ActionFlushHostsExecute();
    void ActionFlushPrivilegesExecute();
    void ActionShutdownExecute();
    void ActionCreateDBExecute();
    void ActionDropDBExecute();
    // Database dumps (main_window_dumps.cpp).
    void ActionDumpDBStructExecute();
    void ActionDumpDBDataExecute();
    // The users and privileges window (users_window.cpp).
    void ActionShowUsersExecute();
    // The create-table dialog and its statement (create_table_dialog.cpp).
    void ActionCreateTableExecute();
    // The CREATE TABLE script of an existing table of the selected database; nothing for a table without
    // columns. A read that fails throws ECommandFailure with the server's (or the stop's) text.
    std::optional<std::vector<std::string>> BuildCreateTableScript(const std::string& TableName);
    // Opens SQL text for the user to review and run in a new SQL editor window.
    void OpenSqlText(const std::vector<std::string>& Lines);
    // The query road and the table commands (main_window_queries.cpp).
    void ActionShowdataExecute();
    void ActionQueryNewExecute();
    // Sender: the SQL editor window whose Run was pressed (its text runs), or anything else (the project
    // viewer's selected saved query runs).
    void ActionQueryRunExecute(QObject* Sender);
    void ActionShowQueryExecute();
    void ActionEmptyTableExecute();
    void ActionDropTableExecute();
    // Runs the lines of the SQL editor window Sender (else the one created last) as a script.
    void ActionRunScriptExecute(QObject* Sender);
    void sbOpenDirectScriptClick();
    void sbRunDirectScriptClick();
    void sbClearDirectScriptClick();
    void ActionAssignLinesExecute();
    void WindowArrange1Execute();
    // The two-list dialog of Kill process and the folder dialog of the data dump.
    TDualListDialog DualListDialog1;
    TFolderDialog FolderDialog1;
    // True when the project viewer lists databases; otherwise shows "NOT CONNECTED!".
    bool needsConnection();
    // Before a command closes the windows of the workspace, and before the program ends: each data window
    // holding a changed row not posted yet asks "Post changes?" as its own close does (Yes posts, No drops
    // the edit and the command goes on). False on Cancel: the command then leaves everything as it is. A
    // failed post raises.
    bool SettlePendingChanges();
    // Before a command closes the windows of the workspace as a side effect (connect, another server or
    // database, Clear): the data windows settle as above, then the SQL editor windows whose text was not
    // saved are named in one question. Yes closes those editors and the command goes on; false on Cancel,
    // and then nothing is closed. The program's end and an editor's own close ask nothing of the editors.
    bool SettleBeforeWorkspaceCloses();

    // Reads the repaired host count (see the server list); writes the repair back.
    int RepairedHostCount();
    // Test hook: the host dialog that the next host command shows is handed to this before it opens.
    std::function<void(TConnectFrm&)> OnHostDialog;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TAction* addAction(const std::string& name, const std::string& category, const std::string& caption,
                       void (TMainfrm::*handler)() = nullptr);
    void buildMenus();
    void buildToolBars();
    void buildStatusBar();
    void buildWatchWindow();
    void readSettings();
    void synchronisePort();
    void runEditorText(TfrmQueryEntering& Editor);
    // False on the "Query is deleted!" path.
    bool runSavedQuery();
    void tableCommand(bool Drop);
    void setDirectScriptButtons(bool Open, bool Run, bool Clear);
    // Closes the auxiliary connection and drops a loaded direct script (nothing left to run or clear).
    void endDirectScript();
    std::map<std::string, TAction*> actions_;
    bool maximised_ = false;
    bool scaled_ = false;
    bool closed_ = false;
    std::string listedDatabase_;
};

// The main window created at start.
extern TMainfrm* Mainfrm;
