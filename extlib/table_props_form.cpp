#include "extlib/table_props_form.h"

#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>

const char* const TableParameterFileName = "fprops.txt";
const char* const TableStructureReportName = "struct.txt";

namespace {
const char* const DesignCaption = "View MySQL table structure";
const char* const FieldHeaders[] = {"", "Field name", "Type", "NULL", "Key", "Default", "Extra"};
const int FieldWidths[] = {22, 169, 133, 33, 33, 79, 85};
const char* const IndexHeaders[] = {"", "KEYName", "", "Seque.", "FIELDName", "Collat.", "Cardin.", "Subpart"};
const int IndexWidths[] = {22, 169, 67, 41, 126, 35, 35, 58};
// A parameter file holds six short lines; anything much larger is not one.
constexpr std::streamoff MaxParameterFileSize = 64 * 1024;

TStringGrid* makeGrid(QWidget* parent, const char* name, const int* widths, int count, int y)
{
    auto* g = new TStringGrid(parent);
    g->setObjectName(name);
    g->SetColCount(count);
    g->SetRowCount(2);
    g->SetFixedRows(1);
    g->SetFixedCols(1);
    g->SetDefaultRowHeight(18);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < count; ++c) g->SetColWidths(c, widths[c]);
    g->setGeometry(4, y, 582, 128);
    return g;
}

// The connection of one showing: initialised and closed by its lifetime.
class TViewerConnection {
public:
    TViewerConnection() : record_(MySqlApi.mysql_init(nullptr)) {}
    ~TViewerConnection()
    {
        if (record_) MySqlApi.mysql_close(record_);
    }
    TViewerConnection(const TViewerConnection&) = delete;
    TViewerConnection& operator=(const TViewerConnection&) = delete;
    MYSQL* Record() const { return record_; }
    bool Failed() const { return !record_ || MySqlApi.mysql_errno(record_) != 0; }
    // The record's error text as the forms show it: at most 200 characters, trimmed.
    std::string ErrorText() const
    {
        if (!record_) return "Out of memory";
        const char* e = MySqlApi.mysql_error(record_);
        return Trim(std::string(e ? e : "").substr(0, 200));
    }

private:
    MYSQL* record_;
};

using TRowFiller = std::function<void(TStringGrid* Grid, int Row, MYSQL_ROW Values, unsigned Count)>;

std::string value(MYSQL_ROW row, unsigned count, unsigned index)
{
    return index < count && row[index] ? std::string(row[index]) : std::string();
}

// Sends Sql and fills Grid below its title row, one result row each. A failed statement or a missing result
// shows the server's error and leaves the grid with its titles only; false when the showing cannot go on. A
// statement that ended although the user stopped the showing (its answer was on its way) ends it too, with the
// stop's box and its rows not shown: it may be the showing's last, which no later statement would tell.
bool fillGrid(TViewerConnection& con, TStringGrid* grid, const std::string& sql, const TRowFiller& filler)
{
    grid->SetRowCount(1);
    MYSQL* rec = con.Record();
    if (MySqlApi.mysql_query(rec, sql.c_str()) != 0 || MySqlApi.mysql_errno(rec) != 0) {
        Dialogs().ShowMessage(con.ErrorText());
        return !CommandCannotGoOn(MySqlApi.mysql_errno(rec), rec);
    }
    MYSQL_RES* res = MySqlApi.mysql_store_result(rec);
    if (!res) {
        Dialogs().ShowMessage(con.ErrorText());
        return !CommandCannotGoOn(MySqlApi.mysql_errno(rec), rec);
    }
    if (ServerStopAsked()) {
        MySqlApi.mysql_free_result(res);
        Dialogs().ShowMessage(ServerStoppedText);
        return false;
    }
    const unsigned long long rows = MySqlApi.mysql_num_rows(res);
    const unsigned fields = MySqlApi.mysql_num_fields(res);
    grid->SetRowCount(static_cast<int>(std::min<unsigned long long>(rows, 1 << 24) + 1));
    int r = 1;
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(res)) {
        if (r >= grid->RowCount()) break;
        grid->SetCells(0, r, GridRowLabel(r));
        filler(grid, r, row, fields);
        ++r;
    }
    MySqlApi.mysql_free_result(res);
    return true;
}

void writeHeaders(TStringGrid* grid, const char* const* headers, int count)
{
    for (int c = 0; c < count; ++c) grid->SetCells(c, 0, headers[c]);
}

void appendGrid(std::string& out, const TStringGrid* grid)
{
    for (int r = 0; r < grid->RowCount(); ++r) {
        for (int c = 0; c < grid->ColCount(); ++c) out += grid->Cells(c, r) + '\t';
        out += "\r\n";
    }
}
} // namespace

std::string GridRowLabel(long long n) { return (n <= 9 ? "  " : " ") + std::to_string(n) + "."; }

bool ReadTableParameterFile(const std::string& FileName, TTableParameters& Params)
{
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    if (in.tellg() > MaxParameterFileSize) return false;
    in.seekg(0);
    std::string lines[6];
    for (std::string& line : lines) {
        if (!std::getline(in, line)) line.clear();
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (in.bad()) return false;
    const std::string port = Trim(lines[1]);
    int p = -1;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p < 0 || p > 65535) return false;
    Params = {lines[0], p, lines[2], lines[3], lines[4], lines[5]};
    return true;
}

TfrmPropstbl::TfrmPropstbl()
{
    setObjectName("frmPropstbl");
    setWindowTitle(DesignCaption);
    resize(590, 308);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    StringGrid1 = makeGrid(this, "StringGrid1", FieldWidths, 7, 4);
    StringGrid2 = makeGrid(this, "StringGrid2", IndexWidths, 8, 136);
    BitBtn2 = new QPushButton("Print struct", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(404, 274, 89, 25);
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(497, 274, 89, 25);
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn1Click(); }));
}

void TfrmPropstbl::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Guarded([this] { FormShow(); })();
}

void TfrmPropstbl::FormShow()
{
    try {
        LoadMySqlLibrary();
    } catch (...) {
        done(mrCancel);
        throw;
    }
    TTableParameters p;
    if (!ReadTableParameterFile(ProgramFolder() + TableParameterFileName, p)) {
        done(mrCancel);
        return;
    }
    TViewerConnection con;
    if (con.Record())
        MySqlApi.mysql_real_connect(con.Record(), p.Host.c_str(), p.Login.c_str(), p.Password.c_str(),
                                    p.Database.c_str(), static_cast<unsigned>(p.Port), nullptr, 0);
    if (con.Failed()) {
        Dialogs().ShowMessage(con.ErrorText());
        done(mrCancel);
        return;
    }
    table_ = p.Table;
    setWindowTitle(QStr(table_ + ": ") + windowTitle());
    const std::string name = MySqlQuoteName(table_);

    // A stop or a lost connection ends the showing with its one box: no second box from the next read, and no
    // window of part of the structure. A table the server refuses to describe shows its titles only.
    writeHeaders(StringGrid1, FieldHeaders, 7);
    if (!fillGrid(con, StringGrid1, "SHOW FIELDS FROM " + name, [](TStringGrid* g, int r, MYSQL_ROW v, unsigned n) {
            for (unsigned c = 1; c <= 6; ++c) g->SetCells(int(c), r, value(v, n, c - 1));
        })) {
        done(mrCancel);
        return;
    }
    writeHeaders(StringGrid2, IndexHeaders, 8);
    if (!fillGrid(con, StringGrid2, "SHOW KEYS FROM " + name, [](TStringGrid* g, int r, MYSQL_ROW v, unsigned n) {
            g->SetCells(1, r, value(v, n, 2));
            g->SetCells(2, r, value(v, n, 1) != "1" ? "unique" : "not unique");
            for (unsigned c = 3; c <= 7; ++c) g->SetCells(int(c), r, value(v, n, c));
        }))
        done(mrCancel);
}

std::string TfrmPropstbl::StructureReport() const
{
    std::string out = "\r\n\r\nField structure data for " + table_ + ":\r\n\r\n";
    appendGrid(out, StringGrid1);
    out += "\r\n\r\nIndex structure data:\r\n\r\n";
    appendGrid(out, StringGrid2);
    return out;
}

void TfrmPropstbl::BitBtn2Click()
{
    const std::string file = ProgramFolder() + TableStructureReportName;
    const std::string text = StructureReport();
    ReplaceFile(file, text);
    done(mrOk);
}

void TfrmPropstbl::BitBtn1Click() { done(mrOk); }
