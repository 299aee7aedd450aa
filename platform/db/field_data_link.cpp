// TFieldDataLink: one field of a data source's current record, for a data-aware control.
#include "platform/db/field_data_link.h"

#include "platform/db/dataset.h"
#include "platform/db/fields.h"

void TFieldDataLink::SetFieldName(const std::string& Value)
{
    if (FieldName_ == Value)
        return;
    FieldName_ = Value;
    UpdateField();
}

bool TFieldDataLink::CanModify() { return !ReadOnly && Field_ && Field_->CanModify(); }

bool TFieldDataLink::Edit()
{
    // A refusal is not an error: the inherited Edit is skipped and the unchanged Editing_ is
    // returned. When it is called, Editing_ is brought up to date by EditingChanged.
    if (CanModify())
        TDataLink::Edit();
    return Editing_;
}

void TFieldDataLink::Modified()
{
    if (CanModify() && Editing_)
        Modified_ = true;
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange(this);
}

void TFieldDataLink::EditingChanged()
{
    const bool editing = TDataLink::Editing() && CanModify();
    if (editing == Editing_)
        return;
    // Both flags are set before the handler runs, so it sees the new state with no pending change.
    Editing_ = editing;
    Modified_ = false;
    if (OnEditingChange)
        OnEditingChange(this);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field)
{
    if (Field == nullptr || Field == Field_) {
        if (OnDataChange)
            OnDataChange(this);
        Modified_ = false;
    }
}

void TFieldDataLink::UpdateData()
{
    if (!Modified_)
        return;
    // Modified_ is cleared only after the handler returns; if it throws, the change stays pending.
    if (Field_ && OnUpdateData)
        OnUpdateData(this);
    Modified_ = false;
}

void TFieldDataLink::FocusControl(TField* Field)
{
    (void)Field;  // the control focuses itself through its own handler when it needs to
}

void TFieldDataLink::UpdateField()
{
    // Unbinding first leaves no stale pointer when FieldByName raises, and makes a rebind to the
    // same field refresh the control again.
    SetField(nullptr);
    if (Active() && !FieldName_.empty())
        SetField(DataSet()->FieldByName(FieldName_));
}

void TFieldDataLink::SetField(TField* Value)
{
    if (Field_ == Value)
        return;
    // Must precede EditingChanged, whose CanModify reads Field_.
    Field_ = Value;
    EditingChanged();
    RecordChanged(nullptr);
}
