// TMainfrm: the query road and the table commands: show a table's data, new, run and show queries, empty
// and drop a table, run an editor's text as a script, the direct-script buttons, the editor window filled
// from "crpom.txt", and the arrangement of minimised windows.
#include "app/data_module.h"
#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "app/data_windows/query_road.h"
#include "app/direct_connection.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/saved_files.h"
#include "app/server_commands.h"
#include "app/server_texts.h"
#include "controls/status/friendly_status_bar.h"
#include "data/components/batch_sql.h"
#include "data/driver/monitor.h"
#include "data/driver/server_wait.h"
#include "data/text/script_splitter.h"
#include "platform/core/exceptions.h"
#include "platform/core/string_list.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/qt_text.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <optional>

#include <cstdio>

namespace {
const char* const MsgTableNotOpened = "An error ocurred while trying to open table";
const char* const MsgQueryNotOpened = "An error ocurred while trying to open query";
const char* const MsgQueryDeleted = "Query is deleted!";
const char* const MsgScriptLoaded = "Script loaded!";
const char* const MsgAttachError = "Error attaching to host!";
const char* const MsgDirectScriptDone = "OK!";
const char* const MsgCarriedOut = " The statement had already been carried out";
const char* const MsgServerCarriedOut = "The server carried out ";
const char* const MsgNoneCarriedOut = "The server carried out none of the ";
const char* const MsgStatementsCarriedOut = " statements";
const char* const MsgLastCarriedOut = "; the last: ";
// The most of the last statement carried out that a stop's box shows, in characters.
constexpr size_t LastStatementShown = 200;
const TBilingual MsgEmptyQuestion{"Empty table ", "Isprazniti tablicu "};
const TBilingual MsgDropQuestion{"Delete table ", "Pobrisati tablicu "};
const char* const NewQueryCaption = "NEW Query";
const char* const AssignLinesFile = "crpom.txt";
const char* const ScriptProgressText = "Script ";
// The status panel that shows how far a running script has come (empty while no script runs).
constexpr int ScriptProgressPanel = 3;
// The window repaints at least this often while a script runs, in milliseconds.
constexpr int ScriptRepaintEvery = 200;

// The selected item of a project viewer list (nullptr when none is selected).
QListWidgetItem* selected(QListWidget* List)
{
    QListWidgetItem* item = List->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

// Shows a failure with the data layer's or the server's reason under the program's own text, and More after
// it when there is more to tell.
void showFailure(const char* Text, const std::exception& E, const std::string& More = {})
{
    const std::string reason = Trim(E.what());
    std::string text = reason.empty() ? std::string(Text) : std::string(Text) + "\n\n" + reason;
    Dialogs().ShowMessage(More.empty() ? text : text + "\n\n" + More);
}

// Which of a text's Total statements the server carried out (Done, in order), for the box of a stop that
// ended the text's run: a change the server made stays made (the windows run with autocommit), and the box
// must not hide it.
std::string carriedOutText(const std::vector<std::string>& Done, size_t Total)
{
    std::string text = MsgNoneCarriedOut;
    if (!Done.empty()) text = MsgServerCarriedOut + std::to_string(Done.size()) + " of the ";
    text += std::to_string(Total);
    text += MsgStatementsCarriedOut;
    if (Done.empty()) return text + ".";
    std::string last = Trim(Done.back());
    if (last.size() > LastStatementShown) last.replace(LastStatementShown, std::string::npos, "...");
    return text + MsgLastCarriedOut + last;
}

// The one box of a run that changed data and whose last answer was on its way when the user pressed Stop: a
// single statement says it was carried out and the rows it affected, a text of several which were.
void showCarriedOut(const std::vector<std::string>& Done, std::optional<std::int64_t> Rows)
{
    if (Done.size() > 1) {
        Dialogs().ShowMessage(std::string(ServerStoppedText) + "\n\n" + carriedOutText(Done, Done.size()));
        return;
    }
    std::string text = std::string(ServerStoppedText) + MsgCarriedOut;
    if (Rows) text += ": " + std::to_string(*Rows) + (*Rows == 1 ? " row affected" : " rows affected");
    Dialogs().ShowMessage(text + ".");
}

// Runs the query window's SQL once: opened as a dataset or executed. A statement that was opened but gave
// no result set has already run, so it is never sent a second time; a refusal of the server is shown once.
// False when the window is gone: an open the user stopped before it had a row to show (a stored result is
// read whole or not at all), or one whose whole result came while the stop was on its way, leaves no window
// behind, as a stopped table open does.
bool runOnce(TfrmQuery& Window, bool AsDataset)
{
    const QPointer<TfrmQuery> window(&Window);
    bool read = false;             // the open read its whole result, the stop notwithstanding
    std::vector<std::string> done; // the statements executed that the server carried out
    size_t total = 1;              // the statements executed
    const auto failed = [&](const Exception& e) {
        if (window) window->EndProgress();
        if (window ? !TheServersAnswer(e, *window->MySqlQuery1) : !TheServersAnswer(e)) {
            // A fault of the program: no window of the unfinished command stays behind, and the exception
            // report tells it.
            if (window) window->SubWindow()->close();
            throw;
        }
        if (window && AsDataset && ServerStopAsked() && (read || !window->MySqlQuery1->Active())) {
            window->SubWindow()->close();
            showFailure(MsgQueryNotOpened, e);
            return false;
        }
        // an open whose reading broke off keeps the rows it read, and its counter counts them
        if (window) window->ShowRecordCounter();
        // a stop that ended a text of several statements after some of them were carried out
        const bool someDone = !AsDataset && ServerStopAsked() && !done.empty();
        showFailure(MsgQueryNotOpened, e, someDone ? carriedOutText(done, total) : std::string());
        return !window.isNull();
    };
    std::int64_t rows = 0;
    try {
        if (AsDataset) {
            Window.MySqlQuery1->Open();
            read = true;
            // nothing of a stopped command is shown as if it were whole
            EndIfStopped();
        } else {
            total = Window.MySqlQuery1->SqlParser().GetPreparedStatements().size();
            rows = Window.MySqlQuery1->ExecuteSql(&done);
        }
    } catch (const EDatabaseError& e) {
        if (AsDataset && std::string_view(e.what()) == kNoResultSetText) {
            if (ServerStopAsked()) showCarriedOut({}, std::nullopt);
            return !window.isNull();
        }
        return failed(e);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        return failed(e);
    }
    if (ServerStopAsked()) showCarriedOut(done, rows);
    return !window.isNull();
}

// The open data window of kind W whose caption is exactly Caption. Only data windows count: an editor
// window saved under a query's name carries the same caption and must not stand in for its result.
template <class W>
QMdiSubWindow* openDataWindow(QMdiArea* Area, const std::string& Caption)
{
    const QList<QMdiSubWindow*> all = Area->subWindowList();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (dynamic_cast<W*>((*it)->widget()) && StdStr((*it)->windowTitle()) == Caption) return *it;
    return nullptr;
}

TfrmProjectViewer& viewer()
{
    if (!frmProjectViewer) throw Exception("The project viewer is not there");
    return *frmProjectViewer;
}

// A script runs for minutes on the GUI thread. Between its statements the status bar shows how far it has
// come and the window repaints; the user's clicks meanwhile are dropped (TBusyScope), never replayed once
// the script has ended. Every statement the drivers finish reaches the monitor, which counts it.
class TScriptRun {
public:
    TScriptRun(TFriendlyStatusBar& Bar, const TStrings& Lines)
        : bar_(Bar), previous_(Bar.PanelText(ScriptProgressPanel)), total_(SplitSqlScript(Lines.Text()).size())
    {
        monitor_.OnMonitorEvent = [this](const std::string&, const std::string&) { step(); };
        clock_.start();
    }
    ~TScriptRun() { bar_.SetPanelText(ScriptProgressPanel, previous_); }
    TScriptRun(const TScriptRun&) = delete;
    TScriptRun& operator=(const TScriptRun&) = delete;

private:
    void step()
    {
        if (total_ == 0) return;
        done_ = std::min(done_ + 1, total_);
        const int percent = int(done_ * 100 / total_);
        if (percent == shown_ && clock_.elapsed() < ScriptRepaintEvery) return;
        shown_ = percent;
        clock_.restart();
        bar_.SetPanelText(ScriptProgressPanel, ScriptProgressText + std::to_string(percent) + "%");
        Application->ProcessMessages();
    }

    TBusyScope busy_;
    TCursorScope wait_{crSQLWait};
    TFriendlyStatusBar& bar_;
    const std::string previous_;
    const size_t total_;
    size_t done_ = 0;
    int shown_ = -1;
    QElapsedTimer clock_;
    TZMySqlMonitor monitor_;
};

// Runs Batch's statements with the script's progress in Bar. A stop ends the script with one box that says
// which of its statements the server carried out, whether the stop ended a statement or came while the
// answer of one was on its way (the last one's too, which leaves no further statement to fail).
void runScript(TZBatchSql& Batch, TFriendlyStatusBar& Bar)
{
    const size_t total = SplitSqlScript(Batch.Sql()->Text()).size();
    TScriptRun run(Bar, *Batch.Sql());
    try {
        Batch.ExecuteBatch();
    } catch (const Exception& e) {
        if (!ServerStopAsked() || !TheServersAnswer(e, Batch.Transaction())) throw;
        throw EDatabaseError(Trim(e.what()) + "\n\n" + carriedOutText(Batch.StatementsDone(), total));
    }
    if (ServerStopAsked()) {
        const std::string text = std::string(ServerStoppedText) + "\n\n";
        throw EDatabaseError(text + carriedOutText(Batch.StatementsDone(), total));
    }
}

// Resets a mode mark on every path out of the command that set it.
struct TMarkReset {
    int& Mark;
    ~TMarkReset() { Mark = 0; }
};
} // namespace

void TMainfrm::synchronisePort()
{
    if (DM1) DM1->SynchronisePort();
}

// ---- show data and new query -----------------------------------------------------------------------

void TMainfrm::ActionShowdataExecute()
{
    QListWidgetItem* item = selected(viewer().LVTables);
    if (!item) return;
    const std::string table = StdStr(item->text());
    if (QMdiSubWindow* open = openDataWindow<TfrmTable>(MdiArea, table + " table")) {
        BringToFront(open);
        open->showNormal();
        return;
    }
    QPointer<TfrmTable> window = new TfrmTable(this);
    frmTable = window.data();
    synchronisePort();
    window->MySqlTable1->SetTableName(table);
    Application->ProcessMessages();
    if (!window) return;  // closed meanwhile
    bool read = false; // the open read all it reads, the stop notwithstanding
    try {
        window->MySqlTable1->Open();
        read = true;
        // A stop that came while the open's last answer was on its way ends it as one that came at its SELECT.
        EndIfStopped();
        window->SetCaption(table + " table");
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        if (window) window->EndProgress();
        if (window ? !TheServersAnswer(e, *window->MySqlTable1) : !TheServersAnswer(e)) {
            // A fault of the program: no window of the unfinished command stays behind, and the exception
            // report tells it.
            if (window) window->SubWindow()->close();
            throw;
        }
        // An open the user stopped leaves no window behind when it kept no row, or when the user asked for
        // results stored locally (read whole or not at all: the table's rows still come one by one, so a
        // stop may have kept some). One whose rows are read as they come, stopped or broken off after some
        // rows, is a window of those rows, and its Refresh reads the table anew. One that read everything
        // before the stop reached the server shows none of it.
        if (window && ServerStopAsked() &&
            (read || !window->MySqlTable1->Active() || window->MySqlTable1->ExtraOptions.Contains(moStoreResult))) {
            window->SubWindow()->close();
            showFailure(MsgTableNotOpened, e);
            return;
        }
        if (window && window->MySqlTable1->Active()) {
            window->SetCaption(table + " table");
            window->ShowRecordCounter();
        }
        showFailure(MsgTableNotOpened, e);
    }
    if (window) window->SubWindow()->showNormal();
}

void TMainfrm::ActionQueryNewExecute()
{
    auto* window = new TfrmQueryEntering(this);
    frmQueryEntering = window;
    window->SubWindow()->showNormal();
}

void TMainfrm::OpenSqlText(const std::vector<std::string>& Lines)
{
    if (!Action("ActionQueryNew")->Execute()) return;
    if (auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data())) editor->SetEditorLines(Lines);
}

// ---- run and show ------------------------------------------------------------------------------------

void TMainfrm::ActionQueryRunExecute(QObject* Sender)
{
    TfrmProjectViewer& pv = viewer();
    if (pv.ActivePage() != TfrmProjectViewer::TSQueries) pv.SetActivePage(TfrmProjectViewer::TSQueries);
    if (QListWidgetItem* item = selected(pv.LVQueries)) {
        if (QMdiSubWindow* open = openDataWindow<TfrmQuery>(MdiArea, StdStr(item->text()) + " query")) {
            BringToFront(open);
            open->showNormal();
            return;
        }
    }
    if (auto* editor = dynamic_cast<TfrmQueryEntering*>(Sender))
        runEditorText(*editor);
    else if (!runSavedQuery())
        return;
    Action("ActionShowQuery")->Tag = 0;
}

void TMainfrm::runEditorText(TfrmQueryEntering& Editor)
{
    const TQueryScratchFile scratch(Editor.EditorLines());
    QPointer<TfrmQuery> window = new TfrmQuery(this);
    frmQuery = window.data();
    TStringList sql;
    sql.LoadFromFile(scratch.Path());
    window->MySqlQuery1->SetSql(sql);
    Application->ProcessMessages();
    if (!window) return;
    const bool analyse = frmProjectViewer && frmProjectViewer->Analyise1Tag == 5;
    if (!runOnce(*window, analyse || ReturnsRows(sql.Text())) || !window) return;
    window->SetCaption(NewQueryCaption);
    window->SubWindow()->showNormal();
    TfrmQuery::BlobViewActive = true;
}

bool TMainfrm::runSavedQuery()
{
    TfrmProjectViewer& pv = viewer();
    QListWidgetItem* item = selected(pv.LVQueries);
    const std::string database = TServerCall::SelectedDatabase();
    // Without a chosen database and query there is no file to name: nothing to run.
    if (!item || database.empty()) return true;
    const std::string name = StdStr(item->text());
    Action("ActionQueryNew")->Execute();
    QPointer<TfrmQueryEntering> editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
    TFramehost* f = pv.Framehost1;
    const std::string path = SavedFilePath(f->Text(f->eHost), database, name);
    if (!FileExists(path)) {
        Dialogs().ShowMessage(MsgQueryDeleted);
        return false;
    }
    TStringList sql;
    sql.LoadFromFile(path);
    auto toEditor = [&] {
        std::vector<std::string> lines;
        for (int i = 0; i < sql.Count(); ++i) lines.push_back(sql[i]);
        if (editor) editor->SetEditorLines(lines);
    };
    if (Action("ActionShowQuery")->Tag == 5) {
        toEditor();
        return true;
    }
    QPointer<TfrmQuery> window = new TfrmQuery(this);
    frmQuery = window.data();
    window->SetCaption(name + " query");
    window->SubWindow()->showNormal();
    toEditor();
    if (pv.Explain1Tag == 5) sql.Insert(0, "EXPLAIN");
    window->MySqlQuery1->SetSql(sql);
    Application->ProcessMessages();
    if (!window) return true;
    if (runOnce(*window, ReturnsRows(sql.Text())) && window) window->SubWindow()->showNormal();
    TfrmQuery::BlobViewActive = true;
    return true;
}

void TMainfrm::ActionShowQueryExecute()
{
    TfrmProjectViewer& pv = viewer();
    if (pv.ActivePage() != TfrmProjectViewer::TSQueries) pv.SetActivePage(TfrmProjectViewer::TSQueries);
    TAction* show = Action("ActionShowQuery");
    show->Tag = 5;
    TMarkReset reset{show->Tag};
    Action("ActionQueryRun")->Execute();
}

// ---- empty and drop a table ----------------------------------------------------------------------------

void TMainfrm::ActionEmptyTableExecute() { tableCommand(false); }

void TMainfrm::ActionDropTableExecute() { tableCommand(true); }

void TMainfrm::tableCommand(bool Drop)
{
    TfrmProjectViewer& pv = viewer();
    TFramehost* f = pv.Framehost1;
    const std::string database = TServerCall::SelectedDatabase();
    QListWidgetItem* item = selected(pv.LVTables);
    if (f->Text(f->eHost).empty() || f->Text(f->eUser).empty() || database.empty() || !item) return;
    const std::string table = StdStr(item->text());
    if (Dialogs().MessageDlg(Msg(Drop ? MsgDropQuestion : MsgEmptyQuestion) + table + "?", mtConfirmation,
                             mbYes | mbNo) != mrYes)
        return;
    bool done = false;
    {
        TServerCall call(*this);
        if (!call.Connect(database)) return;
        done = call.Run((Drop ? "DROP TABLE " : "DELETE FROM ") + QuoteName(table));
    }
    // The list keeps a table that is still there.
    if (Drop && done) delete pv.LVTables->takeItem(pv.LVTables->row(item));
}

// ---- scripts ----------------------------------------------------------------------------------------

void TMainfrm::ActionRunScriptExecute(QObject* Sender)
{
    auto* editor = dynamic_cast<TfrmQueryEntering*>(Sender);
    if (!editor) editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
    if (!editor) return;
    TStringList lines;
    for (const std::string& l : editor->EditorLines()) lines.Add(l);
    DM1->ZBatchSql1->SetSql(&lines);
    runScript(*DM1->ZBatchSql1, *FRSB1);
    DM1->ZBatchSql1->Sql()->Clear();
}

void TMainfrm::sbOpenDirectScriptClick()
{
    const std::string upper = ProgramFolder() + "Scripts/";
    std::string file = DirectoryExists(upper) ? upper : ScriptsFolder();
    if (!Dialogs().OpenFile("", "Scripts(*.sql)|*.sql", file)) return;
    TFramehost* f = viewer().Framehost1;
    auto field = [f](QLineEdit* e) { return f->Text(e).substr(0, 255); };
    TZMySqlDatabase* aux = DM1->MySQLAuxDatabase;
    if (aux->Connected()) aux->Disconnect();
    aux->SetHost(field(f->eHost));
    aux->SetDatabase("mysql");
    aux->SetPort(field(f->eSocket));
    aux->SetLogin(field(f->eUser));
    aux->SetPassword(field(f->ePassword));
    aux->Connect();
    if (!aux->Connected()) {
        Dialogs().ShowMessage(MsgAttachError);
        return;
    }
    DM1->MySqlTransact2->Connect();
    TStringList script;
    script.LoadFromFile(file);
    DM1->ZBatchSql2->SetSql(&script);
    Dialogs().ShowMessage(MsgScriptLoaded);
    setDirectScriptButtons(false, true, true);
}

void TMainfrm::sbRunDirectScriptClick()
{
    runScript(*DM1->ZBatchSql2, *FRSB1);
    setDirectScriptButtons(false, false, true);
    Dialogs().ShowMessage(MsgDirectScriptDone);
}

void TMainfrm::sbClearDirectScriptClick()
{
    endDirectScript();
    setDirectScriptButtons(true, false, false);
}

void TMainfrm::endDirectScript()
{
    if (DM1) DM1->CloseAuxConnection();
    setDirectScriptButtons(tbOpenDirectScript->isEnabled(), false, false);
}

void TMainfrm::setDirectScriptButtons(bool Open, bool Run, bool Clear)
{
    tbOpenDirectScript->setEnabled(Open);
    tbRunDirectScript->setEnabled(Run);
    tbClearDirectScript->setEnabled(Clear);
}

// ---- assign lines and arrange ---------------------------------------------------------------------------

void TMainfrm::ActionAssignLinesExecute()
{
    viewer().SetActivePage(TfrmProjectViewer::TSQueries);
    Action("ActionQueryNew")->Execute();
    const std::string path = ProgramFolder() + AssignLinesFile;
    TStringList lines;
    struct Remove {
        const std::string& Path;
        ~Remove() { std::remove(Path.c_str()); }
    } remove{path};
    lines.LoadFromFile(path);
    std::vector<std::string> text;
    for (int i = 0; i < lines.Count(); ++i) text.push_back(lines[i]);
    if (auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data())) editor->SetEditorLines(text);
}

void TMainfrm::WindowArrange1Execute()
{
    // Minimised children line up along the bottom edge of the workspace, left to right, in creation order.
    int left = 0;
    const int bottom = MdiArea->viewport()->height();
    for (QMdiSubWindow* w : MdiArea->subWindowList()) {
        if (!w->isMinimized() || !w->isVisible()) continue;
        const QSize size = w->size();
        w->move(left, bottom - size.height());
        left += size.width();
    }
}
