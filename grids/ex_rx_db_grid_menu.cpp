// TExRxDBGrid: the grid's own menu (display options, print, export, selection, dialogs, editor kind) and
// the export to a delimited text file.
#include "grids/ex_rx_db_grid.h"

#include "grids/dialogs/ex_col_select.h"
#include "grids/dialogs/ex_db_qbf.h"

#include <QAction>
#include <QMenu>

#include <string_view>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/db/fields.h"
#include "platform/os/program_folder.h"
#include "platform/os/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr int kMenuItems = 33;
const char* const kCaptions[kMenuItems] = {
    "Auto Size", "Auto Width", "-", "Display Boolean", "Display Images", "Display Memo", "Display Date/Time", "-",
    "Show Text Ellipsis", "Show Title Ellipsis", "Full Size Memo", "-", "Allow Row Sizing", "Cell Hints",
    "Multi Line Titles", "Use Row Colors", "-", "Print Grid", "Print DataSet", "-", "Export Grid", "-",
    "Select All", "UnSelect All", "-", "Query By Form", "Sort By Form", "-", "Memo Editor Mode",
    "RichEdit Editor Mode", "-", "Customize", "Search Mode"};

// Runs Action with the dataset's controls disabled (when there is an active dataset).
template <class F>
void WithControlsDisabled(TDataLink& Link, F Action)
{
    TDataSet* ds = Link.Active() ? Link.DataSet() : nullptr;
    if (ds)
        ds->DisableControls();
    try {
        Action();
    } catch (...) {
        if (ds)
            ds->EnableControls();
        throw;
    }
    if (ds)
        ds->EnableControls();
}

}  // namespace

QAction* TExRxDBGrid::MenuItem(int Index) const
{
    return menu_ && Index >= 0 && Index < kMenuItems ? menu_->actions().at(Index) : nullptr;
}

void TExRxDBGrid::CreateMenu()
{
    if (Designing())
        return;
    menu_ = new QMenu(this);
    for (int i = 0; i < kMenuItems; ++i) {
        if (std::string_view(kCaptions[i]) == "-") {
            menu_->addSeparator();  // a separator with a text draws the text: it is a plain line here
            continue;
        }
        menu_->addAction(QString::fromLatin1(kCaptions[i]));
    }
    // toggles: the new value is the opposite of the check mark the item showed
    struct Toggle {
        int item;
        std::function<void(bool)> set;
    };
    const Toggle toggles[] = {
        {0, [this](bool v) { SetGridAutoSize(v); }},       {1, [this](bool v) { SetGridAutoWidth(v); }},
        {3, [this](bool v) { SetDisplayBoolean(v); }},     {4, [this](bool v) { SetDisplayImages(v); }},
        {5, [this](bool v) { SetDisplayMemo(v); }},        {6, [this](bool v) { SetDisplayDateTime(v); }},
        {8, [this](bool v) { SetShowTextEllipsis(v); }},   {9, [this](bool v) { SetShowTitleEllipsis(v); }},
        {10, [this](bool v) { SetFullSizeMemo(v); }},      {12, [this](bool v) { SetRowSizingAllowed(v); }},
        {13, [this](bool v) { SetCellHints(v); }},         {14, [this](bool v) { SetMultiLineTitles(v); }},
        {15, [this](bool v) { SetUseRowColors(v); }},      {32, [this](bool v) { SetSearchMode(v); }},
    };
    for (const Toggle& t : toggles) {
        QAction* a = MenuItem(t.item);
        a->setCheckable(true);
        auto set = t.set;
        QObject::connect(a, &QAction::triggered, menu_, Guarded([this, set](bool checked) {
            WithControlsDisabled(DataLink(), [&] { set(checked); });
        }));
    }
    auto then = [this](int item, std::function<void()> action) {
        QObject::connect(MenuItem(item), &QAction::triggered, menu_, Guarded([action](bool) { action(); }));
    };
    auto first = [this] {
        if (DataLink().Active())
            DataLink().DataSet()->First();
    };
    then(17, [this, first] { PrintGrid(); first(); });
    then(18, [this, first] { PrintDataSet(); first(); });
    then(20, [this, first] { ExportGrid(""); first(); });
    then(22, [this] { SelectAllRecords(); });
    then(23, [this] { UnSelectAllRecords(); });
    then(25, [this] { if (OnQueryByForm) OnQueryByForm(this); else RunQbf(*this, qbfQuery); });
    then(26, [this] { if (OnSortByForm) OnSortByForm(this); else RunQbf(*this, qbfSort); });
    then(31, [this] { Customize(); });
    for (int item : {28, 29}) {
        QAction* a = MenuItem(item);
        a->setCheckable(true);
        const TMemoInplaceEditor kind = item == 28 ? Memo : RichEdit;
        QObject::connect(a, &QAction::triggered, menu_, Guarded([this, a, kind, item](bool) {
            if (MemoInplaceEditor == kind) {  // already the chosen one
                a->setChecked(true);
                return;
            }
            WithControlsDisabled(DataLink(), [&] { MemoInplaceEditor = kind; });
            a->setChecked(true);
            MenuItem(item == 28 ? 29 : 28)->setChecked(false);
        }));
    }
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, Guarded([this] { MenuPopup(); }));
    UpdateMenuVisibility();
}

void TExRxDBGrid::MenuPopup()
{
    const std::pair<int, bool> marks[] = {
        {0, GridAutoSize()},       {1, GridAutoWidth()},      {3, DisplayBoolean()},   {4, DisplayImages()},
        {5, DisplayMemo()},        {6, DisplayDateTime()},    {8, ShowTextEllipsis()}, {9, ShowTitleEllipsis()},
        {10, FullSizeMemo()},      {12, RowSizingAllowed()},  {13, CellHints()},       {14, MultiLineTitles()},
        {15, UseRowColors()},      {32, SearchMode()},        {28, MemoInplaceEditor == Memo},
        {29, MemoInplaceEditor == RichEdit}};
    for (const auto& [item, on] : marks)
        MenuItem(item)->setChecked(on);
}

void TExRxDBGrid::SetExMenuOptions(TExMenuOptions Value)
{
    if (exMenuOptions_ == Value)
        return;
    exMenuOptions_ = Value;
    UpdateMenuVisibility();
    Invalidate();
}

void TExRxDBGrid::UpdateMenuVisibility()
{
    if (!menu_)
        return;
    const TExMenuOptions o = exMenuOptions_;
    auto any = [&](std::initializer_list<TExMenuOption> options) {
        for (TExMenuOption e : options)
            if (o.Contains(e))
                return true;
        return false;
    };
    const bool visible[kMenuItems] = {
        o.Contains(exAutoSize), o.Contains(exAutoWidth), any({exAutoSize, exAutoWidth}),
        o.Contains(exDisplayBoolean), o.Contains(exDisplayImages), o.Contains(exDisplayMemo),
        o.Contains(exDisplayDateTime), any({exDisplayBoolean, exDisplayImages, exDisplayMemo, exDisplayDateTime}),
        o.Contains(exShowTextEllipsis), o.Contains(exShowTitleEllipsis), o.Contains(exFullSizeMemo),
        any({exShowTextEllipsis, exShowTitleEllipsis, exFullSizeMemo}),
        o.Contains(exAllowRowSizing), o.Contains(exCellHints), o.Contains(exMultiLineTitles),
        o.Contains(exUseRowColors), any({exAllowRowSizing, exCellHints, exMultiLineTitles, exUseRowColors}),
        o.Contains(exPrintGrid), o.Contains(exPrintDataSet), any({exPrintGrid, exPrintDataSet}),
        o.Contains(exExportGrid), o.Contains(exExportGrid),
        o.Contains(exSelectAll), o.Contains(exUnSelectAll), any({exSelectAll, exUnSelectAll}),
        o.Contains(exQueryByForm), o.Contains(exSortByForm), any({exQueryByForm, exSortByForm}),
        o.Contains(exMemoInplaceEditors), o.Contains(exMemoInplaceEditors), o.Contains(exMemoInplaceEditors),
        o.Contains(exCustomize), o.Contains(exSearchMode)};
    for (int i = 0; i < kMenuItems; ++i)
        MenuItem(i)->setVisible(visible[i]);
}

void TExRxDBGrid::Customize()
{
    if (OnCustomize)
        OnCustomize(this);
    else
        ShowColumnChooser(*this);
    if (GridAutoSize() || GridAutoWidth()) {
        AutoSizeColumns();
        AutoWidthColumns();
    }
    ColEnter();
    Invalidate();
}

// --- export

namespace {

// The value as it stands, or enclosed in Quote (inner quotes doubled) when it holds the delimiter, the
// quote or a line break, so that a reader splits the line back into the same columns.
void AppendValue(std::string& Line, const std::string& Value, char Delimiter, char Quote)
{
    if (Value.find_first_of(std::string{Delimiter, Quote, '\r', '\n'}) == std::string::npos) {
        Line += Value;
        return;
    }
    Line += Quote;
    for (char c : Value) {
        if (c == Quote)
            Line += Quote;
        Line += c;
    }
    Line += Quote;
}

// What a field writes into the file: its display text, except that a BLOB (a memo or long text among
// them) writes its whole value, never the placeholder the grid shows for it; Null writes nothing.
std::string ExportText(TField* Field)
{
    if (Field->IsBlob())
        return Field->IsNull() ? std::string() : Field->AsString();
    return Field->DisplayText();
}

}  // namespace

std::string TExRxDBGrid::ExportGrid(const std::string& FileName)
{
    // the records of a read that was stopped or broke off are no file of the result: refused before one exists
    if (DataLink().Active())
        DataLink().DataSet()->RequireWholeResult();
    const std::string file = FileName.empty() ? ProgramFolder() + "DataExport.Dat" : FileName;
    const char delimiter = ExportDelimiter == Pipe ? '|' : ExportDelimiter == Comma ? ',' : '"';
    // with the double quote as the delimiter, values are quoted with the single quote
    const char quote = delimiter == '"' ? '\'' : '"';
    // An older export of the name stays until this one is complete.
    TReplaceFileStream out(file);
    std::string chunk;
    auto flush = [&] {
        out.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
        chunk.clear();
    };
    if (DataLink().Active()) {
        TDataSet* ds = DataLink().DataSet();
        std::vector<TField*> fields;
        for (int i = 0; i < Columns().Count(); ++i)
            fields.push_back(Columns()[i]->Field());
        WithControlsDisabled(DataLink(), [&] {
            // Last reads the rest of a result still coming: a read that breaks off there says so rather
            // than leaving a file of the rows read as if they were all.
            ds->Last();
            ds->First();
            while (!ds->Eof()) {
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (i > 0)
                        chunk += delimiter;  // every column keeps its place, empty ones too
                    if (fields[i])
                        AppendValue(chunk, ExportText(fields[i]), delimiter, quote);
                }
                chunk += "\r\n";
                if (chunk.size() >= (1 << 20))
                    flush();
                ds->Next();
            }
            ds->First();
        });
    }
    flush();
    out.Commit();
    Dialogs().MessageDlg("Exported To File: " + file, mtInformation, mbOK);
    return file;
}

// --- column widths in the registry

void TExRxDBGrid::SaveToRegistry()
{
    if (RegistrySaveName.empty())
        RegistrySaveName = "ExRxDBGrid";
    TRegistry reg;
    reg.OpenKey("\\Software\\" + RegistrySaveName, true);
    TDataSet* ds = DataLink().DataSet();
    for (int i = 0; i < Columns().Count(); ++i) {
        const std::string name = ds && i < ds->FieldCount() ? ds->Fields()[i]->FieldName() : std::string();
        reg.WriteString("Column" + std::to_string(i), name + "," + std::to_string(ColWidths(DataToRawColumn(i))));
    }
    reg.CloseKey();
}

void TExRxDBGrid::LoadFromRegistry()
{
    if (RegistrySaveName.empty())
        RegistrySaveName = "ExRxDBGrid";
    gridAutoSize_ = false;
    gridAutoWidth_ = false;
    TRegistry reg;
    if (!reg.OpenKey("\\Software\\" + RegistrySaveName, false))
        return;
    TDataSet* ds = DataLink().DataSet();
    for (int i = 0; i < Columns().Count(); ++i) {
        const std::string value = reg.ReadString("Column" + std::to_string(i));
        const auto comma = value.find(',');
        if (comma == std::string::npos)
            continue;
        const std::string name = value.substr(0, comma);
        const std::string number = value.substr(comma + 1, 20);
        TField* f = ds && !name.empty() ? ds->FindField(name) : nullptr;
        if (!f)
            continue;
        int width = 0;
        try {
            std::size_t used = 0;
            width = std::stoi(number, &used);
            if (used != number.size())
                throw std::invalid_argument(number);
        } catch (const std::exception&) {
            throw EConvertError("'" + number + "' is not a valid integer value");
        }
        f->SetIndex(i);
        SetColWidths(DataToRawColumn(i), width);
    }
    reg.CloseKey();
}
