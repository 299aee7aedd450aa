// Field layout of a dataset in a settings store.
#include "grids/db_utils.h"

#include <QWidget>

#include "controls/form_placement.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"

std::string DataSetSectionName(TDataSet* DataSet)
{
    // A null dataset gives an empty section name.
    if (!DataSet)
        return {};
    // Datasets owned by one form share that form's section, which is why the keys in
    // SaveFieldLayout begin with the dataset's Name.
    if (auto* form = dynamic_cast<QWidget*>(DataSet->Owner()); IsForm(form))
        return DefaultSectionName(form);
    return DataSet->Name();
}

bool IsDataSetEmpty(TDataSet* DataSet)
{
    // A null dataset counts as empty too. Bof and Eof are asked only of an active dataset, so the
    // order of these tests matters.
    return !DataSet || !DataSet->Active() || (DataSet->Bof() && DataSet->Eof());
}

void SaveFieldLayout(TDataSet* DataSet, TObject* IniFile, const std::string& Section)
{
    if (!DataSet)
        return;
    const std::string section = Section.empty() ? DataSetSectionName(DataSet) : Section;
    // A hidden field at index 2 with display width 10 is stored as "2,10,0". RestoreFieldLayout
    // reads the three parts by position, so their order must stay the same in both.
    for (TField* field : DataSet->Fields())
        StorageWriteString(IniFile, section, DataSet->Name() + field->FieldName(),
                           std::to_string(field->Index()) + "," + std::to_string(field->DisplayWidth()) + "," +
                               (field->Visible() ? "1" : "0"));
}

void RestoreFieldLayout(TDataSet* DataSet, TObject* IniFile, const std::string& Section, bool RestoreVisible)
{
    if (!DataSet)
        return;
    const std::string section = Section.empty() ? DataSetSectionName(DataSet) : Section;
    const int count = DataSet->FieldCount();
    std::vector<std::pair<TField*, int>> order;
    order.reserve(static_cast<std::size_t>(count));
    std::vector<TField*> fields(DataSet->Fields().begin(), DataSet->Fields().end());
    for (TField* field : fields) {
        const std::string value = StorageReadString(IniFile, section, DataSet->Name() + field->FieldName(), "");
        if (value.empty())
            continue;
        int index = StrToIntDef(NthWord(1, value, " ,"), field->Index());
        const int width = StrToIntDef(NthWord(2, value, " ,"), field->DisplayWidth());
        // With 4 fields a saved index of 7 is replaced by the field's current one, so the field
        // still takes part in the reordering.
        if (index < 0 || index >= count)
            index = field->Index();
        if (width > 0 && width <= kMaxLayoutWidth)
            field->SetDisplayWidth(width);
        if (RestoreVisible) {
            const std::string visible = NthWord(3, value, " ,");
            if (visible == "0" || visible == "1")
                field->SetVisible(visible == "1");
        }
        order.emplace_back(field, index);
    }
    // The moves wait until every value is read, because moving a field inside the loop would shift
    // the Index that other fields fall back on. Saved positions A=2, B=0, C=1 place B, then C,
    // then A.
    ApplySavedOrder(order, [](TField* field, int p) { field->SetIndex(p); });
}
