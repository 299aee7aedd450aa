// TMainfrm: the direct server commands: ping, status report, process list, kill, active users, flush hosts
// and privileges, shutdown, create and drop database.
#include "app/direct_connection.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/server_commands.h"
#include "app/server_texts.h"
#include "app/user_files.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <set>

namespace {
const TBilingual MsgAlive{"Alive!", "Živ!"};
const TBilingual MsgDead{"Dead!", "Mrtav!"};
const TBilingual MsgThreadKilled{"Thread killed!", "Proces ubijen!"};
const TBilingual MsgHostsFlushed{"Hosts has been flushed!", "Klijenti osvježeni!"};
const TBilingual MsgPrivilegesFlushed{"Privileges has been flushed!", "Privilegije osvježene!"};
const TBilingual MsgKilled{"Killed!", "Ubijen!"};
const TBilingual MsgStillAlive{"Still alive!", "Još uvijek je živ!"};
const TBilingual MsgDbNameCaption{"Database name:", "Ime nove baze:"};
const TBilingual MsgDbNamePrompt{"Enter name:", "Unesite ime:"};
const TBilingual MsgDropQuestion{"Delete database ", "Pobrisati "};
const char* const InfoFileName = "info.txt";
// A connect that failed without a text of the client library's.
const char* const MsgNotConnected = "The server could not be reached.";
// After the box of a shutdown interrupted or cut off: the server may be going down, or may not.
const char* const MsgShutdownUnknown = "Whether the server is shutting down is not known.";
// After the box of a stop that reached the server once its CREATE DATABASE had ended: the database is there.
const char* const MsgDatabaseMade = "The database %s was made.";

// Text with Sentence after it, the two kept apart by a full stop.
std::string WithSentence(std::string Text, const char* Sentence)
{
    if (!Text.empty() && Text.back() != '.' && Text.back() != '!' && Text.back() != '?') Text += '.';
    return Text.empty() ? Sentence : Text + " " + Sentence;
}
} // namespace

// ---- the shared steps ------------------------------------------------------------------------------

TServerCall::TServerCall(TMainfrm& Main) : main_(Main) {}

TServerCall::~TServerCall()
{
    cmd_.Close();
    Application->ProcessMessages();
    if (waiting_) Screen().SetCursor(crDefault);
}

bool TServerCall::Guard(TServerGuard Kind)
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv) return false;
    TFramehost* f = pv->Framehost1;
    const bool hostEmpty = f->Text(f->eHost).empty(), userEmpty = f->Text(f->eUser).empty();
    switch (Kind) {
    case TServerGuard::A:
        if (!main_.needsConnection()) return false;
        return !hostEmpty && !userEmpty;
    case TServerGuard::B:
        if (!main_.needsConnection()) return false;
        return !hostEmpty || !userEmpty;
    case TServerGuard::C: return !hostEmpty || !userEmpty;
    case TServerGuard::D: return !hostEmpty && !userEmpty && pv->LVDB->currentItem() && pv->LVDB->currentItem()->isSelected();
    }
    return false;
}

std::string TServerCall::connect(const std::string& Database)
{
    if (!cmd_.Acquired()) return DirectCommandBusyText;
    TFramehost* f = frmProjectViewer->Framehost1;
    const int port = StrToIntApp(f->Text(f->eSocket));
    Application->ProcessMessages();
    Screen().SetCursor(crSQLWait);
    waiting_ = true;
    if (cmd_.Connect({CurrentHost, f->Text(f->eUser), f->Text(f->ePassword), Database, unsigned(port)})) return {};
    const std::string error = cmd_.ErrorText();
    cmd_.Close();
    Application->ProcessMessages();
    CursorBack();
    return error.empty() ? std::string(MsgNotConnected) : error;
}

bool TServerCall::Connect(const std::string& Database)
{
    try {
        Open(Database);
        return true;
    } catch (const ECommandFailure& e) {
        // The server's answer is told here; a fault of the program (a command begun inside another) goes on
        // to the exception report.
        if (!e.TheServersAnswer()) throw;
        ShowError(e.what());
        return false;
    }
}

void TServerCall::Open(const std::string& Database)
{
    const std::string error = connect(Database);
    // A command begun inside another has no error number: it is the program's fault, not the server's answer.
    if (!error.empty()) throw ECommandFailure(error, cmd_.ErrorNumber());
}

void TServerCall::CursorBack()
{
    if (!waiting_) return;
    Screen().SetCursor(crDefault);
    waiting_ = false;
}

void TServerCall::ShowError(const std::string& Text)
{
    Dialogs().MessageBox(Text, Application ? Application->Title : std::string(), MB_OK);
}

bool TServerCall::Run(const std::string& Sql)
{
    if (cmd_.Attempt(Sql)) return true;
    ShowError(cmd_.ErrorText());
    return false;
}

std::vector<TRow> TServerCall::Rows(const std::string& Sql) { return cmd_.Rows(Sql); }

std::string TServerCall::SelectedDatabase()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv || !pv->LVDB->currentItem()) return {};
    return StdStr(pv->LVDB->currentItem()->text());
}

// ---- the commands -----------------------------------------------------------------------------------

void TMainfrm::ActionPingServerExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::A) || !call.Connect()) return;
    call.CursorBack();
    TDirectCommand& cmd = call.Command();
    if (cmd.Ping()) {
        Dialogs().ShowMessage(Msg(MsgAlive));
        return;
    }
    // A stop or a lost connection ends the command with its one box: the ping got no answer to tell of.
    if (cmd.CannotGoOn()) cmd.Fail();
    // The server answered with an error of its own (a connection it killed, a shutdown under way).
    TServerCall::ShowError(cmd.ErrorText());
    Dialogs().ShowMessage(Msg(MsgDead));
}

void TMainfrm::ActionShowStatusExecute()
{
    {
        // The status counters stay as they are: the report reads them, it does not reset them.
        TServerCall call(*this);
        if (!call.Guard(TServerGuard::A) || !call.Connect()) return;
        const char* info = MySqlApi.mysql_get_host_info(DirectConnection);
        const char* version = MySqlApi.mysql_get_server_info(DirectConnection);
        call.CursorBack();
        Dialogs().ShowMessage(std::string("Server info: ") + (info ? info : "") + "\n\r" + "Server ver: " +
                              (version ? version : "") + "\n\r");
    }
    // The report stands for the server's status: a read that fails ends the command, and nothing is written.
    TServerCall call(*this);
    if (!call.Connect()) return;
    std::string out = "\r\nSTATUS\r\n\r\n";
    for (const TRow& r : call.Rows("SHOW GLOBAL STATUS")) {
        if (r[0] == "Uptime") {
            int64_t s = 0;
            try {
                s = std::stoll(r[1]);
            } catch (const std::exception&) {
            }
            out += "Uptime: " + FormatUptime(s) + "\r\n";
        } else {
            out += r[0] + ": " + r[1] + "\r\n";
        }
    }
    out += "\r\n\r\n\r\nVARIABLES\r\n\r\n";
    for (const TRow& r : call.Rows("SHOW GLOBAL VARIABLES")) out += r[0] + ": " + r[1] + "\r\n";
    call.Command().Close();
    call.CursorBack();
    EndIfStopped();
    const std::string path = ProgramFolder() + InfoFileName;
    if (WriteUserFile(path, out)) ShowUserFile(path);
}

namespace {
// The server's process list as rows; the listing connection's own thread is left out when Own is set. The
// list stands for what runs on the server: a read that fails ends the command.
std::vector<TRow> processRows(TServerCall& call, uint64_t* ownId)
{
    if (ownId) {
        const std::vector<TRow> id = call.Rows("SELECT CONNECTION_ID()");
        if (!id.empty()) *ownId = std::stoull(id[0][0]);
    }
    std::vector<TRow> rows = call.Rows("SHOW PROCESSLIST");
    EndIfStopped();
    for (TRow& r : rows) r.resize(8);
    return rows;
}
} // namespace

void TMainfrm::ActionShowProcessesExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::A) || !call.Connect()) return;
    const std::vector<TRow> rows = processRows(call, nullptr);
    const TProcessLabels& labels = English1->isChecked() ? ProcessLabelsEnglish : ProcessLabelsCroatian;
    std::string text = "PROC:\n\r";
    for (const TRow& r : rows) text += FormatProcessRow(r, labels) + "\n\r";
    call.CursorBack();
    Dialogs().ShowMessage(text);
}

void TMainfrm::ActionKillProcessExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::A) || !call.Connect()) return;
    call.CursorBack();
    uint64_t own = 0;
    const std::vector<TRow> rows = processRows(call, &own);
    const TProcessLabels& labels = English1->isChecked() ? ProcessLabelsEnglish : ProcessLabelsCroatian;
    DualListDialog1.List1.Clear();
    DualListDialog1.List2.Clear();  // nothing chosen in an earlier run is killed again
    for (const TRow& r : rows) {
        if (own != 0 && r[0] == std::to_string(own)) continue;  // the command's own connection
        DualListDialog1.List1.Add(TrimRight(FormatProcessRow(r, labels)));
    }
    if (!DualListDialog1.Execute()) return;  // Cancel kills nothing
    // (no FLUSH STATUS afterwards: killing a thread does not reset the server's counters)
    // A refused KILL (a thread that ended meanwhile, one of another account) is told and the next one goes
    // on; a stop or a lost connection ends the command.
    struct TChosenCleared {
        TStringList& Chosen;
        ~TChosenCleared() { Chosen.Clear(); }
    } cleared{DualListDialog1.List2};
    // A KILL the server did is told also when the user's stop reached the server after it; the stop then
    // ends the command with its box.
    for (int i = 0; i < DualListDialog1.List2.Count(); ++i) {
        EndIfStopped();
        const std::optional<uint64_t> id = KillIdOfEntry(DualListDialog1.List2[i]);
        if (id && call.Run("KILL " + std::to_string(*id))) Dialogs().ShowMessage(Msg(MsgThreadKilled));
    }
    EndIfStopped();
}

void TMainfrm::ActionShowActiveUsersExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::B)) return;
    // The list is replaced only by one read whole: a failure leaves what it showed, and its box says why.
    if (!call.Connect()) return;
    std::vector<TRow> rows = processRows(call, nullptr);
    std::set<std::string> users;  // one entry per user at one host
    for (const TRow& r : rows) users.insert(r[1] + "@" + StripHostPort(r[2]));
    call.CursorBack();
    pv->LVCurrentUsers->clear();
    for (const std::string& u : users) pv->AddItem(pv->LVCurrentUsers, u, 8);
}

void TMainfrm::ActionFlushHostsExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::A) || !call.Connect()) return;
    if (call.Run("FLUSH HOSTS")) Dialogs().ShowMessage(Msg(MsgHostsFlushed));
}

void TMainfrm::ActionFlushPrivilegesExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::A)) return;
    TfrmProjectViewer* pv = frmProjectViewer;
    std::string database;
    for (int i = 0; i < pv->LVDB->count(); ++i)
        if (UpperCase(StdStr(pv->LVDB->item(i)->text())) == "MYSQL") database = StdStr(pv->LVDB->item(i)->text());
    // Without a "mysql" database in the list the user may name one; Cancel ends the command, an empty
    // answer flushes without a database (the statement needs none).
    if (database.empty() && !Dialogs().InputQuery("Data dir?", "Enter server data dir:", database)) return;
    if (!call.Connect(Trim(database))) return;
    if (call.Run("FLUSH PRIVILEGES")) Dialogs().ShowMessage(Msg(MsgPrivilegesFlushed));
}

void TMainfrm::ActionShutdownExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::A) || !call.Connect()) return;
    call.CursorBack();
    TDirectCommand& cmd = call.Command();
    if (cmd.Shutdown()) {
        Dialogs().ShowMessage(Msg(MsgKilled));
        ClearStatusPanels();
        TFramehost* f = frmProjectViewer->Framehost1;
        std::string host = f->Text(f->eHost);
        if (size_t gt = host.find('>'); gt != std::string::npos) host.erase(0, gt + 1);
        FRSB1->SetPanelText(0, host);
        FRSB1->SetPanelText(1, f->Text(f->eUser));
        return;
    }
    // A stop or a lost connection ends the command with one box of the failure's text: neither "Killed!" nor
    // "Still alive!". Interrupted or cut off, the SHUTDOWN may already have reached the server, and the box
    // says so.
    if (cmd.CannotGoOn()) {
        const unsigned int error = cmd.ErrorNumber();
        // (The server's own words that it is going down, with the connection it closed, leave no doubt.)
        const bool mayBeGoingDown =
            error != ER_SERVER_SHUTDOWN && (error == ER_QUERY_INTERRUPTED || cmd.ConnectionLost() ||
                                            (ClientLibraryError(error) && error != CR_COMMANDS_OUT_OF_SYNC));
        throw ECommandFailure(mayBeGoingDown ? WithSentence(cmd.ErrorText(), MsgShutdownUnknown) : cmd.ErrorText(),
                              error);
    }
    // The server's refusal (an account without the privilege) in its own words; it answered, so it is alive,
    // unless its words say that it is going down (a dropped connection is no refusal: it ended above).
    TServerCall::ShowError(cmd.ErrorText());
    if (cmd.ErrorNumber() != ER_SERVER_SHUTDOWN)
        Dialogs().ShowMessage(Msg(MsgStillAlive));
}

void TMainfrm::ActionCreateDBExecute()
{
    {
        TServerCall call(*this);
        if (!call.Guard(TServerGuard::C) || !call.Connect()) return;
        call.CursorBack();
        std::string name = "DB1";
        if (!Dialogs().InputQuery(Msg(MsgDbNameCaption), Msg(MsgDbNamePrompt), name)) return;  // Cancel: nothing
        // Quoted, so that a name with a blank or a backquote is created as typed. A refusal is told and the
        // workspace is read again all the same; a stop or a lost connection ends the command here, and the
        // workspace stays as it was (a log-in inside the ended command would fail at once and leave the
        // program without its list of databases). So does a stop that reached the server after the database
        // was made, whose box says that it was: the workspace does not list it until the next log-in.
        if (call.Run("CREATE DATABASE " + QuoteName(name)) && ServerStopAsked())
            throw ECommandFailure(WithSentence(ServerStoppedText, Format(MsgDatabaseMade, name).c_str()),
                                  ER_QUERY_INTERRUPTED);
        EndIfStopped();
    }
    // Clear and Connect each close the windows: the question about them is asked once, for both.
    if (!SettleBeforeWorkspaceCloses()) return;
    Action("ActionClear")->Execute();
    Action("ActionConnectToServer")->Execute();
}

void TMainfrm::ActionDropDBExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::D)) return;
    const std::string database = TServerCall::SelectedDatabase();
    if (Dialogs().MessageDlg(Msg(MsgDropQuestion) + database + "?", mtConfirmation, mbYes | mbNo) != mrYes) return;
    if (!call.Connect(database)) return;
    // A refusal is told and the command goes on. A stop or a lost connection ends it with its one box, and the
    // workspace stays as it was: whether the database went is the server's to tell, and the next log-in lists
    // what it has.
    TDirectCommand& cmd = call.Command();
    if (!cmd.DropDb(database)) {
        if (cmd.CannotGoOn()) cmd.Fail();
        call.ShowError(cmd.ErrorText());
    }
    call.CursorBack();
    call.Command().Close();
    TfrmProjectViewer* pv = frmProjectViewer;
    if (QWidget* w = pv->parentWidget()) w->raise();
    pv->raise();
    pv->setFocus();
    pv->LVHosts->setEnabled(true);
    pv->SetActivePage(TfrmProjectViewer::TSServers);
    pv->LVHosts->setFocus();
}
