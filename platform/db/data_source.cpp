// TDataSource, TDataLink and TMasterDataLink.
#include "platform/db/data_source.h"

#include <algorithm>
#include <exception>

#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"

namespace {
// dsSetKey counts as editing here, so a link that isn't ReadOnly reports Editing_ while search
// keys are typed, although the row methods below treat that state as a single row.
bool IsEditState(TDataSetState state) { return state == dsEdit || state == dsInsert || state == dsSetKey; }
} // namespace

// --- TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource()
{
    // Ends because SetDataSource(nullptr) comes back through RemoveDataLink, which erases the link
    // from DataLinks_; each link also goes inactive on the way.
    while (!DataLinks_.empty())
        DataLinks_.back()->SetDataSource(nullptr);
    if (DataSet_)
        DataSet_->RemoveDataSource(this);
}

// Follows the chain from a dataset to the source it takes its master records from, then to that
// source's dataset, and so on. True means that attaching DataSet here would close a loop. A null
// DataSet gives false.
bool TDataSource::IsLinkedTo(TDataSet* DataSet) const
{
    // The guard bounds the walk should the chain run into a loop that doesn't pass through this
    // source.
    for (int guard = 0; DataSet && guard < 10000; ++guard) {
        TDataSource* source = DataSet->GetDataSource();
        if (!source)
            return false;
        if (source == this)
            return true;
        DataSet = source->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet* Value)
{
    if (Value == DataSet_)
        return;
    // Checked before the old dataset is let go, so a refused assignment leaves the present
    // connection as it was.
    if (IsLinkedTo(Value))
        DatabaseError(std::string(dbtext::CircularDataLink), this);
    if (DataSet_) {
        DataSet_->RemoveFreeNotification(this);
        DataSet_->RemoveDataSource(this);
    }
    if (Value) {
        Value->AddDataSource(this);
        Value->FreeNotification(this);
    }
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSet_ && DataSet_) {
        // the dataset is being freed: it has detached us already, or does so now without hooks
        std::erase(DataSet_->DataSources_, this);
        // Cleared before UpdateState, which reads DataSet_ and so takes the source and its links
        // to dsInactive.
        DataSet_ = nullptr;
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool Value)
{
    Enabled_ = Value;
    UpdateState();
}

// Acts only from dsBrowse with AutoEdit on; otherwise it silently does nothing, and callers such
// as TDataLink::Edit look at the resulting state instead.
void TDataSource::Edit()
{
    if (AutoEdit && State_ == dsBrowse && DataSet_)
        DataSet_->Edit();
}

// A disabled source, or one without a dataset, counts as dsInactive whatever the dataset's own
// state is.
void TDataSource::UpdateState()
{
    SetState(Enabled_ && DataSet_ ? DataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState Value)
{
    if (State_ == Value)
        return;
    TDataSetState prior = State_;
    // Must be set before the links are told, since they read it back through State() in their own
    // UpdateState.
    State_ = Value;
    // The state is the new one whatever a link made of it: the handlers hear of it too, then a link's
    // failure goes on.
    std::exception_ptr failure;
    try {
        NotifyDataLinks(deUpdateState, nullptr, 0);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!Destroying()) {
        if (OnStateChange)
            OnStateChange(this);
        // Leaving dsInactive brings a whole new record into view, so handlers get a data change
        // with no particular field.
        if (prior == dsInactive && OnDataChange)
            OnDataChange(this, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TDataSource::NotifyDataLinks(TDataEvent Event, TField* Field, int Info)
{
    // links may leave while we notify (a control closing on a change): walk a copy, skip the departed;
    // details first, controls after them. A link that fails (a grid whose rows could not all be read) does
    // not keep the others from hearing of the change; the first failure goes on once they all have.
    std::exception_ptr failure;
    const TPointerSnapshot<TDataLink> links(DataLinks_);
    // Two passes, VisualControl false and then true; each runs from the most recently added link
    // to the oldest.
    for (bool visual : {false, true})
        for (std::size_t i = links.size(); i-- > 0;)
            if (links[i]->VisualControl == visual && std::find(DataLinks_.begin(), DataLinks_.end(), links[i]) != DataLinks_.end()) {
                try {
                    links[i]->DataEvent(Event, Field, Info);
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
    if (failure)
        std::rethrow_exception(failure);
}

void TDataSource::DataEvent(TDataEvent Event, TField* Field, int Info)
{
    // Handled ahead of the inactive check, because this event is what brings a source out of
    // dsInactive.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (State_ == dsInactive)
        return;
    // Links come before the handlers, so OnUpdateData runs after the links have handled
    // deUpdateRecord. Unlike in SetState, a link's failure leaves here at once and the handlers
    // below are not called.
    NotifyDataLinks(Event, Field, Info);
    switch (Event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(this, Field);
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink* Link)
{
    DataLinks_.push_back(Link);
    // Set before UpdateState, through which the link takes its active and editing flags from this
    // source.
    Link->DataSource_ = this;
    if (DataSet_)
        DataSet_->UpdateBufferCount();
    Link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* Link)
{
    // With no source, the UpdateState below turns the link inactive and ends its editing, so its
    // hooks run when it is already detached.
    Link->DataSource_ = nullptr;
    std::erase(DataLinks_, Link);
    Link->UpdateState();
    if (DataSet_)
        DataSet_->UpdateBufferCount();
}

// --- TDataLink

TDataLink::~TDataLink()
{
    if (DataSource_) {
        // no virtual notifications from a destructor: leave the source quietly
        std::erase(DataSource_->DataLinks_, this);
        if (DataSource_->DataSet_)
            DataSource_->DataSet_->UpdateBufferCount();
        DataSource_ = nullptr;
    }
}

TDataSet* TDataLink::DataSet() const
{
    return DataSource_ ? DataSource_->DataSet() : nullptr;
}

void TDataLink::SetDataSource(TDataSource* Value)
{
    if (Value == DataSource_)
        return;
    if (DataSource_)
        DataSource_->RemoveDataLink(this);
    if (Value)
        Value->AddDataLink(this);
}

void TDataLink::UpdateState()
{
    // Active goes first: on opening, ActiveChanged has run before EditingChanged is called.
    SetActive(DataSource_ && DataSource_->State() != dsInactive);
    SetEditing(DataSource_ && IsEditState(DataSource_->State()) && !ReadOnly);
}

void TDataLink::SetActive(bool Value)
{
    if (Active_ == Value)
        return;
    Active_ = Value;
    // The window is placed before ActiveChanged, so an override already sees valid row numbers.
    if (Value)
        UpdateRange();
    else
        FirstRecord_ = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value)
{
    if (Editing_ == Value)
        return;
    Editing_ = Value;
    EditingChanged();
}

// Moves the link's window of BufferCount_ rows as little as needed to hold the active record and
// stay within the dataset's buffers. With ActiveRecord_ 7, 5 rows here and 10 buffers in the
// dataset, low is 3 and high is 5: a FirstRecord_ of 0 becomes 3, 4 stays, 6 becomes 5.
void TDataLink::UpdateRange()
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    int low = std::max(0, ds->ActiveRecord_ - BufferCount_ + 1);
    int high = std::min(std::max(0, ds->BufferCount_ - BufferCount_), ds->ActiveRecord_);
    FirstRecord_ = std::max(FirstRecord_, low);
    FirstRecord_ = std::min(FirstRecord_, high);
}

void TDataLink::DataEvent(TDataEvent Event, TField* Field, int Info)
{
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!Active_)
        return;
    switch (Event) {
    case deFieldChange:
    case deRecordChange:
        // While UpdateData is writing this link's own value, the resulting field change must not
        // reload the link.
        if (!Updating_)
            RecordChanged(Field);
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int distance = 0;
        if (DataSource_->State() != dsSetKey) {
            // the buffers moved by Info; keep the window on the same records, then pull it to the active one
            int first = FirstRecord_ + Info;
            FirstRecord_ = first;
            UpdateRange();
            // Only the part of the move that Info didn't explain. With FirstRecord_ 3, Info -1 and
            // a low bound of 3, first is 2, the window is pulled back to 3 and the distance is 1.
            distance = FirstRecord_ - first;
        }
        if (Event == deDataSetChange)
            DataSetChanged();
        else if (Event == deDataSetScroll)
            DataSetScrolled(distance);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(Field);
        break;
    default:
        break;
    }
}

// Updating_ blocks re-entry and is reset on failure too; left set, it would make the link ignore
// later field changes and updates.
void TDataLink::UpdateRecord()
{
    if (Updating_)
        return;
    Updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        Updating_ = false;
        throw;
    }
    Updating_ = false;
}

bool TDataLink::Edit()
{
    if (!ReadOnly && DataSource_)
        DataSource_->Edit();
    // The answer is the flag as it stands after the request, so it is also true when editing had
    // already begun.
    return Editing_;
}

int TDataLink::ActiveRecord() const
{
    TDataSet* ds = DataSet();
    if (!ds || DataSource_->State() == dsSetKey)
        return 0;
    // Row within this link's window: dataset buffer 7 with FirstRecord_ 3 is row 4.
    return ds->ActiveRecord_ - FirstRecord_;
}

// Takes a row of the link's window, the inverse of ActiveRecord. With FirstRecord_ 3 and 6
// records, row 1 gives buffer 4, while row 4 would be 7 and is cut to 5. It only moves the index;
// no event is sent and the window stays.
void TDataLink::SetActiveRecord(int Value)
{
    TDataSet* ds = DataSet();
    if (!ds || DataSource_->State() == dsSetKey)
        return;
    // only rows that hold a record may become active
    int index = std::clamp(Value + FirstRecord_, 0, std::max(0, ds->RecordCount_ - 1));
    ds->ActiveRecord_ = index;
}

void TDataLink::SetBufferCount(int Value)
{
    Value = std::max(1, Value);
    if (BufferCount_ == Value)
        return;
    BufferCount_ = Value;
    if (TDataSet* ds = DataSet()) {
        // The dataset recounts its buffers first, because UpdateRange limits the window by that
        // count.
        ds->UpdateBufferCount();
        if (Active_)
            UpdateRange();
    }
}

int TDataLink::RecordCount() const
{
    TDataSet* ds = DataSet();
    if (!ds)
        return 0;
    if (DataSource_->State() == dsSetKey)
        return 1;
    // Rows of the window that hold a record: 6 records with FirstRecord_ 3 and BufferCount_ 5 give
    // 3.
    return std::clamp(ds->RecordCount_ - FirstRecord_, 0, BufferCount_);
}

// --- TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string& Value)
{
    if (FieldNames_ == Value)
        return;
    FieldNames_ = Value;
    ActiveChanged();
}

// Resolves the semicolon-separated names to fields of the master dataset. Blanks around names are
// trimmed and empty parts skipped, so "A; B;" gives A and B. An inactive link has no fields.
void TMasterDataLink::UpdateFields()
{
    Fields_.clear();
    if (!Active())
        return;
    std::string names = FieldNames_;
    std::size_t start = 0;
    try {
        while (start <= names.size()) {
            std::size_t end = names.find(';', start);
            if (end == std::string::npos)
                end = names.size();
            std::string name = Trim(names.substr(start, end - start));
            if (!name.empty())
                Fields_.push_back(DataSet()->FieldByName(name));
            start = end + 1;
        }
    } catch (...) {
        // Fields_ is either complete or empty; a partial list would tie the detail to only some of
        // the master fields.
        Fields_.clear();
        throw;
    }
}

// Resolves the fields anew, then tells an open detail dataset's handlers: OnMasterChange when
// there are fields to follow, OnMasterDisable when the master is inactive or no names are given. A
// name that can't be resolved raises before either is called.
void TMasterDataLink::ActiveChanged()
{
    UpdateFields();
    if (DetailDataSet_ && DetailDataSet_->Active()) {
        if (Active() && !Fields_.empty()) {
            if (OnMasterChange)
                OnMasterChange();
        } else if (OnMasterDisable) {
            OnMasterDisable();
        }
    }
}

void TMasterDataLink::CheckBrowseMode()
{
    // Passes the master's request on to the detail, so that an open detail settles its own pending
    // edit as well.
    if (DetailDataSet_ && DetailDataSet_->Active())
        DetailDataSet_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged()
{
    // Fields_ holds pointers into the master dataset, so a new layout means looking the names up
    // again.
    ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* Field)
{
    // A null Field stands for the whole record and always counts; a single field matters only if
    // it is one of the linking ones, so other edits in the master leave the detail alone.
    if (DataSource()->State() != dsSetKey && DetailDataSet_ && DetailDataSet_->Active() && !Fields_.empty() &&
        (!Field || std::find(Fields_.begin(), Fields_.end(), Field) != Fields_.end()) && OnMasterChange)
        OnMasterChange();
}
