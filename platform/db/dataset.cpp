// TDataSet: opening and closing, states, data events, controls, fields and calculated fields.
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/core/sysutils.h"
#include "platform/db/data_source.h"
#include "platform/db/db_errors.h"

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), Fields_(std::make_unique<TFields>(this)), FieldDefs_(std::make_unique<TFieldDefs>())
{
}

// Each source leaves the list before its state is recomputed, so a source that reacts no longer
// finds itself attached to this dataset.
TDataSet::~TDataSet()
{
    // Virtual hooks cannot run here any more: a descendant closes the dataset in its own destructor.
    // What is left is detached without calling them.
    State_ = dsInactive;
    Buffers_.clear();
    while (!DataSources_.empty()) {
        TDataSource* source = DataSources_.back();
        DataSources_.pop_back();
        source->DataSet_ = nullptr;
        source->UpdateState();
    }
    DestroyFields();
    // Fields that DestroyFields left belong to other owners and live on, so their back pointer is
    // cut before this dataset is gone.
    for (TField* field : std::vector<TField*>(Fields_->begin(), Fields_->end()))
        field->DataSet_ = nullptr;
    Fields_->Clear();
}

// --- opening and closing

void TDataSet::SetActive(bool Value)
{
    if (Active() == Value)
        return;
    if (Value) {
        // BeforeOpen fires outside the try: a handler that raises stops the open before there is
        // any cursor to undo.
        Fire(BeforeOpen);
        try {
            OpenCursor();
        } catch (...) {
            SetState(dsInactive);
            // CloseCursor also undoes a half-finished open: it frees the buffers and calls
            // InternalClose only if the cursor did open.
            CloseCursor();
            throw;
        }
        // The records read before a reading broke off (in the open, or as the links read the first of
        // them) are an open dataset: it gets every step of an open, then that failure is told, and only
        // it (a step that failed for the same reason would tell it twice).
        try {
            SetState(dsBrowse);
        } catch (...) {
            // A failure is held back only when the dataset is active and PartialResult gives a
            // reason; any other failure goes straight to the caller.
            if (!Active() || PartialResult().empty())
                throw;
        }
        try {
            Fire(AfterOpen);
            if (RecordCount_ > 0)
                DoAfterScroll();
        } catch (...) {
            if (PartialResult().empty())
                throw;
        }
        // Raises the failure held back above, after AfterOpen and AfterScroll have had their turn.
        // The dataset stays open with the records it has.
        RequireWholeResult();
    } else {
        Fire(BeforeClose);
        // Links are told of the inactive state while the buffers and cursor still exist;
        // CloseCursor takes those away only afterwards.
        SetState(dsInactive);
        CloseCursor();
        Fire(AfterClose);
    }
}

void TDataSet::OpenCursor()
{
    // the state stays dsInactive until the cursor and its fields exist: links activate only on dsBrowse
    DefaultFields_ = FieldCount() == 0;
    InternalOpen();
    ClearBuffers();
    UpdateBufferCount();
    BOF_ = true;
}

void TDataSet::CloseCursor()
{
    FreeBuffers();
    if (IsCursorOpen())
        InternalClose();
    Found_ = false;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(std::string(dbtext::DataSetClosed), this);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(std::string(dbtext::DataSetOpen), this);
}

void TDataSet::CheckCanModify()
{
    if (!GetCanModify())
        DatabaseError(std::string(dbtext::DataSetReadOnly), this);
}

// --- states and events

void TDataSet::SetState(TDataSetState Value)
{
    // The early return matters for Modified_ too: setting the state it already has keeps the flag,
    // while a real change clears it before the links hear of it.
    if (State_ == Value)
        return;
    State_ = Value;
    Modified_ = false;
    DataEvent(deUpdateState);
}

// Assigns State_ directly, so Modified_ survives and no state event goes out. The raised
// DisableCount_ keeps events from the sources until RestoreState, so each call needs its
// RestoreState, also when the access between them fails.
TDataSetState TDataSet::SetTempState(TDataSetState Value)
{
    TDataSetState old = State_;
    State_ = Value;
    ++DisableCount_;
    return old;
}

void TDataSet::RestoreState(TDataSetState Value)
{
    State_ = Value;
    --DisableCount_;
}

void TDataSet::DataEvent(TDataEvent Event, TField* Field, int Info)
{
    switch (Event) {
    case deFieldChange:
        if (Field && (Field->FieldKind == fkData || Field->FieldKind == fkInternalCalc))
            Modified_ = true;
        // In dsSetKey neither recalculation nor Field->Change runs. Otherwise calculated fields
        // are brought up to date first, so that what Change triggers sees values matching the new
        // data. Only fkData fields recalculate, so a calculated field being set does not start
        // another round.
        if (Field && State_ != dsSetKey) {
            if (AutoCalcFields && Field->FieldKind == fkData && HasCalcFields() && ActiveBuffer())
                CalculateFields(ActiveBuffer());
            Field->Change();
        }
        break;
    case dePropertyChange:
        // Marks the field definitions as out of date.
        FieldDefs_->Updated = false;
        break;
    default:
        break;
    }
    if (!ControlsDisabled() && State_ != dsBlockRead) {
        // a handler may detach a source while we walk the list
        const TPointerSnapshot<TDataSource> sources(DataSources_);
        for (std::size_t i = 0; i < sources.size(); ++i)
            sources[i]->DataEvent(Event, Field, Info);
    } else if ((Event == deUpdateState && State_ == dsInactive) || Event == deLayoutChange) {
        // Closing or a layout change while events are held back upgrades the deferred event. For
        // example, a close and reopen between DisableControls and EnableControls ends in the state
        // it began with, so no state event is sent, but the links still get deLayoutChange instead
        // of a plain deDataSetChange.
        EnableEvent_ = deLayoutChange;
    }
}

void TDataSet::DisableControls()
{
    // Only the outermost call records the state and resets the deferred event; nested calls must
    // not overwrite what EnableControls compares against.
    if (DisableCount_ == 0) {
        DisableState_ = State_;
        EnableEvent_ = deDataSetChange;
    }
    ++DisableCount_;
}

void TDataSet::EnableControls()
{
    if (DisableCount_ == 0)
        return;
    // The count reaches zero before the events are sent, since DataEvent would hold them back
    // otherwise. A dataset opened or closed in between sends only the state event; one active at
    // both ends sends the deferred event, after a state event if, say, dsBrowse became dsEdit.
    if (--DisableCount_ == 0) {
        if (DisableState_ != State_)
            DataEvent(deUpdateState);
        if (DisableState_ != dsInactive && State_ != dsInactive)
            DataEvent(EnableEvent_);
    }
}

void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent)
{
    // Each pass puts the cursor back on the active record, as a failed attempt or the error
    // handler may have moved it. Without a handler the action stays daFail and the error is raised
    // again; an action other than daFail or daAbort runs Operation once more, with no limit on the
    // attempts.
    for (;;) {
        try {
            UpdateCursorPos();
            Operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (ErrorEvent)
                ErrorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// --- data sources

void TDataSet::AddDataSource(TDataSource* Source)
{
    DataSources_.push_back(Source);
    Source->DataSet_ = this;
    UpdateBufferCount();
    Source->DataEvent(deUpdateState, nullptr, 0);
}

void TDataSet::RemoveDataSource(TDataSource* Source)
{
    // The pointer is cleared before the event so that the source finds no dataset and turns
    // inactive. The buffer count follows last, when this source's links no longer count.
    Source->DataSet_ = nullptr;
    std::erase(DataSources_, Source);
    Source->DataEvent(deUpdateState, nullptr, 0);
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* Source) const
{
    // walk the chain of masters: Source's dataset, its master source's dataset, ...
    for (int guard = 0; Source && guard < 10000; ++guard) {
        TDataSet* dataSet = Source->DataSet();
        if (!dataSet)
            return false;
        if (dataSet == this)
            return true;
        Source = dataSet->GetDataSource();
    }
    return false;
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
}

// --- fields

TField* TDataSet::FieldByName(const std::string& FieldName) const
{
    TField* field = Fields_->FindField(FieldName);
    if (!field)
        DatabaseError(FormatDbText(dbtext::FieldNotFound, {FieldName}), this);
    return field;
}

TField* TDataSet::FieldByNumber(int FieldNo) const
{
    return Fields_->FieldByNumber(FieldNo);
}

std::vector<std::string> TDataSet::GetFieldNames() const
{
    std::vector<std::string> names;
    for (TField* field : *Fields_)
        names.push_back(field->FieldName());
    return names;
}

void TDataSet::CreateFields()
{
    // Definitions of unknown type get no field. The new fields are given this dataset as owner,
    // which is how DestroyFields tells them from a form's fields.
    for (int i = 0; i < FieldDefs_->Count(); ++i) {
        const TFieldDef& def = (*FieldDefs_)[i];
        if (def.DataType != ftUnknown)
            def.CreateField(this, this);
    }
}

// With Binding false every field number becomes 0. With it true, a data field without a definition
// raises, and the fields before it keep the numbers just given.
void TDataSet::BindFields(bool Binding)
{
    for (TField* field : *Fields_) {
        if (!Binding || field->FieldKind != fkData) {
            field->FieldNo_ = 0;
            continue;
        }
        TFieldDef* def = FieldDefs_->Find(field->FieldName());
        if (!def)
            DatabaseError(FormatDbText(dbtext::FieldNotFound, {field->FieldName()}), this);
        field->FieldNo_ = def->FieldNo;
    }
}

void TDataSet::DestroyFields()
{
    // only the fields this dataset created (owns); fields of a form stay with their owner
    std::vector<TField*> owned;
    // The fields are collected first and deleted afterwards, so the list is not being walked while
    // fields are destroyed.
    for (TField* field : *Fields_)
        if (field->Owner() == this)
            owned.push_back(field);
    for (TField* field : owned)
        delete field;
}

bool TDataSet::HasCalcFields() const
{
    for (TField* field : *Fields_)
        if (field->FieldKind == fkCalculated || field->FieldKind == fkLookup)
            return true;
    return false;
}

void TDataSet::GetCalcFields(char* Buffer)
{
    if (!HasCalcFields())
        return;
    TDataSetState saved = State_;
    // The state is set directly, not through SetState, which would clear Modified_ and send events
    // for every record calculated.
    State_ = dsCalcFields;
    try {
        CalculateFields(Buffer);
    } catch (...) {
        State_ = saved;
        throw;
    }
    State_ = saved;
}

void TDataSet::CalculateFields(char* Buffer)
{
    // Buffer and state are saved and put back on both ways out, so a calculation started inside
    // another returns to the outer one's buffer.
    char* savedBuffer = CalcBuffer_;
    CalcBuffer_ = Buffer;
    TDataSetState saved = State_;
    State_ = dsCalcFields;
    try {
        // The order counts: old results are cleared first, so a lookup that finds nothing leaves
        // no earlier value, and lookups run before OnCalcFields, so the handler can use them.
        ClearCalcFields(Buffer);
        CalculateLookupFields();
        DoOnCalcFields();
    } catch (...) {
        State_ = saved;
        CalcBuffer_ = savedBuffer;
        throw;
    }
    State_ = saved;
    CalcBuffer_ = savedBuffer;
}

void TDataSet::CalculateLookupFields()
{
    for (TField* field : *Fields_) {
        if (field->FieldKind != fkLookup || field->LookupDataSet == nullptr || !field->LookupDataSet->Active() ||
            field->KeyFields.empty() || field->LookupKeyFields.empty() || field->LookupResultField.empty())
            continue;
        std::vector<Variant> keys;
        bool nullKey = false;
        std::string names = field->KeyFields;
        // Splits the key list at semicolons and trims each name: "A; B" gives the fields A and B,
        // and empty parts are skipped. Without a semicolon left, cut is npos, so the whole rest is
        // the last name.
        while (!names.empty()) {
            const std::size_t cut = names.find(';');
            const std::string name = Trim(names.substr(0, cut));
            names = cut == std::string::npos ? std::string() : names.substr(cut + 1);
            if (name.empty())
                continue;
            Variant key = FieldByName(name)->AsVariant();
            nullKey = nullKey || key.IsNull() || key.IsEmpty();
            keys.push_back(std::move(key));
        }
        // A null key names no record: the lookup value stays null.
        if (nullKey || keys.empty())
            continue;
        // One key is passed as a plain value, several as one Variant holding them in the order of
        // KeyFields, which LookupKeyFields has to match.
        const Variant value = field->LookupDataSet->Lookup(
            field->LookupKeyFields, keys.size() == 1 ? keys.front() : Variant(std::move(keys)), field->LookupResultField);
        // Lookup gives the Boolean False when no record matches.
        if (value.VarType() == varBoolean && !value.AsBoolean() && field->DataType() != ftBoolean)
            continue;
        if (!value.IsNull() && !value.IsEmpty())
            field->SetAsVariant(value);
    }
}

void TDataSet::DoOnCalcFields()
{
    if (OnCalcFields)
        OnCalcFields(this);
}

// --- string values

bool TDataSet::GetFieldString(TField* Field, std::string& Value)
{
    // At least one byte is allocated, even for a data size of 0. strnlen stops at the buffer's
    // end, so a value without a terminator stays in bounds.
    std::string buffer(static_cast<std::size_t>(std::max(Field->DataSize(), 1)), '\0');
    if (!GetFieldData(Field, buffer.data()))
        return false;
    buffer.resize(strnlen(buffer.data(), buffer.size()));
    Value = std::move(buffer);
    return true;
}

void TDataSet::SetFieldString(TField* Field, std::string_view Value)
{
    std::string buffer(static_cast<std::size_t>(std::max(Field->DataSize(), 1)), '\0');
    // The last byte stays zero as the terminator: with a DataSize of 11, at most 10 bytes of Value
    // are stored and the rest is cut.
    std::memcpy(buffer.data(), Value.data(), std::min(Value.size(), buffer.size() - 1));
    SetFieldData(Field, buffer.data());
}

// --- searching defaults

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode)
{
    // The default is a new, empty stream, whatever the field or mode; a descendant with blobs
    // overrides it.
    return std::make_unique<TMemoryStream>();
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options)
{
    return false;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields)
{
    // An empty Variant, not the Boolean False; CalculateLookupFields treats both as no value for
    // fields that are not Boolean.
    return Variant();
}

bool TDataSet::FindRecordAndSet(bool Restart, bool GoForward)
{
    // Found_ keeps the outcome for Found() until the next search or CloseCursor; if FindRecord
    // raises, the earlier outcome stays.
    Found_ = FindRecord(Restart, GoForward);
    return Found_;
}
