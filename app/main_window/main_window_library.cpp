// TMainfrm and TfrmProjectViewer: the commands that open a window of the extension library (about box,
// table structure viewer, mail settings, error mail), the binding they share and the exchange files.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/main_window/lindqor_binding.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/user_files.h"
#include "platform/core/exceptions.h"
#include "platform/core/loop_rules.h"
#include "platform/core/string_list.h"
#include "platform/core/sysutils.h"
#include "platform/os/modules.h"
#include "platform/os/program_folder.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loop_check.h"
#include "platform/ui/qt_text.h"

#include <QDialog>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

const char* const LindqorLibraryName = "libLindqor.so";
const char* const GetProcAddressFailText = "[GetProcAddress Fail]";
const char* const FormNotMadeText = "The library could not make the form of ";
const char* const ConnectionParameterFile = "paramf.txt";
const char* const TableParameterFile = "fprops.txt";
const char* const HostListFile = "fhost.txt";
const char* const ConnectedServerFile = "fserver.txt";
const char* const QueryBuilderResultFile = "vqbresult.txt";
const char* const TableStructureReport = "struct.txt";

namespace {
using TFormFactory = QDialog* (*)();
using TLoopBreaches = const char* (*)();
const char* const LoopBreachesExport = "LindqorLoopBreaches";
using TFormFailure = const char* (*)();
const char* const FormFailureExport = "LindqorFormFailure";

// The report's text of a factory that gave no form: the export, the library, and the library's reason when it
// tells one (a library without the export tells none).
std::string formNotMade(HMODULE Lib, const std::string& ExportName, const std::string& LibraryName)
{
    std::string text = FormNotMadeText + ExportName + " (" + LibraryName + ")";
    if (auto failure = reinterpret_cast<TFormFailure>(GetProcAddress(Lib, FormFailureExport)))
        if (const char* reason = failure(); reason && *reason) text += std::string(": ") + reason;
    return text;
}

// Frees the library when the call is over, whatever happened.
class TLibraryScope {
public:
    explicit TLibraryScope(HMODULE Module) : module_(Module) {}
    ~TLibraryScope() { FreeLibrary(module_); }
    TLibraryScope(const TLibraryScope&) = delete;
    TLibraryScope& operator=(const TLibraryScope&) = delete;

private:
    HMODULE module_;
};

constexpr size_t MaxExchangeValue = 255;

// The library's own copies (its wait, busy scope and data layer) end their last command once the main event
// loop has control again, and are gone once it is freed: a checked run keeps it loaded until the loop's check
// has asked their rules at its next rest, then frees it.
void KeepForTheLoopCheck(const std::string& LibraryName)
{
    // The loads kept since the check last asked; one rule asks the library for all of them.
    static std::vector<HMODULE> kept;
    static const int key = 0;
    HMODULE lib = LoadLibrary(LibraryName);
    if (!lib) return;
    kept.push_back(lib);
    AddLoopRule(&key, [] {
        std::string told;
        if (auto breaches = reinterpret_cast<TLoopBreaches>(GetProcAddress(kept.back(), LoopBreachesExport)))
            if (const char* left = breaches(); left && *left) told = std::string("library: ") + left;
        // freed once the rules have all been asked
        QTimer::singleShot(0, [] {
            RemoveLoopRule(&key);
            for (HMODULE m : std::exchange(kept, {})) FreeLibrary(m);
        });
        return told;
    });
}
} // namespace

void CallLindqor(const std::string& ExportName, const std::string& LibraryName)
{
    HMODULE lib = LoadLibrary(LibraryName);
    if (!lib) return;
    TLibraryScope scope(lib);
    auto factory = reinterpret_cast<TFormFactory>(GetProcAddress(lib, ExportName));
    if (!factory) throw Exception(GetProcAddressFailText);
    QDialog* form = factory();
    // A form the library could not make is a fault the user would otherwise never hear of: the command ends
    // in the exception report.
    if (!form) throw Exception(formNotMade(lib, ExportName, LibraryName));
    try {
        Dialogs().ShowModal(*form);
    } catch (...) {
    }
    // The form's destructor is the library's code: it runs while the library is still loaded.
    try {
        delete form;
    } catch (...) {
    }
    if (LoopCheckReports()) KeepForTheLoopCheck(LibraryName);
}

void WriteExchangeFile(const std::string& Path, const std::vector<std::string>& Lines, bool HoldsPassword)
{
    // A file that holds a password never exists with wider permissions, not even for a moment: an older
    // file is removed and the new one created with its final mode.
    ::unlink(Path.c_str());
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, HoldsPassword ? 0600 : 0644);
    if (fd < 0) throw EFCreateError("Cannot create file " + Path + ". " + std::strerror(errno));
    std::string text;
    for (const std::string& line : Lines) text += line.substr(0, MaxExchangeValue) + "\r\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(Path.c_str());
            throw EWriteError("Write error on " + Path);
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) {
        ::unlink(Path.c_str());
        throw EWriteError("Write error on " + Path);
    }
}

TExchangeFile::TExchangeFile(const std::string& Name, const std::vector<std::string>& Lines, bool HoldsPassword)
    : path_(ProgramFolder() + Name)
{
    WriteExchangeFile(path_, Lines, HoldsPassword);
}

TExchangeFile::~TExchangeFile() { DeleteFile(path_); }

std::vector<std::string> HostListLines(const std::vector<std::string>& HostsByAddress)
{
    std::vector<std::string> hosts;
    for (const std::string& entry : HostsByAddress) {
        const size_t gt = entry.find('>');
        const std::string host = gt == std::string::npos ? entry : entry.substr(gt + 1);
        const bool known = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) {
            return CompareText(h, host) == 0;
        });
        if (!known) hosts.push_back(host);
    }
    std::stable_sort(hosts.begin(), hosts.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return hosts;
}

std::vector<std::string> MainDatabaseLines()
{
    if (!DM1) return {"", "0", "root", "", ""};
    const TZMySqlDatabase& db = *DM1->MySQLDatabase1;
    return {db.Host(), db.Port(), db.Login(), db.Password(), db.Database()};
}

std::vector<std::string> ConnectedServerLines()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv || pv->LVDB->count() == 0) return {};
    try {
        return {CurrentHost, std::to_string(StrToIntApp(pv->Framehost1->Text(pv->Framehost1->eSocket)))};
    } catch (const EConvertError&) {
        return {};
    }
}

// ---- the commands ---------------------------------------------------------------------------------------

void TMainfrm::About1Click() { CallLindqor("CreateForm"); }

void TMainfrm::Adduser1Click()
{
    // Stays in the program folder after the call: it holds no secret.
    WriteExchangeFile(ProgramFolder() + HostListFile, HostListLines(HostsByAddress), false);
    // The connected server and its port, for when the user picks that server: a saved server need not listen
    // on the default port. The main database component knows no port until a database is opened, so the
    // wizard is told what the direct commands use.
    std::optional<TExchangeFile> server;
    if (const std::vector<std::string> lines = ConnectedServerLines(); !lines.empty())
        server.emplace(ConnectedServerFile, lines, false);
    else
        DeleteFile(ProgramFolder() + ConnectedServerFile);  // one left by a run that ended abruptly
    CallLindqor("CreateFormGr");
}

void TMainfrm::ActionViewTableStructureExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv) return;
    TFramehost* f = pv->Framehost1;
    if (f->Text(f->eHost).empty() || f->Text(f->eUser).empty()) return;
    const QListWidgetItem* db = pv->LVDB->currentItem();
    if (!db || db->text().isEmpty()) return;
    const QList<QListWidgetItem*> tables = pv->LVTables->selectedItems();
    const QListWidgetItem* table = pv->LVTables->currentItem();
    if (tables.isEmpty() && !table) return;
    if (!table || !table->isSelected()) table = tables.first();

    const std::string report = ProgramFolder() + TableStructureReport;
    // Only a report that the viewer printed now is shown: an older one that cannot be removed stays
    // unshown unless the viewer wrote it anew.
    DeleteFile(report);
    const TFileStamp before = TFileStamp::Of(report);
    {
        std::vector<std::string> lines = MainDatabaseLines();
        lines.push_back(StdStr(table->text()));
        TExchangeFile parameters(TableParameterFile, lines, true);
        CallLindqor("CreateFormTp");
    }
    const TFileStamp after = TFileStamp::Of(report);
    if (after.Exists && !(after == before)) ShowUserFile(report);
}

void TMainfrm::SendErrorReportMail()
{
    TRegistry reg;
    reg.OpenKey(ProductSettingsKey, true);
    int automail = 0;
    if (reg.ValueExists("Automail"))
        automail = reg.GetDataType("Automail") == rdInteger ? reg.ReadInteger("Automail") : 0;
    else
        reg.WriteInteger("Automail", 0);
    reg.CloseKey();
    if (automail != 0) CallLindqor("CreateFormEMS");
}

void TfrmProjectViewer::sbVQBClick()
{
    // A result of an earlier use is never taken for this one's: without a new result (Exit, a failed
    // start) no SQL editor window opens.
    const std::string result = ProgramFolder() + QueryBuilderResultFile;
    DeleteFile(result);
    {
        TExchangeFile parameters(ConnectionParameterFile, MainDatabaseLines(), true);
        CallLindqor("CreateFormVQB");
    }
    if (!FileExists(result) || !Mainfrm) return;
    try {
        TStringList lines;
        lines.LoadFromFile(result);
        std::vector<std::string> text;
        for (int i = 0; i < lines.Count(); ++i) text.push_back(lines[i]);
        Mainfrm->OpenSqlText(text);
    } catch (const std::exception&) {
        Dialogs().ShowMessage("Something went wrong!");
    }
}

void TfrmProjectViewer::sbEmailsetClick() { CallLindqor("CreateFormBr"); }

void TfrmProjectViewer::cbAutoEmailClick()
{
    TRegistry reg;
    if (!reg.OpenKey(ProductSettingsKey, false)) return;
    if (!reg.ValueExists("Automail")) reg.WriteInteger("Automail", 0);
    reg.WriteInteger("Automail", cbAutoEmail->isChecked() ? 1 : 0);
    reg.CloseKey();
}
