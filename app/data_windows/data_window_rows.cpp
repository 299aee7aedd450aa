// The row copy buffer, find and filter, RTF reports and grid settings of the data windows.
#include "app/data_windows/data_windows.h"

#include "app/direct_connection.h"
#include "app/main_window/project_viewer.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/os/ini_files.h"
#include "platform/os/program_folder.h"
#include "platform/os/registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QListWidget>

#include <filesystem>

namespace {

const char* const kSettingsRoot = "\\Software\\Norvane\\";
const char* const kGridsPath = "Pellmoor\\Grids\\";

// Copies the value of one field into another; a null stays null.
void CopyValue(TField* From, TField* To)
{
    if (From->IsNull())
        To->Clear();
    else if (From->IsBlob() || To->IsBlob())
        To->SetAsString(From->AsString());
    else
        To->SetAsVariant(From->AsVariant());
}

bool IsNumberField(TField* Field)
{
    switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftAutoInc: case ftLargeint:
        return true;
    default:
        return false;
    }
}

std::string ReportsFolder()
{
    const std::string folder = ::ProgramFolder() + "/Reports";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

}  // namespace

// ---- row copy buffer

void TDataWindow::FillRowBuffer(const TStrings& Sql)
{
    if (CopyQuery->Active()) CopyQuery->Close();
    CopyQuery->SetSql(Sql);
    try {
        CopyQuery->Open();
    } catch (const std::exception& e) {
        // A buffer the server refuses stays empty (Paste row says so); the user's stop ends the command with
        // its box.
        if (ServerStopAsked()) throw ECommandFailure(e.what(), 0);
        return;
    } catch (...) {
        return;
    }
    CopyQuery->Insert();
    for (int i = 0; i < dataSet_->Fields().Count(); ++i) {
        TField* from = dataSet_->Fields()[i];
        TField* to = CopyQuery->FindField(from->FieldName());
        if (!to) continue;
        // the buffer only holds values: a column it could not write back keeps its copy all the same
        const bool readOnly = to->ReadOnly;
        to->ReadOnly = false;
        CopyValue(from, to);
        to->ReadOnly = readOnly;
    }
}

void TfrmTable::Copyrow1Click()
{
    TStringList sql;
    sql.Add("select * from " + MySqlQuoteName(MySqlTable1->TableName()) + " t LIMIT 0");
    FillRowBuffer(sql);
}

void TfrmQuery::Copyrow1Click()
{
    TStringList sql;
    for (const std::string& line : NoRowsSql(MySqlQuery1->Sql())) sql.Add(line);
    FillRowBuffer(sql);
}

void TDataWindow::Pasterow1Click()
{
    if (!CopyQuery->Active()) {
        Dialogs().ShowMessage("Nothing to do!");
        return;
    }
    try {
        dataSet_->Insert();
        for (int i = 0; i < CopyQuery->Fields().Count(); ++i) {
            TField* from = CopyQuery->Fields()[i];
            if (TField* to = dataSet_->FindField(from->FieldName())) CopyValue(from, to);
        }
    } catch (...) {
        Dialogs().ShowMessage("Unsuccessful!");
    }
}

void TDataWindow::Clearrowbuffer1Click()
{
    CopyQuery->Close();
    CopyQuery->SetSql(TStringList());
}

// ---- find and filter

std::string FilterCondition(TField* Field)
{
    const std::string& name = Field->FieldName();
    const bool plainName = name.find_first_of(" \t.:;,+-<>/*%^=()[]|&~@#$\\{}!?'\"`") == std::string::npos;
    std::string condition = (plainName ? name : "[" + name + "]") + " = ";
    const std::string text = Field->AsString();
    if (IsNumberField(Field) && !Field->IsNull()) return condition + text;
    // a value holding the one quote is enclosed in the other
    const bool doubleQuote = text.find('"') != std::string::npos, singleQuote = text.find('\'') != std::string::npos;
    const char quote = doubleQuote && !singleQuote ? '\'' : '"';
    if (!doubleQuote || !singleQuote) return condition + quote + text + quote;
    // One holding both stays one constant: its quotes (and backslashes, which escape) are escaped. The filter
    // language unescapes nothing, so such a value matches no row, but its text can never end the constant
    // and read as more of the condition.
    condition += quote;
    for (const char c : text) {
        if (c == quote || c == '\\') condition += '\\';
        condition += c;
    }
    return condition + quote;
}

void TDataWindow::DBXNavigator1Click(int Button)
{
    auto* data = dynamic_cast<TZDataset*>(ExDBGrid1->DataSource() ? ExDBGrid1->DataSource()->DataSet() : nullptr);
    TField* field = ExDBGrid1->SelectedField();
    const std::string name = field ? field->FieldName() : std::string();
    if (Button == nbLocat) {
        ZFindDialog1.SetDataSet(data);
        ZFindDialog1.DataField = name;
        ZFindDialog1.Execute();
    } else if (Button == nbFilter) {
        ZFilterDialog1.SetDataSet(data);
        ZFilterDialog1.FilterField = name;
        if (field) FilterPreset = FilterCondition(field);
        ZFilterDialog1.Execute();
    }
}

void TfrmQuery::Loacte1Click() { DBXNavigator1Click(nbLocat); }

void TfrmQuery::Filter1Click()
{
    ZFilterDialog1.SetDataSet(MySqlQuery1);
    ZFilterDialog1.FilterField.clear();
    ZFilterDialog1.Execute();
}

void TfrmQuery::Filterwithval1Click()
{
    // The value is quoted as the navigator's Filter button quotes it: a bare text would read as a name.
    ZFilterDialog1.SetDataSet(MySqlQuery1);
    ZFilterDialog1.FilterField.clear();
    if (TField* field = ExDBGrid1->SelectedField()) FilterPreset = FilterCondition(field);
    ZFilterDialog1.Execute();
}

// ---- RTF reports

void TDataWindow::RunReport(const std::string& Template)
{
    // A report stands for the whole result, as a print does: rows of a read that was stopped or broke off
    // are refused with its text before anything is written.
    dataSet_->RequireWholeResult();
    EkRTF1.SetInfile(Template);
    EkRTF1.RunReport({dataSet_}, 3);
}

void TDataWindow::OpenandRunreport1Click()
{
    dataSet_->RequireWholeResult();  // before a template is asked for
    openFilter_ = "Rich text files (*.rtf)|*.rtf";
    ReportsFolder();
    std::string file;
    const bool chosen = Dialogs().OpenFile("Open", openFilter_, file);
    openFilter_.clear();
    if (chosen) RunReport(file);
}

void TfrmTable::Runsavedreport1Click()
{
    const std::string file = ReportsFolder() + "/" + MySqlTable1->TableName() + ".rtf";
    if (!std::filesystem::exists(file)) {
        Dialogs().ShowMessage("Could not find report saved for this table.");
        return;
    }
    RunReport(file);
}

void TfrmQuery::Runsavedreport1Click()
{
    const std::string folder = ReportsFolder();
    QListWidgetItem* item = frmProjectViewer ? SelectedItem(frmProjectViewer->LVQueries) : nullptr;
    if (!item || StdStr(item->text()) + " query" != Caption()) {
        Dialogs().ShowMessage(
            "You can not use this feature with new queries.\n\rUse Print grid or Print dataset functions instead!");
        return;
    }
    std::string name = StdStr(item->text());
    if (const size_t at = name.find(".qry"); at != std::string::npos) name.erase(at, 4);
    const std::string file = folder + "/" + name + ".rtf";
    if (!std::filesystem::exists(file)) {
        Dialogs().ShowMessage("Could not find report saved for this query.");
        return;
    }
    RunReport(file);
}

// ---- grid settings

std::string TfrmTable::SettingsName(bool)
{
    if (!MySqlTable1->Active() || !frmProjectViewer || !SelectedItem(frmProjectViewer->LVTables)) return {};
    return MySqlTable1->TableName();
}

std::string TfrmQuery::SettingsName(bool Loading)
{
    if (Caption() == "NEW Query" || !MySqlQuery1->Active() || !frmProjectViewer) return {};
    if (Loading && !(ExDBGrid1->DataSource() && ExDBGrid1->DataSource()->DataSet() &&
                     ExDBGrid1->DataSource()->DataSet()->Active()))
        return {};
    QListWidgetItem* item = SelectedItem(frmProjectViewer->LVQueries);
    return item ? StdStr(item->text()) : std::string();
}

std::string TDataWindow::GridSettingsPath(bool Loading)
{
    const std::string name = SettingsName(Loading);
    if (name.empty()) return {};
    TFramehost* host = frmProjectViewer->Framehost1;
    QListWidgetItem* db = SelectedItem(frmProjectViewer->LVDB);
    return kGridsPath + host->Text(host->eHost) + ";" + host->Text(host->eUser) + ";" +
           (db ? StdStr(db->text()) : std::string()) + ";" + name;
}

void TDataWindow::Savegridsettings1Click()
{
    const std::string path = GridSettingsPath(false);
    if (path.empty()) return;
    ExDBGrid1->RegistrySaveName = path;
    try {
        ExDBGrid1->SaveToRegistry();
    } catch (...) {
    }
    TRegIniFile ini(kSettingsRoot + path);
    ExDBGrid1->SaveColumnLayout(&ini);
    if (PersistentBLOBview1->isEnabled()) {
        TRegistry reg;
        if (reg.OpenKey(kSettingsRoot + path, true)) reg.WriteBool("BLOBView", PersistentBLOBview1->isChecked());
    }
}

void TDataWindow::Loadgridsettings1Click()
{
    const std::string path = GridSettingsPath(true);
    if (path.empty()) return;
    ExDBGrid1->RegistrySaveName = path;
    try {
        ExDBGrid1->LoadFromRegistry();
    } catch (...) {
    }
    try {
        TRegIniFile ini(kSettingsRoot + path);
        ExDBGrid1->RestoreColumnLayout(&ini);
    } catch (...) {
    }
    if (!PersistentBLOBview1->isEnabled()) return;
    TRegistry reg;
    if (!reg.OpenKey(kSettingsRoot + path, true)) return;
    if (reg.ValueExists("BLOBView")) {
        try {
            PersistentBLOBview1->setChecked(reg.ReadBool("BLOBView"));
        } catch (...) {
        }
    } else if (dynamic_cast<TfrmQuery*>(this)) {
        reg.WriteBool("BLOBView", false);
        PersistentBLOBview1->setChecked(false);
    }
}
