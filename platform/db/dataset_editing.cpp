// TDataSet: the edit verbs. Each runs its Before event, the descendant's Internal hook, the state change and
// its After event; a failing hook leaves the dataset in the state it was in before the verb.
#include "platform/core/exceptions.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"

// Verbs that move or edit call this first: a changed record is posted, an untouched one cancelled.
// If Post raises, callers such as First and Edit stop before they have altered the buffer window.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (State_) {
    case dsEdit:
    case dsInsert:
        // Linked controls get their chance to hand over pending input before Modified_ is read to
        // choose between Post and Cancel.
        UpdateRecord();
        if (Modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord()
{
    if (State_ != dsEdit && State_ != dsInsert && State_ != dsSetKey)
        DatabaseError(std::string(dbtext::NotEditing), this);
    DataEvent(deUpdateRecord);
}

void TDataSet::InitRecord(char* Buffer)
{
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        Fire(OnNewRecord);
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values set by OnNewRecord do not count as edits: if nothing changes afterwards,
    // CheckBrowseMode cancels the new record instead of posting it.
    Modified_ = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // Read before the buffers move, because ActiveBuffer then returns the new row, which has no
    // bookmark of its own.
    TBookmark oldCurrent = GetBookmark();
    // the new record takes the active row; the rows behind it move down one
    MoveBuffer(RecordCount_, ActiveRecord_);
    char* buffer = ActiveBuffer();
    try {
        InitRecord(buffer);
    } catch (...) {
        MoveBuffer(ActiveRecord_, RecordCount_);
        throw;
    }
    // The new row needs a cursor place for SetCurrentRecord: bfBOF leads to InternalFirst, while
    // bfInserted passes the buffer, carrying the displaced record's bookmark, to
    // InternalSetToRecord.
    if (RecordCount_ == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else if (!oldCurrent.empty())
        SetBookmarkData(buffer, oldCurrent.data());
    if (RecordCount_ < BufferCount_)
        ++RecordCount_;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    try {
        char* buffer = Buffers_[0];
        InitRecord(buffer);
        SetBookmarkFlag(buffer, bfEOF);
        RecordCount_ = 1;
        BOF_ = false;
        // The bfEOF flag makes SetCurrentRecord call InternalLast, so this reads backwards from
        // the end. With BufferCount_ 3 and stored records A, B, C the window becomes B, C, new
        // row, and ActiveRecord_ goes from 0 to 2.
        GetPriorRecords();
        InternalInsert();
    } catch (...) {
        // Still browsing: the records come back around the cursor's place (after the last one read).
        try {
            Resync({});
        } catch (...) {
        }
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Edit()
{
    if (State_ == dsEdit || State_ == dsInsert)
        return;
    if (RecordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit);
    // SetState comes later, so an InternalEdit that raises out of here leaves the state unchanged.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

// Clears the fields' Modified flags and nothing else; no memory is released.
void TDataSet::FreeFieldBuffers()
{
    for (TField* field : *Fields_)
        field->Modified = false;
}

// UpdateRecord raises NotEditing in browse state, whereas dsSetKey passes it and returns just
// below without storing a record.
void TDataSet::Post()
{
    UpdateRecord();
    if (State_ != dsEdit && State_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    // Runs ahead of the required-field check, so a handler can still fill in missing values.
    Fire(BeforePost);
    // required fields are checked here so that no descendant stores a record that lacks them
    for (TField* field : *Fields_)
        if (field->Required && !field->ReadOnly && field->FieldKind == fkData && field->IsNull())
            DatabaseError(FormatDbText(dbtext::FieldRequired, {field->DisplayName()}), this);
    CheckOperation([this] { InternalPost(); }, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterPost);
}

void TDataSet::Cancel()
{
    if (State_ != dsEdit && State_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    Fire(BeforeCancel);
    // Remembered now because SetState(dsBrowse) below erases the difference: cancelling an insert
    // changes the active record, cancelling an edit does not.
    bool scrollEvents = State_ == dsInsert;
    if (scrollEvents)
        DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    Fire(AfterCancel);
    if (scrollEvents)
        DoAfterScroll();
}

void TDataSet::Delete()
{
    CheckActive();
    // A record still being inserted is not stored yet, so dropping it is a Cancel and no delete
    // events fire.
    if (State_ == dsInsert || State_ == dsSetKey) {
        Cancel();
        return;
    }
    if (RecordCount_ == 0)
        DatabaseError(std::string(dbtext::DataSetEmpty), this);
    DataEvent(deCheckBrowseMode);
    Fire(BeforeDelete);
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    // The deleted record can no longer be fetched as the current one, so Resync falls back to the
    // next record, then the prior one.
    Resync({});
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::RequireWholeResult() const
{
    const std::string why = PartialResult();
    if (!why.empty()) throw EDatabaseError(why);
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    // Puts the cursor on the active row, so that the refresh starts from the record the user sees
    // and not from the last one fetched.
    UpdateCursorPos();
    NotifyRecordsRereading();
    try {
        InternalRefresh();
        Resync({});
    } catch (...) {
        NotifyRecordsReread();
        throw;
    }
    NotifyRecordsReread();
}

void TDataSet::ClearFields()
{
    if (State_ != dsEdit && State_ != dsInsert)
        DatabaseError(std::string(dbtext::NotEditing), this);
    for (TField* field : *Fields_)
        if (field->FieldKind == fkData && !field->ReadOnly)
            field->Clear();
}
