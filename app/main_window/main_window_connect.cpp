// TMainfrm: connecting to the chosen server and choosing a database, over the direct connection.
#include "app/data_module.h"
#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "app/direct_connection.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/qt_text.h"

namespace {
const TBilingual MsgAttachError{"Error attaching to: ", "Greška u spajanju na: "};
const TBilingual MsgBusy{"Another server command is still running!", "Druga naredba serveru još radi!"};
// A list that gave no result, and no error of the server's either, is a fault of the program: the report says
// which list, since the client library has no text for it.
const char* const NoDatabaseListText = "The list of databases gave no result.";
const char* const NoTableListText = "The list of tables gave no result.";
const TBilingual MsgUnsavedEditor{"1 SQL editor window holds text that was not saved. Close it?",
                                  "Prozor SQL editora sadrži tekst koji nije spremljen. Zatvoriti ga?"};
const TBilingual MsgUnsavedEditors{"%d SQL editor windows hold text that was not saved. Close them?",
                                   "Broj prozora SQL editora s tekstom koji nije spremljen: %d. Zatvoriti ih?"};

void showError(const std::string& text) { Dialogs().MessageBox(text, Application->Title, MB_OK); }

// The failure of a step of the command's direct connection, told as it is: the server's answer (a refusal, a
// lost connection, the user's stop) in a plain box; a fault of the program (a client error such as commands
// out of sync) goes on to the exception report.
void tellFailure(TDirectCommand& Cmd, const std::string& Text)
{
    const ECommandFailure failure(Text, Cmd.ErrorNumber());
    Cmd.Close();
    if (!failure.TheServersAnswer()) throw failure;
    showError(Text);
}

// The failure of a list's read, told as tellFailure does; one without a text of its own (a statement that gave
// no result) says which list it was.
void tellListFailure(TDirectCommand& Cmd, const char* NoResult)
{
    tellFailure(Cmd, Cmd.ErrorText().empty() ? std::string(NoResult) : Cmd.ErrorText());
}
} // namespace

bool TMainfrm::SettlePendingChanges()
{
    for (QMdiSubWindow* sub : MdiArea->subWindowList())
        if (auto* data = dynamic_cast<TDataWindow*>(sub->widget()); data && !data->SettleBeforeClose()) return false;
    return true;
}

bool TMainfrm::SettleBeforeWorkspaceCloses()
{
    if (!SettlePendingChanges()) return false;
    std::vector<QMdiSubWindow*> unsaved;
    for (QMdiSubWindow* sub : MdiArea->subWindowList())
        if (auto* editor = dynamic_cast<TfrmQueryEntering*>(sub->widget()); editor && editor->HasUnsavedText())
            unsaved.push_back(sub);
    if (unsaved.empty()) return true;
    std::string question = Msg(unsaved.size() == 1 ? MsgUnsavedEditor : MsgUnsavedEditors);
    if (const size_t at = question.find("%d"); at != std::string::npos)
        question.replace(at, 2, std::to_string(unsaved.size()));
    if (Dialogs().MessageDlg(question, mtConfirmation, mbYes | mbCancel) != mrYes) return false;
    // Closed here already, so that a command made of others (Create DB: Clear, then Connect) asks once.
    for (QMdiSubWindow* sub : unsaved) sub->close();
    return true;
}

// The first precondition of a command that needs a server: the database list doubles as the connected state.
bool TMainfrm::needsConnection()
{
    if (frmProjectViewer && frmProjectViewer->LVDB->count() > 0) return true;
    Dialogs().ShowMessage("NOT CONNECTED!");
    return false;
}

void TMainfrm::ActionConnectToServerExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv) return;
    TFramehost* f = pv->Framehost1;
    if (f->Text(f->eUser).empty() || f->Text(f->eHost).empty()) return;
    if (!SettleBeforeWorkspaceCloses()) return;
    TDirectCommand cmd;
    // A command begun inside another is a fault of the program: the exception report.
    if (!cmd.Acquired()) throw ECommandFailure(Msg(MsgBusy), 0);
    ResetWorkspace();
    LoadMySqlLibrary();
    std::string host = f->Text(f->eHost);
    if (size_t gt = host.find('>'); gt != std::string::npos) host.erase(0, gt + 1);
    const int port = StrToIntApp(f->Text(f->eSocket));
    Application->ProcessMessages();
    std::vector<std::string> databases;
    {
        TCursorScope wait(crSQLWait);
        try {
            Application->ProcessMessages();
            CurrentHost = host;
            const bool ok = cmd.Connect({host, f->Text(f->eUser), f->Text(f->ePassword), "", unsigned(port)});
            Application->ProcessMessages();
            if (!ok) {
                const ECommandFailure failure(cmd.ErrorText(), cmd.ErrorNumber());
                cmd.Close();
                Application->ProcessMessages();
                Screen().SetCursor(crDefault);
                if (!failure.TheServersAnswer()) throw failure;
                showError(failure.what());
                return;
            }
        } catch (const ECommandFailure&) {
            throw;
        } catch (const std::exception&) {
            // An exception of the program's own turns while the connect waits: the record is closed and the
            // cursor restored on the way out, and nothing is shown.
            return;
        }
        Application->ProcessMessages();
        // A list that could not be read (a stop, a lost connection) is not shown as the server's databases:
        // the user is told why, and the program stays unconnected.
        if (!cmd.QueryColumn("SHOW DATABASES", databases)) {
            Screen().SetCursor(crDefault);
            tellListFailure(cmd, NoDatabaseListText);
            return;
        }
        cmd.Close();
        // A stop that reached the server once the list had been read still ends the log-in unconnected.
        EndIfStopped();
        Application->ProcessMessages();
    }
    for (const auto& db : databases) pv->AddItem(pv->LVDB, db, 1);
    ClearStatusPanels();
    FRSB1->SetPanelText(0, host);
    FRSB1->SetPanelText(1, f->Text(f->eUser));
    pv->SetActivePage(1);
    tbOpenDirectScript->setEnabled(true);
}

void TMainfrm::ActionSelectdbExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv || !pv->LVDB->currentItem()) return;
    const std::string database = StdStr(pv->LVDB->currentItem()->text());
    listedDatabase_.clear();
    if (!SettleBeforeWorkspaceCloses()) return;
    TDirectCommand cmd;
    // A command begun inside another is a fault of the program: the exception report.
    if (!cmd.Acquired()) throw ECommandFailure(Msg(MsgBusy), 0);
    pv->LVTables->clear();
    pv->LVQueries->clear();
    pv->LVScripts->clear();
    pv->LVReports->clear();
    CloseAllMdiChildrenBut(MdiArea, MdiChildOf(pv));
    TFramehost* f = pv->Framehost1;
    if (DM1) {
        TZMySqlDatabase* db = DM1->MySQLDatabase1;
        DM1->CloseSharedDatasets();
        db->Disconnect();
        db->SetHost(CurrentHost.substr(0, 255));
        db->SetLogin(f->Text(f->eUser).substr(0, 255));
        db->SetPassword(f->Text(f->ePassword).substr(0, 255));
        db->SetPort(f->Text(f->eSocket).substr(0, 255));
        db->SetDatabase(database.substr(0, 255));
    }
    const int port = StrToIntApp(f->Text(f->eSocket));
    if (!cmd.Connect({CurrentHost, f->Text(f->eUser), f->Text(f->ePassword), "", unsigned(port)})) {
        tellFailure(cmd, cmd.ErrorText());
        return;
    }
    if (!cmd.SelectDb(database)) {
        // A stop or a lost connection is told as it is; the server's refusal of the database in the program's
        // own text.
        tellFailure(cmd, cmd.CannotGoOn() ? cmd.ErrorText() : Msg(MsgAttachError) + database);
        return;
    }
    std::vector<std::string> tables;
    // Tables that could not be listed are not shown as a database without tables.
    if (!cmd.QueryColumn("SHOW TABLES", tables)) {
        tellListFailure(cmd, NoTableListText);
        return;
    }
    cmd.Close();
    EndIfStopped();
    for (const auto& t : tables) pv->AddItem(pv->LVTables, t, 2);
    listedDatabase_ = database;
    ClearStatusPanels();
    FRSB1->SetPanelText(0, CurrentHost);
    FRSB1->SetPanelText(1, f->Text(f->eUser));
    FRSB1->SetPanelText(2, database);
    if (!DM1) return;
    try {
        DM1->MySQLDatabase1->Connect();
    } catch (const std::exception& e) {
        // The data windows report a refused or lost connection when they open; the user's stop is told now,
        // since it ended this command.
        if (TheServersAnswer(e)) showError(e.what());
        return;
    }
    {
        for (int i = 0; i < pv->LVDB->count(); ++i)
            pv->SetItemImage(pv->LVDB->item(i), pv->LVDB->item(i) == pv->LVDB->currentItem() ? 10 : 1);
    }
}
