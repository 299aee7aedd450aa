// TQvExRxDBGrid: the settings in the registry and the print commands.
#include "grids/qv_ex_rx_db_grid.h"

#include <functional>

#include "grids/reports/report_builder.h"
#include "platform/db/data_source.h"
#include "platform/os/registry.h"

namespace {

// Stores the grid's display options in the registry and reads them back, and starts the two print
// commands. A table pairs each value name with the getter and setter of one option, so saving and
// loading walk the same list in the same order. That order matters when loading, because the first
// missing or mistyped value ends the reading. The memo editor kind and the search mode are handled
// apart, after the table.
struct Setting {
    const char* name;
    bool (TExRxDBGrid::*get)() const;
    void (TExRxDBGrid::*set)(bool);
};

// In the order they are written and read; "MemoInplaceEditor" comes between the last two.
const Setting kSettings[] = {
    {"GridAutoSize", &TExRxDBGrid::GridAutoSize, &TExRxDBGrid::SetGridAutoSize},
    {"GridAutoWidth", &TExRxDBGrid::GridAutoWidth, &TExRxDBGrid::SetGridAutoWidth},
    {"DisplayImages", &TExRxDBGrid::DisplayImages, &TExRxDBGrid::SetDisplayImages},
    {"DisplayMemo", &TExRxDBGrid::DisplayMemo, &TExRxDBGrid::SetDisplayMemo},
    {"DisplayBoolean", &TExRxDBGrid::DisplayBoolean, &TExRxDBGrid::SetDisplayBoolean},
    {"DisplayDateTime", &TExRxDBGrid::DisplayDateTime, &TExRxDBGrid::SetDisplayDateTime},
    {"ShowTextEllipsis", &TExRxDBGrid::ShowTextEllipsis, &TExRxDBGrid::SetShowTextEllipsis},
    {"ShowTitleEllipsis", &TExRxDBGrid::ShowTitleEllipsis, &TExRxDBGrid::SetShowTitleEllipsis},
    {"FullSizeMemo", &TExRxDBGrid::FullSizeMemo, &TExRxDBGrid::SetFullSizeMemo},
    {"RowSizingAllowed", &TExRxDBGrid::RowSizingAllowed, &TExRxDBGrid::SetRowSizingAllowed},
    {"CellHints", &TExRxDBGrid::CellHints, &TExRxDBGrid::SetCellHints},
    {"MultiLineTitles", &TExRxDBGrid::MultiLineTitles, &TExRxDBGrid::SetMultiLineTitles},
    {"UseRowColors", &TExRxDBGrid::UseRowColors, &TExRxDBGrid::SetUseRowColors},
};
const Setting kSearchMode = {"SearchMode", &TExRxDBGrid::SearchMode, &TExRxDBGrid::SetSearchMode};

std::string SettingsKey(const std::string& Name) { return "\\Software\\Norvane\\" + Name; }

}  // namespace

void TQvExRxDBGrid::SaveToRegistry()
{
    TRegistry reg;
    if (RegistrySaveName.empty())
        return;
    // The second argument lets the key be created here; loading passes false, so it leaves no
    // empty key behind.
    reg.OpenKey(SettingsKey(RegistrySaveName), true);
    for (const Setting& s : kSettings)
        reg.WriteBool(s.name, (this->*s.get)());
    reg.WriteString("MemoInplaceEditor", MemoInplaceEditor == RichEdit ? "RichEdit" : "Memo");
    reg.WriteBool(kSearchMode.name, SearchMode());
    reg.CloseKey();
}

void TQvExRxDBGrid::LoadFromRegistry()
{
    // The options are reset even when no name is set or the key does not exist. MemoInplaceEditor
    // is not reset and keeps its value unless a known one is read.
    for (const Setting& s : kSettings)
        (this->*s.set)(false);
    SetSearchMode(false);
    if (RegistrySaveName.empty())
        return;
    TRegistry reg;
    if (!reg.OpenKey(SettingsKey(RegistrySaveName), false))
        return;
    auto readBool = [&](const Setting& s) {
        // The type is checked before reading, so a value of another kind ends the loading instead
        // of being converted.
        if (!reg.ValueExists(s.name) || reg.GetDataType(s.name) != rdInteger)
            return false;
        (this->*s.set)(reg.ReadBool(s.name));
        return true;
    };
    // The lambda lets the reading stop early while CloseKey below still runs.
    [&] {
        for (const Setting& s : kSettings)
            if (!readBool(s))
                return;
        if (!reg.ValueExists("MemoInplaceEditor") || reg.GetDataType("MemoInplaceEditor") != rdString)
            return;
        const std::string kind = reg.ReadString("MemoInplaceEditor");
        // An unknown kind leaves the editor as it was, and the search mode is still read.
        if (kind == "Memo")
            MemoInplaceEditor = Memo;
        else if (kind == "RichEdit")
            MemoInplaceEditor = RichEdit;
        readBool(kSearchMode);
    }();
    reg.CloseKey();
}

void TQvExRxDBGrid::PrintGrid() { BuildGridReport(*this, ReportTitle()); }

void TQvExRxDBGrid::PrintDataSet()
{
    // A grid without a data source passes a null dataset to the report.
    BuildDataSetReport(DataSource() ? DataSource()->DataSet() : nullptr, ReportTitle());
}
