// TMainfrm: the database dumps: the structure report "dbstruct.txt" and the data dump through the server's
// SELECT ... INTO OUTFILE with a header file per table written here.
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/server_commands.h"
#include "app/server_texts.h"
#include "app/direct_connection.h"
#include "app/user_files.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "platform/core/replace_file_stream.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"

#include <set>

namespace {
const TBilingual MsgAttachError{"Error attaching to: ", "Greška u spajanju na: "};
const TBilingual MsgDumpQuestion{"Dump data from ", "Ispisati podatke iz baze "};
const TBilingual MsgDumpQuestionTail{" DB?", "?"};
const TBilingual MsgNotAccepted{"Connection not accepted!", "Server ne prihvaća Vaše podatke!"};
const TBilingual MsgNoPrivilege{"Insufficient privileges!", "Nemate privilegiju!"};
const char* const MsgDumped = "DUMPED!";
const TBilingual MsgNotDumped{" of ", " od "};
const TBilingual MsgNotDumpedTail{" tables not dumped:", " tablica nije ispisano:"};
const TBilingual MsgDumpedBefore{"Tables dumped before it: ", "Tablice ispisane prije toga: "};
const TBilingual MsgWithoutHead{"Data written without its head file: ", "Podaci ispisani bez datoteke zaglavlja: "};
const char* const StructFileName = "dbstruct.txt";

// A table name that can name a file in the chosen folder and nothing outside it.
bool safeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

} // namespace

void TMainfrm::ActionDumpDBStructExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::D)) return;
    const std::string database = TServerCall::SelectedDatabase();
    if (!call.Connect(database)) return;
    call.CursorBack();  // this report keeps the normal cursor
    if (!call.Command().SelectDb(database)) {
        // A stop or a lost connection is told as it is, the server's refusal of the database in the program's own
        // text; a fault of the program goes to the exception report.
        if (!TheServersAnswer(call.Command().ErrorNumber(), call.Command().ErrorText())) call.Command().Fail();
        const std::string error =
            call.Command().CannotGoOn() ? call.Command().ErrorText() : Msg(MsgAttachError) + database;
        call.Command().Close();
        TServerCall::ShowError(error);
        return;
    }
    const TStructTexts& T = English1->isChecked() ? StructTextsEnglish : StructTextsCroatian;
    // The whole table list is read first, so one connection serves the per-table statements too.
    std::vector<std::string> tables;
    if (!call.Command().QueryColumn("SHOW TABLES", tables)) {
        // Only the server's answer is a plain box; a fault of the program goes to the exception report.
        if (!TheServersAnswer(call.Command().ErrorNumber(), call.Command().ErrorText())) call.Command().Fail();
        const std::string error = call.Command().ErrorText();
        call.Command().Close();
        TServerCall::ShowError(error);
        return;
    }
    const std::string path = ProgramFolder() + StructFileName;
    std::string out;
    // A table the server cannot describe (a view whose tables are gone) has the server's text in its place;
    // a stop or a lost connection ends the command, and nothing of the report is written, since it would
    // stand for the whole database.
    {
        auto line = [&out](const std::string& s) { out += s + "\r\n"; };
        line("");
        line(T.Heading + database + T.HeadingTail);
        line("");
        for (const std::string& table : tables) {
            line(table + T.TableTail);
            line(T.Definition);
            line("");
            line(StructColumnHeader(T));
            std::vector<TRow> rows;
            if (!call.Command().AttemptRows("SHOW FIELDS FROM " + QuoteName(table), rows))
                line(call.Command().ErrorText());
            uint64_t n = 0;
            for (const TRow& r : rows)
                for (const std::string& l : StructFieldLines(++n, r)) line(l);
            line("");
            line(T.KeyInfo);
            line("");
            line(T.KeyHeader);
            if (!call.Command().AttemptRows("SHOW KEYS FROM " + QuoteName(table), rows)) line(call.Command().ErrorText());
            n = 0;
            for (const TRow& r : rows) line(StructKeyLine(++n, r, T));
            line("");
            line("");
        }
    }
    call.Command().Close();
    EndIfStopped();
    if (WriteUserFile(path, out)) ShowUserFile(path);
}

void TMainfrm::ActionDumpDBDataExecute()
{
    TServerCall call(*this);
    if (!call.Guard(TServerGuard::D)) return;
    const std::string database = TServerCall::SelectedDatabase();
    if (Dialogs().MessageDlg(Msg(MsgDumpQuestion) + database + Msg(MsgDumpQuestionTail), mtConfirmation,
                             mbYes | mbNo) != mrYes)
        return;
    // The privilege test asks the server for the account's own grants, which every account may read
    // (reading mysql.user needs rights that an account with FILE need not have).
    if (!call.Connect()) {
        // A connect the user stopped has said so in its own box; the Part's second text is for a server that
        // did not take the log-in.
        if (!ServerStopAsked()) TServerCall::ShowError(Msg(MsgNotAccepted));
        return;
    }
    std::vector<TRow> grantRows;
    const bool listed = call.Command().AttemptRows("SHOW GRANTS", grantRows);
    // A refusal is told before the missing privilege; a fault of the program goes to the exception report.
    if (!listed && !TheServersAnswer(call.Command().ErrorNumber(), call.Command().ErrorText())) call.Command().Fail();
    if (!listed) TServerCall::ShowError(call.Command().ErrorText());
    std::vector<std::string> grants;
    for (const TRow& r : grantRows) grants.push_back(r.empty() ? std::string() : r[0]);
    if (!listed || !GrantsHoldFilePrivilege(grants)) {
        call.Command().Close();
        TServerCall::ShowError(Msg(MsgNoPrivilege));
        return;
    }
    call.Command().Close();
    if (!call.Connect(database)) return;
    std::vector<std::string> listedTables;
    if (!call.Command().QueryColumn("SHOW TABLES", listedTables)) {
        // Only the server's answer is a plain box; a fault of the program goes to the exception report.
        if (!TheServersAnswer(call.Command().ErrorNumber(), call.Command().ErrorText())) call.Command().Fail();
        TServerCall::ShowError(call.Command().ErrorText());
        return;
    }
    // A stop that reached the server once the list had come ends the dump here: no folder is asked for a dump
    // the user stopped.
    EndIfStopped();
    // table names differ by case on servers that keep case, so the list compares them case-sensitively
    const std::set<std::string> tables(listedTables.begin(), listedTables.end());
    call.CursorBack();
    if (!FolderDialog1.Execute()) return;
    TCursorScope wait(crSQLWait);
    const std::string folder = FolderDialog1.Directory();
    std::string serverFolder = folder;
    for (char& c : serverFolder)
        if (c == '\\') c = '/';
    size_t failed = 0;
    std::string reasons;
    std::vector<TRow> fields;
    // The files of the tables dumped before a stop or a lost connection stay where they are: the box that
    // ends the command names them, and the table whose data file the server wrote before the stop reached it
    // (its answer was on its way) although its head file was not, since no statement follows the stop.
    std::vector<std::string> dumped;
    std::string withoutHead;
    const auto endedAfterTheDumped = [&](const ECommandFailure& e) {
        if (dumped.empty() && withoutHead.empty()) throw;
        std::string text = e.what();
        if (!dumped.empty()) text += "\n" + Msg(MsgDumpedBefore);
        for (size_t i = 0; i < dumped.size(); ++i) text += (i ? ", " : "") + dumped[i];
        if (!withoutHead.empty()) text += "\n" + Msg(MsgWithoutHead) + withoutHead;
        throw ECommandFailure(text, call.Command().ErrorNumber());
    };
    for (const std::string& t : tables) {
        try {
            // A stop that reached the server once the last table's statement had ended still ends the dump.
            EndIfStopped();
            std::string error;
            if (!safeFileName(t)) {
                error = "not a file name";
            } else {
                const std::string sql = "SELECT * FROM " + QuoteName(t) + " INTO OUTFILE " +
                                        QuoteValue(serverFolder + "/" + t + ".txt") + " LINES TERMINATED BY '\\r\\n'";
                // A table the server refuses is counted among those not dumped; a stop or a lost connection ends
                // the command.
                if (!call.Command().Attempt(sql)) error = call.Command().ErrorText();
                else withoutHead = t;
                std::vector<std::string> columns;
                if (!call.Command().AttemptRows("SHOW FIELDS FROM " + QuoteName(t), fields)) {
                    if (error.empty()) error = call.Command().ErrorText();
                } else {
                    for (const TRow& f : fields) columns.push_back(f.empty() ? std::string() : f[0]);
                    std::string head;
                    for (size_t i = 0; i < columns.size(); ++i) head += (i ? "\t" : "") + columns[i];
                    head += "\r\n";
                    try {
                        ReplaceFile(folder + "/" + t + "-head.txt", head);
                    } catch (const EStreamError& e) {
                        if (error.empty()) error = e.Message();
                    }
                }
            }
            withoutHead.clear();
            if (!error.empty()) {
                ++failed;
                reasons += "\n" + t + ": " + error;
            } else {
                dumped.push_back(t);
            }
        } catch (const ECommandFailure& e) {
            endedAfterTheDumped(e);
        }
    }
    call.Command().Close();
    try {
        EndIfStopped();
    } catch (const ECommandFailure& e) {
        endedAfterTheDumped(e);
    }
    Screen().SetCursor(crDefault);
    if (failed == 0)
        Dialogs().ShowMessage(MsgDumped);
    else
        Dialogs().ShowMessage(std::to_string(failed) + Msg(MsgNotDumped) + std::to_string(tables.size()) +
                              Msg(MsgNotDumpedTail) + reasons);
}
